#include "tests/acquisition/acq_fakes.h"

using namespace acqtest;

namespace {

std::string lowerSum(std::string reply) {
    for (std::size_t i = reply.size() - 6; i < reply.size() - 2; ++i)
        reply[i] = char(std::tolower(static_cast<unsigned char>(reply[i])));
    return reply;
}

}  // namespace

TEST_F(AcqTest, SumChecks) {
    trendRecipe({28});
    struct Case {
        const char* name;
        std::function<std::string(std::string)> change;
        int expected;
    } cases[] = {
        {"good", [](std::string s) { return s; }, 0},
        {"lower-case hex digits", [](std::string s) { return lowerSum(s); }, 0},
        {"one body byte changed", [](std::string s) { s[5] ^= 1; return s; }, -1},
        {"sum digit not hex", [](std::string s) { s[s.size() - 4] = 'G'; return s; }, -1},
        {"trouble character", [](std::string s) { s[s.size() - 10] = '1'; return DataTail(s.substr(0, s.size() - 10), '1'); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A sum with a lower-case digit needs a value with one; find one.
        const std::string reply = c.change(TrendReply({1.23e-9}));
        EXPECT_EQ(deliver(reply), c.expected);
    }
}

TEST_F(AcqTest, LowerCaseSumWithLetters) {
    // Build a reply whose sum holds hexadecimal letters and accept it in lower case.
    std::string body = "#01";
    std::string reply;
    for (int pad = 0; pad < 64; ++pad) {
        reply = DataTail(body + std::string(std::size_t(pad), 'z'));
        const std::string s = reply.substr(reply.size() - 6, 4);
        if (s.find_first_of("ABCDEF") != std::string::npos)
            break;
    }
    reply = lowerSum(reply);
    std::memcpy(doc->ReplyBuffer, reply.data(), reply.size());
    EXPECT_EQ(acq::CheckReplySum(*doc, int(reply.size())), 0);
}

TEST_F(AcqTest, SumOnlyIgnoresStatusAndLamp) {
    const std::string reply = DataTail("#01" + std::string(30, '1'), '1', '1');
    std::memcpy(doc->ReplyBuffer, reply.data(), reply.size());
    EXPECT_EQ(acq::CheckDataReply(*doc, int(reply.size()), 1), 0);
    EXPECT_TRUE(rec.log.empty());
    EXPECT_EQ(acq::TpSetpointState(*doc), 0);
}

TEST_F(AcqTest, TpSetpointFollowsTheSensor) {
    const std::string on = DataTail("#01" + std::string(30, '1'), '0', '1');
    const std::string off = DataTail("#01" + std::string(30, '1'), '0', '0');
    // Not measuring: an active setpoint changes nothing.
    doc->MeasuringFlag = 0;
    EXPECT_EQ(deliver(on), 0);
    EXPECT_TRUE(rec.log.empty());
    // Measuring: lamp, state and PLC bit 6 on, once.
    doc->MeasuringFlag = 1;
    deliver(on);
    deliver(on);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"lamp1", "bit6=1"}));
    EXPECT_EQ(acq::TpSetpointState(*doc), 1);
    // The next "0" clears them even when not measuring.
    doc->MeasuringFlag = 0;
    deliver(off);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"lamp1", "bit6=1", "lamp0", "bit6=0"}));
    EXPECT_EQ(acq::TpSetpointState(*doc), 0);
    // A trouble reply still evaluates the setpoint before returning 1.
    doc->MeasuringFlag = 1;
    EXPECT_EQ(deliver(DataTail("#01" + std::string(30, '1'), '2', '1')), 1);
    EXPECT_EQ(acq::TpSetpointState(*doc), 1);
}

TEST_F(AcqTest, DegasReply) {
    auto degas = [](const std::string& digits) {
        std::string s = "#01" + digits + ",000,00,";  // 14 bytes before the sum
        return s + Hex4(Sum(s)) + "\r\n";
    };
    std::string good = degas("125");
    ASSERT_EQ(good.size(), 20u);
    std::memcpy(doc->ReplyBuffer, good.data(), good.size());
    EXPECT_EQ(acq::ProcessDegasReply(*doc), 1);
    EXPECT_FLOAT_EQ(acq::DegasCurrent(*doc), 12.5f);
    EXPECT_EQ(host.busyCleared, 1);
    EXPECT_TRUE(rec.has("drawDegas"));

    std::string bad = good;
    bad[15] = bad[15] == '0' ? '1' : '0';
    std::memcpy(doc->ReplyBuffer, bad.data(), bad.size());
    doc->RemoteModeFlag = 1;
    rec.log.clear();
    EXPECT_EQ(acq::ProcessDegasReply(*doc), 1);
    EXPECT_FLOAT_EQ(acq::DegasCurrent(*doc), 0.0f);
    EXPECT_EQ(host.busyCleared, 2);
    EXPECT_FALSE(rec.has("drawDegas"));  // Remote operation: no redraw
}

TEST_F(AcqTest, ScrollBookkeeping) {
    scanRecipe(1, 2);
    const std::string reply = ScanReply({1e-9, 2e-9});
    // One record: no bar touched, curves redrawn.
    feed(reply, 1000, 0);
    EXPECT_FALSE(rec.hasPrefix("scroll"));
    EXPECT_TRUE(rec.has("redrawScan"));
    for (int i = 1; i < 4; ++i) feed(reply, 1000 + i, 1000u * i);
    ASSERT_EQ(doc->RecordCount, 4);
    // The main bar at its end follows the newest record: the fifth gives 4.
    view.pos[0] = 0x7FFF;
    // The second bar at 16383 with position 2 and N = 5: moved to 16383.
    view.pos[1] = 16383;
    doc->TrendCursorIndex = 2;
    rec.log.clear();
    feed(reply, 1005, 5000);
    EXPECT_EQ(doc->RecordCount, 5);
    EXPECT_EQ(doc->ScanCursorIndex, 4);
    EXPECT_TRUE(rec.has("scroll1=16383"));
}

TEST_F(AcqTest, TrendHostLineOnlyFromTheSecondRecord) {
    trendRecipe({28});
    host.tavik = true;
    doc->RemoteModeFlag = 1;
    const std::string reply = TrendReply({1e-9});
    feed(reply, 1000, 0);
    EXPECT_FALSE(rec.has("hostLine"));
    EXPECT_FALSE(rec.hasPrefix("scroll"));
    EXPECT_TRUE(rec.has("drawTrend"));
    feed(reply, 1001, 1000);
    EXPECT_TRUE(rec.has("hostLine"));
    EXPECT_LT(rec.at("hostLine"), rec.at("scroll0=0"));
    // He leak never adds a host line.
    rec.log.clear();
    doc->MeasurementMode = 6;
    feed(reply, 1002, 2000);
    EXPECT_FALSE(rec.has("hostLine"));
    view.twoGraph = true;
    doc->MeasurementMode = 2;
    feed(reply, 1003, 3000);
    EXPECT_TRUE(rec.has("drawTrendPair"));
}

// Degas data replies add nothing (its replies go to ProcessDegasReply);
// Calibration replies are the calibration run's (test_calibration.cpp).
TEST_F(AcqTest, DegasModeIsNotRecorded) {
    doc->MeasurementMode = 5;
    acq::ProcessReceivedData(*doc);
    EXPECT_EQ(host.busyCleared, 0);
    EXPECT_EQ(doc->RecordCount, 0);
}
