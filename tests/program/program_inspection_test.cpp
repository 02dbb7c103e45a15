// The factory inspection program in the real program: with InspectionFlag a
// connected sensor's window has the inspection tool bar and bar, the
// commands run by id through the window, and LOCAL and TP_CALIB store their
// results in a SQLite result database.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <deque>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <QApplication>
#include <QPointer>
#include <QEventLoop>
#include <QTimer>
#include <optional>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "calibration/resolution_dialog.h"
#include "calibration/unit_maintenance.h"
#include "document/varnix_doc.h"
#include "inspection/inspection_dialogs.h"
#include "inspection/inspection_settings.h"
#include "inspection/inspection_steps.h"
#include "mainframe/main_frame.h"
#include "platform/core/ini_file.h"
#include "platform/ui/prompts.h"
#include "program/unit_service_commands.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/local_remote.h"
#include "sensorwindow/local_remote_frame.h"
#include "sensorwindow/unit_holder.h"
#include "sensorlink/connect/doc_handlers.h"
#include "sensorwindow/window_commands.h"
#include "tests/inspection/ostrel_db.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/ui_test_util.h"
#include "platform/core/clock.h"
#include "platform/ui/messages.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using sensorwindow::CChildFrame;
using sensorwindow::InspectActivity;

namespace {

constexpr int kLocal = 32982, kTpCalib = 32970;
constexpr int kTrendSlot = 65;

class InspectionProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("inspection"));
        app.InspectionFlag = 1;
        app.SensorTypes[0] = connecttest::MakeType(headType(), 1, 100, kTrendSlot);
        app.SensorTypeCount = 1;
        recipes::RecipeRecord& r = app.Recipe(kTrendSlot);
        connecttest::MakeTrendRecipe(r, 0, {{4, 1}, {18, 1}, {28, 1}, {32, 1}, {44, 1}});
        r.totalPressureOn = 1;
        r.dataSave = 0;
        r.trendEndMode = 1;
        r.trendEndMinutes = 60;
        useSensor(1, 0, kTrendSlot);
        app.Sensor[1].SaveFolder = dir + "/";
        ASSERT_NO_FATAL_FAILURE(connectActiveSensor1(1, 7));

        dbPath = dir + "/Ostrel.sqlite";
        ASSERT_TRUE(inspection::testing::MakeOstrelFile(dbPath, {1234}));
        std::ofstream(dir + "/ACCESS.INI") << "[ACCESS]\r\nFILE=" << dbPath << "\r\n";
    }
    // The connected head's type (its name gives the head's family).
    virtual const char* headType() const { return "PNQ100"; }
    CChildFrame& w() { return *window(1); }
    CVarnixMVXDoc& doc() { return w().Document(); }
    int state(InspectActivity a) { return w().Inspection().Of(a); }
    void checkAccess(const std::string& id) {
        plat::ui::DialogBar* bar = w().InspectionBar();
        ASSERT_NE(bar, nullptr);
        bar->CheckDlgButton(sensorwindow::IDC_ACCESS_CHECK, 1);
        w().ExecuteCommand(sensorwindow::IDC_ACCESS_CHECK);
        bar->SetDlgItemText(sensorwindow::IDC_ACCESS_ID, id);
    }
    void writeSettings(const std::string& section, const std::string& lines) {
        std::ofstream(dir + "/" + inspection::SettingsFileName(doc().SensorTypeNumber))
            << "[" << section << "]\r\n" << lines;
    }
    // Stops the step's measurement by hand once `recorded` holds.
    bool stopWhen(InspectActivity a, int waitState, const std::function<bool()>& recorded) {
        if (!waitFor([&] { return state(a) == waitState && doc().MeasuringFlag.load() && recorded(); }, 20000))
            return false;
        w().SwitchMeasurement(false);
        return waitFor([&] { return state(a) != waitState; }, 10000);
    }
    std::string dbPath;
};

// The shipped defaults with the inspection program switched on in the
// settings file, the shipped TVL100M connected.
class ShippedInspection : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(connectShippedTvl100m("inspectionshipped", [](plat::IniDocument& edit) {
            edit.setInt("Inspection", "InspectionFlag", 1);
        }));
        prompts.ClearRecords();
    }
    CChildFrame& w() { return *window(1); }
};

// The resolution window's button of the inspection bar opens the window,
// Close hides it, and the button shows it again.
TEST_F(ShippedInspection, ResolutionWindowOpensAgainAfterClose) {
    ASSERT_EQ(app.InspectionFlag, 1);
    plat::ui::ToolBar* bar = w().FindToolBar(sensorwindow::IDR_INSPECTION_BAR);
    ASSERT_NE(bar, nullptr);
    QPointer<calib::CDlgResolution> first;
    for (int round = 0; round < 3; ++round) {
        bar->UpdateButtons();
        ASSERT_TRUE(bar->Click(startup::kCmdInspectResolutionWindow)) << round;
        uitest::processEvents();
        calib::CDlgResolution* r = startup::ResolutionWindowOf(w());
        ASSERT_NE(r, nullptr) << round;
        EXPECT_TRUE(r->isVisible()) << round;
        EXPECT_EQ(w().Inspection().Of(InspectActivity::ResolutionWindow), 10) << round;
        if (round == 0)
            first = r;
        EXPECT_EQ(r, first.data()) << "one window per sensor window";
        ASSERT_TRUE(uitest::click(r, plat::ui::IDCANCEL)) << round;  // Close
        uitest::processEvents();
        EXPECT_FALSE(r->isVisible()) << round;
        EXPECT_EQ(w().Inspection().Of(InspectActivity::ResolutionWindow), 0) << round;
    }
    for (const auto& b : boxes())
        ADD_FAILURE() << b.caption << ": " << b.text;
}

// The RF panel holds the unit: an RF value it left on goes off ("RF0",
// then "R0") when the sensor window closes or File > Exit comes, before the
// unit is let go with "DC".
enum class RfPanelEnd { WindowClose, FileExit };
void PrintTo(RfPanelEnd e, std::ostream* os) { *os << (e == RfPanelEnd::WindowClose ? "WindowClose" : "FileExit"); }
class RfPanelLeftOn : public ShippedInspection, public ::testing::WithParamInterface<RfPanelEnd> {};

TEST_P(RfPanelLeftOn, RfGoesOffBeforeTheDisconnect) {
    plat::ui::ToolBar* bar = w().FindToolBar(sensorwindow::IDR_INSPECTION_BAR);
    ASSERT_NE(bar, nullptr);
    bar->UpdateButtons();
    ASSERT_TRUE(bar->Click(32966));   // RF panel
    uitest::processEvents();
    QPointer<inspection::CDlgInspectMach> panel = w().findChild<inspection::CDlgInspectMach*>();
    ASSERT_NE(panel, nullptr);
    const std::size_t mark = sim.commands(1).size();
    ASSERT_TRUE(uitest::click(panel.data(), 1029));   // RF2000
    ASSERT_TRUE(waitFor([&] { return (panel->GetDlgItemText(2643 + 0) == "ON") && sim.unitState(1).rf; }, 10000));
    switch (GetParam()) {
    case RfPanelEnd::WindowClose: w().SubWindow()->close(); break;
    case RfPanelEnd::FileExit: ASSERT_TRUE(program->Frame()->ClickMenu(57665)); break;
    }
    ASSERT_TRUE(waitFor([&] { const auto c = sim.commands(1); return !c.empty() && c.back() == "DC"; }, 60000));
    const auto all = sim.commands(1);
    const std::vector<std::string> sent(all.begin() + long(mark), all.end());
    const auto on = std::find(sent.begin(), sent.end(), "RF2000");
    ASSERT_NE(on, sent.end()) << ::testing::PrintToString(sent);
    const auto rf0 = std::find(on, sent.end(), "RF0");
    const auto r0 = std::find(on, sent.end(), "R0");
    const auto dc = std::find(on, sent.end(), "DC");
    EXPECT_LT(rf0, dc) << ::testing::PrintToString(sent);
    EXPECT_LT(r0, dc) << ::testing::PrintToString(sent);
    EXPECT_LT(rf0, r0) << ::testing::PrintToString(sent);
    EXPECT_FALSE(sim.unitState(1).rf);
    EXPECT_TRUE(panel.isNull() || !panel->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Ends, RfPanelLeftOn, ::testing::Values(RfPanelEnd::WindowClose, RfPanelEnd::FileExit),
                         [](const auto& i) { return i.param == RfPanelEnd::WindowClose ? "WindowClose" : "FileExit"; });

// The panel's 100 ms between "R1" and the value is a timer of the program's
// clock, not a sleep of the window thread: right after the click only "R1"
// has gone and no button takes a click; the value follows once the clock
// has moved on.
class RfPanelPause : public ShippedInspection {
protected:
    RfPanelPause() { plat::setClock(&clock); }
    ~RfPanelPause() override { plat::setClock(nullptr); }
    plat::ManualClock clock;
};

TEST_F(RfPanelPause, TheValueFollowsR1OnTheProgramsClock) {
    ASSERT_TRUE(w().ExecuteCommand(32966));
    QPointer<inspection::CDlgInspectMach> panel = w().findChild<inspection::CDlgInspectMach*>();
    ASSERT_NE(panel, nullptr);
    const std::size_t mark = sim.commands(1).size();
    ASSERT_TRUE(uitest::click(panel.data(), 1029));   // RF2000
    uitest::processEvents();
    EXPECT_EQ(commandsSince(mark), std::vector<std::string>{"R1"});
    for (int id : {1029, 1030, int(plat::ui::IDCANCEL)})
        EXPECT_FALSE(panel->GetDlgItem(id)->isEnabled()) << id;
    ASSERT_TRUE(runInSteps(clock, [&] { return (panel->GetDlgItemText(2643 + 0) == "ON"); }, 5, 50));
    EXPECT_EQ(commandsSince(mark), (std::vector<std::string>{"R1", "RF2000"}));
    EXPECT_TRUE(panel->GetDlgItem(1029)->isEnabled());
}

// The PARAMETER step of a fresh program folder, whose sensor save folder
// nobody has made yet: the step makes it and writes its log there. When the
// log still cannot be written (a file stands where the folder belongs), a
// box names the file.
TEST_F(ShippedInspection, ParameterLogOfAFreshFolder) {
    const std::string folder = app.Sensor[1].SaveFolder;
    ASSERT_EQ(folder, app.ProgramFolder + "S1/");
    struct Case {
        const char* name;
        bool fileInTheWay;
    };
    for (const Case c : {Case{"no folder yet", false}, Case{"a file in the folder's place", true}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        if (c.fileInTheWay)
            std::ofstream(folder.substr(0, folder.size() - 1)) << "not a folder";
        prompts.ClearRecords();
        prompts.PushAnswer(plat::ui::IDOK);   // the PARAMETER set-up keeps its text
        ASSERT_TRUE(w().ExecuteCommand(32981));
        ASSERT_TRUE(waitFor([&] { return w().Inspection().Of(InspectActivity::Parameter) == 0; }, 30000));
        // A failure's box comes once the step's tick has returned.
        waitFor([&] { return boxShown("File save error"); }, c.fileInTheWay ? 5000 : 300);
        std::vector<std::string> logs;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("S1_", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".log")
                logs.push_back(e.path().string());
        }
        std::vector<plat::ui::PromptRecord> errors;
        for (const auto& b : boxes())
            if (b.caption == "File save error")
                errors.push_back(b);
        if (c.fileInTheWay) {
            EXPECT_TRUE(logs.empty());
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].text.find(folder + "S1_"), std::string::npos) << errors[0].text;
            EXPECT_NE(errors[0].text.find(".log"), std::string::npos) << errors[0].text;
            std::filesystem::remove(folder.substr(0, folder.size() - 1));
        } else {
            ASSERT_EQ(logs.size(), 1u);
            EXPECT_NE(testsupport::readAll(logs[0]).find("DP"), std::string::npos);
            EXPECT_TRUE(errors.empty()) << errors[0].text;
        }
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<inspection::CDlgInspectParaResult*>(top))
                d->OnCancel();
    }
}

// A box that a person reads for a while: the start's refusal stays on the
// screen until `until` holds (the window's timers run meanwhile, as under a
// real box); every other request goes to the script.
class ReadingBoxes final : public plat::ui::PromptBackend {
public:
    ReadingBoxes(plat::ui::ScriptedBackend& script, std::string text, std::function<bool()> until)
        : script_(script), text_(std::move(text)), until_(std::move(until)) {
        plat::ui::SetPromptBackend(this);
    }
    ~ReadingBoxes() override { plat::ui::SetPromptBackend(&script_); }
    int ShowBox(const plat::ui::BoxRequest& r) override {
        if (r.text.find(text_) != std::string::npos) {
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (until_())
                    loop.quit();
            });
            poll.start(20);
            QTimer::singleShot(30000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return script_.ShowBox(r);
    }
    std::optional<int> AnswerDialog(QDialog& dlg, int templateId) override { return script_.AnswerDialog(dlg, templateId); }
    plat::ui::ChooserResult Choose(const plat::ui::ChooserRequest& r) override { return script_.Choose(r); }
    bool CtrlHeld() override { return script_.CtrlHeld(); }

private:
    plat::ui::ScriptedBackend& script_;
    std::string text_;
    std::function<bool()> until_;
};

// A LOCAL step whose "ST" the unit refuses, the operator's switch-on
// settings without the SEM: the step ends while the refusal's box is read,
// and the filament and RF it switched on cannot be switched off while the
// unit's commands are suspended. They go off once the commands resume, with
// nobody pressing anything more.
TEST_F(ShippedInspection, FilamentOfARefusedStartGoesOffOnceCommandsResume) {
    CVarnixMVXDoc& doc = w().Document();
    std::ofstream(app.SettingsFile(inspection::SettingsFileName(doc.SensorTypeNumber)))
        << "[LOCAL]\r\nRecipeNum=62\r\n";
    // The operator has set the shipped Trend recipe to end by itself, as
    // the LOCAL set-up asks.
    recipes::RecipeRecord& r = app.Recipe(62);
    ASSERT_EQ(r.mode, recipes::ModeTrend);
    r.dataSave = 0;
    r.trendEndMode = 1;
    r.trendEndMinutes = 60;
    doc.FilamentButtonOption[2] = 0;
    ASSERT_FALSE(sim.unitState(1).filament);
    sim.addFault({1, "ST", sensorsim::FaultKind::Nak, -1});
    plat::ui::ToolBar* bar = w().FindToolBar(sensorwindow::IDR_INSPECTION_BAR);
    ASSERT_NE(bar, nullptr);
    bar->UpdateButtons();
    prompts.PushAnswer(plat::ui::IDOK);   // the LOCAL set-up
    {
        ReadingBoxes reading(prompts, "in the ST command",
                             [&] { return w().Inspection().Of(InspectActivity::Local) == 0; });
        ASSERT_TRUE(bar->Click(kLocal));
        ASSERT_NE(w().Inspection().Of(InspectActivity::Local), 0);
        ASSERT_TRUE(waitFor([&] { return w().Inspection().Of(InspectActivity::Local) == 0; }, 40000))
            << "the step still waits in state " << w().Inspection().Of(InspectActivity::Local);
    }
    ASSERT_TRUE(boxShown("Communication error"));
    ASSERT_TRUE(doc.CommandsSuspendedFlag.load()) << "the refused start suspends the unit's commands";
    const sensorsim::UnitSnapshot cut = sim.unitState(1);
    ASSERT_TRUE(cut.filament && cut.rf) << "the step switched the unit on";

    // The unit is well again and its commands resume.
    sim.clearFaults();
    prompts.PushDialogAction([](QDialog&) { return plat::ui::IDOK; });
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorconnect::kCmdControlPanel));
    uitest::processEvents();
    ASSERT_EQ(doc.CommandsSuspendedFlag.load(), 0);
    EXPECT_TRUE(waitFor([&] { const auto u = sim.unitState(1); return !u.filament && !u.rf; }, 20000))
        << "filament " << sim.unitState(1).filament << " RF " << sim.unitState(1).rf;
    EXPECT_FALSE(w().FilChecked());
    EXPECT_FALSE(sim.unitState(1).measuring);
}

TEST_F(InspectionProgram, BothBarsExistAndTheCommandsFollowTheRule) {
    ASSERT_NE(w().FindToolBar(sensorwindow::IDR_INSPECTION_BAR), nullptr);
    ASSERT_NE(w().FindDialogBar(sensorwindow::IDD_INSPECTION_BAR), nullptr);
    w().UpdateCommandUI();
    EXPECT_TRUE(w().QueryCommand(kLocal).enabled);
    EXPECT_TRUE(w().QueryCommand(kTpCalib).enabled);
    EXPECT_FALSE(w().QueryCommand(32972).enabled);   // LINEARITY needs kind 1
    w().Inspection().Of(InspectActivity::Local) = 40;
    EXPECT_FALSE(w().QueryCommand(kTpCalib).enabled);
    EXPECT_TRUE(w().QueryCommand(kLocal).enabled);
    w().Inspection().Of(InspectActivity::Local) = 0;
    if (const char* out = std::getenv("CORVANE_SCREENSHOTS"); out && *out) {
        // Wide enough for the main bar and both inspection bars unfolded; the
        // maximised window is grabbed once its layout has settled.
        program->Frame()->resize(1400, 820);
        w().showMaximized();
        waitFor([] { return false; }, 1000);
        EXPECT_TRUE(uitest::grabToPng(program->Frame(), std::string(out) + "/inspection-bars.png"));
    }
}

TEST_F(InspectionProgram, RfPanelOneValueAtATime) {
    ASSERT_TRUE(w().ExecuteCommand(32966));
    auto* panel = w().findChild<inspection::CDlgInspectMach*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(state(InspectActivity::RfPanel), 10);
    EXPECT_FALSE(w().QueryCommand(kLocal).enabled);
    const std::size_t mark = sim.commands(1).size();
    panel->OnButton(1);
    EXPECT_TRUE(waitFor([&] { return sim.commands(1).size() >= mark + 2; }));
    auto sent = sim.commands(1);
    EXPECT_EQ(std::vector<std::string>(sent.begin() + long(mark), sent.end()),
              (std::vector<std::string>{"R1", "RF4000"}));
    EXPECT_FALSE(panel->GetDlgItem(1029)->isEnabled());
    EXPECT_TRUE(panel->GetDlgItem(1030)->isEnabled());
    EXPECT_FALSE(panel->GetDlgItem(plat::ui::IDCANCEL)->isEnabled());
    if (const char* out = std::getenv("CORVANE_SCREENSHOTS"); out && *out)
        EXPECT_TRUE(uitest::grabToPng(panel, std::string(out) + "/inspection-rf-panel.png"));
    panel->OnCancel();   // refused while an RF value is on
    EXPECT_EQ(state(InspectActivity::RfPanel), 10);
    panel->OnButton(1);
    EXPECT_TRUE(waitFor([&] { return sim.commands(1).size() >= mark + 4; }));
    sent = sim.commands(1);
    EXPECT_EQ(std::vector<std::string>(sent.begin() + long(mark) + 2, sent.end()),
              (std::vector<std::string>{"RF0", "R0"}));
    panel->OnCancel();
    EXPECT_EQ(state(InspectActivity::RfPanel), 0);
    EXPECT_TRUE(w().QueryCommand(kLocal).enabled);
}

// The panel shows what the unit took. A refused "R1" leaves the value off;
// a refused value is taken back with "R0"; a refused "R0" on the way off
// leaves the value shown on, and the panel cannot be closed over it. Each
// refusal is told once, by the link's box.
TEST_F(InspectionProgram, RfPanelShowsOnlyWhatTheUnitTook) {
    ASSERT_TRUE(w().ExecuteCommand(32966));
    QPointer<inspection::CDlgInspectMach> panel = w().findChild<inspection::CDlgInspectMach*>();
    ASSERT_NE(panel, nullptr);
    sensorwindow::UnitHolder& holder = sensorwindow::Holder(doc());
    // A click, then its switch to its end: the panel's buttons follow the
    // values again.
    const auto click = [&] {
        ASSERT_TRUE(uitest::click(panel, 1030));   // RF4000
        ASSERT_TRUE(waitFor([&] { return panel->GetDlgItem(1030)->isEnabled(); }));
    };
    const auto shownOff = [&] {
        EXPECT_FALSE((panel->GetDlgItemText(2643 + 1) == "ON"));
        EXPECT_EQ(panel->GetDlgItemText(2644), "");
        EXPECT_TRUE(panel->GetDlgItem(1029)->isEnabled());
        EXPECT_TRUE(panel->GetDlgItem(plat::ui::IDCANCEL)->isEnabled());
        EXPECT_FALSE(holder.Changed(sensorwindow::UnitChange::Rf));
    };
    struct Refusal {
        const char* command;
        std::vector<std::string> sent;
    };
    for (const Refusal& r : {Refusal{"R1", {"R1"}}, Refusal{"RF4000", {"R1", "RF4000", "R0"}}}) {
        SCOPED_TRACE(r.command);
        prompts.ClearRecords();
        sim.clearFaults();
        sim.addFault({1, r.command, sensorsim::FaultKind::Nak, -1});
        const std::size_t mark = sim.commands(1).size();
        ASSERT_NO_FATAL_FAILURE(click());
        EXPECT_EQ(commandsSince(mark), r.sent);
        shownOff();
        EXPECT_FALSE(sim.unitState(1).rf);
        EXPECT_EQ(prompts.Records().size(), 1u);
    }

    // On, then a refused "R0" on the way off: RF is still on at the unit.
    sim.clearFaults();
    ASSERT_NO_FATAL_FAILURE(click());
    ASSERT_TRUE((panel->GetDlgItemText(2643 + 1) == "ON"));
    ASSERT_TRUE(sim.unitState(1).rf);
    prompts.ClearRecords();
    sim.addFault({1, "R0", sensorsim::FaultKind::Nak, -1});
    ASSERT_NO_FATAL_FAILURE(click());
    EXPECT_TRUE((panel->GetDlgItemText(2643 + 1) == "ON"));
    EXPECT_EQ(panel->GetDlgItemText(2644), "ON");
    EXPECT_FALSE(panel->GetDlgItem(plat::ui::IDCANCEL)->isEnabled());
    EXPECT_TRUE(holder.Changed(sensorwindow::UnitChange::Rf)) << "the RF left on must be put back by whatever ends the panel";
    EXPECT_TRUE(sim.unitState(1).rf);
    EXPECT_EQ(prompts.Records().size(), 1u);
    // Taken again: off.
    sim.clearFaults();
    ASSERT_NO_FATAL_FAILURE(click());
    shownOff();
    EXPECT_FALSE(sim.unitState(1).rf);
    panel->OnCancel();
    EXPECT_EQ(state(InspectActivity::RfPanel), 0);
}

TEST_F(InspectionProgram, AccessIdMustBeDigits) {
    checkAccess("12a");
    w().ExecuteCommand(kLocal);
    ASSERT_FALSE(prompts.Records().empty());
    EXPECT_EQ(prompts.Records().back().text, "Access IDに数値を入れてください");
    EXPECT_EQ(state(InspectActivity::Local), 0);
    checkAccess("123456789012345678901");   // 21 digits
    w().ExecuteCommand(kLocal);
    EXPECT_EQ(prompts.Records().back().text, "Access IDに数値を入れてください");
}

TEST_F(InspectionProgram, LocalFillsFiveColumns) {
    writeSettings("LOCAL", "RecipeNum=" + std::to_string(kTrendSlot) + "\r\n");
    checkAccess("1234");
    prompts.PushAnswer(plat::ui::IDOK);   // the LOCAL set-up
    ASSERT_TRUE(w().ExecuteCommand(kLocal));
    EXPECT_EQ(state(InspectActivity::Local), 10);
    auto& values = w().Inspection().LocalValues;
    ASSERT_TRUE(stopWhen(InspectActivity::Local, 40, [&] {
        for (double v : values)
            if (!std::isfinite(v))
                return false;
        return true;
    }));
    ASSERT_TRUE(waitFor([&] { return state(InspectActivity::Local) == 0; }, 5000));
    using inspection::DbColumn;
    for (DbColumn c : {DbColumn::LocalHe, DbColumn::LocalH2O, DbColumn::LocalN2, DbColumn::LocalO2, DbColumn::LocalAny})
        EXPECT_NE(inspection::testing::ReadColumn(dbPath, 1234, c), "") << inspection::ColumnName(c);
    for (const auto& r : prompts.Records())
        EXPECT_NE(r.text, "SQL NG");
}

TEST_F(InspectionProgram, TpCalibSendsTheCoOfTheSimulatedPressure) {
    // The factor of a PNQ head (family 2) is c = 0.0005 / p, p the total
    // pressure of the first measurement; the code is the digits of c with
    // two decimals and "6" for c >= 10, "5" for 1 <= c < 10, "4" below.
    ASSERT_EQ(doc().SensorKind, 2);
    struct Case {
        double pressure;   // Pa, as the unit reports it
        const char* code;  // worked out by hand from c
    } cases[] = {
        {2.5e-4, "2005"},   // c = 2.0
        {4.0e-5, "1256"},   // c = 12.5
        {2.0e-3, "2504"},   // c = 0.25
    };
    writeSettings("TP_CALIB", "RecipeNum1=" + std::to_string(kTrendSlot) + "\r\nRecipeNum2=" +
                                  std::to_string(kTrendSlot) + "\r\nWaitTime1=0\r\n");
    checkAccess("1234");
    auto& st = w().Inspection();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { s.generator().totalPressure = c.pressure; });
        const std::size_t mark = sim.commands(1).size();
        prompts.PushAnswer(plat::ui::IDOK);
        ASSERT_TRUE(w().ExecuteCommand(kTpCalib));
        ASSERT_TRUE(stopWhen(InspectActivity::TpCalib, 70, [&] { return std::isfinite(st.TpCalibValue); }));
        ASSERT_TRUE(stopWhen(InspectActivity::TpCalib, 150, [&] { return std::isfinite(st.TpCalibValue); }));
        ASSERT_TRUE(waitFor([&] { return state(InspectActivity::TpCalib) == 0; }, 5000));
        EXPECT_NEAR(st.TpCalibFirst, c.pressure, c.pressure * 1e-6);
        const auto all = sim.commands(1);
        const std::vector<std::string> sent(all.begin() + long(mark), all.end());
        EXPECT_NE(std::find(sent.begin(), sent.end(), std::string("CO") + c.code), sent.end());
        using inspection::DbColumn;
        for (DbColumn col : {DbColumn::IgValue, DbColumn::InitialTp, DbColumn::CoValue, DbColumn::TpValue})
            EXPECT_NE(inspection::testing::ReadColumn(dbPath, 1234, col), "") << inspection::ColumnName(col);
        EXPECT_EQ(inspection::testing::ReadNumber(dbPath, 1234, DbColumn::CoValue), std::stod(c.code));
    }
    // Each measurement saved itself under the step's own (default) text.
    std::set<std::string> suffixes;
    for (const auto& e : std::filesystem::directory_iterator(app.Sensor[1].SaveFolder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("S1_", 0) == 0 && e.path().extension() == ".kzt")
            suffixes.insert(name.substr(std::strlen("S1_yymmdd_hhmmss")));
    }
    EXPECT_EQ(suffixes, (std::set<std::string>{"_全圧補正前.kzt", "_全圧補正後.kzt"}));
}

TEST_F(InspectionProgram, ParameterListsSixtyFourLinesAndWritesItsLog) {
    // The unit's page "DP45" (row 20, read in full on a 100-mass head) holds
    // one value above the limit; every other page stays within 190.
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().parameterFields["DP45"] = {37, 201}; });
    prompts.PushAnswer(plat::ui::IDOK);   // the PARAMETER set-up keeps its text
    ASSERT_TRUE(w().ExecuteCommand(32981));
    ASSERT_TRUE(waitFor([&] { return state(InspectActivity::Parameter) == 0; }, 30000));
    inspection::CDlgInspectParaResult* list = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<inspection::CDlgInspectParaResult*>(top))
            list = d;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(2653), 64);
    EXPECT_EQ(list->GetLBText(2653, 0).substr(0, 7), "DP21 = ");
    for (int i = 0; i < 64; ++i) {
        const std::string line = list->GetLBText(2653, i);
        EXPECT_EQ(line.substr(line.size() - 2), i == 20 ? "NG" : "OK") << line;
    }
    EXPECT_EQ(list->GetLBText(2653, 20), "DP45 =   201 : NG");
    if (const char* out = std::getenv("CORVANE_SCREENSHOTS"); out && *out)
        EXPECT_TRUE(uitest::grabToPng(list, std::string(out) + "/inspection-parameter-result.png"));
    std::string folder = app.Sensor[1].SaveFolder.empty() ? app.ProgramFolder : app.Sensor[1].SaveFolder;
    int logs = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("S1_", 0) == 0 && name.size() > 20 && name.substr(name.size() - 20) == "_パラメータ.log")
            ++logs;
    }
    EXPECT_EQ(logs, 1);
    const auto sent = sim.commands(1);
    const auto last = std::find(sent.begin(), sent.end(), "DP98");
    ASSERT_NE(last, sent.end());
    EXPECT_NE(std::find(last, sent.end(), "CM2"), sent.end());
    list->OnCancel();
}

// GC1 opens the window's maintenance window in its automatic mode: no
// confirmation of its own, the FC offset adjustment runs against the unit
// ("GC1" until "DS" reports it finished), then "CM2" and the window closes.
TEST_F(InspectionProgram, Gc1RunsTheAutomaticMaintenanceWindow) {
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().adjustReads = 1; });
    const std::size_t mark = sim.commands(1).size();
    prompts.PushAnswer(plat::ui::IDYES);   // the step's own question
    ASSERT_TRUE(w().ExecuteCommand(32975));
    EXPECT_EQ(state(InspectActivity::Gc1), 10);
    ASSERT_TRUE(waitFor([&] { return startup::UnitMaintenanceWindowOf(w()) != nullptr; }, 5000));
    EXPECT_EQ(startup::UnitMaintenanceWindowOf(w())->m_nAutomatic, 1);
    EXPECT_FALSE(w().QueryCommand(kLocal).enabled);
    ASSERT_TRUE(waitFor([&] { return state(InspectActivity::Gc1) == 0; }, 30000));
    EXPECT_TRUE(waitFor([&] { return startup::UnitMaintenanceWindowOf(w()) == nullptr; }, 5000));
    ASSERT_EQ(prompts.Records().size(), 1u);   // only the question
    EXPECT_NE(prompts.Records()[0].text.find("GC1"), std::string::npos);

    const auto all = sim.commands(1);
    std::vector<std::string> sent;
    for (std::size_t i = mark; i < all.size(); ++i)
        if (all[i] != "DD" && all[i] != "ES" && all[i] != "AN")
            sent.push_back(all[i]);
    const std::vector<std::string> order = {"CM0", "SF", "R1", "SD3", "GC1", "DS", "DS", "GC0", "R0", "CM2"};
    auto at = sent.begin();
    for (const std::string& c : order) {
        at = std::find(at, sent.end(), c);
        ASSERT_NE(at, sent.end()) << c << " missing in order";
        ++at;
    }
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "GC2"), 0);
    EXPECT_TRUE(w().QueryCommand(kLocal).enabled);
}

// PARAMETER whose closing "CM2" the unit refuses: once (the step's end asks
// again and the unit takes it), or every time (it stays in command mode 0).
// Either way one box tells the refusal, and the pages read are logged.
// The program's clock with the date and time held at one second: two runs
// named to the second fall within it.
class OneSecond final : public plat::Clock {
public:
    std::uint32_t tickMs() override { return real_.tickMs(); }
    std::int64_t now() override { return second_; }
    plat::LocalTime localNow() override { return real_.localNow(); }
    void sleepMs(std::uint32_t ms) override { real_.sleepMs(ms); }

private:
    plat::SystemClock real_;
    std::int64_t second_ = real_.now();
};

TEST_F(InspectionProgram, ParameterWhoseClosingCm2IsRefusedPutsTheUnitBack) {
    // Both runs within one second: each keeps a log of its own.
    OneSecond oneSecond;
    plat::ScopedClock frozen(oneSecond);
    for (const int refusals : {1, -1}) {
        SCOPED_TRACE(refusals == 1 ? "refused once" : "refused every time");
        prompts.ClearRecords();
        sim.clearFaults();
        const std::size_t mark = sim.commands(1).size();
        sim.addFault({1, "CM2", sensorsim::FaultKind::Nak, refusals});
        prompts.PushAnswer(plat::ui::IDOK);   // the PARAMETER set-up keeps its text
        ASSERT_TRUE(w().ExecuteCommand(32981));
        ASSERT_TRUE(waitFor([&] { return state(InspectActivity::Parameter) == 0; }, 30000));
        waitFor([] { return false; }, 500);
        const auto all = sim.commands(1);
        const std::vector<std::string> sent(all.begin() + long(mark), all.end());
        const auto last = std::find(sent.begin(), sent.end(), "DP98");
        ASSERT_NE(last, sent.end()) << ::testing::PrintToString(sent);
        EXPECT_EQ(std::count(last, sent.end(), "CM2"), 2) << ::testing::PrintToString(sent);
        EXPECT_EQ(sim.unitState(1).commandMode, refusals == 1 ? 2 : 0);
        const auto shown = boxes();
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                                [](const auto& b) { return b.caption == "Communication error"; }),
                  1);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<inspection::CDlgInspectParaResult*>(top))
                d->OnCancel();
        w().UpdateCommandUI();
        EXPECT_TRUE(w().QueryCommand(32981).enabled);
    }
    sim.clearFaults();
    std::string folder = app.Sensor[1].SaveFolder.empty() ? app.ProgramFolder : app.Sensor[1].SaveFolder;
    int logs = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        logs += e.path().filename().string().find("_パラメータ") != std::string::npos &&
                e.path().extension() == ".log";
    EXPECT_EQ(logs, 2);
}

// The LOCAL step's run cut short: the unit refuses "ST", falls silent or
// reports a sensor error ("ES") while the step measures, or the plant takes
// the unit (Remote). The step ends there: nothing written, every inspection
// command usable again (in Remote none). The operator's next manual
// measurement is his own: no step's name in its file, no results.
enum class LocalCut { StRefused, LinkDropped, SensorError, Remote };
class InspectionInterrupted : public InspectionProgram, public ::testing::WithParamInterface<LocalCut> {};

TEST_P(InspectionInterrupted, StepEndsAndTheNextRunIsTheOperators) {
    const LocalCut cut = GetParam();
    writeSettings("LOCAL", "RecipeNum=" + std::to_string(kTrendSlot) + "\r\nText=_step\r\n");
    checkAccess("1234");
    if (cut == LocalCut::StRefused)
        sim.addFault({1, "ST", sensorsim::FaultKind::Nak, -1});
    prompts.PushAnswer(plat::ui::IDOK);   // the LOCAL set-up
    ASSERT_TRUE(w().ExecuteCommand(kLocal));
    if (cut != LocalCut::StRefused) {
        ASSERT_TRUE(waitFor([&] { return state(InspectActivity::Local) == 40 && doc().MeasuringFlag.load(); }, 20000));
        switch (cut) {
        case LocalCut::LinkDropped:
            sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().silent = true; });
            break;
        case LocalCut::SensorError:
            sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().errorFlags = 0x10; });
            break;
        default:
            app.AutoMesFlag = 1;
            w().Modes().OnRemoteMode();
            break;
        }
    }
    ASSERT_TRUE(waitFor([&] { return state(InspectActivity::Local) == 0; }, 40000))
        << "the step still waits in state " << state(InspectActivity::Local);
    // The silent unit is taken as lost by whichever exchange meets the
    // silence first; on a busy machine that may come after the step's end.
    if (cut == LocalCut::LinkDropped)
        ASSERT_TRUE(waitFor([&] { return doc().CommandsSuspendedFlag.load() != 0; }, 40000))
            << "the silent unit was never taken as lost";
    w().UpdateCommandUI();
    EXPECT_EQ(w().QueryCommand(kTpCalib).enabled, cut != LocalCut::Remote);
    EXPECT_EQ(w().QueryCommand(kLocal).enabled, cut != LocalCut::Remote);
    EXPECT_EQ(w().Inspection().MeasurementEndHandshake, 0);
    if (cut == LocalCut::Remote) {
        // Nothing of the step runs on: the filament stays as the plant has it.
        const std::size_t mark = sim.commands(1).size();
        waitFor([] { return false; }, 3000);
        const auto all = sim.commands(1);
        for (std::size_t i = mark; i < all.size(); ++i)
            EXPECT_TRUE(all[i] != "ST" && all[i].rfind("F1", 0) != 0) << all[i];
        w().Modes().OnLocalMode();
        uitest::processEvents();
        // Nor after Local, with nobody pressing.
        const std::size_t local = sim.commands(1).size();
        waitFor([] { return false; }, 3000);
        const auto after = sim.commands(1);
        for (std::size_t i = local; i < after.size(); ++i)
            EXPECT_NE(after[i], "ST") << "a run started after Local";
        EXPECT_EQ(state(InspectActivity::Local), 0);
    }

    // The unit is well again; the operator measures by hand.
    sim.clearFaults();
    sim.withSensor(1, [](sensorsim::SimSensor& s) {
        s.state().silent = false;
        s.state().errorFlags = 0;
    });
    if (doc().CommandsSuspendedFlag.load()) {
        prompts.PushDialogAction([](QDialog&) { return plat::ui::IDOK; });
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorconnect::kCmdControlPanel));
        uitest::processEvents();
    }
    ASSERT_EQ(doc().CommandsSuspendedFlag.load(), 0);
    ASSERT_TRUE(waitFor([&] { return !doc().MeasuringFlag.load(); }, 10000));
    if (!w().FilChecked())
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    ASSERT_TRUE(waitFor([&] { return w().MesEnabled(); }, 10000));
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    ASSERT_TRUE(waitFor([&] { return doc().MeasuringFlag.load() && doc().RecordCount >= 2; }, 20000));
    EXPECT_EQ(doc().InspectionTexts(), "");
    w().SwitchMeasurement(false);
    ASSERT_TRUE(waitFor([&] { return !doc().MeasuringFlag.load(); }, 10000));
    waitFor([] { return false; }, 500);
    EXPECT_EQ(state(InspectActivity::Local), 0);
    using inspection::DbColumn;
    for (DbColumn c : {DbColumn::LocalHe, DbColumn::LocalN2})
        EXPECT_EQ(inspection::testing::ReadColumn(dbPath, 1234, c), "") << inspection::ColumnName(c);
}

INSTANTIATE_TEST_SUITE_P(Local, InspectionInterrupted,
                         ::testing::Values(LocalCut::StRefused, LocalCut::LinkDropped, LocalCut::SensorError,
                                           LocalCut::Remote),
                         [](const auto& i) {
                             switch (i.param) {
                             case LocalCut::StRefused: return "StRefused";
                             case LocalCut::LinkDropped: return "LinkDropped";
                             case LocalCut::SensorError: return "SensorError";
                             default: return "Remote";
                             }
                         });

// A step whose unit refuses one of its own commands ends there through its
// end, with no link failure and no Remote to end it: the refusal's own box
// and never an "OK", no run started, nothing written, every inspection
// command usable again.
struct RefusedRow {
    const char* name;
    InspectActivity step;
    const char* refused;
};
void PrintTo(const RefusedRow& r, std::ostream* os) { *os << r.name; }
class InspectionRefused : public InspectionProgram, public ::testing::WithParamInterface<RefusedRow> {};

TEST_P(InspectionRefused, StepEndsWithoutARun) {
    const RefusedRow row = GetParam();
    if (row.step == InspectActivity::Mass) {
        // MASS measures on an Analog recipe that saves itself.
        constexpr int kAnalogSlot = 66;
        recipes::RecipeRecord& r = app.Recipe(kAnalogSlot);
        connecttest::MakeScanRecipe(r, 0, 1, 50);
        r.mode = recipes::ModeAnalog;
        r.analogFirstMass = 1;
        r.analogLastMass = 50;
        writeSettings("MASS", "RecipeNum=" + std::to_string(kAnalogSlot) + "\r\n");
    } else {
        writeSettings("LOCAL", "RecipeNum=" + std::to_string(kTrendSlot) + "\r\n");
    }
    checkAccess("1234");
    const std::size_t mark = sim.commands(1).size();
    sim.addFault({1, row.refused, sensorsim::FaultKind::Nak, -1});
    prompts.PushAnswer(row.step == InspectActivity::Gc1 ? plat::ui::IDYES : plat::ui::IDOK);   // set-up or question
    ASSERT_TRUE(w().ExecuteCommand(sensorwindow::kInspectCommandIds[std::size_t(row.step)]));
    ASSERT_NE(state(row.step), 0);
    EXPECT_TRUE(waitFor([&] { return state(row.step) == 0; }, 20000)) << "the step still waits in state "
                                                                       << state(row.step);
    waitFor([] { return false; }, 500);
    const auto all = sim.commands(1);
    const std::vector<std::string> sent(all.begin() + long(mark), all.end());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "ST"), 0) << ::testing::PrintToString(sent);
    if (row.step == InspectActivity::Gc1) {
        // The adjustment the unit never began is stopped, then its window closes.
        const auto gc = std::find(sent.begin(), sent.end(), "GC1");
        ASSERT_NE(gc, sent.end());
        std::vector<std::string> after;
        for (auto i = gc + 1; i != sent.end(); ++i)
            if (*i != "DD" && *i != "ES" && *i != "AN" && *i != "GC1")
                after.push_back(*i);
        EXPECT_EQ(after, (std::vector<std::string>{"GC0", "R0", "CM2"}));
        EXPECT_TRUE(waitFor([&] { return startup::UnitMaintenanceWindowOf(w()) == nullptr; }, 5000));
    }
    for (const auto& b : boxes())
        EXPECT_NE(b.text, "OK") << b.caption;
    EXPECT_EQ(w().Inspection().MeasurementEndHandshake, 0);
    // A FIL the step checked is unchecked again.
    EXPECT_FALSE(w().FilChecked());
    using inspection::DbColumn;
    for (DbColumn c : {DbColumn::LocalHe, DbColumn::LocalN2})
        EXPECT_EQ(inspection::testing::ReadColumn(dbPath, 1234, c), "") << inspection::ColumnName(c);
    sim.clearFaults();
    w().UpdateCommandUI();
    EXPECT_TRUE(w().QueryCommand(kLocal).enabled);
    EXPECT_TRUE(w().QueryCommand(kTpCalib).enabled);
}

INSTANTIATE_TEST_SUITE_P(Refused, InspectionRefused,
                         ::testing::Values(RefusedRow{"LocalF1", InspectActivity::Local, "F1"},
                                           RefusedRow{"MassR1", InspectActivity::Mass, "R1"},
                                           RefusedRow{"Gc1", InspectActivity::Gc1, "GC1"}),
                         [](const auto& i) { return std::string(i.param.name); });

// A condition or recipe command the unit refuses ends the step as a
// refused "R1" does: the refusal's one box, no run, nothing written to the
// result database or the log, and the unit as the step's end leaves it.
// SENS measures its second sub-step only (on the SEM: "SS"); LOCAL's recipe
// download comes with its set-up; PARAMETER reads its pages in command
// mode 0.
struct RefusedDownloadRow {
    const char* name;
    InspectActivity step;
    const char* refused;
    const char* section;
    const char* settings;
};
void PrintTo(const RefusedDownloadRow& r, std::ostream* os) { *os << r.name; }
class InspectionRefusedDownload : public InspectionProgram,
                                  public ::testing::WithParamInterface<RefusedDownloadRow> {};

TEST_P(InspectionRefusedDownload, StepEndsWithOneBoxAndWritesNothing) {
    const RefusedDownloadRow row = GetParam();
    if (*row.section)
        writeSettings(row.section, row.settings);
    checkAccess("1234");
    const std::size_t mark = sim.commands(1).size();
    prompts.ClearRecords();
    sim.addFault({1, row.refused, sensorsim::FaultKind::Nak, -1});
    prompts.PushAnswer(plat::ui::IDOK);   // the set-up
    ASSERT_TRUE(w().ExecuteCommand(sensorwindow::kInspectCommandIds[std::size_t(row.step)]));
    EXPECT_TRUE(waitFor([&] { return state(row.step) == 0; }, 20000)) << "the step still runs in state "
                                                                       << state(row.step);
    // Boxes of the step's tick come once the tick has returned.
    waitFor([] { return false; }, 500);
    const auto all = sim.commands(1);
    const std::vector<std::string> sent(all.begin() + long(mark), all.end());
    EXPECT_NE(std::find_if(sent.begin(), sent.end(), [&](const std::string& c) { return c.rfind(row.refused, 0) == 0; }),
              sent.end())
        << ::testing::PrintToString(sent);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "ST"), 0) << ::testing::PrintToString(sent);
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(sent);
    EXPECT_EQ(shown[0].caption, "Communication error");
    // Nothing written: no result column, no parameter list, no log.
    for (int c = 0; c < inspection::kDbColumnCount; ++c)
        EXPECT_EQ(inspection::testing::ReadColumn(dbPath, 1234, inspection::DbColumn(c)), "")
            << inspection::ColumnName(inspection::DbColumn(c));
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<inspection::CDlgInspectParaResult*>(top), nullptr);
    for (const auto& e : std::filesystem::directory_iterator(app.Sensor[1].SaveFolder))
        EXPECT_EQ(e.path().filename().string().find("_パラメータ.log"), std::string::npos) << e.path();
    // The unit as the step's end leaves it: nothing switched on, measuring
    // or held in command mode 0.
    const sensorsim::UnitSnapshot unit = sim.unitState(1);
    EXPECT_FALSE(unit.filament);
    EXPECT_FALSE(unit.rf);
    EXPECT_FALSE(unit.measuring);
    EXPECT_EQ(unit.commandMode, 2);
    EXPECT_FALSE(doc().MeasuringFlag.load());
    EXPECT_FALSE(w().FilChecked());
    sim.clearFaults();
    w().UpdateCommandUI();
    EXPECT_TRUE(w().QueryCommand(kLocal).enabled);
    EXPECT_TRUE(w().QueryCommand(sensorwindow::kInspectCommandIds[std::size_t(row.step)]).enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Refused, InspectionRefusedDownload,
    ::testing::Values(RefusedDownloadRow{"SensSS", InspectActivity::Sens, "SS", "SENS",
                                         "Enable1=0\r\nEnable2=1\r\nEnable3=0\r\nEnable4=0\r\nRecipeNum2=65\r\n"
                                         "WaitTime2=0\r\n"},
                      RefusedDownloadRow{"LocalG1", InspectActivity::Local, "G1", "LOCAL", "RecipeNum=65\r\n"},
                      RefusedDownloadRow{"ParameterCM0", InspectActivity::Parameter, "CM0", "", ""}),
    [](const auto& i) { return std::string(i.param.name); });

// Every command a measuring step sends up to its run's start, refused in
// turn by the simulated unit (its first sending only). The first run has
// the unit refuse "ST": the commands sent before it are the step's list,
// and each of them is then refused in a run of its own, in the same window
// (each run must leave the unit as the step found it, so the next one
// starts from there too). Each refusal ends the step there: the refusal's
// one box, nothing measured or written, the unit back at rest and in its
// command mode, the step's command usable again.
struct SweepRow {
    const char* name;
    InspectActivity step;
    const char* section;
    const char* settings;
    bool analog;                  // measures on the Analog recipe of slot 66
    const char* head = "PNQ100";  // LINEARITY is a TVL head's step
    const char* refused = "";     // the second-run sweep's row: the command refused
};
void PrintTo(const SweepRow& r, std::ostream* os) { *os << r.name; }
class InspectionRefusalSweep : public InspectionProgram, public ::testing::WithParamInterface<SweepRow> {
protected:
    static constexpr int kAnalogSlot = 66, kHeLeakSlot = 67;
    const char* headType() const override { return GetParam().head; }
    // One run of the step with the first sending of `refused` refused; the
    // unit's commands of the run, polls left out.
    std::vector<std::string> refusedRun(const std::string& refused) {
        prompts.ClearRecords();
        sim.clearFaults();
        sim.addFault({1, refused, sensorsim::FaultKind::Nak, 1});
        const std::size_t mark = sim.commands(1).size();
        startStep();
        return runEnd(mark);
    }
    void startStep() {
        prompts.PushAnswer(plat::ui::IDOK);   // the set-up
        EXPECT_TRUE(w().ExecuteCommand(sensorwindow::kInspectCommandIds[std::size_t(GetParam().step)]));
    }
    // Waits for the step's end and the unit's put-back; the unit's commands
    // from `mark` on, polls left out.
    std::vector<std::string> runEnd(std::size_t mark) {
        const SweepRow row = GetParam();
        EXPECT_TRUE(waitFor([&] { return state(row.step) == 0; }, 30000))
            << "the step still runs in state " << state(row.step);
        // Boxes of the step's tick come once the tick has returned; the
        // unit's put-back follows the step's end.
        waitFor([&] {
            const sensorsim::UnitSnapshot u = sim.unitState(1);
            return !u.filament && !u.rf && !u.measuring && u.commandMode == 2 && !boxes().empty();
        }, 5000);
        waitFor([] { return false; }, 300);
        sim.clearFaults();
        const auto all = sim.commands(1);
        std::vector<std::string> sent;
        for (auto i = all.begin() + long(mark); i != all.end(); ++i)
            if (*i != "DD" && *i != "ES" && *i != "AN")
                sent.push_back(*i);
        return sent;
    }
    // `written`: the result columns the step may have written before the
    // refusal (those of an earlier run of the step).
    void checkEnd(const std::string& refused, const std::vector<std::string>& sent,
                  const std::vector<inspection::DbColumn>& written = {}) {
        const SweepRow row = GetParam();
        const auto at = std::find_if(sent.begin(), sent.end(), [&](const std::string& c) { return c.rfind(refused, 0) == 0; });
        ASSERT_NE(at, sent.end()) << "never sent: " << ::testing::PrintToString(sent);
        // No run after the refusal (a refused "ST" is the one start).
        EXPECT_EQ(std::count(at + 1, sent.end(), "ST"), 0) << ::testing::PrintToString(sent);
        // The refusal's one box; a step that names its own failure (TP_CALIB's
        // "CO NG") says so beside it.
        std::string shownText;
        int communication = 0, other = 0;
        for (const auto& b : boxes()) {
            shownText += "[" + b.caption + ": " + b.text + "] ";
            if (b.caption == "Communication error")
                ++communication;
            else if (b.text.size() < 3 || b.text.substr(b.text.size() - 3) != " NG")
                ++other;
        }
        EXPECT_EQ(communication, 1) << shownText << ::testing::PrintToString(sent);
        EXPECT_EQ(other, 0) << shownText;
        for (int c = 0; c < inspection::kDbColumnCount; ++c)
            if (std::find(written.begin(), written.end(), inspection::DbColumn(c)) == written.end())
                EXPECT_EQ(inspection::testing::ReadColumn(dbPath, 1234, inspection::DbColumn(c)), "")
                    << inspection::ColumnName(inspection::DbColumn(c));
        const sensorsim::UnitSnapshot unit = sim.unitState(1);
        EXPECT_FALSE(unit.filament) << ::testing::PrintToString(sent);
        EXPECT_FALSE(unit.rf) << ::testing::PrintToString(sent);
        EXPECT_FALSE(unit.measuring);
        EXPECT_EQ(unit.commandMode, 2);
        EXPECT_FALSE(doc().MeasuringFlag.load());
        EXPECT_FALSE(w().FilChecked());
        EXPECT_FALSE(sensorwindow::Holder(doc()).Holder().has_value()) << "the unit is still held";
        w().UpdateCommandUI();
        EXPECT_TRUE(w().QueryCommand(sensorwindow::kInspectCommandIds[std::size_t(row.step)]).enabled);
    }
};

TEST_P(InspectionRefusalSweep, EachCommandUpToTheStartEndsTheStep) {
    const SweepRow row = GetParam();
    if (row.analog) {
        recipes::RecipeRecord& r = app.Recipe(kAnalogSlot);
        connecttest::MakeScanRecipe(r, 0, 1, 50);
        r.mode = recipes::ModeAnalog;
        r.analogFirstMass = 1;
        r.analogLastMass = 50;
    }
    // LEAKTEST's recipe: He leak mode, ending after a set time.
    recipes::RecipeRecord& leak = app.Recipe(kHeLeakSlot);
    connecttest::MakeTrendRecipe(leak, 0, {{4, 1}}, recipes::ModeHeLeak);
    leak.trendEndMode = 1;
    leak.trendEndMinutes = 60;
    writeSettings(row.section, row.settings);
    checkAccess("1234");
    std::vector<std::string> commands;
    {
        SCOPED_TRACE("ST refused");
        const std::vector<std::string> sent = refusedRun("ST");
        ASSERT_NO_FATAL_FAILURE(checkEnd("ST", sent));
        // The conditions go once (a step sending them at every tick while
        // its switch-on settled sent them ten times).
        EXPECT_LE(std::count(sent.begin(), sent.end(), "IH01"), 1) << ::testing::PrintToString(sent);
        for (const std::string& c : sent) {
            if (c == "ST")
                break;
            // The on-time reads of the filament and the SEM are the window's
            // own: a failed read raises its alarm bit and ends nothing.
            if (c == "LF1" || c == "LF2" || c == "LS")
                continue;
            // A recipe download is one command whatever its text.
            const std::string name = c.rfind("G1", 0) == 0 || c.rfind("G2", 0) == 0 ? c.substr(0, 2) : c;
            if (std::find(commands.begin(), commands.end(), name) == commands.end())
                commands.push_back(name);
        }
    }
    ASSERT_GE(commands.size(), 3u) << ::testing::PrintToString(commands);
    for (const std::string& refused : commands) {
        SCOPED_TRACE(refused + " refused");
        ASSERT_NO_FATAL_FAILURE(checkEnd(refused, refusedRun(refused)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InspectionRefusalSweep,
    ::testing::Values(SweepRow{"Local", InspectActivity::Local, "LOCAL", "RecipeNum=65\r\n", false},
                      SweepRow{"TpCalib", InspectActivity::TpCalib, "TP_CALIB",
                               "RecipeNum1=65\r\nRecipeNum2=65\r\nWaitTime1=0\r\n", false},
                      SweepRow{"Mass", InspectActivity::Mass, "MASS", "RecipeNum=66\r\n", true},
                      SweepRow{"Sens", InspectActivity::Sens, "SENS",
                               "Enable1=1\r\nEnable2=0\r\nEnable3=0\r\nEnable4=0\r\nRecipeNum1=65\r\nWaitTime1=0\r\n",
                               false},
                      SweepRow{"Inspect", InspectActivity::Inspect, "INSPECT",
                               "RecipeNum1=65\r\nWaitTime1=0\r\nEnable2=0\r\nEnable3=0\r\nEnable4=0\r\nEnable5=0\r\n",
                               false},
                      SweepRow{"Reso", InspectActivity::Reso, "RESO", "RecipeNum=66\r\nMeasTime=0\r\n", true},
                      SweepRow{"Base", InspectActivity::Base, "BASE",
                               "Enable1=1\r\nEnable2=0\r\nRecipeNum1=66\r\nMeasTime1=0\r\nWaitTime1=0\r\n", true},
                      SweepRow{"LeakTest", InspectActivity::LeakTest, "LEAKTEST", "RecipeNum=67\r\n", false},
                      SweepRow{"Linearity", InspectActivity::Linearity, "LINEARITY", "RecipeNum=65\r\n", false,
                               "TVL100"}),
    [](const auto& i) { return std::string(i.param.name); });

// TP_CALIB measures twice, and SENS once per enabled item. One row of each
// runs the whole step and names every command of its second run's way in
// (the switch-off after the first run, what only the second run sends, the
// switch-on, the second recipe and its start); the others refuse those of
// the steps only the second run takes, each in a run of its own. The first
// run's results may stand; nothing of the second is written.
struct SecondHalf {
    InspectActivity step;
    int firstRunState;    // the state the first run measures in
    int afterFirstRun;    // the state its stop leads to, before the second run sends anything
    int secondRunState;   // the state the second run measures in
    bool (*recorded)(const sensorwindow::InspectionState&);
    std::vector<const char*> commands;   // the second run's way in, as the unit gets it
    // Refused by a row of their own: the commands only the second run's
    // way in sends. The rest go out through the same switch-on, recipe and
    // start as the first run's, whose refusals the first sweep covers.
    std::vector<const char*> own;
    std::vector<inspection::DbColumn> firstRun;    // the first run's results
    std::vector<inspection::DbColumn> secondRun;   // the second run's
};
const SecondHalf kTpCalibHalf{
    InspectActivity::TpCalib, 70, 80, 150,
    [](const sensorwindow::InspectionState& s) { return std::isfinite(s.TpCalibValue); },
    {"F0", "R0", "CO", "F1", "R1", "G1", "E0", "W0", "S1", "ST"},
    {"F0", "R0", "CO"},
    {inspection::DbColumn::IgValue, inspection::DbColumn::InitialTp, inspection::DbColumn::CoValue},
    {inspection::DbColumn::TpValue}};
// SENS of a PNQ head: its first item measures on the Faraday cup, its second
// on the SEM with the same filament, so the second sends its own collector
// and SEM conditions.
const SecondHalf kSensHalf{
    InspectActivity::Sens, 80, 90, 80,
    [](const sensorwindow::InspectionState& s) { return std::isfinite(s.SensValue); },
    {"F0", "R0", "SS", "SE100", "FB", "IH01", "RA", "TP1002", "EP1002", "F1", "R1", "G1", "E0", "W0", "S1", "ST"},
    {"F0", "R0", "SS", "SE"},
    {inspection::DbColumn::SensPnqFcFil2},
    {inspection::DbColumn::SensPnqSemFil2, inspection::DbColumn::SemPnqFil2}};

// INSPECT with two items: the second measures on the sensor the first left
// on, so its way in is only the recipe and the start the first run's row
// refuses; it writes no results. The whole step is its one row.
const SecondHalf kInspectHalf{
    InspectActivity::Inspect, 70, 80, 70,
    [](const sensorwindow::InspectionState&) { return true; },
    {"G1", "E0", "W0", "S1", "ST"},
    {},
    {},
    {}};

class InspectionSecondRunSweep : public InspectionRefusalSweep {
protected:
    const SecondHalf& half() const {
        switch (GetParam().step) {
        case InspectActivity::Sens: return kSensHalf;
        case InspectActivity::Inspect: return kInspectHalf;
        default: return kTpCalibHalf;
        }
    }
    // One whole step with the first sending of `refused` after the first
    // run refused (nothing when empty); the unit's commands from the first
    // run's stop on. Each run is stopped by the operator once it recorded.
    std::vector<std::string> secondHalf(const std::string& refused) {
        const SecondHalf& h = half();
        prompts.ClearRecords();
        sim.clearFaults();
        // Every run begins with the sensor off, as the first: a step that
        // ran to its end leaves it on, and one the operator had on is
        // left on when it is cut short.
        if (w().FilChecked()) {
            EXPECT_TRUE(testsupport::ClickFil(*program, *services));
            EXPECT_TRUE(waitFor([&] { return !sim.unitState(1).filament; }, 5000));
        }
        startStep();
        const auto& st = w().Inspection();
        const auto recorded = [&] { return h.recorded(st); };
        EXPECT_TRUE(stopWhen(h.step, h.firstRunState, recorded)) << "the first run";
        // The second run's first commands go out at a later tick.
        EXPECT_EQ(state(h.step), h.afterFirstRun);
        const std::size_t mark = sim.commands(1).size();
        if (refused.empty())
            EXPECT_TRUE(stopWhen(h.step, h.secondRunState, recorded)) << "the second run";
        else
            sim.addFault({1, refused, sensorsim::FaultKind::Nak, 1});
        return runEnd(mark);
    }
};

// The second half's commands as the unit gets them, a recipe download and
// the corrected factor each as one command whatever its text.
std::string sweptName(const std::string& c) {
    for (const char* prefix : {"G1", "G2", "CO"})
        if (c.rfind(prefix, 0) == 0)
            return prefix;
    return c;
}

TEST_P(InspectionSecondRunSweep, EachCommandAfterTheFirstRunEndsTheStep) {
    const SweepRow row = GetParam();
    const SecondHalf& h = half();
    writeSettings(row.section, row.settings);
    checkAccess("1234");
    if (std::string(row.refused).empty()) {
        // The whole step: its second half sends the commands the rows refuse.
        const std::vector<std::string> sent = secondHalf("");
        std::vector<std::string> commands;
        for (const std::string& c : sent) {
            if (c == "SP")
                break;   // the operator's stop of the second run
            if (c == "LF1" || c == "LF2" || c == "LS")
                continue;
            if (std::find(commands.begin(), commands.end(), sweptName(c)) == commands.end())
                commands.push_back(sweptName(c));
        }
        EXPECT_EQ(commands, std::vector<std::string>(h.commands.begin(), h.commands.end()))
            << "a command the rows do not refuse";
        for (inspection::DbColumn c : h.secondRun)
            EXPECT_NE(inspection::testing::ReadColumn(dbPath, 1234, c), "")
                << "the whole step wrote no second result: " << inspection::ColumnName(c);
        return;
    }
    ASSERT_NO_FATAL_FAILURE(checkEnd(row.refused, secondHalf(row.refused), h.firstRun));
}

std::vector<SweepRow> secondHalfRows() {
    const SweepRow tpCalib{"TpCalib", InspectActivity::TpCalib, "TP_CALIB",
                           "RecipeNum1=65\r\nRecipeNum2=65\r\nWaitTime1=0\r\n", false};
    const SweepRow sens{"Sens", InspectActivity::Sens, "SENS",
                        "Enable1=1\r\nEnable2=1\r\nEnable3=0\r\nEnable4=0\r\nRecipeNum1=65\r\nRecipeNum2=65\r\n"
                        "WaitTime1=0\r\nWaitTime2=0\r\n",
                        false};
    const SweepRow inspect{"Inspect", InspectActivity::Inspect, "INSPECT",
                           "RecipeNum1=65\r\nRecipeNum2=65\r\nWaitTime1=0\r\nWaitTime2=0\r\nEnable1=1\r\nEnable2=1\r\n"
                           "Enable3=0\r\nEnable4=0\r\nEnable5=0\r\n",
                           false};
    std::vector<SweepRow> rows;
    static std::deque<std::string> names;   // the rows' names stay where they are
    for (const auto& [base, h] :
         {std::pair{tpCalib, &kTpCalibHalf}, std::pair{sens, &kSensHalf}, std::pair{inspect, &kInspectHalf}}) {
        rows.push_back(base);
        for (const char* c : h->own) {
            names.push_back(std::string(base.name) + c + "Refused");
            SweepRow r = base;
            r.name = names.back().c_str();
            r.refused = c;
            rows.push_back(r);
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Steps, InspectionSecondRunSweep, ::testing::ValuesIn(secondHalfRows()),
                         [](const auto& i) { return std::string(i.param.name); });

// The link was lost while the sensor was on and has come back: FIL is off,
// and the link's return has switched the filament off to match. LOCAL
// switches the sensor on itself and measures, instead of waiting for a MES
// that the unchecked FIL never enables.
TEST_F(InspectionProgram, LocalAfterALostLinkSwitchesTheSensorOn) {
    writeSettings("LOCAL", "RecipeNum=" + std::to_string(kTrendSlot) + "\r\n");
    ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    ASSERT_TRUE(waitFor([&] { return w().FilChecked() && doc().FilamentOnFlag.load() == 1; }, 10000));
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().silent = true; });
    ASSERT_TRUE(waitFor([&] { return boxShown("Communication error Sensor 1"); }, 60000));
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().silent = false; });
    prompts.PushDialogAction([](QDialog&) { return plat::ui::IDOK; });
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorconnect::kCmdControlPanel));
    uitest::processEvents();
    ASSERT_EQ(doc().CommandsSuspendedFlag.load(), 0) << "the link is back";
    ASSERT_FALSE(w().FilChecked());
    ASSERT_EQ(doc().FilamentOnFlag.load(), 0) << "the unit brought back to the unchecked FIL";
    EXPECT_FALSE(sim.unitState(1).filament);
    const std::size_t mark = sim.commands(1).size();
    prompts.PushAnswer(plat::ui::IDOK);   // the LOCAL set-up
    ASSERT_TRUE(w().ExecuteCommand(kLocal));
    EXPECT_TRUE(waitFor([&] { return state(InspectActivity::Local) == 40 && doc().RecordCount >= 1; }, 20000))
        << "state " << state(InspectActivity::Local) << " measuring " << doc().MeasuringFlag.load();
    const auto all = sim.commands(1);
    const std::vector<std::string> sent(all.begin() + long(mark), all.end());
    const auto on = std::find(sent.begin(), sent.end(), "F1");
    ASSERT_NE(on, sent.end()) << ::testing::PrintToString(sent);
    EXPECT_NE(std::find(on, sent.end(), "ST"), sent.end()) << ::testing::PrintToString(sent);
    ASSERT_TRUE(stopWhen(InspectActivity::Local, 40, [] { return true; }));
    EXPECT_TRUE(waitFor([&] { return state(InspectActivity::Local) == 0; }, 10000));
}

// The filament a step switched on goes off when the step is cut short (FIL
// unchecked); a step that finished leaves it as its table does, a filament
// the operator had on before the step stays on, and so does the sensor that
// the countdown window's stop leaves as the step left it.
struct FilamentRow {
    const char* name;
    InspectActivity step;
    bool operatorsFilament;   // FIL on before the step
    bool startRefused;        // the unit refuses "ST"
    bool countdownStop;       // the countdown's stop after the first measurement
    bool offAfter;
};
void PrintTo(const FilamentRow& r, std::ostream* os) { *os << r.name; }
class InspectionFilament : public InspectionProgram, public ::testing::WithParamInterface<FilamentRow> {};

TEST_P(InspectionFilament, ACutShortStepPutsItBack) {
    const FilamentRow row = GetParam();
    const std::string slot = std::to_string(kTrendSlot);
    writeSettings(row.step == InspectActivity::Local ? "LOCAL" : "INSPECT",
                  row.step == InspectActivity::Local ? "RecipeNum=" + slot + "\r\n"
                                                     : "RecipeNum1=" + slot +
                                                           "\r\nWaitTime1=600\r\nEnable2=0\r\nEnable3=0\r\nEnable4=0\r\nEnable5=0\r\n");
    if (row.operatorsFilament) {
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
        ASSERT_TRUE(waitFor([&] { return w().FilChecked() && w().MesEnabled(); }, 10000));
    }
    ASSERT_EQ(w().FilChecked(), row.operatorsFilament);
    if (row.startRefused)
        sim.addFault({1, "ST", sensorsim::FaultKind::Nak, -1});
    const std::size_t mark = sim.commands(1).size();
    prompts.PushAnswer(plat::ui::IDOK);   // the set-up
    ASSERT_TRUE(w().ExecuteCommand(sensorwindow::kInspectCommandIds[std::size_t(row.step)]));
    if (!row.startRefused) {
        const int waitState = row.step == InspectActivity::Local ? 40 : 70;
        ASSERT_TRUE(stopWhen(row.step, waitState, [&] { return doc().RecordCount >= 1; }));
    }
    if (row.countdownStop) {
        inspection::CDlgInspectNextMessage* countdown = nullptr;
        ASSERT_TRUE(waitFor([&] { return (countdown = w().findChild<inspection::CDlgInspectNextMessage*>()) != nullptr; },
                            10000));
        countdown->OnStop();
    }
    ASSERT_TRUE(waitFor([&] { return state(row.step) == 0; }, 20000)) << "state " << state(row.step);
    waitFor([&] { return !doc().MeasuringFlag.load() && w().FilChecked() != row.offAfter; }, 5000);
    waitFor([] { return false; }, 300);
    const auto all = sim.commands(1);
    const std::vector<std::string> sent(all.begin() + long(mark), all.end());
    EXPECT_EQ(w().FilChecked(), !row.offAfter);
    bool lit = false;
    sim.withSensor(1, [&](sensorsim::SimSensor& s) { lit = s.state().filament; });
    EXPECT_EQ(lit, !row.offAfter);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "F0"), row.offAfter ? 1 : 0) << ::testing::PrintToString(sent);
    if (row.offAfter) {
        // Not under a run: the stop (or the refused start) came first.
        const auto off = std::find(sent.begin(), sent.end(), "F0");
        EXPECT_EQ(std::count(off, sent.end(), "ST"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Filament, InspectionFilament,
                         ::testing::Values(FilamentRow{"LocalFinished", InspectActivity::Local, false, false, false, false},
                                           FilamentRow{"LocalOperatorsFilament", InspectActivity::Local, true, false,
                                                       false, false},
                                           FilamentRow{"LocalStartRefused", InspectActivity::Local, false, true, false,
                                                       true},
                                           FilamentRow{"InspectCountdownStop", InspectActivity::Inspect, false, false,
                                                       true, false}),
                         [](const auto& i) { return std::string(i.param.name); });

// TP_CALIB whose unit refuses one of its "CO" commands: the first (the
// factor 1.00 before the first run) or the one of the measured factor. The
// step says "CO NG" and ends: nothing is written, and no second run is
// measured as a corrected one.
TEST_F(InspectionProgram, TpCalibWithARefusedCoWritesNothing) {
    writeSettings("TP_CALIB", "RecipeNum1=" + std::to_string(kTrendSlot) + "\r\nRecipeNum2=" +
                                  std::to_string(kTrendSlot) + "\r\nWaitTime1=0\r\n");
    checkAccess("1234");
    auto& st = w().Inspection();
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.generator().totalPressure = 2.5e-4; });   // "CO2005"
    for (const char* refused : {"CO1005", "CO2005"}) {
        SCOPED_TRACE(refused);
        prompts.ClearRecords();
        sim.clearFaults();
        sim.addFault({1, refused, sensorsim::FaultKind::Nak, -1});
        const std::size_t mark = sim.commands(1).size();
        prompts.PushAnswer(plat::ui::IDOK);
        ASSERT_TRUE(w().ExecuteCommand(kTpCalib));
        if (std::string(refused) == "CO2005")
            ASSERT_TRUE(stopWhen(InspectActivity::TpCalib, 70, [&] { return std::isfinite(st.TpCalibValue); }));
        ASSERT_TRUE(waitFor([&] { return state(InspectActivity::TpCalib) == 0; }, 20000))
            << "state " << state(InspectActivity::TpCalib);
        waitFor([] { return false; }, 300);
        bool ng = false;
        for (const auto& b : boxes())
            ng = ng || b.text == "CO NG";
        EXPECT_TRUE(ng);
        const auto all = sim.commands(1);
        EXPECT_EQ(std::count(all.begin() + long(mark), all.end(), "ST"), std::string(refused) == "CO1005" ? 0 : 1);
        using inspection::DbColumn;
        for (DbColumn col : {DbColumn::IgValue, DbColumn::InitialTp, DbColumn::CoValue, DbColumn::TpValue})
            EXPECT_EQ(inspection::testing::ReadColumn(dbPath, 1234, col), "") << inspection::ColumnName(col);
        w().UpdateCommandUI();
        EXPECT_TRUE(w().QueryCommand(kTpCalib).enabled);
    }
}

// ZB says "OK" only for the unit's acknowledgement of its "ZB" command.
TEST_F(ShippedInspection, ZbIsNgWhenTheUnitRefuses) {
    auto state = [&](InspectActivity a) { return w().Inspection().Of(a); };
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse);
        prompts.ClearRecords();
        sim.clearFaults();
        if (refuse)
            sim.addFault({1, "ZB", sensorsim::FaultKind::Nak, -1});
        prompts.PushDialogAction([](QDialog& q) {   // the ZB set-up: m/z 5, VS 110
            auto& d = dynamic_cast<inspection::CDlgInspectZB&>(q);
            d.SetDlgItemText(2652, "5");
            d.SetDlgItemText(2651, "110");
            return plat::ui::IDOK;
        });
        ASSERT_TRUE(w().ExecuteCommand(32979));
        ASSERT_TRUE(waitFor([&] { return state(InspectActivity::Zb) == 0; }, 20000));
        waitFor([] { return false; }, 300);
        std::vector<std::string> told;
        for (const auto& b : boxes())
            if (b.caption == "Sensor1")
                told.push_back(b.text);
        EXPECT_EQ(told, std::vector<std::string>{refuse ? "NG" : "OK"});
    }
}

// The DEGAS step runs the view's degas and ends with it, whichever way the
// degas ends: its time up, the operator's Stop, or a lost link. The
// inspection commands are usable again afterwards.
enum class DegasEnd { TimeUp, Stop, LinkDropped };
class InspectionDegas : public InspectionProgram, public ::testing::WithParamInterface<DegasEnd> {
protected:
    InspectionDegas() { plat::setClock(&clock); }
    ~InspectionDegas() override { plat::setClock(nullptr); }
    void step(int ms) {
        clock.advance(ms);
        uitest::processEvents();
        plat::ui::FireDueTimers();
        waitFor([&] { return app.Link[1].DataRequestBusy.load() == 0; }, 2000);
    }
    plat::ManualClock clock;
};

TEST_P(InspectionDegas, StepEndsWithTheDegas) {
    constexpr int kDegasSlot = 66;
    connecttest::MakeTrendRecipe(app.Recipe(kDegasSlot), 0, {}, recipes::ModeDegas);
    app.Recipe(kDegasSlot).degasMinutes = 1;
    app.Recipe(kDegasSlot).degasMaxPower = 10;
    writeSettings("DEGAS", "RecipeNum=" + std::to_string(kDegasSlot) + "\r\n");
    prompts.PushAnswer(plat::ui::IDOK);   // the DEGAS set-up
    ASSERT_TRUE(w().ExecuteCommand(32968));
    ASSERT_EQ(doc().MeasurementMode, recipes::ModeDegas);
    for (int i = 0; i < 50 && view::Extra(doc()).DegasStartTime == 0; ++i)
        step(100);
    ASSERT_NE(view::Extra(doc()).DegasStartTime, 0) << "the step's degas runs";
    for (int i = 0; i < 40; ++i)
        step(1000);
    ASSERT_EQ(state(InspectActivity::Degas), 20);
    switch (GetParam()) {
    case DegasEnd::TimeUp: break;
    case DegasEnd::Stop:
        ASSERT_NE(w().GraphView(), nullptr);
        w().GraphView()->ClickDegasButton();
        break;
    case DegasEnd::LinkDropped:
        sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().silent = true; });
        break;
    }
    for (int i = 0; i < 120 && state(InspectActivity::Degas) != 0; ++i)
        step(1000);
    EXPECT_EQ(state(InspectActivity::Degas), 0);
    EXPECT_EQ(view::Extra(doc()).DegasStartTime, 0);
    w().UpdateCommandUI();
    EXPECT_TRUE(w().QueryCommand(kLocal).enabled);
    EXPECT_TRUE(w().QueryCommand(kTpCalib).enabled);
}

INSTANTIATE_TEST_SUITE_P(Degas, InspectionDegas,
                         ::testing::Values(DegasEnd::TimeUp, DegasEnd::Stop, DegasEnd::LinkDropped),
                         [](const auto& i) {
                             switch (i.param) {
                             case DegasEnd::TimeUp: return "TimeUp";
                             case DegasEnd::Stop: return "Stop";
                             default: return "LinkDropped";
                             }
                         });

// Boxes answered from the script after a person's reading time in a nested
// event loop: the window timers that fall due meanwhile fire inside the box.
class ReadBoxes final : public plat::ui::PromptBackend {
public:
    ReadBoxes(plat::ui::ScriptedBackend& script, int readMs) : script_(script), readMs_(readMs) {}
    int ShowBox(const plat::ui::BoxRequest& r) override {
        QEventLoop loop;
        QTimer::singleShot(readMs_, &loop, &QEventLoop::quit);
        loop.exec();
        return script_.ShowBox(r);
    }
    std::optional<int> AnswerDialog(QDialog& d, int id) override { return script_.AnswerDialog(d, id); }
    plat::ui::ChooserResult Choose(const plat::ui::ChooserRequest& r) override { return script_.Choose(r); }
    bool CtrlHeld() override { return script_.CtrlHeld(); }

private:
    plat::ui::ScriptedBackend& script_;
    int readMs_;
};

// GC1 whose unit stops answering "DS" during the FC adjustment: the
// maintenance window stops the adjustment and reports it in its box, under
// which the step's tick runs. The step ends there; the window closes once
// its box has been answered and its call returned ("CM2" after "GC0" "R0"),
// never under its own box (the sanitizers see any use of it after).
TEST_F(InspectionProgram, Gc1WhoseLinkDropsEndsAfterTheMaintenanceBox) {
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().adjustReads = 1000; });
    prompts.PushAnswer(plat::ui::IDYES);   // the step's own question
    ASSERT_TRUE(w().ExecuteCommand(32975));
    ASSERT_TRUE(waitFor([&] {
        calib::CDlgSensUnitMaint* m = startup::UnitMaintenanceWindowOf(w());
        return m && m->Progress() != nullptr;
    }, 10000));
    QPointer<calib::CDlgSensUnitMaint> m = startup::UnitMaintenanceWindowOf(w());
    const std::size_t mark = sim.commands(1).size();
    ReadBoxes reading(prompts, 1500);
    plat::ui::SetPromptBackend(&reading);
    sim.addFault({1, "DS", sensorsim::FaultKind::NoReply, -1});
    const bool ended = waitFor([&] { return state(InspectActivity::Gc1) == 0 && !m; }, 60000);
    plat::ui::SetPromptBackend(&prompts);
    ASSERT_TRUE(ended) << "state " << state(InspectActivity::Gc1);
    bool told = false;
    for (const auto& b : boxes())
        told = told || b.caption == "Communication error";
    EXPECT_TRUE(told);
    sim.clearFaults();
    const auto all = sim.commands(1);
    std::vector<std::string> sent;
    for (std::size_t i = mark; i < all.size(); ++i)
        if (all[i] != "DD" && all[i] != "ES" && all[i] != "AN" && all[i] != "DS")
            sent.push_back(all[i]);
    // The read that got no answer counts as a lost link: the unit answers
    // the next command, so it is brought back first (from its stop on), and
    // the step's end follows.
    ASSERT_GE(sent.size(), 3u) << ::testing::PrintToString(sent);
    EXPECT_EQ(std::vector<std::string>(sent.end() - 3, sent.end()), (std::vector<std::string>{"GC0", "R0", "CM2"}))
        << ::testing::PrintToString(sent);
    if (sent.size() > 3)
        EXPECT_EQ(sent.front(), "SP") << ::testing::PrintToString(sent);
    w().UpdateCommandUI();
    EXPECT_TRUE(w().QueryCommand(kLocal).enabled);
    EXPECT_EQ(startup::UnitMaintenanceWindowOf(w()), nullptr);
}

// The automatic file names of a running step take its texts from this
// window's settings, as its set-up left them: another sensor of the same
// type saving its own set-up rewrites the shared file meanwhile.
TEST_F(InspectionProgram, AutomaticNamesKeepThisWindowsTexts) {
    writeSettings("LOCAL", "RecipeNum=" + std::to_string(kTrendSlot) + "\r\nText=_own\r\n");
    prompts.PushAnswer(plat::ui::IDOK);
    ASSERT_TRUE(w().ExecuteCommand(kLocal));
    // Measuring, with a record processed.
    ASSERT_TRUE(waitFor([&] { return state(InspectActivity::Local) == 40 && doc().MeasuringFlag.load() &&
                                     std::isfinite(w().Inspection().LocalValues[0]); }, 20000));
    EXPECT_EQ(doc().InspectionTexts(), "_own");
    writeSettings("LOCAL", "RecipeNum=" + std::to_string(kTrendSlot) + "\r\nText=_other\r\n");
    EXPECT_EQ(doc().InspectionTexts(), "_own");
    ASSERT_TRUE(stopWhen(InspectActivity::Local, 40, [] { return true; }));
    EXPECT_TRUE(waitFor([&] { return state(InspectActivity::Local) == 0; }, 10000));
}

// Settings files of older installations hold legacy (CP932) texts, and
// recipe names may be legacy too: the set-up shows their characters, an
// untouched field keeps the stored bytes and a typed text is stored as typed.
TEST_F(InspectionProgram, LegacyTextsAreShownAndKeptUnlessTyped) {
    const std::string legacyName = "\x83\x8A\x81\x5B\x83\x4E";   // "リーク"
    std::memset(app.Recipe(kTrendSlot).name, 0, sizeof app.Recipe(kTrendSlot).name);
    std::memcpy(app.Recipe(kTrendSlot).name, legacyName.data(), legacyName.size());
    const std::string slot = std::to_string(kTrendSlot);
    struct Row {
        int id;
        std::string stored, shown, typed, kept;
    };
    const Row rows[] = {
        {2623, "_" + legacyName, "_リーク", "", "_" + legacyName},
        {2624, "_\x91\x4F", "_前", "_後", "_後"},
    };
    writeSettings("TP_CALIB", "RecipeNum1=" + slot + "\r\nRecipeNum2=" + slot + "\r\nText1=" + rows[0].stored +
                                  "\r\nText2=" + rows[1].stored + "\r\n");
    std::vector<std::string> shown;
    std::string label;
    prompts.PushDialogAction([&](QDialog& q) {
        auto* d = dynamic_cast<inspection::CDlgInspectSetup*>(&q);
        if (!d) return plat::ui::IDCANCEL;
        label = d->GetDlgItemText(2621);
        for (const Row& row : rows) {
            shown.push_back(d->GetDlgItemText(row.id));
            if (!row.typed.empty()) d->SetDlgItemText(row.id, row.typed);
        }
        d->Notify(inspection::IDC_SAVE_ONLY, plat::ui::Notification::Clicked);
        return plat::ui::IDOK;
    });
    ASSERT_TRUE(w().ExecuteCommand(kTpCalib));
    EXPECT_EQ(state(InspectActivity::TpCalib), 0) << "saved only";
    EXPECT_EQ(label, "No." + slot + " : リーク");
    ASSERT_EQ(shown.size(), 2u);
    const plat::IniDocument ini =
        plat::IniDocument::load(dir + "/" + inspection::SettingsFileName(doc().SensorTypeNumber));
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(shown[i], rows[i].shown) << i;
        EXPECT_EQ(ini.getString("TP_CALIB", "Text" + std::to_string(i + 1), ""), rows[i].kept) << i;
    }
}

// The inspection steps beside another holder of the unit, on the shipped
// TVL100M: the operator's maintenance window, the operator's run and a
// manual degas each hold the unit, and while one does no inspection step
// begins (its command is grey and its set-up does not open): no step makes a
// second maintenance window over the operator's, switches on and measures in
// the maintenance window's command mode, or takes the operator's run or
// degas over.
enum class OtherHolder { MaintenanceWindow, OperatorsRun, ManualDegas };

class InspectionBesideAHolder : public testsupport::SimProgramFixture,
                                public ::testing::WithParamInterface<OtherHolder> {
protected:
    InspectionBesideAHolder() { plat::setClock(&clock); }
    ~InspectionBesideAHolder() override { plat::setClock(nullptr); }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(connectShippedTvl100m("inspectbeside", [](plat::IniDocument& edit) {
            edit.setInt("Inspection", "InspectionFlag", 1);
        }));
        prompts.ClearRecords();
    }
    CChildFrame& w() { return *window(1); }
    bool run(const std::function<bool()>& done, int seconds) {
        return runInSteps(clock, done, seconds, 100);
    }
    plat::ManualClock clock;
};

TEST_P(InspectionBesideAHolder, NoStepBeginsWhileTheUnitIsHeld) {
    // GC1, GC1 and GC2, LOCAL, TP_CALIB and DEGAS.
    const std::vector<int> steps = {32975, 32965, kLocal, kTpCalib, 32968};
    w().UpdateCommandUI();
    ASSERT_TRUE(w().QueryCommand(32975).enabled) << "GC1 is usable while nothing holds the unit";
    ASSERT_TRUE(w().QueryCommand(kLocal).enabled);
    CVarnixMVXDoc& d = w().Document();
    switch (GetParam()) {
    case OtherHolder::MaintenanceWindow:
        ASSERT_TRUE(menu(sensorwindow::ID_UNIT_MAINTENANCE));
        ASSERT_NE(startup::UnitMaintenanceWindowOf(w()), nullptr);
        break;
    case OtherHolder::OperatorsRun:
        ASSERT_TRUE(clickFil());
        ASSERT_TRUE(menu(sensorwindow::ID_MEASUREMENT_START_STOP));
        ASSERT_TRUE(run([&] { return d.MeasuringFlag.load() && d.RecordCount >= 2; }, 60))
            << ::testing::PrintToString(sim.commands(1));
        break;
    case OtherHolder::ManualDegas: {
        app.Sensor[1].RecipeNo[recipes::ModeDegas] = 65;   // the shipped Degas recipe
        prompts.PushAnswer(plat::ui::IDYES);
        ASSERT_TRUE(menu(sensorwindow::ID_PREV_DEGAS));
        ASSERT_EQ(d.MeasurementMode, recipes::ModeDegas);
        auto* v = w().findChild<CVarnixMVXView*>("graphView");
        ASSERT_NE(v, nullptr);
        v->repaint();
        uitest::processEvents();
        ASSERT_TRUE(uitest::click(v, view::IDC_DEGAS));
        ASSERT_TRUE(run([&] { return countCommand(1, "DG001") >= 1; }, 90))
            << ::testing::PrintToString(sim.commands(1));
        break;
    }
    }
    const std::optional<sensorwindow::HolderKind> held = sensorwindow::Holder(d).Holder();
    prompts.ClearRecords();
    const std::size_t mark = sim.commands(1).size();
    w().UpdateCommandUI();
    for (int id : steps) {
        EXPECT_FALSE(w().QueryCommand(id).enabled) << id << " is offered";
        // As the tool bar would post it: the rule first.
        EXPECT_FALSE(w().ExecuteCommand(id)) << id << " ran";
    }
    run([] { return false; }, 3);
    EXPECT_TRUE(prompts.Records().empty()) << "no set-up or question opened: " << prompts.Records().front().text;
    for (int a = 0; a < sensorwindow::kInspectActivityCount; ++a)
        EXPECT_EQ(w().Inspection().State[std::size_t(a)], 0) << a;
    EXPECT_EQ(sensorwindow::Holder(d).Holder(), held);
    EXPECT_EQ(w().findChildren<calib::CDlgSensUnitMaint*>().size(),
              GetParam() == OtherHolder::MaintenanceWindow ? 1u : 0u);
    const auto all = sim.commands(1);
    for (std::size_t i = mark; i < all.size(); ++i)
        EXPECT_TRUE(all[i] != "CM0" && all[i] != "SF" && all[i] != "GC1" && all[i] != "SP" && all[i] != "ST")
            << all[i] << " sent by a step that should not have begun";
    if (GetParam() == OtherHolder::OperatorsRun)
        EXPECT_TRUE(d.MeasuringFlag.load() && sim.unitState(1).measuring) << "the operator's run goes on";
    if (GetParam() == OtherHolder::ManualDegas)
        EXPECT_NE(view::Extra(d).DegasStartTime, 0) << "the degas goes on";
}

INSTANTIATE_TEST_SUITE_P(Holders, InspectionBesideAHolder,
                         ::testing::Values(OtherHolder::MaintenanceWindow, OtherHolder::OperatorsRun,
                                           OtherHolder::ManualDegas),
                         [](const auto& i) {
                             switch (i.param) {
                             case OtherHolder::MaintenanceWindow: return "MaintenanceWindow";
                             case OtherHolder::OperatorsRun: return "OperatorsRun";
                             default: return "ManualDegas";
                             }
                         });

}  // namespace
