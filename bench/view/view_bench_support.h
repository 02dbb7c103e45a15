#pragma once
// What the view benchmarks share: sensor 1's Trend document with its
// channels and Y ranges, and the layout they draw in (a 1,337 x 914 window
// whose graph is 1,200 x 800 pixels, as the program lays it out at that
// size).
#include <cstdint>

#include "document/data_file_format.h"
#include "document/varnix_doc.h"
#include "view/varnix_view.h"

namespace viewbench {

// `d` as sensor 1's Trend document of recipe 1, drawing on, with channels
// 0..channels-1 on and shown, channel k measuring mass `massOf(k)`.
template <class MassOf>
void setTrendChannels(CVarnixMVXDoc& d, int channels, MassOf massOf) {
    d.SensorNumber = 1;
    d.MeasurementMode = 2;
    d.RecipeNumber = 1;
    d.DrawEnabledFlag = 1;
    auto r = d.Recipe();
    r.setU8(doc::rcp::Mode, 2);
    r.setU8(doc::rcp::TrendYAxisUnit, 1);
    for (int k = 0; k < channels; ++k) {
        r.setI32(doc::rcp::ChannelOn + 4 * k, 1);
        r.setI16(doc::rcp::ChannelMass + 2 * k, std::int16_t(massOf(k)));
        d.ChannelDisplayValue[k] = 1;
    }
}

// Logarithmic Y ranges: 1e-4 .. 1e-12 for the channels' three axes, and
// 1 .. 1e-8 for the total pressure.
inline void setTrendYRanges(CVarnixMVXDoc& d) {
    for (int q = 0; q < 3; ++q) {
        d.YRanges.Top1[4 * q] = 1;
        d.YRanges.Top2[4 * q] = -4;
        d.YRanges.Bottom1[4 * q] = 1;
        d.YRanges.Bottom2[4 * q] = -12;
    }
    d.YRanges.Log[0] = 1;
    d.YRanges.Top1[1] = 1;
    d.YRanges.Bottom1[1] = 1;
    d.YRanges.Bottom2[1] = -8;
    d.YRanges.Log[1] = 1;
}

// Initialises `v`, sizes it and fixes the graph area, with its frame drawn.
inline void layOutView(CVarnixMVXView& v) {
    v.OnInitialUpdate();
    v.resize(1337, 914);
    v.OnSize(1337, 914);
    v.ClientRect = {0, 0, 1337, 914};
    v.GraphTop = 52;
    v.GraphBottom = 852;
    v.GraphHeight = 800;
    v.GraphBitmapBottom = 802;
    v.GraphLeft = 127;
    v.GraphRight = 1327;
    v.GraphWidth = 1200;
    v.DrawGraphFrame();
}

}  // namespace viewbench
