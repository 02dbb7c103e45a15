/*
 * Checks the sum and status characters of the sensor unit's replies, and runs a received reply
 * through the processing of the current measurement mode, followed by the view updates. What must
 * outlast one reply is kept in the document's AcqState: the length stored by the check lets the
 * Scan and Trend processing refuse a reply that does not fit the recipe. Preparing a measurement
 * start clears the marks that count for one measurement.
 */
#include <cmath>

#include "acquisition/alarm_state.h"
#include "acquisition/acquisition.h"
#include "acquisition/calibration.h"
#include "acquisition/reply_values.h"
#include "document/varnix_doc.h"
#include "sensorlink/connect/doc_commands.h"

namespace acq {
namespace {

constexpr int kBarEnd = 0x7FFF;

// Keeps a history scroll bar on the record it shows while the list grows,
// or on the newest record when it stands at its end.
void followHistory(CVarnixMVXDoc& doc, AcqView& view, int bar, int& position) {
    const int n = doc.RecordCount;
    // With a single record n - 1 is zero and there is no span to place it in.
    if (n <= 1)
        return;
    if (view.scrollPosition(bar) == kBarEnd) {
        position = n - 1;
        return;
    }
    // The bar stands at the record's share of the list: position 50 of 101 records gives 16383,
    // and 16221 once there are 102.
    const double moved = static_cast<double>(position) / (n - 1) * kBarEnd;
    view.setScrollPosition(bar, static_cast<int>(moved));
}

}  // namespace

// The sum is four hex digits starting six bytes before the end and covers the bytes ahead of them.
// In a 146-byte Trend reply, bytes 0-139 are summed and compared with the digits at 140-143.
// Returns 0 when they agree, otherwise -1.
int CheckReplySum(CVarnixMVXDoc& doc, int length) {
    if (length < 7 || length > static_cast<int>(sizeof doc.ReplyBuffer))
        return -1;
    const int stated = ReadHex4(doc.ReplyBuffer + length - 6);
    return stated >= 0 && stated == ByteSum(doc.ReplyBuffer, length - 6) ? 0 : -1;
}

// Returns -1 for a bad reply, otherwise 1 or 0 by the character ten bytes before the end. With
// sumOnly at 1 the document's state is left alone.
int CheckDataReply(CVarnixMVXDoc& doc, int length, int sumOnly) {
    if (length < 10 || CheckReplySum(doc, length) != 0)
        return -1;
    if (sumOnly == 1)
        return 0;
    AcqState& st = State(doc);
    st.lastReplyLength = length;
    const AcqEnv& env = st.env;
    const char tp = doc.ReplyBuffer[length - 8];
    // tpSetpointOn remembers the last state, so lamp and alarm bit 6 are touched only on a change.
    // Switching on needs a running measurement; switching off does not.
    if (tp != '0' && !st.tpSetpointOn && doc.MeasuringFlag.load()) {
        env.w().setTpSetpointLamp(1);
        st.tpSetpointOn = 1;
        env.p().setAlarmBit(doc.SensorNumber, 6, true, 0);
    } else if (tp == '0' && st.tpSetpointOn) {
        env.w().setTpSetpointLamp(0);
        st.tpSetpointOn = 0;
        env.p().setAlarmBit(doc.SensorNumber, 6, false, 0);
    }
    return doc.ReplyBuffer[length - 10] != '0' ? 1 : 0;
}

// Characters 3-5 are tens, units and tenths: 123 reads as 12.3. A wrong sum gives 0, but the
// unit's request is released all the same.
int ProcessDegasReply(CVarnixMVXDoc& doc) {
    AcqState& st = State(doc);
    const AcqEnv& env = st.env;
    const char* r = doc.ReplyBuffer;
    if (ReadHex4(r + 14) == ByteSum(r, 14)) {
        // Digits are taken as their distance from "0", as the unit sends them.
        st.degasCurrent = static_cast<float>((r[3] - '0') * 10 + (r[4] - '0') + (r[5] - '0') * 0.1);
    } else {
        st.degasCurrent = 0.0f;
    }
    env.h().clearRequestBusy(doc.SensorNumber);
    if (!doc.DegasRequestFlag && !doc.RemoteModeFlag)
        env.v().drawDegasStatus();
    return 1;
}

void ProcessReceivedData(CVarnixMVXDoc& doc) {
    AcqState& st = State(doc);
    // Environment and alive mark are copied first: processing may stop the measurement and the
    // document may be gone afterwards, so doc and st are not touched once the mark is false.
    const AcqEnv env = st.env;
    const auto alive = st.alive;
    switch (doc.MeasurementMode) {
    case 1:
        ProcessScanData(doc);
        if (!*alive)
            return;
        followHistory(doc, env.v(), 0, doc.ScanCursorIndex);
        followHistory(doc, env.v(), 1, doc.TrendCursorIndex);
        env.v().redrawScanCurves();
        break;
    case 2:
    case 6:
        ProcessTrendData(doc);
        if (!*alive)
            return;
        if (doc.MeasurementMode == 2 && env.h().tavikFlag() && doc.RemoteModeFlag) {
            if (doc.RecordCount >= 2) {
                env.p().addHostResultLine(doc);
                followHistory(doc, env.v(), 0, doc.TrendCursorIndex);
            }
        } else {
            followHistory(doc, env.v(), 0, doc.TrendCursorIndex);
        }
        if (env.v().twoGraphTrend())
            env.v().drawTrendGraphPair();
        else
            env.v().drawTrendGraph();
        break;
    case 3:
        ProcessAnalogData(doc);
        if (!*alive)
            return;
        env.v().drawAnalogLayout();
        break;
    case 4:
        if (doc.AppliedRecipe.calibrationMethod != 0)
            ProcessCalibrationBySemGain(doc);
        else
            ProcessCalibrationData(doc);
        if (!*alive)
            return;
        env.v().updateCalibrationGraph();
        break;
    default:
        break;
    }
}

int TrendStepTimeMs(int code) {
    static const int kStep[] = {50, 100, 200, 500, 1000};
    return code >= 0 && code <= 4 ? kStep[code] : 2000;
}

// Returns the Trend cycle time in ms; other modes return 0 and leave the stored cycle time as it
// was.
int PrepareMeasurementStart(CVarnixMVXDoc& doc, bool scanPlcEnabled, int backgroundMassNo) {
    const int mode = doc.AppliedRecipe.mode;
    if ((mode == 1 && scanPlcEnabled) || mode == 2)
        doc.RemoteStartFlag = doc.RemoteModeFlag;
    // What one measurement reports once or counts starts over.
    AcqState& st = State(doc);
    st.semInterlockState = 0;
    st.sumFormatShown = false;
    st.csvFailed = false;
    st.repeatAfterSave = false;
    st.analogPosition = 0;
    st.analogSweeps = 0;
    // A lamp panel's Stop Output holds for the measurement it was given in:
    // a new measurement may raise both kinds again.
    AlarmStates& alarms = Alarms(doc);
    alarms.ErrorStopRequest = 0;
    alarms.WarningStopRequest = 0;
    if (mode != 2)
        return 0;
    const auto& cs = doc.Extension<sensorconnect::ConnectDocState>();
    if (cs.BackgroundFlag && backgroundMassNo && st.pendingBackground) {
        st.pendingBackground = 0;
        doc.UpdateAllViews();
    }
    int on = 0;
    for (int c = 0; c < 20; ++c) on += doc.AppliedRecipe.channelOn[c] != 0;
    // Eight enabled channels at speed code 1 take 8 * 100 = 800 ms.
    st.trendCycleMs = on * TrendStepTimeMs(doc.AppliedRecipe.sweepSpeed);
    return st.trendCycleMs;
}

int TrendCycleTimeMs(CVarnixMVXDoc& doc) { return State(doc).trendCycleMs; }

float DegasCurrent(CVarnixMVXDoc& doc) { return State(doc).degasCurrent; }
int TpSetpointState(CVarnixMVXDoc& doc) { return State(doc).tpSetpointOn; }
void ClearTpSetpointState(CVarnixMVXDoc& doc) { State(doc).tpSetpointOn = 0; }
int SemInterlockState(CVarnixMVXDoc& doc) { return State(doc).semInterlockState; }
void ClearSemInterlockState(CVarnixMVXDoc& doc) { State(doc).semInterlockState = 0; }
// The next Trend or He-leak record takes the request up by treating the record list as full.
void RequestNewFile(CVarnixMVXDoc& doc) { State(doc).newFileRequest = 1; }

}  // namespace acq
