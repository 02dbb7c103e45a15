#pragma once
// The private window messages of the main program. Command threads, the host
// and PLC links and the alarm log post these to the main frame (or the Alarm
// Display window); the replies themselves travel in the documents' buffers.
#include "platform/ui/ui_types.h"

namespace mf {
using plat::ui::UINT;

inline constexpr UINT WM_SENSOR_DD_REPLY = 0x1400;     // wParam sensor, lParam reply length, 0 or refused
inline constexpr long kDataRequestRefused = -1;         // lParam of WM_SENSOR_DD_REPLY: the unit answered NAK
inline constexpr UINT WM_SENSOR_STSP_DONE = 0x1401;    // wParam sensor, lParam 1 started / 0 stopped
inline constexpr UINT WM_SENSOR_DG_REPLY = 0x1402;     // wParam sensor, lParam reply length, 0 or refused
inline constexpr long kDegasStepRefused = -1;           // lParam of WM_SENSOR_DG_REPLY: the unit answered NAK
inline constexpr UINT WM_SENSOR_ST_FAILED = 0x1403;    // wParam sensor, lParam 1 when "ST" got no reply at all
inline constexpr long kStartUnanswered = 1;
inline constexpr UINT WM_SENSOR_AN_REPLY = 0x1404;     // wParam sensor, lParam reply length or 0
inline constexpr UINT WM_HOSTLINK_STATE = 0x1405;      // wParam 1 connected, 0 not
inline constexpr UINT WM_PLC_LINK_LOST = 0x1406;       // from outside (same user only)
inline constexpr UINT WM_PLC_LINK_RESTORED = 0x1407;   // from outside (same user only)
inline constexpr UINT WM_ALARM_LINE = 0x1408;          // to the Alarm Display window
inline constexpr UINT WM_SHOW_ALARM_DISPLAY = 0x1409;
inline constexpr UINT WM_ALARM_RELOAD = 0x140A;
inline constexpr UINT WM_ALARM_QUEUE = 0x140B;

}  // namespace mf
