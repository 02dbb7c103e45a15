// Trend replies through the real reply processing into the PLC words of a
// real document: the value, total-pressure and ratio words written for a
// reply are those of the record that reply makes, from the first record on.
#include <cstring>

#include "acquisition/alarm_state.h"
#include "plant/doc_plc_view.h"
#include "plant/pressure_word.h"
#include "tests/acquisition/acq_fakes.h"
#include "tests/plant/plc_fixture.h"

using fakeplc::word;

namespace {

// The PLC side of reply processing, as the program wires it: straight to the link.
struct LinkPlant final : acq::AcqPlant {
    explicit LinkPlant(CPLCinterface& l) : link(l) {}
    CPLCinterface& link;
    void writeMassNumbers(int sensor) override { link.WriteMassNumbers(sensor); }
    void writeRecipeUnit(int sensor) override { link.WriteRecipeUnit(sensor); }
    void writePressureValues(int sensor) override { link.WritePressureValues(sensor); }
};

using PlcTrendWords = PlcFixture;

TEST_F(PlcTrendWords, EachReplyWritesTheWordsOfTheRecordItMakes) {
    auto& a = addr(1);
    a.BaseAddress = 1000;
    a.TotalPressAddress = 1100;
    a.PPRatioAddress = 1110;
    applyMap();

    CVarnixMVXDoc doc;
    doc.SensorNumber = 1;
    doc.MeasurementMode = 2;
    auto& r = doc.AppliedRecipe;
    r.mode = 2;
    r.channelMass[0] = 44;   // channel order 44, 18: the unit answers 18, 44
    r.channelOn[0] = 1;
    r.channelMass[1] = 18;
    r.channelOn[1] = 1;
    r.totalPressureOn = 1;
    r.ratio1On = 1;
    r.ratio1Numerator = 44;
    r.ratio1Denominator = 18;
    doc.TrendValueCount = 2;
    doc.RemoteModeFlag = 1;
    doc.RemoteStartFlag = 1;
    doc.MeasuringFlag = 1;
    plant::DocPlcView view(doc);
    link->hooks().document = [&](int n) -> plant::PlcDocView* { return n == 1 ? &view : nullptr; };
    app->Link[1].Connected = 1;
    open();

    acqtest::Recorder rec;
    acqtest::FakeWindow window(rec);
    acqtest::FakeView fakeView(rec);
    acqtest::FakeFiles files(rec);
    acqtest::FakeSteps steps(rec);
    acqtest::FakeHost host(rec);
    host.ccLink = true;   // CC-Link, communication type 0, Remote: values every record
    LinkPlant plc(*link);
    acq::AlarmOutputs outputs;
    acq::AlarmSteps alarmSteps(doc, outputs, &steps);
    acq::SetAcqEnv(doc, {&window, &fakeView, &plc, &files, &alarmSteps, &host});

    for (int k = 0; k < 3; ++k) {
        acqtest::Extras x;
        x.total = 1e-4 * (k + 1);
        const std::string reply = acqtest::TrendReply({1e-9 * (k + 1), 4e-9 * (k + 2)}, x);
        std::memcpy(doc.ReplyBuffer, reply.data(), reply.size());
        doc.ReplyTime = 1704164645 + k;
        ASSERT_EQ(acq::CheckDataReply(doc, int(reply.size()), 0), 0);
        acq::ProcessReceivedData(doc);
        ASSERT_EQ(doc.RecordCount, k + 1);
        const CMVXData* made = doc.Record(k);
        ASSERT_EQ(made->ValueCount(), 4);
        EXPECT_EQ(word(1000), 44) << "reply " << k;
        EXPECT_EQ(word(1001), 18) << "reply " << k;
        EXPECT_EQ(word(1020), plant::EncodePressureWord(made->Value(0))) << "reply " << k;
        EXPECT_EQ(word(1021), plant::EncodePressureWord(made->Value(1))) << "reply " << k;
        EXPECT_EQ(word(1100), plant::EncodePressureWord(made->Value(2))) << "reply " << k;
        // Ratio and values of one reply come from the same record.
        EXPECT_EQ(word(1110), plant::EncodePressureWord(made->Value(3))) << "reply " << k;
        EXPECT_NE(word(1020), 0) << "reply " << k;
    }
    link->hooks().document = nullptr;
}

}  // namespace
