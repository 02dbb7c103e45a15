// Calibration replies into records and the steps of the SEM sensitivity
// calibration run: settling, the FC phase, the switch to the SEM and the
// SEM voltage adjustment of both methods, with the end of the run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/acquisition.h"
#include "acquisition/calibration.h"
#include "acquisition/reply_values.h"
#include "app/sem_command.h"
#include "document/history_files.h"
#include "document/varnix_doc.h"
#include "recipes/recipe_record.h"
#include "sensorlink/connect/doc_commands.h"

namespace acq {
namespace {

// Value 0 of a calibration record is the ion current, value 1 the total pressure.
constexpr int kValues = 2;
constexpr const char* kCollectorSelect = "コレクター選択";
constexpr const char* kSemSetting = "SEM voltage setting";

// The context of one reply, built anew by processCalibration; what must last between replies is in
// `cal` and the document. `alive` is a shared copy, so gone() can still be asked after a window or
// link call that may have ended the document. Once it returns true, `doc`, `st` and `cal` must not
// be touched.
struct CalRun {
    CVarnixMVXDoc& doc;
    AcqState& st;
    CalibrationRun& cal;
    AcqEnv env;
    std::shared_ptr<bool> alive;
    bool semGain;

    bool gone() const { return !*alive; }
    sensorconnect::DocCommandOps* ops() const {
        return doc.Extension<sensorconnect::DocCommandOpsHolder>().Ops.get();
    }
    void send(const std::string& command, const std::string& name) const {
        if (auto* o = ops())
            o->SendCommand(command, name);
    }
    bool mode2() const { return doc.SensorTypeCopy.commandMode == 2; }
    int low() const { return doc.SensorTypeCopy.semSettingLow; }
    int high() const { return doc.SensorTypeCopy.semSettingHigh; }
    void sendSemSetting() const {
        send(SemSettingCommand(doc.SensorTypeCopy, doc.SemVoltageSetting), kSemSetting);
    }
    // A command of a step: false when the unit refused it, which has then
    // ended the run (see refused()).
    bool sendStep(const std::string& command, const std::string& name);
    const CMVXData* rec(int i) const { return doc.Record(i); }
    // A missing record reads as 0, and mean() still divides by the full count, so a gap lowers the
    // mean.
    float value(int i, int k) const {
        const CMVXData* r = rec(i);
        return r ? r->Value(k) : 0.0f;
    }
    // Mean of value `k` over the `count` records ending at `last`.
    float mean(int last, int count, int k) const {
        double s = 0;
        // With last 7 and count 5 this reads records 3 to 7.
        for (int i = last - count + 1; i <= last; ++i) s += value(i, k);
        return static_cast<float>(s / count);
    }
};

int headFamilyOf(const CVarnixMVXDoc& doc) {
    // One byte longer than the name field and zero-filled, so the text is terminated even when the
    // name fills its field.
    char name[sizeof doc.SensorTypeCopy.name + 1] = {};
    std::memcpy(name, doc.SensorTypeCopy.name, sizeof doc.SensorTypeCopy.name);
    return recipes::headFamilyFromName(name);
}

// The end of a run: the report of the window; the state is final before it
// shows, so a reply arriving meanwhile changes nothing.
void report(CalRun& r, bool success, const char* text, bool plainBox) {
    r.cal.ended = true;
    r.env.w().reportCalibrationEnd(success, text, plainBox);
}

// The failure end once the measurement is stopped: the SEM goes back to the
// setting the run started with.
void endAsFailure(CalRun& r) {
    report(r, false, kCalibrationFailure, false);
    if (r.gone()) return;
    r.env.h().clearRequestBusy(r.doc.SensorNumber);
    // Restored before sending, because sendSemSetting takes its value from the document.
    r.doc.SemVoltageSetting = GetSavedSemSetting(r.doc);
    r.sendSemSetting();
}

void failure(CalRun& r) {
    // Set before the stop, so that runStep ignores a reply handled while the measurement is being
    // switched off.
    r.cal.ended = true;
    r.env.w().switchMeasurement(false);
    if (r.gone()) return;
    endAsFailure(r);
}

void success(CalRun& r, int last) {
    CVarnixMVXDoc& doc = r.doc;
    CalibrationRun& cal = r.cal;
    cal.ended = true;
    r.env.w().switchMeasurement(false);
    if (r.gone()) return;
    const double unit = UnitFactor(doc.PressureUnit);
    double commandValue;
    if (!r.semGain) {
        // Reference-gas method: the mean of the last four currents, times the pressure unit's
        // factor, is set against the recipe's pressure. For index 12 these are records 9 to 12.
        cal.measuredValue = static_cast<float>(r.mean(last, 4, 0) * unit);
        cal.referenceValue = doc.AppliedRecipe.calibrationPressure;
        cal.sensitivityFactor = cal.referenceValue / cal.measuredValue;
        commandValue = cal.sensitivityFactor;
    } else {
        cal.semCurrent = r.mean(last, 5, 0);
        cal.semPressure = r.mean(last, 5, 1);
        cal.measuredValue = static_cast<float>(cal.semCurrent * unit);
        cal.referenceValue = cal.semPressure;
        cal.sensitivityFactor = cal.semPressure / cal.measuredValue;
        // The command takes the plain ratio of pressure to SEM current, while sensitivityFactor
        // above also holds the unit factor through measuredValue.
        commandValue = static_cast<double>(cal.semPressure) / cal.semCurrent;
        auto& h = doc.Extension<doc::HeCalibHistory>();
        h.FcIonCurrent = cal.fcCurrent;
        h.FcPressure = cal.fcPressure;
        h.SemIonCurrent = cal.semCurrent;
        h.SemPressure = cal.semPressure;
    }
    std::string command;
    // A factor the command cannot carry (no current, or below 1) is no
    // success: the sensor would keep a factor nobody set.
    if (!SemFactorCommand(commandValue, command)) {
        endAsFailure(r);
        return;
    }
    auto* ops = r.ops();
    // The new sensitivity is passed on below only if the unit took this command; without a link it
    // counts as not accepted.
    const bool accepted = ops && ops->SendCommand(command, "Setting the SEM sensitivity factor");
    if (r.gone()) return;
    if (accepted)
        r.env.h().setSemSensitivity(doc.SensorNumber, cal.referenceValue, cal.measuredValue);
    doc.UpdateAllViews();
    if (r.semGain)
        doc.WriteAdjustBySemGainLog();
    else
        doc.WriteAdjustLog();
    report(r, true, kCalibrationSuccess, false);
    if (r.gone()) return;
    r.env.h().clearRequestBusy(doc.SensorNumber);
}

// A command of the run the unit refused: the run ends as failed through the
// window's one end of a run (the unit stopped first, the SEM setting the run
// began with, the SEM collector, the plant told); the refusal's box once the
// reply is done with, the only box of it.
bool CalRun::sendStep(const std::string& command, const std::string& name) {
    // Without a link the command counts as accepted and the run goes on. After a false the run is
    // already over and the document may be gone, so callers return at once.
    auto* o = ops();
    if (!o)
        return true;
    std::string box;
    if (o->SendStepCommand(command, name, box))
        return true;
    if (gone())
        return false;
    env.w().endCalibrationRun(CalibrationEnd::Refused);
    if (gone())
        return false;
    cal.ended = true;
    if (!box.empty())
        env.w().reportBox(box, "Communication error", doc::BoxOk | doc::BoxIconStop | doc::BoxTaskModal);
    return false;
}

// AtLimit means that nothing was sent and the setting is unchanged, so the caller has to end the
// run. Refused means that sendStep has already ended it, and calling failure() as well would
// report a second end.
enum class SemStep { Sent, AtLimit, Refused };

// Steps the SEM setting towards the target.
SemStep stepSem(CalRun& r, bool raise, bool bigStep, int bigUnits, int smallUnits) {
    int& s = r.doc.SemVoltageSetting;
    if (raise) {
        if (s >= r.high()) return SemStep::AtLimit;
        // Command mode 2 moves by several units, cut off at the limit; other modes move by 1. From
        // 95 with a high limit of 100, a big step of 10 gives 100, and the next raise returns
        // AtLimit.
        s = r.mode2() ? std::min(s + (bigStep ? bigUnits : smallUnits), r.high()) : s + 1;
    } else {
        if (s <= r.low()) return SemStep::AtLimit;
        s = r.mode2() ? std::max(s - (bigStep ? bigUnits : smallUnits), r.low()) : s - 1;
    }
    if (!r.sendStep(SemSettingCommand(r.doc.SensorTypeCopy, s), kSemSetting))
        return SemStep::Refused;
    // Counting starts again, so the next adjustment waits for replies measured at the new setting.
    r.cal.replyCounter = 0;
    return SemStep::Sent;
}

void stepReferenceGas(CalRun& r, int index) {
    CalibrationRun& cal = r.cal;
    // Waits until five records of the SEM phase exist: with semPhaseStart 20 the first test is at
    // index 24, over records 20 to 24.
    if (index > cal.semPhaseStart + 3) {
        const double target = r.doc.AppliedRecipe.calibrationCurrent;
        bool inside = true;
        for (int i = index - 4; i <= index; ++i) {
            const double v = r.value(i, 0);
            // Each of the five currents must be within 15 % of the target; a good mean alone does
            // not end the run.
            inside = inside && v >= 0.85 * target && v <= 1.15 * target;
        }
        if (inside) {
            success(r, index);
            return;
        }
        // A step leaves the counter at 1 after the increment at the end, so the fifth reply after
        // it is the first to get here with 5. The mean then covers only records taken since that
        // step.
        if (cal.replyCounter > 4) {
            // The step is big when the mean is off by a factor of ten or more. For a target of
            // 1e-6, a mean of 5e-8 raises by 10 units and one of 5e-7 by 1, in command mode 2.
            const double m = r.mean(index, 5, 0);
            const SemStep step = target > m ? stepSem(r, true, target >= 10 * m, 10, 1)
                                            : stepSem(r, false, m >= 10 * target, 10, 1);
            if (step == SemStep::AtLimit) {
                failure(r);
                return;
            }
            if (step == SemStep::Refused || r.gone()) return;
        }
    }
    ++cal.replyCounter;
}

void stepSemGain(CalRun& r, int index) {
    CalibrationRun& cal = r.cal;
    // Counts before testing, so gains are judged on the fifth reply after the phase began or the
    // setting last moved, and all five records belong to the present setting.
    if (++cal.replyCounter < 5) return;
    const double target = r.doc.AppliedRecipe.semGain;
    double gains[5];
    bool inside = true;
    double sum = 0;
    for (int k = 0; k < 5; ++k) {
        // Gain is the SEM current over the FC mean kept from step 10; the zero test avoids a
        // division by zero.
        gains[k] = cal.fcCurrent != 0 ? r.value(index - 4 + k, 0) / cal.fcCurrent : 0.0;
        inside = inside && gains[k] >= 0.85 * target && gains[k] <= 1.15 * target;
        sum += gains[k];
    }
    if (inside) {
        success(r, index);
        return;
    }
    // Here a factor of two decides the step size: for a target of 1000, a mean gain of 400 raises
    // by 50 units and one of 600 by 20.
    const double d = sum / 5;
    const SemStep step =
        target > d ? stepSem(r, true, target >= 2 * d, 50, 20) : stepSem(r, false, d >= 2 * target, 50, 20);
    if (step == SemStep::AtLimit) failure(r);
}

// Handles one step per reply: a new CalibrationStepCounter takes effect with the next reply. The
// order is 0, 5 (settling), 10 (FC), 20 (switch), 30 (waiting), 40 (SEM adjustment).
void runStep(CalRun& r, int index, double elapsed) {
    CVarnixMVXDoc& doc = r.doc;
    CalibrationRun& cal = r.cal;
    if (cal.ended) return;
    switch (doc.CalibrationStepCounter) {
    case 0:
        doc.CalibrationStepCounter = 5;
        break;
    case 5:
        if (elapsed >= 5.0) {
            doc.CalibrationStepCounter = 10;
            cal.replyCounter = 0;
        }
        break;
    case 10:
        // The counter was zeroed on leaving step 5, so the FC means are taken once, over the five
        // records of this step.
        if (++cal.replyCounter == 5 && index >= 4) {
            cal.fcCurrent = r.mean(index, 5, 0);
            cal.fcPressure = r.mean(index, 5, 1);
            // A zero pressure gives ratio 0, which ends the run as low FC sensitivity.
            const double ratio = cal.fcPressure != 0 ? cal.fcCurrent / cal.fcPressure : 0.0;
            if (ratio > FcSensitivityLimit(doc.SensorTypeNumber, headFamilyOf(doc))) {
                doc.CalibrationStepCounter = 20;
            } else {
                // Does not go through failure(): no step has moved the SEM setting yet, so only
                // the collector is switched back, after a message of its own.
                cal.ended = true;
                r.env.w().switchMeasurement(false);
                if (r.gone()) return;
                report(r, false, kLowFcSensitivity, true);
                if (r.gone()) return;
                r.send("SS", kCollectorSelect);
            }
        }
        break;
    case 20:
        // The collector is selected before the high voltage goes on. A refusal returns with the
        // step unchanged, since sendStep has ended the run.
        if (!r.sendStep("SS", kCollectorSelect)) return;
        if (r.gone()) return;
        if (!r.sendStep("S1", "SEM H.V. ON")) return;
        if (r.gone()) return;
        r.env.w().setSemLamp(1);
        r.env.w().semSwitchedOn();
        cal.switchTime = elapsed;
        doc.CalibrationStepCounter = 30;
        break;
    case 30:
        // Measured from the switch: switched at 9.5 s, the wait ends with the first reply later
        // than 11.5 s.
        if (elapsed > cal.switchTime + 2.0) {
            doc.CalibrationStepCounter = 40;
            cal.replyCounter = 0;
            // This reply's record still belongs to the wait, so the SEM phase starts with the next
            // one.
            cal.semPhaseStart = index + 1;
        }
        break;
    case 40:
        if (r.semGain)
            stepSemGain(r, index);
        else
            stepReferenceGas(r, index);
        break;
    default:
        break;
    }
}

void processCalibration(CVarnixMVXDoc& doc, bool semGain) {
    AcqState& st = State(doc);
    CalRun r{doc, st, Calibration(doc), st.env, st.alive, semGain};
    const int sensor = doc.SensorNumber;
    if (st.lastReplyLength && st.lastReplyLength < 127) {
        // Too short to hold the T.P. field: nothing to read.
        r.env.h().clearRequestBusy(sensor);
        return;
    }
    int n = doc.RecordCount;
    // At the record limit no allocation is tried; a full list and a failed allocation both lead to
    // one reset and one more attempt.
    bool full = n >= doc::kMaxLiveRecords || !r.env.f().allocateRecord(doc, n, kValues);
    if (full) {
        doc.SplitSwitchFlag = 1;
        r.env.f().resetForNewMeasurement(doc);
        if (r.gone()) return;
        // Read again, because the reset may have changed the count and the old index would no
        // longer fit.
        n = doc.RecordCount;
        if (!r.env.f().allocateRecord(doc, n, kValues)) {
            doc.SplitSwitchFlag = 0;
            r.env.w().switchMeasurement(false);
            if (r.gone()) return;
            r.env.w().reportBox("Free memory is insufficient. Stop measurement.", "Insufficient memory error",
                                 doc::BoxIconStop | doc::BoxTaskModal);
            return;
        }
    }
    doc.SplitSwitchFlag = 0;
    CMVXData* rec = doc.Record(n);
    if (!rec || rec->ValueCount() < kValues) {
        r.env.h().clearRequestBusy(sensor);
        return;
    }
    rec->TimeStamp = doc.ReplyTime.load();
    const std::uint32_t tick = doc.RequestTick.load();
    if (n == 0) {
        // The clock starts at the first record's tick; the waits in steps 5 and 30 compare against
        // the seconds counted from here.
        st.measurement.restart(tick);
        rec->ElapsedSeconds = 0.0;
        doc.CalibrationStepCounter = 0;
        r.cal = CalibrationRun{};
    } else {
        rec->ElapsedSeconds = st.measurement.advance(tick);
    }
    const float current = static_cast<float>(ParseCurrent5(doc.ReplyBuffer + 3));
    const float tp = ConvertTotalPressure(doc, r.env.h().tpCoefficient(sensor), doc.ReplyBuffer + 123);
    // Values that are not finite are stored as 0, since one NaN would spoil every mean that covers
    // this record.
    rec->Values()[0] = std::isfinite(current) ? current : 0.0f;
    rec->Values()[1] = std::isfinite(tp) ? tp : 0.0f;
    doc.CurrentValues[401] = rec->Values()[1];
    // Runs before RecordCount is raised; the steps reach the new record through its index `n`.
    runStep(r, n, rec->ElapsedSeconds);
    if (r.gone()) return;
    // A stop inside the step may have reset the list; count the record only
    // while it is still the list's newest.
    if (doc.Record(n) == rec && doc.RecordCount == n)
        ++doc.RecordCount;
    r.env.h().clearRequestBusy(sensor);
}

}  // namespace

CalibrationRun& Calibration(CVarnixMVXDoc& doc) { return doc.Extension<CalibrationRun>(); }

void ProcessCalibrationData(CVarnixMVXDoc& doc) { processCalibration(doc, false); }
void ProcessCalibrationBySemGain(CVarnixMVXDoc& doc) { processCalibration(doc, true); }

bool SemFactorCommand(double value, std::string& command) {
    if (!std::isfinite(value) || value < 1.0)
        return false;
    char text[64];
    std::snprintf(text, sizeof text, "%.5e", value);
    const char* plus = std::strchr(text, '+');
    if (!plus || std::strlen(text) < 4)
        return false;
    // atoi drops the leading zero of the exponent: 5000 prints as 5.00000e+03 and gives "CD15003".
    // Digits after the third are cut, not rounded, so 1239 gives "CD11233".
    const int exponent = std::atoi(plus + 1);
    command = std::string("CD1") + text[0] + text[2] + text[3] + std::to_string(exponent);
    return true;
}

double FcSensitivityLimit(int sensorType, int headFamily) {
    const bool listed = sensorType == 1 || sensorType == 3 || sensorType == 5 || sensorType == 9;
    return !listed && headFamily == 3 ? 1e-7 : 1e-8;
}

}  // namespace acq
