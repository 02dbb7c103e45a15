// The printed Trend page: header, time block, legend, the trend of the
// screen's record window with its axes and grid, clock labels and cursor,
// and, on the two-graph page, the bars of the cursor record with the
// recipe's pressure thresholds.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "view/panels/print_renderers.h"
#include "view/trend_reduce.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using namespace plat::ui;

namespace view {
// Lays out and draws one page in printer coordinates where y grows upward, so the top edge gt is
// larger than the bottom edge gb and text moves down by subtraction. TrendGraph fixes the
// geometry, collects the shown traces with their value slots, draws legend, time block, curves,
// clock labels and cursor, and puts grid and frame on top. For the two-graph page it then hands
// the bar area and the cursor record to trendBars. Both methods store the graph's vertical span in
// the view's PrintAxisTopY and PrintAxisBottomY.
std::string LocalTimeText(std::int64_t t, const char* format);
}

namespace panels {

std::string GasNameOf(int mass) {
    const CVarnixMVXApp& app = theApp();
    // The mass is the index into the name table, so a value outside it gives an empty name instead
    // of a read past the table.
    if (mass < 0 || mass >= kGasNames) return {};
    const char* n = app.GasNames[mass];
    // strnlen bounds the read, because a name that fills all its bytes has no NUL.
    return std::string(n, strnlen(n, kGasNameBytes));
}

namespace {

// A fixed-size text field up to its first NUL, without trailing blanks.
std::string fieldText(const char* p, std::size_t size) {
    std::string s(p, strnlen(p, size));
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

// "%4d" hours then ":%M:%S  " of a span of seconds.
std::string elapsedText(long long s) {
    // A negative span prints as zero. Hours are not wrapped into days: 90061 s gives 25:01:01.
    if (s < 0) s = 0;
    return plat::cformat("%4lld:%02lld:%02lld  ", s / 3600, (s / 60) % 60, s % 60);
}

// One drawn trace of the trend page.
struct Trace {
    int index;        // 0..19 channels, 20 T.P., 21 analog/ratio 1, 22 analog/ratio 2
    int slot;         // value slot in the records
    AxisRange axis;
    std::string legend;
};
}  // namespace

void PrintRenderer::TrendGraph(DC& dc, bool bars) {
    CVarnixMVXDoc& d = d_;
    const CVarnixMVXApp& app = theApp();
    const PrintPageModel& p = page_;
    const int L = p.page.left, T = p.page.top, R = p.page.right, B = p.page.bottom;
    const float xs = p.sx, ys = p.sy, a = p.asp, u = PenUnit(p);
    auto rc = d.Recipe();

    // With a transparent background, text drawn over lines does not blank them out.
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(0);
    const Font oldFont = dc.SelectFont(p.small);
    const Size A = dc.GetTextExtent("A");
    // The 22 character widths at the left hold the time block, the legend and the y axis.
    const int gl = L + 22 * A.cx, gt = T - 6 * A.cy, gb = B + 4 * A.cy;
    const int n = view::TrendExtraAxisCount(d);
    // Each extra axis takes 350 scaled units at the right edge, the same step that xoff advances
    // by in the legend loop. Change both together.
    const int gr = int(R - n * (xs * 350) - xs * 50);
    // The trend's right edge, and the bar graph's span on the two-graph page.
    int tr = gr, bl = 0, br = 0;
    if (bars) {
        const float E = n * (xs * 350), M = xs * 50;
        const float W = float(R - gl) - E - M;
        // The bars get 1/ratio of the width W that is left after the extra axes and the margin.
        // With W = 6000 and a ratio of 3, the trend ends 2000 units plus half a character before
        // br. The bar graph starts one character further right.
        tr = int(R - W / float(view::TrendTwoGraphRatio(d)) - E - M - A.cx / 2);
        bl = tr + A.cx;
        br = int(R - E - M);
    }
    graph_ = {gl, gt, tr, gb};
    v_.PrintAxisTopY = gt;
    v_.PrintAxisBottomY = gb;
    const int dash = int(xs * 100 / a);

    PrintPens pens = MakePrintPens(p, app.BarColor);
    const Pen cursorPen{PS_SOLID, int(u * 2), app.MarkColor};
    const Pen oldPen = dc.SelectPen(pens.frame);
    PrintAxes axes(p, pens);
    axes.graph = graph_;

    dc.SelectFont(p.print);
    Size w = dc.GetTextExtent("Time");
    dc.TextOut((gl + tr) / 2 - w.cx / 2, B + w.cy, "Time");
    dc.SelectFont(p.vert);
    const std::string caption = YCaption(d);
    w = dc.GetTextExtent(caption);
    dc.TextOut(int(xs * 800 / a + L) + 60, (T + B) / 2 - w.cx, caption);
    dc.SelectFont(p.small);
    PrintHeader(dc, p, d);
    dc.SelectFont(p.print);
    axes.YAxis(dc, MainAxisRange(d));
    dc.SelectFont(p.small);

    // The drawn traces and their value slots.
    std::vector<Trace> traces;
    // Counts every channel that is on in the recipe, shown or not, because the records hold a
    // value for each of them. With channels 0, 2 and 3 on and 2 hidden, channel 3 still reads slot
    // 2.
    int slot = 0;
    const AxisRange main = MainAxisRange(d);
    for (int j = 0; j < 20; ++j) {
        if (!rc.i32(doc::rcp::ChannelOn + 4 * std::size_t(j))) continue;
        if (view::TrendChannelShown(d, j))
            traces.push_back({j, slot, main, plat::cformat("%-6s", GasNameOf(rc.i16(doc::rcp::ChannelMass + 2 * std::size_t(j))).c_str())});
        ++slot;
    }
    for (int x = 0; x < 3; ++x) {
        if (!view::TrendExtraAvailable(d, x)) continue;
        if (view::TrendExtraShown(d, x)) traces.push_back({20 + x, slot, ExtraAxisRange(d, x + 1), ExtraAxisName(d, x + 1, true)});
        // An extra that is available but hidden still uses up its slot, as with the channels.
        ++slot;
    }
    auto colour = [&](int i) -> COLORREF {
        return i < 20 ? app.TrendChannelColor[i] : i == 20 ? app.TotalPresColor : i == 21 ? app.Analog1Color : app.Analog2Color;
    };

    // Legend and extra axes.
    const bool host = v_.IsHostDataShown() && d.MeasurementMode != 6;
    // D is the distance of the legend below T. It starts under the time block, and further down
    // when the host lines (lot, glass, chamber) are printed there too.
    int D = int(ys * 1700 * a);
    if (host) D += int(ys * 1050 * a);
    const int wX = dc.GetTextExtent("XXXXXX").cx;
    int xoff = int(xs * 100);
    for (const Trace& t : traces) {
        const int h = dc.GetTextExtent(t.legend).cy;
        dc.TextOut(L, T - D, t.legend);
        dc.SelectPen(Pen{PS_SOLID, int(u * 5), colour(t.index)});
        // The colour sample is a short line just under the text, whose top is at T - D.
        const int y = int(T - D - 1.1 * h);
        dc.MoveTo(L, y);
        dc.LineTo(L + wX, y);
        if (t.index != 22) D += int(1.7 * h);
        if (t.index >= 20) {
            // On the two-graph page the extra axes belong beside the bar graph, so the axis helper
            // gets that rectangle for this call and the trend's own again afterwards.
            if (bars) axes.graph = {bl, gt, br, gb};
            axes.TrendExtraAxis(dc, t.axis, t.legend, ExtraAxisUnit(d, t.index - 19, true), xoff);
            axes.graph = graph_;
            xoff += int(xs * 350);
        }
    }
    dc.SelectPen(pens.frame);

    const int spanRow = view::TimeSpanIndex(d);
    const int S = view::kTimeSpans[spanRow].seconds, N = view::kTimeSpans[spanRow].divisions;
    const bool following = v_.HistoryPos == view::kHistoryEnd;
    // Draws the N - 1 inner division lines over the given width. The width is a parameter because
    // the time scale may leave a margin at the right, and the lines must match the scale of the
    // curves. With 6 divisions over 4800 units they stand 800 apart.
    auto verticalGrid = [&](float usable) {
        dc.SelectPen(pens.grid);
        if (N <= 1) return;
        const float e = usable / float(N);
        for (int j = 1; j <= N - 1; ++j) {
            const int x = int(float(j) * e + gl);
            DashVertical(dc, x, gt, gb, dash);
            const std::string& label = app.TimeAxisLabels[spanRow][j - 1];
            // An empty label is measured as a blank and not drawn.
            const Size lw = dc.GetTextExtent(label.empty() ? std::string(" ") : label);
            if (!label.empty()) dc.TextOut(x - lw.cx / 2, gb - lw.cy / 5, label);
        }
    };
    const int count = d.RecordCount;
    // The inner max keeps the clamp's bounds in order when there are no records; the cursor is
    // then 0.
    const int cursor = std::clamp(v_.CursorRecord, 0, std::max(count - 1, 0));
    if (count <= 0) {
        verticalGrid(float(tr - gl));
    } else {
        // Time block.
        const CMVXData* r0 = d.Record(0);
        const CMVXData* rc1 = d.Record(cursor);
        int I = 0;
        auto line = [&](const std::string& s, int x = -1) {
            dc.TextOut(x < 0 ? L : x, T - I, s);
            return dc.GetTextExtent(s.empty() ? std::string(" ") : s).cy;
        };
        int h = line("Start Time");
        I += int(1.2 * h);
        h = line(view::LocalTimeText(r0 ? r0->TimeStamp : 0, "%m/%d/%Y"));
        I += int(1.2 * h);
        h = line(view::LocalTimeText(r0 ? r0->TimeStamp : 0, "  %H:%M:%S"));
        I += int(1.5 * h);
        h = line("Elapse time");
        I += int(1.2 * h);
        const double span = (rc1 ? rc1->ElapsedSeconds : 0) - (r0 ? r0->ElapsedSeconds : 0);
        // A damaged record may hold NaN or a huge time. NaN and infinity become 0 and the rest is
        // clamped before the cast, which would be undefined for a value out of range.
        h = line(elapsedText(std::isfinite(span) ? (long long)std::clamp(span, -1e12, 1e12) : 0));
        I += int(1.5 * h);
        h = line("Measurement time");
        I += int(1.2 * h);
        h = line(view::LocalTimeText(rc1 ? rc1->TimeStamp : 0, "%m/%d/%Y"));
        I += int(1.2 * h);
        h = line(view::LocalTimeText(rc1 ? rc1->TimeStamp : 0, "  %H:%M:%S"));
        if (host && rc1) {
            I += int(1.5 * h);
            h = line("Lot ID");
            I += int(1.2 * h);
            h = line(fieldText(rc1->LotText, sizeof rc1->LotText), L + 40);
            I += int(1.5 * h);
            h = line(v_.Links().HostData(d.SensorNumber).LotGlassIdEnable == 1 ? "Glass ID" : "Substrate No");
            I += int(1.2 * h);
            h = line(fieldText(rc1->SubstrateText, sizeof rc1->SubstrateText), L + 40);
            I += int(1.5 * h);
            h = line("Chamber Name");
            I += int(1.2 * h);
            line(d.ChamberName, L + 40);
        }

        // Time scale and vertical grid.
        const int f = std::clamp(v_.FirstShownRecord, 0, count - 1);
        const int l = std::clamp(v_.LastShownRecord, f, count - 1);
        const CMVXData* last = d.Record(count - 1);
        const float W = float(tr - gl);
        // A margin of 200 scaled units stays free at the right when the whole recording fits in
        // the span or the view follows the newest record. Otherwise the span fills the full width.
        const float usable = (float(S) >= float(last ? last->ElapsedSeconds : 0) || following) ? W - xs * 200 : W;
        // Page units per second, used for the curves and the cursor line. With 4800 usable units
        // and a span of 600 s it is 8.
        const float k = usable / float(S);
        verticalGrid(usable);

        // Traces, reduced per column of the page.
        auto el = [&](int i) -> float {
            const CMVXData* r = d.Record(i);
            return r ? float(r->ElapsedSeconds) : 0.0f;
        };
        TrendWindow win{f, l, double(S), double(k), gl, following};
        // Every trace in one pass over the window's records (not a pass per
        // trace), each record's column worked out once.
        std::vector<PrintYMapping> ys;
        std::vector<int> slotOf;
        ys.reserve(traces.size());
        for (const Trace& t : traces) {
            ys.emplace_back(t.axis, gt, gb);
            slotOf.push_back(t.slot);
        }
        std::vector<std::vector<Point>> lines(traces.size());
        TrendLinesPoints(
            win, el,
            [&, at = -1, r = static_cast<const CMVXData*>(nullptr)](int i, std::size_t line) mutable -> float {
                if (i != at) r = d.Record(at = i);   // a record's lines are read one after another
                return r ? r->Value(slotOf[line]) : 0.0f;
            },
            [&](std::size_t line, float v) { return ys[line](v); }, lines);
        // This k is a trace number and hides the time scale k, which is used again for the cursor
        // below.
        for (std::size_t k = 0; k < traces.size(); ++k) {
            dc.SelectPen(Pen{PS_SOLID, int(app.PrintLineWidth * u), colour(traces[k].index)});
            std::vector<Point>& pts = lines[k];
            // A polyline needs two points, so a lone point is doubled to leave a dot on the page.
            if (pts.size() == 1) pts.push_back(pts.front());
            dc.Polyline(pts);
        }

        // Clock labels and cursor line.
        const CMVXData* rf = d.Record(f);
        const CMVXData* rl = d.Record(l);
        const std::int64_t Tf = rf ? rf->TimeStamp : 0, Tl = rl ? rl->TimeStamp : 0;
        std::int64_t left = Tf, right = Tl;
        float x0 = el(f);
        // When the window's records cover more than the span, one end is cut to fit. Following
        // keeps the newest record at the right, otherwise the first one stays at the left. With
        // times 1000 to 2000 and S = 600, the labels are 1400 and 2000, or 1000 and 1600.
        if (Tl - Tf > S) {
            // x0 is the elapsed time that stands at gl, so it must move together with the left
            // label or the cursor line would be off.
            if (following) left = Tl - S, x0 = el(l) - float(S);
            else right = Tf + S;
        }
        dc.SelectFont(p.small);
        const std::string ls = view::LocalTimeText(left, "%m/%d-%H:%M:%S");
        const std::string rs = view::LocalTimeText(right, "%m/%d-%H:%M:%S");
        const Size lsz = dc.GetTextExtent(ls), rsz = dc.GetTextExtent(rs);
        dc.TextOut(gl, int(gb - 1.2 * lsz.cy), ls);
        dc.TextOut(tr - rsz.cx, int(gb - 1.2 * rsz.cy), rs);
        const double xc = double(k) * (el(cursor) - x0) + gl;
        // The check comes before the cast to int: a cursor outside the window, or one with a time
        // that is not finite, gets no line.
        if (std::isfinite(xc) && xc >= gl && xc <= tr) {
            dc.SelectPen(cursorPen);
            DashVertical(dc, int(xc), gt, gb, dash);
        }
    }

    // Horizontal grid and frame of the trend.
    auto gridAndFrame = [&](int xa, int xb) {
        dc.SelectPen(pens.grid);
        for (int j = 0; j < axes.tickCount; ++j) DashHorizontal(dc, axes.ticks[std::size_t(j)], xa, xb, dash);
        dc.SelectPen(pens.frame);
        dc.MoveTo(xa, gt);
        dc.LineTo(xb, gt);
        dc.LineTo(xb, gb);
        dc.LineTo(xa, gb);
        dc.LineTo(xa, gt);
    };
    gridAndFrame(gl, tr);

    if (bars) {
        trendBars(dc, bl, br, gt, gb, cursor);
        gridAndFrame(bl, br);
    }
    dc.SelectFont(oldFont);
    dc.SelectPen(oldPen);
}

// Draws one equally wide column per bar trace between bl and br. Trace numbers here start at 1: 1
// to 20 are channels, 21 is total pressure, 22 and 23 are the analog or ratio values. That is one
// more than Trace::index in TrendGraph.
void PrintRenderer::trendBars(DC& dc, int bl, int br, int gt, int gb, int cursor) {
    CVarnixMVXDoc& d = d_;
    const CVarnixMVXApp& app = theApp();
    const PrintPageModel& p = page_;
    const float u = PenUnit(p);
    auto rc = d.Recipe();
    const std::vector<CVarnixMVXView::BarTrace> bars = v_.BarTraces();
    auto colour = [&](int trace) -> COLORREF {
        return trace <= 20 ? app.TrendChannelColor[trace - 1]
               : trace == 21 ? app.TotalPresColor
               : trace == 22 ? app.Analog1Color
                             : app.Analog2Color;
    };
    auto axisOf = [&](int trace) { return trace <= 20 ? MainAxisRange(d) : ExtraAxisRange(d, trace - 20); };
    auto barPen = [&](int trace) { return Pen{PS_SOLID, int(u * 5), CVarnixMVXApp::DimColor(colour(trace))}; };
    const int nb = int(bars.size());
    // Width of one column. With bl = 4000, br = 6000 and 8 bars it is 250, and bar 3 starts at
    // 4750. Without bars it is 0, which also keeps both label layouts below from being chosen.
    const float U = nb > 0 ? float(br - bl) / float(nb) : 0.0f;
    const CMVXData* rec = d.RecordCount > 0 ? d.Record(cursor) : nullptr;
    if (rec)
        for (int k = 0; k < nb; ++k) {
            const auto& b = bars[std::size_t(k)];
            const AxisRange r = axisOf(b.trace);
            const float v = rec->Value(b.slot);
            const int x = int(float(k) * U + bl);
            // Columns of 5 units or less are filled without an outline, since the pen would cover
            // them. The extra unit of width closes rounding gaps between neighbours.
            if (U > 5) {
                dc.SelectPen(barPen(b.trace));
                dc.SelectBrush(Brush{colour(b.trace)});
                dc.Rectangle(x, PrintValueY(r, v, gt, gb), int(x + U + 1), gb);
            } else {
                const double hb = std::clamp(PrintValueHeight(r, v, gt, gb), 0.0, double(gt - gb));
                dc.FillRect({x, gb + int(hb), x + int(U + 1), gb}, Brush{colour(b.trace)});
            }
        }

    // Threshold marks of the recipe's single threshold set.
    const bool ratio1 = rc.i32(doc::rcp::Ratio1On) != 0, ratio2 = rc.i32(doc::rcp::Ratio2On) != 0;
    if (nb > 0 && view::BarPressureWarning(d) && rc.i32(doc::rcp::PressureWarningActive)) {
        const int q = view::ClampQuantity(view::AxisQuantity(d));
        // TrendValueToPrintY is called with the view's axis span set to this graph. The old span
        // is put back after the loop.
        const int keepTop = v_.PrintAxisTopY, keepBottom = v_.PrintAxisBottomY;
        v_.PrintAxisTopY = gt;
        v_.PrintAxisBottomY = gb;
        for (int k = 0; k < nb; ++k) {
            const int t = bars[std::size_t(k)].trace;
            // Total pressure has no threshold row, and traces 22 and 23 have one only while they
            // show a ratio.
            if (t == 21 || (t == 22 && !ratio1) || (t == 23 && !ratio2)) continue;
            // The table has no row for trace 21, so the traces after it move up by one: 22 uses
            // row 21 and 23 uses row 22.
            const int rowOffset = t <= 20 ? 0 : 1;
            const int row = t - rowOffset;
            const int x0 = int(float(k) * U + bl);
            const int xa = int(x0 + 0.25f * U), xm = int(x0 + 0.5f * U), xc = int(x0 + U - 0.25f * U);
            dc.SelectPen(barPen(t));
            bool E[4];
            int y[4] = {};
            for (int l = 0; l < 4; ++l) {
                // Four 4-byte flags per row, rows counted from 1. Trace 23, level 3 reads offset
                // 16 * 21 + 12 = 348.
                E[l] = rc.i32(doc::rcp::SingleEnables + 16 * std::size_t(row - 1) + 4 * std::size_t(l)) != 0;
                if (!E[l]) continue;
                y[l] = v_.TrendValueToPrintY(t, l, rowOffset, q);
                // A height of 0 means there is no mark to draw for this level.
                if (y[l] == 0) continue;
                dc.MoveTo(xa, y[l]);
                dc.LineTo(xc, y[l]);
                if (app.PlcFlag) {
                    dc.MoveTo(xm, y[l]);
                    dc.LineTo(xm, gb);
                }
            }
            // The vertical line starts at level 3, or at level 2 if 3 is off, and runs down to
            // level 0, else level 1, else the bottom of the graph. With only levels 1 and 2 on, it
            // joins those two marks.
            const int upper = E[3] ? 3 : E[2] ? 2 : -1;
            if (upper >= 0 && !(E[0] && upper < 0)) {
                const int lower = E[0] ? y[0] : E[1] ? y[1] : gb;
                dc.MoveTo(xm, y[upper]);
                dc.LineTo(xm, lower);
            }
        }
        v_.PrintAxisTopY = keepTop;
        v_.PrintAxisBottomY = keepBottom;
    }

    // Labels.
    dc.SelectFont(p.small);
    const Size A = dc.GetTextExtent("A");
    auto label = [&](int t) -> std::string {
        if (t <= 20) return plat::cformat("%-6s", GasNameOf(rc.i16(doc::rcp::ChannelMass + 2 * std::size_t(t - 1))).c_str());
        return ExtraAxisName(d, t - 20, true);
    };
    // V is the widest label. Total pressure is only noted in tp, and its width counts just for the
    // vertical layout.
    int V = 0;
    bool tp = false;
    for (const auto& b : bars) {
        if (b.trace <= 20) V = std::max(V, dc.GetTextExtent(label(b.trace)).cx);
        else if (b.trace == 22) V = std::max(V, dc.GetTextExtent("Ana1").cx);
        else if (b.trace == 23) V = std::max(V, dc.GetTextExtent("Ana2").cx);
        else tp = true;
    }
    // Labels are written across when a column is wider than 1.5 times V, else upright if it is
    // wider than 1.3 text heights, else left out. With V = 200 and a height of 100, upright text
    // is used for widths above 130 up to 300.
    if (U > int(1.5 * V)) {
        for (int k = 0; k < nb; ++k) {
            const std::string s = label(bars[std::size_t(k)].trace);
            dc.TextOut(int((k + 0.5f) * U + bl) - dc.GetTextExtent(s).cx / 2, gb - A.cy / 2, s);
        }
    } else if (U > int(1.3 * dc.GetTextExtent("Ana2").cy)) {
        if (tp) V = std::max(V, dc.GetTextExtent("T.P.").cx);
        dc.SelectFont(p.vert);
        for (int k = 0; k < nb; ++k) {
            const std::string s = label(bars[std::size_t(k)].trace);
            // The text is turned, so its height cy is what has to be centred on the column.
            dc.TextOut(int((k + 0.5f) * U + bl) - dc.GetTextExtent(s).cy / 2, gb - 2 * A.cx - V, s);
        }
        dc.SelectFont(p.small);
    }
}

}  // namespace panels
