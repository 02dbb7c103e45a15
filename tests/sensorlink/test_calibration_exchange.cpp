// The mass-calibration exchange of a connected sensor's document against the
// simulated unit: the table made from the points at the send, the Analog
// range, and a unit that does not acknowledge the blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/calibration_data.h"
#include "sensorlink/connect/calibration_exchange.h"
#include "sensorlink/connect/doc_commands.h"
#include "tests/sensorlink/connect_test_support.h"

using namespace connecttest;
using namespace sensorconnect;

namespace {

struct NoDialogs final : CalibrationUi {
    int updates = 0;
    bool ConfirmDeletePoint(int) override { return false; }
    std::optional<int> AskPointMass(int, double, int) override { return std::nullopt; }
    int MessageBox(const std::string&, const std::string&, unsigned) override { return 7; }
    std::optional<std::string> ChooseFile(bool, const std::string&, const std::string&) override { return std::nullopt; }
    void UpdateAllViews() override { ++updates; }
};

class Exchange : public ConnectFixture {
protected:
    void connect() {
        start(1);
        ASSERT_TRUE(connector->ConnectSensor(1));
        ops = connector->Ops(1);
        ASSERT_NE(ops, nullptr);
        exchange = std::make_unique<CalibrationExchange>(*link, *ops, ui);
        sim.clearReceived();
        env.boxes.clear();
    }
    void TearDown() override {
        exchange.reset();
        ConnectFixture::TearDown();
    }
    CVarnixMVXDoc& doc() { return *app->Link[1].Doc; }
    void flag(int m, int dac) { doc().CalibrationTable[m] = {1, dac, doc().CalibrationTable[m].DacValue}; }
    std::vector<std::string> sentWith(const std::string& prefix) {
        std::vector<std::string> v;
        for (const auto& c : sim.commands(1))
            if (c.rfind(prefix, 0) == 0)
                v.push_back(c);
        return v;
    }
    NoDialogs ui;
    DocCommandOps* ops = nullptr;
    std::unique_ptr<CalibrationExchange> exchange;
};

}  // namespace

// The points are the flagged masses at the send, whatever the stored count
// says; recipe masses outside the table are clamped to its ends.
TEST_F(Exchange, TheTableFollowsTheFlaggedPointsAndTheRangeIsClamped) {
    ASSERT_NO_FATAL_FAILURE(connect());
    flag(10, 200);
    flag(20, 400);
    flag(30, 600);
    doc().CalibrationPointCount = 7;  // stale
    doc().AppliedRecipe.analogFirstMass = -5;
    doc().AppliedRecipe.analogLastMass = 999;
    doc().SetSensorTypeValue(4, 410);  // the Analog sweep reaches past mass 400
    ASSERT_TRUE(exchange->OnSendCalibrationData());
    EXPECT_EQ(doc().CalibrationPointCount, 3);
    const auto blocks = sentWith("MA");
    const auto expected = doc::MassTableBlocks(doc::InterpolateDacTable({{10, 200}, {20, 400}, {30, 600}}), 300);
    ASSERT_EQ(blocks.size(), 5u);  // masses 1..300 of a 300-mass head
    for (std::size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i], expected[i].Command) << i;
    EXPECT_EQ(doc().CalibrationTable[300].DacValue, 6000);
    // Mass 1 at DAC 20 -> point 2; mass 400 (not sent) keeps the unit's 7990.
    EXPECT_EQ(sentWith("FM"), std::vector<std::string>{"FM002LM400"});
    EXPECT_EQ(ops->State().AnalogFirstPoint, 2);
    EXPECT_TRUE(env.boxes.empty());
    EXPECT_EQ(ui.updates, 1);
}

// A block the unit does not acknowledge is reported, keeps the document's
// values, and the range is not sent.
TEST_F(Exchange, AFailedBlockIsReportedAndTheRangeIsNotSent) {
    ASSERT_NO_FATAL_FAILURE(connect());
    flag(10, 300);
    flag(20, 500);
    flag(30, 700);
    const int before = doc().CalibrationTable[5].DacValue;
    doc().SensorTypeCopy.maxMass = 60;  // one block: each refused one waits out its retries
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().silent = true; });
    EXPECT_FALSE(exchange->OnSendCalibrationData());
    ASSERT_FALSE(env.boxes.empty());
    EXPECT_EQ(env.boxes[0].text, "Sensor1\nThe communication error occurred \nby the mass number calibration.");
    EXPECT_EQ(env.boxes[0].caption, "Communication error");
    EXPECT_TRUE(sentWith("FM").empty());
    EXPECT_EQ(doc().CalibrationTable[5].DacValue, before);
}
