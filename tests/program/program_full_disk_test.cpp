// The program's Analog measurement on a full disk, inside this process: the
// shipped TVL100M with the shipped Analog recipe against the simulated unit,
// its sweeps saved automatically while no file may grow any more
// (RLIMIT_FSIZE, with SIGXFSZ ignored, as a full file system refuses the
// write). The box that tells of it may stay open as long as the operator
// likes: the measurement goes on meanwhile, and one box tells of a whole run.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/varnix_doc.h"
#include "platform/ui/prompts.h"
#include "sensorwindow/child_frame.h"
#include "tests/support/program_fixture.h"
#include "tests/support/ui_test_util.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSaveError = "File save error";

// Boxes answered from the script; a "File save error" box stays open, its
// own event loop running as under a real box, until `release` says so.
class HeldSaveBoxes final : public plat::ui::PromptBackend {
public:
    explicit HeldSaveBoxes(plat::ui::ScriptedBackend& script) : script_(script) {}
    int ShowBox(const plat::ui::BoxRequest& r) override {
        if (r.caption == kSaveError && release) {
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (release()) loop.quit();
            });
            QTimer::singleShot(150000, &loop, &QEventLoop::quit);
            poll.start(50);
            loop.exec();
            releasedInTime = release();
        }
        return script_.ShowBox(r);
    }
    std::optional<int> AnswerDialog(QDialog& d, int id) override { return script_.AnswerDialog(d, id); }
    plat::ui::ChooserResult Choose(const plat::ui::ChooserRequest& r) override { return script_.Choose(r); }
    bool CtrlHeld() override { return script_.CtrlHeld(); }
    // Empty: the box is answered at once.
    std::function<bool()> release;
    bool releasedInTime = false;

private:
    plat::ui::ScriptedBackend& script_;
};

// No file of this process may grow past `bytes` while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        set(bytes);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, SIG_DFL);
    }
    bool set(rlim_t bytes) {
        struct rlimit now = old_;
        now.rlim_cur = bytes;
        return ::setrlimit(RLIMIT_FSIZE, &now) == 0;
    }
    bool lift() { return ::setrlimit(RLIMIT_FSIZE, &old_) == 0; }

private:
    struct rlimit old_{};
};

class AnalogFullDisk : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(useShippedFolder("analog-full-disk"));
        app.Sensor[1].SaveFolder = dir + "data/";
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir));
        useSensor(1, 0, kAnalogRecipe);
        ASSERT_NO_FATAL_FAILURE(connectActiveSensor1(1, 7));
        ASSERT_EQ(window(1)->Document().MeasurementMode, 3);
        plat::ui::SetPromptBackend(&held);
    }
    void TearDown() override {
        plat::ui::SetPromptBackend(&prompts);
        SimProgramFixture::TearDown();
    }
    void startMeasuring() {
        ASSERT_TRUE(switchOn(window(1)));
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    }
    std::vector<std::string> analogFiles() {
        std::vector<std::string> out;
        if (fs::is_directory(dir + "data"))
            for (const auto& e : fs::directory_iterator(dir + "data"))
                if (e.path().extension() == ".kza") out.push_back(e.path().string());
        return out;
    }
    long replies() {
        long v = 0;
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { v = s.state().totalDataReplies; });
        return v;
    }
    int saveErrors() {
        int k = 0;
        for (const auto& b : boxes())
            k += b.caption == kSaveError;
        return k;
    }
    static constexpr int kAnalogRecipe = 63;
    static constexpr long kSweep = 100;   // replies of one sweep
    HeldSaveBoxes held{prompts};
};

// While the box stands open the unit is asked on: three more sweeps come,
// and once the disk has room again the next sweep is appended, the box
// still open. No second box follows.
TEST_F(AnalogFullDisk, TheBoxLeftOpenHoldsNoSweep) {
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    ASSERT_TRUE(waitFor([&] { return analogFiles().size() == 1; }, 240000));
    const std::string file = analogFiles()[0];
    const auto saved = fs::file_size(file);
    FileSizeLimit limit(saved + 16);
    long repliesAtBox = -1;
    bool grewInBox = false;
    held.release = [&] {
        if (repliesAtBox < 0) repliesAtBox = replies();
        if (replies() < repliesAtBox + 3 * kSweep) return false;
        limit.lift();
        grewInBox = fs::file_size(file) > saved;
        return grewInBox;
    };
    ASSERT_TRUE(waitFor([&] { return saveErrors() >= 1; }, 240000));
    EXPECT_TRUE(held.releasedInTime) << "replies while the box was open: " << replies() - repliesAtBox;
    EXPECT_TRUE(grewInBox);
    const long after = replies();
    ASSERT_TRUE(waitFor([&] { return replies() >= after + 2 * kSweep; }, 240000));
    EXPECT_EQ(saveErrors(), 1);
}

// A disk full before the run's first sweep: the file is never made, each
// sweep tries again, and the run shows one box.
TEST_F(AnalogFullDisk, ARunOnAFullDiskFromTheStartShowsOneBox) {
    FileSizeLimit limit(4096);
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    ASSERT_TRUE(waitFor([&] { return saveErrors() >= 1; }, 240000));
    const long first = replies();
    ASSERT_TRUE(waitFor([&] { return replies() >= first + 3 * kSweep; }, 240000));
    EXPECT_EQ(saveErrors(), 1);
    EXPECT_TRUE(analogFiles().empty());
    // With room again the next sweep makes the file whole.
    limit.lift();
    ASSERT_TRUE(waitFor([&] { return analogFiles().size() == 1; }, 240000));
    EXPECT_EQ(saveErrors(), 1);
}

}  // namespace
