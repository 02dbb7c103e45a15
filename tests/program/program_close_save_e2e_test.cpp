// The real CorvaneRGA program, offscreen, started as if Ctrl were held with
// one sensor whose start option measures at once, against the simulated unit
// in this process. SIGTERM while it measures closes the program the way its
// close box would: the sensor window asks "Save the measurement data?", the
// unattended answers say Yes and name the file, the sensor is stopped before
// it is disconnected, and the file holds the records for the reader.
#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "document/varnix_doc.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tools/sensorsim/sim_engine.h"

namespace fs = std::filesystem;

using testsupport::readAll;

namespace {

TEST(ProgramCloseSaveE2E, SigtermWhileMeasuringAsksAndYesSavesAFileTheReaderOpens) {
    const std::string dir = testenv::makeTempDir("close-save-e2e");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    ASSERT_TRUE(testsupport::useFastScanRecipe60(home));
    const std::string file = dir + "at-sigterm.kzs";
    std::ofstream(dir + "profile.ini") << "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:60\nStart=i:2\n";
    std::ofstream(dir + "answers.txt") << "YES\nOK " << file << "\n";

    sensorsim::SimEngine sim;
    const std::string ports = testsupport::startSimOnFreePorts(sim, 1, 11);
    ASSERT_TRUE(sim.running());
    testsupport::giveSensorType(sim, 1, "TVL100M,1,1,100,0,1,10,800,20,1500,1,2,0,1,70,70,0,1,60");

    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, testsupport::programEnvironment(dir, home, runtime, ports)));
    auto replies = [&] {
        long v = 0;
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { v = s.state().totalDataReplies; });
        return v;
    };
    // A few Scan records held by the window.
    ASSERT_TRUE(testsupport::waitFor([&] { return replies() >= 4; }, std::chrono::seconds(120)))
        << readAll(dir + "box.log");
    p.terminate();  // SIGTERM
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    sim.stop();

    const std::string log = readAll(dir + "box.log");
    EXPECT_NE(log.find("Confirmation\tSave the measurement data?  Sensor1\tYES"), std::string::npos) << log;
    EXPECT_EQ(log.find("File save error"), std::string::npos) << log;
    // Stopped, then switched off and disconnected.
    const auto c = sim.commands(1);
    const auto sp = std::find(c.begin(), c.end(), "SP");
    ASSERT_NE(sp, c.end());
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.back(), "DC");
    // The records went into the file the answers named.
    ASSERT_TRUE(fs::exists(file)) << log;
    CVarnixMVXDoc back;
    ASSERT_TRUE(back.OnOpenDocument(file));
    EXPECT_EQ(back.MeasurementMode, 1);
    EXPECT_GE(back.RecordCount, 2);
}

}  // namespace
