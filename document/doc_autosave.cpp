// Automatic names and saving without the Save dialog.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "document/doc_naming.h"
#include "document/varnix_doc.h"
#include "platform/core/clock.h"
#include "platform/core/paths.h"

using namespace doc;

namespace {

std::string titleOf(const char* fmt, int sensor, const std::string& a, const std::string& b = {}) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, fmt, sensor, a.c_str(), b.c_str());
    return buf;
}

bool isRecordMode(int mode) { return mode == 1 || mode == 2 || mode == 6; }

// Writes `bytes` at `offset` of an existing file, or appends them when offset
// is negative. A short append is cut off again so the file never ends in half
// a sweep. Returns 0, or the error number of the first failure.
int patchFile(const std::string& path, long long offset, const std::vector<std::uint8_t>& bytes) {
    std::FILE* fp = std::fopen(path.c_str(), "r+b");
    if (!fp) return errno ? errno : EIO;
    bool ok = true;
    int err = 0;
    auto note = [&](bool step) {
        if (!step && err == 0) err = errno ? errno : EIO;
        return step;
    };
    long long before = 0;
    if (offset < 0) {
        ok = note(std::fseek(fp, 0, SEEK_END) == 0);
        before = ok ? std::ftell(fp) : 0;
    } else {
        struct stat st{};
        ok = note(fstat(fileno(fp), &st) == 0 && offset + static_cast<long long>(bytes.size()) <= st.st_size &&
                  std::fseek(fp, static_cast<long>(offset), SEEK_SET) == 0);
    }
    if (ok) ok = note(std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size());
    if (!note(std::fflush(fp) == 0)) ok = false;
    if (!ok && offset < 0 && before > 0) {
        if (ftruncate(fileno(fp), static_cast<off_t>(before)) != 0) { /* nothing more to do */ }
    }
    if (!note(std::fclose(fp) == 0)) ok = false;
    return ok ? 0 : err;
}

}  // namespace

std::string CVarnixMVXDoc::AutomaticName(std::int64_t time) const { return AutomaticNameOf(SensorNumber, time); }

std::string CVarnixMVXDoc::ModeExtension() const {
    switch (MeasurementMode) {
    case 1: return ".kzs";
    case 2:
    case 6: return ".kzt";
    case 3: return ".kza";
    default: return {};
    }
}

std::string CVarnixMVXDoc::DataSaveFolder() const {
    std::string folder = host_->dataSaveFolder(SensorNumber);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string CVarnixMVXDoc::PreparedDataSaveFolder() const {
    // A sensor's data folder exists before its first automatic file: the
    // setting may name a folder nobody made yet (a new sensor, a new disk).
    std::string folder = DataSaveFolder();
    if (!folder.empty()) plat::makeDirs(folder);
    return folder;
}

std::string CVarnixMVXDoc::InspectionTexts() const {
    const int mode = MeasurementMode;
    const bool trend = mode == 2 || mode == 6;
    const bool analog = mode == 3;
    const bool anyFileMode = mode == 1 || trend || analog;
    std::string out;
    auto state = [&](const char* section) { return host_->inspectionState(SensorNumber, section); };
    auto sub = [&](const char* section) { return host_->inspectionSubStep(SensorNumber, section); };
    auto add = [&](const char* section, const std::string& key) {
        out += InspectionNameText(host_->inspectionText(SensorNumber, SensorTypeNumber, section, key));
    };
    auto addNumbered = [&](const char* section, int n, int maxN) {
        if (n >= 1 && n <= maxN) add(section, "Text" + std::to_string(n));
    };
    if (trend) {
        if (state("LEAKTEST") == 40) add("LEAKTEST", "Text");
        if (state("TP_CALIB") == 70) add("TP_CALIB", "Text1");
        if (state("TP_CALIB") == 150) add("TP_CALIB", "Text2");
        if (state("SENS") == 80) addNumbered("SENS", sub("SENS"), 4);
        if (state("LINEARITY") == 50) add("LINEARITY", "Text");
    }
    if (anyFileMode) {
        if (state("INSPECT") == 70) addNumbered("INSPECT", sub("INSPECT"), 5);
        if (state("BASE") == 80) addNumbered("BASE", sub("BASE"), 2);
    }
    if (trend && state("LOCAL") == 40) add("LOCAL", "Text");
    if (analog) {
        // MASS and RESO keep a single text under "Text".
        if (state("MASS") == 80) add("MASS", "Text");
        if (state("RESO") == 80) add("RESO", "Text");
    }
    return out;
}

void CVarnixMVXDoc::ResetForNewMeasurement() {
    const int mode = MeasurementMode;
    const bool named = mode == 1 || mode == 2 || mode == 3 || mode == 6;
    const std::string name = named ? AutomaticName(plat::clock().now()) : std::string();

    Records.clear();
    // The background copy belongs to the records just dropped.
    FreeBackgroundCopy();
    BackgroundActiveFlag = 0;
    ++RecordListResets;
    for (int i = 0; i <= 401; ++i) CurrentValues[i] = 1e-15f;
    CurrentValues[402] = 0.0f;
    CurrentValues[403] = 0.0f;
    std::fill(CurrentSweep.begin(), CurrentSweep.end(), 1e-15f);

    if (named) SetPathName(name + ModeExtension(), false);

    const std::string chamber = host_->chamberName(SensorNumber);
    if (SplitSwitchFlag) {
        SetTitle(titleOf("Sensor %d %s -measuring-", SensorNumber, chamber));
    } else {
        StartTime = 0;
        if (MeasuringFlag.load())
            SetTitle(titleOf("Sensor %d %s %s -measuring-", SensorNumber, chamber, host_->equipmentName(SensorNumber)));
        else
            SetTitle(titleOf("Sensor %d %s -connecting-", SensorNumber, chamber));
    }
    EndTime = 0;
    RecordCount = 0;
    CalibrationStepCounter = 0;
    HistoryPosition[0] = HistoryPosition[1] = 0;
    modified_ = false;
    // The alarm judgement starts over at the measurement's start with
    // counts that the stop cleared with the alarms.
}

int CVarnixMVXDoc::appendAnalogSweep(const std::string& path) {
    // The end-time field is rewritten only where this document wrote it.
    if (AnalogEndTimeOffset > 0) {
        plat::ArchiveWriter time;
        time.writeTime(EndTime);
        if (const int err = patchFile(path, AnalogEndTimeOffset, time.buffer())) return err;
    }
    plat::ArchiveWriter sweep;
    sweep.writeInt32(static_cast<std::int32_t>(AnalogBlockCount - 1));
    const int n = ExtendedUnitFlag ? std::min(std::max(SensorTypeValue(4), 0), kMaxAnalogSampleRange) * 20
                                   : kOldAnalogSweepSize;
    for (int i = 0; i < n; ++i) sweep.writeFloat(MeasuringSweep[static_cast<std::size_t>(i)]);
    return patchFile(path, -1, sweep.buffer());
}

void CVarnixMVXDoc::AutoSaveMeasurement() {
    if (MeasurementMode == 3) {
        const std::string report = AutoSaveAnalogSweep();
        if (!report.empty())
            ui_->messageBox(report, "File save error", BoxOk | BoxIconExclamation | BoxTaskModal);
        return;
    }
    // Calibration and Degas are never saved automatically.
    const std::string failure = AutoSaveRecordsQuietly();
    if (!failure.empty()) ui_->messageBox(failure, "File save error", BoxOk | BoxIconExclamation | BoxTaskModal);
}

std::string CVarnixMVXDoc::AutoSaveRecordsQuietly() {
    if (!isRecordMode(MeasurementMode) || RecordCount <= 0 || !Records.at(0)) return {};
    const std::string name = AutomaticName(Records.at(0)->TimeStamp) + InspectionTexts();
    const std::string path = PreparedDataSaveFolder() + name + ModeExtension();
    std::string why;
    if (!writeDocumentFile(path, why)) return "Failed to save the data file " + path + ".\n" + why;
    SetPathName(path, true);
    SetTitle(titleOf("Sensor %d %s -connecting- %s", SensorNumber, host_->chamberName(SensorNumber), name));
    DataFileTitle = name;
    return {};
}

std::string CVarnixMVXDoc::AutoSaveAnalogSweep() {
    const std::string name = AutomaticName(StartTime) + InspectionTexts();
    const std::string file = PreparedDataSaveFolder() + name + ".kza";
    if (AnalogBlockCount <= 1) analogSaveFailureShown_ = false;  // a new run
    // Later sweeps are appended to the file of the first. When that file is
    // missing (its save failed, or it was removed) it is created whole, so
    // that it can be read, rather than as a bare sweep.
    std::string why;
    struct stat st{};
    if (AnalogBlockCount > 1 && ::stat(file.c_str(), &st) == 0) {
        const int err = appendAnalogSweep(file);
        if (err == 0) return {};
        why = std::strerror(err);
    } else if (writeDocumentFile(file, why)) {
        SetPathName(file, true);
        SetTitle(titleOf("Sensor %d %s -connecting- %s", SensorNumber, host_->chamberName(SensorNumber), name));
        DataFileTitle = name;
        return {};
    }
    // A sweep that does not fit (a full disk) is lost, but the operator
    // hears of it once a run, whichever save failed; later sweeps try again.
    if (analogSaveFailureShown_) return {};
    analogSaveFailureShown_ = true;
    return "Failed to save the data file " + file + ".\n" + why;
}

std::string CVarnixMVXDoc::AutoSaveWhenFull() {
    if (!isRecordMode(MeasurementMode) || RecordCount <= 0 || !Records.at(0)) return {};
    const std::string name = AutomaticName(Records.at(0)->TimeStamp) + ModeExtension();
    const std::string path = PreparedDataSaveFolder() + name;
    std::string why;
    if (writeDocumentFile(path, why)) {
        SetPathName(path, true);
        return {};
    }
    const std::string failure = "Failed to save the data file " + path + ".\n" + why;
    // The data folder is unusable: keep the measurement in the current
    // folder; the path names that file whatever this save gave.
    const bool saved = writeDocumentFile(name, why);
    SetPathName(name, true);
    if (saved) return {};
    return failure + "\nFailed to save the data file " + name + ".\n" + why;
}
