// Dialog 381 "EQP MAP".
#include "resources/address_dialog_resources.h"

namespace res {

using plat::ui::ControlKind;
using plat::ui::DialogTemplate;
namespace cs = plat::ui::cs;

// The lambda runs on the first call and its result stays in a function static, so callers share
// one const template and later calls just return the reference.
const DialogTemplate& EqpMapTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_EQP_MAP;
        d.caption = "EQP MAP";
        d.cx = 420;
        d.cy = 270;
        d.style = plat::ui::ds::SysMenu | plat::ui::ds::Resizable | plat::ui::ds::MaximizeBox;
        std::vector<std::string> sensors;
        for (int n = 1; n <= 32; ++n)
            sensors.push_back(std::to_string(n));
        // Entries read id, kind, text, x, y, width, height, style and list items. Static 2456
        // covers x 120 to 320 and y 31 to 181; bar 1072 sits under it at y 182 and bar 1074 on its
        // right edge at x 320, so move or resize the three together.
        d.controls = {
            {2452, ControlKind::CheckBox, "Edit Mode", 14, 8, 52, 10, cs::TabStop, {}},
            {2453, ControlKind::ComboBox, "", 70, 6, 32, 150, cs::DropDownList | cs::VScroll | cs::TabStop, sensors},
            {2454, ControlKind::Static, "Left Click : Set\nRight Click : Unset", 110, 4, 90, 18, 0, {}},
            {2455, ControlKind::ListBox, "", 13, 31, 92, 220, cs::VScroll | cs::Border | cs::TabStop, {}},
            {2456, ControlKind::Static, "", 120, 31, 200, 150, 0, {}},
            {1072, ControlKind::ScrollBar, "", 120, 182, 200, 10, 0, {}},
            {1074, ControlKind::ScrollBar, "", 320, 31, 10, 150, cs::Vertical, {}},
            {1, ControlKind::PushButton, "OK", 300, 6, 50, 14, cs::Hidden, {}},
            {2, ControlKind::PushButton, "Close", 360, 6, 50, 14, cs::TabStop, {}},
        };
        return d;
    }();
    return t;
}

}  // namespace res
