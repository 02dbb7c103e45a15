/*
 * Carries out the operator's commands on one sensor's document. A handler copies the current
 * values into a dialog's data, lets the dialog edit that copy, and writes the result back to the
 * document, its ConnectDocState and the sensor's settings only when the dialog is confirmed. The
 * DocCommandOps calls that follow take no values, so the fields have to be stored before anything
 * is sent or saved. A measurement can start while a dialog is open, so several handlers test for
 * one after the dialog returns, not before it opens.
 */
#include "sensorlink/connect/doc_handlers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/varnix_app.h"
#include "sensorlink/connect/connect_rules.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/connect/protection_dialogs.h"

namespace sensorconnect {

namespace {

// The format must hold exactly one %d; a text longer than 255 characters is cut.
std::string sensorText(const char* fmt, int n) {
    char b[256];
    std::snprintf(b, sizeof b, fmt, n);
    return b;
}

}  // namespace

// Only references are kept, so the application, the operations, the environment and the dialogs
// must outlive the handlers.
DocCommandHandlers::DocCommandHandlers(CVarnixMVXApp& app, DocCommandOps& ops, ConnectEnvironment& env,
                                       HandlerDialogs& dialogs)
    : app_(app), ops_(ops), env_(env), dialogs_(dialogs) {}

CVarnixMVXDoc& DocCommandHandlers::doc() const { return *ops_.Document(); }

// A command without a dialog behind it is off; the TAVIK setting also needs the host link switched
// on.
bool DocCommandHandlers::IsEnabled(int id) const {
    if (!dialogs_.Has(id))
        return false;
    if (id == kCmdTavikSetting)
        return app_.TavikFlag != 0;
    return true;
}

// The link, the document and the window each keep their own run flag, and one of them set is
// enough to refuse. On true the box has already been shown, so the caller just returns.
bool DocCommandHandlers::refusedWhileBusy(const std::string& caption) {
    const int n = doc().SensorNumber;
    if (app_.Link[n].Measuring.load() || doc().MeasuringFlag.load() || doc().WindowRunFlag) {
        env_.MessageBox("Condition cannot be set.", caption, kBoxOk | kBoxIconWarning, BoxOwner::ActiveChild);
        return true;
    }
    return false;
}

// Works from the document alone. The filament's lit state and the time alarms are not in it, and
// OnControlPanel adds them afterwards.
ControlPanelData ControlPanelDataOf(const CVarnixMVXDoc& d) {
    const SensorTypeEntry& t = d.SensorTypeCopy;
    ControlPanelData c;
    c.Sensor = d.SensorNumber;
    c.Mode = d.MeasurementMode;
    c.Measuring = d.MeasuringFlag.load();
    c.SemOn = d.SemOnFlag.load();
    c.LoadedFromFile = d.LoadedFromFileFlag;
    for (int i = 0; i < 3; ++i)
        c.FilButton[static_cast<std::size_t>(i)] = d.FilamentButtonOption[i];
    c.SemMin = t.semSettingLow;
    c.SemMax = t.semSettingHigh;
    c.SemVoltMin = t.semVoltLow;
    c.SemVoltMax = t.semVoltHigh;
    // std::clamp needs its lower bound first, so the limits are sorted in case a type lists them
    // reversed: limits 10 and 5 still clamp to 5..10.
    c.Sem = std::clamp(d.SemVoltageSetting, std::min(c.SemMin, c.SemMax), std::max(c.SemMin, c.SemMax));
    // Volts per setting step: settings 0 to 10 over 1000 to 3000 V give 200. Equal limits give 0
    // instead of a division by zero.
    c.Slope = t.semSettingHigh != t.semSettingLow ? (t.semVoltHigh - t.semVoltLow) / (t.semSettingHigh - t.semSettingLow) : 0;
    c.Collector = d.CollectorSelect;
    c.Filament = d.FilamentSelect;
    c.TypeIndex = d.SensorTypeNumber;
    c.Amplification = d.AmplificationSelect;
    // strnlen stops at the array's end, so a name that fills the whole field without a terminator
    // is still read correctly.
    c.Family = recipes::headFamilyFromName(std::string_view(t.name, strnlen(t.name, sizeof t.name)));
    c.Emission = d.EmissionCurrentSelect;
    if (t.semPresent == 0) {
        c.Collector = 1;
        c.FilButton[2] = 0;
    }
    // Here the collector is fixed at 0 and the panel offers no choice. The value is not just for
    // display: OnControlPanel stores the panel's collector in the document on confirmation.
    if (d.MeasurementMode == recipes::ModeCalibration || t.collectorSelectable == 0) {
        c.CollectorChoice = false;
        c.Collector = 0;
    }
    // A head with a single filament has only selection 0, so a leftover 1 from another type is
    // brought back.
    if (t.filamentCount == 1 && c.Filament == 1)
        c.Filament = 0;
    return c;
}

// Confirmed values go to the document and the settings first, then to the unit, then to the views
// and the profile. A refusal by the unit does not stop the later steps.
void DocCommandHandlers::OnControlPanel() {
    CVarnixMVXDoc& d = doc();
    SensorSettings& s = app_.Sensor[d.SensorNumber];
    ControlPanelData c = ControlPanelDataOf(d);
    c.FilButtonOn = filamentSwitchedOn() ? 1 : 0;
    ConnectDocState& st = ops_.State();
    c.Fil1TimeAlarm = st.Fil1TimeAlarm;
    c.Fil2TimeAlarm = st.Fil2TimeAlarm;
    c.SemTimeAlarm = st.SemTimeAlarm;
    // Done before the panel opens, so the SEM button option of a head without SEM is cleared even
    // when the panel is cancelled.
    if (d.SensorTypeCopy.semPresent == 0) {
        d.FilamentButtonOption[2] = 0;
        s.FilButton[2] = 0;
    }
    if (!dialogs_.ControlPanel(c))
        return;
    // Stored twice: the document's copy fills the next panel, the settings' copy belongs to the
    // sensor's saved section.
    for (int i = 0; i < 3; ++i) {
        d.FilamentButtonOption[i] = c.FilButton[static_cast<std::size_t>(i)];
        s.FilButton[i] = c.FilButton[static_cast<std::size_t>(i)];
    }
    d.SemVoltageSetting = c.Sem;
    d.CollectorSelect = c.Collector;
    d.FilamentSelect = c.Filament;
    d.AmplificationSelect = c.Amplification;
    // The measuring flag is read again because a run may have begun while the panel was open. In
    // that case, or for another head family, the chosen emission is dropped and the old one stays.
    if ((c.Family == 1 || c.Family == 3 || c.Family == 4) && !d.MeasuringFlag.load())
        d.EmissionCurrentSelect = c.Emission;
    st.Fil1TimeAlarm = c.Fil1TimeAlarm;
    st.Fil2TimeAlarm = c.Fil2TimeAlarm;
    st.SemTimeAlarm = c.SemTimeAlarm;
    s.Fil1_Time_Alarm = c.Fil1TimeAlarm;
    s.Fil2_Time_Alarm = c.Fil2TimeAlarm;
    s.Sem_Time_Alarm = c.SemTimeAlarm;
    if (Links.refreshOnTimes)
        Links.refreshOnTimes();
    // The chosen values stay when the unit refused one of them: each
    // refusal has its box, and the rest is still sent and stored.
    static_cast<void>(ops_.SendSensorConditions());
    // Kind 1 sends both the interlock and the setpoint.
    static_cast<void>(ops_.SendTotalPressureSettings(1));
    d.UpdateAllViews();
    ops_.CopyConditionsToApp();
    ops_.SaveProtectionSettings();
    // Saved last, after the document's conditions have been copied to the application.
    env_.SaveSensorSettings(d.SensorNumber);
    // The host gets the new detector and emission settings with the next block.
    if (app_.TavikFlag && d.MeasurementMode == recipes::ModeTrend)
        env_.BuildHostResultHeader(d);
}

// One path for three settings: mode 0 is the total-pressure interlock, 1 the setpoint, and 2 the
// SEM interlock. Modes 0 and 1 live in ConnectDocState and are sent to the unit; mode 2 lives in
// the document and is only saved here.
void DocCommandHandlers::pressureSetting(int mode) {
    CVarnixMVXDoc& d = doc();
    ConnectDocState& st = ops_.State();
    const int unit = std::clamp(app_.PressUnit, 0, 2);
    // References, so the assignments after the dialog write straight into the chosen fields.
    float& pressure = mode == 0 ? st.TpInterlockPressure : mode == 1 ? st.TpSetpointPressure : d.SemInterlockPressure;
    int& active = mode == 0 ? st.TpInterlockActive : mode == 1 ? st.TpSetpointActive : d.SemInterlockActive;
    PressureSettingData p;
    p.Sensor = d.SensorNumber;
    p.Mode = mode;
    p.Active = active;
    p.Pressure = ProtectionPressureText(pressure, unit);
    if (!dialogs_.PressureSetting(p))
        return;
    // Tested before anything is stored, so a refused setpoint leaves the old value in force. The
    // interlock of mode 0 has no such test and can be changed during a measurement.
    if (mode == 1 && refusedWhileBusy("Total pressure setpoint setting"))
        return;
    if (mode == 2 && refusedWhileBusy("SEM Interlock"))
        return;
    active = p.Active;
    // Pressures are kept in pascal and edited in the display unit. The value is read back from the
    // text even if only the switch was changed, so it keeps just the digits the text carries.
    pressure = static_cast<float>(ProtectionPressureToPascal(ReadSettingNumber(p.Pressure), unit));
    // A refused value has had its box; the chosen one is kept, as above.
    if (mode == 0)
        static_cast<void>(ops_.SendTotalPressureSettings(2));
    else if (mode == 1)
        static_cast<void>(ops_.SendTotalPressureSettings(3));
    ops_.SaveProtectionSettings();
}

// The coefficient is edited as text with two decimals, so confirming without a change still rounds
// it: 1.234 is shown as "1.23" and stored as 1.23.
void DocCommandHandlers::OnTpCoefficient() {
    CVarnixMVXDoc& d = doc();
    SensorSettings& s = app_.Sensor[d.SensorNumber];
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", s.TpCoef);
    std::string text = b;
    if (!dialogs_.TpCoefficient(d.SensorNumber, text))
        return;
    s.TpCoef = ReadSettingNumber(text);
    ops_.CopyConditionsToApp();
    env_.SaveSensorSettings(d.SensorNumber);
}

void DocCommandHandlers::OnAnalyzerProtect() {
    CVarnixMVXDoc& d = doc();
    ConnectDocState& st = ops_.State();
    AnalyzerProtectData a;
    std::copy(std::begin(d.ImAiTable), std::end(d.ImAiTable), a.Rows.begin());
    a.Scan = st.AnaPipeProtectScan;
    a.Trend = st.AnaPipeProtectTrend;
    a.Warning = st.AnaPipeProtectWar;
    a.Stop = st.AnaPipeProtectOff;
    if (!dialogs_.AnalyzerProtect(a))
        return;
    // The edited rows stay in the document for now; they go back to the unit at the close, and
    // only if they were read from it.
    std::copy(a.Rows.begin(), a.Rows.end(), std::begin(d.ImAiTable));
    st.AnaPipeProtectScan = a.Scan;
    st.AnaPipeProtectTrend = a.Trend;
    st.AnaPipeProtectWar = a.Warning;
    st.AnaPipeProtectOff = a.Stop;
    // The switches live in the sensor's section of the profile, which the
    // next connect reads: on the disk before the command returns.
    ops_.SaveProtectionSettings();
    env_.SaveSensorSettings(d.SensorNumber);
    if (!a.ApplyToOthers)
        return;
    for (int n = 1; n <= 32; ++n) {
        CVarnixMVXDoc* other = app_.Link[n].Doc;
        // The null test must come before the recipe comparison, which reads through the pointer.
        // Only connected sensors running the same recipe number take over the rows and switches.
        if (n == d.SensorNumber || !other || !app_.Link[n].Connected.load() || other->RecipeNumber != d.RecipeNumber)
            continue;
        std::copy(std::begin(d.ImAiTable), std::end(d.ImAiTable), std::begin(other->ImAiTable));
        ConnectDocState& o = other->Extension<ConnectDocState>();
        o.AnaPipeProtectScan = a.Scan;
        o.AnaPipeProtectTrend = a.Trend;
        o.AnaPipeProtectWar = a.Warning;
        o.AnaPipeProtectOff = a.Stop;
        // SaveSensorSettings is given just the sensor number, so the other document's switches
        // must be in its settings before the save.
        CopyProtectionSwitches(app_.Sensor[n], *other);
        env_.SaveSensorSettings(n);
    }
}

// The dialog edits a copy, so cancelling leaves the document's comment as it was.
void DocCommandHandlers::OnInputComment() {
    std::string text = doc().Comment;
    if (!dialogs_.Comment(text))
        return;
    doc().Comment = text;
    doc().UpdateAllViews();
}

void DocCommandHandlers::OnTavikSetting() {
    if (!app_.TavikFlag)
        return;
    const int n = doc().SensorNumber;
    std::string count = std::to_string(env_.HostSampleCount(n));
    if (!dialogs_.TavikSetting(n, count))
        return;
    if (refusedWhileBusy("TAVIK Communication setting"))
        return;
    // Text that is not a number reads as 0 and becomes 1; "150" becomes 99.
    env_.SetHostSampleCount(n, std::clamp(std::atoi(count.c_str()), 1, 99));
}

// Gives the editor's title and its edit permission together. The first obstacle found decides the
// title, and `editable` turns true only when none applies.
std::string RecipeDisplayTitle(const CVarnixMVXApp& app, const CVarnixMVXDoc& d, bool& editable) {
    const int n = d.SensorNumber;
    editable = false;
    if (d.LoadedFromFileFlag)
        return sensorText("Recipe for Sensor%d  Recipe cannot be edited.", n);
    if (d.MeasuringFlag.load())
        return sensorText("Recipe for Sensor%d   Recipe cannot be set.", n);
    const int slot = d.RecipeNumber;
    // The slot range and the table pointer are tested before the table is indexed.
    if (slot >= 0 && slot < kRecipeTableSize && app.RecipeTable && app.RecipeTable[static_cast<std::size_t>(slot)].defaultRecipe)
        return sensorText("Recipe for Sensor%d   Default Recipe cannot be edited.", n);
    // RecipeNo[0] is the recipe a sensor uses now. If sensors 1 and 2 both use recipe 7, editing
    // it from one would change it under the other, so it is locked for both.
    for (int k = 1; k <= 4; ++k)
        if (k != n && app.Link[static_cast<std::size_t>(k)].Connected.load() &&
            app.Sensor[static_cast<std::size_t>(k)].RecipeNo[0] == app.Sensor[static_cast<std::size_t>(n)].RecipeNo[0])
            return sensorText("Recipe for Sensor%d  Recipe cannot be edited.", n);
    if (d.RemoteModeFlag)
        return sensorText("Recipe for Sensor%d Recipe cannot be edited on remote", n);
    editable = true;
    return sensorText("Recipe for Sensor%d", n);
}

void DocCommandHandlers::requestLegendRefresh() {
    if (Links.requestLegendRefresh)
        Links.requestLegendRefresh();
}

// The editor ends in one of three ways: Cancel changes nothing here, Ok only writes the recipe
// file, and the remaining result applies the edited recipe to this document and its unit.
void DocCommandHandlers::OnShowRecipe() {
    CVarnixMVXDoc& d = doc();
    RecipeEditorRequest r;
    r.Title = RecipeDisplayTitle(app_, d, r.Editable);
    r.RecipeNumber = d.RecipeNumber;
    r.Mode = d.MeasurementMode;
    r.Recipe = d.AppliedRecipe;
    const EditorResult result = dialogs_.RecipeEditor(r);
    if (result == EditorResult::Cancel)
        return;
    if (result == EditorResult::Ok) {
        app_.SaveRecipeFileReporting();
        requestLegendRefresh();
        return;
    }
    const int n = d.SensorNumber;
    const int newMode = r.Recipe.mode;
    // While the host controls the sensor remotely, only a Trend recipe may be applied.
    if (app_.TavikFlag && d.RemoteModeFlag == 1 && newMode != recipes::ModeTrend) {
        env_.MessageBox("Condition cannot be set.", "Recipe select", kBoxOk | kBoxIconWarning | kBoxTaskModal,
                        BoxOwner::ActiveChild);
        return;
    }
    if (app_.Link[n].Measuring.load() || d.MeasuringFlag.load() || d.WindowRunFlag) {
        env_.MessageBox("Recipe cannot be set.", "Recipe select", kBoxOk | kBoxIconWarning, BoxOwner::ActiveChild);
        return;
    }
    // 6 is the Yes answer of a message box. The question comes only when there is unsaved data to
    // lose.
    if (d.IsModified() && env_.MessageBox("When the recipe is changed, data is lost. \nAre you Sure ?", "Confirmation",
                                          kBoxYesNo | kBoxIconQuestion, BoxOwner::ActiveChild) != 6)
        return;
    d.ResetForNewMeasurement();
    const int work = app_.InspectionFlag ? kSpareRecipeSlot : kFirstExtendedRecipe;
    recipes::RecipeRecord w = r.Recipe;
    // The edited copy is stamped as an ordinary recipe of this sensor's type and kind before it is
    // checked and stored.
    w.defaultRecipe = 0;
    w.sensorType = static_cast<std::uint8_t>(d.SensorTypeNumber);
    w.modelCode = d.SensorKind;
    // An end time of 0 minutes means no timed end, so its end mode is cleared too.
    if (w.scanEndMinutes == 0)
        w.scanEndMode = 0;
    if (w.trendEndMinutes == 0)
        w.trendEndMode = 0;
    // An interval below 0.1 s becomes 0.1 s with its own automatic flag set
    // (the int stored just before the interval).
    if (w.trendSamplingTenths < 1) {
        w.trendSamplingTenths = 1;
        w.trendAutoSampling = 1;
    }
    if (w.scanSamplingTenths < 1) {
        w.scanSamplingTenths = 1;
        w.scanAutoSampling = 1;
    }
    // Linearity correction survives only when all three hold: model code 1, a Scan or Trend
    // recipe, and the application's linearity option.
    if (!(w.modelCode == 1 && (newMode == recipes::ModeScan || newMode == recipes::ModeTrend) && app_.LinearityFlag))
        w.linearityCorrection = 0;
    if (newMode != recipes::ModeTrend) {
        w.ratio1On = 0;
        w.ratio2On = 0;
    }
    // Index 19 is channel 20, the one that can carry the background mass; for He leak it is parked
    // at the head's highest mass and switched off.
    if (newMode == recipes::ModeHeLeak) {
        w.channelMass[19] = d.SensorTypeCopy.maxMass;
        w.channelOn[19] = 0;
    }
    // The compatibility check takes a slot number, so the record goes into a work slot first. The
    // document's own slot and its applied recipe are overwritten only once the check passes.
    app_.Recipe(work) = w;
    if (!IsRecipeCompatible(d, app_, work)) {
        env_.MessageBox("This recipe cannot be used for this sensor.", "Recipe change", kBoxOk | kBoxIconError,
                        BoxOwner::ActiveChild);
        return;
    }
    if (d.RecipeNumber >= 0 && d.RecipeNumber < kRecipeTableSize)
        app_.Recipe(d.RecipeNumber) = w;
    d.AppliedRecipe = w;
    // Taken before the download, so that afterModeChange can compare the mode before it with the
    // one the document has afterwards.
    const int previousMode = d.MeasurementMode;
    // The edited recipe is the window's and is saved even when the unit
    // refused it; the refusal has its box.
    static_cast<void>(ops_.SetRecipeToSensor());
    app_.SaveRecipeFileReporting();
    requestLegendRefresh();
    afterModeChange(previousMode);
}

// Counts as off when the window has not supplied this link.
bool DocCommandHandlers::filamentSwitchedOn() const {
    return Links.filamentSwitchedOn && Links.filamentSwitchedOn();
}

// Acts only on a change out of Degas into another mode. It reads the document's present mode, so
// it must be called after SetRecipeToSensor.
void DocCommandHandlers::afterModeChange(int previousMode) {
    const CVarnixMVXDoc& d = doc();
    if (previousMode == recipes::ModeDegas && d.MeasurementMode != recipes::ModeDegas && Links.enableChecksAfterDegas)
        Links.enableChecksAfterDegas(filamentSwitchedOn());
}

// Asks once for all sensors. The loop leaves out only the own number; the type is passed along so
// that the link can tell a different model.
void DocCommandHandlers::applyToOtherSensors(int slot) {
    if (env_.MessageBox("Change recipes for other connected sensors?\n(Not changed during measurement or if the "
                        "sensor model is different)",
                        "Confirmation", kBoxYesNo | kBoxIconQuestion, BoxOwner::ActiveChild) != 6)
        return;
    const int own = doc().SensorNumber;
    const int type = doc().SensorTypeNumber;
    for (int n = 1; n <= 32; ++n)
        if (n != own && Links.applyRecipeToSensor)
            Links.applyRecipeToSensor(n, slot, type);
}

void DocCommandHandlers::OnSelectRecipe() {
    CVarnixMVXDoc& d = doc();
    RecipeSelectorRequest q;
    q.Measuring = d.MeasuringFlag.load();
    q.LoadedFromFile = d.LoadedFromFileFlag;
    q.TypeIndex = d.SensorTypeNumber;
    q.Current = d.RecipeNumber;
    q.Sensor = d.SensorNumber;
    q.Family = d.SensorKind;
    if (d.LoadedFromFileFlag)
        return;  // the application's recipe editing runs instead
    RecipeSelectorResult result;
    dialogs_.RecipeSelector(q, result);
    const int chosen = result.Chosen;
    // A number outside the table means nothing was chosen; the recipe change is skipped, but edits
    // made in the selector are still saved below.
    if (chosen >= 0 && chosen < kRecipeTableSize) {
        if (!IsRecipeCompatible(d, app_, chosen)) {
            env_.MessageBox("It is a different kind of Sensor.", "Recipe change", kBoxOk | kBoxIconError,
                            BoxOwner::ActiveChild);
        } else if (!d.IsModified() ||
                   env_.MessageBox("When the recipe is changed, data is lost.\nAre you Sure ?", "Confirmation",
                                   kBoxYesNo | kBoxIconQuestion, BoxOwner::ActiveChild) == 6) {
            const int previousMode = d.MeasurementMode;
            d.ResetForNewMeasurement();
            // Set before SetRecipeToSensor, which takes no slot number of its own.
            d.RecipeNumber = chosen;
            SensorSettings& s = app_.Sensor[d.SensorNumber];
            const int mode = app_.Recipe(chosen).mode;
            // Entries 1 to 6 remember the last recipe of each mode and entry 0 the current one:
            // choosing recipe 12 of mode 3 writes 12 to both RecipeNo[3] and RecipeNo[0].
            if (mode >= 1 && mode <= 6)
                s.RecipeNo[mode] = chosen;
            s.RecipeNo[0] = chosen;
            // The operator's choice goes ahead when the unit refuses the
            // recipe: the window shows it, and the refusal has its box.
            static_cast<void>(ops_.SetRecipeToSensor());
            afterModeChange(previousMode);
            if (result.OtherSensors)
                applyToOtherSensors(chosen);
        }
    }
    // Recipes edited in the selector are written whatever was chosen.
    if (result.RecipesChanged) {
        app_.SaveRecipeFileReporting();
        requestLegendRefresh();
        d.UpdateAllViews();
    }
}

}  // namespace sensorconnect
