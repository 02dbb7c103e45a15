// The sensor window's bars in a real frame: the five bars and their order,
// the Mode bar rule, showing and hiding all bars, the layout kept under
// "ToolBarState2", and the settings lock that greys menu items but leaves
// each bar button to its own rule.
#include <gtest/gtest.h>

#include <QAction>
#include <QMdiSubWindow>
#include <QToolBar>
#include <memory>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/frame_services.h"
#include "mainframe/main_frame.h"
#include "platform/core/registry_profile.h"
#include "platform/ui/frame.h"
#include "platform/ui/frame_extras.h"
#include "platform/ui/prompts.h"
#include "platform/ui/window_geometry.h"
#include "resources/mainframe_resources.h"
#include "sensorlink/sensor_link.h"
#include "sensorwindow/child_frame.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"
#include "view/varnix_view.h"
#include "view/view_mouse.h"

using namespace sensorwindow;

namespace {

// The main frame's lock: every command greyed wherever it is asked through
// the frame.
class LockingMainFrame : public plat::ui::MainFrame {
public:
    // One flag for the whole frame: CommandLocked ignores the command id, so setting this greys
    // whatever is asked through the frame, with no list of exempt commands.
    bool locked = false;
    bool CommandLocked(int) const override { return locked; }
};

// Gives each test its own application object, scripted prompts, settings profile and main frame.
// Windows are opened into that frame with open(), and tests then read bar visibility and button
// state from the real Qt objects.
class WindowBars : public ::testing::Test {
protected:
    // The order matters: the application is registered and has its profile before the frame
    // exists, so a window opened later finds both. The profile lies in a temporary directory,
    // which keeps bar layouts saved by a test out of the user's own settings.
    void SetUp() override {
        SetTheApp(&app);
        plat::ui::SetPromptBackend(&prompts);
        dir = testenv::makeTempDir("windowbars");
        profile = std::make_unique<plat::RegistryProfile>(dir + "/profile.ini");
        app.Profile = profile.get();
        main = std::make_unique<LockingMainFrame>();
        main->SetMenus(res::MainMenu(), {&res::SensorMenu()});
        main->resize(900, 600);
        main->show();
    }
    // The frame goes first, while the application and the prompt backend are still registered,
    // because its child windows may use both as they close. Deferred Qt deletions are flushed
    // before those two are withdrawn for the same reason.
    void TearDown() override {
        main.reset();
        uitest::flushDeletes();
        plat::ui::SetPromptBackend(nullptr);
        SetTheApp(nullptr);
    }

    // Opens a window on a document marked as loaded from a file, with empty links, so no sensor
    // connection is needed. The main frame keeps the window and callers must not delete the
    // returned pointer. Pending events are processed before returning so that the bars have been
    // laid out when a test looks at them.
    CChildFrame* open(int mode, int sensor = 1) {
        auto doc = std::make_unique<CVarnixMVXDoc>();
        doc->SensorNumber = sensor;
        doc->MeasurementMode = mode;
        doc->LoadedFromFileFlag = 1;
        doc->DataFileTitle = "S1_test.kzt";
        CChildFrame* f = CChildFrame::Open(*main, app, std::move(doc), {});
        uitest::processEvents();
        return f;
    }
    // The lock has two halves that must move together: SettingsLocked is what the windows' own
    // rules read, main->locked is what greys commands asked through the frame. Both refreshes are
    // needed because the tests read isEnabled() from the actions, which keep their old state until
    // updated.
    void lock(bool on) {
        app.SettingsLocked = on ? 1 : 0;
        main->locked = on;
        main->UpdateCommandUI();
        main->UpdateMenu();
    }
    // Gives null when the window lacks the bar. Most callers dereference the result at once, so a
    // wrong bar or button id ends the test run instead of failing one expectation.
    static QAction* button(CChildFrame* f, int barId, int id) {
        plat::ui::ToolBar* b = f->FindToolBar(barId);
        return b ? b->Button(id) : nullptr;
    }

    // Declared ahead of the profile and the frame, so it is destroyed after them.
    CVarnixMVXApp app;
    plat::ui::ScriptedBackend prompts;
    std::string dir;
    std::unique_ptr<plat::RegistryProfile> profile;
    std::unique_ptr<LockingMainFrame> main;
};

TEST_F(WindowBars, FiveBarsInDockingOrder) {
    // Without automatic measurement the Mode bar stays hidden, and the visibility loop below would
    // fail on its fifth id.
    app.AutoMesFlag = 1;
    CChildFrame* f = open(kTrend);
    ASSERT_TRUE(f);
    std::vector<std::string> names;
    // Qt returns direct children in the order of the frame's child list, so the names compared
    // below also check the order in which the bars were added. Restricting the search to direct
    // children leaves out toolbars nested inside other widgets.
    for (QToolBar* b : f->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
        names.push_back(b->windowTitle().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Display setting", "Recipe setting", "Sensor Control", "Tools",
                                               "Mode"}));
    for (int id : {IDR_DISPLAY_BAR, IDR_RECIPE_BAR, IDD_SENSOR_CONTROL, IDR_TOOLS_BAR, IDR_MODE_BAR})
        EXPECT_TRUE(f->IsControlBarVisible(id)) << id;
    ASSERT_TRUE(button(f, IDR_DISPLAY_BAR, ID_Y_AXIS_LINEAR));
    EXPECT_TRUE(button(f, IDR_DISPLAY_BAR, ID_Y_AXIS_LINEAR)->toolTip().contains("linear scale"));
}

// One row of the Mode bar rule: the two application settings it depends on and the visibility
// expected from them.
struct ModeBarCase {
    const char* name;
    int autoMes, communicationType;
    bool shown;
};

// Takes the whole WindowBars fixture and adds the row as parameter, so each row runs with a fresh
// frame and profile.
class ModeBar : public WindowBars, public ::testing::WithParamInterface<ModeBarCase> {};

// The rule is checked at opening and again after hiding and showing all bars, since ShowAllBars
// must apply it anew and not simply show every bar. With AutoMesFlag 1 and CommunicationType 1 the
// Mode bar is hidden both times, while the Tools bar does come back.
TEST_P(ModeBar, ShownOnlyUnderAutomaticMeasurementWithoutHostType) {
    app.AutoMesFlag = GetParam().autoMes;
    app.CommunicationType = GetParam().communicationType;
    CChildFrame* f = open(kTrend);
    EXPECT_EQ(f->IsControlBarVisible(IDR_MODE_BAR), GetParam().shown);
    f->HideAllBars();
    f->ShowAllBars();
    EXPECT_EQ(f->IsControlBarVisible(IDR_MODE_BAR), GetParam().shown);
    EXPECT_TRUE(f->IsControlBarVisible(IDR_TOOLS_BAR));
}

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ModeBar,
                         ::testing::Values(ModeBarCase{"Automatic", 1, 0, true},
                                           ModeBarCase{"Manual", 0, 0, false},
                                           ModeBarCase{"HostCommunicationType", 1, 1, false}),
                         [](const auto& i) { return std::string(i.param.name); });

// The least size follows the layout as the window is placed, not the idle
// pass; a cell smaller than the least size bounds it, and the window takes
// the cell.
TEST_F(WindowBars, SmallestSizeFollowsTheLayoutAndTheCell) {
    CChildFrame* f = open(kTrend);
    EXPECT_EQ(plat::ui::GetMinTrackSize(f), (plat::ui::Size{350, 320})) << "as opened";
    // The least size is taken for width and height separately, as the smaller of the layout's own
    // minimum and the cell. A graph-only window has a minimum of 100 x 100; in a cell of 88 x 240
    // the width is bounded to 88 and the height stays at 100.
    struct Case {
        const char* what;
        int graphOnly;
        QRect cell;
        plat::ui::Size least;
    } cases[] = {
        {"tiled, large cell", 0, QRect(0, 0, 600, 500), {350, 320}},
        {"tiled, small cell", 0, QRect(10, 20, 200, 150), {200, 150}},
        {"graph-only, large cell", 1, QRect(0, 0, 300, 300), {100, 100}},
        {"graph-only, small cell", 1, QRect(5, 5, 88, 240), {88, 100}},
    };
    for (const Case& c : cases) {
        // Both the application setting and the window's placement are switched before the window
        // is put in its cell, so the minimum in force is already the new layout's when the cell is
        // applied.
        app.GraphOnlyLayout = c.graphOnly;
        f->SetGraphOnlyPlacement(c.graphOnly != 0);
        f->PlaceInCell(c.cell);
        main->UpdateCommandUI();   // the idle pass changes nothing
        EXPECT_EQ(plat::ui::GetMinTrackSize(f), c.least) << c.what;
        EXPECT_EQ(f->SubWindow()->geometry(), c.cell) << c.what;
    }
    // No cell is given this time. The 88 x 100 left by the last case must not survive the change
    // of layout: the window returns to the full 350 x 320.
    app.GraphOnlyLayout = 0;
    f->SetGraphOnlyPlacement(false);
    EXPECT_EQ(plat::ui::GetMinTrackSize(f), (plat::ui::Size{350, 320})) << "back from the graph-only layout";
}

TEST_F(WindowBars, HideAndShowAll) {
    CChildFrame* f = open(kTrend);
    f->HideAllBars();
    for (int id : {IDR_DISPLAY_BAR, IDR_RECIPE_BAR, IDD_SENSOR_CONTROL, IDR_TOOLS_BAR, IDR_MODE_BAR})
        EXPECT_FALSE(f->IsControlBarVisible(id)) << id;
    // The Mode bar is left out of the second loop because its return depends on automatic
    // measurement, which this test does not switch on.
    f->ShowAllBars();
    for (int id : {IDR_DISPLAY_BAR, IDR_RECIPE_BAR, IDD_SENSOR_CONTROL, IDR_TOOLS_BAR})
        EXPECT_TRUE(f->IsControlBarVisible(id)) << id;
}

// DispEnable has a different value for sensors 1 and 2, and the two windows part accordingly after
// the same hide and show calls: sensor 1, with 0, keeps its Tools bar hidden, and sensor 2, with
// 1, gets it back.
TEST_F(WindowBars, GraphOnlyLayoutKeepsBarsOfWindowsItDoesNotShow) {
    app.GraphOnlyLayout = 1;
    app.Layout.DispEnable[1] = 0;
    app.Layout.DispEnable[2] = 1;
    CChildFrame* a = open(kTrend, 1);
    CChildFrame* b = open(kTrend, 2);
    a->HideAllBars();
    b->HideAllBars();
    a->ShowAllBars();
    b->ShowAllBars();
    EXPECT_FALSE(a->IsControlBarVisible(IDR_TOOLS_BAR));
    EXPECT_TRUE(b->IsControlBarVisible(IDR_TOOLS_BAR));
    b->HideAllBars();
    // The document's own flag is enough to keep the bars hidden, even though DispEnable[2] is
    // still 1 and the same window showed them a moment ago.
    b->Document().GraphOnlyFlag = 1;   // placed in the layout
    b->ShowAllBars();
    EXPECT_FALSE(b->IsControlBarVisible(IDR_TOOLS_BAR));
}

TEST_F(WindowBars, MenuTogglesABarAndTheLayoutIsRemembered) {
    CChildFrame* f = open(kTrend);
    // Check marks belong to the menu as last refreshed, so UpdateMenu has to run before each
    // reading of isChecked().
    main->UpdateMenu();
    ASSERT_TRUE(main->MenuAction(ID_VIEW_TOOLS_BAR));
    EXPECT_TRUE(main->MenuAction(ID_VIEW_TOOLS_BAR)->isChecked());
    EXPECT_TRUE(main->ClickMenu(ID_VIEW_TOOLS_BAR));
    EXPECT_FALSE(f->IsControlBarVisible(IDR_TOOLS_BAR));
    main->UpdateMenu();
    EXPECT_FALSE(main->MenuAction(ID_VIEW_TOOLS_BAR)->isChecked());
    EXPECT_TRUE(main->ClickMenu(ID_VIEW_DISPLAY_BAR));
    // What the window keeps when it closes, a new window takes.
    plat::ui::SaveBarLayout(*f, *profile, "Settings", "ToolBarState2");
    // The second window is for another sensor, which shows that the remembered layout is shared
    // and not kept per sensor. Two bars were hidden and two left shown, so neither a layout that
    // was ignored nor one that hides everything would pass.
    CChildFrame* g = open(kTrend, 2);
    EXPECT_FALSE(g->IsControlBarVisible(IDR_TOOLS_BAR));
    EXPECT_FALSE(g->IsControlBarVisible(IDR_DISPLAY_BAR));
    EXPECT_TRUE(g->IsControlBarVisible(IDR_RECIPE_BAR));
    EXPECT_TRUE(g->IsControlBarVisible(IDD_SENSOR_CONTROL));
}

TEST_F(WindowBars, LockGreysMenuItemsButButtonsKeepTheirRules) {
    CChildFrame* f = open(kTrend);
    // A rule that ignores the lock (as the Degas mode button's does).
    f->OnUpdateCommand(32824, [](plat::ui::CmdUI& ui) { ui.Enable(true); });
    // Run with the lock off only to refresh the buttons and menu, so that the states read next are
    // current and form the baseline for the locked half.
    lock(false);
    EXPECT_TRUE(button(f, IDR_DISPLAY_BAR, ID_Y_AXIS_LOG)->isEnabled());
    EXPECT_TRUE(button(f, IDR_TOOLS_BAR, ID_TOOLS_INTEGRATE)->isEnabled());
    EXPECT_TRUE(main->MenuAction(ID_VIEW_TOOLS_BAR)->isEnabled());
    lock(true);
    EXPECT_TRUE(button(f, IDR_DISPLAY_BAR, ID_Y_AXIS_LINEAR)->isEnabled());
    EXPECT_FALSE(button(f, IDR_DISPLAY_BAR, ID_Y_AXIS_LOG)->isEnabled());
    EXPECT_FALSE(button(f, IDR_TOOLS_BAR, ID_TOOLS_INTEGRATE)->isEnabled());
    EXPECT_TRUE(button(f, IDR_RECIPE_BAR, 32824)->isEnabled());
    // Items from different menus, bar toggles as well as baseline and filament commands, show that
    // the frame's lock does not depend on which command is asked.
    for (int id : {ID_VIEW_DISPLAY_BAR, ID_VIEW_TOOLS_BAR, ID_BASELINE_TREND, ID_FILAMENT_ON_OFF}) {
        ASSERT_TRUE(main->MenuAction(id)) << id;
        EXPECT_FALSE(main->MenuAction(id)->isEnabled()) << id;
    }
    EXPECT_FALSE(plat::ui::IsSystemCloseEnabled(f));
    // A click on the linear button works while locked.
    f->Document().YRanges.Log[0] = 1;
    // The axis was put on log scale just before because the linear command acts only on a change;
    // Log[0] falling from 1 to 0 proves that the click reached the handler.
    EXPECT_TRUE(f->FindToolBar(IDR_DISPLAY_BAR)->Click(ID_Y_AXIS_LINEAR));
    EXPECT_EQ(f->Document().YRanges.Log[0], 0);
    lock(false);
    EXPECT_TRUE(plat::ui::IsSystemCloseEnabled(f));
}

// Here the window pushes the state into the buttons, without any click. For the scale 1 checks log
// and 0 checks linear, and each call must also clear the other button.
TEST_F(WindowBars, ScaleAndModeButtonsCheckedFromTheWindow) {
    CChildFrame* f = open(kTrend);
    f->CheckYAxisScaleButtons(1);
    EXPECT_TRUE(button(f, IDR_DISPLAY_BAR, ID_Y_AXIS_LOG)->isChecked());
    EXPECT_FALSE(button(f, IDR_DISPLAY_BAR, ID_Y_AXIS_LINEAR)->isChecked());
    f->CheckYAxisScaleButtons(0);
    EXPECT_TRUE(button(f, IDR_DISPLAY_BAR, ID_Y_AXIS_LINEAR)->isChecked());
    EXPECT_FALSE(button(f, IDR_DISPLAY_BAR, ID_Y_AXIS_LOG)->isChecked());
    f->CheckModeButton(5);
    EXPECT_TRUE(button(f, IDR_RECIPE_BAR, 32824)->isChecked());
    f->CheckModeButton(2);
    EXPECT_TRUE(button(f, IDR_RECIPE_BAR, 32796)->isChecked());
    EXPECT_FALSE(button(f, IDR_RECIPE_BAR, 32824)->isChecked());
    // No mode button answers to 7, so the call leaves the earlier check on 32796 in place.
    f->CheckModeButton(7);
    EXPECT_TRUE(button(f, IDR_RECIPE_BAR, 32796)->isChecked());
}

TEST_F(WindowBars, ToolsOfATrendFileExcludeEachOther) {
    CChildFrame* f = open(kTrend);
    // One answer for each box: the first click on Integrate announces the start, the second the
    // stop. Background is available again only once Integrate has been switched off.
    prompts.PushAnswer(plat::ui::IDOK);
    prompts.PushAnswer(plat::ui::IDOK);
    EXPECT_TRUE(f->FindToolBar(IDR_TOOLS_BAR)->Click(ID_TOOLS_INTEGRATE));
    EXPECT_TRUE(button(f, IDR_TOOLS_BAR, ID_TOOLS_INTEGRATE)->isChecked());
    EXPECT_TRUE(f->FindToolBar(IDR_TOOLS_BAR)->Click(ID_TOOLS_INTEGRATE));
    EXPECT_FALSE(button(f, IDR_TOOLS_BAR, ID_TOOLS_INTEGRATE)->isChecked());
    EXPECT_TRUE(button(f, IDR_TOOLS_BAR, ID_TOOLS_BACKGROUND)->isEnabled());
}

// The protection stop window comes from the main frame's window factory.
struct ProtectFactory : mf::WindowFactory {
    // These fields keep the arguments of the latest call, and created tells a replacement from a
    // window that was merely reused. The reason starts at -1 so that a reason of 0 can be told
    // from no call at all.
    int created = 0;
    std::uint32_t lastMask = 0;
    int lastReason = -1;
    int lastSensor = 0;
    QWidget* CreateProtectMessage(QWidget* parent, int sensor, std::uint32_t gasMask, int reason) override {
        lastSensor = sensor;
        ++created;
        lastMask = gasMask;
        lastReason = reason;
        auto* w = new QWidget(parent, Qt::Tool);
        // Closing the window then deletes it through the event loop, which is why the tests flush
        // deletions before checking that it is gone.
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    }
};

TEST(ProtectMessage, OneWindowReplacedAndClosed) {
    CVarnixMVXApp app;
    SetTheApp(&app);
    ProtectFactory factory;
    // Deleted by hand near the end, while the application and the factory it refers to still
    // exist.
    auto* main = new CMainFrame(app);
    main->SetServices(nullptr, nullptr, &factory);
    ASSERT_TRUE(main->LoadFrame());
    auto doc = std::make_unique<CVarnixMVXDoc>();
    doc->SensorNumber = 3;
    doc->MeasurementMode = kTrend;
    doc->LoadedFromFileFlag = 1;
    CChildFrame* f = CChildFrame::Open(*main, app, std::move(doc), {});
    ASSERT_TRUE(f);
    f->ShowProtectMessage(0x5, 1);
    // A QPointer turns null when its widget is deleted. A plain pointer would dangle after the
    // replacement below and could not be tested.
    QPointer<QWidget> first = f->ProtectMessageWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    // A second message replaces the first window instead of updating it: the old one is deleted,
    // the factory is called again, and the last recorded mask is 0x2 rather than a union with the
    // earlier 0x5.
    f->ShowProtectMessage(0x2, 0);
    uitest::flushDeletes();
    EXPECT_FALSE(first);
    EXPECT_EQ(factory.created, 2);
    EXPECT_EQ(factory.lastMask, 0x2u);
    EXPECT_EQ(factory.lastReason, 0);
    EXPECT_EQ(factory.lastSensor, 3);
    ASSERT_TRUE(f->ProtectMessageWindow());
    f->CloseProtectMessage();
    uitest::flushDeletes();
    EXPECT_EQ(f->ProtectMessageWindow(), nullptr);
    f->CloseProtectMessage();   // nothing shown: nothing happens
    delete main;
    uitest::flushDeletes();
    SetTheApp(nullptr);
}

// The plain platform frame offers no window factory. Showing a message must then leave the window
// pointer null, and closing must accept that nothing is there.
TEST(ProtectMessage, NothingWithoutAFactoryWindow) {
    CVarnixMVXApp app;
    SetTheApp(&app);
    plat::ui::MainFrame main;
    auto doc = std::make_unique<CVarnixMVXDoc>();
    doc->SensorNumber = 1;
    CChildFrame* f = CChildFrame::Open(main, app, std::move(doc), {});
    ASSERT_TRUE(f);
    f->ShowProtectMessage(0x1, 1);
    EXPECT_EQ(f->ProtectMessageWindow(), nullptr);
    f->CloseProtectMessage();
    SetTheApp(nullptr);
}

TEST_F(WindowBars, OpenUnitMaintenanceGreysFilamentAndMeasurement) {
    CSensorLink link(app);   // never opened: the window only needs to be live
    auto doc = std::make_unique<CVarnixMVXDoc>();
    doc->SensorNumber = 4;
    doc->MeasurementMode = kTrend;
    CChildFrame::Links links;
    links.link = &link;
    CChildFrame* f = CChildFrame::Open(*main, app, std::move(doc), links);
    ASSERT_TRUE(f);
    // With the filament state at 1, filament and measurement commands are available and Unit
    // maintenance is not. Setting UnitMaintOpen afterwards greys the first two, so the change can
    // only come from that flag.
    Sequence(f->Document()).FilState = 1;
    EXPECT_TRUE(f->QueryCommand(ID_FILAMENT_ON_OFF).enabled);
    EXPECT_TRUE(f->QueryCommand(ID_MEASUREMENT_START_STOP).enabled);
    EXPECT_FALSE(f->QueryCommand(ID_UNIT_MAINTENANCE).enabled);
    WindowState(f->Document()).UnitMaintOpen = 1;
    EXPECT_FALSE(f->QueryCommand(ID_FILAMENT_ON_OFF).enabled);
    EXPECT_FALSE(f->QueryCommand(ID_MEASUREMENT_START_STOP).enabled);
    WindowState(f->Document()).UnitMaintOpen = 0;
    // Live: Local and Remote follow automatic measurement; the lock greys them.
    app.AutoMesFlag = 1;
    lock(false);
    EXPECT_TRUE(button(f, IDR_MODE_BAR, ID_LOCAL_MODE)->isEnabled());
    EXPECT_TRUE(button(f, IDR_MODE_BAR, ID_REMOTE_MODE)->isEnabled());
    lock(true);
    EXPECT_FALSE(button(f, IDR_MODE_BAR, ID_LOCAL_MODE)->isEnabled());
    EXPECT_FALSE(button(f, IDR_MODE_BAR, ID_REMOTE_MODE)->isEnabled());
    EXPECT_FALSE(f->QueryCommand(ID_FILAMENT_ON_OFF).enabled);
    lock(false);
    // The window holds a pointer to the local link, so it must be gone before this function
    // returns and destroys the link.
    f->DestroyWindow();
    uitest::flushDeletes();
}

}  // namespace
