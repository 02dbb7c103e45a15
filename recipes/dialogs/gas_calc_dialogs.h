#pragma once
// "Gas definitions" (387 and its recipe variant 388), "Calculation Set"
// (395 and one value's 396) and "And Alarm Set" (397).
// Each works on its own copies, filled before DoModal and read after IDOK.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/startup_tables.h"
#include "platform/ui/dialog.h"
#include "recipes/editor/recipe_setting_dialogs.h"
#include "recipes/logic/calc_definitions.h"
#include "recipes/logic/gas_definitions.h"

namespace recipes {

// The 32 gas definitions, edited eight at a time.
class CDlg_Gas_Define : public plat::ui::Dialog {
public:
    explicit CDlg_Gas_Define(QWidget* parent = nullptr);
    PeakAlarmEntry m_table;
    int m_nPage = 0;
    void OnPageUp();
    void OnPageDown();
    void OnOK() override;

protected:
    bool OnInitDialog() override;
    void FillPage();
    bool CheckPage();
};

// The same definitions shown read-only with a recipe's Active flags, Keep
// output and Judgement counts.
class CDlg_Gas_Define_ForRecipe : public plat::ui::Dialog {
public:
    explicit CDlg_Gas_Define_ForRecipe(QWidget* parent = nullptr);
    PeakAlarmEntry m_table;
    int m_nPage = 0;
    int m_nKeepOutput = 0;
    int m_nJudgementCounts = 1;
    std::array<int, 32> m_active{};
    int m_bViewOnly = 0;
    void OnPageUp();
    void OnPageDown();
    void OnOK() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;
    void FillPage();
    void StoreActive();
};

// One calculated value.
class CDlg_Calc_Set_Sub : public plat::ui::Dialog {
public:
    CDlg_Calc_Set_Sub(const std::vector<std::string>& gasNames, QWidget* parent = nullptr);
    CalcDefinition m_calc{};
    OperandListSpec m_spec;
    int m_bViewOnly = 0;
    int VisiblePicture() const;   // control id, 0 none
    void OnOK() override;

protected:
    bool OnInitDialog() override;
    void OnLimitCheck(int box);
    void OnLimitEdit(int edit);
    void UpdatePicture();

private:
    std::vector<std::string> gasNames_;
    bool ready_ = false;
};

// One AND alarm.
class CDlg_CalcAndAlarmSet : public plat::ui::Dialog {
public:
    explicit CDlg_CalcAndAlarmSet(QWidget* parent = nullptr);
    AndAlarmDefinition m_alarm{};
    const CalcDefinition* m_calcs = nullptr;   // the calling dialog's 100 values
    void OnOK() override;

protected:
    bool OnInitDialog() override;
};

// The calculated values and AND alarms of a recipe.
class CDlg_Calc_Set : public plat::ui::Dialog {
public:
    CDlg_Calc_Set(const std::vector<std::string>& gasNames, QWidget* parent = nullptr);
    CalculationRequest m_req;     // copied in and out whole
    OperandListSpec m_spec;
    void OnAddCalc();
    void OnDeleteCalc();
    void OnEditCalc();
    void OnAddAnd();
    void OnDeleteAnd();
    void OnEditAnd();
    void FillLists();
    void OnOK() override;

protected:
    bool OnInitDialog() override;

private:
    std::vector<int> calcRows_, andRows_;   // table index of each row
    std::vector<std::string> gasNames_;
};

// The editor's gas-alarm and calculation dialogs; the threshold dialogs are
// the installed ones (ThresholdSettingDialogs), Cancel while none is.
class GasCalcSettingDialogs final : public RecipeSettingDialogs {
public:
    explicit GasCalcSettingDialogs(std::vector<std::string> gasNames, bool hostPressure, QWidget* parent = nullptr)
        : gasNames_(std::move(gasNames)), hostPressure_(hostPressure), parent_(parent) {}
    bool RunSingleSet(SingleSetRequest& r) override;
    bool RunScanSet(ScanSetRequest& r) override;
    bool RunConditionSets(ConditionSetsRequest& r) override;
    bool RunGasAlarms(GasAlarmRequest& r) override;
    bool RunCalculations(CalculationRequest& r) override;

private:
    std::vector<std::string> gasNames_;
    bool hostPressure_;
    QWidget* parent_;
};

// The application's gas-definition command on its table; true on OK (the
// caller writes "Peak_Alarm.INI").
bool RunGasDefinitions(PeakAlarmEntry& table, QWidget* parent = nullptr);

}  // namespace recipes
