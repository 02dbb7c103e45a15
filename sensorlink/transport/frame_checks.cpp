/*
 * Builds command frames for a numbered sensor, tests its replies and squeezes floats into
 * fixed-width digit strings. A command frame carries no sum; only replies are summed. The full
 * reply test runs the sum test first and relies on it for the minimum length that makes its fixed
 * indexing valid. Nothing here keeps state, so calls may come in any order.
 */
#include "sensorlink/transport/frame_checks.h"

#include <cstdio>

#include <cstdlib>

namespace sensorlink {

std::string SensorLabel(int sensor) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02d", sensor);
    return buf;
}

std::string BuildFrame(int sensor, std::string_view command) {
    std::string frame = SensorLabel(sensor);
    frame.append(command);
    frame += "\r\n";
    return frame;
}

// Stops at the first non-digit and keeps what it has: "#7D" gives 7, "#D7" gives 0.
int FrameSensorNumber(std::string_view frame) {
    int n = 0;
    for (std::size_t i = 1; i <= 2 && i < frame.size(); ++i) {
        const char c = frame[i];
        if (c < '0' || c > '9')
            break;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::uint16_t ByteSum(std::string_view bytes) {
    std::uint16_t sum = 0;
    // Reading through unsigned char makes bytes above 0x7F add 128 to 255; a signed char would
    // subtract.
    for (unsigned char c : bytes)
        sum = static_cast<std::uint16_t>(sum + c);
    return sum;
}

std::string SumDigits(std::string_view bytes) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(ByteSum(bytes)));
    return buf;
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool CheckReplySum(std::string_view reply) {
    const std::size_t len = reply.size();
    if (len < 7)
        return false;
    // The last six bytes are four sum digits and two end bytes. For "#07", ACK, "0090", CR LF,
    // sumAt is 4 and 35+48+55+6 = 144 = 0x90.
    const std::size_t sumAt = len - 6;
    unsigned expected = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const int v = hexValue(reply[sumAt + i]);
        if (v < 0)
            return false;
        expected = expected * 16 + static_cast<unsigned>(v);
    }
    return ByteSum(reply.substr(0, sumAt)) == expected;
}

// Looks at the first byte after the label only; the sum is not tested here.
bool IsAcknowledged(std::string_view reply) {
    return reply.size() >= 4 && reply[3] == kAck;
}

bool IsRefusal(std::string_view reply) {
    return reply.size() >= 4 && reply[3] == kNak;
}

ReplyCheck CheckSensorReplyFrame(int sensor, std::string_view reply) {
    ReplyCheck r;
    if (!CheckReplySum(reply))
        return r;
    const std::size_t len = reply.size();  // >= 7 after the sum check
    const bool digits = reply[1] >= '0' && reply[1] <= '9' && reply[2] >= '0' && reply[2] <= '9';
    r.passed = reply[0] == '#' && digits && (reply[1] - '0') * 10 + (reply[2] - '0') == sensor &&
               reply[len - 2] == '\r' && reply[len - 1] == '\n';
    return r;
}

namespace {
// "%.2e" with a three-digit exponent: d.dde±xxx (9 characters for the values
// this encoding is used for). Anything else (inf, nan, negative) is passed on
// as printed and cut by the callers' fixed positions.
std::string printed(float value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2e", static_cast<double>(value));
    std::string s = buf;
    const std::size_t e = s.find_first_of("eE");
    if (e == std::string::npos || e + 2 > s.size())
        return s;
    // Rewriting the exponent gives the same width whether the C library prints two digits or
    // three: "1.23e-05" becomes "1.23e-005".
    const int exponent = std::atoi(s.c_str() + e + 1);
    std::snprintf(buf, sizeof buf, "%c%03d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    return s.substr(0, e + 1) + buf;
}
}  // namespace

std::string FormatCompactE(float value) {
    std::string s = printed(value);
    // The erasures below use fixed positions, so another shape must leave here; "-1.23e-005" has
    // its point at index 2 and yields zeros.
    if (s.size() < 9 || s[1] != '.' || (s[4] != 'e' && s[4] != 'E'))
        return std::string("00000");  // not a number the sensor could take
    s.erase(1, 1);     // the point
    // "123e-005" becomes "12305". A float's decimal exponent stays within two digits, so the
    // dropped one is 0.
    s.erase(3, 3);     // "e", sign, first exponent digit
    return s.substr(0, 5);
}

std::string FormatCompactSignedE(float value) {
    std::string s = printed(value);
    if (s.size() < 9 || s[1] != '.' || (s[4] != 'e' && s[4] != 'E'))
        return std::string("000000");
    s.erase(1, 1);     // the point -> ddde±xxx
    s.erase(3, 1);     // the "e"   -> ddd±xxx
    s.erase(4, 1);     // first exponent digit -> ddd±xx
    // Index 3 holds the sign only after the three erasures: "123-05" becomes "123005".
    s[3] = s[3] == '-' ? '0' : '1';
    return s.substr(0, 6);
}

}  // namespace sensorlink
