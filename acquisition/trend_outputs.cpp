/*
 * Passes one Trend record on to the host table, the PLC, the serial host and the analog outputs.
 * The first entry point also fills in the record's ids, host pressure and step number and keeps
 * the door valve state. The other two only read the record, so its values must be decoded by then.
 * Alarm bits and output indices come from the document's shared alarm states as they stand at the
 * call.
 */
#include <cstdio>

#include "acquisition/alarm_state.h"
#include "document/mvx_data.h"

namespace acq {
namespace {

constexpr int kTrendMode = 2;
constexpr int kHostMillisEntries = 300000;   // entries 1..300,000 of the host table

void copyIds(CVarnixMVXDoc& doc, CMVXData& rec, AcqPlant& plant) {
    // The split-file switching rules keep the document's ids current.
    std::snprintf(rec.SubstrateText, sizeof rec.SubstrateText, "%s", doc.GlassId.c_str());
    std::snprintf(rec.LotText, sizeof rec.LotText, "%s", doc.LotId.c_str());
    rec.HostPressure = doc.RemoteModeFlag ? plant.plantTotalPressure(doc.SensorNumber) : 0.0f;
    rec.StepNumber = doc.StepNumber;
}

void writePlcValues(CVarnixMVXDoc& doc, AcqPlant& plant) {
    // Mass numbers and the unit go out only while RecordCount is still 0; the pressures follow on
    // every call.
    if (doc.RecordCount == 0) {
        plant.writeMassNumbers(doc.SensorNumber);
        plant.writeRecipeUnit(doc.SensorNumber);
    }
    plant.writePressureValues(doc.SensorNumber);
}

}  // namespace

void TrendHostAndPlcValues(CVarnixMVXDoc& doc, CMVXData& rec, AlarmOutputs& out) {
    AcqState& st = State(doc);
    AcqHost& host = st.env.h();
    AcqPlant& plant = st.env.p();
    const int sensor = doc.SensorNumber;
    AlarmStates& alarms = Alarms(doc);
    // Starts at 1 on each call; only the PLC branch below replaces it with the state it reads.
    alarms.DoorValveState = 1;
    // Entries count from 1: RecordCount 0 fills entry 1, 299,999 fills entry 300,000, and later
    // records store nothing.
    if (host.tavikFlag() && doc.RecordCount + 1 <= kHostMillisEntries)
        out.storeHostMillis(sensor, doc.RecordCount + 1);
    const int ct = host.communicationType();
    const bool linkCondition = (ct == 0 && doc.RemoteModeFlag) || (ct != 0 && doc.CommunicationFlag);
    if (host.ccLinkFlag()) {
        copyIds(doc, rec, plant);
        if (linkCondition) writePlcValues(doc, plant);
    } else if (doc.MeasurementMode == kTrendMode && host.isPlcRemoteMeasurement(sensor)) {
        copyIds(doc, rec, plant);
        if (linkCondition) writePlcValues(doc, plant);
        const int dv = out.isDoorValveOpen(sensor);
        alarms.DoorValveState = dv;
        // Alarms are cleared on a change of state only; remembering the new state keeps the next
        // record from clearing them again.
        if (dv != alarms.LastDoorValveState) {
            ClearTrendPressureAlarms(doc, out, 0, 3);
            alarms.LastDoorValveState = dv;
        }
    } else if (doc.MeasurementMode == kTrendMode && host.isTolimarRemoteMeasurement(sensor)) {
        writePlcValues(doc, plant);
    }
}

void TrendSerialHostValues(CVarnixMVXDoc& doc, const CMVXData& rec, AlarmOutputs& out) {
    if (doc.MeasurementMode != kTrendMode || !out.hostComFlag()) return;
    const int sensor = doc.SensorNumber;
    if (out.remoteComState(sensor) == 0) out.setRemoteComState(sensor, 1);
    if (out.remoteComState(sensor) == 2 || out.heCalibrationInProgress(doc)) return;
    const auto& r = doc.AppliedRecipe;
    const AlarmStateTable& tab = Alarms(doc).Sets[SingleSet];
    float values[20] = {};
    char flags[20] = {};
    int k = 0;
    for (int c = 0; c < 20; ++c) {
        if (!r.channelOn[c]) continue;
        // The record packs enabled channels without gaps, while the output keeps one slot per
        // channel. With only channels 1 and 4 on, values[0] takes Value(0) and values[3] takes
        // Value(1); the rest stay 0.
        values[c] = rec.Value(k++);
        const int row = c + 1;
        // One bit per alarm state, with table rows counting from 1: states 0 and 2 set give 1 + 4
        // = 5.
        flags[c] = char((tab.state[row][0] ? 1 : 0) | (tab.state[row][1] ? 2 : 0) | (tab.state[row][2] ? 4 : 0) |
                        (tab.state[row][3] ? 8 : 0));
    }
    out.setRemoteValues(sensor, values);
    out.setRemoteChannelFlags(sensor, flags);
}

void TrendAnalogOutputs(CVarnixMVXDoc& doc, const CMVXData& rec, AlarmOutputs& out) {
    if (doc.MeasurementMode != kTrendMode) return;
    if (out.heCalibrationOn(doc) && out.heCalibrationInProgress(doc)) return;
    const AlarmStates& st = Alarms(doc);
    // An index outside the record's values skips that output.
    auto valueAt = [&](int index, float& v) {
        if (index < 0 || index >= rec.ValueCount()) return false;
        v = rec.Value(index);
        return true;
    };
    int channel = 0;
    float v = 0;
    if (out.analogOutFlag() && out.sensorAnalogOut(doc.SensorNumber, channel) && valueAt(st.AnalogOutIndex, v))
        out.outputPressure(v, channel);
    // Only sensor 1 drives these outputs, and each of the four channels has its own value index.
    if (out.analogOut2Flag() && out.analogOut2Ready() && doc.SensorNumber == 1)
        for (int ch = 0; ch < 4; ++ch)
            if (out.analogOut2Channel(ch) && valueAt(st.AnalogOut2Index[ch], v))
                out.outputLogPressure(v, ch);
}

}  // namespace acq
