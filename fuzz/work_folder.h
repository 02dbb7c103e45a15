#pragma once
// A fuzz target's folder for the files it writes per input. In memory when
// the machine has a tmpfs at /dev/shm: every save syncs its file and folder,
// which on a disk costs more wall time than the rest of an input. Removed
// when the process ends normally (a crash keeps it for a look).
#include <cstdlib>
#include <filesystem>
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

}  // namespace fuzzwork
