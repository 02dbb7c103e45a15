// Dialog 130 "Sensor Setting": 32 sensors shown 16 at a time in two columns.
#include "resources/mainframe_resources.h"

namespace res {

using plat::ui::ControlKind;
using plat::ui::ControlTemplate;
using plat::ui::DialogTemplate;
namespace cs = plat::ui::cs;

namespace {
// Control ids of one row and its check box label. The ids follow no usable step from row to row,
// so they are looked up in a table and not computed from k.
struct RowIds {
    int check, type, start, select;
    const char* text;
};
// Row k = 1..16 of a page; sensor = page * 16 + k.
constexpr RowIds kRows[16] = {
    {1003, 1001, 1000, 1214, "Sensor &1"},  {1012, 1008, 1002, 1215, "Sensor &2"},
    {1013, 1009, 1004, 1216, "Sensor &3"},  {1014, 1010, 1006, 1217, "Sensor &4"},
    {1020, 1007, 1005, 1218, "Sensor &5"},  {1021, 1017, 1011, 1219, "Sensor &6"},
    {1022, 1018, 1015, 1220, "Sensor &7"},  {1023, 1019, 1016, 1221, "Sensor &8"},
    {1032, 1025, 1024, 1222, "Sensor   &9"}, {1033, 1029, 1026, 1223, "Sensor &10"},
    {1034, 1030, 1027, 1224, "Sensor &11"}, {1035, 1031, 1028, 1225, "Sensor &12"},
    {1044, 1037, 1036, 1226, "Sensor &13"}, {1045, 1041, 1038, 1227, "Sensor &14"},
    {1046, 1042, 1039, 1228, "Sensor &15"}, {1047, 1043, 1040, 1229, "Sensor &16"},
};
// Top of each of the eight rows in a column. The steps vary between 25 and 27 units, so a fixed
// row height would not give the same places.
constexpr int kRowY[8] = {24, 50, 76, 102, 127, 153, 180, 205};
}  // namespace

// Builds the 16 rows once, with the labels of the first page. The controls carry no page number,
// so the same ids stand for sensor 1 or sensor 17 depending on the page in view.
const DialogTemplate& SensorSettingTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_SENSOR_SETTING;
        d.caption = "Sensor Setting";
        d.fontFace = "MS Sans Serif";
        d.fontPoint = 8;
        d.cx = 688;
        d.cy = 309;
        d.style = plat::ui::ds::SysMenu;
        // The headings use the same offsets from x0 as the controls below them (91, 165 and 245),
        // so a column moved here must be moved in the row loop too.
        for (int col = 0; col < 2; ++col) {
            int x0 = col == 0 ? 5 : 340;
            d.controls.push_back({-1, ControlKind::Static, "Sensor type", x0 + 91, 10, 70, 9, 0, {}});
            d.controls.push_back({-1, ControlKind::Static, "Operation at starting", x0 + 165, 10, 78, 9, 0, {}});
            d.controls.push_back({-1, ControlKind::Static, "Data folder", x0 + 245, 10, 40, 9, 0, {}});
        }
        // k counts from 0 and fills the left column first. With k = 9 the row goes right (x0 =
        // 340) at kRowY[1] = 50 and shows "Sensor &10".
        for (int k = 0; k < 16; ++k) {
            const RowIds& r = kRows[k];
            int x0 = k < 8 ? 5 : 340;
            int y = kRowY[k % 8];
            // cs::Group on each check box makes every row a group of its own. The 2 extra units
            // centre the 10-high box roughly on the 13-high button.
            d.controls.push_back({r.check, ControlKind::CheckBox, r.text, x0, y + 2, 88, 10,
                                  cs::TabStop | cs::Group, {}});
            // The list position runs from 0 for LP611 to 7 for NW612, so a name inserted in the
            // middle shifts those after it.
            d.controls.push_back({r.type, ControlKind::ComboBox, "", x0 + 91, y, 70, 100,
                                  cs::DropDownList | cs::VScroll | cs::TabStop,
                                  {"LP611", "LP612", "LQ611", "LQ612", "LQ712", "NV512", "NV612", "NW612"}});
            d.controls.push_back({r.start, ControlKind::ComboBox, "", x0 + 165, y, 76, 60,
                                  cs::DropDownList | cs::TabStop,
                                  {"only connects", "filament on", "start measurement."}});
            d.controls.push_back({r.select, ControlKind::PushButton, "Select", x0 + 245, y, 40, 13, cs::TabStop, {}});
        }
        // Both buttons stand right of the second column, which ends at 340 + 245 + 40 = 625. The
        // template gives them a place and a size but no picture.
        d.controls.push_back({2437, ControlKind::BitmapButton, "", 664, 24, 18, 30, cs::TabStop, {}});
        d.controls.push_back({2438, ControlKind::BitmapButton, "", 664, 180, 18, 30, cs::TabStop, {}});
        // Label and box both start hidden and the list is empty, so code that shows the box also
        // has to fill it.
        d.controls.push_back({1623, ControlKind::Static, "Chamber System", 5, 238, 60, 9, cs::Hidden, {}});
        d.controls.push_back({1622, ControlKind::ComboBox, "", 70, 236, 190, 80,
                              cs::DropDownList | cs::Hidden | cs::TabStop, {}});
        d.controls.push_back({1064, ControlKind::CheckBox, "When starting, this dialog is displayed.", 5, 288,
                              200, 10, cs::TabStop, {}});
        // 1 and 2 are the standard Windows ids for OK and Cancel.
        d.controls.push_back({1, ControlKind::PushButton, "OK", 566, 286, 50, 14, cs::Default | cs::TabStop, {}});
        d.controls.push_back({2, ControlKind::PushButton, "Cancel", 626, 286, 50, 14, cs::TabStop, {}});
        return d;
    }();
    return t;
}

}  // namespace res
