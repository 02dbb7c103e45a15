#pragma once
// The document's entrance for sensor replies: the byte-sum and status
// checks, the dispatch by measurement mode and the processors that turn a
// good Scan, Trend, He-leak or Analog reply into the document's next record.
// Everything runs on the main window thread; the services around the
// document come from acq_env.h (SetAcqEnv).
#include "acquisition/acq_env.h"

class CVarnixMVXDoc;

namespace acq {

inline constexpr const char* kSumFormatText = "Abnormal Formula (SUM format 0)";

// 0 good sum, -1 bad sum (the reply in the document's buffer, `length` bytes).
int CheckReplySum(CVarnixMVXDoc& doc, int length);
// -1 bad sum; 0 good (always with sumOnly 1); 1 good but the sensor reports
// trouble. Keeps the T.P. setpoint lamp, state and PLC bit 6 in step.
int CheckDataReply(CVarnixMVXDoc& doc, int length, int sumOnly);
// Degas emission current of a degas reply; always 1.
int ProcessDegasReply(CVarnixMVXDoc& doc);
// Processes a checked data reply by the document's measurement mode.
void ProcessReceivedData(CVarnixMVXDoc& doc);

int ProcessScanData(CVarnixMVXDoc& doc);
void ProcessTrendData(CVarnixMVXDoc& doc);
void ProcessAnalogData(CVarnixMVXDoc& doc);

// Degas emission current of the last degas reply (mA).
float DegasCurrent(CVarnixMVXDoc& doc);
// T.P. setpoint state (0 off, 1 on); the sensor window clears it.
int TpSetpointState(CVarnixMVXDoc& doc);
void ClearTpSetpointState(CVarnixMVXDoc& doc);
// SEM interlock tripped (1): set by the reply processing before it stops the
// measurement; the sensor window's stop acknowledgement reports and clears
// it, and a start request clears it.
int SemInterlockState(CVarnixMVXDoc& doc);
void ClearSemInterlockState(CVarnixMVXDoc& doc);
// Set by the host data link after it changed the PC clock: the next reply
// starts a new record list.
void RequestNewFile(CVarnixMVXDoc& doc);

// The start steps of a measurement that reply processing depends on: the
// remote-start latch (Scan with the plant Scan outputs, or Trend), and for
// Trend the pending background flag and the Trend cycle time. Returns the
// cycle time in ms (0 outside Trend).
int PrepareMeasurementStart(CVarnixMVXDoc& doc, bool scanPlcEnabled, int backgroundMassNo);
// The step time of a recipe's step-time byte (ms).
int TrendStepTimeMs(int code);
int TrendCycleTimeMs(CVarnixMVXDoc& doc);

// ---- sensor-head operations -------------------------------------------------
// SEM voltage of the document's SEM setting from the type's two calibration
// points (S1 = S2 gives V1).
int GetSemVoltage(const CVarnixMVXDoc& doc);
void SaveSemSetting(CVarnixMVXDoc& doc);
int GetSavedSemSetting(CVarnixMVXDoc& doc);
// DAC-step to m/z table of the Analog sweep; `count` becomes the end step
// (unchanged when nothing was filled). `axis` holds `capacity` entries.
void BuildMassAxis(const CVarnixMVXDoc& doc, int analogUpperLimit, float* axis, int capacity, int& count);

}  // namespace acq
