/*
 * Tells whether a sensor from 1 to 32 has active status bits.
 */
#include "program/view_plant.h"

namespace startup {

bool ViewPlantSource::StatusError(int sensor) const {
    return sensor >= 1 && sensor <= 32 && statusBits_ && statusBits_(sensor) > 0;
}

}  // namespace startup
