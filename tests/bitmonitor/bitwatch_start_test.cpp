// The programs against an image that fails its checks: the bit monitor
// refuses to start with a box and exit code 1; the bridge shows its load
// error, logs it, runs no transfer, and still closes cleanly when asked.
// Without any image the bit monitor refuses likewise and makes none.
#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include "platform/ipc/local_channel.h"
#include "platform/plcimage/plc_image.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// `planted`: a malformed image lies in the runtime folder; else it is empty.
struct BadImage {
    explicit BadImage(bool planted = true);
    std::string dir = testenv::makeTempDir("badimage");
    std::string runtime = dir + "rt/";
    std::string home = dir + "home/";
    std::string oldRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    std::string name;
    bool exists() const {
        const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    }
    ~BadImage() {
        ::shm_unlink(name.c_str());
        ::setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
    }
    void prepare(QProcess& p) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        env.insert("CORVANE_HOME", QString::fromStdString(home));
        env.insert("CORVANE_UNATTENDED", QString::fromStdString(dir + "answers.txt"));
        env.insert("CORVANE_BOX_LOG", QString::fromStdString(dir + "box.log"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
    }
};

BadImage::BadImage(bool planted) {
    fs::create_directories(runtime);
    fs::create_directories(home);
    fs::permissions(runtime, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    name = plcimage::DefaultImageName();
    std::ofstream(dir + "answers.txt") << "OK\n";
    if (!planted)
        return;
    const int fd = ::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    EXPECT_GE(fd, 0);
    if (fd >= 0) {
        EXPECT_EQ(::ftruncate(fd, 100), 0);  // not the image's size: refused
        ::close(fd);
    }
}

}  // namespace

TEST(ProgramsWithoutTheImage, BitwatchRefusesToStart) {
    BadImage bad;
    QProcess p;
    bad.prepare(p);
    p.start(QString(CORVANE_BINARY_DIR) + "/bin/Bitwatch", {});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    const std::string boxes = readFile(bad.dir + "box.log");
    EXPECT_EQ(boxes.rfind("Bitwatch\tKavlit.dll cannot be loaded", 0), 0u) << boxes;
}

// An empty runtime folder: nobody made the image. The monitor shows one box
// with the reason, ends with exit code 1 and leaves no image behind.
TEST(ProgramsWithoutTheImage, BitwatchWithNoImageRefusesAndMakesNone) {
    BadImage none(false);
    ASSERT_FALSE(none.exists());
    QProcess p;
    none.prepare(p);
    p.start(QString(CORVANE_BINARY_DIR) + "/bin/Bitwatch", {});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    const std::string boxes = readFile(none.dir + "box.log");
    EXPECT_EQ(boxes.rfind("Bitwatch\tKavlit.dll cannot be loaded", 0), 0u) << boxes;
    EXPECT_NE(boxes.find("no such image"), std::string::npos) << boxes;
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), '\n'), 1) << boxes;
    EXPECT_FALSE(none.exists());
}

TEST(ProgramsWithoutTheImage, NerovexReportsAndRunsNoTransfer) {
    BadImage bad;
    QProcess p;
    bad.prepare(p);
    p.start(QString(CORVANE_BINARY_DIR) + "/bin/Nerovex", {});
    ASSERT_TRUE(p.waitForStarted(10000));
    bool asked = false;
    for (int i = 0; i < 200 && !asked; ++i) {
        asked = ipc::requestClose("Nerovex", 1000);
        if (!asked)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(asked);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_NE(readFile(bad.dir + "box.log").find("Kavlit.dll Load Error\tOK"), std::string::npos);
    EXPECT_FALSE(fs::exists(bad.runtime + "cclink-board-151"));
    std::string log;
    for (const auto& e : fs::directory_iterator(bad.home + "CCLinkIELog"))
        log += readFile(e.path().string());
    EXPECT_NE(log.find("  Not Connect(Kavlit)\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Kavlit setup OK"), std::string::npos);
}
