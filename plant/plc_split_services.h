#pragma once
// The split data files' plant link and settings in the running program:
// the PLC link's identifiers and status bit 8, the program's result-folder
// and automatic CSV settings, the PLC address file's lot and substrate flags.
#include <functional>

#include "document/split_services.h"

class CVarnixMVXApp;

namespace plant {

class PlcSplitServices final : public doc::SplitServices {
public:
    explicit PlcSplitServices(CVarnixMVXApp& app) : app_(app) {}

    bool lotFilesOn(int sensor) override;
    bool substrateFilesOn(int sensor) override;
    bool hourFilesOn(int sensor) override;
    bool autoCsvSaveFlag() override;
    std::string autoCsvSavePath() override;
    bool plcFlag() override;
    bool ccLinkFlag() override;
    bool autoStartFlag() override;
    int dpgaRange(int sensor) override;
    std::string programFolder() override;
    void readLotAndGlassId(CVarnixMVXDoc& d) override;
    void setDiskFullBit(int sensor, bool on) override;
    void clearAlarmsAfterFileError(CVarnixMVXDoc& d, bool scan) override;
    // The document's SEM voltage from its sensor type's calibration points.
    double semVoltage(const CVarnixMVXDoc& d) override;
    // The document's view shows host data (unset: none shown).
    bool hostDataShown(const CVarnixMVXDoc& d) override { return viewShowsHostData && viewShowsHostData(d); }
    std::function<bool(const CVarnixMVXDoc& d)> viewShowsHostData;
    // The program's clear of the alarm states after a file error (states,
    // outputs and words); unset: only the gas and calculated-value words.
    std::function<void(CVarnixMVXDoc& d, bool scan)> clearAlarmStates;
    // The open He calibration log window of a sensor copies its log again
    // (unset: no log windows).
    void reloadHeCalibrationLog(int sensor) override {
        if (reloadHeLog) reloadHeLog(sensor);
    }
    std::function<void(int sensor)> reloadHeLog;

private:
    CVarnixMVXApp& app_;
};

}  // namespace plant
