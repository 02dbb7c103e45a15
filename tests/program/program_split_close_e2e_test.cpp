// The real CorvaneRGA program, offscreen, with the PLC link on against the
// simulated PLC and the simulated control unit in this process. The plant's
// words (1.00 Pa, valve open) start the shipped Trend recipe of a sensor in
// Remote, which measures into its run, date, lot, substrate and hour files.
// The program is asked to end (SIGTERM) while it measures: every one of
// those files is finished as at a measurement end and reads to its trailer
// with the separate reader.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/ini_file.h"
#include "platform/ipc/local_channel.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tests/support/trailer_check.h"
#include "tools/sensorsim/sim_engine.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::readAll;

namespace {

std::vector<std::string> trendFilesUnder(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ".kzt")
            out.push_back(e.path().string());
    return out;
}

TEST(ProgramSplitCloseE2E, SigtermDuringAPlantRemoteTrendFinishesEverySplitFile) {
    const std::string dir = testenv::makeTempDir("split-close");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    fs::create_directories(home + "Pexo/exe");
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    {
        plat::IniDocument ini = plat::IniDocument::load(home + "CorvaneRGA.INI");
        ini.setString("PLC", "PlcFlag", "1");
        ini.setString("PLC", "AutoMesFlag", "1");
        ASSERT_TRUE(ini.save(home + "CorvaneRGA.INI"));
    }
    // Sensor 1's words: its output block, the chamber pressure and valve.
    std::ofstream(home + "PLCIF.INI") << "[Configuration]\nWATCH_DOC=5\n"
                                         "[AddressSensor1]\nBaseAddress=1000\nDorskAlarmAddress=1070\n"
                                         "ModeAddress=1071\nPressAddress=100\nValbeAddress=101\n";
    // The chamber ready from the start: 1.00 Pa, the valve open.
    std::ofstream(dir + "plant.plcsim") << "mode 1\nset D100=100\nset D101=1\n";
    // Sensor 1 connects at start with the shipped Trend recipe.
    std::ofstream(dir + "profile.ini") << "[General]\nStartUpDialog=i:0\n[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:62\n";
    std::ofstream(dir + "answers.txt") << "NO\n";

    sensorsim::SimEngine sim;
    const std::string ports = testsupport::startSimOnFreePorts(sim, 1, 5);
    ASSERT_TRUE(sim.running());
    testsupport::giveSensorType(sim, 1,
                                plat::IniDocument::load(home + "CorvaneRGA.INI").getString("SensorType", "Type00"));

    QProcessEnvironment env = testsupport::programEnvironment(dir, home, runtime, ports);
    QProcess plc;
    plc.setProcessEnvironment(env);
    plc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    plc.start(QString::fromStdString(testsupport::binDir() + "plcsim"),
              {"serve", "--script", QString::fromStdString(dir + "plant.plcsim")});
    ASSERT_TRUE(plc.waitForStarted(10000));
    ASSERT_TRUE(testsupport::waitFor([] { return ipc::isPresent("Pexor", 200); }, 20s));

    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, env));
    auto replies = [&] {
        long v = 0;
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { v = s.state().totalDataReplies; });
        return v;
    };
    // The plant starts the Trend: its split files appear and it records.
    ASSERT_TRUE(testsupport::waitFor([&] { return trendFilesUnder(home + "S1").size() >= 4; }, 180s))
        << "files " << ::testing::PrintToString(trendFilesUnder(home + "S1")) << "\n" << readAll(dir + "box.log");
    const long first = replies();
    ASSERT_TRUE(testsupport::waitFor([&] { return replies() >= first + 3; }, 60s)) << readAll(dir + "box.log");
    const std::vector<std::string> files = trendFilesUnder(home + "S1");

    p.terminate();   // SIGTERM: the program's own close
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(10000);
        FAIL() << "the program did not end after SIGTERM\n" << readAll(dir + "box.log");
    }
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    sim.stop();
    plc.terminate();
    if (!plc.waitForFinished(10000)) {
        plc.kill();
        plc.waitForFinished(5000);
    }
    QProcess remove;
    remove.setProcessEnvironment(env);
    remove.start(QString::fromStdString(testsupport::binDir() + "plcsim"), {"remove"});
    remove.waitForFinished(10000);

    ASSERT_GE(files.size(), 4u);
    for (const std::string& f : files)
        EXPECT_EQ(testsupport::trailerFault(f), "") << readAll(dir + "box.log");
}

}  // namespace
