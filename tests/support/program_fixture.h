#pragma once
// Fixtures for tests that run the main program inside the test process: the
// application, the program's services and its main frame, shown offscreen,
// with the prompts going to a scripted backend; and, for tests of connected
// sensors, the simulated control units on free loopback ports.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "program/corvane_program.h"
#include "program/program_connect.h"
#include "program/program_services.h"
#include "app/varnix_app.h"
#include "mainframe/main_frame.h"
#include "platform/core/clock.h"
#include "platform/core/ini_file.h"
#include "platform/core/text_file.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"
#include "sensorlink/sensor_link.h"
#include "sensorlink/transport/udp_network.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/window_commands.h"
#include "tests/support/free_ports.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"

namespace testsupport {

// Lets the program's events run until `done` holds or `limitMs` of real
// time have passed, moving the program's clock on in 50 ms steps when a
// test runs it by hand; whether `done` holds.
//
// With `link`, under a test clock, the exchanges the program awaits on the
// link's command threads end (and their steps go on) before the clock
// moves: a unit answers long before 50 ms would pass.
inline bool RunProgramUntil(const std::function<bool()>& done, int limitMs = 60000, CSensorLink* link = nullptr) {
    auto* manual = dynamic_cast<plat::ManualClock*>(&plat::clock());
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && std::chrono::steady_clock::now() < end) {
        if (manual && link) {
            link->WaitForCommandThreads();
            uitest::processEvents();
            if (done())
                break;
        }
        if (manual)
            manual->advance(50);
        uitest::processEvents();
        plat::ui::FireDueTimers();
        if (!manual)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// Switches sensor window `w` on as its FIL button does and lets the
// switch-on's settle waits pass; whether the unit was switched on.
inline bool SwitchOnSettled(sensorwindow::CChildFrame* w, int limitMs = 60000, CSensorLink* link = nullptr) {
    auto result = std::make_shared<std::optional<bool>>();
    w->SwitchFilamentOn(true, [result](bool on) { *result = on; });
    RunProgramUntil([&] { return result->has_value(); }, limitMs, link);
    return result->value_or(false);
}

// The FIL button of the active sensor window through the main frame's menu
// (Ctrl+F), then every switch-on or switch-off it began let settle; whether
// the menu command ran.
inline bool ClickFil(startup::CorvaneProgram& program, startup::CorvaneServices& services, int limitMs = 60000) {
    if (!program.Frame()->ClickMenu(sensorwindow::ID_FILAMENT_ON_OFF))
        return false;
    RunProgramUntil(
        [&] {
            for (int n = 1; n <= 32; ++n)
                if (sensorwindow::CChildFrame* w = services.Connect().WindowOf(n);
                    w && (w->SwitchingOn() || w->SwitchingOff()))
                    return false;
            return true;
        },
        limitMs, &services.Link());
    return true;
}

class ProgramFixture : public ::testing::Test {
protected:
    // Starts the program in a new temporary folder named after `tempName`
    // (kept in `dir`), its prompts answered by `prompts`. Call it through
    // ASSERT_NO_FATAL_FAILURE: it fails when the main frame is not made.
    void startProgram(const std::string& tempName, int width = 1000, int height = 640) {
        plat::ui::SetPromptBackend(&prompts);
        dir = testenv::makeTempDir(tempName);
        startProgramIn(dir, width, height);
    }
    // A new temporary folder named after `tempName` (kept in `dir`) with the
    // shipped settings, recipes and gas names, read into the application as
    // the start-up reads them; the prompts go to `prompts`. The program is
    // not started yet. `edit`, when given, changes the settings file first,
    // as a user would in an editor. Call it through ASSERT_NO_FATAL_FAILURE.
    void useShippedFolder(const std::string& tempName, plat::IniDocument* iniOut = nullptr,
                          const std::function<void(plat::IniDocument&)>& edit = {}) {
        plat::ui::SetPromptBackend(&prompts);
        dir = testenv::makeTempDir(tempName);
        const std::string src = std::string(CORVANE_SOURCE_DIR) + "/resources/defaults/";
        for (const char* name : {"CorvaneRGA.INI", "CorvaneRGA.RCP", "GasName.fil"}) {
            const auto bytes = plat::readFileBytes(src + name);
            ASSERT_TRUE(bytes) << name;
            ASSERT_TRUE(plat::writeFileAtomic(dir + name, *bytes));
        }
        app.SetProgramFolder(dir);
        if (edit) {
            plat::IniDocument shipped = plat::IniDocument::load(app.IniPath);
            edit(shipped);
            ASSERT_TRUE(shipped.save());
        }
        const plat::IniDocument ini = plat::IniDocument::load(app.IniPath);
        app.LoadIniGroup1(ini);
        app.LoadIniGroup2(ini);
        ASSERT_TRUE(app.LoadSensorTypes(ini));
        ASSERT_TRUE(app.LoadRecipes(ini));
        app.LoadIniGroup3(ini);
        if (iniOut) *iniOut = ini;
    }
    // Starts the program in `folder`, leaving the prompt backend as it is.
    void startProgramIn(const std::string& folder, int width = 1000, int height = 640) {
        app.SetProgramFolder(folder);
        app.QLogFlag = 0;
        // Each sensor's data folder where the program's profile puts it by
        // default: "S<n>/" in the program folder (an empty one would be the
        // process's working folder). A folder the test chose stays.
        for (int n = 1; n <= 32; ++n)
            if (app.Sensor[n].SaveFolder.empty())
                app.Sensor[n].SaveFolder = app.ProgramFolder + "S" + std::to_string(n) + "/";
        SetTheApp(&app);
        services = std::make_unique<startup::CorvaneServices>(app);
        program = std::make_unique<startup::CorvaneProgram>(app, *services);
        program->loadProfileSettings();
        ASSERT_TRUE(program->createMainFrame());
        program->Frame()->resize(width, height);
        program->Frame()->show();
    }
    void TearDown() override {
        expectNoBoxHeldAMeasuringUnit();
        program.reset();
        services.reset();
        afterProgramClosed();
        SetTheApp(nullptr);
        plat::ui::SetPromptBackend(nullptr);
    }
    // A box opened while a sensor's data reply was processed and that
    // sensor still measured (no stop asked for) keeps the unit waiting for a
    // person: the processing must stop the measurement first, or, where the
    // measurement goes on, tell once the reply is done with. Every test of
    // the program fails on such a box.
    virtual void expectNoBoxHeldAMeasuringUnit() {
        for (const auto& r : prompts.HeldBoxes())
            ADD_FAILURE() << "a box opened inside the reply processing of a measuring unit (" << r.holds
                          << "): \"" << r.caption << "\" " << r.text;
    }
    // Runs after the program and its services are gone, before the
    // application is released.
    virtual void afterProgramClosed() {}

    // Every sensor's IP address is the loopback one, where the simulated
    // units answer.
    void loopbackAddresses() {
        for (int i = 0; i < 32; ++i)
            app.Address.Effective[static_cast<std::size_t>(i)] = kLoopbackAddress;
    }
    // Sensor `n` on sensor type `type` with `recipe` as its first recipe,
    // checked for connection, with gauge type 2.
    void useSensor(int n, int type, int recipe) {
        app.Sensor[n].Type = type;
        app.Sensor[n].RecipeNo[0] = recipe;
        app.Sensor[n].Check = 1;
        app.Sensor[n].TypeGM = 2;
    }

    // The window of connected sensor `n` (nullptr when it has none).
    sensorwindow::CChildFrame* window(int n = 1) { return services->Connect().WindowOf(n); }
    // Command `id` of the main frame's menus, as a click would give it once
    // the enable rules are brought up to date; false while it is grey.
    bool menu(int id) {
        program->Frame()->UpdateCommandUI();
        const bool ran = program->Frame()->ClickMenu(id);
        uitest::processEvents();
        return ran;
    }
    // Local or Remote on sensor 1's Mode bar; false without the window or
    // while the button is grey.
    bool clickMode(int id) {
        program->Frame()->UpdateCommandUI();
        plat::ui::ToolBar* bar = window(1) ? window(1)->FindToolBar(sensorwindow::IDR_MODE_BAR) : nullptr;
        const bool clicked = bar && bar->Click(id);
        uitest::processEvents();
        return clicked;
    }
    // The sensors' windows in the main frame, in the frame's order.
    std::vector<sensorwindow::CChildFrame*> windows() {
        std::vector<sensorwindow::CChildFrame*> out;
        for (QMdiSubWindow* s : program->Frame()->MdiArea()->subWindowList())
            if (auto* w = qobject_cast<sensorwindow::CChildFrame*>(s->widget()))
                out.push_back(w);
        return out;
    }
    // The message boxes shown so far.
    std::vector<plat::ui::PromptRecord> boxes() {
        std::vector<plat::ui::PromptRecord> out;
        for (const auto& r : prompts.Records())
            if (r.kind == plat::ui::PromptRecord::Kind::Box)
                out.push_back(r);
        return out;
    }
    // Whether a message box with `caption` was shown.
    bool boxShown(const std::string& caption) {
        for (const auto& r : prompts.Records())
            if (r.kind == plat::ui::PromptRecord::Kind::Box && r.caption == caption)
                return true;
        return false;
    }
    // Lets the program's events run until `done` holds or `ms` (by default
    // `waitLimitMs`) have passed.
    bool waitFor(const std::function<bool()>& done, int ms = 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : waitLimitMs);
        while (std::chrono::steady_clock::now() < end) {
            uitest::processEvents();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    bool switchOn(sensorwindow::CChildFrame* w) { return SwitchOnSettled(w, waitLimitMs, &services->Link()); }
    bool clickFil() { return ClickFil(*program, *services, waitLimitMs); }

    // Moves `clock` in one-second steps, letting the due window timers fire
    // and each step's exchanges with `sensor` finish before the next step.
    // The exchanges a step starts (a measurement start or stop, a data
    // request, a power step) run on command threads against the unit in
    // real time; were the clock to move on meanwhile, a slow reply would
    // cost the run simulated seconds (a start answered late would leave the
    // run only the last few of them).
    void runSeconds(plat::ManualClock& clock, int seconds, int sensor = 1) {
        for (int i = 0; i < seconds; ++i) {
            clock.advance(1000);
            uitest::processEvents();
            plat::ui::FireDueTimers();
            settleExchanges(sensor);
        }
    }
    // Moves `clock` in steps of `stepMs` until `done` holds or `seconds` have
    // passed, each step as runSeconds takes one; whether `done` holds.
    bool runInSteps(plat::ManualClock& clock, const std::function<bool()>& done, int seconds, int stepMs,
                    int sensor = 1) {
        for (long t = 0; t < long(seconds) * 1000 && !done(); t += stepMs) {
            clock.advance(stepMs);
            uitest::processEvents();
            plat::ui::FireDueTimers();
            settleExchanges(sensor);
        }
        return done();
    }
    // Joins the sensor link's command threads and lets the window take what
    // they posted, again while that started another data request (the
    // first poll goes out as the start is acknowledged).
    void settleExchanges(int sensor = 1) {
        const SensorLinkState& link = app.Link[std::size_t(sensor)];
        for (int round = 0; round < 100; ++round) {
            services->Link().WaitForCommandThreads();
            uitest::processEvents();
            if (link.DataRequestBusy.load() == 0 && link.GaugeBusy.load() == 0)
                return;
        }
    }

    static constexpr std::uint32_t kLoopbackAddress = 0x7F000001;

    plat::ui::ScriptedBackend prompts;
    std::string dir;
    // Generous: under the sanitizers on a busy machine an exchange with a
    // unit can take many seconds, and a wait that holds returns at once.
    int waitLimitMs = 60000;
    CVarnixMVXApp app;
    std::unique_ptr<startup::CorvaneServices> services;
    std::unique_ptr<startup::CorvaneProgram> program;
};

// The program with simulated control units for its sensors.
class SimProgramFixture : public ProgramFixture {
protected:
    // Starts the simulated units of sensors 1..`sensors` on free ports and
    // points the program's sensor link at them; tries other ports when
    // another program took them first. False when the simulator would not
    // start.
    bool startSim(int sensors, unsigned seed, double dropRate = 0) {
        simSensors_ = sensors;
        simSeed_ = seed;
        simDropRate_ = dropRate;
        for (int tries = 0; tries < 5; ++tries) {
            const int remote = freePortBase(32), local = freePortBase(32);
            sensorsim::SimOptions opt;
            opt.listenBase = remote;
            opt.replyBase = local;
            opt.dropRate = dropRate;
            opt.seed = seed;
            for (int n = 1; n <= sensors; ++n)
                opt.sensors[n] = kLoopbackAddress;
            if (sim.start(opt) && sim.errors().empty()) {
                services->Link().setPortBases(remote, local);
                return true;
            }
            sim.stop();
        }
        return false;
    }
    void afterProgramClosed() override { sim.stop(); }
    // From now on unit `n` meets the frames starting with `command` (every
    // frame when empty) with `kind`, `times` times (-1: until cleared).
    void faultCommands(int n, const std::string& command, sensorsim::FaultKind kind, int times = -1) {
        sensorsim::FaultRule rule;
        rule.sensor = n;
        rule.command = command;
        rule.kind = kind;
        rule.times = times;
        sim.addFault(rule);
    }
    // The link to unit `n` drops: nothing it is sent gets a reply.
    void dropLink(int n = 1) { faultCommands(n, "", sensorsim::FaultKind::NoReply); }
    // startSim, then the sensor network opened on the units' ports as the
    // first connect opens it, for tests that connect many sensors one after
    // the other. A reply port found free can be taken before the network
    // binds it (a parallel test checks ports by binding them for a moment),
    // and that sensor would then never connect: then both again on other
    // ports, up to five times. True once the reply ports of sensors
    // 1..`sensors` are bound.
    bool startSimAndNetwork(int sensors, unsigned seed) {
        for (int tries = 0; tries < 5; ++tries) {
            if (tries > 0) {
                services->Link().CloseSensorNetwork();
                sim.stop();
            }
            if (!startSim(sensors, seed) || !services->Link().OpenSensorNetwork() || !app.Network)
                return false;
            bool bound = true;
            for (int i = 0; i < sensors; ++i)
                bound = bound && app.Network->openResult(i) != 0;
            if (bound)
                return true;
        }
        return false;
    }

    // Connects sensor 1 to its simulated unit (started by startSim).
    // Ports found free can be taken by another test before the network binds
    // them: then again on other ports, the same units restarted, up to three
    // times. True once its window is open and the link connected.
    bool connectSensor1() {
        for (int tries = 0; tries < 3 && !sensor1Connected(); ++tries) {
            if (tries > 0) {
                if (services->Link().NetworkOpen())
                    services->Link().CloseSensorNetwork();
                sim.stop();
                if (!startSim(simSensors_, simSeed_, simDropRate_))
                    return false;
            }
            services->ConnectSensor(1);
        }
        return sensor1Connected();
    }
    bool sensor1Connected() { return window(1) && app.Link[1].Connected.load(); }

    // The shipped TVL100M (Type00 of the shipped defaults) on its default
    // recipe: the program started in a new folder named after `tempName`
    // (its settings file changed by `edit` first, as a person would), sensor 1
    // connected to its simulated unit and its window the active one. Fatal
    // failures end the test.
    void connectShippedTvl100m(const std::string& tempName,
                               const std::function<void(plat::IniDocument&)>& edit = {}) {
        ASSERT_NO_FATAL_FAILURE(connectShippedType(tempName, 0, "TVL100M", edit));
    }
    // The same with the shipped sensor type `t` (its line begins with `name`).
    void connectShippedType(const std::string& tempName, int t, const std::string& name,
                            const std::function<void(plat::IniDocument&)>& edit = {}) {
        ASSERT_NO_FATAL_FAILURE(prepareShippedType(tempName, t, name, edit));
        ASSERT_TRUE(connectSensor1());
        window(1)->MDIActivate();
        uitest::processEvents();
    }

    // The same up to the connect: the program started, sensor 1 set to the
    // shipped type `t` on its default recipe and its simulated unit serving.
    void prepareShippedType(const std::string& tempName, int t, const std::string& name,
                            const std::function<void(plat::IniDocument&)>& edit = {}) {
        plat::IniDocument ini;
        ASSERT_NO_FATAL_FAILURE(useShippedFolder(tempName, &ini, edit));
        app.LoadGasNames();
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir));
        const std::string line = ini.getString("SensorType", (t < 10 ? "Type0" : "Type") + std::to_string(t));
        ASSERT_EQ(line.rfind(name + ",", 0), 0u) << line;
        useSensor(1, t, app.SensorTypes[t].defaultRecipe & 0xFFFF);
        loopbackAddresses();
        ASSERT_TRUE(startSim(1, 5));
        giveSensorType(sim, 1, line);
    }

    // Where a test of one sensor window starts: the simulated units 1..`sensors`
    // on the loopback addresses, sensor 1 connected, its window the active one
    // and the prompts recorded so far forgotten. Fatal failures end the test.
    void connectActiveSensor1(int sensors = 1, unsigned seed = 5) {
        loopbackAddresses();
        ASSERT_TRUE(startSim(sensors, seed));
        ASSERT_TRUE(connectSensor1());
        window(1)->MDIActivate();
        uitest::processEvents();
        prompts.ClearRecords();
    }
    // The same with one unit that reports the sensor type line `typeLine`
    // ("NAME,v1,v2,..."), as a head of another type does.
    void connectActiveSensor1As(const std::string& typeLine) {
        loopbackAddresses();
        ASSERT_TRUE(startSim(1, 5));
        giveSensorType(sim, 1, typeLine);
        ASSERT_TRUE(connectSensor1());
        window(1)->MDIActivate();
        uitest::processEvents();
        prompts.ClearRecords();
    }

    // The commands simulated unit `n` got from `mark` (a count of its
    // commands) on, without its polls ("DD", "ES").
    std::vector<std::string> commandsSince(std::size_t mark, int n = 1) {
        const auto all = sim.commands(n);
        std::vector<std::string> out;
        for (std::size_t i = mark; i < all.size(); ++i)
            if (all[i] != "DD" && all[i] != "ES")
                out.push_back(all[i]);
        return out;
    }

    // The data replies simulated unit `n` has sent.
    long dataReplies(int n = 1) {
        long v = 0;
        sim.withSensor(n, [&](sensorsim::SimSensor& s) { v = s.state().dataReplies; });
        return v;
    }
    // How often the program sent the frame `c` to unit `n`.
    long countCommand(int n, const std::string& c) {
        long k = 0;
        for (const auto& x : sim.commands(n))
            k += x == c;
        return k;
    }

    sensorsim::SimEngine sim;

private:
    // What startSim started last, for a restart on other ports.
    int simSensors_ = 1;
    unsigned simSeed_ = 5;
    double simDropRate_ = 0;
};

}  // namespace testsupport
