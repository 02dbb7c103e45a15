// Connected sensors' windows against the simulated control units: the FIL
// and MES switches, polling, a sensor fault that stops the measurement, a
// unit that falls silent, the window's state after creation, and a degas
// run started and stopped with the view's Degas button.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "program/corvane_program.h"
#include "acquisition/acq_env.h"
#include "program/program_connect.h"
#include "program/program_services.h"
#include "app/varnix_app.h"
#include "document/split_files.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "platform/core/clock.h"
#include "platform/ui/frame_extras.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"
#include "sensorlink/sensor_link.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/error_report.h"
#include "sensorwindow/sequencer.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_env.h"
#include "sensorwindow/unit_holder.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"
#include "view/drawing_objects.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using sensorwindow::CChildFrame;
using sensorwindow::Lamp;

namespace {

class SensorWindowProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("sensorwindow"));
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypeCount = 1;
        connecttest::MakeScanRecipe(app.Recipe(60), 0, 1, 100);
        for (int n = 1; n <= 2; ++n)
            useSensor(n, 0, 60);
        loopbackAddresses();
        ASSERT_TRUE(startSim(2, 5));
    }
    // Sensor 1 connected, its window the active one (null when it did not
    // connect).
    CChildFrame* connectActive() {
        services->ConnectSensor(1);
        CChildFrame* w = window(1);
        if (w) {
            w->MDIActivate();
            uitest::processEvents();
        }
        return w;
    }
    // Filament on and measurement started through the sensor's own handlers.
    void startMeasuring(int n) {
        CChildFrame* w = window(n);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(switchOn(w));
        w->Sequencer().SwitchMeasurement(true);
        ASSERT_TRUE(waitFor([&] { return dataReplies(n) >= 3; })) << "sensor " << n << " polls";
    }
};

TEST_F(SensorWindowProgram, NewWindowShowsFilEnabledMesDisabledAndIdleLamps) {
    services->ConnectSensor(1);
    CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(app.Link[1].Frame, w);
    EXPECT_FALSE(w->FilChecked());
    EXPECT_TRUE(w->Sequencer().FilEnable);
    EXPECT_FALSE(w->Sequencer().MesEnable);
    EXPECT_EQ(w->LampState(Lamp::Measuring), 3);
    // (The connect sets the interlock and alarm lamps by the sensor's settings.)
    for (Lamp l : {Lamp::Filament, Lamp::Rf, Lamp::ExtInterlock})
        EXPECT_EQ(w->LampState(l), 0);
    // A state a lamp has no image for leaves it as it was.
    const int before = w->LampState(Lamp::PpError);
    w->SetErrorLamp(2);
    EXPECT_EQ(w->LampState(Lamp::PpError), before);
    // The menu items of the sensor menu reach the window.
    EXPECT_NE(program->Frame()->MenuAction(sensorwindow::ID_FILAMENT_ON_OFF), nullptr);
    const plat::ui::CmdUI mes = program->Frame()->QueryCommand(sensorwindow::ID_MEASUREMENT_START_STOP);
    EXPECT_FALSE(mes.enabled);   // the filament is off
    app.SettingsLocked = 1;
    EXPECT_FALSE(program->Frame()->QueryCommand(sensorwindow::ID_FILAMENT_ON_OFF).enabled);
    app.SettingsLocked = 0;
    EXPECT_TRUE(program->Frame()->QueryCommand(sensorwindow::ID_FILAMENT_ON_OFF).enabled);
    // Ctrl+F through the menu command switches the filament on.
    EXPECT_TRUE(testsupport::ClickFil(*program, *services));
    EXPECT_TRUE(w->FilChecked());
    EXPECT_EQ(countCommand(1, "ES"), 1);
    EXPECT_TRUE(program->Frame()->QueryCommand(sensorwindow::ID_MEASUREMENT_START_STOP).enabled);
}

TEST_F(SensorWindowProgram, FilamentFaultStopsTheSensorAndShowsOneErrorReport) {
    services->ConnectSensor(1);
    services->ConnectSensor(2);
    startMeasuring(1);
    startMeasuring(2);
    const char* shots = std::getenv("CORVANE_SCREENSHOTS");
    if (shots) {
        program->Frame()->MdiArea()->tileSubWindows();
        waitFor([] { return false; }, 1500);
        EXPECT_TRUE(uitest::grabToPng(program->Frame(), std::string(shots) + "/sensor-window-measuring.png"));
    }
    sim.withSensor(2, [](sensorsim::SimSensor& s) { s.state().faultsWhenOn = 0x10; });
    CChildFrame* w2 = window(2);
    ASSERT_TRUE(waitFor([&] { return w2->ErrorReportWindow() != nullptr; }));
    if (shots) {
        waitFor([] { return false; }, 300);
        EXPECT_TRUE(uitest::grabToPng(w2->ErrorReportWindow(), std::string(shots) + "/error-report.png"));
    }
    EXPECT_TRUE(waitFor([&] { return countCommand(2, "F0S0R0") >= 1; }));
    const auto c = sim.commands(2);
    const auto sp = std::find(c.begin(), c.end(), "SP");
    const auto off = std::find(c.begin(), c.end(), "F0S0R0");
    ASSERT_NE(sp, c.end());
    EXPECT_LT(sp - c.begin(), off - c.begin());
    EXPECT_EQ(w2->LampState(Lamp::Filament), 2);
    EXPECT_EQ(app.Link[2].Measuring.load(), 0);
    EXPECT_EQ(w2->ErrorReportWindow()->windowTitle().toStdString(), "Error Status Sensor2");
    // Sensor 1 keeps polling.
    const long before = dataReplies(1);
    EXPECT_TRUE(waitFor([&] { return dataReplies(1) >= before + 3; }));
    // OK closes it through the window's timer.
    auto* report = qobject_cast<sensorwindow::CDlgEsError*>(w2->ErrorReportWindow());
    ASSERT_NE(report, nullptr);
    report->OnOK();
    EXPECT_TRUE(waitFor([&] { return w2->ErrorReportWindow() == nullptr; }));
}

TEST_F(SensorWindowProgram, SilentUnitEndsInCommunicationErrorAndOthersGoOn) {
    services->ConnectSensor(1);
    services->ConnectSensor(2);
    startMeasuring(1);
    startMeasuring(2);
    sensorsim::FaultRule silent;
    silent.sensor = 1;
    silent.kind = sensorsim::FaultKind::NoReply;
    silent.times = -1;
    sim.addFault(silent);
    ASSERT_TRUE(waitFor([&] { return boxShown("Communication error Sensor 1"); }, 20000));
    EXPECT_EQ(window(1)->Document().Title(), "Sensor 1 Communication Error");
    EXPECT_EQ(app.Link[1].Measuring.load(), 0);
    {
        plat::LockGuard lock(app.AppLock);
        EXPECT_EQ(std::count(app.RequestTurnList.begin(), app.RequestTurnList.end(), 1), 0);
        EXPECT_EQ(std::count(app.RequestWaitList.begin(), app.RequestWaitList.end(), 1), 0);
    }
    const long before = dataReplies(2);
    EXPECT_TRUE(waitFor([&] { return dataReplies(2) >= before + 3; }));
}

// The switch-on gives the filament and then the RF 750 ms each to settle.
// Those waits are the unit's own: the FIL button returns at once, and the
// other sensors are polled meanwhile.
TEST_F(SensorWindowProgram, OtherSensorsArePolledWhileOneSwitchesOn) {
    services->ConnectSensor(1);
    services->ConnectSensor(2);
    startMeasuring(2);
    CChildFrame* w1 = window(1);
    w1->MDIActivate();
    uitest::processEvents();
    const std::size_t mark = sim.commands(1).size();
    const long polled = countCommand(2, "DD");
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_FILAMENT_ON_OFF));
    ASSERT_TRUE(waitFor([&] { return w1->Document().FilamentOnFlag.load() && sim.unitState(1).filament; }));
    uitest::processEvents();
    const auto sent = commandsSince(mark, 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "F1"), 1) << ::testing::PrintToString(sent);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "R1"), 0) << ::testing::PrintToString(sent);
    EXPECT_TRUE(w1->SwitchingOn());
    EXPECT_EQ(sensorwindow::Sequence(w1->Document()).FilState, 0);
    ASSERT_TRUE(waitFor([&] { return !w1->SwitchingOn(); }));
    EXPECT_GE(countCommand(2, "DD"), polled + 1) << "sensor 2 was not polled while sensor 1 switched on";
    const auto all = commandsSince(mark, 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "R1"), 1) << ::testing::PrintToString(all);
    EXPECT_EQ(sensorwindow::Sequence(w1->Document()).FilState, 1);
    EXPECT_TRUE(w1->QueryCommand(sensorwindow::ID_MEASUREMENT_START_STOP).enabled);
    EXPECT_TRUE(sim.unitState(1).filament);
    EXPECT_TRUE(sim.unitState(1).rf);
}

// A window closed while its switch-on settles switches off what the unit
// took of it; the rest of the switch-on is never sent.
TEST_F(SensorWindowProgram, ACloseWhileTheFilamentSettlesLeavesTheUnitOff) {
    services->ConnectSensor(1);
    QPointer<CChildFrame> w = window(1);
    w->MDIActivate();
    uitest::processEvents();
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_FILAMENT_ON_OFF));
    ASSERT_TRUE(w->SwitchingOn());
    ASSERT_TRUE(waitFor([&] { return sim.unitState(1).filament; }));
    const std::size_t mark = sim.commands(1).size();
    ASSERT_TRUE(plat::ui::RequestClose(w));
    ASSERT_TRUE(waitFor([&] { return countCommand(1, "DC") > 0; }));
    const auto after = commandsSince(mark, 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "R1"), 0) << ::testing::PrintToString(after);
    EXPECT_FALSE(sim.unitState(1).filament) << ::testing::PrintToString(after);
    EXPECT_FALSE(sim.unitState(1).rf) << ::testing::PrintToString(after);
    // Nothing of the switch-on comes after the close either (its waits
    // would have ended within 1.5 s).
    const std::size_t closedAt = sim.commands(1).size();
    (void)waitFor([] { return false; }, 2000);
    EXPECT_EQ(sim.commands(1).size(), closedAt) << ::testing::PrintToString(commandsSince(closedAt, 1));
}

// A person who opens Help > About as soon as the window's events run again
// and reads it until `until` holds (10 s at most); every other prompt is
// answered as the fixture answers it, and the fixture answers all of them
// again once the reader goes.
class SlowReader final : public plat::ui::PromptBackend {
public:
    SlowReader(plat::ui::PromptBackend& rest, CMainFrame& frame, std::function<bool()> until)
        : rest_(rest), until_(std::move(until)) {
        plat::ui::SetPromptBackend(this);
        QTimer::singleShot(0, [&frame] { (void)frame.ClickMenu(57664); });
    }
    ~SlowReader() override { plat::ui::SetPromptBackend(&rest_); }
    SlowReader(const SlowReader&) = delete;
    SlowReader& operator=(const SlowReader&) = delete;
    int ShowBox(const plat::ui::BoxRequest& r) override { return rest_.ShowBox(r); }
    std::optional<int> AnswerDialog(QDialog&, int) override {
        opened = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!until_() && std::chrono::steady_clock::now() < end) {
            uitest::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        metWhileOpen = until_();
        return plat::ui::IDOK;
    }
    plat::ui::ChooserResult Choose(const plat::ui::ChooserRequest& r) override { return rest_.Choose(r); }
    bool CtrlHeld() override { return false; }
    bool opened = false;
    bool metWhileOpen = false;

private:
    plat::ui::PromptBackend& rest_;
    std::function<bool()> until_;
};

// A unit that leaves the status query and then "F1" unanswered a few times
// is asked again off the window thread: the FIL button returns before the
// unit answers, and a dialog a person opens meanwhile (Help > About) stops
// nothing of the switch-on: the unit answers and then gets "R1" while the
// dialog stands open.
TEST_F(SensorWindowProgram, ADialogOpenedWhileTheUnitIsAskedAgainDoesNotHoldTheSwitchOn) {
    CChildFrame* w = connectActive();
    ASSERT_NE(w, nullptr);
    const long statusBefore = countCommand(1, "ES");
    sim.addFault({1, "ES", sensorsim::FaultKind::NoReply, 2});
    sim.addFault({1, "F1", sensorsim::FaultKind::NoReply, 3});
    SlowReader person(prompts, *program->Frame(), [&] { return countCommand(1, "R1") > 0; });
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_FILAMENT_ON_OFF));
    EXPECT_LE(countCommand(1, "ES") - statusBefore, 1) << "the FIL button waited for the unit's status";
    EXPECT_EQ(countCommand(1, "F1"), 0) << "the FIL button waited for the unit's answer";
    const bool settled = waitFor([&] { return person.opened && !w->SwitchingOn(); }, 20000);
    ASSERT_TRUE(settled) << "opened " << person.opened;
    EXPECT_TRUE(person.metWhileOpen) << "the switch-on waited for the dialog: "
                                     << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(countCommand(1, "ES") - statusBefore, 3);
    EXPECT_EQ(countCommand(1, "F1"), 4);
    EXPECT_EQ(sensorwindow::Sequence(w->Document()).FilState, 1);
    EXPECT_TRUE(sim.unitState(1).filament);
    EXPECT_TRUE(sim.unitState(1).rf);
    EXPECT_EQ(w->Document().CommandsSuspendedFlag.load(), 0);
}

// The start's SEM is asked for off the window thread too: the MES command
// returns before the unit answers "S1" (left unanswered twice), and a
// dialog a person opens meanwhile (Help > About) holds nothing of the
// start: the SEM goes on, and the run starts after its settle time while
// the dialog stands open.
TEST_F(SensorWindowProgram, ADialogOpenedWhileTheSemIsAskedForDoesNotHoldTheStart) {
    CChildFrame* w = connectActive();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(clickFil());
    ASSERT_NE(w->Document().FilamentButtonOption[2], 0);
    ASSERT_EQ(w->Document().CollectorSelect, 0);
    sim.addFault({1, "S1", sensorsim::FaultKind::NoReply, 2});
    SlowReader person(prompts, *program->Frame(), [&] { return dataReplies(1) > 0; });
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    EXPECT_LE(countCommand(1, "S1"), 1) << "the MES command waited for the unit's answer";
    const bool started = waitFor([&] { return person.opened && w->Document().MeasuringFlag.load() != 0; }, 20000);
    ASSERT_TRUE(started) << "opened " << person.opened << " " << ::testing::PrintToString(sim.commands(1));
    EXPECT_TRUE(person.metWhileOpen) << "the start waited for the dialog: "
                                     << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(countCommand(1, "S1"), 3);
    EXPECT_TRUE(sim.unitState(1).sem);
    EXPECT_TRUE(sim.unitState(1).measuring);
    EXPECT_EQ(w->Document().SemOnFlag.load(), 1);
    EXPECT_EQ(w->Document().CommandsSuspendedFlag.load(), 0);
}

// A start given up while the unit is still asked for its SEM (the
// filament switched off before the unit's late answer) sends no start and
// leaves no SEM on: the unit took "S1", so the give-up switches it off.
TEST_F(SensorWindowProgram, AStartGivenUpWhileItsSemIsAskedForLeavesTheSemOff) {
    CChildFrame* w = connectActive();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(clickFil());
    sensorsim::FaultRule late{1, "S1", sensorsim::FaultKind::Late, 1};
    late.delayMs = 300;
    sim.addFault(late);
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_FILAMENT_ON_OFF));
    services->Link().WaitForCommandThreads();
    waitFor([] { return false; }, 4000);
    EXPECT_FALSE(sim.unitState(1).sem) << ::testing::PrintToString(sim.commands(1));
    EXPECT_FALSE(sim.unitState(1).filament);
    EXPECT_FALSE(sim.unitState(1).measuring);
    EXPECT_EQ(countCommand(1, "ST"), 0) << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(w->Document().SemOnFlag.load(), 0);
    EXPECT_EQ(w->Document().StartRequestFlag, 0);
    EXPECT_FALSE(sensorwindow::Holder(w->Document()).Holder().has_value());
}

// The operator's switch-off is asked off the window thread, by the FIL
// check box and by the Filament command alike: the click returns before
// the unit answers "F0" (left unanswered twice), and a dialog a person
// opens meanwhile (Help > About) holds nothing of it: "R0" goes out and the
// window shows the sensor off while the dialog stands open.
enum class SwitchOffWay { CheckBox, Command };
class SwitchOffAsked : public SensorWindowProgram, public ::testing::WithParamInterface<SwitchOffWay> {};

TEST_P(SwitchOffAsked, ADialogOpenedMeanwhileDoesNotHoldIt) {
    CChildFrame* w = connectActive();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(clickFil());
    ASSERT_TRUE(sim.unitState(1).filament);
    ASSERT_TRUE(sim.unitState(1).rf);
    sim.addFault({1, "F0", sensorsim::FaultKind::NoReply, 2});
    SlowReader person(prompts, *program->Frame(), [&] { return countCommand(1, "R0") > 0; });
    if (GetParam() == SwitchOffWay::CheckBox) {
        auto* fil = w->findChild<QAbstractButton*>(QStringLiteral("ctrl_%1").arg(sensorwindow::IDC_FIL));
        ASSERT_NE(fil, nullptr);
        ASSERT_TRUE(fil->isChecked());
        QTest::mouseClick(fil, Qt::LeftButton);
    } else {
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_FILAMENT_ON_OFF));
    }
    EXPECT_LE(countCommand(1, "F0"), 1) << "the switch-off waited for the unit's answer";
    EXPECT_FALSE(w->FilChecked());
    EXPECT_FALSE(w->QueryCommand(sensorwindow::ID_MEASUREMENT_START_STOP).enabled)
        << "a start is offered on a unit being switched off";
    const bool off = waitFor([&] { return person.opened && !w->SwitchingOff(); }, 20000);
    ASSERT_TRUE(off) << "opened " << person.opened;
    EXPECT_TRUE(person.metWhileOpen) << "the switch-off waited for the dialog: "
                                     << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(countCommand(1, "F0"), 3);
    EXPECT_FALSE(sim.unitState(1).filament);
    EXPECT_FALSE(sim.unitState(1).rf);
    EXPECT_EQ(w->Document().FilamentOnFlag.load(), 0);
    EXPECT_EQ(w->Document().RfOnFlag.load(), 0);
    EXPECT_EQ(sensorwindow::Sequence(w->Document()).FilState, 0);
    EXPECT_EQ(w->Document().CommandsSuspendedFlag.load(), 0);
}

// A switch-on clicked while the unit is still asked to switch off ends the
// switch-off where it waits: the unit ends up on, as the window shows.
TEST_P(SwitchOffAsked, ASwitchOnMeanwhileEndsItAndTheUnitIsOn) {
    CChildFrame* w = connectActive();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(clickFil());
    sim.addFault({1, "F0", sensorsim::FaultKind::NoReply, 2});
    auto* fil = w->findChild<QAbstractButton*>(QStringLiteral("ctrl_%1").arg(sensorwindow::IDC_FIL));
    ASSERT_NE(fil, nullptr);
    if (GetParam() == SwitchOffWay::CheckBox)
        QTest::mouseClick(fil, Qt::LeftButton);
    else
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_FILAMENT_ON_OFF));
    ASSERT_TRUE(w->SwitchingOff());
    ASSERT_TRUE(waitFor([&] { return countCommand(1, "F0") >= 1; }, 5000));
    if (GetParam() == SwitchOffWay::CheckBox) {
        ASSERT_TRUE(fil->isEnabled());
        QTest::mouseClick(fil, Qt::LeftButton);
    } else {
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_FILAMENT_ON_OFF));
    }
    EXPECT_FALSE(w->SwitchingOff());
    ASSERT_TRUE(waitFor([&] { return !w->SwitchingOn() && !w->SwitchingOff(); }, 20000));
    services->Link().WaitForCommandThreads();
    uitest::processEvents();
    EXPECT_TRUE(sim.unitState(1).filament) << ::testing::PrintToString(sim.commands(1));
    EXPECT_TRUE(sim.unitState(1).rf) << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(sensorwindow::Sequence(w->Document()).FilState, 1);
    EXPECT_TRUE(w->FilChecked());
    EXPECT_EQ(countCommand(1, "R0"), 0) << ::testing::PrintToString(sim.commands(1));
}

INSTANTIATE_TEST_SUITE_P(Ways, SwitchOffAsked, ::testing::Values(SwitchOffWay::CheckBox, SwitchOffWay::Command),
                         [](const ::testing::TestParamInfo<SwitchOffWay>& i) {
                             return std::string(i.param == SwitchOffWay::CheckBox ? "CheckBox" : "Command");
                         });

// A unit that falls silent during the switch-on ends it as a lost link:
// the window shows the sensor off at once, as after a silent status query,
// and nothing more of the switch-on goes out.
TEST_F(SensorWindowProgram, ASilenceDuringTheSwitchOnIsALostLink) {
    CChildFrame* w = connectActive();
    ASSERT_NE(w, nullptr);
    faultCommands(1, "R1", sensorsim::FaultKind::NoReply);
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_FILAMENT_ON_OFF));
    ASSERT_TRUE(waitFor([&] { return !w->SwitchingOn(); }));
    EXPECT_TRUE(boxShown("Communication error Sensor 1"));
    EXPECT_EQ(w->Document().CommandsSuspendedFlag.load(), 1);
    EXPECT_FALSE(w->FilChecked());
    EXPECT_EQ(sensorwindow::Sequence(w->Document()).FilState, 0);
    EXPECT_FALSE(w->QueryCommand(sensorwindow::ID_MEASUREMENT_START_STOP).enabled);
}

// While the unit has not yet answered the start (its "ST" unanswered
// twice, answered at the third attempt), a stop can come in. The program's
// own stop (automatic operation, a limit, an inspection step, through the
// window's stop) is not lost: the unit is stopped once it has taken the
// start, and the window, which has unchecked MES, never begins the run. A
// press of MES meanwhile is no stop yet: MES is checked again, and the run
// goes on once the unit answers.
enum class StopWay { ProgramStop, MesBox };
class StopWhileStarting : public SensorWindowProgram, public ::testing::WithParamInterface<StopWay> {};

TEST_P(StopWhileStarting, TheWindowShowsWhatTheUnitDoes) {
    CChildFrame* w = connectActive();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    sim.addFault({1, "ST", sensorsim::FaultKind::NoReply, 2});
    const std::size_t mark = sim.commands(1).size();
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    ASSERT_TRUE(waitFor([&] { return countCommand(1, "ST") >= 1; }, 5000));
    ASSERT_EQ(app.Link[1].Measuring.load(), 0) << "the start was answered before the stop";
    auto* mes = w->findChild<QAbstractButton*>(QStringLiteral("ctrl_%1").arg(sensorwindow::IDC_MES));
    ASSERT_NE(mes, nullptr);
    if (GetParam() == StopWay::ProgramStop) {
        w->Sequencer().SwitchMeasurement(false);
    } else {
        ASSERT_TRUE(mes->isEnabled());
        ASSERT_TRUE(mes->isChecked());
        QTest::mouseClick(mes, Qt::LeftButton);
    }
    ASSERT_TRUE(waitFor([&] { return countCommand(1, "ST") >= 3; }, 5000));
    const bool stops = GetParam() == StopWay::ProgramStop;
    waitFor([&] { return stops ? !w->Document().MeasuringFlag.load() : dataReplies(1) > 0; }, 5000);
    waitFor([] { return false; }, 300);
    const auto sent = commandsSince(mark, 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "ST"), 3) << ::testing::PrintToString(sent);
    EXPECT_EQ(sim.unitState(1).measuring, !stops) << ::testing::PrintToString(sent);
    EXPECT_EQ(app.Link[1].Measuring.load(), stops ? 0 : 1);
    EXPECT_EQ(w->Document().MeasuringFlag.load(), stops ? 0 : 1);
    EXPECT_EQ(w->MesChecked(), !stops);
    if (!stops)
        return;
    const auto lastStart = std::find(sent.rbegin(), sent.rend(), "ST");
    EXPECT_NE(std::find(sent.rbegin(), lastStart, "SP"), lastStart)
        << "no stop after the start: " << ::testing::PrintToString(sent);
    EXPECT_FALSE(sensorwindow::Holder(w->Document()).Holder().has_value()) << "the unit is still held";
    // Nothing polls the stopped unit, and the next start works.
    const long polled = countCommand(1, "DD");
    waitFor([] { return false; }, 1500);
    EXPECT_EQ(countCommand(1, "DD"), polled) << "the stopped unit is still polled";
    ASSERT_TRUE(waitFor([&] { return mes->isEnabled(); }, 5000)) << "MES stays grey";
    QTest::mouseClick(mes, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return dataReplies(1) > 0; })) << "the next start";
    EXPECT_TRUE(sim.unitState(1).measuring);
}

INSTANTIATE_TEST_SUITE_P(Ways, StopWhileStarting, ::testing::Values(StopWay::ProgramStop, StopWay::MesBox),
                         [](const auto& i) { return i.param == StopWay::ProgramStop ? "ProgramStop" : "MesCheckBox"; });

// Reply processing reaches the live window: a Scan recipe that ends after
// 0 minutes ("Spec.") stops its measurement at the first reply, through the
// window's own stop, and the processed records reach the view.
TEST_F(SensorWindowProgram, ReplyProcessingStopsAndRedrawsThroughTheWindow) {
    app.Recipe(60).scanEndMode = 1;
    app.Recipe(60).scanEndMinutes = 0;
    services->ConnectSensor(1);
    CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(acq::GetAcqEnv(w->Document()).window, nullptr);
    ASSERT_NE(acq::GetAcqEnv(w->Document()).view, nullptr);
    ASSERT_TRUE(switchOn(w));
    w->Sequencer().SwitchMeasurement(true);
    CVarnixMVXDoc& d = w->Document();
    EXPECT_TRUE(waitFor([&] { return d.RecordCount >= 1 && d.MeasuringFlag.load() == 0 && app.Link[1].Measuring.load() == 0; }));
    EXPECT_GE(countCommand(1, "SP"), 1);
}

// Stopping a measurement saved "at Sampling" closes the split files its start
// opened.
TEST_F(SensorWindowProgram, StopClosesTheSplitFilesOfTheMeasurement) {
    app.Recipe(60).dataSave = 3;
    services->ConnectSensor(1);
    startMeasuring(1);
    CVarnixMVXDoc& d = window(1)->Document();
    const auto& split = d.Extension<doc::SplitState>();
    ASSERT_EQ(split.LotDateFilesOpen, 1);
    window(1)->Sequencer().SwitchMeasurement(false);
    ASSERT_TRUE(waitFor([&] { return app.Link[1].Measuring.load() == 0 && d.MeasuringFlag.load() == 0; }));
    ASSERT_TRUE(waitFor([&] { return split.LotDateFilesOpen == 0; }));
    for (const auto& f : split.Files)
        EXPECT_FALSE(f.isOpen()) << f.Path;
}

// With the automatic CSV export on, the automatic save at the stop is
// followed by the CSV text in the automatic CSV folder.
TEST_F(SensorWindowProgram, StopExportsCsvAfterTheAutomaticSave) {
    app.Auto_CSV_Save_Flag = 1;
    const std::string csv = dir + "csv/";
    std::filesystem::create_directories(csv);
    std::snprintf(app.Auto_CSV_Save_Path, sizeof app.Auto_CSV_Save_Path, "%s", csv.c_str());
    services->ConnectSensor(1);
    startMeasuring(1);
    window(1)->Sequencer().SwitchMeasurement(false);
    auto csvFiles = [&] {
        int k = 0;
        for (const auto& e : std::filesystem::directory_iterator(csv))
            k += e.path().extension() == ".CSV";
        return k;
    };
    EXPECT_TRUE(waitFor([&] { return csvFiles() == 1; }));
    EXPECT_FALSE(window(1)->Document().PathName().empty());
}

// The same program on a clock that only moves when the test says so, so the
// once-a-second degas tick can be walked through a run.
class SensorWindowDegas : public SensorWindowProgram {
protected:
    SensorWindowDegas() { plat::setClock(&clock); }
    ~SensorWindowDegas() override { plat::setClock(nullptr); }
    void runSeconds(int seconds) { SimProgramFixture::runSeconds(clock, seconds); }
    std::size_t indexOf(const std::vector<std::string>& c, const std::string& cmd, std::size_t from = 0) {
        for (std::size_t i = from; i < c.size(); ++i)
            if (c[i] == cmd)
                return i;
        return c.size();
    }
    plat::ManualClock clock;
};

TEST_F(SensorWindowDegas, DegasButtonStartsAndStopsTheRunAndReturnsTheUnitToNormalMode) {
    recipes::RecipeRecord& r = app.Recipe(61);
    connecttest::MakeScanRecipe(r, 0, 1, 100);
    std::strcpy(r.name, "Degas recipe");
    r.mode = recipes::ModeDegas;
    r.degasMode = 0;
    r.degasMaxPower = 5;
    r.degasMinutes = 10;
    app.Sensor[1].RecipeNo[0] = 61;
    services->ConnectSensor(1);
    CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Document().MeasurementMode, recipes::ModeDegas);
    auto* v = w->findChild<CVarnixMVXView*>("graphView");
    ASSERT_NE(v, nullptr);
    v->repaint();
    uitest::processEvents();
    ASSERT_TRUE(v->ControlsBuilt());
    // The window has been open a while before the operator starts.
    runSeconds(2);

    // Start: the unit goes into degas mode.
    const std::size_t before = sim.commands(1).size();
    ASSERT_TRUE(uitest::click(v, view::IDC_DEGAS));
    EXPECT_EQ(countCommand(1, "DM1"), 1);
    EXPECT_EQ(v->GetDlgItemText(view::IDC_DEGAS), "Stop");
    EXPECT_NE(app.Link[1].Measuring.load(), 0);
    // Past the 30 s wait the tick switches the filament on and raises the power.
    runSeconds(45);
    auto c = sim.commands(1);
    const std::size_t f1 = indexOf(c, "F1", before);
    ASSERT_LT(f1, c.size()) << "the filament is switched on after 30 s";
    ASSERT_LT(indexOf(c, "DG001", f1), c.size()) << ::testing::PrintToString(c);
    EXPECT_FALSE(boxShown("Degas Mode")) << "the run went on";
    EXPECT_EQ(countCommand(1, "DM0"), 0);

    // The user's stop: degas power off, then the filament; the button waits.
    const std::size_t atStop = sim.commands(1).size();
    ASSERT_TRUE(uitest::click(v, view::IDC_DEGAS));
    // The unit answers before the run's next tick.
    for (int i = 0; i < 50 && indexOf(sim.commands(1), "F0", atStop) == sim.commands(1).size(); ++i) {
        settleExchanges(1);
        clock.advance(10);
        plat::ui::FireDueTimers();
    }
    c = sim.commands(1);
    const std::size_t dg0 = indexOf(c, "DG000", atStop);
    ASSERT_LT(dg0, c.size());
    EXPECT_LT(indexOf(c, "F0", dg0), c.size());
    EXPECT_EQ(indexOf(c, "DM0", atStop), c.size()) << "the tick returns the unit to normal mode";
    EXPECT_FALSE(v->IsDlgItemEnabled(view::IDC_DEGAS));
    EXPECT_EQ(app.Link[1].Measuring.load(), 0);
    EXPECT_FALSE(boxShown("Communication error"));

    // The stop leaves the run in its final 30 s: the next tick sends "DM0",
    // and the run itself ends 30 s after the stop, as interrupted.
    runSeconds(1);
    EXPECT_EQ(countCommand(1, "DM0"), 1);
    EXPECT_FALSE(boxShown("Degas Mode"));
    EXPECT_FALSE(v->IsDlgItemEnabled(view::IDC_DEGAS));
    runSeconds(30);
    c = sim.commands(1);
    EXPECT_EQ(countCommand(1, "DM0"), 1);
    const std::size_t dm0 = indexOf(c, "DM0", atStop);
    ASSERT_LT(dm0, c.size());
    for (std::size_t i = dg0 + 1; i < c.size(); ++i)
        EXPECT_FALSE(c[i].rfind("DG", 0) == 0) << c[i];
    bool interrupted = false;
    for (const auto& p : prompts.Records())
        interrupted = interrupted || (p.caption == "Degas Mode" && p.text == "Degassing was interrupted by user. ");
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(v->GetDlgItemText(view::IDC_DEGAS), "Start");
    EXPECT_TRUE(v->IsDlgItemEnabled(view::IDC_DEGAS));
    EXPECT_EQ(view::Extra(w->Document()).DegasStartTime, 0);
}

// A Trend window following the newest records, as the replies of the unit
// draw it: each reply reduces and draws only what the records added since
// change, and the graph is the one a full redraw of the same records makes.
TEST_F(SensorWindowProgram, LiveTrendRedrawsOnlyTheNewestColumnsWithTheSamePixels) {
    connecttest::MakeTrendRecipe(app.Recipe(62), 0, {{28, 1}, {44, 1}, {18, 1}});
    useSensor(1, 0, 62);
    services->ConnectSensor(1);
    CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    auto* v = w->findChild<CVarnixMVXView*>("graphView");
    ASSERT_NE(v, nullptr);
    v->repaint();
    uitest::processEvents();
    CVarnixMVXDoc& d = w->Document();
    ASSERT_TRUE(v->ControlsBuilt());
    ASSERT_TRUE(switchOn(w));
    w->Sequencer().SwitchMeasurement(true);
    ASSERT_TRUE(waitFor([&] { return d.RecordCount >= 40 && v->TrendLines.Composed >= 20; }, 20000))
        << d.RecordCount << " records, " << v->TrendLines.Composed << " drawn from the kept lines, "
        << v->TrendReduction.PartReductions << " partly and " << v->TrendReduction.FullReductions << " wholly reduced, edits " << d.Records.edits() << " shifted " << v->TrendWindowShifted << " span " << view::TimeSpanIndex(d);
    EXPECT_GT(v->TrendReduction.PartReductions, 20u);
    // Between two replies: the graph as the last one left it, then drawn whole.
    const QImage live = v->GraphBitmap.copy();
    v->TrendReduction.Forget();
    if (view::TwoGraphs(d)) v->DrawTrendGraphPair();
    else v->DrawTrendGraph();
    EXPECT_TRUE(live == v->GraphBitmap);
    w->Sequencer().SwitchMeasurement(false);
    ASSERT_TRUE(waitFor([&] { return app.Link[1].Measuring.load() == 0; }));
}

// A live Trend window at a span of one day over more than a day of records,
// its newest record a second past an hour: the window starts exactly a day
// before the newest record, so its first point is the record of that hour,
// and the left end time is the newest record's time less a day.
TEST_F(SensorWindowDegas, LiveDayWindowStartsExactlyADayBeforeTheNewestRecord) {
    connecttest::MakeTrendRecipe(app.Recipe(62), 0, {{28, 1}, {44, 1}});
    app.Recipe(62).trendAutoSampling = 0;
    app.Recipe(62).trendSamplingTenths = 10;
    useSensor(1, 0, 62);
    services->ConnectSensor(1);
    CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& d = w->Document();
    auto* v = w->findChild<CVarnixMVXView*>("graphView");
    ASSERT_NE(v, nullptr);
    auto* span = qobject_cast<QComboBox*>(v->GetDlgItem(view::IDC_TIME_SPAN));
    ASSERT_NE(span, nullptr);
    ASSERT_EQ(span->itemText(11), "1day");
    span->setCurrentIndex(11);
    emit span->activated(11);
    ASSERT_TRUE(switchOn(w));
    w->Sequencer().SwitchMeasurement(true);
    for (int s = 0; s < 30 && d.RecordCount < 1; ++s) runSeconds(1);
    ASSERT_GE(d.RecordCount, 1);
    // A record an hour for 25 hours, then one a second later.
    for (int h = 0; h < 25; ++h) {
        clock.advance(3600 * 1000);
        uitest::processEvents();
        plat::ui::FireDueTimers();
        settleExchanges();
    }
    runSeconds(1);
    ASSERT_GT(d.RecordCount, 25);
    v->repaint();
    uitest::processEvents();
    const int A = view::kTimeSpans[11].seconds;
    ASSERT_EQ(A, 86400);
    const int L = d.RecordCount - 1;
    const double edge = d.Record(L)->ElapsedSeconds - A;
    int first = L;
    while (first > 0 && d.Record(first)->ElapsedSeconds > edge) --first;
    ASSERT_GT(first, 0);
    ASSERT_LT(edge - d.Record(first)->ElapsedSeconds, 60.0) << "the edge lies just after a record";
    EXPECT_EQ(v->HistoryPos, view::kHistoryEnd);
    EXPECT_EQ(v->LastShownRecord, L);
    EXPECT_EQ(v->FirstShownRecord, first);

    // The same records drawn as a file's window, which starts exactly at the
    // edge: the same first record, and the live lines within a column of the
    // file's (a row apart where the rasteriser ends a joint a row short; the
    // live lines' first column also holds what lies just before the edge).
    const QImage live = v->GraphBitmap.convertToFormat(QImage::Format_ARGB32);
    d.LoadedFromFileFlag = 1;
    v->TrendReduction.Forget();
    v->DrawTrendGraph();
    const QImage file = v->GraphBitmap.convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(v->FirstShownRecord, first);
    d.LoadedFromFileFlag = 0;
    v->TrendReduction.Forget();
    v->DrawTrendGraph();
    EXPECT_TRUE(v->GraphBitmap.convertToFormat(QImage::Format_ARGB32) == live);
    int penPixels = 0, unmatched = 0;
    for (int pen : {1, 2}) {
        const QRgb colour = plat::ui::ToQColor(view::Drawing().TrendPens[pen].color).rgb();
        for (const auto& [a, b] : {std::pair{&live, &file}, std::pair{&file, &live}})
            for (int y = 0; y < a->height(); ++y)
                for (int x = 4; x < a->width(); ++x) {
                    if (a->pixel(x, y) != colour) continue;
                    ++penPixels;
                    bool found = false;
                    for (int dy = -1; dy <= 1 && !found; ++dy)
                        for (int dx = -1; dx <= 1 && !found; ++dx)
                            found = b->valid(x + dx, y + dy) && b->pixel(x + dx, y + dy) == colour;
                    unmatched += !found;
                }
    }
    EXPECT_GT(penPixels, 100);
    EXPECT_EQ(unmatched, 0);
    w->Sequencer().SwitchMeasurement(false);
    runSeconds(2);
}

}  // namespace
