// The message windows on their own, the About box, the splash window, and
// the screenshots of the documentation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <cstdlib>
#include <cstring>

#include "program/about_box.h"
#include "program/corvane_program.h"
#include "program/splash_window.h"
#include "program/startup_steps.h"
#include "app/varnix_app.h"
#include "mainframe/main_frame.h"
#include "mainframe/message_windows.h"
#include "mainframe/sensor_setting_dialog.h"
#include "platform/core/registry_profile.h"
#include "platform/ui/prompts.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

// Checks windows, dialogs and startup helpers without a user at the screen. Tests that may meet a
// modal box install a ScriptedBackend as the global prompt backend, queue a dialog action before
// the call that opens the box, and let that action do the checks and return the closing code. The
// backend is a local object, so these tests set the global pointer back to null as their last
// step. Plain windows are created, inspected and destroyed directly instead.
TEST(MessageWindows, AcknowledgementOfTheOkBox) {
    auto* box = new CDlgMessage();
    box->m_strText = "Over SEM interlock value. Stop measurement.";
    box->m_strCaption = "SEM interlock Sensor3";
    // The strings are assigned before Create; the checks below find them in item 2439 and in the
    // title of the created window.
    ASSERT_TRUE(box->Create(nullptr, false));
    EXPECT_EQ(box->GetDlgItemText(2439), "Over SEM interlock value. Stop measurement.");
    EXPECT_EQ(box->GetWindowText(), "SEM interlock Sensor3");
    EXPECT_EQ(box->m_bAcknowledged, 0);
    // The press on button 1 is reported through the flag alone, 0 before and 1 after, so the owner
    // of the box has to poll it.
    uitest::click(box, 1);
    EXPECT_EQ(box->m_bAcknowledged, 1);
    EXPECT_TRUE(box->isVisible());  // the owner removes it on its next tick
    // DestroyWindow takes down the window but does not free the object, so the creator still
    // deletes it, unlike the child message in the next test.
    box->DestroyWindow();
    delete box;
}

TEST(MessageWindows, ChildMessageHasTheProgramCaption) {
    // A QPointer turns null when Qt deletes the object, so the last check can ask about the window
    // without touching freed memory.
    QPointer<CDlgChildMsg> w = new CDlgChildMsg(nullptr);
    EXPECT_EQ(w->GetWindowText(), "CorvaneRGA");
    w->SetMessageText("Recipe is being set.");
    EXPECT_EQ(w->MessageText(), "Recipe is being set.");
    // With this attribute Qt deletes the widget once its close is accepted, which is why the test
    // has no delete of its own.
    EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
    w->DestroyWindow();
    // Gone from the screen; the object deletes itself with its window.
    EXPECT_TRUE(!w || !w->isVisible());
}

TEST(MessageWindows, MainMessageCentresOverItsOwner) {
    QWidget owner;
    owner.setGeometry(200, 150, 600, 400);
    owner.show();
    QPointer<CDlgMainMsg> w = new CDlgMainMsg(&owner);
    // Both rectangles include the window decorations, so the centres are taken on the same basis.
    // Without decorations the owner's centre is (499, 349); the tolerance of one pixel absorbs the
    // rounding when sizes are halved.
    const QRect o = owner.frameGeometry(), m = w->frameGeometry();
    EXPECT_NEAR(m.center().x(), o.center().x(), 1);
    EXPECT_NEAR(m.center().y(), o.center().y(), 1);
    w->DestroyWindow();
    uitest::flushDeletes();
}

TEST(AboutBox, DisconnectedSensorsShowTheBlankVersionGreyed) {
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    CVarnixMVXApp app;
    // Link 2 is connected and has a version. Link 3 gets a version but no Connected flag, so its
    // text is stale and must not be shown as current.
    app.Link[2].Connected = 1;
    app.Link[2].ControlUnitVersion = "Corvane Control Unit Ver. 2.10";
    app.Link[3].ControlUnitVersion = "Corvane Control Unit Ver. 1.00";  // was connected once
    app.OptionText = "Option : HO/PL";
    app.VerCommentStr = "";
    // Queued before OnAppAbout because the box is modal: the action runs while it is open, so
    // checks on its controls have to sit in here.
    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<plat::ui::Dialog&>(q);
        EXPECT_EQ(d.GetWindowText(), "About Corvane RGA");
        EXPECT_EQ(d.GetDlgItemText(CAboutDlg::VersionId(2)), "Corvane Control Unit Ver. 2.10");
        EXPECT_TRUE(d.IsDlgItemEnabled(CAboutDlg::VersionId(2)));
        EXPECT_EQ(d.GetDlgItemText(CAboutDlg::VersionId(3)), "Corvane Control Unit Ver.     ");
        EXPECT_FALSE(d.IsDlgItemEnabled(CAboutDlg::VersionId(3)));
        EXPECT_FALSE(d.IsDlgItemEnabled(CAboutDlg::LabelId(3)));
        EXPECT_EQ(d.GetDlgItemText(CAboutDlg::LabelId(12)), "Sensor12: ");
        EXPECT_EQ(d.GetDlgItemText(1588), "Option : HO/PL");
        EXPECT_EQ(d.GetDlgItemText(1589), "");
        // A match at position 0 is a starts-with test; the version number behind the prefix is
        // left open.
        EXPECT_EQ(d.GetDlgItemText(2553).rfind("Corvane Control Unit Ver. ", 0), 0u);
        // The picture of the box: 86 x 67 pixels, not an empty frame.
        auto* picture = qobject_cast<QLabel*>(d.GetDlgItem(2438));
        EXPECT_TRUE(picture && !picture->pixmap().isNull());
        if (picture && !picture->pixmap().isNull())
            EXPECT_EQ(picture->pixmap().size(), QSize(86, 67));
        return plat::ui::IDOK;
    });
    OnAppAbout(app);
    // Opening the box also writes to the application: the stale version of link 3 is replaced by
    // the blank one, not just displayed that way.
    EXPECT_EQ(app.Link[3].ControlUnitVersion, "Corvane Control Unit Ver.     ");
    plat::ui::SetPromptBackend(nullptr);
}

TEST(OptionText, CodesInOrderAfterTheRules) {
    CVarnixMVXApp app;
    EXPECT_EQ(startup::BuildOptionText(app), "Option : Nothing");
    app.AutoMesFlag = 1;
    EXPECT_EQ(startup::BuildOptionText(app), "Option : AM");
    app.HostCOMFlag = 1;
    app.AnaOut2Flag = 1;  // AM no longer applies
    app.Auto_CSV_Save_Flag = 1;
    // AutoMesFlag is still 1, so the missing AM shows that a rule drops the code, not a cleared
    // flag.
    EXPECT_EQ(startup::BuildOptionText(app), "Option : HO/AO2/CSV");
    app.PlcFlag = 1;
    app.CCLinkFlg = 1;
    app.Auto_CSV_Save_Flag = 2;
    EXPECT_EQ(startup::BuildOptionText(app), "Option : HO/AO2/PL/IE");
}

TEST(CommLogs, FoldersAndFirstFileNames) {
    CVarnixMVXApp app;
    std::string dir = testenv::makeTempDir("logs");
    // The expected paths are formed by plain concatenation, so dir has to end with a slash.
    app.SetProgramFolder(dir);
    // A fixed date makes the names predictable: year 2024, month 3 and day 5 become 240305 in the
    // file names and 2024/03/05 in CommLogDate.
    plat::LocalTime t;
    t.year = 2024;
    t.month = 3;
    t.day = 5;
    startup::CreateCommLogFolders(app, t);
    startup::SetCommLogDates(app, t);
    EXPECT_EQ(std::string(app.CommLogPath[7]), dir + "COMMLOG/S7/Q_S7_240305_01.TXT");
    EXPECT_EQ(std::string(app.CmdLogPath[7]), dir + "COMMLOG/S7/cmd_S7_240305_01.TXT");
    EXPECT_EQ(std::string(app.CommLogDate[0]), "2024/03/05");
}

namespace {
// A window that counts the key presses it receives.
class KeyCounter : public QWidget {
public:
    int keys = 0;

protected:
    // Accepting the event marks the press as handled, so Qt does not offer it to a parent widget
    // as well.
    void keyPressEvent(QKeyEvent* e) override {
        ++keys;
        e->accept();
    }
};
}  // namespace

TEST(Splash, OffAndEarlyClose) {
    KeyCounter owner;
    owner.resize(800, 600);
    owner.show();
    // The switch is static and outlives the test, so it is set explicitly here and left at false
    // at the end.
    CSplashWnd::EnableSplash(false);
    CSplashWnd::ShowSplash(&owner);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);

    CSplashWnd::EnableSplash(true);
    CSplashWnd::ShowSplash(&owner);
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    EXPECT_EQ(CSplashWnd::Current()->size(), QSize(524, 300));
    // A key press closes it and goes no further: it counts as handled and
    // the window it was meant for never sees it. Without the splash the
    // same press does reach the window.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    // sendEvent delivers synchronously, so the result can be checked at once. True means the press
    // was consumed, although the owner's counter stays at 0.
    EXPECT_TRUE(QApplication::sendEvent(&owner, &press));
    EXPECT_EQ(owner.keys, 0);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    QApplication::sendEvent(&owner, &again);
    EXPECT_EQ(owner.keys, 1);
    CSplashWnd::ShowSplash(&owner);  // a new start would show it again
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    CSplashWnd::Current()->HideSplashWindow();
    CSplashWnd::EnableSplash(false);
}

// Writes the documentation's screenshot of Sensor Setting when
// CORVANE_SCREENSHOTS names a folder (main-window.png comes from the real
// program's frame, tests/program/program_connect_test.cpp).
TEST(Screenshots, SensorSetting) {
    // Without the variable the test still runs in full and writes to a temporary folder.
    const char* out = std::getenv("CORVANE_SCREENSHOTS");
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    std::string dir = out ? std::string(out) + "/" : testenv::makeTempDir("shots");
    CVarnixMVXApp app;
    app.SetProgramFolder(testenv::makeTempDir("shotapp"));
    const char* names[] = {"TVL083", "PNQ200", "LPX7-538K", "LPX410"};
    for (int i = 0; i < 4; ++i)
        std::strcpy(app.SensorTypes[i].name, names[i]);
    // Has to agree with the number of names filled in above, since no INI file is loaded here.
    app.SensorTypeCount = 4;
    app.Sensor[1].Check = 1;
    app.Sensor[2].Check = 1;
    app.Sensor[2].Start = 1;
    app.Sensor[3].Type = 2;
    app.TavikFlag = 1;  // the host-link pane keeps its text
    CMainFrame frame(app);
    ASSERT_TRUE(frame.LoadFrame());
    frame.resize(1100, 650);
    frame.show();
    frame.OnShowAllBars();
    uitest::processEvents();

    plat::RegistryProfile profile(dir + "shot-profile.ini");
    // The picture is taken from inside the open dialog, after pending events are handled so that
    // its controls are painted.
    prompts.PushDialogAction([&](QDialog& d) {
        uitest::processEvents();
        EXPECT_TRUE(uitest::grabToPng(&d, dir + "sensor-setting.png"));
        return plat::ui::IDCANCEL;
    });
    RunSensorSetting(app, profile, {}, &frame);
    // Leaves no profile file among the pictures when dir is the documentation's folder.
    std::remove((dir + "shot-profile.ini").c_str());
    frame.close();
    plat::ui::SetPromptBackend(nullptr);
}

TEST(ProgramHooks, NoldModeSetsTheTitleTimerAndExitFlag) {
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    CVarnixMVXApp app;
    app.SetProgramFolder(testenv::makeTempDir("nold"));
    startup::ProgramServices services;
    {
        // The program lives in an inner block, so it and its frame are destroyed while the prompt
        // backend is still installed.
        startup::CorvaneProgram program(app, services);
        program.loadProfileSettings();
        ASSERT_TRUE(program.createMainFrame());
        // Set to true beforehand, so the check for false below proves that startNoldMode clears
        // it.
        program.Frame()->m_bExitConfirmed = true;
        program.startNoldMode();
        EXPECT_EQ(app.NoldMode, 1);
        EXPECT_EQ(program.Frame()->windowTitle().toStdString(), "Ostrel MVX -KESTO-  [NOLD Mode]");
        EXPECT_TRUE(program.Frame()->HasTimer(20));
        EXPECT_FALSE(program.Frame()->m_bExitConfirmed);
        // Without the PLC link the NOLD timer only ticks.
        program.Frame()->WindowProc(plat::ui::WM_TIMER, 20, 0);
        EXPECT_TRUE(program.Frame()->HasTimer(20));
    }
    plat::ui::SetPromptBackend(nullptr);
}
