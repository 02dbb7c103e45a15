/*
 * Checks the text frames exchanged with a sensor: the check sum that closes a reply, the
 * acknowledge byte, the helpers for frames and sensor numbers, and the compact number texts.
 * CheckReplySum judges the sum alone, while CheckSensorReplyFrame also wants the right sensor
 * label and line end.
 */
#include <gtest/gtest.h>

#include <string>

#include "sensorlink/transport/frame_checks.h"

using namespace sensorlink;

namespace {
// The four sum digits cover '#' up to and including the acknowledge byte: 0x23 + 0x30 + 0x31 +
// 0x06 = 0x8A.
std::string ackOf(const char* digits, const char* sum) {
    return std::string("#") + digits + std::string(1, kAck) + sum + "\r\n";
}
}  // namespace

TEST(FrameChecks, SumCheckCases) {
    struct Case {
        std::string reply;
        bool ok;
        const char* what;
    };
    std::string wrap(1, '#');
    // 0x23 + 254 * 0xFF + 0x0D + ... : build bytes adding up to 65,546 (0x1000A).
    std::string big;
    long sum = 0;
    // The loop stops after 256 bytes (65,280) and the last byte adds the missing 231; with '#'
    // (35) that makes 65,546. The case passes only if the checker adds bytes as unsigned values.
    while (sum + 0xFF <= 65546 - 0x23) {
        big += static_cast<char>(0xFF);
        sum += 0xFF;
    }
    big = "#" + big + static_cast<char>(65546 - 0x23 - sum);
    const Case cases[] = {
        {ackOf("01", "008A"), true, "upper-case sum"},
        {ackOf("01", "008a"), true, "lower-case sum"},
        {ackOf("01", "008B"), false, "wrong digits"},
        {ackOf("02", "008B"), true, "other sensor, recomputed sum"},
        {ackOf("01", "0G8A"), false, "not hexadecimal"},
        {big + "000A\r\n", true, "sum wraps to 000A"},
        {"#01\x06\r\n", false, "six bytes"},
        {"", false, "empty"},
        {"TIMEOUT:", false, "time-out text"},
        {"ERROR!!:", false, "error text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckReplySum(c.reply), c.ok) << c.what;
}

TEST(FrameChecks, FullCheckLooksAtLabelAndEnd) {
    const std::string good = ackOf("01", "008A");
    EXPECT_TRUE(CheckSensorReplyFrame(1, good).passed);

    const ReplyCheck other = CheckSensorReplyFrame(1, ackOf("02", "008B"));
    EXPECT_FALSE(other.passed);

    const ReplyCheck bad = CheckSensorReplyFrame(1, ackOf("01", "0000"));
    EXPECT_FALSE(bad.passed);

    // The sum is right but the last two bytes are not CR LF, so the two checks must disagree.
    std::string noCrLf = "#01" + std::string(1, kAck);
    noCrLf += SumDigits(noCrLf) + "XY";
    EXPECT_TRUE(CheckReplySum(noCrLf));
    EXPECT_FALSE(CheckSensorReplyFrame(1, noCrLf).passed);
}

TEST(FrameChecks, AcknowledgementNeedsByteThree) {
    EXPECT_TRUE(IsAcknowledged(ackOf("01", "008A")));
    EXPECT_FALSE(IsAcknowledged("#01"));
    EXPECT_FALSE(IsAcknowledged(std::string("#01") + kNak));
}

TEST(FrameChecks, FramesAndSensorNumbers) {
    EXPECT_EQ(BuildFrame(7, "DD"), "#07DD\r\n");
    EXPECT_EQ(BuildFrame(12, "DG005"), "#12DG005\r\n");
    EXPECT_EQ(FrameSensorNumber("#33DD\r\n"), 33);
    EXPECT_EQ(FrameSensorNumber("#00DD\r\n"), 0);
    // 0 stands both for "#00" and for a frame too short to hold digits.
    EXPECT_EQ(FrameSensorNumber("#"), 0);
}

// Three mantissa digits, then two exponent digits without a sign; the signed form puts 0 before a
// negative exponent and 1 otherwise. 9.999e-3 rounds up to 1.00e-2, so the exponent must move too.
TEST(FrameChecks, CompactEncodings) {
    struct Case {
        float v;
        const char* e;
        const char* signedE;
    };
    const Case cases[] = {
        {1.23e-5f, "12305", "123005"},
        {4.56e2f, "45602", "456102"},
        {0.0f, "00000", "000100"},
        {1.0f, "10000", "100100"},
        {9.999e-3f, "10002", "100002"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatCompactE(c.v), c.e) << c.v;
        EXPECT_EQ(FormatCompactSignedE(c.v), c.signedE) << c.v;
    }
}
