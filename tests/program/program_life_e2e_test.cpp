// The real CorvaneRGA program over its life: the serial host line's host
// hangs up while the program runs (the line's thread must wait, not spin,
// and the program still ends promptly on SIGTERM); on a virtual X server,
// the PARAMETER result list (a window without a parent) is open when
// SIGTERM comes, and the program still ends, so that the next start shows
// its window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QProcess>
#include <QToolBar>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/core/ini_file.h"
#include "platform/ui/tool_pictures.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb_session.h"
#include "tools/sensorsim/sim_engine.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// What the simulated host printed so far, read as it comes.
struct HostOutput {
    QProcess& p;
    std::string text;
    bool has(const std::string& what) {
        text += p.readAllStandardOutput().toStdString();
        return text.find(what) != std::string::npos;
    }
};

// The "<CommError>" lines of the HOSTCOMMLOG files under `home`.
int commErrorLines(const std::string& home) {
    int k = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(home, ec)) {
        if (!e.is_regular_file() || e.path().parent_path().filename() != "HOSTCOMMLOG")
            continue;
        const std::string text = testsupport::readAll(e.path().string());
        for (std::size_t at = text.find("<CommError>"); at != std::string::npos; at = text.find("<CommError>", at + 1))
            ++k;
    }
    return k;
}

// The host polls sensor 1 over a pty given as COM 5, is answered, then
// closes its end. The program's line thread then waits between looks at the
// dead line instead of spinning on it, logs the failure once, and SIGTERM
// still ends the program at once.
TEST(ProgramSerialHostE2E, HungUpHostLineNeitherSpinsNorHoldsTheExit) {
    const std::string dir = testenv::makeTempDir("hangup-e2e");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    {
        plat::IniDocument ini = plat::IniDocument::load(home + "CorvaneRGA.INI");
        ini.setString("REMOTECOM", "HostCOMFlag", "1");
        ini.setString("REMOTECOM", "PORT", "5");
        ASSERT_TRUE(ini.save(home + "CorvaneRGA.INI"));
    }
    std::ofstream(dir + "profile.ini") << "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:62\n";
    std::ofstream(dir + "answers.txt") << "";

    QProcess host;
    host.start(QString::fromStdString(testsupport::binDir() + "hostsim"),
               {"serial", "--interval", "200", "--hangup", "3"});
    ASSERT_TRUE(host.waitForStarted(10000));
    HostOutput out{host, {}};
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            host.waitForReadyRead(50);
            return out.has("\n") && out.text.rfind("DEVICE ", 0) == 0;
        },
        10s))
        << out.text;
    const std::string device = out.text.substr(7, out.text.find('\n') - 7);

    sensorsim::SimEngine sim;
    const std::string ports = testsupport::startSimOnFreePorts(sim, 1, 5);
    ASSERT_TRUE(sim.running());
    const plat::IniDocument shipped = plat::IniDocument::load(home + "CorvaneRGA.INI");
    testsupport::giveSensorType(sim, 1, shipped.getString("SensorType", "Type00"));
    QProcessEnvironment env = testsupport::programEnvironment(dir, home, runtime, ports);
    env.insert("CORVANE_COM_DEVICES", QString::fromStdString("5=" + device));
    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, env));

    const bool hungUp = testsupport::waitFor(
        [&] {
            host.waitForReadyRead(50);
            return out.has("HANGUP");
        },
        90s);
    double used = -1;
    if (hungUp) {
        std::this_thread::sleep_for(300ms);
        const double before = testenv::threadCpuSeconds(long(p.processId()), "hostline");
        std::this_thread::sleep_for(2s);
        const double after = testenv::threadCpuSeconds(long(p.processId()), "hostline");
        if (before >= 0 && after >= 0)
            used = after - before;
    }
    const int errors = commErrorLines(home);
    p.terminate();  // SIGTERM
    const bool ended = p.waitForFinished(60000);
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    host.terminate();
    host.waitForFinished(5000);
    sim.stop();

    ASSERT_TRUE(hungUp) << "the host was never answered:\n" << out.text;
    ASSERT_GE(used, 0) << "no thread named hostline in the program";
    // A spinning thread takes the whole 2 s; a waiting one next to nothing.
    EXPECT_LT(used, 0.5);
    EXPECT_EQ(errors, 1) << "one failed-read line for the hang-up";
    ASSERT_TRUE(ended) << "the program did not end on SIGTERM";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

// Run in a process of its own on the virtual X server (see below): draws
// the PARAMETER tool button as the program's tool bars draw it and writes
// the picture to CORVANE_BUTTON_TEXT_OUT.
TEST(ProgramLifeXHelper, DISABLED_DrawToolButtonText) {
    const char* out = std::getenv("CORVANE_BUTTON_TEXT_OUT");
    ASSERT_TRUE(out && *out);
    QMainWindow w;
    QToolBar* bar = w.addToolBar("Inspection");
    bar->setIconSize(QSize(16, 15));
    QAction* para = bar->addAction("Para");
    para->setProperty("commandId", 32981);
    plat::ui::ApplyToolPictures(bar);
    QWidget* button = bar->widgetForAction(para);
    ASSERT_NE(button, nullptr);
    w.show();
    QApplication::processEvents();
    ASSERT_TRUE(button->grab().toImage().save(QString::fromStdString(out)));
}

constexpr int kWideScreenWidth = 3200, kWideScreenHeight = 1200;
const std::string kWideScreen = "3200x1200x24";

// Where the text drawn in `text` (dark on light) stands on `screen`: the
// centre of the first place where the dark pixels of the text are dark
// and the light ones light, but for a few edge pixels that the text's
// smoothing drew a shade apart. A null point when nowhere.
QPoint findText(const QImage& screen, const QImage& text) {
    auto dark = [](QRgb c) { return qGray(c) < 110; };
    auto light = [](QRgb c) { return qGray(c) > 170; };
    // The text's own box: its dark pixels and one pixel around them.
    QRect ink;
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x)
            if (dark(text.pixel(x, y)))
                ink |= QRect(x, y, 1, 1);
    if (ink.isEmpty())
        return {};
    ink = ink.adjusted(-1, -1, 1, 1).intersected(text.rect());
    std::vector<QPoint> darkAt, lightAt;
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x) {
            const QRgb c = text.pixel(x, y);
            if (dark(c))
                darkAt.push_back(QPoint(x, y) - ink.topLeft());
            else if (light(c))
                lightAt.push_back(QPoint(x, y) - ink.topLeft());
        }
    const QImage s = screen.convertToFormat(QImage::Format_RGB32);
    const int allowed = int(darkAt.size() + lightAt.size()) / 50 + 1;
    for (int y = 0; y + ink.height() <= s.height(); ++y)
        for (int x = 0; x + ink.width() <= s.width(); ++x) {
            int misses = 0;
            for (const QPoint& d : darkAt)
                if (!dark(s.pixel(x + d.x(), y + d.y())) && ++misses > allowed)
                    break;
            for (std::size_t i = 0; i < lightAt.size() && misses <= allowed; ++i)
                if (!light(s.pixel(x + lightAt[i].x(), y + lightAt[i].y())))
                    ++misses;
            if (misses <= allowed)
                return {x + ink.width() / 2, y + ink.height() / 2};
        }
    return {};
}

// With the inspection option on and sensor 1 connected, the window's
// PARAMETER button (clicked with the mouse) leaves the result list open:
// a window without a parent, whose close box acts as its Cancel. SIGTERM
// then ends the program all the same, and a new start shows its window.
TEST(ProgramOnXServerLife, SigtermWithTheParameterListOpenEndsTheProgram) {
    testsupport::XvfbSession x;
    std::string why;
    // A screen wide enough for every bar of the sensor window in one row:
    // on a narrower one the bars fold their buttons away.
    ASSERT_TRUE(x.start(&why, kWideScreen)) << "no virtual X server: " << why;
    const std::string dir = testenv::makeTempDir("life-x");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    plat::IniDocument ini = plat::IniDocument::load(home + "CorvaneRGA.INI");
    ini.setString("Inspection", "InspectionFlag", "1");
    ASSERT_TRUE(ini.save(home + "CorvaneRGA.INI"));
    std::ofstream(dir + "profile.ini") << "[General]\nStartUpDialog=i:0\n[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:60\n";
    // The recipe-count question at start-up, then the PARAMETER set-up.
    std::ofstream(dir + "answers.txt") << "YES\nOK\n";

    // The button as this server draws it.
    const std::string picture = dir + "para.png";
    {
        QProcess helper;
        QProcessEnvironment env = x.programEnvironment(QProcessEnvironment::systemEnvironment());
        env.insert("CORVANE_BUTTON_TEXT_OUT", QString::fromStdString(picture));
        helper.setProcessEnvironment(env);
        helper.start(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
                     {"--gtest_also_run_disabled_tests", "--gtest_filter=ProgramLifeXHelper.DISABLED_DrawToolButtonText"});
        ASSERT_TRUE(helper.waitForFinished(30000));
        ASSERT_EQ(helper.exitCode(), 0) << helper.readAllStandardOutput().toStdString();
    }
    const QImage text(QString::fromStdString(picture));
    ASSERT_FALSE(text.isNull());

    sensorsim::SimEngine sim;
    const std::string ports = testsupport::startSimOnFreePorts(sim, 1, 5);
    ASSERT_TRUE(sim.running());
    testsupport::giveSensorType(sim, 1, ini.getString("SensorType", "Type00"));
    QProcessEnvironment env = x.programEnvironment(testsupport::programEnvironment(dir, home, runtime, ports));
    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, env));
    auto connected = [&] {
        const auto c = sim.commands(1);
        bool cm2 = false, recipe = false;
        for (const auto& s : c) {
            cm2 = cm2 || s == "CM2";
            recipe = recipe || (cm2 && s.rfind("G0FM", 0) == 0);
        }
        return recipe;
    };
    ASSERT_TRUE(testsupport::waitFor(connected, 120s));
    const std::string main = x.waitForWindow("^CorvaneRGA", 30s);
    ASSERT_FALSE(main.empty());
    // The whole screen for the main window.
    x.xdotool({"windowmove", "--sync", QString::fromStdString(main), "0", "0"});
    x.xdotool({"windowsize", "--sync", QString::fromStdString(main), QString::number(kWideScreenWidth),
               QString::number(kWideScreenHeight)});
    QPoint button;
    QImage screen;
    testsupport::waitFor(
        [&] {
            screen = x.screenshot();
            button = screen.isNull() ? QPoint() : findText(screen, text);
            return !button.isNull();
        },
        20s);
    if (button.isNull())
        screen.save(QString::fromStdString(dir + "screen.png"));
    ASSERT_FALSE(button.isNull()) << "no PARAMETER button on the screen (" << dir << "screen.png)";
    auto mouse = [&](const QStringList& a) { return x.xdotool(a).code == 0; };
    ASSERT_TRUE(mouse({"mousemove", "--sync", QString::number(button.x()), QString::number(button.y())}));
    ASSERT_TRUE(mouse({"click", "1"}));
    // The list comes once the parameter pages are read, and stays.
    const std::string list = x.waitForWindow("^PARAMETER$", 60s);
    ASSERT_FALSE(list.empty()) << "the PARAMETER run showed no result list";
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            const auto c = sim.commands(1);
            return std::find(c.begin(), c.end(), "DP98") != c.end() && c.back() != "DP98";
        },
        30s));
    std::this_thread::sleep_for(1s);
    ASSERT_FALSE(x.windows("^PARAMETER$").empty());

    p.terminate();  // SIGTERM
    const bool ended = p.waitForFinished(30000);
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the program kept running with the result list open";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    sim.stop();

    // A new start is not taken for a second instance: its window comes.
    QProcess again;
    ASSERT_TRUE(testsupport::startMainProgram(again, x.programEnvironment(testsupport::programEnvironment(dir, home, runtime, {}))));
    const std::string second = x.waitForWindow("^CorvaneRGA", 60s);
    const bool running = again.state() == QProcess::Running;
    again.terminate();
    const bool againEnded = again.waitForFinished(30000);
    if (!againEnded) {
        again.kill();
        again.waitForFinished(5000);
    }
    EXPECT_FALSE(second.empty()) << "the second start showed no window";
    EXPECT_TRUE(running);
    EXPECT_TRUE(againEnded);
}

}  // namespace
