// Dialog 368 "Password Lock", dialog 256 "Select press. unit" and dialog 398 "Setting File Combine".
#include "resources/mainframe_resources.h"

namespace res {

using plat::ui::ControlKind;
using plat::ui::DialogTemplate;
namespace cs = plat::ui::cs;

// Close has the OK id 1 and is the default button, so Enter closes the dialog and does not trigger
// Lock, Unlock or Change. Cancel is hidden, which leaves Close as the one visible button for
// leaving.
const DialogTemplate& PasswordTemplate() {
    // The lambda runs once, on the first call, and lets the template be filled step by step
    // although t itself is const.
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_PASSWORD;
        d.caption = "Password Lock";
        d.fontFace = "MS Shell Dlg";
        d.fontPoint = 8;
        d.cx = 286;
        d.cy = 221;
        d.style = plat::ui::ds::SysMenu;
        // Labels that are never addressed share the id -1. Edit 368 has the same number as the
        // dialog itself; this does no harm, because control ids and dialog ids are looked up
        // separately. cs::Password masks the typing in the three edits.
        d.controls = {
            {-1, ControlKind::Static, "Password", 14, 16, 60, 9, 0, {}},
            {2435, ControlKind::Edit, "", 80, 14, 120, 13, cs::Password | cs::AutoHScroll | cs::TabStop | cs::Border, {}},
            {1029, ControlKind::PushButton, "Lock", 80, 36, 56, 14, cs::TabStop, {}},
            {2436, ControlKind::PushButton, "Unlock", 144, 36, 56, 14, cs::TabStop, {}},
            {-1, ControlKind::GroupBox, "Change Password", 8, 66, 270, 110, 0, {}},
            {-1, ControlKind::Static, "New Password", 18, 88, 70, 9, 0, {}},
            {368, ControlKind::Edit, "", 100, 86, 120, 13, cs::Password | cs::AutoHScroll | cs::TabStop | cs::Border, {}},
            {-1, ControlKind::Static, "Comfirm Password", 18, 112, 76, 9, 0, {}},
            {2438, ControlKind::Edit, "", 100, 110, 120, 13, cs::Password | cs::AutoHScroll | cs::TabStop | cs::Border, {}},
            {1030, ControlKind::PushButton, "Change", 164, 140, 56, 14, cs::TabStop, {}},
            {1, ControlKind::PushButton, "Close", 116, 194, 56, 14, cs::Default | cs::TabStop, {}},
            {2, ControlKind::PushButton, "Cancel", 222, 194, 50, 14, cs::Hidden, {}},
        };
        return d;
    }();
    return t;
}

}  // namespace res

namespace res {

// Sets no font, so the defaults of DialogTemplate apply, unlike the other two dialogs here.
const plat::ui::DialogTemplate& PressureUnitTemplate() {
    static const plat::ui::DialogTemplate t = [] {
        plat::ui::DialogTemplate d;
        d.id = IDD_PRESSURE_UNIT;
        d.caption = "Select press. unit";
        d.cx = 185;
        d.cy = 93;
        d.style = plat::ui::ds::SysMenu;
        // cs::Group on the Pa button opens the radio group and cs::Group on OK ends it, so exactly
        // the three units exclude one another. Their ids are not consecutive (1043, 1556, 1557),
        // so the chosen unit can't be found by subtracting the first id.
        d.controls = {
            {-1, ControlKind::GroupBox, "Press. unit", 10, 8, 100, 76, 0, {}},
            {1043, ControlKind::RadioButton, "[ &Pa ]", 24, 24, 70, 12, cs::Group | cs::TabStop, {}},
            {1556, ControlKind::RadioButton, "[ &Torr ]", 24, 42, 70, 12, 0, {}},
            {1557, ControlKind::RadioButton, "[ &mbar ]", 24, 60, 70, 12, 0, {}},
            {1, ControlKind::PushButton, "OK", 124, 12, 50, 14, cs::Default | cs::TabStop | cs::Group, {}},
            {2, ControlKind::PushButton, "Cancel", 124, 32, 50, 14, cs::TabStop, {}},
        };
        return d;
    }();
    return t;
}

}  // namespace res

namespace res {

// Dialog units scale with the font. At 12 points these 320 x 180 units cover more pixels than they
// would at 8 points, so a change of font also resizes the dialog and its controls.
const plat::ui::DialogTemplate& CombineFileTemplate() {
    static const plat::ui::DialogTemplate t = [] {
        plat::ui::DialogTemplate d;
        d.id = IDD_COMBINE_FILE;
        d.caption = "Setting File Combine";
        d.fontFace = "MS UI Gothic";
        d.fontPoint = 12;
        d.cx = 320;
        d.cy = 180;
        d.style = plat::ui::ds::SysMenu;
        // The list starts empty. Ids 1029 and 1030 also name buttons of the password dialog; an id
        // has to be unique only within its own dialog. The list and the Cancel button both end at
        // y 172.
        d.controls = {
            {2611, ControlKind::ListBox, "", 8, 8, 240, 164, cs::VScroll | cs::Border | cs::TabStop, {}},
            {1029, ControlKind::PushButton, "Select File", 256, 8, 56, 14, cs::TabStop, {}},
            {1030, ControlKind::PushButton, "All Delete", 256, 28, 56, 14, cs::TabStop, {}},
            {1, ControlKind::PushButton, "OK", 256, 138, 56, 14, cs::Default | cs::TabStop, {}},
            {2, ControlKind::PushButton, "Cancel", 256, 158, 56, 14, cs::TabStop, {}},
        };
        return d;
    }();
    return t;
}

}  // namespace res
