// The Trend two-graph display: the split of the graph box into the trend
// graph and the bar graph, and the bars of the cursor record with the
// recipe's alarm thresholds drawn over them.
#include <algorithm>
#include <cmath>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "view/drawing_objects.h"
#include "view/trend_reduce.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using namespace plat::ui;
using namespace view;

// A slot counts the channels and extras the recipe records, so it advances even when a trace is
// hidden or has no bar; otherwise a later bar would read another trace's value. With channels 0
// and 2 on and channel 0 hidden, channel 2 gets trace 3, slot 1, axis 0. Traces count from 1:
// channels are 1 to 20, the extras 21 to 23.
std::vector<CVarnixMVXView::BarTrace> CVarnixMVXView::BarTraces() const {
    std::vector<BarTrace> out;
    if (!doc_) return out;
    CVarnixMVXDoc& d = *doc_;
    auto rc = d.Recipe();
    int slot = 0;
    for (int j = 0; j < 20; ++j) {
        if (!rc.i32(doc::rcp::ChannelOn + 4 * j)) continue;
        if (TrendChannelShown(d, j) && BarShown(d, j)) out.push_back({j + 1, slot, 0});
        ++slot;
    }
    for (int x = 0; x < 3; ++x) {
        if (!TrendExtraAvailable(d, x)) continue;
        if (TrendExtraShown(d, x) && BarShown(d, 20 + x)) out.push_back({21 + x, slot, x + 1});
        ++slot;
    }
    return out;
}

// The pitch stored here depends on the number of bars, while drawTrendBars takes the bar list
// anew. Whatever changes the shown bars, the ratio or the graph size must therefore run this again
// before drawing.
void CVarnixMVXView::SplitTrendPairAreas() {
    if (!doc_) return;
    const int C = GraphWidth + 4;
    // With GraphWidth 596 and a ratio of 3, C is 600 and D is 202. The trend part then ends at
    // 396, the bar part starts at 398, and the plot is 392 wide, which leaves 2 pixels of border
    // on each side.
    const int D = int(std::trunc(C / double(TrendTwoGraphRatio(*doc_)) + 2.0));
    TrendPartRect = {0, 0, C - D - 2, GraphHeight + 4};
    BarPartRect = {C - D, 0, C, GraphHeight + 4};
    PairPlotWidth = C - D - 6;
    placeControl(IDC_HISTORY_BAR, GraphLeft - 2, GraphTop + GraphHeight + 3, C - D - 2, 10, !doc_->GraphOnlyFlag);
    const std::size_t bars = BarTraces().size();
    // Without bars there is no pitch (and nothing to divide by).
    BarPitch = bars ? float(D - 4) / float(bars) : 0.0f;
}

// The bars go to gdc in bitmap coordinates and the labels to dc in client coordinates.
// CursorRecord, the Y axes and the grid rows must already be set for this drawing.
void CVarnixMVXView::drawTrendBars(DC& gdc, DC& dc) {
    CVarnixMVXDoc& d = *doc_;
    CVarnixMVXApp& app = theApp();
    const DrawingObjects& g = Drawing();
    auto rc = d.Recipe();
    const int B = GraphBitmapBottom;
    const std::vector<BarTrace> bars = BarTraces();
    const int n = d.RecordCount;
    const float P = BarPitch;
    // The width rounds up because xOf cuts the left edges down. At a pitch of 49.5 the bars start
    // 49 or 50 pixels apart and are 50 wide, so neighbours may overlap by a pixel but leave no
    // gap.
    const int width = int(P + 0.999999999);
    auto xOf = [&](int k) { return int(std::trunc(k * double(P) + (BarPartRect.left + 2))); };

    if (!bars.empty() && n > 0 && P > 0) {
        const CMVXData* rec = d.Record(std::clamp(CursorRecord, 0, n - 1));
        for (std::size_t k = 0; k < bars.size(); ++k) {
            const BarTrace& b = bars[k];
            const float v = rec ? rec->Value(b.slot) : 0.0f;
            const int top = ValueRow(v, AxisLog(d, b.axis) != 0, YAxisBase[b.axis], YAxisScale[b.axis], B);
            const int x = xOf(int(k));
            // On a bar of 4 pixels or less an outline would take up much of the width, so it is
            // filled plain.
            if (P > 4.0f) {
                gdc.SelectPen(g.TrendOutlinePens[b.trace - 1]);
                gdc.SelectBrush(g.TrendBrushes[b.trace - 1]);
                gdc.Rectangle(x, top, x + width, B);
            } else {
                gdc.FillSolidRect(x, top, width, B - top, g.TrendBrushes[b.trace - 1].color);
            }
        }
    }

    // Threshold lines of the recipe's single alarm set over the bars.
    const bool ratio1 = rc.i32(doc::rcp::Ratio1On) != 0, ratio2 = rc.i32(doc::rcp::Ratio2On) != 0;
    if (!bars.empty() && P > 0 && BarPressureWarning(d) && rc.i32(doc::rcp::PressureWarningActive)) {
        const int q = ClampQuantity(AxisQuantity(d));
        for (std::size_t k = 0; k < bars.size(); ++k) {
            const int t = bars[k].trace;
            // T.P. has no threshold row, and the Ana slots have one only while they carry a ratio.
            if (t == 21 || (t == 22 && !ratio1) || (t == 23 && !ratio2)) continue;
            // Channels use their own row; the ratios rows 21 and 22 on the
            // axes of the Ana1 and Ana2 slots.
            const int rowOffset = t <= 20 ? 0 : 1;
            // Trace 22 uses row 21, whose enables start 16 * 20 = 320 bytes into the table; four
            // 4-byte flags make up a row.
            const int row = t - rowOffset;
            const int x = xOf(int(k));
            // The threshold lines cover the middle half of the pitch: with a bar at 400 and a
            // pitch of 49.5 they run from 412 to 437, with the vertical line at 424.
            const int x1 = int(std::trunc(x + P * 0.25f)), x2 = int(std::trunc(P + x - P * 0.25f));
            const int c = int(std::trunc(P * 0.5f + x));
            gdc.SelectPen(g.TrendThresholdPens[t - 1]);
            bool E[4];
            int y[4] = {};
            bool any = false;
            for (int L = 0; L < 4; ++L) {
                E[L] = rc.i32(doc::rcp::SingleEnables + 16 * std::size_t(row - 1) + 4 * std::size_t(L)) != 0;
                if (!E[L]) continue;
                y[L] = ThresholdToScreenY(t, L, rowOffset, B, q);
                // A position of 0 draws nothing, and if no enabled level gives another value the
                // bar gets no connecting line either.
                if (y[L] == 0) continue;
                any = true;
                if (y[L] > 2 && y[L] < B) {
                    gdc.MoveTo(x1, y[L]);
                    gdc.LineTo(x2, y[L]);
                }
                if (app.PlcFlag) {
                    gdc.MoveTo(c, y[L]);
                    gdc.LineTo(c, B);
                }
            }
            if (!any) continue;
            auto connect = [&](int from, int to) {
                gdc.MoveTo(c, from);
                gdc.LineTo(c, to);
            };
            // At most one connector is drawn: level 0 is preferred to 1 at one end, and level 3 to
            // 2 at the other. Levels 1, 2 and 3 together join 3 to 1; level 2 alone runs down to
            // the base line; levels 0 and 1 alone get none.
            if (E[0] && E[3]) connect(y[3], y[0]);
            else if (E[0] && E[2]) connect(y[2], y[0]);
            else if (E[1] && E[3]) connect(y[3], y[1]);
            else if (E[1] && E[2]) connect(y[2], y[1]);
            else if (!E[0] && E[3]) connect(y[3], B);
            else if (!E[0] && E[2]) connect(y[2], B);
        }
    }

    // Labels under the bars: across when they fit, upwards when the bars are
    // at least a little taller than the text, else none.
    if (!bars.empty() && P > 0) {
        auto name = [&](const BarTrace& b) -> std::string {
            if (b.trace == 21) return "T.P.";
            if (b.trace == 22) return ratio1 ? "Rat1" : "Ana1";
            if (b.trace == 23) return ratio2 ? "Rat2" : "Ana2";
            const int mass = rc.i16(doc::rcp::ChannelMass + 2 * std::size_t(b.trace - 1));
            const char* gas = (mass >= 0 && mass < kGasNames) ? app.GasNames[mass] : "";
            return plat::cformat("%-6s", std::string(gas, strnlen(gas, kGasNameBytes)).c_str());
        };
        // The caller goes on drawing with this DC, so its font, colour and background mode are put
        // back after the labels.
        dc.SaveDC();
        dc.SelectFont(SmallFont);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(TextColor);
        int M = 0;
        for (const BarTrace& b : bars) {
            if (b.trace <= 20 || b.trace >= 22) M = std::max(M, dc.GetTextExtent(b.trace >= 22 ? (b.trace == 22 ? "Ana1" : "Ana2") : name(b)).cx);
        }
        // The bitmap is copied to GraphLeft - 2, so the bars' left + 2 becomes left + GraphLeft on
        // the client; one more pixel brings the label to the middle.
        auto centre = [&](int k) {
            return int(std::trunc((k + 0.5) * double(P) + (BarPartRect.left + 1 + GraphLeft)));
        };
        const Size ana2 = dc.GetTextExtent("Ana2");
        // With a widest label of 30 pixels the pitch must exceed 45 for text across.
        if (P > int(M * 1.5)) {
            for (std::size_t k = 0; k < bars.size(); ++k) {
                const std::string t = name(bars[k]);
                dc.TextOut(centre(int(k)) - dc.GetTextExtent(t).cx / 2, GraphBottom + 5, t);
            }
        } else if (P > int(1.3 * ana2.cy)) {
            // This must be measured before VerticalFont is selected, as M holds SmallFont widths.
            if (TrendExtraAvailable(d, 0) && BarShown(d, 20)) M = std::max(M, dc.GetTextExtent("T.P.").cx);
            dc.SelectFont(VerticalFont);
            const int a = dc.GetTextExtent("A").cx;
            for (std::size_t k = 0; k < bars.size(); ++k) {
                const std::string t = name(bars[k]);
                // Upward text starts at its lower end, so the origin is moved down by the widest
                // label. Its height now lies along x, hence cy for the centring.
                dc.TextOut(centre(int(k)) - dc.GetTextExtent(t).cy / 2, int(std::trunc(GraphBottom + M + 1.5 * a)), t);
            }
        }
        dc.RestoreDC(-1);
    }

    // The grid comes after the bars so that its lines stay visible across them.
    gdc.SelectPen(g.GridPen);
    gdc.SetBkMode(TRANSPARENT);
    for (int i = 0; i < YGridCount; ++i) {
        gdc.MoveTo(BarPartRect.left + 2, YGridLines[i]);
        gdc.LineTo(GraphWidth + 2, YGridLines[i]);
    }
    gdc.DrawEdge(BarPartRect, EDGE_SUNKEN);
}

void CVarnixMVXView::RedrawTrendGraphs() {
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    const bool pair = TwoGraphs(d) != 0;
    {
        // The inner block releases this DC before the drawing procedures open their own.
        ClientScope dc(*this);
        dc->SetBkColor(BackColor);
        dc->SetTextColor(TextColor);
        // This is the same test drawTrend makes for the numeric legend, and the two must stay
        // equal. With two extra axes and both graphs, the client must be wider than 520.
        if (NumericDisplay(d, 1) && ClientRect.Width() > TrendExtraAxisCount(d) * 35 + (pair ? 450 : 300)) {
            dc->SelectFont(SmallFont);
            dc->TextOut(5, 5, "Measurement time ");
        }
    }
    if (pair) DrawTrendGraphPair();
    else DrawTrendGraph();
}

// The record nearest to client x `X` on the trend graph becomes the trend
// cursor (-1 for the newest record, which the cursor then follows), and the
// trend display is redrawn.
int CVarnixMVXView::PickTrendCursor(int X) {
    const int c = TrendRecordAt(X);
    // Without records the cursor and the screen stay as they are.
    if (c < 0) return -1;
    CVarnixMVXDoc& d = *doc_;
    TrendCursorRecord(d) = c == d.RecordCount - 1 ? -1 : c;
    if (TwoGraphs(d)) DrawTrendGraphPair();
    else DrawTrendGraph();
    return c;
}

// This reverses the mapping of the last drawing through FirstShownRecord and LastShownRecord, so
// it depends on drawTrend having set them.
int CVarnixMVXView::TrendRecordAt(int X) const {
    if (!doc_) return -1;
    const CVarnixMVXDoc& d = *doc_;
    const int n = d.RecordCount;
    if (n <= 0) return -1;
    const int A = kTimeSpans[TimeSpanIndex(d)].seconds;
    const int W = d.GraphDisplayMode ? PairPlotWidth : GraphWidth;   // TwoGraphs
    const int F = std::clamp(FirstShownRecord, 0, n - 1), Lst = std::clamp(LastShownRecord, F, n - 1);
    auto e = [&](int i) {
        const CMVXData* r = d.Record(i);
        return r ? r->ElapsedSeconds : 0.0;
    };
    const bool following = followingNewest();
    double scale, base;
    if (following) {
        scale = double(W - 20) / A;
        // When the window holds more than the span, the left edge is a span before the last record
        // drawn: a last time of 905 s and a span of 600 s give 305.
        base = e(Lst) - e(F) > A ? e(Lst) - A : e(F);
    } else {
        scale = double(W) / A;
        base = e(F);
    }
    auto x = [&](int i) { return std::trunc((e(i) - base) * scale + GraphLeft); };
    // The records of the window are in time order: the first at or right of X.
    int lo = F, hi = Lst;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (x(mid) < X) lo = mid + 1;
        else hi = mid;
    }
    int c = lo;
    // The search ends on the last record even when that one is still left of X.
    if (x(lo) < X) {
        c = following ? n - 1 : Lst;   // right of the newest point drawn
    } else if (lo > F) {
        // The nearer neighbour wins and a tie goes to the right one: between points at 100 and
        // 105, X 102 takes the left and 103 the right. A record cut off by the left edge is not
        // picked.
        const double before = X - x(lo - 1), after = x(lo) - X;
        const bool leftOfGraph = x(lo - 1) < GraphLeft && following && e(Lst) - e(F) > A;
        if (before < after && !leftOfGraph) c = lo - 1;
    }
    // Records may have arrived since the last drawing. If 499 was the last one drawn and there are
    // now 502, the result is 501, which PickTrendCursor turns into following the newest.
    if (following && c == Lst) c = n - 1;
    return c;
}
