/*
 * Builds the selector's request from a snapshot of one document plus a callback that looks up live
 * state by sensor number.
 */
#include "sensorwindow/recipe_choice.h"

#include "acquisition/acq_env.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"

namespace sensorwindow {

recipes::ChooseRecipeRequest RecipeChoiceFor(CVarnixMVXApp& app, const CVarnixMVXDoc& doc) {
    recipes::ChooseRecipeRequest q;
    q.sensor = doc.SensorNumber;
    q.sensorType = doc.SensorTypeNumber;
    q.current = doc.RecipeNumber;
    q.measuring = doc.MeasuringFlag.load() != 0;
    q.family = doc.SensorKind;
    const int type = doc.SensorTypeNumber;
    // app is captured by reference and must outlive this callback; type is a copy, fixed at
    // request time.
    q.documentState = [&app, type](int sensor) {
        recipes::SelectorDocumentState s = recipes::DocumentStateFromApp(app, sensor, type);
        // Sensor 0 or 33 yields null, leaving s as returned.
        CVarnixMVXDoc* d = sensor >= 1 && sensor <= 32 ? app.Link[sensor].Doc : nullptr;
        if (d) {
            s.measuring = s.measuring || d->MeasuringFlag.load() != 0;
            s.remote = d->RemoteModeFlag != 0;
            s.autoStop = acq::State(*d).autoStopFlag != 0;
        }
        return s;
    };
    return q;
}

}  // namespace sensorwindow
