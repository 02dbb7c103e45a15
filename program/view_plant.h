#pragma once
// The plant values the sensor windows' views show: the chamber line's words
// and the host-data options from the PLC link's address file, and the status
// bits the link has set for each sensor (kept here as the link reports them,
// whether or not a plant is attached).
#include <array>
#include <atomic>

#include "view/chamber_line_plc.h"

namespace startup {

class ViewPlantSource final : public view::PlcChamberSource {
public:
    explicit ViewPlantSource(const CPLCinterface& link) : PlcChamberSource(link) {}
    // A status bit of a sensor set or cleared (bit -1: every bit cleared).
    // Called on the link's threads.
    void StatusBitChanged(int sensor, int bit, bool on);
    bool StatusError(int sensor) const override;

private:
    std::array<std::atomic<unsigned>, 33> bits_{};
};

}  // namespace startup
