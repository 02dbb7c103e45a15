/*
 * Copies what the recipe editor needs out of the application object, so that the editor itself
 * never reads the application. RecipeEditorContextFromApp gathers the sensor types, switches and
 * gas definitions, using EditorTypeFromEntry for each type.
 */
#include "recipes/editor/recipe_editor_context.h"

#include <algorithm>
#include <cstring>

#include "app/varnix_app.h"

namespace recipes {

EditorSensorType EditorTypeFromEntry(const ::SensorTypeEntry& e) {
    EditorSensorType t;
    t.name.assign(e.name, strnlen(e.name, sizeof e.name));
    t.minMass = e.minMass;
    t.maxMass = e.maxMass;
    t.calibrationAllowed = e.typeParam4 != 0;
    t.totalPressureGauge = e.totalPressureInput != 0;
    t.degasAllowed = e.degasAvailable != 0;
    t.ionVoltageMin = e.ionVoltageMin;
    t.ionVoltageMax = e.ionVoltageMax;
    return t;
}

RecipeEditorContext RecipeEditorContextFromApp(const CVarnixMVXApp& app, int sensor,
                                               const ActiveDocumentInfo* activeDocument) {
    RecipeEditorContext c;
    // Keeps the loop inside the SensorTypes array whatever count is stored.
    const int count = std::clamp(app.SensorTypeCount, 0, kMaxSensorTypes);
    for (int i = 0; i < count; ++i) c.sensorTypes.push_back(EditorTypeFromEntry(app.SensorTypes[i]));
    c.multiAlarmFlag = app.MultiAlarmFlag;
    c.plcFlag = app.PlcFlag;
    c.ccLinkFlag = app.CCLinkFlg;
    c.gasAlarmDisable = app.GasAlarmDisable;
    c.calcAlarmDisable = app.CalcAlarmDisable;
    c.linearityFlag = app.LinearityFlag;
    c.inspectionFlag = app.InspectionFlag;
    c.pressUnit = app.PressUnit;
    c.backgroundMassNo = app.BackgroundMassNo;
    // Sensors count from 1; with 0 the base-line flags keep the defaults of the context.
    if (sensor >= 1 && sensor <= kMaxSensors) {
        c.baseLineTvl = app.Sensor[sensor].BaseLine_TVL;
        c.baseLineOth = app.Sensor[sensor].BaseLine_OTH;
    }
    // Stored as a pointer, so the caller's object must live as long as the context is used.
    c.activeDocument = activeDocument;
    for (int g = 0; g < 32; ++g) {
        const char* name = app.PeakAlarm.Name[g];
        // A name may fill its 16 bytes without a terminating zero, hence the bounded length.
        c.gasNames[std::size_t(g)].assign(name, strnlen(name, 16));
        for (int k = 0; k < 5; ++k) {
            c.gasMass[g][k] = app.PeakAlarm.MassNo[g][k];
            c.gasPercent[g][k] = app.PeakAlarm.Percent[g][k];
        }
    }
    return c;
}

}  // namespace recipes
