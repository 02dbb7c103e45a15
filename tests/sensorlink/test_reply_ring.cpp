/*
 * Checks how received datagrams become replies: ReplyAssembler gathers text until a reply is
 * complete and pushes it into its ReplyRing, from which the reader pops. The expected length
 * decides when a text counts as complete, and what is not complete yet stays pending for the next
 * datagram.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sensorlink/transport/reply_ring.h"

using namespace sensorlink;

namespace {
std::vector<std::string> drain(ReplyRing& ring) {
    std::vector<std::string> out;
    std::string s;
    // pop returns how many replies remain, so the last one gives 0 and must still be taken; the
    // loop ends on a negative code.
    while (ring.pop(s) >= 0)
        out.push_back(s);
    return out;
}
}  // namespace

TEST(ReplyAssembler, DatagramCases) {
    struct Case {
        const char* what;
        int expected;
        std::vector<std::string> datagrams;
        std::vector<std::string> replies;
        std::string pending;
    };
    // Expected length 0 ends a reply at the first terminator and drops the rest, as "xx" shows; -1
    // keeps the whole read as one reply. A positive value is a minimum: 10 bytes wait when 17 are
    // expected, and 9 more make 19, which go out as one reply.
    const Case cases[] = {
        {"one line", 0, {"#01ABC\r\n"}, {"#01ABC\r\n"}, ""},
        {"two lines: only the first", 0, {"#01A\r\n#01B\r\n"}, {"#01A\r\n"}, ""},
        {"split reply", 0, {"#01AB", "CD\r\nxx"}, {"#01ABCD\r\n"}, ""},
        {"multi-datagram read keeps all lines", -1, {"a\r\nb\r\nc\r\n"}, {"a\r\nb\r\nc\r\n"}, ""},
        {"short text stays pending", 17, {"#01SHORT\r\n"}, {}, "#01SHORT\r\n"},
        {"short text joins the next", 17, {"#01SHORT\r\n", "#01MORE\r\n"}, {"#01SHORT\r\n#01MORE\r\n"}, ""},
        {"line long enough", 5, {"#01ABCDEF\r\n"}, {"#01ABCDEF\r\n"}, ""},
        {"no terminator yet", 0, {"#01AB"}, {}, "#01AB"},
    };
    for (const auto& c : cases) {
        ReplyAssembler a;
        a.setExpectedLength(c.expected);
        for (const auto& d : c.datagrams)
            a.assemble(d);
        EXPECT_EQ(drain(a.ring()), c.replies) << c.what;
        EXPECT_EQ(a.pending(), c.pending) << c.what;
    }
}

TEST(ReplyAssembler, ShortReplyStillWakesTheReader) {
    ReplyAssembler a;
    a.setExpectedLength(17);
    // The result is positive though nothing was queued.
    EXPECT_GT(a.assemble("#01SHORT\r\n"), 0);
    EXPECT_EQ(a.ring().queued(), 0);
}

TEST(ReplyAssembler, TerminatorLimit) {
    ReplyAssembler a;
    EXPECT_TRUE(a.setTerminator("123456789"));
    EXPECT_FALSE(a.setTerminator("1234567890"));
    EXPECT_EQ(a.terminator(), "123456789");
}

TEST(ReplyRing, OverflowKeeps127AndReportsOnce) {
    ReplyRing ring;
    // The 128th push costs the oldest reply. The loss is told by one pop that delivers nothing;
    // the next one takes r1 and leaves 126.
    for (int i = 0; i < 128; ++i)
        ring.push("r" + std::to_string(i));
    EXPECT_EQ(ring.queued(), 127);
    std::string s;
    EXPECT_EQ(ring.pop(s), ReplyRing::kOverflow);
    EXPECT_EQ(ring.pop(s), 126);
    EXPECT_EQ(s, "r1");  // r0 was lost
}

TEST(ReplyRing, EmptyAndClear) {
    ReplyRing ring;
    std::string s = "kept";
    EXPECT_EQ(ring.pop(s), ReplyRing::kEmpty);
    EXPECT_EQ(s, "kept");
    ring.push("a");
    ring.push("b");
    EXPECT_EQ(ring.pop(s), 1);
    ring.clear();
    EXPECT_EQ(ring.pop(s), ReplyRing::kEmpty);
}
