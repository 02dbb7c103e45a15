#pragma once
// Private messages the command threads post to the main frame (WM_USER +
// 0x1000 + k). wParam is the sensor number.
namespace sensorlink {

inline constexpr unsigned kMsgDataReply = 0x1400;    // lParam reply length, 0 on failure
inline constexpr unsigned kMsgStartStopDone = 0x1401; // lParam 1 started, 0 stopped
inline constexpr unsigned kMsgDegasReply = 0x1402;   // lParam reply length, 0 on failure, kDegasRefused
inline constexpr unsigned kMsgStartFailed = 0x1403;  // lParam 0
inline constexpr unsigned kMsgGaugeReply = 0x1404;   // lParam reply length, 0 on failure

// lParam of kMsgDegasReply when the unit refused the power step (NAK): an
// answer, not a failed link.
inline constexpr long kDegasRefused = -1;

}  // namespace sensorlink
