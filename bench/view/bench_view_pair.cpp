// The two-graph displays over 300,000 records on a 1,200 x 800 plot: the
// Scan pair (RedrawScanCurves: spectrum of 100 masses beside 30 or all 100
// m/z lines) and the Trend pair (21 lines and 21 bars), each against a
// baseline that maps the same lines record by record, keeps a min/max pair
// per pixel column, draws one polyline per line, plus the bars.
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

#include "app/varnix_app.h"
#include "bench/view/view_bench_support.h"
#include "document/data_file_format.h"
#include "document/varnix_doc.h"
#include "view/drawing_objects.h"
#include "view/trend_reduce.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using namespace plat::ui;

namespace {

// Times the two paired displays and, for each, a plain drawing of comparable content. The scan and
// trend documents are built on first use and then shared, while each benchmark makes its own view
// through makeView and splits its areas before drawing. The baselines first let the real view draw
// once, then read the record window, the Y axis and the bar pitch from it, so both sides work on
// the same data and geometry. Because the documents are shared, settings that differ between runs
// have to be set again by each benchmark.
constexpr int kRecords = 300000;
constexpr int kMasses = 100;

// The exponent is a base that rises by 0.05 per k, a slow sine whose period grows with k, and a
// ripple of 0 to 0.4. For k = 0 the value stays between 1e-11 and 10^-8.6. The ripple changes from
// one record to the next, which gives the lines a spread within a pixel column.
float wave(int i, int k) {
    return float(std::pow(10.0, -10 + 0.05 * k + std::sin(i / (500.0 + 37 * k)) + 0.1 * ((i * 7 + k) % 5)));
}

// Kept to the end of the process (the document services it registers with
// are destroyed before function-local statics would be).
CVarnixMVXDoc& scanDoc() {
    // Later calls return the same document with whatever the previous benchmark changed in it;
    // showScanLines therefore resets the line switches.
    static CVarnixMVXDoc* d = nullptr;
    if (d) return *d;
    d = new CVarnixMVXDoc();
    d->SensorNumber = 1;
    d->MeasurementMode = 1;
    d->RecipeNumber = 1;
    d->DrawEnabledFlag = 1;
    d->LoadedFromFileFlag = 0;
    auto r = d->Recipe();
    r.setU8(doc::rcp::Mode, 1);
    r.setU8(doc::rcp::YAxisUnit, 1);
    // The mass limits, the point count and the graph's X range all describe masses 1 to 100, which
    // the records hold in slots 0 to 99.
    r.setI16(doc::rcp::ScanFirstMass, 1);
    r.setI16(doc::rcp::ScanLastMass, kMasses);
    d->ScanPointCount = kMasses;
    d->ScanGraphXStart = 1;
    d->ScanGraphXEnd = kMasses;
    d->GraphDisplayMode = 1;
    d->ScanViewValue = 2;
    viewbench::setTrendYRanges(*d);
    for (int i = 0; i < kRecords; ++i) {
        d->AllocateRecord(i, kMasses);
        CMVXData* rec = d->Record(i);
        for (int k = 0; k < kMasses; ++k) rec->Values()[k] = wave(i, k);
        rec->ElapsedSeconds = i;
        rec->TimeStamp = 1700000000 + i;
    }
    d->RecordCount = kRecords;
    // CurrentValues is indexed by mass from 1, a record's values from 0: mass 100 takes slot 99 of
    // the newest record.
    for (int m = 1; m <= kMasses; ++m) d->CurrentValues[m] = d->Record(kRecords - 1)->Value(m - 1);
    return *d;
}

// Kept to the end of the process (the document services it registers with
// are destroyed before function-local statics would be).
CVarnixMVXDoc& trendDoc() {
    static CVarnixMVXDoc* d = nullptr;
    if (d) return *d;
    d = new CVarnixMVXDoc();
    viewbench::setTrendChannels(*d, 20, [](int k) { return k + 2; });
    for (int k = 0; k < 20; ++k)
        view::BarShown(*d, k) = 1;
    view::BarShown(*d, 20) = 1;
    d->TrendExtraSwitch[0] = d->TrendExtraAlarmSwitch[0] = 1;
    d->TrendRequestPeriodMs = 1000;
    d->GraphDisplayMode = 1;
    viewbench::setTrendYRanges(*d);
    for (int i = 0; i < kRecords; ++i) {
        d->AllocateRecord(i, 21);
        CMVXData* rec = d->Record(i);
        // The factor 5 spreads the 21 lines over the axis: the base exponent climbs from -10 for
        // slot 0 to -5 for slot 20.
        for (int k = 0; k < 21; ++k) rec->Values()[k] = wave(i, k * 5);
        rec->ElapsedSeconds = i;
        rec->TimeStamp = 1700000000 + i;
    }
    d->RecordCount = kRecords;
    return *d;
}

std::unique_ptr<CVarnixMVXView> makeView(CVarnixMVXDoc& d) {
    CVarnixMVXApp& app = theApp();
    for (int k = 0; k < 20; ++k) app.TrendChannelColor[k] = DefaultChannelColor(k + 1);
    // Repeats the 20 channel colors over the traces: trace 20 gets color 20 and trace 21 gets
    // color 1 again. The colors are set before BuildDrawingObjects is called.
    for (int t = 1; t < 410; ++t) app.TraceColor[t] = DefaultChannelColor((t - 1) % 20 + 1);
    view::BuildDrawingObjects(app, true);
    view::TimeSpanIndexRaw(d) = 13;   // a week: every record fits
    auto v = std::make_unique<CVarnixMVXView>(&d);
    viewbench::layOutView(*v);
    return v;
}

// Lines of `lineSlots` mapped record by record with a min/max pair per column.
void baselineLines(CVarnixMVXView& v, CVarnixMVXDoc& d, DC& dc, const std::vector<int>& lineSlots, int x0, int U,
                   bool timeStamps) {
    // The window comes from the view, so the caller must have drawn the view once before.
    const int F = v.FirstShownRecord, L = v.LastShownRecord;
    const int A = view::kTimeSpans[view::TimeSpanIndex(d)].seconds;
    const double k = double(U) / A;
    // Times are kept as double because a float near 1,700,000,000 can only step by 128 s, which
    // would merge neighboring records.
    const double o = timeStamps ? double(d.Record(F)->TimeStamp) : d.Record(F)->ElapsedSeconds;
    std::vector<Point> pts;
    for (int slot : lineSlots) {
        pts.clear();
        // INT32_MIN means that no column has been started, so the first record opens one without
        // pushing points.
        int col = INT32_MIN, lo = 0, hi = 0;
        for (int i = F; i <= L; ++i) {
            const CMVXData* r = d.Record(i);
            const double t = timeStamps ? double(r->TimeStamp) : r->ElapsedSeconds;
            const int x = int((t - o) * k + x0);
            const int y = view::ValueRow(r->Value(slot), true, v.YAxisBase[0], v.YAxisScale[0], 802);
            // A new x closes the previous column. Rows grow downward, so lo is the topmost row:
            // rows 400, 380 and 420 in column 50 become the points (50, 380) and (50, 420).
            if (x != col) {
                if (col != INT32_MIN) {
                    pts.push_back({col, lo});
                    pts.push_back({col, hi});
                }
                col = x;
                lo = hi = y;
            } else {
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
        }
        // No change of x follows the last column, so it is pushed here. This relies on the window
        // holding at least one record.
        pts.push_back({col, lo});
        pts.push_back({col, hi});
        dc.SelectPen({PS_SOLID, 0, RGB(0, 0, 255)});
        dc.Polyline(pts);
    }
}

void showScanLines(CVarnixMVXDoc& d, int lines) {
    // Clears what an earlier run switched on; otherwise a run with 30 lines could still show all
    // 100.
    for (int j = 0; j < 300; ++j) view::TrendLineShown(d, j) = 0;
    for (int j = 0; j < lines; ++j) {
        // Spreads fewer lines evenly over the masses by integer division: 30 lines take slots 0,
        // 3, 6, 10 and so on up to 96. From 100 lines on, the slot is j itself.
        const int m = lines >= kMasses ? j : (j * kMasses) / lines;
        view::TrendLineTrace(d, m) = m + 1;
        view::TrendLineShown(d, m) = 1;
    }
}

void BM_ScanPair(benchmark::State& state) {
    CVarnixMVXDoc& d = scanDoc();
    showScanLines(d, int(state.range(0)));
    auto v = makeView(d);
    v->SplitScanPairAreas();
    for (auto _ : state) {
        v->ScanTrendReduction.Forget();   // a full redraw
        v->RedrawScanCurves();
    }
    // Both ends of the window are inclusive, hence the + 1.
    state.counters["records"] = v->LastShownRecord - v->FirstShownRecord + 1;
}

void BM_ScanPairBaseline(benchmark::State& state) {
    CVarnixMVXDoc& d = scanDoc();
    const int lines = int(state.range(0));
    showScanLines(d, lines);
    auto v = makeView(d);
    v->SplitScanPairAreas();
    v->RedrawScanCurves();   // the window
    std::vector<int> lineSlots;
    // Collected before the loop, so the search through the 300 switches is not timed.
    for (int j = 0; j < 300; ++j)
        if (view::TrendLineShown(d, j)) lineSlots.push_back(j);
    // Lines start 2 pixels inside the part and the span's end falls 22 pixels short of its right
    // edge: a part 600 wide gives U = 576.
    const int x0 = v->TrendPartRect.left + 2, U = v->TrendPartRect.Width() - 4 - 20;
    for (auto _ : state) {
        DC dc(&v->GraphBitmap);
        dc.FillSolidRect(0, 0, 1204, 804, 0xFFFFFF);
        for (int m = 1; m <= kMasses; ++m) {
            const int x = int((m - 1) * v->BarPitch + 2);
            const int t = view::ValueRow(d.CurrentValues[m], true, v->YAxisBase[0], v->YAxisScale[0], 802);
            // The left edge is cut to a whole pixel and the width rounded up, so neighboring bars
            // leave no gap. A pitch of 5.8 gives bars 6 wide at 2, 7 and 13; a pitch of exactly 6
            // stays 6.
            dc.Rectangle(x, t, x + int(v->BarPitch + 0.999999999), 802);
        }
        // Passing true places the records by TimeStamp; the trend baseline passes false and uses
        // ElapsedSeconds.
        baselineLines(*v, d, dc, lineSlots, x0, U, true);
    }
}

void BM_TrendPair(benchmark::State& state) {
    CVarnixMVXDoc& d = trendDoc();
    auto v = makeView(d);
    v->SplitTrendPairAreas();
    for (auto _ : state) {
        v->TrendReduction.Forget();   // a full redraw
        v->DrawTrendGraphPair();
    }
    state.counters["records"] = v->LastShownRecord - v->FirstShownRecord + 1;
}

void BM_TrendPairBaseline(benchmark::State& state) {
    CVarnixMVXDoc& d = trendDoc();
    auto v = makeView(d);
    v->SplitTrendPairAreas();
    v->DrawTrendGraphPair();   // the window
    std::vector<int> lineSlots;
    for (int k = 0; k < 21; ++k) lineSlots.push_back(k);
    // The bars show the newest record; it is looked up once, outside the timing.
    const CMVXData* cursor = d.Record(d.RecordCount - 1);
    for (auto _ : state) {
        DC dc(&v->GraphBitmap);
        dc.FillSolidRect(0, 0, 1204, 804, 0xFFFFFF);
        baselineLines(*v, d, dc, lineSlots, 2, v->PairPlotWidth - 20, false);
        for (int k = 0; k < 21; ++k) {
            // Slots count from 0 here, so k needs no - 1 as the masses do, and the bars are
            // shifted to the left edge of their own part.
            const int x = int(k * v->BarPitch + v->BarPartRect.left + 2);
            const int t = view::ValueRow(cursor->Value(k), true, v->YAxisBase[0], v->YAxisScale[0], 802);
            dc.Rectangle(x, t, x + int(v->BarPitch + 0.999999999), 802);
        }
    }
}

BENCHMARK(BM_ScanPair)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanPairBaseline)->Arg(30)->Unit(benchmark::kMillisecond);
// The argument 100 reaches kMasses, so showScanLines switches on every mass. The separate name
// tells these runs from the 30-line ones.
BENCHMARK(BM_ScanPair)->Name("BM_ScanPair/all")->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanPairBaseline)->Name("BM_ScanPairBaseline/all")->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendPair)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendPairBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
