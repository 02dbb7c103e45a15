// The real program, offscreen, against the simulated PLC: the watchdog
// counts, preset outputs are cleared at the start, the link-lost requests are
// served, and SIGTERM stops the program (and the simulated server) in order.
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
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::binDir;
using testsupport::readAll;
using testsupport::waitFor;

TEST(PlcEndToEnd, ProgramRunsTheLinkAgainstTheSimulatedPlc) {
    std::string dir = testenv::makeTempDir("plce2e");
    std::string home = dir + "home/", runtime = dir + "rt/";
    fs::create_directories(home + "Pexo/exe");
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    for (const auto& e : fs::directory_iterator(std::string(CORVANE_SOURCE_DIR) + "/resources/defaults"))
        fs::copy(e.path(), home + e.path().filename().string(), fs::copy_options::recursive);
    {
        plat::IniDocument ini = plat::IniDocument::load(home + "CorvaneRGA.INI");
        ini.setString("PLC", "PlcFlag", "1");
        ASSERT_TRUE(ini.save(home + "CorvaneRGA.INI"));
    }
    std::ofstream(home + "PLCIF.INI") << "[Configuration]\nWATCH_DOC=5\n[AddressSensor1]\nBaseAddress=1000\n"
                                         "DorskAlarmAddress=1070\nModeAddress=1071\n";
    std::ofstream(dir + "answers.txt") << "CANCEL\n";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    env.insert("CORVANE_HOME", QString::fromStdString(home));
    env.insert("CORVANE_PROFILE", QString::fromStdString(dir + "profile.ini"));
    env.insert("CORVANE_UNATTENDED", QString::fromStdString(dir + "answers.txt"));
    env.insert("CORVANE_BOX_LOG", QString::fromStdString(dir + "box.log"));
    env.insert("QT_QPA_PLATFORM", "offscreen");

    // The simulated PLC is already there: the program finds it by its title.
    QProcess plc;
    plc.setProcessEnvironment(env);
    plc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    plc.start(QString::fromStdString(binDir() + "plcsim"), {"serve"});
    ASSERT_TRUE(plc.waitForStarted(10000));
    ASSERT_TRUE(waitFor([] { return ipc::isPresent("Pexor", 200); }, 10s));

    auto image = plcimage::Image::Open(plcimage::DefaultImageName(), plcimage::Image::Mode::OpenExisting, nullptr);
    ASSERT_TRUE(image);
    for (int i = 0; i < 40; ++i)
        image->put('D', 1000 + i, 0xAAAA);
    image->put('D', 1070, 5);
    image->put('D', 1071, 2);
    image->put('D', 5, 777);

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QString::fromStdString(binDir() + "CorvaneRGA"), {"-nologo"});
    ASSERT_TRUE(program.waitForStarted(10000));

    // The watchdog runs 0, 1, 2, ... about every 2 s once the link is open
    // (the limit leaves room for a slow start on a busy machine).
    ASSERT_TRUE(waitFor([&] { return image->get('D', 5) >= 1 && image->get('D', 5) < 777; }, 90s));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(image->get('D', 1000 + i), 0) << i;
    EXPECT_EQ(image->get('D', 1070), 0);
    EXPECT_EQ(image->get('D', 1071), 0);
    int first = image->get('D', 5);
    EXPECT_TRUE(waitFor([&] { return image->get('D', 5) > first; }, 10s));

    // The link-lost requests of the plant side reach the main window.
    EXPECT_EQ(ipc::sendRequest("CorvaneRGA", ipc::Request::PlcLinkLost), std::optional<std::uint32_t>(1));
    EXPECT_EQ(ipc::sendRequest("CorvaneRGA", ipc::Request::PlcLinkRestored), std::optional<std::uint32_t>(1));

    program.terminate();   // SIGTERM: the program's own close, in order
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // The poll thread has stopped: the watchdog stands still.
    int last = image->get('D', 5);
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(image->get('D', 5), last);
    // The program asked the server to close; it did.
    EXPECT_TRUE(plc.waitForFinished(10000));
    EXPECT_EQ(readAll(dir + "box.log").find("Load Error"), std::string::npos);
    image.reset();
    plcimage::Image::Remove(plcimage::DefaultImageName(), nullptr);
}
