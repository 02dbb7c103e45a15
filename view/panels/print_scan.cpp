// The printed Scan pages (one spectrum; spectrum with its sub-trend) and the
// printed Analog page.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "view/panels/print_renderers.h"
#include "view/varnix_view.h"
#include "view/view_links.h"
#include "view/view_state.h"

using namespace plat::ui;

namespace view {
// Declared by hand, so this signature must match the definition in namespace view exactly, or the
// calls below will not link.
std::string LocalTimeText(std::int64_t t, const char* format);
}

namespace panels {

namespace {
// "%4d" whole hours then the minutes and seconds of a span, with `tail`.
std::string hoursText(long long s, const char* tail) {
    // A negative span prints as zero. Hours are not wrapped at 24: 3725 s gives "   1:02:05" and
    // 90000 s gives "  25:00:00".
    if (s < 0) s = 0;
    return plat::cformat("%4lld:%02lld:%02lld%s", s / 3600, (s / 60) % 60, s % 60, tail);
}

long long spanSeconds(double a, double b) {
    // NaN or an infinite difference counts as 0, and the clamp keeps the cast to long long within
    // range.
    const double s = b - a;
    return std::isfinite(s) ? (long long)std::clamp(s, -1e12, 1e12) : 0;
}

// Draws the outline with the pen alone and fills nothing, so it can go over a finished graph
// without erasing it. y grows upwards on the page, so T is the larger value.
void frame(DC& dc, const Pen& pen, int xa, int xb, int T, int B) {
    dc.SelectPen(pen);
    dc.MoveTo(xa, T);
    dc.LineTo(xb, T);
    dc.LineTo(xb, B);
    dc.LineTo(xa, B);
    dc.LineTo(xa, T);
}

// Label step of the mass axis by m.
int massStep(int m) {
    // Rounds m up to the next step of the 1, 2, 5 series (with 25): 3 gives 5, 12 gives 20, 26
    // gives 50. Anything above 50 gives 100, and 0 gives a label for each mass.
    if (m <= 0) return 1;
    if (m <= 2) return 2;
    if (m <= 5) return 5;
    if (m <= 10) return 10;
    if (m <= 20) return 20;
    if (m <= 25) return 25;
    if (m <= 50) return 50;
    return 100;
}

// Converting NaN or a value outside int's range to int is undefined, so non-finite values become 0
// and the rest is cut to ±1e9.
int safeInt(double v) { return std::isfinite(v) ? int(std::clamp(v, -1e9, 1e9)) : 0; }
}  // namespace

namespace {
// The shared steps of the Scan prints over one spectrum graph.
struct ScanSpectrum {
    DC& dc;
    const PrintPageModel& p;
    const PrintPens& pens;
    // Both ends are inclusive. Callers must keep last >= first, since the column width divides by
    // last - first + 1.
    int first, last;   // mass range

    // X labels and the vertical grid over L..R; the label step.
    void massAxis(int L, int R, int T, int B, int dash) {
        const float u = float(R - L) / float(last - first + 1);
        // The number of masses that fit in 700·sx, the least distance wanted between labels. With
        // a graph 8000·sx wide and masses 1..100, u is 80·sx, m is 8 and the step becomes 10.
        const int m = safeInt(700 / u * p.sx);
        const int step = massStep(m);
        const int yL = int(B - 80 * p.sy * p.asp);
        dc.SelectFont(p.print);
        std::vector<int> xs;
        // Counting from 0 instead of from first keeps the labels on multiples of the step: a range
        // starting at 3 with step 5 is labelled 5, 10, 15.
        for (int n = 0; n <= last; n += step) {
            if (n < first) continue;
            // The extra half column puts the label under the middle of the mass's bar, not under
            // its left edge.
            const int x = int((n - first) * u + L + 0.5f * u);
            if (x < L || x > R) continue;
            xs.push_back(x);
            const std::string s = plat::cformat("%d", n);
            dc.TextOut(int(x - 0.5 * dc.GetTextExtent(s).cx), yL, s);
        }
        // With steps of 1 or 2 the labels stand alone, without vertical grid lines. The positions
        // were collected in xs so that all lines are drawn under one pen after the texts.
        if (step > 2) {
            dc.SelectPen(pens.grid);
            for (int x : xs) DashVertical(dc, x, T, B, dash);
        }
    }
    // The bars of block[first..last].
    void bars(const float* block, const AxisRange& r, COLORREF barColour, int L, int R, int T, int B) {
        // block is indexed by the mass number itself, so it must reach at least to index last. The
        // width formula is the one massAxis uses; changing one alone would shift the bars off
        // their labels.
        const float u = float(R - L) / float(last - first + 1);
        for (int i = 0; i <= last - first; ++i) {
            const float w = block[first + i];
            const int x = int(L + i * u);
            // The extra unit makes neighbours overlap, so cutting to whole units leaves no white
            // gap. With L = 0 and u = 2.5 the bars run 0..3, 2..5 and 5..8.
            const int right = int(x + u + 1);
            // Columns wider than 5 units (0.5 mm) get a bar with an outline; narrower ones are
            // only filled.
            if (u > 5) {
                dc.SelectPen(pens.bar);
                dc.SelectBrush(Brush{barColour});
                dc.Rectangle(x, PrintValueY(r, w, T, B), right, B);
            } else {
                // PrintValueHeight does not limit its result, so it is cut here to the graph's
                // height. This keeps the bar between B and T, as PrintValueY does in the other
                // branch.
                const double h = std::clamp(PrintValueHeight(r, w, T, B), 0.0, double(T - B));
                dc.FillRect({x, B + int(h), right, B}, Brush{barColour});
            }
        }
    }
};
// The record a printed Scan page shows (the cursor's in a file or a
// scrolled-back window, else the newest) and the first record, both null
// without records, for the time block.
struct ShownScan {
    // The block is set even when there are no records, so the bars can still be drawn. The two
    // record pointers must be tested before use.
    const float* block;
    const CMVXData* first;
    const CMVXData* shown;
};
ShownScan ShownScanOf(CVarnixMVXDoc& d, bool history) {
    const int count = d.RecordCount;
    // With no records the upper bound would be -1, below the lower one, which std::clamp does not
    // allow; the max keeps the bounds in order. The index is then not used, because the count is
    // tested again below.
    const int r = history ? std::clamp(view::ScanHistoryRecord(d), 0, std::max(count - 1, 0)) : count - 1;
    return {history ? d.CursorValues : d.CurrentValues, count > 0 ? d.Record(0) : nullptr,
            count > 0 ? d.Record(r) : nullptr};
}

// The time block's lines, down from the page's top left corner; each line
// moves the next down by `grow` of its own height.
struct TimeBlockLines {
    DC& dc;
    int x, top;
    // The height used so far, subtracted from top because y grows upwards. The pair page reads it
    // after the last line to place its legend.
    int G = 0;
    void operator()(const std::string& s, double grow) {
        dc.TextOut(x, top - G, s);
        // An empty text is measured as a blank so that it still takes up a line. The text is drawn
        // before G grows, so `grow` sets the gap after this line: a height of 30 with 1.2 moves
        // the next one 36 units down.
        G += int(grow * dc.GetTextExtent(s.empty() ? std::string(" ") : s).cy);
    }
    // The start: its date and time.
    void start(const CMVXData& r0) {
        (*this)("Start Time", 1.2);
        (*this)(view::LocalTimeText(r0.TimeStamp, "%m/%d/%Y"), 1.2);
        (*this)(view::LocalTimeText(r0.TimeStamp, "  %H:%M:%S"), 1.5);
    }
};
}  // namespace

// Lays out the margins from the small font's size, then draws axes and texts, the bars, the extra
// axes, and last the grid and frame, so that these lie over the bars. The font, pen and brush
// found in dc are put back at the end.
void PrintRenderer::ScanGraph(DC& dc) {
    CVarnixMVXDoc& d = d_;
    const CVarnixMVXApp& app = theApp();
    const PrintPageModel& p = page_;
    const int pageL = p.page.left, pageT = p.page.top, pageR = p.page.right, pageB = p.page.bottom;
    const float sx = p.sx;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(0);
    const Font oldFont = dc.SelectFont(p.small);
    // The margins below are counted in this character size, so the small font must be selected
    // first.
    const Size A = dc.GetTextExtent("A");
    const int n = view::ScanExtraAxisCount(d);
    const int L = pageL + 13 * A.cx, T = pageT - 8 * A.cy, B = pageB + 3 * A.cy;
    // Each extra axis takes 350·sx off the right side, plus 50·sx of edge. With sx = 0.2 and two
    // axes the graph ends 150 units (15 mm) before the page's right edge.
    const int R = int(pageR - n * (350 * sx) - 50 * sx);
    graph_ = {L, T, R, B};
    const PrintPens pens = MakePrintPens(p, app.BarColor);
    const Pen oldPen = dc.SelectPen(pens.frame);
    const Brush oldBrush = dc.SelectBrush(Brush{0xFFFFFF});
    // sx/asp equals sy on a page that is not portrait and sx on a portrait one, so the dash period
    // follows the paper's shape.
    const int dash = int(100 * sx / p.asp);
    PrintAxes axes(p, pens);
    // The axes are placed from this rectangle, so it must be set before the first axis call.
    axes.graph = graph_;

    dc.SelectFont(p.print);
    Size w = dc.GetTextExtent("m/z");
    dc.TextOut((R + L) / 2 - w.cx / 2, pageB + w.cy, "m/z");
    dc.SelectFont(p.vert);
    const std::string caption = YCaption(d);
    // The caption runs up the page in the vertical font, so its extent's cx is a length along y
    // and half of it centres the text on the page height.
    dc.TextOut(pageL, (pageT + pageB) / 2 - dc.GetTextExtent(caption).cx / 2, caption);
    dc.SelectFont(p.small);
    PrintHeader(dc, p, d);

    const int first = std::clamp(view::ScanXFrom(d), 0, 400);
    // The lower bound is first, so a reversed range shrinks to one mass and the column count stays
    // at least 1.
    const int last = std::clamp(view::ScanXTo(d), first, 400);
    ScanSpectrum spectrum{dc, p, pens, first, last};
    spectrum.massAxis(L, R, T, B, dash);
    // Fills axes.ticks, which the horizontal grid lines further down read.
    axes.YAxis(dc, MainAxisRange(d));

    // Live or history.
    const ShownScan shown = ShownScanOf(d, d.LoadedFromFileFlag || v_.HistoryPos != view::kHistoryEnd);
    const float* block = shown.block;

    // Time block.
    dc.SelectFont(p.small);
    const CMVXData* r0 = shown.first;
    const CMVXData* rr = shown.shown;
    if (r0 && rr) {
        TimeBlockLines line{dc, pageL, pageT};
        line.start(*r0);
        line("Elapse time    Measurement time", 1.2);
        // The elapsed time here comes from the records' time stamps, not from their
        // ElapsedSeconds.
        const long long e = spanSeconds(double(r0->TimeStamp), double(rr->TimeStamp));
        // The trailing blanks push the measurement time along the same line, towards its half of
        // the heading above.
        line(hoursText(e, "         ") + view::LocalTimeText(rr->TimeStamp, "%m/%d - %H:%M:%S"), 1.2);
    }

    spectrum.bars(block, MainAxisRange(d), app.BarColor, L, R, T, B);

    // Offset of the next extra axis from the graph. It grows only for an axis that is drawn, so a
    // hidden channel leaves no hole: the first stands at 100·sx, the second at 450·sx.
    int a = int(100 * sx);
    const COLORREF colours[3] = {app.TotalPresColor, app.Analog1Color, app.Analog2Color};
    for (int c = 1; c <= 3; ++c) {
        if (!view::ScanExtraAvailable(d, c - 1) || !view::ScanExtraShown(d, c - 1)) continue;
        axes.ScanExtraAxis(dc, ExtraAxisRange(d, c), ExtraAxisName(d, c, false), ExtraAxisUnit(d, c, false),
                           colours[c - 1], a, block[400 + c]);
        a += int(350 * sx);
    }
    // Selected again because pens may have changed since the mass axis was drawn.
    dc.SelectPen(pens.grid);
    for (int j = 0; j < axes.tickCount; ++j) DashHorizontal(dc, axes.ticks[std::size_t(j)], L, R, dash);
    frame(dc, pens.frame, L, R, T, B);
    dc.SelectFont(oldFont);
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
}

// Splits the width between the two graphs, which share T, B and the main Y axis. The spectrum
// parts are skipped when the ratio is 1, while the axis and its ticks are still made because the
// sub-trend's lines and grid use them.
void PrintRenderer::ScanGraphPair(DC& dc) {
    // The spectrum beside its sub-trend: the spectrum part as on the one-graph
    // page, in the width the Scan display's ratio leaves it.
    CVarnixMVXDoc& d = d_;
    const CVarnixMVXApp& app = theApp();
    const PrintPageModel& p = page_;
    const int pageL = p.page.left, pageT = p.page.top, pageR = p.page.right, pageB = p.page.bottom;
    const float sx = p.sx;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(0);
    const Font oldFont = dc.SelectFont(p.small);
    const Size A = dc.GetTextExtent("A");
    // The left column is wider than on the one-graph page because the trace legend also stands
    // there, under the time block.
    const int T = pageT - 5 * A.cy, B = pageB + 3 * A.cy, L = pageL + 20 * A.cx;
    const int c = view::AuxTrace(d);
    const bool subData = c >= 1 && c <= 3 && view::TrendLineShown(d, 300);
    // Room for the sub data's own axis, taken off the trend's right side only when that line is
    // shown.
    const float X = subData ? 350 * sx : 0;
    const int N = std::clamp(view::ScanTwoGraphRatio(d), 1, 5);
    // The trend gets about one Nth of the width. With pageR = 2000, L = 400, sx = 0.2, A.cx = 20,
    // no sub data and N = 4, that share is 397.5, so Rs = 1582, X0 = 1602 and Rt = 1990. With N =
    // 1, Rs falls just left of L and the trend fills the whole width.
    const int Rs = int(pageR - ((pageR - L) - X - 50 * sx) / N - X - 50 * sx - A.cx / 2);
    const int X0 = Rs + A.cx, Rt = int(pageR - X - 50 * sx);
    graph_ = {L, T, Rs, B};
    const PrintPens pens = MakePrintPens(p, app.BarColor);
    const Pen oldPen = dc.SelectPen(pens.frame);
    const Brush oldBrush = dc.SelectBrush(Brush{0xFFFFFF});
    const int dash = int(100 * sx / p.asp);
    PrintAxes axes(p, pens);
    axes.graph = graph_;

    dc.SelectFont(p.print);
    if (N > 1) {
        const Size w = dc.GetTextExtent("m/z");
        dc.TextOut((Rs + L) / 2 - w.cx / 2, pageB + w.cy, "m/z");
    }
    dc.SelectFont(p.vert);
    const std::string caption = YCaption(d);
    dc.TextOut(pageL + 7 * A.cx, (pageT + pageB) / 2 - dc.GetTextExtent(caption).cx / 2, caption);
    dc.SelectFont(p.small);
    PrintHeader(dc, p, d);
    const int first = std::clamp(view::ScanXFrom(d), 0, 400);
    const int last = std::clamp(view::ScanXTo(d), first, 400);
    ScanSpectrum spectrum{dc, p, pens, first, last};
    if (N > 1) spectrum.massAxis(L, Rs, T, B, dash);
    axes.YAxis(dc, MainAxisRange(d));

    const int count = d.RecordCount;
    const ShownScan shown = ShownScanOf(d, d.LoadedFromFileFlag || v_.HistoryPos != view::kHistoryEnd);
    const float* block = shown.block;
    dc.SelectFont(p.small);
    const CMVXData* r0 = shown.first;
    const CMVXData* rr = shown.shown;
    // Stays 0 without records, so the legend then starts at the top of the page.
    int legendTop = 0;
    if (r0 && rr) {
        TimeBlockLines line{dc, pageL, pageT};
        line.start(*r0);
        line("Elapse time", 1.2);
        line(hoursText(spanSeconds(double(r0->TimeStamp), double(rr->TimeStamp)), "  "), 1.5);
        line("Measurement", 1.2);
        line(view::LocalTimeText(rr->TimeStamp, "%m/%d/%Y"), 1.2);
        line(view::LocalTimeText(rr->TimeStamp, "  %H:%M:%S"), 2.0);
        line("Trend", 1.2);
        legendTop = line.G;
    }
    if (N > 1) {
        spectrum.bars(block, MainAxisRange(d), app.BarColor, L, Rs, T, B);
        dc.SelectPen(pens.grid);
        for (int j = 0; j < axes.tickCount; ++j) DashHorizontal(dc, axes.ticks[std::size_t(j)], L, Rs, dash);
        frame(dc, pens.frame, L, Rs, T, B);
    }

    // The legend of the sub-trend, below the time block: a line in each
    // shown trace's pen after its name.
    const int firstMass = d.Recipe().i16(doc::rcp::ScanFirstMass);
    const int lastMass = d.Recipe().i16(doc::rcp::ScanLastMass);
    auto tracePen = [&](int id) {
        // Keeps an id outside the trace tables from indexing past their ends.
        const int k = std::clamp(id, 0, kTraceIds - 1);
        return Pen{PS_SOLID, app.TraceBold[k] ? 3 : 0, app.TraceColor[k]};
    };
    const COLORREF channelColours[3] = {app.TotalPresColor, app.Analog1Color, app.Analog2Color};
    const Pen subPen{PS_SOLID, int(5 * PenUnit(p)), subData ? channelColours[c - 1] : COLORREF(0)};
    // The host's pressure is drawn on the T.P. axis, so it needs T.P. as the chosen channel, but
    // not the switch of the sub data line itself.
    const bool hostShown = c == 1 && view::TrendLineShown(d, 303) != 0;
    {
        int G = legendTop;
        const int wX = dc.GetTextExtent("XXXXXX").cx;
        // Draws one name with its sample line beneath and returns the text's height. It does not
        // move G; each caller does that, or the next row would print over this one.
        auto entry = [&](const std::string& text, const Pen& pen) {
            const int h = dc.GetTextExtent(text.empty() ? std::string(" ") : text).cy;
            dc.TextOut(pageL, pageT - G, text);
            dc.SelectPen(pen);
            const int yl = int(pageT - G - h);
            dc.MoveTo(pageL, yl);
            dc.LineTo(pageL + wX, yl);
            return h;
        };
        for (int j = 0; j < 300; ++j) {
            if (!view::TrendLineShown(d, j)) continue;
            const int id = view::TrendLineTrace(d, j);
            const int h = entry(plat::cformat("%-6s ", GasNameOf(id).c_str()), tracePen(id));
            G += int(1.3 * h);
        }
        if (subData) {
            static const char* const names[3] = {"T.P.", "Ana1", "Ana2"};
            entry(names[c - 1], tracePen(kSubDataTraceId));
        }
        // The host's chamber pressure is drawn whether or not the unit's own
        // T.P. is (it follows its own switch), so its row is too.
        if ((app.PlcFlag || app.CCLinkFlg) && v_.Links().HostData(d.SensorNumber).PressAddress != 0 && hostShown) {
            // The sub data entry did not move G, so the step is made here. Without sub data its
            // row stays blank, and the host's row keeps the same place.
            G += int(1.3 * dc.GetTextExtent("TP(Host)").cy);
            entry("TP(Host)", tracePen(kHostTraceId));
        }
    }

    // The sub-trend's time axis and grid.
    const int spanRow = view::TimeSpanIndex(d);
    const int S = view::kTimeSpans[spanRow].seconds, D = view::kTimeSpans[spanRow].divisions;
    const int W = Rt - X0;
    const CMVXData* rl = count > 0 ? d.Record(count - 1) : nullptr;
    const bool following = v_.SecondHistoryPos == view::kHistoryEnd;
    const double tN = rl && r0 ? double(rl->ElapsedSeconds - r0->ElapsedSeconds) : 0;
    // Leaves 200·sx free at the right, so that the newest point stands clear of the edge. Only a
    // scrolled-back view of a run longer than S uses the full width. With W = 388 and sx = 0.2 the
    // span S covers 348 units.
    const float usable = (S < tN && !following) ? float(W) : float(W) - 200 * sx;
    dc.SelectFont(p.small);
    const Size tw = dc.GetTextExtent("Time");
    dc.TextOut((Rt + X0) / 2 - tw.cx / 2, pageB + tw.cy, "Time");
    dc.SelectPen(pens.grid);
    if (D > 1)
        for (int k = 1; k <= D - 1; ++k) {
            // Divides the usable width, not W, because the traces are scaled by it too; otherwise
            // the grid would not match their times.
            const int x = int(k * (usable / float(D)) + X0);
            DashVertical(dc, x, T, B, dash);
            const std::string& label = app.TimeAxisLabels[spanRow][k - 1];
            if (!label.empty()) {
                const Size lw = dc.GetTextExtent(label);
                dc.TextOut(x - lw.cx / 2, B - lw.cy / 5, label);
            }
        }

    // The traces over the screen's window: the shown mass lines, the sub
    // data on its own axis and the host's total pressure.
    if (subData)
        axes.TrendExtraAxis(dc, ExtraAxisRange(d, c), ExtraAxisName(d, c, false), ExtraAxisUnit(d, c, false),
                            Rt + int(150 * sx) - X0);
    if (count > 0) {
        // The window comes from the last screen drawing, so both ends are brought into the present
        // records, with l never before f.
        const int f = std::clamp(v_.FirstShownRecord, 0, count - 1);
        const int l = std::clamp(v_.LastShownRecord, f, count - 1);
        auto el = [&](int i) -> float {
            const CMVXData* rec = d.Record(i);
            return rec ? float(rec->ElapsedSeconds) : 0.0f;
        };
        // Units per second, shared by the traces and the cursor: 348 units for 60 s give 5.8.
        const double scale = double(usable) / double(S);
        TrendWindow win{f, l, double(S), scale, X0, following};
        std::vector<Point> pts;
        // Draws one trace: `value` picks the number from a record, TrendLinePoints turns the
        // window into points, and the mapping works out the range's bounds once per trace.
        auto plot = [&](const Pen& pen, const AxisRange& range, const std::function<float(const CMVXData&)>& value) {
            dc.SelectPen(pen);
            const PrintYMapping y(range, T, B);
            TrendLinePoints(
                win, el,
                [&](int i) {
                    const CMVXData* rec = d.Record(i);
                    return rec ? value(*rec) : 0.0f;
                },
                [&](float v) { return y(v); }, pts);
            // A window of one record gives one point, and a polyline needs two to draw a line.
            if (pts.size() == 1) pts.push_back(pts.front());
            dc.Polyline(pts);
        };
        const AxisRange main = MainAxisRange(d);
        for (int j = 0; j < 300; ++j) {
            if (!view::TrendLineShown(d, j)) continue;
            const int id = view::TrendLineTrace(d, j);
            const int index = id - firstMass;
            plot(tracePen(id), main, [index](const CMVXData& r) { return r.Value(index); });
        }
        const AxisRange subRange = subData ? ExtraAxisRange(d, c) : AxisRange{};
        if (subData) {
            // The channel's place among the recorded extra values after the spectrum.
            int cp = c;
            // A channel that is not available has no slot in the record, so later ones move down.
            // With masses 1..100 the spectrum fills 0..99 and T.P. is at 100; channel 3 is at 102,
            // or at 101 when one channel before it is missing.
            if (c >= 2 && !view::ScanExtraAvailable(d, 0)) --cp;
            if (c == 3 && !view::ScanExtraAvailable(d, 1)) --cp;
            const int index = (lastMass - firstMass) + cp;
            // On a log axis the line takes the trace's own pen, on a linear one the wider pen in
            // the channel's colour.
            plot(subRange.log ? tracePen(kSubDataTraceId) : subPen, subRange,
                 [index](const CMVXData& r) { return r.Value(index); });
        }
        if (hostShown) {
            const AxisRange hostRange = ExtraAxisRange(d, 1);
            plot(hostRange.log ? tracePen(kHostTraceId) : subPen, hostRange,
                 [](const CMVXData& r) { return r.HostPressure; });
        }
        dc.SelectPen(pens.grid);
        for (int j = 0; j < axes.tickCount; ++j) DashHorizontal(dc, axes.ticks[std::size_t(j)], X0, Rt, dash);

        // The cursor at the record the spectrum shows.
        const double e0 = el(0), eF = el(f) - e0, eL = el(l) - e0;
        const bool clippedStart = double(S) < eL - eF && following;
        // Elapsed time at the left edge, which must agree with the start TrendLinesPoints uses.
        // Following 100 s of records with S = 60 gives 40, so a cursor at 70 s stands 30 s, or 174
        // units at 5.8 per second, right of X0.
        const double o = clippedStart ? eL - S : eF;
        const int shownRecord = std::clamp(view::ScanHistoryRecord(d), 0, count - 1);
        const double xc = ((el(shownRecord) - e0) - o) * scale + X0;
        // A record outside the shown window gets no cursor instead of one pinned to the edge.
        if (std::isfinite(xc) && xc >= X0 && xc <= Rt) {
            dc.SelectPen(Pen{PS_SOLID, int(2 * PenUnit(p)), app.MarkColor});
            DashVertical(dc, int(xc), T, B, dash);
        }

        // The window's start and end times, as much of them as the width holds.
        const CMVXData* rf = d.Record(f);
        const CMVXData* rL = d.Record(l);
        const std::int64_t Tf = rf ? rf->TimeStamp : 0, Tl = rL ? rL->TimeStamp : 0;
        std::int64_t ts = Tf, te = Tl;
        // When the window holds more than S seconds, only S of them are drawn: following keeps the
        // newest end and moves the start label, otherwise the start stays and the end label moves.
        if (eL - eF > double(S)) {
            if (following) ts = Tl - S;
            else te = Tf + S;
        }
        const EndLabelFormats formats = ScanTrendEndLabelFormats(dc, W);
        if (formats.start) {
            const std::string s = view::LocalTimeText(ts, formats.start);
            // One row lower than the division labels, which start at B - cy/5.
            dc.TextOut(X0, int(B - 1.2 * dc.GetTextExtent(s).cy), s);
        }
        if (formats.end) {
            const std::string s = view::LocalTimeText(te, formats.end);
            const Size sz = dc.GetTextExtent(s);
            dc.TextOut(Rt - sz.cx, int(B - 1.2 * sz.cy), s);
        }
    } else {
        // Without records the graph still gets its horizontal grid.
        dc.SelectPen(pens.grid);
        for (int j = 0; j < axes.tickCount; ++j) DashHorizontal(dc, axes.ticks[std::size_t(j)], X0, Rt, dash);
    }
    frame(dc, pens.frame, X0, Rt, T, B);
    dc.SelectFont(oldFont);
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
}

// Tries the fullest pair first and returns the first that fits, measuring sample texts whose
// blanks keep the two labels apart. If every character were 10 units wide, the limits would be
// 300, 240, 180 and 90, so W = 200 prints the times alone.
EndLabelFormats ScanTrendEndLabelFormats(DC& dc, int W) {
    auto width = [&](const char* s) { return dc.GetTextExtent(s).cx; };
    if (2 * width("12/10-12:34:56 ") < W) return {"%m/%d-%H:%M:%S", "%m/%d-%H:%M:%S"};
    if (width("12:34:56 ") + width(" 12/10-12:34:56") < W) return {"%H:%M:%S", "%m/%d-%H:%M:%S"};
    if (width("12:34:56 ") + width(" 12:34:56") < W) return {"%H:%M:%S", "%H:%M:%S"};
    if (width(" 12:34:56") < W) return {nullptr, "%H:%M:%S"};
    return {};
}

// Draws the current sweep with one column per point. Masses have no even spacing here: their
// labels and ticks are placed through the calibration table's DacValue, which is a position in the
// sweep.
void PrintRenderer::AnalogGraph(DC& dc) {
    CVarnixMVXDoc& d = d_;
    const CVarnixMVXApp& app = theApp();
    const PrintPageModel& p = page_;
    const int L = p.page.left, T = p.page.top, R = p.page.right, B = p.page.bottom;
    const float xs = p.sx, ys = p.sy, a = p.asp, u = PenUnit(p);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(0);
    const Font oldFont = dc.SelectFont(p.small);
    const Size A = dc.GetTextExtent("A");
    const int gl = L + 13 * A.cx, gt = T - 8 * A.cy, gb = B + 3 * A.cy, gr = int(R - xs * 50);
    const int W = gr - gl;
    graph_ = {gl, gt, gr, gb};
    const PrintPens pens = MakePrintPens(p, app.BarColor, true);
    const Pen calibPen{PS_SOLID, int(u * 3), CVarnixMVXView::HalveColor(app.CalibrationColor)};
    dc.SelectFont(p.print);
    const Brush oldBrush = dc.SelectBrush(Brush{0xFFFFFF});
    const Pen oldPen = dc.SelectPen(pens.frame);
    // Clears the graph to white inside its frame. The frame is drawn again at the end because bars
    // and grid run over it.
    dc.Rectangle(gl, gt, gr, gb);
    dc.SelectFont(p.vert);
    dc.TextOut(L, (T + B) / 2 - dc.GetTextExtent("Ion Current(A)").cx / 2, "Ion Current(A)");
    dc.SelectFont(p.small);
    PrintHeader(dc, p, d);

    // The printed points; mass positions of 0..400.
    const view::AnalogRange range = view::ShownAnalogRange(d);
    const long long base = range.first, last = range.last;
    // Both ends are printed, so 100..199 is 100 columns.
    const long long N = last - base + 1;
    const float s = float(W) / float(N);
    const float pm = float(W) / float(range.toMass - range.fromMass + 1);
    int P[401];
    for (int m = 0; m <= 400; ++m) P[m] = d.CalibrationTable[m].DacValue;
    // Masses in 150 units (15 mm), from the average width of a mass. W = 1500 over masses 1..50
    // gives pm = 30, v = 5 and a label every 5 masses.
    const int v = safeInt(150.0 / pm);
    const int step = v == 0 ? 1 : massStep(v);
    const int yL = int(gb - ys * 80 * a), yT = int(gb - ys * 30 * a);
    for (int m = step; m <= 400; m += step) {
        if (P[m] < base || P[m] > last) continue;
        const std::string t = plat::cformat("%d", m);
        // The added 0.5 aims at the middle of the point's column, and half the text width then
        // centres the label on it.
        const int x = int((P[m] - base + 0.5) * s + gl - 0.5 * dc.GetTextExtent(t).cx);
        if (x >= gl && x <= gr) dc.TextOut(x, yL, t);
    }
    std::vector<int> ticks;
    // Draws a tick and keeps its x, so that the vertical grid lines later start from the same
    // places.
    auto tick = [&](double xv) {
        const int x = safeInt(xv);
        if (x < gl || x > gr) return;
        dc.MoveTo(x, gb);
        dc.LineTo(x, yT);
        ticks.push_back(x);
    };
    // With a label for each mass the ticks mark the borders between masses: positions 100 and 140
    // give a tick at 120. Two masses with the same position have no border and get none.
    if (step == 1) {
        for (int m = 1; m <= 399; ++m)
            if (P[m] != P[m + 1]) tick(((double(P[m]) + P[m + 1]) * 0.5 - base + 0.5) * s + gl);
    } else {
        // With wider steps the tick stands at the labelled mass itself. The test for 400 comes
        // first because P has no entry 401.
        for (int m = 0; m <= 400; m += step)
            if (m == 400 || P[m] != P[m + 1]) tick((P[m] - base + 0.5) * s + gl);
    }
    dc.SelectFont(p.print);
    const Size mz = dc.GetTextExtent("m/z");
    dc.TextOut((gl + gr) / 2 - mz.cx / 2, B + mz.cy, "m/z");
    PrintAxes axes(p, pens);
    axes.graph = graph_;
    const AxisRange main{view::YMaxMantissa(d, 0, 0), view::YMaxExponent(d, 0, 0), view::YMinMantissa(d, 0, 0),
                         view::YMinExponent(d, 0, 0), view::AxisLog(d, 0) != 0};
    axes.YAxis(dc, main);
    dc.SelectFont(p.small);

    // Time block; a stopped run without an end time takes the current time.
    if (!d.MeasuringFlag.load() && d.EndTime < d.StartTime) d.EndTime = v_.Links().Now();
    // Read after the end time has been settled above, so that a stopped run's elapsed time is not
    // taken from an end before its start.
    const std::int64_t shown = d.MeasuringFlag.load() ? v_.Links().Now() : d.EndTime;
    int I = 0;
    auto line = [&](const std::string& t, double grow) {
        dc.TextOut(L, T - I, t);
        I += int(grow * dc.GetTextExtent(t.empty() ? std::string(" ") : t).cy);
    };
    line("Measurement", 1.2);
    line(view::LocalTimeText(shown, "%m/%d/%Y"), 1.2);
    line(view::LocalTimeText(shown, "  %H:%M:%S"), 1.5);
    line("Elapse time", 1.2);
    line(hoursText(spanSeconds(double(d.StartTime), double(shown)), "  "), 1.2);

    dc.SelectFont(p.bold);
    const int Ld = int(1.2 * dc.GetTextExtent("0").cy);
    // Points outside the sweep read as 0, so a range wider than the data can still be printed.
    auto value = [&](long long i) {
        return i >= 0 && i < (long long)d.CurrentSweep.size() ? d.CurrentSweep[std::size_t(i)] : 0.0f;
    };
    for (long long k = 0; k < N; ++k) {
        const int x = int(k * s + gl);
        const float w = value(base + k);
        if (s > 5) {
            dc.SelectPen(pens.bar);
            dc.SelectBrush(Brush{app.BarColor});
            dc.Rectangle(x, PrintValueY(main, w, gt, gb), int(x + s + 1), gb);
        } else {
            dc.FillRect({x, PrintValueY(main, w, gt, gb), int(x + s + 1), gb}, Brush{app.BarColor});
        }
    }
    // Drawn after the ordinary bars so that the calibration points' columns cover them in their
    // own colour.
    for (int m = 1; m <= 400; ++m) {
        const doc::CalibrationEntry& e = d.CalibrationTable[m];
        if (!e.PointFlag || e.PointDac < base || e.PointDac > last) continue;
        const int x = int((e.PointDac - base) * s + gl);
        const int y = PrintValueY(main, value(e.PointDac), gt, gb);
        if (s > 5) {
            dc.SelectPen(calibPen);
            dc.SelectBrush(Brush{app.CalibrationColor});
            dc.Rectangle(x, y, int(x + s + 1), gb);
        } else {
            dc.FillRect({x, y, int(x + s + 1), gb}, Brush{app.CalibrationColor});
        }
        const std::string t = plat::cformat("%d", m);
        const int tw = dc.GetTextExtent(t).cx;
        // The label stands one line above its bar, but its top goes no higher than 0.2·Ld under
        // the graph's top: with gt = 2000 and Ld = 40 the limit is 1992.
        dc.TextOut(int(x - (tw - s) * 0.5), std::min(y, int(gt - 1.2 * Ld)) + Ld, t);
    }
    const int dash = int(xs * 100 / a);
    dc.SelectPen(pens.grid);
    // The grid comes after the bars, so its lines stay visible across them.
    for (int j = 0; j < axes.tickCount; ++j) DashHorizontal(dc, axes.ticks[std::size_t(j)], gl, gr, dash);
    for (int x : ticks) DashVertical(dc, x, gt, gb, dash);
    frame(dc, pens.frame, gl, gr, gt, gb);
    dc.SelectFont(oldFont);
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
}

}  // namespace panels
