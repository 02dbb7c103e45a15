// Pages of the display-setting sheets (see display_pages.h).
#include "displaysettings/display_pages.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/varnix_app.h"
#include "platform/core/cformat.h"
#include "platform/ui/control_extras.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/printing.h"
#include "platform/ui/prompts.h"
#include "platform/ui/window_hooks.h"

namespace displaysettings {

using plat::ui::ControlKind;
using plat::ui::DataExchange;
using plat::ui::DialogTemplate;
using plat::ui::Notification;
namespace cs = plat::ui::cs;

namespace {

// AutoBuddy ties a spinner to the control listed just before it, so each UpDown below must
// directly follow its own edit field; an entry put between the two would make the spinner drive
// the wrong control.
constexpr unsigned kSpin = cs::AutoBuddy | cs::SetBuddyInt | cs::Right;
// Compared with the mode of an extra trace: the trend mode can switch an analog channel to the
// ratio range, the scan mode brings the sub-trend page into play.
constexpr int kScan = 1, kTrend = 2;
constexpr int kPa = 0;

// The Y-axis block of the axis pages, `top` dialog units down; with the
// labels' ids of the extra-trace pages when `extraIds`.
void addYAxis(DialogTemplate& d, int top, bool extraIds) {
    // Entries with id -1 cannot be addressed later. The extra-trace pages need real ids on the
    // labels and the group box because CPPageTotal::EnableAxis greys them together with the
    // fields.
    auto& c = d.controls;
    c.push_back({extraIds ? IDC_EXTRA_MAX_LABEL : -1, ControlKind::Static, "Max of Y axis", 10, top + 6, 50, 8});
    // The mantissa stands 4 units lower than its exponent, so that the row reads as a power of
    // ten: with `top` 8 the mantissa is at 12 and the exponent at 8.
    c.push_back({IDC_MAX_MANTISSA, ControlKind::Edit, "", 62, top + 4, 24, 12, cs::Number | cs::TabStop | cs::Border});
    c.push_back({IDC_SPIN_MAX_MANTISSA, ControlKind::UpDown, "", 86, top + 4, 10, 12, kSpin});
    c.push_back({-1, ControlKind::Static, " x 10", 98, top + 6, 20, 8});
    // The exponent fields go without cs::Number, which would refuse the minus sign of a value such
    // as -14.
    c.push_back({IDC_MAX_EXPONENT, ControlKind::Edit, "", 118, top, 30, 12, cs::TabStop | cs::Border});
    c.push_back({IDC_SPIN_MAX_EXPONENT, ControlKind::UpDown, "", 148, top, 10, 12, kSpin});
    c.push_back({extraIds ? IDC_EXTRA_MIN_LABEL : -1, ControlKind::Static, "Min of Y axis", 10, top + 28, 50, 8});
    c.push_back({IDC_MIN_MANTISSA, ControlKind::Edit, "", 62, top + 26, 24, 12, cs::Number | cs::TabStop | cs::Border});
    c.push_back({IDC_SPIN_MIN_MANTISSA, ControlKind::UpDown, "", 86, top + 26, 10, 12, kSpin});
    c.push_back({-1, ControlKind::Static, " x 10", 98, top + 28, 20, 8});
    c.push_back({IDC_MIN_EXPONENT, ControlKind::Edit, "", 118, top + 22, 30, 12, cs::TabStop | cs::Border});
    c.push_back({IDC_SPIN_MIN_EXPONENT, ControlKind::UpDown, "", 148, top + 22, 10, 12, kSpin});
    // LOG opens the radio group, so the exchanged ScaleRadio is 0 for LOG, 1 for LINEAR and -1
    // while neither is chosen. Swapping the two lines would swap the meaning of stored values.
    c.push_back({IDC_LOG, ControlKind::RadioButton, "L&OG", 20, top + 56, 40, 10, cs::Group | cs::TabStop});
    c.push_back({IDC_LINEAR, ControlKind::RadioButton, "L&INEAR", 80, top + 56, 50, 10});
    c.push_back({extraIds ? IDC_EXTRA_SCALE_GROUP : -1, ControlKind::GroupBox, "Scale of Y axis", 10, top + 44, 160, 28});
}

// Frame shared by all the pages here, those without a Y axis too; the Child style lets the sheet
// hold it.
DialogTemplate axisPage(int id, const char* caption, int cx, int cy) {
    DialogTemplate d;
    d.id = id;
    d.caption = caption;
    d.cx = cx;
    d.cy = cy;
    d.style = plat::ui::ds::Child;
    return d;
}

DialogTemplate peakTemplate(int id) {
    DialogTemplate d = axisPage(id, "X && Y axis", 199, 153);
    // The axis block covers `top` to `top` + 72, here 8 to 80, which leaves the mass-number group
    // free to start at 88.
    addYAxis(d, 8, false);
    auto& c = d.controls;
    c.push_back({-1, ControlKind::Static, "Min", 20, 102, 16, 8});
    c.push_back({IDC_MASS_FROM, ControlKind::Edit, "", 38, 100, 30, 12, cs::Number | cs::TabStop | cs::Border});
    c.push_back({IDC_SPIN_MASS_FROM, ControlKind::UpDown, "", 68, 100, 10, 12, kSpin});
    c.push_back({-1, ControlKind::Static, "->", 82, 102, 10, 8});
    c.push_back({-1, ControlKind::Static, "Max", 96, 102, 16, 8});
    c.push_back({IDC_MASS_TO, ControlKind::Edit, "", 114, 100, 30, 12, cs::Number | cs::TabStop | cs::Border});
    c.push_back({IDC_SPIN_MASS_TO, ControlKind::UpDown, "", 144, 100, 10, 12, kSpin});
    c.push_back({-1, ControlKind::GroupBox, "Range of display mass number", 10, 88, 160, 30});
    return d;
}

DialogTemplate extraTemplate(int id, const char* caption) {
    DialogTemplate d = axisPage(id, caption, 199, 123);
    d.controls.push_back({IDC_EXTRA_SHOW, ControlKind::CheckBox, "Show", 10, 6, 60, 10, cs::TabStop});
    addYAxis(d, 22, true);
    return d;
}

DialogTemplate calibTemplate() {
    DialogTemplate d = axisPage(IDD_CALIB, "Y axis", 210, 154);
    addYAxis(d, 8, false);
    return d;
}

// Only the labels are controls. The swatches beside them are painted by CPPageColor, which pairs
// them by position: the label at place i names Color.Colors[i], so the order of a list must follow
// the order of the colours.
DialogTemplate colorTemplate(int id, std::vector<std::pair<int, const char*>> labels) {
    DialogTemplate d = axisPage(id, "Color", 210, 154);
    int y = 11;
    for (const auto& [cid, text] : labels) {
        d.controls.push_back({cid, ControlKind::Static, text, 10, y, 50, 8});
        // The label step is in dialog units and goes with the 29.5 step of the swatches in
        // CPPageColor::OnInitDialog; changing one alone lets labels and swatches drift apart down
        // the page.
        y += 18;
    }
    return d;
}

DialogTemplate dateTimeTemplate() {
    DialogTemplate d = axisPage(IDD_DATETIME, "Date && Time", 210, 154);
    auto& c = d.controls;
    c.push_back({IDC_DATE, ControlKind::DatePicker, "", 20, 20, 90, 14, cs::TabStop});
    c.push_back({IDC_TIME, ControlKind::TimePicker, "", 120, 20, 70, 14, cs::TabStop});
    c.push_back({IDC_LATEST, ControlKind::CheckBox, "Latest", 20, 46, 60, 10, cs::TabStop});
    return d;
}

DialogTemplate scanTrendTemplate() {
    DialogTemplate d = axisPage(IDD_SCANTREND, "Trend", 237, 184);
    auto& c = d.controls;
    c.push_back({IDC_TREND_SHOW, ControlKind::CheckBox, "Show", 10, 8, 50, 10, cs::TabStop});
    // "1/&1(TrendOnly)" stands at the right end of its row but is the group's first radio.
    c.push_back({1046, ControlKind::RadioButton, "1/&1(TrendOnly)", 150, 36, 70, 10, cs::Group | cs::TabStop});
    // The list order, not the place on the page, gives the radio index: after 1/1 at 0 come 1/2 at
    // 1 up to 1/5 at 4.
    c.push_back({1027, ControlKind::RadioButton, "1/&2", 20, 36, 28, 10});
    c.push_back({1028, ControlKind::RadioButton, "1/&3", 52, 36, 28, 10});
    c.push_back({1044, ControlKind::RadioButton, "1/&4", 84, 36, 28, 10});
    c.push_back({1045, ControlKind::RadioButton, "1/&5", 116, 36, 28, 10});
    c.push_back({-1, ControlKind::GroupBox, "Width of display", 10, 24, 217, 26});
    // A new group starts here, so this index counts from 0 again: None 0, Total pres. 1, Analog
    // ch1 2, Analog ch2 3. It is the value exchanged as Trend.AuxTrace.
    c.push_back({1420, ControlKind::RadioButton, "None", 20, 70, 40, 10, cs::Group | cs::TabStop});
    c.push_back({1421, ControlKind::RadioButton, "Total pres.", 64, 70, 50, 10});
    c.push_back({1422, ControlKind::RadioButton, "Analog ch1", 118, 70, 50, 10});
    c.push_back({1423, ControlKind::RadioButton, "Analog ch2", 172, 70, 50, 10});
    c.push_back({-1, ControlKind::GroupBox, "Sub Data", 10, 58, 217, 26, cs::Group});
    return d;
}

// Only informs the operator; the caller still has to fail the exchange on the field at fault, or
// the sheet would take the value.
void infoBox(const std::string& text) {
    plat::ui::MessageBox(text, kDisplaySettingCaption, plat::ui::MB_ICONINFORMATION | plat::ui::MB_TASKMODAL);
}

// Gives the real value of an axis end, for example 5 and -9 give 5e-9, so that two ends with
// different exponents can be compared.
double axisValue(int mantissa, int exponent) { return double(mantissa) * std::pow(10.0, double(exponent)); }

}  // namespace

const DialogTemplate& PageTemplate(int dialogId) {
    // Built and registered once, at the first call, and kept until the program ends, so the
    // returned reference stays valid. An id that is not in the map makes at() throw
    // std::out_of_range.
    static const std::map<int, DialogTemplate> all = [] {
        std::map<int, DialogTemplate> m;
        m[IDD_PEAK] = peakTemplate(IDD_PEAK);
        m[IDD_PEAK2] = peakTemplate(IDD_PEAK2);
        m[IDD_TOTAL] = extraTemplate(IDD_TOTAL, "Total pressure");
        m[IDD_ANALOG1] = extraTemplate(IDD_ANALOG1, "Analog ch1");
        m[IDD_ANALOG2] = extraTemplate(IDD_ANALOG2, "Analog ch2");
        m[IDD_CALIB] = calibTemplate();
        // The colour pages reuse control ids for different texts: 1092 is "Background" here,
        // "Measuring" on the second page and "Grid" on the third. An id alone therefore does not
        // tell which colour is meant.
        m[IDD_COLOR1] = colorTemplate(IDD_COLOR1, {{1049, "Bar"},
                                                   {1091, "Cursor"},
                                                   {1092, "Background"},
                                                   {1093, "Grid"},
                                                   {1229, "Total Pres."},
                                                   {1094, "Analog ch1"},
                                                   {1095, "Analog ch2"},
                                                   {1096, "Mark"}});
        m[IDD_COLOR2] = colorTemplate(IDD_COLOR2, {{1049, "Bar"},
                                                   {1091, "Cursor"},
                                                   {1092, "Measuring"},
                                                   {1094, "Calibration"},
                                                   {1093, "Background"},
                                                   {1229, "Grid"}});
        m[IDD_COLOR3] =
            colorTemplate(IDD_COLOR3, {{1049, "Ion Current"}, {1091, "Background"}, {1092, "Grid"}, {1093, "Mark"}});
        m[IDD_DATETIME] = dateTimeTemplate();
        m[IDD_SCANTREND] = scanTrendTemplate();
        for (auto& [id, t] : m) plat::ui::RegisterDialogTemplate(t);
        return m;
    }();
    return all.at(dialogId);
}

// ---------------------------------------------------------------- limits

SpinRange SpectrumExponentRange(const view::SheetSetup& s) {
    // Quantity 2 has its own range whatever the gauge or unit. Quantity 1 in a unit other than Pa
    // starts one decade lower and ends two decades lower than the general case: with gauge type 2
    // it gives -15 to 3 instead of -14 to 5.
    const bool gauge2 = s.GaugeType == 2;
    if (s.Quantity == 2) return {-8, 8};
    if (s.Quantity == 1 && s.PressureUnit != kPa) return {-15, gauge2 ? 3 : 0};
    return {-14, gauge2 ? 5 : 2};
}

// The general case of SpectrumExponentRange without regard to quantity or unit, for the pages
// whose axis does not follow them.
SpinRange FixedExponentRange(const view::SheetSetup& s) { return {-14, s.GaugeType == 2 ? 5 : 2}; }

// `k` is 0 for the total pressure and 1 or 2 for the analog channels. An analog channel is tried
// first as a ratio (trend mode only), then as input type 1, whose upper end is 3 for any gauge;
// otherwise it shares the pressure range of the total. Channel 1 with input type 0, a unit other
// than Pa and gauge type 2 ends up with -15 to 3.
SpinRange ExtraExponentRange(const view::SheetSetup& s, int k, int mode, int inputType) {
    const bool gauge2 = s.GaugeType == 2;
    if (k > 0) {
        // The ratio flags are indexed by `k` itself, not by k - 1; the test above keeps element 0
        // from being read here.
        if (mode == kTrend && s.RatioOnAnalog[std::size_t(k)]) return {-7, 7};
        if (inputType == 1) return {s.PressureUnit == kPa ? -14 : -15, 3};
    }
    if (s.PressureUnit == kPa) return {-14, gauge2 ? 5 : 2};
    return {-15, gauge2 ? 3 : 0};
}

// ---------------------------------------------------------------- Y axis

bool YAxisPage::OnInitDialog() {
    // Filling the fields raises the same change notifications as typing does. While this flag is
    // set the handlers ignore them, so opening the page does not mark it as modified.
    loading_ = true;
    PropertyPage::OnInitDialog();
    loading_ = false;
    // A mantissa of 0 is excluded, which keeps both axis ends above zero, as a logarithmic scale
    // requires.
    SetRange(IDC_SPIN_MAX_MANTISSA, 1, 9);
    SetRange(IDC_SPIN_MIN_MANTISSA, 1, 9);
    // The derived page supplies the range from its setup, so Setup (and Extra on the extra-trace
    // pages) must be filled in before the page is created. ValidateYAxis later reads these limits
    // back from the spinners.
    const SpinRange r = ExponentRange();
    SetRange(IDC_SPIN_MAX_EXPONENT, r.lo, r.hi);
    SetRange(IDC_SPIN_MIN_EXPONENT, r.lo, r.hi);
    return true;
}

// Called from the constructors with the edit fields a page has; the scale radios and the four axis
// spinners are common to the axis pages and are wired here for each of them.
void YAxisPage::wireChanges(std::initializer_list<int> ids) {
    for (int id : ids)
        OnNotify(id, Notification::EditChange, [this](plat::ui::NotifyInfo&) {
            if (!loading_) SetModified(true);
        });
    for (int id : {IDC_LOG, IDC_LINEAR})
        OnNotify(id, Notification::Clicked, [this](plat::ui::NotifyInfo&) {
            if (!loading_) SetModified(true);
        });
    for (int id : {IDC_SPIN_MAX_MANTISSA, IDC_SPIN_MAX_EXPONENT, IDC_SPIN_MIN_MANTISSA, IDC_SPIN_MIN_EXPONENT})
        OnNotify(id, Notification::Scroll, [this](plat::ui::NotifyInfo&) { SetModified(true); });
}

// `check` governs only the mantissa limits. Exponents are exchanged without a limit here, because
// theirs depend on the page and are tested in ValidateYAxis.
void YAxisPage::ExchangeAxis(DataExchange& dx, bool check) {
    dx.Text(IDC_MIN_MANTISSA, Axis.MinMantissa);
    if (check) dx.MinMaxInt(IDC_MIN_MANTISSA, Axis.MinMantissa, 1, 9);
    dx.Text(IDC_MIN_EXPONENT, Axis.MinExponent);
    dx.Text(IDC_MAX_MANTISSA, Axis.MaxMantissa);
    if (check) dx.MinMaxInt(IDC_MAX_MANTISSA, Axis.MaxMantissa, 1, 9);
    dx.Text(IDC_MAX_EXPONENT, Axis.MaxExponent);
    dx.Radio(IDC_LOG, Axis.ScaleRadio);
}

bool YAxisPage::ValidateYAxis(DataExchange& dx) {
    // Nothing is tested while the page is being filled. After an earlier failure the answer is
    // false without a second box.
    if (!dx.m_bSaveAndValidate || dx.Failed()) return !dx.Failed();
    // The ends are compared as values, and equal ones are refused too. A maximum of 1 x 10^-5 over
    // a minimum of 9 x 10^-6 passes although its mantissa is smaller; 5 x 10^-9 over 1 x 10^-8
    // does not.
    if (axisValue(Axis.MaxMantissa, Axis.MaxExponent) <= axisValue(Axis.MinMantissa, Axis.MinExponent)) {
        infoBox("Please enlarge the maximum value of the Y axis\n more than minimum value.");
        dx.Fail(IDC_MAX_MANTISSA);
        return false;
    }
    // An exponent typed into the field can lie outside what the spinner allows, so both are tested
    // on saving. The limits come from the spinners themselves, which keeps the box text in step
    // with them.
    for (auto [spin, edit, value] : {std::tuple{IDC_SPIN_MAX_EXPONENT, IDC_MAX_EXPONENT, Axis.MaxExponent},
                                     std::tuple{IDC_SPIN_MIN_EXPONENT, IDC_MIN_EXPONENT, Axis.MinExponent}}) {
        int lo = 0, hi = 0;
        GetRange(spin, lo, hi);
        if (value < lo || value > hi) {
            infoBox(plat::cformat("Please enter an integer between %d and %d.", lo, hi));
            dx.Fail(edit);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- Peak

CPPagePeak::CPPagePeak(bool peak2) : YAxisPage(PageTemplate(peak2 ? IDD_PEAK2 : IDD_PEAK)), peak2_(peak2) {
    // No scale radio is chosen until the owner of the page fills in Axis.
    Axis.ScaleRadio = -1;
    wireChanges({IDC_MIN_MANTISSA, IDC_MIN_EXPONENT, IDC_MAX_MANTISSA, IDC_MAX_EXPONENT, IDC_MASS_FROM, IDC_MASS_TO});
    for (int id : {IDC_SPIN_MASS_FROM, IDC_SPIN_MASS_TO})
        OnNotify(id, Notification::Scroll, [this, id](plat::ui::NotifyInfo& n) {
            // The end-of-scroll notice follows the last step and brings no new position, so it
            // needs no update.
            if (n.scrollCode == plat::ui::SB_ENDSCROLL) return;
            OnMassSpin(id);
            SetModified(true);
        });
}

SpinRange CPPagePeak::ExponentRange() const {
    // The second peak page keeps the fixed range even when the quantity or the pressure unit
    // changes; the first one follows them.
    return peak2_ ? FixedExponentRange(Setup) : SpectrumExponentRange(Setup);
}

bool CPPagePeak::OnInitDialog() {
    YAxisPage::OnInitDialog();
    // Starts with the bounds that OnMassSpin keeps up afterwards, taken from the stored masses.
    // They may meet: with 20 to 50 stored, the lower spinner stops at 50 and the upper one at 20.
    SetRange(IDC_SPIN_MASS_FROM, MassLowest, MassTo);
    SetRange(IDC_SPIN_MASS_TO, MassFrom, MassHighest);
    return true;
}

// The two mass spinners cannot cross: each one's position bounds the other.
void CPPagePeak::OnMassSpin(int id) {
    if (id == IDC_SPIN_MASS_FROM)
        SetRange(IDC_SPIN_MASS_TO, GetPos(IDC_SPIN_MASS_FROM), MassHighest);
    else
        SetRange(IDC_SPIN_MASS_FROM, MassLowest, GetPos(IDC_SPIN_MASS_TO));
}

void CPPagePeak::DoDataExchange(DataExchange& dx) {
    // The masses are exchanged ahead of the axis but validated after it, and only when the axis
    // has passed, so one attempt to save shows one box at most.
    dx.Text(IDC_MASS_FROM, MassFrom);
    dx.Text(IDC_MASS_TO, MassTo);
    ExchangeAxis(dx, true);
    if (ValidateYAxis(dx)) ValidateMassRange(dx);
}

bool CPPagePeak::ValidateMassRange(DataExchange& dx) {
    // The spinners' mutual bounds do not hold for typed numbers, so the range is tested again on
    // saving.
    if (!dx.m_bSaveAndValidate || dx.Failed()) return !dx.Failed();
    // An equal first and last mass is a valid one-mass range.
    if (MassTo < MassFrom) {
        infoBox("Please enlarge the maximum value of the display mass number\n more than minimum value.");
        dx.Fail(IDC_MASS_TO);
        return false;
    }
    // The order of the two masses is settled by now, so testing the lower one against the lowest
    // mass and the upper one against the highest bounds both.
    if (MassFrom < MassLowest) {
        infoBox(plat::cformat("Please adjust the minimum value of\n the display mass number to %d or more.", MassLowest));
        dx.Fail(IDC_MASS_FROM);
        return false;
    }
    if (MassTo > MassHighest) {
        infoBox(plat::cformat("Please adjust the maximum value of\n the display mass number to %d or less.", MassHighest));
        dx.Fail(IDC_MASS_TO);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- Calib

CPPageCalib::CPPageCalib() : YAxisPage(PageTemplate(IDD_CALIB)) {
    Axis.ScaleRadio = -1;
    wireChanges({IDC_MIN_MANTISSA, IDC_MIN_EXPONENT, IDC_MAX_MANTISSA, IDC_MAX_EXPONENT});
}

// Must agree with the axis this page edits: the calibration axis, like the second peak page, takes
// no account of quantity or unit.
SpinRange CPPageCalib::ExponentRange() const { return FixedExponentRange(Setup); }

bool CPPageCalib::OnInitDialog() { return YAxisPage::OnInitDialog(); }

void CPPageCalib::DoDataExchange(DataExchange& dx) {
    ExchangeAxis(dx, true);
    ValidateYAxis(dx);
}

// ---------------------------------------------------------------- extra traces

namespace {
// Indexed by the same `k` as ExtraExponentRange: total pressure, analog channel 1, analog channel
// 2.
const int kTotalIds[3] = {IDD_TOTAL, IDD_ANALOG1, IDD_ANALOG2};
// The controls greyed and enabled as one. The "Show" box is left out, since the operator needs it
// to switch the axis on again.
constexpr int kAxisControls[] = {IDC_EXTRA_MAX_LABEL,   IDC_EXTRA_MIN_LABEL,   IDC_MAX_MANTISSA,
                                 IDC_MAX_EXPONENT,      IDC_MIN_MANTISSA,      IDC_MIN_EXPONENT,
                                 IDC_SPIN_MAX_MANTISSA, IDC_SPIN_MAX_EXPONENT, IDC_SPIN_MIN_MANTISSA,
                                 IDC_SPIN_MIN_EXPONENT, IDC_EXTRA_SCALE_GROUP, IDC_LOG,
                                 IDC_LINEAR};
}  // namespace

// The index is limited to 0 to 2 twice because the base class is constructed before k_ has its
// value.
CPPageTotal::CPPageTotal(int k) : YAxisPage(PageTemplate(kTotalIds[std::clamp(k, 0, 2)])), k_(std::clamp(k, 0, 2)) {
    Axis.ScaleRadio = -1;
    wireChanges({IDC_MIN_MANTISSA, IDC_MIN_EXPONENT, IDC_MAX_MANTISSA, IDC_MAX_EXPONENT});
    OnNotify(IDC_EXTRA_SHOW, Notification::Clicked, [this](plat::ui::NotifyInfo&) { OnShow(); });
}

SpinRange CPPageTotal::ExponentRange() const { return ExtraExponentRange(Setup, k_, Extra.Mode, Extra.AnalogType); }

bool CPPageTotal::AxisEditable() const {
    // With two graphs in scan mode the trace chosen on the sub-trend page decides, and the "Show"
    // box of this page has no say. TrendPage may be null, in which case the box decides.
    if (Extra.Mode == kScan && TrendPage && TrendPage->Trend.TwoGraphs)
        return TrendPage->Trend.AuxTrace == SubDataValue();
    // The live box is asked once the window exists, so a click counts before it is saved; until
    // then the stored flag stands in for it.
    return IsCreated() ? IsDlgButtonChecked(IDC_EXTRA_SHOW) != 0 : Extra.Show != 0;
}

// Runs at initialisation, at each activation and at each click on "Show", so the greying follows
// both this page's box and the sub-trend page.
void CPPageTotal::EnableAxis() {
    if (Extra.Mode == kScan && TrendPage) EnableDlgItem(IDC_EXTRA_SHOW, !TrendPage->Trend.TwoGraphs);
    const bool e = AxisEditable();
    for (int id : kAxisControls) EnableDlgItem(id, e);
}

void CPPageTotal::OnShow() {
    EnableAxis();
    SetModified(true);
}

bool CPPageTotal::OnInitDialog() {
    YAxisPage::OnInitDialog();
    // A channel shown as a ratio can be switched on even when it is not marked available. Index 0,
    // the total pressure, has no ratio and is kept away from the table.
    const bool ratio = k_ > 0 && Setup.RatioOnAnalog[std::size_t(k_)] != 0;
    EnableDlgItem(IDC_EXTRA_SHOW, Extra.Available != 0 || ratio);
    // Only the total-pressure page counts as changed once it exists.
    if (k_ == 0)
        OnShow();
    else
        EnableAxis();
    return true;
}

// The sub-trend page may have changed since this page was last shown.
bool CPPageTotal::OnSetActive() {
    if (!PropertyPage::OnSetActive()) return false;
    EnableAxis();
    return true;
}

void CPPageTotal::DoDataExchange(DataExchange& dx) {
    // Values the operator cannot edit (a greyed axis) are taken as they
    // stand: a stored value out of this page's reach must not lock the sheet.
    const bool check = !IsCreated() || !dx.m_bSaveAndValidate || AxisEditable();
    if (k_ == 2) dx.Check(IDC_EXTRA_SHOW, Extra.Show);
    ExchangeAxis(dx, check);
    if (k_ != 2) dx.Check(IDC_EXTRA_SHOW, Extra.Show);
    // On a greyed axis neither the order of the ends nor the exponent range is tested: a stored
    // exponent of 5 on a page that reaches only to 2 is saved unchanged.
    if (check) ValidateYAxis(dx);
}

// ---------------------------------------------------------------- colour

namespace {
int colorTemplateId(int variant) { return variant == 1 ? IDD_COLOR1 : variant == 2 ? IDD_COLOR2 : IDD_COLOR3; }
}  // namespace

CPPageColor::CPPageColor(int variant)
    : PropertyPage(PageTemplate(colorTemplateId(variant))), variant_(std::clamp(variant, 1, 3)) {}

bool CPPageColor::OnInitDialog() {
    PropertyPage::OnInitDialog();
    const int left = variant_ == 1 ? 90 : variant_ == 2 ? 95 : 100;
    // Emptied first, so that a page created a second time does not append a second set of
    // swatches.
    swatches_.clear();
    for (std::size_t i = 0; i < Color.Colors.size(); ++i) {
        // Computed from the index rather than by adding up, so the cut-off half pixels do not
        // accumulate: the tops are 16, 45, 75, 104 and so on.
        const int top = int(double(i) * 29.5 + 16);
        swatches_.push_back({left, top, left + 30, top + 17});
    }
    plat::ui::SetPaintHandler(this, [this](plat::ui::DC& dc) { OnPaint(dc); });
    plat::ui::SetMouseHandler(this, plat::ui::MouseMessage::LButtonDblClk,
                              [this](plat::ui::UINT, plat::ui::Point p) { OnLButtonDblClk(p); });
    return true;
}

void CPPageColor::OnPaint(plat::ui::DC& dc) {
    // Both sizes bound the loop, so a paint before the swatches exist draws nothing.
    for (std::size_t i = 0; i < swatches_.size() && i < Color.Colors.size(); ++i) {
        dc.FillSolidRect(swatches_[i], Color.Colors[i]);
        // Drawn after the fill on the same rectangle; the other way round the fill would cover the
        // edge.
        dc.DrawEdge(swatches_[i], plat::ui::EDGE_SUNKEN);
    }
}

void CPPageColor::OnLButtonDblClk(plat::ui::Point p) {
    // The loop runs on after a hit, but swatches are 17 high and at least 29 apart, so one point
    // can open the colour dialog only once.
    for (std::size_t i = 0; i < swatches_.size() && i < Color.Colors.size(); ++i) {
        const plat::ui::Rect& r = swatches_[i];
        // The frame lines count: both edges included.
        if (p.x < r.left || p.x > r.right || p.y < r.top || p.y > r.bottom) continue;
        // The Scan page edits the application's custom row itself; the
        // others keep a copy that their sheet stores.
        std::optional<COLORREF> chosen;
        if (variant_ == 1) {
            // The custom row is copied to the page even when no colour is chosen, so custom
            // colours defined before a cancel are kept. The page's row must be at least as long as
            // the application's.
            chosen = plat::ui::ChooseColour(Color.Colors[i], theApp().CustomColors);
            std::copy(std::begin(theApp().CustomColors), std::end(theApp().CustomColors), Color.CustomColors.begin());
        } else {
            chosen = plat::ui::ChooseColour(Color.Colors[i], Color.CustomColors);
        }
        if (chosen) {
            Color.Colors[i] = *chosen;
            Color.ColorPicked = true;
            SetModified(true);
        }
    }
    plat::ui::InvalidateWindow(this);
}

// ---------------------------------------------------------------- date and time

CPPageDateTime::CPPageDateTime() : PropertyPage(PageTemplate(IDD_DATETIME)) {
    OnNotify(IDC_DATE, Notification::DateTimeChange, [this](plat::ui::NotifyInfo&) { OnPickerChange(true); });
    OnNotify(IDC_TIME, Notification::DateTimeChange, [this](plat::ui::NotifyInfo&) { OnPickerChange(false); });
    OnNotify(IDC_LATEST, Notification::Clicked, [this](plat::ui::NotifyInfo&) { SetModified(true); });
}

bool CPPageDateTime::OnInitDialog() {
    // Set before the base call, whose first exchange fills the time picker from it.
    TimeOfTimePicker = std::time_t(History.PickedTime);
    PropertyPage::OnInitDialog();
    plat::ui::DtSetFormat(*this, IDC_TIME, "HH:mm:ss");
    // Without records there is no span to choose from, so the pickers are greyed and get no range.
    // Otherwise they are held between the first and the newest record and filled again once the
    // limits are in place.
    if (History.RecordCount != 0) {
        for (int id : {IDC_DATE, IDC_TIME})
            plat::ui::DtSetRange(*this, id, std::time_t(History.FirstTime), std::time_t(History.NewestTime));
        UpdateData(false);
    } else {
        EnableDlgItem(IDC_DATE, false);
        EnableDlgItem(IDC_TIME, false);
    }
    return true;
}

void CPPageDateTime::DoDataExchange(DataExchange& dx) {
    plat::ui::DDX_DateTimeCtrl(&dx, IDC_TIME, TimeOfTimePicker);
    // The exchange needs a std::time_t to write to, so the stored time passes through a local in
    // both directions.
    std::time_t date = std::time_t(History.PickedTime);
    plat::ui::DDX_DateTimeCtrl(&dx, IDC_DATE, date);
    History.PickedTime = date;
    dx.Check(IDC_LATEST, History.Latest);
}

// Both pickers hold one date-and-time: the date picker edits its date, the
// time picker its time of day; either change unticks "Latest".
void CPPageDateTime::OnPickerChange(bool dateChanged) {
    // Reads both pickers; the one that changed then overwrites the other, and the second exchange
    // writes the common moment back. With 10:00:00 stored, setting the time picker to 12:30:00
    // moves PickedTime to 12:30:00 on the same day.
    UpdateData(true);
    if (dateChanged)
        TimeOfTimePicker = std::time_t(History.PickedTime);
    else
        History.PickedTime = TimeOfTimePicker;
    History.Changed = true;
    UpdateData(false);
    SetModified(true);
    // Must come after the exchange above, which writes History.Latest back into the box and could
    // tick it again. History.Latest itself follows at the next saving exchange.
    CheckDlgButton(IDC_LATEST, 0);
}

// ---------------------------------------------------------------- sub-trend

CPPageScanTrend::CPPageScanTrend() : PropertyPage(PageTemplate(IDD_SCANTREND)) {
    // -1 leaves a radio group without a choice until the stored settings are filled in.
    Trend.RatioIndex = -1;
    Trend.AuxTrace = -1;
    OnNotify(IDC_TREND_SHOW, Notification::Clicked, [this](plat::ui::NotifyInfo&) { OnShow(); });
    for (int id : kWidthRadios)
        OnNotify(id, Notification::Clicked, [this](plat::ui::NotifyInfo&) { SetModified(true); });
    for (int id : kSubDataRadios)
        OnNotify(id, Notification::Clicked, [this](plat::ui::NotifyInfo&) { SetModified(true); });
}

bool CPPageScanTrend::OnInitDialog() {
    PropertyPage::OnInitDialog();
    OnShow();
    return true;
}

void CPPageScanTrend::OnShow() {
    // Also reached from OnInitDialog, so this page counts as modified as soon as it has been
    // created.
    SetModified(true);
    // Taken from the box, because Trend.TwoGraphs changes only with the next exchange.
    const bool show = IsDlgButtonChecked(IDC_TREND_SHOW) != 0;
    for (int id : kWidthRadios) EnableDlgItem(id, show);
    // "None" needs nothing but the sub-trend itself. The other radios are shifted by one against
    // Available: entry k of it belongs to radio k + 1, which stays greyed when that trace is not
    // available.
    EnableDlgItem(kSubDataRadios[0], show);
    for (int k = 0; k < 3; ++k) EnableDlgItem(kSubDataRadios[k + 1], show && Trend.Available[std::size_t(k)] != 0);
}

void CPPageScanTrend::DoDataExchange(DataExchange& dx) {
    // The extra-trace pages read TwoGraphs and AuxTrace straight from this page, so they see a
    // change made here only after this exchange has saved it.
    dx.Check(IDC_TREND_SHOW, Trend.TwoGraphs);
    dx.Radio(IDC_WIDTH_FIRST, Trend.RatioIndex);
    dx.Radio(IDC_SUBDATA_FIRST, Trend.AuxTrace);
}

}  // namespace displaysettings
