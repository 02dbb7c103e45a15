#pragma once
// The mass-calibration operations of a connected sensor's document: a point
// set or deleted at the Analog cursor, the interpolated table sent to the
// sensor, and the table saved to or loaded from a calibration data file.
//
// The dialogs come through CalibrationUi so the program shows its real ones
// and tests script them.
#include <optional>
#include <string>

#include "document/calibration_data.h"

class CSensorLink;

namespace sensorconnect {

class DocCommandOps;

class CalibrationUi {
public:
    virtual ~CalibrationUi() = default;
    // "Delete the calibration point" with "m/z = %3d": true for Yes.
    virtual bool ConfirmDeletePoint(int mass) = 0;
    // "the calibration point": the mass entered for `dac` (preset `preset`),
    // none on Cancel.
    virtual std::optional<int> AskPointMass(int dac, double amu, int preset) = 0;
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned style) = 0;
    // A file chooser (Save or Open) with the calibration files' filter.
    virtual std::optional<std::string> ChooseFile(bool save, const std::string& title,
                                                  const std::string& proposedPath) = 0;
    virtual void RedrawAnalogGraph() {}
    virtual void UpdateAllViews() {}
};

// The last calibration data file of the document.
struct CalibrationFileState final : doc::DocExtension {
    std::string FilePath;
};

class CalibrationExchange {
public:
    CalibrationExchange(CSensorLink& link, DocCommandOps& ops, CalibrationUi& ui);

    // Sets, replaces or deletes the point at DAC value `dac` (the Analog cursor).
    void SetCalibrationPoint(int dac);
    // Command 32832: sends the table made from the points, then the Analog
    // range. True when every block was acknowledged.
    bool OnSendCalibrationData();
    // The end of the automatic mass calibration.
    bool SendCalibrationData() { return OnSendCalibrationData(); }
    // Commands 32830 and 32831.
    void OnSaveCalibrationData();
    void OnOpenCalibrationData();
    // Command 32830 for any document, one read from a file too: the
    // document's table into the file the operator chooses.
    static void SaveCalibrationData(CVarnixMVXDoc& d, CalibrationUi& ui);

    // The filter and titles of the choosers.
    static const char* FileFilter();
    static std::string SaveTitle(int sensor);
    static std::string OpenTitle(int sensor);

private:
    CSensorLink& link_;
    DocCommandOps& ops_;
    CalibrationUi& ui_;
    CVarnixMVXDoc& doc();
};

}  // namespace sensorconnect
