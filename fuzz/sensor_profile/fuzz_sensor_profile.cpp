// A profile section "Sensor1" from arbitrary bytes, loaded as at start-up
// and written back as the OK of the analog input dialogs writes it (the
// sensor's values, then the file flushed); then the written file read again.
// Nothing may crash or be reported.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/varnix_app.h"
#include "platform/core/registry_profile.h"

namespace {

std::string g_dir;
// One app for every input and one left as made (an app's 45 MB recipe table
// would take most of an input's time): the sensors' settings are copied back
// from the untouched one before each input. Neither reads recipes, so
// neither keeps a table for the leak checks to scan.
CVarnixMVXApp* g_work = nullptr;
const CVarnixMVXApp* g_fresh = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_dir = "/tmp/fuzz_sensor_profile_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(g_dir);
    auto* fresh = new CVarnixMVXApp;
    fresh->RecipeTable.reset();   // never read; the leak checks need not scan it
    g_fresh = fresh;
    g_work = new CVarnixMVXApp;
    g_work->RecipeTable.reset();
    g_work->SetProgramFolder(g_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = g_dir + "profile.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << "[Sensor1]\n" << std::string(reinterpret_cast<const char*>(data), size);
    CVarnixMVXApp& app = *g_work;
    app.Sensor = g_fresh->Sensor;
    {
        plat::RegistryProfile profile(path);
        app.LoadSensorSettings(profile, 1);
        app.SaveSensorSettings(profile, 1);
        (void)profile.flush();
    }
    plat::RegistryProfile again(path);
    app.LoadSensorSettings(again, 2);
    return 0;
}

// The platform libraries keep caches for the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Core\nleak:libQt6Gui\nleak:libQt6Widgets\nleak:libdbus\nleak:libglib\n";
}
