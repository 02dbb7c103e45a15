// A measuring sensor's reply step whose alarm relay ("E1") the unit does not
// answer at first: the exchange tries it again and again inside the step,
// and dispatches nothing between its attempts. A person's File > Exit given
// meanwhile runs once the step has returned, so its save question never
// opens inside the reply: it finds no sensor step under way.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "platform/ui/prompts.h"
#include "recipes/alarm_sets.h"
#include "recipes/recipe_record.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/sensor_steps.h"
#include "sensorwindow/window_commands.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"

namespace {

constexpr int kRecipe = 62;
constexpr int kAppExit = 57665;
constexpr int kUnansweredRelays = 20;

// Notes, for every box, whether a step of sensor 1 was under way and what
// the unit had been sent when it opened; answers as the fixture does.
class NotingBoxes final : public plat::ui::PromptBackend {
public:
    struct Box {
        std::string text;
        bool stepUnderWay = false;
        long relays = 0;
    };
    NotingBoxes(plat::ui::PromptBackend& rest, sensorsim::SimEngine& sim) : rest_(rest), sim_(sim) {}
    int ShowBox(const plat::ui::BoxRequest& r) override {
        boxes.push_back({r.text, sensorwindow::SensorStepUnderWay(1), count("E1")});
        return rest_.ShowBox(r);
    }
    std::optional<int> AnswerDialog(QDialog& dlg, int templateId) override { return rest_.AnswerDialog(dlg, templateId); }
    plat::ui::ChooserResult Choose(const plat::ui::ChooserRequest& r) override { return rest_.Choose(r); }
    bool CtrlHeld() override { return false; }
    long count(const std::string& command) const {
        const auto all = sim_.commands(1);
        return static_cast<long>(std::count(all.begin(), all.end(), command));
    }
    std::vector<Box> boxes;

private:
    plat::ui::PromptBackend& rest_;
    sensorsim::SimEngine& sim_;
};

class ReplyRetriesProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("reply-retries", 1200, 800));
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 2, 100, kRecipe);
        app.SensorTypeCount = 1;
        loopbackAddresses();
        // A Trend whose error alarm on m/z 28 sounds at the first record.
        recipes::RecipeRecord& r = app.Recipe(kRecipe);
        connecttest::MakeTrendRecipe(r, 0, {{28, 1}});
        r.pressureWarningActive = 1;
        r.judgmentCount = 1;
        r.singleAlarmSet.threshold[1][0][recipes::ErrorHigh] = 1e-8f;
        r.singleAlarmSet.enable[1][recipes::ErrorHigh] = 1;
        useSensor(1, 0, kRecipe);
    }
    void TearDown() override {
        delete watch_;
        watch_ = nullptr;
        plat::ui::SetPromptBackend(&prompts);
        SimProgramFixture::TearDown();
    }
    QTimer* watch_ = nullptr;
};

}  // namespace

TEST_F(ReplyRetriesProgram, ExitDuringTheRelaysRetriesAsksItsQuestionAfterTheStep) {
    ASSERT_TRUE(startSim(1, 5));
    ASSERT_TRUE(connectSensor1());
    // The unit lets the error relay go unanswered a number of times, then
    // refuses it; its m/z 28 lies over the error level.
    sim.addFault({1, "E1", sensorsim::FaultKind::NoReply, kUnansweredRelays});
    sim.addFault({1, "E1", sensorsim::FaultKind::Nak, -1});
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.generator().peaks[28].current = 1e-7; });
    NotingBoxes boxes(prompts, sim);
    plat::ui::SetPromptBackend(&boxes);
    for (int i = 0; i < 4; ++i) prompts.PushAnswer(plat::ui::IDNO);

    // File > Exit as soon as the relay is being tried again.
    bool clicked = false;
    watch_ = new QTimer;
    watch_->setInterval(5);
    QObject::connect(watch_, &QTimer::timeout, watch_, [&] {
        if (clicked || boxes.count("E1") < 2)
            return;
        clicked = true;
        watch_->stop();
        program->Frame()->ClickMenu(kAppExit);
    });
    watch_->start();

    sensorwindow::CChildFrame* w = window(1);
    w->MDIActivate();
    uitest::processEvents();
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_FILAMENT_ON_OFF));
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    ASSERT_TRUE(waitFor([&] { return clicked; }, 40000)) << ::testing::PrintToString(sim.commands(1));
    ASSERT_TRUE(waitFor([&] { return program->Frame()->Destroyed(); }, 40000));

    const auto save = std::find_if(boxes.boxes.begin(), boxes.boxes.end(), [](const NotingBoxes::Box& b) {
        return b.text.rfind("Save the measurement data?", 0) == 0;
    });
    ASSERT_NE(save, boxes.boxes.end()) << "no save question; boxes: " << [&] {
        std::string all;
        for (const auto& b : boxes.boxes)
            all += "[" + b.text + (b.stepUnderWay ? " (inside the step)" : "") + "] ";
        return all;
    }();
    EXPECT_FALSE(save->stepUnderWay) << "the save question opened inside the sensor's reply step";
    EXPECT_GT(save->relays, long(kUnansweredRelays)) << "the question opened during the relay's retries";
    EXPECT_GT(boxes.count("SP"), 0) << "the unit was never stopped";
}
