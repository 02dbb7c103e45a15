#pragma once
// Device coordinates from doubles that may come from damaged files: NaN
// takes the given fallback, anything else is cut to +-1e6 before it becomes
// an int, so no value is ever converted out of range.
#include <algorithm>
#include <cmath>

namespace view {

inline int SafePixel(double v, int fallback) {
    if (std::isnan(v)) return fallback;
    return int(std::clamp(std::trunc(v), -1.0e6, 1.0e6));
}

}  // namespace view
