// The real program on a virtual X server, sensor 1 measuring the shipped
// Trend recipe: File > Exit typed on the keyboard opens "Save the
// measurement data?", and a termination request comes while it waits for
// the person. The request answers it Yes; the Save dialog that Yes would
// open is not shown but takes its proposed name, so nothing waits: the
// records are kept in a data file, the unit gets "SP" before "DC", and the
// program ends with 0.
#include <gtest/gtest.h>

#include <QProcess>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/ini_file.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb_session.h"
#include "tools/sensorsim/sim_engine.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::XvfbSession;

TEST(ProgramExitSaveOnXServer, ATerminationAnsweringAPersonsSaveQuestionLeavesNoSaveDialogWaiting) {
    XvfbSession x;
    std::string why;
    ASSERT_TRUE(x.start(&why)) << "no virtual X server: " << why;
    const std::string dir = testenv::makeTempDir("xvfb-exit-save");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    // Sensor 1 connected at start (as if Ctrl were held), measuring the
    // shipped Trend recipe 62.
    std::ofstream(dir + "profile.ini")
        << "[General]\nStartUpDialog=i:0\n[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:62\nStart=i:2\n";
    sensorsim::SimEngine sim;
    const std::string ports = testsupport::startSimOnFreePorts(sim, 1, 31);
    ASSERT_FALSE(ports.empty());
    const plat::IniDocument shipped = plat::IniDocument::load(home + "CorvaneRGA.INI");
    testsupport::giveSensorType(sim, 1, shipped.getString("SensorType", "Type00"));

    QProcessEnvironment env = testsupport::programEnvironment(dir, home, runtime, ports);
    env.remove("CORVANE_UNATTENDED");  // boxes and dialogs wait for the keyboard, as for a person
    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, x.programEnvironment(env)));
    auto replies = [&] {
        long v = 0;
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { v = s.state().totalDataReplies; });
        return v;
    };
    ASSERT_TRUE(testsupport::waitFor([&] { return replies() >= 3; }, 180s)) << "the unit never measured";

    // File > Exit: the person's close asks whether to save.
    const std::string main = x.largestWindow("^CorvaneRGA");
    ASSERT_FALSE(main.empty()) << "no main window on " << x.display();
    ASSERT_TRUE(x.focus(main));
    ASSERT_TRUE(x.menuCommand("alt+f", "x"));
    ASSERT_FALSE(x.waitForWindow("^Confirmation$", 60s).empty()) << "the save question did not open";

    // The service manager's stop while the question waits.
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    bool saveDialogSeen = false;
    const bool ended = testsupport::waitFor(
        [&] {
            saveDialogSeen = saveDialogSeen || !x.windows("^Save  Sensor1$").empty();
            return p.state() == QProcess::NotRunning || p.waitForFinished(10);
        },
        60s);
    if (!ended) {
        p.kill();
        p.waitForFinished(10000);
    }
    sim.stop();
    const std::vector<std::string> c = sim.commands(1);
    std::string all;
    for (const auto& s : c)
        all += s + " ";
    const std::string log = testsupport::readAll(dir + "box.log");
    EXPECT_FALSE(saveDialogSeen) << "the Save dialog opened after the termination's Yes";
    ASSERT_TRUE(ended) << "the program waited after the termination request\n" << log;
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_NE(log.find("Confirmation\tSave the measurement data?  Sensor1\tYES"), std::string::npos) << log;
    const auto sp = std::find(c.begin(), c.end(), "SP");
    ASSERT_NE(sp, c.end()) << all;
    EXPECT_NE(std::find(sp, c.end(), "DC"), c.end()) << all;
    EXPECT_EQ(c.back(), "DC") << all;
    // The records are in the file the Save dialog proposed.
    const auto files = testsupport::filesIn(home + "S1", ".kzt");
    ASSERT_EQ(files.size(), 1u) << log;
    EXPECT_GT(fs::file_size(files.front()), 0u);
}

}  // namespace
