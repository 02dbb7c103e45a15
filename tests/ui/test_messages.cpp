// Posted and sent messages, window timers and pumping while waiting.
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/ui/messages.h"

using namespace plat::ui;

namespace {

constexpr UINT WM_SAMPLE = WM_USER + 1;

class Target : public QWidget, public MessageTarget {
public:
    Target() { OnMessage(WM_SAMPLE, &Target::OnSample); }
    std::vector<std::pair<WPARAM, LPARAM>> received;
    std::map<UINT, int> ticks;
    std::vector<std::uint32_t> tickTimes;

protected:
    LRESULT OnSample(WPARAM w, LPARAM l) {
        received.emplace_back(w, l);
        return LRESULT(w + l);
    }
    void OnTimer(UINT id) override {
        ++ticks[id];
        tickTimes.push_back(plat::clock().tickMs());
    }
};

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override { plat::setClock(&clock); }
    void TearDown() override { plat::setClock(nullptr); }
    plat::ManualClock clock{1704164645, 1000};
};

}  // namespace

TEST_F(MessagesTest, PostsFromEightThreadsArriveInOrderPerSender) {
    Target t;
    constexpr int kThreads = 8, kEach = 200;
    std::vector<std::thread> threads;
    for (int s = 0; s < kThreads; ++s)
        threads.emplace_back([&, s] {
            for (int i = 0; i < kEach; ++i)
                ASSERT_TRUE(PostMessage(t.GetSafeHwnd(), WM_SAMPLE, WPARAM(s), LPARAM(i)));
        });
    for (auto& th : threads)
        th.join();
    PumpMessagesOnce();
    ASSERT_EQ(t.received.size(), size_t(kThreads * kEach));
    std::vector<LPARAM> next(kThreads, 0);
    for (auto [sender, seq] : t.received) {
        EXPECT_EQ(seq, next[sender]) << "sender " << sender;
        next[sender] = seq + 1;
    }
}

TEST_F(MessagesTest, MessagesToAGoneWindowAreDropped) {
    WindowHandle h;
    {
        auto* t = new Target();
        h = t->GetSafeHwnd();
        ASSERT_TRUE(PostMessage(h, WM_SAMPLE, 1, 1));
        delete t;  // the queued message goes with it
    }
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, WM_SAMPLE, 2, 2));
    EXPECT_EQ(SendMessage(h, WM_SAMPLE, 2, 2), 0);
    PumpMessagesOnce();  // nothing to deliver, nothing crashes
}

TEST_F(MessagesTest, SendRunsOnTheGuiThreadAndReturnsTheResult) {
    Target t;
    EXPECT_EQ(t.SendMessage(WM_SAMPLE, 2, 3), 5);
    std::atomic<LRESULT> fromWorker{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        fromWorker = SendMessage(t.GetSafeHwnd(), WM_SAMPLE, 10, 20);
        done = true;
    });
    while (!done)
        PumpMessagesOnce();
    worker.join();
    EXPECT_EQ(fromWorker, 30);
    EXPECT_EQ(t.received.size(), 2u);
}

TEST_F(MessagesTest, TenMsTimerFiresDuringFiftyMsPump) {
    Target t;
    t.SetTimer(7, 10);
    PumpMessagesFor(50);
    EXPECT_EQ(t.ticks[7], 5);
    EXPECT_EQ(t.tickTimes, (std::vector<std::uint32_t>{1010, 1020, 1030, 1040, 1050}));
    EXPECT_EQ(clock.tickMs(), 1050u);
}

TEST_F(MessagesTest, ArmingAnIdAgainReplacesIt) {
    Target t;
    t.SetTimer(1, 10);
    t.SetTimer(1, 30);  // replaces, does not add a second timer
    PumpMessagesFor(60);
    EXPECT_EQ(t.ticks[1], 2);
    EXPECT_TRUE(t.KillTimer(1));
    EXPECT_FALSE(t.HasTimer(1));
    PumpMessagesFor(100);
    EXPECT_EQ(t.ticks[1], 2);
    EXPECT_FALSE(t.KillTimer(1));
}

TEST_F(MessagesTest, TimersOfDifferentIdsAndWindowsAreIndependent) {
    Target a, b;
    a.SetTimer(1, 20);
    a.SetTimer(2, 25);
    b.SetTimer(1, 40);
    PumpMessagesFor(100);
    EXPECT_EQ(a.ticks[1], 5);
    EXPECT_EQ(a.ticks[2], 4);
    EXPECT_EQ(b.ticks[1], 2);
}

TEST_F(MessagesTest, ATimerHandlerMayDestroyAnotherWindow) {
    auto* victim = new Target();
    victim->SetTimer(1, 10);
    struct Killer : Target {
        Target** victim = nullptr;
        void OnTimer(UINT) override {
            delete *victim;
            *victim = nullptr;
        }
    } killer;
    killer.victim = &victim;
    killer.SetTimer(1, 10);
    PumpMessagesFor(30);  // both due at once: the deleted one never fires
    EXPECT_EQ(victim, nullptr);
}

TEST_F(MessagesTest, PumpOnAWorkerIsAPlainSleep) {
    std::thread worker([] { PumpMessagesFor(40); });
    worker.join();
    EXPECT_EQ(clock.tickMs(), 1040u);
}

// A timer handler that opens a box runs a nested loop for as long as the box
// is up; the timers are driven by the event loop itself here (no pumping by
// the test), as in the running program.
TEST(TimersUnderNestedLoops, KeepFiringWhileAHandlersBoxIsUp) {
    struct Poller : Target {
        int boxes = 0, ticksDuringBox = 0;
        bool inBox = false;
        void OnTimer(UINT id) override {
            Target::OnTimer(id);
            if (inBox) {
                ++ticksDuringBox;
                return;
            }
            if (boxes > 0)
                return;
            ++boxes;
            inBox = true;
            QEventLoop box;  // what a message box does while it waits for a person
            QTimer::singleShot(400, &box, &QEventLoop::quit);
            box.exec();
            inBox = false;
        }
    } poller;
    Target other;
    poller.SetTimer(1, 20);
    other.SetTimer(2, 20);
    QEventLoop run;
    QTimer::singleShot(500, &run, &QEventLoop::quit);
    run.exec();
    poller.KillTimer(1);
    other.KillTimer(2);
    ASSERT_EQ(poller.boxes, 1);
    // About 20 each in the 400 ms box; a loaded machine may lose some.
    EXPECT_GE(other.ticks[2], 8) << "another window's timer stopped under the box";
    EXPECT_GE(poller.ticksDuringBox, 6) << "the polling timer stopped under its own box";
}

// A data race before the timer list was guarded: seen by the thread sanitizer
// (CORVANE_TSAN).
TEST_F(MessagesTest, HasTimerMayAskFromAnotherThread) {
    Target t;
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0};
    std::thread asker([&] {
        while (!stop)
            seen += t.HasTimer(1) ? 1 : 0;
    });
    for (int round = 0; round < 200; ++round) {
        for (UINT id = 1; id <= 40; ++id)
            t.SetTimer(id, 10 + id);
        for (UINT id = 2; id <= 40; ++id)
            t.KillTimer(id);
    }
    stop = true;
    asker.join();
    EXPECT_TRUE(t.HasTimer(1));
}

TEST(RegisteredMessages, SameNameSameNumber) {
    const UINT a = RegisterWindowMessage("IDC_IPEDIT");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("IDC_IPEDIT"), a);
    EXPECT_NE(RegisterWindowMessage("OTHER"), a);
}

TEST_F(MessagesTest, PostingWhileWindowsComeAndGoIsSafe) {
    // A worker keeps posting to whatever window the GUI thread has now; the
    // GUI thread creates and destroys windows meanwhile. Nothing may reach a
    // freed window (the sanitiser build checks).
    std::atomic<std::uint32_t> current{0};
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    std::thread worker([&] {
        while (!stop)
            if (PostMessage(WindowHandle{current.load()}, WM_SAMPLE, 1, 2))
                ++accepted;
    });
    int delivered = 0;
    for (int round = 0; round < 200; ++round) {
        auto* t = new Target();
        current = t->GetSafeHwnd().value;
        PumpMessagesOnce();
        delivered += int(t->received.size());
        current = 0;
        delete t;
    }
    stop = true;
    worker.join();
    PumpMessagesOnce();
    EXPECT_LE(delivered, accepted.load());
}

// On the system clock the event loop alone drives the timers: arming and
// killing later timers again and again leaves the earliest on time, an
// earlier one moves the wake-up forward, and killing the earliest hands it
// to the next. Each timer here is a one-shot re-armed by nobody.
TEST(WindowTimersOnTheSystemClock, EarliestKeepsItsTimeWhateverIsArmedLater) {
    struct OneShot : QWidget, MessageTarget {
        std::vector<std::pair<UINT, std::uint32_t>> fired;
        void OnTimer(UINT id) override {
            KillTimer(id);
            fired.emplace_back(id, plat::clock().tickMs());
        }
    };
    plat::setClock(nullptr);
    OneShot w;
    const std::uint32_t t0 = plat::clock().tickMs();
    w.SetTimer(1, 150);
    for (int i = 0; i < 200; ++i) {
        w.SetTimer(2, 400 + UINT(i));
        w.KillTimer(2);
        w.SetTimer(3, 600);
    }
    w.SetTimer(4, 40);
    w.SetTimer(5, 90);
    w.KillTimer(5);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (w.fired.size() >= 3)
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(w.fired.size(), 3u);
    EXPECT_EQ(w.fired[0].first, 4u);
    EXPECT_EQ(w.fired[1].first, 1u);
    EXPECT_EQ(w.fired[2].first, 3u);
    // Never early.
    EXPECT_GE(w.fired[0].second - t0, 40u);
    EXPECT_GE(w.fired[1].second - t0, 150u);
    EXPECT_GE(w.fired[2].second - t0, 600u);
}
