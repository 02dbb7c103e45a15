// The small message windows, the "PLC Com Error" stand-in, the chamber bar
// and the About box.
#include "resources/mainframe_resources.h"

#include <cstdio>
#include <mutex>

#include "platform/ui/string_table.h"

namespace res {

using plat::ui::ControlKind;
using plat::ui::DialogTemplate;
namespace cs = plat::ui::cs;

namespace {
// Builds a window with a single centred text control: x, y, w and h place the text inside an area
// of cx by cy. The three templates made here share control id 1049, so code that sets the text can
// address it the same way in each of them. Font and style are not set and keep the defaults of
// DialogTemplate.
DialogTemplate textWindow(int id, int cx, int cy, int x, int y, int w, int h) {
    DialogTemplate d;
    d.id = id;
    d.caption = "CorvaneRGA";
    d.cx = cx;
    d.cy = cy;
    d.controls.push_back({1049, ControlKind::Static, "Static", x, y, w, h, cs::Center, {}});
    return d;
}
}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid;
// the other template functions here work the same way. The text spans x 10 to 300 of 304, so a
// wider text also needs a larger cx.
const DialogTemplate& MainMessageTemplate() {
    static const DialogTemplate t = textWindow(IDD_MAIN_MSG, 304, 55, 10, 13, 290, 30);
    return t;
}
const DialogTemplate& ChildMessageTemplate() {
    static const DialogTemplate t = textWindow(IDD_CHILD_MSG, 134, 50, 7, 13, 119, 24);
    return t;
}
const DialogTemplate& CommOpenTemplate() {
    static const DialogTemplate t = textWindow(IDD_COMM_OPEN, 131, 61, 11, 15, 110, 32);
    return t;
}
const DialogTemplate& PlcErrorTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_PLC_ERROR;
        d.caption = "PLC Com Error";
        d.fontFace = "MS Sans Serif";
        d.fontPoint = 8;
        d.cx = 187;
        d.cy = 60;
        d.style = plat::ui::ds::SysMenu;
        d.controls.push_back({1, ControlKind::PushButton, "OK", 130, 39, 50, 14, cs::Default | cs::TabStop, {}});
        // The text ends at 7 + 173 = 180, level with the right edge of the OK button (130 + 50).
        // Id 1592 also names a label in the About box; ids have to differ only within one dialog.
        d.controls.push_back({1592, ControlKind::Static, "Static", 7, 14, 173, 17, cs::Group, {}});
        return d;
    }();
    return t;
}

const DialogTemplate& MessageTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_MESSAGE;
        d.caption = "Dialog";
        d.fontFace = "MS Shell Dlg";
        d.cx = 316;
        d.cy = 125;
        d.style = plat::ui::ds::SysMenu;
        d.controls.push_back({2439, ControlKind::Static, "", 30, 30, 264, 24, 0, {}});
        d.controls.push_back({1, ControlKind::PushButton, "OK", 252, 102, 50, 14, cs::Default | cs::TabStop, {}});
        // Hidden from the start, so the box shows OK alone unless code makes this button visible.
        // Its place, 192 to 242, is kept free to the left of OK, which begins at 252.
        d.controls.push_back({2, ControlKind::PushButton, "Cancel", 192, 102, 50, 14, cs::Hidden, {}});
        return d;
    }();
    return t;
}

// One push-like check box for each of 32 channels, then the "CH" button and "Trend Only". The
// sizes are pixels, not dialog units.
const DialogTemplate& ChamberBarTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_CHAMBER_BAR;
        d.fontPoint = 9;
        d.cx = 993;
        d.cy = 20;
        d.style = plat::ui::ds::Child;
        // Ids and positions follow from the index: i = 4 gives id 2553 at x 114. The last box has
        // id 2580 and ends at 870 + 27 = 897, just before the "CH" button at 898. A 33rd box would
        // take both the id 2581 and the place of that button.
        for (int i = 0; i < 32; ++i) {
            char text[8];
            // The prefix changes from "CH" to "Ch" after channel 22, so code that compares
            // captions must expect both. Four characters and the terminator fit the buffer of 8.
            std::snprintf(text, sizeof text, i < 22 ? "CH%02d" : "Ch%02d", i + 1);
            d.controls.push_back({2549 + i, ControlKind::CheckBox, text, 2 + i * 28, 3, 27, 14, cs::PushLike, {}});
        }
        d.controls.push_back({2581, ControlKind::PushButton, "CH", 898, 3, 27, 14, 0, {}});
        d.controls.push_back({2582, ControlKind::CheckBox, "Trend Only", 927, 3, 60, 14, cs::PushLike, {}});
        return d;
    }();
    return t;
}

const DialogTemplate& AboutTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_ABOUTBOX;
        d.caption = "About Corvane RGA";
        d.cx = 330;
        d.cy = 268;
        d.style = plat::ui::ds::SysMenu;
        d.controls.push_back({2438, ControlKind::Static, "", 10, 8, 57, 44, cs::Sunken | cs::Bitmap, {}});  // picture
        d.controls.push_back({2553, ControlKind::Static, "Corvane Control Unit Ver. ", 75, 10, 190, 9, 0, {}});
        d.controls.push_back({-1, ControlKind::Static, "Residual gas analyser control system", 75, 22, 190, 9, 0, {}});
        d.controls.push_back({1, ControlKind::PushButton, "OK", 270, 8, 50, 14, cs::Default | cs::TabStop, {}});
        d.controls.push_back({1588, ControlKind::Static, "Option : Nothing", 75, 34, 245, 9, 0, {}});
        d.controls.push_back({1589, ControlKind::Static, "Comment", 75, 46, 245, 9, 0, {}});
        d.controls.push_back({-1, ControlKind::Static, "", 10, 60, 310, 1, cs::EtchedFrame, {}});
        // Ids of the name label and the version text of one sensor. They are listed because they
        // follow no single step: the labels jump from 1587 to 1590, and the versions from 1578 to
        // 1597.
        struct Row { int label, version; const char* text; };
        static const Row rows[32] = {
            {1579, 1565, "Sensor1 : "},  {1580, 1566, "Sensor2 : "},  {1581, 1567, "Sensor3 : "},
            {1582, 1568, "Sensor4 : "},  {1583, 1569, "Sensor5 : "},  {1584, 1570, "Sensor6 : "},
            {1585, 1571, "Sensor7 : "},  {1586, 1572, "Sensor8 : "},  {1587, 1573, "Sensor9 : "},
            {1590, 1574, "Sensor10 : "}, {1591, 1575, "Sensor11 : "}, {1592, 1576, "Sensor12: "},
            {1593, 1577, "Sensor13 : "}, {1594, 1578, "Sensor14 : "}, {1595, 1597, "Sensor15 : "},
            {1596, 1598, "Sensor16 : "}, {1599, 1607, "Sensor17: "},  {1600, 1608, "Sensor18 : "},
            {1601, 1609, "Sensor19 : "}, {1602, 1610, "Sensor20 : "}, {1603, 1611, "Sensor21 : "},
            {1604, 1612, "Sensor22: "},  {1605, 1613, "Sensor23 : "}, {1606, 1614, "Sensor24 : "},
            {1615, 1623, "Sensor25 : "}, {1616, 1624, "Sensor26 : "}, {1617, 1625, "Sensor27 : "},
            {1618, 1626, "Sensor28: "},  {1619, 1627, "Sensor29: "},  {1620, 1628, "Sensor30: "},
            {1621, 1629, "Sensor31: "},  {1622, 1630, "Sensor32: "},
        };
        // Two columns of 16 rows, 12 units apart: i = 20 gives x 170 and y 68 + 4 * 12 = 116. The
        // last row ends at 248 + 9 = 257, inside the height of 268.
        for (int i = 0; i < 32; ++i) {
            int x = i < 16 ? 10 : 170;
            int y = 68 + (i % 16) * 12;
            d.controls.push_back({rows[i].label, ControlKind::Static, rows[i].text, x, y, 40, 9, 0, {}});
            d.controls.push_back({rows[i].version, ControlKind::Static, "Corvane Control Unit Ver.", x + 40, y,
                                  110, 9, 0, {}});
        }
        return d;
    }();
    return t;
}

void RegisterMainFrameResources() {
    static std::once_flag once;
    // If a registration throws, the flag stays unset and the next call runs the whole block again.
    std::call_once(once, [] {
        // Where a text holds a newline, the part before it is the long prompt and the part after
        // it the short label.
        plat::ui::RegisterStrings({
            {ID_INDICATOR_TAVIK, "TAVIK UNCONNECTED"},
            {32771, "The sensor type etc. are specified."},
            {32786, "The display of the screen is set.\nDisplay setting"},
            {32806, "Select the COM port"},
            {32808, "The recipe is selected and edited.\nSelect the recipe"},
            {57601, "Open an existing data filet\nOpen"},
            {32816, "The analog input is set."},
            {32841, "Change the printing options\nPage Setup"},
            {32858, "Set analog output conditions."},
            {32890, "Set analog output conditions."},
            {32860, "The condition of the communication log file is set.\nLog condition setting"},
            {32861, "Select the press. unit"},
            {32865, "The composition name is set. "},
            {32877, "The Ar coefficient is set. "},
            {57606, "Change the printer and printing options\nPrint Setup"},
            {57607, "Print the active data\nPrint"},
            {57609, "Display full pages\nPrint Preview"},
        });
        // The connect buttons: "connect to Sensor N\nSensor N".
        // (the table copies the texts)
        const auto& ids = ConnectCommandIds();
        // The position in the list gives the sensor number, so the order of the ids matters: n = 0
        // registers "connect to Sensor 1" with the label "Sensor 1".
        for (std::size_t n = 0; n < ids.size(); ++n) {
            const std::string text =
                "connect to Sensor " + std::to_string(n + 1) + "\nSensor " + std::to_string(n + 1);
            plat::ui::RegisterStrings({{ids[n], text.c_str()}});
        }
        // The calls build any template not yet used. The pointers stay valid because each refers
        // to a static object. A new template has to be added to this list to be registered here.
        for (const DialogTemplate* t :
             {&SensorSettingTemplate(), &MainMessageTemplate(), &ChildMessageTemplate(), &CommOpenTemplate(),
              &MessageTemplate(), &PlcErrorTemplate(), &AboutTemplate(), &ChamberBarTemplate(), &PasswordTemplate(), &PressureUnitTemplate(), &CombineFileTemplate()})
            plat::ui::RegisterDialogTemplate(*t);
    });
}

}  // namespace res
