#pragma once
// Dialog templates of the sensor window's calibration settings: the FC
// sensitivity of one connected sensor, and the He sensitivity calibration's
// initial value, conditions and state window.
#include "platform/ui/dialog_template.h"

namespace res {

inline constexpr int IDD_FC_CALIB_LOCAL = 262;
inline constexpr int IDC_FC_UNIT = 1550, IDC_FC_PRESSURE = 1562, IDC_FC_CURRENT = 1563;

inline constexpr int IDD_SEM_ADJ_INIT = 239;
inline constexpr int IDC_HE_YEAR = 1439, IDC_HE_MONTH = 1440, IDC_HE_DAY = 1441, IDC_HE_MANTISSA = 1442,
                     IDC_HE_EXPONENT = 1443;

inline constexpr int IDD_SEM_ADJ_COND = 240;
inline constexpr int IDC_HE_FLAG_NO = 1440, IDC_HE_FLAG_EXEC = 1441, IDC_HE_DATE_TEXT = 1442,
                     IDC_HE_INITIAL_TEXT = 1443, IDC_HE_TARGET_TEXT = 1444, IDC_HE_HOUR1 = 1445,
                     IDC_HE_CALIBRATE_NOW = 1451;

inline constexpr int IDD_SEM_ADJ_STAT = 241;
inline constexpr int IDC_HE_STAT_TIME = 1452, IDC_HE_STAT_TARGET = 1453, IDC_HE_STAT_MASS = 1454,
                     IDC_HE_STAT_SEM = 1455, IDC_HE_STAT_MEASURED = 1456;

const plat::ui::DialogTemplate& FcCalibLocalTemplate();   // 262
const plat::ui::DialogTemplate& SemAdjInitTemplate();     // 239
const plat::ui::DialogTemplate& SemAdjCondTemplate();     // 240
const plat::ui::DialogTemplate& SemAdjStatTemplate();     // 241

// The four templates and the status-bar prompts of their commands (32855,
// 32856, 32869, 32871); once per process.
void RegisterCalibrationSettingResources();

}  // namespace res
