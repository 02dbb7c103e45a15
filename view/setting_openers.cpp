// Display-setting sheet openers (see setting_openers.h).
#include "view/setting_openers.h"

#include <QPointer>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "document/varnix_doc.h"
#include "view/display_commands.h"
#include "view/drawing_objects.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

namespace view {
namespace {

// Opens the display-setting sheet that fits the document's measurement mode and carries its values
// both ways. For each kind of sheet a Fill function copies document, application and sensor values
// into page structs, and an Apply function stores the edited pages back. RunBound joins the two:
// the sheet's Apply stores and refreshes the views while the sheet stays open, and OK stores once
// more, after which OpenDisplaySetting refreshes the views. OnDisplaySetting gathers the context
// beforehand and stops touching its window if that vanished while the modal sheet ran.
constexpr int kScan = 1, kTrend = 2, kAnalog = 3, kCalibration = 4, kHeLeak = 6;

using AppColor = COLORREF CVarnixMVXApp::*;
// The position in a list is the colour's index in the page's Colors, so Colors[2] of the scan page
// is BackgroundColor. Fill and Apply must use the same list, and a reordering changes what each
// index means to the page.
constexpr AppColor kScanColors[] = {&CVarnixMVXApp::BarColor,       &CVarnixMVXApp::CursorColor,
                                    &CVarnixMVXApp::BackgroundColor, &CVarnixMVXApp::GridColor,
                                    &CVarnixMVXApp::TotalPresColor,  &CVarnixMVXApp::Analog1Color,
                                    &CVarnixMVXApp::Analog2Color,    &CVarnixMVXApp::MarkColor};
// The 20 channel colours are not in this list; they travel in ChannelColor of the trend colour
// page.
constexpr AppColor kTrendOtherColors[] = {&CVarnixMVXApp::TotalPresColor,  &CVarnixMVXApp::Analog1Color,
                                          &CVarnixMVXApp::Analog2Color,    &CVarnixMVXApp::BackgroundColor,
                                          &CVarnixMVXApp::GridColor,       &CVarnixMVXApp::MarkColor};
constexpr AppColor kAnalogColors[] = {&CVarnixMVXApp::BarColor,         &CVarnixMVXApp::CursorColor,
                                      &CVarnixMVXApp::MeasuringColor,   &CVarnixMVXApp::CalibrationColor,
                                      &CVarnixMVXApp::BackgroundColor,  &CVarnixMVXApp::GridColor};
constexpr AppColor kCalibrationColors[] = {&CVarnixMVXApp::IonCurrentColor, &CVarnixMVXApp::BackgroundColor,
                                           &CVarnixMVXApp::GridColor, &CVarnixMVXApp::MarkColor};

template <std::size_t N>
ColorPageValues FillColors(const CVarnixMVXApp& app, const AppColor (&list)[N]) {
    ColorPageValues c;
    for (AppColor m : list) c.Colors.push_back(app.*m);
    std::copy(std::begin(app.CustomColors), std::end(app.CustomColors), c.CustomColors.begin());
    return c;
}

template <std::size_t N>
void StoreColors(const ColorPageValues& c, CVarnixMVXApp& app, const AppColor (&list)[N]) {
    // Bounded by both lengths: if a page hands back 5 colours for a list of 8, the last 3
    // application colours stay as they are.
    for (std::size_t i = 0; i < N && i < c.Colors.size(); ++i) app.*list[i] = c.Colors[i];
}

void StoreCustomColors(const ColorPageValues& c, CVarnixMVXApp& app) {
    std::copy(c.CustomColors.begin(), c.CustomColors.end(), std::begin(app.CustomColors));
}

// A hook in the context replaces BuildDrawingObjects; it does not run in addition to it.
void Rebuild(SettingOpenerContext& c, CVarnixMVXApp& app) {
    if (c.RecreateColorObjects) c.RecreateColorObjects();
    else BuildDrawingObjects(app);
}

// Y axis of cell (q, a) and the log flag of axis a.
YAxisPageValues FillAxis(CVarnixMVXDoc& d, int q, int a) {
    // The values are positional and must follow the field order of YAxisPageValues. The scale
    // radio runs opposite to the log flag: log gives 0, linear gives 1, and StoreAxis turns it
    // back.
    return {YMaxMantissa(d, q, a), YMaxExponent(d, q, a), YMinMantissa(d, q, a), YMinExponent(d, q, a),
            AxisLog(d, a) ? 0 : 1};
}

void StoreAxis(const YAxisPageValues& v, CVarnixMVXDoc& d, int q, int a) {
    YMaxMantissa(d, q, a) = v.MaxMantissa;
    YMaxExponent(d, q, a) = v.MaxExponent;
    YMinMantissa(d, q, a) = v.MinMantissa;
    YMinExponent(d, q, a) = v.MinExponent;
    // The flag belongs to the axis, not to the cell (q, a): storing it for one quantity changes it
    // for the other quantities on that axis too.
    AxisLog(d, a) = v.ScaleRadio == 0 ? 1 : 0;
}

// The recipe byte is clamped before it serves as an index into the axis cells.
int ScanQuantity(const CVarnixMVXDoc& d) { return ClampQuantity(d.Recipe().u8(doc::rcp::YAxisUnit)); }

// An index outside the records, or a record that cannot be had, gives stamp 0.
std::int64_t StampOf(const CVarnixMVXDoc& d, int index) {
    const CMVXData* r = (index >= 0 && index < d.RecordCount) ? d.Record(index) : nullptr;
    return r ? r->TimeStamp : 0;
}

HistoryPageValues FillHistory(const CVarnixMVXDoc& d, int current, std::int64_t now) {
    HistoryPageValues h;
    h.RecordCount = d.RecordCount;
    h.Latest = current == d.RecordCount - 1;
    if (d.RecordCount <= 0) {
        // Without records the page still needs a time to show, so all three become the current
        // time.
        h.FirstTime = h.NewestTime = h.PickedTime = now;
        return h;
    }
    h.FirstTime = StampOf(d, 0);
    h.NewestTime = StampOf(d, d.RecordCount - 1);
    // The stored position may lie outside the records: 50 with 10 records is not Latest (50 is not
    // 9), yet the page gets the time of record 9.
    h.PickedTime = StampOf(d, std::clamp(current, 0, d.RecordCount - 1));
    return h;
}

// The record the history page selects; false on an empty document.
bool PickedRecord(const CVarnixMVXDoc& d, const HistoryPageValues& h, int& out) {
    if (d.RecordCount <= 0) return false;
    // Latest wins over the picked time. It is resolved against the record count at this moment, so
    // records added while the sheet was open are included.
    out = h.Latest ? d.RecordCount - 1 : RecordAtOrBefore(d, h.PickedTime);
    return true;
}

SheetSetup FillSetup(const CVarnixMVXDoc& d, int quantity) {
    SheetSetup s;
    s.Quantity = quantity;
    s.PressureUnit = d.PressureUnit;
    s.GaugeType = d.GaugeKind;
    return s;
}

ExtraAxisPageValues FillExtra(CVarnixMVXDoc& d, int k, bool added, int show, int available, int anaType) {
    static const char* const kTitles[3] = {"Total pressure", "Analog ch1", "Analog ch2"};
    ExtraAxisPageValues e;
    e.Added = added;
    e.Title = kTitles[k];
    e.Mode = d.MeasurementMode;
    e.Show = show;
    e.Available = available;
    // Axis 0 is the main axis, so extra k has axis k + 1; the extras' cells lie under quantity 0
    // whatever the main quantity is.
    e.Axis = FillAxis(d, 0, k + 1);
    e.AnalogType = anaType;
    return e;
}

// Only extras 1 and 2 are analog channels; total pressure, extra 0, gets type 0.
int AnaType(const SettingOpenerContext& c, int k) { return k == 1 ? c.Ana1Type : k == 2 ? c.Ana2Type : 0; }

// FillScanSheet reads the number back from the same slot, 301.
void SetAuxTrace(CVarnixMVXDoc& d, int k) { d.TraceTable[301].TraceId = k; }

std::string MassText(int mass) {
    // Room for the longest 32-bit value: a sign, ten digits and the terminating zero take 12
    // bytes.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", mass);
    return buf;
}

// The table is indexed by the mass itself; a mass outside it reads as point 0.
int MassPoint(const SettingOpenerContext& c, int m) {
    return (m >= 0 && m < int(c.MassAxisPoints.size())) ? c.MassAxisPoints[std::size_t(m)] : 0;
}

DisplaySettingSheets* g_sheets = nullptr;
// The function-local static is built on first use, so a hook can be installed even during static
// initialisation.
std::function<void()>& RebuildHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

// The record shown for time `t`: the records are walked from the first one
// on, and the pick is the record just before the first one stamped later
// than `t` (record 0 when even the first is later). A scan, not a search:
// after a clock set back while measuring the stamps are not in order, and
// halving could land past the first later record.
int RecordAtOrBefore(const CVarnixMVXDoc& d, std::int64_t t) {
    // With stamps 10, 30, 20 and t = 25 the walk stops at record 1 and returns 0, although record
    // 2 is also early enough. An empty document returns 0 too, which is no valid record, so
    // PickedRecord tests the count first.
    int found = 0;
    for (int i = 0; i < d.RecordCount; ++i) {
        // A null record does not stop the walk and can itself become the pick.
        const CMVXData* r = d.Record(i);
        if (r && r->TimeStamp > t) break;
        found = i;
    }
    return found;
}

int HistoryBarPosition(int index, int recordCount) {
    // Also keeps the division below from dividing by zero when there is a single record.
    if (recordCount <= 1) return 0;
    // The first record maps to 0 and the last exactly to kHistoryEnd; of three records the middle
    // one lands at half, with any fraction cut off.
    return int(double(index) / double(recordCount - 1) * kHistoryEnd);
}

// "Latest" follows the newest record from then on: the bar's end, also
// with a single record (position 0 would hold the graph on that record).
int PickedHistoryBarPosition(bool latest, int index, int recordCount) {
    return latest ? kHistoryEnd : HistoryBarPosition(index, recordCount);
}

void LoadScanDisplayValuesWithExtras(CVarnixMVXDoc& d, int index) {
    if (d.RecordCount <= 0 || index < 0 || index >= d.RecordCount) return;
    // The rebuild has to come first, because the extras are then written on top of its result.
    RebuildScanDisplayValues(d, index);
    const CMVXData* rec = d.Record(index);
    if (!rec) return;
    int next = std::max(0, d.ScanPointCount);
    // The record packs the extras behind the scan points, and only available ones take a place.
    // With 10 scan points and extras 0 and 2 available, value 10 goes to slot 401 and value 11 to
    // slot 403. Counting an unavailable extra would shift those after it.
    for (int k = 0; k < 3; ++k) {
        if (!ScanExtraAvailable(d, k)) continue;
        if (next < rec->ValueCount()) ScanDisplayValues(d)[401 + k] = rec->Value(next);
        ++next;
    }
}

// ---- Scan ------------------------------------------------------------------
ScanSheetPages FillScanSheet(CVarnixMVXDoc& d, const CVarnixMVXApp& app, const SettingOpenerContext& c) {
    ScanSheetPages p;
    p.Setup = FillSetup(d, ScanQuantity(d));
    p.Axis = FillAxis(d, ScanQuantity(d), 0);
    p.XFrom = ScanXFrom(d);
    p.XTo = ScanXTo(d);
    p.MaxMass = c.SensorMaxMass;
    p.MinMass = c.SensorMinMass;
    // Three separate flags per extra: whether its page is added, whether it is shown, and whether
    // it is available. ApplyScanSheet writes an extra back only if its page was added.
    for (int k = 0; k < 3; ++k)
        p.Extra[std::size_t(k)] = FillExtra(d, k, ScanExtraAvailable(d, k), d.ScanExtraAlarmSwitch[k],
                                            d.ScanExtraSwitch[k], AnaType(c, k));
    p.Color = FillColors(app, kScanColors);
    p.History = FillHistory(d, ScanHistoryRecord(d), c.Now);
    p.Trend.TwoGraphs = TwoGraphs(d);
    // The page shows the stored values as they are (the view reads them its
    // own way): a ratio outside 1..5 checks no width, a sub data that is not
    // recorded stays checked on its greyed radio, one outside 0..3 checks
    // nothing; a group left with nothing checked keeps the stored value.
    const int ratio = ScanTwoGraphRatio(d);
    // Stored 3 becomes index 2, while 0 or 6 becomes -1, which ApplyScanSheet does not store.
    p.Trend.RatioIndex = ratio >= 1 && ratio <= 5 ? ratio - 1 : -1;
    p.Trend.AuxTrace = d.TraceTable[301].TraceId;
    p.Trend.GaugeConversionType = c.GaugeConversionType;
    p.Trend.Ana1Type = c.Ana1Type;
    for (int k = 0; k < 3; ++k) p.Trend.Available[std::size_t(k)] = d.ScanExtraSwitch[k];
    return p;
}

void ApplyScanSheet(const ScanSheetPages& p, CVarnixMVXDoc& d, CVarnixMVXApp& app, SettingOpenerContext& c) {
    // The quantity is read from the recipe again, so the values return to the cell they came from
    // only while the recipe's Y axis unit stays the same.
    StoreAxis(p.Axis, d, ScanQuantity(d), 0);
    ScanXFrom(d) = p.XFrom;
    ScanXTo(d) = p.XTo;
    // Counted afresh each time, because Apply can run repeatedly in one sheet and would otherwise
    // add to the earlier count.
    d.ExtraAlarmSwitchCount = 0;
    for (int k = 0; k < 3; ++k) {
        const ExtraAxisPageValues& e = p.Extra[std::size_t(k)];
        // An extra without a page keeps its stored switch and axis and is not counted.
        if (!e.Added) continue;
        d.ScanExtraAlarmSwitch[k] = e.Show;
        StoreAxis(e.Axis, d, 0, k + 1);
        if (e.Show) ++d.ExtraAlarmSwitchCount;
    }
    // The Scan colour page keeps the custom colours itself when one is picked.
    if (p.Color.ColorPicked) {
        StoreColors(p.Color, app, kScanColors);
        Rebuild(c, app);
    }
    int record = 0;
    if (PickedRecord(d, p.History, record)) {
        ScanHistoryRecord(d) = record;
        // The bar itself is not moved here; the position is left in the context for RunBound or
        // OnDisplaySetting to pass on.
        c.HistoryBarSet = true;
        c.HistoryBarPos = PickedHistoryBarPosition(p.History.Latest != 0, record, d.RecordCount);
        // The display values must follow the newly selected record, or the graph would keep those
        // of the previous one.
        LoadScanDisplayValuesWithExtras(d, record);
    }
    TwoGraphs(d) = p.Trend.TwoGraphs;
    // With a single graph the stored ratio and auxiliary trace stay untouched, ready for when two
    // graphs are switched on again.
    if (p.Trend.TwoGraphs) {
        // A group left with nothing checked (a stored value out of its
        // range) hands back -1: the stored value stays.
        if (p.Trend.RatioIndex >= 0 && p.Trend.RatioIndex <= 4) ScanTwoGraphRatio(d) = p.Trend.RatioIndex + 1;
        if (p.Trend.AuxTrace >= 0 && p.Trend.AuxTrace <= 3) SetAuxTrace(d, p.Trend.AuxTrace);
    }
}

// ---- Trend -----------------------------------------------------------------
TrendSheetPages FillTrendSheet(CVarnixMVXDoc& d, const CVarnixMVXApp& app, const SettingOpenerContext& c) {
    TrendSheetPages p;
    auto r = d.Recipe();
    p.Setup = FillSetup(d, AxisQuantity(d));
    // Indexed like the extras: entry 0 is total pressure, which has no ratio, and entries 1 and 2
    // are the analog channels.
    p.Setup.RatioOnAnalog = {0, r.i32(doc::rcp::Ratio1On) != 0, r.i32(doc::rcp::Ratio2On) != 0};
    p.Axis.Axis = FillAxis(d, AxisQuantity(d), 0);
    p.Axis.TimeSpanIndex = TimeSpanIndex(d);
    p.Axis.NumericDisplay = NumericDisplay(d, 1);
    p.Axis.History = FillHistory(d, TrendHistoryEnd(d), c.Now);
    const bool ratio[3] = {false, r.i32(doc::rcp::Ratio1On) != 0, r.i32(doc::rcp::Ratio2On) != 0};
    for (int k = 0; k < 3; ++k) {
        ExtraAxisPageValues& e = p.Extra[std::size_t(k)];
        // A page is added when the extra is available or when its ratio is on; in the latter case
        // the ratio's title replaces the channel's.
        e = FillExtra(d, k, TrendExtraAvailable(d, k) || ratio[k], d.TrendExtraAlarmSwitch[k],
                      d.TrendExtraSwitch[k], AnaType(c, k));
        if (ratio[k]) e.Title = k == 1 ? "PP-Ratio1" : "PP-Ratio2";
    }
    TrendColorPageValues& col = p.Color;
    const bool warning = r.i32(doc::rcp::PressureWarningActive) != 0;
    for (int j = 0; j < 20; ++j) {
        const std::size_t u = std::size_t(j);
        col.Shown[u] = TrendChannelShown(d, j);
        col.Bold[u] = app.TrendChannelBold[j];
        col.SP[u] = TrendChannelSP(d, j);
        col.ChannelColor[u] = app.TrendChannelColor[j];
        // Masses are packed 2 bytes apart and the on flags below 4 bytes apart, so channel 3 reads
        // its mass at offset 6 and its flag at offset 12.
        col.MassLabel[u] = MassText(r.i16(doc::rcp::ChannelMass + 2 * u));
        col.RowEnabled[u] = r.i32(doc::rcp::ChannelOn + 4 * u) != 0;
        bool level = false;
        // Each channel has four 4-byte enables, 16 bytes in all: the third enable of channel 3
        // lies at 48 + 8 = 56. One set enable is enough, but SPUsable also needs the pressure
        // warning to be active.
        for (std::size_t l = 0; l < 4; ++l) level = level || r.i32(doc::rcp::SingleEnables + 16 * u + 4 * l) != 0;
        col.SPUsable[u] = warning && level;
    }
    col.Other = FillColors(app, kTrendOtherColors);
    col.PrintLineWidth = app.PrintLineWidth;
    TrendBarPageValues& bar = p.Bar;
    bar.Show = TwoGraphs(d);
    // The stored ratio as it is: outside 2..5 no width is checked.
    const int barRatio = ScanTwoGraphRatio(d);
    // The scan sheet edits the same stored ratio with the range 1..5. A ratio of 1 chosen there
    // therefore shows no checked width here and survives ApplyTrendSheet, while 3 becomes index 1
    // and is stored back as 3.
    bar.RatioIndex = barRatio >= 2 && barRatio <= 5 ? barRatio - 2 : -1;
    for (int i = 0; i < 23; ++i) bar.BarShown[std::size_t(i)] = BarShown(d, i);
    // Reuses the texts made in the channel loop, so it has to come after it.
    bar.MassLabel = col.MassLabel;
    bar.PressureWarning = BarPressureWarning(d);
    for (int k = 0; k < 3; ++k) bar.Available[std::size_t(k)] = d.TrendExtraSwitch[k];
    bar.GaugeConversionType = c.GaugeConversionType;
    bar.Ana1Type = c.Ana1Type;
    return p;
}

void ApplyTrendSheet(const TrendSheetPages& p, CVarnixMVXDoc& d, CVarnixMVXApp& app, SettingOpenerContext& c) {
    StoreAxis(p.Axis.Axis, d, AxisQuantity(d), 0);
    // An index above 17 is stored as 17 and a negative one as 0.
    TimeSpanIndexRaw(d) = std::clamp(p.Axis.TimeSpanIndex, 0, 17);
    NumericDisplay(d, 1) = p.Axis.NumericDisplay;
    d.ExtraAlarmSwitchCount = 0;
    for (int k = 0; k < 3; ++k) {
        const ExtraAxisPageValues& e = p.Extra[std::size_t(k)];
        if (!e.Added) {
            // Among extras without a page only extra 1 is changed: its switch is cleared unless
            // the pages are marked as Applying. Extras 0 and 2 keep theirs.
            if (k == 1 && !p.Applying) d.TrendExtraAlarmSwitch[1] = 0;
            continue;
        }
        d.TrendExtraAlarmSwitch[k] = e.Show;
        StoreAxis(e.Axis, d, 0, k + 1);
        if (e.Show) ++d.ExtraAlarmSwitchCount;
    }
    const TrendColorPageValues& col = p.Color;
    for (int j = 0; j < 20; ++j) {
        const std::size_t u = std::size_t(j);
        TrendChannelShown(d, j) = col.Shown[u];
        app.TrendChannelBold[j] = col.Bold[u];
        TrendChannelSP(d, j) = col.SP[u];
        app.TrendChannelColor[j] = col.ChannelColor[u];
    }
    app.PrintLineWidth = col.PrintLineWidth;
    // Unlike on the scan sheet, these colours are stored whether or not one was picked;
    // ColorPicked only decides about the rebuild.
    StoreColors(col.Other, app, kTrendOtherColors);
    StoreCustomColors(col.Other, app);
    if (col.Other.ColorPicked) Rebuild(c, app);
    int record = 0;
    // An untouched history page leaves the graph's position alone. The scan sheet has no such test
    // and selects its record on every Apply and OK.
    if (p.Axis.History.Changed && PickedRecord(d, p.Axis.History, record)) {
        TrendHistoryEnd(d) = record;
        c.HistoryBarSet = true;
        c.HistoryBarPos = PickedHistoryBarPosition(p.Axis.History.Latest != 0, record, d.RecordCount);
    }
    TwoGraphs(d) = p.Bar.Show;
    // Nothing checked (a stored value out of its range): the stored ratio
    // stays.
    if (p.Bar.RatioIndex >= 0 && p.Bar.RatioIndex <= 3) ScanTwoGraphRatio(d) = p.Bar.RatioIndex + 2;
    for (int i = 0; i < 23; ++i) BarShown(d, i) = p.Bar.BarShown[std::size_t(i)];
    BarPressureWarning(d) = p.Bar.PressureWarning;
}

// ---- Analog ----------------------------------------------------------------
AnalogSheetPages FillAnalogSheet(CVarnixMVXDoc& d, const CVarnixMVXApp& app, const SettingOpenerContext& c) {
    AnalogSheetPages p;
    p.Setup = FillSetup(d, ScanQuantity(d));
    p.Axis = FillAxis(d, ScanQuantity(d), 0);
    const int maxMass = c.SensorMaxMass;
    // Stays at the highest mass when no mass reaches the start of the graph.
    p.MassFrom = maxMass;
    // Finds the first mass at or beyond point 20 * start - 20: a start of 5 looks for point 80,
    // and ApplyAnalogSheet turns 80 back into 80 / 20 + 1 = 5. The product is formed in 64 bits so
    // that a large stored start cannot overflow.
    for (int m = 1; m <= maxMass; ++m)
        if (MassPoint(c, m) >= 20 * std::int64_t(d.AnalogGraphXStart) - 20) {
            p.MassFrom = m;
            break;
        }
    p.MassTo = maxMass;
    // Finds the first mass at or beyond point 20 * end - 1 and takes the one before it: with an
    // end of 10 the limit is 199, so a mass at point 180 still belongs. Starting at MassFrom + 1
    // keeps MassTo from falling below MassFrom.
    for (int m = p.MassFrom + 1; m <= maxMass; ++m)
        if (MassPoint(c, m) >= 20 * std::int64_t(d.AnalogGraphXEnd) - 1) {
            p.MassTo = m - 1;
            break;
        }
    p.MaxMass = maxMass;
    p.MinMass = 1;
    p.Color = FillColors(app, kAnalogColors);
    return p;
}

void ApplyAnalogSheet(const AnalogSheetPages& p, CVarnixMVXDoc& d, CVarnixMVXApp& app, SettingOpenerContext& c) {
    StoreAxis(p.Axis, d, ScanQuantity(d), 0);
    // A mass at point 80 gives 5, capped at the sensor's SensorMaxAmu. A mass outside the point
    // table counts as point 0 and gives 1.
    d.AnalogGraphXStart = std::min(MassPoint(c, p.MassFrom) / 20 + 1, c.SensorMaxAmu);
    d.AnalogGraphXEnd = std::min(MassPoint(c, p.MassTo) / 20 + 1, c.SensorMaxAmu);
    // The custom row is kept even when no colour was picked; the colours themselves are stored,
    // and the objects rebuilt, only after a pick.
    StoreCustomColors(p.Color, app);
    if (p.Color.ColorPicked) {
        StoreColors(p.Color, app, kAnalogColors);
        Rebuild(c, app);
    }
}

// ---- Calibration -------------------------------------------------------------
CalibrationSheetPages FillCalibrationSheet(CVarnixMVXDoc& d, const CVarnixMVXApp& app,
                                           const SettingOpenerContext& c) {
    (void)c;
    CalibrationSheetPages p;
    p.Setup = FillSetup(d, ScanQuantity(d));
    // The scan, analog and calibration sheets edit the same cell, axis 0 of the recipe's quantity,
    // so limits set in one appear in the others.
    p.Axis = FillAxis(d, ScanQuantity(d), 0);
    p.Color = FillColors(app, kCalibrationColors);
    return p;
}

void ApplyCalibrationSheet(const CalibrationSheetPages& p, CVarnixMVXDoc& d, CVarnixMVXApp& app,
                           SettingOpenerContext& c) {
    StoreAxis(p.Axis, d, ScanQuantity(d), 0);
    StoreCustomColors(p.Color, app);
    if (p.Color.ColorPicked) {
        StoreColors(p.Color, app, kCalibrationColors);
        Rebuild(c, app);
    }
}

namespace {
// Runs one sheet: its Apply writes with `write` into the opener's document
// while the opener's window exists; OK writes once more.
template <class Pages, class Run, class Write>
bool RunBound(CVarnixMVXDoc& d, SettingOpenerContext& c, Pages& p, Run run, Write write) {
    // `write` reads the caller's page object, the same one `run` hands to the sheet, so the sheet
    // must put its edits there before it calls Apply.
    auto applyNow = [&] {
        // Cleared first, so that a bar position left by an earlier Apply is not sent again when
        // this one selects no record.
        c.HistoryBarSet = false;
        write();
        if (c.HistoryBarSet && c.SetHistoryBar) c.SetHistoryBar(c.HistoryBarPos);
        d.UpdateAllViews();
        if (c.CheckScaleButtons) c.CheckScaleButtons();
    };
    SheetBinding b;
    b.Opener = c.Opener;
    b.Apply = [&] {
        // False tells the sheet that nothing was stored because the opener's window is gone.
        if (c.OpenerAlive && !c.OpenerAlive()) return false;
        applyNow();
        return true;
    };
    // Leaving without OK stores nothing more, but does not undo what Apply has already stored.
    if (!run(p, b)) return false;
    if (c.OpenerAlive && !c.OpenerAlive()) return false;
    // On OK the bar is not moved and the views are not refreshed here; the flag and position stay
    // in the context for the caller.
    c.HistoryBarSet = false;
    write();
    return true;
}
}  // namespace

bool OpenDisplaySetting(CVarnixMVXDoc& d, CVarnixMVXApp& app, DisplaySettingSheets& sheets,
                        SettingOpenerContext& c) {
    bool ok = false;
    switch (d.MeasurementMode) {
    case kScan: {
        ScanSheetPages p = FillScanSheet(d, app, c);
        ok = RunBound(d, c, p, [&](ScanSheetPages& q, const SheetBinding& b) { return sheets.RunScanSheet(q, b); },
                      [&] { ApplyScanSheet(p, d, app, c); });
        break;
    }
    case kTrend:
    case kHeLeak: {
        TrendSheetPages p = FillTrendSheet(d, app, c);
        ok = RunBound(d, c, p,
                      [&](TrendSheetPages& q, const SheetBinding& b) { return sheets.RunTrendSheet(q, b); },
                      [&] { ApplyTrendSheet(p, d, app, c); });
        break;
    }
    case kAnalog: {
        AnalogSheetPages p = FillAnalogSheet(d, app, c);
        ok = RunBound(d, c, p,
                      [&](AnalogSheetPages& q, const SheetBinding& b) { return sheets.RunAnalogSheet(q, b); },
                      [&] { ApplyAnalogSheet(p, d, app, c); });
        break;
    }
    case kCalibration: {
        CalibrationSheetPages p = FillCalibrationSheet(d, app, c);
        ok = RunBound(
            d, c, p, [&](CalibrationSheetPages& q, const SheetBinding& b) { return sheets.RunCalibrationSheet(q, b); },
            [&] { ApplyCalibrationSheet(p, d, app, c); });
        break;
    }
    // Any other mode opens no sheet and returns false.
    default: break;
    }
    // Needed because the final write on OK, unlike Apply, does not refresh the views.
    if (ok) d.UpdateAllViews();
    return ok;
}

void InstallDisplaySettingCommand(CVarnixMVXView& v) {
    plat::ui::CommandTarget& t = v;
    t.OnCommand(ID_DISPLAY_SETTING, [&v] { v.OnDisplaySetting(); });
    t.OnUpdateCommand(ID_DISPLAY_SETTING,
                      [&v](plat::ui::CmdUI& ui) { ui.Enable(v.IsDisplayCommandEnabled(ID_DISPLAY_SETTING)); });
}

// Only the pointer is kept, so the sheets object must outlive its use here. With null installed,
// OnDisplaySetting opens nothing and just updates the scale buttons.
void InstallDisplaySettingSheets(DisplaySettingSheets* sheets) { g_sheets = sheets; }
DisplaySettingSheets* InstalledDisplaySettingSheets() { return g_sheets; }
// Copied into the context each time a sheet opens, so a new hook counts from the next opening; an
// empty one falls back to BuildDrawingObjects.
void InstallRecreateColorObjects(std::function<void()> rebuild) { RebuildHook() = std::move(rebuild); }

}  // namespace view

// Command 32786 and the view's double click: the sheet of the document's
// mode, then the frame's linear/log buttons follow the main axis.
void CVarnixMVXView::OnDisplaySetting() {
    if (!doc_) return;
    CVarnixMVXDoc& d = *doc_;
    CVarnixMVXApp& app = theApp();
    // The sheet runs modally: this window may close under it (a lost
    // sensor), and then nothing of it may be touched afterwards.
    const QPointer<CVarnixMVXView> self(this);
    view::ViewLinks* links = links_;
    if (view::DisplaySettingSheets* sheets = view::InstalledDisplaySettingSheets()) {
        view::SettingOpenerContext c;
        view::SensorHead head = view::SensorHeadOf(d);
        c.SensorMinMass = head.MinMass;
        c.SensorMaxMass = head.MaxMass;
        c.SensorMaxAmu = head.MaxAmu;
        c.MassAxisPoints = std::move(head.MassAxisPoints);
        // Slot 0 and numbers beyond the table are not used; the context then keeps its default
        // analog types.
        if (d.SensorNumber >= 1 && d.SensorNumber < kSensorSlots) {
            const SensorSettings& s = app.Sensor[std::size_t(d.SensorNumber)];
            c.Ana1Type = s.Ana1Type;
            c.Ana2Type = s.Ana2Type;
        }
        c.GaugeConversionType = d.GaugeKind;
        c.Now = links->Now();
        c.RecreateColorObjects = view::RebuildHook();
        c.Opener = this;
        // The QPointer turns null when the view is destroyed, so copies of it in the callbacks can
        // be tested safely where `this` could not.
        c.OpenerAlive = [self] { return !self.isNull(); };
        c.SetHistoryBar = [self](int pos) {
            if (self) self->setHistoryBar(pos, self->HistoryEnabled);
        };
        c.CheckScaleButtons = [self, &d] {
            if (self) self->links_->CheckYAxisScaleButtons(view::AxisLog(d, 0));
        };
        const bool ok = view::OpenDisplaySetting(d, app, *sheets, c);
        // Has to precede any use of a member, since the view may have been destroyed inside the
        // call above.
        if (!self) return;
        if (ok && c.HistoryBarSet) setHistoryBar(c.HistoryBarPos, HistoryEnabled);
    }
    // Runs after Cancel as well, because an earlier Apply may have changed the log flag.
    links->CheckYAxisScaleButtons(view::AxisLog(d, 0));
}
