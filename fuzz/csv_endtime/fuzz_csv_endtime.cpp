// The locator of the "End   Time" header line of a CSV file, on arbitrary
// bytes: a found value lies inside the input, after the line's key, and ends
// at its line end, so rewriting it never touches another line.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "document/csv_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const auto at = doc::FindEndTimeLine(text, size);
    if (!at) return 0;
    static const char key[] = "\"End   Time               : \",";
    const std::size_t keyLen = sizeof key - 1;
    if (at->valueOffset < keyLen || at->valueOffset > size || at->valueLength > size - at->valueOffset)
        __builtin_trap();
    if (std::memcmp(text + at->valueOffset - keyLen, key, keyLen) != 0) __builtin_trap();
    if (at->valueOffset - keyLen > 0 && text[at->valueOffset - keyLen - 1] != '\n') __builtin_trap();
    const std::size_t end = at->valueOffset + at->valueLength;
    if (end >= size) __builtin_trap();  // a line end follows the value
    if (text[end] != '\n' && text[end] != '\r') __builtin_trap();
    if (std::memchr(text + at->valueOffset, '\n', at->valueLength)) __builtin_trap();
    return 0;
}
