#include "program/view_plant.h"

namespace startup {

void ViewPlantSource::StatusBitChanged(int sensor, int bit, bool on) {
    if (sensor < 1 || sensor > 32 || bit < -1 || bit > 31)
        return;
    std::atomic<unsigned>& b = bits_[std::size_t(sensor)];
    if (bit == -1)
        b = 0;
    else if (on)
        b |= 1u << bit;
    else
        b &= ~(1u << bit);
}

bool ViewPlantSource::StatusError(int sensor) const {
    return sensor >= 1 && sensor <= 32 && bits_[std::size_t(sensor)].load() != 0;
}

}  // namespace startup
