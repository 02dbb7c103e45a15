/*
 * Reads the end-of-step day file and history file back into their tables. Both readers pull
 * blank-separated tokens through Tokens and store each value as soon as it parses, so a file that
 * breaks off or goes wrong leaves the earlier values in place and the later ones as they were. The
 * result tells only whether the file could be opened, not whether it was complete.
 */
#include "document/end_of_step.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace doc {

namespace {

// Whitespace-separated tokens of a file, read one by one.
class Tokens {
public:
    explicit Tokens(std::ifstream& in) : in_(in) {}
    bool next(std::string& t) { return static_cast<bool>(in_ >> t); }
    // A text token cut to the destination's size (NUL included).
    bool text(char* dest, std::size_t size) {
        std::string t;
        if (!next(t))
            return false;
        std::snprintf(dest, size, "%s", t.c_str());
        return true;
    }
    // "%e": two- and three-digit exponents alike; the whole token must be a number.
    bool real(float& out) {
        std::string t;
        if (!next(t))
            return false;
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(t.c_str(), &end);
        // Refuses trailing characters as in "1.5x", and also inf, nan and numbers too large for a
        // double, which strtod returns as infinity.
        if (end == t.c_str() || *end != '\0' || !std::isfinite(v))
            return false;
        out = static_cast<float>(v);
        return true;
    }
    bool integer(int& out) {
        std::string t;
        if (!next(t))
            return false;
        char* end = nullptr;
        const long v = std::strtol(t.c_str(), &end, 10);
        if (end == t.c_str() || *end != '\0' || v < -2147483647L || v > 2147483647L)
            return false;
        out = static_cast<int>(v);
        return true;
    }

private:
    std::ifstream& in_;
};

}  // namespace

bool ReadEndOfStepDayFile(const std::string& path, EndOfStepDayStats& day, EndOfStepReferenceTable& reference) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    Tokens t(in);
    if (!t.text(day.DayText, sizeof day.DayText))
        return true;
    for (int row = 1; row <= 22; ++row) {
        std::string label;
        // The label guards the alignment: after a missing or extra token it no longer matches, and
        // reading stops before values land under the wrong row number.
        if (!t.next(label) || label != "ch" + std::to_string(row))
            return true;
        for (int set = 0; set < kEndOfStepSets; ++set) {
            if (!t.real(day.Value[set][row]) || !t.integer(day.StepCount[set][row]))
                return true;
            for (int c = 0; c < 5; ++c)
                if (!t.real(reference[set][row][c]))
                    return true;
        }
    }
    return true;
}

bool ReadEndOfStepHistoryFile(const std::string& path, EndOfStepHistoryTable& history) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    Tokens t(in);
    for (int slot = 0; slot < kEndOfStepDays; ++slot) {
        // No label marks a slot, so the alignment rests on the count alone: one date and 22 pairs,
        // 45 tokens each.
        if (!t.text(history.Date[slot], sizeof history.Date[slot]))
            return true;
        for (int row = 1; row <= 22; ++row)
            if (!t.real(history.Average[slot][row]) || !t.integer(history.StepCount[slot][row]))
                return true;
    }
    return true;
}

}  // namespace doc
