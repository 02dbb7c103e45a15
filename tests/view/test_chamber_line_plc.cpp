// The chamber line's plant values read from the PLC link.
#include <gtest/gtest.h>

#include <memory>

#include "app/varnix_app.h"
#include "plant/plc_interface.h"
#include "view/chamber_line_plc.h"

namespace {

// Gives a PLC link an address map and checks which sensors the chamber source reports as having a
// pressure or valve word. Sensor numbers start at 1 and the map's array at 0, so Sensor[2] answers
// for sensor 3. Numbers 0 and 33 must report nothing, and the values are 0 throughout.
TEST(ChamberLinePlc, WordsFromTheAddressMap) {
    auto app = std::make_unique<CVarnixMVXApp>();
    CPLCinterface link(*app);
    plant::PlcAddressMap map;
    map.Sensor[2].PressAddress = 100;    // sensor 3: pressure only
    map.Sensor[4].ValbeAddress = 200;    // sensor 5: valve only
    link.SetAddressMap(map);
    view::PlcChamberSource source(link);
    struct Row {
        int sensor;
        bool pressure, valve;
    } rows[] = {{3, true, false}, {5, false, true}, {1, false, false}, {0, false, false}, {33, false, false}};
    for (const Row& r : rows) {
        EXPECT_EQ(source.PressureWordConfigured(r.sensor), r.pressure) << r.sensor;
        EXPECT_EQ(source.ValveWordConfigured(r.sensor), r.valve) << r.sensor;
        EXPECT_EQ(source.ChamberPressure(r.sensor), 0.0f);
        EXPECT_EQ(source.ValveState(r.sensor), 0);
    }
}

}  // namespace
