/*
 * Ties the analog output boards to a Trend run. A start clears the stored record indices, looks up
 * each configured output mass among the recipe's channels, and either refuses or leaves in
 * AlarmStates the place of that mass's value in a record. The first board is checked for the
 * sensor being measured, the second for sensor 1 alone. The stop tests the recipe mode and the
 * output flags again, so they must still be those of the run when it is called.
 */
#include "acquisition/analog_start.h"

#include "acquisition/alarm_state.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"

namespace acq {

namespace {

constexpr int kTrend = 2;
constexpr int kUnitAmpere = 0, kUnitPpm = 2;

const char* const kNotFound =
    "Analog output setting conditions are not correct. Stop measurement. \nTo execute measurement, set the analog "
    "output conditions correctly or switch off the analog output.";
const char* const kSwitchedOff =
    "Analog output setting conditions are not correct. Stop measurement. \nTo execute measurement, change the mass "
    "number to be output to \"Measure\" or switch off the analog output.";

// Where a mass is among the recipe's 20 channels: its channel (0..19) and,
// when switched on, its place among the record's values (channels on are
// stored one after another). -1 channel: not found.
struct ChannelHit {
    int channel = -1;
    bool on = false;
    int recordIndex = -1;
};

// The lowest channel with the mass decides, even when it is off and a later channel has the same
// mass. `k` counts the channels on before it: with 0 and 2 on and 1 off, a mass on channel 2 gets
// recordIndex 1.
ChannelHit findMass(const CVarnixMVXDoc& doc, int mass) {
    const auto& r = doc.AppliedRecipe;
    ChannelHit hit;
    int k = 0;
    for (int c = 0; c < 20; ++c) {
        const bool on = r.channelOn[c] != 0;
        if (r.channelMass[c] == mass) {
            hit.channel = c;
            hit.on = on;
            hit.recordIndex = on ? k : -1;
            return hit;
        }
        k += on ? 1 : 0;
    }
    return hit;
}

bool ver2Active(const CVarnixMVXDoc& doc, const CVarnixMVXApp& app) {
    return doc.SensorNumber == 1 && app.AnalogOut2Ready && app.AnaOut2Flag && doc.AppliedRecipe.mode == kTrend;
}

// The sensor number indexes AnaOut directly, so its range is tested before the element is read;
// StopAnalogOutputs relies on this for its own access.
bool ver1Active(const CVarnixMVXDoc& doc, const CVarnixMVXApp& app) {
    const int n = doc.SensorNumber;
    return app.AnaOutFlag && n >= 1 && n < static_cast<int>(app.AnaOut.size()) && app.AnaOut[n].OutFlag;
}

}  // namespace

int RecordIndexOfChannel(const CVarnixMVXDoc& doc, int channel) {
    if (channel < 0 || channel >= 20 || !doc.AppliedRecipe.channelOn[channel]) return -1;
    int k = 0;
    for (int c = 0; c < channel; ++c) k += doc.AppliedRecipe.channelOn[c] ? 1 : 0;
    return k;
}

bool PrepareAnalogOutputs(CVarnixMVXDoc& doc, const CVarnixMVXApp& app, AnalogStartOutputs& out) {
    AlarmStates& st = Alarms(doc);
    // Cleared before the mode test, so that a run in another mode does not keep the indices of an
    // earlier Trend.
    st.AnalogOutIndex = -1;
    for (int& i : st.AnalogOut2Index) i = -1;
    if (doc.AppliedRecipe.mode != kTrend) return true;
    const int unit = doc.AppliedRecipe.trendYAxisUnit;

    const int n = doc.SensorNumber;
    if (n >= 1 && n < static_cast<int>(app.AnaOut.size()) && app.AnaOut[n].OutFlag) {
        const ChannelHit hit = findMass(doc, app.AnaOut[n].OutMassNo);
        if (hit.channel < 0) {
            out.refuse(kNotFound);
            return false;
        }
        if (!hit.on) {
            out.refuse(kSwitchedOff);
            return false;
        }
        st.AnalogOutIndex = hit.recordIndex;
        if (unit == kUnitPpm) {
            out.refuse("The vertical axis unit is set to [ppm]. Stop measurement. \nTo execute measurement, set the "
                       "vertical axis unit to [A] or [Pa] or switch off the analog output.");
            return false;
        }
    }

    if (!ver2Active(doc, app)) return true;
    bool matched = false;
    for (int ch = 1; ch <= 4; ++ch) {
        if (!app.AnaOut2Ch[ch].OutFlag) continue;
        const ChannelHit hit = findMass(doc, app.AnaOut2Ch[ch].OutMassNo);
        // Unlike on the first board, a mass missing from the recipe does not refuse the start: the
        // channel just keeps -1.
        if (hit.channel < 0) continue;
        if (!hit.on) {
            out.refuse(kSwitchedOff);
            return false;
        }
        matched = true;
        // CH1..CH4 carry values (board channels 0..3); the status level has
        // board channel 4 of its own.
        st.AnalogOut2Index[ch - 1] = hit.recordIndex;
    }
    if (unit != kUnitAmpere) {
        if (matched) {
            const int pu = app.PressUnit;
            const char* name = unit == kUnitPpm ? "ppm" : pu == 0 ? "Pa" : pu == 1 ? "Torr" : "mbar";
            out.refuse(std::string("The vertical axis unit is set to [") + name +
                       "]. Stop measurement. \nTo execute measurement, set the vertical axis unit to [A] or switch "
                       "off the analog output.");
            return false;
        }
        // Reached when no channel matched: Yes goes on with all four indices at -1, No refuses the
        // start.
        if (!out.askYesNo("[A] is not chosen.An analog output is not performed.")) return false;
    }
    // Written after the last check, so a refused start sends nothing to the board.
    out.writeDigitalOutput(1, 0);
    out.outputStatusLevel(4, 4);
    return true;
}

void StopAnalogOutputs(CVarnixMVXDoc& doc, const CVarnixMVXApp& app, AnalogStartOutputs& out) {
    if (doc.AppliedRecipe.mode != kTrend) return;
    if (ver1Active(doc, app)) out.outputZero(app.AnaOut[doc.SensorNumber].OutCHNo);
    if (ver2Active(doc, app)) {
        // The settings count from 1 and the board from 0: CH3 zeroes board channel 2.
        for (int ch = 1; ch <= 4; ++ch)
            if (app.AnaOut2Ch[ch].OutFlag) out.outputZero2(ch - 1);
        out.outputStatusLevel(4, 3);
        out.writeDigitalOutput(0, 0);
    }
}

}  // namespace acq
