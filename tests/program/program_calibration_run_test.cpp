// A Calibration run of the shipped demo Calibration recipe in the program,
// against the simulated control unit whose SEM gain rises with its SEM
// setting: FIL and MES from the window's menu, the FC phase, the switch to
// the SEM ("SS", "S1"), the "SE" steps until the current meets the target,
// the factor sent with "CD1", and the end dialog.
#include <gtest/gtest.h>

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "acquisition/calibration.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "platform/core/clock.h"
#include "platform/core/ini_file.h"
#include "platform/core/text_file.h"
#include "platform/ui/prompts.h"
#include "sensorlink/sensor_link.h"
#include "platform/ui/frame_extras.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/local_remote.h"
#include "tests/support/box_watch.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"

using sensorwindow::CChildFrame;

namespace {

constexpr int kDemoCalibrationRecipe = 64;  // "TVL100M Calibration": m/z 28, 1e-9 A, 1e-4 Pa

class CalibrationRunProgram : public testsupport::SimProgramFixture {
protected:
    CalibrationRunProgram() { plat::setClock(&clock); }
    ~CalibrationRunProgram() override { plat::setClock(nullptr); }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(useShippedFolder("calibration-run"));
        app.LoadGasNames();
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir));
        loopbackAddresses();
        useSensor(1, 0, kDemoCalibrationRecipe);
        ASSERT_TRUE(startSim(1, 5));
    }

    // The unit: 2e-11 A of m/z 28 on the FC over 2.5e-4 Pa, a SEM gain of 50
    // at setting 803 that grows tenfold every 10 settings.
    void scriptUnit(double fcCurrent) {
        sim.withSensor(1, [&](sensorsim::SimSensor& s) {
            sensorsim::Generator& g = s.generator();
            g.peaks[28].current = fcCurrent;
            g.totalPressure = 2.5e-4;
            g.semGain = 50;
            g.semGainSetting = 803;
            g.semGainDecade = 10;
        });
    }

    bool dialogShown(const std::string& templateId) {
        for (const auto& r : prompts.Records())
            if (r.kind == plat::ui::PromptRecord::Kind::Dialog && r.text == templateId) return true;
        return false;
    }

    // FIL and MES from the window's menu, then the replies until the run
    // ends (at most `seconds` of the program's clock).
    void runCalibration(int seconds) {
        CChildFrame* w = window(1);
        ASSERT_NE(w, nullptr);
        w->MDIActivate();
        uitest::processEvents();
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
        CVarnixMVXDoc& d = w->Document();
        for (int i = 0; i < seconds && !acq::Calibration(d).ended; ++i) runSeconds(clock, 1);
        ASSERT_TRUE(acq::Calibration(d).ended) << "step " << d.CalibrationStepCounter << " SEM " << d.SemVoltageSetting;
    }

    std::vector<std::string> commandsLike(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& c : sim.commands(1))
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

    plat::ManualClock clock;
};

}  // namespace

TEST_F(CalibrationRunProgram, DemoRecipeStepsTheSemAndSendsTheFactor) {
    scriptUnit(2e-11);
    ASSERT_TRUE(connectSensor1());
    CVarnixMVXDoc& d = window(1)->Document();
    ASSERT_EQ(d.MeasurementMode, 4);
    // A fresh TVL sensor starts at the head family's setting, 800.
    ASSERT_EQ(d.SemVoltageSetting, 800);
    prompts.ClearRecords();
    sim.clearReceived();
    ASSERT_NO_FATAL_FAILURE(runCalibration(120));
    // The run's end stops the measurement; the unit acknowledges the stop in
    // its own time, on a command thread.
    ASSERT_TRUE(waitFor([&] { return d.MeasuringFlag.load() == 0; }, 60000));

    // The FC phase, then the SEM: its collector and its high voltage.
    const auto all = sim.commands(1);
    const auto sf = std::find(all.begin(), all.end(), "SF");
    const auto ss = std::find(all.begin(), all.end(), "SS");
    const auto s1 = std::find(all.begin(), all.end(), "S1");
    ASSERT_NE(sf, all.end());
    ASSERT_NE(ss, all.end());
    ASSERT_NE(s1, all.end());
    EXPECT_LT(sf, ss);
    EXPECT_LT(ss, s1);
    // One setting at a time until 803 gives 50 x 2e-11 = 1e-9 A, in the four
    // digits of the head's command mode 2.
    EXPECT_EQ(commandsLike("SE"), (std::vector<std::string>{"SE0801", "SE0802", "SE0803"}));
    // 1e-4 Pa / 1e-9 A = 1.00000e+05.
    EXPECT_EQ(commandsLike("CD1"), (std::vector<std::string>{"CD11005"}));
    EXPECT_EQ(d.SemVoltageSetting, 803);
    EXPECT_DOUBLE_EQ(app.Sensor[1].SensSEM1, double(1e-4f));
    EXPECT_NEAR(app.Sensor[1].SensSEM2, 1e-9, 1e-11);
    EXPECT_TRUE(dialogShown("174"));
    EXPECT_EQ(d.CalibrationStepCounter, 40);
}

TEST_F(CalibrationRunProgram, WeakFcEndsWithItsMessageAndNoFactor) {
    scriptUnit(1e-13);  // 4e-10 of the T.P.: too weak
    ASSERT_TRUE(connectSensor1());
    prompts.ClearRecords();
    sim.clearReceived();
    ASSERT_NO_FATAL_FAILURE(runCalibration(60));
    bool shown = false;
    for (const auto& b : boxes()) shown = shown || b.text == acq::kLowFcSensitivity;
    EXPECT_TRUE(shown);
    EXPECT_FALSE(dialogShown("174"));
    EXPECT_TRUE(commandsLike("CD1").empty());
    EXPECT_TRUE(commandsLike("SE").empty());
    EXPECT_EQ(window(1)->Document().CalibrationStepCounter, 10);
}

namespace {

// What cuts a Local Calibration run short: the unit refusing the run's
// start ("ST", the unit already on its Faraday cup), the switch to the SEM
// at the FC phase's end ("SS", then "S1") or a SEM step, or, once
// the run steps the SEM, the Remote button, the window's close box,
// File > Exit or a link that stops answering.
enum class Cut { RefusedSt, RefusedSs, RefusedS1, RefusedSe, RemoteButton, CloseBox, FileExit, LinkLost };

struct CutCase {
    const char* name;
    Cut cut;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CalibrationRunCutShort : public CalibrationRunProgram, public ::testing::WithParamInterface<CutCase> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CalibrationRunProgram::SetUp());
        // Each box stands open for three seconds of the program's clock.
        watch.whileOpen = [this] { runSeconds(clock, 3); };
        plat::ui::SetPromptBackend(&watch);
    }
    void TearDown() override {
        plat::ui::SetPromptBackend(&prompts);
        CalibrationRunProgram::TearDown();
    }
    void refuse(const std::string& command) {
        sensorsim::FaultRule nak;
        nak.sensor = 1;
        nak.command = command;
        nak.kind = sensorsim::FaultKind::Nak;
        nak.times = 1;
        sim.addFault(nak);
    }
    // The unit's commands from `mark` on.
    std::vector<std::string> since(std::size_t mark) {
        const auto all = sim.commands(1);
        return {all.begin() + long(std::min(mark, all.size())), all.end()};
    }
    testsupport::BoxWatch watch{prompts, sim};
};

}  // namespace

// Whatever cuts the run short, it ends as the error stop ends it: the SEM
// setting the run began with (800) back in the document, the profile's copy
// and, while the unit answers, the unit, which is left on its SEM collector
// ("SS"); no factor is sent. A refused command ends the run as failed with
// its one box, shown once the unit is stopped.
TEST_P(CalibrationRunCutShort, EndsWithTheSemItBeganWithAndTheSemCollector) {
    const Cut cut = GetParam().cut;
    scriptUnit(2e-11);
    ASSERT_TRUE(connectSensor1());
    QPointer<CChildFrame> w = window(1);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_EQ(d.SemVoltageSetting, 800);
    prompts.ClearRecords();
    sim.clearReceived();
    w->MDIActivate();
    uitest::processEvents();
    ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    if (cut == Cut::RefusedSt) refuse("ST");
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    if (cut == Cut::RefusedSs) refuse("SS");
    if (cut == Cut::RefusedS1) refuse("S1");
    if (cut == Cut::RefusedSe) refuse("SE");
    const bool refused = cut == Cut::RefusedSt || cut == Cut::RefusedSs || cut == Cut::RefusedS1 || cut == Cut::RefusedSe;
    std::size_t mark = 0;
    if (refused) {
        for (int i = 0; i < 60 && !acq::Calibration(d).ended; ++i) runSeconds(clock, 1);
        ASSERT_TRUE(acq::Calibration(d).ended) << "step " << d.CalibrationStepCounter;
        runSeconds(clock, 2);
    } else {
        // The run steps the SEM: 801 sent, 803 not reached yet.
        for (int i = 0; i < 60 && commandsLike("SE").empty(); ++i) runSeconds(clock, 1);
        ASSERT_EQ(commandsLike("SE"), (std::vector<std::string>{"SE0801"}));
        ASSERT_EQ(d.SemVoltageSetting, 801);
        mark = sim.commands(1).size();
        switch (cut) {
        case Cut::RemoteButton:
            app.AutoMesFlag = 1;
            prompts.PushAnswer(plat::ui::IDYES);   // change to Remote although measuring
            w->Modes().OnRemoteMode();
            runSeconds(clock, 2);
            ASSERT_TRUE(w);
            EXPECT_EQ(d.RemoteModeFlag, 1);
            break;
        case Cut::CloseBox:
            for (int i = 0; i < 4; ++i) prompts.PushAnswer(plat::ui::IDNO);
            plat::ui::RequestClose(w);
            // The close's waits are the unit's own, on the program's clock; the
            // window goes when the close has ended.
            ASSERT_TRUE(runInSteps(clock, [&] { return app.Link[1].Connected.load() == 0; }, 60, 100));
            break;
        case Cut::FileExit:
            for (int i = 0; i < 4; ++i) prompts.PushAnswer(plat::ui::IDNO);
            ASSERT_TRUE(program->Frame()->ClickMenu(57665));
            // The units' closes wait on the program's clock.
            ASSERT_TRUE(runInSteps(clock, [&] { return program->Frame()->Destroyed(); }, 60, 100));
            break;
        case Cut::LinkLost:
            dropLink();
            for (int i = 0; i < 60 && !d.CommandsSuspendedFlag.load(); ++i) runSeconds(clock, 1);
            ASSERT_EQ(d.CommandsSuspendedFlag.load(), 1);
            break;
        default:
            break;
        }
    }
    const auto after = since(mark);
    EXPECT_TRUE(commandsLike("CD1").empty());
    if (cut != Cut::LinkLost) {
        // The unit is back: the setting it began with, then its SEM collector.
        const auto ss = std::find(after.rbegin(), after.rend(), "SS");
        ASSERT_NE(ss, after.rend()) << ::testing::PrintToString(after);
        const auto se = std::find_if(after.rbegin(), after.rend(), [](const std::string& c) { return c.rfind("SE", 0) == 0; });
        if (cut != Cut::RefusedSt && cut != Cut::RefusedSs && cut != Cut::RefusedS1) {
            ASSERT_NE(se, after.rend()) << ::testing::PrintToString(after);
            EXPECT_EQ(*se, "SE0800");
            EXPECT_GT(se - after.rbegin(), ss - after.rbegin()) << "SS after the setting: " << ::testing::PrintToString(after);
        } else {
            EXPECT_EQ(se, after.rend()) << "the SEM was never stepped";
        }
    }
    if (cut == Cut::CloseBox || cut == Cut::FileExit) {
        EXPECT_EQ(app.Sensor[1].SEMHV, 800);
    } else {
        ASSERT_TRUE(w);
        EXPECT_EQ(d.SemVoltageSetting, 800);
        EXPECT_TRUE(acq::Calibration(d).ended);
        EXPECT_FALSE(dialogShown("174"));
    }
    if (cut == Cut::RefusedSt) {
        // Never measured: no stop; the refusal's one box once the unit is
        // back on its SEM collector.
        const auto st = std::find(after.begin(), after.end(), "ST");
        ASSERT_NE(st, after.end());
        EXPECT_NE(std::find(st, after.end(), "SS"), after.end()) << ::testing::PrintToString(after);
        EXPECT_EQ(std::count(after.begin(), after.end(), "SP"), 0);
        ASSERT_EQ(watch.seen.size(), 1u);
        EXPECT_EQ(watch.seen[0].caption, "Communication error");
        const auto& before = watch.seen[0].before;
        const auto stBefore = std::find(before.rbegin(), before.rend(), "ST");
        EXPECT_NE(std::find(before.rbegin(), stBefore, "SS"), stBefore) << ::testing::PrintToString(before);
        EXPECT_FALSE(w->MesChecked());
        return;
    }
    if (refused) {
        // The run stopped; one box, the refusal's, once the unit was stopped.
        ASSERT_TRUE(waitFor([&] { return d.MeasuringFlag.load() == 0; }));
        EXPECT_EQ(std::count(after.begin(), after.end(), "SP"), 1);
        ASSERT_EQ(watch.seen.size(), 1u);
        EXPECT_EQ(watch.seen[0].caption, "Communication error");
        EXPECT_TRUE(watch.seen[0].holds.empty()) << watch.seen[0].holds;
        EXPECT_TRUE(watch.seen[0].unitNotHeld()) << ::testing::PrintToString(watch.seen[0].before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, CalibrationRunCutShort,
                         ::testing::Values(CutCase{"RefusedSt", Cut::RefusedSt}, CutCase{"RefusedSs", Cut::RefusedSs}, CutCase{"RefusedS1", Cut::RefusedS1},
                                           CutCase{"RefusedSe", Cut::RefusedSe},
                                           CutCase{"RemoteButton", Cut::RemoteButton},
                                           CutCase{"CloseBox", Cut::CloseBox}, CutCase{"FileExit", Cut::FileExit},
                                           CutCase{"LinkLost", Cut::LinkLost}),
                         [](const ::testing::TestParamInfo<CutCase>& i) { return std::string(i.param.name); });

namespace {

// Sensor 1 on the demo Calibration recipe, sensor 2 measuring the shipped
// Trend recipe beside it.
class CalibrationBesideTrendProgram : public CalibrationRunProgram {
protected:
    static constexpr int kShippedTrend = 62;
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(useShippedFolder("calibration-beside-trend"));
        app.LoadGasNames();
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir));
        loopbackAddresses();
        useSensor(1, 0, kDemoCalibrationRecipe);
        useSensor(2, 0, kShippedTrend);
        ASSERT_TRUE(startSim(2, 5));
    }
    std::size_t dataRequests(int n) {
        const auto c = sim.commands(n);
        return std::size_t(std::count(c.begin(), c.end(), "DD"));
    }
    // FIL and MES from the window's menu of sensor `n`.
    void startFromMenu(int n) {
        CChildFrame* w = window(n);
        ASSERT_NE(w, nullptr);
        w->MDIActivate();
        uitest::processEvents();
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    }
    void step(int ms) {
        clock.advance(std::uint32_t(ms));
        uitest::processEvents();
        plat::ui::FireDueTimers();
        settleExchanges(1);
        settleExchanges(2);
    }
};

}  // namespace

// A Calibration run's unit settles 2 s after its start is acknowledged
// before the run's first poll: meanwhile the other sensor's Trend goes on
// being polled every second.
TEST_F(CalibrationBesideTrendProgram, AnotherSensorKeepsItsPollingWhileTheRunSettles) {
    scriptUnit(2e-11);
    ASSERT_TRUE(connectSensor1());
    services->ConnectSensor(2);
    ASSERT_TRUE(window(2) && app.Link[2].Connected.load());
    ASSERT_NO_FATAL_FAILURE(startFromMenu(2));
    for (int i = 0; i < 200 && dataRequests(2) < 2; ++i)
        step(100);
    ASSERT_GE(dataRequests(2), 2u) << "sensor 2 does not measure";

    CVarnixMVXDoc& d1 = window(1)->Document();
    ASSERT_NO_FATAL_FAILURE(startFromMenu(1));
    std::size_t seen = dataRequests(2);
    std::uint32_t last = clock.tickMs(), longest = 0;
    for (int i = 0; i < 80; ++i) {
        step(100);
        const std::size_t now = dataRequests(2);
        if (now > seen) {
            longest = std::max(longest, clock.tickMs() - last);
            last = clock.tickMs();
            seen = now;
        }
    }
    EXPECT_EQ(d1.WindowRunFlag, 1) << "the Calibration run did not begin";
    EXPECT_LT(longest, 1500u) << "sensor 2 went " << longest << " ms without a data request";
}
