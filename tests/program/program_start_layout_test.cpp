// A measurement start leaves the windows where the operator put them. The
// shipped TVL100M on its Scan recipe, the PLC link on a shared PLC image
// set by the simulated PLC, and a generated Trend file open beside it:
// sensor 1's start, by its FIL and MES boxes in Local operation and by the
// plant (chamber ready) in Remote operation, keeps two tiled windows in
// their places with their sizes, keeps the Scan two-graph display on the
// legend list the operator chose, and keeps a window of the graph-only
// layout in its cell, captionless.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <string>

#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "plant/plc_interface.h"
#include "platform/ui/frame_extras.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/window_commands.h"
#include "tests/program/plc_image_program.h"
#include "tools/datagen/datagen.h"
#include "view/display_commands.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using sensorwindow::CChildFrame;

namespace {

constexpr int kShippedScan = 60;
// Sensor 1's words: the chamber pressure (in 0.01 Pa) and the valve.
constexpr int kPressure = 100, kValve = 101;
constexpr int kTile = 32849, kOnlyGraph = 32957;

enum class StartBy { Mes, Plant };

class StartLayout : public testsupport::PlcImageProgram {
protected:
    virtual StartBy startBy() const = 0;
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startOnImage("start-layout"));
        program->Frame()->resize(1200, 800);
        plant::PlcAddressMap map;
        map.Sensor[0].PressAddress = kPressure;
        map.Sensor[0].ValbeAddress = kValve;
        openLink(map);
        app.PlcFlag = 1;
        app.AutoMesFlag = byPlant() ? 1 : 0;
        app.ScanModePLCEnableFlag = 1;   // the plant takes Scan measurements
        // A data file to open beside the sensor's window (made before the
        // connect: the generator's document is one of sensor 1's).
        const std::string file = dir + "S1_231114_221320.kzt";
        ASSERT_TRUE(datagen::Save(*datagen::MakeTrendDocument(60), file));
        // The chamber not ready yet: 5.00 Pa, valve closed.
        set("set D100=500,0");
        useSensor(1, 0, kShippedScan);
        ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
        if (byPlant())
            ASSERT_NO_FATAL_FAILURE(switchToRemote());
        ASSERT_EQ(window(1)->Document().RemoteModeFlag, byPlant() ? 1 : 0);
        // The file opened as File > Open opens it.
        ASSERT_TRUE(services->OpenDataFile(file));
        window(1)->MDIActivate();
        uitest::processEvents();
    }
    bool byPlant() const { return startBy() == StartBy::Plant; }
    QMdiSubWindow* sub() { return window(1)->SubWindow(); }
    QMdiSubWindow* fileSub() {
        for (QMdiSubWindow* s : program->Frame()->MdiArea()->subWindowList())
            if (s != sub())
                return s;
        return nullptr;
    }
    // A click with the mouse on control `id` of sensor 1's window.
    void clickControl(int id) {
        auto* box = window(1)->findChild<QAbstractButton*>(QStringLiteral("ctrl_%1").arg(id));
        ASSERT_NE(box, nullptr) << id;
        // Its rule enables it at the frame's next idle update.
        ASSERT_TRUE(waitFor([&] { return box->isEnabled(); }, 10000)) << id << " stays grey";
        QTest::mouseClick(box, Qt::LeftButton);
    }
    // A click on the display bar's button of `id`.
    void clickDisplayButton(int id) {
        plat::ui::ToolBar* b = window(1)->FindToolBar(sensorwindow::IDR_DISPLAY_BAR);
        ASSERT_NE(b, nullptr);
        b->UpdateButtons();
        QWidget* button = b->Bar()->widgetForAction(b->Button(id));
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
        uitest::processEvents();
    }
    QTreeView* legend(int id) {
        return window(1)->GraphView()->findChild<QTreeView*>(QStringLiteral("ctrl_%1").arg(id));
    }
    // Sensor 1 starts, as the case says, and its start is acknowledged.
    void start() {
        CChildFrame* w = window(1);
        if (byPlant()) {
            set("set D100=100,1");   // 1.00 Pa, valve open: the chamber is ready
        } else {
            if (!w->FilChecked()) {
                ASSERT_NO_FATAL_FAILURE(clickControl(sensorwindow::IDC_FIL));
                // The switch-on settles on the program's clock.
                ASSERT_TRUE(runUntil([&] { return w->FilChecked() && !w->SwitchingOn(); }, 10));
            }
            ASSERT_NO_FATAL_FAILURE(clickControl(sensorwindow::IDC_MES));
        }
        ASSERT_TRUE(runUntil(
            [&] {
                return measuring() && w->Document().Title().find("-measuring-") != std::string::npos;
            },
            40))
            << "no start acknowledged: " << ::testing::PrintToString(sim.commands(1));
        // The views draw what the start left them.
        runUntil([] { return false; }, 1);
    }
};

class StartKeepsLayout : public StartLayout, public ::testing::WithParamInterface<StartBy> {
protected:
    StartBy startBy() const override { return GetParam(); }
};

class RestartByMes : public StartLayout {
protected:
    StartBy startBy() const override { return StartBy::Mes; }
};

// Window > Tile, the Scan display of two graphs with its numeric panel and
// the selection legend (list 2546, chosen by a click on the trend legend's
// heading): the start leaves both windows where Tile put them and the
// display on the selection legend.
TEST_P(StartKeepsLayout, TiledWindowsKeepTheirPlacesAndTheScanLegendItsList) {
    CVarnixMVXDoc& d = window(1)->Document();
    ASSERT_EQ(d.MeasurementMode, 1);
    if (!view::TwoGraphs(d))
        ASSERT_NO_FATAL_FAILURE(clickDisplayButton(view::ID_TWO_GRAPH_RATIO));
    if (!view::NumericDisplay(d, 0))
        ASSERT_NO_FATAL_FAILURE(clickDisplayButton(view::ID_NUMERIC_DISPLAY));
    ASSERT_TRUE(view::TwoGraphs(d));
    ASSERT_TRUE(view::NumericDisplay(d, 0));
    ASSERT_TRUE(program->Frame()->ExecuteCommand(kTile));
    uitest::processEvents();
    QMdiSubWindow* other = fileSub();
    ASSERT_NE(other, nullptr);
    const QRect tiled = sub()->geometry(), otherTiled = other->geometry();
    ASSERT_FALSE(sub()->isMaximized());
    ASSERT_LT(tiled.width(), program->Frame()->MdiArea()->viewport()->width()) << "Tile gave the window all the room";

    // The trend legend (2547) shows first; a click on its heading shows the
    // selection legend (2546).
    QTreeView* trendLegend = legend(view::IDC_LEGEND_TREND);
    QTreeView* selectLegend = legend(view::IDC_LEGEND_SELECT);
    ASSERT_NE(trendLegend, nullptr);
    ASSERT_NE(selectLegend, nullptr);
    ASSERT_TRUE(runUntil([&] { return trendLegend->isVisible(); }, 2)) << "the Scan display shows no legend";
    QHeaderView* heading = trendLegend->header();
    QTest::mouseClick(heading->viewport(), Qt::LeftButton, {},
                      QPoint(heading->sectionViewportPosition(0) + 5, heading->height() / 2));
    ASSERT_TRUE(runUntil([&] { return selectLegend->isVisible() && !trendLegend->isVisible(); }, 2))
        << "the heading's click did not show the selection legend";

    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_FALSE(sub()->isMaximized()) << "the start maximised the window";
    EXPECT_EQ(sub()->geometry(), tiled);
    EXPECT_EQ(other->geometry(), otherTiled);
    EXPECT_FALSE(other->isMaximized());
    EXPECT_TRUE(selectLegend->isVisible()) << "the start went back to the trend legend";
    EXPECT_FALSE(trendLegend->isVisible());
}

// "Only Graph" with sensor 1 in the right cell of two: the start leaves the
// window in that cell, captionless, in the graph-only layout.
TEST_P(StartKeepsLayout, AGraphOnlyWindowKeepsItsCell) {
    app.LoadGraphLayout();
    LayoutMatrix& L = app.Layout;
    L.X = 2;
    L.Y = 1;
    L.SensorX[1] = 2;
    L.SensorY[1] = 1;
    L.DispEnable[1] = 1;
    ASSERT_TRUE(program->Frame()->ExecuteCommand(kOnlyGraph));
    uitest::processEvents();
    ASSERT_EQ(app.GraphOnlyLayout, 1);
    const QSize area = program->Frame()->MdiArea()->viewport()->size();
    const QRect cell = sub()->geometry();
    ASSERT_EQ(cell.x(), area.width() / 2);
    ASSERT_EQ(cell.width(), area.width() / 2);
    ASSERT_TRUE(plat::ui::IsCaptionless(window(1)));

    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_FALSE(sub()->isMaximized()) << "the start maximised the window";
    EXPECT_EQ(sub()->geometry(), cell);
    EXPECT_TRUE(plat::ui::IsCaptionless(window(1)));
    EXPECT_EQ(window(1)->Document().GraphOnlyFlag, 1);
    EXPECT_EQ(app.GraphOnlyLayout, 1);
}

// A measurement of some records stopped by the MES box, the history bar
// moved back to an older record, and MES again: the new measurement's
// graph follows its newest records, both history bars at their end.
TEST_F(RestartByMes, ANewStartFollowsTheNewestRecordsAgain) {
    CChildFrame* w = window(1);
    CVarnixMVXDoc& d = w->Document();
    CVarnixMVXView* v = w->GraphView();
    ASSERT_NE(v, nullptr);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(runUntil([&] { return d.RecordCount >= 3; }, 60)) << d.RecordCount << " records";
    ASSERT_NO_FATAL_FAILURE(clickControl(sensorwindow::IDC_MES));
    ASSERT_TRUE(runUntil([&] { return stopped(); }, 20));
    runUntil([] { return false; }, 1);
    auto* bar = v->findChild<QScrollBar*>(QStringLiteral("ctrl_%1").arg(view::IDC_HISTORY_BAR));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isEnabled()) << "no records to go back to";
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    uitest::processEvents();
    ASSERT_LT(v->HistoryPos, view::kHistoryEnd) << "the bar did not move back";

    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(v->HistoryPos, view::kHistoryEnd);
    EXPECT_EQ(v->SecondHistoryPos, view::kHistoryEnd);
    EXPECT_EQ(bar->value(), view::kHistoryEnd);
}

INSTANTIATE_TEST_SUITE_P(, StartKeepsLayout, ::testing::Values(StartBy::Mes, StartBy::Plant),
                         [](const auto& info) { return info.param == StartBy::Mes ? "ByMes" : "ByThePlant"; });

}  // namespace
