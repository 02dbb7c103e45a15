/*
 * Checks a counting semaphore that is shared by name, between objects in one process and between
 * processes. The manual clock lets a timed wait run out at once. The crash test forks a child that
 * takes the unit and is killed with it, after which the parent must get the unit.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/clock.h"
#include "sensorlink/transport/named_semaphore.h"

using sensorlink::NamedSemaphore;

namespace {
// Waits on the manual clock so a refused wait of 10 s takes no real time.
struct ManualClockScope {
    plat::ManualClock clock;
    ManualClockScope() { plat::setClock(&clock); }
    ~ManualClockScope() { plat::setClock(nullptr); }
};
}  // namespace

TEST(NamedSemaphore, CountsUnitsAcrossHolders) {
    ManualClockScope scope;
    NamedSemaphore a("units test", 2);
    ASSERT_TRUE(a.shared());
    NamedSemaphore b("units test", 2);  // another opener of the same name
    EXPECT_TRUE(a.acquire(0));
    EXPECT_TRUE(b.acquire(0));
    EXPECT_FALSE(a.acquire(10000));  // both units are held
    // The unit b gives back goes to a, so the count belongs to the name and not to one opener.
    b.release();
    EXPECT_TRUE(a.acquire(0));
}

TEST(NamedSemaphore, UnitsOfAKilledProcessComeBack) {
    const std::string name = "crash test";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NamedSemaphore s(name, 1);
        // The child reports through the pipe after it has tried; the parent's read blocks until
        // then, so it cannot reach its own attempt too early.
        const char ok = s.acquire(0) ? 'y' : 'n';
        [[maybe_unused]] auto w = ::write(ready[1], &ok, 1);
        ::pause();  // killed while holding the unit
        _exit(0);
    }
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1);
    ASSERT_EQ(got, 'y');
    {
        ManualClockScope scope;
        NamedSemaphore s(name, 1);
        EXPECT_FALSE(s.acquire(100));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // waitpid has returned, so the holder is gone and a wait of 0 must succeed.
    NamedSemaphore s(name, 1);
    EXPECT_TRUE(s.acquire(0));
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(NamedSemaphore, NamesBecomeSafeFolderNames) {
    const std::string f = NamedSemaphore::folderFor("KESTO VarnixMVX UDP NETWORK");
    EXPECT_NE(f.find("corvane-sem-KESTO_VarnixMVX_UDP_NETWORK"), std::string::npos);
    // A name must not be able to climb out of the parent folder.
    EXPECT_EQ(NamedSemaphore::folderFor("../x").find(".."), std::string::npos);
}
