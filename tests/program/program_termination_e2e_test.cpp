// Termination requests (SIGTERM, SIGINT, SIGHUP) sent to the real programs,
// offscreen, with nobody at the screen: no unattended answers, so every box
// or dialog that is shown waits for a person. A termination request is an
// Exit nobody answers: the programs end with status 0 within seconds, the
// main program stops its measuring unit before anything asks, keeps the
// records and writes its settings back.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/ini_file.h"
#include "platform/ipc/local_channel.h"
#include "platform/plcimage/plc_image.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tools/sensorsim/sim_engine.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::readAll;

namespace {

struct SignalCase {
    const char* name;
    int number;
};
const SignalCase kSignals[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};

// The records the separate reader finds in a whole data file; -1 when it
// does not read it.
int recordsReadBack(const std::string& file) {
    QProcess reader;
    reader.start(QString::fromStdString(testsupport::binDir() + "soakcheck"), {"read", QString::fromStdString(file)});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0)
        return -1;
    const std::string out = reader.readAllStandardOutput().toStdString();
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("\t([0-9]+) records\twhole")))
        return -1;
    return std::stoi(m[1].str());
}

// One program run in its own temporary folder: program home, runtime
// folder (its own single-instance lock and channels), profile and box log.
// Whether the main thread of `pid` holds (blocks) signal `sig` and whether
// it takes it (has a handler), read from the kernel's own record.
struct SignalState {
    bool running = false, held = false, taken = false;
};
SignalState signalState(qint64 pid, int sig) {
    SignalState st;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    const unsigned long long bit = 1ull << (sig - 1);
    for (std::string line; std::getline(in, line);) {
        st.running = true;
        if (line.rfind("SigBlk:", 0) == 0)
            st.held = std::stoull(line.substr(7), nullptr, 16) & bit;
        else if (line.rfind("SigCgt:", 0) == 0)
            st.taken = std::stoull(line.substr(7), nullptr, 16) & bit;
    }
    return st;
}

struct ProgramUnderTest {
    std::string dir, home, runtime;
    std::unique_ptr<sensorsim::SimEngine> sim;
    std::string ports;
    QProcess p;
    int signal = SIGTERM;
    std::vector<int> further;  // the requests that follow the first
    std::string label;

    explicit ProgramUnderTest(const std::string& tag) {
        dir = testenv::makeTempDir(tag);
        home = dir + "home/";
        runtime = dir + "rt/";
        testsupport::makeProgramHome(home, runtime);
    }
    ~ProgramUnderTest() {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(10000);
        }
        if (sim)
            sim->stop();
        // The bridge and the bit monitor leave the PLC image of their
        // runtime folder behind (shared memory): the run removes it.
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        plcimage::Image::Remove(plcimage::DefaultImageName(), nullptr);
    }

    std::string ini() const { return home + "CorvaneRGA.INI"; }
    std::string boxLog() const { return readAll(dir + "box.log"); }

    // The simulated units of sensors 1..n, of the shipped first type.
    void startUnits(int n, unsigned seed) {
        sim = std::make_unique<sensorsim::SimEngine>();
        ports = testsupport::startSimOnFreePorts(*sim, n, seed);
        ASSERT_TRUE(sim->running());
        const std::string type = plat::IniDocument::load(ini()).getString("SensorType", "Type00");
        for (int s = 1; s <= n; ++s)
            testsupport::giveSensorType(*sim, s, type);
    }

    // A key the start reads with its default and the exit writes back.
    void removeWrittenBackKey() {
        plat::IniDocument doc = plat::IniDocument::load(ini());
        ASSERT_TRUE(doc.hasKey("UNIT", "PressUnit"));
        doc.removeKey("UNIT", "PressUnit");
        ASSERT_TRUE(doc.save(ini()));
    }
    bool keyWrittenBack() const { return plat::IniDocument::load(ini()).hasKey("UNIT", "PressUnit"); }

    // The main program with nobody at the screen (no unattended answers,
    // unless `answers` are given), its program folder read-only when asked.
    bool readOnlyHome = false;
    std::string workDir;
    void startMain(bool ctrlHeld, const std::string& profile, const QStringList& args = {"-nologo"},
                   const std::string& answers = {}) {
        if (!profile.empty())
            std::ofstream(dir + "profile.ini") << profile;
        QProcessEnvironment env = testsupport::programEnvironment(dir, home, runtime, ports);
        env.remove("CORVANE_UNATTENDED");
        if (!answers.empty()) {
            std::ofstream(dir + "answers.txt") << answers;
            env.insert("CORVANE_UNATTENDED", QString::fromStdString(dir + "answers.txt"));
        }
        if (!ctrlHeld)
            env.remove("CORVANE_CTRL_HELD");
        if (!workDir.empty())
            p.setWorkingDirectory(QString::fromStdString(workDir));
        ASSERT_TRUE(testsupport::startMainProgram(
            p, env, args,
            readOnlyHome ? testsupport::readOnlyFolderCommand(home.substr(0, home.size() - 1)) : QStringList{}));
    }

    // A companion program (Nerovex, Bitwatch) with nobody at the screen.
    void startCompanion(const std::string& program) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("CORVANE_HOME", QString::fromStdString(home));
        env.insert("CORVANE_BOX_LOG", QString::fromStdString(dir + "box.log"));
        env.remove("CORVANE_UNATTENDED");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QString::fromStdString(testsupport::binDir() + program), {});
        ASSERT_TRUE(p.waitForStarted(10000)) << program;
    }

    // The PLC image of the runtime folder, as the main program's link
    // makes it (removed with the run).
    void makeImage() const {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        std::string error;
        ASSERT_TRUE(plcimage::Image::Open(plcimage::DefaultImageName(), plcimage::Image::Mode::OpenOrCreate, &error))
            << error;
    }

    bool present(const std::string& title) const {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        return ipc::isPresent(title, 500);
    }

    void send() { ::kill(static_cast<pid_t>(p.processId()), signal); }


    long replies(int sensor) const {
        long v = 0;
        sim->withSensor(sensor, [&](sensorsim::SimSensor& s) { v = s.state().totalDataReplies; });
        return v;
    }
    std::vector<std::string> sent(int sensor) const { return sim->commands(sensor); }
    bool got(int sensor, const std::string& command) const {
        const auto c = sent(sensor);
        return std::find(c.begin(), c.end(), command) != c.end();
    }

    // Waits for the end; false (and the process killed) when it runs on.
    bool ended(std::chrono::milliseconds limit) {
        if (p.waitForFinished(int(limit.count())))
            return true;
        p.kill();
        p.waitForFinished(10000);
        return false;
    }
    void expectCleanEnd(std::chrono::milliseconds limit) {
        ASSERT_TRUE(ended(limit)) << label << ": still running after the termination request\n" << boxLog();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << label;
        EXPECT_EQ(p.exitCode(), 0) << label;
    }
};

// Waits for `pred` on every run at once.
bool allOf(std::vector<std::unique_ptr<ProgramUnderTest>>& runs, const std::function<bool(ProgramUnderTest&)>& pred,
           std::chrono::milliseconds limit) {
    return testsupport::waitFor(
        [&] { return std::all_of(runs.begin(), runs.end(), [&](auto& r) { return pred(*r); }); }, limit);
}

std::vector<std::unique_ptr<ProgramUnderTest>> runPerSignal(const std::string& tag) {
    std::vector<std::unique_ptr<ProgramUnderTest>> runs;
    for (const SignalCase& s : kSignals) {
        runs.push_back(std::make_unique<ProgramUnderTest>(tag));
        runs.back()->signal = s.number;
        runs.back()->label = s.name;
    }
    return runs;
}

// Sensor 1 measuring the shipped Trend recipe, connected at start; nobody
// at the screen. One request stops the unit ("SP") before the close asks
// whether to save; a further one answers the question Yes and saves under
// the proposed name without a chooser; "DC" comes last; the settings are
// written back and the records are in a data file the reader opens.
TEST(ProgramTermination, MeasuringTrendWithNobodyAtTheScreen) {
    auto runs = runPerSignal("term-trend");
    for (auto& r : runs)
        r->further = {r->signal};
    // A closing terminal, then a service manager's stop asked twice.
    runs.push_back(std::make_unique<ProgramUnderTest>("term-trend"));
    runs.back()->signal = SIGHUP;
    runs.back()->further = {SIGTERM, SIGTERM};
    runs.back()->label = "SIGHUP, SIGTERM, SIGTERM";
    for (auto& r : runs) {
        ASSERT_NO_FATAL_FAILURE(r->startUnits(1, 21));
        ASSERT_NO_FATAL_FAILURE(r->removeWrittenBackKey());
        ASSERT_NO_FATAL_FAILURE(
            r->startMain(true, "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:62\nStart=i:2\n"));
    }
    ASSERT_TRUE(allOf(runs, [](ProgramUnderTest& r) { return r.replies(1) >= 3; }, 180s));
    for (auto& r : runs)
        r->send();
    // The unit stops before the question waits.
    EXPECT_TRUE(allOf(runs, [](ProgramUnderTest& r) { return r.got(1, "SP"); }, 60s));
    // The question opens right after the stop and waits for a person.
    std::this_thread::sleep_for(1500ms);
    for (auto& r : runs)
        EXPECT_EQ(r->p.state(), QProcess::Running) << r->label << ": one request ended without the question";
    for (auto& r : runs)
        for (int sig : r->further)
            ::kill(static_cast<pid_t>(r->p.processId()), sig);
    for (auto& r : runs) {
        SCOPED_TRACE(r->label);
        ASSERT_NO_FATAL_FAILURE(r->expectCleanEnd(60s));
        const auto c = r->sent(1);
        const auto sp = std::find(c.begin(), c.end(), "SP");
        ASSERT_NE(sp, c.end());
        EXPECT_NE(std::find(sp, c.end(), "DC"), c.end());
        EXPECT_EQ(c.back(), "DC");
        EXPECT_EQ(std::find(sp, c.end(), "ST"), c.end()) << "measuring again after the stop";
        EXPECT_TRUE(r->keyWrittenBack());
        const std::string log = r->boxLog();
        EXPECT_NE(log.find("Confirmation\tSave the measurement data?  Sensor1\tYES"), std::string::npos) << log;
        const auto files = testsupport::filesIn(r->home + "S1", ".kzt");
        ASSERT_EQ(files.size(), 1u) << log;
        EXPECT_GE(recordsReadBack(files.front()), 2) << files.front();
    }
}

// Sensor 1 connected, not measuring: one request ends the program; the
// unit is disconnected and the settings written back; nothing was asked.
TEST(ProgramTermination, IdleMainProgram) {
    auto runs = runPerSignal("term-idle");
    for (auto& r : runs) {
        ASSERT_NO_FATAL_FAILURE(r->startUnits(1, 22));
        ASSERT_NO_FATAL_FAILURE(r->removeWrittenBackKey());
        ASSERT_NO_FATAL_FAILURE(
            r->startMain(true, "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:62\nStart=i:0\n"));
    }
    ASSERT_TRUE(allOf(runs, [](ProgramUnderTest& r) { return r.got(1, "CM2") && r.present("CorvaneRGA"); }, 180s));
    std::this_thread::sleep_for(500ms);
    for (auto& r : runs)
        r->send();
    for (auto& r : runs) {
        SCOPED_TRACE(r->label);
        ASSERT_NO_FATAL_FAILURE(r->expectCleanEnd(30s));
        const auto c = r->sent(1);
        EXPECT_EQ(c.back(), "DC");
        EXPECT_EQ(std::find(c.begin(), c.end(), "ST"), c.end());
        EXPECT_TRUE(r->keyWrittenBack());
        EXPECT_EQ(r->boxLog(), "");
    }
}

// The bridge in its window, the bridge while its start box waits (a log
// folder size below the least), and the bit monitor in its window: each
// request ends the program normally.
TEST(ProgramTermination, CompanionPrograms) {
    struct Companion {
        const char* program;
        const char* title;  // the presence channel once its window is up; "" while its start box waits
        const char* param;  // the bridge's parameter file, when written
    };
    const Companion kCompanions[] = {
        {"Nerovex", "Nerovex", nullptr},
        {"Nerovex", "", "[Setting Parameter]\nLogFlag=1\nLogDirSize=500\n"},
        {"Bitwatch", "BitMonitor", nullptr},
    };
    for (const Companion& c : kCompanions) {
        auto runs = runPerSignal("term-companion");
        for (auto& r : runs) {
            r->label += std::string(" ") + c.program + (*c.title ? "" : " at its start box");
            if (c.param)
                std::ofstream(r->home + "CCLINK_PARAM.INI") << c.param;
            // The bit monitor shows an image the main program made; it
            // makes none of its own.
            if (std::string(c.program) == "Bitwatch")
                ASSERT_NO_FATAL_FAILURE(r->makeImage());
            ASSERT_NO_FATAL_FAILURE(r->startCompanion(c.program));
        }
        if (*c.title) {
            ASSERT_TRUE(allOf(runs, [&](ProgramUnderTest& r) { return r.present(c.title); }, 60s));
        } else {
            // The box waits: the program has not opened its channel. It
            // takes requests from before its start box on.
            for (auto& r : runs)
                ASSERT_TRUE(testsupport::waitFor([&] { return signalState(r->p.processId(), r->signal).taken; }, 60s))
                    << r->label << ": the program never took a request";
            for (auto& r : runs)
                ASSERT_EQ(r->p.state(), QProcess::Running) << r->label;
        }
        for (auto& r : runs)
            r->send();
        for (auto& r : runs)
            ASSERT_NO_FATAL_FAILURE(r->expectCleanEnd(20s));
        if (!*c.title)
            for (auto& r : runs)
                EXPECT_NE(r->boxLog().find("\tOK"), std::string::npos) << r->label << "\n" << r->boxLog();
    }
}

// The shipped defaults and a default profile (its Sensor Setting dialog at
// start), with boxes at start and nobody at the screen. One request ends
// the box that waits; no further start-up box or dialog is shown. Two OK
// boxes (the log folder size, the gas name file): the start goes to its end
// and the settings are written back. The Yes/No question of a recipe count
// that does not match: the request answers No, and the start ends there.
TEST(ProgramTermination, StartUpBoxesAndTheSensorSettingDialog) {
    struct StartCase {
        const char* name;
        std::function<void(ProgramUnderTest&)> prepare;
        std::vector<std::string> boxes;  // box log lines begin so, in order
        bool writtenBack;
    };
    const StartCase kCases[] = {
        {"size and gas name boxes",
         [](ProgramUnderTest& r) {
             plat::IniDocument doc = plat::IniDocument::load(r.ini());
             doc.setString("QMASSLOG", "QLogDirSize", "500");
             ASSERT_TRUE(doc.save(r.ini()));
             fs::remove(r.home + "GasName.fil");
         },
         {"Size error\t", "gas file error\tBecause GasName.fil is not found"},
         true},
        {"recipe count question",
         [](ProgramUnderTest& r) {
             plat::IniDocument doc = plat::IniDocument::load(r.ini());
             doc.setString("Inspection", "InspectionFlag", "1");
             ASSERT_TRUE(doc.save(r.ini()));
         },
         {"Recipe file error\tBecause CorvaneRGA.INI or CorvaneRGA.RCP is incorrect,"},
         false},
    };
    for (const StartCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ProgramUnderTest r("term-start");
        ASSERT_NO_FATAL_FAILURE(r.removeWrittenBackKey());
        ASSERT_NO_FATAL_FAILURE(c.prepare(r));
        ASSERT_NO_FATAL_FAILURE(r.startMain(false, ""));
        // The channel answers from the first box's own loop.
        ASSERT_TRUE(testsupport::waitFor([&] { return r.present("CorvaneRGA"); }, 120s));
        r.send();
        ASSERT_NO_FATAL_FAILURE(r.expectCleanEnd(30s));
        std::istringstream log(r.boxLog());
        std::vector<std::string> lines;
        for (std::string l; std::getline(log, l);)
            lines.push_back(l);
        ASSERT_EQ(lines.size(), c.boxes.size()) << r.boxLog();
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].rfind(c.boxes[i], 0), 0u) << lines[i];
        if (!c.writtenBack)
            EXPECT_EQ(lines.back().substr(lines.back().rfind('\t')), "\tNO");
        EXPECT_EQ(r.keyWrittenBack(), c.writtenBack);
    }
}

// The Sensor Setting dialog's OK with three units checked: a request while
// the first connects ends the loop; the other two are never asked.
TEST(ProgramTermination, SensorSettingLoopEnds) {
    ProgramUnderTest r("term-setting");
    ASSERT_NO_FATAL_FAILURE(r.startUnits(3, 23));
    std::ofstream(r.dir + "answers.txt") << "OK\n";
    std::string profile;
    for (int s = 1; s <= 3; ++s)
        profile += "[Sensor" + std::to_string(s) + "]\nCheck=i:1\nType=i:0\nRecipe=i:62\nStart=i:0\n";
    std::ofstream(r.dir + "profile.ini") << profile;
    QProcessEnvironment env = testsupport::programEnvironment(r.dir, r.home, r.runtime, r.ports);
    env.remove("CORVANE_CTRL_HELD");
    ASSERT_TRUE(testsupport::startMainProgram(r.p, env));
    ASSERT_TRUE(testsupport::waitFor([&] { return !r.sent(1).empty(); }, 120s)) << r.boxLog();
    r.send();
    ASSERT_NO_FATAL_FAILURE(r.expectCleanEnd(60s));
    EXPECT_TRUE(r.sent(2).empty());
    EXPECT_TRUE(r.sent(3).empty());
}

// A request that comes while the program is still being built (the
// application object, the settings), before its handler is in place, waits
// for the handler and ends the program as asked, with status 0, instead of
// killing it half-started. On a busy machine that part of the start takes
// seconds. The request is sent in that very state, read from the kernel.
TEST(ProgramTermination, RequestWhileTheProgramIsBuiltEndsAsAsked) {
    for (const SignalCase& c : kSignals) {
        const int signal = c.number;
        bool sentWhileBuilt = false;
        for (int attempt = 0; attempt < 5 && !sentWhileBuilt; ++attempt) {
            ProgramUnderTest r("term-at-start");
            r.label = c.name;
            r.signal = signal;
            ASSERT_NO_FATAL_FAILURE(r.startMain(false, "[General]\nStartUpDialog=i:0\n"));
            const auto end = std::chrono::steady_clock::now() + 60s;
            for (;;) {
                const SignalState st = signalState(r.p.processId(), signal);
                if (st.held && !st.taken) {
                    r.send();
                    sentWhileBuilt = true;
                    break;
                }
                if (!st.running || st.taken || std::chrono::steady_clock::now() > end)
                    break;
                std::this_thread::sleep_for(200us);
            }
            if (!sentWhileBuilt)
                r.send();  // too late (or never held): ends this start
            ASSERT_NO_FATAL_FAILURE(r.expectCleanEnd(120s));
        }
        EXPECT_TRUE(sentWhileBuilt) << c.name << ": the program never held a request while it was built";
    }
}

// A second start while the first instance holds the lock but does not
// answer (stopped): a request ends its wait at once, with status 0.
TEST(ProgramTermination, SecondStartWaitingForAnUnresponsiveFirstEnds) {
    ProgramUnderTest first("term-handover");
    ASSERT_NO_FATAL_FAILURE(first.startMain(false, "[General]\nStartUpDialog=i:0\n"));
    ASSERT_TRUE(testsupport::waitFor([&] { return first.present("CorvaneRGA"); }, 120s));
    ::kill(static_cast<pid_t>(first.p.processId()), SIGSTOP);
    QProcess second;
    QProcessEnvironment env = testsupport::programEnvironment(first.dir, first.home, first.runtime, "");
    env.remove("CORVANE_UNATTENDED");
    // Its error output read here: it says when its wait for the first
    // instance's answer begins (its stop signals are in place by then).
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::SeparateChannels);
    second.start(QString::fromStdString(testsupport::binDir() + "CorvaneRGA"),
                 {"-nologo", QString::fromStdString(first.dir + "x.kzt")});
    ASSERT_TRUE(second.waitForStarted(10000));
    std::string err;
    const bool waiting = testsupport::waitFor(
        [&] {
            second.waitForReadyRead(100);
            err += second.readAllStandardError().toStdString();
            return err.find("handing the start over to the running instance") != std::string::npos ||
                   second.state() == QProcess::NotRunning;
        },
        120s);
    if (!waiting || second.state() == QProcess::NotRunning)
        ::kill(static_cast<pid_t>(first.p.processId()), SIGCONT);
    ASSERT_TRUE(waiting) << err;
    ASSERT_EQ(second.state(), QProcess::Running) << err;
    const auto sentAt = std::chrono::steady_clock::now();
    ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
    const bool ended = second.waitForFinished(30000);
    const auto took = std::chrono::steady_clock::now() - sentAt;
    ::kill(static_cast<pid_t>(first.p.processId()), SIGCONT);
    if (!ended) {
        second.kill();
        second.waitForFinished(10000);
    }
    err += second.readAllStandardError().toStdString();
    ASSERT_TRUE(ended) << err;
    // At once: well before the wait's own end, 15 s after it began.
    EXPECT_LT(took, 10s);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(second.exitCode(), 0) << err;
    first.signal = SIGTERM;
    first.send();
    ASSERT_NO_FATAL_FAILURE(first.expectCleanEnd(30s));
}

// A program folder nobody can write to, nobody at the screen: the start's
// box about it waits. One request ends it; the exit's box about the
// settings that cannot be written back is not shown, and the program ends.
TEST(ProgramTermination, ExitBoxesAfterTheRequestWaitForNobody) {
    ProgramUnderTest r("term-readonly");
    r.readOnlyHome = true;
    ASSERT_NO_FATAL_FAILURE(r.startMain(false, "[General]\nStartUpDialog=i:0\n"));
    ASSERT_TRUE(testsupport::waitFor([&] { return r.present("CorvaneRGA"); }, 120s));
    r.send();
    ASSERT_NO_FATAL_FAILURE(r.expectCleanEnd(20s));
    const std::string log = r.boxLog();
    EXPECT_EQ(testsupport::countLinesStartingWith(log, "Program folder error\t"), 1) << log;
    EXPECT_EQ(testsupport::countLinesStartingWith(log, "File save error\tFailed to write the settings file " + r.ini()), 1)
        << log;
}

// The close's save after a request fails (the program folder cannot be
// written): the records go once more, under the same name, into the
// current folder, and the close goes on.
TEST(ProgramTermination, AFailingSaveAtTheCloseTriesTheCurrentFolder) {
    ProgramUnderTest r("term-save-fails");
    r.readOnlyHome = true;
    r.workDir = r.dir + "work";
    fs::create_directories(r.workDir);
    ASSERT_NO_FATAL_FAILURE(r.startUnits(1, 24));
    // The program folder's box at start, then the save question and the
    // Save dialog's proposal.
    ASSERT_NO_FATAL_FAILURE(r.startMain(true, "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:62\nStart=i:2\n",
                                        {"-nologo"}, "OK\nYES\nOK\n"));
    ASSERT_TRUE(testsupport::waitFor([&] { return r.replies(1) >= 3; }, 180s)) << r.boxLog();
    r.send();
    ASSERT_NO_FATAL_FAILURE(r.expectCleanEnd(60s));
    const std::string log = r.boxLog();
    EXPECT_NE(log.find("Confirmation\tSave the measurement data?  Sensor1\tYES"), std::string::npos) << log;
    EXPECT_EQ(testsupport::countLinesStartingWith(log, "File save error\tFailed to save the data file " + r.home), 1)
        << log;
    const auto files = testsupport::filesIn(r.workDir, ".kzt");
    ASSERT_EQ(files.size(), 1u) << log;
    EXPECT_EQ(fs::path(files.front()).filename().string().rfind("S1_", 0), 0u) << files.front();
    EXPECT_GE(recordsReadBack(files.front()), 2) << files.front();
    EXPECT_EQ(r.sent(1).back(), "DC");
}

}  // namespace
