// Termination requests (SIGTERM) sent to the real main program while a step
// of the plant's or a window of the operator's is under way, with nobody at
// the screen (no unattended answers): a request is an Exit nobody answers
// and nothing refuses. The program ends with status 0 within seconds, every
// box it meets on the way is answered by the request, every measuring unit
// is stopped ("SP") before anything asks, a step under way ends the way its
// own end leaves the unit, the unit is let go ("DC") last, and the plant's
// words of the sensor are at rest.
//
// The plant's rows run offscreen against the simulated PLC (plcsim); the
// window rows on a virtual X server, opened from the keyboard as a person
// would.
//
// A run killed outright (SIGKILL) during the plant's degas in image mode
// leaves its last block in the image; the next start, with that sensor not
// connected, puts the sensor's words at rest for the plant.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/ini_file.h"
#include "platform/ipc/local_channel.h"
#include "platform/plcimage/plc_image.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb_session.h"
#include "tools/sensorsim/sim_engine.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::readAll;
using testsupport::waitFor;

namespace {

// Sensor 1's plant words.
constexpr int kPressure = 100, kValve = 101, kDegasWord = 102, kCalibStart = 105, kCalibStatus = 106,
              kStatus = 110, kModeWord = 111, kDegasComplete = 112;
// In image mode the words the program writes lie in sensor 1's block
// D1000..D1079 (80 words), which the program sends whole.
constexpr int kImageStatus = 1044, kImageMode = 1045, kImageRemote = 1048, kImageDegasComplete = 1070;
// The shipped TVL100M (type 0) recipes.
constexpr int kShippedTrend = 62, kShippedCalibration = 64, kShippedDegas = 65;
// The shipped TVL200M (type 1, a head with a SEM) Scan recipe.
constexpr int kShippedTvl200Scan = 66;

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& c : v)
        s += c + " ";
    return s;
}

// The commands a unit got, without the polls and reads that run all along.
std::vector<std::string> withoutPolls(const std::vector<std::string>& v) {
    std::vector<std::string> out;
    for (const auto& c : v)
        if (c != "DD" && c != "ES" && c != "AN" && c != "DS")
            out.push_back(c);
    return out;
}

bool has(const std::vector<std::string>& c, const std::string& command) {
    return std::find(c.begin(), c.end(), command) != c.end();
}

bool after(const std::vector<std::string>& c, const std::string& first, const std::string& then) {
    const auto f = std::find(c.begin(), c.end(), first);
    return f != c.end() && std::find(f, c.end(), then) != c.end();
}

// Whether "SP" went out before `end`, the first command of a step's own end:
// a step under way is ended by its own end, not stopped ahead of it.
bool stoppedBefore(const std::vector<std::string>& c, const std::string& end) {
    const auto e = std::find(c.begin(), c.end(), end);
    return std::find(c.begin(), e, "SP") != e;
}

// One run of the main program in its own temporary folder, sensor 1 served
// by the simulated unit in this process.
struct ProgramRun {
    std::string dir, home, runtime, ports;
    sensorsim::SimEngine sim;
    QProcess p, plc;
    testsupport::XvfbSession* x = nullptr;
    std::size_t mark = 0;  // sensor 1's commands before the request

    explicit ProgramRun(const std::string& tag) {
        dir = testenv::makeTempDir(tag);
        home = dir + "home/";
        runtime = dir + "rt/";
        testsupport::makeProgramHome(home, runtime);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    ~ProgramRun() {
        for (QProcess* q : {&p, &plc}) {
            if (q->state() != QProcess::NotRunning) {
                q->kill();
                q->waitForFinished(10000);
            }
        }
        sim.stop();
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        plcimage::Image::Remove(plcimage::DefaultImageName(), nullptr);
    }

    std::string ini() const { return home + "CorvaneRGA.INI"; }
    std::string boxLog() const { return readAll(dir + "box.log"); }
    std::vector<std::string> sent() const { return sim.commands(1); }
    std::vector<std::string> sinceRequest() const {
        const auto c = sent();
        return std::vector<std::string>(c.begin() + std::ptrdiff_t(std::min(mark, c.size())), c.end());
    }
    bool got(const std::string& command) const { return has(sent(), command); }
    long replies() {
        long v = 0;
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { v = s.state().totalDataReplies; });
        return v;
    }

    // The unit of the shipped sensor type `type`.
    void startUnit(int type = 0) {
        ports = testsupport::startSimOnFreePorts(sim, 1, 31);
        ASSERT_TRUE(sim.running());
        testsupport::giveSensorType(sim, 1,
                                    plat::IniDocument::load(ini()).getString("SensorType", "Type0" + std::to_string(type)));
    }

    // The PLC link on sensor 1's words against the simulated PLC, automatic
    // measurement on, the chamber ready (1.00 Pa, valve open). Word mode (the
    // shipped setting), or image mode with the written words in the block.
    void startPlant(bool imageMode = false) {
        plat::IniDocument doc = plat::IniDocument::load(ini());
        doc.setString("PLC", "PlcFlag", "1");
        doc.setString("PLC", "AutoMesFlag", "1");
        if (imageMode) {
            doc.setString("TOLIMAR", "VirtualFlag", "0");
            doc.setString("PLC", "OutputWordSizeOfSensor", "80");
        }
        ASSERT_TRUE(doc.save(ini()));
        std::ofstream plcif(home + "PLCIF.INI");
        plcif << "[Configuration]\nWATCH_DOC=5\n[AddressSensor1]\nBaseAddress=1000\n"
              << "PressAddress=" << kPressure << "\nValbeAddress=" << kValve << "\nDegasAddress=" << kDegasWord
              << "\nCalibStartAddress=" << kCalibStart << "\n";
        if (imageMode)
            plcif << "DorskAlarmAddress=" << kImageStatus << "\nModeAddress=" << kImageMode
                  << "\nLocalRemoteAddress=" << kImageRemote << "\nDegasCompAddress=" << kImageDegasComplete << "\n";
        else
            plcif << "CalibStatusAddress=" << kCalibStatus << "\nDorskAlarmAddress=" << kStatus
                  << "\nModeAddress=" << kModeWord << "\nDegasCompAddress=" << kDegasComplete << "\n";
        plcif.close();
        std::ofstream(dir + "plant.plcsim") << "mode 1\nset D" << kPressure << "=100\nset D" << kValve << "=1\n";
        plc.setProcessEnvironment(testsupport::programEnvironment(dir, home, runtime, ports));
        plc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        plc.start(QString::fromStdString(testsupport::binDir() + "plcsim"),
                  {"serve", "--script", QString::fromStdString(dir + "plant.plcsim")});
        ASSERT_TRUE(plc.waitForStarted(10000));
        ASSERT_TRUE(waitFor([] { return ipc::isPresent("Pexor", 200); }, 20s));
    }
    int word(int address) const {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        std::string error;
        auto image = plcimage::Image::Open(plcimage::DefaultImageName(), plcimage::Image::Mode::OpenExisting, &error);
        return image ? image->get('D', address) : -1;
    }
    void putWord(int address, int value) {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        std::string error;
        auto image = plcimage::Image::Open(plcimage::DefaultImageName(), plcimage::Image::Mode::OpenExisting, &error);
        ASSERT_TRUE(image) << error;
        image->put('D', address, value);
    }

    // Sensor 1 connected at start (Ctrl held), or left unchecked, with
    // `sensor` as its profile lines; nobody at the screen.
    void startMain(const std::string& sensor, bool connected = true) {
        std::ofstream(dir + "profile.ini") << "[General]\nStartUpDialog=i:0\n[Sensor1]\nCheck=i:"
                                           << (connected ? 1 : 0) << "\n"
                                           << sensor;
        QProcessEnvironment env = testsupport::programEnvironment(dir, home, runtime, ports);
        env.remove("CORVANE_UNATTENDED");
        if (x)
            env = x->programEnvironment(env);
        ASSERT_TRUE(testsupport::startMainProgram(p, env));
    }

    void request() {
        mark = sent().size();
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    }
    // The program's end after the request; a unit that measured is stopped
    // first and the save question then waits once, which a further request
    // answers.
    void expectCleanEnd(bool measuring) {
        if (measuring) {
            EXPECT_TRUE(waitFor([&] { return has(sinceRequest(), "SP"); }, 60s))
                << "no \"SP\" after the request: " << joined(withoutPolls(sinceRequest()));
            if (!p.waitForFinished(1500))
                ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        }
        const bool ended = p.waitForFinished(60000);
        if (!ended) {
            p.kill();
            p.waitForFinished(10000);
        }
        ASSERT_TRUE(ended) << "still running after the request\nunit: " << joined(withoutPolls(sinceRequest()))
                           << "\nboxes:\n" << boxLog();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        const auto c = sinceRequest();
        ASSERT_FALSE(c.empty());
        EXPECT_EQ(c.back(), "DC") << joined(withoutPolls(c));
        if (measuring)
            EXPECT_TRUE(after(c, "SP", "DC")) << joined(withoutPolls(c));
    }
};

// The plant's steps: sensor 1 measures the shipped Trend in Remote under
// the plant's words; the plant then asks for a step, which reaches the
// state of the row before the request.
TEST(ProgramTerminationStates, PlantStepsUnderWay) {
    struct PlantCase {
        const char* name;
        std::string recipe;  // the step's recipe in the profile
        std::function<void(ProgramRun&)> reach;
        std::function<void(ProgramRun&)> check;
    };
    const PlantCase kCases[] = {
        // A degas of the plant's with its filament lit; the unit refuses to
        // take the degas power off from then on. The close's power-off fails
        // with its communication error, which waits for nobody; the unit
        // still leaves its degas mode; the degas and status words end at
        // rest.
        {"plant degas whose power-off fails", "RcpDeGas=i:" + std::to_string(kShippedDegas) + "\n",
         [](ProgramRun& r) {
             ASSERT_NO_FATAL_FAILURE(r.putWord(kDegasWord, 1));
             // The degas lights the filament 30 s into its run, then sets
             // its power step by step.
             ASSERT_TRUE(waitFor(
                 [&] {
                     const auto c = r.sent();
                     const auto dm = std::find(c.rbegin(), c.rend(), "DM1");
                     if (dm == c.rend())
                         return false;
                     const auto f1 = std::find(c.rbegin(), dm, "F1");
                     return f1 != dm && std::any_of(c.rbegin(), f1, [](const std::string& s) {
                                return s.rfind("DG", 0) == 0 && s != "DG000";
                            });
                 },
                 150s))
                 << joined(withoutPolls(r.sent())) << "\n" << r.boxLog();
             r.sim.addFault({1, "DG000", sensorsim::FaultKind::Nak, -1});
         },
         [](ProgramRun& r) {
             const auto c = r.sinceRequest();
             EXPECT_FALSE(stoppedBefore(c, "DG000")) << joined(withoutPolls(c));
             EXPECT_TRUE(after(c, "DG000", "F0")) << joined(withoutPolls(c));
             EXPECT_TRUE(after(c, "F0", "DM0")) << joined(withoutPolls(c));
             EXPECT_EQ(r.word(kDegasComplete), 0);
             EXPECT_EQ(r.word(kStatus), 0) << "a status bit of the sensor left on";
         }},
        // A calibration of the plant's under way (its collector switched to
        // the Faraday cup, the unit measuring): the run's own end puts the
        // collector back ("SS") before the measurement stop, and the
        // calibration status ends at rest.
        {"plant calibration under way", "RcpCali=i:" + std::to_string(kShippedCalibration) + "\n",
         [](ProgramRun& r) {
             ASSERT_NO_FATAL_FAILURE(r.putWord(kCalibStart, 1));
             ASSERT_TRUE(waitFor([&] { return r.word(kCalibStatus) == 1 && r.got("SF"); }, 120s))
                 << "status " << r.word(kCalibStatus) << "\n" << joined(withoutPolls(r.sent())) << "\n" << r.boxLog();
             const long replies = r.replies();
             ASSERT_TRUE(waitFor([&] { return r.replies() >= replies + 2; }, 60s)) << r.boxLog();
             ASSERT_EQ(r.word(kCalibStatus), 1) << "the run ended before the request";
         },
         [](ProgramRun& r) {
             const auto c = r.sinceRequest();
             EXPECT_FALSE(stoppedBefore(c, "SS")) << joined(withoutPolls(c));
             EXPECT_TRUE(after(c, "SS", "SP")) << joined(withoutPolls(c));
             EXPECT_EQ(r.word(kCalibStatus), 0);
             EXPECT_EQ(r.word(kStatus), 0) << "a status bit of the sensor left on";
         }},
        // The unit's signal too weak for the Faraday cup: the plant's
        // calibration fails and the window holds it for the plant (status
        // 3), refusing its close ("Chenge [Local] mode."). The request is
        // not refused: the refusal is written, the window closes, and the
        // calibration status ends at rest.
        {"failed plant calibration holding the window", "RcpCali=i:" + std::to_string(kShippedCalibration) + "\n",
         [](ProgramRun& r) {
             r.sim.withSensor(1, [](sensorsim::SimSensor& s) {
                 s.generator().peaks.clear();
                 s.generator().baseline = 1e-18;
             });
             ASSERT_NO_FATAL_FAILURE(r.putWord(kCalibStart, 1));
             ASSERT_TRUE(waitFor([&] { return r.word(kCalibStatus) == 3; }, 240s))
                 << "status " << r.word(kCalibStatus) << "\n" << joined(withoutPolls(r.sent())) << "\n" << r.boxLog();
         },
         [](ProgramRun& r) {
             EXPECT_GE(testsupport::countLinesStartingWith(r.boxLog(), "Infomation\tChenge [Local] mode.\tOK"), 1)
                 << r.boxLog();
             EXPECT_EQ(r.word(kCalibStatus), 0);
             EXPECT_EQ(r.word(kStatus), 0) << "a status bit of the sensor left on";
         }},
    };
    for (const PlantCase& k : kCases) {
        SCOPED_TRACE(k.name);
        ProgramRun r("term-plant");
        ASSERT_NO_FATAL_FAILURE(r.startUnit());
        ASSERT_NO_FATAL_FAILURE(r.startPlant());
        ASSERT_NO_FATAL_FAILURE(r.startMain("Type=i:0\nRecipe=i:" + std::to_string(kShippedTrend) + "\n" + k.recipe));
        // The plant's Trend measures.
        ASSERT_TRUE(waitFor([&] { return r.replies() >= 3; }, 180s)) << r.boxLog();
        ASSERT_NO_FATAL_FAILURE(k.reach(r));
        r.request();
        ASSERT_NO_FATAL_FAILURE(r.expectCleanEnd(false));
        k.check(r);
        // The unit itself is left at rest.
        const sensorsim::UnitSnapshot u = r.sim.unitState(1);
        EXPECT_FALSE(u.filament);
        EXPECT_FALSE(u.degasMode);
    }
}

// Windows of the operator's open over sensor 1, opened from the keyboard.
TEST(ProgramTerminationStates, WindowsOpenOverTheSensor) {
    testsupport::XvfbSession x;
    std::string why;
    ASSERT_TRUE(x.start(&why)) << "no virtual X server: " << why;
    // Focuses the program's main window (its largest) and types `keys` in
    // turn; the window named `title` that comes of it.
    auto open = [&x](ProgramRun& r, const std::vector<std::string>& keys, const std::string& title) {
        std::string main;
        int area = 0;
        for (const std::string& w : x.windows("^CorvaneRGA")) {
            const QRect g = x.geometry(w);
            if (g.width() * g.height() > area) {
                area = g.width() * g.height();
                main = w;
            }
        }
        EXPECT_FALSE(main.empty()) << "no main window on " << x.display();
        if (main.empty() || !x.focus(main))
            return std::string();
        // A shortcut, or a menu of the menu bar and its item, picked once
        // the menu shows.
        if (keys.size() == 1)
            x.key(keys[0]);
        else
            EXPECT_TRUE(keys.size() == 2 && x.menu(keys[0], keys[1])) << "the menu did not open";
        const std::string w = x.waitForWindow(title, 20s);
        EXPECT_FALSE(w.empty()) << "no window " << title << "\n" << r.boxLog();
        return w;
    };
    // Sensor > Sensor Unit Maintenance, Adjust FC offset (the first button)
    // or Adjust SEM offset (the next) confirmed: the adjustment runs (RF,
    // and the SEM supply for the SEM) and reads the unit's status every 3 s.
    auto startAdjustment = [&](ProgramRun& r, bool sem) {
        r.sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().adjustReads = 100000; });
        const std::string maint = open(r, {"alt+s", "u"}, "^Sensor Unit Maintenance Sensor 1$");
        ASSERT_FALSE(maint.empty());
        ASSERT_TRUE(x.focus(maint));
        if (sem)
            ASSERT_TRUE(x.key("Tab"));
        ASSERT_TRUE(x.key("space"));
        const std::string what = sem ? "SEM" : "FC";
        const std::string confirm = x.waitForWindow("^Adjust " + what + " offset Sensor 1$", 20s);
        ASSERT_FALSE(confirm.empty()) << "no pressure confirmation";
        ASSERT_TRUE(x.focus(confirm));
        ASSERT_TRUE(x.key("Return"));
        ASSERT_TRUE(waitFor([&] { return r.got(sem ? "GC2" : "GC1"); }, 20s)) << joined(withoutPolls(r.sent()));
        // A status read or two of the running adjustment.
        std::this_thread::sleep_for(3500ms);
    };
    // The same, and the unit then leaves the status read under way
    // unanswered: the request comes while the window waits inside its tick.
    auto startAdjustmentThenSilence = [&](ProgramRun& r, bool sem) {
        ASSERT_NO_FATAL_FAILURE(startAdjustment(r, sem));
        const auto reads = [&] {
            const auto c = r.sent();
            return std::count(c.begin(), c.end(), std::string("DS"));
        };
        const auto before = reads();
        r.sim.addFault({1, "DS", sensorsim::FaultKind::NoReply, -1});
        ASSERT_TRUE(waitFor([&] { return reads() > before; }, 10s));
    };
    // The adjustment stopped as its own stop does ("GC0", "R0", "S0" for
    // the SEM), then the command mode ("CM2").
    auto adjustmentEnded = [](ProgramRun& r, bool sem) {
        const auto all = withoutPolls(r.sent());
        const auto gc = std::find(all.begin(), all.end(), sem ? "GC2" : "GC1");
        ASSERT_NE(gc, all.end());
        const std::vector<std::string> then(gc + 1, all.end());
        const std::vector<std::string> expected =
            sem ? std::vector<std::string>{"GC0", "R0", "S0", "CM2"} : std::vector<std::string>{"GC0", "R0", "CM2"};
        ASSERT_GE(then.size(), expected.size()) << joined(all);
        EXPECT_EQ(std::vector<std::string>(then.begin(), then.begin() + std::ptrdiff_t(expected.size())), expected)
            << joined(all);
    };
    using namespace std::placeholders;
    struct WindowCase {
        const char* name;
        int type;   // the shipped sensor type: 0 TVL100M (no SEM), 1 TVL200M
        int recipe;
        int start;  // the profile's start option: 2 measures, 0 only connects
        std::function<void(ProgramRun&)> reach;
        std::function<void(ProgramRun&)> check;
    };
    const WindowCase kCases[] = {
        // Sensor > Sensor Unit Maintenance, Adjust FC offset confirmed: the
        // adjustment runs (RF on). The request ends it as its own stop
        // does ("GC0", "R0"), the unit returns to its command mode ("CM2"),
        // and only then is it let go.
        {"FC offset adjustment in the unit maintenance window", 0, kShippedTrend, 0,
         std::bind(startAdjustment, _1, false), std::bind(adjustmentEnded, _1, false)},
        // The same while the window waits inside its tick for a status read
        // the unit leaves unanswered: the request is handled in that wait.
        {"FC offset adjustment waiting for a status read", 0, kShippedTrend, 0,
         std::bind(startAdjustmentThenSilence, _1, false), std::bind(adjustmentEnded, _1, false)},
        // A head with a SEM (the shipped TVL200M and its Scan recipe): the
        // SEM offset adjustment, its supply off too ("S0").
        {"SEM offset adjustment waiting for a status read", 1, kShippedTvl200Scan, 0,
         std::bind(startAdjustmentThenSilence, _1, true), std::bind(adjustmentEnded, _1, true)},
        // Sensor > Sensor Setting over a measuring sensor: the dialog ends
        // as cancelled, the unit stops before the close asks.
        {"Sensor Setting dialog over a measuring sensor", 0, kShippedTrend, 2,
         [&](ProgramRun& r) { ASSERT_FALSE(open(r, {"alt+s", "s"}, "^Sensor Setting$").empty()); },
         [&](ProgramRun& r) {
             EXPECT_TRUE(x.windows("^Sensor Setting$").empty());
             EXPECT_EQ(testsupport::countLinesStartingWith(r.boxLog(), "Sensor Setting\t130\tCANCEL"), 1) << r.boxLog();
         }},
        // Setting > Display (a property sheet) over a measuring sensor.
        {"display sheet over a measuring sensor", 0, kShippedTrend, 2,
         [&](ProgramRun& r) { ASSERT_FALSE(open(r, {"ctrl+d"}, "[Dd]isplay setting$").empty()); },
         [&](ProgramRun& r) { EXPECT_TRUE(x.windows("[Dd]isplay setting$").empty()); }},
    };
    for (const WindowCase& k : kCases) {
        SCOPED_TRACE(k.name);
        ProgramRun r("term-window");
        r.x = &x;
        ASSERT_NO_FATAL_FAILURE(r.startUnit(k.type));
        ASSERT_NO_FATAL_FAILURE(r.startMain("Type=i:" + std::to_string(k.type) + "\nRecipe=i:" +
                                            std::to_string(k.recipe) + "\nStart=i:" + std::to_string(k.start) + "\n"));
        if (k.start == 2)
            ASSERT_TRUE(waitFor([&] { return r.replies() >= 3; }, 180s)) << r.boxLog();
        else
            ASSERT_TRUE(waitFor([&] { return r.got("CM2"); }, 180s)) << r.boxLog();
        // The sensor window is up and drawn.
        std::this_thread::sleep_for(1500ms);
        ASSERT_NO_FATAL_FAILURE(k.reach(r));
        r.request();
        ASSERT_NO_FATAL_FAILURE(r.expectCleanEnd(k.start == 2));
        k.check(r);
    }
}

// The acceptance of a killed run in image mode: the plant's degas runs,
// the program is killed outright, and the next start has that sensor
// unchecked. Within 20 s the plant reads the sensor's status, mode, Remote
// and degas-complete words at rest, the new run never having connected it.
TEST(ProgramKilledRun, NextStartWithTheSensorUncheckedPutsItsImageWordsAtRest) {
    ProgramRun r("killed-image");
    ASSERT_NO_FATAL_FAILURE(r.startUnit());
    ASSERT_NO_FATAL_FAILURE(r.startPlant(true));
    const std::string sensor =
        "Type=i:0\nRecipe=i:" + std::to_string(kShippedTrend) + "\nRcpDeGas=i:" + std::to_string(kShippedDegas) + "\n";
    ASSERT_NO_FATAL_FAILURE(r.startMain(sensor));
    // The plant's Trend measures in Remote, then the plant asks for a degas.
    ASSERT_TRUE(waitFor([&] { return r.replies() >= 3 && r.word(kImageRemote) == 1; }, 180s))
        << "Remote word " << r.word(kImageRemote) << "\n" << r.boxLog();
    ASSERT_NO_FATAL_FAILURE(r.putWord(kDegasWord, 1));
    ASSERT_TRUE(waitFor(
        [&] {
            return r.got("DM1") && r.word(kImageDegasComplete) == 1 && r.word(kImageRemote) == 1;
        },
        150s))
        << "degas-complete " << r.word(kImageDegasComplete) << ", mode " << r.word(kImageMode) << ", Remote "
        << r.word(kImageRemote) << "\n"
        << joined(withoutPolls(r.sent())) << "\n"
        << r.boxLog();
    // The run dies where it stands: nothing of its own puts a word at rest.
    r.p.kill();
    ASSERT_TRUE(r.p.waitForFinished(10000));
    ASSERT_EQ(r.word(kImageDegasComplete), 1) << "the killed run left no degas word to put at rest";
    ASSERT_EQ(r.word(kImageRemote), 1);
    const std::size_t connects = r.sent().size();

    ASSERT_NO_FATAL_FAILURE(r.startMain(sensor, false));
    const auto atRest = [&] {
        return r.word(kImageStatus) == 0 && r.word(kImageMode) == 0 && r.word(kImageRemote) == 0 &&
               r.word(kImageDegasComplete) == 0;
    };
    EXPECT_TRUE(waitFor(atRest, 20s)) << "status " << r.word(kImageStatus) << ", mode " << r.word(kImageMode)
                                      << ", Remote " << r.word(kImageRemote) << ", degas-complete "
                                      << r.word(kImageDegasComplete) << "\n"
                                      << r.boxLog();
    // The new run left the unit alone.
    EXPECT_EQ(r.sent().size(), connects) << joined(withoutPolls(r.sent()));
    EXPECT_EQ(r.p.state(), QProcess::Running);
}

}  // namespace
