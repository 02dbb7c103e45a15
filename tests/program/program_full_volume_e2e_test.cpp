// The real CorvaneRGA program, offscreen, measuring Trend with the shipped
// TVL100M recipe against the simulated unit in this process, while the
// folder it writes to is a small, full file system: a tmpfs mounted in a
// private mount namespace of the program's process. A file that cannot be
// written stops the measurement before the operator is told, once; the
// unit is not kept waiting by the box, and nothing measured is thrown away.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "document/varnix_doc.h"
#include "platform/core/ini_file.h"
#include "platform/ipc/local_channel.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tools/sensorsim/sim_engine.h"

namespace fs = std::filesystem;

using testsupport::readAll;

namespace {

std::vector<std::string> filesWithExtension(const std::string& folder, const std::string& ext) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file() && e.path().extension() == ext)
            out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

bool waitUntil(const std::function<bool()>& f, int seconds) {
    return testsupport::waitFor(f, std::chrono::seconds(seconds));
}

// The program folder from the shipped defaults with the TVL100M Trend recipe
// of slot 62 changed as the recipe editor would store it (`dataSave`: its
// Data Save value; `repeatMinutes` > 0: end mode Repeat after that many
// minutes), the automatic CSV going to `csvFolder` when given; a profile
// connecting sensor 1 to measure at once, its data saved in `dataFolder`
// (the default when empty); the simulated sensor 1 on `ports`.
struct VolumeRun {
    std::string dir, home, runtime, mnt, ports;
    sensorsim::SimEngine sim;
    QProcess p;
    ~VolumeRun() {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(10000);
        }
        sim.stop();
    }
    std::string boxLog() const { return readAll(dir + "box.log"); }
    long replies() {
        long v = 0;
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { v = s.state().totalDataReplies; });
        return v;
    }
    long sent(const std::string& c) {
        const auto all = sim.commands(1);
        return std::count(all.begin(), all.end(), c);
    }
    // A path inside the program's mount namespace.
    std::string inside(const std::string& path) const {
        return "/proc/" + std::to_string(p.processId()) + "/root" + path;
    }
};

void prepare(VolumeRun& r, const char* name, int dataSave, int repeatMinutes, bool csvOnVolume, bool dataOnVolume,
             const std::string& answers) {
    r.dir = testenv::makeTempDir(name);
    r.home = r.dir + "home/";
    r.runtime = r.dir + "rt/";
    r.mnt = r.dir + "small";
    testsupport::makeProgramHome(r.home, r.runtime);
    fs::create_directories(r.mnt);
    setenv("XDG_RUNTIME_DIR", r.runtime.c_str(), 1);
    {
        plat::IniDocument ini = plat::IniDocument::load(r.home + "CorvaneRGA.INI");
        const std::string a = ini.getString("RCP", "RCP62A", "", 256);
        const std::string headA = "TVL100M Trend,1,0,2,70,1,1,0,";
        ASSERT_EQ(a.rfind(headA + "0,", 0), 0u) << a;
        std::string edited = a;
        edited.replace(headA.size(), 1, std::to_string(dataSave));
        ini.setString("RCP", "RCP62A", edited);
        if (repeatMinutes > 0) {
            const std::string d = ini.getString("RCP", "RCP62D", "", 256);
            const std::string headD = "0,0,1,10,";
            ASSERT_EQ(d.rfind(headD + "0,0,", 0), 0u) << d;
            ini.setString("RCP", "RCP62D", headD + "2," + std::to_string(repeatMinutes) + "," + d.substr(headD.size() + 4));
        }
        if (csvOnVolume) {
            ini.setString("AUTO_CSV_SAVE", "Auto_CSV_Save_Flag", "1");
            ini.setString("AUTO_CSV_SAVE", "Auto_CSV_Save_Path", r.mnt);
        }
        ASSERT_TRUE(ini.save(r.home + "CorvaneRGA.INI"));
    }
    {
        std::ofstream profile(r.dir + "profile.ini");
        profile << "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:62\nStart=i:2\n";
        if (dataOnVolume)
            profile << "SaveFolder=s:" << r.mnt << "/S1/\n";
    }
    std::ofstream(r.dir + "answers.txt") << answers;
    r.ports = testsupport::startSimOnFreePorts(r.sim, 1, 5);
    ASSERT_TRUE(r.sim.running());
    testsupport::giveSensorType(r.sim, 1, "TVL100M,1,1,100,0,1,10,800,20,1500,1,2,0,1,70,70,0,1,60");
}

void start(VolumeRun& r, long room) {
    ASSERT_TRUE(testsupport::startMainProgram(r.p, testsupport::programEnvironment(r.dir, r.home, r.runtime, r.ports),
                                              {"-nologo"}, testsupport::smallVolumeCommand(r.mnt, room)));
}

// After the stop no more data is asked for: the replies stand still.
void expectNoMoreReplies(VolumeRun& r) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long then = r.replies();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    EXPECT_EQ(r.replies(), then);
}

struct CsvCase {
    const char* name;
    long room;         // free bytes of the CSV volume at the start
    bool rowsWritten;  // rows after the first reached the file
};

// A continuous CSV that can no longer be written (its first whole-file
// write, or a later row) stops the measurement, then shows one box; the run
// file on the healthy disk is finished; the CSV keeps its whole rows.
TEST(ProgramFullVolumeE2E, ContinuousCsvOnAFullVolumeStopsWithOneBoxAfterTheStop) {
    const CsvCase cases[] = {
        {"full from the start", 0, false},
        {"full after some rows", 8192, true},
    };
    for (const CsvCase& c : cases) {
        SCOPED_TRACE(c.name);
        VolumeRun r;
        ASSERT_NO_FATAL_FAILURE(prepare(r, "csv-full-e2e", 3, 0, true, false, ""));
        ASSERT_NO_FATAL_FAILURE(start(r, c.room));
        const std::string box = "File error\tCan not open CSV file. Stop measurement.\t";
        ASSERT_TRUE(waitUntil([&] { return r.boxLog().find(box) != std::string::npos; }, 240)) << r.boxLog();
        ASSERT_TRUE(waitUntil([&] { return r.sent("SP") >= 1; }, 30));
        std::string csvText;
        if (c.rowsWritten) {
            const auto csv = filesWithExtension(r.inside(r.mnt), ".CSV");
            ASSERT_EQ(csv.size(), 1u);
            csvText = readAll(csv[0]);
        }
        expectNoMoreReplies(r);
        const std::string log = r.boxLog();
        EXPECT_EQ(testsupport::countLinesStartingWith(log, box), 1) << log;
        EXPECT_EQ(log.find("An error occurred while writing"), std::string::npos) << log;
        // The stop was under way when the box opened.
        EXPECT_EQ(log.find("\tHOLDS "), std::string::npos) << log;
        EXPECT_EQ(r.sent("SP"), 1);
        if (c.rowsWritten) {
            // Whole rows only, numbered from 1.
            ASSERT_GE(csvText.size(), 2u);
            EXPECT_EQ(csvText.substr(csvText.size() - 2), "\r\n");
            const std::size_t heading = csvText.find("\r\n       1");
            ASSERT_NE(heading, std::string::npos) << csvText.substr(0, 400);
            const std::size_t rows = std::count(csvText.begin() + long(heading) + 2, csvText.end(), '\n');
            EXPECT_GE(rows, 2u);
        }
        EXPECT_TRUE(ipc::requestClose("CorvaneRGA"));
        ASSERT_TRUE(r.p.waitForFinished(60000));
        EXPECT_EQ(r.p.exitCode(), 0);
        // The run file of the healthy disk got its trailer at the stop.
        const auto runFiles = filesWithExtension(r.home + "S1", ".kzt");
        ASSERT_EQ(runFiles.size(), 1u);
        CVarnixMVXDoc back;
        ASSERT_TRUE(back.OnOpenDocument(runFiles[0])) << back.LastReadError();
        EXPECT_GE(back.RecordCount, 1);
    }
}

// A Repeat period whose automatic save finds the data folder full: the
// measurement stops, then the box; the period's records stay in the window
// and are saved where the operator says when the program closes.
TEST(ProgramFullVolumeE2E, RepeatSaveOnAFullVolumeStopsAndKeepsThePeriodsRecords) {
    VolumeRun r;
    // The box; the stop's own automatic save, which fails again and says
    // so; then at the close: Yes to saving, and the Save dialog's answer.
    const std::string kept = "kept";
    ASSERT_NO_FATAL_FAILURE(prepare(r, "repeat-full-e2e", 0, 1, false, true, ""));
    std::ofstream(r.dir + "answers.txt") << "OK\nOK\nYES\nOK " << r.dir << kept << "\n";
    ASSERT_NO_FATAL_FAILURE(start(r, 0));
    const std::string box = "File error\tFailed to save the data file " + r.mnt + "/S1/S1_";
    ASSERT_TRUE(waitUntil([&] { return r.boxLog().find(box) != std::string::npos; }, 240)) << r.boxLog();
    ASSERT_TRUE(waitUntil([&] { return r.sent("SP") >= 1; }, 30));
    const long replies = r.replies();
    expectNoMoreReplies(r);
    std::string log = r.boxLog();
    EXPECT_EQ(testsupport::countLinesStartingWith(log, box), 1) << log;
    EXPECT_NE(log.find("Stop measurement.\tOK"), std::string::npos) << log;
    // The box came before the stop's save, which runs once the unit has
    // acknowledged the stop.
    EXPECT_LT(log.find(box), log.find("File save error\t")) << log;
    EXPECT_EQ(log.find("\tHOLDS "), std::string::npos) << log;

    r.p.terminate();  // SIGTERM: the window asks to save what it holds
    ASSERT_TRUE(r.p.waitForFinished(60000)) << r.boxLog();
    log = r.boxLog();
    EXPECT_NE(log.find("Save the measurement data?  Sensor1\tYES"), std::string::npos) << log;
    CVarnixMVXDoc back;
    ASSERT_TRUE(back.OnOpenDocument(r.dir + kept + ".kzt")) << back.LastReadError() << "\n" << log;
    // A minute of records: the whole period, none dropped for a new list.
    EXPECT_GE(back.RecordCount, 30);
    EXPECT_LE(back.RecordCount, replies);
    EXPECT_TRUE(filesWithExtension(r.home, ".kzt").empty());
}

}  // namespace
