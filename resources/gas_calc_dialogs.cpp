// Gas definitions, calculated values, AND alarms and the gas-name list.
#include "resources/gas_calc_resources.h"

namespace res {

using plat::ui::ControlKind;
using plat::ui::DialogTemplate;
namespace cs = plat::ui::cs;

namespace {

constexpr unsigned kEdit = cs::TabStop | cs::Border | cs::AutoHScroll;

// Builds both gas dialogs from one layout. With forRecipe set, an Active column is put on the
// left, the grid moves right by dx, the gas fields become read-only and the output controls are
// added at the bottom; ids come from the same kGasRowIds rows in both cases.
DialogTemplate gasTemplate(bool forRecipe) {
    DialogTemplate d;
    d.id = forRecipe ? IDD_GAS_DEFINE_RECIPE : IDD_GAS_DEFINE;
    d.caption = "Gas definitions";
    d.fontFace = "MS Shell Dlg";
    d.fontPoint = 8;
    d.cx = forRecipe ? 613 : 556;
    d.cy = 446;
    d.style = plat::ui::ds::SysMenu;
    // Goes into the x of everything that both forms share, so a new shared control needs it too:
    // the name field starts at 40 in the plain form and at 112 in the recipe form.
    const int dx = forRecipe ? 72 : 0;
    // Or-ed into the name, mass and percent fields below; the Active boxes, the Keep output box
    // and the count field leave it out and stay editable for a recipe.
    const unsigned ro = forRecipe ? cs::ReadOnly : 0u;
    if (forRecipe) d.controls.push_back({-1, ControlKind::Static, "Active", 14, 10, 40, 9, 0, {}});
    // The captions share the id -1, so code cannot pick one of them out by id.
    d.controls.push_back({-1, ControlKind::Static, "No.", 12 + dx, 10, 20, 9, 0, {}});
    d.controls.push_back({-1, ControlKind::Static, "Gas Name", 40 + dx, 10, 90, 9, 0, {}});
    // Column heads use the same 150 + dx + k * 66 as the fields below, giving x 150, 216, 282, 348
    // and 414 in the plain form; change the step in all three places.
    for (int k = 0; k < 5; ++k)
        d.controls.push_back({-1, ControlKind::Static, "m/z\n%", 150 + dx + k * 66, 4, 40, 18, 0, {}});
    // Rows are 46 apart, so the last starts at y 350 and its percent fields end at 379, above the
    // buttons at 414. The count must not pass the eight entries of kGasRowIds.
    for (int row = 0; row < 8; ++row) {
        const GasRowIds& ids = kGasRowIds[row];
        const int y = 28 + row * 46;
        if (forRecipe) d.controls.push_back({ids.active, ControlKind::CheckBox, "", 24, y + 6, 12, 10, cs::TabStop, {}});
        d.controls.push_back({ids.number, ControlKind::Static, "", 12 + dx, y + 8, 20, 9, 0, {}});
        d.controls.push_back({ids.name, ControlKind::Edit, "", 40 + dx, y + 6, 100, 13, kEdit | ro, {}});
        for (int k = 0; k < 5; ++k) {
            // Mass stands above percent for the same k, 16 units apart, matching the two-line head
            // with m/z over %.
            d.controls.push_back({ids.mass[std::size_t(k)], ControlKind::Edit, "", 150 + dx + k * 66, y, 56, 13, kEdit | ro, {}});
            d.controls.push_back({ids.percent[std::size_t(k)], ControlKind::Edit, "", 150 + dx + k * 66, y + 16, 56, 13, kEdit | ro, {}});
        }
    }
    d.controls.push_back({ID_GAS_PAGE_UP, ControlKind::BitmapButton, "", 490 + dx, 28, 18, 30, cs::TabStop, {}});
    d.controls.push_back({ID_GAS_PAGE_DOWN, ControlKind::BitmapButton, "", 490 + dx, 360, 18, 31, cs::TabStop, {}});
    // CalcSetTemplate uses 1251, 1307 and 1308 for the same kind of controls; the two are separate
    // dialogs, so the ids do not clash.
    if (forRecipe) {
        d.controls.push_back({1251, ControlKind::CheckBox, "Keep output", 14, 414, 60, 10, cs::TabStop, {}});
        d.controls.push_back({1308, ControlKind::Static, "Judgement counts", 84, 416, 64, 9, 0, {}});
        d.controls.push_back({1307, ControlKind::Edit, "", 150, 413, 40, 13, kEdit, {}});
    }
    d.controls.push_back({1, ControlKind::PushButton, "OK", 408 + dx, 414, 50, 14, cs::Default | cs::TabStop, {}});
    d.controls.push_back({2, ControlKind::PushButton, "Cancel", 472 + dx, 414, 50, 14, cs::TabStop, {}});
    return d;
}

}  // namespace

const DialogTemplate& GasDefineTemplate() {
    static const DialogTemplate t = gasTemplate(false);
    return t;
}

// Has its own static, so the recipe form and the plain form are each built once, on their own
// first call.
const DialogTemplate& GasDefineForRecipeTemplate() {
    static const DialogTemplate t = gasTemplate(true);
    return t;
}

const DialogTemplate& CalcSetTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_CALC_SET;
        d.caption = "Calculation Set";
        d.fontFace = "MS Shell Dlg";
        d.fontPoint = 8;
        d.cx = 604;
        d.cy = 338;
        d.style = plat::ui::ds::SysMenu;
        const unsigned list = cs::TabStop | cs::Border | cs::SingleSel | cs::ShowSelAlways | cs::FullRowSelect;
        // Two halves of the same make: list, Add, Delete, Keep output and count. The right half
        // repeats the left 347 units further on (7 to 354, 62 to 409, 70 to 417) but with its own
        // ids, so code handling one half must not use the ids of the other.
        d.controls = {
            {2600, ControlKind::ListView, "", 7, 7, 340, 250, list, {}},
            {1029, ControlKind::PushButton, "Add", 7, 262, 50, 14, cs::TabStop, {}},
            {2437, ControlKind::PushButton, "Delete", 62, 262, 50, 14, cs::TabStop, {}},
            {1251, ControlKind::CheckBox, "Keep output", 7, 284, 60, 10, cs::TabStop, {}},
            {1308, ControlKind::Static, "Judgment counts", 7, 300, 60, 9, 0, {}},
            {1307, ControlKind::Edit, "", 70, 298, 40, 13, kEdit, {}},
            {2601, ControlKind::ListView, "", 354, 7, 243, 250, list, {}},
            {1030, ControlKind::PushButton, "Add", 354, 262, 50, 14, cs::TabStop, {}},
            {2438, ControlKind::PushButton, "Delete", 409, 262, 50, 14, cs::TabStop, {}},
            {1252, ControlKind::CheckBox, "Keep output", 354, 284, 60, 10, cs::TabStop, {}},
            {1310, ControlKind::Static, "Judgment counts", 354, 300, 60, 9, 0, {}},
            {1309, ControlKind::Edit, "", 417, 298, 40, 13, kEdit, {}},
            {1, ControlKind::PushButton, "OK", 490, 317, 50, 14, cs::Default | cs::TabStop, {}},
            {2, ControlKind::PushButton, "Cancel", 547, 317, 50, 14, cs::TabStop, {}},
        };
        return d;
    }();
    return t;
}

const DialogTemplate& CalcSetSubTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_CALC_SET_SUB;
        d.caption = "Calculation Set";
        // Dialog units scale with the dialog font, so the coordinates below suit this face and
        // size; changing either resizes the whole window.
        d.fontFace = "MS UI Gothic";
        d.fontPoint = 11;
        d.cx = 253;
        d.cy = 357;
        d.style = plat::ui::ds::SysMenu;
        const unsigned combo = cs::TabStop | cs::DropDownList | cs::VScroll;
        // Operand ids skip 2608, going 2607 then 2609 to 2612, so loops should use kOperandListIds
        // rather than add to the first id. The pictures 2614 to 2617 share one rectangle and start
        // hidden, which lets code show one at a time in the same spot.
        d.controls = {
            {-1, ControlKind::Static, "Description   Max:32Characters", 10, 8, 230, 10, 0, {}},
            {2601, ControlKind::Edit, "", 10, 20, 230, 14, kEdit, {}},
            {-1, ControlKind::Static, "Formula   Max:32Characters    Ex1. (A+B+C)/3   Ex2. A/SUM(2,50)", 10, 42, 235, 10, 0, {}},
            {2602, ControlKind::Edit, "", 10, 54, 230, 14, kEdit, {}},
            {-1, ControlKind::Static, "A", 12, 80, 10, 10, 0, {}},
            {2607, ControlKind::ComboBox, "", 26, 78, 90, 120, combo, {}},
            {-1, ControlKind::Static, "B", 12, 98, 10, 10, 0, {}},
            {2609, ControlKind::ComboBox, "", 26, 96, 90, 120, combo, {}},
            {-1, ControlKind::Static, "C", 12, 116, 10, 10, 0, {}},
            {2610, ControlKind::ComboBox, "", 26, 114, 90, 120, combo, {}},
            {-1, ControlKind::Static, "D", 12, 134, 10, 10, 0, {}},
            {2611, ControlKind::ComboBox, "", 26, 132, 90, 120, combo, {}},
            {-1, ControlKind::Static, "E", 12, 152, 10, 10, 0, {}},
            {2612, ControlKind::ComboBox, "", 26, 150, 90, 120, combo, {}},
            {2613, ControlKind::CheckBox, "Alarm Output", 10, 176, 80, 10, cs::TabStop, {}},
            {2605, ControlKind::CheckBox, "Upper", 10, 196, 50, 10, cs::TabStop, {}},
            {2603, ControlKind::Edit, "", 10, 210, 90, 14, kEdit, {}},
            {2606, ControlKind::CheckBox, "Lower", 10, 234, 50, 10, cs::TabStop, {}},
            {2604, ControlKind::Edit, "", 10, 248, 90, 14, kEdit, {}},
            {2614, ControlKind::Static, "", 130, 190, 110, 90, cs::Sunken | cs::Hidden | cs::Bitmap, {}},
            {2615, ControlKind::Static, "", 130, 190, 110, 90, cs::Sunken | cs::Hidden | cs::Bitmap, {}},
            {2616, ControlKind::Static, "", 130, 190, 110, 90, cs::Sunken | cs::Hidden | cs::Bitmap, {}},
            {2617, ControlKind::Static, "", 130, 190, 110, 90, cs::Sunken | cs::Hidden | cs::Bitmap, {}},
            {1, ControlKind::PushButton, "OK", 130, 332, 50, 14, cs::Default | cs::TabStop, {}},
            {2, ControlKind::PushButton, "Cancel", 190, 332, 50, 14, cs::TabStop, {}},
        };
        return d;
    }();
    return t;
}

const DialogTemplate& AndAlarmSetTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_AND_ALARM_SET;
        d.caption = "And Alarm Set";
        d.fontFace = "MS Shell Dlg";
        d.fontPoint = 8;
        d.cx = 316;
        d.cy = 182;
        d.style = plat::ui::ds::SysMenu;
        // Ids 2601 and 2602 are the description and formula fields, as in CalcSetSubTemplate,
        // though the formula here is a comma-separated list such as 1,2,3 instead of an
        // expression. In CalcSetTemplate 2601 is a list view, so an id has a meaning only together
        // with its dialog.
        d.controls = {
            {-1, ControlKind::Static, "Description   Max:32Characters", 12, 12, 290, 9, 0, {}},
            {2601, ControlKind::Edit, "", 12, 24, 290, 14, kEdit, {}},
            {-1, ControlKind::Static, "Formula   Max:32Characters    Ex. 1,2,3", 12, 56, 290, 9, 0, {}},
            {2602, ControlKind::Edit, "", 12, 68, 290, 14, kEdit, {}},
            {1, ControlKind::PushButton, "OK", 196, 158, 50, 14, cs::Default | cs::TabStop, {}},
            {2, ControlKind::PushButton, "Cancel", 254, 158, 50, 14, cs::TabStop, {}},
        };
        return d;
    }();
    return t;
}

const DialogTemplate& GasNameListTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_GAS_NAME_LIST;
        d.caption = "Set gas name";
        d.fontFace = "MS Sans Serif";
        d.fontPoint = 8;
        d.cx = 262;
        d.cy = 201;
        d.style = plat::ui::ds::SysMenu;
        // EditLabels lets the user retype an item's label in the list itself, and SingleSel keeps
        // the selection to one row.
        d.controls = {
            {1000, ControlKind::ListView, "", 7, 7, 176, 180,
             cs::TabStop | cs::Border | cs::SingleSel | cs::ShowSelAlways | cs::GridLines | cs::EditLabels, {}},
            {1, ControlKind::PushButton, "OK", 198, 7, 56, 14, cs::Default | cs::TabStop, {}},
            {2, ControlKind::PushButton, "Cancel", 198, 26, 56, 14, cs::TabStop, {}},
            {1556, ControlKind::PushButton, "Initialization", 198, 60, 56, 14, cs::TabStop, {}},
        };
        return d;
    }();
    return t;
}

}  // namespace res
