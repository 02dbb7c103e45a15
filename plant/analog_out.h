#pragma once
// The analog output boards: the first option's board (up to four channels,
// each carrying one sensor's trend value on a decade-linear scale) and the
// Ver.2 board (four logarithmic outputs of sensor 1, a status level on board
// channel 4, two digital inputs and two digital outputs).
//
// Both reach the board through `AioLibrary`, the board library's calls. The
// one backend simulates a board in a folder that tools and tests can read:
//
//   <runtime folder>/aio-board-<device name>/   (the board is present
//                                               while this folder exists)
//     ao      one line per board channel 0..7: "<channel> <code>", the code
//             last written (-1 never written); replaced whole by each write
//     do      "<bit> <value>" for digital output bits 0 and 1, the same way
//     di      read at each input: lines "<bit> <value>" (missing: 0)
//     model   read when the board is opened: the board model text (missing:
//             "DA16-8(LPCI)L")
//     faults  read when the board is opened: "load" (no library), "init",
//             "reset" (the call fails)
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class CVarnixMVXApp;

namespace plant {

inline constexpr int kAioChannels = 8;
inline constexpr const char* kModelDa12 = "DA12-4(PCI)";
inline constexpr const char* kModelDa16 = "DA16-8(LPCI)L";

class AioLibrary {
public:
    virtual ~AioLibrary() = default;
    // False when the library or one of its entries is missing.
    virtual bool Load() = 0;
    // 0 for success; `id` receives the board identifier.
    virtual long Init(const std::string& deviceName, std::int16_t* id) = 0;
    virtual void Exit(std::int16_t id) = 0;
    virtual long ResetDevice(std::int16_t id) = 0;
    virtual void QueryDeviceName(int index, std::string& device, std::string& model) = 0;
    virtual void SetAoRange(std::int16_t id, std::int16_t channel, std::int16_t range) = 0;
    virtual void SingleAo(std::int16_t id, std::int16_t channel, long code) = 0;
    virtual void InputDiBit(std::int16_t id, std::int16_t bit, std::int16_t* value) = 0;
    virtual void OutputDoBit(std::int16_t id, std::int16_t bit, std::int16_t value) = 0;
};

// The simulated board in a folder (see above).
class FolderAioLibrary final : public AioLibrary {
public:
    static std::string DefaultFolder(const std::string& deviceName);
    // `folder` empty: DefaultFolder of the device name passed to Init.
    explicit FolderAioLibrary(std::string folder = {}) : folder_(std::move(folder)) {}

    bool Load() override;
    long Init(const std::string& deviceName, std::int16_t* id) override;
    void Exit(std::int16_t id) override;
    long ResetDevice(std::int16_t id) override;
    void QueryDeviceName(int index, std::string& device, std::string& model) override;
    void SetAoRange(std::int16_t id, std::int16_t channel, std::int16_t range) override;
    void SingleAo(std::int16_t id, std::int16_t channel, long code) override;
    void InputDiBit(std::int16_t id, std::int16_t bit, std::int16_t* value) override;
    void OutputDoBit(std::int16_t id, std::int16_t bit, std::int16_t value) override;

    const std::string& folder() const { return folder_; }
    // The board's folder, where it was not given at construction (before
    // Load, while no board is open).
    void UseFolder(std::string folder) {
        std::lock_guard lock(m_);
        folder_ = std::move(folder);
    }
    // The codes a board folder holds (-1 never written; all -1 without a file).
    static std::array<long, kAioChannels> ReadOutputs(const std::string& folder);
    static std::array<int, 2> ReadDigitalOutputs(const std::string& folder);

private:
    bool fault(const char* name) const;
    void writeFiles();
    // Each write replaces only the file it changes.
    void writeOutputs();
    void writeDigital();

    std::mutex m_;
    std::string folder_;
    std::string device_;
    std::array<long, kAioChannels> ao_{-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<int, 2> do_{-1, -1};
    std::array<std::int16_t, kAioChannels> range_{};
};

// Volts to the output code of a board model (single precision, truncated).
long VoltsToCode(float volts, const std::string& model);

// The first option's board: output channels 1..4 on board channels 0..3.
class CAnalogOut {
public:
    using Box = std::function<void(const std::string& text, const std::string& caption)>;
    CAnalogOut(CVarnixMVXApp& app, AioLibrary& lib, Box box) : app_(app), lib_(lib), box_(std::move(box)) {}
    ~CAnalogOut();
    bool OpenBoard();
    bool IsOpen() const { return open_; }
    void OutputVoltage(float volts, int channel);
    // On the decade-linear scale of the channel: 1 V at 10 to the power of
    // the application's `AnaOutChannelRange` of channel 1..4, the one range
    // the settings change.
    void OutputPressure(float value, int channel);

private:
    CVarnixMVXApp& app_;
    AioLibrary& lib_;
    Box box_;
    bool open_ = false, initialised_ = false;
    std::string model_;
};

// The Ver.2 board: board channels 0..3 logarithmic, 4 the status level.
class CAnalogOut2 {
public:
    using Box = CAnalogOut::Box;
    CAnalogOut2(CVarnixMVXApp& app, AioLibrary& lib, Box box) : app_(app), lib_(lib), box_(std::move(box)) {}
    ~CAnalogOut2();
    bool OpenBoard();
    bool IsOpen() const { return open_; }
    void OutputVoltage(float volts, int channel);
    void OutputLogPressure(float value, int channel);
    // Acts only on channel 4: level 1..4 as that many volts, others 0 V.
    void OutputStatusLevel(int level, int channel);
    // Polarity 0 (Low) inverts 0 and 1; other values pass.
    int ReadDigitalInput(int polarity, int bit);
    void WriteDigitalOutput(int polarity, int bit, int value);

private:
    CVarnixMVXApp& app_;
    AioLibrary& lib_;
    Box box_;
    bool open_ = false;
};

// Both boards of the program over one library, with the application's
// settings (device name, board identifier, channel ranges, polarities).
class AnalogBoards {
public:
    AnalogBoards(CVarnixMVXApp& app, AioLibrary& lib, CAnalogOut::Box box);
    // Opens the boards whose option is on (each at most once). OpenVer2
    // returns whether the Ver.2 board is open.
    bool OpenFirst();
    bool OpenVer2();
    CAnalogOut& Ver1() { return ver1_; }
    CAnalogOut2& Ver2() { return ver2_; }
    // Ver.2: both digital outputs with their polarity settings.
    void WriteDigitalOutputs(int bit0, int bit1);
    // Ver.2: every switched-on value channel to 0 V.
    void ZeroVer2();

private:
    CVarnixMVXApp& app_;
    CAnalogOut ver1_;
    CAnalogOut2 ver2_;
    bool triedVer1_ = false, triedVer2_ = false;
};

}  // namespace plant
