/*
 * Runs CUdpNetwork and its endpoints over real loopback sockets, with a small peer socket in the
 * sensor's place, and in some tests puts datagrams straight into an endpoint. Text that arrives is
 * held as pending until it makes a complete reply, then queued for the reader. A send comes before
 * its read: it sets the expected length and clears replies left from earlier attempts, but not
 * pending text. Sensor numbers in frames start at 1 while endpoint indexes start at 0, so "#01"
 * belongs to endpoint 0.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <time.h>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sensorlink/transport/udp_network.h"
#include "tests/sensorlink/link_test_support.h"

using namespace sensorlink;
using linktest::kLoopback;

namespace {

// A socket playing the sensor: bound to `address`:`port`.
struct Peer {
    int fd = -1;
    explicit Peer(int port, std::uint32_t address = kLoopback) {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<std::uint16_t>(port));
        sa.sin_addr.s_addr = htonl(address);
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        // A frame that never comes makes receive() return an empty string after one second instead
        // of blocking the test for good.
        timeval tv{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~Peer() { ::close(fd); }
    std::string receive() {
        char buf[5000];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }
    // Sends through the bound socket, so the receiver sees the address and port given to the
    // constructor as the source. The target is on loopback whatever address the peer has.
    void sendTo(int port, const std::string& text) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<std::uint16_t>(port));
        sa.sin_addr.s_addr = htonl(kLoopback);
        ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
};

// Sensor n uses the remote and local base ports plus n - 1. Bind failures reach `reports` through
// the error reporter.
class UdpNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        remote = linktest::freePortBase(4);
        local = linktest::freePortBase(4);
        ASSERT_NE(remote, 0);
        ASSERT_NE(local, 0);
        net.setErrorReporter([this](const std::string& t) { reports.push_back(t); });
    }
    // The sensors share the loopback address and differ only by port. The array has 32 entries, so
    // count must not exceed 32.
    bool open(int count = 2) {
        std::uint32_t addrs[32];
        for (auto& a : addrs)
            a = kLoopback;
        return net.OpenEndpoints(addrs, remote, local, count);
    }
    // Goes through the frame-based read, which picks the endpoint from the sensor number in the
    // frame and puts "TIMEOUT:" in front when no reply came. WaitReply takes an index and returns
    // the bare text with a result code.
    std::string read(const std::string& frame, int* length = nullptr) {
        char buf[4096];
        const int n = net.ReadSensorReply(frame, buf);
        if (length)
            *length = n;
        return std::string(buf, static_cast<std::size_t>(n));
    }

    CUdpNetwork net{2, "corvane test semaphore"};
    int remote = 0, local = 0;
    std::vector<std::string> reports;
};

}  // namespace

TEST_F(UdpNetworkTest, CommandAndReplyRoundTrip) {
    Peer sensor(remote);  // sensor 1
    ASSERT_TRUE(open());
    EXPECT_EQ(net.openResult(0), 1);
    ASSERT_TRUE(net.SendSensorFrame("#01DD\r\n", 0));
    EXPECT_EQ(sensor.receive(), "#01DD\r\n");
    const std::string r = linktest::ack(1);
    sensor.sendTo(local, r);
    int len = 0;
    EXPECT_EQ(read("#01DD\r\n", &len), r);
    // Three header characters, the ACK, four sum digits and CR LF make 10.
    EXPECT_EQ(len, 10);
}

TEST_F(UdpNetworkTest, NoAnswerGivesTimeoutWithPendingText) {
    Peer sensor(remote);
    ASSERT_TRUE(open());
    ASSERT_TRUE(net.SendSensorFrame("#01DD\r\n", 0));
    int len = 0;
    EXPECT_EQ(read("#01DD\r\n", &len), "TIMEOUT:");
    EXPECT_EQ(len, 8);

    sensor.sendTo(local, "#01AB");  // no line end: stays pending
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(read("#01DD\r\n"), "TIMEOUT:#01AB");
    EXPECT_EQ(read("#01DD\r\n"), "TIMEOUT:");  // the pending text was handed back once
}

TEST_F(UdpNetworkTest, SensorAbove32SendsNothing) {
    ASSERT_TRUE(open());
    EXPECT_FALSE(net.SendSensorFrame("#33DD\r\n", 0));
    // The answer is an empty string, not "TIMEOUT:", because no endpoint exists to wait on.
    EXPECT_EQ(read("#33DD\r\n"), "");
}

TEST_F(UdpNetworkTest, PortInUseFailsOnlyItsEndpoint) {
    // Holds the port before the network opens, so the bind of endpoint 1 fails. Opening as a whole
    // still succeeds, and endpoints 0 and 2 work.
    Peer squatter(local + 1);  // sensor 2's local port
    ASSERT_TRUE(open(3));
    EXPECT_EQ(net.openResult(0), 1);
    EXPECT_EQ(net.openResult(1), 0);
    EXPECT_EQ(net.openResult(2), 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "recv bind failure!");
    EXPECT_TRUE(net.SendSensorFrame("#03DD\r\n", 0));
}

TEST_F(UdpNetworkTest, MoreThan32EndpointsOpensNothing) {
    std::uint32_t addrs[33] = {};
    // One too many refuses the whole call instead of opening the first 32.
    EXPECT_FALSE(net.OpenEndpoints(addrs, remote, local, 33));
    EXPECT_FALSE(net.isOpen());
}

TEST_F(UdpNetworkTest, ReplyFromAnotherAddressIsDropped) {
    Peer sensor(remote);
    Peer stranger(remote + 1, 0x7F000002);  // 127.0.0.2
    ASSERT_TRUE(open());
    ASSERT_TRUE(net.SendSensorFrame("#01DD\r\n", 0));
    // The text is a valid ACK for sensor 1, so it is dropped for its origin alone. The reader sees
    // a plain timeout, and only the counter tells that something came.
    stranger.sendTo(local, linktest::ack(1));
    EXPECT_EQ(read("#01DD\r\n"), "TIMEOUT:");
    EXPECT_EQ(net.endpoint(0).foreignDatagrams(), 1u);
}

TEST_F(UdpNetworkTest, ReadWithTwoQueuedReturnsTheSecondOldest) {
    UdpEndpoint& ep = net.endpoint(0);
    // With -1 each datagram is queued as it comes, even without a line end, as the next test's
    // "r0" shows.
    ep.SetExpectedLength(-1);
    ep.InjectDatagram("first\r\n");
    ep.InjectDatagram("second\r\n");
    std::string text;
    EXPECT_EQ(ep.WaitReply(text, 50), 0);
    EXPECT_EQ(text, "second\r\n");
}

TEST_F(UdpNetworkTest, OverflowedRingStillReadsTheOldestKept) {
    UdpEndpoint& ep = net.endpoint(0);
    ep.SetExpectedLength(-1);
    for (int i = 0; i < 128; ++i)
        ep.InjectDatagram("r" + std::to_string(i));
    std::string text;
    // Of r0 to r127 the first is lost and r1 is returned. The result 126 matches the texts r2 to
    // r127 that follow it.
    EXPECT_EQ(ep.WaitReply(text, 50), 126);
    EXPECT_EQ(text, "r1");
}

TEST_F(UdpNetworkTest, ReplyArrivingDuringTheWaitIsReturned) {
    Peer sensor(remote);
    ASSERT_TRUE(open());
    ASSERT_TRUE(net.SendSensorFrame("#01DD\r\n", 0));
    std::thread late([&] {
        // The delay lets the wait begin first; it is far shorter than the 2000 ms allowed, so a
        // late wake-up would not be mistaken for a timeout.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sensor.sendTo(local, "#01LATE\r\n");
    });
    std::string text;
    EXPECT_EQ(net.WaitReply(0, text, 2000), 0);
    EXPECT_EQ(text, "#01LATE\r\n");
    late.join();
}

namespace {
// The reply that comes while the reader is held up: sent by the signal
// handler, which then keeps the reader's thread past the end of its wait.
int heldUpFd = -1;
// A signal handler receives no data of its own, so the socket and target are kept here and must be
// filled in before the signal is raised.
sockaddr_in heldUpTo{};
constexpr char kHeldUpReply[] = "#01HELD\r\n";
void holdUpReader(int) {
    ::sendto(heldUpFd, kHeldUpReply, sizeof kHeldUpReply - 1, 0, reinterpret_cast<const sockaddr*>(&heldUpTo),
             sizeof heldUpTo);
    // 600 ms is longer than the reader's whole wait of 500 ms, so the wait is over by the time the
    // handler returns.
    timespec ts{0, 600 * 1000 * 1000};
    ::nanosleep(&ts, nullptr);
}
}  // namespace

// The signal comes about 20 ms into a 500 ms wait and holds the thread for 600 ms, so the reader
// looks again at about 620 ms. The reply has been there since the start of the hold and must be
// returned, not reported as a timeout.
TEST_F(UdpNetworkTest, ReplyComingWhileTheReaderIsHeldUpIsTaken) {
    Peer sensor(remote);
    ASSERT_TRUE(open());
    heldUpFd = sensor.fd;
    heldUpTo = {};
    heldUpTo.sin_family = AF_INET;
    heldUpTo.sin_port = htons(static_cast<std::uint16_t>(local));
    heldUpTo.sin_addr.s_addr = htonl(kLoopback);
    struct sigaction hold{}, before{};
    hold.sa_handler = holdUpReader;  // no SA_RESTART: the reader's wait call is interrupted
    sigemptyset(&hold.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR2, &hold, &before), 0);

    ASSERT_TRUE(net.SendSensorFrame("#01DD\r\n", 0));
    // Set by the reader just before it waits. Raising the signal earlier could run the handler
    // before the wait has begun.
    std::atomic<bool> waiting{false};
    std::string text;
    int result = 0;
    std::thread reader([&] {
        waiting = true;
        result = net.WaitReply(0, text, 500);
    });
    while (!waiting)
        std::this_thread::yield();
    // Well inside the wait: the reply arrives at once, the reader looks
    // again only after its wait is over.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::pthread_kill(reader.native_handle(), SIGUSR2);
    // The join comes before the old handler is put back and before result and text are read, since
    // the reader thread writes both.
    reader.join();
    ::sigaction(SIGUSR2, &before, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(text, kHeldUpReply);
}

TEST_F(UdpNetworkTest, ReplyOfAPreviousAttemptIsClearedBySend) {
    Peer sensor(remote);
    ASSERT_TRUE(open());
    sensor.sendTo(local, "#01OLD\r\n");  // arrives after its read gave up
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The send empties the reply queue, so the old line cannot pass for the answer to this
    // command.
    ASSERT_TRUE(net.SendSensorFrame("#01DD\r\n", 0));
    EXPECT_EQ(read("#01DD\r\n"), "TIMEOUT:");
}

TEST_F(UdpNetworkTest, PendingTextWaitsForItsLine) {
    Peer sensor(remote);
    ASSERT_TRUE(open());
    ASSERT_TRUE(net.SendSensorFrame("#01DD\r\n", 0));
    sensor.sendTo(local, "#01AB");
    sensor.sendTo(local, "CD\r\n");
    // The first datagram has no line end and stays pending; the second completes it, and both come
    // back as one reply.
    EXPECT_EQ(read("#01DD\r\n"), "#01ABCD\r\n");
}

TEST_F(UdpNetworkTest, ClearRepliesKeepsPendingText) {
    UdpEndpoint& ep = net.endpoint(0);
    ep.InjectDatagram("#01PART");
    ep.InjectDatagram("#01X\r\n");  // completes the pending text
    std::string text;
    EXPECT_EQ(ep.WaitReply(text, 10), 0);
    EXPECT_EQ(text, "#01PART#01X\r\n");
    ep.InjectDatagram("#01TAIL");
    // Only finished replies are dropped. The pending "#01TAIL" survives and is completed by the
    // bare line end that follows.
    ep.ClearReplies();
    ep.InjectDatagram("\r\n");
    EXPECT_EQ(ep.WaitReply(text, 10), 0);
    EXPECT_EQ(text, "#01TAIL\r\n");
}

TEST_F(UdpNetworkTest, TerminatorLongerThanNineIsRefused) {
    EXPECT_TRUE(net.SetTerminator("\r\n", 2));
    EXPECT_FALSE(net.SetTerminator("0123456789", 10));
}

TEST(UdpNetworkSemaphore, CountFollowsProcessors) {
    EXPECT_EQ(SemaphoreCountFor(1), 1);
    EXPECT_EQ(SemaphoreCountFor(0), 1);
    EXPECT_EQ(SemaphoreCountFor(8), 8);
    // The count is held between 1 and 32, so 0 processors give 1 and 64 give 32.
    EXPECT_EQ(SemaphoreCountFor(64), 32);
}

// A short reply that is already waiting when the read starts wakes the reader
// just as one arriving during the read does: an empty reply at once, the
// text kept pending for the rest of the line.
TEST_F(UdpNetworkTest, ShortReplyBeforeTheReadWakesTheReader) {
    Peer sensor(remote);
    ASSERT_TRUE(open());
    for (const bool early : {false, true}) {
        SCOPED_TRACE(early ? "before the read" : "during the read");
        // The expected length of 17 makes the 7 characters of "#01AB" with its line end too short,
        // so that text stays pending although its line is complete.
        ASSERT_TRUE(net.SendSensorFrame("#01ES\r\n", 17));
        ASSERT_EQ(sensor.receive(), "#01ES\r\n");
        std::thread late;
        if (early) {
            sensor.sendTo(local, "#01AB\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        } else {
            late = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                sensor.sendTo(local, "#01AB\r\n");
            });
        }
        // Starts non-empty to show that an empty reply clears the caller's string.
        std::string text = "x";
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(net.WaitReply(0, text, 2000), kReadEmpty);
        // Half the allowed wait: staying below it proves that the reader was woken and did not
        // time out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
        EXPECT_EQ(text, "");
        if (late.joinable())
            late.join();
        // The pending text is put in front of the line that completes it.
        sensor.sendTo(local, "CDEFGHIJKL\r\n");
        EXPECT_EQ(net.WaitReply(0, text, 2000), 0);
        // Together the two texts have 7 + 12 = 19 characters, which reaches the 17 expected.
        EXPECT_EQ(text, "#01AB\r\nCDEFGHIJKL\r\n");
    }
}

// A send resets the wake-up: text that arrived before the command does not
// end the next read early.
TEST_F(UdpNetworkTest, ShortTextBeforeTheSendDoesNotWakeTheRead) {
    Peer sensor(remote);
    ASSERT_TRUE(open());
    ASSERT_TRUE(net.SendSensorFrame("#01ES\r\n", 17));
    sensor.sendTo(local, "#01AB\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(net.SendSensorFrame("#01ES\r\n", 17));
    std::string text;
    // The second send removed the wake-up but not the text, so the read lasts its full 60 ms and
    // then hands the pending text back with the timeout code.
    EXPECT_EQ(net.WaitReply(0, text, 60), kReadTimeout);
    EXPECT_EQ(text, "#01AB\r\n");
}

// Sends and closes from two threads meet only under the endpoint's lock.
TEST_F(UdpNetworkTest, SendWhileClosingIsSafe) {
    Peer sensor(remote);
    // The overlap of send and close depends on timing, so it is tried in 20 rounds, each with a
    // fresh open.
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(open(1));
        std::atomic<bool> stop{false};
        std::thread sender([&] {
            while (!stop.load())
                net.Send(0, "#01DD\r\n");
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        net.CloseEndpoints();
        // Stopping only after the close keeps the sender calling Send on an endpoint that is
        // closing or already closed.
        stop = true;
        sender.join();
        EXPECT_FALSE(net.Send(0, "#01DD\r\n"));
    }
}
