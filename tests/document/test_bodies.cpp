/*
 * Writes Scan, Trend and Analog documents into memory and reads them back, or has fixture::build
 * lay out a file of a chosen version with chosen fields, including wrong ones, and reads that. The
 * setup functions put a document into the state a read leaves, which allows a second write to be
 * compared byte for byte with the first. Refused files are checked for what they leave behind as
 * well as for the failure. The last tests use the continuous form, where header and settings are
 * written once, records follow one at a time and the trailer closes the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "document/varnix_doc.h"
#include "tests/document/doc_bytes.h"
#include "tests/document/doc_fakes.h"
#include "tests/document/fixture_writer.h"
#include "tests/support/test_env.h"

namespace {

using docbytes::readDoc;
using docbytes::writeDoc;

// The mode is held by the document and by its recipe, so both are set together to agree.
void setupIdentity(CVarnixMVXDoc& d, int mode) {
    d.SensorNumber = 3;
    d.MeasurementMode = mode;
    d.Recipe().setU8(doc::rcp::Mode, static_cast<std::uint8_t>(mode));
    d.Recipe().setI32(doc::rcp::JudgmentCount, 1);
}

// A Scan document in the state a read leaves it, so that writing it, reading
// it and writing it again gives the same bytes.
void setupScan(CVarnixMVXDoc& d, int records, int points = 5, int first = 10) {
    setupIdentity(d, 1);
    auto r = d.Recipe();
    // The recipe's mass range has to match the point count: with the defaults it runs from 10 to
    // 14, five points.
    r.setI16(doc::rcp::ScanFirstMass, static_cast<std::int16_t>(first));
    r.setI16(doc::rcp::ScanLastMass, static_cast<std::int16_t>(first + points - 1));
    r.setI32(doc::rcp::ScanJudgmentCount, 1);
    d.ScanPointCount = points;
    // Recorded extras are packed behind the points without gaps. With five points, total pressure
    // is value 5 and analog input 2 is value 6, since analog input 1 is off. ExtraValueCount must
    // equal the number of switches that are on.
    d.ScanExtraSwitch[0] = 1;  // total pressure recorded
    d.ScanExtraSwitch[2] = 1;  // analog input 2 recorded
    d.ExtraValueCount = 2;
    // The table is used from entry 1. Entries up to the point count name the masses in order and
    // are selected; the rest are cleared.
    for (int i = 1; i <= 300; ++i) {
        d.TraceTable[i].TraceId = i <= points ? first + i - 1 : 0;
        d.TraceTable[i].Selected = i <= points ? 1 : 0;
    }
    d.StartTime = 1704164645;
    for (int k = 0; k < records; ++k) {
        ASSERT_TRUE(d.AllocateRecord(k, points + 2));
        CMVXData* rec = d.Record(k);
        rec->TimeStamp = 1704164645 + 10 * k;
        rec->ElapsedSeconds = 10.0 * k;
        // Only value 0 tells the records apart: from j = 1 on, a float cannot hold the few 1e-9
        // beside j, so value 6 is plain 6 in every record.
        for (int j = 0; j < points + 2; ++j) rec->Values()[j] = 1e-9f * (k + 1) + j;
        std::strcpy(rec->SubstrateText, "GLASS-01");
        std::strcpy(rec->LotText, "LOT-ABC");
        rec->HostPressure = 1.5f;
        rec->ReferenceRatio = 0.25f;
        rec->StepNumber = k + 1;
        rec->SetCalcValue(7, 3.5f * k);
    }
    // The count is kept apart from the allocated slots, so it is set by hand once the records are
    // in place.
    d.RecordCount = records;
    d.ImAiTable[3].Mass = 28;
    d.ImAiTable[3].SemWarning = 2e-7f;
}

// Each record holds the channel values and then total pressure, the one extra that is switched on;
// with three channels that is value 3.
void setupTrend(CVarnixMVXDoc& d, int records, int values = 3) {
    setupIdentity(d, 2);
    auto r = d.Recipe();
    r.setI16(doc::rcp::ScanFirstMass, 2);
    r.setI16(doc::rcp::ScanLastMass, 50);
    r.setI16(doc::rcp::AnalogFirstMass, 2);
    r.setI16(doc::rcp::AnalogLastMass, 50);
    // Channel masses are two-byte fields in a row: channels 1 to 20 get masses 2 to 21.
    for (int k = 0; k < 20; ++k) r.setI16(doc::rcp::ChannelMass + 2 * k, static_cast<std::int16_t>(k + 2));
    // Threshold rows are 48 bytes apart and enable rows 16, with 4 bytes for each level. Both
    // lines therefore address row 2, level 1.
    r.setF32(doc::rcp::SingleThresholds + 48 * 2 + 4, 1e-8f);
    r.setI32(doc::rcp::SingleEnables + 16 * 2 + 4, 1);
    r.setI32(doc::rcp::TrendTiming + 12, 10);
    d.TrendValueCount = values;
    d.TrendExtraSwitch[0] = 1;
    d.ExtraValueCount = 1;
    d.ChannelMarks[4] = 1;
    d.ChamberName = "Chamber A";
    for (int k = 0; k < records; ++k) {
        ASSERT_TRUE(d.AllocateRecord(k, values + 1));
        CMVXData* rec = d.Record(k);
        rec->TimeStamp = 1704164645 + k;
        rec->ElapsedSeconds = 1.0 * k;
        for (int j = 0; j < values + 1; ++j) rec->Values()[j] = 2e-10f * (j + 1) * (k + 1);
        std::strcpy(rec->SubstrateText, "SUB-17-CHARACTERS");  // 17 characters: no room for the NUL
        std::strcpy(rec->LotText, "LOT");
        rec->StepNumber = -4;
    }
    d.RecordCount = records;
}

// Besides single fields of record 2, the test writes the read document again. Equal bytes show
// that the read lost nothing the writer stores.
TEST(DocScanBody, WrittenAndReadBackByteForByte) {
    CVarnixMVXDoc a;
    setupScan(a, 4);
    auto bytes = writeDoc(a);
    CVarnixMVXDoc b;
    ASSERT_TRUE(readDoc(b, bytes)) << b.LastReadError();
    ASSERT_EQ(b.RecordCount, 4);
    EXPECT_EQ(b.ScanPointCount, 5);
    EXPECT_EQ(b.ExtraValueCount, 2);
    // Record 2 is the third: 20 s after the start, step 3, and calculated value 3.5 * 2 = 7.
    const CMVXData* rec = b.Record(2);
    EXPECT_EQ(rec->TimeStamp, 1704164665);
    EXPECT_DOUBLE_EQ(rec->ElapsedSeconds, 20.0);
    EXPECT_FLOAT_EQ(rec->Value(6), 3e-9f + 6);
    EXPECT_STREQ(rec->SubstrateText, "GLASS-01");
    EXPECT_STREQ(rec->LotText, "LOT-ABC");
    EXPECT_EQ(rec->StepNumber, 3);
    EXPECT_FLOAT_EQ(rec->CalcValue(7), 7.0f);
    EXPECT_FLOAT_EQ(rec->HostPressure, 1.5f);
    EXPECT_EQ(b.ImAiTable[3].Mass, 28);
    EXPECT_EQ(writeDoc(b), bytes);
}

// The extra trace of the two-graph display (trace entry 301: 1 T.P., 2 analog
// input 1, 3 analog input 2) is dropped when the file does not record what it
// names; the numeric-display switch is kept as stored.
TEST(DocScanBody, ExtraTraceNamingAnUnrecordedValueIsDroppedNumericDisplayKept) {
    // Every case records exactly two of the three extras, so the ExtraValueCount of 2 from
    // setupScan stays right while the switches change.
    struct Case {
        int recorded[3];   // total pressure, analog input 1, analog input 2
        int numeric, trace;
        int traceBack;
    } cases[] = {
        {{0, 1, 1}, 1, 1, 0},   // saved without total pressure, T.P. chosen
        {{0, 1, 1}, 0, 1, 0},
        {{0, 1, 1}, 1, 3, 3},
        {{1, 0, 1}, 1, 2, 0},
        {{1, 1, 0}, 1, 3, 0},
        {{1, 0, 1}, 1, 1, 1},
        {{0, 1, 1}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        CVarnixMVXDoc a;
        setupScan(a, 2);
        for (int k = 0; k < 3; ++k) a.ScanExtraSwitch[k] = c.recorded[k];
        a.ScanDisplaySelector = c.numeric;
        // Set after setupScan, which fills entries 1 to 300 only.
        a.TraceTable[301].TraceId = c.trace;
        CVarnixMVXDoc b;
        ASSERT_TRUE(readDoc(b, writeDoc(a))) << b.LastReadError();
        const std::string name = std::to_string(c.recorded[0]) + std::to_string(c.recorded[1]) +
                                 std::to_string(c.recorded[2]) + " numeric " + std::to_string(c.numeric) +
                                 " trace " + std::to_string(c.trace);
        EXPECT_EQ(b.ScanDisplaySelector, c.numeric) << name;
        EXPECT_EQ(b.TraceTable[301].TraceId, c.traceBack) << name;
    }
}

// Without a record under the cursor, each recorded quantity shows the no-data value 1e-15, while
// one that is not recorded shows 0. The cursor index itself is 0 and not -1.
TEST(DocScanBody, EmptyDocumentGivesNoDataCursorValues) {
    CVarnixMVXDoc a;
    setupScan(a, 0);
    CVarnixMVXDoc b;
    ASSERT_TRUE(readDoc(b, writeDoc(a))) << b.LastReadError();
    EXPECT_EQ(b.RecordCount, 0);
    // Cursor values are indexed by mass, not by position in the sweep; the slots from 401 on
    // belong to the extras.
    for (int m = 10; m <= 14; ++m) EXPECT_FLOAT_EQ(b.CursorValues[m], 1e-15f) << m;
    EXPECT_FLOAT_EQ(b.CursorValues[401], 1e-15f);
    EXPECT_FLOAT_EQ(b.CursorValues[402], 0.0f);  // analog input 1 is not recorded
    EXPECT_FLOAT_EQ(b.CursorValues[403], 1e-15f);
    EXPECT_EQ(b.ScanCursorIndex, 0);
}

TEST(DocScanBody, CursorValuesComeFromTheRecordUnderTheCursor) {
    CVarnixMVXDoc a;
    setupScan(a, 3);
    a.ScanCursorIndex = 7;  // beyond the records: clamped to the last
    CVarnixMVXDoc b;
    ASSERT_TRUE(readDoc(b, writeDoc(a)));
    EXPECT_EQ(b.ScanCursorIndex, 2);
    // Record 2 supplies all three: value 0 for mass 10, value 5 for total pressure and value 6 for
    // analog input 2. Slot 403 thus takes the value right behind slot 401's, because input 1 takes
    // no place in the record.
    EXPECT_FLOAT_EQ(b.CursorValues[10], 3e-9f);
    EXPECT_FLOAT_EQ(b.CursorValues[401], 3e-9f + 5);
    EXPECT_FLOAT_EQ(b.CursorValues[403], 3e-9f + 6);
}

TEST(DocScanBody, ReadRecipeCopyShowsNoScanThresholds) {
    auto spec = fixture::Spec{};
    spec.mode = 1;
    CVarnixMVXDoc d;
    ASSERT_TRUE(readDoc(d, fixture::build(spec))) << d.LastReadError();
    auto r = d.Recipe();
    EXPECT_EQ(r.i32(doc::rcp::ScanJudgmentCount), 1);
    EXPECT_EQ(r.i32(doc::rcp::ScanKeepOutput), 0);
    // Looks at the first field of every row in both tables, by byte offset: rows of 48 bytes for
    // the floats and of 16 bytes for the switches.
    for (int row = 0; row < 302; ++row) {
        ASSERT_EQ(r.f32(8128 + 48 * row), 0.0f) << row;
        ASSERT_EQ(r.i32(22640 + 16 * row), 0) << row;
    }
    EXPECT_EQ(r.i16(doc::rcp::ChannelMass), 2);
    // Offset 38 is the twentieth two-byte channel, so the default masses run from 2 to 21.
    EXPECT_EQ(r.i16(doc::rcp::ChannelMass + 38), 21);
}

// Builds a Scan file with records 60 s apart. The fourth value and the step carry the record's
// index, so a record read from the wrong place shows: record 4 has value 4 and step 14.
fixture::Spec scanSpec(int version, int records) {
    fixture::Spec s;
    s.version = version;
    s.mode = 1;
    s.imAiMass0 = 44;
    for (int k = 0; k < records; ++k) {
        fixture::Record r;
        r.time = 1704164645 + 60 * k;
        r.values = {1.0f, 2.0f, 3.0f, static_cast<float>(k)};
        r.substrate = "S" + std::to_string(k);
        r.lot = "LOT";
        r.step = std::to_string(10 + k);
        s.records.push_back(r);
    }
    return s;
}

TEST(DocScanBody, VersionElevenHasNoTagsOrTrailerAndTwelveHasBoth) {
    for (int v : {11, 12}) {
        auto spec = scanSpec(v, 3);
        CVarnixMVXDoc d;
        ASSERT_TRUE(readDoc(d, fixture::build(spec))) << v << d.LastReadError();
        EXPECT_EQ(d.RecordCount, 3);
        EXPECT_EQ(d.Record(2)->Value(3), 2.0f);
        // No elapsed time is set in the spec; the 120 s match the two steps of 60 s between the
        // time stamps of records 0 and 2.
        EXPECT_DOUBLE_EQ(d.Record(2)->ElapsedSeconds, 120.0);
        // Mass 44 of the first table entry stands in the trailer, so version 11 leaves it at 0.
        EXPECT_EQ(d.ImAiTable[0].Mass, v == 12 ? 44 : 0) << v;
    }
}

// The record count and the last step show that reading went on to the end of the records, and mass
// 44 that the trailer was then recognised.
TEST(DocScanBody, ContinuousFileReadsEveryRecordAndTheTrailer) {
    auto spec = scanSpec(26, 5);
    spec.continuous = true;
    auto bytes = fixture::build(spec);
    CVarnixMVXDoc d;
    ASSERT_TRUE(readDoc(d, bytes)) << d.LastReadError();
    EXPECT_EQ(d.RecordCount, 5);
    EXPECT_EQ(d.Record(4)->StepNumber, 14);
    EXPECT_EQ(d.ImAiTable[0].Mass, 44);
}

// Records with 99 values and more have a head longer than the trailer: the
// tag decides whether a record or the trailer follows. An ordinary sweep of
// 300 points, and a file that holds no record at all.
TEST(DocScanBody, ContinuousSweepOfManyPointsReadsTheTrailer) {
    for (int records : {3, 0}) {
        SCOPED_TRACE(records);
        auto spec = scanSpec(26, records);
        spec.continuous = true;
        // 300 points from mass 1 end at mass 300, within the allowed range.
        spec.firstMass = 1;
        spec.points = 300;
        for (auto& r : spec.records) {
            // Only the last value differs from the rest. Finding it at index 299 shows that the
            // whole record was taken at the right offset.
            r.values.assign(300, 1e-9f);
            r.values[299] = 5e-9f;
        }
        CVarnixMVXDoc d;
        ASSERT_TRUE(readDoc(d, fixture::build(spec))) << d.LastReadError();
        EXPECT_EQ(d.RecordCount, records);
        if (records > 0) {
            EXPECT_EQ(d.Record(records - 1)->Value(299), 5e-9f);
        }
        EXPECT_EQ(d.ImAiTable[0].Mass, 44);
    }
}

TEST(DocScanBody, ContinuousFileCutInsideTheLastRecordKeepsTheOthers) {
    auto spec = scanSpec(26, 5);
    spec.continuous = true;
    // Without a trailer the file ends with the fifth record, so shortening it cuts into that
    // record.
    spec.trailer = false;
    auto bytes = fixture::build(spec);
    // Every cut inside the last record, from its tag to its last byte.
    const std::size_t recordSize = 1 + 8 + 16 + 17 + 31 + 8 + 3 + 400;
    // A record takes 484 bytes, and the steps of 37 remove from 1 up to 482 of them. Each time the
    // read must still succeed and give up the fifth record alone.
    for (std::size_t cut = 1; cut < recordSize; cut += 37) {
        auto shorter = bytes;
        shorter.resize(bytes.size() - cut);
        CVarnixMVXDoc d;
        ASSERT_TRUE(readDoc(d, shorter)) << cut << d.LastReadError();
        EXPECT_EQ(d.RecordCount, 4) << cut;
    }
}

TEST(DocScanBody, StoredCountBeyondTheFileIsRefusedBeforeAllocating) {
    auto spec = scanSpec(26, 2);
    spec.overrideCount = true;
    // Far more records than the two in the file. No slot may be in use afterwards, so the count
    // has to be checked against the file before memory is taken for it.
    spec.storedCount = 5000000;
    CVarnixMVXDoc d;
    EXPECT_FALSE(readDoc(d, fixture::build(spec)));
    EXPECT_EQ(d.Records.slotsInUse(), 0);
    // A negative count is refused too; a fresh document keeps the first failure out of this check.
    spec.storedCount = -3;
    CVarnixMVXDoc e;
    EXPECT_FALSE(readDoc(e, fixture::build(spec)));
}

// The sweep has four points: from 398 it would end at 401, from 397 it ends at 400, which is still
// accepted. Slots above 400 hold the extras in tables indexed by mass, so a longer sweep would run
// into them.
TEST(DocScanBody, SweepBeyondMass400IsRefused) {
    auto spec = scanSpec(26, 1);
    spec.firstMass = 398;
    CVarnixMVXDoc d;
    EXPECT_FALSE(readDoc(d, fixture::build(spec)));
    spec.firstMass = 397;
    CVarnixMVXDoc e;
    EXPECT_TRUE(readDoc(e, fixture::build(spec))) << e.LastReadError();
}

// A control character, a byte beyond ASCII and a missing terminator each empty the text but do not
// fail the read. The lot text next to it still arrives, so the field is passed over at its full
// width.
TEST(DocScanBody, SubstrateTextsThatAreNotPlainTextReadAsEmpty) {
    auto spec = scanSpec(26, 3);
    spec.records[0].rawSubstrate = {'A', 0x01, 'B', 0};
    spec.records[1].rawSubstrate = {'A', 'B', 0xE9, 0};
    spec.records[2].rawSubstrate = std::vector<std::uint8_t>(17, 'X');  // no terminator
    CVarnixMVXDoc d;
    ASSERT_TRUE(readDoc(d, fixture::build(spec)));
    for (int k = 0; k < 3; ++k) EXPECT_STREQ(d.Record(k)->SubstrateText, "") << k;
    EXPECT_STREQ(d.Record(0)->LotText, "LOT");
}

TEST(DocTrendBody, WrittenAndReadBackByteForByte) {
    CVarnixMVXDoc a;
    setupTrend(a, 6);
    auto bytes = writeDoc(a);
    CVarnixMVXDoc b;
    ASSERT_TRUE(readDoc(b, bytes)) << b.LastReadError();
    ASSERT_EQ(b.RecordCount, 6);
    EXPECT_EQ(b.TrendValueCount, 3);
    EXPECT_EQ(b.ExtraValueCount, 1);
    EXPECT_EQ(b.ErrWarBarSwitch(), 1);
    EXPECT_EQ(b.ChannelMarks[4], 1);
    EXPECT_STREQ(b.Record(5)->SubstrateText, "");  // 17 characters without NUL
    EXPECT_EQ(b.Record(5)->StepNumber, -4);
    EXPECT_FLOAT_EQ(b.Recipe().f32(doc::rcp::SingleThresholds + 48 * 2 + 4), 1e-8f);
    // The period is stored in tenths of a second: the 10 from setupTrend becomes 1000 ms.
    EXPECT_EQ(b.TrendRequestPeriodMs, 1000);
    // The unterminated substrate text was emptied by the read; otherwise the
    // second write matches.
    for (int k = 0; k < 6; ++k) std::memset(a.Record(k)->SubstrateText, 0, 17);
    // The read turns the bar warning switch on, whatever the file held.
    ASSERT_EQ(a.ErrWarBarSwitch(), 0);
    a.ErrWarBarSwitch() = 1;
    EXPECT_EQ(writeDoc(b), writeDoc(a));
}

// A Trend file stores the analog and ratio switches, and the reader derives
// from them which extra values each record carries; a recipe whose switches
// disagree with the recorded values must still give a file that reads back.
TEST(DocTrendBody, RecipeSwitchesThatDisagreeWithTheRecordedValuesStillReadBack) {
    // The recorded values decide, not the recipe: after reading, extra count, switches and every
    // value must match the document that was written. A reader that took one extra too many or too
    // few would shift all that follows.
    struct Case {
        const char* what;
        std::size_t flag;   // recipe switch set
        int recorded;       // extra value recorded besides total pressure (-1 none)
    } cases[] = {
        {"ratio 1 on, not recorded", doc::rcp::Ratio1On, -1},
        {"ratio 2 on, not recorded", doc::rcp::Ratio2On, -1},
        {"analog 1 on, not recorded", doc::rcp::Analog1On, -1},
        {"analog 2 recorded, no switch", 0, 2},
        {"ratio 1 on and recorded", doc::rcp::Ratio1On, 1},
    };
    for (const Case& c : cases) {
        CVarnixMVXDoc a;
        setupTrend(a, 4);
        // A flag of 0 means that the case sets no recipe switch.
        if (c.flag) a.Recipe().setI32(c.flag, 1);
        if (c.recorded > 0) {
            a.TrendExtraSwitch[c.recorded] = 1;
            a.ExtraValueCount = 2;
            for (int k = 0; k < 4; ++k) {
                // setupTrend made room for four values; a fifth is needed for the added extra, so
                // each record is allocated again and its fields are filled anew.
                ASSERT_TRUE(a.AllocateRecord(k, 5));
                CMVXData* rec = a.Record(k);
                rec->TimeStamp = 1704164645 + k;
                rec->ElapsedSeconds = 1.0 * k;
                for (int j = 0; j < 5; ++j) rec->Values()[j] = 3e-10f * (j + 1) * (k + 1);
            }
        }
        CVarnixMVXDoc b;
        ASSERT_TRUE(readDoc(b, writeDoc(a))) << c.what << ": " << b.LastReadError();
        ASSERT_EQ(b.RecordCount, 4) << c.what;
        EXPECT_EQ(b.ExtraValueCount, a.ExtraValueCount) << c.what;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(b.TrendExtraSwitch[k], a.TrendExtraSwitch[k]) << c.what << " " << k;
        for (int j = 0; j < a.Record(3)->ValueCount(); ++j)
            EXPECT_FLOAT_EQ(b.Record(3)->Value(j), a.Record(3)->Value(j)) << c.what << " value " << j;
        EXPECT_EQ(b.ChamberName, "Chamber A") << c.what;
    }
}

// Two channel values a record, with the elapsed time stored in the file itself, one second apart.
// Tests that need restarts replace those times.
fixture::Spec trendSpec(int version, int records) {
    fixture::Spec s;
    s.version = version;
    s.mode = 2;
    s.trendValues = 2;
    for (int k = 0; k < records; ++k) {
        fixture::Record r;
        r.time = 1704164645 + k;
        r.elapsed = k;
        r.values = {1.0f, 2.0f};
        r.substrate = "GL12";
        r.lot = "LOTX";
        s.records.push_back(r);
    }
    return s;
}

// The Trend graph settings block: the time span, the bar graph's 24
// switches (drawn, Ch1..Ch20, total pressure, analog 1, analog 2), the
// cursor record.
std::vector<std::int32_t> graphBlock(int span, bool drawn, std::initializer_list<int> bars, int cursor) {
    // The 26 fields are the span, the drawn switch, 23 bars and the cursor: bar 22 lands in field
    // 24, just before the cursor in field 25.
    std::vector<std::int32_t> g(26, 0);
    g[0] = span;
    g[1] = drawn ? 1 : 0;
    for (int bar : bars) g[std::size_t(2 + bar)] = 1;   // bar 0 = Ch1 .. 20 = T.P. .. 22 = analog 2
    g[25] = cursor;
    return g;
}

TEST(DocTrendBody, GraphSettingsAreTheSpanTheBarSwitchesAndTheCursor) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> block;
        int drawn;
        std::vector<int> bars;     // bar index 0 = Ch1 .. 20 T.P., 21 analog 1, 22 analog 2
    } cases[] = {
        {"drawn with Ch1, Ch5 and T.P.", graphBlock(7, true, {0, 4, 20}, 3), 1, {0, 4, 20}},
        {"not drawn, the analog bars chosen", graphBlock(4, false, {21, 22}, -1), 0, {21, 22}},
        {"drawn, every bar", graphBlock(2, true, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                  12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}, 0),
         1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::Spec spec = trendSpec(26, 2);
        spec.trendGraphSettings = c.block;
        std::vector<std::uint8_t> bytes = fixture::build(spec);
        CVarnixMVXDoc d;
        ASSERT_TRUE(readDoc(d, bytes)) << d.LastReadError();
        EXPECT_EQ(d.TrendGraphSettings[0], c.block[0]);
        EXPECT_EQ(d.GraphDisplayMode, c.drawn);
        for (int bar = 0; bar < 23; ++bar) {
            const bool chosen = std::find(c.bars.begin(), c.bars.end(), bar) != c.bars.end();
            // In the document a bar sits one place earlier than in the file, at 1 + bar, because
            // the drawn switch goes to GraphDisplayMode instead. Bar 4, Ch5, is field 6 in the
            // file and entry 5 here.
            EXPECT_EQ(d.TrendGraphSettings[1 + bar], chosen ? 1 : 0) << "bar " << bar;
        }
        // The cursor is kept as stored, even the 3 in a file of two records and the -1, whereas
        // the Scan cursor is brought back to the last record.
        EXPECT_EQ(d.TrendGraphSettings[25], c.block[25]);
        // The pressure-warning marks are not in the file: on after a read.
        EXPECT_EQ(d.ErrWarBarSwitch(), 1);

        // Written again, the block is where it was read from; the field
        // before it holds the bar graph's switch.
        const std::vector<std::uint8_t> again = writeDoc(d);
        EXPECT_EQ(fixture::trendGraphSettingsOf(again, false), c.block);
    }
}

// Checks the helper the test above relies on. Every field has a value of its own, so a walker that
// is off by one field would be noticed. The second argument has to say which alarm layout the file
// uses.
TEST(DocTrendBody, TheFieldWalkerFindsTheGraphSettingsOfTheFixture) {
    fixture::Spec spec = trendSpec(26, 1);
    std::vector<std::int32_t> expected(26);
    for (int i = 0; i < 26; ++i) expected[std::size_t(i)] = i;
    EXPECT_EQ(fixture::trendGraphSettingsOf(fixture::build(spec), false), expected);
    spec.multiAlarm = true;
    EXPECT_EQ(fixture::trendGraphSettingsOf(fixture::build(spec), true), expected);
}

TEST(DocTrendBody, SubstrateFieldWidthChangesAtVersionSeventeen) {
    for (int v : {16, 17}) {
        auto spec = trendSpec(v, 2);
        // Each text fills its field: five characters in version 16, sixteen in version 17. The lot
        // text behind it comes out right only if the reader uses the width of that version.
        spec.records[1].substrate = v == 16 ? "12345" : "1234567890123456";
        CVarnixMVXDoc d;
        ASSERT_TRUE(readDoc(d, fixture::build(spec))) << v << d.LastReadError();
        ASSERT_EQ(d.RecordCount, 2);
        EXPECT_STREQ(d.Record(0)->SubstrateText, "GL12");
        EXPECT_STREQ(d.Record(1)->SubstrateText, spec.records[1].substrate.c_str());
        EXPECT_STREQ(d.Record(1)->LotText, "LOTX");
    }
}

// The file holds Error(Low), Error(Hi), Warning(Low), Warning(Hi), and the recipe keeps Error(Hi)
// last. Values 1, 2, 3, 4 therefore arrive as 1, 3, 4, 2.
TEST(DocTrendBody, VersionTenReadsAlarmRowsInTheOldLevelOrder) {
    auto spec = trendSpec(10, 1);
    for (int f = 0; f < 4; ++f) {
        spec.singleIon[0][f] = static_cast<float>(f + 1);
        spec.singleEnable[0][f] = f == 1;  // file level 1 is Error(Hi)
    }
    CVarnixMVXDoc d;
    ASSERT_TRUE(readDoc(d, fixture::build(spec))) << d.LastReadError();
    auto r = d.Recipe();
    const float expected[4] = {1.0f, 3.0f, 4.0f, 2.0f};  // Error(Low), Warning(Low), Warning(Hi), Error(Hi)
    for (int l = 0; l < 4; ++l) EXPECT_EQ(r.f32(doc::rcp::SingleThresholds + 4 * l), expected[l]) << l;
    // Byte 12 is level 3: the switch set at file level 1 has moved together with its threshold.
    EXPECT_EQ(r.i32(doc::rcp::SingleEnables + 12), 1);
    for (int row : {20, 21})
        for (int l = 0; l < 4; ++l) {
            EXPECT_EQ(r.f32(doc::rcp::SingleThresholds + 48 * row + 4 * l), 0.0f);
            EXPECT_EQ(r.i32(doc::rcp::SingleEnables + 16 * row + 4 * l), 0);
        }
}

TEST(DocTrendBody, ElapsedTimeIsMadeContinuousAcrossRestarts) {
    auto spec = trendSpec(26, 5);
    const double stored[5] = {0.0, 1.0, 2.0, 0.0, 1.0};
    for (int k = 0; k < 5; ++k) spec.records[k].elapsed = stored[k];
    spec.trendPeriodTenths = 20;  // 2 s
    CVarnixMVXDoc d;
    ASSERT_TRUE(readDoc(d, fixture::build(spec)));
    // Time falling from 2 back to 0 marks a restart. The next record is placed one period after
    // the last, at 2 + 2 = 4, and the one after it keeps its distance of 1 and gets 5.
    const double expected[5] = {0.0, 1.0, 2.0, 4.0, 5.0};
    for (int k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(d.Record(k)->ElapsedSeconds, expected[k]) << k;
}

// The alarm tables differ in layout between the two settings, so a file written under one cannot
// be read under the other. It must be refused in both directions without leaving records behind.
TEST(DocTrendBody, FileOfTheOtherMultiConditionSettingIsRefused) {
    for (bool writtenWith : {true, false}) {
        auto spec = trendSpec(26, 3);
        spec.multiAlarm = writtenWith;
        fakes::Services s;
        s.host.multiAlarm = !writtenWith;
        CVarnixMVXDoc d;
        d.SetServices(&s.ui, &s.link, &s.hooks, &s.host);
        EXPECT_FALSE(readDoc(d, fixture::build(spec))) << writtenWith;
        EXPECT_LE(d.Records.slotsInUse(), 0);
        // With the matching setting the same file reads.
        s.host.multiAlarm = writtenWith;
        // A second document reads the file, so nothing from the refused read can help or disturb
        // it.
        CVarnixMVXDoc e;
        e.SetServices(&s.ui, &s.link, &s.hooks, &s.host);
        EXPECT_TRUE(readDoc(e, fixture::build(spec))) << e.LastReadError();
        EXPECT_EQ(e.RecordCount, 3);
    }
}

TEST(DocTrendBody, ArDisplayNotesTheChannelsOfMasses36And40) {
    auto spec = trendSpec(26, 1);
    CVarnixMVXDoc d;
    ASSERT_TRUE(readDoc(d, fixture::build(spec)));
    EXPECT_EQ(d.ArDisplayActive, 1);
    EXPECT_EQ(d.ArChannel36, 1);
    EXPECT_EQ(d.ArChannel40, 2);
}

// A range of 300 means 6000 stored samples out of 8192. The read fills the remainder with 1e-14,
// so a sweep shows no leftover samples beyond its range.
TEST(DocAnalogBody, ExtendedLayoutFillsTheRestOfEachSweep) {
    fixture::Spec spec;
    spec.mode = 3;
    spec.extendedFlag = 1;
    spec.sampleRange = 300;
    spec.sweeps = 3;
    fakes::Services s;
    CVarnixMVXDoc d;
    d.SetServices(&s.ui, &s.link, &s.hooks, &s.host);
    ASSERT_TRUE(readDoc(d, fixture::build(spec))) << d.LastReadError();
    ASSERT_EQ(d.AnalogBlocks.size(), 3u);
    EXPECT_EQ(d.AnalogBlockCount, 3);
    EXPECT_EQ(d.SensorTypeValue(4), 300);
    EXPECT_EQ(d.CalibrationPointCount, 8);
    // The fixture marks sweeps by thousands: 15999 is 10000 + 5999, the last stored sample of the
    // second sweep.
    EXPECT_EQ(d.AnalogBlocks[1]->Value[5999], 15999.0f);
    for (int i = 6000; i < 8192; ++i) ASSERT_FLOAT_EQ(d.AnalogBlocks[2]->Value[i], 1e-14f) << i;
    EXPECT_TRUE(s.ui.boxes.empty());
    EXPECT_EQ(d.Recipe().i16(doc::rcp::ScanFirstMass), 1);
    EXPECT_EQ(d.Recipe().i16(doc::rcp::ScanLastMass), 100);
}

// Above mass 300 the table is continued by 20 for each mass: 301 gives 7020 and 350 gives 8000.
// Mass 399 would give 8980 and is held at 8191. The added masses are not calibration points, hence
// flag 0 and DAC -1.
TEST(DocAnalogBody, OldLayoutExtendsTheMassTableTo400) {
    fixture::Spec spec;
    spec.mode = 3;
    spec.extendedFlag = 0;
    spec.dac300 = 7000;
    CVarnixMVXDoc d;
    ASSERT_TRUE(readDoc(d, fixture::build(spec))) << d.LastReadError();
    EXPECT_EQ(d.CalibrationTable[301].DacValue, 7020);
    EXPECT_EQ(d.CalibrationTable[301].PointDac, -1);
    EXPECT_EQ(d.CalibrationTable[350].DacValue, 8000);
    EXPECT_EQ(d.CalibrationTable[399].DacValue, 8191);
    EXPECT_EQ(d.CalibrationTable[400].DacValue, 8191);
    EXPECT_EQ(d.CalibrationTable[400].PointFlag, 0);
    EXPECT_EQ(d.SensorTypeValue(4), 200);  // the head's highest mass
    EXPECT_EQ(d.CurrentSweep[5999], 5999.0f);
    // In this layout the part behind the 6000 samples is 0, not the 1e-14 of the extended one.
    EXPECT_EQ(d.CurrentSweep[6000], 0.0f);
}

// At 20 samples a unit, 409 needs 8180 and fits the 8192 of a sweep, while 410 would need 8200.
// Zero and negative ranges are refused as well.
TEST(DocAnalogBody, SampleRangeBeyondOneSweepIsRefused) {
    fixture::Spec spec;
    spec.mode = 3;
    spec.extendedFlag = 1;
    for (int m : {410, 0, -1}) {
        spec.sampleRange = m;
        CVarnixMVXDoc d;
        EXPECT_FALSE(readDoc(d, fixture::build(spec))) << m;
    }
    spec.sampleRange = 409;
    CVarnixMVXDoc e;
    EXPECT_TRUE(readDoc(e, fixture::build(spec))) << e.LastReadError();
}

// Unlike a continuous Scan file, which gives up only its cut record, an analog file with a
// shortened sweep fails to read as a whole.
TEST(DocAnalogBody, FileCutInsideASweepIsAReadError) {
    fixture::Spec spec;
    spec.mode = 3;
    spec.extendedFlag = 1;
    spec.sampleRange = 10;
    spec.sweeps = 2;
    auto bytes = fixture::build(spec);
    bytes.resize(bytes.size() - 8);
    CVarnixMVXDoc d;
    EXPECT_FALSE(readDoc(d, bytes));
}

TEST(DocAnalogBody, WrittenWithEverySweepAndReadBackByteForByte) {
    for (int extended : {0, 1}) {
        CVarnixMVXDoc a;
        setupIdentity(a, 3);
        a.ExtendedUnitFlag = extended;
        a.SetSensorTypeValue(3, 100);
        // In the extended layout 50 means 1000 samples for each sweep. The old layout has a fixed
        // 6000, and the value is the highest mass instead, so it equals value 3.
        a.SetSensorTypeValue(4, extended ? 50 : 100);
        auto r = a.Recipe();
        r.setI16(doc::rcp::AnalogFirstMass, 1);
        r.setI16(doc::rcp::AnalogLastMass, 50);
        r.setI16(doc::rcp::ScanFirstMass, 1);
        r.setI16(doc::rcp::ScanLastMass, 50);
        const std::int32_t timing[4] = {0, 60, 1, 10};
        for (int i = 0; i < 4; ++i) {
            r.setI32(doc::rcp::ScanTiming + 4 * i, timing[i]);
            r.setI32(doc::rcp::TrendTiming + 4 * i, timing[i]);
        }
        for (int k = 0; k < 20; ++k) r.setI16(doc::rcp::ChannelMass + 2 * k, static_cast<std::int16_t>(k + 2));
        a.StartTime = 1704164645;
        a.EndTime = 1704164999;
        // Every seventh mass is a calibration point. For the old layout masses 301 to 400 are then
        // set again without points, just as reading such a file leaves them.
        for (int m = 1; m <= 400; ++m) a.CalibrationTable[m] = {m % 7 == 0, m % 7 == 0 ? m * 20 : -1, m * 20 > 8191 ? 8191 : m * 20};
        if (!extended)
            for (int m = 301; m <= 400; ++m) a.CalibrationTable[m] = {0, -1, std::min(6000 + 20 * (m - 300), 8191)};
        for (int k = 0; k < 3; ++k) {
            auto* sweep = new doc::AnalogSweep;
            // Samples behind the stored range get what a read puts there: 1e-14 from sample 1000
            // in the extended layout, 0 from sample 6000 in the old one.
            for (int i = 0; i < 8192; ++i) sweep->Value[i] = (i < (extended ? 1000 : 6000)) ? k + i * 0.5f : (extended ? 1e-14f : 0.0f);
            a.AnalogBlocks.emplace_back(sweep);
        }
        for (int i = 0; i < 8192; ++i) a.CurrentSweep[i] = a.AnalogBlocks[0]->Value[i];
        a.AnalogAppendFlag = 1;
        auto bytes = writeDoc(a);
        EXPECT_GT(a.AnalogEndTimeOffset, 0);
        CVarnixMVXDoc b;
        ASSERT_TRUE(readDoc(b, bytes)) << b.LastReadError();
        EXPECT_EQ(b.AnalogBlocks.size(), 3u);
        EXPECT_EQ(b.EndTime, 1704164999);
        // The flag is set on the read document as well, because both writes must run under the
        // same setting to give equal bytes.
        b.AnalogAppendFlag = 1;
        EXPECT_EQ(writeDoc(b), bytes) << extended;
    }
}

}  // namespace

namespace {

// The split-file writers: header and settings once, then each record as
// acquisition adds it, then the trailer. The file reads back whole.
TEST(DocContinuous, RecordsWrittenOneByOneReadBack) {
    for (int mode : {1, 2}) {
        CVarnixMVXDoc a;
        if (mode == 1) setupScan(a, 0);
        else setupTrend(a, 0);
        a.Recipe().setU8(doc::rcp::DataSave, 3);  // at Sampling: written continuously
        a.RecordCount = 7;  // whatever it was: the settings writer restarts it
        plat::ArchiveWriter w;
        a.StoreFileHeader(w);
        if (mode == 1) a.StoreScanBody(w);
        else a.StoreTrendBody(w);
        EXPECT_EQ(a.RecordCount, 0);
        // Worked out from the setup rather than fixed: Scan has 5 points and 2 extras, Trend 3
        // channels and 1 extra.
        const int values = mode == 1 ? a.ScanPointCount + a.ExtraValueCount : a.TrendValueCount + a.ExtraValueCount;
        for (int k = 0; k < 4; ++k) {
            ASSERT_TRUE(a.AllocateRecord(a.RecordCount, values));
            // The new record sits at index RecordCount, where the record writers look for it. The
            // count therefore goes up only after the record has been stored.
            CMVXData* rec = a.Record(a.RecordCount);
            rec->TimeStamp = 1704164645 + k;
            rec->ElapsedSeconds = k;
            rec->Values()[0] = static_cast<float>(k);
            // Kept well apart from ElapsedSeconds, so the check at the end can tell which of the
            // two went into the file: 103 and not 3 for the last record.
            rec->SplitElapsed[0] = 100.0 + k;  // lot file
            if (mode == 1) a.StoreScanRecords(&w);
            else a.StoreTrendRecords(1, &w);
            ++a.RecordCount;
        }
        // The trailer comes last, after every record; the reader takes it as the end of the
        // records.
        a.StoreTrailer(w);
        CVarnixMVXDoc b;
        ASSERT_TRUE(readDoc(b, w.buffer())) << mode << b.LastReadError();
        ASSERT_EQ(b.RecordCount, 4);
        EXPECT_EQ(b.Record(3)->TimeStamp, 1704164648);
        EXPECT_EQ(b.Record(3)->Value(0), 3.0f);
        if (mode == 2) {
            EXPECT_DOUBLE_EQ(b.Record(3)->ElapsedSeconds, 103.0);  // the lot file's elapsed time
        }
    }
}

// A whole-document save of a measurement that writes split files carries
// every record (the continuous form would store none and drop the count).
TEST(DocContinuous, WholeDocumentSaveKeepsEveryRecord) {
    CVarnixMVXDoc a;
    setupTrend(a, 5);
    a.Recipe().setU8(doc::rcp::DataSave, 3);
    const std::string path = testenv::makeTempDir("cont") + "all.kzt";
    ASSERT_TRUE(a.OnSaveDocument(path));
    // The document in memory must keep its count as well, although StoreTrendBody sets it to 0
    // when records are written one by one.
    EXPECT_EQ(a.RecordCount, 5);
    CVarnixMVXDoc b;
    ASSERT_TRUE(b.OnOpenDocument(path));
    EXPECT_EQ(b.RecordCount, 5);
}

}  // namespace
