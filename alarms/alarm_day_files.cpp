#include "alarms/alarm_day_files.h"

#include <algorithm>
#include <deque>
#include <fstream>

#include "platform/core/cformat.h"
#include "platform/core/text_file.h"

namespace alarms {

namespace {

// Reads lines of at most kAlarmLineBytes bytes (the rest of a longer line is
// skipped), without their CR LF or LF. False at the end of the file.
bool readCutLine(std::istream& in, std::string& line) {
    line.clear();
    char c;
    bool any = false;
    while (in.get(c)) {
        any = true;
        if (c == '\n')
            break;
        if (line.size() < kAlarmLineBytes + 1)
            line.push_back(c);
    }
    if (!any)
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > kAlarmLineBytes)
        line.resize(kAlarmLineBytes);
    return true;
}

}  // namespace

std::vector<std::string> LoadAlarmDayLines(const std::string& folder, const plat::LocalTime& day, int keep) {
    std::deque<std::string> lines;
    const std::string stem = plat::cformat("A_%02d%02d%02d_", day.year % 100, day.month, day.day);
    for (int n = 1;; ++n) {
        const auto path = plat::findFileNoCase(folder, stem + plat::cformat("%02d.txt", n));
        if (!path)
            break;
        std::ifstream in(*path, std::ios::binary);
        if (!in)
            break;
        std::string line;
        if (!readCutLine(in, line))   // the header
            continue;
        while (readCutLine(in, line) && !line.empty()) {
            lines.push_back(line);
            if (keep >= 0 && int(lines.size()) > keep)
                lines.pop_front();
        }
    }
    return {lines.begin(), lines.end()};
}

AlarmListStep AlarmListAdd(int top, int count, int visible) {
    AlarmListStep s;
    top = std::max(0, top);
    visible = std::max(1, visible);
    s.dropOldest = count >= kAlarmListMaxLines;
    // Index of the new line once it is in.
    const int i = s.dropOldest ? count - 1 : count;
    if (s.dropOldest)
        s.newTop = i - top == visible - 1 ? i : top - 1;
    else
        s.newTop = i - top == visible ? i : top;
    // "Show line i first" scrolls only as far as the list can.
    const int countAfter = s.dropOldest ? count : count + 1;
    s.newTop = std::clamp(s.newTop, 0, std::max(0, countAfter - visible));
    return s;
}

}  // namespace alarms
