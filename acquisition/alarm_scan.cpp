/*
 * Judges one Scan record mass by mass and drives the relay commands, lamps, PLC words and log
 * events from the result. Readings first update the exceed and clear counts in the document's Scan
 * table, the counts then flip levels, and the levels over all judged masses finally decide the
 * error and warning outputs. The table outlasts the call, so runs of readings build up from record
 * to record.
 */
#include <algorithm>

#include "acquisition/alarm_state.h"
#include "acquisition/reply_values.h"
#include "document/mvx_data.h"
#include "recipes/alarm_sets.h"

namespace acq {
namespace {

constexpr int kLastJudgedMass = 300;

}  // namespace

void JudgeScanAlarms(CVarnixMVXDoc& doc, const CMVXData& rec, AlarmOutputs& out) {
    AlarmStates& st = Alarms(doc);
    ScanAlarmStateTable& tab = st.Scan;
    const auto& r = doc.AppliedRecipe;
    const auto& set = r.scanAlarmSet;
    const int sensor = doc.SensorNumber;
    const int q = std::clamp(int(r.yAxisUnit), 0, recipes::kQuantities - 1);
    const int first = r.scanFirstMass;
    // Only masses the record holds a value for are judged.
    const int stored = rec.ValueCount() - ScanExtraCount(doc);
    // With first mass 10, last mass 50 and 30 stored values, hi is 10 + 30 - 1 = 39. With no
    // stored values hi falls below lo and the mass loops do nothing.
    const int lo = std::max(1, first);
    const int hi = std::min({kLastJudgedMass, int(r.scanLastMass), first + stored - 1});
    const bool errorRequest = st.ErrorStopRequest != 0, warningRequest = st.WarningStopRequest != 0;

    // With the switch off the counts freeze, but the transitions below still run on them.
    if (r.pressureWarningActive) {
        const bool scanMode = doc.MeasurementMode == 1;
        const bool gateOpen = !r.hostPressureCondition || out.plantTotalPressure(sensor) < r.hostPressureThreshold;
        for (int k = lo; k <= hi; ++k) {
            const float v = rec.Value(k - first);
            for (int level = 0; level < recipes::kLevels; ++level) {
                if (!set.enable[k][level]) continue;
                const float t = set.threshold[k][q][level];
                // A value that compares unordered (NaN) is not in alarm.
                const bool beyond = level <= 1 ? t >= v : v >= t;
                // Another mode or a closed pressure gate counts as a reading within limits, so
                // standing alarms can run out.
                if (scanMode && gateOpen && beyond) {
                    ++tab.exceed[k][level];
                    tab.clear[k][level] = 0;
                } else {
                    tab.exceed[k][level] = 0;
                    ++tab.clear[k][level];
                }
            }
        }
    }

    // A count below 1 would flip a level at every record.
    const int J = std::max(1, int(set.judgmentCount));
    for (int k = lo; k <= hi; ++k) {
        for (int level = 0; level < recipes::kLevels; ++level) {
            if (!set.enable[k][level]) continue;
            int& on = tab.state[k][level];
            const bool blocked = (level == 0 || level == 3) ? errorRequest : warningRequest;
            // A long enough exceed run implies a clear count of 0, so a level just raised needs J
            // readings within limits before it can drop.
            if (!on && tab.exceed[k][level] >= J && !blocked) {
                on = 1;
                out.writeScanChannelAlarm(sensor, k, 0);
                out.writeScanLevelEvent(doc, k, level, true);
            } else if (on && tab.clear[k][level] >= J && !set.keepOutput) {
                on = 0;
                out.writeScanChannelAlarm(sensor, k, 0);
                out.writeScanLevelEvent(doc, k, level, false);
            }
        }
    }

    bool error = false, warning = false;
    // Masses outside lo..hi are included, so a level still on there keeps its output on.
    for (int k = 1; k <= kLastJudgedMass; ++k) {
        error = error || tab.state[k][0] || tab.state[k][3];
        warning = warning || tab.state[k][1] || tab.state[k][2];
    }
    // Switching off follows the keep-output flag of the single real-time set.
    if (error && !tab.errorOutput() && !errorRequest) {
        out.sendCommand(doc, "E1", "Partial pressure Error ON");
        out.setErrorLamp(sensor, 1);
        tab.errorOutput() = 1;
    } else if (!error && tab.errorOutput() && !r.keepOutput) {
        // Two keep flags act here: set.keepOutput latches levels, r.keepOutput the relay and lamp.
        // With only the latter set, the levels drop and the output stays on.
        out.sendCommand(doc, "E0", "Partial pressure Error OFF");
        out.setErrorLamp(sensor, 0);
        tab.errorOutput() = 0;
    }
    if (warning && !tab.warningOutput() && !warningRequest) {
        out.sendCommand(doc, "W1", "Partial pressure warning ON");
        out.setWarningLamp(sensor, 1);
        tab.warningOutput() = 1;
    } else if (!warning && tab.warningOutput() && !r.keepOutput) {
        out.sendCommand(doc, "W0", "Partial pressure warning OFF");
        out.setWarningLamp(sensor, 0);
        tab.warningOutput() = 0;
    }
}

}  // namespace acq
