// Cost of processing one Scan reply (300 points, 100 calculated values) and
// one Trend reply (20 channels, ratios, background) into a record, each as a
// ratio to a plain decode of the same reply into floats measured in the same
// run ("ratio" counter). The memory benchmark reports the resident memory of
// 300,000 processed Trend replies as a ratio to as many records made
// directly ("memory_ratio"); each side runs in its own child process.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "acquisition/acquisition.h"
#include "acquisition/reply_values.h"
#include "document/varnix_doc.h"
#include "sensorlink/connect/doc_commands.h"

namespace {

std::string sumTail(std::string body) {
    body += "0,0,";
    unsigned s = 0;
    for (unsigned char c : body) s += c;
    char b[8];
    std::snprintf(b, sizeof b, "%04X", s & 0xFFFF);
    return body + b + "\r\n";
}

std::string scanReply() {
    std::string b = "#01";
    for (int m = 1; m <= 300; ++m) {
        char f[8];
        std::snprintf(f, sizeof f, "%03d%02d,", 100 + m % 800, 9 + m % 5);
        b += f;
    }
    return sumTail(b + "2504,123,000,");
}

std::string trendReply() {
    std::string b = "#01";
    for (int k = 0; k < 20; ++k) {
        char f[8];
        std::snprintf(f, sizeof f, "%03d%02d,", 120 + 37 * k, 9 + k % 3);
        b += f;
    }
    return sumTail(b + "2504,123,000,");
}

// The plain baseline: every number field of the reply into a float.
float plainDecode(const char* r, int points) {
    float out[400];
    for (int l = 0; l < points; ++l) out[l] = static_cast<float>(acq::ParseCurrent5(r + 3 + 6 * l));
    const int e = 6 * points + 3;
    out[points] = static_cast<float>(acq::ParseTotal4(r + e));
    out[points + 1] = static_cast<float>(acq::ParseVolts3(r + e + 5));
    out[points + 2] = static_cast<float>(acq::ParseVolts3(r + e + 9));
    float s = 0;
    for (int i = 0; i < points + 3; ++i) s += out[i];
    return s;
}

std::unique_ptr<CVarnixMVXDoc> scanDoc() {
    auto d = std::make_unique<CVarnixMVXDoc>();
    d->SensorNumber = 1;
    d->MeasurementMode = 1;
    auto& r = d->AppliedRecipe;
    r.mode = 1;
    r.scanFirstMass = 1;
    r.scanLastMass = 300;
    r.totalPressureOn = 1;
    r.calcActive = 1;
    for (int k = 0; k < 100; ++k) {
        auto& c = r.calcDefinitions[k];
        c.defined = 1;
        std::snprintf(c.formula, sizeof c.formula, k % 2 ? "SUM(%d,%d)/B" : "(A+B)*2/C-1", 1 + k, 50 + k);
        c.operand[0] = 1 + k;
        c.operand[1] = 28;
        c.operand[2] = -1;
    }
    return d;
}

std::unique_ptr<CVarnixMVXDoc> trendDoc() {
    auto d = std::make_unique<CVarnixMVXDoc>();
    d->SensorNumber = 1;
    d->MeasurementMode = 2;
    auto& r = d->AppliedRecipe;
    r.mode = 2;
    for (int c = 0; c < 20; ++c) {
        r.channelOn[c] = 1;
        r.channelMass[c] = static_cast<std::int16_t>(2 + 2 * c);
    }
    r.totalPressureOn = 1;
    r.ratio1On = r.ratio2On = 1;
    r.ratio1Numerator = 28;
    r.ratio1Denominator = 32;
    r.ratio2Numerator = 18;
    r.ratio2Denominator = 1000;
    d->Extension<sensorconnect::ConnectDocState>().BackgroundFlag = 1;
    return d;
}

struct BgHost : acq::AcqHost {
    int backgroundMassNo() override { return 40; }
};
BgHost g_host;

template <class Fn>
double nanosPer(int n, Fn&& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) fn(i);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / n;
}

void runPair(benchmark::State& state, CVarnixMVXDoc& d, const std::string& reply, int points) {
    acq::AcqEnv env;
    env.host = &g_host;
    acq::SetAcqEnv(d, env);
    std::memcpy(d.ReplyBuffer, reply.data(), reply.size());
    const int len = static_cast<int>(reply.size());
    double plain = 0, processed = 0;
    constexpr int kReps = 2000;
    for (auto _ : state) {
        float sink = 0;
        plain += nanosPer(kReps, [&](int) { sink += plainDecode(d.ReplyBuffer, points); });
        benchmark::DoNotOptimize(sink);
        processed += nanosPer(kReps, [&](int i) {
            // A list that never fills: the record slot is reused.
            if (d.RecordCount >= 1000) d.ResetForNewMeasurement();
            d.RequestTick = static_cast<std::uint32_t>(i);
            if (acq::CheckDataReply(d, len, 0) == 0) acq::ProcessReceivedData(d);
        });
    }
    state.counters["plain_ns"] = plain / state.iterations();
    state.counters["processed_ns"] = processed / state.iterations();
    state.counters["ratio"] = processed / plain;
}

void BM_ScanReplyVsPlainDecode(benchmark::State& state) {
    auto d = scanDoc();
    runPair(state, *d, scanReply(), 300);
}

void BM_TrendReplyVsPlainDecode(benchmark::State& state) {
    auto d = trendDoc();
    runPair(state, *d, trendReply(), 20);
}

long residentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Resident growth (kB) of `fn` run in a child process; `fn` returns the
// resident size while its data still lives.
template <class Fn>
long childGrowth(Fn&& fn) {
    int p[2];
    if (pipe(p) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        // Free heap kept from earlier benchmarks would be reused unseen.
        malloc_trim(0);
        const long before = residentKb();
        long grown = fn() - before;
        if (write(p[1], &grown, sizeof grown) != sizeof grown) _exit(1);
        _exit(0);
    }
    close(p[1]);
    long grown = -1;
    if (read(p[0], &grown, sizeof grown) != sizeof grown) grown = -1;
    close(p[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return grown;
}

void BM_TrendMemoryVsBareRecords(benchmark::State& state) {
    constexpr int kReplies = 300000;
    long processed = 0, bare = 0;
    for (auto _ : state) {
        processed = childGrowth([] {
            auto d = trendDoc();
            acq::AcqEnv env;
            env.host = &g_host;
            acq::SetAcqEnv(*d, env);
            const std::string reply = trendReply();
            std::memcpy(d->ReplyBuffer, reply.data(), reply.size());
            for (int i = 0; i < kReplies - 1; ++i) {
                d->RequestTick = static_cast<std::uint32_t>(i);
                if (acq::CheckDataReply(*d, 146, 0) == 0) acq::ProcessReceivedData(*d);
            }
            return residentKb();  // before the records are freed
        });
        bare = childGrowth([] {
            auto d = trendDoc();
            const int n = acq::TrendValueCountOf(*d);
            for (int i = 0; i < kReplies - 1; ++i) d->AllocateRecord(i, n);
            return residentKb();  // before the records are freed
        });
    }
    state.counters["processed_kB"] = double(processed);
    state.counters["bare_kB"] = double(bare);
    state.counters["memory_ratio"] = bare > 0 ? double(processed) / double(bare) : 0.0;
}

}  // namespace

BENCHMARK(BM_ScanReplyVsPlainDecode)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendReplyVsPlainDecode)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendMemoryVsBareRecords)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
