// Pages of the Trend display sheet (see trend_pages.h).
#include "displaysettings/trend_pages.h"

#include <algorithm>
#include <map>

#include "platform/ui/control_extras.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/printing.h"
#include "platform/ui/window_hooks.h"

namespace displaysettings {

using plat::ui::ControlKind;
using plat::ui::DataExchange;
using plat::ui::DialogTemplate;
using plat::ui::Notification;
namespace cs = plat::ui::cs;

namespace {

// AutoBuddy ties an up-down to the control before it, as in Win32, so each spin entry must
// directly follow its edit in the template.
constexpr unsigned kSpin = cs::AutoBuddy | cs::SetBuddyInt | cs::Right;
// The position in this table is the stored WidthIndex: 0 is 30sec, 7 is 1hour and 13 is 7days.
// Reordering the texts would change what a stored index means.
constexpr const char* kWidthTexts[kTrendWidthEntries] = {"30sec",  "1min",   "2min",    "5min",   "10min",
                                                         "15min",  "30min",  "1hour",   "2hours", "5hours",
                                                         "10hours", "1day",  "3days",   "7days"};

DialogTemplate pageTemplate(int id, const char* caption, int cx, int cy) {
    DialogTemplate d;
    d.id = id;
    d.caption = caption;
    d.cx = cx;
    d.cy = cy;
    d.style = plat::ui::ds::Child;
    return d;
}

DialogTemplate trend1Template() {
    DialogTemplate d = pageTemplate(IDD_TREND1, "X && Y axis", 248, 153);
    auto& c = d.controls;
    c.push_back({-1, ControlKind::Static, "Max of Y axis", 11, 13, 46, 11, cs::Center});
    // The mantissa edits accept digits only; the exponent edits leave out cs::Number so that a
    // minus sign can be typed.
    c.push_back({IDC_MAX_MANTISSA, ControlKind::Edit, "", 61, 12, 29, 13, cs::Number | cs::TabStop | cs::Border});
    c.push_back({IDC_SPIN_MAX_MANTISSA, ControlKind::UpDown, "", 90, 12, 9, 13, kSpin});
    c.push_back({-1, ControlKind::Static, " x 10", 100, 15, 16, 10});
    c.push_back({IDC_MAX_EXPONENT, ControlKind::Edit, "", 118, 7, 29, 13, cs::TabStop | cs::Border});
    c.push_back({IDC_SPIN_MAX_EXPONENT, ControlKind::UpDown, "", 147, 7, 9, 13, kSpin});
    c.push_back({-1, ControlKind::Static, "Min of Y axis", 11, 39, 46, 11, cs::Center});
    c.push_back({IDC_MIN_MANTISSA, ControlKind::Edit, "", 61, 38, 29, 13, cs::Number | cs::TabStop | cs::Border});
    c.push_back({IDC_SPIN_MIN_MANTISSA, ControlKind::UpDown, "", 90, 38, 9, 13, kSpin});
    c.push_back({-1, ControlKind::Static, " x 10", 100, 41, 16, 10});
    c.push_back({IDC_MIN_EXPONENT, ControlKind::Edit, "", 118, 33, 29, 13, cs::TabStop | cs::Border});
    c.push_back({IDC_SPIN_MIN_EXPONENT, ControlKind::UpDown, "", 147, 33, 9, 13, kSpin});
    // Group starts the radio pair here, and the next Group, on the numeric check box, ends it.
    c.push_back({IDC_LOG, ControlKind::RadioButton, "L&OG", 24, 73, 30, 10, cs::Group | cs::TabStop});
    c.push_back({IDC_LINEAR, ControlKind::RadioButton, "L&INEAR", 58, 73, 40, 10});
    c.push_back({-1, ControlKind::GroupBox, "Scale of Y axis", 14, 63, 88, 24});
    c.push_back({IDC_NUMERIC, ControlKind::CheckBox, "Numeric display", 122, 72, 63, 10, cs::TabStop | cs::Group});
    c.push_back({-1, ControlKind::Static, "Date of left end", 19, 103, 47, 8});
    c.push_back({IDC_LEFT_DATE, ControlKind::DatePicker, "", 14, 115, 60, 15, cs::TabStop});
    c.push_back({-1, ControlKind::Static, "Time of left end", 79, 103, 50, 8});
    c.push_back({IDC_LEFT_TIME, ControlKind::TimePicker, "", 77, 115, 55, 15, cs::TabStop});
    c.push_back({IDC_LATEST, ControlKind::CheckBox, "Latest", 140, 117, 38, 10, cs::TabStop});
    c.push_back({-1, ControlKind::Static, "Width of display", 179, 103, 54, 8});
    c.push_back({IDC_WIDTH_COMBO, ControlKind::ComboBox, "", 181, 115, 46, 70,
                 cs::DropDownList | cs::VScroll | cs::TabStop});
    return d;
}

DialogTemplate trend2Template() {
    DialogTemplate d = pageTemplate(IDD_TREND2, "Color", 274, 189);
    auto& c = d.controls;
    // Two columns of ten channels. Column 1, row 3 gives i = 13, labelled Ch14, at y = 9 + 54 =
    // 63. The gap between the mass label and the B box is where OnPaint draws the swatch, so
    // moving these columns means changing TrendSwatchRect too.
    for (int col = 0; col < 2; ++col) {
        const int x = col == 0 ? 5 : 103;
        const int lx = col == 0 ? 38 : 136, bx = col == 0 ? 75 : 172, sx = col == 0 ? 86 : 183;
        c.push_back({-1, ControlKind::Static, "B", bx + 1, col == 0 ? 1 : 0, 8, 8});
        c.push_back({-1, ControlKind::Static, "SP", sx + 1, col == 0 ? 1 : 0, 10, 8});
        for (int row = 0; row < 10; ++row) {
            const int i = col * 10 + row, y = 9 + 18 * row;
            const std::string name = "Ch" + std::to_string(i + 1);
            // Every control of a row starts disabled; OnInitDialog and OnChannelCheck enable what
            // the channel allows.
            c.push_back({kChannelShowIds[i], ControlKind::CheckBox, name, x, y, 29, 10, cs::TabStop | cs::Disabled});
            c.push_back({kChannelMassIds[i], ControlKind::Static, "Static", lx, y, 14, 10, cs::Disabled});
            c.push_back({kChannelBoldIds[i], ControlKind::CheckBox, "", bx, y, 8, 10, cs::TabStop | cs::Disabled});
            c.push_back({kChannelSPIds[i], ControlKind::CheckBox, "", sx, y, 8, 10, cs::TabStop | cs::Disabled});
        }
    }
    // These six labels stand beside the swatches from 20 upwards, in the order of
    // Color.Other.Colors: T.P. is entry 0, Background 3 and Mark 5.
    c.push_back({-1, ControlKind::Static, "T.P.", 200, 10, 40, 8});
    c.push_back({IDC_ANALOG1_LABEL, ControlKind::Static, "Analog ch1", 200, 28, 40, 8});
    c.push_back({IDC_ANALOG2_LABEL, ControlKind::Static, "Analog ch2", 200, 46, 40, 8});
    c.push_back({-1, ControlKind::Static, "Background", 200, 64, 40, 8});
    c.push_back({-1, ControlKind::Static, "Grid", 200, 82, 40, 8});
    c.push_back({-1, ControlKind::Static, "Mark", 200, 100, 40, 8});
    c.push_back({-1, ControlKind::Static, "Width of line at printing", 201, 122, 37, 28});
    c.push_back({IDC_PRINT_WIDTH, ControlKind::Edit, "", 240, 128, 24, 13, cs::TabStop | cs::Border});
    c.push_back({-1, ControlKind::Static, "Specify 0 to 10.", 205, 152, 60, 8});
    return d;
}

DialogTemplate trendBarTemplate() {
    DialogTemplate d = pageTemplate(IDD_TRENDBAR, "Bar", 297, 157);
    auto& c = d.controls;
    c.push_back({IDC_BAR_SHOW, ControlKind::CheckBox, "Show", 11, 12, 40, 10, cs::TabStop});
    const char* widths[4] = {"1/&2", "1/&3", "1/&4", "1/&5"};
    for (int w = 0; w < 4; ++w)
        c.push_back({kBarWidthRadios[w], ControlKind::RadioButton, widths[w], 75 + 35 * w, 18, 30, 10,
                     w == 0 ? cs::Group | cs::TabStop : 0u});
    c.push_back({-1, ControlKind::GroupBox, "Width of display", 66, 8, 145, 25});
    const int xs[4] = {11, 68, 124, 180}, lxs[4] = {43, 100, 156, 212};
    // Channels fill the columns downwards, five to each: i = 7 lands in column 1, row 2, at y = 45
    // + 38 = 83. Group on the first box closes the radio group of the widths.
    for (int i = 0; i < 20; ++i) {
        const int col = i / 5, row = i % 5;
        c.push_back({IDC_BAR_ITEM_FIRST + i, ControlKind::CheckBox, "Ch" + std::to_string(i + 1), xs[col],
                     45 + 19 * row, 30, 10, cs::TabStop | (i == 0 ? cs::Group : 0u)});
        c.push_back({kBarMassIds[i], ControlKind::Static, "Static", lxs[col], 46 + 19 * row, 20, 8});
    }
    // The item ids run on from the twenty channels: offset 20 is total pressure, 21 and 22 the
    // analog channels. BarShown uses the same offsets.
    c.push_back({IDC_BAR_ITEM_FIRST + 20, ControlKind::CheckBox, "Total pres.", 237, 45, 55, 10, cs::TabStop});
    c.push_back({IDC_BAR_ITEM_FIRST + 21, ControlKind::CheckBox, "Analog ch1", 237, 64, 55, 10, cs::TabStop});
    c.push_back({IDC_BAR_ITEM_FIRST + 22, ControlKind::CheckBox, "Analog ch2", 237, 83, 55, 10, cs::TabStop});
    c.push_back({IDC_BAR_PRESSURE_WARNING, ControlKind::CheckBox, "Pressure warning", 11, 139, 80, 10, cs::TabStop});
    return d;
}

}  // namespace

const DialogTemplate& TrendPageTemplate(int dialogId) {
    // The templates are built and registered once, on the first request, and the returned
    // references stay valid because the map is static and const.
    static const std::map<int, DialogTemplate> all = [] {
        std::map<int, DialogTemplate> m;
        m[IDD_TREND1] = trend1Template();
        m[IDD_TREND2] = trend2Template();
        m[IDD_TRENDBAR] = trendBarTemplate();
        for (auto& [id, t] : m) plat::ui::RegisterDialogTemplate(t);
        return m;
    }();
    // An id other than the three above makes at() throw std::out_of_range.
    return all.at(dialogId);
}

plat::ui::Rect TrendSwatchRect(int k) {
    // An index outside the swatches is clamped to the nearest one, so a rectangle always comes
    // back.
    k = std::clamp(k, 0, kTrendSwatchCount - 1);
    const int left = k < 10 ? 80 : k < 20 ? 226 : 372;
    const int row = k < 20 ? k % 10 : k - 20;
    // Rows are 29.5 pixels apart and the fraction is cut off: k = 13 is row 3 of the second
    // column, top = int(88.5 + 14) = 102, giving the rectangle 226, 102, 256, 119.
    const int top = int(row * 29.5 + 14);
    return {left, top, left + 30, top + 17};
}

// ---------------------------------------------------------------- X and Y axis

CPPageTrend1::CPPageTrend1() : YAxisPage(TrendPageTemplate(IDD_TREND1)) {
    Axis = {0, 0, 0, 0, -1};
    wireChanges({IDC_MIN_MANTISSA, IDC_MIN_EXPONENT, IDC_MAX_MANTISSA, IDC_MAX_EXPONENT});
    OnNotify(IDC_NUMERIC, Notification::Clicked, [this](plat::ui::NotifyInfo&) { SetModified(true); });
    OnNotify(IDC_WIDTH_COMBO, Notification::SelChange, [this](plat::ui::NotifyInfo&) {
        const int sel = GetCurSel(IDC_WIDTH_COMBO);
        // A negative index means no entry is selected, and the earlier width is kept. WidthIndex
        // is set here because DoDataExchange does not handle the combo box.
        if (sel < 0) return;
        WidthIndex = sel;
        SetModified(true);
    });
    OnNotify(IDC_LEFT_DATE, Notification::DateTimeChange, [this](plat::ui::NotifyInfo&) { OnPickerChange(IDC_LEFT_DATE); });
    OnNotify(IDC_LEFT_TIME, Notification::DateTimeChange, [this](plat::ui::NotifyInfo&) { OnPickerChange(IDC_LEFT_TIME); });
    OnNotify(IDC_LATEST, Notification::Clicked, [this](plat::ui::NotifyInfo&) {
        SetModified(true);
        // Changed records that the operator touched the time choice, apart from the page's general
        // modified mark; the tick itself is read by DoDataExchange.
        History.Changed = true;
    });
}

SpinRange CPPageTrend1::ExponentRange() const { return SpectrumExponentRange(Setup); }

bool CPPageTrend1::OnInitDialog() {
    // Done before the base class initialises the page, so both pickers start from the same
    // instant.
    TimeOfTimePicker = std::time_t(History.PickedTime);
    YAxisPage::OnInitDialog();
    plat::ui::DtSetFormat(*this, IDC_LEFT_TIME, "HH:mm:ss");
    ResetContent(IDC_WIDTH_COMBO);
    for (const char* t : kWidthTexts) AddString(IDC_WIDTH_COMBO, t);
    // A stored index outside the table shows an empty selection, and WidthIndex keeps its value
    // until the operator picks an entry.
    SetCurSel(IDC_WIDTH_COMBO, WidthIndex >= 0 && WidthIndex < kTrendWidthEntries ? WidthIndex : -1);
    // With records present the pickers are limited to the span from the first to the newest one
    // and then filled again from the members. Without records there is no span to offer, so both
    // are disabled.
    if (History.RecordCount != 0) {
        for (int id : {IDC_LEFT_DATE, IDC_LEFT_TIME})
            plat::ui::DtSetRange(*this, id, std::time_t(History.FirstTime), std::time_t(History.NewestTime));
        loading_ = true;
        UpdateData(false);
        loading_ = false;
    } else {
        EnableDlgItem(IDC_LEFT_DATE, false);
        EnableDlgItem(IDC_LEFT_TIME, false);
    }
    // Cleared at the end, because OnPickerChange does not test loading_: a mark set by a picker
    // notice while the controls were being filled is dropped here.
    History.Changed = false;
    return true;
}

void CPPageTrend1::DoDataExchange(DataExchange& dx) {
    ExchangeAxis(dx, true);
    dx.Check(IDC_NUMERIC, Numeric);
    // The exchange needs a time_t variable to work on, so PickedTime goes through a local copy in
    // both directions.
    std::time_t date = std::time_t(History.PickedTime);
    plat::ui::DDX_DateTimeCtrl(&dx, IDC_LEFT_DATE, date);
    History.PickedTime = date;
    plat::ui::DDX_DateTimeCtrl(&dx, IDC_LEFT_TIME, TimeOfTimePicker);
    dx.Check(IDC_LATEST, History.Latest);
    // Comes after the fields because it compares the exchanged mantissas and exponents with one
    // another.
    ValidateYAxis(dx);
}

// Both pickers hold one instant. The whole page is exchanged (an invalid
// axis entry is reported now), but a failed exchange must not put the old
// values back into the edits or the pickers: the pickers are synchronised
// directly.
void CPPageTrend1::OnPickerChange(int changedId) {
    UpdateData(true);
    const std::time_t t = plat::ui::DtGetTime(*this, changedId);
    // The full instant goes into the other picker, so a new date chosen in one also becomes the
    // date behind the time shown in the other.
    plat::ui::DtSetTime(*this, changedId == IDC_LEFT_DATE ? IDC_LEFT_TIME : IDC_LEFT_DATE, t);
    History.PickedTime = t;
    TimeOfTimePicker = t;
    // Picking an instant ends "Latest". Box and member are cleared together; a box left ticked
    // would set the member again at the next exchange.
    CheckDlgButton(IDC_LATEST, 0);
    History.Latest = 0;
    SetModified(true);
    History.Changed = true;
}

// ---------------------------------------------------------------- channels and colours

CPPageTrend2::CPPageTrend2() : PropertyPage(TrendPageTemplate(IDD_TREND2)) {
    Color.Other.Colors.assign(6, 0);
    for (int i = 0; i < 20; ++i) {
        OnNotify(kChannelShowIds[i], Notification::Clicked, [this, i](plat::ui::NotifyInfo&) { OnChannelCheck(i); });
        OnNotify(kChannelBoldIds[i], Notification::Clicked, [this](plat::ui::NotifyInfo&) {
            SetModified(true);
            // A click on B counts as a colour change as well, unlike a click on SP, which only
            // marks the page modified.
            Color.Other.ColorPicked = true;
        });
        OnNotify(kChannelSPIds[i], Notification::Clicked, [this](plat::ui::NotifyInfo&) { SetModified(true); });
    }
}

// Gives one index over two stores: 0 to 19 are the channel colours, and from 20 on it is
// Other.Colors, so k = 23 is entry 3, the background. The result is a reference, so assigning to
// it changes the page's value.
COLORREF& CPPageTrend2::SwatchColor(int k) {
    k = std::clamp(k, 0, kTrendSwatchCount - 1);
    if (k < 20) return Color.ChannelColor[std::size_t(k)];
    // A shorter list from the opener is filled up with 0, which is black, before it is indexed.
    if (Color.Other.Colors.size() < 6) Color.Other.Colors.resize(6, 0);
    return Color.Other.Colors[std::size_t(k - 20)];
}

bool CPPageTrend2::OnInitDialog() {
    PropertyPage::OnInitDialog();
    for (int i = 0; i < 20; ++i) {
        const std::size_t u = std::size_t(i);
        // Enabling goes in steps: a usable row gets its show box, a shown one also its mass label
        // and B box, and SP needs SPUsable on top. A usable row that is not shown has only the
        // show box live.
        const bool enabled = Color.RowEnabled[u] != 0, shown = enabled && Color.Shown[u] != 0;
        EnableDlgItem(kChannelShowIds[i], enabled);
        EnableDlgItem(kChannelMassIds[i], shown);
        EnableDlgItem(kChannelBoldIds[i], shown);
        EnableDlgItem(kChannelSPIds[i], shown && Color.SPUsable[u] != 0);
    }
    // The labels must be set before UpdateData(false), which writes them into the static controls
    // through DoDataExchange.
    Analog1Label = Setup.RatioOnAnalog[1] ? "PP-Ratio1" : "Analog ch1";
    Analog2Label = Setup.RatioOnAnalog[2] ? "PP-Ratio2" : "Analog ch2";
    UpdateData(false);
    Color.Other.ColorPicked = false;
    // The swatches are not controls: they are painted and hit-tested by these two handlers, both
    // working from TrendSwatchRect.
    plat::ui::SetPaintHandler(this, [this](plat::ui::DC& dc) { OnPaint(dc); });
    plat::ui::SetMouseHandler(this, plat::ui::MouseMessage::LButtonDblClk,
                              [this](plat::ui::UINT, plat::ui::Point p) { OnLButtonDblClk(p); });
    return true;
}

void CPPageTrend2::OnChannelCheck(int i) {
    // The state is read from the box because Color.Shown still holds the old value until the next
    // exchange.
    const bool shown = IsDlgButtonChecked(kChannelShowIds[i]) != 0;
    EnableDlgItem(kChannelMassIds[i], shown);
    EnableDlgItem(kChannelBoldIds[i], shown);
    EnableDlgItem(kChannelSPIds[i], shown && Color.SPUsable[std::size_t(i)] != 0);
    SetModified(true);
}

void CPPageTrend2::DoDataExchange(DataExchange& dx) {
    for (int i = 0; i < 20; ++i) dx.Check(kChannelShowIds[i], Color.Shown[std::size_t(i)]);
    for (int i = 0; i < 20; ++i) dx.Text(kChannelMassIds[i], Color.MassLabel[std::size_t(i)]);
    dx.Text(IDC_PRINT_WIDTH, Color.PrintLineWidth);
    // The range check follows the exchange of the same edit directly, so a refusal concerns that
    // field. Both 0 and 10 are accepted.
    dx.MinMaxInt(IDC_PRINT_WIDTH, Color.PrintLineWidth, 0, 10);
    for (int i = 0; i < 20; ++i) dx.Check(kChannelSPIds[i], Color.SP[std::size_t(i)]);
    for (int i = 0; i < 20; ++i) dx.Check(kChannelBoldIds[i], Color.Bold[std::size_t(i)]);
    dx.Text(IDC_ANALOG1_LABEL, Analog1Label);
    dx.Text(IDC_ANALOG2_LABEL, Analog2Label);
}

void CPPageTrend2::OnPaint(plat::ui::DC& dc) {
    for (int k = 0; k < kTrendSwatchCount; ++k) {
        const plat::ui::Rect r = TrendSwatchRect(k);
        dc.FillSolidRect(r, SwatchColor(k));
        // Drawn after the fill, which covers the same rectangle and would otherwise paint over the
        // edge.
        dc.DrawEdge(r, plat::ui::EDGE_SUNKEN);
    }
}

void CPPageTrend2::OnLButtonDblClk(plat::ui::Point p) {
    // The loop runs on after a hit, yet opens at most one chooser: swatches are 17 pixels high at
    // a pitch of 29.5, and the columns lie well apart. A point at 100, 50 falls only in swatch 1,
    // which spans 43 to 60.
    for (int k = 0; k < kTrendSwatchCount; ++k) {
        const plat::ui::Rect r = TrendSwatchRect(k);
        // Both edges belong to the swatch.
        if (p.x < r.left || p.x > r.right || p.y < r.top || p.y > r.bottom) continue;
        // A cancelled chooser returns nothing, and colour and marks stay as they were.
        // CustomColors is one palette shared by all swatches.
        if (auto chosen = plat::ui::ChooseColour(SwatchColor(k), Color.Other.CustomColors)) {
            SwatchColor(k) = *chosen;
            Color.Other.ColorPicked = true;
            SetModified(true);
        }
    }
    plat::ui::InvalidateWindow(this);
}

// ---------------------------------------------------------------- bar graph

CPPageTrendBar::CPPageTrendBar() : PropertyPage(TrendPageTemplate(IDD_TRENDBAR)) {
    // With -1 none of the four width buttons is selected until the sheet supplies an index.
    Bar.RatioIndex = -1;
    OnNotify(IDC_BAR_SHOW, Notification::Clicked, [this](plat::ui::NotifyInfo&) {
        // The Show box governs the other controls of the page, so their enabling is worked out
        // again at each click.
        Repaint();
        SetModified(true);
    });
    for (int id : kBarWidthRadios)
        OnNotify(id, Notification::Clicked, [this](plat::ui::NotifyInfo&) { SetModified(true); });
    for (int i = 0; i < 23; ++i)
        OnNotify(IDC_BAR_ITEM_FIRST + i, Notification::Clicked, [this](plat::ui::NotifyInfo&) { SetModified(true); });
    OnNotify(IDC_BAR_PRESSURE_WARNING, Notification::Clicked, [this](plat::ui::NotifyInfo&) { SetModified(true); });
}

bool CPPageTrendBar::OnInitDialog() {
    PropertyPage::OnInitDialog();
    // The analog items carry the ratio captions under the same rule as the labels on the colour
    // page.
    SetDlgItemText(IDC_BAR_ITEM_FIRST + 21, Setup.RatioOnAnalog[1] ? "PP-Ratio1" : "Analog ch1");
    SetDlgItemText(IDC_BAR_ITEM_FIRST + 22, Setup.RatioOnAnalog[2] ? "PP-Ratio2" : "Analog ch2");
    return true;
}

bool CPPageTrendBar::OnSetActive() {
    if (!PropertyPage::OnSetActive()) return false;
    // The channels and extra traces shown may have been changed on other pages since this one was
    // last active, so the enabling is renewed at each visit.
    Repaint();
    return true;
}

bool CPPageTrendBar::ExtraPossible(int k) const {
    const std::size_t u = std::size_t(std::clamp(k, 0, 2));
    // An analog channel is possible when it is available or carries a ratio; total pressure, k =
    // 0, depends on Available alone.
    return Bar.Available[u] != 0 || (u > 0 && Setup.RatioOnAnalog[u] != 0);
}

bool CPPageTrendBar::ExtraShown(int k) const {
    // Here k is not clamped and must be 0 to 2. A missing page counts as a trace that is not
    // shown.
    const CPPageTotal* page = ExtraPages[std::size_t(k)];
    return page && page->Extra.Show != 0;
}

void CPPageTrendBar::Repaint() {
    // Before the window exists there are no controls to read or enable.
    if (!IsCreated()) return;
    // Saves the current ticks into the members first, because the UpdateData(false) at the end
    // writes every member back and would undo clicks not yet exchanged.
    UpdateData(true);
    const bool s = IsDlgButtonChecked(IDC_BAR_SHOW) != 0;
    for (int id : kBarWidthRadios) EnableDlgItem(id, s);
    EnableDlgItem(IDC_BAR_PRESSURE_WARNING, s);
    for (int i = 0; i < 20; ++i) {
        // A channel's bar can be chosen only while the bar graph is on and the channel is shown on
        // the colour page. Disabling the box leaves its stored tick alone.
        const bool channel = s && ColorPage && ColorPage->Color.Shown[std::size_t(i)] != 0;
        EnableDlgItem(IDC_BAR_ITEM_FIRST + i, channel);
        EnableDlgItem(kBarMassIds[i], channel);
    }
    for (int k = 0; k < 3; ++k) {
        const bool possible = k == 0 ? Bar.Available[0] != 0 : ExtraPossible(k);
        EnableDlgItem(IDC_BAR_ITEM_FIRST + 20 + k, s && possible && ExtraShown(k));
        // A trace that could be drawn but is switched off on its own page loses its bar tick. One
        // that is not possible is only disabled and keeps its stored value.
        if (possible && !ExtraShown(k)) Bar.BarShown[std::size_t(20 + k)] = 0;
    }
    // Brings the ticks cleared above into the check boxes.
    UpdateData(false);
}

void CPPageTrendBar::DoDataExchange(DataExchange& dx) {
    dx.Check(IDC_BAR_SHOW, Bar.Show);
    for (int i = 0; i < 23; ++i) dx.Check(IDC_BAR_ITEM_FIRST + i, Bar.BarShown[std::size_t(i)]);
    for (int i = 0; i < 20; ++i) dx.Text(kBarMassIds[i], Bar.MassLabel[std::size_t(i)]);
    // The exchange is given the first button of the group, and the index counts from there: 0 is
    // 1/2 and 3 is 1/5.
    dx.Radio(kBarWidthRadios[0], Bar.RatioIndex);
    dx.Check(IDC_BAR_PRESSURE_WARNING, Bar.PressureWarning);
}

}  // namespace displaysettings
