// The analog settings commands in the running program: the main window's
// 32816, 32858 and 32890 and a connected sensor window's 32859 and 32889
// open their dialogs from the program's menus, and what their OK changes
// reaches the simulated boards while sensor 1 measures; CH4 of the Ver.2
// board carries a value, and closing sensor 1's window puts the board at
// rest.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "plant/analog_dialogs.h"
#include "plant/analog_out.h"
#include "platform/ui/prompts.h"
#include "program/program_services.h"
#include "resources/analog_dialog_resources.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/window_commands.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_env.h"

using sensorwindow::CChildFrame;

namespace {

constexpr int kTrendRecipe = 62;

class AnalogSettingsProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("analogsettings"));
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypeCount = 1;
        connecttest::MakeTrendRecipe(app.Recipe(kTrendRecipe), 0, {{28, 1}, {18, 1}, {44, 0}, {40, 1}});
        useSensor(1, 0, kTrendRecipe);
        app.Sensor[1].SaveFolder = dir + "data/";
        std::filesystem::create_directories(app.Sensor[1].SaveFolder);
        loopbackAddresses();
        ASSERT_TRUE(startSim(1, 5));
        // Both boards on one simulated board of this test.
        std::snprintf(app.DeviceName, sizeof app.DeviceName, "AIOS%d", int(::getpid() % 100000));
        board = plant::FolderAioLibrary::DefaultFolder(app.DeviceName);
        std::filesystem::create_directories(board);
        app.AnaOutFlag = 1;
        app.AnaOut2Flag = 1;
        app.SignalStatic = 1;   // High: the wire shows the logical values
        app.SignalError = 1;
        services->OpenAnalogOut();
        ASSERT_TRUE(services->OpenAnalogOut2());
        app.AnalogOut2Ready = 1;
    }
    void TearDown() override {
        if (!board.empty())
            std::filesystem::remove_all(board);
        SimProgramFixture::TearDown();
    }
    void connect() {
        connectSensor1();
        ASSERT_NE(window(), nullptr);
    }
    void startMeasuring() {
        CChildFrame* w = window();
        ASSERT_TRUE(switchOn(w));
        w->Sequencer().SwitchMeasurement(true);
        ASSERT_TRUE(waitFor([&] { return app.Link[1].Measuring.load() != 0 && w->Document().RecordCount >= 3; }));
    }
    // The template of the dialog the command opened (0: none), cancelled.
    int openedBy(int command) {
        int id = 0;
        prompts.PushDialogAction([&](QDialog& q) {
            id = dynamic_cast<plat::ui::Dialog&>(q).TemplateId();
            return plat::ui::IDCANCEL;
        });
        EXPECT_TRUE(program->Frame()->ClickMenu(command)) << command;
        return id;
    }
    static long code(float volts) { return plant::VoltsToCode(volts, plant::kModelDa16); }
    std::array<long, plant::kAioChannels> outputs() { return plant::FolderAioLibrary::ReadOutputs(board); }
    std::array<int, 2> digitalOutputs() { return plant::FolderAioLibrary::ReadDigitalOutputs(board); }

    std::string board;
};

TEST_F(AnalogSettingsProgram, MainWindowCommandsOpenTheirDialogs) {
    for (int id : {32816, 32858, 32890})
        EXPECT_TRUE(program->Frame()->QueryCommand(id).enabled) << id;
    app.AutoMesFlag = 0;
    EXPECT_EQ(openedBy(32816), res::IDD_ANALOG_SET);
    app.AutoMesFlag = 1;
    EXPECT_EQ(openedBy(32816), res::IDD_ANALOG_SET_REM);
    EXPECT_EQ(openedBy(32858), res::IDD_ANALOG_OUT1);
    EXPECT_EQ(openedBy(32890), res::IDD_ANALOG_OUT2);
    EXPECT_FALSE(std::filesystem::exists(dir + "AnalogOut.INI")) << "Cancel writes nothing";
}

// A connected sensor's window offers 32859 and 32889 in its menu; each opens
// its own template.
TEST_F(AnalogSettingsProgram, SensorWindowCommandsOpenTheirDialogs) {
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_EQ(openedBy(sensorwindow::ID_ANALOG_OUTPUT_SETTING), res::IDD_ANALOG_OUT1);
    EXPECT_EQ(openedBy(sensorwindow::ID_ANALOG_OUTPUT2_SETTING), res::IDD_ANALOG_OUT2);
    EXPECT_FALSE(std::filesystem::exists(dir + "AnalogOut.INI")) << "Cancel writes nothing";
    EXPECT_FALSE(std::filesystem::exists(dir + "AnalogOut2.INI"));
}

// The commands keep their dialogs between openings: one opened from sensor
// 1's window (other groups, or the polarities, disabled) and then from the
// main window comes up as a new one would, every control enabled.
TEST_F(AnalogSettingsProgram, DialogOpenedAgainFromTheMainWindowStartsAsNew) {
    ASSERT_NO_FATAL_FAILURE(connect());
    struct Case {
        int fromSensorWindow, fromMainWindow;
        int control;   // disabled from sensor 1's window only
    };
    const Case cases[] = {
        {sensorwindow::ID_ANALOG_OUTPUT_SETTING, 32858, res::AnalogOutGroup(2).chEdit},
        {sensorwindow::ID_ANALOG_OUTPUT2_SETTING, 32890, res::IDC_AO2_LOW[0]},
    };
    auto* frame = program->Frame();
    for (const Case& c : cases) {
        QDialog* first = nullptr;
        prompts.PushDialogAction([&](QDialog& q) {
            first = &q;
            EXPECT_FALSE(dynamic_cast<plat::ui::Dialog&>(q).IsDlgItemEnabled(c.control)) << c.fromSensorWindow;
            return plat::ui::IDCANCEL;
        });
        ASSERT_TRUE(frame->ClickMenu(c.fromSensorWindow));
        QDialog* again = nullptr;
        prompts.PushDialogAction([&](QDialog& q) {
            again = &q;
            EXPECT_TRUE(dynamic_cast<plat::ui::Dialog&>(q).IsDlgItemEnabled(c.control)) << c.fromMainWindow;
            return plat::ui::IDCANCEL;
        });
        ASSERT_TRUE(frame->ClickMenu(c.fromMainWindow));
        EXPECT_EQ(again, first) << "kept for the next opening";
    }
}

// From sensor 1's window: its group switched on with channel 3 and m/z 18
// drives channel 3 with the next replies; the Ver.2 dialog's CH4 on m/z 40
// carries that value on board channel 3, and the level stays 4.
TEST_F(AnalogSettingsProgram, SensorWindowSettingsReachTheBoardsWhileMeasuring) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    auto* frame = program->Frame();
    ASSERT_TRUE(frame->QueryCommand(sensorwindow::ID_ANALOG_OUTPUT_SETTING).enabled);
    ASSERT_TRUE(frame->QueryCommand(sensorwindow::ID_ANALOG_OUTPUT2_SETTING).enabled);
    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<plant::CDlgAnaloOut1&>(q);
        const auto& g = res::AnalogOutGroup(1);
        EXPECT_FALSE(d.IsDlgItemEnabled(res::AnalogOutGroup(2).chEdit));
        d.CheckRadioButton(g.off, g.on, g.on);
        d.SetDlgItemText(g.chEdit, "3");
        d.SetDlgItemText(g.rangeEdit, "1");
        d.SetCurSel(g.massList, 1);   // 18
        return plat::ui::IDOK;
    });
    ASSERT_TRUE(frame->ClickMenu(sensorwindow::ID_ANALOG_OUTPUT_SETTING));
    EXPECT_EQ(app.AnaOut[1].OutCHNo, 3);
    EXPECT_EQ(app.AnaOut[1].OutMassNo, 18);
    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<plant::CDlgAnaloOut2&>(q);
        d.CheckDlgButton(res::IDC_AO2_ON[3], 1);
        d.SetCurSel(res::IDC_AO2_MASS[3], 2);   // 40
        return plat::ui::IDOK;
    });
    ASSERT_TRUE(frame->ClickMenu(sensorwindow::ID_ANALOG_OUTPUT2_SETTING));
    EXPECT_EQ(app.AnaOut2Ch[4].OutFlag, 1);
    EXPECT_EQ(app.AnaOut2Ch[4].OutMassNo, 40);
    const long count = window()->Document().RecordCount;
    ASSERT_TRUE(waitFor([&] { return window()->Document().RecordCount >= count + 2; }));
    const auto ao = outputs();
    EXPECT_NE(ao[2], -1) << "the first board's channel 3 carries sensor 1's value";
    EXPECT_NE(ao[3], -1) << "CH4 carries a value";
    EXPECT_NE(ao[3], code(0.0f));
    EXPECT_EQ(ao[4], code(4.0f)) << "measuring";
    EXPECT_TRUE(std::filesystem::exists(dir + "AnalogOut.INI"));
    EXPECT_TRUE(std::filesystem::exists(dir + "AnalogOut2.INI"));
}

// Sensor 1 measures on the first board's channel 2 and is moved to channel 3
// in its window's dialog: channel 2 goes to 0 V at once, channel 3 carries
// the value from the next replies.
TEST_F(AnalogSettingsProgram, ChannelLeftInTheSensorWindowDialogGoesToZero) {
    const AnalogOutputAssignment& a = app.AnaOut[1];
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<plant::CDlgAnaloOut1&>(q);
        const auto& g = res::AnalogOutGroup(1);
        d.CheckRadioButton(g.off, g.on, g.on);
        d.SetDlgItemText(g.chEdit, "2");
        d.SetDlgItemText(g.rangeEdit, "-9");   // 1 V at 1e-9: the unit's m/z 28 well above 0 V
        d.SetCurSel(g.massList, 0);   // 28
        return plat::ui::IDOK;
    });
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_ANALOG_OUTPUT_SETTING));
    ASSERT_EQ(a.OutCHNo, 2);
    ASSERT_TRUE(waitFor([&] { return outputs()[1] != -1 && outputs()[1] != code(0.0f); })) << outputs()[1];
    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<plant::CDlgAnaloOut1&>(q);
        d.SetDlgItemText(res::AnalogOutGroup(1).chEdit, "3");
        return plat::ui::IDOK;
    });
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_ANALOG_OUTPUT_SETTING));
    ASSERT_EQ(a.OutCHNo, 3);
    EXPECT_EQ(outputs()[1], code(0.0f));
    const long count = window()->Document().RecordCount;
    ASSERT_TRUE(waitFor([&] { return window()->Document().RecordCount >= count + 2; }));
    EXPECT_EQ(outputs()[1], code(0.0f)) << "nobody drives channel 2 any more";
    EXPECT_NE(outputs()[2], -1) << "channel 3 carries sensor 1's value";
    EXPECT_NE(outputs()[2], code(0.0f));
}

namespace {

// How sensor 1 leaves channel 2 in its window's dialog: moved to channel 3,
// or switched OFF.
struct LeaveChannel {
    const char* name;
    bool off;
};

class AnalogChannelLeft : public AnalogSettingsProgram, public ::testing::WithParamInterface<LeaveChannel> {};

}  // namespace

// Sensor 1 measures on channel 2; in the main window's dialog it leaves the
// channel and sensor 2, not connected, is set on it: nothing drives channel
// 2 any more, so it goes to 0 V at once and stays there.
TEST_P(AnalogChannelLeft, ChannelLeftGoesToZeroThoughASensorNotConnectedIsSetOnIt) {
    ASSERT_EQ(app.Link[2].Connected.load(), 0);
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<plant::CDlgAnaloOut1&>(q);
        const auto& g = res::AnalogOutGroup(1);
        d.CheckRadioButton(g.off, g.on, g.on);
        d.SetDlgItemText(g.chEdit, "2");
        d.SetDlgItemText(g.rangeEdit, "-9");   // 1 V at 1e-9: the unit's m/z 28 well above 0 V
        d.SetCurSel(g.massList, 0);   // 28
        return plat::ui::IDOK;
    });
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_ANALOG_OUTPUT_SETTING));
    ASSERT_EQ(app.AnaOut[1].OutCHNo, 2);
    ASSERT_TRUE(waitFor([&] { return outputs()[1] != -1 && outputs()[1] != code(0.0f); })) << outputs()[1];
    const bool off = GetParam().off;
    prompts.PushDialogAction([off](QDialog& q) {
        auto& d = dynamic_cast<plant::CDlgAnaloOut1&>(q);
        const auto& g = res::AnalogOutGroup(1);
        if (off)
            d.CheckRadioButton(g.off, g.on, g.off);
        else
            d.SetDlgItemText(g.chEdit, "3");
        const auto& second = res::AnalogOutGroup(2);
        d.CheckRadioButton(second.off, second.on, second.on);
        d.SetDlgItemText(second.chEdit, "2");
        return plat::ui::IDOK;
    });
    ASSERT_TRUE(program->Frame()->ClickMenu(32858));   // the main window's "Set analog output conditions..."
    ASSERT_EQ(app.AnaOut[1].OutFlag, off ? 0 : 1);
    ASSERT_EQ(app.AnaOut[2].OutFlag, 1);
    ASSERT_EQ(app.AnaOut[2].OutCHNo, 2);
    EXPECT_EQ(outputs()[1], code(0.0f));
    const long count = window()->Document().RecordCount;
    ASSERT_TRUE(waitFor([&] { return window()->Document().RecordCount >= count + 2; }));
    EXPECT_EQ(outputs()[1], code(0.0f)) << "no connected sensor drives channel 2";
}

INSTANTIATE_TEST_SUITE_P(Leaves, AnalogChannelLeft,
                         ::testing::Values(LeaveChannel{"MovedToChannel3", false}, LeaveChannel{"SwitchedOff", true}),
                         [](const ::testing::TestParamInfo<LeaveChannel>& i) { return std::string(i.param.name); });

// Closing sensor 1's window: values at 0 V, both outputs off, level 0.
TEST_F(AnalogSettingsProgram, ClosingSensorOnesWindowPutsTheVer2BoardAtRest) {
    app.AnaOut2Ch[1] = {1, 28};
    app.AnaOut2Ch[4] = {1, 40};
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    ASSERT_EQ(outputs()[4], code(4.0f));
    ASSERT_NE(outputs()[3], code(0.0f));
    for (int i = 0; i < 3; ++i)
        prompts.PushAnswer(plat::ui::IDNO);
    window()->SubWindow()->close();
    ASSERT_TRUE(waitFor([&] { return app.Link[1].Connected.load() == 0; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto ao = outputs();
    EXPECT_EQ(ao[0], code(0.0f));
    EXPECT_EQ(ao[3], code(0.0f));
    EXPECT_EQ(ao[4], code(0.0f));
    EXPECT_EQ(digitalOutputs(), (std::array<int, 2>{0, 0}));
}

}  // namespace
