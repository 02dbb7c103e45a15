// The one-graph Trend renderer over 300,000 records on a 1,200 x 800 plot,
// against a baseline that maps the same records line by line, keeps a
// min/max pair per pixel column and draws one polyline per line.
// Cases: F (7-day span, all records fit), N (1 day, following the newest
// record), H (1 day, scrolled back); 1 line or 21 lines; "/bold" draws every
// line with a 3-pixel pen. The full redraws start without the reduction a
// live view keeps; BM_TrendLiveAppend, BM_Trend32SensorsLive and
// BM_Trend32SensorsLiveFull draw as the replies of following views do.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/varnix_app.h"
#include "bench/view/view_bench_support.h"
#include "document/data_file_format.h"
#include "document/varnix_doc.h"
#include "view/drawing_objects.h"
#include "view/trend_reduce.h"
#include "view/varnix_view.h"
#include "view/view_state.h"
#include "bench/support/rig_bench_main.h"

using namespace plat::ui;

namespace {

constexpr int kRecords = 300000;

enum Case { F = 0, N = 1, H = 2, Short = 3 };

std::unique_ptr<CVarnixMVXDoc> makeDoc(int channels) {
    auto d = std::make_unique<CVarnixMVXDoc>();
    viewbench::setTrendChannels(*d, channels, [](int k) { return k + 2; });
    const bool total = channels == 20;
    d->TrendExtraSwitch[0] = d->TrendExtraAlarmSwitch[0] = total;
    d->TrendRequestPeriodMs = 1000;
    viewbench::setTrendYRanges(*d);
    const int values = channels + (total ? 1 : 0);
    for (int i = 0; i < kRecords; ++i) {
        d->AllocateRecord(i, values);
        CMVXData* rec = d->Record(i);
        for (int k = 0; k < values; ++k)
            rec->Values()[k] = float(std::pow(10.0, -10 + 0.25 * k + std::sin(i / (500.0 + 37 * k)) + 0.1 * ((i * 7 + k) % 5)));
        rec->ElapsedSeconds = i;
        rec->TimeStamp = 1700000000 + i;
    }
    d->RecordCount = kRecords;
    d->TrendCursorIndex = kRecords / 2;
    return d;
}

CVarnixMVXDoc& docFor(int lines) {
    static std::unique_ptr<CVarnixMVXDoc> one, many;
    auto& slot = lines == 1 ? one : many;
    if (!slot) slot = makeDoc(lines == 1 ? 1 : 20);
    return *slot;
}

void setBold(bool bold) {
    CVarnixMVXApp& app = theApp();
    for (int k = 0; k < 20; ++k) {
        app.TrendChannelColor[k] = DefaultChannelColor(k + 1);
        app.TrendChannelBold[k] = bold ? 1 : 0;
    }
    view::BuildDrawingObjects(app, true);
}

struct Scene {
    std::unique_ptr<CVarnixMVXView> view;
    CVarnixMVXDoc* doc;
    Scene(int lines, Case c) {
        doc = &docFor(lines);
        view::TimeSpanIndexRaw(*doc) = c == F ? 13 : c == Short ? 0 : 11;
        view = std::make_unique<CVarnixMVXView>(doc);
        viewbench::layOutView(*view);
        if (c == H) view->HistoryPos = 16000;
    }
};

// What the renderer draws per line, done plainly: every record of the window
// mapped, a min/max pair per column, one polyline.
void baseline(Scene& s, bool bold) {
    CVarnixMVXDoc& d = *s.doc;
    CVarnixMVXView& v = *s.view;
    const int F = v.FirstShownRecord, L = v.LastShownRecord;
    const int A = view::kTimeSpans[view::TimeSpanIndex(d)].seconds;
    const double k = double(v.TrendWindowShifted && v.HistoryPos != view::kHistoryEnd ? 1200 : 1180) / A;
    const float o = v.HistoryPos != view::kHistoryEnd ? float(d.Record(F)->ElapsedSeconds)
                                                      : std::max(0.0f, float(d.Record(L)->ElapsedSeconds) - A);
    DC dc(&v.GraphBitmap);
    dc.FillSolidRect(0, 0, 1204, 804, 0xFFFFFF);
    const int lines = d.TrendExtraSwitch[0] ? 21 : 1;
    std::vector<Point> pts;
    for (int line = 0; line < lines; ++line) {
        const int axis = line == 20 ? 1 : 0;
        pts.clear();
        int col = INT32_MIN, lo = 0, hi = 0;
        for (int i = F; i <= L; ++i) {
            const CMVXData* r = d.Record(i);
            const int x = int((float(r->ElapsedSeconds) - o) * k + 2.0);
            const int y = view::ValueRow(r->Value(line), true, v.YAxisBase[axis], v.YAxisScale[axis], 802);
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
        pts.push_back({col, lo});
        pts.push_back({col, hi});
        dc.SelectPen({PS_SOLID, bold ? 3 : 0, RGB(0, 0, 255)});
        dc.Polyline(pts);
    }
}

void BM_TrendView(benchmark::State& state) {
    const int lines = int(state.range(0));
    const Case c = Case(state.range(1));
    const bool bold = state.range(2) != 0;
    setBold(bold);
    Scene s(lines, c);
    for (auto _ : state) {
        s.view->TrendReduction.Forget();   // a full redraw
        s.view->DrawTrendGraph();
    }
    state.counters["records"] = s.view->LastShownRecord - s.view->FirstShownRecord + 1;
}

// Limits checked in the run: a broken one fails its case and makes the
// program exit with status 1.
constexpr double kMaxWholePerReply = 1.0 / 20.0;
constexpr double kMaxLiveRoundRatio = 0.4;
bool g_limitBroken = false;

void breakLimit(benchmark::State& state, const std::string& what) {
    g_limitBroken = true;
    std::fprintf(stderr, "limit broken: %s\n", what.c_str());
    state.SkipWithError(what.c_str());
}

// CPU seconds of the calling thread (the machine may be busy with others).
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// A view following the newest record of a 300,000-record window (F: every
// record fits), one record appended and drawn per iteration; "full_ms" is the
// full redraw of the same window in the same run, "ratio" the one to the other
// (both in the thread's CPU time, which others' load on the machine does not
// stretch).
void BM_TrendLiveAppend(benchmark::State& state) {
    const int lines = int(state.range(0));
    setBold(false);
    Scene s(lines, F);
    CVarnixMVXDoc& d = *s.doc;
    CVarnixMVXView& v = *s.view;
    const int values = d.Record(0)->ValueCount();
    constexpr int kExtra = 4000;
    for (int i = kRecords; i < kRecords + kExtra; ++i) {
        d.AllocateRecord(i, values);
        CMVXData* rec = d.Record(i);
        for (int k = 0; k < values; ++k) rec->Values()[k] = d.Record(i - 1000)->Values()[k];
        rec->ElapsedSeconds = i;
        rec->TimeStamp = 1700000000 + i;
    }
    double fullMs = 1e30;
    for (int r = 0; r < 5; ++r) {
        const double t0 = threadSeconds();
        v.TrendReduction.Forget();
        v.DrawTrendGraph();
        fullMs = std::min(fullMs, (threadSeconds() - t0) * 1000.0);
    }
    const std::uint64_t fullBefore = v.TrendReduction.FullReductions;
    std::uint64_t restarts = 0, draws = 0;
    double liveMs = 0;
    for (auto _ : state) {
        if (d.RecordCount == kRecords + kExtra) {
            state.PauseTiming();
            d.RecordCount = kRecords;
            v.DrawTrendGraph();
            ++restarts;
            state.ResumeTiming();
        }
        const double t0 = threadSeconds();
        ++d.RecordCount;
        v.DrawTrendGraph();
        liveMs += (threadSeconds() - t0) * 1000.0;
        ++draws;
    }
    if (v.TrendReduction.FullReductions - fullBefore != restarts) state.SkipWithError("a live drawing reduced the whole window");
    d.RecordCount = kRecords;
    state.counters["full_ms"] = fullMs;
    state.counters["composed"] = double(v.TrendLines.Composed);
    state.counters["ratio"] = draws ? liveMs / double(draws) / fullMs : 0.0;
}

void BM_TrendBaseline(benchmark::State& state) {
    const int lines = int(state.range(0));
    const Case c = Case(state.range(1));
    const bool bold = state.range(2) != 0;
    setBold(bold);
    Scene s(lines, c);
    s.view->DrawTrendGraph();   // the window
    for (auto _ : state) baseline(s, bold);
}

// The window's every record as one polyline (no reduction).
void BM_TrendEveryRecord(benchmark::State& state) {
    setBold(false);
    Scene s(1, N);
    s.view->DrawTrendGraph();
    std::vector<Point> pts;
    CVarnixMVXDoc& d = *s.doc;
    const int F = s.view->FirstShownRecord, L = s.view->LastShownRecord;
    for (int i = F; i <= L; ++i)
        pts.push_back({int((d.Record(i)->ElapsedSeconds - d.Record(F)->ElapsedSeconds) * 1180.0 / 86400 + 2),
                       view::ValueRow(d.Record(i)->Value(0), true, s.view->YAxisBase[0], s.view->YAxisScale[0], 802)});
    for (auto _ : state) {
        DC dc(&s.view->GraphBitmap);
        dc.SelectPen({PS_SOLID, 0, RGB(0, 0, 255)});
        dc.Polyline(pts);
    }
}

// 32 sensors' Trend documents (three lines, one record a second, a 1-day
// span) and their views on a 1,200 x 800 plot, following the newest record:
// sensor n shows `shown(n)` records and has `room` more to append.
struct Sensors {
    static constexpr int kCount = 32;
    std::vector<std::unique_ptr<CVarnixMVXDoc>> docs;
    std::vector<std::unique_ptr<CVarnixMVXView>> views;   // destroyed first
    std::vector<int> shown;
    int room;

    template <class Shown>
    Sensors(Shown shownOf, int room) : room(room) {
        setBold(false);
        for (int n = 0; n < kCount; ++n) {
            shown.push_back(shownOf(n));
            auto d = std::make_unique<CVarnixMVXDoc>();
            viewbench::setTrendChannels(*d, 3, [](int k) { return 18 + 10 * k; });
            d->TrendRequestPeriodMs = 1000;
            viewbench::setTrendYRanges(*d);
            for (int i = 0; i < shown.back() + room; ++i) {
                d->AllocateRecord(i, 3);
                CMVXData* rec = d->Record(i);
                for (int k = 0; k < 3; ++k)
                    rec->Values()[k] = float(std::pow(10.0, -9 + 0.5 * k + std::sin((i + 97 * n) / (300.0 + 41 * k)) +
                                                          0.1 * ((i * 7 + k + n) % 5)));
                rec->ElapsedSeconds = i;
                rec->TimeStamp = 1700000000 + i;
            }
            d->RecordCount = shown.back();
            view::TimeSpanIndexRaw(*d) = 11;   // 1 day
            auto v = std::make_unique<CVarnixMVXView>(d.get());
            viewbench::layOutView(*v);
            v->DrawTrendGraph();
            docs.push_back(std::move(d));
            views.push_back(std::move(v));
        }
        WarmUp();
    }
    // A few rounds untimed: the images the views keep allocated.
    void WarmUp() {
        for (int r = 0; r < 3; ++r) Round();
    }
    // Once the room is used up, back to the first records shown (untimed).
    void RestartWhenFull(benchmark::State& state) {
        if (docs[0]->RecordCount < shown[0] + room) return;
        state.PauseTiming();
        for (int n = 0; n < kCount; ++n) {
            docs[std::size_t(n)]->RecordCount = shown[std::size_t(n)];
            views[std::size_t(n)]->DrawTrendGraph();
        }
        state.ResumeTiming();
    }
    // A record appended to every document and every view drawn, as the
    // replies do.
    void Round() {
        for (int n = 0; n < kCount; ++n) {
            ++docs[std::size_t(n)]->RecordCount;
            views[std::size_t(n)]->DrawTrendGraph();
        }
    }
};

// 32 sensors following 1-day Trend windows while they fill (20,000 records
// so far). "core_share" is the window thread's share of one core at one
// record per sensor and second (its CPU time per round).
void BM_Trend32SensorsLive(benchmark::State& state) {
    Sensors s([](int) { return 20000; }, 20000);
    double seconds = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        s.RestartWhenFull(state);
        const double t0 = threadSeconds();
        s.Round();
        seconds += threadSeconds() - t0;
        ++rounds;
    }
    state.counters["core_share"] = rounds ? seconds / double(rounds) : 0.0;
}

// 32 sensors, each following a full 1-day Trend window (a day and an hour
// of records so far, the sensors a few records apart). The window starts
// exactly a day before the newest record (its end times say so), and its
// lines are mapped from that edge's pixel column, so the columns stay fixed
// in time: most replies reduce only the newest column and one in 73 (a
// column is 73 s here) the whole window. "round_ms" is the mean round in the
// thread's CPU time ("round_wall_ms" on the clock), "full_round_ms" the same
// 32 views redrawn whole in the same run, "ratio" the one to the other,
// "core_share" the window thread's share of one core at one record per
// sensor and second and "whole_per_reply" the share of replies that reduced
// the whole window. Checked in the same run: at most one reply in 20 reduces
// the whole window, and a round costs at most 0.4 of the whole redraw; a
// broken limit fails the case and the program's exit status.
void BM_Trend32SensorsLiveFull(benchmark::State& state) {
    Sensors s([](int n) { return 86400 + 3600 + 7 * n; }, 3000);
    double fullRoundMs = 1e30;
    for (int r = 0; r < 3; ++r) {
        const double t0 = threadSeconds();
        for (auto& v : s.views) {
            v->TrendReduction.Forget();
            v->DrawTrendGraph();
        }
        fullRoundMs = std::min(fullRoundMs, (threadSeconds() - t0) * 1000.0);
    }
    s.WarmUp();
    auto reductions = [&] {
        std::uint64_t whole = 0, part = 0;
        for (auto& v : s.views) {
            whole += v->TrendReduction.FullReductions;
            part += v->TrendReduction.PartReductions;
        }
        return std::pair{whole, part};
    };
    std::uint64_t whole = 0, part = 0;
    double seconds = 0, wall = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        s.RestartWhenFull(state);
        const auto before = reductions();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadSeconds();
        s.Round();
        seconds += threadSeconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++rounds;
        const auto after = reductions();
        whole += after.first - before.first;
        part += after.second - before.second;
    }
    const double roundMs = rounds ? seconds * 1000.0 / double(rounds) : 0.0;
    const double ratio = roundMs / fullRoundMs;
    const double wholePerReply = whole + part ? double(whole) / double(whole + part) : 0.0;
    state.counters["round_ms"] = roundMs;
    state.counters["round_wall_ms"] = rounds ? wall * 1000.0 / double(rounds) : 0.0;
    state.counters["full_round_ms"] = fullRoundMs;
    state.counters["ratio"] = ratio;
    state.counters["core_share"] = roundMs / 1000.0;
    state.counters["whole_per_reply"] = wholePerReply;
    char figures[160];
    std::snprintf(figures, sizeof figures, " (whole_per_reply %.4f, ratio %.3f, round_ms %.2f, full_round_ms %.2f)",
                  wholePerReply, ratio, roundMs, fullRoundMs);
    if (s.views[0]->FirstShownRecord == 0) breakLimit(state, std::string("the window is not full") + figures);
    else if (wholePerReply > kMaxWholePerReply)
        breakLimit(state, std::string("more than one reply in 20 reduced the whole window") + figures);
    else if (ratio > kMaxLiveRoundRatio)
        breakLimit(state, std::string("a live round cost more than 0.4 of redrawing all windows whole") + figures);
}

void cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"lines", "case", "bold"});
    for (int bold : {0, 1})
        for (int lines : {1, 21})
            for (int c : {F, N, H}) b->Args({lines, c, bold});
    b->Args({1, Short, 0});
    b->Args({21, Short, 0});
}

BENCHMARK(BM_TrendView)->Apply(cases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendBaseline)->Apply(cases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendEveryRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendLiveAppend)->ArgName("lines")->Arg(21)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trend32SensorsLive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);
BENCHMARK(BM_Trend32SensorsLiveFull)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

}  // namespace

int main(int argc, char** argv) {
    const int status = benchsupport::runWithApplication(argc, argv);
    return status != 0 ? status : (g_limitBroken ? 1 : 0);
}
