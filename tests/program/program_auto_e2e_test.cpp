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
    std::ofstream(dir + "profile.ini") << "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:1\nStart=i:0\n"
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

}  // namespace
