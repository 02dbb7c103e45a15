// The degas of a sensor window on the shipped program folder against the
// simulated control unit, by the operator and by the plant's degas word:
// while a Degas recipe is applied the FIL and MES boxes are grey and leaving
// it gives them back; a degas tick the system cannot arm, and a unit that
// refuses to take the degas power off at the end of a run, are reported to
// the plant when the plant asked for the degas and to the operator when it
// did not. A plant degas refused for want of a Degas recipe holds no start
// back once the plant takes its word back, and a degas ended by a lost link
// runs again from the view's Start once the link is back. A plant's degas
// that dies (the link lost, or the unit refusing its degas mode) is reported
// to the plant at once and holds the sequence until Local, after which the
// plant's word runs a new degas or, dropped, lets the measurement start. A
// run cut short (Local from the mode dialog or, in its last 30 s, from the
// Mode bar; the unit refusing "DM0", "F1" or a power step; Local whose power
// off the unit refuses) ends through the degas end: the unit out of degas,
// the window's degas back, the plant told, and the next step runs. A plant's
// degas whose power step, or whose power off at the plant's stop, the unit
// refuses has its unit out of degas and the plant told within 40 s, with no
// box waiting. While a degas ends, its waits are its own sensor's: another
// sensor's polling goes on meanwhile.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "plant/alarm_log.h"
#include "plant/plc_interface.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"
#include "recipes/dialogs/recipe_select_dialog.h"
#include "sensorlink/connect/doc_handlers.h"
#include "sensorwindow/auto_sequence.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/local_remote.h"
#include "sensorwindow/mode_dialog.h"
#include "sensorwindow/sequencer.h"
#include "sensorwindow/unit_holder.h"
#include "sensorwindow/window_commands.h"
#include "tests/program/plc_image_program.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using sensorwindow::CChildFrame;

namespace {

// The shipped TVL100M (type 0) demo recipes.
constexpr int kShippedScan = 60, kShippedTrend = 62, kShippedDegas = 65;
// Sensor 1's plant words.
constexpr int kPressure = 100, kValve = 101, kDegasWord = 102, kStatus = 110, kDegasComplete = 112;
constexpr int kDegasFailedBit = 1 << 9;

class DegasProgram : public testsupport::PlcImageProgram {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startOnImage("degas"));
        program->createLogs();
        ASSERT_NE(services->AlarmLog(), nullptr);
    }
    void TearDown() override {
        plat::ui::SetTimerRefusal(nullptr);
        PlcImageProgram::TearDown();
    }
    // Under the plant's regime: the PLC link on sensor 1's words, automatic
    // measurement on, the sensor connected on the shipped Trend recipe in
    // Remote operation and the chamber ready, so that the plant starts its
    // Trend.
    // `degasRecipe` false leaves the profile's "no Degas recipe".
    void underThePlant(bool degasRecipe = true) {
        plant::PlcAddressMap map;
        plant::PlcSensorAddresses& a = map.Sensor[0];
        a.PressAddress = kPressure;
        a.ValbeAddress = kValve;
        a.DegasAddress = kDegasWord;
        a.DorskAlarmAddress = kStatus;
        a.DegasCompAddress = kDegasComplete;
        if (degasRecipe)
            app.Sensor[1].RecipeNo[recipes::ModeDegas] = kShippedDegas;   // the sensor's degas recipe
        ASSERT_NO_FATAL_FAILURE(connectUnderThePlant(map, kShippedTrend, true));
    }
    // The plant's degas word asks for a degas: the Trend stops and the
    // window switches to the degas recipe.
    void plantAsksForADegas() {
        set("set D102=1");
        ASSERT_TRUE(runUntil([&] { return window(1)->Document().MeasurementMode == recipes::ModeDegas; }, 40))
            << ::testing::PrintToString(sim.commands(1));
        EXPECT_EQ(window(1)->Document().DegasRequestFlag, 1);
    }
    // Moves the clock `stepMs` at a time until `done`, at most `seconds`;
    // each step lets the due timers fire (the degas tick once) and the
    // exchanges they started finish.
    bool runInSteps(const std::function<bool()>& done, int seconds, int stepMs) {
        return ProgramFixture::runInSteps(clock, done, seconds, stepMs);
    }
    CVarnixMVXView* graphView() {
        auto* v = window(1)->findChild<CVarnixMVXView*>("graphView");
        if (v) {
            v->repaint();
            uitest::processEvents();
        }
        return v;
    }
    // Whether the Sensor Control bar offers FIL and MES, as the idle
    // update leaves them.
    bool barEnabled(int id) {
        program->Frame()->UpdateCommandUI();
        plat::ui::DialogBar* bar = window(1)->FindDialogBar(sensorwindow::IDD_SENSOR_CONTROL);
        return bar && bar->GetDlgItem(id) && bar->GetDlgItem(id)->isEnabled();
    }
    bool clickRecipeButton(int id) {
        program->Frame()->UpdateCommandUI();
        return window(1)->FindToolBar(sensorwindow::IDR_RECIPE_BAR)->Click(id);
    }
    // Ctrl+R on the window's view: `slot` chosen in the recipe selector.
    void chooseRecipe(int slot) {
        prompts.PushDialogAction([slot](QDialog& q) {
            auto& d = dynamic_cast<recipes::CDlgRcpSelect&>(q);
            d.FocusSlot(slot);
            d.OnOK();
            return plat::ui::IDOK;
        });
        QTest::keyClick(static_cast<QWidget*>(window(1)->GetActiveView()), Qt::Key_R, Qt::ControlModifier);
        uitest::processEvents();
    }
    int statusBits() { return services->AlarmLog()->StatusBits(1); }
    // Setting > Measurement mode: Local chosen, the question answered Yes.
    void chooseLocalInModeDialog() {
        prompts.PushDialogAction([](QDialog& q) {
            auto& d = dynamic_cast<sensorwindow::CDlgSelectMesMode&>(q);
            uitest::click(&d, sensorwindow::IDC_MODE_LOCAL);
            return plat::ui::IDOK;
        });
        prompts.PushAnswer(plat::ui::IDYES);
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_MODE_SETTING));
        uitest::processEvents();
    }
    bool modeButtonEnabled(int id) {
        program->Frame()->UpdateCommandUI();
        plat::ui::ToolBar* bar = window(1)->FindToolBar(sensorwindow::IDR_MODE_BAR);
        return bar && bar->Button(id) && bar->Button(id)->isEnabled();
    }
    // The simulated unit: filament, degas mode, degas power step.
    sensorsim::SimState unit() {
        sensorsim::SimState st;
        sim.withSensor(1, [&](sensorsim::SimSensor& u) { st = u.state(); });
        return st;
    }
    void refuse(const std::string& command) {
        sensorsim::FaultRule r;
        r.sensor = 1;
        r.command = command;
        r.kind = sensorsim::FaultKind::Nak;
        r.times = -1;
        sim.addFault(r);
    }
    // Sensor 1 connected in Local on the shipped Degas recipe and the
    // view's Start clicked.
    void startOperatorDegas() {
        useSensor(1, 0, kShippedDegas);
        ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
        CVarnixMVXView* v = graphView();
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(v->ControlsBuilt());
        ASSERT_TRUE(uitest::click(v, view::IDC_DEGAS));
    }
    // The operator's degas started and the run at its first power step.
    void operatorDegasAtItsPower() {
        ASSERT_NO_FATAL_FAILURE(startOperatorDegas());
        ASSERT_TRUE(runInSteps([&] { return countCommand(1, "DG001") >= 1; }, 60, 1000))
            << ::testing::PrintToString(sim.commands(1));
    }
    // Sensor 2 measures the shipped Trend beside sensor 1's degas, which
    // has reached its first power step; each step of the program's clock
    // (100 ms) lets both sensors' exchanges finish.
    void degasBesideATrend() {
        app.AutoMesFlag = 1;
        app.TavikFlag = 1;
        useSensor(1, 0, kShippedDegas);
        useSensor(2, 0, kShippedTrend);
        ASSERT_NO_FATAL_FAILURE(connectActiveSensor1(2));
        services->ConnectSensor(2);
        ASSERT_TRUE(window(2) && app.Link[2].Connected.load());
        window(2)->MDIActivate();
        uitest::processEvents();
        ASSERT_TRUE(clickFil());
        ASSERT_TRUE(menu(sensorwindow::ID_MEASUREMENT_START_STOP));
        for (int i = 0; i < 200 && sensor2Polls() < 2; ++i)
            stepBoth();
        ASSERT_GE(sensor2Polls(), 2) << "sensor 2 does not measure";

        window(1)->MDIActivate();
        uitest::processEvents();
        CVarnixMVXView* v = graphView();
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(v->ControlsBuilt());
        ASSERT_TRUE(uitest::click(v, view::IDC_DEGAS));
        for (int i = 0; i < 600 && countCommand(1, "DG001") < 1; ++i)
            stepBoth();
        ASSERT_GE(countCommand(1, "DG001"), 1) << ::testing::PrintToString(sim.commands(1));
        ASSERT_TRUE(unit().degasMode);
    }
    void stepBoth() {
        clock.advance(100);
        uitest::processEvents();
        plat::ui::FireDueTimers();
        settleExchanges(1);
        settleExchanges(2);
    }
    long sensor2Polls() { return countCommand(2, "DD"); }
    // Followed after each step: when sensor 1's commands from now on reach
    // the unit (on the program's clock), and sensor 2's longest time
    // without a data request.
    struct Follow {
        explicit Follow(DegasProgram& p)
            : t(p), before(p.sim.commands(1).size()), seen(p.sensor2Polls()), last(p.clock.tickMs()) {}
        void operator()() {
            const auto c = t.sim.commands(1);
            for (std::size_t i = before + at.size(); i < c.size(); ++i)
                at.emplace_back(c[i], t.clock.tickMs());
            if (t.sensor2Polls() > seen) {
                longest = std::max(longest, t.clock.tickMs() - last);
                last = t.clock.tickMs();
                seen = t.sensor2Polls();
            }
        }
        DegasProgram& t;
        std::size_t before;
        std::vector<std::pair<std::string, std::uint32_t>> at;
        long seen;
        std::uint32_t last, longest = 0;
    };
    int boxesCaptioned(const std::string& caption) {
        int k = 0;
        for (const auto& b : boxes())
            k += b.caption == caption;
        return k;
    }
};

// The operator's way into and out of the Degas mode: the connect straight
// into the shipped Degas recipe, the recipe choice out of it, and the D and
// S buttons of the Recipe setting bar with the filament on.
TEST_F(DegasProgram, DegasRecipeGreysFilAndMesAndLeavingItGivesThemBack) {
    useSensor(1, 0, kShippedDegas);
    ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
    ASSERT_EQ(window(1)->Document().MeasurementMode, recipes::ModeDegas);
    EXPECT_FALSE(barEnabled(sensorwindow::IDC_FIL)) << "connected into Degas";
    EXPECT_FALSE(barEnabled(sensorwindow::IDC_MES)) << "connected into Degas";

    // Ctrl+R: the shipped Scan recipe.
    chooseRecipe(kShippedScan);
    ASSERT_EQ(window(1)->Document().MeasurementMode, recipes::ModeScan);
    EXPECT_TRUE(barEnabled(sensorwindow::IDC_FIL)) << "Degas left with the filament off";
    EXPECT_FALSE(barEnabled(sensorwindow::IDC_MES)) << "Degas left with the filament off";

    ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    ASSERT_TRUE(window(1)->FilChecked());
    ASSERT_TRUE(barEnabled(sensorwindow::IDC_MES));

    // D: back to the Degas recipe with the filament on.
    ASSERT_TRUE(clickRecipeButton(sensorwindow::ID_PREV_DEGAS));
    ASSERT_EQ(window(1)->Document().MeasurementMode, recipes::ModeDegas);
    EXPECT_FALSE(barEnabled(sensorwindow::IDC_FIL)) << "D with the filament on";
    EXPECT_FALSE(barEnabled(sensorwindow::IDC_MES)) << "D with the filament on";

    // S: Scan again, the filament still on.
    ASSERT_TRUE(clickRecipeButton(sensorwindow::ID_PREV_SCAN));
    ASSERT_EQ(window(1)->Document().MeasurementMode, recipes::ModeScan);
    EXPECT_TRUE(barEnabled(sensorwindow::IDC_FIL)) << "S with the filament on";
    EXPECT_TRUE(barEnabled(sensorwindow::IDC_MES)) << "S with the filament on";

    // D, then out of Degas by Ctrl+R, the filament still on.
    ASSERT_TRUE(clickRecipeButton(sensorwindow::ID_PREV_DEGAS));
    ASSERT_EQ(window(1)->Document().MeasurementMode, recipes::ModeDegas);
    chooseRecipe(kShippedScan);
    ASSERT_EQ(window(1)->Document().MeasurementMode, recipes::ModeScan);
    EXPECT_TRUE(barEnabled(sensorwindow::IDC_FIL)) << "Ctrl+R with the filament on";
    EXPECT_TRUE(barEnabled(sensorwindow::IDC_MES)) << "Ctrl+R with the filament on";
    for (const auto& b : boxes())
        ADD_FAILURE() << b.caption << ": " << b.text;
}

// Who asked for the degas: the plant (true) or the operator (false).
class DegasReport : public DegasProgram, public ::testing::WithParamInterface<bool> {
protected:
    bool plant() const { return GetParam(); }
    // The degas recipe applied: by the plant's degas word under the plant's
    // regime, or by the operator's connect straight into it.
    void applyDegasRecipe() {
        if (plant()) {
            ASSERT_NO_FATAL_FAILURE(plantAsksForADegas());
        } else {
            // (The boxes of the connect are kept.)
            useSensor(1, 0, kShippedDegas);
            loopbackAddresses();
            ASSERT_TRUE(startSim(1, 5));
            ASSERT_TRUE(connectSensor1());
            window(1)->MDIActivate();
            uitest::processEvents();
        }
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DegasProgram::SetUp());
        if (plant())
            ASSERT_NO_FATAL_FAILURE(underThePlant());
    }
};

// The degas tick cannot be armed: the operator's Degas recipe says so in a
// box; a degas the plant asked for sets the plant's "degas failed" bit and
// waits for no one.
TEST_P(DegasReport, DegasTickThatCannotBeArmed) {
    prompts.ClearRecords();
    plat::ui::SetTimerRefusal([](plat::ui::UINT id) { return id == plat::ui::UINT(sensorwindow::kDegasStep); });
    ASSERT_NO_FATAL_FAILURE(applyDegasRecipe());
    plat::ui::SetTimerRefusal(nullptr);
    ASSERT_EQ(window(1)->Document().MeasurementMode, recipes::ModeDegas);
    EXPECT_EQ(boxesCaptioned("Timer Error"), plant() ? 0 : 1);
    for (const auto& b : boxes())
        if (b.caption == "Timer Error")
            EXPECT_EQ(b.text, "Failed in making the timer. ");
    // The plant's words follow any clear of the sensor's words still waiting.
    if (plant())
        runInSteps([&] { return (statusBits() & kDegasFailedBit) != 0; }, 2, 100);
    EXPECT_EQ((statusBits() & kDegasFailedBit) != 0, plant());
}

// The unit refuses "DG000" as the degas power is taken off in the last 30 s
// of a run of the shipped degas recipe. The plant's degas: the "degas
// failed" bit, no box, the Degas button stays. The
// operator's: the communication error box, and the button greys until the
// run ends.
TEST_P(DegasReport, RefusedPowerOffAtTheEnd) {
    ASSERT_NO_FATAL_FAILURE(applyDegasRecipe());
    CVarnixMVXDoc& d = window(1)->Document();
    CVarnixMVXView* v = graphView();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->ControlsBuilt());
    if (!plant())
        ASSERT_TRUE(uitest::click(v, view::IDC_DEGAS));
    ASSERT_TRUE(runInSteps([&] { return countCommand(1, "DM1") == 1 && d.DegasFilamentOnFlag == 1; }, 120, 1000))
        << ::testing::PrintToString(sim.commands(1));
    ASSERT_EQ(view::Extra(d).DegasEndTime, 3600) << "the shipped recipe degasses for an hour";
    ASSERT_EQ(countCommand(1, "DM0"), 0);
    sensorsim::FaultRule refuse;
    refuse.sensor = 1;
    refuse.command = "DG000";
    refuse.kind = sensorsim::FaultKind::Nak;
    refuse.times = -1;
    sim.addFault(refuse);
    prompts.ClearRecords();

    ASSERT_TRUE(runInSteps([&] { return countCommand(1, "DM0") == 1; }, 3700, 10000))
        << ::testing::PrintToString(sim.commands(1));
    EXPECT_GE(countCommand(1, "DG000"), 1);
    EXPECT_EQ(d.DegasFilamentOnFlag, 0) << "the filament is switched off all the same";
    EXPECT_EQ((statusBits() & kDegasFailedBit) != 0, plant());
    EXPECT_EQ(boxesCaptioned("Communication error"), plant() ? 0 : 1);
    for (const auto& b : boxes())
        if (b.caption == "Communication error")
            EXPECT_EQ(b.text, "Sensor1\nThe communication error occurred by Degas power off");
    v = graphView();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->IsDlgItemEnabled(view::IDC_DEGAS), plant());
}

INSTANTIATE_TEST_SUITE_P(AskedBy, DegasReport, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Plant" : "Operator"; });

// The sensor has no Degas recipe (the shipped profile's -1): the plant's
// degas word is refused with the "degas failed" bit and the degas-complete
// word 0. Once the plant takes its word back, the measurement starts again
// after the start delay, without Local or a new window.
TEST_F(DegasProgram, RefusedPlantDegasLetsTheMeasurementStartAgain) {
    ASSERT_NO_FATAL_FAILURE(underThePlant(false));
    ASSERT_EQ(app.Sensor[1].RecipeNo[recipes::ModeDegas], -1);
    CChildFrame* w = window(1);
    set("set D112=7");
    set("set D102=1");
    ASSERT_TRUE(runUntil([&] { return stopped() && (statusBits() & kDegasFailedBit) != 0; }, 40))
        << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(w->Document().MeasurementMode, recipes::ModeTrend) << "the window stays in its recipe";
    EXPECT_EQ(KavletGetData('D', kDegasComplete), 0);
    EXPECT_EQ(w->Document().RemoteModeFlag, 1);
    // While the word stays up nothing starts.
    const long starts = countCommand(1, "ST");
    ASSERT_FALSE(runUntil([&] { return countCommand(1, "ST") > starts; }, 15));

    set("set D102=0");
    // The start delay, then the SEM's 3 s to settle before "ST".
    ASSERT_TRUE(runUntil([&] { return countCommand(1, "ST") > starts && measuring(); }, app.WaitTime + 6))
        << ::testing::PrintToString(sim.commands(1));
    EXPECT_NE(statusBits() & kDegasFailedBit, 0) << "the refusal stays reported";
}

// The plant's degas runs to its end, and the unit refuses the Trend recipe
// the window goes back to: the plant's way back ends there. The refusal has
// its one box and the sequence holds (until Local), so the unit does not
// measure on a recipe it did not take.
TEST_F(DegasProgram, PlantDegasWayBackEndsOnARefusedRecipe) {
    ASSERT_NO_FATAL_FAILURE(underThePlant());
    set("set D112=7");
    ASSERT_NO_FATAL_FAILURE(plantAsksForADegas());
    CVarnixMVXDoc& d = window(1)->Document();
    const view::ViewDocState& x = view::Extra(d);
    ASSERT_TRUE(runInSteps([&] { return x.DegasStartTime != 0; }, 40, 1000));
    refuse("G1");
    prompts.ClearRecords();
    sim.clearReceived();
    const auto recipeSent = [&] {
        const auto c = sim.commands(1);
        return std::any_of(c.begin(), c.end(), [](const std::string& s) { return s.rfind("G1", 0) == 0; });
    };
    // The run to its end, then the way back to the Trend recipe.
    ASSERT_TRUE(runInSteps(
        [&] { return x.DegasStartTime == 0 && recipeSent() && sensorwindow::Automation(d).DegasState == 0; }, 3800,
        10000))
        << ::testing::PrintToString(sim.commands(1));
    // The plant takes its word back; nothing starts.
    set("set D102=0");
    runUntil([] { return false; }, app.WaitTime + 10);
    EXPECT_EQ(countCommand(1, "ST"), 0) << ::testing::PrintToString(sim.commands(1));
    EXPECT_FALSE(measuring());
    EXPECT_FALSE(unit().measuring);
    EXPECT_EQ(d.MeasurementMode, recipes::ModeTrend);
    EXPECT_EQ(sensorwindow::Sequence(d).AutoHold, 1);
    EXPECT_EQ(boxesCaptioned("Communication error"), 1);
}

// A communication error ends a degas of the operator's. Once the link is
// back the view's Start runs a degas again on the degas tick: the filament
// after 30 s, the power steps, and Stop takes the power off, leaves the
// degas mode and tells the operator the run was interrupted.
TEST_F(DegasProgram, DegasRunsAgainAfterACommunicationError) {
    useSensor(1, 0, kShippedDegas);
    ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
    CVarnixMVXDoc& d = window(1)->Document();
    ASSERT_EQ(d.MeasurementMode, recipes::ModeDegas);
    CVarnixMVXView* v = graphView();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->ControlsBuilt());
    ASSERT_TRUE(uitest::click(v, view::IDC_DEGAS));
    ASSERT_TRUE(runInSteps([&] { return countCommand(1, "DG001") >= 1; }, 40, 1000))
        << ::testing::PrintToString(sim.commands(1));

    // The link drops: the next power step gets no reply.
    dropLink();
    ASSERT_TRUE(runInSteps([&] { return boxShown("Communication error Sensor 1"); }, 60, 1000));
    ASSERT_EQ(view::Extra(d).DegasStartTime, 0) << "the run has ended";

    // The link is back; the operator starts again.
    sim.clearFaults();
    runInSteps([] { return false; }, 3, 1000);
    sim.clearReceived();
    prompts.ClearRecords();
    v = graphView();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(uitest::click(v, view::IDC_DEGAS));
    ASSERT_EQ(countCommand(1, "DM1"), 1);
    ASSERT_NE(view::Extra(d).DegasStartTime, 0);
    int seconds = 0;
    while (seconds < 40 && countCommand(1, "F1") == 0) {
        runInSteps([] { return false; }, 1, 1000);
        ++seconds;
    }
    EXPECT_GE(seconds, 30) << "the filament waits 30 s";
    ASSERT_LE(seconds, 32) << ::testing::PrintToString(sim.commands(1));
    ASSERT_TRUE(runInSteps([&] { return countCommand(1, "DG002") >= 1; }, 120, 1000))
        << ::testing::PrintToString(sim.commands(1));
    EXPECT_GE(countCommand(1, "DG001"), 1);

    // Stop: the power off, the unit back in its normal mode, the box.
    v = graphView();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(uitest::click(v, view::IDC_DEGAS));
    ASSERT_TRUE(runInSteps([&] { return countCommand(1, "DM0") == 1; }, 10, 1000))
        << ::testing::PrintToString(sim.commands(1));
    const auto c = sim.commands(1);
    const auto dg0 = std::find(c.begin(), c.end(), "DG000");
    const auto f0 = std::find(c.begin(), c.end(), "F0");
    const auto dm0 = std::find(c.begin(), c.end(), "DM0");
    EXPECT_TRUE(dg0 < f0 && f0 < dm0) << ::testing::PrintToString(c);
    ASSERT_TRUE(runInSteps([&] { return boxShown("Degas Mode"); }, 40, 1000));
    for (const auto& b : boxes())
        if (b.caption == "Degas Mode")
            EXPECT_EQ(b.text, "Degassing was interrupted by user. ");
    EXPECT_EQ(view::Extra(d).DegasStartTime, 0);
}

// The index of the first command `prefix` begins (the size when none).
std::size_t firstLike(const std::vector<std::string>& c, const std::string& prefix) {
    for (std::size_t i = 0; i < c.size(); ++i)
        if (c[i].rfind(prefix, 0) == 0)
            return i;
    return c.size();
}

// The link is lost while the operator's degas burns: the unit degasses on,
// silent. Once the link is back, the recipe the operator chooses takes the
// unit out of degas (power off, filament off, normal mode) before its
// recipe reaches it, and FIL and MES then measure.
TEST_F(DegasProgram, LinkLostDuringADegasTheUnitIsOutOfDegasBeforeTheNextRecipe) {
    ASSERT_NO_FATAL_FAILURE(operatorDegasAtItsPower());
    CVarnixMVXDoc& d = window(1)->Document();
    ASSERT_TRUE(unit().filament);
    ASSERT_TRUE(unit().degasMode);

    dropLink();
    ASSERT_TRUE(runInSteps([&] { return boxShown("Communication error Sensor 1"); }, 60, 1000));
    ASSERT_EQ(view::Extra(d).DegasStartTime, 0) << "the run has ended";
    sim.clearFaults();
    runInSteps([] { return false; }, 3, 1000);
    ASSERT_TRUE(unit().degasMode) << "the silent unit degassed on";
    sim.clearReceived();

    chooseRecipe(kShippedTrend);
    ASSERT_EQ(d.MeasurementMode, recipes::ModeTrend);
    EXPECT_FALSE(unit().degasMode) << ::testing::PrintToString(sim.commands(1));
    EXPECT_FALSE(unit().filament);
    EXPECT_EQ(unit().degasCode, 0);
    const auto c = sim.commands(1);
    const std::size_t dg0 = firstLike(c, "DG000"), f0 = firstLike(c, "F0"), dm0 = firstLike(c, "DM0"),
                      recipe = firstLike(c, "G1");
    EXPECT_TRUE(dg0 < f0 && f0 < dm0 && dm0 < recipe) << ::testing::PrintToString(c);

    // FIL and MES measure again.
    program->Frame()->UpdateCommandUI();
    ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    ASSERT_TRUE(runUntil([&] { return unit().filament; }, 10)) << ::testing::PrintToString(sim.commands(1));
    program->Frame()->UpdateCommandUI();
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    EXPECT_TRUE(runUntil([&] { return measuring() && d.RecordCount >= 1; }, 20))
        << ::testing::PrintToString(sim.commands(1));
}

// The unit refuses "DM0" at the end of the operator's degas and again when
// the window leaves its Degas recipe. The recipe change goes ahead, but
// nothing is switched on at a unit still in degas mode: FIL sends no "F1"
// and stays clear. Once the unit takes "DM0", FIL switches it on.
TEST_F(DegasProgram, NothingIsSwitchedOnWhileTheUnitStaysInDegasMode) {
    ASSERT_NO_FATAL_FAILURE(operatorDegasAtItsPower());
    CVarnixMVXDoc& d = window(1)->Document();
    refuse("DM0");
    // Stop: the power off now, the run's end 30 s later.
    CVarnixMVXView* v = graphView();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(uitest::click(v, view::IDC_DEGAS));
    ASSERT_TRUE(runInSteps([&] { return view::Extra(d).DegasStartTime == 0; }, 60, 1000))
        << ::testing::PrintToString(sim.commands(1));
    ASSERT_TRUE(unit().degasMode);
    ASSERT_FALSE(unit().filament);

    chooseRecipe(kShippedTrend);
    ASSERT_EQ(d.MeasurementMode, recipes::ModeTrend) << "the operator's recipe change goes ahead";
    ASSERT_TRUE(unit().degasMode);
    sim.clearReceived();
    program->Frame()->UpdateCommandUI();
    testsupport::ClickFil(*program, *services);
    runInSteps([] { return false; }, 3, 1000);
    EXPECT_EQ(countCommand(1, "F1"), 0) << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(countCommand(1, "R1"), 0);
    EXPECT_GE(countCommand(1, "DM0"), 1) << "the unit is asked to leave degas mode first";
    EXPECT_FALSE(unit().filament);
    EXPECT_FALSE(window(1)->FilChecked());
    program->Frame()->UpdateCommandUI();
    program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP);
    runInSteps([] { return false; }, 5, 1000);
    EXPECT_EQ(countCommand(1, "ST"), 0) << ::testing::PrintToString(sim.commands(1));
    EXPECT_FALSE(unit().measuring);

    // The unit takes "DM0" now: FIL switches it on, out of degas mode.
    sim.clearFaults();
    sim.clearReceived();
    program->Frame()->UpdateCommandUI();
    ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    ASSERT_TRUE(runUntil([&] { return unit().filament; }, 10)) << ::testing::PrintToString(sim.commands(1));
    EXPECT_FALSE(unit().degasMode);
    const auto c = sim.commands(1);
    EXPECT_LT(firstLike(c, "DM0"), firstLike(c, "F1")) << ::testing::PrintToString(c);
}

// With the host data link on, Remote may be chosen during the operator's
// degas. The degas ends through its own end first (power and filament off,
// the unit's normal mode, no power step afterwards) instead of being
// stopped as a measurement; a later Local sends no degas command.
TEST_F(DegasProgram, RemoteDuringTheOperatorsDegasEndsTheDegasFirst) {
    app.AutoMesFlag = 1;
    app.TavikFlag = 1;
    ASSERT_NO_FATAL_FAILURE(operatorDegasAtItsPower());
    CVarnixMVXDoc& d = window(1)->Document();
    ASSERT_EQ(d.RemoteModeFlag, 0);
    ASSERT_TRUE(unit().degasMode);

    prompts.PushAnswer(plat::ui::IDYES);
    ASSERT_TRUE(clickMode(sensorwindow::ID_REMOTE_MODE));
    ASSERT_TRUE(runInSteps([&] { return view::Extra(d).DegasStartTime == 0 && !unit().degasMode; }, 20, 1000))
        << ::testing::PrintToString(sim.commands(1));
    EXPECT_FALSE(unit().filament);
    EXPECT_EQ(unit().degasCode, 0);
    EXPECT_EQ(d.RemoteModeFlag, 1);
    sim.clearReceived();
    runInSteps([] { return false; }, 10, 1000);
    for (const auto& c : sim.commands(1))
        EXPECT_TRUE(c.rfind("DG", 0) != 0 && c != "DM0") << c << " after the degas ended";

    prompts.PushAnswer(plat::ui::IDYES);
    clickMode(sensorwindow::ID_LOCAL_MODE);
    runInSteps([] { return false; }, 5, 1000);
    for (const auto& c : sim.commands(1))
        EXPECT_TRUE(c.rfind("DG", 0) != 0 && c != "DM0") << c << " after Local";
    EXPECT_FALSE(unit().degasMode);
}

// Sensor 2 measures the shipped Trend recipe beside sensor 1's degas.
// Remote ends sensor 1's degas through its own end, whose waits (0.75 s
// from the power off to the filament off, 2 s to the normal mode, 3 s
// before Remote goes on) are sensor 1's alone: nothing else reaches sensor
// 1 meanwhile, and sensor 2 is polled every second all the while.
TEST_F(DegasProgram, AnotherSensorKeepsItsPollingWhileTheDegasEnds) {
    ASSERT_NO_FATAL_FAILURE(degasBesideATrend());
    CVarnixMVXDoc& d = window(1)->Document();
    Follow sent(*this);
    std::uint32_t remoteAt = 0;
    const auto follow = [&] {
        sent();
        if (!remoteAt && d.RemoteModeFlag)
            remoteAt = clock.tickMs();
    };
    prompts.PushAnswer(plat::ui::IDYES);
    ASSERT_TRUE(clickMode(sensorwindow::ID_REMOTE_MODE));
    follow();
    for (int i = 0; i < 100 && (!remoteAt || clock.tickMs() - remoteAt < 2000); ++i) {
        stepBoth();
        follow();
    }
    ASSERT_NE(remoteAt, 0u) << ::testing::PrintToString(sent.at);
    EXPECT_LT(sent.longest, 1500u) << "sensor 2 went " << sent.longest << " ms without a data request";

    // The end's steps in their order and with their waits, nothing else
    // between them or before Remote goes on.
    ASSERT_GE(sent.at.size(), 3u) << ::testing::PrintToString(sent.at);
    EXPECT_EQ(sent.at[0].first, "DG000");
    EXPECT_EQ(sent.at[1].first, "F0");
    EXPECT_EQ(sent.at[2].first, "DM0");
    EXPECT_GE(sent.at[1].second - sent.at[0].second, 750u);
    EXPECT_GE(sent.at[2].second - sent.at[1].second, 2000u);
    EXPECT_GE(remoteAt - sent.at[2].second, 3000u);
    if (sent.at.size() > 3)
        EXPECT_GE(sent.at[3].second, remoteAt) << sent.at[3].first << " reached the unit before the degas end had run";
    EXPECT_FALSE(unit().degasMode);
    EXPECT_FALSE(unit().filament);
    EXPECT_EQ(view::Extra(d).DegasStartTime, 0);
}

// A degas ends and the unit leaves its power off ("DG000") unanswered a few
// times: it is asked again off the window thread, so a dialog a person
// opens meanwhile (Help > About) stops nothing of the end, and sensor 2 is
// polled all the while. By Remote, the filament off and the normal mode
// reach the unit while the dialog stands open; by the view's Stop, the
// filament off (the normal mode follows 30 s later, at the run's end).
struct DegasEndWay {
    const char* name;
    bool byRemote;
    const char* lastWhileOpen;
};
class DegasEndAskedAgain : public DegasProgram, public ::testing::WithParamInterface<DegasEndWay> {};

TEST_P(DegasEndAskedAgain, ADialogOpenedMeanwhileDoesNotHoldTheEnd) {
    const DegasEndWay way = GetParam();
    ASSERT_NO_FATAL_FAILURE(degasBesideATrend());
    if (!way.byRemote) {
        // Into the run's filament phase, where Stop takes the power off.
        for (int i = 0; i < 600 && !window(1)->Document().DegasFilamentOnFlag; ++i)
            stepBoth();
        ASSERT_TRUE(window(1)->Document().DegasFilamentOnFlag);
    }
    sim.addFault({1, "DG000", sensorsim::FaultKind::NoReply, 3});
    bool opened = false, endedWhileOpen = false;
    long polledWhileOpen = 0;
    if (way.byRemote)
        prompts.PushAnswer(plat::ui::IDYES);
    prompts.PushDialogAction([&](QDialog&) {
        opened = true;
        const long polls = sensor2Polls();
        for (int i = 0; i < 100 && (countCommand(1, way.lastWhileOpen) < 1 || sensor2Polls() - polls < 2); ++i)
            stepBoth();
        endedWhileOpen = countCommand(1, way.lastWhileOpen) >= 1;
        polledWhileOpen = sensor2Polls() - polls;
        return plat::ui::IDOK;
    });
    // The end asked for, then the person's About as soon as the window's
    // events run again.
    CVarnixMVXView* v = graphView();
    ASSERT_NE(v, nullptr);
    bool asked = false;
    QTimer::singleShot(0, [&] {
        asked = way.byRemote ? clickMode(sensorwindow::ID_REMOTE_MODE) : uitest::click(v, view::IDC_DEGAS);
    });
    QTimer::singleShot(0, [&] { (void)program->Frame()->ClickMenu(57664); });
    for (int i = 0; i < 100 && !opened; ++i)
        stepBoth();
    ASSERT_TRUE(asked);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(endedWhileOpen) << "the degas end waited for the dialog: " << ::testing::PrintToString(sim.commands(1));
    EXPECT_GE(polledWhileOpen, 2);
    EXPECT_EQ(countCommand(1, "DG000"), 4);
    EXPECT_FALSE(unit().filament);
    for (int i = 0; i < 600 && view::Extra(window(1)->Document()).DegasStartTime != 0; ++i)
        stepBoth();
    EXPECT_FALSE(unit().degasMode);
    EXPECT_EQ(view::Extra(window(1)->Document()).DegasStartTime, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, DegasEndAskedAgain,
                         ::testing::Values(DegasEndWay{"Remote", true, "DM0"}, DegasEndWay{"Stop", false, "F0"}),
                         [](const auto& i) { return std::string(i.param.name); });

// Sensor 1's window is closed by its close box during its degas, beside
// sensor 2's Trend. The close ends the degas with its own waits (0.75 s
// to the filament off, 2 s to the normal mode, 3 s before the unit is let
// go): they are sensor 1's alone, so sensor 2 is polled every second all
// the while, and sensor 1's window goes once its close has ended.
TEST_F(DegasProgram, AnotherSensorKeepsItsPollingWhileAWindowClosesInItsDegas) {
    ASSERT_NO_FATAL_FAILURE(degasBesideATrend());
    Follow follow(*this);
    const auto gone = [&] {
        uitest::flushDeletes();
        return window(1) == nullptr;
    };
    window(1)->SubWindow()->close();
    follow();
    for (int i = 0; i < 150 && !gone(); ++i) {
        stepBoth();
        follow();
    }
    ASSERT_TRUE(gone()) << "sensor 1's window is still open; it got " << ::testing::PrintToString(follow.at.size())
                        << " commands";
    for (int i = 0; i < 20; ++i) {
        stepBoth();
        follow();
    }
    EXPECT_LT(follow.longest, 1500u) << "sensor 2 went " << follow.longest << " ms without a data request";

    // The degas's end, in its order and with its waits.
    const auto first = [&](const std::string& c) {
        for (const auto& [sent, ms] : follow.at)
            if (sent == c)
                return std::optional<std::uint32_t>(ms);
        return std::optional<std::uint32_t>();
    };
    const auto dg = first("DG000"), f0 = first("F0"), dm = first("DM0");
    ASSERT_TRUE(dg && f0 && dm) << ::testing::PrintToString(follow.at);
    EXPECT_GE(*f0 - *dg, 750u);
    EXPECT_GE(*dm - *f0, 2000u);
    EXPECT_FALSE(unit().degasMode);
    EXPECT_FALSE(unit().filament);
    EXPECT_FALSE(app.Link[1].Connected.load());
    EXPECT_TRUE(app.Link[2].Connected.load());
}

// How a degas the plant asked for dies: the link lost during its power
// steps, or the unit refusing its degas mode ("DM1" answered NAK); and
// whether the plant keeps its degas word up afterwards.
enum class DegasEnd { LostLink, RefusedDegasMode };
struct DiedDegas {
    DegasEnd end;
    bool wordKept;
};

class PlantDegasDies : public DegasProgram, public ::testing::WithParamInterface<DiedDegas> {};

// The plant hears at once that its degas failed (the degas-complete word 0,
// the "degas failed" bit) and the request holds nothing back: the sequence
// stays held until Local, which leaves the window on its Trend recipe; after
// Remote the plant's word, still up, runs a new degas, and once dropped lets
// the measurement start.
TEST_P(PlantDegasDies, ThePlantIsToldAndTheSequenceRunsAgain) {
    ASSERT_NO_FATAL_FAILURE(underThePlant());
    CVarnixMVXDoc& d = window(1)->Document();
    set("set D112=7");
    if (GetParam().end == DegasEnd::LostLink) {
        ASSERT_NO_FATAL_FAILURE(plantAsksForADegas());
        ASSERT_TRUE(runInSteps([&] { return countCommand(1, "DG001") >= 1; }, 60, 1000))
            << ::testing::PrintToString(sim.commands(1));
        ASSERT_EQ(KavletGetData('D', kDegasComplete), 1) << "the plant sees its degas in progress";
        prompts.ClearRecords();
        dropLink();
        ASSERT_TRUE(runInSteps([&] { return boxShown("Communication error Sensor 1"); }, 60, 1000));
        ASSERT_EQ(view::Extra(d).DegasStartTime, 0) << "the run has ended";
    } else {
        sensorsim::FaultRule refuse;
        refuse.sensor = 1;
        refuse.command = "DM1";
        refuse.kind = sensorsim::FaultKind::Nak;
        refuse.times = -1;
        sim.addFault(refuse);
        prompts.ClearRecords();
        set("set D102=1");
        ASSERT_TRUE(runUntil([&] { return countCommand(1, "DM1") >= 1; }, 40))
            << ::testing::PrintToString(sim.commands(1));
    }
    // The plant is told.
    ASSERT_TRUE(runUntil([&] { return (statusBits() & kDegasFailedBit) != 0; }, 2));
    EXPECT_EQ(KavletGetData('D', kDegasComplete), 0);
    // Held: the unit is not asked again while the plant's word stands.
    runUntil([] { return false; }, 20);
    sim.clearFaults();
    sim.clearReceived();
    runUntil([] { return false; }, 20);
    EXPECT_EQ(countCommand(1, "DM1"), 0) << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(countCommand(1, "ST"), 0);
    EXPECT_EQ(d.RemoteModeFlag, 1) << "the window stays in Remote";
    EXPECT_EQ(boxesCaptioned(GetParam().end == DegasEnd::LostLink ? "Communication error Sensor 1"
                                                                  : "Communication error"),
              1);
    if (!GetParam().wordKept)
        set("set D102=0");

    // Local: the Trend recipe again, and no degas started by it; a unit
    // that degassed on through the lost link is out of degas first.
    ASSERT_TRUE(clickMode(sensorwindow::ID_LOCAL_MODE));
    ASSERT_EQ(d.RemoteModeFlag, 0);
    EXPECT_EQ(d.MeasurementMode, recipes::ModeTrend);
    EXPECT_EQ(countCommand(1, "DM1"), 0) << ::testing::PrintToString(sim.commands(1));
    EXPECT_FALSE(unit().degasMode) << ::testing::PrintToString(sim.commands(1));
    EXPECT_FALSE(unit().filament);
    EXPECT_EQ(unit().degasCode, 0);
    ASSERT_TRUE(clickMode(sensorwindow::ID_REMOTE_MODE));
    ASSERT_EQ(d.RemoteModeFlag, 1);
    if (GetParam().wordKept) {
        ASSERT_TRUE(runInSteps([&] { return countCommand(1, "DM1") == 1 && view::Extra(d).DegasStartTime != 0; },
                               40, 1000))
            << ::testing::PrintToString(sim.commands(1));
        EXPECT_EQ(d.MeasurementMode, recipes::ModeDegas);
        EXPECT_EQ(countCommand(1, "ST"), 0);
    } else {
        ASSERT_TRUE(runUntil([&] { return measuring() && d.RecordCount >= 1; }, app.WaitTime + 10))
            << ::testing::PrintToString(sim.commands(1));
        EXPECT_EQ(countCommand(1, "ST"), 1);
        EXPECT_EQ(countCommand(1, "DM1"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, PlantDegasDies,
    ::testing::Values(DiedDegas{DegasEnd::LostLink, false}, DiedDegas{DegasEnd::LostLink, true},
                      DiedDegas{DegasEnd::RefusedDegasMode, false}, DiedDegas{DegasEnd::RefusedDegasMode, true}),
    [](const ::testing::TestParamInfo<DiedDegas>& i) {
        return std::string(i.param.end == DegasEnd::LostLink ? "LostLink" : "RefusedDegasMode") +
               (i.param.wordKept ? "WordKept" : "WordDropped");
    });

// How a running degas is cut short: Setting > Measurement mode > Local in its
// power steps, the Local button in its last 30 s, the unit refusing "DM0" as
// the power goes off, or refusing "F1" when the filament is due; and who
// asked for the degas.
enum class Cut {
    ModeDialogLocal,
    LocalButtonLastSeconds,
    RefusedDegasModeOff,
    RefusedFilament,
    RefusedPowerStep,
    LocalButtonPowerOffRefused,
};
struct CutDegas {
    Cut cut;
    bool plant;
    bool refusal;   // the run failed: the plant's "degas failed" bit
};

std::string CutName(const CutDegas& c) {
    static const char* const names[] = {"ModeDialogLocal", "LocalButtonLastSeconds", "RefusedDegasModeOff",
                                        "RefusedFilament", "RefusedPowerStep", "LocalButtonPowerOffRefused"};
    return std::string(names[int(c.cut)]) + (c.plant ? "Plant" : "Operator");
}

class DegasCutShort : public DegasProgram, public ::testing::WithParamInterface<CutDegas> {};

// Every row ends the run through the degas end: the unit out of degas (power
// step 0, filament off, normal mode; after a refused "DM0" once the window
// leaves the Degas recipe), no power step or "F1" afterwards, the degas
// button back, no "ended normally" box, the plant's degas word 0 with the
// "degas failed" bit for a failure only; the next step is the plant's
// measurement after Local and Remote, or the operator's Trend recipe.
TEST_P(DegasCutShort, TheRunEndsThroughTheDegasEnd) {
    const CutDegas p = GetParam();
    if (p.plant) {
        ASSERT_NO_FATAL_FAILURE(underThePlant());
        set("set D112=7");
        ASSERT_NO_FATAL_FAILURE(plantAsksForADegas());
    } else {
        ASSERT_NO_FATAL_FAILURE(startOperatorDegas());
    }
    CVarnixMVXDoc& d = window(1)->Document();
    const view::ViewDocState& x = view::Extra(d);
    ASSERT_TRUE(runInSteps([&] { return x.DegasStartTime != 0; }, 40, 1000));
    if (p.cut == Cut::RefusedFilament)
        refuse("F1");
    if (p.cut == Cut::RefusedDegasModeOff)
        refuse("DM0");
    if (p.cut == Cut::RefusedPowerStep)
        refuse("DG001");
    prompts.ClearRecords();
    sim.clearReceived();
    switch (p.cut) {
    case Cut::ModeDialogLocal:
        ASSERT_TRUE(runInSteps([&] { return countCommand(1, "DG001") >= 1; }, 60, 1000));
        ASSERT_NO_FATAL_FAILURE(chooseLocalInModeDialog());
        break;
    case Cut::LocalButtonLastSeconds:
        ASSERT_TRUE(runInSteps([&] { return countCommand(1, "DM0") == 1; }, 3700, 10000));
        ASSERT_NE(x.DegasStartTime, 0) << "in the last 30 s";
        prompts.PushAnswer(plat::ui::IDYES);
        ASSERT_TRUE(clickMode(sensorwindow::ID_LOCAL_MODE));
        break;
    case Cut::RefusedDegasModeOff:
        ASSERT_TRUE(runInSteps([&] { return countCommand(1, "DM0") >= 1; }, 3700, 10000));
        break;
    case Cut::RefusedFilament:
        ASSERT_TRUE(runInSteps([&] { return countCommand(1, "F1") >= 1; }, 40, 1000));
        break;
    case Cut::RefusedPowerStep:
        ASSERT_TRUE(runInSteps([&] { return countCommand(1, "DG001") >= 1; }, 60, 1000));
        break;
    case Cut::LocalButtonPowerOffRefused:
        ASSERT_TRUE(runInSteps([&] { return countCommand(1, "DG001") >= 1; }, 60, 1000));
        refuse("DG000");
        prompts.PushAnswer(plat::ui::IDYES);
        ASSERT_TRUE(clickMode(sensorwindow::ID_LOCAL_MODE));
        // The run ends through its end, which waits on the unit between its
        // steps (nothing else reaches the unit meanwhile), the refused power
        // off asked once.
        EXPECT_TRUE(runInSteps([&] { return x.DegasStartTime == 0; }, 10, 100));
        EXPECT_EQ(countCommand(1, "DG000"), 1) << ::testing::PrintToString(sim.commands(1));
        EXPECT_FALSE(unit().filament);
        EXPECT_FALSE(unit().degasMode);
        break;
    }
    // The run's end (30 s after a stop), and for the plant's Local the
    // window's way back to its Trend recipe.
    const bool local = p.cut == Cut::ModeDialogLocal || p.cut == Cut::LocalButtonLastSeconds ||
                       p.cut == Cut::LocalButtonPowerOffRefused;
    ASSERT_TRUE(runInSteps(
        [&] { return x.DegasStartTime == 0 && (!local || d.MeasurementMode == recipes::ModeTrend); }, 90, 1000))
        << ::testing::PrintToString(sim.commands(1));
    runInSteps([] { return false; }, 3, 1000);
    // The unit.
    EXPECT_FALSE(unit().filament);
    EXPECT_EQ(unit().degasCode, 0);
    EXPECT_EQ(unit().degasMode, p.cut == Cut::RefusedDegasModeOff) << ::testing::PrintToString(sim.commands(1));
    if (p.cut == Cut::RefusedFilament)
        EXPECT_EQ(countCommand(1, "F1"), 1) << "asked once, not every second";
    if (p.cut == Cut::RefusedPowerStep) {
        // A refusal is an answer: asked once, and the unit taken out of
        // degas as the run's end does it, the link never taken for lost.
        const auto c = sim.commands(1);
        const auto refused = std::find(c.rbegin(), c.rend(), "DG001").base() - 1;
        const std::vector<std::string> end(refused + 1, c.end());
        EXPECT_GE(end.size(), 3u) << ::testing::PrintToString(c);
        if (end.size() >= 3)
            EXPECT_EQ(std::vector<std::string>(end.begin(), end.begin() + 3),
                      (std::vector<std::string>{"DG000", "F0", "DM0"}));
        EXPECT_EQ(d.CommandsSuspendedFlag.load(), 0);
        EXPECT_EQ(boxesCaptioned("Communication error"), p.plant ? 0 : 1);
        EXPECT_EQ(boxesCaptioned("Communication error Sensor 1"), 0);
        for (const auto& b : boxes())
            if (b.caption == "Communication error")
                EXPECT_EQ(b.text, "Sensor1\nThe communication error occurred by Degas power on");
    }
    sim.clearReceived();
    runInSteps([] { return false; }, 10, 1000);
    for (const auto& c : sim.commands(1))
        EXPECT_TRUE(c.rfind("DG", 0) != 0 && c != "F1" && c != "ST") << c << " after the end";
    // The window.
    EXPECT_EQ(x.DegasPowerOn, 0);
    EXPECT_EQ(app.Link[1].Measuring.load(), 0);
    EXPECT_EQ(boxesCaptioned("Degas Mode"), 0);
    EXPECT_LE(boxesCaptioned("Communication error"), p.refusal ? 1 : 0);
    // The plant.
    if (p.plant) {
        EXPECT_EQ(KavletGetData('D', kDegasComplete), 0);
        EXPECT_EQ((statusBits() & kDegasFailedBit) != 0, p.refusal);
        EXPECT_EQ(d.RemoteModeFlag, local ? 0 : 1);
        EXPECT_EQ(sensorwindow::Sequence(d).AutoHold, p.refusal && !local ? 1 : 0);
    } else {
        CVarnixMVXView* v = graphView();
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(v->IsDlgItemEnabled(view::IDC_DEGAS));
    }

    // The next step.
    sim.clearFaults();
    sim.clearReceived();
    if (p.plant) {
        set("set D102=0");
        if (d.RemoteModeFlag)
            ASSERT_TRUE(clickMode(sensorwindow::ID_LOCAL_MODE));
        ASSERT_EQ(d.RemoteModeFlag, 0);
        EXPECT_EQ(d.MeasurementMode, recipes::ModeTrend);
        EXPECT_FALSE(unit().degasMode) << ::testing::PrintToString(sim.commands(1));
        ASSERT_TRUE(modeButtonEnabled(sensorwindow::ID_REMOTE_MODE));
        ASSERT_TRUE(clickMode(sensorwindow::ID_REMOTE_MODE));
        ASSERT_EQ(d.RemoteModeFlag, 1);
        EXPECT_TRUE(runUntil([&] { return measuring() && d.RecordCount >= 1; }, app.WaitTime + 10))
            << ::testing::PrintToString(sim.commands(1));
    } else {
        chooseRecipe(kShippedTrend);
        ASSERT_EQ(d.MeasurementMode, recipes::ModeTrend);
        EXPECT_FALSE(unit().degasMode) << ::testing::PrintToString(sim.commands(1));
        EXPECT_TRUE(barEnabled(sensorwindow::IDC_FIL));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, DegasCutShort,
    ::testing::Values(CutDegas{Cut::ModeDialogLocal, true, false}, CutDegas{Cut::LocalButtonLastSeconds, true, false},
                      CutDegas{Cut::RefusedDegasModeOff, true, true}, CutDegas{Cut::RefusedDegasModeOff, false, true},
                      CutDegas{Cut::RefusedFilament, true, true}, CutDegas{Cut::RefusedFilament, false, true},
                      CutDegas{Cut::RefusedPowerStep, true, true}, CutDegas{Cut::RefusedPowerStep, false, true},
                      // Local takes the sensor from the plant: its status word
                      // goes back to rest after the refusal was reported.
                      CutDegas{Cut::LocalButtonPowerOffRefused, true, false}),
    [](const ::testing::TestParamInfo<CutDegas>& i) { return CutName(i.param); });

// The plant's degas meets a refusal: the unit refuses a power step
// ("DG001"), or the plant stops the degas (its valve closed) and the unit
// refuses to take the power off ("DG000"). Either ends the run at once
// through the degas end: within 40 s the unit's filament is off and its
// "DM0" taken, the plant reads the "degas failed" bit in its status word,
// and no box waits for a person.
enum class PlantRefusal { PowerStep, PowerOffAtTheStop };

class PlantDegasRefused : public DegasProgram, public ::testing::WithParamInterface<PlantRefusal> {};

TEST_P(PlantDegasRefused, TheUnitIsOutOfDegasAndThePlantToldWithin40s) {
    ASSERT_NO_FATAL_FAILURE(underThePlant());
    CVarnixMVXDoc& d = window(1)->Document();
    set("set D112=7");
    ASSERT_NO_FATAL_FAILURE(plantAsksForADegas());
    const bool step = GetParam() == PlantRefusal::PowerStep;
    ASSERT_TRUE(runInSteps([&] { return countCommand(1, "DG001") >= 1; }, 60, 1000))
        << ::testing::PrintToString(sim.commands(1));
    ASSERT_TRUE(sim.unitState(1).filament);
    ASSERT_TRUE(sim.unitState(1).degasMode);
    prompts.ClearRecords();
    if (step) {
        refuse("DG001");  // the next tick's power step
    } else {
        refuse("DG000");
        set("set D101=0");  // the valve closed: the plant stops its degas
    }
    auto outAndTold = [&] {
        const sensorsim::UnitSnapshot u = sim.unitState(1);
        // The plant's words follow any clear of the sensor's words still
        // waiting: the degas-complete word too.
        return !u.filament && !u.degasMode && (KavletGetData('D', kStatus) & kDegasFailedBit) != 0 &&
               KavletGetData('D', kDegasComplete) == 0;
    };
    EXPECT_TRUE(runInSteps(outAndTold, 40, 1000)) << ::testing::PrintToString(sim.commands(1));
    EXPECT_GE(countCommand(1, "DM0"), 1);
    if (!step)
        EXPECT_EQ(countCommand(1, "DG000"), 1) << "a refusal is an answer: asked once";
    EXPECT_EQ(view::Extra(d).DegasStartTime, 0);
    EXPECT_EQ(KavletGetData('D', kDegasComplete), 0);
    EXPECT_EQ(d.CommandsSuspendedFlag.load(), 0) << "a refusal is no lost link";
    for (const auto& b : boxes())
        ADD_FAILURE() << "a box for the plant's degas: \"" << b.caption << "\" " << b.text;
    EXPECT_TRUE(prompts.HeldBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Refusals, PlantDegasRefused,
                         ::testing::Values(PlantRefusal::PowerStep, PlantRefusal::PowerOffAtTheStop),
                         [](const ::testing::TestParamInfo<PlantRefusal>& i) {
                             return i.param == PlantRefusal::PowerStep ? "PowerStep" : "PowerOffAtTheStop";
                         });

}  // namespace

// The plant's degas word while the window holds records nobody saved: the
// automatic change to the Degas recipe under Remote asks nothing ("When the
// recipe is changed, data is lost.") and goes on, so the degas runs without
// a person at the window.
TEST_F(DegasProgram, PlantDegasOverUnsavedRecordsAsksNothingAndRuns) {
    ASSERT_NO_FATAL_FAILURE(underThePlant());
    // The plant closes its valve: the Trend stops, and the window keeps
    // records nobody saved (as a run of the operator's in Local leaves them).
    set("set D101=0");
    ASSERT_TRUE(runUntil([&] { return stopped(); }, 20)) << ::testing::PrintToString(sim.commands(1));
    window(1)->Document().SetModifiedFlag(true);
    prompts.ClearRecords();
    ASSERT_NO_FATAL_FAILURE(plantAsksForADegas());
    ASSERT_TRUE(runUntil([&] { return unit().degasMode; }, 40)) << ::testing::PrintToString(sim.commands(1));
    for (const auto& b : boxes())
        EXPECT_EQ(b.text.find("data is lost"), std::string::npos) << b.caption << ": " << b.text;
    EXPECT_TRUE(boxes().empty()) << boxes().front().caption << ": " << boxes().front().text;
}

namespace {

// Answers the program's prompts through the fixture's script, except that
// the first box whose text holds `text` first lets `whileOpen` run: what
// happens while a person has not answered it yet.
class ActWhileBoxOpen final : public plat::ui::PromptBackend {
public:
    ActWhileBoxOpen(plat::ui::ScriptedBackend& script, std::string text, std::function<void()> whileOpen)
        : script_(script), text_(std::move(text)), whileOpen_(std::move(whileOpen)) {}
    int ShowBox(const plat::ui::BoxRequest& r) override {
        if (whileOpen_ && r.text.find(text_) != std::string::npos) {
            auto act = std::move(whileOpen_);
            whileOpen_ = nullptr;
            act();
            opened_ = true;
        }
        return script_.ShowBox(r);
    }
    std::optional<int> AnswerDialog(QDialog& dlg, int templateId) override { return script_.AnswerDialog(dlg, templateId); }
    plat::ui::ChooserResult Choose(const plat::ui::ChooserRequest& r) override { return script_.Choose(r); }
    void Beep(plat::ui::UINT type) override { script_.Beep(type); }
    bool CtrlHeld() override { return script_.CtrlHeld(); }
    bool Opened() const { return opened_; }

private:
    plat::ui::ScriptedBackend& script_;
    std::string text_;
    std::function<void()> whileOpen_;
    bool opened_ = false;
};

}  // namespace

// The Mode bar's Local while the plant's Trend measures asks its question;
// before anyone answers it, the plant asks for a degas, its Trend stops and
// the degas begins. Yes then ends the degas through its own end: the unit
// leaves degas ("DG000", "F0", "DM0"), the plant reads its degas-complete
// word 0, and the window goes back to its Trend recipe in Local with the
// plant's request dropped, so that the operator's start measures.
TEST_F(DegasProgram, LocalQuestionOpenWhenThePlantsDegasBeginsEndsTheDegasThroughItsEnd) {
    ASSERT_NO_FATAL_FAILURE(underThePlant());
    CVarnixMVXDoc& d = window(1)->Document();
    set("set D112=7");
    bool began = false;
    ActWhileBoxOpen backend(prompts, "would you like to change to Local mode?", [&] {
        set("set D102=1");
        began = runInSteps([&] { return countCommand(1, "DG001") >= 1 && unit().degasMode; }, 90, 1000);
    });
    plat::ui::SetPromptBackend(&backend);
    prompts.PushAnswer(plat::ui::IDYES);
    const bool clicked = clickMode(sensorwindow::ID_LOCAL_MODE);
    plat::ui::SetPromptBackend(&prompts);
    ASSERT_TRUE(clicked);
    ASSERT_TRUE(backend.Opened()) << "Local asked no question";
    ASSERT_TRUE(began) << ::testing::PrintToString(sim.commands(1));

    ASSERT_TRUE(runInSteps([&] { return view::Extra(d).DegasStartTime == 0 && !unit().degasMode; }, 60, 1000))
        << ::testing::PrintToString(sim.commands(1));
    runInSteps([] { return false; }, 5, 1000);
    EXPECT_EQ(d.RemoteModeFlag, 0);
    EXPECT_FALSE(unit().filament);
    EXPECT_EQ(unit().degasCode, 0);
    EXPECT_FALSE(unit().measuring);
    EXPECT_GE(countCommand(1, "DM0"), 1) << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(KavletGetData('D', kDegasComplete), 0);
    EXPECT_EQ(sensorwindow::Automation(d).DegasState, 0);
    EXPECT_EQ(d.DegasRequestFlag, 0);
    EXPECT_EQ(d.MeasurementMode, recipes::ModeTrend);
    EXPECT_FALSE(sensorwindow::Holder(d).Holder().has_value());
    EXPECT_TRUE(prompts.HeldBoxes().empty());

    // The operator's start measures.
    set("set D102=0");
    ASSERT_TRUE(clickFil());
    runInSteps([&] { return unit().filament; }, 10, 1000);
    ASSERT_TRUE(menu(sensorwindow::ID_MEASUREMENT_START_STOP));
    ASSERT_TRUE(runUntil([&] { return measuring() && unit().measuring && d.RecordCount >= 2; }, 40))
        << ::testing::PrintToString(sim.commands(1));
}

// The plant's sequence holds the unit between its runs: the plant's degas
// word stops the Trend run, which gives the unit back first; the switch to
// the Degas recipe holds the unit as the plant's step and hands it to the
// degas run; after the plant's stop the way back to the Trend recipe holds
// it again, and the plant's next run takes it once that has let go.
TEST_F(DegasProgram, PlantsStepHoldsTheUnitBetweenItsRuns) {
    ASSERT_NO_FATAL_FAILURE(underThePlant());
    CVarnixMVXDoc& d = window(1)->Document();
    std::vector<std::string> trace;
    sensorwindow::UnitHolder& holder = sensorwindow::Holder(d);
    holder.Trace = [&trace](const std::string& line) { trace.push_back(line); };
    set("set D112=7");
    ASSERT_NO_FATAL_FAILURE(plantAsksForADegas());
    ASSERT_TRUE(runInSteps([&] { return countCommand(1, "DG001") >= 1; }, 90, 1000))
        << ::testing::PrintToString(sim.commands(1));
    EXPECT_TRUE(holder.Holds(sensorwindow::HolderKind::Degas));
    // The plant's stop of its degas; the run ends 30 s later.
    set("set D102=2");
    ASSERT_TRUE(runInSteps([&] { return sensorwindow::Automation(d).DegasState == 0 && d.MeasurementMode == recipes::ModeTrend; },
                           90, 1000))
        << ::testing::PrintToString(sim.commands(1));
    set("set D102=0");
    ASSERT_TRUE(runUntil([&] { return measuring() && unit().measuring; }, app.WaitTime + 30))
        << ::testing::PrintToString(sim.commands(1));
    holder.Trace = nullptr;

    const auto at = [&](const std::string& prefix, std::size_t from = 0) {
        for (std::size_t i = from; i < trace.size(); ++i)
            if (trace[i].rfind(prefix, 0) == 0)
                return i;
        return trace.size();
    };
    const std::string all = ::testing::PrintToString(trace);
    const std::size_t runEnded = at("Run ended");
    const std::size_t switchTook = at("Plant step took");
    const std::size_t switchEnded = at("Plant step ended: Done", switchTook);
    const std::size_t degasTook = at("Degas took", switchEnded);
    const std::size_t degasEnded = at("Degas ended", degasTook);
    const std::size_t backTook = at("Plant step took", degasEnded);
    const std::size_t backEnded = at("Plant step ended: Done", backTook);
    const std::size_t nextRun = std::min(at("Settling start took", backEnded), at("Run took", backEnded));
    ASSERT_LT(runEnded, switchTook) << all;
    ASSERT_LT(switchTook, switchEnded) << all;
    ASSERT_LT(switchEnded, degasTook) << all;
    ASSERT_LT(degasTook, degasEnded) << all;
    ASSERT_LT(degasEnded, backTook) << all;
    ASSERT_LT(backTook, backEnded) << all;
    EXPECT_LT(backEnded, nextRun) << all;
    EXPECT_EQ(KavletGetData('D', kDegasComplete), 0);
    EXPECT_EQ(statusBits() & kDegasFailedBit, 0);
}
