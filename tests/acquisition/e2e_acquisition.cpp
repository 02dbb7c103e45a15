// Sensors connected to the simulated control units; measurement replies
// requested through the link and processed into the documents.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "acquisition/acquisition.h"
#include "acquisition/reply_values.h"
#include "acquisition/alarm_state.h"
#include "program/doc_link_adapter.h"
#include "program/program_sensor_services.h"
#include "sensorlink/link_messages.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tools/sensorsim/sim_config.h"
#include "plant/doc_plc_view.h"

using namespace connecttest;

namespace {

// Runs a measurement from the simulated unit to the document. The link's hooks resolve documents
// through adapters and collect posted messages in posts; waitFor takes them out again, so the test
// body does the work of a message loop. A test calls connect, then startMeasuring, then poll once
// for each reply it wants, and afterwards reads records, sweeps or alarm states from doc. m_
// guards posts, which the hook fills and waitFor searches.
class AcquisitionEndToEnd : public ConnectFixture {
protected:
    // prepare runs after start and before the sensor connects, so recipe fields and simulated
    // peaks written there are in place for the connection. A failed ASSERT leaves just this helper
    // and not the test, so doc can still be null afterwards.
    void connect(int recipe, const std::function<void()>& prepare = nullptr) {
        start(1);
        if (prepare) prepare();
        app->Sensor[1].RecipeNo[0] = recipe;
        ASSERT_TRUE(link->OpenSensorNetwork());
        ASSERT_TRUE(connector->ConnectSensor(1));
        adapters = std::make_unique<startup::DocLinkAdapters>(*app);
        link->hooks().document = [this](int n) { return adapters->Resolve(n); };
        // Keeps the message number and its last argument and drops the middle one. The lock is
        // needed because a post can come from a command thread while waitFor searches the list.
        link->hooks().post = [this](unsigned m, std::uintptr_t, std::intptr_t l) {
            std::lock_guard<std::mutex> lock(m_);
            posts.push_back({m, l});
        };
        services = std::make_unique<startup::ProgramSensorServices>(*app);
        doc = services->Document(1);
        ASSERT_NE(doc, nullptr);
    }
    // The next posted message of `kind`: its lParam, or -1 after 3 s.
    long waitFor(unsigned kind) {
        // 600 rounds of at least 5 ms give the 3 s. The lock is released before each sleep,
        // otherwise the posting side could not add the awaited message.
        for (int i = 0; i < 600; ++i) {
            {
                std::lock_guard<std::mutex> lock(m_);
                for (auto it = posts.begin(); it != posts.end(); ++it)
                    if (it->first == kind) {
                        // The value is copied before erase invalidates the iterator. The oldest
                        // message of the kind is taken and other kinds stay queued for a later
                        // wait.
                        const long l = long(it->second);
                        posts.erase(it);
                        return l;
                    }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }
    // expectedLength depends on the mode: 6 * 50 + 26 = 326 for the fifty-mass Scan, 146 for Trend
    // and 233 for Analog.
    void startMeasuring(int expectedLength) {
        // The unit measures ions only with its filament (and, on the SEM
        // collector, its SEM) on, as the sensor window switches them first.
        ASSERT_TRUE(link->SendSensorCommandAck(1, "F1"));
        ASSERT_TRUE(link->SendSensorCommandAck(1, "S1"));
        link->StartSensorMeasurement(1);
        // The start is reported by a message, so the helper waits for it; a timeout yields -1 and
        // fails the comparison with 1.
        ASSERT_EQ(waitFor(sensorlink::kMsgStartStopDone), 1);
        app->Link[1].ExpectedReplyLength = expectedLength;
    }
    // One data request and the frame's handling of its reply.
    void poll(std::int64_t time) {
        ASSERT_TRUE(link->RequestSensorData(1));
        const long length = waitFor(sensorlink::kMsgDataReply);
        ASSERT_GT(length, 0);
        doc->ReplyTime = time;  // the command thread's stamp, made deterministic
        // The time stamp is set before this call so that the record made from the reply carries
        // it. CheckDataReply must return 0 before the reply is processed.
        ASSERT_EQ(services->CheckDataReply(1, int(length), 0), 0);
        services->ProcessReceivedData(1);
        EXPECT_EQ(app->Link[1].DataRequestBusy.load(), 0);
    }
    void TearDown() override {
        // The hooks capture this fixture and use posts and adapters, so the command threads have
        // to end before the base and the members are torn down. link is null if the start never
        // got that far.
        if (link) link->WaitForCommandThreads();
        ConnectFixture::TearDown();
    }

    std::unique_ptr<startup::DocLinkAdapters> adapters;
    std::unique_ptr<startup::ProgramSensorServices> services;
    // Not owned here: connect gets it from services, so it must not be used after services is
    // gone.
    CVarnixMVXDoc* doc = nullptr;
    std::mutex m_;
    std::vector<std::pair<unsigned, std::intptr_t>> posts;
};

// reply counts from 0 and serves as the generator's time, so poll k is compared with the current
// at time k. The rounding to three digits matches what the document stores.
float expected(int mass, long reply) {
    const sensorsim::Generator g = sensorsim::Generator::air();
    return acq::RoundThreeDigits(float(g.currentAt(mass, reply)));
}

}  // namespace

TEST_F(AcquisitionEndToEnd, DocumentsWriteThroughTheRealDataFiles) {
    connect(60);
    // Repeats connect's own check, because a failure there does not end the test and the next line
    // dereferences doc.
    ASSERT_NE(doc, nullptr);
    EXPECT_NE(dynamic_cast<acq::DocumentFiles*>(acq::GetAcqEnv(*doc).files), nullptr);
}

TEST_F(AcquisitionEndToEnd, ScanRecordsEqualTheGenerator) {
    setenv("TZ", "UTC", 1);
    connect(60);  // Scan 1..50
    startMeasuring(6 * 50 + 26);
    for (int k = 0; k < 3; ++k) poll(1704164645 + k);
    ASSERT_EQ(doc->RecordCount, 3);
    for (int k = 0; k < 3; ++k) {
        const CMVXData* r = doc->Record(k);
        ASSERT_EQ(r->ValueCount(), 50);
        // The scan starts at mass 1, so mass m is stored at index m - 1. The sample includes both
        // ends of the range, where a shift by one would show.
        for (int m : {1, 2, 18, 28, 32, 40, 44, 50})
            EXPECT_FLOAT_EQ(r->Value(m - 1), expected(m, k)) << "mass " << m << " record " << k;
    }
}

TEST_F(AcquisitionEndToEnd, TrendRecordsEqualTheGenerator) {
    connect(62);  // Trend, channel 1 at m/z 28
    startMeasuring(146);
    for (int k = 0; k < 3; ++k) poll(1704164645 + k);
    ASSERT_EQ(doc->RecordCount, 3);
    // The PLC link reads the record a reply is making: between replies
    // there is none.
    const plant::DocPlcView view(*doc);
    EXPECT_TRUE(view.NewestValues().empty());
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(doc->Record(k)->ValueCount(), 1);
        EXPECT_FLOAT_EQ(doc->Record(k)->Value(0), expected(28, k));
        // The stamp is the one poll wrote over ReplyTime, so the records lie exactly one second
        // apart.
        EXPECT_EQ(doc->Record(k)->TimeStamp, 1704164645 + k);
    }
}

TEST_F(AcquisitionEndToEnd, AnalogSweepsAreStoredAtEachWrap) {
    // The recipe is cleared and rebuilt before connecting, so fields not named here are 0 whatever
    // recipe 64 held before.
    connect(64, [this] {
        recipes::RecipeRecord& r = app->Recipe(64);
        std::memset(&r, 0, sizeof r);
        std::strcpy(r.name, "Analog recipe");
        r.sensorType = 1;
        r.mode = recipes::ModeAnalog;
        r.ionizationVoltage = 70;
        r.analogFirstMass = 1;
        r.analogLastMass = 3;
        app->AnalogRecipe_ScanMax = 0;
    });
    ASSERT_EQ(doc->MeasurementMode, 3);
    startMeasuring(233);
    // The unit sweeps positions 1, 21, 41 and starts again at 1.
    for (int k = 0; k < 7; ++k) poll(1704164645 + k);
    // The seven replies start at 1, 21, 41, 1, 21, 41 and 1. The fourth and the seventh wrap, and
    // each stores the sweep before it, which gives two blocks; six replies would give one.
    ASSERT_EQ(doc->AnalogBlocks.size(), 2u);
    EXPECT_EQ(acq::State(*doc).analogSweeps, 2);
    for (const auto& block : doc->AnalogBlocks) {
        for (int i = 0; i < 60; ++i) EXPECT_GT(block->Value[i], 0.0f) << i;
        // Three replies of twenty positions fill indexes 0 to 59, so index 60 is the first one
        // that must stay untouched.
        EXPECT_EQ(block->Value[60], 0.0f);
    }
}

TEST_F(AcquisitionEndToEnd, DamagedFieldsAreReadWithoutHarm) {
    connect(60);
    startMeasuring(6 * 50 + 26);
    // Added after the measurement has started, so the fault meets the reply of the single poll
    // below.
    sim.addFault({1, "DD", sensorsim::FaultKind::NonDigits, 1});
    poll(1704164645);
    ASSERT_EQ(doc->RecordCount, 1);
    EXPECT_EQ(doc->Record(0)->Value(0), 0.0f);  // letters read as no number
    // Index 27 is mass 28: one damaged field must not shift or spoil the fields after it.
    EXPECT_FLOAT_EQ(doc->Record(0)->Value(27), expected(28, 0));
}

TEST_F(AcquisitionEndToEnd, AnalogPositionBeyondTheSweepIsDropped) {
    connect(64, [this] {
        recipes::RecipeRecord& r = app->Recipe(64);
        std::memset(&r, 0, sizeof r);
        std::strcpy(r.name, "Analog recipe");
        r.sensorType = 1;
        r.mode = recipes::ModeAnalog;
        r.ionizationVoltage = 70;
        r.analogFirstMass = 1;
        r.analogLastMass = 3;
    });
    startMeasuring(233);
    sim.addFault({1, "DD", sensorsim::FaultKind::BigPosition, 1});
    poll(1704164645);
    EXPECT_EQ(acq::State(*doc).analogPosition, 9998u);
    for (float v : doc->MeasuringSweep) ASSERT_EQ(v, 0.0f);
    poll(1704164646);  // the next reply starts a new sweep
    // The sweep that held no accepted value is still closed as a block when the next one starts.
    EXPECT_EQ(doc->AnalogBlocks.size(), 1u);
}

// A Trend channel steps above Error(Hi) and back: the unit's relay follows.
class AlarmEndToEnd : public AcquisitionEndToEnd {
protected:
    // The peak is 2e-9 at times 0 and 1, 2e-8 at 2 and 3, and 2e-9 again from 4. The threshold of
    // 1e-8 lies between the two levels, and a judgment count of 1 makes one reading enough.
    void trendWithThreshold(int keepOutput) {
        connect(62, [this, keepOutput] {
            recipes::RecipeRecord& r = app->Recipe(62);
            r.trendYAxisUnit = 0;   // ion current
            r.pressureWarningActive = 1;
            r.judgmentCount = 1;
            r.keepOutput = keepOutput;
            // The indexes are row 1 for channel 1, then 0 for the unit set in trendYAxisUnit, then
            // the level. Another unit would leave this threshold unread.
            r.singleAlarmSet.threshold[1][0][recipes::ErrorHigh] = 1e-8f;
            r.singleAlarmSet.enable[1][recipes::ErrorHigh] = 1;
            sim.withSensor(1, [](sensorsim::SimSensor& s) {
                sensorsim::Generator::Peak p;
                p.current = 2e-9;
                p.steps = {{2, 10.0}, {4, 1.0}};
                s.generator().peaks[28] = p;
            });
        });
        startMeasuring(146);
    }
    std::vector<std::string> relays() {
        std::vector<std::string> log;
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { log = s.state().relayLog; });
        return log;
    }
};

TEST_F(AlarmEndToEnd, TrendChannelAboveErrorHighAndBack) {
    trendWithThreshold(0);
    poll(1704164645);
    poll(1704164646);
    EXPECT_TRUE(relays().empty());
    poll(1704164647);   // 2e-8 A
    EXPECT_EQ(relays(), (std::vector<std::string>{"E1"}));
    EXPECT_EQ(acq::Alarms(*doc).Sets[acq::SingleSet].errorOutput(), 1);
    // Time 3 is still at 2e-8: the level is already on, so no second E1 may appear in the log.
    poll(1704164648);
    poll(1704164649);   // back to 2e-9 A
    EXPECT_EQ(relays(), (std::vector<std::string>{"E1", "E0"}));
    EXPECT_EQ(acq::Alarms(*doc).Sets[acq::SingleSet].errorOutput(), 0);
}

TEST_F(AlarmEndToEnd, KeepOutputHoldsTheRelayUntilStopOutput) {
    trendWithThreshold(1);
    // Times 4 and 5 are back below the threshold, yet the relay log must not show an E0.
    for (int k = 0; k < 6; ++k) poll(1704164645 + k);
    EXPECT_EQ(relays(), (std::vector<std::string>{"E1"}));
    acq::Alarms(*doc).ErrorStopRequest = 1;
    // The plain AlarmOutputs sends real commands, so the E0 of the clear reaches the simulated
    // unit.
    acq::AlarmOutputs outputs;
    acq::ClearTrendPressureAlarms(*doc, outputs, 1, 4);
    EXPECT_EQ(relays(), (std::vector<std::string>{"E1", "E0"}));
}

TEST_F(AlarmEndToEnd, ScanMassAboveItsThresholdAndBack) {
    connect(60, [this] {
        recipes::RecipeRecord& r = app->Recipe(60);
        r.yAxisUnit = 0;
        r.pressureWarningActive = 1;
        r.scanAlarmSet.judgmentCount = 1;
        r.scanAlarmSet.threshold[28][0][recipes::ErrorHigh] = 1e-8f;
        r.scanAlarmSet.enable[28][recipes::ErrorHigh] = 1;
        sim.withSensor(1, [](sensorsim::SimSensor& s) {
            sensorsim::Generator::Peak p;
            p.current = 2e-9;
            // Gives 2e-9, 2e-8 and 2e-9 for times 0, 1 and 2, one poll for each state of the
            // relay.
            p.steps = {{1, 10.0}, {2, 1.0}};
            s.generator().peaks[28] = p;
        });
    });
    startMeasuring(6 * 50 + 26);
    poll(1704164645);
    EXPECT_TRUE(relays().empty());
    poll(1704164646);
    EXPECT_EQ(relays(), (std::vector<std::string>{"E1"}));
    EXPECT_EQ(acq::Alarms(*doc).Scan.state[28][recipes::ErrorHigh], 1);
    poll(1704164647);
    EXPECT_EQ(relays(), (std::vector<std::string>{"E1", "E0"}));
}

TEST(SimulatorConfig, ValueStepsCrossAndReturn) {
    const std::string folder = testenv::makeTempDir("simsteps");
    const std::string path = folder + "/sim.ini";
    auto write = [&](const char* text) {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    };
    std::map<int, sensorsim::SensorConfig> cfg;
    std::string error;
    write("[Sensor1]\nPeak28=2e-9\nSteps28=3:10,6:1\n");
    ASSERT_TRUE(sensorsim::LoadSimConfig(path, cfg, error)) << error;
    sensorsim::SimSensor unit(1);
    sensorsim::ApplySensorConfig(unit, cfg[1]);
    // A factor applies to the base current and not to the value before it: 6:1 returns to 2e-9
    // instead of staying at 2e-8.
    const double expected[] = {2e-9, 2e-9, 2e-9, 2e-8, 2e-8, 2e-8, 2e-9, 2e-9};
    for (int t = 0; t < 8; ++t) EXPECT_DOUBLE_EQ(unit.generator().currentAt(28, t), expected[t]) << t;
    // The three texts have a step time that runs backwards, a step without a factor and a time
    // that is no number. The error has to name the key.
    for (const char* bad : {"[Sensor1]\nPeak28=2e-9\nSteps28=3:10,2:1\n", "[Sensor1]\nPeak28=2e-9\nSteps28=3\n",
                            "[Sensor1]\nPeak28=2e-9\nSteps28=x:1\n"}) {
        write(bad);
        cfg.clear();
        EXPECT_FALSE(sensorsim::LoadSimConfig(path, cfg, error)) << bad;
        EXPECT_NE(error.find("Steps28"), std::string::npos);
    }
}

TEST(SimulatorRelays, EachChangeIsLogged) {
    sensorsim::SimSensor unit(1);
    for (const char* c : {"E1", "E1", "W1", "E0", "W0", "E2"}) unit.handle(c);
    // The second E1 changes nothing and is not logged, and neither is E2.
    EXPECT_EQ(unit.state().relayLog, (std::vector<std::string>{"E1", "W1", "E0", "W0"}));
}

TEST(SimulatorConfig, MeasuredValuesAndStatusCharacters) {
    const std::string folder = testenv::makeTempDir("simcfg");
    const std::string path = folder + "/sim.ini";
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("[Sensor1]\nPeak28=2e-9,2,10\nBaseline=1e-12\nTotalPressure=1e-3\nAnalog1=4.56\n"
                   "ErrorFlags=16\nTpSetpoint=1\n[Sensor2]\nPeak5=x\n", f);
        std::fclose(f);
    }
    std::map<int, sensorsim::SensorConfig> cfg;
    std::string error;
    // The bad peak of Sensor2 fails the whole load, although the Sensor1 section is well formed.
    EXPECT_FALSE(sensorsim::LoadSimConfig(path, cfg, error));
    EXPECT_NE(error.find("Peak5"), std::string::npos);
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fputs("[Sensor1]\nPeak28=2e-9,2,10\nBaseline=1e-12\nTotalPressure=1e-3\nAnalog1=4.56\n"
                   "ErrorFlags=16\nTpSetpoint=1\n", f);
        std::fclose(f);
    }
    cfg.clear();
    ASSERT_TRUE(sensorsim::LoadSimConfig(path, cfg, error)) << error;
    sensorsim::SimSensor unit(1);
    sensorsim::ApplySensorConfig(unit, cfg[1]);
    EXPECT_DOUBLE_EQ(unit.generator().currentAt(28, 0), 2e-9);
    EXPECT_DOUBLE_EQ(unit.generator().currentAt(28, 2), 2e-8);
    // Mass 3 has no peak in the file and therefore reads the baseline.
    EXPECT_DOUBLE_EQ(unit.generator().currentAt(3, 0), 1e-12);
    EXPECT_DOUBLE_EQ(unit.generator().totalPressure, 1e-3);
    EXPECT_DOUBLE_EQ(unit.generator().analogInput1, 4.56);
    EXPECT_EQ(unit.state().errorFlags, 16);
    EXPECT_TRUE(unit.state().tpSetpointReached);
}
