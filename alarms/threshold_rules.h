#pragma once
// The rules of the threshold dialogs apart from any window: captions and
// units, paging, the order and sign checks and the storing of a cell. The
// dialogs (threshold_dialogs.h) and their tests share them.
#include <array>
#include <cstdint>
#include <string>

#include "recipes/alarm_sets.h"

namespace alarms {

// What the dialogs read of the application when they open.
struct ThresholdAppSettings {
    int pressureUnit = 0;       // 0 Pa, 1 Torr, anything else mbar
    bool plcFlag = false;       // "PLC" "PlcFlag"
    bool ccLinkFlag = false;    // "CCLINK_IE" "CCLinkFlg"
    bool tolimarFlag = false;   // "TolimarFlag"
};

// Recipe mode index of dialog 191 (`MeasurementMode` - 1).
inline constexpr int kModeScan = 0, kModeTrend = 1, kModeHeLeak = 5;

// "Error(Low)", "Warning(Low)", "Warning(Hi)", "Error(Hi)"; "" outside 0..3.
const char* LevelCaption(int level);
// Unit label of a limit: "A", "Pa", "Torr", "mbar" or "ppm".
const char* ThresholdUnitText(int quantity, int pressureUnit);
// A Trend recipe while the PLC link or the Tolimar mode is on: the four
// columns are Warning1..Error2, all upper limits, and nothing is checked.
bool IsStepAlarmScheme(const ThresholdAppSettings& s, int modeIndex);
// The host-pressure gate is offered only with the PLC link or CC-Link IE.
bool HostGateOffered(const ThresholdAppSettings& s);
// A damaged quantity byte edits the ion-current group rather than indexing past the row.
int SafeQuantity(int quantity);

// Line label " Ch%d %3d" of channel `channel` with its mass.
std::string ChannelLabelText(int channel, int mass);
// Line label "   %3d" of a Scan mass.
std::string ScanMassLabelText(int mass);

// --- paging ---------------------------------------------------------------------

inline constexpr int kSingleSetLastFirstRow = 16;
// New first row of dialog 191 after scroll button `button` (1029..1032).
int SingleSetFirstRowAfter(int button, int firstRow);
// The sensor type's last mass as the Scan dialog pages with it: 5..300.
int ScanPagingLastMass(int typeLastMass);
// New first row of dialog 377 after `button`, L = ScanPagingLastMass - 4.
int ScanFirstRowAfter(int button, int firstRow, int typeLastMass);
// The rows of the Scan set that are shown enabled and checked: the sweep,
// clamped to 1..ScanPagingLastMass. Empty (first > last) when none.
struct MassRange {
    int first = 1, last = 0;
    bool contains(int m) const { return m >= first && m <= last; }
};
MassRange ScanCheckedRange(int firstMass, int lastMass, int typeLastMass);

// --- checks ---------------------------------------------------------------------

// The checks of one row: limits t[0..3] of the edited quantity and enables
// e[0..3]. `ratio` rows have no sign check and say "value" and "Ratio%d".
// Returns the message of the first failure, "" when the row passes.
std::string CheckThresholdRow(const float t[4], const std::int32_t e[4], bool ratio, int number);

// Rows 1..22 of the single set (He leak: 1..20), rows not in use skipped;
// nothing under the step scheme.
std::string ValidateSingleSet(const recipes::PressureAlarmArrays& set, int quantity,
                              const std::array<int, recipes::kAlarmRows>& rowUsed, int modeIndex, bool stepScheme);
// Every mass of `range`, in ascending order, with the channel-row messages.
std::string ValidateScanSet(const recipes::ScanPressureAlarmSet& set, int quantity, MassRange range);

}  // namespace alarms
