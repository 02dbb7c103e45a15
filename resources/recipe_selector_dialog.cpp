// Dialog 134 "Recipe Select" and dialog 280 "Setting Ar coefficient".
#include "resources/recipe_selector_resources.h"

#include <QPainter>

namespace res {

using plat::ui::ControlKind;
using plat::ui::DialogTemplate;
namespace cs = plat::ui::cs;

// The recipe list with two options below it. The template defines no list columns or rows; they
// have to be added at run time. "Select" starts disabled and is also the default button, so it
// does nothing until code enables it.
const DialogTemplate& RecipeSelectTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_RECIPE_SELECT;
        d.caption = "Recipe Select";
        d.fontFace = "MS Sans Serif";
        d.fontPoint = 8;
        d.cx = 219;
        d.cy = 151;
        d.style = plat::ui::ds::SysMenu;
        d.controls = {
            {1027, ControlKind::ListView, "", 5, 18, 204, 99, cs::TabStop | cs::Border | cs::SingleSel | cs::ShowSelAlways | cs::GridLines | cs::FullRowSelect, {}},
            {1236, ControlKind::CheckBox, "Selectable recipes only.", 7, 122, 111, 10, cs::TabStop, {}},
            {2554, ControlKind::CheckBox, "Change recipes for other sensors", 7, 136, 118, 11, cs::TabStop, {}},
            {1, ControlKind::PushButton, "Select", 132, 135, 37, 14, cs::Default | cs::Disabled | cs::TabStop, {}},
            {2, ControlKind::PushButton, "Close", 175, 135, 37, 14, cs::TabStop, {}},
        };
        return d;
    }();
    return t;
}

// One top-level entry with id 0, which only opens the submenu; the commands are its six children.
const std::vector<plat::ui::MenuItem>& RecipeSelectMenu() {
    static const std::vector<plat::ui::MenuItem> m = {
        {0, "&Recipe",
         {{ID_RECIPE_NEW, "&New Recipe"}, {ID_RECIPE_SELECT, "&Select"}, {ID_RECIPE_EDIT, "&Edit"},
          {ID_RECIPE_COPY, "&Copy"}, {ID_RECIPE_PASTE, "&Paste"}, {ID_RECIPE_DELETE, "&Delete"}}}};
    return m;
}

// Uses the command ids of the menu, so one handler serves both; "Select" has no button here. The
// third value counts the buttons from 0 to 4, and the separator takes -1 without using up a
// number.
const std::vector<plat::ui::ToolButton>& RecipeSelectToolBar() {
    static const std::vector<plat::ui::ToolButton> t = {
        {ID_RECIPE_NEW, "New", 0},    {ID_RECIPE_EDIT, "Edit", 1},   {ID_RECIPE_COPY, "Copy", 2},
        {ID_RECIPE_PASTE, "Paste", 3}, {0, "", -1, plat::ui::tbs::Separator}, {ID_RECIPE_DELETE, "Delete", 4}};
    return t;
}

// Asks for one number. The range 0-500 and the meaning of 0 appear only as text, so the template
// itself does not hold the entry to them.
const DialogTemplate& ArCoefTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_AR_COEF;
        d.caption = "Setting Ar coefficient";
        d.fontFace = "MS Sans Serif";
        d.fontPoint = 8;
        d.cx = 174;
        d.cy = 112;
        d.style = plat::ui::ds::SysMenu;
        d.controls = {
            {-1, ControlKind::Static,
             "Please set isotope abundance(=Ar40/Ar36) of argon.  Setting range is 0-500.  Please set 0 when not processing. ",
             10, 8, 154, 40, 0, {}},
            {1581, ControlKind::Edit, "", 60, 56, 54, 13, cs::TabStop | cs::Border | cs::AutoHScroll | cs::Right, {}},
            {1, ControlKind::PushButton, "OK", 30, 86, 50, 14, cs::Default | cs::TabStop, {}},
            {2, ControlKind::PushButton, "Cancel", 94, 86, 50, 14, cs::TabStop, {}},
        };
        return d;
    }();
    return t;
}

// Draws the 16 by 16 icon for an id from the table; an unknown id gives a null image, which
// callers can test with isNull().
QImage RecipeModeIcon(int iconId) {
    struct Look {
        int id;
        QRgb colour;
        char letter;
    };
    static const Look looks[] = {{141, 0xFFFFFF, ' '}, {139, 0x3060C0, 'S'}, {140, 0x30A040, 'T'}, {138, 0xA06020, 'A'},
                                 {142, 0x8040A0, 'C'}, {143, 0xC03030, 'D'}, {191, 0x208080, 'H'}};
    for (const Look& l : looks) {
        if (l.id != iconId) continue;
        QImage img(16, 16, QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so it is cleared before painting; the margin around
        // the square stays transparent.
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setPen(QColor(0x60, 0x60, 0x60));
        // The table colours carry no alpha, but QColor built from a QRgb ignores alpha and is
        // opaque.
        p.setBrush(QColor(l.colour));
        // With the outline, a 13 by 13 rectangle covers 14 by 14 pixels, the same area in which
        // the letter is centred.
        p.drawRect(1, 1, 13, 13);
        // Id 141 has a blank letter and stays a plain white square; id 140 becomes a green one
        // with a white T.
        if (l.letter != ' ') {
            QFont f = p.font();
            f.setPixelSize(10);
            f.setBold(true);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, QString(QChar(l.letter)));
        }
        return img;
    }
    return {};
}

}  // namespace res
