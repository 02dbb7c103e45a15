#pragma once
// The parts of the TAVIK host data link that need no socket: its settings,
// the per-sensor ring of sample lines with the block in flight, the
// splitting of received bytes into CR-ended lines, the host's messages and
// the TAVIKLOG communication log.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "plant/tavik_messages.h"
#include "platform/core/clock.h"

namespace plat {
class IniDocument;
}

namespace plant::tavik {

inline constexpr int kLinkSensors = 8;     // only sensors 1..8 are sent
inline constexpr int kRingLines = 500;     // sample lines kept per sensor
inline constexpr int kReceiveSize = 600;   // bytes of one receive, unterminated tail included
inline constexpr int kMaxRecordMs = 300000;
inline constexpr char kSection[] = "TAVIK";
inline constexpr char kDefaultAddress[] = "192.168.100.10";
inline constexpr char kSizeErrorText[] =
    "The maximum size of the folder for the communication log between PC <-> TAVIK is less than 1KByte. The size "
    "is changed to 1KByte.";
inline constexpr char kSizeErrorCaption[] = "Size error";

// Lines per block: the header carries two digits and the ring holds 500.
int ClampSampleCount(int count);

struct LinkSettings {
    std::string address = kDefaultAddress;
    int port = 60001;
    int connectInterval = 10000;  // ms, 10000..60000
    int retryLimit = 3;           // further sends of a block, 0..4
    int resultTimeout = 3000;     // ms, 1000..10000
    std::array<int, kLinkSensors> sampleCount{10, 10, 10, 10, 10, 10, 10, 10};
    int eLogFlag = 1;
    std::uint64_t eLogDirSize = 4000000;
    bool sizeRaised = false;  // ELogDirSize was below 1000 and became 1000

    // [TAVIK] of the program's INI file, clamped.
    static LinkSettings Read(const plat::IniDocument& ini);
    // ELogFlag, ELogDirSize and the eight sample counts back into [TAVIK].
    void WriteBack(plat::IniDocument& ini) const;
    // The address and port to connect to; false unless the address is a
    // dotted IPv4 address and the port 1..65535.
    bool Target(std::uint32_t& addressNetworkOrder, std::uint16_t& portNetworkOrder) const;
};

// A text log size setting read as a 64-bit number: negative or below 1000
// gives 1000 (raised is set).
std::uint64_t LogLimitOf(const std::string& text, bool& raised);

// The sample lines of one sensor. Lines are numbered by the count of lines
// ever written in the current measurement; slot = number mod 500. A block
// in flight keeps its first number and count, so its answer advances
// exactly those lines, and none when an overflow or a new measurement has
// dropped them meanwhile.
class SensorRing {
public:
    // Steps 1..3 of a new sample line for record count `records` (>= 2):
    // a new measurement empties the ring, a changed sample count restarts
    // the numbering. Returns the slot to write and the line number.
    char* BeginLine(int records, int sampleCount, int& lineNumber);
    // The line just written counts; when the ring is full the oldest block
    // of `sampleCount` lines is dropped.
    void CommitLine(int sampleCount);

    // Lines written and not yet answered or given up.
    int Available() const { return int(written_ - read_); }
    const char* Line(std::uint64_t number) const { return lines_[number % kRingLines]; }
    std::uint64_t ReadNumber() const { return read_; }
    std::uint64_t Generation() const { return generation_; }

    struct Flight {
        bool pending = false;
        std::uint64_t first = 0;
        int count = 0;
        std::uint64_t generation = 0;
        bool partial = false;
    };
    Flight flight;
    int retries = 0;

    // The block now starting at the read position with `count` lines is sent.
    void MarkSent(int count, bool partial);
    // The block in flight leaves the ring (answered or given up).
    void AdvanceFlight();
    // Empties the ring (a new measurement or a test).
    void Reset();

private:
    char lines_[kRingLines][kLineSize] = {};
    std::uint64_t written_ = 0, read_ = 0, generation_ = 0;
    int lineCounter_ = 0, lastSampleCount_ = 0;
};

// Received bytes to CR-ended lines. The buffer keeps room for a NUL; a tail
// without CR waits for the next receive only while it can still become a
// message of the host, and joins it only when together they make one (or
// still can): otherwise the tail is dropped and the receive read alone. A
// text that fills the whole buffer without CR is dropped, and so is the rest
// of it up to its CR (its end is no line of its own).
class LineSplitter {
public:
    // Where the next receive goes and how much it may take (never 0).
    char* Space() { return buf_ + len_; }
    std::size_t Room() const { return std::size_t(kReceiveSize - len_); }
    // `n` bytes arrived at Space(); every complete line (without its CR) goes
    // to `line`. Returns the number of bytes dropped.
    int Commit(std::size_t n, const std::function<void(std::string_view)>& line);
    std::string_view Tail() const { return {buf_, std::size_t(len_)}; }

private:
    char buf_[kReceiveSize + 1] = {};
    int len_ = 0;
    bool discarding_ = false;  // inside an overlong text, until its CR
};

struct Answer {
    int sensor = 0;  // as read; only 1..8 name a block
    bool ack = false;
};
// An "ACK"/"NAK" answer: characters 2..4 of the line, the sensor number the
// text before them.
std::optional<Answer> ParseAnswer(std::string_view line);
bool IsTimeSet(std::string_view line);
// The 17 digits after "TIME_SET" and one separator, each field in range and
// the local time existing; nullopt otherwise.
std::optional<plat::LocalTime> ParseTimeSet(std::string_view line);
// "%4d%02d%02d%02d%02d%02d%03d" of a local time.
std::string Digits17(const plat::LocalTime& t);

// A text for the log: CR as "[CR]", LF as "[LF]", other control bytes "[%02X]".
std::string EscapeForLog(std::string_view text);

// The TAVIKLOG communication log: "TK_yymmdd_NN.TXT" in "TAVIKLOG/" of the
// program folder, rolled at 1,400,000 bytes, the folder kept under its limit.
// Both link threads write; a lock keeps lines whole.
class TavikLog {
public:
    enum Direction { Note = 0, Sent = 1, Received = 2 };
    // Names today's file when the log is on. A folder that cannot be made
    // falls back to the program folder (and is then never purged).
    void Init(const std::string& programFolder, int flag, std::uint64_t limit);
    void SetFlag(int flag);
    void SetLimit(std::uint64_t limit);
    // Housekeeping: at most one file purged, then the name rolled.
    void Maintain();
    void Write(std::string_view text, Direction d);
    std::string Path() const;
    // Tests replace the removal (as root nothing is undeletable).
    std::function<bool(int dirFd, const std::string& name)> remove;

private:
    void nameFile();
    mutable std::mutex m_;
    std::string programFolder_, folder_, path_;
    bool ownFolder_ = false;
    int flag_ = 0;
    std::uint64_t limit_ = 4000000;
};
bool IsTavikLogName(std::string_view name);

}  // namespace plant::tavik
