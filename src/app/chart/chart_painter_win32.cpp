/*
 * Measures a chart with the fonts it will be drawn in, lays it out from those sizes, then draws it
 * back to front with GDI. MeasuredChart does the measuring for painting and for layout queries
 * alike, so a position from LayoutChart matches what PaintChart draws on the same DC with the same
 * font. PaintChart then works in a fixed order (background, gridlines, picked slot, bars, axes,
 * labels, legend, titles), in which later steps cover earlier ones. The helpers share the DC's
 * state: the selected font decides each measurement, and filling a rectangle changes the
 * background colour.
 */
#include "app/chart/chart_painter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "app/chart/chart_frame.h"
#include "app/chart/chart_geometry.h"
#include "common/scoped_win32.h"
#include "common/utf.h"

namespace mxt {
namespace {

// One hatch per series under high contrast, series 1 first.
constexpr int kSeriesHatches[] = {HS_BDIAGONAL, HS_CROSS,     HS_HORIZONTAL,
                                  HS_FDIAGONAL, HS_DIAGCROSS, HS_VERTICAL};

// Halfway between a colour and white: how a partial row's segments look.
COLORREF Lighter(COLORREF c) {
    // Each channel moves halfway to 255, rounded down: RGB(0, 102, 204) becomes RGB(127, 178,
    // 229), and white stays white.
    return RGB((GetRValue(c) + 255) / 2, (GetGValue(c) + 255) / 2, (GetBValue(c) + 255) / 2);
}

// Face used when the control was given no font and its parent has none:
// mapped to the Japanese UI font on Japanese Windows, and font-linked to a
// Japanese font elsewhere.
const wchar_t kDefaultFace[] = L"MS Shell Dlg 2";
constexpr int kDefaultPoints = 9;

ChartRect ToChartRect(const RECT& r) {
    return {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
            static_cast<int>(r.bottom)};
}

// Right and bottom are exclusive, so a one-pixel line is passed as x to x + 1. Empty or inverted
// rectangles draw nothing, which lets callers inset small rectangles without checking them first.
// The DC keeps `colour` as its background colour afterwards.
void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
    if (right <= left || bottom <= top) {
        return;
    }
    // ExtTextOut with ETO_OPAQUE fills a rectangle without making a brush.
    const RECT r{left, top, right, bottom};
    SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

void Fill(HDC dc, const ChartRect& r, COLORREF colour) {
    Fill(dc, r.left, r.top, r.right, r.bottom, colour);
}

// Measures in whatever font is selected in `dc`, so the caller selects the font it will draw with
// first. An empty text or a failed measurement counts as width 0.
int TextWidth(HDC dc, const std::wstring& text) {
    SIZE size{};
    if (text.empty() ||
        !GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size)) {
        return 0;
    }
    return static_cast<int>(size.cx);
}

int LineHeight(HDC dc) {
    TEXTMETRICW tm{};
    return GetTextMetricsW(dc, &tm) ? static_cast<int>(tm.tmHeight) : 12;
}

// DT_NOPREFIX keeps an ampersand in a title or label as a plain character. DT_NOCLIP lets a text
// wider than its rectangle run over the edge instead of being cut, and DT_VCENTER takes effect
// only together with DT_SINGLELINE.
void DrawTextIn(HDC dc, const std::wstring& text, int left, int top, int right, int bottom,
                UINT align) {
    RECT r{left, top, right, bottom};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
}

// Describes the given font, or builds the default description when there is none or GDI cannot
// describe it. The structure is cleared again before the default is filled in, so nothing from a
// failed query remains.
LOGFONTW BaseLogFont(HDC dc, HFONT font) {
    LOGFONTW lf{};
    if (font != nullptr && GetObjectW(font, sizeof lf, &lf) == sizeof lf) {
        return lf;
    }
    lf = LOGFONTW{};
    // A negative height asks for character height without internal leading, which is what a point
    // size means: 9 points at 96 dpi give -12.
    lf.lfHeight = -MulDiv(kDefaultPoints, GetDeviceCaps(dc, LOGPIXELSY), 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(lf.lfFaceName, kDefaultFace, LF_FACESIZE);
    return lf;
}

// Works on its own copy of the description, so the face and character set carry over while the
// text font's size and weight stay as they were. 10 points at 96 dpi are 13.33 pixels, giving a
// height of -13. The caller owns the returned font.
HFONT TitleFont(HDC dc, LOGFONTW lf, double points) {
    lf.lfHeight = -static_cast<LONG>(std::lround(points * GetDeviceCaps(dc, LOGPIXELSY) / 72.0));
    // Zero lets GDI choose the width that suits the new height; a width kept from the text font
    // would distort the title.
    lf.lfWidth = 0;
    lf.lfWeight = FW_BOLD;
    return CreateFontIndirectW(&lf);
}

// A bar segment (or a legend swatch) of series `series`: its colour, or
// under high contrast its hatch over the background, framed so neighbouring
// segments stay apart.
void FillSeries(HDC dc, const ChartRect& r, const ChartModel& model, int series, bool partial,
                const ChartPalette& palette) {
    if (r.Empty()) {
        return;
    }
    if (!palette.highContrast) {
        const COLORREF colour = SeriesDrawColour(model.Series(series), series);
        Fill(dc, r, partial ? Lighter(colour) : colour);
        return;
    }
    Fill(dc, r, palette.background);
    // Series numbers start at 1 and the patterns repeat after six: series 6 takes index 5, and
    // series 7 starts over at index 0.
    const int hatch = kSeriesHatches[(series - 1) % 6];
    const GdiObject<HBRUSH> brush(
        CreateHatchBrush(hatch, partial ? palette.partial : palette.text));
    if (brush) {
        const RECT inner{r.left, r.top, r.right, r.bottom};
        // A hatch brush paints the gaps between its lines in the DC's background colour, and only
        // in OPAQUE mode. The mode goes back to TRANSPARENT afterwards so that texts drawn later
        // do not get a filled box behind them.
        SetBkColor(dc, palette.background);
        SetBkMode(dc, OPAQUE);
        FillRect(dc, &inner, brush.Get());
        SetBkMode(dc, TRANSPARENT);
    }
    const COLORREF edge = partial ? palette.partial : palette.text;
    // The four edges lie inside the rectangle, so the frame adds nothing to the bar's size. They
    // are drawn even when no brush could be made, which leaves the segment visible as an outline.
    Fill(dc, r.left, r.top, r.right, r.top + 1, edge);
    Fill(dc, r.left, r.bottom - 1, r.right, r.bottom, edge);
    Fill(dc, r.left, r.top, r.left + 1, r.bottom, edge);
    Fill(dc, r.right - 1, r.top, r.right, r.bottom, edge);
}

struct AxisLabels {
    std::vector<double> values;
    std::vector<std::wstring> texts;
    int widest = 0;
};

// Values and texts share an index, in the order MajorTickValues returns them. The text font must
// already be selected in `dc`, because `widest` becomes the room the layout reserves beside the
// axis.
AxisLabels MeasureAxisLabels(HDC dc, const ChartModel& model, int axis) {
    AxisLabels labels;
    labels.values = MajorTickValues(model, axis);
    const double step = MajorStep(model, axis);
    for (double v : labels.values) {
        labels.texts.push_back(Widen(FormatAxisValue(v, step)));
        labels.widest = std::max(labels.widest, TextWidth(dc, labels.texts.back()));
    }
    return labels;
}

std::wstring LegendText(const ChartModel& model, int series) {
    // Series returns a copy; binding a reference to a member of that copy keeps the whole copy
    // alive until the function returns.
    const std::string& text = model.Series(series).legendText;
    return text.empty() ? L"C" + std::to_wstring(series) : Widen(text);
}

// Tick marks and labels of one value axis. `lineX` is the axis line's column;
// `outward` is -1 for the left axis and +1 for the right one.
void DrawValueAxis(HDC dc, const std::vector<AxisTick>& ticks, const AxisLabels& labels, int lineX,
                   int outward, int textHeight, COLORREF axisColour) {
    for (const AxisTick& t : ticks) {
        // Ticks start next to the axis line and point away from the plot: the left ones end just
        // before `lineX`, the right ones begin one pixel after it.
        const int length = t.major ? kMajorTickLength : kMinorTickLength;
        if (outward < 0) {
            Fill(dc, lineX - length, t.y, lineX, t.y + 1, axisColour);
        } else {
            Fill(dc, lineX + 1, t.y, lineX + 1 + length, t.y + 1, axisColour);
        }
    }
    // Labels go with the major ticks; one that would overlap the last one
    // drawn is left out, so a crowded axis stays legible.
    size_t label = 0;
    // Far above any real position, so the first label passes the overlap test, yet only half of
    // INT_MIN so that the subtraction below cannot overflow.
    int lastY = INT_MIN / 2;
    for (const AxisTick& t : ticks) {
        if (!t.major || label >= labels.texts.size()) {
            continue;
        }
        // The index advances before the overlap test, so a label left out still uses up its text
        // and the later texts stay with their own ticks.
        const std::wstring& text = labels.texts[label++];
        // With a text height of 12 and major ticks at 200, 190 and 180, the label at 190 is left
        // out (10 < 12) and the one at 180 is drawn (20 pixels from the last one drawn).
        if (std::abs(lastY - t.y) < textHeight) {
            continue;
        }
        lastY = t.y;
        const int top = t.y - textHeight / 2;
        if (outward < 0) {
            const int right = lineX - kMajorTickLength - kLabelGap;
            DrawTextIn(dc, text, right - labels.widest - 4, top, right, top + textHeight, DT_RIGHT);
        } else {
            const int left = lineX + 1 + kMajorTickLength + kLabelGap;
            DrawTextIn(dc, text, left, top, left + labels.widest + 4, top + textHeight, DT_LEFT);
        }
    }
}

// The fonts, texts and sizes of one painting, and the layout they give.
class MeasuredChart {
    // A title's font, none for a title not shown: every font the painting
    // makes is one more the system realises and caches (under Wine some
    // hundreds of KB for a Japanese face).
    HFONT TitleFontFor(HDC dc, const std::wstring& title, const ValueAxisModel& axis) const {
        return title.empty() ? nullptr : TitleFont(dc, baseLf, axis.titleFontSize);
    }

public:
    // The initialisers prepare fonts and titles; the body then measures each text with its own
    // font selected and hands the sizes to LayoutChartFrame. A font passed in is only borrowed,
    // and one is created here only when the caller gave null.
    MeasuredChart(HDC dc, const ChartRect& client, const ChartModel& model, HFONT font)
        : baseLf(BaseLogFont(dc, font)),
          ownTextFont(font == nullptr ? CreateFontIndirectW(&baseLf) : nullptr),
          textFont(font != nullptr ? font : ownTextFont.Get()),
          secondary(UsesSecondaryAxis(model)),
          title1(Widen(model.Axis(kPrimaryValueAxis).title)),
          title2(secondary ? Widen(model.Axis(kSecondaryValueAxis).title) : std::wstring()),
          titleFont1(TitleFontFor(dc, title1, model.Axis(kPrimaryValueAxis))),
          titleFont2(TitleFontFor(dc, title2, model.Axis(kSecondaryValueAxis))) {
        int titleHeight1 = 0;
        int titleHeight2 = 0;
        if (titleFont1) {
            SelectionGuard select(dc, titleFont1.Get());
            metrics.primaryTitleWidth = TextWidth(dc, title1);
            titleHeight1 = LineHeight(dc);
        }
        if (titleFont2) {
            SelectionGuard select(dc, titleFont2.Get());
            metrics.secondaryTitleWidth = TextWidth(dc, title2);
            titleHeight2 = LineHeight(dc);
        }
        SelectionGuard selectText(dc, textFont);
        metrics.textHeight = LineHeight(dc);
        // A title without measurable width reserves no height. When both axes have titles, the
        // taller one sets the height for the two.
        metrics.titleHeight = std::max(metrics.primaryTitleWidth > 0 ? titleHeight1 : 0,
                                       metrics.secondaryTitleWidth > 0 ? titleHeight2 : 0);
        labels1 = MeasureAxisLabels(dc, model, kPrimaryValueAxis);
        if (secondary) {
            labels2 = MeasureAxisLabels(dc, model, kSecondaryValueAxis);
        }
        metrics.primaryLabelWidth = labels1.widest;
        metrics.secondaryLabelWidth = labels2.widest;
        metrics.secondaryAxis = secondary;
        // Texts and widths are added in series order, so entry i belongs to series i + 1; the
        // legend loop in PaintChart counts on this. With the legend off both lists stay empty.
        if (model.ShowLegend()) {
            for (int c = 1; c <= model.ColumnCount(); ++c) {
                legendTexts.push_back(LegendText(model, c));
                metrics.legendTextWidths.push_back(TextWidth(dc, legendTexts.back()));
            }
        }
        HorizontalSpan span;
        if (!model.Span().Automatic()) {
            const double width = client.Width();
            // The fractions are of the client width, so the client's left edge is added: in a
            // client from 0 to 400, a span of 0.25 to 0.9 gives 100 to 360.
            span.left = client.left + static_cast<int>(std::lround(model.Span().left * width));
            span.right = client.left + static_cast<int>(std::lround(model.Span().right * width));
        }
        frame = LayoutChartFrame(client, metrics, span);
    }

    // Members are initialised in this order, whatever the order of the initialiser list, and
    // several depend on earlier ones: the fonts on `baseLf`, `title2` on `secondary`, and each
    // title font on its title. Reordering them would read values not yet set.
    const LOGFONTW baseLf;
    const GdiObject<HFONT> ownTextFont;
    const HFONT textFont;
    const bool secondary;
    const std::wstring title1;
    const std::wstring title2;
    const GdiObject<HFONT> titleFont1;
    const GdiObject<HFONT> titleFont2;
    FrameMetrics metrics;
    AxisLabels labels1;
    AxisLabels labels2;
    std::vector<std::wstring> legendTexts;
    ChartFrame frame;
};

}  // namespace

// Draws nothing: the fonts made for measuring live only for this expression, and just the frame is
// kept.
ChartFrame LayoutChart(HDC dc, const RECT& client, const ChartModel& model, HFONT font) {
    return MeasuredChart(dc, ToChartRect(client), model, font).frame;
}

// The values are matched to the ChartPalette fields by position, here and in the high-contrast
// palette, so a change to the order of the fields has to be made in both.
ChartPalette ClassicChartPalette() {
    return {RGB(255, 255, 255), RGB(192, 192, 192), RGB(226, 226, 226), RGB(110, 110, 110),
            RGB(48, 48, 48),    RGB(0, 102, 204),   RGB(128, 128, 128), false};
}

ChartPalette HighContrastChartPalette() {
    return {GetSysColor(COLOR_WINDOW),     GetSysColor(COLOR_WINDOWTEXT),
            GetSysColor(COLOR_GRAYTEXT),   GetSysColor(COLOR_WINDOWTEXT),
            GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_HIGHLIGHT),
            GetSysColor(COLOR_GRAYTEXT),   true};
}

ChartPalette CurrentChartPalette() {
    HIGHCONTRASTW hc{};
    hc.cbSize = sizeof hc;
    // The setting is queried on each call, so a painting without an explicit palette follows a
    // theme switch the next time it runs. If the query fails, the classic colours are used.
    const bool on = SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) &&
                    (hc.dwFlags & HCF_HIGHCONTRASTON) != 0;
    return on ? HighContrastChartPalette() : ClassicChartPalette();
}

void PaintChart(HDC dc, const RECT& clientRect, const ChartModel& model, HFONT font) {
    PaintChart(dc, clientRect, model, font, CurrentChartPalette());
}

void PaintChart(HDC dc, const RECT& clientRect, const ChartModel& model, HFONT font,
                const ChartPalette& palette) {
    const ChartRect client = ToChartRect(clientRect);
    // Filling everything in the border colour and then all but the outermost pixel in the
    // background colour leaves a one-pixel frame. Together they cover the whole client area, which
    // the window relies on because it does not erase first.
    Fill(dc, client, palette.border);
    Fill(dc, client.left + 1, client.top + 1, client.right - 1, client.bottom - 1,
         palette.background);

    // Declared before the text font's selection guard and so destroyed after it: the fonts it owns
    // outlast their use in the DC. The references below point into this object.
    const MeasuredChart measured(dc, client, model, font);
    const bool secondary = measured.secondary;
    const FrameMetrics& metrics = measured.metrics;
    const AxisLabels& labels1 = measured.labels1;
    const AxisLabels& labels2 = measured.labels2;
    const std::vector<std::wstring>& legendTexts = measured.legendTexts;
    const std::wstring& title1 = measured.title1;
    const std::wstring& title2 = measured.title2;
    const GdiObject<HFONT>& titleFont1 = measured.titleFont1;
    const GdiObject<HFONT>& titleFont2 = measured.titleFont2;
    const ChartFrame& frame = measured.frame;

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, palette.text);
    SelectionGuard selectText(dc, measured.textFont);
    const ChartRect& plot = frame.plot;
    const ChartGeometry geometry = ComputeChartGeometry(model, plot);
    // Both vertical axis lines lie just outside the plot, whose right edge is exclusive, so bars
    // that stay within the plot never cover them.
    const int leftLine = plot.left - 1;
    const int rightLine = plot.right;

    // Major gridlines behind the bars (the bottom one is the axis line).
    for (const AxisTick& t : geometry.primaryTicks) {
        if (t.major && t.y < plot.bottom) {
            Fill(dc, plot.left, t.y, plot.right, t.y + 1, palette.grid);
        }
    }
    // The picked row's slot is framed behind its bars.
    if (model.PickedRow() >= 1 && model.PickedRow() <= static_cast<int>(geometry.groups.size())) {
        const CategorySlot& slot = geometry.groups[static_cast<size_t>(model.PickedRow() - 1)];
        // The second fill is inset at the left, top and right but not at the bottom, where the
        // axis line closes the frame. Both fills have to come before the bars, which they would
        // otherwise paint over.
        Fill(dc, slot.left, plot.top, slot.right, plot.bottom, palette.pick);
        Fill(dc, slot.left + 1, plot.top + 1, slot.right - 1, plot.bottom, palette.background);
    }
    for (const ChartBar& bar : geometry.bars) {
        FillSeries(dc, bar.rect, model, bar.column, model.RowPartial(bar.row), palette);
    }

    // Axis lines: left, bottom and, when a series uses it, right.
    Fill(dc, leftLine, plot.top, leftLine + 1, plot.bottom + 1, palette.axis);
    // With a secondary axis the line runs one pixel further, so that it meets the right axis line
    // at the corner.
    Fill(dc, leftLine, plot.bottom, plot.right + (secondary ? 1 : 0), plot.bottom + 1,
         palette.axis);
    if (secondary) {
        Fill(dc, rightLine, plot.top, rightLine + 1, plot.bottom + 1, palette.axis);
    }
    DrawValueAxis(dc, geometry.primaryTicks, labels1, leftLine, -1, metrics.textHeight,
                  palette.axis);
    if (secondary) {
        DrawValueAxis(dc, geometry.secondaryTicks, labels2, rightLine, +1, metrics.textHeight,
                      palette.axis);
    }

    // Category ticks at the group boundaries (the first one on the axis line),
    // row labels under the groups' centres; a label that would touch the one
    // drawn before it is left out, so many narrow rows stay legible.
    int labelsEnd = INT_MIN / 2;
    for (size_t i = 0; i < geometry.groups.size(); ++i) {
        const CategorySlot& slot = geometry.groups[i];
        const int x = i == 0 ? leftLine : slot.left;
        // The tick is drawn before the label is tested, so a row whose label is left out still
        // shows its boundary.
        Fill(dc, x, plot.bottom + 1, x + 1, plot.bottom + 1 + kMajorTickLength, palette.axis);
        const std::wstring label = Widen(model.RowLabel(static_cast<int>(i) + 1));
        const int width = TextWidth(dc, label);
        if (slot.centre - width / 2 < labelsEnd + kLabelGap) {
            continue;
        }
        // Computed from the label's start so that an odd width keeps its last pixel: centre 50 and
        // width 31 span 35 to 66, where centre + width / 2 would give 65.
        labelsEnd = slot.centre - width / 2 + width;
        DrawTextIn(dc, label, slot.left, frame.categoryLabelTop, slot.right,
                   frame.categoryLabelTop + metrics.textHeight, DT_CENTER);
    }
    if (!geometry.groups.empty()) {
        // Closes the last group. Without a right axis line the tick stands on the plot's last
        // pixel column, since plot.right is already outside it.
        const int x = secondary ? rightLine : plot.right - 1;
        Fill(dc, x, plot.bottom + 1, x + 1, plot.bottom + 1 + kMajorTickLength, palette.axis);
    }

    // Legend: a colour square and the series' text per entry.
    for (size_t i = 0; i < frame.legend.size() && i < legendTexts.size(); ++i) {
        const LegendPlace& place = frame.legend[i];
        const int series = static_cast<int>(i) + 1;
        // The square is filled in the axis colour first and the series is drawn one pixel inside
        // it, which leaves an outline. The legend shows the series' full colour, never the lighter
        // one of a partial row.
        Fill(dc, place.swatch, palette.axis);
        FillSeries(dc,
                   {place.swatch.left + 1, place.swatch.top + 1, place.swatch.right - 1,
                    place.swatch.bottom - 1},
                   model, series, false, palette);
        SetBkMode(dc, TRANSPARENT);
        DrawTextIn(dc, legendTexts[i], place.text.left, place.text.top, place.text.right + 4,
                   place.text.bottom, DT_LEFT);
    }

    // Axis titles in the top corners, over their axes' labels.
    SetBkMode(dc, TRANSPARENT);
    if (!frame.primaryTitle.Empty()) {
        SelectionGuard select(dc, titleFont1.Get());
        DrawTextIn(dc, title1, frame.primaryTitle.left, frame.primaryTitle.top,
                   frame.primaryTitle.right + 4, frame.primaryTitle.bottom, DT_LEFT);
    }
    if (!frame.secondaryTitle.Empty()) {
        SelectionGuard select(dc, titleFont2.Get());
        // The title is aligned to the right, so the four spare pixels are added on the left, the
        // mirror image of the primary title.
        DrawTextIn(dc, title2, frame.secondaryTitle.left - 4, frame.secondaryTitle.top,
                   frame.secondaryTitle.right, frame.secondaryTitle.bottom, DT_RIGHT);
    }
}

void PaintChartBuffered(HDC dc, const RECT& client, const ChartModel& model, HFONT font) {
    const int width = static_cast<int>(client.right - client.left);
    const int height = static_cast<int>(client.bottom - client.top);
    if (width <= 0 || height <= 0) {
        return;
    }
    MemoryDc buffer(dc);
    // Made compatible with the target `dc`, not with the buffer: a new memory DC holds a
    // monochrome bitmap, and one compatible with it would lose the colours.
    GdiObject<HBITMAP> bitmap(buffer ? CreateCompatibleBitmap(dc, width, height) : nullptr);
    if (!bitmap) {
        PaintChart(dc, client, model, font);
        return;
    }
    SelectionGuard select(buffer.Get(), bitmap.Get());
    // The buffer's origin is the chart's top left corner, so the chart is laid out from 0, 0 and
    // BitBlt puts the client's offset back.
    const RECT local{0, 0, width, height};
    PaintChart(buffer.Get(), local, model, font);
    BitBlt(dc, client.left, client.top, width, height, buffer.Get(), 0, 0, SRCCOPY);
}

}  // namespace mxt
