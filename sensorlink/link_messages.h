#pragma once
// Private messages the command threads post to the main frame (WM_USER +
// 0x1000 + k). wParam is the sensor number.
namespace sensorlink {

inline constexpr unsigned kMsgDataReply = 0x1400;    // lParam reply length, 0 on failure, kDataRefused
inline constexpr unsigned kMsgStartStopDone = 0x1401; // lParam 1 started, 0 stopped
inline constexpr unsigned kMsgDegasReply = 0x1402;   // lParam reply length, 0 on failure, kDegasRefused
inline constexpr unsigned kMsgStartFailed = 0x1403;  // lParam kStartRefused or kStartUnanswered
inline constexpr unsigned kMsgGaugeReply = 0x1404;   // lParam reply length, 0 on failure

// lParam of kMsgDegasReply when the unit refused the power step (NAK): an
// answer, not a failed link.
inline constexpr long kDegasRefused = -1;
// lParam of kMsgDataReply when the unit refused the data request (NAK): its
// run ends as refused, the link stands.
inline constexpr long kDataRefused = -1;
// lParam of kMsgStartFailed: the unit refused "ST" (an answer, it kept its
// settings), or nothing came back (the link is taken as lost: the unit may
// have taken the start and measures, and is brought back before anything
// else is sent).
inline constexpr long kStartRefused = 0;
inline constexpr long kStartUnanswered = 1;

}  // namespace sensorlink
