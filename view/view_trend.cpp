// The one-graph Trend and He-leak display: the channel and extra lines over
// a window of the time span, the grid with its time labels, the cursor line,
// the legend, the graph-only banner, the threshold marks and the end times.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "view/pixel.h"
#include "view/drawing_objects.h"
#include "view/line_layer.h"
#include "view/trend_reduce.h"
#include "view/trend_window.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using namespace plat::ui;
using namespace view;

namespace view {
std::string LocalTimeText(std::int64_t t, const char* format);
std::string ElapsedText(std::int64_t seconds);
std::string FixedText(const char* field, std::size_t size);
std::string PressureUnitText(int pressureUnit);
}  // namespace view

namespace {

std::string gasName(int mass) {
    if (mass < 0 || mass >= kGasNames) return {};
    const char* n = theApp().GasNames[mass];
    return std::string(n, strnlen(n, kGasNameBytes));
}

}  // namespace

void CVarnixMVXView::DrawTrendTimeAxis() {
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    const int n = d.RecordCount;
    if (n <= 0) return;
    const int F = std::clamp(FirstShownRecord, 0, n - 1), L = std::clamp(LastShownRecord, 0, n - 1);
    const CMVXData* rf = d.Record(F);
    const CMVXData* rl = d.Record(L);
    const CMVXData* r0 = d.Record(0);
    if (!rf || !rl || !r0) return;
    const int A = kTimeSpans[TimeSpanIndex(d)].seconds;
    ClientScope dc(*this);
    dc->SetBkColor(BackColor);
    dc->SetTextColor(TextColor);
    dc->SetBkMode(OPAQUE);
    dc->SelectFont(LabelFont);
    const int W = GraphWidth;
    const int y = GraphBottom + 25;
    if (W > 200) {
        std::int64_t left = rf->TimeStamp, right = rl->TimeStamp;
        if (rl->TimeStamp - rf->TimeStamp > A) {
            if (followingNewest()) left = rl->TimeStamp - A;
            else right = rf->TimeStamp + A;
        }
        dc->TextOut(GraphLeft, y, LocalTimeText(left, "%m/%d-%H:%M:%S "));
        const std::string rt = LocalTimeText(right, " %m/%d-%H:%M:%S");
        dc->TextOut(GraphRight - dc->GetTextExtent(rt).cx, y, rt);
    } else if (W > 100) {
        const float span = float(rl->ElapsedSeconds) - float(rf->ElapsedSeconds);
        std::int64_t left = r0->TimeStamp;
        const float ef = float(rf->ElapsedSeconds);
        float offset = ef;
        if (span > A && followingNewest()) offset = ef + (span - float(A));
        if (std::isfinite(offset) && std::fabs(offset) < 9.0e15f) left += std::int64_t(offset);
        dc->TextOut(GraphLeft, y, LocalTimeText(left, "%m/%d-%H:%M:%S "));
    }
}

// Status of the sensor over the plot of the graph-only layout.
void CVarnixMVXView::drawStatusBanner(DC& gdc) {
    CVarnixMVXDoc& d = *doc_;
    const int sn = d.SensorNumber;
    const std::string names = links_->ChamberName(sn) + " " + links_->EquipmentName(sn);
    gdc.SelectFont(LabelFont);
    gdc.SetBkMode(TRANSPARENT);
    if (links_->StatusError(sn)) {
        gdc.FillSolidRect(0, 0, GraphBitmap.width(), GraphBitmap.height(), RGB(250, 150, 150));
        gdc.SetTextColor(RGB(150, 0, 0));
        gdc.TextOut(0, 0, names + " Error");
    } else if (links_->SensorMeasuring(sn)) {
        gdc.SetTextColor(RGB(0, 150, 50));
        gdc.TextOut(0, 0, names + "  Measuring");
    } else if (links_->SensorConnected(sn)) {
        gdc.FillSolidRect(0, 0, GraphBitmap.width(), GraphBitmap.height(), RGB(200, 200, 200));
        gdc.SetTextColor(0);
        gdc.TextOut(0, 0, names + " Connecting");
    }
}

void CVarnixMVXView::DrawTrendGraph() { drawTrend(false); }
void CVarnixMVXView::DrawTrendGraphPair() { drawTrend(true); }

// One procedure for both Trend displays: with `pair` the trend graph takes
// TrendPartRect and the bar graph of the cursor record stands beside it.
void CVarnixMVXView::drawTrend(bool pair) {
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    CVarnixMVXApp& app = theApp();
    const DrawingObjects& g = Drawing();
    auto rc = d.Recipe();
    const int n = d.RecordCount;
    const int row = TimeSpanIndex(d);
    const int A = kTimeSpans[row].seconds, D = kTimeSpans[row].divisions;
    const int W = pair ? PairPlotWidth : GraphWidth, H = GraphHeight, B = GraphBitmapBottom;
    const int C = GraphWidth + 4;   // the whole bitmap

    ClientScope dc(*this);
    dc->SetBkColor(BackColor);
    dc->SetTextColor(TextColor);
    TrendWindowShifted = 0;
    // The step of the window searches (the drawing itself maps every record).
    const int periodMs = d.TrendRequestPeriodMs > 0 ? d.TrendRequestPeriodMs : 1000;
    const double sd = std::trunc((A / 1200.0) / (periodMs / 1000.0));
    const int s = sd < 1 ? 1 : (sd > 1e9 ? 1000000000 : int(sd));

    std::unique_ptr<DC> gdc = MakeGraphDC();
    // The search bands draw into this DC while the renderer holds it.
    struct GraphInUse {
        DC*& slot;
        ~GraphInUse() { slot = nullptr; }
    } graphInUse{graph_};
    graph_ = gdc.get();
    if (gdc && pair) {
        gdc->FillSolidRect(0, 0, C, H + 4, GetSysColor(COLOR_BTNFACE));
        gdc->FillSolidRect(TrendPartRect, g.BackgroundColor);
    } else if (gdc) {
        gdc->FillSolidRect(0, 0, W + 4, H + 4, g.BackgroundColor);
    }
    dc->SelectFont(LabelFont);
    dc->SetBkMode(OPAQUE);
    {
        const std::string t = "Time";
        if (pair) dc->TextOut((TrendPartRect.right - dc->GetTextExtent(t).cx) / 2 + GraphLeft, ClientRect.bottom - 18, t);
        else dc->TextOut((GraphLeft - dc->GetTextExtent(t).cx + GraphRight) / 2, ClientRect.bottom - 18, t);
    }

    auto e = [&](int i) -> float {
        const CMVXData* r = d.Record(i);
        return r ? float(r->ElapsedSeconds) : 0.0f;
    };
    auto value = [&](int i, int slot) -> float {
        const CMVXData* r = d.Record(i);
        return r ? r->Value(slot) : 0.0f;
    };
    auto verticalGrid = [&](int U) {
        if (!gdc) return;
        gdc->SelectPen(g.GridPen);
        gdc->SetBkMode(TRANSPARENT);
        gdc->SelectFont(SmallFont);
        gdc->SetTextColor(TextColor);
        for (int k = 1; k <= D - 1; ++k) {
            const int x = int(float(k) * (float(U) / float(D)) + 2.0f);
            gdc->MoveTo(x, 2);
            gdc->LineTo(x, B);
            const std::string& label = app.TimeAxisLabels[row][k - 1];
            if (!label.empty()) gdc->TextOut(x + 5, H - 18, label);
        }
    };
    auto horizontalGrid = [&] {
        if (!gdc) return;
        gdc->SelectPen(g.GridPen);
        for (int i = 0; i < YGridCount; ++i) {
            gdc->MoveTo(2, YGridLines[i]);
            gdc->LineTo(W + 2, YGridLines[i]);
        }
    };

    int F = 0, L = -1;
    int first = -1;        // the record the lines start with (at x 2), F unless set
    float o = 0.0f;        // origin of the x mapping
    float lead = 0.0f;     // from the first record to the left edge
    double k = 0.0;
    enum { Empty, AllFit, Newest, History } kind = Empty;
    bool clipFirst = false, clipLast = false;
    if (n == 0) {
        setHistoryBar(kHistoryEnd, false);
        verticalGrid(W - 20);
        horizontalGrid();
        FirstShownRecord = 0;
        LastShownRecord = 0;
    } else {
        const float last = e(n - 1);
        int U = W - 20;
        if (float(A) >= last) {
            kind = AllFit;
            setHistoryBar(kHistoryEnd, false);
            F = 0;
            L = n - 1;
            o = e(0);
        } else if (followingNewest()) {
            kind = Newest;
            setHistoryBar(kHistoryEnd, true);
            int i = ((n - 1) / s) * s;
            while (last - e(i) < float(A) && i - s >= 0) i -= s;
            // The search steps by s; the first point is interpolated with the
            // record after it, so it must be the last record still a span
            // before the newest one, not up to s - 1 records earlier.
            while (i + 1 < n && last - e(i + 1) >= float(A)) ++i;
            F = i;
            L = n - 1;
            const float span = e(L) - e(F);
            const bool live = !d.LoadedFromFileFlag;
            if (live ? span < float(A) : span <= float(A)) {
                o = e(F);
            } else if (!live) {
                o = e(L) - float(A);
                lead = span - float(A);
                TrendWindowShifted = 1;
                clipFirst = true;
            } else {
                // A live window that holds a span starts exactly a span
                // before the newest record: its first record is the one at
                // or before that edge, and the end times and the mouse read
                // the window from there. Its lines are mapped from the
                // column of that edge, the columns counted in whole pixels
                // from elapsed time 0: every record keeps its column while
                // the newest one stays in the right-hand column, so a reply
                // reduces and draws only the newest records, and the whole
                // window only once the edge enters the next column. The
                // lines lie less than a column left of the exact edge's
                // mapping, an offset that does not show; the newest point
                // is on the same pixel.
                const float edge = last - float(A);
                while (F > 0 && e(F) > edge) --F;
                o = float(ColumnStepOrigin(0.0, double(last), double(A), U));
                first = F;
                while (first > 0 && e(first) > o) --first;
                lead = o - e(first);
                TrendWindowShifted = span > float(A);
                clipFirst = e(first) < o;
            }
        } else {
            kind = History;
            setHistoryBar(HistoryPos, true);
            TrendWindowShifted = 1;
            const int end = std::clamp(TrendHistoryEnd(d), 0, n - 1);
            const double T = n > 1 ? std::trunc(double(end) / double(n - 1) * double(last)) - A : -1.0;
            if (T <= 0) {
                F = 0;
            } else {
                const bool follow = SearchFollowA == 1 || SearchFollowB == 1;
                long long i = (follow ? std::max(0, SearchResumeRecord - s) : 0) + (long long)s;
                while (i < n - 1 && double(e(int(i))) < T) i += s;
                F = int(std::min<long long>(i, n - 1));
                SearchResumeRecord = F;
            }
            const float eF = e(F);
            L = ScrolledBackLastRecord(F, n, s, [&](int i) { return e(i) - eF < float(A); });
            for (int* follow : {&SearchFollowA, &SearchFollowB}) {
                const int start = follow == &SearchFollowA ? SearchStartA : SearchStartB;
                if ((*follow == 1 || *follow == 3) && start > F) return;   // keep the screen as it is
                if (*follow == 1) *follow = 2;
                else if (*follow == 3) *follow = 4;
            }
            U = W;
            o = e(F);
            clipLast = L > F && e(L) - e(F) > float(A);
        }
        if (first < 0) first = F;
        FirstShownRecord = F;
        LastShownRecord = L;
        k = double(U) / double(A);
        // x of record i of the window: 2 for the first, the right edge for a
        // clipped last one.
        // A damaged file's elapsed times may be NaN or huge: such a point
        // lies far off the left or right edge instead of reaching an int.
        auto toPixel = [](double x) { return view::SafePixel(x, -1000000); };
        auto xOf = [&](int i, const CMVXData* rec) {
            if (i == first) return 2;
            if (i == L && clipLast) return toPixel(double(A) * k + 2.0);
            return toPixel(double((rec ? float(rec->ElapsedSeconds) : 0.0f) - o) * k + 2.0);
        };
        const int xLast = xOf(L, d.Record(L));
        LastTraceX = xLast - 2 + GraphLeft;

        // Range marks, grid and cursor line.
        if (SearchMarkA) DrawRangeMark(0, k);
        if (SearchMarkB) DrawRangeMark(1, k);
        verticalGrid(U);
        int c = TrendCursorRecord(d);
        if (c >= n) c = -1;
        if (gdc) gdc->SelectPen(g.MarkDotPen);
        if (c < 0) {
            CursorRecord = n - 1;
            if (kind != History && gdc) {
                gdc->MoveTo(xLast, 2);
                gdc->LineTo(xLast, B);
            }
        } else {
            CursorRecord = c;
            bool draw = kind == AllFit || (c >= F && c <= L);
            const float origin = kind == AllFit ? e(0) : o;
            if (draw && gdc) {
                const int x = toPixel(double(e(c) - origin) * k + 2.0);
                gdc->MoveTo(x, 2);
                gdc->LineTo(x, B);
            }
        }
        horizontalGrid();

        // Lines: every record of the window, reduced per pixel column. One
        // pass over the records feeds every line (the records stay in cache).
        struct Line {
            int slot, axis;
            const Pen* pen;
            bool logAxis;
            int* lastY;
            std::vector<Point> points;
        };
        std::vector<Line> lines;
        int slot = 0;
        for (int j = 0; j < 20; ++j) {
            if (!rc.i32(doc::rcp::ChannelOn + 4 * j)) continue;
            if (TrendChannelShown(d, j))
                lines.push_back({slot, 0, &g.TrendPens[j + 1], AxisLog(d, 0) != 0, &ChannelLastY[j], {}});
            ++slot;
        }
        for (int x = 0; x < 3; ++x) {
            if (!TrendExtraAvailable(d, x)) continue;
            if (TrendExtraShown(d, x))
                lines.push_back({slot, x + 1, &g.TrendPens[21 + x], AxisLog(d, x + 1) != 0, &ExtraLastY[x], {}});
            ++slot;
        }
        if (!lines.empty()) {
            // While the window only grows at its end (all records fit, or it
            // follows the newest ones: without clipping the first, or a live
            // window whose newest record kept its time), the reduction of
            // the columns already drawn is kept and only the records added
            // since are reduced. A file's full window is reduced whole: its
            // clipped first point moves with every record. A live window's
            // origin moves in whole columns: a step changes the first record
            // and the origin in the key.
            const bool grows = kind == AllFit || (kind == Newest && (!clipFirst || !d.LoadedFromFileFlag));
            std::vector<double> key{double(reinterpret_cast<std::uintptr_t>(&d)), double(d.Records.edits()),
                                    double(first), double(o), k, double(B)};
            for (int a = 0; a < 4; ++a) key.insert(key.end(), {double(YAxisBase[a]), double(YAxisScale[a])});
            for (const Line& l : lines) key.insert(key.end(), {double(l.slot), double(l.axis), double(l.logAxis)});
            auto rowsOf = [&](int i, int* ys) {
                const CMVXData* rec = d.Record(i);
                for (std::size_t li = 0; li < lines.size(); ++li) {
                    const Line& l = lines[li];
                    float u = rec ? rec->Value(l.slot) : 0.0f;
                    if (i == first && clipFirst) {
                        const float e0 = e(first), e1 = e(first + 1);
                        if (e1 != e0) u = u + lead * (value(first + 1, l.slot) - u) / (e1 - e0);
                    } else if (i == L && clipLast) {
                        const int P = L - 1;
                        const float ep = e(P), el = e(L);
                        if (el != ep) {
                            const float up = value(P, l.slot);
                            u = up + (float(A) - (ep - e(F))) * (u - up) / (el - ep);
                        }
                    }
                    ys[li] = ValueRow(u, l.logAxis, YAxisBase[l.axis], YAxisScale[l.axis], B);
                }
            };
            std::vector<std::vector<Point>> reduced;
            const bool goOn = TrendReduction.Reduce(key, grows, first, L, 2, lines.size(),
                                                    [&](int i) { return xOf(i, d.Record(i)); }, rowsOf, reduced);
            std::vector<LayerLine> drawn;
            for (std::size_t li = 0; li < lines.size(); ++li) {
                Line& l = lines[li];
                l.points = std::move(reduced[li]);
                if (l.points.empty()) continue;
                *l.lastY = l.points.back().y - 2 + GraphTop;
                drawn.push_back({&l.points, TrendReduction.FixedPoints(li), *l.pen});
            }
            if (gdc) {
                key.push_back(double(pair));
                for (const LayerLine& l : drawn)
                    key.insert(key.end(), {double(l.pen.width), double(l.pen.color), double(l.pen.style)});
                TrendLines.Draw(*gdc, GraphBitmap, drawn, key, goOn);
            }
            TrendPoints = std::move(lines.back().points);
        }
    }

    // Legend left of the graph.
    const bool numeric =
        NumericDisplay(d, 1) && ClientRect.Width() > 35 * TrendExtraAxisCount(d) + (pair ? 450 : 300);
    drawTrendLegend(*dc, n, numeric);

    // Frame, bar graph, banner and copy.
    if (gdc) {
        if (pair) {
            gdc->DrawEdge(TrendPartRect, EDGE_SUNKEN);
            gdc->FillSolidRect(BarPartRect, g.BackgroundColor);
            drawTrendBars(*gdc, *dc);
        } else {
            gdc->DrawEdge({0, 0, W + 4, H + 4}, EDGE_SUNKEN);
        }
        if (d.GraphOnlyFlag) drawStatusBanner(*gdc);
        gdc.reset();
        graph_ = nullptr;
        dc->BitBlt(GraphLeft - 2, d.GraphOnlyFlag ? 2 : 50, C, H + 4, GraphBitmap, 0, 0);
    }

    // Threshold marks at the right edge.
    if (rc.i32(doc::rcp::PressureWarningActive)) {
        const int q = ClampQuantity(AxisQuantity(d));
        const bool logAxis = AxisLog(d, 0) != 0;
        for (int j = 0; j < 20; ++j) {
            if (!TrendChannelSP(d, j)) continue;
            for (int level = 0; level < 4; ++level) {
                if (!rc.i32(doc::rcp::SingleEnables + 16 * j + 4 * level)) continue;
                double t = rc.f32(doc::rcp::SingleThresholds + 48 * j + 16 * q + 4 * level);
                if (!std::isfinite(t)) continue;
                if (logAxis) {
                    if (t <= 0) continue;
                    t = std::log10(t);
                }
                const double yy = GraphBottom - (t - YAxisBase[0]) * double(YAxisScale[0]) + 0.5;
                if (!(yy >= GraphTop && yy <= GraphBottom)) continue;
                const int y = int(yy);
                dc->SelectPen(g.TrendPens[j + 1]);
                dc->SelectBrush(g.TrendBrushes[j]);
                const Point tri[3] = {{GraphRight + 2, y}, {GraphRight + 6, y + 3}, {GraphRight + 6, y - 3}};
                dc->Polygon(tri, 3);
            }
        }
    }
    if (n > 0) {
        if (pair) {
            // The end times stand under the trend graph only.
            const int width = GraphWidth, right = GraphRight;
            GraphWidth = PairPlotWidth;
            GraphRight = GraphLeft + TrendPartRect.right - 2;
            DrawTrendTimeAxis();
            GraphWidth = width;
            GraphRight = right;
        } else {
            DrawTrendTimeAxis();
        }
    }
}

void CVarnixMVXView::drawTrendLegend(DC& dc, int n, bool numeric) {
    CVarnixMVXDoc& d = *doc_;
    CVarnixMVXApp& app = theApp();
    const DrawingObjects& g = Drawing();
    auto rc = d.Recipe();
    auto swatch = [&](const Pen& pen, int x0, int x1, int y) {
        dc.SelectPen(pen);
        dc.MoveTo(x0, y + 14);
        dc.LineTo(x1, y + 14);
        dc.MoveTo(x0, y + 15);
        dc.LineTo(x1, y + 15);
    };
    struct Row {
        std::string name;
        int slot;      // value slot in the records
        int pen;       // TrendPens index
        int kind;      // 0 channel/pressure value, 1 T.P., 2 Ana1, 3 Ana2
    };
    std::vector<Row> rows;
    int slot = 0;
    for (int j = 0; j < 20; ++j) {
        if (!rc.i32(doc::rcp::ChannelOn + 4 * j)) continue;
        if (TrendChannelShown(d, j)) rows.push_back({gasName(rc.i16(doc::rcp::ChannelMass + 2 * j)), slot, j + 1, 0});
        ++slot;
    }
    const bool ratio1 = rc.i32(doc::rcp::Ratio1On) != 0, ratio2 = rc.i32(doc::rcp::Ratio2On) != 0;
    for (int x = 0; x < 3; ++x) {
        if (!TrendExtraAvailable(d, x)) continue;
        if (TrendExtraShown(d, x)) {
            const char* name = x == 0 ? "T.P.   " : x == 1 ? (ratio1 ? "Rat1   " : "Ana1   ") : (ratio2 ? "Rat2   " : "Ana2   ");
            rows.push_back({name, slot, 21 + x, 1 + x});
        }
        ++slot;
    }

    if (!numeric) {
        dc.SelectFont(SmallFont);
        dc.SetBkMode(OPAQUE);
        int y = 30;
        for (const Row& r : rows) {
            dc.TextOut(5, y, r.kind == 0 ? plat::cformat("%-6s", r.name.c_str()) : r.name);
            swatch(g.TrendPens[r.pen], 5, 50, y);
            y += 18;
        }
        return;
    }

    const int cr = std::clamp(CursorRecord, 0, std::max(0, n - 1));
    const CMVXData* rec = n > 0 ? d.Record(cr) : nullptr;
    const CMVXData* r0 = n > 0 ? d.Record(0) : nullptr;
    dc.SetBkMode(OPAQUE);
    if (rec && r0) {
        dc.SelectFont(LabelFont);
        dc.TextOut(5, 20, LocalTimeText(rec->TimeStamp, "%Y.%m.%d %H:%M:%S"));
        const double el = std::trunc(rec->ElapsedSeconds - r0->ElapsedSeconds);
        dc.TextOut(5, 55, ElapsedText(std::isfinite(el) ? std::int64_t(std::clamp(el, -1e15, 1e15)) : 0));
    }
    dc.SelectFont(SmallFont);
    int h = 0;
    const bool hostData = (app.PlcFlag || app.CCLinkFlg) &&
                          (Extra(d).HostDataRecorded == 1 || (d.LoadedFromFileFlag == 1 && Extra(d).HostDataPresent == 1));
    if (hostData) {
        const HostDataOptions o = links_->HostData(d.SensorNumber);
        const bool values = rec != nullptr;
        auto strip = [&](int y) { dc.FillSolidRect(0, y, GraphLeft - 70, 19, BackColor); };
        auto right = [&](int y, const std::string& t) { dc.TextOut(std::max(10, 80 - dc.GetTextExtent(t).cx), y, t); };
        if (values) {
            strip(90);
            dc.TextOut(80 - dc.GetTextExtent(d.ChamberName).cx, 90, d.ChamberName);
        }
        h = 35;
        if (o.LotIdFlag == 1 && (o.LotGlassIdEnable != 1 || o.LotIdStrAddress != 0)) {
            if (values) {
                strip(125);
                right(125, FixedText(rec->LotText, sizeof rec->LotText));
            }
            h = 70;
        }
        if (o.SubNoFlag == 1 && (o.LotGlassIdEnable != 1 || o.GlassIdStrAddress != 0)) {
            if (values) {
                strip(h + 90);
                right(h + 90, FixedText(rec->SubstrateText, sizeof rec->SubstrateText));
            }
            h += 35;
        }
        if (o.PressAddress != 0) {
            const bool counts = values || (d.RemoteModeFlag && d.MeasuringFlag) || d.LoadedFromFileFlag;
            if (values && !(d.MeasuringFlag && !d.RemoteModeFlag && !d.LoadedFromFileFlag)) {
                strip(h + 90);
                dc.TextOut(5, h + 90, plat::cformat("%10.2ePa", double(rec->HostPressure)));
            }
            if (counts) h += 35;
        }
    }
    const int q = ClampQuantity(AxisQuantity(d));
    const std::string pressureForm = ":%s" + PressureUnitText(d.PressureUnit);
    int y = h + 80;
    for (const Row& r : rows) {
        dc.TextOut(5, y, r.kind == 0 ? plat::cformat("%-6s ", r.name.c_str()) : r.name);
        std::string text = ": - - - - - - - -";
        if (rec) {
            const float u = rec->Value(r.slot);
            const std::string V = TwoDigitExponent(u);
            auto form = [&](const std::string& f) { return plat::cformat(f.c_str(), V.c_str()); };
            if (r.kind == 0) text = q == 0 ? form(":%sA ") : q == 1 ? form(pressureForm) : form(":%sppm ");
            else if (r.kind == 1) text = form(pressureForm);
            else {
                const bool ratio = r.kind == 2 ? ratio1 : ratio2;
                const int type = d.AnalogInput[r.kind - 2].DataType;
                if (ratio) text = form(":%s    ");
                else if (type == 0) text = form(pressureForm);
                else if (type == 1) text = plat::cformat(":%7.1fdeg    ", double(u));
                else text = plat::cformat(": %f     ", double(u));
            }
        }
        dc.TextOut(55, y, text);
        swatch(g.TrendPens[r.pen], 60, 125, y);
        y += 18;
    }
}
