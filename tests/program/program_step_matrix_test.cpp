// The matrix of the sensor steps against the events that can reach them: for
// every step or window that can hold a unit, and every event (the window's
// commands that reach the unit, the Mode bar, the mode dialog, a question
// answered after the step began, the close box, File > Exit, a termination,
// the plant's request, withdrawal and stop, a refusal, a silence, a lost
// link and its return), the real program is driven to the step by its own
// commands and the plant's words, the event fired and let settle; then the
// simulated unit's own state is read back and checked against what is left
// holding it: no filament, RF, SEM, degas mode, command mode 0 or running
// measurement that nobody holds; the window shows what the unit does; no
// timer of the ended step is left; the plant's words at rest; no box waited
// while the unit measured; the next start works.
//
// The rows come from the program's own tables: the holder kinds and the
// events of the unit holder, and the sensor window's commands with their
// enable rules. A row that does not apply says why; a cell that fails today
// is marked with its instance of the issue and fails once it passes, so
// the mark goes with the fix.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "app/varnix_app.h"
#include "calibration/mass_calibration.h"
#include "calibration/resolution_dialog.h"
#include "calibration/unit_maintenance.h"
#include "document/varnix_doc.h"
#include "inspection/inspection_dialogs.h"
#include "inspection/inspection_settings.h"
#include "mainframe/main_frame.h"
#include "plant/alarm_log.h"
#include "plant/plc_interface.h"
#include "platform/core/ini_file.h"
#include "platform/core/stop_signals.h"
#include "platform/ui/frame_extras.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"
#include "program/unit_service_commands.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorwindow/auto_sequence.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/command_table.h"
#include "sensorwindow/fc_settings.h"
#include "sensorwindow/inspection_state.h"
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
using sensorwindow::HolderKind;
using sensorwindow::UnitEvent;

namespace {

// The shipped TVL100M (type 0) recipes.
constexpr int kShippedTrend = 62, kShippedAnalog = 63, kShippedCalibration = 64, kShippedDegas = 65;
// The shipped head the maintenance window counts as one with an SEM
// (TVL200M, type 1) and its Trend recipe.
constexpr int kSemHead = 1, kSemHeadTrend = 68;
// The inspection program's LOCAL step.
constexpr int kInspectLocal = 32982;
constexpr int kInspectRfPanel = 32966;
constexpr int kInspectInitAll = 32964;
// Sensor 1's plant words.
constexpr int kPressure = 100, kValve = 101, kDegasWord = 102, kCalibStart = 105, kCalibStatus = 106,
              kStatus = 110, kDegasComplete = 112;

// ------------------------------------------------------------------ cells

// Commands whose enable rules grey them while the unit measures: a cell of
// a measuring step against any of them takes one path (the command never
// reaches the program). The first stands for the others; its cell checks
// that every one of them is grey while the step runs.
const std::vector<int>& greyWhileMeasuring() {
    static const std::vector<int> ids = {sensorwindow::ID_FC_SENSITIVITY, sensorwindow::ID_UNIT_MAINTENANCE,
                                         sensorwindow::ID_AUTO_MASS_CALIBRATION, sensorwindow::ID_FILAMENT_ON_OFF};
    return ids;
}

// A way the program reaches a holder kind: by the operator's commands in
// Local, or by the plant's words in Remote; `variant` tells apart the steps
// one holder kind stands for (the maintenance window's adjustments, heads
// with and without an SEM).
enum class Who { Operator, Plant };
enum class Variant { Main, SemOffset, FcOffsetOnSemHead, Initialisation };
struct Way {
    HolderKind kind;
    Who who;
    Variant variant = Variant::Main;
};

// The ways the matrix drives each holder kind; a kind with none is
// reported by the table test as a row without its driver yet.
const std::vector<Way>& ways() {
    static const std::vector<Way> w = {
        {HolderKind::Run, Who::Operator},           {HolderKind::Run, Who::Plant},
        {HolderKind::SettlingStart, Who::Operator}, {HolderKind::SettlingStart, Who::Plant},
        {HolderKind::Degas, Who::Operator},         {HolderKind::Degas, Who::Plant},
        {HolderKind::CalibrationRun, Who::Operator}, {HolderKind::CalibrationRun, Who::Plant},
        {HolderKind::Maintenance, Who::Operator},   {HolderKind::InspectionStep, Who::Operator},
        {HolderKind::InspectionStep, Who::Operator, Variant::Initialisation},
        {HolderKind::Maintenance, Who::Operator, Variant::SemOffset},
        {HolderKind::Maintenance, Who::Operator, Variant::FcOffsetOnSemHead},
        {HolderKind::SensitivityFactor, Who::Operator}, {HolderKind::ResolutionSend, Who::Operator},
        {HolderKind::RfPanel, Who::Operator},       {HolderKind::MassCalibration, Who::Operator},
    };
    return w;
}

std::string wayName(const Way& w) {
    // The maintenance window's first row is its FC offset on the shipped
    // TVL100M, a head the window counts as one without an SEM (its SEM
    // offset button is grey); the others are on the TVL200M, which it
    // counts as one with an SEM.
    const char* variant = w.variant == Variant::SemOffset           ? "_SEM_offset"
                          : w.variant == Variant::FcOffsetOnSemHead ? "_FC_offset_on_SEM_head"
                          : w.variant == Variant::Initialisation    ? "_full_initialisation"
                                                                    : "";
    return std::string(sensorwindow::HolderName(w.kind)) + variant + (w.who == Who::Plant ? "ByPlant" : "ByOperator");
}

// An event of the matrix: one of the holder's events; for a command, which
// one of the window's command table (the Mode bar's Local and Remote for
// UnitEvent::LocalRemote).
struct Event {
    UnitEvent event;
    int command = 0;
};

struct Cell {
    Way way;
    Event event;
};

std::string eventName(const Event& e) {
    if (e.event == UnitEvent::Command)
        return "Command" + std::to_string(e.command) + "_" + sensorwindow::CommandName(e.command);
    if (e.event == UnitEvent::LocalRemote)
        return e.command == sensorwindow::ID_LOCAL_MODE ? "LocalButton" : "RemoteButton";
    return sensorwindow::UnitEventName(e.event);
}

std::string cellName(const Cell& c) {
    std::string s = wayName(c.way) + "_x_" + eventName(c.event);
    for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_')
            ch = '_';
    return s;
}
// A cell prints as its name: the test's name then stays the same from build
// to build, and the run's recorded times can order the next run.
void PrintTo(const Cell& c, std::ostream* os) { *os << cellName(c); }

// What a cell is to show.
struct Expect {
    enum Kind { Holds, NotApplicable, KnownFault, SamePathAs } kind = Holds;
    std::string why;
    static Expect notApplicable(std::string why) { return {NotApplicable, std::move(why)}; }
    static Expect knownFault(std::string why) { return {KnownFault, std::move(why)}; }
    static Expect samePathAs(std::string why) { return {SamePathAs, std::move(why)}; }
};

// A rule of the table: a way (or any) against an event (or any).
struct Rule {
    std::optional<HolderKind> kind;    // none: every holder kind
    std::optional<Who> who;            // none: either way
    std::optional<UnitEvent> event;    // none: every event
    int command = 0;                   // with a command event: that command only (0: any)
    Expect expect;
};

// The rules, first match wins. Cells no rule names hold: every check must
// pass.
const std::vector<Rule>& rules();

std::string cellName(const Cell& c);
#include "tests/program/program_step_matrix_known.inc"

Expect expectationOf(const Cell& c) {
    const auto known = knownFaults().find(cellName(c));
    for (const Rule& r : rules()) {
        if (r.kind && *r.kind != c.way.kind)
            continue;
        if (r.who && *r.who != c.way.who)
            continue;
        if (r.event && *r.event != c.event.event)
            continue;
        if (r.command && r.command != c.event.command)
            continue;
        return r.expect;
    }
    if (known != knownFaults().end())
        return Expect::knownFault(known->second);
    return {};
}

// The events of the holder's table, a command event once per command of
// the window's table that reaches the unit.
std::vector<Event> allEvents() {
    std::vector<Event> out;
    for (UnitEvent e : sensorwindow::kAllUnitEvents) {
        if (e == UnitEvent::Command) {
            for (const sensorwindow::WindowCommand& c : sensorwindow::SensorWindowCommands())
                if (c.reach == sensorwindow::CommandReach::Unit)
                    out.push_back({e, c.id});
        } else if (e == UnitEvent::LocalRemote) {
            out.push_back({e, sensorwindow::ID_LOCAL_MODE});
            out.push_back({e, sensorwindow::ID_REMOTE_MODE});
        } else {
            out.push_back({e, 0});
        }
    }
    return out;
}

// Every cell of the two tables.
std::vector<Cell> allCells() {
    std::vector<Cell> out;
    for (const Way& w : ways())
        for (const Event& e : allEvents())
            out.push_back({w, e});
    return out;
}

// The cells that run (not ruled out by the table).
std::vector<Cell> runCells() {
    std::vector<Cell> out;
    for (const Cell& c : allCells()) {
        const Expect x = expectationOf(c);
        if (x.kind == Expect::Holds || x.kind == Expect::KnownFault)
            out.push_back(c);
    }
    return out;
}

// ------------------------------------------------------------------ fixture

// What a cell found wrong; the verdict compares it with the table.
struct Findings {
    std::vector<std::string> faults;
    void note(bool ok, const std::string& what) {
        if (!ok)
            faults.push_back(what);
    }
};

class StepMatrix : public testsupport::PlcImageProgram, public ::testing::WithParamInterface<Cell> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startOnImage("matrix"));
        program->createLogs();
    }
    void TearDown() override {
        plat::RemoveStopSignals();
        PlcImageProgram::TearDown();
    }
    // The held boxes are part of the cell's verdict.
    void expectNoBoxHeldAMeasuringUnit() override {}

    const Way& way() const { return GetParam().way; }
    bool plant() const { return way().who == Who::Plant; }
    HolderKind kind() const { return way().kind; }
    const Event& event() const { return GetParam().event; }

    // ---------------------------------------------------- the plant's regime

    plant::PlcAddressMap plantMap() const {
        plant::PlcAddressMap map;
        plant::PlcSensorAddresses& a = map.Sensor[0];
        a.PressAddress = kPressure;
        a.ValbeAddress = kValve;
        a.DegasAddress = kDegasWord;
        a.CalibStartAddress = kCalibStart;
        a.CalibStatusAddress = kCalibStatus;
        a.DorskAlarmAddress = kStatus;
        a.DegasCompAddress = kDegasComplete;
        return map;
    }
    int word(int address) { return KavletGetData('D', address); }

    // The unit scripted as the shipped Calibration recipe needs it: m/z 28
    // on the FC, a SEM whose gain reaches the target a few steps up.
    void scriptCalibrationUnit() {
        sim.withSensor(1, [](sensorsim::SimSensor& s) {
            sensorsim::Generator& g = s.generator();
            g.peaks[28].current = 2e-11;
            g.totalPressure = 2.5e-4;
            g.semGain = 50;
            g.semGainSetting = 803;
            g.semGainDecade = 10;
        });
    }

    // Sensor 1 of the shipped head `type` connected in Local on `recipe`,
    // the PLC link open on the plant's words but automatic measurement off.
    void connectOperator(int recipe, int type = 0) {
        openLink(plantMap());
        app.PlcFlag = 1;
        if (type == 0) {
            app.Sensor[1].RecipeNo[recipes::ModeDegas] = kShippedDegas;
            app.Sensor[1].RecipeNo[recipes::ModeCalibration] = kShippedCalibration;
        }
        set("set D100=100,1");
        useSensor(1, type, recipe);
        if (type == 0) {
            ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
        } else {
            // The unit reports the head's own type line.
            const std::string line = plat::IniDocument::load(app.SettingsFile("CorvaneRGA.INI"))
                                         .getString("SensorType", "Type0" + std::to_string(type));
            ASSERT_FALSE(line.empty());
            ASSERT_NO_FATAL_FAILURE(connectActiveSensor1As(line));
        }
        scriptCalibrationUnit();
    }
    // Sensor 1 connected under the plant's regime on Trend, in Remote, the
    // plant's Trend measuring.
    // With `measure` false, the plant's start has not been given yet.
    void connectPlant(bool measure = true) {
        app.Sensor[1].RecipeNo[recipes::ModeDegas] = kShippedDegas;
        app.Sensor[1].RecipeNo[recipes::ModeCalibration] = kShippedCalibration;
        ASSERT_NO_FATAL_FAILURE(connectUnderThePlant(plantMap(), kShippedTrend, measure));
        scriptCalibrationUnit();
    }

    CVarnixMVXView* graphView() {
        auto* v = window(1) ? window(1)->findChild<CVarnixMVXView*>("graphView") : nullptr;
        if (v) {
            v->repaint();
            uitest::processEvents();
        }
        return v;
    }
    long sent(const std::string& c) { return countCommand(1, c); }
    // The commands unit 1 got, without its polls.
    std::string sentLog() {
        std::string out;
        for (const auto& c : sim.commands(1))
            if (c != "DD" && c != "ES" && c != "AN")
                out += c + " ";
        return out;
    }
    bool sentLike(const std::string& prefix) {
        for (const auto& c : sim.commands(1))
            if (c.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    // ---------------------------------------------------- the holders

    // Brings the program to the step of `holder()` by its own commands and
    // the plant's words; the step holds the unit when it returns.
    void driveToStep() {
        switch (plant() ? 100 + int(kind()) : int(kind())) {
        case int(HolderKind::Run):
            ASSERT_NO_FATAL_FAILURE(connectOperator(kShippedTrend));
            ASSERT_TRUE(clickFil());
            ASSERT_TRUE(menu(sensorwindow::ID_MEASUREMENT_START_STOP));
            ASSERT_TRUE(runUntil([&] { return measuring() && window(1)->Document().RecordCount >= 2; }, 40))
                << ::testing::PrintToString(sim.commands(1));
            break;
        case int(HolderKind::SettlingStart):
            // The operator's start on the SEM: the SEM switched on, the start
            // itself 3 s later.
            ASSERT_NO_FATAL_FAILURE(connectOperator(kShippedTrend));
            ASSERT_TRUE(clickFil());
            ASSERT_TRUE(runUntil([&] { return sim.unitState(1).filament; }, 10));
            ASSERT_TRUE(menu(sensorwindow::ID_MEASUREMENT_START_STOP));
            // The SEM's answer is awaited off the window thread.
            settleExchanges(1);
            ASSERT_TRUE(sim.unitState(1).sem) << ::testing::PrintToString(sim.commands(1));
            ASSERT_TRUE(stepRuns());
            break;
        case int(HolderKind::Degas): {
            ASSERT_NO_FATAL_FAILURE(connectOperator(kShippedDegas));
            CVarnixMVXView* v = graphView();
            ASSERT_NE(v, nullptr);
            ASSERT_TRUE(v->ControlsBuilt());
            ASSERT_TRUE(uitest::click(v, view::IDC_DEGAS));
            ASSERT_TRUE(runUntil([&] { return sent("DG001") >= 1; }, 60))
                << ::testing::PrintToString(sim.commands(1));
            break;
        }
        case int(HolderKind::CalibrationRun):
            ASSERT_NO_FATAL_FAILURE(connectOperator(kShippedCalibration));
            ASSERT_TRUE(clickFil());
            ASSERT_TRUE(menu(sensorwindow::ID_MEASUREMENT_START_STOP));
            ASSERT_TRUE(runUntil([&] { return sent("SE0801") >= 1; }, 90))
                << ::testing::PrintToString(sim.commands(1));
            break;
        case int(HolderKind::Maintenance): {
            // An adjustment of the maintenance window under way: the FC
            // offset on either head, or the SEM offset on the head with one.
            const bool sem = way().variant == Variant::SemOffset;
            if (way().variant == Variant::Main)
                ASSERT_NO_FATAL_FAILURE(connectOperator(kShippedTrend));
            else
                ASSERT_NO_FATAL_FAILURE(connectOperator(kSemHeadTrend, kSemHead));
            sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().adjustReads = 100000; });
            ASSERT_TRUE(menu(sensorwindow::ID_UNIT_MAINTENANCE));
            QPointer<calib::CDlgSensUnitMaint> maint = startup::UnitMaintenanceWindowOf(*window(1));
            ASSERT_TRUE(maint);
            prompts.PushAnswer(plat::ui::IDOK);  // the pressure is low
            ASSERT_TRUE(uitest::click(maint, sem ? calib::IDC_ADJUST_SEM : calib::IDC_ADJUST_FC));
            ASSERT_NE(maint->Progress(), nullptr);
            ASSERT_TRUE(runUntil([&] { return sent(sem ? "GC2" : "GC1") >= 1; }, 10))
                << ::testing::PrintToString(sim.commands(1));
            break;
        }
        case int(HolderKind::ResolutionSend): {
            // The resolution window of the inspection bar, its Send under
            // way: the first point has gone, the others follow one by one.
            app.InspectionFlag = 1;
            ASSERT_NO_FATAL_FAILURE(connectOperator(kShippedTrend));
            CChildFrame* w = window(1);
            w->UpdateCommandUI();
            ASSERT_TRUE(w->ExecuteCommand(startup::kCmdInspectResolutionWindow));
            QPointer<calib::CDlgResolution> r = startup::ResolutionWindowOf(*w);
            ASSERT_TRUE(r);
            const long before = sent("OU01002OD128");
            ASSERT_TRUE(uitest::click(r, calib::IDC_RES_SEND));
            ASSERT_TRUE(r->Exchanging());
            // On a busy machine a reply may come after the exchange's time
            // limit, and the point goes out again: gone at least once.
            ASSERT_GE(sent("OU01002OD128"), before + 1) << ::testing::PrintToString(sim.commands(1));
            break;
        }
        case int(HolderKind::RfPanel): {
            // The inspection bar's RF panel with an RF value on: RF stays on
            // at the unit until the panel's button switches it off again.
            app.InspectionFlag = 1;
            ASSERT_NO_FATAL_FAILURE(connectOperator(kShippedTrend));
            CChildFrame* w = window(1);
            w->UpdateCommandUI();
            ASSERT_TRUE(w->ExecuteCommand(kInspectRfPanel));
            QPointer<inspection::CDlgInspectMach> panel = rfPanel();
            ASSERT_TRUE(panel);
            ASSERT_TRUE(uitest::click(panel, kRfPanelFirstButton + 1));
            ASSERT_TRUE(runUntil([&] { return (panel->GetDlgItemText(2643 + 1) == "ON") && sim.unitState(1).rf; }, 10))
                << ::testing::PrintToString(sim.commands(1));
            break;
        }
        case int(HolderKind::MassCalibration): {
            // The automatic mass calibration on the shipped Analog recipe,
            // its own sweeps under way.
            ASSERT_NO_FATAL_FAILURE(connectOperator(kShippedAnalog));
            prompts.PushDialogAction([](QDialog& q) {
                auto& d = dynamic_cast<calib::CDlgMassCalib&>(q);
                for (int mass : {18, 28, 44}) {
                    d.SetCurSel(calib::IDC_MASS_COMBO, mass - 1);
                    d.OnAdd();
                }
                return plat::ui::IDOK;
            });
            ASSERT_TRUE(menu(sensorwindow::ID_AUTO_MASS_CALIBRATION));
            // The calibration starts its sweeps once MES is enabled: the
            // window's controls follow their rules at the frame's idle
            // update, which real time brings (not the program's clock).
            ASSERT_TRUE(runUntil(
                [&] {
                    program->Frame()->UpdateCommandUI();
                    return window(1)->MassCalibration->Step == 50 && sim.unitState(1).measuring;
                },
                60))
                << "step " << window(1)->MassCalibration->Step << " MES enabled " << window(1)->MesEnabled()
                << " FIL " << window(1)->FilChecked() << " held by "
                << (heldBy() ? sensorwindow::HolderName(*heldBy()) : "nobody") << " sent " << sentLog();
            break;
        }
        case int(HolderKind::InspectionStep): {
            app.InspectionFlag = 1;
            ASSERT_NO_FATAL_FAILURE(connectOperator(kShippedTrend));
            CChildFrame* w = window(1);
            if (way().variant == Variant::Initialisation) {
                // The full initialisation, in its wait between its two "IN2".
                prompts.PushAnswer(plat::ui::IDYES);
                w->UpdateCommandUI();
                ASSERT_TRUE(w->ExecuteCommand(kInspectInitAll));
                ASSERT_TRUE(runUntil([&] { return countCommand(1, "IN2") == 1; }, 10))
                    << ::testing::PrintToString(sim.commands(1));
                ASSERT_TRUE(stepRuns());
                break;
            }
            // The LOCAL step measuring on the shipped Trend recipe.
            // A step's Trend ends by its own time.
            app.Recipe(kShippedTrend).trendEndMode = 1;
            app.Recipe(kShippedTrend).trendEndMinutes = 60;
            std::ofstream(app.SettingsFile(inspection::SettingsFileName(w->Document().SensorTypeNumber)))
                << "[LOCAL]\r\nRecipeNum=" << kShippedTrend << "\r\n";
            prompts.PushAnswer(plat::ui::IDOK);   // the set-up
            w->UpdateCommandUI();
            ASSERT_TRUE(w->ExecuteCommand(kInspectLocal));
            ASSERT_TRUE(runUntil(
                [&] {
                    return w->Inspection().Of(sensorwindow::InspectActivity::Local) == 40 && measuring() &&
                           w->Document().RecordCount >= 2;
                },
                60))
                << ::testing::PrintToString(sim.commands(1));
            break;
        }
        case 100 + int(HolderKind::Run):
            ASSERT_NO_FATAL_FAILURE(connectPlant());
            break;
        case 100 + int(HolderKind::SettlingStart):
            // The plant's automatic start, its SEM switched on and settling.
            ASSERT_NO_FATAL_FAILURE(connectPlant(false));
            ASSERT_TRUE(runUntil([&] { return stepRuns(); }, app.WaitTime + 30))
                << ::testing::PrintToString(sim.commands(1));
            ASSERT_TRUE(sim.unitState(1).sem) << ::testing::PrintToString(sim.commands(1));
            break;
        case 100 + int(HolderKind::Degas):
            ASSERT_NO_FATAL_FAILURE(connectPlant());
            set("set D112=7");
            ASSERT_NO_FATAL_FAILURE(plantStartsItsStep());
            break;
        case 100 + int(HolderKind::CalibrationRun):
            ASSERT_NO_FATAL_FAILURE(connectPlant());
            ASSERT_NO_FATAL_FAILURE(plantStartsItsStep());
            break;
        default:
            FAIL() << "no driver for " << wayName(way());
        }
        uitest::processEvents();
    }
    // The plant's word that starts the plant's own step of the way, and
    // the step under way.
    void plantStartsItsStep() {
        if (plant() && kind() == HolderKind::Degas) {
            set("set D102=1");
            ASSERT_TRUE(runUntil([&] { return sent("DG001") >= 1; }, 90))
                << ::testing::PrintToString(sim.commands(1));
        } else if (plant() && kind() == HolderKind::CalibrationRun) {
            set("set D105=1");
            ASSERT_TRUE(runUntil([&] { return sent("SE0801") >= 1; }, 120))
                << ::testing::PrintToString(sim.commands(1));
        }
    }

    // The plant's word of the way's request.
    int requestWord() const {
        return kind() == HolderKind::CalibrationRun ? kCalibStart : kDegasWord;
    }

    // ---------------------------------------------------- the events

    // The command the step sends next, which a refusal or a silence meets.
    std::string nextCommand() const {
        switch (kind()) {
        case HolderKind::Degas: return "DG0";
        case HolderKind::CalibrationRun: return "SE";
        case HolderKind::Maintenance: return "DS";
        case HolderKind::SensitivityFactor: return "CM2";   // the cancelled dialog's return
        case HolderKind::ResolutionSend: return "OU";       // the next point
        case HolderKind::RfPanel: return "ES";              // the link's watch between clicks
        case HolderKind::SettlingStart: return "ST";        // the start once the SEM has settled
        default: return "DD";
        }
    }

    // The sensor window's RF panel, while it is open.
    inspection::CDlgInspectMach* rfPanel() {
        return windowGone() ? nullptr : window(1)->findChild<inspection::CDlgInspectMach*>();
    }
    static constexpr int kRfPanelFirstButton = 1029;

    bool windowGone() {
        uitest::flushDeletes();
        return program->Frame() == nullptr || program->Frame()->Destroyed() || window(1) == nullptr;
    }

    // Fires the cell's event; `fired` says whether it reached the program
    // (a grey command did not).
    void fire(Findings& f, bool& fired) {
        fired = true;
        CChildFrame* w = window(1);
        switch (event().event) {
        case UnitEvent::Command: {
            // Posted as the menu or the bar would: its enable rule first.
            fired = menu(event().command) || clickBar(event().command);
            break;
        }
        case UnitEvent::LocalRemote:
            prompts.PushAnswer(plat::ui::IDYES);
            fired = clickMode(event().command);
            break;
        case UnitEvent::ModeDialog: {
            const bool toLocal = w->Document().RemoteModeFlag != 0;
            prompts.PushDialogAction([toLocal](QDialog& q) {
                auto& d = dynamic_cast<sensorwindow::CDlgSelectMesMode&>(q);
                uitest::click(&d, toLocal ? sensorwindow::IDC_MODE_LOCAL : sensorwindow::IDC_MODE_REMOTE);
                return plat::ui::IDOK;
            });
            prompts.PushAnswer(plat::ui::IDYES);
            fired = menu(sensorwindow::ID_MEASUREMENT_MODE_SETTING);
            break;
        }
        case UnitEvent::QuestionAnswered: {
            // The mode dialog opened before the plant's step: the step begins
            // while it waits, then Local is chosen and confirmed.
            // The step begins inside the event: it is checked to hold the
            // unit once it has begun, before the question is answered.
            bool began = false;
            prompts.PushDialogAction([this, &began, &f](QDialog& q) {
                plantStartsItsStep();
                began = !::testing::Test::HasFatalFailure();
                if (began)
                    f.note(heldBy() == kind(), std::string("the step began inside the question and the unit is held by ") +
                                                   (heldBy() ? sensorwindow::HolderName(*heldBy()) : "nobody"));
                auto& d = dynamic_cast<sensorwindow::CDlgSelectMesMode&>(q);
                uitest::click(&d, sensorwindow::IDC_MODE_LOCAL);
                return plat::ui::IDOK;
            });
            prompts.PushAnswer(plat::ui::IDYES);
            fired = menu(sensorwindow::ID_MEASUREMENT_MODE_SETTING);
            f.note(began, "the plant's step did not begin while the question waited");
            break;
        }
        case UnitEvent::Close:
            for (int i = 0; i < 4; ++i)
                prompts.PushAnswer(plat::ui::IDNO);
            fired = plat::ui::RequestClose(w);
            break;
        case UnitEvent::Exit:
            for (int i = 0; i < 4; ++i)
                prompts.PushAnswer(plat::ui::IDNO);
            fired = menu(57665);
            break;
        case UnitEvent::Termination:
            program->InstallStopSignals();
            ::kill(::getpid(), SIGTERM);
            break;
        case UnitEvent::PlantRequest:
            // The plant asks for its other step meanwhile.
            set(kind() == HolderKind::Degas ? "set D105=1" : "set D102=1");
            break;
        case UnitEvent::PlantWithdrawal:
            set("set D" + std::to_string(requestWord()) + "=0");
            break;
        case UnitEvent::PlantStop:
            set("set D101=0");  // the valve closed
            break;
        case UnitEvent::Refused:
            faultCommands(1, nextCommand(), sensorsim::FaultKind::Nak);
            break;
        case UnitEvent::Silence:
            faultCommands(1, nextCommand(), sensorsim::FaultKind::NoReply);
            break;
        case UnitEvent::LinkLost:
            dropLink();
            break;
        case UnitEvent::LinkReturn:
            // Lost long enough to be taken as lost, the unit restarted
            // meanwhile, then back.
            dropLink();
            runUntil([&] { return windowGone() || window(1)->Document().CommandsSuspendedFlag.load() != 0; }, 60);
            sim.restartUnit(1);
            sim.clearFaults();
            break;
        default:
            FAIL() << "no way to fire " << eventName(event());
        }
    }
    bool clickBar(int id) {
        CChildFrame* w = window(1);
        if (!w)
            return false;
        program->Frame()->UpdateCommandUI();
        for (int bar : {sensorwindow::IDR_DISPLAY_BAR, sensorwindow::IDR_RECIPE_BAR, sensorwindow::IDR_TOOLS_BAR,
                        sensorwindow::IDR_MODE_BAR})
            if (plat::ui::ToolBar* b = w->FindToolBar(bar); b && b->Button(id)) {
                const bool clicked = b->Click(id);
                uitest::processEvents();
                return clicked;
            }
        return false;
    }

    // Lets the event's consequences run: the program's clock on, the
    // exchanges they start finished (a step's awaited exchange included)
    // before the clock moves on, as the unit's answer comes long before the
    // next 100 ms would pass.
    void settle(int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            clock.advance(100);
            uitest::processEvents();
            plat::ui::FireDueTimers();
            if (windowGone())
                continue;
            settleExchanges(1);
        }
        if (program->Frame() && !program->Frame()->Destroyed())
            services->Link().WaitForCommandThreads();
        uitest::processEvents();
    }

    // ---------------------------------------------------- the checks

    // Who holds the unit now (nobody once the window has gone).
    std::optional<HolderKind> heldBy() {
        if (windowGone())
            return std::nullopt;
        return sensorwindow::Holder(window(1)->Document()).Holder();
    }
    // Whether the way's step still runs, as the window's own state says.
    bool stepRuns() {
        if (windowGone())
            return false;
        CVarnixMVXDoc& d = window(1)->Document();
        switch (kind()) {
        case HolderKind::Degas: return view::Extra(d).DegasStartTime != 0;
        case HolderKind::CalibrationRun:
            return d.MeasurementMode == recipes::ModeCalibration && d.MeasuringFlag.load() != 0;
        case HolderKind::Maintenance: return startup::UnitMaintenanceWindowOf(*window(1)) != nullptr;
        case HolderKind::SensitivityFactor: return heldBy() == HolderKind::SensitivityFactor;
        case HolderKind::ResolutionSend: {
            calib::CDlgResolution* r = startup::ResolutionWindowOf(*window(1));
            return r && r->Exchanging();
        }
        case HolderKind::RfPanel: return window(1)->Inspection().Of(sensorwindow::InspectActivity::RfPanel) != 0;
        case HolderKind::MassCalibration: return window(1)->MassCalibration && window(1)->MassCalibration->Step != 0;
        case HolderKind::SettlingStart:
            return d.StartRequestFlag && !d.MeasuringFlag.load() && window(1)->HasTimer(sensorwindow::kDeferredStart);
        case HolderKind::InspectionStep: {
            const auto& st = window(1)->Inspection().State;
            return std::any_of(st.begin(), st.end(), [](int s) { return s != 0; });
        }
        // A degas run counts as measuring too, and is no run.
        default: return d.MeasuringFlag.load() != 0 && view::Extra(d).DegasStartTime == 0 && !view::Extra(d).DegasPowerOn;
        }
    }

    // What is left switched on at the unit belongs to a holder.
    void checkUnit(Findings& f) {
        const sensorsim::UnitSnapshot u = sim.unitState(1);
        const std::optional<HolderKind> held = heldBy();
        const bool connected = !windowGone();
        const std::string who = held ? sensorwindow::HolderName(*held) : "nobody";
        // A step that goes on holds the unit, and one that ended holds it
        // no longer.
        f.note(!stepRuns() || held == kind(), std::string("the step goes on and the unit is held by ") + who);
        f.note(stepRuns() || held != kind(), std::string("the step has ended and still holds the unit"));
        // A degas the loss cut may go on at a unit nobody can reach: the
        // window keeps it as left on, for the link's return to end first.
        const bool degasUnseen = degasLeftForTheReturn();
        f.note(!u.degasMode || held == HolderKind::Degas || degasUnseen,
               "the unit is left in degas mode, held by " + who);
        f.note(u.degasCode == 0 || held == HolderKind::Degas || degasUnseen,
               "the unit is left at degas power " + std::to_string(u.degasCode) + ", held by " + who);
        // A unit whose link is down cannot be told: the link's return puts
        // its command mode back before anything else (the next start shows
        // that it does).
        f.note(u.commandMode != 0 || (held && *held != HolderKind::Run && *held != HolderKind::Degas) ||
                   (connected && linkReturnPending()),
               "the unit is left in command mode 0, held by " + who);
        if (!connected) {
            f.note(!u.filament, "the filament is left on after the window closed");
            f.note(!u.rf, "RF is left on after the window closed");
            f.note(!u.sem, "the SEM is left on after the window closed");
            f.note(!u.measuring, "the unit measures after the window closed");
            return;
        }
        CChildFrame* w = window(1);
        CVarnixMVXDoc& d = w->Document();
        // A unit whose link is down cannot be told anything: a run the loss
        // cut may measure on there, unseen. The window knows it only as a
        // lost link whose return stops the unit before anything else goes
        // out; the next start shows that it does.
        const bool unitUnseen = linkReturnPending();
        f.note(!u.measuring || d.MeasuringFlag.load() != 0 || unitUnseen,
               "the unit measures and the window does not know");
        f.note(!u.measuring || held || unitUnseen, "the unit measures, held by nobody");
        // The window shows what the unit does (while it can be asked).
        if (!u.silent && !d.CommandsSuspendedFlag.load()) {
            if (kind() != HolderKind::Degas || !held)
                f.note(w->FilChecked() == u.filament, std::string("FIL is ") + (w->FilChecked() ? "checked" : "clear") +
                                                          " and the filament " + (u.filament ? "on" : "off"));
            f.note(w->MesChecked() == u.measuring, std::string("MES is ") + (w->MesChecked() ? "checked" : "clear") +
                                                       " and the unit " + (u.measuring ? "measures" : "is stopped"));
            const bool titled = d.Title().find("-measuring-") != std::string::npos;
            f.note(titled == u.measuring,
                   "the title says \"" + d.Title() + "\" and the unit " + (u.measuring ? "measures" : "is stopped"));
            f.note((w->LampState(sensorwindow::Lamp::Measuring) == 1) == u.measuring,
                   "the measuring lamp reads " + std::to_string(w->LampState(sensorwindow::Lamp::Measuring)) +
                       " and the unit " + (u.measuring ? "measures" : "is stopped"));
            f.note(!u.sem || u.measuring || held, "the SEM is left on while nothing measures or holds the unit");
        }
        // No timer of an ended step is left.
        if (held != HolderKind::Degas)
            f.note(!view::Extra(d).DegasStartTime, "a degas run is still counted by the window");
    }
    // The window holds a degas cut by the lost link for its return to end
    // at the unit (power and filament off, degas mode off) before anything
    // else goes out.
    bool degasLeftForTheReturn() {
        return linkReturnPending() &&
               window(1)->Document().Extension<sensorconnect::ConnectDocState>().DegasPowerLeftOn != 0;
    }
    // The window holds the unit's link for lost: commands suspended, and
    // the link's return to bring the unit back before anything else.
    bool linkReturnPending() {
        if (windowGone())
            return false;
        CVarnixMVXDoc& d = window(1)->Document();
        return d.CommandsSuspendedFlag.load() != 0 &&
               d.Extension<sensorconnect::ConnectDocState>().LinkReturnPending != 0;
    }
    // The plant's words of the ended step at rest, and the remembered status
    // with them.
    void checkPlant(Findings& f) {
        if (!plant() || windowGone() || heldBy() == kind())
            return;
        CVarnixMVXDoc& d = window(1)->Document();
        if (kind() == HolderKind::Degas) {
            const bool failed = (services->AlarmLog()->StatusBits(1) & (1 << sensorwindow::kPlcDegasFailed)) != 0;
            f.note(word(kDegasComplete) != 1 || failed,
                   "the degas-complete word reads 1 (in progress) after the degas ended, no failure bit");
        }
        if (kind() == HolderKind::CalibrationRun) {
            const int status = word(kCalibStatus);
            const int remembered = sensorwindow::Automation(d).PlcCalibrationStatus;
            f.note(status == remembered, "the calibration status word reads " + std::to_string(status) +
                                             " and the program remembers " + std::to_string(remembered));
        }
    }
    // A degas the plant asked for runs (its own step, or one its request
    // began after the event).
    bool plantDegasRuns() {
        return plant() && !windowGone() && view::Extra(window(1)->Document()).DegasStartTime != 0;
    }
    // A step the event left running ends by its own end: the operator's
    // MES or the view's Degas button, the maintenance window's Cancel, the
    // plant's calibration word taken back, the plant's degas word 2 (its
    // stop: a degas word taken back leaves the degas to run its time).
    void endStepItself() {
        if (windowGone() || (!stepRuns() && !plantDegasRuns()))
            return;
        if (plant()) {
            set(plantDegasRuns() ? "set D102=2" : "set D102=0");
            set("set D105=0");
        } else if (kind() == HolderKind::Degas) {
            if (CVarnixMVXView* v = graphView())
                uitest::click(v, view::IDC_DEGAS);
        } else if (kind() == HolderKind::Maintenance) {
            if (QPointer<calib::CDlgSensUnitMaint> m = startup::UnitMaintenanceWindowOf(*window(1)))
                uitest::click(m, plat::ui::IDCANCEL);
        } else if (kind() == HolderKind::ResolutionSend) {
            // The Send goes on to its last point by itself.
        } else if (kind() == HolderKind::SettlingStart) {
            // A start cannot be stopped before it has begun: the run it
            // becomes is stopped.
            runUntil([&] { return windowGone() || !stepRuns(); }, 10);
            if (!windowGone() && measuring())
                menu(sensorwindow::ID_MEASUREMENT_START_STOP);
        } else if (kind() == HolderKind::MassCalibration) {
            // The operator stops its measurement (once it measures): the
            // calibration ends with fewer than three sweeps, nothing sent.
            runUntil([&] { return windowGone() || !stepRuns() || measuring(); }, 30);
            if (!windowGone() && stepRuns() && measuring())
                menu(sensorwindow::ID_MEASUREMENT_START_STOP);
        } else if (kind() == HolderKind::RfPanel) {
            // The value's button again (RF off), then the panel's Close.
            if (QPointer<inspection::CDlgInspectMach> panel = rfPanel()) {
                if ((panel->GetDlgItemText(2643 + 1) == "ON"))
                    uitest::click(panel, kRfPanelFirstButton + 1);
                runUntil([&] { return !panel || panel->GetDlgItem(plat::ui::IDCANCEL)->isEnabled(); }, 5);
                if (panel)
                    uitest::click(panel, plat::ui::IDCANCEL);
            }
        } else {
            menu(sensorwindow::ID_MEASUREMENT_START_STOP);
        }
        settle(10);
        // A degas stopped (by its button or by Local) ends 30 s later, at
        // its own end: the next start waits for that end.
        for (int i = 0; i < 4 && !windowGone() && (stepRuns() || plantDegasRuns()); ++i)
            settle(10);
    }
    // The next start: the operator's FIL and MES in Local, or the plant's
    // own start in Remote.
    void checkNextStart(Findings& f) {
        if (windowGone())
            return;
        endStepItself();
        if (windowGone())
            return;
        // The step's own end gives the unit back as its cut ends do.
        f.note(stepRuns() || heldBy() != kind(), "the step's own end leaves the unit held");
        CChildFrame* w = window(1);
        CVarnixMVXDoc& d = w->Document();
        if (d.RemoteModeFlag && plant()) {
            // The plant takes its requests back first: a degas or
            // calibration word still up when the held sequence is released
            // asks for that step again, as it should.
            set("set D102=0");
            set("set D105=0");
            if (sensorwindow::Sequence(d).AutoHold) {
                // A failure holds the automatic sequence until the operator
                // takes the sensor to Local: Local, then Remote, as a person
                // would, before the plant's next start.
                prompts.PushAnswer(plat::ui::IDYES);
                clickMode(sensorwindow::ID_LOCAL_MODE);
                settle(3);
                f.note(!sensorwindow::Sequence(d).AutoHold, "Local does not release the held automatic sequence");
                clickMode(sensorwindow::ID_REMOTE_MODE);
                settle(3);
            }
            set("set D100=100,1");
            const bool ran = runUntil([&] { return measuring() && sim.unitState(1).measuring; }, app.WaitTime + 60);
            f.note(ran, "the plant's next start does not run: " + ::testing::PrintToString(sim.commands(1)));
            noteNextRunsHolder(f);
            return;
        }
        if (d.RemoteModeFlag) {
            prompts.PushAnswer(plat::ui::IDYES);
            clickMode(sensorwindow::ID_LOCAL_MODE);
            settle(3);
        }
        if (d.MeasurementMode != recipes::ModeTrend) {
            // The Trend recipe again from the Recipe setting bar.
            prompts.PushAnswer(plat::ui::IDYES);
            clickBar(sensorwindow::ID_PREV_TREND);
            settle(3);
        }
        // After a lost link the unit may still be lit and measuring where
        // the window shows it off and stopped: the operator goes by the
        // window, and its link's return stops the unit first.
        const bool byWindow = linkReturnPending();
        if (byWindow ? !w->FilChecked() : !sim.unitState(1).filament)
            clickFil();
        settle(2);
        if (byWindow ? !w->MesChecked() : !sim.unitState(1).measuring)
            menu(sensorwindow::ID_MEASUREMENT_START_STOP);
        const long before = d.RecordCount;
        const bool ran = runUntil([&] { return measuring() && d.RecordCount >= before + 2; }, 40);
        f.note(ran && sim.unitState(1).measuring && sim.unitState(1).filament,
               "the next start does not measure: " + ::testing::PrintToString(sim.commands(1)));
        f.note(!sim.unitState(1).degasMode && sim.unitState(1).degasCode == 0,
               "the next start measures on a unit still in degas: " + ::testing::PrintToString(sim.commands(1)));
        noteNextRunsHolder(f);
    }
    // The next start's run is a run of its own, not part of a step that
    // kept the unit.
    void noteNextRunsHolder(Findings& f) {
        if (windowGone() || !measuring())
            return;
        const std::optional<HolderKind> held = heldBy();
        f.note(held == HolderKind::Run, std::string("the next start's run is held by ") +
                                            (held ? sensorwindow::HolderName(*held) : "nobody"));
    }

    void verdict(const Findings& f) {
        const Expect x = expectationOf(GetParam());
        std::string list;
        for (const auto& s : f.faults)
            list += "\n  - " + s;
        if (x.kind == Expect::KnownFault) {
            // A fault that shows on some runs only is marked "sometimes":
            // its passing run is told, not failed.
            if (f.faults.empty() && x.why.rfind("sometimes", 0) == 0)
                std::printf("known fault (%s) did not show this run\n", x.why.c_str());
            else if (f.faults.empty())
                ADD_FAILURE() << "marked as failing (" << x.why << ") but every check passed: take the mark out";
            else
                std::printf("known fault (%s):%s\n", x.why.c_str(), list.c_str());
            return;
        }
        EXPECT_TRUE(f.faults.empty()) << cellName(GetParam()) << ":" << list;
    }
};

TEST_P(StepMatrix, EventEndsOrLeavesTheStepWhole) {
    Findings f;
    const UnitEvent e = event().event;
    // The event while the step holds the unit, and what it left.
    const auto fireWhileHeld = [&] {
        // A step that begins inside a question is checked once it began.
        if (e != UnitEvent::QuestionAnswered)
            f.note(heldBy() == kind(), std::string("the step runs and the unit is held by ") +
                                           (heldBy() ? sensorwindow::HolderName(*heldBy()) : "nobody") +
                                           " before the event");
        const bool measuringStep = kind() == HolderKind::Run || kind() == HolderKind::CalibrationRun ||
                                   kind() == HolderKind::MassCalibration;
        if (measuringStep && e == UnitEvent::Command && event().command == greyWhileMeasuring().front() && window(1)) {
            // The cells pruned as this one's path hold only while all of
            // these are grey.
            for (int id : greyWhileMeasuring())
                f.note(!window(1)->QueryCommand(id).enabled,
                       sensorwindow::CommandName(id) + " is enabled while the step measures: its own cell must run");
        }
        prompts.ClearRecords();
        bool fired = false;
        ASSERT_NO_FATAL_FAILURE(fire(f, fired));
    };
    const auto settleAndCheck = [&] {
        settle(e == UnitEvent::Silence || e == UnitEvent::LinkLost || e == UnitEvent::LinkReturn ? 40 : 12);
        // A plant's start that began late in the settling (the plant's
        // next run after its step ended) takes its "ST" as acknowledged only
        // after the filament's 2 s: the unit measures meanwhile, the window
        // not yet. A start whose "ST" has just gone out (its switch-on's
        // exchanges ended late in the settling) is not answered yet. The
        // check comes once that start has been taken.
        const auto startUnderWay = [&] {
            return !windowGone() && (window(1)->HasTimer(sensorwindow::kDeferredAcknowledge) ||
                                     app.Link[1].StartPending.load() != 0);
        };
        for (int i = 0; i < 5 && startUnderWay(); ++i)
            settle(1);
        // A refusal is an answer that ends the measuring step it met, not
        // one the step measures on through, refused at every period.
        const bool measuringKind = kind() == HolderKind::Run || kind() == HolderKind::CalibrationRun ||
                                   kind() == HolderKind::InspectionStep || kind() == HolderKind::MassCalibration;
        if (e == UnitEvent::Refused && measuringKind)
            f.note(!stepRuns(), "the step measures on after the unit refused its command");
        ASSERT_NO_FATAL_FAILURE(checkUnit(f));
        ASSERT_NO_FATAL_FAILURE(checkPlant(f));
    };
    const auto eventWhileHeld = [&] {
        ASSERT_NO_FATAL_FAILURE(fireWhileHeld());
        ASSERT_NO_FATAL_FAILURE(settleAndCheck());
    };
    if (e == UnitEvent::QuestionAnswered) {
        // The plant's regime without its step yet: the step begins inside
        // the question.
        ASSERT_NO_FATAL_FAILURE(connectPlant());
        if (kind() == HolderKind::Degas)
            set("set D112=7");
        ASSERT_NO_FATAL_FAILURE(eventWhileHeld());
    } else if (kind() == HolderKind::SensitivityFactor) {
        // The exchange's dialog is modal: the event comes while it is open,
        // and the dialog is cancelled after. A termination cancels the open
        // dialog first, as it does any dialog: its consequences run after.
        ASSERT_NO_FATAL_FAILURE(connectOperator(kShippedTrend));
        sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().fcDigits = "01004"; });
        bool inDialog = false;
        prompts.PushDialogAction([&](QDialog&) {
            inDialog = true;
            if (e == UnitEvent::Termination)
                fireWhileHeld();
            else
                eventWhileHeld();
            return plat::ui::IDCANCEL;
        });
        ASSERT_TRUE(menu(sensorwindow::ID_FC_SENSITIVITY));
        ASSERT_TRUE(inDialog);
        if (::testing::Test::HasFatalFailure())
            return;
        if (e == UnitEvent::Termination) {
            ASSERT_NO_FATAL_FAILURE(settleAndCheck());
        } else {
            // What the dialog's own end left.
            settle(3);
            ASSERT_NO_FATAL_FAILURE(checkUnit(f));
        }
    } else {
        ASSERT_NO_FATAL_FAILURE(driveToStep());
        ASSERT_NO_FATAL_FAILURE(eventWhileHeld());
    }
    for (const auto& r : prompts.HeldBoxes())
        f.note(false, "a box waited while the unit measured: \"" + r.caption + "\" " + r.text);
    if (e == UnitEvent::Silence || e == UnitEvent::LinkLost || e == UnitEvent::Refused) {
        sim.clearFaults();
        settle(5);
    }
    checkNextStart(f);
    verdict(f);
}

INSTANTIATE_TEST_SUITE_P(Cells, StepMatrix, ::testing::ValuesIn(runCells()),
                         [](const ::testing::TestParamInfo<Cell>& i) { return cellName(i.param); });

// A start begins only while nothing else holds the unit: while another
// step has it, the menu's Start/Stop is grey and MES starts nothing; once
// the unit is given back, the same start measures and its run holds the
// unit.
class RunStartsOnAFreeUnit : public testsupport::PlcImageProgram {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startOnImage("runholder")); }
};

TEST_F(RunStartsOnAFreeUnit, WhileAnotherStepHoldsTheUnitNothingStarts) {
    useSensor(1, 0, kShippedTrend);
    ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
    CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(clickFil());
    ASSERT_TRUE(runUntil([&] { return sim.unitState(1).filament; }, 10));
    sensorwindow::UnitHolder& holder = sensorwindow::Holder(w->Document());
    // Another step has the unit (the Sensitivity Factor dialog's send).
    ASSERT_TRUE(holder.Take(HolderKind::SensitivityFactor, nullptr));
    program->Frame()->UpdateCommandUI();
    EXPECT_FALSE(w->QueryCommand(sensorwindow::ID_MEASUREMENT_START_STOP).enabled);
    EXPECT_FALSE(w->MesEnabled());
    w->Sequencer().OnMeasureCheck(true);
    w->Sequencer().SwitchMeasurement(true);
    runUntil([&] { return false; }, 3);
    EXPECT_EQ(countCommand(1, "ST"), 0) << ::testing::PrintToString(sim.commands(1));
    EXPECT_FALSE(w->MesChecked());
    EXPECT_TRUE(holder.Holds(HolderKind::SensitivityFactor));
    // Given back: the same start measures, and its run holds the unit.
    holder.End(HolderKind::SensitivityFactor, UnitEvent::StepDone);
    ASSERT_TRUE(menu(sensorwindow::ID_MEASUREMENT_START_STOP));
    ASSERT_TRUE(runUntil([&] { return measuring() && sim.unitState(1).measuring; }, 40))
        << ::testing::PrintToString(sim.commands(1));
    EXPECT_TRUE(holder.Holds(HolderKind::Run));
}

// The table itself: every holder kind has its rows (or is named as one
// without its driver yet), and every cell left out says why.
TEST(StepMatrixTable, EveryCellRunsOrSaysWhy) {
    int runs = 0, outs = 0;
    for (const Cell& c : allCells()) {
        const Expect x = expectationOf(c);
        if (x.kind == Expect::NotApplicable || x.kind == Expect::SamePathAs) {
            EXPECT_FALSE(x.why.empty()) << cellName(c);
            std::printf("%-70s %s: %s\n", cellName(c).c_str(),
                        x.kind == Expect::NotApplicable ? "does not apply" : "same path as", x.why.c_str());
            ++outs;
        } else {
            if (x.kind == Expect::KnownFault)
                std::printf("%-70s known fault: %s\n", cellName(c).c_str(), x.why.c_str());
            ++runs;
        }
    }
    // A holder kind without a row says why.
    const std::map<HolderKind, std::string> withoutRow = {
        {HolderKind::PlantStep,
         "it holds the unit only inside one call of the plant's sequence on the window thread (the recipe "
         "switched for the plant's degas or calibration, or back), which no event reaches except through an "
         "exchange's retries"},
    };
    for (HolderKind k : sensorwindow::kAllHolderKinds) {
        if (std::any_of(ways().begin(), ways().end(), [k](const Way& w) { return w.kind == k; }))
            continue;
        const auto why = withoutRow.find(k);
        EXPECT_NE(why, withoutRow.end()) << sensorwindow::HolderName(k) << " has no row and no reason";
        if (why != withoutRow.end())
            std::printf("holder %s: no row, %s\n", sensorwindow::HolderName(k), why->second.c_str());
    }
    std::printf("%d cells run, %d left out with their reason\n", runs, outs);
    EXPECT_GT(runs, 0);
}

// ------------------------------------------------------------------ the table

const std::vector<Rule>& rules() {
    using H = HolderKind;
    using E = UnitEvent;
    const Who op = Who::Operator, pl = Who::Plant;
    const std::string localOnly = "a Local window does not read the plant's words";
    const std::string modal = "the operator cannot start a step while a modal question waits";
    const std::string sfModal = "the Sensitivity Factor dialog is modal: no click reaches the window while it is open";
    const std::string greyAsSensitivity =
        "Command32871 (Sensitivity Factor): grey while the unit measures, so the event never reaches the program";
    static const std::vector<Rule> r = {
        // Commands that are events of their own.
        {{}, {}, E::Command, sensorwindow::ID_LOCAL_MODE, Expect::samePathAs("the LocalButton column")},
        {{}, {}, E::Command, sensorwindow::ID_REMOTE_MODE, Expect::samePathAs("the RemoteButton column")},
        {{}, {}, E::Command, sensorwindow::ID_MEASUREMENT_MODE_SETTING, Expect::samePathAs("the ModeDialog column")},
        {{}, {}, E::Command, 57665, Expect::samePathAs("the Exit column")},
        // The Recipe setting bar: one handler, LocalRemote::OnPreviousRecipe(mode);
        // Trend, Analog and He leak take its measuring-mode path as Scan does.
        {{}, {}, E::Command, sensorwindow::ID_PREV_TREND, Expect::samePathAs("Command32795 (Scan): OnPreviousRecipe's measuring-mode path")},
        {{}, {}, E::Command, sensorwindow::ID_PREV_ANALOG, Expect::samePathAs("Command32795 (Scan): OnPreviousRecipe's measuring-mode path")},
        {{}, {}, E::Command, sensorwindow::ID_PREV_HE_LEAK, Expect::samePathAs("Command32795 (Scan): OnPreviousRecipe's measuring-mode path")},
        // Plant events reach only steps under the plant's regime.
        {{}, op, E::PlantRequest, 0, Expect::notApplicable(localOnly)},
        {{}, op, E::PlantWithdrawal, 0, Expect::notApplicable(localOnly)},
        {{}, op, E::PlantStop, 0, Expect::notApplicable(localOnly)},
        {H::Run, pl, E::PlantWithdrawal, 0, Expect::notApplicable("the plant's run has no request word to withdraw; its stop is the valve")},
        {H::SettlingStart, pl, E::PlantWithdrawal, 0, Expect::notApplicable("the plant's start has no request word to withdraw; its stop is the valve")},
        // A question answered after the step began: only a step nobody
        // starts by hand can begin while a modal question waits.
        {{}, op, E::QuestionAnswered, 0, Expect::notApplicable(modal)},
        {H::Run, pl, E::QuestionAnswered, 0, Expect::samePathAs("RunByPlant x ModeDialog: the plant's run is under way before the dialog either way")},
        {H::SettlingStart, pl, E::QuestionAnswered, 0, Expect::samePathAs("Settling_startByPlant x ModeDialog: the plant's start is under way before the dialog either way")},
        // The Sensitivity Factor dialog is modal: nothing of the window
        // takes a click while it is open.
        {H::SensitivityFactor, {}, E::Command, 0, Expect::notApplicable(sfModal)},
        {H::SensitivityFactor, {}, E::LocalRemote, 0, Expect::notApplicable(sfModal)},
        {H::SensitivityFactor, {}, E::ModeDialog, 0, Expect::notApplicable(sfModal)},
        {H::SensitivityFactor, {}, E::Close, 0, Expect::notApplicable(sfModal)},
        {H::SensitivityFactor, {}, E::Exit, 0, Expect::notApplicable(sfModal)},
        // Grey while the unit measures, as the Sensitivity Factor is (that
        // cell checks all of them).
        {H::Run, {}, E::Command, sensorwindow::ID_UNIT_MAINTENANCE, Expect::samePathAs(greyAsSensitivity)},
        {H::Run, {}, E::Command, sensorwindow::ID_AUTO_MASS_CALIBRATION, Expect::samePathAs(greyAsSensitivity)},
        {H::Run, {}, E::Command, sensorwindow::ID_FILAMENT_ON_OFF, Expect::samePathAs(greyAsSensitivity)},
        {H::CalibrationRun, {}, E::Command, sensorwindow::ID_UNIT_MAINTENANCE, Expect::samePathAs(greyAsSensitivity)},
        {H::CalibrationRun, {}, E::Command, sensorwindow::ID_AUTO_MASS_CALIBRATION, Expect::samePathAs(greyAsSensitivity)},
        {H::CalibrationRun, {}, E::Command, sensorwindow::ID_FILAMENT_ON_OFF, Expect::samePathAs(greyAsSensitivity)},
        {H::MassCalibration, {}, E::Command, sensorwindow::ID_UNIT_MAINTENANCE, Expect::samePathAs(greyAsSensitivity)},
        {H::MassCalibration, {}, E::Command, sensorwindow::ID_AUTO_MASS_CALIBRATION, Expect::samePathAs(greyAsSensitivity)},
        {H::MassCalibration, {}, E::Command, sensorwindow::ID_FILAMENT_ON_OFF, Expect::samePathAs(greyAsSensitivity)},
    };
    return r;
}

}  // namespace
