#pragma once
// Byte layout shared by every exchange with a sensor control unit: command
// frames, the reply check value, the full reply checks and the two compact
// number encodings used inside command bodies.
//
// A reply is "#", two digits of the sensor number, a body, four hexadecimal
// digits of the 16-bit byte sum of everything before them, and CR LF.
#include <cstdint>
#include <string>
#include <string_view>

namespace sensorlink {

inline constexpr char kAck = 0x06;
inline constexpr char kNak = 0x15;
inline constexpr int kMaxSensors = 32;

// "#%02d" of a sensor number.
std::string SensorLabel(int sensor);
// Label + command + CR LF.
std::string BuildFrame(int sensor, std::string_view command);

// Sensor number written in characters 1 and 2 of a frame ("#07DD\r\n" -> 7).
// Characters that are not digits count as 0, as a plain decimal read of them
// would; the caller decides what 0 means.
int FrameSensorNumber(std::string_view frame);

// 16-bit wrapping sum of the bytes.
std::uint16_t ByteSum(std::string_view bytes);
// The four upper-case hex digits of the sum (what a sensor appends).
std::string SumDigits(std::string_view bytes);

// The reply check: at least 7 bytes, and the four characters before the last
// two are the hexadecimal (either case) byte sum of everything before them.
// Nothing else is looked at.
bool CheckReplySum(std::string_view reply);
inline bool CheckReplySum(const char* reply, int length) {
    return length >= 0 && reply && CheckReplySum(std::string_view(reply, static_cast<std::size_t>(length)));
}

// True when byte 3 of the reply is ACK (a reply of fewer than 4 bytes is not).
bool IsAcknowledged(std::string_view reply);
// True when byte 3 of the reply is NAK: the unit answered and refused.
bool IsRefusal(std::string_view reply);

// Result of a full reply check.
struct ReplyCheck {
    bool passed = false;
};

// Full check of a degas, gauge or data reply held in a buffer of `length`
// bytes: the sum, then "#", the two digits equal to `sensor`, and CR LF at the
// end. A length beyond the text is treated as a failure, never read past.
ReplyCheck CheckSensorReplyFrame(int sensor, std::string_view reply);

// "%.2e" squeezed to five digits: three significant digits, two exponent
// digits, exponent sign dropped (1.23e-5 -> "12305").
std::string FormatCompactE(float value);
// Six digits: three significant digits, exponent sign as 0 (negative) or 1,
// two exponent digits (1.23e-5 -> "123005", 1.0 -> "100100").
std::string FormatCompactSignedE(float value);

}  // namespace sensorlink
