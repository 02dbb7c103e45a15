#pragma once
// Test set-up shared by the lifecycle tests: UTC local time, a manual clock
// and a fresh data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "document/varnix_doc.h"
#include "platform/core/clock.h"
#include "tests/document/doc_fakes.h"
#include "tests/support/test_env.h"

class DocTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        plat::setClock(&clock);
        folder = testenv::makeTempDir("doc");
        s.host.folder = folder;
    }
    void TearDown() override { plat::setClock(nullptr); }

    void wire(CVarnixMVXDoc& d) { d.SetServices(&s.ui, &s.link, &s.hooks, &s.host); }

    // A wired document of `sensor` in measurement `mode`.
    void wireAs(CVarnixMVXDoc& d, int sensor, int mode) {
        wire(d);
        d.SensorNumber = sensor;
        d.MeasurementMode = mode;
        d.Recipe().setU8(doc::rcp::Mode, static_cast<std::uint8_t>(mode));
    }

    // A live document with `n` records whose first is at `first`.
    void fillRecords(CVarnixMVXDoc& d, int mode, int n, std::int64_t first, int sensor = 3) {
        wireAs(d, sensor, mode);
        if (mode == 1) {
            d.ScanPointCount = 3;
            d.Recipe().setI16(doc::rcp::ScanFirstMass, 1);
            d.Recipe().setI16(doc::rcp::ScanLastMass, 3);
        } else {
            d.TrendValueCount = 3;
        }
        for (int k = 0; k < n; ++k) {
            ASSERT_TRUE(d.AllocateRecord(k, 3));
            d.Record(k)->TimeStamp = first + k;
            d.Record(k)->Values()[0] = static_cast<float>(k);
        }
        d.RecordCount = n;
        d.SetModifiedFlag(true);
    }

    plat::ManualClock clock;
    fakes::Services s;
    std::string folder;
};

// 2024-01-02 03:04:05 UTC
inline constexpr std::int64_t kJan2 = 1704164645;
