/*
 * Drives CSensorLink's command, query and multi-line calls against a scripted transport and checks
 * the frames sent, the value returned and the text logged. The fixture owns the clock,
 * application, link and log folders, and most tests only script what the transport answers. A
 * failed attempt is repeated up to 100 times, so the number of sends shows whether a reply was
 * accepted, refused at once or tried again. Attempts are numbered from 0 in the log, which makes
 * R(99) the last of a hundred.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/varnix_app.h"
#include "platform/core/clock.h"
#include "platform/core/text_file.h"
#include "sensorlink/comm_log.h"
#include "sensorlink/sensor_link.h"
#include "tests/sensorlink/link_test_support.h"
#include "tests/support/test_env.h"

using linktest::FakeDoc;
using linktest::FakeTransport;

namespace {

// The link keeps a pointer to the transport and a reference to the application, so both must live
// as long as it does. Only sensor 3 has a document; for other numbers the hook returns null.
class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::setClock(&clock);
        app = std::make_unique<CVarnixMVXApp>();
        app->QLogFlag = 1;
        app->QLogDirSize = 1000000000;
        link = std::make_unique<CSensorLink>(*app, &transport);
        link->hooks().pumpMessages = [this] { ++pumps; };
        link->hooks().document = [this](int n) -> sensorlink::SensorDocLink* { return n == 3 ? &doc3 : nullptr; };
        folder = testenv::makeTempDir("prog");
        sensorlink::commlog::CreateLogFolders(*app, folder, plat::clock().localNow());
    }
    // The link goes first, while the manual clock is still installed. The global clock pointer is
    // then cleared because the clock it points to dies with the fixture.
    void TearDown() override {
        link.reset();
        plat::setClock(nullptr);
    }
    std::string commLog(int n) { return linktest::logText(app->CommLogPath[n]); }
    std::string cmdLog(int n) { return linktest::logText(app->CmdLogPath[n]); }
    static int count(const std::string& text, const std::string& what) {
        int c = 0;
        // The search resumes one character after each hit, so overlapping matches count too: "aa"
        // is found twice in "aaa".
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++c;
        return c;
    }

    plat::ManualClock clock;
    FakeTransport transport;
    FakeDoc doc3;
    std::unique_ptr<CVarnixMVXApp> app;
    std::unique_ptr<CSensorLink> link;
    std::string folder;
    int pumps = 0;
    char reply[4096] = {};
};

}  // namespace

TEST_F(TransactionTest, FirstTryAckIsOneSendAndOneLogLine) {
    transport.answer = [](const std::string&) { return linktest::ack(1); };
    EXPECT_TRUE(link->SendSensorCommand(1, "ST", reply));
    EXPECT_EQ(transport.sent(), std::vector<std::string>{"#01ST\r\n"});
    EXPECT_EQ(pumps, 0);  // no pause before the first attempt
    const std::string log = commLog(1);
    // The send line holds the raw frame and ends in CR CR LF. The reply line spells control
    // characters out as [AK], [CR] and [LF] and has an empty line after it.
    EXPECT_EQ(count(log, " S:#01ST\r\r\n"), 1);
    // The sum adds the characters before it in hexadecimal: 23 + 30 + 31 + 06 = 8A, written as
    // 008A.
    EXPECT_EQ(count(log, " R(0):#01[AK]008A[CR][LF]\r\n\r\n"), 1);
    EXPECT_EQ(std::string(reply), linktest::ack(1));
}

TEST_F(TransactionTest, NoAnswerTriesAHundredTimes) {
    // No answer is scripted, so each attempt ends in a timeout.
    EXPECT_FALSE(link->SendSensorCommand(1, "ST", reply));
    EXPECT_EQ(transport.sent().size(), 100u);
    const std::string log = commLog(1);
    EXPECT_EQ(count(log, " S:#01ST"), 100);
    EXPECT_EQ(count(log, "):CSError(TIMEOUT:)"), 100);
    EXPECT_EQ(count(log, " R(99):"), 1);
    EXPECT_GT(pumps, 0);  // the pauses kept dispatching
}

TEST_F(TransactionTest, InspectionLimitsConnectToFiveAttempts) {
    app->InspectionFlag = 1;
    EXPECT_FALSE(link->ExchangeSensorCommand(2, "CN", 0, reply));
    EXPECT_EQ(transport.sent().size(), 5u);
    EXPECT_FALSE(link->ExchangeSensorCommand(2, "CM1", 0, reply));
    // The count runs on from the first call: 5 sends for CN plus the full 100 for CM1. The
    // inspection limit therefore does not reach CM1.
    EXPECT_EQ(transport.sent().size(), 105u);
}

TEST_F(TransactionTest, QueryAcceptsOnlyTheAskedLength) {
    struct Case {
        std::string answer;
        int expectedLength;
        int result;
        std::size_t sends;
    };
    const std::string es = linktest::reply(1, "ES00000");  // 16 bytes
    // The lengths decide: "AB" makes a frame of 3 + 2 + 6 = 11 characters where 16 are asked, and
    // the last text has 10 where 17 are asked. The result is the length on success and 0 after all
    // attempts fail.
    const Case cases[] = {
        {es, 16, 16, 1},
        {linktest::reply(1, "AB"), 16, 0, 100},  // sum-correct, wrong length
        {"#01SHORT\r\n", 17, 0, 100},
    };
    for (const auto& c : cases) {
        // A new transport for each case starts the send count at 0.
        FakeTransport t;
        t.answer = [&](const std::string&) { return c.answer; };
        link->setTransport(&t);
        EXPECT_EQ(link->QuerySensor(1, "ES", c.expectedLength, reply), c.result) << c.answer;
        EXPECT_EQ(t.sent().size(), c.sends);
        EXPECT_EQ(t.expectedLengths().front(), c.expectedLength);
    }
}

// A NAK is a complete answer, so it ends the transaction after one send. Only attempts without a
// valid reply are repeated.
TEST_F(TransactionTest, AckTransactionFailsOnNakAtOnce) {
    transport.answer = [](const std::string&) { return linktest::nak(1); };
    EXPECT_FALSE(link->SendSensorCommandAck(1, "CD1"));
    EXPECT_EQ(transport.sent().size(), 1u);
    EXPECT_EQ(count(commLog(1), "R(0):!=[ACK](#01[NK]"), 1);
}

TEST_F(TransactionTest, AckTransactionCutsLongRepliesToItsBuffer) {
    // The whole frame has 3 + 1 + 100 + 6 = 110 characters, with the sum digits near its end.
    // Cutting it loses those digits, so even a reply that starts with ACK is tried again until the
    // attempts run out.
    const std::string longReply = linktest::reply(1, std::string(1, sensorlink::kAck) + std::string(100, 'z'));
    transport.answer = [&](const std::string&) { return longReply; };
    EXPECT_FALSE(link->SendSensorCommandAck(1, "CD1"));  // cut text fails its sum
    EXPECT_EQ(count(commLog(1), "CSError(#01[AK]zzzzzzzzzzzzzzzzzzz)"), 100);
}

TEST_F(TransactionTest, MultiLineReadModes) {
    struct Case {
        const char* command;
        int mode;
        int reads;
    };
    // The command decides how many datagrams make up the reply. The transport is told through a
    // negative number in place of a length: -3 goes with six reads here, -2 with three and -1 with
    // one.
    for (const Case c : {Case{"DP201", -3, 6}, Case{"DP305", -2, 3}, Case{"DP2", -1, 1}}) {
        FakeTransport t;
        std::string whole;
        for (int i = 0; i < c.reads; ++i) {
            std::string line = (i == 0 ? "#01" : "") + std::string("L") + std::to_string(i);
            // Only the last line carries a sum, and it covers the earlier lines with their line
            // ends as well as the last line's own text.
            if (i + 1 == c.reads)
                line += sensorlink::SumDigits(whole + line);
            line += "\r\n";
            whole += line;
            t.datagrams.push_back(line);
        }
        link->setTransport(&t);
        EXPECT_TRUE(link->ReadSensorMultiLine(1, c.command, reply)) << c.command;
        // One entry means one send, however many reads follow it.
        EXPECT_EQ(t.expectedLengths(), std::vector<int>{c.mode});
        EXPECT_EQ(t.reads(), c.reads);
        EXPECT_EQ(std::string(reply), whole);
    }
    // Multi-line reads are logged in the command log, not in the communication log that the other
    // transactions use.
    EXPECT_EQ(count(cmdLog(1), "      S:#01DP201"), 1);
    EXPECT_EQ(count(commLog(1), "DP201"), 0);
}

TEST_F(TransactionTest, LaterTimedOutDatagramsAddNothing) {
    const std::string head = "#01A\r\n";
    // The sum covers the head and "B" alone, so it matches only if the timed-out text between them
    // is left out of the reply.
    const std::string tail = "B" + sensorlink::SumDigits(head + "B") + "\r\n";
    transport.datagrams = {head, "TIMEOUT:junk", tail};
    EXPECT_TRUE(link->ReadSensorMultiLine(1, "DP301", reply));
    EXPECT_EQ(std::string(reply), head + tail);
}

TEST_F(TransactionTest, NoSemaphoreMeansNoSendAndNoLog) {
    // With the exchange refused, the call gives up before anything reaches the wire or the log,
    // unlike a timeout, which logs every attempt.
    transport.denyExchange = true;
    EXPECT_FALSE(link->SendSensorCommand(1, "ST", reply));
    EXPECT_TRUE(transport.sent().empty());
    EXPECT_EQ(commLog(1), "");
}

TEST_F(TransactionTest, SuccessRestoresTheTitleOfASuspendedDocument) {
    app->ChamberNames[3] = "CH-A";
    app->EquipmentNames[3] = "EQ-9";
    doc3.suspended = true;
    transport.answer = [](const std::string&) { return linktest::ack(3); };
    EXPECT_TRUE(link->SendSensorCommand(3, "FA", reply));
    EXPECT_EQ(doc3.title, "Sensor 3 CH-A EQ-9 -connecting-");
    EXPECT_FALSE(doc3.suspended);

    // The first success cleared the flag, so it is set again for the query. The query's title
    // leaves out the chamber and equipment names although both are still set.
    doc3.suspended = true;
    doc3.title.clear();
    transport.answer = [](const std::string&) { return linktest::reply(3, "ES00000"); };
    EXPECT_EQ(link->QuerySensor(3, "ES", 16, reply), 16);
    EXPECT_EQ(doc3.title, "Sensor 3 -connecting-");
}

TEST_F(TransactionTest, SensorNumbersOutsideTheRangeSendNothing) {
    // The transport would answer, so the failures below come from the number check: 0, -1, 33 and
    // 40 are refused before any send.
    transport.answer = [](const std::string&) { return linktest::ack(1); };
    EXPECT_FALSE(link->SendSensorCommand(0, "ST", reply));
    EXPECT_FALSE(link->SendSensorCommand(33, "ST", reply));
    EXPECT_EQ(link->QuerySensor(-1, "ES", 16, reply), 0);
    link->SendSensorCommandNoReply(40, "DC");
    EXPECT_TRUE(transport.sent().empty());
}

TEST_F(TransactionTest, NoReplyCommandLogsOnlyTheSend) {
    link->SendSensorCommandNoReply(1, "DC");
    EXPECT_EQ(transport.sent(), std::vector<std::string>{"#01DC\r\n"});
    EXPECT_EQ(transport.reads(), 0);
    EXPECT_EQ(count(commLog(1), " R("), 0);
}

TEST_F(TransactionTest, FailedSendIsLoggedAsFault) {
    // The fault line wraps the frame in place of the plain send line. A failed send still uses up
    // an attempt, but no read follows it.
    transport.failSend = true;
    EXPECT_FALSE(link->ExchangeSensorCommand(1, "CN", 0, reply));
    EXPECT_EQ(count(commLog(1), " S:fault(#01CN\r\r\n)"), 100);
    EXPECT_EQ(transport.reads(), 0);
}

// The outer ST gets an empty first answer and pauses. The pause's message hook runs a whole XX
// transaction, and then ST is sent a second time. A lock that the same thread could not enter
// twice would block here.
TEST_F(TransactionTest, TransactionInsideThePauseRunsToItsEnd) {
    int calls = 0;
    transport.answer = [&](const std::string& frame) {
        ++calls;
        if (frame == "#01XX\r\n")
            return linktest::ack(1);
        return calls == 1 ? std::string() : linktest::ack(1);  // outer: first attempt times out
    };
    bool inner = false, innerOk = false;
    link->hooks().pumpMessages = [&] {
        if (!inner) {
            // Set before the nested call, so that a pause inside it cannot start another one.
            inner = true;
            innerOk = link->SendSensorCommand(1, "XX", reply);  // same sensor, same thread
        }
    };
    EXPECT_TRUE(link->SendSensorCommand(1, "ST", reply));
    EXPECT_TRUE(innerOk);
    EXPECT_EQ(transport.sent(), (std::vector<std::string>{"#01ST\r\n", "#01XX\r\n", "#01ST\r\n"}));
}

TEST_F(TransactionTest, LogsOffWriteNothing) {
    // Only the logging is switched off; the exchange itself still succeeds.
    app->QLogFlag = 0;
    transport.answer = [](const std::string&) { return linktest::ack(1); };
    EXPECT_TRUE(link->SendSensorCommand(1, "ST", reply));
    EXPECT_EQ(commLog(1), "");
}

// Attempts that brought back no text leave no reply line, whichever
// transaction made them; the send lines are all there.
TEST_F(TransactionTest, EmptyRepliesWriteNoReplyLine) {
    const std::string es = linktest::reply(1, "ES00000");
    struct Case {
        const char* name;
        std::function<bool()> run;
    };
    const Case cases[] = {
        {"send", [&] { return link->SendSensorCommand(1, "ST", reply); }},
        {"exchange", [&] { return link->ExchangeSensorCommand(1, "ST", 0, reply); }},
        {"ack", [&] { return link->SendSensorCommandAck(1, "ST"); }},
        {"query", [&] { return link->QuerySensor(1, "ES", 16, reply) == 16; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTransport t;
        t.emptyReads = 2;
        // The answer follows the frame, because the query needs its 16-character reply while the
        // other three calls need an ACK.
        t.answer = [&](const std::string& frame) { return frame == "#01ES\r\n" ? es : linktest::ack(1); };
        link->setTransport(&t);
        // The log grows across the cases, so only the text added after this point is checked.
        const std::size_t before = commLog(1).size();
        EXPECT_TRUE(c.run());
        const std::string log = commLog(1).substr(before);
        // Two empty reads and one answer make three sends, and the only reply line is that of
        // attempt 2, counted from 0.
        EXPECT_EQ(t.sent().size(), 3u);
        EXPECT_EQ(count(log, " S:#01"), 3);
        EXPECT_EQ(count(log, "NO-DATA"), 0);
        EXPECT_EQ(count(log, " R("), 1);
        EXPECT_EQ(count(log, " R(2):"), 1);
    }
}
