#pragma once
// Calibration replies: the run that finds the sensor's SEM sensitivity
// factor. The sensor measures the calibration mass on the Faraday cup, then
// on the SEM, whose voltage is stepped until the SEM current (reference-gas
// method) or the SEM gain (SEM-gain method) meets the recipe's target; the
// factor goes to the sensor with "CD1".
#include <string>

#include "document/varnix_doc.h"

namespace acq {

// Progress of the document's calibration run (the step itself is the
// document's CalibrationStepCounter: 0, 5, 10, 20, 30, 40).
struct CalibrationRun final : doc::DocExtension {
    int replyCounter = 0;
    float fcCurrent = 0.0f, fcPressure = 0.0f;
    float semCurrent = 0.0f, semPressure = 0.0f;
    int semPhaseStart = 0;
    double switchTime = 0.0;
    float referenceValue = 0.0f, measuredValue = 0.0f;
    float sensitivityFactor = 0.0f;
    // The run has ended (success or failure): a reply that still arrives
    // while the end is reported steps nothing.
    bool ended = false;
    // The start of the run sent "SF": from then on its end puts the unit
    // back on its SEM collector, also when the start itself fails.
    bool begun = false;
};
CalibrationRun& Calibration(CVarnixMVXDoc& doc);

// Reference-gas and SEM-gain methods (one reply each).
void ProcessCalibrationData(CVarnixMVXDoc& doc);
void ProcessCalibrationBySemGain(CVarnixMVXDoc& doc);

// "CD1" + the three mantissa digits + the decimal exponent of `value` in
// "%.5e" form. False (nothing to send) for a value that is not finite or
// below 1: its text has no "+" exponent.
bool SemFactorCommand(double value, std::string& command);

// The FC-to-T.P. ratio the FC phase must exceed: 1e-7 for heads of family 3
// other than sensor types 1, 3, 5 and 9, 1e-8 for every other sensor.
double FcSensitivityLimit(int sensorType, int headFamily);

inline constexpr const char* kCalibrationSuccess = "The calibration ended successfully.";
inline constexpr const char* kCalibrationFailure = "The calibration did not end normally.";
inline constexpr const char* kLowFcSensitivity = "Calibration stopped with fail. Low sensivity of FC.";

}  // namespace acq
