// Recipe file images and the [SensorType] / [RCP] lines of the program INI
// file, with random lengths and contents. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/varnix_app.h"
#include "platform/core/ini_file.h"

namespace {

CVarnixMVXApp& fuzzApp() {
    static CVarnixMVXApp app;  // one 44 MB table for the whole run
    return app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    CVarnixMVXApp& app = fuzzApp();
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0: {
            // The record size follows the file's length, which may claim more
            // than the bytes at hand (a file that shrank while being read).
            static const std::uint64_t lengths[] = {107040, 484800, 1648800, 1657440, 1657920,
                                                    43057920, 43061760, 0};
            app.InspectionFlag = data[0] & 0x10 ? 1 : 0;
            const std::uint64_t length = lengths[(data[0] >> 5) & 7];
            app.LoadRecipeImage(body, length ? length : body.size());
            break;
        }
        case 1:
            app.LoadSensorTypes(plat::IniDocument::parse("[SensorType]\n" + body));
            break;
        case 2:
            app.AutoMesFlag = data[0] & 0x10 ? 1 : 0;
            app.LoadDefaultRecipes(plat::IniDocument::parse("[RCP]\n" + body));
            break;
        default:
            app.LoadDefaultRecipes(plat::IniDocument::parse("[RCP]\nRCP60A=" + body + "\nRCP60B=" + body +
                                                            "\nRCP60C=" + body + "\nRCP60D=" + body + "\n"));
            break;
    }
    return 0;
}
