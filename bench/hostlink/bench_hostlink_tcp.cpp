// One TAVIK sample line written into the link's ring (AddResultLine) against
// the floor of formatting the same fields with one snprintf; both count the
// heap allocations they make (none expected). The memory the link adds to
// the program (TavikFlag 1 against 0) is reported as a counter.
//
// Limits: AddResultLine at most 2x the snprintf floor, 0 allocations; the
// link at most 12 MB.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "app/varnix_app.h"
#include "document/mvx_data.h"
#include "document/varnix_doc.h"
#include "plant/tavik_tcp.h"

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Rig {
    CVarnixMVXApp app;
    std::unique_ptr<CVarnixMVXDoc> doc = std::make_unique<CVarnixMVXDoc>();
    std::unique_ptr<plant::CTavikTcp> link;
    Rig() {
        CVarnixMVXDoc& d = *doc;
        d.SensorNumber = 1;
        d.MeasurementMode = 2;
        d.AppliedRecipe.totalPressureOn = 1;
        d.AppliedRecipe.analog1On = 1;
        d.AnalogInput[0].DataType = 1;
        for (int ch = 0; ch < 12; ++ch)
            d.AppliedRecipe.channelOn[ch] = 1;
        for (int r = 0; r < 3; ++r) {
            CMVXData* rec = d.Records.allocate(r, 14);
            for (int i = 0; i < 14; ++i)
                rec->Values()[i] = 1.2345e-6f * float(i + 1);
            rec->TimeStamp = 1797000000 + r;
        }
        d.RecordCount = 3;
        link = std::make_unique<plant::CTavikTcp>(app, "/nonexistent/CorvaneRGA.INI", "/nonexistent/", nullptr);
    }
};

void BM_AddResultLine(benchmark::State& state) {
    Rig rig;
    const long before = g_allocations.load();
    for (auto _ : state) {
        rig.link->AddResultLine(*rig.doc);
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = double(g_allocations.load() - before);
}
BENCHMARK(BM_AddResultLine);

// The same fields formatted by one snprintf into a fixed buffer.
void BM_SnprintfFields(benchmark::State& state) {
    Rig rig;
    char out[250];
    const CMVXData* r = rig.doc->Record(2);
    const float* v = r->Values();
    const long before = g_allocations.load();
    for (auto _ : state) {
        std::snprintf(out, sizeof out,
                      "%02d:%04d%02d%02d%02d%02d%02d%03d:%.2E:%+.3f:%s:CH01_%.2E:CH02_%.2E:CH03_%.2E:CH04_%.2E:"
                      "CH05_%.2E:CH06_%.2E:CH07_%.2E:CH08_%.2E:CH09_%.2E:CH10_%.2E:CH11_%.2E:CH12_%.2E\r",
                      1, 2026, 12, 12, 9, 30, 0, 500, double(v[12]), double(v[13]), "+1.00E-99", double(v[0]),
                      double(v[1]), double(v[2]), double(v[3]), double(v[4]), double(v[5]), double(v[6]),
                      double(v[7]), double(v[8]), double(v[9]), double(v[10]), double(v[11]));
        benchmark::DoNotOptimize(out);
    }
    state.counters["allocations"] = double(g_allocations.load() - before);
}
BENCHMARK(BM_SnprintfFields);

long residentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// The link object made and every table touched, as a full day of Trend
// records would: the resident growth in MB (TavikFlag 0 makes no link).
void BM_LinkMemory(benchmark::State& state) {
    double mb = 0;
    for (auto _ : state) {
        CVarnixMVXApp app;
        const long before = residentKb();
        auto link = std::make_unique<plant::CTavikTcp>(app, "/nonexistent/CorvaneRGA.INI", "/nonexistent/", nullptr);
        for (int s = 1; s <= 8; ++s)
            for (int r = 1; r <= 300000; r += 512)
                link->StoreRecordMillis(s, r, 1);
        auto doc = std::make_unique<CVarnixMVXDoc>();
        for (int s = 1; s <= 8; ++s) {
            doc->SensorNumber = s;
            CMVXData* rec = doc->Records.allocate(0, 1);
            rec->TimeStamp = 1797000000;
            doc->Records.allocate(1, 1)->TimeStamp = 1797000001;
            doc->RecordCount = 2;
            for (int k = 0; k < 500; ++k) {
                link->AddResultLine(*doc);
                doc->RecordCount = 3;
            }
        }
        mb = double(residentKb() - before) / 1024.0;
        benchmark::DoNotOptimize(link.get());
    }
    state.counters["MB_more_with_TavikFlag_1"] = mb;
}
BENCHMARK(BM_LinkMemory)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
