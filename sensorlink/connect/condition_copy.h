#pragma once
// The conditions of a sensor's document that the sensor's settings keep
// between connects (profile section "Sensor%d"): one table of setting and
// document field pairs, walked into a new document at connect and back into
// the settings whenever the document copies its conditions to the
// application, so that both directions always cover the same fields.
struct SensorSettings;
class CVarnixMVXDoc;

namespace sensorconnect {

enum class CopyDirection { ToDocument, ToSettings };

// Y-axis ranges and log flags, displayed mass ranges and cursor, time
// scale, numeric displays, channel marks, bar graph and trend-in-Scan
// tables, trace switches, SEM/collector/filament/amplifier, FIL button
// options, SEM sensitivities and the analog input settings.
void CopyConditions(SensorSettings& s, CVarnixMVXDoc& d, CopyDirection direction);

// The two-graph switch and its ratio are one pair of document fields that
// mean the trend part of the Scan display in Scan mode ("TrendinScan",
// "TrendinScanRatio") and the bar graph of the Trend display in Trend and
// He-leak mode ("BarinTrendCh0", "BarinTrendRatio"). 0: the mode has none.
int TwoGraphKind(int mode);
void CopyTwoGraphConditions(SensorSettings& s, CVarnixMVXDoc& d, int kind, CopyDirection direction);

// The Calibration recipe's fixed display range of the first Y axis: with
// the second-mass option 1e-4 .. 1e-12, otherwise one decade either side of
// the target current written d.dd x 10^e (d x 10^(e+1) .. d x 10^(e-1)).
void SetCalibrationDisplayRange(CVarnixMVXDoc& d, bool secondMass, float targetCurrent);

}  // namespace sensorconnect
