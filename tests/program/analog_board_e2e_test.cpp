// The real CorvaneRGA program, offscreen, with both analog output options
// on and the simulated board's folder made, against the real sensorsim
// program: sensor 1 measures its Trend recipe at once; the first board's
// channel, Ver.2 CH4 and status level 4 show in the board's "ao" file and
// "During the measurement" in its "do" file; a filament fault of the unit
// gives the error output and level 1; after SIGTERM the outputs are at 0 V
// and both digital outputs off.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "plant/analog_out.h"
#include "platform/core/ini_file.h"
#include "tests/support/free_ports.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"

namespace {

using testsupport::readAll;

long code(float volts) { return plant::VoltsToCode(volts, plant::kModelDa16); }

void setIni(const std::string& path, const std::string& section, const std::string& key, const std::string& value) {
    plat::IniDocument ini = plat::IniDocument::load(path);
    ini.setString(section, key, value);
    ASSERT_TRUE(ini.save(path));
}

TEST(AnalogBoardE2E, OutputsFollowMeasurementFaultAndEnd) {
    const std::string dir = testenv::makeTempDir("analog-board-e2e");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    const std::string ini = home + "CorvaneRGA.INI";
    ASSERT_NO_FATAL_FAILURE(setIni(ini, "AnalogOut", "AnaOutFlag", "1"));
    ASSERT_NO_FATAL_FAILURE(setIni(ini, "AnalogOut2", "AnaOut2Flag", "1"));
    // The shipped Trend recipe with its vertical axis in ion current, which
    // the Ver.2 outputs need.
    const std::string trend = plat::IniDocument::load(ini).getString("RCP", "RCP62A");
    std::vector<std::string> fields;
    {
        std::string f;
        for (char c : trend + ",") {
            if (c == ',') {
                fields.push_back(f);
                f.clear();
            } else {
                f += c;
            }
        }
    }
    ASSERT_EQ(fields.size(), 18u) << trend;
    ASSERT_EQ(fields[3], "2") << "a Trend recipe";
    fields[16] = "0";
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + fields[i];
    ASSERT_NO_FATAL_FAILURE(setIni(ini, "RCP", "RCP62A", line));
    // m/z 28 on the first board's channel 2; Ver.2 CH1 m/z 28 and CH4 m/z 18;
    // the outputs High, the inputs Low (no input file: both requests on).
    std::ofstream(home + "AnalogOut.INI") << "[BoardStatus]\nDeviceName=AIO000\nBoardId=0\n[Sensor1]\nOutFlag=1\n"
                                             "OutCHNo=2\nOutMassNo=28\nOutRange=-10\n";
    std::ofstream(home + "AnalogOut2.INI") << "[BoardStatus]\nDeviceName=AIO000\nBoardId=0\n[Ch1]\nOutFlag=1\n"
                                              "OutMassNo=28\n[Ch4]\nOutFlag=1\nOutMassNo=18\n[DegitalInput]\n"
                                              "SignalFilRf=0\nSignalMes=0\n[DegitalOutput]\nSignalStatic=1\n"
                                              "SignalError=1\n";
    const std::string board = runtime + "aio-board-AIO000/";
    std::filesystem::create_directories(board);
    // Input 1 reads a temperature: sensor 1 stays in Local operation and
    // starts measuring at once.
    std::ofstream(dir + "profile.ini") << "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:62\nStart=i:2\nAna1Type=i:1\n";
    std::ofstream(dir + "answers.txt") << "";
    std::ofstream(dir + "sim.ini") << "[Sensor1]\nEvent1=after,12,Faults,16\n";

    const int listen = testsupport::freePortBase(32), reply = testsupport::freePortBase(32);
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedChannels);
    sim.start(QString::fromStdString(testsupport::binDir() + "sensorsim"),
              {"--ini", QString::fromStdString(ini), "--profile", QString::fromStdString(dir + "profile.ini"),
               "--config", QString::fromStdString(dir + "sim.ini"), "--sensors", "1", "--base-port",
               QString::number(listen), "--reply-base-port", QString::number(reply), "--log",
               QString::fromStdString(dir + "sim.log"), "--parent-pid", QString::number(::getpid())});
    ASSERT_TRUE(sim.waitForStarted(10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(sim.state(), QProcess::Running);

    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(
        p, testsupport::programEnvironment(dir, home, runtime, std::to_string(listen) + "," + std::to_string(reply))));

    auto ao = [&] { return plant::FolderAioLibrary::ReadOutputs(board); };
    auto dout = [&] { return plant::FolderAioLibrary::ReadDigitalOutputs(board); };
    // Measuring: the first board's channel 2, CH1 and CH4 carry values,
    // level 4, "During the measurement" on.
    std::array<long, plant::kAioChannels> seen{};
    const bool measuring = testsupport::waitFor(
        [&] {
            seen = ao();
            return seen[1] != -1 && seen[1] != code(0.0f) && seen[0] != -1 && seen[3] != -1 &&
                   seen[4] == code(4.0f) && dout()[0] == 1;
        },
        std::chrono::seconds(60));
    // The filament fault: the error output and level 1.
    const bool error = measuring && testsupport::waitFor(
                                        [&] { return dout()[1] == 1 && ao()[4] == code(1.0f); },
                                        std::chrono::seconds(60));
    const auto afterFault = ao();
    const auto bitsAfterFault = dout();
    p.terminate();
    const bool ended = p.waitForFinished(60000);
    sim.terminate();
    sim.waitForFinished(10000);
    const std::string boxes = readAll(dir + "box.log"), log = readAll(dir + "sim.log");
    ASSERT_TRUE(measuring) << "ao " << seen[0] << " " << seen[1] << " " << seen[3] << " " << seen[4] << "\n"
                           << boxes << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    EXPECT_NE(seen[3], code(0.0f)) << "CH4 carries m/z 18";
    ASSERT_TRUE(error) << "level " << afterFault[4] << " bits " << bitsAfterFault[0] << bitsAfterFault[1] << "\n"
                       << boxes;
    EXPECT_EQ(afterFault[1], code(0.0f)) << "the first board's channel at 0 V after the error stop";
    EXPECT_EQ(bitsAfterFault[0], 0);
    ASSERT_TRUE(ended);
    const auto end = ao();
    for (int ch : {0, 1, 3, 4})
        EXPECT_EQ(end[std::size_t(ch)], code(0.0f)) << "board channel " << ch;
    EXPECT_EQ(dout(), (std::array<int, 2>{0, 0}));
}

}  // namespace
