#pragma once
// The SEM voltage command of a sensor type, shared by every operation that
// sends the SEM setting (the condition and recipe downloads, the calibrations
// and the restores after them).
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/sensor_tables.h"

// "SE%04d" in command mode 2, "SE%03d" in any other mode. A setting the width
// cannot hold (a type without an SEM keeps whatever its range gives) is
// brought to the nearest one it can, so a unit never sees a form of the other
// mode.
inline std::string SemSettingCommand(const SensorTypeEntry& type, int setting) {
    const bool four = type.commandMode == 2;
    const int v = std::clamp(setting, 0, four ? 9999 : 999);
    char text[8];
    std::snprintf(text, sizeof text, four ? "SE%04d" : "SE%03d", v);
    return text;
}
