// The analog board settings from arbitrary bytes: "AnalogOut.INI",
// "AnalogOut2.INI" and a profile section "Sensor1" (parts separated by a
// 0x00 byte), loaded as at start-up, shown in the four dialogs and taken
// back with OK; then outputs of the input's values. Every code written must
// lie in its board's range, and nothing may crash or be reported. The
// profile written back after the analog inputs' OK is fuzz_sensor_profile's.
#include <unistd.h>

#include <QApplication>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "fuzz/work_folder.h"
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
std::string g_dir;
// One app for every input and one left as made: an app's 45 MB recipe table
// cost most of an input's time to allocate and release. Before each input
// the settings this target reads, edits or writes (the sensors, both boards'
// settings and signals, the options the boards and dialogs look at) are
// copied back from the untouched one, so each input starts from a new app's
// state.
CVarnixMVXApp* g_work = nullptr;
const CVarnixMVXApp* g_fresh = nullptr;
// The commands, made once as in the program: they keep their dialogs from
// one opening to the next, so the controls are built once and each input
// opens them cleared. The boards are made anew for each input in the one
// place the commands know.
RecordingLibrary* g_lib = nullptr;
std::optional<plant::AnalogBoards> g_boards;
plant::AnalogSettingsCommands* g_commands = nullptr;
std::unique_ptr<plat::ui::ScriptedBackend> g_prompts;

void quietBox(const std::string&, const std::string&) {}

void resetSettings(CVarnixMVXApp& a, const CVarnixMVXApp& f) {
    a.Profile = nullptr;
    a.Sensor = f.Sensor;
    a.AnaOut = f.AnaOut;
    a.AnaOutChannelRange = f.AnaOutChannelRange;
    a.AnaOut2Ch = f.AnaOut2Ch;
    a.SignalFilRf = f.SignalFilRf;
    a.SignalMes = f.SignalMes;
    a.SignalStatic = f.SignalStatic;
    a.SignalError = f.SignalError;
    std::memcpy(a.DeviceName, f.DeviceName, sizeof a.DeviceName);
    a.BoardId = f.BoardId;
    a.AnaOutFlag = f.AnaOutFlag;
    a.AnaOut2Flag = f.AnaOut2Flag;
    a.AnalogOut2Ready = f.AnalogOut2Ready;
    a.AutoMesFlag = f.AutoMesFlag;
    a.AutoStartFlag = f.AutoStartFlag;
    a.PlcFlag = f.PlcFlag;
    a.TolimarFlag = f.TolimarFlag;
    a.PressUnit = f.PressUnit;
    a.BackgroundMassNo = f.BackgroundMassNo;
    for (int n = 1; n <= kMaxSensors; ++n) {
        a.Link[std::size_t(n)].Connected.store(f.Link[std::size_t(n)].Connected.load());
        a.Link[std::size_t(n)].Doc = f.Link[std::size_t(n)].Doc;
    }
}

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
    g_dir = fuzzwork::MakeWorkFolder("fuzz_analog_settings") + "/";
    auto* fresh = new CVarnixMVXApp;
    fresh->RecipeTable.reset();   // never read; the leak checks need not scan it
    g_fresh = fresh;
    g_work = new CVarnixMVXApp;
    g_work->SetProgramFolder(g_dir);
    g_lib = new RecordingLibrary;
    g_boards.emplace(*g_work, *g_lib, quietBox);
    g_commands = new plant::AnalogSettingsCommands(*g_work, &*g_boards);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> parts = split(data, size);
    std::ofstream(g_dir + "AnalogOut.INI", std::ios::binary | std::ios::trunc) << parts[0];
    std::ofstream(g_dir + "AnalogOut2.INI", std::ios::binary | std::ios::trunc) << parts[1];
    std::ofstream(g_dir + "profile.ini", std::ios::binary | std::ios::trunc) << "[Sensor1]\n" << parts[2];

    CVarnixMVXApp& app = *g_work;
    resetSettings(app, *g_fresh);
    plat::RegistryProfile profile(g_dir + "profile.ini");
    app.Profile = &profile;
    app.LoadSensorSettings(profile, 1);
    app.AnaOutFlag = 1;
    app.AnaOut2Flag = 1;
    app.LoadAnalogOutSettings();
    app.LoadAnalogOut2Settings();
    RecordingLibrary& lib = *g_lib;
    lib.model = !parts[3].empty() && (parts[3][0] & 1) ? plant::kModelDa12 : plant::kModelDa16;
    plant::AnalogBoards& boards = g_boards.emplace(app, lib, quietBox);
    boards.OpenFirst();
    boards.OpenVer2();
    app.AnalogOut2Ready = boards.Ver2().IsOpen() ? 1 : 0;
    app.AutoMesFlag = parts[3].size() > 1 && (parts[3][1] & 1);
    app.PressUnit = parts[3].size() > 2 ? parts[3][2] % 3 : 0;

    // Without a profile the OK of the analog inputs keeps the settings and
    // writes no profile: the write-back of all 32 sensors' profile sections
    // is some 33,000 values, most of an input's time, and is fuzzed with the
    // input's section on its own by fuzz_sensor_profile.
    app.Profile = nullptr;
    plant::AnalogSettingsCommands& commands = *g_commands;
    // Answers of one input only: one left over must not reach the next.
    g_prompts = std::make_unique<plat::ui::ScriptedBackend>();
    plat::ui::SetPromptBackend(g_prompts.get());
    plat::ui::ScriptedBackend& prompts = *g_prompts;
    // OK on each dialog; a box of a refused OK takes the answer meant for
    // the next one, which is then cancelled: both ways are exercised.
    prompts.PushAnswer(plat::ui::IDOK);
    commands.OnAnalogOutput(0);
    prompts.PushAnswer(plat::ui::IDOK);
    commands.OnAnalogOutput2(0);
    prompts.PushAnswer(plat::ui::IDOK);
    commands.OnAnalogInput();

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
