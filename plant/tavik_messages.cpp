/*
 * Formats the two texts of the host link into buffers the caller owns: a result header taken from
 * the applied recipe and the sensor settings, and a sample line taken from one stored record. Both
 * builders write through an Appender that tracks the length and stops at the buffer's end, so a
 * text that is too long is cut. Numbers go through FormatExponent and FormatFixed9, while small
 * lookup functions turn codes into field texts that bring their own colon. Nothing is kept between
 * calls.
 */
#include "plant/tavik_messages.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/acquisition.h"
#include "app/varnix_app.h"
#include "document/mvx_data.h"
#include "document/varnix_doc.h"
#include "platform/core/clock.h"
#include "sensorlink/connect/doc_commands.h"

namespace plant::tavik {
namespace {

// Stands for a value that was not recorded or is not finite. It is as wide as an ordinary number,
// so the fields behind it keep their columns.
constexpr const char* kMissing = "1.00E-99";
constexpr const char* kMissingSigned = "+1.00E-99";

// Appends to a fixed buffer; never writes past it and always leaves a NUL.
struct Appender {
    char* out;
    std::size_t cap;
    std::size_t len = 0;

    void add(const char* s) {
        while (*s && len + 1 < cap)
            out[len++] = *s++;
        out[len] = 0;
    }
    void addf(const char* fmt, auto... args) {
        if (len + 1 >= cap)
            return;
        // snprintf returns the length the full text would have had, so after a cut len is set to
        // cap - 1, the place of the NUL, and later calls append nothing.
        int n = std::snprintf(out + len, cap - len, fmt, args...);
        if (n > 0)
            len = std::min(cap - 1, len + std::size_t(n));
    }
    void exponent(bool withSign, double v) {
        if (len + 1 >= cap)
            return;
        len += std::size_t(FormatExponent(out + len, cap - len, withSign, v));
    }
    void fixed9(double v) {
        if (len + 1 >= cap)
            return;
        len += std::size_t(FormatFixed9(out + len, cap - len, v));
    }
};

const char* unitField(int unit) { return unit == 0 ? "Pa  :" : unit == 1 ? "Torr:" : "mbar:"; }

const char* analogKindField(int kind) { return kind == 1 ? "Temp  :" : kind == 2 ? "Linear:" : "Press :"; }

// An unknown reference falls back to the first text. The last text has 14 characters against 6 for
// the others, so with reference 4 the fields behind it start 8 characters further right.
const char* referenceField(int r) {
    static const char* const texts[] = {"Calib:", "TP   :", "Ana1 :", "Ana2 :", "TP from Host :"};
    return r >= 0 && r <= 4 ? texts[r] : texts[0];
}

// app.Sensor is indexed by the sensor number itself, without subtracting 1. Outside 1..32 the
// result is null and the header is built from default settings.
const SensorSettings* settingsOf(const CVarnixMVXApp& app, int sensor) {
    return sensor >= 1 && sensor <= 32 ? &app.Sensor[std::size_t(sensor)] : nullptr;
}

}  // namespace

int FormatExponent(char* out, std::size_t cap, bool withSign, double value) {
    if (cap == 0)
        return 0;
    if (!std::isfinite(value))
        return std::snprintf(out, cap, "%s", withSign ? kMissingSigned : kMissing) < int(cap) ? int(std::strlen(out))
                                                                                             : int(cap - 1);
    // 0.0000123 becomes "1.23E-05", or "+1.23E-05" with the sign.
    int n = std::snprintf(out, cap, withSign ? "%+.2E" : "%.2E", value);
    if (n < 0)
        return out[0] = 0, 0;
    // A cut text reports cap - 1, the length really present, because Appender adds the result to
    // its own length.
    return n < int(cap) ? n : int(cap - 1);
}

int FormatFixed9(char* out, std::size_t cap, double value) {
    if (cap == 0)
        return 0;
    char tmp[64];
    // Magnitudes from 1e15 on also give the missing-value text, which bounds the length that tmp
    // has to hold.
    int n = std::isfinite(value) && std::fabs(value) < 1e15 ? std::snprintf(tmp, sizeof tmp, "%+.3f", value)
                                                              : std::snprintf(tmp, sizeof tmp, "%s", kMissingSigned);
    char wide[80];
    int w = n;
    if (n < 9 && std::isfinite(value)) {
        // Zeros go between the sign and the digits.
        wide[0] = tmp[0];
        // 25.5 prints as "+25.500", 7 characters, so 2 zeros go in and the result is "+0025.500".
        // A longer text such as "+12345.678" takes the other branch unchanged.
        int zeros = 9 - n;
        std::memset(wide + 1, '0', std::size_t(zeros));
        std::memcpy(wide + 1 + zeros, tmp + 1, std::size_t(n));  // with the NUL
        w = 9;
    } else {
        std::memcpy(wide, tmp, std::size_t(n) + 1);
    }
    if (w >= int(cap))
        w = int(cap) - 1;
    std::memcpy(out, wide, std::size_t(w));
    out[w] = 0;
    return w;
}

// The position in the table is the code, so "PNQ371" gives 2 and "LPX520" gives 12. Inserting or
// reordering entries would change the codes the host receives.
int HeadTypeCode(std::string_view model) {
    static const char* const models[] = {"TVL083", "TVL084", "PNQ371", "PNQ372", "PNQ481",    "PNQ482", "WDZ610",
                                         "WDZ830", "KRB915", "Reserved", "LPX7-538K", "LPX410", "LPX520"};
    for (int i = 0; i < int(std::size(models)); ++i)
        if (model == models[i])
            return i;
    return kUnknownHeadCode;
}

// The same code means different currents by family: code 0 is "100:" for family 1 but "050:" for
// family 4.
const char* EmissionField(int family, int code) {
    switch (family) {
    case 1: return code == 0 ? "100:" : "400:";
    case 3: return code == 0 ? "005:" : code == 1 ? "050:" : "100:";
    case 4: return code == 0 ? "050:" : "500:";
    case 5: return code == 0 ? "001:" : "000:";
    default: return "000:";
    }
}

int SpeedMs(int code) {
    static const int ms[] = {50, 100, 200, 500, 1000, 2000};
    return code >= 0 && code <= 5 ? ms[code] : 2000;
}

int BuildResultHeader(char* out, const CVarnixMVXDoc& doc, const CVarnixMVXApp& app, int sampleCount) {
    std::memset(out, 0, kHeaderSize);
    Appender a{out, std::size_t(kHeaderSize)};
    const int n = doc.SensorNumber;
    const recipes::RecipeRecord& r = doc.AppliedRecipe;
    const SensorSettings* s = settingsOf(app, n);
    const SensorSettings fallback{};
    if (!s)
        s = &fallback;
    // strnlen bounds the name, since a field filled to its last byte has no NUL.
    const std::string_view model(doc.SensorTypeCopy.name, strnlen(doc.SensorTypeCopy.name, sizeof doc.SensorTypeCopy.name));

    // The link's sendBlock searches for "_RESULT:" and overwrites the two digits behind it, so
    // this label and the two-digit count must keep their form.
    a.addf("%d_RESULT:%02d:", n, sampleCount);
    a.addf("%02d:", HeadTypeCode(model));
    a.addf("%02d:", doc.RecipeNumber);
    for (int ch = 0; ch < 12; ++ch) {
        if (r.channelOn[ch])
            a.addf("%03d:", int(r.channelMass[ch]));
        else
            a.add("000:");
    }
    a.addf("%04d:", SpeedMs(r.sweepSpeed));
    const int t = doc.TrendRequestPeriodMs;
    // 500 ms is written as "0.50:" and 2500 ms as "0002:"; from one second on the fraction is cut,
    // not rounded.
    if (t < 1000)
        a.addf("%.2f:", t / 1000.0);
    else
        a.addf("%04d:", t / 1000);
    const int unit = doc.PressureUnit;
    a.add(unitField(unit));
    const int dataType = r.trendYAxisUnit;
    a.add(dataType == 1 ? unitField(unit) : dataType == 2 ? "ppm :" : "A   :");
    a.add(referenceField(r.trendPressureReference));
    const bool fc = doc.CollectorSelect != 0;
    a.exponent(false, fc ? doc.SensitivityCurrentFc : doc.SensitivityCurrentSem);
    a.add(":");
    a.exponent(false, fc ? doc.SensitivityPressureFc : doc.SensitivityPressureSem);
    a.add(":");
    const bool ig = doc.GaugeKind == 0 || doc.GaugeKind == 3;
    a.add(ig ? "IG:" : "PG:");
    // The stored start pressure goes out unchanged for unit 0, so it is taken as Pa: 100 becomes
    // 7.50E-01 in Torr and 1.00E+00 in mbar.
    double start = ig ? s->RemotePress : s->RemotePressPG;
    if (unit == 1)
        start *= 0.0075;
    else if (unit != 0)
        start *= 0.01;
    a.exponent(false, start);
    a.add(":");
    for (int k = 0; k < 2; ++k) {
        const doc::AnalogInputSettings& in = doc.AnalogInput[k];
        a.add(analogKindField(in.DataType));
        a.addf("%02d:", in.ConversionValue);
        // The sign counts towards the width of 6, so 25 becomes "+00025".
        a.addf("%+06d:", in.MaxTemperature);
        a.addf("%+06d:", in.MinTemperature);
        a.exponent(true, k == 0 ? s->Ana1A : s->Ana2A);
        a.add(":");
        a.exponent(true, k == 0 ? s->Ana1B : s->Ana2B);
        a.add(":");
    }
    a.add(fc ? "FC :" : "SEM:");
    a.addf("%+.3f:", -acq::GetSemVoltage(doc) / 1000.0);
    a.add(EmissionField(doc.SensorKind, s->EmissionCurrent));
    if (sensorconnect::BackgroundChannelOn(doc, app.BackgroundMassNo))
        a.addf("%03d:", app.BackgroundMassNo);
    else
        a.add("000:");
    if (doc.SensorKind == 1)
        a.addf("%03d", app.ArCoef);
    else
        a.add("000");
    a.add("\r");
    return int(a.len);
}

int BuildSampleLine(char* out, const CVarnixMVXDoc& doc, int record, int lineNumber, int millisecond) {
    out[0] = 0;
    // Record numbers start at 1 here, while doc.Record counts from 0. Without a record, out is
    // already an empty text.
    const CMVXData* rec = record >= 1 ? doc.Record(record - 1) : nullptr;
    if (!rec)
        return 0;
    Appender a{out, std::size_t(kLineSize)};
    const recipes::RecipeRecord& r = doc.AppliedRecipe;
    const int ana1Type = doc.AnalogInput[0].DataType, ana2Type = doc.AnalogInput[1].DataType;

    a.addf("%02d:", lineNumber);
    const plat::LocalTime t = plat::toLocalTime(rec->TimeStamp);
    a.addf("%04d%02d%02d%02d%02d%02d%03d:", t.year, t.month, t.day, t.hour, t.minute, t.second, millisecond);

    // Values in the record: the channels that are on, then the total
    // pressure and the analog inputs that the recipe records.
    int k = 0;
    // The count runs over 20 channels although 12 are sent, because the record holds the others
    // too. With channels 1, 3 and 15 on, k is 3: CH01 takes value 0, CH03 value 1, and the total
    // pressure is value 3.
    for (int ch = 0; ch < 20; ++ch)
        if (r.channelOn[ch])
            ++k;
    // next advances just for quantities the recipe records, so with the total pressure off the
    // first recorded analog input sits at index k.
    int next = k;
    if (r.totalPressureOn)
        a.exponent(false, rec->Value(next++));
    else
        a.add(kMissing);
    a.add(":");
    for (int in = 0; in < 2; ++in) {
        if (in == 0 ? r.analog1On : r.analog2On) {
            const double v = rec->Value(next++);
            if ((in == 0 ? ana1Type : ana2Type) == 1)
                a.fixed9(v);
            else
                a.exponent(true, v);
        } else {
            a.add(kMissingSigned);
        }
        if (in == 0)
            a.add(":");
    }
    // position advances for channels that are on, not with ch; a channel that is off has no value
    // in the record.
    int position = 0;
    for (int ch = 0; ch < 12; ++ch) {
        a.addf(":CH%02d_", ch + 1);
        if (r.channelOn[ch])
            a.exponent(false, rec->Value(position++));
        else
            a.add(kMissing);
    }
    a.add("\r");
    return int(a.len);
}

}  // namespace plant::tavik
