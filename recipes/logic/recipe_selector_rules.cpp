/*
 * Holds the decisions behind a recipe list: which slots appear as rows, which row to show, what
 * opening a slot leads to, and how records are created, pasted and written back after editing.
 * Rows are built from slot numbers, with -1 standing for a blank row, so selectorRowSlots and
 * rowToShow must work on the same list. The functions keep no state and change only the record or
 * table passed in. Slots 60 to 99 are treated apart: the search for a free slot skips them, and an
 * empty one cannot be filled through editDecision.
 */
#include "recipes/logic/recipe_selector_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/core/encoding.h"

namespace recipes {

namespace {
// Both tables are indexed by the mode number, so their order must stay in step with each other and
// with the mode constants. Entry 0 has an icon but no name.
const char* const kModeNames[kSelectorModes] = {"", "Scan", "Trend", "Analog", "Calib.", "Degas", "He Leak"};
const int kModeIcons[kSelectorModes] = {141, 139, 140, 138, 142, 143, 191};

std::string withSensor(const char* format, int sensor) {
    char buf[160];
    std::snprintf(buf, sizeof buf, format, sensor);
    return buf;
}
}  // namespace

const char* modeName(int mode) { return mode >= 0 && mode < kSelectorModes ? kModeNames[mode] : ""; }
int modeIcon(int mode) { return mode >= 0 && mode < kSelectorModes ? kModeIcons[mode] : 0; }

// An empty slot still gets its number, icon and mode text; just the name and sensor stay blank.
SelectorRow selectorRow(const RecipeRecord& r, int slot, const std::vector<SelectorSensorType>& types) {
    SelectorRow row;
    row.slot = slot;
    char no[16];
    std::snprintf(no, sizeof no, "%02d", slot);
    row.number = no;
    row.icon = modeIcon(r.mode);
    row.mode = modeName(r.mode);
    if (!r.isEmpty()) {
        // Names from existing installations may be legacy text; the list shows
        // them as the editor does.
        row.name = plat::toDisplayUtf8(r.nameText());
        // A stored type beyond the current list leaves the sensor cell blank instead of reading
        // past the end.
        if (r.sensorType < types.size()) row.sensor = plat::toDisplayUtf8(types[r.sensorType].name);
    }
    return row;
}

// With the filter on, recipes of one sensor type are listed in slot order, followed by two blank
// rows: matches in slots 2 and 5 give {2, 5, -1, -1}. Without it, row and slot numbers are equal
// and empty slots are listed too.
std::vector<int> selectorRowSlots(const RecipeRecord* table, int tableSize, bool filter, int sensorType) {
    std::vector<int> rowSlots;
    if (filter) {
        for (int s = 0; s < tableSize; ++s)
            if (!table[s].isEmpty() && table[s].sensorType == sensorType) rowSlots.push_back(s);
        rowSlots.push_back(-1);
        rowSlots.push_back(-1);
    } else {
        // A negative size cast to size_t would ask for an enormous reservation, hence the lower
        // bound of 0.
        rowSlots.reserve(static_cast<std::size_t>(std::max(tableSize, 0)));
        for (int s = 0; s < tableSize; ++s) rowSlots.push_back(s);
    }
    return rowSlots;
}

std::vector<SelectorRow> selectorRows(const RecipeRecord* table, int tableSize, bool filter, int sensorType,
                                      const std::vector<SelectorSensorType>& types) {
    std::vector<SelectorRow> rows;
    for (int s : selectorRowSlots(table, tableSize, filter, sensorType))
        rows.push_back(s < 0 ? SelectorRow{} : selectorRow(table[s], s, types));
    return rows;
}

// Finds the row of the current slot. If a filtered list lacks it, the last row with a real slot is
// taken: for {2, 5, -1, -1} and slot 9 the result is row 1. An unfiltered list, or one with blank
// rows only, gives -1.
int rowToShow(const std::vector<int>& rowSlots, int currentSlot, bool filter) {
    for (std::size_t r = 0; r < rowSlots.size(); ++r)
        if (rowSlots[r] >= 0 && rowSlots[r] == currentSlot) return static_cast<int>(r);
    if (!filter) return -1;
    int last = -1;
    for (std::size_t r = 0; r < rowSlots.size(); ++r)
        if (rowSlots[r] >= 0) last = static_cast<int>(r);
    return last;
}

// Tries 0 to 59 first and, with inspection set, 100 to 999. The table's size is not passed, so it
// must hold at least 60 records, or 1000 with inspection. When nothing is free the result is -1.
int findFreeUserSlot(const RecipeRecord* table, bool inspection) {
    for (int s = 0; s < 60; ++s)
        if (table[s].isEmpty()) return s;
    if (inspection)
        for (int s = 100; s < 1000; ++s)
            if (table[s].isEmpty()) return s;
    return -1;
}

bool inDefaultRegion(int slot) { return slot >= 60 && slot <= 99; }

// The prefix uses 8 of the 40 given as the limit, so a long source name loses its end, not the
// prefix.
std::string copyOfName(std::string_view sourceName) {
    std::string s = "Copy of ";
    s.append(sourceName);
    // The name may be legacy text: it is cut on its own characters.
    s.resize(plat::characterPrefix(s, 40));
    return s;
}

// Starts the slot as a copy of the default recipe, or zeroed when defaultSlot lies outside the
// table. The slot itself is not range-checked and must be valid. Name and default mark are set
// last because the copy brings over those of the default recipe.
void fillNewRecipe(RecipeRecord* table, int tableSize, int slot, int defaultSlot) {
    if (defaultSlot >= 0 && defaultSlot < tableSize) {
        // memcpy must not be given overlapping memory, so a slot that is its own default is left
        // in place.
        if (defaultSlot != slot) std::memcpy(&table[slot], &table[defaultSlot], sizeof(RecipeRecord));
    } else {
        std::memset(&table[slot], 0, sizeof(RecipeRecord));
    }
    table[slot].setName("New Recipe");
    table[slot].defaultRecipe = 0;
}

void pasteRecipe(RecipeRecord* table, int source, int target) {
    // The source's name is read before the copy: source and target may be
    // the same slot.
    const std::string name = copyOfName(table[source].nameText());
    if (source != target) std::memcpy(&table[target], &table[source], sizeof(RecipeRecord));
    // Clearing the whole field first removes the tail of a longer old name and leaves zeros behind
    // the new one. The field must be large enough for what copyOfName returns.
    std::memset(table[target].name, 0, sizeof table[target].name);
    std::memcpy(table[target].name, name.data(), name.size());
    table[target].defaultRecipe = 0;
}

// Chooses between opening the editor, creating a recipe first, and showing a refusal. The tests
// run from the strictest case down and the first match wins, so later lines rely on earlier ones
// having failed. Three groups follow each other: no sensor being chosen for, a sensor that is not
// measuring, and one that is.
EditDecision editDecision(const EditSituation& s) {
    using K = EditDecision::Kind;
    const bool sameType = s.slotSensorType == s.sensorTypeInput;
    // An empty slot of 60..99 is refused like an empty default: nothing
    // made there would ever reach the recipe file.
    const bool defaultEmpty = !s.made && (s.isDefault || inDefaultRegion(s.slot));
    const int n = s.sensorNumber;
    if (!s.chooseForSensor) {
        if (s.isDefault && s.made) return {K::Editor, 7, "Recipe edit    Recipe cannot be edited."};
        if (defaultEmpty) return {K::Message, 0, "It is not possible to make in the default recipe area."};
        if (s.made) return {K::Editor, 4, "Recipe edit"};
        return {K::NewThenEditor, 4, "New Recipe"};
    }
    if (!s.sensorMeasuring) {
        if (s.isDefault && s.made && sameType)
            return {K::Editor, 3, withSensor("Recipe for Sensor%d   Default Recipe cannot be edited.", n)};
        if (s.isDefault && s.made) return {K::Editor, 7, "Default Recipe cannot be edited."};
        if (defaultEmpty) return {K::Message, 0, "Default Recipe cannot be edited."};
        // Use by another sensor is tested before use by this one, and both before the test for an
        // empty slot, so a slot in use never leads to creating a new recipe.
        if (s.inUseByOther) return {K::Editor, 3, withSensor("Recipe for Sensor%d   Recipe cannot be edited.", n)};
        if (s.inUseByThisOnly && s.activeRemote)
            return {K::Editor, 7, "Recipe edit\u3000Recipe cannot be set on remote."};
        if (s.inUseByThisOnly) return {K::Editor, 2, withSensor("Recipe for Sensor%d", n)};
        if (!s.made) return {K::NewThenEditor, 0, "New Recipe"};
        // Reached by a made, non-default recipe that is not in use; a matching sensor type decides
        // whether it opens for the sensor or for editing alone.
        if (sameType) return {K::Editor, 0, withSensor("Recipe for Sensor%d", n)};
        return {K::Editor, 4, "Recipe edit\u3000Recipe cannot be set."};
    }
    if (s.isDefault && s.made && sameType)
        return {K::Editor, 7, withSensor("Recipe for Sensor%d  Recipe cannot be set.", n)};
    if (s.isDefault && s.made) return {K::Editor, 7, "Default Recipe cannot be edited."};
    if (defaultEmpty) return {K::Message, 0, "Default Recipe cannot be edited."};
    if (s.inUseByOther) return {K::Editor, 7, withSensor("Recipe for Sensor%d   Recipe cannot be edited.", n)};
    if (s.inUseByThisOnly) return {K::Editor, 7, withSensor("Recipe for Sensor%d   Recipe cannot be set.", n)};
    return {K::Editor, 4, "Recipe edit\u3000Recipe cannot be set."};
}

// Maps a sensor type to its head family by the first three letters of its name. An index outside
// the list gives 0, while a listed name with an unknown prefix gives HeadOther.
int modelCodeOfType(const std::vector<SelectorSensorType>& types, int index) {
    if (index < 0 || index >= static_cast<int>(types.size())) return 0;
    const std::string& name = types[static_cast<std::size_t>(index)].name;
    if (name.compare(0, 3, "TVL") == 0) return HeadTVL;
    if (name.compare(0, 3, "PNQ") == 0) return HeadPNQ;
    if (name.compare(0, 3, "WDZ") == 0) return HeadWDZ;
    // Building the view from c_str() ends the comparison at the first NUL, so zero padding inside
    // the string does not spoil the match. The whole name must match: "LPX7-538K2" counts as
    // HeadLPX.
    if (name.compare(0, 3, "LPX") == 0) return std::string_view(name.c_str()) == "LPX7-538K" ? HeadLPX7538K : HeadLPX;
    return HeadOther;
}

// Copies the edited record e into the stored record r, taking the fields shared by all modes and
// those of e's mode. Settings of other modes mostly stay as stored: saving a Trend recipe keeps
// r's scan mass range. The arrays go over by memcpy, so e and r must be different records.
void writeBackByMode(const RecipeRecord& e, RecipeRecord& r, const WriteBackRules& rules) {
    // Stands in when rules.types is null, so the lookups below find an empty list and the model
    // code becomes 0.
    static const std::vector<SelectorSensorType> none;
    const auto& types = rules.types ? *rules.types : none;
    // 1-3: mode, name, sensor type and its head family.
    r.mode = e.mode;
    std::memcpy(r.name, e.name, sizeof r.name);
    r.sensorType = static_cast<std::uint8_t>(rules.sensorType);
    r.modelCode = modelCodeOfType(types, rules.sensorType);
    // 5: shared by every mode.
    r.ionizationVoltage = e.ionizationVoltage;
    r.sweepSpeed = e.sweepSpeed;
    r.yAxisUnit = e.yAxisUnit;
    r.trendYAxisUnit = e.trendYAxisUnit;
    r.dataSave = e.dataSave;
    r.pressureReference = e.pressureReference;
    r.trendPressureReference = e.trendPressureReference;
    r.totalPressureOn = e.totalPressureOn;
    r.analog1On = e.analog1On;
    r.analog2On = e.analog2On;
    // 6: the fields of the new mode.
    switch (e.mode) {
    case ModeScan:
        r.scanFirstMass = e.scanFirstMass;
        r.scanLastMass = e.scanLastMass;
        r.scanEndMode = e.scanEndMode;
        r.scanEndMinutes = e.scanEndMinutes;
        // An end time of 0 minutes cannot be kept together with an end mode, so the mode is
        // switched off.
        if (r.scanEndMinutes == 0) r.scanEndMode = 0;
        r.scanAutoSampling = e.scanAutoSampling;
        r.scanSamplingTenths = e.scanSamplingTenths;
        // The interval is held at 1 or more; a smaller value becomes 1 and turns automatic
        // sampling on.
        if (r.scanSamplingTenths < 1) r.scanSamplingTenths = 1, r.scanAutoSampling = 1;
        r.pressureWarningActive = e.pressureWarningActive;
        r.scanAlarmSet = e.scanAlarmSet;
        r.gasAlarmActive = e.gasAlarmActive;
        r.gasAlarmKeepOutput = e.gasAlarmKeepOutput;
        std::memcpy(r.gasActive, e.gasActive, sizeof r.gasActive);
        r.gasAlarmJudgmentCount = e.gasAlarmJudgmentCount;
        break;
    case ModeTrend:
    case ModeHeLeak:
        std::memcpy(r.channelMass, e.channelMass, sizeof r.channelMass);
        std::memcpy(r.channelOn, e.channelOn, sizeof r.channelOn);
        if (e.mode == ModeHeLeak) {
            const int t = rules.sensorType;
            // For He Leak the last copied channel is overridden: its mass becomes the sensor
            // type's maximum, or 0 for an unknown type, and it is switched off. This has to follow
            // the two array copies, which would otherwise undo it.
            r.channelMass[19] = static_cast<std::int16_t>(
                t >= 0 && t < static_cast<int>(types.size()) ? types[static_cast<std::size_t>(t)].maxMass : 0);
            r.channelOn[19] = 0;
        }
        r.judgmentCount = e.judgmentCount;
        r.pressureWarningActive = e.pressureWarningActive;
        r.keepOutput = e.keepOutput;
        r.idleAlarmSet = e.idleAlarmSet;
        r.processAlarmSet = e.processAlarmSet;
        r.maxAlarmSet = e.maxAlarmSet;
        r.minAlarmSet = e.minAlarmSet;
        r.aveAlarmSet = e.aveAlarmSet;
        r.singleAlarmSet = e.singleAlarmSet;
        r.trendEndMode = e.trendEndMode;
        r.trendEndMinutes = e.trendEndMinutes;
        if (r.trendEndMinutes == 0) r.trendEndMode = 0;
        r.trendAutoSampling = e.trendAutoSampling;
        r.trendSamplingTenths = e.trendSamplingTenths;
        if (r.trendSamplingTenths < 1) r.trendSamplingTenths = 1, r.trendAutoSampling = 1;
        if (e.mode == ModeTrend) {
            r.dvCloseOnly = e.dvCloseOnly;
            r.ratio1On = e.ratio1On;
            r.ratio2On = e.ratio2On;
            r.ratio1Numerator = e.ratio1Numerator;
            r.ratio1Denominator = e.ratio1Denominator;
            r.ratio2Numerator = e.ratio2Numerator;
            r.ratio2Denominator = e.ratio2Denominator;
        }
        break;
    case ModeAnalog:
        r.analogFirstMass = e.analogFirstMass;
        r.analogLastMass = e.analogLastMass;
        break;
    case ModeCalibration:
        r.calibrationMass = e.calibrationMass;
        r.calibrationCurrent = e.calibrationCurrent;
        r.calibrationPressure = e.calibrationPressure;
        r.calibrationMethod = e.calibrationMethod;
        r.semGainMass = e.semGainMass;
        r.semGain = e.semGain;
        break;
    case ModeDegas:
        r.degasMode = e.degasMode;
        r.degasMaxPower = e.degasMaxPower;
        r.degasHours = e.degasHours;
        r.degasMinutes = e.degasMinutes;
        // Just the low byte comes from the editor and the higher bits of the stored value survive:
        // 0x1203 stored and 0x45 edited give 0x1245.
        r.degasSendCount = (r.degasSendCount & ~0xFF) | (e.degasSendCount & 0xFF);
        break;
    default:
        break;
    }
    // 7: linearity only for a TVL head measuring Scan or Trend.
    if (rules.applyLinearity) {
        const bool scanOrTrend = e.mode == ModeScan || e.mode == ModeTrend;
        // Uses the model code set at the top of this function, so that assignment must come first.
        // With applyLinearity off the stored value stays; with it on, any other head or mode, or a
        // cleared linearityFlag, stores 0.
        r.linearityCorrection = static_cast<std::uint8_t>(
            r.modelCode == HeadTVL && scanOrTrend && rules.linearityFlag ? std::clamp(rules.editorLinearity, 0, 1) : 0);
    }
    // 8: shared blocks.
    r.sortChannels = e.sortChannels;
    r.hostPressureCondition = e.hostPressureCondition;
    r.hostPressureThreshold = e.hostPressureThreshold;
    r.calcActive = e.calcActive;
    r.calcKeepOutput = e.calcKeepOutput;
    r.calcJudgmentCount = e.calcJudgmentCount;
    std::memcpy(r.calcDefinitions, e.calcDefinitions, sizeof r.calcDefinitions);
    r.andAlarmKeepOutput = e.andAlarmKeepOutput;
    r.andAlarmJudgmentCount = e.andAlarmJudgmentCount;
    std::memcpy(r.andAlarmDefinitions, e.andAlarmDefinitions, sizeof r.andAlarmDefinitions);
    // 9: ratios belong to Trend only.
    if (e.mode != ModeTrend) r.ratio1On = 0, r.ratio2On = 0;
}

}  // namespace recipes
