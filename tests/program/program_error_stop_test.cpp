// A connected sensor's measurement ended by trouble in the program, against
// the simulated control unit: a communication error (data replies with a bad
// sum) and a stop on a sensor fault (a filament fault in the data reply's
// status). What a normal stop leaves behind must follow here too: the data
// file with its automatic CSV twin, the analog boards at rest (Ver.1 at
// 0 V; the Ver.2 board showing the error), the plant's calibration status
// of an aborted Calibration run. The Ver.2 board follows the FIL state, and
// a degas in Remote operation keeps the plant's degas-complete word.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "acquisition/acquisition.h"
#include "app/varnix_app.h"
#include "document/split_files.h"
#include "document/varnix_doc.h"
#include "plant/analog_out.h"
#include "plant/plc_interface.h"
#include "platform/core/clock.h"
#include "platform/core/text_file.h"
#include "platform/plcimage/kavlet.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"
#include "program/program_services.h"
#include "sensorlink/sensor_link.h"
#include "sensorwindow/auto_sequence.h"
#include "sensorwindow/child_frame.h"
#include "tests/plant/fake_kavlet.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using sensorwindow::CChildFrame;

namespace {

constexpr int kTrendRecipe = 62, kCalibrationRecipe = 64, kDegasRecipe = 65;
constexpr int kCalibStatusAddress = 1200, kDegasCompleteAddress = 1201;

enum class Trouble { CommunicationError, SensorFault, Interlock };

std::string nameOf(Trouble t) {
    switch (t) {
    case Trouble::CommunicationError: return "CommunicationError";
    case Trouble::SensorFault: return "SensorFault";
    default: return "Interlock";
    }
}

class ErrorStopProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        fakeplc::reset();
        ASSERT_NO_FATAL_FAILURE(startProgram("errorstop"));
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypeCount = 1;
        connecttest::MakeScanRecipe(app.Recipe(60), 0, 1, 100);
        connecttest::MakeTrendRecipe(app.Recipe(kTrendRecipe), 0, {{28, 1}});
        recipes::RecipeRecord& c = app.Recipe(kCalibrationRecipe);
        connecttest::MakeTrendRecipe(c, 0, {}, recipes::ModeCalibration);
        std::strcpy(c.name, "Calibration recipe");
        c.calibrationMass = 28;
        c.calibrationCurrent = 2.5e-9f;
        useSensor(1, 0, kTrendRecipe);
        app.Sensor[1].SaveFolder = dir + "data/";
        std::filesystem::create_directories(app.Sensor[1].SaveFolder);
        loopbackAddresses();
        ASSERT_TRUE(startSim(1, 5));
    }
    void TearDown() override {
        if (!board.empty())
            std::filesystem::remove_all(board);
        SimProgramFixture::TearDown();
    }
    void connect(int recipe = kTrendRecipe) {
        app.Sensor[1].RecipeNo[0] = recipe;
        connectSensor1();
        ASSERT_NE(window(), nullptr);
    }
    void startMeasuring() {
        CChildFrame* w = window();
        ASSERT_TRUE(switchOn(w));
        w->Sequencer().SwitchMeasurement(true);
        ASSERT_TRUE(waitFor([&] { return app.Link[1].Measuring.load() != 0 && dataReplies() >= 3; }));
        ASSERT_TRUE(waitFor([&] { return w->Document().RecordCount >= 2; }));
    }
    // The trouble that ends the measurement, seen through to its end.
    void endBy(Trouble t) {
        if (t == Trouble::Interlock) {
            // Automatic Remote operation pauses on an interlock instead.
            app.AutoMesFlag = 1;
            window()->Document().RemoteModeFlag = 1;
            sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().errorFlags = 0x02; });
            ASSERT_TRUE(waitFor([&] { return window()->InterlockWindow() != nullptr; }));
        } else if (t == Trouble::SensorFault) {
            sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().faultsWhenOn = 0x10; });
            ASSERT_TRUE(waitFor([&] { return window()->ErrorReportWindow() != nullptr; }));
        } else {
            sensorsim::FaultRule bad;
            bad.sensor = 1;
            bad.command = "DD";
            bad.kind = sensorsim::FaultKind::BadSum;
            bad.times = -1;
            auto shown = [&] {
                std::size_t k = 0;
                for (const auto& b : boxes())
                    k += b.caption == "Communication error Sensor 1";
                return k;
            };
            const std::size_t before = shown();
            sim.addFault(bad);
            ASSERT_TRUE(waitFor([&] { return shown() > before; }, 20000));
        }
        ASSERT_EQ(app.Link[1].Measuring.load(), 0);
        ASSERT_EQ(window()->Document().MeasuringFlag.load(), 0);
    }
    // The automatic CSV export into its own folder.
    std::string automaticCsv() {
        app.Auto_CSV_Save_Flag = 1;
        const std::string csv = dir + "csv/";
        std::filesystem::create_directories(csv);
        std::snprintf(app.Auto_CSV_Save_Path, sizeof app.Auto_CSV_Save_Path, "%s", csv.c_str());
        return csv;
    }
    static int filesIn(const std::string& folder, const std::string& extension) {
        int k = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            k += e.path().extension() == extension;
        return k;
    }
    // A simulated board of its own for this test.
    void useBoard(const char* tag) {
        std::snprintf(app.DeviceName, sizeof app.DeviceName, "%s%d", tag, int(::getpid() % 100000));
        board = plant::FolderAioLibrary::DefaultFolder(app.DeviceName);
        std::filesystem::create_directories(board);   // the board is present
    }
    // Sensor 1's Ch1 (m/z 28) on output channel 2 of the first board.
    void openVer1Board() {
        app.AnaOutFlag = 1;
        useBoard("AIOE");
        AnalogOutputAssignment& a = app.AnaOut[1];
        a.OutFlag = 1;
        a.OutCHNo = 2;
        a.OutMassNo = 28;
        a.OutRange = -10;   // 2e-9 A is 20 V: the output stands at its top
        app.AnaOutChannelRange[2] = -10;
        services->OpenAnalogOut();
        ASSERT_TRUE(services->Boards().Ver1().IsOpen());
    }
    // Sensor 1's Ch1 on channel 0 of the Ver.2 board.
    void openVer2Board() {
        app.AnaOut2Flag = 1;
        useBoard("AIOF");
        app.AnaOut2Ch[1].OutFlag = 1;
        app.AnaOut2Ch[1].OutMassNo = 28;
        app.SignalStatic = 1;
        app.SignalError = 1;
        ASSERT_TRUE(services->OpenAnalogOut2());
        app.AnalogOut2Ready = 1;
    }
    static long code(float volts) { return plant::VoltsToCode(volts, plant::kModelDa16); }
    std::array<long, plant::kAioChannels> outputs() { return plant::FolderAioLibrary::ReadOutputs(board); }
    std::array<int, 2> digitalOutputs() { return plant::FolderAioLibrary::ReadDigitalOutputs(board); }
    // The PLC link on the recording library (CC-Link layout, words written
    // directly) with sensor 1's calibration-status and degas-complete words.
    void openPlc() {
        plant::PlcAddressMap map;
        map.Sensor[0].CalibStatusAddress = kCalibStatusAddress;
        map.Sensor[0].DegasCompAddress = kDegasCompleteAddress;
        services->Plc().SetAddressMap(map);
        app.CCLinkFlg = 1;
        plcimage::TableBinder binder = fakeplc::binder();
        plcimage::KavletEntries e;
        for (const char* n : plcimage::kKavletExports)
            e.Set(n, binder.Resolve(n));
        services->Plc().OpenWithoutThreads(e);
        app.PlcWorkerStarted = 1;   // the connect must not start the worker over this map
        fakeplc::setWord(kCalibStatusAddress, 0x55);
        fakeplc::setWord(kDegasCompleteAddress, 0x55);
    }

    std::string board;
};

// ---------------------------------------------------------------- data files

class ErrorStopFiles : public ErrorStopProgram, public ::testing::WithParamInterface<Trouble> {};

// The measured data are saved and, with the automatic CSV export on, go out
// as CSV text as well, as after a normal stop.
TEST_P(ErrorStopFiles, TheDataFileAndItsAutomaticCsvAreWritten) {
    const std::string csv = automaticCsv();
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    ASSERT_NO_FATAL_FAILURE(endBy(GetParam()));
    EXPECT_FALSE(window()->Document().PathName().empty()) << "the data file is saved";
    EXPECT_EQ(filesIn(csv, ".CSV"), 1) << nameOf(GetParam());
}

// "Confirmation" (save through the Save command at a normal stop) is saved
// automatically here, and its CSV twin follows; "No save" keeps no CSV.
TEST_P(ErrorStopFiles, TheCsvFollowsSaveModesZeroAndOneOnly) {
    const std::string csv = automaticCsv();
    for (int saveMode : {1, 2}) {
        SCOPED_TRACE("data-save mode " + std::to_string(saveMode));
        app.Recipe(kTrendRecipe).dataSave = std::uint8_t(saveMode);
        ASSERT_NO_FATAL_FAILURE(connect());
        ASSERT_NO_FATAL_FAILURE(startMeasuring());
        ASSERT_NO_FATAL_FAILURE(endBy(GetParam()));
        EXPECT_EQ(filesIn(csv, ".CSV"), saveMode == 1 ? 1 : 0);
        std::filesystem::remove_all(csv);
        std::filesystem::create_directories(csv);
        // The next round on a fresh connection.
        sim.withSensor(1, [](sensorsim::SimSensor& s) {
            s.state().faultsWhenOn = 0;
            s.state().errorFlags = 0;
        });
        sim.clearFaults();
        app.AutoMesFlag = 0;
        for (int i = 0; i < 3; ++i)
            prompts.PushAnswer(plat::ui::IDNO);
        window()->SubWindow()->close();
        ASSERT_TRUE(waitFor([&] { return app.Link[1].Connected.load() == 0; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

INSTANTIATE_TEST_SUITE_P(Troubles, ErrorStopFiles,
                         ::testing::Values(Trouble::CommunicationError, Trouble::SensorFault, Trouble::Interlock),
                         [](const auto& info) { return nameOf(info.param); });

// ------------------------------------------------------------ analog boards

class ErrorStopOutputs : public ErrorStopProgram, public ::testing::WithParamInterface<Trouble> {};

// The first board's channel does not keep the last value.
TEST_P(ErrorStopOutputs, TheVer1ChannelGoesToZeroVolts) {
    ASSERT_NO_FATAL_FAILURE(openVer1Board());
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    ASSERT_NE(outputs()[1], code(0.0f)) << "the measurement drives the channel";
    ASSERT_NO_FATAL_FAILURE(endBy(GetParam()));
    EXPECT_EQ(outputs()[1], code(0.0f)) << nameOf(GetParam());
}

// The Ver.2 board shows the error: its value channels at 0 V, the error
// output on and the static output off, status level 1.
TEST_P(ErrorStopOutputs, TheVer2BoardSignalsTheError) {
    ASSERT_NO_FATAL_FAILURE(openVer2Board());
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    ASSERT_EQ(outputs()[4], code(4.0f)) << "measuring";
    ASSERT_NE(outputs()[0], code(0.0f));
    ASSERT_NO_FATAL_FAILURE(endBy(GetParam()));
    EXPECT_EQ(outputs()[0], code(0.0f)) << nameOf(GetParam());
    EXPECT_EQ(outputs()[4], code(1.0f));
    EXPECT_EQ(digitalOutputs(), (std::array<int, 2>{0, 1}));
}

INSTANTIATE_TEST_SUITE_P(Troubles, ErrorStopOutputs,
                         ::testing::Values(Trouble::CommunicationError, Trouble::SensorFault, Trouble::Interlock),
                         [](const auto& info) { return nameOf(info.param); });

// Local or Remote chosen on the idle sensor after a communication error puts
// the Ver.2 board back at the ready level with both outputs off.
class ErrorStopModeChoice : public ErrorStopProgram, public ::testing::WithParamInterface<int> {};

TEST_P(ErrorStopModeChoice, TheVer2BoardLeavesTheError) {
    ASSERT_NO_FATAL_FAILURE(openVer2Board());
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    ASSERT_NO_FATAL_FAILURE(endBy(Trouble::CommunicationError));
    ASSERT_EQ(digitalOutputs(), (std::array<int, 2>{0, 1}));
    ASSERT_EQ(outputs()[4], code(1.0f));
    ASSERT_EQ(app.Link[1].Measuring.load(), 0);
    sim.clearFaults();
    app.AutoMesFlag = 1;
    const bool local = GetParam() == sensorwindow::ID_LOCAL_MODE;
    window()->Document().RemoteModeFlag = local ? 1 : 0;
    program->Frame()->UpdateCommandUI();
    ASSERT_TRUE(program->Frame()->ClickMenu(GetParam()));
    EXPECT_EQ(window()->Document().RemoteModeFlag, local ? 0 : 1);
    EXPECT_EQ(digitalOutputs(), (std::array<int, 2>{0, 0}));
    EXPECT_EQ(outputs()[4], code(3.0f));
}

INSTANTIATE_TEST_SUITE_P(Modes, ErrorStopModeChoice,
                         ::testing::Values(sensorwindow::ID_LOCAL_MODE, sensorwindow::ID_REMOTE_MODE),
                         [](const auto& info) {
                             return std::string(info.param == sensorwindow::ID_LOCAL_MODE ? "Local" : "Remote");
                         });

// The Ver.2 board's status follows the FIL state: level 3 with the filament
// on, 2 with it off, both digital outputs off; through the menu command and
// through the FIL box.
TEST_F(ErrorStopProgram, TheVer2StatusLevelFollowsTheFilState) {
    ASSERT_NO_FATAL_FAILURE(openVer2Board());
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_EQ(outputs()[4], code(2.0f)) << "connected";
    services->Boards().WriteDigitalOutputs(1, 1);
    CChildFrame* w = window();
    ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    ASSERT_TRUE(w->FilChecked());
    EXPECT_EQ(outputs()[4], code(3.0f));
    EXPECT_EQ(digitalOutputs(), (std::array<int, 2>{0, 0}));
    ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    ASSERT_FALSE(w->FilChecked());
    EXPECT_EQ(outputs()[4], code(2.0f));
    // The FIL box.
    w->CheckFil(true);
    w->OnFilamentCheck();
    ASSERT_TRUE(testsupport::RunProgramUntil([&] { return !w->SwitchingOn(); }));
    EXPECT_EQ(outputs()[4], code(3.0f));
    w->CheckFil(false);
    w->OnFilamentCheck();
    // The switch-off's answers are awaited off the window thread.
    ASSERT_TRUE(testsupport::RunProgramUntil([&] { return !w->SwitchingOff(); }));
    EXPECT_EQ(outputs()[4], code(2.0f));
}

// The DRN companion's status word of the sensor on the shared PLC image,
// written by the link's DRN thread that the connect starts: bit 0 the
// sensor is connected, bit 1 its filament is on, bit 2 it measures, bit 3
// the window stopped it on a sensor error; the filament switched on again
// takes bit 3 away.
class DrnStatusWord : public ErrorStopProgram {
protected:
    void TearDown() override {
        ErrorStopProgram::TearDown();
        if (!image_.empty()) {
            KavletClose();
            ::shm_unlink(image_.c_str());
        }
    }
    std::string image_;
};

TEST_F(DrnStatusWord, CarriesTheStopOnASensorErrorUntilTheFilamentIsOnAgain) {
    constexpr int kDrnWord = 700;
    image_ = "/corvane-drn-test-" + std::to_string(::getpid());
    plcimage::SetImageName(image_);
    ASSERT_TRUE(plat::writeFileAtomic(dir + "DRN.INI", "[MVX_ADDRESS]\r\nMVX_STATUS_1=700\r\n"));
    app.DRN_Flg = 1;   // [DRN] DRN_Flg of the program's settings
    ASSERT_NO_FATAL_FAILURE(connect());
    auto word = [&] { return KavletGetData('D', kDrnWord); };
    ASSERT_TRUE(waitFor([&] { return services->Plc().DrnRunning() && word() == 1; })) << word();
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    ASSERT_TRUE(waitFor([&] { return word() == (1 | 2 | 4); })) << word();
    ASSERT_NO_FATAL_FAILURE(endBy(Trouble::SensorFault));
    EXPECT_TRUE(waitFor([&] { return word() == (1 | 8); })) << word();

    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().faultsWhenOn = 0; });
    ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    ASSERT_TRUE(window()->FilChecked());
    EXPECT_TRUE(waitFor([&] { return word() == (1 | 2); })) << word();
}

// ---------------------------------------------------------------- Calibration

class CalibrationStop : public ErrorStopProgram {
protected:
    // Connected with the Calibration recipe, measuring, a run begun with
    // the SEM setting moved away from the one it started with.
    void startRun() {
        app.Sensor[1].SEMHV = 1500;
        ASSERT_NO_FATAL_FAILURE(connect(kCalibrationRecipe));
        CVarnixMVXDoc& d = window()->Document();
        ASSERT_EQ(d.MeasurementMode, recipes::ModeCalibration);
        ASSERT_EQ(d.SemVoltageSetting, 1500);
        CChildFrame* w = window();
        ASSERT_TRUE(switchOn(w));
        w->Sequencer().SwitchMeasurement(true);
        ASSERT_TRUE(waitFor([&] {
            return app.Link[1].Measuring.load() != 0 && d.Title().find("-measuring-") != std::string::npos;
        }));
        d.CalibrationStepCounter = 1;
        d.SemVoltageSetting = 2100;
        sim.clearReceived();
    }
};

// The MES box's stop returns the unit to the SEM collector with the SEM
// setting the run started with.
TEST_F(CalibrationStop, MesStopRestoresTheSemAndTheSemCollector) {
    ASSERT_NO_FATAL_FAILURE(startRun());
    CChildFrame* w = window();
    w->CheckMes(false);
    w->OnMeasureCheck();
    ASSERT_TRUE(waitFor([&] { return app.Link[1].Measuring.load() == 0; }));
    EXPECT_EQ(w->Document().SemVoltageSetting, 1500);
    EXPECT_EQ(countCommand(1, "SS"), 1);
    const auto c = sim.commands(1);
    const auto ss = std::find(c.begin(), c.end(), "SS");
    const auto sp = std::find(c.begin(), c.end(), "SP");
    ASSERT_NE(sp, c.end());
    EXPECT_LT(ss - c.begin(), sp - c.begin()) << "the collector is back before the stop";
}

// Before the first Calibration reply the start has moved the unit to its
// Faraday cup ("SF") already: the stop puts it back on the SEM collector
// with the setting the run started with.
TEST_F(CalibrationStop, MesStopBeforeTheFirstReplyPutsTheUnitBackOnTheSem) {
    ASSERT_NO_FATAL_FAILURE(startRun());
    window()->Document().CalibrationStepCounter = 0;
    window()->CheckMes(false);
    window()->OnMeasureCheck();
    ASSERT_TRUE(waitFor([&] { return app.Link[1].Measuring.load() == 0; }));
    EXPECT_EQ(countCommand(1, "SS"), 1);
    EXPECT_EQ(window()->Document().SemVoltageSetting, 1500);
}

// A sensor fault aborts the run: the SEM setting it started with, the
// plant's calibration status 3 (with status bit 10), the SEM collector.
TEST_F(CalibrationStop, SensorFaultRestoresTheSemAndReportsStatusThree) {
    ASSERT_NO_FATAL_FAILURE(startRun());
    openPlc();
    ASSERT_NO_FATAL_FAILURE(endBy(Trouble::SensorFault));
    CVarnixMVXDoc& d = window()->Document();
    EXPECT_EQ(d.SemVoltageSetting, 1500);
    EXPECT_EQ(fakeplc::word(kCalibStatusAddress), 3);
    EXPECT_EQ(sensorwindow::Automation(d).PlcCalibrationStatus, 3);
    EXPECT_EQ(countCommand(1, "SS"), 1);
}

// ---------------------------------------------------------------- degas

// The program on a clock that moves only when the test says so, so that
// the once-a-second degas tick can be walked through a run.
class RemoteDegas : public ErrorStopProgram {
protected:
    RemoteDegas() { plat::setClock(&clock); }
    ~RemoteDegas() override { plat::setClock(nullptr); }
    void runSeconds(int seconds) { SimProgramFixture::runSeconds(clock, seconds); }
    // Connected with a one-minute Degas recipe, in Remote operation.
    CVarnixMVXView* connectDegas() {
        recipes::RecipeRecord& r = app.Recipe(kDegasRecipe);
        connecttest::MakeScanRecipe(r, 0, 1, 100);
        std::strcpy(r.name, "Degas recipe");
        r.mode = recipes::ModeDegas;
        r.degasMaxPower = 5;
        r.degasMinutes = 1;
        connect(kDegasRecipe);
        CChildFrame* w = window();
        if (!w)
            return nullptr;
        w->Document().RemoteModeFlag = 1;
        auto* v = w->findChild<CVarnixMVXView*>("graphView");
        if (v) {
            v->repaint();
            uitest::processEvents();
        }
        return v;
    }
    plat::ManualClock clock;
};

// Under the PLC link or the CC-Link IE link the word is 1 at every tick of
// the run, 0 at its end with the completed flag set, and no box is shown.
TEST_F(RemoteDegas, TheDegasCompleteWordFollowsTheRun) {
    for (bool cclink : {true, false}) {
        SCOPED_TRACE(cclink ? "CC-Link IE" : "PLC");
        fakeplc::reset();
        if (window()) {
            for (int i = 0; i < 3; ++i)
                prompts.PushAnswer(plat::ui::IDNO);
            window()->SubWindow()->close();
            ASSERT_TRUE(waitFor([&] { return app.Link[1].Connected.load() == 0; }));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        CVarnixMVXView* v = connectDegas();
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(v->ControlsBuilt());
        openPlc();
        app.CCLinkFlg = cclink ? 1 : 0;
        app.PlcFlag = cclink ? 0 : 1;
        CVarnixMVXDoc& d = window()->Document();
        ASSERT_TRUE(uitest::click(v, view::IDC_DEGAS));
        runSeconds(1);
        EXPECT_EQ(fakeplc::word(kDegasCompleteAddress), 1);
        fakeplc::setWord(kDegasCompleteAddress, 7);
        runSeconds(1);
        EXPECT_EQ(fakeplc::word(kDegasCompleteAddress), 1) << "written again at the next tick";
        runSeconds(60);
        EXPECT_EQ(view::Extra(d).DegasStartTime, 0) << "the run is over";
        EXPECT_EQ(fakeplc::word(kDegasCompleteAddress), 0);
        EXPECT_EQ(sensorwindow::Sequence(d).DegasCompleted, 1);
        EXPECT_FALSE(boxShown("Degas Mode"));
        app.PlcFlag = 0;
        app.CCLinkFlg = 0;
    }
}

// In Local operation the word is left alone and the end is told in a box.
TEST_F(RemoteDegas, LocalDegasLeavesTheWordAndShowsTheBox) {
    CVarnixMVXView* v = connectDegas();
    ASSERT_NE(v, nullptr);
    openPlc();
    CVarnixMVXDoc& d = window()->Document();
    d.RemoteModeFlag = 0;
    ASSERT_TRUE(uitest::click(v, view::IDC_DEGAS));
    runSeconds(62);
    EXPECT_EQ(view::Extra(d).DegasStartTime, 0);
    EXPECT_EQ(fakeplc::word(kDegasCompleteAddress), 0x55);
    EXPECT_EQ(sensorwindow::Sequence(d).DegasCompleted, 0);
    EXPECT_TRUE(boxShown("Degas Mode"));
}

}  // namespace

namespace {

// ------------------------------------------------------------- file errors

// Boxes answered from the script; each notes, before it is answered,
// whether the unit was stopped while it stood open: the "SP" after the
// measurement's "ST", waited for (the stop goes out on a command thread)
// with the box's own event loop running, as under a real box.
class StopNotingBoxes final : public plat::ui::PromptBackend {
public:
    StopNotingBoxes(plat::ui::ScriptedBackend& script, std::function<bool()> stopped)
        : script_(script), stopped_(std::move(stopped)) {}
    int ShowBox(const plat::ui::BoxRequest& r) override {
        QEventLoop loop;
        QTimer poll;
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (stopped_()) loop.quit();
        });
        poll.start(20);
        if (!stopped_()) loop.exec();
        seen.push_back(r.caption + "\t" + r.text + (stopped_() ? "\tstopped" : "\tmeasuring"));
        return script_.ShowBox(r);
    }
    std::optional<int> AnswerDialog(QDialog& d, int id) override { return script_.AnswerDialog(d, id); }
    plat::ui::ChooserResult Choose(const plat::ui::ChooserRequest& r) override { return script_.Choose(r); }
    bool CtrlHeld() override { return script_.CtrlHeld(); }
    std::vector<std::string> seen;

private:
    plat::ui::ScriptedBackend& script_;
    std::function<bool()> stopped_;
};

// The shipped TVL100M with the shipped Trend recipe saving "at Sampling"
// and starting again every minute ("Repeat"), into a data folder of its own.
class FileErrorStop : public testsupport::SimProgramFixture {
protected:
    FileErrorStop() { plat::setClock(&clock); }
    ~FileErrorStop() override { plat::setClock(nullptr); }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(useShippedFolder("file-error-stop"));
        recipes::RecipeRecord& r = app.Recipe(kTrendRecipe);
        r.dataSave = 3;
        r.trendEndMode = 2;
        r.trendEndMinutes = 1;
        app.Sensor[1].SaveFolder = dir + "data/";
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir));
        loopbackAddresses();
        useSensor(1, 0, kTrendRecipe);
        ASSERT_TRUE(startSim(1, 5));
        ASSERT_TRUE(connectSensor1());
        window(1)->MDIActivate();
        uitest::processEvents();
        plat::ui::SetPromptBackend(&boxes_);
    }
    void TearDown() override {
        plat::ui::SetPromptBackend(&prompts);
        SimProgramFixture::TearDown();
    }
    // The measurement was started and has been stopped since.
    bool unitStopped() {
        const auto c = sim.commands(1);
        const auto st = std::find(c.begin(), c.end(), "ST");
        return st != c.end() && std::find(st, c.end(), "SP") != c.end();
    }
    void startMeasuring() {
        ASSERT_TRUE(switchOn(window(1)));
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    }
    // The data folder made a plain file: no file can be made in it, not
    // even by the superuser.
    void spoilDataFolder() {
        std::filesystem::remove_all(dir + "data");
        std::ofstream(dir + "data") << "not a folder";
    }
    static constexpr int kTrendRecipe = 62;
    plat::ManualClock clock;
    StopNotingBoxes boxes_{prompts, [this] { return unitStopped(); }};
};

// A data file that cannot be made stops the unit before its box waits for
// a person, at the start and at the repeat's restart; the text and caption
// stay, and the files are finished.
TEST_F(FileErrorStop, TheUnitIsStoppedBeforeTheBoxOpens) {
    const std::string box = "File error\tData saving file cannot be created. Stop measurement.\tstopped";
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "at the start" : "at the repeat");
        boxes_.seen.clear();
        sim.clearReceived();
        std::filesystem::remove_all(dir + "data");
        if (atStart) spoilDataFolder();
        CVarnixMVXDoc& d = window(1)->Document();
        ASSERT_NO_FATAL_FAILURE(startMeasuring());
        if (!atStart) {
            runSeconds(clock, 5);
            ASSERT_GE(d.RecordCount, 2);
            spoilDataFolder();
            for (int i = 0; i < 70 && boxes_.seen.empty(); ++i) runSeconds(clock, 1);
        } else {
            for (int i = 0; i < 5 && boxes_.seen.empty(); ++i) runSeconds(clock, 1);
        }
        ASSERT_TRUE(waitFor([&] { return d.MeasuringFlag.load() == 0; }));
        ASSERT_EQ(boxes_.seen.size(), 1u);
        EXPECT_EQ(boxes_.seen[0], box);
        for (int k = 0; k < doc::kSplitSlots; ++k)
            EXPECT_FALSE(d.Extension<doc::SplitState>().Files[k].isOpen()) << k;
        std::filesystem::remove(dir + "data");
        settleExchanges();
    }
}

}  // namespace
