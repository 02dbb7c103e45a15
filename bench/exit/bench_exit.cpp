// The time from one termination request (SIGTERM) to the exit of the built
// main program whose sensors all measure the shipped Trend recipe against
// the simulated units: with one unit and with 32. The 32 units are stopped
// and closed side by side, so their exit should take little longer than
// one unit's; the counter "ratio" of the 32-unit case is its time over the
// one-unit time measured in the same run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/program_run.h"
#include "tools/sensorsim/sim_engine.h"

namespace {

double g_oneUnitSeconds = 0;

std::string makeFolder() {
    char tmpl[] = "/tmp/corvane_bench_exit_XXXXXX";
    return std::string(mkdtemp(tmpl)) + "/";
}

// One run: `units` sensors measuring, one SIGTERM; the seconds to the
// exit, or a negative value when the run failed.
double timeExit(int units, std::string& why) {
    const std::string dir = makeFolder();
    sensorsim::SimEngine sim;
    const std::string ports = testsupport::trendUnitsMeasuringFromStart(dir, sim, units, 7);
    double took = -1;
    QProcess p;
    if (ports.empty()) {
        why = "the simulated units did not start";
    } else if (!testsupport::startMainProgram(
                   p, testsupport::programEnvironment(dir, dir + "home/", dir + "rt/", ports))) {
        why = "the program did not start";
    } else if (!testsupport::waitFor([&] { return testsupport::unitsMeasuring(sim, units); },
                                     std::chrono::seconds(600))) {
        why = "not every unit measures";
    } else {
        const auto t0 = std::chrono::steady_clock::now();
        p.terminate();
        if (p.waitForFinished(120000) && p.exitCode() == 0)
            took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        else
            why = "the program did not end cleanly";
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(10000);
    }
    sim.stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return took;
}

void BM_ExitAfterTermination(benchmark::State& state) {
    const int units = int(state.range(0));
    for (auto _ : state) {
        std::string why;
        const double s = timeExit(units, why);
        if (s < 0) {
            state.SkipWithError(why.c_str());
            return;
        }
        state.SetIterationTime(s);
        if (units == 1)
            g_oneUnitSeconds = s;
        else if (g_oneUnitSeconds > 0)
            state.counters["ratio"] = s / g_oneUnitSeconds;
    }
}
BENCHMARK(BM_ExitAfterTermination)->Arg(1)->Arg(32)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
