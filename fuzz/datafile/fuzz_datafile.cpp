// Whole-file reader of the measurement data files, every version and mode.
// The first input byte picks the installation's multi-condition alarm
// setting, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/varnix_doc.h"

namespace {

class FuzzHost final : public doc::NullDocHost {
public:
    bool multi = false;
    std::string dataSaveFolder(int) override { return "/nonexistent/"; }
    bool multiAlarmFlag() override { return multi; }
    int gaugeKind(int) override { return 1; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    FuzzHost host;
    host.multi = (data[0] & 1) != 0;
    CVarnixMVXDoc d;
    d.SetServices(nullptr, nullptr, nullptr, &host);
    plat::ArchiveReader ar(std::vector<std::uint8_t>(data + 1, data + size));
    if (d.Serialize(ar) && !d.NotDataFileFlag) {
        // Whatever was accepted must be within the limits the rest of the
        // program relies on, and must write back out.
        if (d.RecordCount < 0 || d.RecordCount > doc::kMaxRecords) __builtin_trap();
        if (d.ScanPointCount < 0 || d.ScanPointCount > doc::kMaxScanPoints) __builtin_trap();
        if (d.SensorNumber < 1 || d.SensorNumber > doc::kMaxSensorNumber) __builtin_trap();
        plat::ArchiveWriter w;
        d.Serialize(w);
    }
    return 0;
}
