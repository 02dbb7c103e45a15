// Frames, command routing, update rules, accelerators, menus, tool bars,
// status panes, bar state and documents.
#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <gtest/gtest.h>

#include "platform/core/registry_profile.h"
#include "platform/ui/frame.h"
#include "resources/sample_dialog.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

using namespace plat::ui;

namespace {

constexpr int IDD_SAMPLE_BAR = 9300;
constexpr int IDC_BAR_EDIT = 1301;
constexpr int ID_PANE_STATE = 59200;

constexpr int IDC_BAR_FIL = 1302;
constexpr int IDC_BAR_MES = 1303;

// Built on the first call and shared afterwards, so every bar made from it has the same ids and
// layout.
const DialogTemplate& barTemplate() {
    static const DialogTemplate t{IDD_SAMPLE_BAR, "Chamber", "MS Sans Serif", 8, 300, 26, ds::Child | ds::PixelUnits,
                                  {{IDC_BAR_EDIT, ControlKind::Edit, "", 4, 3, 120, 20, cs::TabStop},
                                   {IDC_BAR_FIL, ControlKind::CheckBox, "FIL", 130, 3, 50, 20, cs::TabStop},
                                   {IDC_BAR_MES, ControlKind::CheckBox, "MES", 190, 3, 50, 20, cs::TabStop}}};
    return t;
}

// The application end of command routing. It handles START, which SensorView handles too, and
// OPEN, which the view lacks; the counters show which of the two a command reached.
struct App : CommandTarget {
    App() {
        OnCommand(res::ID_SAMPLE_START, [this] { ++starts; });
        OnCommand(res::ID_SAMPLE_OPEN, [this] { ++opens; });
    }
    int starts = 0, opens = 0;
};

class SensorDoc : public Document {};

// A view with its own handlers and update rules. STOP is enabled by running, and the two view
// modes exclude each other because both are checked against the single value mode.
class SensorView : public View {
public:
    SensorView() {
        OnCommand(res::ID_SAMPLE_START, &SensorView::OnStart);
        OnCommand(res::ID_SAMPLE_STOP, &SensorView::OnStop);
        OnUpdateCommand(res::ID_SAMPLE_STOP, &SensorView::OnUpdateStop);
        // 0 means no mode, 1 scan, 2 trend. Choosing the current mode again turns it off: from 1,
        // trend gives 2 and trend once more gives 0.
        OnCommand(res::ID_SAMPLE_VIEW_SCAN, [this] { mode = mode == 1 ? 0 : 1; });
        OnCommand(res::ID_SAMPLE_VIEW_TREND, [this] { mode = mode == 2 ? 0 : 2; });
        OnUpdateCommand(res::ID_SAMPLE_VIEW_SCAN, [this](CmdUI& ui) { ui.SetCheck(mode == 1); });
        OnUpdateCommand(res::ID_SAMPLE_VIEW_TREND, [this](CmdUI& ui) { ui.SetCheck(mode == 2); });
    }
    int starts = 0, stops = 0, updates = 0, mode = 0;
    bool running = false;

    void OnUpdate(View*, LPARAM) override { ++updates; }

private:
    void OnStart() {
        ++starts;
        // Opens the way for STOP, whose rule reads this flag. OnStop leaves it set.
        running = true;
    }
    void OnStop() { ++stops; }
    void OnUpdateStop(CmdUI* ui) { ui->Enable(running); }
};

// Gives each test a shown main frame with menus and accelerators, an application target and one
// document. Tests open sensor windows as needed and then drive commands through the frame.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        res::RegisterSampleStrings();
        SetAppCommandTarget(&app);
        frame = new MainFrame();
        // The first table serves the frame without windows, the second the sensor windows, which
        // name it by its menu id.
        frame->SetMenus(res::SampleMenu(), {&res::SampleChildMenu()});
        // S and T are bare letters and could clash with typing; O needs Ctrl. The typing test
        // below depends on this difference.
        frame->SetAccelerators({{Qt::Key_S, acc::None, res::ID_SAMPLE_START},
                                {Qt::Key_T, acc::None, res::ID_SAMPLE_STOP},
                                {Qt::Key_O, acc::Ctrl, res::ID_SAMPLE_OPEN}});
        frame->resize(800, 600);
        frame->show();
    }
    void TearDown() override {
        // The frame goes first, while the application target and the document its views use still
        // exist. Deleting null does nothing, so a test that deletes the frame itself must set the
        // pointer to nullptr.
        delete frame;
        SetAppCommandTarget(nullptr);
    }
    // Opens a window on the shared document and returns its view, so the test can read the
    // counters. The frame takes the window over and deletes it in its own teardown.
    SensorView* openSensorWindow() {
        auto* child = new ChildFrame(res::IDR_SAMPLE_CHILD_MENU);
        auto* view = new SensorView();
        view->SetDocument(&doc);
        child->SetView(view);
        frame->AddChild(child);
        return view;
    }

    App app;
    SensorDoc doc;
    MainFrame* frame = nullptr;
};

}  // namespace

TEST_F(FrameTest, RoutingPicksTheViewsHandlerOverTheApplications) {
    EXPECT_TRUE(frame->ExecuteCommand(res::ID_SAMPLE_START));
    EXPECT_EQ(app.starts, 1);  // no window: the application handles it
    SensorView* view = openSensorWindow();
    EXPECT_TRUE(frame->ExecuteCommand(res::ID_SAMPLE_START));
    EXPECT_EQ(view->starts, 1);
    // Still 1 from the call made before the window existed: the command stopped at the view and
    // did not run twice.
    EXPECT_EQ(app.starts, 1);
    EXPECT_TRUE(frame->ExecuteCommand(res::ID_SAMPLE_OPEN));  // only the application has it
    EXPECT_EQ(app.opens, 1);
}

TEST_F(FrameTest, UpdateRuleDisablesTheCommandEverywhere) {
    SensorView* view = openSensorWindow();
    // Applies the update rules to the menu. The view starts with running false, so STOP must come
    // out disabled.
    frame->UpdateMenu();
    QAction* stop = frame->MenuAction(res::ID_SAMPLE_STOP);
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(frame->ClickMenu(res::ID_SAMPLE_STOP));
    // Nor by its accelerator.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_T);
    EXPECT_EQ(view->stops, 0);
    // Once the rule allows it, the same key runs it.
    QTest::keyClick(view, Qt::Key_S);
    EXPECT_EQ(view->starts, 1);
    // No UpdateMenu lies between the two keys, so the accelerator has to ask the rule at the
    // moment of the key press. S has just set running, and T now gets through.
    QTest::keyClick(view, Qt::Key_T);
    EXPECT_EQ(view->stops, 1);
    // Brings the menu item up to date with the rule before its state is read.
    frame->UpdateMenu();
    EXPECT_TRUE(stop->isEnabled());
}

TEST_F(FrameTest, CommandWithoutHandlerIsDisabled) {
    openSensorWindow();
    // Neither the view nor the application handles MARK, and there is no update rule for it. The
    // missing handler alone disables it.
    EXPECT_FALSE(frame->QueryCommand(res::ID_SAMPLE_MARK).enabled);
    EXPECT_FALSE(frame->ExecuteCommand(res::ID_SAMPLE_MARK));
}

TEST_F(FrameTest, TypingInAnEditNeverFiresASingleLetterCommand) {
    SensorView* view = openSensorWindow();
    DialogBar* bar = frame->AddDialogBar(barTemplate());
    auto* edit = qobject_cast<QLineEdit*>(bar->GetDlgItem(IDC_BAR_EDIT));
    ASSERT_TRUE(edit);
    // S is an accelerator for START, but with an edit as the target it has to arrive as text and
    // leave the view's counter at 0.
    QTest::keyClick(edit, Qt::Key_S);
    EXPECT_EQ(edit->text(), "s");
    EXPECT_EQ(view->starts, 0);
    QTest::keyClick(edit, Qt::Key_O, Qt::ControlModifier);  // a Ctrl accelerator still works
    EXPECT_EQ(app.opens, 1);
}

TEST_F(FrameTest, MenuBarFollowsTheActiveWindowType) {
    EXPECT_EQ(frame->CurrentMenuId(), res::IDR_SAMPLE_MENU);
    // START is found in the sensor window's menu and not in the frame's own, so the lookup gives
    // null while no window is open.
    EXPECT_EQ(frame->MenuAction(res::ID_SAMPLE_START), nullptr);
    openSensorWindow();
    EXPECT_EQ(frame->CurrentMenuId(), res::IDR_SAMPLE_CHILD_MENU);
    EXPECT_NE(frame->MenuAction(res::ID_SAMPLE_START), nullptr);
    frame->MDIGetActive()->DestroyWindow();
    // The window is deleted later, not inside DestroyWindow. First the pending deletes run, then
    // the events that let the menu bar follow.
    uitest::flushDeletes();
    uitest::processEvents();
    EXPECT_EQ(frame->MDIGetActive(), nullptr);
    EXPECT_EQ(frame->CurrentMenuId(), res::IDR_SAMPLE_MENU);
}

TEST_F(FrameTest, ExclusiveToolButtonsMayHaveNoneChecked) {
    openSensorWindow();
    ToolBar* bar = frame->AddToolBar(res::SampleToolBar());
    frame->UpdateCommandUI();
    EXPECT_FALSE(bar->IsChecked(res::ID_SAMPLE_VIEW_SCAN));
    EXPECT_FALSE(bar->IsChecked(res::ID_SAMPLE_VIEW_TREND));
    // No UpdateCommandUI stands between the trigger and the checks, so the buttons must follow the
    // new mode by themselves.
    bar->Button(res::ID_SAMPLE_VIEW_SCAN)->trigger();
    EXPECT_TRUE(bar->IsChecked(res::ID_SAMPLE_VIEW_SCAN));
    bar->Button(res::ID_SAMPLE_VIEW_TREND)->trigger();
    EXPECT_FALSE(bar->IsChecked(res::ID_SAMPLE_VIEW_SCAN));
    EXPECT_TRUE(bar->IsChecked(res::ID_SAMPLE_VIEW_TREND));
    bar->Button(res::ID_SAMPLE_VIEW_TREND)->trigger();  // off again: none checked
    EXPECT_FALSE(bar->IsChecked(res::ID_SAMPLE_VIEW_SCAN));
    EXPECT_FALSE(bar->IsChecked(res::ID_SAMPLE_VIEW_TREND));
    // Nothing has started the view, so running is false and the STOP rule disables the button just
    // as it does the menu item.
    EXPECT_FALSE(bar->Button(res::ID_SAMPLE_STOP)->isEnabled());
    EXPECT_EQ(bar->Button(res::ID_SAMPLE_START)->toolTip(), "Start");
}

TEST_F(FrameTest, StatusPanesByIdAndBarStateInTheProfile) {
    // The first pane has id 0 and is addressed by its index; the second is found through its id.
    StatusBar* sb = frame->CreateStatusBar({{0, 0, "Ready"}, {ID_PANE_STATE, 80, ""}});
    EXPECT_TRUE(sb->SetPaneTextById(ID_PANE_STATE, "Connected"));
    EXPECT_EQ(sb->GetPaneText(sb->CommandToIndex(ID_PANE_STATE)), "Connected");
    // An unknown id is refused, and the existing panes keep their texts.
    EXPECT_FALSE(sb->SetPaneTextById(4711, "x"));
    EXPECT_EQ(sb->GetPaneText(0), "Ready");

    frame->AddToolBar(res::SampleToolBar());
    frame->AddDialogBar(barTemplate());
    frame->ShowControlBar(res::IDR_SAMPLE_TOOLBAR, false);
    plat::RegistryProfile profile(testenv::makeTempDir("bars") + "profile.ini");
    frame->SaveBarState(profile, "BarState");
    // Both bars are switched to the opposite of what was saved. Loading must therefore change
    // both, and a load that did nothing would fail both checks.
    frame->ShowControlBar(res::IDR_SAMPLE_TOOLBAR, true);
    frame->ShowControlBar(IDD_SAMPLE_BAR, false);
    frame->LoadBarState(profile, "BarState");
    EXPECT_FALSE(frame->IsControlBarVisible(res::IDR_SAMPLE_TOOLBAR));
    EXPECT_TRUE(frame->IsControlBarVisible(IDD_SAMPLE_BAR));
}

TEST_F(FrameTest, DialogBarControlsReachTheFrameAndFollowUpdateRules) {
    int filClicks = 0;
    bool mesEnabled = false;
    frame->OnControlNotify(IDC_BAR_FIL, Notification::Clicked, [&](NotifyInfo&) { ++filClicks; });
    // The rule is in place before the bar is added, because the check after AddDialogBar expects
    // MES to be disabled without a separate update.
    frame->OnUpdateCommand(IDC_BAR_MES, [&](CmdUI& ui) { ui.Enable(mesEnabled); });
    DialogBar* bar = frame->AddDialogBar(barTemplate());
    EXPECT_FALSE(bar->IsDlgItemEnabled(IDC_BAR_MES));
    EXPECT_TRUE(bar->IsDlgItemEnabled(IDC_BAR_EDIT));  // no rule: left alone
    ASSERT_TRUE(uitest::click(bar, IDC_BAR_FIL));
    EXPECT_EQ(filClicks, 1);
    mesEnabled = true;
    // Changing the flag does nothing by itself; the rule reads it when the update runs.
    frame->UpdateCommandUI();
    EXPECT_TRUE(bar->IsDlgItemEnabled(IDC_BAR_MES));
}

TEST_F(FrameTest, MenuTextsAndDeletionsLast) {
    openSensorWindow();
    frame->SetMenuItemText(res::ID_SAMPLE_MARK, "Chamber S3");
    // The text and the deletion are kept by command id, apart from the menu bar now showing, which
    // is thrown away when the window closes.
    frame->DeleteMenuItem(res::ID_SAMPLE_STOP);
    EXPECT_EQ(frame->MenuAction(res::ID_SAMPLE_MARK)->text(), "Chamber S3");
    EXPECT_EQ(frame->MenuAction(res::ID_SAMPLE_STOP), nullptr);
    frame->MDIGetActive()->DestroyWindow();
    uitest::flushDeletes();
    uitest::processEvents();
    openSensorWindow();  // the menu bar is built again from the table
    EXPECT_EQ(frame->MenuAction(res::ID_SAMPLE_MARK)->text(), "Chamber S3");
    EXPECT_EQ(frame->MenuAction(res::ID_SAMPLE_STOP), nullptr);
}

TEST_F(FrameTest, DocumentUpdatesItsViewsAndTitlesItsWindow) {
    SensorView* first = openSensorWindow();
    SensorView* second = openSensorWindow();
    // The view passed in is the source of the change and is skipped, so first stays at 0 while
    // second gets its update.
    doc.UpdateAllViews(first);
    EXPECT_EQ(first->updates, 0);
    EXPECT_EQ(second->updates, 1);
    doc.SetModifiedFlag();
    EXPECT_TRUE(doc.IsModified());
    doc.SetTitle("Sensor1");
    EXPECT_EQ(first->GetParentFrame()->windowTitle(), "Sensor1");
}

// A frame deleted while shown, with the focus in one of its dialog bars: the
// bar's focus-loss notice during the deletion must not reach the frame's
// handlers, which are already gone.
TEST_F(FrameTest, DeletingAShownFrameWithFocusInABarRoutesNothing) {
    int focusLost = 0;
    frame->OnControlNotify(IDC_BAR_EDIT, Notification::KillFocus, [&](NotifyInfo&) { ++focusLost; });
    DialogBar* bar = frame->AddDialogBar(barTemplate());
    frame->activateWindow();
    QWidget* edit = bar->GetDlgItem(IDC_BAR_EDIT);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // Lets the focus change take effect. Without focus in the edit there would be no loss notice
    // during the deletion, and the check would prove nothing.
    uitest::processEvents();
    delete frame;
    // TearDown deletes this pointer as well, so it must be null by then.
    frame = nullptr;
    uitest::processEvents();
    EXPECT_EQ(focusLost, 0);
}

namespace {

// A window whose teardown passes events, as a sensor window's last exchange
// with its unit may.
class PumpingChild : public ChildFrame {
public:
    explicit PumpingChild(int menu) : ChildFrame(menu) {}
    // Runs before the ChildFrame part is destroyed and delivers whatever is queued at that point,
    // including events meant for the frame being torn down.
    ~PumpingChild() override { QCoreApplication::processEvents(); }
};

}  // namespace

// The frame's teardown deletes its windows one by one. A window's end
// queues the menu bar's follow-up on the frame, and a later window's
// teardown passes events: the follow-up must not reach the frame, which is
// no main frame any more by then. The frame's idle update neither.
TEST_F(FrameTest, WindowsEndingInsideTheFramesTeardownReachNothingOfIt) {
    // It takes more than one window: the end of the first queues the follow-up, and the destructor
    // of a later one delivers it.
    for (int i = 0; i < 3; ++i) {
        auto* child = new PumpingChild(res::IDR_SAMPLE_CHILD_MENU);
        auto* view = new SensorView();
        view->SetDocument(&doc);
        child->SetView(view);
        frame->AddChild(child);
    }
    uitest::processEvents();
    // Long enough for the idle update to be due while the windows go.
    QThread::msleep(250);
    delete frame;
    frame = nullptr;
    // Passes any events still left over. There is nothing to compare; the test passes if the
    // teardown and this call run through.
    uitest::processEvents();
}
