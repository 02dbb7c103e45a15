// The local channel: single-instance lock, hand-over buffer, requests, and
// refusal of peers of another user.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/ipc/local_channel.h"
#include "platform/ipc/presence_probe.h"

namespace {

std::string uniqueTitle(const char* tag) {
    return std::string(tag) + "-" + std::to_string(::getpid());
}

// Serves requests on a thread until `stop`.
struct Server {
    ipc::LocalEndpoint ep;
    std::atomic<bool> stop{false};
    std::thread t;
    std::vector<std::pair<ipc::Request, std::string>> seen;
    std::mutex m;

    bool start(const std::string& title) {
        if (!ep.listen(title))
            return false;
        t = std::thread([this] {
            while (!stop) {
                pollfd p{ep.fd(), POLLIN, 0};
                if (::poll(&p, 1, 20) > 0)
                    ep.serveOne([this](ipc::Request r, const std::string& payload) {
                        std::lock_guard<std::mutex> g(m);
                        seen.emplace_back(r, payload);
                        return 7u;
                    });
            }
        });
        return true;
    }
    ~Server() {
        stop = true;
        if (t.joinable())
            t.join();
    }
};

}  // namespace

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    std::string name = uniqueTitle("lock");
    ipc::InstanceLock a, b;
    ASSERT_TRUE(a.acquire(name));
    std::string why;
    EXPECT_FALSE(b.acquire(name, &why));
    EXPECT_EQ(why, "held by another process");
    a.release();
    EXPECT_TRUE(b.acquire(name));
}

TEST(HandOverBuffer, HoldsUpTo259BytesAndReadsBackWithoutOverrun) {
    auto buf = ipc::makeHandOverBuffer("/data/run1.kzt");
    ASSERT_TRUE(buf);
    EXPECT_EQ(buf->size(), 260u);
    EXPECT_EQ(ipc::readHandOverBuffer(*buf), "/data/run1.kzt");

    EXPECT_TRUE(ipc::makeHandOverBuffer(std::string(259, 'a')));
    EXPECT_FALSE(ipc::makeHandOverBuffer(std::string(260, 'a')));

    // A sender that filled the whole buffer without a zero: the receiver stops
    // at 259 bytes, and a short buffer is read only as far as it goes.
    EXPECT_EQ(ipc::readHandOverBuffer(std::string(300, 'x')).size(), 259u);
    EXPECT_EQ(ipc::readHandOverBuffer("abc"), "abc");
    EXPECT_EQ(ipc::readHandOverBuffer(std::string(260, '\0')), "");
}

TEST(LocalChannel, RequestReachesTheHandlerAndTheReplyComesBack) {
    Server s;
    std::string title = uniqueTitle("chan");
    ASSERT_TRUE(s.start(title));
    EXPECT_TRUE(ipc::isPresent(title));
    auto r = ipc::sendRequest(title, ipc::Request::OpenFile, *ipc::makeHandOverBuffer("f.kzs"));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 7u);
    EXPECT_TRUE(ipc::requestClose(title));
    std::lock_guard<std::mutex> g(s.m);
    ASSERT_EQ(s.seen.size(), 3u);
    EXPECT_EQ(s.seen[0].first, ipc::Request::Ping);
    EXPECT_EQ(s.seen[1].first, ipc::Request::OpenFile);
    EXPECT_EQ(ipc::readHandOverBuffer(s.seen[1].second), "f.kzs");
    EXPECT_EQ(s.seen[2].first, ipc::Request::Close);
}

TEST(LocalChannel, AbsentTitleIsNotPresentAndATakenTitleIsNotStolen) {
    std::string title = uniqueTitle("absent");
    EXPECT_FALSE(ipc::isPresent(title));
    EXPECT_FALSE(ipc::requestClose(title));
    ipc::LocalEndpoint a, b;
    ASSERT_TRUE(a.listen(title));
    std::string why;
    EXPECT_FALSE(b.listen(title, &why));
    EXPECT_EQ(why, "already registered");
}

// A holder that accepts nothing (a stalled program, its queue full) keeps
// its name without answering; a closed one leaves it at once.
TEST(LocalChannel, AStalledHolderIsRegisteredButNotPresent) {
    std::string title = uniqueTitle("stalled");
    EXPECT_FALSE(ipc::isRegistered(title));
    ipc::LocalEndpoint e;
    ASSERT_TRUE(e.listen(title));
    EXPECT_TRUE(ipc::isRegistered(title));
    EXPECT_FALSE(ipc::isPresent(title, 200));
    for (int i = 0; i < 40; ++i)  // past the listen queue
        EXPECT_TRUE(ipc::isRegistered(title)) << i;
    e.close();
    EXPECT_FALSE(ipc::isRegistered(title));
}

// The probe pings on a thread of its own: each poll returns at once, with
// the answer of the ping that ended since the last one (none while it is
// under way). A stalled holder does not answer; a served title does.
TEST(PresenceProbe, PollsNeverWaitForThePing) {
    const std::string title = uniqueTitle("probe");
    auto nextAnswer = [](ipc::PresenceProbe& probe, bool want) {
        for (int i = 0; i < 3000; ++i) {
            if (const std::optional<bool> a = probe.Poll(); a && *a == want)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    {
        ipc::LocalEndpoint stalled;
        ASSERT_TRUE(stalled.listen(title));
        ipc::PresenceProbe probe(title, 300);
        EXPECT_EQ(probe.Poll(), std::nullopt);  // the first ping has only begun
        EXPECT_TRUE(nextAnswer(probe, false));
    }
    Server s;
    ASSERT_TRUE(s.start(title));
    ipc::PresenceProbe probe(title, 5000);
    EXPECT_EQ(probe.Poll(), std::nullopt);
    EXPECT_TRUE(nextAnswer(probe, true));
}

TEST(LocalChannel, PeerOfAnotherUserIsDroppedUnread) {
    Server s;
    std::string title = uniqueTitle("uid");
    ASSERT_TRUE(s.start(title));
    ipc::LocalEndpoint::setPeerUidForTest(::getuid() + 1);
    EXPECT_FALSE(ipc::sendRequest(title, ipc::Request::Ping, {}, 500));
    ipc::LocalEndpoint::setPeerUidForTest(std::nullopt);
    std::lock_guard<std::mutex> g(s.m);
    EXPECT_TRUE(s.seen.empty());
}

TEST(LocalChannel, OversizedOrGarbledRequestsAreRefused) {
    Server s;
    std::string title = uniqueTitle("garble");
    ASSERT_TRUE(s.start(title));
    EXPECT_FALSE(ipc::sendRequest(title, ipc::Request::OpenFile, std::string(ipc::kMaxPayload + 1, 'x'), 500));
    EXPECT_FALSE(ipc::sendRequest(title, ipc::Request(99), {}, 500));
    EXPECT_TRUE(ipc::isPresent(title));  // the server survives both
}

TEST(LocalChannel, NamesDependOnTheRuntimeFolder) {
    std::string a = ipc::channelName("CorvaneRGA");
    EXPECT_NE(a.find(std::to_string(::getuid())), std::string::npos);
    EXPECT_NE(a.find("CorvaneRGA"), std::string::npos);
}
