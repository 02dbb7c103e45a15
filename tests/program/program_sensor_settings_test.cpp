// A connected sensor's window sends its ANY mass number and FC sensitivity
// factor to the simulated unit through the menu commands, and edits and
// shows the He calibration settings.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include <QPointer>
#include <algorithm>

#include "program/corvane_program.h"
#include "program/program_connect.h"
#include "program/program_services.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "platform/core/ini_file.h"
#include "platform/ui/frame_extras.h"
#include "platform/ui/prompts.h"
#include "resources/calibration_setting_resources.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/sensor_link.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/fc_settings.h"
#include "sensorwindow/he_settings.h"
#include "sensorwindow/unit_holder.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"

using sensorwindow::CChildFrame;

namespace {

class SensorSettingsProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("sensorsettings"));
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypeCount = 1;
        connecttest::MakeScanRecipe(app.Recipe(60), 0, 1, 100);
        useSensor(1, 0, 60);
        loopbackAddresses();
        ASSERT_TRUE(startSim(1, 7));
        services->ConnectSensor(1);
        ASSERT_NE(window(), nullptr);
        shots = std::getenv("CORVANE_SCREENSHOTS");
    }
    // The frames the window sent from now on.
    std::vector<std::string> sentSince(std::size_t mark) {
        const auto all = sim.commands(1);
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
    }
    std::vector<std::string> boxes() {
        std::vector<std::string> out;
        for (auto& r : prompts.Records())
            if (r.kind == plat::ui::PromptRecord::Kind::Box)
                out.push_back(r.text);
        prompts.ClearRecords();
        return out;
    }
    void shoot(QWidget* w, const char* name) {
        if (shots)
            EXPECT_TRUE(uitest::grabToPng(w, std::string(shots) + "/" + name));
    }

    const char* shots = nullptr;
};

}  // namespace

// The sensor window closed while the Sensitivity Factor dialog is open:
// the exchange holds the unit in command mode 0, and the close ends it
// first: "CM2" reaches the unit once, before the close's "DC".
TEST_F(SensorSettingsProgram, FcDialogCutByTheWindowsCloseReturnsTheCommandMode) {
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().fcDigits = "01004"; });
    auto* frame = program->Frame();
    QPointer<CChildFrame> w = window();
    ASSERT_TRUE(frame->QueryCommand(sensorwindow::ID_FC_SENSITIVITY).enabled);
    const std::size_t mark = sim.commands(1).size();
    bool closed = false;
    prompts.PushDialogAction([&](QDialog&) {
        closed = plat::ui::RequestClose(w);
        return plat::ui::IDOK;
    });
    EXPECT_TRUE(frame->ClickMenu(sensorwindow::ID_FC_SENSITIVITY));
    ASSERT_TRUE(closed);
    ASSERT_TRUE(waitFor([&] { uitest::flushDeletes(); return w.isNull(); }, 20000));
    const std::vector<std::string> v = sentSince(mark);
    const auto dc = std::find(v.begin(), v.end(), "DC");
    ASSERT_NE(dc, v.end()) << ::testing::PrintToString(v);
    EXPECT_EQ(std::count(v.begin(), dc, "CM2"), 1) << ::testing::PrintToString(v);
    EXPECT_EQ(std::count_if(v.begin(), v.end(), [](const std::string& c) { return c.rfind("CD0", 0) == 0; }), 0)
        << "nothing sent from a dialog the close ended: " << ::testing::PrintToString(v);
    EXPECT_NE(sim.unitState(1).commandMode, 0);
}

// The unit does not take the exchange's closing "CM2": it is still in
// command mode 0, so the exchange keeps the unit, told once, and asks again
// until the unit takes it; nothing else reaches the unit meanwhile and the
// switches stay grey. Refused, the unit's answer; unanswered, a lost link,
// whose return brings the unit back only after that "CM2".
TEST_F(SensorSettingsProgram, FcClosingCm2NotTakenKeepsTheUnitUntilItIsBack) {
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().fcDigits = "01004"; });
    auto* frame = program->Frame();
    CChildFrame* w = window();
    sensorwindow::UnitHolder& holder = sensorwindow::Holder(w->Document());
    for (const auto kind : {sensorsim::FaultKind::Nak, sensorsim::FaultKind::NoReply}) {
        const bool refused = kind == sensorsim::FaultKind::Nak;
        SCOPED_TRACE(refused ? "refused" : "unanswered");
        ASSERT_TRUE(frame->QueryCommand(sensorwindow::ID_FC_SENSITIVITY).enabled);
        prompts.ClearRecords();
        const std::size_t mark = sim.commands(1).size();
        sim.addFault({1, "CM2", kind, -1});
        prompts.PushAnswer(plat::ui::IDCANCEL);
        EXPECT_TRUE(frame->ClickMenu(sensorwindow::ID_FC_SENSITIVITY));
        // Told once; the unit still in command mode 0, held by the exchange.
        const std::vector<std::string> told = boxes();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("CorvaneRGA Standard"), std::string::npos) << told[0];
        EXPECT_EQ(sim.unitState(1).commandMode, 0);
        EXPECT_TRUE(holder.Holds(sensorwindow::HolderKind::SensitivityFactor));
        EXPECT_EQ(w->Document().CommandsSuspendedFlag.load() != 0, !refused);
        frame->UpdateCommandUI();
        EXPECT_FALSE(w->QueryCommand(sensorwindow::ID_FILAMENT_ON_OFF).enabled);
        EXPECT_FALSE(w->QueryCommand(sensorwindow::IDC_FIL).enabled);
        EXPECT_FALSE(w->QueryCommand(sensorwindow::ID_FC_SENSITIVITY).enabled);
        // The unit takes "CM2" again: the next ask brings it back, quietly.
        const std::size_t before = sim.commands(1).size();
        sim.clearFaults();
        ASSERT_TRUE(waitFor([&] { return holder.Free(); }, 20000));
        EXPECT_NE(sim.unitState(1).commandMode, 0);
        EXPECT_TRUE(boxes().empty());
        const std::vector<std::string> after = sentSince(before);
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.front(), "CM2") << ::testing::PrintToString(sentSince(mark));
        for (const auto& c : sentSince(mark))
            EXPECT_TRUE(c == "CM0" || c == "DP2" || c == "CM2" || c == "ES") << c << " reached a unit in command mode 0";
        // The next command: after a lost link the unit is brought back first.
        const std::size_t next = sim.commands(1).size();
        ASSERT_TRUE(switchOn(w));
        const std::vector<std::string> v = sentSince(next);
        ASSERT_FALSE(v.empty());
        if (refused)
            EXPECT_EQ(std::count(v.begin(), v.end(), "SP"), 0) << ::testing::PrintToString(v);
        else
            EXPECT_EQ(v.front(), "SP") << ::testing::PrintToString(v);
        ASSERT_TRUE(w->SwitchFilamentOff());
    }
}

TEST_F(SensorSettingsProgram, FcFactorReachesTheUnitBetweenCm0AndCm2) {
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().fcDigits = "01004"; });
    app.Sensor[1].SensFCCalibFirst = 1;
    window()->Document().PressureUnit = 1;   // Torr
    auto* frame = program->Frame();
    ASSERT_TRUE(frame->QueryCommand(sensorwindow::ID_FC_SENSITIVITY).enabled);
    const std::size_t mark = sim.commands(1).size();
    prompts.PushDialogAction([this](QDialog& q) {
        auto& d = dynamic_cast<sensorwindow::CDlgFcCalibLocal&>(q);
        // First calibration of a family-1 head in Torr against the unit's 1.00e+4.
        EXPECT_EQ(d.GetDlgItemText(res::IDC_FC_UNIT), "Torr");
        EXPECT_EQ(std::stod(d.GetDlgItemText(res::IDC_FC_PRESSURE)), 3.75e-5);
        EXPECT_EQ(std::stod(d.GetDlgItemText(res::IDC_FC_CURRENT)), 5e-7);
        shoot(&d, "fc-sensitivity-dialog.png");
        d.SetDlgItemText(res::IDC_FC_PRESSURE, "3.75e-6");
        d.SetDlgItemText(res::IDC_FC_CURRENT, "1e-9");
        return plat::ui::IDOK;
    });
    EXPECT_TRUE(frame->ClickMenu(sensorwindow::ID_FC_SENSITIVITY));
    EXPECT_EQ(sentSince(mark), (std::vector<std::string>{"CM0", "DP2", "CD05005", "CM2"}));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(app.Sensor[1].SensFCCalibFirst, 0);
    EXPECT_NEAR(window()->Document().AmpToPaFc, 5e5, 1);
    // The unit answers "DP2" with the factor it was sent.
    std::string reply;
    ASSERT_TRUE(window()->ReadSensorMultiLine("DP2", reply));
    EXPECT_NE(reply.find("CD(FC)=05005"), std::string::npos);

    // Cancel: nothing between the two mode commands.
    const std::size_t mark2 = sim.commands(1).size();
    prompts.PushAnswer(plat::ui::IDCANCEL);
    EXPECT_TRUE(frame->ClickMenu(sensorwindow::ID_FC_SENSITIVITY));
    EXPECT_EQ(sentSince(mark2), (std::vector<std::string>{"CM0", "DP2", "CM2"}));

    // A unit whose reply has no factor field: "DP2 Failed!!", no dialog.
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().fcDigits.clear(); });
    const std::size_t mark3 = sim.commands(1).size();
    EXPECT_TRUE(frame->ClickMenu(sensorwindow::ID_FC_SENSITIVITY));
    EXPECT_EQ(sentSince(mark3), (std::vector<std::string>{"CM0", "DP2", "CM2"}));
    EXPECT_EQ(boxes(), std::vector<std::string>{"DP2 Failed!!"});
    EXPECT_EQ(prompts.PendingAnswers(), 0u);

    // The filament on greys the command.
    ASSERT_TRUE(switchOn(window()));
    EXPECT_FALSE(frame->QueryCommand(sensorwindow::ID_FC_SENSITIVITY).enabled);
    EXPECT_TRUE(frame->QueryCommand(sensorwindow::ID_ANY_MASS_NUMBER).enabled);
}

TEST_F(SensorSettingsProgram, AnyMassNumberIsSentAndKept) {
    auto* frame = program->Frame();
    app.Sensor[1].ANYMassNo = 44;
    const std::size_t mark = sim.commands(1).size();
    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<CDlgANYMass&>(q);
        EXPECT_EQ(d.GetDlgItemText(1560), "44");
        d.SetDlgItemText(1560, "7");
        return plat::ui::IDOK;
    });
    EXPECT_TRUE(frame->ClickMenu(sensorwindow::ID_ANY_MASS_NUMBER));
    EXPECT_EQ(sentSince(mark), std::vector<std::string>{"AM007"});
    int kept = 0;
    sim.withSensor(1, [&](sensorsim::SimSensor& s) { kept = s.state().anyMass; });
    EXPECT_EQ(kept, 7);
    EXPECT_EQ(app.Sensor[1].ANYMassNo, 7);
    // The settings lock greys the four commands.
    app.SettingsLocked = 1;
    for (int id : {sensorwindow::ID_ANY_MASS_NUMBER, sensorwindow::ID_FC_SENSITIVITY,
                   sensorwindow::ID_HE_INITIAL_VALUE, sensorwindow::ID_HE_CONDITIONS})
        EXPECT_FALSE(frame->QueryCommand(id).enabled) << id;
    app.SettingsLocked = 0;
    EXPECT_TRUE(frame->QueryCommand(sensorwindow::ID_HE_CONDITIONS).enabled);
}

// The sensor window closed, and its deletion let through, while one of its
// settings dialogs is open: the dialog goes with the window (a dialog on
// the stack would be freed twice), nothing is sent or stored for it, and
// the close ends as usual.
struct OpenSettingsDialog {
    const char* name;
    int command;
    int editId;          // a field the operator changed before the close
    const char* typed;
};

class SettingsDialogOverAClose : public SensorSettingsProgram,
                                 public ::testing::WithParamInterface<OpenSettingsDialog> {};

TEST_P(SettingsDialogOverAClose, GoesWithItsWindowAndNothingIsKept) {
    const OpenSettingsDialog& c = GetParam();
    auto* frame = program->Frame();
    QPointer<CChildFrame> w = window();
    const auto stored = [&](const char* key) {
        return plat::IniDocument::load(app.ProgramFolder + "HeProof.INI").getString("Sensor1", key, "none");
    };
    const std::string initialBefore = stored("InitialIon"), hoursBefore = stored("SemAdjTime1");
    ASSERT_TRUE(frame->QueryCommand(c.command).enabled);
    const std::size_t mark = sim.commands(1).size();
    bool closed = false;
    QPointer<QDialog> dialog;
    prompts.PushDialogAction([&](QDialog& q) {
        dialog = &q;
        if (auto* d = dynamic_cast<plat::ui::Dialog*>(&q))
            d->SetDlgItemText(c.editId, c.typed);
        closed = plat::ui::RequestClose(w);
        // What the event loop does meanwhile, deferred deletions included.
        uitest::flushDeletes();
        return plat::ui::IDOK;
    });
    EXPECT_TRUE(frame->ClickMenu(c.command));
    ASSERT_TRUE(closed);
    ASSERT_TRUE(waitFor([&] { uitest::flushDeletes(); return w.isNull(); }, 20000));
    EXPECT_TRUE(dialog.isNull());
    const std::vector<std::string> v = sentSince(mark);
    EXPECT_NE(std::find(v.begin(), v.end(), "DC"), v.end()) << ::testing::PrintToString(v);
    EXPECT_EQ(std::count_if(v.begin(), v.end(), [](const std::string& x) { return x.rfind("AM", 0) == 0; }), 0)
        << "nothing sent from a dialog whose window closed: " << ::testing::PrintToString(v);
    EXPECT_NE(app.Sensor[1].ANYMassNo, 7);
    EXPECT_EQ(stored("InitialIon"), initialBefore) << "a closed window's He value was stored";
    EXPECT_EQ(stored("SemAdjTime1"), hoursBefore) << "a closed window's He hours were stored";
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, SettingsDialogOverAClose,
    ::testing::Values(OpenSettingsDialog{"AnyMassNumber", sensorwindow::ID_ANY_MASS_NUMBER, 1560, "7"},
                      OpenSettingsDialog{"HeInitialValue", sensorwindow::ID_HE_INITIAL_VALUE, res::IDC_HE_MANTISSA, "2"},
                      OpenSettingsDialog{"HeConditions", sensorwindow::ID_HE_CONDITIONS, res::IDC_HE_HOUR1, "13"}),
    [](const ::testing::TestParamInfo<OpenSettingsDialog>& i) { return std::string(i.param.name); });

TEST_F(SensorSettingsProgram, HeSettingsDialogsAndTheStateWindow) {
    auto* frame = program->Frame();
    CChildFrame* w = window();
    auto& st = w->Document().Extension<sensorconnect::ConnectDocState>();
    st.InitialIon = 3.5e-9f;
    st.SetDate = "2024/02/29";
    prompts.PushDialogAction([this](QDialog& q) {
        auto& d = dynamic_cast<sensorwindow::CDlgSemAdjInit&>(q);
        EXPECT_EQ(d.GetDlgItemText(res::IDC_HE_YEAR), "2024");
        EXPECT_EQ(d.GetDlgItemText(res::IDC_HE_DAY), "29");
        EXPECT_EQ(std::stod(d.GetDlgItemText(res::IDC_HE_MANTISSA)), 3.5);
        EXPECT_EQ(d.GetDlgItemText(res::IDC_HE_EXPONENT), "9");
        shoot(&d, "he-initial-value-dialog.png");
        d.SetDlgItemText(res::IDC_HE_MANTISSA, "2");
        return plat::ui::IDOK;
    });
    EXPECT_TRUE(frame->ClickMenu(sensorwindow::ID_HE_INITIAL_VALUE));
    EXPECT_NEAR(st.InitialIon, 2e-9f, 1e-15f);
    const plat::IniDocument ini = plat::IniDocument::load(app.ProgramFolder + "HeProof.INI");
    EXPECT_EQ(ini.getString("Sensor1", "InitialIon", ""), "2.00e-009");

    prompts.PushDialogAction([this](QDialog& q) {
        auto& d = dynamic_cast<sensorwindow::CDlgSemAdjCond&>(q);
        EXPECT_EQ(d.GetDlgItemText(res::IDC_HE_INITIAL_TEXT), "2.00e-009 A");
        EXPECT_EQ(d.GetDlgItemText(res::IDC_HE_DATE_TEXT), "2024/02/29");
        shoot(&d, "he-conditions-dialog.png");
        d.SetDlgItemText(res::IDC_HE_HOUR1, "13");
        return plat::ui::IDOK;
    });
    EXPECT_TRUE(frame->ClickMenu(sensorwindow::ID_HE_CONDITIONS));
    EXPECT_EQ(st.SemAdjTime[0], 13);
    EXPECT_EQ(plat::IniDocument::load(app.ProgramFolder + "HeProof.INI").getString("Sensor1", "SemAdjTime1", ""),
              "13");

    // Timer 13 shows and refreshes the state window until it is stopped.
    w->StartSemAdjustTimer();
    ASSERT_TRUE(waitFor([&] { return w->SemAdjustStatusWindow() != nullptr; }, 3000));
    auto* stat = qobject_cast<sensorwindow::CDlgSemAdjStat*>(w->SemAdjustStatusWindow());
    ASSERT_NE(stat, nullptr);
    EXPECT_EQ(stat->GetWindowText(), "State of He sensitivity proofreading  Sensor 1");
    EXPECT_EQ(stat->GetDlgItemText(res::IDC_HE_STAT_MASS), "4");
    const std::string first = stat->GetDlgItemText(res::IDC_HE_STAT_TIME);
    EXPECT_TRUE(waitFor([&] { return stat->GetDlgItemText(res::IDC_HE_STAT_TIME) != first; }, 3000));
    waitFor([] { return false; }, 200);
    shoot(stat, "he-state-window.png");
    w->StopSemAdjustTimer();
    w->CloseSemAdjustStatus();
    uitest::flushDeletes();
    EXPECT_EQ(w->SemAdjustStatusWindow(), nullptr);
    waitFor([] { return false; }, 1300);
    EXPECT_EQ(w->SemAdjustStatusWindow(), nullptr);
}
