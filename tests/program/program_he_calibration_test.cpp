// The He sensitivity calibration of a Trend measurement in the program,
// against the simulated unit whose SEM gain rises with its setting: at the
// scheduled hour the run steps "SE" until m/z 4 meets the target, the log
// file gains its line, and the open log window (32857) shows it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "acquisition/he_calibration.h"
#include "app/varnix_app.h"
#include "calibration/he_log_window.h"
#include "document/history_files.h"
#include "document/varnix_doc.h"
#include "mainframe/control_panel.h"
#include "mainframe/main_frame.h"
#include "platform/core/clock.h"
#include "platform/core/ini_file.h"
#include "platform/core/text_file.h"
#include "platform/ui/dialog.h"
#include "platform/ui/frame_extras.h"
#include "recipes/alarm_sets.h"
#include "recipes/recipe_record.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/connect/doc_handlers.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/local_remote.h"
#include "sensorwindow/mode_dialog.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/box_watch.h"
#include "tests/support/program_fixture.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"

using sensorwindow::CChildFrame;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class HeCalibrationProgram : public testsupport::SimProgramFixture {
protected:
    HeCalibrationProgram() {
        setenv("TZ", "UTC", 1);
        tzset();
        plat::setClock(&clock);  // 2024-01-02 03:04:05
    }
    ~HeCalibrationProgram() override { plat::setClock(nullptr); }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("he-calibration", 1200, 800));
        program->registerDocumentTemplates();
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 2, 100, 62);
        app.SensorTypeCount = 1;
        recipes::RecipeRecord& r = app.Recipe(62);
        connecttest::MakeTrendRecipe(r, 0, {{28, 1}, {4, 1}});
        r.trendYAxisUnit = recipes::IonCurrent;
        useSensor(1, 0, 62);
        app.Sensor[1].SEMHV = 1530;
        app.HeProofFlag = 1;
        // The calibration at 4 o'clock, 1e-9 A set today.
        ASSERT_TRUE(plat::writeFileAtomic(dir + "HeProof.INI",
                                          "[Sensor1]\r\nSemAdjFlag=1\r\nSemAdjTime1=4\r\nSemAdjTime2=20\r\n"
                                          "SemAdjTime3=20\r\nSemAdjTime4=20\r\nSemAdjTime5=20\r\nSemAdjTime6=20\r\n"
                                          "InitialIon=1.00E-09\r\nSetDate=2024/01/02\r\n"));
        loopbackAddresses();
        ASSERT_TRUE(startSim(1, 5));
        // 1e-11 A of He on the cup; on the SEM x100 at 1540, doubling every 100.
        sim.withSensor(1, [](sensorsim::SimSensor& s) {
            sensorsim::Generator& g = s.generator();
            g.peaks[4].current = 1e-11;
            g.semGain = 100;
            g.semGainSetting = 1540;
            g.semGainDecade = 100 / 0.30103;
        });
        ASSERT_TRUE(connectSensor1());
    }

    std::vector<std::string> semCommands() {
        std::vector<std::string> out;
        for (const auto& c : sim.commands(1))
            if (c.rfind("SE", 0) == 0) out.push_back(c);
        return out;
    }

    plat::ManualClock clock;
};

}  // namespace

TEST_F(HeCalibrationProgram, ScheduledRunMeetsTheTargetAndTheOpenLogShowsIt) {
    CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_EQ(d.MeasurementMode, 2);
    ASSERT_EQ(d.Extension<sensorconnect::ConnectDocState>().SemAdjFlag, 1);
    // The log window from the sensor window's command, empty so far.
    w->MDIActivate();
    uitest::processEvents();
    ASSERT_TRUE(program->Frame()->QueryCommand(calib::ID_HE_CALIBRATION_LOG).enabled);
    ASSERT_TRUE(program->Frame()->ClickMenu(calib::ID_HE_CALIBRATION_LOG));
    ASSERT_EQ(app.Link[1].HeLogOpen, 1);
    CHistoryDoc* log = app.Link[1].HeLogDoc;
    ASSERT_NE(log, nullptr);
    ASSERT_NE(log->View, nullptr);
    EXPECT_EQ(log->View->Lines(), (std::vector<std::string>{"Log data does not exist."}));
    // Chosen again from the sensor window: nothing more.
    w->MDIActivate();
    uitest::processEvents();
    ASSERT_TRUE(program->Frame()->ClickMenu(calib::ID_HE_CALIBRATION_LOG));
    EXPECT_EQ(app.Link[1].HeLogDoc, log);

    // The connect took 3 o'clock as done: the run waits for 4 o'clock.
    clock.advance(56 * 60 * 1000);
    w->MDIActivate();
    uitest::processEvents();
    ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    for (int i = 0; i < 150 && d.HeCalibrationState != 2; ++i) runSeconds(clock, 1);
    ASSERT_EQ(d.HeCalibrationState, 2) << "SEM " << d.SemVoltageSetting << " records " << d.RecordCount;

    const auto se = semCommands();
    // One setting per step from the start's 1530 (the first "SE" is the
    // measurement's own download).
    ASSERT_GE(se.size(), 2u);
    EXPECT_NE(std::find(se.begin(), se.end(), "SE1531"), se.end());
    EXPECT_EQ(se.back(), "SE1540");
    EXPECT_EQ(d.SemVoltageSetting, 1540);
    const std::string file = readAll(dir + "SEMADJ1.TXT");
    EXPECT_NE(file.find("Normal end"), std::string::npos) << file;
    EXPECT_NE(file.find("-1.540"), std::string::npos) << file;
    EXPECT_EQ(file.find(" 0.000,"), std::string::npos) << file;
    // The open window shows the new line.
    ASSERT_EQ(log->View->Lines().size(), 2u);
    EXPECT_NE(log->View->Lines()[1].find("Normal end"), std::string::npos);
    EXPECT_NE(log->View->Lines()[1].find("-1.540"), std::string::npos);
    w->Sequencer().SwitchMeasurement(false);
    if (const char* shots = std::getenv("CORVANE_SCREENSHOTS")) {
        QWidget* sub = log->View->parentWidget() ? log->View->parentWidget()->parentWidget() : nullptr;
        ASSERT_NE(sub, nullptr);
        sub->resize(900, 220);
        log->View->setFocus();
        waitFor([] { return false; }, 300);
        EXPECT_TRUE(uitest::grabToPng(sub, std::string(shots) + "/he-calibration-log.png"));
    }
}

namespace {

// The shipped TVL100M from the shipped defaults and a profile that holds no
// SEM setting (so the sensor starts at its family's 800), its shipped Trend
// recipe and the calibration the user switched on in the program INI.
class HeCalibrationShippedProgram : public testsupport::SimProgramFixture {
protected:
    HeCalibrationShippedProgram() {
        setenv("TZ", "UTC", 1);
        tzset();
        plat::setClock(&clock);  // 2024-01-02 03:04:05
    }
    ~HeCalibrationShippedProgram() override { plat::setClock(nullptr); }

    void SetUp() override {
        // The user shows the Trend in ion current, as the calibration needs
        // (the shipped recipe shows pressure).
        ASSERT_NO_FATAL_FAILURE(setUpShipped([](recipes::RecipeRecord& r) { r.trendYAxisUnit = recipes::IonCurrent; }));
    }

    // `userEdit`: what the user changed in the shipped Trend recipe;
    // `automatic`: automatic measurement switched on in the program INI.
    void setUpShipped(const std::function<void(recipes::RecipeRecord&)>& userEdit, bool automatic = false) {
        ASSERT_NO_FATAL_FAILURE(useShippedFolder("he-calibration-shipped"));
        plat::IniDocument ini = plat::IniDocument::load(app.IniPath);
        ini.setInt("HeProof", "HeProofFlag", 1);
        if (automatic)
            ini.setInt("AutoMeasure", "AutoMesFlag", 1);
        ASSERT_TRUE(ini.save());
        app.LoadIniGroup2(plat::IniDocument::load(app.IniPath));
        app.LoadIniGroup3(plat::IniDocument::load(app.IniPath));
        ASSERT_EQ(app.HeProofFlag, 1);
        app.LoadGasNames();
        ASSERT_TRUE(plat::writeFileAtomic(dir + "HeProof.INI",
                                          "[Sensor1]\r\nSemAdjFlag=1\r\nSemAdjTime1=4\r\nSemAdjTime2=20\r\n"
                                          "SemAdjTime3=20\r\nSemAdjTime4=20\r\nSemAdjTime5=20\r\nSemAdjTime6=20\r\n"
                                          "InitialIon=1.00E-09\r\nSetDate=2024/01/02\r\n"));
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir, 1200, 800));
        ASSERT_EQ(std::string(app.SensorTypes[0].name), "TVL100M");
        const int trend = (app.SensorTypes[0].defaultRecipe & 0xFFFF) + 2;
        ASSERT_EQ(app.Recipe(trend).mode, recipes::ModeTrend);
        userEdit(app.Recipe(trend));
        useSensor(1, 0, trend);
        loopbackAddresses();
        ASSERT_TRUE(startSim(1, 5));
        // 1e-11 A of He on the cup; on the SEM x100 at setting 830, tenfold
        // every 100 settings: the target of 1e-9 A lies 30 settings above
        // the start.
        sim.withSensor(1, [this](sensorsim::SimSensor& s) {
            sensorsim::Generator& g = s.generator();
            g.peaks[4].current = 1e-11;
            g.semGain = 100;
            g.semGainSetting = 830;
            g.semGainDecade = 100;
            editUnit(s);
        });
        ASSERT_TRUE(connectSensor1());
    }
    // What a test changes of the unit before the sensor connects.
    virtual void editUnit(sensorsim::SimSensor& s) { (void)s; }

    // At 4 o'clock, the scheduled hour, the operator switches the filament
    // on and starts the measurement from the window's menu.
    void startAtTheScheduledHour() {
        clock.advance(56 * 60 * 1000);
        window(1)->MDIActivate();
        uitest::processEvents();
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    }
    // Runs until the calibration steps the SEM (its state window shown).
    void runUntilStepping() {
        CVarnixMVXDoc& d = window(1)->Document();
        auto stepping = [&] {
            return d.HeCalibrationState == 1 && acq::HeRun(d).Counters[0] >= 3 && semCommandsSinceStart() >= 2;
        };
        for (int i = 0; i < 300 && !stepping(); ++i) runSeconds(clock, 1);
        ASSERT_TRUE(stepping()) << "state " << d.HeCalibrationState << " records " << d.RecordCount;
        ASSERT_NE(stateWindow(), nullptr);
    }
    // "SE" commands since the measurement's own download ("ST" the mark).
    int semCommandsSinceStart() {
        const auto all = sim.commands(1);
        const auto st = std::find(all.begin(), all.end(), "ST");
        return static_cast<int>(std::count_if(st, all.end(), [](const std::string& c) { return c.rfind("SE", 0) == 0; }));
    }
    std::string lastSemCommand() {
        const auto all = sim.commands(1);
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->rfind("SE", 0) == 0) return *it;
        return {};
    }
    // The last line of the sensor's He calibration log.
    std::string lastLogLine() {
        std::string file = readAll(dir + "SEMADJ1.TXT");
        while (!file.empty() && (file.back() == '\n' || file.back() == '\r')) file.pop_back();
        const std::size_t nl = file.rfind('\n');
        return nl == std::string::npos ? file : file.substr(nl + 1);
    }
    // The He calibration state window of sensor 1 while it is shown.
    QWidget* stateWindow() {
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == "heCalibrationState1" && w->isVisible()) return w;
        return nullptr;
    }

    plat::ManualClock clock;
};

}  // namespace

// A run that moves the SEM by less than the large-change limit of the
// shipped head ends at once: no "Retrial" line, no communication box, and
// every setting in the four digits of the head's command mode.
TEST_F(HeCalibrationShippedProgram, SmallMoveOfAShippedTvlEndsWithoutRetrial) {
    CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_EQ(d.MeasurementMode, 2);
    ASSERT_EQ(d.SemVoltageSetting, 800);
    ASSERT_EQ(d.Extension<sensorconnect::ConnectDocState>().SemAdjFlag, 1);
    clock.advance(56 * 60 * 1000);
    w->MDIActivate();
    uitest::processEvents();
    prompts.ClearRecords();
    ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    for (int i = 0; i < 900 && d.HeCalibrationState != 2; ++i) runSeconds(clock, 1);
    ASSERT_EQ(d.HeCalibrationState, 2) << "SEM " << d.SemVoltageSetting << " records " << d.RecordCount;

    const int moved = d.SemVoltageSetting - 800;
    EXPECT_GE(moved, 20);
    EXPECT_LT(moved, 50);
    const std::string file = readAll(dir + "SEMADJ1.TXT");
    EXPECT_EQ(file.find("Retrial"), std::string::npos) << file;
    EXPECT_NE(file.find("Normal end"), std::string::npos) << file;
    for (const auto& c : sim.commands(1))
        if (c.rfind("SE", 0) == 0)
            EXPECT_EQ(c.size(), 6u) << c;
    for (const auto& b : boxes())
        ADD_FAILURE() << "box: " << b.caption << ": " << b.text;
    w->Sequencer().SwitchMeasurement(false);
}

namespace {

int semInterlockWindows() {
    int k = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = dynamic_cast<plat::ui::Dialog*>(w); d && d->TemplateId() == 376 && d->isVisible()) ++k;
    return k;
}

}  // namespace

// The SEM interlock trips while the calibration steps the SEM: the stop asks
// nothing, the setting from before the calibration goes back to the unit and
// the interlock window reports the stop.
TEST_F(HeCalibrationShippedProgram, SemInterlockStopOfARunningCalibrationAsksNothing) {
    CVarnixMVXDoc& d = window(1)->Document();
    ASSERT_NO_FATAL_FAILURE(startAtTheScheduledHour());
    ASSERT_NO_FATAL_FAILURE(runUntilStepping());
    prompts.ClearRecords();
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.generator().totalPressure = 5e-2; });
    for (int i = 0; i < 60 && app.Link[1].Measuring.load(); ++i) runSeconds(clock, 1);
    runSeconds(clock, 1);
    ASSERT_EQ(app.Link[1].Measuring.load(), 0);
    for (const auto& b : boxes())
        ADD_FAILURE() << "box: " << b.caption << ": " << b.text;
    EXPECT_EQ(d.HeCalibrationState, 2);
    EXPECT_EQ(lastSemCommand(), "SE0800");
    EXPECT_EQ(d.SemOnFlag.load(), 0);
    EXPECT_EQ(stateWindow(), nullptr);
    EXPECT_EQ(semInterlockWindows(), 1);
}

namespace {

// The shipped fixture whose boxes each stand open for four seconds of the
// program's clock, the unit's commands watched meanwhile; `editTrend` is
// the user's further change of the shipped Trend recipe.
class HeCalibrationCutShort : public HeCalibrationShippedProgram {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(setUpShipped([this](recipes::RecipeRecord& r) {
            r.trendYAxisUnit = recipes::IonCurrent;
            editTrend(r);
        }));
        watch.whileOpen = [this] { runSeconds(clock, 4); };
        plat::ui::SetPromptBackend(&watch);
    }
    void TearDown() override {
        plat::ui::SetPromptBackend(&prompts);
        HeCalibrationShippedProgram::TearDown();
    }
    virtual void editTrend(recipes::RecipeRecord& r) { (void)r; }
    testsupport::BoxWatch watch{prompts, sim};
};

}  // namespace

namespace {

// How many "SE" in a row the unit refuses: the step alone, or the step and
// the setting the end sends back.
class HeCalibrationRefusedStep : public HeCalibrationCutShort, public ::testing::WithParamInterface<int> {};

}  // namespace

// The unit refuses a SEM step: the calibration ends as a lost link ends it
// (the setting from before it sent back, its forced end in the log, the
// state window closed) while the Trend measures on; the refusal's one box
// (also for a second refusal) is shown after the reply, the unit asked for
// data while it stands open.
TEST_P(HeCalibrationRefusedStep, EndsTheCalibrationWithOneBoxAfterTheReply) {
    CVarnixMVXDoc& d = window(1)->Document();
    ASSERT_NO_FATAL_FAILURE(startAtTheScheduledHour());
    ASSERT_NO_FATAL_FAILURE(runUntilStepping());
    watch.seen.clear();
    const int steps = semCommandsSinceStart();
    sensorsim::FaultRule nak;
    nak.sensor = 1;
    nak.command = "SE";
    nak.kind = sensorsim::FaultKind::Nak;
    nak.times = GetParam();
    sim.addFault(nak);
    for (int i = 0; i < 60 && d.HeCalibrationState == 1; ++i) runSeconds(clock, 1);
    ASSERT_EQ(d.HeCalibrationState, 2);
    // The refused step, then the setting from before the calibration.
    EXPECT_EQ(semCommandsSinceStart(), steps + 2);
    EXPECT_EQ(lastSemCommand(), "SE0800");
    EXPECT_EQ(d.SemVoltageSetting, 800);
    EXPECT_EQ(stateWindow(), nullptr);
    EXPECT_NE(lastLogLine().find("Forced end (SEM value before He sensitivity calibration adopted)"),
              std::string::npos)
        << lastLogLine();
    ASSERT_EQ(watch.seen.size(), 1u);
    EXPECT_EQ(watch.seen[0].caption, "Communication error");
    EXPECT_TRUE(watch.seen[0].holds.empty()) << watch.seen[0].holds;
    EXPECT_TRUE(watch.seen[0].unitNotHeld()) << ::testing::PrintToString(watch.seen[0].during);
    // The Trend goes on; the SEM is left alone.
    const int records = d.RecordCount;
    runSeconds(clock, 5);
    EXPECT_NE(app.Link[1].Measuring.load(), 0);
    EXPECT_GT(d.RecordCount, records);
    EXPECT_EQ(semCommandsSinceStart(), steps + 2);
    window(1)->Sequencer().SwitchMeasurement(false);
}

INSTANTIATE_TEST_SUITE_P(Refusals, HeCalibrationRefusedStep, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == 1 ? "TheStep" : "TheStepAndTheSettingBack");
                         });

namespace {

// What cuts a running He calibration short while it steps the SEM: the
// operator's MES stop (its question answered Yes), the Remote button or
// Remote chosen in Setting > Measurement mode, the window's close box,
// File > Exit, a link that stops answering and a sensor error.
// (A refused "ST" cannot meet one: the calibration only starts on the
// records of an acknowledged start.)
enum class HeCut { MesStop, RemoteButton, ModeDialogRemote, CloseBox, FileExit, LinkLost, SensorError };

struct HeCutCase {
    const char* name;
    HeCut cut;
};

void PrintTo(const HeCutCase& c, std::ostream* os) { *os << c.name; }

class HeCalibrationInterrupted : public HeCalibrationCutShort, public ::testing::WithParamInterface<HeCutCase> {};

}  // namespace

// Every interruption ends the calibration through its one end: the setting
// from before it back in the document, the profile's copy and, while the
// unit answers, the unit; its forced end in the log; its state window
// closed; the window (when it stays) with MES unchecked; and no SEM step
// afterwards.
TEST_P(HeCalibrationInterrupted, EndsAsTheLostLinkEndsIt) {
    const HeCut cut = GetParam().cut;
    QPointer<CChildFrame> w = window(1);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_NO_FATAL_FAILURE(startAtTheScheduledHour());
    ASSERT_NO_FATAL_FAILURE(runUntilStepping());
    ASSERT_NE(d.SemVoltageSetting, 800);
    watch.seen.clear();
    const std::size_t mark = sim.commands(1).size();
    const bool closes = cut == HeCut::CloseBox || cut == HeCut::FileExit;
    switch (cut) {
    case HeCut::MesStop:
        prompts.PushAnswer(plat::ui::IDYES);   // terminate although calibrating
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
        break;
    case HeCut::RemoteButton:
        app.AutoMesFlag = 1;
        prompts.PushAnswer(plat::ui::IDYES);   // Remote although measuring
        w->Modes().OnRemoteMode();
        break;
    case HeCut::ModeDialogRemote:
        app.AutoMesFlag = 1;
        prompts.PushDialogAction([](QDialog& q) {
            uitest::click(&q, sensorwindow::IDC_MODE_REMOTE);
            return plat::ui::IDOK;
        });
        prompts.PushAnswer(plat::ui::IDYES);
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_MODE_SETTING));
        break;
    case HeCut::CloseBox:
        for (int i = 0; i < 4; ++i) prompts.PushAnswer(plat::ui::IDNO);
        plat::ui::RequestClose(w);
        // The close's waits are the unit's own, on the program's clock; the
        // window goes when the close has ended.
        ASSERT_TRUE(runInSteps(clock, [&] { return app.Link[1].Connected.load() == 0; }, 60, 100));
        break;
    case HeCut::FileExit:
        for (int i = 0; i < 4; ++i) prompts.PushAnswer(plat::ui::IDNO);
        ASSERT_TRUE(program->Frame()->ClickMenu(57665));
        // The units' closes wait on the program's clock.
        ASSERT_TRUE(runInSteps(clock, [&] { return program->Frame()->Destroyed(); }, 60, 100));
        break;
    case HeCut::LinkLost: {
        dropLink();
        for (int i = 0; i < 60 && !d.CommandsSuspendedFlag.load(); ++i) runSeconds(clock, 1);
        ASSERT_EQ(d.CommandsSuspendedFlag.load(), 1);
        break;
    }
    case HeCut::SensorError:
        sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().errorFlags = 0x10; });
        for (int i = 0; i < 60 && app.Link[1].Measuring.load(); ++i) runSeconds(clock, 1);
        break;
    }
    if (!closes) {
        ASSERT_TRUE(w);
        for (int i = 0; i < 20 && d.HeCalibrationState == 1; ++i) runSeconds(clock, 1);
        EXPECT_EQ(d.HeCalibrationState, 2);
        EXPECT_EQ(d.SemVoltageSetting, 800);
    } else {
        EXPECT_EQ(app.Sensor[1].SEMHV, 800);
    }
    EXPECT_EQ(stateWindow(), nullptr);
    EXPECT_NE(lastLogLine().find("Forced end (SEM value before He sensitivity calibration adopted)"),
              std::string::npos)
        << lastLogLine();
    const auto all = sim.commands(1);
    const std::vector<std::string> after(all.begin() + long(std::min(mark, all.size())), all.end());
    std::vector<std::string> semAfter;
    for (const auto& c : after)
        if (c.rfind("SE", 0) == 0) semAfter.push_back(c);
    // A question the interruption asks first lets the calibration step on
    // while it waits; the setting from before it is the last one sent.
    if (cut == HeCut::LinkLost)
        EXPECT_TRUE(semAfter.empty()) << ::testing::PrintToString(semAfter);
    else
        EXPECT_TRUE(!semAfter.empty() && semAfter.back() == "SE0800") << ::testing::PrintToString(after);
    if (closes)
        return;
    if (cut == HeCut::RemoteButton || cut == HeCut::ModeDialogRemote)
        EXPECT_EQ(d.RemoteModeFlag, 1);
    // The next step: the measurement is over and nothing steps the SEM.
    for (int i = 0; i < 20 && app.Link[1].Measuring.load(); ++i) runSeconds(clock, 1);
    ASSERT_TRUE(w);
    EXPECT_EQ(app.Link[1].Measuring.load(), 0);
    EXPECT_FALSE(w->MesChecked());
    const int steps = semCommandsSinceStart();
    runSeconds(clock, 5);
    ASSERT_TRUE(w);
    // Under Remote the automatic operation may begin a run of its own
    // meanwhile (the chamber's pressure allows it); the calibration stays
    // ended either way.
    const bool remote = cut == HeCut::RemoteButton || cut == HeCut::ModeDialogRemote;
    if (!remote) {
        EXPECT_EQ(app.Link[1].Measuring.load(), 0);
        EXPECT_FALSE(w->MesChecked());
    }
    EXPECT_EQ(semCommandsSinceStart(), steps);
    EXPECT_EQ(d.HeCalibrationState, 2);
}

INSTANTIATE_TEST_SUITE_P(Cuts, HeCalibrationInterrupted,
                         ::testing::Values(HeCutCase{"MesStop", HeCut::MesStop},
                                           HeCutCase{"RemoteButton", HeCut::RemoteButton},
                                           HeCutCase{"ModeDialogRemote", HeCut::ModeDialogRemote},
                                           HeCutCase{"CloseBox", HeCut::CloseBox},
                                           HeCutCase{"FileExit", HeCut::FileExit},
                                           HeCutCase{"LinkLost", HeCut::LinkLost},
                                           HeCutCase{"SensorError", HeCut::SensorError}),
                         [](const ::testing::TestParamInfo<HeCutCase>& i) { return std::string(i.param.name); });

namespace {

// The stops the processing must make while the calibration steps: the end
// mode "Spec." a minute after the start, or the analyser protection's dose
// limit of m/z 4 run past (the unit's IM-AI row set by the test).
enum class ProcessorStop { EndMode, DoseLimit };

void PrintTo(ProcessorStop p, std::ostream* os) { *os << (p == ProcessorStop::EndMode ? "EndMode" : "DoseLimit"); }

// The target lies 80 settings above the start, so the calibration still
// steps when the stop comes.
class HeCalibrationProcessorStop : public HeCalibrationCutShort, public ::testing::WithParamInterface<ProcessorStop> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HeCalibrationCutShort::SetUp());
        sim.withSensor(1, [](sensorsim::SimSensor& s) { s.generator().semGainSetting = 880; });
    }
    void editTrend(recipes::RecipeRecord& r) override {
        if (GetParam() == ProcessorStop::EndMode) {
            r.trendEndMode = 1;
            r.trendEndMinutes = 1;
        }
    }
    // The unit's IM-AI row of m/z 4 stops the measurement at a dose of
    // 1e-30 A s, none measured yet.
    void editUnit(sensorsim::SimSensor& s) override {
        if (GetParam() == ProcessorStop::DoseLimit)
            s.state().imAi[0] = "004,10005,10007,100030,000006,";
    }
};

}  // namespace

// A stop the processing must make is a program's stop: no question, the
// calibration ends with the setting from before it sent back, then "SP".
TEST_P(HeCalibrationProcessorStop, EndsTheCalibrationWithoutAQuestion) {
    CVarnixMVXDoc& d = window(1)->Document();
    ASSERT_NO_FATAL_FAILURE(startAtTheScheduledHour());
    ASSERT_NO_FATAL_FAILURE(runUntilStepping());
    int seconds = 120;
    if (GetParam() == ProcessorStop::DoseLimit) {
        // The analyser protection of the Trend with its dose stop switched on.
        ASSERT_EQ(d.ImAiTable[0].Mass, 4);
        auto& cs = d.Extension<sensorconnect::ConnectDocState>();
        cs.AnaPipeProtectTrend = 1;
        cs.AnaPipeProtectOff = 1;
        seconds = 5;
    }
    for (int i = 0; i < seconds && app.Link[1].Measuring.load(); ++i) runSeconds(clock, 1);
    ASSERT_EQ(app.Link[1].Measuring.load(), 0);
    for (const auto& b : watch.seen) {
        EXPECT_NE(b.caption, "Confirmation of end of measurement") << b.text;
        EXPECT_TRUE(b.holds.empty()) << b.caption << ": " << b.holds;
    }
    EXPECT_EQ(d.HeCalibrationState, 2);
    EXPECT_EQ(d.SemVoltageSetting, 800);
    EXPECT_EQ(stateWindow(), nullptr);
    const auto all = sim.commands(1);
    const auto sp = std::find(all.rbegin(), all.rend(), "SP");
    const auto se = std::find(all.rbegin(), all.rend(), "SE0800");
    ASSERT_NE(sp, all.rend());
    ASSERT_NE(se, all.rend());
    EXPECT_GT(se - all.rbegin(), sp - all.rbegin()) << "the setting goes back before the stop";
    EXPECT_EQ(lastSemCommand(), "SE0800");
}

INSTANTIATE_TEST_SUITE_P(Stops, HeCalibrationProcessorStop,
                         ::testing::Values(ProcessorStop::EndMode, ProcessorStop::DoseLimit),
                         [](const ::testing::TestParamInfo<ProcessorStop>& i) {
                             return std::string(i.param == ProcessorStop::EndMode ? "EndMode" : "DoseLimit");
                         });

namespace {

// The shipped fixture with automatic measurement on: the sensor connects in
// Remote operation.
class HeCalibrationAutomaticProgram : public HeCalibrationShippedProgram {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(setUpShipped([](recipes::RecipeRecord& r) { r.trendYAxisUnit = recipes::IonCurrent; },
                                             true));
    }
};

}  // namespace

// An interlock under automatic Remote operation pauses the sensor: a running
// calibration stops with its box, the setting from before it goes back to
// the unit, the log records the forced end and the state window closes.
TEST_F(HeCalibrationAutomaticProgram, InterlockPauseEndsARunningCalibration) {
    CChildFrame* w = window(1);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_EQ(d.RemoteModeFlag, 1);
    clock.advance(56 * 60 * 1000);
    for (int i = 0; i < 120 && !app.Link[1].Measuring.load(); ++i) runSeconds(clock, 1);
    ASSERT_NE(app.Link[1].Measuring.load(), 0) << d.FilamentOnFlag.load();
    ASSERT_NO_FATAL_FAILURE(runUntilStepping());
    prompts.ClearRecords();
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().errorFlags = 0x02; });
    for (int i = 0; i < 60 && !w->InterlockWindow(); ++i) runSeconds(clock, 1);
    ASSERT_NE(w->InterlockWindow(), nullptr);
    EXPECT_EQ(app.Link[1].Measuring.load(), 0);
    bool told = false;
    for (const auto& b : boxes())
        told = told || (b.caption == "Stops He sensitivity calibration processing" &&
                        b.text == "Trouble has occurred in sensor 1. Stops He sensitivity calibration processing.");
    EXPECT_TRUE(told);
    EXPECT_EQ(d.HeCalibrationState, 2);
    EXPECT_EQ(lastSemCommand(), "SE0800");
    EXPECT_NE(lastLogLine().find("Forced end (SEM value before He sensitivity calibration adopted)"),
              std::string::npos)
        << lastLogLine();
    EXPECT_EQ(stateWindow(), nullptr);
}

namespace {

class HeCalibrationCloseProgram : public HeCalibrationShippedProgram, public ::testing::WithParamInterface<int> {};

}  // namespace

// Closing the window while the calibration steps the SEM, with the measured
// data left unsaved (No) or saved (Yes, its Save dialog cancelled): the
// calibration ends as every interruption ends it, the setting from before it
// back in the unit and the log's last line its forced end, and the state
// window is gone.
TEST_P(HeCalibrationCloseProgram, ClosingTheWindowLogsTheForcedEnd) {
    ASSERT_NO_FATAL_FAILURE(startAtTheScheduledHour());
    ASSERT_NO_FATAL_FAILURE(runUntilStepping());
    prompts.ClearRecords();
    prompts.PushAnswer(GetParam());
    window(1)->SubWindow()->close();
    // The close's waits run on the program's clock.
    ASSERT_TRUE(runInSteps(clock, [&] {
        uitest::flushDeletes();
        return window(1) == nullptr;
    }, 60, 100));
    EXPECT_TRUE(boxShown("Confirmation"));
    EXPECT_NE(lastLogLine().find("Forced end (SEM value before He sensitivity calibration adopted)"),
              std::string::npos)
        << lastLogLine();
    EXPECT_EQ(lastSemCommand(), "SE0800");
    EXPECT_EQ(app.Sensor[1].SEMHV, 800);
    EXPECT_EQ(stateWindow(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(SaveAnswer, HeCalibrationCloseProgram, ::testing::Values(plat::ui::IDNO, plat::ui::IDYES),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == plat::ui::IDNO ? "Unsaved" : "Saved");
                         });

namespace {

// A Trend start of the shipped TVL100M with the calibration switched on.
struct StartCase {
    const char* name;
    std::function<void(recipes::RecipeRecord&)> userEdit;
    bool semSwitchedOff;   // the operator switched the SEM off in the Control Panel
    const char* refusal;   // nullptr: the start goes out
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

const StartCase kStartCases[] = {
    {"PressureShown", [](recipes::RecipeRecord&) {}, false,
     "The unit of vertical axis is set to [Pa]. Stop measurement. \nTo execute measurement, set the unit of vertical "
     "axis to [A] or deselect automatic calibration of He sensitivity calibrating conditions."},
    {"ConcentrationShown", [](recipes::RecipeRecord& r) { r.trendYAxisUnit = recipes::Concentration; }, false,
     "The unit of vertical axis is set to [ppm]. Stop measurement. \nTo execute measurement, set the unit of "
     "vertical axis to [A] or deselect automatic calibration of He sensitivity calibrating conditions."},
    {"SemOff", [](recipes::RecipeRecord& r) { r.trendYAxisUnit = recipes::IonCurrent; }, true,
     "SEM is OFF. Stop measurement. \nTo execute measurement, select SEM on \"Control panel\" or deselect automatic "
     "calibration of He sensitivity calibrating conditions."},
    {"HeNotMeasured",
     [](recipes::RecipeRecord& r) {
         r.trendYAxisUnit = recipes::IonCurrent;
         for (int c = 0; c < 20; ++c)
             if (r.channelMass[c] == 4) r.channelOn[c] = 0;
     },
     false,
     "Mass number 4 is out of measurement. Stop measurement. \nTo execute measurement, set mass number 4 as the "
     "object of measurement or deselect automatic calibration of He sensitivity calibrating conditions."},
    {"Ready", [](recipes::RecipeRecord& r) { r.trendYAxisUnit = recipes::IonCurrent; }, false, nullptr},
};

class HeCalibrationStartProgram : public HeCalibrationShippedProgram,
                                  public ::testing::WithParamInterface<StartCase> {
protected:
    void SetUp() override {}
};

}  // namespace

// The start refuses, before any "ST", a Trend run whose calibration could not
// run; otherwise it goes out with the m/z 4 channel kept for the run.
TEST_P(HeCalibrationStartProgram, TheStartRefusesWhatTheCalibrationCannotUse) {
    const StartCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(setUpShipped(c.userEdit));
    CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& d = w->Document();
    w->MDIActivate();
    uitest::processEvents();
    if (c.semSwitchedOff) {
        prompts.PushDialogAction([](QDialog& q) {
            auto& p = dynamic_cast<CDlgConPane&>(q);
            p.m_bSem = 0;
            p.UpdateData(false);
            return plat::ui::IDOK;
        });
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorconnect::kCmdControlPanel));
        ASSERT_EQ(d.FilamentButtonOption[2], 0);
    }
    ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    prompts.ClearRecords();
    const long startsBefore = countCommand(1, "ST");
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    runSeconds(clock, 5);
    std::vector<std::string> refusals;
    for (const auto& b : boxes())
        if (b.caption == "Stop measurement") refusals.push_back(b.text);
    if (c.refusal) {
        EXPECT_EQ(refusals, std::vector<std::string>{c.refusal});
        EXPECT_EQ(countCommand(1, "ST"), startsBefore);
        EXPECT_EQ(app.Link[1].Measuring.load(), 0);
        EXPECT_EQ(d.MeasuringFlag.load(), 0);
        EXPECT_EQ(d.SemOnFlag.load(), 0);
    } else {
        EXPECT_TRUE(refusals.empty());
        EXPECT_EQ(countCommand(1, "ST"), startsBefore + 1);
        EXPECT_NE(app.Link[1].Measuring.load(), 0);
        // m/z 4 is the second channel the shipped recipe measures.
        EXPECT_EQ(acq::HeRun(d).HeChannel, 1);
        w->Sequencer().SwitchMeasurement(false);
        runSeconds(clock, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, HeCalibrationStartProgram, ::testing::ValuesIn(kStartCases),
                         [](const ::testing::TestParamInfo<StartCase>& i) { return std::string(i.param.name); });

namespace {

// The shipped TVL100M with the shipped profile defaults and its Trend
// recipe, in which the user measures m/z 36 in place of m/z 2.
class TrendStartArProgram : public testsupport::SimProgramFixture {
protected:
    TrendStartArProgram() { plat::setClock(&clock); }
    ~TrendStartArProgram() override { plat::setClock(nullptr); }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(useShippedFolder("trend-start-ar"));
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir, 1200, 800));
        trend = (app.SensorTypes[0].defaultRecipe & 0xFFFF) + 2;
        recipes::RecipeRecord& r = app.Recipe(trend);
        ASSERT_EQ(r.mode, recipes::ModeTrend);
        ASSERT_EQ(r.channelMass[0], 2);
        r.channelMass[0] = 36;
        app.Sensor[1].Type = 0;
        app.Sensor[1].RecipeNo[0] = trend;
        app.Sensor[1].Check = 1;
        loopbackAddresses();
        ASSERT_TRUE(startSim(1, 5));
        ASSERT_TRUE(connectSensor1());
        window(1)->MDIActivate();
        uitest::processEvents();
    }

    plat::ManualClock clock;
    int trend = 0;
};

}  // namespace

// The Ar coefficient set after the recipe went to the sensor marks the run's
// m/z 36 and m/z 40 channels at its start.
TEST_F(TrendStartArProgram, AStartMarksTheArgonChannelsWithTheCoefficientOfTheMoment) {
    CVarnixMVXDoc& d = window(1)->Document();
    ASSERT_EQ(app.ArCoef, 0);
    ASSERT_EQ(d.ArDisplayActive, 0);
    prompts.PushDialogAction([](QDialog& q) {
        dynamic_cast<plat::ui::Dialog&>(q).SetDlgItemText(1581, "296");
        return plat::ui::IDOK;
    });
    ASSERT_TRUE(program->Frame()->ClickMenu(32877));
    ASSERT_EQ(app.ArCoef, 296);
    window(1)->MDIActivate();
    uitest::processEvents();
    ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    for (int i = 0; i < 30 && !app.Link[1].Measuring.load(); ++i) runSeconds(clock, 1);
    ASSERT_NE(app.Link[1].Measuring.load(), 0);
    EXPECT_EQ(d.ArDisplayActive, 1);
    EXPECT_EQ(d.ArDisplayValue, 296);
    EXPECT_EQ(d.ArChannel36, 1);
    EXPECT_EQ(d.ArChannel40, 9);
    window(1)->Sequencer().SwitchMeasurement(false);
    runSeconds(clock, 2);
}
