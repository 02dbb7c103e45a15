/*
 * Shows the recipe table as a list and lets the user make, copy, paste, delete, edit or choose a
 * recipe. RefreshList fills the list and records in rowSlots_ which table slot stands behind which
 * row; the handlers turn the focused row back into a slot through GetSelectedSlot. Changes go
 * straight into the application's table and set m_bRecipesChanged, so cancelling the dialog does
 * not undo them. Editing runs through EditRecipeSlot, which works on copies and writes back after
 * a store result. The wrapper functions set the input members before DoModal and read the results
 * afterwards. A small dialog for one coefficient follows at the end.
 */
#include "recipes/dialogs/recipe_select_dialog.h"

#include <cstdio>
#include <map>
#include <cstring>
#include <memory>

#include "app/varnix_app.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/list_view_extras.h"
#include "platform/ui/prompts.h"
#include "recipes/editor/recipe_editor_context.h"
#include "recipes/editor/recipe_editor_dialog.h"
#include "recipes/dialogs/gas_calc_dialogs.h"
#include "resources/recipe_selector_resources.h"

namespace recipes {

namespace {

constexpr int kList = 1027;
constexpr const char* kCaption = "Recipe select";

// The format must hold one int conversion at most. snprintf cuts the result at 199 characters and
// still terminates it.
std::string format1(const char* f, int v) {
    char buf[200];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// The icons are drawn once and shared by every row.
const QImage& modeImage(int iconId) {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid for callers.
    static const std::map<int, QImage> images = [] {
        std::map<int, QImage> m;
        for (int id : {141, 139, 140, 138, 142, 143, 191}) m[id] = res::RecipeModeIcon(id);
        return m;
    }();
    // An icon id outside the list above yields this null image instead of inserting a new map
    // entry.
    static const QImage none;
    const auto it = images.find(iconId);
    return it == images.end() ? none : it->second;
}

// The low 16 bits are read as a signed number: 0xFFFF becomes -1 and 0x00010005 becomes 5. A type
// outside the table gives -1 as well, so callers need one test for "no default recipe".
int defaultRecipeOf(const CVarnixMVXApp& app, int type) {
    if (type < 0 || type >= app.SensorTypeCount || type >= kMaxSensorTypes) return -1;
    return static_cast<std::int16_t>(app.SensorTypes[type].defaultRecipe & 0xFFFF);
}

}  // namespace

// Fills in what the application tables know: remote and autoStop keep their false defaults.
// Sensors count from 1, so sensor 0 reads no Link entry and leaves measuring false.
SelectorDocumentState DocumentStateFromApp(const CVarnixMVXApp& app, int sensor, int sensorType) {
    SelectorDocumentState s;
    s.sensorType = sensorType;
    if (sensor >= 1 && sensor <= kMaxSensors) s.measuring = app.Link[sensor].Measuring.load() != 0;
    s.defaultRecipe = defaultRecipeOf(app, sensorType);
    return s;
}

CDlgRcpSelect::CDlgRcpSelect(CVarnixMVXApp& app, QWidget* parent)
    : plat::ui::Dialog(res::RecipeSelectTemplate(), parent), app_(app) {
    OnCommand(res::ID_RECIPE_NEW, &CDlgRcpSelect::OnRecipeNew);
    OnCommand(res::ID_RECIPE_SELECT, &CDlgRcpSelect::OnRecipeSelect);
    OnCommand(res::ID_RECIPE_EDIT, &CDlgRcpSelect::OnRecipeEdit);
    OnCommand(res::ID_RECIPE_COPY, &CDlgRcpSelect::OnRecipeCopy);
    OnCommand(res::ID_RECIPE_PASTE, &CDlgRcpSelect::OnRecipePaste);
    OnCommand(res::ID_RECIPE_DELETE, &CDlgRcpSelect::OnRecipeDelete);
    OnCommand(1236, &CDlgRcpSelect::OnSelectableOnly);
    OnCommand(2554, &CDlgRcpSelect::OnChangeOtherSensors);
    OnCommand(kList, plat::ui::Notification::ItemClick, &CDlgRcpSelect::OnListClick);
    OnCommand(kList, plat::ui::Notification::ItemDblClick, &CDlgRcpSelect::OnListDblClick);
}

// Besides being the table length, this value is what GetSelectedSlot returns for a blank row, so a
// slot must be compared with it before it goes to app_.Recipe.
int CDlgRcpSelect::TableSize() const { return app_.InspectionFlag ? 1000 : 100; }

std::vector<SelectorSensorType> CDlgRcpSelect::Types() const {
    std::vector<SelectorSensorType> t;
    // The clamp keeps the loop inside the SensorTypes array even when the stored count is negative
    // or too large.
    const int count = std::clamp(app_.SensorTypeCount, 0, kMaxSensorTypes);
    for (int i = 0; i < count; ++i) {
        const SensorTypeEntry& e = app_.SensorTypes[i];
        // strnlen bounds the read, since a name that fills its array has no terminating zero.
        t.push_back({std::string(e.name, strnlen(e.name, sizeof e.name)), e.maxMass, defaultRecipeOf(app_, i)});
    }
    return t;
}

// Asked anew at each use rather than cached, because a measurement can start while the dialog is
// open. A documentState function set by the caller takes precedence over the application's tables.
SelectorDocumentState CDlgRcpSelect::Document() const {
    if (documentState) return documentState(m_nSensorNo);
    return DocumentStateFromApp(app_, m_nSensorNo, m_nSensorType);
}

void CDlgRcpSelect::DoDataExchange(plat::ui::DataExchange& dx) { plat::ui::DDX_Check(&dx, 1236, m_bSelectableOnly); }

bool CDlgRcpSelect::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    copySource_ = -1;
    m_bRecipesChanged = 0;
    SetWindowText(m_nSensorNo != 0 ? format1("Select Recipe Sensor %d", m_nSensorNo) : std::string("Recipe edit"));
    EnableDlgItem(1236, m_bChooseForSensor == 1);
    const int* w = app_.RcpListCol;
    LvSetColumns(kList, {{"No.", w[0], 0}, {"Mode", w[1], 0}, {"Rcp Name", w[2], 0}, {"Sensor", w[3], 0}});
    plat::ui::LvSetHeaderDragDrop(*this, kList, true);
    // Select of the menu: not without a sensor, nor while its document measures.
    selectCommand_ = m_nSensorNo != 0 && !(m_bChooseForSensor == 1 && Document().measuring);
    // The predicate reads selectCommand_ through this, so the member has to be set before the bars
    // are made.
    bars_ = plat::ui::AddDialogBars(*this, res::RecipeSelectMenu(), res::RecipeSelectToolBar(),
                                    [this](int id) { return id != res::ID_RECIPE_SELECT || selectCommand_; });
    RefreshList();
    EnableDlgItem(1, false);   // a click on a selectable row enables it
    m_bOtherSensors = 0;
    CheckDlgButton(2554, 0);
    EnableDlgItem(2554, m_bAllowOtherSensors == 1);
    return true;
}

// Rebuilds list and rowSlots_ together. The focused slot is saved first, while rowSlots_ still
// describes the old rows; a blank row leaves m_nCurrentSlot as it was. So m_nCurrentSlot follows
// the focus on a refresh and is a result for the caller only after IDOK.
void CDlgRcpSelect::RefreshList() {
    const int focused = LvGetFocused(kList);
    if (focused >= 0 && focused < static_cast<int>(rowSlots_.size()) && rowSlots_[std::size_t(focused)] >= 0)
        m_nCurrentSlot = rowSlots_[std::size_t(focused)];
    LvDeleteAllItems(kList);
    // The filter reads the check box itself, not m_bSelectableOnly, and applies only when choosing
    // for a sensor.
    const bool filter = m_bChooseForSensor == 1 && IsDlgButtonChecked(1236) == 1;
    const int type = filter ? Document().sensorType : 0;
    // The rule functions take the table as a plain array starting at slot 0, so the records must
    // lie next to each other in memory.
    const RecipeRecord* table = &app_.Recipe(0);
    rowSlots_ = selectorRowSlots(table, TableSize(), filter, type);
    const std::vector<SelectorSensorType> types = Types();
    for (std::size_t r = 0; r < rowSlots_.size(); ++r) {
        const int slot = rowSlots_[r];
        const SelectorRow row = slot < 0 ? SelectorRow{} : selectorRow(table[slot], slot, types);
        // Rows are appended in the order of rowSlots_. GetSelectedSlot relies on that, as it uses
        // the list's row number directly as an index.
        const int item = LvInsertItem(kList, -1, row.number);
        LvSetItemText(kList, item, 1, row.mode);
        LvSetItemText(kList, item, 2, row.name);
        LvSetItemText(kList, item, 3, row.sensor);
        plat::ui::LvSetItemImage(*this, kList, item, modeImage(row.icon));
    }
    const int show = rowToShow(rowSlots_, m_nCurrentSlot, filter);
    if (show >= 0) LvEnsureVisible(kList, show);
}

// A slot hidden by the filter has no row; focus and selection then stay where they are.
void CDlgRcpSelect::FocusSlot(int slot) {
    for (std::size_t r = 0; r < rowSlots_.size(); ++r)
        if (rowSlots_[r] == slot) {
            LvSetFocused(kList, static_cast<int>(r));
            LvSetSelected(kList, static_cast<int>(r), true);
            return;
        }
}

void CDlgRcpSelect::FocusBlankRow(int blank) {
    int seen = 0;
    // seen grows on blank rows alone, because the left side of && is tested first. With rowSlots_
    // {5, -1, -1} and blank 1, row 1 raises seen to 1 and row 2 is the match.
    for (std::size_t r = 0; r < rowSlots_.size(); ++r)
        if (rowSlots_[r] < 0 && seen++ == blank) {
            LvSetFocused(kList, static_cast<int>(r));
            LvSetSelected(kList, static_cast<int>(r), true);
            return;
        }
}

// Gives three kinds of answer: -1 when no row has the focus, TableSize() for a blank row,
// otherwise the slot. In a table of 100 a blank row thus returns 100, which handlers treat as
// "make a new one" or as "not made".
int CDlgRcpSelect::GetSelectedSlot() const {
    const int r = LvGetFocused(kList);
    if (r < 0 || r >= static_cast<int>(rowSlots_.size())) return -1;
    const int slot = rowSlots_[std::size_t(r)];
    return slot < 0 ? TableSize() : slot;
}

// Kind 1 asks a yes/no question whose answer is compared with IDYES; other kinds just inform.
int CDlgRcpSelect::ShowMessage(int kind, const std::string& text) {
    using namespace plat::ui;
    if (kind == 1) return MessageBox(text, kCaption, MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL);
    return MessageBox(text, kCaption, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
}

// A sensor that is not connected does not hold its recipe. Because sensors count from 1, paste and
// delete can use the result as a truth value.
int CDlgRcpSelect::SensorUsing(int slot) const {
    for (int s = 1; s <= kMaxSensors; ++s)
        if (app_.Link[s].Connected.load() != 0 && app_.Sensor[s].RecipeNo[0] == slot) return s;
    return 0;
}

// Has to run before EndDialog while the list can still be asked; OnInitDialog uses the stored
// widths at the next opening.
void CDlgRcpSelect::StoreColumnWidths() {
    for (int c = 0; c < 4; ++c) app_.RcpListCol[c] = LvGetColumnWidth(kList, c);
}

void CDlgRcpSelect::OnListClick() {
    const int slot = GetSelectedSlot();
    // The slot range is tested before app_.Recipe is touched, which matters for a blank row. In
    // the edit-only use the condition fails at once, so OK stays disabled there.
    const bool ok = m_bChooseForSensor == 1 && m_bSensorMeasuring == 0 && slot >= 0 && slot < TableSize() &&
                    !app_.Recipe(slot).isEmpty() && app_.Recipe(slot).sensorType == m_nSensorType;
    EnableDlgItem(1, ok);
}

// Two gates in turn: a remote document accepts nothing but a Trend recipe when TavikFlag is set,
// and a measuring or auto-stopping sensor accepts no recipe. The user is told the reason here, so
// callers just return on false.
bool CDlgRcpSelect::CheckCanSet(int mode) {
    const SelectorDocumentState d = Document();
    if (app_.TavikFlag != 0 && d.remote && mode != ModeTrend) {
        plat::ui::MessageBox("Condition cannot be set.", kCaption,
                             plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_TASKMODAL);
        return false;
    }
    // The application's own Link is asked besides the document, since documentState may come from
    // the caller and differ from it.
    const bool appMeasuring = m_nSensorNo >= 1 && m_nSensorNo <= kMaxSensors && app_.Link[m_nSensorNo].Measuring.load() != 0;
    if (appMeasuring || d.measuring || d.autoStop) {
        plat::ui::MessageBox("Recipe cannot be set.", kCaption,
                             plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_TASKMODAL);
        return false;
    }
    return true;
}

void CDlgRcpSelect::OnRecipeSelect() {
    if (m_nSensorNo == 0) {
        ShowMessage(2, "Because the sensor is not connected, \nRecipe cannot be selected.");
        return;
    }
    if (Document().measuring) {
        ShowMessage(2, "Recipe is not changed because measuring.");
        return;
    }
    // Slot, sensor type and the CheckCanSet gates are tested in OnOK, so the menu command and the
    // button share them.
    OnOK();
}

void CDlgRcpSelect::OnOK() {
    const int slot = GetSelectedSlot();
    if (slot < 0) return;
    const bool blank = slot >= TableSize();
    const RecipeRecord* r = blank ? nullptr : &app_.Recipe(slot);
    if (r && !r->isEmpty() && r->sensorType != m_nSensorType) {
        ShowMessage(2, "The sensor type is different.");
        return;
    }
    // The gates come before the test for an empty slot, so a blank row can still bring up their
    // message; it passes 0 as its mode.
    if (m_bChooseForSensor == 1 && !CheckCanSet(r ? r->mode : 0)) return;
    if (!r || r->isEmpty()) return;
    m_nCurrentSlot = slot;
    StoreColumnWidths();
    // When the transfer fails the dialog stays open.
    if (!UpdateData(true)) return;
    EndDialog(plat::ui::IDOK);
}

// Recipes stored earlier in this session remain in the table, and m_bRecipesChanged still reports
// them.
void CDlgRcpSelect::OnCancel() {
    StoreColumnWidths();
    EndDialog(plat::ui::IDCANCEL);
}

// Writes into the live table before the editor opens, so the caller must empty the slot again when
// the editor is cancelled. The model is the document's default recipe when choosing for a sensor,
// otherwise that of sensor 1's type; it can be -1.
void CDlgRcpSelect::FillForNew(int slot) {
    const int def = m_bChooseForSensor == 1 ? Document().defaultRecipe
                                            : defaultRecipeOf(app_, app_.Sensor[1].Type);
    fillNewRecipe(&app_.Recipe(0), TableSize(), slot, def);
}

void CDlgRcpSelect::OnRecipeNew() {
    const int slot = findFreeUserSlot(&app_.Recipe(0), app_.InspectionFlag != 0);
    if (slot < 0) {
        ShowMessage(2, "Any further a lot of Recipe cannot be made.");
        return;
    }
    FillForNew(slot);
    if (m_bChooseForSensor == 1) {
        // Open mode 4 hides the editor's Apply button, so during a measurement the new recipe can
        // be stored but not set. Mode 0 offers both.
        if (m_bSensorMeasuring == 1) EditNewRecipeForSensor(slot, 4, "New Recipe\u3000 Recipe cannot be set.");
        else EditNewRecipeForSensor(slot, 0, format1("New Recipe for Sensor %d", m_nSensorNo));
    } else if (EditRecipeSlot(slot, 4, "New Recipe") == 0) {
        // The editor stored nothing, so the slot filled above is given back.
        app_.Recipe(slot).mode = ModeEmpty;
    }
}

// Collects the facts about the slot and lets editDecision choose between a message, the editor,
// and filling the slot before the editor. A blank row or no row is treated as New.
void CDlgRcpSelect::OnRecipeEdit() {
    const int slot = GetSelectedSlot();
    if (slot < 0 || slot >= TableSize()) {
        OnRecipeNew();
        return;
    }
    const RecipeRecord& r = app_.Recipe(slot);
    EditSituation s;
    s.slot = slot;
    s.made = !r.isEmpty();
    s.isDefault = r.defaultRecipe != 0;
    s.slotSensorType = r.sensorType;
    s.chooseForSensor = m_bChooseForSensor == 1;
    s.sensorMeasuring = m_bSensorMeasuring == 1;
    s.sensorTypeInput = m_nSensorType;
    s.sensorNumber = m_nSensorNo;
    bool other = false, self = false;
    // If sensors 1 and 3 both use the slot and the dialog serves sensor 1, self and other are both
    // set, so inUseByThisOnly becomes false. With sensor number 0 each user counts as other.
    for (int n = 1; n <= kMaxSensors; ++n)
        if (app_.Link[n].Connected.load() != 0 && app_.Sensor[n].RecipeNo[0] == slot) (n == m_nSensorNo ? self : other) = true;
    s.inUseByOther = other;
    s.inUseByThisOnly = self && !other;
    s.activeRemote = s.chooseForSensor && Document().remote;
    const EditDecision d = editDecision(s);
    switch (d.kind) {
    case EditDecision::Message:
        ShowMessage(2, d.title);
        break;
    case EditDecision::Editor:
        EditRecipeSlot(slot, d.openMode, d.title);
        break;
    case EditDecision::NewThenEditor:
        FillForNew(slot);
        // Passing chooseForSensor as filledForSensor makes the stored recipe take the sensor's
        // type. A cancelled editor frees the slot.
        if (EditRecipeSlot(slot, d.openMode, d.title, s.chooseForSensor) == 0) app_.Recipe(slot).mode = ModeEmpty;
        break;
    }
}

void CDlgRcpSelect::OnListDblClick() {
    const int slot = GetSelectedSlot();
    if (slot < 0 || slot >= TableSize()) {
        OnRecipeNew();
        return;
    }
    if (!app_.Recipe(slot).isEmpty()) {
        OnRecipeEdit();
        return;
    }
    // Empty slots of the default region cannot be filled from here; a made default recipe has
    // already gone to OnRecipeEdit above.
    if (inDefaultRegion(slot)) {
        ShowMessage(2, m_bChooseForSensor == 1 ? "It is not changed because of default Recipe."
                                               : "New Recipe cannot be made for default Recipe region.");
        return;
    }
    // Fills the very slot that was double-clicked, where OnRecipeNew takes the first free one.
    FillForNew(slot);
    if (m_bChooseForSensor == 1) {
        if (m_bSensorMeasuring == 1) EditNewRecipeForSensor(slot, 4, "New Recipe\u3000Recipe cannot be set.");
        else EditNewRecipeForSensor(slot, 0, format1("New Recipe for Sensor %d", m_nSensorNo));
    } else if (EditRecipeSlot(slot, 4, "New Recipe") == 0) {
        app_.Recipe(slot).mode = ModeEmpty;
    }
}

void CDlgRcpSelect::OnRecipeCopy() {
    const int slot = GetSelectedSlot();
    if (slot < 0) {
        ShowMessage(2, "Please select Recipe.");
        return;
    }
    if (slot >= TableSize() || app_.Recipe(slot).isEmpty()) {
        ShowMessage(2, "The recipe is not made.");
        return;
    }
    // Just the slot number is kept, so a paste takes the recipe as it stands then, with edits made
    // after the copy.
    copySource_ = slot;
}

void CDlgRcpSelect::OnRecipePaste() {
    const int slot = GetSelectedSlot();
    if (slot < 0) {
        ShowMessage(2, "Please select Recipe.");
        return;
    }
    if (copySource_ < 0) {
        ShowMessage(2, "There is no put Recipe.");
        return;
    }
    // The copied slot may have been deleted since: nothing is left to paste.
    if (app_.Recipe(copySource_).isEmpty()) {
        ShowMessage(2, "The recipe is not made.");
        copySource_ = -1;
        return;
    }
    int target = slot;
    if (slot < TableSize()) {
        const RecipeRecord& r = app_.Recipe(slot);
        // A slot is refused when its recipe carries the default mark, or when it is empty but lies
        // in the default region.
        if (r.defaultRecipe != 0 || (r.isEmpty() && inDefaultRegion(slot))) {
            ShowMessage(2, "Recipe is not put on default Recipe region.");
            return;
        }
        if (const int s = SensorUsing(slot)) {
            ShowMessage(2, format1("Because the Recipe is used with sensor %d,\n Recipe cannot be deleted. ", s));
            return;
        }
        if (!r.isEmpty() && ShowMessage(1, "Recipe is not empty , May I overwrite?") != plat::ui::IDYES) return;
    } else {
        // A blank row names no slot, so the copy goes to the first free user slot.
        target = findFreeUserSlot(&app_.Recipe(0), app_.InspectionFlag != 0);
        if (target < 0) {
            ShowMessage(2, "Any further a lot of Recipe cannot be made.");
            return;
        }
    }
    // copySource_ is left set, which allows the same recipe to be pasted several times.
    pasteRecipe(&app_.Recipe(0), copySource_, target);
    m_bRecipesChanged = 1;
    RefreshList();
}

void CDlgRcpSelect::OnRecipeDelete() {
    const int slot = GetSelectedSlot();
    if (slot < 0 || slot >= TableSize()) {
        ShowMessage(2, "Please select Recipe. ");
        return;
    }
    RecipeRecord& r = app_.Recipe(slot);
    if (r.defaultRecipe != 0) {
        ShowMessage(2, "Default Recipe cannot be deleted.");
        return;
    }
    if (r.isEmpty()) {
        ShowMessage(2, format1("No%d is not made.", slot));
        return;
    }
    // Deleting a recipe that a connected sensor runs on would leave that sensor pointing at an
    // empty slot.
    if (const int s = SensorUsing(slot)) {
        ShowMessage(2, format1("Because the Recipe is used with sensor %d,\n Recipe cannot be deleted. ", s));
        return;
    }
    if (ShowMessage(1, format1("May I delete Recipe No%d ?", slot)) != plat::ui::IDYES) return;
    r.markDeleted();
    m_bRecipesChanged = 1;
    // The recipe that had enabled OK is gone; clicking a selectable row enables it again.
    EnableDlgItem(1, false);
    RefreshList();
}

void CDlgRcpSelect::OnSelectableOnly() {
    m_bSelectableOnly = IsDlgButtonChecked(1236) == 1;
    // Kept in the application so that ChooseRecipeForSensor opens the next dialog with the same
    // filter.
    app_.RecipeSelect = m_bSelectableOnly;
    RefreshList();
}

void CDlgRcpSelect::OnChangeOtherSensors() { m_bOtherSensors = IsDlgButtonChecked(2554) == 1; }

// Returns 1 when the recipe was stored or chosen and 0 when nothing was kept; callers that filled
// the slot beforehand empty it on 0. The live record r stays untouched until writeBackByMode, so
// the early returns need no clean-up here.
int CDlgRcpSelect::EditRecipeSlot(int slot, int openMode, const std::string& title, bool filledForSensor,
                                  bool newForSensor) {
    RecipeRecord& r = app_.Recipe(slot);
    auto source = std::make_unique<RecipeRecord>(r);
    auto edited = std::make_unique<RecipeRecord>(r);
    if (source->isEmpty()) source->mode = ModeScan;
    SelectorEditorRun run;
    run.slot = slot;
    run.openMode = openMode;
    run.title = title;
    run.numberText = format1("Recipe No.%02d", slot);
    run.chooseForSensor = m_bChooseForSensor == 1;
    run.sensorNumber = m_nSensorNo;
    // A recipe new for the sensor starts with the sensor's type and model, a made one with its
    // own, and an empty slot in edit-only use with type 0.
    if (newForSensor) {
        run.sensorType = m_nSensorType;
        run.modelCode = m_nSensorKind;
    } else if (!r.isEmpty()) {
        run.sensorType = r.sensorType;
        run.modelCode = r.modelCode;
    } else {
        run.sensorType = m_bChooseForSensor == 1 ? m_nSensorType : 0;
        run.modelCode = m_nSensorKind;
    }
    source->sensorType = static_cast<std::uint8_t>(run.sensorType);
    run.source = source.get();
    run.result = edited.get();
    const int result = runEditor ? runEditor(run) : RunRecipeEditorForSelector(app_, run);
    if (result != kEditorStore && result != kEditorStoreAndUse) return 0;
    // The gate looks at the edited mode, which may differ from the stored one. A refusal drops the
    // edits.
    if (m_bChooseForSensor == 1 && result == kEditorStoreAndUse && !CheckCanSet(edited->mode)) return 0;
    if (result == kEditorStoreAndUse && (openMode & 1) != 0) {
        // A view-only editor changed nothing: Apply only chooses the slot.
        m_nCurrentSlot = slot;
        EndDialog(plat::ui::IDOK);
        return 1;
    }
    WriteBackRules rules;
    const std::vector<SelectorSensorType> types = Types();
    rules.types = &types;
    // Only a slot filled for the sensor takes the sensor's type; a made
    // recipe of another type keeps its own.
    rules.sensorType = filledForSensor || newForSensor ? m_nSensorType : edited->sensorType;
    rules.linearityFlag = app_.LinearityFlag != 0;
    // A default recipe keeps its linearity setting unless the slot was just filled for the sensor.
    rules.applyLinearity = newForSensor || r.defaultRecipe == 0;
    rules.editorLinearity = run.linearity;
    writeBackByMode(*edited, r, rules);
    RefreshList();
    m_bRecipesChanged = 1;
    if (result == kEditorStoreAndUse) {
        // Set after RefreshList, which puts the focused row's slot into m_nCurrentSlot; after New
        // that is often a different slot from the one edited.
        m_nCurrentSlot = slot;
        EndDialog(plat::ui::IDOK);
    }
    return 1;
}

void CDlgRcpSelect::EditNewRecipeForSensor(int slot, int openMode, const std::string& title) {
    // Both flags are set, so the result takes the sensor's type and model. On 0 the slot is
    // deleted again.
    if (EditRecipeSlot(slot, openMode, title, true, true) == 0) app_.Recipe(slot).markDeleted();
}

int RunRecipeEditorForSelector(CVarnixMVXApp& app, SelectorEditorRun& run) {
    const RecipeEditorContext ctx = RecipeEditorContextFromApp(app, run.sensorNumber, nullptr);
    std::vector<std::string> gasNames;
    for (int m = 0; m < kGasNames; ++m) gasNames.emplace_back(app.GasNames[m], strnlen(app.GasNames[m], kGasNameBytes));
    // The editor gets this object by reference, so it is declared first and outlives the dialog.
    GasCalcSettingDialogs settings(std::move(gasNames), app.PlcFlag != 0 || app.CCLinkFlg != 0);
    CDlgRcpEdit dlg(ctx, settings);
    dlg.m_nRecipeNo = run.slot;
    dlg.m_nOpenMode = run.openMode;
    dlg.m_bSensorFixed = run.chooseForSensor ? 1 : 0;
    dlg.m_nSensorNo = run.sensorNumber;
    dlg.m_nSensorKind = run.modelCode;
    dlg.m_strTitle = run.title;
    dlg.LoadRecipe(*run.source);
    // Must follow LoadRecipe, which replaces the whole value set and would overwrite the sensor
    // type chosen by the selector.
    dlg.Values().sensorTypeIndex = run.sensorType;
    dlg.Values().recipeNumberText = run.numberText;
    const int result = dlg.DoModal();
    if (result == kEditorStore || result == kEditorStoreAndUse) {
        dlg.StoreAllFields(*run.result);
        // Handed back separately because the write-back rules decide whether the linearity choice
        // is applied.
        run.linearity = dlg.Values().linearity;
    }
    return result;
}

// Sensor number and choosing flag keep their 0 defaults, which selects the edit-only use. The
// DoModal result is not needed, since edits are already in the table.
bool EditRecipesFromApp(CVarnixMVXApp& app, QWidget* parent) {
    CDlgRcpSelect dlg(app, parent);
    dlg.m_nCurrentSlot = 0;
    dlg.DoModal();
    return dlg.m_bRecipesChanged == 1;
}

ChooseRecipeResult ChooseRecipeForSensor(CVarnixMVXApp& app, const ChooseRecipeRequest& q, QWidget* parent) {
    CDlgRcpSelect dlg(app, parent);
    dlg.m_nCurrentSlot = q.current;
    dlg.m_nSensorNo = q.sensor;
    dlg.m_bChooseForSensor = 1;
    dlg.m_nSensorType = q.sensorType;
    dlg.m_bSensorMeasuring = q.measuring ? 1 : 0;
    dlg.m_nSensorKind = q.family;
    dlg.m_bSelectableOnly = app.RecipeSelect;
    dlg.m_bAllowOtherSensors = q.allowOtherSensors ? 1 : 0;
    dlg.documentState = q.documentState;
    ChooseRecipeResult r;
    r.dialogResult = dlg.DoModal();
    // Without IDOK the slot is reported as -1, although m_nCurrentSlot may have moved with the
    // focus. recipesChanged is reported for a cancelled dialog too.
    r.chosen = r.dialogResult == plat::ui::IDOK ? dlg.m_nCurrentSlot : -1;
    r.otherSensors = dlg.m_bOtherSensors != 0;
    r.recipesChanged = dlg.m_bRecipesChanged != 0;
    return r;
}

}  // namespace recipes

namespace recipes {

CDlgArCoef::CDlgArCoef(QWidget* parent) : plat::ui::Dialog(res::ArCoefTemplate(), parent) {}

void CDlgArCoef::DoDataExchange(plat::ui::DataExchange& dx) {
    plat::ui::DDX_Text(&dx, 1581, m_nArCoef);
    // Follows the transfer, because it tests the value that has just been read.
    plat::ui::DDV_MinMaxInt(&dx, 1581, m_nArCoef, 0, 500);
}

// value changes on OK alone; a cancelled dialog leaves it as passed in.
bool RunArCoefficient(int& value, QWidget* parent) {
    CDlgArCoef dlg(parent);
    dlg.m_nArCoef = value;
    if (dlg.DoModal() != plat::ui::IDOK) return false;
    value = dlg.m_nArCoef;
    return true;
}

}  // namespace recipes
