// The main program with its CC-Link IE option against the simulated PLC:
// it starts the bridge from its program folder, the bridge fills the
// simulated board, and the main program's exit closes the bridge. A bridge
// left running by a killed main program stays the only one, and the next
// exit closes it; so does an exit while the bridge's start box is open.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <signal.h>

#include "platform/core/ini_file.h"
#include "platform/ipc/local_channel.h"
#include "platform/plcimage/plc_image.h"
#include "platform/plcimage/pressure_word.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::binDir;
using testsupport::readAll;
using testsupport::waitFor;

namespace {

std::string lastCall(const std::string& journal) {
    std::istringstream in(readAll(journal));
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty())
            last = line;
    std::istringstream words(last);
    std::string ms, call;
    words >> ms >> call;
    return call;
}

// A program folder of the main program with its CC-Link IE option and the
// bridge beside it, a private runtime folder, and the simulated PLC serving.
struct BridgeRun {
    std::string dir, home, runtime, oldRuntime;
    QProcessEnvironment env;
    QProcess plc;

    // `param`: the bridge's CCLINK_PARAM.INI; `unattended`: boxes are
    // answered from the script (else they wait for a person);
    // `startUpStart`: the start-up itself starts the bridge, without asking
    // whether one runs (else the PLC link starts one that is not there).
    void start(const std::string& param, bool unattended = true, bool startUpStart = false) {
        dir = testenv::makeTempDir("bridgee2e");
        home = dir + "home/";
        runtime = dir + "rt/";
        fs::create_directories(home + "Pexo/exe");
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        for (const auto& e : fs::directory_iterator(std::string(CORVANE_SOURCE_DIR) + "/resources/defaults"))
            fs::copy(e.path(), home + e.path().filename().string(), fs::copy_options::recursive);
        {
            plat::IniDocument ini = plat::IniDocument::load(home + "CorvaneRGA.INI");
            ini.setString("CCLINK_IE", "CCLinkFlg", "1");
            ini.setString("CCLINK_IE", "ExeFileName", "Nerovex.exe");
            ini.setString("CCLINK_IE", "StartUpStart", startUpStart ? "1" : "0");
            ASSERT_TRUE(ini.save(home + "CorvaneRGA.INI"));
        }
        fs::create_symlink(binDir() + "Nerovex", home + "Nerovex");
        std::ofstream(home + "PLCIF.INI") << "[AddressSensor1]\nBaseAddress=1000\nPPRatioAddress=1040\n"
                                             "SPAlarmAddress=1050\nDorskAlarmAddress=1070\nModeAddress=1071\n"
                                             "[ChamberName]\nChamberName1=Chamber A\n";
        std::ofstream(home + "CCLINK_PARAM.INI") << param;
        std::ofstream(dir + "answers.txt") << "CANCEL\n";
        std::ofstream(dir + "profile.ini") << (unattended ? "" : "[General]\nStartUpDialog=i:0\n");
        oldRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

        env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        env.insert("CORVANE_HOME", QString::fromStdString(home));
        env.insert("CORVANE_PROFILE", QString::fromStdString(dir + "profile.ini"));
        env.remove("CORVANE_UNATTENDED");
        if (unattended)
            env.insert("CORVANE_UNATTENDED", QString::fromStdString(dir + "answers.txt"));
        env.insert("CORVANE_BOX_LOG", QString::fromStdString(dir + "box.log"));
        env.insert("QT_QPA_PLATFORM", "offscreen");

        plc.setProcessEnvironment(env);
        plc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        plc.start(QString::fromStdString(binDir() + "plcsim"), {"serve"});
        ASSERT_TRUE(plc.waitForStarted(10000));
        ASSERT_TRUE(waitFor([] { return ipc::isPresent("Pexor", 200); }, 10s));
    }

    ~BridgeRun() {
        // A bridge a failed check left running goes with the test.
        if (!home.empty())
            for (pid_t pid : bridgePids())
                ::kill(pid, SIGKILL);
        if (plc.state() != QProcess::NotRunning)
            plc.waitForFinished(10000);
        if (plc.state() != QProcess::NotRunning) {
            plc.kill();
            plc.waitForFinished(5000);
        }
        if (!runtime.empty()) {
            plcimage::Image::Remove(plcimage::DefaultImageName(), nullptr);
            setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
        }
    }

    std::unique_ptr<QProcess> startMain(QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(channels);
        p->start(QString::fromStdString(binDir() + "CorvaneRGA"), {"-nologo"});
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    // The bridges of this folder that run (its zombies left out).
    std::vector<pid_t> bridgePids() const {
        const fs::path mine = fs::path(home + "Nerovex").lexically_normal();
        std::vector<pid_t> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc", ec)) {
            const std::string pid = e.path().filename().string();
            if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit))
                continue;
            const std::string cmd = readAll("/proc/" + pid + "/cmdline");
            if (fs::path(cmd.substr(0, cmd.find('\0'))).lexically_normal() != mine)
                continue;
            const std::string stat = readAll("/proc/" + pid + "/stat");
            const std::size_t end = stat.rfind(')');
            if (end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'Z')
                continue;
            out.push_back(pid_t(std::stol(pid)));
        }
        return out;
    }
    int bridges() const { return int(bridgePids().size()); }
};

// The bridge's settings; `extra` goes into its "Setting Parameter" section.
std::string param(const std::string& extra = {}) {
    return "[Setting Parameter]\nChannel=151\n" + extra +
           "[AddressSensor1]\nLifetime=10\nMassAddress=100\nDorskAlarmAddress=0\n";
}

}  // namespace

TEST(BridgeEndToEnd, MainProgramStartsTheBridgeAndItsExitClosesIt) {
    BridgeRun run;
    ASSERT_NO_FATAL_FAILURE(run.start(param()));
    auto program = run.startMain();

    // The main program starts the bridge from its folder.
    ASSERT_TRUE(waitFor([] { return ipc::isPresent("Nerovex", 200); }, 30s));
    const std::string board = run.runtime + "cclink-board-151/";
    ASSERT_TRUE(waitFor([&] { return fs::exists(board + "24_100.bin") && fs::exists(board + "23_0.bin"); }, 30s));
    EXPECT_EQ(fs::file_size(board + "24_100.bin"), 800u);
    EXPECT_EQ(fs::file_size(board + "23_0.bin"), 50u);

    // A mass number and a pressure on the image reach the board.
    auto image = plcimage::Image::Open(plcimage::DefaultImageName(), plcimage::Image::Mode::OpenExisting, nullptr);
    ASSERT_TRUE(image);
    const std::string pressure = "1.23E-05";
    EXPECT_TRUE(waitFor(
        [&] {
            image->put('D', 1000, 28);
            image->put('D', 1020, plcimage::EncodePressureWord(1.23e-5f));
            const std::string w = readAll(board + "24_100.bin");
            return w.size() == 800 && w[0] == 28 && w.compare(64, 8, pressure) == 0 && fs::exists(board + "24_10.bin");
        },
        15s));
    EXPECT_TRUE(fs::exists(run.home + "CCLinkIELog"));

    program->terminate();  // the main program's own close, which closes the bridge
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_TRUE(waitFor([] { return !ipc::isPresent("Nerovex", 200); }, 20s));
    EXPECT_TRUE(waitFor([&] { return lastCall(board + "journal") == "close"; }, 10s));
}

// The main program killed and started again, its start-up starting the
// bridge: the bridge the first one started runs on, the second start's
// bridge finds its name taken and ends with a line saying so. One bridge
// runs, and the second program's exit closes it.
TEST(BridgeEndToEnd, ABridgeLeftByAKilledMainProgramStaysTheOnlyOneAndTheNextExitClosesIt) {
    BridgeRun run;
    ASSERT_NO_FATAL_FAILURE(run.start(param(), /*unattended=*/true, /*startUpStart=*/true));
    auto first = run.startMain();
    ASSERT_TRUE(waitFor([&] { return ipc::isPresent("Nerovex", 200) && run.bridges() == 1; }, 30s));
    first->kill();  // SIGKILL: no exit of its own
    ASSERT_TRUE(first->waitForFinished(10000));
    ASSERT_EQ(run.bridges(), 1);

    auto second = run.startMain(QProcess::SeparateChannels);
    // The second program's start reaches its bridge: a second bridge process
    // has come, or the one that came has said why it ends.
    std::string errors;
    bool twoSeen = false;
    const bool reached = waitFor(
        [&] {
            second->waitForReadyRead(10);
            errors += second->readAllStandardError().toStdString();
            twoSeen = twoSeen || run.bridges() > 1;
            return twoSeen || errors.find("Nerovex: another Nerovex is running") != std::string::npos;
        },
        60s);
    ASSERT_TRUE(reached) << "the second start never started its bridge\n"
                         << errors << "boxes:\n" << readAll(run.dir + "box.log");
    EXPECT_TRUE(waitFor([&] { return run.bridges() == 1; }, 5s)) << run.bridges() << " bridges run";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(run.bridges(), 1);

    second->terminate();  // the main program's exit
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return run.bridges() == 0; }, 20s)) << run.bridges() << " bridges left running";
}

// The bridge's start box (its log folder size raised to 1 KB) waits for a
// person before the bridge runs: the main program's exit still closes it.
TEST(BridgeEndToEnd, TheExitClosesABridgeWhoseStartBoxIsOpen) {
    BridgeRun run;
    ASSERT_NO_FATAL_FAILURE(run.start(param("LogDirSize=100\n"),
                                      /*unattended=*/false));
    auto program = run.startMain();
    ASSERT_TRUE(waitFor([&] { return run.bridges() == 1; }, 60s)) << "the bridge was not started";
    // The box is up: the bridge has read its settings and waits.
    std::this_thread::sleep_for(2s);
    ASSERT_EQ(run.bridges(), 1);

    program->terminate();  // the main program's exit
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return run.bridges() == 0; }, 20s)) << "the bridge with its start box runs on";
}
