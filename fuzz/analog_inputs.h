// What the analog board fuzz targets share: an input split into the two
// boards' settings files, a profile section "Sensor1" and the remaining
// bytes (parts separated by a 0x00 byte); a board library that checks every
// code written against its model's range; and one app kept for the process,
// brought back to a new app's settings before each input and loaded from
// the input's files as at start-up.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "plant/analog_out.h"
#include "platform/core/registry_profile.h"

namespace fuzzanalog {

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

inline void QuietBox(const std::string&, const std::string&) {}

// The settings a target reads, edits or writes (the sensors, both boards'
// settings and signals, the options the boards and dialogs look at).
inline void ResetSettings(CVarnixMVXApp& a, const CVarnixMVXApp& f) {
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

inline std::vector<std::string> Split(const std::uint8_t* data, std::size_t size) {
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

// Without a stream: its buffer would be one more allocation per file.
inline void WriteFile(const std::string& path, const std::string& head, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    for (const std::string* s : {&head, &text})
        for (std::size_t done = 0; done < s->size();) {
            const ssize_t n = ::write(fd, s->data() + done, s->size() - done);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
    ::close(fd);
}

// The process's apps, library and boards, made by Init.
struct Bench {
    CVarnixMVXApp* work = nullptr;
    const CVarnixMVXApp* fresh = nullptr;
    RecordingLibrary lib;
    std::optional<plant::AnalogBoards> boards;
    std::string dir;  // ends with '/'
};

// One app for every input and one left as made: an app's 45 MB recipe table
// cost most of an input's time to allocate and release.
inline void Init(Bench& b, const std::string& folder) {
    b.dir = folder + "/";
    auto* fresh = new CVarnixMVXApp;
    fresh->RecipeTable.reset();  // never read; the leak checks need not scan it
    b.fresh = fresh;
    b.work = new CVarnixMVXApp;
    b.work->RecipeTable.reset();
    b.work->SetProgramFolder(b.dir);
    b.boards.emplace(*b.work, b.lib, QuietBox);
}

// The settings brought back to a new app's, the boards' files written and
// loaded as at start-up (with both board options on) and the boards opened.
inline plant::AnalogBoards& Load(Bench& b, const std::vector<std::string>& parts) {
    CVarnixMVXApp& app = *b.work;
    ResetSettings(app, *b.fresh);
    WriteFile(b.dir + "AnalogOut.INI", {}, parts[0]);
    WriteFile(b.dir + "AnalogOut2.INI", {}, parts[1]);
    app.AnaOutFlag = 1;
    app.AnaOut2Flag = 1;
    app.LoadAnalogOutSettings();
    app.LoadAnalogOut2Settings();
    b.lib.model = !parts[3].empty() && (parts[3][0] & 1) ? plant::kModelDa12 : plant::kModelDa16;
    plant::AnalogBoards& boards = b.boards.emplace(app, b.lib, QuietBox);
    boards.OpenFirst();
    boards.OpenVer2();
    app.AnalogOut2Ready = boards.Ver2().IsOpen() ? 1 : 0;
    return boards;
}

// Sensor 1's profile section written and loaded as at start-up. The app
// keeps the profile until the caller clears it.
inline void LoadSensor(Bench& b, const std::string& section, std::optional<plat::RegistryProfile>& profile) {
    CVarnixMVXApp& app = *b.work;
    WriteFile(b.dir + "profile.ini", "[Sensor1]\n", section);
    app.Profile = &profile.emplace(b.dir + "profile.ini");
    app.LoadSensorSettings(*app.Profile, 1);
}

}  // namespace fuzzanalog
