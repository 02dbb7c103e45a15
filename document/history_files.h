#pragma once
// Integral results of a Trend span, the He calibration history with its
// SEMADJ file, the calibration result files, and the end-of-step day file.
#include <cstdint>
#include <string>

#include "document/varnix_doc.h"

namespace doc {

// One He sensitivity calibration entry. The end state is wide enough for
// the longest state with the SEM note (92 characters and the terminator).
struct HeCalibLogRecord {
    char Date[12] = {};
    char Time[12] = {};
    float InitialSetCurrent = 0.0f;  // A
    float TargetedCurrent = 0.0f;    // A
    float SemVoltage = 0.0f;         // kV
    char EndState[96] = {};
};
inline constexpr int kHeCalibLogSize = 100;

// The document's He calibration state used by the history.
struct HeCalibHistory final : DocExtension {
    HeCalibLogRecord Records[kHeCalibLogSize];
    int Count = 0;
    float InitialSetCurrent = 0.0f;
    float TargetedCurrent = 0.0f;
    int SemCorrectedFlag = 0;
    // Averages of the last SEM-gain calibration run.
    float FcIonCurrent = 0.0f, FcPressure = 0.0f, SemIonCurrent = 0.0f, SemPressure = 0.0f;
};

// End state text of a calibration end kind (without the SEM note).
const char* HeCalibEndState(int kind);

// The integral dialog and what the Trend display shows.
class IntegralUi {
public:
    virtual ~IntegralUi() = default;
    struct Texts {
        std::string fileName, startTime, endTime;
        std::string values[23];  // channels 1..20, T.P., analog 1, analog 2
    };
    // Runs the dialog: 1 OK, 3 Save.
    virtual int runIntegralDialog(const Texts& texts) { (void)texts; return 1; }
    // Trace `index` (0..19 channels, 20 T.P., 21/22 analog 1/2) shown.
    virtual bool traceShown(const CVarnixMVXDoc& d, int index) { (void)d; (void)index; return true; }
};
void SetIntegralUi(IntegralUi* ui);
IntegralUi& integralUi();

// Trapezoidal integral of value `c` over records s..e (record order).
float IntegrateSpan(const CVarnixMVXDoc& d, int valueIndex, int s, int e);

}  // namespace doc
