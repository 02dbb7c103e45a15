// The analog settings commands on their dialogs, driven by control id: what
// each OK stores in the application, the settings files and the profile,
// what Cancel leaves alone, and the outputs an OK changes at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "acquisition/alarm_state.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "plant/analog_dialogs.h"
#include "plant/analog_out.h"
#include "plant/analog_settings.h"
#include "platform/core/registry_profile.h"
#include "platform/ui/prompts.h"
#include "resources/analog_dialog_resources.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

namespace {

using plat::ui::IDCANCEL;
using plat::ui::IDOK;

// Reads the bytes unchanged, so the comparisons also see whether lines end in LF or CR LF. A file
// that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs the real commands and dialogs against a scripted prompt backend. A test queues an action,
// calls a command, and the action then works the open dialog by control id and returns the button
// that ends it. Both boards share one folder and are already open, so a test can also check what
// an OK changes on the outputs.
class AnalogSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before anything else, so a box raised during the set-up goes to the script
        // too. TearDown removes it again, because the backend is a member that dies with the
        // fixture.
        plat::ui::SetPromptBackend(&prompts);
        dir = testenv::makeTempDir("analogsettings");
        app.SetProgramFolder(dir);
        board = dir + "/board/";
        std::filesystem::create_directories(board);
        profile = std::make_unique<plat::RegistryProfile>(dir + "/profile.ini");
        app.Profile = profile.get();
        std::strcpy(app.DeviceName, "AIO000");
        app.AnaOutFlag = 1;
        app.AnaOut2Flag = 1;
        lib = std::make_unique<plant::FolderAioLibrary>(board);
        boards = std::make_unique<plant::AnalogBoards>(app, *lib, nullptr);
        ASSERT_TRUE(boards->OpenFirst());
        ASSERT_TRUE(boards->OpenVer2());
        // Set by hand because the test opens the boards itself.
        app.AnalogOut2Ready = 1;
        commands = std::make_unique<plant::AnalogSettingsCommands>(app, boards.get());
        // Both callbacks read the fixture's flags when they are called, so a test may set the
        // flags after SetUp.
        commands->backgroundChannel = [this](const CVarnixMVXDoc&) { return background; };
        commands->errorStopped = [this](const CVarnixMVXDoc&) { return errorStopped; };
    }
    // The links hold plain pointers to documents owned by docs, which is destroyed before app.
    // They are cleared first so that app never holds a pointer to a deleted document.
    void TearDown() override {
        for (int n = 1; n <= 32; ++n) {
            app.Link[std::size_t(n)].Doc = nullptr;
            app.Link[std::size_t(n)].Connected = 0;
        }
        plat::ui::SetPromptBackend(nullptr);
    }
    // Sensor n connected with a Trend recipe of these channel masses (0: off).
    CVarnixMVXDoc& connect(int n, std::vector<int> masses) {
        // Each document has its own allocation, so the reference returned stays valid when a later
        // connect() makes the vector grow.
        docs.emplace_back(CVarnixMVXDoc::CreateObject());
        CVarnixMVXDoc& d = *docs.back();
        d.SensorNumber = n;
        d.AppliedRecipe.mode = 2;
        // Fills all 20 channels: those past the end of the list, and those given as 0, are
        // switched off with mass 0.
        for (std::size_t c = 0; c < 20; ++c) {
            const int m = c < masses.size() ? masses[c] : 0;
            d.AppliedRecipe.channelOn[c] = m > 0;
            d.AppliedRecipe.channelMass[c] = std::int16_t(m > 0 ? m : 0);
        }
        app.Link[std::size_t(n)].Doc = &d;
        app.Link[std::size_t(n)].Connected = 1;
        return d;
    }
    void writeFile(const std::string& name, const std::string& text) { std::ofstream(dir + "/" + name) << text; }
    std::string file(const std::string& name) { return slurp(dir + "/" + name); }
    long ao(int ch) { return plant::FolderAioLibrary::ReadOutputs(board)[std::size_t(ch)]; }
    // Returns the box texts and then clears all records, dialogs included. A test that wants to
    // know which dialog was shown has to look before it calls this, and a second call reports only
    // newer boxes.
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (const auto& r : prompts.Records())
            if (r.kind == plat::ui::PromptRecord::Kind::Box)
                out.push_back(r.text);
        prompts.ClearRecords();
        return out;
    }

    // The order of the members matters, as they are destroyed in reverse: the commands go before
    // the boards they point to, the boards before the library and the application they were built
    // on, and the prompt backend last.
    plat::ui::ScriptedBackend prompts;
    std::string dir, board;
    CVarnixMVXApp app;
    std::unique_ptr<plat::RegistryProfile> profile;
    std::unique_ptr<plant::FolderAioLibrary> lib;
    std::unique_ptr<plant::AnalogBoards> boards;
    std::unique_ptr<plant::AnalogSettingsCommands> commands;
    std::vector<std::unique_ptr<CVarnixMVXDoc>> docs;
    bool background = false, errorStopped = false;
};

// ------------------------------------------------------------ first output board

TEST_F(AnalogSettingsTest, SensorWindowEditsAndWritesOnlyItsOwnGroup) {
    // The comment line, the LF line ends and the [Sensor1] group are there to be found unchanged
    // after sensor 3's OK.
    const std::string before = "; kept\n[BoardStatus]\nDeviceName=AIO000\nBoardId=0\n[Sensor1]\nOutFlag=1\nOutCHNo=1\n"
                               "OutMassNo=28\nOutRange=-6\n[Sensor3]\nOutFlag=0\nOutCHNo=1\nOutMassNo=18\nOutRange=-6\n";
    writeFile("AnalogOut.INI", before);
    for (int n = 1; n <= 32; ++n) app.AnaOut[std::size_t(n)] = AnalogOutputAssignment{};
    app.AnaOut[1] = {1, 1, 28, -6};
    app.AnaOutChannelRange[1] = -6;
    // Mass 18 stands twice, so the list must show five items and not four.
    CVarnixMVXDoc& d3 = connect(3, {2, 4, 18, 40, 18});
    // Collected over all 16 groups inside the dialog and checked once after the command, so a
    // failure is reported once instead of up to 32 times.
    bool enabledOk = true;
    // Queued before the command, because the dialog runs inside that call. The reference cast
    // throws if another type of dialog comes up.
    prompts.PushDialogAction([&](QDialog& q) {
        auto& dlg = dynamic_cast<plant::CDlgAnaloOut1&>(q);
        for (int g = 1; g <= 16; ++g) {
            const auto& i = res::AnalogOutGroup(g);
            enabledOk &= dlg.IsDlgItemEnabled(i.chEdit) == (g == 3);
            enabledOk &= dlg.IsDlgItemEnabled(i.massList) == (g == 3);
        }
        const auto& i = res::AnalogOutGroup(3);
        EXPECT_EQ(dlg.GetCount(i.massList), 5);
        // 18 is selected although 2 comes first, so the selection follows the stored mass number
        // and not the list's start.
        EXPECT_EQ(dlg.GetLBText(i.massList, dlg.GetCurSel(i.massList)), "18");
        dlg.CheckRadioButton(i.off, i.on, i.on);
        dlg.SetDlgItemText(i.chEdit, "2");
        dlg.SetDlgItemText(i.rangeEdit, "-8");
        dlg.SetCurSel(i.massList, 3);   // 40
        return IDOK;
    });
    commands->OnAnalogOutput(3, &d3);
    EXPECT_TRUE(enabledOk) << "only group 3 is editable";
    EXPECT_EQ(app.AnaOut[3].OutFlag, 1);
    EXPECT_EQ(app.AnaOut[3].OutCHNo, 2);
    EXPECT_EQ(app.AnaOut[3].OutRange, -8);
    EXPECT_EQ(app.AnaOut[3].OutMassNo, 40);
    // The index is the zero-based place of mass 40 in the list, 2, 4, 18, 40.
    EXPECT_EQ(acq::Alarms(d3).AnalogOutIndex, 3);
    EXPECT_EQ(app.AnaOutChannelRange[2], -8) << "the range reaches the board's scale";
    EXPECT_EQ(app.AnaOut[1].OutMassNo, 28);
    // Compared as a whole: sensor 3's four keys and BoardId have changed, and everything else, LF
    // line ends included, has stayed.
    EXPECT_EQ(file("AnalogOut.INI"),
              "; kept\n[BoardStatus]\nDeviceName=AIO000\nBoardId=1\n[Sensor1]\nOutFlag=1\nOutCHNo=1\n"
              "OutMassNo=28\nOutRange=-6\n[Sensor3]\nOutFlag=1\nOutCHNo=2\nOutMassNo=40\nOutRange=-8\n");
    // The 5e-8 value of sensor 3 now goes out on channel 2 at 1e-8 per volt.
    boards->Ver1().OutputPressure(5e-8f, 2);
    EXPECT_EQ(ao(1), plant::VoltsToCode(5.0f, plant::kModelDa16));
}

TEST_F(AnalogSettingsTest, OkChecksEveryGroupInOrder) {
    // Each case spoils the default settings in one way and names the box expected; a null box
    // means the OK must go through. The first case shows that a group switched off is still
    // checked for its channel.
    struct Case {
        const char* name;
        std::function<void()> set;
        const char* box;
    } cases[] = {
        {"channel 0 of a disabled group", [&] { app.AnaOut[7].OutCHNo = 0; }, "Set the output channel of sensor 7 to 1 to 4."},
        {"channel 5", [&] { app.AnaOut[16].OutCHNo = 5; }, "Set the output channel of sensor 16 to 1 to 4."},
        {"range -15", [&] { app.AnaOut[2].OutRange = -15; }, "Set the range of sensor 2 to 1 to - 14."},
        {"five on",
         [&] {
             // Sensors 1 to 5 get channels 1, 2, 3, 4 and 1, which breaks both the limit of four
             // and the rule against sharing. The expected box shows that the count is checked
             // first.
             for (int n = 1; n <= 5; ++n) app.AnaOut[std::size_t(n)] = {1, n <= 4 ? n : 1, 18, -6};
         },
         "The maximum number of channels that permits analog output is 4. \nDecrease the number of times by which the "
         "output can be turned on to within 4."},
        {"two on channel 3",
         [&] {
             app.AnaOut[4] = {1, 3, 18, -6};
             app.AnaOut[9] = {1, 3, 18, -6};
         },
         "Multiple sensors are so set as to output to the same channel. Change the setting."},
        {"four on, a fifth off sharing", [&] {
             // Sensor 5 names channel 1 as sensor 1 does, but it is off, so it counts neither as a
             // fifth output nor as a second user of the channel.
             for (int n = 1; n <= 4; ++n) app.AnaOut[std::size_t(n)] = {1, n, 18, -6};
             app.AnaOut[5] = {0, 1, 18, -6};
         }, nullptr},
    };
    for (const Case& c : cases) {
        // Without this reset the bad values of one case would still be there in the next and could
        // raise the wrong box.
        for (int n = 1; n <= 32; ++n) app.AnaOut[std::size_t(n)] = AnalogOutputAssignment{};
        c.set();
        // Removed before each run, so that the file's existence afterwards shows whether this OK
        // saved.
        std::filesystem::remove(dir + "/AnalogOut.INI");
        prompts.PushAnswer(IDOK);
        // Sensor number 0 stands for the main window, which may edit all groups; no document is
        // passed.
        commands->OnAnalogOutput(0);
        const auto boxes = boxTexts();
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u) << c.name;
            EXPECT_EQ(boxes[0], c.box) << c.name;
            EXPECT_FALSE(std::filesystem::exists(dir + "/AnalogOut.INI")) << c.name;
        } else {
            EXPECT_TRUE(boxes.empty()) << c.name;
            EXPECT_TRUE(std::filesystem::exists(dir + "/AnalogOut.INI")) << c.name;
        }
    }
}

TEST_F(AnalogSettingsTest, MainWindowOkWritesAllSensorsAndTakesTheLowestSensorsRange) {
    for (int n = 1; n <= 32; ++n) app.AnaOut[std::size_t(n)] = AnalogOutputAssignment{};
    // Shares channel 3 with sensor 5 below. OK must still go through, so the sharing rule does not
    // look at a sensor without a group.
    app.AnaOut[20] = {1, 3, 44, -9};   // no group of its own: kept as it is
    app.AnaOut[2] = {0, 2, 30, -5};
    app.AnaOutChannelRange = {0, -4, -4, -4, -4};
    // Puts channel 4 at 5 V first; otherwise the 0 V expected after OK could not be told from a
    // channel at rest.
    boards->Ver1().OutputVoltage(5.0f, 4);
    prompts.PushDialogAction([&](QDialog& q) {
        auto& dlg = dynamic_cast<plant::CDlgAnaloOut1&>(q);
        const auto& g5 = res::AnalogOutGroup(5);
        dlg.CheckRadioButton(g5.off, g5.on, g5.on);
        dlg.SetDlgItemText(g5.chEdit, "3");
        dlg.SetDlgItemText(g5.rangeEdit, "-11");
        EXPECT_FALSE(dlg.IsDlgItemEnabled(g5.massList)) << "sensor 5 is not connected";
        EXPECT_TRUE(dlg.IsDlgItemEnabled(g5.chEdit));
        return IDOK;
    });
    commands->OnAnalogOutput(0);
    EXPECT_EQ(app.AnaOutChannelRange[3], -11) << "sensor 5 is below sensor 20 on channel 3";
    EXPECT_EQ(app.AnaOutChannelRange[2], -4) << "a channel nobody uses keeps its range";
    EXPECT_EQ(ao(3), 32768) << "and goes to 0 V";
    EXPECT_EQ(app.AnaOut[2].OutMassNo, 30) << "unconnected sensors keep their mass numbers";
    const std::string ini = file("AnalogOut.INI");
    for (int n = 1; n <= 32; ++n)
        EXPECT_NE(ini.find("[Sensor" + std::to_string(n) + "]"), std::string::npos) << n;
    // A file created by the command has CR LF line ends, while the existing LF file in the sensor
    // window test kept its own.
    EXPECT_NE(ini.find("[Sensor20]\r\nOutFlag=1\r\nOutCHNo=3\r\nOutMassNo=44\r\nOutRange=-9\r\n"), std::string::npos);
}

TEST_F(AnalogSettingsTest, CancelLeavesSettingsFilesAndOutputs) {
    writeFile("AnalogOut.INI", "[BoardStatus]\nDeviceName=AIO000\n");
    writeFile("AnalogOut2.INI", "[Ch1]\nOutFlag=1\n");
    connect(1, {18, 28});
    app.AnaOut2Ch[1] = {1, 18};
    // 4 V on board channel 0 is the mark: it must read the same after both cancelled dialogs.
    boards->Ver2().OutputVoltage(4.0f, 0);
    const auto before1 = app.AnaOut;
    const long code = ao(0);
    // Changes a control before cancelling, so the test fails if edits reach the settings before
    // OK.
    prompts.PushDialogAction([](QDialog& q) {
        auto& dlg = dynamic_cast<plant::CDlgAnaloOut1&>(q);
        const auto& g1 = res::AnalogOutGroup(1);
        dlg.CheckRadioButton(g1.off, g1.on, g1.on);
        return IDCANCEL;
    });
    commands->OnAnalogOutput(0);
    prompts.PushDialogAction([](QDialog& q) {
        auto& dlg = dynamic_cast<plant::CDlgAnaloOut2&>(q);
        dlg.CheckDlgButton(res::IDC_AO2_OFF[0], 1);
        return IDCANCEL;
    });
    commands->OnAnalogOutput2(0);
    EXPECT_EQ(file("AnalogOut.INI"), "[BoardStatus]\nDeviceName=AIO000\n");
    EXPECT_EQ(file("AnalogOut2.INI"), "[Ch1]\nOutFlag=1\n");
    EXPECT_EQ(app.AnaOut[1].OutFlag, before1[1].OutFlag);
    EXPECT_EQ(app.AnaOut2Ch[1].OutFlag, 1);
    EXPECT_EQ(ao(0), code);
}

TEST_F(AnalogSettingsTest, MassListsOfferTheChannelsSwitchedOn) {
    // All 20 channels are filled. The one with 0 is off and drops out, and the last has the
    // background mass, so 18 items remain in channel order, not sorted by mass.
    CVarnixMVXDoc& d1 = connect(1, {2, 0, 4, 4, 28, 32, 40, 44, 12, 14, 15, 16, 17, 18, 19, 20, 22, 23, 24, 99});
    app.BackgroundMassNo = 99;
    background = true;
    app.AnaOut[1].OutMassNo = 77;   // none has it: the first item is selected
    std::vector<std::string> items;
    prompts.PushDialogAction([&](QDialog& q) {
        auto& dlg = dynamic_cast<plant::CDlgAnaloOut1&>(q);
        const int list = res::AnalogOutGroup(1).massList;
        for (int i = 0; i < dlg.GetCount(list); ++i) items.push_back(dlg.GetLBText(list, i));
        EXPECT_EQ(dlg.GetCurSel(list), 0);
        return IDCANCEL;
    });
    commands->OnAnalogOutput(1, &d1);
    const std::vector<std::string> want = {"2", "4", "4", "28", "32", "40", "44", "12", "14",
                                           "15", "16", "17", "18", "19", "20", "22", "23", "24"};
    EXPECT_EQ(items, want) << "channel 20 is the background's; duplicates stay";
}

// ------------------------------------------------------------ Ver.2 board

TEST_F(AnalogSettingsTest, Ver2FromSensorWindows) {
    CVarnixMVXDoc& d1 = connect(1, {18, 28, 0, 44});
    CVarnixMVXDoc& d2 = connect(2, {18});
    // Channels 1, 2 and 4 are on with masses 18, 28 and 44, all of which sensor 1 measures.
    // Channel 3 is off, which leaves its mass list disabled.
    app.AnaOut2Ch[1] = {1, 18};
    app.AnaOut2Ch[2] = {1, 28};
    app.AnaOut2Ch[3] = {0, 18};
    app.AnaOut2Ch[4] = {1, 44};
    app.SignalStatic = 0;
    app.SignalError = 0;
    d1.MeasuringFlag = 1;
    // Gives CH2, board channel 1, a voltage that switching it off must take away.
    boards->Ver2().OutputVoltage(5.0f, 1);

    // Sensor 1: the inputs' polarities are not its to change.
    prompts.PushDialogAction([](QDialog& q) {
        auto& dlg = dynamic_cast<plant::CDlgAnaloOut2&>(q);
        // The first two polarity pairs belong to the digital inputs, the third to the output
        // behind SignalStatic.
        for (int k = 0; k < 2; ++k) EXPECT_FALSE(dlg.IsDlgItemEnabled(res::IDC_AO2_LOW[k]));
        EXPECT_TRUE(dlg.IsDlgItemEnabled(res::IDC_AO2_LOW[2]));
        EXPECT_FALSE(dlg.IsDlgItemEnabled(res::IDC_AO2_MASS[2])) << "sensor 1's channel 3 is off";
        // Sensor 1 has four recipe channels, one of them off, so three masses are offered.
        EXPECT_EQ(dlg.GetCount(res::IDC_AO2_MASS[3]), 3);
        dlg.CheckDlgButton(res::IDC_AO2_OFF[1], 1);
        dlg.CheckDlgButton(res::IDC_AO2_HIGH[2], 1);
        dlg.SetCurSel(res::IDC_AO2_MASS[0], 1);   // 28
        return IDOK;
    });
    commands->OnAnalogOutput2(1, &d1);
    EXPECT_EQ(app.AnaOut2Ch[1].OutMassNo, 28);
    EXPECT_EQ(app.AnaOut2Ch[2].OutFlag, 0);
    EXPECT_EQ(app.SignalStatic, 1);
    EXPECT_EQ(acq::Alarms(d1).AnalogOut2Index[0], 1);
    // 44 is the third mass offered but the fourth recipe channel. The expected 2 is therefore its
    // place in the list, where the channel switched off does not count.
    EXPECT_EQ(acq::Alarms(d1).AnalogOut2Index[3], 2) << "CH4 carries a value too";
    EXPECT_EQ(ao(1), 32768) << "a channel switched off goes to 0 V at once";
    // Active is 1, and the new polarity 1 sends it unchanged; with the old polarity 0 the wire
    // would be at 0.
    EXPECT_EQ(plant::FolderAioLibrary::ReadDigitalOutputs(board)[0], 1)
        << "sensor 1 measures: the output is active in the new polarity";
    // Ch2 is off but its mass number 28 is still written, so switching it on again later finds the
    // old choice.
    EXPECT_EQ(file("AnalogOut2.INI"),
              "[BoardStatus]\r\nDeviceName=AIO000\r\nBoardId=1\r\n[Ch1]\r\nOutFlag=1\r\nOutMassNo=28\r\n[Ch2]\r\n"
              "OutFlag=0\r\nOutMassNo=28\r\n[Ch3]\r\nOutFlag=0\r\nOutMassNo=18\r\n[Ch4]\r\nOutFlag=1\r\n"
              "OutMassNo=44\r\n[DegitalInput]\r\nSignalFilRf=0\r\nSignalMes=0\r\n[DegitalOutput]\r\n"
              "SignalStatic=1\r\nSignalError=0\r\n");

    // Another sensor's window: only OK and Cancel.
    bool allDisabled = true;
    prompts.PushDialogAction([&](QDialog& q) {
        auto& dlg = dynamic_cast<plant::CDlgAnaloOut2&>(q);
        for (int k = 0; k < 4; ++k)
            for (int id : {res::IDC_AO2_OFF[k], res::IDC_AO2_ON[k], res::IDC_AO2_MASS[k], res::IDC_AO2_LOW[k],
                           res::IDC_AO2_HIGH[k]})
                allDisabled &= !dlg.IsDlgItemEnabled(id);
        return IDOK;
    });
    // Sensor 2 does not measure mass 28, yet its OK must not swap the stored number for one from
    // its own list.
    commands->OnAnalogOutput2(2, &d2);
    EXPECT_TRUE(allDisabled);
    EXPECT_EQ(app.AnaOut2Ch[1].OutMassNo, 28);
}

// ------------------------------------------------------------ analog inputs

class AnalogInputTest : public AnalogSettingsTest {
protected:
    // The base set-up has to run first, as it creates the profile and the commands. AutoMesFlag 1
    // brings up the dialog with the start and end conditions, and gauge kind 3 makes its pressures
    // typed text instead of list steps.
    void SetUp() override {
        AnalogSettingsTest::SetUp();
        app.AutoMesFlag = 1;
        for (int n = 1; n <= 32; ++n) {
            app.Sensor[std::size_t(n)].GaugeKind = 3;
            app.Sensor[std::size_t(n)].GaugeKind2 = 3;
        }
    }
    // Flushes first, because values written to the profile need not be in the file yet.
    std::string profileText() {
        EXPECT_TRUE(profile->flush());
        return slurp(dir + "/profile.ini");
    }
};

TEST_F(AnalogInputTest, UntouchedOkInTorrKeepsEveryStoredPressure) {
    // Unit 1 shows Torr while the settings stay in Pa. 0.5 Pa divided by 133.32 is shown as
    // 3.75e-3, and reading that text back would give 0.49995, so an untouched field must not be
    // converted.
    app.PressUnit = 1;
    SensorSettings& s = app.Sensor[1];
    s.RemotePress = 0.5;      // Torr 3.75e-3: 0.49995 Pa if read back
    s.RemotePressEnd = 3e-6;
    s.RemotePressPG = 0.5;    // not a step: shown as 1.0, kept as 0.5
    // The sum is not the same double as 0.6, so the exact comparison below notices a value that
    // was replaced by its list step. The list shows it as 0.0045 Torr, which is 0.6 / 133.32.
    s.RemotePressVK4 = 0.4 + 0.2;   // 0.6000000000000001
    s.Ana1A = 0.1;
    // Not the sensor on display, so it covers settings that OK passes over without showing them.
    app.Sensor[9].RemotePress = 1e-4;
    prompts.PushDialogAction([](QDialog& q) {
        auto& dlg = dynamic_cast<plant::CDlgAnalogSetRem&>(q);
        EXPECT_EQ(dlg.GetDlgItemText(res::IDC_AI_START_TEXT), " 3.75e-03");
        EXPECT_EQ(dlg.GetCurSel(res::IDC_AI_PG_START), 3);
        EXPECT_EQ(dlg.GetCurSel(res::IDC_AI_VK4_START), 1);
        EXPECT_EQ(dlg.GetLBText(res::IDC_AI_VK4_START, 1), "0.0045");
        return IDOK;
    });
    const std::string before = profileText();
    commands->OnAnalogInput();
    // The records have to be searched here, since boxTexts() below clears them.
    int shown = 0;
    for (const auto& r : prompts.Records())
        if (r.kind == plat::ui::PromptRecord::Kind::Dialog)
            shown = r.dialogId;
    EXPECT_EQ(shown, res::IDD_ANALOG_SET_REM);
    EXPECT_TRUE(boxTexts().empty());
    // Exact comparisons on purpose: a tolerance would hide a value that went through the text and
    // back.
    EXPECT_EQ(s.RemotePress, 0.5);
    EXPECT_EQ(s.RemotePressEnd, 3e-6);
    EXPECT_EQ(s.RemotePressPG, 0.5);
    EXPECT_EQ(s.RemotePressVK4, 0.4 + 0.2);
    EXPECT_EQ(s.Ana1A, 0.1);
    EXPECT_EQ(app.Sensor[9].RemotePress, 1e-4);
    const std::string after = profileText();
    // The text stops after the exponent's first zero, so it matches an exponent of two digits or
    // of three.
    EXPECT_NE(after.find("RemotePressPG=s:5.000000e-0"), std::string::npos) << after.substr(0, 3000);
    (void)before;
}

TEST_F(AnalogInputTest, TypedPressuresInTorrAndTheRangeCheck) {
    app.PressUnit = 1;
    prompts.PushDialogAction([](QDialog& q) {
        auto& dlg = dynamic_cast<plant::CDlgAnalogSetRem&>(q);
        EXPECT_TRUE(dlg.IsDlgItemVisible(res::IDC_AI_START_TEXT));
        EXPECT_FALSE(dlg.IsDlgItemVisible(res::IDC_AI_VK4_START));
        EXPECT_EQ(dlg.GetDlgItemText(res::IDC_AI_RANGE_START), "( 7.5e-10 -- 7.5e-3 )");
        // Just above the limit of 7.5e-3. Choosing another sensor checks the fields of the current
        // one first, so the change is refused with a box and the list goes back to sensor 1.
        dlg.SetDlgItemText(res::IDC_AI_START_TEXT, "7.6e-3");
        uitest::chooseItem(&dlg, res::IDC_AI_SENSOR, 4);   // refused: stays on sensor 1
        EXPECT_EQ(dlg.GetCurSel(res::IDC_AI_SENSOR), 0);
        dlg.SetDlgItemText(res::IDC_AI_START_TEXT, "1.00e-04");
        dlg.SetDlgItemText(res::IDC_AI_END_TEXT, "7.5e-3");
        dlg.CheckRadioButton(res::IDC_AI_IL_HIGH, res::IDC_AI_IL_LOW, res::IDC_AI_IL_HIGH);
        return IDOK;
    });
    commands->OnAnalogInput();
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Enter a pressure value (start) between 7.50e-010 and 7.50e-003"});
    // 1e-4 Torr times 133.32 is 1.3332e-2 Pa. The end value 7.5e-3 is the limit itself and is
    // accepted.
    EXPECT_NEAR(app.Sensor[1].RemotePress, 1.3332e-2, 1e-12);
    EXPECT_NEAR(app.Sensor[1].RemotePressEnd, 7.5e-3 * 133.32, 1e-9);
    EXPECT_EQ(app.Sensor[1].InterLockCondIG, 0) << "WOLK's condition is the ionisation gauge's";
    EXPECT_EQ(app.Sensor[1].InterLockCondKT7, 0);
}

// In every case the OK is refused with a box and the stored start pressure keeps its 5e-3. "nan"
// needs its own case because it reads as a number but lies neither below nor above the limits.
TEST_F(AnalogInputTest, EntriesThatAreNotAcceptedKeepTheDialogOpen) {
    struct Case {
        const char* name;
        int edit;
        const char* text;
        const char* box;
    } cases[] = {
        {"empty start", res::IDC_AI_START_TEXT, "", "Enter a pressure value (start) between 1.00e-007 and 1.00e+000"},
        {"nan start", res::IDC_AI_START_TEXT, "nan", "Enter a pressure value (start) between 1.00e-007 and 1.00e+000"},
        {"delay 31", res::IDC_AI_DELAY, "31", "Enter an integer between 0 and 30."},
        {"Tmax text", res::IDC_AI1_TMAX, "abc", "Enter an integer."},
    };
    for (const Case& c : cases) {
        // A valid delay each time, so that only the field under test can cause the box.
        app.Sensor[1].MesDelayTime = 5;
        prompts.PushDialogAction([&](QDialog& q) {
            auto& dlg = dynamic_cast<plant::CDlgAnalogSetRem&>(q);
            dlg.SetDlgItemText(c.edit, c.text);
            return IDOK;
        });
        commands->OnAnalogInput();
        // Only the first box is compared; the cases allow more to follow it.
        const auto boxes = boxTexts();
        ASSERT_FALSE(boxes.empty()) << c.name;
        EXPECT_EQ(boxes[0], c.box) << c.name;
        EXPECT_EQ(app.Sensor[1].RemotePress, 5e-3) << c.name;
    }
}

TEST_F(AnalogInputTest, Trd250StoresTheChosenStepsAndSwitchingKeepsEachSensor) {
    app.PressUnit = 2;
    // Kind 2 takes its pressures from a list of fixed steps instead of typed text. The steps start
    // at 0.4 Pa and rise by 0.2, so item 17 is 0.4 + 17 * 0.2 = 3.8 Pa, shown as 3.80e-2 in unit
    // 2.
    app.Sensor[1].GaugeKind = 2;
    // Starts at 0 so that choosing Low, stored as 1, makes a visible change.
    app.Sensor[1].InterLockCondVK4 = 0;
    prompts.PushDialogAction([](QDialog& q) {
        auto& dlg = dynamic_cast<plant::CDlgAnalogSetRem&>(q);
        EXPECT_TRUE(dlg.IsDlgItemVisible(res::IDC_AI_VK4_START));
        EXPECT_FALSE(dlg.IsDlgItemVisible(res::IDC_AI_START_TEXT));
        EXPECT_EQ(dlg.GetDlgItemText(res::IDC_AI_RANGE_END), "( 4.0e-3 -- 3.80e-2 )");
        uitest::chooseItem(&dlg, res::IDC_AI_VK4_START, 17);
        uitest::chooseItem(&dlg, res::IDC_AI_VK4_END, 0);
        dlg.CheckRadioButton(res::IDC_AI_IL_HIGH, res::IDC_AI_IL_LOW, res::IDC_AI_IL_LOW);
        dlg.SetDlgItemText(res::IDC_AI1_TMAX, "777");
        uitest::click(&dlg, res::IDC_AI2_TEMP);   // the typed value survives
        EXPECT_EQ(dlg.GetDlgItemText(res::IDC_AI1_TMAX), "777");
        // Temp. on input 1 disables the automatic-measurement inputs; Pres. again enables them.
        uitest::click(&dlg, res::IDC_AI1_TEMP);
        EXPECT_FALSE(dlg.IsDlgItemEnabled(res::IDC_AI_DELAY));
        EXPECT_FALSE(dlg.IsDlgItemEnabled(res::IDC_AI_VK4_START));
        uitest::click(&dlg, res::IDC_AI1_PRES);
        EXPECT_TRUE(dlg.IsDlgItemEnabled(res::IDC_AI_DELAY));
        EXPECT_TRUE(dlg.IsDlgItemEnabled(res::IDC_AI_VK4_START));
        // List item 4 is sensor 5. Its own gauge kind decides which controls are visible, and
        // sensor 1's entries have to be kept aside until it is chosen again.
        uitest::chooseItem(&dlg, res::IDC_AI_SENSOR, 4);
        EXPECT_TRUE(dlg.IsDlgItemVisible(res::IDC_AI_START_TEXT)) << "sensor 5 has WOLK";
        // Item 0 of the gauge list is stored as kind 2, as checked at the end: list position and
        // stored number differ.
        uitest::chooseItem(&dlg, res::IDC_AI1_GAUGE, 0);
        EXPECT_TRUE(dlg.IsDlgItemVisible(res::IDC_AI_VK4_START));
        uitest::chooseItem(&dlg, res::IDC_AI_SENSOR, 0);
        EXPECT_EQ(dlg.GetDlgItemText(res::IDC_AI1_TMAX), "777");
        EXPECT_EQ(dlg.GetCurSel(res::IDC_AI_VK4_START), 17);
        return IDOK;
    });
    commands->OnAnalogInput();
    EXPECT_TRUE(boxTexts().empty());
    // Compared with a small tolerance, unlike the untouched values in the test before, because a
    // chosen step may be computed.
    EXPECT_DOUBLE_EQ(app.Sensor[1].RemotePressVK4, 3.8);
    EXPECT_DOUBLE_EQ(app.Sensor[1].RemotePressVK4End, 0.4);
    EXPECT_EQ(app.Sensor[1].InterLockCondVK4, 1) << "TRD250's condition";
    EXPECT_EQ(app.Sensor[1].InterLockCondIG, 1);
    EXPECT_EQ(app.Sensor[1].Ana1Tmax, 777);
    EXPECT_EQ(app.Sensor[1].Ana2Type, 1);
    EXPECT_EQ(app.Sensor[5].GaugeKind, 2);
    EXPECT_EQ(app.Sensor[5].Ana1PRange, 0);
}

TEST_F(AnalogInputTest, PlainDialogWithThePlcStartAndCancel) {
    // With the PLC flag set the plain dialog comes up, although the set-up has AutoMesFlag at 1.
    app.PlcFlag = 1;
    prompts.PushDialogAction([](QDialog& q) {
        auto& dlg = dynamic_cast<plant::CDlgAnalogSet&>(q);
        dlg.SetDlgItemText(res::IDC_AI2_B, "2.5");
        return IDCANCEL;
    });
    commands->OnAnalogInput();
    EXPECT_EQ(app.Sensor[1].Ana2B, 0.0);
    // Checked before the second run, whose OK does write the profile.
    EXPECT_FALSE(std::filesystem::exists(dir + "/profile.ini")) << "Cancel writes nothing";
    prompts.PushDialogAction([](QDialog& q) {
        auto& dlg = dynamic_cast<plant::CDlgAnalogSet&>(q);
        EXPECT_EQ(dlg.TemplateId(), res::IDD_ANALOG_SET);
        uitest::click(&dlg, res::IDC_AI2_LINEAR);
        dlg.SetDlgItemText(res::IDC_AI2_B, "2.5");
        return IDOK;
    });
    commands->OnAnalogInput();
    EXPECT_EQ(app.Sensor[1].Ana2B, 2.5);
    EXPECT_EQ(app.Sensor[1].Ana2Type, 2);
    EXPECT_NE(profileText().find("Ana2B=s:2.500000e+0"), std::string::npos);
}

}  // namespace

namespace {

// The four dialogs as the operator first sees them, for the documentation
// (CORVANE_SCREENSHOTS names the folder).
TEST_F(AnalogSettingsTest, Screenshots) {
    // Without the variable the test ends here as skipped, so a normal run writes no pictures.
    const char* shots = std::getenv("CORVANE_SCREENSHOTS");
    if (!shots)
        GTEST_SKIP() << "CORVANE_SCREENSHOTS not set";
    connect(1, {2, 18, 28, 32, 40, 44});
    connect(2, {18, 28});
    app.AnaOut[1] = {1, 1, 28, -6};
    app.AnaOut[2] = {1, 2, 18, -9};
    app.AnaOut2Ch[1] = {1, 28};
    app.AnaOut2Ch[2] = {1, 18};
    // Queues one action that saves the picture and cancels, so nothing is stored. The name is
    // captured by value because the action runs after this call has returned. Each shoot() has to
    // come before the command whose dialog it is meant for.
    auto shoot = [&](const char* name) {
        prompts.PushDialogAction([&, name](QDialog& q) {
            EXPECT_TRUE(uitest::grabToPng(&q, std::string(shots) + "/" + name));
            return IDCANCEL;
        });
    };
    shoot("analog-output-336.png");
    commands->OnAnalogOutput(0);
    shoot("analog-output-ver2-288.png");
    commands->OnAnalogOutput2(0);
    // With the flag at 0 the input command shows the plain dialog, with 1 the one with the
    // conditions, so both are pictured.
    app.AutoMesFlag = 0;
    shoot("analog-input-383.png");
    commands->OnAnalogInput();
    app.AutoMesFlag = 1;
    shoot("analog-input-conditions-385.png");
    commands->OnAnalogInput();
}

}  // namespace
