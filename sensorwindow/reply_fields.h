#pragma once
// Field readers of replies the sensor window asks for itself ("IR", "LF1",
// "LF2", "LS"): pure functions of the bytes, without windows (the reply
// fuzzer links them alone).
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sensorwindow {

// The four octets of an "IR" reply: 27 characters with three decimal digits
// at 5, 9, 13 and 17, each 0..255; false for anything else.
bool ParseAddressReply(std::string_view reply, std::array<std::uint8_t, 4>& octets);

inline constexpr int kOnTimeReplyLength = 14;

// The hours of an "LF1", "LF2" or "LS" reply: exactly 14 characters with
// five decimal digits at offsets 3-7; nothing for any other reply.
std::optional<int> OnTimeHours(std::string_view reply);

}  // namespace sensorwindow
