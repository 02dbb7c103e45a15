#pragma once
// The sensor link reaches a sensor's document through sensorlink::SensorDocLink,
// which each document owns (document/doc_link_adapter.h).
#include "sensorlink/sensor_doc_link.h"

class CVarnixMVXApp;

namespace startup {

class DocLinkAdapters {
public:
    explicit DocLinkAdapters(CVarnixMVXApp& app) : app_(app) {}
    // The adapter of the document connected to `sensor`, or null. The link's
    // threads call this under the sensor's lock and use the adapter only
    // while they hold it.
    sensorlink::SensorDocLink* Resolve(int sensor);

private:
    CVarnixMVXApp& app_;
};

}  // namespace startup
