// The real CorvaneRGA program, offscreen, from a program folder or with a
// profile in a folder nobody can write to: a read-only mount in a private
// mount namespace of the program's process, which refuses the superuser as
// well. The operator is told once at start and once at exit, when the
// settings cannot be written back; once at exit for the profile.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/ipc/local_channel.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"

using testsupport::readAll;

namespace {

struct FolderRun {
    std::string dir, home, runtime, boxes, stderrText;
    // What the boxes had shown when the close was asked for; with
    // `awaitBeforeClose`, once it was there (or after 20 s).
    std::string boxesBeforeClose, awaitBeforeClose;
    int exitCode = -1;
};

enum class ReadOnly { Nothing, ProgramFolder, ProfileFolder };

// The box line of a settings file the program could not write.
std::string saveErrorLine(const std::string& path) {
    return "File save error\tFailed to write the settings file " + path +
           ".\\nRead-only file system\\nThe settings of this session are not kept.\t";
}

// Starts the program from the shipped defaults and an empty profile (in a
// folder "profile" of its own; `prepare` changes them first), waits for its
// window, asks it to close and keeps what it showed.
void runProgram(FolderRun& r, ReadOnly readOnly, const std::function<void(FolderRun&)>& prepare = {}) {
    r.dir = testenv::makeTempDir(readOnly != ReadOnly::Nothing ? "ro-folder-e2e" : "rw-folder-e2e");
    r.home = r.dir + "home/";
    r.runtime = r.dir + "rt/";
    testsupport::makeProgramHome(r.home, r.runtime);
    setenv("XDG_RUNTIME_DIR", r.runtime.c_str(), 1);
    std::ofstream(r.dir + "answers.txt") << "";
    const std::string profileFolder = r.dir + "profile";
    ASSERT_TRUE(std::filesystem::create_directories(profileFolder));
    if (prepare)
        prepare(r);
    QProcess p;
    const std::string folder =
        readOnly == ReadOnly::ProfileFolder ? profileFolder : r.home.substr(0, r.home.size() - 1);
    QProcessEnvironment env = testsupport::programEnvironment(r.dir, r.home, r.runtime, "");
    env.insert("CORVANE_PROFILE", QString::fromStdString(profileFolder + "/profile.ini"));
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QString::fromStdString(r.dir + "stdout.txt"));
    p.setStandardErrorFile(QString::fromStdString(r.dir + "stderr.txt"));
    testsupport::startThrough(p,
                              readOnly != ReadOnly::Nothing ? testsupport::readOnlyFolderCommand(folder) : QStringList{},
                              QString::fromStdString(testsupport::binDir() + "CorvaneRGA"), {"-nologo"});
    ASSERT_TRUE(p.waitForStarted(10000));
    const bool up = testsupport::waitFor([] { return ipc::isPresent("CorvaneRGA", 500); }, std::chrono::seconds(60));
    if (!up) {
        p.kill();
        p.waitForFinished(10000);
        FAIL() << "the program did not come up: " << readAll(r.dir + "stderr.txt");
    }
    if (!r.awaitBeforeClose.empty())
        testsupport::waitFor([&] { return readAll(r.dir + "box.log").find(r.awaitBeforeClose) != std::string::npos; },
                             std::chrono::seconds(20));
    r.boxesBeforeClose = readAll(r.dir + "box.log");
    EXPECT_TRUE(ipc::requestClose("CorvaneRGA"));
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(10000);
        FAIL() << "the program did not end";
    }
    r.exitCode = p.exitCode();
    r.stderrText = readAll(r.dir + "stderr.txt");
    r.boxes = readAll(r.dir + "box.log");
}

TEST(ProgramReadOnlyFolderE2E, OneBoxAtStartAndOneAtExit) {
    FolderRun r;
    ASSERT_NO_FATAL_FAILURE(runProgram(r, ReadOnly::ProgramFolder));
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    // The folder really was read-only for the program.
    EXPECT_NE(r.stderrText.find("could not write"), std::string::npos) << r.stderrText;
    EXPECT_EQ(testsupport::countLinesStartingWith(r.boxes, "Program folder error\tThe program folder cannot be written.\\nSettings, logs "
                                  "and automatically saved data will not be kept.\t"),
              1)
        << r.boxes;
    EXPECT_EQ(testsupport::countLinesStartingWith(r.boxes, saveErrorLine(r.home + "CorvaneRGA.INI")), 1) << r.boxes;
    EXPECT_EQ(testsupport::countLinesStartingWith(r.boxes, ""), 2) << r.boxes;  // nothing else
}

// A missing gas-name file is rebuilt at the start and written at once; in a
// folder nobody can write to, that write is told, with the file's name.
TEST(ProgramReadOnlyFolderE2E, TheGasNameFileRebuiltAtTheStartIsNamed) {
    FolderRun r;
    ASSERT_NO_FATAL_FAILURE(
        runProgram(r, ReadOnly::ProgramFolder, [](FolderRun& f) { std::filesystem::remove(f.home + "GasName.fil"); }));
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(testsupport::countLinesStartingWith(r.boxes, saveErrorLine(r.home + "GasName.fil")), 1) << r.boxes;
    EXPECT_EQ(testsupport::countLinesStartingWith(r.boxes, saveErrorLine(r.home + "CorvaneRGA.INI")), 1) << r.boxes;
    EXPECT_EQ(testsupport::countLinesStartingWith(r.boxes, "File save error\t"), 2) << r.boxes;
}

TEST(ProgramReadOnlyFolderE2E, AWritableFolderShowsNeither) {
    FolderRun r;
    ASSERT_NO_FATAL_FAILURE(runProgram(r, ReadOnly::Nothing));
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.boxes, "");
    EXPECT_TRUE(std::filesystem::exists(r.dir + "profile/profile.ini"));
}

// A profile whose folder cannot be written: the session's settings are lost,
// and the operator is told so once, at exit, with the profile's name.
TEST(ProgramReadOnlyFolderE2E, AProfileThatCannotBeWrittenIsNamedOnceAtExit) {
    FolderRun r;
    ASSERT_NO_FATAL_FAILURE(runProgram(r, ReadOnly::ProfileFolder));
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_FALSE(std::filesystem::exists(r.dir + "profile/profile.ini"));
    EXPECT_EQ(testsupport::countLinesStartingWith(r.boxes, saveErrorLine(r.dir + "profile/profile.ini")), 1) << r.boxes;
    EXPECT_EQ(testsupport::countLinesStartingWith(r.boxes, ""), 1) << r.boxes;  // nothing else
}

// A clear password found in the profile at the start is replaced by its
// hash at once; a profile that cannot be written is told then (the clear
// text stays on the disk), and not again at the exit.
TEST(ProgramReadOnlyFolderE2E, AClearPasswordThatCannotBeReplacedIsToldAtTheStart) {
    FolderRun r;
    r.awaitBeforeClose = "File save error";
    ASSERT_NO_FATAL_FAILURE(runProgram(r, ReadOnly::ProfileFolder, [](FolderRun& f) {
        std::ofstream(f.dir + "profile/profile.ini") << "[General]\r\nPassword=s:Harbour9\r\n";
    }));
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const std::string line = saveErrorLine(r.dir + "profile/profile.ini");
    EXPECT_EQ(testsupport::countLinesStartingWith(r.boxesBeforeClose, line), 1) << r.boxesBeforeClose;
    EXPECT_EQ(testsupport::countLinesStartingWith(r.boxes, line), 1) << r.boxes;
    EXPECT_EQ(testsupport::countLinesStartingWith(r.boxes, ""), 1) << r.boxes;  // nothing else
    EXPECT_NE(r.stderrText.find("could not write " + r.dir + "profile/profile.ini"), std::string::npos) << r.stderrText;
}

}  // namespace
