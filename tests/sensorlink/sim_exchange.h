#pragma once
// One command handed to a simulated unit, as the link would send it, and
// its single reply.
#include <string>

#include "sensorlink/transport/frame_checks.h"
#include "tools/sensorsim/sim_sensor.h"

namespace simtest {

// The only datagram the unit answers, or empty when it answers none or more.
inline std::string one(sensorsim::SimSensor& s, const std::string& command) {
    const auto r = s.handle(command);
    return r.size() == 1 ? r[0] : std::string();
}

// The unit answered with a bare acknowledgement.
inline bool acked(sensorsim::SimSensor& s, const std::string& command) {
    const std::string r = one(s, command);
    return r.size() == 10 && r[3] == sensorlink::kAck;
}

}  // namespace simtest
