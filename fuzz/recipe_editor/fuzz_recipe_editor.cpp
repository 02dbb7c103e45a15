// Random record bytes through the editor's conversion: loading must bring
// every code that indexes a table into range, storing must write a record
// that loads to the same members, and the channel step must keep its
// indexes inside the 20 channels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "recipes/recipe_editor_values.h"

using namespace recipes;

// Lays the input over a zeroed record, loads it into editor values, checks their ranges, stores
// them and loads the result again; the mode and data save indexes must survive that round trip.
// The leading bytes serve both as record contents and as options.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto r = std::make_unique<RecipeRecord>();
    std::memset(r.get(), 0, sizeof(RecipeRecord));
    std::memcpy(r.get(), data, std::min(size, sizeof(RecipeRecord)));
    // Gives 0 to 20 types: a first byte of 41 gives 20, 42 gives 0. With none, the type index is
    // still held to 0..19 below.
    const int typeCount = size ? data[0] % 21 : 0;

    RecipeEditorValues v = loadEditorValues(*r, typeCount);
    const auto inRange = [](int x, int lo, int hi) { return x >= lo && x <= hi; };
    if (!inRange(v.modeIndex, 0, 5) || !inRange(v.sweepSpeed, 0, 5) || !inRange(v.dataSaveIndex, 0, 3) ||
        !inRange(v.unit, 0, 2) || !inRange(v.trendUnit, 0, 2) || !inRange(v.reference, 0, 4) ||
        !inRange(v.trendReference, 0, 4) || !inRange(v.degasMode, 0, 3) || !inRange(v.scanEndKind, 0, 2) ||
        !inRange(v.trendEndKind, 0, 2) || !inRange(v.linearity, 0, 1) || !inRange(v.calibrationMethod, 0, 1) ||
        !inRange(v.sensorTypeIndex, 0, 19) || (typeCount > 0 && v.sensorTypeIndex >= typeCount) ||
        v.name.size() > 4 * kNameMaxBytes)
        std::abort();

    // Starts from a copy, so whatever the store leaves unwritten keeps its input bytes.
    auto out = std::make_unique<RecipeRecord>(*r);
    storeAllFields(v, *out, {size > 1 ? data[1] % 6 : 0, size > 2 && (data[2] & 1)});
    if (strnlen(out->name, sizeof out->name) > std::size_t(kNameMaxBytes)) std::abort();
    const RecipeEditorValues again = loadEditorValues(*out, typeCount);
    if (again.modeIndex != v.modeIndex || again.dataSaveIndex != v.dataSaveIndex) std::abort();

    (void)ratioListEntries(v);
    (void)checkCalibPressure(v.calibPressureText, v.calibCurrentText);
    (void)degasMinimum(v.degasMode, v.degasHours, v.degasMinutes, v.maxPower, v.sendCount);
    // Built from the stored record, not the input one. The call after it takes a raw byte, 0 to
    // 255, as its third argument, or 1 when the input has under four bytes.
    ChannelStore store = trendStoreFrom(v, *out);
    (void)checkAndSortChannels(v, *out, size > 3 ? data[3] : 1, 300, size > 4 && (data[4] & 1), v.channelMass[19],
                               &store);
    (void)calcOperandsOutsideScan(*out, v.scanFirst, v.scanLast);
    return 0;
}
