/*
 * Moves display and measurement conditions between a sensor's settings and its document. The
 * direction is tested inside one small helper, so each field pair is listed once and serves both
 * ways; a new condition needs one line, not two. The two-graph switch and ratio are copied
 * separately, because the same document fields belong to different settings depending on the mode.
 * The trace counts are derived rather than copied, and the calibration display range is computed
 * from the target current.
 */
#include "sensorlink/connect/condition_copy.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/sensor_tables.h"
#include "document/varnix_doc.h"
#include "recipes/recipe_record.h"

namespace sensorconnect {

namespace {

// One pair in the given direction; the widths of the two sides differ
// (int and std::int32_t, double and float).
template <class S, class D>
void pair(S& setting, D& field, CopyDirection direction) {
    // Both parameters are non-const references because either may be the target. The cast follows
    // the target's type, so a double setting stored in a float field loses digits and does not get
    // them back on the return trip.
    if (direction == CopyDirection::ToDocument)
        field = static_cast<D>(setting);
    else
        setting = static_cast<S>(field);
}

// The type, range and temperature arguments are all plain int references, so swapping two in a
// call compiles without complaint; keep the order type, range, maximum, minimum.
void analogInput(int& type, int& range, int& tmax, int& tmin, double& a, double& b, doc::AnalogInputSettings& in,
                 CopyDirection direction) {
    pair(type, in.DataType, direction);
    pair(range, in.ConversionValue, direction);
    pair(tmax, in.MaxTemperature, direction);
    pair(tmin, in.MinTemperature, direction);
    pair(a, in.Gain, direction);
    pair(b, in.Offset, direction);
}

}  // namespace

void CopyConditions(SensorSettings& s, CVarnixMVXDoc& d, CopyDirection direction) {
    doc::YAxisRanges& y = d.YRanges;
    for (int i = 0; i < 4; ++i) {
        pair(s.Top1C[i], y.Top1[i], direction);
        pair(s.Top2C[i], y.Top2[i], direction);
        pair(s.Bottom1C[i], y.Bottom1[i], direction);
        pair(s.Bottom2C[i], y.Bottom2[i], direction);
        pair(s.Log[i], y.Log[i], direction);
    }
    // The pressure and concentration rows of the main axis.
    pair(s.Top1P0, y.Top1[4], direction);
    pair(s.Top2P0, y.Top2[4], direction);
    pair(s.Bottom1P0, y.Bottom1[4], direction);
    pair(s.Bottom2P0, y.Bottom2[4], direction);
    pair(s.Top1M0, y.Top1[8], direction);
    pair(s.Top2M0, y.Top2[8], direction);
    pair(s.Bottom1M0, y.Bottom1[8], direction);
    pair(s.Bottom2M0, y.Bottom2[8], direction);

    pair(s.DispFMassScan, d.ScanGraphXStart, direction);
    pair(s.DispLMassScan, d.ScanGraphXEnd, direction);
    pair(s.CursorScan, d.ScanGraphValue, direction);
    pair(s.DispFMassAnalog, d.AnalogGraphXStart, direction);
    pair(s.DispLMassAnalog, d.AnalogGraphXEnd, direction);
    pair(s.H_Scale, d.TrendGraphSettings[0], direction);
    pair(s.DispScanNum, d.ScanDisplaySelector, direction);
    pair(s.DispTrendNum, d.TrendDisplaySelector, direction);
    pair(s.DispAnalogNum, d.AnalogDisplaySelector, direction);
    for (int i = 0; i < 20; ++i)
        pair(s.MarkCh[i + 1], d.ChannelMarks[i], direction);
    // Bars 1..23 of the Trend display (Ch1..Ch20, total, analog 1 and 2)
    // follow the time scale in the Trend settings block.
    for (int i = 1; i <= 23; ++i)
        pair(s.BarinTrendCh[i], d.TrendGraphSettings[i], direction);
    // The trend part of the Scan display: entry k shown and its trace.
    for (int k = 1; k <= kScanTrendChannels && k < doc::kTraceEntries; ++k) {
        // Entry 0 is left out on both sides. The loop's two limits keep k inside both tables,
        // whichever is shorter.
        pair(s.TrendinScanCh[std::size_t(k)], d.TraceTable[k].Selected, direction);
        pair(s.TrendinScanMass[std::size_t(k)], d.TraceTable[k].TraceId, direction);
    }
    for (int k = 0; k < 3; ++k) {
        pair(s.ScanTrace[k], d.ScanExtraAlarmSwitch[k], direction);
        pair(s.TrendTrace[k], d.TrendExtraAlarmSwitch[k], direction);
    }
    // The counts follow from the switches just copied, so they are rebuilt when the settings are
    // the target. Copying to the document leaves them alone.
    if (direction == CopyDirection::ToSettings) {
        s.ScanTraceCount = 0;
        s.TrendTraceCount = 0;
        for (int k = 0; k < 3; ++k) {
            // The comparison adds 0 or 1, so any nonzero switch counts once: 1, 0, 5 gives 2.
            s.ScanTraceCount += s.ScanTrace[k] != 0;
            s.TrendTraceCount += s.TrendTrace[k] != 0;
        }
        // The TrendPlc switches have no document field here and are counted as the settings hold
        // them. With the three trace switches the count can reach 16.
        for (int k = 0; k < 13; ++k)
            s.TrendTraceCount += s.TrendPlc[k] != 0;
    }

    pair(s.SEMHV, d.SemVoltageSetting, direction);
    pair(s.Collector, d.CollectorSelect, direction);
    pair(s.Filament, d.FilamentSelect, direction);
    pair(s.AmpRange, d.AmplificationSelect, direction);
    for (int i = 0; i < 3; ++i)
        pair(s.FilButton[i], d.FilamentButtonOption[i], direction);
    pair(s.SensSEM1, d.SensitivityPressureSem, direction);
    pair(s.SensSEM2, d.SensitivityCurrentSem, direction);
    analogInput(s.Ana1Type, s.Ana1PRange, s.Ana1Tmax, s.Ana1Tmin, s.Ana1A, s.Ana1B, d.AnalogInput[0], direction);
    analogInput(s.Ana2Type, s.Ana2PRange, s.Ana2Tmax, s.Ana2Tmin, s.Ana2A, s.Ana2B, d.AnalogInput[1], direction);
}

// He-leak is folded into the Trend kind, so both modes share the same stored switch and ratio.
int TwoGraphKind(int mode) {
    if (mode == recipes::ModeScan)
        return recipes::ModeScan;
    if (mode == recipes::ModeTrend || mode == recipes::ModeHeLeak)
        return recipes::ModeTrend;
    return 0;
}

// Expects the result of TwoGraphKind, not the raw mode, since He-leak has no branch here. Kind 0
// copies nothing in either direction.
void CopyTwoGraphConditions(SensorSettings& s, CVarnixMVXDoc& d, int kind, CopyDirection direction) {
    if (kind == recipes::ModeScan) {
        pair(s.TrendinScan, d.GraphDisplayMode, direction);
        pair(s.TrendinScanRatio, d.ScanViewValue, direction);
    } else if (kind == recipes::ModeTrend) {
        // Element 0 holds the switch of the bar graph; the bar loop in CopyConditions starts at 1,
        // so the two copies do not overlap.
        pair(s.BarinTrendCh[0], d.GraphDisplayMode, direction);
        pair(s.BarinTrendRatio, d.ScanViewValue, direction);
    }
}

void SetCalibrationDisplayRange(CVarnixMVXDoc& d, bool secondMass, float targetCurrent) {
    doc::YAxisRanges& y = d.YRanges;
    // The fixed range does not depend on the target current, so this case returns before it is
    // looked at.
    if (secondMass) {
        y.Top1[0] = 1, y.Top2[0] = -4, y.Bottom1[0] = 1, y.Bottom2[0] = -12;
        return;
    }
    // The current as the text "d.dd e±xx" gives the leading digit and the
    // exponent exactly as they are shown.
    char text[32];
    // Rounding happens before digit and exponent are split, so they stay consistent: 9.996e-9
    // prints as "1.00e-08" and gives 1 and -8, not 9 and -9.
    std::snprintf(text, sizeof text, "%.2e", static_cast<double>(targetCurrent));
    const char* e = std::strchr(text, 'e');
    int digit = text[0] >= '1' && text[0] <= '9' ? text[0] - '0' : 1;
    // atoi reads decimal and accepts the sign and leading zero, so "-09" gives -9.
    int exponent = e ? std::atoi(e + 1) : 0;
    // The finite test is needed besides the comparison, because NaN <= 0 is false.
    if (!std::isfinite(targetCurrent) || targetCurrent <= 0.0f) {
        // No usable target: the range it would give for 1e-8 A.
        digit = 1;
        exponent = -8;
    }
    // For 3.47e-9 the digit is 3 and the exponent -9, so the axis runs from 3 x 10^-10 to 3 x
    // 10^-8. The fallback gives 1 x 10^-9 to 1 x 10^-7.
    y.Top1[0] = digit, y.Top2[0] = exponent + 1;
    y.Bottom1[0] = digit, y.Bottom2[0] = exponent - 1;
}

}  // namespace sensorconnect
