#pragma once
// A fuzz target's folder for the files it writes per input. In memory when
// the machine has a tmpfs at /dev/shm: every save syncs its file and folder,
// which on a disk costs more wall time than the rest of an input. Removed
// when the process ends normally (a crash keeps it for a look).
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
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

// A file's bytes, empty when it cannot be read. Plain reads into a string
// sized from the file: streams would allocate buffers of their own and copy
// through them, on every input.
inline std::string ReadWhole(const std::string& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(std::size_t(st.st_size));
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buf, std::size_t(n));
    }
    ::close(fd);
    return bytes;
}

// The file made anew with these bytes.
inline void WriteWhole(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data += n;
        size -= std::size_t(n);
    }
    ::close(fd);
}

}  // namespace fuzzwork
