// The Analog panel: the sweep as one bar per point under the calibrated mass
// numbers, the newest reply's points, the numbered calibration points and the
// cursor with its DAC, mass and current.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "view/drawing_objects.h"
#include "view/panels/mode_panels.h"
#include "view/pixel.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using namespace plat::ui;
using namespace view;

namespace view {
std::string LocalTimeText(std::int64_t t, const char* format);
std::string ElapsedText(std::int64_t seconds);
}  // namespace view

namespace panels {

namespace {
// Sweep points per mass number. analogMassAxis counts the shown points with it: masses 1 to 50
// make 49 * 20 + 20 = 1000 points.
constexpr int kPointsPerMass = 20;

// Calibration positions of masses 0..400 as the sweep's point numbers.
void positions(const CVarnixMVXDoc& d, int (&p)[401]) {
    for (int k = 0; k <= 400; ++k) p[k] = d.CalibrationTable[k].DacValue;
}

// The sweep's value at point `i`; 0 outside the sweep.
float sweepValue(const CVarnixMVXDoc& d, long long i) {
    // Both upper bounds matter: the vector may hold fewer values than kAnalogSweepSize, even none,
    // and a point past its end then reads as 0.
    if (i < 0 || i >= doc::kAnalogSweepSize || i >= (long long)d.CurrentSweep.size()) return 0.0f;
    return d.CurrentSweep[std::size_t(i)];
}

// The sign is tested before the casts, because a negative point turned unsigned becomes a huge
// number that would pass the comparison with `first`. Both `first` and `last` count as inside.
bool inRange(long long p, unsigned first, unsigned last) {
    return p >= 0 && p < doc::kAnalogSweepSize && unsigned(p) >= first && unsigned(p) <= last;
}
}  // namespace

// Turns point c back into a mass by straight lines between the calibrated positions p[0..400],
// which the search takes to be in rising order. Below p[2] the line through masses 1 and 2 is
// extended, above p[399] the one through 399 and 400. With p[1] = 20 and p[2] = 40, point 30 gives
// 1.0 + 10 / 20 = 1.5.
double AnalogMassAt(const int* p, int c) {
    auto between = [&](int i, double fallback) {
        const double span = double(p[i + 1]) - double(p[i]);
        return span == 0 ? fallback : i + (double(c) - p[i]) / span;
    };
    double a;
    if (c < p[2]) {
        a = p[2] == p[1] ? 2.0 : 1.0 + (double(c) - p[1]) / (double(p[2]) - p[1]);
    } else if (c > p[399]) {
        a = p[400] == p[399] ? 399.0 : 400.0 - (double(p[400]) - c) / (double(p[400]) - p[399]);
    } else {
        // Finds the last mass whose position is not beyond c, so among masses sharing one position
        // the highest wins. The stop at 399 keeps p[i + 1] inside the table.
        int i = 0;
        while (i < 399 && !(c < p[i + 1])) ++i;
        a = between(i, i + 1.0);
    }
    // The extended line can fall below zero: with p[1] = 20 and p[2] = 40, point -10 gives 1 - 30
    // / 20 = -0.5, which is returned as 0.
    return a < 0 ? 0.0 : a;
}

// Works from GraphLeft and GraphBottom, so a layout has to set both before calling it.
void ModePanels::placeArrows(CVarnixMVXView& v) {
    const int left = v.GraphLeft, bottom = v.GraphBottom;
    v.placeControl(IDC_TOP_MANT_UP, left - 50, 2, 20, 10);
    v.placeControl(IDC_TOP_MANT_DOWN, left - 50, 12, 20, 10);
    v.placeControl(IDC_TOP_EXP_UP, left - 25, 2, 20, 10);
    v.placeControl(IDC_TOP_EXP_DOWN, left - 25, 12, 20, 10);
    v.placeControl(IDC_BOT_MANT_UP, left - 50, bottom + 12, 20, 10);
    v.placeControl(IDC_BOT_MANT_DOWN, left - 50, bottom + 22, 20, 10);
    v.placeControl(IDC_BOT_EXP_UP, left - 25, bottom + 12, 20, 10);
    v.placeControl(IDC_BOT_EXP_DOWN, left - 25, bottom + 22, 20, 10);
    v.showControl(IDC_DEGAS, false);
}

// Sets the client rows of the graph and the base row inside its image, which starts two rows above
// GraphTop. For a client height of 500 and a margin of 42, GraphBottom is 458, GraphHeight 406 and
// the image's base row 408, that is 458 less the 50 rows above the image.
void ModePanels::graphRows(CVarnixMVXView& v, int margin) {
    const int H = v.ClientRect.bottom;
    v.GraphTop = 52;
    v.GraphBottom = H - margin;
    v.GraphHeight = H - margin - 52;
    v.GraphBitmapBottom = H - margin - 50;
}

void ModePanels::graphOnlyRect(CVarnixMVXView& v) {
    const int W = v.ClientRect.right, H = v.ClientRect.bottom;
    v.GraphTop = 2;
    v.GraphBottom = H - 2;
    v.GraphHeight = H - 4;
    v.GraphBitmapBottom = H - 2;
    v.GraphLeft = 10;
    v.GraphRight = W - 10;
    v.GraphWidth = W - 20;
}

// Maps a value to a row of the graph image, clamped between row 2 at the top and the base row. On
// a logarithmic axis with base -12 and 50 pixels per decade, 1e-10 lands (-10 + 12) * 50 = 100
// rows above the base.
int ModePanels::imageRow(const CVarnixMVXView& v, double value) {
    const int base = v.GraphBitmapBottom;
    if (AxisLog(*v.doc_, 0)) {
        // Written as a negation so that NaN goes to the base row too, along with zero and negative
        // values, which have no logarithm.
        if (!(value > 0)) return base;
        value = std::log10(value);
    }
    const double y = base - (value - double(v.YAxisBase[0])) * double(v.YAxisScale[0]);
    if (std::isnan(y) || y > base) return base;
    if (y < 2) return 2;
    return SafePixel(y, base);
}

// The image is four pixels wider and higher than the graph, two on each side for the sunken edge,
// hence the start at GraphLeft - 2.
void ModePanels::copyImage(CVarnixMVXView& v, DC& dc) {
    dc.BitBlt(v.GraphLeft - 2, v.doc_->GraphOnlyFlag ? 2 : 50, v.GraphWidth + 4, v.GraphHeight + 4, v.GraphBitmap, 0,
              0);
}

void ModePanels::AnalogLayout(CVarnixMVXView& v) {
    CVarnixMVXDoc& d = *v.doc_;
    v.ClientRect = v.GetClientRect();
    CVarnixMVXView::ClientScope dc(v);
    dc->SetBkColor(v.BackColor);
    dc->SetTextColor(v.TextColor);
    for (int id : {IDC_HISTORY_BAR, IDC_SECOND_HISTORY_BAR, IDC_TIME_SPAN}) v.showControl(id, false);
    const int W = v.ClientRect.right;
    graphRows(v, 42);
    if (d.GraphOnlyFlag) {
        graphOnlyRect(v);
        for (int id : {IDC_TOP_MANT_UP, IDC_TOP_MANT_DOWN, IDC_TOP_EXP_UP, IDC_TOP_EXP_DOWN, IDC_BOT_MANT_UP,
                       IDC_BOT_MANT_DOWN, IDC_BOT_EXP_UP, IDC_BOT_EXP_DOWN, IDC_SECOND_HISTORY_BAR, IDC_TIME_SPAN,
                       IDC_DEGAS})
            v.showControl(id, false);
    } else {
        // A client area too low (or too narrow) for a graph of a pixel draws nothing.
        if (v.GraphHeight < 1) return;
        // Selected before the header and comment are measured, as the extents below decide whether
        // they fit.
        dc->SelectFont(v.SmallFont);
        // AnalogGraph repeats this test before it prints the numbers. Both must agree, since the
        // wider left margin of 180 is what makes room for them.
        const bool numeric = NumericDisplay(d, 2) && W > 300;
        v.GraphLeft = numeric ? 180 : 110;
        if (numeric) {
            dc->TextOut(5, 5, "Measurement ");
            dc->TextOut(5, 40, "Elapse time ");
        }
        v.GraphRight = W - 12;
        v.GraphWidth = v.GraphRight - v.GraphLeft;
        if (v.GraphWidth < 1) return;
        const std::string header = plat::cformat("Rcp No %d : %s", d.RecipeNumber, d.RecipeName.c_str());
        if (dc->GetTextExtent(header).cx < v.GraphWidth) dc->TextOut(v.GraphLeft, 3, header);
        bool commentShown = false;
        if (!d.Comment.empty()) {
            const int width = dc->GetTextExtent(" " + d.Comment + " ").cx;
            if (width < v.GraphWidth) {
                v.placeControl(IDC_COMMENT, v.GraphLeft, 20, width, int(1.5 * dc->GetTextExtent(d.Comment).cy));
                v.CommentString = d.Comment;
                if (v.ControlsBuilt()) v.SetDlgItemText(IDC_COMMENT, v.CommentString);
                commentShown = true;
            }
        }
        if (!commentShown) v.showControl(IDC_COMMENT, false);
        placeArrows(v);
        dc->SelectFont(v.LabelFont);
    }
    if (v.GraphWidth < 1 || v.GraphHeight < 1) return;
    // The order counts: analogMassAxis sets AnalogPointWidth and the mass grid columns that
    // AnalogGraph draws with, and AnalogGraph returns at once while the point width is not
    // positive.
    analogMassAxis(v, *dc);
    v.DrawGraphFrame();
    AnalogGraph(v);
}

void ModePanels::analogMassAxis(CVarnixMVXView& v, DC& dc) {
    CVarnixMVXDoc& d = *v.doc_;
    const AnalogRange r = ShownAnalogRange(d);
    const int left = v.GraphLeft, right = v.GraphRight, bottom = v.GraphBottom;
    const double width = v.GraphWidth;
    // Pixels per sweep point, a fraction below 1 when the range holds more points than the graph
    // has columns.
    const double pw = width / double((r.toMass - r.fromMass) * kPointsPerMass + kPointsPerMass);
    v.AnalogPointWidth = float(pw);
    const double massWidth = width / double(r.toMass - r.fromMass + 1);
    const int n = int(50.0 / massWidth);
    // Rounds up to a step that keeps labels readable. With 1000 pixels for 50 masses a mass takes
    // 20 pixels, n is 2 and every second mass is labelled, 40 pixels apart; a mass wider than 50
    // pixels gives n = 0 and a label for each.
    const int step = n == 0 ? 1 : n <= 2 ? 2 : n <= 5 ? 5 : n <= 10 ? 10 : n <= 20 ? 20 : n <= 25 ? 25 : n <= 50 ? 50 : 100;
    int p[401];
    positions(d, p);

    dc.SaveDC();
    dc.SetBkColor(v.BackColor);
    dc.SetTextColor(v.TextColor);
    dc.SelectFont(v.LabelFont);
    const std::string caption = "m/z";
    dc.TextOut((left + right - dc.GetTextExtent(caption).cx) / 2, v.ClientRect.bottom - 18, caption);
    for (int k = step; k <= 400; k += step) {
        if (!inRange(p[k], r.first, r.last)) continue;
        const std::string label = plat::cformat("%d", k);
        // The 0.5 aims at the middle of the point's bar, and half the label's width is taken off
        // to centre the text there.
        const int x = SafePixel((p[k] - double(r.first) + 0.5) * pw + left - dc.GetTextExtent(label).cx * 0.5, left - 1);
        if (x >= left && x <= right - 2) dc.TextOut(x, bottom + 5, label);
    }
    dc.SelectPen(Drawing().ThinAxisPen);
    v.MassGridCount = 0;
    auto tick = [&](double position) {
        const int x = SafePixel((position - double(r.first) + 0.5) * pw + left, left - 1);
        if (x < left || x > right - 2) return;
        // Kept as a column of the graph image, which begins two pixels left of the graph, so that
        // AnalogGraph can continue the tick as a grid line.
        if (v.MassGridCount < 401) v.MassGridLines[v.MassGridCount++] = x - left + 2;
        dc.MoveTo(x, bottom + 2);
        dc.LineTo(x, bottom + 5);
    };
    if (step == 1) {
        // With every mass labelled the ticks separate the masses: positions 360 and 380 give a
        // tick at 370. Neighbours with equal positions have no boundary and get none.
        for (int k = 1; k <= 399; ++k)
            if (p[k] != p[k + 1]) tick((double(p[k]) + double(p[k + 1])) * 0.5);
    } else {
        // With a coarser step the tick sits on the labelled mass itself. Mass 400 is handled after
        // the loop because p[k + 1] would lie outside the table.
        for (int k = step; k < 400; k += step)
            if (p[k] != p[k + 1]) tick(p[k]);
        if (400 % step == 0) tick(p[400]);
    }
    dc.RestoreDC(-1);
}

void ModePanels::analogNumbers(CVarnixMVXView& v, DC& dc) {
    CVarnixMVXDoc& d = *v.doc_;
    auto right = [&](int y, const std::string& t) { dc.TextOut(80 - dc.GetTextExtent(t).cx, y, t); };
    if (d.StartTime != 0) {
        const std::int64_t now = v.links_->Now();
        std::int64_t shown;
        if (d.MeasuringFlag.load()) {
            shown = now;
        } else {
            // A stopped run whose stop was never recorded keeps the first
            // redraw's time from then on.
            if (d.EndTime < d.StartTime) d.EndTime = now;
            shown = d.EndTime;
        }
        right(20, LocalTimeText(shown, "%H:%M:%S"));
        right(55, ElapsedText(shown - d.StartTime));
    }
    int p[401];
    positions(d, p);
    const int c = v.AnalogCursorPoint;
    dc.TextOut(5, 100, "Cursor");
    // The trailing blanks in these texts cover what is left of a longer number printed there
    // before.
    dc.TextOut(5, 120, plat::cformat("DAC=%4d    ", c));
    dc.TextOut(5, 140, plat::cformat("amu=%5.2f     ", AnalogMassAt(p, c)));
    dc.TextOut(5, 160, TwoDigitExponent(sweepValue(d, c), "A "));
}

void ModePanels::AnalogGraph(CVarnixMVXView& v) {
    CVarnixMVXDoc& d = *v.doc_;
    if (v.GraphWidth < 1 || v.GraphHeight < 1 || !(v.AnalogPointWidth > 0)) return;
    const DrawingObjects& g = Drawing();
    CVarnixMVXView::ClientScope dc(v);
    dc->SetBkColor(v.BackColor);
    dc->SetTextColor(v.TextColor);
    dc->SelectFont(v.LabelFont);
    if (NumericDisplay(d, 2) && v.ClientRect.right > 300) analogNumbers(v, *dc);

    std::unique_ptr<DC> gdc = v.MakeGraphDC();
    if (!gdc) return;
    const int width = v.GraphWidth, height = v.GraphHeight, base = v.GraphBitmapBottom;
    gdc->FillSolidRect(0, 0, width + 4, height + 4, g.BackgroundColor);
    gdc->SetBkMode(TRANSPARENT);
    const AnalogRange r = ShownAnalogRange(d);
    const double pw = v.AnalogPointWidth;
    // Rounds the width up so that neighbouring bars leave no gap: 0.4 becomes 1 pixel and 2.5
    // becomes 3.
    const int w = int(pw + 0.999999999);
    const bool outlined = pw > 4;
    struct Style {
        const Pen& pen;
        const Brush& brush;
        COLORREF color;
    };
    const Style bars{g.BarPen, g.BarBrush, g.BarColor}, measuring{g.MeasuringPen, g.MeasuringBrush, g.MeasuringColor},
        calib{g.CalibrationPen, g.CalibrationBrush, g.CalibrationColor}, cursor{g.CursorPen, g.CursorBrush, g.CursorColor};
    // The first pass over all points calls `bar` with select false and relies on this pen and
    // brush; the later passes select their own.
    if (outlined) {
        gdc->SelectPen(bars.pen);
        gdc->SelectBrush(bars.brush);
    }
    // One bar of point `point` (inside the shown range); its top row.
    auto bar = [&](unsigned point, const Style& s, bool select) {
        const int x = int((point - r.first) * pw + 2);
        const int top = imageRow(v, sweepValue(d, point));
        if (outlined) {
            if (select) {
                gdc->SelectPen(s.pen);
                gdc->SelectBrush(s.brush);
            }
            gdc->Rectangle(x, top, x + w, base);
        } else if (top < base) {
            // Narrow bars are plain fills, as an outline would take up most of their width. A bar
            // with its top on the base row has no height and is skipped.
            gdc->FillSolidRect(x, top, w, base - top, s.color);
        }
        return std::make_pair(x, top);
    };
    // Later passes paint over earlier ones: all points first, then the newest block, the
    // calibration points and last the cursor, which therefore stays visible on a point that is
    // also one of the others.
    for (unsigned k = r.first; k <= r.last; ++k) bar(k, bars, false);
    const int block = Extra(d).AnalogBlockStart;
    if (d.MeasuringFlag.load() && inRange(block, r.first, r.last))
        for (unsigned k = unsigned(block); k < unsigned(block) + 20 && k <= r.last; ++k) bar(k, measuring, true);
    for (int i = 1; i <= 400; ++i) {
        const doc::CalibrationEntry& e = d.CalibrationTable[i];
        if (!e.PointFlag || !inRange(e.PointDac, r.first, r.last)) continue;
        const auto [x, top] = bar(unsigned(e.PointDac), calib, true);
        const std::string label = plat::cformat("%d", i);
        gdc->SetTextColor(v.TextColor);
        // Centres the number over the bar, 20 rows above its top. A bar reaching above row 22
        // leaves no room for that, so its number goes to row 2.
        gdc->TextOut(x - (gdc->GetTextExtent(label).cx - w) / 2, top < 22 ? 2 : top - 20, label);
    }
    if (inRange(v.AnalogCursorPoint, r.first, r.last)) bar(unsigned(v.AnalogCursorPoint), cursor, true);

    gdc->SelectPen(g.GridPen);
    for (int i = 0; i < v.YGridCount; ++i) {
        gdc->MoveTo(2, v.YGridLines[i]);
        gdc->LineTo(width + 2, v.YGridLines[i]);
    }
    for (int i = 0; i < v.MassGridCount; ++i) {
        gdc->MoveTo(v.MassGridLines[i], 2);
        gdc->LineTo(v.MassGridLines[i], height + 2);
    }
    gdc->DrawEdge({0, 0, width + 4, height + 4}, EDGE_SUNKEN);
    if (d.GraphOnlyFlag) v.drawStatusBanner(*gdc);
    // Ends the drawing on the image before copyImage reads from it.
    gdc.reset();
    copyImage(v, *dc);
}

}  // namespace panels
