/*
 * Turns scroll buttons, limit rows and application flags into window positions, check messages and
 * label texts, through free functions that keep no state between calls. Both set validators pass
 * the quantity through SafeQuantity, walk their rows in ascending order and hand one row at a time
 * to CheckThresholdRow, stopping at the first message. An empty string means that nothing failed.
 * Scan paging and the checked mass range both take their end from ScanPagingLastMass, so they
 * agree on the last mass.
 */
#include "alarms/threshold_rules.h"

#include <algorithm>

#include "platform/core/cformat.h"

namespace alarms {

const char* LevelCaption(int level) {
    static const char* const kCaptions[4] = {"Error(Low)", "Warning(Low)", "Warning(Hi)", "Error(Hi)"};
    return level >= 0 && level < 4 ? kCaptions[level] : "";
}

const char* ThresholdUnitText(int quantity, int pressureUnit) {
    if (quantity == recipes::IonCurrent) return "A";
    if (quantity == recipes::Pressure) return pressureUnit == 0 ? "Pa" : pressureUnit == 1 ? "Torr" : "mbar";
    return "ppm";
}

bool IsStepAlarmScheme(const ThresholdAppSettings& s, int modeIndex) {
    return (s.plcFlag || s.tolimarFlag) && modeIndex == kModeTrend;
}

bool HostGateOffered(const ThresholdAppSettings& s) { return s.plcFlag || s.ccLinkFlag; }

int SafeQuantity(int quantity) { return quantity >= 0 && quantity < recipes::kQuantities ? quantity : 0; }

std::string ChannelLabelText(int channel, int mass) { return plat::cformat(" Ch%d %3d", channel, mass); }

std::string ScanMassLabelText(int mass) {
    std::string m = std::to_string(mass);
    // Mass 18 becomes four spaces and "18". The size test keeps the unsigned subtraction from
    // wrapping when the number has more than three characters.
    return std::string(3, ' ') + std::string(m.size() < 3 ? 3 - m.size() : 0, ' ') + m;
}

int SingleSetFirstRowAfter(int button, int firstRow) {
    switch (button) {
    case 1029: return std::max(1, firstRow - 5);
    case 1030: return std::max(1, firstRow - 1);
    // The dialog shows five lines, so first row 16 ends at channel 20. From row 14 a page down
    // stops at 16, not 19.
    case 1031: return std::min(kSingleSetLastFirstRow, firstRow + 1);
    case 1032: return std::min(kSingleSetLastFirstRow, firstRow + 5);
    default: return firstRow;
    }
}

int ScanPagingLastMass(int typeLastMass) { return std::clamp(typeLastMass, 5, recipes::kScanAlarmRows - 3); }

int ScanFirstRowAfter(int button, int firstRow, int typeLastMass) {
    // A last mass of 100 gives 96, so the five lines end exactly at 100. The lower clamp of 5
    // keeps this result at 1 or more.
    const int last = ScanPagingLastMass(typeLastMass) - 4;
    switch (button) {
    case 1029: return 1;
    case 1030: return std::max(1, firstRow - 5);
    case 1031: return std::min(last, firstRow + 5);
    case 1032: return last;
    default: return firstRow;
    }
}

MassRange ScanCheckedRange(int firstMass, int lastMass, int typeLastMass) {
    return {std::max(1, firstMass), std::min(lastMass, ScanPagingLastMass(typeLastMass))};
}

std::string CheckThresholdRow(const float t[4], const std::int32_t e[4], bool ratio, int number) {
    // The negated comparison also rejects NaN, which a plain "<= 0" test would let through.
    // Disabled levels may hold anything.
    if (!ratio)
        for (int l = 0; l < 4; ++l)
            if (e[l] && !(t[l] > 0.0f))
                return plat::cformat("The value of 0 or less cannot be set to the %s of Ch%d.", LevelCaption(l), number);
    struct Rule {
        int a, b;
        bool strict;   // fails when t[a] >= t[b] rather than t[a] > t[b]
        const char* upper;
        const char* lower;
    };
    // Neighbouring levels are compared first. The wider pairs are needed because a disabled level
    // in between takes its own pairs out of the check.
    static const Rule kRules[6] = {
        {0, 1, false, "Warning(Low)", "Error(Low)"}, {1, 2, false, "Warning(Hi)", "Warning(Low)"},
        {2, 3, false, "Error(Hi)", "Warning(Hi)"},   {0, 2, true, "Warning(Hi)", "Error(Low)"},
        {0, 3, false, "Error(Hi)", "Error(Low)"},    {1, 3, false, "Error(Hi)", "Warning(Low)"},
    };
    for (const Rule& r : kRules) {
        if (!e[r.a] || !e[r.b]) continue;
        // With levels 0 and 2 enabled, limits 5 and 5 fail; with levels 0 and 1 enabled, the same
        // two limits pass.
        const bool fails = r.strict ? t[r.a] >= t[r.b] : t[r.a] > t[r.b];
        if (!fails) continue;
        return ratio ? plat::cformat("Please set lower value than %s to %s of Ratio%d.", r.upper, r.lower, number)
                     : plat::cformat("Please set lower pressure than %s to %s of Ch%d.", r.upper, r.lower, number);
    }
    return {};
}

std::string ValidateSingleSet(const recipes::PressureAlarmArrays& set, int quantity,
                              const std::array<int, recipes::kAlarmRows>& rowUsed, int modeIndex, bool stepScheme) {
    if (stepScheme) return {};
    const int q = SafeQuantity(quantity);
    const int lastRow = modeIndex == kModeHeLeak ? 20 : recipes::kRatio2Row;
    for (int row = 1; row <= lastRow; ++row) {
        if (!rowUsed[std::size_t(row)]) continue;
        const bool ratio = row >= recipes::kRatio1Row;
        std::string m = CheckThresholdRow(set.threshold[row][q], set.enable[row], ratio,
                                          ratio ? row - recipes::kRatio1Row + 1 : row);
        if (!m.empty()) return m;
    }
    return {};
}

std::string ValidateScanSet(const recipes::ScanPressureAlarmSet& set, int quantity, MassRange range) {
    const int q = SafeQuantity(quantity);
    // Row 0 is no mass, and the upper bound limits the index whatever range the caller passes. An
    // empty range yields no message.
    const int first = std::max(1, range.first), last = std::min(300, range.last);
    for (int m = first; m <= last; ++m) {
        std::string msg = CheckThresholdRow(set.threshold[m][q], set.enable[m], false, m);
        if (!msg.empty()) return msg;
    }
    return {};
}

}  // namespace alarms
