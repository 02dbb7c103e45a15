// Automatic Remote operation under the plant's regime after a failure, in
// the program on the shipped folder against the simulated unit and the
// simulated PLC: a lost link or a filament fault holds the automatic
// sequence (the unit is not asked again while the link is down, nor switched
// on by itself once it answers again) until the operator chooses Local;
// Remote then starts it, and the plant's calibration runs the sensor's
// Calibration recipe. An automatic
// start whose "ST" fails leaves no filament wait behind for the next start,
// and is the only start asked for while its "ST" is tried. A failure while
// the Local or Remote question waits leaves the answer the way of an idle
// sensor; Local gives up a start whose SEM settles, and sends nothing to a
// unit whose link was lost (no usage-hour reads, no settings). An automatic
// start the plant stops while its acknowledgement waits for the filament is
// not shown as measuring afterwards; Local during the plant's calibration
// leaves the plant's next request served; a silent unit whose commands are
// suspended is asked for its status once more, not at every period.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "plant/alarm_log.h"
#include "plant/plc_interface.h"
#include "platform/plcimage/kavlet.h"
#include "platform/ui/prompts.h"
#include "sensorlink/sensor_link.h"
#include "sensorwindow/auto_sequence.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/error_report.h"
#include "sensorwindow/local_remote.h"
#include "sensorwindow/mode_dialog.h"
#include "sensorwindow/sequencer.h"
#include "sensorwindow/window_commands.h"
#include "tests/program/plc_image_program.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"

using sensorwindow::CChildFrame;

namespace {

// The shipped TVL100M (type 0) demo recipes.
constexpr int kShippedScan = 60, kShippedTrend = 62, kShippedCalibration = 64;
// Sensor 1's plant words.
constexpr int kPressure = 100, kValve = 101, kCalibStart = 103, kStatus = 110, kCalibStatus = 113;
constexpr int kCalibFailedBit = 1 << 10;

class AutoHoldProgram : public testsupport::PlcImageProgram {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startOnImage("autohold"));
        program->createLogs();
        ASSERT_NE(services->AlarmLog(), nullptr);
    }
    // The PLC link on sensor 1's words, automatic measurement on, the chamber
    // ready, the sensor connected on the shipped Trend recipe in Remote
    // operation. With `measure` the plant's start is waited for.
    void underThePlant(bool measure) {
        plant::PlcAddressMap map = testsupport::sensor1PlantWords(kPressure, kValve, kStatus);
        map.Sensor[0].CalibStartAddress = kCalibStart;
        map.Sensor[0].CalibStatusAddress = kCalibStatus;
        app.Sensor[1].RecipeNo[recipes::ModeCalibration] = kShippedCalibration;   // the sensor's own
        ASSERT_NO_FATAL_FAILURE(connectUnderThePlant(map, kShippedTrend, measure));
    }
    int boxesCaptioned(const std::string& caption) {
        int k = 0;
        for (const auto& b : boxes())
            k += b.caption == caption;
        return k;
    }
    bool never() { return false; }
    // Setting > Measurement mode with Local or Remote chosen; the mode
    // question, if one comes, is answered by the test's prompts.
    void chooseInModeDialog(bool remote) {
        prompts.PushDialogAction([remote](QDialog& q) {
            auto& d = dynamic_cast<sensorwindow::CDlgSelectMesMode&>(q);
            uitest::click(&d, remote ? sensorwindow::IDC_MODE_REMOTE : sensorwindow::IDC_MODE_LOCAL);
            return plat::ui::IDOK;
        });
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_MODE_SETTING));
        uitest::processEvents();
    }
    bool modeButtonEnabled(int id) {
        program->Frame()->UpdateCommandUI();
        plat::ui::ToolBar* bar = window(1)->FindToolBar(sensorwindow::IDR_MODE_BAR);
        return bar && bar->Button(id) && bar->Button(id)->isEnabled();
    }
    // The operator's Trend in Local operation: Local, then FIL and MES.
    void operatorMeasuresInLocal() {
        ASSERT_TRUE(clickMode(sensorwindow::ID_LOCAL_MODE));
        ASSERT_EQ(window(1)->Document().RemoteModeFlag, 0);
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
        ASSERT_TRUE(runUntil([&] { return measuring() && window(1)->Document().RecordCount >= 1; }, 20))
            << ::testing::PrintToString(sim.commands(1));
    }
    // The Error Report window of a stop on trouble, closed as the operator does.
    void acknowledgeErrorReport() {
        if (auto* report = qobject_cast<sensorwindow::CDlgEsError*>(window(1)->ErrorReportWindow())) {
            report->OnOK();
            runUntil([&] { return window(1)->ErrorReportWindow() == nullptr; }, 5);
        }
    }
};

// Answers as the script says; at the mode-change question it first runs
// what the test makes happen while the question waits for a person.
class FailureWhileAsked final : public plat::ui::PromptBackend {
public:
    explicit FailureWhileAsked(plat::ui::ScriptedBackend& script) : script_(script) {}
    std::function<void()> whileAsked;
    int ShowBox(const plat::ui::BoxRequest& r) override {
        if (whileAsked && r.caption == "Confirmation of measurement mode change") {
            auto run = std::move(whileAsked);
            whileAsked = {};
            run();
            asked = true;
            return plat::ui::IDYES;
        }
        return script_.ShowBox(r);
    }
    std::optional<int> AnswerDialog(QDialog& dlg, int templateId) override {
        return script_.AnswerDialog(dlg, templateId);
    }
    plat::ui::ChooserResult Choose(const plat::ui::ChooserRequest& r) override { return script_.Choose(r); }
    bool CtrlHeld() override { return false; }
    bool asked = false;

private:
    plat::ui::ScriptedBackend& script_;
};

// The failure that holds the sequence: the link lost (every command
// unanswered, then answered again), or a filament fault while measuring
// (the Error Report window, closed by the operator, the unit sound again).
enum class Failure { LostLink, FilamentFault };

class AutoHoldAfter : public AutoHoldProgram, public ::testing::WithParamInterface<Failure> {};

// After the failure the automatic sequence is held: the unit gets no "F1"
// and no "ST" for a minute, though the plant allows the measurement all the
// while; while the link is down the unit is not asked again. Local then
// Remote starts it, and the plant's calibration runs the Calibration recipe.
TEST_P(AutoHoldAfter, TheSequenceStaysHeldUntilLocal) {
    ASSERT_NO_FATAL_FAILURE(underThePlant(true));
    CChildFrame* w = window(1);
    CVarnixMVXDoc& d = w->Document();
    prompts.ClearRecords();
    if (GetParam() == Failure::LostLink) {
        dropLink();
        ASSERT_TRUE(runUntil([&] { return boxesCaptioned("Communication error Sensor 1") >= 1; }, 60));
        ASSERT_TRUE(stopped());
        EXPECT_EQ(sensorwindow::Sequence(d).AutoHold, 1);
        // The link down: nothing more is sent, no second box.
        sim.clearReceived();
        runUntil([&] { return never(); }, 30);
        EXPECT_TRUE(sim.commands(1).empty()) << ::testing::PrintToString(sim.commands(1));
        EXPECT_EQ(boxesCaptioned("Communication error Sensor 1"), 1);
        sim.clearFaults();
    } else {
        sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().faultsWhenOn = 0x10; });
        ASSERT_TRUE(runUntil([&] { return w->ErrorReportWindow() != nullptr; }, 30));
        ASSERT_TRUE(stopped());
        EXPECT_EQ(sensorwindow::Sequence(d).AutoHold, 1);
        sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().faultsWhenOn = 0; });
        auto* report = qobject_cast<sensorwindow::CDlgEsError*>(w->ErrorReportWindow());
        ASSERT_NE(report, nullptr);
        report->OnOK();
        ASSERT_TRUE(runUntil([&] { return w->ErrorReportWindow() == nullptr; }, 5));
    }
    sim.clearReceived();

    // The unit answers again: the sequence stays held.
    runUntil([&] { return never(); }, 60);
    EXPECT_EQ(countCommand(1, "F1"), 0) << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(countCommand(1, "ST"), 0);
    EXPECT_FALSE(measuring());
    EXPECT_EQ(d.RemoteModeFlag, 1) << "the window stays in Remote";

    // Local, then Remote: the plant starts it again.
    ASSERT_TRUE(clickMode(sensorwindow::ID_LOCAL_MODE));
    ASSERT_EQ(d.RemoteModeFlag, 0);
    EXPECT_EQ(sensorwindow::Sequence(d).AutoHold, 0);
    ASSERT_TRUE(clickMode(sensorwindow::ID_REMOTE_MODE));
    ASSERT_EQ(d.RemoteModeFlag, 1);
    ASSERT_TRUE(runUntil([&] { return measuring() && d.RecordCount >= 1; }, app.WaitTime + 10))
        << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(countCommand(1, "ST"), 1);

    // The plant's calibration: the Calibration recipe runs.
    set("set D103=1");
    ASSERT_TRUE(runUntil([&] { return d.MeasurementMode == recipes::ModeCalibration && measuring(); }, 60))
        << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(KavletGetData('D', kCalibStatus), 1);
    EXPECT_EQ(services->AlarmLog()->StatusBits(1) & kCalibFailedBit, 0);
}

INSTANTIATE_TEST_SUITE_P(Failures, AutoHoldAfter, ::testing::Values(Failure::LostLink, Failure::FilamentFault),
                         [](const ::testing::TestParamInfo<Failure>& i) {
                             return i.param == Failure::LostLink ? "LostLink" : "FilamentFault";
                         });

// An automatic start whose "ST" gets no reply: the start is aborted and the
// sequence held. After Local the operator's own start is applied as soon as
// the unit acknowledges it, not after the automatic start's filament wait.
TEST_F(AutoHoldProgram, AFailedAutomaticStartLeavesNoStartWaitBehind) {
    sensorsim::FaultRule silentStart;
    silentStart.sensor = 1;
    silentStart.command = "ST";
    silentStart.kind = sensorsim::FaultKind::NoReply;
    silentStart.times = -1;
    sim.addFault(silentStart);
    ASSERT_NO_FATAL_FAILURE(underThePlant(false));
    CChildFrame* w = window(1);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_TRUE(runUntil([&] { return countCommand(1, "ST") > 0 && boxesCaptioned("Communication error") >= 1; },
                         60))
        << ::testing::PrintToString(sim.commands(1));
    // Every start still in flight has had its answer.
    services->Link().WaitForCommandThreads();
    runUntil([&] { return never(); }, 1);
    ASSERT_TRUE(stopped());
    EXPECT_EQ(sensorwindow::Sequence(d).AutoHold, 1);
    sim.clearFaults();

    ASSERT_TRUE(clickMode(sensorwindow::ID_LOCAL_MODE));
    ASSERT_EQ(d.RemoteModeFlag, 0);
    ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    ASSERT_TRUE(w->FilChecked());
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    ASSERT_TRUE(runUntil([&] { return app.Link[1].Measuring.load() != 0; }, 10));
    // The acknowledgement is applied within the step that saw it.
    EXPECT_TRUE(runUntil([&] { return d.WindowRunFlag != 0; }, 1)) << "applied late";
    EXPECT_TRUE(runUntil([&] { return measuring() && d.RecordCount >= 1; }, 10));
}

// An automatic start that had to switch the filament on applies its
// acknowledgement once the filament has settled. The plant closing its
// valve within that wait stops the run, and the wait then applies nothing:
// the window shows the stopped unit as stopped, and nothing polls it.
TEST_F(AutoHoldProgram, APlantStopDuringTheFilamentWaitLeavesNoRunShown) {
    ASSERT_NO_FATAL_FAILURE(underThePlant(false));
    CChildFrame* w = window(1);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_TRUE(runUntil([&] { return w->HasTimer(sensorwindow::kDeferredAcknowledge); }, 60))
        << ::testing::PrintToString(sim.commands(1));
    ASSERT_EQ(d.WindowRunFlag, 0) << "the acknowledgement waits";
    // The valve closes; the stop reaches the unit and is acknowledged within
    // the wait.
    set("set D101=0");
    ASSERT_TRUE(runUntil([&] { return countCommand(1, "SP") >= 1; }, 2))
        << ::testing::PrintToString(sim.commands(1));
    services->Link().WaitForCommandThreads();
    uitest::processEvents();
    ASSERT_TRUE(stopped());
    EXPECT_FALSE(w->HasTimer(sensorwindow::kDeferredAcknowledge)) << "the ended run's wait is left";
    const long polls = countCommand(1, "DD");
    runUntil([&] { return never(); }, 5);
    EXPECT_FALSE(sim.unitState(1).measuring);
    EXPECT_EQ(d.Title().find("-measuring-"), std::string::npos) << d.Title();
    EXPECT_EQ(w->LampState(sensorwindow::Lamp::Measuring), 0);
    EXPECT_EQ(d.WindowRunFlag, 0);
    EXPECT_EQ(countCommand(1, "DD"), polls) << "the stopped unit is polled";
}

// An automatic start whose "ST" gets no reply: while the link tries it the
// stop watch asks for no second start, so one failure gives one series of
// "ST" attempts and one box, and the held sequence sends none afterwards.
TEST_F(AutoHoldProgram, AFailingStartIsOneSeriesOfAttemptsAndOneBox) {
    sensorsim::FaultRule silentStart;
    silentStart.sensor = 1;
    silentStart.command = "ST";
    silentStart.kind = sensorsim::FaultKind::NoReply;
    silentStart.times = -1;
    sim.addFault(silentStart);
    ASSERT_NO_FATAL_FAILURE(underThePlant(false));
    CVarnixMVXDoc& d = window(1)->Document();
    ASSERT_TRUE(runUntil([&] { return boxesCaptioned("Communication error") >= 1; }, 60))
        << ::testing::PrintToString(sim.commands(1));
    const long series = countCommand(1, "ST");
    ASSERT_GE(series, 1);
    services->Link().WaitForCommandThreads();
    runUntil([&] { return never(); }, 30);
    services->Link().WaitForCommandThreads();
    runUntil([&] { return never(); }, 1);
    EXPECT_EQ(countCommand(1, "ST"), series) << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(boxesCaptioned("Communication error"), 1);
    for (const auto& b : boxes())
        if (b.caption != "Communication error")
            ADD_FAILURE() << b.caption << ": " << b.text;
    EXPECT_TRUE(stopped());
    EXPECT_EQ(sensorwindow::Sequence(d).AutoHold, 1);
}

// Local cuts the plant's calibration run: the calibration status word goes
// to rest and the program remembers it so. Back in Remote, the plant's next
// calibration request is served.
TEST_F(AutoHoldProgram, LocalDuringThePlantsCalibrationLeavesItsNextRequestServed) {
    ASSERT_NO_FATAL_FAILURE(underThePlant(true));
    CVarnixMVXDoc& d = window(1)->Document();
    set("set D103=1");
    ASSERT_TRUE(runUntil([&] { return d.MeasurementMode == recipes::ModeCalibration && measuring(); }, 60))
        << ::testing::PrintToString(sim.commands(1));
    ASSERT_EQ(KavletGetData('D', kCalibStatus), 1);
    // Local from Setting > Measurement mode (the Mode bar's Local is grey
    // while the plant's start holds the filament).
    prompts.PushDialogAction([](QDialog& q) {
        uitest::click(&dynamic_cast<sensorwindow::CDlgSelectMesMode&>(q), sensorwindow::IDC_MODE_LOCAL);
        return plat::ui::IDOK;
    });
    prompts.PushAnswer(plat::ui::IDYES);
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_MODE_SETTING));
    ASSERT_TRUE(runUntil([&] { return stopped() && d.RemoteModeFlag == 0; }, 20))
        << ::testing::PrintToString(sim.commands(1)) << ::testing::PrintToString(boxes().size());
    runUntil([&] { return never(); }, 2);
    EXPECT_EQ(KavletGetData('D', kCalibStatus), 0);
    EXPECT_EQ(sensorwindow::Automation(d).PlcCalibrationStatus, 0) << "the word reads 0";

    // The plant takes its request back; in Remote it asks again.
    set("set D103=0");
    prompts.PushAnswer(plat::ui::IDYES);
    ASSERT_TRUE(clickMode(sensorwindow::ID_REMOTE_MODE));
    ASSERT_EQ(d.RemoteModeFlag, 1);
    runUntil([&] { return never(); }, 3);
    set("set D103=1");
    EXPECT_TRUE(runUntil([&] { return d.MeasurementMode == recipes::ModeCalibration && measuring(); },
                         app.WaitTime + 60))
        << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(KavletGetData('D', kCalibStatus), 1);
}

// A start or a stop that the unit left unanswered suspends its commands;
// the unit then falls silent altogether. The status check asks it once
// more, not at every period: the suspension ends with the next command
// that is answered.
enum class Unanswered { Start, Stop };

class SilentWhileSuspended : public AutoHoldProgram, public ::testing::WithParamInterface<Unanswered> {
protected:
    // The start and stop exchanges run on their own threads in real time:
    // each step of the program's clock waits for them.
    bool exchangesDone() {
        services->Link().WaitForCommandThreads();
        uitest::processEvents();
        return true;
    }
};

TEST_P(SilentWhileSuspended, TheStatusCheckAsksOnceMore) {
    useSensor(1, 0, kShippedTrend);
    ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
    CChildFrame* w = window(1);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    ASSERT_TRUE(w->FilChecked());
    if (GetParam() == Unanswered::Stop) {
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
        ASSERT_TRUE(runUntil([&] { return exchangesDone() && measuring() && d.RecordCount >= 1; }, 20))
            << ::testing::PrintToString(sim.commands(1));
    }
    // Silent from the start or stop on (the SEM's switch-off at its end
    // included, and the stop with which a start nobody answered brings the
    // unit back).
    std::vector<const char*> silent = {"SP", "S0", "ES"};
    if (GetParam() == Unanswered::Start)
        silent.push_back("ST");
    for (const char* c : silent)
        faultCommands(1, c, sensorsim::FaultKind::NoReply);
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    ASSERT_TRUE(runUntil([&] { return exchangesDone() && d.CommandsSuspendedFlag.load() != 0; }, 60))
        << ::testing::PrintToString(sim.commands(1));
    services->Link().WaitForCommandThreads();
    dropLink();
    runUntil([&] { return never(); }, 1);
    ASSERT_TRUE(stopped());
    ASSERT_TRUE(w->FilChecked());
    sim.clearReceived();
    runUntil([&] { return never(); }, 70);
    EXPECT_LE(countCommand(1, "ES"), CSensorLink::kAttempts) << "asked again and again while suspended";
}

INSTANTIATE_TEST_SUITE_P(Commands, SilentWhileSuspended, ::testing::Values(Unanswered::Start, Unanswered::Stop),
                         [](const ::testing::TestParamInfo<Unanswered>& i) {
                             return i.param == Unanswered::Start ? "Start" : "Stop";
                         });

// A failure while the Local or Remote question waits for a person: the link
// lost, or a filament fault that stops the measurement; the question then
// answered Yes, from the Mode bar or from Setting > Measurement mode.
enum class Question { Local, Remote };
struct AskedFailure {
    Question question;
    Failure failure;
    bool dialog;
};

class FailureWhileTheQuestionWaits : public AutoHoldProgram, public ::testing::WithParamInterface<AskedFailure> {};

// The run the question was about has ended: Local is that of an idle sensor
// (the hold the failure set ends with Remote operation, so Remote may be
// chosen and starts the plant's measurement again); Remote begins the
// automatic sequence, whose step starts the plant's measurement by itself.
TEST_P(FailureWhileTheQuestionWaits, TheAnswerTakesTheIdleWay) {
    const AskedFailure p = GetParam();
    CChildFrame* w = window(1);
    ASSERT_NO_FATAL_FAILURE(underThePlant(p.question == Question::Local));
    w = window(1);
    CVarnixMVXDoc& d = w->Document();
    if (p.question == Question::Remote)
        ASSERT_NO_FATAL_FAILURE(operatorMeasuresInLocal());
    FailureWhileAsked boxes(prompts);
    plat::ui::SetPromptBackend(&boxes);
    boxes.whileAsked = [&] {
        if (p.failure == Failure::LostLink) {
            dropLink();
            EXPECT_TRUE(runUntil([&] { return boxesCaptioned("Communication error Sensor 1") >= 1 && stopped(); }, 60));
            sim.clearFaults();
        } else {
            sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().faultsWhenOn = 0x10; });
            EXPECT_TRUE(runUntil([&] { return w->ErrorReportWindow() != nullptr && stopped(); }, 30));
            sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().faultsWhenOn = 0; });
        }
    };
    const bool remote = p.question == Question::Remote;
    if (p.dialog)
        chooseInModeDialog(remote);
    else
        clickMode(remote ? sensorwindow::ID_REMOTE_MODE : sensorwindow::ID_LOCAL_MODE);
    plat::ui::SetPromptBackend(&prompts);
    ASSERT_TRUE(boxes.asked);
    acknowledgeErrorReport();
    sim.clearReceived();

    EXPECT_EQ(d.RemoteModeFlag, remote ? 1 : 0);
    EXPECT_EQ(sensorwindow::Sequence(d).AutoHold, 0);
    if (!remote) {
        EXPECT_TRUE(modeButtonEnabled(sensorwindow::ID_REMOTE_MODE)) << "Remote may be chosen again";
        runUntil([&] { return never(); }, app.WaitTime + 5);
        EXPECT_EQ(countCommand(1, "ST"), 0) << "nothing starts in Local";
        ASSERT_TRUE(clickMode(sensorwindow::ID_REMOTE_MODE));
        ASSERT_EQ(d.RemoteModeFlag, 1);
    }
    EXPECT_TRUE(runUntil([&] { return measuring() && d.RecordCount >= 1; }, app.WaitTime + 10))
        << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(countCommand(1, "ST"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Questions, FailureWhileTheQuestionWaits,
    ::testing::Values(AskedFailure{Question::Local, Failure::LostLink, false},
                      AskedFailure{Question::Local, Failure::FilamentFault, false},
                      AskedFailure{Question::Local, Failure::LostLink, true},
                      AskedFailure{Question::Remote, Failure::LostLink, false},
                      AskedFailure{Question::Remote, Failure::FilamentFault, false},
                      AskedFailure{Question::Remote, Failure::FilamentFault, true}),
    [](const ::testing::TestParamInfo<AskedFailure>& i) {
        return std::string(i.param.question == Question::Local ? "Local" : "Remote") +
               (i.param.failure == Failure::LostLink ? "LostLink" : "FilamentFault") +
               (i.param.dialog ? "Dialog" : "Button");
    });

// A change of operation while the SEM of a start settles (3 s before "ST"):
// Local from the mode dialog during the plant's automatic start of its Scan
// (Scan under the plant's regime, where the dialog offers only Local, also
// while the start is under way), or Remote from the Mode bar during the
// operator's own start of a Trend.
class ChangeDuringTheSemSettling : public AutoHoldProgram, public ::testing::WithParamInterface<bool> {
protected:
    bool toRemote() const { return GetParam(); }
};

// The start is given up: no "ST" from it, the SEM off again, MES unchecked,
// no start request left. The plant's measurement then starts once: after
// Remote is chosen again, or, from Remote, by the automatic sequence.
TEST_P(ChangeDuringTheSemSettling, TheStartIsGivenUp) {
    plant::PlcAddressMap map;
    map.Sensor[0].PressAddress = kPressure;
    map.Sensor[0].ValbeAddress = kValve;
    map.Sensor[0].DorskAlarmAddress = kStatus;
    if (toRemote()) {
        ASSERT_NO_FATAL_FAILURE(connectUnderThePlant(map, kShippedTrend, false));
        ASSERT_TRUE(clickMode(sensorwindow::ID_LOCAL_MODE));
        ASSERT_EQ(window(1)->Document().RemoteModeFlag, 0);
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
        sim.clearReceived();
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    } else {
        app.ScanModePLCEnableFlag = 1;
        ASSERT_NO_FATAL_FAILURE(connectUnderThePlant(map, kShippedScan, false));
        ASSERT_EQ(window(1)->Document().MeasurementMode, recipes::ModeScan);
        sim.clearReceived();
    }
    CChildFrame* w = window(1);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_TRUE(runUntil([&] { return countCommand(1, "S1") >= 1; }, app.WaitTime + 10))
        << ::testing::PrintToString(sim.commands(1));
    ASSERT_EQ(countCommand(1, "ST"), 0) << "the SEM settles first";
    if (toRemote())
        ASSERT_TRUE(clickMode(sensorwindow::ID_REMOTE_MODE));
    else
        ASSERT_NO_FATAL_FAILURE(chooseInModeDialog(false));
    ASSERT_EQ(d.RemoteModeFlag, toRemote() ? 1 : 0);
    // Past the settling; the plant's own start needs its delay and its own
    // 3 s first.
    runUntil([&] { return never(); }, 3);
    EXPECT_EQ(countCommand(1, "ST"), 0) << ::testing::PrintToString(sim.commands(1));
    EXPECT_FALSE(measuring());
    EXPECT_FALSE(w->MesChecked());
    bool sem = true;
    sim.withSensor(1, [&](sensorsim::SimSensor& s) { sem = s.state().sem; });
    EXPECT_FALSE(sem) << "the SEM is not left on for a start that does not come";
    if (!toRemote()) {
        runUntil([&] { return never(); }, 10);
        EXPECT_EQ(countCommand(1, "ST"), 0) << ::testing::PrintToString(sim.commands(1));
        EXPECT_EQ(d.StartRequestFlag, 0);
        ASSERT_TRUE(modeButtonEnabled(sensorwindow::ID_REMOTE_MODE));
        ASSERT_TRUE(clickMode(sensorwindow::ID_REMOTE_MODE));
        ASSERT_EQ(d.RemoteModeFlag, 1);
    }
    EXPECT_TRUE(runUntil([&] { return measuring() && d.RecordCount >= 1; }, app.WaitTime + 10))
        << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(countCommand(1, "ST"), 1);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangeDuringTheSemSettling, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "RemoteDuringTheOperatorsStart" : "LocalDuringThePlantsStart";
                         });

// A start given up while its SEM settles (3 s before "ST"): the plant's stop
// as the chamber's pressure rises during its automatic start, the operator's
// FIL switched off during the own start, or a SEM fault the status check
// ("ES") finds meanwhile.
enum class SettlingEnd { PlantPressure, FilamentOff, SemFault };

class GiveUpDuringTheSemSettling : public AutoHoldProgram, public ::testing::WithParamInterface<SettlingEnd> {};

// The unit's SEM is off again (read from the simulator), no "ST" comes,
// MES is unchecked, and the next start, the plant's or a click on MES,
// starts a run.
TEST_P(GiveUpDuringTheSemSettling, TheSemGoesOffAndTheNextStartRuns) {
    plant::PlcAddressMap map;
    map.Sensor[0].PressAddress = kPressure;
    map.Sensor[0].ValbeAddress = kValve;
    map.Sensor[0].DorskAlarmAddress = kStatus;
    ASSERT_NO_FATAL_FAILURE(connectUnderThePlant(map, kShippedTrend, false));
    CChildFrame* w = window(1);
    CVarnixMVXDoc& d = w->Document();
    const bool plant = GetParam() == SettlingEnd::PlantPressure;
    if (!plant) {
        ASSERT_TRUE(clickMode(sensorwindow::ID_LOCAL_MODE));
        ASSERT_EQ(d.RemoteModeFlag, 0);
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
        // The status check comes 5 s after the filament: the start is made
        // 3 s after it, so that the check falls in the settling.
        runUntil([&] { return never(); }, 3);
        sim.clearReceived();
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    } else {
        sim.clearReceived();
    }
    ASSERT_TRUE(runUntil([&] { return countCommand(1, "S1") >= 1; }, app.WaitTime + 10))
        << ::testing::PrintToString(sim.commands(1));
    ASSERT_EQ(countCommand(1, "ST"), 0) << "the SEM settles first";
    ASSERT_TRUE(sim.unitState(1).sem);
    switch (GetParam()) {
    case SettlingEnd::PlantPressure:
        set("set D100=500");
        break;
    case SettlingEnd::FilamentOff:
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
        break;
    case SettlingEnd::SemFault:
        sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().faultsWhenOn = 0x08; });
        break;
    }
    ASSERT_TRUE(runUntil([&] { return !sim.unitState(1).filament; }, 3)) << ::testing::PrintToString(sim.commands(1));
    // Past the settling.
    runUntil([&] { return never(); }, 4);
    EXPECT_EQ(countCommand(1, "ST"), 0) << ::testing::PrintToString(sim.commands(1));
    EXPECT_FALSE(sim.unitState(1).sem) << "the SEM is not left on for a start that does not come";
    EXPECT_FALSE(measuring());
    EXPECT_FALSE(w->MesChecked());
    EXPECT_EQ(d.SemOnFlag, 0);
    EXPECT_EQ(d.StartRequestFlag, 0);

    if (plant) {
        set("set D100=100");
    } else {
        if (GetParam() == SettlingEnd::SemFault) {
            sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().faultsWhenOn = 0; });
            acknowledgeErrorReport();
        }
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    }
    EXPECT_TRUE(runUntil([&] { return measuring() && d.RecordCount >= 1; }, app.WaitTime + 20))
        << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(countCommand(1, "ST"), 1);
    EXPECT_TRUE(w->MesChecked());
}

INSTANTIATE_TEST_SUITE_P(Ends, GiveUpDuringTheSemSettling,
                         ::testing::Values(SettlingEnd::PlantPressure, SettlingEnd::FilamentOff, SettlingEnd::SemFault),
                         [](const ::testing::TestParamInfo<SettlingEnd>& i) {
                             switch (i.param) {
                             case SettlingEnd::PlantPressure: return "PlantsStopByPressure";
                             case SettlingEnd::FilamentOff: return "FilamentSwitchedOff";
                             case SettlingEnd::SemFault: return "SemFaultInTheStatusCheck";
                             }
                             return "";
                         });

class LocalWhileTheLinkIsDown : public AutoHoldProgram, public ::testing::WithParamInterface<bool> {};

// Local, from the Mode bar or the mode dialog, after the link was lost with
// the filament on: the filament hours are not read from the silent unit
// (which would only try it in vain and report the lost link again); once the
// link is back and Remote has started the plant's measurement, they are.
TEST_P(LocalWhileTheLinkIsDown, NoUsageHoursAreRead) {
    ASSERT_NO_FATAL_FAILURE(underThePlant(true));
    CVarnixMVXDoc& d = window(1)->Document();
    dropLink();
    ASSERT_TRUE(runUntil([&] { return boxesCaptioned("Communication error Sensor 1") >= 1 && stopped(); }, 60));
    ASSERT_NE(d.CommandsSuspendedFlag.load(), 0);
    sim.clearReceived();
    prompts.ClearRecords();
    if (GetParam())
        ASSERT_NO_FATAL_FAILURE(chooseInModeDialog(false));
    else
        ASSERT_TRUE(clickMode(sensorwindow::ID_LOCAL_MODE));
    ASSERT_EQ(d.RemoteModeFlag, 0);
    runUntil([&] { return never(); }, 20);
    EXPECT_EQ(countCommand(1, "LF1"), 0) << ::testing::PrintToString(sim.commands(1));
    for (const auto& b : boxes())
        ADD_FAILURE() << b.caption << ": " << b.text;

    sim.clearFaults();
    sim.clearReceived();
    ASSERT_TRUE(clickMode(sensorwindow::ID_REMOTE_MODE));
    ASSERT_TRUE(runUntil([&] { return measuring() && d.RecordCount >= 1; }, app.WaitTime + 10))
        << ::testing::PrintToString(sim.commands(1));
    EXPECT_TRUE(runUntil([&] { return countCommand(1, "LF1") >= 1; }, 5)) << ::testing::PrintToString(sim.commands(1));
}

INSTANTIATE_TEST_SUITE_P(From, LocalWhileTheLinkIsDown, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "ModeDialog" : "ModeBar"; });

}  // namespace

// The unit refuses the Trend recipe the connect downloads, the plant's
// automatic measurement on: the sensor is connected in Remote, but its
// automatic sequence holds until Local, so nothing starts on a recipe the
// unit did not take. The refusal has its one box.
TEST_F(AutoHoldProgram, ConnectWhoseRecipeTheUnitRefusesHolds) {
    const plant::PlcAddressMap map = testsupport::sensor1PlantWords(kPressure, kValve, kStatus);
    openLink(map);
    app.PlcFlag = 1;
    app.AutoMesFlag = 1;
    set("set D100=100,1");
    useSensor(1, 0, kShippedTrend);
    loopbackAddresses();
    ASSERT_TRUE(startSim(1, 5));
    sim.addFault({1, "G1", sensorsim::FaultKind::Nak, -1});
    ASSERT_TRUE(connectSensor1());
    CChildFrame* w = window(1);
    ASSERT_EQ(w->Document().RemoteModeFlag, 1) << "the connect puts the shipped Trend in Remote";
    runUntil([] { return false; }, app.WaitTime + 10);
    EXPECT_EQ(countCommand(1, "ST"), 0) << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(countCommand(1, "F1"), 0);
    EXPECT_FALSE(measuring());
    EXPECT_EQ(sensorwindow::Sequence(w->Document()).AutoHold, 1);
    int refusals = 0;
    for (const auto& b : boxes())
        refusals += b.caption == "Communication error";
    EXPECT_EQ(refusals, 1);
}
