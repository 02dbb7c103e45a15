#pragma once
// The mass scale of a sensor's document: the calibration points the operator
// marks on the Analog graph, the DAC table interpolated from them, the "MA"
// download blocks and the calibration data files (".cal").
//
// Plain functions on the document's CalibrationTable (entries 1..400); the
// exchange with the sensor and the dialogs live in the sensor link.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "document/varnix_doc.h"

namespace doc {

inline constexpr int kMinTableDac = 6, kMaxTableDac = 8191;
// The file sizes of the current (400 masses) and the old (300 masses) layout.
inline constexpr std::size_t kCalibrationFileSize = 17 + 9 * 400, kOldCalibrationFileSize = 17 + 9 * 300;
inline constexpr char kCalibrationSignature[] = "KESTO MVX3 CAL 4";
inline constexpr char kOldCalibrationSignature[] = "KESTO MVX3 CALIB";

using CalibrationTableArray = CalibrationEntry[kMaxMassNumber + 1];
using DacTable = std::array<int, kMaxMassNumber + 1>;

struct CalibrationPoint {
    int Mass = 0;
    int Dac = 0;
};

// The flagged masses in ascending order.
std::vector<CalibrationPoint> CalibrationPoints(const CalibrationTableArray& t);
int CountCalibrationPoints(const CalibrationTableArray& t);

// The lowest mass whose point sits at `dac`; 0 when none does.
int CalibrationPointAt(const CalibrationTableArray& t, int dac);

// The (fractional) mass at `dac` by the table's DAC values; never below 0.
double MassAtDac(const CalibrationTableArray& t, int dac);

// The DAC value of every mass 1..400 from the points, each clamped to
// 6..8191 and rounded. Without points the nominal 20.48 per mass; one point
// keeps the line through the origin up to it (its own mass gets its DAC) and
// runs on to (400, 8192); more points interpolate segment by segment and
// extrapolate beyond the outer ones.
DacTable InterpolateDacTable(const std::vector<CalibrationPoint>& points);

// The "MA" download commands for masses 1..highest, 60 masses each, with the
// first mass of each block.
struct MassTableBlock {
    int FirstMass = 0, LastMass = 0;
    std::string Command;
};
std::vector<MassTableBlock> MassTableBlocks(const DacTable& dac, int highestMass);

// The Analog sweep's first or last point for `mass` (clamped to 1..400):
// its DAC / 20 + 1, at most `sweepLength`.
int AnalogPointOfMass(const CalibrationTableArray& t, int mass, int sweepLength);

// ".cal" bytes of the whole table (current layout).
std::string EncodeCalibrationFile(const CalibrationTableArray& t);
// Reads a ".cal" file into `out` (a whole table): false, and `out` untouched,
// when the signature is unknown, the file is short, a DAC value is negative
// or a point DAC is below -1. Old files continue mass 300's spacing above it.
bool DecodeCalibrationFile(std::string_view bytes, CalibrationTableArray& out);

}  // namespace doc
