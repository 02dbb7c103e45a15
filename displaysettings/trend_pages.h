#pragma once
// The pages of the Trend display sheet (Trend and He leak windows):
//
//   CPPageTrend1    "X && Y axis": the main trend's Y axis, the time width,
//                   "Numeric display" and the graph's left end (date and
//                   time, or "Latest")
//   CPPageTrend2    "Color": the channels drawn, bold and set-point lines,
//                   the 26 colours and the print line width
//   CPPageTrendBar  "Bar": the bar graph beside the trend
//
// The extra-trace pages ("Total pressure", "Analog ch1"/"PP-Ratio1",
// "Analog ch2"/"PP-Ratio2") are the Scan sheet's `CPPageTotal`.
#include <array>
#include <ctime>
#include <string>

#include "displaysettings/display_pages.h"

namespace displaysettings {

inline constexpr int IDD_TREND1 = 106, IDD_TREND2 = 151, IDD_TRENDBAR = 210;

// "X && Y axis" of the Trend sheet (the Y-axis ids are the shared ones).
inline constexpr int IDC_NUMERIC = 1230, IDC_LEFT_DATE = 1070, IDC_LEFT_TIME = 1072, IDC_WIDTH_COMBO = 1071;
// Entries of "Width of display": the first 14 rows of the view's time spans.
inline constexpr int kTrendWidthEntries = 14;

// "Color": per channel i (0..19) its show check, mass label, "SP" and "B" checks.
inline constexpr int kChannelShowIds[20] = {1090, 1065, 1066, 1067, 1068, 1069, 1070, 1071, 1072, 1073,
                                            1074, 1075, 1076, 1077, 1078, 1079, 1080, 1081, 1083, 1085};
inline constexpr int kChannelMassIds[20] = {1086, 1047, 1048, 1088, 1050, 1051, 1052, 1053, 1054, 1055,
                                            1056, 1057, 1058, 1059, 1060, 1061, 1062, 1063, 1082, 1084};
inline constexpr int kChannelSPIds[20] = {1091, 1087, 1089, 1092, 1093, 1094, 1095, 1096, 1097, 1098,
                                          1099, 1100, 1101, 1102, 1103, 1104, 1105, 1106, 1107, 1108};
inline constexpr int kChannelBoldIds[20] = {1421, 1422, 1423, 1424, 1425, 1426, 1427, 1428, 1429, 1430,
                                            1431, 1432, 1433, 1434, 1435, 1436, 1437, 1438, 1439, 1440};
inline constexpr int IDC_ANALOG1_LABEL = 1609, IDC_ANALOG2_LABEL = 1610, IDC_PRINT_WIDTH = 1247;
inline constexpr int kTrendSwatchCount = 26;

// "Bar": "Show", the width radios, 23 item checks (Ch1..Ch20, "Total pres.",
// analog ch1, analog ch2), the channels' mass labels, "Pressure warning".
inline constexpr int IDC_BAR_SHOW = 1426, IDC_BAR_PRESSURE_WARNING = 1624, IDC_BAR_ITEM_FIRST = 1064;
inline constexpr int kBarWidthRadios[4] = {1431, 1432, 1433, 1434};
inline constexpr int kBarMassIds[20] = {1427, 1050, 1051, 1052, 1053, 1428, 1054, 1055, 1056, 1057,
                                        1429, 1058, 1059, 1060, 1061, 1430, 1062, 1063, 1087, 1088};

const plat::ui::DialogTemplate& TrendPageTemplate(int dialogId);

// The swatch rectangle of Trend colour k (0..19 channels, 20 T.P., 21 and 22
// the analog traces, 23 background, 24 grid, 25 mark), in client pixels.
plat::ui::Rect TrendSwatchRect(int k);

// "X && Y axis" of the Trend sheet.
class CPPageTrend1 : public YAxisPage {
    Q_OBJECT
public:
    CPPageTrend1();
    int WidthIndex = 0;      // row of the view's time spans; 14 or more shows no entry and is kept
    int Numeric = 0;
    view::HistoryPageValues History;   // Changed: the operator touched the left end
    std::time_t TimeOfTimePicker = 0;
    void DoDataExchange(plat::ui::DataExchange& dx) override;

protected:
    bool OnInitDialog() override;
    SpinRange ExponentRange() const override;

private:
    void OnPickerChange(int changedId);
};

// "Color" of the Trend sheet.
class CPPageTrend2 : public plat::ui::PropertyPage {
    Q_OBJECT
public:
    CPPageTrend2();
    view::TrendColorPageValues Color;   // Other.ColorPicked: a colour or a "B" check changed
    view::SheetSetup Setup;             // RatioOnAnalog names the analog labels
    std::string Analog1Label, Analog2Label;
    void DoDataExchange(plat::ui::DataExchange& dx) override;
    // The colour of swatch k (see TrendSwatchRect).
    COLORREF& SwatchColor(int k);
    // A double click at `p`: the chooser for each swatch under it.
    void OnLButtonDblClk(plat::ui::Point p);

protected:
    bool OnInitDialog() override;

private:
    void OnChannelCheck(int i);
    void OnPaint(plat::ui::DC& dc);
};

class CPPageTotal;

// "Bar" of the Trend sheet. Its items follow the sibling pages' members as
// they stood after their last exchange.
class CPPageTrendBar : public plat::ui::PropertyPage {
    Q_OBJECT
public:
    CPPageTrendBar();
    view::TrendBarPageValues Bar;
    view::SheetSetup Setup;
    std::array<CPPageTotal*, 3> ExtraPages{};   // null for a page the sheet does not have
    CPPageTrend2* ColorPage = nullptr;
    void DoDataExchange(plat::ui::DataExchange& dx) override;
    bool OnSetActive() override;
    // Whether the item of extra trace k (0 total, 1 and 2 analog) may be chosen at all.
    bool ExtraPossible(int k) const;

protected:
    bool OnInitDialog() override;

private:
    // Takes the checks into the members, applies the enabling rule, clears
    // the items of extra traces no longer shown and shows the members.
    void Repaint();
    bool ExtraShown(int k) const;
};

}  // namespace displaysettings
