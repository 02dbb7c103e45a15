// The analog board settings from arbitrary bytes: "AnalogOut.INI" and
// "AnalogOut2.INI" (parts separated by a 0x00 byte; the third part, sensor
// 1's profile section, is fuzz_analog_dialogs'), loaded as at start-up,
// written back into the same files as the dialogs' OK writes them and read
// again: they must give the same settings. Then outputs of the input's
// values on both boards: every code written must lie in its board's range,
// and nothing may crash or be reported. The dialogs that edit these
// settings are fuzz_analog_dialogs'.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/analog_inputs.h"
#include "fuzz/work_folder.h"
#include "plant/analog_settings.h"

namespace {

fuzzanalog::Bench g_bench;

// What the two files hold, as the app reads them.
struct Stored {
    std::array<AnalogOutputAssignment, kMaxSensors + 1> out;
    std::array<AnalogOutput2Channel, 5> out2;
    std::array<int, 4> polarities;
    std::int16_t boardId;
    std::string device;

    explicit Stored(const CVarnixMVXApp& a)
        : polarities{a.SignalFilRf, a.SignalMes, a.SignalStatic, a.SignalError},
          boardId(a.BoardId),
          device(a.DeviceName, strnlen(a.DeviceName, sizeof a.DeviceName)) {
        for (std::size_t n = 0; n < out.size(); ++n) out[n] = a.AnaOut[n];
        for (std::size_t c = 0; c < out2.size(); ++c) out2[c] = a.AnaOut2Ch[c];
    }
    bool operator==(const Stored& o) const {
        for (std::size_t n = 1; n < out.size(); ++n)
            if (out[n].OutFlag != o.out[n].OutFlag || out[n].OutCHNo != o.out[n].OutCHNo ||
                out[n].OutMassNo != o.out[n].OutMassNo || out[n].OutRange != o.out[n].OutRange)
                return false;
        for (std::size_t c = 1; c < out2.size(); ++c)
            if (out2[c].OutFlag != o.out2[c].OutFlag || out2[c].OutMassNo != o.out2[c].OutMassNo) return false;
        return polarities == o.polarities && boardId == o.boardId && device == o.device;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzanalog::Init(g_bench, fuzzwork::MakeWorkFolder("fuzz_analog_settings"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> parts = fuzzanalog::Split(data, size);
    plant::AnalogBoards& boards = fuzzanalog::Load(g_bench, parts);
    CVarnixMVXApp& app = *g_bench.work;

    // Written back as the OK of a sensor window's dialog of the first board
    // (that sensor's section) and of the Ver.2 board's dialog write them, and
    // read again as at the next start. All sensors' sections at once, as the
    // main window's dialog writes them, are fuzz_analog_dialogs'.
    const Stored loaded(app);
    const int sensor = parts[3].empty() ? 1 : 1 + (std::uint8_t(parts[3][0]) >> 1) % kMaxSensors;
    plant::AnalogSettingsCommands::WriteAnalogOutIni(app, sensor);
    plant::AnalogSettingsCommands::WriteAnalogOut2Ini(app);
    app.LoadAnalogOutSettings();
    app.LoadAnalogOut2Settings();
    if (!(Stored(app) == loaded)) {
        std::fprintf(stderr, "the analog settings read back differ from those written\n");
        std::abort();
    }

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
    // The digital outputs in both polarities and states.
    for (int bits = 0; bits < 4; ++bits) boards.WriteDigitalOutputs(bits & 1, bits >> 1);
    boards.ZeroVer2();
    return 0;
}
