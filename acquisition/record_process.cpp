// Scan, Trend and He-leak replies into records: the split data files of a
// plant-controlled run, the record slot with its 300,000-record limit, the
// elapsed times, streaming writes, the measurement end time, the automatic
// start/stop and the SEM interlock around the value stages.
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "acquisition/acquisition.h"
#include "acquisition/he_calibration.h"
#include "acquisition/reply_values.h"
#include "document/varnix_doc.h"
#include "sensorlink/connect/doc_commands.h"

namespace acq {
namespace {

constexpr const char* kFileError = "File error";
constexpr const char* kNoMemory = "Free memory is insufficient. Stop measurement.";
constexpr const char* kCsvError = "Can not open CSV file. Stop measurement.";
constexpr unsigned kStopBox = doc::BoxIconStop | doc::BoxTaskModal;

struct Run {
    CVarnixMVXDoc& doc;
    AcqState& st;
    AcqEnv env;
    std::shared_ptr<bool> alive;
    bool trend;        // Trend or He leak
    bool plant;        // plant remote control
    bool tolimar;      // host-sequencer remote control
    int saveMode;
    bool streaming;
    int sensor;
    std::uint32_t tick;
    std::int64_t replyTime;

    Run(CVarnixMVXDoc& d, bool isTrend)
        : doc(d), st(State(d)), env(st.env), alive(st.alive), trend(isTrend),
          plant(env.h().isPlcRemoteMeasurement(d.SensorNumber)),
          tolimar(isTrend && d.MeasurementMode == 2 && env.h().isTolimarRemoteMeasurement(d.SensorNumber)),
          saveMode(d.AppliedRecipe.dataSave), streaming(plant || tolimar || saveMode == 3),
          sensor(d.SensorNumber), tick(d.RequestTick.load()), replyTime(d.ReplyTime.load()) {}

    bool gone() const { return !*alive; }
    AcqHost& h() const { return env.h(); }
    AcqFiles& f() const { return env.f(); }

    void markErrorStop() {
        if (h().autoMesFlag() && doc.RemoteModeFlag)
            st.errorStopFlag = 1;
    }
    // Stops the measurement and tells the user; the document may be gone
    // after either step.
    void stopWithBox(const std::string& text, const char* caption, bool errorStop = true) {
        if (errorStop)
            markErrorStop();
        env.w().switchMeasurement(false);
        if (gone())
            return;
        env.w().reportBox(text, caption, kStopBox);
    }
    void stop() { env.w().switchMeasurement(false); }
    // A data file failed: the error-stop flag, the stop, then the box the
    // files left for it (bit 8 of a failed write is already set).
    void stopForFileError() {
        const std::string text = f().takeFileError(doc);
        markErrorStop();
        stop();
        if (!gone() && !text.empty())
            env.w().reportBox(text, kFileError, kStopBox);
    }
    void freeSensor() { h().clearRequestBusy(sensor); }
    // A failure the measurement goes on after: told once the reply is done
    // with, so the box holds no request of the unit.
    void reportAfterReply(const std::string& failure) {
        if (!failure.empty() && !gone())
            env.w().reportBox(failure, kFileError, doc::BoxOk | doc::BoxIconExclamation | doc::BoxTaskModal);
    }
};

// Split-file changes before the record is made: the document switches the
// files; the processor keeps the changes for its elapsed-time counters.
// False when the measurement must stop.
bool splitFileChanges(Run& r) {
    r.st.changes = {};
    if (!r.plant && !r.tolimar)
        return true;
    return r.f().applySwitchingRules(r.doc, r.st.changes);
}

// The next record of the list; null when the measurement was stopped.
CMVXData* recordSlot(Run& r, int valueCount) {
    AcqState& st = r.st;
    const int n = r.doc.RecordCount;
    bool full = n >= doc::kMaxLiveRecords || (r.trend && st.newFileRequest);
    if (!full && !r.f().allocateRecord(r.doc, n, valueCount))
        full = true;
    if (full) {
        st.newFileRequest = 0;
        r.doc.SplitSwitchFlag = 1;
        if (!r.streaming) {
            const std::string failure = r.f().autoSaveWhenFull(r.doc);
            if (r.gone()) return nullptr;
            if (!failure.empty()) {
                // No folder took the list: its records stay, the unit is
                // stopped, then the operator is told once.
                r.doc.SplitSwitchFlag = 0;
                r.stopWithBox(failure + "\nStop measurement.", "File save error");
                return nullptr;
            }
            if (r.h().autoCsvSave() && (r.saveMode == 0 || r.saveMode == 1) && n != 0) {
                const std::string failure = r.f().saveAsText(r.doc, true);
                if (r.gone()) return nullptr;
                r.reportAfterReply(failure);
            }
            r.f().resetForNewMeasurement(r.doc);
        } else if (!r.f().renewWhenFull(r.doc)) {
            if (r.gone()) return nullptr;
            r.doc.SplitSwitchFlag = 0;
            r.stopForFileError();
            return nullptr;
        }
        if (r.gone()) return nullptr;
        if (!r.f().allocateRecord(r.doc, r.doc.RecordCount, valueCount)) {
            r.doc.SplitSwitchFlag = 0;
            r.markErrorStop();
            r.stop();
            if (r.gone()) return nullptr;
            if (r.streaming)
                r.f().discardOpenedFiles(r.doc);
            r.env.w().reportBox(kNoMemory, "Insufficient memory error", kStopBox);
            return nullptr;
        }
        r.doc.SplitSwitchFlag = 0;
    }
    return r.doc.Record(r.doc.RecordCount);
}

void restartChangedCounters(Run& r) {
    if (!r.plant) return;
    AcqState& st = r.st;
    const bool changed[4] = {st.changes.lot, st.changes.glass, st.changes.hour, st.changes.day};
    for (int k = 0; k < 4; ++k) {
        if (!changed[k]) continue;
        st.split[k].restart(r.tick);
        if (CMVXData* first = r.doc.Record(0))
            first->SplitElapsed[k] = 0.0;
    }
}

// The record's elapsed time and its elapsed times in the split files. Under
// plant remote control each kind counts from its own file's first record
// (a lot file outlives the record list at midnight); otherwise the only
// split file (the date file of a host-sequencer run) starts with the list.
void elapsedTimes(Run& r, CMVXData& rec, bool modifiedOnFirst) {
    AcqState& st = r.st;
    auto followList = [&] {
        for (double& e : rec.SplitElapsed) e = rec.ElapsedSeconds;
    };
    if (r.doc.RecordCount > 0) {
        rec.ElapsedSeconds = st.measurement.advance(r.tick);
        if (r.plant)
            for (int k = 0; k < 4; ++k) rec.SplitElapsed[k] = st.split[k].advance(r.tick);
        else
            followList();
        return;
    }
    if (modifiedOnFirst)
        r.doc.SetModifiedFlag(true);
    st.measurement.restart(r.tick);
    rec.ElapsedSeconds = 0.0;
    if (!r.plant) {
        followList();
    } else {
        for (int k = 0; k < 4; ++k) rec.SplitElapsed[k] = st.split[k].advance(r.tick);
        if (!(st.changes.lot || st.changes.glass || st.changes.hour || st.changes.day))
            for (int k = 0; k < 4; ++k) {
                st.split[k].restart(r.tick);
                rec.SplitElapsed[k] = 0.0;
            }
    }
}

// Appends the new record to the open split files. False when a write failed
// and the measurement was stopped.
bool streamRecord(Run& r) {
    const AcqFiles::WriteResult w = r.f().appendRecord(r.doc);
    if (w == AcqFiles::WriteResult::Ok)
        return true;
    // The stop finishes the files the box speaks of.
    if (!r.f().reportAppendFailure(r.doc, w))
        return true;
    if (r.gone())
        return false;
    r.stopForFileError();
    return false;
}

// A Remote record under the plant's link carries the plant's lot,
// substrate and pressure (Scan and Trend alike): the views show them.
void countRecord(Run& r) {
    ++r.doc.RecordCount;
    if ((r.h().plcFlag() || r.h().ccLinkFlag()) && r.doc.RemoteModeFlag) {
        r.env.v().hostDataRecorded();
        if (r.doc.RecordCount == 1)
            r.doc.UpdateAllViews();
    }
}

// False when the measurement was stopped.
bool continuousCsv(Run& r) {
    if (!(r.h().autoCsvSave() && r.saveMode == 3) || r.st.csvFailed)
        return true;
    // The whole file at the first record, a row for each later one: either
    // failing ends the measurement, stopped before the box is shown.
    if (r.doc.RecordCount == 1) {
        const std::string failure = r.f().saveAsText(r.doc, true);
        if (r.gone()) return false;
        if (failure.empty()) return true;
    } else if (r.f().appendCsvRow(r.doc)) {
        return true;
    }
    if (r.gone()) return false;
    r.st.csvFailed = true;
    r.stopWithBox(kCsvError, kFileError, false);
    return !r.gone();
}

// False when processing ends (stopped, or a restart failed).
bool endTime(Run& r, int endMode, int endMinutes) {
    if (r.plant || r.tolimar || endMode == 0)
        return true;
    const CMVXData* first = r.doc.Record(0);
    if (!first)
        return true;
    const std::int64_t minutes = (r.replyTime - first->TimeStamp) / 60;
    if (minutes < endMinutes)
        return true;
    if (endMode == 1) {
        r.stop();
        return false;
    }
    if (endMode != 2)
        return true;
    if (r.saveMode == 1) {
        // The Save dialog waits for a person: the unit is stopped first, its
        // stop saves through the dialog, and the window starts the next
        // period after the answer.
        r.st.repeatAfterSave = true;
        r.stop();
        return false;
    }
    r.doc.StartTime = r.h().now();
    const bool csv = r.h().autoCsvSave() && r.doc.RecordCount > 0;
    switch (r.saveMode) {
    case 0: {
        const std::string failure = r.f().autoSaveMeasurement(r.doc);
        if (r.gone()) return false;
        if (!failure.empty()) {
            // The period's records stay in the document, unsaved: the
            // measurement stops here rather than start a new list.
            r.stopWithBox(failure + "\nStop measurement.", kFileError);
            return false;
        }
        if (csv) {
            const std::string csvFailure = r.f().saveAsText(r.doc, true);
            if (r.gone()) return false;
            r.reportAfterReply(csvFailure);
        }
        break;
    }
    case 3:
        // The document finishes the files, starts the new list and opens
        // the next run file.
        if (!r.f().renewForRepeat(r.doc)) {
            if (r.gone()) return false;
            r.stopForFileError();
            return false;
        }
        return !r.gone();
    default:
        break;
    }
    if (r.gone()) return false;
    r.f().resetForNewMeasurement(r.doc);
    return true;
}

// False when the automatic check stopped the measurement. A reply without a
// gauge reading leaves the pressure check out: no start or stop is armed on
// a made-up pressure.
bool autoStartStop(Run& r, std::optional<float> gauge) {
    if (!(r.h().autoMesFlag() && r.doc.RemoteModeFlag))
        return true;
    if (r.trend && r.h().analogOut2Ready() && r.sensor == 1 && r.doc.MeasurementMode == 2)
        r.env.s().checkAutoStartBySwitch();
    else if (!(r.h().plcFlag() || r.h().autoStartFlag()) && gauge)
        r.env.s().checkAutoStartByPressure(*gauge);
    if (r.gone()) return false;
    if (r.env.s().autoStopRequested()) {
        r.freeSensor();
        return false;
    }
    return true;
}

// False when the interlock stopped the measurement.
bool semInterlock(Run& r, bool totalDone) {
    CVarnixMVXDoc& d = r.doc;
    // Both capability fields of the type: the SEM (with it the interlock) and
    // the total-pressure input.
    const bool capable = d.SensorTypeCopy.semPresent != 0 && d.SensorTypeCopy.totalPressureInput != 0;
    if (!(capable && d.CollectorSelect == 0 && r.h().semEnabled(r.sensor) && d.SemInterlockActive))
        return true;
    if (!totalDone) {
        const int at = r.trend ? 123 : 6 * ScanPointCount(d) + 3;
        d.CurrentValues[401] = ConvertTotalPressure(d, r.h().tpCoefficient(r.sensor), d.ReplyBuffer + at);
    }
    const float limit = static_cast<float>(d.SemInterlockPressure * UnitFactor(d.PressureUnit));
    if (d.CurrentValues[401] > limit) {
        if (r.trend) r.env.p().setAlarmBit(r.sensor, 7, true, 0);
        // Set before the stop: the window's stop asks nothing and its stop
        // acknowledgement reports the interlock.
        r.st.semInterlockState = 1;
        r.stop();
        if (!r.gone()) r.freeSensor();
        return false;
    }
    if (r.trend) r.env.p().setAlarmBit(r.sensor, 7, false, 0);
    return true;
}

}  // namespace

int ProcessScanData(CVarnixMVXDoc& doc) {
    Run r(doc, false);
    const int n = ScanPointCount(doc);
    // The link sends only replies of the expected length; a recipe that does
    // not match the reply is not decoded.
    if (n == 0 || (r.st.lastReplyLength && r.st.lastReplyLength != 6 * n + 26)) {
        r.freeSensor();
        return 0;
    }
    const bool opened = splitFileChanges(r);
    if (r.gone()) return 0;
    if (!opened) {
        r.stopForFileError();
        return 0;
    }
    CMVXData* rec = recordSlot(r, ScanExtraCount(doc) + n);
    if (!rec) return 0;
    restartChangedCounters(r);
    const ScanValueResult values = DecodeScanValues(doc, r.h(), r.env.p(), *rec);
    if (doc.AppliedRecipe.calcActive) {
        if (!ComputeCalcValues(doc, r.h(), r.env.p(), *rec) && !r.st.sumFormatShown) {
            r.st.sumFormatShown = true;
            r.env.w().reportBox("Abnormal Formula (SUM format 0)", "", doc::BoxOk | doc::BoxIconInformation);
            if (r.gone()) return 0;
        }
    }
    r.env.s().scanAlarmJudgement();
    r.env.s().gasPeakAlarms();
    r.env.s().calcAndAndAlarms();
    if (r.gone()) return 0;
    // PLC values.
    if (r.h().ccLinkFlag() || r.plant) {
        std::snprintf(rec->SubstrateText, sizeof rec->SubstrateText, "%s", doc.GlassId.c_str());
        std::snprintf(rec->LotText, sizeof rec->LotText, "%s", doc.LotId.c_str());
        rec->HostPressure = doc.RemoteModeFlag ? r.env.p().plantTotalPressure(r.sensor) : 0.0f;
        rec->StepNumber = doc.StepNumber;
        const int ct = r.h().communicationType();
        if ((ct == 0 && doc.RemoteModeFlag) || (ct != 0 && doc.CommunicationFlag)) {
            if (doc.RecordCount == 0) {
                r.env.p().writeMassNumbers(r.sensor);
                r.env.p().writeRecipeUnit(r.sensor);
            }
            r.env.p().writePressureValues(r.sensor);
        }
    } else if (r.tolimar) {
        if (doc.RecordCount == 0) {
            r.env.p().writeMassNumbers(r.sensor);
            r.env.p().writeRecipeUnit(r.sensor);
        }
        r.env.p().writePressureValues(r.sensor);
    }
    elapsedTimes(r, *rec, !r.streaming);
    r.env.s().checkAnalyserProtection();
    if (r.gone()) return 0;
    if (!streamRecord(r)) return 0;
    countRecord(r);
    if (!continuousCsv(r)) return 0;
    if (!endTime(r, doc.AppliedRecipe.scanEndMode, doc.AppliedRecipe.scanEndMinutes)) return 0;
    if (!autoStartStop(r, values.gaugePressure)) return 0;
    if (!semInterlock(r, values.totalPressureDone)) return 0;
    r.freeSensor();
    return 1;
}

void ProcessTrendData(CVarnixMVXDoc& doc) {
    Run r(doc, true);
    if (r.st.lastReplyLength && r.st.lastReplyLength != 146) {
        r.freeSensor();
        return;
    }
    const bool opened = splitFileChanges(r);
    if (r.gone()) return;
    if (!opened) {
        r.stopForFileError();
        return;
    }
    CMVXData* rec = recordSlot(r, TrendValueCountOf(doc));
    if (!rec) return;
    restartChangedCounters(r);
    const TrendValueResult values = DecodeTrendValues(doc, r.h(), r.env.p(), *rec);
    rec->TimeStamp = r.replyTime;
    if (const auto& recorder = doc.Extension<TrendStepRecorder>().record)
        recorder(values);
    r.env.s().trendHostAndPlcValues();
    if ((r.h().plcFlag() || r.h().ccLinkFlag()) && doc.RemoteModeFlag)
        r.env.v().hostDataRecorded();
    if (doc.AppliedRecipe.pressureWarningActive)
        r.env.s().trendAlarmJudgement();
    if (r.gone()) return;
    elapsedTimes(r, *rec, !r.streaming);
    r.env.s().checkAnalyserProtection();
    if (r.gone()) return;
    if (doc.MeasurementMode == 2)
        r.env.s().trendSerialHostValues();
    if (r.streaming && !streamRecord(r)) return;
    if (doc.MeasurementMode == 2) {
        // With the He calibration switch the schedule runs the analog
        // outputs itself (not while a calibration steps the SEM).
        if (doc.Extension<sensorconnect::ConnectDocState>().SemAdjFlag) {
            if (!RunHeCalibrationSchedule(doc, *rec)) return;
        } else {
            r.env.s().trendAnalogOutputs();
        }
    }
    if (r.gone()) return;
    countRecord(r);
    if (!continuousCsv(r)) return;
    if (!endTime(r, doc.AppliedRecipe.trendEndMode, doc.AppliedRecipe.trendEndMinutes)) return;
    if (!autoStartStop(r, values.gaugePressure)) return;
    if (!semInterlock(r, doc.AppliedRecipe.totalPressureOn != 0)) return;
    r.freeSensor();
}

}  // namespace acq
