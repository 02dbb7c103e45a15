#include "sensorlink/transport/named_semaphore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/clock.h"

namespace sensorlink {

int SemaphoreCountFor(int processors) {
    if (processors < 1)
        return 1;
    return processors > 32 ? 32 : processors;
}

std::string NamedSemaphore::folderFor(const std::string& name) {
    std::string base;
    if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && *rt)
        base = rt;
    else
        base = "/tmp/corvane-" + std::to_string(static_cast<long>(getuid()));
    std::string safe;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-';
        safe += ok ? c : '_';
    }
    return base + "/corvane-sem-" + safe;
}

namespace {
// A folder of our own: created 0700 when missing; an existing entry must be a
// real folder (not a link) owned by this user, or another user could hand us
// their files.
bool privateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0077) == 0;
}
}  // namespace

NamedSemaphore::NamedSemaphore(std::string name, int count)
    : name_(std::move(name)), slots_(static_cast<std::size_t>(count < 1 ? 1 : count)) {
    folder_ = folderFor(name_);
    const std::string parent = folder_.substr(0, folder_.rfind('/'));
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr || !*std::getenv("XDG_RUNTIME_DIR")) {
        if (!privateFolder(parent))
            return;
    }
    if (!privateFolder(folder_))
        return;
    bool all = true;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "/unit-%02zu", i);
        const std::string path = folder_ + file;
        slots_[i].fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (slots_[i].fd < 0)
            all = false;
    }
    shared_ = all;
}

NamedSemaphore::~NamedSemaphore() {
    for (auto& s : slots_)
        if (s.fd >= 0)
            ::close(s.fd);  // closing drops any lock still held
}

bool NamedSemaphore::tryTake() {
    std::lock_guard<std::mutex> lock(m_);
    for (auto& s : slots_) {
        if (s.taken)
            continue;
        if (!shared_ || ::flock(s.fd, LOCK_EX | LOCK_NB) == 0) {
            s.taken = true;
            return true;
        }
    }
    return false;
}

bool NamedSemaphore::acquire(int waitMs) {
    plat::Clock& clk = plat::clock();
    const std::uint32_t start = clk.tickMs();
    while (true) {
        if (tryTake())
            return true;
        // Units of other processes show up only by looking again; a short
        // sleep keeps the waiter cheap and still answers within a tick.
        if (waitMs >= 0 && static_cast<std::uint32_t>(clk.tickMs() - start) >= static_cast<std::uint32_t>(waitMs))
            return false;
        clk.sleepMs(1);
    }
}

void NamedSemaphore::release() {
    std::lock_guard<std::mutex> lock(m_);
    // Release the last taken unit: which one does not matter to the waiters.
    for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
        if (it->taken) {
            if (shared_)
                ::flock(it->fd, LOCK_UN);
            it->taken = false;
            return;
        }
    }
}

}  // namespace sensorlink
