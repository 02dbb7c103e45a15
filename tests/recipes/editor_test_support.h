/*
 * Lets tests run the modal recipe editor without an operator. An EditorRun installs a scripted
 * prompt backend for its lifetime and owns the context, the fake setting dialogs and the editor;
 * make must come before run, which opens the dialog that make built and loaded. sampleRecord
 * supplies a record to load, and RecordingDialogs keeps what the editor asked for so that a test
 * can check it afterwards.
 */
#pragma once
// Shared set-up of the recipe editor tests: a sensor-type table, a recording
// fake of the Setting dialogs, and a record with a distinct value in every
// field the editor shows.
#include <QDialog>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/prompts.h"
#include "recipes/editor/recipe_editor_dialog.h"

namespace editortest {

using namespace recipes;

// A record picks its row by sensorType, so the order matters: sampleRecord uses row 0, and the
// layout tests switch to row 1 to bring up the SEM-gain part. Rows 4 to 10 are identical filler.
inline std::vector<EditorSensorType> sensorTypes() {
    std::vector<EditorSensorType> t(11);
    t[0] = {"TVL083", 1, 100, true, true, true, 20, 70};
    t[1] = {"PNQ200", 2, 200, true, true, true, 70, 70};      // fixed voltage, SEM-gain part
    t[2] = {"QMA100", 1, 100, false, false, false, 30, 90};   // no calibration, gauge or degas
    t[3] = {"WDZ300", 1, 300, true, true, true, 20, 70};
    for (int i = 4; i < 11; ++i) t[std::size_t(i)] = {"LPX410", 1, 100, true, true, true, 20, 70};
    return t;
}

// Records every request and answers as told.
class RecordingDialogs final : public RecipeSettingDialogs {
public:
    enum Kind { Single, Scan, Conditions, Gas, Calc };
    std::vector<Kind> calls;
    // Returned by every Run method. The edit hook runs even when this is false, so a test can
    // change a request and still answer with a cancel.
    bool answerOk = true;
    std::function<void(SingleSetRequest&)> editSingle;
    std::function<void(ScanSetRequest&)> editScan;
    std::function<void(ConditionSetsRequest&)> editConditions;
    std::function<void(GasAlarmRequest&)> editGas;
    std::function<void(CalculationRequest&)> editCalc;
    SingleSetRequest lastSingle;
    ScanSetRequest lastScan;
    ConditionSetsRequest lastConditions;
    GasAlarmRequest lastGas;
    // Null until RunCalculations has been called, unlike the other last requests, which start as
    // default objects.
    std::unique_ptr<CalculationRequest> lastCalc;

    // The request is copied before the hook runs, so lastSingle holds what the editor sent, while
    // the hook's changes go back to the editor through the reference. The other Run methods keep
    // this order too.
    bool RunSingleSet(SingleSetRequest& r) override {
        calls.push_back(Single);
        lastSingle = r;
        if (editSingle) editSingle(r);
        return answerOk;
    }
    bool RunScanSet(ScanSetRequest& r) override {
        calls.push_back(Scan);
        lastScan = r;
        if (editScan) editScan(r);
        return answerOk;
    }
    bool RunConditionSets(ConditionSetsRequest& r) override {
        calls.push_back(Conditions);
        lastConditions = r;
        if (editConditions) editConditions(r);
        return answerOk;
    }
    bool RunGasAlarms(GasAlarmRequest& r) override {
        calls.push_back(Gas);
        lastGas = r;
        if (editGas) editGas(r);
        return answerOk;
    }
    bool RunCalculations(CalculationRequest& r) override {
        calls.push_back(Calc);
        lastCalc = std::make_unique<CalculationRequest>(r);
        if (editCalc) editCalc(r);
        return answerOk;
    }
};

// A record every mode opens cleanly: valid codes, in-range values, and a
// distinct value in each field and each reserved byte.
inline std::unique_ptr<RecipeRecord> sampleRecord(int mode) {
    auto r = std::make_unique<RecipeRecord>();
    // Fills the whole record with a pattern first, so bytes not set below are known and a lost or
    // shifted byte shows. Because 13 is odd, 256 successive bytes all differ: byte 19 is 252 and
    // byte 20 wraps to 9.
    for (std::size_t i = 0; i < sizeof(RecipeRecord); ++i) r->bytes()[i] = static_cast<std::uint8_t>(i * 13 + 5);
    std::memset(r->name, 0, sizeof r->name);
    std::strcpy(r->name, "Sample recipe");
    r->name[20] = 0x5A;  // after the NUL: kept
    r->defaultRecipe = 0;
    r->sensorType = 0;
    r->mode = static_cast<std::uint8_t>(mode);
    r->ionizationVoltage = 55;
    r->sweepSpeed = 3;
    r->yAxisUnit = 0;
    r->trendYAxisUnit = 2;
    r->dataSave = mode == ModeAnalog ? 2 : 3;
    r->totalPressureOn = 1;
    r->analog1On = mode == ModeTrend ? 0 : 1;
    r->analog2On = 0;
    r->pressureReference = 0;
    r->trendPressureReference = 0;
    r->scanFirstMass = 2;
    r->scanLastMass = 90;
    r->analogFirstMass = 5;
    r->analogLastMass = 88;
    for (int i = 0; i < 20; ++i) {
        // Gives masses 10, 13 and so on up to 67, all inside the scan range of 2 to 90 set above;
        // the first five channels are on.
        r->channelMass[i] = static_cast<std::int16_t>(10 + i * 3);
        r->channelOn[i] = i < 5;
    }
    r->pressureWarningActive = 1;
    r->scanEndMode = 2;
    r->scanEndMinutes = 61;
    r->scanAutoSampling = 0;
    r->scanSamplingTenths = 17;
    r->trendEndMode = 1;
    // 5999 minutes, that is 99 hours and 59 minutes.
    r->trendEndMinutes = 99 * 60 + 59;
    r->trendAutoSampling = 0;
    r->trendSamplingTenths = 7;
    r->calibrationMass = 28;
    r->calibrationCurrent = 1.25e-9f;
    r->calibrationPressure = 3.5e-3f;
    r->degasMode = 1;
    r->degasMaxPower = 50;
    r->degasHours = 2;
    r->degasMinutes = 30;
    r->linearityCorrection = 0;
    r->dvCloseOnly = 1;
    r->ratio1On = mode == ModeTrend;
    r->ratio2On = 0;
    r->ratio1Numerator = 13;
    r->ratio1Denominator = 1000;
    r->ratio2Numerator = 16;
    r->ratio2Denominator = 10;
    r->calibrationMethod = 0;
    r->semGainMass = 44;
    r->semGain = 1234;
    r->gasAlarmActive = 1;
    r->calcActive = 1;
    for (auto& c : r->calcDefinitions) c.defined = 0;
    r->sortChannels = 0;
    r->modelCode = HeadTVL;
    r->degasSendCount = 0x7700 | 20;
    if (mode == ModeHeLeak) {
        // What an He leak recipe holds once stored by the editor.
        r->channelMass[0] = 4;
        r->channelOn[0] = 1;
        // The arrays count from 0 but fillDefaultRow is passed ch + 1, so rows 2 to 20 are reset.
        // Channel index 0 is skipped and stays the one that is on, with mass 4.
        for (int ch = 1; ch < 20; ++ch) {
            r->channelMass[ch] = 100;
            r->channelOn[ch] = 0;
            fillDefaultRow(r->singleAlarmSet, ch + 1);
        }
    }
    return r;
}

// One editor run: `work` operates the open dialog and returns the code to end
// it with when it is still open.
struct EditorRun {
    plat::ui::ScriptedBackend prompts;
    RecipeEditorContext ctx;
    RecordingDialogs fake;
    // Declared after the context and the fake, so it is destroyed before them; the dialog is built
    // from both.
    std::unique_ptr<CDlgRcpEdit> dlg;
    int result = 0;

    EditorRun() {
        ctx.sensorTypes = sensorTypes();
        // Registers the address of a member, so an EditorRun must stay where it was built. Two
        // alive at once would replace each other's backend, and the first one destroyed would
        // clear it for both.
        plat::ui::SetPromptBackend(&prompts);
    }
    ~EditorRun() { plat::ui::SetPromptBackend(nullptr); }

    // Change ctx before this call, since the dialog is built from it here. A second call destroys
    // the previous dialog, and references returned earlier then dangle.
    CDlgRcpEdit& make(const RecipeRecord& r, int openMode, int sensorKind = 1) {
        dlg = std::make_unique<CDlgRcpEdit>(ctx, fake);
        dlg->m_nRecipeNo = 7;
        dlg->m_nOpenMode = openMode;
        dlg->m_nSensorKind = sensorKind;
        dlg->m_strTitle = "Recipe for Sensor3";
        dlg->LoadRecipe(r);
        return *dlg;
    }
    // The action is queued first because DoModal blocks until the dialog closes. The result is the
    // dialog's own code if work closed it, otherwise the code work returned.
    int run(const std::function<int(CDlgRcpEdit&)>& work) {
        CDlgRcpEdit* d = dlg.get();
        prompts.PushDialogAction([d, work](QDialog&) { return work(*d); });
        result = dlg->DoModal();
        return result;
    }
    // Keeps message boxes and drops the backend's other kinds of record, in the order they were
    // recorded.
    std::vector<plat::ui::PromptRecord> boxes() const {
        std::vector<plat::ui::PromptRecord> out;
        for (const auto& r : prompts.Records())
            if (r.kind == plat::ui::PromptRecord::Kind::Box) out.push_back(r);
        return out;
    }
};

}  // namespace editortest
