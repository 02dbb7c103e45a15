/*
 * Reads fixed-position decimal fields from unit replies; both public readers check the exact
 * length first, because DigitsAt indexes without checking bounds.
 */
#include "sensorwindow/reply_fields.h"

namespace sensorwindow {

namespace {

// `count` decimal digits from `at`, all of them digits; nothing otherwise.
std::optional<int> DigitsAt(std::string_view reply, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = reply[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        // "00123" gives 123; five digits reach at most 99999, so int holds it.
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

bool ParseAddressReply(std::string_view reply, std::array<std::uint8_t, 4>& octets) {
    if (reply.size() != 27)
        return false;
    // Filled separately, so a bad later field leaves octets untouched.
    std::array<std::uint8_t, 4> out{};
    for (std::size_t k = 0; k < 4; ++k) {
        // k = 3 reads offsets 17 to 19.
        const std::optional<int> v = DigitsAt(reply, 5 + 4 * k, 3);
        if (!v || *v > 255)
            return false;
        out[k] = static_cast<std::uint8_t>(*v);
    }
    octets = out;
    return true;
}

std::optional<int> OnTimeHours(std::string_view reply) {
    if (reply.size() != std::size_t(kOnTimeReplyLength))
        return std::nullopt;
    return DigitsAt(reply, 3, 5);
}

}  // namespace sensorwindow
