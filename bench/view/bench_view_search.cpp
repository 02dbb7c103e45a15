// Search and pick on a 300,000-record combined Trend document, each against
// one Trend redraw of the same document measured in the same run.
//   BM_SearchRedraw  one redraw of the Trend graph (the yardstick)
//   BM_LotSearch     a lot search with a glass filter as the Search button
//                    runs it after its dialog: the lot and glass looked up in
//                    the document's lot index and records, the history bar
//                    and window moved to the hit (MoveTrendWindowTo); counter
//                    "redraws" = its time in redraws. The redraw that shows
//                    the hit comes on top.
//   BM_TrendPick     the cursor's record at one point (TrendRecordAt) and the
//                    integration end at another (SetIntegrationEnd, which
//                    XORs the band), counter "redraws" likewise
//   BM_TrendPickDrawn  the cursor moved with PickTrendCursor, which redraws
//                    the graph to show it (so at least one redraw by design)
// Targets: a search under 5 redraws, a pick under 0.1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/varnix_app.h"
#include "bench/view/view_bench_support.h"
#include "document/data_file_format.h"
#include "document/varnix_doc.h"
#include "platform/ui/prompts.h"
#include "view/drawing_objects.h"
#include "view/search_dialog.h"
#include "view/setting_openers.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

namespace {

constexpr int kRecords = 300000;
constexpr int kLotRecords = 1000;      // 300 lots
constexpr int kGlassRecords = 40;      // 25 glass IDs per lot

void addEntry(std::vector<doc::LotDateEntry>& list, const char* text, int first, int last) {
    doc::LotDateEntry e;
    std::strncpy(e.Text, text, sizeof e.Text - 1);
    e.FirstRecord = first;
    e.LastRecord = last;
    list.push_back(e);
}

// Four channels and the total pressure at one record per second; a lot
// every 1,000 records, a glass ID every 40, a date every 86,400.
std::unique_ptr<CVarnixMVXDoc> makeCombinedDoc() {
    auto d = std::make_unique<CVarnixMVXDoc>();
    viewbench::setTrendChannels(*d, 4, [](int k) { return 2 + 14 * k; });
    d->LoadedFromFileFlag = 1;
    d->TrendExtraSwitch[0] = d->TrendExtraAlarmSwitch[0] = 1;
    d->TrendRequestPeriodMs = 1000;
    viewbench::setTrendYRanges(*d);
    char text[32];
    for (int i = 0; i < kRecords; ++i) {
        d->AllocateRecord(i, 5);
        CMVXData* rec = d->Record(i);
        for (int k = 0; k < 5; ++k)
            rec->Values()[k] = float(std::pow(10.0, -10 + 0.5 * k + std::sin(i / (700.0 + 53 * k))));
        rec->ElapsedSeconds = i;
        rec->TimeStamp = 1700000000 + i;
        std::snprintf(text, sizeof text, "G%03d-%02d", i / kLotRecords, (i % kLotRecords) / kGlassRecords);
        std::strncpy(rec->SubstrateText, text, sizeof rec->SubstrateText - 1);
    }
    d->RecordCount = kRecords;
    for (int lot = 0; lot * kLotRecords < kRecords; ++lot) {
        std::snprintf(text, sizeof text, "LOT%04d", lot);
        addEntry(d->LotList, text, lot * kLotRecords, lot * kLotRecords + kLotRecords - 1);
    }
    for (int day = 0; day * 86400 < kRecords; ++day) {
        std::snprintf(text, sizeof text, "2023/11/%02d", 14 + day);
        addEntry(d->DateList, text, day * 86400, std::min(kRecords, (day + 1) * 86400) - 1);
    }
    d->TrendCursorIndex = kRecords - 1;
    view::TimeSpanIndexRaw(*d) = 11;   // one day
    return d;
}

CVarnixMVXDoc& theDoc() {
    static std::unique_ptr<CVarnixMVXDoc> d = makeCombinedDoc();
    return *d;
}

struct Scene {
    std::unique_ptr<CVarnixMVXView> view;
    CVarnixMVXDoc& doc = theDoc();
    Scene() {
        CVarnixMVXApp& app = theApp();
        for (int k = 0; k < 20; ++k) app.TrendChannelColor[k] = DefaultChannelColor(k + 1);
        view::BuildDrawingObjects(app, true);
        view = std::make_unique<CVarnixMVXView>(&doc);
        viewbench::layOutView(*view);
        view->HistoryEnabled = true;
        view->DrawTrendGraph();
    }
    // Seconds of one redraw, the median of five.
    double redrawSeconds() {
        std::vector<double> t;
        for (int i = 0; i < 5; ++i) {
            const auto a = std::chrono::steady_clock::now();
            view->TrendReduction.Forget();   // a full redraw
            view->DrawTrendGraph();
            t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
        }
        std::sort(t.begin(), t.end());
        return t[2];
    }
};

// One search as the view runs it after its dialog: the hit's records from
// the indexes, the window moved to start at the hit.
int searchOnce(Scene& s, const std::string& lot, const std::string& glass) {
    const view::SearchTarget t = view::FindSearchTarget(s.doc, true, true, lot, glass, "");
    if (!t.found) return -1;
    s.view->MoveTrendWindowTo(t.first);
    return s.view->HistoryPos;
}

// The records a press at x1 (cursor) and a release at x2 (integration end) pick.
int pickOnce(Scene& s, int x1, int x2) {
    s.view->IntegrationStart = 0;
    s.view->DragStartX = s.view->DragLastX = x1;
    s.view->DragStartY = 100;
    s.view->DragLastY = 400;
    return s.view->TrendRecordAt(x1) + (s.view->SetIntegrationEnd({x2, 400}) ? 1 : 0);
}

template <class F>
void inRedraws(benchmark::State& state, Scene& s, F&& once) {
    const double redraw = s.redrawSeconds();
    const auto a = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(once());
        ++n;
    }
    const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count() / double(n ? n : 1);
    state.counters["redraws"] = each / redraw;
}

void BM_SearchRedraw(benchmark::State& state) {
    Scene s;
    for (auto _ : state) {
        s.view->TrendReduction.Forget();   // a full redraw
        s.view->DrawTrendGraph();
    }
    state.counters["records"] = s.view->LastShownRecord - s.view->FirstShownRecord + 1;
}

void BM_LotSearch(benchmark::State& state) {
    Scene s;
    // A glass ID at the end of the last lot: the longest scan of the index
    // and of the lot's records.
    inRedraws(state, s, [&] { return searchOnce(s, "LOT0299", "G299-24"); });
}

void BM_TrendPick(benchmark::State& state) {
    // A release on the start record would ask a question: answered at once.
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    Scene s;
    int k = 0;
    inRedraws(state, s, [&] {
        k = (k + 37) % 1000;
        return pickOnce(s, 127 + k, 1327 - k);
    });
    plat::ui::SetPromptBackend(nullptr);
}

void BM_TrendPickDrawn(benchmark::State& state) {
    Scene s;
    int k = 0;
    inRedraws(state, s, [&] {
        k = (k + 37) % 1000;
        return s.view->PickTrendCursor(127 + k);
    });
}

BENCHMARK(BM_SearchRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LotSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrendPick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrendPickDrawn)->Unit(benchmark::kMillisecond);

}  // namespace
