/*
 * Turns text settings into the state of simulated units. INI sections, control lines and a
 * program's type lines go through the same small parsers, which leave their output alone when a
 * number is refused. LoadSimConfig gathers a section into a SensorConfig, and ApplySensorConfig
 * later copies its type, reply and measurement settings into a unit's SimState and Generator.
 * ProgramSensorTypes fills SensorConfigs with a type alone, from the program's own files.
 * ApplyControlLine skips SensorConfig and acts directly on a serving engine. Failures come back as
 * text, and results stored before the failure stay in the output, so callers must check the result
 * first.
 */
#include "tools/sensorsim/sim_config.h"

#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/core/ini_file.h"
#include "platform/core/registry_profile.h"

namespace sensorsim {

namespace {

// Splits at commas and trims spaces and tabs around the parts. Empty parts in the middle are kept,
// so positions stay fixed: "a,,b" gives three parts. A trailing comma adds no part, and an empty
// string gives an empty vector, so callers check the size, or that the text is not empty, before
// they index.
std::vector<std::string> splitComma(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, ',')) {
        const auto b = item.find_first_not_of(" \t");
        const auto e = item.find_last_not_of(" \t");
        // A part of blanks alone has no first character to find; without this case `substr` would
        // be called with npos and throw.
        out.push_back(b == std::string::npos ? std::string() : item.substr(b, e - b + 1));
    }
    return out;
}

// Accepts the text only if strtod consumes it to the end, so "5e-9A" is refused. `out` is written
// on success alone, which lets callers pass a field that already holds its default.
bool parseDouble(const std::string& s, double& out) {
    if (s.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // `v == v` is false for NaN, and the bounds shut out infinity, including the huge value strtod
    // returns on overflow.
    if (*end != '\0' || !(v == v) || v < -1e30 || v > 1e30)
        return false;
    out = v;
    return true;
}

// Decimal integers from -1000000 to 1000000, with nothing after the digits. The bounds keep the
// cast to int exact, and they also catch overflow, because strtol then returns the limit of long.
// As in parseDouble, `out` keeps its value on failure.
bool parseInt(const std::string& s, int& out) {
    if (s.empty())
        return false;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || v < -1000000 || v > 1000000)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Looks the kind up by its exact, case-sensitive name; an unknown name leaves `k` as it was. The
// table is built once, on the first call.
bool faultKind(const std::string& s, FaultKind& k) {
    static const std::map<std::string, FaultKind> kinds = {
        {"Nak", FaultKind::Nak},           {"NoReply", FaultKind::NoReply},
        {"BadSum", FaultKind::BadSum},     {"WrongLength", FaultKind::WrongLength},
        {"WrongSensor", FaultKind::WrongSensor}, {"Split", FaultKind::Split},
        {"Garbage", FaultKind::Garbage},   {"ForeignAddress", FaultKind::ForeignAddress},
        {"Late", FaultKind::Late},
        {"BigPosition", FaultKind::BigPosition}, {"NonDigits", FaultKind::NonDigits},
        {"Restart", FaultKind::Restart}};
    auto it = kinds.find(s);
    if (it == kinds.end())
        return false;
    k = it->second;
    return true;
}

char firstDigit(int v) { return std::to_string(v)[0]; }

// The 18 values of a [SensorType] line "NAME,v1,..,v18"; false with `why`
// when a value is missing or not a number.
bool parseTypeLine(const std::string& line, std::vector<int>& values, std::string& why) {
    const auto parts = splitComma(line);
    // The name counts as a part, so 18 values need 19 parts. Parts beyond the 19th are ignored.
    if (parts.size() < 19) {
        why = "a [SensorType] line has a name and 18 values";
        return false;
    }
    values.clear();
    // Starts at 1 to skip the name, so value i lands at index i - 1, and the number in the error
    // text is the one a user counts in the line. After a failure `values` holds the values read up
    // to there.
    for (std::size_t i = 1; i < 19; ++i) {
        int v = 0;
        if (!parseInt(parts[i], v)) {
            why = "value " + std::to_string(i) + " is not a number";
            return false;
        }
        values.push_back(v);
    }
    return true;
}

// "length ms, every ms[, first ms]" of a spell of silence into `u`; the first
// spell after one period when no first is given.
bool parseSilence(const std::vector<std::string>& p, UnitFaults& u) {
    int length = 0, every = 0, first = 0;
    // An `every` of 0 means a single spell. Otherwise the period must exceed the length, or one
    // spell would run into the next: 15000,600000 passes, 15000,15000 does not. `u` is written
    // only after all checks hold.
    if (p.size() < 2 || p.size() > 3 || !parseInt(p[0], length) || !parseInt(p[1], every) ||
        (p.size() == 3 && !parseInt(p[2], first)) || length <= 0 || every < 0 || first < 0 ||
        (every > 0 && every <= length))
        return false;
    u.silentMs = length;
    u.silentEveryMs = every;
    // "15000,600000" starts its first spell at 600000 ms. With `every` 0 and no first given, the
    // single spell starts at 0.
    u.silentFromMs = p.size() == 3 ? first : every;
    return true;
}

}  // namespace

// Index i holds value i + 1 of the type line. For the values
// 2,1,300,0,1,10,900,25,1600,1,2,0,1,30,100,0,1,72 the digits are 3 (from 300), 1, 1 (2 - 1) and
// 1, so form "13" gives "3111" and "14" gives "13111". Any form other than "13" and "ET2F" is
// treated as "14".
std::string TypeReplyData(const std::vector<int>& v, const std::string& form) {
    // The highest index read below is 16, so a shorter list, the empty one included, gets the
    // answer of a unit without a type.
    if (form == "ET2F" || v.size() < 17)
        return "ET2F0";
    const int highest = v[2], sem = v[4], filaments = v[10], degas = v[16];
    std::string four;
    // 50 gets a '0' of its own, since its first digit would read the same as that of 500.
    four += highest == 50 ? '0' : firstDigit(highest);
    four += firstDigit(sem);
    four += firstDigit(filaments - 1);
    four += firstDigit(degas);
    return form == "13" ? four : "1" + four;
}

// Fills `r` part by part, so after a failure it may already hold the new kind and command; use it
// only on true. Parts that are not given keep the values `r` came with. `r.sensor` is the caller's
// to set.
bool ParseFaultRule(const std::string& text, FaultRule& r, std::string& why) {
    const auto p = splitComma(text);
    if (p.size() < 2 || !faultKind(p[1], r.kind)) {
        why = "command, kind[, times[, delay or parts]]";
        return false;
    }
    r.command = p[0];
    if (p.size() > 2 && !parseInt(p[2], r.times)) {
        why = "times is not a number";
        return false;
    }
    int extra = 0;
    // The fourth part has two meanings, chosen by the kind: "CN,Split,2,3" sets parts to 3, while
    // "CN,Late,2,300" sets delayMs to 300.
    if (p.size() > 3 && parseInt(p[3], extra))
        (r.kind == FaultKind::Split ? r.parts : r.delayMs) = extra;
    return true;
}

// Tries the keys in turn; a line that fits none of them, or carries a bad sensor number, drops
// through to the final false with the usage text. Read `why` only on false, as an accepted
// "Fault=" line leaves the usage text in it too.
bool ApplyControlLine(SimEngine& engine, const std::string& line, std::string& why) {
    if (line.empty() || line[0] == ';' || line[0] == '#')
        return true;
    if (line == "Clear") {
        engine.clearFaults();
        return true;
    }
    // "<key><sensor>,..." or "<key><sensor>": the sensor 0..32 and the rest.
    auto sensorAfter = [&](const std::string& key, int& n, std::string& rest) {
        // Matches the key at the start of the line only. For "Fault=2,CN,Nak,1" the number is "2"
        // and `rest` is "CN,Nak,1". The key itself has no comma, so the first comma found lies
        // behind it and the subtraction below cannot go negative.
        if (line.rfind(key, 0) != 0)
            return false;
        const std::size_t comma = line.find(',');
        const std::string number = line.substr(key.size(), comma == std::string::npos ? std::string::npos
                                                                                       : comma - key.size());
        if (!parseInt(number, n) || n < 0 || n > 32)
            return false;
        rest = comma == std::string::npos ? std::string() : line.substr(comma + 1);
        return true;
    };
    int n = 0;
    std::string rest;
    // Restart takes nothing after the number, so "Restart=3,1" is refused rather than read as a
    // restart of 3.
    if (sensorAfter("Restart=", n, rest) && line.find(',') == std::string::npos) {
        engine.restartUnit(n);
        return true;
    }
    if (sensorAfter("Silence=", n, rest)) {
        UnitFaults u;
        // Sensor 0 passes sensorAfter but is refused here: a silence is set for a single unit,
        // unlike a restart or a fault rule.
        if (n < 1 || !parseSilence(splitComma(rest), u)) {
            why = "Silence=<sensor 1..32>,<length ms>,<every ms (0: once, else longer than the length)>[,<first ms>]";
            return false;
        }
        engine.setSilence(n, u.silentMs, u.silentEveryMs, u.silentFromMs);
        return true;
    }
    FaultRule r;
    // Set before the test below because ParseFaultRule replaces it with a narrower reason when the
    // rule itself is at fault. The other order would lose that reason.
    why = "Fault=<sensor>,<command>,<kind>[,times[,delay or parts]], Silence=<sensor>,<length>,<every>[,<first>], "
          "Restart=<sensor> or Clear";
    if (sensorAfter("Fault=", n, rest) && line.find(',') != std::string::npos && ParseFaultRule(rest, r, why)) {
        r.sensor = n;
        engine.addFault(r);
        return true;
    }
    return false;
}

// Reads sections 1 to 32 in order and stops at the first bad value. Sections finished before that
// are already in `out`, so use it only on true. A section that sets nothing gets no entry.
bool LoadSimConfig(const std::string& path, std::map<int, SensorConfig>& out, std::string& error) {
    const plat::IniDocument ini = plat::IniDocument::load(path);
    if (!ini.exists()) {
        error = "cannot read " + path;
        return false;
    }
    for (int n = 1; n <= 32; ++n) {
        const std::string sec = "Sensor" + std::to_string(n);
        SensorConfig c;
        // Turns true once a setting is found that makes the section worth an entry. CSForm alone
        // does not count, so a new setting has to set this flag as well or it is lost when it
        // stands alone.
        bool any = false;
        auto where = [&](const std::string& key) { return "[" + sec + "] " + key + ": "; };
        const std::string type = ini.getString(sec, "Type");
        if (!type.empty()) {
            std::string why;
            if (!parseTypeLine(type, c.typeValues, why)) {
                error = where("Type") + why;
                return false;
            }
            c.hasType = any = true;
        }
        c.csForm = ini.getString(sec, "CSForm", "14");
        if (c.csForm != "14" && c.csForm != "13" && c.csForm != "ET2F") {
            error = where("CSForm") + "14, 13 or ET2F";
            return false;
        }
        c.cs = ini.getString(sec, "CS");
        c.version = ini.getString(sec, "Version");
        c.serial = ini.getString(sec, "Serial");
        const std::string fc = ini.getString(sec, "FC");
        if (!fc.empty()) {
            c.hasFc = true;
            // `hasFc` with an empty `fc` means "leave the field out", which an unset FC must not
            // be confused with.
            c.fc = fc == "none" ? std::string() : fc;
        }
        c.imAiZero = ini.getString(sec, "DP80") == "zero";
        // Version is a field of fixed width, so it must have exactly 6 characters; the others may
        // be shorter. ApplySensorConfig relies on the limit of 5 for Serial when it pads.
        if (c.cs.size() > 5 || (!c.version.empty() && c.version.size() != 6) || c.serial.size() > 5 ||
            c.fc.size() > 13) {
            error = "[" + sec + "]: CS up to 5, Version 6, Serial up to 5, FC up to 13 characters";
            return false;
        }
        const std::string field = ini.getString(sec, "ParameterField");
        if (!field.empty()) {
            const auto p = splitComma(field);
            int at = 0, value = 0;
            // parameterPageStart returns a negative number for a page it does not know. The size
            // is tested first, so the indexing after it stays in range.
            if (p.size() != 3 || parameterPageStart(p[0]) < 0 || !parseInt(p[1], at) || at < 1 ||
                at > kParameterFields || !parseInt(p[2], value) || value < 0 || value > 99999) {
                error = where("ParameterField") + "page (DP20..DP99, DP500..DP699), field 1..110, value 0..99999";
                return false;
            }
            // "DP45,17,201" becomes parameterFields["DP45"] = {17, 201}, the field number counted
            // from 1.
            c.parameterFields[p[0]] = {at, value};
            any = true;
        }
        any = any || !c.cs.empty() || !c.version.empty() || !c.serial.empty() || c.hasFc || c.imAiZero;
        // Measured values.
        for (int m = 1; m <= 400; ++m) {
            const std::string key = "Peak" + std::to_string(m);
            const std::string v = ini.getString(sec, key);
            // Steps, StepCycle and Cycle of a mass are read further down this same pass, so
            // without a Peak for that mass they have no effect.
            if (v.empty())
                continue;
            const auto p = splitComma(v);
            Generator::Peak peak;
            // -1 stands for "no step given" and is stored as such; replies in Steps count from 0
            // upwards.
            double stepAt = -1;
            if (!parseDouble(p[0], peak.current) || (p.size() > 1 && !parseDouble(p[1], stepAt)) ||
                (p.size() > 2 && !parseDouble(p[2], peak.stepFactor)) ||
                (p.size() > 3 && !parseDouble(p[3], peak.rampPerReply))) {
                error = where(key) + "current[, step at reply, step factor, ramp per reply]";
                return false;
            }
            peak.stepAt = stepAt;
            // "Steps28=2:10,4:1": from reply 2 ten times, from reply 4 as before.
            const std::string stepsKey = "Steps" + std::to_string(m);
            const std::string sv = ini.getString(sec, stepsKey);
            if (!sv.empty()) {
                // Starting at -1 allows a first step at reply 0 and refuses negative ones. Each
                // later reply must be greater than the last, so duplicates are refused too.
                // "2:10,4:1" is stored as (2, 10), (4, 1).
                long last = -1;
                for (const std::string& item : splitComma(sv)) {
                    const auto colon = item.find(':');
                    int at = 0;
                    double factor = 0;
                    if (colon == std::string::npos || !parseInt(item.substr(0, colon), at) || at <= last ||
                        !parseDouble(item.substr(colon + 1), factor)) {
                        error = where(stepsKey) + "reply:factor, ... with ascending replies";
                        return false;
                    }
                    last = at;
                    peak.steps.emplace_back(at, factor);
                }
            }
            // "StepCycle28=40": the steps of m/z 28 start again every 40 replies.
            const std::string stepCycleKey = "StepCycle" + std::to_string(m);
            const std::string scv = ini.getString(sec, stepCycleKey);
            if (!scv.empty()) {
                int cycle = 0;
                // Must run after Steps has been read. With a last step at reply 4 the cycle has to
                // be 5 or more, otherwise that step would not be reached before the restart.
                if (!parseInt(scv, cycle) || cycle < 1 || peak.steps.empty() || cycle <= peak.steps.back().first) {
                    error = where(stepCycleKey) + "replies after which the steps start again, beyond the last step";
                    return false;
                }
                peak.stepCycle = cycle;
            }
            // "Cycle28=1,1.1,1.2": reply k times the k-th factor, in turn.
            const std::string cycleKey = "Cycle" + std::to_string(m);
            const std::string cv = ini.getString(sec, cycleKey);
            if (!cv.empty()) {
                for (const std::string& item : splitComma(cv)) {
                    double factor = 0;
                    if (!parseDouble(item, factor) || !(factor > 0)) {
                        error = where(cycleKey) + "factors above 0, separated by commas";
                        return false;
                    }
                    peak.cycle.push_back(factor);
                }
            }
            c.peaks[m] = peak;
            any = true;
        }
        // Ties a key to the flag and the number it fills. The flag is needed because 0 is a valid
        // reading and cannot mark an unset value.
        struct Num {
            const char* key;
            bool* has;
            double* value;
        } nums[] = {{"Baseline", &c.hasBaseline, &c.baseline}, {"TotalPressure", &c.hasTotal, &c.totalPressure},
                    {"Analog1", &c.hasAnalog1, &c.analog1}, {"Analog2", &c.hasAnalog2, &c.analog2}};
        for (const auto& x : nums) {
            const std::string v = ini.getString(sec, x.key);
            if (v.empty())
                continue;
            if (!parseDouble(v, *x.value)) {
                error = where(x.key) + "a number";
                return false;
            }
            *x.has = true;
            any = true;
        }
        const std::string gain = ini.getString(sec, "SemGain");
        if (!gain.empty()) {
            const auto p = splitComma(gain);
            // "1,0,100" reads as gain 1 at setting 0 and 100 settings per tenfold gain. The gain
            // must be above 0, since no setting could scale a gain of 0.
            if (p.size() != 3 || !parseDouble(p[0], c.semGain) || !parseDouble(p[1], c.semGainSetting) ||
                !parseDouble(p[2], c.semGainDecade) || !(c.semGain > 0) || !std::isfinite(c.semGain) ||
                !std::isfinite(c.semGainSetting) || !std::isfinite(c.semGainDecade)) {
                error = where("SemGain") + "gain, setting, settings per tenfold gain";
                return false;
            }
            c.hasSemGain = true;
            any = true;
        }
        // Both fields start at -1, which the range check refuses as input, so a value of 0 or more
        // later tells that the key was given.
        for (auto [key, target] : {std::pair<const char*, int*>{"ErrorFlags", &c.errorFlags}, {"TpSetpoint", &c.tpSetpoint}}) {
            const std::string v = ini.getString(sec, key);
            if (v.empty())
                continue;
            if (!parseInt(v, *target) || *target < 0 || *target > 31) {
                error = where(key) + "a number 0..31";
                return false;
            }
            any = true;
        }
        if (const std::string v = ini.getString(sec, "ValuesRunOn"); !v.empty()) {
            if (v != "0" && v != "1") {
                error = where("ValuesRunOn") + "0 or 1";
                return false;
            }
            c.valuesRunOn = v == "1";
            any = true;
        }
        for (auto [key, field] : {std::pair<const char*, int*>{"Fil1Hours", &c.fil1Hours}, {"Fil2Hours", &c.fil2Hours},
                                  {"SemHours", &c.semHours}}) {
            const std::string text = ini.getString(sec, key);
            if (text.empty())
                continue;
            if (!parseInt(text, *field) || *field < 0 || *field > 99999) {
                error = where(key) + "hours from 0 to 99999";
                return false;
            }
            any = true;
        }
        const std::string zr = ini.getString(sec, "ZR");
        if (!zr.empty()) {
            if (zr != "0" && zr != "1") {
                error = where("ZR") + "0 or 1";
                return false;
            }
            // Keeps the character, not the number: '0' is not the zero byte, so ApplySensorConfig
            // can still tell "ZR=0" from an unset ZR.
            c.zr = zr[0];
            any = true;
        }
        // Numbers may have gaps; the scan goes on to 99, and the rules keep the order of their
        // numbers, not of their lines in the file.
        for (int k = 1; k <= 99; ++k) {
            const std::string f = ini.getString(sec, "Fault" + std::to_string(k));
            if (f.empty())
                continue;
            FaultRule r;
            std::string why;
            if (!ParseFaultRule(f, r, why)) {
                error = where("Fault" + std::to_string(k)) + why;
                return false;
            }
            // ParseFaultRule leaves the sensor alone, so the rule is bound to this section's unit
            // here.
            r.sensor = n;
            c.faults.push_back(r);
            any = true;
        }
        // The unit's own fault rates and spells of silence.
        UnitFaults& u = c.unitFaults;
        for (auto [key, rate] : {std::pair<const char*, double*>{"LossRate", &u.lossRate},
                                 {"SplitRate", &u.splitRate}, {"BadSumRate", &u.badSumRate}}) {
            const std::string v = ini.getString(sec, key);
            if (v.empty())
                continue;
            if (!parseDouble(v, *rate) || *rate < 0 || *rate > 1) {
                error = where(key) + "a share from 0 to 1";
                return false;
            }
            any = true;
        }
        const std::string seed = ini.getString(sec, "Seed");
        if (!seed.empty()) {
            // Read through a signed int so that parseInt's upper limit of 1000000 applies; with 1
            // as the lower limit the cast to unsigned keeps the value.
            int s = 0;
            if (!parseInt(seed, s) || s < 1) {
                error = where("Seed") + "a number from 1 to 1000000";
                return false;
            }
            u.seed = static_cast<std::uint32_t>(s);
            any = true;
        }
        const std::string silence = ini.getString(sec, "Silence");
        if (!silence.empty()) {
            if (!parseSilence(splitComma(silence), u)) {
                error = where("Silence") + "length ms, every ms (0: once, else longer than the length)[, first ms]";
                return false;
            }
            any = true;
        }
        for (int k = 1; k <= 99; ++k) {
            const std::string f = ini.getString(sec, "Event" + std::to_string(k));
            if (f.empty())
                continue;
            const auto p = splitComma(f);
            SimEvent e;
            int when = 0;
            // Built before the checks because all refusals of this event share it.
            const std::string bad = where("Event" + std::to_string(k)) +
                                    "at|after, number, Errors|Faults|Silence|Resume|Analog1|TotalPressure[, flags, volts "
                                    "or Pa]";
            if (p.size() < 3 || !parseInt(p[1], when) || when < 0 || (p[0] != "at" && p[0] != "after")) {
                error = bad;
                return false;
            }
            (p[0] == "at" ? e.atMs : e.afterReplies) = when;
            if (p[2] == "Errors" || p[2] == "Faults") {
                e.action = p[2] == "Errors" ? SimEvent::Action::Errors : SimEvent::Action::FaultsWhenOn;
                if (p.size() < 4 || !parseInt(p[3], e.value) || e.value < 0 || e.value > 0x1F) {
                    error = bad;
                    return false;
                }
            } else if (p[2] == "Silence") {
                e.action = SimEvent::Action::Silence;
            } else if (p[2] == "Resume") {
                e.action = SimEvent::Action::Resume;
            } else if (p[2] == "Analog1") {
                e.action = SimEvent::Action::Analog1;
                if (p.size() < 4 || !parseDouble(p[3], e.volts) || e.volts < 0 || e.volts > 9.99) {
                    error = bad;
                    return false;
                }
            } else if (p[2] == "TotalPressure") {
                // What the unit's gauge reads from then on; the replies carry
                // it in their range (1.00e-9 .. 9.99 Pa).
                e.action = SimEvent::Action::TotalPressure;
                if (p.size() < 4 || !parseDouble(p[3], e.pascals) || !(e.pascals > 0) || e.pascals > 9.99) {
                    error = bad;
                    return false;
                }
            } else {
                error = bad;
                return false;
            }
            c.events.push_back(e);
            any = true;
        }
        if (any)
            out[n] = std::move(c);
    }
    return true;
}

// Follows two lookups per sensor: the profile gives a type number, and that number names the line
// in the INI file. A sensor lands either in `out` or in the returned map, so an empty result means
// all were resolved. An entry already in `out` for a resolved sensor is replaced whole, so
// settings from LoadSimConfig in the same map would be lost.
std::map<int, std::string> ProgramSensorTypes(const std::string& iniPath, const std::string& profilePath,
                                              const std::vector<int>& sensors, std::map<int, SensorConfig>& out) {
    std::map<int, std::string> problems;
    const plat::IniDocument ini = plat::IniDocument::load(iniPath);
    const plat::RegistryProfile profile(profilePath);
    for (int n : sensors) {
        // The program's default type of a sensor without a profile entry is 1.
        const int t = profile.getInt("Sensor" + std::to_string(n), "Type", 1);
        // 16 bytes hold "Type" and any 32-bit int: 4 characters, at most 11 for the number, and
        // the ending zero. Type 3 gives "Type03".
        char key[16];
        std::snprintf(key, sizeof key, "Type%02d", t);
        // Types outside 0..19 are not looked up; their empty line takes the same way out as a
        // missing one.
        const std::string line = t >= 0 && t < 20 ? ini.getString("SensorType", key) : std::string();
        SensorConfig c;
        std::string why;
        if (line.empty()) {
            problems[n] = "type " + std::to_string(t) + " is not in [SensorType]";
            continue;
        }
        if (!parseTypeLine(line, c.typeValues, why)) {
            problems[n] = std::string(key) + ": " + why;
            continue;
        }
        c.hasType = true;
        out[n] = std::move(c);
    }
    return problems;
}

// Reads indexes 0 and 2 unchecked, so `values` needs at least three entries; a list from
// parseTypeLine has 18.
void ApplySensorType(SimSensor& sensor, const std::vector<int>& values, const std::string& form) {
    SimState& s = sensor.state();
    s.unitCommandMode = values[0];
    s.highestMass = values[2];
    s.typeData = TypeReplyData(values, form);
}

// Copies the settings that were given and leaves the unit's defaults for the rest. `c.faults` and
// `c.unitFaults` are not touched here, so they have to reach the engine by another way.
void ApplySensorConfig(SimSensor& sensor, const SensorConfig& c) {
    SimState& s = sensor.state();
    if (c.hasType) {
        ApplySensorType(sensor, c.typeValues, c.csForm);
    } else if (c.csForm == "ET2F") {
        s.typeData = "ET2F0";
    }
    // Comes after the type so that given "CS" data wins over the data derived from it; command
    // mode and highest mass still come from the type.
    if (!c.cs.empty())
        s.typeData = c.cs;
    if (!c.version.empty())
        s.versionData = c.version;
    if (!c.serial.empty())
        s.serial = std::string(5 - c.serial.size(), '0') + c.serial;
    if (c.hasFc)
        s.fcDigits = c.fc;
    if (c.fil1Hours >= 0)
        s.filamentHours = c.fil1Hours;
    if (c.fil2Hours >= 0)
        s.filament2Hours = c.fil2Hours;
    if (c.semHours >= 0)
        s.semHours = c.semHours;
    if (c.zr)
        s.emissionSwitch = c.zr;
    for (const auto& [page, field] : c.parameterFields)
        s.parameterFields[page] = field;
    if (c.imAiZero)
        for (auto& row : s.imAi)
            row = "000,00000,00000,000000,000000,";
    // Replaces the unit's events as a whole, also with an empty list, whereas the peaks below are
    // merged in by mass and leave other masses as they are.
    s.events = c.events;
    Generator& g = sensor.generator();
    for (const auto& [mass, peak] : c.peaks)
        g.peaks[mass] = peak;
    if (c.hasBaseline) g.baseline = c.baseline;
    if (c.hasTotal) g.totalPressure = c.totalPressure;
    if (c.hasAnalog1) g.analogInput1 = c.analog1;
    if (c.hasAnalog2) g.analogInput2 = c.analog2;
    if (c.hasSemGain) {
        g.semGain = c.semGain;
        g.semGainSetting = c.semGainSetting;
        g.semGainDecade = c.semGainDecade;
    }
    if (c.errorFlags >= 0) s.errorFlags = c.errorFlags;
    // Any value above 0 counts as reached; 0 switches it off explicitly, and -1 keeps the unit's
    // default.
    if (c.tpSetpoint >= 0) s.tpSetpointReached = c.tpSetpoint != 0;
    s.valuesRunOn = c.valuesRunOn;
}

}  // namespace sensorsim
