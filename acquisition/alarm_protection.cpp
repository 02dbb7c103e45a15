#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <vector>

#include "acquisition/alarm_state.h"
#include "acquisition/reply_values.h"
#include "document/mvx_data.h"
#include "recipes/recipe_record.h"
#include "sensorlink/connect/doc_commands.h"

namespace acq {
namespace {

constexpr int kPositions = 400;
constexpr int kLogCurrentWarning = 4;
constexpr int kLogDoseStop = 5;

// Kept per sensor for the run of the program, outside the documents: a
// document closed and opened again continues with the same masks and values.
struct ProtectionSensorState {
    std::uint32_t reportedMask = 0;
    std::array<float, kPositions> previous{};
};

std::map<int, ProtectionSensorState>& sensorStates() {
    static std::map<int, ProtectionSensorState> states;
    return states;
}

struct Position {
    int number;   // channel number (Trend) or l + 1 (Scan)
    int mass;
    float value;
};

}  // namespace

void ResetProtectionState() { sensorStates().clear(); }

void AlarmOutputs::stopMeasurement(CVarnixMVXDoc& doc) { State(doc).env.w().switchMeasurement(false); }

void CheckAnalyserProtection(CVarnixMVXDoc& doc, AlarmOutputs& out, int backgroundMassNo, int arCoefficient) {
    const auto& cs = doc.Extension<sensorconnect::ConnectDocState>();
    const auto& r = doc.AppliedRecipe;
    const char* reply = doc.ReplyBuffer;
    const int replyCap = int(sizeof doc.ReplyBuffer);
    std::vector<Position> positions;
    if (doc.MeasurementMode == 2 && cs.AnaPipeProtectTrend) {
        // The unit answers the channel list in the order it was sent (the
        // enabled channels by ascending mass): each channel takes the current
        // of the position holding its mass.
        const TrendPositions pos = BuildTrendPositions(doc);
        float current[20] = {};
        for (int k = 0; k < 20; ++k)
            if (pos.inUse[k] && k != pos.ar40) current[k] = static_cast<float>(ParseCurrent5(reply + 3 + 6 * k));
        // Under the Ar correction m/z 40 is not measured: it is m/z 36 times
        // the coefficient.
        if (pos.ar36 >= 0 && pos.ar40 >= 0)
            current[pos.ar40] = current[pos.ar36] * static_cast<float>(arCoefficient);
        float raw[20] = {};
        int background = -1;   // the last enabled channel
        for (int i = 0; i < 20; ++i) {
            if (!r.channelOn[i]) continue;
            background = i;
            if (const int k = pos.of(r.channelMass[i]); k >= 0) raw[i] = current[k];
        }
        if (r.mode == recipes::ModeTrend && cs.BackgroundFlag && backgroundMassNo != 0 && background >= 0)
            for (int i = 0; i < background; ++i) raw[i] = std::max(0.0f, raw[i] - raw[background]);
        for (int i = 0; i < 20; ++i)
            if (r.channelOn[i]) positions.push_back({i + 1, r.channelMass[i], raw[i]});
    } else if (doc.MeasurementMode == 1 && cs.AnaPipeProtectScan) {
        const int first = r.scanFirstMass, last = r.scanLastMass;
        // Positions past the previous-value table or the reply buffer are not examined.
        for (int l = 0; first + l <= last && l < kPositions && 3 + 6 * l + 5 <= replyCap; ++l)
            positions.push_back({l + 1, first + l, static_cast<float>(ParseCurrent5(reply + 3 + 6 * l))});
    } else {
        return;
    }

    ProtectionSensorState& ps = sensorStates()[doc.SensorNumber];
    double dt = 0.0;
    const bool counting = doc.RecordCount != 0;
    if (counting) {
        const CMVXData* now = doc.Record(doc.RecordCount);
        const CMVXData* before = doc.Record(doc.RecordCount - 1);
        if (now && before) dt = now->ElapsedSeconds - before->ElapsedSeconds;
    } else {
        ps.reportedMask = 0;
    }
    const bool sem = doc.CollectorSelect == 0;
    std::uint32_t warnMask = 0, stopMask = 0;
    for (const Position& p : positions) {
        float& previous = ps.previous[std::size_t(p.number - 1)];
        for (int e = 0; e < doc::kImAiRows && e < 32; ++e) {
            doc::ImAiRow& row = doc.ImAiTable[e];
            if (row.Mass == 0 || row.Mass != p.mass) continue;
            const std::uint32_t bit = 1u << e;
            if (counting)
                row.MeasurementIntegral += static_cast<float>(dt * (double(p.value) + double(previous)) * 0.5);
            const float limit = sem ? row.SemWarning : row.FcWarning;
            if (limit != 0.0f && cs.AnaPipeProtectWar) {
                if (p.value > limit) {
                    warnMask |= bit;
                    if (!(ps.reportedMask & bit))
                        out.writeAlarmEvent(doc, p.number, kLogCurrentWarning, true, p.value, 0);
                } else if (ps.reportedMask & bit) {
                    out.writeAlarmEvent(doc, p.number, kLogCurrentWarning, false, p.value, 0);
                }
            }
            if (row.MeasurementIntegral > row.OffIntegral && row.OffIntegral != 0.0f && cs.AnaPipeProtectOff) {
                stopMask |= bit;
                out.writeAlarmEvent(doc, p.number, kLogDoseStop, true, p.value, 0);
            }
        }
        previous = p.value;
    }
    const int sensor = doc.SensorNumber;
    if (warnMask != 0 && warnMask != ps.reportedMask)
        out.showProtectMessage(sensor, warnMask, 0);
    else if (warnMask == 0)
        out.closeProtectMessage(sensor);
    ps.reportedMask = warnMask;
    if (stopMask != 0) {
        State(doc).errorStopFlag = 1;
        // The stop may close the document: nothing of it is touched afterwards.
        out.stopMeasurement(doc);
        out.showProtectMessage(sensor, stopMask, 1);
    }
}

}  // namespace acq
