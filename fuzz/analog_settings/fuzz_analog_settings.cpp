// The analog board settings from arbitrary bytes: "AnalogOut.INI",
// "AnalogOut2.INI" and a profile section "Sensor1" (parts separated by a
// 0x00 byte), loaded as at start-up, shown in the four dialogs and taken
// back with OK; then outputs of the input's values. Every code written must
// lie in its board's range, and nothing may crash or be reported.
#include <unistd.h>

#include <QApplication>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "plant/analog_out.h"
#include "plant/analog_settings.h"
#include "platform/core/registry_profile.h"
#include "platform/ui/prompts.h"

namespace {

class RecordingLibrary final : public plant::AioLibrary {
public:
    bool Load() override { return true; }
    long Init(const std::string&, std::int16_t* id) override {
        *id = 1;
        return 0;
    }
    void Exit(std::int16_t) override {}
    long ResetDevice(std::int16_t) override { return 0; }
    void QueryDeviceName(int, std::string& device, std::string& m) override {
        device = "AIO000";
        m = model;
    }
    void SetAoRange(std::int16_t, std::int16_t, std::int16_t) override {}
    void SingleAo(std::int16_t, std::int16_t, long code) override {
        const long top = model == plant::kModelDa12 ? 4095 : 65535;
        if (code < 0 || code > top)
            std::abort();
    }
    void InputDiBit(std::int16_t, std::int16_t, std::int16_t* v) override { *v = 0; }
    void OutputDoBit(std::int16_t, std::int16_t, std::int16_t) override {}
    std::string model = plant::kModelDa16;
};

QApplication* g_app = nullptr;
plat::ui::ScriptedBackend* g_prompts = nullptr;
std::string g_dir;

std::vector<std::string> split(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && parts.size() < 4)
            parts.emplace_back();
        else
            parts.back() += char(data[i]);
    }
    parts.resize(4);
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_app = new QApplication(*argc, *argv);
    g_prompts = new plat::ui::ScriptedBackend;
    plat::ui::SetPromptBackend(g_prompts);
    g_dir = "/tmp/fuzz_analog_settings_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(g_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> parts = split(data, size);
    std::ofstream(g_dir + "AnalogOut.INI", std::ios::binary | std::ios::trunc) << parts[0];
    std::ofstream(g_dir + "AnalogOut2.INI", std::ios::binary | std::ios::trunc) << parts[1];
    std::ofstream(g_dir + "profile.ini", std::ios::binary | std::ios::trunc) << "[Sensor1]\n" << parts[2];

    CVarnixMVXApp app;
    app.SetProgramFolder(g_dir);
    plat::RegistryProfile profile(g_dir + "profile.ini");
    app.Profile = &profile;
    app.LoadSensorSettings(profile, 1);
    app.AnaOutFlag = 1;
    app.AnaOut2Flag = 1;
    app.LoadAnalogOutSettings();
    app.LoadAnalogOut2Settings();
    RecordingLibrary lib;
    if (!parts[3].empty() && (parts[3][0] & 1))
        lib.model = plant::kModelDa12;
    plant::AnalogBoards boards(app, lib, [](const std::string&, const std::string&) {});
    boards.OpenFirst();
    boards.OpenVer2();
    app.AnalogOut2Ready = boards.Ver2().IsOpen() ? 1 : 0;
    app.AutoMesFlag = parts[3].size() > 1 && (parts[3][1] & 1);
    app.PressUnit = parts[3].size() > 2 ? parts[3][2] % 3 : 0;

    plant::AnalogSettingsCommands commands(app, &boards);
    // OK on each dialog; a box of a refused OK takes the answer meant for
    // the next one, which is then cancelled: both ways are exercised.
    g_prompts->PushAnswer(plat::ui::IDOK);
    commands.OnAnalogOutput(0);
    g_prompts->PushAnswer(plat::ui::IDOK);
    commands.OnAnalogOutput2(0);
    g_prompts->PushAnswer(plat::ui::IDOK);
    commands.OnAnalogInput();
    g_prompts->ClearRecords();

    // Outputs of the remaining bytes read as floats, on every channel.
    const std::string& v = parts[3];
    for (std::size_t i = 0; i + sizeof(float) <= v.size(); i += sizeof(float)) {
        float x;
        std::memcpy(&x, v.data() + i, sizeof x);
        for (int ch = 0; ch <= 5; ++ch) {
            boards.Ver1().OutputPressure(x, ch);
            boards.Ver1().OutputVoltage(x, ch);
            boards.Ver2().OutputLogPressure(x, ch);
            boards.Ver2().OutputVoltage(x, ch);
        }
        // The same bytes as a whole number: a float cast would be undefined
        // for values beyond int's range.
        std::int32_t level;
        std::memcpy(&level, v.data() + i, sizeof level);
        boards.Ver2().OutputStatusLevel(level, 4);
    }
    return 0;
}

// The widgets' font and platform libraries keep caches for the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Core\nleak:libQt6Gui\nleak:libQt6Widgets\nleak:libdbus\nleak:libglib\n";
}
