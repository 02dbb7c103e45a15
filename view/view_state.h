#pragma once
// The view's names for the display state that the document keeps (and the
// data files carry). The document stores most of it in generic fields of its
// file layout; these accessors give each value the name the view uses and
// check indexes that come from stored files before they are used.
//
// Y-range table: `YRanges` cell [quantity q][axis a] is index 4q + a; Top1,
// Top2, Bottom1, Bottom2 hold the maximum mantissa, maximum exponent, minimum
// mantissa and minimum exponent; `Log[0..3]` the log flags of the main, Total,
// Analog ch1 and Analog ch2 axes.
#include <cstdint>

#include "document/data_file_format.h"
#include "document/varnix_doc.h"

namespace view {

inline constexpr int kQuantities = 3;   // ion current, pressure, concentration
inline constexpr int kAxes = 4;         // main, Total, Analog ch1, Analog ch2

// State of the document that only the view and the sensor window use and
// that no data file carries.
struct ViewDocState : doc::DocExtension {
    int HostDataPresent = 0;      // the records carry host data (set by the file reader)
    int HostDataRecorded = 0;     // a record was stored with host data in this measurement
    std::int64_t DegasStartTime = 0;  // 0 = no degas run
    std::int64_t DegasEndTime = 0;    // seconds after the start at which the run ends
    int DegasStep = 0;
    int DegasPowerOn = 0;
    int LegendRefreshRequest = 0; // the legend lists are refilled at the next paint
    int IntegrationRequested = 0; // the Integrate tool armed a range drag on the trend graph
    int BackgroundPending = 0;    // the Background tool asks for a background record
    // Analog: point number of the first of the newest reply's 20 points
    // (the reply processing keeps it; the sensor window copies it here).
    int AnalogBlockStart = 0;
    float EmissionCurrent = 0.0f; // mA, of the newest degas reply
    // Calibration run: its progress state (0, 5, 10, 20, 30, 40) and the
    // reference current its SEM-gain target is a multiple of.
    int CalibrationStep = 0;
    float FcReference = 0.0f;
};

inline ViewDocState& Extra(CVarnixMVXDoc& d) { return d.Extension<ViewDocState>(); }

inline int ClampQuantity(int q) { return (q < 0 || q >= kQuantities) ? 0 : q; }
inline int ClampAxis(int a) { return (a < 0 || a >= kAxes) ? 0 : a; }
inline int YCell(int q, int a) { return 4 * ClampQuantity(q) + ClampAxis(a); }

inline std::int32_t& YMaxMantissa(CVarnixMVXDoc& d, int q, int a) { return d.YRanges.Top1[YCell(q, a)]; }
inline std::int32_t& YMaxExponent(CVarnixMVXDoc& d, int q, int a) { return d.YRanges.Top2[YCell(q, a)]; }
inline std::int32_t& YMinMantissa(CVarnixMVXDoc& d, int q, int a) { return d.YRanges.Bottom1[YCell(q, a)]; }
inline std::int32_t& YMinExponent(CVarnixMVXDoc& d, int q, int a) { return d.YRanges.Bottom2[YCell(q, a)]; }
// Log flag of axis 0 main (`YAxisLog`), 1 Total, 2 Analog ch1, 3 Analog ch2.
inline std::int32_t& AxisLog(CVarnixMVXDoc& d, int a) { return d.YRanges.Log[ClampAxis(a)]; }

// Time span row 0..17 (`TimeSpanIndex`), bar switches, cursor record.
inline std::int32_t& TimeSpanIndexRaw(CVarnixMVXDoc& d) { return d.TrendGraphSettings[0]; }
inline int TimeSpanIndex(const CVarnixMVXDoc& d) {
    const int i = d.TrendGraphSettings[0];
    return (i < 0 || i > 17) ? 0 : i;
}
inline std::int32_t& BarShown(CVarnixMVXDoc& d, int i) { return d.TrendGraphSettings[1 + ((i < 0 || i > 22) ? 0 : i)]; }
inline std::int32_t& BarPressureWarning(CVarnixMVXDoc& d) { return d.ErrWarBarSwitch(); }
inline std::int32_t& TrendCursorRecord(CVarnixMVXDoc& d) { return d.TrendGraphSettings[25]; }

// Numeric display switch of 0 Scan, 1 Trend and He leak, 2 Analog.
inline int& NumericDisplay(CVarnixMVXDoc& d, int mode) {
    return mode == 0 ? d.ScanDisplaySelector : mode == 1 ? d.TrendDisplaySelector : d.AnalogDisplaySelector;
}

inline int& ScanXFrom(CVarnixMVXDoc& d) { return d.ScanGraphXStart; }
inline int& ScanXTo(CVarnixMVXDoc& d) { return d.ScanGraphXEnd; }
inline int& ScanCursorMass(CVarnixMVXDoc& d) { return d.ScanGraphValue; }
inline int& ScanTwoGraphRatio(CVarnixMVXDoc& d) { return d.ScanViewValue; }
// The Trend display keeps its bar-graph ratio (2..5) in the same field; a
// stored value outside that counts as 2.
inline int TrendTwoGraphRatio(const CVarnixMVXDoc& d) {
    return (d.ScanViewValue < 2 || d.ScanViewValue > 5) ? 2 : d.ScanViewValue;
}
inline int& TwoGraphs(CVarnixMVXDoc& d) { return d.GraphDisplayMode; }   // ScanTwoGraphs / TrendTwoGraphs
inline int& ScanHistoryRecord(CVarnixMVXDoc& d) { return d.ScanCursorIndex; }
inline int& TrendHistoryEnd(CVarnixMVXDoc& d) { return d.TrendCursorIndex; }
inline float* ScanDisplayValues(CVarnixMVXDoc& d) { return d.CursorValues; }

inline int& TrendChannelShown(CVarnixMVXDoc& d, int j) { return d.ChannelDisplayValue[(j < 0 || j > 19) ? 0 : j]; }
inline int& TrendChannelSP(CVarnixMVXDoc& d, int j) { return d.ChannelMarks[(j < 0 || j > 19) ? 0 : j]; }

// Extra traces k = 0 Total, 1 Analog ch1, 2 Analog ch2: recorded (available) and shown.
inline bool ScanExtraAvailable(const CVarnixMVXDoc& d, int k) { return d.ScanExtraSwitch[k] != 0; }
inline bool ScanExtraShown(const CVarnixMVXDoc& d, int k) { return d.ScanExtraSwitch[k] && d.ScanExtraAlarmSwitch[k]; }
inline bool TrendExtraAvailable(const CVarnixMVXDoc& d, int k) { return d.TrendExtraSwitch[k] != 0; }
inline bool TrendExtraShown(const CVarnixMVXDoc& d, int k) { return d.TrendExtraSwitch[k] && d.TrendExtraAlarmSwitch[k]; }
inline int ScanExtraAxisCount(const CVarnixMVXDoc& d) {
    return int(ScanExtraShown(d, 0)) + int(ScanExtraShown(d, 1)) + int(ScanExtraShown(d, 2));
}
inline int TrendExtraAxisCount(const CVarnixMVXDoc& d) {
    return int(TrendExtraShown(d, 0)) + int(TrendExtraShown(d, 1)) + int(TrendExtraShown(d, 2));
}

// Trace table: line k (m/z - first mass, 300 extra, 303 TP(Host), 309 + j
// calculated value j) is entry k + 1.
inline int& TrendLineShown(CVarnixMVXDoc& d, int k) {
    return d.TraceTable[(k < 0 || k + 1 >= doc::kTraceEntries) ? 0 : k + 1].Selected;
}
inline int& TrendLineTrace(CVarnixMVXDoc& d, int k) {
    return d.TraceTable[(k < 0 || k + 1 >= doc::kTraceEntries) ? 0 : k + 1].TraceId;
}

// Extra trace of the Scan two-graph display: 0 none, 1 Total, 2 Analog ch1,
// 3 Analog ch2 (the selector entry of the trace table); one that is not
// recorded counts as none.
inline int AuxTrace(const CVarnixMVXDoc& d) {
    const int k = d.TraceTable[301].TraceId;
    return (k >= 1 && k <= 3 && d.ScanExtraSwitch[k - 1]) ? k : 0;
}

// Fills `ScanDisplayValues` from record `index` (clamped to the records):
// values by m/z from the recipe's first mass, then the extra values it carries.
inline void LoadScanDisplayValues(CVarnixMVXDoc& d, int index) {
    if (d.RecordCount <= 0) return;
    if (index < 0) index = 0;
    if (index > d.RecordCount - 1) index = d.RecordCount - 1;
    const CMVXData* rec = d.Record(index);
    const int first = d.Recipe().i16(doc::rcp::ScanFirstMass);
    int slot = 0;
    for (int j = 0; j < d.ScanPointCount; ++j, ++slot)
        if (first + j >= 0 && first + j <= 400) d.CursorValues[first + j] = rec ? rec->Value(slot) : 1e-15f;
    for (int k = 0; k < 3; ++k)
        if (d.ScanExtraSwitch[k]) d.CursorValues[401 + k] = rec ? rec->Value(slot++) : 1e-15f;
}

// Shown Analog range in point numbers (20 a mass): masses clamped to 1..409
// (the 8,192 points of a sweep), a reversed range taken as its first mass.
struct AnalogRange {
    int fromMass, toMass;
    unsigned first, last;
};
inline AnalogRange ShownAnalogRange(const CVarnixMVXDoc& d) {
    constexpr int kMaxShown = doc::kAnalogSweepSize / 20;
    AnalogRange r;
    r.fromMass = d.AnalogGraphXStart < 1 ? 1 : d.AnalogGraphXStart > kMaxShown ? kMaxShown : d.AnalogGraphXStart;
    r.toMass = d.AnalogGraphXEnd < 1 ? 1 : d.AnalogGraphXEnd > kMaxShown ? kMaxShown : d.AnalogGraphXEnd;
    if (r.toMass < r.fromMass) r.toMass = r.fromMass;
    r.first = unsigned(r.fromMass - 1) * 20;
    r.last = unsigned(r.toMass) * 20 - 1;
    return r;
}

// Y quantity of the main axis: the Trend unit for a Trend recipe, else the Scan unit.
inline int AxisQuantity(const CVarnixMVXDoc& d) {
    auto r = d.Recipe();
    return r.u8(doc::rcp::Mode) == 2 ? r.u8(doc::rcp::TrendYAxisUnit) : r.u8(doc::rcp::YAxisUnit);
}

}  // namespace view
