// Several sensors started one after another with "start measuring when
// connected": each sensor's filament settles 4 s before its own measurement
// starts, and the others connect and start meanwhile. A box of one sensor's
// reply processing (the unit refusing its error relay) waits for a person
// beside the other sensors' starts and connects, never in front of them.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <string>
#include <thread>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/ui/prompts.h"
#include "recipes/alarm_sets.h"
#include "recipes/recipe_record.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"

namespace {

constexpr int kRecipe = 62;
constexpr const char* kRefusedRelay = "Partial pressure Error ON";

// A person who leaves the refused relay's box open until sensor 2 measures
// and sensor 3 is connected (at most 20 s), noting what the program did
// meanwhile; every other box is answered as the fixture answers it.
class PatientPerson final : public plat::ui::PromptBackend {
public:
    PatientPerson(plat::ui::PromptBackend& rest, CVarnixMVXApp& app) : rest_(rest), app_(app) {}

    int ShowBox(const plat::ui::BoxRequest& r) override {
        if (r.text.find(kRefusedRelay) == std::string::npos || seen)
            return rest_.ShowBox(r);
        seen = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end && !(secondMeasures() && thirdConnected())) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        secondMeasuredWhileOpen = secondMeasures();
        thirdConnectedWhileOpen = thirdConnected();
        return plat::ui::BoxDefaultAnswer(r.type);
    }
    std::optional<int> AnswerDialog(QDialog& dlg, int templateId) override { return rest_.AnswerDialog(dlg, templateId); }
    plat::ui::ChooserResult Choose(const plat::ui::ChooserRequest& r) override { return rest_.Choose(r); }
    bool CtrlHeld() override { return false; }

    bool seen = false;
    bool secondMeasuredWhileOpen = false;
    bool thirdConnectedWhileOpen = false;

private:
    bool secondMeasures() const { return app_.Link[2].Measuring.load() != 0; }
    bool thirdConnected() const { return app_.Link[3].Connected.load() != 0; }
    plat::ui::PromptBackend& rest_;
    CVarnixMVXApp& app_;
};

class StartWaitProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("start-wait", 1200, 800));
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 2, 100, kRecipe);
        app.SensorTypeCount = 1;
        loopbackAddresses();
        // A Trend whose error alarm on m/z 28 sounds at the first record.
        connecttest::MakeErrorAlarmTrend(app.Recipe(kRecipe));
        for (int n = 1; n <= 3; ++n) {
            useSensor(n, 0, kRecipe);
            app.Sensor[n].Start = 2;   // filament on at the connect, measurement 4 s later
        }
    }
    void TearDown() override {
        plat::ui::SetPromptBackend(&prompts);
        SimProgramFixture::TearDown();
    }
};

}  // namespace

TEST_F(StartWaitProgram, OneSensorsBoxHoldsNeitherAnothersStartNorAnothersConnect) {
    ASSERT_TRUE(startSim(3, 5));
    // Sensor 1's m/z 28 lies over its error level, and its unit refuses
    // the error relay; the other two read below it.
    sim.addFault({1, "E1", sensorsim::FaultKind::Nak, -1});
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.generator().peaks[28].current = 1e-7; });
    for (int n = 2; n <= 3; ++n)
        sim.withSensor(n, [](sensorsim::SimSensor& s) { s.generator().peaks[28].current = 1e-12; });
    PatientPerson person(prompts, app);
    plat::ui::SetPromptBackend(&person);

    // The program's start connects its checked sensors in order.
    for (int n = 1; n <= 3; ++n)
        services->ConnectSensor(n);
    ASSERT_TRUE(waitFor([&] { return person.seen; }, 40000)) << "sensor 1's refused relay was never told";
    EXPECT_TRUE(person.secondMeasuredWhileOpen) << "sensor 2's start waited for sensor 1's box";
    EXPECT_TRUE(person.thirdConnectedWhileOpen) << "sensor 3's connect waited for sensor 1's box";
    // Every sensor measures in the end.
    EXPECT_TRUE(waitFor([&] {
        return app.Link[1].Measuring.load() && app.Link[2].Measuring.load() && app.Link[3].Measuring.load();
    }, 20000));
}
