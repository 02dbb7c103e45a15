// The link's return, in the program on the shipped folder against the
// simulated unit: a unit that restarted at its power-on settings while its
// link was down is brought back, before anything else is sent to it, to
// what the program shows: stopped, out of degas, its SEM off and known to be
// off, its connect handshake, conditions and recipe downloaded again. Until
// then nothing polls it, and the next start (the operator's FIL and MES, or
// the plant's after Local and Remote) measures with the recipe's settings:
// the unit's own settings read back equal those before the restart, and
// m/z 28 reads what it read before. A maintenance adjustment cut by a lost
// link leaves no command mode 0 and no RF behind once the link is back.
#include <gtest/gtest.h>

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "calibration/unit_maintenance.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "plant/plc_interface.h"
#include "platform/ui/prompts.h"
#include "program/unit_service_commands.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/window_commands.h"
#include "tests/program/plc_image_program.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"

using sensorwindow::CChildFrame;

namespace {

// The shipped TVL100M (type 0) Trend recipe.
constexpr int kShippedTrend = 62;
// Sensor 1's plant words.
constexpr int kPressure = 100, kValve = 101, kStatus = 110;

class LinkReturnProgram : public testsupport::PlcImageProgram {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startOnImage("linkreturn"));
        program->createLogs();
    }
    // Sensor 1 on the shipped Trend, its filament lit, and its start's
    // "ST" met by `fault`: the start ends with its Communication error box.
    void startMetBy(sensorsim::FaultKind fault) {
        useSensor(1, 0, kShippedTrend);
        ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
        CChildFrame* w = window(1);
        ASSERT_TRUE(clickFil());
        ASSERT_TRUE(runInSteps(clock, [&] { return sim.unitState(1).filament; }, 10, 100));
        faultCommands(1, "ST", fault);
        ASSERT_TRUE(menu(sensorwindow::ID_MEASUREMENT_START_STOP));
        ASSERT_TRUE(runInSteps(clock, [&] { return boxShown("Communication error") && stopped() && !w->MesChecked(); }, 60, 100))
            << ::testing::PrintToString(sim.commands(1));
    }
    // The newest record's m/z 28 value.
    float mass28() {
        CVarnixMVXDoc& d = window(1)->Document();
        const auto& st = d.Extension<sensorconnect::ConnectDocState>();
        int index = -1, k = 0;
        for (int m = 0; m < 20 && index < 0; ++m) {
            if (!st.MeasuredChannelFlag[std::size_t(m)])
                continue;
            if (st.OrderedMass[std::size_t(m)] == 28)
                index = k;
            ++k;
        }
        const CMVXData* r = d.RecordCount > 0 ? d.Records[d.RecordCount - 1] : nullptr;
        return r && index >= 0 ? r->Value(index) : 0.0f;
    }
    // The link drops while the unit measures, long enough to be taken as
    // lost; the unit restarts at its power-on settings meanwhile; the link
    // comes back. Nothing is sent to the unit while its link is lost and
    // nobody asks for it.
    void linkLostAndUnitRestarted() {
        dropLink();
        ASSERT_TRUE(runUntil([&] { return boxShown("Communication error Sensor 1") && stopped(); }, 60))
            << ::testing::PrintToString(sim.commands(1));
        ASSERT_NE(window(1)->Document().CommandsSuspendedFlag.load(), 0);
        sim.restartUnit(1);
        ASSERT_FALSE(sim.unitState(1).measuring);
        ASSERT_EQ(sim.unitState(1).emissionCode, -1) << "the unit is at its power-on settings";
        sim.clearFaults();
        sim.clearReceived();
        runUntil([] { return false; }, 20);
        EXPECT_TRUE(sim.commands(1).empty()) << "asked while its link was lost: "
                                             << ::testing::PrintToString(sim.commands(1));
        prompts.ClearRecords();
    }
    // The run after the return is under way: its SEM has settled and a
    // record with m/z 28 has come in since.
    bool settled() { return sim.unitState(1).sem && mass28() > 0.0f; }
    // The unit measures again with what it had before the restart.
    void checkBroughtBack(const sensorsim::UnitSnapshot& before, float mass28Before) {
        const sensorsim::UnitSnapshot u = sim.unitState(1);
        EXPECT_TRUE(u.measuring);
        EXPECT_EQ(u.restarts, before.restarts + 1);
        EXPECT_EQ(u.emissionCode, before.emissionCode);
        EXPECT_EQ(u.faradayCup, before.faradayCup);
        EXPECT_EQ(u.sem, before.sem) << "the SEM as before the restart";
        EXPECT_EQ(u.semVoltage, before.semVoltage);
        EXPECT_EQ(u.measurementGroup, before.measurementGroup);
        EXPECT_EQ(u.lastRecipe, before.lastRecipe) << "the recipe downloaded again";
        EXPECT_EQ(u.commandMode, 2);
        EXPECT_FALSE(u.degasMode);
        const float now = mass28();
        EXPECT_GT(mass28Before, 0.0f);
        EXPECT_LT(std::fabs(std::log10(double(now) / double(mass28Before))), 0.5)
            << "m/z 28 read " << mass28Before << " before and " << now << " after";
        // Before the start, the unit was brought back: its recipe went out
        // before the first "F1" or "ST".
        const std::vector<std::string> c = sim.commands(1);
        const auto recipe = std::find(c.begin(), c.end(), before.lastRecipe);
        const auto firstOn = std::find_if(c.begin(), c.end(), [](const std::string& x) { return x == "F1" || x == "ST"; });
        ASSERT_NE(recipe, c.end()) << ::testing::PrintToString(c);
        EXPECT_LT(recipe - c.begin(), firstOn - c.begin()) << ::testing::PrintToString(c);
        ASSERT_FALSE(c.empty());
        EXPECT_EQ(c.front(), "SP") << "the link's return is answered by a stop first: " << ::testing::PrintToString(c);
    }
};

// The operator's Trend in Local: FIL and MES after the link's return.
TEST_F(LinkReturnProgram, ARestartedUnitMeasuresWithTheRecipeAfterTheOperatorsStart) {
    useSensor(1, 0, kShippedTrend);
    ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
    CVarnixMVXDoc& d = window(1)->Document();
    ASSERT_TRUE(clickFil());
    ASSERT_TRUE(menu(sensorwindow::ID_MEASUREMENT_START_STOP));
    ASSERT_TRUE(runUntil([&] { return measuring() && d.RecordCount >= 2; }, 40))
        << ::testing::PrintToString(sim.commands(1));
    const sensorsim::UnitSnapshot before = sim.unitState(1);
    const float mass28Before = mass28();
    ASSERT_FALSE(before.lastRecipe.empty());

    ASSERT_NO_FATAL_FAILURE(linkLostAndUnitRestarted());

    ASSERT_TRUE(clickFil());
    ASSERT_TRUE(menu(sensorwindow::ID_MEASUREMENT_START_STOP));
    EXPECT_TRUE(runUntil([&] { return measuring() && sim.unitState(1).dataReplies >= 3 && d.RecordCount >= 2 && settled(); }, 40))
        << ::testing::PrintToString(sim.commands(1));
    checkBroughtBack(before, mass28Before);
}

// The plant's Trend in Remote: after Local and Remote the plant starts it.
TEST_F(LinkReturnProgram, ARestartedUnitMeasuresWithTheRecipeAfterThePlantsStart) {
    const plant::PlcAddressMap map = testsupport::sensor1PlantWords(kPressure, kValve, kStatus);
    ASSERT_NO_FATAL_FAILURE(connectUnderThePlant(map, kShippedTrend, true));
    CVarnixMVXDoc& d = window(1)->Document();
    const sensorsim::UnitSnapshot before = sim.unitState(1);
    const float mass28Before = mass28();
    ASSERT_FALSE(before.lastRecipe.empty());

    ASSERT_NO_FATAL_FAILURE(linkLostAndUnitRestarted());

    prompts.PushAnswer(plat::ui::IDYES);
    ASSERT_TRUE(clickMode(sensorwindow::ID_LOCAL_MODE));
    prompts.PushAnswer(plat::ui::IDYES);
    ASSERT_TRUE(clickMode(sensorwindow::ID_REMOTE_MODE));
    ASSERT_EQ(d.RemoteModeFlag, 1);
    EXPECT_TRUE(runUntil([&] { return measuring() && sim.unitState(1).dataReplies >= 3 && d.RecordCount >= 2 && settled(); },
                         app.WaitTime + 60))
        << ::testing::PrintToString(sim.commands(1));
    checkBroughtBack(before, mass28Before);
}

// The maintenance window's FC offset adjustment (command mode 0, RF on,
// "GC1") cut by a lost link: its own end cannot reach the unit. Once the
// link is back, closing the window leaves the unit in its command mode 2,
// RF off and no adjustment running, and the next start measures.
TEST_F(LinkReturnProgram, AnAdjustmentCutByALostLinkLeavesNoCommandModeZeroNorRf) {
    useSensor(1, 0, kShippedTrend);
    ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
    CVarnixMVXDoc& d = window(1)->Document();
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().adjustReads = 100000; });
    ASSERT_TRUE(menu(sensorwindow::ID_UNIT_MAINTENANCE));
    QPointer<calib::CDlgSensUnitMaint> maint = startup::UnitMaintenanceWindowOf(*window(1));
    ASSERT_TRUE(maint);
    prompts.PushAnswer(plat::ui::IDOK);  // the pressure is low
    ASSERT_TRUE(uitest::click(maint, calib::IDC_ADJUST_FC));
    ASSERT_TRUE(runUntil([&] { return countCommand(1, "GC1") >= 1; }, 10));
    ASSERT_EQ(sim.unitState(1).commandMode, 0);
    ASSERT_TRUE(sim.unitState(1).rf);

    dropLink();
    ASSERT_TRUE(runUntil([&] { return boxShown("Communication error"); }, 90))
        << ::testing::PrintToString(sim.commands(1));
    runUntil([] { return false; }, 5);
    sim.clearFaults();
    sim.clearReceived();
    runUntil([] { return false; }, 5);

    // The link is back; the operator closes the maintenance window.
    maint = startup::UnitMaintenanceWindowOf(*window(1));
    ASSERT_TRUE(maint);
    ASSERT_TRUE(uitest::click(maint, plat::ui::IDCANCEL));
    ASSERT_TRUE(runUntil([&] { return startup::UnitMaintenanceWindowOf(*window(1)) == nullptr; }, 30));
    runUntil([] { return false; }, 3);
    const sensorsim::UnitSnapshot u = sim.unitState(1);
    EXPECT_EQ(u.commandMode, 2) << ::testing::PrintToString(sim.commands(1));
    EXPECT_FALSE(u.rf) << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(u.adjustment, 0) << ::testing::PrintToString(sim.commands(1));

    ASSERT_TRUE(clickFil());
    ASSERT_TRUE(menu(sensorwindow::ID_MEASUREMENT_START_STOP));
    EXPECT_TRUE(runUntil([&] { return measuring() && sim.unitState(1).dataReplies >= 3 && d.RecordCount >= 2; }, 40))
        << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(sim.unitState(1).commandMode, 2);
}

// A start whose "ST" got no reply at all: the unit may have taken it and
// measure on, unseen. The link is taken as lost: whatever goes to the unit
// next is preceded by the link's return, a stop first; the next start then
// measures.
TEST_F(LinkReturnProgram, AStartWithoutAnyReplyIsALostLinkAndTheNextStartStopsTheUnitFirst) {
    ASSERT_NO_FATAL_FAILURE(startMetBy(sensorsim::FaultKind::NoReply));
    CChildFrame* w = window(1);
    CVarnixMVXDoc& d = w->Document();
    // Only "ST" goes unanswered here: the first command after it (the
    // failed start's own SEM off) finds the unit again, and its link's
    // return stops the unit before that command goes out.
    {
        const std::vector<std::string> c = sim.commands(1);
        const auto lastStart = std::find(c.rbegin(), c.rend(), "ST");
        ASSERT_NE(lastStart, c.rend()) << ::testing::PrintToString(c);
        const auto next = lastStart.base();
        ASSERT_NE(next, c.end()) << ::testing::PrintToString(c);
        EXPECT_EQ(*next, "SP") << "the unit is stopped first after a start nobody answered: "
                               << ::testing::PrintToString(c);
    }
    sim.clearFaults();
    sim.clearReceived();
    prompts.ClearRecords();
    ASSERT_TRUE(menu(sensorwindow::ID_MEASUREMENT_START_STOP));
    EXPECT_TRUE(runInSteps(clock, [&] { return measuring() && sim.unitState(1).measuring && d.RecordCount >= 2; }, 40, 100))
        << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(d.Extension<sensorconnect::ConnectDocState>().LinkReturnPending, 0);
}

// A refused "ST" is an answer: the unit did not start and kept its
// settings. No link is lost, and the next start goes out as it is.
TEST_F(LinkReturnProgram, ARefusedStartLosesNoLink) {
    ASSERT_NO_FATAL_FAILURE(startMetBy(sensorsim::FaultKind::Nak));
    CChildFrame* w = window(1);
    CVarnixMVXDoc& d = w->Document();
    EXPECT_EQ(d.Extension<sensorconnect::ConnectDocState>().LinkReturnPending, 0);

    sim.clearFaults();
    sim.clearReceived();
    ASSERT_TRUE(menu(sensorwindow::ID_MEASUREMENT_START_STOP));
    EXPECT_TRUE(runInSteps(clock, [&] { return measuring() && sim.unitState(1).measuring && d.RecordCount >= 2; }, 40, 100))
        << ::testing::PrintToString(sim.commands(1));
    const std::vector<std::string> c = sim.commands(1);
    EXPECT_EQ(std::count(c.begin(), c.end(), "CN"), 0) << "no connect handshake again: " << ::testing::PrintToString(c);
}

}  // namespace
