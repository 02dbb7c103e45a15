// Dialogs 292 and 293 "Select COM IP Address" and 359 "Variable IP Address Setting".
#include "resources/address_dialog_resources.h"

namespace res {

using plat::ui::ControlKind;
using plat::ui::DialogTemplate;
namespace cs = plat::ui::cs;

// Looks the row up in a table, because the ids follow no formula: the Fixed button goes from 1815
// in row 6 to 1056 in row 7. Each entry must keep its place, or a sensor's controls would carry
// another sensor's ids. The table is static, so the returned reference stays valid after the call.
const ComSelectRowIds& ComSelectRow(int row) {
    static const ComSelectRowIds rows[17] = {
        {0, 0, 0, 0, 0},
        {1823, 1810, 1816, 1778, 1779}, {1824, 1811, 1817, 1780, 1781}, {1825, 1812, 1818, 1782, 1783},
        {1826, 1813, 1819, 1784, 1785}, {1827, 1814, 1820, 1786, 1787}, {1828, 1815, 1821, 1788, 1789},
        {1829, 1056, 1822, 1790, 1791}, {1830, 1058, 1057, 1792, 1793}, {1831, 1060, 1059, 1794, 1795},
        {1832, 1062, 1061, 1796, 1797}, {1833, 1064, 1063, 1798, 1799}, {1834, 1066, 1843, 1841, 1842},
        {1839, 1072, 1073, 1808, 1809}, {1836, 1070, 1835, 1802, 1803}, {1837, 1068, 1069, 1804, 1805},
        {1838, 1074, 1071, 1806, 1807},
    };
    // A row outside 1..16, such as 0 or 17, gives entry 0, whose ids are all zero, instead of
    // reading past the table.
    return rows[row >= 1 && row <= 16 ? row : 0];
}

namespace {

// Four columns of four sensor groups, page buttons at the right edge.
DialogTemplate comSelect(int id, int cx, int cy, int colStep, int rowStep, bool withHost) {
    DialogTemplate d;
    d.id = id;
    d.caption = "Select COM IP Address";
    d.fontFace = "Microsoft Sans Serif";
    d.fontPoint = 9;
    d.cx = cx;
    d.cy = cy;
    d.style = plat::ui::ds::SysMenu;
    // Takes the gaps off the steps: 137 by 56 gives boxes of 131 by 52.
    const int groupW = colStep - 6;
    const int groupH = rowStep - 4;
    for (int row = 1; row <= 16; ++row) {
        const ComSelectRowIds& r = ComSelectRow(row);
        const int x = 7 + ((row - 1) / 4) * colStep;
        const int y = 5 + ((row - 1) % 4) * rowStep;
        d.controls.push_back({r.group, ControlKind::GroupBox, "Sensor" + std::to_string(row), x, y, groupW, groupH, 0, {}});
        // The Group flag starts a new radio group and the one on the "IP Address" label ends it,
        // so a choice for one sensor leaves the other sensors alone.
        d.controls.push_back({r.fixed, ControlKind::RadioButton, "Fixed", x + 5, y + 20, 44, 10, cs::Group | cs::TabStop, {}});
        d.controls.push_back({r.variable, ControlKind::RadioButton, "Variable", x + 5, y + 33, 44, 10, 0, {}});
        d.controls.push_back({-1, ControlKind::Static, "IP Address", x + 52, y + 9, 60, 9, cs::Group, {}});
        // The edit starts 52 units in, so a width of groupW - 57 leaves 5 units before the right
        // side of the box.
        d.controls.push_back({r.fixedEdit, ControlKind::Edit, "", x + 52, y + 19, groupW - 57, 12,
                              cs::ReadOnly | cs::Border | cs::AutoHScroll, {}});
        d.controls.push_back({r.variableEdit, ControlKind::Edit, "", x + 52, y + 32, groupW - 57, 12,
                              cs::ReadOnly | cs::Border | cs::AutoHScroll, {}});
    }
    // At width 582 the page buttons start at 558, clear of the last column, which ends at 549, and
    // stop 6 units short of the dialog's edge.
    const int pageX = cx - 24;
    d.controls.push_back({IDC_PAGE_UP, ControlKind::BitmapButton, "", pageX, 50, 18, 30, cs::TabStop | cs::Group, {}});
    d.controls.push_back({IDC_PAGE_DOWN, ControlKind::BitmapButton, "", pageX, 100, 18, 30, cs::TabStop, {}});
    const int buttonsY = cy - 20;
    if (withHost) {
        d.controls.push_back({-1, ControlKind::Static, "Host COM Port", 9, buttonsY + 2, 56, 9, 0, {}});
        // As in Win32 templates, the height of 120 counts the opened list, not just the closed
        // box.
        d.controls.push_back({IDC_HOST_COM_LIST, ControlKind::ComboBox, "", 68, buttonsY, 50, 120,
                              cs::DropDownList | cs::VScroll | cs::TabStop | cs::Group, {}});
    }
    // Ids 1 and 2 are the Win32 IDOK and IDCANCEL values.
    d.controls.push_back({1, ControlKind::PushButton, "OK", cx - 130, buttonsY, 56, 14, cs::Default | cs::TabStop | cs::Group, {}});
    d.controls.push_back({2, ControlKind::PushButton, "Cancel", cx - 68, buttonsY, 56, 14, cs::TabStop, {}});
    return d;
}

}  // namespace

const DialogTemplate& ComSelect5Template() {
    static const DialogTemplate t = comSelect(IDD_COM_SELECT5, 582, 254, 137, 56, false);
    return t;
}

const DialogTemplate& ComSelect6Template() {
    static const DialogTemplate t = comSelect(IDD_COM_SELECT6, 563, 242, 133, 53, true);
    return t;
}

const DialogTemplate& OrigIpAddressTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_ORIG_IP_ADDRESS;
        d.caption = "Variable IP Address Setting";
        d.fontFace = "Microsoft Sans Serif";
        d.fontPoint = 9;
        d.cx = 275;
        d.cy = 82;
        d.style = plat::ui::ds::SysMenu;
        // The four address edits are 28 wide and start 38 apart, which leaves 10 units for each
        // dot: the first ends at 88, its dot sits at 90 and the next edit starts at 98. They lack
        // ReadOnly, so unlike the edits in the select dialogs they accept typing.
        d.controls = {
            {1773, ControlKind::Static, "Sensor1", 12, 10, 80, 9, 0, {}},
            {-1, ControlKind::Static, "IP Address", 12, 28, 46, 9, 0, {}},
            {1769, ControlKind::Edit, "", 60, 26, 28, 13, cs::Center | cs::Border | cs::TabStop | cs::Group, {}},
            {-1, ControlKind::Static, ".", 90, 28, 6, 9, 0, {}},
            {1770, ControlKind::Edit, "", 98, 26, 28, 13, cs::Center | cs::Border | cs::TabStop, {}},
            {-1, ControlKind::Static, ".", 128, 28, 6, 9, 0, {}},
            {1771, ControlKind::Edit, "", 136, 26, 28, 13, cs::Center | cs::Border | cs::TabStop, {}},
            {-1, ControlKind::Static, ".", 166, 28, 6, 9, 0, {}},
            {1772, ControlKind::Edit, "", 174, 26, 28, 13, cs::Center | cs::Border | cs::TabStop, {}},
            {1029, ControlKind::PushButton, "Default IP Address\nReturn", 12, 50, 90, 24, cs::Multiline | cs::TabStop, {}},
            {1, ControlKind::PushButton, "OK", 150, 58, 54, 14, cs::Default | cs::TabStop, {}},
            {2, ControlKind::PushButton, "Cancel", 212, 58, 54, 14, cs::TabStop, {}},
        };
        return d;
    }();
    return t;
}

}  // namespace res
