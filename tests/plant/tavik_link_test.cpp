// The TAVIK host data link against the simulated host on 127.0.0.1: blocks,
// answers, repeats, the clock, reconnection and the settings written back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "app/varnix_app.h"
#include "document/mvx_data.h"
#include "document/varnix_doc.h"
#include "platform/core/ini_file.h"
#include "plant/tavik_tcp.h"
#include "tools/hostsim/tcp_host.h"

namespace fs = std::filesystem;

namespace {

// Takes the place of the system clock: it records the time asked for and lets accept decide the
// result. The mutex and the atomic allow the link to call it from a thread other than the test's.
struct RecordingClock final : plant::ClockSetter {
    std::atomic<bool> accept{true};
    std::mutex m;
    std::vector<std::string> sets;
    bool SetLocalTime(const plat::LocalTime& t) override {
        std::lock_guard<std::mutex> g(m);
        sets.push_back(plant::tavik::Digits17(t));
        return accept.load();
    }
};

// Runs the Qt event loop between checks, because queued state calls reach states only while events
// are processed. The condition is tested once more after the deadline, so a result that came
// during the last sleep still counts.
template <class F>
bool waitFor(F done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

class TavikLink : public ::testing::Test {
protected:
    fs::path folder;
    CVarnixMVXApp app;
    std::array<std::unique_ptr<CVarnixMVXDoc>, 9> docs;
    RecordingClock clock;
    std::unique_ptr<hostsim::TcpHost> host;
    std::unique_ptr<plant::CTavikTcp> link;
    std::vector<int> states;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();  // queued calls die with the test
    std::vector<int> timeChanged;

    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("tavik_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    // The link goes first, since its hooks reach into the documents and the context. A new context
    // then discards state calls still queued and leaves the fixture usable, because several tests
    // call TearDown and SetUp by hand for each case. The clock's records and timeChanged are not
    // cleared here.
    void TearDown() override {
        link.reset();
        host.reset();
        context = std::make_unique<QObject>();
        states.clear();
        fs::remove_all(folder);
    }
    std::string ini() const { return (folder / "CorvaneRGA.INI").string(); }

    // The list holds channel numbers counted from 1. Calling this again for the same sensor
    // destroys the earlier document, so an old reference must not be used afterwards.
    CVarnixMVXDoc& doc(int n, std::vector<int> on = {1, 2}) {
        docs[std::size_t(n)] = std::make_unique<CVarnixMVXDoc>();
        CVarnixMVXDoc& d = *docs[std::size_t(n)];
        d.SensorNumber = n;
        d.MeasurementMode = 2;
        d.RemoteModeFlag = 1;
        d.MeasuringFlag = 1;
        std::strcpy(d.SensorTypeCopy.name, "PNQ371");
        d.TrendRequestPeriodMs = 1000;
        for (int ch : on)
            d.AppliedRecipe.channelOn[ch - 1] = 1;
        return d;
    }
    // Trend records 1..count of the document, each line given to the link.
    void addLines(CVarnixMVXDoc& d, int count) {
        for (int i = 0; i < count; ++i) {
            CMVXData* r = d.Records.allocate(d.RecordCount, 2);
            r->Values()[0] = 1e-6f;
            r->Values()[1] = 2e-6f;
            // The index before the increment gives the seconds: RecordCount 1 becomes 09:00:01.
            r->TimeStamp = plat::fromLocalTime({2026, 12, 12, 9, 0, 0, 0}) + d.RecordCount;
            ++d.RecordCount;
            // The count has been raised by now, so the record is named by its number from 1, not
            // by its index.
            link->StoreRecordMillis(d.SensorNumber, d.RecordCount, 250);
            link->AddResultLine(d);
        }
    }

    void start(const std::string& script, const std::string& extraIni = "") {
        std::vector<hostsim::Step> steps;
        ASSERT_TRUE(hostsim::ParseScript(script, steps));
        host = std::make_unique<hostsim::TcpHost>(steps);
        ASSERT_TRUE(host->Listen(0));
        host->Start();
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the link is built. extraIni lands in the [TAVIK] section and should hold plain key
        // lines.
        std::ofstream(ini()) << "[TAVIK]\r\nTavikFlag=1\r\nSvrIpAddress=127.0.0.1\r\nSvrPortNo=" << host->Port()
                             << "\r\n" << extraIni;
        link = std::make_unique<plant::CTavikTcp>(app, ini(), folder.string() + "/", &clock);
        auto& h = link->hooks();
        h.document = [this](int n) { return n >= 1 && n <= 8 ? docs[std::size_t(n)].get() : nullptr; };
        h.postState = [this](int s) {
            // Hands the state over to the context's thread, so the link never touches states
            // directly and the vector needs no lock.
            QMetaObject::invokeMethod(context.get(), [this, s] { states.push_back(s); }, Qt::QueuedConnection);
        };
        h.markTimeChanged = [this](CVarnixMVXDoc& d) { timeChanged.push_back(d.SensorNumber); };
        link->Start();
        // Both ends: the host takes the connection on its own thread.
        ASSERT_TRUE(waitFor([&] { return link->Connected() && host->Connected(); }));
    }
    std::size_t blocks() const { return host->Blocks().size(); }
};

}  // namespace

TEST_F(TavikLink, FullBlocksThenThePartialBlockAtStop) {
    CVarnixMVXDoc& d = doc(1);
    start("");
    d.RecordCount = 1;  // the first record of a measurement is never sent
    // Twenty-five lines make two full blocks of ten; the other five wait until the measurement
    // stops.
    addLines(d, 25);
    ASSERT_TRUE(waitFor([&] { return blocks() >= 2; }));
    d.MeasuringFlag = 0;
    ASSERT_TRUE(waitFor([&] { return blocks() >= 3; }));
    const auto b = host->Blocks();
    ASSERT_EQ(b.size(), 3u);
    for (const auto& x : b)
        EXPECT_TRUE(x.ok) << x.reason;
    EXPECT_EQ(b[0].count, 10);
    EXPECT_EQ(b[1].count, 10);
    EXPECT_EQ(b[2].count, 5);
    EXPECT_EQ(b[2].header.substr(0, 12), "1_RESULT:05:");
    // Twenty characters cover the line number, a colon and 17 digits of time. Numbering starts
    // again at 01 in the second block, whose first line is the eleventh record, at 09:00:11.250.
    EXPECT_EQ(b[0].lines[0].substr(0, 20), "01:20261212090001250");
    EXPECT_EQ(b[1].lines[0].substr(0, 20), "01:20261212090011250");
    ASSERT_TRUE(waitFor([&] { return link->Ring(1)->Available() == 0; }));
    // Nothing more goes out once everything was answered.
    QCoreApplication::processEvents();
    // The pause gives an unwanted fourth block time to arrive before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    QCoreApplication::processEvents();
    EXPECT_EQ(blocks(), 3u);
    // The log holds the connection and the host's answers.
    std::ifstream in(link->Log().Path(), std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(log.find("Connect Ip=127.0.0.1 Port=" + std::to_string(host->Port()) + " OK"), std::string::npos);
    EXPECT_NE(log.find("R:1ACK[CR]"), std::string::npos);
    EXPECT_NE(log.find("S:1_RESULT:10:"), std::string::npos);
}

TEST_F(TavikLink, RejectedBlockGoesAgainWhole) {
    CVarnixMVXDoc& d = doc(1);
    start("nak,ack");
    d.RecordCount = 1;
    addLines(d, 10);
    ASSERT_TRUE(waitFor([&] { return blocks() >= 2 && link->Ring(1)->Available() == 0; }));
    const auto b = host->Blocks();
    EXPECT_EQ(b[0].lines, b[1].lines);
    EXPECT_EQ(b.size(), 2u);
}

TEST_F(TavikLink, UnansweredBlockIsWrittenOnePlusRetryLimitTimes) {
    // The limit counts repeats and not the first write, so 0 gives one write and 3 gives four.
    for (auto [limit, writes] : std::vector<std::pair<int, int>>{{0, 1}, {3, 4}}) {
        SCOPED_TRACE(limit);
        TearDown();
        SetUp();
        CVarnixMVXDoc& d = doc(1);
        // Five silences outnumber the four writes of the longest case, so the script cannot run
        // out and let the host answer.
        start("silence,silence,silence,silence,silence", "ResultRetryCntLmt=" + std::to_string(limit) + "\r\n");
        d.RecordCount = 1;
        addLines(d, 10);
        for (int w = 1; w <= writes; ++w) {
            ASSERT_TRUE(waitFor([&] { return int(blocks()) == w; }));
            link->OnAnswerTimeout(0);  // the answer time-out, without its second
        }
        EXPECT_EQ(link->Ring(1)->Available(), 0);  // given up
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        QCoreApplication::processEvents();
        EXPECT_EQ(int(blocks()), writes);
        EXPECT_TRUE(waitFor([&] { return !states.empty() && states.back() == 0; }));
    }
}

TEST_F(TavikLink, AnswersInOneReceiveSplitOrAfterNoise) {
    // In the last case the two raw steps join up to 1ACK, 1NAK and 2ACK, with the NAK cut in two.
    // Sensor 1 has had its ACK by then, and sensor 2's block goes out once. The doubled backslash
    // leaves \r for the script parser.
    struct Case {
        const char* script;
        int resentOfSensor2;
    } cases[] = {{"batch,nak", 1}, {"split,split", 0}, {"big,big", 0}, {"raw=1ACK\\r1N,raw=AK\\r2ACK\\r", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        TearDown();
        SetUp();
        CVarnixMVXDoc& d1 = doc(1);
        CVarnixMVXDoc& d2 = doc(2);
        start(c.script);
        d1.RecordCount = d2.RecordCount = 1;
        addLines(d1, 10);
        addLines(d2, 10);
        ASSERT_TRUE(waitFor([&] { return link->Ring(1)->Available() == 0 && link->Ring(2)->Available() == 0; }));
        int ofSensor2 = 0;
        for (const auto& b : host->Blocks())
            ofSensor2 += b.sensor == 2;
        // With "batch,nak" sensor 2's block is refused once, so the host sees it 1 + 1 = 2 times.
        EXPECT_EQ(ofSensor2, 1 + c.resentOfSensor2);
    }
}

TEST_F(TavikLink, AnswersThatNameNoWaitingBlockOnlyShowTheState) {
    CVarnixMVXDoc& d = doc(1);
    start("silence");
    d.RecordCount = 1;
    addLines(d, 10);
    ASSERT_TRUE(waitFor([&] { return blocks() == 1; }));
    states.clear();
    for (const char* line : {"9ACK", "2ACK", "12ACK", "1XYZ"})
        ASSERT_TRUE(host->SendLine(line));
    ASSERT_TRUE(waitFor([&] { return states.size() >= 2; }));
    // Two states are expected from the four lines; the extra wait would let a third one show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QCoreApplication::processEvents();
    EXPECT_EQ(states, (std::vector<int>{1, 1}));
    EXPECT_TRUE(link->Ring(1)->flight.pending);
    // The right answer still frees the block, so none of the four lines had used it up.
    host->SendLine("1ACK");
    ASSERT_TRUE(waitFor([&] { return link->Ring(1)->Available() == 0; }));
}

TEST_F(TavikLink, HostSetsTheClockThroughTheService) {
    // Month 13 is turned down before the clock is asked, while in the third case the date is good
    // and the clock refuses. Both answer NAK, and asked tells them apart.
    struct Case {
        const char* digits;
        bool accept;
        const char* answer;
        bool asked;
    } cases[] = {{"20261212093000500", true, "ACK:", true},
                 {"20261312093000500", true, "NAK:", false},
                 {"20261212093000500", false, "NAK:", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.digits) + (c.accept ? " accepted" : " refused"));
        TearDown();
        SetUp();
        doc(3);
        // TearDown keeps the clock's records and timeChanged, so they are reset for each case.
        clock.sets.clear();
        clock.accept = c.accept;
        timeChanged.clear();
        start("");
        ASSERT_TRUE(host->SendLine(std::string("TIME_SET ") + c.digits));
        ASSERT_TRUE(waitFor([&] { return !host->OtherLines().empty(); }));
        const std::string answer = host->OtherLines()[0];
        EXPECT_EQ(answer.substr(0, 4), c.answer);
        // Four characters of "ACK:" or "NAK:" plus 17 digits of time.
        EXPECT_EQ(answer.size(), 21u);
        EXPECT_EQ(clock.sets.size(), c.asked ? 1u : 0u);
        if (c.asked)
            EXPECT_EQ(clock.sets[0], c.digits);
        // Only a set that happened marks the measuring documents.
        EXPECT_EQ(timeChanged, c.accept && c.asked ? std::vector<int>{3} : std::vector<int>{});
    }
}

TEST_F(TavikLink, ClosedConnectionComesBackAndTheBlockGoesAgain) {
    CVarnixMVXDoc& d = doc(1);
    start("close,ack");
    d.RecordCount = 1;
    addLines(d, 10);
    // Waits for the second connection first, so the time-out forced below sends the unanswered
    // block over the new socket.
    ASSERT_TRUE(waitFor([&] { return host->Connections() == 2 && link->Connected(); }));
    link->OnAnswerTimeout(0);
    ASSERT_TRUE(waitFor([&] { return link->Ring(1)->Available() == 0; }));
    EXPECT_EQ(blocks(), 2u);
    std::ifstream in(link->Log().Path(), std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(log.find("-1 = recv"), std::string::npos);
}

TEST_F(TavikLink, HostThatStopsReadingLosesTheConnection) {
    // A host that accepts and never reads: the link's writes stop fitting,
    // it drops the connection rather than send half a line, and connects again.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Set before listening so that accepted connections take over the small buffer and the link's
    // writes back up sooner.
    int small = 4096;
    ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof sa;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
    std::ofstream(ini()) << "[TAVIK]\r\nSvrIpAddress=127.0.0.1\r\nSvrPortNo=" << ntohs(sa.sin_port)
                         << "\r\nSampleCnt1=99\r\nELogFlag=0\r\n";
    CVarnixMVXDoc& d = doc(1);
    link = std::make_unique<plant::CTavikTcp>(app, ini(), folder.string() + "/", &clock);
    link->hooks().document = [this](int n) { return n >= 1 && n <= 8 ? docs[std::size_t(n)].get() : nullptr; };
    link->Start();
    int first = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(first, 0);
    ASSERT_TRUE(waitFor([&] { return link->Connected(); }));
    d.RecordCount = 1;
    addLines(d, 99);
    // A pass queues 99 more lines, gives up on the unanswered block and sends the next, until the
    // host's unread data stops the writes. Events run between batches of 50 passes.
    bool dropped = waitFor([&] {
        for (int i = 0; i < 50 && link->Connected(); ++i) {
            addLines(d, 99);
            link->OnAnswerTimeout(0);  // no answer comes: the next block goes at once
            link->SendPendingResults();
        }
        return !link->Connected();
    }, 15000);
    EXPECT_TRUE(dropped);
    // Waits until the link has connected again; the listen backlog lets that happen before this
    // call.
    int second = ::accept(listener, nullptr, nullptr);  // it connects again
    EXPECT_GE(second, 0);
    // The link goes before the sockets close, so it does not take the closing for a lost
    // connection.
    link.reset();
    ::close(first);
    ::close(second);
    ::close(listener);
}

// The sample count of 150 is written back as 99, while SampleCnt2 and TavikFlag keep the values
// read from the file.
TEST_F(TavikLink, StopWhileConnectedEndsQuicklyAndWritesTheSettingsBack) {
    start("", "ELogDirSize=500\r\nSampleCnt2=7\r\n");
    link->SetSampleCount(1, 150);
    link->SetLogSettings(0, 2000000);
    const auto t0 = std::chrono::steady_clock::now();
    link->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    // The local variable hides the fixture's ini(), hence this->.
    auto ini = plat::IniDocument::load(this->ini());
    EXPECT_EQ(ini.getInt("TAVIK", "SampleCnt1", 0), 99);
    EXPECT_EQ(ini.getInt("TAVIK", "SampleCnt2", 0), 7);
    // The fallback of 1 differs from the expected 0, so a missing key fails the test.
    EXPECT_EQ(ini.getInt("TAVIK", "ELogFlag", 1), 0);
    EXPECT_EQ(ini.getString("TAVIK", "ELogDirSize"), "2000000");
    EXPECT_EQ(ini.getInt("TAVIK", "TavikFlag", 0), 1);
}
