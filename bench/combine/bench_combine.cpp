// Combining 10 Trend files of 200,000 records, given newest first and oldest
// first, next to opening the same files one after another in the same run.
// Counter "vs_open": the combine's time divided by that baseline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/varnix_doc.h"
#include "mainframe/combine_files.h"

namespace {

constexpr int kFiles = 10;
constexpr int kRecords = 200000;
constexpr int kValues = 20;
constexpr std::int64_t kStart = 1704164645;

// BENCH_DIR chooses the disk to measure on; /tmp is used when it is not set.
std::string folder() {
    const char* env = std::getenv("BENCH_DIR");
    return std::string(env ? env : "/tmp") + "/";
}

std::string pathOf(int i) { return folder() + "combine_" + std::to_string(i) + ".kzt"; }

// Files i = 0..9, each starting an hour after the previous one ended.
void writeFiles() {
    // Each benchmark calls writeFiles() first, so any one of them can run alone; the flag makes
    // sure the files are written once per process.
    static bool written = false;
    if (written)
        return;
    for (int i = 0; i < kFiles; ++i) {
        // A new document per file, so only one file's records are in memory at a time.
        CVarnixMVXDoc d;
        d.SensorNumber = 1;
        d.MeasurementMode = 2;
        d.Recipe().setU8(doc::rcp::Mode, 2);
        d.TrendValueCount = kValues;
        // Records are one second apart, so a file spans kRecords seconds and the extra 3600 leave
        // the gap: file 1 starts 203600 s after file 0. The time ranges therefore never overlap.
        const std::int64_t start = kStart + std::int64_t(i) * (kRecords + 3600);
        for (int k = 0; k < kRecords; ++k) {
            d.AllocateRecord(k, kValues);
            CMVXData* r = d.Record(k);
            r->TimeStamp = start + k;
            r->ElapsedSeconds = k;
            for (int j = 0; j < kValues; ++j)
                r->Values()[j] = 1e-10f * float(j + 1);
            std::strcpy(r->LotText, "LOT-0001");
        }
        // Set once all records are filled and before saving.
        d.RecordCount = kRecords;
        d.StartTime = start;
        d.OnSaveDocument(pathOf(i));
    }
    written = true;
}

// Owns every open document, keyed by the plain pointer that the combining code works with. A
// pointer is dead once CloseDocument has been called on it.
class Host : public mf::CombineHost {
public:
    std::map<CVarnixMVXDoc*, std::unique_ptr<CVarnixMVXDoc>> open;
    CVarnixMVXDoc* OpenDocument(const std::string& path) override {
        auto d = std::make_unique<CVarnixMVXDoc>();
        if (!d->OnOpenDocument(path))
            return nullptr;
        // Taken before the move, which leaves d empty.
        CVarnixMVXDoc* raw = d.get();
        open[raw] = std::move(d);
        return raw;
    }
    void CloseDocument(CVarnixMVXDoc* d) override { open.erase(d); }
};

// Written by BM_OpenOneAfterAnother and read by combine(), so the baseline has to run first.
double g_openSeconds = 0;

template <class F>
double timed(F f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_OpenOneAfterAnother(benchmark::State& state) {
    writeFiles();
    for (auto _ : state) {
        // Outside the timed part, so freeing the ten documents when it goes out of scope is not
        // measured. Until then all ten stay open together.
        Host host;
        g_openSeconds = timed([&] {
            for (int i = 0; i < kFiles; ++i)
                if (!host.OpenDocument(pathOf(i)))
                    state.SkipWithError("open failed");
        });
        state.SetIterationTime(g_openSeconds);
    }
}

void combine(benchmark::State& state, bool newestFirst) {
    writeFiles();
    std::vector<std::string> paths;
    // With newestFirst the index runs 9, 8, ... 0, otherwise 0 to 9.
    for (int i = 0; i < kFiles; ++i)
        paths.push_back(pathOf(newestFirst ? kFiles - 1 - i : i));
    double seconds = 0;
    int records = 0;
    for (auto _ : state) {
        Host host;
        seconds = timed([&] {
            if (mf::CombineDataFiles(paths, host) != mf::CombineResult::Combined)
                state.SkipWithError("combine failed");
        });
        // Taken from the first document the host still holds, or 0 when none is left. Reading it
        // lies outside the measured time.
        records = host.open.empty() ? 0 : host.open.begin()->first->RecordCount;
        state.SetIterationTime(seconds);
    }
    state.counters["records"] = records;
    // Left out when the baseline was filtered away, since there is then no time to divide by.
    if (g_openSeconds > 0)
        state.counters["vs_open"] = seconds / g_openSeconds;
}

void BM_CombineOldestFirst(benchmark::State& state) { combine(state, false); }
void BM_CombineNewestFirst(benchmark::State& state) { combine(state, true); }

}  // namespace

// Benchmarks run in the order they are registered, so this one must stay ahead of the two that
// divide by its time.
BENCHMARK(BM_OpenOneAfterAnother)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CombineOldestFirst)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CombineNewestFirst)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
