// A box a link posts from its own thread while a measuring sensor's reply
// step is under way opens only once the step has returned: the step's
// exchange with a unit that leaves the error relay unanswered lets the
// window's events run between its attempts, and a box opened there would
// keep that unit's requests waiting. While the box stands open, the other sensor
// goes on being polled. Two units measuring.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "sensorwindow/child_frame.h"
#include "plant/plc_interface.h"
#include "platform/core/ini_file.h"
#include "platform/ui/prompts.h"
#include "recipes/alarm_sets.h"
#include "recipes/recipe_record.h"
#include "sensorwindow/prompt_gate.h"
#include "sensorwindow/sensor_steps.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"

namespace {

constexpr const char* kLinkBox = "The PLC link failed (posted from its thread).";

// Answers every box at once, except the link's box: that one stays open
// until sensor 2's unit got three more data requests (20 s at most), and
// notes what stood when it opened and what went on meanwhile.
class WatchingPerson final : public plat::ui::PromptBackend {
public:
    WatchingPerson(plat::ui::PromptBackend& rest, sensorsim::SimEngine& sim) : rest_(rest), sim_(sim) {}

    int ShowBox(const plat::ui::BoxRequest& r) override {
        if (r.text != kLinkBox)
            return plat::ui::BoxDefaultAnswer(r.type);
        opened = true;
        holds = r.holds;
        sensor1StepOpen = sensorwindow::SensorStepUnderWay(1);
        refusedRelaysBefore = count(1, "E1");
        const long before = count(2, "DD");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (count(2, "DD") < before + 3 && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        secondPolledWhileOpen = count(2, "DD") - before;
        return plat::ui::BoxDefaultAnswer(r.type);
    }
    std::optional<int> AnswerDialog(QDialog& dlg, int templateId) override { return rest_.AnswerDialog(dlg, templateId); }
    plat::ui::ChooserResult Choose(const plat::ui::ChooserRequest& r) override { return rest_.Choose(r); }
    bool CtrlHeld() override { return false; }

    long count(int sensor, const std::string& command) const {
        const auto all = sim_.commands(sensor);
        return static_cast<long>(std::count(all.begin(), all.end(), command));
    }

    bool opened = false;
    std::string holds;
    bool sensor1StepOpen = false;
    long refusedRelaysBefore = 0;
    long secondPolledWhileOpen = 0;

private:
    plat::ui::PromptBackend& rest_;
    sensorsim::SimEngine& sim_;
};

class PromptGateProgram : public testsupport::SimProgramFixture {
protected:
    void TearDown() override {
        if (poster.joinable())
            poster.join();
        plat::ui::SetPromptBackend(&prompts);
        SimProgramFixture::TearDown();
    }
    std::thread poster;
};

}  // namespace

TEST_F(PromptGateProgram, ALinkBoxPostedDuringAMeasuringSensorsStepOpensAfterIt) {
    ASSERT_NO_FATAL_FAILURE(startProgram("prompt-gate", 1200, 800));
    constexpr int kRecipe = 62;
    app.SensorTypes[0] = connecttest::MakeType("TVL100M", 2, 100, kRecipe);
    app.SensorTypeCount = 1;
    loopbackAddresses();
    // A Trend whose error alarm on m/z 28 sounds at the first record.
    connecttest::MakeErrorAlarmTrend(app.Recipe(kRecipe));
    for (int n = 1; n <= 2; ++n) {
        useSensor(n, 0, kRecipe);
        app.Sensor[n].Start = 2;   // measuring from the connect on
    }
    ASSERT_TRUE(startSim(2, 5));
    // Sensor 1 reads over its error level and its unit leaves the first
    // five relay commands unanswered; sensor 2 reads below it.
    sim.addFault({1, "E1", sensorsim::FaultKind::NoReply, 5});
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.generator().peaks[28].current = 1e-7; });
    sim.withSensor(2, [](sensorsim::SimSensor& s) { s.generator().peaks[28].current = 1e-12; });

    WatchingPerson person(prompts, sim);
    plat::ui::SetPromptBackend(&person);

    // The PLC link's thread reports its failure while sensor 1's reply step
    // repeats the relay.
    std::atomic<bool> posted{false};
    std::atomic<bool> quit{false};
    CPLCinterface& plc = services->Plc();
    poster = std::thread([&] {
        while (!quit.load() && person.count(1, "E1") < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (quit.load())
            return;
        plc.hooks().messageBox(kLinkBox);
        posted = true;
    });

    for (int n = 1; n <= 2; ++n)
        services->ConnectSensor(n);
    const bool shown = waitFor([&] { return person.opened; }, 60000);
    quit = true;
    poster.join();
    ASSERT_TRUE(posted.load()) << "sensor 1's relay was not repeated; measuring "
                               << app.Link[1].Measuring.load() << app.Link[2].Measuring.load() << ", data requests "
                               << person.count(1, "DD") << "/" << person.count(2, "DD") << ", starts "
                               << person.count(1, "ST") << "/" << person.count(2, "ST") << ", mode "
                               << (window(1) ? window(1)->Document().MeasurementMode : -1) << " warn "
                               << (window(1) ? int(window(1)->Document().AppliedRecipe.pressureWarningActive) : -1)
                               << " E1 " << person.count(1, "E1") << "/" << person.count(2, "E1") << ", boxes "
                               << ::testing::PrintToString([&] {
                                      std::vector<std::string> t;
                                      for (const auto& b : prompts.Records()) t.push_back(b.caption + ": " + b.text);
                                      return t;
                                  }());
    ASSERT_TRUE(shown) << "the link's box was never shown";
    EXPECT_FALSE(person.sensor1StepOpen) << "the box opened inside sensor 1's reply step";
    EXPECT_EQ(person.holds, "") << "the box kept a measuring unit waiting";
    EXPECT_GE(person.refusedRelaysBefore, 2);
    EXPECT_GE(person.secondPolledWhileOpen, 3) << "sensor 2 was not polled while the box stood open";
    EXPECT_GE(sensorwindow::PromptGate::Instance().Deferred(), 1);
    EXPECT_TRUE(app.Link[2].Measuring.load());
}
