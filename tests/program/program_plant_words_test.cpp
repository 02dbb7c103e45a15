// A Remote window of the program on the shipped program folder under the
// plant's regime, its words on the shared PLC image set by the simulated PLC,
// against the simulated control unit: the plant's pressure and valve words
// start the shipped Trend recipe; its degas word stops it, finishing its
// files, and hands the sensor to the degas sequence; the unit's T.P. setpoint report lights the
// lamp and the status bit, and the stop puts both out.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "document/split_files.h"
#include "document/varnix_doc.h"
#include "plant/plc_interface.h"
#include "platform/core/clock.h"
#include "platform/plcimage/kavlet.h"
#include "platform/ui/prompts.h"
#include "sensorwindow/auto_sequence.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/local_remote.h"
#include "tests/support/program_fixture.h"
#include "tests/support/ui_test_util.h"
#include "tools/plcsim/plc_sim.h"
#include "tools/sensorsim/sim_engine.h"

using sensorwindow::CChildFrame;
using sensorwindow::Lamp;

namespace {

// The shipped TVL100M (type 0) demo recipes.
constexpr int kShippedTrend = 62, kShippedDegas = 65;
constexpr int kDegasMode = 5;
// Sensor 1's words.
constexpr int kPressure = 100, kValve = 101, kDegasWord = 102, kStatus = 110, kModeWord = 111, kDegasComplete = 112;
constexpr int kTpSetpointBit = 1 << 6;

class PlantWords : public testsupport::SimProgramFixture {
protected:
    PlantWords() { plat::setClock(&clock); }
    ~PlantWords() override { plat::setClock(nullptr); }

    void SetUp() override {
        static int run = 0;
        image_ = "/corvane-plc-test-" + std::to_string(::getpid()) + "-plant-words-" + std::to_string(run++);
        plcimage::SetImageName(image_);
        plcimage::LinkedBinder binder;
        std::string why;
        ASSERT_TRUE(binder.Load("Kavlet64.dll", &why)) << why;
        plcimage::KavletEntries entries;
        for (const char* name : plcimage::kKavletExports)
            entries.Set(name, binder.Resolve(name));
        ASSERT_EQ(entries.Open(), 1);
        ASSERT_NE(plcimage::AttachedImage(), nullptr);
        plc_ = std::make_unique<plcsim::Engine>(*plcimage::AttachedImage());

        ASSERT_NO_FATAL_FAILURE(useShippedFolder("plant-words"));
        // Whatever the program writes relative to its working folder stays
        // in the test's folder.
        workingFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        app.LoadGasNames();
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir));
        plant::PlcAddressMap map;
        plant::PlcSensorAddresses& a = map.Sensor[0];
        a.PressAddress = kPressure;
        a.ValbeAddress = kValve;
        a.DegasAddress = kDegasWord;
        a.DorskAlarmAddress = kStatus;
        a.ModeAddress = kModeWord;
        a.DegasCompAddress = kDegasComplete;
        services->Plc().SetAddressMap(map);
        services->Plc().OpenWithoutThreads(entries);
        app.PlcWorkerStarted = 1;   // the connect must not start the worker over this map
        app.PlcFlag = 1;
        app.AutoMesFlag = 1;
        // The chamber not ready yet: 5.00 Pa, valve closed.
        set("set D100=500,0,0");
        useSensor(1, 0, kShippedTrend);
        ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
        CChildFrame* w = window(1);
        if (!w->Document().RemoteModeFlag) {
            prompts.PushAnswer(plat::ui::IDYES);
            w->Modes().OnRemoteMode();
            uitest::processEvents();
        }
        ASSERT_EQ(w->Document().RemoteModeFlag, 1);
    }
    void TearDown() override {
        SimProgramFixture::TearDown();
        plc_.reset();
        KavletClose();
        ::shm_unlink(image_.c_str());
        if (!workingFolder_.empty())
            std::filesystem::current_path(workingFolder_);
    }

    void set(const std::string& command) {
        std::string error;
        ASSERT_TRUE(plc_->Apply(command, &error)) << error;
    }
    // Runs the program's clock in tenths of a second until `done`, at most
    // `seconds`: the due window timers fire and each data exchange with the
    // unit finishes, so that a timer deferred behind a data request gets its
    // turn as it does on the wall clock.
    bool runUntil(const std::function<bool()>& done, int seconds) {
        for (int i = 0; i < seconds * 10 && !done(); ++i) {
            clock.advance(100);
            uitest::processEvents();
            plat::ui::FireDueTimers();
            waitFor([&] { return app.Link[1].DataRequestBusy.load() == 0; }, 2000);
        }
        return done();
    }
    bool measuring() { return app.Link[1].Measuring.load() != 0 && window(1)->Document().MeasuringFlag.load() != 0; }
    bool stopped() { return app.Link[1].Measuring.load() == 0 && window(1)->Document().MeasuringFlag.load() == 0; }

    // The plant lets the sensor measure (1.00 Pa, valve open): the window's
    // automatic sequence starts the Trend, which records.
    void plantStartsTheTrend() {
        set("set D100=100,1");
        CVarnixMVXDoc& d = window(1)->Document();
        ASSERT_TRUE(runUntil([&] { return measuring() && d.RecordCount >= 2; }, 40))
            << "measuring " << app.Link[1].Measuring.load() << ", " << d.RecordCount << " records";
    }

    plat::ManualClock clock;
    std::string image_;
    std::filesystem::path workingFolder_;
    std::unique_ptr<plcsim::Engine> plc_;
};

TEST_F(PlantWords, DegasWordStopsTheTrendAndStartsTheDegasSequence) {
    app.Sensor[1].RecipeNo[kDegasMode] = kShippedDegas;   // the sensor's degas recipe
    ASSERT_NO_FATAL_FAILURE(plantStartsTheTrend());
    CVarnixMVXDoc& d = window(1)->Document();
    const auto& split = d.Extension<doc::SplitState>();
    ASSERT_EQ(split.LotDateFilesOpen, 1) << "a measurement started by the plant is split";
    std::vector<std::string> files;
    for (const auto& f : split.Files)
        if (f.isOpen())
            files.push_back(f.Path);
    ASSERT_FALSE(files.empty());
    sim.clearReceived();

    set("set D102=1");
    ASSERT_TRUE(runUntil([&] { return stopped() && split.LotDateFilesOpen == 0; }, 20))
        << "the degas word stops the Trend: " << ::testing::PrintToString(sim.commands(1)) << ", automatic degas "
        << sensorwindow::Automation(d).DegasState;
    EXPECT_EQ(countCommand(1, "SP"), 1);
    EXPECT_EQ(split.LotDateFilesOpen, 0);
    for (const std::string& path : files) {
        CVarnixMVXDoc stored;
        EXPECT_TRUE(stored.OnOpenDocument(path)) << path;
    }
    // The sequence switches to the degas recipe and puts the unit into degas mode.
    ASSERT_TRUE(runUntil([&] { return countCommand(1, "DM1") >= 1; }, 20)) << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(d.MeasurementMode, kDegasMode);
    EXPECT_EQ(countCommand(1, "DM1"), 1);
    EXPECT_EQ(countCommand(1, "SP"), 1);
}

TEST_F(PlantWords, StopPutsOutTheSetpointLampAndItsStatusBit) {
    ASSERT_NO_FATAL_FAILURE(plantStartsTheTrend());
    CChildFrame* w = window(1);
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().tpSetpointReached = true; });
    ASSERT_TRUE(runUntil([&] { return w->LampState(Lamp::TpSetpoint) == 1; }, 10));
    EXPECT_NE(KavletGetData('D', kStatus) & kTpSetpointBit, 0);

    // The chamber's pressure rises: the sequence stops the measurement.
    set("set D100=500");
    ASSERT_TRUE(runUntil([&] { return stopped(); }, 20));
    EXPECT_EQ(w->LampState(Lamp::TpSetpoint), 0);
    EXPECT_EQ(KavletGetData('D', kStatus) & kTpSetpointBit, 0);
}

}  // namespace
