#pragma once
// Services about one connected sensor that the document's commands and the
// measurement start use: the Ar coefficient channel check and applying a
// recipe to another sensor of the same type.
#include <functional>

class CVarnixMVXApp;
class CVarnixMVXDoc;

namespace mf {

// 1 when the Ar coefficient applies to the sensor's measurement: a
// command-mode-2 type of head family 1 measuring Trend in pressure units,
// with enabled channels of masses 36 and 40 and a positive coefficient. The
// channel numbers found (0 none) go to the application's and the document's
// Ar state in every case. 0 when the sensor has no document.
int CheckArCoefChannels(CVarnixMVXApp& app, int sensor);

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
