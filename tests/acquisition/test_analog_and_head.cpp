/*
 * Feeds analog replies to the acquisition code and checks the sweep it builds, then checks the Sem
 * voltage and the mass axis by direct calls on the document. A reply names a 1-based start
 * position and fills 20 points, so position 1 writes indices 0 to 19. A return to position 1 after
 * a later one ends the sweep: the measuring buffer is stored as a block and started anew, unless
 * the save mode or the sweep limit prevents it.
 */
#include "tests/acquisition/acq_fakes.h"

using namespace acqtest;

namespace {

class AnalogTest : public AcqTest {
public:
    void SetUp() override {
        AcqTest::SetUp();
        doc->MeasurementMode = 3;
        doc->AppliedRecipe.mode = 3;
    }
    void analog(int p, double v) { feed(AnalogReply(p, v), 1000, 0); }
};

}  // namespace

TEST_F(AnalogTest, FirstReplyIsNotASweep) {
    analog(1, 1e-9);
    EXPECT_TRUE(doc->AnalogBlocks.empty());
    EXPECT_FLOAT_EQ(doc->MeasuringSweep[0], 1e-9f);
    EXPECT_FLOAT_EQ(doc->CurrentSweep[19], 1e-9f);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"free", "drawAnalog"}));
}

TEST_F(AnalogTest, WrapStoresTheSweep) {
    analog(1, 1e-9);
    analog(5981, 2e-9);
    analog(1, 3e-9);
    ASSERT_EQ(doc->AnalogBlocks.size(), 1u);
    EXPECT_FLOAT_EQ(doc->AnalogBlocks[0]->Value[5980], 2e-9f);
    EXPECT_FLOAT_EQ(doc->AnalogBlocks[0]->Value[0], 1e-9f);
    EXPECT_FLOAT_EQ(doc->MeasuringSweep[0], 3e-9f);
    EXPECT_FLOAT_EQ(doc->MeasuringSweep[5980], 0.0f);  // cleared
    EXPECT_EQ(acq::State(*doc).analogSweeps, 1);
    EXPECT_EQ(rec.count("autoSave"), 1);
}

TEST_F(AnalogTest, SweepLimitStops) {
    host.scanMax = 3;
    // Four passes give only three wraps, because the first reply at position 1 has no sweep before
    // it; that uses up scanMax = 3.
    for (int sweep = 0; sweep < 4; ++sweep) {
        analog(1, 1e-9);
        analog(21, 1e-9);
    }
    // Three boundaries stored; the fourth stops without writing.
    doc->MeasuringSweep[0] = 7.0f;
    analog(1, 5e-9);
    EXPECT_EQ(doc->AnalogBlocks.size(), 3u);
    EXPECT_TRUE(rec.has("stop"));
    EXPECT_FLOAT_EQ(doc->MeasuringSweep[0], 7.0f);
}

TEST_F(AnalogTest, ConfirmationBecomesAutoSaveAndNoSaveOverwrites) {
    doc->AppliedRecipe.dataSave = 1;
    analog(1, 1e-9);
    EXPECT_EQ(doc->AppliedRecipe.dataSave, 0);
    doc->AppliedRecipe.dataSave = 2;
    analog(41, 1e-9);
    // In save mode 2 the wrap from 41 to 1 stores no block, and the new sweep takes over the
    // buffer.
    analog(1, 2e-9);
    EXPECT_TRUE(doc->AnalogBlocks.empty());
    EXPECT_FLOAT_EQ(doc->MeasuringSweep[0], 2e-9f);
}

TEST_F(AnalogTest, PositionsPastTheSweepAreDropped) {
    analog(8180, 1e-9);  // points 8179..8198: only up to 8191 are kept
    EXPECT_FLOAT_EQ(doc->MeasuringSweep[8191], 1e-9f);
    analog(9999, 1e-9);  // nothing fits
    EXPECT_EQ(doc->MeasuringSweep.size(), std::size_t(doc::kAnalogSweepSize));
    // Busy is cleared once per reply, also for the one whose points were all dropped.
    EXPECT_EQ(host.busyCleared, 2);
}

TEST_F(AnalogTest, MassCalibrationCountsSweeps) {
    // The sweep is sent two blocks longer than the head's highest mass.
    doc->SensorTypeCopy.maxMass = 100;
    doc->SensorTypeCopy.typeParam4 = 102;
    window.step = 50;
    doc->AppliedRecipe.dataSave = 2;
    // Position 1981 covers indices 1980 to 1999, the hundredth run of 20 points, which matches
    // maxMass = 100 and not the 102 of typeParam4. Each such reply counts as a sweep without a
    // return to position 1, and the third brings the stop.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(rec.has("stop"));
        analog(1981, 1e-9);
    }
    EXPECT_TRUE(rec.has("stop"));
}

TEST_F(AcqTest, SemVoltage) {
    struct Case {
        int s1, v1, s2, v2, setting, volts;
    } cases[] = {
        {0, 0, 3000, 3000, 1500, 1500},
        {0, 0, 3000, 2000, 1500, 0},      // a whole-volt slope of 0: every setting gives V1
        {0, 0, 3000, 2000, 0, 0},
        {10, 800, 20, 1500, 15, 1150},    // 70 V a step
        {0, 100, 3, 99, 3, 100},          // -1/3 truncates toward zero
        {0, 0, 7, 20, 5, 10},             // 2 V a step, not 20 x 5 / 7
        {100, 500, 100, 900, 2000, 500},  // S1 = S2: V1
        {800, -800, 3000, -3000, 3000, -3000},
    };
    // The result is V1 + (V2 - V1) / (S2 - S1) x (setting - S1), with the division done first in
    // whole numbers: 700 / 10 = 70, times 5, plus 800 gives 1150.
    for (const auto& c : cases) {
        doc->SensorTypeCopy.semSettingLow = std::int16_t(c.s1);
        doc->SensorTypeCopy.semVoltLow = std::int16_t(c.v1);
        doc->SensorTypeCopy.semSettingHigh = std::int16_t(c.s2);
        doc->SensorTypeCopy.semVoltHigh = std::int16_t(c.v2);
        doc->SemVoltageSetting = c.setting;
        EXPECT_EQ(acq::GetSemVoltage(*doc), c.volts) << c.setting;
    }
    doc->SemVoltageSetting = 1234;
    acq::SaveSemSetting(*doc);
    doc->SemVoltageSetting = 1;
    EXPECT_EQ(acq::GetSavedSemSetting(*doc), 1234);
}

TEST_F(AcqTest, MassAxis) {
    for (int m = 1; m <= 400; ++m) doc->CalibrationTable[m].DacValue = m * 20 + 10;
    // Mass 27 stands at 550 and mass 28 now at 560 instead of 570, so step 555 lies halfway, while
    // the ordinary gap from 410 to 430 puts step 420 at 20.5.
    doc->CalibrationTable[28].DacValue = 27 * 20 + 10 + 10;  // compressed step before 28
    doc->AppliedRecipe.analogFirstMass = 20;
    doc->AppliedRecipe.analogLastMass = 30;
    std::vector<float> axis(9000, -1.0f);
    int count = 0;
    acq::BuildMassAxis(*doc, 409, axis.data(), int(axis.size()), count);
    // Mass 30 has DacValue 610, and the count runs to the end of the block of 20 that holds it: 31
    // x 20 = 620.
    const int end = (610 / 20 + 1) * 20;
    EXPECT_EQ(count, end);
    // A step between the steps of masses 27 and 28: 27 + fraction.
    EXPECT_NEAR(axis[555], 27.5f, 1e-5);
    EXPECT_NEAR(axis[420], 20.5f, 1e-5);
    // Nothing filled when start is not below end.
    int unchanged = 7;
    doc->AppliedRecipe.analogFirstMass = 30;
    doc->AppliedRecipe.analogLastMass = 20;
    acq::BuildMassAxis(*doc, 409, axis.data(), int(axis.size()), unchanged);
    EXPECT_EQ(unchanged, 7);
}
