#pragma once
// The recipe selector's rules apart from its window: the rows of the list,
// where New and Paste put a recipe, what Edit does with a slot, and how an
// edited recipe is written back into its slot by its measurement mode.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recipes/recipe_record.h"

namespace recipes {

// What the selector needs of one sensor type.
struct SelectorSensorType {
    std::string name;
    int maxMass = 0;
    int defaultRecipe = 0;   // slot copied for a new recipe
};

// Mode names and icons by the mode byte (0 empty .. 6 He leak).
inline constexpr int kSelectorModes = 7;
const char* modeName(int mode);   // "" for 0 and for anything above 6
// Icon resource of a mode byte; 0 (no icon) above 6.
int modeIcon(int mode);

// The texts of one list row. A blank row has slot -1 and no texts.
struct SelectorRow {
    int slot = -1;
    int icon = 141;          // empty-slot icon
    std::string number, mode, name, sensor;
};
SelectorRow selectorRow(const RecipeRecord& r, int slot, const std::vector<SelectorSensorType>& types);

// The slot of each row, top to bottom. Filter on: the made slots of
// `sensorType` in ascending order, then two blank rows (-1). Filter off:
// every slot 0..tableSize-1.
std::vector<int> selectorRowSlots(const RecipeRecord* table, int tableSize, bool filter, int sensorType);
std::vector<SelectorRow> selectorRows(const RecipeRecord* table, int tableSize, bool filter, int sensorType,
                                      const std::vector<SelectorSensorType>& types);
// Row scrolled into view after a rebuild: the row of the current slot, or
// with the filter on and the slot not listed, the last recipe row.
int rowToShow(const std::vector<int>& rowSlots, int currentSlot, bool filter);

// Where New and Paste onto a blank row put a recipe: the first empty slot
// of 0..59, then with the inspection option of 100..999. Slots 60..99
// belong to the default recipes and are never written back, so they are
// never chosen. -1: none free.
int findFreeUserSlot(const RecipeRecord* table, bool inspection);
// True for an empty slot of the default region 60..99.
bool inDefaultRegion(int slot);

// "Copy of " and the source's name, cut to 40 bytes on a UTF-8 character
// boundary.
std::string copyOfName(std::string_view sourceName);

// A slot filled for a new recipe: the whole default record, then the name
// "New Recipe" and no default mark. A default number outside the table
// starts from a zero record.
void fillNewRecipe(RecipeRecord* table, int tableSize, int slot, int defaultSlot);
// Paste: the whole source record, "Copy of " name, no default mark.
void pasteRecipe(RecipeRecord* table, int source, int target);

// --- Edit ---------------------------------------------------------------

struct EditSituation {
    int slot = 0;
    bool made = false;
    bool isDefault = false;
    int slotSensorType = 0;
    bool chooseForSensor = false;
    bool sensorMeasuring = false;
    int sensorTypeInput = 0;
    int sensorNumber = 0;
    bool inUseByOther = false;
    bool inUseByThisOnly = false;
    bool activeRemote = false;
};
struct EditDecision {
    enum Kind { Editor, NewThenEditor, Message } kind = Editor;
    int openMode = 0;
    std::string title;       // editor title or message text
};
EditDecision editDecision(const EditSituation& s);

// --- Write-back ------------------------------------------------------------

struct WriteBackRules {
    int sensorType = 0;                 // sensorType the slot gets
    const std::vector<SelectorSensorType>* types = nullptr;
    bool linearityFlag = false;         // [Linearity] LinearityFlag
    bool applyLinearity = true;         // false for a default recipe
    int editorLinearity = 0;            // the editor's "Linearity correction" value
};
// `edited` is the editor's full store (every field it shows, over its
// working copy); only the fields of the new mode and the shared ones reach
// `slot`; the other modes' settings, the default mark and reserved bytes
// stay as they were.
void writeBackByMode(const RecipeRecord& edited, RecipeRecord& slot, const WriteBackRules& rules);

// Head family of the sensor type `index`, 0 outside the table.
int modelCodeOfType(const std::vector<SelectorSensorType>& types, int index);

}  // namespace recipes
