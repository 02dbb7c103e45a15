/*
 * Holds sample resource tables as data: a main dialog, two child pages, two menus, a tool bar and
 * a list of prompt strings. Each table is a function-local static built on first call and returned
 * by const reference, so later calls hand out the same object. Menus, tool bar and strings are
 * tied together by the command numbers alone: one number names the same command in all of them.
 * The getters do not call RegisterSampleStrings, so it needs a call of its own before the prompts
 * can be looked up.
 */
#include "resources/sample_dialog.h"

#include "platform/ui/string_table.h"

namespace res {

using namespace plat::ui;
using K = ControlKind;

// The order of entries matters. By the Windows convention cs::Group opens a group that runs to the
// next cs::Group, so Mode A, B and C exclude one another and the combo box after them starts a new
// group. The spin with cs::AutoBuddy attaches to the control just before it, so the count edit
// must stay its direct predecessor. A combo box's height includes its dropped list, which is why
// the box at y 60 with height 60 can have another below it at y 76.
const DialogTemplate& SampleDialogTemplate() {
    static const DialogTemplate t{
        IDD_SAMPLE,
        "Sample Settings",
        "MS Sans Serif",
        8,
        260,
        200,
        ds::SysMenu,
        {
            {IDC_STATIC, K::Static, "&Integer:", 7, 9, 50, 8},
            {IDC_SAMPLE_INT, K::Edit, "", 60, 7, 40, 12, cs::TabStop | cs::Group},
            {IDC_STATIC, K::Static, "Byte:", 7, 25, 50, 8},
            {IDC_SAMPLE_BYTE, K::Edit, "", 60, 23, 40, 12, cs::TabStop},
            {IDC_STATIC, K::Static, "Float:", 7, 41, 50, 8},
            {IDC_SAMPLE_FLOAT, K::Edit, "", 60, 39, 40, 12, cs::TabStop},
            {IDC_STATIC, K::Static, "Double:", 7, 57, 50, 8},
            {IDC_SAMPLE_DOUBLE, K::Edit, "", 60, 55, 60, 12, cs::TabStop},
            {IDC_STATIC, K::Static, "Name:", 7, 73, 50, 8},
            {IDC_SAMPLE_NAME, K::Edit, "", 60, 71, 60, 12, cs::TabStop | cs::AutoHScroll},
            {IDC_STATIC, K::Static, "Percent:", 7, 89, 50, 8},
            {IDC_SAMPLE_PERCENT, K::Edit, "", 60, 87, 40, 12, cs::TabStop},
            {IDC_SAMPLE_ENABLE, K::CheckBox, "&Enable", 7, 105, 60, 10, cs::TabStop},
            {IDC_SAMPLE_GROUP, K::GroupBox, "Mode", 130, 5, 60, 50},
            {IDC_SAMPLE_MODE_A, K::RadioButton, "Mode &A", 136, 16, 50, 10, cs::Group | cs::TabStop},
            {IDC_SAMPLE_MODE_B, K::RadioButton, "Mode &B", 136, 28, 50, 10},
            {IDC_SAMPLE_MODE_C, K::RadioButton, "Mode &C", 136, 40, 50, 10},
            {IDC_SAMPLE_START, K::ComboBox, "", 130, 60, 100, 60, cs::DropDownList | cs::VScroll | cs::TabStop | cs::Group,
             {"only connects", "filament on", "start measurement."}},
            {IDC_SAMPLE_EDITABLE, K::ComboBox, "", 130, 76, 100, 60, cs::TabStop},
            {IDC_SAMPLE_GASES, K::ListBox, "", 196, 5, 58, 50, cs::TabStop | cs::VScroll, {"H2", "He", "N2"}},
            {IDC_SAMPLE_CHANNELS, K::ListView, "", 7, 120, 120, 50, cs::TabStop | cs::Checkboxes | cs::SingleSel},
            {IDC_SAMPLE_LEVEL, K::Slider, "", 130, 95, 100, 15, cs::TabStop},
            {IDC_SAMPLE_COUNT, K::Edit, "", 130, 115, 30, 12, cs::TabStop | cs::Number},
            {IDC_SAMPLE_COUNT_SPIN, K::UpDown, "", 160, 115, 10, 12, cs::AutoBuddy | cs::SetBuddyInt},
            {IDC_SAMPLE_PAGE_UP, K::BitmapButton, "", 236, 95, 18, 30, cs::TabStop},
            {IDC_SAMPLE_HISTORY, K::ScrollBar, "", 130, 145, 100, 10},
            {IDC_SAMPLE_LAMP, K::Static, "", 236, 130, 8, 8, cs::Bitmap},
            {IDC_SAMPLE_PROGRESS, K::Progress, "", 130, 132, 100, 8},
            {IDOK, K::PushButton, "OK", 148, 179, 50, 14, cs::Default | cs::TabStop | cs::Group},
            {IDCANCEL, K::PushButton, "Cancel", 203, 179, 50, 14, cs::TabStop},
        }};
    return t;
}

// ds::Child makes this a page to be placed inside another window, so it has no OK or Cancel of its
// own.
const DialogTemplate& SamplePage1Template() {
    static const DialogTemplate t{IDD_SAMPLE_PAGE1, "First", "MS Sans Serif", 8, 160, 80, ds::Child,
                                  {{IDC_STATIC, K::Static, "Value:", 7, 9, 40, 8},
                                   {IDC_PAGE1_VALUE, K::Edit, "", 50, 7, 40, 12, cs::TabStop}}};
    return t;
}

// Same size and layout as the first page. The edit has a different id, so the values of the two
// pages can be told apart.
const DialogTemplate& SamplePage2Template() {
    static const DialogTemplate t{IDD_SAMPLE_PAGE2, "Second", "MS Sans Serif", 8, 160, 80, ds::Child,
                                  {{IDC_STATIC, K::Static, "Value:", 7, 9, 40, 8},
                                   {IDC_PAGE2_VALUE, K::Edit, "", 50, 7, 40, 12, cs::TabStop}}};
    return t;
}

// The 0 in front of "&File" marks a popup, which opens a submenu and has no command. The text
// after the tab only displays a shortcut; this table does not bind the key.
const MenuTemplate& SampleMenu() {
    static const MenuTemplate m{IDR_SAMPLE_MENU,
                                {{0, "&File", {{ID_SAMPLE_OPEN, "&Open...\tCtrl+O"}, MenuItem::Separator(), {ID_SAMPLE_EXIT, "E&xit"}}}}};
    return m;
}

// Repeats the File popup of SampleMenu with the same command numbers, so one handler serves both
// menus, and adds the Measure popup.
const MenuTemplate& SampleChildMenu() {
    static const MenuTemplate m{
        IDR_SAMPLE_CHILD_MENU,
        {{0, "&File", {{ID_SAMPLE_OPEN, "&Open...\tCtrl+O"}, MenuItem::Separator(), {ID_SAMPLE_EXIT, "E&xit"}}},
         {0,
          "&Measure",
          {{ID_SAMPLE_START, "&Start\tS"}, {ID_SAMPLE_STOP, "S&top"}, MenuItem::Separator(),
           {ID_SAMPLE_VIEW_SCAN, "S&can"}, {ID_SAMPLE_VIEW_TREND, "&Trend"}, {ID_SAMPLE_MARK, "&Mark"}}}}};
    return m;
}

// Scan and Trend share a check group, and tbs::NoneChecked also allows neither to be pressed. The
// separator has command 0, so it can't be mistaken for a button.
const ToolBarTemplate& SampleToolBar() {
    static const ToolBarTemplate t{IDR_SAMPLE_TOOLBAR,
                                   "Sample",
                                   16,
                                   15,
                                   {{ID_SAMPLE_START, "Start"},
                                    {ID_SAMPLE_STOP, "Stop"},
                                    {0, "", -1, tbs::Separator},
                                    {ID_SAMPLE_VIEW_SCAN, "Scan", -1, tbs::Check | tbs::Group | tbs::NoneChecked},
                                    {ID_SAMPLE_VIEW_TREND, "Trend", -1, tbs::Check | tbs::Group | tbs::NoneChecked}}};
    return t;
}

// Each text holds two parts split by the newline: the status prompt, then the tool tip. For
// ID_SAMPLE_START these are "Starts the measurement." and "Start". ID_SAMPLE_MARK and
// ID_SAMPLE_EXIT have no entry here.
void RegisterSampleStrings() {
    RegisterStrings({
        {ID_SAMPLE_OPEN, "Opens a data file.\nOpen"},
        {ID_SAMPLE_START, "Starts the measurement.\nStart"},
        {ID_SAMPLE_STOP, "Stops the measurement.\nStop"},
        {ID_SAMPLE_VIEW_SCAN, "Shows the scan graph.\nScan"},
        {ID_SAMPLE_VIEW_TREND, "Shows the trend graph.\nTrend"},
    });
}

}  // namespace res
