#pragma once
// What the alarm list window reads of today's alarm log, and where its list
// scrolls when a line arrives.
#include <string>
#include <vector>

#include "platform/core/clock.h"

namespace alarms {

inline constexpr int kAlarmListLoadLines = 1000;   // lines kept when loading
inline constexpr int kAlarmListMaxLines = 1001;    // lines the list holds at most
inline constexpr std::size_t kAlarmLineBytes = 4096;

// The lines of the day files "A_<yymmdd>_01.TXT", "_02", ... of `folder`
// (any case of the name), in order: each file's header line skipped, its
// lines read up to the first empty one, each cut at kAlarmLineBytes; the
// first missing number ends the day. At most the last `keep` lines.
std::vector<std::string> LoadAlarmDayLines(const std::string& folder, const plat::LocalTime& day,
                                           int keep = kAlarmListLoadLines);

// One new line at the end of a list showing `visible` lines from `top`, with
// `count` lines before it.
struct AlarmListStep {
    bool dropOldest = false;  // the first line goes first
    int newTop = 0;           // first visible line afterwards (never below 0)
};
// The list follows new lines while its last line was in view and otherwise
// keeps showing the same lines; it holds at most kAlarmListMaxLines.
AlarmListStep AlarmListAdd(int top, int count, int visible);

}  // namespace alarms
