#pragma once
// The chamber line's plant values from the PLC link: the sensor's pressure
// and valve words of the address file and the values its automatic start
// check read last. Header-only so that the view does not link the plant
// folder; the program (which links both) installs one.
#include "plant/plc_interface.h"
#include "view/chamber_line.h"

namespace view {

class PlcChamberSource : public ChamberPlantSource {
public:
    explicit PlcChamberSource(const CPLCinterface& link) : link_(link) {}
    bool PressureWordConfigured(int sensor) const override { return valid(sensor) && link_.AddressMap().of(sensor).PressAddress != 0; }
    bool ValveWordConfigured(int sensor) const override { return valid(sensor) && link_.AddressMap().of(sensor).ValbeAddress != 0; }
    float ChamberPressure(int sensor) const override { return valid(sensor) ? link_.LastChamberPressure(sensor) : 0.0f; }
    int ValveState(int sensor) const override { return valid(sensor) ? link_.LastValveWord(sensor) : 0; }
    HostDataOptions HostData(int sensor) const override {
        HostDataOptions o;
        if (!valid(sensor))
            return o;
        const auto& m = link_.AddressMap();
        const std::size_t i = std::size_t(sensor - 1);
        o.LotIdFlag = m.LotId_Flag[i];
        o.SubNoFlag = m.SubNo_Flag[i];
        o.PressAddress = m.of(sensor).PressAddress;
        o.LotIdStrAddress = m.LotIDStrAddress[i];
        o.GlassIdStrAddress = m.GlassIDStrAddress[i];
        o.LotGlassIdEnable = m.Lot_Glass_ID_Enable;
        return o;
    }

private:
    static bool valid(int sensor) { return sensor >= 1 && sensor <= plcimage::kPlcSensors; }
    const CPLCinterface& link_;
};

}  // namespace view
