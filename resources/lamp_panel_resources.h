#pragma once
// Templates of the three partial-pressure lamp panels of a sensor window:
// the one-set panel (207), the Scan panel (378) and the five-condition
// panel (367). The lamps are not template controls: each panel places one
// light control per slot below, on images it shares between all of them.
#include <vector>

#include "platform/ui/dialog_template.h"

namespace res {

inline constexpr int IDD_LAMP_PANEL = 207;
inline constexpr int IDD_LAMP_PANEL_FIVE = 367;
inline constexpr int IDD_LAMP_PANEL_SCAN = 378;

inline constexpr int IDC_LAMP_LABEL_FIRST = 1046;   // row labels 1046..
inline constexpr int IDC_LAMP_RATIO1 = 1605, IDC_LAMP_RATIO2 = 1606;
inline constexpr int IDC_STOP_ERROR = 1029, IDC_STOP_WARNING = 1030;
inline constexpr int IDC_SCAN_UP50 = 1031, IDC_SCAN_UP1 = 1032, IDC_SCAN_DOWN1 = 1033, IDC_SCAN_DOWN50 = 1034;
inline constexpr int IDC_RESET_MAX = 2434, IDC_RESET_MIN = 2435, IDC_RESET_AVE = 2436;

// One lamp: its control id and place in dialog units.
struct LampSlot {
    int id = 0;
    int x = 0, y = 0, cx = 10, cy = 11;
};

const plat::ui::DialogTemplate& LampPanelTemplate();
const plat::ui::DialogTemplate& ScanLampPanelTemplate();
const plat::ui::DialogTemplate& FiveConditionLampPanelTemplate();

// Slots in model order: one-set rows 1..22 by level (88); Scan rows 0..49 by
// level (200); five-condition conditions Idle..AVE, rows 1..22, levels (440).
const std::vector<LampSlot>& LampPanelSlots();
const std::vector<LampSlot>& ScanLampPanelSlots();
const std::vector<LampSlot>& FiveConditionLampPanelSlots();
// The five-condition panel's value text of MAX (0), MIN (1) or AVE (2), row 1..22.
int FiveConditionValueId(int endOfStep, int row);

}  // namespace res
