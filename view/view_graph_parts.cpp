// Graph parts that several displays share: the extra value axes right of
// the graph box, the level bars of the Scan display, the bands of search
// hits behind the trend lines and the rows of alarm thresholds.
#include <algorithm>
#include <cmath>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "view/pixel.h"
#include "view/drawing_objects.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using namespace plat::ui;
using namespace view;

namespace {

// Exponents beyond this give no representable value (ranges from other
// installations may hold anything).
constexpr int kMaxExponent = 300;

// Thresholds of the recipe's single alarm set: float[23][3][4] by row
// (1..20 channels, 21 and 22 the ratios), quantity and level.
constexpr std::size_t kSingleAlarmThresholds = 220;

// Beyond 400 decades a double is 0 or infinite: the loop stops there
// whatever exponent a stored range holds.
double powerValue(int mantissa, int exponent) {
    exponent = std::clamp(exponent, -400, 400);
    // The sign stays with the mantissa: 5 and -3 give 0.005, -2 and 1 give -20.
    double v = mantissa;
    if (exponent >= 0)
        for (int i = 0; i < exponent; ++i) v *= 10.0;
    else
        for (int i = 0; i < -exponent; ++i) v /= 10.0;
    return v;
}

// A row as an int; NaN never reaches an integer coordinate.
int safeRow(double y, int fallback) { return view::SafePixel(y, fallback); }

std::string pressureUnit(int unit) { return unit == 0 ? "(Pa)" : unit == 1 ? "(Torr)" : "(mbar)"; }

// The callers admit only 1 to 3; whatever is neither 1 nor 2 gets the colour of the second analog
// trace.
COLORREF traceColor(int i) {
    const CVarnixMVXApp& app = theApp();
    return i == 1 ? app.TotalPresColor : i == 2 ? app.Analog1Color : app.Analog2Color;
}

// The range of an extra axis runs from b x 10^e at the bottom to n x 10^E at the top.
struct AxisRange {
    int n, E, b, e;
    bool log;
    bool usable;   // ticks and decade labels can be placed
};

AxisRange axisRange(CVarnixMVXDoc& d, int i) {
    AxisRange r{YMaxMantissa(d, 0, i), YMaxExponent(d, 0, i), YMinMantissa(d, 0, i), YMinExponent(d, 0, i),
                AxisLog(d, i) != 0, true};
    // A logarithmic axis also needs positive mantissas, because log10 has no finite value at or
    // below 0. Whether the top really exceeds the bottom is not tested here; the logarithmic
    // branches do that through their span.
    r.usable = r.E >= -kMaxExponent && r.E <= kMaxExponent && r.e >= -kMaxExponent && r.e <= kMaxExponent;
    if (r.log) r.usable = r.usable && r.n > 0 && r.b > 0;
    return r;
}

}  // namespace

// Labelled ticks are placed with YAxisBase[i] and YAxisScale[i], which DrawGraphFrame computes, so
// the frame has to be drawn first. An unusable range still gets its line, name, unit and limits.
void CVarnixMVXView::DrawTrendExtraAxis(int i, int offset) {
    if (!doc_ || i < 1 || i > 3) return;
    CVarnixMVXDoc& d = *doc_;
    ClientScope dc(*this);
    dc->SaveDC();
    dc->SetBkMode(TRANSPARENT);
    dc->SelectFont(SmallFont);
    dc->SelectPen(Drawing().ThinAxisPen);
    const int X = GraphRight + offset, c = X + 8;
    const AxisRange r = axisRange(d, i);
    dc->MoveTo(c, GraphTop);
    dc->LineTo(c, GraphBottom);

    auto rc = d.Recipe();
    // Axes 2 and 3 show a ratio instead of the analog input when the recipe switches it on; a
    // ratio has no unit.
    const bool ratio = (i == 2 && rc.i32(doc::rcp::Ratio1On) != 0) || (i == 3 && rc.i32(doc::rcp::Ratio2On) != 0);
    std::string name = i == 1 ? "T.P." : ratio ? (i == 2 ? "Rat1" : "Rat2") : (i == 2 ? "Ana1" : "Ana2");
    std::string unit;
    if (i == 1) unit = pressureUnit(d.PressureUnit);
    else if (!ratio) {
        // Only axes 2 and 3 get here, so the index is 0 or 1.
        const int type = d.AnalogInput[i - 2].DataType;
        unit = type == 0 ? pressureUnit(d.PressureUnit) : type == 1 ? "(deg)" : "";
    }
    dc->SetTextColor(traceColor(i));
    dc->TextOut(X + 4, GraphTop - 41, name);
    dc->TextOut(X + 4, GraphTop - 29, unit);
    dc->SetTextColor(TextColor);
    dc->TextOut(X + 4, GraphTop - 17, plat::cformat("%de%d", r.n, r.E));
    dc->TextOut(X + 4, GraphBottom + 4, plat::cformat("%de%d", r.b, r.e));

    // Each mark is two adjacent rows, which makes it two pixels thick.
    auto pair = [&](int y1, int y2) {
        dc->MoveTo(c, y1);
        dc->LineTo(X + 13, y1);
        dc->MoveTo(c, y2);
        dc->LineTo(X + 13, y2);
    };
    auto label = [&](int y, const std::string& t) { dc->TextOut(X + 16, y - 6, t); };
    const double base = YAxisBase[i], scale = YAxisScale[i];

    if (!r.usable) {
        // Only the texts: no scale can be placed on this range.
    } else if (r.log) {
        // P is the number of pixels per decade, taken from the current range. An empty or reversed
        // range gives 0, which also suppresses the intermediate ticks below.
        const double span = (std::log10(double(r.n)) + r.E) - (std::log10(double(r.b)) + r.e);
        const double P = span > 0 ? GraphHeight / span : 0.0;
        if (r.b == 1) pair(GraphBottom, GraphBottom - 1);
        if (r.n == 1) pair(GraphTop, GraphTop - 1);
        for (int j = r.e; j <= r.E; ++j) {
            const double y = GraphBottom - (j - base) * scale;
            // With a lower mantissa above 1 the first decade lies under the axis: for 2 x 10^-9
            // the base is about -8.7, so j = -9 falls below GraphBottom and is skipped. The
            // negated form also rejects NaN before the conversion to int.
            if (!(y >= GraphTop && y <= GraphBottom)) continue;
            const int t = int(y);
            pair(t, t + 1);
            // A decade that coincides with an end of the axis gets no label, since the range text
            // already stands there.
            if ((j == r.e && r.b == 1) || (j == r.E && r.n == 1)) continue;
            // The format always writes a sign, so 0 needs its own text to avoid "+0".
            label(t, j == 0 ? std::string(" 0") : plat::cformat("%-+3d", j));
        }
        // The steps 2 to 9 within a decade are drawn only when a decade is tall enough to keep
        // them apart.
        if (P > 70) {
            const float lo = float(powerValue(r.b, r.e)), hi = float(powerValue(r.n, r.E));
            for (int j = r.e - 1; j <= r.E; ++j) {
                for (int k = 2; k <= 9; ++k) {
                    const float v = float(powerValue(k, j));
                    if (v < lo || v > hi) continue;
                    const double y = std::clamp(GraphBottom - (std::log10(double(v)) - base) * P, double(GraphTop),
                                                double(GraphBottom));
                    dc->MoveTo(c, int(y));
                    dc->LineTo(X + 12, int(y));
                }
            }
        }
    } else {
        // Chooses the first mantissa k0 and the exponent m of the steps below the top. A top of 5
        // x 10^2 starts at 4 x 10^2; a top of 1 x 10^-5 has no smaller mantissa, so it starts at 9
        // x 10^-6. When the bottom is negative and has the larger exponent, the steps follow the
        // bottom: 2 x 10^0 down to -1 x 10^2 gives k0 = 0 and m = 1, hence 0, -10, -20 and so on
        // to -90.
        const int n = r.n, E = r.E, b = r.b, e = r.e;
        int k0, m;
        if (n == 1 && b >= 0 && E >= e) k0 = 9, m = E - 1;
        else if (n == 1 && b < 0 && E > e) k0 = 9, m = E - 1;
        else if (n >= 1 && b < 0 && E < e) k0 = 0, m = (n != 1 && b == -1) ? e - 1 : e;
        else if (n <= -1 && b < 0 && E < e) k0 = -1, m = (n != -1 && b == -1) ? e - 1 : e;
        else k0 = n - 1, m = E;
        pair(GraphTop, GraphTop - 1);
        // Mantissas are single digits; a stored range with more gets no longer run.
        for (int k = std::min(k0, 99); k >= -9; --k) {
            const double y = GraphBottom - (powerValue(k, m) - base) * scale;
            // The loop always counts down to -9, and this test drops the steps at or below the
            // bottom. A scale of 0 puts every step on GraphBottom, so none is drawn then.
            if (!(y < GraphBottom)) continue;
            const int t = safeRow(y, GraphBottom);
            pair(t, t + 1);
            label(t, plat::cformat("%d", k));
        }
        pair(GraphBottom, GraphBottom - 1);
    }
    dc->RestoreDC(-1);
}

// Uses the same scaling as DrawTrendExtraAxis and likewise needs DrawGraphFrame first, but names
// the analog inputs without regard to the ratios and adds the strip for DrawLevelBar.
void CVarnixMVXView::DrawScanExtraAxis(int i, int offset) {
    if (!doc_ || i < 1 || i > 3) return;
    CVarnixMVXDoc& d = *doc_;
    ClientScope dc(*this);
    dc->SaveDC();
    dc->SetBkMode(TRANSPARENT);
    dc->SelectFont(SmallFont);
    dc->SelectPen(Drawing().AxisPen);
    dc->SetTextColor(TextColor);
    const int X = GraphRight + offset;
    const AxisRange r = axisRange(d, i);
    std::string unit;
    if (i == 1) unit = pressureUnit(d.PressureUnit);
    else {
        const int type = d.AnalogInput[i - 2].DataType;
        unit = type == 0 ? pressureUnit(d.PressureUnit) : type == 1 ? "(deg)" : "";
    }
    dc->TextOut(X - 3, GraphTop - 41, i == 1 ? "T.P." : i == 2 ? "Ana1" : "Ana2");
    dc->TextOut(X - 3, GraphTop - 29, unit);
    dc->TextOut(X - 3, GraphTop - 17, plat::cformat("%de%d", r.n, r.E));
    dc->TextOut(X - 3, GraphBottom + 4, plat::cformat("%de%d", r.b, r.e));
    auto tick = [&](int y, int x2 = 0) {
        dc->MoveTo(X + 9, y);
        // An x2 of 0 stands for the normal tick length; the thin ticks pass an end one pixel
        // shorter.
        dc->LineTo(x2 ? x2 : X + 14, y);
    };
    auto label = [&](int y, const std::string& t) { dc->TextOut(X + 17, y - 6, t); };
    const double base = YAxisBase[i], scale = YAxisScale[i];

    if (!r.usable) {
    } else if (!r.log) {
        tick(GraphTop);
        // A top mantissa of 1 continues with 9 in the next lower decade: 1 x 10^-5 is followed by
        // 9 x 10^-6. Only positive mantissas get steps here, whereas DrawTrendExtraAxis goes on to
        // -9.
        const int k0 = r.n == 1 ? 9 : std::min(r.n - 1, 99);
        const int m = r.n == 1 ? r.E - 1 : r.E;
        for (int k = k0; k >= 1; --k) {
            const double y = GraphBottom - (powerValue(k, m) - base) * scale;
            if (!(y < GraphBottom)) continue;
            const int t = safeRow(y, GraphBottom);
            tick(t);
            label(t, plat::cformat("%d", k));
        }
        tick(GraphBottom);
    } else {
        const double span = (std::log10(double(r.n)) + r.E) - (std::log10(double(r.b)) + r.e);
        const double P = span > 0 ? GraphHeight / span : 0.0;
        if (r.b == 1) tick(GraphBottom);
        if (r.n == 1) tick(GraphTop);
        for (int j = r.e; j <= r.E; ++j) {
            const double y = GraphBottom - (j - base) * scale;
            if (!(y >= GraphTop && y <= GraphBottom)) continue;
            const int t = int(y);
            tick(t);
            // As on the trend axis, a decade at the very end is marked but not labelled.
            if ((j == r.e && r.b == 1) || (j == r.E && r.n == 1)) continue;
            label(t, j == 0 ? std::string(" 0") : plat::cformat("%-+3d", j));
        }
        dc->SelectPen(Drawing().ThinAxisPen);
        tick(GraphTop - 1, X + 13);
        tick(GraphBottom, X + 13);
        if (P > 50) {
            const float lo = float(powerValue(r.b, r.e)), hi = float(powerValue(r.n, r.E));
            for (int j = r.e - 1; j <= r.E; ++j) {
                for (int k = 2; k <= 9; ++k) {
                    const float v = float(powerValue(k, j));
                    if (v < lo || v > hi) continue;
                    const double y = std::clamp(GraphBottom - (std::log10(double(v)) - base) * P, double(GraphTop),
                                                double(GraphBottom));
                    tick(int(y), X + 13);
                }
            }
        }
    }
    // The strip in which the Scan renderers draw the trace's level bar.
    const Rect strip{X, GraphTop - 2, X + 10, GraphBottom + 2};
    // Filled after the ticks, before the sunken edge goes around it. DrawLevelBar paints from X +
    // 2, 6 pixels wide, between GraphTop and GraphBottom, which leaves a two-pixel margin for the
    // edge on all sides.
    dc->FillSolidRect(strip, Drawing().BackgroundColor);
    dc->DrawEdge(strip, EDGE_SUNKEN);
    dc->RestoreDC(-1);
}

// The offset must be the one given to DrawScanExtraAxis for this trace, otherwise the bar misses
// its strip. The height uses the scaling stored by DrawGraphFrame.
void CVarnixMVXView::DrawLevelBar(int i, float value, int offset) {
    if (!doc_ || i < 1 || i > 3) return;
    ClientScope dc(*this);
    const int X = GraphRight + offset + 2;
    // Clears the full height first, so a falling value leaves nothing of the taller bar before it.
    dc->FillSolidRect(X, GraphTop, 6, GraphHeight, Drawing().BackgroundColor);
    double h;
    // Zero is handled apart because log10 of it is minus infinity; a negative value becomes NaN
    // and is caught below. With base -9 and scale 50, a value of 10^-7 gives a height of 100.
    if (AxisLog(*doc_, i)) h = value == 0.0f ? 0.0 : (std::log10(double(value)) - YAxisBase[i]) * YAxisScale[i];
    else h = (double(value) - YAxisBase[i]) * YAxisScale[i];
    int hp;
    if (std::isnan(h) || h < 0) hp = 0;   // no row for NaN or a non-positive value on a log axis
    else if (h > GraphHeight) hp = GraphHeight;
    else hp = int(h);
    // The bar grows upward from GraphBottom, so its top row is the bottom less its height.
    dc->FillSolidRect(X, GraphBottom - hp, 6, hp, traceColor(i));
}

// Fills the band of search hits between two records, A for which = 0 and B otherwise, as far as it
// overlaps the records shown. The scale is in pixels per elapsed second.
void CVarnixMVXView::DrawRangeMark(int which, double scale) {
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    // Draws into graph_ when one is set; otherwise own holds a temporary context that is released
    // on return.
    std::unique_ptr<DC> own;
    DC* g = graph_;
    if (!g) {
        own = MakeGraphDC();
        g = own.get();
    }
    if (!g) return;
    const DrawingObjects& objects = Drawing();
    const int mode = d.MeasurementMode;
    const int S = which == 0 ? SearchStartA : SearchStartB;
    const int En = which == 0 ? SearchEndA : SearchEndB;
    const int F = FirstShownRecord, L = LastShownRecord;
    // Elapsed seconds only of records that exist: the marks come from a search
    // over whatever file is open.
    auto inside = [&](int r) { return r >= 0 && r < d.RecordCount; };
    auto e = [&](int r) {
        const CMVXData* rec = inside(r) ? d.Record(r) : nullptr;
        return rec ? rec->ElapsedSeconds : 0.0;
    };
    const float k = float(scale);
    auto px = [&](double seconds) { return safeRow(double(float(seconds) * k) + 2.0, 0); };
    // An x0 of -1 means that this measurement mode has no trend plot to mark. In mode 1 the plot
    // begins at TrendPartRect.left, which SplitScanPairAreas sets.
    int x0 = -1, left = 0, width = 0;
    if (mode == 2) x0 = 0;
    else if (mode == 1) x0 = TrendPartRect.left;
    if (x0 >= 0 && inside(F) && inside(L)) {
        // A band that begins before the first shown record starts at the plot's left edge. It ends
        // at its own end if that is in view, or takes the full width if it reaches the last shown
        // record.
        if (S < F) {
            if (F < En && En < L && inside(En)) left = x0, width = px(e(En) - e(F));
            else if (En >= L && En >= F) left = x0, width = GraphWidth + 8;
        } else if (S < L && inside(S)) {
            // With the first record at 100 s, the start at 140 s and a scale of 0.5, the band
            // begins 40 x 0.5 + 2 = 22 pixels right of x0.
            left = x0 + px(e(S) - e(F));
            width = En > L ? GraphWidth + 8 : (inside(En) ? px(e(En) - e(S)) : 0);
        }
        // A band wholly outside the shown records still has width 0 and is not painted.
        if (width > 0) g->FillSolidRect(left, 0, width, GraphHeight + 8, theApp().LotBackColor);
    }
    // Set whether or not a band was painted, so a shared graph_ leaves here with the graph's
    // background colour.
    g->SetBkColor(objects.BackgroundColor);
}

// Returns the row of an alarm threshold on the screen graph, using the scaling that DrawGraphFrame
// stored. A result of 0 means there is no line; a real row is never above 2, so callers can tell
// the two apart.
int CVarnixMVXView::ThresholdToScreenY(int trace, int level, int rowOffset, int bottom, int quantity) const {
    if (!doc_ || trace < 1 || trace > 23 || trace == 21 || level < 0 || level > 3) return 0;
    const int row = trace - rowOffset;
    // The row must stay within 1 to 22 because it indexes the table. Traces 22 and 23 reach the
    // ratio rows 21 and 22 with a rowOffset of 1.
    if (row < 1 || row > 22) return 0;
    const int q = ClampQuantity(quantity);
    // Four bytes per float, four levels per quantity, three quantities per row: row 1, quantity 0,
    // level 0 is 48 bytes into the table, and row 22, quantity 2, level 3 is 1100 bytes in, its
    // last entry.
    const float t = doc_->Recipe().f32(kSingleAlarmThresholds + std::size_t(((row * 3 + q) * 4 + level) * 4));
    if (std::isnan(t)) return 0;   // no line for a threshold that is not a number
    // Channels share the main axis 0; traces 22 and 23 use the extra axes 2 and 3.
    const int axis = trace <= 20 ? 0 : trace - 20;
    const bool logAxis = AxisLog(*doc_, axis) != 0;
    double v = t;
    if (logAxis) {
        // On a logarithmic axis zero and negative thresholds have no position and go to the bottom
        // line.
        if (t == 0.0f) return bottom;
        v = std::log10(double(t));
        if (std::isnan(v)) return bottom;
    }
    const double y = bottom - (v - YAxisBase[axis]) * YAxisScale[axis];
    if (std::isnan(y)) return bottom;
    if (y < 2) return 2;
    if (y > bottom) return bottom;
    return int(y);
}

// The print counterpart of ThresholdToScreenY. It interpolates from the axis range itself instead
// of the stored screen scaling, and its coordinates grow upward, so PrintAxisTopY is the larger
// limit.
int CVarnixMVXView::TrendValueToPrintY(int trace, int level, int rowOffset, int quantity) const {
    if (!doc_ || trace < 1 || trace > 23 || trace == 21 || level < 0 || level > 3) return 0;
    const int row = trace - rowOffset;
    if (row < 1 || row > 22) return 0;
    CVarnixMVXDoc& d = *doc_;
    const int q = ClampQuantity(quantity);
    const float t = d.Recipe().f32(kSingleAlarmThresholds + std::size_t(((row * 3 + q) * 4 + level) * 4));
    if (std::isnan(t)) return 0;
    const int axis = trace <= 20 ? 0 : trace - 20;
    // The extra axes keep their ranges under quantity 0, as DrawGraphFrame and axisRange read
    // them.
    const int cq = trace <= 20 ? q : 0;
    const int n = YMaxMantissa(d, cq, axis), E = YMaxExponent(d, cq, axis);
    const int b = YMinMantissa(d, cq, axis), e = YMinExponent(d, cq, axis);
    const bool logAxis = AxisLog(d, axis) != 0;
    const int topY = PrintAxisTopY, bottomY = PrintAxisBottomY;
    if (E < -kMaxExponent || E > kMaxExponent || e < -kMaxExponent || e > kMaxExponent) return bottomY;
    double top, bot, v;
    if (logAxis) {
        if (t == 0.0f || n <= 0 || b <= 0) return bottomY;
        top = std::log10(double(n)) + E;
        bot = std::log10(double(b)) + e;
        v = std::log10(double(t));
    } else {
        top = powerValue(n, E);
        bot = powerValue(b, e);
        v = t;
    }
    // Equal limits would divide by zero in the interpolation.
    if (!(top != bot)) return bottomY;
    // The bottom value maps to bottomY and the top value to topY. On a logarithmic range from
    // 10^-9 to 10^-5, a threshold of 10^-7 has v = -7 and lands halfway.
    const double y = double(topY - bottomY) / (top - bot) * (v - bot) + bottomY;
    // Catches the NaN that a negative threshold yields on a logarithmic axis, before the
    // conversion to int.
    if (std::isnan(y)) return bottomY;
    if (y > topY) return topY;
    if (y < bottomY) return bottomY;
    return int(y);
}
