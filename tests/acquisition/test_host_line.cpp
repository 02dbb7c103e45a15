// The serial host line's record of a sensor across a measurement start and
// stop.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "acquisition/host_line.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"

namespace {

using acq::HostLineSensors;

// Each rig owns a new app and document beside the line record, so a loop that builds one per case
// carries nothing over. The host COM switch starts at 1, because with 0 neither start nor stop
// touches the record.
struct HostLineRig {
    std::unique_ptr<CVarnixMVXApp> app = std::make_unique<CVarnixMVXApp>();
    std::unique_ptr<CVarnixMVXDoc> doc = std::make_unique<CVarnixMVXDoc>();
    HostLineSensors line;
    explicit HostLineRig(int mode, int sensor = 4) {
        app->HostCOMFlag = 1;
        doc->SensorNumber = sensor;
        doc->MeasurementMode = mode;
        doc->AppliedRecipe.mode = std::uint8_t(mode);
    }
    // Fills slots from 0 in list order and leaves later ones as the document made them. The index
    // is not checked, so a list must fit the recipe's channel arrays.
    void channels(std::initializer_list<std::pair<int, bool>> masses) {
        int c = 0;
        for (const auto& [m, on] : masses) {
            doc->AppliedRecipe.channelMass[c] = std::int16_t(m);
            doc->AppliedRecipe.channelOn[c] = on ? 1 : 0;
            ++c;
        }
    }
};

TEST(HostLine, UnitCodeOfTheVerticalAxis) {
    // The pressure unit matters while yUnit is 1: units 0, 1 and 2 give codes 1, 2 and 3, and 5
    // gives 3 as well. In the rows with yUnit 0 or 2 it changes nothing.
    struct { int yUnit, pressUnit, code; } cases[] = {
        {0, 0, 0}, {0, 2, 0}, {1, 0, 1}, {1, 1, 2}, {1, 2, 3}, {1, 5, 3}, {2, 0, 4}, {2, 1, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(acq::HostLineUnitCode(c.yUnit, c.pressUnit), c.code) << c.yUnit << " " << c.pressUnit;
}

TEST(HostLine, TrendStartBeginsACleanRecordOfItsChannels) {
    HostLineRig r(2);
    r.app->PressUnit = 1;
    r.doc->AppliedRecipe.trendYAxisUnit = 1;
    // The error is planted before the start, so the kNoData below proves that the start cleared
    // it.
    r.line.SetSensorState(4, HostLineSensors::kError);
    r.channels({{2, true}, {4, false}, {18, true}, {28, true}});
    acq::StartHostLine(*r.doc, *r.app, false, r.line);
    EXPECT_EQ(r.line.GetSensorState(4), HostLineSensors::kNoData);
    EXPECT_EQ(r.line.Snapshot(4).unit, 2);
    // Channels keep their slots: the one switched off leaves 0 at index 1, and 18 stays at 2
    // instead of moving up.
    const auto m = r.line.Snapshot(4).masses;
    EXPECT_EQ(m[0], 2);
    EXPECT_EQ(m[1], 0);   // switched off
    EXPECT_EQ(m[2], 18);
    EXPECT_EQ(m[3], 28);
    EXPECT_EQ(m[19], 0);
}

TEST(HostLine, BackgroundSubtractionBlanksTheLastChannel) {
    struct { bool background; int massNo; int last; } cases[] = {
        {true, 40, 0}, {false, 40, 44}, {true, 0, 44},
    };
    // Blanking needs the background flag and a nonzero mass together; either one alone keeps 44.
    for (const auto& c : cases) {
        HostLineRig r(2);
        r.app->BackgroundMassNo = c.massNo;
        r.doc->AppliedRecipe.channelMass[19] = 44;
        r.doc->AppliedRecipe.channelOn[19] = 1;
        acq::StartHostLine(*r.doc, *r.app, c.background, r.line);
        EXPECT_EQ(r.line.Snapshot(4).masses[19], c.last) << c.background << " " << c.massNo;
    }
}

TEST(HostLine, OtherModesReportNoDataAndKeepTheRecord) {
    for (int mode : {1, 3, 4, 6}) {
        HostLineRig r(mode);
        // The 3 stored here comes back as the snapshot's unit, so finding it after the start shows
        // that only the state was rewritten.
        r.line.SetSensorMode(4, 3);
        r.line.SetSensorState(4, HostLineSensors::kDataAvailable);
        acq::StartHostLine(*r.doc, *r.app, false, r.line);
        EXPECT_EQ(r.line.GetSensorState(4), HostLineSensors::kNoData) << mode;
        EXPECT_EQ(r.line.Snapshot(4).unit, 3) << mode;
    }
}

TEST(HostLine, StopWithdrawsAvailableDataOnly) {
    struct { int hostCom, before, after; } cases[] = {
        {1, HostLineSensors::kDataAvailable, HostLineSensors::kNoData},
        {1, HostLineSensors::kError, HostLineSensors::kError},
        {1, HostLineSensors::kNoData, HostLineSensors::kNoData},
        {0, HostLineSensors::kDataAvailable, HostLineSensors::kDataAvailable},
    };
    for (const auto& c : cases) {
        HostLineRig r(2);
        r.app->HostCOMFlag = c.hostCom;
        r.line.SetSensorState(4, c.before);
        acq::StopHostLine(4, *r.app, r.line);
        EXPECT_EQ(r.line.GetSensorState(4), c.after) << c.hostCom << " " << c.before;
        // The neighbouring sensor must not change when sensor 4 is stopped.
        EXPECT_EQ(r.line.GetSensorState(5), HostLineSensors::kNoData);
    }
}

TEST(HostLine, LineOffLeavesTheRecordAlone) {
    HostLineRig r(2);
    r.app->HostCOMFlag = 0;
    r.line.SetSensorMode(4, 3);
    r.channels({{2, true}});
    acq::StartHostLine(*r.doc, *r.app, false, r.line);
    EXPECT_EQ(r.line.Snapshot(4).unit, 3);
    EXPECT_EQ(r.line.Snapshot(4).masses[0], 0);
}

TEST(HostLine, SensorNumbersOutsideTheLineAreIgnored) {
    HostLineSensors line;
    // Both directions are checked: the write is dropped, and the read answers kNoData.
    for (int n : {0, 33, -1}) {
        line.SetSensorState(n, HostLineSensors::kDataAvailable);
        EXPECT_EQ(line.GetSensorState(n), HostLineSensors::kNoData) << n;
    }
}

}  // namespace
