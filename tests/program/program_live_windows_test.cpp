// Live windows of the program on the shipped program folder against the
// simulated control unit, driven from the window's menu and buttons: the
// shipped Trend recipe draws a line for each of its channels, the Analog
// window says it measures while its sweeps are saved, and a short degas
// runs on the window's own timers to its end.
#include <gtest/gtest.h>

#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "platform/ui/prompts.h"
#include "recipes/recipe_record.h"
#include "sensorwindow/child_frame.h"
#include "tests/support/program_fixture.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"
#include "view/drawing_objects.h"
#include "view/varnix_view.h"

using sensorwindow::CChildFrame;

namespace {

// The shipped TVL100M (type 0) demo recipes.
constexpr int kShippedTrend = 62, kShippedAnalog = 63, kShippedDegas = 65;

class LiveWindows : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(useShippedFolder("live-windows"));
        // Whatever the program writes relative to its working folder stays
        // in the test's folder.
        workingFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        app.LoadGasNames();
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir));
        // The colours as the start-up reads them from the (default) profile.
        ASSERT_NE(app.Profile, nullptr);
        app.LoadColorSettings(*app.Profile);
        view::BuildDrawingObjects(app, true);
    }
    void TearDown() override {
        SimProgramFixture::TearDown();
        if (!workingFolder_.empty())
            std::filesystem::current_path(workingFolder_);
    }
    // Sensor 1 of the shipped type on `recipe`, connected, its window active.
    void connect(int recipe) {
        useSensor(1, 0, recipe);
        ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
    }
    CVarnixMVXView* graphView() {
        CVarnixMVXView* v = window(1)->findChild<CVarnixMVXView*>("graphView");
        if (v) {
            v->repaint();
            uitest::processEvents();
        }
        return v;
    }
    // FIL, then MES, from the window's menu.
    void startFromTheMenu() {
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    }
    void stopFromTheMenu() {
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
        ASSERT_TRUE(waitFor([&] { return app.Link[1].Measuring.load() == 0 && window(1)->Document().MeasuringFlag == 0; },
                            20000));
    }
    std::size_t indexOf(const std::vector<std::string>& c, const std::string& cmd, std::size_t from = 0) {
        for (std::size_t i = from; i < c.size(); ++i)
            if (c[i] == cmd)
                return i;
        return c.size();
    }
    std::filesystem::path workingFolder_;
};

QRgb rgbOf(plat::ui::COLORREF c) { return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// A newly connected sensor's window is shown maximised: it fills the main
// window's client area, whatever the main window's size.
TEST_F(LiveWindows, NewSensorWindowFillsTheMainWindow) {
    program->Frame()->resize(1600, 1000);
    uitest::processEvents();
    ASSERT_NO_FATAL_FAILURE(connect(kShippedTrend));
    QMdiSubWindow* sub = window(1)->SubWindow();
    ASSERT_NE(sub, nullptr);
    uitest::processEvents();
    EXPECT_TRUE(sub->isMaximized());
    EXPECT_EQ(sub->geometry(), program->Frame()->MdiArea()->viewport()->rect());
}

TEST_F(LiveWindows, ShippedTrendRecipeDrawsALineForEachOfItsChannels) {
    ASSERT_NO_FATAL_FAILURE(connect(kShippedTrend));
    CChildFrame* w = window(1);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_EQ(d.MeasurementMode, 2);
    // Each channel's mass a little above the one before, so that no line
    // lies on another.
    std::vector<int> channels;
    for (int j = 0; j < 20; ++j)
        if (d.AppliedRecipe.channelOn[j])
            channels.push_back(j);
    ASSERT_GE(channels.size(), 2u);
    sim.withSensor(1, [&](sensorsim::SimSensor& s) {
        double current = 1e-10;
        for (int j : channels) {
            s.generator().peaks[d.AppliedRecipe.channelMass[j]].current = current;
            current *= 1.3;
        }
    });
    CVarnixMVXView* v = graphView();
    ASSERT_NE(v, nullptr);
    ASSERT_NO_FATAL_FAILURE(startFromTheMenu());
    ASSERT_TRUE(waitFor([&] { return d.RecordCount >= 10; }, 30000)) << d.RecordCount << " records";
    uitest::processEvents();

    // The colours in the graph; a channel's pen that the grid, the axes or the
    // T.P. line also use proves nothing and is left out.
    const QImage graph = v->GraphBitmap.convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> seen;
    for (int y = 0; y < graph.height(); ++y)
        for (int x = 0; x < graph.width(); ++x)
            seen.insert(graph.pixel(x, y) | 0xFF000000u);
    const view::DrawingObjects& g = view::Drawing();
    const std::set<QRgb> shared{rgbOf(g.BackgroundColor), rgbOf(g.GridColor), rgbOf(g.AxisPen.color),
                                rgbOf(g.ThinAxisPen.color), rgbOf(g.TrendPens[21].color)};
    int checked = 0;
    for (int j : channels) {
        const QRgb pen = rgbOf(g.TrendPens[j + 1].color) | 0xFF000000u;
        if (shared.count(pen | 0xFF000000u) || shared.count(pen & 0x00FFFFFFu))
            continue;
        ++checked;
        EXPECT_TRUE(seen.count(pen)) << "channel " << j + 1 << " (m/z " << d.AppliedRecipe.channelMass[j]
                                     << ") has no line";
    }
    EXPECT_GE(checked, 2) << seen.size() << " colours; pen 1 " << std::hex << g.TrendPens[1].color << " pen 2 "
                          << g.TrendPens[2].color << " grid " << g.GridColor << " axis " << g.AxisPen.color << " tp "
                          << g.TrendPens[21].color << " back " << g.BackgroundColor << " app ch1 " << app.TrendChannelColor[0];
    ASSERT_NO_FATAL_FAILURE(stopFromTheMenu());
}

TEST_F(LiveWindows, AnalogWindowSaysItMeasuresWhileItsSweepsAreSaved) {
    ASSERT_NO_FATAL_FAILURE(connect(kShippedAnalog));
    CChildFrame* w = window(1);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_EQ(d.MeasurementMode, 3);
    auto title = [&] { return w->windowTitle().toStdString(); };
    ASSERT_NO_FATAL_FAILURE(startFromTheMenu());
    // The first sweep is saved when the second begins.
    ASSERT_TRUE(waitFor([&] { return d.AnalogBlockCount >= 2 && !d.PathName().empty(); }, 90000))
        << d.AnalogBlockCount << " sweeps";
    uitest::processEvents();
    EXPECT_NE(title().find("-measuring-"), std::string::npos) << title();
    EXPECT_EQ(title().find("-connecting-"), std::string::npos) << title();
    EXPECT_NE(d.Title().find("-measuring-"), std::string::npos) << d.Title();
    ASSERT_NO_FATAL_FAILURE(stopFromTheMenu());
    uitest::processEvents();
    EXPECT_NE(title().find("-connecting-"), std::string::npos) << title();
}

// A degas of two minutes on the window's timers and the real clock: the
// operator looks at the panel a moment before pressing Start; the power
// rises every 18 s after the first 30 s, is switched off in the last 30 s,
// the unit returns to normal mode and the end is reported.
TEST_F(LiveWindows, ShortDegasRunsToItsEnd) {
    recipes::RecipeRecord& r = app.Recipe(kShippedDegas);
    r.degasHours = 0;
    r.degasMinutes = 2;
    r.degasMode = 1;
    r.degasMaxPower = 5;
    ASSERT_NO_FATAL_FAILURE(connect(kShippedDegas));
    CChildFrame* w = window(1);
    ASSERT_EQ(w->Document().MeasurementMode, 5);
    CVarnixMVXView* v = graphView();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->ControlsBuilt());
    waitFor([] { return false; }, 2500);
    sim.clearReceived();
    ASSERT_TRUE(uitest::click(v, view::IDC_DEGAS));
    ASSERT_TRUE(waitFor([&] { return boxShown("Degas Mode"); }, 150000)) << ::testing::PrintToString(sim.commands(1));

    const std::vector<std::string> c = sim.commands(1);
    const std::size_t dm1 = indexOf(c, "DM1");
    ASSERT_LT(dm1, c.size()) << ::testing::PrintToString(c);
    const std::size_t f1 = indexOf(c, "F1", dm1);
    ASSERT_LT(f1, c.size()) << ::testing::PrintToString(c);
    std::vector<std::string> steps;
    for (std::size_t i = f1; i < c.size(); ++i)
        if (c[i].rfind("DG", 0) == 0 && c[i] != "DG000" && (steps.empty() || steps.back() != c[i]))
            steps.push_back(c[i]);
    ASSERT_GE(steps.size(), 2u) << ::testing::PrintToString(c);
    EXPECT_EQ(steps[0], "DG001");
    EXPECT_EQ(steps[1], "DG002");
    const std::size_t off = indexOf(c, "DG000", f1);
    ASSERT_LT(off, c.size());
    const std::size_t dm0 = indexOf(c, "DM0", off);
    ASSERT_LT(dm0, c.size()) << ::testing::PrintToString(c);
    EXPECT_EQ(std::count(c.begin(), c.end(), "DM0"), 1);
    std::string text;
    for (const auto& b : boxes())
        if (b.caption == "Degas Mode")
            text = b.text;
    EXPECT_EQ(text, "Degassing ended normally.");
    EXPECT_FALSE(boxShown("Communication error"));
    EXPECT_EQ(v->GetDlgItemText(view::IDC_DEGAS), "Start");
}

}  // namespace
