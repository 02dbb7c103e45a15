/*
 * Binds the commands of one sensor's document window to their handlers and runs the dialogs those
 * handlers need on top of that window. InstallSensorDocCommands builds a command set, stores it in
 * the document's extension slot and then installs it. A command travels from the window through
 * Run to handlers_, which reaches the dialogs through the set itself and the windows through the
 * callbacks in its Links. Those callbacks keep plain pointers to the set, the window, the
 * application and the environment, so these must still exist when a callback runs.
 */
#include "program/doc_command_set.h"

#include <cstdio>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/analyzer_protect_dialog.h"
#include "mainframe/control_panel_run.h"
#include "mainframe/main_frame.h"
#include "mainframe/sensor_services.h"
#include "mainframe/small_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/string_table.h"
#include "program/calibration_commands.h"
#include "program/he_log_windows.h"
#include "program/program_connect.h"
#include "program/program_windows.h"
#include "program/unit_service_commands.h"
#include "recipes/dialogs/recipe_select_dialog.h"
#include "recipes/editor/recipe_editor_dialog.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/connect/protection_dialogs.h"
#include "sensorlink/connect/tavik_setting_dialog.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/on_time.h"
#include "sensorwindow/recipe_choice.h"
#include "sensorwindow/window_automation.h"
#include "view/view_state.h"

namespace startup {

namespace {

using namespace sensorconnect;

// The document keeps its set.
struct DocCommandSlot : doc::DocExtension {
    // Null until InstallSensorDocCommands has run for this document.
    std::unique_ptr<SensorDocCommands> commands;
};

}  // namespace

void RegisterDocumentCommandPrompts() {
    static const struct {
        int id;
        const char* text;
    } prompts[] = {
        {kCmdControlPanel, "Set the conditions of Sensor.\nControl Panel"},
        {kCmdSelectRecipe, "Select the Recipe.\nRecipe"},
        {kCmdShowRecipe, "Show the setting Recipe.\nShow the Recipe"},
        {kCmdInputComment, "Input a comment \ncomment"},
    };
    // Install comes here for each window, so an id that already has a string is skipped and its
    // first text stays.
    for (const auto& p : prompts)
        if (!plat::ui::HasString(p.id))
            plat::ui::RegisterStrings({{p.id, p.text}});
}

// Has and Install both work from this list. A new id here also needs a case in Run, or the window
// offers a command that does nothing.
const std::vector<int>& DocumentCommandIds() {
    static const std::vector<int> v = {kCmdControlPanel, kCmdSelectRecipe, kCmdShowRecipe, kCmdInputComment,
                                       kCmdTpInterlock,  kCmdTpSetpoint,   kCmdSemInterlock, kCmdTavikSetting,
                                       kCmdTpCoefficient, kCmdAnalyzerProtect};
    return v;
}

SensorDocCommands::SensorDocCommands(CVarnixMVXApp& app, CSensorLink& link, ProgramConnectEnv& env,
                                     DocCommandOps& ops, sensorwindow::CChildFrame& window)
    : app_(app), link_(link), env_(env), ops_(ops), window_(window),
      handlers_(app, ops, env, *this) {
    // Done in the body because it fills handlers_.Links, so handlers_ has to be constructed first.
    linkWindows();
}

bool SensorDocCommands::Has(int id) const {
    for (int c : DocumentCommandIds())
        if (c == id)
            return true;
    return false;
}

// Both sides must agree: the handlers are asked first, and the document is consulted only if they
// allow the command.
bool SensorDocCommands::Enabled(int id) const {
    return handlers_.IsEnabled(id) && window_.Document().IsCommandEnabled(id, true);
}

// Does not ask Enabled first; a caller that bypasses the window's own command state has to do so
// itself. An id without a case is ignored.
void SensorDocCommands::Run(int id) {
    switch (id) {
    case kCmdControlPanel: handlers_.OnControlPanel(); break;
    case kCmdSelectRecipe: handlers_.OnSelectRecipe(); break;
    case kCmdShowRecipe: handlers_.OnShowRecipe(); break;
    case kCmdInputComment: handlers_.OnInputComment(); break;
    case kCmdTpInterlock: handlers_.OnTpInterlock(); break;
    case kCmdTpSetpoint: handlers_.OnTpSetpoint(); break;
    case kCmdSemInterlock: handlers_.OnSemInterlock(); break;
    case kCmdTpCoefficient: handlers_.OnTpCoefficient(); break;
    case kCmdTavikSetting: handlers_.OnTavikSetting(); break;
    case kCmdAnalyzerProtect: handlers_.OnAnalyzerProtect(); break;
    default: break;
    }
}

void SensorDocCommands::Install() {
    RegisterDocumentCommandPrompts();
    for (int id : DocumentCommandIds()) {
        // The id is captured by value because the callback runs long after the loop variable is
        // gone.
        window_.OnCommand(id, [this, id] { Run(id); });
        window_.OnUpdateCommand(id, [this, id](plat::ui::CmdUI& ui) { ui.Enable(Enabled(id)); });
    }
    // Must come before the unit service commands, which work with the exchange returned here.
    sensorconnect::CalibrationExchange& exchange = InstallCalibrationCommands(link_, ops_, window_);
    InstallUnitServiceCommands(app_, link_, ops_, exchange, window_);
    InstallHeLogCommand(app_, window_);
    // Needs both the application's flag and an installer supplied by the environment, which may be
    // unset.
    if (app_.InspectionFlag && env_.installInspection)
        env_.installInspection(window_);
}

// What the handlers reach of this window and of the other sensors' windows.
void SensorDocCommands::linkWindows() {
    // The lambdas below outlive this function, so they copy local pointers instead of referring to
    // its locals.
    sensorwindow::CChildFrame* w = &window_;
    HandlerWindowLinks& l = handlers_.Links;
    l.filamentSwitchedOn = [w] { return sensorwindow::Sequence(w->Document()).FilState != 0; };
    l.enableChecksAfterDegas = [w](bool measureToo) {
        w->EnableFilamentCheck(true);
        if (measureToo)
            w->EnableMeasureCheck(true);
    };
    // Does nothing for a window without automation. Otherwise only a standing alarm causes an
    // immediate reading, while both read marks are cleared in either case.
    l.refreshOnTimes = [w] {
        sensorwindow::WindowAutomation* a = w->Automation();
        if (!a)
            return;
        sensorwindow::OnTimeReader& t = a->OnTime();
        // A standing usage alarm is judged again against the new limits.
        if (t.FilamentUsageState)
            t.ReadFilamentOnTime();
        if (t.SemUsageState)
            t.ReadSemOnTime();
        // Cleared after the readings above, so both marks are 0 on return whatever those readings
        // left in them.
        t.LastFilamentRead = 0;
        t.LastSemRead = 0;
    };
    // Only raises a request in the view's state; nothing is redrawn here.
    l.requestLegendRefresh = [w] { view::Extra(w->Document()).LegendRefreshRequest = 1; };
    CVarnixMVXApp* app = &app_;
    ProgramConnectEnv* env = &env_;
    // The hooks look up each sensor by number at the moment of the call, so a sensor without
    // operations or without a window is passed over.
    l.applyRecipeToSensor = [app, env](int sensor, int slot, int sensorType) {
        mf::RecipeApplyHooks hooks;
        hooks.resetForNewMeasurement = [](CVarnixMVXDoc& d) { d.ResetForNewMeasurement(); };
        hooks.sendRecipe = [env](int n) {
            // Another sensor follows the operator's choice as its own
            // window would; a refusal there has its box.
            if (DocCommandOps* o = env->Connector().Ops(n))
                static_cast<void>(o->SetRecipeToSensor());
        };
        hooks.enableFilamentCheck = [env](int n) {
            if (auto* o = env->WindowOf(n))
                o->EnableFilamentCheck(true);
        };
        hooks.enableMeasureCheck = [env](int n) {
            if (auto* o = env->WindowOf(n))
                o->EnableMeasureCheck(true);
        };
        mf::ApplyRecipeToSensor(*app, sensor, slot, sensorType, hooks);
    };
}

bool SensorDocCommands::ControlPanel(ControlPanelData& d) {
    // Taken from the applied recipe at each opening, so the panel gets the value in force at that
    // time.
    const int ion = window_.Document().AppliedRecipe.ionizationVoltage;
    return mf::RunControlPanel(d, {app_, link_, ops_, env_, ion, &window_});
}

// The caller's text changes only on OK; false means it is as it was passed in.
bool SensorDocCommands::Comment(std::string& text) {
    CDlgCmntInput dlg(&window_);
    dlg.m_strComment = text;
    if (dlg.DoModal() != plat::ui::IDOK)
        return false;
    text = dlg.m_strComment;
    return true;
}

bool SensorDocCommands::PressureSetting(PressureSettingData& d) {
    return RunProtectionPressure(d.Mode, d.Sensor, app_.PressUnit, d.Pressure, d.Active, &window_);
}

bool SensorDocCommands::TpCoefficient(int, std::string& text) { return RunTpCoefficient(text, &window_); }

// The dialog works on its own copies, so anything but OK leaves the whole of the caller's data
// unchanged.
bool SensorDocCommands::AnalyzerProtect(AnalyzerProtectData& a) {
    const CVarnixMVXApp* app = &app_;
    CDlgAnaPipeProtect dlg(&window_, window_.Document().SensorNumber,
                           [app](int mass) { return GasNameOf(*app, mass); });
    dlg.m_ProtectionTable = a.Rows;
    dlg.m_bScanMode = a.Scan;
    dlg.m_bTrendMode = a.Trend;
    dlg.m_bWarningEffective = a.Warning;
    dlg.m_bOffEffective = a.Stop;
    if (dlg.DoModal() != plat::ui::IDOK)
        return false;
    a.Rows = dlg.m_ProtectionTable;
    a.Scan = dlg.m_bScanMode;
    a.Trend = dlg.m_bTrendMode;
    a.Warning = dlg.m_bWarningEffective;
    a.Stop = dlg.m_bOffEffective;
    // Goes outward only: the dialog is not preset from ApplyToOthers, and the field is written
    // only on OK.
    a.ApplyToOthers = dlg.m_bOtherSensors != 0;
    return true;
}

bool SensorDocCommands::TavikSetting(int sensor, std::string& count) { return RunTavikSetting(sensor, count, &window_); }

// The editor reads r.Recipe and writes to a separate copy. Only store-and-use brings that copy
// back and gives Apply; a plain store gives Ok with r.Recipe still holding the old values, and
// other results count as Cancel.
EditorResult SensorDocCommands::RecipeEditor(RecipeEditorRequest& r) {
    const CVarnixMVXDoc& d = window_.Document();
    recipes::RecipeRecord edited = r.Recipe;
    recipes::SelectorEditorRun run;
    run.slot = r.RecipeNumber;
    // Open mode 2 offers "Apply"; 7 only shows the recipe.
    run.openMode = r.Editable ? 2 : 7;
    run.title = r.Title;
    char number[32];
    // Two digits are the minimum width: 3 gives "Recipe No.03" and 100 gives "Recipe No.100". The
    // longest int makes 21 characters, which fits the buffer with its terminator.
    std::snprintf(number, sizeof number, "Recipe No.%02d", r.RecipeNumber);
    run.numberText = number;
    run.sensorType = d.SensorTypeNumber;
    run.modelCode = d.SensorKind;
    run.chooseForSensor = true;
    run.sensorNumber = d.SensorNumber;
    run.source = &r.Recipe;
    run.result = &edited;
    const int result = recipes::RunRecipeEditorForSelector(app_, run);
    if (result == recipes::kEditorStoreAndUse) {
        r.Recipe = edited;
        return EditorResult::Apply;
    }
    return result == recipes::kEditorStore ? EditorResult::Ok : EditorResult::Cancel;
}

void SensorDocCommands::RecipeSelector(const RecipeSelectorRequest& q, RecipeSelectorResult& out) {
    // The handlers ask for the window's own sensor, whose document the
    // selector reads itself.
    recipes::ChooseRecipeRequest request = sensorwindow::RecipeChoiceFor(app_, window_.Document());
    // Replaces the current recipe that RecipeChoiceFor may have set, so the handler's value
    // decides.
    request.current = q.Current;
    const recipes::ChooseRecipeResult r = recipes::ChooseRecipeForSensor(app_, request, &window_);
    // The results are copied without a test, so out is overwritten even if nothing was chosen; the
    // handler must look at Chosen.
    out.Chosen = r.chosen;
    out.OtherSensors = r.otherSensors;
    out.RecipesChanged = r.recipesChanged;
}

// The returned reference is valid while the document's slot holds this set. A second call for the
// same document destroys the earlier set.
SensorDocCommands& InstallSensorDocCommands(CVarnixMVXApp& app, CSensorLink& link, ProgramConnectEnv& env,
                                            DocCommandOps& ops, sensorwindow::CChildFrame& window) {
    auto& slot = window.Document().Extension<DocCommandSlot>();
    slot.commands = std::make_unique<SensorDocCommands>(app, link, env, ops, window);
    slot.commands->Install();
    return *slot.commands;
}

// Gives null for a document whose commands have not been installed, so callers must test the
// result.
SensorDocCommands* DocCommandsOf(CVarnixMVXDoc& doc) { return doc.Extension<DocCommandSlot>().commands.get(); }

}  // namespace startup
