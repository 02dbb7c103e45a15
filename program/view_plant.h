#pragma once
// The plant values the sensor windows' views show: the chamber line's words
// and the host-data options from the PLC link's address file, and whether
// the alarm log holds an active status bit of a sensor.
#include <functional>

#include "view/chamber_line_plc.h"

namespace startup {

class ViewPlantSource final : public view::PlcChamberSource {
public:
    // `statusBits`: the alarm log's active status bits of a sensor (0 while
    // no log is kept).
    ViewPlantSource(const CPLCinterface& link, std::function<int(int sensor)> statusBits)
        : PlcChamberSource(link), statusBits_(std::move(statusBits)) {}
    bool StatusError(int sensor) const override;

private:
    std::function<int(int sensor)> statusBits_;
};

}  // namespace startup
