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

// Dialogs that answer as told: no deletion, and the mass in `enter` (none:
// Cancel) for a new point, whose dialog values are kept.
struct NoDialogs final : CalibrationUi {
    struct Asked {
        int dac;
        double amu;
        int preset;
    };
    int updates = 0;
    std::optional<int> enter;
    std::vector<Asked> asked;
    bool ConfirmDeletePoint(int) override { return false; }
    std::optional<int> AskPointMass(int dac, double amu, int preset) override {
        asked.push_back({dac, amu, preset});
        return enter;
    }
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

// The mass offered for a point at the cursor: the unit's table read between
// its entries, beyond both ends, across equal neighbours, and the offered
// mass capped at the head's highest mass.
TEST_F(Exchange, APointOffersTheMassAtTheCursorAtBothEndsAndEqualNeighbours) {
    ASSERT_NO_FATAL_FAILURE(connect());
    struct Case {
        const char* name;
        int dac;
        std::vector<std::pair<int, int>> equal;  // D[second] = D[first]
        int highest;
        double amu;
        int preset;
    };
    const Case cases[] = {
        {"first mass", 10, {}, 400, 1.0, 1},
        {"between 1 and 2", 25, {}, 400, 1.75, 2},
        {"below the table", -100, {}, 400, 0.0, 0},
        {"D[1] = D[2]", 5, {{1, 2}}, 400, 2.0, 2},
        {"last mass", 7990, {}, 400, 400.0, 400},
        {"above the table", 8010, {}, 400, 401.0, 400},
        {"D[399] = D[400]", 9000, {{399, 400}}, 400, 399.0, 399},
        {"D[50] = D[51]", 990, {{50, 51}}, 400, 51.0, 51},
        {"rounded", 555, {}, 400, 28.25, 28},
        {"capped at the highest mass", 5000, {}, 100, 250.5, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int m = 1; m <= doc::kMaxMassNumber; ++m)
            doc().CalibrationTable[m] = {0, -1, 20 * m - 10};
        for (const auto& [from, to] : c.equal)
            doc().CalibrationTable[to].DacValue = doc().CalibrationTable[from].DacValue;
        doc().SensorTypeCopy.maxMass = c.highest;
        ui.asked.clear();
        exchange->SetCalibrationPoint(c.dac);
        ASSERT_EQ(ui.asked.size(), 1u);
        EXPECT_EQ(ui.asked[0].dac, c.dac);
        EXPECT_DOUBLE_EQ(ui.asked[0].amu, c.amu);
        EXPECT_EQ(ui.asked[0].preset, c.preset);
        EXPECT_EQ(doc().CalibrationPointCount, 0);  // Cancel
    }
    // The offered mass taken at the lower end: mass 2 at DAC 5.
    ui.enter = 2;
    exchange->SetCalibrationPoint(5);
    EXPECT_EQ(doc().CalibrationTable[2].PointFlag, 1);
    EXPECT_EQ(doc().CalibrationTable[2].PointDac, 5);
    EXPECT_EQ(doc().CalibrationPointCount, 1);
    EXPECT_TRUE(env.boxes.empty());
}
