// The result header and sample lines of the TAVIK host data link, and the
// link's pieces without a socket: settings, ring, received lines, host
// messages and its log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "document/mvx_data.h"
#include "document/varnix_doc.h"
#include "plant/tavik_link.h"
#include "plant/tavik_messages.h"
#include "platform/core/clock.h"
#include "platform/core/ini_file.h"
#include "sensorlink/connect/doc_commands.h"
#include "tools/hostsim/tcp_host.h"

namespace tk = plant::tavik;
namespace fs = std::filesystem;

namespace {

// Checks the link's texts and state changes against literal expected values, with no network
// involved. TrendDoc builds a document and an app in memory, the builders write a header or sample
// line into a fixed buffer, and fields() cuts that text at its colons so tests can address
// positions. Some built texts also go to the simulated host's checkers, which ties the sender's
// format to the receiver's. The ring and splitter tests drive their objects in the order the link
// needs: BeginLine before CommitLine, and a copy into Space() before Commit(). The log tests work
// on real files in a temporary folder, one of them under a manual clock.
std::string exp2(bool sign, double v) {
    char b[64];
    tk::FormatExponent(b, sizeof b, sign, v);
    return b;
}
std::string fixed9(double v) {
    char b[64];
    tk::FormatFixed9(b, sizeof b, v);
    return b;
}

// A Trend document of sensor `n` with channels `on` (1-based) and records.
struct TrendDoc {
    CVarnixMVXApp app;
    std::unique_ptr<CVarnixMVXDoc> doc = std::make_unique<CVarnixMVXDoc>();
    // The numbers in `on` are 1-based and index the arrays as ch - 1, so 0 must not be passed. The
    // sensor number also selects the entry of app.Sensor that a test has to fill for the start
    // pressure.
    TrendDoc(int n, std::vector<int> on) {
        CVarnixMVXDoc& d = *doc;
        d.SensorNumber = n;
        d.MeasurementMode = 2;
        d.RemoteModeFlag = 1;
        d.RecipeNumber = 7;
        std::strcpy(d.SensorTypeCopy.name, "TVL084");
        d.SensorKind = 1;
        d.TrendRequestPeriodMs = 2500;
        for (int ch : on) {
            d.AppliedRecipe.channelOn[ch - 1] = 1;
            // The mass is twice the channel number, so a header field shows which channel it came
            // from: channel 6 gives 12, printed as "012".
            d.AppliedRecipe.channelMass[ch - 1] = std::int16_t(ch * 2);
        }
    }
    // Appends a record with `values` at 2026-12-12 09:30:00 + index seconds.
    void add(std::vector<float> values) {
        // Values go in record order: the channels that are on, by rising number, then total
        // pressure, then the analog inputs that are on. A quantity that is off takes no place, so
        // the caller must pass values that match the recipe flags.
        CVarnixMVXDoc& d = *doc;
        CMVXData* r = d.Records.allocate(d.RecordCount, int(values.size()));
        // A failed ASSERT leaves this helper only; the calling test goes on with one record fewer.
        ASSERT_NE(r, nullptr);
        for (std::size_t i = 0; i < values.size(); ++i)
            r->Values()[i] = values[i];
        plat::LocalTime t{2026, 12, 12, 9, 30, 0, 0};
        r->TimeStamp = plat::fromLocalTime(t) + d.RecordCount;
        // Counted up last, because the old count is both the new record's index and its second:
        // the first record gets 09:30:00, the second 09:30:01.
        ++d.RecordCount;
    }
    std::string header(int count = 10) {
        char b[tk::kHeaderSize];
        tk::BuildResultHeader(b, *doc, app, count);
        return b;
    }
    // `record` is 1-based, so 2 is the second record added. `number` is the line number printed in
    // front, and `ms` supplies the last three digits of the time. The buffer starts uninitialised,
    // so the builder has to leave a terminated text even when there is no record.
    std::string line(int record, int number, int ms = 0) {
        char b[tk::kLineSize];
        tk::BuildSampleLine(b, *doc, record, number, ms);
        return b;
    }
};

// Drops the last character without looking at it, so callers check for the CR themselves where it
// matters. Empty fields are kept and n colons give n + 1 fields: "1::2\r" becomes "1", "" and "2".
// An empty text gives one empty field, which the size checks in the tests catch before a higher
// index is used.
std::vector<std::string> fields(const std::string& header) {
    std::vector<std::string> out;
    std::string s = header.substr(0, header.size() - 1);  // without CR
    std::size_t start = 0, at;
    while ((at = s.find(':', start)) != std::string::npos) {
        out.push_back(s.substr(start, at - start));
        start = at + 1;
    }
    out.push_back(s.substr(start));
    return out;
}

}  // namespace

// The flag adds a plus to values that are not negative; a minus appears either way. NaN and
// infinity turn into 1.00E-99, a text that still parses as a number, and the flag puts its plus
// before that too.
TEST(TavikNumbers, ExponentAndFixedForms) {
    struct Case {
        bool sign;
        double v;
        const char* text;
    } cases[] = {{false, 1.5e-5, "1.50E-05"}, {true, 1.5e-5, "+1.50E-05"}, {false, -2e-7, "-2.00E-07"},
                 {true, -2e-7, "-2.00E-07"},  {false, 0.0, "0.00E+00"},    {false, 1e30, "1.00E+30"},
                 {false, NAN, "1.00E-99"},    {true, INFINITY, "+1.00E-99"}};
    for (const auto& c : cases)
        EXPECT_EQ(exp2(c.sign, c.v), c.text) << c.v;
    EXPECT_EQ(fixed9(25.5), "+0025.500");
    EXPECT_EQ(fixed9(-3.25), "-0003.250");
    // Nine characters is the minimum width: a fifth digit before the point widens the text to ten
    // instead of cutting the number.
    EXPECT_EQ(fixed9(12345.5), "+12345.500");
    EXPECT_EQ(fixed9(NAN), "+1.00E-99");
    char small[5];
    // The return value is the number of characters stored without the terminator, 4 in a buffer of
    // 5, and not the full length of 9 that snprintf would report.
    EXPECT_EQ(tk::FormatFixed9(small, sizeof small, 25.5), 4);
    EXPECT_STREQ(small, "+002");
}

TEST(TavikHeader, CodesOfModelsEmissionAndSpeed) {
    EXPECT_EQ(tk::HeadTypeCode("TVL084"), 1);
    EXPECT_EQ(tk::HeadTypeCode("LPX7-538K"), 10);
    EXPECT_EQ(tk::HeadTypeCode("LPX520"), 12);
    // A name that is merely the beginning of a known model gets the unknown code, so a shortened
    // name is not taken for TVL084.
    EXPECT_EQ(tk::HeadTypeCode("TVL08"), tk::kUnknownHeadCode);
    // The text depends on both arguments: 2 as the second gives 400 with a first argument of 1,
    // but 100 with 3. Pairs without a value give "000:". The colon is part of the text, so a
    // caller must not add another separator.
    EXPECT_STREQ(tk::EmissionField(1, 0), "100:");
    EXPECT_STREQ(tk::EmissionField(1, 2), "400:");
    EXPECT_STREQ(tk::EmissionField(3, 1), "050:");
    EXPECT_STREQ(tk::EmissionField(3, 2), "100:");
    EXPECT_STREQ(tk::EmissionField(4, 1), "500:");
    EXPECT_STREQ(tk::EmissionField(5, 0), "001:");
    EXPECT_STREQ(tk::EmissionField(5, 1), "000:");
    EXPECT_STREQ(tk::EmissionField(2, 0), "000:");
    EXPECT_EQ(tk::SpeedMs(0), 50);
    EXPECT_EQ(tk::SpeedMs(5), 2000);
    // An index past the last checked speed gives the same 2000 ms as index 5.
    EXPECT_EQ(tk::SpeedMs(9), 2000);
}

TEST(TavikHeader, FortyOneFieldsInOrder) {
    // Channel 5 is left out on purpose of position: its field must stay as "000" so that channel 6
    // keeps its own place at f[9].
    TrendDoc t(3, {1, 2, 3, 4, 6});
    t.app.Sensor[3].RemotePress = 1.0e-3;
    t.doc->PressureUnit = 1;
    t.app.ArCoef = 42;
    const std::string h = t.header(10);
    ASSERT_EQ(h.back(), '\r');
    EXPECT_LT(h.size(), std::size_t(tk::kHeaderSize));
    const auto f = fields(h);
    ASSERT_EQ(f.size(), 42u) << h;  // "n_RESULT" and its count are field 1
    // Since f[0] and f[1] together form field 1, f[k] is field k from there on, and f[41] is the
    // last one.
    EXPECT_EQ(f[0], "3_RESULT");
    EXPECT_EQ(f[1], "10");
    EXPECT_EQ(f[2], "01");    // TVL084
    EXPECT_EQ(f[3], "07");    // recipe
    EXPECT_EQ(f[4], "002");   // channel 1
    EXPECT_EQ(f[8], "000");   // channel 5 off
    EXPECT_EQ(f[9], "012");   // channel 6
    EXPECT_EQ(f[17], "0002"); // 2500 ms
    EXPECT_EQ(f[18], "Torr");
    EXPECT_EQ(f[23], "IG");
    EXPECT_EQ(f[24], "7.50E-06");
    EXPECT_EQ(f[37], "SEM");
    EXPECT_EQ(f[41], "042");  // Ar coefficient of head family 1
    // The same header is taken by the simulated host.
    int sensor = 0, count = 0;
    std::string reason;
    // The checker takes the text without its CR. Sensor and count start at 0, so the values 3 and
    // 10 below can only come from the parsed header.
    EXPECT_TRUE(hostsim::CheckHeader(h.substr(0, h.size() - 1), sensor, count, reason)) << reason;
    EXPECT_EQ(sensor, 3);
    EXPECT_EQ(count, 10);
}

// Field 40 follows the live background channel; a subtraction kept in the
// records is no background measurement.
TEST(TavikHeader, BackgroundFieldFollowsTheBackgroundChannel) {
    // The mass is printed when the channel flag is set and the mass is not 0. The third row is the
    // telling one: a subtraction is active but the channel is off, and the field stays "000".
    struct Case {
        int massNo, channelFlag, subtracted;
        const char* field;
    } cases[] = {{40, 1, 0, "040"}, {40, 0, 0, "000"}, {40, 0, 1, "000"}, {0, 1, 0, "000"}, {4, 1, 1, "004"}};
    for (const auto& c : cases) {
        TrendDoc t(1, {1});
        t.app.BackgroundMassNo = c.massNo;
        t.doc->Extension<sensorconnect::ConnectDocState>().BackgroundFlag = c.channelFlag;
        t.doc->BackgroundActiveFlag = c.subtracted;
        const auto f = fields(t.header());
        ASSERT_EQ(f.size(), 42u);
        EXPECT_EQ(f[40], c.field) << c.massNo << " " << c.channelFlag << " " << c.subtracted;
    }
}

TEST(TavikHeader, IntervalUnitAndStartPressureCases) {
    // Below 1000 ms the interval is printed in seconds with two decimals, so 999 ms rounds to
    // "1.00"; from 1000 ms on it is whole seconds in four digits, and 2500 ms gives "0002". Both
    // forms are four characters wide, as is the unit, which is why Pa carries two blanks.
    struct Case {
        int intervalMs, unit;
        const char* interval;
        const char* unitText;
        const char* start;
    } cases[] = {{500, 2, "0.50", "mbar", "1.00E-05"},
                 {1000, 0, "0001", "Pa  ", "1.00E-03"},
                 {2500, 1, "0002", "Torr", "7.50E-06"},
                 {999, 7, "1.00", "mbar", "1.00E-05"}};  // other units as mbar
    for (const auto& c : cases) {
        TrendDoc t(1, {1});
        // The stored pressure is in Pa and is the same in each row, so the start field shows the
        // conversion alone: 1.0e-3 Pa is 1.00E-05 mbar or 7.50E-06 Torr.
        t.app.Sensor[1].RemotePress = 1.0e-3;
        t.doc->TrendRequestPeriodMs = c.intervalMs;
        t.doc->PressureUnit = c.unit;
        const auto f = fields(t.header());
        EXPECT_EQ(f[17], c.interval) << c.intervalMs;
        EXPECT_EQ(f[18], c.unitText) << c.unit;
        EXPECT_EQ(f[24], c.start) << c.unit;
    }
}

TEST(TavikLine, ValuesByPositionAndMissingTexts) {
    // Channel 2 is off, so the four values of a record are channel 1, channel 3, total pressure
    // and analog 1. The line has fixed places instead: number, time, total pressure, two analogs
    // and twelve channels make 17 fields, with channel n at f[4 + n].
    TrendDoc t(1, {1, 3});
    t.doc->AppliedRecipe.totalPressureOn = 1;
    t.doc->AppliedRecipe.analog1On = 1;
    t.doc->AnalogInput[0].DataType = 1;  // temperature
    t.add({1e-6f, 2e-6f, 3e-4f, 25.5f});
    t.add({4e-6f, 5e-6f, 6e-4f, 26.0f});
    const std::string l = t.line(2, 1, 500);
    ASSERT_EQ(l.back(), '\r');
    const auto f = fields(l);
    ASSERT_EQ(f.size(), 17u) << l;
    EXPECT_EQ(f[0], "01");
    // The second record's 09:30:01 followed by the 500 ms passed in.
    EXPECT_EQ(f[1], "20261212093001500");
    EXPECT_EQ(f[2], "6.00E-04");   // total pressure after the two channels
    EXPECT_EQ(f[3], "+0026.000");  // analog 1 of kind temperature
    EXPECT_EQ(f[4], "+1.00E-99");  // analog 2 not recorded
    EXPECT_EQ(f[5], "CH01_4.00E-06");
    EXPECT_EQ(f[6], "CH02_1.00E-99");
    EXPECT_EQ(f[7], "CH03_5.00E-06");  // channel 3 is the record's second value
    EXPECT_EQ(f[16], "CH12_1.00E-99");
    std::string reason;
    EXPECT_TRUE(hostsim::CheckSampleLine(l.substr(0, l.size() - 1), 1, reason)) << reason;
    // The same line fails when number 2 is expected, which shows that the checker compares the
    // line number and not just the layout.
    EXPECT_FALSE(hostsim::CheckSampleLine(l.substr(0, l.size() - 1), 2, reason));
    // No such record: no line.
    EXPECT_EQ(t.line(3, 1), "");
}

TEST(TavikLine, PressureKindAnalogAndNothingRecorded) {
    TrendDoc t(2, {1, 2});
    // Analog 1 stays off, so the third value belongs to analog 2. Its kind is left at the default
    // and it is printed in exponent form, unlike the temperature in the test above.
    t.doc->AppliedRecipe.analog2On = 1;
    t.add({1.0f, 2.0f, 1.5e-5f});
    const auto f = fields(t.line(1, 5));
    EXPECT_EQ(f[2], "1.00E-99");
    EXPECT_EQ(f[3], "+1.00E-99");
    EXPECT_EQ(f[4], "+1.50E-05");
}

// --------------------------------------------------------------- ring

TEST(TavikRing, NumberingRestartsWithMeasurementAndCount) {
    auto ring = std::make_unique<tk::SensorRing>();
    int number = 0;
    std::vector<int> numbers;
    for (int c = 2; c <= 13; ++c) {
        // BeginLine hands out the slot to write to and sets `number`; the line is counted once
        // CommitLine has followed. The loop starts at record 2, the value that begins a new
        // measurement.
        std::strcpy(ring->BeginLine(c, 10, number), "x");
        ring->CommitLine(10);
        numbers.push_back(number);
    }
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2}));
    EXPECT_EQ(ring->Available(), 12);
    // A changed count restarts at 1; the second record of a new measurement empties the ring.
    ring->BeginLine(14, 5, number);
    // Without the restart this line would be number 3. The lines already stored stay until record
    // 2 arrives.
    ring->CommitLine(5);
    EXPECT_EQ(number, 1);
    ring->BeginLine(2, 5, number);
    ring->CommitLine(5);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(ring->Available(), 1);
}

TEST(TavikRing, FullRingDropsTheOldestBlock) {
    auto ring = std::make_unique<tk::SensorRing>();
    int number = 0;
    // Records 2 to 500 make 499 lines, one short of the point where the ring gives up a block.
    for (int c = 2; c < 2 + 499; ++c) {
        ring->BeginLine(c, 10, number);
        ring->CommitLine(10);
    }
    EXPECT_EQ(ring->Available(), 499);
    EXPECT_EQ(ring->ReadNumber(), 0u);
    ring->BeginLine(501, 10, number);
    ring->CommitLine(10);  // the 500th line fills the ring
    // The loss is a whole block of 10 and not a single line, so reading resumes at a line numbered
    // 1: 500 - 10 leaves 490.
    EXPECT_EQ(ring->ReadNumber(), 10u);
    EXPECT_EQ(ring->Available(), 490);
}

TEST(TavikRing, AnswerAdvancesOnlyTheLinesOfItsBlock) {
    struct Case {
        const char* what;
        int overflowLines;  // lines written while the block is in flight
        bool newMeasurement;
        std::uint64_t readAfter;
    } cases[] = {{"plain answer", 0, false, 10},
                 // the overflow already dropped the block: the answer moves nothing more
                 {"overflow dropped the block in flight", 500, false, 10},
                 {"new measurement dropped it", 0, true, 0}};
    for (const auto& c : cases) {
        auto ring = std::make_unique<tk::SensorRing>();
        int number = 0;
        int rec = 2;
        for (int i = 0; i < 25; ++i, ++rec) {
            ring->BeginLine(rec, 10, number);
            ring->CommitLine(10);
        }
        // Marks the block of the first 10 lines as sent and waiting for its answer; the read
        // position does not move until the answer comes.
        ring->MarkSent(10, false);
        // The 25 lines above count towards overflowLines: 500 gives 475 more and fills the ring,
        // while 0 gives a negative bound and no pass.
        for (int i = 0; i < c.overflowLines - 25; ++i, ++rec) {
            ring->BeginLine(rec, 10, number);
            ring->CommitLine(10);
        }
        if (c.newMeasurement) {
            ring->BeginLine(2, 10, number);
            ring->CommitLine(10);
        }
        // The answer has to end the flight in all three cases, even when it moves nothing. Moving
        // regardless would give 20 after the overflow, losing ten unsent lines, and 10 after the
        // new measurement, past the single line stored there.
        ring->AdvanceFlight();
        EXPECT_FALSE(ring->flight.pending) << c.what;
        EXPECT_EQ(ring->ReadNumber(), c.readAfter) << c.what;
    }
}

// --------------------------------------------------------------- received lines

TEST(TavikReceive, LinesAcrossReceives) {
    // `dropped` counts bytes, including the CR that ends a discarded text: 601 + 3 is 604. In the
    // row "1N", "2A", "CK", the joined "1N2A" can never become a message, so "1N" goes with 2
    // bytes and "2A" waits for its end. With 599 characters and a CR a line still fits.
    struct Case {
        std::vector<std::string> receives;
        std::vector<std::string> lines;
        std::string tail;
        int dropped;
    } cases[] = {
        {{"1ACK\r2NAK\r"}, {"1ACK", "2NAK"}, "", 0},
        {{"1ACK\r1N"}, {"1ACK"}, "1N", 0},
        // A kept tail joins the next receive only when together they make a
        // message; otherwise it is dropped and the receive read alone.
        {{"1ACK\r1N", "AK\r"}, {"1ACK", "1NAK"}, "", 0},
        {{"1ACK\r1N", "1ACK\r"}, {"1ACK", "1ACK"}, "", 2},
        {{"1N", "2A", "CK\r"}, {"2ACK"}, "", 2},
        {{"1AC", "K\r"}, {"1ACK"}, "", 0},
        {{"TIME_", "SET 20261212093000500\r"}, {"TIME_SET 20261212093000500"}, "", 0},
        {{"1", "A", "C", "K", "\r"}, {"1ACK"}, "", 0},
        {{"1ACK more", " text\r"}, {"1ACK more text"}, "", 0},
        // A tail that no text can make a message of is dropped at once.
        {{"3ACK\rhello"}, {"3ACK"}, "", 5},
        {{"1X", "\r2ACK\r"}, {"", "2ACK"}, "", 2},
        // A text that outgrows the buffer is dropped up to its CR.
        {{std::string(601, 'x')}, {}, "", 601},
        {{std::string(601, 'x'), "xx\r5ACK\r"}, {"5ACK"}, "", 604},
        {{"3NAK" + std::string(595, 'y'), "\r3ACK\r"}, {"3NAK" + std::string(595, 'y'), "3ACK"}, "", 0},
        {{std::string(700, 'z') + "\r4ACK\r"}, {"4ACK"}, "", 701},
    };
    for (const auto& c : cases) {
        tk::LineSplitter s;
        std::vector<std::string> got;
        int dropped = 0;
        // Each receive reads at most the room left, as the socket reads do.
        for (std::string_view r : c.receives)
            while (!r.empty()) {
                // A long receive takes several passes. The loop ends only if Room() is above 0
                // after each Commit; with no room left, n would be 0 and the text would never
                // shrink.
                const std::size_t n = std::min(r.size(), s.Room());
                std::memcpy(s.Space(), r.data(), n);
                r.remove_prefix(n);
                // Each line arrives as a view and is copied into a string at once, so later
                // receives that reuse the buffer cannot change what was collected.
                dropped += s.Commit(n, [&](std::string_view l) { got.emplace_back(l); });
            }
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(std::string(s.Tail()), c.tail);
        EXPECT_EQ(dropped, c.dropped);
    }
}

TEST(TavikReceive, AnswersAndTimeSets) {
    EXPECT_EQ(tk::ParseAnswer("1ACK")->sensor, 1);
    EXPECT_TRUE(tk::ParseAnswer("1ACK and more")->ack);
    EXPECT_FALSE(tk::ParseAnswer("8NAK")->ack);
    EXPECT_EQ(tk::ParseAnswer("9ACK")->sensor, 9);
    // A first character that is no digit still gives an answer, with sensor 0, so a caller has to
    // check the number; 9 passes through as well. The keyword must start at the second character,
    // which is why "12ACK" is none.
    EXPECT_EQ(tk::ParseAnswer("xACK")->sensor, 0);
    EXPECT_FALSE(tk::ParseAnswer("12ACK"));
    EXPECT_FALSE(tk::ParseAnswer("1AC"));
    EXPECT_FALSE(tk::ParseAnswer("TIME_SET 20261212093000500"));

    auto t = tk::ParseTimeSet("TIME_SET 20261212093000500");
    // Has to be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(t);
    EXPECT_EQ(tk::Digits17(*t), "20261212093000500");
    EXPECT_TRUE(tk::ParseTimeSet("TIME_SET_20240229235959999"));  // leap day
    // Rejected in turn: month 13, 30 February, hour 24, minute 60, 16 digits, a letter as the last
    // digit, no separator, the year 1960 and no time at all.
    for (const char* bad : {"TIME_SET 20261312093000500", "TIME_SET 20260230093000500", "TIME_SET 20261212243000500",
                            "TIME_SET 20261212096000500", "TIME_SET 2026121209300050", "TIME_SET 2026121209300050x",
                            "TIME_SET20261212093000500", "TIME_SET 19601212093000500", "TIME_SET"})
        EXPECT_FALSE(tk::ParseTimeSet(bad)) << bad;
}

TEST(TavikLog, EscapesControlBytes) {
    // CR and LF get names and other control bytes two hex digits, so a message cannot break its
    // log line in two.
    EXPECT_EQ(tk::EscapeForLog("1ACK\r"), "1ACK[CR]");
    EXPECT_EQ(tk::EscapeForLog("a\nb\x01\x7f"), "a[LF]b[01][7F]");
}

// --------------------------------------------------------------- settings

TEST(TavikSettings, ReadClampsAndTargets) {
    // Values outside a range move to its nearer end: 7 retries become 4 and -1 becomes 0. A
    // directory size that is negative, too small or not a number becomes 1000 and sets sizeRaised,
    // whereas a missing key gives 4000000 without it. The target needs a complete dotted address
    // and a port from 1 to 65535; a host name is refused.
    struct Case {
        std::string ini;
        int interval, retries, timeout, count1;
        std::uint64_t size;
        bool raised, target;
    } cases[] = {
        {"", 10000, 3, 3000, 10, 4000000, false, true},
        {"ConnectInterval=5000\nResultTimeout=500\nResultRetryCntLmt=7\nSampleCnt1=0\n", 10000, 4, 1000, 1, 4000000,
         false, true},
        {"ConnectInterval=90000\nResultTimeout=20000\nResultRetryCntLmt=-1\nSampleCnt1=150\nELogDirSize=-5\n", 60000,
         0, 10000, 99, 1000, true, true},
        {"ELogDirSize=999\nSvrIpAddress=1.2.3\n", 10000, 3, 3000, 10, 1000, true, false},
        {"ELogDirSize=abc\nSvrIpAddress=256.1.1.1\n", 10000, 3, 3000, 10, 1000, true, false},
        {"SvrIpAddress=127.0.0.1\nSvrPortNo=0\n", 10000, 3, 3000, 10, 4000000, false, false},
        {"SvrIpAddress=127.0.0.1\nSvrPortNo=65536\n", 10000, 3, 3000, 10, 4000000, false, false},
        {"SvrIpAddress=localhost\nSvrPortNo=80\n", 10000, 3, 3000, 10, 4000000, false, false},
    };
    for (const auto& c : cases) {
        auto s = tk::LinkSettings::Read(plat::IniDocument::parse("[TAVIK]\n" + c.ini));
        EXPECT_EQ(s.connectInterval, c.interval) << c.ini;
        EXPECT_EQ(s.retryLimit, c.retries) << c.ini;
        EXPECT_EQ(s.resultTimeout, c.timeout) << c.ini;
        EXPECT_EQ(s.sampleCount[0], c.count1) << c.ini;
        EXPECT_EQ(s.eLogDirSize, c.size) << c.ini;
        EXPECT_EQ(s.sizeRaised, c.raised) << c.ini;
        std::uint32_t a;
        std::uint16_t p;
        // Just the return value is compared, as `a` and `p` may be unset when there is no target.
        EXPECT_EQ(s.Target(a, p), c.target) << c.ini;
    }
}

TEST(TavikSettings, WriteBackKeepsOtherKeys) {
    auto ini = plat::IniDocument::parse("[TAVIK]\nTavikFlag=1\nSvrPortNo=5\n");
    auto s = tk::LinkSettings::Read(ini);
    s.sampleCount[7] = 42;
    s.eLogFlag = 0;
    // Larger than 32 bits can hold, so it is read back as text below. The index is zero-based but
    // the key is not: sampleCount[7] is SampleCnt8.
    s.eLogDirSize = 123456789012ull;
    s.WriteBack(ini);
    EXPECT_EQ(ini.getInt("TAVIK", "TavikFlag", 0), 1);
    EXPECT_EQ(ini.getInt("TAVIK", "SampleCnt8", 0), 42);
    EXPECT_EQ(ini.getInt("TAVIK", "ELogFlag", 1), 0);
    EXPECT_EQ(ini.getString("TAVIK", "ELogDirSize"), "123456789012");
}

// --------------------------------------------------------------- log files

TEST(TavikLog, NamesRollsAndPurges) {
    // The process id keeps parallel runs apart, and the removal below clears what an aborted run
    // with the same id left behind.
    const fs::path root = fs::temp_directory_path() / ("tavik_log_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    // Two seconds before midnight, so the later step of the clock lands on the 13th. Declared
    // before the ScopedClock so that it outlives it.
    plat::ManualClock clk(plat::fromLocalTime({2026, 12, 12, 23, 59, 58, 0}));
    plat::ScopedClock scoped(clk);
    tk::TavikLog log;
    log.Init(root.string() + "/", 1, 4000000);
    EXPECT_EQ(fs::path(log.Path()).filename(), "TK_261212_01.TXT");
    log.Write("1ACK\r", tk::TavikLog::Received);
    // Read while the log object is still alive, so Write must have brought the line to the file by
    // the time it returns.
    std::ifstream in(log.Path(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "23:59:58 R:1ACK[CR]\r\n");
    // 1,400,000 bytes make the next housekeeping move to 02.
    fs::resize_file(log.Path(), 1400000);
    // Moving to the next number happens here, not in Write, so a file can grow past the mark
    // between two runs.
    log.Maintain();
    EXPECT_EQ(fs::path(log.Path()).filename(), "TK_261212_02.TXT");
    // Midnight: the new day's 01.
    clk.advance(3000);
    log.Maintain();
    EXPECT_EQ(fs::path(log.Path()).filename(), "TK_261213_01.TXT");
    // At the limit the oldest own file goes, one per run; others stay.
    std::ofstream(root / "TAVIKLOG" / "other.txt") << std::string(5000, 'o');
    // File 01 alone, at 1,400,000 bytes, is far over this limit, so the next run has to purge. The
    // 5000 bytes of other.txt exceed it too, but its name is not of the log's form and it must
    // survive.
    log.SetLimit(1000);
    log.Maintain();
    EXPECT_FALSE(fs::exists(root / "TAVIKLOG" / "TK_261212_01.TXT"));
    EXPECT_TRUE(fs::exists(root / "TAVIKLOG" / "other.txt"));
    fs::remove_all(root);
}

TEST(TavikLog, LinkedFolderIsNeitherFollowedForPurgeNorFilled) {
    const fs::path root = fs::temp_directory_path() / ("tavik_link_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "elsewhere");
    // Old, over the limit and named like a log file: it would be the first to go if the purge
    // followed the link.
    std::ofstream(root / "elsewhere" / "TK_200101_01.TXT") << std::string(5000, 'o');
    // The link must exist before Init, which settles the folder that Path() reports.
    fs::create_directory_symlink(root / "elsewhere", root / "TAVIKLOG");
    tk::TavikLog log;
    log.Init(root.string() + "/", 1, 1000);
    EXPECT_EQ(fs::path(log.Path()).parent_path(), root);  // the program folder instead
    log.Maintain();
    log.Write("x", tk::TavikLog::Note);
    EXPECT_TRUE(fs::exists(root / "elsewhere" / "TK_200101_01.TXT"));
    fs::remove_all(root);
}
