// The Control Panel of a connected TVL sensor through the document's command,
// over the real link against the simulated control unit.
#include <gtest/gtest.h>

#include "mainframe/control_panel.h"
#include "mainframe/control_panel_run.h"
#include "platform/ui/prompts.h"
#include "sensorlink/connect/doc_handlers.h"
#include "tests/sensorlink/connect_test_support.h"

using namespace connecttest;

namespace {

// Opens the Control Panel the way the document's command does and checks both the panel's texts
// and the commands that reach the simulated sensor. connect() links sensor 1, gives the simulator
// its hours and points PanelDialogs::run at mf::RunControlPanel; open() queues a script and fires
// the command. connect() has to come first, since it creates the handlers and sets run, and
// calling an empty std::function throws.
struct PanelDialogs final : sensorconnect::HandlerDialogs {
    std::function<bool(sensorconnect::ControlPanelData&)> run;
    bool Has(int id) const override { return id == sensorconnect::kCmdControlPanel; }
    bool ControlPanel(sensorconnect::ControlPanelData& d) override { return run(d); }
};

class ControlPanelSim : public ConnectFixture {
protected:
    void SetUp() override {
        ConnectFixture::SetUp();
        plat::ui::SetPromptBackend(&prompts);
    }
    void TearDown() override {
        // The handlers were built over app and ops, so they go before the base fixture tears down.
        // The prompt backend stays installed until after that.
        handlers.reset();
        ConnectFixture::TearDown();
        plat::ui::SetPromptBackend(nullptr);
    }
    void connect() {
        start(4);
        // A failed ASSERT leaves connect() only, not the test that called it.
        ASSERT_TRUE(connector->ConnectSensor(1));
        ops = connector->Ops(1);
        ASSERT_NE(ops, nullptr);
        sim.withSensor(1, [](sensorsim::SimSensor& s) {
            s.state().filamentHours = 120;
            s.state().filament2Hours = 75;
            s.state().semHours = 33;
        });
        dialogs.run = [this](sensorconnect::ControlPanelData& d) {
            return mf::RunControlPanel(d, {*app, *link, *ops, env, 70, nullptr});
        };
        handlers = std::make_unique<sensorconnect::DocCommandHandlers>(*app, *ops, env, dialogs);
        // Drops the traffic of connecting, so that commands(1) starts with what the panel sends.
        sim.clearReceived();
    }
    // Opens the panel; `work` operates it and gives the end code.
    void open(std::function<int(CDlgConPane&)> work) {
        prompts.PushDialogAction([work](QDialog& q) { return work(dynamic_cast<CDlgConPane&>(q)); });
        handlers->OnControlPanel();
    }
    plat::ui::ScriptedBackend prompts;
    PanelDialogs dialogs;
    sensorconnect::DocCommandOps* ops = nullptr;
    std::unique_ptr<sensorconnect::DocCommandHandlers> handlers;
};

}  // namespace

TEST_F(ControlPanelSim, OnTimesResetAndEmissionSwitch) {
    connect();
    ASSERT_TRUE(env.docs.count(1));
    env.docs[1]->EmissionCurrentSelect = 1;  // 400 uA
    open([this](CDlgConPane& p) {
        EXPECT_EQ(p.GetDlgItemText(1015), "FIL1 : 120 hour");
        EXPECT_EQ(p.GetDlgItemText(1016), "SEM  : 33 hour");
        // Queued before OnFilReset, which asks for confirmation. The panel is then cancelled, but
        // the second opening reads 0 hours from the sensor, so the reset held.
        prompts.PushAnswer(plat::ui::IDYES);
        p.OnFilReset();
        EXPECT_EQ(p.GetDlgItemText(1015), "FIL1 : 0 hour");
        return plat::ui::IDCANCEL;
    });
    EXPECT_EQ(commands(1), (std::vector<std::string>{"LF1", "LF2", "LS", "FR1"}));
    sim.clearReceived();
    open([](CDlgConPane& p) {
        EXPECT_EQ(p.GetDlgItemText(1015), "FIL1 : 0 hour");
        EXPECT_EQ(p.m_nFil2Hours, 75);
        return plat::ui::IDOK;
    });
    const auto sent = commands(1);
    ASSERT_GE(sent.size(), 5u);
    // Compares the first five commands and lets others follow.
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 5),
              (std::vector<std::string>{"LF1", "LF2", "LS", "ZR", "ZB1,007,104"}));
    std::string setting;
    sim.withSensor(1, [&setting](sensorsim::SimSensor& s) { setting = s.state().emissionSetting; });
    EXPECT_EQ(setting, "1,007,104");
}
