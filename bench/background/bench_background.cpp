// Background subtraction and its restore over 1,000,000 Trend records of 20
// values, next to a plain copy of the same values in the same run.
// Counter "vs_copy": the operation's time divided by that baseline;
// "vs_touched": divided by the copy into memory made before timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "document/varnix_doc.h"

namespace {

constexpr int kRecords = 1000000;
constexpr int kValues = 20;

CVarnixMVXDoc& document() {
    static std::unique_ptr<CVarnixMVXDoc> d = [] {
        auto doc = std::make_unique<CVarnixMVXDoc>();
        doc->MeasurementMode = 2;
        doc->TrendValueCount = kValues;
        for (int i = 0; i < kRecords; ++i) {
            doc->AllocateRecord(i, kValues);
            CMVXData* r = doc->Record(i);
            r->TimeStamp = 1704164645 + i;
            r->ElapsedSeconds = i;
            for (int k = 0; k < kValues; ++k)
                r->Values()[k] = 1e-10f * float((i % 97) + k + 1);
        }
        doc->RecordCount = kRecords;
        return doc;
    }();
    return *d;
}

double g_copySeconds = 0;      // the plain copy, memory included
double g_touchedSeconds = 0;   // the same copy into memory made beforehand

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct FlatCopy {
    std::vector<float> values;
    std::vector<std::int64_t> stamps;
    std::vector<double> elapsed;
    void fill(const CVarnixMVXDoc& d) {
        for (int i = 0; i < kRecords; ++i) {
            const CMVXData* r = d.Records[i];
            std::memcpy(&values[std::size_t(i) * kValues], r->Values(), sizeof(float) * kValues);
            stamps[std::size_t(i)] = r->TimeStamp;
            elapsed[std::size_t(i)] = r->ElapsedSeconds;
        }
        benchmark::DoNotOptimize(values.data());
    }
};

// The baseline: every record's values, time stamp and elapsed time copied
// into one new flat block, as plain code keeping a copy would do. Getting the
// memory is part of making a copy, so it is timed, as it is in the
// subtraction.
void BM_PlainCopy(benchmark::State& state) {
    CVarnixMVXDoc& d = document();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        FlatCopy c;
        c.values.resize(std::size_t(kRecords) * kValues);
        c.stamps.resize(kRecords);
        c.elapsed.resize(kRecords);
        c.fill(d);
        g_copySeconds = since(t0);
        state.SetIterationTime(g_copySeconds);
        state.PauseTiming();
        c = FlatCopy{};
        state.ResumeTiming();
    }
}

// For comparison only: the same copy into memory that was made and touched
// before timing, which leaves out what the kernel costs for fresh memory.
void BM_PlainCopyIntoTouched(benchmark::State& state) {
    CVarnixMVXDoc& d = document();
    FlatCopy c;
    c.values.resize(std::size_t(kRecords) * kValues);
    c.stamps.resize(kRecords);
    c.elapsed.resize(kRecords);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        c.fill(d);
        g_touchedSeconds = since(t0);
        state.SetIterationTime(g_touchedSeconds);
    }
}

void BM_Subtract(benchmark::State& state) {
    CVarnixMVXDoc& d = document();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int done = d.SubtractBackground(kRecords / 2);
        const double s = since(t0);
        state.SetIterationTime(s);
        state.counters["vs_copy"] = s / g_copySeconds;
        state.counters["vs_touched"] = s / g_touchedSeconds;
        state.PauseTiming();
        d.RestoreBackgroundCopy();
        d.FreeBackgroundCopy();
        state.ResumeTiming();
        if (done != 1)
            state.SkipWithError("subtraction failed");
    }
}

void BM_Restore(benchmark::State& state) {
    CVarnixMVXDoc& d = document();
    for (auto _ : state) {
        state.PauseTiming();
        d.SubtractBackground(kRecords / 2);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        d.RestoreBackgroundCopy();
        const double s = since(t0);
        state.SetIterationTime(s);
        state.counters["vs_copy"] = s / g_copySeconds;
        state.counters["vs_touched"] = s / g_touchedSeconds;
        d.FreeBackgroundCopy();
    }
}

}  // namespace

BENCHMARK(BM_PlainCopy)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopyIntoTouched)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Subtract)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
