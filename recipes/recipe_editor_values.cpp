/*
 * Converts a recipe record into the values an editor shows and back again, and checks those values
 * in between. loadEditorValues brings coded fields into range, the check functions return a
 * message or nothing, and storeAllFields writes the values over a record that already holds the
 * blocks the editor does not show. Alarm rows are not part of the editor values: they stay in a
 * working record, and the channel stores copy them out and in together with the masses when
 * channels are kept per mode. checkAndSortChannels is the one check that changes its input, since
 * it reorders the channels and their alarm rows together. No state is kept between calls;
 * everything passes through the arguments.
 */
#include "recipes/recipe_editor_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/core/encoding.h"

namespace recipes {

namespace {

// Falls back instead of clamping: a code of 9 in a field for 0..2 becomes the fallback, not 2.
// Loading uses this for codes, while storing uses std::clamp.
int inRangeOr(int v, int lo, int hi, int fallback) { return v >= lo && v <= hi ? v : fallback; }

// The pattern must contain exactly one %d. Text beyond 255 bytes is cut by snprintf.
std::string fmt(const char* pattern, int a) {
    char buf[256];
    std::snprintf(buf, sizeof buf, pattern, a);
    return buf;
}

// Casting a double outside the int range is undefined behaviour, so large values stop at the int
// limits and NaN becomes 0 before the cast is reached.
int clampToInt(double d) {
    if (std::isnan(d)) return 0;
    if (d >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (d <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(d);
}

}  // namespace

// Swaps 2 and 3 and passes everything else through, so it is its own inverse. Callers limit the
// value to 0..3 before calling, as the mapping does no range check.
int dataSaveIndexFromCode(int code) { return code == 2 ? 3 : code == 3 ? 2 : code; }
int dataSaveCodeFromIndex(int index) { return index == 2 ? 3 : index == 3 ? 2 : index; }

double tenthsToSeconds(int tenths) { return tenths / 10.0; }

// For example 1.25 s gives 12.5, which is cut to 12 tenths. Zero and negative input yields a
// result below 1, which storeAllFields then raises to one tenth.
int secondsToTenths(double seconds) {
    // The small allowance keeps a value shown from a stored tenth (0.7 read
    // back as 0.69999...) on its tenth; anything typed finer is cut.
    return clampToInt(std::floor(seconds * 10.0 + 1e-4));
}

// The field is at least 10 characters wide, so shorter numbers get leading spaces; strtod skips
// them when the checks parse the text again.
std::string formatCalibrationValue(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%10.2e", v);
    return buf;
}

bool nameTooLong(const RecipeEditorValues& v) {
    // An unchanged name keeps the bytes it was read with, which always fit;
    // the shown text of a legacy name is longer than those bytes.
    if (v.name == v.loadedNameShown) return false;
    // The size is in bytes, so a name with multi-byte characters reaches the limit with fewer than
    // 40 characters.
    return v.name.size() > std::size_t(kNameMaxBytes);
}

// Uses the same "unchanged" test as nameTooLong, and the two must stay in step. Both branches
// return at most kNameMaxBytes bytes, because loadEditorValues read the loaded bytes with that
// limit; storeAllFields relies on this when it copies without a length check.
std::string nameBytesForStore(const RecipeEditorValues& v) {
    if (v.name == v.loadedNameShown) return v.loadedNameBytes;
    return v.name.substr(0, plat::characterPrefix(v.name, kNameMaxBytes));
}

RecipeEditorValues loadEditorValues(const RecipeRecord& r, int sensorTypeCount) {
    RecipeEditorValues v;
    // strnlen stops at the limit, so a name field without a terminator is not read past its first
    // 40 bytes.
    const std::size_t n = strnlen(r.name, kNameMaxBytes);
    v.loadedNameBytes.assign(r.name, n);
    v.loadedNameShown = plat::toDisplayUtf8(v.loadedNameBytes);
    v.name = v.loadedNameShown;

    // The editor index is the record's mode minus 1, so the fallback is applied to the mode code
    // before the subtraction. An empty record with mode 0 opens as Scan, index 0.
    v.modeIndex = inRangeOr(r.mode, ModeScan, ModeHeLeak, ModeScan) - 1;
    // The index may run up to the number of types minus 1, with at most 20 types considered: 5
    // types allow 0..4. With no types the outer max keeps the upper bound at 0 instead of -1, so
    // the index is still 0.
    v.sensorTypeIndex = inRangeOr(r.sensorType, 0, std::max(0, std::min(sensorTypeCount, 20) - 1), 0);
    v.ionVoltage = r.ionizationVoltage;
    v.sweepSpeed = inRangeOr(r.sweepSpeed, 0, 5, 0);
    v.unit = inRangeOr(r.yAxisUnit, 0, 2, 0);
    v.trendUnit = inRangeOr(r.trendYAxisUnit, 0, 2, 0);
    // The range test applies to the stored code and must come before the mapping to the radio
    // index.
    v.dataSaveIndex = dataSaveIndexFromCode(inRangeOr(r.dataSave, 0, 3, 0));
    v.totalPressureOn = r.totalPressureOn != 0;
    v.analog1On = r.analog1On != 0;
    v.analog2On = r.analog2On != 0;
    v.reference = inRangeOr(r.pressureReference, 0, 4, 0);
    v.trendReference = inRangeOr(r.trendPressureReference, 0, 4, 0);
    v.scanFirst = r.scanFirstMass;
    v.scanLast = r.scanLastMass;
    v.analogFirst = r.analogFirstMass;
    v.analogLast = r.analogLastMass;
    for (int i = 0; i < kChannels; ++i) {
        v.channelMass[i] = r.channelMass[i];
        v.channelOn[i] = r.channelOn[i] != 0;
    }
    v.pressureWarningActive = r.pressureWarningActive != 0;

    v.scanEndKind = inRangeOr(r.scanEndMode, 0, 2, 0);
    // A negative time counts as 0, so the division and remainder cannot give negative parts. 135
    // minutes is shown as 2 hours and 15 minutes, and endMinutesOf joins them again.
    const int scanMinutes = std::max(0, r.scanEndMinutes);
    v.scanEndHours = scanMinutes / 60;
    v.scanEndMinutes = scanMinutes % 60;
    v.scanAuto = r.scanAutoSampling != 0;
    v.scanSampling = tenthsToSeconds(r.scanSamplingTenths);
    v.trendEndKind = inRangeOr(r.trendEndMode, 0, 2, 0);
    const int trendMinutes = std::max(0, r.trendEndMinutes);
    v.trendEndHours = trendMinutes / 60;
    v.trendEndMinutes = trendMinutes % 60;
    v.trendAuto = r.trendAutoSampling != 0;
    v.trendSampling = tenthsToSeconds(r.trendSamplingTenths);

    v.calibrationMass = r.calibrationMass;
    v.calibCurrent = r.calibrationCurrent;
    v.calibPressure = r.calibrationPressure;
    // These texts are rounded to two decimals for display. storeAllFields writes the float members
    // and not the texts, so an untouched value keeps its full precision.
    v.calibPressureText = formatCalibrationValue(v.calibPressure);
    v.calibCurrentText = formatCalibrationValue(v.calibCurrent);
    v.calibrationMethod = inRangeOr(r.calibrationMethod, 0, 1, 0);
    v.semGainMass = r.semGainMass;
    v.semGain = r.semGain;

    v.degasMode = inRangeOr(r.degasMode, 0, 3, 0);
    v.maxPower = r.degasMaxPower;
    v.degasHours = r.degasHours;
    v.degasMinutes = r.degasMinutes;
    // Only the low byte is shown. The upper bytes remain in the record, and storeAllFields merges
    // them back in.
    v.sendCount = static_cast<std::uint8_t>(r.degasSendCount & 0xFF);
    v.linearity = inRangeOr(r.linearityCorrection, 0, 1, 0);

    v.ratio1On = r.ratio1On != 0;
    v.ratio2On = r.ratio2On != 0;
    // The order is numerator and denominator of ratio 1, then of ratio 2; storeAllFields reads the
    // four places in the same order.
    v.ratioMass[0] = r.ratio1Numerator;
    v.ratioMass[1] = r.ratio1Denominator;
    v.ratioMass[2] = r.ratio2Numerator;
    v.ratioMass[3] = r.ratio2Denominator;
    // An analog input and the ratio that uses its place exclude each other.
    if (v.modeIndex == EditTrend) {
        // storeAllFields applies the same exclusion, so a record that has both flags set comes
        // back from an edit with the analog input off.
        if (v.ratio1On) v.analog1On = 0;
        if (v.ratio2On) v.analog2On = 0;
    }
    v.gasAlarmActive = r.gasAlarmActive != 0;
    v.calcActive = r.calcActive != 0;
    v.sort = r.sortChannels != 0;
    return v;
}

namespace {

// Plain narrowing that keeps the low 8 bits, so 300 would become 44. Fields with a fixed set of
// codes are clamped before the call; for the others the caller must supply a value that fits.
std::uint8_t byteOf(int v) { return static_cast<std::uint8_t>(v); }
std::int16_t shortOf(int v) { return static_cast<std::int16_t>(v); }

// The sum is made in long long so that a large hour count cannot overflow before the clamp.
// Minutes above 59 carry over: 2 hours 75 minutes is stored as 195 and loads as 3 hours 15
// minutes.
int endMinutesOf(int hours, int minutes) {
    const long long m = static_cast<long long>(hours) * 60 + minutes;
    return static_cast<int>(std::clamp<long long>(m, 0, std::numeric_limits<int>::max()));
}

}  // namespace

// `r` must already hold the record being edited, not a blank one: the default mark and the upper
// bytes of the send count are read from it, and fields not written here keep their content. The
// order matters in places, because later steps correct flags written earlier, such as the end
// modes, the automatic sampling flags and the analog inputs.
void storeAllFields(const RecipeEditorValues& v, RecipeRecord& r, const StoreRules& rules) {
    const std::string nameBytes = nameBytesForStore(v);
    // The terminator goes directly after the copied bytes, at index 40 for the longest name. Bytes
    // behind it are not cleared.
    std::memcpy(r.name, nameBytes.data(), nameBytes.size());
    r.name[nameBytes.size()] = 0;

    // An index of -1, the initial value, is stored as Scan, the same mode loadEditorValues falls
    // back to.
    const int mode = std::clamp(v.modeIndex, 0, 5) + 1;
    r.mode = byteOf(mode);
    r.sensorType = byteOf(v.sensorTypeIndex);
    r.ionizationVoltage = byteOf(v.ionVoltage);
    r.sweepSpeed = byteOf(std::clamp(v.sweepSpeed, 0, 5));
    r.yAxisUnit = byteOf(std::clamp(v.unit, 0, 2));
    r.trendYAxisUnit = byteOf(std::clamp(v.trendUnit, 0, 2));
    // The clamp is on the radio index, so it comes before the mapping back to the code.
    r.dataSave = byteOf(dataSaveCodeFromIndex(std::clamp(v.dataSaveIndex, 0, 3)));
    r.totalPressureOn = v.totalPressureOn != 0;
    r.analog1On = v.analog1On != 0;
    r.analog2On = v.analog2On != 0;
    r.pressureReference = byteOf(std::clamp(v.reference, 0, 4));
    r.trendPressureReference = byteOf(std::clamp(v.trendReference, 0, 4));
    r.scanFirstMass = shortOf(v.scanFirst);
    r.scanLastMass = shortOf(v.scanLast);
    r.analogFirstMass = shortOf(v.analogFirst);
    r.analogLastMass = shortOf(v.analogLast);
    for (int i = 0; i < kChannels; ++i) {
        r.channelMass[i] = shortOf(v.channelMass[i]);
        r.channelOn[i] = v.channelOn[i] != 0;
    }
    r.pressureWarningActive = v.pressureWarningActive != 0;

    r.scanEndMode = std::clamp(v.scanEndKind, 0, 2);
    r.scanEndMinutes = endMinutesOf(v.scanEndHours, v.scanEndMinutes);
    r.scanAutoSampling = v.scanAuto != 0;
    r.scanSamplingTenths = secondsToTenths(v.scanSampling);
    r.trendEndMode = std::clamp(v.trendEndKind, 0, 2);
    r.trendEndMinutes = endMinutesOf(v.trendEndHours, v.trendEndMinutes);
    r.trendAutoSampling = v.trendAuto != 0;
    r.trendSamplingTenths = secondsToTenths(v.trendSampling);
    // An end time of nothing is continuous measurement. The minutes of a
    // continuous recipe are kept: they come back when "Spec." is chosen again.
    if (r.scanEndMinutes == 0) r.scanEndMode = 0;
    if (r.trendEndMinutes == 0) r.trendEndMode = 0;
    // An interval below a tenth is stored as the shortest one, chosen automatically.
    if (r.scanSamplingTenths < 1) r.scanSamplingTenths = 1, r.scanAutoSampling = 1;
    // The comma operator puts both assignments under the one condition. An entry of 0.05 s is
    // floored to 0 tenths and stored as 1 tenth with automatic sampling on.
    if (r.trendSamplingTenths < 1) r.trendSamplingTenths = 1, r.trendAutoSampling = 1;

    r.calibrationMass = shortOf(v.calibrationMass);
    r.calibrationCurrent = v.calibCurrent;
    r.calibrationPressure = v.calibPressure;
    r.calibrationMethod = std::clamp(v.calibrationMethod, 0, 1);
    r.semGainMass = shortOf(v.semGainMass);
    r.semGain = v.semGain;

    r.degasMode = byteOf(std::clamp(v.degasMode, 0, 3));
    r.degasMaxPower = byteOf(v.maxPower);
    r.degasHours = byteOf(v.degasHours);
    r.degasMinutes = byteOf(v.degasMinutes);
    // Only the lowest byte of the send count is the editor's.
    r.degasSendCount = (r.degasSendCount & ~0xFF) | (v.sendCount & 0xFF);

    // Linearity correction is kept only for a TVL head, with the correction allowed, in Scan or
    // Trend mode. Any other combination stores 0, so switching such a recipe to Degas and storing
    // it clears the setting.
    const bool scanOrTrend = mode == ModeScan || mode == ModeTrend;
    const int linearity = std::clamp(v.linearity, 0, 1);
    if (r.defaultRecipe != 0) {
        // a default recipe keeps the value of its line
    } else {
        r.linearityCorrection = byteOf(rules.linearityAllowed && rules.modelCode == HeadTVL && scanOrTrend ? linearity : 0);
    }

    r.ratio1Numerator = v.ratioMass[0];
    r.ratio1Denominator = v.ratioMass[1];
    r.ratio2Numerator = v.ratioMass[2];
    r.ratio2Denominator = v.ratioMass[3];
    // The ratio masses are stored in every mode, but the on flags survive only in Trend. A recipe
    // stored in another mode therefore keeps its masses while both ratios are off.
    r.ratio1On = mode == ModeTrend && v.ratio1On != 0;
    r.ratio2On = mode == ModeTrend && v.ratio2On != 0;
    // Runs after the analog flags were copied from the editor and overrides them, so the ratio
    // wins when both are on.
    if (mode == ModeTrend) {
        if (r.ratio1On) r.analog1On = 0;
        if (r.ratio2On) r.analog2On = 0;
    }
    r.gasAlarmActive = v.gasAlarmActive != 0;
    r.calcActive = v.calcActive != 0;
    r.sortChannels = v.sort != 0;
    r.modelCode = rules.modelCode;
}

// ---------------------------------------------------------------------------

template <class Set>
static void rowsFrom(ChannelRows& rows, const Set& set) {
    // channelRow turns the 1-based channel number into the row of the alarm set, while ChannelRows
    // is indexed directly by channel from 0. memcpy converts nothing, so the set's rows must have
    // the same element types and dimensions as ChannelRows.
    for (int ch = 0; ch < kChannels; ++ch) {
        std::memcpy(rows.threshold[ch], set.threshold[channelRow(ch + 1)], sizeof rows.threshold[ch]);
        std::memcpy(rows.enable[ch], set.enable[channelRow(ch + 1)], sizeof rows.enable[ch]);
    }
}
// The inverse of rowsFrom. It must use the same channelRow mapping, or rows would return to other
// channels than they came from. Rows of the set that no channel maps to are left alone.
template <class Set>
static void rowsTo(const ChannelRows& rows, Set& set) {
    for (int ch = 0; ch < kChannels; ++ch) {
        std::memcpy(set.threshold[channelRow(ch + 1)], rows.threshold[ch], sizeof rows.threshold[ch]);
        std::memcpy(set.enable[channelRow(ch + 1)], rows.enable[ch], sizeof rows.enable[ch]);
    }
}
// The two alarm set types share member names but no common type, so these overloads pick the
// template instance and keep the templates private to this source.
void copyRowsFrom(ChannelRows& rows, const PressureAlarmArrays& set) { rowsFrom(rows, set); }
void copyRowsFrom(ChannelRows& rows, const PressureAlarmSet& set) { rowsFrom(rows, set); }
void copyRowsTo(const ChannelRows& rows, PressureAlarmArrays& set) { rowsTo(rows, set); }
void copyRowsTo(const ChannelRows& rows, PressureAlarmSet& set) { rowsTo(rows, set); }

// Without withConditionRows the store's Idle and Process rows keep their earlier content, which is
// zero in a new store.
void saveToStore(ChannelStore& s, const RecipeEditorValues& v, const RecipeRecord& work, bool withConditionRows) {
    std::copy(std::begin(v.channelMass), std::end(v.channelMass), s.mass);
    std::copy(std::begin(v.channelOn), std::end(v.channelOn), s.on);
    s.pressureWarningActive = v.pressureWarningActive;
    copyRowsFrom(s.single, work.singleAlarmSet);
    if (withConditionRows) {
        copyRowsFrom(s.idle, work.idleAlarmSet);
        copyRowsFrom(s.process, work.processAlarmSet);
    }
}

// Mirror of saveToStore: it overwrites the masses, on flags and warning flag in `v` and the alarm
// rows in `work`. Pass the same withConditionRows as at saving; loading condition rows that were
// never saved would put zeros into the working record.
void loadFromStore(const ChannelStore& s, RecipeEditorValues& v, RecipeRecord& work, bool withConditionRows) {
    std::copy(std::begin(s.mass), std::end(s.mass), v.channelMass);
    std::copy(std::begin(s.on), std::end(s.on), v.channelOn);
    v.pressureWarningActive = s.pressureWarningActive;
    copyRowsTo(s.single, work.singleAlarmSet);
    if (withConditionRows) {
        copyRowsTo(s.idle, work.idleAlarmSet);
        copyRowsTo(s.process, work.processAlarmSet);
    }
}

ChannelStore trendStoreFrom(const RecipeEditorValues& v, const RecipeRecord& work) {
    ChannelStore s;
    saveToStore(s, v, work, true);
    return s;
}

// The Idle and Process rows are not filled and stay zero, so this store is meant for use without
// condition rows.
ChannelStore heLeakStoreFrom(const RecipeEditorValues& v, const RecipeRecord& work, int maxMass) {
    ChannelStore s;
    s.pressureWarningActive = v.pressureWarningActive;
    copyRowsFrom(s.single, work.singleAlarmSet);
    s.mass[0] = 4;
    s.on[0] = 1;
    // Starts at Ch2, so Ch1 keeps the current row copied above while the copied rows of the other
    // channels are replaced by the defaults.
    for (int ch = 1; ch < kChannels; ++ch) {
        s.mass[ch] = maxMass;
        s.on[ch] = 0;
        for (int q = 0; q < kQuantities; ++q)
            for (int l = 0; l < kLevels; ++l) s.single.threshold[ch][q][l] = kDefaultRowLimits[q][l];
        for (int l = 0; l < kLevels; ++l) s.single.enable[ch][l] = 0;
    }
    return s;
}

// ---------------------------------------------------------------------------

std::optional<std::string> checkScanRange(int first, int last, int minMass, int maxMass) {
    // Once the order of the two masses is settled, testing the first against the minimum and the
    // last against the maximum is enough to place both inside the range. Equal masses pass as a
    // range of one.
    if (last < first) return "Please set the small value than the last mass to the first mass.";
    if (first < minMass) return fmt("Please set the value of %d or more to the first mass. ", minMass);
    if (last > maxMass) return fmt("Please set the value of %d or less to the last mass.", maxMass);
    return std::nullopt;
}

std::optional<std::string> checkAnalogRange(int first, int last, int maxMass) {
    if (last < first) return "Please set the small value than the last mass to the first mass.";
    if (first < 1) return "Please set the value of 1 or more to the first mass.";
    if (last > maxMass) return fmt("Please set the value of %d or less to the last mass.", maxMass);
    return std::nullopt;
}

std::optional<std::string> checkScanSampling(double s) {
    // Written as the negation of "in range" so that NaN, for which every comparison is false, is
    // refused as well. checkTrendSampling does the same.
    if (!(s >= 1 && s <= 1000)) return "Please set the Sampling interval within the range of 1-1000 seconds.";
    return std::nullopt;
}

std::optional<std::string> checkTrendSampling(double s) {
    if (!(s >= 0.5 && s <= 1000)) return "Please set the Sampling interval within the range of 0.5-1000 seconds.";
    return std::nullopt;
}

// Returns nothing when the time is long enough, otherwise a time that would pass the same test.
// All arithmetic is in seconds and in long long, so large hours or products do not overflow an
// int.
std::optional<DegasMinimum> degasMinimum(int degasMode, int hours, int minutes, int p, int n) {
    const long long t = static_cast<long long>(hours) * 3600 + static_cast<long long>(minutes) * 60;
    const long long P = p, N = n;
    // Leftover seconds are dropped. The callers pass a value 60 s above the limit, so the result
    // still exceeds the limit after rounding down to a full minute.
    const auto fromSeconds = [](long long m) {
        return DegasMinimum{static_cast<int>(m / 3600), static_cast<int>((m % 3600) / 60)};
    };
    switch (degasMode) {
        case 0:
            // With p = 60 the limit is 61 minutes inclusive: 1 h 1 min is refused and the answer
            // is 62 minutes, split into 1 h 2 min.
            if (t <= (P + 1) * 60) return DegasMinimum{static_cast<int>((P + 2) / 60), static_cast<int>((P + 2) % 60)};
            break;
        case 1:
            if (t <= 18 * P + 60) return fromSeconds(18 * P + 120);
            break;
        case 2:
            // With p = 20 and n = 7 the limit is 200 s. Three minutes (180 s) is refused; 260 s is
            // rounded down to 4 minutes, and 240 s passes.
            if (t <= N * P + 60) return fromSeconds(N * P + 120);
            break;
        case 3:
            if (t < 120) return DegasMinimum{0, 2};
            break;
        default:
            break;
    }
    return std::nullopt;
}

std::string degasMessage(const DegasMinimum& m) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "Please set the Degassing time at %d hours and %d minutes or more.", m.hours,
                  m.minutes);
    return buf;
}

std::optional<std::string> checkIonVoltage(int volts, int minV, int maxV) {
    // Equal bounds mean there is no range to test, so any voltage is accepted, even one that
    // differs from the bound.
    if (minV == maxV) return std::nullopt;
    if (volts < minV || volts > maxV) return "It is outside the range where the ionization voltage can be set.";
    return std::nullopt;
}

namespace {

// Text without a number reads as 0. Limits and input both go through this float conversion, so a
// typed value equal to a limit becomes exactly the same float and passes.
float parseFloat(const std::string& text) {
    return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

}  // namespace

std::optional<std::string> checkCalibPressure(const std::string& pressureText, const std::string& currentText) {
    const float pressure = parseFloat(pressureText);
    const float current = parseFloat(currentText);
    const float lo = parseFloat("1.00000e-014"), hi = parseFloat("1.00000e-005");
    // A current outside its range gets no message here; checkCalibCurrent reports it. This also
    // keeps a zero current away from the division below.
    if (!(current >= lo && current <= hi)) return std::nullopt;
    // The size of the factor is judged by the exponent of its printed form, after rounding to five
    // decimals. A pressure of 1 with a current of 1e-10 prints as 1.17647e+10, so the exponent 10
    // is refused. With the same current, a pressure of 1.1e-10 fails the 115% test and 1.2e-10
    // passes.
    const double factor = pressure / (current * 0.85);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.5e", factor);
    const char* e = std::strchr(buf, 'e');
    const int exponent = e ? std::atoi(e + 1) : 0;
    if (pressure < current * 1.15 || exponent > 9)
        return "The calib. pressure value is abnormal. \nSet the pressure so that it is higher than 115% of the "
               "calib. current value and \nthe sensitivity factor value (calib. pressure divided by 85% of the calib. "
               "current) is less than 1.00e+10. ";
    return std::nullopt;
}

std::optional<std::string> checkCalibCurrent(const std::string& currentText) {
    const float current = parseFloat(currentText);
    if (!(current >= parseFloat("1.00000e-014") && current <= parseFloat("1.00000e-005")))
        return "Please enter a number between 1.0e-014 and 1.0e-005. ";
    return std::nullopt;
}

// Both fields share the same message texts, so the field number in the result is what tells them
// apart. The calibration mass is tested first, and just the first fault is returned.
std::optional<MassFault> checkCalibMasses(int calibMass, int semMass, int minMass, int maxMass) {
    const auto below = fmt("Please set the value of %d or more to the calibration mass number.", minMass);
    const auto above = fmt("Please set the value of %d or less to the calibration mass number.", maxMass);
    if (calibMass < minMass) return MassFault{0, below};
    if (calibMass > maxMass) return MassFault{0, above};
    if (semMass < minMass) return MassFault{1, below};
    if (semMass > maxMass) return MassFault{1, above};
    return std::nullopt;
}

// Works in two passes: the first validates the channels and restores a held baseline channel, the
// second sorts. While the baseline is held, the last channel belongs to it and takes no part in
// the sort. trendStoreWhileInit may be null; otherwise it receives the same changes as `v` and
// `work`.
ChannelSortResult checkAndSortChannels(RecipeEditorValues& v, RecipeRecord& work, int minMass, int maxMass,
                                       bool baselineHold, int baselineMass, ChannelStore* trendStoreWhileInit) {
    ChannelSortResult res;
    // A baseline mass of 0 means there is nothing to hold, even with the option on.
    const bool held = baselineHold && baselineMass != 0;
    int counted = 0;
    for (int n = 0; n < kChannels; ++n) {
        if (v.channelOn[n]) {
            if (v.channelMass[n] < minMass || v.channelMass[n] > maxMass) {
                res = {false, n + 1, fmt("It is outside the range where the mass number of Ch%d can be set.", n + 1)};
                return res;
            }
            // Compares with all other measured channels, and channels that are off may repeat a
            // mass. If Ch3 and Ch7 are both on at mass 28, the fault is found at Ch3, which is
            // named first and takes the focus.
            for (int m = 0; m < kChannels; ++m) {
                if (m != n && v.channelOn[m] && v.channelMass[m] == v.channelMass[n]) {
                    char buf[128];
                    std::snprintf(buf, sizeof buf, "As for Ch%d and Ch%d, the same mass number is set.", n + 1, m + 1);
                    res = {false, n + 1, buf};
                    return res;
                }
            }
            // The held baseline channel does not count as a selection, so a recipe with only that
            // channel on is refused below.
            if (!(held && n == kChannels - 1)) ++counted;
        }
        if (n == kChannels - 1 && held && v.channelMass[n] != baselineMass) {
            v.channelMass[n] = baselineMass;
            v.channelOn[n] = 1;
            if (trendStoreWhileInit) {
                trendStoreWhileInit->mass[n] = baselineMass;
                trendStoreWhileInit->on[n] = 1;
            }
        }
    }
    if (counted < 1) {
        res = {false, 0, "Measurement Ch has not been selected. Please select 1Ch or more."};
        return res;
    }

    // `order` becomes a permutation of the sorted places: measured channels by rising mass, then
    // the unmeasured ones in their old order. With Ch1 on at 44, Ch2 off and Ch3 on at 28, and the
    // rest off, it begins 2, 0, 1, 3.
    const int count = held ? kChannels - 1 : kChannels;
    std::vector<int> order;
    for (int i = 0; i < count; ++i)
        if (v.channelOn[i]) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return v.channelMass[a] < v.channelMass[b]; });
    for (int i = 0; i < count; ++i)
        if (!v.channelOn[i]) order.push_back(i);

    // The moves read from these unchanged copies. Working in place would overwrite a channel
    // before it is read: if place 0 takes Ch3, place 1 may still need the old Ch1.
    RecipeEditorValues before = v;
    ChannelRows single{}, idle{}, process{};
    copyRowsFrom(single, work.singleAlarmSet);
    copyRowsFrom(idle, work.idleAlarmSet);
    copyRowsFrom(process, work.processAlarmSet);
    // The targets start as full copies so that the last channel's rows survive when the baseline
    // is held and the loop stops before it.
    ChannelRows newSingle = single, newIdle = idle, newProcess = process;
    for (int place = 0; place < count; ++place) {
        const int from = order[std::size_t(place)];
        v.channelMass[place] = before.channelMass[from];
        v.channelOn[place] = before.channelOn[from];
        // Threshold and enable rows must travel with the mass and on flag from the same source
        // index, or a channel would be watched with another channel's limits.
        const auto move = [&](ChannelRows& to, const ChannelRows& src) {
            std::memcpy(to.threshold[place], src.threshold[from], sizeof to.threshold[place]);
            std::memcpy(to.enable[place], src.enable[from], sizeof to.enable[place]);
        };
        move(newSingle, single);
        move(newIdle, idle);
        move(newProcess, process);
    }
    copyRowsTo(newSingle, work.singleAlarmSet);
    copyRowsTo(newIdle, work.idleAlarmSet);
    copyRowsTo(newProcess, work.processAlarmSet);
    if (trendStoreWhileInit) {
        // The store takes the rows with the masses, or a later change of mode
        // would bring back rows that no longer belong to their channels.
        std::copy(std::begin(v.channelMass), std::end(v.channelMass), trendStoreWhileInit->mass);
        std::copy(std::begin(v.channelOn), std::end(v.channelOn), trendStoreWhileInit->on);
        trendStoreWhileInit->single = newSingle;
        trendStoreWhileInit->idle = newIdle;
        trendStoreWhileInit->process = newProcess;
    }
    return res;
}

// The position in this list is the index that ratioEntryFor returns, so the list must be rebuilt
// when a channel, a mass or the total pressure setting changes. With 18 and 28 measured and total
// pressure on it is "18", "28", "TP".
std::vector<std::string> ratioListEntries(const RecipeEditorValues& v) {
    std::vector<std::string> out;
    for (int ch = 0; ch < kChannels; ++ch)
        if (v.channelOn[ch]) out.push_back(std::to_string(v.channelMass[ch]));
    if (v.totalPressureOn) out.emplace_back("TP");
    return out;
}

// Compares whole texts, with 1000 standing for "TP". A stored mass whose channel is no longer
// measured gives -1.
int ratioEntryFor(const std::vector<std::string>& entries, int storedMass) {
    const std::string want = storedMass == 1000 ? "TP" : std::to_string(storedMass);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == want) return static_cast<int>(i);
    return -1;
}

std::optional<int> ratioMassFromText(const std::string& text) {
    if (text == "TP") return 1000;
    int value = 0;
    // sscanf accepts a leading number and ignores what follows, so "28 x" gives 28. Empty text
    // gives nothing.
    if (std::sscanf(text.c_str(), "%d", &value) == 1) return value;
    return std::nullopt;
}

std::array<int, 22> thresholdRowFlags(const RecipeEditorValues& v, bool trend, bool baselineHold, int baselineMass) {
    std::array<int, 22> flags{};
    for (int ch = 0; ch < kChannels; ++ch) flags[std::size_t(ch)] = v.channelOn[ch] != 0;
    flags[20] = v.ratio1On != 0;
    flags[21] = v.ratio2On != 0;
    // Comes after the channel loop because it overrides the flag of Ch20, which in Trend is held
    // for the baseline and gets no threshold row.
    if (trend && baselineHold && baselineMass != 0) flags[19] = 0;
    return flags;
}

std::array<int, 301> scanRowFlags(int first, int last) {
    std::array<int, 301> flags{};
    // Masses outside 0..300 have no row, and a last mass below the first leaves all rows off.
    for (int m = 0; m <= 300; ++m) flags[std::size_t(m)] = m >= first && m <= last;
    return flags;
}

bool calcOperandsOutsideScan(const RecipeRecord& work, int first, int last) {
    for (const CalcDefinition& c : work.calcDefinitions) {
        if (!c.defined) continue;
        for (int op : c.operand) {
            // 0, -1 and -2 are not treated as masses and so cannot be outside the range. Any other
            // operand is compared with the range, both ends included, and undefined entries are
            // skipped altogether.
            if (op == 0 || op == -1 || op == -2) continue;
            if (op < first || op > last) return true;
        }
    }
    return false;
}

}  // namespace recipes
