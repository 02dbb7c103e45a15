// The real CorvaneRGA program on the shipped program folder, offscreen,
// started as if Ctrl were held, against the real sensorsim program serving
// that folder: sensor 1 of the shipped type 0 starts its shipped Analog
// recipe at once, the unit (reporting the type the profile gives it) takes
// the sweep, and the program measures whole sweeps into its data file,
// drawing each reply into its Analog panel; a SIGTERM then ends it with exit
// code 0 and no sanitizer report.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "document/varnix_doc.h"
#include "platform/core/ini_file.h"
#include "tests/support/free_ports.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

using testsupport::readAll;

namespace {

std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> out;
    if (fs::is_directory(dir))
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file())
                out.push_back(e.path().string());
    return out;
}

TEST(AnalogShippedE2E, ShippedAnalogRecipeMeasuresSweeps) {
    const std::string dir = testenv::makeTempDir("analog-e2e");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    // Sensor 1 on shipped type 0 with the type's Analog default (its fourth
    // default slot), measuring at once.
    const plat::IniDocument ini = plat::IniDocument::load(home + "CorvaneRGA.INI");
    const std::vector<int> type = testsupport::typeValues(ini.getString("SensorType", "Type00"));
    ASSERT_EQ(type.size(), 18u);
    const int analogSlot = type[17] + 3;
    const std::string analog = ini.getString("RCP", "RCP" + std::to_string(analogSlot) + "A");
    ASSERT_NE(analog.find(",3,"), std::string::npos) << analog;
    std::ofstream(dir + "profile.ini") << "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:" << analogSlot
                                       << "\nStart=i:2\n";
    std::ofstream(dir + "answers.txt") << "";

    const int listen = testsupport::freePortBase(32), reply = testsupport::freePortBase(32);
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedChannels);
    sim.start(QString::fromStdString(testsupport::binDir() + "sensorsim"),
              {"--ini", QString::fromStdString(home + "CorvaneRGA.INI"), "--profile",
               QString::fromStdString(dir + "profile.ini"), "--sensors", "1", "--base-port",
               QString::number(listen), "--reply-base-port", QString::number(reply), "--log",
               QString::fromStdString(dir + "sim.log"), "--parent-pid", QString::number(::getpid())});
    ASSERT_TRUE(sim.waitForStarted(10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(sim.state(), QProcess::Running);

    QProcess p;
    QProcessEnvironment env =
        testsupport::programEnvironment(dir, home, runtime, std::to_string(listen) + "," + std::to_string(reply));
    // Sanitizer reports (of a sanitizer build) go to files of their own.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const QString before = env.value(name);
        env.insert(name, (before.isEmpty() ? QString() : before + ":") + "log_path=" +
                             QString::fromStdString(dir + "sanitizer"));
    }
    ASSERT_TRUE(testsupport::startMainProgram(p, env));

    // The sweep over the recipe's masses, within the type's sweep length
    // (the unit's table gives mass m the point 20 m - 10).
    const std::vector<int> recipe = testsupport::typeValues(analog);
    ASSERT_EQ(recipe.size(), 17u);
    const int lastPoint = std::min(recipe[14] * 20 - 10, (type[3] - 1) * 20) / 20 + 1;
    char sweep[32];
    std::snprintf(sweep, sizeof sweep, " S01 G2FM001LM%03d", lastPoint);
    // Three whole sweeps of 20-point blocks.
    const bool measured = testsupport::waitFor(
        [&] { return countOf(readAll(dir + "sim.log"), " S01 DD 233") >= std::size_t(3 * lastPoint + 5); },
        std::chrono::seconds(200));
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    for (const auto& f : filesIn(dir))
        EXPECT_EQ(fs::path(f).filename().string().rfind("sanitizer", 0), std::string::npos) << readAll(f);
    sim.terminate();
    sim.waitForFinished(10000);
    const std::string log = readAll(dir + "sim.log"), boxes = readAll(dir + "box.log");
    ASSERT_TRUE(measured) << boxes << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    EXPECT_NE(log.find(sweep), std::string::npos) << log.substr(0, 4000);
    EXPECT_EQ(boxes.find("Communication error"), std::string::npos) << boxes;
    EXPECT_EQ(boxes.find("Sensor type"), std::string::npos) << boxes;

    // The data file holds the sweeps, read back by the program's reader.
    const auto files = filesIn(home + "S1");
    ASSERT_EQ(files.size(), 1u) << boxes;
    CVarnixMVXDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(files[0])) << files[0];
    EXPECT_EQ(doc.MeasurementMode, 3);
    EXPECT_EQ(doc.ExtendedUnitFlag, 1);
    EXPECT_GE(doc.AnalogBlockCount, 2);
}

}  // namespace
