// The main program with its CC-Link IE option against the simulated PLC:
// it starts the bridge from its program folder, the bridge fills the
// simulated board, and the main program's exit closes the bridge.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/ini_file.h"
#include "platform/ipc/local_channel.h"
#include "platform/plcimage/plc_image.h"
#include "platform/plcimage/pressure_word.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::binDir;
using testsupport::readAll;
using testsupport::waitFor;

namespace {

std::string lastCall(const std::string& journal) {
    std::istringstream in(readAll(journal));
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty())
            last = line;
    std::istringstream words(last);
    std::string ms, call;
    words >> ms >> call;
    return call;
}

}  // namespace

TEST(BridgeEndToEnd, MainProgramStartsTheBridgeAndItsExitClosesIt) {
    const std::string dir = testenv::makeTempDir("bridgee2e");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    fs::create_directories(home + "Pexo/exe");
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    for (const auto& e : fs::directory_iterator(std::string(CORVANE_SOURCE_DIR) + "/resources/defaults"))
        fs::copy(e.path(), home + e.path().filename().string(), fs::copy_options::recursive);
    {
        plat::IniDocument ini = plat::IniDocument::load(home + "CorvaneRGA.INI");
        ini.setString("CCLINK_IE", "CCLinkFlg", "1");
        ini.setString("CCLINK_IE", "ExeFileName", "Nerovex.exe");
        ASSERT_TRUE(ini.save(home + "CorvaneRGA.INI"));
    }
    fs::create_symlink(binDir() + "Nerovex", home + "Nerovex");
    std::ofstream(home + "PLCIF.INI") << "[AddressSensor1]\nBaseAddress=1000\nPPRatioAddress=1040\n"
                                         "SPAlarmAddress=1050\nDorskAlarmAddress=1070\nModeAddress=1071\n"
                                         "[ChamberName]\nChamberName1=Chamber A\n";
    std::ofstream(home + "CCLINK_PARAM.INI") << "[Setting Parameter]\nChannel=151\n"
                                                "[AddressSensor1]\nLifetime=10\nMassAddress=100\nDorskAlarmAddress=0\n";
    std::ofstream(dir + "answers.txt") << "CANCEL\n";
    const std::string oldRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    env.insert("CORVANE_HOME", QString::fromStdString(home));
    env.insert("CORVANE_PROFILE", QString::fromStdString(dir + "profile.ini"));
    env.insert("CORVANE_UNATTENDED", QString::fromStdString(dir + "answers.txt"));
    env.insert("CORVANE_BOX_LOG", QString::fromStdString(dir + "box.log"));
    env.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess plc;
    plc.setProcessEnvironment(env);
    plc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    plc.start(QString::fromStdString(binDir() + "plcsim"), {"serve"});
    ASSERT_TRUE(plc.waitForStarted(10000));
    ASSERT_TRUE(waitFor([] { return ipc::isPresent("Pexor", 200); }, 10s));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QString::fromStdString(binDir() + "CorvaneRGA"), {"-nologo"});
    ASSERT_TRUE(program.waitForStarted(10000));

    // The main program starts the bridge from its folder.
    ASSERT_TRUE(waitFor([] { return ipc::isPresent("Nerovex", 200); }, 30s));
    const std::string board = runtime + "cclink-board-151/";
    ASSERT_TRUE(waitFor([&] { return fs::exists(board + "24_100.bin") && fs::exists(board + "23_0.bin"); }, 30s));
    EXPECT_EQ(fs::file_size(board + "24_100.bin"), 800u);
    EXPECT_EQ(fs::file_size(board + "23_0.bin"), 50u);

    // A mass number and a pressure on the image reach the board.
    auto image = plcimage::Image::Open(plcimage::DefaultImageName(), plcimage::Image::Mode::OpenExisting, nullptr);
    ASSERT_TRUE(image);
    const std::string pressure = "1.23E-05";
    EXPECT_TRUE(waitFor(
        [&] {
            image->put('D', 1000, 28);
            image->put('D', 1020, plcimage::EncodePressureWord(1.23e-5f));
            const std::string w = readAll(board + "24_100.bin");
            return w.size() == 800 && w[0] == 28 && w.compare(64, 8, pressure) == 0 && fs::exists(board + "24_10.bin");
        },
        15s));
    EXPECT_TRUE(fs::exists(home + "CCLinkIELog"));

    program.terminate();  // the main program's own close, which closes the bridge
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(waitFor([] { return !ipc::isPresent("Nerovex", 200); }, 20s));
    EXPECT_TRUE(waitFor([&] { return lastCall(board + "journal") == "close"; }, 10s));
    plc.waitForFinished(10000);
    if (plc.state() != QProcess::NotRunning) {
        plc.kill();
        plc.waitForFinished(5000);
    }
    image.reset();
    plcimage::Image::Remove(plcimage::DefaultImageName(), nullptr);
    setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
}
