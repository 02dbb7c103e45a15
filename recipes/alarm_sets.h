#pragma once
// Threshold sets carried inside a recipe record. They are written byte for
// byte into the binary recipe file, so every layout here is a file format:
// little-endian 32-bit integers and IEEE single floats, no padding.
//
// Row convention used throughout the code: the real-time and end-of-step sets
// have 23 rows. Row 0 is a reserved row (never shown, edited or judged, but
// carried unchanged); rows 1..20 are channels Ch1..Ch20, row 21 Ratio1 and
// row 22 Ratio2. The Scan set has 303 rows indexed by mass number 0..302; rows
// 0, 301 and 302 are carried but never used.
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace recipes {

// The four columns of a real-time or Scan row, in storage order.
enum AlarmLevel : int { ErrorLow = 0, WarningLow = 1, WarningHigh = 2, ErrorHigh = 3 };
// Which limit group of a row applies: the recipe's Y-axis unit.
enum AlarmQuantity : int { IonCurrent = 0, Pressure = 1, Concentration = 2 };
enum AlarmCondition : int { Idle = 0, Process = 1, EndOfStepMax = 2, EndOfStepMin = 3, EndOfStepAve = 4 };

inline constexpr int kAlarmRows = 23;        // row 0 reserved, 1..20 channels, 21/22 ratios
inline constexpr int kRatio1Row = 21;
inline constexpr int kRatio2Row = 22;
inline constexpr int kScanAlarmRows = 303;   // mass number 0..302
inline constexpr int kQuantities = 3;
inline constexpr int kLevels = 4;
inline constexpr int kEndOfStepSlots = 3;    // Warning %, Error %, unused slot

// Row 1..20 of a channel, 21/22 of the ratios.
constexpr int channelRow(int channel1to20) { return channel1to20; }

// Threshold and enable arrays of a real-time set (shared by the single set,
// which keeps its judgment count and keep flag elsewhere in the record).
struct PressureAlarmArrays {
    float threshold[kAlarmRows][kQuantities][kLevels];
    std::int32_t enable[kAlarmRows][kLevels];

    float& limit(int row, int quantity, int level) { return threshold[row][quantity][level]; }
    float limit(int row, int quantity, int level) const { return threshold[row][quantity][level]; }
    std::int32_t& enabled(int row, int level) { return enable[row][level]; }
    std::int32_t enabled(int row, int level) const { return enable[row][level]; }
};
static_assert(sizeof(PressureAlarmArrays) == 1472);

// Real-time threshold set (conditions Idle and Process): the same arrays
// followed by the set's own counters.
struct PressureAlarmSet {
    float threshold[kAlarmRows][kQuantities][kLevels];
    std::int32_t enable[kAlarmRows][kLevels];
    std::int32_t judgmentCount;  // "Judgment counts", 1..100
    std::int32_t keepOutput;     // "Keep output", 0/1

    float& limit(int row, int quantity, int level) { return threshold[row][quantity][level]; }
    float limit(int row, int quantity, int level) const { return threshold[row][quantity][level]; }
    std::int32_t& enabled(int row, int level) { return enable[row][level]; }
    std::int32_t enabled(int row, int level) const { return enable[row][level]; }
};
static_assert(sizeof(PressureAlarmSet) == 1480);

// End-of-step threshold set (conditions MAX, MIN and AVE): percentages.
struct EndOfStepAlarmSet {
    float threshold[kAlarmRows][kQuantities][kEndOfStepSlots];  // slot 0 Warning %, 1 Error %, 2 unused
    std::int32_t enable[kAlarmRows][kEndOfStepSlots];
    std::int32_t judgmentCount;
    std::int32_t keepOutput;

    float& limit(int row, int quantity, int slot) { return threshold[row][quantity][slot]; }
    float limit(int row, int quantity, int slot) const { return threshold[row][quantity][slot]; }
    std::int32_t& enabled(int row, int slot) { return enable[row][slot]; }
    std::int32_t enabled(int row, int slot) const { return enable[row][slot]; }
};
static_assert(sizeof(EndOfStepAlarmSet) == 1112);

// Scan threshold set: one row per mass number.
struct ScanPressureAlarmSet {
    float threshold[kScanAlarmRows][kQuantities][kLevels];
    std::int32_t enable[kScanAlarmRows][kLevels];
    std::int32_t judgmentCount;
    std::int32_t keepOutput;

    float& limit(int mass, int quantity, int level) { return threshold[mass][quantity][level]; }
    float limit(int mass, int quantity, int level) const { return threshold[mass][quantity][level]; }
    std::int32_t& enabled(int mass, int level) { return enable[mass][level]; }
    std::int32_t enabled(int mass, int level) const { return enable[mass][level]; }
};
static_assert(sizeof(ScanPressureAlarmSet) == 19400);

static_assert(std::is_standard_layout_v<PressureAlarmArrays> && std::is_standard_layout_v<PressureAlarmSet> &&
              std::is_standard_layout_v<EndOfStepAlarmSet> && std::is_standard_layout_v<ScanPressureAlarmSet>);
static_assert(offsetof(PressureAlarmSet, enable) == 1104);
static_assert(offsetof(PressureAlarmSet, judgmentCount) == 1472);
static_assert(offsetof(EndOfStepAlarmSet, enable) == 828);
static_assert(offsetof(EndOfStepAlarmSet, judgmentCount) == 1104);
static_assert(offsetof(ScanPressureAlarmSet, enable) == 14544);
static_assert(offsetof(ScanPressureAlarmSet, judgmentCount) == 19392);

// Default limits of a channel row, by quantity and level.
inline constexpr float kDefaultRowLimits[kQuantities][kLevels] = {
    {1e-14f, 2e-14f, 1e-9f, 2e-9f},   // ion current, A
    {1e-8f, 2e-8f, 1e-3f, 2e-3f},     // pressure
    {1.0f, 2.0f, 100.0f, 200.0f},     // concentration, ppm
};
inline constexpr float kDefaultEndOfStepPercent = 10.0f;

// Fill helpers used when the program builds default recipes. `Set` is any
// set with a 4-level threshold/enable row layout (real-time or Scan).
template <class Set>
void fillDefaultRow(Set& set, int row) {
    for (int q = 0; q < kQuantities; ++q)
        for (int l = 0; l < kLevels; ++l) set.threshold[row][q][l] = kDefaultRowLimits[q][l];
    for (int l = 0; l < kLevels; ++l) set.enable[row][l] = 0;
}
template <class Set>
void clearRow(Set& set, int row) {
    for (int q = 0; q < kQuantities; ++q)
        for (int l = 0; l < kLevels; ++l) set.threshold[row][q][l] = 0.0f;
    for (int l = 0; l < kLevels; ++l) set.enable[row][l] = 0;
}
void fillDefaultRow(EndOfStepAlarmSet& set, int row);

}  // namespace recipes
