#pragma once
// The FC sensitivity's field reader and command encoder: pure functions of
// the bytes and values, without windows (the reply fuzzer links them alone).
#include <string>
#include <string_view>

namespace sensorwindow {

// Unit factor of the program's pressure unit (0 Pa 1, 1 Torr 0.0075, 2 mbar
// 0.01): a pressure in the unit divided by it gives Pa.
double PressureUnitFactor(int unit);
const char* PressureUnitText(int unit);

// The FC factor a "DP2" reply carries after "CD(FC)=": c0 c1 c2 c3 c4 read as
// c1.c2c3e+c4. False (factor untouched) when the field is missing, shorter
// than five characters, not digits or 0.
bool ReadFcFactorField(std::string_view reply, double& factor);

// The command that sends a factor in Pa/A: "CD0", the digit before the point
// and the two after it of the "%.5e" text as they stand, then the exponent as
// a decimal number. Empty when the factor is not a number from 1 up to (not
// including) 1e10, which the command's one exponent digit cannot carry.
std::string FcFactorCommand(double factorPaPerA);

// The dialog's check of a pair in the display unit: the ion current above the
// pressure, or a ratio whose exponent is above 9, is abnormal; so is a factor
// in Pa/A (ratio / unit factor) that FcFactorCommand cannot send.
bool FcPairAbnormal(double pressure, double current, double unitFactor);

// What the dialog proposes: on a first calibration the nominal pressure of
// the unit and head family and the current that gives the sensor's factor
// (three significant digits); afterwards the stored pair.
struct FcPair {
    double pressure = 0, current = 0;
};
FcPair ProposeFcPair(bool first, int unit, int headFamily, double sensorFactor, double sensFc1, double sensFc2);

}  // namespace sensorwindow
