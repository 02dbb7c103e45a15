/*
 * Maps a fixed-size POSIX shared-memory segment and lets several processes work on its 16-bit
 * words without a lock. Open either creates the object exclusively and publishes it by storing the
 * magic last, or checks an existing object before and after mapping it. The resulting Image owns
 * the mapping, and its block writes, down flag and handshake act directly on the shared bytes
 * through atomic_ref. Examine and Remove go by name instead and need no mapped image.
 */
#include "platform/plcimage/plc_image.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ipc/local_channel.h"

namespace plcimage {

// These words are shared between processes, so the atomics must be lock-free: a lock kept inside
// one process would not hold back the others.
static_assert(std::atomic_ref<std::uint16_t>::is_always_lock_free);
static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free);

// Header fields, each a 32-bit word used through atomic_ref. The magic is
// the last field written at creation and the first one checked.
struct Image::Header {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t headerBytes;
    std::uint32_t deviceWords;
    std::uint32_t deviceCount;
    std::uint32_t down;
    std::uint32_t putModeCount;
    // 0 means that no new state waits; takePeerState puts the 0 back.
    std::uint32_t peerState;
    // Eight fields and eight reserved words of 4 bytes make 64 bytes, exactly kHeaderBytes.
    std::uint32_t reserved[8];
};
// The device words begin at byte kHeaderBytes, so a larger header would overlap word 0 of device
// D.
static_assert(sizeof(Image::Header) <= kHeaderBytes);

namespace {

// The result is part of the image name. Programs that are to share an image must compute it alike,
// so a changed constant or step would part them.
std::uint64_t digest(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Reads errno, so it must run before a later call such as close can change it.
std::string sysError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

template <class T>
std::atomic_ref<T> at(T& v) {
    return std::atomic_ref<T>(v);
}

}  // namespace

// Maps byte by byte, so "/run/user/1000/my app" becomes ".run.user.1000.my_app" and, once trimmed,
// "run.user.1000.my_app". A folder made up only of slashes and dots gives an empty tag.
std::string RuntimeFolderTag(std::string_view folder) {
    std::string tag;
    for (char c : folder) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        tag += c == '/' ? '.' : plain ? c : '_';
    }
    const std::size_t first = tag.find_first_not_of('.');
    const std::size_t last = tag.find_last_not_of('.');
    tag = first == std::string::npos ? std::string() : tag.substr(first, last - first + 1);
    // With a ten-digit uid the whole image name then has at most 137 characters, below the 255
    // that Linux allows for a file name.
    if (tag.size() > kRuntimeTagChars)
        tag.erase(0, tag.size() - kRuntimeTagChars);
    return tag;
}

std::string DefaultImageName() {
    const std::string folder = ipc::runtimeDir();
    // Sixteen zero-padded hex digits and the terminator.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest(folder)));
    return "/corvane-plc-" + std::to_string(::getuid()) + "-" + hex + "-" + RuntimeFolderTag(folder);
}

Image::Image(std::string name, void* base)
    : name_(std::move(name)), base_(base),
      words_(reinterpret_cast<std::uint16_t*>(static_cast<char*>(base) + kHeaderBytes)) {}

// Drops only this process's mapping; the named object and its words stay for the other programs.
Image::~Image() { ::munmap(base_, kSegmentBytes); }

Image::Header* Image::header() const { return static_cast<Header*>(base_); }

// Each pass of the loop opens the name afresh and either returns or retries, after losing a
// creation race or finding an object that has no size yet.
std::unique_ptr<Image> Image::Open(const std::string& name, Mode mode, std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<Image> {
        if (error)
            *error = name + ": " + why;
        return nullptr;
    };
    if (name.size() < 2 || name[0] != '/' || name.find('/', 1) != std::string::npos)
        return fail("not a shared-memory name");

    // One deadline serves both waits, for the size and for the magic. The steady clock keeps a
    // change of the system time from stretching it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd < 0 && errno == ENOENT && mode == Mode::OpenOrCreate) {
            // O_EXCL lets just one of several racing creators succeed, so the layout has a single
            // writer.
            fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST)
                continue;  // another creator was first: open theirs
            if (fd < 0)
                return fail(sysError("create"));
            // Ours alone: 0600 whatever the umask, then the size, the layout
            // and the magic last.
            if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, off_t(kSegmentBytes)) != 0) {
                std::string why = sysError("size");
                ::close(fd);
                return fail(why);
            }
            void* base = ::mmap(nullptr, kSegmentBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            ::close(fd);
            if (base == MAP_FAILED)
                return fail(sysError("map"));
            auto* h = static_cast<Header*>(base);
            // ftruncate fills the new object with zeros, so until the store below openers read
            // magic 0, and the down flag, counter and peer state start at 0.
            h->version = kLayoutVersion;
            h->headerBytes = kHeaderBytes;
            h->deviceWords = kDeviceWords;
            h->deviceCount = kDeviceCount;
            // The release pairs with the acquire load in the opening path: whoever sees the magic
            // also sees the fields stored above.
            at(h->magic).store(kMagic, std::memory_order_release);
            return std::unique_ptr<Image>(new Image(name, base));
        }
        if (fd < 0 && errno == ENOENT)
            return fail("no such image (the main program's PLC link or the simulated PLC makes it)");
        if (fd < 0)
            return fail(sysError("open"));

        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            std::string why = sysError("stat");
            ::close(fd);
            return fail(why);
        }
        if (st.st_uid != ::geteuid()) {
            ::close(fd);
            return fail("owned by another user");
        }
        if ((st.st_mode & 077) != 0) {
            ::close(fd);
            return fail("open to group or others");
        }
        // Size 0 is the moment between the creator's shm_open and its ftruncate. Touching a
        // mapping of it would raise SIGBUS, so it is closed and opened again later.
        const bool beingMade = st.st_size == 0;
        if (!beingMade && std::uint64_t(st.st_size) != kSegmentBytes) {
            ::close(fd);
            return fail("unexpected size " + std::to_string(st.st_size));
        }
        if (beingMade) {
            ::close(fd);
            if (std::chrono::steady_clock::now() >= deadline)
                return fail("creation did not finish");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        void* base = ::mmap(nullptr, kSegmentBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (base == MAP_FAILED)
            return fail(sysError("map"));
        auto* h = static_cast<Header*>(base);
        std::uint32_t magic = at(h->magic).load(std::memory_order_acquire);
        // The size may be set while the magic is still to come, so 0 means "wait" and another
        // wrong value fails at once.
        while (magic == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            magic = at(h->magic).load(std::memory_order_acquire);
        }
        std::string why;
        if (magic == 0)
            why = "creation did not finish";
        else if (magic != kMagic)
            why = "not a PLC image (magic)";
        else if (h->version != kLayoutVersion || h->headerBytes != kHeaderBytes ||
                 h->deviceWords != std::uint32_t(kDeviceWords) || h->deviceCount != std::uint32_t(kDeviceCount))
            why = "layout version " + std::to_string(h->version) + " not understood";
        if (!why.empty()) {
            ::munmap(base, kSegmentBytes);
            return fail(why);
        }
        return std::unique_ptr<Image>(new Image(name, base));
    }
}

bool Image::Examine(const std::string& name, ObjectInfo* info, std::string* error) {
    const int fd = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    struct stat st {};
    const bool ok = fd >= 0 && ::fstat(fd, &st) == 0;
    // The message is built before close, which could overwrite errno.
    if (!ok && error)
        *error = sysError(fd < 0 ? "open" : "stat");
    if (fd >= 0)
        ::close(fd);
    if (ok && info) {
        info->mode = unsigned(st.st_mode & 07777);
        info->size = std::uint64_t(st.st_size);
    }
    return ok;
}

// A later creator gets a new object under the same name, separate from the one that earlier
// holders still have mapped.
bool Image::Remove(const std::string& name, std::string* error) {
    if (::shm_unlink(name.c_str()) == 0)
        return true;
    if (error)
        *error = sysError("remove");
    return false;
}

void Image::putBlock(char device, int first, int count, const int* values) {
    if (!values || count <= 0 || DeviceIndex(device) < 0)
        return;
    // The part of [first, first + count) that lies inside the device.
    long long from = std::max<long long>(first, 0);
    // The sum is taken in long long so that it cannot overflow an int. With first -2 and count 5
    // the range is 0 to 3, and values[2..4] go to words 0..2.
    long long to = std::min<long long>((long long)first + count, kDeviceWords);
    if (from >= to)
        return;
    std::uint16_t* w = word(device, int(from));
    const int* v = values + (from - first);
    for (long long i = 0, n = to - from; i < n; ++i)
        at(w[i]).store(std::uint16_t(v[i]), std::memory_order_relaxed);
}

// Reads the header again on each call, because another process can change it after Open has
// checked it.
bool Image::usable() const {
    Header* h = header();
    return at(h->magic).load(std::memory_order_acquire) == kMagic && h->version == kLayoutVersion &&
           at(h->down).load(std::memory_order_relaxed) == 0;
}

void Image::setDown(bool down) { at(header()->down).store(down ? 1u : 0u); }
bool Image::down() const { return at(header()->down).load() != 0; }
void Image::bumpPutMode() { at(header()->putModeCount).fetch_add(1); }
std::uint32_t Image::putModeCount() const { return at(header()->putModeCount).load(); }
// Reading and clearing are one atomic step, so a state set in between is not lost and two callers
// cannot both take the same one.
int Image::takePeerState() { return int(at(header()->peerState).exchange(0)); }
// Overwrites a state that has not been taken yet; there is no queue.
void Image::setPeerState(int state) { at(header()->peerState).store(std::uint32_t(state)); }

}  // namespace plcimage
