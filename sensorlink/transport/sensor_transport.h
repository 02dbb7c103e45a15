#pragma once
// What an exchange needs of the transport: send one frame, read one reply,
// and a unit of the network's semaphore around each single exchange. The UDP
// network implements it; tests of the transactions use a scripted fake.
#include <span>
#include <string_view>

namespace sensorlink {

// Read results of the transport (`WaitReply`).
inline constexpr int kReadEmpty = -1;     // nothing queued (the text is empty)
inline constexpr int kReadOverflow = -2;  // replies were lost (the text is empty)
inline constexpr int kReadTimeout = -3;   // "TIMEOUT:" + pending text
inline constexpr int kReadFailed = -5;    // "ERROR!!:" + pending text

inline constexpr char kTimeoutText[] = "TIMEOUT:";
inline constexpr char kErrorText[] = "ERROR!!:";

class SensorTransport {
public:
    virtual ~SensorTransport() = default;
    // Sends a whole frame to the sensor named in its characters 1..2 after
    // setting that endpoint's expected reply length and emptying its queued
    // replies. False when the frame names a sensor above 32 or the send fails.
    virtual bool SendSensorFrame(std::string_view frame, int expectedLength) = 0;
    // Reads one reply for the frame's sensor into `reply` (cut to fit, always
    // NUL-terminated when it has room for anything). Returns the length of
    // the text placed there; a missing reply gives "TIMEOUT:" + pending text.
    virtual int ReadSensorReply(std::string_view frame, std::span<char> reply) = 0;
    // A unit of the semaphore that bounds exchanges in flight across the
    // system; false when none was free within `waitMs`.
    virtual bool AcquireExchange(int waitMs) = 0;
    virtual void ReleaseExchange() = 0;
};

// Copies `text` into `out`, cut to out.size() - 1 bytes, with a NUL after it.
// Returns the number of text bytes copied.
int CopyReplyText(std::string_view text, std::span<char> out);

}  // namespace sensorlink
