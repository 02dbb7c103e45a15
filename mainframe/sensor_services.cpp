#include "mainframe/sensor_services.h"

#include "app/varnix_app.h"
#include "document/varnix_doc.h"

namespace mf {
namespace {
CVarnixMVXDoc* documentOf(CVarnixMVXApp& app, int sensor) {
    return sensor >= 1 && sensor <= 32 ? app.Link[std::size_t(sensor)].Doc : nullptr;
}
}  // namespace

int CheckArCoefChannels(CVarnixMVXApp& app, int sensor) {
    CVarnixMVXDoc* d = documentOf(app, sensor);
    if (!d)
        return 0;
    SensorSettings& s = app.Sensor[sensor];
    int flag = 0, ch36 = 0, ch40 = 0;
    const recipes::RecipeRecord& r = d->AppliedRecipe;
    if (d->SensorTypeCopy.commandMode == 2 && s.TypeGM == 1 && r.mode == recipes::ModeTrend && r.yAxisUnit == 1 &&
        r.trendYAxisUnit == 1) {
        for (int c = 0; c < 20 && !(ch36 && ch40); ++c) {
            if (!r.channelOn[c])
                continue;
            if (r.channelMass[c] == 36)
                ch36 = c + 1;
            else if (r.channelMass[c] == 40)
                ch40 = c + 1;
        }
        if (ch36 && ch40 && app.ArCoef > 0)
            flag = 1;
    }
    s.ArCoefFlag = flag;
    s.ArCoefCh1 = ch36;
    s.ArCoefCh2 = ch40;
    d->ArDisplayActive = flag;
    d->ArChannel36 = ch36;
    d->ArChannel40 = ch40;
    return flag;
}

void ApplyRecipeToSensor(CVarnixMVXApp& app, int sensor, int slot, int sensorType, const RecipeApplyHooks& hooks) {
    CVarnixMVXDoc* d = documentOf(app, sensor);
    if (!d || !app.Link[std::size_t(sensor)].Connected.load() || d->SensorTypeNumber != sensorType ||
        d->MeasuringFlag.load())
        return;
    if (slot < 0 || slot >= kRecipeTableSize)
        return;
    const bool wasDegas = d->MeasurementMode == 5;
    if (hooks.resetForNewMeasurement)
        hooks.resetForNewMeasurement(*d);
    d->RecipeNumber = slot;
    const int mode = app.Recipe(slot).mode;
    SensorSettings& s = app.Sensor[sensor];
    if (mode >= 1 && mode <= 6)
        s.RecipeNo[mode] = slot;
    s.RecipeNo[0] = slot;
    if (hooks.sendRecipe)
        hooks.sendRecipe(sensor);
    if (wasDegas && d->MeasurementMode != 5) {
        if (hooks.enableFilamentCheck)
            hooks.enableFilamentCheck(sensor);
        if (d->RunningFlag && hooks.enableMeasureCheck)
            hooks.enableMeasureCheck(sensor);
    }
}

}  // namespace mf
