// The real CorvaneRGA program, offscreen, with the inspection option on and
// the shipped recipe file of 60 records: start-up asks its recipe-count
// question, and after Yes sensor 1 connects to its simulated unit (its window
// with the inspection bars) without any other box.
#include <gtest/gtest.h>

#include <QProcess>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/ini_file.h"
#include "platform/ipc/local_channel.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tools/sensorsim/sim_engine.h"

namespace {

constexpr std::size_t kRecipeRecord = 44860;

TEST(ProgramInspectionE2E, SixtyRecordFileAsksOnceThenSensorOneConnects) {
    const std::string dir = testenv::makeTempDir("insp-e2e");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    ASSERT_EQ(testsupport::readAll(home + "CorvaneRGA.RCP").size(), 60 * kRecipeRecord);
    plat::IniDocument ini = plat::IniDocument::load(home + "CorvaneRGA.INI");
    ini.setString("Inspection", "InspectionFlag", "1");
    ASSERT_TRUE(ini.save(home + "CorvaneRGA.INI"));
    std::ofstream(dir + "profile.ini") << "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:60\n";
    std::ofstream(dir + "answers.txt") << "YES\n";

    sensorsim::SimEngine sim;
    const std::string ports = testsupport::startSimOnFreePorts(sim, 1, 5);
    ASSERT_TRUE(sim.running());
    testsupport::giveSensorType(sim, 1, ini.getString("SensorType", "Type00"));

    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, testsupport::programEnvironment(dir, home, runtime, ports)));
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // Connected: the unit was sent its final "CM2" and then its recipe.
    auto connected = [&] {
        const auto c = sim.commands(1);
        bool cm2 = false, recipe = false;
        for (const auto& x : c) {
            cm2 = cm2 || x == "CM2";
            recipe = recipe || (cm2 && x.rfind("G0FM", 0) == 0);
        }
        return recipe && ipc::isPresent("CorvaneRGA", 500);
    };
    const bool up = testsupport::waitFor(connected, std::chrono::seconds(120));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(60000));
    sim.stop();
    EXPECT_TRUE(up);

    std::vector<std::string> boxes;
    std::istringstream in(testsupport::readAll(dir + "box.log"));
    for (std::string l; std::getline(in, l);)
        boxes.push_back(l);
    ASSERT_EQ(boxes.size(), 1u) << testsupport::readAll(dir + "box.log");
    EXPECT_EQ(boxes[0], "Recipe file error\tBecause CorvaneRGA.INI or CorvaneRGA.RCP is incorrect,\\n CorvaneRGA is "
                        "not good at startup.Continue the StartUp?\tYES");
    const auto c = sim.commands(1);
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.back(), "DC");
}

}  // namespace
