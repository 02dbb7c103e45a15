#pragma once
// The CC-Link IE board as the bridge reaches it: five calls, each returning
// 0 for success. The one backend simulates the board in a folder that tools
// and tests can read:
//
//   <runtime folder>/cclink-board-<channel>/
//     <code>_<number>.bin   the bytes last written at that device code and
//                           number, replaced whole by each write
//     journal               one line per call: "<monotonic ms> <call> <code>
//                           <number> <size> <result>" ("-" where a call has
//                           no such field); rolled at 4 MB to journal.1
//     faults                read at every call; each line makes a call fail or
//                           an LED read show a fault: "open", "reset",
//                           "write <code> [<number>]", "leds", "run-off",
//                           "err-on". Without it RUN is lit and ERR is off.
#include <cstdint>
#include <mutex>
#include <string>

namespace bridge {

inline constexpr int kLedWords = 6;    // the LED read's words: 0 RUN, 3 ERR
inline constexpr int kBoardMaxWrite = 65536;

class ICcLinkBoard {
public:
    virtual ~ICcLinkBoard() = default;
    // Opens board `channel` (zero-extended 16-bit); `mode` is -1. Fills the
    // board path used by every later call.
    virtual int Open(std::uint32_t channel, int mode, std::int32_t* path) = 0;
    virtual int Reset(std::int32_t path) = 0;
    // Writes `*size` bytes to device `code` at `number` of station `station`
    // on network `network`.
    virtual int WriteDevice(std::int32_t path, int network, int station, int code, int number,
                            std::int32_t* size, const void* data) = 0;
    // Reads the six LED words.
    virtual int ReadLeds(std::int32_t path, std::uint16_t* words) = 0;
    virtual int Close(std::int32_t path) = 0;
};

// The simulated board in a folder (see above).
class FolderBoard final : public ICcLinkBoard {
public:
    // The board of `channel` in the user's runtime folder.
    static std::string DefaultFolder(std::uint32_t channel);
    // `folder` empty: DefaultFolder of the channel passed to Open.
    explicit FolderBoard(std::string folder = {});

    int Open(std::uint32_t channel, int mode, std::int32_t* path) override;
    int Reset(std::int32_t path) override;
    int WriteDevice(std::int32_t path, int network, int station, int code, int number, std::int32_t* size,
                    const void* data) override;
    int ReadLeds(std::int32_t path, std::uint16_t* words) override;
    int Close(std::int32_t path) override;

    const std::string& folder() const { return folder_; }
    static constexpr std::int64_t kJournalRoll = 4 * 1024 * 1024;

private:
    struct Faults {
        bool open = false, reset = false, leds = false, runOff = false, errOn = false;
        bool writeFails(int code, int number) const;
        std::string writes;  // the "write" lines, kept as read
    };
    Faults readFaults() const;
    void journal(const char* call, const std::string& code, const std::string& number, const std::string& size,
                 int result);
    bool validPath(std::int32_t path) const { return opened_ && path == path_; }

    std::mutex m_;
    std::string folder_;
    bool opened_ = false;
    std::int32_t path_ = 0;
};

// Device codes of the board for the device names the bridge writes.
enum DeviceCode : int { kDevY = 2, kDevSB = 5, kDevSW = 14, kDevWw = 36, kDevB = 23, kDevW = 24 };

}  // namespace bridge
