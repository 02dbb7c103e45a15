// The real CorvaneRGA program, offscreen, started as if Ctrl were held with
// two sensors whose start option measures at once, against the simulated
// units in this process: both poll; a filament fault stops sensor 2 with
// "SP" and "F0S0R0" and saves its file; sensor 1 falling silent puts its
// communication error in the box log and saves its data; SIGTERM closes in
// order ("DC" last).
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/local_channel.h"
#include "tests/support/test_env.h"
#include "tools/sensorsim/sim_engine.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;

using testsupport::readAll;

namespace {

std::vector<std::string> dataFiles(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".kzs")
            out.push_back(e.path().filename().string());
    return out;
}

TEST(ProgramSensorWindowE2E, FaultStopSilentUnitAndOrderlyClose) {
    const std::string dir = testenv::makeTempDir("sw-e2e");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    ASSERT_TRUE(testsupport::useFastScanRecipe60(home));
    // The sensors' data folders are left to the program: its first
    // automatic save makes them.
    std::ofstream(dir + "profile.ini") << "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:60\nStart=i:2\n"
                                       << "[Sensor2]\nCheck=i:1\nType=i:0\nRecipe=i:60\nStart=i:2\n";
    std::ofstream(dir + "answers.txt") << "";
    const std::string line = "TVL100M,1,1,100,0,1,10,800,20,1500,1,2,0,1,70,70,0,1,60";

    sensorsim::SimEngine sim;
    const std::string ports = testsupport::startSimOnFreePorts(sim, 2, 9);
    ASSERT_TRUE(sim.running());
    for (int n = 1; n <= 2; ++n)
        testsupport::giveSensorType(sim, n, line);

    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, testsupport::programEnvironment(dir, home, runtime, ports)));

    auto replies = [&](int n) {
        long v = 0;
        sim.withSensor(n, [&](sensorsim::SimSensor& s) { v = s.state().totalDataReplies; });
        return v;
    };
    auto count = [&](int n, const std::string& c) {
        const auto cs = sim.commands(n);
        return std::count(cs.begin(), cs.end(), c);
    };
    auto waitUntil = [&](const std::function<bool()>& f, int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!f() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return f();
    };
    // Both sensors poll.
    ASSERT_TRUE(waitUntil([&] { return replies(1) >= 5 && replies(2) >= 5; }, 120));
    // A filament fault on sensor 2.
    sim.withSensor(2, [](sensorsim::SimSensor& s) { s.state().faultsWhenOn = 0x10; });
    EXPECT_TRUE(waitUntil([&] { return count(2, "F0S0R0") >= 1; }, 30));
    // Sensor 1 falls silent.
    const long before = replies(1);
    EXPECT_TRUE(waitUntil([&] { return replies(1) >= before + 3; }, 30));
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().silent = true; });
    EXPECT_TRUE(waitUntil([&] { return readAll(dir + "box.log").find("Communication error Sensor 1") !=
                                       std::string::npos; }, 60));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().silent = false; });

    p.terminate();  // SIGTERM
    ASSERT_TRUE(p.waitForFinished(60000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sim.stop();

    const auto c2 = sim.commands(2);
    const auto sp = std::find(c2.begin(), c2.end(), "SP");
    const auto off = std::find(c2.begin(), c2.end(), "F0S0R0");
    ASSERT_NE(sp, c2.end());
    ASSERT_NE(off, c2.end());
    EXPECT_LT(sp - c2.begin(), off - c2.begin());
    for (int n = 1; n <= 2; ++n) {
        const auto c = sim.commands(n);
        ASSERT_FALSE(c.empty());
        EXPECT_EQ(c.back(), "DC") << "sensor " << n;
    }
    // Both measurements were saved (the fault stop and the communication
    // error), each in its sensor's data folder, without a save error box.
    for (const char* sub : {"S1", "S2"}) {
        ASSERT_TRUE(fs::is_directory(home + sub)) << sub << readAll(dir + "box.log");
        EXPECT_GE(dataFiles(home + sub).size(), 1u) << sub << readAll(dir + "box.log");
    }
    EXPECT_EQ(readAll(dir + "box.log").find("File save error"), std::string::npos) << readAll(dir + "box.log");
}

}  // namespace
