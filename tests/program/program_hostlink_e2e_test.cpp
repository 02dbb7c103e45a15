// The real program, offscreen, with TavikFlag on and the simulated TAVIK
// host: it connects, answers a time set for month 13 with "NAK:", connects
// again after the host closed, and a SIGTERM writes [TAVIK] back; a log
// folder limit below 1 KB gives the link's "Size error" box.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/core/ini_file.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tools/hostsim/tcp_host.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::waitFor;

TEST(HostLinkEndToEnd, ProgramConnectsAnswersReconnectsAndWritesBack) {
    std::string dir = testenv::makeTempDir("hostlinke2e");
    std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    auto host = std::make_unique<hostsim::TcpHost>();
    ASSERT_TRUE(host->Listen(0));
    host->Start();
    {
        plat::IniDocument ini = plat::IniDocument::load(home + "CorvaneRGA.INI");
        ini.setString("TAVIK", "TavikFlag", "1");
        ini.setString("TAVIK", "SvrIpAddress", "127.0.0.1");
        ini.setString("TAVIK", "SvrPortNo", std::to_string(host->Port()));
        ini.setString("TAVIK", "SampleCnt3", "0");  // kept within 1..99
        ASSERT_TRUE(ini.save(home + "CorvaneRGA.INI"));
    }
    std::ofstream(dir + "answers.txt") << "CANCEL\n";
    QProcessEnvironment env = testsupport::programEnvironment(dir, home, runtime, "");
    env.remove("CORVANE_CTRL_HELD");
    QProcess program;
    ASSERT_TRUE(testsupport::startMainProgram(program, env));

    ASSERT_TRUE(waitFor([&] { return host->Connected(); }, 30s));
    // A month 13 is no time: the answer is "NAK:" and the program's clock.
    ASSERT_TRUE(host->SendLine("TIME_SET 20261312093000500"));
    ASSERT_TRUE(waitFor([&] { return !host->OtherLines().empty(); }, 10s));
    const std::string answer = host->OtherLines()[0];
    EXPECT_EQ(answer.substr(0, 4), "NAK:");
    EXPECT_EQ(answer.size(), 21u);

    // The host closes: the program connects again at once.
    host->DropClient();
    ASSERT_TRUE(waitFor([&] { return host->Connections() == 2 && host->Connected(); }, 10s));

    // SIGTERM: the program ends and [TAVIK] is written back.
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    plat::IniDocument ini = plat::IniDocument::load(home + "CorvaneRGA.INI");
    EXPECT_EQ(ini.getInt("TAVIK", "SampleCnt3", 0), 1);
    EXPECT_EQ(ini.getInt("TAVIK", "SampleCnt1", 0), 10);
    EXPECT_EQ(ini.getString("TAVIK", "ELogDirSize"), "4000000");
    // Its log shows both connections and the time set.
    std::string log;
    for (const auto& e : fs::directory_iterator(home + "TAVIKLOG"))
        log += testsupport::readAll(e.path().string());
    EXPECT_NE(log.find("R:TIME_SET 20261312093000500[CR]"), std::string::npos);
    EXPECT_NE(log.find("-1 = recv"), std::string::npos);
    EXPECT_NE(log.find("S:NAK:"), std::string::npos);
}

TEST(HostLinkEndToEnd, SizeErrorBoxOfTheLinkKeepsItsCaption) {
    // A log folder limit below 1 KB: the link's start says so in a box of
    // its own caption, not the program's title.
    std::string dir = testenv::makeTempDir("hostlinksize");
    std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    {
        plat::IniDocument ini = plat::IniDocument::load(home + "CorvaneRGA.INI");
        ini.setString("TAVIK", "TavikFlag", "1");
        ini.setString("TAVIK", "SvrIpAddress", "127.0.0.1");
        ini.setString("TAVIK", "SvrPortNo", "9");
        ini.setString("TAVIK", "ELogDirSize", "500");
        ASSERT_TRUE(ini.save(home + "CorvaneRGA.INI"));
    }
    // No answers: the box takes OK, the Sensor Setting dialog is cancelled.
    std::ofstream(dir + "answers.txt") << "";
    QProcessEnvironment env = testsupport::programEnvironment(dir, home, runtime, "");
    env.remove("CORVANE_CTRL_HELD");
    QProcess program;
    ASSERT_TRUE(testsupport::startMainProgram(program, env));
    const std::string expected = "Size error\tThe maximum size of the folder for the communication log between PC <-> "
                                 "TAVIK is less than 1KByte. The size is changed to 1KByte.\t";
    auto boxLine = [&] {
        std::istringstream lines(testsupport::readAll(dir + "box.log"));
        for (std::string line; std::getline(lines, line);)
            if (line.find("TAVIK is less than 1KByte") != std::string::npos)
                return line;
        return std::string();
    };
    const bool shown = waitFor([&] { return !boxLine().empty(); }, 30s);
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    ASSERT_TRUE(shown) << testsupport::readAll(dir + "box.log");
    EXPECT_EQ(boxLine().substr(0, expected.size()), expected);
}
