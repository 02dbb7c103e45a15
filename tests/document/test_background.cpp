// Background subtraction over a document's records: the subtracted values
// and their floor, the exact restore, and what a reset or a stale index do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/varnix_doc.h"
#include "tests/document/doc_fakes.h"

namespace {

constexpr int kValues = 4;

// `count` records: record i holds (i + 1) * (k + 1) * 1e-9 at value k, with a
// time stamp and elapsed seconds of its own.
void fill(CVarnixMVXDoc& d, int count, int first = 0) {
    for (int i = first; i < first + count; ++i) {
        ASSERT_TRUE(d.AllocateRecord(i, kValues));
        CMVXData& r = *d.Records[i];
        for (int k = 0; k < kValues; ++k)
            r.Values()[k] = static_cast<float>((i + 1) * (k + 1)) * 1e-9f;
        r.TimeStamp = 1000 + i;
        r.ElapsedSeconds = 0.5 * i;
    }
    d.RecordCount = first + count;
}

std::vector<float> valuesOf(const CVarnixMVXDoc& d) {
    std::vector<float> v;
    for (int i = 0; i < d.RecordCount; ++i)
        v.insert(v.end(), d.Records[i]->Values(), d.Records[i]->Values() + kValues);
    return v;
}

TEST(Background, SubtractionFloorsByHeadFamilyAndRestoresExactly) {
    const struct {
        int family;
        float floor;
    } cases[] = {{1, 1e-10f}, {2, 1e-14f}, {3, 1e-14f}, {5, 1e-14f}};
    for (const auto& c : cases) {
        CVarnixMVXDoc d;
        d.SensorKind = c.family;
        fill(d, 10);
        const std::vector<float> before = valuesOf(d);
        ASSERT_EQ(d.SubtractBackground(5), 1) << c.family;
        EXPECT_EQ(d.BackgroundRecordCount, 10);
        for (int i = 0; i < 10; ++i)
            for (int k = 0; k < kValues; ++k) {
                const float v = d.Records[i]->Values()[k];
                const float expected = before[std::size_t(i * kValues + k)] - before[std::size_t(5 * kValues + k)];
                // Record 5 itself and every smaller value end at the floor, never at 0.
                if (i <= 5)
                    EXPECT_EQ(v, c.floor) << c.family << " " << i << " " << k;
                else
                    EXPECT_FLOAT_EQ(v, expected) << i << " " << k;
            }
        d.Records[3]->TimeStamp = 1;
        d.RestoreBackgroundCopy();
        EXPECT_EQ(valuesOf(d), before);
        EXPECT_EQ(d.Records[3]->TimeStamp, 1003);
        EXPECT_EQ(d.Records[3]->ElapsedSeconds, 1.5);
    }
}

TEST(Background, StaleIndexSubtractsNothing) {
    for (unsigned index : {10u, 11u, 0xFFFFFFFFu}) {
        CVarnixMVXDoc d;
        fill(d, 10);
        const std::vector<float> before = valuesOf(d);
        EXPECT_EQ(d.SubtractBackground(index), 0) << index;
        EXPECT_EQ(d.BackgroundRecordCount, 0);
        EXPECT_EQ(valuesOf(d), before);
    }
    CVarnixMVXDoc empty;
    EXPECT_EQ(empty.SubtractBackground(0), 0);
}

TEST(Background, RecordsAddedSinceKeepTheirValues) {
    CVarnixMVXDoc d;
    fill(d, 5);
    const std::vector<float> before = valuesOf(d);
    ASSERT_EQ(d.SubtractBackground(0), 1);
    fill(d, 2, 5);
    const std::vector<float> withAdded = valuesOf(d);
    const std::vector<float> added(withAdded.begin() + 5 * kValues, withAdded.end());
    d.RestoreBackgroundCopy();
    const std::vector<float> after = valuesOf(d);
    EXPECT_EQ(std::vector<float>(after.begin(), after.begin() + 5 * kValues), before);
    EXPECT_EQ(std::vector<float>(after.begin() + 5 * kValues, after.end()), added);
}

TEST(Background, AResetDropsTheCopySoARestoreChangesNothing) {
    CVarnixMVXDoc d;
    d.MeasurementMode = 2;
    fill(d, 5);
    ASSERT_EQ(d.SubtractBackground(2), 1);
    d.BackgroundActiveFlag = 1;
    const unsigned resets = d.RecordListResets;
    d.ResetForNewMeasurement();
    EXPECT_EQ(d.RecordListResets, resets + 1);
    EXPECT_EQ(d.BackgroundRecordCount, 0);
    EXPECT_EQ(d.BackgroundActiveFlag, 0);
    fill(d, 3);
    const std::vector<float> fresh = valuesOf(d);
    d.RestoreBackgroundCopy();
    EXPECT_EQ(valuesOf(d), fresh);
}

TEST(Background, FreeTwiceIsHarmless) {
    CVarnixMVXDoc d;
    fill(d, 3);
    ASSERT_EQ(d.SubtractBackground(1), 1);
    d.FreeBackgroundCopy();
    EXPECT_EQ(d.BackgroundRecordCount, 0);
    d.FreeBackgroundCopy();
    EXPECT_EQ(d.BackgroundRecordCount, 0);
    EXPECT_EQ(d.BackgroundRecords.count(), 0);
    EXPECT_FALSE(d.BackgroundRecords.holds(0));
}

}  // namespace

namespace {

// The copy's memory: the heap until allocation `g_failAt` (1-based), which
// fails as an exhausted heap would.
int g_allocations = 0;
int g_failAt = 0;
void* failingAllocator(std::size_t bytes) {
    return ++g_allocations == g_failAt ? nullptr : std::malloc(bytes);
}

}  // namespace

// Out of memory while copying: the copies made so far are freed, no record
// changes, and the box says why. The copy's entries come first, then its
// values in 4 MB chunks: records of 300,000 values fill a chunk by three,
// so the fourth allocation is the seventh record's copy.
TEST(Background, OutOfMemoryFreesTheCopiesAndLeavesTheRecords) {
    constexpr int kLarge = 300000;
    const struct {
        int failAt;
        int valueCount;
        const char* what;
    } cases[] = {
        {1, kValues, "the entries"},
        {2, kValues, "the first values"},
        {4, kLarge, "the seventh copy"},
    };
    for (const auto& c : cases) {
        fakes::Services s;
        CVarnixMVXDoc d;
        d.SetServices(&s.ui, &s.link, &s.hooks, &s.host);
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(d.AllocateRecord(i, c.valueCount));
            CMVXData& r = *d.Records[i];
            for (int k = 0; k < c.valueCount; ++k)
                r.Values()[k] = static_cast<float>((i + 1) * (k % 7 + 1)) * 1e-9f;
            r.TimeStamp = 1000 + i;
            r.ElapsedSeconds = 0.5 * i;
        }
        d.RecordCount = 10;
        std::vector<std::vector<float>> before;
        for (int i = 0; i < 10; ++i)
            before.emplace_back(d.Records[i]->Values(), d.Records[i]->Values() + c.valueCount);

        g_allocations = 0;
        g_failAt = c.failAt;
        d.BackgroundRecords.allocator = &failingAllocator;
        EXPECT_EQ(d.SubtractBackground(5), 0) << c.what;
        EXPECT_EQ(g_allocations, c.failAt) << c.what;
        EXPECT_EQ(d.BackgroundRecordCount, 0) << c.what;
        EXPECT_EQ(d.BackgroundRecords.count(), 0) << c.what;
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(std::vector<float>(d.Records[i]->Values(), d.Records[i]->Values() + c.valueCount), before[i])
                << c.what << " record " << i;
            EXPECT_EQ(d.Records[i]->TimeStamp, 1000 + i) << c.what;
        }
        ASSERT_EQ(s.ui.boxes.size(), 1u) << c.what;
        EXPECT_EQ(s.ui.boxes[0].first, "Background processing is stopped because of lack of memory capacity.");
        EXPECT_EQ(s.ui.boxes[0].second, "Background processing stops");

        // With memory again the same subtraction goes through.
        g_failAt = 0;
        EXPECT_EQ(d.SubtractBackground(5), 1) << c.what;
        EXPECT_EQ(d.BackgroundRecordCount, 10) << c.what;
        d.RestoreBackgroundCopy();
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(std::vector<float>(d.Records[i]->Values(), d.Records[i]->Values() + c.valueCount), before[i])
                << c.what << " record " << i;
        EXPECT_EQ(s.ui.boxes.size(), 1u) << c.what;
    }
}
