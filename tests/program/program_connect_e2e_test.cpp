// The real CorvaneRGA program, offscreen, started as if Ctrl were held with
// three checked sensors of three types, against the simulated control units
// in this process: every sensor follows the connect order, no box is shown,
// and SIGTERM ends each sensor with "DC".
#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "plant/remote_com.h"
#include "platform/core/ini_file.h"
#include "platform/core/registry_profile.h"
#include "platform/core/pty_pair.h"
#include "platform/ipc/local_channel.h"
#include "tests/support/test_env.h"
#include "tools/sensorsim/sim_engine.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;

using testsupport::readAll;

namespace {

class ProgramConnectE2E : public ::testing::Test {
protected:
    void run(double drop) {
        const std::string dir = testenv::makeTempDir("conn-e2e");
        const std::string home = dir + "home/", runtime = dir + "rt/";
        testsupport::makeProgramHome(home, runtime);
        // Sensors 1..3: TVL100M, PNQ300 and LPX410 with their default Scan recipes.
        std::ofstream(dir + "profile.ini") << "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:60\n"
                                           << "[Sensor2]\nCheck=i:1\nType=i:2\nRecipe=i:72\n"
                                           << "[Sensor3]\nCheck=i:1\nType=i:3\nRecipe=i:78\n";
        std::ofstream(dir + "answers.txt") << "";
        // Each unit reports the shipped type its sensor is set to.
        const plat::IniDocument ini = plat::IniDocument::load(home + "CorvaneRGA.INI");
        const char* const types[4] = {"", "Type00", "Type02", "Type03"};
        ports = testsupport::startSimOnFreePorts(sim, 3, 5, drop);
        ASSERT_TRUE(sim.running());
        for (int n = 1; n <= 3; ++n)
            testsupport::giveSensorType(sim, n, ini.getString("SensorType", types[n]));

        QProcess p;
        ASSERT_TRUE(testsupport::startMainProgram(p, testsupport::programEnvironment(dir, home, runtime, ports)));
        // Connected: each unit has been sent its final "CM2" and its recipe.
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        auto done = [&] {
            for (int n = 1; n <= 3; ++n) {
                const auto c = sim.commands(n);
                bool recipe = false;
                for (const auto& x : c)
                    recipe = recipe || x.rfind("G0FM", 0) == 0;
                if (!recipe)
                    return false;
            }
            return ipc::isPresent("CorvaneRGA", 500);
        };
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        p.terminate();  // SIGTERM
        ASSERT_TRUE(p.waitForFinished(60000));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sim.stop();
        boxLog = readAll(dir + "box.log");
    }

    sensorsim::SimEngine sim;
    std::string ports, boxLog;
};

// Positions of the connect's exchanges in a unit's record, in order.
void expectConnectOrder(const std::vector<std::string>& c, int n) {
    const std::vector<std::string> order = {"CN", "CS", "VR", "DP1", "DP80", "UC0", "CM0", "DP2", "DP9", "CM2"};
    std::size_t at = 0;
    for (const auto& x : order) {
        std::size_t p = at;
        while (p < c.size() && c[p] != x)
            ++p;
        ASSERT_LT(p, c.size()) << "sensor " << n << ": " << x << " missing after " << at;
        at = p + 1;
    }
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.back(), "DC") << "sensor " << n;
}

}  // namespace

TEST_F(ProgramConnectE2E, ThreeSensorsConnectAndSigtermDisconnects) {
    run(0);
    EXPECT_EQ(boxLog, "");
    for (int n = 1; n <= 3; ++n)
        expectConnectOrder(sim.commands(n), n);
    // The TVL and PNQ heads are command-mode-2 heads, the LPX head mode 1.
    EXPECT_EQ(sim.commands(1)[1], "CM2");
    EXPECT_EQ(sim.commands(2)[1], "CM2");
    EXPECT_EQ(sim.commands(3)[1], "CM1");
}

TEST_F(ProgramConnectE2E, ThirtyPercentLostDatagrams) {
    run(0.3);
    EXPECT_EQ(boxLog, "");
    for (int n = 1; n <= 3; ++n)
        expectConnectOrder(sim.commands(n), n);
}

namespace {

// Sensor 1's unit on free ports, silent for an hour; the ports as the
// program's value (empty when the simulator could not start).
std::string startSilentUnit(sensorsim::SimEngine& sim) {
    const std::string ports = testsupport::startSimOnFreePorts(sim, 1, 5);
    sensorsim::UnitFaults silent;
    silent.silentMs = 3600 * 1000;
    sim.setUnitFaults(1, silent);
    return ports;
}

// The text of every alarm log file of a program home.
std::string alarmLogTextOf(const std::string& home) {
    std::string all;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home + "AlarmLog", ec))
        all += readAll(e.path().string());
    return all;
}

}  // namespace

// A unit that never answers: the connect fails, the box is answered, and the
// alarm log of the day holds the sensor's "Communication Error" line.
TEST(ProgramConnectFailureE2E, FailedConnectWritesCommunicationErrorIntoTheAlarmLog) {
    const std::string dir = testenv::makeTempDir("conn-fail-e2e");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    std::ofstream(dir + "profile.ini") << "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:60\n";
    std::ofstream(dir + "answers.txt") << "";
    sensorsim::SimEngine sim;
    const std::string ports = startSilentUnit(sim);
    ASSERT_TRUE(sim.running());

    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, testsupport::programEnvironment(dir, home, runtime, ports)));
    auto alarmLogText = [&] { return alarmLogTextOf(home); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (alarmLogText().find("Communication Error") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    p.terminate();  // SIGTERM
    ASSERT_TRUE(p.waitForFinished(60000));
    sim.stop();
    const std::string text = alarmLogText();
    EXPECT_NE(text.find("S1 "), std::string::npos) << text;
    EXPECT_NE(text.find("Communication Error"), std::string::npos) << text;
}

// The serial host line of the real program on a pseudo-terminal given as
// COM 5: while sensor 1 measures Trend against the simulated unit, the
// host's "DA01" polls get the sensor's data, each reply with its own check
// digits.
TEST(ProgramSerialHostE2E, PtyAsComPortAnswersTheDataOfAMeasuringSensor) {
    const std::string dir = testenv::makeTempDir("hostline-e2e");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    {
        plat::IniDocument ini = plat::IniDocument::load(home + "CorvaneRGA.INI");
        ini.setString("REMOTECOM", "HostCOMFlag", "1");
        ini.setString("REMOTECOM", "PORT", "5");
        ASSERT_TRUE(ini.save(home + "CorvaneRGA.INI"));
    }
    std::ofstream(dir + "profile.ini") << "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:62\nStart=i:2\n";
    std::ofstream(dir + "answers.txt") << "";
    plat::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    sensorsim::SimEngine sim;
    const std::string ports = testsupport::startSimOnFreePorts(sim, 1, 5);
    ASSERT_TRUE(sim.running());
    const plat::IniDocument shipped = plat::IniDocument::load(home + "CorvaneRGA.INI");
    testsupport::giveSensorType(sim, 1, shipped.getString("SensorType", "Type00"));

    QProcessEnvironment env = testsupport::programEnvironment(dir, home, runtime, ports);
    env.insert("CORVANE_COM_DEVICES", QString::fromStdString("5=" + pty.slave()));
    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, env));
    const std::string poll = "DA01" + plant::ComputeCheckValue("DA01") + "\r\n";
    std::string reply, data;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (data.empty() && std::chrono::steady_clock::now() < deadline) {
        pty.Send(poll);
        if (pty.ReadLine(reply, 1000)) {
            EXPECT_TRUE(plant::VerifyCheckValue(reply)) << reply;
            // "da1" + the record's state letter + "," + the values (no data: "da1NON").
            if (reply.rfind("da1", 0) == 0 && reply.size() > 5 && reply[4] == ',')
                data = reply;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    p.terminate();  // SIGTERM
    ASSERT_TRUE(p.waitForFinished(60000));
    sim.stop();
    ASSERT_FALSE(data.empty()) << "no data reply; last reply: " << reply << "\nboxes: " << readAll(dir + "box.log");
    EXPECT_NE(data.find(",028,"), std::string::npos) << data;  // the recipe's m/z 28 and its value
    EXPECT_EQ(p.exitCode(), 0);
}

// SIGTERM while the program is still connecting its sensors at start-up
// (each measuring one waits 4 s after its filament; a silent unit takes
// its time to fail): the sensors not yet reached are not connected, and the
// program ends within seconds, cleanly.
TEST(ProgramConnectStopE2E, SigtermDuringTheStartUpConnectsEndsTheProgramPromptly) {
    const std::string dir = testenv::makeTempDir("conn-stop-e2e");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    constexpr int kSensors = 6;
    {
        // Trend recipe 62 with the start option "start measurement".
        std::ofstream profile(dir + "profile.ini");
        for (int n = 1; n <= kSensors; ++n)
            profile << "[Sensor" << n << "]\nCheck=i:1\nType=i:0\nRecipe=i:62\nStart=i:2\n";
    }
    std::ofstream(dir + "answers.txt") << "";
    sensorsim::SimEngine sim;
    const std::string ports = testsupport::startSimOnFreePorts(sim, kSensors, 5);
    ASSERT_TRUE(sim.running());
    const plat::IniDocument ini = plat::IniDocument::load(home + "CorvaneRGA.INI");
    sensorsim::UnitFaults silent;
    silent.silentMs = 3600 * 1000;
    for (int n = 1; n <= kSensors; ++n) {
        testsupport::giveSensorType(sim, n, ini.getString("SensorType", "Type00"));
        if (n % 2 == 0)
            sim.setUnitFaults(n, silent);  // its connect fails after its retries
    }

    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, testsupport::programEnvironment(dir, home, runtime, ports)));
    // Sensor 1 in its connect (the unit set to remote mode): the program
    // then sends its recipe and waits after its filament before it starts
    // measuring, and only then goes on to sensor 2.
    auto connecting = [&] {
        const auto c = sim.commands(1);
        return std::find(c.begin(), c.end(), "CM2") != c.end();
    };
    ASSERT_TRUE(testsupport::waitFor(connecting, std::chrono::seconds(60)));
    p.terminate();  // SIGTERM
    const auto sent = std::chrono::steady_clock::now();
    const bool ended = p.waitForFinished(60000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    sim.stop();
    ASSERT_TRUE(ended);
    // Going on with the start-up connects would take over 30 s: the three
    // silent units' connects alone take 10 s each. The bound leaves room for
    // a machine busy with other tests.
    EXPECT_LT(took.count(), 20000) << "the program took " << took.count() << " ms to end after SIGTERM";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    // The sensors after the one being connected were never asked.
    for (int n = 3; n <= kSensors; ++n)
        EXPECT_TRUE(sim.commands(n).empty()) << "sensor " << n;
}

// SIGTERM while the Alarm Display (opened by the raised "Communication
// Error" of a unit that never answers) and the disk-space warning (the data
// folder on a nearly full 1 MB file system of the program's own mount
// namespace) are open: the program ends normally.
TEST(ProgramAlarmWindowsE2E, SigtermWithAlarmDisplayAndDiskWarningOpenExitsZero) {
    const std::string dir = testenv::makeTempDir("almwin-e2e");
    const std::string home = dir + "home/", runtime = dir + "rt/", mnt = dir + "small";
    testsupport::makeProgramHome(home, runtime);
    fs::create_directories(mnt);
    {
        plat::RegistryProfile profile(dir + "profile.ini");
        profile.writeInt("Sensor1", "Check", 1);
        profile.writeInt("Sensor1", "Type", 0);
        profile.writeInt("Sensor1", "Recipe", 60);
        profile.writeString("Sensor1", "SaveFolder", mnt + "/S1/");
        ASSERT_TRUE(profile.flush());
    }
    std::ofstream(dir + "answers.txt") << "";
    sensorsim::SimEngine sim;
    const std::string ports = startSilentUnit(sim);
    ASSERT_TRUE(sim.running());

    QProcess p;
    p.setProcessEnvironment(testsupport::programEnvironment(dir, home, runtime, ports));
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList args{"--mount"};
    if (::geteuid() != 0)
        args << "--map-root-user";
    args << "sh" << "-c"
         << "mount -t tmpfs -o size=1m tmpfs \"$1\" && head -c 983040 /dev/zero > \"$1/fill\" && shift && "
            "exec \"$@\""
         << "sh" << QString::fromStdString(mnt) << QString::fromStdString(testsupport::binDir() + "CorvaneRGA")
         << "-nologo";
    p.start("unshare", args);
    ASSERT_TRUE(p.waitForStarted(10000));
    auto alarmLogText = [&] { return alarmLogTextOf(home); };
    std::string errors;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while ((alarmLogText().find("Communication Error") == std::string::npos ||
            errors.find("is fewer than 10% of total capacity.") == std::string::npos) &&
           std::chrono::steady_clock::now() < deadline) {
        p.waitForReadyRead(200);
        errors += p.readAllStandardError().toStdString();
    }
    ASSERT_NE(errors.find("is fewer than 10% of total capacity."), std::string::npos) << errors;
    ASSERT_NE(alarmLogText().find("Communication Error"), std::string::npos);
    // The raised line opens the Alarm Display on the GUI thread's next turn.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    p.terminate();  // SIGTERM
    ASSERT_TRUE(p.waitForFinished(60000));
    sim.stop();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}
