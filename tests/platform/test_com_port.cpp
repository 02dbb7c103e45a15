// COM port numbers and the exclusive probe, with a pseudo-terminal standing
// in for the line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/core/com_port.h"

namespace {

struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slave = ::ptsname(master);
    }
    ~Pty() {
        if (master >= 0)
            ::close(master);
    }
};

}  // namespace

TEST(ComPort, NumbersMapToDevices) {
    struct Case {
        int n;
        const char* device;
    } cases[] = {{1, "/dev/ttyS0"},     {3, "/dev/ttyS2"},     {100, "/dev/ttyS99"}, {101, "/dev/ttyUSB0"},
                 {200, "/dev/ttyUSB99"}, {201, "/dev/ttyACM0"}, {255, "/dev/ttyACM54"}, {0, ""},
                 {256, ""},              {-3, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(plat::ComPortDevice(c.n), c.device) << c.n;
}

TEST(ComPort, APseudoTerminalAsCom3PassesUnlessHeldExclusively) {
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    plat::SetComPortDevice(3, pty.slave);
    EXPECT_EQ(plat::ComPortDevice(3), pty.slave);
    EXPECT_TRUE(plat::TestComPort(3));
    EXPECT_TRUE(plat::TestComPort(3));  // released again after the probe
    auto present = plat::ComPortsPresent();
    EXPECT_NE(std::find(present.begin(), present.end(), 3), present.end());

    {
        // Another holder takes the line the way the program itself would.
        int fd = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ASSERT_EQ(::ioctl(fd, TIOCEXCL), 0);
        EXPECT_FALSE(plat::TestComPort(3));
        ::ioctl(fd, TIOCNXCL);  // a pseudo-terminal keeps the flag past close
        ::close(fd);
    }
    EXPECT_TRUE(plat::TestComPort(3));
    {
        // Exclusive by TIOCEXCL alone: still in use, and its state untouched.
        int fd = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ioctl(fd, TIOCEXCL), 0);
        EXPECT_FALSE(plat::TestComPort(3));
#ifdef TIOCGEXCL
        int exclusive = 0;
        ASSERT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
        EXPECT_NE(exclusive, 0);
#endif
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
    }
    plat::SetComPortDevice(3, "");
    EXPECT_EQ(plat::ComPortDevice(3), "/dev/ttyS2");
    EXPECT_FALSE(plat::TestComPort(0));
}
