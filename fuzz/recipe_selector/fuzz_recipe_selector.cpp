// Random recipe records through the selector's list rows and its
// write-back by mode: stored bytes never index a table unchecked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "recipes/logic/recipe_selector_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto edited = std::make_unique<RecipeRecord>();
    auto slot = std::make_unique<RecipeRecord>();
    std::memset(edited.get(), 0, sizeof(RecipeRecord));
    std::memset(slot.get(), 0, sizeof(RecipeRecord));
    const std::size_t half = size / 2;
    std::memcpy(edited->bytes(), data, std::min(half, sizeof(RecipeRecord)));
    std::memcpy(slot->bytes(), data + half, std::min(size - half, sizeof(RecipeRecord)));
    // The name field is often unterminated in random data.
    const std::vector<recipes::SelectorSensorType> types = {{"TVL-200", 200, 0}, {"LPX7-538K", 300, 1}};

    const recipes::SelectorRow row = recipes::selectorRow(*slot, 5, types);
    // Legacy names become UTF-8 for display: a byte may take three.
    if (row.name.size() > 3 * (sizeof(slot->name) - 1)) std::abort();
    (void)recipes::copyOfName(row.name);

    recipes::WriteBackRules rules;
    rules.types = &types;
    rules.sensorType = size > 0 ? data[0] % 4 : 0;
    rules.editorLinearity = size > 1 ? data[1] : 0;
    rules.linearityFlag = true;
    const std::int32_t defaultMark = slot->defaultRecipe;
    recipes::writeBackByMode(*edited, *slot, rules);
    if (slot->defaultRecipe != defaultMark) std::abort();
    if (slot->mode != 2 && (slot->ratio1On != 0 || slot->ratio2On != 0)) std::abort();
    if (slot->linearityCorrection > 1) std::abort();

    auto table = std::make_unique<RecipeRecord[]>(4);
    std::memset(table.get(), 0, sizeof(RecipeRecord) * 4);
    std::memcpy(&table[0], slot.get(), sizeof(RecipeRecord));
    std::memcpy(&table[1], edited.get(), sizeof(RecipeRecord));
    const auto rows = recipes::selectorRows(table.get(), 4, (size & 1) != 0, size > 2 ? data[2] : 0, types);
    if (rows.empty()) std::abort();
    recipes::pasteRecipe(table.get(), 1, 2);
    if (std::strlen(table[2].name) > 40) std::abort();
    return 0;
}
