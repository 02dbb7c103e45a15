// The real CorvaneRGA program, offscreen, started as if Ctrl were held with
// one sensor whose start option measures at once, against the simulated
// units in this process. Its Trend recipe saves "at Sampling" with the
// automatic CSV on, so the measurement streams into a run file and a CSV
// that grow per record. The program is killed (SIGKILL) while measuring;
// afterwards the run file reads to its last complete record, the CSV ends
// with a complete row, and the program opens the run file again without a
// refusal.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document/csv_text.h"
#include "document/varnix_doc.h"
#include "platform/core/ini_file.h"
#include "platform/ipc/local_channel.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tools/sensorsim/sim_engine.h"

namespace fs = std::filesystem;

using testsupport::readAll;

namespace {

std::vector<std::string> filesWithExtension(const std::string& dir, const std::string& ext) {
    std::vector<std::string> out;
    if (!fs::is_directory(dir))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ext)
            out.push_back(e.path().string());
    return out;
}

// The rows of a CSV file after its column heading ("Count ..."): complete
// rows only (ended by CR LF), and whether a cut row follows them.
struct CsvRows {
    std::vector<std::string> rows;
    bool cutTail = false;
};

CsvRows csvRows(const std::string& text) {
    CsvRows out;
    const auto heading = text.find("\"Count ");
    if (heading == std::string::npos)
        return out;
    std::size_t pos = text.find("\r\n", heading);
    if (pos == std::string::npos)
        return out;
    pos += 2;
    while (pos < text.size()) {
        const auto end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            out.cutTail = true;
            break;
        }
        out.rows.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

struct Program {
    std::string dir, home, runtime;
    QProcess p;
    ~Program() {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(10000);
        }
    }

    void start(const std::string& profile, bool ctrlHeld, const std::string& ports, const QStringList& args) {
        QProcessEnvironment env = testsupport::programEnvironment(dir, home, runtime, ports);
        env.insert("CORVANE_PROFILE", QString::fromStdString(profile));
        if (!ctrlHeld)
            env.remove("CORVANE_CTRL_HELD");
        ASSERT_TRUE(testsupport::startMainProgram(p, env, args));
    }
};

bool waitUntil(const std::function<bool()>& f, int seconds) {
    return testsupport::waitFor(f, std::chrono::seconds(seconds));
}

// A program folder whose Trend recipe of slot 62 saves "at Sampling" and
// whose automatic CSV goes to `csvDir`; a profile "measure.ini" connecting
// sensor 1 at start to measure with it, one "open.ini" only opening files;
// the simulated sensor 1 running (its ports in `ports`).
void prepare(Program& prog, const std::string& csvDir, sensorsim::SimEngine& sim, std::string& ports) {
    prog.dir = testenv::makeTempDir("kill-e2e");
    prog.home = prog.dir + "home/";
    prog.runtime = prog.dir + "rt/";
    testsupport::makeProgramHome(prog.home, prog.runtime);
    // The program's channel is found through the runtime folder.
    setenv("XDG_RUNTIME_DIR", prog.runtime.c_str(), 1);
    {
        plat::IniDocument ini = plat::IniDocument::load(prog.home + "CorvaneRGA.INI");
        const std::string a = ini.getString("RCP", "RCP62A", "", 256);
        ASSERT_EQ(a.rfind("TVL100M Trend,1,0,2,70,1,1,0,0,", 0), 0u) << a;
        std::string atSampling = a;
        atSampling.replace(std::string("TVL100M Trend,1,0,2,70,1,1,0,").size(), 1, "3");
        ini.setString("RCP", "RCP62A", atSampling);
        ini.setString("AUTO_CSV_SAVE", "Auto_CSV_Save_Flag", "1");
        ini.setString("AUTO_CSV_SAVE", "Auto_CSV_Save_Path", csvDir);
        ASSERT_TRUE(ini.save(prog.home + "CorvaneRGA.INI"));
    }
    std::ofstream(prog.dir + "measure.ini") << "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:62\nStart=i:2\n";
    std::ofstream(prog.dir + "open.ini") << "[General]\nStartUpDialog=i:0\n";
    std::ofstream(prog.dir + "answers.txt") << "";
    const std::string line = "TVL100M,1,1,100,0,1,10,800,20,1500,1,2,0,1,70,70,0,1,60";
    ports = testsupport::startSimOnFreePorts(sim, 1, 5);
    ASSERT_TRUE(sim.running());
    testsupport::giveSensorType(sim, 1, line);
}

TEST(ProgramKillE2E, RunFileAndAutomaticCsvSurviveSigkillAndReopen) {
    Program prog;
    sensorsim::SimEngine sim;
    std::string ports;
    const std::string csvDir = testenv::makeTempDir("kill-csv");
    ASSERT_NO_FATAL_FAILURE(prepare(prog, csvDir, sim, ports));

    prog.start(prog.dir + "measure.ini", true, ports, {"-nologo"});
    auto replies = [&] {
        long v = 0;
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { v = s.state().totalDataReplies; });
        return v;
    };
    auto csvFile = [&] {
        const auto f = filesWithExtension(csvDir, ".CSV");
        return f.size() == 1 ? f[0] : std::string();
    };
    // Measuring, with the CSV grown past a few rows.
    ASSERT_TRUE(waitUntil([&] { return replies() >= 5; }, 120)) << readAll(prog.dir + "box.log");
    ASSERT_TRUE(waitUntil([&] { return !csvFile().empty() && csvRows(readAll(csvFile())).rows.size() >= 8; }, 60))
        << readAll(prog.dir + "box.log");
    ::kill(static_cast<pid_t>(prog.p.processId()), SIGKILL);
    ASSERT_TRUE(prog.p.waitForFinished(30000));
    EXPECT_EQ(prog.p.exitStatus(), QProcess::CrashExit);
    sim.stop();
    EXPECT_EQ(readAll(prog.dir + "box.log"), "");

    // One run file in the sensor's data folder (nothing else was split).
    const auto runFiles = filesWithExtension(prog.home + "S1", ".kzt");
    ASSERT_EQ(runFiles.size(), 1u);
    const std::string run = runFiles[0];
    EXPECT_EQ(fs::path(run).filename().string().rfind("S1_", 0), 0u) << run;

    // It reads through the normal reader to its last complete record.
    CVarnixMVXDoc back;
    ASSERT_TRUE(back.OnOpenDocument(run)) << run;
    const int records = back.RecordCount;
    EXPECT_GE(records, 8);

    // The CSV ends with a complete row: its rows count the run file's
    // records, or one fewer when the kill fell between the two writes.
    const std::string csv = readAll(csvFile());
    ASSERT_GE(csv.size(), 2u);
    EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
    const CsvRows rows = csvRows(csv);
    EXPECT_FALSE(rows.cutTail);
    const int last = std::atoi(rows.rows.back().substr(0, 8).c_str());
    EXPECT_EQ(last, static_cast<int>(rows.rows.size()));
    EXPECT_GE(last, records - 1);
    EXPECT_LE(last, records);

    // Opened again by the program: no refusal, and it keeps running until
    // asked to close.
    Program again;
    again.dir = prog.dir;
    again.home = prog.home;
    again.runtime = prog.runtime;
    again.start(prog.dir + "open.ini", false, "", {"-nologo", QString::fromStdString(run)});
    ASSERT_TRUE(waitUntil([] { return ipc::isPresent("CorvaneRGA", 500); }, 30));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(again.p.state(), QProcess::Running);
    EXPECT_TRUE(ipc::requestClose("CorvaneRGA"));
    ASSERT_TRUE(again.p.waitForFinished(60000));
    EXPECT_EQ(again.p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(again.p.exitCode(), 0);
    EXPECT_EQ(readAll(prog.dir + "box.log"), "");
    // Opening it changed nothing in it.
    CVarnixMVXDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(run));
    EXPECT_EQ(reread.RecordCount, records);
}

}  // namespace

namespace {

// A missing automatic-CSV folder stops the measurement at its start: the
// sensor gets "SP" after "ST" and the operator the file error; no run file
// is left behind with records.
TEST(ProgramKillE2E, MissingAutomaticCsvFolderStopsTheStart) {
    Program prog;
    sensorsim::SimEngine sim;
    std::string ports;
    const std::string csvDir = testenv::makeTempDir("kill-csv") + "not-there";
    ASSERT_NO_FATAL_FAILURE(prepare(prog, csvDir, sim, ports));
    prog.start(prog.dir + "measure.ini", true, ports, {"-nologo"});
    const std::string box = "File error\tCSV data saving file cannot be created. Stop measurement.\tOK";
    ASSERT_TRUE(waitUntil([&] { return readAll(prog.dir + "box.log").find(box) != std::string::npos; }, 120))
        << readAll(prog.dir + "box.log");
    EXPECT_TRUE(waitUntil([&] {
        const auto c = sim.commands(1);
        const auto st = std::find(c.begin(), c.end(), "ST");
        return st != c.end() && std::find(st, c.end(), "SP") != c.end();
    }, 30));
    EXPECT_FALSE(fs::exists(csvDir));
    prog.p.terminate();
    ASSERT_TRUE(prog.p.waitForFinished(60000));
    sim.stop();
    for (const auto& f : filesWithExtension(prog.home + "S1", ".kzt")) {
        CVarnixMVXDoc back;
        if (back.OnOpenDocument(f)) {
            EXPECT_LE(back.RecordCount, 1) << f;
        }
    }
}

}  // namespace

namespace {

// A continuous CSV of the shipped Trend recipe over 24 s, ended by a normal
// close, spans more than a page and holds exactly the rows of the run
// file's records: each row ends with its last value and CR LF, nothing
// between them.
TEST(ProgramKillE2E, ContinuousCsvOfTwentyFourSecondsHoldsExactlyTheRows) {
    Program prog;
    sensorsim::SimEngine sim;
    std::string ports;
    const std::string csvDir = testenv::makeTempDir("kill-csv");
    ASSERT_NO_FATAL_FAILURE(prepare(prog, csvDir, sim, ports));
    prog.start(prog.dir + "measure.ini", true, ports, {"-nologo"});
    auto csvFile = [&] {
        const auto f = filesWithExtension(csvDir, ".CSV");
        return f.size() == 1 ? f[0] : std::string();
    };
    ASSERT_TRUE(waitUntil([&] { return !csvFile().empty() && csvRows(readAll(csvFile())).rows.size() >= 24; }, 180))
        << readAll(prog.dir + "box.log");
    EXPECT_TRUE(ipc::requestClose("CorvaneRGA"));
    ASSERT_TRUE(prog.p.waitForFinished(60000));
    sim.stop();
    EXPECT_EQ(readAll(prog.dir + "box.log"), "");

    const auto runFiles = filesWithExtension(prog.home + "S1", ".kzt");
    ASSERT_EQ(runFiles.size(), 1u);
    CVarnixMVXDoc back;
    ASSERT_TRUE(back.OnOpenDocument(runFiles[0])) << back.LastReadError();
    ASSERT_GE(back.RecordCount, 24);
    const CMVXData& first = *back.Record(0);
    std::string expected;
    for (int i = 0; i < back.RecordCount; ++i) {
        const CMVXData& rec = *back.Record(i);
        doc::AppendCsvRowText(expected, back, back.SplitSvc(), rec, false, doc::RowStyle::Plain, i + 1,
                              rec.ElapsedSeconds, first.TimeStamp);
    }
    const std::string csv = readAll(csvFile());
    ASSERT_GT(csv.size(), 4096u);
    const auto heading = csv.find("\"Count ");
    ASSERT_NE(heading, std::string::npos);
    const std::string rows = csv.substr(csv.find("\r\n", heading) + 2);
    EXPECT_EQ(rows, expected);
}

}  // namespace
