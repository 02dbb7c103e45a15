#pragma once
// He sensitivity calibration of a Trend measurement: once a day the
// targeted He current decays from the initial set current; at the scheduled
// hours (or on request) the SEM setting is stepped, one "SE" command per
// reply, until the m/z 4 current meets the target, and the run ends with an
// entry in the calibration log.
#include <array>

#include "document/varnix_doc.h"

class CMVXData;

namespace acq {

class AnalogStartOutputs;

// The document's He calibration runner (not kept in data files). The
// calibration state itself is the document's HeCalibrationState (0 idle,
// 1 running, 2 finished).
struct HeRunState final : doc::DocExtension {
    int CalibrateNow = 0;               // start a calibration at once
    std::array<int, 3> Counters{};      // step (1 starting, 2 initialise, 3 on: stepping), replies, spare
    int HeChannel = 0;                  // record value index of m/z 4
    // Stepping state.
    float Measured = 0.0f, PreviousMeasured = 0.0f;
    int CurrentSetting = 0, PreviousSetting = 0;
    int Direction = 0;                  // 1 raise, 2 lower
    int RetryCount = 0;
    int StepPhase = 0;
    int SettleTimeMs = 0;               // set at the measurement start
    float StartCurrent = 0.0f;
    int StartSetting = 0;
    // A run that ended at a SEM limit with its setting moved asks whether to
    // keep the new setting. Until the answer comes it still holds the unit:
    // no other run starts, so the answer applies to the run it belongs to.
    bool AnswerPending = false;
};
HeRunState& HeRun(CVarnixMVXDoc& doc);

// Whether the applied recipe can calibrate now: Trend Y axis in ion current,
// an enabled channel of mass 4 and the SEM on. `channel` becomes the index
// of that channel's value in a record (the enabled channels in order).
bool HeCalibrationReady(const CVarnixMVXDoc& doc, int& channel);

// The He calibration checks of a Trend start whose calibration is switched
// on: refused (the box shown through `out`, false) unless the Trend shows
// ion current, the SEM is on and m/z 4 is measured; otherwise the run's
// channel, the day's target and the schedule are set up for the new run.
// `pressUnit`: the program's pressure unit (0 Pa, 1 Torr, 2 mbar).
bool PrepareHeCalibrationStart(CVarnixMVXDoc& doc, int pressUnit, AnalogStartOutputs& out);

// The SEM setting a He calibration goes back to: `saved` when it lies in
// [lo, hi]; else, with more than one history entry, the newest entry's SEM
// voltage (kV) as a setting (|kV x 1000| for four-digit settings, else
// |kV x 100|, truncated); else the middle of the range. `corrected` tells
// that the saved setting was replaced.
int RestoredSemSetting(int saved, int lo, int hi, int historyCount, float newestKilovolts, bool fourDigits,
                       bool& corrected);

// One step on the newest record; `delay` (ms) is set when a command went out.
void StepHeCalibration(CVarnixMVXDoc& doc, const CMVXData& record, int* delay);
// reason 0 target met, 1 best point passed, 2 upper SEM limit, 3 lower SEM limit.
void EndHeCalibration(CVarnixMVXDoc& doc, int* delay, int reason);

// The document's part of the one end of a He calibration cut short (the
// sensor window's EndHeCalibration, whatever cut it): the calibration ended
// before anything is sent, the SEM setting from before it (the saved one
// through RestoredSemSetting) as the document's setting, its forced end in
// the log and the run's stepping state cleared. Returns that setting, which
// the caller sends while the unit answers.
int ForceHeCalibrationEnd(CVarnixMVXDoc& doc);

// The He calibration schedule of a Trend record (with the calibration
// switch on): the daily target, the scheduled or requested start, the
// steps and the poll period. False when the document went meanwhile.
bool RunHeCalibrationSchedule(CVarnixMVXDoc& doc, const CMVXData& record);

}  // namespace acq
