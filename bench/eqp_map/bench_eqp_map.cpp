// Painting "EQP MAP" with a 4000 x 3000 plant picture and 32 markers, as a
// ratio over a plain copy of the same picture region into the same surface,
// both measured in this run ("x_plain"; target: within 1.5x).
#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "mainframe/eqp_map.h"
#include "platform/core/text_file.h"
#include "platform/ui/dc.h"
#include "platform/ui/prompts.h"

using namespace plat::ui;

namespace {

// Returns the folder path with a trailing slash, because file names are appended to it directly.
// The process id in the name keeps concurrent runs apart.
std::string makeFolder() {
    const std::string dir = (std::filesystem::temp_directory_path() / ("eqpbench" + std::to_string(::getpid()))).string() + "/";
    std::filesystem::create_directories(dir);
    QImage pic(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < 3000; ++y)
        for (int x = 0; x < 4000; ++x)
            pic.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    pic.save(QString::fromStdString(dir + "plant.bmp"));
    std::string ini = "[EQPMAP]\nFILENAME=" + dir + "plant.bmp\n";
    // Markers stand eight to a row, 100 apart: n = 10 gives X = 20 + 1 * 100 = 120 and Y = 20 + 1
    // * 100 = 120.
    for (int n = 1; n <= 32; ++n)
        ini += "[SENSOR" + std::to_string(n) + "]\nACTIVE=1\nX=" + std::to_string(20 + (n - 1) % 8 * 100) +
               "\nY=" + std::to_string(20 + (n - 1) / 8 * 100) + "\n";
    if (!plat::writeFileAtomic(dir + "EQPMAP.INI", ini))
        std::abort();
    return dir;
}

double ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void BM_PaintEqpMap(benchmark::State& state) {
    const std::string dir = makeFolder();
    CEqpMapDlg::Sources src;
    // Even numbers count as connected, so the 32 markers split into 16 of each state.
    src.connected = [](int s) { return s % 2 == 0; };
    src.chamberName = [](int s) { return "PM" + std::to_string(s); };
    CEqpMapDlg map(dir, src);
    map.Create(nullptr, false);
    map.resize(1400, 900);
    map.Layout();
    map.OnScroll(1072, SB_THUMBPOSITION, 500);
    const Rect a = map.MapArea();
    QImage surface = MakeOffscreen(1400, 900);
    double plain = 0, painted = 0;
    for (auto _ : state) {
        // The plain copy runs with the benchmark's timer paused, so the reported time covers Paint
        // alone; the ratio comes from the separate steady_clock sums. Alternating the two in each
        // pass exposes both to the same machine load.
        state.PauseTiming();
        auto t0 = std::chrono::steady_clock::now();
        {
            // The inner block destroys the DC before the clock is read, so its setup and teardown
            // count on both sides.
            DC dc(&surface);
            dc.BitBlt(a.left, a.top, a.Width(), a.Height(), map.Picture(), map.ScrollX(), map.ScrollY());
        }
        plain += ms(t0);
        state.ResumeTiming();
        t0 = std::chrono::steady_clock::now();
        {
            DC dc(&surface);
            map.Paint(dc);
        }
        painted += ms(t0);
    }
    // Ratio of the totals over all passes: 26 ms painted against 20 ms plain gives 1.3.
    state.counters["x_plain"] = plain > 0 ? painted / plain : 0;
    state.counters["area_px"] = double(a.Width()) * a.Height();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PaintEqpMap)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform plugin on construction; a value already
    // set is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ScriptedBackend prompts;
    SetPromptBackend(&prompts);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Detached while prompts still exists, so no pointer to the dead local remains.
    SetPromptBackend(nullptr);
    return 0;
}
