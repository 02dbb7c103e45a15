#pragma once
// The transfer thread: opens and resets the board, then every 100 ms (plus
// the time of the writes) copies the status, alarm, mass and pressure words
// of each enabled sensor from the PLC image to the board, checks the board's
// LEDs and writes the lifetime counter.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/bridge_settings.h"
#include "bridge/cclink_board.h"

namespace bridge {

class BridgeLog;

inline constexpr int kBBlockWords = 50, kBBlockSent = 25;
inline constexpr int kWBlockWords = 800, kWBlockSent = 400;
inline constexpr std::uint32_t kCyclePauseMs = 100;
inline constexpr int kPressureSlots = 22;

// The 8-character pressure text of an image word: "d.ddE-ee" from "%05d" of
// the low 15 bits (bit 15 gives the "-").
std::string PressureText(std::uint16_t word);

// The board code of a device name (case ignored), -1 for a name not in the
// table.
int DeviceCodeOf(std::string_view name);

// What the thread reads of the image.
struct ImageReader {
    int (*GetData)(char device, int address) = nullptr;
    int (*Check)() = nullptr;
};

class TransferThread {
public:
    TransferThread(const BridgeSettings& settings, ICcLinkBoard& board, ImageReader image, BridgeLog& log,
                   std::atomic<int>& running);

    // The whole thread: open, reset, cycles while running.
    void Run();

    // Steps, for tests and the benchmark.
    bool OpenBoard();          // open and reset; false (logged) ends the thread
    void Cycle();              // one pass over the enabled sensors, without the pause
    void FillBBlock(const BridgeSensor& s);
    void FillWBlock(const BridgeSensor& s);
    int WriteDeviceBlock(std::string_view device, int number, std::int32_t size, const void* data);
    int CheckBoardLeds();
    void ClearBlocks();

    const std::array<std::uint16_t, kBBlockWords>& bBlock() const { return b_; }
    const std::array<std::uint16_t, kWBlockWords>& wBlock() const { return w_; }
    int lifetimeCounter() const { return counter_; }
    void setLifetimeCounter(int c) { counter_ = c; }
    bool boardOpen() const { return opened_; }
    std::int32_t boardPath() const { return path_; }

private:
    std::uint16_t read(int address) const;
    void sensorStep(int n, const BridgeSensor& s);

    const BridgeSettings& settings_;
    ICcLinkBoard& board_;
    ImageReader image_;
    BridgeLog& log_;
    std::atomic<int>& running_;

    std::array<std::uint16_t, kBBlockWords> b_{};
    std::array<std::uint16_t, kWBlockWords> w_{};
    std::uint16_t lifetimeWord_ = 0;
    int counter_ = 0;
    std::int32_t path_ = 0;
    bool opened_ = false;
};

}  // namespace bridge
