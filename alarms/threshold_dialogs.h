#pragma once
// "Error & Warning Output Setting": the threshold dialog of one set (191),
// its Scan twin (377) and the five-page sheet of the five-condition scheme,
// and the set of them that the program installs behind the recipe editor's
// "Pressure warning" "Setting" button.
#include <array>
#include <functional>
#include <string>

#include "alarms/threshold_rules.h"
#include "platform/ui/dialog.h"
#include "platform/ui/property_sheet.h"
#include "recipes/alarm_sets.h"
#include "recipes/editor/recipe_setting_dialogs.h"

namespace plat::ui {
class DC;
}

namespace alarms {

// Shared by 191 and 377: five lines of four cells, scrolled by four image
// buttons, the painted column captions, the host gate and the counters.
// Rows are the set's own rows (channel n is row n, Ratio1 and Ratio2 rows 21
// and 22, Scan mass m row m); row 0 is never written.
class ThresholdDialogBase : public plat::ui::Dialog {
public:
    ThresholdDialogBase(const plat::ui::DialogTemplate& t, QWidget* parent, ThresholdAppSettings settings);

    int m_nQuantity = 0;
    int m_nFirstRow = 1;
    int m_nPrevFirstRow = 1;
    int m_bReadOnly = 0;
    int m_nJudgmentCount = 0;
    int m_bKeepOutput = 0;
    int m_bOnlyDvClose = 1;
    int m_bHostGate = 0;
    float m_fHostLimit = 0;

    void OnPageUp() { Scroll(1029); }
    void OnRowUp() { Scroll(1030); }
    void OnRowDown() { Scroll(1031); }
    void OnPageDown() { Scroll(1032); }
    void OnHostGateClicked();
    void OnOK() override;
    // The painted column captions and arrows (client pixels).
    void PaintCaptions(plat::ui::DC& dc) const;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;

    // The set's limit and enable cells; null for a row that does not exist.
    virtual float* Limit(int row, int level) = 0;
    virtual std::int32_t* Enable(int row, int level) = 0;
    virtual bool RowUsed(int row) const = 0;
    virtual std::string LineLabel(int row) const = 0;
    virtual int NextFirstRow(int button) const = 0;
    virtual bool HasRatioRows() const = 0;
    virtual bool StepScheme() const { return false; }
    // The threshold check of OK; "" when it passes.
    virtual std::string Validate() const = 0;

    void Scroll(int button);
    void ShowAlarmPage();
    void StoreShownCells();
    void OnLevelCheckClicked(int id);

    ThresholdAppSettings settings_;

private:
    void fillLines();
    void fillRatios();
    void setCellState(int check, int edit, bool used, bool enabled);
    void storeCell(int row, int level, int edit, const std::string& shown);
    bool cellOf(int id, int& row, int& level, int& edit) const;

    // The texts the edits were given, so untouched cells keep their values.
    std::array<std::array<std::string, 4>, 5> shownLine_{};
    std::array<std::array<std::string, 4>, 2> shownRatio_{};
    std::string shownHostLimit_;
};

// Dialog 191: the single real-time set of a recipe that is not a Scan recipe.
class CDlgPresErrSet : public ThresholdDialogBase {
public:
    explicit CDlgPresErrSet(QWidget* parent = nullptr, ThresholdAppSettings settings = {});

    recipes::PressureAlarmArrays m_set{};                // rows 1..22 edited
    std::array<int, recipes::kAlarmRows> m_rowUsed{};    // 1..20 channels, 21/22 ratios
    std::array<int, 21> m_mass{};                        // channel 1..20
    int m_nMode = kModeTrend;                            // MeasurementMode - 1

protected:
    bool OnInitDialog() override;
    float* Limit(int row, int level) override;
    std::int32_t* Enable(int row, int level) override;
    bool RowUsed(int row) const override;
    std::string LineLabel(int row) const override;
    int NextFirstRow(int button) const override;
    bool HasRatioRows() const override { return m_nMode != kModeHeLeak; }
    bool StepScheme() const override { return IsStepAlarmScheme(settings_, m_nMode); }
    std::string Validate() const override;
};

// Dialog 377: the Scan set, one row per mass number.
class CDlgPresErrSetScan : public ThresholdDialogBase {
public:
    explicit CDlgPresErrSetScan(QWidget* parent = nullptr, ThresholdAppSettings settings = {});

    recipes::ScanPressureAlarmSet m_set{};  // rows 1..300 edited; its counters are the dialog's members
    int m_nScanFirstMass = 1, m_nScanLastMass = 0;
    int m_nTypeLastMass = 300;

protected:
    float* Limit(int row, int level) override;
    std::int32_t* Enable(int row, int level) override;
    bool RowUsed(int row) const override;
    std::string LineLabel(int row) const override;
    int NextFirstRow(int button) const override;
    bool HasRatioRows() const override { return false; }
    std::string Validate() const override;
};

// --- the five-condition sheet ------------------------------------------------------

// What every page carries; the opener fills it before the run and reads the
// set back after OK. Page row r (0..21) is set row r + 1.
struct ThresholdPageValues {
    int m_nQuantity = 0;
    std::array<int, 22> m_nRowUsed{};
    std::array<int, 20> m_nMass{};
    int m_bReadOnly = 0;
};

// "Real Time (Idle)" (364) and "Real Time (Process)" (363).
class RealTimeThresholdPage : public plat::ui::PropertyPage, public ThresholdPageValues {
public:
    RealTimeThresholdPage(const plat::ui::DialogTemplate& t, int pressureUnit);
    recipes::PressureAlarmSet m_set{};
    void OnOK() override;
    void OnCellCheckClicked(int id);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;

private:
    bool cellOf(int checkId, int& row, int& level, int& edit) const;
    int pressureUnit_;
    std::array<std::array<std::string, 4>, 22> shown_{};
};
class CPropertyPagePresErrSet1 final : public RealTimeThresholdPage {
public:
    explicit CPropertyPagePresErrSet1(int pressureUnit = 0);
};
class CPropertyPagePresErrSet2 final : public RealTimeThresholdPage {
public:
    explicit CPropertyPagePresErrSet2(int pressureUnit = 0);
};

// "End of Step (MAX)" (365), "(MIN)" (362) and "(AVE)" (366): a Warning and
// an Error percentage per row; slot 2 is never touched.
class EndOfStepThresholdPage : public plat::ui::PropertyPage, public ThresholdPageValues {
public:
    explicit EndOfStepThresholdPage(const plat::ui::DialogTemplate& t);
    recipes::EndOfStepAlarmSet m_set{};
    void OnOK() override;
    void OnCellCheckClicked(int id);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;

private:
    bool cellOf(int checkId, int& row, int& slot, int& edit) const;
    std::array<std::array<std::string, 2>, 22> shown_{};
};
class CPropertyPagePresErrSet3 final : public EndOfStepThresholdPage {
public:
    CPropertyPagePresErrSet3();
};
class CPropertyPagePresErrSet4 final : public EndOfStepThresholdPage {
public:
    CPropertyPagePresErrSet4();
};
class CPropertyPagePresErrSet5 final : public EndOfStepThresholdPage {
public:
    CPropertyPagePresErrSet5();
};

class CPropertySheetPresErrSet final : public plat::ui::PropertySheet {
public:
    CPropertySheetPresErrSet(const std::string& caption, QWidget* parent, int startPage)
        : plat::ui::PropertySheet(caption, parent, startPage) {}
};

// --- filling and reading back, apart from the windows --------------------------

void FillSingleSetDialog(const recipes::SingleSetRequest& r, CDlgPresErrSet& d);
void ReadSingleSetDialog(const CDlgPresErrSet& d, recipes::SingleSetRequest& r);
void FillScanSetDialog(const recipes::ScanSetRequest& r, CDlgPresErrSetScan& d);
void ReadScanSetDialog(const CDlgPresErrSetScan& d, recipes::ScanSetRequest& r);
void FillThresholdPage(const recipes::ConditionSetsRequest& r, ThresholdPageValues& page);

// The dialogs the program installs (recipes::InstallThresholdSettingDialogs):
// each runs modally with the request's parent and reports OK.
class ThresholdDialogs final : public recipes::ThresholdSettingDialogs {
public:
    explicit ThresholdDialogs(std::function<ThresholdAppSettings()> settings) : settings_(std::move(settings)) {}
    bool RunSingleSet(recipes::SingleSetRequest& r) override;
    bool RunScanSet(recipes::ScanSetRequest& r) override;
    bool RunConditionSets(recipes::ConditionSetsRequest& r) override;

private:
    ThresholdAppSettings current() const { return settings_ ? settings_() : ThresholdAppSettings{}; }
    std::function<ThresholdAppSettings()> settings_;
};

}  // namespace alarms
