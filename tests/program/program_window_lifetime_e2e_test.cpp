// The real CorvaneRGA program, offscreen, started as if Ctrl were held with
// one sensor whose start option switches its filament on, against a
// simulated unit in this process. The unit stops answering; SIGTERM arrives
// while the window's 5 s status query is retrying, so the window closes
// under that exchange. The program ends normally (exit code 0, no
// AddressSanitizer report) and the close ends with "DC".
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

#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tools/sensorsim/sim_engine.h"

namespace fs = std::filesystem;

namespace {

TEST(ProgramWindowLifetimeE2E, TerminatedDuringASilentStatusQueryExitsCleanly) {
    const std::string dir = testenv::makeTempDir("lifetime-e2e");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    std::ofstream(dir + "profile.ini") << "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:60\nStart=i:1\n";
    std::ofstream(dir + "answers.txt") << "";
    const std::string line = "TVL100M,1,1,100,0,1,10,800,20,1500,1,2,0,1,70,70,0,1,60";

    sensorsim::SimEngine sim;
    const std::string ports = testsupport::startSimOnFreePorts(sim, 1, 13);
    ASSERT_TRUE(sim.running());
    testsupport::giveSensorType(sim, 1, line);

    QProcessEnvironment env = testsupport::programEnvironment(dir, home, runtime, ports);
    // A sanitizer report goes to a file of its own, where this test looks.
    const std::string asanLog = dir + "asan";
    const QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") + "log_path=" + QString::fromStdString(asanLog));
    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, env));

    auto count = [&](const std::string& c) {
        const auto cs = sim.commands(1);
        return std::count(cs.begin(), cs.end(), c);
    };
    auto waitUntil = [&](const std::function<bool()>& f, int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!f() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return f();
    };
    // The filament is on ("F1" after the switch-on query) and the status
    // check runs.
    ASSERT_TRUE(waitUntil([&] { return count("F1") >= 1 && count("ES") >= 2; }, 120));
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().silent = true; });
    const long before = count("ES");
    ASSERT_TRUE(waitUntil([&] { return count("ES") > before; }, 30));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.terminate();  // SIGTERM
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().silent = false; });
    ASSERT_TRUE(p.waitForFinished(60000));
    sim.stop();

    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind("asan", 0), std::string::npos)
            << testsupport::readAll(e.path().string());
    const auto c = sim.commands(1);
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.back(), "DC");
    EXPECT_EQ(std::count(c.begin(), c.end(), "DC"), 1);
}

}  // namespace
