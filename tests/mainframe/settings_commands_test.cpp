// The application's command table: where each command appears, its prompt,
// and the setting commands with recording dialogs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QToolBar>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "app/varnix_app.h"
#include "mainframe/main_frame.h"
#include "mainframe/settings_commands.h"
#include "platform/core/com_port.h"
#include "platform/core/registry_profile.h"
#include "platform/ui/prompts.h"
#include "tests/support/prompt_test.h"
#include "tests/mainframe/frame_menu.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

namespace {

// Answers the setting commands without a user, once a test has passed its address to
// SetSettingsDialogs. ComSelect, GasNames and ArCoefficient change their argument in place, as a
// user's edits would, and then return the result chosen beforehand.
class RecordingDialogs : public mf::SettingsDialogs {
public:
    // False plays Cancel. The arguments are edited all the same, so a test can see whether the
    // command throws the edits away.
    bool ok = true;
    // Optional edit of the COM and address data; when it is empty ComSelect leaves the data as the
    // command filled it in.
    std::function<void(mf::ComSelectData&, bool)> editCom;
    std::vector<std::string> calls;
    // Kept apart from ok because EditRecipes reports whether something changed, and that decides
    // whether the recipe file is written.
    bool recipeChanged = false;
    int windowsCreated = 0;

    bool ComSelect(mf::ComSelectData& d, bool host) override {
        calls.push_back(host ? "com6" : "com5");
        if (editCom)
            editCom(d, host);
        return ok;
    }
    bool EditRecipes() override {
        calls.push_back("recipes");
        return recipeChanged;
    }
    // The number of names is logged before the edit. The list must hold at least 19 names, since
    // element 18 is overwritten without a check.
    bool GasNames(std::vector<std::string>& names) override {
        calls.push_back("gas " + std::to_string(names.size()));
        names[18] = "H2O-long-name";
        return ok;
    }
    // Logs the value the command passed in, then sets 7 even when the answer is Cancel.
    bool ArCoefficient(int& v) override {
        calls.push_back("ar " + std::to_string(v));
        v = 7;
        return ok;
    }
    // Qt::Window makes a top-level window in spite of the parent, which still owns it.
    // WA_DeleteOnClose lets close() end its life, and that is how a test gets from an open map to
    // none.
    QWidget* CreateEqpMap(QWidget* parent) override {
        ++windowsCreated;
        auto* w = new QWidget(parent, Qt::Window);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    }
};

// Builds a real frame over an application whose program folder is a fresh temporary one. Commands
// run through the frame as in use, while message boxes and modal dialogs go to the scripted
// backend.
class CommandTableTest : public ::testing::Test {
protected:
    // The backend is installed before the frame is built, so a box raised during loading is
    // recorded too. A failed ASSERT here keeps the test body from running on a half-loaded frame.
    void SetUp() override {
        plat::ui::SetPromptBackend(&prompts);
        dir = testenv::makeTempDir("cmds");
        app = std::make_unique<CVarnixMVXApp>();
        app->SetProgramFolder(dir);
        app->Initialised = 1;
        frame = std::make_unique<CMainFrame>(*app);
        ASSERT_TRUE(frame->LoadFrame());
    }
    // The frame goes first, while the backend, the application and the recording dialogs it may
    // point to are still alive. The backend pointer is then cleared before the prompts member is
    // destroyed.
    void TearDown() override {
        frame.reset();
        plat::ui::SetPromptBackend(nullptr);
    }
    // Hands over the boxes recorded since the last call, each as "caption|text", so a later check
    // sees new ones only.
    std::vector<std::string> boxes() { return testsupport::takeBoxes(prompts); }
    plat::ui::ScriptedBackend prompts;
    std::string dir;
    std::unique_ptr<CVarnixMVXApp> app;
    // Declared after app because it is built on a reference to it; members are destroyed in
    // reverse order.
    std::unique_ptr<CMainFrame> frame;
    RecordingDialogs dialogs;
};

bool has(const std::vector<unsigned>& v, int id) { return std::find(v.begin(), v.end(), unsigned(id)) != v.end(); }

}  // namespace

// Checks each command against both menus, so a false in the table is a test too: the command must
// be absent there. 32837, 32886 and 32887 must appear in neither.
TEST_F(CommandTableTest, PlacementAndPrompts) {
    struct Place {
        int id;
        bool main, sensor;
        const char* prompt;  // status prompt (before "\n"), null: not checked
    } table[] = {
        {57601, true, true, "Open an existing data filet"},
        {32921, true, true, nullptr},
        {32860, true, false, "The condition of the communication log file is set."},
        {57606, true, false, "Change the printer and printing options"},
        {32841, false, true, "Change the printing options"},
        {32771, true, true, "The sensor type etc. are specified."},
        {32806, true, false, "Select the COM port"},
        {32808, true, false, "The recipe is selected and edited."},
        {32816, true, false, "The analog input is set."},
        {32858, true, false, "Set analog output conditions."},
        {32890, true, false, "Set analog output conditions."},
        {32865, true, false, "The composition name is set. "},
        {32877, true, false, "The Ar coefficient is set. "},
        {32861, true, false, "Select the press. unit"},
        {32947, true, false, nullptr},
        {32928, true, true, nullptr},
        {57664, true, true, nullptr},
        {32837, false, false, nullptr},
        {32886, false, false, nullptr},
        {32887, false, false, nullptr},
    };
    for (bool sensorMenu : {false, true}) {
        // The menu is rebuilt for the sensor or the main case before its ids are collected,
        // because the contents differ between the two.
        frametest::showMenuWithWindows(*frame, sensorMenu);
        const auto ids = frame->CollectMenuIds();
        for (const Place& p : table) {
            EXPECT_EQ(has(ids, p.id), sensorMenu ? p.sensor : p.main) << p.id << " menu " << sensorMenu;
            // The prompt is compared only where the menu holds the command. A missing entry has
            // then already failed the check above, and no action is looked up for it here.
            if (p.prompt && has(ids, p.id))
                EXPECT_EQ(frame->MenuAction(p.id)->statusTip().toStdString(), p.prompt) << p.id;
        }
    }
    // The bars.
    EXPECT_TRUE(frame->ToolBar()->actions().contains(frame->Action(57601)));
    EXPECT_TRUE(frame->ToolBar()->actions().contains(frame->Action(57664)));
    const auto& connect = res::ConnectCommandIds();
    // Fatal, because the indexes below reach 31 and would run past a shorter list.
    ASSERT_EQ(connect.size(), 32u);
    // The index is the sensor number less one: index 31 holds 32944, whose tip is "Sensor 32". The
    // ids are not one run (index 2 is 32804 but index 8 is 32906), so an id has to be looked up
    // here and cannot be computed from the first.
    EXPECT_EQ(connect[2], 32804);
    EXPECT_EQ(connect[8], 32906);
    EXPECT_EQ(connect[16], 32929);
    EXPECT_EQ(connect[31], 32944);
    EXPECT_EQ(frame->Action(32784)->statusTip().toStdString(), "connect to Sensor 1");
    EXPECT_EQ(frame->Action(32944)->toolTip().toStdString(), "Sensor 32");
    EXPECT_EQ(frame->ChamberBar()->GetDlgItemText(2580), "Ch32");
    // Inert entries: handled, doing nothing.
    for (int id : {32886, 32887})
        EXPECT_TRUE(frame->RunCommand(id));
    // RunCommand returning true only says the command was handled; the empty list shows that no
    // box came up.
    EXPECT_TRUE(boxes().empty());
}

// Takes the command states through three set-ups: the frame's own dialogs, none at all, and the
// recording ones.
TEST_F(CommandTableTest, SettingCommandsAreGreyUntilTheirDialogsExist) {
    // The frame's dialogs serve every setting command; a missing one is grey.
    for (int id : {32806, 32808, 32865, 32877, 32928})
        EXPECT_TRUE(frame->CommandState(id).enabled) << id;
    // Removing a single dialog greys its own command at once, so the state is worked out when
    // asked and not kept from the time the frame was loaded.
    frame->FrameDialogs().gasNames = nullptr;
    EXPECT_FALSE(frame->CommandState(32865).enabled);
    frame->AppCommands().SetSettingsDialogs(nullptr);
    for (int id : {32806, 32808, 32865, 32877, 32928})
        EXPECT_FALSE(frame->CommandState(id).enabled) << id;
    frame->AppCommands().SetSettingsDialogs(&dialogs);
    // 32861 and 32841 are added here. The other tests answer them through a scripted dialog and
    // the page setup chooser, not through this interface.
    for (int id : {32806, 32808, 32865, 32877, 32928, 32861, 32841})
        EXPECT_TRUE(frame->CommandState(id).enabled) << id;
}

// Runs the COM and address command over the cases that treat port and addresses differently. OK
// stores the addresses in each case, but the port is taken only if there is a host line, it is not
// open, and the port passes its test.
TEST_F(CommandTableTest, ComIpAddressEdgeCases) {
    frame->AppCommands().SetSettingsDialogs(&dialogs);
    // Ports the command tried. An empty list proves that it did not even test the port, which the
    // unchanged PORT alone would not show.
    std::vector<int> probed;
    bool portUsable = true;
    // Takes the place of the real port test. portUsable is captured by reference, so each case can
    // change the answer without setting the hook again.
    frame->AppCommands().Settings().testComPort = [&](int p) {
        probed.push_back(p);
        return portUsable;
    };
    // Index 4 gets both addresses and type 1, index 6 a standard address and type 0, so one run
    // covers both ways of choosing the address in effect.
    auto edit = [](mf::ComSelectData& d, bool) {
        d.standard[4] = 0x0A000005;
        d.optional[4] = 0xC0A80005;
        d.type[4] = 1;
        d.standard[6] = 0x0A000007;
        d.type[6] = 0;
        d.port = 3;
    };
    dialogs.editCom = edit;
    struct Case {
        int hostCom, hostOpen;
        bool usable, ok;
        int portAfter;
        std::vector<int> probed;
        std::vector<std::string> boxes;
        bool stored;
    } cases[] = {
        {0, 0, true, true, 2, {}, {}, true},                // no host line: the port is not the dialog's
        {1, 0, true, true, 3, {3}, {}, true},               // usable port taken
        {1, 0, false, true, 2, {3}, {"COM port select|The COM3 port cannot be used."}, true},
        {1, 1, true, true, 2, {}, {}, true},                // host line open: addresses stored, port ignored
        {1, 0, true, false, 2, {}, {}, false},              // Cancel
    };
    for (const Case& c : cases) {
        app->HostCOMFlag = c.hostCom;
        app->HostPortOpen = c.hostOpen;
        app->PORT = 2;
        // Puts back what an earlier case stored. Entry i gets 0x0A000100 + i, so index 4 starts at
        // 0x0A000104, the value the Cancel case must still find.
        for (std::size_t i = 0; i < 32; ++i) {
            app->Address.sSensor[i] = 0x0A000100 + std::uint32_t(i);
            app->Address.oSensor[i] = 0;
            app->Address.IpTypeSensor[i] = 0;
            app->Address.Effective[i] = 0x0A000100 + std::uint32_t(i);
        }
        portUsable = c.usable;
        dialogs.ok = c.ok;
        probed.clear();
        EXPECT_TRUE(frame->RunCommand(32806));
        EXPECT_EQ(app->PORT, c.portAfter);
        EXPECT_EQ(probed, c.probed);
        EXPECT_EQ(boxes(), c.boxes);
        // Type 1 puts the optional address in effect, 0xC0A80005 for index 4; type 0 puts the
        // standard one, 0x0A000007 for index 6.
        if (c.stored) {
            EXPECT_EQ(app->Address.IpTypeSensor[4], 1);
            EXPECT_EQ(app->Address.Effective[4].load(), 0xC0A80005u);  // optional address in effect
            EXPECT_EQ(app->Address.sSensor[4], 0x0A000005u);
            EXPECT_EQ(app->Address.Effective[6].load(), 0x0A000007u);
        } else {
            // The edit ran before the Cancel as well, so these values show that the dialog works
            // on a copy which is written back only on OK.
            EXPECT_EQ(app->Address.IpTypeSensor[4], 0);
            EXPECT_EQ(app->Address.Effective[4].load(), 0x0A000104u);
        }
    }
    // The host argument follows HostCOMFlag: the first case has 0 and asks for "com5", the last
    // has 1 and asks for "com6".
    EXPECT_EQ(dialogs.calls.front(), "com5");
    EXPECT_EQ(dialogs.calls.back(), "com6");
}

// Leaves testComPort alone, so the command's own port test runs, against a pseudo-terminal that
// opens like a serial device without any hardware.
TEST_F(CommandTableTest, ComPortProbeThroughAPseudoTerminal) {
    frame->AppCommands().SetSettingsDialogs(&dialogs);
    // O_NOCTTY keeps the terminal from becoming the controlling one of the test process. The other
    // side can be opened only after grantpt and unlockpt, and the master has to stay open until
    // the command has run.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    plat::SetComPortDevice(3, ::ptsname(master));
    app->HostCOMFlag = 1;
    app->PORT = 2;
    dialogs.editCom = [](mf::ComSelectData& d, bool) { d.port = 3; };
    EXPECT_TRUE(frame->RunCommand(32806));
    EXPECT_EQ(app->PORT, 3);
    EXPECT_TRUE(boxes().empty());
    // The mapping is set through a free function and is not part of the fixture, so it is undone
    // here for the tests that follow.
    plat::SetComPortDevice(3, "");
    ::close(master);
}

TEST_F(CommandTableTest, PressureUnitGasNamesArCoefficientAndRecipes) {
    frame->AppCommands().SetSettingsDialogs(&dialogs);
    // Pressure unit: OK stores the unit and marks every sensor; Cancel nothing.
    for (int s = 1; s <= 32; ++s)
        app->Sensor[s].SensFCCalibFirst = 0;
    app->PressUnit = 0;
    // The action is queued first and runs when the command opens its dialog. It clicks 1557 before
    // it cancels, so a unit still at 0 afterwards shows that a click alone stores nothing.
    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<CDlgPresUnitSelect&>(q);
        EXPECT_EQ(d.GetWindowText(), "Select press. unit");
        EXPECT_EQ(d.IsDlgButtonChecked(1043), 1);
        uitest::click(&d, 1557);
        return plat::ui::IDCANCEL;
    });
    EXPECT_TRUE(frame->RunCommand(32861));
    EXPECT_EQ(app->PressUnit, 0);
    EXPECT_EQ(app->Sensor[7].SensFCCalibFirst, 0);
    prompts.PushDialogAction([](QDialog& q) {
        // Clicking 1556 and answering OK must store unit 1.
        uitest::click(dynamic_cast<CDlgPresUnitSelect*>(&q), 1556);
        return plat::ui::IDOK;
    });
    EXPECT_TRUE(frame->RunCommand(32861));
    EXPECT_EQ(app->PressUnit, 1);
    for (int s = 1; s <= 32; ++s)
        EXPECT_EQ(app->Sensor[s].SensFCCalibFirst, 1) << s;

    // Gas names: 401 names in, the edited ones back (cut to the field).
    std::strcpy(app->GasNames[18], "H2O");
    EXPECT_TRUE(frame->RunCommand(32865));
    // Nine of the thirteen characters of "H2O-long-name" are kept, and the stored text still ends
    // properly.
    EXPECT_EQ(std::string(app->GasNames[18]), "H2O-long-");
    EXPECT_EQ(dialogs.calls.back(), "gas 401");
    // Ar coefficient: OK stores, Cancel keeps.
    app->ArCoef = 3;
    // The recording dialog writes 7 in both runs; only its result differs, so the 3 that stays
    // proves the value is dropped on Cancel.
    dialogs.ok = false;
    EXPECT_TRUE(frame->RunCommand(32877));
    EXPECT_EQ(app->ArCoef, 3);
    dialogs.ok = true;
    EXPECT_TRUE(frame->RunCommand(32877));
    EXPECT_EQ(app->ArCoef, 7);
    // Recipes: the file is written only when the selector changed something.
    const std::string rcp = app->RcpPath;
    // With the file out of the way first, its existence afterwards can only come from the command.
    // Removing a file that is not there is no error.
    std::filesystem::remove(rcp);
    EXPECT_TRUE(frame->RunCommand(32808));
    EXPECT_FALSE(std::filesystem::exists(rcp));
    dialogs.recipeChanged = true;
    EXPECT_TRUE(frame->RunCommand(32808));
    EXPECT_TRUE(std::filesystem::exists(rcp));
}

// Goes through the command's checks in order: no INI file, an INI file naming a bitmap that is not
// there, then both present.
TEST_F(CommandTableTest, EqpMapBoxesAndOneWindow) {
    frame->AppCommands().SetSettingsDialogs(&dialogs);
    const std::string ini = dir + "EQPMAP.INI";
    EXPECT_TRUE(frame->RunCommand(32928));
    auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    // Only parts of the text are compared, because the path in it contains the temporary folder.
    EXPECT_NE(b[0].find("] is nothing. \nThis function is disabled."), std::string::npos);
    EXPECT_NE(b[0].find("EQPMAP.INI]"), std::string::npos);

    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // command reads it. The frame was loaded earlier, which shows that the INI file is read at
    // each command.
    std::ofstream(ini) << "[EQPMAP]\nFILENAME=map.bmp\n";
    EXPECT_TRUE(frame->RunCommand(32928));
    b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(b[0].find("map.bmp] is nothing. \nThis function is disabled. \nCheck ["), std::string::npos);
    EXPECT_EQ(dialogs.windowsCreated, 0);

    // Two bytes are enough: the recording dialog never loads the bitmap, and the command goes
    // ahead once the file exists.
    std::ofstream(dir + "map.bmp") << "BM";
    EXPECT_TRUE(frame->RunCommand(32928));
    EXPECT_EQ(dialogs.windowsCreated, 1);
    // A QPointer turns null when the window is deleted, so it does not dangle after the close
    // below.
    QPointer<QWidget> w = frame->AppCommands().Settings().EqpMapWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    w->hide();
    EXPECT_TRUE(frame->RunCommand(32928));  // open: only shown again
    EXPECT_EQ(dialogs.windowsCreated, 1);
    EXPECT_TRUE(w->isVisible());
    w->close();
    // Closing only schedules the deletion. It has to be carried out before the next command, or
    // the old window could still count as the open one.
    uitest::flushDeletes();
    EXPECT_TRUE(frame->RunCommand(32928));  // closed: a new one
    EXPECT_EQ(dialogs.windowsCreated, 2);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(CommandTableTest, PageSetupCancelKeepsTheMargins) {
    app->MarginLeft = 500;
    app->MarginTop = 600;
    app->MarginRight = 700;
    app->MarginBottom = 800;
    mf::PrintMargins seen;
    bool ok = false;
    // Replaces the chooser by a hook that notes the margins it was given and changes them in both
    // runs. ok is captured by reference, so the same hook plays Cancel first and OK afterwards.
    frame->AppCommands().Settings().pageSetup = [&](mf::PrintMargins& m) {
        seen = m;
        m = {1000, 1100, 1200, 1300};
        return ok;
    };
    // The sensor menu is needed, since the main menu has no 32841.
    frametest::showMenuWithWindows(*frame, true);
    EXPECT_TRUE(frame->ClickMenu(32841));
    EXPECT_EQ(seen.left, 500);
    EXPECT_EQ(seen.bottom, 800);
    EXPECT_EQ(app->MarginLeft, 500);
    EXPECT_EQ(app->MarginBottom, 800);
    ok = true;
    EXPECT_TRUE(frame->ClickMenu(32841));
    EXPECT_EQ(app->MarginLeft, 1000);
    EXPECT_EQ(app->MarginTop, 1100);
    EXPECT_EQ(app->MarginRight, 1200);
    EXPECT_EQ(app->MarginBottom, 1300);
}

// The printing layer's dialog answered with A3 paper, the given orientation
// and margins 250, 260, 270, 280.
static void pushA3Choice(plat::ui::ScriptedBackend& prompts, bool landscape) {
    plat::ui::ChooserResult answer;
    answer.ok = true;
    plat::ui::PageSetupValues page;
    page.margins = {250, 260, 270, 280};
    page.landscape = landscape;
    // The size stays 297 by 420 whichever orientation is given; landscape travels in its own flag
    // and does not swap the two.
    page.paperWidthMm = 297;
    page.paperHeightMm = 420;
    answer.page = page;
    prompts.PushChooserAnswer(answer);
}

// Sets no pageSetup hook, so the click goes through the printing layer to the scripted backend.
TEST_F(CommandTableTest, PageSetupThroughThePrintingLayer) {
    app->MarginLeft = 500;
    app->MarginTop = 600;
    app->MarginRight = 700;
    app->MarginBottom = 800;
    // Both start away from the values the answer leads to, so OK must change them: Orient from 2
    // to 1 and PaperSize from 9 to 8.
    app->Orient = 2;
    app->PaperSize = 9;
    frametest::showMenuWithWindows(*frame, true);
    prompts.PushAnswer(plat::ui::IDCANCEL);
    EXPECT_TRUE(frame->ClickMenu(32841));
    EXPECT_EQ(app->MarginLeft, 500);
    EXPECT_EQ(app->Orient, 2);

    pushA3Choice(prompts, false);
    EXPECT_TRUE(frame->ClickMenu(32841));
    EXPECT_EQ(app->MarginLeft, 250);
    EXPECT_EQ(app->MarginTop, 260);
    EXPECT_EQ(app->MarginRight, 270);
    EXPECT_EQ(app->MarginBottom, 280);
    EXPECT_EQ(app->Orient, 1);
    EXPECT_EQ(app->PaperSize, 8);
}

// Print Setup keeps the orientation and paper chosen, as Page Setup does;
// the margins are Page Setup's alone.
TEST_F(CommandTableTest, PrintSetupKeepsOrientationAndPaper) {
    app->MarginLeft = 500;
    app->Orient = 1;
    app->PaperSize = 9;
    // The main menu this time, as 57606 is not in the sensor menu.
    frametest::showMenuWithWindows(*frame, false);
    prompts.PushAnswer(plat::ui::IDCANCEL);
    EXPECT_TRUE(frame->ClickMenu(57606));
    EXPECT_EQ(app->Orient, 1);
    EXPECT_EQ(app->PaperSize, 9);

    pushA3Choice(prompts, true);
    EXPECT_TRUE(frame->ClickMenu(57606));
    EXPECT_EQ(app->Orient, 2);
    EXPECT_EQ(app->PaperSize, 8);
    // The answer carried a left margin of 250 as well; 500 shows that this command ignores it.
    EXPECT_EQ(app->MarginLeft, 500);
}
