/*
 * Turns trend values into pixel rows and window times into a column-aligned origin, by stateless
 * arithmetic.
 */
#include "view/trend_reduce.h"

#include <algorithm>
#include <cmath>

namespace view {

int ValueRow(float u, bool logAxis, float base, float scale, int bottom) {
    if (std::isnan(u)) return bottom;
    if (std::isinf(u)) return u > 0 ? 2 : bottom;
    double v = u;
    if (logAxis) {
        if (v <= 0) return bottom;
        v = std::log10(v);
    }
    const double y = bottom - (v - base) * double(scale);
    if (std::isnan(y)) return bottom;
    // Clamped while still a double, because casting an out-of-range value to int is undefined.
    if (y < 2) return 2;
    if (y > bottom) return bottom;
    return static_cast<int>(y);
}

double ColumnStepOrigin(double start, double newest, double span, int columns) {
    const double edge = newest - span;
    if (!(span > 0) || columns <= 0) return edge;
    const double k = double(columns) / span;
    // With start 0, edge 10.7 and k 2, c is floor(21.4) = 21, so the origin is 10.5.
    const double c = std::floor((edge - start) * k);
    if (!std::isfinite(c)) return edge;
    return std::min(edge, start + c / k);
}

}  // namespace view
