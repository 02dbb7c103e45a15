/*
 * Checks what the start of a measurement does with the analog outputs and what a stop sets back to
 * zero. The fixture builds a document with two switched-on masses and an app with the board
 * settings; PrepareAnalogOutputs then refuses through a box or stores, for an output, the place of
 * its mass in the record. The recording boards write their calls to one log in order, so comparing
 * the whole log also proves that nothing else was sent.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "acquisition/alarm_state.h"
#include "acquisition/analog_start.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"

namespace {

// Both boards share this log; zero1 and zero2 keep their calls apart. The two digital bits are
// joined without a blank, so writeDigitalOutput(1, 0) reads "dout 10". A test sets answer before
// the start that may ask.
struct RecordingBoards final : acq::AnalogStartOutputs {
    std::vector<std::string> log;
    bool answer = true;
    void refuse(const std::string& text) override { log.push_back("refuse " + text); }
    bool askYesNo(const std::string& text) override {
        log.push_back("ask " + text);
        return answer;
    }
    void writeDigitalOutput(int b0, int b1) override { log.push_back("dout " + std::to_string(b0) + std::to_string(b1)); }
    void outputStatusLevel(int ch, int level) override {
        log.push_back("status " + std::to_string(ch) + " " + std::to_string(level));
    }
    void outputZero(int ch) override { log.push_back("zero1 " + std::to_string(ch)); }
    void outputZero2(int ch) override { log.push_back("zero2 " + std::to_string(ch)); }
};

// This refusal is for a mass that no channel has, the next one for a mass whose channel is
// switched off. Both are compared in full, down to the blank before the line break.
const std::string kNotFound =
    "refuse Analog output setting conditions are not correct. Stop measurement. \nTo execute measurement, set the "
    "analog output conditions correctly or switch off the analog output.";
const std::string kOff =
    "refuse Analog output setting conditions are not correct. Stop measurement. \nTo execute measurement, change the "
    "mass number to be output to \"Measure\" or switch off the analog output.";

class AnalogStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        doc = std::make_unique<CVarnixMVXDoc>();
        doc->SensorNumber = 1;
        auto& r = doc->AppliedRecipe;
        r.mode = 2;
        r.trendYAxisUnit = 0;   // [A]
        // Channel 1 mass 2 on, channel 2 mass 4 off, channel 3 mass 28 on.
        r.channelMass[0] = 2, r.channelOn[0] = 1;
        r.channelMass[1] = 4, r.channelOn[1] = 0;
        r.channelMass[2] = 28, r.channelOn[2] = 1;
    }
    bool start() { return acq::PrepareAnalogOutputs(*doc, app, boards); }
    acq::AlarmStates& st() { return acq::Alarms(*doc); }
    // ch counts from 1 here while AnalogOut2Index counts from 0, so ver2(3, 2) is read back at
    // index 2. The helper only switches outputs on, so calls for different channels add up within
    // a test.
    void ver2(int ch, int mass) {
        app.AnaOut2Flag = 1;
        app.AnalogOut2Ready = 1;
        app.AnaOut2Ch[ch].OutFlag = 1;
        app.AnaOut2Ch[ch].OutMassNo = mass;
    }
    std::unique_ptr<CVarnixMVXDoc> doc;
    CVarnixMVXApp app;
    RecordingBoards boards;
};

TEST_F(AnalogStartTest, Ver1IndexIsTheRecordPlaceOfTheChosenMass) {
    struct Case { int mass; int unit; bool ok; int index; std::string box; };
    const Case cases[] = {
        {28, 0, true, 1, ""},   // channel 3, second value in the record (channel 2 is off)
        {28, 1, true, 1, ""},   // pressure is fine for the Ver.1 board
        {28, 2, false, 1, "refuse The vertical axis unit is set to [ppm]. Stop measurement. \nTo execute measurement, "
                          "set the vertical axis unit to [A] or [Pa] or switch off the analog output."},
        {4, 0, false, -1, kOff},
        {40, 0, false, -1, kNotFound},
    };
    // One document serves all cases: the ppm case leaves index 1 although it is refused, so the -1
    // after it shows that a start resets the index.
    for (const Case& c : cases) {
        boards.log.clear();
        app.AnaOut[1].OutFlag = 1;
        app.AnaOut[1].OutMassNo = c.mass;
        doc->AppliedRecipe.trendYAxisUnit = static_cast<std::uint8_t>(c.unit);
        EXPECT_EQ(start(), c.ok) << c.mass;
        EXPECT_EQ(st().AnalogOutIndex, c.index) << c.mass;
        EXPECT_EQ(boards.log, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box}) << c.mass;
    }
}

TEST_F(AnalogStartTest, ScanStartLeavesTheOutputsUnset) {
    app.AnaOut[1].OutFlag = 1;
    app.AnaOut[1].OutMassNo = 40;
    // Mass 40 would be refused in mode 2, so success here shows that mode 1 skips the check.
    doc->AppliedRecipe.mode = 1;
    EXPECT_TRUE(start());
    EXPECT_EQ(st().AnalogOutIndex, -1);
    EXPECT_TRUE(boards.log.empty());
}

TEST_F(AnalogStartTest, Ver2ChannelsInAmpereSetTheBits) {
    ver2(1, 28);
    ver2(3, 2);
    ver2(2, 99);   // not among the channels: skipped
    ver2(4, 28);   // CH4 carries a value as well
    EXPECT_TRUE(start());
    EXPECT_EQ(st().AnalogOut2Index[0], 1);
    EXPECT_EQ(st().AnalogOut2Index[1], -1);
    EXPECT_EQ(st().AnalogOut2Index[2], 0);
    EXPECT_EQ(st().AnalogOut2Index[3], 1);
    EXPECT_EQ(boards.log, (std::vector<std::string>{"dout 10", "status 4 4"}));
}

TEST_F(AnalogStartTest, Ver2OnlyForSensorOneAndAReadyBoard) {
    ver2(1, 4);   // switched off: would refuse
    // The set-up stays one that refuses; first the sensor number and then the ready flag hold it
    // back, and the last start proves that it does refuse.
    doc->SensorNumber = 2;
    EXPECT_TRUE(start());
    doc->SensorNumber = 1;
    app.AnalogOut2Ready = 0;
    EXPECT_TRUE(start());
    EXPECT_TRUE(boards.log.empty());
    app.AnalogOut2Ready = 1;
    EXPECT_FALSE(start());
    EXPECT_EQ(boards.log, (std::vector<std::string>{kOff}));
}

TEST_F(AnalogStartTest, Ver2UnitOtherThanAmpere) {
    struct Case { bool matched; int unit; int pressUnit; bool answer; bool ok; std::vector<std::string> log; };
    const std::string tail = "]. Stop measurement. \nTo execute measurement, set the vertical axis unit to [A] or "
                             "switch off the analog output.";
    const std::string ask = "ask [A] is not chosen.An analog output is not performed.";
    const Case cases[] = {
        {true, 2, 0, true, false, {"refuse The vertical axis unit is set to [ppm" + tail}},
        {true, 1, 0, true, false, {"refuse The vertical axis unit is set to [Pa" + tail}},
        {true, 1, 1, true, false, {"refuse The vertical axis unit is set to [Torr" + tail}},
        {true, 1, 2, true, false, {"refuse The vertical axis unit is set to [mbar" + tail}},
        {false, 1, 0, true, true, {ask, "dout 10", "status 4 4"}},
        {false, 1, 0, false, false, {ask}},
    };
    // With a matched mass another unit is refused without a question. With none matched the person
    // is asked, and a yes still sends the bits. Unit 1 takes its name from PressUnit: 0 is Pa, 1
    // Torr, 2 mbar.
    for (const Case& c : cases) {
        boards.log.clear();
        ver2(1, c.matched ? 28 : 99);
        app.PressUnit = c.pressUnit;
        boards.answer = c.answer;
        doc->AppliedRecipe.trendYAxisUnit = static_cast<std::uint8_t>(c.unit);
        EXPECT_EQ(start(), c.ok);
        EXPECT_EQ(boards.log, c.log);
    }
}

TEST_F(AnalogStartTest, StopZeroesTheOutputsOfATrendMeasurement) {
    app.AnaOutFlag = 1;
    app.AnaOut[1].OutFlag = 1;
    app.AnaOut[1].OutCHNo = 3;
    ver2(1, 28);
    ver2(4, 2);
    acq::StopAnalogOutputs(*doc, app, boards);
    // Ver.1 is zeroed by its OutCHNo, Ver.2 by the channel less one, so channels 1 and 4 appear as
    // 0 and 3. The status level and the cleared bits come last.
    EXPECT_EQ(boards.log, (std::vector<std::string>{"zero1 3", "zero2 0", "zero2 3", "status 4 3", "dout 00"}));
    boards.log.clear();
    doc->SensorNumber = 2;   // no Ver.1 output of its own, never the Ver.2 board
    acq::StopAnalogOutputs(*doc, app, boards);
    EXPECT_TRUE(boards.log.empty());
    doc->SensorNumber = 1;
    doc->AppliedRecipe.mode = 1;
    acq::StopAnalogOutputs(*doc, app, boards);
    EXPECT_TRUE(boards.log.empty());
}

}  // namespace
