#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "platform/core/clock.h"
#include "platform/core/text_file.h"
#include "sensorlink/comm_log.h"
#include "sensorlink/sensor_link.h"
#include "tests/sensorlink/link_test_support.h"
#include "tests/support/test_env.h"

using linktest::FakeDoc;
using linktest::FakeTransport;
using namespace sensorlink;

namespace {

struct Posted {
    unsigned msg;
    std::uintptr_t w;
    std::intptr_t l;
    bool operator==(const Posted& o) const { return msg == o.msg && w == o.w && l == o.l; }
};

class CommandThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::setClock(&clock);
        app = std::make_unique<CVarnixMVXApp>();
        link = std::make_unique<CSensorLink>(*app, &transport);
        auto& h = link->hooks();
        h.post = [this](unsigned m, std::uintptr_t w, std::intptr_t l) {
            std::lock_guard<std::mutex> lock(m_);
            posted.push_back({m, w, l});
        };
        h.setAlarmBit = [this](int n, int bit, bool on, int kind) {
            std::lock_guard<std::mutex> lock(m_);
            alarmBits.push_back(std::to_string(n) + ":" + std::to_string(bit) + (on ? "+" : "-"));
        };
        h.writeModeWord = [this](int n, int mode) {
            std::lock_guard<std::mutex> lock(m_);
            modeWords.push_back(n * 100 + mode);
        };
        h.document = [this](int n) -> SensorDocLink* { return n == 1 ? &doc : nullptr; };
        app->QLogFlag = 1;
        sensorlink::commlog::CreateLogFolders(*app, testenv::makeTempDir("prog"), plat::clock().localNow());
    }
    void TearDown() override {
        link->WaitForCommandThreads();
        link.reset();
        plat::setClock(nullptr);
    }
    std::vector<Posted> posts() {
        link->WaitForCommandThreads();
        std::lock_guard<std::mutex> lock(m_);
        return posted;
    }
    std::string commLog(int n) { return linktest::logText(app->CommLogPath[n]); }

    plat::ManualClock clock;
    FakeTransport transport;
    FakeDoc doc;
    std::unique_ptr<CVarnixMVXApp> app;
    std::unique_ptr<CSensorLink> link;
    std::mutex m_;
    std::vector<Posted> posted;
    std::vector<std::string> alarmBits;
    std::vector<int> modeWords;
};

// A 146-byte Trend reply of a sensor.
std::string trendReply(int sensor, char status = '0') {
    std::string body;
    for (int k = 0; k < 20; ++k)
        body += "10009,";
    body += "2504,123,000,";
    body += status;
    body += ",0,";
    return linktest::reply(sensor, body);
}

}  // namespace

TEST_F(CommandThreadTest, StartAcknowledgedSetsMeasuring) {
    transport.answer = [](const std::string&) { return linktest::ack(1); };
    link->StartSensorMeasurement(1);
    EXPECT_EQ(posts(), (std::vector<Posted>{{kMsgStartStopDone, 1, 1}}));
    EXPECT_EQ(app->Link[1].Measuring.load(), 1);
    EXPECT_TRUE(doc.measuringFlag);
    EXPECT_EQ(doc.startStopFailed, 0);
    EXPECT_EQ(alarmBits, std::vector<std::string>{"1:0-"});
}

TEST_F(CommandThreadTest, StartRefusedWithNakAfterOneAttempt) {
    transport.answer = [](const std::string&) { return linktest::nak(1); };
    link->StartSensorMeasurement(1);
    EXPECT_EQ(posts(), (std::vector<Posted>{{kMsgStartFailed, 1, 0}}));
    EXPECT_EQ(transport.sent().size(), 1u);
    EXPECT_EQ(app->Link[1].Measuring.load(), 0);
    EXPECT_EQ(doc.startStopFailed, 1);
    EXPECT_EQ(alarmBits, std::vector<std::string>{"1:0+"});
    EXPECT_EQ(modeWords, std::vector<int>{100});
}

// Nothing at all came back: the window is told it was a silence, not a
// refusal (the unit may have taken the start).
TEST_F(CommandThreadTest, StartWithoutAnyAnswerIsToldApartFromARefusal) {
    link->StartSensorMeasurement(1);
    EXPECT_EQ(posts(), (std::vector<Posted>{{kMsgStartFailed, 1, sensorlink::kStartUnanswered}}));
    EXPECT_EQ(transport.sent().size(), 100u);
    EXPECT_EQ(app->Link[1].Measuring.load(), 0);
    EXPECT_EQ(doc.startStopFailed, 1);
    EXPECT_NE(sensorlink::kStartUnanswered, sensorlink::kStartRefused);
}

TEST_F(CommandThreadTest, StartRefusedByTheChecksSendsNothing) {
    link->hooks().prepareMeasurementStart = [](int) { return false; };
    link->StartSensorMeasurement(1);
    EXPECT_TRUE(posts().empty());
    EXPECT_TRUE(transport.sent().empty());
}

TEST_F(CommandThreadTest, StopWithoutAnswerStillEndsTheMeasurement) {
    app->Link[1].Measuring = 1;
    link->StopSensorMeasurement(1);
    EXPECT_EQ(posts(), (std::vector<Posted>{{kMsgStartStopDone, 1, 0}}));
    EXPECT_EQ(transport.sent().size(), 100u);
    EXPECT_EQ(app->Link[1].Measuring.load(), 0);
    EXPECT_EQ(app->Link[1].StopFailed.load(), 1);
    EXPECT_TRUE(doc.suspended);
    EXPECT_EQ(doc.startStopFailed, 1);
}

TEST_F(CommandThreadTest, DataReplyOfTheExpectedLengthIsPosted) {
    app->Link[1].Measuring = 1;
    app->Link[1].ExpectedReplyLength = 146;
    transport.answer = [](const std::string&) { return trendReply(1); };
    ASSERT_TRUE(link->RequestSensorData(1));
    EXPECT_EQ(posts(), (std::vector<Posted>{{kMsgDataReply, 1, 146}}));
    EXPECT_EQ(std::string(doc.buffer), trendReply(1));
    EXPECT_NE(doc.replyTime.load(), 0);
    // Data replies carry no ACK: the log shows the real check result.
    EXPECT_NE(commLog(1).find("R(0):!=[ACK](#01"), std::string::npos);
}

TEST_F(CommandThreadTest, DataReplyOneByteShortFailsEveryAttempt) {
    app->Link[1].Measuring = 1;
    app->Link[1].ExpectedReplyLength = 147;
    transport.answer = [](const std::string&) { return trendReply(1); };
    ASSERT_TRUE(link->RequestSensorData(1));
    EXPECT_EQ(posts(), (std::vector<Posted>{{kMsgDataReply, 1, 0}}));
    EXPECT_EQ(transport.sent().size(), 100u);
}

// A refused data request is the unit's answer: asked once, and posted as a
// refusal, not as a failed link.
TEST_F(CommandThreadTest, DataRequestRefusedIsPostedAsARefusalAfterOneAttempt) {
    app->Link[1].Measuring = 1;
    app->Link[1].ExpectedReplyLength = 146;
    transport.answer = [](const std::string&) { return linktest::nak(1); };
    ASSERT_TRUE(link->RequestSensorData(1));
    EXPECT_EQ(posts(), (std::vector<Posted>{{kMsgDataReply, 1, sensorlink::kDataRefused}}));
    EXPECT_EQ(transport.sent().size(), 1u);
}

// The data, degas and gauge threads log every reply they get as passed,
// whatever their own check gave: a rejected reply and a time-out read
// "!=[ACK](...)". The start and stop threads log their sum check.
TEST_F(CommandThreadTest, ReplyLinesCarryTheMarkOfEachThread) {
    auto badSum = [](std::string r) {
        r[r.size() - 3] = r[r.size() - 3] == '0' ? '1' : '0';
        return r;
    };
    const std::string data = badSum(trendReply(1));
    const std::string degas = badSum(linktest::reply(1, "125,007,00,"));
    const std::string ack = badSum(linktest::ack(1));
    const struct Case {
        const char* name;
        std::string answer;  // empty: a time-out
        std::function<void()> run;
        const char* line;
    } cases[] = {
        {"DD rejected", data, [&] { ASSERT_TRUE(link->RequestSensorData(1)); }, "R(0):!=[ACK](#01"},
        {"DD time-out", "", [&] { ASSERT_TRUE(link->RequestSensorData(1)); }, "R(0):!=[ACK](TIMEOUT:)"},
        {"DG rejected", degas, [&] { link->StartDegasCommand(1, 7); }, "R(0):!=[ACK](#01"},
        {"DG time-out", "", [&] { link->StartDegasCommand(1, 7); }, "R(0):!=[ACK](TIMEOUT:)"},
        {"AN rejected", data, [&] { link->RequestGaugeReading(1); }, "R(0):!=[ACK](#01"},
        {"AN time-out", "", [&] { link->RequestGaugeReading(1); }, "R(0):!=[ACK](TIMEOUT:)"},
        {"ST rejected", ack, [&] { link->StartSensorMeasurement(1); }, "R(0):CSError(#01"},
        {"ST time-out", "", [&] { link->StartSensorMeasurement(1); }, "R(0):CSError(TIMEOUT:)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const bool gauge = std::string(c.name).rfind("AN", 0) == 0, start = std::string(c.name).rfind("ST", 0) == 0;
        app->Link[1].Measuring = gauge || start ? 0 : 1;
        app->Link[1].ExpectedReplyLength = 146;
        const std::string answer = c.answer;
        transport.answer = [answer](const std::string&) { return answer; };
        c.run();
        posts();
        const std::string log = commLog(1);
        EXPECT_NE(log.find(c.line), std::string::npos) << log.substr(0, 400);
        if (!start)
            EXPECT_EQ(log.find("CSError("), std::string::npos) << log.substr(0, 400);
    }
}

TEST_F(CommandThreadTest, StoppingDuringRetriesPostsNothing) {
    app->Link[1].Measuring = 1;
    app->Link[1].ExpectedReplyLength = 146;
    int calls = 0;
    transport.answer = [&](const std::string&) {
        if (++calls == 3)
            app->Link[1].Measuring = 0;
        return std::string();
    };
    ASSERT_TRUE(link->RequestSensorData(1));
    EXPECT_TRUE(posts().empty());
    EXPECT_EQ(app->Link[1].DataRequestBusy.load(), 0);
}

TEST_F(CommandThreadTest, RequestRefusedWhileBusyOrSuspended) {
    app->Link[1].DataRequestBusy = 1;
    EXPECT_FALSE(link->RequestSensorData(1));
    app->Link[1].DataRequestBusy = 0;
    doc.suspended = true;
    EXPECT_FALSE(link->RequestSensorData(1));
    EXPECT_TRUE(app->RequestTurnList.empty());
}

TEST_F(CommandThreadTest, DegasReplyOfTwentyBytes) {
    app->Link[1].Measuring = 1;
    transport.answer = [](const std::string& f) {
        return f == "#01DG007\r\n" ? linktest::reply(1, "125,007,00,") : std::string();
    };
    link->StartDegasCommand(1, 7);
    EXPECT_EQ(posts(), (std::vector<Posted>{{kMsgDegasReply, 1, 20}}));
}

// A power step the unit refuses is its answer: asked once, and the window
// hears a refusal, not a failed link.
TEST_F(CommandThreadTest, DegasPowerStepRefusedIsAnAnswer) {
    app->Link[1].Measuring = 1;
    transport.answer = [](const std::string&) { return linktest::nak(1); };
    link->StartDegasCommand(1, 1);
    EXPECT_EQ(posts(), (std::vector<Posted>{{kMsgDegasReply, 1, sensorlink::kDegasRefused}}));
    EXPECT_EQ(transport.sent().size(), 1u);
}

TEST_F(CommandThreadTest, GaugeReadingOnlyWhileNotMeasuring) {
    app->Link[2].Measuring = 1;
    link->RequestGaugeReading(2);
    EXPECT_TRUE(posts().empty());
    EXPECT_TRUE(transport.sent().empty());
    EXPECT_EQ(app->Link[2].GaugeBusy.load(), 0);

    app->Link[2].Measuring = 0;
    app->Link[2].ExpectedReplyLength = 17;
    transport.answer = [](const std::string&) { return linktest::reply(2, "250,000,"); };
    link->RequestGaugeReading(2);
    EXPECT_EQ(posts(), (std::vector<Posted>{{kMsgGaugeReply, 2, 17}}));
}

TEST_F(CommandThreadTest, DisconnectSendsDcOnce) {
    app->Link[4].Connected = 1;
    link->DisconnectSensor(4);
    EXPECT_EQ(transport.sent(), std::vector<std::string>{"#04DC\r\n"});
    EXPECT_EQ(app->Link[4].Connected.load(), 0);
}

// The fair queue, driven without exchanges: sensors that are not measuring
// end their data thread at once and clear their busy flag.
TEST_F(CommandThreadTest, FairQueueDefersAndGrantsInTurn) {
    app->RequestTurnList = {1, 2, 3};
    auto request = [&](int n) {
        const bool granted = link->RequestSensorData(n);
        link->WaitForCommandThreads();
        return granted;
    };
    EXPECT_FALSE(request(2));
    EXPECT_EQ(app->RequestWaitList, (std::list<int>{2}));
    EXPECT_TRUE(request(1));
    EXPECT_EQ(app->RequestTurnList, (std::list<int>{2, 3, 1}));
    EXPECT_FALSE(request(3));
    EXPECT_EQ(app->RequestWaitList, (std::list<int>{2, 3}));
    EXPECT_TRUE(request(2));
    EXPECT_EQ(app->RequestWaitList, (std::list<int>{3}));
    EXPECT_EQ(app->RequestTurnList, (std::list<int>{3, 1, 2}));
}

TEST_F(CommandThreadTest, FairQueueNeverStarvesASensor) {
    const int sensors = 6;
    for (int n = 1; n <= sensors; ++n)
        app->RequestTurnList.push_back(n);
    std::mt19937 rng(7);
    std::vector<int> sinceGrant(sensors + 1, 0);
    std::vector<int> grants(sensors + 1, 0);
    int worstGap = 0;
    for (int round = 0; round < 600; ++round) {
        std::vector<int> order;
        for (int n = 1; n <= sensors; ++n)
            order.push_back(n);
        std::shuffle(order.begin(), order.end(), rng);
        for (int n : order) {
            if (link->RequestSensorData(n)) {
                link->WaitForCommandThreads();
                sinceGrant[n] = 0;
                ++grants[n];
            } else {
                worstGap = std::max(worstGap, ++sinceGrant[n]);
            }
        }
    }
    // The sensors take strict turns whatever order they ask in: none is
    // refused more often in a row than there are others ahead of it, and
    // over the whole run no sensor is granted more than once more than any
    // other.
    EXPECT_LE(worstGap, sensors - 1);
    const auto [least, most] = std::minmax_element(grants.begin() + 1, grants.end());
    EXPECT_LE(*most - *least, 1);
    EXPECT_GE(*least, 600 / sensors);
}

// A request whose document is closed before its thread gets the sensor's
// lock leaves the sensor alone: nothing is sent, nothing is written to the
// document, nothing is posted, and the request is freed.
TEST_F(CommandThreadTest, ThreadWhoseDocumentClosedMeanwhileSendsNothing) {
    struct Case {
        const char* name;
        std::function<void()> request;
        bool measuring;
    };
    const Case cases[] = {
        {"AN", [&] { link->RequestGaugeReading(1); }, false},
        {"DD", [&] { link->RequestSensorData(1); }, true},
        {"DG", [&] { link->StartDegasCommand(1, 3); }, true},
    };
    std::atomic<SensorDocLink*> current{nullptr};
    link->hooks().document = [&](int n) -> SensorDocLink* { return n == 1 ? current.load() : nullptr; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDoc d;
        current = &d;
        app->Link[1].Measuring = c.measuring ? 1 : 0;
        app->Link[1].ExpectedReplyLength = 146;
        const std::size_t sentBefore = transport.sent().size();
        const std::size_t postedBefore = posts().size();
        {
            // The main thread closes the document while the thread waits for
            // the sensor.
            plat::LockGuard lock(app->SensorLock[1]);
            c.request();
            current = nullptr;
        }
        EXPECT_EQ(posts().size(), postedBefore);
        EXPECT_EQ(transport.sent().size(), sentBefore);
        EXPECT_EQ(d.replyTime.load(), 0);
        EXPECT_EQ(app->Link[1].DataRequestBusy.load(), 0);
        EXPECT_EQ(app->Link[1].GaugeBusy.load(), 0);
    }
}

// A request made while the sensor was connected sends nothing once the
// sensor has been disconnected meanwhile (its document may still be there
// for the rest of the close; the network may already be closed).
TEST_F(CommandThreadTest, ThreadOfADisconnectedSensorSendsNothing) {
    app->Link[1].Connected = 1;
    app->Link[1].ExpectedReplyLength = 17;
    {
        plat::LockGuard lock(app->SensorLock[1]);
        link->RequestGaugeReading(1);
        app->Link[1].Connected = 0;  // the close sent "DC" meanwhile
    }
    EXPECT_TRUE(posts().empty());
    EXPECT_TRUE(transport.sent().empty());
    EXPECT_EQ(app->Link[1].GaugeBusy.load(), 0);
}
