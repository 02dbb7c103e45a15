// The real program on a virtual X server: sensor 1's button on the "Sensor
// connection" bar, clicked with the mouse, connects it to a unit whose
// reads after its version go unanswered for a while. Sensor 2's button,
// clicked while that connect waits, starts sensor 2's connect only once
// sensor 1's has ended, and neither takes what the other's unit said.
// Sensor 1's unit (version 1.40) gives its serial number ("DP9"); sensor
// 2's (version 1.20) is not asked for one.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/ini_file.h"
#include "platform/ipc/local_channel.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb_session.h"
#include "tools/sensorsim/sim_config.h"
#include "tools/sensorsim/sim_engine.h"

namespace {

using namespace std::chrono_literals;
using testsupport::XvfbSession;

// The connect buttons of the "Sensor connection" bar in `shot`, inside the
// main window's top rows `main`: the longest row of equally spaced framed
// boxes (the buttons' pictures), their centres in sensor order.
std::vector<QPoint> connectButtons(const QImage& shot, const QRect& main) {
    std::vector<QPoint> best;
    const int bottom = std::min(main.top() + 120, shot.height());
    for (int y = std::max(main.top(), 0); y < bottom; ++y) {
        // Runs of dark pixels as long as a box's top edge.
        std::vector<std::pair<int, int>> runs;  // start, length
        int start = -1;
        for (int x = std::max(main.left(), 0); x <= std::min(main.right(), shot.width() - 1) + 1; ++x) {
            const bool dark = x <= std::min(main.right(), shot.width() - 1) && qGray(shot.pixel(x, y)) < 180;
            if (dark && start < 0)
                start = x;
            if (!dark && start >= 0) {
                if (x - start >= 6 && x - start <= 20)
                    runs.emplace_back(start, x - start);
                start = -1;
            }
        }
        for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
            const int pitch = runs[i + 1].first - runs[i].first;
            if (pitch < 10 || pitch > 40)
                continue;
            std::size_t j = i + 1;
            while (j + 1 < runs.size() && std::abs(runs[j + 1].first - runs[j].first - pitch) <= 1)
                ++j;
            if (j - i + 1 > best.size()) {
                best.clear();
                for (std::size_t k = i; k <= j; ++k)
                    best.emplace_back(runs[k].first + runs[k].second / 2, y + (runs[k].second + 2) / 2);
            }
        }
    }
    return best;
}

// When unit `n` received `command` the first (or the last) time.
std::optional<std::chrono::steady_clock::time_point> receivedAt(const sensorsim::SimEngine& sim, int n,
                                                                 const std::string& command, bool last) {
    std::optional<std::chrono::steady_clock::time_point> at;
    for (const sensorsim::ReceivedCommand& r : sim.received(n)) {
        // The frame without "#nn" and CR LF.
        std::string text = r.frame.size() > 3 ? r.frame.substr(3) : std::string();
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.pop_back();
        if (text != command)
            continue;
        at = r.at;
        if (!last)
            break;
    }
    return at;
}

TEST(ProgramSecondConnectOnXServer, ASecondSensorsConnectClickedDuringTheFirstWaitsAndSharesNothing) {
    XvfbSession x;
    std::string why;
    ASSERT_TRUE(x.start(&why)) << "no virtual X server: " << why;
    const std::string dir = testenv::makeTempDir("xvfb-second-connect");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    // Nothing connected at start; both sensors of the shipped first type,
    // with its Scan recipe, nothing started by their connects.
    std::ofstream(dir + "profile.ini") << "[General]\nStartUpDialog=i:0\n"
                                          "[Sensor1]\nCheck=i:0\nType=i:0\nRecipe=i:60\nStart=i:0\n"
                                          "[Sensor2]\nCheck=i:0\nType=i:0\nRecipe=i:60\nStart=i:0\n";
    std::ofstream(dir + "answers.txt") << "";
    sensorsim::SimEngine sim;
    const std::string ports = testsupport::startSimOnFreePorts(sim, 2, 41);
    ASSERT_FALSE(ports.empty());
    const plat::IniDocument shipped = plat::IniDocument::load(home + "CorvaneRGA.INI");
    for (int n = 1; n <= 2; ++n)
        sim.withSensor(n, [&](sensorsim::SimSensor& s) {
            sensorsim::SensorConfig c;
            c.hasType = true;
            c.typeValues = testsupport::typeValues(shipped.getString("SensorType", "Type00"));
            c.version = n == 1 ? "VER140" : "VER120";
            sensorsim::ApplySensorConfig(s, c);
        });
    // Sensor 1's "DP2" read after its version goes unanswered for seconds:
    // its connect retries it meanwhile.
    sim.addFault({1, "DP2", sensorsim::FaultKind::NoReply, 90});

    QProcessEnvironment env = testsupport::programEnvironment(dir, home, runtime, ports);
    env.remove("CORVANE_CTRL_HELD");  // a click with Ctrl closes the sensor's window instead
    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, x.programEnvironment(env)));
    struct Ender {
        QProcess& p;
        ~Ender() {
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished(10000);
            }
        }
    } ender{p};
    std::string main;
    ASSERT_TRUE(testsupport::waitFor([&] { return !(main = x.largestWindow("^CorvaneRGA")).empty(); }, 120s))
        << "no main window on " << x.display();
    // Room for the whole bar (there is no window manager).
    ASSERT_EQ(x.xdotool({"windowsize", "--sync", QString::fromStdString(main), "1270", "1000"}).code, 0);
    // The start has ended (the buttons are enabled from then on): the
    // program answers its channel.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ASSERT_TRUE(testsupport::waitFor([] { return ipc::isPresent("CorvaneRGA", 500); }, 120s));
    // The bar as the window shows it once painted.
    const QRect area = x.geometry(main);
    std::vector<QPoint> buttons;
    ASSERT_TRUE(testsupport::waitFor([&] { return (buttons = connectButtons(x.screenshot(), area)).size() >= 32; }, 30s))
        << "the sensor connection bar was not found";
    auto click = [&](int sensor) {
        const QPoint at = buttons[std::size_t(sensor - 1)];
        return x.xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}).code == 0 &&
               x.xdotool({"click", "1"}).code == 0;
    };
    auto has = [&](int n, const std::string& c) {
        const std::vector<std::string> v = sim.commands(n);
        return std::find(v.begin(), v.end(), c) != v.end();
    };
    ASSERT_TRUE(click(1));
    ASSERT_TRUE(testsupport::waitFor([&] { return has(1, "DP2"); }, 120s)) << "sensor 1's connect never came so far";
    ASSERT_TRUE(click(2));
    ASSERT_FALSE(has(1, "DP9")) << "sensor 1's connect went on before the click";

    // Both connects end with the unit in its standard mode ("CM2" after the
    // handshake's).
    auto connected = [&](int n) {
        const std::vector<std::string> v = sim.commands(n);
        return std::count(v.begin(), v.end(), std::string("CM2")) >= 2;
    };
    const bool both = testsupport::waitFor([&] { return connected(1) && connected(2); }, 180s);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    const bool ended = p.waitForFinished(60000);
    if (!ended) {
        p.kill();
        p.waitForFinished(10000);
    }
    sim.stop();
    auto sent = [&](int n) {
        std::string all;
        for (const std::string& c : sim.commands(n))
            all += c + " ";
        return all;
    };
    ASSERT_TRUE(both) << "the two sensors did not both connect (button 2 at " << buttons[1].x() << ","
                      << buttons[1].y() << ")\nsensor 1: " << sent(1) << "\nsensor 2: " << sent(2) << "\n"
                      << testsupport::readAll(dir + "box.log");
    // Sensor 2's connect began once sensor 1's had ended.
    const auto firstEnd = receivedAt(sim, 1, "CM2", true);
    const auto secondStart = receivedAt(sim, 2, "CN", false);
    ASSERT_TRUE(firstEnd && secondStart);
    EXPECT_GT(*secondStart, *firstEnd) << "sensor 2's connect ran inside sensor 1's";
    // Each unit's own version decides its serial number read.
    EXPECT_TRUE(has(1, "DP9")) << "sensor 1's serial number read went by sensor 2's version";
    EXPECT_FALSE(has(2, "DP9"));
    EXPECT_TRUE(ended);
    EXPECT_EQ(p.exitCode(), 0);
}

}  // namespace
