#pragma once
// The recipe selector choosing for a connected sensor: what it is given of
// the sensor's document, for the sensor window's Recipe command and the
// inspection steps' recipe pickers alike.
#include "recipes/dialogs/recipe_select_dialog.h"

class CVarnixMVXApp;
class CVarnixMVXDoc;

namespace sensorwindow {

// The request for `doc`'s sensor: its number, type, current recipe, measuring
// flag and head family. The selector reads the sensor's document through the
// application each time it asks (Remote, measuring, stopped automatically),
// since an automatic start or stop may come while it is open.
recipes::ChooseRecipeRequest RecipeChoiceFor(CVarnixMVXApp& app, const CVarnixMVXDoc& doc);

}  // namespace sensorwindow
