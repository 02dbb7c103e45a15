// The Scan two-graph display: the spectrum of one scan on the left and, on
// the right, the course in time of chosen values of every scan (m/z lines,
// the extra line, the host's total pressure and calculated values), plus
// the values column of both legend lists.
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
// Defined in view/view_scan.cpp; the signature must stay the same in both places or the program
// does not link.
std::string LocalTimeText(std::int64_t t, const char* format);
}

namespace {

// Trace ids of the Scan trend lines: m/z 1..300 (by line entry), the extra
// line, the host's total pressure and calculated values 0..99.
constexpr int kAuxTraceId = 301, kHostTraceId = 304, kFirstCalcTraceId = 310;

// The ids between the groups, 302, 303 and 305 to 309, are refused, as is anything from 410 up.
bool usableTraceId(int id) {
    return (id >= 1 && id <= 300) || id == kAuxTraceId || id == kHostTraceId ||
           (id >= kFirstCalcTraceId && id < kFirstCalcTraceId + 100);
}

}  // namespace

// Draws the left spectrum into the graph bitmap and the numbers straight to the window, then fills
// the legend values. The bitmap is not copied here: DrawScanTrendGraph adds the right part and
// copies both halves at once, so it has to run last. `doc_` must be set, as it is not tested.
void CVarnixMVXView::drawScanPair(bool history) {
    CVarnixMVXDoc& d = *doc_;
    const int n = d.RecordCount;
    const float* v = history ? ScanDisplayValues(d) : d.CurrentValues;
    int ri = -1;
    if (n > 0) ri = history ? std::clamp(ScanHistoryRecord(d), 0, n - 1) : n - 1;
    const CMVXData* r = ri >= 0 ? d.Record(ri) : nullptr;
    const CMVXData* first = n > 0 ? d.Record(0) : nullptr;
    const DrawingObjects& g = Drawing();
    const int W = GraphWidth, H = GraphHeight, bottom = GraphBitmapBottom;
    {
        // This block releases the window DC and the graph DC before DrawScanTrendGraph opens its
        // own pair.
        ClientScope dc(*this);
        dc->SaveDC();
        dc->SelectFont(LabelFont);
        dc->SetBkColor(BackColor);
        dc->SetTextColor(TextColor);
        dc->SetBkMode(OPAQUE);
        std::unique_ptr<DC> gdc = MakeGraphDC();
        if (gdc) {
            gdc->FillSolidRect(0, 0, W + 4, H + 4, GetSysColor(COLOR_BTNFACE));
            gdc->FillSolidRect(SpectrumPartRect, g.BackgroundColor);
            gdc->DrawEdge(SpectrumPartRect, EDGE_SUNKEN);
        }
        drawScanNumbers(*dc, v, r, first, !d.GraphOnlyFlag && NumericDisplay(d, 0) && ClientRect.right > 400, 140, 40);

        const int ratio = ScanTwoGraphRatio(d);
        // With any other ratio the left part stays an empty frame; the numbers, the legend and the
        // trend part are still drawn.
        if (gdc && ratio >= 2 && ratio <= 5) {
            int from = std::clamp(ScanXFrom(d), 0, 400), to = std::clamp(ScanXTo(d), 0, 400);
            if (to < from) to = from;
            const int count = to - from + 1;
            gdc->SelectPen(g.GridPen);
            gdc->SetBkMode(TRANSPARENT);
            if (W > 0 && int(50.0f / (float(W) / float(count))) > 2) {
                for (int i = 0; i < MassGridCount; ++i) {
                    gdc->MoveTo(MassGridLines[i], 2);
                    gdc->LineTo(MassGridLines[i], H + 2);
                }
            }
            const int w = int(BarPitch + 0.999999999);
            const bool logAxis = AxisLog(d, 0) != 0;
            auto bar = [&](int mass, const Pen& pen, const Brush& brush, COLORREF fill) {
                const int x = int((mass - from) * BarPitch + 2);
                const int t = ValueRow(v[mass], logAxis, YAxisBase[0], YAxisScale[0], bottom);
                if (BarPitch > 4) {
                    gdc->SelectPen(pen);
                    gdc->SelectBrush(brush);
                    gdc->Rectangle(x, t, x + w, bottom);
                } else {
                    gdc->FillSolidRect(x, t, w, bottom - t, fill);
                }
            };
            for (int mass = from; mass <= to; ++mass) bar(mass, g.BarPen, g.BarBrush, g.BarColor);
            const int cursor = ScanCursorMass(d);
            if (cursor >= from && cursor <= to) bar(cursor, g.CursorPen, g.CursorBrush, g.CursorColor);
            gdc->SelectPen(g.GridPen);
            gdc->SetBkMode(TRANSPARENT);
            for (int i = 0; i < YGridCount; ++i) {
                // The lines stop 2 pixels inside the part so that they do not cut through the
                // sunken edge drawn above.
                gdc->MoveTo(SpectrumPartRect.left + 2, YGridLines[i]);
                gdc->LineTo(SpectrumPartRect.right - 2, YGridLines[i]);
            }
        }
        dc->RestoreDC(-1);
    }
    fillLegendValues(v, r, !history);
    DrawScanTrendGraph();
}

// Writes column 2 of both lists. The selection list is filled by position, so the order here
// (masses, extra, host pressure, defined calculated values) must match the order in which its rows
// were built. The trend list is filled by the trace id stored for each row. Without a record the
// texts are blank, except a live host pressure.
void CVarnixMVXView::fillLegendValues(const float* v, const CMVXData* r, bool live) {
    if (!ControlsBuilt() || !doc_) return;
    CVarnixMVXDoc& d = *doc_;
    CVarnixMVXApp& app = theApp();
    auto rc = d.Recipe();
    const int first = rc.i16(doc::rcp::ScanFirstMass), last = rc.i16(doc::rcp::ScanLastMass);
    const int aux = AuxTrace(d);
    const bool validRange = first >= 0 && last <= 400 && first <= last;
    // The host pressure has a row only when the extra trace is number 1, the host link is on and a
    // pressure address is set.
    const bool hostRow = (app.PlcFlag || app.CCLinkFlg) && links_->HostData(d.SensorNumber).PressAddress != 0 &&
                         aux == 1;
    const bool calcActive = d.AppliedRecipe.calcActive != 0;
    auto number = [](double x) { return plat::cformat("%5.2e", x); };
    auto auxText = [&]() -> std::string {
        if (!r) return {};
        return aux >= 1 && aux <= 3 ? number(v[400 + aux]) : std::string();
    };
    auto hostText = [&]() -> std::string {
        if (r) return number(r->HostPressure);
        // Before the first record a remote live display can still show the pressure read directly
        // from the link.
        if (live && d.RemoteModeFlag) return number(links_->HostPressure(d.SensorNumber));
        return {};
    };
    auto calcText = [&](int j) { return r ? number(r->CalcValue(j)) : std::string(); };
    // Only texts that changed are written: the lists are refreshed after
    // every reply and must not flicker or lose their scroll position.
    auto put = [&](int id, int item, const std::string& t) {
        // Positions past the end of the list are skipped, so a list that is shorter than the
        // recipe implies does no harm.
        if (item < LvItemCount(id) && LvGetItemText(id, item, 2) != t) LvSetItemText(id, item, 2, t);
    };
    // Each row advances `item` even when its text is blank. For masses 1 to 50 with an extra and a
    // host row, the masses take rows 0 to 49, the extra 50, the host 51, and calculated values
    // start at 52.
    int item = 0;
    if (validRange)
        for (int m = first; m <= last; ++m) put(IDC_LEGEND_SELECT, item++, r ? number(v[m]) : std::string());
    if (aux != 0) put(IDC_LEGEND_SELECT, item++, auxText());
    if (hostRow) put(IDC_LEGEND_SELECT, item++, hostText());
    if (calcActive)
        for (int j = 0; j < 100; ++j)
            if (d.AppliedRecipe.calcDefinitions[j].defined) put(IDC_LEGEND_SELECT, item++, calcText(j));

    const int rows = std::min(LvItemCount(IDC_LEGEND_TREND), 410);
    for (int i = 0; i < rows; ++i) {
        const int id = TrendLegendTrace[i];
        // A row whose id fits no group keeps this empty text, which clears whatever the row showed
        // before.
        std::string t;
        if (id >= 0 && id <= 300) t = r ? number(v[id]) : std::string();
        else if (id == kAuxTraceId) t = auxText();
        else if (id == kHostTraceId) t = hostText();
        else if (id >= kFirstCalcTraceId && id < kFirstCalcTraceId + 100) t = calcText(id - kFirstCalcTraceId);
        put(IDC_LEGEND_TREND, i, t);
    }
}

// Chooses the window of records F to L and the time `o` at the left edge, maps times to columns,
// collects the visible lines, reduces them to points per column and draws them over the grid.
// Finally the whole bitmap, with the left part already in it, goes to the window.
// FirstShownRecord, LastShownRecord and ScanTrendSamples are left for the time axis and the mouse.
void CVarnixMVXView::DrawScanTrendGraph() {
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    CVarnixMVXApp& app = theApp();
    const DrawingObjects& g = Drawing();
    const int n = d.RecordCount;
    const int row = TimeSpanIndex(d);
    const int A = kTimeSpans[row].seconds, D = kTimeSpans[row].divisions;
    const int W = GraphWidth, H = GraphHeight, B = GraphBitmapBottom;
    const int left = TrendPartRect.left, X0 = left + 2;
    // Drawable width without the 2-pixel edge on either side; X0 is its first column.
    const int P = TrendPartRect.right - TrendPartRect.left - 4;
    TrendWindowShifted = 0;

    ClientScope dc(*this);
    dc->SaveDC();
    dc->SetBkColor(BackColor);
    dc->SetTextColor(TextColor);
    dc->SetBkMode(OPAQUE);
    std::unique_ptr<DC> gdc = MakeGraphDC();
    // Clears `graph_` on every way out. Being declared after `gdc` it is destroyed first, so
    // `graph_` never points to a DC that is already gone.
    struct GraphInUse {
        DC*& slot;
        ~GraphInUse() { slot = nullptr; }
    } graphInUse{graph_};
    graph_ = gdc.get();
    auto horizontalGrid = [&] {
        if (!gdc) return;
        gdc->SelectPen(g.GridPen);
        gdc->SetBkMode(TRANSPARENT);
        for (int i = 0; i < YGridCount; ++i) {
            gdc->MoveTo(left + 2, YGridLines[i]);
            gdc->LineTo(TrendPartRect.right - 2, YGridLines[i]);
        }
    };
    if (gdc) gdc->FillSolidRect(TrendPartRect, g.BackgroundColor);
    horizontalGrid();
    dc->SelectFont(LabelFont);
    {
        const std::string t = "Time";
        dc->TextOut((P - dc->GetTextExtent(t).cx) / 2 + left + GraphLeft, ClientRect.bottom - 18, t);
    }
    auto verticalGrid = [&](int U) {
        if (!gdc) return;
        gdc->SelectPen(g.GridPen);
        gdc->SetBkMode(TRANSPARENT);
        gdc->SelectFont(SmallFont);
        gdc->SetTextColor(TextColor);
        for (int j = 1; j <= D - 1; ++j) {
            // Division j lies at j / D of the span's width: with U = 600 and D = 6 the lines fall
            // 100 to 500 pixels right of X0. The two ends get none.
            const int x = int(std::trunc(j * (double(U) / D) + X0));
            gdc->MoveTo(x, 2);
            gdc->LineTo(x, B);
            const std::string& label = app.TimeAxisLabels[row][j - 1];
            if (!d.GraphOnlyFlag && !label.empty()) gdc->TextOut(x + 5, H - 18, label);
        }
    };
    auto setSecondBar = [&](int pos, bool enabled) {
        // The position is stored even before the controls exist, since the window choice below
        // reads SecondHistoryPos and not the control.
        SecondHistoryPos = pos;
        SecondHistoryEnabled = enabled;
        if (!ControlsBuilt()) return;
        SetScrollPos(IDC_SECOND_HISTORY_BAR, pos);
        EnableDlgItem(IDC_SECOND_HISTORY_BAR, enabled);
    };

    if (n <= 0) {
        setSecondBar(kHistoryEnd, false);
        verticalGrid(P - 20);
        FirstShownRecord = LastShownRecord = 0;
        // Emptied so that a click cannot find a record that no longer exists.
        ScanTrendSamples.clear();
        ScanTrendSamplesUpTo = -1;
    } else {
        auto t = [&](int i) -> std::int64_t {
            const CMVXData* rec = d.Record(i);
            return rec ? rec->TimeStamp : 0;
        };
        const std::int64_t t0 = t(0), tn = t(n - 1);
        // A window that ends at the newest record keeps 20 pixels free on the right; a
        // scrolled-back one uses the full width and sets U to P below.
        int F = 0, L = n - 1, U = P - 20;
        double o = double(t0);   // origin of the x mapping
        bool clipFirst = false, clipLast = false;
        // The whole recording fits in the span, so it is shown from record 0 and there is nothing
        // to scroll.
        if (std::int64_t(A) >= tn - t0) {
            setSecondBar(kHistoryEnd, false);
        } else if (SecondHistoryPos == kHistoryEnd) {
            setSecondBar(kHistoryEnd, true);
            // The first record less than a span before the newest, and the one before it.
            int lo = 0, hi = n - 1;
            // Binary search, which relies on times that never decrease. With a record every 7
            // seconds, the newest at 1001 and A = 600, it stops at the record of 406; F is then
            // the one before, at 399.
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (tn - t(mid) >= A) lo = mid + 1;
                else hi = mid;
            }
            F = std::max(0, lo - 1);
            const bool live = !d.LoadedFromFileFlag;
            if (live && tn - t(F) >= A) {
                // A live window that holds a span starts a span before the
                // newest record, its first point the record at or before
                // the edge.
                TrendWindowShifted = tn - t(F) > A;
                o = double(tn - A);
                while (F > 0 && double(t(F)) > o) --F;
                // F lies before the left edge, so its point has to be interpolated to it. In the
                // example above the edge is 401 and F is at 399. A record exactly on the edge
                // needs no clipping.
                clipFirst = F + 1 <= L && double(t(F)) < o;
            } else if (tn - t(F) > A) {
                o = double(tn - A);
                TrendWindowShifted = 1;
                clipFirst = F + 1 <= L;
            } else {
                o = double(t(F));
            }
        } else {
            TrendWindowShifted = 1;
            setSecondBar(SecondHistoryPos, true);
            const int end = std::clamp(TrendHistoryEnd(d), 0, n - 1);
            // Start of the window in seconds after record 0: the scrolled-to record's share of the
            // total time, less one span. For record 500 of 1001 over 5000 seconds with A = 600
            // this is 2500 - 600 = 1900. Below 1 the window starts at record 0.
            const double T = n > 1 ? std::trunc(double(end) / double(n - 1) * double(tn - t0)) - A : -1.0;
            if (T >= 1) {
                int lo = 0, hi = n - 1;
                while (lo < hi) {
                    const int mid = lo + (hi - lo) / 2;
                    if (double(t(mid) - t0) < T) lo = mid + 1;
                    else hi = mid;
                }
                F = lo;
                SearchResumeRecord = F;
            }
            // The same walk as the Trend graph's: the first scan a span or
            // more after F ends the window, on the right edge.
            const double periodMs = d.ScanRequestPeriodMs > 0 ? d.ScanRequestPeriodMs : 1000;
            // Records per 1/1200 of the span, at least 1: a span of 3600 seconds with a scan each
            // second gives 3, one of 600 seconds gives 0.5 and so 1. The upper bound is applied
            // before the cast, because converting a double beyond int's range is undefined.
            const double sd = std::trunc((A / 1200.0) / (periodMs / 1000.0));
            const int s = sd < 1 ? 1 : (sd > 1e9 ? 1000000000 : int(sd));
            const std::int64_t tF = t(F);
            L = ScrolledBackLastRecord(F, n, s, [&](int i) { return t(i) - tF < A; });
            // L lies beyond the right edge, so it is drawn on the edge with a value interpolated
            // for that moment.
            clipLast = L > F && t(L) - t(F) > A;
            U = P;
            o = double(t(F));
        }
        FirstShownRecord = F;
        LastShownRecord = L;
        // Pixels per second: 600 pixels for 1200 seconds gives 0.5.
        const double k = A > 0 ? double(U) / double(A) : 0.0;
        auto xOf = [&](int i) {
            // F is pinned to the left edge even when its time is earlier than `o`; rowsOf corrects
            // its value to match. The clipped L is pinned to the right edge in the same way.
            if (i == F) return X0;
            if (i == L && clipLast) return int(std::trunc(double(A) * k + X0));
            // NaN elapsed times from a damaged file lie far off the left edge.
            return view::SafePixel((double(t(i)) - o) * k + X0, -1000000);
        };
        // The marks come before the grids and the curves, which are then drawn over them.
        if (SearchMarkA) DrawRangeMark(0, k);
        if (SearchMarkB) DrawRangeMark(1, k);
        verticalGrid(U);
        // Repeated because the marks were drawn after the first pass; that pass still serves the
        // display without records.
        horizontalGrid();

        auto rc = d.Recipe();
        const int startMass = rc.i16(doc::rcp::ScanFirstMass), endMass = rc.i16(doc::rcp::ScanLastMass);
        const int aux = AuxTrace(d);
        // Value of record i for a line: a slot of its values, the host
        // pressure or a calculated value; NaN (the bottom line) for a slot the
        // record does not carry.
        enum Source { Slot, Host, Calc };
        auto sample = [&](int i, Source src, int index) -> float {
            const CMVXData* rec = d.Record(i);
            if (!rec) return 0.0f;
            if (src == Host) return rec->HostPressure;
            if (src == Calc) return rec->CalcValue(index);
            return rec->Value(index);
        };
        struct Line {
            int id;
            Source src;
            int index, axis;
            bool logAxis;
        };
        std::vector<Line> lines;
        auto addLine = [&](int id, Source src, int index, int axis) {
            // Without a graph DC no line is collected, yet the code below still runs and keeps the
            // samples for the mouse up to date.
            if (gdc && usableTraceId(id)) lines.push_back({id, src, index, axis, AxisLog(d, axis) != 0});
        };
        // A value index a record of this file does not carry draws nothing.
        const CMVXData* newest = d.Record(n - 1);
        // The newest record stands for all of them when deciding which slots exist.
        const int valueCount = newest ? newest->ValueCount() : 0;
        for (int j = 0; j < 300; ++j) {
            if (!TrendLineShown(d, j)) continue;
            const int id = TrendLineTrace(d, j);
            // A record's values start at the scan's first mass: with a scan from 10, m/z 28 is in
            // slot 18.
            const int slot = id - startMass;
            if (id < 1 || id > 300 || slot < 0 || slot >= valueCount) continue;
            addLine(id, Slot, slot, 0);
        }
        if (aux != 0 && TrendLineShown(d, 300)) {
            // A record stores only the available extras, packed behind the masses, so the extra's
            // number drops by one for each missing extra before it. For a scan of 1 to 50 and
            // extra 3 with the first one missing, p is 2 and the slot 49 + 2 = 51.
            int p = aux;
            if (aux >= 2 && !ScanExtraAvailable(d, 0)) --p;
            if (aux == 3 && !ScanExtraAvailable(d, 1)) --p;
            const int slot = (endMass - startMass) + p;
            if (p >= 1 && slot >= 0 && slot < valueCount) addLine(kAuxTraceId, Slot, slot, aux);
        }
        // The host pressure shares axis 1 with the first extra, so it is drawn only while that
        // extra is selected. Apart from the m/z lines, the line number is one less than the trace
        // id: 303 for 304, 309 + c for 310 + c.
        if (aux == 1 && TrendLineShown(d, 303)) addLine(kHostTraceId, Host, 0, 1);
        if (d.AppliedRecipe.calcActive)
            for (int c = 0; c < 100; ++c)
                if (TrendLineShown(d, 309 + c)) addLine(kFirstCalcTraceId + c, Calc, c, 0);

        // Every record of the window reduced per column; while the window
        // only grows at its end (a live one also while its newest record
        // keeps its time: a newer one moves the origin in the key) the
        // columns already drawn are kept and only the records added since
        // are reduced (a file's clipped end moves).
        const bool grows = !clipLast && (!clipFirst || !d.LoadedFromFileFlag);
        // Holds what decides where an already reduced point lies: document, edit count, window
        // start, scale, axes and lines. Anything new that moves points must be added, or old
        // columns stay on screen. L is left out on purpose, since new records at the end are what
        // the extension is for.
        std::vector<double> key{double(reinterpret_cast<std::uintptr_t>(&d)), double(d.Records.edits()),
                                double(F), double(o), k, double(X0), double(B)};
        for (int a = 0; a < 4; ++a) key.insert(key.end(), {double(YAxisBase[a]), double(YAxisScale[a])});
        for (const Line& l : lines)
            key.insert(key.end(), {double(l.id), double(l.src), double(l.index), double(l.axis), double(l.logAxis)});
        auto rowsOf = [&](int i, int* ys) {
            for (std::size_t li = 0; li < lines.size(); ++li) {
                const Line& l = lines[li];
                float u = sample(i, l.src, l.index);
                // The value at the left edge is taken from the straight line between F and F + 1:
                // with times 399 and 406, edge 401 and values 10 and 17 it is 10 + 2 * 7 / 7 = 12.
                // clipFirst guarantees that F + 1 is in the window; equal times leave the value as
                // it is.
                if (i == F && clipFirst) {
                    const double e0 = double(t(F)), e1 = double(t(F + 1));
                    if (e1 != e0) u = float(u + (o - e0) * (sample(F + 1, l.src, l.index) - u) / (e1 - e0));
                } else if (i == L && clipLast && L > F) {
                    // The same for the right edge, between L - 1 and L: with the edge at 600,
                    // times 595 and 605 and values 2 and 4 it is 3.
                    const double ep = double(t(L - 1)), el = double(t(L));
                    const float up = sample(L - 1, l.src, l.index);
                    if (el != ep) u = float(up + (double(t(F) + A) - ep) * (u - up) / (el - ep));
                }
                ys[li] = ValueRow(u, l.logAxis, YAxisBase[l.axis], YAxisScale[l.axis], B);
            }
        };
        std::vector<std::vector<Point>> reduced;
        // A true result means the earlier columns were kept, so the samples below and the line
        // layer may continue from them instead of starting again.
        const bool extended = ScanTrendReduction.Reduce(key, grows, F, L, X0, lines.size(), xOf, rowsOf, reduced);

        // The plotted samples (the first record of each column) for the
        // clicks on this graph; those of the records kept stay.
        if (!extended) {
            ScanTrendSamples.clear();
            // Set to just before F so that the loop below collects the whole window again.
            ScanTrendSamplesUpTo = F - 1;
        }
        for (int i = ScanTrendSamplesUpTo + 1; i <= L; ++i) {
            const int x = xOf(i);
            // Records falling in the same column as the last sample are passed over, so a click
            // there finds the column's first record.
            if (ScanTrendSamples.empty() || x != ScanTrendSamples.back().x) ScanTrendSamples.push_back({x, i});
        }
        ScanTrendSamplesUpTo = L;

        // Its entries point into `reduced`, which must therefore stay unchanged until Draw has
        // returned.
        std::vector<LayerLine> drawn;
        for (std::size_t li = 0; li < lines.size(); ++li) {
            if (reduced[li].empty()) continue;
            const int idx = std::clamp(lines[li].id, 0, kTraceIds - 1);
            const Pen pen{PS_SOLID, app.TraceBold[idx] ? 3 : 0, app.TraceColor[idx]};
            drawn.push_back({&reduced[li], ScanTrendReduction.FixedPoints(li), pen});
            // Pens join the key only after Reduce has used it: a new colour or width changes what
            // the line layer sees without forcing the records to be reduced again.
            key.insert(key.end(), {double(pen.width), double(pen.color)});
        }
        if (gdc) ScanTrendLines.Draw(*gdc, GraphBitmap, drawn, key, extended);
        if (!drawn.empty()) {
            // Taken from the last line drawn, before `reduced` goes out of scope.
            TrendPoints = *drawn.back().points;
        }

        // The record whose spectrum the left graph shows.
        const int c = std::clamp(ScanHistoryRecord(d), 0, n - 1);
        const double cx = std::trunc((double(t(c)) - o) * k);
        // A record outside the window gets no mark; a position that is not a number fails both
        // comparisons as well.
        if (gdc && cx >= 0 && cx <= U) {
            gdc->SelectPen(g.MarkDotPen);
            gdc->MoveTo(X0 + int(cx), 2);
            gdc->LineTo(X0 + int(cx), B);
        }
    }
    if (gdc) {
        if (d.GraphOnlyFlag) drawStatusBanner(*gdc);
        // The edge comes last so that curves and grid lines cannot overwrite the frame.
        gdc->DrawEdge(TrendPartRect, EDGE_SUNKEN);
        // The graph DC is released before its bitmap is copied, and `graph_` is cleared with it.
        gdc.reset();
        graph_ = nullptr;
        dc->BitBlt(GraphLeft - 2, d.GraphOnlyFlag ? 2 : 50, W + 4, H + 4, GraphBitmap, 0, 0);
    }
    dc->RestoreDC(-1);
    // Must follow the drawing above, which sets the first and last shown record it reads.
    if (n > 0) DrawScanTrendTimeAxis();
}

// Times of the trend part's window under its two ends.
void CVarnixMVXView::DrawScanTrendTimeAxis() {
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    const int n = d.RecordCount;
    if (n <= 0 || d.GraphOnlyFlag) return;
    // The stored indices are clamped because the record count may differ from the one at the time
    // they were set.
    const CMVXData* rf = d.Record(std::clamp(FirstShownRecord, 0, n - 1));
    const CMVXData* rl = d.Record(std::clamp(LastShownRecord, 0, n - 1));
    if (!rf || !rl) return;
    const int A = kTimeSpans[TimeSpanIndex(d)].seconds;
    std::int64_t l = rf->TimeStamp, r = rl->TimeStamp;
    // F and L can lie outside the drawn span, so one label is moved to the edge. Following the
    // newest record, the right end is kept: 399 to 1001 with A = 600 is labelled from 401.
    // Scrolled back, the left end is kept and the right becomes l + A.
    if (r - l > A) {
        if (SecondHistoryPos == kHistoryEnd) {
            l = r - A;
        } else {
            r = l + A;
        }
    }
    ClientScope dc(*this);
    dc->SaveDC();
    dc->SetBkColor(BackColor);
    dc->SetTextColor(TextColor);
    dc->SetBkMode(OPAQUE);
    dc->SelectFont(LabelFont);
    const int y = GraphBottom + 25;
    const int x0 = GraphLeft + TrendPartRect.left;
    const std::string lt = LocalTimeText(l, "%m/%d-%H:%M:%S ");
    const std::string rt = LocalTimeText(r, " %m/%d-%H:%M:%S");
    const int rw = dc->GetTextExtent(rt).cx, lw = dc->GetTextExtent(lt).cx;
    dc->TextOut(x0, y, lt);
    // In a narrow part the right-hand time is left out rather than drawn over the left one.
    if (x0 + lw < GraphRight - rw) dc->TextOut(GraphRight - rw, y, rt);
    dc->RestoreDC(-1);
}
