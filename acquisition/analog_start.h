#pragma once
// The analog output boards at the start and stop of a Trend measurement:
// which record value each output channel carries (kept in `AlarmStates`,
// -1 none), the refusals of a start whose output settings cannot be met,
// and the outputs zeroed at the stop.
#include <string>

class CVarnixMVXApp;
class CVarnixMVXDoc;

namespace acq {

class AnalogStartOutputs {
public:
    virtual ~AnalogStartOutputs() = default;
    // A refused start: the box ("Stop measurement", exclamation icon); the
    // caller resets the sensor window afterwards.
    virtual void refuse(const std::string& text) = 0;
    // Yes/No box with the caption "Stop measurement"; true for Yes.
    virtual bool askYesNo(const std::string& text) = 0;
    // Ver.2 board: digital output bits 0 and 1 (the polarity settings are
    // the board's business) and the status level of an output channel.
    virtual void writeDigitalOutput(int bit0, int bit1) { (void)bit0; (void)bit1; }
    virtual void outputStatusLevel(int channel, int level) { (void)channel; (void)level; }
    // 0 V on a Ver.1 channel (1..4) or a Ver.2 channel (0..3).
    virtual void outputZero(int channel) { (void)channel; }
    virtual void outputZero2(int channel0to3) { (void)channel0to3; }
};

// Where trend channel 0..19's value sits in a record (channels switched on
// are stored one after another); -1 when the channel is off.
int RecordIndexOfChannel(const CVarnixMVXDoc& doc, int channel);

// The analog-output checks of a Trend start. False refuses the start (the
// box was shown). Other modes pass untouched.
bool PrepareAnalogOutputs(CVarnixMVXDoc& doc, const CVarnixMVXApp& app, AnalogStartOutputs& out);
// 0 V on the outputs the measurement drove; status level 3 and both digital
// bits off on the Ver.2 board (sensor 1).
void StopAnalogOutputs(CVarnixMVXDoc& doc, const CVarnixMVXApp& app, AnalogStartOutputs& out);

}  // namespace acq
