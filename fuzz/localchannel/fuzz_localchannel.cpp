// Feeds arbitrary bytes to a listening local channel as one request: the
// receiver must answer or drop it, never crash, never read beyond what came,
// and hand a file name over only within its 260-byte buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/ipc/local_channel.h"

namespace {
ipc::LocalEndpoint& endpoint() {
    static ipc::LocalEndpoint* ep = [] {
        setenv("XDG_RUNTIME_DIR", "/tmp", 0);
        auto* e = new ipc::LocalEndpoint();
        e->listen("fuzz-" + std::to_string(::getpid()));
        return e;
    }();
    return *ep;
}

int connectTo(const std::string& title) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string name = ipc::channelName(title);
    std::size_t n = std::min(name.size(), sizeof(addr.sun_path) - 1);
    std::memcpy(addr.sun_path + 1, name.data(), n);
    socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ipc::LocalEndpoint& ep = endpoint();
    if (!ep.listening() || size > 8192)
        return 0;
    int fd = connectTo("fuzz-" + std::to_string(::getpid()));
    if (fd < 0)
        return 0;
    ::send(fd, data, size, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    ep.serveOne(
        [](ipc::Request r, const std::string& payload) -> std::uint32_t {
            if (payload.size() > ipc::kMaxPayload)
                std::abort();
            if (r == ipc::Request::OpenFile && ipc::readHandOverBuffer(payload).size() >= ipc::kHandOverBytes)
                std::abort();
            return 1;
        },
        50);
    ::close(fd);
    return 0;
}
