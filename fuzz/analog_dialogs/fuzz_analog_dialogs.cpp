// The analog board settings and sensor 1's profile section from arbitrary
// bytes (split as fuzz_analog_settings splits them), loaded as at start-up,
// shown in the four dialogs that edit them and taken back with OK: the
// output dialogs of both boards and the analog inputs, plain or with the
// automatic measurement conditions. Every code the OKs write must lie in its
// board's range, and nothing may crash or be reported. The profile written
// back after the analog inputs' OK is fuzz_sensor_profile's.
#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/analog_inputs.h"
#include "fuzz/work_folder.h"
#include "plant/analog_settings.h"
#include "platform/ui/prompts.h"

namespace {

QApplication* g_app = nullptr;
fuzzanalog::Bench g_bench;
// The commands, made once as in the program: they keep their dialogs from
// one opening to the next, so the controls are built once and each input
// opens them cleared.
plant::AnalogSettingsCommands* g_commands = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_app = new QApplication(*argc, *argv);
    fuzzanalog::Init(g_bench, fuzzwork::MakeWorkFolder("fuzz_analog_dialogs"));
    g_commands = new plant::AnalogSettingsCommands(*g_bench.work, &*g_bench.boards);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> parts = fuzzanalog::Split(data, size);
    fuzzanalog::Load(g_bench, parts);
    std::optional<plat::RegistryProfile> profile;
    fuzzanalog::LoadSensor(g_bench, parts[2], profile);
    CVarnixMVXApp& app = *g_bench.work;
    app.AutoMesFlag = parts[3].size() > 1 && (parts[3][1] & 1);
    app.PressUnit = parts[3].size() > 2 ? parts[3][2] % 3 : 0;

    // Without a profile the OK of the analog inputs keeps the settings and
    // writes no profile: the write-back of all 32 sensors' profile sections
    // is some 33,000 values, most of an input's time, and is fuzzed with the
    // input's section on its own by fuzz_sensor_profile.
    app.Profile = nullptr;
    plant::AnalogSettingsCommands& commands = *g_commands;
    // Answers of one input only: one left over must not reach the next.
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    // OK on each dialog; a box of a refused OK takes the answer meant for
    // the next one, which is then cancelled: both ways are exercised.
    prompts.PushAnswer(plat::ui::IDOK);
    commands.OnAnalogOutput(0);
    prompts.PushAnswer(plat::ui::IDOK);
    commands.OnAnalogOutput2(0);
    prompts.PushAnswer(plat::ui::IDOK);
    commands.OnAnalogInput();
    plat::ui::SetPromptBackend(nullptr);
    return 0;
}

// The widgets' font and platform libraries keep caches for the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Core\nleak:libQt6Gui\nleak:libQt6Widgets\nleak:libdbus\nleak:libglib\n";
}
