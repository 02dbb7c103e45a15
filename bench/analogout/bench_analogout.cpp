// The analog outputs of one processed sensor-1 Trend reply: the first
// board's channel, the four Ver.2 channels and the status level.
//
//   BoardsRecording   through plant::AnalogBoards on a library that only
//                     keeps the codes, against
//   CodesAlone        the same codes from VoltsToCode alone (aim: at most
//                     2x, no allocation on the board path);
//   BoardsFolder      through the simulated board folder, against
//   AoLinesDirect     writing the same "ao" file directly, one write and
//                     rename per output (aim: at most 1.5x).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "app/varnix_app.h"
#include "plant/analog_out.h"

namespace {

// Allocation counter for the no-allocation check.
std::size_t g_allocations = 0;

// Every call reports success without touching hardware, so BM_BoardsRecording times the board code
// itself. The codes member is public so that the timing loop can hand it to DoNotOptimize.
class RecordingLibrary final : public plant::AioLibrary {
public:
    bool Load() override { return true; }
    long Init(const std::string&, std::int16_t* id) override {
        *id = 1;
        return 0;
    }
    void Exit(std::int16_t) override {}
    long ResetDevice(std::int16_t) override { return 0; }
    void QueryDeviceName(int, std::string& device, std::string& model) override {
        device = "AIO000";
        // The same model that BM_CodesAlone passes to VoltsToCode, so both sides of the comparison
        // convert for the same board.
        model = plant::kModelDa16;
    }
    void SetAoRange(std::int16_t, std::int16_t, std::int16_t) override {}
    // The mask keeps the index within the eight slots: channel 8 would land in slot 0 and channel
    // -1 in slot 7.
    void SingleAo(std::int16_t, std::int16_t channel, long code) override { codes[std::size_t(channel & 7)] = code; }
    void InputDiBit(std::int16_t, std::int16_t, std::int16_t* v) override { *v = 0; }
    void OutputDoBit(std::int16_t, std::int16_t, std::int16_t) override {}
    std::array<long, 8> codes{};
};

// One reply's values: the first board's channel and CH1..CH4.
constexpr float kValues[5] = {3.2e-7f, 1e-10f, 4.5e-9f, 2e-12f, 7.7e-7f};

void setUp(CVarnixMVXApp& app) {
    std::strcpy(app.DeviceName, "AIO000");
    app.AnaOutFlag = 1;
    app.AnaOut2Flag = 1;
    app.AnaOutChannelRange[1] = -7;
    // Channels count from 1 here, while OutputLogPressure in reply() is called with 0..3 for the
    // same four outputs.
    for (int ch = 1; ch <= 4; ++ch) app.AnaOut2Ch[std::size_t(ch)].OutFlag = 1;
}

// Six outputs in all: one on the first board, four logarithmic ones and the status level.
// BM_AoLinesDirect loops six times to match, so a change here needs the same change there.
void reply(plant::AnalogBoards& b) {
    b.Ver1().OutputPressure(kValues[0], 1);
    for (int k = 0; k < 4; ++k) b.Ver2().OutputLogPressure(kValues[k + 1], k);
    b.Ver2().OutputStatusLevel(4, 4);
}

void BM_BoardsRecording(benchmark::State& state) {
    CVarnixMVXApp app;
    setUp(app);
    RecordingLibrary lib;
    plant::AnalogBoards boards(app, lib, nullptr);
    boards.OpenFirst();
    boards.OpenVer2();
    // Read after both boards are open, so their setup is not counted. The counter reported below
    // is the total over all iterations, not a figure per reply.
    const std::size_t before = g_allocations;
    for (auto _ : state) {
        reply(boards);
        benchmark::DoNotOptimize(lib.codes);
    }
    state.counters["allocations"] = double(g_allocations - before);
}
BENCHMARK(BM_BoardsRecording);

void BM_CodesAlone(benchmark::State& state) {
    // Built once outside the loop, so that making the string does not add to the conversion time.
    const std::string model = plant::kModelDa16;
    std::array<long, 8> codes{};
    for (auto _ : state) {
        const float v0 = kValues[0];
        // Linear output, clamped to 0 V at 1e-14 and below and to 10 V at 1e-6 and above. The
        // first value gives 3.2e-7 / 1e-7 = 3.2 V.
        codes[0] = plant::VoltsToCode(v0 <= 1e-14f ? 0.0f : v0 >= 1e-6f ? 10.0f : v0 / 1e-7f, model);
        for (int k = 0; k < 4; ++k) {
            const float v = kValues[k + 1];
            // Logarithmic output of 1 V per decade: 1e-10 gives -10 + 15 = 5 V. The clamps meet
            // the curve at both ends, since 1e-14 gives 1 V and 1e-5 gives 10 V. Slot 0 is reused
            // here, so six conversions fill five slots.
            codes[std::size_t(k)] = plant::VoltsToCode(
                v <= 1e-14f ? 1.0f : v >= 1e-5f ? 10.0f : float(std::log10(double(v)) + 15.0), model);
        }
        codes[4] = plant::VoltsToCode(4.0f, model);
        benchmark::DoNotOptimize(codes);
    }
}
BENCHMARK(BM_CodesAlone);

std::string boardFolder() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/corvane_bench_aio_XXXXXX";
    return std::string(mkdtemp(tmpl)) + "/";
}

void BM_BoardsFolder(benchmark::State& state) {
    CVarnixMVXApp app;
    setUp(app);
    const std::string dir = boardFolder();
    plant::FolderAioLibrary lib(dir);
    plant::AnalogBoards boards(app, lib, nullptr);
    boards.OpenFirst();
    boards.OpenVer2();
    for (auto _ : state) reply(boards);
    // Runs after the timing loop, so removing the folder does not count.
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BoardsFolder)->Unit(benchmark::kMicrosecond);

void BM_AoLinesDirect(benchmark::State& state) {
    const std::string dir = boardFolder();
    std::array<long, 8> codes{};
    // Channels that are not written keep -1 and still get a line, so each write holds eight lines.
    codes.fill(-1);
    for (auto _ : state) {
        for (int out = 0; out < 6; ++out) {
            // Outputs 4 and 5 share slot 4, which holds 40004 first and 40005 after the last pass.
            codes[std::size_t(out < 5 ? out : 4)] = 40000 + out;
            char text[256];
            int len = 0;
            // A line such as "0 40000" takes 8 bytes with its line end, so the eight lines need at
            // most 64 of the 256 bytes.
            for (int c = 0; c < 8; ++c) len += std::snprintf(text + len, sizeof text - std::size_t(len), "%d %ld\n", c, codes[std::size_t(c)]);
            const std::string tmp = dir + "ao.new", path = dir + "ao";
            if (FILE* f = std::fopen(tmp.c_str(), "w")) {
                std::fwrite(text, 1, std::size_t(len), f);
                std::fclose(f);
            }
            // The new file sits in the same folder, so the rename replaces "ao" in one step and a
            // reader finds either the old or the new content complete.
            std::rename(tmp.c_str(), path.c_str());
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AoLinesDirect)->Unit(benchmark::kMicrosecond);

}  // namespace

// Has to stand outside the unnamed namespace to replace the global operator. It counts allocations
// of the whole program, library code included, which is why the benchmark works with a difference.
void* operator new(std::size_t n) {
    ++g_allocations;
    // malloc(0) may return null, which would look like a failure here, so at least one byte is
    // requested.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// Memory comes from malloc above, so both forms of delete must give it back with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK_MAIN();
