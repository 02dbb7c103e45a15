/*
 * Opens a pseudo-terminal master, publishes the slave's device name and moves bytes through the
 * master. Send loops until the whole text is out; ReadLine gathers what arrives in pending_ and
 * hands it back one line at a time. A failed setup or a HangUp leaves master_ at -1, which ok()
 * reports as false.
 */
#include "platform/core/pty_pair.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace plat {

PtyPair::PtyPair() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        return;
    char name[128] = {};
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
        ::close(master_);
        master_ = -1;
        return;
    }
    slave_ = name;
    termios tio{};
    if (::tcgetattr(master_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(master_, TCSANOW, &tio);
    }
}

PtyPair::~PtyPair() {
    if (master_ >= 0)
        ::close(master_);
}

// With master_ at -1 the destructor has nothing left to close, later writes fail, and poll ignores
// the descriptor, so ReadLine runs out its timeout and returns false.
void PtyPair::HangUp() {
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
    pending_.clear();
}

bool PtyPair::Send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

bool PtyPair::ReadLine(std::string& line, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        // Buffered text is searched before the clock is checked, so a line already received comes
        // back even with a timeout of 0. With "A\r\nB" pending, the call returns "A" and leaves
        // "B".
        const std::size_t end = pending_.find("\r\n");
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 2);
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{master_, POLLIN, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        if (!(p.revents & POLLIN)) {
            // No slave open yet (hang-up): wait a little and look again.
            ::poll(nullptr, 0, 10);
            continue;
        }
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0)
            pending_.append(buf, std::size_t(n));
        else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EIO)
            return false;
    }
}

}  // namespace plat
