// The real CorvaneRGA program, offscreen, started as if Ctrl were held with
// one sensor whose start option measures at once, against the simulated unit
// in this process, from the shipped program files and a profile that only
// names the sensor's type, recipe and start. SIGTERM while it measures closes
// the program the way its close box would: the sensor window asks "Save the
// measurement data?", the unattended answers say Yes and answer the Save
// dialog, the sensor is stopped before it is disconnected, and the file holds
// the records for the separate reader.
#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/core/ini_file.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tools/sensorsim/sim_engine.h"

namespace fs = std::filesystem;

using testsupport::readAll;

namespace {

// The Scan data files (*.kzs) in `folder`.
std::vector<std::string> scanFilesIn(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".kzs")
            out.push_back(e.path().string());
    return out;
}

struct SaveCase {
    const char* name;
    // What the Save dialog is answered with after "OK " ("" = the proposal
    // as it stands); "<dir>" stands for the test folder.
    const char* answered;
    // Where the file must land ("<home>" = the program folder) and a pattern
    // its name must match.
    const char* folder;
    const char* fileName;
};

const SaveCase kCases[] = {
    // The proposal: the sensor's data folder of a default profile, which
    // nobody made before the question.
    {"proposal", "", "<home>S1/", "S1_[0-9]{6}_[0-9]{6}\\.kzs"},
    // A typed name without an extension gets the dialog's default one.
    {"typed name", "<dir>named", "<dir>", "named\\.kzs"},
};

std::string expand(std::string s, const std::string& dir, const std::string& home) {
    for (auto [token, value] : {std::pair<std::string, std::string>{"<dir>", dir}, {"<home>", home}}) {
        const std::size_t at = s.find(token);
        if (at != std::string::npos)
            s.replace(at, token.size(), value);
    }
    return s;
}

void runCase(const SaveCase& c) {
    {
        const std::string dir = testenv::makeTempDir("close-save-e2e");
        const std::string home = dir + "home/", runtime = dir + "rt/";
        testsupport::makeProgramHome(home, runtime);
        ASSERT_TRUE(testsupport::useFastScanRecipe60(home));
        const std::string typeLine = plat::IniDocument::load(home + "CorvaneRGA.INI").getString("SensorType", "Type00");
        ASSERT_EQ(typeLine.rfind("TVL100M,", 0), 0u) << typeLine;
        const std::string folder = expand(c.folder, dir, home);
        ASSERT_FALSE(fs::exists(home + "S1"));  // nobody made the data folder
        std::ofstream(dir + "profile.ini") << "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:60\nStart=i:2\n";
        {
            std::ofstream answers(dir + "answers.txt");
            answers << "YES\nOK";
            if (*c.answered)
                answers << " " << expand(c.answered, dir, home);
            answers << "\n";
        }

        sensorsim::SimEngine sim;
        const std::string ports = testsupport::startSimOnFreePorts(sim, 1, 11);
        ASSERT_TRUE(sim.running());
        testsupport::giveSensorType(sim, 1, typeLine);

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
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(10000);
            FAIL() << "the program did not end after SIGTERM\n" << readAll(dir + "box.log");
        }
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        sim.stop();

        const std::string log = readAll(dir + "box.log");
        EXPECT_NE(log.find("Confirmation\tSave the measurement data?  Sensor1\tYES"), std::string::npos) << log;
        EXPECT_EQ(log.find("File save error"), std::string::npos) << log;
        // Stopped, then switched off and disconnected.
        const auto sent = sim.commands(1);
        ASSERT_NE(std::find(sent.begin(), sent.end(), "SP"), sent.end());
        EXPECT_EQ(sent.back(), "DC");

        // The records went where the dialog's answer points, and nowhere else.
        const std::vector<std::string> files = scanFilesIn(folder);
        ASSERT_EQ(files.size(), 1u) << log;
        const std::string file = files.front();
        EXPECT_TRUE(std::regex_match(fs::path(file).filename().string(), std::regex(c.fileName))) << file;
        if (folder != dir)
            EXPECT_TRUE(scanFilesIn(dir).empty());
        // The separate reader takes every byte of it.
        QProcess reader;
        reader.start(QString::fromStdString(testsupport::binDir() + "soakcheck"),
                     {"read", QString::fromStdString(file)});
        ASSERT_TRUE(reader.waitForFinished(60000));
        const std::string out = reader.readAllStandardOutput().toStdString();
        EXPECT_EQ(reader.exitCode(), 0) << out;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out, m, std::regex("\t([0-9]+) records\twhole"))) << out;
        EXPECT_GE(std::stoi(m[1].str()), 2) << out;
    }
}

TEST(ProgramCloseSaveE2E, SigtermWhileMeasuringAsksAndYesSavesAFileTheReaderOpens) {
    for (const SaveCase& c : kCases) {
        SCOPED_TRACE(c.name);
        runCase(c);
    }
}

}  // namespace
