// Lines the chart's column groups up with windows laid out beside it (the
// main dialog's watts labels under the chart): the plot is placed so that the
// centre of group i stands over the centre of windows[i], as near as equal
// groups allow. The place is kept as fractions of the chart's width, so it
// holds when the dialog is scaled.
#pragma once

#include <windows.h>

#include "app/chart/mschart1.h"

namespace mxt {

// False when the chart or a window is missing, or the windows do not run
// left to right.
bool AlignGroupsWith(CMschart1& chart, const HWND* windows, int count);

}  // namespace mxt
