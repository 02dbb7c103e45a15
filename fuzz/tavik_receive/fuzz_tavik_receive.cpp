// The host data link's receive: the bytes a host sends, cut into receives
// where the fuzzer chooses, through the line splitter and the parsers of the
// host's messages and the log's escaping.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "plant/tavik_link.h"

namespace tk = plant::tavik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // The first byte says how many split lengths follow (each one byte).
    std::size_t splits = data[0] % 16;
    std::size_t at = 1;
    std::uint8_t cuts[16] = {};
    for (std::size_t i = 0; i < splits && at < size; ++i)
        cuts[i] = data[at++];
    const std::string_view bytes(reinterpret_cast<const char*>(data + at), size - at);

    tk::LineSplitter split;
    std::size_t lineBytes = 0, lines = 0, dropped = 0;
    auto onLine = [&](std::string_view line) {
        if (line.find('\r') != std::string_view::npos)
            std::abort();  // a line never holds its CR
        ++lines;
        lineBytes += line.size() + 1;
        if (auto a = tk::ParseAnswer(line); a && (a->sensor < 0 || a->sensor > 9))
            std::abort();
        if (auto t = tk::ParseTimeSet(line)) {
            if (t->month < 1 || t->month > 12 || t->day < 1 || t->day > 31 || t->hour > 23)
                std::abort();
            if (tk::Digits17(*t).size() != 17)
                std::abort();
        }
        const std::string shown = tk::EscapeForLog(line);
        for (char c : shown)
            if (static_cast<unsigned char>(c) < 0x20)
                std::abort();
    };
    std::size_t pos = 0, cut = 0;
    while (pos < bytes.size()) {
        std::size_t n = splits ? std::size_t(cuts[cut++ % splits]) + 1 : bytes.size();
        n = std::min({n, bytes.size() - pos, split.Room()});
        std::memcpy(split.Space(), bytes.data() + pos, n);
        pos += n;
        dropped += std::size_t(split.Commit(n, onLine));
        if (split.Tail().size() >= std::size_t(tk::kReceiveSize))
            std::abort();  // the buffer always keeps room
    }
    // Every byte is in a line, dropped, or waiting.
    if (lineBytes + dropped + split.Tail().size() != bytes.size())
        std::abort();
    return 0;
}
