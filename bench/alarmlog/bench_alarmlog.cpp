// 10,000 status lines into the alarm log: an empty folder against a folder
// that already holds 2,000 old log files. The purge reads the folder only
// when something may have changed, so the second stays within twice the
// first.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/varnix_app.h"
#include "plant/alarm_log.h"

namespace {

std::string freshFolder(const char* tag) {
    char tmpl[] = "/tmp/bench-alarmlog-XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    std::string dir = std::string(d ? d : "/tmp") + "/" + tag + "/";
    std::filesystem::create_directories(dir);
    return dir;
}

void writeLines(benchmark::State& state, int oldFiles) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::string dir = freshFolder(oldFiles ? "full" : "empty");
        std::ofstream(dir + "CorvaneRGA.INI") << "[ALMLOG]\nALogDirSize=4000000000\n";
        std::filesystem::create_directories(dir + "AlarmLog");
        for (int i = 0; i < oldFiles; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "AlarmLog/A_25%02d%02d_%02d.TXT", 1 + i % 12, 1 + i % 28, 1 + i / 336);
            std::ofstream(dir + name) << "old line\r\n";
        }
        CVarnixMVXApp app;
        plant::CLog log(2, app, {dir, dir + "CorvaneRGA.INI", {}});
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i)
            log.WriteStatusEvent(1 + i % 32, 10, true, 0);
        state.PauseTiming();
        std::filesystem::remove_all(std::filesystem::path(dir).parent_path().parent_path());
        state.ResumeTiming();
    }
}

void BM_AlarmLinesEmptyFolder(benchmark::State& state) { writeLines(state, 0); }
void BM_AlarmLinesBeside2000Files(benchmark::State& state) { writeLines(state, 2000); }

BENCHMARK(BM_AlarmLinesEmptyFolder)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AlarmLinesBeside2000Files)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
