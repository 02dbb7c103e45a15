// The shared segment between processes: sharing, permissions, foreign
// segments, concurrent creators and a writer killed in the middle of a block.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/plcimage/plc_image.h"
#include "tests/support/test_env.h"

using plcimage::Image;

namespace {

// The counter keeps names apart within the process, so no test meets a segment of another.
std::string uniqueName(const char* tag) {
    static std::atomic<int> n{0};
    return testenv::plcTestImageName("") + tag + "-" + std::to_string(n++);
}

// Removes the test's own segment at the end of the test.
struct Unlinker {
    std::string name;
    // Removes only the name; mappings that are still open remain valid until they are closed.
    ~Unlinker() { ::shm_unlink(name.c_str()); }
};

int waitChild(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A death by signal gives 100 plus its number, for example 109 for SIGKILL, so 0 can only mean
    // a normal exit with status 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// A foreign object of the given mode and size, with `fill` in every byte.
void makeForeign(const std::string& name, mode_t mode, off_t size, unsigned char fill) {
    int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // Set explicitly, because the umask limits the mode given to shm_open.
    ASSERT_EQ(::fchmod(fd, mode), 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    // At most the first 4096 bytes get the fill; ftruncate leaves the rest zero.
    std::vector<unsigned char> bytes(std::size_t(std::min<off_t>(size, 4096)), fill);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    ::close(fd);
}

struct ForeignState {
    mode_t mode;
    off_t size;
    unsigned char first;
};

// Looks at the object through plain system calls and read-only, so neither the checks nor the
// setup in Image can affect the answer.
ForeignState stateOf(const std::string& name) {
    int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
    EXPECT_GE(fd, 0);
    struct stat st {};
    ::fstat(fd, &st);
    unsigned char b = 0;
    // An empty object has no byte to read; first then stays 0.
    if (st.st_size > 0) {
        EXPECT_EQ(::pread(fd, &b, 1, 0), 1);
    }
    ::close(fd);
    return {mode_t(st.st_mode & 0777), st.st_size, b};
}

}  // namespace

TEST(PlcSegment, TwoProcessesShareWords) {
    Unlinker u{uniqueName("share")};
    std::string why;
    auto image = Image::Open(u.name, Image::Mode::OpenOrCreate, &why);
    ASSERT_TRUE(image) << why;
    image->put('D', 100, 1234);

    pid_t pid = ::fork();
    if (pid == 0) {
        // The child opens the segment by name instead of using the mapping inherited from the
        // parent. It reports through its exit status, and _exit skips the destructors, so its copy
        // of the Unlinker does not remove the name while the parent still needs it.
        auto other = Image::Open(u.name, Image::Mode::OpenExisting, nullptr);
        if (!other || other->get('D', 100) != 1234)
            ::_exit(1);
        other->put('D', 101, 0xBEEF);
        other->put('E', 999999, 7);
        ::_exit(0);
    }
    // Waiting first makes sure that the child's writes are done before they are read.
    ASSERT_EQ(waitChild(pid), 0);
    EXPECT_EQ(image->get('D', 101), 0xBEEF);
    EXPECT_EQ(image->get('E', 999999), 7);
}

TEST(PlcSegment, CreatedWithMode0600WhateverTheUmask) {
    Unlinker u{uniqueName("mode")};
    // The two masks pull in opposite directions: 0 removes nothing, while 0277 would cut a
    // requested 0600 down to 0400. Both segments must still end up as 0600.
    mode_t old = ::umask(0);
    auto image = Image::Open(u.name, Image::Mode::OpenOrCreate, nullptr);
    ::umask(0277);
    Unlinker u2{uniqueName("mode2")};
    auto image2 = Image::Open(u2.name, Image::Mode::OpenOrCreate, nullptr);
    ::umask(old);
    // Checked only after the umask is restored, since a failing ASSERT leaves the test and the
    // mask applies to the whole process.
    ASSERT_TRUE(image);
    ASSERT_TRUE(image2);
    EXPECT_EQ(stateOf(u.name).mode, 0600u);
    EXPECT_EQ(stateOf(u2.name).mode, 0600u);
    EXPECT_EQ(std::uint64_t(stateOf(u.name).size), plcimage::kSegmentBytes);
}

TEST(PlcSegment, ForeignSegmentsAreRefusedAndLeftAlone) {
    struct Case {
        const char* what;
        mode_t mode;
        off_t size;
        unsigned char fill;
        const char* reason;
    };
    // Each row breaks one rule and has the right mode or size otherwise, so the reason can be told
    // from the message. The wrong magic is not zero, because zero means that a creator is still at
    // work.
    const Case cases[] = {
        {"group-readable", 0640, off_t(plcimage::kSegmentBytes), 0, "group or others"},
        {"world-writable", 0606, off_t(plcimage::kSegmentBytes), 0, "group or others"},
        {"too small", 0600, 4096, 0, "size"},
        {"too large", 0600, off_t(plcimage::kSegmentBytes) + 2, 0, "size"},
        {"other magic", 0600, off_t(plcimage::kSegmentBytes), 0x5A, "magic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unlinker u{uniqueName("foreign")};
        makeForeign(u.name, c.mode, c.size, c.fill);
        std::string why;
        EXPECT_FALSE(Image::Open(u.name, Image::Mode::OpenOrCreate, &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        // Opening with OpenOrCreate must not repair, resize or overwrite an object it refuses.
        ForeignState after = stateOf(u.name);
        EXPECT_EQ(after.mode, c.mode);
        EXPECT_EQ(after.size, c.size);
        EXPECT_EQ(after.first, c.fill);
    }
}

TEST(PlcSegment, OtherLayoutVersionIsRefused) {
    Unlinker u{uniqueName("version")};
    {
        auto image = Image::Open(u.name, Image::Mode::OpenOrCreate, nullptr);
        ASSERT_TRUE(image);
    }
    int fd = ::shm_open(u.name.c_str(), O_RDWR, 0);
    std::uint32_t v = 99;
    // The version is the second 32-bit field of the header, directly after the magic, hence offset
    // 4.
    ASSERT_EQ(::pwrite(fd, &v, 4, 4), 4);
    ::close(fd);
    std::string why;
    EXPECT_FALSE(Image::Open(u.name, Image::Mode::OpenExisting, &why));
    EXPECT_NE(why.find("version"), std::string::npos) << why;
}

TEST(PlcSegment, CreationUnderWayIsAwaitedAndAStalledOneFails) {
    Unlinker u{uniqueName("await")};
    // Another "creator" holds the object at size 0 and finishes 200 ms later.
    int fd = ::shm_open(u.name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // Plays a creator in slow motion: first the size, then the header with a zero magic, and the
    // real magic 100 ms later. The magic comes last because it tells waiting openers that the rest
    // is ready.
    std::thread creator([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_EQ(::ftruncate(fd, off_t(plcimage::kSegmentBytes)), 0);
        std::uint32_t head[5] = {0, plcimage::kLayoutVersion, std::uint32_t(plcimage::kHeaderBytes),
                                 std::uint32_t(plcimage::kDeviceWords), std::uint32_t(plcimage::kDeviceCount)};
        ASSERT_EQ(::pwrite(fd, head, sizeof head, 0), ssize_t(sizeof head));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::uint32_t magic = plcimage::kMagic;
        ASSERT_EQ(::pwrite(fd, &magic, 4, 0), 4);
    });
    std::string why;
    auto image = Image::Open(u.name, Image::Mode::OpenOrCreate, &why);
    // Joined before the descriptor is closed, since the thread still writes through it.
    creator.join();
    ::close(fd);
    EXPECT_TRUE(image) << why;

    Unlinker stalled{uniqueName("stalled")};
    // Nobody will ever finish this object, so the opener has to give up by itself.
    int fd2 = ::shm_open(stalled.name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd2, 0);
    ::close(fd2);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(Image::Open(stalled.name, Image::Mode::OpenOrCreate, &why));
    // Shows that it really waited for a creator and did not fail at first sight of the empty
    // object.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
    EXPECT_NE(why.find("did not finish"), std::string::npos) << why;
    EXPECT_EQ(stateOf(stalled.name).size, 0);  // never resized
}

TEST(PlcSegment, ConcurrentCreatorsAllGetTheSameImage) {
    Unlinker u{uniqueName("race")};
    constexpr int kChildren = 6;
    std::vector<pid_t> pids;
    // No image exists yet, so the children compete to create it. Each writes one word of its own:
    // child 2 puts 102 at D12.
    for (int i = 0; i < kChildren; ++i) {
        pid_t pid = ::fork();
        if (pid == 0) {
            auto image = Image::Open(u.name, Image::Mode::OpenOrCreate, nullptr);
            if (!image)
                ::_exit(1);
            image->put('D', 10 + i, 100 + i);
            ::_exit(0);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids)
        EXPECT_EQ(waitChild(pid), 0);
    // The children have exited, yet their words remain, as the segment lives until its name is
    // removed. Had two children created separate images, some of the words would be missing here.
    auto image = Image::Open(u.name, Image::Mode::OpenExisting, nullptr);
    ASSERT_TRUE(image);
    for (int i = 0; i < kChildren; ++i)
        EXPECT_EQ(image->get('D', 10 + i), 100 + i);
}

TEST(PlcSegment, WriterKilledMidBlockLeavesWholeWordsAndNoLock) {
    Unlinker u{uniqueName("kill")};
    auto image = Image::Open(u.name, Image::Mode::OpenOrCreate, nullptr);
    ASSERT_TRUE(image);
    pid_t pid = ::fork();
    if (pid == 0) {
        auto w = Image::Open(u.name, Image::Mode::OpenExisting, nullptr);
        // Both bytes of a word differ between the two patterns, so a half-written word would read
        // as 0x11EE or 0xEE11.
        std::vector<int> a(920, 0x1111), b(920, 0xEEEE);
        for (unsigned long i = 0;; ++i)
            w->putBlock('D', 5000, 920, (i & 1) ? a.data() : b.data());
    }
    // Gives the child time to open the image and fill the block at least once; a word still 0
    // would fail the check below.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(pid, SIGKILL);
    // Reaps the child. Its status is not checked, as the loop above ends only by the kill.
    waitChild(pid);
    for (int i = 0; i < 920; ++i) {
        std::uint16_t v = image->get('D', 5000 + i);
        // The block may hold a mix of both patterns, since only single words are written whole.
        ASSERT_TRUE(v == 0x1111 || v == 0xEEEE) << i << ": " << v;
    }
    // Nothing is held: a new opener reads and writes at once.
    auto again = Image::Open(u.name, Image::Mode::OpenExisting, nullptr);
    ASSERT_TRUE(again);
    again->put('D', 5000, 42);
    EXPECT_EQ(image->get('D', 5000), 42);
    EXPECT_TRUE(again->usable());
}
