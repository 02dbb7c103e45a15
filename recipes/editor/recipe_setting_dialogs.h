#pragma once
// The dialogs the recipe editor's three "Setting" buttons open, behind one
// interface: each gets a copy of its part of the working recipe and the
// values read from the editor's controls, and reports whether it ended with
// OK. The editor copies the part back only then, and never when it is
// view-only.
#include <array>
#include <string>

#include "recipes/recipe_record.h"

class QWidget;

namespace recipes {

struct SingleSetRequest {
    int quantity = 0;                 // AlarmQuantity
    std::array<int, 22> rowFlags{};   // Ch1..Ch20, Ratio1, Ratio2
    std::array<int, 20> masses{};
    int modeIndex = 0;
    bool viewOnly = false;
    QWidget* parent = nullptr;        // the dialog is the editor's child
    // edited
    PressureAlarmArrays set{};
    int judgmentCount = 0, keepOutput = 0, dvCloseOnly = 0, hostGate = 0;
    float hostLimit = 0;
};

struct ScanSetRequest {
    int quantity = 0;
    std::array<int, 301> masses{};    // 0..300
    std::array<int, 301> rowFlags{};  // 1 within the Scan range
    int firstMass = 0, lastMass = 0, maxMass = 0;
    bool viewOnly = false;
    QWidget* parent = nullptr;
    // edited (the set carries its judgment count and keep flag)
    ScanPressureAlarmSet set{};
    int hostGate = 0;
    float hostLimit = 0;
};

struct ConditionSetsRequest {
    int quantity = 0;
    std::array<int, 22> rowFlags{};
    std::array<int, 20> masses{};
    bool viewOnly = false;
    QWidget* parent = nullptr;        // the sheet is the editor's child
    // edited
    PressureAlarmSet idle{}, process{};
    EndOfStepAlarmSet max{}, min{}, ave{};
};

struct GasAlarmRequest {
    std::array<std::string, 32> names;   // 16-character fields
    int mass[32][5] = {};
    double percent[32][5] = {};
    bool viewOnly = false;
    // edited
    int judgmentCount = 0, keepOutput = 0;
    std::array<int, 32> active{};
};

struct CalculationRequest {
    int scanFirst = 0, scanLast = 0;
    bool totalPressureChecked = false;
    bool viewOnly = false;
    // edited
    int calcKeepOutput = 0, calcJudgmentCount = 0;
    CalcDefinition calc[100]{};
    int andKeepOutput = 0, andJudgmentCount = 0;
    AndAlarmDefinition andAlarms[100]{};
};

class RecipeSettingDialogs {
public:
    virtual ~RecipeSettingDialogs() = default;
    // Each returns true when the dialog ended with OK.
    virtual bool RunSingleSet(SingleSetRequest& r) = 0;
    virtual bool RunScanSet(ScanSetRequest& r) = 0;
    virtual bool RunConditionSets(ConditionSetsRequest& r) = 0;
    virtual bool RunGasAlarms(GasAlarmRequest& r) = 0;
    virtual bool RunCalculations(CalculationRequest& r) = 0;
};

// The program's dialogs while they are still to come: each ends as Cancel
// and changes nothing.
class PendingSettingDialogs final : public RecipeSettingDialogs {
public:
    bool RunSingleSet(SingleSetRequest&) override { return false; }
    bool RunScanSet(ScanSetRequest&) override { return false; }
    bool RunConditionSets(ConditionSetsRequest&) override { return false; }
    bool RunGasAlarms(GasAlarmRequest&) override { return false; }
    bool RunCalculations(CalculationRequest&) override { return false; }
};

// The threshold dialogs of the "Pressure warning" group (one set, Scan set
// and the five-condition sheet) are built above the recipe layer; the
// program installs them here and the editor's dialog set forwards to them.
class ThresholdSettingDialogs {
public:
    virtual ~ThresholdSettingDialogs() = default;
    virtual bool RunSingleSet(SingleSetRequest& r) = 0;
    virtual bool RunScanSet(ScanSetRequest& r) = 0;
    virtual bool RunConditionSets(ConditionSetsRequest& r) = 0;
};

// Null: the three entries end as Cancel and change nothing.
void InstallThresholdSettingDialogs(ThresholdSettingDialogs* dialogs);
ThresholdSettingDialogs* InstalledThresholdSettingDialogs();

}  // namespace recipes
