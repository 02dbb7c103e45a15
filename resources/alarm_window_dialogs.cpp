#include "resources/alarm_window_resources.h"

namespace res {

using plat::ui::ControlKind;
using plat::ui::DialogTemplate;
namespace cs = plat::ui::cs;

const DialogTemplate& AlarmDisplayTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_ALARM_DISPLAY;
        d.caption = "Alarm Display";
        // A fixed-pitch font, so that the log's columns line up.
        d.fontFace = "Terminal";
        d.fontPoint = 10;
        d.cx = 574;
        d.cy = 130;
        d.style = plat::ui::ds::SysMenu;
        d.controls.push_back({1, ControlKind::PushButton, "OK", 216, 114, 50, 12, cs::Default | cs::TabStop, {}});
        d.controls.push_back({IDC_ALARM_LIST, ControlKind::ListBox, "", 0, 12, 570, 96,
                              cs::Border | cs::VScroll | cs::TabStop, {}});
        d.controls.push_back({-1, ControlKind::Static,
                              "Time      Sensor              T.P.             CH    m/z        P.P.             Status",
                              3, 3, 330, 8, 0, {}});
        d.controls.push_back({IDC_RESET_ERROR, ControlKind::PushButton, "Reset Error", 288, 114, 66, 12, cs::TabStop, {}});
        return d;
    }();
    return t;
}

const DialogTemplate& DiskErrorTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_DISK_ERROR;
        d.caption = "Corvane RGA";
        d.cx = 307;
        d.cy = 132;
        d.controls.push_back({IDC_DISK_MESSAGE, ControlKind::Static, "", 13, 13, 281, 23, cs::Sunken, {}});
        d.controls.push_back({-1, ControlKind::Static, "Implement one of the following measures", 13, 42, 241, 13, 0, {}});
        d.controls.push_back({-1, ControlKind::Static,
                              "*Localize destination to save by [Selection] button in [Sensor type] dialog.", 17, 61,
                              278, 13, 0, {}});
        d.controls.push_back({-1, ControlKind::Static,
                              "*Take off discarded file, and make free space by moving file to other media.", 17, 80,
                              277, 13, 0, {}});
        d.controls.push_back({1, ControlKind::PushButton, "OK", 128, 108, 50, 14, cs::Default | cs::TabStop, {}});
        return d;
    }();
    return t;
}

}  // namespace res
