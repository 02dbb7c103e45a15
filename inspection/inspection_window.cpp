#include "inspection/inspection_window.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "acquisition/reply_values.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "inspection/inspection_db.h"
#include "inspection/inspection_dialogs.h"
#include "inspection/inspection_settings.h"
#include "inspection/inspection_steps.h"
#include "platform/ui/prompts.h"
#include "platform/ui/sequence.h"
#include "recipes/dialogs/recipe_select_dialog.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/prompt_gate.h"
#include "sensorwindow/recipe_choice.h"
#include "sensorwindow/unit_holder.h"
#include "sensorwindow/window_commands.h"
#include "view/varnix_view.h"

namespace inspection {

using sensorwindow::CChildFrame;
using sensorwindow::InspectActivity;

namespace {

const plat::ui::DialogTemplate& baseResultTemplate() {
    static const plat::ui::DialogTemplate t = [] {
        plat::ui::DialogTemplate d;
        d.id = 376;
        d.fontPoint = 9;
        d.style = plat::ui::ds::SysMenu;
        d.cx = 180;
        d.cy = 60;
        d.controls.push_back({2001, plat::ui::ControlKind::Static, "", 8, 8, 164, 24});
        d.controls.push_back({plat::ui::IDOK, plat::ui::ControlKind::PushButton, "OK", 65, 38, 50, 14});
        return d;
    }();
    return t;
}

// The modeless OK message of the BASE maximum: confirmed once it closes.
class BaseResultMessage : public plat::ui::Dialog {
public:
    BaseResultMessage(const std::string& text, QWidget* parent) : plat::ui::Dialog(baseResultTemplate(), parent), text_(text) {}
    bool confirmed = false;

protected:
    bool OnInitDialog() override {
        plat::ui::Dialog::OnInitDialog();
        SetDlgItemText(2001, text_);
        return true;
    }
    void OnOK() override {
        confirmed = true;
        DestroyWindow();
    }
    void OnCancel() override { OnOK(); }

private:
    std::string text_;
};

const char* sectionOf(InspectActivity a) {
    switch (a) {
    case InspectActivity::Degas: return "DEGAS";
    case InspectActivity::LeakTest: return "LEAKTEST";
    case InspectActivity::TpCalib: return "TP_CALIB";
    case InspectActivity::Sens: return "SENS";
    case InspectActivity::Linearity: return "LINEARITY";
    case InspectActivity::Inspect: return "INSPECT";
    case InspectActivity::Base: return "BASE";
    case InspectActivity::Local: return "LOCAL";
    case InspectActivity::Zb: return "ZB";
    case InspectActivity::Parameter: return "PARAMETER";
    case InspectActivity::Mass: return "MASS";
    case InspectActivity::Reso: return "RESO";
    default: return nullptr;
    }
}

bool writesResults(InspectActivity a) {
    return a == InspectActivity::TpCalib || a == InspectActivity::Sens || a == InspectActivity::Base ||
           a == InspectActivity::Local;
}

// The inspection program of one window.
class WindowInspection final : public StepHost {
public:
    WindowInspection(CChildFrame& w, InspectionServices services)
        : w_(w), doc_(w.Document()), app_(w.App()), services_(std::move(services)), steps_(w.Inspection(), *this) {}
    ~WindowInspection() override {
        delete countdownWindow_.data();
        delete baseResult_.data();
        delete paraResult_.data();
    }

    void Install();

    // StepHost
    int SensorNumber() override { return doc_.SensorNumber; }
    int SensorType() override { return doc_.SensorTypeNumber; }
    int SensorKind() override { return doc_.SensorKind; }
    bool SemFitted() override { return doc_.SensorTypeCopy.semPresent != 0; }
    int MaxMass() override { return doc_.SensorTypeCopy.maxMass; }
    // The document's filament flag outlives a lost link: the FIL sequence
    // says whether the sensor is switched on.
    bool FilamentOn() override {
        return sensorwindow::Sequence(doc_).FilState != 0 &&
               (!doc_.FilamentButtonOption[0] || doc_.FilamentOnFlag.load() != 0);
    }
    // What the switch settings select, as the unit took it.
    bool tookSwitch(bool on) const {
        const bool filament = !doc_.FilamentButtonOption[0] || (doc_.FilamentOnFlag.load() != 0) == on;
        const bool rf = !doc_.FilamentButtonOption[1] || (doc_.RfOnFlag.load() != 0) == on;
        return filament && rf;
    }
    void SwitchFilamentOn(std::function<void(bool)> done) override {
        w_.SwitchFilamentOn(true, [this, done = std::move(done)](bool on) {
            if (done)
                done(on && tookSwitch(true));
        });
    }
    bool SwitchingOn() override { return w_.SwitchingOn(); }
    bool SwitchFilamentOff() override { return w_.SwitchFilamentOff() && tookSwitch(false); }
    // Noted with the unit's holder: whatever ends the step puts the unit
    // back in its command mode, once the unit can be told.
    void NoteCommandModeZero(bool inZero, bool refusalTold = false) override {
        sensorwindow::UnitHolder& holder = sensorwindow::Holder(doc_);
        if (!inZero) {
            holder.Forget(sensorwindow::UnitChange::CommandMode);
            return;
        }
        holder.Note(sensorwindow::UnitChange::CommandMode, [this, refusalTold] {
            if (doc_.CommandsSuspendedFlag.load())
                return false;
            if (!refusalTold) {
                w_.SendCommand("CM2", "CM2");
            } else if (sensorconnect::DocCommandOps* o = w_.CommandOps()) {
                bool answered = false;
                static_cast<void>(o->AskUnit("CM2", answered));
            }
            return true;
        });
    }
    // Noted with the unit's holder: put back by the step's end, or, while
    // the unit's commands are suspended (a refused start), once they resume.
    void RestFilament() override {
        sensorwindow::UnitHolder& holder = sensorwindow::Holder(doc_);
        if (!holder.Holds(sensorwindow::HolderKind::InspectionStep)) {
            putFilamentBack();
            return;
        }
        holder.Note(sensorwindow::UnitChange::Filament, [this] { return putFilamentBack(); });
    }
    bool HoldUnit(InspectActivity a) override {
        return sensorwindow::Holder(doc_).Take(sensorwindow::HolderKind::InspectionStep,
                                               [this, a](sensorwindow::UnitEvent why) {
                                                   if (why != sensorwindow::UnitEvent::StepDone && st().Of(a) != 0)
                                                       steps_.End(a, StepEnd::Interrupted);
                                               });
    }
    void ReleaseUnit(StepEnd why) override {
        using sensorwindow::UnitEvent;
        const UnitEvent event = why == StepEnd::Done || why == StepEnd::Stopped ? UnitEvent::StepDone
                                : why == StepEnd::Remote                         ? UnitEvent::LocalRemote
                                                                                 : UnitEvent::Refused;
        sensorwindow::Holder(doc_).End(sensorwindow::HolderKind::InspectionStep, event);
    }
    bool MesReady() override { return w_.MesReady(); }
    bool Measuring() override { return doc_.MeasuringFlag.load() != 0; }
    bool StartPending() override { return doc_.StartRequestFlag != 0; }
    void ToggleMeasurement() override {
        // The window's close ends its run itself.
        if (!w_.Gone())
            w_.SwitchMeasurement(doc_.MeasuringFlag.load() == 0);
    }
    bool AnalogMode() override { return doc_.MeasurementMode == 3; }
    bool ApplyRecipe(int slot) override;
    bool SendCommand(const std::string& command, const std::string& operation) override {
        return w_.SendCommand(command, operation);
    }
    bool ReadMultiLine(const std::string& command, std::string& reply) override {
        return w_.ReadSensorMultiLine(command, reply);
    }
    bool SendConditions() override {
        bool taken = false;
        if (auto* ops = w_.CommandOps()) {
            // The T.P. interlock and setpoint are conditions too: the step
            // does not measure on protection settings the unit refused.
            taken = ops->SendSensorConditions() && ops->SendTotalPressureSettings(1);
        }
        doc_.UpdateAllViews();
        return taken;
    }
    void ClickDegasButton() override {
        if (CVarnixMVXView* v = w_.GraphView())
            v->ClickDegasButton();
    }
    void SetSensConditions(int kind, int k) override;
    void SetBaseConditions(int subStep, bool conditionsOnly) override;
    bool SetMassConditions(int kind) override;
    double SemValue() override {
        return SemValueOf(doc_.SemVoltageSetting, doc_.SensorTypeCopy.semSettingLow, doc_.SensorTypeCopy.semSettingHigh);
    }
    std::vector<float> AnalogSweep() override { return doc_.CurrentSweep; }
    std::pair<int, int> BaseRange() override;
    void SetTimer(int id, int ms) override { w_.SetTimer(id, ms); }
    void KillTimer(int id) override { w_.KillTimer(id); }
    std::int64_t Now() override { return w_.Now(); }
    void TellAfterTick(const std::string& text, const std::string& caption) override {
        tellAfterSteps(text, caption, plat::ui::MB_OK);
    }
    bool PlantOwnsUnit() override { return doc_.RemoteModeFlag != 0; }
    bool AccessChecked() override { return w_.AccessChecked(); }
    void WriteResults(const std::vector<DbItem>& items) override;
    void OpenCountdown(Countdown& c) override;
    void RefreshCountdown() override {
        if (countdownWindow_)
            countdownWindow_->Refresh();
    }
    void CloseCountdown() override { delete countdownWindow_.data(); }
    void ShowBaseResult(const std::string& text) override;
    bool BaseResultConfirmed() override { return !baseResult_ || baseResult_->confirmed; }
    void CloseBaseResult() override { delete baseResult_.data(); }
    void ShowParameterResult(const std::vector<std::string>& lines) override;
    bool WriteParameterLog(const std::string& fileName, const std::string& text) override;
    bool OpenMaintenance() override {
        maintenance_ = services_.openMaintenance ? services_.openMaintenance(w_) : nullptr;
        if (maintenance_)
            maintenance_->SetAutomatic(true);
        return maintenance_ != nullptr;
    }
    void StartFcOffset() override {
        if (maintenance_)
            maintenance_->StartFcOffset();
    }
    void StartSemOffset() override {
        if (maintenance_)
            maintenance_->StartSemOffset();
    }
    int FcOffsetResult() override { return maintenance_ ? maintenance_->FcResult() : 3; }
    int SemOffsetResult() override { return maintenance_ ? maintenance_->SemResult() : 3; }
    void CloseMaintenance() override {
        if (maintenance_)
            maintenance_->Close();
        maintenance_.reset();
        w_.EnableFilamentCheck(true);
    }

    InspectionSteps& Steps() { return steps_; }

private:
    CChildFrame& w_;
    CVarnixMVXDoc& doc_;
    CVarnixMVXApp& app_;
    InspectionServices services_;
    InspectionSteps steps_;
    QPointer<CDlgInspectNextMessage> countdownWindow_;
    QPointer<BaseResultMessage> baseResult_;
    QPointer<CDlgInspectParaResult> paraResult_;
    QPointer<CDlgInspectMach> rfPanel_;
    std::unique_ptr<MaintenanceControl> maintenance_;
    plat::seq::Runner initAll_;

    sensorwindow::InspectionState& st() { return w_.Inspection(); }
    // False while the unit cannot be told (its commands are suspended).
    bool putFilamentBack() {
        if (doc_.CommandsSuspendedFlag.load())
            return false;
        w_.RestFilamentAfterRun();
        return true;
    }
    // A box of a step's tick waits behind the tick and every other step
    // under way: nobody is waited for inside one; a window closed meanwhile
    // takes the box along.
    void tellAfterSteps(const std::string& text, const std::string& caption, unsigned style) {
        sensorwindow::PromptGate::Instance().BoxAfterSteps(&w_, text, caption, style);
    }
    std::string settingsPath() { return app_.SettingsFile(SettingsFileName(doc_.SensorTypeNumber)); }
    void runSetup(InspectActivity a);
    void onInitAll();
    plat::seq::Task<> initAllSteps(plat::seq::Context c);
    void endInitAll(sensorwindow::UnitEvent why);
    void onGc(InspectActivity a);
    void onRfPanel();
    void endRfPanel(sensorwindow::UnitEvent why);
    void onResolutionWindow();
    int pickRecipe(int current);
    // Whether `a` may begin now as far as the unit goes (its own activity
    // under way keeps its command as the window's rule has it).
    bool unitFreeFor(InspectActivity a);
};

bool WindowInspection::unitFreeFor(InspectActivity a) {
    // Opening the resolution window reaches nothing of the unit: its Send
    // holds the unit while it sends.
    if (a == InspectActivity::ResolutionWindow || st().Of(a) != 0)
        return true;
    // A step begins only while nothing holds the unit and the operator's
    // run is not under way (no result from a run the step did not make,
    // and no set-up recipe thrown over a degas).
    if (!sensorwindow::Holder(doc_).Free() || doc_.MeasuringFlag.load() != 0 || doc_.StartRequestFlag != 0)
        return false;
    // The offset adjustments open the maintenance window: as its own
    // command, only with RF, filament and measurement off, commands not
    // suspended and no maintenance window open.
    if (a == InspectActivity::Gc1Gc2 || a == InspectActivity::Gc1)
        return !doc_.CommandsSuspendedFlag.load() && !doc_.RfOnFlag.load() && !doc_.FilamentOnFlag.load() &&
               sensorwindow::Sequence(doc_).FilState == 0 && !sensorwindow::WindowState(doc_).UnitMaintOpen;
    return true;
}

bool WindowInspection::ApplyRecipe(int slot) {
    // Only a recipe the table holds is applied ("none chosen" is -1).
    if (slot < 0 || slot >= kRecipeTableSize - 1 || app_.Recipe(slot).mode == 0)
        return true;
    const int n = doc_.SensorNumber;
    doc_.RecipeNumber = slot;
    if (n >= 1 && n <= 32) {
        SensorSettings& s = app_.Sensor[std::size_t(n)];
        const int mode = app_.Recipe(slot).mode;
        if (mode >= 1 && mode <= 6)
            s.RecipeNo[mode] = slot;
        s.RecipeNo[0] = slot;
    }
    auto* ops = w_.CommandOps();
    return ops && ops->SetRecipeToSensor();
}

void WindowInspection::SetSensConditions(int kind, int k) {
    struct Row {
        int fil2, fc, emission;   // emission -1: unchanged
    };
    static const Row tvl[4] = {{0, 1, 1}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}};
    static const Row pnq[4] = {{1, 1, -1}, {1, 0, -1}, {0, 1, -1}, {0, 0, -1}};
    static const Row wdz[6] = {{1, 1, 2}, {1, 1, 1}, {1, 0, 1}, {0, 1, 2}, {0, 1, 1}, {0, 0, 1}};
    static const Row lpx[2] = {{0, 1, -1}, {0, 0, -1}};
    const Row* r = nullptr;
    if (kind == 1 && k >= 1 && k <= 4) r = &tvl[k - 1];
    else if (kind == 2 && k >= 1 && k <= 4) r = &pnq[k - 1];
    else if (kind == 3 && k >= 1 && k <= 6) r = &wdz[k - 1];
    else if ((kind == 4 || kind == 5) && k >= 1 && k <= 2) r = &lpx[k - 1];
    if (!r)
        return;
    doc_.FilamentSelect = r->fil2;
    doc_.CollectorSelect = r->fc;
    if (r->emission >= 0) {
        doc_.EmissionCurrentSelect = r->emission;
        if (doc_.SensorNumber >= 1 && doc_.SensorNumber <= 32)
            app_.Sensor[std::size_t(doc_.SensorNumber)].EmissionCurrent = r->emission;
    }
}

void WindowInspection::SetBaseConditions(int subStep, bool conditionsOnly) {
    if (!conditionsOnly) {
        doc_.FilamentButtonOption[0] = 0;
        doc_.FilamentButtonOption[2] = subStep == 2 ? 1 : 0;
        return;
    }
    doc_.CollectorSelect = subStep == 1 ? 1 : 0;
}

bool WindowInspection::SetMassConditions(int kind) {
    const bool sem = SemFitted();
    switch (kind) {
    case 1:
        doc_.FilamentButtonOption[0] = 1;
        if (sem) {
            doc_.FilamentButtonOption[2] = 1;
            doc_.CollectorSelect = 0;
            doc_.SemVoltageSetting = 800;
        } else {
            doc_.CollectorSelect = 1;
        }
        doc_.EmissionCurrentSelect = 0;
        app_.Sensor[std::size_t(doc_.SensorNumber)].EmissionCurrent = 0;
        return true;
    case 2:
        doc_.FilamentButtonOption[0] = 1;
        doc_.FilamentSelect = 0;
        if (sem) {
            doc_.FilamentButtonOption[2] = 1;
            doc_.CollectorSelect = 0;
            doc_.SemVoltageSetting = 1200;
        } else {
            doc_.CollectorSelect = 1;
        }
        return true;
    case 3:
        doc_.FilamentButtonOption[0] = 1;
        doc_.FilamentButtonOption[2] = 1;
        doc_.FilamentSelect = 0;
        doc_.CollectorSelect = 0;
        doc_.EmissionCurrentSelect = 1;
        app_.Sensor[std::size_t(doc_.SensorNumber)].EmissionCurrent = 1;
        doc_.SemVoltageSetting = 1200;
        return true;
    case 4:
    case 5:
        doc_.FilamentButtonOption[0] = 1;
        doc_.FilamentButtonOption[2] = 1;
        doc_.CollectorSelect = 0;
        doc_.SemVoltageSetting = 1200;
        return true;
    default:
        return false;
    }
}

std::pair<int, int> WindowInspection::BaseRange() {
    const int maxAmu = std::max<int>(1, doc_.SensorTypeCopy.maxMass);
    const int s = std::clamp<int>(doc_.AppliedRecipe.analogFirstMass, 1, 400);
    const int e = std::clamp<int>(doc_.AppliedRecipe.analogLastMass, 1, 400);
    const int a = std::min(maxAmu, s), b = std::min(maxAmu, e);
    if (b < a)
        return {0, 0};
    return {20 * (a - 1), 20 * b};
}

void WindowInspection::WriteResults(const std::vector<DbItem>& items) {
    if (!services_.db)
        return;
    const std::string path = DatabasePathOf(app_.SettingsFile(kAccessIni), app_.ProgramFolder);
    const DbWriteResult r = services_.db->Write(path, st().AccessId, items);
    if (!r.message.empty())
        tellAfterSteps(r.message, "", plat::ui::MB_OK);
}

void WindowInspection::OpenCountdown(Countdown& c) {
    delete countdownWindow_.data();
    auto* d = new CDlgInspectNextMessage(c, &w_);
    d->Create(&w_, false);
    d->SetWindowText("Sensor" + std::to_string(doc_.SensorNumber));
    d->Refresh();
    countdownWindow_ = d;
}

void WindowInspection::ShowBaseResult(const std::string& text) {
    delete baseResult_.data();
    auto* d = new BaseResultMessage(text, &w_);
    d->Create(&w_, false);
    d->SetWindowText("Sensor" + std::to_string(doc_.SensorNumber));
    baseResult_ = d;
}

void WindowInspection::ShowParameterResult(const std::vector<std::string>& lines) {
    if (!paraResult_) {
        auto* d = new CDlgInspectParaResult();
        d->Create(nullptr, true);
        // Closing it forgets this window's reference only (the list may
        // outlive the window).
        QPointer<CDlgInspectParaResult>* ref = &paraResult_;
        QPointer<QWidget> window(&w_);
        d->onClosed = [ref, window] {
            if (window)
                *ref = nullptr;
        };
        paraResult_ = d;
    }
    paraResult_->SetLines(lines);
    paraResult_->show();
}

bool WindowInspection::WriteParameterLog(const std::string& fileName, const std::string& text) {
    // The log goes where the sensor's data files go, into a folder made as
    // for them when nobody has made it yet (a fresh install, a new disk).
    std::string folder;
    if (doc_.SensorNumber >= 1 && doc_.SensorNumber <= 32 &&
        !app_.Sensor[std::size_t(doc_.SensorNumber)].SaveFolder.empty())
        folder = doc_.PreparedDataSaveFolder();
    if (folder.empty())
        folder = app_.ProgramFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // The name is to the second: a second run within the same second gets
    // "_2" (and so on) before ".log" rather than replacing the first's log.
    std::string path = folder + fileName;
    std::FILE* f = std::fopen(path.c_str(), "wx");
    const std::size_t dot = fileName.rfind('.');
    const std::string stem = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : fileName.substr(dot);
    for (int k = 2; !f && errno == EEXIST && k <= 99; ++k) {
        path = folder + stem + "_" + std::to_string(k) + ext;
        f = std::fopen(path.c_str(), "wx");
    }
    bool ok = false;
    int error = 0;
    if (f) {
        ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        if (!ok)
            error = errno;
        if (std::fclose(f) != 0 && ok) {
            ok = false;
            error = errno;
        }
    } else {
        error = errno;
    }
    if (!ok)
        tellAfterSteps("Failed to save the log file " + path + ".\n" + std::strerror(error), "File save error",
                  plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_TASKMODAL);
    return ok;
}

int WindowInspection::pickRecipe(int current) {
    recipes::ChooseRecipeRequest q = sensorwindow::RecipeChoiceFor(app_, doc_);
    if (current >= 0)
        q.current = current;
    q.allowOtherSensors = false;
    const recipes::ChooseRecipeResult r = recipes::ChooseRecipeForSensor(app_, q, &w_);
    if (r.recipesChanged)
        app_.SaveRecipeFileReporting();
    return r.chosen;
}

void WindowInspection::runSetup(InspectActivity a) {
    int& state = st().Of(a);
    if (state != 0 || !unitFreeFor(a))
        return;
    const std::string section = sectionOf(a);
    if (writesResults(a) && w_.AccessChecked()) {
        const std::optional<std::uint64_t> id = ParseAccessId(w_.AccessIdText());
        if (!id) {
            plat::ui::MessageBox(kAccessIdMessage, "", plat::ui::MB_OK);
            return;
        }
        st().AccessId = *id;
    }
    const int kind = doc_.SensorKind;
    if (a == InspectActivity::Sens && SensSubSteps(kind) == 0)
        return;
    const std::string path = settingsPath();
    sensorwindow::InspectSection values = LoadSection(path, section, kind);
    st().Settings[section] = values;
    int saveOnly = 0;
    if (a == InspectActivity::Zb) {
        CDlgInspectZB dlg(&w_);
        dlg.mz = values.Text("m/z");
        dlg.vs = values.Text("VS");
        if (dlg.DoModal() != plat::ui::IDOK)
            return;
        values.texts["m/z"] = dlg.mz;
        values.texts["VS"] = dlg.vs;
    } else if (a == InspectActivity::Parameter) {
        CDlgInspectParameter dlg(&w_);
        dlg.text = values.Text("Text");
        if (dlg.DoModal() != plat::ui::IDOK)
            return;
        values.texts["Text"] = dlg.text;
    } else {
        CDlgInspectSetup dlg(app_, section, kind, &w_);
        dlg.values = values;
        dlg.sensorNumber = doc_.SensorNumber;
        dlg.pickRecipe = [this](int current) { return pickRecipe(current); };
        if (dlg.DoModal() != plat::ui::IDOK)
            return;
        values = dlg.values;
        saveOnly = dlg.saveOnly;
    }
    st().Settings[section] = values;
    // A recipe the unit refused measures nothing the step asked for: the
    // refusal's box is the answer and the step does not begin.
    bool recipeTaken = true;
    if (a == InspectActivity::Degas || a == InspectActivity::LeakTest || a == InspectActivity::Linearity ||
        a == InspectActivity::Local)
        recipeTaken = ApplyRecipe(values.Int("RecipeNum", -1));
    SaveSection(path, section, values);
    if (a == InspectActivity::Degas)
        doc_.StartTime = 0;
    if (a == InspectActivity::Sens || a == InspectActivity::Inspect || a == InspectActivity::Base)
        st().SubStep = 0;
    if (saveOnly || !recipeTaken)
        return;
    steps_.Begin(a);
}

void WindowInspection::onInitAll() {
    int& flag = st().Of(InspectActivity::InitAll);
    if (flag != 0 || !unitFreeFor(InspectActivity::InitAll))
        return;
    flag = 10;
    if (plat::ui::MessageBox("全初期化します。よろしいですか？", "確認", plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) !=
        plat::ui::IDYES) {
        flag = 0;
        return;
    }
    // The initialisation holds the unit from its "CM0" to its "CM2": an
    // event meanwhile (the window's close, File > Exit, a lost link) ends
    // it through endInitAll.
    if (!sensorwindow::Holder(doc_).Take(sensorwindow::HolderKind::InspectionStep,
                                         [this](sensorwindow::UnitEvent why) { endInitAll(why); })) {
        flag = 0;
        return;
    }
    initAll_.start(initAllSteps(initAll_.context()));
}

// The initialisation's commands and their waits, awaited on the window's
// event loop so that the other sensors go on meanwhile. A refusal or a
// silence ends it with the failure's box, and no word that it was done.
plat::seq::Task<> WindowInspection::initAllSteps(plat::seq::Context c) {
    using sensorwindow::HolderKind;
    using sensorwindow::UnitEvent;
    sensorwindow::UnitHolder& holder = sensorwindow::Holder(doc_);
    static constexpr struct {
        const char* cmd;
        unsigned waitMs;
    } kSteps[] = {{"CM0", 100}, {"IN2", 2000}, {"IN2", 5000}, {"CM2", 0}};
    for (const auto& s : kSteps) {
        std::string failure;
        const bool ok = w_.SendStepCommand(s.cmd, s.cmd, failure);
        if (w_.Gone() || c.cancelled())
            co_return;
        if (!ok) {
            // A silence is a lost link: the unit, in command mode 0, is
            // brought back by the link's return before anything else.
            sensorconnect::DocCommandOps* o = w_.CommandOps();
            const bool silent = o && !o->LastCommandAnswered();
            if (silent && !doc_.CommandsSuspendedFlag.load()) {
                doc_.CommandsSuspendedFlag = 1;
                sensorconnect::NoteLinkLost(doc_);
            }
            holder.End(HolderKind::InspectionStep, silent ? UnitEvent::LinkLost : UnitEvent::Refused);
            if (!failure.empty())
                tellAfterSteps(failure, "Communication error",
                               plat::ui::MB_OK | plat::ui::MB_ICONSTOP | plat::ui::MB_TASKMODAL);
            co_return;
        }
        // From its "CM0" to its "CM2" the unit is in command mode 0: an end
        // meanwhile puts it back (once the unit can be told).
        if (std::string_view(s.cmd) == "CM0" || std::string_view(s.cmd) == "CM2")
            NoteCommandModeZero(std::string_view(s.cmd) == "CM0");
        if (s.waitMs)
            co_await c.after(s.waitMs);
    }
    holder.End(HolderKind::InspectionStep, UnitEvent::StepDone);
    tellAfterSteps("全初期化しました。電源をOFFして再度ONしてください。", "", plat::ui::MB_OK);
}

// Every end of the initialisation: its own, or an event's (its undo, the
// unit back in its command mode, is the holder's).
void WindowInspection::endInitAll(sensorwindow::UnitEvent) {
    initAll_.cancel();
    st().Of(InspectActivity::InitAll) = 0;
}

void WindowInspection::onGc(InspectActivity a) {
    int& state = st().Of(a);
    if (state != 0 || !unitFreeFor(a))
        return;
    const char* text = a == InspectActivity::Gc1Gc2
                           ? "GC1とGC2を連続して行います。\n分析管圧力が1e-3Pa以下であることを確認して下さい。\nよろしいですか？"
                           : "GC1を行います。\n分析管圧力が1e-3Pa以下であることを確認して下さい。\nよろしいですか？";
    if (plat::ui::MessageBox(text, "確認", plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) != plat::ui::IDYES)
        return;
    steps_.Begin(a);
}

void WindowInspection::onRfPanel() {
    int& state = st().Of(InspectActivity::RfPanel);
    if (state != 0 || rfPanel_)
        return;
    // The panel holds the unit while it is open: an RF value left on is put
    // back by whatever ends it (its Close can only come with every value
    // off; the sensor window's close and File > Exit come at any time).
    sensorwindow::UnitHolder& holder = sensorwindow::Holder(doc_);
    if (!holder.Take(sensorwindow::HolderKind::RfPanel, [this](sensorwindow::UnitEvent why) { endRfPanel(why); }))
        return;
    CChildFrame* w = &w_;
    CVarnixMVXDoc* doc = &doc_;
    auto* d = new CDlgInspectMach(
        doc_.SensorNumber, [w](const std::string& c) { return w->SendCommand(c, c); }, &w_);
    d->onRf = [w, doc, &holder](bool on) {
        if (!on) {
            holder.Forget(sensorwindow::UnitChange::Rf);
            return;
        }
        // As the panel's own off button: "RF0", then "R0". The button
        // pauses between the two for the value to take while RF is still
        // on; an end switches RF off in any case, so "R0" follows at once
        // and nothing sleeps inside the end. A unit whose commands are
        // suspended cannot be told yet: the undo waits.
        holder.Note(sensorwindow::UnitChange::Rf, [w, doc] {
            if (doc->CommandsSuspendedFlag.load())
                return false;
            w->SendCommand("RF0", "RF0");
            w->SendCommand("R0", "R0");
            return true;
        });
    };
    d->onClosed = [this] { sensorwindow::Holder(doc_).End(sensorwindow::HolderKind::RfPanel, sensorwindow::UnitEvent::StepDone); };
    d->Create(&w_, true);
    rfPanel_ = d;
    state = 10;
    w_.SetTimer(109, 100);
    // Between the operator's clicks the panel sends nothing: a unit lost or
    // restarted under it (RF gone out there) is noticed by the link's watch.
    w_.WatchLinkWhileHeld(sensorwindow::HolderKind::RfPanel);
}

void WindowInspection::endRfPanel(sensorwindow::UnitEvent why) {
    st().Of(InspectActivity::RfPanel) = 0;
    w_.KillTimer(109);
    if (why == sensorwindow::UnitEvent::StepDone)
        return;   // its own Close: the panel goes by itself
    if (CDlgInspectMach* panel = rfPanel_.data()) {
        panel->CancelSwitch();
        panel->onClosed = nullptr;
        panel->onRf = nullptr;
        panel->DestroyWindow();
    }
    rfPanel_ = nullptr;
}

void WindowInspection::onResolutionWindow() {
    int& state = st().Of(InspectActivity::ResolutionWindow);
    if (state != 0 || !services_.openResolution)
        return;
    // Close only hides the window: the opener shows the kept one again.
    sensorwindow::InspectionState* s = &st();
    if (!services_.openResolution(w_, [s] { s->Of(InspectActivity::ResolutionWindow) = 0; }))
        return;
    state = 10;
    w_.SetTimer(108, 100);
}

void WindowInspection::Install() {
    for (int i = 0; i < sensorwindow::kInspectActivityCount; ++i) {
        const auto a = InspectActivity(i);
        const int id = sensorwindow::kInspectCommandIds[std::size_t(i)];
        w_.OnCommand(id, [this, a] {
            switch (a) {
            case InspectActivity::InitAll: onInitAll(); break;
            case InspectActivity::Gc1Gc2:
            case InspectActivity::Gc1: onGc(a); break;
            case InspectActivity::RfPanel: onRfPanel(); break;
            case InspectActivity::ResolutionWindow: onResolutionWindow(); break;
            default: runSetup(a); break;
            }
        });
        w_.OnUpdateCommand(id, [this, id, a](plat::ui::CmdUI& ui) {
            // In Remote the plant owns the unit: no step starts, as FIL and
            // MES take no click.
            ui.Enable(!doc_.RemoteModeFlag && unitFreeFor(a) &&
                      sensorwindow::InspectCommandEnabled(st(), id, app_.SettingsLocked != 0, SemFitted(),
                                                          doc_.SensorKind));
        });
    }
    w_.Sequencer().InspectionTick = [this](int id) { steps_.Tick(id); };
    w_.Sequencer().AddRunEndListener([this](sensorwindow::RunEnd why) {
        steps_.RunEnded(why == sensorwindow::RunEnd::Stopped || why == sensorwindow::RunEnd::DegasEnded);
    });
    doc_.Extension<acq::TrendStepRecorder>().record = [this](const acq::TrendValueResult& v) {
        TrendRecordValues r;
        r.totalRead = v.totalRead;
        r.rawTotal = v.rawTotal;
        for (int i = 0; i < v.channels && i < 20; ++i)
            r.channels.emplace_back(v.channelMass[i], v.channelValue[i]);
        steps_.Record(r);
    };
}

struct InspectionSlot final : doc::DocExtension {
    std::unique_ptr<WindowInspection> program;
};

}  // namespace

void InstallInspection(CChildFrame& window, InspectionServices services) {
    auto& slot = window.Document().Extension<InspectionSlot>();
    slot.program = std::make_unique<WindowInspection>(window, std::move(services));
    slot.program->Install();
}

}  // namespace inspection
