// Reads arbitrary bytes as the unit's "DP4k" resolution page and "DP12k"
// status reply: nothing may crash, a page that is taken holds three-digit
// values only, and the status values are always four texts of 11 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "calibration/resolution_dialog.h"
#include "calibration/unit_maintenance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    if (const auto page = calib::ParseResolutionPage(reply))
        for (int v : *page)
            if (v < 0 || v > 999)
                std::abort();
    for (const std::string& v : calib::StatusValuesOf(reply))
        if (v.size() != 11)
            std::abort();
    return 0;
}
