// An arbitrary address file, then every word writer in word and image mode:
// nothing may crash, no word 0 is ever written and no image write leaves
// its row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/varnix_app.h"
#include "plant/plc_address_map.h"
#include "plant/plc_interface.h"
#include "platform/core/clock.h"
#include "platform/core/ini_file.h"
#include "tests/plant/fake_doc.h"
#include "tests/plant/fake_kavlet.h"

namespace {

// Turns each input into an address map and option flags, then calls the PLC writers for sensors 1
// and 32 against fake Kavlet entries. The first two bytes hold flag bits and the rest is parsed as
// INI text. One static World serves the whole run, so the map, flags and scan range are set again
// for each input before a writer is called. Both settings of VirtualFlag are run, and after each
// the recorded puts are searched for address 0.
struct World {
    plat::ManualClock clock;
    CVarnixMVXApp app;
    plcimage::TableBinder binder = fakeplc::binder();
    // Declared after app and binder, which it is given by reference and pointer, so it is
    // destroyed before them.
    std::unique_ptr<CPLCinterface> link;
    FakeDoc doc;

    World() {
        plat::setClock(&clock);
        link = std::make_unique<CPLCinterface>(app, &binder);
        // Ignores the number, so sensors 1 and 32 read the same document. The captured this ties
        // the hook to a World that stays in place.
        link->hooks().document = [this](int n) -> plant::PlcDocView* { return &doc; };
        plcimage::KavletEntries e;
        for (const char* n : plcimage::kKavletExports)
            e.Set(n, binder.Resolve(n));
        link->OpenWithoutThreads(e);
        doc.enabled.fill(true);
        for (int i = 0; i < 21; ++i)
            doc.mass[std::size_t(i)] = i * 3;
        doc.values.assign(40, 1.5e-6f);
        doc.calc.assign(10, 2e-3f);
        doc.massRange = true;
        doc.points = 30;
        doc.calcOn = doc.scanTp = doc.channelTp = true;
        doc.calcEnabled.fill(true);
        doc.ratioEnabled.fill(true);
        doc.scanLevels.fill(0xF);
        for (auto& c : doc.levels)
            c.fill(0xF);
        doc.gas.fill(true);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World w;
    if (size < 2)
        return 0;
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    plat::IniDocument ini = plat::IniDocument::parse(text);
    auto map = plant::ReadAddressMap(ini, data[0] & 1);
    w.link->SetAddressMap(map);
    w.app.PlcFlag = 1;
    w.app.DorskFlag = data[0] >> 1 & 1;
    w.app.ScanModePLCEnableFlag = data[0] >> 2 & 1;
    w.app.ScanModeAlarmPLCEnableFlag = data[0] >> 3 & 1;
    w.app.MassValueOnlyOutPutMode = data[0] >> 4 & 1;
    // With data[1] = 0x2B the low three bits give ChamberSystem 3, bit 3 gives mode 2 and the high
    // nibble gives start 2, so end becomes 42.
    w.app.ChamberSystem = data[1] & 7;
    // The field is written directly, so its range is enforced here: 0 becomes 1, 999 becomes 300,
    // and a missing key gives 300.
    w.app.ScanModePLC_ChannelMax = std::clamp(ini.getInt("PLC", "ScanModePLC_ChannelMax", 300), 1, 300);
    w.app.NumberOfCalcToHost = std::clamp(ini.getInt("PLC", "NumberOfCalcToHost", 100), 0, 100);
    w.doc.mode = 1 + (data[1] >> 3 & 1);
    w.doc.start = data[1] >> 4;
    w.doc.end = w.doc.start + 40;
    for (int imageMode = 0; imageMode < 2; ++imageMode) {
        w.app.VirtualFlag = imageMode ? 0 : 1;
        fakeplc::reset();
        fakeplc::state().recordGets = false;
        for (int n = 1; n <= 32; n += 31) {
            w.app.Link[std::size_t(n)].Connected = 1;
            w.link->PublishSensorState(n);
            w.link->WriteMassNumbers(n);
            w.link->WritePressureValues(n);
            for (int row = 0; row <= 23; ++row) {
                w.link->WriteChannelAlarm(n, row, row % 3);
                w.link->WriteChannelStatusBits(n, row);
            }
            // Steps of 7 end at row 301, one above the largest ScanModePLC_ChannelMax the clamp
            // lets through.
            for (int row = 0; row <= 302; row += 7)
                w.link->WriteScanChannelAlarm(n, row, 0);
            w.link->WriteGasAlarmWords(n);
            w.link->WriteModeWord(n, 2);
            w.link->WriteRecipeUnit(n);
            w.link->WriteCalibStatus(n, 1);
            w.link->WriteDegasComplete(n, 1);
            for (int bit = -1; bit <= 14; ++bit)
                w.link->SetAlarmBit(n, bit, bit % 2 == 0, 0);
            for (int scope = 0; scope <= 3; ++scope)
                w.link->ClearOutputs(n, scope);
            w.link->ClearChannelAlarms(n);
            w.link->ClearScanChannelAlarms(n);
            w.link->IsDoorValveOpen(n);
            w.link->IsMeasurementAllowed(n);
            w.link->ReadLotAndGlassId(n);
        }
        for (const auto& c : fakeplc::calls())
            if ((c.name == "KavletPutData" || c.name == "KavletPutCommand") && c.address == 0)
                std::abort();
    }
    return 0;
}
