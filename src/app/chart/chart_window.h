// The chart control's window class: the window procedure keeps one ChartModel
// per window (made on WM_NCCREATE, freed on WM_NCDESTROY) and paints it.
// CMschart1 reaches the model through these functions.
#pragma once

#include <windows.h>

#include "app/chart/chart_frame.h"
#include "app/chart/chart_model.h"
#include "resources/resource.h"

namespace mxt {

// The dialog template names the class too (resource.h).
inline constexpr wchar_t kChartWindowClass[] = L"" MXT_CHART_CLASS;

// Registers the class for `instance`; true also when it already is.
bool RegisterChartWindowClass(HINSTANCE instance);

// The model of a chart window of this process; null for any other window.
ChartModel* ChartModelOf(HWND hwnd);

// Where a chart window of this process draws its parts now (its client size,
// its font). False for any other window.
bool ChartFrameOf(HWND hwnd, ChartFrame& frame);

// Schedules a repaint after an edit that changed what the chart shows.
void ChartModelChanged(HWND hwnd);

// With row picking on (ChartModel::SetRowPicking), moving the mouse over a
// row or clicking it picks that row and sends the parent
// WM_COMMAND(MAKEWPARAM(control id, kChartRowPicked), chart window); the
// pick stays when the mouse leaves.
constexpr WORD kChartRowPicked = 0x0C01;

// The row (1-based) whose slot holds client point x, y, inside the plot's
// height; 0 for none.
int ChartRowAt(HWND hwnd, int x, int y);

}  // namespace mxt
