// The stop: in mid-cycle by a close request, and by SIGTERM, the journal's
// close follows the last write and nothing calls the image after its close.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "bridge/cclink_board.h"
#include "bridge/nerovex_app.h"
#include "bridge/nerovex_dlg.h"
#include "platform/ipc/local_channel.h"
#include "platform/plcimage/plc_image.h"
#include "platform/ui/prompts.h"
#include "tests/bridge/fake_image.h"
#include "tests/support/test_env.h"

using namespace bridge;
namespace fs = std::filesystem;

namespace {

// Keeps the second word of each journal line, the call's name, so "12 write 24 100 800 0" gives
// "write". The folder must end in a slash because the file name is appended as it is. A missing
// journal gives an empty list, which lets a caller poll before the board has written anything.
std::vector<std::string> journalCalls(const std::string& folder) {
    std::vector<std::string> out;
    std::ifstream in(folder + "journal");
    std::string l;
    while (std::getline(in, l)) {
        std::istringstream words(l);
        std::string ms, call;
        words >> ms >> call;
        out.push_back(call);
    }
    return out;
}

// A board that asks for the stop from another thread in the middle of a
// cycle (at its first "W" write) and lets the request land before going on.
class StoppingBoard final : public ICcLinkBoard {
public:
    explicit StoppingBoard(const std::string& folder) : inner_(folder) {}
    // Runs on stopper_, not on the thread that is writing: a stop that waits for the cycle to end
    // could never return if the cycle itself had called it.
    std::function<void()> onMidCycle;
    int Open(std::uint32_t c, int m, std::int32_t* p) override { return inner_.Open(c, m, p); }
    int Reset(std::int32_t p) override { return inner_.Reset(p); }
    int WriteDevice(std::int32_t p, int n, int s, int code, int num, std::int32_t* size, const void* d) override {
        const int r = inner_.WriteDevice(p, n, s, code, num, size, d);
        // The code is tested before the exchange, so bit-block writes leave the flag alone and the
        // first W write takes it. Later W writes find it true and pass straight through.
        if (code == kDevW && !fired_.exchange(true) && onMidCycle) {
            stopper_ = std::thread(onMidCycle);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return r;
    }
    int ReadLeds(std::int32_t p, std::uint16_t* w) override { return inner_.ReadLeds(p, w); }
    int Close(std::int32_t p) override {
        // Checked inside the call, since the order of the two closes could no longer be told once
        // both are done.
        EXPECT_TRUE(fakeimage::closed()) << "the board closes after the image";
        return inner_.Close(p);
    }
    ~StoppingBoard() override {
        // Destroying a joinable std::thread terminates the program, so a test that leaves early
        // through an ASSERT still needs this join.
        if (stopper_.joinable())
            stopper_.join();
    }
    // Public so that the test can join it while the object used by onMidCycle still exists.
    std::thread stopper_;

private:
    FolderBoard inner_;
    std::atomic<bool> fired_{false};
};

}  // namespace

TEST(BridgeStop, CloseRequestInMidCycleJoinsBeforeTheImageAndBoardClose) {
    fakeimage::reset();
    const std::string dir = testenv::makeTempDir("stop");
    // The two chamber names are what enables sensors 1 and 2; addresses alone would leave them
    // off.
    std::ofstream(dir + "PLCIF.INI") << "[ChamberName]\nChamberName1=A\nChamberName2=B\n"
                                        "[AddressSensor1]\nBaseAddress=100\n[AddressSensor2]\nBaseAddress=200\n";
    std::ofstream(dir + "CCLINK_PARAM.INI") << "[AddressSensor1]\nMassAddress=1\nLifetime=2\n"
                                               "[AddressSensor2]\nMassAddress=3\nLifetime=4\n";
    // The word at a sensor's base address is its first mass number. With 0 there the lifetime
    // write is left out, and the count of six below would not be reached.
    fakeimage::put(100, 1);
    fakeimage::put(200, 1);
    plcimage::TableBinder binder;
    fakeimage::fill(binder);
    StoppingBoard board(dir + "board/");
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    {
        NerovexApp app(board, binder, dir);
        // The lambda holds a reference to app, so the thread that runs it must end before the
        // inner scope does.
        board.onMidCycle = [&app] { app.Exit(); };
        app.Start();
        ASSERT_TRUE(app.libraryBound());
        EXPECT_EQ(fakeimage::opens().load(), 1);
        // Waits at most about 4 seconds (200 times 20 ms), so a stop that never comes fails the
        // checks below instead of hanging.
        for (int i = 0; i < 200 && !fakeimage::closed(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The image closes before the board, so Exit may still be at work when the loop ends.
        // Joining here keeps app alive until it returns.
        if (board.stopper_.joinable())
            board.stopper_.join();
    }
    EXPECT_TRUE(fakeimage::closed());
    EXPECT_EQ(fakeimage::callsAfterClose().load(), 0);
    const auto calls = journalCalls(dir + "board/");
    // Also guards the index size() - 2 used below.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.back(), "close");
    // The cycle under way was finished: both sensors' blocks, checks and lifetimes.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "write"), 6);
    // With a mass number present the cycle ends with the lifetime write, so that write stands
    // right before the close.
    EXPECT_EQ(calls[calls.size() - 2], "write");
    // The backend is held by pointer and prompts is a local, so it is taken out before the test
    // returns.
    plat::ui::SetPromptBackend(nullptr);
}

namespace {

// Runs the built program with its own home and runtime folders. Image, channel and board folder
// follow from the runtime folder, so each run is separate from the others.
struct BridgeProcess {
    std::string home = testenv::makeTempDir("nerovex");
    std::string runtime = testenv::makeTempDir("rt");
    QProcess p;

    BridgeProcess() {
        ::chmod(runtime.c_str(), 0700);
        std::ofstream(home + "PLCIF.INI") << "[ChamberName]\nChamberName1=A\n[AddressSensor1]\nBaseAddress=100\n";
        // The channel number becomes part of the board folder's name, which board() below repeats:
        // 77 gives "cclink-board-77/".
        std::ofstream(home + "CCLINK_PARAM.INI") << "[Setting Parameter]\nChannel=77\n[AddressSensor1]\nMassAddress=5\n";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVANE_HOME", QString::fromStdString(home));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The child must not depend on a value inherited from whoever started the tests.
        env.remove("CORVANE_UNATTENDED");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QString(CORVANE_BINARY_DIR) + "/bin/Nerovex", {});
    }
    // The bridge opened the PLC image named after its runtime folder, which
    // lives on in shared memory until its name is removed.
    ~BridgeProcess() {
        // Reached with a live process when an ASSERT ended the test before the stop.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
        // Copied into a string first, because setenv may invalidate the pointer getenv returned.
        const std::string old = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // The default name is worked out in this process, so the child's runtime folder has to be
        // in the environment during the call.
        plcimage::Image::Remove(plcimage::DefaultImageName(), nullptr);
        ::setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
    }
    std::string board() const { return runtime + "cclink-board-77/"; }
    // Polls for about 10 seconds (400 times 25 ms) and counts from the start of the journal, not
    // from the time of the call.
    bool waitForWrites(int n) {
        for (int i = 0; i < 400; ++i) {
            const auto c = journalCalls(board());
            if (std::count(c.begin(), c.end(), "write") >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
};

}  // namespace

TEST(BridgeStop, SigtermAndPresenceCloseEndTheProgramInOrder) {
    for (bool bySignal : {true, false}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "close request");
        BridgeProcess b;
        ASSERT_TRUE(b.p.waitForStarted(10000));
        // One sensor makes at most three writes in a cycle, so the fourth shows that a second
        // cycle has begun.
        ASSERT_TRUE(b.waitForWrites(4));
        if (bySignal) {
            b.p.terminate();
        } else {
            // The bridge's channel is named after its runtime folder.
            const std::string old = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
            ::setenv("XDG_RUNTIME_DIR", b.runtime.c_str(), 1);
            bool asked = false;
            for (int i = 0; i < 100 && !asked; ++i) {
                // Repeated until accepted, since one unanswered request does not yet mean failure.
                asked = ipc::requestClose("Nerovex", 2000);
                if (!asked)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            EXPECT_TRUE(asked);
            ::setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
        }
        ASSERT_TRUE(b.p.waitForFinished(20000));
        // A process that SIGTERM itself had killed would report CrashExit, so this shows the
        // signal was handled.
        EXPECT_EQ(b.p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(b.p.exitCode(), 0);
        const auto calls = journalCalls(b.board());
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "close");
        // The test puts no mass number into this image, so the cycle ends with the LED check and
        // not with a lifetime write.
        EXPECT_EQ(calls[calls.size() - 2], "leds");  // the last cycle ended whole
    }
}

TEST(BridgeStop, EnterAndEscEndTheWindow) {
    fakeimage::reset();
    for (auto key : {Qt::Key_Return, Qt::Key_Escape}) {
        // The folder holds no settings files, so no sensor is enabled and the keys alone are
        // tested.
        const std::string dir = testenv::makeTempDir("keys");
        plcimage::TableBinder binder;
        fakeimage::fill(binder);
        FolderBoard board(dir + "board/");
        NerovexApp app(board, binder, dir);
        app.Start();
        NerovexDlg dlg(app, "Nerovex");
        ASSERT_TRUE(dlg.Create(nullptr, false));
        dlg.show();
        QTest::keyClick(&dlg, key);
        EXPECT_TRUE(dlg.HasEnded()) << key;
        EXPECT_FALSE(dlg.isVisible());
        app.Exit();
        EXPECT_EQ(fakeimage::callsAfterClose().load(), 0);
        // The fake image is shared by the whole test program; its closed state must not reach the
        // next key's round.
        fakeimage::reset();
    }
}
