// Each measurement comes with its baseline in the same run; the ratios are
// printed at the end:
//   BM_CycleEightSensors    one cycle of 8 sensors without its sleep, board in
//                           memory, against the 100 ms period (< 1 %)
//   BM_CycleFailingWrites   the same cycle with its 24 writes failing, so 24
//                           log lines with 200 files in the log folder
//   BM_PlainAppends         the same 24 lines appended to a file, opened and
//                           closed per line (the plain baseline); the failing
//                           cycle against the period (< 5 %)
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bridge/bridge_log.h"
#include "bridge/bridge_settings.h"
#include "bridge/cclink_board.h"
#include "bridge/transfer.h"

namespace {

// Source words for the transfer: eightSensors() fills them and getData() reads them.
std::array<std::uint16_t, 65536> g_words{};
// The device letter is ignored, so every device reads the same table. The mask wraps the address
// into the 65536 words.
int getData(char, int address) { return g_words[std::size_t(address) & 0xFFFF]; }
int check() { return 1; }

// The board in memory: a write copies the bytes into the device's buffer.
class MemoryBoard final : public bridge::ICcLinkBoard {
public:
    // Affects WriteDevice only. Open, Reset and ReadLeds keep succeeding, so the failing benchmark
    // still starts with an open board.
    bool failWrites = false;
    int Open(std::uint32_t, int, std::int32_t* path) override {
        *path = 1;
        return 0;
    }
    int Reset(std::int32_t) override { return 0; }
    int WriteDevice(std::int32_t, int, int, int code, int number, std::int32_t* size, const void* data) override {
        if (failWrites)
            return 1;
        // kDevB has its own buffer; any other device code goes to the second one.
        auto& buf = devices_[std::size_t(code == bridge::kDevB ? 0 : 1)];
        // Two bytes per number, wrapped so that at least 1600 bytes remain behind the start; a
        // write must not be longer than that. Number 1000 starts at byte 2000, and number 65000 at
        // 130000 - 129472 = 528.
        const std::size_t at = std::size_t(number) * 2 % (buf.size() - 1600);
        std::memcpy(buf.data() + at, data, std::size_t(*size));
        return 0;
    }
    int ReadLeds(std::int32_t, std::uint16_t* words) override {
        // The caller's buffer must hold at least six words. Only the lowest bit of the first one
        // is set.
        std::memset(words, 0, 6 * sizeof *words);
        words[0] = 1;
        return 0;
    }
    int Close(std::int32_t) override { return 0; }

private:
    std::array<std::vector<unsigned char>, 2> devices_{std::vector<unsigned char>(1 << 17),
                                                       std::vector<unsigned char>(1 << 17)};
};

// Besides returning the settings, this fills g_words as a side effect, so it has to run before the
// first cycle reads them.
bridge::BridgeSettings eightSensors() {
    bridge::BridgeSettings s;
    for (int n = 1; n <= 8; ++n) {
        bridge::BridgeSensor& b = s.Sensor[std::size_t(n - 1)];
        b.Enabled = true;
        // Each sensor gets its own block of 1000 source words, so blocks do not overlap: sensor 8
        // starts at 8000 and its highest address here is 8071.
        b.BaseAddress = std::uint16_t(1000 * n);
        b.PPRatioAddress = std::uint16_t(1000 * n + 40);
        b.PPRatioAlarm2Address = std::uint16_t(1000 * n + 42);
        b.SPAlarmAddress = std::uint16_t(1000 * n + 50);
        b.DorskAlarmAddress = std::uint16_t(1000 * n + 70);
        b.ModeAddress = std::uint16_t(1000 * n + 71);
        b.MassAddress = std::uint16_t(500 * n);
        b.BoardDorskAlarmAddress = std::uint16_t(100 * n);
        b.Lifetime = std::uint16_t(10 * n);
        // Fills words 0 to 41 of the block, which includes the two at PPRatioAddress. The first 20
        // hold 2 to 21, the rest 0x8000 + 5123 = 37891.
        for (int k = 0; k < 42; ++k)
            g_words[std::size_t(1000 * n + k)] = std::uint16_t(k < 20 ? k + 2 : 0x8000 + 5123);
    }
    return s;
}

// Only the outer folder is created here. The tag folder below it comes into being when LogFolder
// creates its directories.
std::string tempFolder(const char* tag) {
    char tmpl[] = "/tmp/corvane-bench-bridge-XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    return std::string(d ? d : "/tmp") + "/" + tag + "/";
}

void BM_CycleEightSensors(benchmark::State& state) {
    const bridge::BridgeSettings s = eightSensors();
    MemoryBoard board;
    bridge::BridgeLog log;  // off
    std::atomic<int> running{1};
    bridge::TransferThread t(s, board, {&getData, &check}, log, running);
    // Opened once before the loop, so the time per iteration is that of the cycle alone.
    t.OpenBoard();
    for (auto _ : state)
        t.Cycle();
}
BENCHMARK(BM_CycleEightSensors)->Unit(benchmark::kMicrosecond);

// The program folder with 200 log files already in it, so that a log line is written under the
// conditions of a long-used folder. The member initialiser gives the path before the constructor
// body uses it.
struct LogFolder {
    std::string program = tempFolder("prog");
    LogFolder() {
        std::filesystem::create_directories(program + "CCLinkIELog");
        for (int i = 0; i < 200; ++i) {
            char name[64];
            // The names are all different: i = 0 gives C_200101_01.TXT and i = 199 gives
            // C_200804_01.TXT, from 1 + 199 / 28 = 8 and 1 + 199 % 28 = 4.
            std::snprintf(name, sizeof name, "C_%02d%02d%02d_01.TXT", 20, 1 + i / 28, 1 + i % 28);
            std::ofstream(program + "CCLinkIELog/" + name) << std::string(1000, 'x');
        }
    }
    ~LogFolder() { std::filesystem::remove_all(std::filesystem::path(program).parent_path().parent_path()); }
};

void BM_CycleFailingWrites(benchmark::State& state) {
    const bridge::BridgeSettings s = eightSensors();
    // Declared before the log and the transfer, so it is destroyed after them and the folder
    // outlives its users.
    LogFolder folder;
    MemoryBoard board;
    board.failWrites = true;
    bridge::BridgeLog log;
    log.Init(folder.program, 1, 12000000000ULL);
    std::atomic<int> running{1};
    bridge::TransferThread t(s, board, {&getData, &check}, log, running);
    t.OpenBoard();
    for (auto _ : state)
        t.Cycle();
}
BENCHMARK(BM_CycleFailingWrites)->Unit(benchmark::kMicrosecond);

void BM_PlainAppends(benchmark::State& state) {
    LogFolder folder;
    const std::string path = folder.program + "CCLinkIELog/plain.TXT";
    // Formatted before timing starts, so the loop measures only open, write and close for the 3 x
    // 8 = 24 lines.
    std::vector<std::string> lines;
    for (int n = 1; n <= 8; ++n)
        for (const char* item : {"Bit", "Word", "Lifttime"})
            lines.push_back(bridge::FormatLogLine(12, 0, 0, n, item, "Not Write Data(CCLinkIE)"));
    for (auto _ : state) {
        for (const auto& l : lines) {
            // O_APPEND puts each write at the end of the file, which keeps growing from one
            // iteration to the next.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (fd >= 0) {
                benchmark::DoNotOptimize(::write(fd, l.data(), l.size()));
                ::close(fd);
            }
        }
    }
}
BENCHMARK(BM_PlainAppends)->Unit(benchmark::kMicrosecond);

// Prints the usual console table and also keeps each benchmark's time, so that the ratios can be
// worked out once all have run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Aggregates and runs without iterations are left out; with repetitions the last one
        // stays. The time comes in the unit registered with the benchmark, so all three must stay
        // in microseconds for the ratios to hold.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                ns_[r.benchmark_name()] = r.GetAdjustedRealTime() * 1e3 / 1e3;  // in the run's unit (us)
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double periodUs = 100000.0;
        // A benchmark left out by a command line filter reads as 0, so its ratio prints as 0.
        auto at = [this](const char* n) { return ns_.count(n) ? ns_[n] : 0.0; };
        std::printf("\nratios:\n");
        // A cycle of 50 us would print 50 / 100000 = 0.00050.
        std::printf("  cycle of 8 sensors / 100 ms period       %.5f (limit 0.01)\n", at("BM_CycleEightSensors") / periodUs);
        std::printf("  failing cycle / 100 ms period            %.5f (limit 0.05)\n", at("BM_CycleFailingWrites") / periodUs);
        // Without the baseline there is nothing to divide by, so the line is left out.
        if (at("BM_PlainAppends") > 0)
            std::printf("  failing cycle / plain appends of its lines %.2f\n",
                        at("BM_CycleFailingWrites") / at("BM_PlainAppends"));
    }

private:
    std::map<std::string, double> ns_;
};

}  // namespace

// Written out instead of BENCHMARK_MAIN because the run needs RatioReporter.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
