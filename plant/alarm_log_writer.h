#pragma once
// The alarm log as the alarm judgement and the clears write to it: one line
// per raised or cleared level, clear request, gas-peak or calculated-value
// alarm. The log decides itself whether a clear request writes a line (only
// when it holds an active alarm of that kind) and what the line says.
#include <string>

class CVarnixMVXDoc;

namespace plant {

class AlarmLogWriter {
public:
    virtual ~AlarmLogWriter() = default;
    // Row 1..22 (Ch1..Ch20, Ratio1, Ratio2) at level 0..3, or level 4 (ion
    // current warning) / 5 (integral limit) of the analyser protection with
    // its value; a negative row is a clear request (-1 errors, -2 warnings,
    // -3 both) whose level argument is the reason. set: 0 single set, 1 Idle,
    // 2 Process, 3..5 end of step MAX, MIN, AVE.
    virtual void WriteAlarmEvent(CVarnixMVXDoc& doc, int row, int level, bool on, float value, int set) = 0;
    // The Scan twin: mass 1..300 at level 0..3, or a clear request (-1, -2,
    // -3) with the reason as level.
    virtual void WriteScanAlarmEvent(CVarnixMVXDoc& doc, int mass, int level, bool on) = 0;
    // Lines composed by the caller ("GasPeakAlarm ...", "CalcAlarm(Upper) ...").
    virtual void WriteGasAlarmEvent(CVarnixMVXDoc& doc, bool cleared, const std::string& text) = 0;
    virtual void WriteCalcAlarmEvent(CVarnixMVXDoc& doc, bool cleared, const std::string& text) = 0;
};

}  // namespace plant
