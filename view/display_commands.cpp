// Display commands of the sensor window's toolbar (see display_commands.h).
#include "view/display_commands.h"

#include <algorithm>
#include <cmath>

#include "document/varnix_doc.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

namespace view {
namespace {

// The values d.MeasurementMode is compared with throughout this file.
constexpr int kScan = 1, kTrend = 2, kAnalog = 3, kCalibration = 4, kDegas = 5, kHeLeak = 6;

bool ModeIn(int mode, std::initializer_list<int> modes) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

// The mode's X range and its limits.
struct Range {
    // Both point at fields of the document, so the shift functions change the displayed range in
    // place although they take the Range by value.
    int* from;
    int* to;
    int floor, ceiling;
};

// Fills r and returns true for Scan and Analog only. In other modes r keeps its null pointers, so
// callers must test the result before they use it.
bool ModeRange(CVarnixMVXDoc& d, const DisplayCommandState& s, Range& r) {
    if (d.MeasurementMode == kScan) {
        r = {&d.ScanGraphXStart, &d.ScanGraphXEnd, s.SensorMinMass, s.SensorMaxMass};
        return true;
    }
    if (d.MeasurementMode == kAnalog) {
        r = {&d.AnalogGraphXStart, &d.AnalogGraphXEnd, 1, s.SensorMaxAmu};
        return true;
    }
    return false;
}

// Moves the range left by half its width and keeps the width. With floor 2, 10..19 (w = 10, h = 5)
// becomes 5..14.
void WideShiftLeft(Range r) {
    int& from = *r.from;
    int& to = *r.to;
    const int w = to - from + 1;
    // Half of a width of 1 is 0, so a single mass would never move; it goes one step at a time
    // instead.
    if (w <= 1) {
        if (from - 1 < r.floor) from = to = r.floor;
        else { --from; --to; }
        return;
    }
    const int h = w / 2;
    // A full step would pass the floor, so the range is set against it at its old width: 4..13
    // with floor 2 becomes 2..11.
    if (from - h < r.floor) {
        from = r.floor;
        to = r.floor + w - 1;
    } else {
        from -= h;
        to -= h;
    }
}

// Mirror of WideShiftLeft against the ceiling: with ceiling 100, 90..99 would reach 104 and
// becomes 91..100.
void WideShiftRight(Range r) {
    int& from = *r.from;
    int& to = *r.to;
    const int w = to - from + 1;
    if (w <= 1) {
        if (to + 1 > r.ceiling) from = to = r.ceiling;
        else { ++from; ++to; }
        return;
    }
    const int h = w / 2;
    if (to + h > r.ceiling) {
        to = r.ceiling;
        from = r.ceiling - w + 1;
    } else {
        from += h;
        to += h;
    }
}

// Narrows the range to about half, centred on the cursor mass c where the limits allow; a single
// mass stays as it is.
void ExpandScan(CVarnixMVXDoc& d, const DisplayCommandState& s) {
    int& from = d.ScanGraphXStart;
    int& to = d.ScanGraphXEnd;
    const int c = d.ScanGraphValue;
    const int dd = to - from;
    if (dd <= 0) return;
    // Small ranges lose one mass at each end: 10..13 becomes 11..12. Ranges of two or three masses
    // would meet or cross, so they collapse onto the cursor mass.
    if (dd <= 3) {
        ++from;
        --to;
        if (from >= to) from = to = c;
        return;
    }
    // The new range is c - q to c + q. For 2..41, dd is 39 and q is 10: cursor 20 gives 10..30,
    // cursor 8 gives 2..22, and cursor 95 with a top mass of 100 gives 80..100.
    const int q = std::max(1, (dd + 1) / 4);
    if (c - q >= 2) {
        from = c - q;
        to = c + q;
        if (c + q > s.SensorMaxMass) {
            to = s.SensorMaxMass;
            from = std::max(2, s.SensorMaxMass - 2 * q);
        }
    } else {
        from = 2;
        to = 2 + 2 * q;
    }
}

// Same steps as ExpandScan, with amu 1 as the left end and the cursor converted from points to
// amu.
void ExpandAnalog(CVarnixMVXDoc& d, const DisplayCommandState& s) {
    int& from = d.AnalogGraphXStart;
    int& to = d.AnalogGraphXEnd;
    // There are 20 points to an amu and the axis starts at amu 1, so points 0..19 give 1 and point
    // 400 gives 21.
    const int c = s.AnalogCursorPoint / 20 + 1;
    const int dd = to - from;
    if (dd <= 0) return;
    if (dd <= 3) {
        ++from;
        --to;
        if (from >= to) from = to = c;
        return;
    }
    const int q = std::max(1, (dd + 1) / 4);
    if (c - q >= 2) {
        from = c - q;
        to = c + q;
        if (c + q >= s.SensorMaxAmu) {
            to = s.SensorMaxAmu;
            from = std::max(1, s.SensorMaxAmu - 2 * q);
        }
    } else {
        from = 1;
        to = 1 + 2 * q;
    }
}

// Widens the range to about double, centred on the cursor mass where the limits allow.
void ShrinkScan(CVarnixMVXDoc& d, const DisplayCommandState& s) {
    int& from = d.ScanGraphXStart;
    int& to = d.ScanGraphXEnd;
    const int c = d.ScanGraphValue;
    // A single mass gets one neighbour on each side, 50 becoming 49..51. At a limit the three
    // masses are pushed inside: 2 becomes 2..4, and 100 with a top mass of 100 becomes 98..100.
    if (from == to) {
        const bool low = from - 1 < 2;
        --from;
        ++to;
        if (low) { from = 2; to = 4; }
        if (to > s.SensorMaxMass) { from = s.SensorMaxMass - 2; to = s.SensorMaxMass; }
        return;
    }
    const int w = to - from + 1;
    // h is made odd, so widths 9 and 10 both give 9. With cursor 50 the range 45..54 becomes
    // 41..59; with cursor 95 and a top mass of 100 it becomes 83..100.
    const int h = (w % 2 != 0) ? w : w - 1;
    if (c - h >= 2) {
        from = c - h;
        to = c + h;
        if (c + h > s.SensorMaxMass) {
            to = s.SensorMaxMass;
            from = std::max(2, s.SensorMaxMass - 2 * h + 1);
        }
    } else {
        from = 2;
        to = std::min(c + 2 * h, s.SensorMaxMass);
    }
}

// Uses the full width w on each side of the cursor, so a single amu needs no case of its own:
// 30..30 with the cursor at 30 becomes 29..31.
void ShrinkAnalog(CVarnixMVXDoc& d, const DisplayCommandState& s) {
    int& from = d.AnalogGraphXStart;
    int& to = d.AnalogGraphXEnd;
    const int c = s.AnalogCursorPoint / 20 + 1;
    const int w = to - from + 1;
    if (c - w >= 2) {
        from = c - w;
        to = c + w;
        if (c + w > s.SensorMaxAmu) {
            to = s.SensorMaxAmu;
            from = std::max(1, s.SensorMaxAmu - 2 * w + 1);
        }
    } else {
        from = 1;
        to = std::min(c + 2 * w, s.SensorMaxAmu);
    }
}

// A mass outside the table counts as point 0 and so gives amu 1; the result is capped at the
// sensor's highest amu.
int AnalogAmuOfMass(const DisplayCommandState& s, int mass) {
    const int point = (mass >= 0 && mass < int(s.MassAxisPoints.size())) ? s.MassAxisPoints[std::size_t(mass)] : 0;
    return std::min(point / 20 + 1, s.SensorMaxAmu);
}

}  // namespace

// Entries of 0 or less count as absent. MaxAmu then falls back to MaxMass, which is already
// limited, so MaxMass has to be set first.
SensorHead SensorHeadOf(const CVarnixMVXDoc& d) {
    SensorHead h;
    const int minMass = d.SensorTypeValue(2), maxMass = d.SensorTypeValue(3), maxAmu = d.SensorTypeValue(4);
    h.MinMass = minMass > 0 ? minMass : 1;
    h.MaxMass = maxMass > 0 ? std::min(maxMass, doc::kMaxMassNumber) : doc::kMaxMassNumber;
    h.MaxAmu = maxAmu > 0 ? maxAmu : h.MaxMass;
    // One extra slot lets the table be indexed by the mass number itself; slot 0 stays 0.
    h.MassAxisPoints.resize(std::size_t(doc::kMaxMassNumber) + 1);
    for (int m = 1; m <= doc::kMaxMassNumber; ++m)
        h.MassAxisPoints[std::size_t(m)] = d.CalibrationTable[m].DacValue;
    return h;
}

// Keeps PlaceWindowAboutCursor from dividing by zero.
int UsablePeriodMs(int periodMs) { return periodMs <= 0 ? 1000 : periodMs; }

// RunDisplayCommand does not repeat this test, so the caller has to make it before running a
// command.
bool DisplayCommandEnabled(const CVarnixMVXDoc& d, int id, bool settingsLocked) {
    if (settingsLocked) return false;
    const int m = d.MeasurementMode;
    switch (id) {
    case ID_NUMERIC_DISPLAY:
    case ID_FITTING:
    case ID_CURSOR_LEFT:
    case ID_CURSOR_RIGHT: return ModeIn(m, {kScan, kTrend, kAnalog, kHeLeak});
    case ID_TWO_GRAPH_RATIO:
    case ID_LATEST_DATA: return ModeIn(m, {kScan, kTrend, kHeLeak});
    case ID_SHIFT_LEFT:
    case ID_SHIFT_RIGHT:
    case ID_WIDE_SHIFT_LEFT:
    case ID_WIDE_SHIFT_RIGHT: return ModeIn(m, {kScan, kAnalog});
    case ID_EXPAND_X:
    case ID_SHRINK_X:
    case ID_DISPLAY_SETTING: return ModeIn(m, {kScan, kTrend, kAnalog, kCalibration, kHeLeak});
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT:
    case ID_FILE_PRINT_PREVIEW:
        if (ModeIn(m, {kScan, kTrend, kHeLeak})) return d.RecordCount != 0;
        // Analog goes by a non-zero start time rather than by the record count.
        if (m == kAnalog) return d.StartTime != 0;
        return false;
    default: return false;
    }
}

// Puts the window's end half a time span after the cursor. With a 600 s span and a 1000 ms period
// that is 300 records, so cursor record 1000 gives end 1300, held to the last record. A
// CursorRecord of 0 leaves window and bar alone.
void PlaceWindowAboutCursor(CVarnixMVXDoc& d, DisplayCommandState& s) {
    if (s.CursorRecord == 0) return;
    const double span = kTimeSpans[TimeSpanIndex(d)].seconds;
    const double period = UsablePeriodMs(d.TrendRequestPeriodMs) / 1000.0;
    const double end = double(s.CursorRecord) + std::trunc(span / (period * 2.0));
    int& historyEnd = TrendHistoryEnd(d);
    // Without records the upper bound of the clamp would be -1, below its lower bound, which
    // std::clamp does not allow.
    if (d.RecordCount <= 0) historyEnd = 0;
    else historyEnd = int(std::clamp(end, 0.0, double(d.RecordCount - 1)));
    // The bar stands at the window end's share of the last index: 1300 of 2000 is 0.65 of
    // kHistoryEnd. With one record the divisor would be 0, so the bar goes to its end.
    s.HistoryPos = d.RecordCount > 1 ? int(std::trunc(double(historyEnd) / double(d.RecordCount - 1) * kHistoryEnd))
                                     : kHistoryEnd;
}

void RebuildScanDisplayValues(CVarnixMVXDoc& d, int index) {
    if (d.RecordCount <= 0 || index < 0 || index >= d.RecordCount) return;
    float* v = ScanDisplayValues(d);
    // Cleared before the record is looked up, so a record that cannot be had leaves the floor
    // value in all slots 0..400.
    std::fill(v, v + 401, 1e-15f);
    const CMVXData* rec = d.Record(index);
    if (!rec) return;
    const int first = d.Recipe().i16(doc::rcp::ScanFirstMass);
    // The shorter count wins, so no value beyond the record's own is read.
    const int n = std::min(d.ScanPointCount, rec->ValueCount());
    for (int i = 0; i < n; ++i) {
        const int slot = first + i;
        // Slot 400 is the last one of this part: with first mass 398 only three values are stored.
        if (slot > 400) break;
        if (slot >= 0) v[slot] = rec->Value(i);
    }
}

// A case that breaks out of the switch asks for a redraw, even if nothing moved. Returning true
// early means the command belongs here but had no records to work on; false means it is handled
// elsewhere or unknown.
bool RunDisplayCommand(CVarnixMVXDoc& d, int id, DisplayCommandState& s) {
    const int m = d.MeasurementMode;
    Range r{};
    switch (id) {
    case ID_NUMERIC_DISPLAY: {
        int& flag = NumericDisplay(d, m == kScan ? 0 : m == kAnalog ? 2 : 1);
        flag = flag ? 0 : 1;
        break;
    }
    case ID_TWO_GRAPH_RATIO: {
        int& on = TwoGraphs(d);
        int& ratio = ScanTwoGraphRatio(d);
        // Each press goes one step on: off, then ratio low up to 5, then off again. Scan starts at
        // 1, the other modes at 2, so a ratio of 1 left by Scan is first raised to 2.
        const int low = m == kScan ? 1 : 2;
        if (!on) { on = 1; ratio = low; }
        else if (ratio < 5 && ratio >= low) ++ratio;
        else if (ratio < low) ratio = low;
        else { on = 0; ratio = low; }
        break;
    }
    case ID_SHIFT_LEFT:
        // The whole step is refused at the limit, which keeps the width. ModeRange is tested first
        // because r holds null pointers in other modes.
        if (ModeRange(d, s, r) && *r.from - 1 >= r.floor) { --*r.from; --*r.to; }
        break;
    case ID_SHIFT_RIGHT:
        if (ModeRange(d, s, r) && *r.to + 1 <= r.ceiling) { ++*r.from; ++*r.to; }
        break;
    case ID_WIDE_SHIFT_LEFT:
        if (ModeRange(d, s, r)) WideShiftLeft(r);
        break;
    case ID_WIDE_SHIFT_RIGHT:
        if (ModeRange(d, s, r)) WideShiftRight(r);
        break;
    case ID_EXPAND_X:
    case ID_SHRINK_X: {
        const bool expand = id == ID_EXPAND_X;
        if (m == kScan) expand ? ExpandScan(d, s) : ShrinkScan(d, s);
        else if (m == kAnalog) expand ? ExpandAnalog(d, s) : ShrinkAnalog(d, s);
        else if (ModeIn(m, {kTrend, kCalibration, kHeLeak})) {
            int& row = TimeSpanIndexRaw(d);
            // Stored before the window is placed, since PlaceWindowAboutCursor looks up the span
            // through TimeSpanIndex.
            row = std::clamp(TimeSpanIndex(d) + (expand ? -1 : 1), 0, 17);
            PlaceWindowAboutCursor(d, s);
        }
        break;
    }
    case ID_FITTING:
        if (m == kScan) {
            d.ScanGraphXStart = d.Recipe().i16(doc::rcp::ScanFirstMass);
            d.ScanGraphXEnd = d.Recipe().i16(doc::rcp::ScanLastMass);
        } else if (m == kAnalog) {
            // The recipe holds masses but this axis counts amu, so both ends go through the mass
            // axis table.
            d.AnalogGraphXStart = AnalogAmuOfMass(s, d.Recipe().i16(doc::rcp::AnalogFirstMass));
            d.AnalogGraphXEnd = AnalogAmuOfMass(s, d.Recipe().i16(doc::rcp::AnalogLastMass));
        } else if (m == kTrend || m == kHeLeak) {
            if (d.RecordCount <= 0) return true;
            const CMVXData* last = d.Record(d.RecordCount - 1);
            const double elapsed = last ? last->ElapsedSeconds : 0.0;
            // Takes the first row whose span is not shorter than the last record's elapsed time.
            // The search ends at row 13, while expand and shrink can go on to row 17.
            int row = 0;
            while (row < 13 && kTimeSpans[row].seconds < elapsed) ++row;
            TimeSpanIndexRaw(d) = row;
        }
        break;
    case ID_LATEST_DATA:
        if (d.RecordCount <= 0) return true;
        ScanHistoryRecord(d) = d.RecordCount - 1;
        TrendHistoryEnd(d) = d.RecordCount - 1;
        // For a loaded file the Scan values are rebuilt here from the last record.
        if (d.LoadedFromFileFlag && m == kScan) RebuildScanDisplayValues(d, d.RecordCount - 1);
        TrendCursorRecord(d) = -1;
        s.HistoryPos = s.SecondHistoryPos = kHistoryEnd;
        break;
    case ID_DISPLAY_SETTING:
    case ID_CURSOR_LEFT:
    case ID_CURSOR_RIGHT:
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT:
    case ID_FILE_PRINT_PREVIEW:
        // Handled by the display-setting sheets, the cursor keys and printing.
        return false;
    default: return false;
    }
    ++s.Redraws;
    d.UpdateAllViews();
    return true;
}

}  // namespace view
