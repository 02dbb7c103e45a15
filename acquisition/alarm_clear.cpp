/*
 * Takes partial pressure alarms back on request: puts out relay and lamp, zeroes the document's
 * alarm states and reports the change through AlarmOutputs. Trend and Scan each have a function
 * over their own tables, but both read `which` alike: 0 clears errors and warnings, 1 errors only,
 * 2 warnings only. A third function resets one end-of-step condition with its reference values and
 * saved files, and sends no relay command itself.
 */
#include <algorithm>

#include "acquisition/alarm_state.h"

namespace acq {
namespace {

constexpr int kLastRow = 22;
constexpr int kLastScanRow = 302;
constexpr int kMaxScanPlcChannels = 300;

// Relay off, lamp unlit, flag cleared; the relay stays as it is while the
// document's commands are suspended (the link cannot carry them).
template <class Lamp>
void outputOff(CVarnixMVXDoc& doc, AlarmOutputs& out, const char* command, const char* name, Lamp lamp) {
    if (!doc.CommandsSuspendedFlag.load())
        out.sendCommand(doc, command, name);
    lamp();
}

// The kind handed to the event writers: 1 gives -1, 2 gives -2 and anything else, 0 included,
// gives -3, which is also the kind an end-of-step reset reports.
int clearKind(int which) { return which == 1 ? -1 : which == 2 ? -2 : -3; }

}  // namespace

void ClearTrendPressureAlarms(CVarnixMVXDoc& doc, AlarmOutputs& out, int which, int reason) {
    AlarmStates& st = Alarms(doc);
    const int sensor = doc.SensorNumber;
    const bool multi = out.multiAlarmFlag();
    const bool steps = !multi && doc.MeasurementMode == 2 && (out.plcFlag() || out.tolimarFlag());
    // What a state column means depends on the operation. With steps, columns 0 and 1 hold
    // warnings and 2 and 3 errors; otherwise 1 and 2 hold warnings and 0 and 3 errors. Mixing the
    // two layouts would clear a warning on an errors-only request.
    const int errCols[2] = {steps ? 2 : 0, 3};
    const int warnCols[2] = {steps ? 0 : 1, steps ? 1 : 2};
    // Multi alarms spread over the sets from IdleSet to AveSet, so all of these are searched and
    // cleared; otherwise SingleSet alone is used.
    const int first = multi ? IdleSet : SingleSet, last = multi ? AveSet : SingleSet;

    auto anyFlag = [&](bool error) {
        for (int s = first; s <= last; ++s)
            if (error ? st.Sets[s].errorOutput() : st.Sets[s].warningOutput()) return true;
        return false;
    };
    auto clearFlags = [&](bool error) {
        for (int s = first; s <= last; ++s) (error ? st.Sets[s].errorOutput() : st.Sets[s].warningOutput()) = 0;
    };
    auto clearColumns = [&](const int (&cols)[2], bool rewrite, int selector) {
        for (int row = 1; row <= kLastRow; ++row) {
            for (int s = first; s <= last; ++s)
                for (int c : cols) st.Sets[s].zero(row, c);
            // With `which` 0 the rows are not rewritten one by one; the single clearChannelAlarms
            // call further down takes their place.
            if (!rewrite) continue;
            if (multi)
                out.writeChannelStatusBits(sensor, row);
            else
                out.writeChannelAlarm(sensor, row, selector);
        }
    };

    if (which == 0 || which == 1) {
        // One command serves however many sets hold the flag. The columns below are zeroed even
        // when no flag was set and no relay had to be switched.
        if (anyFlag(true)) {
            outputOff(doc, out, "E0", "Partial pressure Error OFF", [&] { out.setErrorLamp(sensor, 0); });
            clearFlags(true);
        }
        clearColumns(errCols, which == 1, 2);
    }
    if (which == 0 || which == 2) {
        if (anyFlag(false)) {
            outputOff(doc, out, "W0", "Partial pressure warning OFF", [&] { out.setWarningLamp(sensor, 0); });
            clearFlags(false);
        }
        clearColumns(warnCols, which == 2, 1);
    }
    if (which == 0)
        out.clearChannelAlarms(sensor);
    out.writeAlarmEvent(doc, clearKind(which), reason, false, 0.0f, 0);
}

void ClearScanPressureAlarms(CVarnixMVXDoc& doc, AlarmOutputs& out, int which, int reason) {
    ScanAlarmStateTable& tab = Alarms(doc).Scan;
    const int sensor = doc.SensorNumber;
    // The PLC carries at most 300 Scan channels.
    const int channels = std::clamp(out.scanPlcChannelMax(), 0, kMaxScanPlcChannels);
    auto clearColumns = [&](int a, int b, bool rewrite, int selector) {
        // The table is cleared over all 302 rows, while the rewrite stops at the PLC's channels: a
        // configured 500 is clamped to 300, so rows 301 and 302 are zeroed without a PLC write.
        for (int row = 1; row <= kLastScanRow; ++row) {
            tab.zero(row, a);
            tab.zero(row, b);
        }
        if (rewrite)
            for (int ch = 1; ch <= channels; ++ch) out.writeScanChannelAlarm(sensor, ch, selector);
    };
    if (which == 0 || which == 1) {
        if (tab.errorOutput()) {
            outputOff(doc, out, "E0", "Partial pressure Error OFF", [&] { out.setErrorLamp(sensor, 0); });
            tab.errorOutput() = 0;
        }
        clearColumns(0, 3, which == 1, 2);
    }
    if (which == 0 || which == 2) {
        if (tab.warningOutput()) {
            outputOff(doc, out, "W0", "Partial pressure warning OFF", [&] { out.setWarningLamp(sensor, 0); });
            tab.warningOutput() = 0;
        }
        clearColumns(1, 2, which == 2, 1);
    }
    if (which == 0)
        out.clearScanChannelAlarms(sensor);
    out.writeScanAlarmEvent(doc, clearKind(which), reason);
}

void ResetEndOfStepCondition(CVarnixMVXDoc& doc, AlarmOutputs& out, int condition) {
    if (condition < recipes::EndOfStepMax || condition > recipes::EndOfStepAve)
        return;
    const int s = condition - recipes::EndOfStepMax;   // 0 MAX, 1 MIN, 2 AVE
    // The condition's place in the order gives the other numbers: for AVE, s is 2, so the reason
    // is 7 and the log set 5.
    const int reason = 5 + s, logSet = 3 + s;
    AlarmStateTable& tab = Alarms(doc).Sets[MaxSet + s];
    const int sensor = doc.SensorNumber;
    for (int row = 1; row <= kLastRow; ++row) {
        for (int level = 0; level < recipes::kLevels; ++level) {
            // Only a latched level (1) is cleared and reported.
            if (tab.state[row][level] != 1)
                continue;
            tab.state[row][level] = 0;
            out.writeChannelStatusBits(sensor, row);
            out.writeAlarmEvent(doc, -3, reason, false, 0.0f, logSet);
        }
        tab.state[row][4] = 0;
        // The counters go back to zero as well, so that a half-finished count from before the
        // reset cannot add to the next judgement.
        for (int c = 0; c < kAlarmStateColumns; ++c)
            tab.exceed[row][c] = tab.clear[row][c] = 0;
    }
    for (int row = 0; row < doc::kEndOfStepRows; ++row) {
        for (float& v : doc.EndOfStepReference[s][row])
            v = 0.0f;
        doc.EndOfStepDay.Value[s][row] = 0.0f;
        doc.EndOfStepDay.StepCount[s][row] = 0;
    }
    // Written only after the rows are zeroed, so that the file holds the reset values and not the
    // old ones.
    doc.WriteEndOfStepDayFile();
    if (condition == recipes::EndOfStepAve) {
        doc.EndOfStepHistory.clear();
        // A missing file is no failure: there is nothing to forget.
        doc.DeleteEndOfStepHistoryFile();
    }
}

}  // namespace acq
