// Words a PLC could put into the image, read by the lot and glass IDs, the
// measurement permission and the pressure decoding: nothing may crash, the
// texts keep their limits and the permission's pressure is never negative.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app/varnix_app.h"
#include "plant/plc_interface.h"
#include "tests/plant/fake_doc.h"
#include "tests/plant/fake_kavlet.h"

namespace {

struct World {
    CVarnixMVXApp app;
    plcimage::TableBinder binder = fakeplc::binder();
    std::unique_ptr<CPLCinterface> link;
    FakeDoc doc;

    World() {
        app.PlcFlag = 1;
        link = std::make_unique<CPLCinterface>(app, &binder);
        link->hooks().document = [this](int n) -> plant::PlcDocView* { return n == 1 ? &doc : nullptr; };
        plcimage::KavletEntries e;
        for (const char* n : plcimage::kKavletExports)
            e.Set(n, binder.Resolve(n));
        link->OpenWithoutThreads(e);
        fakeplc::state().recordGets = false;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World w;
    if (size < 4)
        return 0;
    fakeplc::reset();
    fakeplc::state().recordGets = false;
    // words 1..64 from the input, two bytes each
    for (std::size_t i = 0; i + 1 < size && i / 2 < 64; i += 2)
        fakeplc::setWord(int(i / 2) + 1, data[i] << 8 | data[i + 1]);
    plant::PlcAddressMap m;
    auto& a = m.Sensor[0];
    a.PressAddress = 1;
    a.ValbeAddress = 2;
    a.DegasAddress = 3;
    a.StepAddress = 4;
    a.SubstrateAddress = 5;
    m.Lot_Glass_ID_Enable = data[0] & 1;
    m.STLotId_Max = data[1] % 12;
    for (int k = 0; k < 10; ++k)
        m.LotIDAddress[std::size_t(k)] = 6 + k * 3;
    m.LotIDStrAddress[0] = 10;
    m.GlassIDStrAddress[0] = 30;
    m.SubNo_Flag[0] = data[2] & 1;
    m.LotId_Flag[0] = (data[2] >> 1) & 1;
    m.CCLinkIE_Check = data[3] & 1 ? 40 : 0;
    w.link->SetAddressMap(m);
    w.doc.head = data[3] >> 7;

    w.link->ReadLotAndGlassId(1);
    if (w.doc.lot.size() > 20 || w.doc.glass.size() > 16)
        std::abort();
    w.link->IsMeasurementAllowed(1);
    float p = w.link->LastChamberPressure(1);
    if (std::isnan(p) || p < 0.0f)
        std::abort();
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        double v = plant::DecodePressureWord(std::uint16_t(data[i] << 8 | data[i + 1]));
        if (std::isnan(v) || v < 0.0)
            std::abort();
    }
    return 0;
}
