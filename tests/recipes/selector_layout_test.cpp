// Templates of the selector, gas, calculation, gas-name and Ar coefficient
// dialogs: the sizes, fonts and positions they are given, every control
// inside the dialog, and no two controls on top of each other.
#include <gtest/gtest.h>

#include <set>

#include "resources/gas_calc_resources.h"
#include "resources/recipe_selector_resources.h"

namespace {

using plat::ui::ControlKind;
using plat::ui::DialogTemplate;

// One row of the table below. The template is held by address, so the functions in the table must
// return a reference to an object that outlives the loop.
struct Expect {
    const DialogTemplate* t;
    int id, cx, cy;
    const char* caption;
    const char* font;
    int point;
};

TEST(SelectorTemplates, SizesFontsAndCaptions) {
    const Expect cases[] = {
        {&res::RecipeSelectTemplate(), 134, 219, 151, "Recipe Select", "MS Sans Serif", 8},
        {&res::GasDefineTemplate(), 387, 556, 446, "Gas definitions", "MS Shell Dlg", 8},
        {&res::GasDefineForRecipeTemplate(), 388, 613, 446, "Gas definitions", "MS Shell Dlg", 8},
        {&res::CalcSetTemplate(), 395, 604, 338, "Calculation Set", "MS Shell Dlg", 8},
        {&res::CalcSetSubTemplate(), 396, 253, 357, "Calculation Set", "MS UI Gothic", 11},
        {&res::AndAlarmSetTemplate(), 397, 316, 182, "And Alarm Set", "MS Shell Dlg", 8},
        {&res::GasNameListTemplate(), 102, 262, 201, "Set gas name", "MS Sans Serif", 8},
        {&res::ArCoefTemplate(), 280, 174, 112, "Setting Ar coefficient", "MS Sans Serif", 8},
    };
    for (const Expect& e : cases) {
        EXPECT_EQ(e.t->id, e.id);
        EXPECT_EQ(e.t->cx, e.cx) << e.id;
        EXPECT_EQ(e.t->cy, e.cy) << e.id;
        EXPECT_EQ(e.t->caption, e.caption) << e.id;
        EXPECT_EQ(e.t->fontFace, e.font) << e.id;
        EXPECT_EQ(e.t->fontPoint, e.point) << e.id;
        // A fresh set for each template, so the same id may appear in two dialogs but not twice in
        // one. Ids of 0 or below are left out, so several controls may share such an id.
        std::set<int> ids;
        for (const auto& c : e.t->controls) {
            EXPECT_GE(c.x, 0) << e.id << "/" << c.id;
            EXPECT_GE(c.y, 0) << e.id << "/" << c.id;
            // The right and bottom edges may lie exactly on the border of the dialog: in a dialog
            // 219 wide, x 5 with width 214 still passes.
            EXPECT_LE(c.x + c.cx, e.t->cx) << e.id << "/" << c.id;
            EXPECT_LE(c.y + c.cy, e.t->cy) << e.id << "/" << c.id;
            if (c.id > 0) EXPECT_TRUE(ids.insert(c.id).second) << e.id << " duplicate " << c.id;
        }
        // No overlaps, except the four limit pictures that share one place.
        const auto& cs = e.t->controls;
        // Starting j at i + 1 looks at each pair once and keeps a control from being compared with
        // itself.
        for (std::size_t i = 0; i < cs.size(); ++i)
            for (std::size_t j = i + 1; j < cs.size(); ++j) {
                const auto& a = cs[i];
                const auto& b = cs[j];
                // A group box is a frame drawn around other controls, so lying over them is its
                // purpose.
                if (a.kind == ControlKind::GroupBox || b.kind == ControlKind::GroupBox) continue;
                // Both ids must be in the range. One of these pictures lying over a different
                // control is still reported.
                if (a.id >= 2614 && a.id <= 2617 && b.id >= 2614 && b.id <= 2617) continue;
                // A drop-down list's height includes its list; closed it is one line.
                const int ah = a.kind == ControlKind::ComboBox ? 14 : a.cy;
                const int bh = b.kind == ControlKind::ComboBox ? 14 : b.cy;
                // The comparisons are strict, so controls that merely touch do not count: a
                // control ending at x 209 and one starting at 209 pass, because 209 < 209 is
                // false.
                const bool overlap = a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + bh && b.y < a.y + ah;
                EXPECT_FALSE(overlap) << e.id << ": " << a.id << " '" << a.text << "' and " << b.id << " '" << b.text << "'";
            }
    }
}

TEST(SelectorTemplates, PartsPositions) {
    // Returns a copy of the control. An id that is not in the template gives a default control
    // instead of ending the test, so a lost control shows up as a failed comparison of its values.
    const auto find = [](const DialogTemplate& t, int id) {
        for (const auto& c : t.controls)
            if (c.id == id) return c;
        return plat::ui::ControlTemplate{};
    };
    const DialogTemplate& s = res::RecipeSelectTemplate();
    const auto list = find(s, 1027);
    EXPECT_EQ(list.x, 5);
    EXPECT_EQ(list.y, 18);
    EXPECT_EQ(list.cx, 204);
    EXPECT_EQ(list.cy, 99);
    EXPECT_EQ(find(s, 1236).text, "Selectable recipes only.");
    EXPECT_EQ(find(s, 2554).text, "Change recipes for other sensors");
    EXPECT_EQ(find(s, 1).x, 132);
    EXPECT_EQ(find(s, 2).x, 175);
    EXPECT_TRUE(find(s, 1).style & plat::ui::cs::Disabled);
    const DialogTemplate& g = res::GasDefineTemplate();
    EXPECT_EQ(find(g, 1).x, 408);
    EXPECT_EQ(find(g, 2).x, 472);
    EXPECT_EQ(find(g, 2).y, 414);
    EXPECT_EQ(find(g, res::ID_GAS_PAGE_UP).cy, 30);
    EXPECT_EQ(find(g, res::ID_GAS_PAGE_DOWN).cy, 31);
    const DialogTemplate& r = res::GasDefineForRecipeTemplate();
    // Compared with the other template, not with a fixed number, so moving this column by the same
    // amount in both dialogs keeps the test passing.
    EXPECT_EQ(find(r, 2468).x, find(g, 2468).x + 72) << "every column of 387 moves 72 to the right";
    EXPECT_TRUE(find(r, 2468).style & plat::ui::cs::ReadOnly);
    EXPECT_EQ(find(res::GasNameListTemplate(), 1000).cx, 176);
    EXPECT_EQ(find(res::GasNameListTemplate(), 1000).cy, 180);
}

}  // namespace
