// Dialog 131 "Control Panel".
#include "resources/address_dialog_resources.h"

namespace res {

using plat::ui::ControlKind;
using plat::ui::DialogTemplate;
namespace cs = plat::ui::cs;

// Layout of the panel for SEM voltage, collector, filament, emission current, gain and integral
// times. Like the other templates it is built once, on first use, and shared. The control ids are
// written as bare numbers, so code that handles the dialog depends on these exact values.
const DialogTemplate& ControlPanelTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_CONTROL_PANEL;
        d.caption = "Control Panel";
        d.cx = 300;
        d.cy = 224;
        d.style = plat::ui::ds::SysMenu;
        // Each of the four radio sets opens with Group on its first button and is closed by Group
        // on the next frame in the list, so reordering frames can merge two sets. The AMP Gain
        // frame and its four buttons are all created hidden and have to be shown together. Edits
        // 2551 and 2552 occupy the same rectangle beside "FIL Reset", and which one the user sees
        // is settled outside the template. Statics 1015 and 1016 start empty, ready for the FIL
        // and SEM times.
        d.controls = {
            // The scale labels are painted above the slider.
            {1228, ControlKind::PushButton, "<", 34, 24, 14, 14, cs::TabStop, {}},
            {1006, ControlKind::Slider, "", 50, 22, 112, 18, cs::TabStop, {}},
            {1030, ControlKind::PushButton, ">", 164, 24, 14, 14, cs::TabStop, {}},
            {1012, ControlKind::Static, "SEM Voltage", 10, 48, 48, 9, 0, {}},
            {-1, ControlKind::Static, "-", 60, 48, 6, 9, 0, {}},
            {1013, ControlKind::Edit, "", 68, 46, 40, 13, cs::Border | cs::TabStop, {}},
            {1014, ControlKind::Static, "kV", 112, 48, 78, 9, 0, {}},
            {-1, ControlKind::GroupBox, "Collector", 196, 4, 96, 30, 0, {}},
            {1004, ControlKind::RadioButton, "SE&M", 204, 17, 38, 10, cs::Group | cs::TabStop, {}},
            {1005, ControlKind::RadioButton, "F&C", 248, 17, 38, 10, 0, {}},
            {-1, ControlKind::GroupBox, "Filament", 196, 36, 96, 30, cs::Group, {}},
            {1007, ControlKind::RadioButton, "&1", 204, 49, 38, 10, cs::Group | cs::TabStop, {}},
            {1008, ControlKind::RadioButton, "&2", 248, 49, 38, 10, 0, {}},
            {-1, ControlKind::GroupBox, "Emission current", 8, 64, 182, 28, cs::Group, {}},
            {1017, ControlKind::RadioButton, "&100uA", 16, 76, 52, 10, cs::Group | cs::TabStop, {}},
            {1018, ControlKind::RadioButton, "&400uA", 70, 76, 52, 10, 0, {}},
            {1019, ControlKind::RadioButton, "&1000uA", 124, 76, 60, 10, 0, {}},
            {1425, ControlKind::GroupBox, "AMP Gain", 196, 68, 96, 52, cs::Group | cs::Hidden, {}},
            {1231, ControlKind::RadioButton, "Auto", 204, 81, 38, 10, cs::Group | cs::TabStop | cs::Hidden, {}},
            {1232, ControlKind::RadioButton, "5", 248, 81, 38, 10, cs::Hidden, {}},
            {1233, ControlKind::RadioButton, "8", 204, 101, 38, 10, cs::Hidden, {}},
            {1234, ControlKind::RadioButton, "12", 248, 101, 38, 10, cs::Hidden, {}},
            {-1, ControlKind::GroupBox, "Operation setting of FIL button", 8, 96, 182, 28, cs::Group, {}},
            {1010, ControlKind::CheckBox, "&FIL", 16, 108, 44, 10, cs::TabStop, {}},
            {1009, ControlKind::CheckBox, "&RF", 70, 108, 44, 10, cs::TabStop, {}},
            {1011, ControlKind::CheckBox, "&SEM", 124, 108, 44, 10, cs::TabStop, {}},
            {-1, ControlKind::GroupBox, "ON integral time", 8, 128, 284, 66, 0, {}},
            {1015, ControlKind::Static, "", 16, 144, 92, 9, 0, {}},
            {3, ControlKind::PushButton, "FIL Reset", 110, 141, 56, 14, cs::TabStop, {}},
            {-1, ControlKind::Static, "Alarm", 174, 144, 26, 9, 0, {}},
            {2551, ControlKind::Edit, "", 202, 141, 40, 13, cs::Border | cs::Number | cs::TabStop, {}},
            {2552, ControlKind::Edit, "", 202, 141, 40, 13, cs::Border | cs::Number | cs::TabStop, {}},
            {2554, ControlKind::Static, "hour", 246, 144, 24, 9, 0, {}},
            {1016, ControlKind::Static, "", 16, 170, 92, 9, 0, {}},
            {4, ControlKind::PushButton, "SEM Reset", 110, 167, 56, 14, cs::TabStop, {}},
            {2553, ControlKind::Edit, "", 202, 167, 40, 13, cs::Border | cs::Number | cs::TabStop, {}},
            {2555, ControlKind::Static, "hour", 246, 170, 24, 9, 0, {}},
            {1, ControlKind::PushButton, "Set", 174, 202, 56, 14, cs::Default | cs::TabStop, {}},
            {2, ControlKind::PushButton, "Cancel", 236, 202, 56, 14, cs::TabStop, {}},
        };
        // Besides the usual 1 and 2, the reset buttons use the small ids 3 and 4. Button 1 is
        // labelled "Set" and is the default, so Enter triggers it.
        return d;
    }();
    return t;
}

}  // namespace res
