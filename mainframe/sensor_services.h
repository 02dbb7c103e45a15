#pragma once
// Applying a recipe to another connected sensor of the same type (the
// recipe choice's offer to the other sensors). The Ar coefficient channel
// check is the recipe download's (sensorconnect::CheckArCoefChannels).
#include <functional>

class CVarnixMVXApp;
class CVarnixMVXDoc;

namespace mf {

// What applying a recipe needs beyond the document itself.
struct RecipeApplyHooks {
    std::function<void(CVarnixMVXDoc&)> resetForNewMeasurement;  // the document's reset
    std::function<void(int sensor)> sendRecipe;                  // the condition download
    std::function<void(int sensor)> enableFilamentCheck;
    std::function<void(int sensor)> enableMeasureCheck;
};

// Applies recipe `slot` to a connected sensor of `sensorType` that is not
// measuring; anything else is left alone.
void ApplyRecipeToSensor(CVarnixMVXApp& app, int sensor, int slot, int sensorType, const RecipeApplyHooks& hooks);

}  // namespace mf
