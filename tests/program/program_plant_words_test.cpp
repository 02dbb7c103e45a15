// A Remote window of the program on the shipped program folder under the
// plant's regime, its words on the shared PLC image set by the simulated PLC,
// against the simulated control unit: the plant's pressure and valve words
// start the shipped Trend recipe; its degas word stops it, finishing its
// files, and hands the sensor to the degas sequence; the unit's T.P. setpoint report lights the
// lamp and the status bit, and the stop puts both out. Two sensors switched
// from Local to Remote together: both mode words follow their Remote
// measurements.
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
#include "recipes/dialogs/recipe_select_dialog.h"
#include "sensorwindow/auto_sequence.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/local_remote.h"
#include "sensorwindow/mode_dialog.h"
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

// The program on the shipped program folder with the PLC link open on a
// shared PLC image of its own, which the simulated PLC sets, and the
// program's clock in the test's hand.
class PlcImageProgram : public testsupport::SimProgramFixture {
protected:
    PlcImageProgram() { plat::setClock(&clock); }
    ~PlcImageProgram() override { plat::setClock(nullptr); }

    // The image and the program started on it; the link is opened by
    // openLink with the test's address map.
    void startOnImage(const std::string& name) {
        static int run = 0;
        image_ = "/corvane-plc-test-" + std::to_string(::getpid()) + "-" + name + "-" + std::to_string(run++);
        plcimage::SetImageName(image_);
        plcimage::LinkedBinder binder;
        std::string why;
        ASSERT_TRUE(binder.Load("Kavlet64.dll", &why)) << why;
        for (const char* export_ : plcimage::kKavletExports)
            entries_.Set(export_, binder.Resolve(export_));
        ASSERT_EQ(entries_.Open(), 1);
        ASSERT_NE(plcimage::AttachedImage(), nullptr);
        plc_ = std::make_unique<plcsim::Engine>(*plcimage::AttachedImage());

        ASSERT_NO_FATAL_FAILURE(useShippedFolder(name));
        // Whatever the program writes relative to its working folder stays
        // in the test's folder.
        workingFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        app.LoadGasNames();
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir));
    }
    void openLink(const plant::PlcAddressMap& map) {
        services->Plc().SetAddressMap(map);
        services->Plc().OpenWithoutThreads(entries_);
        app.PlcWorkerStarted = 1;   // the connect must not start the worker over this map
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
    // units of `sensors` finishes, so that a timer deferred behind a data
    // request gets its turn as it does on the wall clock.
    bool runUntil(const std::function<bool()>& done, int seconds, std::vector<int> sensors = {1}) {
        for (int i = 0; i < seconds * 10 && !done(); ++i) {
            clock.advance(100);
            uitest::processEvents();
            plat::ui::FireDueTimers();
            for (int n : sensors)
                waitFor([&] { return app.Link[n].DataRequestBusy.load() == 0; }, 2000);
        }
        return done();
    }
    bool measuring(int n = 1) {
        return app.Link[n].Measuring.load() != 0 && window(n)->Document().MeasuringFlag.load() != 0;
    }
    bool stopped(int n = 1) {
        return app.Link[n].Measuring.load() == 0 && window(n)->Document().MeasuringFlag.load() == 0;
    }

    plat::ManualClock clock;
    std::string image_;
    std::filesystem::path workingFolder_;
    plcimage::KavletEntries entries_;
    std::unique_ptr<plcsim::Engine> plc_;
};

class PlantWords : public PlcImageProgram {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startOnImage("plant-words"));
        plant::PlcAddressMap map;
        plant::PlcSensorAddresses& a = map.Sensor[0];
        a.PressAddress = kPressure;
        a.ValbeAddress = kValve;
        a.DegasAddress = kDegasWord;
        a.DorskAlarmAddress = kStatus;
        a.ModeAddress = kModeWord;
        a.DegasCompAddress = kDegasComplete;
        openLink(map);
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
    // The plant lets the sensor measure (1.00 Pa, valve open): the window's
    // automatic sequence starts the Trend, which records.
    void plantStartsTheTrend() {
        set("set D100=100,1");
        CVarnixMVXDoc& d = window(1)->Document();
        ASSERT_TRUE(runUntil([&] { return measuring() && d.RecordCount >= 2; }, 40))
            << "measuring " << app.Link[1].Measuring.load() << ", " << d.RecordCount << " records";
    }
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

// The window's Recipe command (32773) refuses a recipe the selector offers
// while the sensor is Remote under the host data link (any mode but Trend)
// and after the plant's automatic stop; the sensor keeps its recipe and its
// Remote operation.
TEST_F(PlantWords, TheRecipeSelectorRefusesForARemoteOrAutomaticallyStoppedSensor) {
    constexpr int kShippedScan = 60;
    ASSERT_EQ(app.Recipe(kShippedScan).mode, 1);
    ASSERT_EQ(app.Recipe(kShippedScan).sensorType, 0);
    CVarnixMVXDoc& d = window(1)->Document();
    struct Row {
        const char* what;
        int slot;
        int hostLink;   // [TAVIK] TavikFlag
        const char* refusal;
    };
    auto choose = [&](const Row& r) {
        SCOPED_TRACE(r.what);
        app.TavikFlag = r.hostLink;
        prompts.ClearRecords();
        const std::size_t mark = sim.commands(1).size();
        prompts.PushDialogAction([&r](QDialog& q) {
            auto& sel = dynamic_cast<recipes::CDlgRcpSelect&>(q);
            sel.FocusSlot(r.slot);
            sel.OnOK();
            return sel.HasEnded() ? plat::ui::IDOK : plat::ui::IDCANCEL;
        });
        window(1)->MDIActivate();
        uitest::processEvents();
        ASSERT_TRUE(program->Frame()->QueryCommand(32773).enabled);
        ASSERT_TRUE(program->Frame()->ClickMenu(32773));
        const auto b = boxes();
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].caption, "Recipe select");
        EXPECT_EQ(b[0].text, r.refusal);
        EXPECT_EQ(d.RecipeNumber, kShippedTrend);
        EXPECT_EQ(d.MeasurementMode, 2);
        EXPECT_EQ(d.RemoteModeFlag, 1);
        const auto sent = sim.commands(1);
        for (std::size_t i = mark; i < sent.size(); ++i)
            EXPECT_NE(sent[i].rfind("G0", 0), 0u) << "no Scan conditions go out: " << sent[i];
        app.TavikFlag = 0;
    };
    // Remote and idle, the chamber not ready.
    choose({"Remote under the host data link", kShippedScan, 1, "Condition cannot be set."});
    // The plant starts the Trend and stops it again as the pressure rises.
    ASSERT_NO_FATAL_FAILURE(plantStartsTheTrend());
    set("set D100=500");
    ASSERT_TRUE(runUntil([&] { return stopped(); }, 20));
    choose({"stopped by the plant", kShippedTrend, 0, "Recipe cannot be set."});
}

// Two sensors on the words of the demo's PLC address file: the chamber
// pressure and valve words the plant sets, the status and mode words the
// program writes.
class ModeWords : public PlcImageProgram {
protected:
    static constexpr int kPressureOf[3] = {0, 100, 200};
    static constexpr int kModeWordOf[3] = {0, 1045, 2045};
    static constexpr int kTrendWord = 1;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startOnImage("mode-words"));
        plant::PlcAddressMap map;
        for (int n : {1, 2}) {
            plant::PlcSensorAddresses& a = map.Sensor[n - 1];
            a.PressAddress = kPressureOf[n];
            a.ValbeAddress = kPressureOf[n] + 1;
            a.BaseAddress = n * 1000;
            a.DorskAlarmAddress = n * 1000 + 44;
            a.ModeAddress = kModeWordOf[n];
        }
        openLink(map);
        app.PlcFlag = 1;
        app.ClusterFlag = 1;
        app.AutoMesFlag = 1;
        // The chambers ready: 1.00 Pa, valves open.
        set("set D100=100,1");
        set("set D200=100,1");
        for (int n : {1, 2})
            useSensor(n, 0, kShippedTrend);
        loopbackAddresses();
        ASSERT_TRUE(startSim(2, 5));
        for (int n : {1, 2}) {
            services->ConnectSensor(n);
            ASSERT_NE(window(n), nullptr) << n;
        }
        // Both in Local operation, measuring as the operator started them.
        for (int n : {1, 2}) {
            CChildFrame* w = window(n);
            if (w->Document().RemoteModeFlag) {
                if (app.Link[n].Measuring.load())
                    prompts.PushAnswer(plat::ui::IDYES);
                w->Modes().OnLocalMode();
            }
            ASSERT_TRUE(runUntil([&] { return stopped(n); }, 20, {1, 2})) << n;
            ASSERT_EQ(w->Document().RemoteModeFlag, 0) << n;
            activate(n);
            ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_FILAMENT_ON_OFF)) << n;
            runUntil([] { return false; }, 1, {1, 2});
            ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP)) << n;
        }
        ASSERT_TRUE(runUntil([&] { return measuring(1) && measuring(2); }, 20, {1, 2}));
        prompts.ClearRecords();
    }
    void activate(int n) {
        program->Frame()->MdiArea()->setActiveSubWindow(window(n)->SubWindow());
        uitest::processEvents();
    }
    // Setting > Measurement mode... of the active window: `remote` for it
    // and for the other sensors, Yes to both questions.
    void chooseForAll(bool remote) {
        prompts.PushDialogAction([remote](QDialog& q) {
            auto& d = dynamic_cast<sensorwindow::CDlgSelectMesMode&>(q);
            uitest::click(&d, remote ? sensorwindow::IDC_MODE_REMOTE : sensorwindow::IDC_MODE_LOCAL);
            uitest::click(&d, sensorwindow::IDC_MODE_OTHER_SENSORS);
            return plat::ui::IDOK;
        });
        prompts.PushAnswer(plat::ui::IDYES);   // although measurement is continuing
        prompts.PushAnswer(plat::ui::IDYES);   // the other connected sensors
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_MODE_SETTING));
    }
    // The sensor measures again, now started by the automatic sequence.
    bool measuringRemotely(int n) {
        CVarnixMVXDoc& d = window(n)->Document();
        return measuring(n) && d.RemoteModeFlag == 1 && d.RemoteStartFlag == 1 && d.RecordCount >= 2;
    }
};

// Remote for all from sensor 1's window: each sensor's Local measurement
// stops and the automatic sequence starts it again; while they measure in
// Remote both mode words say Trend, the window's own sensor's too.
TEST_F(ModeWords, RemoteForAllFromSensor1sWindowSetsBothModeWords) {
    for (int n : {1, 2})
        EXPECT_EQ(KavletGetData('D', kModeWordOf[n]), 0) << "a Local measurement writes no mode word: " << n;
    activate(1);
    ASSERT_NO_FATAL_FAILURE(chooseForAll(true));
    ASSERT_TRUE(runUntil([&] { return measuringRemotely(1) && measuringRemotely(2); }, 60, {1, 2}))
        << "sensor 1 " << measuring(1) << "/" << window(1)->Document().RemoteStartFlag << ", sensor 2 "
        << measuring(2) << "/" << window(2)->Document().RemoteStartFlag;
    // A while later, the words still stand.
    runUntil([] { return false; }, 3, {1, 2});
    ASSERT_TRUE(measuring(1) && measuring(2));
    EXPECT_EQ(KavletGetData('D', kModeWordOf[1]), kTrendWord);
    EXPECT_EQ(KavletGetData('D', kModeWordOf[2]), kTrendWord);
}

}  // namespace
