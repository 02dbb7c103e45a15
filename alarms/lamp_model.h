#pragma once
// What the partial-pressure lamp panels show, apart from any window: the
// image of every lamp from the recipe's enables and the document's alarm
// states, the row labels, the level captions of the one-set panel, the
// five-condition panel's reference values and the Scan panel's paging.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/alarm_state.h"
#include "recipes/recipe_record.h"

namespace alarms {

// The five lamp images (all 11 x 11, one solid colour each).
enum class LampImage : std::uint8_t { Disabled, ErrorOn, ErrorOff, WarningOn, WarningOff };
inline constexpr int kLampImages = 5;
// Colour of an image as RGB.
struct LampRgb {
    int r, g, b;
};
LampRgb LampColour(LampImage image);

// A level of the error kind (ErrorLow and ErrorHigh normally; under the
// step scheme WarningHigh and ErrorHigh).
bool LevelIsError(int level, bool stepScheme);
// The image of one lamp.
LampImage PickLamp(bool errorKind, bool enabled, int state);

inline constexpr int kSetRows = 22;
inline constexpr int kSetLamps = kSetRows * 4;       // 88
inline constexpr int kScanRows = 50;
inline constexpr int kScanLamps = kScanRows * 4;     // 200
inline constexpr int kFiveConditions = 5;
inline constexpr int kFiveLamps = kFiveConditions * kSetLamps;   // 440
inline constexpr int kFiveValues = 3 * kSetRows;     // 66
inline constexpr int kLastFirstMass = 251;           // the last row shows mass 300

using SetLamps = std::array<LampImage, kSetLamps>;
using ScanLamps = std::array<LampImage, kScanLamps>;
using FiveLamps = std::array<LampImage, kFiveLamps>;
using FiveValues = std::array<std::string, kFiveValues>;
// The reference each value text was made from (NaN: the text is empty), so
// that a tick formats only the references that changed.
using FiveValueSources = std::array<float, kFiveValues>;
FiveValueSources EmptyFiveValueSources();

// Row r (1..22) in use: Ch1..Ch20 by their switches, 21 and 22 by the ratios'.
bool RowInUse(const recipes::RecipeRecord& r, int row);
// The step scheme of a sensor: the PLC or Tolimar mode with a Trend document.
bool StepAlarmScheme(bool plcFlag, bool tolimarFlag, int measurementMode);

// The one-set panel's lamps, rows 1..22 by level; false (nothing written)
// while the recipe's partial-pressure alarms are off.
bool SingleSetLamps(const recipes::RecipeRecord& r, const acq::AlarmStateTable& states, bool stepScheme,
                    SetLamps& out);
// The Scan panel's lamps of masses first..first+49 (a mass outside the
// table's rows shows grey); false while the alarms are off.
bool ScanLampImages(const recipes::RecipeRecord& r, const acq::ScanAlarmStateTable& states, int firstMass,
                    ScanLamps& out);
// The five-condition panel's lamps (conditions Idle..AVE, rows, levels) and
// the MAX, MIN and AVE reference texts (by set, then row); false while the
// alarms are off. With `sources` (kept with `values` from the last call) a
// text whose reference did not change is left as it is.
bool FiveConditionLamps(const recipes::RecipeRecord& r, const acq::AlarmStates& states,
                        const doc::EndOfStepReferenceTable& references, FiveLamps& lamps, FiveValues& values,
                        FiveValueSources* sources = nullptr);

// " Ch1  %3d" .. " Ch20 %3d" of channel k (1..20).
std::string ChannelLabel(int channel, int mass);
// " %3d" within the recipe's sweep range, " ---" outside.
std::string ScanMassLabel(int mass, int scanFirst, int scanLast);
// The Scan panel's first shown mass: at most 251 and, by the paging
// buttons, not below the sweep's first mass; never below 1.
int ClampFirstMass(int mass);
int PageFirstMass(int current, int step, int scanFirst);

// One level caption of the one-set panel in client pixels: its text at
// (x, 16) and, in the normal reading, an arrow (three lines).
struct LevelCaption {
    std::string text;
    int x = 0;
    bool arrow = false;
    int arrowX = 0;
    bool up = false;
};
std::vector<LevelCaption> LevelCaptions(bool stepScheme);
// The three lines of an arrow at x: (x0, y0, x1, y1) each.
std::array<std::array<int, 4>, 3> ArrowLines(int x, bool up);

}  // namespace alarms
