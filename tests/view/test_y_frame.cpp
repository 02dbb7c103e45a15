// The Y axis: labels, ticks, grid rows and scaling of linear and decade axes.
#include <cmath>

#include "tests/view/view_test_support.h"
#include "view/view_state.h"

namespace viewtest {
namespace {

struct FrameTest : ViewFixture {
    // Pins the plot rectangle so that expected rows are plain arithmetic: top edge 52, bottom edge
    // 52 + height (452 for 400), width 700 - 127 = 573. Call it after the view exists and before
    // DrawGraphFrame.
    void Box(int height) {
        view->GraphTop = 52;
        view->GraphHeight = height;
        view->GraphBottom = 52 + height;
        view->GraphLeft = 127;
        view->GraphRight = 700;
        view->GraphWidth = 573;
    }
    // The document is filled first because MakeView hands it to the new view and runs
    // OnInitialUpdate.
    void SetUp() override {
        ViewFixture::SetUp();
        MakeTrend({28});
        MakeView();
    }
    // Copies only the YGridCount entries in use. Stored rows are 50 less than the client rows of
    // the labels, and the two edges of the plot are not among them.
    std::vector<int> Grid() const { return {view->YGridLines, view->YGridLines + view->YGridCount}; }
};

TEST_F(FrameTest, LinearTopPowerOfTen) {
    Box(400);
    // A top mantissa of 1 is split into ten steps of the decade below, so 9x10^-10 comes 40 pixels
    // under 1x10^-9. Mantissas are written 7 pixels above their row and exponents 13: row 92 gives
    // 85 and 79, and is stored in the grid as 42.
    SetRange(1, 0, 1, -9, 0, -10, false);
    view->DrawGraphFrame();
    EXPECT_EQ(Grid(), (std::vector<int>{42, 82, 122, 162, 202, 242, 282, 322, 362}));
    EXPECT_TRUE(Has("C TextOut 75,45 \"1x10\""));
    EXPECT_TRUE(Has("C TextOut 103,39 \"-9\""));
    EXPECT_TRUE(Has("C TextOut 75,85 \"9x10\""));
    EXPECT_TRUE(Has("C TextOut 103,79 \"-10\""));
    EXPECT_TRUE(Has("C TextOut 75,405 \"1x10\""));
    EXPECT_TRUE(Has("C TextOut 75,445 \"0x10\""));
    EXPECT_TRUE(Has("C TextOut 103,439 \"-10\""));
    EXPECT_FLOAT_EQ(view->YAxisBase[0], 0.0f);
    EXPECT_FLOAT_EQ(view->YAxisScale[0], float(400 / 1e-9));
}

TEST_F(FrameTest, LinearTopFive) {
    Box(400);
    // Five steps of 80 pixels put the exact rows at 132, 212, 292 and 372. Rounding moves the
    // first three up by one pixel, so 4x10^-9 is stored as 81 and its label stands at 131 - 7 =
    // 124.
    SetRange(1, 0, 5, -9, 0, -9, false);
    view->DrawGraphFrame();
    // The scale is single precision: 4x10^-9 lands just above row 132.
    EXPECT_EQ(Grid(), (std::vector<int>{81, 161, 241, 322}));
    for (const char* line : {"C TextOut 75,45 \"5x10\"", "C TextOut 75,124 \"4x10\"", "C TextOut 75,365 \"1x10\"",
                             "C TextOut 103,359 \"-9\"", "C TextOut 103,39 \"-9\""})
        EXPECT_TRUE(Has(line)) << line;
}

// A damaged file's top mantissa far above 9 gets no more steps than a top of
// 100, not one per unit.
TEST_F(FrameTest, LinearTopMantissaAboveNineGetsABoundedRun) {
    Box(400);
    SetRange(1, 0, 20000, -9, 0, -9, false);
    view->DrawGraphFrame();
    EXPECT_LE(Lines("C LineTo").size(), 110u);
    EXPECT_TRUE(Has("C TextOut 75,45 \"20000x10\""));
}

TEST_F(FrameTest, LogFiftyPixelsPerDecade) {
    Box(400);
    SetRange(1, 0, 1, -4, 1, -12, true);
    view->DrawGraphFrame();
    EXPECT_FLOAT_EQ(view->YAxisScale[0], 50.0f);
    EXPECT_FLOAT_EQ(view->YAxisBase[0], -12.0f);
    EXPECT_EQ(Grid(), (std::vector<int>{352, 302, 252, 202, 152, 102, 52}));
    // No minor ticks: 50 pixels per decade is not above 50.
    EXPECT_TRUE(Lines("C LineTo 121,").empty());
    // Decade d lies 50 * (d + 12) pixels above row 452: -5 falls on row 102 and its exponent is
    // written at 89.
    for (int d = -12; d <= -5; ++d)
        EXPECT_TRUE(Has("C TextOut 103," + std::to_string(452 - (d + 12) * 50 - 13) + " \"" + std::to_string(d) + "\""))
            << d;
}

TEST_F(FrameTest, LogTwentyPixelsPerDecadeLabelsEverySecondDecade) {
    Box(200);
    SetRange(1, 0, 1, -4, 1, -14, true);
    view->DrawGraphFrame();
    EXPECT_FLOAT_EQ(view->YAxisScale[0], 20.0f);
    // Comparing the whole list also proves that the odd decades have no label.
    const std::vector<std::string> expo = Lines("C TextOut 103,");
    EXPECT_EQ(expo, (std::vector<std::string>{"C TextOut 103,239 \"-14\"", "C TextOut 103,199 \"-12\"",
                                              "C TextOut 103,159 \"-10\"", "C TextOut 103,119 \"-8\"",
                                              "C TextOut 103,79 \"-6\"", "C TextOut 103,39 \"-4\""}));
}

TEST_F(FrameTest, LogPartialDecadesAtBothEnds) {
    struct Case {
        int height;
        bool minor;
    };
    // From 5x10^-12 to 2x10^-4 is about 7.602 decades, so 400 pixels give 52.6 per decade and 380
    // give 49.99, one on each side of the limit of 50 for minor ticks.
    for (Case c : {Case{400, true}, Case{380, false}}) {
        // Without this, Has would still find the ticks of the first case during the second.
        view->log.clear();
        Box(c.height);
        SetRange(1, 0, 2, -4, 5, -12, true);
        view->DrawGraphFrame();
        const int bottom = 52 + c.height;
        EXPECT_TRUE(Has("C TextOut 75,45 \"2x10\"")) << c.height;
        EXPECT_TRUE(Has("C TextOut 75," + std::to_string(bottom - 7) + " \"5x10\"")) << c.height;
        EXPECT_TRUE(Has("C TextOut 103,39 \"-4\"")) << c.height;
        EXPECT_TRUE(Has("C TextOut 103," + std::to_string(bottom - 13) + " \"-12\"")) << c.height;
        EXPECT_EQ(Has("C LineTo 121,52"), c.minor) << c.height;
        EXPECT_EQ(Has("C LineTo 121," + std::to_string(bottom)), c.minor) << c.height;
    }
}

TEST_F(FrameTest, CaptionsByQuantityAndUnit) {
    Box(400);
    struct Case {
        int quantity, unit;
        const char* caption;
    };
    for (Case c : {Case{0, 0, "Ion Current(A)"}, Case{1, 0, "Partial Pressure(Pa)"},
                   Case{1, 1, "Partial Pressure(Torr)"}, Case{1, 2, "Partial Pressure(mbar)"},
                   Case{2, 0, "Concentration(ppm)"}, Case{7, 0, "Ion Current(A)"}}) {
        view->log.clear();
        doc->Recipe().setU8(doc::rcp::TrendYAxisUnit, std::uint8_t(c.quantity));
        doc->PressureUnit = c.unit;
        // The recipe keeps the raw quantity, but the range goes to the clamped one, since SetRange
        // would turn 7 into entry 28.
        SetRange(view::ClampQuantity(c.quantity), 0, 1, -4, 1, -12, true);
        view->DrawGraphFrame();
        bool found = false;
        for (const std::string& l : Lines("C TextOut 57,"))
            found = found || l.find(std::string("\"") + c.caption + "\"") != std::string::npos;
        EXPECT_TRUE(found) << c.caption;
    }
}

// Ranges without a usable scale draw only the caption and put every value on
// the bottom line.
TEST_F(FrameTest, UnusableRangesDrawOnlyTheCaption) {
    Box(400);
    struct Case {
        int M, E, m, e;
        bool log;
    };
    // In order: equal ends, bottom above top, a zero mantissa at the top and then at the bottom of
    // a decade axis, a negative mantissa, and 10^5000, which no double can hold.
    for (Case c : {Case{1, -9, 1, -9, false}, Case{1, -9, 5, -9, false}, Case{0, -4, 1, -12, true},
                   Case{1, -4, 0, -12, true}, Case{-3, -4, 1, -12, true}, Case{1, 5000, 1, -12, true}}) {
        view->log.clear();
        SetRange(1, 0, c.M, c.E, c.m, c.e, c.log);
        view->DrawGraphFrame();
        EXPECT_EQ(view->YGridCount, 0);
        EXPECT_TRUE(std::isfinite(view->YAxisScale[0]));
        EXPECT_EQ(view->YAxisScale[0], 0.0f);
        EXPECT_TRUE(Lines("C LineTo").empty());
        EXPECT_EQ(Lines("C TextOut").size(), 1u);
    }
}

TEST_F(FrameTest, AtMostTwentyGridRows) {
    Box(400);
    // Forty decades of 10 pixels have 39 inner boundaries, so the limit of 20 is reached.
    SetRange(1, 0, 1, 0, 1, -40, true);
    view->DrawGraphFrame();
    EXPECT_EQ(view->YGridCount, 20);
}

TEST_F(FrameTest, ExtraLogAxisWithZeroMantissaKeepsItsScale) {
    Box(400);
    SetRange(0, 1, 1, -4, 1, -12, true);
    view->DrawGraphFrame();
    EXPECT_FLOAT_EQ(view->YAxisScale[1], 50.0f);
    // Zero has no logarithm. The main axis drops to scale 0 in this case, but an extra axis keeps
    // the 50 of the previous draw, so that draw has to come first.
    SetRange(0, 1, 0, -3, 1, -12, true);
    view->DrawGraphFrame();
    EXPECT_FLOAT_EQ(view->YAxisScale[1], 50.0f);
    // A linear axis may start at 0 or below 0.
    SetRange(0, 2, 5, 0, 0, 0, false);
    view->DrawGraphFrame();
    EXPECT_FLOAT_EQ(view->YAxisScale[2], 80.0f);
    // From -5x10^1 to 1x10^0 is 51 units, hence the 400 / 51 below.
    SetRange(0, 2, 1, 0, -5, 1, false);
    view->DrawGraphFrame();
    EXPECT_FLOAT_EQ(view->YAxisBase[2], -50.0f);
    EXPECT_FLOAT_EQ(view->YAxisScale[2], 400.0f / 51.0f);
}

}  // namespace
}  // namespace viewtest

namespace viewtest {
namespace {

// A stored range with exponents of two thousand million: no scale, and no
// loop through every power of ten on the way.
TEST_F(FrameTest, HugeExponentsDrawNoScaleAtOnce) {
    Box(400);
    for (bool log : {false, true}) {
        // The two exponents lie 4000000000 apart, more than a 32-bit int can hold.
        SetRange(1, 0, 1, 2000000000, 1, -2000000000, log);
        SetRange(0, 1, 5, 2000000000, 1, -2000000000, log);
        view->DrawGraphFrame();
        EXPECT_EQ(view->YAxisScale[0], 0.0f) << log;
        view->DrawTrendExtraAxis(1, 2);
        view->DrawScanExtraAxis(1, 15);
    }
}

}  // namespace
}  // namespace viewtest
