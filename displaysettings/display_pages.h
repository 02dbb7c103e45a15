#pragma once
// The pages of the display-setting sheets. Each page holds the opener's page
// values as its members: the sheet fills them before the run and reads them
// after a successful exchange. The pages write nothing else; the opener's
// Apply*Sheet functions are the only code that stores the values.
//
//   CPPagePeak      "X && Y axis" of the Scan sheet (and, as Peak2, of the Analog sheet)
//   CPPageCalib     "Y axis" of the Calibration sheet
//   CPPageTotal     "Total pressure", "Analog ch1", "Analog ch2": the extra traces' axes
//   CPPageColor     "Color": the swatches of the Scan, Analog and Calibration sheets
//   CPPageDateTime  "Date && Time": the Scan record shown
//   CPPageScanTrend "Trend": the Scan graph's sub-trend strip
#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "platform/ui/dc.h"
#include "platform/ui/property_sheet.h"
#include "view/setting_openers.h"

namespace displaysettings {

// Dialog numbers of the pages.
inline constexpr int IDD_PEAK = 147, IDD_TOTAL = 148, IDD_ANALOG1 = 149, IDD_ANALOG2 = 150, IDD_COLOR1 = 152,
                     IDD_DATETIME = 165, IDD_COLOR2 = 170, IDD_CALIB = 175, IDD_COLOR3 = 176, IDD_PEAK2 = 181,
                     IDD_SCANTREND = 209;

// Control ids shared by the axis pages.
inline constexpr int IDC_MAX_MANTISSA = 1051, IDC_MAX_EXPONENT = 1052, IDC_MIN_MANTISSA = 1055,
                     IDC_MIN_EXPONENT = 1057, IDC_SPIN_MAX_MANTISSA = 1053, IDC_SPIN_MAX_EXPONENT = 1054,
                     IDC_SPIN_MIN_MANTISSA = 1056, IDC_SPIN_MIN_EXPONENT = 1058, IDC_LOG = 1028, IDC_LINEAR = 1029,
                     IDC_MASS_FROM = 1059, IDC_MASS_TO = 1060, IDC_SPIN_MASS_FROM = 1061, IDC_SPIN_MASS_TO = 1062,
                     IDC_EXTRA_SHOW = 1064, IDC_EXTRA_SCALE_GROUP = 1066, IDC_EXTRA_MAX_LABEL = 1067,
                     IDC_EXTRA_MIN_LABEL = 1068;
// Date and time page.
inline constexpr int IDC_DATE = 1096, IDC_TIME = 1097, IDC_LATEST = 1245;
// Sub-trend page.
inline constexpr int IDC_TREND_SHOW = 1403, IDC_WIDTH_FIRST = 1046, IDC_SUBDATA_FIRST = 1420;
inline constexpr int kWidthRadios[5] = {1046, 1027, 1028, 1044, 1045};
inline constexpr int kSubDataRadios[4] = {1420, 1421, 1422, 1423};

// The caption of every message of the pages.
inline constexpr const char* kDisplaySettingCaption = "Display setting";

const plat::ui::DialogTemplate& PageTemplate(int dialogId);

// An inclusive range of an up-down control.
struct SpinRange {
    int lo = 0, hi = 0;
    bool contains(int v) const { return v >= lo && v <= hi; }
};

// Exponent limits of the spectrum axis (Scan page): by quantity, unit and gauge type.
SpinRange SpectrumExponentRange(const view::SheetSetup& s);
// Exponent limits of the Analog and Calibration axes: the gauge type only.
SpinRange FixedExponentRange(const view::SheetSetup& s);
// Exponent limits of extra trace k (0 total pressure, 1 and 2 analog).
SpinRange ExtraExponentRange(const view::SheetSetup& s, int k, int mode, int inputType);

// The Y-axis half shared by the axis pages: mantissas, exponents, scale.
class YAxisPage : public plat::ui::PropertyPage {
    Q_OBJECT
public:
    explicit YAxisPage(const plat::ui::DialogTemplate& t) : PropertyPage(t) {}
    view::YAxisPageValues Axis;
    view::SheetSetup Setup;

protected:
    bool OnInitDialog() override;
    virtual SpinRange ExponentRange() const = 0;
    // Exchanges the axis; checks it only when `check` (a field the operator
    // cannot edit is taken as it stands).
    void ExchangeAxis(plat::ui::DataExchange& dx, bool check);
    // The order and exponent-range checks, on saving.
    bool ValidateYAxis(plat::ui::DataExchange& dx);
    void wireChanges(std::initializer_list<int> ids);
    // The controls are being filled from the members: no operator's change.
    bool loading_ = false;
};

// "X && Y axis": the spectrum's Y axis and mass range (Scan, mass numbers)
// or the Analog graph's (`Peak2`: indexes into the mass-axis table).
class CPPagePeak : public YAxisPage {
    Q_OBJECT
public:
    explicit CPPagePeak(bool peak2 = false);
    int MassFrom = 0, MassTo = 0, MassLowest = 0, MassHighest = 0;
    void DoDataExchange(plat::ui::DataExchange& dx) override;

protected:
    bool OnInitDialog() override;
    SpinRange ExponentRange() const override;

private:
    bool ValidateMassRange(plat::ui::DataExchange& dx);
    void OnMassSpin(int id);
    bool peak2_;
};

// "Y axis" of the Calibration sheet.
class CPPageCalib : public YAxisPage {
    Q_OBJECT
public:
    CPPageCalib();
    void DoDataExchange(plat::ui::DataExchange& dx) override;

protected:
    bool OnInitDialog() override;
    SpinRange ExponentRange() const override;
};

class CPPageScanTrend;

// "Total pressure" (k 0), "Analog ch1" (1), "Analog ch2" (2): whether the
// extra trace is drawn and its axis. In the Scan sheet, while the sub-trend
// strip is shown, the strip's sub data decides which axis is editable.
class CPPageTotal : public YAxisPage {
    Q_OBJECT
public:
    explicit CPPageTotal(int k = 0);
    view::ExtraAxisPageValues Extra;
    CPPageScanTrend* TrendPage = nullptr;
    void DoDataExchange(plat::ui::DataExchange& dx) override;
    bool OnSetActive() override;
    // The Y-axis controls can be edited (the enabling rule).
    bool AxisEditable() const;
    int SubDataValue() const { return k_ + 1; }

protected:
    bool OnInitDialog() override;
    SpinRange ExponentRange() const override;

private:
    void EnableAxis();
    void OnShow();
    int k_;
};

// "Color": framed swatches; a double click on one opens the colour chooser.
class CPPageColor : public plat::ui::PropertyPage {
    Q_OBJECT
public:
    // Scan (1), Analog (2) or Calibration (3) page.
    explicit CPPageColor(int variant);
    view::ColorPageValues Color;
    // The swatch rectangles in client pixels.
    const std::vector<plat::ui::Rect>& Swatches() const { return swatches_; }
    // A double click at `p`: the chooser for the swatch under it.
    void OnLButtonDblClk(plat::ui::Point p);

protected:
    bool OnInitDialog() override;

private:
    void OnPaint(plat::ui::DC& dc);
    int variant_;
    std::vector<plat::ui::Rect> swatches_;
};

// "Date && Time": the record shown, by its time stamp, or "Latest".
class CPPageDateTime : public plat::ui::PropertyPage {
    Q_OBJECT
public:
    CPPageDateTime();
    view::HistoryPageValues History;   // PickedTime is the date picker's value
    std::time_t TimeOfTimePicker = 0;
    void DoDataExchange(plat::ui::DataExchange& dx) override;

protected:
    bool OnInitDialog() override;

private:
    void OnPickerChange(bool dateChanged);
};

// "Trend": the sub-trend strip shown, its width and its sub data.
class CPPageScanTrend : public plat::ui::PropertyPage {
    Q_OBJECT
public:
    CPPageScanTrend();
    view::ScanTrendPageValues Trend;
    void DoDataExchange(plat::ui::DataExchange& dx) override;

protected:
    bool OnInitDialog() override;

private:
    void OnShow();
};

}  // namespace displaysettings
