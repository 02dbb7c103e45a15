#pragma once
// Decoding of data replies into values: the fixed-width number fields, the
// byte sum, the unit and emission-current conversions, the analog inputs,
// the Scan and Trend value stages and the calculated values of a Scan record.
#include <cstdint>
#include <functional>
#include <optional>

#include "document/varnix_doc.h"

class CVarnixMVXDoc;
class CMVXData;

namespace acq {

class AcqHost;
class AcqPlant;

// 16-bit byte sum of buf[0..count-1].
std::uint16_t ByteSum(const char* buf, int count);
// Four hexadecimal digits (either case); -1 when one is not a hex digit.
int ReadHex4(const char* p);

// Number fields. Five characters abcde: a.bc x 10^-de; four abcd: a.bc x
// 10^-d; three abc: a.bc. Characters that are not digits give what the
// standard parse of the built text gives (0 when nothing parses).
double ParseCurrent5(const char* p);
double ParseTotal4(const char* p);
double ParseVolts3(const char* p);
// Three characters that must all be digits, read as d1.d2d3 volts; false
// (no reading) otherwise.
bool ReadVolts3(const char* p, double* volts);

// Pressure unit factor: 1 Pa, 0.0075 Torr, 0.01 mbar.
double UnitFactor(int pressureUnit);
// Three significant digits, as "%10.2e" printed and read back.
float RoundThreeDigits(float v);

// Total pressure field converted: coefficient, unit, emission-current
// rescaling of the head.
float ConvertTotalPressure(const CVarnixMVXDoc& doc, double coefficient, const char* field);
// Analog input `input` (0 or 1) from its volts by its data type. False when
// the input is a pressure of a gauge kind other than 2 and 3 (no value).
bool ConvertAnalogInput(const CVarnixMVXDoc& doc, int input, double volts, float* value);
// The pressure form of an analog input (gauge kinds 2 and 3); false otherwise.
bool AnalogPressure(const CVarnixMVXDoc& doc, int input, double volts, float* value);
// Gauge 1 of an "AN" reply in the document's reply buffer, in the document's
// pressure unit; none when its volt characters are not digits.
std::optional<float> GaugeReplyPressure(const CVarnixMVXDoc& doc);

// Result of a Scan reply's value stage.
struct ScanValueResult {
    // None when the reply carries no gauge reading the automatic check may use.
    std::optional<float> gaugePressure;
    bool totalPressureDone = false;
};
// Steps 5 to 8 of a Scan reply: current values, conversion by data type,
// baseline, the record's values and reference factor.
ScanValueResult DecodeScanValues(CVarnixMVXDoc& doc, AcqHost& host, AcqPlant& plant, CMVXData& rec);

// Calculated values of a Scan record. Returns false when a formula's SUM
// term is malformed (the caller reports it once and goes on).
bool ComputeCalcValues(CVarnixMVXDoc& doc, AcqHost& host, AcqPlant& plant, CMVXData& rec);

// A comma-separated list of calculated-value numbers (AND alarms).
int ParseCalcNumberList(const CVarnixMVXDoc& doc, const char* text, int* numbers, int* count);

// The Trend reply positions: mass and in-use flag of positions 1..20, in
// the order the channel list was sent (enabled channels by ascending mass).
struct TrendPositions {
    int mass[20] = {};
    bool inUse[20] = {};
    int ar36 = -1, ar40 = -1;  // positions 0..19 of masses 36 and 40 under the Ar correction
    // The first in-use position (0..19) holding `m`; -1 when none does.
    int of(int m) const {
        for (int k = 0; k < 20; ++k)
            if (inUse[k] && mass[k] == m) return k;
        return -1;
    }
};
TrendPositions BuildTrendPositions(const CVarnixMVXDoc& doc);
// Number of values of a Trend record.
int TrendValueCountOf(const CVarnixMVXDoc& doc);

struct TrendValueResult {
    std::optional<float> gaugePressure;
    // For the steps that record values while they measure: the total
    // pressure as read from the reply (before factor and unit) and the
    // enabled channels' masses and values as recorded.
    bool totalRead = false;
    float rawTotal = 0.0f;
    int channels = 0;
    int channelMass[20] = {};
    float channelValue[20] = {};
};
// Called once per processed Trend record when a window's steps record
// values (unset: nothing recorded).
struct TrendStepRecorder final : doc::DocExtension {
    std::function<void(const TrendValueResult&)> record;
};
// The value stage of a Trend or He-leak reply into `rec`.
TrendValueResult DecodeTrendValues(CVarnixMVXDoc& doc, AcqHost& host, AcqPlant& plant, CMVXData& rec);

// Scan point count and extra-value count of the applied recipe.
int ScanPointCount(const CVarnixMVXDoc& doc);
int ScanExtraCount(const CVarnixMVXDoc& doc);

}  // namespace acq
