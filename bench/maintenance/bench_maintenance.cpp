// The maintenance window's command log list: the last 1,000 lines of a
// command log that reached its roll size (1,400,000 bytes), shown in the
// window's list, as a ratio over a plain line read of the same file, both
// measured in this run (target: at most 3x).
#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "calibration/unit_maintenance.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"

namespace {

std::string makeLog() {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("maintbench" + std::to_string(::getpid()) + ".TXT")).string();
    std::ofstream f(path, std::ios::binary);
    std::size_t written = 0;
    for (int i = 0; written < 1400000; ++i) {
        char line[128];
        const int n = std::snprintf(line, sizeof line, "12:34:56.%03d S  #01DP%d%s\r\n", i % 1000, i % 100,
                                    i % 2 ? "[CR][LF]" : " 00001, 00002, 00003, 00004, 00005,");
        f.write(line, n);
        written += std::size_t(n);
    }
    return path;
}

const std::string& logPath() {
    static const std::string p = makeLog();
    return p;
}

class BenchLink final : public calib::UnitServiceLink {
public:
    int Sensor() const override { return 1; }
    int SensorTypeNumber() const override { return 1; }
    std::string ModelName() const override { return "GOF640"; }
    bool SendCommand(const std::string&, const std::string&) override { return true; }
    bool Query(const std::string&, int, std::string&) override { return false; }
    bool ReadMultiLine(const std::string&, std::string& r) override {
        r.clear();
        return true;
    }
    void SetCommErrorBit(bool) override {}
    void LogCommError(const std::string&) override {}
    bool SetRecipeToSensor() override { return true; }
    std::string CommandLogPath() override { return logPath(); }
    int MessageBox(const std::string&, const std::string&, unsigned) override { return 1; }
};

void BM_PlainLineRead(benchmark::State& state) {
    for (auto _ : state) {
        std::ifstream f(logPath(), std::ios::binary);
        std::string line;
        std::size_t n = 0;
        while (std::getline(f, line))
            n += line.size();
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_PlainLineRead)->Unit(benchmark::kMillisecond);

void BM_RebuildCommandLogList(benchmark::State& state) {
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    BenchLink link;
    auto* dlg = new calib::CDlgSensUnitMaint(link, nullptr);
    dlg->Create(nullptr, true);
    for (auto _ : state) {
        dlg->SetDlgItemText(calib::IDC_COMMAND_TEXT, "DP9");
        dlg->OnSend();
        // The unit's pause after a free command is awaited: it is not the
        // list's work, and the next Send waits for it.
        state.PauseTiming();
        while (dlg->SequenceRunning())
            plat::ui::PumpMessagesOnce();
        state.ResumeTiming();
    }
    // The list really holds the log's last lines.
    state.counters["lines"] = dlg->GetCount(calib::IDC_COMMAND_LOG);
    delete dlg;
    plat::ui::SetPromptBackend(nullptr);
}
BENCHMARK(BM_RebuildCommandLogList)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove(logPath());
    return 0;
}
