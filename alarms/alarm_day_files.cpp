#include "alarms/alarm_day_files.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>

#include "platform/core/cformat.h"
#include "platform/core/text_file.h"

namespace alarms {

namespace {

// Reads lines of at most kAlarmLineBytes bytes (the rest of a longer line is
// skipped), without their CR LF or LF, through a buffer of its own.
class CutLineReader {
public:
    explicit CutLineReader(std::istream& in) : in_(in), buffer_(64 * 1024) {}
    // False at the end of the file.
    bool next(std::string& line) {
        line.clear();
        bool any = false;
        for (;;) {
            if (pos_ == end_ && !fill())
                break;
            any = true;
            const char* from = buffer_.data() + pos_;
            const auto* nl = static_cast<const char*>(std::memchr(from, '\n', end_ - pos_));
            const std::size_t len = nl ? std::size_t(nl - from) : end_ - pos_;
            // One byte over the limit tells a cut line from a full one
            // ending in CR.
            const std::size_t room = kAlarmLineBytes + 1 - std::min(line.size(), kAlarmLineBytes + 1);
            line.append(from, std::min(len, room));
            pos_ += nl ? len + 1 : len;
            if (nl)
                break;
        }
        if (!any)
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kAlarmLineBytes)
            line.resize(kAlarmLineBytes);
        return true;
    }

private:
    bool fill() {
        in_.read(buffer_.data(), std::streamsize(buffer_.size()));
        pos_ = 0;
        end_ = std::size_t(in_.gcount());
        return end_ > 0;
    }
    std::istream& in_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0, end_ = 0;
};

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
        CutLineReader reader(in);
        std::string line;
        if (!reader.next(line))   // the header
            continue;
        while (reader.next(line) && !line.empty()) {
            if (keep >= 0 && int(lines.size()) >= keep) {
                if (keep == 0)
                    continue;
                // The oldest line's string takes the next line.
                std::string oldest = std::move(lines.front());
                lines.pop_front();
                lines.push_back(std::move(line));
                line = std::move(oldest);
            } else {
                lines.push_back(line);
            }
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
