/*
 * Builds the text of the CSV exports: headers, column headings, record rows and the analog sweep
 * table. A header starts with the shared identity lines and adds mode, condition and time lines;
 * the rows repeat the header's conditions for optional columns, so both must change together.
 * Numbers and clock times have hand-written formatters that fall back to the C library near
 * rounding ties, because long exports call them for each value. Nothing here writes files: callers
 * get strings, and FindEndTimeLine tells them where a written header's end time can be replaced.
 */
#include "document/csv_text.h"

#include <cmath>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "document/data_file_format.h"
#include "document/split_services.h"
#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "platform/core/paths.h"

namespace doc {

namespace {

// Written where a channel or input is off. No float prints like this, since the smallest positive
// one is about 1.4E-45. The text is 8 characters, so copies of it take 9 bytes with the
// terminator.
constexpr const char* kNoData = "1.00E-99";

// Rows of one second share their local time: the conversion is cached for
// the last second asked (and the time zone it was asked in).
std::tm localTm(std::int64_t t) {
    // Each thread has its own cache, so no lock is needed. The INT64_MIN start makes the first
    // real time miss it.
    thread_local std::int64_t lastT = INT64_MIN;
    thread_local std::string lastZone;
    thread_local std::tm lastTm{};
    const char* zone = std::getenv("TZ");
    // The zone is compared as well, so a changed TZ is not answered from the old conversion. Unset
    // and empty count as the same zone here.
    if (t == lastT && lastZone == (zone ? zone : "")) return lastTm;
    std::tm tm{};
    const std::time_t tt = static_cast<std::time_t>(t);
    localtime_r(&tt, &tm);
    lastT = t;
    lastZone = zone ? zone : "";
    lastTm = tm;
    return tm;
}

std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
// Output longer than 511 characters is cut, and a formatting error gives an empty string, so it
// suits short fields only.
std::string fmt(const char* f, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, f);
    const int n = std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return std::string(buf, n < 0 ? 0 : (n < static_cast<int>(sizeof buf) ? n : sizeof buf - 1));
}

std::string q(const std::string& s) { return "\"" + s + "\""; }

// The quoted key field of a header line: key padded to `width`, " : ".
std::string key(const char* k, std::size_t width = 24) {
    // Padding lines up the values: "Speed" gets 19 blanks before the " : ". A key longer than the
    // width is kept whole.
    std::string s = k;
    if (s.size() < width) s.append(width - s.size(), ' ');
    return "\"" + s + " : \"";
}

// Values are joined as they are, so text must come already quoted through q() while numbers stay
// bare.
std::string line(const char* k, std::initializer_list<std::string> values) {
    std::string s = key(k);
    for (const auto& v : values) s += "," + v;
    return s + "\r\n";
}

// Takes pascals; unit 1 is Torr, 2 is mbar and others stay in Pa. 100 Pa becomes 0.75 Torr or 1
// mbar.
double inUnit(float pa, int unit) {
    if (unit == 1) return pa * 0.0075;
    if (unit == 2) return pa * 0.01;
    return pa;
}

std::string fixedPressure(double v, int unit) {
    // Smaller units of display get more decimals: 100 Pa prints as 100.0, 0.7500 or 1.000.
    return fmt(unit == 1 ? "%.4f" : unit == 2 ? "%.3f" : "%.1f", v);
}


std::string recipeName(const CVarnixMVXDoc& d) {
    // The name is a fixed array that may be full without a terminator, so strnlen bounds the read.
    return CsvSafeText(std::string(d.AppliedRecipe.name, strnlen(d.AppliedRecipe.name, sizeof d.AppliedRecipe.name)));
}

// The recipe holds two sets of unit and pressure reference; this decides which one conditionLines
// prints.
bool trendPair(const CVarnixMVXDoc& d) { return d.RecipeMode() == 2; }

// Lines 1 to 7 of the headers.
std::string identityLines(const CVarnixMVXDoc& d, const std::string& dataFileName) {
    std::string s;
    s += line("Data File Name", {q(dataFileName)});
    s += line("Chamber Name", {q(CsvSafeText(d.ChamberName))});
    s += line("Equipment Name", {q(CsvSafeText(d.EquipmentName))});
    std::string type(d.SensorTypeCopy.name, strnlen(d.SensorTypeCopy.name, sizeof d.SensorTypeCopy.name));
    type = CsvSafeText(type);
    // Pads or cuts the type to exactly 20 characters.
    type.resize(20, ' ');
    s += line("Sensor Type", {q(type)});
    s += line("Sensor No", {fmt("%d", d.SensorNumber)});
    s += line("Recipe No", {fmt("%d", d.RecipeNumber)});
    s += line("Recipe Name", {q(recipeName(d))});
    return s;
}

std::string speedLine(const CVarnixMVXDoc& d) {
    return line("Speed", {fmt("%-6d", SpeedMilliseconds(static_cast<std::int8_t>(d.AppliedRecipe.sweepSpeed))), q("msec")});
}

std::string fixedLines(const CVarnixMVXDoc& d, int intervalMs) {
    // Only the interval and the ionization voltage vary; the other lines are constant text.
    std::string s;
    s += line("Movement Average Num.", {"1", q("Count")});
    s += line("Interval", {fmt("%-6d", intervalMs), q("msec")});
    s += line("Save Interval", {"1", q("Count")});
    s += line("Start Valve Status", {q("All Close")});
    s += line("End   Valve Status", {q("Continue")});
    s += line("Ionization Voltage", {fmt("%-6d", d.AppliedRecipe.ionizationVoltage), q("eV")});
    s += line("Range Value", {q("Auto Range")});
    return s;
}

std::string semVoltageLine(const CVarnixMVXDoc& d, SplitServices& sv) {
    // The sign is turned and the value scaled to kV: 1500 prints as -1.500.
    return line("SEM Voltage", {fmt("%5.3f", -sv.semVoltage(d) / 1000.0), q("kV")});
}

std::string selectLines(const CVarnixMVXDoc& d) {
    std::string s;
    // The selection counts from 0, so 0 prints as FIL1.
    s += line("Select FIL", {q(fmt("FIL%1d", d.FilamentSelect + 1))});
    s += line("Select SEM / FC", {q(d.CollectorSelect != 0 ? "FC" : "SEM")});
    return s;
}

const char* dataTypeName(int t) { return t == 0 ? "Pressure" : t == 1 ? "Temperature" : "Linear"; }

// Lines 19 to 34 of the Scan header (also used by the Trend header).
std::string conditionLines(const CVarnixMVXDoc& d, SplitServices& sv, std::int64_t start, std::int64_t end) {
    std::string s;
    const int unitByte = trendPair(d) ? d.AppliedRecipe.trendYAxisUnit : d.AppliedRecipe.yAxisUnit;
    const int ref = trendPair(d) ? d.AppliedRecipe.trendPressureReference : d.AppliedRecipe.pressureReference;
    s += line("Data Type", {q(unitByte == 0 ? "Ion Current" : unitByte == 1 ? "Pressure" : "Concentration")});
    static const char* const refs[] = {"Calibration Pressure", "Total Press", "Analog1", "Analog2", "TP from Host"};
    // An index outside 0..4 gets the host text instead of reading past the array.
    s += line("Partial Press Reference", {q(ref >= 0 && ref <= 4 ? refs[ref] : "TP from Host")});
    const int unit = d.PressureUnit;
    s += line("Pressure Unit", {q(unit == 0 ? "[Pa]" : unit == 1 ? "[Torr]" : "[mbar]")});
    s += line("Analog CH.1 Data Type", {q(dataTypeName(d.AnalogInput[0].DataType))});
    s += line("Analog CH.2 Data Type", {q(dataTypeName(d.AnalogInput[1].DataType))});
    s += selectLines(d);
    s += semVoltageLine(d, sv);
    const bool fc = d.CollectorSelect != 0;
    // Pressure and current must both come from the collector in use, since together they describe
    // one sensitivity.
    s += line("Convert Amp.->Prs.",
              {q("Pressure  "), FormatValueE(fc ? d.SensitivityPressureFc : d.SensitivityPressureSem),
               q("Ion Electric Current"), FormatValueE(fc ? d.SensitivityCurrentFc : d.SensitivityCurrentSem)});

    // Analog input 1 as pressure: one line, or the start and end lines.
    const bool twoLines = d.Host().autoMesFlag() && (!sv.plcFlag() || !sv.autoStartFlag());
    const std::string conv = fmt("%d", d.AnalogInput[0].ConversionValue);
    if (twoLines) {
        std::string gauge;
        float startP = 0, endP = 0;
        bool exponent = false;
        bool kt7 = false;
        // The gauge kind picks the label, the pair of start and end pressures, and whether they
        // print with an exponent. Kinds not listed are shown as PG VK4.
        switch (d.GaugeKind) {
        case 0:
        case 4: gauge = "IG"; startP = d.AutoPressure[AutoStart]; endP = d.AutoPressure[AutoEnd]; exponent = true; break;
        case 1: gauge = "PG VK6"; startP = d.AutoPressure[PgStart]; endP = d.AutoPressure[PgEnd]; break;
        case 3:
            gauge = "IG_KT7"; startP = d.AutoPressure[AutoStart]; endP = d.AutoPressure[AutoEnd];
            exponent = true; kt7 = true;
            break;
        case 5: {
            const int range = sv.dpgaRange(d.SensorNumber);
            // The end pressure is read at idx + 1 below, so each DPGA end index must directly
            // follow its start index. A range other than 10, 100 or 1000 falls back to DPGA1D.
            int idx = range == 10 ? Dpga10DStart : range == 100 ? Dpga100DStart : range == 1000 ? Dpga1000DStart : Dpga1DStart;
            gauge = range == 10 ? "DPGA10D" : range == 100 ? "DPGA100D" : range == 1000 ? "DPGA1000D" : "DPGA1D";
            startP = d.AutoPressure[idx];
            endP = d.AutoPressure[idx + 1];
            break;
        }
        default: gauge = "PG VK4"; startP = d.AutoPressure[Vk4Start]; endP = d.AutoPressure[Vk4End]; break;
        }
        auto pressure = [&](float p) {
            // The stored pressures are in pascals and are converted before either format is
            // applied.
            const double v = inUnit(p, unit);
            return exponent ? FormatValueE(static_cast<float>(v)) : fixedPressure(v, unit);
        };
        // For this gauge kind a dash replaces the conversion value in both lines.
        const std::string cv = kt7 ? q("-") : conv;
        s += line("Convert Analog1->Prs.",
                  {q("Cnv. Value"), cv, q("Prs. value of auto-measurement-start(" + gauge + ")"), pressure(startP)});
        s += line("Convert Analog1->Prs.",
                  {q("Cnv. Value"), cv, q("Prs. value of auto-measurement-end(" + gauge + ")"), pressure(endP)});
    } else {
        s += line("Convert Analog1->Prs.", {q("Cnv. Value"), conv});
    }
    s += line("Convert Analog1->Temp.", {q("Max Tmp."), fmt("%-8d", d.AnalogInput[0].MaxTemperature), q("Min Tmp."),
                                         fmt("%-8d", d.AnalogInput[0].MinTemperature)});
    s += line("Convert Analog2->Prs.", {q("Cnv. Value"), fmt("%d", d.AnalogInput[1].ConversionValue)});
    s += line("Convert Analog2->Temp.", {q("Max Tmp."), fmt("%-8d", d.AnalogInput[1].MaxTemperature), q("Min Tmp."),
                                         fmt("%-8d", d.AnalogInput[1].MinTemperature)});
    s += line("Start Time", {HeaderClockText(start)});
    s += line("End   Time", {HeaderClockText(end)});

    int emission = -1;
    const int sel = d.EmissionCurrentSelect;
    // The same selection means different currents on different sensors: 1 is 400 for kind 1 but
    // 500 for kinds 3 and 4. Other kinds keep -1 and print "Nothing".
    switch (d.SensorKind) {
    case 1: emission = sel == 0 ? 100 : 400; break;
    case 3: emission = sel == 0 ? 50 : sel == 1 ? 500 : 1000; break;
    case 4: emission = sel == 0 ? 50 : 500; break;
    case 5: emission = 10; break;
    default: break;
    }
    // The unit below is written as two adjacent literals because A is a hex digit: joined, it
    // would be read as part of the escape before it.
    if (emission < 0) s += line("Emission current", {q("Nothing")});
    else s += line("Emission current", {fmt("%-6d", emission), q(d.SensorKind == 4 ? "\x83\xCA" "A" : "uA")});

    // The line gives details only for a sensor that has both an SEM and a total pressure input.
    if (d.SensorTypeCopy.semPresent && d.SensorTypeCopy.totalPressureInput) {
        const char* state = "invalid state";
        const char* active = d.SemInterlockActive ? "Active" : "Nonactive";
        // The interlock counts as executing only while it is active, the SEM is the selected
        // collector and the third filament button option is set.
        if (d.SemInterlockActive && d.CollectorSelect == 0 && d.FilamentButtonOption[2]) state = "executive state";
        s += line("SEM interlock",
                  {q(state), q(active), FormatValueE(static_cast<float>(inUnit(d.SemInterlockPressure, unit)))});
    } else {
        s += line("SEM interlock", {q("Nothing")});
    }
    return s;
}

bool channelOn(const CVarnixMVXDoc& d, int k) { return d.AppliedRecipe.channelOn[k] != 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Numbers and times

namespace {

// Powers of ten 10^0 .. 10^48 for scaling a float's digits.
struct Pow10Table {
    // Powers up to 10^22 are exact in a double. Higher ones carry a tiny error, far below the tie
    // margin that threeDigits applies.
    double p[49];
    Pow10Table() {
        double v = 1.0;
        for (double& x : p) {
            x = v;
            v *= 10.0;
        }
    }
};
const Pow10Table kPow10;

// Three significant digits of |v| (100..999) and the decimal exponent, or
// false when the value lies too near a rounding tie to decide it here.
bool threeDigits(double a, int& digits, int& exponent) {
    // The argument must be above 0. log10 can land one off next to a power of ten, which the
    // second attempt corrects.
    int d = static_cast<int>(std::floor(std::log10(a)));
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Scales the value to three digits before the point: 0.01234 has d = -2 and k = 4, so x is
        // 123.4 and the digits are 123.
        const int k = 2 - d;
        // Keeps the index inside the table. The smallest float, near 1.4E-45, needs k = 47 and
        // still fits.
        if (k < -48 || k > 48) return false;
        const double x = k >= 0 ? a * kPow10.p[k] : a / kPow10.p[-k];
        const double fl = std::floor(x);
        const double frac = x - fl;
        // So close to a half, the error of the scaling could decide the rounding, so the caller
        // asks the library.
        if (std::fabs(frac - 0.5) < 1e-7) return false;
        const double r = frac > 0.5 ? fl + 1 : fl;
        // Rounding can carry into a fourth digit: 9.996 gives 1000 at first, then with d = 1 it
        // gives 100, which prints as 1.00E+01.
        if (r >= 1000.0) {
            ++d;
            continue;
        }
        if (r < 100.0) {
            --d;
            continue;
        }
        digits = static_cast<int>(r);
        exponent = d;
        return true;
    }
    return false;
}

}  // namespace

// Writes the text with its terminator and returns the length without it. The buffer needs 16
// bytes, the size the library fallback is told.
std::size_t FormatValueE(float value, char* out) {
    if (std::isnan(value)) {
        std::memcpy(out, "NAN", 4);
        return 3;
    }
    if (std::isinf(value)) {
        if (value < 0) {
            std::memcpy(out, "-INF", 5);
            return 4;
        }
        std::memcpy(out, "INF", 4);
        return 3;
    }
    // A finite float never needs a third exponent digit, so the cut "%9.2e"
    // is the C library's own two-digit "%.2E". Its digits are found here
    // directly; values on a rounding tie go to the library.
    const double v = static_cast<double>(value);
    std::size_t n = 0;
    // signbit also catches negative zero, which printf shows as -0.00E+00.
    if (std::signbit(v)) out[n++] = '-';
    // Zero has no logarithm, so it must not reach threeDigits.
    if (v == 0.0) {
        std::memcpy(out + n, "0.00E+00", 9);
        return n + 8;
    }
    int digits = 0, exponent = 0;
    // The fallback starts again at out and writes its own sign, overwriting the one placed above.
    if (!threeDigits(std::fabs(v), digits, exponent)) {
        const int k = std::snprintf(out, 16, "%.2E", v);
        return k < 0 ? 0 : static_cast<std::size_t>(k);
    }
    out[n++] = static_cast<char>('0' + digits / 100);
    out[n++] = '.';
    out[n++] = static_cast<char>('0' + digits / 10 % 10);
    out[n++] = static_cast<char>('0' + digits % 10);
    out[n++] = 'E';
    out[n++] = exponent < 0 ? '-' : '+';
    const int e = exponent < 0 ? -exponent : exponent;
    // Two exponent digits are enough, as a float's exponent lies between -45 and 38.
    out[n++] = static_cast<char>('0' + e / 10);
    out[n++] = static_cast<char>('0' + e % 10);
    out[n] = '\0';
    return n;
}

std::string FormatValueE(float value) {
    char buf[16];
    const std::size_t n = FormatValueE(value, buf);
    return std::string(buf, n);
}

namespace {

// Decimal digits of a non-negative integer, at least `width` of them.
std::size_t putUnsigned(char* out, unsigned long long v, int width) {
    // Digits come out lowest first and are turned round at the end; 7 with width 3 becomes "007".
    // The longest 64-bit value has 20 digits and fits. The do loop makes sure that 0 still gives
    // one digit.
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n < width) tmp[n++] = '0';
    for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    return static_cast<std::size_t>(n);
}

std::size_t elapsedInto(char* out, std::size_t cap, double e) {
    // Splits the seconds step by step: 3725.25 gives h = 1, m = 2 and s = 5.25, printed as
    // 001:02:05.250.
    const int h = static_cast<int>(std::floor(e / 3600.0));
    const int m = static_cast<int>(std::floor((e - 3600.0 * h) / 60.0));
    // The fallback prints this same float, so both paths round the same number.
    const float s = static_cast<float>(e - 3600.0 * h - 60.0 * m);
    // Whole milliseconds of the seconds, unless they lie on a rounding tie
    // (or the numbers leave the usual ranges): then the C library decides.
    const double x = static_cast<double>(s) * 1000.0;
    const double fl = std::floor(x);
    const double frac = x - fl;
    if (h >= 0 && m >= 0 && x >= 0 && x < 100000.0 && std::fabs(frac - 0.5) > 1e-6 && cap >= 32) {
        // Rounding does not carry into the minutes: 59.9996 seconds prints as 60.000, just as
        // printf would show it.
        const long long ms = static_cast<long long>(frac > 0.5 ? fl + 1 : fl);
        std::size_t n = putUnsigned(out, static_cast<unsigned>(h), 3);
        out[n++] = ':';
        n += putUnsigned(out + n, static_cast<unsigned>(m), 2);
        out[n++] = ':';
        n += putUnsigned(out + n, static_cast<unsigned long long>(ms / 1000), 2);
        out[n++] = '.';
        n += putUnsigned(out + n, static_cast<unsigned long long>(ms % 1000), 3);
        out[n] = '\0';
        return n;
    }
    const int n = std::snprintf(out, cap, "%03d:%02d:%06.3f", h, m, static_cast<double>(s));
    // snprintf returns the length it wanted, so a cut text is reported as cap - 1.
    return n < 0 ? 0 : (static_cast<std::size_t>(n) < cap ? static_cast<std::size_t>(n) : cap - 1);
}

std::size_t rowClockInto(char* out, std::size_t cap, std::int64_t base, double elapsed) {
    // Works in ticks of 100 ns. The elapsed part is truncated, not rounded, so the clock does not
    // run ahead of the record.
    const std::int64_t ticks = base * 10000000LL + static_cast<std::int64_t>(elapsed * 10000000.0);
    std::int64_t secs = ticks / 10000000LL;
    std::int64_t rest = ticks % 10000000LL;
    // Division truncates towards zero, so times before 1970 leave a negative rest. A tick count of
    // -1 becomes second -1 with 9999999 ticks.
    if (rest < 0) {
        rest += 10000000LL;
        --secs;
    }
    const std::tm tm = localTm(secs);
    // Seven numbers and their separators stay below 64 bytes, so one check replaces a test at each
    // character.
    if (cap < 64) return 0;
    // "%u/%u/%u  %u:%u:%u:%u"
    const unsigned parts[7] = {static_cast<unsigned>(tm.tm_year + 1900), static_cast<unsigned>(tm.tm_mon + 1),
                               static_cast<unsigned>(tm.tm_mday),        static_cast<unsigned>(tm.tm_hour),
                               static_cast<unsigned>(tm.tm_min),         static_cast<unsigned>(tm.tm_sec),
                               static_cast<unsigned>(rest / 10000)};
    static const char* const seps[7] = {"/", "/", "  ", ":", ":", ":", ""};
    std::size_t n = 0;
    for (int i = 0; i < 7; ++i) {
        // Width 1 gives no leading zeros, so minute 5 prints as 5 and 7 milliseconds as 7.
        n += putUnsigned(out + n, parts[i], 1);
        for (const char* c = seps[i]; *c; ++c) out[n++] = *c;
    }
    out[n] = '\0';
    return n;
}

}  // namespace

std::string ElapsedText(double e) {
    char buf[64];
    return std::string(buf, elapsedInto(buf, sizeof buf, e));
}

std::string RowClockText(std::int64_t base, double elapsed) {
    char buf[96];
    return std::string(buf, rowClockInto(buf, sizeof buf, base, elapsed));
}

// A four-digit year makes this 19 characters long. The in-place update of the end time depends on
// the length not changing.
std::string HeaderClockText(std::int64_t t) {
    const std::tm tm = localTm(t);
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
    return std::string(buf, n);
}

// A line break inside a name would split a header line, so control characters become blanks. Bytes
// from 0x80 up are kept, which leaves multi-byte text whole, and the length stays the same.
std::string CsvSafeText(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return s;
}

// Walks the header line by line and returns where the end time value starts and how long it is,
// without the CR, so a caller can overwrite just those bytes.
std::optional<EndTimeLine> FindEndTimeLine(const char* data, std::size_t size) {
    // Built with the same key() that line() uses, so the search follows any change to the padding.
    static const std::string prefix = key("End   Time") + ",";
    std::size_t pos = 0;
    while (pos < size) {
        const char* nl = static_cast<const char*>(std::memchr(data + pos, '\n', size - pos));
        const std::size_t end = nl ? static_cast<std::size_t>(nl - data) : size;
        std::size_t lineEnd = end;
        if (lineEnd > pos && data[lineEnd - 1] == '\r') --lineEnd;
        const std::size_t len = lineEnd - pos;
        if (len >= prefix.size() && std::memcmp(data + pos, prefix.data(), prefix.size()) == 0) {
            if (!nl) return std::nullopt;  // a cut line is never rewritten
            return EndTimeLine{pos + prefix.size(), len - prefix.size()};
        }
        // The column heading ends the header.
        if (len >= 7 && std::memcmp(data + pos, "\"Count ", 7) == 0) return std::nullopt;
        if (!nl) break;
        pos = end + 1;
    }
    return std::nullopt;
}

std::string AutoCsvFolder(const std::string& setting, const std::string& programFolder) {
    std::string p = plat::toNativePath(setting);
    // A Windows drive ("C:\\csv") names a folder of the program's own tree.
    if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
        // "C:/csv" is reduced to "csv" and ends up below the program folder.
        p.erase(0, 2);
        while (!p.empty() && p.front() == '/') p.erase(0, 1);
    }
    // Joined without a separator, so the program folder has to end in a slash. An empty setting
    // gives the program folder itself.
    if (p.empty() || p.front() != '/') p = programFolder + p;
    if (!p.empty() && p.back() != '/') p += '/';
    return p;
}

// ---------------------------------------------------------------------------
// Header and heading

std::string CsvHeaderText(const CVarnixMVXDoc& d, SplitServices& sv, const CsvLayout& layout) {
    std::string s = identityLines(d, layout.dataFileName);
    // AppendCsvRowValues tests the same condition; if they differed, rows would have two columns
    // more or fewer than the heading.
    const bool tpHost = (sv.plcFlag() || sv.ccLinkFlag()) && sv.tpFromHost(d.SensorNumber);
    if (layout.scan) {
        s += line("Mode", {q("Scan Mode")});
        s += line("First Mass", {fmt("%d", d.AppliedRecipe.scanFirstMass)});
        s += line("Last  Mass", {fmt("%d", d.AppliedRecipe.scanLastMass)});
        s += speedLine(d);
        s += fixedLines(d, d.ScanRequestPeriodMs);
        s += conditionLines(d, sv, layout.startTime, layout.endTime);
        s += "\r\n\r\n";
        // Heading.
        s += "\"Count   \",\"ElapsedTime\"   ,\"Time    \"   ,";
        if (layout.host) s += "\"Substrate No\",\"Lot ID                        \",\"Step ID \",";
        s += "\"A1    \" ,\"A2    \" ,\"T.P \"   ";
        // One column for each mass with both ends included, and none when the last mass is below
        // the first, which matches the rows.
        for (int m = d.AppliedRecipe.scanFirstMass; m <= d.AppliedRecipe.scanLastMass; ++m) s += fmt(",%6d   ", m);
        if (tpHost) s += ",\"TP From Host\",\"CovertCoefficient(A to Pa)\"";
        // Definitions are taken in array order and undefined ones skipped, as the rows do with
        // their values.
        if (d.AppliedRecipe.calcActive) {
            for (const auto& def : d.AppliedRecipe.calcDefinitions)
                if (def.defined)
                    s += ", " + CsvSafeText(std::string(def.description, strnlen(def.description, sizeof def.description)));
        }
        s += "\r\n";
        return s;
    }
    s += line("Mode", {q(d.MeasurementMode == 2 ? "Trend Mode" : "He Leak Test Mode")});
    {
        std::string m = key("Measurement Mass");
        // All 20 channels get a field, so the later columns stay in place whichever channels are
        // on.
        for (int k = 0; k < 20; ++k)
            m += channelOn(d, k) ? fmt(",%-2d", d.AppliedRecipe.channelMass[k]) : std::string(",--");
        s += m + "\r\n";
    }
    s += speedLine(d);
    s += fixedLines(d, d.TrendRequestPeriodMs);
    s += conditionLines(d, sv, layout.startTime, layout.endTime);
    s += line("Ar Display", {q(d.ArDisplayActive ? "Active" : "Nonactive"), fmt("%d", d.ArDisplayValue)});
    s += "\r\n\r\n";
    if (layout.host) s += key("Chamber Name", 28) + "," + q(CsvSafeText(d.ChamberName)) + "\r\n\r\n";
    // Moves past the leading columns: six in a plain file, nine with the host columns. The loop
    // below adds one more comma before each mass, hence five and eight here.
    s += layout.host ? ",,,,,,,," : ",,,,,";
    for (int k = 0; k < 20; ++k) s += channelOn(d, k) ? fmt(",%d", d.AppliedRecipe.channelMass[k]) : std::string(",--");
    s += "\r\n";
    // Both variants must begin with "Count and a blank, since FindEndTimeLine takes that as the
    // end of the header.
    s += layout.host ? "\"Count   \",\"ElaspsedTime\"   ,\"Time     \"   ," : "\"Count   \",\"ElaspsedTime\"   ,\"Time    \"   ,";
    if (layout.host) s += "\"Substrate No\",\"Lot ID                        \",\"Step ID \",";
    // A ratio takes the place of its analog input in the heading, and the value under it comes
    // from the same record slot.
    s += d.AppliedRecipe.ratio1On ? "\"Ratio1\" ," : "\"Analog1\" ,";
    s += d.AppliedRecipe.ratio2On ? "\"Ratio2\" ," : "\"Analog2\" ,";
    s += "\"T.P \"   ";
    for (int k = 1; k <= 20; ++k) s += fmt(",%6d   ", k);
    if (tpHost) s += ",\"TP From Host\",\"CovertCoefficient(A to Pa)\"";
    s += "\r\n";
    return s;
}

// ---------------------------------------------------------------------------
// Rows

void AppendCsvRowText(std::string& out, const CVarnixMVXDoc& d, SplitServices& sv, const CMVXData& rec, bool scan,
                      RowStyle style, int count, double elapsed, std::int64_t clockBase) {
    // The row is made in two halves so that CSV twins can share the values while each writes its
    // own count and times.
    AppendCsvRowStart(out, d, rec, scan, style, count, elapsed, clockBase);
    AppendCsvRowValues(out, d, sv, rec, scan);
}

void AppendCsvRowStart(std::string& out, const CVarnixMVXDoc& d, const CMVXData& rec, bool scan, RowStyle style,
                       int count, double elapsed, std::int64_t clockBase) {
    int n = 0;
    // The extra values lie behind the n mass values of a record in the order T.P., analog 1,
    // analog 2, and take a slot only when switched on. With n = 10 and T.P. off, analog 1 is at
    // index 10.
    const int* sw = scan ? d.ScanExtraSwitch : d.TrendExtraSwitch;
    if (scan) {
        n = d.AppliedRecipe.scanLastMass - d.AppliedRecipe.scanFirstMass + 1;
        if (n < 0) n = 0;
    } else {
        // Trend records hold values for active channels only, so these are counted instead of
        // using 20.
        for (int k = 0; k < 20; ++k) n += channelOn(d, k) ? 1 : 0;
    }
    char e[160];
    // Elapsed time may take up to 64 of the 160 bytes, which leaves the clock more than the 64 it
    // insists on.
    std::size_t en = elapsedInto(e, 64, elapsed);
    e[en++] = ',';
    en += rowClockInto(e + en, sizeof e - en, clockBase, elapsed);
    char tp[16];
    if (sw[0]) FormatValueE(rec.Value(n), tp);
    else std::memcpy(tp, kNoData, 9);
    int idx = n + (sw[0] ? 1 : 0);
    auto analog = [&](int which, char* buf, std::size_t cap) {
        // An input that is off must not advance idx, or the next one would read the wrong slot.
        if (!sw[1 + which]) {
            std::memcpy(buf, kNoData, 9);
            return;
        }
        const float v = rec.Value(idx++);
        const bool ratio = which == 0 ? d.AppliedRecipe.ratio1On : d.AppliedRecipe.ratio2On;
        // Ratios print with seven decimals in Trend mode only. Otherwise the input's data type
        // decides: exponent for pressure, one decimal for temperature, plain %f for the rest.
        if (!scan && ratio && d.MeasurementMode == 2) std::snprintf(buf, cap, "%.7f", static_cast<double>(v));
        else if (d.AnalogInput[which].DataType == 0) FormatValueE(v, buf);
        else std::snprintf(buf, cap, d.AnalogInput[which].DataType == 1 ? "%7.1f" : "%f", static_cast<double>(v));
    };
    char a1[64], a2[64];
    analog(0, a1, sizeof a1);
    analog(1, a2, sizeof a2);
    auto put = [&out](const char* text) { out += text; };
    auto padRight = [&out](const char* text, std::size_t width) {
        const std::size_t n = std::strlen(text);
        out += text;
        // Text longer than the width is kept whole and moves the following columns to the right.
        if (n < width) out.append(width - n, ' ');
    };
    {
        // "%8d" of the count.
        char num[24];
        const int n = std::snprintf(num, sizeof num, "%8d", count);
        out.append(num, n < 0 ? 0 : static_cast<std::size_t>(n));
    }
    put("  ,");
    put(e);
    if (style == RowStyle::Plain) {
        put(" ,");
        put(a1);
        put(" ,");
        put(a2);
        put(" ,");
        put(tp);
        put(" ");
        return;
    }
    // Separators after the times, substrate, lot, step, analog 1, analog 2
    // and T.P. of each host row.
    static const char* const kScanHost[7] = {", ", " ,", ", ", " ,", " ,", " ,", " "};
    static const char* const kScanTwinHost[7] = {", ", ", ", " ,", ", ", " ,", " ,", " "};
    static const char* const kTrendHost[7] = {" ,", " ,", " ,", ", ", ", ", " ,", " "};
    static const char* const kTrendContinuous[7] = {" ,", " ,", " ,", " ,", " ,", " ,", " "};
    const char* const* sep = style == RowStyle::ScanHost       ? kScanHost
                             : style == RowStyle::ScanTwinHost ? kScanTwinHost
                             : style == RowStyle::TrendHost    ? kTrendHost
                                                               : kTrendContinuous;
    char sub[kSubstrateTextSize + 1], lot[kLotTextSize + 1];
    // A full field has no terminator, so it is copied into a buffer one byte larger and ended at
    // its real length.
    std::memcpy(sub, rec.SubstrateText, kSubstrateTextSize);
    sub[strnlen(rec.SubstrateText, kSubstrateTextSize)] = '\0';
    std::memcpy(lot, rec.LotText, kLotTextSize);
    lot[strnlen(rec.LotText, kLotTextSize)] = '\0';
    // The same replacement as in CsvSafeText, done in place to avoid another string for each row.
    for (char* c = sub; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) *c = ' ';
    for (char* c = lot; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) *c = ' ';
    char step[24];
    std::snprintf(step, sizeof step, "%d", static_cast<int>(rec.StepNumber));
    put(sep[0]);
    padRight(sub, 14);
    put(sep[1]);
    padRight(lot, 30);
    put(sep[2]);
    padRight(step, 8);
    put(sep[3]);
    put(a1);
    put(sep[4]);
    put(a2);
    put(sep[5]);
    put(tp);
    put(sep[6]);
}

void AppendCsvRowValues(std::string& out, const CVarnixMVXDoc& d, SplitServices& sv, const CMVXData& rec, bool scan) {
    int n = 0;
    if (scan) {
        n = d.AppliedRecipe.scanLastMass - d.AppliedRecipe.scanFirstMass + 1;
        if (n < 0) n = 0;
    }
    char num[16];
    if (scan) {
        const float* v = rec.Values();
        const int have = rec.ValueCount();
        for (int i = 0; i < n; ++i) {
            out += ", ";
            // A record shorter than the mass range is filled with zeros so that later columns stay
            // under their headings.
            out.append(num, FormatValueE(i < have ? v[i] : 0.0f, num));
        }
    } else {
        int j = 0;
        for (int k = 0; k < 20; ++k) {
            out += ", ";
            // j moves only on active channels. With channels 0 and 2 on, the first and third
            // columns show values 0 and 1, and the second shows the no-data text.
            if (channelOn(d, k)) out.append(num, FormatValueE(rec.Value(j++), num));
            else out += kNoData;
        }
    }
    if ((sv.plcFlag() || sv.ccLinkFlag()) && sv.tpFromHost(d.SensorNumber)) {
        out += ", " + FormatValueE(rec.HostPressure) + ", " + FormatValueE(rec.ReferenceRatio);
    }
    if (scan && d.AppliedRecipe.calcActive) {
        for (int i = 0; i < kCalcValueCount; ++i) {
            // Calculated values are stored by definition index, so a skipped definition does not
            // shift the ones behind it.
            if (!d.AppliedRecipe.calcDefinitions[i].defined) continue;
            out += ", ";
            out.append(num, FormatValueE(rec.CalcValue(i), num));
        }
    }
    out += "\r\n";
}

// ---------------------------------------------------------------------------
// Analog

std::string AnalogCsvText(const CVarnixMVXDoc& d, SplitServices& sv, const std::string& dataFileName) {
    std::string s = identityLines(d, dataFileName);
    s += line("Mode", {q("Analog mode")});
    s += line("First Mass", {fmt("%d", d.AppliedRecipe.analogFirstMass)});
    s += line("Last  Mass", {fmt("%d", d.AppliedRecipe.analogLastMass)});
    s += speedLine(d);
    s += line("Movement Average Num.", {"1", q("Count")});
    s += line("Interval", {fmt("%-6d", 500), q("msec")});
    s += line("Save Interval", {"1", q("Count")});
    s += line("Start Valve Status", {q("All Close")});
    s += line("End   Valve Status", {q("Continue")});
    s += line("Ionization Voltage", {fmt("%-6d", d.AppliedRecipe.ionizationVoltage), q("eV")});
    s += line("Range Value", {q("Auto Range")});
    s += line("Data Type", {q("Ion Current")});
    s += selectLines(d);
    s += semVoltageLine(d, sv);
    s += line("Start Time", {HeaderClockText(d.StartTime)});
    s += line("End   Time", {HeaderClockText(d.EndTime)});
    s += "\r\n\r\n";
    const int sweeps = static_cast<int>(d.AnalogBlocks.size());
    s += "\"DAC Ch\",\"  AMU \"";
    for (int k = 1; k <= sweeps; ++k) s += fmt(",%d", k);
    s += "\r\n";

    // A mass outside the table counts as DAC 0, so recipe limits cannot read past the array.
    auto c = [&](int m) -> double { return m >= 1 && m <= kMaxMassNumber ? d.CalibrationTable[m].DacValue : 0; };
    // Keeps the limit at 1 or more, so a block number is not pushed to zero.
    const int limit = d.SensorTypeValue(4) > 0 ? d.SensorTypeValue(4) : 1;
    auto block = [&](int m) {
        // A block spans 20 DAC channels, the same rule as AnalogPointOfMass: DAC 100 falls into
        // block 6.
        int b = static_cast<int>(c(m)) / 20 + 1;
        return b < limit ? b : limit;
    };
    // Block 6 covers channels 100 to 119, so the start uses the block number less one, while the
    // end is exclusive.
    int from = 20 * (block(d.AppliedRecipe.analogFirstMass) - 1);
    int to = 20 * block(d.AppliedRecipe.analogLastMass);
    if (from < 0) from = 0;
    // Value[j] is read for each channel below, so the range has to stop at the sweep size.
    if (to > kAnalogSweepSize) to = kAnalogSweepSize;
    char num[16];
    for (int j = from; j < to; ++j) {
        double mass;
        if (j < c(2)) {
            mass = c(2) == c(1) ? 2.0 : 1 + (j - c(1)) / (c(2) - c(1));
        } else if (j > c(399)) {
            mass = c(400) == c(399) ? 399.0 : 400 - (c(400) - j) / (c(400) - c(399));
        } else {
            // Finds the first mass whose DAC lies above j; 400 stays when there is none. With 20
            // at mass 2 and 40 at mass 3, channel 30 gives m = 3 and a mass of 2.5.
            int m = 400;
            for (int k = 1; k <= 400; ++k)
                if (j < c(k)) {
                    m = k;
                    break;
                }
            // The equality test prevents a division by zero, and the test for m == 1 prevents a
            // line drawn from mass 0.
            mass = (m > 1 && c(m) == c(m - 1)) || m == 1 ? m : (m - 1) + (j - c(m - 1)) / (c(m) - c(m - 1));
        }
        // Extending the line below mass 1 can go negative.
        if (mass < 0) mass = 0;
        s += fmt(" %6d ,%7.2f", j, mass);
        for (const auto& sweep : d.AnalogBlocks) {
            s += ",";
            // A missing sweep prints zeros, so the columns still match the numbered heading.
            s.append(num, FormatValueE(sweep ? sweep->Value[j] : 0.0f, num));
        }
        s += "\r\n";
    }
    return s;
}

}  // namespace doc
