#pragma once
// Templates of the alarm and error windows: the alarm list window and the
// disk-space warning and the analyser protection message.
#include "platform/ui/dialog_template.h"

namespace res {

inline constexpr int IDD_DISK_ERROR = 257;
inline constexpr int IDD_ALARM_DISPLAY = 269;
inline constexpr int IDD_ANALYZER_PROTECT = 270;
inline constexpr int IDD_PROTECT_MESSAGE = 271;
inline constexpr int IDC_PROTECT_LIST = 1000;
inline constexpr int IDC_PROTECT_RESET = 1029;
inline constexpr int IDC_PROTECT_WARNING = 1620;
inline constexpr int IDC_PROTECT_OFF = 1621;
inline constexpr int IDC_PROTECT_SCAN = 1622;
inline constexpr int IDC_PROTECT_TREND = 1623;
inline constexpr int IDC_PROTECT_OTHERS = 1624;

inline constexpr int IDC_ALARM_LIST = 1608;
inline constexpr int IDC_RESET_ERROR = 1029;
inline constexpr int IDC_DISK_MESSAGE = 1049;

const plat::ui::DialogTemplate& AlarmDisplayTemplate();
const plat::ui::DialogTemplate& DiskErrorTemplate();
const plat::ui::DialogTemplate& ProtectMessageTemplate();
const plat::ui::DialogTemplate& AnalyzerProtectTemplate();

}  // namespace res
