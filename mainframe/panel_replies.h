#pragma once
// The Control Panel's reading of sensor replies (header only, so the reply
// fuzz target checks them without the window code).
#include <string_view>

namespace panelreplies {

// The ON integral time of an "LF1" / "LF2" / "LS" reply: exactly 14
// characters, the integer at the front of the five from index 3 (blanks and
// a sign as a plain decimal read takes them, digits until the first other).
inline bool OnTimeHours(std::string_view reply, long& hours) {
    if (reply.size() != 14)
        return false;
    const std::string_view field = reply.substr(3, 5);
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ')
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    long value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
        value = value * 10 + (field[i] - '0');
    hours = negative ? -value : value;
    return true;
}

// A "ZR" reply whose character 5 is "1": the head switches its emission current.
inline bool ZrAllowsEmission(std::string_view reply) { return reply.size() > 5 && reply[5] == '1'; }

// A reply that acknowledges (ACK at index 3).
inline bool Acknowledged(std::string_view reply) { return reply.size() > 3 && reply[3] == 0x06; }

}  // namespace panelreplies
