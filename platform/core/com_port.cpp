/*
 * Turns port numbers into serial device paths, lists the devices that exist and tries whether one
 * can be taken. The listing and the test both get their path from ComPortDevice, so a replacement
 * set in the process-wide map applies to them as well. g_mutex guards that map and is not held
 * during device calls.
 */
#include "platform/core/com_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace plat {
namespace {

std::mutex g_mutex;
std::map<int, std::string>& overrides() {
    static std::map<int, std::string> m;
    return m;
}

}  // namespace

std::string ComPortDevice(int n) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (auto it = overrides().find(n); it != overrides().end())
            return it->second;
    }
    // Each range restarts at device 0: COM 3 gives /dev/ttyS2, COM 101 /dev/ttyUSB0 and COM 201
    // /dev/ttyACM0.
    if (n >= 1 && n <= 100)
        return "/dev/ttyS" + std::to_string(n - 1);
    if (n >= 101 && n <= 200)
        return "/dev/ttyUSB" + std::to_string(n - 101);
    if (n >= 201 && n <= 255)
        return "/dev/ttyACM" + std::to_string(n - 201);
    return {};
}

void SetComPortDevice(int n, const std::string& device) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (device.empty())
        overrides().erase(n);
    else
        overrides()[n] = device;
}

std::vector<int> ComPortsPresent() {
    std::vector<int> out;
    for (int n = 1; n <= 255; ++n) {
        const std::string dev = ComPortDevice(n);
        struct stat st {};
        // stat follows links, so a symbolic link to a character device counts as a port.
        if (!dev.empty() && ::stat(dev.c_str(), &st) == 0 && S_ISCHR(st.st_mode))
            out.push_back(n);
    }
    return out;
}

bool TestComPort(int n) {
    const std::string dev = ComPortDevice(n);
    if (dev.empty())
        return false;
    // O_NONBLOCK keeps the open from waiting for a carrier signal on the line.
    const int fd = ::open(dev.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::isatty(fd) == 1;
#ifdef TIOCGEXCL
    // A line another holder made exclusive is in use even when this process
    // may open it (root may); its exclusive state is not touched.
    int exclusive = 0;
    if (ok && ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive)
        ok = false;
#endif
    if (ok && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ok = ::ioctl(fd, TIOCEXCL) == 0;
        ::ioctl(fd, TIOCNXCL);
        ::flock(fd, LOCK_UN);
    } else {
        ok = false;
    }
    ::close(fd);
    return ok;
}

}  // namespace plat
