// The Calibration panel: the records its curve takes, the target band, the
// texts beside the graph and the update after a reply.
#include <cmath>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "tests/view/panels/panel_test_support.h"
#include "view/view_state.h"

using paneltest::PanelFixture;
using panels::CalibrationChoice;
using panels::ChooseCalibrationRecords;

namespace {

std::vector<int> records(const CalibrationChoice& c) {
    std::vector<int> out;
    for (const auto& p : c.points) out.push_back(p.record);
    return out;
}

TEST(CalibrationChoiceTest, RecordsAndColumnsByCase) {
    auto seconds = [](int r) { return double(r); };
    // One record: drawn twice at x = 2.
    CalibrationChoice one = ChooseCalibrationRecords(seconds, 1, 30, 3, 1, 500, true, 0);
    ASSERT_EQ(one.points.size(), 2u);
    EXPECT_EQ(one.points[0].x, 2);
    EXPECT_EQ(one.points[1].x, 2);
    // 30 s span, 45 s of data: the newest at most at width - 18.
    CalibrationChoice follow = ChooseCalibrationRecords(seconds, 46, 30, 3, 1, 500, true, 0);
    EXPECT_EQ(follow.kind, CalibrationChoice::Following);
    EXPECT_EQ(follow.first, 15);
    EXPECT_EQ(follow.last, 45);
    EXPECT_EQ(follow.points.back().x, 482);
    // History at its start.
    CalibrationChoice start = ChooseCalibrationRecords(seconds, 46, 30, 3, 1, 500, false, 0);
    EXPECT_EQ(start.first, 0);
    EXPECT_EQ(start.last, 30);
    EXPECT_EQ(start.points.back().x, 502);
    // History reaching the newest record: it ends with record n - 2 at the right edge.
    CalibrationChoice end = ChooseCalibrationRecords(seconds, 46, 30, 3, 1, 500, false, 45);
    EXPECT_EQ(end.first, 15);
    EXPECT_EQ(end.last, 44);
    EXPECT_EQ(end.points.back().record, 44);
    // Every R-th record between first and last.
    CalibrationChoice thin = ChooseCalibrationRecords(seconds, 10, 3600, 4, 3, 500, true, 0);
    EXPECT_EQ(records(thin), (std::vector<int>{0, 3, 6, 9, 9}));
}

TEST(CalibrationChoiceTest, FirstStaysInsideTheRecordsAfterAGap) {
    // Seven records a second apart, then one 10,000 s later: the newest
    // multiple of R = 3 already lies outside the hour.
    auto gap = [](int r) { return r < 7 ? double(r) : 10000.0; };
    const CalibrationChoice b = ChooseCalibrationRecords(gap, 8, 3600, 4, 3, 500, true, 0);
    EXPECT_LT(b.first, 8);
    EXPECT_LE(b.first, b.last);
    for (const auto& p : b.points) EXPECT_LT(p.record, 8);
    // History far to the right with few records: first below n - 1.
    auto wide = [](int r) { return r * 5000.0; };
    const CalibrationChoice c = ChooseCalibrationRecords(wide, 4, 3600, 4, 3, 500, false, 3);
    EXPECT_LE(c.first, 2);
    EXPECT_LE(c.first, c.last);
    EXPECT_LE(c.last, 2);
}

struct CalibrationPanel : PanelFixture {
    void MakeCalibration(int kind) {
        doc->MeasurementMode = 4;
        doc->AppliedRecipe.calibrationMethod = kind;
        doc->AppliedRecipe.calibrationMass = 28;
        doc->AppliedRecipe.calibrationCurrent = 1e-9f;
        doc->AppliedRecipe.semGainMass = 4;
        doc->AppliedRecipe.semGain = 1000;
        doc->SensorTypeCopy.semSettingLow = doc->SensorTypeCopy.semSettingHigh = 0;
        doc->SensorTypeCopy.semVoltLow = -1250;
        view::Extra(*doc).FcReference = 2e-12f;
        SetRange(0, 0, 1, -6, 1, -14, true);
    }
    // A hostile elapsed time (infinite, far out of range) keeps the stamp of
    // second 0: only the record's own value is under test.
    void Add(double elapsed, float current) {
        const bool stampable = std::isfinite(elapsed) && std::abs(elapsed) < 1e9;
        AddTrendRecord(elapsed, {current}, 1700000000 + (stampable ? std::int64_t(elapsed) : 0));
    }
    int BaseRow() const { return 600 - 122; }
};

TEST_F(CalibrationPanel, TargetBandFromStateThirty) {
    const struct {
        int kind, step;
        float target;
        bool log;
        int lines;
    } rows[] = {
        {0, 20, 1e-9f, true, 0},   // before state 30: none
        {0, 30, 1e-9f, true, 3},
        {0, 30, 0.0f, true, 0},    // 0 on a decade axis
        {0, 30, 0.0f, false, 3},   // 0 on a linear axis: three at y(0)
        {1, 30, 1e-9f, true, 3},   // SEM gain x reference
        {2, 40, 1e-9f, true, 3},   // any other kind counts as SEM gain
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.kind) + "/" + std::to_string(r.step));
        MakeCalibration(r.kind);
        doc->AppliedRecipe.calibrationCurrent = r.target;
        view::Extra(*doc).CalibrationStep = r.step;
        SetRange(0, 0, 1, -6, r.log ? 1 : 0, r.log ? -14 : 0, r.log);
        MakeView(800, 600);
        Draw();
        int band = 0;
        for (const std::string& l : view->log)
            if (l.rfind("G MoveTo 2,", 0) == 0) ++band;   // the horizontal grid starts at x = 2 too
        EXPECT_EQ(band - view->YGridCount, r.lines);
        if (!r.log && r.lines) EXPECT_EQ(Count("G MoveTo 2," + std::to_string(BaseRow())), 3);
    }
}

TEST_F(CalibrationPanel, TextsOfBothKinds) {
    MakeCalibration(0);
    MakeView(800, 600);
    Draw();
    EXPECT_TRUE(Has("C TextOut 5,80 \"Target\""));
    EXPECT_TRUE(Has("C TextOut 40,80 \": 1.00e-09A \""));
    EXPECT_TRUE(Has("C TextOut 5,100 \" 28 \""));
    EXPECT_TRUE(Has("C TextOut 40,100 \": - - - - - - - -\""));
    EXPECT_TRUE(Has("C TextOut 40,130 \": 1.250kV\""));
    EXPECT_FALSE(Contains("T.P."));
    const struct {
        int unit;
        const char* text;
    } units[] = {{0, "T.P. :  3.00e-04Pa "}, {1, "T.P. :  3.00e-04Torr "}, {2, "T.P. :  3.00e-04mbar "},
                 {7, "T.P. :  3.00e-04mbar "}};
    for (const auto& u : units) {
        MakeCalibration(1);
        Add(0, 2e-9f);
        doc->PressureUnit = u.unit;
        doc->CurrentValues[401] = 3e-4f;
        doc->CursorValues[401] = 9e-9f;   // not the shown one
        MakeView(800, 600);
        Draw();
        EXPECT_TRUE(Has("C TextOut 5,80 \"TargetGain\""));
        EXPECT_TRUE(Has("C TextOut 60,80 \":1000 \""));
        EXPECT_TRUE(Has("C TextOut 5,100 \"  4   \""));
        EXPECT_TRUE(Has("C TextOut 40,100 \": 2.00e-09A \""));
        EXPECT_TRUE(Has(std::string("C TextOut 5,160 \"") + u.text + "\"")) << u.unit;
    }
}

TEST_F(CalibrationPanel, CurveThroughLowCurrentsOnTheBaseline) {
    MakeCalibration(0);
    Add(0, 1e-10f);
    Add(1, 0.0f);
    Add(2, 1e-20f);
    MakeView(800, 600);
    Draw();
    const int width = 800 - 10 - 207;
    const double p = (width - 20) / double(view::kTimeSpans[view::TimeSpanIndex(*doc)].seconds);
    const std::string base = std::to_string(BaseRow());
    EXPECT_TRUE(Contains("G Polyline 2,"));
    EXPECT_TRUE(Contains(" " + std::to_string(int(1 * p + 2)) + "," + base + " " + std::to_string(int(2 * p + 2)) + "," +
                         base))
        << ::testing::PrintToString(Lines("G Polyline"));
    EXPECT_EQ(view->TrendPoints.size(), 4u) << ::testing::PrintToString(Lines("G Polyline"));   // 0, 1, 2 and the newest again
}

TEST_F(CalibrationPanel, UpdateAddsOneSegmentOrRedrawsAtStateThirty) {
    MakeCalibration(0);
    Add(0, 1e-10f);
    Add(1, 1e-10f);
    MakeView(800, 600);
    Draw();
    const plat::ui::Point before = view->NewestPoint;
    Add(2, 1e-9f);
    view->log.clear();
    view->UpdateCalibrationGraph();
    EXPECT_EQ(Count("G "), 0);   // the image stays
    EXPECT_TRUE(Has("C MoveTo " + std::to_string(before.x) + "," + std::to_string(before.y)));
    EXPECT_GT(view->NewestPoint.x, before.x);
    EXPECT_TRUE(Has("C TextOut 40,130 \": 1.250kV \""));
    view::Extra(*doc).CalibrationStep = 30;
    Add(3, 1e-9f);
    view->log.clear();
    view->UpdateCalibrationGraph();
    EXPECT_TRUE(Contains("G Polyline"));
    EXPECT_EQ(Count("G MoveTo 2,") - view->YGridCount, 3);
}

TEST_F(CalibrationPanel, ElapsedTimeComesFromTheSecondsInAnyZone) {
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
    MakeCalibration(0);
    Add(0, 1e-10f);
    Add(3725, 1e-10f);
    MakeView(800, 600);
    Draw();
    EXPECT_TRUE(Contains("\"   1:02:05  \""));
    // A record before the first (clock set back) shows 0.
    doc->Record(1)->ElapsedSeconds = -50;
    Draw();
    EXPECT_TRUE(Contains("\"   0:00:00  \""));
    setenv("TZ", "UTC", 1);
    tzset();
}

TEST_F(CalibrationPanel, GraphOnlyLayoutAndHostileRecords) {
    MakeCalibration(0);
    doc->GraphOnlyFlag = 1;
    links.connected = true;
    Add(0, std::numeric_limits<float>::quiet_NaN());
    Add(std::numeric_limits<double>::infinity(), 1e-9f);
    Add(-1e300, std::numeric_limits<float>::infinity());
    MakeView(800, 600);
    Draw();
    EXPECT_EQ(view->GraphLeft, 10);
    EXPECT_EQ(view->GraphHeight, 596);
    EXPECT_TRUE(Has("G TextOut 0,0 \"CH1 EQ Connecting\""));
    EXPECT_TRUE(Has("C BitBlt 8,2 784,600 0,0"));
    for (const auto& p : view->TrendPoints) {
        EXPECT_GE(p.y, 2);
        EXPECT_LE(p.y, 598);
    }
    // A client area too low for a graph.
    doc->GraphOnlyFlag = 0;
    MakeView(800, 124);
    Draw();
    EXPECT_EQ(Count("BitBlt"), 0);
}

}  // namespace
