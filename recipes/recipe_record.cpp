/*
 * Works out a head family from a sensor-type name, reads and writes the name held in a recipe
 * block, and fills that block's alarm thresholds with defaults. The functions work straight on the
 * record's fixed-size fields, so a long name is cut to fit and default rows are written in place.
 * Filling defaults only reads the record's own judgment count and keep-output flag, so both must
 * hold their final values before it runs.
 */
#include "recipes/recipe_record.h"

#include <algorithm>

namespace recipes {

int headFamilyFromName(std::string_view name) {
    // A name ends at its first NUL, as a C string would.
    name = name.substr(0, name.find('\0'));
    if (name.size() < 3) return HeadOther;
    const std::string_view prefix = name.substr(0, 3);
    if (prefix == "TVL") return HeadTVL;
    if (prefix == "PNQ") return HeadPNQ;
    if (prefix == "WDZ") return HeadWDZ;
    // The whole name must match, so "LPX7-538K2" falls to HeadLPX.
    if (prefix == "LPX") return name == "LPX7-538K" ? HeadLPX7538K : HeadLPX;
    return HeadOther;
}

std::string RecipeRecord::nameText() const {
    const std::size_t n = strnlen(name, sizeof(name) - 1);
    return std::string(name, n);
}

void RecipeRecord::setName(std::string_view text) {
    // The cut at 40 keeps the NUL at index 40 or lower, inside the 44-byte array.
    const std::size_t n = std::min<std::size_t>(text.size(), 40);
    std::memcpy(name, text.data(), n);
    name[n] = 0;
}

void fillDefaultRow(EndOfStepAlarmSet& set, int row) {
    for (int q = 0; q < kQuantities; ++q) {
        set.threshold[row][q][0] = kDefaultEndOfStepPercent;
        set.threshold[row][q][1] = kDefaultEndOfStepPercent;
        set.threshold[row][q][2] = 0.0f;
    }
    for (int s = 0; s < kEndOfStepSlots; ++s) set.enable[row][s] = 0;
}

void applyDefaultThresholds(RecipeRecord& r) {
    // Generic because the single set has a different type from the Idle and Process sets.
    const auto fillRealTime = [](auto& set) {
        for (int ch = 1; ch <= 20; ++ch) fillDefaultRow(set, ch);
        clearRow(set, kRatio1Row);
        clearRow(set, kRatio2Row);
    };
    fillRealTime(r.singleAlarmSet);
    fillRealTime(r.idleAlarmSet);
    fillRealTime(r.processAlarmSet);
    for (EndOfStepAlarmSet* set : {&r.maxAlarmSet, &r.minAlarmSet, &r.aveAlarmSet})
        for (int row = 1; row < kAlarmRows; ++row) fillDefaultRow(*set, row);
    for (int mass = 1; mass < kScanAlarmRows; ++mass) fillDefaultRow(r.scanAlarmSet, mass);

    // The condition sets and the Scan set inherit the single set's counters.
    for (PressureAlarmSet* set : {&r.idleAlarmSet, &r.processAlarmSet}) {
        set->judgmentCount = r.judgmentCount;
        set->keepOutput = r.keepOutput;
    }
    for (EndOfStepAlarmSet* set : {&r.maxAlarmSet, &r.minAlarmSet, &r.aveAlarmSet}) {
        set->judgmentCount = r.judgmentCount;
        set->keepOutput = r.keepOutput;
    }
    r.scanAlarmSet.judgmentCount = r.judgmentCount;
    r.scanAlarmSet.keepOutput = r.keepOutput;
}

}  // namespace recipes
