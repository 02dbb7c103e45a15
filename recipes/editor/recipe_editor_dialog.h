#pragma once
// "Recipe Editor" (dialog 135): shows and edits one recipe in all six
// measurement modes. The caller loads a recipe into it, runs it and, on a
// result of 1 (store) or 3 (store and use), reads the members back; the
// editor never touches the recipe table or the recipe file.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dc.h"
#include "platform/ui/dialog.h"
#include "recipes/editor/recipe_setting_dialogs.h"
#include "recipes/recipe_editor_values.h"

namespace recipes {

// What the caller knows of the sensor window that is active when the editor
// opens (none: no sensor window is active).
struct ActiveDocumentInfo {
    int pressureUnit = 0;            // 0 Pa, 1 Torr, other mbar
    bool loadedFromFile = false;
    bool baselineSubtraction = false;  // of a measurement loaded from a file
    int emissionSetting = 0;
};

// The program's switches and tables the editor reads.
struct RecipeEditorContext {
    std::vector<EditorSensorType> sensorTypes;
    int multiAlarmFlag = 0, plcFlag = 0, ccLinkFlag = 0;
    int gasAlarmDisable = 0, calcAlarmDisable = 0;
    int linearityFlag = 0, inspectionFlag = 0;
    int pressUnit = 0;
    int backgroundMassNo = 0;
    int baseLineTvl = 0, baseLineOth = 0;
    const ActiveDocumentInfo* activeDocument = nullptr;
    // The 32 gas definitions shown by the gas-alarm dialog.
    std::array<std::string, 32> gasNames;
    int gasMass[32][5] = {};
    double gasPercent[32][5] = {};
};

// Results of DoModal.
inline constexpr int kEditorStore = 1;
inline constexpr int kEditorStoreAndUse = 3;
inline constexpr int kEditorClose = 2;

class CDlgRcpEdit : public plat::ui::Dialog {
public:
    CDlgRcpEdit(const RecipeEditorContext& context, RecipeSettingDialogs& dialogs, QWidget* parent = nullptr);
    ~CDlgRcpEdit() override;

    // Inputs set before DoModal.
    int m_nRecipeNo = 0;
    int m_nOpenMode = 0;       // EditorOpenMode
    int m_bSensorFixed = 0;
    int m_nSensorNo = 0;
    int m_nSensorKind = 0;     // head family, modelCode coding
    std::string m_strTitle;

    // Loads the members and the working copy from a record. The sensor-type
    // index may be changed afterwards (Values().sensorTypeIndex).
    void LoadRecipe(const RecipeRecord& r);
    // Writes every field of the members and the working copy into `r`.
    void StoreAllFields(RecipeRecord& r) const;

    RecipeEditorValues& Values() { return m_v; }
    const RecipeEditorValues& Values() const { return m_v; }
    RecipeRecord& Working() { return *m_work; }
    const RecipeRecord& Working() const { return *m_work; }
    bool ViewOnly() const { return (m_nOpenMode & 1) != 0; }
    bool BaselineHold() const { return m_bBaselineHold; }
    const ChannelStore& TrendStore() const { return m_trendStore; }
    const ChannelStore& HeLeakStore() const { return m_heLeakStore; }
    int MinMass() const { return m_nMinMass; }
    int MaxMass() const { return m_nMaxMass; }

    // Handlers that callers and tests may run directly.
    void OnModeScan();
    void OnModeTrend();
    void OnModeAnalog();
    void OnModeCalibration();
    void OnModeDegas();
    void OnModeHeLeak();
    void ApplySensorType();
    void UpdateAnalogRatioLocks();
    void UpdateBaselineChannel();
    void RefreshRatioLists();
    void MoveControlBy(int id, int dx, int dy);
    int RecipeEditMessage(int kind, const std::string& text);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;
    void OnOK() override;

private:
    void OnApply();
    void ModeSwitch(int mode);
    void ShowGroups(int mode);
    void ShowIds(const std::vector<int>& ids, bool show);
    void ExchangeTrendHeLeakChannels();
    void OnUnitCurrent();
    void OnUnitPressure();
    void OnUnitPpm();
    void OnTrendUnit(int unit);
    void OnReference(int reference, bool trend);
    void OnChannelCheck(int channel);
    void OnRatioListSelect(int list);
    void OnVoltageKillFocus();
    void OnNameKillFocus();
    void OnSweepSpeedChange();
    void OnEndTimeKind(bool trend);
    void OnDegasMode(bool ff);
    void OnCalibByReferenceGas();
    void OnCalibBySemGain();
    void OnPressureWarningSetting();
    void OnGasAlarmSetting();
    void OnCalculationSetting();
    void PaintScale(plat::ui::DC& dc);
    std::string ToolTipText(int id) const;
    bool ReadAll();     // exchange in reading direction, guarded
    void WriteAll();
    int CurrentQuantity(bool trend) const;
    const EditorSensorType& Type() const;
    bool ExchangeRunning() const { return m_nBusy > 0; }
    bool ReadCalibrationTexts();

    const RecipeEditorContext& m_ctx;
    RecipeSettingDialogs& m_dialogs;
    RecipeEditorValues m_v;
    std::unique_ptr<RecipeRecord> m_work;
    ChannelStore m_trendStore, m_heLeakStore;
    int m_bSuppressChannelCheck = 0;
    int m_bInitialising = 0;
    int m_nMinMass = 1, m_nMaxMass = 100;
    bool m_bBaselineHold = false;
    int m_nBusy = 0;
    EditorSensorType m_fallbackType;
    std::string m_strShownPressure, m_strShownCurrent;
};

// Names of the base-line flag of a head family for the editor: TVL heads
// use BaseLine_TVL, the others BaseLine_OTH.
bool BaselineFlagFor(const RecipeEditorContext& ctx, int sensorKind);

}  // namespace recipes
