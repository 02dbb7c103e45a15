// Reads arbitrary bytes as a ".cal" mass calibration file: nothing may
// crash, a refused file leaves the table as it was, and a table that was
// taken writes back to a file that reads to the same table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "document/calibration_data.h"

namespace {
bool samePoints(const doc::CalibrationTableArray& a, const doc::CalibrationTableArray& b) {
    for (int m = 0; m <= doc::kMaxMassNumber; ++m)
        if (a[m].PointFlag != b[m].PointFlag || a[m].PointDac != b[m].PointDac)
            return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    doc::CalibrationTableArray table{}, before{}, again{};
    table[7].PointFlag = 1;
    table[7].PointDac = 130;
    std::memcpy(before, table, sizeof table);
    if (!doc::DecodeCalibrationFile(bytes, table)) {
        if (!samePoints(table, before))
            std::abort();
        return 0;
    }
    doc::CountCalibrationPoints(table);
    if (!doc::DecodeCalibrationFile(doc::EncodeCalibrationFile(table), again) || !samePoints(table, again))
        std::abort();
    return 0;
}
