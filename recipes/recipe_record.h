#pragma once
// One recipe as the fixed 44,860-byte block that the recipe file, the
// application's recipe table, the document's applied copy and the editor's
// working copy all share. Every field keeps its byte offset, width and coding;
// the structure is naturally aligned, so no packing pragma is needed, and the
// static checks below hold the layout in place.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "recipes/alarm_sets.h"

namespace recipes {

// Measurement mode byte of a recipe (0 = empty slot).
enum MeasurementMode : std::uint8_t {
    ModeEmpty = 0, ModeScan = 1, ModeTrend = 2, ModeAnalog = 3,
    ModeCalibration = 4, ModeDegas = 5, ModeHeLeak = 6,
};

// Head family derived from a sensor-type (or default recipe) name.
enum HeadFamily : int {
    HeadOther = 0, HeadTVL = 1, HeadPNQ = 2, HeadWDZ = 3, HeadLPX7538K = 4, HeadLPX = 5,
};
// First three characters "TVL" 1, "PNQ" 2, "WDZ" 3; "LPX" 4 for exactly
// "LPX7-538K", else 5; anything else (including names shorter than three
// characters) 0.
int headFamilyFromName(std::string_view name);

inline constexpr double kTotalPressureRatioMass = 1000;  // a ratio mass of 1000 is the total pressure

// Calculated value definition (104 bytes).
struct CalcDefinition {
    std::int32_t defined;
    char formula[32];
    char description[32];
    std::int32_t operand[5];      // A..E: mass number, -1 T.P., -2 T.P. from host, 0 undefined
    std::int32_t upperAlarmMode;  // 0 off, 1 on with output, 2 on without output
    std::int32_t lowerAlarmMode;
    float upperLimit;
    float lowerLimit;
};
static_assert(sizeof(CalcDefinition) == 104);

// AND alarm definition (68 bytes).
struct AndAlarmDefinition {
    std::int32_t defined;
    char formula[32];      // calculation numbers separated by commas
    char description[32];
};
static_assert(sizeof(AndAlarmDefinition) == 68);

struct RecipeRecord {
    char name[44];                      // 0: at most 40 characters and the NUL
    std::int32_t defaultRecipe;         // 44: non-zero = read-only default recipe
    std::uint8_t sensorType;            // 48: index into the sensor-type table
    std::uint8_t mode;                  // 49: MeasurementMode, 0 empty
    std::uint8_t ionizationVoltage;     // 50
    std::uint8_t sweepSpeed;            // 51: 0..5
    std::uint8_t yAxisUnit;             // 52: AlarmQuantity for every mode but Trend
    std::uint8_t dataSave;              // 53: 0 AutoSave, 1 Confirmation, 2 NoSave, 3 at Sampling
    std::uint8_t reserved54[2];
    std::int32_t totalPressureOn;       // 56
    std::int32_t analog1On;             // 60
    std::int32_t analog2On;             // 64
    std::uint8_t pressureReference;     // 68
    std::uint8_t reserved69;
    std::int16_t scanFirstMass;         // 70
    std::int16_t scanLastMass;          // 72
    std::int16_t analogFirstMass;       // 74
    std::int16_t analogLastMass;        // 76
    std::uint8_t reserved78[2];
    std::int16_t channelMass[20];       // 80
    std::uint8_t reserved120[4];
    std::int32_t channelOn[20];         // 124
    std::uint8_t trendYAxisUnit;        // 204
    std::uint8_t trendPressureReference;// 205
    std::uint8_t reserved206[2];
    std::int32_t judgmentCount;         // 208: single set's judgment count
    std::int32_t pressureWarningActive; // 212
    std::int32_t keepOutput;            // 216: single set's keep-output flag
    PressureAlarmArrays singleAlarmSet; // 220: row 0 = reserved block 220..267
    std::int32_t scanEndMode;           // 1692
    std::int32_t scanEndMinutes;        // 1696
    std::int32_t scanAutoSampling;      // 1700
    std::int32_t scanSamplingTenths;    // 1704
    std::int32_t trendEndMode;          // 1708
    std::int32_t trendEndMinutes;       // 1712
    std::int32_t trendAutoSampling;     // 1716
    std::int32_t trendSamplingTenths;   // 1720
    std::int16_t calibrationMass;       // 1724
    std::uint8_t reserved1726[2];
    float calibrationCurrent;           // 1728
    float calibrationPressure;          // 1732
    std::uint8_t degasMode;             // 1736
    std::uint8_t degasMaxPower;         // 1737
    std::uint8_t degasHours;            // 1738
    std::uint8_t degasMinutes;          // 1739
    std::uint8_t linearityCorrection;   // 1740
    std::uint8_t reserved1741[3];
    std::int32_t dvCloseOnly;           // 1744
    std::int32_t ratio1On;              // 1748
    std::int32_t ratio2On;              // 1752
    std::int32_t ratio1Numerator;       // 1756
    std::int32_t ratio1Denominator;     // 1760
    std::int32_t ratio2Numerator;       // 1764
    std::int32_t ratio2Denominator;     // 1768
    std::int32_t calibrationMethod;     // 1772
    std::int16_t semGainMass;           // 1776
    std::uint8_t reserved1778[2];
    std::int32_t semGain;               // 1780
    PressureAlarmSet idleAlarmSet;      // 1784 (row 0 = reserved block)
    PressureAlarmSet processAlarmSet;   // 3264
    EndOfStepAlarmSet maxAlarmSet;      // 4744
    EndOfStepAlarmSet minAlarmSet;      // 5856
    EndOfStepAlarmSet aveAlarmSet;      // 6968
    ScanPressureAlarmSet scanAlarmSet;  // 8080 (mass 0 row = reserved block)
    std::int32_t gasAlarmActive;        // 27480
    std::int32_t gasAlarmKeepOutput;    // 27484
    std::int32_t gasActive[32];         // 27488
    std::int32_t gasAlarmJudgmentCount; // 27616
    std::int32_t sortChannels;          // 27620
    std::int32_t hostPressureCondition; // 27624
    float hostPressureThreshold;        // 27628
    std::int32_t calcActive;            // 27632
    std::int32_t calcKeepOutput;        // 27636
    std::int32_t calcJudgmentCount;     // 27640
    CalcDefinition calcDefinitions[100];          // 27644
    std::int32_t andAlarmKeepOutput;              // 38044
    std::int32_t andAlarmJudgmentCount;           // 38048
    AndAlarmDefinition andAlarmDefinitions[100];  // 38052
    std::int32_t modelCode;             // 44852: head family of the recipe's sensor type
    std::int32_t degasSendCount;        // 44856: only the lowest byte is used

    // --- named access -----------------------------------------------------
    bool isEmpty() const { return mode == ModeEmpty; }
    std::string nameText() const;              // up to the first NUL, at most 43 bytes
    // Copies at most 40 characters and a NUL; bytes after the NUL keep
    // what they held.
    void setName(std::string_view text);
    // Deleting keeps the record's contents but clears mode and the name's
    // first byte.
    void markDeleted() { mode = ModeEmpty; name[0] = 0; }

    // The condition sets by AlarmCondition 0..1 (real-time) and 2..4 (end of step).
    PressureAlarmSet& realTimeSet(int condition) { return condition == Process ? processAlarmSet : idleAlarmSet; }
    EndOfStepAlarmSet& endOfStepSet(int condition) {
        return condition == EndOfStepMin ? minAlarmSet : condition == EndOfStepAve ? aveAlarmSet : maxAlarmSet;
    }

    // Names the threshold-dialog code uses for the same fields.
    std::int32_t& PressureJudgmentCount() { return judgmentCount; }
    std::int32_t& PressureWarningActive() { return pressureWarningActive; }
    std::int32_t& PressureKeepOutput() { return keepOutput; }
    std::int32_t& OnlyDvClose() { return dvCloseOnly; }
    PressureAlarmSet& IdleSet() { return idleAlarmSet; }
    PressureAlarmSet& ProcessSet() { return processAlarmSet; }
    EndOfStepAlarmSet& EndOfStepMaxSet() { return maxAlarmSet; }
    EndOfStepAlarmSet& EndOfStepMinSet() { return minAlarmSet; }
    EndOfStepAlarmSet& EndOfStepAveSet() { return aveAlarmSet; }
    ScanPressureAlarmSet& ScanSet() { return scanAlarmSet; }
    std::int32_t& HostPressureGate() { return hostPressureCondition; }
    float& HostPressureLimit() { return hostPressureThreshold; }
    const PressureAlarmSet& IdleSet() const { return idleAlarmSet; }
    const PressureAlarmSet& ProcessSet() const { return processAlarmSet; }
    const EndOfStepAlarmSet& EndOfStepMaxSet() const { return maxAlarmSet; }
    const EndOfStepAlarmSet& EndOfStepMinSet() const { return minAlarmSet; }
    const EndOfStepAlarmSet& EndOfStepAveSet() const { return aveAlarmSet; }
    const ScanPressureAlarmSet& ScanSet() const { return scanAlarmSet; }

    // Raw image of the record, as the recipe file holds it.
    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(this); }
    const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(this); }
};

inline constexpr std::size_t kRecipeRecordSize = 44860;
static_assert(sizeof(RecipeRecord) == kRecipeRecordSize);
static_assert(alignof(RecipeRecord) == 4);
static_assert(std::is_standard_layout_v<RecipeRecord> && std::is_trivially_copyable_v<RecipeRecord>);

// Offsets the file format fixes.
static_assert(offsetof(RecipeRecord, defaultRecipe) == 44);
static_assert(offsetof(RecipeRecord, sensorType) == 48);
static_assert(offsetof(RecipeRecord, mode) == 49);
static_assert(offsetof(RecipeRecord, dataSave) == 53);
static_assert(offsetof(RecipeRecord, totalPressureOn) == 56);
static_assert(offsetof(RecipeRecord, pressureReference) == 68);
static_assert(offsetof(RecipeRecord, scanFirstMass) == 70);
static_assert(offsetof(RecipeRecord, analogLastMass) == 76);
static_assert(offsetof(RecipeRecord, channelMass) == 80);
static_assert(offsetof(RecipeRecord, channelOn) == 124);
static_assert(offsetof(RecipeRecord, trendYAxisUnit) == 204);
static_assert(offsetof(RecipeRecord, judgmentCount) == 208);
static_assert(offsetof(RecipeRecord, keepOutput) == 216);
static_assert(offsetof(RecipeRecord, singleAlarmSet) == 220);
static_assert(offsetof(RecipeRecord, singleAlarmSet) + offsetof(PressureAlarmArrays, threshold) + 48 == 268);
static_assert(offsetof(RecipeRecord, singleAlarmSet) + offsetof(PressureAlarmArrays, enable) == 1324);
static_assert(offsetof(RecipeRecord, singleAlarmSet) + offsetof(PressureAlarmArrays, enable) + 16 == 1340);
static_assert(offsetof(RecipeRecord, scanEndMode) == 1692);
static_assert(offsetof(RecipeRecord, trendSamplingTenths) == 1720);
static_assert(offsetof(RecipeRecord, calibrationMass) == 1724);
static_assert(offsetof(RecipeRecord, calibrationCurrent) == 1728);
static_assert(offsetof(RecipeRecord, degasMode) == 1736);
static_assert(offsetof(RecipeRecord, linearityCorrection) == 1740);
static_assert(offsetof(RecipeRecord, dvCloseOnly) == 1744);
static_assert(offsetof(RecipeRecord, ratio2Denominator) == 1768);
static_assert(offsetof(RecipeRecord, calibrationMethod) == 1772);
static_assert(offsetof(RecipeRecord, semGainMass) == 1776);
static_assert(offsetof(RecipeRecord, semGain) == 1780);
static_assert(offsetof(RecipeRecord, idleAlarmSet) == 1784);
static_assert(offsetof(RecipeRecord, idleAlarmSet) + offsetof(PressureAlarmSet, judgmentCount) == 3256);
static_assert(offsetof(RecipeRecord, processAlarmSet) == 3264);
static_assert(offsetof(RecipeRecord, maxAlarmSet) == 4744);
static_assert(offsetof(RecipeRecord, maxAlarmSet) + offsetof(EndOfStepAlarmSet, judgmentCount) == 5848);
static_assert(offsetof(RecipeRecord, minAlarmSet) == 5856);
static_assert(offsetof(RecipeRecord, aveAlarmSet) == 6968);
static_assert(offsetof(RecipeRecord, scanAlarmSet) == 8080);
static_assert(offsetof(RecipeRecord, scanAlarmSet) + 48 == 8128);
static_assert(offsetof(RecipeRecord, scanAlarmSet) + offsetof(ScanPressureAlarmSet, enable) + 16 == 22640);
static_assert(offsetof(RecipeRecord, scanAlarmSet) + offsetof(ScanPressureAlarmSet, judgmentCount) == 27472);
static_assert(offsetof(RecipeRecord, gasAlarmActive) == 27480);
static_assert(offsetof(RecipeRecord, gasActive) == 27488);
static_assert(offsetof(RecipeRecord, gasAlarmJudgmentCount) == 27616);
static_assert(offsetof(RecipeRecord, sortChannels) == 27620);
static_assert(offsetof(RecipeRecord, hostPressureCondition) == 27624);
static_assert(offsetof(RecipeRecord, hostPressureThreshold) == 27628);
static_assert(offsetof(RecipeRecord, calcActive) == 27632);
static_assert(offsetof(RecipeRecord, calcDefinitions) == 27644);
static_assert(offsetof(RecipeRecord, andAlarmKeepOutput) == 38044);
static_assert(offsetof(RecipeRecord, andAlarmJudgmentCount) == 38048);
static_assert(offsetof(RecipeRecord, andAlarmDefinitions) == 38052);
static_assert(offsetof(RecipeRecord, modelCode) == 44852);
static_assert(offsetof(RecipeRecord, degasSendCount) == 44856);

// Fills the threshold sets of a record as the program does for its default
// recipes: default rows in the single, Idle and Process sets (ratio rows
// zero), default end-of-step rows, default Scan rows (1..302; row 0, the
// reserved block, untouched), judgment count and keep flag of the single set
// copied to the five condition sets and the Scan set.
void applyDefaultThresholds(RecipeRecord& r);

}  // namespace recipes

using recipes::AndAlarmDefinition;
using recipes::kRecipeRecordSize;
using recipes::CalcDefinition;
using recipes::EndOfStepAlarmSet;
using recipes::PressureAlarmSet;
using recipes::RecipeRecord;
using recipes::ScanPressureAlarmSet;
