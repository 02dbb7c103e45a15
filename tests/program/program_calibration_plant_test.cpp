// The end of a Calibration run under the plant's regime, in the program
// against the simulated unit and the recording PLC library: the plant's
// calibration-start word starts the shipped demo Calibration recipe of a
// Remote window; at the end the main message shows the result, the status
// word says 2, and the window waits while the plant keeps its word up. The
// word taken back ends the wait (status 0, the run's state 3 to 4); the
// window's close box is refused meanwhile and closes it afterwards.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/acquisition.h"
#include "acquisition/calibration.h"
#include "app/sem_command.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "mainframe/message_windows.h"
#include "plant/plc_interface.h"
#include "platform/core/clock.h"
#include "platform/plcimage/kavlet.h"
#include "platform/ui/frame_extras.h"
#include "platform/ui/prompts.h"
#include "sensorwindow/auto_sequence.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/local_remote.h"
#include "sensorwindow/window_automation.h"
#include "tests/plant/fake_kavlet.h"
#include "tests/support/program_fixture.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"

using sensorwindow::CChildFrame;

namespace {

constexpr int kDemoCalibrationRecipe = 64;  // "TVL100M Calibration"
constexpr int kCalibStartAddress = 1410;
constexpr int kCalibStatusAddress = 1411;

class CalibrationPlantProgram : public testsupport::SimProgramFixture {
protected:
    CalibrationPlantProgram() { plat::setClock(&clock); }
    ~CalibrationPlantProgram() override { plat::setClock(nullptr); }

    void SetUp() override {
        fakeplc::reset();
        {
            std::lock_guard lock(fakeplc::state().m);
            fakeplc::state().recordGets = false;
        }
        ASSERT_NO_FATAL_FAILURE(useShippedFolder("calibration-plant"));
        app.LoadGasNames();
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir));
        loopbackAddresses();
        useSensor(1, 0, kDemoCalibrationRecipe);
        ASSERT_TRUE(startSim(1, 5));
        sim.withSensor(1, [](sensorsim::SimSensor& s) {
            sensorsim::Generator& g = s.generator();
            g.peaks[28].current = 2e-11;
            g.totalPressure = 2.5e-4;
            g.semGain = 50;
            g.semGainSetting = 803;
            g.semGainDecade = 10;
        });
        // The plant's link in word mode on the recording library.
        plant::PlcAddressMap map;
        map.Sensor[0].CalibStartAddress = kCalibStartAddress;
        map.Sensor[0].CalibStatusAddress = kCalibStatusAddress;
        services->Plc().SetAddressMap(map);
        app.CCLinkFlg = 1;
        services->Plc().OpenWithoutThreads(fakeplc::entries());
        app.PlcWorkerStarted = 1;
        app.PlcFlag = 1;
        app.AutoMesFlag = 1;
    }

    void TearDown() override {
        delete watch_;
        watch_ = nullptr;
        SimProgramFixture::TearDown();
    }

    // The values the program wrote into the status word, in order.
    static std::vector<int> statusWrites() {
        std::vector<int> out;
        for (const auto& c : fakeplc::calls())
            if (c.name == "KavletPutData" && c.address == kCalibStatusAddress) out.push_back(c.value);
        return out;
    }

    // Runs `action` once, from inside whatever the window is waiting in,
    // when the end report is on show: status 2 written, the main message
    // open. Qt timers run it, so it fires in the report's own event loop.
    void whenReported(std::function<void()> action, int status = 2) {
        watch_ = new QTimer;
        watch_->setInterval(5);
        QObject::connect(watch_, &QTimer::timeout, watch_, [this, action, status] {
            CChildFrame* w = window(1);
            if (!w || !w->Automation() || !w->Automation()->MainMessage() ||
                fakeplc::word(kCalibStatusAddress) != status)
                return;
            watch_->stop();
            reported = true;
            messageText = w->Automation()->MainMessage()->MessageText();
            stateDuringReport = sensorwindow::Automation(w->Document()).CalibrationState;
            plantStatusDuringReport = sensorwindow::Automation(w->Document()).PlcCalibrationStatus;
            // The wait goes on while the word stays up (a few rounds of it).
            QTimer::singleShot(60, watch_, [this, action] {
                stillWaiting = window(1) && window(1)->Automation() && window(1)->Automation()->MainMessage();
                action();
                acted = true;
            });
        });
        watch_->start();
    }

    // The Remote window in Calibration mode with the run's state as the
    // sequence leaves it after switching to the Calibration recipe; the
    // plant raises its start word.
    // Call it through ASSERT_NO_FATAL_FAILURE.
    void startByThePlant() {
        ASSERT_TRUE(connectSensor1());
        CChildFrame* w = window(1);
        ASSERT_NE(w, nullptr);
        CVarnixMVXDoc& d = w->Document();
        ASSERT_EQ(d.MeasurementMode, 4);
        // Remote operation from the window's own command.
        if (!d.RemoteModeFlag) {
            prompts.PushAnswer(plat::ui::IDYES);
            w->Modes().OnRemoteMode();
            uitest::processEvents();
        }
        ASSERT_EQ(d.RemoteModeFlag, 1);
        sensorwindow::Automation(d).CalibrationState = 3;
        prompts.ClearRecords();
        sim.clearReceived();
        fakeplc::setWord(kCalibStartAddress, 1);
    }

    plat::ManualClock clock;
    QTimer* watch_ = nullptr;
    bool reported = false;
    bool stillWaiting = false;
    bool acted = false;   // the action given to whenReported has run
    std::string messageText;
    int stateDuringReport = -1;
    int plantStatusDuringReport = -1;
};

}  // namespace

TEST_F(CalibrationPlantProgram, EndReportWaitsForTheStartWordThenEndsTheRun) {
    ASSERT_NO_FATAL_FAILURE(startByThePlant());
    CVarnixMVXDoc& d = window(1)->Document();
    whenReported([] { fakeplc::setWord(kCalibStartAddress, 0); });
    for (int i = 0; i < 150 && !(acq::Calibration(d).ended && acted); ++i) runSeconds(clock, 1);
    ASSERT_TRUE(acq::Calibration(d).ended) << "step " << d.CalibrationStepCounter;
    // The window's next look at the word sees it taken back.
    runInSteps(clock, [&] { return window(1)->Automation()->MainMessage() == nullptr; }, 2, 20);
    ASSERT_TRUE(reported);
    EXPECT_TRUE(stillWaiting);
    EXPECT_EQ(messageText, acq::kCalibrationSuccess);
    EXPECT_EQ(stateDuringReport, 3);
    EXPECT_EQ(plantStatusDuringReport, 2);
    // The factor went out; no dialog, the plant was told instead.
    bool factorSent = false;
    for (const auto& c : sim.commands(1)) factorSent = factorSent || c.rfind("CD1", 0) == 0;
    EXPECT_TRUE(factorSent);
    for (const auto& r : prompts.Records())
        EXPECT_FALSE(r.kind == plat::ui::PromptRecord::Kind::Dialog && r.text == "174");
    // Started (1), ended well (2), released by the plant (0).
    const std::vector<int> writes = statusWrites();
    const auto started = std::find(writes.begin(), writes.end(), 1);
    const auto ended = std::find(started, writes.end(), 2);
    ASSERT_NE(ended, writes.end());
    EXPECT_EQ(std::count(writes.begin(), writes.end(), 2), 1);
    EXPECT_NE(std::find(ended, writes.end(), 0), writes.end());
    EXPECT_EQ(writes.back(), 0);
    CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Automation()->MainMessage(), nullptr);
    const sensorwindow::AutoState& a = sensorwindow::Automation(d);
    EXPECT_EQ(a.PlcCalibrationStatus, 0);
    // State 4 at the wait's end; the sequence's next round takes it on to 0.
    EXPECT_TRUE(a.CalibrationState == 4 || a.CalibrationState == 0) << a.CalibrationState;
    runSeconds(clock, 2);
    EXPECT_EQ(a.CalibrationState, 0);
}

// While the report waits on the plant's word after a success, the window
// in Remote refuses its close box ("Chenge [Local] mode."); the plant takes
// its word back, the wait ends, and the window then closes without harm.
TEST_F(CalibrationPlantProgram, WindowCloseDuringTheEndReportWaitsForThePlant) {
    ASSERT_NO_FATAL_FAILURE(startByThePlant());
    QPointer<CChildFrame> w = window(1);
    bool refused = false, stayed = false;
    whenReported([&] {
        refused = !plat::ui::RequestClose(w);
        stayed = w && w->Automation() && w->Automation()->MainMessage();
        fakeplc::setWord(kCalibStartAddress, 0);
    });
    for (int i = 0; i < 150 && !acted; ++i) runSeconds(clock, 1);
    ASSERT_TRUE(reported);
    EXPECT_TRUE(stillWaiting);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(stayed);
    int boxes = 0;
    for (const auto& r : prompts.Records())
        boxes += r.kind == plat::ui::PromptRecord::Kind::Box && r.text == "Chenge [Local] mode." &&
                 r.caption == "Infomation";
    EXPECT_EQ(boxes, 1);
    runSeconds(clock, 2);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Automation()->MainMessage(), nullptr);
    for (int i = 0; i < 3; ++i) prompts.PushAnswer(plat::ui::IDNO);
    EXPECT_TRUE(plat::ui::RequestClose(w));
    ASSERT_TRUE(waitFor([&] { return app.Link[1].Connected.load() == 0; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    // The program goes on: the frame runs its timers without the window.
    runSeconds(clock, 2);
    EXPECT_EQ(window(1), nullptr);
}

// A failed run's end report waits for the plant's word on the window's
// timers, not inside the processing of the reply that ended the run: while
// the message stands and the plant keeps its word up, the unit already has
// the SEM setting the run began with back.
TEST_F(CalibrationPlantProgram, FailedRunsReplyIsDoneWithWhileTheMessageWaitsForThePlant) {
    // A reference pressure below the measured one makes a factor below 1,
    // which the unit cannot take: the run ends as failed.
    app.Recipe(kDemoCalibrationRecipe).calibrationPressure = 1e-30f;
    ASSERT_NO_FATAL_FAILURE(startByThePlant());
    CVarnixMVXDoc& d = window(1)->Document();
    std::vector<std::string> commandsDuringReport;
    whenReported(
        [&] {
            commandsDuringReport = sim.commands(1);
            fakeplc::setWord(kCalibStartAddress, 0);
        },
        3);
    for (int i = 0; i < 150 && !acted; ++i) runSeconds(clock, 1);
    ASSERT_TRUE(reported) << "step " << d.CalibrationStepCounter;
    EXPECT_TRUE(stillWaiting);
    EXPECT_EQ(messageText, acq::kCalibrationFailure);
    const std::string saved = SemSettingCommand(d.SensorTypeCopy, acq::GetSavedSemSetting(d));
    EXPECT_NE(std::find(commandsDuringReport.begin(), commandsDuringReport.end(), saved), commandsDuringReport.end())
        << saved << " " << ::testing::PrintToString(commandsDuringReport);
    // The word taken back ends the report.
    runSeconds(clock, 2);
    CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Automation()->MainMessage(), nullptr);
    EXPECT_EQ(sensorwindow::Automation(d).PlcCalibrationStatus, 0);
    EXPECT_EQ(statusWrites().back(), 0);
}
