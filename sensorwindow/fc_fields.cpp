/*
 * These functions turn the sensor's FC factor into a pressure and current pair for the dialog, and
 * an accepted pair back into a command. The factor is always in Pa/A, while pressures are in the
 * display unit, so the unit factor enters wherever the two meet.
 */
#include "sensorwindow/fc_fields.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sensorlink/connect/connect_rules.h"

namespace sensorwindow {

double PressureUnitFactor(int unit) {
    switch (unit) {
    case 1: return 0.0075;
    case 2: return 0.01;
    default: return 1.0;
    }
}

const char* PressureUnitText(int unit) {
    switch (unit) {
    case 1: return "Torr";
    case 2: return "mbar";
    default: return "Pa";
    }
}

bool ReadFcFactorField(std::string_view reply, double& factor) {
    double f = 0;
    std::string why;
    if (!sensorconnect::ParseFcFactor(reply, f, why))
        return false;
    factor = f;
    return true;
}

namespace {

// The "%.5e" text of a positive finite value and its decimal exponent, read
// as a number from the text after the 'e' (the exponent may have two or
// three digits).
bool scientific(double v, char (&text)[40], long& exponent) {
    if (!std::isfinite(v) || v <= 0)
        return false;
    std::snprintf(text, sizeof text, "%.5e", v);
    const char* e = std::strchr(text, 'e');
    // Callers pick digits by position, so the point must be at index 1; a locale with another
    // decimal sign fails here.
    if (!e || text[1] != '.')
        return false;
    char* end = nullptr;
    exponent = std::strtol(e + 1, &end, 10);
    return end != e + 1 && *end == '\0';
}

}  // namespace

std::string FcFactorCommand(double factorPaPerA) {
    // The negated comparisons also reject NaN.
    if (!(factorPaPerA >= 1.0) || !(factorPaPerA < 1e10))
        return {};
    char text[40];
    long exponent = 0;
    // Rounding to six digits can still carry into the next power of ten.
    if (!scientific(factorPaPerA, text, exponent) || exponent < 0 || exponent > 9)
        return {};
    // The digits are cut, not rounded: 2349 prints as 2.34900e+03 and gives "CD02343".
    std::string c = "CD0";
    c += text[0];
    c += text[2];
    c += text[3];
    c += std::to_string(exponent);
    return c;
}

bool FcPairAbnormal(double pressure, double current, double unitFactor) {
    if (!(current > 0) || !(pressure > 0) || !(unitFactor > 0))
        return true;
    if (current > pressure)
        return true;
    char text[40];
    long exponent = 0;
    if (!scientific(pressure / current, text, exponent) || exponent > 9)
        return true;
    // The ratio is checked again in Pa/A: 5e8 in Torr passes above, but divided by 0.0075 it
    // exceeds 1e10 and is refused.
    return FcFactorCommand(pressure / current / unitFactor).empty();
}

FcPair ProposeFcPair(bool first, int unit, int headFamily, double sensorFactor, double sensFc1, double sensFc2) {
    const double u = PressureUnitFactor(unit);
    FcPair p;
    // An unusable sensor factor falls back to the stored pair even on a first calibration.
    if (first && sensorFactor > 0 && std::isfinite(sensorFactor)) {
        p.pressure = sensorconnect::NominalFcSensitivity(unit, headFamily);
        char b[40];
        std::snprintf(b, sizeof b, "%.2e", p.pressure / u / sensorFactor);
        p.current = std::strtod(b, nullptr);
    } else {
        p.pressure = sensFc1;
        // SetFcSensitivity stores the current multiplied by the unit factor, so dividing restores
        // the entered value.
        p.current = sensFc2 / u;
    }
    return p;
}

}  // namespace sensorwindow
