/*
 * Moves one page of eight gas definitions between the table and the text cells of a dialog.
 * fillGasPage turns stored values into texts, and checkGasPage parses edited texts and writes them
 * back into the same table entries. Both find an entry as page * 8 + row, so page must be 0 to 3.
 * Names go through a display conversion on the way out, which is why the way back compares display
 * texts before it replaces stored bytes.
 */
#include "recipes/logic/gas_definitions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/encoding.h"

namespace recipes {

std::string gasName(const PeakAlarmEntry& t, int gas) {
    return std::string(t.Name[gas], strnlen(t.Name[gas], kGasNameMax));
}

std::string percentText(double percent) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%3.1f", percent);
    return buf;
}

GasPageTexts fillGasPage(const PeakAlarmEntry& t, int page) {
    GasPageTexts p;
    for (int row = 0; row < kGasesPerPage; ++row) {
        const int gas = page * kGasesPerPage + row;
        p.number[row] = std::to_string(gas + 1);
        p.name[row] = plat::toDisplayUtf8(gasName(t, gas));
        for (int k = 0; k < kGasComponents; ++k) {
            // A mass below 1 or a percent not above 0 means an unused component and shows as an
            // empty cell, which checkGasPage in turn reads as unused.
            p.mass[row][k] = t.MassNo[gas][k] < 1 ? std::string() : std::to_string(t.MassNo[gas][k]);
            p.percent[row][k] = t.Percent[gas][k] > 0 ? percentText(t.Percent[gas][k]) : std::string();
        }
    }
    return p;
}

namespace {

long leadingInt(const std::string& s) {
    long v = 0;
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    // The cap keeps the next step, at most 1000000009, inside a 32-bit long, so endless digits
    // still end far above 300. Reading stops at the first non-digit: "28abc" gives 28, and "abc"
    // gives 0.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min(v * 10 + (s[i] - '0'), 100000000L);
    return neg ? -v : v;
}

}  // namespace

std::optional<std::string> checkGasPage(const GasPageTexts& texts, int page, PeakAlarmEntry& t) {
    // A name left as shown keeps its stored bytes (legacy text shows longer
    // than it is stored); a typed one is stored as typed, 16 bytes at most.
    std::array<std::string, kGasesPerPage> stored;
    for (int row = 0; row < kGasesPerPage; ++row) {
        const std::string old = gasName(t, page * kGasesPerPage + row);
        stored[row] = texts.name[row] == plat::toDisplayUtf8(old) ? old : texts.name[row];
        // All eight lengths are tested before the first write, so a name that is too long leaves
        // the table untouched and the copy below stays inside its field.
        if (stored[row].size() > static_cast<std::size_t>(kGasNameMax)) return kMsgGasNameLength;
    }
    for (int row = 0; row < kGasesPerPage; ++row) {
        const int gas = page * kGasesPerPage + row;
        std::memset(t.Name[gas], 0, kGasNameMax);
        std::memcpy(t.Name[gas], stored[row].data(), stored[row].size());
    }
    for (int row = 0; row < kGasesPerPage; ++row) {
        const int gas = page * kGasesPerPage + row;
        if (texts.name[row].empty()) {
            for (int k = 0; k < kGasComponents; ++k) t.MassNo[gas][k] = 0, t.Percent[gas][k] = 0;
            continue;
        }
        bool mainPeak = false;
        for (int k = 0; k < kGasComponents; ++k) {
            if (texts.mass[row][k].empty()) {
                t.MassNo[gas][k] = 0;
                continue;
            }
            const long mz = leadingInt(texts.mass[row][k]);
            if (mz < 1 || mz > 300) return kMsgGasMass;
            t.MassNo[gas][k] = static_cast<int>(mz);
            const std::string& pt = texts.percent[row][k];
            if (pt.empty()) return kMsgGasPercent;
            const double pct = std::strtod(pt.c_str(), nullptr);
            // A percent the file would write as "0.0" would come back as no
            // value at all, so it is refused like 0.
            if (!(pct > 0) || pct > 100 || percentText(pct) == "0.0") return kMsgGasPercent;
            t.Percent[gas][k] = pct;
            if (pct == 100) mainPeak = true;
        }
        // A named row with no masses at all also ends here.
        if (!mainPeak) return kMsgGasMainPeak;
    }
    return std::nullopt;
}

ActiveBox activeBoxFor(const PeakAlarmEntry& t, int gas, int storedActive, bool viewOnly) {
    const bool named = t.Name[gas][0] != 0;
    // View-only shows the stored flags, disabled, so viewing changes nothing.
    if (viewOnly) return {false, named && storedActive != 0};
    return {named, named && storedActive != 0};
}

}  // namespace recipes
