/*
 * Turns sensor replies into tables and numbers, builds a few command texts and decides whether
 * settings, recipes and dates fit a sensor. The reply parsers read fields at fixed offsets and
 * test the digits there before converting them, so a short or garbled reply ends in a false or
 * error result. Most functions work only on their arguments; the Ar, SEM and recipe checks also
 * write into the document or the application. The document's command operations call these rules
 * between exchanges: they fetch a reply, parse it here, and fall back to linear tables when the
 * parse of calibration values fails.
 */
#include "sensorlink/connect/connect_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/varnix_app.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/transport/frame_checks.h"

namespace sensorconnect {

namespace {

// The length test comes first, so a field reaching past the end of the reply is refused before a
// character is read. The parsers rely on this as the guard for numberAt and compactValue, which
// check nothing themselves.
bool digitsAt(std::string_view s, std::size_t pos, std::size_t len) {
    if (pos + len > s.size())
        return false;
    for (std::size_t i = pos; i < pos + len; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// Needs a field that digitsAt has accepted. The widest field read through it here has five digits,
// which cannot overflow an int.
int numberAt(std::string_view s, std::size_t pos, std::size_t len) {
    int v = 0;
    for (std::size_t i = pos; i < pos + len; ++i)
        v = v * 10 + (s[i] - '0');
    return v;
}

// A negative value yields '-', which equals no digit of a reply and so counts as a mismatch.
char firstDigit(long v) { return std::to_string(v)[0]; }

// d1.d2d3 x 10^(sign e1e2) of a 5- or 6-character field.
float compactValue(std::string_view f, bool negativeExponent) {
    // The exponent is taken from the last two characters, so both widths share this code: "50010"
    // with a negative exponent is 5.00e-10, and in "123104" the fourth character is the sign,
    // skipped here, giving 1.23e4.
    const double mant = (f[0] - '0') + (f[1] - '0') / 10.0 + (f[2] - '0') / 100.0;
    const int e = (f[f.size() - 2] - '0') * 10 + (f[f.size() - 1] - '0');
    return static_cast<float>(mant * std::pow(10.0, negativeExponent ? -e : e));
}

}  // namespace

// Head family 1 is tested first and wins over type index 6. The result is appended to key names,
// for example "TPInterlock" + "TVL", so changing a suffix makes settings already stored under the
// old key unreachable.
std::string ProtectionSuffix(int commandMode, int headFamily, int typeIndex) {
    if (commandMode == 2 && headFamily == 1)
        return "TVL";
    if (commandMode == 2 && typeIndex == 6)
        return "WDZ";
    return "OTH";
}

std::string EmissionCurrentKey(int headFamily) {
    if (headFamily == 3)
        return "EmissionCurrentWDZ";
    if (headFamily == 4 || headFamily == 5)
        return "EmissionCurrentLPX";
    return "EmissionCurrentOTH";
}

// The length of the reply selects its layout: 14 characters carry one more field at position 3,
// which moves the compared fields up by one against the 13-character form. Any other length is a
// ReplyError, unless the reply was already accepted by its "ET2F" text. `extended` is 0 except for
// a 14-character reply with '0' or '1' at position 3.
TypeCheck CheckTypeReply(std::string_view reply, const SensorTypeEntry& type, int typeGM, int& extended) {
    extended = 0;
    if (reply.size() >= 7 && reply.substr(3, 4) == "ET2F")
        return TypeCheck::Accepted;
    const bool mode12 = type.commandMode == 1 || type.commandMode == 2;
    bool same = true;
    // Only the leading digit is compared, so a maxMass of 200 expects '2'. The index is not
    // checked here; the length tests below cover the positions used.
    auto compare = [&](std::size_t pos, long value) {
        if (reply[pos] != firstDigit(value))
            same = false;
    };
    if (reply.size() == 14) {
        extended = (reply[3] == '0' || reply[3] == '1') ? 1 : 0;
        if (mode12) {
            if (typeGM == 1) {
                // With typeGM 1 the mass digit is a code, not the leading digit: 50 is sent as '0'
                // and 100 as '1'. Other masses are not compared.
                if (type.maxMass == 50 && reply[4] != '0')
                    same = false;
                if (type.maxMass == 100 && reply[4] != '1')
                    same = false;
            } else {
                compare(4, type.maxMass);
            }
        }
        compare(5, type.semPresent);
        compare(6, type.filamentCount - 1);
        compare(7, type.degasAvailable);
    } else if (reply.size() == 13) {
        // In command modes 1 and 2 a head with typeGM 1 is accepted only through the 14-character
        // form.
        if (mode12 && typeGM == 1)
            return TypeCheck::Mismatch;
        compare(3, type.maxMass);
        compare(4, type.semPresent);
        compare(5, type.filamentCount - 1);
        if (mode12)
            compare(6, type.degasAvailable);
    } else {
        return TypeCheck::ReplyError;
    }
    return same ? TypeCheck::Accepted : TypeCheck::Mismatch;
}

// The per-sensor conditions count only with AutoMesFlag set, Ana1Type 0 and neither PlcFlag nor
// AutoStartFlag set; otherwise IL_CMD alone decides. The two paths have opposite senses: a set
// IL_CMD gives "IL1", a set condition flag gives "IL0".
std::string ChooseInterlockCommand(const CVarnixMVXApp& app, int sensor) {
    const SensorSettings& s = app.Sensor[static_cast<std::size_t>(sensor)];
    if (!app.AutoMesFlag || s.Ana1Type != 0 || app.PlcFlag || app.AutoStartFlag)
        return app.IL_CMD ? "IL1" : "IL0";
    int flag = 0;
    switch (s.GaugeKind) {
    case 0:
    case 3: flag = s.InterLockCondIG; break;
    case 1: flag = s.InterLockCondPG; break;
    case 2: flag = s.InterLockCondVK4; break;
    case 4: flag = s.InterLockCondHD_R5LOG; break;
    case 5: flag = s.InterLockCondDPGA; break;
    // Kinds above 5 have no flag of their own: the interlock stays on.
    default: flag = 0; break;
    }
    return flag ? "IL0" : "IL1";
}

// The old result is cleared before the conditions are tested, so a recipe that no longer qualifies
// also resets the state. A sensor number outside 1..32 returns 0 and leaves application and
// document as they were. The recipe text builder leaves out mass 40 when this returns 1.
int CheckArCoefChannels(CVarnixMVXApp& app, CVarnixMVXDoc& doc) {
    const int n = doc.SensorNumber;
    if (n < 1 || n > 32)
        return 0;
    SensorSettings& s = app.Sensor[static_cast<std::size_t>(n)];
    s.ArCoefFlag = 0;
    s.ArCoefCh1 = 0;
    s.ArCoefCh2 = 0;
    const recipes::RecipeRecord& r = doc.AppliedRecipe;
    if (doc.SensorTypeCopy.commandMode == 2 && s.TypeGM == 1 && r.mode == recipes::ModeTrend && r.yAxisUnit == 1 &&
        r.trendYAxisUnit == 1) {
        // Channels are numbered from 1 while the recipe arrays start at 0. Until both masses are
        // found, a later channel with the same mass replaces the earlier one.
        for (int ch = 1; ch <= 20; ++ch) {
            if (!r.channelOn[ch - 1])
                continue;
            if (r.channelMass[ch - 1] == 36)
                s.ArCoefCh1 = ch;
            if (r.channelMass[ch - 1] == 40)
                s.ArCoefCh2 = ch;
            if (s.ArCoefCh1 && s.ArCoefCh2)
                break;
        }
        if (s.ArCoefCh1 && s.ArCoefCh2 && app.ArCoef > 0)
            s.ArCoefFlag = 1;
    }
    // The channels are copied even when the flag stays 0, for example when only one of the two
    // masses is measured.
    doc.ArDisplayActive = s.ArCoefFlag;
    doc.ArChannel36 = s.ArCoefCh1;
    doc.ArChannel40 = s.ArCoefCh2;
    return s.ArCoefFlag;
}

// Values go straight into the table, so a failure part way leaves the lower masses overwritten.
// The caller must then refill the table, as ReadCalibrationValues does with 20 per mass.
bool ParseHexTable(std::string_view reply, int top, doc::CalibrationEntry* table) {
    top = std::clamp(top, 0, 255);
    for (int m = 0; m <= top; ++m) {
        // Each entry takes four hexadecimal digits and one separator after a 3-character head:
        // mass 0 starts at 3, mass 255 at 1278 and ends within the 1288 bytes.
        const std::size_t pos = 3 + 5 * static_cast<std::size_t>(m);
        if (pos + 4 > reply.size())
            return false;
        int v = 0;
        for (std::size_t i = pos; i < pos + 4; ++i) {
            const char c = reply[i];
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            if (d < 0)
                return false;
            v = v * 16 + d;
        }
        table[m].DacValue = v;
    }
    return true;
}

bool ParseDecimalTable(std::string_view reply, int first, int count, doc::CalibrationEntry* table) {
    // The values are collected here and copied only when all of them are valid. A failed block
    // thus leaves the table untouched, and the caller can continue from the entry below `first`.
    std::array<int, 100> v{};
    if (count > 100 || first < 1 || first + count - 1 > doc::kMaxMassNumber)
        return false;
    for (int k = 0; k < count; ++k) {
        // Ten values of 7 characters stand in a line of 72. Value 0 is at 23, value 10 at 95, and
        // value 99 at 23 + 648 + 63 = 734.
        const std::size_t pos = 23 + 72 * static_cast<std::size_t>(k / 10) + 7 * static_cast<std::size_t>(k % 10);
        if (!digitsAt(reply, pos, 5))
            return false;
        v[static_cast<std::size_t>(k)] = numberAt(reply, pos, 5);
    }
    for (int k = 0; k < count; ++k)
        table[first + k].DacValue = v[static_cast<std::size_t>(k)];
    return true;
}

// Rows are read into a local array first, so a bad digit in any row leaves the caller's rows
// unchanged.
bool ParseImAiTable(std::string_view reply, doc::ImAiRow* rows) {
    std::array<doc::ImAiRow, doc::kImAiRows> read{};
    for (int r = 0; r < doc::kImAiRows; ++r) {
        // A row is 30 characters: the mass at 0, two five-digit fields at 4 and 10, and two
        // six-digit fields at 16 and 23. The characters between them are not checked.
        const std::size_t at = 3 + 30 * static_cast<std::size_t>(r);
        if (!digitsAt(reply, at, 3) || !digitsAt(reply, at + 4, 5) || !digitsAt(reply, at + 10, 5) ||
            !digitsAt(reply, at + 16, 6) || !digitsAt(reply, at + 23, 6))
            return false;
        doc::ImAiRow& x = read[static_cast<std::size_t>(r)];
        x.Mass = numberAt(reply, at, 3);
        x.FcWarning = compactValue(reply.substr(at + 4, 5), true);
        x.SemWarning = compactValue(reply.substr(at + 10, 5), true);
        // The fourth character of a six-digit field is the exponent's sign, where '0' means
        // negative: "123004" is 1.23e-4.
        x.OffIntegral = compactValue(reply.substr(at + 16, 6), reply[at + 19] == '0');
        x.MeasurementIntegral = compactValue(reply.substr(at + 23, 6), reply[at + 26] == '0');
    }
    // Only the masses decide whether the table is empty. The defaults then fill the first eight
    // rows' mass and warning values; the remaining rows keep mass 0.
    const bool empty = std::all_of(read.begin(), read.end(), [](const doc::ImAiRow& x) { return x.Mass == 0; });
    if (empty) {
        static const int kMasses[8] = {20, 35, 52, 69, 71, 81, 101, 119};
        for (int r = 0; r < 8; ++r) {
            read[static_cast<std::size_t>(r)].Mass = kMasses[r];
            read[static_cast<std::size_t>(r)].FcWarning = 5.0e-10f;
            read[static_cast<std::size_t>(r)].SemWarning = 5.0e-7f;
        }
    }
    std::copy(read.begin(), read.end(), rows);
    return true;
}

std::string BuildImAiCommand(const doc::ImAiRow* rows) {
    std::string c;
    for (int r = 0; r < doc::kImAiRows; ++r) {
        char b[16];
        // The clamp keeps the mass at exactly three digits, so the fields after it keep their
        // places.
        std::snprintf(b, sizeof b, "IM%03d", std::clamp(rows[r].Mass, 0, 999));
        c += b;
        c += "WF" + sensorlink::FormatCompactE(rows[r].FcWarning);
        c += "WS" + sensorlink::FormatCompactE(rows[r].SemWarning);
        c += "SI" + sensorlink::FormatCompactSignedE(rows[r].OffIntegral);
        c += "AI" + sensorlink::FormatCompactSignedE(rows[r].MeasurementIntegral);
    }
    return c;
}

bool ParseFcFactor(std::string_view reply, double& factor, std::string& why) {
    const std::size_t at = reply.find("CD(FC)=");
    if (at == std::string_view::npos) {
        why = "no CD(FC)= field in the DP2 reply";
        return false;
    }
    // The first character after the '=' is skipped without a check; the next four are the number.
    // "01234" gives 1.23 x 10^4 = 12300.
    const std::size_t v = at + 7;
    if (v + 5 > reply.size()) {
        why = "fewer than five characters after CD(FC)=";
        return false;
    }
    if (!digitsAt(reply, v + 1, 4)) {
        why = "the CD(FC)= value is not a number";
        return false;
    }
    const double mant = (reply[v + 1] - '0') + (reply[v + 2] - '0') / 10.0 + (reply[v + 3] - '0') / 100.0;
    factor = mant * std::pow(10.0, reply[v + 4] - '0');
    // This is true only when the three mantissa digits are 0. `factor` has been overwritten with 0
    // by then, while the earlier failures leave it as it was.
    if (factor == 0) {
        why = "the CD(FC)= value is 0";
        return false;
    }
    return true;
}

// In each unit the value for head family 1 is ten times that of the other families.
double NominalFcSensitivity(int unit, int headFamily) {
    const bool tvl = headFamily == 1;
    switch (unit) {
    case 1: return tvl ? 3.75e-5 : 3.75e-6;
    case 2: return tvl ? 5.0e-5 : 5.0e-6;
    default: return tvl ? 5.0e-3 : 5.0e-4;
    }
}

// Changes the document in place: `sem` is a reference to its voltage setting, and a value within
// the limits is kept.
void ClampSemSetting(CVarnixMVXDoc& doc, int& appCollector) {
    const SensorTypeEntry& t = doc.SensorTypeCopy;
    const int s1 = t.semSettingLow, s2 = t.semSettingHigh;
    int& sem = doc.SemVoltageSetting;
    if (sem < s1 || sem > s2) {
        // Out of range, families 1 to 3 take a fixed voltage and the others go to the nearer
        // limit: with limits 1000 and 2000, a setting of 2500 becomes 2000.
        const int fam = doc.SensorKind;
        if (fam == 1)
            sem = 800;
        else if (fam == 2 || fam == 3)
            sem = 1200;
        else
            sem = sem < s1 ? s1 : s2;
    }
    // The two collector settings use opposite codes: FC is 1 in the document and 0 in the
    // application, so they must change together.
    if (t.semPresent == 0) {
        doc.CollectorSelect = 1;
        appCollector = 0;
    }
    if (t.filamentCount == 1 && doc.FilamentSelect == 1)
        doc.FilamentSelect = 0;
}

// Not a pure query: a fitting recipe also sets the document's DrawEnabledFlag, while an unfitting
// one never clears it. Modes without a case of their own are judged by the ionization voltage
// alone, and in Trend a channel switched off may hold a mass above the limit.
bool IsRecipeCompatible(CVarnixMVXDoc& doc, const CVarnixMVXApp& app, int slot) {
    if (slot < 0 || slot >= kRecipeTableSize || !app.RecipeTable)
        return false;
    const recipes::RecipeRecord& r = app.RecipeTable[static_cast<std::size_t>(slot)];
    const SensorTypeEntry& t = doc.SensorTypeCopy;
    bool ok = true;
    switch (r.mode) {
    case recipes::ModeDegas: ok = t.degasAvailable != 0; break;
    case recipes::ModeScan: ok = r.scanLastMass <= t.maxMass; break;
    case recipes::ModeAnalog: ok = r.analogLastMass <= t.maxMass; break;
    case recipes::ModeTrend:
        for (int i = 0; i < 20; ++i)
            if (r.channelOn[i] && r.channelMass[i] > t.maxMass)
                ok = false;
        break;
    default: break;
    }
    ok = ok && r.ionizationVoltage >= t.ionVoltageMin && r.ionizationVoltage <= t.ionVoltageMax;
    // The view draws a connected sensor's document once a recipe fits it.
    if (ok && !doc.DrawEnabledFlag)
        doc.DrawEnabledFlag = 1;
    return ok;
}

namespace {

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int monthDays(int y, int m) {
    static const int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : d[(m - 1) % 12];
}
// Stops after nine digits so that the value fits an int. Text without a leading digit gives 0,
// which parseDate treats as malformed.
int leadingNumber(std::string_view s, std::size_t& used) {
    int v = 0;
    used = 0;
    while (used < s.size() && s[used] >= '0' && s[used] <= '9' && used < 9)
        v = v * 10 + (s[used++] - '0');
    return v;
}
// The year must be followed by '/' at index 4; month and day may have one or two digits. Text
// after the day's digits is ignored.
bool parseDate(std::string_view s, int& y, int& m, int& d) {
    if (s.size() < 5 || s[4] != '/')
        return false;
    std::size_t used = 0;
    y = leadingNumber(s, used);
    std::string_view rest = s.substr(5);
    const std::size_t slash = rest.find('/');
    if (slash != 1 && slash != 2)
        return false;
    m = leadingNumber(rest, used);
    d = leadingNumber(rest.substr(slash + 1), used);
    return y != 0 && m != 0 && d != 0 && m <= 12 && d <= 31;
}

}  // namespace

// Both ends count, so the same day gives 1 and the next day 2. This keeps a valid count apart from
// the 0 of a malformed date.
int CheckHeCalibrationDate(std::string_view setDate, std::string_view today) {
    int y1, m1, d1, y2, m2, d2;
    if (!parseDate(setDate, y1, m1, d1) || !parseDate(today, y2, m2, d2))
        return 0;
    if (y2 < y1)
        return -1;
    if (y2 == y1) {
        if (m2 < m1)
            return -1;
        if (m2 == m1)
            return d2 < d1 ? -1 : d2 - d1 + 1;
        // The rest of the first month, the whole months between, then the days of the last:
        // 2024/01/30 to 2024/03/02 is 2 + 29 + 2 = 33.
        int days = monthDays(y1, m1) - d1 + 1;
        for (int m = m1 + 1; m < m2; ++m)
            days += monthDays(y1, m);
        return days + d2;
    }
    // The loop adds the first month in full, so the days before the set date are taken off here:
    // 2023/12/31 gives -30 + 31 = 1, and with 2024/01/01 as today the total is 2.
    int toYearEnd = -d1 + 1;
    for (int m = m1; m <= 12; ++m)
        toYearEnd += monthDays(y1, m);
    int dayOfYear = d2;
    for (int m = 1; m < m2; ++m)
        dayOfYear += monthDays(y2, m);
    int whole = 0;
    for (int y = y1 + 1; y < y2; ++y)
        whole += leap(y) ? 366 : 365;
    return toYearEnd + dayOfYear + whole;
}

// A line with fewer than five commas, even a blank one, or with an empty field among the first
// five ends the read with 0. Records read before it stay in `out`, so callers must go by the
// return value.
int ReadSemAdjustFile(const std::string& path, std::vector<SemAdjustRecord>& out) {
    constexpr std::size_t kMaxRecords = 100;
    out.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 0;
    std::string line;
    std::getline(in, line);  // header
    // Removes quotes and blanks anywhere in the field before cutting it, so a field holding only
    // these counts as empty.
    auto clean = [](std::string f, std::size_t width) {
        std::string r;
        for (char c : f)
            if (c != '"' && c != ' ' && c != '\r')
                r += c;
        if (r.size() > width)
            r.resize(width);
        return r;
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string fields[5];
        std::size_t at = 0;
        for (int k = 0; k < 5; ++k) {
            const std::size_t comma = line.find(',', at);
            if (comma == std::string::npos)
                return 0;
            fields[k] = clean(line.substr(at, comma - at), 31);
            if (fields[k].empty())
                return 0;
            at = comma + 1;
        }
        std::string rest = line.substr(at);
        // The end state is whatever follows the fifth comma, so it may itself hold commas and
        // inner spaces. If it is all blank, the search finds nothing and the erase empties it.
        rest.erase(0, rest.find_first_not_of(" \t"));
        std::string state;
        for (char c : rest)
            if (c != '"')
                state += c;
        if (state.size() > 63)
            state.resize(63);
        // Lines beyond the limit are still checked, so a malformed line after the hundredth record
        // also gives 0.
        if (out.size() < kMaxRecords) {
            SemAdjustRecord r;
            r.Date = fields[0].substr(0, 19);
            r.Time = fields[1].substr(0, 19);
            r.InitialCurrent = static_cast<float>(std::strtod(fields[2].c_str(), nullptr));
            r.TargetCurrent = static_cast<float>(std::strtod(fields[3].c_str(), nullptr));
            r.SemKilovolts = static_cast<float>(std::strtod(fields[4].c_str(), nullptr));
            r.EndState = state;
            out.push_back(std::move(r));
        }
    }
    return out.empty() ? 0 : 1;
}

}  // namespace sensorconnect
