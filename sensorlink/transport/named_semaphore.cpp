#include "sensorlink/transport/named_semaphore.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <pthread.h>
#include <sys/mman.h>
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

// The mapped file: the mutexes of the most units a semaphore can have, set
// up once by the first opener (under a flock of the file, so a second one
// waits for them).
struct NamedSemaphore::Units {
    static constexpr std::uint32_t kReady = 0x53454d31;   // "SEM1"
    static constexpr int kMax = 32;
    std::uint32_t ready;
    std::uint32_t count;
    pthread_mutex_t unit[kMax];
};

NamedSemaphore::NamedSemaphore(std::string name, int count)
    : name_(std::move(name)), slots_(static_cast<std::size_t>(std::clamp(count, 1, Units::kMax))) {
    folder_ = folderFor(name_);
    const std::string parent = folder_.substr(0, folder_.rfind('/'));
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr || !*std::getenv("XDG_RUNTIME_DIR")) {
        if (!privateFolder(parent))
            return;
    }
    if (!privateFolder(folder_))
        return;
    const std::string path = folder_ + "/units";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat st {};
    void* map = MAP_FAILED;
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid()) {
        // A file shorter than the units is new (or was cut short): set up.
        const bool fresh = st.st_size < static_cast<off_t>(sizeof(Units));
        if (!fresh || ::ftruncate(fd, sizeof(Units)) == 0)
            map = ::mmap(nullptr, sizeof(Units), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            auto* u = static_cast<Units*>(map);
            if (fresh || u->ready != Units::kReady || u->count != Units::kMax) {
                pthread_mutexattr_t a;
                pthread_mutexattr_init(&a);
                pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
                pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
                for (auto& m : u->unit)
                    pthread_mutex_init(&m, &a);
                pthread_mutexattr_destroy(&a);
                u->count = Units::kMax;
                u->ready = Units::kReady;
            }
            units_ = u;
        }
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);   // the mapping stays
    shared_ = units_ != nullptr;
}

NamedSemaphore::~NamedSemaphore() {
    if (!units_)
        return;
    // Units still held by this thread go back; a holder's own thread that
    // ends hands its units on to the next taker as a dead holder's.
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].taken && slots_[i].holder == std::this_thread::get_id())
            pthread_mutex_unlock(&units_->unit[i]);
    ::munmap(units_, sizeof(Units));
}

bool NamedSemaphore::tryTake() {
    std::lock_guard<std::mutex> lock(m_);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& s = slots_[i];
        if (s.taken)
            continue;
        if (units_) {
            int r = pthread_mutex_trylock(&units_->unit[i]);
            if (r == EOWNERDEAD)   // its holder died: the unit is free again
                r = pthread_mutex_consistent(&units_->unit[i]);
            if (r != 0)
                continue;
        }
        s.taken = true;
        s.holder = std::this_thread::get_id();
        return true;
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
    // The last unit this thread took (which one does not matter to the
    // waiters); a unit is returned by the thread that holds it.
    const std::thread::id me = std::this_thread::get_id();
    for (std::size_t i = slots_.size(); i-- > 0;) {
        Slot& s = slots_[i];
        if (!s.taken || (units_ && s.holder != me))
            continue;
        if (units_)
            pthread_mutex_unlock(&units_->unit[i]);
        s.taken = false;
        return;
    }
}

}  // namespace sensorlink
