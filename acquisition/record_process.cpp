// Scan, Trend and He-leak replies into records: the split data files of a
// plant-controlled run, the record slot with its 300,000-record limit, the
// elapsed times, streaming writes, the measurement end time, the automatic
// start/stop and the SEM interlock around the value stages.
#include <cstdio>
#include <ctime>
#include <string>

#include "acquisition/acquisition.h"
#include "acquisition/reply_values.h"
#include "document/varnix_doc.h"

namespace acq {
namespace {

constexpr const char* kFileError = "File error";
constexpr const char* kCannotCreate = "Data saving file cannot be created. Stop measurement.";
constexpr const char* kNoMemory = "Free memory is insufficient. Stop measurement.";
constexpr const char* kCsvError = "Can not open CSV file. Stop measurement.";
constexpr const char* kDiskFull = "It became a disk full while saving data. Stop measurement.";
constexpr const char* kWriteError = "The file error occurred while saving data. Stop measurement.";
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
    bool glassSwitch() { return h().subNoFlag(sensor) && h().makeFolderGlass(); }
    bool lotSwitch() { return h().lotIdFlag(sensor) && h().makeFolderLot(); }
    bool hourSwitch() { return h().makeFolderHour(); }

    void markErrorStop() {
        if (h().autoMesFlag() && doc.RemoteModeFlag)
            st.errorStopFlag = 1;
    }
    // Stops the measurement and tells the user; the document may be gone
    // after either step.
    void stopWithBox(const char* text, const char* caption, bool errorStop = true) {
        if (errorStop)
            markErrorStop();
        env.w().switchMeasurement(false);
        if (gone())
            return;
        env.w().messageBox(text, caption, kStopBox);
    }
    void stop() { env.w().switchMeasurement(false); }
    void freeSensor() { h().clearRequestBusy(sensor); }
};

bool localParts(std::int64_t t, int& day, int& hour) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (t < 0 || !localtime_r(&tt, &tm))
        return false;
    day = tm.tm_mday;
    hour = tm.tm_hour;
    return true;
}

// Split-file changes under plant remote control, and the day rule under
// host-sequencer remote control. False when a file could not be opened.
bool splitFileChanges(Run& r) {
    AcqState& st = r.st;
    st.lotChanged = st.dayChanged = st.glassChanged = st.hourChanged = false;
    bool ok = true;
    int day = 0, hour = -1;
    const bool known = localParts(r.replyTime, day, hour);
    if (!known) { day = 0; hour = -1; }
    if (r.plant) {
        if (r.doc.RemoteModeFlag)
            r.env.p().readLotAndGlassId(r.sensor, st.lot, st.glass, r.doc.StepNumber);
        if (r.doc.RecordCount == 0) {
            if (!r.doc.RemoteModeFlag) {
                st.lot.clear();
                st.glass.clear();
            }
            st.rememberedDay = day;
            st.prevLot = st.lot;
            st.prevGlass = st.glass;
            st.rememberedHour = hour;
        }
        st.lotChanged = st.lot != st.prevLot;
        if (st.lotChanged && r.lotSwitch()) {
            r.doc.SplitSwitchFlag = 1;
            r.f().closeLotDateFiles(2);
            ok = r.f().openLotDateFiles(2) && ok;
            if (r.gone()) return true;
            r.doc.SplitSwitchFlag = 0;
            st.prevLot = st.lot;
        }
        if (day != st.rememberedDay) {
            r.doc.SplitSwitchFlag = 1;
            r.f().closeLotDateFiles(1);
            r.f().resetForNewMeasurement(r.doc);
            ok = r.f().openLotDateFiles(1) && ok;
            if (r.gone()) return true;
            r.doc.SplitSwitchFlag = 0;
            st.rememberedDay = day;
            st.dayChanged = true;
        }
        st.glassChanged = st.glass != st.prevGlass;
        if (st.glassChanged && r.glassSwitch()) {
            r.doc.SplitSwitchFlag = 1;
            r.f().closeSubstrateFile();
            ok = r.f().openSubstrateFile() && ok;
            if (r.gone()) return true;
            r.doc.SplitSwitchFlag = 0;
            st.prevGlass = st.glass;
        }
        if (r.hourSwitch() && hour != st.rememberedHour) {
            r.doc.SplitSwitchFlag = 1;
            r.f().closeHourFile();
            ok = r.f().openHourFile() && ok;
            if (r.gone()) return true;
            r.doc.SplitSwitchFlag = 0;
            st.rememberedHour = hour;
            st.hourChanged = true;
        }
    } else if (r.tolimar) {
        if (r.doc.RecordCount == 0)
            st.rememberedDay = day;
        if (day != st.rememberedDay) {
            r.doc.SplitSwitchFlag = 1;
            r.f().closeLotDateFiles(1);
            r.f().resetForNewMeasurement(r.doc);
            ok = r.f().openLotDateFiles(1) && ok;
            if (r.gone()) return true;
            r.doc.SplitSwitchFlag = 0;
            st.rememberedDay = day;
        }
    }
    return ok;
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
            r.f().autoSaveWhenFull(r.doc);
            if (r.gone()) return nullptr;
            if (r.h().autoCsvSave() && (r.saveMode == 0 || r.saveMode == 1) && n != 0) {
                st.autoCsvFlag = 1;
                r.f().saveAsText(true);
                st.autoCsvFlag = 0;
            }
            r.f().resetForNewMeasurement(r.doc);
        } else {
            r.f().closeLotDateFiles(0);
            if (r.glassSwitch()) r.f().closeSubstrateFile();
            if (r.hourSwitch()) r.f().closeHourFile();
            r.f().resetForNewMeasurement(r.doc);
            bool ok = r.f().openLotDateFiles(r.plant ? 3 : r.tolimar ? 1 : 0);
            if (r.gone()) return nullptr;
            if (r.plant) {
                if (r.glassSwitch()) ok = r.f().openSubstrateFile() && ok;
                if (r.hourSwitch()) ok = r.f().openHourFile() && ok;
            }
            if (!ok) {
                r.doc.SplitSwitchFlag = 0;
                r.stopWithBox(kCannotCreate, kFileError);
                return nullptr;
            }
        }
        if (!r.f().allocateRecord(r.doc, r.doc.RecordCount, valueCount)) {
            r.doc.SplitSwitchFlag = 0;
            r.markErrorStop();
            r.stop();
            if (r.gone()) return nullptr;
            if (r.streaming)
                r.f().discardOpenedFiles(r.plant ? 1 : r.tolimar ? 2 : 3);
            r.env.w().messageBox(kNoMemory, "Insufficient memory error", kStopBox);
            return nullptr;
        }
        r.doc.SplitSwitchFlag = 0;
    }
    return r.doc.Record(r.doc.RecordCount);
}

void restartChangedCounters(Run& r) {
    if (!r.plant) return;
    AcqState& st = r.st;
    const bool changed[4] = {st.lotChanged, st.glassChanged, st.hourChanged, st.dayChanged};
    for (int k = 0; k < 4; ++k) {
        if (!changed[k]) continue;
        st.split[k].restart(r.tick);
        if (CMVXData* first = r.doc.Record(0))
            first->SplitElapsed[k] = 0.0;
    }
}

void elapsedTimes(Run& r, CMVXData& rec, bool modifiedOnFirst) {
    AcqState& st = r.st;
    if (r.doc.RecordCount > 0) {
        rec.ElapsedSeconds = st.measurement.advance(r.tick);
        if (r.plant)
            for (int k = 0; k < 4; ++k) rec.SplitElapsed[k] = st.split[k].advance(r.tick);
        return;
    }
    if (modifiedOnFirst)
        r.doc.SetModifiedFlag(true);
    st.measurement.restart(r.tick);
    rec.ElapsedSeconds = 0.0;
    if (r.plant) {
        for (int k = 0; k < 4; ++k) rec.SplitElapsed[k] = st.split[k].advance(r.tick);
        if (!(st.lotChanged || st.glassChanged || st.hourChanged || st.dayChanged))
            for (int k = 0; k < 4; ++k) {
                st.split[k].restart(r.tick);
                rec.SplitElapsed[k] = 0.0;
            }
    }
}

// Appends the new record to every open file. False when a write failed and
// the measurement was stopped.
bool streamRecord(Run& r) {
    using WR = AcqFiles::WriteResult;
    WR failure = WR::Ok;
    auto write = [&](int kind, bool twin) {
        if (failure != WR::Ok) return;
        WR w = r.f().storeRecord(kind);
        if (w == WR::Ok) {
            ++r.st.fileRecordCount[kind];
            if (twin && r.h().autoCsvSave()) w = r.f().appendCsvTwinRow(kind);
        }
        failure = w;
    };
    bool dateOpen = false;
    if (r.plant) {
        dateOpen = r.f().dateFileOpen();
        if (dateOpen) write(4, true);
        if (dateOpen && r.lotSwitch()) write(1, true);
        if (r.glassSwitch() && r.f().substrateFileOpen()) write(2, true);
        if (r.hourSwitch() && r.f().hourFileOpen()) write(3, true);
    } else if (r.tolimar) {
        dateOpen = r.f().dateFileOpen();
        if (dateOpen) write(4, false);
    } else if (r.saveMode == 3 && r.f().continuousFileOpen()) {
        dateOpen = true;
        write(0, false);
    }
    if (failure == WR::Ok || !dateOpen)
        return true;
    r.env.p().setAlarmBit(r.sensor, 8, true, 0);
    r.stopWithBox(failure == WR::DiskFull ? kDiskFull : kWriteError, kFileError);
    return false;
}

void countRecord(Run& r) {
    ++r.doc.RecordCount;
    if ((r.h().plcFlag() || r.h().ccLinkFlag()) && r.doc.RemoteModeFlag) {
        r.st.remoteRecordFlag = 1;
        if (r.doc.RecordCount == 1)
            r.doc.UpdateAllViews();
    }
}

// False when the measurement was stopped.
bool continuousCsv(Run& r) {
    if (!(r.h().autoCsvSave() && r.saveMode == 3))
        return true;
    if (r.doc.RecordCount == 1) {
        r.st.autoCsvFlag = 1;
        r.f().saveAsText(true);
        r.st.autoCsvFlag = 0;
        return !r.gone();
    }
    if (!r.f().appendCsvRow()) {
        r.stopWithBox(kCsvError, kFileError, false);
        return !r.gone();
    }
    return true;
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
    r.doc.StartTime = r.h().now();
    const bool csv = r.h().autoCsvSave() && r.doc.RecordCount > 0;
    switch (r.saveMode) {
    case 0:
        r.f().autoSaveMeasurement(r.doc);
        if (r.gone()) return false;
        if (csv) {
            r.st.autoCsvFlag = 1;
            r.f().saveAsText(true);
            r.st.autoCsvFlag = 0;
        }
        break;
    case 1:
        r.f().saveByCommand(r.doc);
        if (r.gone()) return false;
        if (csv) r.f().saveAsText(false);
        break;
    case 3:
        r.f().closeLotDateFiles(0);
        if (r.glassSwitch()) r.f().closeSubstrateFile();
        if (r.hourSwitch()) r.f().closeHourFile();
        break;
    default:
        break;
    }
    if (r.gone()) return false;
    r.f().resetForNewMeasurement(r.doc);
    if (r.saveMode == 3) {
        const bool ok = r.f().openLotDateFiles(0);
        if (r.gone()) return false;
        if (!ok) {
            r.stopWithBox(kCannotCreate, kFileError);
            return false;
        }
    }
    return true;
}

// False when the automatic check stopped the measurement.
bool autoStartStop(Run& r, float gauge) {
    if (!(r.h().autoMesFlag() && r.doc.RemoteModeFlag))
        return true;
    if (r.trend && r.h().analogOut2Ready() && r.sensor == 1 && r.doc.MeasurementMode == 2)
        r.env.s().checkAutoStartBySwitch();
    else if (!(r.h().plcFlag() || r.h().autoStartFlag()))
        r.env.s().checkAutoStartByPressure(gauge);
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
    // Both capability fields of the type: total-pressure input and the interlock.
    const bool capable = d.SensorTypeCopy.totalPressureInput != 0 && d.SensorTypeCopy.typeParam16 != 0;
    if (!(capable && d.CollectorSelect == 0 && r.h().semEnabled(r.sensor) && d.SemInterlockActive))
        return true;
    if (!totalDone) {
        const int at = r.trend ? 123 : 6 * ScanPointCount(d) + 3;
        d.CurrentValues[401] = ConvertTotalPressure(d, r.h().tpCoefficient(r.sensor), d.ReplyBuffer + at);
    }
    const float limit = static_cast<float>(d.SemInterlockPressure * UnitFactor(d.PressureUnit));
    if (d.CurrentValues[401] > limit) {
        if (r.trend) r.env.p().setAlarmBit(r.sensor, 7, true, 0);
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
        r.stopWithBox(kCannotCreate, kFileError);
        return 0;
    }
    CMVXData* rec = recordSlot(r, ScanExtraCount(doc) + n);
    if (!rec) return 0;
    restartChangedCounters(r);
    const ScanValueResult values = DecodeScanValues(doc, r.h(), r.env.p(), *rec);
    if (doc.AppliedRecipe.calcActive) {
        if (!ComputeCalcValues(doc, r.h(), r.env.p(), *rec) && !r.st.sumFormatShown) {
            r.st.sumFormatShown = true;
            r.env.s().sumFormatBox();
            if (r.gone()) return 0;
        }
    }
    r.env.s().scanAlarmJudgement();
    r.env.s().gasPeakAlarms();
    r.env.s().calcAndAndAlarms();
    if (r.gone()) return 0;
    // PLC values.
    if (r.h().ccLinkFlag() || r.plant) {
        std::snprintf(rec->SubstrateText, sizeof rec->SubstrateText, "%s", r.st.glass.c_str());
        std::snprintf(rec->LotText, sizeof rec->LotText, "%s", r.st.lot.c_str());
        rec->HostPressure = doc.RemoteModeFlag ? r.env.p().plantTotalPressure(r.sensor) : 0.0f;
        rec->StepNumber = doc.StepNumber;
        const int ct = r.h().communicationType();
        if ((ct == 0 && doc.RemoteModeFlag) || (ct != 0 && r.st.communicationFlag)) {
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
        r.stopWithBox(kCannotCreate, kFileError);
        return;
    }
    CMVXData* rec = recordSlot(r, TrendValueCountOf(doc));
    if (!rec) return;
    restartChangedCounters(r);
    const TrendValueResult values = DecodeTrendValues(doc, r.h(), r.env.p(), *rec);
    rec->TimeStamp = r.replyTime;
    r.env.s().trendHostAndPlcValues();
    if (doc.AppliedRecipe.pressureWarningActive)
        r.env.s().trendAlarmJudgement();
    if (r.gone()) return;
    elapsedTimes(r, *rec, !r.streaming);
    r.env.s().checkAnalyserProtection();
    if (r.gone()) return;
    if (doc.MeasurementMode == 2)
        r.env.s().trendSerialHostValues();
    if (r.streaming && !streamRecord(r)) return;
    // The He sensitivity calibration schedule is not built yet: only the
    // analog outputs run.
    if (doc.MeasurementMode == 2)
        r.env.s().trendAnalogOutputs();
    if (r.gone()) return;
    countRecord(r);
    if (!continuousCsv(r)) return;
    if (!endTime(r, doc.AppliedRecipe.trendEndMode, doc.AppliedRecipe.trendEndMinutes)) return;
    if (!autoStartStop(r, values.gaugePressure)) return;
    if (!semInterlock(r, doc.AppliedRecipe.totalPressureOn != 0)) return;
    r.freeSensor();
}

}  // namespace acq
