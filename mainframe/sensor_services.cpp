/*
 * Puts a recipe on a sensor that is connected, idle and of the expected type: resets its document,
 * records the slot and has the hooks download it. Empty hooks are skipped.
 */
#include "mainframe/sensor_services.h"

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "sensorwindow/sequencer.h"

namespace mf {
namespace {
CVarnixMVXDoc* documentOf(CVarnixMVXApp& app, int sensor) {
    return sensor >= 1 && sensor <= 32 ? app.Link[std::size_t(sensor)].Doc : nullptr;
}
}  // namespace

void ApplyRecipeToSensor(CVarnixMVXApp& app, int sensor, int slot, int sensorType, const RecipeApplyHooks& hooks) {
    CVarnixMVXDoc* d = documentOf(app, sensor);
    if (!d || !app.Link[std::size_t(sensor)].Connected.load() || d->SensorTypeNumber != sensorType ||
        d->MeasuringFlag.load())
        return;
    if (slot < 0 || slot >= kRecipeTableSize)
        return;
    // Taken before the hooks run, because the test at the end needs the mode the document had on
    // entry.
    const bool wasDegas = d->MeasurementMode == 5;
    if (hooks.resetForNewMeasurement)
        hooks.resetForNewMeasurement(*d);
    d->RecipeNumber = slot;
    const int mode = app.Recipe(slot).mode;
    SensorSettings& s = app.Sensor[sensor];
    // Index 0 gets the slot whatever its mode, the mode's own index only for 1 to 6; a recipe of
    // mode 3 sets entries 3 and 0.
    if (mode >= 1 && mode <= 6)
        s.RecipeNo[mode] = slot;
    s.RecipeNo[0] = slot;
    if (hooks.sendRecipe)
        hooks.sendRecipe(sensor);
    if (wasDegas && d->MeasurementMode != 5) {
        if (hooks.enableFilamentCheck)
            hooks.enableFilamentCheck(sensor);
        // MES comes back with the window's FIL state.
        if (sensorwindow::Sequence(*d).FilState && hooks.enableMeasureCheck)
            hooks.enableMeasureCheck(sensor);
    }
}

}  // namespace mf
