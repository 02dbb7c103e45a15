// Threshold texts and the threshold dialogs' rules on random input: text
// through the parser and formatter, and random recipe bytes through the
// paging, the cell store and the checks as the dialogs run them. Nothing may
// crash or index outside the sets, parsed values are finite, and bytes no
// dialog edits (row 0, Scan rows 301 and 302, the quantities not shown,
// slot 2 of end-of-step rows) come back identical.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alarms/threshold_rules.h"
#include "recipes/recipe_record.h"
#include "recipes/threshold_text.h"

namespace {

struct Reader {
    const std::uint8_t* p;
    std::size_t n;
    int next(int mod) {
        if (n == 0) return 0;
        const int v = p[0];
        ++p, --n;
        return mod > 0 ? v % mod : v;
    }
    int wide(int lo, int hi) { return lo + ((next(256) << 8) | next(256)) % (hi - lo + 1); }
};

void require(bool ok) {
    if (!ok) std::abort();
}

// What a dialog stores for one shown, ticked cell.
void storeCell(float& v, Reader& in) {
    const std::string shown = recipes::FormatThresholdText(v);
    std::string typed = shown;
    if (in.next(2)) typed = std::string(reinterpret_cast<const char*>(in.p), std::min<std::size_t>(in.n, 24));
    v = recipes::StoredThreshold(v, typed, shown);
    require(std::isfinite(v) || typed == shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const float parsed = recipes::ParseThresholdText(text);
    require(std::isfinite(parsed));
    (void)recipes::FormatThresholdText(parsed);
    float raw = 0;
    if (size >= 4) std::memcpy(&raw, data, 4);
    require(!recipes::FormatThresholdText(raw).empty());
    (void)recipes::FormatPercentText(raw);

    static recipes::RecipeRecord record, before;
    std::memset(&record, 0, sizeof record);
    std::memcpy(&record, data, std::min(size, sizeof record));
    before = record;
    Reader in{data, size};

    // One set: a random quantity byte and scroll sequence.
    const int quantity = alarms::SafeQuantity(in.next(0) - 64);
    require(quantity >= 0 && quantity < 3);
    int first = 1;
    for (int step = 0; step < 8; ++step) {
        first = alarms::SingleSetFirstRowAfter(1029 + in.next(4), first);
        require(first >= 1 && first + 4 <= 20);
        for (int line = 0; line < 5; ++line)
            for (int l = 0; l < 4; ++l)
                if (record.singleAlarmSet.enable[first + line][l]) storeCell(record.singleAlarmSet.threshold[first + line][quantity][l], in);
    }
    std::array<int, recipes::kAlarmRows> used{};
    for (auto& u : used) u = in.next(2);
    (void)alarms::ValidateSingleSet(record.singleAlarmSet, quantity, used, in.next(7), in.next(2) != 0);

    // Scan: sweep and type's last mass from the record's own bytes.
    const int typeLast = in.wide(-1000, 1000);
    const alarms::MassRange range = alarms::ScanCheckedRange(in.wide(-500, 500), in.wide(-500, 500), typeLast);
    require(range.first >= 1 && range.last <= 300);
    int scanFirst = 1;
    for (int step = 0; step < 8; ++step) {
        scanFirst = alarms::ScanFirstRowAfter(1029 + in.next(4), scanFirst, typeLast);
        require(scanFirst >= 1 && scanFirst + 4 <= 300);
        for (int line = 0; line < 5; ++line)
            for (int l = 0; l < 4; ++l)
                if (record.scanAlarmSet.enable[scanFirst + line][l])
                    storeCell(record.scanAlarmSet.threshold[scanFirst + line][quantity][l], in);
    }
    (void)alarms::ValidateScanSet(record.scanAlarmSet, quantity, range);

    // End-of-step page: rows 1..22, slots 0 and 1.
    for (int row = 1; row < recipes::kAlarmRows; ++row)
        for (int s = 0; s < 2; ++s)
            if (record.maxAlarmSet.enable[row][s]) {
                float& v = record.maxAlarmSet.threshold[row][quantity][s];
                v = recipes::StoredThreshold(v, recipes::FormatPercentText(v), recipes::FormatPercentText(v));
            }

    // Untouched bytes.
    require(std::memcmp(record.singleAlarmSet.threshold[0], before.singleAlarmSet.threshold[0],
                        sizeof record.singleAlarmSet.threshold[0]) == 0);
    for (int m : {0, 301, 302})
        require(std::memcmp(record.scanAlarmSet.threshold[m], before.scanAlarmSet.threshold[m],
                            sizeof record.scanAlarmSet.threshold[m]) == 0);
    for (int row = 0; row < recipes::kAlarmRows; ++row)
        for (int q = 0; q < 3; ++q) {
            if (q != quantity)
                require(std::memcmp(record.singleAlarmSet.threshold[row][q], before.singleAlarmSet.threshold[row][q],
                                    sizeof record.singleAlarmSet.threshold[row][q]) == 0);
            require(std::memcmp(&record.maxAlarmSet.threshold[row][q][2], &before.maxAlarmSet.threshold[row][q][2], 4) == 0);
        }
    require(std::memcmp(record.maxAlarmSet.enable, before.maxAlarmSet.enable, sizeof record.maxAlarmSet.enable) == 0);
    return 0;
}
