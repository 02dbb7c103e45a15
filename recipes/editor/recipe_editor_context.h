#pragma once
// Fills the editor's context from the application object.
#include "recipes/editor/recipe_editor_dialog.h"

class CVarnixMVXApp;
struct SensorTypeEntry;

namespace recipes {

// The sensor-type table, switches, base-line flags of sensor `sensor`
// (0: none) and the gas definitions. `activeDocument` is what the caller
// read from the main frame's active sensor window, or null.
RecipeEditorContext RecipeEditorContextFromApp(const CVarnixMVXApp& app, int sensor,
                                               const ActiveDocumentInfo* activeDocument);

// One sensor-type entry as the editor uses it. The entry's fourth value
// allows the Calibration mode.
EditorSensorType EditorTypeFromEntry(const ::SensorTypeEntry& e);

}  // namespace recipes
