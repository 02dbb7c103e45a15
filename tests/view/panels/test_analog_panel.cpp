// The Analog panel drawn into recording contexts: its layout, mass axis,
// bars, cursor block and graph-only status, and hostile documents.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/test_env.h"
#include "tests/view/panels/panel_test_support.h"
#include "tools/datagen/datagen.h"
#include "view/view_state.h"

using paneltest::PanelFixture;

namespace {

struct AnalogPanel : PanelFixture {
    // Mode 3 over masses `from`..`to`, mass m at point 20 m - 10, every point
    // at `level` amperes, a decade axis from 1e-14 to 1e-6.
    void MakeAnalog(int from, int to, float level = 1e-10f) {
        doc->MeasurementMode = 3;
        doc->AnalogGraphXStart = from;
        doc->AnalogGraphXEnd = to;
        for (int m = 0; m <= 400; ++m) doc->CalibrationTable[m].DacValue = 20 * m - 10;
        doc->CurrentSweep.assign(doc::kAnalogSweepSize, level);
        SetRange(0, 0, 1, -6, 1, -14, true);
    }
    int ViewWidthFor(int graphWidth, bool numeric) const { return graphWidth + 12 + (numeric ? 180 : 110); }
};

TEST_F(AnalogPanel, GraphStartsAfterTheNumericBlockOnlyWhenItIsShown) {
    const struct {
        int numeric, W, left;
        bool texts;
    } rows[] = {{0, 800, 110, false}, {1, 300, 110, false}, {1, 301, 180, true}, {1, 800, 180, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.W);
        MakeAnalog(1, 50);
        doc->AnalogDisplaySelector = r.numeric;
        MakeView(r.W, 600);
        Draw();
        EXPECT_EQ(view->GraphLeft, r.left);
        EXPECT_EQ(Has("C TextOut 5,5 \"Measurement \""), r.texts);
        EXPECT_EQ(Has("C TextOut 5,100 \"Cursor\""), r.texts);
    }
}

TEST_F(AnalogPanel, CursorBlockWithoutTimesBeforeAStart) {
    MakeAnalog(1, 50, 1.5e-9f);
    doc->AnalogDisplaySelector = 1;
    doc->StartTime = 0;
    MakeView(800, 600);
    view->AnalogCursorPoint = 190;   // mass 10 lies at 190
    Draw();
    EXPECT_TRUE(Has("C TextOut 5,120 \"DAC= 190    \""));
    EXPECT_TRUE(Has("C TextOut 5,140 \"amu=10.00     \""));
    EXPECT_TRUE(Has("C TextOut 5,160 \" 1.50e-09A \""));
    EXPECT_EQ(Count(",20 \""), 0);   // no clock
    EXPECT_EQ(Count(",55 \""), 0);   // no elapsed time
}

TEST_F(AnalogPanel, LabelStepAndTicksFollowThePixelsPerMass) {
    // One mass on 500 pixels: 25 pixels a point, every mass labelled, ticks
    // halfway between neighbours.
    MakeAnalog(5, 5);
    MakeView(ViewWidthFor(500, false), 600);
    Draw();
    EXPECT_FLOAT_EQ(view->AnalogPointWidth, 25.0f);
    const int bottom = 600 - 42;
    EXPECT_TRUE(Has("C MoveTo 122," + std::to_string(bottom + 2)));   // (70 + 90) / 2 -> (0.5) * 25 + 110
    EXPECT_EQ(view->MassGridCount, 1);
    EXPECT_TRUE(Contains("\"5\""));
    // 1..400 on 600 pixels: 1.5 pixels a mass, n = 33, labels every 50.
    MakeAnalog(1, 400);
    MakeView(ViewWidthFor(600, false), 600);
    Draw();
    EXPECT_TRUE(Contains("\"50\""));
    EXPECT_TRUE(Contains("\"100\""));
    EXPECT_FALSE(Contains("\"25\""));
    EXPECT_EQ(view->MassGridCount, 7);   // 50 .. 350; 400 lies past the right edge
}

TEST_F(AnalogPanel, EqualPositionsLoseTheirTick) {
    MakeAnalog(1, 20);
    doc->CalibrationTable[8].DacValue = doc->CalibrationTable[7].DacValue;
    MakeView(ViewWidthFor(2000, false), 600);   // 100 pixels a mass: step 1
    Draw();
    EXPECT_EQ(view->MassGridCount, 18);   // 19 gaps in the range, one lost
}

TEST_F(AnalogPanel, CursorMassIsExtrapolatedAtBothEnds) {
    const struct {
        int p1, p2, cursor;
        const char* text;
    } rows[] = {
        {10, 30, 0, "amu= 0.50     "},     // from masses 1 and 2
        {100, 120, 0, "amu= 0.00     "},    // negative: shown as 0
        {10, 10, 5, "amu= 2.00     "},      // equal positions
        {10, 30, 8010, "amu=401.00     "},  // beyond mass 399 (7970, 7990)
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        MakeAnalog(1, 50);
        doc->AnalogDisplaySelector = 1;
        doc->CalibrationTable[1].DacValue = r.p1;
        doc->CalibrationTable[2].DacValue = r.p2;
        MakeView(800, 600);
        view->AnalogCursorPoint = r.cursor;
        Draw();
        EXPECT_TRUE(Has(std::string("C TextOut 5,140 \"") + r.text + "\""));
    }
}

TEST_F(AnalogPanel, BarsOnADecadeAxis) {
    MakeAnalog(1, 1);   // 20 points on 678 pixels: outlined bars
    doc->CurrentSweep[0] = 0.0f;      // no bar
    doc->CurrentSweep[1] = 1e-15f;    // below the axis: no bar
    doc->CurrentSweep[2] = 1e-3f;     // above the top: up to row 2
    MakeView(800, 600);
    Draw();
    const int base = 600 - 92;
    const double pw = view->AnalogPointWidth;
    auto x = [&](int k) { return int(k * pw + 2); };
    const int w = int(pw + 0.999999999);
    auto rect = [&](int k, int top) {
        return "G Rectangle " + std::to_string(x(k)) + "," + std::to_string(top) + " " + std::to_string(x(k) + w) + "," +
               std::to_string(base);
    };
    EXPECT_TRUE(Has(rect(0, base)));
    EXPECT_TRUE(Has(rect(1, base)));
    EXPECT_TRUE(Has(rect(2, 2)));
    EXPECT_EQ(Count(" FF0000"), 0);   // outlined bars, no fills
}

TEST_F(AnalogPanel, NarrowBarsAreFillsInTheirColours) {
    MakeAnalog(1, 100);   // 2,000 points on 678 pixels
    doc->MeasuringFlag = 1;
    view::Extra(*doc).AnalogBlockStart = 1995;   // near the end: 5 points shown
    MakeView(800, 600);
    view->AnalogCursorPoint = 40;
    Draw();
    EXPECT_EQ(Count("G Rectangle"), 0);
    EXPECT_EQ(Count(" 00FF00"), 5);      // measuring colour
    EXPECT_EQ(Count(" FF0000"), 2000);   // the bars (blue)
    EXPECT_EQ(Count(" 0000FF"), 1);      // the cursor (red)
}

TEST_F(AnalogPanel, CalibrationPointsAreNumberedOverTheirBars) {
    MakeAnalog(1, 10, 8e-7f);   // bars reach near the top
    doc->CalibrationTable[3].PointFlag = 1;
    doc->CalibrationTable[3].PointDac = 50;
    doc->CalibrationTable[4].PointFlag = 1;
    doc->CalibrationTable[4].PointDac = 9000;   // outside the sweep: nothing
    MakeView(800, 600);
    Draw();
    EXPECT_EQ(Count(" 00FFFF"), 1);
    EXPECT_EQ(Count("G TextOut"), 1);
    EXPECT_TRUE(Contains(",2 \"3\""));   // top within 22 pixels of the image top
}

TEST_F(AnalogPanel, CursorOutsideTheRangeHasNoBarAndNoCurrent) {
    MakeAnalog(10, 20, 2e-9f);
    doc->AnalogDisplaySelector = 1;
    MakeView(800, 600);
    for (int c : {5, 9000, -3}) {
        SCOPED_TRACE(c);
        view->AnalogCursorPoint = c;
        Draw();
        EXPECT_EQ(Count(" 0000FF"), 0);   // cursor colour
        if (c >= 0 && c < 8192) EXPECT_TRUE(Has("C TextOut 5,160 \" 2.00e-09A \""));
        else EXPECT_TRUE(Has("C TextOut 5,160 \" 0.00e+00A \""));
    }
}

TEST_F(AnalogPanel, GraphOnlyStatusHasItsPrecedence) {
    const struct {
        bool error, measuring, connected;
        const char* text;
        const char* fill;
    } rows[] = {
        {true, true, true, "CH1 EQ Error", "9696FA"},   // RGB(250, 150, 150)
        {false, true, true, "CH1 EQ  Measuring", nullptr},
        {false, false, true, "CH1 EQ Connecting", "C8C8C8"},
        {false, false, false, nullptr, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text ? r.text : "disconnected");
        MakeAnalog(1, 50);
        doc->GraphOnlyFlag = 1;
        links.statusError = r.error;
        links.measuring = r.measuring;
        links.connected = r.connected;
        MakeView(800, 600);
        Draw();
        EXPECT_EQ(view->GraphHeight, 596);
        EXPECT_EQ(view->GraphLeft, 10);
        if (r.text) EXPECT_TRUE(Has(std::string("G TextOut 0,0 \"") + r.text + "\""));
        else EXPECT_EQ(Count("G TextOut 0,0"), 0);
        if (r.fill) EXPECT_TRUE(Contains(std::string(" ") + r.fill));
        EXPECT_TRUE(Has("C BitBlt 8,2 784,600 0,0"));
    }
}

TEST_F(AnalogPanel, TooLowAClientAreaDrawsNothing) {
    MakeAnalog(1, 50);
    MakeView(800, 93);
    Draw();
    EXPECT_EQ(Count("TextOut"), 0);
    EXPECT_EQ(Count("BitBlt"), 0);
    // A graph-only window of 4 pixels has a graph 0 high.
    doc->GraphOnlyFlag = 1;
    MakeView(800, 4);
    Draw();
    EXPECT_EQ(Count("BitBlt"), 0);
}

TEST_F(AnalogPanel, AStoppedRunIsStampedOnce) {
    MakeAnalog(1, 50);
    doc->AnalogDisplaySelector = 1;
    doc->StartTime = 1000;
    doc->EndTime = 0;
    links.now = 1000 + 3725;
    MakeView(800, 600);
    Draw();
    EXPECT_EQ(doc->EndTime, 4725);
    EXPECT_TRUE(Contains("\"   1:02:05  \""));
    links.now = 9000;
    Draw();
    EXPECT_EQ(doc->EndTime, 4725);
    EXPECT_TRUE(Contains("\"   1:02:05  \""));
}

TEST_F(AnalogPanel, HostileRangesAndPositionsStayInsideTheSweep) {
    const struct {
        int from, to, block, cursor, dac;
        float value;
    } rows[] = {
        {-5, 100000, 9998, 9000, std::numeric_limits<int>::max(), 1e-9f},
        {500, 2, 8190, -1, std::numeric_limits<int>::min(), std::numeric_limits<float>::quiet_NaN()},
        {409, 409, 8185, 8191, 8191, std::numeric_limits<float>::infinity()},
        {0, 0, -20, 0, -1, -std::numeric_limits<float>::infinity()},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.from);
        MakeAnalog(r.from, r.to, r.value);
        doc->AnalogDisplaySelector = 1;
        doc->MeasuringFlag = 1;
        view::Extra(*doc).AnalogBlockStart = r.block;
        for (int m : {1, 2, 200, 399, 400}) doc->CalibrationTable[m].DacValue = r.dac;
        doc->CalibrationTable[7].PointFlag = 1;
        doc->CalibrationTable[7].PointDac = r.dac;
        MakeView(800, 600);
        view->AnalogCursorPoint = r.cursor;
        Draw();
        EXPECT_GE(view->AnalogPointWidth, 0.0f);
        EXPECT_TRUE(Contains("C BitBlt"));
        // No bar starts left of the image or past its right edge.
        for (const std::string& l : view->log) {
            if (l.rfind("G FillSolidRect ", 0) != 0 && l.rfind("G Rectangle ", 0) != 0) continue;
            const int x = std::stoi(l.substr(l.find(' ', 2) + 1));
            EXPECT_GE(x, 0) << l;
            EXPECT_LE(x, view->GraphWidth + 4) << l;
        }
    }
    // The same sweep read from a short vector.
    MakeAnalog(1, 409);
    doc->CurrentSweep.resize(100);
    MakeView(800, 600);
    view->AnalogCursorPoint = 5000;
    Draw();
    EXPECT_TRUE(Contains("C BitBlt"));
}

TEST_F(AnalogPanel, PaintOfModeThreeDrawsThePanel) {
    MakeAnalog(1, 50);
    MakeView(800, 600);
    view->log.clear();
    plat::ui::RecordingDC dc;
    view->OnDraw(dc);
    EXPECT_TRUE(Contains("G Rectangle") || Contains("G FillSolidRect"));
    bool blit = false;
    for (const std::string& l : dc.Calls()) blit = blit || l.rfind("BitBlt 108,50", 0) == 0;
    EXPECT_TRUE(blit);
}

}  // namespace

namespace {

// Hostile ranges, DAC tables and points stored in a ".kza" file and read
// back are drawn inside the sweep.
TEST_F(AnalogPanel, HostileAnalogFilesDrawInsideTheSweep) {
    const struct {
        int from, to, dac, point;
    } rows[] = {{-5, 100000, std::numeric_limits<int>::max(), -7},
                {700, 3, std::numeric_limits<int>::min(), 9999},
                {409, 409, 8191, 8191}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.from);
        auto made = datagen::MakeAnalogDocument();
        made->AnalogGraphXStart = r.from;
        made->AnalogGraphXEnd = r.to;
        for (int m : {1, 2, 50, 399, 400}) made->CalibrationTable[m].DacValue = r.dac;
        made->CalibrationTable[5].PointFlag = 1;
        made->CalibrationTable[5].PointDac = r.point;
        const std::string path = testenv::makeTempDir("hostile-kza") + "h.kza";
        ASSERT_TRUE(datagen::Save(*made, path));
        view.reset();
        doc = std::make_unique<CVarnixMVXDoc>();
        if (!doc->OnOpenDocument(path)) continue;   // refused with its message: nothing to draw
        doc->DrawEnabledFlag = 1;
        MakeView(800, 600);
        view->AnalogCursorPoint = r.point;
        Draw();
        EXPECT_TRUE(Contains("C BitBlt"));
        EXPECT_GT(view->AnalogPointWidth, 0.0f);
    }
}

}  // namespace
