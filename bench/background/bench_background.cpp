// Background subtraction and its restore over 1,000,000 Trend records of 20
// values, next to a plain copy of the same values in the same run.
// Counter "vs_copy": the operation's time divided by that baseline.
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

double g_copySeconds = 0;

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Every record's values, time stamp and elapsed time into one flat block.
void BM_PlainCopy(benchmark::State& state) {
    CVarnixMVXDoc& d = document();
    std::vector<float> values(std::size_t(kRecords) * kValues);
    std::vector<std::int64_t> stamps(kRecords);
    std::vector<double> elapsed(kRecords);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kRecords; ++i) {
            const CMVXData* r = d.Records[i];
            std::memcpy(&values[std::size_t(i) * kValues], r->Values(), sizeof(float) * kValues);
            stamps[std::size_t(i)] = r->TimeStamp;
            elapsed[std::size_t(i)] = r->ElapsedSeconds;
        }
        benchmark::DoNotOptimize(values.data());
        g_copySeconds = since(t0);
        state.SetIterationTime(g_copySeconds);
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
        d.FreeBackgroundCopy();
    }
}

}  // namespace

BENCHMARK(BM_PlainCopy)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Subtract)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
