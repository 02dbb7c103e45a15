#pragma once
// Templates of the alarm and error windows: the alarm list window and the
// disk-space warning.
#include "platform/ui/dialog_template.h"

namespace res {

inline constexpr int IDD_DISK_ERROR = 257;
inline constexpr int IDD_ALARM_DISPLAY = 269;

inline constexpr int IDC_ALARM_LIST = 1608;
inline constexpr int IDC_RESET_ERROR = 1029;
inline constexpr int IDC_DISK_MESSAGE = 1049;

const plat::ui::DialogTemplate& AlarmDisplayTemplate();
const plat::ui::DialogTemplate& DiskErrorTemplate();

}  // namespace res
