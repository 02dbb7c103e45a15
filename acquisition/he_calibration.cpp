// He sensitivity calibration: the daily target, the schedule of a Trend
// measurement, the SEM steps and the end of a run with its log entry.
#include "acquisition/he_calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "acquisition/acquisition.h"
#include "acquisition/analog_start.h"
#include "app/sem_command.h"
#include "document/history_files.h"
#include "document/mvx_data.h"
#include "platform/core/clock.h"
#include "recipes/alarm_sets.h"
#include "recipes/recipe_record.h"
#include "sensorlink/connect/connect_rules.h"
#include "sensorlink/connect/doc_commands.h"

namespace acq {
namespace {

constexpr unsigned kOkCancel = 0x1;
constexpr const char* kStopCaption = "Stops He sensitivity calibration processing";
constexpr const char* kHigherLimit =
    "Higher limit of SEM voltage is reached before approaching the targeted SEM voltage value. \n"
    "Stop He sensitivity calibration processing.\n";
constexpr const char* kLowerLimit =
    "Lower limit of SEM voltage is reached before approaching the targeted SEM voltage value. \n"
    "Stop He sensitivity calibration processing.\n";
constexpr const char* kAskUpdate =
    "Press the [OK] button to update the SEM voltage to the current value.\n"
    "Press the [Cancel] button to resume the SEM voltage to that before He sensitivity calibration.";

struct He {
    CVarnixMVXDoc& doc;
    HeRunState& run;
    sensorconnect::ConnectDocState& cs;
    doc::HeCalibHistory& hist;
    AcqEnv env;
    std::shared_ptr<bool> alive;

    explicit He(CVarnixMVXDoc& d)
        : doc(d), run(HeRun(d)), cs(d.Extension<sensorconnect::ConnectDocState>()),
          hist(d.Extension<doc::HeCalibHistory>()), env(State(d).env), alive(State(d).alive) {}

    bool gone() const { return !*alive; }
    bool mode2() const { return doc.SensorTypeCopy.commandMode == 2; }
    int low() const { return doc.SensorTypeCopy.semSettingLow; }
    int high() const { return doc.SensorTypeCopy.semSettingHigh; }
    // The setting check: a setting outside the head's range comes back from
    // the log or the middle of the range.
    int checked(int setting, int retryOnCorrection) {
        const int count = std::clamp(hist.Count, 0, doc::kHeCalibLogSize);
        bool corrected = false;
        const int v = RestoredSemSetting(setting, low(), high(), count,
                                         count > 0 ? hist.Records[count - 1].SemVoltage : 0.0f, mode2(), corrected);
        if (corrected) {
            if (retryOnCorrection >= 0) run.RetryCount = retryOnCorrection;
            hist.SemCorrectedFlag = 1;
        }
        return v;
    }
    sensorconnect::DocCommandOps* ops() const { return doc.Extension<sensorconnect::DocCommandOpsHolder>().Ops.get(); }
    // One SEM step. False when the unit refused it (the calibration has
    // then ended, see refused()) or the document went meanwhile.
    bool send(int setting, int* delay) {
        doc.SemVoltageSetting = setting;
        std::string box;
        if (auto* o = ops(); o && !o->SendStepCommand(SemSettingCommand(doc.SensorTypeCopy, setting),
                                                      "SEM voltage setting", box)) {
            if (!gone())
                refused(box);
            return false;
        }
        if (gone()) return false;
        if (delay) *delay = run.SettleTimeMs + 2000;
        return true;
    }
    // A SEM step the unit refused cuts the calibration short: it ends
    // through the window's one end (the setting from before it back, its
    // forced end in the log, the state window closed); the Trend measures
    // on, and the refusal's box waits until the reply is done with.
    void refused(const std::string& box) {
        env.w().endHeCalibration(CalibrationEnd::Refused);
        if (gone()) return;
        if (!box.empty())
            env.w().reportBox(box, "Communication error", doc::BoxOk | doc::BoxIconStop | doc::BoxTaskModal);
    }
    void closeStatus() { env.w().semAdjustStatus(false); }
};

std::string todayText() {
    const plat::LocalTime t = plat::clock().localNow();
    char b[24];
    std::snprintf(b, sizeof b, "%4d/%02d/%02d", t.year, t.month, t.day);
    return b;
}

// On the first reply or start of a day: the days elapsed since the initial
// set current was set (a wrong date counts as one day, with its box) and the
// targeted current of the day. False when the document went meanwhile.
bool dailyTarget(He& h, const char* daysCaption, const char* dateCaption) {
    CVarnixMVXDoc& doc = h.doc;
    const int n = doc.SensorNumber;
    const std::string today = todayText();
    if (today == h.env.h().heCalibrationDay(n))
        return true;
    h.env.h().setHeCalibrationDay(n, today);
    doc.HeCalibrationState = 0;
    int days = sensorconnect::CheckHeCalibrationDate(h.cs.SetDate, today);
    if (days == 0)
        h.env.w().reportBox("The number of elapsed days is not correct. Set the number of elapsed days at 1.",
                             daysCaption, doc::BoxOk | doc::BoxIconExclamation);
    else if (days < 0)
        h.env.w().reportBox("The date on which the initial set current was set is later than the current date. "
                             "\nSet the number of elapsed days at 1.",
                             dateCaption, doc::BoxOk | doc::BoxIconExclamation);
    if (h.gone()) return false;
    if (days <= 0) days = 1;
    h.cs.ElapsedDays = days;
    h.cs.TargetCurrent = static_cast<float>(h.cs.InitialIon * std::pow(0.9997805, days));
    h.hist.InitialSetCurrent = h.cs.InitialIon;
    h.hist.TargetedCurrent = h.cs.TargetCurrent;
    return true;
}

const char* unitName(int trendUnit, int pressUnit) {
    if (trendUnit == recipes::Concentration) return "ppm";
    return pressUnit == 0 ? "Pa" : pressUnit == 1 ? "Torr" : "mbar";
}

}  // namespace

bool PrepareHeCalibrationStart(CVarnixMVXDoc& doc, int pressUnit, AnalogStartOutputs& out) {
    if (doc.AppliedRecipe.mode != recipes::ModeTrend) return true;
    He h(doc);
    if (h.cs.SemAdjFlag != 1) return true;
    const recipes::RecipeRecord& r = doc.AppliedRecipe;
    if (r.trendYAxisUnit != recipes::IonCurrent) {
        const std::string unit = unitName(r.trendYAxisUnit, pressUnit);
        out.refuse("The unit of vertical axis is set to [" + unit +
                   "]. Stop measurement. \nTo execute measurement, set the unit of vertical axis to [A] or deselect "
                   "automatic calibration of He sensitivity calibrating conditions.");
        return false;
    }
    if (!doc.SemOnFlag.load()) {
        out.refuse("SEM is OFF. Stop measurement. \nTo execute measurement, select SEM on \"Control panel\" or "
                   "deselect automatic calibration of He sensitivity calibrating conditions.");
        return false;
    }
    int channel = 0;
    if (!HeCalibrationReady(doc, channel)) {
        out.refuse("Mass number 4 is out of measurement. Stop measurement. \nTo execute measurement, set mass number "
                   "4 as the object of measurement or deselect automatic calibration of He sensitivity calibrating "
                   "conditions.");
        return false;
    }
    HeRunState& run = h.run;
    run.HeChannel = channel;
    if (!dailyTarget(h, "Measurement", "Measurement")) return false;
    // The hour the run starts in counts as not calibrated yet: a start in a
    // scheduled hour calibrates in it.
    h.cs.ScheduleHour = h.cs.ScheduleHour == 0 ? 23 : plat::clock().localNow().hour - 1;
    run.Counters = {};
    run.StepPhase = 0;
    return true;
}

HeRunState& HeRun(CVarnixMVXDoc& doc) { return doc.Extension<HeRunState>(); }

bool HeCalibrationReady(const CVarnixMVXDoc& doc, int& channel) {
    const recipes::RecipeRecord& r = doc.AppliedRecipe;
    if (r.trendYAxisUnit != recipes::IonCurrent || !doc.SemOnFlag.load())
        return false;
    // A record holds the enabled channels' values in the recipe's order.
    int value = 0;
    for (int k = 0; k < 20; ++k) {
        if (!r.channelOn[k]) continue;
        if (r.channelMass[k] == 4) {
            channel = value;
            return true;
        }
        ++value;
    }
    return false;
}

int RestoredSemSetting(int saved, int lo, int hi, int historyCount, float newestKilovolts, bool fourDigits,
                       bool& corrected) {
    corrected = false;
    int v = saved;
    auto outside = [&] { return v < lo || v > hi; };
    if (outside() && historyCount > 1) {
        // The log keeps the voltage as a negative kV; a positive one written
        // by hand means the same setting.
        const double setting = std::fabs(double(newestKilovolts) * (fourDigits ? 1000.0 : 100.0));
        // A damaged history value never becomes an integer out of range.
        v = std::isfinite(setting) && setting < 1e9 ? static_cast<int>(setting) : lo - 1;
        corrected = true;
    }
    if (outside()) {
        v = lo + (hi - lo) / 2;
        corrected = true;
    }
    return v;
}

void EndHeCalibration(CVarnixMVXDoc& doc, int* delay, int reason) {
    He h(doc);
    HeRunState& run = h.run;
    const int saved = GetSavedSemSetting(doc);
    const int current = run.CurrentSetting;
    const int limit = h.mode2() ? 50 : 5;
    auto finish = [&](int kind) {
        doc.RecordSemCorrection(kind);
        doc.HeCalibrationState = 2;
    };
    if (current == saved || std::abs(current - saved) < limit || run.RetryCount >= 3) {
        const bool unchanged = current == saved;
        h.closeStatus();
        if (h.gone()) return;
        int kind = 0;
        if (reason == 1) {
            if (!h.send(h.checked(current, unchanged ? -1 : 3), delay)) return;
        } else if (reason == 2 || reason == 3) {
            // The state is final before the box: a reply meanwhile does not step.
            doc.HeCalibrationState = 2;
            const std::string text = reason == 2 ? kHigherLimit : kLowerLimit;
            if (unchanged) {
                h.env.w().reportBox(text, kStopCaption, doc::BoxOk | doc::BoxIconExclamation);
                if (h.gone()) return;
                kind = 2;
            } else {
                // Asked once the reply is done with: the SEM stays where the
                // calibration left it until the answer, and requests go on.
                CVarnixMVXDoc* d = &doc;
                run.AnswerPending = true;
                h.env.w().reportBox(text + kAskUpdate, kStopCaption, kOkCancel | doc::BoxIconExclamation,
                                    [d, alive = h.alive, saved](int answer) {
                                        if (!*alive) return;
                                        He later(*d);
                                        later.run.AnswerPending = false;
                                        int kind = 1;
                                        if (answer != doc::ResultOk) {
                                            if (!later.send(later.checked(saved, -1), nullptr)) return;
                                            kind = 2;
                                        }
                                        d->RecordSemCorrection(kind);
                                        d->HeCalibrationState = 2;
                                    });
                return;
            }
        }
        finish(kind);
        return;
    }
    // A large change: once more from the saved setting.
    doc.RecordSemCorrection(3);
    if (!h.send(h.checked(saved, 2), delay)) return;
    ++run.RetryCount;
    run.StepPhase = 2;
    run.Counters[0] = 2;
}

int ForceHeCalibrationEnd(CVarnixMVXDoc& doc) {
    He h(doc);
    // Final first: a reply or a nested stop meanwhile steps nothing and
    // ends nothing twice.
    doc.HeCalibrationState = 2;
    const int saved = h.checked(GetSavedSemSetting(doc), -1);
    doc.SemVoltageSetting = saved;
    doc.RecordSemCorrection(2);
    h.run.Counters = {};
    h.run.StepPhase = 0;
    h.run.RetryCount = 0;
    return saved;
}

void StepHeCalibration(CVarnixMVXDoc& doc, const CMVXData& record, int* delay) {
    He h(doc);
    HeRunState& run = h.run;
    const double target = h.cs.TargetCurrent;
    const int previousSetting = run.PreviousSetting;
    run.Measured = record.Value(run.HeChannel);
    doc.SemVoltageSetting = h.checked(doc.SemVoltageSetting, 3);
    run.CurrentSetting = doc.SemVoltageSetting;
    const int stepSetting = run.CurrentSetting;
    const double measured = run.Measured, previous = run.PreviousMeasured;
    if (target == measured) {
        EndHeCalibration(doc, delay, 0);
        return;
    }
    run.Direction = target > measured ? 1 : 2;
    const double d = std::fabs(target - measured), dp = std::fabs(target - previous);
    if ((previous < target && target < measured) || (measured < target && target < previous)) {
        if (d >= dp) {
            run.Measured = run.PreviousMeasured;
            run.CurrentSetting = previousSetting;
        }
        EndHeCalibration(doc, delay, 1);
        return;
    }
    int s = h.checked(doc.SemVoltageSetting, 3);
    if (run.Direction == 1) {
        if (s >= h.high()) {
            EndHeCalibration(doc, delay, 2);
            return;
        }
        s = h.mode2() && target >= 10 * measured ? std::min(s + 10, h.high()) : s + 1;
    } else {
        if (s <= h.low()) {
            EndHeCalibration(doc, delay, 3);
            return;
        }
        s = h.mode2() && measured >= 10 * target ? std::max(s - 10, h.low()) : s - 1;
    }
    if (!h.send(s, delay)) return;
    run.PreviousMeasured = run.Measured;
    run.PreviousSetting = stepSetting;
}

bool RunHeCalibrationSchedule(CVarnixMVXDoc& doc, const CMVXData& record) {
    He h(doc);
    HeRunState& run = h.run;
    AcqWindow& w = h.env.w();
    // 1: the daily target.
    if (!dailyTarget(h, "Fault of the number of elapsed days", "Fault of date")) return false;
    int delay = doc.TrendRequestPeriodMs;
    // 2: a running calibration.
    if (doc.HeCalibrationState == 1) {
        if (run.Counters[0] < 3) {
            if (run.Counters[0] == 2) {
                run.StartCurrent = record.Value(run.HeChannel);
                run.StartSetting = doc.SemVoltageSetting;
                run.PreviousMeasured = run.StartCurrent;
                run.PreviousSetting = run.StartSetting;
                if (run.StepPhase != 2)
                    SaveSemSetting(doc);
                run.StepPhase = 0;
                w.semAdjustStatus(true);
                if (h.gone()) return false;
            }
            ++run.Counters[0];
        } else {
            StepHeCalibration(doc, record, &delay);
            if (h.gone()) return false;
        }
    } else if (doc.HeCalibrationState == 2) {
        // 3: a finished one.
        w.semAdjustStatus(false);
        if (h.gone()) return false;
    }
    if (doc.HeCalibrationState != 1) {
        // 4: the analog outputs, then the start check.
        h.env.s().trendAnalogOutputs();
        if (h.gone()) return false;
        const plat::LocalTime now = plat::clock().localNow();
        bool start = false;
        if (run.CalibrateNow) {
            run.CalibrateNow = 0;
            h.cs.ScheduleHour = now.hour;
            start = true;
        } else {
            for (int hour : h.cs.SemAdjTime)
                if (hour == now.hour && now.hour != h.cs.ScheduleHour) {
                    h.cs.ScheduleHour = now.hour;
                    start = true;
                    break;
                }
        }
        // The last run's question still waits for its answer: that run holds
        // the unit, and this start waits as a request for the first reply
        // after the answer.
        if (start && run.AnswerPending) {
            run.CalibrateNow = 1;
            start = false;
        }
        // A run needs m/z 4 in ion current with the SEM on; otherwise the
        // start is taken as done (the hour is used, the request cleared).
        int channel = 0;
        if (start && HeCalibrationReady(doc, channel)) {
            run.HeChannel = channel;
            doc.HeCalibrationState = 1;
            run.Counters = {1, 0, 0};
            run.RetryCount = 0;
            h.hist.SemCorrectedFlag = 0;
        }
    }
    // 5: the poll period.
    if (delay != doc.TrendRequestPeriodMs)
        w.setPollPeriod(2, delay);
    return !h.gone();
}

}  // namespace acq
