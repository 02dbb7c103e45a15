// The analyser protection in the program: command 32883 of a connected
// sensor's window opens its dialog on the document's table, edits reach the
// document and, when asked, the other sensors on the same recipe; the
// protection message comes from the program's window factory.
#include <gtest/gtest.h>

#include <QPointer>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alarms/protect_message.h"
#include "document/varnix_doc.h"
#include "mainframe/analyzer_protect_dialog.h"
#include "platform/core/ini_file.h"
#include "platform/core/registry_profile.h"
#include "platform/ui/list_view_extras.h"
#include "program/program_windows.h"
#include "resources/alarm_window_resources.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/connect/doc_handlers.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"

using sensorwindow::CChildFrame;

namespace {

// Drives the protection dialog through the real frame command, with three simulated sensors
// connected. Each dialog test queues an action before running the command, because the dialog
// opens and closes inside that call; the queued action types into the cells and ends the dialog.
// The results are then read from the documents' tables, from their connect state or from the
// profile file. The last test skips the dialog and raises the protection message directly on a
// sensor's window.
constexpr int kCmd = 32883;

// Sensors 1 and 2 run recipe 60 and sensor 3 runs recipe 61, so sensor 2 shows what a shared
// change reaches and sensor 3 what it must leave alone.
class AnalyzerProtectProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("anaprotect"));
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypeCount = 1;
        connecttest::MakeScanRecipe(app.Recipe(60), 0, 1, 100);
        connecttest::MakeScanRecipe(app.Recipe(61), 0, 1, 50);
        // Gas names are blank-padded to 10 characters, and the copy leaves out the literal's
        // terminating zero. The index is the mass: entry 20 later shows as "m/z=20(Ne)", without
        // the padding.
        std::memcpy(app.GasNames[20], "Ne        ", 10);
        std::memcpy(app.GasNames[52], "C2N2      ", 10);
        useSensor(1, 0, 60);
        useSensor(2, 0, 60);
        useSensor(3, 0, 61);   // another recipe
        loopbackAddresses();
        ASSERT_TRUE(startSim(3, 5));
        for (int n = 1; n <= 3; ++n) {
            services->ConnectSensor(n);
            ASSERT_NE(window(n), nullptr) << n;
        }
        // The command carries no sensor number, so sensor 1's window has to be the active one; the
        // dialog's title confirms the choice.
        window(1)->MDIActivate();
        uitest::processEvents();
        prompts.ClearRecords();
    }
    CVarnixMVXDoc& doc(int n) { return window(n)->Document(); }
    sensorconnect::ConnectDocState& state(int n) { return doc(n).Extension<sensorconnect::ConnectDocState>(); }
    // Compares the whole table byte by byte, so even a float that differs only in its last bit
    // counts as a difference.
    bool sameTable(int a, int b) {
        return std::memcmp(doc(a).ImAiTable, doc(b).ImAiTable, sizeof doc(a).ImAiTable) == 0;
    }
};

// The cell for 1.234567e-10 shows "1.23E-10". If OK read untouched cells back from their text, the
// row would become 1.23e-10 and the byte comparison at the end would fail.
TEST_F(AnalyzerProtectProgram, CommandIsEnabledAndAnUntouchedOkKeepsTheTableBitForBit) {
    EXPECT_TRUE(program->Frame()->QueryCommand(kCmd).enabled);
    // Values no text shows exactly.
    doc(1).ImAiTable[0].FcWarning = 1.234567e-10f;
    doc(1).ImAiTable[1].MeasurementIntegral = 3.3333333e-7f;
    doc(1).ImAiTable[2].Mass = 999;
    doc::ImAiRow before[doc::kImAiRows];
    std::memcpy(before, doc(1).ImAiTable, sizeof before);
    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<CDlgAnaPipeProtect&>(q);
        EXPECT_EQ(d.GetWindowText(), "Analyser Protection Function  Sensor1");
        EXPECT_EQ(d.LvItemCount(res::IDC_PROTECT_LIST), 20);
        EXPECT_EQ(d.CellText(19, 0), "20");
        EXPECT_EQ(d.CellText(0, 3), "1.23E-10");
        EXPECT_EQ(d.CellText(2, 1), "999");
        EXPECT_EQ(d.CellText(2, 2), "");   // no gas name beyond the table
        // A picture is written only when the variable names a folder; unset or empty skips it.
        if (const char* out = std::getenv("CORVANE_SCREENSHOTS"); out && *out)
            EXPECT_TRUE(uitest::grabToPng(&d, std::string(out) + "/analyzer-protect-270.png"));
        d.OnOK();
        return plat::ui::IDOK;
    });
    ASSERT_TRUE(program->Frame()->ExecuteCommand(kCmd));
    EXPECT_EQ(std::memcmp(before, doc(1).ImAiTable, sizeof before), 0);
}

TEST_F(AnalyzerProtectProgram, EditsReachTheDocumentAndTheSameRecipeSensorOnly) {
    // Both switches start at 0, so a 1 found afterwards can only come from the dialog's OK.
    state(1).AnaPipeProtectTrend = 0;
    state(3).AnaPipeProtectTrend = 0;
    doc(1).ImAiTable[0].MeasurementIntegral = 2e-6f;
    // A copy, not a reference: it must hold the row as it was before the command.
    const doc::ImAiRow row3Before = doc(3).ImAiTable[0];
    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<CDlgAnaPipeProtect&>(q);
        d.LvSetItemText(res::IDC_PROTECT_LIST, 0, 1, "40");
        // Three inputs that are not usable floats: "abc" and "nan" are stored as 0, while "1e39",
        // beyond the float range, is held at the largest float, about 3.4e38.
        d.LvSetItemText(res::IDC_PROTECT_LIST, 0, 3, "abc");
        d.LvSetItemText(res::IDC_PROTECT_LIST, 0, 4, "1e39");
        d.LvSetItemText(res::IDC_PROTECT_LIST, 0, 5, "nan");
        d.LvSetItemText(res::IDC_PROTECT_LIST, 1, 3, "2.5e-9");
        // The reset asks first and takes the Yes queued below; only then does the cell show zero.
        // The document gets the value with OK.
        d.OnResetIntegral();
        EXPECT_EQ(d.CellText(0, 6), "0.00E+00");
        d.CheckDlgButton(res::IDC_PROTECT_TREND, 1);
        d.CheckDlgButton(res::IDC_PROTECT_OTHERS, 1);
        d.OnOK();
        return plat::ui::IDOK;
    });
    prompts.PushAnswer(plat::ui::IDYES);   // the dialog first, then its box
    ASSERT_TRUE(program->Frame()->ExecuteCommand(kCmd));
    const doc::ImAiRow& r = doc(1).ImAiTable[0];
    EXPECT_EQ(r.Mass, 40);
    EXPECT_EQ(r.FcWarning, 0.0f);
    EXPECT_FLOAT_EQ(r.SemWarning, 3.40282347e+38f);
    EXPECT_EQ(r.OffIntegral, 0.0f);
    EXPECT_EQ(r.MeasurementIntegral, 0.0f);
    EXPECT_FLOAT_EQ(doc(1).ImAiTable[1].FcWarning, 2.5e-9f);
    EXPECT_EQ(state(1).AnaPipeProtectTrend, 1);
    // Sensor 2 shares the recipe: switches and table. Sensor 3 does not.
    EXPECT_TRUE(sameTable(1, 2));
    EXPECT_EQ(state(2).AnaPipeProtectTrend, 1);
    EXPECT_EQ(std::memcmp(&doc(3).ImAiTable[0], &row3Before, sizeof row3Before), 0);
    EXPECT_EQ(state(3).AnaPipeProtectTrend, 0);
}

// The four switches are read by the next connect from the sensor's section
// of the profile: OK puts them on the disk before the command returns (what
// a SIGKILL right after would leave), for each sensor "Other sensors also
// changed" changed, and for no other.
TEST_F(AnalyzerProtectProgram, SwitchesAreOnTheDiskWhenOkReturns) {
    // Each switch starts at the opposite of what the dialog will set, so every one of the four has
    // to be written for the checks to pass.
    for (int n = 1; n <= 3; ++n) {
        state(n).AnaPipeProtectScan = 1;
        state(n).AnaPipeProtectTrend = 0;
        state(n).AnaPipeProtectWar = 1;
        state(n).AnaPipeProtectOff = 1;
    }
    app.SettingsReady = 1;   // as the start-up leaves it: the sensors' profile sections are written
    ASSERT_NE(app.Profile, nullptr);
    // Puts the starting state in the file first, so that what is found there later was written
    // during the command.
    ASSERT_TRUE(app.Profile->flush());
    const std::string file = app.Profile->path();
    // Loads the file anew on each call, so a value held only in the profile's memory does not
    // count. Integers are stored with an "i:" prefix, and a missing key reads as "none".
    auto onDisk = [&](int n, const char* key) {
        return plat::IniDocument::load(file).getString("Sensor" + std::to_string(n), key, "none");
    };
    ASSERT_NE(onDisk(1, "AnaPipeProtectTrend"), "i:1");
    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<CDlgAnaPipeProtect&>(q);
        d.CheckDlgButton(res::IDC_PROTECT_SCAN, 0);
        d.CheckDlgButton(res::IDC_PROTECT_TREND, 1);
        d.CheckDlgButton(res::IDC_PROTECT_WARNING, 0);
        d.CheckDlgButton(res::IDC_PROTECT_OFF, 0);
        d.CheckDlgButton(res::IDC_PROTECT_OTHERS, 1);
        d.OnOK();
        return plat::ui::IDOK;
    });
    ASSERT_TRUE(program->Frame()->ExecuteCommand(kCmd));
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(onDisk(n, "AnaPipeProtectScan"), "i:0");
        EXPECT_EQ(onDisk(n, "AnaPipeProtectTrend"), "i:1");
        EXPECT_EQ(onDisk(n, "AnaPipeProtectWar"), "i:0");
        EXPECT_EQ(onDisk(n, "AnaPipeProtectOff"), "i:0");
    }
    // Sensor 3 runs another recipe: its switches stay.
    EXPECT_NE(onDisk(3, "AnaPipeProtectTrend"), "i:1");
    EXPECT_EQ(app.Sensor[3].AnaPipeProtectTrend, 0);
}

// Two ways of backing out: No to the reset leaves the cell at 2.00E-06, and Cancel drops the mass
// 7 already typed into the list.
TEST_F(AnalyzerProtectProgram, CancelAndAResetAnsweredNoChangeNothing) {
    doc(1).ImAiTable[0].MeasurementIntegral = 2e-6f;
    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<CDlgAnaPipeProtect&>(q);
        d.OnResetIntegral();
        EXPECT_EQ(d.CellText(0, 6), "2.00E-06");
        d.LvSetItemText(res::IDC_PROTECT_LIST, 0, 1, "7");
        return plat::ui::IDCANCEL;
    });
    prompts.PushAnswer(plat::ui::IDNO);
    ASSERT_TRUE(program->Frame()->ExecuteCommand(kCmd));
    EXPECT_EQ(doc(1).ImAiTable[0].MeasurementIntegral, 2e-6f);
    EXPECT_NE(doc(1).ImAiTable[0].Mass, 7);
}

TEST_F(AnalyzerProtectProgram, ProtectionMessageFromTheProgramsFactory) {
    doc(1).ImAiTable[0].Mass = 20;
    doc(1).ImAiTable[2].Mass = 52;
    // The first argument is a bit mask of table rows: 0x5 is bits 0 and 2, hence masses 20 and 52
    // on the lines after the first.
    window(1)->ShowProtectMessage(0x5, 0);
    uitest::processEvents();
    // A QPointer turns null when its window is destroyed, which lets the check after the second
    // message tell a deleted window from a hidden one.
    QPointer<alarms::CDlgAnaPipeProtectMsg> w;
    for (auto* m : window(1)->findChildren<alarms::CDlgAnaPipeProtectMsg*>())
        w = m;
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle().toStdString(), "Sensor1");
    ASSERT_GE(w->Layout().lines.size(), 3u);
    EXPECT_EQ(w->Layout().lines[1].text, "m/z=20(Ne)");
    EXPECT_EQ(w->Layout().lines[2].text, "m/z=52(C2N2)");
    if (const char* out = std::getenv("CORVANE_SCREENSHOTS"); out && *out)
        EXPECT_TRUE(uitest::grabToPng(w, std::string(out) + "/protect-message-271.png"));
    window(1)->ShowProtectMessage(0x1, 1);   // replaces it
    uitest::processEvents();
    EXPECT_TRUE(w.isNull());
    window(1)->CloseProtectMessage();
    uitest::processEvents();
    EXPECT_TRUE(window(1)->findChildren<alarms::CDlgAnaPipeProtectMsg*>().isEmpty());
}

}  // namespace
