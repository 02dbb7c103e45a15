// Any text through the bit monitor's field parsers, address and value
// checks and the pad's rules: nothing may crash, and what the checks let
// through must be what the image can take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bitmonitor/bit_rules.h"

using namespace bitmonitor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Every field of the text, from every start.
    for (std::size_t start = 0; start <= text.size() + 1 && start < 64; ++start) {
        std::size_t pos = start;
        for (int guard = 0; guard < 100 && pos <= text.size(); ++guard) {
            const std::size_t before = pos;
            (void)ParseHexField(text, pos);
            if (pos <= before)
                std::abort();  // the position always moves on
        }
        pos = start;
        for (int guard = 0; guard < 100 && pos <= text.size(); ++guard) {
            const auto v = ParseFloatField(text, pos);
            if (v && (*v != *v))
                std::abort();  // never NaN
            if (v)
                (void)FormatPadValue(*v, "0");
        }
    }

    if (const auto a = ParseRowAddress(text)) {
        if (a->number < 0 || a->number > 999999)
            std::abort();
        if (a->device != 'D' && a->device != 'R' && a->device != 'E')
            std::abort();
    }
    for (char tag : {'D', 'R', 'E'}) {
        const std::string after = CheckAddressText(text, tag);
        if (!after.empty() && after[0] != 'D' && after[0] != 'R' && after[0] != tag)
            std::abort();
        if (!after.empty() && !IsDecimalText(std::string_view(after).substr(1)))
            std::abort();
    }
    if (const auto v = SetValue(text))
        if (*v < -32768 || *v > 65535)
            std::abort();

    std::string pad;
    for (char c : text) {
        static const char* const keys[] = {"0", "1", "5", "9", "-", ".", "E", "BS", "C"};
        if (auto next = ApplyPadKey(pad, keys[static_cast<unsigned char>(c) % 9]))
            pad = *next;
        if (pad.size() > kPadMaxChars)
            std::abort();
    }
    (void)FormatPadValue(0.5, text.size() < 80 ? text : std::string());
    return 0;
}
