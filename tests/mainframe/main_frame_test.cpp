// The main frame: menus by window type, bars and panes, the settings-lock
// rule, the private-message handlers and their dispatch to the right sensor,
// the PLC error window, the hand-over and the message windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QEventLoop>
#include <QTimer>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QUrl>
#include <QDropEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/ipc/local_channel.h"
#include "app/varnix_app.h"
#include "mainframe/main_frame.h"
#include "mainframe/private_messages.h"
#include "mainframe/sensor_setting_dialog.h"
#include "platform/core/registry_profile.h"
#include "platform/core/text_file.h"
#include "platform/ui/prompts.h"
#include "tests/mainframe/frame_menu.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

namespace {

// Records what the handlers asked of the sensor documents and windows.
class FakeSensors : public mf::SensorServices {
public:
    // Sensors that have a document. The frame asks through HasDocument before it passes a message
    // on, so a number left out of this set stands for a sensor without a window.
    std::set<int> withDocument;
    // The verdict that CheckDataReply gives: 0 lets the data through, -1 is a wrong sum, and 1
    // leads to a status check.
    int checkResult = 0;
    int sumResult = 0;
    // One entry for each call, in order. The tests compare the whole list, so a call too many or
    // in the wrong order fails as well.
    std::vector<std::string> calls;
    void rec(const std::string& s, int sensor) { calls.push_back(s + " " + std::to_string(sensor)); }

    bool HasDocument(int s) override { return withDocument.count(s) > 0; }
    // The flag becomes part of the recorded name: "check0" is a full check and "check1" one of the
    // sum only.
    int CheckDataReply(int s, int, int sumOnly) override {
        rec("check" + std::to_string(sumOnly), s);
        return checkResult;
    }
    int CheckReplySum(int s, int) override { rec("sum", s); return sumResult; }
    void ProcessReceivedData(int s) override { rec("process", s); }
    void ProcessDegasReply(int s) override { rec("degas", s); }
    // The fixed 1.5 comes back through CheckAutoStartByPressure, which records "autostart?" for
    // any other value. This shows that the frame hands on the converted pressure.
    float ConvertGaugeReply(int s) override { rec("gauge", s); return 1.5f; }
    void CheckAutoStartByPressure(int s, float p) override { rec(p == 1.5f ? "autostart" : "autostart?", s); }
    void SetCommandsSuspended(int s) override { rec("suspend", s); }
    void OnCommunicationError(int s, bool sum) override { rec(sum ? "commerr sum" : "commerr", s); }
    void OnDegasRefused(int s) override { rec("degas refused", s); }
    void OnDataRequestRefused(int s) override { rec("data refused", s); }
    void NoteLinkLost(int s) override { rec("link lost", s); }
    void CheckSensorStatus(int s) override { rec("status", s); }
    void CloseSensorWindow(int s) override { rec("close", s); }
    void ApplyMeasurementState(int s, bool run) override { rec(run ? "state 1" : "state 0", s); }
    void AbortMeasurementStart(int s, bool a) override { rec(a ? "abort 1" : "abort 0", s); }
};

class FakeAppServices : public mf::AppServices {
public:
    std::vector<std::string> opened;
    // Success every time, so an opened file also joins the recent files.
    bool OpenDocumentFile(const std::string& p) override { opened.push_back(p); return true; }
};

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the frame exists, so that a box raised while it is being built is recorded
        // and does not wait for a user.
        plat::ui::SetPromptBackend(&prompts);
        dir = testenv::makeTempDir("frame");
        app = std::make_unique<CVarnixMVXApp>();
        app->SetProgramFolder(dir);
        profile = std::make_unique<plat::RegistryProfile>(dir + "profile.ini");
        // The application and the frame hold plain pointers to the profile; the fixture owns it.
        app->Profile = profile.get();
        frame = std::make_unique<CMainFrame>(*app);
        frame->SetProfile(profile.get());
        // The services are handed over before LoadFrame builds the menus and bars.
        frame->SetServices(&sensors, &appServices, nullptr);
        ASSERT_TRUE(frame->LoadFrame());
    }
    void TearDown() override {
        // The frame goes first, while the prompt backend, the application and the services it uses
        // are still there.
        frame.reset();
        plat::ui::SetPromptBackend(nullptr);
    }
    // The handler has finished when this returns, so a test can look at its effects on the next
    // line.
    plat::ui::LRESULT send(plat::ui::UINT msg, plat::ui::WPARAM w, plat::ui::LPARAM l) {
        return frame->SendMessage(msg, w, l);
    }
    std::vector<plat::ui::PromptRecord> boxes() {
        std::vector<plat::ui::PromptRecord> out;
        for (auto& r : prompts.Records())
            if (r.kind == plat::ui::PromptRecord::Kind::Box)
                out.push_back(r);
        return out;
    }

    // The frame is declared last. Members are destroyed in reverse order, so it goes before
    // everything it points to, even when a test never reaches TearDown.
    plat::ui::ScriptedBackend prompts;
    std::string dir;
    std::unique_ptr<CVarnixMVXApp> app;
    std::unique_ptr<plat::RegistryProfile> profile;
    FakeSensors sensors;
    FakeAppServices appServices;
    std::unique_ptr<CMainFrame> frame;
};

// Message windows of a kind that are on the screen.
template <class W>
int visibleWindows() {
    int n = 0;
    // The list also holds hidden windows and those waiting to be deleted, so being visible is the
    // test for being on the screen.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<W*>(w) && w->isVisible())
            ++n;
    return n;
}

bool contains(const std::vector<unsigned>& v, unsigned id) { return std::find(v.begin(), v.end(), id) != v.end(); }

}  // namespace

TEST_F(MainFrameTest, MenuFollowsTheWindowType) {
    EXPECT_EQ(frame->CurrentMenuId(), 128);
    auto ids = frame->CollectMenuIds();
    EXPECT_TRUE(contains(ids, 32806));   // Com IP Address: main menu only
    EXPECT_FALSE(contains(ids, 57650));  // Cascade: sensor windows only
    EXPECT_EQ(ids.front(), 57601u);      // depth first, File first
    frametest::showMenuWithWindows(*frame, true);
    EXPECT_EQ(frame->CurrentMenuId(), 129);
    ids = frame->CollectMenuIds();
    EXPECT_TRUE(contains(ids, 57650));
    EXPECT_TRUE(contains(ids, 32857));
    EXPECT_FALSE(contains(ids, 32806));
    // Removing is by command id and acts on the menu that is shown.
    frame->RemoveMenuCommand(57650);
    EXPECT_FALSE(contains(frame->CollectMenuIds(), 57650));

    // Opening and closing a document window switches the menus.
    frametest::showMenuWithWindows(*frame, false);
    QMdiSubWindow* child = frame->MdiArea()->addSubWindow(new QWidget);
    child->show();
    frame->UpdateMenuForWindows();
    EXPECT_EQ(frame->CurrentMenuId(), 129);
    // The area lets go of the window without deleting it, so the test must do that. The window has
    // to be out of the list before the menu is chosen again.
    frame->MdiArea()->removeSubWindow(child);
    delete child;
    frame->UpdateMenuForWindows();
    EXPECT_EQ(frame->CurrentMenuId(), 128);
}

TEST_F(MainFrameTest, DoubleClickOnTheMenuBarTogglesAllBars) {
    frame->show();
    // The event is built by hand and delivered at once. sendEvent does not take ownership, so the
    // same object serves for both double clicks.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(frame->MenuBarWidget(), &dbl);
    EXPECT_EQ(frame->m_bAllBarsShown, 0);
    QApplication::sendEvent(frame->MenuBarWidget(), &dbl);
    EXPECT_EQ(frame->m_bAllBarsShown, 1);
}

TEST_F(MainFrameTest, BarsPanesAndMinimumSize) {
    EXPECT_EQ(frame->PaneText(59143), "                 ");  // no host data link
    EXPECT_EQ(frame->ToolBar()->windowTitle().toStdString(), "File");
    EXPECT_EQ(frame->SensorBar()->windowTitle().toStdString(), "Sensor connection");
    // One button for each of the 32 sensors, and three further actions.
    EXPECT_EQ(frame->SensorBar()->actions().size(), 32 + 1 + 2);
    EXPECT_EQ(frame->minimumSize(), QSize(470, 380));
    // Sensor s has button 2548 + s on the chamber bar, so 2549 is sensor 1 and 2571 is sensor 23.
    // The captions are compared with their capitals as they are.
    EXPECT_EQ(frame->ChamberBar()->GetDlgItemText(2549), "CH01");
    EXPECT_EQ(frame->ChamberBar()->GetDlgItemText(2571), "Ch23");

    // Only 0 and 1 have a text. Any other state blanks the pane with a run of spaces, which is not
    // an empty string.
    struct { plat::ui::WPARAM state; const char* text; } cases[] = {
        {1, "TAVIK CONNECTED"}, {0, "TAVIK UNCONNECTED"}, {2, "                 "}, {7, "                 "}};
    for (auto& c : cases) {
        send(mf::WM_HOSTLINK_STATE, c.state, 0);
        EXPECT_EQ(frame->PaneText(59143), c.text);
    }
}

TEST_F(MainFrameTest, AllBarsHideShowAndChamberBarSwitch) {
    frame->show();
    frame->OnShowAllBars();
    EXPECT_EQ(frame->m_bAllBarsShown, 1);
    frame->OnHideAllBars();
    EXPECT_EQ(frame->m_bAllBarsShown, 0);
    EXPECT_FALSE(frame->ToolBar()->isVisible());
    EXPECT_FALSE(frame->m_wndStatusBar->isVisible());
    frame->OnShowAllBars();
    frame->ShowChamberBar();
    // 1 means that the chamber bar has taken the place of the sensor bar; 0 is the sensor bar.
    // Only one of them is visible at a time.
    EXPECT_EQ(frame->m_nSensorBarInUse, 1);
    EXPECT_FALSE(frame->SensorBar()->isVisible());
    EXPECT_TRUE(frame->ChamberBarHolder()->isVisible());
    uitest::click(frame->ChamberBar(), 2581);  // "CH"
    EXPECT_EQ(frame->m_nSensorBarInUse, 0);
    EXPECT_TRUE(frame->SensorBar()->isVisible());
}

TEST_F(MainFrameTest, SettingsLockGreysAllButPasswordAndAbout) {
    int ran = 0;
    // The steps 1, 10 and 100 let one number tell which commands ran. 11 means that 32771 ran
    // once, before the lock, and About once under it, while Open was refused.
    frame->SetCommand(32771, [&] { ++ran; });
    frame->SetCommand(57664, [&] { ran += 10; });
    frame->SetCommand(57601, [&] { ran += 100; });
    EXPECT_TRUE(frame->RunCommand(32771));
    app->SettingsLocked = 1;
    // Only the password and About commands stay enabled; both are in the menus.
    int exemptSeen = 0;
    // Goes through the real menu, so an item added later is held to the same rule.
    for (unsigned id : frame->CollectMenuIds()) {
        const bool exempt = id == 32923 || id == 57664;
        exemptSeen += exempt;
        EXPECT_EQ(frame->CommandState(int(id)).enabled, exempt) << id;
    }
    // Without this count the loop would also pass if the menu held neither of the two exempt
    // commands.
    EXPECT_EQ(exemptSeen, 2);
    EXPECT_FALSE(frame->RunCommand(32771));
    EXPECT_FALSE(frame->RunCommand(57601));  // Open, also on the tool bar
    EXPECT_TRUE(frame->RunCommand(57664));
    // The two buttons of the bars are not in the loop above. The lock treats them differently:
    // 32954 is greyed.
    EXPECT_TRUE(frame->CommandState(32960).enabled);  // the graph-only button stays usable
    EXPECT_FALSE(frame->CommandState(32954).enabled);
    EXPECT_EQ(ran, 11);
    app->SettingsLocked = 0;
    EXPECT_TRUE(frame->RunCommand(57601));
}

TEST_F(MainFrameTest, PasswordCommandStoresTheDialogsLockStateWhateverEndedIt) {
    // Takes the place of the dialog: it gets the current lock state and returns the new one, here
    // the opposite. Two runs therefore lock and unlock.
    frame->SetPasswordDialog([](bool locked) { return !locked; });
    EXPECT_TRUE(frame->RunCommand(32923));
    EXPECT_EQ(app->SettingsLocked, 1);
    // The item is already grey although the test made no update call after the command.
    EXPECT_FALSE(frame->Action(57601)->isEnabled());
    EXPECT_TRUE(frame->RunCommand(32923));
    EXPECT_EQ(app->SettingsLocked, 0);
}

TEST_F(MainFrameTest, DataReplyGoesToTheRightDocumentOrWindow) {
    sensors.withDocument = {3};
    // The message carries the sensor in its first parameter and the length of the reply in its
    // second. Length 0 is a failure and is not checked at all. Otherwise the result of the check
    // decides: -1 is a sum error, 1 asks for the sensor's status, and 0 goes on to processing.
    struct Case {
        plat::ui::LPARAM length;
        int check;
        std::vector<std::string> calls;
        int busyAfter;
    } cases[] = {
        {0, 0, {"commerr 3"}, 0},
        {146, -1, {"check0 3", "commerr sum 3"}, 0},
        {146, 1, {"check0 3", "status 3"}, 0},
        {146, 0, {"check0 3", "process 3"}, 1},  // the processor clears it
    };
    for (auto& c : cases) {
        sensors.calls.clear();
        sensors.checkResult = c.check;
        // Set before each case, to show who clears it. In the first three the frame does; in the
        // last it stays 1 for the processor.
        app->Link[3].DataRequestBusy = 1;
        send(mf::WM_SENSOR_DD_REPLY, 3, c.length);
        EXPECT_EQ(sensors.calls, c.calls);
        EXPECT_EQ(app->Link[3].DataRequestBusy.load(), c.busyAfter);
    }
    // A sensor without a document (disconnected meanwhile): dropped.
    sensors.calls.clear();
    app->Link[4].DataRequestBusy = 1;
    send(mf::WM_SENSOR_DD_REPLY, 4, 146);
    send(mf::WM_SENSOR_DG_REPLY, 4, 0);
    send(mf::WM_SENSOR_AN_REPLY, 4, 0);
    send(mf::WM_SENSOR_STSP_DONE, 4, 1);
    send(mf::WM_SENSOR_ST_FAILED, 4, 0);
    // Sensor numbers outside 1 to 32 are dropped before anything is done with them.
    send(mf::WM_SENSOR_DD_REPLY, 0, 146);
    send(mf::WM_SENSOR_DD_REPLY, 99, 146);
    EXPECT_TRUE(sensors.calls.empty());
    // Still busy: a dropped message leaves the link's state alone as well.
    EXPECT_EQ(app->Link[4].DataRequestBusy.load(), 1);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(MainFrameTest, DegasAndGaugeReplies) {
    sensors.withDocument = {5};
    sensors.sumResult = 0;
    send(mf::WM_SENSOR_DG_REPLY, 5, 40);
    send(mf::WM_SENSOR_AN_REPLY, 5, 40);
    // Both replies have their sum checked first. The gauge reply is then converted, and its
    // pressure goes to the automatic start.
    EXPECT_EQ(sensors.calls, (std::vector<std::string>{"sum 5", "degas 5", "sum 5", "gauge 5", "autostart 5"}));
    sensors.calls.clear();
    // From here every sum is wrong. The gauge reply fails at the sum, while the degas reply of
    // length 0 fails without a check, so it records no "sum".
    sensors.sumResult = -1;
    app->Link[5].GaugeBusy = 1;
    app->Link[5].DataRequestBusy = 1;
    send(mf::WM_SENSOR_AN_REPLY, 5, 40);
    send(mf::WM_SENSOR_DG_REPLY, 5, 0);
    EXPECT_EQ(sensors.calls, (std::vector<std::string>{"sum 5", "commerr sum 5", "commerr 5"}));
    // Each failure must clear the busy flag of its own request.
    EXPECT_EQ(app->Link[5].GaugeBusy.load(), 0);
    EXPECT_EQ(app->Link[5].DataRequestBusy.load(), 0);
    // A power step the unit refused: an answer, no communication error.
    sensors.calls.clear();
    app->Link[5].DataRequestBusy = 1;
    // The refusal travels in place of the length, so it has to be told apart from a real length
    // before the sum is checked.
    send(mf::WM_SENSOR_DG_REPLY, 5, mf::kDegasStepRefused);
    EXPECT_EQ(sensors.calls, (std::vector<std::string>{"degas refused 5"}));
    EXPECT_EQ(app->Link[5].DataRequestBusy.load(), 0);
}

TEST_F(MainFrameTest, StartStopFailuresShowTheirBoxAndLogLine) {
    sensors.withDocument = {2};
    app->QLogFlag = 1;
    std::string log = dir + "Q_S2.TXT";
    // The path goes into an array of fixed size, so it is copied with a bound.
    std::snprintf(app->CommLogPath[2], sizeof app->CommLogPath[2], "%s", log.c_str());

    app->Link[2].StopFailed = 1;
    send(mf::WM_SENSOR_STSP_DONE, 2, 0);
    send(mf::WM_SENSOR_ST_FAILED, 2, 0);
    // The first message gives only "state 0"; the failed start gives the other two, with commands
    // suspended before the start is taken back.
    EXPECT_EQ(sensors.calls, (std::vector<std::string>{"state 0 2", "suspend 2", "abort 0 2"}));
    // Each handler is a step of sensor 2: a unit whose measuring the gate
    // cannot weigh here counts as held, so its box opens once the step has
    // returned, on a later pass of the event loop.
    EXPECT_TRUE(boxes().empty());
    // Several passes, because one box may open a pass later than the other.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    auto b = boxes();
    // The boxes keep the order in which the failures arrived: stop first, then start.
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].caption, "Communication error");
    EXPECT_EQ(b[0].text, "The communication error occurred in the SP command. Stop measurement.");
    EXPECT_EQ(b[1].text, "The communication error occurred in the ST command. Stop measurement.");
    auto lines = plat::readLines(log);
    ASSERT_TRUE(lines);
    // Each failure writes its text and then an empty line, so two failures make at least four
    // lines.
    ASSERT_GE(lines->size(), 4u);
    EXPECT_EQ((*lines)[0], "<CommError> The communication error occurred in the SP command. Stop measurement.");
    EXPECT_EQ((*lines)[1], "");

    // Without the SP failure only the state changes.
    sensors.calls.clear();
    app->Link[2].StopFailed = 0;
    send(mf::WM_SENSOR_STSP_DONE, 2, 1);
    // The second parameter is now 1, so the sensor is marked as measuring. The earlier 0 marked it
    // as stopped.
    EXPECT_EQ(sensors.calls, (std::vector<std::string>{"state 1 2"}));

    // A start nobody answered is a lost link as well.
    sensors.calls.clear();
    send(mf::WM_SENSOR_ST_FAILED, 2, mf::kStartUnanswered);
    // The lost link is noted between suspending and taking back the start. A start that failed
    // otherwise, as above, has no such entry.
    EXPECT_EQ(sensors.calls, (std::vector<std::string>{"suspend 2", "link lost 2", "abort 0 2"}));
}

// A data request the unit refused: an answer, no communication error.
TEST_F(MainFrameTest, RefusedDataRequestEndsTheRunAsRefused) {
    sensors.withDocument = {3};
    app->Link[3].DataRequestBusy = 1;
    send(mf::WM_SENSOR_DD_REPLY, 3, mf::kDataRequestRefused);
    // No "check" comes before it, and no "commerr": the content of a refusal is not examined.
    EXPECT_EQ(sensors.calls, (std::vector<std::string>{"data refused 3"}));
    EXPECT_EQ(app->Link[3].DataRequestBusy.load(), 0);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(MainFrameTest, PlcLinkLostShowsOneWindowAndRestoredRemovesIt) {
    app->PlcFlag = 1;
    send(mf::WM_PLC_LINK_LOST, 0, 0);
    ASSERT_TRUE(frame->m_pPlcErrorMsg);
    EXPECT_EQ(frame->m_pPlcErrorMsg->MessageText(), "Connection with PLC is not established.");
    EXPECT_EQ(frame->PlcLinkLost.load(), 1);
    // A second loss must keep this window, so the address is remembered for the comparison.
    auto* first = frame->m_pPlcErrorMsg.data();
    send(mf::WM_PLC_LINK_LOST, 0, 0);
    EXPECT_EQ(frame->m_pPlcErrorMsg.data(), first);
    send(mf::WM_PLC_LINK_RESTORED, 0, 0);
    // The window pointer is empty again once the link is back, so a later loss can open a new
    // window.
    EXPECT_FALSE(frame->m_pPlcErrorMsg);
    EXPECT_EQ(frame->PlcLinkLost.load(), 0);

    app->CCLinkFlg = 1;
    send(mf::WM_PLC_LINK_LOST, 0, 0);
    // With CCLinkFlg set the loss is still noted, but no window opens for it.
    EXPECT_EQ(frame->PlcLinkLost.load(), 1);
    EXPECT_FALSE(frame->m_pPlcErrorMsg);

    app->CCLinkFlg = 0;
    app->OPC_Server_Flg = 1;
    // The OPC setting only changes the text of the same window.
    frame->ShowPlcError(true);
    ASSERT_TRUE(frame->m_pPlcErrorMsg);
    EXPECT_EQ(frame->m_pPlcErrorMsg->MessageText(), "OPC Error");
}

TEST_F(MainFrameTest, HandOverOpensOnlyAnExistingRegularFile) {
    std::string file = dir + "run.kzs";
    std::ofstream(file) << "x";
    // The return value is false even though the file is opened, so it says nothing about success.
    EXPECT_FALSE(frame->OnCopyData(*ipc::makeHandOverBuffer(file)));
    EXPECT_EQ(appServices.opened, std::vector<std::string>{file});
    // None of these may reach the services: an empty name, a folder, a file that does not exist,
    // and raw data longer than a hand-over buffer.
    frame->OnCopyData(*ipc::makeHandOverBuffer(""));
    frame->OnCopyData(*ipc::makeHandOverBuffer(dir));
    frame->OnCopyData(*ipc::makeHandOverBuffer(dir + "missing.kzs"));
    frame->OnCopyData(std::string(400, 'a'));  // longer than the buffer
    EXPECT_EQ(appServices.opened.size(), 1u);
    {
        // The object's existence is enough; it is never shown. It lives only in this block, so the
        // refusal ends with it.
        CDlgStartUp open(*app);  // a "Sensor Setting" window exists
        frame->OnCopyData(*ipc::makeHandOverBuffer(file));
    }
    EXPECT_EQ(appServices.opened.size(), 1u);
}

TEST_F(MainFrameTest, MessageWindowsKeepOneAtATimeAndIgnoreEnterAndEscape) {
    frame->show();
    frame->ShowConnectMessage(5);
    ASSERT_TRUE(frame->m_pConnectMsg);
    EXPECT_EQ(frame->m_pConnectMsg->MessageText(), "Sensor 5 is connecting. ");
    // A guarded pointer turns null when the window is deleted, so it can be asked after the window
    // has been replaced.
    QPointer<CDlgCommOpen> first = frame->m_pConnectMsg;
    frame->ShowConnectMessage(6);
    EXPECT_TRUE(!first || !first->isVisible());  // replaced (it deletes itself)
    EXPECT_EQ(visibleWindows<CDlgCommOpen>(), 1);
    EXPECT_EQ(frame->m_pConnectMsg->MessageText(), "Sensor 6 is connecting. ");
    // Enter and Escape end in these two handlers. The window has to stay, because only the frame
    // closes it when the connection attempt is over.
    frame->m_pConnectMsg->OnOK();
    frame->m_pConnectMsg->OnCancel();
    EXPECT_TRUE(frame->m_pConnectMsg->isVisible());
    frame->CloseConnectMessage();
    EXPECT_FALSE(frame->m_pConnectMsg);
    EXPECT_EQ(visibleWindows<CDlgCommOpen>(), 0);

    frame->ShowMainMessage("Loading.");
    EXPECT_EQ(frame->m_pMainMsg->MessageText(), "Loading.");
    frame->CloseMainMessage();
    EXPECT_FALSE(frame->m_pMainMsg);
    frame->CloseMainMessage();  // nothing shown: nothing happens

    frame->ShowDiskErrorMessage("Disk full");
    QPointer<QWidget> disk = frame->m_pDiskErrorMsg;
    frame->ShowDiskErrorMessage("Disk still full");
    // Unlike the connect message, a second disk error keeps the window that is already open.
    EXPECT_EQ(frame->m_pDiskErrorMsg.data(), disk.data());
    frame->CloseDiskErrorMessage();
    EXPECT_FALSE(frame->m_pDiskErrorMsg);
}

// Tile's cells fill the area whatever the count: as many cells as windows,
// inside the area, none over another, their areas adding up to the area's.
TEST(TileCells, FillTheAreaWithoutGapsOrOverlaps) {
    // In these cases the number of columns is the smallest whole number whose square reaches the
    // count: 5 windows need 3 columns, 16 need 4, and 32 need 6.
    struct Case {
        int count, columns;
    } cases[] = {{1, 1}, {2, 2}, {3, 2}, {5, 3}, {8, 3}, {10, 4}, {16, 4}, {32, 6}};
    // 913 divides by none of 2 to 6, and 1599 not by 2, 4 or 6. The leftover pixels must therefore
    // be given to some cells, which is where gaps and overlaps would come from.
    const QSize area(1599, 913);
    for (const Case& c : cases) {
        const std::vector<QRect> cells = TileCells(c.count, area);
        ASSERT_EQ(int(cells.size()), c.count) << c.count;
        long long covered = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(cells[i])) << c.count << ": " << i;
            covered += (long long)cells[i].width() * cells[i].height();
            for (std::size_t j = i + 1; j < cells.size(); ++j)
                EXPECT_FALSE(cells[i].intersects(cells[j])) << c.count << ": " << i << " " << j;
        }
        // All cells lie inside the area and none meets another, so an equal sum proves that no
        // pixel is left out.
        EXPECT_EQ(covered, (long long)area.width() * area.height()) << c.count;
        // QRect::right() is the last column inside, one less than the width. With 5 windows in 3
        // columns the last row has only two cells, and they too must reach the edge.
        EXPECT_EQ(cells.back().right(), area.width() - 1) << c.count;
        // The last cell of the first row reaches the edge too.
        EXPECT_EQ(cells[std::size_t(c.columns - 1)].right(), area.width() - 1) << c.count << " columns";
    }
    EXPECT_TRUE(TileCells(0, area).empty());
    // An area without width has no room for a cell, so the list is empty whatever the count.
    EXPECT_TRUE(TileCells(3, QSize(0, 100)).empty());
}

TEST_F(MainFrameTest, GraphOnlyToggleAndCellSize) {
    // Whole-number division: 1000 / 3 gives 333 and 610 / 2 gives 305. The remaining pixel is not
    // given out.
    GraphCell c = ComputeGraphCell(1000, 610, 3, 2);
    EXPECT_EQ(c.width, 333);
    EXPECT_EQ(c.height, 305);
    GraphCell z = ComputeGraphCell(1000, 610, 0, -1);  // no division by zero
    // Zero columns count as one, so the cell takes the full width.
    EXPECT_EQ(z.width, 1000);

    // Two windows, cascaded (overlapping): the graph-only layout sets them
    // side by side; cascading overlaps them again; the command also
    // reflects its state in its menu check.
    frame->resize(1000, 700);
    frame->show();
    QMdiSubWindow* w1 = frame->MdiArea()->addSubWindow(new QWidget);
    QMdiSubWindow* w2 = frame->MdiArea()->addSubWindow(new QWidget);
    w1->show();
    w2->show();
    frame->MdiArea()->cascadeSubWindows();
    const auto overlap = [&] { return w1->geometry().intersects(w2->geometry()); };
    // Without an overlap at the start, the later checks would prove nothing.
    ASSERT_TRUE(overlap());

    frame->RunCommand(32957);
    EXPECT_EQ(app->GraphOnlyLayout, 1);
    EXPECT_TRUE(frame->CommandState(32957).checked);
    EXPECT_FALSE(overlap());
    // The same state appears in three places: the menu check, the check box on the chamber bar and
    // the button 32960.
    EXPECT_EQ(frame->ChamberBar()->IsDlgButtonChecked(2582), 1);
    EXPECT_TRUE(frame->Action(32960)->isChecked());
    frame->OnCascade();  // leaves the layout; button and check box stay
    EXPECT_EQ(app->GraphOnlyLayout, 0);
    EXPECT_FALSE(frame->CommandState(32957).checked);
    EXPECT_TRUE(overlap());
    EXPECT_TRUE(frame->Action(32960)->isChecked());
    EXPECT_EQ(frame->ChamberBar()->IsDlgButtonChecked(2582), 1);
    // Cascading had ended the layout, so the same command switches it on again.
    frame->RunCommand(32957);
    EXPECT_FALSE(overlap());
    frame->OnTile();  // releases the button, keeps the check box
    EXPECT_EQ(app->GraphOnlyLayout, 0);
    EXPECT_FALSE(overlap());
    EXPECT_FALSE(frame->Action(32960)->isChecked());
    EXPECT_EQ(frame->ChamberBar()->IsDlgButtonChecked(2582), 1);
    // The windows stay open: the frame closes them as it goes.
}

// A frame destroyed with document windows still open: closing them
// activates the others, and nothing of the frame may run by then.
TEST_F(MainFrameTest, DestroyedWithWindowsOpen) {
    frame->show();
    for (int i = 0; i < 3; ++i)
        frame->MdiArea()->addSubWindow(new QWidget)->show();
    // Puts another window in front, so that closing them one after the other has activations to
    // cause.
    frame->MdiArea()->activateNextSubWindow();
    ASSERT_EQ(frame->MdiArea()->subWindowList().size(), 3);
    QPointer<QMdiSubWindow> first = frame->MdiArea()->subWindowList().front();
    // The frame is destroyed directly, without being closed first. TearDown then resets an empty
    // pointer, which does nothing.
    frame.reset();
    EXPECT_TRUE(first.isNull());
}

TEST_F(MainFrameTest, DestroyWritesTheProfileOnlyAfterTheSettingsWereLoaded) {
    // SettingsReady is not set, so this call and the close that follows must leave the profile as
    // it is. Otherwise values that were never loaded would overwrite the stored ones.
    frame->SaveSensorSettings(7);
    frame->close();
    EXPECT_TRUE(frame->Destroyed());
    // Reads the file again, so that only what really reached the disk is seen.
    profile->reload();
    EXPECT_FALSE(profile->has("General", "Zoomed"));
    EXPECT_FALSE(profile->has("Sensor7", "Type"));

    // The first frame is gone after its close, so the part with loaded settings needs a new one on
    // the same application and profile.
    CMainFrame second(*app);
    second.SetProfile(profile.get());
    ASSERT_TRUE(second.LoadFrame());
    app->SettingsReady = 1;
    app->Sensor[7].TpCoef = 2.5;
    second.SaveSensorSettings(7);
    second.close();
    profile->reload();
    EXPECT_TRUE(profile->has("General", "Zoomed"));
    EXPECT_TRUE(profile->has("Color", "ch1"));
    EXPECT_TRUE(profile->has("Sensor7", "TpCoef7"));
    EXPECT_TRUE(profile->has("General", "ToolBarState1"));
}


// Items removed by the settings stay removed whatever menu the window type
// brings, whichever menu was shown when they were removed.
TEST_F(MainFrameTest, RemovedMenuItemsStayRemovedAcrossWindowTypes) {
    struct Case {
        bool sensorMenuWhenRemoved;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        // The old frame is destroyed before the new one is built, and the removals of the first
        // case go with it.
        frame.reset();
        frame = std::make_unique<CMainFrame>(*app);
        frame->SetProfile(profile.get());
        ASSERT_TRUE(frame->LoadFrame());
        if (c.sensorMenuWhenRemoved)
            frametest::showMenuWithWindows(*frame, true);  // a file named on the command line is open
        frame->RemoveMenuCommand(32858);
        frame->RemoveMenuCommand(32890);
        frame->RemoveMenuCommand(32857);
        // Each menu comes up twice, so a menu that is rebuilt on a later switch is also covered.
        for (bool sensorMenu : {false, true, false, true}) {
            frametest::showMenuWithWindows(*frame, sensorMenu);
            auto ids = frame->CollectMenuIds();
            EXPECT_FALSE(contains(ids, 32858)) << sensorMenu;
            EXPECT_FALSE(contains(ids, 32890)) << sensorMenu;
            EXPECT_FALSE(contains(ids, 32857)) << sensorMenu;
            // An item that was not removed is still there, which shows that the menu itself is not
            // simply empty.
            EXPECT_TRUE(contains(ids, 32923)) << sensorMenu;
        }
        // The same through one window opening and closing by itself.
        frametest::showMenuWithWindows(*frame, false);
        QMdiSubWindow* child = frame->MdiArea()->addSubWindow(new QWidget);
        child->show();
        frame->UpdateMenuForWindows();
        EXPECT_EQ(frame->CurrentMenuId(), 129);
        // Deleted without being taken out first: the area drops a deleted window from its list by
        // itself.
        delete child;
        frame->UpdateMenuForWindows();
        EXPECT_EQ(frame->CurrentMenuId(), 128);
        EXPECT_FALSE(contains(frame->CollectMenuIds(), 32858));
        // The main menu is back with its own item, but without the removed ones.
        EXPECT_TRUE(contains(frame->CollectMenuIds(), 32806));
    }
}

// Commands whose subsystems are not built are grey; the password command
// is served.
TEST_F(MainFrameTest, UnservedCommandsAreGreyed) {
    // Before the start is finished other commands are grey as well, which would hide the reason
    // tested here.
    app->Initialised = 1;
    for (bool sensorMenu : {false, true}) {
        frametest::showMenuWithWindows(*frame, sensorMenu);
        frame->UpdateMenu();
        for (int id : {32857}) {
            // The lookup gives null for an id that the current menu does not hold, so the check
            // applies only where the item exists.
            if (QAction* a = frame->MenuAction(id)) {
                EXPECT_FALSE(a->isEnabled()) << id;
                EXPECT_FALSE(frame->RunCommand(id)) << id;
            }
        }
        ASSERT_TRUE(frame->MenuAction(32923));
        EXPECT_TRUE(frame->MenuAction(32923)->isEnabled());
    }
    // Gas definitions are served while the gas alarm is enabled; the sensor
    // windows' gas names with the main window's.
    app->GasAlarmDisable = 0;
    EXPECT_TRUE(frame->CommandState(32947).enabled);
    EXPECT_TRUE(frame->CommandState(32868).enabled);
    app->GasAlarmDisable = 1;
    EXPECT_FALSE(frame->CommandState(32947).enabled);
}

TEST_F(MainFrameTest, HostLinkPaneIsBlankWithoutTheHostDataLink) {
    // The fixture's frame: TavikFlag 0 from the start.
    EXPECT_EQ(frame->PaneText(59143), "                 ");
    frame->show();
    frame->activateWindow();
    EXPECT_EQ(frame->PaneText(59143), "                 ");

    // The flag is set first and a new frame built after it, because the pane's first text depends
    // on it. The link then starts as unconnected.
    app->TavikFlag = 1;
    CMainFrame withLink(*app);
    ASSERT_TRUE(withLink.LoadFrame());
    EXPECT_EQ(withLink.PaneText(59143), "TAVIK UNCONNECTED");
    withLink.SendMessage(mf::WM_HOSTLINK_STATE, 1, 0);
    EXPECT_EQ(withLink.PaneText(59143), "TAVIK CONNECTED");
    withLink.DestroyFrameWindow();
}

TEST_F(MainFrameTest, DroppedFilesOpenAndJoinTheRecentFiles) {
    std::vector<std::string> files;
    for (int i = 1; i <= 7; ++i) {
        files.push_back(dir + "run" + std::to_string(i) + ".kzt");
        std::ofstream(files.back()) << "x";
    }
    // Through the window's drop: regular files only, in order.
    QMimeData mime;
    // The folder stands between the two files, which shows that it is skipped and does not end the
    // list.
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(files[0])), QUrl::fromLocalFile(QString::fromStdString(dir)),
                  QUrl::fromLocalFile(QString::fromStdString(files[1]))});
    frame->show();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Both events are sent directly to the frame, so this runs the same handlers as a real drag.
    QApplication::sendEvent(frame.get(), &drop);
    EXPECT_EQ(appServices.opened, (std::vector<std::string>{files[0], files[1]}));
    EXPECT_TRUE(frame->acceptDrops());

    // The recent files: newest first, five at most, in the profile and in
    // the File menu of both window types.
    frame->OnDropFiles({files[2], files[3], files[4], files[5], files[6]});
    // Seven files have been opened by now and five are kept. The two from the drop event are the
    // oldest and fall out.
    std::vector<std::string> want = {files[6], files[5], files[4], files[3], files[2]};
    EXPECT_EQ(frame->RecentFiles(), want);
    profile->reload();
    EXPECT_EQ(profile->recentFiles(5), want);
    for (bool sensorMenu : {false, true}) {
        frametest::showMenuWithWindows(*frame, sensorMenu);
        frame->UpdateMenu();
        for (int i = 0; i < 5; ++i) {
            // The five entries have the ids 57616 to 57620 in the order of the list.
            QAction* a = frame->MenuAction(57616 + i);
            ASSERT_TRUE(a) << i;
            EXPECT_TRUE(a->isVisible());
            EXPECT_TRUE(a->isEnabled());
            // The ampersand makes the digit the key for the entry, as in "&1 " followed by the
            // path.
            EXPECT_EQ(a->text().toStdString(), "&" + std::to_string(i + 1) + " " + want[std::size_t(i)]);
        }
    }
    // Choosing an entry opens that file.
    appServices.opened.clear();
    // 57618 is the third entry, which is files[4]. Opening it moves it to the front.
    EXPECT_TRUE(frame->ClickMenu(57618));
    EXPECT_EQ(appServices.opened, std::vector<std::string>{files[4]});
    EXPECT_EQ(frame->RecentFiles().front(), files[4]);
}

TEST_F(MainFrameTest, EmptyRecentFileListShowsOneGreyEntry) {
    frame->UpdateMenu();
    QAction* first = frame->MenuAction(57616);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text().toStdString(), "Recent File");
    EXPECT_FALSE(first->isEnabled());
    // The other four entries exist, but stay hidden until there are files for them.
    for (int i = 1; i < 5; ++i)
        EXPECT_FALSE(frame->MenuAction(57616 + i)->isVisible()) << i;
}

// The connect buttons and chamber buttons: enabled by the plant mode, pressed
// while their sensor is connected, grey (state kept) while locked.
TEST_F(MainFrameTest, ConnectAndChamberButtonRules) {
    // The ids are stored from 0, so sensor s has ids[s - 1].
    const auto& ids = res::ConnectCommandIds();
    // With the PLC alone no button is enabled, unless the chamber system is 1, 2 or 3, which
    // enables all. With PLC and cluster, or with the CC link, only sensors with a chamber name are
    // enabled. Without any of these flags all are.
    struct Case {
        int plc, cluster, ccLink, chamberSystem;
        std::set<int> named;    // sensors with a chamber name
        std::set<int> enabled;  // expected enabled sensors (empty set: none; {0}: all)
    } cases[] = {
        {1, 0, 0, 0, {}, {}},
        {1, 0, 0, 2, {}, {0}},
        {1, 0, 0, 4, {5}, {}},  // only systems 1, 2 and 3 enable them
        {1, 0, 0, 5, {}, {}},
        {1, 1, 0, 0, {1, 7, 32}, {1, 7, 32}},
        {0, 0, 1, 0, {2}, {2}},
        {0, 0, 0, 0, {}, {0}},
    };
    app->Initialised = 1;
    for (const Case& c : cases) {
        app->PlcFlag = c.plc;
        app->ClusterFlag = c.cluster;
        app->CCLinkFlg = c.ccLink;
        app->ChamberSystem = c.chamberSystem;
        for (int s = 1; s <= 32; ++s)
            app->ChamberNames[std::size_t(s)] = c.named.count(s) ? "PM" + std::to_string(s) : "";
        // The flags alone do not change a button; this call applies the rules to both bars.
        frame->UpdateCommandUI();
        for (int s = 1; s <= 32; ++s) {
            const bool want = c.enabled.count(0) || c.enabled.count(s);
            EXPECT_EQ(frame->Action(ids[std::size_t(s - 1)])->isEnabled(), want) << s;
            EXPECT_EQ(frame->ChamberBar()->IsDlgItemEnabled(2548 + s), want) << s;
        }
        // The button that brings up the chamber bar follows the plant flags alone; chamber names
        // and the chamber system do not matter.
        EXPECT_EQ(frame->CommandState(32954).enabled, (c.plc && c.cluster) || c.ccLink);
    }

    // Pressed exactly while connected; the lock and a start not yet done
    // grey the buttons and keep what they showed.
    app->PlcFlag = app->ClusterFlag = app->CCLinkFlg = 0;
    app->Link[4].Connected = 1;
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->Action(ids[3])->isChecked());
    // 2552 is 2548 + 4, the chamber button of sensor 4.
    EXPECT_EQ(frame->ChamberBar()->IsDlgButtonChecked(2552), 1);
    EXPECT_FALSE(frame->Action(ids[4])->isChecked());
    for (int lockKind : {0, 1}) {
        if (lockKind == 0)
            app->SettingsLocked = 1;
        else
            app->Initialised = 0;
        // While the buttons are grey, sensor 4 is disconnected and sensor 5 connected. The buttons
        // must go on showing the earlier state, so 4 stays pressed and 5 does not.
        app->Link[4].Connected = 0;
        app->Link[5].Connected = 1;
        frame->UpdateCommandUI();
        EXPECT_FALSE(frame->Action(ids[3])->isEnabled());
        EXPECT_TRUE(frame->Action(ids[3])->isChecked());
        EXPECT_FALSE(frame->Action(ids[4])->isChecked());
        EXPECT_EQ(frame->ChamberBar()->IsDlgButtonChecked(2552), 1);
        EXPECT_FALSE(frame->ChamberBar()->IsDlgItemEnabled(2552));
        EXPECT_FALSE(frame->CommandState(32954).enabled);
        // Everything is put back and refreshed, so that the second round starts with button 4
        // pressed again.
        app->SettingsLocked = 0;
        app->Initialised = 1;
        app->Link[4].Connected = 1;
        app->Link[5].Connected = 0;
        frame->UpdateCommandUI();
    }
}

TEST_F(MainFrameTest, ConnectButtonConnectsOrWithCtrlClosesTheWindow) {
    // Adds a record of the sensors that were asked to connect to the fake that records opened
    // files.
    struct Services : FakeAppServices {
        std::vector<int> connects;
        void ConnectSensor(int s) override { connects.push_back(s); }
    } services;
    frame->SetServices(&sensors, &services, nullptr);
    app->Initialised = 1;
    const auto& ids = res::ConnectCommandIds();
    bool ctrl = false;
    // Replaces the question to the keyboard, so each case can decide whether Ctrl counts as held.
    frame->AppCommands().ctrlHeld = [&] { return ctrl; };
    sensors.withDocument = {9};
    // Ctrl matters only for a connected sensor. While disconnected, the button connects with or
    // without it; while connected, a plain press does nothing. Both bars must behave alike.
    struct Case {
        int sensor;
        bool connected, ctrl, viaChamber;
        std::vector<int> connects;
        std::vector<std::string> calls;
    } cases[] = {
        {9, false, false, false, {9}, {}},
        {9, false, true, true, {9}, {}},
        {9, true, false, false, {}, {}},          // stays connected
        {9, true, true, false, {}, {"close 9"}},  // Ctrl closes its window
        {9, true, true, true, {}, {"close 9"}},
        {32, false, false, true, {32}, {}},
    };
    for (const Case& c : cases) {
        services.connects.clear();
        sensors.calls.clear();
        app->Link[c.sensor].Connected = c.connected ? 1 : 0;
        ctrl = c.ctrl;
        if (c.viaChamber) {
            // The chamber button has to be refreshed first, so that it is enabled and shows the
            // connection set just above.
            frame->UpdateCommandUI();
            EXPECT_TRUE(uitest::click(frame->ChamberBar(), 2548 + c.sensor));
        } else {
            EXPECT_TRUE(frame->RunCommand(ids[std::size_t(c.sensor - 1)]));
        }
        EXPECT_EQ(services.connects, c.connects);
        EXPECT_EQ(sensors.calls, c.calls);
    }
    // The bars' own buttons: 32954 shows the chamber bar, 32960 the graph-only layout.
    app->CCLinkFlg = 1;
    // The CC link flag enables this button; without it or the PLC and cluster pair it would be
    // refused.
    EXPECT_TRUE(frame->RunCommand(32954));
    EXPECT_EQ(frame->m_nSensorBarInUse, 1);
    EXPECT_TRUE(frame->RunCommand(32960));
    EXPECT_EQ(app->GraphOnlyLayout, 1);
    EXPECT_TRUE(frame->Action(32960)->isChecked());
    // The inert entries exist and do nothing.
    for (int id : {32837, 32886, 32887})
        EXPECT_TRUE(frame->AppCommands().HasCommandHandler(id));
}

// Ctrl+O opens a data file as the menu item does; the file joins the recent files.
TEST_F(MainFrameTest, OpenCommandFromItsKeyAndMenu) {
    const std::string file = dir + "key.kzs";
    std::ofstream(file) << "x";
    // The file chooser is modal, so its answer is queued before the key.
    prompts.PushChooserAnswer(plat::ui::ChooserResult{true, {file}, 0});
    // True means that the key was used up and goes no further.
    EXPECT_TRUE(frame->TranslateAccelerator(Qt::Key_O, Qt::ControlModifier, nullptr));
    EXPECT_EQ(appServices.opened, std::vector<std::string>{file});
    EXPECT_EQ(frame->RecentFiles(), std::vector<std::string>{file});
    // Cancel opens nothing.
    prompts.PushChooserAnswer(plat::ui::ChooserResult{false, {}, 0});
    // The menu item takes the same way as the key and reaches the same chooser; only the cancelled
    // answer keeps the list of opened files unchanged.
    EXPECT_TRUE(frame->ClickMenu(57601));
    EXPECT_EQ(appServices.opened.size(), 1u);
    // Locked: the key is swallowed and nothing opens.
    app->SettingsLocked = 1;
    EXPECT_TRUE(frame->TranslateAccelerator(Qt::Key_O, Qt::ControlModifier, nullptr));
    // No chooser answer was queued for this key press, and the count is still that of the first
    // file.
    EXPECT_EQ(appServices.opened.size(), 1u);
    app->SettingsLocked = 0;
}
