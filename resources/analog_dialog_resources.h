#pragma once
// Dialog templates of the analog board settings: the first output board's
// assignments (336), the Ver.2 board's channels and polarities (288) and the
// analog inputs of all sensors, plain (383) and with the automatic
// measurement conditions (385).
#include <array>

#include "platform/ui/dialog_template.h"

namespace res {

inline constexpr int IDD_ANALOG_OUT1 = 336;
inline constexpr int IDD_ANALOG_OUT2 = 288;
inline constexpr int IDD_ANALOG_SET = 383;
inline constexpr int IDD_ANALOG_SET_REM = 385;

// Dialog 336: the eleven controls of output group 1..16.
struct AnalogOutGroupIds {
    int box, off, on, chLabel, chEdit, chSpin, massLabel, massList, rangeLabel, rangeEdit, rangeSpin;
};
const AnalogOutGroupIds& AnalogOutGroup(int group);   // 1..16
inline constexpr int IDC_AO1_RANGE_NOTE = 1730;

// Dialog 288.
inline constexpr int IDC_AO2_OFF[4] = {1703, 1705, 1707, 1709};
inline constexpr int IDC_AO2_ON[4] = {1702, 1704, 1706, 1708};
inline constexpr int IDC_AO2_MASS[4] = {1071, 1072, 1073, 1074};
// Low / High of SignalFilRf, SignalMes, SignalStatic, SignalError.
inline constexpr int IDC_AO2_LOW[4] = {1029, 1030, 1031, 1032};
inline constexpr int IDC_AO2_HIGH[4] = {1710, 1711, 1712, 1713};

// Dialogs 383 and 385.
inline constexpr int IDC_AI_SENSOR = 2458;
inline constexpr int IDC_AI1_PRES = 1043, IDC_AI1_TEMP = 1027, IDC_AI1_LINEAR = 1028, IDC_AI1_GAUGE = 1732,
                     IDC_AI1_TMAX = 1161, IDC_AI1_TMIN = 1162, IDC_AI1_A = 1163, IDC_AI1_B = 1164;
inline constexpr int IDC_AI2_PRES = 1044, IDC_AI2_TEMP = 1029, IDC_AI2_LINEAR = 1030, IDC_AI2_GAUGE = 1733,
                     IDC_AI2_TMAX = 1165, IDC_AI2_TMIN = 1166, IDC_AI2_A = 1167, IDC_AI2_B = 1168;
// Dialog 385 only.
inline constexpr int IDC_AI_IL_HIGH = 1049, IDC_AI_IL_LOW = 1050, IDC_AI_START_TEXT = 1169, IDC_AI_END_TEXT = 1171,
                     IDC_AI_PG_START = 1074, IDC_AI_PG_END = 1075, IDC_AI_VK4_START = 1076, IDC_AI_VK4_END = 1077,
                     IDC_AI_RANGE_START = 1565, IDC_AI_RANGE_END = 1581, IDC_AI_EMPTY1 = 1566, IDC_AI_EMPTY2 = 1579,
                     IDC_AI_DELAY = 1170, IDC_AI_LABEL_START = 1567, IDC_AI_LABEL_END = 1578,
                     IDC_AI_LABEL_DELAY = 1570, IDC_AI_LABEL_SEC = 1568, IDC_AI_LABEL_SPAN = 1569;

const plat::ui::DialogTemplate& AnalogOut1Template();      // 336
const plat::ui::DialogTemplate& AnalogOut2Template();      // 288
const plat::ui::DialogTemplate& AnalogSetTemplate();       // 383
const plat::ui::DialogTemplate& AnalogSetRemTemplate();    // 385

// Registers the four templates by id (once).
void RegisterAnalogDialogTemplates();

}  // namespace res
