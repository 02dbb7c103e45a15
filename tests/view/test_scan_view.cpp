// The one-graph Scan display: bars, pitch, cursor, grids and numeric panel.
#include "app/varnix_app.h"
#include "tests/view/view_test_support.h"
#include "view/view_state.h"

namespace viewtest {
namespace {

// Draws the one-graph Scan display into a log of drawing calls and compares its lines with exact
// coordinates. Setup builds the scan and the view, then puts fixed numbers in place of the view's
// geometry, so the expected pixels can be worked out by hand. It clears the log last, which leaves
// just the calls of the renderer under test. Lines starting with G use graph bitmap coordinates;
// those starting with C use client coordinates, where the bitmap lies 105 to the right and 50
// down.
struct ScanTest : ViewFixture {
    void Setup(int first, int last, int width, int clientWidth = 800) {
        MakeScan(first, last);
        MakeView(clientWidth, 600);
        // The bitmap has a margin of 2 around the graph, so the 400 graph rows run from row 2 to
        // GraphBitmapBottom = 402.
        view->GraphTop = 52;
        view->GraphBottom = 452;
        view->GraphHeight = 400;
        view->GraphBitmapBottom = 402;
        view->GraphLeft = 107;
        view->GraphRight = 107 + width;
        view->GraphWidth = width;
        // The axis and frame must follow the fixed geometry: tests read BarPitch straight after
        // Setup and expect width over mass count, such as 600 / 100 = 6.
        view->DrawScanMassAxis();
        view->DrawGraphFrame();
        // Stops at 400 because the extra values start at 401. The row is the middle of the axis,
        // (2 + 402) / 2.
        for (int m = 0; m <= 400; ++m) doc->CurrentValues[m] = 1e-8f;   // row 202
        view->log.clear();
    }
    // PlcFlag belongs to the application object, not the fixture, so a test that sets it would
    // otherwise affect later ones.
    void TearDown() override {
        theApp().PlcFlag = 0;
        ViewFixture::TearDown();
    }
};

TEST_F(ScanTest, PitchDecidesBarShapeAndMassGrid) {
    struct Case {
        int first, last, width;
        float pitch;
        const char* bar2;   // the bar of the second mass
        bool outlined, grid;
    };
    // The second bar starts one pitch after column 2: 2 + 6 = 8, 2 + 30 = 32, and 2 + 4.2 cut to
    // 6. A pitch of 2 gives filled bars without outline, and a pitch of 30 has no mass grid.
    for (Case c : {Case{1, 100, 600, 6.0f, "G Rectangle 8,202 14,402", true, true},
                   Case{1, 20, 600, 30.0f, "G Rectangle 32,202 62,402", true, false},
                   Case{1, 300, 600, 2.0f, "G FillSolidRect 4,202 6,402 FF0000", false, true},
                   Case{1, 100, 420, 4.2f, "G Rectangle 6,202 11,402", true, true}}) {
        Setup(c.first, c.last, c.width);
        EXPECT_FLOAT_EQ(view->BarPitch, c.pitch);
        view->DrawScanSpectrum();
        EXPECT_TRUE(Has(c.bar2)) << c.bar2;
        EXPECT_EQ(Lines("G Rectangle").empty(), !c.outlined) << c.bar2;
        const std::string gridLine = "G MoveTo " + std::to_string(view->MassGridLines[0]) + ",2";
        EXPECT_EQ(Has(gridLine), c.grid) << c.bar2;
        EXPECT_TRUE(Has("C BitBlt 105,50 " + std::to_string(c.width + 4) + ",404 0,0"));
        view.reset();
    }
}

// Zero, negative and NaN values give a flat bar on the foot, row 402; values above the axis,
// infinity included, stop at row 2. Mass m starts at column 2 + 6 * (m - 1).
TEST_F(ScanTest, LogAxisZeroAndValuesAboveTheTop) {
    Setup(1, 100, 600);
    doc->CurrentValues[1] = 0.0f;
    doc->CurrentValues[2] = 1.0f;
    doc->CurrentValues[3] = -1e-5f;
    doc->CurrentValues[4] = std::numeric_limits<float>::quiet_NaN();
    doc->CurrentValues[5] = std::numeric_limits<float>::infinity();
    view->DrawScanSpectrum();
    EXPECT_TRUE(Has("G Rectangle 2,402 8,402"));
    EXPECT_TRUE(Has("G Rectangle 8,2 14,402"));
    EXPECT_TRUE(Has("G Rectangle 14,402 20,402"));
    EXPECT_TRUE(Has("G Rectangle 20,402 26,402"));
    EXPECT_TRUE(Has("G Rectangle 26,2 32,402"));
}

TEST_F(ScanTest, CursorBarOnlyInsideTheRange) {
    for (int cursor : {10, 200}) {
        Setup(1, 100, 600);
        doc->ScanGraphValue = cursor;
        doc->ScanDisplaySelector = 1;   // numeric panel
        view->DrawScanSpectrum();
        const auto bars = Lines("G Rectangle");
        // The cursor adds one bar after the 100 masses; for mass 10 it starts at 2 + 9 * 6 = 56.
        // Cursor 200 adds none, yet the panel still shows its mass.
        EXPECT_EQ(bars.size(), cursor == 10 ? 101u : 100u);
        if (cursor == 10) EXPECT_EQ(bars.back(), "G Rectangle 56,202 62,402");
        EXPECT_TRUE(Has(cursor == 10 ? "C TextOut 5,120 \"m/z= 10   \"" : "C TextOut 5,120 \"m/z=200   \""));
        view.reset();
    }
}

// Each extra value takes 50 rows, its label first and its text 20 lower, so two extras put the
// cursor block at 200. The legend starts 20 below the last text, at 260.
TEST_F(ScanTest, PanelValueTexts) {
    Setup(1, 100, 600);
    doc->ScanDisplaySelector = 1;
    doc->PressureUnit = 1;
    doc->ScanExtraSwitch[0] = doc->ScanExtraAlarmSwitch[0] = 1;
    doc->ScanExtraSwitch[1] = doc->ScanExtraAlarmSwitch[1] = 1;
    doc->AnalogInput[0].DataType = 1;
    doc->ScanGraphValue = 28;
    doc->Recipe().setU8(doc::rcp::YAxisUnit, 0);
    doc->CurrentValues[401] = 1.23e-5f;
    doc->CurrentValues[402] = 25.0f;
    doc->CurrentValues[28] = 4.5e-9f;
    // 100 masses and two extra values make 102. A record has to exist, as without one the panel
    // writes no values.
    ASSERT_TRUE(doc->AllocateRecord(0, 102));
    doc->Record(0)->TimeStamp = 1700000000;
    doc->RecordCount = 1;
    view->DrawScanSpectrum();
    for (const char* line : {"C TextOut 5,100 \"T.P.\"", "C TextOut 5,120 \" 1.23e-05Torr \"",
                             "C TextOut 5,150 \"Analog1\"", "C TextOut 5,170 \"   25.0deg   \"",
                             "C TextOut 5,200 \"Cursor\"", "C TextOut 5,220 \"m/z= 28   \"",
                             "C TextOut 5,240 \" 4.50e-09A \""})
        EXPECT_TRUE(Has(line)) << line;
    EXPECT_EQ(view->LegendTop, 260);
}

TEST_F(ScanTest, LiveRendererWithoutRecordsWritesLabelsOnly) {
    Setup(1, 100, 600);
    doc->ScanDisplaySelector = 1;
    doc->ScanExtraSwitch[0] = doc->ScanExtraAlarmSwitch[0] = 1;
    view->DrawScanSpectrum();
    const auto texts = Lines("C TextOut");
    // Comparing the whole list also proves that no value text appears. The T.P. block keeps its 50
    // rows, so the cursor label stays at 150.
    EXPECT_EQ(texts, (std::vector<std::string>{"C TextOut 5,100 \"T.P.\"", "C TextOut 5,150 \"Cursor\"",
                                               "C TextOut 5,170 \"m/z=  2   \""}));
}

TEST_F(ScanTest, LegendTopWithoutPanel) {
    Setup(1, 100, 600, 300);
    doc->ScanDisplaySelector = 1;   // on, but 300 is not above 300
    view->DrawScanSpectrum();
    EXPECT_TRUE(Lines("C TextOut").empty());
    EXPECT_EQ(view->LegendTop, 160);
}

// Each host row takes 30 rows, the label first and the value 15 below it: 160, 190, 220. The last
// value, at 235, puts the legend at 255.
TEST_F(ScanTest, HostDataRowsOfTheRecordShown) {
    Setup(1, 100, 600);
    theApp().PlcFlag = 1;
    links.host = {1, 1, 1, 0, 0, 0};
    view::Extra(*doc).HostDataRecorded = 1;
    ASSERT_TRUE(doc->AllocateRecord(0, 100));
    CMVXData* r = doc->Record(0);
    std::snprintf(r->LotText, sizeof r->LotText, "LOT7   ");
    std::snprintf(r->SubstrateText, sizeof r->SubstrateText, "G12");
    r->HostPressure = 2.5f;
    doc->RecordCount = 1;
    doc->LoadedFromFileFlag = 1;
    doc->ScanCursorIndex = 0;
    view->DrawScanHistorySpectrum();
    for (const char* line : {"C TextOut 5,160 \"Lot ID\"",                              "C TextOut 5,190 \"Substrate No\"", "C TextOut 5,220 \"Chamber Press\"",
                             "C TextOut 5,235 \" 2.50e+000Pa\""})
        EXPECT_TRUE(Has(line)) << line;
    EXPECT_EQ(Lines("C FillSolidRect 0,175 37,194 ").size(), 1u);
    bool lot = false;
    // The lot text must have lost its trailing blanks. Its column is left open; only row 175 is
    // checked.
    for (const std::string& l : Lines("C TextOut")) lot = lot || (l.find(",175 \"LOT7\"") != std::string::npos);
    EXPECT_TRUE(lot);
    EXPECT_EQ(view->LegendTop, 255);
}

}  // namespace
}  // namespace viewtest

namespace viewtest {
namespace {

TEST_F(ScanTest, MassLabelsEveryStep) {
    struct Case {
        int first, last;
        int step;
        const char* firstLabel;
    };
    // 800 pixels: 1..100 has 8 pixels per mass (labels every 10, the first
    // tick at 9 x 8 + 107 + 4), 1..300 2.67 (every 20), 1..400 2 (every 25).
    for (Case c : {Case{1, 100, 10, "C MoveTo 183,465"}, Case{1, 300, 20, nullptr}, Case{1, 400, 25, nullptr}}) {
        Setup(c.first, c.last, 800);
        view->log.clear();
        view->DrawScanMassAxis();
        const auto labels = Lines("C TextOut");
        // Guards the reads of labels[1] and labels[2] below.
        ASSERT_GE(labels.size(), 3u);
        // labels[0] is the caption; then every `step` masses.
        EXPECT_NE(labels[1].find("\"" + std::to_string(c.step) + "\""), std::string::npos) << labels[1];
        EXPECT_NE(labels[2].find("\"" + std::to_string(2 * c.step) + "\""), std::string::npos) << labels[2];
        if (c.firstLabel) EXPECT_TRUE(Has(c.firstLabel)) << c.firstLabel;
        // Grid lines are stored in bitmap columns; adding 107 - 2 gives the client column, where a
        // tick must stand.
        EXPECT_TRUE(Has("C MoveTo " + std::to_string(view->MassGridLines[0] + 107 - 2) + ",465"));
        view.reset();
    }
}

}  // namespace
}  // namespace viewtest
