#pragma once
// Openers of the display-setting sheets (command 32786 "Display setting" and
// the view's double click): the sheet of the document's measurement mode is
// filled from the document and the application, run modally, and on OK its
// page values are written back, what depends on them is recomputed (history
// position, `ScanDisplayValues`, extra-axis count, drawing objects) and the
// document's views are redrawn. Cancel leaves everything as it was.
//
// The page values travel in plain structs; the sheets themselves implement
// `DisplaySettingSheets` and only edit those structs. Until the program
// installs its sheets, the command opens nothing.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/varnix_app.h"

class QObject;
class CVarnixMVXDoc;
class CVarnixMVXView;

namespace view {

// One Y axis on a page: mantissas 1..9 and exponents of the two ends, and
// the scale radio (0 "L&OG", 1 "L&INEAR": the inverse of the log flag).
struct YAxisPageValues {
    int MaxMantissa = 1, MaxExponent = 0, MinMantissa = 1, MinExponent = 0;
    int ScaleRadio = 0;
};

// A colour page: its swatches in page order, the custom-colour row and
// whether the operator picked a colour while the sheet ran.
struct ColorPageValues {
    std::vector<COLORREF> Colors;
    std::array<COLORREF, 16> CustomColors{};
    bool ColorPicked = false;
};

// The Total pressure, Analog ch1 and Analog ch2 pages (extra trace k = 0, 1, 2).
struct ExtraAxisPageValues {
    bool Added = false;      // the sheet shows the page
    std::string Title;       // "Total pressure", "Analog ch1", "PP-Ratio1", ...
    int Mode = 0;            // the document's measurement mode
    int Show = 0, Available = 0;
    YAxisPageValues Axis;
    int AnalogType = 0;      // `Ana1Type` / `Ana2Type` of the sensor (analog pages)
};

// The history part of the "Date && Time" page (Scan) and of the Trend "X && Y
// axis" page: "Latest", the record count, the first and newest records' time
// stamps, the picked date and time (one time_t) and whether any of them was
// changed.
struct HistoryPageValues {
    int Latest = 0;
    int RecordCount = 0;
    std::int64_t FirstTime = 0, NewestTime = 0;
    std::int64_t PickedTime = 0;
    bool Changed = false;
};

// What the pages read of the opening document to set their limits: the
// Y-axis quantity of the main trace (0 ion current, 1 pressure, 2
// concentration), the document's pressure unit (0 Pa, 1 Torr, 2 mbar), the
// gauge type of analog input 1 and which partial-pressure ratios a Trend
// graph draws on analog ch1 and ch2 (index 1 and 2).
struct SheetSetup {
    int Quantity = 0;
    int PressureUnit = 0;
    int GaugeType = 0;
    std::array<int, 3> RatioOnAnalog{};
};

// ---- Scan sheet "Scan display setting" -----------------------------------
struct ScanTrendPageValues {
    int TwoGraphs = 0;
    int RatioIndex = 0;      // 0 "1/&1(TrendOnly)", 1..4 "1/&2".."1/&5"
    int AuxTrace = 0;
    int GaugeConversionType = 0, Ana1Type = 0;
    std::array<int, 3> Available{};
};

struct ScanSheetPages {
    std::string Caption = "Scan display setting";
    SheetSetup Setup;
    // "X && Y axis"
    YAxisPageValues Axis;
    int XFrom = 0, XTo = 0, MaxMass = 0, MinMass = 0;
    std::array<ExtraAxisPageValues, 3> Extra;
    // "Color": Bar, Cursor, Background, Grid, Total Pres., Analog ch1, Analog ch2, Mark
    ColorPageValues Color;
    // "Date && Time"
    HistoryPageValues History;
    // "Trend"
    ScanTrendPageValues Trend;
};

// ---- Trend sheet "Trend display setting" (Trend and He leak) ------------
struct TrendAxisPageValues {
    YAxisPageValues Axis;
    int TimeSpanIndex = 0;   // "Width of display", 30sec .. 7days
    int NumericDisplay = 0;  // "Numeric display"
    HistoryPageValues History;
};

struct TrendColorPageValues {
    std::array<int, 20> Shown{}, Bold{}, SP{};
    std::array<COLORREF, 20> ChannelColor{};
    std::array<std::string, 20> MassLabel;
    std::array<int, 20> RowEnabled{}, SPUsable{};
    // T.P., Analog ch1, Analog ch2, Background, Grid, Mark; custom colours.
    ColorPageValues Other;
    int PrintLineWidth = 0;  // "Width of line at printing", 0..10
};

struct TrendBarPageValues {
    int Show = 0;
    int RatioIndex = 0;      // 0..3: "1/&2".."1/&5"
    std::array<int, 23> BarShown{};   // Ch1..Ch20, "Total pres.", "Analog ch1", "Analog ch2"
    std::array<std::string, 20> MassLabel;
    int PressureWarning = 0;
    std::array<int, 3> Available{};
    int GaugeConversionType = 0, Ana1Type = 0;
};

struct TrendSheetPages {
    std::string Caption = "Trend display setting";
    SheetSetup Setup;
    TrendAxisPageValues Axis;
    std::array<ExtraAxisPageValues, 3> Extra;
    TrendColorPageValues Color;
    TrendBarPageValues Bar;
    // Set while the sheet's Apply stores: a page the sheet lacks clears nothing.
    bool Applying = false;
};

// ---- Analog sheet "Analog display setting" -------------------------------
struct AnalogSheetPages {
    std::string Caption = "Analog display setting";
    SheetSetup Setup;
    YAxisPageValues Axis;
    int MassFrom = 0, MassTo = 0, MaxMass = 0, MinMass = 1;
    // Bar, Cursor, Measuring, Calibration, Background, Grid
    ColorPageValues Color;
};

// ---- Calibration sheet "Calibration display setting" ---------------------
struct CalibrationSheetPages {
    std::string Caption = "Calibration display setting";
    SheetSetup Setup;
    YAxisPageValues Axis;
    // Ion Current, Background, Grid, Mark
    ColorPageValues Color;
};

// What ties a running sheet to the window that opened it. `Apply` writes
// the pages as they stand into that window's document (the same writes as
// OK), sets its history bar, redraws its views and its linear/log buttons;
// false when the window is gone. The sheet ends as Cancel when `Opener` is
// destroyed while it runs.
struct SheetBinding {
    std::function<bool()> Apply;
    const QObject* Opener = nullptr;
};

// The sheets: each runs modally over the filled pages and edits them in
// place; true when the operator left it with OK. Apply copies the pages'
// values into `pages` and then runs `binding.Apply`.
class DisplaySettingSheets {
public:
    virtual ~DisplaySettingSheets() = default;
    virtual bool RunScanSheet(ScanSheetPages& pages, const SheetBinding& binding) = 0;
    virtual bool RunTrendSheet(TrendSheetPages& pages, const SheetBinding& binding) = 0;
    virtual bool RunAnalogSheet(AnalogSheetPages& pages, const SheetBinding& binding) = 0;
    virtual bool RunCalibrationSheet(CalibrationSheetPages& pages, const SheetBinding& binding) = 0;
};

// What the openers need besides the document and the application, and what
// they hand back to the view.
struct SettingOpenerContext {
    int SensorMinMass = 1, SensorMaxMass = 100, SensorMaxAmu = 100;
    std::vector<int> MassAxisPoints;   // Analog point (1/20 amu) of each m/z
    int Ana1Type = 0, Ana2Type = 0, GaugeConversionType = 0;
    std::int64_t Now = 0;               // the pickers' time on an empty document
    // Rebuilds the shared pens and brushes after a colour change.
    std::function<void()> RecreateColorObjects;
    // Out: the history bar position to set (with redraw), when set.
    bool HistoryBarSet = false;
    int HistoryBarPos = 0;
    // The opening view, for an Apply while the sheet runs: whether it still
    // exists, its history bar and its frame's linear/log buttons. `Opener`
    // is the object whose destruction ends the sheet.
    std::function<bool()> OpenerAlive;
    std::function<void(int pos)> SetHistoryBar;
    std::function<void()> CheckScaleButtons;
    const QObject* Opener = nullptr;
};

// Fill and copy-back of each sheet.
ScanSheetPages FillScanSheet(CVarnixMVXDoc& d, const CVarnixMVXApp& app, const SettingOpenerContext& c);
void ApplyScanSheet(const ScanSheetPages& p, CVarnixMVXDoc& d, CVarnixMVXApp& app, SettingOpenerContext& c);
TrendSheetPages FillTrendSheet(CVarnixMVXDoc& d, const CVarnixMVXApp& app, const SettingOpenerContext& c);
void ApplyTrendSheet(const TrendSheetPages& p, CVarnixMVXDoc& d, CVarnixMVXApp& app, SettingOpenerContext& c);
AnalogSheetPages FillAnalogSheet(CVarnixMVXDoc& d, const CVarnixMVXApp& app, const SettingOpenerContext& c);
void ApplyAnalogSheet(const AnalogSheetPages& p, CVarnixMVXDoc& d, CVarnixMVXApp& app, SettingOpenerContext& c);
CalibrationSheetPages FillCalibrationSheet(CVarnixMVXDoc& d, const CVarnixMVXApp& app, const SettingOpenerContext& c);
void ApplyCalibrationSheet(const CalibrationSheetPages& p, CVarnixMVXDoc& d, CVarnixMVXApp& app,
                           SettingOpenerContext& c);

// Runs the sheet of the document's mode (1 Scan, 2 and 6 Trend, 3 Analog,
// 4 Calibration; 5 none); on OK writes back and updates all views; the
// sheet's Apply does the same while it runs (see SheetBinding). True when a
// sheet ended with OK.
bool OpenDisplaySetting(CVarnixMVXDoc& d, CVarnixMVXApp& app, DisplaySettingSheets& sheets,
                        SettingOpenerContext& c);

// The record that a picked time selects (records in measured order): from
// the first record on, the one before the first whose time stamp is after
// `t`; 0 when already the first one is.
int RecordAtOrBefore(const CVarnixMVXDoc& d, std::int64_t t);

// History bar position of record `index`: 0..32767 across the records, 0
// with a single record.
int HistoryBarPosition(int index, int recordCount);
// The position for the record a history page picks: 32767 (follow the
// newest) when "Latest" is ticked, whatever the record count.
int PickedHistoryBarPosition(bool latest, int index, int recordCount);

// `ScanDisplayValues` from record `index`: 1e-15 for every m/z, value i at
// m/z `ScanStartMass` + i (only up to m/z 400 and only values the record
// holds), then the record's next values into the total, analog 1 and analog
// 2 entries, each only when that trace is recorded.
void LoadScanDisplayValuesWithExtras(CVarnixMVXDoc& d, int index);

// Command 32786 on `v`'s command table: its enabling rule (off under the
// settings lock and in Degas mode) and `OnDisplaySetting`; the toolbar,
// Ctrl+D and the view's double clicks reach it through the command chain.
void InstallDisplaySettingCommand(CVarnixMVXView& v);

// The program's sheets and colour rebuild; null sheets: the command opens
// nothing. The rebuild defaults to the shared drawing objects.
void InstallDisplaySettingSheets(DisplaySettingSheets* sheets);
DisplaySettingSheets* InstalledDisplaySettingSheets();
void InstallRecreateColorObjects(std::function<void()> rebuild);

}  // namespace view
