// Dialog 135 "Recipe Editor".
#include <string>

#include "resources/recipe_editor_resources.h"

namespace res {

using plat::ui::ControlKind;
using plat::ui::DialogTemplate;
namespace cs = plat::ui::cs;

namespace {

// Dialog units that give the client-pixel drops of the header ("MS Sans
// Serif" 8: 13 pixels per 8 units).
constexpr int kCalibrationDropDu = 185;
// 135 * 13 / 8 is about 219 pixels, near the 220 of kRecipeAlarmGroupDrop, by which the editor
// moves these groups up. Change the two together, or the groups end up in the wrong place.
constexpr int kAlarmDropDu = 135;

}  // namespace

// Builds the template once, on the first call, with the controls of all six modes in one list.
// Many of them overlap by design, so the dialog is readable only after the editor has hidden the
// sets of the other modes and moved the dropped groups up. The order of the add calls matters: it
// decides which field a spin belongs to and where a group of radio buttons ends.
const DialogTemplate& RecipeEditorTemplate() {
    static const DialogTemplate t = [] {
        using K = ControlKind;
        DialogTemplate d;
        d.id = IDD_RECIPE_EDITOR;
        d.caption = "Recipe Editor";
        d.fontFace = "MS Sans Serif";
        d.fontPoint = 8;
        d.cx = 505;
        d.cy = 345;
        d.style = plat::ui::ds::SysMenu;
        // Appends one control. Id -1 marks labels that cannot be looked up by id, since several
        // share it. Style and list items may be left out.
        auto add = [&d](int id, K kind, std::string text, int x, int y, int cx, int cy, unsigned style = 0,
                        std::vector<std::string> items = {}) {
            d.controls.push_back({id, kind, std::move(text), x, y, cx, cy, style, std::move(items)});
        };
        // AutoBuddy ties a spin to the control added just before it, so each spin must directly
        // follow its edit field. That is also why the spins are given the position 0, 0: they are
        // placed at the right edge of their field.
        const unsigned spin = cs::AutoBuddy | cs::SetBuddyInt | cs::Right;
        const unsigned edit = cs::TabStop | cs::AutoHScroll | cs::Border;

        // Always shown: number, name, sensor type, mode, sweep speed, buttons.
        add(1030, K::Static, "Recipe No.00", 5, 7, 52, 9);
        add(-1, K::Static, "Name", 60, 7, 22, 9);
        add(1025, K::Edit, "", 84, 5, 160, 12, edit | cs::Group);
        add(-1, K::Static, "Sensor type", 252, 7, 46, 9);
        add(1174, K::ComboBox, "", 300, 5, 80, 120, cs::DropDownList | cs::VScroll | cs::TabStop);
        // Shares x 300 and width 80 with combo box 1174, so the two overlap when both are visible.
        add(1173, K::Static, "", 300, 7, 80, 9);
        add(-1, K::GroupBox, "Measurement mode", 5, 20, 300, 25);
        // Group starts the radio group, which runs until the next control with that flag, the
        // "Sweep speed" label. The six ids are not consecutive (1028 is followed by 1065, 1066 and
        // 1046), so a mode cannot be derived from an id range.
        add(1026, K::RadioButton, "Scan", 11, 31, 34, 10, cs::Group | cs::TabStop);
        add(1027, K::RadioButton, "Trend", 49, 31, 36, 10);
        add(1028, K::RadioButton, "Analog", 89, 31, 40, 10);
        add(1065, K::RadioButton, "Calibration", 133, 31, 54, 10);
        add(1066, K::RadioButton, "Degas", 191, 31, 38, 10);
        add(1046, K::RadioButton, "He leak", 233, 31, 44, 10);
        add(-1, K::Static, "Sweep speed", 312, 22, 50, 9, cs::Group);
        // The height of 100 includes the opened list. This is the one combo box whose entries are
        // given here; their order fixes the index, so index 2 is "200".
        add(1031, K::ComboBox, "", 312, 31, 45, 100, cs::DropDownList | cs::VScroll | cs::TabStop,
            {"50", "100", "200", "500", "1000", "2000"});
        add(-1, K::Static, "msec/AMU", 360, 33, 40, 9);
        add(1, K::PushButton, "Save", 445, 5, 54, 14, cs::Default | cs::TabStop | cs::Group);
        add(1029, K::PushButton, "Apply", 445, 22, 54, 14, cs::TabStop);
        add(2, K::PushButton, "Cancel", 445, 39, 54, 14, cs::TabStop);

        // Ionisation voltage: the scale under the slider is painted.
        add(1401, K::Static, "Ionization", 2, 53, 34, 9);
        add(1402, K::Static, "voltage", 2, 62, 34, 9);
        add(1032, K::Slider, "", 36, 52, 78, 16, cs::TabStop);
        // The only field with cs::Number, which limits typing to digits; the other fields also
        // accept a decimal point or an exponent.
        add(1033, K::Edit, "", 118, 54, 26, 12, edit | cs::Number);
        add(1034, K::UpDown, "", 0, 0, 10, 12, spin);

        // Data save.
        add(1225, K::GroupBox, "Data Save", 160, 48, 120, 32);
        // Id 1225 belongs to the group box, so the four choices run 1222, 1223, 1224, 1226.
        add(1222, K::RadioButton, "AutoSave", 165, 58, 50, 10, cs::Group | cs::TabStop);
        add(1223, K::RadioButton, "Confirmation", 220, 58, 57, 10);
        add(1224, K::RadioButton, "at Sampling", 165, 68, 52, 10);
        add(1226, K::RadioButton, "NoSave", 220, 68, 45, 10);
        // Measured extras.
        add(1149, K::CheckBox, "T.P.", 290, 48, 45, 10, cs::TabStop | cs::Group);
        add(1150, K::CheckBox, "Analog ch1", 290, 58, 52, 10, cs::TabStop);
        add(1151, K::CheckBox, "Analog ch2", 290, 68, 52, 10, cs::TabStop);
        // Linearity correction.
        add(1557, K::GroupBox, "Linearity correction", 350, 48, 85, 32);
        // OFF comes first and has the higher id, 1075 against 1061, so neither position nor id
        // order can be read as the on/off value.
        add(1075, K::RadioButton, "O&FF", 356, 60, 30, 10, cs::Group | cs::TabStop);
        add(1061, K::RadioButton, "&ON", 392, 60, 30, 10);

        // --- the shared area from y 84 ---------------------------------
        // Scan settings.
        add(1041, K::GroupBox, "Range of sweep mass number", 5, 84, 200, 30);
        add(1036, K::Static, "First mass", 10, 98, 40, 9, cs::Group);
        add(1035, K::Edit, "", 52, 96, 32, 12, edit);
        add(1037, K::UpDown, "", 0, 0, 10, 12, spin);
        add(1042, K::Static, "-", 89, 98, 8, 9);
        add(1039, K::Static, "Last mass", 100, 98, 40, 9);
        add(1038, K::Edit, "", 142, 96, 32, 12, edit);
        add(1040, K::UpDown, "", 0, 0, 10, 12, spin);
        add(1219, K::GroupBox, "Measurement end time", 5, 117, 200, 28);
        add(1441, K::RadioButton, "Cont.", 10, 129, 32, 10, cs::Group | cs::TabStop);
        add(1442, K::RadioButton, "Spec.", 44, 129, 32, 10);
        add(1443, K::RadioButton, "Repeat", 78, 129, 38, 10);
        // Group on this field closes the set of Cont., Spec. and Repeat; without it the radio
        // group would run on into the controls that follow.
        add(1206, K::Edit, "", 118, 127, 24, 12, edit | cs::Group);
        add(1213, K::UpDown, "", 0, 0, 10, 12, spin);
        add(1208, K::Static, "Hr", 144, 129, 12, 9);
        add(1207, K::Edit, "", 158, 127, 24, 12, edit);
        add(1215, K::UpDown, "", 0, 0, 10, 12, spin);
        add(1209, K::Static, "Min", 184, 129, 17, 9);
        add(1220, K::GroupBox, "Sampling interval", 5, 148, 200, 26);
        add(1201, K::CheckBox, "Auto", 10, 159, 32, 10, cs::TabStop | cs::Group);
        add(1203, K::Edit, "", 46, 157, 44, 12, edit);
        add(1221, K::Static, "sec", 94, 159, 16, 9);

        // Analog range, in the place of the Scan range.
        add(1073, K::GroupBox, "Range of sweep mass number", 5, 84, 200, 30);
        // Each control of this set has the same position as its Scan counterpart but its own id,
        // for example 1068 for 1035. Only one set may be visible at a time, and a change of layout
        // has to be made in both.
        add(1067, K::Static, "First mass", 10, 98, 40, 9, cs::Group);
        add(1068, K::Edit, "", 52, 96, 32, 12, edit);
        add(1069, K::UpDown, "", 0, 0, 10, 12, spin);
        add(1074, K::Static, "-", 89, 98, 8, 9);
        add(1070, K::Static, "Last mass", 100, 98, 40, 9);
        add(1071, K::Edit, "", 142, 96, 32, 12, edit);
        add(1072, K::UpDown, "", 0, 0, 10, 12, spin);

        // Channel table: two columns of ten rows.
        static const char* const kCaptions[20] = {"Ch 1", "Ch 2", "Ch 3", "Ch 4", "Ch 5", "Ch 6", "Ch 7",
                                                   "Ch 8", "Ch 9", "Ch10", "Ch11", "Ch12", "Ch13", "Ch14",
                                                   "Ch15", "Ch16", "Ch17", "Ch18", "Ch19", "Ch20"};
        // The column changes after ten rows: ch = 13 gives x 85 and y 86 + 3 * 13 = 125. The ids
        // come from kRecipeChannelIds because they are irregular, so that table, the captions and
        // this loop must keep the same count of 20.
        for (int ch = 0; ch < 20; ++ch) {
            const int x = ch < 10 ? 5 : 85;
            const int y = 86 + (ch % 10) * 13;
            const RecipeChannelIds& ids = kRecipeChannelIds[ch];
            add(ids.check, K::CheckBox, kCaptions[ch], x, y + 1, 32, 10, cs::TabStop | cs::Group);
            // The field ends at x + 66, which is 151 in the second column and clear of the boxes
            // that begin at 165.
            add(ids.mass, K::Edit, "", x + 34, y, 32, 12, edit);
            add(ids.spin, K::UpDown, "", 0, 0, 10, 12, spin);
        }
        // A second set of end time and interval controls, to the right of the channel table. It
        // repeats the choices of ids 1441 to 1443 under 1444 to 1446, so code has to read the set
        // that belongs to the current mode.
        add(1200, K::GroupBox, "Measurement end time", 165, 84, 140, 40);
        add(1444, K::RadioButton, "Cont.", 170, 95, 32, 10, cs::Group | cs::TabStop);
        add(1445, K::RadioButton, "Spec.", 204, 95, 32, 10);
        add(1446, K::RadioButton, "Repeat", 238, 95, 38, 10);
        add(1211, K::Edit, "", 170, 108, 24, 12, edit | cs::Group);
        add(1214, K::UpDown, "", 0, 0, 10, 12, spin);
        add(1218, K::Static, "Hr", 196, 110, 12, 9);
        add(1212, K::Edit, "", 212, 108, 24, 12, edit);
        add(1216, K::UpDown, "", 0, 0, 10, 12, spin);
        add(1217, K::Static, "Min", 238, 110, 17, 9);
        add(1199, K::GroupBox, "Sampling interval", 165, 127, 140, 26);
        add(1204, K::CheckBox, "Auto", 170, 138, 32, 10, cs::TabStop | cs::Group);
        add(1205, K::Edit, "", 206, 136, 44, 12, edit);
        add(1202, K::Static, "sec", 254, 138, 16, 9);
        add(2547, K::CheckBox, "Sort", 170, 157, 40, 10, cs::TabStop | cs::Group);
        add(1599, K::GroupBox, "Partial pressure ratio", 165, 169, 140, 44);
        add(1600, K::CheckBox, "Ratio1", 170, 182, 38, 10, cs::TabStop | cs::Group);
        // The ratio combo boxes have no entries in the template and must be filled at run time.
        add(1595, K::ComboBox, "", 210, 180, 38, 100, cs::DropDownList | cs::VScroll | cs::TabStop);
        add(1596, K::ComboBox, "", 254, 180, 38, 100, cs::DropDownList | cs::VScroll | cs::TabStop);
        add(1601, K::CheckBox, "Ratio2", 170, 197, 38, 10, cs::TabStop | cs::Group);
        add(1597, K::ComboBox, "", 210, 195, 38, 100, cs::DropDownList | cs::VScroll | cs::TabStop);
        add(1598, K::ComboBox, "", 254, 195, 38, 100, cs::DropDownList | cs::VScroll | cs::TabStop);

        // Calibration, placed below where it is seen.
        const int cy0 = 84 + kCalibrationDropDu;
        // The box starts at 84 + 185 = 269 and ends at 345, exactly the height of the dialog; a
        // taller box or a larger drop needs a larger cy. It has no caption, as the radio button
        // inside serves as its heading.
        add(1763, K::GroupBox, "", 5, cy0, 160, 76);
        add(1762, K::RadioButton, "Calibration by reference gas", 10, cy0 + 9, 120, 10, cs::TabStop | cs::Group);
        add(1175, K::Static, "Mass number", 16, cy0 + 25, 56, 9, cs::Group);
        add(1181, K::Edit, "", 76, cy0 + 23, 32, 12, edit);
        add(1176, K::UpDown, "", 0, 0, 10, 12, spin);
        add(1177, K::Static, "Calib. pressure", 16, cy0 + 41, 58, 9);
        add(1180, K::Edit, "", 76, cy0 + 39, 60, 12, edit);
        add(1196, K::Static, "Pa", 140, cy0 + 41, 22, 9);
        add(1178, K::Static, "Calib. current", 16, cy0 + 57, 58, 9);
        add(1179, K::Edit, "", 76, cy0 + 55, 60, 12, edit);
        add(1197, K::Static, "A", 140, cy0 + 57, 10, 9);
        add(1764, K::GroupBox, "", 170, cy0, 135, 60);
        // This button and 1762 each start a group of their own, so choosing one does not clear the
        // other through the grouping.
        add(1765, K::RadioButton, "Calibration by SEM gain", 175, cy0 + 9, 105, 10, cs::TabStop | cs::Group);
        add(1229, K::Static, "Mass number", 181, cy0 + 25, 52, 9, cs::Group);
        add(1230, K::Edit, "", 236, cy0 + 23, 32, 12, edit);
        add(1231, K::UpDown, "", 0, 0, 10, 12, spin);
        add(1232, K::Static, "Gain", 181, cy0 + 41, 30, 9);
        add(1233, K::Edit, "", 236, cy0 + 39, 44, 12, edit);

        // Degas; FF, FM and Number of send lie in the box's last 30 pixels.
        add(1182, K::GroupBox, "DEGAS MODE", 5, 84, 200, 72);
        add(1183, K::RadioButton, "SLOW", 11, 96, 36, 10, cs::Group | cs::TabStop);
        add(1184, K::RadioButton, "FAST", 51, 96, 36, 10);
        // FF and FM stand at the bottom of the box but are added right after FAST, which keeps all
        // four speeds in one radio group. Adding them in visual order would put them behind the
        // Group flag of "Max Power" and split the choice.
        add(1236, K::RadioButton, "FF", 11, 140, 24, 10);
        add(1237, K::RadioButton, "FM", 39, 140, 24, 10);
        add(1194, K::Static, "Max Power", 11, 111, 44, 9, cs::Group);
        add(1185, K::Edit, "", 60, 109, 28, 12, edit);
        add(1186, K::UpDown, "", 0, 0, 10, 12, spin);
        add(1193, K::Static, "%", 91, 111, 10, 9);
        add(1195, K::Static, "D E G A S time", 11, 126, 58, 9);
        // The ids do not run in pairs: the hours use field 1190 with spin 1187, the minutes field
        // 1189 with spin 1188.
        add(1190, K::Edit, "", 72, 124, 24, 12, edit);
        add(1187, K::UpDown, "", 0, 0, 10, 12, spin);
        add(1191, K::Static, "Hr", 98, 126, 12, 9);
        add(1189, K::Edit, "", 113, 124, 24, 12, edit);
        add(1188, K::UpDown, "", 0, 0, 10, 12, spin);
        add(1192, K::Static, "Min", 139, 126, 17, 9);
        add(1238, K::Static, "Number of send", 70, 141, 60, 9);
        // Ids 1093 and 1097 fall into gaps between the channel rows (1090 to 1092, 1094 to 1096),
        // so the channel ids must not be treated as one range.
        add(1093, K::Edit, "", 132, 139, 26, 12, edit);
        add(1097, K::UpDown, "", 0, 0, 10, 12, spin);

        // Y-axis unit and reference: the general set and the Trend set share a place.
        add(1558, K::GroupBox, "Unit of Y axis", 310, 84, 125, 26);
        add(1044, K::RadioButton, "[&A]", 315, 95, 30, 10, cs::Group | cs::TabStop);
        add(1043, K::RadioButton, "[&Pa]", 350, 95, 36, 10);
        add(1049, K::RadioButton, "[pp&m]", 390, 95, 40, 10);
        add(1559, K::GroupBox, "Ref. to partial pressure", 310, 113, 125, 70);
        add(1169, K::RadioButton, "Calibration value", 315, 124, 90, 10, cs::Group | cs::TabStop);
        add(1170, K::RadioButton, "Total pressure", 315, 135, 90, 10);
        add(1171, K::RadioButton, "Analog ch1", 315, 146, 90, 10);
        add(1172, K::RadioButton, "Analog ch2", 315, 157, 90, 10);
        // Id 1234 does not follow 1169 to 1172, so the fifth reference needs its own case wherever
        // the choice is worked out from the id.
        add(1234, K::RadioButton, "TP From Host", 315, 168, 90, 10);
        // From here the controls repeat the positions of the set above under other ids. Only one
        // of the two sets may be visible.
        add(1560, K::GroupBox, "Unit of Y axis", 310, 84, 125, 26);
        add(1053, K::RadioButton, "[&A]", 315, 95, 30, 10, cs::Group | cs::TabStop);
        add(1057, K::RadioButton, "[&Pa]", 350, 95, 36, 10);
        add(1076, K::RadioButton, "[pp&m]", 390, 95, 40, 10);
        add(1561, K::GroupBox, "Ref. to partial pressure", 310, 113, 125, 70);
        add(1198, K::RadioButton, "Calibration value", 315, 124, 90, 10, cs::Group | cs::TabStop);
        add(1210, K::RadioButton, "Total pressure", 315, 135, 90, 10);
        add(1227, K::RadioButton, "Analog ch1", 315, 146, 90, 10);
        add(1228, K::RadioButton, "Analog ch2", 315, 157, 90, 10);
        add(1235, K::RadioButton, "TP From Host", 315, 168, 90, 10);

        // Alarm groups. Gas Alarm and Calculation lie below where they are seen.
        add(1248, K::GroupBox, "Pressure warning", 310, 186, 125, 28, cs::Group);
        add(1249, K::CheckBox, "Active", 316, 198, 40, 10, cs::TabStop);
        add(1250, K::PushButton, "Setting", 375, 196, 50, 14, cs::TabStop);
        // Places "Gas Alarm" at 117 + 135 = 252 and the group below it at 283; after the move up
        // they appear near 117 and 148. The offsets inside both groups count from gy, so they move
        // together.
        const int gy = 117 + kAlarmDropDu;
        add(1251, K::GroupBox, "Gas Alarm", 210, gy, 95, 28, cs::Group);
        add(1252, K::CheckBox, "Active", 215, gy + 12, 38, 10, cs::TabStop);
        add(1253, K::PushButton, "Setting", 256, gy + 10, 44, 14, cs::TabStop);
        add(1254, K::GroupBox, "Calcuration", 210, gy + 31, 95, 28, cs::Group);
        add(1255, K::CheckBox, "Active", 215, gy + 43, 38, 10, cs::TabStop);
        add(1256, K::PushButton, "Setting", 256, gy + 41, 44, 14, cs::TabStop);
        return d;
    }();
    return t;
}

}  // namespace res
