// Dialogs 336 "Set analog output conditions", 288 "AnalogOut2", 383 and 385
// "Analog Input Setting".
#include "resources/analog_dialog_resources.h"

#include <mutex>

#include "resources/template_start.h"

namespace res {

using plat::ui::ControlKind;
using plat::ui::DialogTemplate;
namespace cs = plat::ui::cs;

// Maps a sensor group to its control ids, so that the layout and any code reading the dialog agree
// on them. The first eight groups have irregular ids and need a table; the rest are computed.
const AnalogOutGroupIds& AnalogOutGroup(int group) {
    static const std::array<AnalogOutGroupIds, 16> ids = [] {
        // Only eight of the sixteen rows are listed. Aggregate initialisation zeroes the others,
        // and the loop below fills them before the array is returned. Values follow the member
        // order of AnalogOutGroupIds, not numeric order: in the first row the channel edit is
        // 1454, while the OFF button is 1456.
        std::array<AnalogOutGroupIds, 16> a{{
            {1482, 1456, 1457, 1490, 1454, 1460, 1491, 1455, 1492, 1459, 1458},
            {1483, 1461, 1462, 1493, 1463, 1464, 1494, 1465, 1495, 1466, 1467},
            {1484, 1468, 1469, 1496, 1470, 1471, 1497, 1472, 1498, 1473, 1474},
            {1485, 1475, 1476, 1499, 1477, 1478, 1500, 1479, 1501, 1480, 1481},
            {1486, 1510, 1511, 1502, 1512, 1513, 1503, 1514, 1504, 1515, 1516},
            {1487, 1517, 1518, 1505, 1519, 1520, 1506, 1521, 1507, 1522, 1523},
            {1488, 1524, 1525, 1508, 1526, 1527, 1509, 1528, 1538, 1529, 1530},
            {1489, 1531, 1532, 1539, 1533, 1534, 1540, 1535, 1541, 1536, 1537},
        }};
        // Groups 9..16 number their controls one after another.
        for (int g = 9; g <= 16; ++g) {
            // Eleven ids per group: group 9 gets 1542 to 1552 and group 16 gets 1619 to 1629. The
            // start lies just above 1541, the highest id in the table, so the two ranges do not
            // meet.
            const int b = 1542 + 11 * (g - 9);
            a[std::size_t(g - 1)] = {b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8, b + 9, b + 10};
        }
        return a;
    }();
    // Out-of-range groups are clamped instead of failing: 0 or less gives group 1, and 17 or more
    // gives group 16. The reference is therefore valid for any input, but a wrong number silently
    // yields another sensor's controls.
    return ids[std::size_t(group < 1 ? 0 : group > 16 ? 15 : group - 1)];
}

const DialogTemplate& AnalogOut1Template() {
    static const DialogTemplate t = [] {
        DialogTemplate d = SysMenuTemplate(IDD_ANALOG_OUT1, "Set analog output conditions", 506, 382);
        for (int g = 1; g <= 16; ++g) {
            const AnalogOutGroupIds& i = AnalogOutGroup(g);
            // Four boxes per row, filled left to right. Group 6 has index 5, so column 1 and row
            // 1, which gives x 132 and y 88. Boxes are 118 by 78 on a 124 by 82 pitch; group 16
            // ends at y 330, just above the notes at 336.
            const int x = 8 + ((g - 1) % 4) * 124, y = 6 + ((g - 1) / 4) * 82;
            const std::string name = "Sensor " + std::to_string(g);
            // The order of entries matters. An AutoBuddy spin control attaches to the control just
            // before it, so each one must directly follow its edit field. The Group flag on the
            // OFF button opens the radio pair and the one on the channel edit closes it, which
            // keeps the sixteen pairs independent.
            d.controls.insert(d.controls.end(), {
                {i.box, ControlKind::GroupBox, name, x, y, 118, 78, 0, {}},
                {i.off, ControlKind::RadioButton, "Output OFF", x + 6, y + 12, 52, 10, cs::Group | cs::TabStop, {}},
                {i.on, ControlKind::RadioButton, "Output ON", x + 60, y + 12, 52, 10, 0, {}},
                {i.chLabel, ControlKind::Static, "Output CH.", x + 6, y + 29, 44, 9, 0, {}},
                {i.chEdit, ControlKind::Edit, "", x + 54, y + 27, 30, 12, cs::Border | cs::TabStop | cs::Group, {}},
                {i.chSpin, ControlKind::UpDown, "", x + 84, y + 27, 10, 12,
                 cs::AutoBuddy | cs::SetBuddyInt | cs::Right, {}},
                {i.massLabel, ControlKind::Static, "Mass number", x + 6, y + 45, 46, 9, 0, {}},
                {i.massList, ControlKind::ComboBox, "", x + 54, y + 43, 50, 80,
                 cs::DropDownList | cs::VScroll | cs::TabStop, {}},
                {i.rangeLabel, ControlKind::Static, "Range", x + 6, y + 61, 44, 9, 0, {}},
                {i.rangeEdit, ControlKind::Edit, "", x + 54, y + 59, 30, 12, cs::Border | cs::TabStop | cs::Group, {}},
                {i.rangeSpin, ControlKind::UpDown, "", x + 84, y + 59, 10, 12,
                 cs::AutoBuddy | cs::SetBuddyInt | cs::Right, {}},
            });
        }
        // The pressure note has an id where the ampere note has -1, so its text can be replaced at
        // run time.
        d.controls.insert(d.controls.end(), {
            {-1, ControlKind::Static, "*Notes on the scope of the setting range", 10, 336, 200, 9, 0, {}},
            {-1, ControlKind::Static, "Ampere range :  -5 to -14 range", 20, 348, 180, 9, 0, {}},
            {IDC_AO1_RANGE_NOTE, ControlKind::Static, "Pressure range :  1 to -10 range", 20, 360, 200, 9, 0, {}},
            {1, ControlKind::PushButton, "OK", 380, 358, 54, 14, cs::Default | cs::TabStop | cs::Group, {}},
            {2, ControlKind::PushButton, "Cancel", 442, 358, 54, 14, cs::TabStop, {}},
        });
        return d;
    }();
    return t;
}

const DialogTemplate& AnalogOut2Template() {
    static const DialogTemplate t = [] {
        DialogTemplate d = SysMenuTemplate(IDD_ANALOG_OUT2, "AnalogOut2", 380, 268);
        d.controls.push_back({-1, ControlKind::GroupBox, "Analog Out", 6, 4, 368, 100, 0, {}});
        for (int k = 0; k < 4; ++k) {
            // The boxes start at x 12, 102, 192 and 282. The last one ends at 366, inside the
            // outer frame's edge at 374.
            const int x = 12 + k * 90;
            // OFF comes first on screen but has the higher id of the pair, for example 1703
            // against 1702. Code must use the two arrays and not take the first button for the
            // lower id. The Group flag on the mass list ends the radio pair.
            d.controls.insert(d.controls.end(), {
                {-1, ControlKind::GroupBox, "CH" + std::to_string(k + 1), x, 16, 84, 82, 0, {}},
                {IDC_AO2_OFF[k], ControlKind::RadioButton, "Output OFF", x + 8, 28, 70, 10, cs::Group | cs::TabStop, {}},
                {IDC_AO2_ON[k], ControlKind::RadioButton, "Output ON", x + 8, 40, 70, 10, 0, {}},
                {-1, ControlKind::Static, "Mass number", x + 8, 56, 70, 9, 0, {}},
                {IDC_AO2_MASS[k], ControlKind::ComboBox, "", x + 8, 68, 56, 80,
                 cs::DropDownList | cs::VScroll | cs::TabStop | cs::Group, {}},
            });
        }
        d.controls.insert(d.controls.end(), {
            {-1, ControlKind::GroupBox, "Digital", 6, 108, 368, 132, 0, {}},
            {-1, ControlKind::GroupBox, "Digital Input", 12, 120, 356, 52, 0, {}},
            {-1, ControlKind::GroupBox, "Digital Output", 12, 176, 356, 58, 0, {}},
        });
        // Row k of this table goes with IDC_AO2_LOW[k] and IDC_AO2_HIGH[k], so the texts must stay
        // in the signal order given for those arrays. The first two rows are inputs, the last two
        // outputs.
        static const char* const rows[4] = {"FIL/RF ON (operating condition:ON)",
                                            "Measure Start/Stop (operating condition:Start)",
                                            "During the measurement", "Error"};
        // Not evenly spaced: 134 and 152 fall in the input frame (y 120 to 172), 190 and 212 in
        // the output frame (y 176 to 234).
        static const int rowY[4] = {134, 152, 190, 212};
        for (int k = 0; k < 4; ++k) {
            // Group on each Low button starts a new pair, so choosing a level in one row leaves
            // the other rows alone.
            d.controls.insert(d.controls.end(), {
                {-1, ControlKind::GroupBox, "", 230, rowY[k] - 6, 130, 20, 0, {}},
                {-1, ControlKind::Static, rows[k], 20, rowY[k], 200, 9, 0, {}},
                {IDC_AO2_LOW[k], ControlKind::RadioButton, "Low", 240, rowY[k], 50, 10, cs::Group | cs::TabStop, {}},
                {IDC_AO2_HIGH[k], ControlKind::RadioButton, "High", 300, rowY[k], 50, 10, 0, {}},
            });
        }
        // The Group flag on OK also closes the last Low/High pair.
        d.controls.insert(d.controls.end(), {
            {1, ControlKind::PushButton, "OK", 254, 246, 54, 14, cs::Default | cs::TabStop | cs::Group, {}},
            {2, ControlKind::PushButton, "CANCEL", 316, 246, 54, 14, cs::TabStop, {}},
        });
        return d;
    }();
    return t;
}

namespace {

// The two channel groups both input dialogs share, from `top`.
void addChannelGroups(DialogTemplate& d, int x, int top, const char* pres2Caption) {
    // Holds just what differs between the two channels: captions and control ids. One loop can
    // then lay out both, and the positions exist in a single place.
    struct Ch {
        const char* name;
        const char* pres;
        int presId, tempId, linId, gauge, tmax, tmin, a, b;
    };
    // The initialisers are positional, and most members are plain ints, so a swapped pair would
    // compile and bind the wrong control. Only the second pressure caption is a parameter, because
    // the two dialogs pass different texts for it.
    const Ch chans[2] = {
        {"Analog ch1", "Pres.", IDC_AI1_PRES, IDC_AI1_TEMP, IDC_AI1_LINEAR, IDC_AI1_GAUGE, IDC_AI1_TMAX, IDC_AI1_TMIN,
         IDC_AI1_A, IDC_AI1_B},
        {"Analog ch2", pres2Caption, IDC_AI2_PRES, IDC_AI2_TEMP, IDC_AI2_LINEAR, IDC_AI2_GAUGE, IDC_AI2_TMAX,
         IDC_AI2_TMIN, IDC_AI2_A, IDC_AI2_B},
    };
    for (int k = 0; k < 2; ++k) {
        const Ch& c = chans[k];
        // With top 26 the groups start at y 26 and 110 and end at 104 and 188.
        const int y = top + k * 84;
        // The three radio buttons must stay together at the front: Group on the first opens the
        // choice and Group on the gauge list closes it. Moving an input up beside its button would
        // split the set. The captions and edits read as formulas, (max - min) /10 x V and a x V +
        // b; with 100 and 0 the first gives 10 per volt.
        d.controls.insert(d.controls.end(), {
            {-1, ControlKind::GroupBox, c.name, x, y, 176, 78, 0, {}},
            {c.presId, ControlKind::RadioButton, c.pres, x + 8, y + 16, 40, 10, cs::Group | cs::TabStop, {}},
            {c.tempId, ControlKind::RadioButton, "Temp. (", x + 8, y + 36, 40, 10, 0, {}},
            {c.linId, ControlKind::RadioButton, "Linear", x + 8, y + 56, 40, 10, 0, {}},
            {c.gauge, ControlKind::ComboBox, "", x + 52, y + 14, 60, 60,
             cs::DropDownList | cs::VScroll | cs::TabStop | cs::Group, {"TRD250", "WOLK"}},
            {c.tmax, ControlKind::Edit, "", x + 50, y + 34, 32, 12, cs::Border | cs::TabStop | cs::Group, {}},
            {-1, ControlKind::Static, "-", x + 84, y + 36, 6, 9, cs::Center, {}},
            {c.tmin, ControlKind::Edit, "", x + 92, y + 34, 32, 12, cs::Border | cs::TabStop, {}},
            {-1, ControlKind::Static, ") /10 x V", x + 126, y + 36, 40, 9, 0, {}},
            {c.a, ControlKind::Edit, "", x + 50, y + 54, 40, 12, cs::Border | cs::TabStop | cs::AutoHScroll, {}},
            {-1, ControlKind::Static, "x V + ", x + 92, y + 56, 24, 9, 0, {}},
            {c.b, ControlKind::Edit, "", x + 118, y + 54, 40, 12, cs::Border | cs::TabStop | cs::AutoHScroll, {}},
        });
    }
    // Lists the templates carry but never show.
    static const std::vector<std::string> fiveToTen = {"5", "6", "7", "8", "9", "10"};
    // These lists lie on the pressure rows of the two channels, at top + 14 and 84 further down.
    // Without TabStop the keyboard passes over them too.
    d.controls.push_back({1071, ControlKind::ComboBox, "", x + 120, top + 14, 40, 60, cs::DropDownList | cs::Hidden,
                          fiveToTen});
    d.controls.push_back({1072, ControlKind::ComboBox, "", x + 120, top + 98, 40, 60, cs::DropDownList | cs::Hidden,
                          fiveToTen});
}

}  // namespace

const DialogTemplate& AnalogSetTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d = SysMenuTemplate(IDD_ANALOG_SET, "Analog Input Setting", 190, 233);
        // Replaces the font face set by SysMenuTemplate; the other three dialogs here keep it.
        d.fontFace = "MS Shell Dlg";
        d.controls.push_back({IDC_AI_SENSOR, ControlKind::ComboBox, "", 7, 7, 70, 120,
                              cs::DropDownList | cs::VScroll | cs::TabStop, {}});
        addChannelGroups(d, 7, 26, "Pres.");
        d.controls.insert(d.controls.end(), {
            {1, ControlKind::PushButton, "OK", 70, 212, 50, 14, cs::Default | cs::TabStop | cs::Group, {}},
            {2, ControlKind::PushButton, "Cancel", 130, 212, 50, 14, cs::TabStop, {}},
        });
        return d;
    }();
    return t;
}

// Repeats the two channel groups on the left and adds the interlock and automatic measurement
// settings on the right.
const DialogTemplate& AnalogSetRemTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d = SysMenuTemplate(IDD_ANALOG_SET_REM, "Analog Input Setting", 562, 269);
        d.controls.push_back({IDC_AI_SENSOR, ControlKind::ComboBox, "", 7, 7, 70, 120,
                              cs::DropDownList | cs::VScroll | cs::TabStop, {}});
        addChannelGroups(d, 7, 26, "Pres. ");
        // Left edge of the right half. The channel groups end at 183, and the 358 wide frames
        // reach 554 of the dialog's 562.
        const int x = 196;
        // The start value has three alternative controls in one place: a free edit, the VK4 list
        // and the PG list. The end value has the same three. All six are created hidden, so the
        // code that opens the dialog has to show one per row, or the row is just a label. The
        // delay's 0 to 30 is only label text; nothing in the template enforces it.
        d.controls.insert(d.controls.end(), {
            {1576, ControlKind::GroupBox, "Vacuum gauge condition(Interlock)", x, 26, 358, 40, 0, {}},
            {IDC_AI_IL_HIGH, ControlKind::RadioButton, "High", x + 12, 44, 50, 10, cs::Group | cs::TabStop, {}},
            {IDC_AI_IL_LOW, ControlKind::RadioButton, "Low", x + 80, 44, 50, 10, 0, {}},
            {1564, ControlKind::GroupBox, "Automatic measurement condition", x, 72, 358, 122, 0, {}},
            {IDC_AI_LABEL_START, ControlKind::Static, "Pressure value of\nauto-measurement-start", x + 10, 86, 96, 18, 0,
             {}},
            {IDC_AI_START_TEXT, ControlKind::Edit, "", x + 110, 88, 60, 12,
             cs::Border | cs::TabStop | cs::Group | cs::Hidden | cs::AutoHScroll, {}},
            {IDC_AI_VK4_START, ControlKind::ComboBox, "", x + 110, 88, 60, 120,
             cs::DropDownList | cs::VScroll | cs::TabStop | cs::Hidden, {}},
            {IDC_AI_PG_START, ControlKind::ComboBox, "", x + 110, 88, 60, 120,
             cs::DropDownList | cs::VScroll | cs::Hidden, {}},
            {IDC_AI_RANGE_START, ControlKind::Static, "", x + 176, 90, 110, 9, 0, {}},
            {IDC_AI_EMPTY1, ControlKind::Static, "", x + 290, 90, 60, 9, 0, {}},
            {IDC_AI_LABEL_END, ControlKind::Static, "Pressure value of\nauto-measurement-end", x + 10, 118, 96, 18, 0,
             {}},
            {IDC_AI_END_TEXT, ControlKind::Edit, "", x + 110, 120, 60, 12,
             cs::Border | cs::TabStop | cs::Hidden | cs::AutoHScroll, {}},
            {IDC_AI_VK4_END, ControlKind::ComboBox, "", x + 110, 120, 60, 120,
             cs::DropDownList | cs::VScroll | cs::TabStop | cs::Hidden, {}},
            {IDC_AI_PG_END, ControlKind::ComboBox, "", x + 110, 120, 60, 120,
             cs::DropDownList | cs::VScroll | cs::Hidden, {}},
            {IDC_AI_RANGE_END, ControlKind::Static, "", x + 176, 122, 110, 9, 0, {}},
            {IDC_AI_EMPTY2, ControlKind::Static, "", x + 290, 122, 60, 9, 0, {}},
            {IDC_AI_LABEL_DELAY, ControlKind::Static, "Delay time of\nmeasurement start and end", x + 10, 150, 96, 18,
             0, {}},
            {IDC_AI_DELAY, ControlKind::Edit, "", x + 110, 152, 30, 12, cs::Border | cs::TabStop | cs::Group, {}},
            {IDC_AI_LABEL_SEC, ControlKind::Static, "[sec]", x + 144, 154, 24, 9, 0, {}},
            {IDC_AI_LABEL_SPAN, ControlKind::Static, " ( 0 -- 30 sec ) ", x + 176, 154, 80, 9, 0, {}},
            {1, ControlKind::PushButton, "OK", 440, 246, 54, 14, cs::Default | cs::TabStop | cs::Group, {}},
            {2, ControlKind::PushButton, "Cancel", 500, 246, 54, 14, cs::TabStop, {}},
        });
        return d;
    }();
    return t;
}

void RegisterAnalogDialogTemplates() {
    // Callers may race or repeat the call: one runs the body while others wait for it. If the body
    // throws, the flag stays unset and the next call tries again.
    static std::once_flag once;
    std::call_once(once, [] {
        // The loop takes pointers to the functions' statics, so no template is copied here and the
        // registered objects last until the program ends.
        for (const DialogTemplate* t :
             {&AnalogOut1Template(), &AnalogOut2Template(), &AnalogSetTemplate(), &AnalogSetRemTemplate()})
            plat::ui::RegisterDialogTemplate(*t);
    });
}

}  // namespace res
