// The real CorvaneRGA program, offscreen, measuring Analog sweeps with the
// shipped Analog recipe against the simulated unit in this process, while
// its data file meets a full disk: once the first sweep is saved the
// process may no longer make any file larger (RLIMIT_FSIZE, with SIGXFSZ
// ignored, as a full file system refuses the write). The operator hears of
// it once, the measurement goes on, the file stays readable, and with room
// again the next sweep is kept.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/varnix_doc.h"
#include "platform/ipc/local_channel.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tools/sensorsim/sim_engine.h"

namespace fs = std::filesystem;

using testsupport::readAll;

namespace {

std::vector<std::string> analogFiles(const std::string& dir) {
    std::vector<std::string> out;
    if (!fs::is_directory(dir))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".kza")
            out.push_back(e.path().string());
    return out;
}

bool setFileSizeLimit(pid_t pid, rlim_t limit) {
    struct rlimit now{};
    if (prlimit(pid, RLIMIT_FSIZE, nullptr, &now) != 0)
        return false;
    now.rlim_cur = limit;
    return prlimit(pid, RLIMIT_FSIZE, &now, nullptr) == 0;
}

TEST(ProgramFullDiskE2E, AFailedSweepAppendIsReportedOnceAndTheFileStaysReadable) {
    const std::string dir = testenv::makeTempDir("full-disk-e2e");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // Sensor 1 connected at start with the shipped TVL100M Analog recipe,
    // measuring at once.
    std::ofstream(dir + "profile.ini") << "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:63\nStart=i:2\n";
    std::ofstream(dir + "answers.txt") << "";
    sensorsim::SimEngine sim;
    const std::string ports = testsupport::startSimOnFreePorts(sim, 1, 7);
    ASSERT_FALSE(ports.empty());
    testsupport::giveSensorType(sim, 1, "TVL100M,1,1,100,0,1,10,800,20,1500,1,2,0,1,70,70,0,1,60");

    QProcess p;
    // The limit itself is set later, on the running program.
    p.setChildProcessModifier([] { ::signal(SIGXFSZ, SIG_IGN); });
    ASSERT_TRUE(testsupport::startMainProgram(p, testsupport::programEnvironment(dir, home, runtime, ports)));
    const pid_t pid = static_cast<pid_t>(p.processId());
    struct Stop {
        QProcess& p;
        ~Stop() {
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished(10000);
            }
        }
    } stop{p};
    auto wait = [](auto pred, int seconds) { return testsupport::waitFor(pred, std::chrono::seconds(seconds)); };
    const std::string boxLog = dir + "box.log";

    // The first sweep is saved whole.
    ASSERT_TRUE(wait([&] { return analogFiles(home + "S1").size() == 1; }, 180)) << readAll(boxLog);
    const std::string file = analogFiles(home + "S1")[0];
    const auto firstSize = fs::file_size(file);
    ASSERT_GT(firstSize, 0u);

    // From now on no file may grow: the next sweeps do not fit.
    ASSERT_TRUE(setFileSizeLimit(pid, firstSize + 16)) << std::strerror(errno);
    auto saveErrors = [&] { return testsupport::countLinesStartingWith(readAll(boxLog), "File save error\tFailed to save the data file " + file); };
    ASSERT_TRUE(wait([&] { return saveErrors() >= 1; }, 180)) << readAll(boxLog);
    // Measuring goes on: more sweeps come and fail, without another box.
    long repliesThen = 0;
    sim.withSensor(1, [&](sensorsim::SimSensor& s) { repliesThen = s.state().totalDataReplies; });
    ASSERT_TRUE(wait([&] {
        long now = 0;
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { now = s.state().totalDataReplies; });
        return now >= repliesThen + 300;  // three more sweeps of 100 replies
    }, 180));
    EXPECT_EQ(saveErrors(), 1) << readAll(boxLog);
    EXPECT_EQ(fs::file_size(file), firstSize);
    {
        CVarnixMVXDoc back;
        ASSERT_TRUE(back.OnOpenDocument(file)) << back.LastReadError();
        EXPECT_EQ(back.AnalogBlocks.size(), 1u);
    }

    // With room again the next sweep is appended.
    ASSERT_TRUE(setFileSizeLimit(pid, RLIM_INFINITY));
    ASSERT_TRUE(wait([&] { return fs::file_size(file) > firstSize; }, 180));
    EXPECT_TRUE(ipc::requestClose("CorvaneRGA"));
    ASSERT_TRUE(p.waitForFinished(60000));
    sim.stop();
    EXPECT_EQ(saveErrors(), 1) << readAll(boxLog);
    CVarnixMVXDoc back;
    ASSERT_TRUE(back.OnOpenDocument(file)) << back.LastReadError();
    EXPECT_GE(back.AnalogBlocks.size(), 2u);
}

}  // namespace
