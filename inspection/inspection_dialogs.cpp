/*
 * Builds and runs the dialogs of the inspection steps: recipe set-up, two small entry forms, a
 * countdown, a result list and an RF switching panel. The set-up dialogs are driven by one table:
 * findSpec chooses an entry, templateOf lays out its controls, and the same entry then steers the
 * labels, the data exchange and the checks. A picked recipe number goes into values at once, while
 * the other fields arrive through UpdateData when OK or Save is pressed; CheckSlots then judges
 * them before the dialog ends. The RF panel sends its commands from a coroutine and shows the
 * resulting states afterwards.
 */
#include "inspection/inspection_dialogs.h"

#include <QCloseEvent>
#include <algorithm>
#include <iterator>

#include <cstring>
#include <memory>

#include "app/varnix_app.h"
#include "inspection/inspection_steps.h"
#include "platform/core/cformat.h"
#include "platform/core/encoding.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompts.h"

namespace inspection {

using plat::ui::ControlKind;
using plat::ui::DialogTemplate;

namespace {

// Each mask has the bit 1 << mode of the recipe mode it stands for, so a set of accepted modes is
// tested with one AND. A mode 2 recipe gives 1 << 2 = 4, which is kTrend, and passes kScan |
// kTrend | kAnalog = 14.
constexpr int kScan = 1 << 1, kTrend = 1 << 2, kAnalog = 1 << 3, kDegas = 1 << 5, kHeLeak = 1 << 6;

// A stored text in an edit: files of older installations hold legacy
// (CP932) texts, shown converted. An untouched field keeps the stored bytes;
// an edited one stores what was typed.
void DDX_StoredText(plat::ui::DataExchange& dx, int id, std::string& stored) {
    // Worked out again in both directions. When saving, stored is still unchanged here, so shown
    // equals the text the edit was filled with and can serve as the reference for detecting an
    // edit.
    const std::string shown = plat::toDisplayUtf8(stored);
    std::string text = shown;
    DDX_Text(&dx, id, text);
    // The comparison is made in display form: legacy bytes would differ from the edit's text even
    // when nobody touched it, and each OK would then rewrite them.
    if (dx.m_bSaveAndValidate && text != shown)
        stored = text;
}

const char* const kMsgTrend = "Trendモードのレシピを選択して下さい";
const char* const kMsgAny3 = "Trend又はScan又はAnalogモードのレシピを選択して下さい";
const char* const kMsgAnalog = "Analogモードのレシピを選択して下さい";
const char* const kMsgAuto = "レシピ内でデータ保存を「自動保存」に設定して下さい";
const char* const kMsgEnd = "レシピ内で測定終了時間を「指定」に設定して下さい";

// One recipe row of a set-up dialog. The first six fields are control ids, and 0 means the row has
// no such control. Ids are unique only within one dialog: 2625 is a time edit in BASE but a check
// box in INSPECT. okModes belongs to the check at OK, pickModes to picking and to the label; the
// two sets can differ for a slot.
struct SlotSpec {
    int picker = 0, label = 0, text = 0, wait = 0, meas = 0, enable = 0;
    int okModes = 0;            // modes the OK check accepts
    const char* okModeMsg = "";
    bool needAuto = true, needEnd = true;
    int pickModes = 0;
    const char* pickMsg = "";
};

// One set-up layout. Several entries may share a section, as SENS does, and are then told apart by
// the inclusive range kind to kind2. The section and the slot order also decide which keys in
// values are read and written, so reordering slots moves stored settings to other rows.
struct SetupSpec {
    int idd;
    const char* section;
    int kind;            // SENS only: the kinds this dialog serves (0 any)
    int kind2;
    const char* caption;
    bool numbered;       // OK messages carry the slot
    bool plainFiveSix;
    bool singleKeys;     // keys without a slot number
    // Id of the one edit below the rows that holds AnalogMeasTime; 0 leaves out both the edit and
    // its exchange.
    int analogMeasTimeId;
    std::vector<SlotSpec> slotSpecs;
};

// Takes all twelve fields, so a table entry has to state each of them and cannot fall back on a
// SlotSpec default by omission.
SlotSpec slot(int picker, int label, int text, int wait, int meas, int enable, int okModes, const char* okMsg,
              bool needAuto, bool needEnd, int pickModes, const char* pickMsg) {
    return {picker, label, text, wait, meas, enable, okModes, okMsg, needAuto, needEnd, pickModes, pickMsg};
}

// Builds Trend-only rows with an enable box and no time edit. The lists are read in parallel and
// pickers sets the count, so the other four must be at least as long.
std::vector<SlotSpec> sensSlots(const std::vector<int>& pickers, const std::vector<int>& labels,
                                const std::vector<int>& texts, const std::vector<int>& waits,
                                const std::vector<int>& enables) {
    std::vector<SlotSpec> v;
    for (std::size_t i = 0; i < pickers.size(); ++i)
        v.push_back(slot(pickers[i], labels[i], texts[i], waits[i], 0, enables[i], kTrend, kMsgTrend, true, true,
                         kTrend, kMsgTrend));
    return v;
}

// The table is built on the first call and never changes afterwards. An entry's index is its
// identity: spec_ and the template cache both hold it, and references into the table stay valid.
const std::vector<SetupSpec>& specs() {
    static const std::vector<SetupSpec> v = [] {
        std::vector<SetupSpec> s;
        s.push_back({425, "BASE", 0, 0, "BASE", true, false, false, 0,
                     {slot(1029, 2621, 2623, 2627, 2625, 2617, kAnalog, kMsgAnalog, true, false, kAnalog, kMsgAnalog),
                      slot(1030, 2622, 2624, 2628, 2626, 2618, kScan | kTrend | kAnalog, kMsgAny3, true, true,
                           kAnalog, kMsgAnalog)}});
        s.push_back({426, "DEGAS", 0, 0, "DEGAS", false, false, true, 0,
                     {slot(2626, 2621, 0, 0, 0, 0, kDegas, "Degasモードのレシピを選択して下さい", false, false, kDegas,
                           "デガスモードを選択して下さい")}});
        std::vector<SlotSpec> insp;
        // Position i in each of these arrays belongs to slot i + 1. The ids follow no regular
        // step, so they are listed: slot 3 uses 1031, 2629, 2630, 2631 and, for its check box,
        // 2625.
        const int ip[5] = {1029, 1030, 1031, 1032, 1033}, il[5] = {2621, 2622, 2629, 2634, 2639},
                  it[5] = {2623, 2624, 2630, 2635, 2640}, iw[5] = {2627, 2628, 2631, 2636, 2641},
                  ie[5] = {2617, 2618, 2625, 2646, 2637};
        for (int i = 0; i < 5; ++i)
            insp.push_back(slot(ip[i], il[i], it[i], iw[i], 0, ie[i], kScan | kTrend | kAnalog, kMsgAny3, true, true,
                                kScan | kTrend | kAnalog, kMsgAny3));
        s.push_back({427, "INSPECT", 0, 0, "INSPECT", true, false, false, 2642, insp});
        s.push_back({428, "LEAKTEST", 0, 0, "LEAKTEST", false, false, true, 0,
                     {slot(1029, 2621, 2623, 0, 0, 0, kHeLeak, "Heリークモードのレシピを選択して下さい", true, true,
                           kHeLeak, "Heリークモードのレシピを選択して下さい")}});
        s.push_back({429, "LINEARITY", 0, 0, "LINEARITY", false, false, true, 0,
                     {slot(1029, 2621, 2623, 0, 0, 0, kTrend, kMsgTrend, true, true, kTrend, kMsgTrend)}});
        // Kinds 1 and 2 share these four rows and differ only in the dialog id; kind 3 has six
        // rows, kinds 4 and 5 have two.
        const auto four = sensSlots({1029, 1030, 1031, 1032}, {2621, 2622, 2629, 2634}, {2623, 2624, 2630, 2635},
                                    {2627, 2628, 2631, 2636}, {2617, 2618, 2625, 2632});
        s.push_back({432, "SENS", 2, 2, "SENS", true, false, false, 0, four});
        s.push_back({433, "TP_CALIB", 0, 0, "TP_CALIB", false, false, false, 0,
                     {slot(1029, 2621, 2623, 2627, 0, 0, kTrend, kMsgTrend, true, true, kTrend, kMsgTrend),
                      slot(1030, 2622, 2624, 2628, 0, 0, kTrend, kMsgTrend, true, true, kTrend,
                           "レシピをTrendモードの選択して下さい")}});
        s.push_back({436, "SENS", 1, 1, "SENS", true, false, false, 0, four});
        s.push_back({437, "SENS", 3, 3, "SENS", true, true, false, 0,
                     sensSlots({1029, 1030, 1031, 1032, 1033, 1034}, {2621, 2622, 2629, 2634, 2639, 2644},
                               {2623, 2624, 2630, 2635, 2640, 2645}, {2627, 2628, 2631, 2636, 2641, 2646},
                               {2617, 2618, 2625, 2632, 2637, 2642})});
        s.push_back({438, "SENS", 4, 5, "SENS", true, false, false, 0,
                     sensSlots({1029, 1030}, {2621, 2622}, {2623, 2624}, {2627, 2628}, {2617, 2618})});
        s.push_back({439, "LOCAL", 0, 0, "LOCAL", false, false, true, 0,
                     {slot(1029, 2621, 2623, 0, 0, 0, kTrend, kMsgTrend, true, true, kTrend, kMsgTrend)}});
        // RESO and MASS have the same row under different ids and sections. They use bare keys
        // such as WaitTime, yet their refusals are numbered and start with "レシピ１：".
        for (auto [idd, name] : {std::pair{444, "RESO"}, std::pair{445, "MASS"}})
            s.push_back({idd, name, 0, 0, name, true, false, true, 0,
                         {slot(2626, 2655, 2656, 2644, 2642, 0, kAnalog, kMsgAnalog, true, false, kAnalog,
                               kMsgAnalog)}});
        return s;
    }();
    return v;
}

// Returns the first entry whose section matches and whose kind range holds the sensor kind; kind 0
// in the table matches any sensor. SENS with kind 5 passes 4 <= 5 <= 5 and gets dialog 438. No
// match gives -1, which the constructor raises to 0, the BASE entry.
int findSpec(const std::string& section, int kind) {
    const auto& v = specs();
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (section != v[i].section)
            continue;
        if (v[i].kind == 0 || (kind >= v[i].kind && kind <= v[i].kind2))
            return int(i);
    }
    return -1;
}

const DialogTemplate& templateOf(int spec) {
    // One template per table entry, made when first asked for and kept until the program ends. The
    // vector is sized once and holds pointers, so a returned reference stays valid while other
    // templates are added.
    static std::vector<std::unique_ptr<DialogTemplate>> made(specs().size());
    auto& t = made[std::size_t(spec)];
    if (!t) {
        const SetupSpec& s = specs()[std::size_t(spec)];
        t = std::make_unique<DialogTemplate>();
        t->id = s.idd;
        t->caption = s.caption;
        t->fontPoint = 9;
        t->style = plat::ui::ds::SysMenu;
        int y = 8;
        t->controls.push_back({-1, ControlKind::Static, "Recipe", 10, y, 150, 9});
        t->controls.push_back({-1, ControlKind::Static, "Text", 210, y, 90, 9});
        t->controls.push_back({-1, ControlKind::Static, "Wait", 305, y, 30, 9});
        t->controls.push_back({-1, ControlKind::Static, "Time", 340, y, 30, 9});
        y += 12;
        for (const SlotSpec& sl : s.slotSpecs) {
            t->controls.push_back({sl.label, ControlKind::Static, "", 10, y + 2, 150, 9});
            t->controls.push_back({sl.picker, ControlKind::PushButton, "Recipe...", 165, y, 40, 13});
            // The tests for 0 here must agree with those in DoDataExchange, which would otherwise
            // exchange data with a control that was never made.
            if (sl.text)
                t->controls.push_back({sl.text, ControlKind::Edit, "", 210, y, 90, 13});
            if (sl.wait)
                t->controls.push_back({sl.wait, ControlKind::Edit, "", 305, y, 30, 13});
            if (sl.meas)
                t->controls.push_back({sl.meas, ControlKind::Edit, "", 340, y, 30, 13});
            if (sl.enable)
                t->controls.push_back({sl.enable, ControlKind::CheckBox, "Enable", 375, y, 40, 13});
            y += 18;
        }
        if (s.analogMeasTimeId) {
            t->controls.push_back({-1, ControlKind::Static, "Analog time (s)", 210, y + 2, 90, 9});
            t->controls.push_back({s.analogMeasTimeId, ControlKind::Edit, "", 305, y, 30, 13});
            y += 18;
        }
        y += 6;
        t->controls.push_back({plat::ui::IDOK, ControlKind::PushButton, "OK", 215, y, 60, 14});
        t->controls.push_back({IDC_SAVE_ONLY, ControlKind::PushButton, "Save", 280, y, 60, 14});
        t->controls.push_back({plat::ui::IDCANCEL, ControlKind::PushButton, "Cancel", 345, y, 60, 14});
        t->cx = 420;
        // The height follows from the rows. BASE with two slots: 8 + 12 + 2 * 18 + 6 puts the
        // buttons at 62, and the dialog is 84 high.
        t->cy = y + 22;
    }
    return *t;
}

// Slot indexes are 0-based but keys count from 1: "WaitTime" with i = 0 is WaitTime1 in INSPECT
// and plain WaitTime in RESO. Reading, checking and picking all get their names here, so they
// address the same entry.
std::string key(const SetupSpec& s, const char* base, std::size_t i) {
    return s.singleKeys ? std::string(base) : std::string(base) + std::to_string(i + 1);
}

DialogTemplate simpleTemplate(int idd, const char* caption, std::vector<plat::ui::ControlTemplate> controls, int cx,
                              int cy) {
    DialogTemplate t;
    t.id = idd;
    t.caption = caption;
    t.fontPoint = 9;
    t.style = plat::ui::ds::SysMenu;
    t.controls = std::move(controls);
    t.cx = cx;
    t.cy = cy;
    return t;
}

}  // namespace

// Slots 1 to 6 get full-width digits. With plainFiveSix, 5 and 6 are written in ASCII, so slot 5
// is "レシピ５：" in INSPECT and "レシピ5：" in SENS kind 3. Numbers outside 1 to 6 also take the ASCII
// way, which keeps the array index in range.
std::string SlotPrefix(int slot, bool plainFiveSix) {
    static const char* const full[] = {"１", "２", "３", "４", "５", "６"};
    std::string digit = (plainFiveSix && slot >= 5) || slot > 6 || slot < 1 ? std::to_string(slot)
                                                                           : std::string(full[slot - 1]);
    return "レシピ" + digit + "：";
}

// ------------------------------------------------------------ set-up

CDlgInspectSetup::CDlgInspectSetup(CVarnixMVXApp& app, const std::string& section, int sensorKind, QWidget* parent)
    : plat::ui::Dialog(templateOf(std::max(findSpec(section, sensorKind), 0)), parent),
      app_(app),
      section_(section),
      kind_(sensorKind),
      spec_(std::max(findSpec(section, sensorKind), 0)) {
    // The base class needs its template before spec_ exists, which is why findSpec runs twice with
    // the same arguments. Both results must stay equal, or the controls would not fit the entry
    // used from here on.
    const SetupSpec& s = specs()[std::size_t(spec_)];
    for (std::size_t i = 0; i < s.slotSpecs.size(); ++i) {
        const int slotIndex = int(i) + 1;
        OnNotify(s.slotSpecs[i].picker, plat::ui::Notification::Clicked, [this, slotIndex](plat::ui::NotifyInfo&) {
            OnPick(slotIndex);
        });
    }
    // Save runs the same checks as OK and also ends with IDOK; saveOnly is what tells the two
    // apart for the caller. It has to be set before OnOK, which may end the dialog.
    OnNotify(IDC_SAVE_ONLY, plat::ui::Notification::Clicked, [this](plat::ui::NotifyInfo&) {
        saveOnly = 1;
        OnOK();
    });
}

// Gives text such as "No.3 : name", or nothing when the slot does not exist, the number is outside
// the recipe table, or the recipe's mode is not in pickModes. A recipe whose mode was changed
// after it was picked therefore shows a blank label.
std::string CDlgInspectSetup::SlotLabel(int slotIndex) const {
    const SetupSpec& s = specs()[std::size_t(spec_)];
    if (slotIndex < 1 || slotIndex > int(s.slotSpecs.size()))
        return {};
    const int r = values.Int(key(s, "RecipeNum", std::size_t(slotIndex - 1)), -1);
    if (r < 0 || r >= kRecipeTableSize)
        return {};
    const recipes::RecipeRecord& rec = app_.Recipe(r);
    if (!(s.slotSpecs[std::size_t(slotIndex - 1)].pickModes & (1 << rec.mode)))
        return {};
    // strnlen bounds the read because a name that fills the whole array has no terminating zero.
    return plat::cformat("No.%d : %s", r,
                         plat::toDisplayUtf8(std::string(rec.name, strnlen(rec.name, sizeof rec.name))).c_str());
}

void CDlgInspectSetup::showLabels() {
    const SetupSpec& s = specs()[std::size_t(spec_)];
    for (std::size_t i = 0; i < s.slotSpecs.size(); ++i)
        SetDlgItemText(s.slotSpecs[i].label, SlotLabel(int(i) + 1));
}

bool CDlgInspectSetup::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    showLabels();
    saveOnly = 0;
    return true;
}

// Serves both directions, from values to the controls and back, using the same keys. Recipe
// numbers are not exchanged here: OnPick writes them and showLabels displays them.
void CDlgInspectSetup::DoDataExchange(plat::ui::DataExchange& dx) {
    const SetupSpec& s = specs()[std::size_t(spec_)];
    for (std::size_t i = 0; i < s.slotSpecs.size(); ++i) {
        const SlotSpec& sl = s.slotSpecs[i];
        if (sl.text)
            DDX_StoredText(dx, sl.text, values.texts[key(s, "Text", i)]);
        if (sl.wait)
            DDX_Text(&dx, sl.wait, values.ints[key(s, "WaitTime", i)]);
        if (sl.meas)
            DDX_Text(&dx, sl.meas, values.ints[key(s, "MeasTime", i)]);
        if (sl.enable) {
            int& e = values.ints[key(s, "Enable", i)];
            // Any stored non-zero number becomes 1 before it reaches the check box, since
            // CheckSlots counts a slot as enabled only when the value is exactly 1.
            e = e ? 1 : 0;
            DDX_Check(&dx, sl.enable, e);
        }
    }
    if (s.analogMeasTimeId)
        DDX_Text(&dx, s.analogMeasTimeId, values.ints["AnalogMeasTime"]);
}

// Returns the first refusal in slot order, or an empty string when all is accepted. It reads
// values, not the controls, so UpdateData(true) must come first. Slots with an enable box that is
// off are skipped, so a dialog with all such boxes off passes.
std::string CDlgInspectSetup::CheckSlots() const {
    const SetupSpec& s = specs()[std::size_t(spec_)];
    for (std::size_t i = 0; i < s.slotSpecs.size(); ++i) {
        const SlotSpec& sl = s.slotSpecs[i];
        if (sl.enable && values.Int(key(s, "Enable", i), 1) != 1)
            continue;
        const std::string prefix = s.numbered ? SlotPrefix(int(i) + 1, s.plainFiveSix) : std::string();
        const int r = values.Int(key(s, "RecipeNum", i), -1);
        // The range test comes first, so app_.Recipe is never called with a number outside the
        // table. An unset slot reads as -1 and gets the same message as a wrong mode.
        if (r < 0 || r >= kRecipeTableSize || !(sl.okModes & (1 << app_.Recipe(r).mode)))
            return prefix + sl.okModeMsg;
        const recipes::RecipeRecord& rec = app_.Recipe(r);
        if (sl.needAuto && rec.dataSave != 0)
            return prefix + kMsgAuto;
        // Mode 1 keeps its end setting in scanEndMode, modes 2 and 6 in trendEndMode; other modes
        // pass. An INSPECT slot 3 with a mode 2 recipe, dataSave 0 and trendEndMode 0 gets "レシピ３："
        // followed by kMsgEnd.
        if (sl.needEnd) {
            const int mode = rec.mode;
            const bool specified = mode == 1 ? rec.scanEndMode == 1 : (mode == 2 || mode == 6) ? rec.trendEndMode == 1
                                                                                                : true;
            if (!specified)
                return prefix + kMsgEnd;
        }
    }
    return {};
}

// Hands the current number, or -1, to pickRecipe and ignores an answer outside the table. A recipe
// of another mode is refused with a message, and the earlier choice and its label stay.
void CDlgInspectSetup::OnPick(int slotIndex) {
    const SetupSpec& s = specs()[std::size_t(spec_)];
    if (slotIndex < 1 || slotIndex > int(s.slotSpecs.size()) || !pickRecipe)
        return;
    const std::string k = key(s, "RecipeNum", std::size_t(slotIndex - 1));
    const int r = pickRecipe(values.Int(k, -1));
    if (r < 0 || r >= kRecipeTableSize)
        return;
    const SlotSpec& sl = s.slotSpecs[std::size_t(slotIndex - 1)];
    if (sl.pickModes & (1 << app_.Recipe(r).mode)) {
        // Stored at once rather than at OK, so values can hold a new pick even when the dialog is
        // later cancelled.
        values.ints[k] = r;
        showLabels();
    } else {
        plat::ui::MessageBox(sl.pickMsg, "", plat::ui::MB_OK);
    }
}

// The controls are read into values before CheckSlots looks at them. A refusal from CheckSlots
// keeps the dialog open and clears saveOnly, so a later plain OK is not taken for Save.
void CDlgInspectSetup::OnOK() {
    if (!UpdateData(true))
        return;
    const std::string refusal = CheckSlots();
    if (!refusal.empty()) {
        plat::ui::MessageBox(refusal, "", plat::ui::MB_OK);
        saveOnly = 0;
        return;
    }
    EndDialog(plat::ui::IDOK);
}

// ------------------------------------------------------------ ZB, PARAMETER

namespace {
const DialogTemplate& zbTemplate() {
    static const DialogTemplate t =
        simpleTemplate(440, "ZB",
                       {{-1, ControlKind::Static, "m/z", 10, 10, 30, 9},
                        {2652, ControlKind::Edit, "", 45, 8, 40, 13},
                        {-1, ControlKind::Static, "VS", 10, 28, 30, 9},
                        {2651, ControlKind::Edit, "", 45, 26, 40, 13},
                        {plat::ui::IDOK, ControlKind::PushButton, "OK", 100, 8, 50, 14},
                        {plat::ui::IDCANCEL, ControlKind::PushButton, "Cancel", 100, 26, 50, 14}},
                       160, 50);
    return t;
}
const DialogTemplate& parameterTemplate() {
    static const DialogTemplate t =
        simpleTemplate(441, "PARAMETER",
                       {{-1, ControlKind::Static, "Text", 10, 10, 30, 9},
                        {2649, ControlKind::Edit, "", 45, 8, 100, 13},
                        {plat::ui::IDOK, ControlKind::PushButton, "OK", 45, 28, 50, 14},
                        {plat::ui::IDCANCEL, ControlKind::PushButton, "Cancel", 100, 28, 50, 14}},
                       160, 50);
    return t;
}
}  // namespace

CDlgInspectZB::CDlgInspectZB(QWidget* parent) : plat::ui::Dialog(zbTemplate(), parent) {}

void CDlgInspectZB::DoDataExchange(plat::ui::DataExchange& dx) {
    DDX_Text(&dx, 2652, mz);
    DDX_Text(&dx, 2651, vs);
}

// Both ranges include their ends: 2 to 10 for m/z, 100 to 120 for VS. m/z is judged first, so with
// two bad entries only its message appears.
std::string CDlgInspectZB::Check(const std::string& mz, const std::string& vs) {
    // Accepts one to three decimal digits and gives -1 for anything else, including empty text,
    // signs and spaces. As -1 lies below both minimums, the range tests refuse it without a
    // separate case. Leading zeros pass: "010" is 10.
    auto number = [](const std::string& t) {
        if (t.empty() || t.size() > 3)
            return -1;
        for (char c : t)
            if (c < '0' || c > '9')
                return -1;
        return std::atoi(t.c_str());
    };
    const int m = number(mz), v = number(vs);
    if (m < 2 || m > 10)
        return "m/zは2~10の値を入力して下さい";
    if (v < 100 || v > 120)
        return "VSは100~120の値を入力して下さい";
    return {};
}

void CDlgInspectZB::OnOK() {
    if (!UpdateData(true))
        return;
    const std::string refusal = Check(mz, vs);
    if (!refusal.empty()) {
        plat::ui::MessageBox(refusal, "", plat::ui::MB_OK);
        return;
    }
    EndDialog(plat::ui::IDOK);
}

CDlgInspectParameter::CDlgInspectParameter(QWidget* parent) : plat::ui::Dialog(parameterTemplate(), parent) {}

void CDlgInspectParameter::DoDataExchange(plat::ui::DataExchange& dx) { DDX_StoredText(dx, 2649, text); }

// ------------------------------------------------------------ countdown

namespace {
const DialogTemplate& countdownTemplate() {
    static const DialogTemplate t =
        simpleTemplate(431, "",
                       {{-1, ControlKind::Static, "Next measurement in (s)", 10, 10, 100, 9},
                        {2644, ControlKind::Edit, "", 115, 8, 40, 13, plat::ui::cs::ReadOnly},
                        {1, ControlKind::PushButton, "Stop", 10, 28, 60, 14},
                        {3, ControlKind::PushButton, "Wait more", 95, 28, 60, 14}},
                       170, 50);
    return t;
}
}  // namespace

// The counter is passed in by reference; this window shows and changes it but does not count it
// down itself.
CDlgInspectNextMessage::CDlgInspectNextMessage(Countdown& c, QWidget* parent)
    : plat::ui::Dialog(countdownTemplate(), parent), c_(c) {
    OnNotify(1, plat::ui::Notification::Clicked, [this](plat::ui::NotifyInfo&) { OnStop(); });
    OnNotify(3, plat::ui::Notification::Clicked, [this](plat::ui::NotifyInfo&) { OnMore(); });
}

// Must be called after remaining changes, as the edit does not follow the counter by itself.
void CDlgInspectNextMessage::Refresh() { SetDlgItemText(2644, std::to_string(c_.remaining)); }
// Only raises the flag. The window stays open until its dialog is ended elsewhere.
void CDlgInspectNextMessage::OnStop() { c_.stop = 1; }
// Adds one full wait to what is left instead of starting over: 12 remaining with a wait of 60
// becomes 72.
void CDlgInspectNextMessage::OnMore() {
    c_.remaining += c_.wait;
    Refresh();
}
void CDlgInspectNextMessage::closeEvent(QCloseEvent* e) {
    // Only its step closes it.
    if (!HasEnded())
        e->ignore();
}

// ------------------------------------------------------------ parameter result

namespace {
const DialogTemplate& paraResultTemplate() {
    static const DialogTemplate t = simpleTemplate(
        443, "PARAMETER", {{2653, ControlKind::ListBox, "", 8, 8, 180, 240}}, 196, 256);
    return t;
}
}  // namespace

CDlgInspectParaResult::CDlgInspectParaResult() : plat::ui::Dialog(paraResultTemplate(), nullptr) {}

// Replaces the whole list. The list box is the only place the lines are kept, and Lines reads them
// back from it.
void CDlgInspectParaResult::SetLines(const std::vector<std::string>& lines) {
    ResetContent(2653);
    for (const std::string& l : lines)
        AddString(2653, l);
}

std::vector<std::string> CDlgInspectParaResult::Lines() const {
    std::vector<std::string> out;
    const int n = GetCount(2653);
    for (int i = 0; i < n; ++i)
        out.push_back(GetLBText(2653, i));
    return out;
}

// onClosed runs before DestroyWindow, so the listener is told while the window still exists.
void CDlgInspectParaResult::OnCancel() {
    if (onClosed)
        onClosed();
    DestroyWindow();
}

// ------------------------------------------------------------ RF panel

namespace {
// Row i pairs button 1029 + i with state field 2643 + i. The handlers and showStates use the same
// sums, and the button text comes from kValues, the table the commands are made from.
const DialogTemplate& machTemplate() {
    static const DialogTemplate t = [] {
        std::vector<plat::ui::ControlTemplate> c;
        for (int i = 0; i < 6; ++i) {
            c.push_back({1029 + i, ControlKind::PushButton, "RF" + std::to_string(CDlgInspectMach::kValues[i]), 10,
                         8 + 18 * i, 60, 14});
            c.push_back({2643 + i, ControlKind::Static, "", 75, 10 + 18 * i, 30, 9, plat::ui::cs::Sunken});
        }
        c.push_back({plat::ui::IDCANCEL, ControlKind::PushButton, "Close", 10, 8 + 18 * 6, 60, 14});
        return simpleTemplate(430, "", c, 120, 8 + 18 * 7 + 6);
    }();
    return t;
}
}  // namespace

CDlgInspectMach::CDlgInspectMach(int sensor, Send send, QWidget* parent)
    : plat::ui::Dialog(machTemplate(), parent), sensor_(sensor), send_(std::move(send)) {
    SetWindowText(plat::cformat("設定画面 : Sensor %ld", long(sensor)));
    // i is captured by value, so each handler keeps its own row number after the loop has ended.
    for (int i = 0; i < 6; ++i)
        OnNotify(1029 + i, plat::ui::Notification::Clicked, [this, i](plat::ui::NotifyInfo&) { OnButton(i); });
}

// A click during a running switch is dropped, so two command sequences can never interleave at the
// unit.
void CDlgInspectMach::OnButton(int i) {
    if (i < 0 || i > 5 || switching_.running())
        return;
    switching_.start(switchValue(switching_.context(), i));
}

// Turns value i on if its state is 0, otherwise off. On sends R1, pauses, then sends the value;
// off sends RF0, pauses, then R0. A state changes only after the last command of its sequence
// succeeded, so a failed switch-off leaves the value marked ON and its button usable for another
// try.
plat::seq::Task<> CDlgInspectMach::switchValue(plat::seq::Context c, int i) {
    // Everything is disabled for the length of the switch, including the pause, when the event
    // loop runs on. showStates at the end decides which controls come back.
    for (int k = 0; k < 6; ++k)
        EnableDlgItem(1029 + k, false);
    EnableDlgItem(plat::ui::IDCANCEL, false);
    const bool on = states_[i] == 0;
    // Whether RF is left on at the unit by this switch.
    bool rfOn = !on;
    if (on) {
        // Announced before R1 is sent, so the listener knows of RF before it can be on. If R1 then
        // fails, rfOn is still false and the call at the end takes the announcement back.
        if (onRf)
            onRf(true);
        if (send_("R1")) {
            rfOn = true;
            co_await c.after(100);
            if (send_("RF" + std::to_string(kValues[i])))
                states_[i] = 1;
            else if (send_("R0"))   // RF is on without the value: off again
                rfOn = false;
        }
    } else if (send_("RF0")) {
        co_await c.after(100);
        if (send_("R0")) {
            rfOn = false;
            states_[i] = 0;
        }
    }
    showStates();
    // Reports off only when no R1 went through or an R0 succeeded. If R0 fails, rfOn stays true
    // and the listener keeps treating RF as on.
    if (!rfOn && onRf)
        onRf(false);
}

// Allows one value at a time: while one is on, only its own button works, and Close is disabled.
// With index 2 on, button 1031 is the only one enabled. With none on, all six and Close are
// available.
void CDlgInspectMach::showStates() {
    const bool anyOn = std::any_of(std::begin(states_), std::end(states_), [](int s) { return s != 0; });
    for (int k = 0; k < 6; ++k) {
        EnableDlgItem(1029 + k, !anyOn || states_[k] != 0);
        SetDlgItemText(2643 + k, states_[k] ? "ON" : "");
    }
    EnableDlgItem(plat::ui::IDCANCEL, !anyOn);
}

// Applies the same condition as showStates does for the Close button, then tells the listener
// before the window is destroyed.
void CDlgInspectMach::OnCancel() {
    for (int s : states_)
        if (s)
            return;   // Close only while every RF value is off
    if (onClosed)
        onClosed();
    DestroyWindow();
}

}  // namespace inspection
