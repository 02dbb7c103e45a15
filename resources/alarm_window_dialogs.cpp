/*
 * Builds the layouts of four windows: the alarm log, the disk-space warning, a protection message
 * and the analyzer protection settings. Each function fills a DialogTemplate in a lambda that
 * initialises a function-local static, so the layout is made on the first call and later calls
 * return a reference to that same object. The language makes this first call thread-safe, and
 * callers share the const result. Controls are appended one by one with id, kind, text, position,
 * size, style flags and list items; captions without an id of their own use -1.
 */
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
        // The list fills y 12 to 108, between the heading line (y 3 to 11) and the buttons at y
        // 114. Making it taller means moving the buttons and d.cy as well.
        d.controls.push_back({IDC_ALARM_LIST, ControlKind::ListBox, "", 0, 12, 570, 96,
                              cs::Border | cs::VScroll | cs::TabStop, {}});
        // One string carries all the headings, so the runs of spaces are what place them over the
        // columns. A change to the log's line format has to be matched here.
        d.controls.push_back({-1, ControlKind::Static,
                              "Time      Sensor              T.P.             CH    m/z        P.P.             Status",
                              3, 3, 330, 8, 0, {}});
        // IDC_RESET_ERROR and IDC_PROTECT_RESET are both 1029. They sit in different dialogs, so a
        // handler has to be tied to its dialog and not to the number alone.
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
        // Starts empty, and is the one text here with an id, so the message can be set at run
        // time; the advice below it is fixed.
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

const DialogTemplate& ProtectMessageTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_PROTECT_MESSAGE;
        d.caption = "Sensor";
        d.cx = 227;
        d.cy = 213;
        d.controls.push_back({1, ControlKind::PushButton, "OK", 88, 192, 50, 14, cs::Default | cs::TabStop, {}});
        return d;
    }();
    return t;
}

const DialogTemplate& AnalyzerProtectTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_ANALYZER_PROTECT;
        d.caption = "Analyzer Protection Function";
        d.cx = 437;
        d.cy = 288;
        d.style = plat::ui::ds::SysMenu;
        // The headings, left to right in the order of the list's columns;
        // their widths give the columns' widths.
        d.controls.push_back({1615, ControlKind::Static, " No.", 7, 7, 22, 18, 0, {}});
        d.controls.push_back({1616, ControlKind::Static, " m/z", 29, 7, 26, 18, 0, {}});
        d.controls.push_back({1617, ControlKind::Static, "    Gas\n    Name", 55, 7, 44, 18, 0, {}});
        // The ids do not run with the columns: 1613 and 1614 are fourth and fifth, after 1615 to
        // 1617. Code that wants column order cannot just count ids upwards.
        d.controls.push_back({1613, ControlKind::Static, "     Current Ion Warning\n     Value FC(A)", 99, 7, 80, 18, 0, {}});
        d.controls.push_back({1614, ControlKind::Static, "     Current Ion Warning\n     Value SEM(A)", 179, 7, 80, 18, 0, {}});
        d.controls.push_back({1618, ControlKind::Static, "      FIL/RF/SEM OFF\n      Integral Value(A*sec)", 259, 7, 90, 18, 0, {}});
        d.controls.push_back({1619, ControlKind::Static, "  Measurement\n  Integral Value(A*sec)", 349, 7, 80, 18, 0, {}});
        // The heading widths 22, 26, 44, 80, 80, 90 and 80 add up to 422, so from x 7 they end at
        // 429, one unit inside this list's right edge at 430.
        d.controls.push_back({IDC_PROTECT_LIST, ControlKind::ListView, "", 7, 27, 423, 190,
                              cs::TabStop | cs::Border | cs::SingleSel | cs::GridLines | cs::EditLabels, {}});
        d.controls.push_back({IDC_PROTECT_WARNING, ControlKind::CheckBox, "Warning is effective", 12, 226, 100, 10, cs::TabStop, {}});
        d.controls.push_back({IDC_PROTECT_OFF, ControlKind::CheckBox, "Off  is effective", 12, 242, 100, 10, cs::TabStop, {}});
        // Only a frame: the two boxes inside are check boxes, so scan and trend can be ticked
        // independently.
        d.controls.push_back({-1, ControlKind::GroupBox, "Measuring Object Mode", 125, 220, 120, 38, 0, {}});
        d.controls.push_back({IDC_PROTECT_SCAN, ControlKind::CheckBox, "Scan Mode", 133, 232, 50, 10, cs::TabStop, {}});
        d.controls.push_back({IDC_PROTECT_TREND, ControlKind::CheckBox, "Trend Mode", 133, 244, 50, 10, cs::TabStop, {}});
        d.controls.push_back({IDC_PROTECT_RESET, ControlKind::PushButton, "Reset Integral Value", 330, 224, 100, 14, cs::TabStop, {}});
        d.controls.push_back({IDC_PROTECT_OTHERS, ControlKind::CheckBox, "Other sensors also chenged (only same recipe)", 12, 266,
                              200, 10, cs::TabStop, {}});
        d.controls.push_back({1, ControlKind::PushButton, "OK", 320, 266, 50, 14, cs::Default | cs::TabStop, {}});
        d.controls.push_back({2, ControlKind::PushButton, "Cancel", 380, 266, 50, 14, cs::TabStop, {}});
        return d;
    }();
    return t;
}

}  // namespace res
