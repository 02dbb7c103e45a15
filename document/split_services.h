#pragma once
// What the split data files, their CSV twins and the CSV exports need from
// the plant link, the application settings and the measurement sequencing.
// Every member has a harmless default so a document works without a plant
// link; the program installs the real services once they exist, tests
// install recording fakes.
#include <string>

class CVarnixMVXDoc;

namespace doc {

class SplitServices {
public:
    virtual ~SplitServices() = default;

    // ---- settings ------------------------------------------------------------
    // Lot, substrate and hour files wanted for the sensor (the sensor's PLC
    // address-file flag and the program's result-folder flag both on).
    virtual bool lotFilesOn(int sensor) { (void)sensor; return true; }
    virtual bool substrateFilesOn(int sensor) { (void)sensor; return true; }
    virtual bool hourFilesOn(int sensor) { (void)sensor; return true; }
    // [AUTO_CSV_SAVE] Auto_CSV_Save_Flag and Auto_CSV_Save_Path as stored.
    virtual bool autoCsvSaveFlag() { return false; }
    virtual std::string autoCsvSavePath() { return {}; }
    virtual bool plcFlag() { return false; }
    virtual bool ccLinkFlag() { return false; }
    virtual bool autoStartFlag() { return false; }
    // The sensor's TP-from-host switch and its DPGA range (1, 10, 100, 1000).
    virtual bool tpFromHost(int sensor) { (void)sensor; return false; }
    virtual int dpgaRange(int sensor) { (void)sensor; return 1; }
    // The document's view shows host data (the Trend CSV's host layout).
    virtual bool hostDataShown(const CVarnixMVXDoc& d) { (void)d; return false; }
    // SEM voltage of the sensor in volts (negative while the SEM is on).
    virtual double semVoltage(const CVarnixMVXDoc& d) { (void)d; return 0.0; }
    // The program folder, ending with '/' (empty: the application's).
    virtual std::string programFolder() { return {}; }

    // ---- plant link ------------------------------------------------------------
    // Refreshes the document's LotId, GlassId and StepNumber from the plant.
    virtual void readLotAndGlassId(CVarnixMVXDoc& d) { (void)d; }
    // Status bit 8 ("Disk Full") of the sensor.
    virtual void setDiskFullBit(int sensor, bool on) { (void)sensor; (void)on; }
    // Clears the partial-pressure alarm states (both levels); for Scan also
    // the gas-peak and calculated-value alarm states with their plant words.
    virtual void clearAlarmsAfterFileError(CVarnixMVXDoc& d, bool scan) { (void)d; (void)scan; }
    // The He calibration log window of the sensor reloads its history.
    virtual void reloadHeCalibrationLog(int sensor) { (void)sensor; }
};

// Services of documents that were given none (a do-nothing default until
// the program installs its own; null restores that default).
void SetDefaultSplitServices(SplitServices* services);
SplitServices& defaultSplitServices();

}  // namespace doc
