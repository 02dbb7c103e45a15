// Reads arbitrary bytes as a data file: the first byte picks the order of the
// read kinds, so every kind meets every kind of damaged input. The reader
// must fail cleanly (sticky error) and never read out of bounds or allocate
// more than the input could hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/core/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    std::uint8_t plan = data[0];
    plat::ArchiveReader r(std::vector<std::uint8_t>(data + 1, data + size));
    std::size_t steps = 0;
    while (r.ok() && !r.atEnd() && steps++ < 4096) {
        std::size_t before = r.position();
        switch ((plan + steps) % 12) {
        case 0: r.readByte(); break;
        case 1: r.readInt16(); break;
        case 2: r.readInt32(); break;
        case 3: r.readUInt32(); break;
        case 4: r.readInt64(); break;
        case 5: r.readFloat(); break;
        case 6: r.readDouble(); break;
        case 7: {
            std::string s = r.readString();
            if (s.size() > size * 2)  // UTF-16 to UTF-8 at most 1.5 times the bytes
                std::abort();
            break;
        }
        case 8: r.readTime(); break;
        case 9: r.readRawTime(); break;
        case 10: r.readChars(plan % 40); break;
        case 11: {
            std::uint8_t buf[64];
            r.readBytes(buf, plan % sizeof buf);
            r.skip(plan % 7);
            break;
        }
        }
        if (r.ok() && r.position() < before)
            std::abort();
        if (r.position() > r.size())
            std::abort();
    }
    r.readString(8);
    return 0;
}
