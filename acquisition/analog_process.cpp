// Analog replies into the sweep buffer and the stored sweeps, and the small
// sensor-head operations of the document.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "acquisition/acquisition.h"
#include "acquisition/reply_values.h"
#include "document/varnix_doc.h"

namespace acq {

void ProcessAnalogData(CVarnixMVXDoc& doc) {
    AcqState& st = State(doc);
    const AcqEnv env = st.env;
    const auto alive = st.alive;
    const char* reply = doc.ReplyBuffer;
    if (st.lastReplyLength && st.lastReplyLength != 233) {
        env.h().clearRequestBusy(doc.SensorNumber);
        return;
    }
    // Start position: four decimal digits; anything else counts as 0.
    unsigned p = 0;
    for (int i = 3; i < 7; ++i) {
        if (reply[i] < '0' || reply[i] > '9') { p = 0; break; }
        p = p * 10 + unsigned(reply[i] - '0');
    }
    if (doc.AppliedRecipe.dataSave == 1)
        doc.AppliedRecipe.dataSave = 0;  // an Analog run never asks before saving
    if (doc.CurrentSweep.size() < std::size_t(doc::kAnalogSweepSize))
        doc.CurrentSweep.resize(doc::kAnalogSweepSize, 0.0f);
    if (doc.MeasuringSweep.size() < std::size_t(doc::kAnalogSweepSize))
        doc.MeasuringSweep.resize(doc::kAnalogSweepSize, 0.0f);

    if (doc.AppliedRecipe.dataSave == 0 && p < st.analogPosition) {
        const int limit = env.h().analogScanMax();
        if (limit != 0 && st.analogSweeps == limit) {
            env.w().switchMeasurement(false);
            return;
        }
        doc.AnalogAppendFlag = 0;
        // Saving the finished sweep names its file in the title; the window
        // goes on saying that it measures until the stop.
        const std::string title = doc.Title();
        const std::string failure = env.f().autoSaveAnalogSweep(doc);
        if (!*alive)
            return;
        doc.SetTitle(title);
        if (!failure.empty())
            env.w().reportBox(failure, "File save error",
                              doc::BoxOk | doc::BoxIconExclamation | doc::BoxTaskModal);
        auto block = std::unique_ptr<doc::AnalogSweep>(new (std::nothrow) doc::AnalogSweep);
        if (block) {
            std::memcpy(block->Value, doc.MeasuringSweep.data(), sizeof block->Value);
            doc.AnalogBlocks.push_back(std::move(block));
            ++doc.AnalogBlockCount;
        }
        std::fill(doc.MeasuringSweep.begin(), doc.MeasuringSweep.end(), 0.0f);
        ++st.analogSweeps;
    }
    st.analogPosition = p == 0 ? 0 : p - 1;
    for (int i = 0; i < 20; ++i) {
        const unsigned at = st.analogPosition + unsigned(i);
        // Points past the 8,192 samples of a sweep are dropped.
        if (at >= unsigned(doc::kAnalogSweepSize))
            break;
        const float v = static_cast<float>(ParseCurrent5(reply + 7 + 11 * i + 1));
        doc.CurrentSweep[at] = v;
        doc.MeasuringSweep[at] = v;
    }
    env.h().clearRequestBusy(doc.SensorNumber);
    if (env.w().massCalibrationStep() == 50) {
        // The sweep's last block starts at the type's highest mass, whatever
        // length (value 4) the sweep was sent with.
        const int last = doc.SensorTypeCopy.maxMass;
        if (st.analogPosition == unsigned(std::max(0, (last - 1) * 20))) {
            int& sweeps = env.w().massCalibrationSweeps();
            if (++sweeps >= 3)
                env.w().switchMeasurement(false);
        }
    }
}

int GetSemVoltage(const CVarnixMVXDoc& doc) {
    const std::int64_t s1 = doc.SensorTypeCopy.semSettingLow, v1 = doc.SensorTypeCopy.semVoltLow;
    const std::int64_t s2 = doc.SensorTypeCopy.semSettingHigh, v2 = doc.SensorTypeCopy.semVoltHigh;
    if (s1 == s2)
        return static_cast<int>(v1);
    // Volts per setting step as a whole number first: every reader of the
    // voltage (headers, panels, host) shows the same grid the panel steps on.
    const std::int64_t slope = (v2 - v1) / (s2 - s1);
    return static_cast<int>(v1 + slope * (doc.SemVoltageSetting - s1));
}

void SaveSemSetting(CVarnixMVXDoc& doc) { State(doc).savedSemSetting = doc.SemVoltageSetting; }
int GetSavedSemSetting(CVarnixMVXDoc& doc) { return State(doc).savedSemSetting; }

void BuildMassAxis(const CVarnixMVXDoc& doc, int analogUpperLimit, float* axis, int capacity, int& count) {
    auto dac = [&](int m) { return doc.CalibrationTable[std::clamp(m, 1, doc::kMaxMassNumber)].DacValue; };
    const int first = std::clamp<int>(doc.AppliedRecipe.analogFirstMass, 1, doc::kMaxMassNumber);
    const int last = std::clamp<int>(doc.AppliedRecipe.analogLastMass, 1, doc::kMaxMassNumber);
    const int l = analogUpperLimit;
    const int end = std::min(l, dac(last) / 20 + 1) * 20;
    const int start = std::min(l, dac(first) / 20 + 1) * 20 - 20;
    if (start >= end)
        return;
    for (int i = std::max(start, 0); i < end && i < capacity; ++i) {
        double x;
        if (i < dac(2)) {
            x = dac(2) == dac(1) ? 2.0 : 1.0 + double(i - dac(1)) / double(dac(2) - dac(1));
        } else if (i > dac(399)) {
            x = dac(399) == dac(400) ? 399.0 : 400.0 - double(dac(400) - i) / double(dac(400) - dac(399));
        } else {
            int k = 1;
            while (k < 399 && dac(k + 1) <= i) ++k;
            x = dac(k + 1) == dac(k) ? k + 1.0 : k + double(i - dac(k)) / double(dac(k + 1) - dac(k));
        }
        axis[i] = x < 0 ? 0.0f : static_cast<float>(x);
    }
    count = std::min(end, capacity);
}

}  // namespace acq
