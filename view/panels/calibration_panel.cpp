// The Calibration panel: the ion current of the calibration mass against
// time over the chosen span, the target band, the SEM voltage and (for the
// SEM-gain method) the total pressure; after each reply the curve grows by
// one segment on the screen and is rebuilt only when its step comes round.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "acquisition/acquisition.h"
#include "app/varnix_app.h"
#include "document/mvx_data.h"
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
std::string PressureUnitText(int pressureUnit);
}  // namespace view

namespace panels {

namespace {

// The chosen time span: S its length in seconds, D its number of divisions, R the step between the
// records drawn.
struct Span {
    int S, D, R;
};

Span spanOf(const CVarnixMVXDoc& d) {
    // A span of 3600 seconds gives a step of 3, so every third record is drawn; below 2400 seconds
    // the step is 1.
    const TimeSpanRow& t = kTimeSpans[TimeSpanIndex(d)];
    // About 1,200 points per span at most.
    return {t.seconds, t.divisions, std::max(1, int(t.seconds / 1200.0))};
}

// A missing record or a time that is not finite counts as 0, which keeps NaN out of the column
// arithmetic.
double elapsedOf(const CVarnixMVXDoc& d, int r) {
    const CMVXData* rec = d.Record(r);
    return rec && std::isfinite(rec->ElapsedSeconds) ? rec->ElapsedSeconds : 0.0;
}

float currentOf(const CVarnixMVXDoc& d, int r) {
    const CMVXData* rec = d.Record(r);
    return rec ? rec->Value(0) : 0.0f;
}

}  // namespace

// Picks the records to draw and their image columns. While the newest time lies within the span
// everything is shown from record 0; past that the window either follows the newest record or ends
// near displayRecord. The first two cases leave 20 pixels free at the right, History uses the full
// width. Times come through `elapsed`, and with no records the choice comes back without points.
CalibrationChoice ChooseCalibrationRecords(const std::function<double(int)>& elapsed, int n, int S, int D, int R,
                                           int width, bool following, int displayRecord) {
    CalibrationChoice c;
    if (n <= 0 || S <= 0 || D <= 0) return c;
    R = std::max(1, R);
    const double E = elapsed(n - 1);
    auto column = [](double x) { return SafePixel(x, 2); };
    // A single record is caught here as well, so the cases below can divide by n - 1 and use n - 2
    // as an index.
    if (E <= S || n < 2) {
        c.kind = CalibrationChoice::AllFit;
        c.first = 0;
        c.last = n - 1;
        c.pixelsPerSecond = (width - 20) / double(S);
        c.spacing = (width - 20) / double(D);
        const double e0 = elapsed(0);
        c.points.push_back({0, 2});
        for (int r = R; r < n; r += R) c.points.push_back({r, column((elapsed(r) - e0) * c.pixelsPerSecond + 2)});
        // The newest record is added whatever the step, so the curve reaches it even when n - 1 is
        // not a multiple of R. When it is a multiple, the record is simply listed twice.
        c.points.push_back({n - 1, column(E * c.pixelsPerSecond + 2)});
        return c;
    }
    if (following) {
        c.kind = CalibrationChoice::Following;
        c.pixelsPerSecond = (width - 20) / double(S);
        c.spacing = (width - 20) / double(D);
        c.last = n - 1;
        // Walks back over multiples of R to the first one older than the span and starts one step
        // after it. With a record each second, S = 3600, R = 3 and n = 4000, m stops at 396 (3603
        // seconds back) and the curve starts at record 399. Keeping to multiples means the same
        // records stay chosen as new ones arrive.
        int m = R * ((n - 1) / R);
        while (m >= 0 && !(E - elapsed(m) > S)) m -= R;
        // After a gap longer than the span the newest multiple itself may lie
        // outside it: the curve then starts at the newest record.
        c.first = std::min(m + R, n - 1);
    } else {
        c.kind = CalibrationChoice::History;
        c.pixelsPerSecond = width / double(S);
        c.spacing = width / double(D);
        // The record number's share of the whole run, taken as a time, becomes the window's right
        // end, and S is taken off for its start. With n = 2001, E = 2000, S = 600 and
        // displayRecord 1000 the window starts at 400 seconds.
        const double s = std::trunc(double(std::clamp(displayRecord, 0, n - 1)) / (n - 1.0) * E) - S;
        c.first = 0;
        if (s > 0) {
            int r = R;
            while (r < n - 2 && elapsed(r) < s) r += R;
            // Stops at n - 2 so that a record is left for the window even when it begins close to
            // the end of the run.
            c.first = std::min(r, n - 2);
        }
        const double ef = elapsed(c.first);
        c.last = c.first;
        while (c.last + 1 <= n - 2 && elapsed(c.last + 1) - ef <= S) ++c.last;
    }
    const double ef = elapsed(c.first);
    c.points.push_back({c.first, 2});
    for (int r = c.first + R; r <= c.last; r += R) c.points.push_back({r, column((elapsed(r) - ef) * c.pixelsPerSecond + 2)});
    // In History the last point is pinned to the right edge, so the curve fills the width even if
    // its last record falls a little short of the span.
    c.points.push_back({c.last, c.kind == CalibrationChoice::History ? width + 2
                                                                      : column((elapsed(c.last) - ef) * c.pixelsPerSecond + 2)});
    return c;
}

void ModePanels::CalibrationLayout(CVarnixMVXView& v) {
    CVarnixMVXDoc& d = *v.doc_;
    v.ClientRect = v.GetClientRect();
    CVarnixMVXView::ClientScope dc(v);
    dc->SetBkColor(v.BackColor);
    dc->SetTextColor(v.TextColor);
    dc->SelectFont(v.SmallFont);
    const int W = v.ClientRect.right;
    graphRows(v, 72);
    if (d.GraphOnlyFlag) {
        graphOnlyRect(v);
    } else {
        if (v.GraphHeight < 1) return;
        v.GraphLeft = 207;
        // Each extra axis takes 35 pixels from the right of the graph; with two of them the graph
        // ends 80 pixels before the client edge.
        v.GraphRight = W - 35 * TrendExtraAxisCount(d) - 10;
        v.GraphWidth = v.GraphRight - 207;
    }
    placeArrows(v);
    v.placeControl(IDC_HISTORY_BAR, v.GraphLeft - 2, v.GraphBottom + 3, v.GraphWidth + 4, 20);
    v.showControl(IDC_SECOND_HISTORY_BAR, false);
    v.placeControl(IDC_TIME_SPAN, v.GraphRight - 70, v.GraphTop - 24, 70, 20);
    if (v.ControlsBuilt()) v.SetCurSel(IDC_TIME_SPAN, TimeSpanIndex(d));
    v.showControl(IDC_COMMENT, false);
    dc->TextOut(5, 5, "Start Time    ");
    dc->TextOut(5, 40, "Elapse time ");
    if (v.GraphWidth < 1 || v.GraphHeight < 1) return;
    dc->SelectFont(v.LabelFont);
    v.DrawGraphFrame();
    CalibrationGraph(v);
}

void ModePanels::calibrationTimes(CVarnixMVXView& v, DC& dc) {
    CVarnixMVXDoc& d = *v.doc_;
    const int n = d.RecordCount;
    const CMVXData* r0 = d.Record(0);
    if (n < 1 || !r0) return;
    auto right = [&](int y, const std::string& t) { dc.TextOut(80 - dc.GetTextExtent(t).cx, y, t); };
    right(20, LocalTimeText(r0->TimeStamp, "%H:%M:%S"));
    const double span = std::trunc(elapsedOf(d, n - 1) - elapsedOf(d, 0));
    // Clamped before the conversion, since turning a double outside the integer's range into
    // std::int64_t is undefined. Times that run backwards show as zero.
    right(55, ElapsedText(std::int64_t(std::clamp(span, 0.0, 1e15))));
}

// Draws the whole graph image except its edge and records in the view what was drawn: the shown
// records, the curve's points and, unless History is shown, the newest point from which
// CalibrationUpdate goes on.
void ModePanels::composeCalibrationImage(CVarnixMVXView& v, DC& gdc) {
    CVarnixMVXDoc& d = *v.doc_;
    const DrawingObjects& g = Drawing();
    const int n = d.RecordCount, width = v.GraphWidth, height = v.GraphHeight, base = v.GraphBitmapBottom;
    const Span sp = spanOf(d);
    gdc.FillSolidRect(0, 0, width + 4, height + 4, g.BackgroundColor);
    const CalibrationChoice c = ChooseCalibrationRecords([&](int r) { return elapsedOf(d, r); }, n, sp.S, sp.D, sp.R,
                                                         width, v.HistoryPos == kHistoryEnd, TrendHistoryEnd(d));
    // Division lines with their span labels.
    const double spacing = n == 0 ? (width - 20) / double(sp.D) : c.spacing;
    gdc.SelectPen(g.GridPen);
    gdc.SetBkMode(TRANSPARENT);
    gdc.SetTextColor(v.TextColor);
    gdc.SelectFont(v.SmallFont);
    const int row = TimeSpanIndex(d);
    for (int i = 1; i <= sp.D - 1; ++i) {
        // With 620 pixels, 600 seconds and 6 divisions the lines stand 100 pixels apart, at
        // columns 102, 202 and so on while the curve fits or follows.
        const int x = SafePixel(i * spacing + 2, 2);
        gdc.MoveTo(x, 2);
        gdc.LineTo(x, base);
        const std::string& label = theApp().TimeAxisLabels[row][std::min(i - 1, 6)];
        if (!label.empty()) gdc.TextOut(x + 5, height - 18, label);
    }
    for (int i = 0; i < v.YGridCount; ++i) {
        gdc.MoveTo(2, v.YGridLines[i]);
        gdc.LineTo(width + 2, v.YGridLines[i]);
    }
    // The target band once the calibration reached its adjusting state.
    const ViewDocState& x = Extra(d);
    if (x.CalibrationStep >= 30) {
        const recipes::RecipeRecord& rc = d.AppliedRecipe;
        // Method 0 aims at a given current; otherwise the target is the gain times the reference
        // current. The dotted lines lie 15 percent to either side, so a target of 1e-9 gets lines
        // at 0.85e-9 and 1.15e-9.
        const double T = rc.calibrationMethod == 0 ? double(rc.calibrationCurrent) : double(rc.semGain) * x.FcReference;
        // A logarithmic axis has no row for zero or less, so such a target gets no lines instead
        // of ones on the base row.
        const bool drawable = std::isfinite(T) && (!AxisLog(d, 0) || T > 0);
        if (drawable) {
            auto line = [&](const Pen& pen, double value) {
                gdc.SelectPen(pen);
                const int y = imageRow(v, value);
                gdc.MoveTo(2, y);
                gdc.LineTo(width + 2, y);
            };
            line(g.MarkPen, T);
            line(g.MarkDotPen, 1.15 * T);
            line(g.MarkDotPen, 0.85 * T);
        }
    }
    v.FirstShownRecord = c.first;
    v.LastShownRecord = c.last;
    if (n == 0) {
        v.TrendPoints.clear();
        return;
    }
    v.TrendPoints.resize(c.points.size());
    for (std::size_t i = 0; i < c.points.size(); ++i)
        v.TrendPoints[i] = {c.points[i].x, imageRow(v, currentOf(d, c.points[i].record))};
    if (c.kind != CalibrationChoice::History && !v.TrendPoints.empty()) {
        // Converted from image to client coordinates because CalibrationUpdate draws straight on
        // the screen. Left out for History, whose last point is not the newest record.
        v.NewestPoint = {v.TrendPoints.back().x + v.GraphLeft - 2, v.TrendPoints.back().y + v.GraphTop - 2};
    }
    gdc.SelectPen(g.IonCurrentPen);
    gdc.Polyline(v.TrendPoints);
}

// With `full` false it rewrites just the values that change with a reply, at the places where the
// full call put them; the labels and the target stay as they are.
void ModePanels::calibrationTexts(CVarnixMVXView& v, DC& dc, bool full) {
    CVarnixMVXDoc& d = *v.doc_;
    const recipes::RecipeRecord& rc = d.AppliedRecipe;
    const int n = d.RecordCount;
    const bool gain = rc.calibrationMethod != 0;
    dc.SelectFont(v.SmallFont);
    const std::string current = n > 0 ? ":" + TwoDigitExponent(currentOf(d, n - 1), "A ") : ": - - - - - - - -";
    const double kv = -double(acq::GetSemVoltage(d)) / 1000.0;
    const std::string tp = "T.P. : " + (n > 0 ? TwoDigitExponent(d.CurrentValues[401], PressureUnitText(d.PressureUnit)) : "");
    if (!full) {
        dc.TextOut(40, 100, current);
        dc.TextOut(40, 130, plat::cformat(": %5.3fkV ", kv));
        dc.TextOut(5, 160, tp);
        return;
    }
    const char* massFormat = n > 0 ? "%3d   " : "%3d ";
    if (!gain) {
        dc.TextOut(5, 80, "Target");
        dc.TextOut(40, 80, ":" + TwoDigitExponent(rc.calibrationCurrent, "A "));
        dc.TextOut(5, 100, plat::cformat(massFormat, int(rc.calibrationMass)));
    } else {
        dc.TextOut(5, 80, "TargetGain");
        dc.TextOut(60, 80, ":" + plat::cformat("%d", int(rc.semGain)) + " ");
        dc.TextOut(5, 100, plat::cformat(massFormat, int(rc.semGainMass)));
    }
    dc.TextOut(40, 100, current);
    dc.SelectPen(Drawing().IonCurrentPen);
    // Two adjoining rows in the curve's pen underline the current and serve as the curve's legend.
    for (int y : {113, 114}) {
        dc.MoveTo(40, y);
        dc.LineTo(100, y);
    }
    dc.TextOut(5, 130, "SEM");
    dc.TextOut(40, 130, plat::cformat(": %5.3fkV", kv));
    if (gain) dc.TextOut(5, 160, tp);
}

void ModePanels::CalibrationGraph(CVarnixMVXView& v) {
    CVarnixMVXDoc& d = *v.doc_;
    if (v.GraphWidth < 1 || v.GraphHeight < 1) return;
    CVarnixMVXView::ClientScope dc(v);
    dc->SetBkColor(v.BackColor);
    dc->SetTextColor(v.TextColor);
    dc->SelectFont(v.LabelFont);
    const int n = d.RecordCount;
    if (n == 0) {
        v.setHistoryBar(kHistoryEnd, false);
    } else {
        calibrationTimes(v, *dc);
        const Span sp = spanOf(d);
        // The same test by which ChooseCalibrationRecords shows all records. The two must stay
        // alike, or the bar would offer scrolling over a curve that is shown whole.
        const bool fits = elapsedOf(d, n - 1) <= sp.S || n < 2;
        v.setHistoryBar(fits ? kHistoryEnd : v.HistoryPos, !fits);
    }
    std::unique_ptr<DC> gdc = v.MakeGraphDC();
    if (gdc) composeCalibrationImage(v, *gdc);
    calibrationTexts(v, *dc, true);
    if (gdc) {
        gdc->DrawEdge({0, 0, v.GraphWidth + 4, v.GraphHeight + 4}, EDGE_SUNKEN);
        if (d.GraphOnlyFlag) v.drawStatusBanner(*gdc);
        // The image's drawing has to end before copyImage reads it.
        gdc.reset();
        copyImage(v, *dc);
    }
    if (n >= 1) v.DrawTrendTimeAxis();
}

// Called for a new reply in place of a full redraw. The times, values and time axis are refreshed
// each time, while the curve is left alone when the user has scrolled back from its end.
void ModePanels::CalibrationUpdate(CVarnixMVXView& v) {
    CVarnixMVXDoc& d = *v.doc_;
    const int n = d.RecordCount;
    // Step 30 is where composeCalibrationImage begins to draw the target lines, which a single
    // added segment could not bring onto the screen. With fewer than two records there is no
    // segment to add.
    if (n < 2 || Extra(d).CalibrationStep == 30) {
        CalibrationGraph(v);
        return;
    }
    if (v.GraphWidth < 1 || v.GraphHeight < 1) return;
    CVarnixMVXView::ClientScope dc(v);
    dc->SetBkColor(v.BackColor);
    dc->SetTextColor(v.TextColor);
    dc->SelectFont(v.LabelFont);
    calibrationTimes(v, *dc);
    if (v.HistoryPos == kHistoryEnd) {
        const Span sp = spanOf(d);
        const double E = elapsedOf(d, n - 1);
        const int width = v.GraphWidth;
        auto clientRow = [&](double value) { return imageRow(v, value) + v.GraphTop - 2; };
        auto segmentTo = [&](double x) {
            // Drawn on the screen and not into the graph image; the next rebuild draws the curve
            // again from the records.
            const Point p{SafePixel(x, v.GraphLeft), clientRow(currentOf(d, n - 1))};
            dc->SelectPen(Drawing().IonCurrentPen);
            dc->MoveTo(v.NewestPoint);
            dc->LineTo(p);
            v.NewestPoint = p;
        };
        if (E <= sp.S) {
            // Gives the column composeCalibrationImage would choose, in client terms: with 620
            // pixels, a 600 second span and GraphLeft 207, a time of 300 seconds lies at 507.
            segmentTo((width - 20) / double(sp.S) * E + v.GraphLeft);
        } else if ((n - 1) % sp.R == 0) {
            // The newest record is a multiple of the step, so the window moves on: the whole image
            // is rebuilt and its curve ends near the start of the 20 free pixels.
            if (std::unique_ptr<DC> gdc = v.MakeGraphDC()) {
                composeCalibrationImage(v, *gdc);
                gdc->DrawEdge({0, 0, width + 4, v.GraphHeight + 4}, EDGE_SUNKEN);
                gdc.reset();
                copyImage(v, *dc);
            }
        } else {
            // Between rebuilds the curve grows into the free pixels at the right, measured from
            // the last multiple of the step, where the rebuilt curve ended. With R = 3 and n - 1 =
            // 100 that is record 99.
            const double from = elapsedOf(d, sp.R * ((n - 1) / sp.R));
            segmentTo((E - from) * (width - 20) / sp.S + v.GraphLeft + width - 20);
        }
    }
    calibrationTexts(v, *dc, false);
    v.DrawTrendTimeAxis();
}

}  // namespace panels
