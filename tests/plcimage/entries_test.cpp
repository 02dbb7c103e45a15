// The nine entry points over the process's image, and the binders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/plcimage/kavlet.h"
#include "tests/support/test_env.h"

using namespace plcimage;

namespace {

// Gives each test a fresh image under its own name, so no words carry over from one test to the
// next.
class Entries : public ::testing::Test {
protected:
    void SetUp() override {
        static int run = 0;
        name_ = testenv::plcTestImageName("entries-") + std::to_string(run++);
        // Must come before KavletOpen, which attaches to the image of the current name.
        SetImageName(name_);
        ASSERT_EQ(KavletOpen(), 1);
    }
    void TearDown() override {
        // Detaches first; the unlink that follows removes the name, so nothing stays behind in
        // shared memory.
        KavletClose();
        ::shm_unlink(name_.c_str());
    }
    std::string name_;
};

}  // namespace

TEST_F(Entries, WordsOfDevicesAndOutsideThem) {
    struct Case {
        char device;
        int address;
        int value;
        int read;
    };
    // Addresses run up to 999999. An address outside the range or an unknown device drops the
    // write and reads as 0. Values keep their low 16 bits: 0x12345 becomes 0x2345 and -1 becomes
    // 65535.
    const Case cases[] = {
        {'D', 1, 0x1234, 0x1234},  {'D', 999999, 7, 7},     {'R', 5, 9, 9},        {'E', 6, 10, 10},
        {'D', 2, 0xFFFF, 65535},   {'D', 3, -1, 65535},     {'D', 4, 0x12345, 0x2345},
        {'X', 7, 5, 0},            {'D', 1000000, 5, 0},    {'D', -1, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.device) + std::to_string(c.address));
        KavletPutData(c.device, c.address, c.value);
        EXPECT_EQ(KavletGetData(c.device, c.address), c.read);
    }
    KavletPutCommand('D', 8, 77);
    EXPECT_EQ(KavletGetData('D', 8), 77);
}

TEST_F(Entries, BlockStopsAtTheDeviceEnd) {
    int values[4] = {1, 2, 3, 4};
    // Only two of the four words fit, at 999998 and 999999; the rest are dropped.
    KavletPutRecipe('D', 999998, 4, values, 0, 0, 0);
    EXPECT_EQ(KavletGetData('D', 999998), 1);
    EXPECT_EQ(KavletGetData('D', 999999), 2);
    EXPECT_EQ(KavletGetData('R', 0), 0);  // never spills into the next device
    // A null source or a negative count writes nothing, so D10 keeps its 0.
    KavletPutRecipe('D', 10, 4, nullptr, 0, 0, 0);
    KavletPutRecipe('D', 10, -4, values, 0, 0, 0);
    EXPECT_EQ(KavletGetData('D', 10), 0);
}

TEST_F(Entries, HandshakeCountsPutsAndTakesThePeerStateOnce) {
    Image* img = AttachedImage();
    ASSERT_TRUE(img);
    // Compared with a starting value, so the test does not depend on earlier puts.
    std::uint32_t before = img->putModeCount();
    KavletPutMode(0, 0, 0);
    KavletPutMode(0, 0, 0);
    EXPECT_EQ(img->putModeCount(), before + 2);
    EXPECT_EQ(KavletGetMode(0, 0), 0);
    // The first read takes the state and resets it, so the second returns 0.
    img->setPeerState(2);
    EXPECT_EQ(KavletGetMode(0, 0), 2);
    EXPECT_EQ(KavletGetMode(0, 0), 0);
}

TEST_F(Entries, CheckFollowsDownAndClose) {
    EXPECT_NE(KavletCheck(), 0);
    AttachedImage()->setDown(true);
    EXPECT_EQ(KavletCheck(), 0);
    AttachedImage()->setDown(false);
    EXPECT_NE(KavletCheck(), 0);
    KavletClose();
    EXPECT_EQ(KavletCheck(), 0);
    KavletPutData('D', 1, 5);          // dropped while detached
    EXPECT_EQ(KavletGetData('D', 1), 0);
    // The image still exists under its name; the 0 shows that the dropped write was not kept for
    // later.
    ASSERT_EQ(KavletOpen(), 1);
    EXPECT_EQ(KavletGetData('D', 1), 0);
}

TEST(Binders, LinkedBinderKnowsTheThreeLibraryNamesAndNineExports) {
    SetImageName(testenv::plcTestImageName("binder"));
    LinkedBinder b;
    std::string why;
    EXPECT_FALSE(b.Load("Other.dll", &why));
    for (const char* lib : {"Kavlet64.dll", "OPC_Access.dll", "Kavlit.dll"})
        EXPECT_TRUE(b.Load(lib, &why)) << lib << why;
    KavletEntries e;
    // Both steps go by name: Resolve finds the function and Set stores it in the matching entry.
    for (const char* n : kKavletExports)
        EXPECT_TRUE(e.Set(n, b.Resolve(n))) << n;
    EXPECT_EQ(e.GetData, &KavletGetData);
    EXPECT_EQ(e.PutRecipe, &KavletPutRecipe);
    EXPECT_EQ(b.Resolve("KavletNothing"), nullptr);
    ::shm_unlink(CurrentImageName().c_str());
}

TEST(Binders, ForeignImageIsALoadFailure) {
    std::string name = testenv::plcTestImageName("badload");
    int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    // The mode is set again below because the umask may have removed the very bits this test
    // needs.
    ASSERT_GE(fd, 0);
    ::fchmod(fd, 0644);
    ::close(fd);
    SetImageName(name);
    LinkedBinder b;
    std::string why;
    EXPECT_FALSE(b.Load("Kavlet64.dll", &why));
    EXPECT_NE(why.find("group or others"), std::string::npos) << why;
    ::shm_unlink(name.c_str());
}
