// Dialogs 261 "Setting ANY mass number", 172 "the calibration point", 173
// "Delete the calibration point", 174 "Calibration" and 180 "Comment".
#include "resources/address_dialog_resources.h"
#include "resources/template_start.h"

namespace res {

using plat::ui::ControlKind;
using plat::ui::DialogTemplate;
namespace cs = plat::ui::cs;

// SysMenuTemplate fills in id, caption, size and style, and the font stays at the default of
// DialogTemplate.
const DialogTemplate& AnyMassTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d = SysMenuTemplate(IDD_ANY_MASS, "Setting ANY mass number", 186, 62);
        // The spin must directly follow the edit, since cs::AutoBuddy takes the control before it
        // as partner; it also starts at the edit's right edge, 78 + 40 = 118. cs::Number keeps the
        // typing to digits, but no range is set here.
        d.controls = {
            {-1, ControlKind::Static, "ANY mass number", 10, 14, 64, 9, 0, {}},
            {1560, ControlKind::Edit, "", 78, 12, 40, 13, cs::Right | cs::Number | cs::Border | cs::TabStop | cs::Group, {}},
            {1561, ControlKind::UpDown, "", 118, 12, 10, 13, cs::AutoBuddy | cs::SetBuddyInt | cs::Right, {}},
            {1, ControlKind::PushButton, "OK", 36, 40, 50, 14, cs::Default | cs::TabStop | cs::Group, {}},
            {2, ControlKind::PushButton, "Cancel", 100, 40, 50, 14, cs::TabStop, {}},
        };
        return d;
    }();
    return t;
}

// The "dac" and "AMU" labels have ids of their own, so their text can be replaced while the dialog
// runs; the prompt with -1 is fixed. The edit has no cs::Number, so a decimal point can be typed
// and the text needs checking when it is read.
const DialogTemplate& CaliSetTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d = SysMenuTemplate(IDD_CALI_SET, "the calibration point", 196, 86);
        d.controls = {
            {1232, ControlKind::Static, "dac", 12, 10, 80, 9, 0, {}},
            {1233, ControlKind::Static, "AMU", 100, 10, 86, 9, 0, {}},
            {-1, ControlKind::Static, "Please input mass number at the cursor.", 12, 28, 172, 9, 0, {}},
            {1153, ControlKind::Edit, "", 12, 42, 50, 13, cs::Border | cs::TabStop | cs::Group, {}},
            {1, ControlKind::PushButton, "OK", 76, 64, 50, 14, cs::Default | cs::TabStop | cs::Group, {}},
            {2, ControlKind::PushButton, "Cancel", 134, 64, 50, 14, cs::TabStop, {}},
        };
        return d;
    }();
    return t;
}

// No is the default button, so pressing Enter at once keeps the point. Yes and No use ids 1 and 2,
// so the answer arrives as OK or Cancel and not as the Windows Yes and No codes.
const DialogTemplate& CaliResetTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d = SysMenuTemplate(IDD_CALI_RESET, "Delete the calibration point", 196, 70);
        d.controls = {
            {1233, ControlKind::Static, "MassNo", 12, 10, 100, 9, 0, {}},
            {-1, ControlKind::Static, "Delete the calibration point at  the cursor?", 12, 26, 176, 9, 0, {}},
            {1, ControlKind::PushButton, "Yes", 76, 48, 50, 14, cs::TabStop | cs::Group, {}},
            {2, ControlKind::PushButton, "No", 134, 48, 50, 14, cs::Default | cs::TabStop, {}},
        };
        return d;
    }();
    return t;
}

// The message has an id and can be replaced. Left alone, it reports a normal end whatever the
// outcome was.
const DialogTemplate& CaliEndTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d = SysMenuTemplate(IDD_CALI_END, "Calibration", 186, 62);
        d.controls = {
            {1049, ControlKind::Static, "The calibration ended normally.", 12, 14, 162, 9, cs::Center, {}},
            {1, ControlKind::PushButton, "OK", 68, 38, 50, 14, cs::Default | cs::TabStop, {}},
        };
        return d;
    }();
    return t;
}

// The 52 characters are only named in the prompt. The template sets no length limit and
// cs::AutoHScroll lets the text run past the box, so the code that opens the dialog has to enforce
// the limit.
const DialogTemplate& CommentInputTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d = SysMenuTemplate(IDD_COMMENT_INPUT, "Comment", 292, 70);
        d.controls = {
            {-1, ControlKind::Static, "Please input within 52 characters.", 10, 10, 200, 9, 0, {}},
            {1153, ControlKind::Edit, "", 10, 24, 272, 13, cs::Border | cs::AutoHScroll | cs::TabStop | cs::Group, {}},
            {1, ControlKind::PushButton, "OK", 168, 48, 50, 14, cs::Default | cs::TabStop | cs::Group, {}},
            {2, ControlKind::PushButton, "Cancel", 232, 48, 50, 14, cs::TabStop, {}},
        };
        return d;
    }();
    return t;
}

}  // namespace res
