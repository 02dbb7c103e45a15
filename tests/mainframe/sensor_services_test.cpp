// The Ar coefficient channel check (the recipe download's) and applying a
// recipe to another sensor.
#include <gtest/gtest.h>

#include <memory>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/sensor_services.h"
#include "sensorlink/connect/connect_rules.h"
#include "sensorwindow/sequencer.h"

namespace {

// Sets up one connected sensor, number 5, whose document and app entry refer to each other, with a
// trend recipe that passes every condition of the Ar channel check. The first test spoils one
// condition at a time and compares the outcome; the second applies a recipe through recording
// hooks and looks at which calls came, in which order. SetUp can be called again within a test,
// since it replaces the document and then points the link at the new one.
class SensorServicesTest : public ::testing::Test {
public:
    void SetUp() override {
        doc.reset(CVarnixMVXDoc::CreateObject());
        doc->SensorNumber = 5;
        app.Link[5].Doc = doc.get();
        app.Link[5].Connected = 1;
        app.Sensor[5].TypeGM = 1;
        app.ArCoef = 2;
        doc->SensorTypeCopy.commandMode = 2;
        auto& r = doc->AppliedRecipe;
        r.mode = recipes::ModeTrend;
        r.yAxisUnit = 1;
        r.trendYAxisUnit = 1;
        for (int c = 0; c < 20; ++c) {
            // The filler masses run from 1 to 20, so the only channels with mass 36 or 40 are the
            // ones set below.
            r.channelMass[c] = std::int16_t(c + 1);
            r.channelOn[c] = 1;
        }
        r.channelMass[2] = 36;   // channel 3
        r.channelMass[6] = 36;   // channel 7
        r.channelMass[8] = 40;   // channel 9
        r.channelMass[11] = 36;  // channel 12: after both were found
    }
    // The document is destroyed before the app because it is declared later, so the link is
    // cleared while both still exist.
    void TearDown() override { app.Link[5].Doc = nullptr; }

    CVarnixMVXApp app;
    std::unique_ptr<CVarnixMVXDoc> doc;
};

}  // namespace

TEST_F(SensorServicesTest, ArCoefficientChannels) {
    struct Case {
        std::function<void(SensorServicesTest&)> change;
        // With the untouched recipe the search meets 36 in channels 3 and 7, then 40 in channel 9,
        // and stops: 7 and 9. With channel 9 off it runs on to channel 12 and finds no 40: 12 and
        // 0. ArCoef 0 drops only the flag; the other failed conditions also zero the channels.
        int flag, ch36, ch40;
    } cases[] = {
        {[](SensorServicesTest&) {}, 1, 7, 9},
        {[](SensorServicesTest& t) { t.doc->AppliedRecipe.channelOn[8] = 0; }, 0, 12, 0},
        {[](SensorServicesTest& t) { t.app.ArCoef = 0; }, 0, 7, 9},
        {[](SensorServicesTest& t) { t.doc->SensorTypeCopy.commandMode = 1; }, 0, 0, 0},
        {[](SensorServicesTest& t) { t.app.Sensor[5].TypeGM = 2; }, 0, 0, 0},
        {[](SensorServicesTest& t) { t.doc->AppliedRecipe.mode = recipes::ModeScan; }, 0, 0, 0},
        {[](SensorServicesTest& t) { t.doc->AppliedRecipe.yAxisUnit = 0; }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        // Stale values go in first, so an expected 0 proves that the check writes its result even
        // when it finds nothing.
        app.Sensor[5].ArCoefFlag = 1;
        app.Sensor[5].ArCoefCh1 = 99;
        c.change(*this);
        EXPECT_EQ(sensorconnect::CheckArCoefChannels(app, *doc), c.flag);
        EXPECT_EQ(app.Sensor[5].ArCoefFlag, c.flag);
        EXPECT_EQ(app.Sensor[5].ArCoefCh1, c.ch36);
        EXPECT_EQ(app.Sensor[5].ArCoefCh2, c.ch40);
        EXPECT_EQ(doc->ArDisplayActive, c.flag);
        EXPECT_EQ(doc->ArChannel36, c.ch36);
        EXPECT_EQ(doc->ArChannel40, c.ch40);
    }
    // Channel 9 off and no later 40: the mass-36 channel is the last one seen.
    SetUp();
    doc->AppliedRecipe.channelOn[8] = 0;
    doc->AppliedRecipe.channelOn[11] = 0;
    EXPECT_EQ(sensorconnect::CheckArCoefChannels(app, *doc), 0);
    EXPECT_EQ(doc->ArChannel36, 7);
    EXPECT_EQ(doc->ArChannel40, 0);
}

TEST_F(SensorServicesTest, ApplyRecipeToAnotherSensor) {
    app.Recipe(12).mode = recipes::ModeTrend;
    std::vector<std::string> calls;
    mf::RecipeApplyHooks hooks;
    hooks.resetForNewMeasurement = [&](CVarnixMVXDoc&) { calls.push_back("reset"); };
    hooks.sendRecipe = [&](int s) {
        calls.push_back("send " + std::to_string(s));
        doc->MeasurementMode = app.Recipe(doc->RecipeNumber).mode;
    };
    hooks.enableFilamentCheck = [&](int) { calls.push_back("filament"); };
    hooks.enableMeasureCheck = [&](int) { calls.push_back("measure"); };
    doc->SensorTypeNumber = 3;

    // Measuring, another type, not connected: nothing at all changes.
    for (int kind = 0; kind < 3; ++kind) {
        // Each pass breaks exactly one precondition: 0 is measuring, 1 asks for type 4 while the
        // document has 3, and 2 is disconnected.
        doc->MeasuringFlag = kind == 0;
        const int type = kind == 1 ? 4 : 3;
        app.Link[5].Connected = kind == 2 ? 0 : 1;
        doc->RecipeNumber = 1;
        app.Sensor[5].RecipeNo[0] = 1;
        app.Sensor[5].RecipeNo[2] = 1;
        mf::ApplyRecipeToSensor(app, 5, 12, type, hooks);
        EXPECT_TRUE(calls.empty()) << kind;
        EXPECT_EQ(doc->RecipeNumber, 1);
        EXPECT_EQ(app.Sensor[5].RecipeNo[0], 1);
        EXPECT_EQ(app.Sensor[5].RecipeNo[2], 1);
    }
    doc->MeasuringFlag = 0;
    app.Link[5].Connected = 1;

    // From Degas to Trend: the filament and, with the FIL state on, measure boxes come back.
    doc->MeasurementMode = 5;
    sensorwindow::Sequence(*doc).FilState = 1;
    mf::ApplyRecipeToSensor(app, 5, 12, 3, hooks);
    EXPECT_EQ(calls, (std::vector<std::string>{"reset", "send 5", "filament", "measure"}));
    EXPECT_EQ(doc->RecipeNumber, 12);
    EXPECT_EQ(app.Sensor[5].RecipeNo[0], 12);
    EXPECT_EQ(app.Sensor[5].RecipeNo[2], 12);
    // Not from Degas: no re-enabling.
    calls.clear();
    // The previous send left the document in the recipe's Trend mode. FilState is still 1, so it
    // is the mode that keeps both checks from being enabled again.
    mf::ApplyRecipeToSensor(app, 5, 12, 3, hooks);
    EXPECT_EQ(calls, (std::vector<std::string>{"reset", "send 5"}));
}
