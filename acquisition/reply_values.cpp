/*
 * Turns the fixed-position text fields of Scan and Trend replies into numbers and fills the
 * measurement record with them. Total pressure and analog inputs are decoded first, because the
 * mass values may be scaled to one of them; scaling, background handling and the copy into the
 * record follow. The document's CurrentValues holds the newest total and analog values, which
 * later steps such as the SEM interlock read again. The counting functions size the record before
 * decoding, so their conditions must match the order and conditions under which the decoders
 * write. Calculated values come last, since their formulas read the finished Scan record.
 */
#include "acquisition/reply_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "acquisition/acq_env.h"
#include "app/expression.h"
#include "document/varnix_doc.h"
#include "recipes/recipe_record.h"
#include "sensorlink/connect/doc_commands.h"

namespace acq {
namespace {

// Slots of CurrentValues beside the Scan masses, which are stored under their own mass number. A
// slot keeps its former value when a reply does not supply a new one.
constexpr int kTotalIndex = 401, kAnalog1Index = 402, kAnalog2Index = 403;

// Text that does not start as a number gives 0, and so does a result that is not finite. A caller
// that must tell 0 from unreadable text has to check the characters itself, as ReadVolts3 does.
double parseText(const char* text) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    return std::isfinite(v) ? v : 0.0;
}

// The name field may fill its array without a closing zero, so it is copied into a buffer one byte
// longer.
int headFamily(const CVarnixMVXDoc& doc) {
    char name[sizeof doc.SensorTypeCopy.name + 1] = {};
    std::memcpy(name, doc.SensorTypeCopy.name, sizeof doc.SensorTypeCopy.name);
    return recipes::headFamilyFromName(name);
}

float ampToPa(const CVarnixMVXDoc& doc) { return doc.CollectorSelect == 0 ? doc.AmpToPaSem : doc.AmpToPaFc; }

int gaugeKindOf(const CVarnixMVXDoc& doc, int input) { return input == 0 ? doc.GaugeKind : doc.GaugeKind2; }

}  // namespace

// The sum wraps at 65536. Bytes are added as unsigned: where char is signed, 0xFF would otherwise
// subtract 1 instead of adding 255.
std::uint16_t ByteSum(const char* buf, int count) {
    std::uint16_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum = static_cast<std::uint16_t>(sum + static_cast<unsigned char>(buf[i]));
    return sum;
}

// Accepts both letter cases and gives 0..65535, or -1 at the first character that is no hex digit.
// A ByteSum can't equal -1, so an unreadable sum field does not pass a comparison.
int ReadHex4(const char* p) {
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return -1;
        v = v * 16 + d;
    }
    return v;
}

// Three digits of mantissa and two of a negative exponent: 12308 reads as 1.23e-08.
double ParseCurrent5(const char* p) {
    const char text[] = {p[0], '.', p[1], p[2], 'e', '-', p[3], p[4], 0};
    return parseText(text);
}

// Like ParseCurrent5 with a single exponent digit: 1235 reads as 1.23e-5.
double ParseTotal4(const char* p) {
    const char text[] = {p[0], '.', p[1], p[2], 'e', '-', p[3], 0};
    return parseText(text);
}

double ParseVolts3(const char* p) {
    const char text[] = {p[0], '.', p[1], p[2], 0};
    return parseText(text);
}

// Unreadable text must not pass as 0 V, because 0 V is a real gauge voltage: for gauge kind 2 it
// stands for 1e-4 before the unit factor. On false, volts is left unset.
bool ReadVolts3(const char* p, double* volts) {
    for (int i = 0; i < 3; ++i)
        if (p[i] < '0' || p[i] > '9')
            return false;
    *volts = ParseVolts3(p);
    return true;
}

double UnitFactor(int pressureUnit) { return pressureUnit == 1 ? 0.0075 : pressureUnit == 2 ? 0.01 : 1.0; }

// Goes through decimal text, so the result is the float nearest to the printed number: 1.23456e-7
// becomes 1.23e-7.
float RoundThreeDigits(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%10.2e", static_cast<double>(v));
    return static_cast<float>(std::strtod(text, nullptr));
}

// The field is multiplied by the sensor's coefficient, the unit factor and a correction for the
// emission current. For 2005 (2.00e-5), coefficient 1 and unit code 2, the result is 2e-7; a
// HeadWDZ head makes it 2e-6 at emission selection 0, 1e-7 at 2 and leaves it alone at 1. A
// HeadTVL head is corrected only in command mode 2.
float ConvertTotalPressure(const CVarnixMVXDoc& doc, double coefficient, const char* field) {
    float tp = static_cast<float>(ParseTotal4(field) * coefficient);
    tp = static_cast<float>(tp * UnitFactor(doc.PressureUnit));
    const int family = headFamily(doc);
    if (family == recipes::HeadTVL && doc.SensorTypeCopy.commandMode == 2 && doc.EmissionCurrentSelect != 0)
        tp = static_cast<float>(tp * 0.25);
    else if (family == recipes::HeadWDZ) {
        if (doc.EmissionCurrentSelect == 0) tp = static_cast<float>(tp * 10.0);
        else if (doc.EmissionCurrentSelect == 2) tp = static_cast<float>(tp * 0.5);
    }
    return tp;
}

namespace {
// Volts of gauge kind 2 or 3 as a pressure in the document's unit.
float gaugePressureOf(const CVarnixMVXDoc& doc, int kind, double volts) {
    // One volt is one decade. At 5 V kind 2 gives 10^1 = 10 and the other kind 10^-2.875, about
    // 1.33e-3, both before the unit factor.
    const double p = std::pow(10.0, volts - (kind == 2 ? 4.0 : 7.875));
    return static_cast<float>(static_cast<float>(p) * UnitFactor(doc.PressureUnit));
}
}  // namespace

// False means the input has no gauge of kind 2 or 3; value is then not written and must not be
// used.
bool AnalogPressure(const CVarnixMVXDoc& doc, int input, double volts, float* value) {
    const int kind = gaugeKindOf(doc, input);
    if (kind != 2 && kind != 3)
        return false;
    *value = gaugePressureOf(doc, kind, volts);
    return true;
}

// Empty when the three characters from byte 3 are not all digits, so a caller can tell a missing
// reading from a low pressure.
std::optional<float> GaugeReplyPressure(const CVarnixMVXDoc& doc) {
    // Gauge 2 (bytes 7-9) is carried but not used.
    // A kind other than 2 reads as the ion gauge (3).
    double volts;
    if (!ReadVolts3(doc.ReplyBuffer + 3, &volts))
        return std::nullopt;
    return gaugePressureOf(doc, doc.GaugeKind == 2 ? 2 : 3, volts);
}

bool ConvertAnalogInput(const CVarnixMVXDoc& doc, int input, double volts, float* value) {
    const doc::AnalogInputSettings& a = doc.AnalogInput[input];
    switch (a.DataType) {
    // The limits are the readings at 0 V and 10 V: with -50 and 150 the step is 20 per volt, and 5
    // V gives 50.
    case 1: {
        // The span is an integer division of the two integer limits.
        const int step = (a.MaxTemperature - a.MinTemperature) / 10;
        *value = static_cast<float>(step * volts + a.MinTemperature);
        return true;
    }
    case 2:
        *value = static_cast<float>(volts * a.Gain + a.Offset);
        return true;
    // Data type 0, the gauge, is handled here along with unknown types. The result is false when
    // the input has no usable gauge.
    default:
        return AnalogPressure(doc, input, volts, value);
    }
}

// Gives 0 for a range that can't be scanned, which the Scan processing takes as a reason not to
// decode. Masses 1 to 50 give 50 points, for which it expects 6 * 50 + 26 = 326 bytes.
int ScanPointCount(const CVarnixMVXDoc& doc) {
    const int first = doc.AppliedRecipe.scanFirstMass, last = doc.AppliedRecipe.scanLastMass;
    if (first < 1 || last < first || last > doc::kMaxMassNumber)
        return 0;
    return last - first + 1;
}

// Must count the same extras that DecodeScanValues appends behind the masses, or the record has
// the wrong size.
int ScanExtraCount(const CVarnixMVXDoc& doc) {
    const auto& r = doc.AppliedRecipe;
    return (r.totalPressureOn != 0) + (r.analog1On != 0) + (r.analog2On != 0);
}

ScanValueResult DecodeScanValues(CVarnixMVXDoc& doc, AcqHost& host, AcqPlant& plant, CMVXData& rec) {
    ScanValueResult out;
    const auto& r = doc.AppliedRecipe;
    const int sensor = doc.SensorNumber;
    const int n = ScanPointCount(doc);
    const int first = r.scanFirstMass;
    const char* reply = doc.ReplyBuffer;
    // Three leading bytes and six per mass come before the total pressure; analog input 1 follows
    // 5 bytes after it and input 2 after 9. For 50 masses these are bytes 303, 308 and 312.
    const int e = 6 * n + 3;
    const bool remote = doc.RemoteModeFlag != 0;
    // The gauge pressure is handed out only for automatic measurement under remote mode, where it
    // feeds the automatic start/stop check.
    const bool gaugeWanted = host.autoMesFlag() && remote;

    // Total pressure and analog inputs.
    if (r.totalPressureOn) {
        // Decoded ahead of the masses, because pressure references 1 and 2 below read these slots.
        doc.CurrentValues[kTotalIndex] = ConvertTotalPressure(doc, host.tpCoefficient(sensor), reply + e);
        out.totalPressureDone = true;
    }
    const double v1 = ParseVolts3(reply + e + 5);
    if (r.analog1On) {
        float v;
        if (ConvertAnalogInput(doc, 0, v1, &v)) {
            doc.CurrentValues[kAnalog1Index] = v;
            // v1 would be 0 for unreadable digits, so the strict read decides whether the value
            // counts as a gauge reading.
            double volts;
            if (doc.AnalogInput[0].DataType == 0 && gaugeWanted && ReadVolts3(reply + e + 5, &volts))
                out.gaugePressure = v;
        }
    } else if (gaugeWanted) {
        // Input 1 is not recorded here, but its gauge still serves the automatic check;
        // CurrentValues is left as it was.
        float v;
        double volts;
        if (ReadVolts3(reply + e + 5, &volts) && AnalogPressure(doc, 0, volts, &v))
            out.gaugePressure = v;
    }
    if (r.analog2On) {
        float v;
        if (ConvertAnalogInput(doc, 1, ParseVolts3(reply + e + 9), &v))
            doc.CurrentValues[kAnalog2Index] = v;
    }

    // Mass values by data type.
    float* cur = doc.CurrentValues + first;
    const int type = r.yAxisUnit;
    const int ref = r.pressureReference;
    float factor = 0.0f;
    // The masses are scaled so that their sum equals the reference pressure. Currents summing to
    // 4e-8 against a reference of 2e-5 give a factor of 500, and a peak of 1e-8 becomes 5e-6.
    // References 3 and 4 both use the plant's pressure, which counts as 0 outside remote mode.
    if (type == 1 && ref >= 1 && ref <= 4) {
        float sum = 0.0f;
        for (int l = 0; l < n; ++l) {
            cur[l] = static_cast<float>(ParseCurrent5(reply + 3 + 6 * l));
            sum += cur[l];
        }
        // A zero sum leaves the factor at 0 instead of dividing by it.
        if (sum != 0.0f) {
            float refValue = 0.0f;
            if (ref == 1) refValue = doc.CurrentValues[kTotalIndex];
            else if (ref == 2) refValue = doc.CurrentValues[kAnalog1Index];
            else refValue = remote ? plant.plantTotalPressure(sensor) : 0.0f;
            factor = refValue / sum;
        }
        for (int l = 0; l < n; ++l)
            cur[l] *= factor;
    } else if (type == 1) {
        // Reference 0, or one above 4, which has no reference value: the
        // calibration coefficient.
        const double u = UnitFactor(doc.PressureUnit);
        for (int l = 0; l < n; ++l) {
            float v = static_cast<float>(ParseCurrent5(reply + 3 + 6 * l) * u);
            cur[l] = v * ampToPa(doc);
        }
    } else if (type == 2) {
        // Values are relative to the largest one, which becomes 1000000; a peak a hundredth of its
        // height becomes 10000. Without a positive value there is no division by the maximum.
        float m = 0.0f;
        for (int l = 0; l < n; ++l) {
            cur[l] = static_cast<float>(ParseCurrent5(reply + 3 + 6 * l));
            m = std::max(m, cur[l]);
        }
        for (int l = 0; l < n; ++l)
            cur[l] = m > 0.0f ? static_cast<float>(cur[l] / m / 0.000001) : static_cast<float>(cur[l] / 0.000001);
    } else {
        for (int l = 0; l < n; ++l)
            cur[l] = static_cast<float>(ParseCurrent5(reply + 3 + 6 * l));
    }

    // Baseline from the masses 9 and 11.
    if (host.baselineForScan(sensor) && (type == 0 || type == 1) && first <= 9 && r.scanLastMass >= 11) {
        // Taken before the loop, which changes masses 9 and 11 as well. With 2e-12 and 4e-12 the
        // baseline is 3e-12: mass 11 ends at 1e-12, while mass 9 would be negative and gets the
        // floor. Both masses must lie inside the scan, or their slots would not come from this
        // reply.
        const float b = (doc.CurrentValues[11] + doc.CurrentValues[9]) * 0.5f;
        const float floor = type == 0 ? 1e-14f : 1e-12f;
        for (int l = 0; l < n; ++l) {
            cur[l] -= b;
            if (cur[l] < 0.0f)
                cur[l] = floor;
        }
    }

    // The record: values, extras, time stamp, factor.
    float* out_values = rec.Values();
    // The record's own size bounds each write, so a record with fewer places loses values from the
    // end of the order instead of being overrun.
    const int count = rec.ValueCount();
    int k = 0;
    for (int l = 0; l < n && k < count; ++l)
        out_values[k++] = cur[l];
    if (r.totalPressureOn && k < count) out_values[k++] = doc.CurrentValues[kTotalIndex];
    if (r.analog1On && k < count) out_values[k++] = doc.CurrentValues[kAnalog1Index];
    if (r.analog2On && k < count) out_values[k++] = doc.CurrentValues[kAnalog2Index];
    // The measurement's end time is counted from the first record's stamp. The factor is 0 when no
    // reference pressure was applied.
    rec.TimeStamp = doc.ReplyTime.load();
    rec.ReferenceRatio = factor;
    return out;
}

// Needs the record as DecodeScanValues left it. False reports a SUM format error in at least one
// formula; the loop still works through the others. A formula that fails for another reason sets
// no value and is not reported.
bool ComputeCalcValues(CVarnixMVXDoc& doc, AcqHost& host, AcqPlant& plant, CMVXData& rec) {
    const auto& r = doc.AppliedRecipe;
    calc::FormulaContext ctx;
    ctx.firstMass = r.scanFirstMass;
    ctx.lastMass = r.scanLastMass;
    ctx.values = rec.Values();
    // Limited to the mass values, so formulas do not take the total pressure or analog extras
    // behind them for masses.
    ctx.valueCount = std::min(ScanPointCount(doc), rec.ValueCount());
    ctx.totalPressure = doc.CurrentValues[kTotalIndex];
    ctx.plantTotalPressure = doc.RemoteModeFlag ? plant.plantTotalPressure(doc.SensorNumber) : 0.0;
    bool good = true;
    for (int k = 0; k < doc::kCalcValueCount; ++k) {
        const recipes::CalcDefinition& c = r.calcDefinitions[k];
        if (!c.defined)
            continue;
        char formula[sizeof c.formula + 1] = {};
        std::memcpy(formula, c.formula, sizeof c.formula);
        for (int i = 0; i < 5; ++i)
            ctx.operandMass[i] = c.operand[i];
        double result = 0;
        const int rc = calc::EvaluateFormula(formula, ctx, &result);
        if (rc == calc::kEvalOk)
            rec.SetCalcValue(k, static_cast<float>(result));
        else if (rc == calc::kEvalSumFormat)
            good = false;
    }
    return good;
}

// Reads a comma-separated list of calculation numbers counted from 1; returns 1 if accepted, 0 if
// not. Empty parts are skipped, so 3,,7 gives 3 and 7, but a blank rejects the list. After a
// rejection count may already hold the numbers read so far, so the return value must be checked
// first.
int ParseCalcNumberList(const CVarnixMVXDoc& doc, const char* text, int* numbers, int* count) {
    *count = 0;
    const std::size_t len = text ? std::strlen(text) : 0;
    if (len == 0 || len > 32)
        return 0;
    std::size_t i = 0;
    while (i < len) {
        std::size_t j = i;
        while (j < len && text[j] != ',') ++j;
        if (j > i) {
            long n = 0;
            for (std::size_t q = i; q < j; ++q) {
                if (text[q] < '0' || text[q] > '9')
                    return 0;
                n = n * 10 + (text[q] - '0');
                // Stops long digit strings before the multiplication can overflow.
                if (n > 1000000) return 0;
            }
            if (n < 1 || n > doc::kCalcValueCount)
                return 0;
            // A number is accepted only if its calculation is defined and has a lower or upper
            // alarm mode set.
            const recipes::CalcDefinition& c = doc.AppliedRecipe.calcDefinitions[n - 1];
            if (!c.defined || !(c.lowerAlarmMode || c.upperAlarmMode))
                return 0;
            if (*count >= 32)
                return 0;
            numbers[(*count)++] = static_cast<int>(n);
        }
        i = j + 1;
    }
    return 1;
}

// Rebuilds the order in which the Trend reply is read: enabled channels by rising mass, then the
// disabled ones. Recipe channels 40 on, 28 off and 18 on become positions 18, 40, 28.
TrendPositions BuildTrendPositions(const CVarnixMVXDoc& doc) {
    TrendPositions t;
    const auto& r = doc.AppliedRecipe;
    struct Entry { int mass, on; };
    Entry e[20];
    for (int i = 0; i < 20; ++i) e[i] = {r.channelMass[i], r.channelOn[i] ? 1 : 0};
    std::stable_sort(e, e + 20, [](const Entry& a, const Entry& c) {
        // Two disabled entries compare as equal, so the stable sort keeps them in recipe order;
        // enabled channels of equal mass keep theirs too.
        if (a.on != c.on) return a.on > c.on;
        return a.on && a.mass < c.mass;
    });
    for (int i = 0; i < 20; ++i) {
        t.mass[i] = e[i].mass;
        t.inUse[i] = e[i].on != 0;
    }
    if (doc.ArDisplayActive) {
        for (int i = 0; i < 20; ++i) {
            if (!t.inUse[i]) continue;
            if (t.mass[i] == 36 && t.ar36 < 0) t.ar36 = i;
            if (t.mass[i] == 40 && t.ar40 < 0) t.ar40 = i;
        }
    }
    return t;
}

// A ratio shares the place of the analog input with the same number, so having both on counts
// once: five channels, total pressure, analog 1 and ratio 1 make 7 values. Outside Trend mode
// ratios do not count.
int TrendValueCountOf(const CVarnixMVXDoc& doc) {
    const auto& r = doc.AppliedRecipe;
    int n = 0;
    for (int i = 0; i < 20; ++i) n += r.channelOn[i] != 0;
    const bool trend = doc.MeasurementMode == 2;
    n += r.totalPressureOn != 0;
    n += (r.analog1On != 0 || (trend && r.ratio1On != 0));
    n += (r.analog2On != 0 || (trend && r.ratio2On != 0));
    return n;
}

TrendValueResult DecodeTrendValues(CVarnixMVXDoc& doc, AcqHost& host, AcqPlant& plant, CMVXData& rec) {
    TrendValueResult out;
    const auto& r = doc.AppliedRecipe;
    const int sensor = doc.SensorNumber;
    const bool trend = doc.MeasurementMode == 2;
    const char* reply = doc.ReplyBuffer;
    const bool remote = doc.RemoteModeFlag != 0;
    const bool gaugeWanted = host.autoMesFlag() && remote;
    const double u = UnitFactor(doc.PressureUnit);
    // Same conditions as in TrendValueCountOf; the two must be changed together.
    const bool slot1 = r.analog1On != 0 || (trend && r.ratio1On != 0);
    const bool slot2 = r.analog2On != 0 || (trend && r.ratio2On != 0);

    // 1-4: total pressure and analog inputs.
    if (r.totalPressureOn) {
        // The reply carries 20 positions of six bytes whatever the recipe enables, so the total
        // pressure sits at 3 + 120 = 123.
        doc.CurrentValues[kTotalIndex] = ConvertTotalPressure(doc, host.tpCoefficient(sensor), reply + 123);
        out.totalRead = true;
        out.rawTotal = static_cast<float>(ParseTotal4(reply + 123));
    }
    const double v1 = ParseVolts3(reply + 128);
    if (slot1) {
        float v;
        if (ConvertAnalogInput(doc, 0, v1, &v)) {
            doc.CurrentValues[kAnalog1Index] = v;
            double volts;
            if (doc.AnalogInput[0].DataType == 0 && gaugeWanted && ReadVolts3(reply + 128, &volts))
                out.gaugePressure = v;
        }
    } else if (gaugeWanted) {
        float v;
        double volts;
        if (ReadVolts3(reply + 128, &volts) && AnalogPressure(doc, 0, volts, &v))
            out.gaugePressure = v;
    }
    if (slot2) {
        float v;
        if (ConvertAnalogInput(doc, 1, ParseVolts3(reply + 132), &v))
            doc.CurrentValues[kAnalog2Index] = v;
    }

    // 5: position values by data type.
    const TrendPositions pos = BuildTrendPositions(doc);
    const int type = trend ? r.trendYAxisUnit : r.yAxisUnit;
    const int ref = trend ? r.trendPressureReference : r.pressureReference;
    float value[20] = {};
    // Unused positions stay 0. The mass 40 position of the argon display is not read: the
    // reference branch below derives it from mass 36.
    for (int k = 0; k < 20; ++k)
        if (pos.inUse[k] && k != pos.ar40)
            value[k] = static_cast<float>(ParseCurrent5(reply + 3 + 6 * k));
    float factor = 0.0f;
    bool factorSet = false;
    if (type == 1 && ref >= 1 && ref <= 4) {
        // With both argon masses in use, mass 40 is left out of the sum and set to mass 36 times
        // the host's coefficient before scaling, so it gets the same factor as the rest. The
        // reference is then the total pressure, whichever one the recipe names.
        const bool ar = pos.ar36 >= 0 && pos.ar40 >= 0;
        float sum = 0.0f;
        for (int k = 0; k < 20; ++k)
            if (pos.inUse[k] && !(ar && k == pos.ar40))
                sum += value[k];
        if (ar)
            value[pos.ar40] = value[pos.ar36] * static_cast<float>(host.arCoefficient());
        float refValue;
        if (ar || ref == 1) refValue = doc.CurrentValues[kTotalIndex];
        else if (ref == 2) refValue = doc.CurrentValues[kAnalog1Index];
        else refValue = remote ? plant.plantTotalPressure(sensor) : 0.0f;
        factor = sum != 0.0f ? refValue / sum : 0.0f;
        factorSet = true;
        for (float& v : value) v *= factor;
    } else if (type == 1) {
        for (float& v : value) v = static_cast<float>(v * u) * ampToPa(doc);
    } else if (type == 2) {
        float m = 0.0f;
        for (int k = 0; k < 20; ++k)
            if (pos.inUse[k]) m = std::max(m, value[k]);
        for (float& v : value)
            v = m > 0.0f ? static_cast<float>(v / m / 0.000001) : static_cast<float>(v / 0.000001);
    }

    // Channels take the value of the first in-use position of their mass.
    float channel[20] = {};
    int channelMass[20] = {};
    int channels = 0;
    // Enabled channels are packed together in recipe order, not in mass order: with recipe
    // channels 0 and 2 on and 1 off, they get places 0 and 1. The record uses this order.
    for (int c = 0; c < 20; ++c) {
        if (!r.channelOn[c]) continue;
        channelMass[channels] = r.channelMass[c];
        if (const int k = pos.of(r.channelMass[c]); k >= 0) channel[channels] = value[k];
        ++channels;
    }

    // 6: background subtraction (the last enabled channel).
    const auto& cs = const_cast<CVarnixMVXDoc&>(doc).Extension<sensorconnect::ConnectDocState>();
    if (r.mode == recipes::ModeTrend && cs.BackgroundFlag && host.backgroundMassNo() != 0 && channels > 0) {
        // Copied before the loop, because the background channel is itself among the channels
        // reduced and ends at the floor.
        const float bg = channel[channels - 1];
        float floor = 1e-14f;
        // The HeadTVL floor is 1e-10 times the unit factor: 7.5e-13 for unit code 1 and 1e-12 for
        // code 2.
        if (headFamily(doc) == recipes::HeadTVL)
            floor = doc.PressureUnit == 1 ? 7.5e-13f : doc.PressureUnit == 2 ? 1e-12f : 1e-10f;
        for (int i = 0; i < channels; ++i) {
            channel[i] -= bg;
            if (channel[i] <= 0.0f) channel[i] = floor;
        }
    }

    // 7: rounding to three digits.
    for (int i = 0; i < channels; ++i) channel[i] = RoundThreeDigits(channel[i]);
    // Rounded before the ratios are formed, so a ratio agrees with the values as recorded.
    doc.CurrentValues[kTotalIndex] = RoundThreeDigits(doc.CurrentValues[kTotalIndex]);

    // 8: ratios (Trend only).
    AcqState& st = State(doc);
    bool ratioDone[2] = {false, false};
    if (trend) {
        const int on[2] = {r.ratio1On, r.ratio2On};
        const int num[2] = {r.ratio1Numerator, r.ratio2Numerator};
        const int den[2] = {r.ratio1Denominator, r.ratio2Denominator};
        for (int q = 0; q < 2; ++q) {
            if (!on[q]) continue;
            float a = 0.0f, b = 0.0f;
            for (int i = 0; i < channels; ++i) {
                if (channelMass[i] == num[q]) a = channel[i];
                if (channelMass[i] == den[q]) b = channel[i];
            }
            // Mass number 1000 in a ratio stands for the total pressure.
            if (num[q] == 1000) a = doc.CurrentValues[kTotalIndex];
            if (den[q] == 1000) b = doc.CurrentValues[kTotalIndex];
            // A zero on either side gives no new ratio: the record gets 0 while st.ratio keeps the
            // last one formed. 3e-9 over 6e-9 gives 0.5.
            if (a != 0.0f && b != 0.0f) {
                st.ratio[q] = a / b;
                ratioDone[q] = true;
            }
        }
    }

    // Handed out after background subtraction and rounding, so the caller's step recorder sees the
    // recorded numbers.
    out.channels = channels;
    for (int i = 0; i < channels; ++i) {
        out.channelMass[i] = channelMass[i];
        out.channelValue[i] = channel[i];
    }

    // 9: the record.
    float* v = rec.Values();
    const int count = rec.ValueCount();
    int k = 0;
    for (int i = 0; i < channels && k < count; ++i) v[k++] = channel[i];
    if (r.totalPressureOn && k < count) v[k++] = doc.CurrentValues[kTotalIndex];
    // An enabled ratio takes the place before the analog value, whose reading then remains in
    // CurrentValues alone.
    if (slot1 && k < count) v[k++] = trend && r.ratio1On ? (ratioDone[0] ? st.ratio[0] : 0.0f) : doc.CurrentValues[kAnalog1Index];
    if (slot2 && k < count) v[k++] = trend && r.ratio2On ? (ratioDone[1] ? st.ratio[1] : 0.0f) : doc.CurrentValues[kAnalog2Index];
    if (factorSet)
        rec.ReferenceRatio = factor;
    return out;
}

}  // namespace acq
