/*
 * Turns a recipe's switches, the alarm states and the reference values into lamp images and texts,
 * keeping no state between calls. The three lamp functions walk rows and four levels, ask RowInUse
 * or a mass range whether the row counts, and let LevelIsError and PickLamp choose the image,
 * stored at zero-based row times four plus level. Each returns false before writing anything while
 * pressureWarningActive is 0, so the caller's arrays keep the last picture. Plain helpers beside
 * them make labels, page positions and caption geometry.
 */
#include "alarms/lamp_model.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "platform/core/cformat.h"

namespace alarms {

LampRgb LampColour(LampImage image) {
    switch (image) {
    case LampImage::ErrorOn: return {255, 0, 0};
    case LampImage::ErrorOff: return {128, 0, 0};
    case LampImage::WarningOn: return {255, 255, 0};
    case LampImage::WarningOff: return {128, 128, 0};
    case LampImage::Disabled: break;
    }
    return {128, 128, 128};
}

bool LevelIsError(int level, bool stepScheme) {
    // The step scheme compares by order, so it depends on the level numbers rising from 0 to 3;
    // the upper two then match the captions E1 and E2.
    if (stepScheme)
        return level >= recipes::WarningHigh;
    return level == recipes::ErrorLow || level == recipes::ErrorHigh;
}

LampImage PickLamp(bool errorKind, bool enabled, int state) {
    // The enable comes first: a disabled level is grey even while its state is non-zero.
    if (!enabled)
        return LampImage::Disabled;
    if (errorKind)
        return state ? LampImage::ErrorOn : LampImage::ErrorOff;
    return state ? LampImage::WarningOn : LampImage::WarningOff;
}

bool RowInUse(const recipes::RecipeRecord& r, int row) {
    // Rows count from 1 and channelOn from 0, so row 20 reads channelOn[19]; a row outside 1..22
    // counts as unused.
    if (row >= 1 && row <= 20)
        return r.channelOn[row - 1] != 0;
    if (row == recipes::kRatio1Row)
        return r.ratio1On != 0;
    if (row == recipes::kRatio2Row)
        return r.ratio2On != 0;
    return false;
}

bool StepAlarmScheme(bool plcFlag, bool tolimarFlag, int measurementMode) {
    return (plcFlag || tolimarFlag) && measurementMode == recipes::ModeTrend;
}

bool SingleSetLamps(const recipes::RecipeRecord& r, const acq::AlarmStateTable& states, bool stepScheme,
                    SetLamps& out) {
    if (r.pressureWarningActive == 0)
        return false;
    for (int row = 1; row <= kSetRows; ++row) {
        // The recipe and state tables are indexed by the row itself, the output from 0: row 2,
        // level 3 goes to (2 - 1) * 4 + 3 = 7.
        const bool used = RowInUse(r, row);
        for (int d = 0; d < 4; ++d)
            out[std::size_t((row - 1) * 4 + d)] =
                used ? PickLamp(LevelIsError(d, stepScheme), r.singleAlarmSet.enable[row][d] != 0, states.state[row][d])
                     : LampImage::Disabled;
    }
    return true;
}

bool ScanLampImages(const recipes::RecipeRecord& r, const acq::ScanAlarmStateTable& states, int firstMass,
                    ScanLamps& out) {
    if (r.pressureWarningActive == 0)
        return false;
    for (int row = 0; row < kScanRows; ++row) {
        // With firstMass 251 the last row, 49, shows mass 300; a mass outside the table is not
        // looked up.
        const int m = firstMass + row;
        // Mass 0 carries the outputs' flags, not a mass: it stays grey too.
        const bool inTable = m >= 1 && m < recipes::kScanAlarmRows;
        for (int d = 0; d < 4; ++d)
            out[std::size_t(row * 4 + d)] =
                inTable ? PickLamp(LevelIsError(d, false), r.scanAlarmSet.enable[m][d] != 0, states.state[m][d])
                        : LampImage::Disabled;
    }
    return true;
}

FiveValueSources EmptyFiveValueSources() {
    FiveValueSources s;
    s.fill(std::numeric_limits<float>::quiet_NaN());
    return s;
}

bool FiveConditionLamps(const recipes::RecipeRecord& r, const acq::AlarmStates& states,
                        const doc::EndOfStepReferenceTable& references, FiveLamps& lamps, FiveValues& values,
                        FiveValueSources* sources) {
    if (r.pressureWarningActive == 0)
        return false;
    // Condition 1, row 2, level 3 lands at (1 * 22 + 2 - 1) * 4 + 3 = 95; the index stays within
    // the 440 lamps only for condition numbers 0 to 4.
    auto at = [&](int c, int row, int d) -> LampImage& { return lamps[std::size_t((c * kSetRows + row - 1) * 4 + d)]; };
    for (int c = recipes::Idle; c <= recipes::Process; ++c) {
        const recipes::PressureAlarmSet& set = c == recipes::Idle ? r.idleAlarmSet : r.processAlarmSet;
        const acq::AlarmStateTable& tab = states.Sets[acq::IdleSet + c];
        for (int row = 1; row <= kSetRows; ++row) {
            const bool used = RowInUse(r, row);
            for (int d = 0; d < 4; ++d)
                at(c, row, d) = used ? PickLamp(LevelIsError(d, false), set.enable[row][d] != 0, tab.state[row][d])
                                     : LampImage::Disabled;
        }
    }
    for (int s = 0; s < 3; ++s) {
        const int c = recipes::EndOfStepMax + s;
        const recipes::EndOfStepAlarmSet& set = s == 0 ? r.maxAlarmSet : s == 1 ? r.minAlarmSet : r.aveAlarmSet;
        const acq::AlarmStateTable& tab = states.Sets[acq::MaxSet + s];
        for (int row = 1; row <= kSetRows; ++row) {
            const float reference = references[s][row][4];
            // A reference of zero, below zero or NaN fails the comparison, which greys the row's
            // lamps and empties its text.
            const bool shown = RowInUse(r, row) && reference > 0.0f;
            // Slot 0 enables the warning levels, slot 1 the error levels.
            const bool warning = set.enable[row][0] != 0, error = set.enable[row][1] != 0;
            for (int d = 0; d < 4; ++d) {
                const bool errorKind = LevelIsError(d, false);
                at(c, row, d) =
                    shown ? PickLamp(errorKind, errorKind ? error : warning, tab.state[row][d]) : LampImage::Disabled;
            }
            const std::size_t v = std::size_t(s * kSetRows + row - 1);
            const bool text = RowInUse(r, row) && (warning || error) && reference > 0.0f;
            // An ordinary comparison would find NaN unequal to itself and rewrite the empty texts
            // on each call.
            const float source = text ? reference : std::numeric_limits<float>::quiet_NaN();
            // Compared bit for bit: NaN stands for the empty text.
            if (sources && std::bit_cast<std::uint32_t>((*sources)[v]) == std::bit_cast<std::uint32_t>(source))
                continue;
            values[v] = text ? plat::cformat("%10.2e", static_cast<double>(reference)) : std::string();
            if (sources)
                (*sources)[v] = source;
        }
    }
    return true;
}

std::string ChannelLabel(int channel, int mass) {
    // Two blanks after a one-digit channel number, one after two digits.
    if (channel <= 9)
        return plat::cformat(" Ch%d  %3d", channel, mass);
    // Both forms give nine characters for masses up to 999, so the mass starts at the same
    // character.
    return plat::cformat(" Ch%d %3d", channel, mass);
}

std::string ScanMassLabel(int mass, int scanFirst, int scanLast) {
    return scanFirst <= mass && mass <= scanLast ? plat::cformat(" %3d", mass) : std::string(" ---");
}

int ClampFirstMass(int mass) { return std::clamp(mass, 1, kLastFirstMass); }

int PageFirstMass(int current, int step, int scanFirst) {
    // Steps down stop at the sweep's first mass: from 30 by -50 with scanFirst 10 gives 10. Steps
    // up stop at 251: from 230 by 50 gives 280, then 251.
    long m = long(current) + step;
    if (step < 0)
        m = std::max<long>(m, scanFirst);
    return ClampFirstMass(int(std::clamp<long>(m, -1000000, 1000000)));
}

std::vector<LevelCaption> LevelCaptions(bool stepScheme) {
    static const char* letters[4] = {"E", "W", "W", "E"};
    static const char* stepTexts[4] = {"W1", "W2", "E1", "E2"};
    static const int textX[2][4] = {{75, 95, 118, 143}, {240, 260, 283, 308}};
    static const int arrowX[2][4] = {{85, 109, 132, 153}, {250, 274, 297, 318}};
    std::vector<LevelCaption> v;
    for (int block = 0; block < 2; ++block)
        for (int d = 0; d < 4; ++d) {
            LevelCaption c;
            c.text = stepScheme ? stepTexts[d] : letters[d];
            c.x = textX[block][d];
            c.arrow = !stepScheme;
            c.arrowX = arrowX[block][d];
            // The two high levels point up, the two low ones down.
            c.up = d >= 2;
            v.push_back(c);
        }
    return v;
}

// Client y grows downward, so the up arrow's shaft ends at the smaller y, 16, and both barbs meet
// at 17; the down arrow mirrors this.
std::array<std::array<int, 4>, 3> ArrowLines(int a, bool up) {
    if (up)
        return {{{a, 27, a, 16}, {a - 3, 22, a, 17}, {a + 3, 22, a, 17}}};
    return {{{a, 17, a, 28}, {a - 3, 22, a, 27}, {a + 3, 22, a, 27}}};
}

}  // namespace alarms
