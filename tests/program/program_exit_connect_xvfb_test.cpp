// The real program on a virtual X server, connecting sensor 1 at start (as
// if Ctrl were held) to a simulated unit that does not answer yet: File >
// Exit typed on the keyboard while the connect retries its "CN", and the
// unit answering again right after, ends the connect there. The unit gets
// neither filament nor start, no box opens, and the program ends with 0.
#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <chrono>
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

using namespace std::chrono_literals;
using testsupport::XvfbSession;

bool has(const std::vector<std::string>& commands, const std::string& c) {
    return std::find(commands.begin(), commands.end(), c) != commands.end();
}

TEST(ProgramExitOnXServer, ExitDuringTheCnRetriesEndsTheConnect) {
    XvfbSession x;
    std::string why;
    ASSERT_TRUE(x.start(&why)) << "no virtual X server: " << why;
    const std::string dir = testenv::makeTempDir("xvfb-exit-cn");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    // Trend recipe 62, and the start option "start measurement": a connect
    // that ran to its end would light the filament and start the unit.
    std::ofstream(dir + "profile.ini")
        << "[General]\nStartUpDialog=i:0\n[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:62\nStart=i:2\n";
    sensorsim::SimEngine sim;
    const std::string ports = testsupport::startSimOnFreePorts(sim, 1, 5);
    ASSERT_FALSE(ports.empty());
    const plat::IniDocument shipped = plat::IniDocument::load(home + "CorvaneRGA.INI");
    testsupport::giveSensorType(sim, 1, shipped.getString("SensorType", "Type00"));
    sensorsim::UnitFaults silent;
    silent.silentMs = 3600 * 1000;
    sim.setUnitFaults(1, silent);

    QProcessEnvironment env = testsupport::programEnvironment(dir, home, runtime, ports);
    env.remove("CORVANE_UNATTENDED");  // boxes wait for the keyboard, as for a person
    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, x.programEnvironment(env)));

    // The connect asks its "CN" again and again.
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            const std::vector<std::string> c = sim.commands(1);
            return std::count(c.begin(), c.end(), std::string("CN")) >= 3;
        },
        120s))
        << "the connect never asked the unit";
    // The main window: the program's largest window.
    const std::string main = x.largestWindow("^CorvaneRGA");
    ASSERT_FALSE(main.empty()) << "no main window on " << x.display();
    ASSERT_TRUE(x.focus(main));
    ASSERT_TRUE(x.menuCommand("alt+f", "x"));
    sim.setUnitFaults(1, {});  // the unit answers again

    bool boxSeen = false;
    const bool ended = testsupport::waitFor(
        [&] {
            boxSeen = boxSeen || !x.windows("^Connection error$").empty() || !x.windows("^Alarm").empty();
            return p.state() == QProcess::NotRunning || p.waitForFinished(10);
        },
        60s);
    if (!ended) {
        p.kill();
        p.waitForFinished(10000);
    }
    std::this_thread::sleep_for(200ms);
    sim.stop();
    const std::vector<std::string> c = sim.commands(1);
    std::string all;
    for (const auto& s : c)
        all += s + " ";
    ASSERT_TRUE(ended) << "the program kept running after File > Exit; unit got: " << all;
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_FALSE(boxSeen) << "a box or the Alarm Display came after the Exit";
    EXPECT_EQ(testsupport::readAll(dir + "box.log"), "");
    EXPECT_FALSE(has(c, "F1")) << all;
    EXPECT_FALSE(has(c, "ST")) << all;
    // A unit that took a "CN" after all is let go again.
    if (std::count(c.begin(), c.end(), std::string("CN")) > 0 && has(c, "CS"))
        EXPECT_EQ(c.back(), "DC") << all;
}

}  // namespace
