// Graph parts shared by the displays: the Scan mass axis and two-graph
// split, the extra value axes, the level bars, the search bands and the
// threshold rows.
#include <cmath>
#include <limits>

#include "app/varnix_app.h"
#include "tests/view/view_test_support.h"
#include "view/view_state.h"

namespace viewtest {
namespace {

// Draws the shared graph parts in a graph box of fixed size and checks the logged calls, the
// rectangles and the rows returned. PartsTest supplies the box, and the fixtures derived from it
// add value axes with level bars, search bands, and threshold rows. The document is filled first,
// then the view is made, then the box and ranges are set, because the drawing calls work from all
// of these. Log entries starting with C are in client coordinates and those with G in the graph's
// own, whose column 2 is client column 107.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct PartsTest : ViewFixture {
    // Graph box of plot width W at GraphLeft 107, 400 pixels high.
    void Box(int W) {
        view->GraphTop = 52;
        view->GraphBottom = 452;
        view->GraphHeight = 400;
        view->GraphBitmapBottom = 402;
        view->GraphLeft = 107;
        view->GraphRight = 107 + W;
        view->GraphWidth = W;
    }
    std::vector<int> MassGrid() const { return {view->MassGridLines, view->MassGridLines + view->MassGridCount}; }
    // Texts written at row y of the client area.
    std::vector<std::string> TextsAt(int y) const {
        std::vector<std::string> out;
        // Matches the row together with the opening quote, so the column does not matter. An entry
        // ending in 100,469 "10" yields 10: the key is cut off in front and the closing quote
        // behind.
        const std::string key = "," + std::to_string(y) + " \"";
        for (const std::string& l : Lines("C TextOut ")) {
            const auto p = l.find(key);
            if (p != std::string::npos) out.push_back(l.substr(p + key.size(), l.size() - p - key.size() - 1));
        }
        return out;
    }
};

// ---------------------------------------------------------------------------
// Mass axis and split

TEST_F(PartsTest, MassLabelStepFollowsThePitch) {
    struct Case {
        int first, last, W;
        float pitch;
        std::vector<std::string> labels;   // the first labels
        int firstX;
    };
    // The pitch is the width divided by the number of masses, both ends included: 0..400 is 401
    // masses. A narrower pitch gives wider label steps, here 1, 10, 20 and 100. A label sits in
    // the middle of its bar: mass 10 is nine bars in, so 9 * 8 + 107 + 4 = 183. A firstX of -1
    // skips the position check.
    for (const Case& c : {Case{1, 100, 800, 8.0f, {"10", "20", "30"}, int(std::trunc(9 * 8 + 107 + 4.0))},
                          Case{1, 300, 800, 800.0f / 300.0f, {"20", "40", "60"}, -1},
                          Case{0, 400, 200, 200.0f / 401.0f, {"0", "100", "200", "300", "400"}, 107},
                          Case{1, 10, 800, 80.0f, {"1", "2", "3"}, 107 + 40}}) {
        MakeScan(c.first, c.last);
        MakeView(1000, 600);
        Box(c.W);
        view->DrawScanMassAxis();
        EXPECT_FLOAT_EQ(view->BarPitch, c.pitch) << c.last;
        const auto labels = TextsAt(469);
        ASSERT_GE(labels.size(), c.labels.size()) << c.last;
        EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + long(c.labels.size())), c.labels);
        if (c.firstX >= 0) {
            EXPECT_EQ(view->MassGridLines[0], c.firstX - 107 + 2) << c.last;
            EXPECT_TRUE(Has("C MoveTo " + std::to_string(c.firstX) + ",465")) << c.last;
        }
        // The next case needs a view with an empty log, or TextsAt would return these labels too.
        view.reset();
    }
}

TEST_F(PartsTest, LabelRightOfTheGraphIsSkipped) {
    MakeScan(1, 100);
    MakeView(1000, 600);
    Box(800);
    view->GraphRight = 107 + 795;   // the last label (100 at x 903) lies right of it
    view->DrawScanMassAxis();
    // Mass 100 lies at 99 * 8 + 107 + 4 = 903, one pixel past the edge at 902, so its grid line is
    // left out along with its label.
    EXPECT_EQ(view->MassGridCount, 9);
    EXPECT_EQ(TextsAt(469).back(), "90");
}

TEST_F(PartsTest, SplitByRatio) {
    struct Case {
        int ratio, W;
        int T;              // left edge of the trend part
        bool labels, bar1;
    };
    // The trend part is int(804 / ratio + 2) wide and T is 804 less that: ratio 3 gives 270 and T
    // = 534. Ratio 1 gives 806, so T is -2 and no spectrum is left to label. Ratios outside 1 to 5
    // (0, 7 and -3 here) split like ratio 2.
    for (const Case& c : {Case{2, 800, 400, true, true}, Case{3, 800, 804 - 270, true, true},
                          Case{5, 800, 804 - 162, true, true}, Case{1, 800, -2, false, false},
                          Case{0, 800, 400, true, true}, Case{7, 800, 400, true, true},
                          Case{-3, 800, 400, true, true}}) {
        MakeScan(1, 100);
        doc->GraphDisplayMode = 1;
        view::ScanTwoGraphRatio(*doc) = c.ratio;
        MakeView(1000, 600);
        Box(c.W);
        view->MassGridCount = 77;
        view->DrawScanMassAxis();   // leaves its labels; ratio 1 keeps them
        const int before = view->MassGridCount;
        // The labels of the full-width axis must not pass for labels drawn by the split.
        view->log.clear();
        view->SplitScanPairAreas();
        const int T = c.T;
        EXPECT_EQ(view->TrendPartRect.left, T) << c.ratio;
        EXPECT_EQ(view->TrendPartRect.right, c.W + 4);
        EXPECT_EQ(view->SpectrumPartRect.right, T - 2);
        EXPECT_EQ(view->SpectrumPartRect.bottom, 404);
        EXPECT_EQ(view->SpectrumPlotWidth, T - 6);
        EXPECT_EQ(view->PairPlotWidth, c.W - T);
        EXPECT_FLOAT_EQ(view->BarPitch, float(T - 6) / 100.0f);
        EXPECT_EQ(!TextsAt(469).empty(), c.labels) << c.ratio;
        if (!c.labels) EXPECT_EQ(view->MassGridCount, before);
        EXPECT_EQ(view->IsDlgItemVisible(view::IDC_HISTORY_BAR), c.bar1) << c.ratio;
        EXPECT_TRUE(view->IsDlgItemVisible(view::IDC_SECOND_HISTORY_BAR));
        const plat::ui::Rect bar2 = view->GetDlgItemRect(view::IDC_SECOND_HISTORY_BAR);
        // Client columns are 105 more than the graph's own, so the second bar starts exactly under
        // the trend part.
        EXPECT_EQ(bar2.left, T + 105);
        EXPECT_EQ(bar2.Width(), c.W + 4 - T);
        view.reset();
    }
}

// The split written as the spectrum's width t of the trend part: the same
// edges for every width and ratio.
TEST_F(PartsTest, SplitAgreesWithTheTrendWidthForm) {
    // The odd and tiny widths exercise the truncation: W = 1 with ratio 5 gives t = 3 and a split
    // at 2.
    for (int W : {800, 573, 101, 1}) {
        for (int ratio = 1; ratio <= 5; ++ratio) {
            const int t = int((W + 4.0) / ratio + 2.0);
            EXPECT_EQ(CVarnixMVXView::ScanPairSplit(W, ratio), W + 4 - t) << W << " " << ratio;
        }
    }
    MakeScan(1, 100);
    doc->GraphDisplayMode = 1;
    view::ScanTwoGraphRatio(*doc) = 2;
    MakeView(1000, 600);
    Box(800);
    view->SplitScanPairAreas();
    const plat::ui::Rect bar1 = view->GetDlgItemRect(view::IDC_HISTORY_BAR);
    const plat::ui::Rect bar2 = view->GetDlgItemRect(view::IDC_SECOND_HISTORY_BAR);
    const int t = int(804 / 2.0 + 2.0);
    // With t = 404 the first bar is 398 wide, and the second starts at 505 with a width of 404.
    EXPECT_EQ(bar1.Width(), 804 - t - 2);
    EXPECT_EQ(bar2.left, 107 - 2 + 804 - t);
    EXPECT_EQ(bar2.Width(), t);
    EXPECT_FLOAT_EQ(view->BarPitch, float(804 - t - 6) / 100.0f);
}

// ---------------------------------------------------------------------------
// Extra axes

struct AxisTest : PartsTest {
    void SetUp() override {
        PartsTest::SetUp();
        MakeTrend({28});
        MakeView(1000, 600);
        Box(600);
    }
    void Axis(int i, int n, int E, int b, int e, bool log, bool trend = true) {
        // The top of the range is n times ten to the E, the bottom b times ten to the e: 1, -5, 1,
        // -9 spans 1e-9 to 1e-5. The frame is drawn before the log is cleared, so only the extra
        // axis is left in it.
        SetRange(0, i, n, E, b, e, log);
        view->DrawGraphFrame();
        view->log.clear();
        if (trend) view->DrawTrendExtraAxis(i, 2);
        else view->DrawScanExtraAxis(i, 15);
    }
    // Labels of the trend axis at X = 709 (x 725).
    std::vector<std::string> TrendLabels() const {
        std::vector<std::string> out;
        // Keeps the quotes, which is why the expected labels carry them.
        for (const std::string& l : Lines("C TextOut 725,")) out.push_back(l.substr(l.find('"')));
        return out;
    }
};

TEST_F(AxisTest, TrendLogDecadesWithoutEndLabels) {
    Axis(1, 1, -5, 1, -9, true);
    // Only the decades between the ends appear in this column; the two ends are written separately
    // at x 713.
    EXPECT_EQ(TrendLabels(), (std::vector<std::string>{"\"-8 \"", "\"-7 \"", "\"-6 \""}));
    EXPECT_TRUE(Has("C TextOut 713,35 \"1e-5\""));
    EXPECT_TRUE(Has("C TextOut 713,456 \"1e-9\""));
    // A tick pair at every decade (100 pixels apart) and at both ends.
    for (int y : {452, 451, 352, 353, 252, 253, 152, 153, 52, 51}) EXPECT_TRUE(Has("C LineTo 722," + std::to_string(y))) << y;
    // 100 pixels per decade: minor ticks.
    EXPECT_FALSE(Lines("C LineTo 721,").empty());
    // Eight decades now share the 400 pixels.
    Axis(1, 1, -1, 1, -9, true);   // 50 pixels per decade: none
    EXPECT_TRUE(Lines("C LineTo 721,").empty());
}

TEST_F(AxisTest, TrendLinearRuns) {
    Axis(2, 5, 2, 0, 0, false);
    EXPECT_EQ(TrendLabels(), (std::vector<std::string>{"\"4\"", "\"3\"", "\"2\"", "\"1\""}));
    // 400 of 500 on 400 pixels: row 132 less the single-precision scale's excess.
    EXPECT_TRUE(Has("C TextOut 725,125 \"4\""));
    // From -50 to 1 the labels count in tens, and neither end gets one: -40 shows as -4, and -50
    // is missing.
    Axis(2, 1, 0, -5, 1, false);
    EXPECT_EQ(TrendLabels(), (std::vector<std::string>{"\"0\"", "\"-1\"", "\"-2\"", "\"-3\"", "\"-4\""}));
    Axis(2, 1, 3, 0, 0, false);
    // From 0 to 1000 the labels count in hundreds, 9 down to 1.
    EXPECT_EQ(TrendLabels().size(), 9u);
    EXPECT_EQ(TrendLabels().front(), "\"9\"");
}

TEST_F(AxisTest, NamesAndUnits) {
    struct Case {
        int i, unit, type, ratioOn;
        bool trend;
        const char* name;
        const char* unitText;
    };
    // Axis 1 is the total pressure in the document's unit. Axes 2 and 3 are the analog inputs,
    // where data type 0 takes the pressure unit, 1 degrees and 2 none. A ratio that is switched on
    // replaces the name and empties the unit, but on the trend axis only: the Scan axis still
    // shows Ana1.
    for (const Case& c : {Case{1, 2, 0, 0, true, "T.P.", "(mbar)"}, Case{1, 0, 0, 0, false, "T.P.", "(Pa)"},
                          Case{2, 1, 1, 0, true, "Ana1", "(deg)"}, Case{2, 1, 1, 1, true, "Rat1", ""},
                          Case{2, 1, 1, 1, false, "Ana1", "(deg)"}, Case{3, 1, 0, 1, true, "Rat2", ""},
                          Case{3, 1, 0, 0, false, "Ana2", "(Torr)"}, Case{3, 1, 2, 0, true, "Ana2", ""}}) {
        doc->PressureUnit = c.unit;
        doc->AnalogInput[c.i == 3 ? 1 : 0].DataType = c.type;
        doc->Recipe().setI32(c.i == 3 ? doc::rcp::Ratio2On : doc::rcp::Ratio1On, c.ratioOn);
        Axis(c.i, 1, -5, 1, -9, true, c.trend);
        const int x = c.trend ? 713 : 719;
        EXPECT_TRUE(Has("C TextOut " + std::to_string(x) + ",11 \"" + c.name + "\"")) << c.name << c.trend;
        EXPECT_TRUE(Has("C TextOut " + std::to_string(x) + ",23 \"" + c.unitText + "\"")) << c.name << c.trend;
    }
}

TEST_F(AxisTest, ScanAxisTicksAndStrip) {
    Axis(1, 1, 3, 0, 0, false, false);
    std::vector<std::string> labels;
    for (const std::string& l : Lines("C TextOut 739,")) labels.push_back(l.substr(l.find('"')));
    EXPECT_EQ(labels, (std::vector<std::string>{"\"9\"", "\"8\"", "\"7\"", "\"6\"", "\"5\"", "\"4\"", "\"3\"", "\"2\"", "\"1\""}));
    // The strip starts at the graph's right edge, 707, plus the offset 15, and reaches two rows
    // past the plot at both ends.
    EXPECT_TRUE(Has("C FillSolidRect 722,50 732,454 FFFFFF"));
}

// Ranges no axis can be placed on: the texts only, and no coordinate from
// NaN or infinity.
TEST_F(AxisTest, HostileRangesDrawTheTextsOnly) {
    struct Case {
        int n, E, b, e;
        bool log;
    };
    // The log cases have an end of zero or below, whose logarithm is not finite, or exponents far
    // outside the float range. The last case spans 1e5 to 1e5, a height of zero to divide by.
    for (const Case& c : {Case{0, -5, 1, -9, true}, Case{1, -5, 0, -9, true}, Case{-3, 2, -7, 1, true},
                          Case{1, 2000000000, 1, -2000000000, true}, Case{2000000000, 3, 0, 0, false},
                          Case{1, 5, 1, 5, false}}) {
        for (bool trend : {true, false}) {
            Axis(1, c.n, c.E, c.b, c.e, c.log, trend);
            // Bounds the label loops, which such ranges could otherwise run for a very long time.
            EXPECT_LE(Lines("C TextOut").size(), 120u);
            for (const std::string& l : view->log) {
                // The limits of int are typical results of converting NaN or infinity to a
                // coordinate.
                EXPECT_EQ(l.find("2147483647"), std::string::npos) << l;
                EXPECT_EQ(l.find("-2147483648"), std::string::npos) << l;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Level bars

TEST_F(AxisTest, LevelBars) {
    struct Case {
        bool log;
        float value;
        int height;
    };
    // Log axis 1e-9..1e-5 (100 pixels per decade), linear 1e0..5e2 (0.8 per unit).
    for (const Case& c : {Case{true, 0.0f, 0}, Case{true, 1e-3f, 400}, Case{true, 1e-7f, 200},
                          Case{true, -1.0f, 0}, Case{true, kNaN, 0}, Case{true, kInf, 400},
                          Case{false, 0.5f, 0}, Case{false, 250.0f, 199}, Case{false, kNaN, 0},
                          Case{false, -kInf, 0}}) {
        if (c.log) SetRange(0, 1, 1, -5, 1, -9, true);
        else SetRange(0, 1, 5, 2, 1, 0, false);
        view->DrawGraphFrame();
        view->log.clear();
        view->DrawLevelBar(1, c.value, 15);
        // The column is first cleared to white at full height, so a falling value leaves no old
        // bar above it. The black fill is logged even when its height is 0.
        ASSERT_EQ(Lines("C FillSolidRect").size(), 2u);
        EXPECT_EQ(Lines("C FillSolidRect")[0], "C FillSolidRect 724,52 730,452 FFFFFF");
        EXPECT_EQ(Lines("C FillSolidRect")[1],
                  "C FillSolidRect 724," + std::to_string(452 - c.height) + " 730,452 000000")
            << c.value << " " << c.log;
    }
}

// ---------------------------------------------------------------------------
// Search bands

struct BandTest : PartsTest {
    void SetUp() override {
        PartsTest::SetUp();
        MakeTrend({28});
        // At 10 s per record and 1.5 pixels per second, the window of records 20 to 60 is 400 s,
        // just the 600 pixels of the box.
        for (int i = 0; i < 100; ++i) AddTrendRecord(i * 10.0, {1e-8f});
        MakeView(1000, 600);
        Box(600);
        view->FirstShownRecord = 20;
        view->LastShownRecord = 60;
        view->TrendPartRect = {300, 0, 604, 404};
    }
    std::vector<std::string> Band(int S, int En, int mode = 2, int which = 0) {
        // Mode 2 places bands from the graph's left edge; in mode 1 they are offset by
        // TrendPartRect.left.
        doc->MeasurementMode = mode;
        (which ? view->SearchStartB : view->SearchStartA) = S;
        (which ? view->SearchEndB : view->SearchEndA) = En;
        view->log.clear();
        view->DrawRangeMark(which, 1.5);
        return Lines("G FillSolidRect");
    }
};

TEST_F(BandTest, SixCases) {
    using V = std::vector<std::string>;
    // k = 1.5 pixels per second, 10 seconds per record.
    EXPECT_EQ(Band(5, 40), V{"G FillSolidRect 0,0 302,408 FFC0C0"});            // ends inside: 200 s
    EXPECT_EQ(Band(5, 80), V{"G FillSolidRect 0,0 608,408 FFC0C0"});            // covers the window
    EXPECT_EQ(Band(5, 60), V{"G FillSolidRect 0,0 608,408 FFC0C0"});            // ends on the last one
    EXPECT_EQ(Band(5, 20), V{});                                                // ends on the first one
    // Touching the window with just its first or last record is not enough for a band.
    EXPECT_EQ(Band(60, 70), V{});                                               // starts on the last one
    EXPECT_EQ(Band(30, 90, 2, 1), V{"G FillSolidRect 152,0 760,408 FFC0C0"});   // from 150 s to past the end
    // Record 30 is 100 s past the first one shown, so the band starts at 100 * 1.5 + 2 = 152.
    // Records 30 to 50 cover 200 s, which makes it 200 * 1.5 + 2 = 302 wide.
    EXPECT_EQ(Band(30, 50), V{"G FillSolidRect 152,0 454,408 FFC0C0"});         // 150 s .. 450 s
    // The same band, moved right by the trend part's left edge of 300.
    EXPECT_EQ(Band(30, 50, 1), V{"G FillSolidRect 452,0 754,408 FFC0C0"});      // Scan: from the trend part
    EXPECT_EQ(Band(30, 50, 6), V{});                                            // never in He leak
}

TEST_F(BandTest, RecordsOutsideTheFileDrawNothingUnsafe) {
    EXPECT_TRUE(Band(30, 5000).size() == 1u);     // past the end: to the window's end
    EXPECT_TRUE(Band(-5, 40).size() == 1u);
    view->FirstShownRecord = 20;
    view->LastShownRecord = 500;                  // a window past the records
    // There are only 100 records, so a window ending at 500 draws nothing, even for a band that
    // lies wholly within the data.
    EXPECT_TRUE(Band(30, 50).empty());
    view->LastShownRecord = 60;
    // A start far below zero counts as one before the window, just like -5.
    EXPECT_TRUE(Band(-100000000, 45).size() == 1u);
}

// ---------------------------------------------------------------------------
// Threshold rows

struct ThresholdTest : PartsTest {
    void SetUp() override {
        PartsTest::SetUp();
        MakeTrend({28});
        MakeView(1000, 600);
        Box(600);
        SetRange(1, 0, 1, -4, 1, -12, true);   // 50 pixels per decade
        SetRange(0, 2, 5, 2, 0, 0, false);     // Rat1 axis 0..500 linear
        view->DrawGraphFrame();
        // Printed rows grow upwards, unlike screen rows: the axis top is the larger number. Its
        // 800 units over eight decades make 100 per decade.
        view->PrintAxisTopY = 1000;
        view->PrintAxisBottomY = 200;
    }
    void Set(int row, int level, float t) {
        // A row takes three groups of four floats, 48 bytes, and this writes to the middle group:
        // row 1, level 2 is (4 * 4 + 2) * 4 = 72 bytes past the base of 220.
        doc->Recipe().setF32(220 + std::size_t(((row * 3 + 1) * 4 + level) * 4), t);
    }
};

TEST_F(ThresholdTest, ScreenAndPrintRows) {
    struct Case {
        int trace, rowOffset, row;
        float t;
        int screen, print;
    };
    // Main axis 1e-12..1e-4 at 50 pixels per decade, printed 100 units per
    // decade from 200 up; the Rat1 axis 0..500 linear.
    for (const Case& c : {Case{1, 0, 1, 2e-8f, 236, 630}, Case{1, 0, 1, 1e-2f, 2, 1000},
                          Case{1, 0, 1, 1e-14f, 452, 200}, Case{1, 0, 1, 0.0f, 452, 200},
                          Case{3, 0, 3, -1.0f, 452, 200}, Case{22, 1, 21, 251.0f, 251, 601},
                          Case{22, 1, 21, 900.0f, 2, 1000}, Case{22, 1, 21, -1.0f, 452, 200},
                          Case{21, 0, 21, 1e-8f, 0, 0}, Case{2, 0, 2, kNaN, 0, 0},
                          Case{2, 0, 2, kInf, 2, 1000}, Case{24, 0, 1, 1e-8f, 0, 0}}) {
        // The recipe row is the trace number less the offset: trace 22 with offset 1 reads row 21.
        // For trace 24 the value goes to row 1 instead, and the answer is 0 all the same.
        Set(c.row, 2, c.t);
        EXPECT_EQ(view->ThresholdToScreenY(c.trace, 2, c.rowOffset, 452, 1), c.screen) << c.trace << " " << c.t;
        EXPECT_EQ(view->TrendValueToPrintY(c.trace, 2, c.rowOffset, 1), c.print) << c.trace << " " << c.t;
    }
}

}  // namespace
}  // namespace viewtest
