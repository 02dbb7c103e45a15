// Chamber status line: when it is drawn, its two texts, and the clearing of
// the pressure line when Remote operation ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/varnix_app.h"
#include "view/chamber_line.h"
#include "view_test_support.h"

using namespace view;

namespace {

// Draws the chamber status line in a view that logs its canvas calls, then compares the logged
// texts and cleared strips. The fake plant stands in for the link and is installed before the view
// is made. Each test sets the coupling flags in the shared application object and the mode in the
// document, calls Draw, and reads the result from the view's log. Flags in the application object
// outlast a test, so they have to be reset afterwards.
struct FakePlant : ChamberPlantSource {
    bool pressure = true, valve = true;
    float value = 1.5e-3f;
    int state = 3;
    bool PressureWordConfigured(int) const override { return pressure; }
    bool ValveWordConfigured(int) const override { return valve; }
    float ChamberPressure(int) const override { return value; }
    int ValveState(int) const override { return state; }
};

struct ChamberLine : viewtest::ViewFixture {
    FakePlant plant;
    void SetUp() override {
        ViewFixture::SetUp();
        InstallChamberPlantSource(&plant);
        doc->ChamberName = "PVD-2";
        doc->MeasurementMode = 2;
        MakeView();
        view->GraphLeft = 100;
    }
    void TearDown() override {
        // The installed source points at a member of this fixture, so it is withdrawn before the
        // fixture goes.
        InstallChamberPlantSource(nullptr);
        CVarnixMVXApp& app = theApp();
        app.PlcFlag = app.CCLinkFlg = app.GraphOnlyLayout = 0;
        ViewFixture::TearDown();
    }
    // The right edge of the one strip cleared at `top` (-1: none or more).
    int clearedRight(int top) {
        // The space after the number ends it: a top of 20 must not match a strip at 200. The 100
        // is the GraphLeft from SetUp.
        const auto fills = Lines("C FillSolidRect 100," + std::to_string(top) + " ");
        if (fills.size() != 1u) return -1;
        int l = 0, t = 0, r = -1, b = 0;
        std::sscanf(fills[0].c_str(), "C FillSolidRect %d,%d %d,%d", &l, &t, &r, &b);
        return r;
    }
    std::vector<std::string> Draw() {
        // Only this drawing may be in the log, because clearedRight reads the same log after Draw
        // returns.
        view->log.clear();
        view->DrawChamberStatus();
        return Lines("C TextOut");
    }
};

TEST_F(ChamberLine, DrawnOnlyWhenCoupledAndNotGraphOnly) {
    CVarnixMVXApp& app = theApp();
    doc->RemoteModeFlag = 1;
    struct Row {
        int plc, ccLink, graphOnly;
        bool drawn;
    } rows[] = {{0, 0, 0, false}, {1, 0, 0, true}, {0, 1, 0, true}, {1, 1, 1, false}, {1, 0, 1, false}};
    // Remote is on in every row, so a missing line comes from the coupling flags or the layout
    // alone. Row 1,1,1 shows that the graph-only layout wins over both couplings.
    for (const Row& r : rows) {
        app.PlcFlag = r.plc;
        app.CCLinkFlg = r.ccLink;
        app.GraphOnlyLayout = r.graphOnly;
        Draw();
        EXPECT_EQ(view->log.empty(), !r.drawn) << r.plc << r.ccLink << r.graphOnly;
    }
}

TEST_F(ChamberLine, LinesByConfiguredWords) {
    theApp().PlcFlag = 1;
    struct Row {
        bool remote, pressure, valve;
        const char* line2;   // null: no second text
    } rows[] = {
        {true, true, true, "C TextOut 100,35 \"Current ChamberPress: 1.50e-003Pa Valve:3\""},
        {true, true, false, "C TextOut 100,35 \"Current ChamberPress: 1.50e-003Pa\""},
        {true, false, true, "C TextOut 100,35 \"Current ChamberValve:3\""},
        {true, false, false, nullptr},
        {false, true, true, nullptr},
    };
    // The Local row has both words configured, so only the remote flag can suppress its second
    // text.
    for (const Row& r : rows) {
        doc->RemoteModeFlag = r.remote;
        plant.pressure = r.pressure;
        plant.valve = r.valve;
        const auto texts = Draw();
        ASSERT_GE(texts.size(), 1u);
        EXPECT_EQ(texts[0], "C TextOut 100,17 \"Chamber Name : PVD-2\"");
        EXPECT_EQ(texts.size(), r.line2 ? 2u : 1u);
        if (r.line2 && texts.size() == 2) {
            EXPECT_EQ(texts[1], r.line2);
        }
        // Both strips are cleared first, whatever follows, at least over
        // their fixed widths.
        EXPECT_GE(clearedRight(20), 300);
        EXPECT_GE(clearedRight(35), 320);
    }
}

TEST_F(ChamberLine, RemoteToLocalClearsTheSecondLine) {
    theApp().CCLinkFlg = 1;
    doc->RemoteModeFlag = 1;
    EXPECT_EQ(Draw().size(), 2u);
    doc->RemoteModeFlag = 0;
    EXPECT_EQ(Draw().size(), 1u);
    // No second text is drawn now, yet its strip must still be cleared, or the old pressure would
    // stay on the screen.
    EXPECT_GE(clearedRight(35), 320);
}

TEST_F(ChamberLine, PressureAlwaysInPascal) {
    theApp().PlcFlag = 1;
    doc->RemoteModeFlag = 1;
    plant.valve = false;
    for (int unit : {0, 1, 2}) {
        theApp().PressUnit = unit;
        doc->PressureUnit = unit;
        const auto texts = Draw();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1], "C TextOut 100,35 \"Current ChamberPress: 1.50e-003Pa\"") << unit;
    }
    // TearDown does not restore the unit, so the test does it for the tests that follow.
    theApp().PressUnit = 0;
    doc->PressureUnit = 0;
}

TEST_F(ChamberLine, DegasPlacesTheLinesAtTheRight) {
    theApp().PlcFlag = 1;
    doc->MeasurementMode = 5;
    view->ClientRect = {0, 0, 800, 600};
    const auto texts = Draw();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "C TextOut 600,17 \"Chamber Name : PVD-2\"");
    // Drawing in mode 5 replaces the GraphLeft of 100 from SetUp.
    EXPECT_EQ(view->GraphLeft, 600);
}

TEST_F(ChamberLine, GreenWhileTheMeasurementIsAllowed) {
    theApp().PlcFlag = 1;
    doc->RemoteModeFlag = 1;
    view->BackColor = 0xF0F0F0;
    for (bool allowed : {false, true}) {
        SetMeasurementAllowed(*doc, allowed);
        // White removes the pixels of the pass before, which would otherwise be counted again.
        view->Canvas().fill(Qt::white);
        Draw();
        // The pressure text's cells are filled with its background colour.
        int green = 0;
        for (int y = 35; y < 50; ++y)
            for (int x = 100; x < 320; ++x) green += view->Canvas().pixelColor(x, y) == QColor(0, 180, 0);
        // The area sampled is 15 rows by 220 columns, 3300 pixels; the text itself covers part of
        // the green, hence a threshold instead of an exact count.
        EXPECT_EQ(green > 200, allowed) << green;
    }
}

TEST_F(ChamberLine, WithoutPlantValuesOnlyTheName) {
    InstallChamberPlantSource(nullptr);
    theApp().PlcFlag = 1;
    doc->RemoteModeFlag = 1;
    EXPECT_EQ(Draw().size(), 1u);
}

}  // namespace
