// The real CorvaneRGA program measuring Trend against the sensorsim program,
// told while it serves (its control file) to refuse the error relay command
// "E1": the alarm raised by the measured value is refused by the unit, the
// refusal is told once, by a box no reply keeps waiting, and the data
// requests go on.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "app/varnix_app.h"
#include "platform/core/ini_file.h"
#include "platform/ipc/local_channel.h"
#include "recipes/alarm_sets.h"
#include "recipes/recipe_record.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"

namespace {

using testsupport::readAll;

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// User recipe 0: the shipped TVL100M Trend recipe in ion current with
// Error(Hi) at 1e-8 A on its first channel (m/z 2), judged at every reading.
void alarmRecipe(const std::string& home) {
    CVarnixMVXApp app;
    app.SetProgramFolder(home);
    ASSERT_TRUE(app.LoadRecipes(plat::IniDocument::load(home + "CorvaneRGA.INI")));
    recipes::RecipeRecord r = app.Recipe(62);
    ASSERT_EQ(r.mode, recipes::ModeTrend);
    ASSERT_EQ(r.channelMass[0], 2);
    r.setName("Relay Trend");
    r.trendYAxisUnit = recipes::IonCurrent;
    r.pressureWarningActive = 1;
    r.judgmentCount = 1;
    r.singleAlarmSet.threshold[1][0][recipes::ErrorHigh] = 1e-8f;
    r.singleAlarmSet.enable[1][recipes::ErrorHigh] = 1;
    app.Recipe(0) = r;
    ASSERT_TRUE(app.SaveRecipeFile());
}

}  // namespace

TEST(ProgramRefusedRelayE2E, RefusedErrorRelayIsToldOnceAndTheMeasurementGoesOn) {
    const std::string dir = testenv::makeTempDir("refused-relay-e2e");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    ASSERT_NO_FATAL_FAILURE(alarmRecipe(home));
    std::ofstream(dir + "profile.ini") << "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:0\nStart=i:2\n";
    std::ofstream(dir + "answers.txt") << "";
    // m/z 2 at 1e-12 A, a million times more from the 15th data reply on.
    std::ofstream(dir + "sim.ini") << "[Sensor1]\nPeak2=1e-12,15,1e6\n";
    std::ofstream(dir + "control.txt") << "";

    const int listen = testsupport::freePortBase(32), reply = testsupport::freePortBase(32);
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedChannels);
    sim.start(QString::fromStdString(testsupport::binDir() + "sensorsim"),
              {"--ini", QString::fromStdString(home + "CorvaneRGA.INI"), "--profile",
               QString::fromStdString(dir + "profile.ini"), "--sensors", "1", "--base-port", QString::number(listen),
               "--reply-base-port", QString::number(reply), "--config", QString::fromStdString(dir + "sim.ini"),
               "--control", QString::fromStdString(dir + "control.txt"), "--log",
               QString::fromStdString(dir + "sim.log"), "--parent-pid", QString::number(::getpid())});
    ASSERT_TRUE(sim.waitForStarted(10000));

    QProcess p;
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ASSERT_TRUE(testsupport::startMainProgram(
        p, testsupport::programEnvironment(dir, home, runtime, std::to_string(listen) + "," + std::to_string(reply))));
    auto data = [&] { return countOf(readAll(dir + "sim.log"), " S01 DD "); };
    // Measuring: then the unit refuses "E1" from now on.
    ASSERT_TRUE(testsupport::waitFor([&] { return data() >= 5; }, std::chrono::seconds(120)))
        << readAll(dir + "box.log");
    ASSERT_LT(data(), 15u) << "the fault comes before the alarm";
    std::ofstream(dir + "control.txt", std::ios::app) << "Fault=1,E1,Nak,-1\n";

    const std::string box = "Communication error\tSensor1\\nThe communication error occurred by Partial pressure "
                            "Error ON\t";
    ASSERT_TRUE(testsupport::waitFor([&] { return readAll(dir + "box.log").find(box) != std::string::npos; },
                                     std::chrono::seconds(120)))
        << readAll(dir + "box.log");
    const std::size_t atBox = data();
    ASSERT_TRUE(testsupport::waitFor([&] { return data() >= atBox + 8; }, std::chrono::seconds(60)))
        << "the data requests went on";
    const std::string boxes = readAll(dir + "box.log"), log = readAll(dir + "sim.log");
    EXPECT_EQ(testsupport::countLinesStartingWith(boxes, box), 1) << boxes;
    EXPECT_EQ(boxes.find("\tHOLDS "), std::string::npos) << boxes;
    EXPECT_NE(log.find(" S01 E1 "), std::string::npos) << "the unit was asked";
    EXPECT_EQ(log.find(" S01 SP"), std::string::npos) << "the measurement was not stopped";

    EXPECT_TRUE(ipc::requestClose("CorvaneRGA"));
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    sim.terminate();
    sim.waitForFinished(10000);
}
