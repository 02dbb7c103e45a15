#pragma once
// A document written to bytes and read back from them, in memory.
#include <cstdint>
#include <vector>

#include "document/varnix_doc.h"

namespace docbytes {

inline std::vector<std::uint8_t> writeDoc(CVarnixMVXDoc& d) {
    plat::ArchiveWriter w;
    d.Serialize(w);
    return w.buffer();
}

inline bool readDoc(CVarnixMVXDoc& d, const std::vector<std::uint8_t>& bytes) {
    plat::ArchiveReader r(bytes);
    return d.Serialize(r);
}

}  // namespace docbytes
