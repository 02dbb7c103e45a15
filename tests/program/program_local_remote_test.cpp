// Local and Remote operation and the variable IP address of connected
// sensors' windows, through the sensor menu, against the simulated units.
#include <gtest/gtest.h>

#include "platform/core/ini_file.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "program/corvane_program.h"
#include "program/program_connect.h"
#include "program/program_services.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/address_dialogs.h"
#include "mainframe/main_frame.h"
#include "platform/ui/prompts.h"
#include "platform/ui/string_table.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/local_remote_frame.h"
#include "sensorwindow/mode_dialog.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"
#include "sensorwindow/sequencer.h"

using sensorwindow::CChildFrame;

namespace {

constexpr int kSensors = 4;

class LocalRemoteProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        app.AutoMesFlag = 1;
        ASSERT_NO_FATAL_FAILURE(startProgram("localremote"));
        app.AutoMesFlag = 1;
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        // No total-pressure input: a change of operation sends nothing, so
        // the boxes and answers below are the commands' own.
        app.SensorTypes[0].totalPressureInput = 0;
        app.SensorTypeCount = 1;
        connecttest::MakeScanRecipe(app.Recipe(60), 0, 1, 100);
        for (int n = 1; n <= kSensors; ++n)
            useSensor(n, 0, 60);
        loopbackAddresses();
        ASSERT_TRUE(startSim(kSensors, 5));
    }
    // The sensor's window, made the active one.
    CChildFrame* activate(int n) {
        CChildFrame* w = window(n);
        if (!w)
            return nullptr;
        program->Frame()->MdiArea()->setActiveSubWindow(w->SubWindow());
        uitest::processEvents();
        return w;
    }
    bool remoteChecked(CChildFrame* w) {
        plat::ui::ToolBar* b = w->FindToolBar(sensorwindow::IDR_MODE_BAR);
        return b && b->IsChecked(sensorwindow::ID_REMOTE_MODE) && !b->IsChecked(sensorwindow::ID_LOCAL_MODE);
    }
    bool localChecked(CChildFrame* w) {
        plat::ui::ToolBar* b = w->FindToolBar(sensorwindow::IDR_MODE_BAR);
        return b && b->IsChecked(sensorwindow::ID_LOCAL_MODE) && !b->IsChecked(sensorwindow::ID_REMOTE_MODE);
    }
    // Runs the measurement-mode dialog of the active window choosing
    // `remote`, for the other sensors too when `others`.
    void chooseMode(bool remote, bool others) {
        prompts.PushDialogAction([remote, others](QDialog& q) {
            auto& d = dynamic_cast<sensorwindow::CDlgSelectMesMode&>(q);
            uitest::click(&d, remote ? sensorwindow::IDC_MODE_REMOTE : sensorwindow::IDC_MODE_LOCAL);
            if (others)
                uitest::click(&d, sensorwindow::IDC_MODE_OTHER_SENSORS);
            return plat::ui::IDOK;
        });
        if (others)
            prompts.PushAnswer(plat::ui::IDYES);
        EXPECT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_MODE_SETTING));
    }
};

TEST_F(LocalRemoteProgram, MeasurementModeForAllSensors) {
    for (int n = 1; n <= kSensors; ++n)
        services->ConnectSensor(n);
    for (int n = 1; n <= kSensors; ++n) {
        ASSERT_NE(window(n), nullptr);
        // A Scan sensor with automatic measurement connects in Remote operation.
        ASSERT_EQ(app.Link[n].Doc->RemoteModeFlag, 1) << n;
        window(n)->SetLocalRemote(1, -1);
    }
    // A gauge reading in flight keeps a sensor in Remote (as it should):
    // the automatic sequence is held so that none is when the mode changes.
    for (int n = 1; n <= kSensors; ++n)
        window(n)->KillTimer(sensorwindow::kAutoSequence);
    ASSERT_TRUE(waitFor([&] {
        for (int n = 1; n <= kSensors; ++n)
            if (app.Link[n].GaugeBusy.load())
                return false;
        return true;
    }));
    CChildFrame* w2 = activate(2);
    ASSERT_NE(w2, nullptr);
    chooseMode(false, true);
    for (int n = 1; n <= kSensors; ++n) {
        EXPECT_EQ(app.Link[n].Doc->RemoteModeFlag, 0) << n;
        EXPECT_TRUE(localChecked(window(n))) << n;
        EXPECT_TRUE(window(n)->Sequencer().FilEnable) << n;
    }
    for (int n = 1; n <= kSensors; ++n)
        EXPECT_EQ(app.Link[n].ModeChangeQuestionOff, 0) << n;
    chooseMode(true, true);
    for (int n = 1; n <= kSensors; ++n) {
        EXPECT_EQ(app.Link[n].Doc->RemoteModeFlag, 1) << n;
        EXPECT_TRUE(remoteChecked(window(n))) << n;
        EXPECT_FALSE(window(n)->Sequencer().FilEnable) << n;
    }
    // One confirmation per run; no sensor asked its own question.
    int confirmations = 0, questions = 0;
    for (const auto& r : prompts.Records()) {
        confirmations += r.kind == plat::ui::PromptRecord::Kind::Box && r.caption == "Confirmation";
        questions += r.caption == "Confirmation of measurement mode change";
    }
    EXPECT_EQ(confirmations, 2);
    EXPECT_EQ(questions, 0);
    // The bars' update pass keeps what the windows were given.
    for (int n = 1; n <= kSensors; ++n) {
        window(n)->UpdateCommandUI();
        EXPECT_TRUE(remoteChecked(window(n))) << n;
    }
    const char* shots = std::getenv("CORVANE_SCREENSHOTS");
    if (shots) {
        program->Frame()->resize(1400, 640);
        window(1)->SubWindow()->showMaximized();
        uitest::processEvents();
        EXPECT_TRUE(uitest::grabToPng(program->Frame(), std::string(shots) + "/remote-sensor-window.png"));
    }
}

// Sensor 2's status query gets no answer at first; while its exchange waits
// between attempts, sensor 3's window is closed. Sensor 4 still follows.
TEST_F(LocalRemoteProgram, OtherSensorsSurviveAWindowClosedDuringAnExchange) {
    for (int n = 1; n <= kSensors; ++n)
        services->ConnectSensor(n);
    for (int n = 1; n <= kSensors; ++n) {
        ASSERT_NE(window(n), nullptr);
        window(n)->Modes().OnLocalMode();
        ASSERT_EQ(app.Link[n].Doc->RemoteModeFlag, 0) << n;
    }
    sensorwindow::Sequence(*app.Link[2].Doc).SensorTrouble = 1;
    sim.withSensor(2, [](sensorsim::SimSensor& s) { s.state().silent = true; });
    CSensorLink& link = services->Link();
    auto pump = link.hooks().pumpMessages;
    bool closed = false;
    link.hooks().pumpMessages = [&] {
        if (!closed && window(3)) {
            closed = true;
            window(3)->SubWindow()->close();
            // The unit answers the next attempt.
            sim.withSensor(2, [](sensorsim::SimSensor& s) { s.state().silent = false; });
        }
        if (pump)
            pump();
    };
    ASSERT_NE(activate(1), nullptr);
    chooseMode(true, true);
    link.hooks().pumpMessages = pump;
    EXPECT_TRUE(closed);
    EXPECT_EQ(app.Link[3].Frame, nullptr);
    EXPECT_EQ(app.Link[3].Doc, nullptr);
    EXPECT_EQ(app.Link[1].Doc->RemoteModeFlag, 1);
    EXPECT_EQ(app.Link[2].Doc->RemoteModeFlag, 1);
    EXPECT_EQ(app.Link[4].Doc->RemoteModeFlag, 1);
    for (int n = 1; n <= kSensors; ++n)
        EXPECT_EQ(app.Link[n].ModeChangeQuestionOff, 0) << n;
}

TEST_F(LocalRemoteProgram, LocalAndRemoteButtons) {
    services->ConnectSensor(1);
    CChildFrame* w = activate(1);
    ASSERT_NE(w, nullptr);
    w->Modes().OnLocalMode();
    EXPECT_EQ(app.Link[1].Doc->RemoteModeFlag, 0);
    EXPECT_TRUE(localChecked(w));
    // The bar's Remote button reaches the window.
    EXPECT_TRUE(w->FindToolBar(sensorwindow::IDR_MODE_BAR) != nullptr);
    plat::ui::ToolBar* bar = w->FindToolBar(sensorwindow::IDR_MODE_BAR);
    EXPECT_TRUE(bar->Click(sensorwindow::ID_REMOTE_MODE));
    EXPECT_EQ(app.Link[1].Doc->RemoteModeFlag, 1);
    EXPECT_TRUE(remoteChecked(w));
    EXPECT_EQ(plat::ui::LoadString(sensorwindow::ID_PREV_DEGAS),
              "The recipe is changed to Degas mode immediately before.\nDegas");
    EXPECT_EQ(plat::ui::LoadString(sensorwindow::ID_MEASUREMENT_MODE_SETTING), "Select measurement mode (Local/Remote)");
}

TEST_F(LocalRemoteProgram, VariableAddressThroughTheMenu) {
    services->ConnectSensor(1);
    services->ConnectSensor(2);
    ASSERT_NE(activate(2), nullptr);
    app.Address.oSensor[0] = 0x0A000001u;   // sensor 1's
    sim.clearReceived();
    // The address commands sensor 2 got: the link's own status request
    // ("AN") may come between them whenever its period falls there.
    auto addressCommands = [this] {
        std::vector<std::string> got;
        for (const std::string& c : sim.commands(2))
            if (c.rfind("IR", 0) == 0 || c.rfind("IP", 0) == 0)
                got.push_back(c);
        return got;
    };
    auto enter = [this](std::array<int, 4> octets, std::array<std::uint8_t, 4>* shown) {
        prompts.PushDialogAction([octets, shown](QDialog& q) {
            auto& d = dynamic_cast<CDlgOrigIpAddSet&>(q);
            if (shown)
                *shown = d.m_nOctet;
            for (int i = 0; i < 4; ++i)
                d.SetDlgItemText(1769 + i, std::to_string(octets[std::size_t(i)]));
            return plat::ui::IDOK;
        });
        EXPECT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_OPTIONAL_IP_ADDRESS));
    };
    const std::string written = plat::IniDocument::load(app.IniFile()).getString("IPADDRESS", "oSensor2", "none");
    std::array<std::uint8_t, 4> shown{};
    enter({10, 0, 0, 1}, &shown);
    EXPECT_EQ(shown, (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
    EXPECT_EQ(addressCommands(), std::vector<std::string>{"IR"}) << "sensor 1's address is refused";
    EXPECT_EQ(plat::IniDocument::load(app.IniFile()).getString("IPADDRESS", "oSensor2", "none"), written)
        << "a refused address is not written";
    enter({192, 168, 1, 23}, nullptr);
    EXPECT_EQ(app.Address.oSensor[1], 0xC0A80117u);
    // On the disk as soon as the unit took it, not at the exit.
    EXPECT_EQ(plat::IniDocument::load(app.IniFile()).getString("IPADDRESS", "oSensor2", "none"), "192.168.1.23");
    enter({10, 0, 0, 2}, &shown);
    EXPECT_EQ(shown, (std::array<std::uint8_t, 4>{192, 168, 1, 23})) << "what \"IP\" set, \"IR\" reads back";
    EXPECT_EQ(addressCommands(), (std::vector<std::string>{"IR", "IR", "IP192.168.001.023", "IR", "IP010.000.000.002"}));
}

}  // namespace
