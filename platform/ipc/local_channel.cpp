/*
 * Lets processes of one user on one machine find each other by title, exchange small requests and
 * replies, and hold named locks. Names of channels and locks both derive from the runtime folder,
 * so two processes meet only when they resolve the same one. A listener binds a title and then
 * takes connections one at a time as its owner calls for them; a sender connects, sends one framed
 * request and waits for one framed reply. Both ends check the other's user id before they exchange
 * data. The presence, registration and close queries are built on the same addressing.
 */
#include "platform/ipc/local_channel.h"

#include <algorithm>
#include <cerrno>
#include <errno.h>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace ipc {
namespace {

// Negative means the process's own uid is expected; the wider signed type leaves room for that
// beside every unsigned uid.
std::atomic<long long> g_peerUidOverride{-1};

// FNV-1a: a short stable digest of the runtime folder for the socket name.
std::uint64_t digest(std::string_view s) {
    // The constants are fixed, so separate processes get the same value for the same folder; the
    // multiplication wraps modulo 2^64 by design.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Any group or other bit disqualifies the folder: mode 0700 passes, while 0750 leaves 050 after
// the mask and fails.
bool privateFolderOfUser(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// Lowest byte first whatever the host's order: 0x01020304 goes out as 04 03 02 01. getU32 is its
// exact inverse.
void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

// The cast to unsigned char matters: a plain char of 0xFF may be negative and would set all the
// higher bits too.
std::uint32_t getU32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// In the abstract namespace the length decides where the name ends, so it counts only the bytes
// used; passing the whole struct would make the trailing zeros part of the name. Listener and
// sender must both build their address here to match.
sockaddr_un addressOf(std::string_view title, socklen_t* len) {
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::string name = channelName(title);
    // Abstract namespace: a leading zero byte, the name without a terminator.
    std::size_t n = std::min(name.size(), sizeof(addr.sun_path) - 1);
    addr.sun_path[0] = '\0';
    std::memcpy(addr.sun_path + 1, name.data(), n);
    *len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
    return addr;
}

// Reads exactly n bytes within the deadline.
bool readFully(int fd, char* buf, std::size_t n, std::chrono::steady_clock::time_point deadline,
               bool (*giveUp)() = nullptr) {
    std::size_t got = 0;
    while (got < n) {
        // The time left is worked out anew on each pass, so the deadline bounds the whole message
        // and a peer sending byte by byte cannot stretch it.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || (giveUp && giveUp()))
            return false;
        // A signal interrupts the wait; a short slice covers one that came
        // just before it.
        if (giveUp)
            left = std::min<long long>(left, 100);
        pollfd p {fd, POLLIN, 0};
        int r = ::poll(&p, 1, int(left));
        // With giveUp, a poll that times out has only ended its slice, and the top of the loop
        // decides whether to go on. Without it, the poll covered all the time left, so a zero
        // result is the deadline.
        if ((r < 0 && errno == EINTR) || (r == 0 && giveUp))
            continue;
        if (r <= 0)
            return false;
        ssize_t k = ::recv(fd, buf + got, n - got, 0);
        if (k < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Zero means the peer closed its end; a message cut short counts as a failure.
        if (k <= 0)
            return false;
        got += std::size_t(k);
    }
    return true;
}

// A send may take only part of the data, so the loop continues from what was accepted.
// MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end the
// process.
bool writeFully(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t k = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        sent += std::size_t(k);
    }
    return true;
}

// The kernel supplies these credentials, not the peer's message, and does so on either end of the
// connection. When they cannot be read the peer is refused.
bool peerIsSameUser(int fd) {
    ucred cred {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    long long expected = g_peerUidOverride.load();
    unsigned want = expected >= 0 ? unsigned(expected) : unsigned(::getuid());
    return cred.uid == want;
}

// Relies on Ping and PlcLinkRestored being the lowest and highest kinds; a kind added outside that
// range is refused by serveOne until this check is widened.
bool knownKind(std::uint32_t kind) {
    return kind >= std::uint32_t(Request::Ping) && kind <= std::uint32_t(Request::PlcLinkRestored);
}

}  // namespace

std::string runtimeDir() {
    const char* x = std::getenv("XDG_RUNTIME_DIR");
    if (x && *x && privateFolderOfUser(x)) {
        std::string dir = x;
        return dir.back() == '/' ? dir : dir + "/";
    }
    // The result of mkdir is not looked at, since the folder usually exists already; the ownership
    // and mode check after it decides.
    std::string dir = "/tmp/corvane-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    // A folder another user planted there is not ours: refuse to share it.
    if (!privateFolderOfUser(dir))
        dir = "/tmp/corvane-" + std::to_string(::getuid()) + "-" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    dir += "/";
    // A runtime folder that was named but cannot be used (mistyped, not
    // made yet, open to others) would otherwise go unnoticed: the programs
    // started with it would not see each other's image, locks and channels.
    // Said once for each such name.
    if (x && *x) {
        // Callers on several threads may get here together, and insert reports true only for a
        // name not yet in the set.
        static std::mutex m;
        static std::set<std::string> said;
        const std::lock_guard<std::mutex> lock(m);
        if (said.insert(x).second)
            std::fprintf(stderr,
                         "%s: XDG_RUNTIME_DIR %s is not a folder of this user's alone (it must exist, belong to the "
                         "user and have mode 0700): the PLC image, locks and channels are in %s instead\n",
                         program_invocation_short_name, x, dir.c_str());
    }
    return dir;
}

// For uid 1000 the result is "corvane/1000/", 16 hex digits, "/" and the title. Abstract names
// belong to no folder, so the digest is what keeps programs with different runtime folders apart.
std::string channelName(std::string_view title) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest(runtimeDir())));
    std::string name = "corvane/" + std::to_string(::getuid()) + "/" + hex + "/";
    name.append(title);
    return name;
}

// ---------------------------------------------------------------------------

InstanceLock::~InstanceLock() { release(); }

// A lock held before is given up first, so after a failure this object holds nothing. The kernel
// drops a flock when its last descriptor closes, also when the process dies, so a leftover lock
// file blocks nobody.
bool InstanceLock::acquire(std::string_view name, std::string* error) {
    release();
    std::string path = runtimeDir() + std::string(name) + ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error)
            *error = errno == EWOULDBLOCK ? std::string("held by another process")
                                          : std::string("flock: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

// The file stays on disk: were it removed, one process could lock the old file while another locks
// a new one of the same name.
void InstanceLock::release() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

// ---------------------------------------------------------------------------

LocalEndpoint::~LocalEndpoint() { close(); }

// Applies to the whole process, to listening and sending alike; nullopt brings back the check
// against the own uid.
void LocalEndpoint::setPeerUidForTest(std::optional<unsigned> uid) {
    g_peerUidOverride = uid ? static_cast<long long>(*uid) : -1;
}

// An earlier registration of this endpoint is dropped first. The socket is non-blocking, so
// serveOne returns at once when nobody is waiting.
bool LocalEndpoint::listen(std::string_view title, std::string* error) {
    close();
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        if (error)
            *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    socklen_t len = 0;
    sockaddr_un addr = addressOf(title, &len);
    // Abstract names vanish with their last holder, so a taken name is a live
    // process: never steal it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 16) != 0) {
        if (error)
            *error = errno == EADDRINUSE ? std::string("already registered")
                                         : std::string("bind: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

// Takes at most one connection. False covers both no caller waiting and a caller that was refused
// or sent a malformed request, so it does not show that the queue is empty.
bool LocalEndpoint::serveOne(const Handler& handler, int readTimeoutMs) {
    if (fd_ < 0)
        return false;
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0)
        return false;
    bool handled = false;
    if (peerIsSameUser(c)) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(readTimeoutMs);
        // Three 4-byte fields: magic, kind, payload size. The size is checked against the limit
        // before the payload is allocated.
        char head[12];
        if (readFully(c, head, sizeof head, deadline) && getU32(head) == kMagic &&
            knownKind(getU32(head + 4)) && getU32(head + 8) <= kMaxPayload) {
            std::string payload(getU32(head + 8), '\0');
            if (payload.empty() || readFully(c, payload.data(), payload.size(), deadline)) {
                // Runs on the calling thread while the sender waits, so the handler's time counts
                // against the sender's timeout.
                std::uint32_t result = handler(Request(getU32(head + 4)), payload);
                std::string reply;
                putU32(reply, kMagic);
                putU32(reply, result);
                writeFully(c, reply);
                // Tells that the handler ran, whether or not the reply reached the sender.
                handled = true;
            }
        }
    }
    ::close(c);
    return handled;
}

void LocalEndpoint::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// ---------------------------------------------------------------------------

std::optional<std::uint32_t> sendRequest(std::string_view title, Request kind,
                                         std::string_view payload, int timeoutMs, bool (*giveUp)()) {
    if (payload.size() > kMaxPayload)
        return std::nullopt;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    socklen_t len = 0;
    sockaddr_un addr = addressOf(title, &len);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    std::optional<std::uint32_t> result;
    std::string msg;
    // The same layout serveOne reads, so both must change together: a 5-byte payload makes a
    // 17-byte message.
    putU32(msg, kMagic);
    putU32(msg, std::uint32_t(kind));
    putU32(msg, std::uint32_t(payload.size()));
    msg.append(payload);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char reply[8];
    // The listener is the peer too: a reply from a process of another user
    // (who took the name first) is not believed.
    if (peerIsSameUser(fd) && writeFully(fd, msg) && readFully(fd, reply, sizeof reply, deadline, giveUp) &&
        getU32(reply) == kMagic)
        result = getU32(reply + 4);
    ::close(fd);
    // An empty result does not prove the request went unhandled: the reply may have come too late.
    return result;
}

// Any valid reply counts, whatever its value, so the listener must be serving requests; a busy one
// can fail here and still pass isRegistered.
bool isPresent(std::string_view title, int timeoutMs) {
    return sendRequest(title, Request::Ping, {}, timeoutMs).has_value();
}

// Sends nothing, and so needs no answer. The listener later accepts a connection that is already
// closed, which its serveOne drops without calling the handler.
bool isRegistered(std::string_view title) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return true;  // nothing known: the name is not taken for gone
    socklen_t len = 0;
    sockaddr_un addr = addressOf(title, &len);
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len);
    while (r != 0 && errno == EINTR)
        r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len);
    // A listener whose queue is full (it does not accept now) still holds
    // the name; only a name nobody binds is refused.
    const bool registered = r == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return registered;
}

// True means the request was answered, not that the program has closed or agreed to.
bool requestClose(std::string_view title, int timeoutMs) {
    return sendRequest(title, Request::Close, {}, timeoutMs).has_value();
}

std::optional<std::string> makeHandOverBuffer(std::string_view fileName) {
    // A name of exactly kHandOverBytes is refused too, because at least one zero must remain to
    // end it.
    if (fileName.size() >= kHandOverBytes)
        return std::nullopt;
    std::string buf(kHandOverBytes, '\0');
    std::memcpy(buf.data(), fileName.data(), fileName.size());
    return buf;
}

// Ends at the first zero, or at kHandOverBytes - 1 bytes when there is none, so an unterminated
// buffer is still read within bounds.
std::string readHandOverBuffer(std::string_view buffer) {
    std::size_t limit = std::min(buffer.size(), kHandOverBytes - 1);
    std::string_view s = buffer.substr(0, limit);
    std::size_t zero = s.find('\0');
    return std::string(zero == std::string_view::npos ? s : s.substr(0, zero));
}

}  // namespace ipc
