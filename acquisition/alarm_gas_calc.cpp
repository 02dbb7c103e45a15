/*
 * Judges the gas peak alarms, the calculation alarms and the AND alarms built on them, once for
 * each record handed in. Each alarm counts consecutive records inside and outside its condition,
 * and its state changes only when one of these runs reaches the judgment count. Events and alarm
 * words go out through AlarmOutputs on such a change, not on every record. The counters and states
 * live with the document, so they carry over from record to record.
 */
#include <algorithm>
#include <cstring>

#include "acquisition/alarm_state.h"
#include "acquisition/reply_values.h"
#include "document/mvx_data.h"

namespace acq {
namespace {

constexpr int kNoiseMass = 10;

// At least 1: a count of 0 would make every "run >= count" test true and raise alarms without a
// hit, and a negative one would turn into a huge unsigned number.
unsigned judgmentCount(int count) { return unsigned(std::max(1, count)); }

// Counts runs, not totals: with a judgment count of 3, two hits, a miss and two more hits leave
// `on` at 2, and no alarm is raised.
void countOne(CalcAlarmStateTable::Counter& c, bool inAlarm) {
    if (inAlarm) {
        ++c.on;
        c.off = 0;
    } else {
        c.on = 0;
        ++c.off;
    }
}

// A NUL-terminated copy of a fixed text field that may fill its array.
template <std::size_t N>
std::string fieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

}  // namespace

void JudgeGasPeakAlarms(CVarnixMVXDoc& doc, const CMVXData& rec, AlarmOutputs& out) {
    const auto& r = doc.AppliedRecipe;
    if (!r.gasAlarmActive) return;
    GasPeakAlarmStateTable& tab = Alarms(doc).GasPeak;
    const int first = r.scanFirstMass;
    // The extra values of a Scan record are left out, so a mass can never be looked up among them.
    // With a scan from 10 to 50 and a full record, mass 18 is at position 8 and mass 51 gives -1.
    const int stored = std::min(rec.ValueCount() - ScanExtraCount(doc), r.scanLastMass - first + 1);
    // Position of mass m in the record, -1 outside the measured range.
    auto position = [&](int m) { return m >= first && m - first < stored ? m - first : -1; };
    const double noise = out.noiseRate(), judge = out.peakJudgeRate();

    bool enabled[kPeakGases] = {};
    PeakGas gas[kPeakGases];
    for (int g = 0; g < kPeakGases; ++g) {
        // A gas that is switched off or has no definition keeps its counters and state untouched.
        if (!r.gasActive[g] || !out.peakGas(g, gas[g])) continue;
        enabled[g] = true;
        const PeakGas& d = gas[g];
        bool inAlarm = false;
        int ref = -1;
        // The reference peak is the first mass listed at exactly 100 percent; the other peaks are
        // measured against it. Without one the gas counts as not in alarm.
        for (int i = 0; i < 5 && ref < 0; ++i)
            if (d.mass[i] != 0 && d.percent[i] == 100.0) ref = i;
        const int rp = ref >= 0 ? position(d.mass[ref]) : -1;
        const int np = position(kNoiseMass);
        if (rp >= 0 && np >= 0) {
            const float rv = rec.Value(rp);
            const bool aboveNoise = double(rv) >= double(rec.Value(np)) * noise;
            bool all = true;
            for (int i = 0; i < 5 && all; ++i) {
                if (d.mass[i] == 0) continue;
                const int p = position(d.mass[i]);
                // A listed mass outside the scan cannot be checked, so the whole gas counts as not
                // in alarm.
                if (p < 0) {
                    all = false;
                    break;
                }
                // A reference value of zero raises nothing: the reference peak itself is also
                // checked here, and 0/0 fails both comparisons.
                const double ratio = static_cast<float>(rec.Value(p) / rv);
                const double expect = d.percent[i] / 100.0;
                // The tolerance is relative to the expected ratio: at 50 percent and a judge rate
                // of 20, ratios from about 0.4 to 0.6 pass.
                all = (1.0 - judge / 100.0) * expect <= ratio && ratio <= (1.0 + judge / 100.0) * expect;
            }
            inAlarm = aboveNoise && all;
        }
        if (inAlarm) {
            ++tab.on[g];
            tab.off[g] = 0;
        } else {
            tab.on[g] = 0;
            ++tab.off[g];
        }
    }
    const unsigned J = judgmentCount(r.gasAlarmJudgmentCount);
    for (int g = 0; g < kPeakGases; ++g) {
        if (!enabled[g]) continue;
        if (!tab.state[g] && tab.on[g] >= J) {
            tab.state[g] = 1;
            out.writeGasAlarmEvent(doc, 0, "GasPeakAlarm " + gas[g].name);
            out.writeGasAlarmWords(doc.SensorNumber);
        } else if (tab.state[g] && tab.off[g] >= J && !r.gasAlarmKeepOutput) {
            tab.state[g] = 0;
            out.writeGasAlarmEvent(doc, 1, "GasPeakAlarm " + gas[g].name + " OK");
            out.writeGasAlarmWords(doc.SensorNumber);
        }
    }
}

void JudgeCalcAlarms(CVarnixMVXDoc& doc, const CMVXData& rec, AlarmOutputs& out) {
    const auto& r = doc.AppliedRecipe;
    if (!r.calcActive || doc.MeasurementMode != 1) return;
    CalcAlarmStateTable& tab = Alarms(doc).Calc;
    const int sensor = doc.SensorNumber;
    // Crossed limits mean a band: with upper limit 2 and lower limit 5 the alarm covers 2 to 5.
    // Judged separately, "at most 5" and "at least 2" would together hold for every value.
    auto isBand = [&](const recipes::CalcDefinition& d) {
        return d.upperAlarmMode && d.lowerAlarmMode && d.lowerLimit > d.upperLimit;
    };
    for (int k = 0; k < kCalcAlarms; ++k) {
        const auto& d = r.calcDefinitions[k];
        const float c = rec.CalcValue(k);
        if (isBand(d)) {
            countOne(tab.band[k], d.upperLimit <= c && c <= d.lowerLimit);
        } else {
            if (d.lowerAlarmMode) countOne(tab.lower[k], c <= d.lowerLimit);
            if (d.upperAlarmMode) countOne(tab.upper[k], c >= d.upperLimit);
        }
    }
    const unsigned J = judgmentCount(r.calcJudgmentCount);
    const bool keep = r.calcKeepOutput != 0;
    // Lines and PLC words only for alarms switched on "with output" (1).
    auto step = [&](CalcAlarmStateTable::Counter& c, bool output, const char* kind, const auto& d) {
        // The state follows even without output, because the AND alarms read it. With `keep` set
        // it stays on here however long the value is back to normal.
        if (!c.state && c.on >= J) {
            c.state = 1;
            if (output) {
                out.writeCalcAlarmEvent(doc, 0, std::string(kind) + " " + fieldText(d.description));
                out.writeCalcAlarmWords(sensor);
            }
        } else if (c.state && c.off >= J && !keep) {
            c.state = 0;
            if (output) {
                out.writeCalcAlarmEvent(doc, 1, std::string(kind) + " " + fieldText(d.description) + " OK");
                out.writeCalcAlarmWords(sensor);
            }
        }
    };
    for (int k = 0; k < kCalcAlarms; ++k) {
        const auto& d = r.calcDefinitions[k];
        const auto& what = d;
        if (isBand(d)) {
            step(tab.band[k], d.upperAlarmMode == 1 && d.lowerAlarmMode == 1, "CalcAlarm(Upper&Lower)", what);
            continue;
        }
        if (d.lowerAlarmMode) step(tab.lower[k], d.lowerAlarmMode == 1, "CalcAlarm(Lower)", what);
        if (d.upperAlarmMode) step(tab.upper[k], d.upperAlarmMode == 1, "CalcAlarm(Upper)", what);
    }

    // AND alarms.
    bool defined[kCalcAlarms] = {};
    for (int a = 0; a < kCalcAlarms; ++a) {
        const auto& d = r.andAlarmDefinitions[a];
        if (!d.defined) continue;
        defined[a] = true;
        // One byte longer than the field, so the list ends in a NUL even when the formula fills
        // its array.
        char list[sizeof d.formula + 1] = {};
        std::memcpy(list, d.formula, sizeof d.formula);
        int numbers[32];
        int count = 0;
        // The numbers read before a stop still count.
        ParseCalcNumberList(doc, list, numbers, &count);
        // An empty list must not count as "all in alarm", so it starts out false.
        bool all = count > 0;
        for (int i = 0; i < count && all; ++i) {
            // The list numbers calculations from 1, the tables from 0. The states tested are those
            // just updated above, so this loop has to come after the single alarms.
            const int k = numbers[i] - 1;
            all = r.calcDefinitions[k].defined &&
                  (tab.lower[k].state || tab.upper[k].state || tab.band[k].state);
        }
        countOne(tab.andAlarm[a], all);
    }
    // This count comes on top of the members' own: with 2 for the members and 3 here, members in
    // alarm from the first record switch on at the second, and the AND alarm at the fourth.
    const unsigned JA = judgmentCount(r.andAlarmJudgmentCount);
    for (int a = 0; a < kCalcAlarms; ++a) {
        if (!defined[a]) continue;
        auto& c = tab.andAlarm[a];
        const auto& what = [&] { return fieldText(r.andAlarmDefinitions[a].description); };
        if (!c.state && c.on >= JA) {
            c.state = 1;
            out.writeCalcAlarmEvent(doc, 0, "CalcAndAlarm " + what());
            out.writeCalcAlarmWords(sensor);
        } else if (c.state && c.off >= JA && !r.andAlarmKeepOutput) {
            c.state = 0;
            out.writeCalcAlarmEvent(doc, 1, "CalcAndAlarm " + what() + " OK");
            out.writeCalcAlarmWords(sensor);
        }
    }
}

}  // namespace acq
