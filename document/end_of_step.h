#pragma once
// The end-of-step statistics a Trend document keeps per sensor: the
// references and thresholds of the MAX, MIN and AVE sets, the current day's
// accumulators and the 30-day history of step averages. The Trend reply
// processing maintains them; the day file and the 30-day file carry them over
// a restart, and the connect reads both back.
#include <array>
#include <cstdio>
#include <string>

namespace doc {

inline constexpr int kEndOfStepSets = 3;   // MAX, MIN, AVE
inline constexpr int kEndOfStepRows = 23;  // 1..22 used: Ch1..Ch20, Ratio1, Ratio2
inline constexpr int kEndOfStepDays = 30;

struct EndOfStepDayStats {
    char DayText[32] = {};                                   // "%04d%02d%02d", empty before the first step
    float Value[kEndOfStepSets][kEndOfStepRows] = {};        // the day's mean per set and row
    int StepCount[kEndOfStepSets][kEndOfStepRows] = {};
};

struct EndOfStepHistoryTable {
    float Average[kEndOfStepDays][kEndOfStepRows] = {};      // slot 0 the newest day
    int StepCount[kEndOfStepDays][kEndOfStepRows] = {};
    char Date[kEndOfStepDays][32] = {};                      // "Non" for an empty slot

    EndOfStepHistoryTable() { clear(); }
    void clear() {
        *this = EndOfStepHistoryTable(0);
        for (auto& d : Date) std::snprintf(d, sizeof d, "%s", "Non");
    }

private:
    explicit EndOfStepHistoryTable(int) {}
};

// Per set and row: columns 0..3 the thresholds in AlarmLevel order, column 4
// the reference they derive from.
using EndOfStepReferenceTable = float[kEndOfStepSets][kEndOfStepRows][5];

// "1Day_%ld.txt": the day text, then per row "ch%d" and per set a mean and
// count and the five columns of the reference table. Reads as far as the
// text matches; false when the file cannot be opened (nothing changed).
bool ReadEndOfStepDayFile(const std::string& path, EndOfStepDayStats& day, EndOfStepReferenceTable& reference);
// "30Day_Ave_%ld.txt": 30 lines of a date token and 22 pairs of average and
// count. Reads as far as the text matches; false when it cannot be opened.
bool ReadEndOfStepHistoryFile(const std::string& path, EndOfStepHistoryTable& history);

}  // namespace doc
