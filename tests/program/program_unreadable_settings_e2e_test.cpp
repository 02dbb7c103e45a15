// The real CorvaneRGA program, offscreen, run by an ordinary account
// (nobody) on settings files that the superuser wrote owner-only: the
// profile and the gas-name file exist but cannot be read. Each is told once
// with its name and the reason, the session runs on the defaults, and
// neither file is replaced, at the start or at the exit.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/text_file.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"

using testsupport::readAll;

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

// The box line telling that `path` cannot be read.
std::string unreadableLine(const std::string& path) {
    return "File read error\tThe settings file " + path +
           " cannot be read.\\nPermission denied\\nThe defaults are used in this session, and the file is not "
           "replaced.\t";
}

// Every folder and file under `top` open to everybody, so that the ordinary
// account can run the program there.
void openToEverybody(const std::string& top) {
    fs::permissions(top, fs::perms::all);
    for (const auto& e : fs::recursive_directory_iterator(top))
        fs::permissions(e.path(), e.is_directory() ? fs::perms::all
                                                   : fs::perms::owner_read | fs::perms::owner_write |
                                                         fs::perms::group_read | fs::perms::group_write |
                                                         fs::perms::others_read | fs::perms::others_write);
}

// A file of the superuser that only it may read.
void ownerOnly(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(plat::writeFileAtomic(path, bytes));
    ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
}

TEST(ProgramUnreadableSettingsE2E, ToldOnceAndNeverReplaced) {
    ASSERT_EQ(::geteuid(), 0u) << "the test makes the files as the superuser and runs the program as nobody";
    // The test root is the superuser's own: let the ordinary account through.
    ASSERT_EQ(::chmod(testenv::root().c_str(), 0711), 0);
    const std::string dir = testenv::makeTempDir("unreadable-e2e");
    const std::string home = dir + "home/", runtime = dir + "rt/", profileFolder = dir + "profile/";
    testsupport::makeProgramHome(home, runtime);
    fs::create_directories(profileFolder);
    std::ofstream(dir + "answers.txt") << "";
    openToEverybody(dir);
    ASSERT_EQ(::chown(runtime.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);

    const std::string profile = profileFolder + "profile.ini", gasNames = home + "GasName.fil";
    const std::string profileBytes = "[Sensor1]\r\nCheck=i:0\r\nType=i:0\r\nRecipe=i:60\r\n\r\n[Kept]\r\nMark=s:root\r\n";
    const std::string gasBytes = readAll(gasNames);
    ASSERT_FALSE(gasBytes.empty());
    ASSERT_NO_FATAL_FAILURE(ownerOnly(profile, profileBytes));
    ASSERT_NO_FATAL_FAILURE(ownerOnly(gasNames, gasBytes));

    QProcessEnvironment env = testsupport::programEnvironment(dir, home, runtime, "");
    env.insert("CORVANE_PROFILE", QString::fromStdString(profile));
    env.insert("HOME", QString::fromStdString(dir));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QString::fromStdString(dir + "stdout.txt"));
    p.setStandardErrorFile(QString::fromStdString(dir + "stderr.txt"));
    testsupport::startThrough(p, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
                              QString::fromStdString(testsupport::binDir() + "CorvaneRGA"), {"-nologo"});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Both told at the start; then a termination, which closes the program
    // as its close box would, writes back what it writes at the exit.
    const bool told = testsupport::waitFor(
        [&] {
            const std::string b = readAll(dir + "box.log");
            return b.find(unreadableLine(profile)) != std::string::npos &&
                   b.find(unreadableLine(gasNames)) != std::string::npos;
        },
        std::chrono::seconds(60));
    p.terminate();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(10000);
        FAIL() << "the program did not end";
    }
    EXPECT_TRUE(told) << readAll(dir + "stderr.txt");
    const std::string boxes = readAll(dir + "box.log"), errors = readAll(dir + "stderr.txt");
    EXPECT_EQ(p.exitCode(), 0) << errors;
    EXPECT_EQ(testsupport::countLinesStartingWith(boxes, unreadableLine(profile)), 1) << boxes;
    EXPECT_EQ(testsupport::countLinesStartingWith(boxes, unreadableLine(gasNames)), 1) << boxes;
    EXPECT_EQ(boxes.find("GasName.fil is not found"), std::string::npos) << boxes;
    EXPECT_EQ(boxes.find("File save error\tFailed to write the settings file " + profile), std::string::npos)
        << boxes;
    // Both as the superuser left them.
    EXPECT_TRUE(readAll(profile) == profileBytes) << "the profile was replaced";
    EXPECT_TRUE(readAll(gasNames) == gasBytes) << "the gas-name file was replaced";
    struct stat st {};
    ASSERT_EQ(::stat(profile.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
}

}  // namespace
