// The "Display setting" toolbar of connected sensors' windows against the
// simulated control units: each button is enabled by its rule in each mode,
// and buttons clicked with the mouse and the keys typed into the graph move
// the document's display state; Analog "Fit" takes the range from the mass
// axis the unit reported.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <QToolBar>
#include <cstring>
#include <map>
#include <string>

#include "document/varnix_doc.h"
#include "recipes/recipe_record.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/window_commands.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using sensorwindow::CChildFrame;

namespace {

constexpr int kNum = 32829, kTwoGraphs = 32850, kWideLeft = 32828, kLeft = 32820, kRight = 32821,
              kWideRight = 32827, kExpand = 32825, kShrink = 32826, kFit = 32838, kLatest = 32848;
constexpr int kButtons[] = {kNum, kTwoGraphs, kWideLeft, kLeft, kRight, kWideRight, kExpand, kShrink, kFit, kLatest};

void makeAnalogRecipe(recipes::RecipeRecord& r, int first, int last) {
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.name, "Analog recipe");
    r.mode = recipes::ModeAnalog;
    r.ionizationVoltage = 70;
    r.analogFirstMass = static_cast<std::int16_t>(first);
    r.analogLastMass = static_cast<std::int16_t>(last);
}

class DisplayToolbarProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("displaybar"));
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypeCount = 1;
        connecttest::MakeScanRecipe(app.Recipe(60), 0, 1, 100);
        connecttest::MakeTrendRecipe(app.Recipe(62), 0, {{28, 1}});
        makeAnalogRecipe(app.Recipe(64), 2, 40);
        useSensor(1, 0, 60);
        useSensor(2, 0, 62);
        useSensor(3, 0, 64);
        loopbackAddresses();
        ASSERT_TRUE(startSim(3, 5));
    }
    CChildFrame* connect(int n) {
        services->ConnectSensor(n);
        return window(n);
    }
    static plat::ui::ToolBar* bar(CChildFrame* w) { return w->FindToolBar(sensorwindow::IDR_DISPLAY_BAR); }
    // A mouse click on the button of `id`, as the user's.
    void click(CChildFrame* w, int id) {
        plat::ui::ToolBar* b = bar(w);
        b->UpdateButtons();
        QWidget* button = b->Bar()->widgetForAction(b->Button(id));
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void key(CChildFrame* w, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(w->GraphView(), k, mods);
    }
};

TEST_F(DisplayToolbarProgram, ButtonsAreEnabledByTheirRuleInEachMode) {
    // The modes in which each button is enabled.
    const std::map<int, std::string> rule = {{kNum, "123"},     {kTwoGraphs, "12"}, {kWideLeft, "13"}, {kLeft, "13"},
                                             {kRight, "13"},    {kWideRight, "13"}, {kExpand, "123"},  {kShrink, "123"},
                                             {kFit, "123"},     {kLatest, "12"}};
    for (int n = 1; n <= 3; ++n) {
        CChildFrame* w = connect(n);
        ASSERT_NE(w, nullptr) << n;
        ASSERT_EQ(w->Document().MeasurementMode, n);  // sensor n runs mode n
        bar(w)->UpdateButtons();
        for (int id : kButtons) {
            const bool expected = rule.at(id).find(char('0' + n)) != std::string::npos;
            EXPECT_EQ(bar(w)->Button(id)->isEnabled(), expected) << "mode " << n << " button " << id;
        }
        app.SettingsLocked = 1;
        bar(w)->UpdateButtons();
        for (int id : kButtons)
            EXPECT_FALSE(bar(w)->Button(id)->isEnabled()) << "locked, mode " << n << " button " << id;
        app.SettingsLocked = 0;
    }
}

TEST_F(DisplayToolbarProgram, ScanButtonsAndKeysMoveTheGraph) {
    CChildFrame* w = connect(1);
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& d = w->Document();
    auto range = [&] { return std::make_pair(d.ScanGraphXStart, d.ScanGraphXEnd); };
    d.ScanGraphXStart = 10;
    d.ScanGraphXEnd = 19;
    d.ScanGraphValue = 15;   // the cursor's mass, centre of expand and shrink
    const struct {
        int button;           // or 0: the key below
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int from, to;
    } steps[] = {
        {kWideLeft, {}, {}, 5, 14},   {kRight, {}, {}, 6, 15},     {kLeft, {}, {}, 5, 14},
        {kWideRight, {}, {}, 10, 19}, {0, Qt::Key_Right, Qt::ShiftModifier, 15, 24},
        {0, Qt::Key_Left, Qt::ShiftModifier, 10, 19},
        {0, Qt::Key_E, Qt::NoModifier, 13, 17},   // width 9 about m/z 15
        {0, Qt::Key_C, Qt::NoModifier, 10, 20},   // width 5 odd: 15 - 5 .. 15 + 5
        {kExpand, {}, {}, 13, 17},    {kShrink, {}, {}, 10, 20},   {kFit, {}, {}, 1, 100},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.button ? "button " + std::to_string(s.button) : "key " + std::to_string(s.key));
        if (s.button)
            ASSERT_NO_FATAL_FAILURE(click(w, s.button));
        else
            key(w, s.key, s.mods);
        EXPECT_EQ(range(), std::make_pair(s.from, s.to));
    }
    // Ctrl+E is no key of the graph's.
    key(w, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(range(), std::make_pair(1, 100));
    // The numeric display (whatever the sensor's kept conditions started it
    // as) and the two-graph split toggle.
    const int numeric = view::NumericDisplay(d, 0);
    ASSERT_NO_FATAL_FAILURE(click(w, kNum));
    EXPECT_EQ(view::NumericDisplay(d, 0), 1 - numeric);
    ASSERT_NO_FATAL_FAILURE(click(w, kTwoGraphs));
    EXPECT_EQ(view::TwoGraphs(d), 1);
    EXPECT_EQ(view::ScanTwoGraphRatio(d), 1);
    ASSERT_NO_FATAL_FAILURE(click(w, kNum));
    EXPECT_EQ(view::NumericDisplay(d, 0), numeric);
}

TEST_F(DisplayToolbarProgram, TrendExpandAndShrinkChangeTheTimeSpan) {
    CChildFrame* w = connect(2);
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& d = w->Document();
    view::TimeSpanIndexRaw(d) = 5;
    ASSERT_NO_FATAL_FAILURE(click(w, kExpand));
    EXPECT_EQ(view::TimeSpanIndex(d), 4);
    key(w, Qt::Key_C);
    key(w, Qt::Key_C);
    EXPECT_EQ(view::TimeSpanIndex(d), 6);
    // The shift keys do nothing outside Scan and Analog.
    const int from = d.ScanGraphXStart;
    key(w, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(d.ScanGraphXStart, from);
}

TEST_F(DisplayToolbarProgram, AnalogFitTakesTheRangeFromTheUnitsMassAxis) {
    CChildFrame* w = connect(3);
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& d = w->Document();
    // The positions the unit reported for the recipe's first and last mass.
    const int first = d.CalibrationTable[2].DacValue / 20 + 1, last = d.CalibrationTable[40].DacValue / 20 + 1;
    ASSERT_LT(first, last);
    d.AnalogGraphXStart = 50;
    d.AnalogGraphXEnd = 60;
    ASSERT_NO_FATAL_FAILURE(click(w, kFit));
    EXPECT_EQ(d.AnalogGraphXStart, first);
    EXPECT_EQ(d.AnalogGraphXEnd, last);
    // The wide shift keeps the width from there.
    key(w, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(d.AnalogGraphXEnd - d.AnalogGraphXStart, last - first);
    EXPECT_GT(d.AnalogGraphXStart, first);
}

}  // namespace
