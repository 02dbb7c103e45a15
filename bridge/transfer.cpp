/*
 * Copies sensor words from the PLC image to the board, one enabled sensor after another, until
 * running_ becomes 0. The words are gathered in b_ and w_, turned into bytes and written to
 * devices B and W; then the LEDs are checked and, if they are good and the first mass word is not
 * 0, the counter is written as the lifetime word. A failed write or LED check is logged and the
 * loop goes on, while a failed open or reset ends the thread.
 */
#include "bridge/transfer.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "bridge/bridge_log.h"
#include "platform/core/clock.h"

namespace bridge {

namespace {
constexpr int kNetworkNo = 0;    // the own network
constexpr int kStationNo = 255;  // the own station

bool sameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // Setting bit 0x20 folds ASCII case: 'B' (0x42) becomes 'b' (0x62). This is exact for the
    // names in DeviceCodeOf because they consist of letters.
    for (std::size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20))
            return false;
    return true;
}

// The program writes a sensor's words one at a time, and this thread reads
// them one at a time: a reading that falls inside the program's write would
// send the board half of one record and half of the next. So a block's words
// are read until two readings in a row agree; against a writer that never
// rests, the last reading stands.
constexpr int kStableReadings = 20;

template <std::size_t N, class Fill>
void readStable(std::array<std::uint16_t, N>& out, Fill fill) {
    std::array<std::uint16_t, N> again{};
    fill(out);
    // With the first fill this makes at most 21 readings; a block at rest costs two.
    for (int tries = 0; tries < kStableReadings; ++tries) {
        fill(again);
        if (again == out)
            return;
        out = again;
    }
}

// The blocks go to the board as little-endian bytes.
template <std::size_t N>
void toBytes(const std::array<std::uint16_t, N>& words, unsigned char* out, std::size_t count) {
    // `count` must not exceed N, and `out` needs 2 * count bytes. The word 0x1234 becomes 0x34,
    // 0x12.
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = static_cast<unsigned char>(words[i] & 0xFF);
        out[2 * i + 1] = static_cast<unsigned char>(words[i] >> 8);
    }
}
}  // namespace

std::string PressureText(std::uint16_t word) {
    char d[8];
    // Fifteen bits give at most 32767, so five digits are enough. The first two digits are the
    // exponent and the last three the mantissa: 12345 gives "3.45E+12", and the same value with
    // bit 15 set gives "3.45E-12".
    std::snprintf(d, sizeof d, "%05d", word & 0x7FFF);
    const char text[] = {d[2], '.', d[3], d[4], 'E', (word & 0x8000) ? '-' : '+', d[0], d[1], 0};
    return text;
}

int DeviceCodeOf(std::string_view name) {
    if (sameNoCase(name, "Y") || sameNoCase(name, "RY"))
        return kDevY;
    if (sameNoCase(name, "SB"))
        return kDevSB;
    if (sameNoCase(name, "SW"))
        return kDevSW;
    if (sameNoCase(name, "Ww") || sameNoCase(name, "RWw"))
        return kDevWw;
    if (sameNoCase(name, "B"))
        return kDevB;
    if (sameNoCase(name, "W"))
        return kDevW;
    return -1;
}

TransferThread::TransferThread(const BridgeSettings& settings, ICcLinkBoard& board, ImageReader image,
                               BridgeLog& log, std::atomic<int>& running)
    : settings_(settings), board_(board), image_(image), log_(log), running_(running) {}

std::uint16_t TransferThread::read(int address) const {
    return static_cast<std::uint16_t>(image_.GetData('D', address));
}

void TransferThread::ClearBlocks() {
    b_.fill(0);
    w_.fill(0);
    lifetimeWord_ = 0;
}

// Fills words 0 to 24, which are exactly the kBBlockSent words that go to the board.
void TransferThread::FillBBlock(const BridgeSensor& s) {
    readStable(b_, [&](std::array<std::uint16_t, kBBlockWords>& b) {
        b[0] = read(s.DorskAlarmAddress);
        b[1] = read(s.ModeAddress);
        for (int k = 0; k < 20; ++k)
            b[std::size_t(2 + k)] = read(s.SPAlarmAddress + k);
        b[22] = read(s.PPRatioAlarm2Address);
        b[23] = read(s.PPRatioAlarm2Address + 1);
        b[24] = 0;
    });
}

void TransferThread::FillWBlock(const BridgeSensor& s) {
    // The 20 mass words and the 22 pressure words of one record.
    std::array<std::uint16_t, 20 + kPressureSlots> words{};
    readStable(words, [&](std::array<std::uint16_t, 20 + kPressureSlots>& w) {
        for (std::size_t k = 0; k < w.size(); ++k)
            w[k] = read(s.BaseAddress + int(k));
    });
    for (int k = 0; k < 20; ++k)
        w_[std::size_t(k)] = words[std::size_t(k)];
    // Slot j starts at word 32 + 16 * j, so the last one (j = 21) covers words 368 to 383, inside
    // the 400 sent. Words 20 to 31 are not filled here and stay 0 after ClearBlocks.
    for (int j = 0; j < kPressureSlots; ++j) {
        const std::string text = PressureText(words[std::size_t(20 + j)]);
        unsigned char slot[32] = {};
        std::memcpy(slot, text.c_str(), text.size() + 1);
        // Packs the first character into the low byte, so toBytes later restores the text's order:
        // "3." becomes 0x2E33 and goes out as '3', '.'. The rest of the 32-byte slot after the
        // text is zero.
        for (int k = 0; k < 16; ++k)
            w_[std::size_t(32 + 16 * j + k)] = std::uint16_t(slot[2 * k] | (slot[2 * k + 1] << 8));
    }
}

// Returns 1 for success, -1 when the board refuses the write and -2 for an unknown device name, in
// which case the board is not called.
int TransferThread::WriteDeviceBlock(std::string_view device, int number, std::int32_t size, const void* data) {
    const int code = DeviceCodeOf(device);
    if (code < 0)
        return -2;
    std::int32_t bytes = size;
    return board_.WriteDevice(path_, kNetworkNo, kStationNo, code, number, &bytes, data) == 0 ? 1 : -1;
}

int TransferThread::CheckBoardLeds() {
    // A zero from Check counts as a failure before the board is asked, and sensorStep then holds
    // the lifetime word back.
    if (image_.Check() == 0)
        return -1;
    std::uint16_t leds[kLedWords] = {};
    if (board_.ReadLeds(path_, leds) != 0) {
        log_.WriteLogLine(0, "", "Not Read LED(CCLinkIE)");
        return -1;
    }
    if (leds[3] == 1) {
        log_.WriteLogLine(0, "", "ERR.LED(CCLinkIE)");
        return -1;
    }
    if (leds[0] == 0) {
        log_.WriteLogLine(0, "", "RUN LED(CCLinkIE)");
        return -1;
    }
    return 0;
}

bool TransferThread::OpenBoard() {
    ClearBlocks();
    counter_ = 0;
    if (board_.Open(static_cast<std::uint16_t>(settings_.Channel), -1, &path_) != 0) {
        log_.WriteLogLine(0, "", "Not Open(CCLinkIE)");
        return false;
    }
    // Set before the reset, so that a board which opened but failed to reset is still closed by
    // NerovexApp::Exit.
    opened_ = true;
    if (board_.Reset(path_) != 0) {
        log_.WriteLogLine(0, "", "Not Bord Reset(CCLinkIE)");
        return false;
    }
    return true;
}

void TransferThread::sensorStep(int n, const BridgeSensor& s) {
    unsigned char bytes[kWBlockSent * 2];
    FillBBlock(s);
    toBytes(b_, bytes, kBBlockSent);
    if (WriteDeviceBlock("B", s.BoardDorskAlarmAddress, kBBlockSent * 2, bytes) != 1)
        log_.WriteLogLine(n, "Bit", "Not Write Data(CCLinkIE)");

    FillWBlock(s);
    toBytes(w_, bytes, kWBlockSent);
    if (WriteDeviceBlock("W", s.MassAddress, kWBlockSent * 2, bytes) != 1)
        log_.WriteLogLine(n, "Word", "Not Write Data(CCLinkIE)");

    if (CheckBoardLeds() != 0) {
        log_.WriteLogLine(n, "", "Error (CCLinkIE)");
    } else if (w_[0] != 0) {
        // One counter serves all sensors and wraps from 999 to 0. With two live sensors the first
        // gets 1, 3, 5 and the second 2, 4, 6.
        counter_ = counter_ >= 999 ? 0 : counter_ + 1;
        lifetimeWord_ = static_cast<std::uint16_t>(counter_);
        const unsigned char word[2] = {static_cast<unsigned char>(lifetimeWord_ & 0xFF),
                                       static_cast<unsigned char>(lifetimeWord_ >> 8)};
        if (WriteDeviceBlock("W", s.Lifetime, 2, word) != 1)
            log_.WriteLogLine(n, "Lifttime", "Not Write Data(CCLinkIE)");
    }
    ClearBlocks();
}

void TransferThread::Cycle() {
    for (int n = 1; n <= kBridgeSensors; ++n) {
        const BridgeSensor& s = settings_.Sensor[std::size_t(n - 1)];
        if (s.Enabled)
            sensorStep(n, s);
    }
}

void TransferThread::Run() {
    if (!OpenBoard())
        return;
    // The flag is tested once per round, so a stop that comes during the pause still lets one full
    // cycle run.
    while (running_.load(std::memory_order_acquire) != 0) {
        plat::clock().sleepMs(kCyclePauseMs);
        Cycle();
    }
}

}  // namespace bridge
