// The Trend two-graph display: split, bars of the cursor record, threshold
// lines and connectors, bar labels and the cursor pick.
#include <cmath>
#include <limits>

#include "app/varnix_app.h"
#include "tests/view/view_test_support.h"
#include "view/view_state.h"

namespace viewtest {
namespace {

// Drives the paired display, where trend lines share one graph box with the bars of a single
// record, and checks the recorded drawing calls. Setup fixes the box, ticks the bars, draws the
// frame and then splits the box, since the pitch depends on box width and ticked bars.
// DrawTrendGraphPair works from the split's fields, so a test that changes the shown bars splits
// again before drawing. On the linear axis a value v lands at row 402 - 4v.
struct BarsTest : ViewFixture {
    // Box W x 400 at (127, 52); linear axis 0..100 (4 pixels per unit).
    void Setup(std::vector<int> masses, int W = 800, int ratio = 2) {
        MakeTrend(masses);
        doc->GraphDisplayMode = 1;
        doc->ScanViewValue = ratio;
        for (std::size_t j = 0; j < masses.size(); ++j) view::BarShown(*doc, int(j)) = 1;
        MakeView(W + 200, 600);
        view->GraphTop = 52;
        view->GraphBottom = 452;
        view->GraphHeight = 400;
        view->GraphBitmapBottom = 402;
        view->GraphLeft = 127;
        view->GraphWidth = W;
        view->GraphRight = 127 + W;
        view::TimeSpanIndexRaw(*doc) = 1;
        SetRange(1, 0, 1, 2, 0, 0, false);
        view->DrawGraphFrame();
        view->SplitTrendPairAreas();
        view->log.clear();
    }
    // Writes one limit into the recipe by byte offset. Row counts from 1, level from 0.
    // Threshold(21, 2, 50) puts the value 48 * 20 + 16 + 8 = 984 bytes past SingleThresholds and
    // the switch 16 * 20 + 8 = 328 past SingleEnables.
    void Threshold(int row, int level, float t, bool on = true) {
        auto r = doc->Recipe();
        r.setF32(doc::rcp::SingleThresholds + 48 * std::size_t(row - 1) + 16 + 4 * std::size_t(level), t);
        r.setI32(doc::rcp::SingleEnables + 16 * std::size_t(row - 1) + 4 * std::size_t(level), on ? 1 : 0);
    }
    void Warnings() {
        doc->Recipe().setI32(doc::rcp::PressureWarningActive, 1);
        view::BarPressureWarning(*doc) = 1;
    }
    void TearDown() override {
        // theApp() outlives the fixture, so a flag left at 1 would carry over into the tests that
        // run later.
        theApp().PlcFlag = 0;
        ViewFixture::TearDown();
    }
};

// With margins the 800-pixel box counts as 804. Ratio 2 gives the bars 804 / 2 + 2 = 404 of them,
// from 400 to 804, and taking off four margin pixels leaves a pitch of 400.
TEST_F(BarsTest, SplitOfTheGraphBox) {
    Setup({28});
    EXPECT_EQ(view->TrendPartRect.right, 398);
    EXPECT_EQ(view->PairPlotWidth, 394);
    EXPECT_EQ(view->BarPartRect.left, 400);
    EXPECT_EQ(view->BarPartRect.right, 804);
    EXPECT_EQ(view->BarPartRect.bottom, 404);
    const plat::ui::Rect bar = view->GetDlgItemRect(view::IDC_HISTORY_BAR);
    EXPECT_EQ(bar.Width(), 398);
    EXPECT_EQ(bar.Height(), 10);
    EXPECT_FLOAT_EQ(view->BarPitch, 400.0f);
    // Ratios outside 2..5 count as 2 (0 would divide by zero).
    for (int ratio : {0, 1, 6, -1}) {
        view.reset();
        Setup({28}, 800, ratio);
        EXPECT_EQ(view->BarPartRect.left, 400) << ratio;
    }
    // No bar: no pitch.
    view.reset();
    Setup({28});
    view::BarShown(*doc, 0) = 0;
    view->SplitTrendPairAreas();
    EXPECT_EQ(view->BarPitch, 0.0f);
    AddTrendRecord(0, {50});
    view->DrawTrendGraphPair();
    EXPECT_TRUE(Lines("G Rectangle").empty());
}

TEST_F(BarsTest, PitchDecidesOutlineOrFill) {
    // Five bars in 400 pixels: 80 wide, outlined.
    Setup({2, 4, 18, 28, 32});
    AddTrendRecord(0, {50, 50, 50, 50, 50});
    view->DrawTrendGraphPair();
    const auto rects = Lines("G Rectangle");
    ASSERT_EQ(rects.size(), 5u);
    EXPECT_EQ(rects[0], "G Rectangle 402,202 482,402");
    EXPECT_EQ(rects[1], "G Rectangle 482,202 562,402");
    view.reset();

    // Twenty bars in 70 pixels: 3.5 each, filled 4 wide without outline.
    std::vector<int> masses;
    for (int m = 1; m <= 20; ++m) masses.push_back(m);
    Setup(masses, 144, 2);   // D = trunc(148 / 2 + 2) = 76, pitch (76 - 4) / 20 = 3.6
    EXPECT_FLOAT_EQ(view->BarPitch, 3.6f);
    // The drawing reads the pitch from this field, so the value holds until the next split. The
    // first bar is filled from 74 to 78, past the next one's start at 77.5, leaving no gap.
    view->BarPitch = 3.5f;
    AddTrendRecord(0, std::vector<float>(20, 50.0f));
    view->DrawTrendGraphPair();
    EXPECT_TRUE(Lines("G Rectangle").empty());
    const int left = view->BarPartRect.left + 2;
    EXPECT_TRUE(Has("G FillSolidRect " + std::to_string(left) + ",202 " + std::to_string(left + 4) + ",402 " +
                    [&] { char b[8]; std::snprintf(b, sizeof b, "%06X", unsigned(theApp().TrendChannelColor[0])); return std::string(b); }()));
}

TEST_F(BarsTest, BarsShowTheCursorRecordAndLogZero) {
    Setup({28});
    AddTrendRecord(0, {25});
    AddTrendRecord(10, {75});
    view::TrendCursorRecord(*doc) = 0;
    view->DrawTrendGraphPair();
    EXPECT_TRUE(Has("G Rectangle 402,302 802,402"));
    view::TrendCursorRecord(*doc) = -1;   // follows the newest record
    view->log.clear();
    view->DrawTrendGraphPair();
    EXPECT_TRUE(Has("G Rectangle 402,102 802,402"));
    // The T.P. bar on a log axis is empty exactly for 0.
    doc->TrendExtraSwitch[0] = doc->TrendExtraAlarmSwitch[0] = 1;
    view::BarShown(*doc, 20) = 1;
    SetRange(0, 1, 1, -5, 1, -9, true);
    AddTrendRecord(20, {50, 0.0f});
    view->DrawGraphFrame();
    // With a second bar ticked the split halves the pitch to 200, so T.P. runs from 602 to 802.
    // Zero has no logarithm and goes to the bottom row, which makes top and bottom both 402.
    view->SplitTrendPairAreas();
    view->log.clear();
    view->DrawTrendGraphPair();
    EXPECT_TRUE(Has("G Rectangle 602,402 802,402"));
}

// The connector runs from the upper limit to the lower. Level 3 wins over 2 and level 0 over 1;
// without a lower limit it ends at the bottom row 402, and without an upper one it is not drawn.
TEST_F(BarsTest, ThresholdConnectors) {
    struct Case {
        bool e[4];
        const char* connector;   // from .. to at the centre 602, or null
    };
    // Levels at 10, 20, 80, 90: rows 362, 322, 82, 42.
    for (const Case& c : {Case{{1, 1, 1, 1}, "42 362"}, Case{{1, 0, 1, 0}, "82 362"},
                          Case{{0, 1, 0, 1}, "42 322"}, Case{{0, 1, 1, 0}, "82 322"},
                          Case{{0, 0, 0, 1}, "42 402"}, Case{{0, 0, 1, 0}, "82 402"},
                          Case{{1, 0, 0, 0}, nullptr}}) {
        Setup({28});
        Warnings();
        const float v[4] = {10, 20, 80, 90};
        for (int L = 0; L < 4; ++L) Threshold(1, L, v[L], c.e[L]);
        view->DrawTrendGraphPair();
        std::vector<std::string> verticals;
        for (std::size_t i = 0; i + 1 < view->log.size(); ++i) {
            const std::string& a = view->log[i];
            const std::string& b = view->log[i + 1];
            // 13 is the length of both prefixes, so what remains is the two rows, such as 42 362.
            if (a.rfind("G MoveTo 602,", 0) == 0 && b.rfind("G LineTo 602,", 0) == 0)
                verticals.push_back(a.substr(13) + " " + b.substr(13));
        }
        if (c.connector) {
            ASSERT_EQ(verticals.size(), 1u) << c.connector;
            EXPECT_EQ(verticals[0], c.connector);
        } else {
            EXPECT_TRUE(verticals.empty());
        }
        // The level lines from a quarter to three quarters of the bar.
        if (c.e[2]) EXPECT_TRUE(Has("G LineTo 702,82"));
        view.reset();
    }
}

TEST_F(BarsTest, PlcDropLinesAndNaNThresholds) {
    Setup({28});
    Warnings();
    theApp().PlcFlag = 1;
    Threshold(1, 2, 80);
    Threshold(1, 3, std::numeric_limits<float>::quiet_NaN());
    view->DrawTrendGraphPair();
    EXPECT_TRUE(Has("G MoveTo 602,82"));
    EXPECT_TRUE(Has("G LineTo 602,402"));
    // Converting NaN to int commonly yields -2147483648, so these digits would show that the NaN
    // limit had reached a coordinate.
    for (const std::string& l : view->log) EXPECT_EQ(l.find("2147483"), std::string::npos) << l;
}

// One extra trace appears under two names: with Ratio1On set it is Rat1 and its row 21 limit is
// drawn, otherwise it is Ana1 without that limit.
TEST_F(BarsTest, RatioBarsAndLabels) {
    Setup({28});
    doc->TrendExtraSwitch[1] = doc->TrendExtraAlarmSwitch[1] = 1;
    view::BarShown(*doc, 21) = 1;
    SetRange(0, 2, 1, 2, 0, 0, false);
    Warnings();
    Threshold(21, 2, 50);   // Ratio1 row
    for (int ratio : {1, 0}) {
        doc->Recipe().setI32(doc::rcp::Ratio1On, ratio);
        view->DrawGraphFrame();
        view->SplitTrendPairAreas();
        view->log.clear();
        view->DrawTrendGraphPair();
        bool label = false;
        for (const std::string& l : Lines("C TextOut"))
            label = label || l.find(ratio ? "\"Rat1\"" : "\"Ana1\"") != std::string::npos;
        EXPECT_TRUE(label) << ratio;
        // Pitch 200: the second bar from 602; its threshold line at row 202.
        EXPECT_EQ(Has("G LineTo 752,202"), ratio == 1) << ratio;
    }
    // Bars too narrow for any label.
    view->BarPitch = 3.0f;
    view->log.clear();
    view->DrawTrendGraphPair();
    for (const std::string& l : Lines("C TextOut")) EXPECT_EQ(l.find("\"Ana1\""), std::string::npos);
}

TEST_F(BarsTest, PickTheNearestRecord) {
    Setup({28});
    for (int i = 0; i < 6; ++i) AddTrendRecord(10.0 * i, {50});
    view->DrawTrendGraphPair();
    // All fit: (394 - 20) / 60 pixels per second from GraphLeft.
    const double k = 374.0 / 60.0;
    auto x = [&](double e) { return int(std::trunc(e * k + 127)); };
    EXPECT_EQ(view->PickTrendCursor(x(20)), 2);
    EXPECT_EQ(view::TrendCursorRecord(*doc), 2);
    // x(20) is 251 and x(30) is 314, so 283 is tried: 32 pixels from the one, 31 from the other.
    EXPECT_EQ(view->PickTrendCursor((x(20) + x(30) + 1) / 2), 3);   // halfway goes to the later one
    EXPECT_EQ(view->PickTrendCursor(x(20) + 1), 2);
    EXPECT_EQ(view->PickTrendCursor(x(50) + 40), 5);                // right of the newest
    // Picking the newest record stores -1 and not 5, so the cursor goes on following as records
    // arrive.
    EXPECT_EQ(view::TrendCursorRecord(*doc), -1);
    EXPECT_EQ(view->PickTrendCursor(0), 0);
}

TEST_F(BarsTest, RecordAtPicksWithoutMovingTheCursor) {
    Setup({28});
    for (int i = 0; i < 6; ++i) AddTrendRecord(10.0 * i, {50});
    view->DrawTrendGraphPair();
    view::TrendCursorRecord(*doc) = 4;
    for (int X : {0, 127, 200, 250, 300, 440, 600}) {
        const int at = view->TrendRecordAt(X);
        EXPECT_EQ(view::TrendCursorRecord(*doc), 4) << X;
        view->log.clear();
        EXPECT_EQ(view->PickTrendCursor(X), at) << X;
        EXPECT_FALSE(view->log.empty()) << "the pick redraws the graph";
        // The pick above moved the cursor, so it is put back to 4 for the next position.
        view::TrendCursorRecord(*doc) = 4;
    }
    // With no records both calls return -1 instead of an index.
    doc->RecordCount = 0;
    EXPECT_EQ(view->TrendRecordAt(200), -1);
    EXPECT_EQ(view->PickTrendCursor(200), -1);
}

}  // namespace
}  // namespace viewtest
