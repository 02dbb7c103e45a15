#pragma once
// Bringing one sensor from not connected to connected: preconditions, the
// handshake with the control unit, the sensor's document and window, the
// stored settings, version, serial number and calibration values, the
// conditions and the recipe, and the start option.
//
// Runs on the main thread with the sensor's lock held throughout; the
// exchanges take the same (re-entrant) lock. Every wait runs on the
// program's clock, and after each step that dispatches messages the
// sequence checks that its document still exists (the user may close it).
#include <map>
#include <memory>
#include <string>

#include "sensorlink/connect/connect_env.h"
#include "sensorlink/connect/doc_commands.h"

class CVarnixMVXApp;
class CSensorLink;
class CVarnixMVXDoc;

namespace sensorconnect {

class SensorConnector {
public:
    SensorConnector(CVarnixMVXApp& app, CSensorLink& link, ConnectEnvironment& env);
    ~SensorConnector();

    // TRUE when the sensor is connected at the end.
    bool ConnectSensor(int sensor);
    // The handshake ("CN", "CM", "CS", "IL"); reports and cleans up its own failures.
    bool ConnectHandshake(int sensor);

    // The command operations of the sensor's live document; null when the
    // sensor has none (the document closed or was never created).
    DocCommandOps* Ops(int sensor);

private:
    CVarnixMVXApp& app_;
    CSensorLink& link_;
    ConnectEnvironment& env_;
    bool handshakeFailure(int sensor, const std::string& text, const std::string& caption, bool disconnect,
                          bool statusEvent);
    bool alive(int sensor, CVarnixMVXDoc* doc) const;
    // The connect goes no further: its document was closed, or the program
    // is ending.
    bool stopped(int sensor, CVarnixMVXDoc* doc) const;
    // The handshake ended by the program's end: the unit is let go ("DC")
    // once it took the "CN"; no box, no status event.
    bool handshakeEnded(int sensor, bool passedCn);
    void copySettings(int sensor, CVarnixMVXDoc& doc);
    void readProtection(int sensor, CVarnixMVXDoc& doc);
    void readHeValues(int sensor, CVarnixMVXDoc& doc);
    int chooseRecipe(int sensor, CVarnixMVXDoc& doc);
    void decideRemoteMode(int sensor, CVarnixMVXDoc& doc);
    void setTitle(int sensor, CVarnixMVXDoc& doc);
};

}  // namespace sensorconnect
