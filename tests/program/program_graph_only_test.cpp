// The graph-only display in the program: with connected sensors against the
// simulated units, "Only Graph" (32957) puts each shown sensor's window into
// its cell without caption and bars, minimises one not to be shown, copies
// the common settings; a second 32957, "&Tile" or "&Cascade" restores them.
#include <gtest/gtest.h>

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QStatusBar>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/varnix_doc.h"
#include "mainframe/graph_layout_dialog.h"
#include "mainframe/main_frame.h"
#include "platform/core/ini_file.h"
#include "platform/ui/frame_extras.h"
#include "sensorwindow/child_frame.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "view/view_state.h"

namespace {

// This executable's screen is 1600 x 1000 pixels, without window frames:
// as large as the main window the shipped layout is tried on, so that a test
// sees a main window that grows past its screen.
const bool kScreenOfTheMainWindow = [] {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) == "offscreen")
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" CORVANE_SOURCE_DIR "/tests/program/screen_1600x1000.json", 1);
    return true;
}();

class GraphOnlyProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("graphonly", 1200, 800));
        app.LoadGraphLayout();
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypeCount = 1;
        connecttest::MakeScanRecipe(app.Recipe(60), 0, 1, 100);
        for (int n = 1; n <= 4; ++n) useSensor(n, 0, 60);
        loopbackAddresses();
        ASSERT_TRUE(startSimAndNetwork(4, 7));
        for (int n = 1; n <= 4; ++n) {
            services->ConnectSensor(n);
            ASSERT_NE(window(n), nullptr) << n;
        }
        LayoutMatrix& L = app.Layout;
        L.X = 2;
        L.Y = 1;
        L.SensorX[1] = 2;
        L.SensorY[1] = 1;
        L.SensorX[2] = 1;
        L.SensorY[2] = 1;
        L.DispEnable[1] = L.DispEnable[2] = 1;
        L.DispEnable[3] = L.DispEnable[4] = 0;
    }
    QMdiSubWindow* sub(int n) { return window(n)->SubWindow(); }
    void command(int id) {
        program->Frame()->ExecuteCommand(id);
        uitest::processEvents();
    }
};

TEST_F(GraphOnlyProgram, OnlyGraphPlacesTheWindowsAndEachWayBackRestoresThem) {
    using C = LayoutMatrix;
    app.Layout.CommonValue[C::COMMON_SET] = 1;
    app.Layout.CommonValue[C::H_SCALE] = 6;
    struct Case {
        const char* what;
        int leaveCommand;
    } cases[] = {{"Only Graph again", 32957}, {"Tile", 32849}, {"Cascade", 57650}};
    for (const Case& c : cases) {
        command(32957);
        ASSERT_EQ(app.GraphOnlyLayout, 1) << c.what;
        const QSize client = program->Frame()->findChild<QMdiArea*>()->viewport()->size();
        const int cellW = client.width() / 2;
        // One row: the cells fill the MDI area down to its bottom edge.
        const int cellH = client.height();
        for (int n : {1, 2}) {
            EXPECT_TRUE(plat::ui::IsCaptionless(window(n))) << c.what << n;
            EXPECT_EQ(window(n)->Document().GraphOnlyFlag, 1) << c.what << n;
            EXPECT_EQ(view::TwoGraphs(window(n)->Document()), 1);
            EXPECT_EQ(view::TimeSpanIndex(window(n)->Document()), 6) << "common settings copied";
            EXPECT_EQ(sub(n)->width(), cellW) << c.what << n;
            EXPECT_EQ(sub(n)->height(), cellH) << c.what << n;
            EXPECT_EQ(sub(n)->geometry().bottom() + 1, client.height()) << c.what << n;
        }
        EXPECT_EQ(sub(1)->x(), cellW) << "sensor 1 in column 2";
        EXPECT_EQ(sub(2)->x(), 0);
        EXPECT_EQ(sub(1)->y(), 0);
        EXPECT_TRUE(sub(3)->isMinimized()) << "DispEnable 0 is minimised";
        EXPECT_FALSE(plat::ui::IsCaptionless(window(3)));

        command(c.leaveCommand);
        EXPECT_EQ(app.GraphOnlyLayout, 0) << c.what;
        for (int n : {1, 2}) {
            EXPECT_FALSE(plat::ui::IsCaptionless(window(n))) << c.what << n;
            EXPECT_EQ(window(n)->Document().GraphOnlyFlag, 0) << c.what << n;
        }
    }
}

// "Only Grap&h Set": 2 x 2, sensor 1 dragged onto sensor 4's cell, OK
// writes the file, Yes puts the windows into their cells; 32957 restores.
// The documentation's picture of a dialog when CORVANE_SCREENSHOTS names a folder.
void snap(QDialog& d, const char* name) {
    const char* out = std::getenv("CORVANE_SCREENSHOTS");
    if (!out || !*out) return;
    uitest::processEvents();
    d.grab().save(QString::fromStdString(std::string(out) + "/" + name));
}

TEST_F(GraphOnlyProgram, SettingLayoutWritesTheFileAndOffersTheGraphOnlyDisplay) {
    CMainFrame* f = program->Frame();
    f->UpdateMenu();
    QAction* item = f->MenuAction(32955);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), "Only Grap&h Set");
    EXPECT_TRUE(item->isEnabled());
    bool ran = false;
    prompts.PushDialogAction([&](QDialog& q) {
        auto* d = dynamic_cast<mf::CDlgSetGraphLayout*>(&q);
        EXPECT_NE(d, nullptr);
        if (!d) return plat::ui::IDCANCEL;
        ran = true;
        EXPECT_EQ(d->windowTitle().toStdString(), "Setting Layout");
        d->SetDlgItemText(mf::IDC_MATRIX_X, "2");
        d->SetDlgItemText(mf::IDC_MATRIX_Y, "2");
        d->OnSetMatrix();
        const plat::ui::Rect from = d->LabelRect(1), to = d->LabelRect(4);
        d->OnLButtonDown({from.left + 3, from.top + 3});
        d->OnLButtonUp({to.left + 3, to.top + 3});
        snap(*d, "setting-layout.png");
        // "Layout Set" of the first sensor, cancelled: nothing changes.
        bool subShown = false;
        prompts.PushDialogAction([&](QDialog& sq) {
            subShown = dynamic_cast<mf::CDlgSetGraphLayoutSub*>(&sq) != nullptr;
            snap(sq, "layout-set.png");
            return plat::ui::IDCANCEL;
        });
        d->SetCurSel(mf::IDC_SENSOR_LIST, 0);
        d->OnSensorListDblClk();
        EXPECT_TRUE(subShown) << "a double click on the sensor list opens Layout Set";
        prompts.PushAnswer(plat::ui::IDYES);   // "Setting to display only the graph?"
        return plat::ui::IDOK;
    });
    item->trigger();
    uitest::processEvents();
    ASSERT_TRUE(ran);
    for (const auto& b : boxes()) EXPECT_EQ(b.caption, "Confirm") << b.text;
    EXPECT_TRUE(boxShown("Confirm"));
    const LayoutMatrix& L = app.Layout;
    EXPECT_EQ(L.X, 2);
    EXPECT_EQ(L.SensorX[1], 2);
    EXPECT_EQ(L.SensorY[1], 2);
    EXPECT_EQ(L.SensorX[4], 1);
    EXPECT_EQ(L.SensorY[4], 1);
    const plat::IniDocument ini = plat::IniDocument::load(app.SettingsFile("Graph_Layout.INI"));
    EXPECT_EQ(ini.getInt("SENSOR1", "X", 0), 2);
    ASSERT_EQ(app.GraphOnlyLayout, 1);
    QMdiArea* area = f->findChild<QMdiArea*>();
    const int cw = area->viewport()->width() / 2, ch = area->viewport()->height() / 2;
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(plat::ui::IsCaptionless(window(n))) << n;
        EXPECT_EQ(sub(n)->width(), cw) << n;
        EXPECT_EQ(sub(n)->height(), ch) << n;
        EXPECT_EQ(sub(n)->x(), (L.SensorX[std::size_t(n)] - 1) * cw) << n;
        EXPECT_EQ(sub(n)->y(), (L.SensorY[std::size_t(n)] - 1) * ch) << n;
    }
    // The second row ends at the area's bottom edge (less the remainder of
    // the division), with no empty strip below it.
    EXPECT_GE(sub(1)->geometry().bottom() + 1, area->viewport()->height() - 1);
    EXPECT_GT(sub(1)->y(), 0);
    command(32957);
    EXPECT_EQ(app.GraphOnlyLayout, 0);
    for (int n = 1; n <= 4; ++n) EXPECT_FALSE(plat::ui::IsCaptionless(window(n))) << n;
}

// "Setting Layout" with the mouse: sensor 1's label pressed, moved and
// released by real mouse events. A drop on sensor 2's cell swaps the two;
// a release outside the dialog ends the drag with the label back in its
// cell and the layout as it was.
TEST_F(GraphOnlyProgram, SettingLayoutLabelsFollowTheMouse) {
    struct Case {
        const char* what;
        bool outside;                    // released outside the dialog
        int column1, column2;            // afterwards, both in row 1
    } cases[] = {
        {"dropped on sensor 2's cell", false, 1, 2},
        {"released outside the dialog", true, 1, 2},
    };
    for (const Case& c : cases) {
        bool ran = false;
        prompts.PushDialogAction([&](QDialog& q) {
            auto* d = dynamic_cast<mf::CDlgSetGraphLayout*>(&q);
            if (!d) return plat::ui::IDCANCEL;
            ran = true;
            uitest::processEvents();
            QWidget* label = d->GetDlgItem(mf::IDC_SENSOR_LABEL_FIRST);
            QWidget* surface = d->Surface();
            const plat::ui::Rect home = d->LabelRect(1), other = d->LabelRect(2);
            const QPoint grab(4, 4);
            const QPoint start(home.left + grab.x(), home.top + grab.y());
            const QPoint target = c.outside ? QPoint(surface->width() + 40, surface->height() + 40)
                                            : QPoint(other.left + 6, other.top + 6);
            QTest::mousePress(label, Qt::LeftButton, {}, grab);
            QTest::mouseMove(surface, start + QPoint(0, 30));
            // The label follows the pointer while it is held.
            EXPECT_EQ(d->LabelRect(1).top, home.top + 30) << c.what;
            QTest::mouseMove(surface, target);
            QTest::mouseRelease(surface, Qt::LeftButton, {}, target);
            uitest::processEvents();
            EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << c.what << ": the drag kept the mouse";
            const int cellW = d->PreviewRect().Width() / 2;
            EXPECT_EQ(d->LabelRect(1).left, d->PreviewRect().left + (d->Layout.SensorX[1] - 1) * cellW)
                << c.what << ": the label rests in its cell";
            EXPECT_EQ(d->LabelRect(1).top, d->PreviewRect().top) << c.what;
            return plat::ui::IDOK;
        });
        prompts.PushAnswer(plat::ui::IDNO);   // "Setting to display only the graph?"
        program->Frame()->ExecuteCommand(32955);
        uitest::processEvents();
        ASSERT_TRUE(ran) << c.what;
        const LayoutMatrix& L = app.Layout;
        EXPECT_EQ(L.SensorX[1], c.column1) << c.what;
        EXPECT_EQ(L.SensorX[2], c.column2) << c.what;
        EXPECT_EQ(L.SensorY[1], 1) << c.what;
        EXPECT_EQ(L.SensorY[2], 1) << c.what;
    }
}

TEST_F(GraphOnlyProgram, MainMenuNamesTheScanTrendLayout) {
    CMainFrame* f = program->Frame();
    // The main menu shows once the sensor windows are closed.
    for (int n = 1; n <= 4; ++n)
        sub(n)->close();
    ASSERT_TRUE(waitFor([&] { return f->MdiArea()->subWindowList().isEmpty(); }));
    ASSERT_EQ(f->CurrentMenuId(), 128);
    f->UpdateMenu();
    QAction* item = f->MenuAction(32955);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), "Only TrendGrap&h Set(ScanMode)");
}

// A window that left its cell stops the re-arrangement on resize until the
// layout is rebuilt.
TEST_F(GraphOnlyProgram, ResizeRearrangesOnlyWhileEveryShownSensorIsPlaced) {
    command(32957);
    ASSERT_EQ(app.GraphOnlyLayout, 1);
    program->Frame()->resize(1000, 700);
    uitest::processEvents();
    const int cellW = program->Frame()->findChild<QMdiArea*>()->width() / 2;
    EXPECT_EQ(sub(1)->width(), cellW);
    window(2)->Document().GraphOnlyFlag = 0;
    program->Frame()->resize(1200, 800);
    uitest::processEvents();
    EXPECT_EQ(sub(1)->width(), cellW) << "not re-arranged";
}

// A stored grid so large that a cell is under one pixel, or a sensor's cell
// outside the stored grid, places no window: "Only Graph" tiles the windows
// first, and sensor 1 stays where tiling put it, inside the area.
TEST_F(GraphOnlyProgram, CellsUnderOnePixelOrOutsideTheGridGetNoWindow) {
    struct Case {
        const char* what;
        int gridX, gridY, column;
    } cases[] = {
        {"cells under one pixel", 1000, 1000, 2},
        {"column 3 of a 2 x 1 grid", 2, 1, 3},
        {"the largest column", 2, 1, 2147483647},
    };
    for (const Case& c : cases) {
        app.Layout.X = c.gridX;
        app.Layout.Y = c.gridY;
        app.Layout.SensorX[1] = c.column;
        command(32849);
        const QRect before = sub(1)->geometry();
        command(32957);
        EXPECT_EQ(app.GraphOnlyLayout, 1) << c.what;
        EXPECT_GT(sub(1)->width(), 0) << c.what;
        EXPECT_GT(sub(1)->height(), 0) << c.what;
        EXPECT_EQ(sub(1)->geometry(), before) << c.what;
        EXPECT_TRUE(program->Frame()->MdiArea()->viewport()->rect().contains(sub(1)->geometry())) << c.what;
        command(32849);
    }
}

// The shipped 8 x 4 grid on a 1600 x 1000 main window gives cells of about
// 200 x 230 pixels, less than a sensor window with its bars needs: each
// window still takes exactly its cell of the main window as it is, none
// covers a neighbour, and leaving the layout gives the windows their status
// line and least size back, at once and after the idle passes.
class ShippedGraphOnly : public testsupport::SimProgramFixture {
protected:
    QMdiSubWindow* sub(int n) { return window(n)->SubWindow(); }
    // The shipped folder and its layout, `sensors` connected on the shipped
    // Trend recipe, the main window 1600 x 1000 pixels, as large as its screen.
    void connectShipped(int sensors) {
        constexpr int kShippedTrend = 62;
        ASSERT_NO_FATAL_FAILURE(useShippedFolder("graphonly-shipped"));
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir, 1600, 1000));
        program->readPeakAlarmAndLayout();
        ASSERT_EQ(app.Layout.X, 8);
        ASSERT_EQ(app.Layout.Y, 4);
        for (int n = 1; n <= sensors; ++n) useSensor(n, 0, kShippedTrend);
        loopbackAddresses();
        ASSERT_TRUE(startSimAndNetwork(sensors, 7));
        for (int n = 1; n <= sensors; ++n) {
            services->ConnectSensor(n);
            ASSERT_NE(window(n), nullptr) << n;
        }
        uitest::processEvents();
    }
    QRect frameRect() { return program->Frame()->frameGeometry(); }
    QRect screenArea() { return program->Frame()->screen()->availableGeometry(); }
};

TEST_F(ShippedGraphOnly, EachWindowTakesExactlyItsCellOfTheEightByFourGrid) {
    constexpr int kSensors = 10;
    ASSERT_NO_FATAL_FAILURE(connectShipped(kSensors));
    const LayoutMatrix& L = app.Layout;
    const QSize normalLeast = sub(1)->minimumSize();
    ASSERT_EQ(normalLeast, QSize(350, 320));
    const QSize frameSize = program->Frame()->size();
    const QSize client = program->Frame()->MdiArea()->viewport()->size();
    program->Frame()->ExecuteCommand(32957);
    uitest::processEvents();
    ASSERT_EQ(app.GraphOnlyLayout, 1);
    EXPECT_EQ(program->Frame()->size(), frameSize) << "the main window keeps its size";
    const int cw = client.width() / 8, ch = client.height() / 4;
    ASSERT_GT(normalLeast.width(), cw) << "the cells are smaller than a window's least size";
    std::vector<QRect> placed;
    for (int n = 1; n <= kSensors; ++n) {
        const std::size_t u = std::size_t(n);
        const QRect cell((L.SensorX[u] - 1) * cw, (L.SensorY[u] - 1) * ch, cw, ch);
        EXPECT_EQ(sub(n)->geometry(), cell) << "sensor " << n;
        EXPECT_FALSE(window(n)->statusBar()->isVisible()) << "sensor " << n;
        placed.push_back(sub(n)->geometry());
    }
    for (std::size_t i = 0; i < placed.size(); ++i)
        for (std::size_t j = i + 1; j < placed.size(); ++j)
            EXPECT_FALSE(placed[i].intersects(placed[j])) << "sensors " << i + 1 << " and " << j + 1 << " overlap";

    program->Frame()->ExecuteCommand(32957);
    uitest::processEvents();
    ASSERT_EQ(app.GraphOnlyLayout, 0);
    // The windows are tiled again: each keeps the least size of the normal
    // layout, bounded by the tile it was put into.
    auto leastRestored = [&](const char* when) {
        for (int n = 1; n <= kSensors; ++n) {
            EXPECT_TRUE(window(n)->statusBar()->isVisible()) << when << " sensor " << n;
            EXPECT_EQ(sub(n)->minimumSize(), normalLeast.boundedTo(sub(n)->size())) << when << " sensor " << n;
        }
    };
    leastRestored("at once");
    QTest::qWait(600);   // the idle passes of the frames' bars
    leastRestored("after the idle passes");
}

// Six windows in the shipped grid's small cells: leaving "Only Graph" through
// the View menu draws every caption bar again at once, with its title and
// buttons, not as a plain strip until the window is clicked.
TEST_F(ShippedGraphOnly, LeavingOnlyGraphDrawsEveryCaptionBarAgain) {
    constexpr int kSensors = 6;
    ASSERT_NO_FATAL_FAILURE(connectShipped(kSensors));
    QAction* onlyGraph = nullptr;
    for (QAction* a : program->Frame()->menuBar()->findChildren<QAction*>())
        if (a->text() == "Only Graph") onlyGraph = a;
    ASSERT_NE(onlyGraph, nullptr);
    // Inside the frame's edges a bare caption bar is shaded from top to
    // bottom only: its title and buttons are what vary along a row.
    auto bareCaptions = [&] {
        std::vector<int> bare;
        for (int n = 1; n <= kSensors; ++n) {
            QMdiSubWindow* s = sub(n);
            QStyleOptionTitleBar opt;
            opt.initFrom(s);
            const int barHeight = s->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, s);
            // What the screen shows, not a fresh rendering of the window.
            QWidget* top = program->Frame();
            const QPoint at = s->mapTo(top, QPoint(6, 4));
            const QImage bar =
                top->screen()->grabWindow(top->winId(), at.x(), at.y(), s->width() - 12, std::max(barHeight - 8, 1)).toImage();
            int mostInARow = 0;
            for (int y = 0; y < bar.height(); ++y) {
                QSet<QRgb> colours;
                for (int x = 0; x < bar.width(); ++x)
                    colours.insert(bar.pixel(x, y));
                mostInARow = std::max(mostInARow, int(colours.size()));
            }
            if (mostInARow <= 2) bare.push_back(n);
        }
        return bare;
    };
    struct Case {
        const char* what;
        int leaveCommand;   // 0: "Only Graph" from the View menu again
    } cases[] = {{"Only Graph again", 0}, {"Tile", 32849}, {"Cascade", 57650}};
    for (const Case& c : cases) {
        onlyGraph->trigger();
        uitest::processEvents();
        ASSERT_EQ(app.GraphOnlyLayout, 1) << c.what;
        if (c.leaveCommand)
            program->Frame()->ExecuteCommand(c.leaveCommand);
        else
            onlyGraph->trigger();
        uitest::processEvents();
        ASSERT_EQ(app.GraphOnlyLayout, 0) << c.what;
        for (int n = 1; n <= kSensors; ++n) {
            EXPECT_TRUE(sub(n)->isVisible()) << c.what << " sensor " << n;
            EXPECT_TRUE(sub(n)->windowFlags().testFlag(Qt::WindowTitleHint)) << c.what << " sensor " << n;
            EXPECT_FALSE(sub(n)->windowFlags().testFlag(Qt::FramelessWindowHint)) << c.what << " sensor " << n;
            EXPECT_FALSE(sub(n)->windowTitle().isEmpty()) << c.what << " sensor " << n;
        }
        // Drawn once the windows' resizing has settled, without a click.
        (void)QTest::qWaitFor([&] { return bareCaptions().empty(); }, 5000);
        EXPECT_EQ(bareCaptions(), std::vector<int>{}) << c.what << ": sensors whose caption bar is a plain strip";
    }
}

// 8, 16 and 32 sensors: "Only Graph", back, and "Tile" from either layout
// leave the main window as large as it was, inside its screen, and each
// window exactly in its cell, also after the idle passes. Tile's cells fill
// the area: they lie inside it, cover no neighbour, and their areas add up
// to the area's.
class ManyWindowsGraphOnly : public ShippedGraphOnly, public ::testing::WithParamInterface<int> {};

TEST_P(ManyWindowsGraphOnly, TheMainWindowStaysOnItsScreenAndEachWindowInItsCell) {
    const int sensors = GetParam();
    ASSERT_NO_FATAL_FAILURE(connectShipped(sensors));
    ASSERT_TRUE(screenArea().contains(frameRect())) << "the main window starts on its screen";
    const QSize frameSize = program->Frame()->size();
    const LayoutMatrix& L = app.Layout;
    struct Step {
        const char* what;
        int command;
        bool graphOnly;
    } steps[] = {{"Only Graph", 32957, true}, {"Only Graph again", 32957, false}, {"Tile", 32849, false},
                 {"Only Graph from Tile", 32957, true}, {"Tile from Only Graph", 32849, false}};
    for (const Step& s : steps) {
        program->Frame()->ExecuteCommand(s.command);
        uitest::processEvents();
        ASSERT_EQ(app.GraphOnlyLayout != 0, s.graphOnly) << s.what;
        for (const char* when : {"at once", "after the idle passes"}) {
            if (std::string(when) != "at once") QTest::qWait(600);
            EXPECT_EQ(program->Frame()->size(), frameSize) << s.what << ", " << when;
            EXPECT_TRUE(screenArea().contains(frameRect())) << s.what << ", " << when;
            const QRect area = program->Frame()->MdiArea()->viewport()->rect();
            if (s.graphOnly) {
                const int cw = area.width() / 8, ch = area.height() / 4;
                for (int n = 1; n <= sensors; ++n) {
                    const std::size_t u = std::size_t(n);
                    const QRect cell((L.SensorX[u] - 1) * cw, (L.SensorY[u] - 1) * ch, cw, ch);
                    EXPECT_EQ(sub(n)->geometry(), cell) << s.what << ", " << when << ": sensor " << n;
                    EXPECT_TRUE(sub(n)->isVisible()) << s.what << ", " << when << ": sensor " << n;
                }
                continue;
            }
            long long covered = 0;
            for (int n = 1; n <= sensors; ++n) {
                const QRect g = sub(n)->geometry();
                EXPECT_TRUE(area.contains(g)) << s.what << ", " << when << ": sensor " << n;
                covered += (long long)g.width() * g.height();
                for (int m = n + 1; m <= sensors; ++m)
                    EXPECT_FALSE(g.intersects(sub(m)->geometry()))
                        << s.what << ", " << when << ": sensors " << n << " and " << m;
            }
            EXPECT_EQ(covered, (long long)area.width() * area.height()) << s.what << ", " << when;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sensors, ManyWindowsGraphOnly, ::testing::Values(8, 16, 32),
                         [](const auto& i) { return std::to_string(i.param) + "Windows"; });

}  // namespace
