// The real CorvaneRGA program, offscreen, with automatic measurement on,
// against the simulated units in this process: sensor 1 (a Trend recipe)
// connects into Remote operation and reads its gauge ("AN") about once a
// second without starting anything; sensor 2 (an Analog recipe, started at
// once with its filament on) reads its filament hours ("LF1") within seconds
// and keeps them in its profile section.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "app/varnix_app.h"
#include "platform/core/ini_file.h"
#include "platform/core/registry_profile.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tools/sensorsim/sim_engine.h"
#include "tools/sensorsim/sim_sensor.h"

namespace fs = std::filesystem;

using testsupport::readAll;

namespace {

// Slots 1 (Trend) and 2 (Analog) made from the type's default Scan recipe,
// saved into the program folder; automatic measurement switched on.
void prepareFolder(const std::string& home) {
    CVarnixMVXApp app;
    app.SetProgramFolder(home);
    const auto ini = plat::IniDocument::load(app.IniPath);
    app.LoadIniGroup1(ini);
    app.LoadIniGroup2(ini);
    ASSERT_TRUE(app.LoadSensorTypes(ini));
    ASSERT_TRUE(app.LoadRecipes(ini));
    const int base = app.SensorTypes[0].defaultRecipe;
    ASSERT_EQ(app.Recipe(base).mode, recipes::ModeScan);
    for (int slot : {1, 2}) {
        std::memcpy(app.Recipe(slot).bytes(), app.Recipe(base).bytes(), recipes::kRecipeRecordSize);
        app.Recipe(slot).defaultRecipe = 0;
    }
    recipes::RecipeRecord& trend = app.Recipe(1);
    trend.setName("Remote trend");
    trend.mode = recipes::ModeTrend;
    const int masses[] = {2, 18, 28, 44};
    for (int i = 0; i < 20; ++i) {
        trend.channelMass[i] = std::int16_t(i < 4 ? masses[i] : 0);
        trend.channelOn[i] = i < 4 ? 1 : 0;
    }
    recipes::RecipeRecord& analog = app.Recipe(2);
    analog.setName("Analog hours");
    analog.mode = recipes::ModeAnalog;
    analog.analogFirstMass = 1;
    analog.analogLastMass = 50;
    ASSERT_TRUE(app.SaveRecipeFile());

    std::string text = readAll(home + "CorvaneRGA.INI");
    const std::string off = "AutoMesFlag=0";
    const auto at = text.find(off);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, off.size(), "AutoMesFlag=1");
    std::ofstream(home + "CorvaneRGA.INI", std::ios::binary | std::ios::trunc) << text;
}

TEST(ProgramAutomaticE2E, RemoteSensorReadsItsGaugeAndFilamentHoursAreKept) {
    const std::string dir = testenv::makeTempDir("auto-e2e");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    prepareFolder(home);
    if (HasFatalFailure())
        return;
    // Sensor 1's gauge stays above its start threshold.
    std::ofstream(dir + "profile.ini") << "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:1\nStart=i:0\n"
                                       << "RemotePressVK4=s:1e-9\n"
                                       << "[Sensor2]\nCheck=i:1\nType=i:0\nRecipe=i:2\nStart=i:2\n";
    std::ofstream(dir + "answers.txt") << "";
    const std::string line = "TVL100M,1,1,100,0,1,10,800,20,1500,1,2,0,1,70,70,0,1,60";

    sensorsim::SimEngine sim;
    const std::string ports = testsupport::startSimOnFreePorts(sim, 2, 11);
    ASSERT_TRUE(sim.running());
    for (int n = 1; n <= 2; ++n) {
        testsupport::giveSensorType(sim, n, line);
        sim.withSensor(n, [&](sensorsim::SimSensor& s) {
            s.state().filamentHours = 321;
            s.state().filament2Hours = 45;
        });
    }

    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, testsupport::programEnvironment(dir, home, runtime, ports)));

    auto count = [&](int n, const std::string& c) {
        const auto cs = sim.commands(n);
        return long(std::count(cs.begin(), cs.end(), c));
    };
    auto waitUntil = [&](const std::function<bool()>& f, int seconds) {
        return testsupport::waitFor(f, std::chrono::seconds(seconds));
    };
    // Sensor 1 is in Remote operation: its gauge is read about once a second.
    ASSERT_TRUE(waitUntil([&] { return count(1, "AN") >= 2; }, 120)) << readAll(dir + "box.log");
    const long before = count(1, "AN");
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const long read = count(1, "AN") - before;
    EXPECT_GE(read, 3);
    EXPECT_LE(read, 7);
    EXPECT_EQ(count(1, "ST"), 0);   // the gauge alone starts nothing yet
    // Sensor 2 measures with its filament on and reads its filament hours.
    ASSERT_TRUE(waitUntil([&] { return count(2, "LF1") >= 1; }, 60)) << readAll(dir + "box.log");
    EXPECT_GE(count(2, "ST"), 1);
    EXPECT_EQ(count(2, "LF2"), 0);
    EXPECT_TRUE(waitUntil([&] {
        plat::RegistryProfile profile(dir + "profile.ini");
        return profile.getInt("Sensor2", "Filament1ONIntegralTime", -1) == 321;
    }, 20)) << readAll(dir + "profile.ini");

    p.terminate();
    ASSERT_TRUE(p.waitForFinished(60000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sim.stop();
    plat::RegistryProfile profile(dir + "profile.ini");
    EXPECT_EQ(profile.getInt("Sensor2", "Filament1ONIntegralTime", -1), 321);
}

// The gauge ("AN", the unit's analog input 1) of a Remote Trend sensor falls
// below the start threshold of the "TRD250" gauge: the measurement starts
// about "MesDelayTime" later, the filament switched on for it. A step of the
// input above the stop threshold, seen by the data replies, stops it and
// switches the filament off again.
TEST(ProgramAutomaticE2E, GaugeBelowTheStartThresholdStartsAndAStepAboveTheStopEndsIt) {
    const std::string dir = testenv::makeTempDir("auto-start-e2e");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    prepareFolder(home);
    if (HasFatalFailure())
        return;
    constexpr int kDelay = 3;
    std::ofstream(dir + "profile.ini") << "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:1\nStart=i:0\n"
                                       << "GaugeKind=i:2\nRemotePressVK4=s:1.0\nRemotePressVK4End=s:1.6\n"
                                       << "MesDelayTime=i:" << kDelay << "\n";
    std::ofstream(dir + "answers.txt") << "";
    const std::string line = "TVL100M,1,1,100,0,1,10,800,20,1500,1,2,0,1,70,70,0,1,60";

    sensorsim::SimEngine sim;
    const std::string ports = testsupport::startSimOnFreePorts(sim, 1, 11);
    ASSERT_TRUE(sim.running());
    testsupport::giveSensorType(sim, 1, line);
    auto stepGauge = [&](double volts, long afterReplies) {
        sim.withSensor(1, [&](sensorsim::SimSensor& s) {
            sensorsim::SimEvent e;
            e.action = sensorsim::SimEvent::Action::Analog1;
            e.volts = volts;
            e.afterReplies = afterReplies;
            s.state().events.push_back(e);
        });
    };
    // 4.50 V: 3.16 Pa, above both thresholds.
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.generator().analogInput1 = 4.50; });

    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, testsupport::programEnvironment(dir, home, runtime, ports)));
    auto count = [&](const std::string& c) {
        const auto cs = sim.commands(1);
        return long(std::count(cs.begin(), cs.end(), c));
    };
    auto waitUntil = [&](const std::function<bool()>& f, int seconds) {
        return testsupport::waitFor(f, std::chrono::seconds(seconds));
    };
    ASSERT_TRUE(waitUntil([&] { return count("AN") >= 2; }, 120)) << readAll(dir + "box.log");
    std::this_thread::sleep_for(std::chrono::seconds(kDelay + 1));
    EXPECT_EQ(count("ST"), 0);

    // 3.50 V: 0.316 Pa from the next reading on.
    const auto fell = std::chrono::steady_clock::now();
    stepGauge(3.50, 0);
    ASSERT_TRUE(waitUntil([&] { return count("ST") >= 1; }, 30)) << readAll(dir + "box.log");
    const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - fell).count();
    // Armed at the first low reading (within about a second), started at the
    // first check a whole delay later (seconds of the clock).
    EXPECT_GE(after, kDelay - 1.2);
    EXPECT_LE(after, kDelay + 4.0);
    EXPECT_GE(count("F1"), 1);
    EXPECT_EQ(count("SP"), 0);

    // Back to 4.50 V a few data replies into the run: the replies' gauge
    // pressure is above the stop threshold.
    ASSERT_TRUE(waitUntil([&] { return count("DD") >= 1; }, 30)) << readAll(dir + "box.log");
    long replies = 0;
    sim.withSensor(1, [&](sensorsim::SimSensor& s) { replies = s.state().totalDataReplies; });
    stepGauge(4.50, replies + 3);
    ASSERT_TRUE(waitUntil([&] { return count("SP") >= 1; }, 60)) << readAll(dir + "box.log");
    EXPECT_TRUE(waitUntil([&] { return count("F0") >= 1; }, 20)) << readAll(dir + "box.log");
    bool filament = true;
    EXPECT_TRUE(waitUntil([&] {
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { filament = s.state().filament; });
        return !filament;
    }, 10));
    // Above the start threshold nothing starts again.
    const long starts = count("ST");
    std::this_thread::sleep_for(std::chrono::seconds(kDelay + 1));
    EXPECT_EQ(count("ST"), starts);

    p.terminate();
    ASSERT_TRUE(p.waitForFinished(60000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sim.stop();
}

}  // namespace
