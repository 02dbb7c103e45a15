#pragma once
// A fuzz target's folder for the files it writes per input. In memory when
// the machine has a tmpfs at /dev/shm: every save syncs its file and folder,
// which on a disk costs more wall time than the rest of an input. Removed
// when the process ends normally (a crash keeps it for a look).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fuzzwork {

inline std::string& folderToRemove() {
    static std::string path;
    return path;
}

// "<base>/<stem>-XXXXXX" made; empty when no folder could be made.
inline std::string MakeWorkFolder(const std::string& stem) {
    for (const char* base : {"/dev/shm", "/tmp"}) {
        if (::access(base, W_OK) != 0) continue;
        std::string templ = std::string(base) + "/" + stem + "-XXXXXX";
        if (const char* made = ::mkdtemp(templ.data())) {
            folderToRemove() = made;
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(folderToRemove(), ec);
            });
            return made;
        }
    }
    return {};
}

// A file's bytes, empty when it cannot be read.
inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The file made anew with these bytes.
inline void WriteWhole(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace fuzzwork
