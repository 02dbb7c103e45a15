// A Remote window of the program on the shipped program folder under the
// plant's regime, its words on the shared PLC image set by the simulated PLC,
// against the simulated control unit. The plant's calibration-start word
// switches a measuring window to the shipped Calibration recipe:
// - a calibration that fails leaves the window in Remote with status 3 while
//   the plant holds its word; File > Exit and the window's close box are
//   refused with "Chenge [Local] mode." until the operator chooses Local;
// - the Measurement mode dialog opened during the calibration and cancelled
//   leaves the window in Remote and the run ends with its status word;
//   Local chosen there ends the plant's calibration as the Local button does.
// A Remote Scan shows the plant's lot, substrate and chamber pressure in its
// numeric panel.
#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "acquisition/acquisition.h"
#include "acquisition/calibration.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "plant/plc_interface.h"
#include "platform/plcimage/kavlet.h"
#include "platform/ui/frame_extras.h"
#include "platform/ui/prompts.h"
#include "recipes/recipe_record.h"
#include "sensorwindow/auto_sequence.h"
#include "sensorwindow/bars.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/local_remote.h"
#include "sensorwindow/mode_dialog.h"
#include "tests/program/plc_image_program.h"
#include "tests/support/box_watch.h"
#include "tests/support/program_fixture.h"
#include "tests/support/view_canvas.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"
#include "view/varnix_view.h"

using sensorwindow::CChildFrame;

namespace {

// The shipped TVL100M (type 0) demo recipes.
constexpr int kShippedScan = 60, kShippedTrend = 62, kShippedCalibration = 64;
constexpr int kScanMode = 1, kCalibrationMode = 4;
// Sensor 1's words.
constexpr int kPressure = 100, kValve = 101, kSubstrate = 103, kCalibStart = 105, kCalibStatus = 106, kStatus = 110,
              kModeWord = 111, kDegasComplete = 112, kLotText = 300;
constexpr int kFileExit = 57665;
constexpr const char* kCloseRefused = "Chenge [Local] mode.";

using testsupport::qcolor;
using testsupport::showsText;

class RemoteCalibration : public testsupport::PlcImageProgram {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startOnImage("remote-calibration"));
        plant::PlcAddressMap map;
        plant::PlcSensorAddresses& a = map.Sensor[0];
        a.PressAddress = kPressure;
        a.ValbeAddress = kValve;
        a.SubstrateAddress = kSubstrate;
        a.CalibStartAddress = kCalibStart;
        a.CalibStatusAddress = kCalibStatus;
        a.DorskAlarmAddress = kStatus;
        a.ModeAddress = kModeWord;
        a.DegasCompAddress = kDegasComplete;
        map.STLotId_Max = 1;
        map.LotIDAddress[0] = kLotText;
        openLink(map);
        app.PlcFlag = 1;
        app.AutoMesFlag = 1;
        // The chamber not ready yet: 5.00 Pa, valve closed.
        set("set D100=500,0,0");
        useSensor(1, 0, firstRecipe());
        app.Sensor[1].RecipeNo[kCalibrationMode] = kShippedCalibration;   // the sensor's calibration recipe
        editRecipes();
        ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
        ASSERT_NO_FATAL_FAILURE(switchToRemote());
    }
    void TearDown() override {
        delete watch_;
        watch_ = nullptr;
        PlcImageProgram::TearDown();
    }
    virtual int firstRecipe() { return kShippedTrend; }
    virtual void editRecipes() {}

    int calibStatus() { return KavletGetData('D', kCalibStatus); }
    int boxesWith(const std::string& text, const std::string& caption) {
        int k = 0;
        for (const auto& b : boxes())
            k += b.text == text && b.caption == caption;
        return k;
    }

    // The plant lets the sensor measure; the Trend runs; the unit's signal
    // is too weak for the Faraday cup, so a calibration ends in failure
    // after its first phase; the plant asks for a calibration and the window
    // runs it. Call it through ASSERT_NO_FATAL_FAILURE.
    void plantCalibrationRuns() {
        set("set D100=100,1");
        CVarnixMVXDoc& d = window(1)->Document();
        ASSERT_TRUE(runUntil([&] { return measuring() && d.RecordCount >= 2; }, 40))
            << "measuring " << app.Link[1].Measuring.load() << ", " << d.RecordCount << " records";
        sim.withSensor(1, [](sensorsim::SimSensor& s) {
            s.generator().peaks.clear();
            s.generator().baseline = 1e-18;
        });
        prompts.ClearRecords();
        sim.clearReceived();
        set("set D105=1");
        ASSERT_TRUE(runUntil([&] { return d.MeasurementMode == kCalibrationMode && measuring(); }, 40))
            << "mode " << d.MeasurementMode << ", calibration state " << sensorwindow::Automation(d).CalibrationState;
        ASSERT_EQ(calibStatus(), 1);
    }

    // Runs `action` once, from inside whatever the window waits in, as soon
    // as the plant's status word says `status`.
    void whenStatus(std::function<bool(int)> status, std::function<void()> action) {
        watch_ = new QTimer;
        watch_->setInterval(5);
        QObject::connect(watch_, &QTimer::timeout, watch_, [this, status, action] {
            if (!status(calibStatus()))
                return;
            watch_->stop();
            action();
        });
        watch_->start();
    }

    QTimer* watch_ = nullptr;
};

}  // namespace

// The failed calibration waits, status 3, while the plant holds its word:
// File > Exit and the window's close box both show the box and leave the
// program and the window open. Local through the Mode bar ends the wait;
// then the window and the program close.
TEST_F(RemoteCalibration, FailedPlantCalibrationRefusesBothClosesUntilLocal) {
    ASSERT_NO_FATAL_FAILURE(plantCalibrationRuns());
    QPointer<CChildFrame> w = window(1);
    bool done = false, exitStayed = false, closeStayed = false;
    int exitBoxes = 0, closeBoxes = 0;
    whenStatus([](int s) { return s == 3; }, [&] {
        ASSERT_TRUE(program->Frame()->ClickMenu(kFileExit));
        uitest::processEvents();
        exitStayed = !program->Frame()->Destroyed() && w && window(1) == w;
        exitBoxes = boxesWith(kCloseRefused, "Infomation");
        if (w) {
            closeStayed = !plat::ui::RequestClose(w);
            uitest::processEvents();
            closeStayed = closeStayed && w && window(1) == w;
        }
        closeBoxes = boxesWith(kCloseRefused, "Infomation") - exitBoxes;
        if (w) {
            plat::ui::ToolBar* bar = w->FindToolBar(sensorwindow::IDR_MODE_BAR);
            ASSERT_NE(bar, nullptr);
            ASSERT_TRUE(bar->Click(sensorwindow::ID_LOCAL_MODE));
        }
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }, 120)) << "status " << calibStatus();
    EXPECT_TRUE(exitStayed) << "File > Exit closed the program";
    EXPECT_EQ(exitBoxes, 1);
    EXPECT_TRUE(closeStayed) << "the close box closed the window";
    EXPECT_EQ(closeBoxes, 1);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Document().RemoteModeFlag, 0);
    runUntil([] { return false; }, 2);
    EXPECT_EQ(calibStatus(), 0);

    // In Local both close.
    for (int i = 0; i < 4; ++i)
        prompts.PushAnswer(plat::ui::IDNO);   // no save
    EXPECT_TRUE(plat::ui::RequestClose(w));
    uitest::flushDeletes();
    EXPECT_TRUE(w.isNull());
    ASSERT_TRUE(program->Frame()->ClickMenu(kFileExit));
    waitFor([&] { return program->Frame()->Destroyed(); }, 10000);
    EXPECT_TRUE(program->Frame()->Destroyed());
    EXPECT_EQ(boxesWith(kCloseRefused, "Infomation"), 2);
}

// Setting > Measurement mode opened during the plant's calibration and
// cancelled: the window stays in Remote and the failed run reports to the
// plant (status 3) instead of a box; the plant's word taken back ends it.
TEST_F(RemoteCalibration, ModeDialogCancelledDuringThePlantCalibrationKeepsRemote) {
    ASSERT_NO_FATAL_FAILURE(plantCalibrationRuns());
    CChildFrame* w = window(1);
    CVarnixMVXDoc& d = w->Document();
    bool opened = false;
    prompts.PushDialogAction([&](QDialog& q) {
        opened = dynamic_cast<sensorwindow::CDlgSelectMesMode*>(&q) != nullptr;
        return plat::ui::IDCANCEL;
    });
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_MODE_SETTING));
    uitest::processEvents();
    ASSERT_TRUE(opened);
    EXPECT_EQ(d.RemoteModeFlag, 1);
    EXPECT_TRUE(w->Modes().RemoteShown());

    int reported = 0;
    whenStatus([](int s) { return s == 2 || s == 3; }, [&] {
        reported = calibStatus();
        set("set D105=0");
    });
    ASSERT_TRUE(runUntil([&] { return reported != 0; }, 90))
        << "status " << calibStatus() << ", remote " << d.RemoteModeFlag << ", boxes " << boxes().size();
    EXPECT_EQ(d.RemoteModeFlag, 1);
    for (const auto& b : boxes())
        ADD_FAILURE() << "box " << b.caption << ": " << b.text;
    ASSERT_TRUE(runUntil([&] { return calibStatus() == 0 && d.MeasurementMode != kCalibrationMode; }, 40))
        << "status " << calibStatus() << ", mode " << d.MeasurementMode;
    EXPECT_EQ(d.RemoteModeFlag, 1);
}

// Local chosen in the dialog during the plant's calibration: the run stops,
// the plant's status word goes back to 0, the calibration state is cleared
// and the unit measures on the SEM collector's default again ("SS").
TEST_F(RemoteCalibration, LocalChosenInTheModeDialogEndsThePlantCalibration) {
    ASSERT_NO_FATAL_FAILURE(plantCalibrationRuns());
    CChildFrame* w = window(1);
    CVarnixMVXDoc& d = w->Document();
    prompts.PushDialogAction([](QDialog& q) {
        auto& dlg = dynamic_cast<sensorwindow::CDlgSelectMesMode&>(q);
        uitest::click(&dlg, sensorwindow::IDC_MODE_LOCAL);
        return plat::ui::IDOK;
    });
    prompts.PushAnswer(plat::ui::IDYES);   // although measurement is continuing
    const std::size_t mark = sim.commands(1).size();
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_MODE_SETTING));
    ASSERT_TRUE(runUntil([&] { return stopped(); }, 20));
    EXPECT_EQ(d.RemoteModeFlag, 0);
    EXPECT_FALSE(w->Modes().RemoteShown());
    // Local's plant words go to rest after their wait, which no longer
    // holds the window thread.
    runUntil([&] { return calibStatus() == 0; }, 2);
    EXPECT_EQ(calibStatus(), 0);
    EXPECT_EQ(sensorwindow::Automation(d).CalibrationState, 0);
    const auto sent = sim.commands(1);
    EXPECT_NE(std::find(sent.begin() + long(std::min(mark, sent.size())), sent.end(), "SS"), sent.end())
        << ::testing::PrintToString(sent);
}

namespace {

// The plant's calibration cut short: the unit refuses the run's start
// ("ST", the unit already on its Faraday cup), or, once the run steps the
// SEM, refuses a SEM step, or its link stops answering.
enum class PlantCut { RefusedSt, RefusedSe, LinkLost };

const char* NameOf(PlantCut c) {
    return c == PlantCut::RefusedSt ? "RefusedSt" : c == PlantCut::RefusedSe ? "RefusedSe" : "LinkLost";
}

void PrintTo(PlantCut c, std::ostream* os) { *os << NameOf(c); }

class RemoteCalibrationCutShort : public RemoteCalibration, public ::testing::WithParamInterface<PlantCut> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RemoteCalibration::SetUp());
        // m/z 28 strong enough for the cup; the SEM gain reaches the target
        // 3 settings above 800.
        sim.withSensor(1, [](sensorsim::SimSensor& s) {
            sensorsim::Generator& g = s.generator();
            g.peaks[28].current = 2e-11;
            g.totalPressure = 2.5e-4;
            g.semGain = 50;
            g.semGainSetting = 803;
            g.semGainDecade = 10;
        });
        // Each box stands open for three seconds of the program's clock (a
        // data request still under way while it stands open is not waited
        // for long: a box inside the reply would hold it for good).
        watch.whileOpen = [this] {
            for (int i = 0; i < 30; ++i) {
                clock.advance(100);
                uitest::processEvents();
                plat::ui::FireDueTimers();
                waitFor([&] { return app.Link[1].DataRequestBusy.load() == 0; }, 100);
            }
        };
        plat::ui::SetPromptBackend(&watch);
    }
    void TearDown() override {
        plat::ui::SetPromptBackend(&prompts);
        RemoteCalibration::TearDown();
    }
    bool calibFailedBit() { return (KavletGetData('D', kStatus) & (1 << 10)) != 0; }
    testsupport::BoxWatch watch{prompts, sim};
};

}  // namespace

// Either way the plant hears that its calibration failed (status 3 and
// status bit 10) and the document is back at the SEM setting the run began
// with; a refusal is told in one box once the unit is stopped. After a lost
// link Local writes the status back to 0.
TEST_P(RemoteCalibrationCutShort, ThePlantHearsThatItsCalibrationFailed) {
    CChildFrame* w = window(1);
    CVarnixMVXDoc& d = w->Document();
    set("set D100=100,1");
    ASSERT_TRUE(runUntil([&] { return measuring() && d.RecordCount >= 2; }, 40));
    if (GetParam() == PlantCut::RefusedSt) {
        const int saved = d.SemVoltageSetting;
        const std::size_t mark = sim.commands(1).size();
        sensorsim::FaultRule nak;
        nak.sensor = 1;
        nak.command = "ST";
        nak.kind = sensorsim::FaultKind::Nak;
        nak.times = 1;
        sim.addFault(nak);
        watch.seen.clear();
        set("set D105=1");
        ASSERT_TRUE(runUntil([&] { return calibStatus() == 3; }, 60)) << "status " << calibStatus();
        EXPECT_TRUE(calibFailedBit());
        EXPECT_EQ(d.MeasurementMode, kCalibrationMode);
        EXPECT_EQ(d.SemVoltageSetting, saved);
        // "SF", the refused "ST", then the SEM collector again.
        const auto all = sim.commands(1);
        const std::vector<std::string> after(all.begin() + long(std::min(mark, all.size())), all.end());
        const auto sf = std::find(after.begin(), after.end(), "SF");
        const auto st = std::find(sf, after.end(), "ST");
        ASSERT_NE(st, after.end()) << ::testing::PrintToString(after);
        EXPECT_NE(std::find(st, after.end(), "SS"), after.end()) << ::testing::PrintToString(after);
        // The run does not start again while the plant keeps its word up.
        runUntil([] { return false; }, 5);
        EXPECT_TRUE(stopped());
        EXPECT_EQ(calibStatus(), 3);
        const auto later = sim.commands(1);
        EXPECT_EQ(std::count(later.begin() + long(std::min(mark, later.size())), later.end(), "ST"), 1);
        return;
    }
    set("set D105=1");
    ASSERT_TRUE(runUntil([&] { return d.MeasurementMode == kCalibrationMode && measuring(); }, 40));
    ASSERT_EQ(calibStatus(), 1);
    auto semSteps = [&] {
        int k = 0;
        for (const auto& c : sim.commands(1)) k += c.rfind("SE", 0) == 0;
        return k;
    };
    ASSERT_TRUE(runUntil([&] { return d.CalibrationStepCounter >= 30; }, 60)) << "step " << d.CalibrationStepCounter;
    const int saved = acq::GetSavedSemSetting(d);
    watch.seen.clear();
    // A run that ends well would wait for the plant's word to go: the plant
    // takes it back, and the test goes on to fail.
    whenStatus([](int s) { return s == 2; }, [this] { set("set D105=0"); });
    const int stepsBefore = semSteps();
    if (GetParam() == PlantCut::RefusedSe) {
        sensorsim::FaultRule nak;
        nak.sensor = 1;
        nak.command = "SE";
        nak.kind = sensorsim::FaultKind::Nak;
        nak.times = 1;
        sim.addFault(nak);
    } else {
        ASSERT_TRUE(runUntil([&] { return semSteps() > stepsBefore; }, 60));
        ASSERT_NE(d.SemVoltageSetting, saved);
        dropLink();
    }
    ASSERT_TRUE(runUntil([&] { return calibStatus() == 3; }, 60)) << "status " << calibStatus();
    EXPECT_TRUE(calibFailedBit());
    EXPECT_EQ(d.SemVoltageSetting, saved);
    EXPECT_TRUE(acq::Calibration(d).ended);
    if (GetParam() == PlantCut::RefusedSe) {
        ASSERT_TRUE(runUntil([&] { return stopped(); }, 20));
        ASSERT_EQ(watch.seen.size(), 1u);
        EXPECT_EQ(watch.seen[0].caption, "Communication error");
        EXPECT_TRUE(watch.seen[0].holds.empty()) << watch.seen[0].holds;
        EXPECT_TRUE(watch.seen[0].unitNotHeld()) << ::testing::PrintToString(watch.seen[0].before);
        // The run does not start again while the plant keeps its word up.
        runUntil([] { return false; }, 5);
        EXPECT_TRUE(stopped());
        EXPECT_EQ(calibStatus(), 3);
        return;
    }
    // The link answers again and the plant takes its word back: the
    // failure stays told until Local.
    sim.clearFaults();
    set("set D105=0");
    runUntil([] { return false; }, 5);
    EXPECT_EQ(calibStatus(), 3);
    w->Modes().OnLocalMode();
    runUntil([] { return false; }, 2);
    EXPECT_EQ(d.RemoteModeFlag, 0);
    EXPECT_EQ(calibStatus(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cuts, RemoteCalibrationCutShort,
                         ::testing::Values(PlantCut::RefusedSt, PlantCut::RefusedSe, PlantCut::LinkLost),
                         [](const ::testing::TestParamInfo<PlantCut>& i) { return std::string(NameOf(i.param)); });

namespace {

// The shipped Scan under the plant's regime, in [Pa]; the plant gives a
// substrate number, its lot's text and the chamber pressure.
class RemoteScanHostData : public RemoteCalibration {
protected:
    int firstRecipe() override { return kShippedScan; }
    void editRecipes() override {
        app.ScanModePLCEnableFlag = 1;   // the plant takes Scan measurements too
        app.Recipe(kShippedScan).yAxisUnit = 1;
    }
};

}  // namespace

TEST_F(RemoteScanHostData, NumericPanelShowsTheLotSubstrateAndChamberPressure) {
    set("set D103=1234");
    set("text D300=LOT-A7");
    set("set D100=100,1");
    CChildFrame* w = window(1);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_TRUE(runUntil([&] { return measuring() && d.RecordCount >= 3; }, 40))
        << "measuring " << app.Link[1].Measuring.load() << ", " << d.RecordCount << " records";
    ASSERT_EQ(d.MeasurementMode, kScanMode);
    ASSERT_EQ(d.RemoteModeFlag, 1);
    CVarnixMVXView* v = w->GraphView();
    ASSERT_NE(v, nullptr);
    uitest::processEvents();
    // Lot ID, Substrate No and Chamber Press rows above the legend.
    const int legend = v->LegendTop;
    EXPECT_TRUE(showsText(*v, 5, legend - 95, "Lot ID", v->LabelFont)) << "legend at " << legend;
    EXPECT_TRUE(showsText(*v, 5, legend - 65, "Substrate No", v->LabelFont)) << "legend at " << legend;
    EXPECT_TRUE(showsText(*v, 5, legend - 35, "Chamber Press", v->LabelFont)) << "legend at " << legend;
}
