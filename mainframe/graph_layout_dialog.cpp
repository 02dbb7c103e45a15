// "Setting Layout" and "Layout Set" (see graph_layout_dialog.h).
#include "mainframe/graph_layout_dialog.h"

#include <QTabBar>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "mainframe/graph_layout.h"
#include "platform/core/cformat.h"
#include "platform/core/ini_file.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/list_view_extras.h"
#include "platform/ui/prompts.h"
#include "platform/ui/window_hooks.h"
#include "view/set_line_dialog.h"

namespace mf {

using plat::ui::ControlKind;
using plat::ui::DataExchange;
using plat::ui::DialogTemplate;
using plat::ui::Notification;
namespace cs = plat::ui::cs;

namespace {

// AutoBuddy ties a spin control to the control created just before it, so each UpDown in the
// template has to follow its own edit directly.
constexpr unsigned kSpin = cs::AutoBuddy | cs::SetBuddyInt | cs::Right;
// The position in this table is the value stored under H_SCALE, 5 for "15min" for example.
// Reordering the texts would change the meaning of layouts already saved.
constexpr const char* kWidths[18] = {"30sec", "1min",   "2min",    "5min", "10min", "15min",  "30min",  "1hour",  "2hours",
                                     "5hours", "10hours", "1day", "3days", "7days", "15days", "30days", "60days", "90days"};
// The index is the sub data number, 0 to 3, which also serves as the range number for rangeFirst
// and rangeLog. The order has to match the radio buttons in the template.
constexpr int kSubRadios[4] = {IDC_SUB_NONE, IDC_SUB_TP, IDC_SUB_ANA1, IDC_SUB_ANA2};
// One set of controls serves all four axis ranges in turn. They are enabled and disabled together,
// and loadRange and storeRange decide whose numbers they hold.
constexpr int kRangeControls[] = {IDC_TOP_MANTISSA,     IDC_TOP_EXPONENT,        IDC_BOTTOM_MANTISSA,
                                  IDC_BOTTOM_EXPONENT,  IDC_SPIN_TOP_MANTISSA,   IDC_SPIN_TOP_EXPONENT,
                                  IDC_SPIN_BOTTOM_MANTISSA, IDC_SPIN_BOTTOM_EXPONENT, IDC_SCALE_LOG,
                                  IDC_SCALE_LINEAR};
constexpr COLORREF kGrey = plat::ui::RGB(170, 170, 170);

const DialogTemplate& layoutTemplate() {
    // Built and registered once, at the first call; later dialogs share the same template by
    // reference.
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_GRAPH_LAYOUT;
        d.caption = kLayoutCaption;
        d.cx = 520;
        d.cy = 330;
        auto& c = d.controls;
        c.push_back({-1, ControlKind::Static, "Holizon maximum(X)", 14, 18, 70, 8});
        c.push_back({IDC_MATRIX_X, ControlKind::Edit, "", 86, 16, 24, 12, cs::TabStop | cs::Border});
        c.push_back({-1, ControlKind::Static, "Vertical maximum(Y)", 14, 34, 70, 8});
        c.push_back({IDC_MATRIX_Y, ControlKind::Edit, "", 86, 32, 24, 12, cs::TabStop | cs::Border});
        c.push_back({IDC_SET_MATRIX, ControlKind::PushButton, "Set", 116, 24, 30, 14, cs::TabStop});
        c.push_back({-1, ControlKind::GroupBox, "Matrix", 8, 6, 146, 46});
        c.push_back({-1, ControlKind::Static, "Sensor(Ch Name)            X   Y  Disp Connect", 8, 58, 250, 8});
        c.push_back({IDC_SENSOR_LIST, ControlKind::ListBox, "", 8, 68, 250, 100, cs::TabStop | cs::Border | cs::VScroll});
        c.push_back({IDC_PREVIEW, ControlKind::Static, "", 266, 8, 244, 160, cs::Sunken});
        // The 32 labels start hidden on one spot, the corner of the preview. placeSensorLabels
        // gives each its cell and shows it.
        for (int n = 1; n <= 32; ++n)
            c.push_back({IDC_SENSOR_LABEL_FIRST + n - 1, ControlKind::Static, "", 266, 8, 30, 20,
                         cs::Center | cs::Border | cs::Hidden});
        c.push_back({IDC_COMMON_SETTING, ControlKind::CheckBox, "Common Setting", 8, 176, 80, 10, cs::TabStop});
        c.push_back({-1, ControlKind::Static, "X axis", 100, 177, 30, 8});
        c.push_back({IDC_X_AXIS, ControlKind::ComboBox, "", 130, 175, 60, 120, cs::DropDownList | cs::VScroll | cs::TabStop});
        // cs::Group starts the radio group here and the next control with it, the group box, ends
        // it. The buttons between have to keep the order None, TP, Ana1, Ana2, since the exchange
        // reads the choice as an index.
        c.push_back({IDC_SUB_NONE, ControlKind::RadioButton, "Non", 16, 220, 30, 10, cs::Group | cs::TabStop | cs::Hidden});
        c.push_back({IDC_SUB_TP, ControlKind::RadioButton, "TP", 50, 220, 30, 10, cs::Hidden});
        c.push_back({IDC_SUB_ANA1, ControlKind::RadioButton, "Ana1", 84, 220, 30, 10, cs::Hidden});
        c.push_back({IDC_SUB_ANA2, ControlKind::RadioButton, "Ana2", 118, 220, 30, 10, cs::Hidden});
        c.push_back({IDC_SUB_GROUP, ControlKind::GroupBox, "Sub data", 10, 210, 144, 24, cs::Hidden | cs::Group});
        c.push_back({-1, ControlKind::Static, "Max of Y axis", 16, 244, 46, 8});
        c.push_back({IDC_TOP_MANTISSA, ControlKind::Edit, "", 64, 242, 20, 12, cs::Number | cs::TabStop | cs::Border});
        c.push_back({IDC_SPIN_TOP_MANTISSA, ControlKind::UpDown, "", 84, 242, 10, 12, kSpin});
        c.push_back({-1, ControlKind::Static, " x 10", 96, 244, 18, 8});
        // Unlike the mantissa edits, this one goes without cs::Number: that style takes digits
        // only and would refuse the minus sign of an exponent such as -15.
        c.push_back({IDC_TOP_EXPONENT, ControlKind::Edit, "", 116, 238, 24, 12, cs::TabStop | cs::Border});
        c.push_back({IDC_SPIN_TOP_EXPONENT, ControlKind::UpDown, "", 140, 238, 10, 12, kSpin});
        c.push_back({-1, ControlKind::Static, "Min of Y axis", 16, 266, 46, 8});
        c.push_back({IDC_BOTTOM_MANTISSA, ControlKind::Edit, "", 64, 264, 20, 12, cs::Number | cs::TabStop | cs::Border});
        c.push_back({IDC_SPIN_BOTTOM_MANTISSA, ControlKind::UpDown, "", 84, 264, 10, 12, kSpin});
        c.push_back({-1, ControlKind::Static, " x 10", 96, 266, 18, 8});
        c.push_back({IDC_BOTTOM_EXPONENT, ControlKind::Edit, "", 116, 260, 24, 12, cs::TabStop | cs::Border});
        c.push_back({IDC_SPIN_BOTTOM_EXPONENT, ControlKind::UpDown, "", 140, 260, 10, 12, kSpin});
        c.push_back({IDC_SCALE_LOG, ControlKind::RadioButton, "L&OG", 20, 292, 34, 10, cs::Group | cs::TabStop});
        c.push_back({IDC_SCALE_LINEAR, ControlKind::RadioButton, "L&INEAR", 60, 292, 40, 10});
        c.push_back({-1, ControlKind::GroupBox, "Scale of Y axis", 10, 282, 144, 24, cs::Group});
        const unsigned list = cs::TabStop | cs::Border | cs::FullRowSelect | cs::SingleSel | cs::ShowSelAlways;
        // Both trace lists fill the same rectangle and only one is visible at a time. Just this
        // one has check boxes, so it is where a trace is switched on or off.
        c.push_back({IDC_ALL_TRACES, ControlKind::ListView, "", 266, 176, 150, 130, list | cs::Checkboxes});
        c.push_back({IDC_SHOWN_TRACES, ControlKind::ListView, "", 266, 176, 150, 130, list | cs::Hidden});
        c.push_back({plat::ui::IDOK, ControlKind::PushButton, "OK", 440, 270, 60, 14, cs::Default | cs::TabStop});
        c.push_back({plat::ui::IDCANCEL, ControlKind::PushButton, "Cancel", 440, 290, 60, 14, cs::TabStop});
        plat::ui::RegisterDialogTemplate(d);
        return d;
    }();
    return t;
}

const DialogTemplate& layoutSetTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = IDD_LAYOUT_SET;
        d.caption = "Layout Set";
        d.cx = 150;
        d.cy = 80;
        auto& c = d.controls;
        c.push_back({IDC_ENABLE_DISPLAY, ControlKind::CheckBox, "Enable Display", 10, 8, 80, 10, cs::TabStop});
        c.push_back({-1, ControlKind::Static, "X", 10, 28, 10, 8});
        c.push_back({IDC_CELL_X, ControlKind::Edit, "", 24, 26, 30, 12, cs::Number | cs::TabStop | cs::Border});
        c.push_back({-1, ControlKind::Static, "Y", 64, 28, 10, 8});
        c.push_back({IDC_CELL_Y, ControlKind::Edit, "", 78, 26, 30, 12, cs::Number | cs::TabStop | cs::Border});
        c.push_back({plat::ui::IDOK, ControlKind::PushButton, "OK", 20, 56, 50, 14, cs::Default | cs::TabStop});
        c.push_back({plat::ui::IDCANCEL, ControlKind::PushButton, "Cancel", 80, 56, 50, 14, cs::TabStop});
        plat::ui::RegisterDialogTemplate(d);
        return d;
    }();
    return t;
}

void layoutBox(const std::string& text, unsigned type = plat::ui::MB_ICONINFORMATION) {
    plat::ui::MessageBox(text, kLayoutCaption, type);
}

// The [COMMON] index of the first value (bottom mantissa) of range `which`.
int rangeFirst(int which) {
    // Ranges 1 to 3 are read as blocks of four values in a row: bottom mantissa, bottom exponent,
    // top mantissa, top exponent. Range 2 thus starts at BOTTOM_TP_1 + 4. Range 0, the partial
    // pressure, has a start of its own.
    return which == 0 ? LayoutMatrix::BOTTOM_PARTIAL_1 : LayoutMatrix::BOTTOM_TP_1 + 4 * (std::clamp(which, 1, 3) - 1);
}
// The log flags of ranges 1 to 3 lie side by side in the same order, so range 3 uses LOG_TP + 2.
int rangeLog(int which) { return which == 0 ? LayoutMatrix::LOG : LayoutMatrix::LOG_TP + std::clamp(which, 1, 3) - 1; }

// The edge of cell `index` (1-based) of cells `size` wide from `origin`. A
// stored cell far beyond the grid lies off every screen, never past what
// a coordinate can hold.
int cellEdge(int origin, int size, int index) {
    // The sum is made in long long because a size times a stored index can exceed an int. With
    // origin 266 and cells of 60, index 3 gives 266 + 60 * 2 = 386.
    constexpr long long kFar = 1 << 24;
    const long long edge = (long long)origin + (long long)size * ((long long)index - 1);
    return int(std::clamp(edge, -kFar, kFar));
}

}  // namespace

std::string LayoutTraceName(const CVarnixMVXApp& app, int index) {
    char buf[48];
    if (index >= 0 && index < 300) {
        const int mass = index + 1;
        // strnlen stops at the field's size, so a gas name that fills it without a terminator is
        // not read beyond it. An empty name falls back to the mass number: index 17 then gives
        // "18" padded to six characters.
        std::string name(app.GasNames[mass], strnlen(app.GasNames[mass], kGasNameBytes));
        if (name.empty()) name = std::to_string(mass);
        std::snprintf(buf, sizeof buf, "%-6s", name.c_str());
        return buf;
    }
    if (index == 300) return "SubData";
    if (index == 301) return "TP fromHost";
    if (index >= 302 && index <= 309) return "Reserve";
    // Numbering starts after the reserved entries: index 310 is "Calc1" and index 409 is
    // "Calc100".
    std::snprintf(buf, sizeof buf, "Calc%ld", long(index - 309));
    return buf;
}

std::string SensorListLine(int sensor, const std::string& chamber, int column, int row, int shown, int connected) {
    char buf[96];
    // The widths keep the columns under the heading text of the template. A chamber name longer
    // than 15 characters is not cut by its field and moves the columns after it; snprintf bounds
    // the whole line to the buffer.
    std::snprintf(buf, sizeof buf, "Sensor%2d %-15s %3d %3d %4s %4s", sensor, chamber.c_str(), column, row,
                  shown ? "On " : "Off", connected ? "On " : "Off");
    return buf;
}

// ---------------------------------------------------------------- Layout Set

CDlgSetGraphLayoutSub::CDlgSetGraphLayoutSub(QWidget* parent) : Dialog(layoutSetTemplate(), parent) {}

// The cell numbers get no range check here, since their limits depend on the matrix. OnOK checks
// them against MaxColumns and MaxRows, which the caller has to set before DoModal.
void CDlgSetGraphLayoutSub::DoDataExchange(DataExchange& dx) {
    dx.Check(IDC_ENABLE_DISPLAY, Shown);
    dx.Text(IDC_CELL_X, Column);
    dx.Text(IDC_CELL_Y, Row);
}

// Both numbers have to lie inside the matrix even when "Enable Display" is off. On a bad one the
// dialog stays open with the cursor in the edit concerned.
void CDlgSetGraphLayoutSub::OnOK() {
    if (!UpdateData(true)) return;
    if (Column < 1 || Column > MaxColumns) {
        plat::ui::MessageBox(plat::cformat("Enter a number from 1 to %d in X", MaxColumns), "Layout Set");
        GotoDlgCtrl(IDC_CELL_X);
        return;
    }
    if (Row < 1 || Row > MaxRows) {
        plat::ui::MessageBox(plat::cformat("Enter a number from 1 to %d in Y", MaxRows), "Layout Set");
        GotoDlgCtrl(IDC_CELL_Y);
        return;
    }
    EndDialog(plat::ui::IDOK);
}

// ---------------------------------------------------------------- Setting Layout

CDlgSetGraphLayout::CDlgSetGraphLayout(CVarnixMVXApp& app, const std::string& path, QWidget* parent)
    : Dialog(layoutTemplate(), parent), app_(app), path_(path) {
    // Handlers are attached once here, while OnInitDialog runs at every opening of the same object
    // and resets only what they work on.
    OnNotify(IDC_SET_MATRIX, Notification::Clicked, [this](plat::ui::NotifyInfo&) { OnSetMatrix(); });
    OnNotify(IDC_SENSOR_LIST, Notification::DoubleClicked, [this](plat::ui::NotifyInfo&) { OnSensorListDblClk(); });
    OnNotify(IDC_COMMON_SETTING, Notification::Clicked, [this](plat::ui::NotifyInfo&) { OnCommonSetting(); });
    for (int id : kSubRadios)
        OnNotify(id, Notification::Clicked, [this](plat::ui::NotifyInfo&) { OnSubDataRadio(); });
    OnNotify(IDC_ALL_TRACES, Notification::ItemChanged, [this](plat::ui::NotifyInfo& n) { onTraceItemChanged(n.item); });
    for (int id : {IDC_ALL_TRACES, IDC_SHOWN_TRACES}) {
        OnNotify(id, Notification::ColumnClick, [this](plat::ui::NotifyInfo&) { OnTraceColumnClick(); });
        // The list's id goes along by value because a row means different things in the two lists:
        // the trace itself in the full one, an index into shownRows_ in the other.
        OnNotify(id, Notification::ItemDblClick, [this, id](plat::ui::NotifyInfo& n) { OnTraceDblClk(id, n.item); });
    }
}

// Covers the edits of the range on screen, the scale and the sub data choice. Each handler that
// reads the dialog through here stops when a number is out of range. The matrix edits are not part
// of it; OnSetMatrix reads them itself.
void CDlgSetGraphLayout::DoDataExchange(DataExchange& dx) {
    dx.Check(IDC_COMMON_SETTING, common_);
    dx.Text(IDC_TOP_MANTISSA, topMantissa_);
    dx.MinMaxInt(IDC_TOP_MANTISSA, topMantissa_, 1, 9);
    dx.Text(IDC_TOP_EXPONENT, topExponent_);
    dx.MinMaxInt(IDC_TOP_EXPONENT, topExponent_, -15, 5);
    dx.Text(IDC_BOTTOM_MANTISSA, bottomMantissa_);
    dx.MinMaxInt(IDC_BOTTOM_MANTISSA, bottomMantissa_, 1, 9);
    dx.Text(IDC_BOTTOM_EXPONENT, bottomExponent_);
    dx.MinMaxInt(IDC_BOTTOM_EXPONENT, bottomExponent_, -15, 5);
    // The index counts from the LOG button, so scale_ is 0 for log and 1 for linear, the reverse
    // of the stored flag.
    dx.Radio(IDC_SCALE_LOG, scale_);
    dx.Radio(IDC_SUB_NONE, subData_);
}

bool CDlgSetGraphLayout::OnInitDialog() {
    Dialog::OnInitDialog();
    matrixX_ = Layout.X;
    matrixY_ = Layout.Y;
    SetDlgItemInt(IDC_MATRIX_X, matrixX_);
    SetDlgItemInt(IDC_MATRIX_Y, matrixY_);
    dragging_ = 0;
    for (int n = 1; n <= 32; ++n) {
        SetDlgItemText(IDC_SENSOR_LABEL_FIRST + n - 1,
                       plat::cformat("Sensor%d\n%s", n, app_.ChamberNames[std::size_t(n)].c_str()));
        QWidget* label = GetDlgItem(IDC_SENSOR_LABEL_FIRST + n - 1);
        if (Connected[std::size_t(n)])
            plat::ui::SetControlColors(label, std::nullopt, plat::ui::RGB(0, 255, 0));
        else
            plat::ui::ResetControlColors(label);   // a sensor gone since the last opening loses its green
    }
    fillSensorList();
    placeSensorLabels();
    // Presses, moves and releases over the preview and its labels (which
    // leave the mouse to the surface) drive the dragging of a label.
    using plat::ui::MouseMessage;
    plat::ui::SetMouseHandler(Surface(), MouseMessage::LButtonDown,
                              [this](plat::ui::UINT, plat::ui::Point p) { OnLButtonDown(p); });
    plat::ui::SetMouseHandler(Surface(), MouseMessage::MouseMove,
                              [this](plat::ui::UINT, plat::ui::Point p) { OnMouseMove(p); });
    plat::ui::SetMouseHandler(Surface(), MouseMessage::LButtonUp,
                              [this](plat::ui::UINT, plat::ui::Point p) { OnLButtonUp(p); });
    // Everything below is filled anew, so the dialog can be opened again.
    ResetContent(IDC_X_AXIS);
    for (const char* w : kWidths) AddString(IDC_X_AXIS, w);
    SetCurSel(IDC_X_AXIS, Layout.CommonValue[LayoutMatrix::H_SCALE]);
    for (int id : {IDC_SPIN_TOP_MANTISSA, IDC_SPIN_BOTTOM_MANTISSA}) SetRange(id, 1, 9);
    for (int id : {IDC_SPIN_TOP_EXPONENT, IDC_SPIN_BOTTOM_EXPONENT}) SetRange(id, -15, 5);
    // The two tabs: a bar over the range controls, made at the first opening.
    if (!tabBar_) {
        // The surface is the parent, so Qt deletes the bar along with it.
        tabBar_ = new QTabBar(Surface());
        tabBar_->addTab("Partial pressure");
        tabBar_->addTab("Sub data");
        const plat::ui::Rect r = MapDialogRect({10, 194, 154, 208});
        tabBar_->setGeometry(r.left, r.top, r.Width(), r.Height());
        AddRuntimeControl(IDC_LAYOUT_TAB, tabBar_);
        // Connected only after the tabs exist: adding the first tab to an empty bar already emits
        // currentChanged, which would run SelectTab in the middle of the set-up.
        connect(tabBar_, &QTabBar::currentChanged, this, [this](int i) { SelectTab(i); });
        tabBar_->show();
    } else {
        // Without the blocker, going back to the first tab would call SelectTab while tab_ still
        // has its value from the last opening, and the old edits would be stored into the new
        // layout.
        QSignalBlocker block(tabBar_);
        tabBar_->setCurrentIndex(0);
    }
    tab_ = 0;
    for (int id : kSubRadios) ShowDlgItem(id, false);
    ShowDlgItem(IDC_SUB_GROUP, false);
    // Clamped because the value later indexes kSubRadios and kSubMessages, and a stored number can
    // be anything.
    subData_ = std::clamp(Layout.CommonValue[LayoutMatrix::SUB_DATA], 0, 3);
    // shownSub_ names the sub range whose numbers the edits hold, and 0 means none. It can lag
    // behind subData_, which changes as soon as a radio button is read.
    shownSub_ = subData_;
    common_ = Layout.CommonValue[LayoutMatrix::COMMON_SET] != 0;
    // loadRange fills only the members; the UpdateData(false) after it shows them together with
    // the flags set above.
    loadRange(0);
    UpdateData(false);
    enableCommonControls(common_ != 0);
    // Trace lists.
    for (int id : {IDC_ALL_TRACES, IDC_SHOWN_TRACES}) {
        LvSetColumns(id, {{"Trend", 70}, {"", 30}});
        // The callback reads Layout each time a cell is painted, so a new colour or bold flag
        // needs a repaint but no change to the rows.
        plat::ui::LvSetColorCallback(*this, id, [this, id](int item, int column, bool selected) {
            const int t = id == IDC_ALL_TRACES ? item
                                               : (item >= 0 && item < int(shownRows_.size()) ? shownRows_[std::size_t(item)] : -1);
            plat::ui::CellColors c;
            if (t < 0 || t >= kLayoutTraces) return c;
            if (column == 0) {
                c.text = plat::ui::RGB(0, 0, 0);
                c.back = selected ? kGrey : plat::ui::RGB(255, 255, 255);
            } else {
                const COLORREF colour = COLORREF(std::uint32_t(Layout.TraceColor[std::size_t(t)]) & 0xffffffu);
                c.back = colour;
                // The "B" of a bold trace is drawn in the complement of its colour, 0xffff00 on
                // 0x0000ff for example. Otherwise text and background are equal and the letter
                // vanishes.
                c.text = Layout.TraceBold[std::size_t(t)] ? (colour ^ 0xffffffu) : colour;
            }
            return c;
        });
    }
    // While this is set, onTraceItemChanged ignores the notifications the check marks below cause.
    // Without it the shown list could be rebuilt for row after row; it is filled once afterwards
    // instead.
    filling_ = true;
    if (LvItemCount(IDC_ALL_TRACES) == kLayoutTraces) {
        // Opened again: the rows stay, a renamed gas is renamed in place.
        for (int i = 0; i < kLayoutTraces; ++i) {
            const std::string name = LayoutTraceName(app_, i);
            if (LvGetItemText(IDC_ALL_TRACES, i, 0) != name) LvSetItemText(IDC_ALL_TRACES, i, 0, name);
        }
    } else {
        std::vector<std::vector<std::string>> rows;
        rows.reserve(kLayoutTraces);
        for (int i = 0; i < kLayoutTraces; ++i) rows.push_back({LayoutTraceName(app_, i), "B"});
        LvDeleteAllItems(IDC_ALL_TRACES);
        LvAppendItems(IDC_ALL_TRACES, rows);
    }
    for (int i = 0; i < kLayoutTraces; ++i) LvSetCheck(IDC_ALL_TRACES, i, Layout.TraceShown[std::size_t(i)] != 0);
    filling_ = false;
    fillDisplayedTraceList();
    ShowDlgItem(IDC_ALL_TRACES, true);
    ShowDlgItem(IDC_SHOWN_TRACES, false);
    return true;
}

// Row r stands for sensor r + 1, and OnSensorListDblClk counts on this, so sensors that are not
// shown keep their line too.
void CDlgSetGraphLayout::fillSensorList() {
    ResetContent(IDC_SENSOR_LIST);
    for (int n = 1; n <= 32; ++n) {
        const std::size_t u = std::size_t(n);
        AddString(IDC_SENSOR_LIST, SensorListLine(n, app_.ChamberNames[u], Layout.SensorX[u], Layout.SensorY[u],
                                                  Layout.DispEnable[u], Connected[u]));
    }
}

plat::ui::Rect CDlgSetGraphLayout::PreviewRect() const { return GetDlgItemRect(IDC_PREVIEW); }

bool CDlgSetGraphLayout::cellSize(int& w, int& h) const {
    const plat::ui::Rect p = PreviewRect();
    // A stored count of 0 or less is taken as 1, which avoids a division by zero. The division
    // drops the remainder: 244 pixels over 5 columns give 48 each and leave a strip of 4 at the
    // right.
    w = p.Width() / std::max(Layout.X, 1);
    h = p.Height() / std::max(Layout.Y, 1);
    // Cells under one pixel (a huge stored grid) take no label and no drop.
    return w >= 1 && h >= 1;
}

plat::ui::Rect CDlgSetGraphLayout::LabelRect(int n) const {
    const int id = IDC_SENSOR_LABEL_FIRST + n - 1;
    // A hidden label gives an empty rectangle, which OnLButtonDown passes over, so it cannot be
    // picked up at its old place.
    return IsDlgItemVisible(id) ? GetDlgItemRect(id) : plat::ui::Rect{};
}

void CDlgSetGraphLayout::placeSensorLabels() {
    const plat::ui::Rect p = PreviewRect();
    int w = 0, h = 0;
    const bool cells = cellSize(w, h);
    // Every label is either placed from Layout or hidden, whatever its position before. That is
    // why a drag can be undone just by calling this method.
    for (int n = 1; n <= 32; ++n) {
        const std::size_t u = std::size_t(n);
        const int id = IDC_SENSOR_LABEL_FIRST + n - 1;
        const int c = Layout.SensorX[u], r = Layout.SensorY[u];
        if (!cells || !Layout.DispEnable[u] || c < 1 || r < 1) {
            ShowDlgItem(id, false);
            continue;
        }
        const int left = cellEdge(p.left, w, c), top = cellEdge(p.top, h, r);
        MoveDlgItem(id, {left, top, left + w, top + h});
        ShowDlgItem(id, true);
    }
    update();
}

void CDlgSetGraphLayout::OnSetMatrix() {
    // Reads the typed settings into the members first, because the UpdateData(false) at the end
    // writes the members back over the controls.
    if (!UpdateData(true)) return;
    const long long x = plat::LeadingInt(GetDlgItemText(IDC_MATRIX_X));
    const long long y = plat::LeadingInt(GetDlgItemText(IDC_MATRIX_Y));
    // Each count at least 1 and the product (no overflow) at most 32.
    if (x < 1 || y < 1 || x * y > 32) {
        layoutBox("[X x Y] is 1 to 32");
        return;
    }
    Layout.X = int(x);
    Layout.Y = int(y);
    // Cells are dealt out row by row in sensor order. With X = 4 and Y = 3, sensor 6 (i = 5) gets
    // column 2 and row 2, and sensors 13 to 32 get cell 0, 0 and are switched off.
    for (int i = 0; i < 32; ++i) {
        const std::size_t u = std::size_t(i + 1);
        const bool in = i < x * y;
        Layout.SensorX[u] = in ? int(i % x) + 1 : 0;
        Layout.SensorY[u] = in ? int(i / x) + 1 : 0;
        Layout.DispEnable[u] = in ? 1 : 0;
    }
    fillSensorList();
    placeSensorLabels();
    UpdateData(false);
}

void CDlgSetGraphLayout::OnSensorListDblClk() {
    const int sel = GetCurSel(IDC_SENSOR_LIST);
    if (sel < 0 || sel >= 32) return;
    const int n = sel + 1;
    const std::size_t u = std::size_t(n);
    CDlgSetGraphLayoutSub sub(this);
    sub.Column = Layout.SensorX[u];
    sub.Row = Layout.SensorY[u];
    sub.Shown = Layout.DispEnable[u];
    sub.MaxColumns = Layout.X;
    sub.MaxRows = Layout.Y;
    if (sub.DoModal() != plat::ui::IDOK) return;
    // A shown sensor already in the chosen cell trades places with this one. When this sensor is
    // being switched off nothing is displaced, so a hidden sensor may hold the same cell as a
    // shown one.
    if (sub.Shown) {
        for (int m = 1; m <= 32; ++m) {
            const std::size_t v = std::size_t(m);
            if (m == n || !Layout.DispEnable[v] || Layout.SensorX[v] != sub.Column || Layout.SensorY[v] != sub.Row)
                continue;
            // Takes the old cell of sensor n, so this has to happen before the new one is stored
            // below.
            Layout.SensorX[v] = Layout.SensorX[u];
            Layout.SensorY[v] = Layout.SensorY[u];
            // Displaced into no cell: it cannot be shown.
            if (Layout.SensorX[v] < 1 || Layout.SensorY[v] < 1) Layout.DispEnable[v] = 0;
        }
    }
    Layout.SensorX[u] = sub.Column;
    Layout.SensorY[u] = sub.Row;
    Layout.DispEnable[u] = sub.Shown != 0;
    fillSensorList();
    placeSensorLabels();
    UpdateData(false);
}

void CDlgSetGraphLayout::OnLButtonDown(plat::ui::Point p) {
    // Where labels overlap, the sensor with the lowest number is picked up. A press beside all
    // labels starts no drag.
    for (int n = 1; n <= 32; ++n) {
        if (!Layout.DispEnable[std::size_t(n)]) continue;
        const plat::ui::Rect r = LabelRect(n);
        if (r.IsRectEmpty() || !r.PtInRect(p)) continue;
        dragging_ = n;
        dragStart_ = p;
        // A release anywhere, also outside the dialog, ends the drag.
        plat::ui::SetCapture(Surface());
        return;
    }
}

void CDlgSetGraphLayout::OnDestroy() {
    // Ended in the middle of a drag: the capture goes with the window.
    dragging_ = 0;
    // The capture is released only when this dialog's surface holds it; another window's capture
    // is left alone.
    if (plat::ui::GetCapture() == Surface())
        plat::ui::ReleaseCapture();
    // The kept window holds no rows of this layout while closed: the next
    // opening fills the shown traces anew from its own layout.
    LvDeleteAllItems(IDC_SHOWN_TRACES);
    // Emptied together with the list rows, since each row number is an index into this vector.
    shownRows_ = {};
}

// Moves only the label on screen; Layout keeps the old cell until OnLButtonUp accepts the drop.
void CDlgSetGraphLayout::OnMouseMove(plat::ui::Point p) {
    if (!dragging_) return;
    const std::size_t u = std::size_t(dragging_);
    int w = 0, h = 0;
    if (!cellSize(w, h)) return;
    const plat::ui::Rect pr = PreviewRect();
    // The label's cell moved by as far as the mouse went.
    const int left = cellEdge(cellEdge(pr.left, w, Layout.SensorX[u]), p.x - dragStart_.x, 2);
    // Index 2 makes cellEdge add the mouse's distance exactly once: an edge at 326 and a move of
    // 15 give 326 + 15 * (2 - 1) = 341, within the same limits as any other edge.
    const int top = cellEdge(cellEdge(pr.top, h, Layout.SensorY[u]), p.y - dragStart_.y, 2);
    MoveDlgItem(IDC_SENSOR_LABEL_FIRST + dragging_ - 1, {left, top, left + w, top + h});
}

void CDlgSetGraphLayout::OnLButtonUp(plat::ui::Point p) {
    if (!dragging_) return;
    const int n = dragging_;
    // Cleared before the capture is released and before a message box can open, so mouse moves
    // arriving meanwhile drag nothing.
    dragging_ = 0;
    if (plat::ui::GetCapture() == Surface())
        plat::ui::ReleaseCapture();
    const std::size_t u = std::size_t(n);
    const plat::ui::Rect pr = PreviewRect();
    int w = 0, h = 0;
    // A drop outside the preview puts the label back in its cell. The test also ensures that the
    // offsets below are not negative and that neither divisor is zero.
    if (!pr.PtInRect(p) || !cellSize(w, h)) {
        placeSensorLabels();
        return;
    }
    // Cells count from 1: with a width of 60, a drop 125 pixels from the left edge is in column
    // 125 / 60 + 1 = 3.
    const int c = (p.x - pr.left) / w + 1, r = (p.y - pr.top) / h + 1;
    if (c > Layout.X || r > Layout.Y) {
        // The strip right of or below the last cell.
        layoutBox("Application Error!!!");
        placeSensorLabels();
        return;
    }
    // The sensor shown in the target cell gets the old cell of the dragged one, before that is
    // overwritten. This needs no test for a cell below 1, as only a visible label can be dragged
    // and those have a valid cell.
    for (int m = 1; m <= 32; ++m) {
        const std::size_t v = std::size_t(m);
        if (m == n || !Layout.DispEnable[v] || Layout.SensorX[v] != c || Layout.SensorY[v] != r) continue;
        Layout.SensorX[v] = Layout.SensorX[u];
        Layout.SensorY[v] = Layout.SensorY[u];
    }
    Layout.SensorX[u] = c;
    Layout.SensorY[u] = r;
    fillSensorList();
    placeSensorLabels();
    UpdateData(false);
}

void CDlgSetGraphLayout::enableCommonControls(bool on) {
    EnableDlgItem(IDC_X_AXIS, on);
    for (int id : kRangeControls) EnableDlgItem(id, on);
    EnableDlgItem(IDC_LAYOUT_TAB, on);
    for (int id : kSubRadios) EnableDlgItem(id, on);
    EnableDlgItem(IDC_SUB_GROUP, on);
    // Has to come last: the loop above enabled the range controls, and with sub data None they
    // must be disabled again, which showSubAxisRange does.
    if (on && tab_ == 1) showSubAxisRange();
}

void CDlgSetGraphLayout::OnCommonSetting() {
    // On a failed read common_ is not acted on and the controls stay enabled or disabled as they
    // were.
    if (!UpdateData(true)) return;
    enableCommonControls(common_ != 0);
}

void CDlgSetGraphLayout::loadRange(int which) {
    // A stored value beyond the edits' reach is shown at its nearest limit,
    // so that it cannot lock every handler of the dialog.
    const auto& v = Layout.CommonValue;
    // Fills the members only, so the caller has to follow with UpdateData(false). The stored flag
    // is nonzero for log, which becomes radio index 0.
    const int f = rangeFirst(which);
    bottomMantissa_ = std::clamp(v[std::size_t(f)], 1, 9);
    bottomExponent_ = std::clamp(v[std::size_t(f + 1)], -15, 5);
    topMantissa_ = std::clamp(v[std::size_t(f + 2)], 1, 9);
    topExponent_ = std::clamp(v[std::size_t(f + 3)], -15, 5);
    scale_ = v[std::size_t(rangeLog(which))] ? 0 : 1;
}

// The reverse of loadRange. It writes whatever the members hold, so the caller has to have read
// the edits with UpdateData(true) and has to name the range they belong to.
void CDlgSetGraphLayout::storeRange(int which) {
    auto& v = Layout.CommonValue;
    const int f = rangeFirst(which);
    v[std::size_t(f)] = bottomMantissa_;
    v[std::size_t(f + 1)] = bottomExponent_;
    v[std::size_t(f + 2)] = topMantissa_;
    v[std::size_t(f + 3)] = topExponent_;
    v[std::size_t(rangeLog(which))] = scale_ == 0 ? 1 : 0;
}

// With sub data None the edits are only disabled and keep their old numbers. shownSub_ is then
// left as it is, and OnSubDataRadio clears it.
void CDlgSetGraphLayout::showSubAxisRange() {
    const bool any = subData_ != 0;
    for (int id : kRangeControls) EnableDlgItem(id, any);
    if (any) {
        loadRange(subData_);
        shownSub_ = subData_;
        UpdateData(false);
    }
}

void CDlgSetGraphLayout::SelectTab(int tab) {
    tab = std::clamp(tab, 0, 1);
    if (tab == tab_) return;
    const int before = tab_;
    // The edits are read while tab_ still names the old tab, because the numbers on screen belong
    // to its range.
    if (!UpdateData(true)) {
        // A failed read keeps the tab that was on screen.
        QSignalBlocker block(tabBar_);
        if (tabBar_) tabBar_->setCurrentIndex(before);
        return;
    }
    tab_ = tab;
    // Reached with a differing bar when the tab is chosen by a call rather than a click. The
    // signal is blocked so that setting the bar does not enter this method again.
    if (tabBar_ && tabBar_->currentIndex() != tab) {
        QSignalBlocker block(tabBar_);
        tabBar_->setCurrentIndex(tab);
    }
    if (tab == 1) {
        // The partial pressure range has to be stored first: showSubAxisRange may load another
        // range into the same members.
        storeRange(0);
        showSubAxisRange();
        for (int id : kSubRadios) ShowDlgItem(id, true);
        ShowDlgItem(IDC_SUB_GROUP, true);
    } else {
        // Skipped for 0, because range number 0 is the partial pressure and storing the edits
        // there would overwrite it.
        if (shownSub_ != 0) storeRange(shownSub_);
        loadRange(0);
        UpdateData(false);
        for (int id : kSubRadios) ShowDlgItem(id, false);
        ShowDlgItem(IDC_SUB_GROUP, false);
        // Sub data None may have disabled these controls; on this tab they depend on Common
        // Setting alone.
        for (int id : kRangeControls) EnableDlgItem(id, common_ != 0);
    }
}

void CDlgSetGraphLayout::OnSubDataRadio() {
    // Going from TP to Ana1, the edits still hold the TP numbers after the click. They are stored
    // as range 1 before range 2 is loaded over them.
    const int previous = shownSub_;
    if (!UpdateData(true)) {
        // A failed read keeps the sub data that was chosen.
        CheckRadioButton(IDC_SUB_NONE, IDC_SUB_ANA2, kSubRadios[std::clamp(subData_, 0, 3)]);
        return;
    }
    // The edits belong to the sub data shown until now: kept as its range.
    if (previous != 0) storeRange(previous);
    subData_ = std::clamp(subData_, 0, 3);
    showSubAxisRange();
    // From here on the edits belong to no range. Otherwise the next tab change would store them
    // under the former sub data.
    if (subData_ == 0) shownSub_ = 0;
}

void CDlgSetGraphLayout::onTraceItemChanged(int item) {
    if (filling_ || item < 0 || item >= kLayoutTraces) return;
    const int checked = LvGetCheck(IDC_ALL_TRACES, item) ? 1 : 0;
    // A list view also reports changes such as a new selection. Comparing with the stored flag
    // avoids rebuilding the shown list when the check mark did not change.
    if (Layout.TraceShown[std::size_t(item)] == checked) return;
    Layout.TraceShown[std::size_t(item)] = checked;
    fillDisplayedTraceList();
}

void CDlgSetGraphLayout::fillDisplayedTraceList() {
    LvDeleteAllItems(IDC_SHOWN_TRACES);
    shownRows_.clear();
    // Rows and shownRows_ grow in step. If traces 0, 17 and 301 are shown, row 1 displays trace 17
    // and shownRows_[1] is 17.
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < kLayoutTraces; ++i) {
        if (!Layout.TraceShown[std::size_t(i)]) continue;
        rows.push_back({LayoutTraceName(app_, i), "B"});
        shownRows_.push_back(i);
    }
    LvAppendItems(IDC_SHOWN_TRACES, rows);
}

void CDlgSetGraphLayout::OnTraceColumnClick() {
    // Read once before either list is switched, so that the two calls below work from the same
    // state and exactly one list ends up visible.
    const bool allShown = IsDlgItemVisible(IDC_ALL_TRACES);
    ShowDlgItem(IDC_ALL_TRACES, !allShown);
    ShowDlgItem(IDC_SHOWN_TRACES, allShown);
}

void CDlgSetGraphLayout::OnTraceDblClk(int listId, int item) {
    int t = item;
    if (listId == IDC_SHOWN_TRACES) t = (item >= 0 && item < int(shownRows_.size())) ? shownRows_[std::size_t(item)] : -1;
    if (t < 0 || t >= kLayoutTraces) return;
    const std::size_t u = std::size_t(t);
    const COLORREF colour = COLORREF(std::uint32_t(Layout.TraceColor[u]) & 0xffffffu);
    const view::SetLineChoice c =
        view::RunSetLine(this, LayoutTraceName(app_, t), colour, Layout.TraceBold[u], app_.CustomColors);
    // Cancelling the choice leaves colour, bold flag and visibility alone.
    if (!c.ok) return;
    Layout.TraceColor[u] = int(c.colour);
    Layout.TraceBold[u] = c.bold;
    // Deleting a line only hides the trace; its colour and bold flag are stored above all the
    // same. The guard keeps the cleared check mark from triggering a rebuild, since the list is
    // filled just below.
    if (c.deleted) {
        Layout.TraceShown[u] = 0;
        filling_ = true;
        LvSetCheck(IDC_ALL_TRACES, t, false);
        filling_ = false;
    }
    fillDisplayedTraceList();
    // The full list's rows have no new text after a colour change, so the repaint is what makes
    // the colour callback run again.
    if (QWidget* w = GetDlgItem(listId)) w->update();
}

bool CDlgSetGraphLayout::rangeOrdered(int which) const {
    const auto& v = Layout.CommonValue;
    const int f = rangeFirst(which);
    const int bm = v[std::size_t(f)], be = v[std::size_t(f + 1)], tm = v[std::size_t(f + 2)], te = v[std::size_t(f + 3)];
    // Exponents decide first and mantissas only on a tie, which is valid because a mantissa is 1
    // to 9. A top of 1 x 10^-7 is above a bottom of 9 x 10^-8; equal ends fail.
    return te > be || (te == be && tm > bm);
}

void CDlgSetGraphLayout::OnOK() {
    if (!UpdateData(true)) return;
    const int sel = GetCurSel(IDC_X_AXIS);
    if (sel >= 0) Layout.CommonValue[LayoutMatrix::H_SCALE] = sel;
    // Only the range on screen still has to be stored, as SelectTab and OnSubDataRadio stored the
    // others when they left the edits. The order checks below then read all ranges from Layout.
    if (tab_ == 0)
        storeRange(0);
    else if (subData_ != 0)
        storeRange(subData_);
    if (!rangeOrdered(0)) {
        layoutBox("Enter [Max of y Axis] larger than [Min of y Axis]. (Purtial Press)");
        return;
    }
    static const char* const kSubMessages[4] = {
        "", "Enter [Max of y Axis] larger than [Min of y Axis]. (TP)",
        "Enter [Max of y Axis] larger than [Min of y Axis].  (Ana1)",
        "Enter [Max of y Axis] larger than [Min of y Axis]. (Ana2)"};
    // Only the chosen sub data's range is checked; the ranges of the other two may be out of order
    // without holding the dialog. The test for 0 also keeps the empty first message from being
    // shown.
    if (subData_ != 0 && !rangeOrdered(subData_)) {
        layoutBox(kSubMessages[subData_]);
        return;
    }
    Layout.CommonValue[LayoutMatrix::SUB_DATA] = subData_;
    Layout.CommonValue[LayoutMatrix::COMMON_SET] = common_;
    std::string reason;
    // A failed save is reported but does not keep the dialog open: it closes with IDOK, and Layout
    // holds the new values although the file does not.
    if (!SaveLayoutFile(Layout, path_, reason))
        plat::ui::MessageBox("Graph_Layout.INI could not be written: " + reason, kLayoutCaption,
                             plat::ui::MB_OK | plat::ui::MB_ICONSTOP);
    EndDialog(plat::ui::IDOK);
}

}  // namespace mf
