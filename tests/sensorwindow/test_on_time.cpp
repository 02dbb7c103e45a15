// The hourly ON-time reads: the reply's hour field, the hours kept and
// written, the usage-limit bits on their crossings, and the plant's
// filament-hour resets served once per raising of the request.
#include <gtest/gtest.h>

#include "sensorlink/connect/doc_commands.h"
#include "tests/sensorwindow/auto_fake.h"

using namespace sensorwindow;
using swtest::FakeOnTimeHost;
using swtest::hoursReply;
using swtest::Rig;

namespace {

// Returns a reference into the document's own state, so a limit assigned through it is the one the
// reader compares with.
sensorconnect::ConnectDocState& limits(Rig& r) { return r.doc->Extension<sensorconnect::ConnectDocState>(); }

// The length and all five characters must fit. A blank or a sign in the field is refused even
// though an ordinary number parser would accept it, and so are a 10-character reply and one of 15.
TEST(OnTimeHours, ReadsFiveDigitsOfAFourteenCharacterReply) {
    EXPECT_EQ(OnTimeHours(hoursReply("01234")), 1234);
    EXPECT_EQ(OnTimeHours(hoursReply("00000")), 0);
    EXPECT_EQ(OnTimeHours(hoursReply("99999")), 99999);
    EXPECT_FALSE(OnTimeHours(hoursReply("12A45")));
    EXPECT_FALSE(OnTimeHours(hoursReply(" 1234")));
    EXPECT_FALSE(OnTimeHours(hoursReply("-1234")));
    EXPECT_FALSE(OnTimeHours("#0101234\r\n"));
    EXPECT_FALSE(OnTimeHours(hoursReply("01234") + "X"));
    EXPECT_FALSE(OnTimeHours(""));
}

// One read of one filament: the state before it, the reply, and what must have changed. In
// written, -1 means no write, since 0 would be a possible hour count.
struct FilamentCase {
    const char* name;
    int filament;            // FilamentSelect
    const char* hours;       // the five reply characters; null: the exchange fails
    int kept;                // hours the application kept before
    int limit;               // the filament's usage limit
    // FilamentUsageState before the read: 1 when the limit already counts as reached, 0 when not.
    int usageBefore;
    const char* bitLine;     // the PLC line expected, or null for none
    int written;             // profile value written, -1 none
    int usageAfter;
};

class FilamentRead : public ::testing::TestWithParam<FilamentCase> {};

// Puts the kept hours, limit and usage state in place, does a single read, then checks the PLC
// lines, the stored profile value, the kept counter and the new state.
TEST_P(FilamentRead, KeepsWritesAndFlags) {
    const FilamentCase& c = GetParam();
    Rig r;
    FakeOnTimeHost host(r.win);
    OnTimeReader reader(*r.app, *r.doc, host);
    r.doc->FilamentSelect = c.filament;
    const char* command = c.filament == 0 ? "LF1" : "LF2";
    // Without an entry for the command the fake has no reply to give, which is how a row with null
    // hours makes the exchange fail.
    if (c.hours)
        host.replies[command] = hoursReply(c.hours);
    // A reference to the link's own counter, so the checks after the read see what the reader
    // stored there.
    std::atomic<int>& kept = c.filament == 0 ? r.link().Fil1OnHours : r.link().Fil2OnHours;
    kept = c.kept;
    (c.filament == 0 ? limits(r).Fil1TimeAlarm : limits(r).Fil2TimeAlarm) = c.limit;
    reader.FilamentUsageState = c.usageBefore;
    reader.ReadFilamentOnTime();
    EXPECT_TRUE(r.win.has(command));
    // Counts log lines that begin with "plc bit", so an extra bit write fails the test even when
    // the expected one is present.
    int plcLines = 0;
    for (const auto& l : r.win.log)
        plcLines += l.rfind("plc bit", 0) == 0;
    if (c.bitLine) {
        EXPECT_TRUE(r.win.has(c.bitLine));
        EXPECT_EQ(plcLines, 1);
    } else {
        EXPECT_EQ(plcLines, 0);
    }
    const std::string key = std::string("Sensor1/") + FilamentHoursKey(c.filament);
    if (c.written >= 0) {
        // The count is checked first because operator[] on a missing key would insert a zero
        // entry.
        ASSERT_EQ(host.profile.count(key), 1u);
        EXPECT_EQ(host.profile[key], c.written);
        EXPECT_EQ(kept.load(), c.written);
    } else {
        // A failed read and unchanged hours look alike here: nothing is written and the kept hours
        // stand.
        EXPECT_TRUE(host.profile.empty());
        EXPECT_EQ(kept.load(), c.kept);
    }
    EXPECT_EQ(reader.FilamentUsageState, c.usageAfter);
}

// The bit is written only when the state changes. With limit 500, a reading of 500 in state 0 sets
// bit 12 and state 1; 600 in state 1 writes no bit; 499 in state 1 clears the bit and returns to
// 0. A limit of 0 switches the comparison off, leaving even a raised state as it was. A failed
// read sets bit 0 and keeps the state.
INSTANTIATE_TEST_SUITE_P(Table, FilamentRead, ::testing::Values(
    FilamentCase{"LetterInHoursIsAFailedRead", 0, "12A45", 100, 0, 0, "plc bit 0 on", -1, 0},
    FilamentCase{"FailedExchange", 0, nullptr, 100, 500, 1, "plc bit 0 on", -1, 1},
    FilamentCase{"ChangedHoursAreKeptAndWritten", 0, "00120", 100, 0, 0, nullptr, 120, 0},
    FilamentCase{"UnchangedHoursWriteNothing", 0, "00100", 100, 0, 0, nullptr, -1, 0},
    FilamentCase{"HoursEqualToTheLimitCountAsReached", 0, "00500", 500, 500, 0, "plc bit 12 on", -1, 1},
    FilamentCase{"AboveTheLimitAlreadyReachedWritesNoBit", 0, "00600", 500, 500, 1, nullptr, 600, 1},
    FilamentCase{"BelowTheLimitClearsTheBit", 0, "00499", 600, 500, 1, "plc bit 12 off", 499, 0},
    FilamentCase{"BelowTheLimitNotReachedWritesNoBit", 0, "00499", 499, 500, 0, nullptr, -1, 0},
    FilamentCase{"LimitZeroNeverTouchesTheBit", 0, "99999", 0, 0, 0, nullptr, 99999, 0},
    FilamentCase{"LimitZeroLeavesARaisedStateAlone", 0, "00001", 0, 0, 1, nullptr, 1, 1},
    FilamentCase{"SecondFilamentReadsItsOwnCounterAndLimit", 1, "00300", 0, 300, 0, "plc bit 12 on", 300, 1}),
    [](const auto& i) { return std::string(i.param.name); });

// The empty log shows that neither a command nor a PLC bit goes out for selection 2.
TEST(FilamentRead, AFilamentNumberOutsideTheTwoReadsNothing) {
    Rig r;
    FakeOnTimeHost host(r.win);
    OnTimeReader reader(*r.app, *r.doc, host);
    r.doc->FilamentSelect = 2;
    reader.ReadFilamentOnTime();
    EXPECT_TRUE(r.win.log.empty());
}

// Like the filament rows but without kept or written hours; null hours again make the exchange
// fail.
struct SemCase {
    const char* name;
    const char* hours;
    int limit;
    int usageBefore;
    const char* bitLine;
    int usageAfter;
};

class SemRead : public ::testing::TestWithParam<SemCase> {};

// The usage state lives in the reader between reads, so each row sets it directly instead of doing
// an earlier read.
TEST_P(SemRead, FlagsOnCrossingsOnly) {
    const SemCase& c = GetParam();
    Rig r;
    FakeOnTimeHost host(r.win);
    OnTimeReader reader(*r.app, *r.doc, host);
    if (c.hours)
        host.replies["LS"] = hoursReply(c.hours);
    limits(r).SemTimeAlarm = c.limit;
    reader.SemUsageState = c.usageBefore;
    reader.ReadSemOnTime();
    int plcLines = 0;
    for (const auto& l : r.win.log)
        plcLines += l.rfind("plc bit", 0) == 0;
    EXPECT_EQ(plcLines, c.bitLine ? 1 : 0);
    if (c.bitLine)
        EXPECT_TRUE(r.win.has(c.bitLine));
    EXPECT_EQ(reader.SemUsageState, c.usageAfter);
    EXPECT_TRUE(host.profile.empty());   // the SEM hours are not stored
}

// With limit 1000, a reading of 1000 in state 0 sets bit 13, and 999 in state 1 clears it.
INSTANTIATE_TEST_SUITE_P(Table, SemRead, ::testing::Values(
    SemCase{"EqualToTheLimitRaisesBit13", "01000", 1000, 0, "plc bit 13 on", 1},
    SemCase{"BelowTheLimitClearsBit13", "00999", 1000, 1, "plc bit 13 off", 0},
    SemCase{"LimitZeroNeverTouchesBit13", "99999", 0, 0, nullptr, 0},
    SemCase{"FailedExchangeSetsTheCommunicationBit", nullptr, 1000, 0, "plc bit 0 on", 0},
    // A damaged hour field neither raises nor clears the usage bit.
    SemCase{"LetterInHoursIsAFailedRead", "0A999", 1000, 1, "plc bit 0 on", 1}),
    [](const auto& i) { return std::string(i.param.name); });

// The housekeeping timer through the window's timer entry.
struct TickRig {
    // The order of these members matters: host and reader are built from r, and members are
    // initialised in the order they are declared.
    Rig r;
    FakeOnTimeHost host{r.win};
    OnTimeReader reader{*r.app, *r.doc, host};
    TickRig() {
        r.seq->SetAutomation(nullptr, &reader);
        host.replies["LF1"] = hoursReply("00042");
        host.replies["LF2"] = hoursReply("00007");
        host.replies["LS"] = hoursReply("00500");
        r.doc->FilamentOnFlag = 1;
        // The clock stands still unless a test moves it, so hourly reads come due only when a test
        // says so.
        r.win.now = 1'800'000'000;
    }
    void tick() {
        // Clearing the log first lets each check see only what this tick did.
        r.win.log.clear();
        r.seq->OnTimer(kOnTimeHousekeeping);
    }
};

// The first tick at time T reads. At T+3600 nothing is read, and at T+3601 the next read goes out:
// the interval must be exceeded, not just reached.
TEST(OnTimeTick, ReadsAtOnceThenHourlyAndRearmsEverySecond) {
    TickRig t;
    t.tick();
    EXPECT_TRUE(t.r.win.has("LF1"));
    EXPECT_EQ(t.r.win.timers[kOnTimeHousekeeping], 1000);
    EXPECT_EQ(t.r.link().Fil1OnHours.load(), 42);
    t.r.win.now += 3600;
    t.tick();
    EXPECT_FALSE(t.r.win.has("LF1"));   // not more than an hour yet
    t.r.win.now += 1;
    t.tick();
    EXPECT_TRUE(t.r.win.has("LF1"));
    EXPECT_FALSE(t.r.win.has("LS"));    // the SEM is off
}

// A pending reset request is set as well; the exact log shows that no "FR1" is sent while the
// filament is off.
TEST(OnTimeTick, FilamentOffReadsNothingSemOnReadsLs) {
    TickRig t;
    t.r.doc->FilamentOnFlag = 0;
    t.r.doc->SemOnFlag = 1;
    t.r.link().Fil1ResetRequest = 1;
    t.tick();
    EXPECT_EQ(t.r.win.log, (std::vector<std::string>{"LS", "timer 45 1000"}));
}

// A busy sensor gets no command, and the timer is armed for 100 instead of 1000 so that the tick
// is tried again soon.
TEST(OnTimeTick, BusySensorDefersTheTick) {
    TickRig t;
    t.r.link().DataRequestBusy = 1;
    t.tick();
    EXPECT_FALSE(t.r.win.has("LF1"));
    EXPECT_EQ(t.r.win.timers[kOnTimeHousekeeping], 100);
}

// Request and done flag form a handshake: serving the request sets done to 1, a request of 1 with
// done at 1 is ignored, and a request back at 0 clears done, which arms the next raising.
TEST(OnTimeTick, ResetRequestIsServedOncePerRaising) {
    TickRig t;
    // Uses up the read that is due at the start, so the "LF1" in the next tick can only come from
    // the reset.
    t.tick();   // the first read
    t.r.link().Fil1ResetRequest = 1;
    t.tick();
    EXPECT_EQ(t.r.win.log, (std::vector<std::string>{"FR1", "LF1", "timer 45 1000"}));
    EXPECT_EQ(t.r.link().Fil1ResetDone.load(), 1);
    t.tick();   // the request stays 1: nothing more
    EXPECT_EQ(t.r.win.count("FR1"), 0);
    t.r.link().Fil1ResetRequest = 0;
    t.tick();
    EXPECT_EQ(t.r.link().Fil1ResetDone.load(), 0);
    t.r.link().Fil1ResetRequest = 1;
    t.tick();
    EXPECT_EQ(t.r.win.count("FR1"), 1);
    // Filament 2's request has its own word and flags.
    t.r.link().Fil2ResetRequest = 1;
    // Filament 1's request is still 1 with its done flag set, so this tick must send "FR2" alone.
    t.tick();
    EXPECT_EQ(t.r.win.count("FR2"), 1);
    EXPECT_EQ(t.r.win.count("FR1"), 0);
    EXPECT_EQ(t.r.link().Fil2ResetDone.load(), 1);
}

// Done is set only after the reset command succeeds. While it stays 0 and the request stays 1, the
// next tick sends "FR1" again, and the hours are not read after the failed attempt.
TEST(OnTimeTick, FailedResetStaysArmedAndTriesAgain) {
    TickRig t;
    t.tick();
    t.r.win.failing["FR1"] = true;
    t.r.link().Fil1ResetRequest = 1;
    t.tick();
    EXPECT_EQ(t.r.win.count("FR1"), 1);
    EXPECT_FALSE(t.r.win.has("LF1"));
    EXPECT_EQ(t.r.link().Fil1ResetDone.load(), 0);
    t.r.win.failing.clear();
    t.tick();
    EXPECT_EQ(t.r.win.count("FR1"), 1);
    EXPECT_EQ(t.r.link().Fil1ResetDone.load(), 1);
}

// The done flag is kept in the link and outlives a reader, so a new reader must go by it and not
// by a fresh state of its own.
TEST(OnTimeTick, ANewWindowDoesNotServeAResetAlreadyDone) {
    Rig r;
    r.link().Fil1ResetDone = 1;
    r.link().Fil1ResetRequest = 1;
    FakeOnTimeHost host(r.win);
    // Made as the window makes it: the connect gives the sensor afterwards.
    const int sensor = r.doc->SensorNumber;
    // With sensor 0 during construction, the reader cannot pick up the done flag there; it has to
    // look at the link when it ticks.
    r.doc->SensorNumber = 0;
    OnTimeReader reader(*r.app, *r.doc, host);
    r.doc->SensorNumber = sensor;
    r.doc->FilamentOnFlag = 1;
    host.replies["LF1"] = hoursReply("00001");
    reader.Tick();
    EXPECT_EQ(r.win.count("FR1"), 0);
}

}  // namespace
