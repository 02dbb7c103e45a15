// What a measurement start and stop leave outside the window: the automatic
// CSV folder checked before polling, the PLC mode word of a Scan start, the
// plant outputs put at rest by the stop acknowledgement.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "sensorwindow/auto_csv_folder.h"
#include "tests/sensorwindow/sequencer_fake.h"
#include "tests/support/test_env.h"

using namespace sensorwindow;
using swtest::Rig;

namespace {

const char* const kCsvBox = "box File error: CSV data saving file cannot be created. Stop measurement.";

std::ptrdiff_t at(const Rig& r, const std::string& line) {
    const auto it = std::find(r.win.log.begin(), r.win.log.end(), line);
    return it == r.win.log.end() ? -1 : it - r.win.log.begin();
}

// The folder is looked for only where automatic CSV text will be written:
// Scan and Trend, the export switched on, a data-save mode other than NoSave.
TEST(AutoCsvCheck, RunsForScanAndTrendWithExportOnAndSavingData) {
    struct { int mode, flag, saveMode; bool checked; } cases[] = {
        {kScan, 1, 0, true},    {kTrend, 1, 1, true},  {kTrend, 1, 3, true},  {kScan, 1, 3, true},
        {kTrend, 1, 2, false},  {kScan, 1, 2, false},  {kTrend, 0, 0, false}, {kScan, 2, 0, false},
        {kHeLeak, 1, 0, false}, {kAnalog, 1, 0, false},
    };
    for (const auto& c : cases) {
        for (bool folderOk : {true, false}) {
            Rig r(1, c.mode);
            r.measuring(true);
            r.app->Auto_CSV_Save_Flag = c.flag;
            r.doc->Recipe().setU8(doc::rcp::DataSave, std::uint8_t(c.saveMode));
            r.win.csvFolderOk = folderOk;
            r.seq->ApplyMeasurementState(true);
            const std::string where = "mode " + std::to_string(c.mode) + " flag " + std::to_string(c.flag) +
                                      " save " + std::to_string(c.saveMode) + (folderOk ? " folder" : " no folder");
            EXPECT_EQ(r.win.count("csv folder check"), c.checked ? 1 : 0) << where;
            const bool refused = c.checked && !folderOk;
            EXPECT_EQ(r.win.count(kCsvBox), refused ? 1 : 0) << where;
            EXPECT_EQ(r.win.has("stop 1"), refused) << where;
            EXPECT_EQ(r.win.lamps.count(int(Lamp::Measuring)) && r.win.lamps[int(Lamp::Measuring)] == 1, !refused)
                << where;
            if (!c.checked)
                continue;
            // The wait message frames the search; the files come first.
            const auto files = at(r, "start files"), shown = at(r, "message Wait. Searching for folder"),
                       check = at(r, "csv folder check"), closed = at(r, "message closed");
            ASSERT_GE(shown, 0) << where;
            EXPECT_LT(files, shown) << where;
            EXPECT_LT(shown, check) << where;
            EXPECT_LT(check, closed) << where;
            if (refused) {
                // Stopped before the box, and never polled.
                EXPECT_LT(at(r, "stop 1"), at(r, kCsvBox)) << where;
                EXPECT_EQ(r.win.requests, 0) << where;
                EXPECT_EQ(r.win.timers.count(c.mode), 0u) << where;
            } else {
                EXPECT_EQ(r.win.requests, 1) << where;
            }
        }
    }
}

TEST(AutoCsvCheck, MissingFolderUnderAutomaticRemoteHoldsTheSequence) {
    for (int autoMes : {0, 1}) {
        Rig r(1, kTrend);
        r.measuring(true);
        r.app->AutoMesFlag = autoMes;
        r.doc->RemoteModeFlag = 1;
        r.app->Auto_CSV_Save_Flag = 1;
        r.win.csvFolderOk = false;
        r.seq->ApplyMeasurementState(true);
        EXPECT_EQ(r.s().StopAfterFailure, autoMes) << autoMes;
        EXPECT_EQ(r.win.count(kCsvBox), 1) << autoMes;
    }
}

// The file box of the files' own failure is the files' business: a missing
// folder is not looked for after a file that could not be made.
TEST(AutoCsvCheck, NotLookedForAfterAFileFailure) {
    Rig r(1, kTrend);
    r.measuring(true);
    r.app->Auto_CSV_Save_Flag = 1;
    r.win.filesOk = false;
    r.win.csvFolderOk = false;
    r.seq->ApplyMeasurementState(true);
    EXPECT_EQ(r.win.count("csv folder check"), 0);
    EXPECT_EQ(r.win.count(kCsvBox), 0);
    EXPECT_TRUE(r.win.has("stop 1"));
}

TEST(StartOutputs, ModeWordOfTheStartedMeasurement) {
    struct { int mode, scanPlc; const char* word; } cases[] = {
        {kTrend, 0, "mode word 1"}, {kTrend, 1, "mode word 1"}, {kScan, 1, "mode word 2"},
        {kScan, 0, nullptr},        {kHeLeak, 1, nullptr},
    };
    for (const auto& c : cases) {
        Rig r(1, c.mode);
        r.measuring(true);
        r.app->ScanModePLCEnableFlag = c.scanPlc;
        r.seq->ApplyMeasurementState(true);
        int words = 0;
        for (const auto& l : r.win.log) words += l.rfind("mode word", 0) == 0;
        EXPECT_EQ(words, c.word ? 1 : 0) << c.mode << " " << c.scanPlc;
        if (c.word) {
            EXPECT_TRUE(r.win.has(c.word)) << c.mode << " " << c.scanPlc;
        }
    }
}

// Replies processed between the stop request and its acknowledgement may
// drive the host line and analog outputs again: the acknowledgement puts
// them at rest once more, before the data is saved.
TEST(StopOutputs, AcknowledgementPutsOutputsAtRestBeforeSaving) {
    for (int mode : {kScan, kTrend, kAnalog, kHeLeak, kCalibration}) {
        Rig r(3, mode);
        r.s().StopPending = 1;
        r.seq->ApplyMeasurementState(false);
        EXPECT_EQ(r.win.count("outputs at rest 3"), 1) << mode;
        if (mode != kCalibration) {
            EXPECT_LT(at(r, "outputs at rest 3"), at(r, "save 0")) << mode;
        }
    }
}

// The folder as the CSV export resolves the setting.
TEST(AutoCsvFolder, UsableOnlyAsAWritableFolder) {
    namespace fs = std::filesystem;
    const std::string dir = testenv::makeTempDir("csvcheck");
    const std::string program = dir + "prog/";
    fs::create_directories(program + "csv");
    fs::create_directories(dir + "abs");
    std::ofstream(dir + "plain") << "x";
    struct { std::string setting; bool usable; } cases[] = {
        {dir + "abs", true},          {dir + "abs/", true},      {dir + "missing", false},
        {dir + "plain", false},       {"C:\\csv", true},         {"C:\\csv\\", true},
        {"csv", true},                {"C:\\nothere", false},    {"", true},
        {dir + "abs/deeper", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutoCsvFolderUsable(c.setting, program), c.usable) << c.setting;
}

}  // namespace
