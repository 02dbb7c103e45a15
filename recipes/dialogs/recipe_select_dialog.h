#pragma once
// "Recipe Select" (dialog 134): lists the application's recipe table, makes,
// copies, pastes, deletes and edits recipes in place, and chooses one for a
// sensor. The caller writes the recipe file when m_bRecipesChanged is 1.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/dialog_bars.h"
#include "recipes/logic/recipe_selector_rules.h"

class CVarnixMVXApp;

namespace recipes {

// What the selector reads of the sensor's own document when it chooses for
// a sensor.
struct SelectorDocumentState {
    int sensorType = 0;
    bool measuring = false;
    bool remote = false;
    bool autoStop = false;
    int defaultRecipe = 0;     // default recipe number of its sensor-type entry
};

// One run of the recipe editor for a slot.
struct SelectorEditorRun {
    int slot = 0;
    int openMode = 0;
    std::string title;
    std::string numberText;    // "Recipe No.%02d"
    int sensorType = 0;
    int modelCode = 0;
    bool chooseForSensor = false;
    int sensorNumber = 0;
    const RecipeRecord* source = nullptr;  // the slot as it is (an empty one opens as Scan)
    RecipeRecord* result = nullptr;        // the editor's full store on results 1 and 3
    int linearity = 0;                     // the editor's "Linearity correction"
};

class CDlgRcpSelect : public plat::ui::Dialog {
public:
    explicit CDlgRcpSelect(CVarnixMVXApp& app, QWidget* parent = nullptr);

    // Inputs and results.
    int m_nCurrentSlot = 0;
    int m_nSensorNo = 0;
    int m_bChooseForSensor = 0;
    int m_nSensorType = 0;
    int m_bSensorMeasuring = 0;
    int m_nSensorKind = 0;
    int m_bSelectableOnly = 0;
    int m_bAllowOtherSensors = 0;
    int m_bOtherSensors = 0;
    int m_bRecipesChanged = 0;

    // The sensor's document; by default read from the application.
    std::function<SelectorDocumentState(int sensor)> documentState;
    // Runs the editor; by default the recipe editor dialog.
    std::function<int(SelectorEditorRun&)> runEditor;

    // Handlers (public so that callers and tests can drive them).
    void OnRecipeNew();
    void OnRecipeSelect();
    void OnRecipeEdit();
    void OnRecipeCopy();
    void OnRecipePaste();
    void OnRecipeDelete();
    void OnSelectableOnly();
    void OnChangeOtherSensors();
    void OnListClick();
    void OnListDblClick();
    void OnOK() override;
    void OnCancel() override;

    int GetSelectedSlot() const;
    void RefreshList();
    int TableSize() const;
    const std::vector<int>& RowSlots() const { return rowSlots_; }
    int CopySource() const { return copySource_; }
    // Focuses (and selects) the row of `slot`, or blank row `blank` (0, 1).
    void FocusSlot(int slot);
    void FocusBlankRow(int blank);
    const plat::ui::DialogBars& Bars() const { return bars_; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;

private:
    int ShowMessage(int kind, const std::string& text);
    int EditRecipeSlot(int slot, int openMode, const std::string& title, bool filledForSensor = false,
                       bool newForSensor = false);
    void EditNewRecipeForSensor(int slot, int openMode, const std::string& title);
    bool CheckCanSet(int mode);
    int SensorUsing(int slot) const;          // first connected sensor with it, 0 none
    void FillForNew(int slot);
    void StoreColumnWidths();
    std::vector<SelectorSensorType> Types() const;
    SelectorDocumentState Document() const;

    CVarnixMVXApp& app_;
    int copySource_ = -1;
    bool selectCommand_ = false;   // the menu's Select is available
    plat::ui::DialogBars bars_;
    std::vector<int> rowSlots_;
};

// A SelectorDocumentState from the application's tables for a sensor.
SelectorDocumentState DocumentStateFromApp(const CVarnixMVXApp& app, int sensor, int sensorType);
// The default editor runner: the recipe editor dialog with the
// application's context.
int RunRecipeEditorForSelector(CVarnixMVXApp& app, SelectorEditorRun& run);

// The application's Edit Recipe command: the selector in edit-only use;
// true when a slot was changed (the caller writes the recipe file).
bool EditRecipesFromApp(CVarnixMVXApp& app, QWidget* parent = nullptr);

// The sensor window's Recipe command and the inspection pickers: the
// selector choosing for `sensor`. The caller applies `chosen` after IDOK and
// writes the recipe file when `recipesChanged` is set.
struct ChooseRecipeRequest {
    int sensor = 1;
    int sensorType = 0;
    int current = 0;
    bool measuring = false;
    int family = 0;                    // head family, modelCode coding
    bool allowOtherSensors = true;     // false for the inspection pickers
    std::function<SelectorDocumentState(int sensor)> documentState;  // null: from the application
};
struct ChooseRecipeResult {
    int dialogResult = 0;
    int chosen = -1;                   // meaningful after IDOK
    bool otherSensors = false;
    bool recipesChanged = false;
};
ChooseRecipeResult ChooseRecipeForSensor(CVarnixMVXApp& app, const ChooseRecipeRequest& request,
                                         QWidget* parent = nullptr);

// "Setting Ar coefficient" (dialog 280): 0..500, 0 = no correction.
class CDlgArCoef : public plat::ui::Dialog {
public:
    explicit CDlgArCoef(QWidget* parent = nullptr);
    int m_nArCoef = 0;

protected:
    void DoDataExchange(plat::ui::DataExchange& dx) override;
};
// Runs it on `value`; true on OK with the value taken.
bool RunArCoefficient(int& value, QWidget* parent = nullptr);

}  // namespace recipes
