#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <memory>

#include <sys/mman.h>
#include <unistd.h>

#include "document/varnix_doc.h"

namespace {

TEST(DocRecords, ValueAllocationRejectsNegativeCounts) {
    CMVXData rec;
    EXPECT_FALSE(rec.AllocateValues(-1));
    EXPECT_EQ(rec.ValueCount(), 0);
    EXPECT_TRUE(rec.AllocateValues(0));
    EXPECT_TRUE(rec.AllocateValues(300));
    EXPECT_EQ(rec.ValueCount(), 300);
    EXPECT_EQ(rec.Value(299), 0.0f);
    EXPECT_EQ(rec.Value(300), 0.0f);  // outside: no read past the block
}

TEST(DocRecords, CalculatedValuesCostNothingUntilWritten) {
    CMVXData rec;
    EXPECT_FALSE(rec.HasCalcValues());
    rec.SetCalcValue(5, 0.0f);
    EXPECT_FALSE(rec.HasCalcValues());
    rec.SetCalcValue(5, 2.5f);
    EXPECT_TRUE(rec.HasCalcValues());
    EXPECT_EQ(rec.CalcValue(5), 2.5f);
    EXPECT_EQ(rec.CalcValue(4), 0.0f);
    rec.Clear();
    EXPECT_FALSE(rec.HasCalcValues());
}

TEST(DocRecords, TableGrowsOnDemandAndStopsAtItsCapacity) {
    doc::RecordTable table;
    EXPECT_EQ(table.slotsInUse(), 0);
    ASSERT_NE(table.allocate(9, 3), nullptr);
    EXPECT_EQ(table.slotsInUse(), 10);
    EXPECT_EQ(table.at(5), nullptr);
    EXPECT_EQ(table.allocate(doc::kMaxRecords, 3), nullptr);
    EXPECT_EQ(table.allocate(-1, 3), nullptr);
    EXPECT_EQ(table.allocate(2, -4), nullptr);
    EXPECT_EQ(table.at(2), nullptr);
    table.clear();
    EXPECT_EQ(table.slotsInUse(), 0);
}

// A running measurement adds one record at a time for hours: the table's
// resident memory has to follow the records stored, not jump by a whole
// block (up to 4 MB per sensor) when a new block is taken.
TEST(DocRecords, AppendedRecordsMakeOnlyTheirOwnPagesOfALargeBlockPresent) {
    doc::RecordTable table;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::byte* blockStart = nullptr;
    const std::byte* previous = nullptr;
    int blocks = 0;
    int recordsInBlock = 0;
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>((sizeof(CMVXData) + 3 * sizeof(float) + alignof(CMVXData) - 1) /
                                                              alignof(CMVXData) * alignof(CMVXData));
    // Fill until the table has taken its largest (4 MB) block and put a few
    // records into it.
    for (int i = 0; blocks < 7 || recordsInBlock < 10; ++i) {
        CMVXData* rec = table.allocate(i, 3);
        ASSERT_NE(rec, nullptr);
        rec->TimeStamp = i;
        const auto* at = reinterpret_cast<const std::byte*>(rec);
        // Records of a block follow each other; a new block starts elsewhere.
        if (!previous || at != previous + stride) {
            ++blocks;
            blockStart = at;
            recordsInBlock = 0;
        }
        ++recordsInBlock;
        previous = at;
    }
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(blockStart) % page, 0u);
    const std::size_t blockSize = std::size_t{4} << 20;
    std::vector<unsigned char> present(blockSize / page);
    ASSERT_EQ(::mincore(const_cast<std::byte*>(blockStart), blockSize, present.data()), 0);
    const auto residentPages = std::count_if(present.begin(), present.end(), [](unsigned char c) { return c & 1; });
    // Ten small records and a short step ahead, not the whole block.
    EXPECT_LE(static_cast<std::size_t>(residentPages) * page, std::size_t{128} << 10) << residentPages << " pages";
}

// Records share the table's storage; what one of them keeps on the heap
// (calculated values, values given a block of their own) is freed with the
// table, released slots and reused slots included (the leak checker of the
// sanitizer build watches this).
TEST(DocRecords, TableRecordsKeepTheirValuesAndFreeWhatTheyOwn) {
    doc::RecordTable table;
    for (int k = 0; k < 5000; ++k) {
        CMVXData* r = table.allocate(k, 20);
        ASSERT_NE(r, nullptr);
        r->Values()[19] = static_cast<float>(k);
    }
    EXPECT_EQ(table.at(4999)->Value(19), 4999.0f);
    EXPECT_EQ(table.at(0)->Value(19), 0.0f);
    table.at(7)->SetCalcValue(3, 1.5f);
    ASSERT_TRUE(table.at(8)->AllocateValues(300));
    table.at(8)->Values()[299] = 2.0f;
    EXPECT_EQ(table.at(8)->Value(299), 2.0f);
    EXPECT_EQ(table.at(9)->Value(19), 9.0f);  // the neighbour is untouched
    table.at(10)->SetCalcWord(0, 0x3F800000u);
    table.release(10);
    table.at(11)->SetCalcValue(0, 4.0f);
    ASSERT_NE(table.allocate(11, 2), nullptr);  // the slot's old record goes
    EXPECT_FALSE(table.at(11)->HasCalcValues());
    table.clear();
    EXPECT_EQ(table.slotsInUse(), 0);
    // Without heap blocks the table is dropped without visiting records.
    ASSERT_NE(table.allocate(0, 3), nullptr);
    table.clear();
}

// A record taken out of one table and put into another keeps its values,
// texts and calculated values, wherever its first table kept them.
TEST(DocRecords, RecordsMoveBetweenTablesWhole) {
    doc::RecordTable from, to;
    CMVXData* r = from.allocate(3, 4);
    ASSERT_NE(r, nullptr);
    r->Values()[3] = 7.0f;
    r->TimeStamp = 99;
    std::strcpy(r->LotText, "LOT");
    r->SetCalcValue(2, 1.25f);
    std::unique_ptr<CMVXData> moved = from.take(3);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(from.at(3), nullptr);
    from.clear();  // the first table's storage is gone
    ASSERT_TRUE(to.insertSlots(0, 2));
    ASSERT_TRUE(to.put(1, std::move(moved)));
    const CMVXData* back = to.at(1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Value(3), 7.0f);
    EXPECT_EQ(back->TimeStamp, 99);
    EXPECT_STREQ(back->LotText, "LOT");
    EXPECT_EQ(back->CalcValue(2), 1.25f);
    // And on to a third table, then everything is freed with the tables.
    doc::RecordTable third;
    ASSERT_TRUE(third.put(0, to.take(1)));
    EXPECT_EQ(third.at(0)->Value(3), 7.0f);
    ASSERT_NE(to.allocate(0, 2), nullptr);
    ASSERT_TRUE(to.insertSlots(0, 1));
    EXPECT_EQ(to.at(0), nullptr);
    EXPECT_NE(to.at(1), nullptr);
}

// A whole table's records move in with their storage: nothing is copied,
// the source ends empty, and both tables go on allocating without touching
// what moved (ASan sees any overlap).
TEST(DocRecords, AllRecordsMoveInWithTheirStorage) {
    struct Case {
        int targetRecords, index;
    };
    const Case cases[] = {{0, 0}, {3, 0}, {3, 2}, {3, 3}, {3000, 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.targetRecords) + " at " + std::to_string(c.index));
        doc::RecordTable from, to;
        for (int i = 0; i < c.targetRecords; ++i)
            to.allocate(i, 4)->TimeStamp = 1000 + i;
        constexpr int kMoved = 5000;  // several blocks
        std::vector<const CMVXData*> where;
        for (int i = 0; i < kMoved; ++i) {
            CMVXData* r = from.allocate(i, 4);
            ASSERT_NE(r, nullptr);
            r->TimeStamp = i;
            r->Values()[3] = float(i);
            where.push_back(r);
        }
        from.at(7)->SetCalcValue(2, 1.25f);
        ASSERT_NE(from.allocate(kMoved + 2, 4), nullptr);  // beyond the count: released
        ASSERT_TRUE(to.moveAllFrom(from, kMoved, c.index));
        EXPECT_EQ(from.slotsInUse(), 0);
        EXPECT_EQ(to.slotsInUse(), c.targetRecords + kMoved);
        for (int i = 0; i < kMoved; ++i)
            ASSERT_EQ(to.at(c.index + i), where[static_cast<std::size_t>(i)]) << i;  // the same record
        EXPECT_EQ(to.at(c.index + 7)->CalcValue(2), 1.25f);
        for (int i = 0; i < c.targetRecords; ++i)
            EXPECT_EQ(to.at(i < c.index ? i : i + kMoved)->TimeStamp, 1000 + i);
        // New records of either table never land on moved ones.
        const int end = c.targetRecords + kMoved;
        for (int i = 0; i < 100; ++i) {
            CMVXData* r = to.allocate(end + i, 4);
            ASSERT_NE(r, nullptr);
            std::fill(r->Values(), r->Values() + 4, -1.0f);
            r->TimeStamp = -1;
            ASSERT_NE(from.allocate(i, 4), nullptr);
            std::fill(from.at(i)->Values(), from.at(i)->Values() + 4, -2.0f);
        }
        for (int i = 0; i < kMoved; ++i) {
            ASSERT_EQ(to.at(c.index + i)->TimeStamp, i);
            ASSERT_EQ(to.at(c.index + i)->Value(3), float(i));
        }
    }
    // Refused: more than the source holds, or past the capacity.
    doc::RecordTable a, b;
    a.allocate(0, 1);
    EXPECT_FALSE(b.moveAllFrom(a, 2, 0));
    EXPECT_FALSE(b.moveAllFrom(a, 1, doc::kMaxRecords));
    EXPECT_FALSE(a.moveAllFrom(a, 1, 0));
    EXPECT_NE(a.at(0), nullptr);
}

TEST(DocDocument, NewDocumentDefaults) {
    CVarnixMVXDoc d;
    EXPECT_EQ(d.RecordCount, 0);
    EXPECT_EQ(d.DataFileVersion, 18);
    EXPECT_EQ(d.NotDataFileFlag, 1);
    for (int m = 1; m <= 400; ++m) ASSERT_EQ(d.CurrentValues[m], 0.0f);
    EXPECT_FLOAT_EQ(d.CurrentValues[401], 1e-14f);
    EXPECT_EQ(d.CalibrationTable[1].PointDac, -1);
    EXPECT_EQ(d.TraceTable[300].TraceId, 300);
    EXPECT_EQ(d.TraceTable[301].TraceId, 3);
    EXPECT_EQ(d.TraceTable[409].TraceId, 409);
    EXPECT_EQ(d.AnalogBlockCount, 1);
    EXPECT_EQ(d.AnalogGraphXFactor, 20);
    EXPECT_EQ(d.Records.slotsInUse(), 0);  // nothing reserved up front
}

TEST(DocDocument, AllocateRecordReplacesTheSlotAndLeavesTheCount) {
    CVarnixMVXDoc d;
    ASSERT_TRUE(d.AllocateRecord(0, 4));
    d.Record(0)->Values()[0] = 5.0f;
    std::strcpy(d.Record(0)->LotText, "LOT");
    ASSERT_TRUE(d.AllocateRecord(0, 2));
    EXPECT_EQ(d.Record(0)->ValueCount(), 2);
    EXPECT_EQ(d.Record(0)->Values()[0], 0.0f);
    EXPECT_STREQ(d.Record(0)->LotText, "");
    EXPECT_EQ(d.RecordCount, 0);
    EXPECT_FALSE(d.AllocateRecord(1, -1));
}

// Command enabling of the rules that guard data.
TEST(DocDocument, SaveIsDisabledWhileBackgroundSubtractionIsInEffect) {
    CVarnixMVXDoc d;
    d.MeasurementMode = 1;
    d.SetModifiedFlag(true);
    ASSERT_TRUE(d.AllocateRecord(0, 1));
    d.RecordCount = 1;
    EXPECT_TRUE(d.IsCommandEnabled(57603, false));
    d.BackgroundActiveFlag = 1;
    EXPECT_FALSE(d.IsCommandEnabled(57603, true));
    EXPECT_TRUE(d.IsCommandEnabled(57604, false));
    d.BackgroundActiveFlag = 0;
    EXPECT_TRUE(d.IsCommandEnabled(57603, false));
}

TEST(DocDocument, CommandEnablingTable) {
    CVarnixMVXDoc d;
    d.MeasurementMode = 3;
    d.CalibrationPointCount = 2;
    EXPECT_FALSE(d.IsCommandEnabled(32832, true));
    d.CalibrationPointCount = 3;
    EXPECT_TRUE(d.IsCommandEnabled(32832, false));
    for (int mode : {3, 4, 5, 6}) {
        d.MeasurementMode = mode;
        d.LoadedFromFileFlag = 1;
        EXPECT_TRUE(d.IsCommandEnabled(32883, false)) << mode;
    }
    d.MeasurementMode = 4;
    EXPECT_FALSE(d.IsCommandEnabled(57603, true));
    EXPECT_FALSE(d.IsCommandEnabled(57604, true));
    d.MeasurementMode = 0;
    EXPECT_TRUE(d.IsCommandEnabled(57603, true));   // left as it is
    EXPECT_FALSE(d.IsCommandEnabled(57603, false));
}

}  // namespace
