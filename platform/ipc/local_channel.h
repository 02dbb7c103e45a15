#pragma once
// Local channels between the programs of one user: the single-instance lock,
// the file-name hand-over to a running main program, and the "is it running /
// please close" requests that stand in for finding a window by its title.
//
// A channel is a Unix stream socket in the abstract namespace whose name holds
// the user id and a digest of the user's runtime folder, so two users (or two
// test runs with private runtime folders) never meet. Every connection is
// checked with SO_PEERCRED: a peer of another user is dropped unread.
//
// Wire format, both ways little-endian:
//   request: u32 magic, u32 kind, u32 payload length (<= kMaxPayload), payload
//   reply:   u32 magic, u32 result
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ipc {

inline constexpr std::uint32_t kMagic = 0x43525641;  // "AVRC"
inline constexpr std::uint32_t kMaxPayload = 4096;
// The hand-over buffer of a file name: 259 characters and the terminating zero.
inline constexpr std::size_t kHandOverBytes = 260;

enum class Request : std::uint32_t {
    Ping = 1,             // presence: any answer means "there"
    Close = 2,            // orderly close, as the window's Close command
    OpenFile = 3,         // payload: the 260-byte hand-over buffer
    PlcLinkLost = 4,      // no payload
    PlcLinkRestored = 5,  // no payload
};

// The user's runtime folder: $XDG_RUNTIME_DIR when it is a folder owned by the
// user and closed to others, else /tmp/corvane-<uid> (created 0700), and a
// named folder that cannot be used is reported on stderr once. Ends with '/'.
std::string runtimeDir();

// The abstract socket name of the channel registered under `title`.
std::string channelName(std::string_view title);

// Exclusive lock held for the life of the process (flock on a file in the
// runtime folder). A crashed holder releases it automatically.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // True when this process now holds the lock `name`; false when another
    // process holds it (or the lock file cannot be made: `error` says which).
    bool acquire(std::string_view name, std::string* error = nullptr);
    bool held() const { return fd_ >= 0; }
    void release();

private:
    int fd_ = -1;
};

// The listening side of a channel. Not thread-safe; serve it from one thread
// (the GUI thread through a socket notifier in the programs).
class LocalEndpoint {
public:
    using Handler = std::function<std::uint32_t(Request, const std::string& payload)>;

    LocalEndpoint() = default;
    ~LocalEndpoint();
    LocalEndpoint(const LocalEndpoint&) = delete;
    LocalEndpoint& operator=(const LocalEndpoint&) = delete;

    // Registers the channel `title`. False when it is already registered by a
    // live process, or on a socket error (`error` says which).
    bool listen(std::string_view title, std::string* error = nullptr);
    int fd() const { return fd_; }
    bool listening() const { return fd_ >= 0; }
    // Accepts one waiting connection and answers its one request through
    // `handler`. Peers of another user, short or oversized requests and
    // unknown kinds are answered with nothing and closed. Returns true when a
    // request reached the handler.
    bool serveOne(const Handler& handler, int readTimeoutMs = 1000);
    void close();
    // The uid check, replaceable by tests that cannot run as two users.
    static void setPeerUidForTest(std::optional<unsigned> uid);

private:
    int fd_ = -1;
};

// Sends one request to the channel `title` and waits for its reply (the
// receiver has handled it by then). nullopt when nobody listens or the reply
// does not come within timeoutMs, or when `giveUp` (asked while waiting,
// and at once after a signal) says the wait is no longer wanted.
std::optional<std::uint32_t> sendRequest(std::string_view title, Request kind,
                                         std::string_view payload = {}, int timeoutMs = 5000,
                                         bool (*giveUp)() = nullptr);

// Presence: the channel answers a ping.
bool isPresent(std::string_view title, int timeoutMs = 1000);
// The name `title` is registered by a live process, whether or not that
// process answers now (a busy or stalled program keeps its name). Never waits.
bool isRegistered(std::string_view title);
// Close request; true when the receiver acknowledged it.
bool requestClose(std::string_view title, int timeoutMs = 5000);

// The 260-byte hand-over buffer of a file name: at most 259 bytes of the name,
// then zeros. A longer name does not fit and gives nullopt (the caller refuses
// it rather than handing over a cut, different path).
std::optional<std::string> makeHandOverBuffer(std::string_view fileName);
// The name held in a received buffer: the bytes up to the first zero, never
// beyond 259 bytes or the bytes received.
std::string readHandOverBuffer(std::string_view buffer);

}  // namespace ipc
