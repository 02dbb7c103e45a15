#pragma once
// The chamber status line of a sensor window coupled to the plant (PLC link
// or CC-Link IE mode): above the graph, the name of the sensor's chamber and,
// under Remote operation, the chamber pressure and valve state the plant last
// reported. The sensor window's one-second timer calls
// `CVarnixMVXView::DrawChamberStatus`; the lines are not part of the paint.
#include <string>

#include "view/view_links.h"

class CVarnixMVXDoc;

namespace view {

// What the line and the sensor window's view show of the plant, per sensor 1..32.
class ChamberPlantSource {
public:
    virtual ~ChamberPlantSource() = default;
    // The sensor's host-data options of the plant's address file.
    virtual HostDataOptions HostData(int sensor) const { (void)sensor; return {}; }
    // A status-error bit of the sensor is set.
    virtual bool StatusError(int sensor) const { (void)sensor; return false; }
    // The plant has a pressure word / a valve word for the sensor.
    virtual bool PressureWordConfigured(int sensor) const = 0;
    virtual bool ValveWordConfigured(int sensor) const = 0;
    // The values the automatic start check read last.
    virtual float ChamberPressure(int sensor) const = 0;
    virtual int ValveState(int sensor) const = 0;
};

// The program's plant values (null: no words configured, line 2 stays blank).
void InstallChamberPlantSource(const ChamberPlantSource* source);
const ChamberPlantSource* InstalledChamberPlantSource();

// Whether the automatic start check last allowed the measurement (the
// check stores its answer here); the pressure line has a green background
// while it is set.
void SetMeasurementAllowed(CVarnixMVXDoc& d, bool allowed);
bool MeasurementAllowed(CVarnixMVXDoc& d);

// The two texts: line 1 "Chamber Name : <name>"; line 2 for Remote
// operation (empty when the plant has neither word, or not under Remote).
std::string ChamberNameLine(const std::string& chamberName);
std::string ChamberValueLine(bool remote, bool pressureWord, bool valveWord, float pressure, int valve);

}  // namespace view
