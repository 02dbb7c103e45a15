/*
 * Turns one Trend or He-leak record into alarm levels, relay commands, lamps, PLC words and log
 * events. A Judge built for that record lays its values out by row, counts consecutive readings
 * beyond or within each threshold, and flips the levels whose count is reached. Counts and levels
 * live in the document's AlarmStates and so carry over between records. One scheme uses a single
 * threshold set; the other uses Idle and Process sets plus end-of-step sets judged against
 * references learnt from earlier days. Counting must come before the transitions, and these before
 * the outputs. AlarmSteps supplies the newest record and passes each call on.
 */
#include "acquisition/alarm_state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "document/mvx_data.h"
#include "recipes/alarm_sets.h"
#include "sensorlink/connect/doc_commands.h"

namespace acq {
namespace {

constexpr int kTrendMode = 2;
constexpr int kHeLeakMode = 6;
// Row 0 of a state table holds the output flags, so loops over judged rows run from 1 to this last
// index.
constexpr int kLastRow = 22;

// The value of each judged row of a record, or not judged.
struct RowValues {
    bool judged[kAlarmStateRows] = {};
    float value[kAlarmStateRows] = {};
};

// The record holds the enabled channels compactly, then the total pressure,
// then the two analog/ratio slots.
RowValues rowValues(const CVarnixMVXDoc& doc, const CMVXData& rec) {
    // k walks the compact record while c walks the fixed channel rows. With Ch1, Ch3 and the total
    // pressure on, Ch1 reads index 0 and Ch3 index 1; index 2 is the pressure, which is not
    // judged, and the slots follow from 3.
    RowValues rv;
    const auto& r = doc.AppliedRecipe;
    const bool trend = doc.MeasurementMode == kTrendMode;
    int k = 0;
    for (int c = 1; c <= 20; ++c) {
        if (!r.channelOn[c - 1]) continue;
        // A record shorter than the recipe expects leaves the row unjudged, so its real-time
        // counts and levels do not move.
        rv.judged[c] = k < rec.ValueCount();
        rv.value[c] = rec.Value(k);
        ++k;
    }
    if (r.totalPressureOn) ++k;
    // Analog 1 and ratio 1 share one slot. With analog 1 on and ratio 1 off, k must still advance,
    // or ratio 2 would read the analog value.
    const bool slot1 = r.analog1On != 0 || (trend && r.ratio1On != 0);
    if (trend && r.ratio1On) {
        rv.judged[recipes::kRatio1Row] = k < rec.ValueCount();
        rv.value[recipes::kRatio1Row] = rec.Value(k);
    }
    if (slot1) ++k;
    if (trend && r.ratio2On) {
        rv.judged[recipes::kRatio2Row] = k < rec.ValueCount();
        rv.value[recipes::kRatio2Row] = rec.Value(k);
    }
    return rv;
}

int quantityOf(const CVarnixMVXDoc& doc) {
    const auto& r = doc.AppliedRecipe;
    const int q = doc.MeasurementMode == kTrendMode ? r.trendYAxisUnit : r.yAxisUnit;
    // The unit becomes an index into the threshold tables, so a value out of range is pulled to
    // the nearest valid one.
    return std::clamp(q, 0, recipes::kQuantities - 1);
}

// A count below 1 would flip a level at every reply and make the relay chatter.
int judgmentCount(int count) { return std::max(1, count); }

// Chooses the comparison in exceeded(): Plant and Sequencer treat all four levels as upper limits,
// while Normal treats 0 and 1 as lower limits and 2 and 3 as upper ones.
enum class Regime { Plant, Sequencer, Normal };

struct Judge {
    CVarnixMVXDoc& doc;
    AlarmOutputs& out;
    AlarmStates& st;
    RowValues rows;
    int quantity;
    int sensor;
    bool trend;
    bool heLeak;

    Judge(CVarnixMVXDoc& d, const CMVXData& rec, AlarmOutputs& o)
        : doc(d), out(o), st(Alarms(d)), rows(rowValues(d, rec)), quantity(quantityOf(d)),
          sensor(d.SensorNumber), trend(d.MeasurementMode == kTrendMode), heLeak(d.MeasurementMode == kHeLeakMode) {}

    // The PLC flag wins when both flags are set. Outside Trend mode neither counts, so He-leak
    // records are judged as Normal.
    Regime regime() const {
        if (out.plcFlag() && trend) return Regime::Plant;
        if (out.tolimarFlag() && trend) return Regime::Sequencer;
        return Regime::Normal;
    }
    // Error levels 2 and 3 in the plant and sequencer regimes, else 0 and 3.
    bool stepColumns() const { return (out.plcFlag() || out.tolimarFlag()) && trend; }

    // A false answer caused by a closed gate or by the door state looks to count() like a reading
    // within limits, so it builds up the clear count and can end an alarm. NaN compares false and
    // has the same effect.
    template <class Set>
    bool exceeded(const Set& set, int row, int level, Regime rg, bool gateOpen) const {
        const float v = rows.value[row];
        const float t = set.threshold[row][quantity][level];
        switch (rg) {
        case Regime::Plant:
            // Under remote start the door/valve state selects the active pair: state 0 leaves
            // levels 0 and 1, any other state levels 2 and 3.
            if (doc.RemoteStartFlag) {
                if (level <= 1 && st.DoorValveState != 0) return false;
                if (level >= 2 && st.DoorValveState == 0) return false;
            }
            return v >= t;
        case Regime::Sequencer:
            return v >= t;
        case Regime::Normal:
            break;
        }
        // The pressure gate covers the channels only; ratio rows 21 and 22 are judged even while
        // it is closed.
        if (row <= 20 && !gateOpen) return false;
        return level <= 1 ? v <= t : v >= t;
    }

    // Counting of one set over every judged row and enabled level.
    template <class Set>
    void count(AlarmStateTable& tab, const Set& set, Regime rg, bool gateOpen) {
        // Each reading raises one count and zeroes the other, so each count measures an unbroken
        // run: beyond, beyond, within leaves exceed 0 and clear 1. Disabled levels keep their old
        // counts.
        for (int row = 1; row <= kLastRow; ++row) {
            if (!rows.judged[row]) continue;
            for (int level = 0; level < recipes::kLevels; ++level) {
                if (!set.enable[row][level]) continue;
                if (exceeded(set, row, level, rg, gateOpen)) {
                    ++tab.exceed[row][level];
                    tab.clear[row][level] = 0;
                } else {
                    tab.exceed[row][level] = 0;
                    ++tab.clear[row][level];
                }
            }
        }
    }

    // Level transitions of one set. `raise(level)` tells whether a level
    // may be raised; `word(row)` writes the row's PLC word.
    template <class Set, class Raise, class Word>
    void transitions(AlarmStateTable& tab, const Set& set, int jc, int keep, int logSet, Raise raise, Word word) {
        // With a count of 3, the third reading in a row beyond the threshold raises a level, and
        // the third in a row within it clears the level unless `keep` latches it.
        jc = judgmentCount(jc);
        for (int level = 0; level < recipes::kLevels; ++level) {
            for (int row = 1; row <= kLastRow; ++row) {
                if (!rows.judged[row] || !set.enable[row][level]) continue;
                int& on = tab.state[row][level];
                if (on && tab.clear[row][level] >= jc && !keep) {
                    // The state changes before the word and the event go out, so an output that
                    // reads the table finds the new level.
                    on = 0;
                    word(row);
                    out.writeAlarmEvent(doc, row, level, false, 0.0f, logSet);
                } else if (!on && tab.exceed[row][level] >= jc && raise(level)) {
                    // While raise() refuses, count() goes on counting. A level held back by a stop
                    // request therefore comes on at the first record after the request ends, if
                    // the value is still beyond.
                    on = 1;
                    word(row);
                    out.writeAlarmEvent(doc, row, level, true, 0.0f, logSet);
                }
            }
        }
    }

    bool gateOpen() {
        const auto& r = doc.AppliedRecipe;
        if (!r.hostPressureCondition) return true;
        return out.plantTotalPressure(sensor) < r.hostPressureThreshold;
    }

    void single() {
        const auto& r = doc.AppliedRecipe;
        AlarmStateTable& tab = st.Sets[SingleSet];
        const Regime rg = regime();
        // The gate is asked once per record, so all rows share one answer, and only in the Normal
        // regime, since exceeded() ignores it in the others.
        count(tab, r.singleAlarmSet, rg, rg == Regime::Normal ? gateOpen() : true);

        const bool E = st.ErrorStopRequest == 0, W = st.WarningStopRequest == 0;
        const bool link = out.plcFlag() || out.tolimarFlag() || out.ccLinkFlag();
        const bool pt = !out.plcFlag() && !out.tolimarFlag();
        // The stop request that blocks a level follows the level's role. With the PLC or sequencer
        // flag in Trend, level 0 is a warning and waits on W, and level 2 is an error and waits on
        // E; in He-leak mode these two are swapped.
        auto raise = [&](int level) {
            switch (level) {
            case 0: return (link && trend && W) || (link && heLeak && E) || (pt && E);
            case 1: return W;
            case 2: return (link && trend && E) || (link && heLeak && W) || (pt && W);
            default: return E;
            }
        };
        transitions(tab, r.singleAlarmSet, r.judgmentCount, r.keepOutput, 0, raise,
                    [&](int row) { out.writeChannelAlarm(sensor, row, 0); });

        const bool steps = stepColumns();
        const int e1 = steps ? 2 : 0, e2 = 3;
        // The warning pair takes the columns the error pair leaves: 0 and 1 when errors are 2 and
        // 3, or 1 and 2 when errors are 0 and 3.
        const int w1 = steps ? 0 : 1, w2 = steps ? 1 : 2;
        // Command and lamp go out only when the set's output flag changes. A second row going into
        // error sends no further E1, and E0 waits until no row has an error level on. A stop
        // request holds back E1 but not E0.
        if (tab.anyOn(e1, e2)) {
            if (!tab.errorOutput() && E) {
                out.sendCommand(doc, "E1", "Partial pressure Error ON");
                out.setErrorLamp(sensor, 1);
                tab.errorOutput() = 1;
            }
        } else if (tab.errorOutput() && !r.keepOutput) {
            out.sendCommand(doc, "E0", "Partial pressure Error OFF");
            out.setErrorLamp(sensor, 0);
            tab.errorOutput() = 0;
        }
        if (tab.anyOn(w1, w2)) {
            if (!tab.warningOutput() && W) {
                out.sendCommand(doc, "W1", "Partial pressure warning ON");
                out.setWarningLamp(sensor, 1);
                tab.warningOutput() = 1;
            }
        } else if (tab.warningOutput() && !r.keepOutput) {
            out.sendCommand(doc, "W0", "Partial pressure warning OFF");
            out.setWarningLamp(sensor, 0);
            tab.warningOutput() = 0;
        }
    }

    // Switches every level of a set off with a reason line and zeroes its counts.
    void reset(AlarmStateTable& tab, int reason, int logSet) {
        // Row 0 is left alone: multi() settles those output flags afterwards from the remaining
        // levels and the keep-output switches.
        for (int row = 1; row <= kLastRow; ++row) {
            for (int level = 0; level < recipes::kLevels; ++level) {
                if (tab.state[row][level]) {
                    tab.state[row][level] = 0;
                    out.writeChannelStatusBits(sensor, row);
                    // One clear line is logged for each level that was on, so resetting a quiet
                    // set at every record writes nothing.
                    out.writeAlarmEvent(doc, -3, reason, false, 0.0f, logSet);
                }
            }
            for (int c = 0; c < kAlarmStateColumns; ++c) {
                tab.exceed[row][c] = tab.clear[row][c] = 0;
            }
            tab.state[row][4] = 0;
        }
    }

    // ---- end of step ------------------------------------------------------
    const recipes::EndOfStepAlarmSet& eosSet(int s) const {
        const auto& r = doc.AppliedRecipe;
        return s == 0 ? r.maxAlarmSet : s == 1 ? r.minAlarmSet : r.aveAlarmSet;
    }
    // The set enables its Warning % or Error % for the row.
    bool eosEnabled(int s, int row) const { return eosSet(s).enable[row][0] || eosSet(s).enable[row][1]; }
    // Thresholds around a reference from the row's percentages (always
    // those of quantity 1); a level whose percentage is off keeps its value.
    void derive(int s, int row, float ref) {
        // With reference 200, Error 20 % and Warning 10 %, the row becomes 160, 180, 220, 240 in
        // level order, followed by the reference itself.
        float* t = doc.EndOfStepReference[s][row];
        const auto& set = eosSet(s);
        const float w = set.threshold[row][1][0], e = set.threshold[row][1][1];
        if (set.enable[row][1]) {
            t[0] = ref - e / 100.0f * ref;
            t[3] = ref + e / 100.0f * ref;
        }
        if (set.enable[row][0]) {
            t[1] = ref - w / 100.0f * ref;
            t[2] = ref + w / 100.0f * ref;
        }
        t[4] = ref;
    }

    // Closes the remembered day once the local date has moved on. It runs before the reply is
    // added to a step, so a step that spans midnight counts wholly toward the day on which it
    // ends.
    void dayBookkeeping() {
        doc::EndOfStepDayStats& day = doc.EndOfStepDay;
        doc::EndOfStepHistoryTable& h = doc.EndOfStepHistory;
        const std::int64_t when = doc.ReplyTime.load();
        const std::time_t t = static_cast<std::time_t>(when);
        std::tm tm{};
        localtime_r(&t, &tm);
        char today[32];
        std::snprintf(today, sizeof today, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        if (day.DayText[0] == '\0') std::snprintf(day.DayText, sizeof day.DayText, "%s", today);
        // Year, month and day in fixed widths make the numbers compare in calendar order.
        const long remembered = std::strtol(day.DayText, nullptr, 10), now = std::strtol(today, nullptr, 10);
        if (remembered == now) return;
        if (remembered > now) {
            // The clock went back: everything learnt from later days goes.
            std::snprintf(day.DayText, sizeof day.DayText, "%s", today);
            // Levels must go together with the references: judgeStep() skips a threshold of 0, so
            // a level left on could not be cleared there until a new reference exists.
            reset(st.Sets[MaxSet], 5, 3);
            reset(st.Sets[MinSet], 6, 4);
            reset(st.Sets[AveSet], 7, 5);
            std::memset(doc.EndOfStepReference, 0, sizeof doc.EndOfStepReference);
            std::memset(day.Value, 0, sizeof day.Value);
            std::memset(day.StepCount, 0, sizeof day.StepCount);
            doc.WriteEndOfStepDayFile();
            h.clear();
            doc.DeleteEndOfStepHistoryFile();
            return;
        }
        // A day enters the history only if it had an AVE step, so idle days do not push older ones
        // out.
        bool aveSteps = false;
        for (int row = 1; row <= kLastRow; ++row) aveSteps = aveSteps || day.StepCount[2][row] != 0;
        if (aveSteps) {
            // Copying starts at the oldest slot, so no day is overwritten before it has moved on;
            // only the oldest drops out.
            for (int slot = doc::kEndOfStepDays - 1; slot > 0; --slot) {
                std::memcpy(h.Average[slot], h.Average[slot - 1], sizeof h.Average[slot]);
                std::memcpy(h.StepCount[slot], h.StepCount[slot - 1], sizeof h.StepCount[slot]);
                std::memcpy(h.Date[slot], h.Date[slot - 1], sizeof h.Date[slot]);
            }
            std::memcpy(h.Average[0], day.Value[2], sizeof h.Average[0]);
            std::memcpy(h.StepCount[0], day.StepCount[2], sizeof h.StepCount[0]);
            std::snprintf(h.Date[0], sizeof h.Date[0], "%s", day.DayText);
            for (int row = 1; row <= kLastRow; ++row) {
                // Days weigh by their number of steps: 4 steps averaging 10 and 1 step of 20 give
                // 60 / 5 = 12, not 15. A row without steps keeps its old reference, which also
                // avoids a division by zero.
                double c = 0, sum = 0;
                for (int slot = 0; slot < doc::kEndOfStepDays; ++slot) {
                    c += h.StepCount[slot][row];
                    sum += double(h.StepCount[slot][row]) * h.Average[slot][row];
                }
                if (c != 0) derive(2, row, static_cast<float>(sum / c));
            }
            doc.WriteEndOfStepHistoryFile();
        }
        // MAX and MIN look back at the closed day alone, taking its mean of step maxima or minima.
        // A row without steps that day keeps its thresholds.
        for (int row = 1; row <= kLastRow; ++row) {
            if (!rowInUse(row)) continue;
            for (int s = 0; s < 2; ++s)
                if (eosEnabled(s, row) && day.StepCount[s][row] >= 1) derive(s, row, day.Value[s][row]);
        }
        // Zeroed only now, after the history and the thresholds have taken the figures.
        std::memset(day.Value, 0, sizeof day.Value);
        std::memset(day.StepCount, 0, sizeof day.StepCount);
        std::snprintf(day.DayText, sizeof day.DayText, "%s", today);
        doc.WriteEndOfStepYearLog(when);
        doc.WriteEndOfStepDayFile();
    }

    // Channel enabled, or ratio switched on (Trend).
    bool rowInUse(int row) const {
        const auto& r = doc.AppliedRecipe;
        if (row <= 20) return r.channelOn[row - 1] != 0;
        return trend && (row == recipes::kRatio1Row ? r.ratio1On : r.ratio2On) != 0;
    }

    // Decides on one finished step without counting. Against 160, 180, 220 and 240, a value of 230
    // raises level 2 only; a value equal to a threshold is not beyond it. A threshold of 0 or
    // below, as before the first reference, is not judged. The error stop request holds back the
    // warning levels here too.
    void judgeStep(int s, int row, float v) {
        AlarmStateTable& tab = st.Sets[MaxSet + s];
        const auto& set = eosSet(s);
        const float* th = doc.EndOfStepReference[s][row];
        const bool E = st.ErrorStopRequest == 0;
        for (int level = 0; level < recipes::kLevels; ++level) {
            const bool enabled = (level == 0 || level == 3) ? set.enable[row][1] : set.enable[row][0];
            const float t = th[level];
            if (!enabled || !(t > 0.0f)) continue;
            const bool beyond = level <= 1 ? t > v : v > t;
            int& on = tab.state[row][level];
            if (!on && beyond && E) {
                on = 1;
            } else if (on && !beyond && !set.keepOutput) {
                on = 0;
            } else {
                continue;
            }
            out.writeChannelStatusBits(sensor, row);
            out.writeAlarmEvent(doc, row, level, on != 0, 0.0f, 3 + s);
        }
    }

    void endOfStep() {
        EndOfStepState& e = st.EndOfStep;
        dayBookkeeping();
        const int discharge = out.readDischarge(sensor);
        const int idleProcess = out.readIdleProcess(sensor);
        // A step opens only when both signals read 1 in remote mode. Losing remote mode later does
        // not close it.
        if (discharge == 1 && idleProcess == 1 && !e.StepInProgress && doc.RemoteModeFlag) {
            e.StepInProgress = 1;
            e.StepRecords = 0;
            for (int row = 0; row < kAlarmStateRows; ++row) {
                // The extremes start at opposite ends of the normal positive float range, so the
                // first ordinary reading replaces both.
                e.StepMax[row] = 1.1754944e-38f;
                e.StepMin[row] = 3.4028235e38f;
                e.StepSum[row] = 0.0f;
            }
        }
        // This runs before the end test, so the replies that open and close the step both count
        // into it.
        if (e.StepInProgress) {
            ++e.StepRecords;
            for (int row = 1; row <= kLastRow; ++row) {
                if (!rowInUse(row)) continue;
                const float v = rows.value[row];
                if (!(v < e.StepMax[row])) e.StepMax[row] = v;
                if (v < e.StepMin[row]) e.StepMin[row] = v;
                e.StepSum[row] += v;
            }
        }
        if ((discharge != 0 && idleProcess != 0) || !e.StepInProgress) return;
        // A row the set does not watch keeps the start value, which the log
        // writes as 0.
        float step[3][doc::kEndOfStepRows] = {};
        for (int row = 0; row < doc::kEndOfStepRows; ++row) {
            const bool use = row >= 1 && row <= kLastRow && rowInUse(row);
            step[0][row] = use && eosEnabled(0, row) ? e.StepMax[row] : 1.1754944e-38f;
            step[1][row] = use && eosEnabled(1, row) ? e.StepMin[row] : 3.4028235e38f;
            step[2][row] = use && eosEnabled(2, row) && e.StepRecords > 0 ? e.StepSum[row] / float(e.StepRecords) : 0.0f;
        }
        doc::EndOfStepDayStats& day = doc.EndOfStepDay;
        for (int row = 1; row <= kLastRow; ++row) {
            if (!rowInUse(row)) continue;
            for (int s = 0; s < 3; ++s) {
                if (!eosEnabled(s, row)) continue;
                // Running mean over the day's steps: two steps averaging 10 and a third of 16 give
                // (2 * 10 + 16) / 3 = 12. The first step replaces whatever was stored.
                const int c = ++day.StepCount[s][row];
                float& v = day.Value[s][row];
                v = c < 2 ? step[s][row] : (float(c - 1) * v + step[s][row]) / float(c);
            }
        }
        e.StepInProgress = 0;
        doc.WriteEndOfStepStepLog(doc.ReplyTime.load(), step);
        doc.WriteEndOfStepDayFile();
        // The thresholds used here come from earlier days; the mean updated above enters them only
        // at a later day change.
        for (int row = 1; row <= kLastRow; ++row) {
            if (!rowInUse(row)) continue;
            for (int s = 0; s < 3; ++s)
                if (eosEnabled(s, row)) judgeStep(s, row, step[s][row]);
        }
    }

    void multi() {
        auto& r = doc.AppliedRecipe;
        // Runs first so that the output loop below sees newly raised end-of-step levels in the
        // same pass, unless the idle branch clears them.
        endOfStep();
        const int word = out.readIdleProcess(sensor);
        const bool remote = doc.RemoteModeFlag != 0;
        // In remote mode a word other than 0 or 1 is neither process nor idle: nothing is counted
        // or reset, and the counts wait for the next record.
        const bool process = word != 0 && remote && word == 1;
        const bool idle = word == 0 || !remote;
        AlarmStateTable& idleTab = st.Sets[IdleSet];
        AlarmStateTable& processTab = st.Sets[ProcessSet];
        if (process) {
            // Wiping the other condition's set keeps a run of readings from carrying over a change
            // of condition.
            reset(idleTab, 9, 1);
            count(processTab, r.processAlarmSet, Regime::Normal, true);
        } else if (idle) {
            reset(processTab, 10, 2);
            count(idleTab, r.idleAlarmSet, Regime::Normal, true);
            reset(st.Sets[MaxSet], 5, 3);
            reset(st.Sets[MinSet], 6, 4);
            reset(st.Sets[AveSet], 7, 5);
        }
        const bool E = st.ErrorStopRequest == 0, W = st.WarningStopRequest == 0;
        auto raise = [&](int level) { return (level == 0 || level == 3) ? E : W; };
        auto statusWord = [&](int row) { out.writeChannelStatusBits(sensor, row); };
        // Both sets pass through here; one that was just reset has zero counts and cannot move, as
        // the required count is at least 1.
        transitions(idleTab, r.idleAlarmSet, r.idleAlarmSet.judgmentCount, r.idleAlarmSet.keepOutput, 1, raise,
                    statusWord);
        transitions(processTab, r.processAlarmSet, r.processAlarmSet.judgmentCount, r.processAlarmSet.keepOutput,
                    2, raise, statusWord);

        // Ordered by set index less one, which keep[s - 1] below relies on.
        const int keep[5] = {r.idleAlarmSet.keepOutput, r.processAlarmSet.keepOutput, r.maxAlarmSet.keepOutput,
                             r.minAlarmSet.keepOutput, r.aveAlarmSet.keepOutput};
        bool anyError = false, anyWarning = false;
        // Each set keeps its own flags and a lamp shows their union. Under a stop request a flag
        // already set stays while its levels are on. The lamps are written at every record, and no
        // relay command is sent from this scheme.
        for (int s = IdleSet; s <= AveSet; ++s) {
            AlarmStateTable& tab = st.Sets[s];
            if (tab.anyOn(0, 3)) {
                if (E) tab.errorOutput() = 1;
            } else if (!keep[s - 1]) {
                tab.errorOutput() = 0;
            }
            if (tab.anyOn(1, 2)) {
                if (W) tab.warningOutput() = 1;
            } else if (!keep[s - 1]) {
                tab.warningOutput() = 0;
            }
            anyError = anyError || tab.errorOutput();
            anyWarning = anyWarning || tab.warningOutput();
        }
        out.setErrorLamp(sensor, anyError ? 1 : 0);
        out.setWarningLamp(sensor, anyWarning ? 1 : 0);
    }
};

}  // namespace

bool AlarmStateTable::anyOn(int columnA, int columnB) const {
    // Row 0 is skipped because it holds the output flags; counting them would let an output keep
    // itself on.
    for (int row = 1; row <= kLastRow; ++row)
        if (state[row][columnA] || state[row][columnB]) return true;
    return false;
}

AlarmStates& Alarms(CVarnixMVXDoc& doc) { return doc.Extension<AlarmStates>(); }

// Returns false without sending when the document has no command operations. The judgements set
// their output flags whatever the result, so a command is not repeated at the next record.
bool AlarmOutputs::sendCommand(CVarnixMVXDoc& doc, const std::string& command, const std::string& operationName) {
    auto& holder = doc.Extension<sensorconnect::DocCommandOpsHolder>();
    return holder.Ops ? holder.Ops->SendCommand(command, operationName) : false;
}

// The setting is read at each record. single() touches Sets[SingleSet] alone and multi() the other
// five, so the tables of the scheme not in use stay as they were.
void JudgeTrendAlarms(CVarnixMVXDoc& doc, const CMVXData& record, AlarmOutputs& out) {
    Judge j(doc, record, out);
    if (out.multiAlarmFlag())
        j.multi();
    else
        j.single();
}

// Without a record in the newest slot the judgement is skipped, but the call still reaches the
// next handler. The record-based steps below keep the same rule.
void AlarmSteps::trendAlarmJudgement() {
    if (CMVXData* rec = doc_.Record(doc_.RecordCount))
        JudgeTrendAlarms(doc_, *rec, out_);
    if (next_) next_->trendAlarmJudgement();
}

void AlarmSteps::scanAlarmJudgement() {
    if (CMVXData* rec = doc_.Record(doc_.RecordCount))
        JudgeScanAlarms(doc_, *rec, out_);
    if (next_) next_->scanAlarmJudgement();
}

void AlarmSteps::gasPeakAlarms() {
    if (CMVXData* rec = doc_.Record(doc_.RecordCount))
        JudgeGasPeakAlarms(doc_, *rec, out_);
    if (next_) next_->gasPeakAlarms();
}

void AlarmSteps::calcAndAndAlarms() {
    if (CMVXData* rec = doc_.Record(doc_.RecordCount))
        JudgeCalcAlarms(doc_, *rec, out_);
    if (next_) next_->calcAndAndAlarms();
}

void AlarmSteps::trendHostAndPlcValues() {
    if (CMVXData* rec = doc_.Record(doc_.RecordCount))
        TrendHostAndPlcValues(doc_, *rec, out_);
    if (next_) next_->trendHostAndPlcValues();
}

void AlarmSteps::trendSerialHostValues() {
    if (CMVXData* rec = doc_.Record(doc_.RecordCount))
        TrendSerialHostValues(doc_, *rec, out_);
    if (next_) next_->trendSerialHostValues();
}

void AlarmSteps::trendAnalogOutputs() {
    if (CMVXData* rec = doc_.Record(doc_.RecordCount))
        TrendAnalogOutputs(doc_, *rec, out_);
    if (next_) next_->trendAnalogOutputs();
}

// No record is fetched here: the check reads the reply buffer and looks up records itself, just
// for the elapsed time.
void AlarmSteps::checkAnalyserProtection() {
    AcqHost& host = State(doc_).env.h();
    CheckAnalyserProtection(doc_, out_, host.backgroundMassNo(), host.arCoefficient());
    if (next_) next_->checkAnalyserProtection();
}

}  // namespace acq
