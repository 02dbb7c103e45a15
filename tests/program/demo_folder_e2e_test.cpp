// The demo as scripts/run.sh starts it, on a virtual X server: a program
// folder made by scripts/make-demo.sh, the sensor simulator with the demo's
// configuration, the real CorvaneRGA with its real windows. OK in the
// Sensor Setting window connects the demo's sensors; sensor 1 crosses a limit
// of the "Demo Trend" recipe, the alarm log gets its line and the Alarm
// Display comes up; View > EQP Map opens the map of the demo's plant. With
// the PLC link switched on as the README says, the simulated PLC plays the
// demo's plant and the sensors put in Remote write their values to the image.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/ini_file.h"
#include "tests/support/free_ports.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb_session.h"

namespace {

using namespace std::chrono_literals;
using testsupport::XvfbSession;

// The lines of the demo folder's alarm log files, headers included.
std::string alarmLog(const std::string& home) {
    std::string all;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(home + "AlarmLog", ec))
        all += testsupport::readAll(e.path().string());
    return all;
}

// The local time of day as the alarm log stamps its lines ("HH:MM:SS").
std::string clockText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// Makes `home` exactly as run.sh has make-demo.sh make it.
void makeDemoFolder(const std::string& home) {
    QProcess make;
    QProcessEnvironment makeEnv = QProcessEnvironment::systemEnvironment();
    makeEnv.insert("CORVANE_BUILD", QString::fromStdString(testsupport::binDir() + ".."));
    make.setProcessEnvironment(makeEnv);
    make.setProcessChannelMode(QProcess::ForwardedChannels);
    make.start("bash", {QString::fromStdString(std::string(CORVANE_SOURCE_DIR) + "/scripts/make-demo.sh"),
                        QString::fromStdString(home)});
    ASSERT_TRUE(make.waitForFinished(30000));
    ASSERT_EQ(make.exitCode(), 0);
}

// Runs `bin/plcsim args...` on the image of `runtime`, as a person would from
// another shell; its standard output.
std::string plcsimCommand(const std::string& runtime, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(testsupport::binDir() + "plcsim"), args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return p.readAllStandardOutput().toStdString();
}

// The values of `plcsim get`'s lines ("D1000 28"), in order.
std::vector<long> words(const std::string& text) {
    std::vector<long> out;
    for (const QString& line : QString::fromStdString(text).split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        bool ok = false;
        const long v = f.size() == 2 ? f[1].toLong(&ok) : 0;
        if (ok) out.push_back(v);
    }
    return out;
}

TEST(DemoFolder, RunShowsAnAlarmAndTheEqpMap) {
    XvfbSession x;
    std::string why;
    ASSERT_TRUE(x.start(&why)) << "no virtual X server: " << why;

    const std::string dir = testenv::makeTempDir("demo-e2e");
    const std::string home = dir + "demo/", runtime = dir + "rt/";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

    // The folder exactly as run.sh has make-demo.sh make it.
    ASSERT_NO_FATAL_FAILURE(makeDemoFolder(home));

    // The simulator as run.sh starts it, on free ports.
    const int listen = testsupport::freePortBase(32), reply = testsupport::freePortBase(32);
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedChannels);
    sim.start(QString::fromStdString(testsupport::binDir() + "sensorsim"),
              {"--ini", QString::fromStdString(home + "CorvaneRGA.INI"), "--profile",
               QString::fromStdString(home + "profile.ini"), "--config",
               QString::fromStdString(home + "sensorsim.ini"), "--base-port", QString::number(listen),
               "--reply-base-port", QString::number(reply)});
    ASSERT_TRUE(sim.waitForStarted(10000));

    // run.sh's environment: the demo folder and its profile; windows and
    // boxes wait for the keyboard, as for a person.
    QProcessEnvironment env =
        testsupport::programEnvironment(dir, home, runtime, std::to_string(listen) + "," + std::to_string(reply));
    env.insert("CORVANE_PROFILE", QString::fromStdString(home + "profile.ini"));
    env.remove("CORVANE_UNATTENDED");
    env.remove("CORVANE_CTRL_HELD");
    env = x.programEnvironment(env);
    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, env));
    const auto started = std::chrono::steady_clock::now();

    // The demo's profile marks sensors 1 and 2; OK connects them.
    const std::string setting = x.waitForWindow("^Sensor Setting$", 30s);
    ASSERT_FALSE(setting.empty()) << "no Sensor Setting window on " << x.display();
    // A key pressed while the window is still being mapped can be lost
    // without a window manager; then it is pressed again, as a person would.
    bool closed = false;
    for (int tries = 0; tries < 3 && !closed; ++tries) {
        ASSERT_TRUE(x.focus(setting));
        ASSERT_TRUE(x.key("Return"));
        closed = x.waitForWindowGone("^Sensor Setting$", 5s);
    }
    ASSERT_TRUE(closed) << "Return left the Sensor Setting window open";

    // Within a minute of the start sensor 1 is over a limit of its recipe.
    const auto minute = std::chrono::duration_cast<std::chrono::milliseconds>(
        60s - (std::chrono::steady_clock::now() - started));
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            const std::string log = alarmLog(home);
            return log.find("S1  CH-A") != std::string::npos && log.find("Upper") != std::string::npos;
        },
        minute))
        << "no alarm of sensor 1 in the alarm log:\n"
        << alarmLog(home) << testsupport::readAll(dir + "box.log");
    EXPECT_FALSE(x.waitForWindow("^Alarm Display$", 10s).empty()) << "the Alarm Display did not come up";

    // View > EQP Map. The View menu of a sensor window also has "M&easurement
    // mode bar": there the first "e" only selects "&EQP Map" and Return takes it.
    const std::string main = x.waitForWindow("^CorvaneRGA", 5s);
    ASSERT_FALSE(main.empty());
    ASSERT_TRUE(x.focus(main));
    ASSERT_TRUE(x.menu("alt+v", "e"));
    std::string map = x.waitForWindow("^EQP MAP$", 3s);
    if (map.empty()) {
        ASSERT_TRUE(x.key("Return"));
        map = x.waitForWindow("^EQP MAP$", 10s);
    }
    EXPECT_FALSE(map.empty()) << "View > EQP Map opened no map:\n" << testsupport::readAll(dir + "box.log");
    // The map shows the demo's plant picture with the markers of its two
    // sensors on it.
    const plat::IniDocument settings = plat::IniDocument::load(home + "EQPMAP.INI");
    const QImage plant(QString::fromStdString(home + settings.getString("EQPMAP", "FILENAME")));
    ASSERT_FALSE(plant.isNull());
    for (const char* sensor : {"SENSOR1", "SENSOR2"}) {
        EXPECT_EQ(settings.getInt(sensor, "ACTIVE", 0), 1) << sensor;
        EXPECT_TRUE(plant.rect().contains(QRect(settings.getInt(sensor, "X", -1), settings.getInt(sensor, "Y", -1), 64, 64)))
            << sensor << " lies outside the picture";
    }
    EXPECT_TRUE(std::filesystem::exists(home + "RGA01.bmp"));
    EXPECT_TRUE(std::filesystem::exists(home + "RGA02.bmp"));
    EXPECT_EQ(testsupport::readAll(dir + "box.log").find("is nothing"), std::string::npos);

    // Closing asks about the measurement data in boxes no one answers here.
    p.terminate();
    if (!p.waitForFinished(20000)) p.kill();
    sim.terminate();
    if (!sim.waitForFinished(10000)) sim.kill();
}

// The README's PLC example: the link switched on in the demo folder's
// settings, the simulated PLC playing demo/plant.plcsim as run.sh starts it,
// both sensors put in Remote with Setting > Measurement mode...; the image
// then holds the mass numbers and the pressure words of each sensor's
// Remote records, read with `plcsim get` as from another shell.
TEST(DemoFolder, PlcExampleWritesTheRemoteSensorsValueWords) {
    XvfbSession x;
    std::string why;
    ASSERT_TRUE(x.start(&why)) << "no virtual X server: " << why;

    const std::string dir = testenv::makeTempDir("demo-plc");
    const std::string home = dir + "demo/", runtime = dir + "rt";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ASSERT_NO_FATAL_FAILURE(makeDemoFolder(home));

    // The README's command that switches the link on.
    QProcess sed;
    sed.start("sed", {"-i", "s/^PlcFlag=0/PlcFlag=1/; s/^ClusterFlag=0/ClusterFlag=1/; s/^AutoMesFlag=0/AutoMesFlag=1/",
                      QString::fromStdString(home + "CorvaneRGA.INI")});
    ASSERT_TRUE(sed.waitForFinished(10000));
    ASSERT_EQ(sed.exitCode(), 0);

    const int listen = testsupport::freePortBase(32), reply = testsupport::freePortBase(32);
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedChannels);
    sim.start(QString::fromStdString(testsupport::binDir() + "sensorsim"),
              {"--ini", QString::fromStdString(home + "CorvaneRGA.INI"), "--profile",
               QString::fromStdString(home + "profile.ini"), "--config",
               QString::fromStdString(home + "sensorsim.ini"), "--base-port", QString::number(listen),
               "--reply-base-port", QString::number(reply)});
    ASSERT_TRUE(sim.waitForStarted(10000));

    // run.sh starts the simulated PLC with the demo's plant before the program.
    QProcess plc;
    QProcessEnvironment plcEnv = QProcessEnvironment::systemEnvironment();
    plcEnv.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    plc.setProcessEnvironment(plcEnv);
    plc.setProcessChannelMode(QProcess::MergedChannels);
    plc.start(QString::fromStdString(testsupport::binDir() + "plcsim"),
              {"serve", "--script", QString::fromStdString(home + "plant.plcsim")});
    ASSERT_TRUE(plc.waitForStarted(10000));
    QByteArray plcOut;
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            plc.waitForReadyRead(100);
            plcOut += plc.readAll();
            return plcOut.contains("serving");
        },
        20s))
        << plcOut.toStdString();

    QProcessEnvironment env =
        testsupport::programEnvironment(dir, home, runtime, std::to_string(listen) + "," + std::to_string(reply));
    env.insert("CORVANE_PROFILE", QString::fromStdString(home + "profile.ini"));
    env.remove("CORVANE_UNATTENDED");
    env.remove("CORVANE_CTRL_HELD");
    env = x.programEnvironment(env);
    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, env));

    const std::string setting = x.waitForWindow("^Sensor Setting$", 30s);
    ASSERT_FALSE(setting.empty()) << "no Sensor Setting window on " << x.display();
    bool closed = false;
    for (int tries = 0; tries < 3 && !closed; ++tries) {
        ASSERT_TRUE(x.focus(setting));
        ASSERT_TRUE(x.key("Return"));
        closed = x.waitForWindowGone("^Sensor Setting$", 5s);
    }
    ASSERT_TRUE(closed) << "Return left the Sensor Setting window open";

    // The sensors measure in Local (the active window's title is the main
    // window's), which writes no values.
    ASSERT_FALSE(x.waitForWindow("^CorvaneRGA - .*-measuring-", 90s).empty())
        << "no sensor measures:\n" << testsupport::readAll(dir + "box.log");
    const std::string main = x.waitForWindow("^CorvaneRGA", 5s);
    ASSERT_FALSE(main.empty());

    // Setting > Measurement mode... of the active sensor window (offered once
    // the sensor measures).
    std::string modeDialog;
    const auto menuEnd = std::chrono::steady_clock::now() + 90s;
    while (modeDialog.empty() && std::chrono::steady_clock::now() < menuEnd) {
        ASSERT_TRUE(x.focus(main));
        ASSERT_TRUE(x.menu("alt+t", "m"));
        modeDialog = x.waitForWindow("^Select Measurement mode$", 3s);
        if (modeDialog.empty()) x.key("Escape");
    }
    ASSERT_FALSE(modeDialog.empty()) << "Setting > Measurement mode... opened no dialog:\n"
                                     << testsupport::readAll(dir + "box.log");
    // Remote mode (the arrow moves within the Local/Remote group), "Change
    // mode for other sensors" checked, OK.
    ASSERT_TRUE(x.focus(modeDialog));
    ASSERT_TRUE(x.key("Down"));
    ASSERT_TRUE(x.key("Tab"));
    ASSERT_TRUE(x.key("space"));
    ASSERT_TRUE(x.key("Return"));
    ASSERT_TRUE(x.waitForWindowGone("^Select Measurement mode$", 10s));
    // The sensor measures: "change to Remote mode?" Yes; then the other
    // sensors: Yes. Alarm log lines from here on belong to Remote.
    const std::string switchedAt = clockText();
    for (const char* title : {"^Confirmation of measurement mode change$", "^Confirmation$"}) {
        const std::string box = x.waitForWindow(title, 30s);
        ASSERT_FALSE(box.empty()) << "no box " << title << ":\n" << testsupport::readAll(dir + "box.log");
        ASSERT_TRUE(x.focus(box));
        ASSERT_TRUE(x.key("Return"));
        ASSERT_TRUE(x.waitForWindowGone(title, 10s));
    }

    // Each sensor's block: the masses of "Demo Trend" from its BaseAddress,
    // the pressure words from + 20, Remote at LocalRemoteAddress (sensor 1).
    const auto remoteValues = [&](int base, bool withRemoteWord) {
        const std::vector<long> w = words(plcsimCommand(runtime, {"get", QString("D%1").arg(base), "70"}));
        if (w.size() != 70) return false;
        static const long masses[] = {28, 18, 32, 44, 40, 2};
        for (int i = 0; i < 6; ++i)
            if (w[std::size_t(i)] != masses[i] || w[std::size_t(20 + i)] == 0) return false;
        return !withRemoteWord || w[48] == 1;
    };
    EXPECT_TRUE(testsupport::waitFor([&] { return remoteValues(1000, true); }, 120s))
        << "sensor 1's words: " << plcsimCommand(runtime, {"get", "D1000", "70"}) << "\n"
        << testsupport::readAll(dir + "box.log");
    EXPECT_TRUE(testsupport::waitFor([&] { return remoteValues(2000, false); }, 60s))
        << "sensor 2's words: " << plcsimCommand(runtime, {"get", "D2000", "70"}) << "\n"
        << testsupport::readAll(dir + "box.log");

    // Sensor 1 measures Trend: its mode word is 1. Its m/z 28 crosses both
    // limits of "Demo Trend" every 100 replies; with the door/valve word at 1
    // the Error1 and Error2 columns count in Remote: bits 0 and 3 of its
    // alarm word, and their lines in the alarm log, stamped after the switch.
    EXPECT_EQ(words(plcsimCommand(runtime, {"get", "D1045", "1"})), std::vector<long>{1});
    long alarmWord = 0;
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            const std::vector<long> w = words(plcsimCommand(runtime, {"get", "D1050", "1"}));
            if (w.size() == 1) alarmWord |= w[0];
            return (alarmWord & 0x9) == 0x9;
        },
        240s))
        << "D1050 seen as " << alarmWord << "\n" << alarmLog(home);
    const auto remoteLine = [&](const std::string& status) {
        std::istringstream lines(alarmLog(home));
        for (std::string line; std::getline(lines, line);) {
            const auto at = line.find(status);
            if (line.size() >= 8 && line.compare(0, 8, switchedAt) >= 0 && at != std::string::npos &&
                line.compare(at + status.size(), 3, " OK") != 0)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(testsupport::waitFor([&] { return remoteLine("Error1") && remoteLine("Error2"); }, 30s))
        << "no Error1 and Error2 lines after " << switchedAt << ":\n" << alarmLog(home);

    p.terminate();
    if (!p.waitForFinished(20000)) p.kill();
    plc.terminate();
    if (!plc.waitForFinished(10000)) plc.kill();
    sim.terminate();
    if (!sim.waitForFinished(10000)) sim.kill();
    plcsimCommand(runtime, {"remove"});
}

}  // namespace
