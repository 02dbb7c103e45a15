// The files the connect reads: the SEM adjustment history, the end-of-step
// day and 30-day files and the He calibration settings, from arbitrary bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "document/end_of_step.h"
#include "platform/core/ini_file.h"
#include "sensorlink/connect/connect_rules.h"
#include "sensorlink/connect/doc_commands.h"

namespace {
// The process id in the name keeps fuzzers running side by side from overwriting each other's
// file; the name is built once per process.
std::string scratchPath() {
    static const std::string p = "/tmp/fuzz_connect_files_" + std::to_string(::getpid()) + ".txt";
    return p;
}
}  // namespace

// The same bytes pass through every reader in turn and no result is compared, so only a crash or a
// sanitizer report counts as a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = scratchPath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    // Closing flushes the buffered bytes; the readers open the file by its path and could
    // otherwise find it short.
    std::fclose(f);
    std::vector<sensorconnect::SemAdjustRecord> log;
    sensorconnect::ReadSemAdjustFile(path, log);
    doc::EndOfStepDayStats day;
    doc::EndOfStepReferenceTable ref = {};
    doc::ReadEndOfStepDayFile(path, day, ref);
    doc::EndOfStepHistoryTable history;
    doc::ReadEndOfStepHistoryFile(path, history);
    const plat::IniDocument ini = plat::IniDocument::load(path);
    // Without a SetDate key the check still runs, on two equal dates.
    const std::string setDate = ini.getString("Sensor1", "SetDate", "2024/01/02");
    sensorconnect::CheckHeCalibrationDate(setDate, "2024/01/02");
    std::remove(path.c_str());
    return 0;
}
