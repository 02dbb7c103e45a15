// Boxes of a measuring sensor's reply processing in the program, against the
// simulated unit changed while it measures (a command refused from then on,
// the day turned over): nobody answers a box for a while, and the unit's
// data requests go on at their period meanwhile, or the stop ("SP") went to
// the unit before the box opened. No box is marked as holding the unit.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <csignal>
#include <unistd.h>
#include <utility>
#include <vector>

#include "acquisition/acquisition.h"
#include "acquisition/alarm_state.h"
#include "app/varnix_app.h"
#include "document/history_files.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "platform/core/clock.h"
#include "platform/ui/messages.h"
#include "sensorwindow/sensor_steps.h"
#include "platform/core/text_file.h"
#include "platform/ui/prompts.h"
#include "recipes/alarm_sets.h"
#include "recipes/recipe_record.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorwindow/child_frame.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"

using sensorwindow::CChildFrame;
using sensorwindow::WindowSequencer;

namespace {

// A person who leaves every box open for `openMs` before taking its default
// button; meanwhile the program's message loop runs as under a real box.
// Each box notes what the unit was asked while it stood open.
class SlowPerson final : public plat::ui::PromptBackend {
public:
    struct Box {
        std::string caption, text, holds;
        long dataBefore = 0, dataAfter = 0;   // "DD" received by the unit
        bool stoppedBefore = false;           // "SP" received before it opened
        bool stopAsked = false;               // the program had asked the stop when it opened
        bool stoppedByClose = false;          // "SP" received by the time it closed
    };
    SlowPerson(plat::ui::PromptBackend& rest, sensorsim::SimEngine& sim) : rest_(rest), sim_(sim) {}

    int ShowBox(const plat::ui::BoxRequest& r) override {
        Box b{r.caption, r.text, r.holds};
        b.dataBefore = count("DD");
        b.stoppedBefore = count("SP") > stopsAtStart;
        b.stopAsked = stopAsked && stopAsked();
        if (wait) {
            wait();
        } else {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(openMs);
            while (std::chrono::steady_clock::now() < end) {
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        b.dataAfter = count("DD");
        b.stoppedByClose = count("SP") > stopsAtStart;
        boxes.push_back(b);
        return answer ? answer(r) : plat::ui::BoxDefaultAnswer(r.type);
    }
    std::optional<int> AnswerDialog(QDialog& dlg, int templateId) override { return rest_.AnswerDialog(dlg, templateId); }
    // A file chooser: what it would hold (the program's hold check) and
    // whether the stop went before it.
    plat::ui::ChooserResult Choose(const plat::ui::ChooserRequest& r) override {
        Box b{"chooser", r.title, holdCheck ? holdCheck() : std::string()};
        b.dataBefore = b.dataAfter = count("DD");
        b.stoppedBefore = count("SP") > stopsAtStart;
        boxes.push_back(b);
        if (whileChoosing)
            std::exchange(whileChoosing, {})();
        return rest_.Choose(r);
    }
    // What happens while the chooser is open, once.
    std::function<void()> whileChoosing;
    std::function<std::string()> holdCheck;
    std::function<bool()> stopAsked;
    // How long a box stands open when the program runs on a clock moved by
    // hand (instead of openMs).
    std::function<void()> wait;
    // The button taken when the box closes (unset: its default one).
    std::function<int(const plat::ui::BoxRequest&)> answer;
    bool CtrlHeld() override { return false; }

    // The mean gap between the unit's last five data requests (0: fewer).
    long recentPeriodMs() const {
        std::vector<std::chrono::steady_clock::time_point> at;
        for (const auto& c : sim_.received(1))
            if (c.frame.find("DD") != std::string::npos)
                at.push_back(c.at);
        if (at.size() < 6)
            return 0;
        const auto span = at.back() - at[at.size() - 6];
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(span).count() / 5);
    }
    long count(const std::string& command) const {
        const auto all = sim_.commands(1);
        return static_cast<long>(std::count(all.begin(), all.end(), command));
    }

    int openMs = 3000;
    long stopsAtStart = 0;
    std::vector<Box> boxes;

private:
    plat::ui::PromptBackend& rest_;
    sensorsim::SimEngine& sim_;
};

class SlowPersonProgram : public testsupport::SimProgramFixture {
public:
    using SimProgramFixture::app;
    using SimProgramFixture::dir;
    using SimProgramFixture::sim;
    using SimProgramFixture::window;

protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("box-after-reply", 1200, 800));
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 2, 100, 62);
        app.SensorTypeCount = 1;
        loopbackAddresses();
    }
    void TearDown() override {
        plat::ui::SetPromptBackend(&prompts);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0)
            ADD_FAILURE() << "the working folder could not be restored";
        SimProgramFixture::TearDown();
    }

public:
    // The program's current folder moved to `folder` (restored at the end).
    bool moveCurrentFolder(const std::string& folder) {
        char here[4096];
        if (!::getcwd(here, sizeof here))
            return false;
        cwd = here;
        return ::chdir(folder.c_str()) == 0;
    }
    long recordsBefore = 0;

protected:
    std::string cwd;

    // Connects sensor 1 on `recipe`, starts the measurement as the operator
    // does, and lets two records in before the slow person takes over.
    void connectAndMeasure(int recipe) {
        useSensor(1, 0, recipe);
        ASSERT_TRUE(startSim(1, 5));
        ASSERT_TRUE(connectSensor1());
        person.emplace(prompts, sim);
        person->stopsAtStart = person->count("SP");
        person->stopAsked = [this] { return app.Link[1].StopRequested.load() || !app.Link[1].Measuring.load(); };
        plat::ui::SetPromptBackend(&*person);
        CChildFrame* w = window(1);
        w->MDIActivate();
        uitest::processEvents();
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
        ASSERT_TRUE(waitFor([&] { return w->Document().RecordCount >= 2; }, 20000));
    }

    std::optional<SlowPerson> person;
};

struct Place;

class BoxAfterReplyProgram : public SlowPersonProgram, public ::testing::WithParamInterface<const Place*> {};

struct Place {
    const char* name;
    // The recipe (and files) before the connect; returns the recipe number.
    std::function<int(BoxAfterReplyProgram&)> recipe;
    // What changes while the unit measures.
    std::function<void(BoxAfterReplyProgram&)> change;
    std::string caption, text;   // the box expected (text: a part of it)
    bool stopsFirst;             // the measurement ends: "SP" before the box
    std::function<void(BoxAfterReplyProgram&)> check = {};
};

const Place kPlaces[] = {
    // The unit refuses the error relay: the measurement goes on, the
    // refusal told once, the alarm flag set all the same.
    {"RefusedAlarmRelay",
     [](BoxAfterReplyProgram& t) {
         recipes::RecipeRecord& r = t.app.Recipe(62);
         connecttest::MakeTrendRecipe(r, 0, {{28, 1}});
         r.pressureWarningActive = 1;
         r.judgmentCount = 1;
         r.singleAlarmSet.threshold[1][0][recipes::ErrorHigh] = 1e-8f;
         r.singleAlarmSet.enable[1][recipes::ErrorHigh] = 1;
         return 62;
     },
     [](BoxAfterReplyProgram& t) {
         t.sim.addFault({1, "E1", sensorsim::FaultKind::Nak, -1});
         // Ch1 to ten times the threshold.
         t.sim.withSensor(1, [](sensorsim::SimSensor& s) { s.generator().peaks[28].current = 1e-7; });
     },
     "Communication error", "The communication error occurred by Partial pressure Error ON", false,
     [](BoxAfterReplyProgram& t) {
         CVarnixMVXDoc& d = t.window(1)->Document();
         EXPECT_EQ(acq::Alarms(d).Sets[acq::SingleSet].errorOutput(), 1) << "the flag is set whatever the result";
         std::vector<std::string> relays;
         t.sim.withSensor(1, [&](sensorsim::SimSensor& s) { relays = s.state().relayLog; });
         EXPECT_TRUE(relays.empty()) << "the unit took no relay command";
     }},
    // A malformed SUM term: told once a measurement, after the reply.
    {"SumFormat0",
     [](BoxAfterReplyProgram& t) {
         recipes::RecipeRecord& r = t.app.Recipe(60);
         connecttest::MakeScanRecipe(r, 0, 1, 5);
         r.calcActive = 1;
         r.calcDefinitions[0].defined = 1;
         std::snprintf(r.calcDefinitions[0].formula, sizeof r.calcDefinitions[0].formula, "SUM(1,0)");
         return 60;
     },
     {}, "", "Abnormal Formula (SUM format 0)", false},
    // The host set the clock while a Trend measures (the host link marks
    // the next reply for a new list): neither the data folder nor the
    // current one takes the full list. Stopped first, the records kept.
    {"FullListSaveFails",
     [](BoxAfterReplyProgram& t) {
         recipes::RecipeRecord& r = t.app.Recipe(62);
         connecttest::MakeTrendRecipe(r, 0, {{28, 1}});
         r.dataSave = 0;
         std::ofstream(t.dir + "plain") << "x";   // a folder that cannot be made under a file
         t.app.Sensor[1].SaveFolder = t.dir + "plain/S1/";
         return 62;
     },
     [](BoxAfterReplyProgram& t) {
         CVarnixMVXDoc& d = t.window(1)->Document();
         // The current folder holds a folder of the list's automatic name.
         const std::string current = t.dir + "current/";
         std::filesystem::create_directories(current + d.AutomaticName(d.Record(0)->TimeStamp) + d.ModeExtension());
         ASSERT_TRUE(t.moveCurrentFolder(current));
         t.recordsBefore = d.RecordCount;
         acq::RequestNewFile(d);
     },
     "File save error", "\nStop measurement.", true,
     [](BoxAfterReplyProgram& t) {
         CVarnixMVXDoc& d = t.window(1)->Document();
         EXPECT_GE(d.RecordCount, t.recordsBefore) << "the records stay";
         EXPECT_GE(d.Record(0)->TimeStamp, 0);
         EXPECT_FALSE(d.MeasuringFlag.load());
     }},
    // The day turns over while a Trend measures with the He calibration on,
    // and the initial set current's date now lies after it.
    {"HeCalibrationDateFault",
     [](BoxAfterReplyProgram& t) {
         recipes::RecipeRecord& r = t.app.Recipe(62);
         connecttest::MakeTrendRecipe(r, 0, {{28, 1}, {4, 1}});
         r.trendYAxisUnit = recipes::IonCurrent;
         t.app.Sensor[1].SEMHV = 1530;
         t.app.HeProofFlag = 1;
         // No scheduled hour comes while the test runs.
         std::time_t now = std::time(nullptr);
         std::tm tm{};
         localtime_r(&now, &tm);
         const std::string hour = std::to_string((tm.tm_hour + 12) % 24);
         std::string ini = "[Sensor1]\r\nSemAdjFlag=1\r\n";
         for (int i = 1; i <= 6; ++i)
             ini += "SemAdjTime" + std::to_string(i) + "=" + hour + "\r\n";
         ini += "InitialIon=1.00E-09\r\nSetDate=2000/01/01\r\n";
         EXPECT_TRUE(plat::writeFileAtomic(t.dir + "HeProof.INI", ini));
         return 62;
     },
     [](BoxAfterReplyProgram& t) {
         t.window(1)->Document().Extension<sensorconnect::ConnectDocState>().SetDate = "2999/01/01";
         auto& day = t.app.Link[1].HeCalibToday;
         std::snprintf(day, sizeof day, "%s", "2000/01/01");
     },
     "Fault of date", "The date on which the initial set current was set is later than the current date", false},
};

}  // namespace

TEST_P(BoxAfterReplyProgram, NothingInsideAReplyWaitsForAPerson) {
    const Place& place = *GetParam();
    ASSERT_NO_FATAL_FAILURE(connectAndMeasure(place.recipe(*this)));
    if (place.change)
        place.change(*this);
    auto ours = [&] {
        return std::find_if(person->boxes.begin(), person->boxes.end(), [&](const SlowPerson::Box& b) {
            return b.text.find(place.text) != std::string::npos;
        });
    };
    ASSERT_TRUE(waitFor([&] { return ours() != person->boxes.end(); }, 20000))
        << place.text << " mode " << window(1)->Document().MeasurementMode << " calc "
        << int(window(1)->Document().AppliedRecipe.calcActive) << " "
        << window(1)->Document().AppliedRecipe.calcDefinitions[0].formula << " boxes " << person->boxes.size();
    const SlowPerson::Box box = *ours();
    if (!place.caption.empty())
        EXPECT_EQ(box.caption, place.caption);
    for (const auto& b : person->boxes)
        EXPECT_EQ(b.holds, "") << b.caption << ": " << b.text;
    if (place.stopsFirst) {
        // The stop ("SP", from the link's command thread) was asked before
        // the box opened and reached the unit while nobody answered.
        EXPECT_TRUE(box.stopAsked) << "the stop was asked before the box";
        EXPECT_TRUE(box.stoppedByClose) << "the unit was stopped";
        EXPECT_EQ(std::count_if(person->boxes.begin(), person->boxes.end(),
                                [&](const SlowPerson::Box& b) { return b.text.find(place.text) != std::string::npos; }),
                  1);
    } else {
        // Requests went on while nobody answered: at least half as many as
        // the period (as the unit sees it once the box is closed) gives for
        // the time the box was open. A box that held the unit lets none
        // through; on a loaded machine the period itself stretches while
        // the box is open, so the full count would fail a sound program.
        ASSERT_TRUE(waitFor([&] { return person->count("DD") >= box.dataAfter + 6; }, 20000));
        const long period = std::max(1L, person->recentPeriodMs());
        EXPECT_GE(box.dataAfter - box.dataBefore, std::max(1L, person->openMs / period / 2)) << "period " << period << " ms";
        EXPECT_FALSE(box.stoppedBefore);
        // One box for the one event.
        waitFor([] { return false; }, int(2 * period));
        EXPECT_EQ(std::count_if(person->boxes.begin(), person->boxes.end(),
                                [&](const SlowPerson::Box& b) { return b.text.find(place.text) != std::string::npos; }),
                  1);
    }
    if (place.check)
        place.check(*this);
    plat::ui::SetPromptBackend(&prompts);
    window(1)->Sequencer().SwitchMeasurement(false);
    waitFor([&] { return !window(1)->Document().MeasuringFlag.load(); });
}

INSTANTIATE_TEST_SUITE_P(Places, BoxAfterReplyProgram,
                         ::testing::ValuesIn([] {
                             std::vector<const Place*> v;
                             for (const Place& p : kPlaces) v.push_back(&p);
                             return v;
                         }()),
                         [](const ::testing::TestParamInfo<const Place*>& i) { return std::string(i.param->name); });

namespace {

// The same program on the program's clock moved by hand: a Repeat period of
// one minute passes in moments.
class ConfirmedRepeatProgram : public BoxAfterReplyProgram {
protected:
    ConfirmedRepeatProgram() { plat::setClock(&clock); }
    ~ConfirmedRepeatProgram() override { plat::setClock(nullptr); }

    // A Trend of save mode 1 (Confirmation) repeating every minute, measured
    // into the second period; the Save dialog answered with `path`.
    // With `alarm`, Ch1 (m/z 28) stands above its Error(Hi) all along.
    void repeatOnce(const std::string& path, bool alarm = false, std::function<void()> whileChoosing = {}) {
        recipes::RecipeRecord& r = app.Recipe(62);
        connecttest::MakeTrendRecipe(r, 0, {{28, 1}});
        r.dataSave = 1;
        r.trendEndMode = 2;
        r.trendEndMinutes = 1;
        if (alarm) {
            r.pressureWarningActive = 1;
            r.judgmentCount = 1;
            r.singleAlarmSet.threshold[1][0][recipes::ErrorHigh] = 1e-8f;
            r.singleAlarmSet.enable[1][recipes::ErrorHigh] = 1;
        }
        useSensor(1, 0, 62);
        ASSERT_TRUE(startSim(1, 5));
        if (alarm)
            sim.withSensor(1, [](sensorsim::SimSensor& s) { s.generator().peaks[28].current = 1e-7; });
        ASSERT_TRUE(connectSensor1());
        person.emplace(prompts, sim);
        person->openMs = 0;
        person->holdCheck = [this] { return sensorwindow::BoxWouldHoldSensor(app); };
        person->stopsAtStart = person->count("SP");
        person->whileChoosing = std::move(whileChoosing);
        plat::ui::SetPromptBackend(&*person);
        plat::ui::ChooserResult chosen;
        chosen.ok = true;
        chosen.paths = {path};
        prompts.PushChooserAnswer(chosen);
        CChildFrame* w = window(1);
        w->MDIActivate();
        uitest::processEvents();
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
        CVarnixMVXDoc& d = w->Document();
        for (int i = 0; i < 20 && d.RecordCount < 2; ++i) runSeconds(clock, 1);
        ASSERT_GE(d.RecordCount, 2);
        startsBefore = person->count("ST");
        for (int i = 0; i < 90 && chooser() == nullptr; ++i) runSeconds(clock, 1);
        ASSERT_NE(chooser(), nullptr) << "records " << d.RecordCount;
        for (int i = 0; i < 5; ++i) runSeconds(clock, 1);
    }
    const SlowPerson::Box* chooser() {
        for (const auto& b : person->boxes)
            if (b.caption == "chooser") return &b;
        return nullptr;
    }

    plat::ManualClock clock;
    long startsBefore = 0;
};

}  // namespace

// The Save dialog of a Confirmation-mode Repeat opens after the unit was
// stopped; once it is answered the next period starts.
TEST_F(ConfirmedRepeatProgram, StopsBeforeItsSaveDialogAndStartsTheNextPeriodAfterIt) {
    const std::string path = dir + "period1.kzt";
    ASSERT_NO_FATAL_FAILURE(repeatOnce(path));
    const SlowPerson::Box box = *chooser();
    EXPECT_TRUE(box.stoppedBefore) << "the unit was stopped before the Save dialog";
    EXPECT_EQ(box.holds, "");
    CVarnixMVXDoc back;
    ASSERT_TRUE(back.OnOpenDocument(path)) << back.LastReadError();
    EXPECT_GE(back.RecordCount, 60);
    // The next period: started again, measuring into a new list.
    EXPECT_GT(person->count("ST"), startsBefore);
    CVarnixMVXDoc& d = window(1)->Document();
    EXPECT_TRUE(d.MeasuringFlag.load());
    ASSERT_GE(d.RecordCount, 1);
    EXPECT_LT(d.RecordCount, back.RecordCount);
    EXPECT_GE(d.Record(0)->TimeStamp, back.Record(back.RecordCount - 1)->TimeStamp) << "a new list";
    plat::ui::SetPromptBackend(&prompts);
    window(1)->Sequencer().SwitchMeasurement(false);
    runSeconds(clock, 2);
}

// An alarm that stands through a Repeat keeps its relay, its lamp and its
// state into the next period: the stop before the Save dialog is no clear.
TEST_F(ConfirmedRepeatProgram, AnAlarmThatStandsKeepsItsRelayIntoTheNextPeriod) {
    ASSERT_NO_FATAL_FAILURE(repeatOnce(dir + "period1.kzt", true));
    CVarnixMVXDoc& d = window(1)->Document();
    ASSERT_GT(person->count("ST"), startsBefore) << "the next period runs";
    ASSERT_TRUE(d.MeasuringFlag.load());
    ASSERT_GE(d.RecordCount, 1);
    std::vector<std::string> relays;
    sim.withSensor(1, [&](sensorsim::SimSensor& s) { relays = s.state().relayLog; });
    EXPECT_EQ(relays, (std::vector<std::string>{"E1"}));
    EXPECT_EQ(window(1)->LampState(sensorwindow::Lamp::PpError), 1);
    EXPECT_EQ(acq::Alarms(d).Sets[acq::SingleSet].errorOutput(), 1);
    plat::ui::SetPromptBackend(&prompts);
    window(1)->Sequencer().SwitchMeasurement(false);
    runSeconds(clock, 2);
}

// A termination while the Save dialog is open: the period is saved under
// the name chosen, and the unit is not started again for the next period.
TEST_F(ConfirmedRepeatProgram, ATerminationDuringItsSaveDialogStartsNoNextPeriod) {
    const std::string path = dir + "period1.kzt";
    program->InstallStopSignals();
    long semOnBefore = -1;
    ASSERT_NO_FATAL_FAILURE(repeatOnce(path, false, [&] {
        semOnBefore = person->count("S1");
        ::kill(::getpid(), SIGTERM);
    }));
    EXPECT_TRUE(chooser()->stoppedBefore);
    CVarnixMVXDoc back;
    ASSERT_TRUE(back.OnOpenDocument(path)) << back.LastReadError();
    EXPECT_GE(back.RecordCount, 60);
    for (int i = 0; i < 5; ++i) runSeconds(clock, 1);
    EXPECT_EQ(person->count("ST"), startsBefore) << ::testing::PrintToString(sim.commands(1));
    EXPECT_EQ(person->count("S1"), semOnBefore) << "no start of the next period begins";
    EXPECT_FALSE(sim.unitState(1).measuring);
    EXPECT_FALSE(sim.unitState(1).sem);
    plat::ui::SetPromptBackend(&prompts);
}

// A save that fails keeps the period's records, says so, and starts nothing.
TEST_F(ConfirmedRepeatProgram, AFailedSaveKeepsTheRecordsAndStartsNothing) {
    const std::string path = dir + "no-such-folder/period1.kzt";
    ASSERT_NO_FATAL_FAILURE(repeatOnce(path));
    EXPECT_TRUE(chooser()->stoppedBefore);
    const auto failed = std::find_if(person->boxes.begin(), person->boxes.end(), [](const SlowPerson::Box& b) {
        return b.caption == "File save error";
    });
    ASSERT_NE(failed, person->boxes.end());
    EXPECT_EQ(failed->holds, "");
    EXPECT_EQ(person->count("ST"), startsBefore) << "nothing started";
    CVarnixMVXDoc& d = window(1)->Document();
    EXPECT_FALSE(d.MeasuringFlag.load());
    EXPECT_GE(d.RecordCount, 60) << "the period's records stay";
    plat::ui::SetPromptBackend(&prompts);
}

namespace {

// What a person answers to the SEM-limit question of a run whose setting
// moved, and what then holds: the unit's setting once the answer applied
// and the run's entry in the calibration log.
struct HeAnswer {
    const char* name;
    int button;      // OK keeps the setting the run reached, Cancel the one from before it
    int endKind;     // the run's end state in the log (doc::HeCalibEndState)
    // The first settings the unit takes after the answer: the answer's own,
    // then the next run's steps from it.
    std::vector<std::string> firstSettings;
};

const HeAnswer kHeAnswers[] = {
    {"Ok", plat::ui::IDOK, 1, {"SE1534", "SE1533"}},
    {"Cancel", plat::ui::IDCANCEL, 2, {"SE1530", "SE1531"}},
};

// A He calibration reaching the SEM's upper limit with the setting moved:
// the question whether to keep the new setting waits for the reply to be
// done with, the SEM where the calibration left it until the answer.
class HeLimitProgram : public SlowPersonProgram, public ::testing::WithParamInterface<HeAnswer> {
protected:
    HeLimitProgram() {
        setenv("TZ", "UTC", 1);
        tzset();
        plat::setClock(&clock);  // 2024-01-02 03:04:05
    }
    ~HeLimitProgram() override { plat::setClock(nullptr); }

    static constexpr const char* kCaption = "Stops He sensitivity calibration processing";

    // Sensor 1 measures a Trend with the calibration at 4 o'clock and at
    // `secondHour`, from `startAfterMs` after the connect (03:04:05). A
    // target of 1e-9 A that a He current of 1e-11 A without SEM gain never
    // meets: the setting climbs from 1530 to the limit 1535.
    void measureTowardsTheLimit(int secondHour, std::uint32_t startAfterMs) {
        app.SensorTypes[0].semSettingHigh = 1535;
        recipes::RecipeRecord& r = app.Recipe(62);
        connecttest::MakeTrendRecipe(r, 0, {{28, 1}, {4, 1}});
        r.trendYAxisUnit = recipes::IonCurrent;
        useSensor(1, 0, 62);
        app.Sensor[1].SEMHV = 1530;
        app.HeProofFlag = 1;
        std::string ini = "[Sensor1]\r\nSemAdjFlag=1\r\nSemAdjTime1=4\r\n";
        for (int i = 2; i <= 6; ++i)
            ini += "SemAdjTime" + std::to_string(i) + "=" + std::to_string(secondHour) + "\r\n";
        ini += "InitialIon=1.00E-09\r\nSetDate=2024/01/02\r\n";
        ASSERT_TRUE(plat::writeFileAtomic(dir + "HeProof.INI", ini));
        ASSERT_TRUE(startSim(1, 5));
        sim.withSensor(1, [](sensorsim::SimSensor& s) { s.generator().peaks[4].current = 1e-11; });
        ASSERT_TRUE(connectSensor1());
        person.emplace(prompts, sim);
        person->holdCheck = [this] { return sensorwindow::BoxWouldHoldSensor(app); };
        person->stopAsked = [this] { return app.Link[1].StopRequested.load() || !app.Link[1].Measuring.load(); };
        plat::ui::SetPromptBackend(&*person);
        clock.advance(startAfterMs);
        CChildFrame* w = window(1);
        w->MDIActivate();
        uitest::processEvents();
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    }
    std::vector<SlowPerson::Box>::const_iterator question() const {
        return std::find_if(person->boxes.begin(), person->boxes.end(),
                            [&](const SlowPerson::Box& b) { return b.caption == kCaption; });
    }
    long semCommands() const {
        long k = 0;
        for (const auto& c : sim.commands(1))
            if (c.rfind("SE", 0) == 0) ++k;
        return k;
    }

    plat::ManualClock clock;
};

}  // namespace

TEST_F(HeLimitProgram, TheSemLimitQuestionWaitsForTheReplyAndTheUnitGoesOn) {
    ASSERT_NO_FATAL_FAILURE(measureTowardsTheLimit(20, 56 * 60 * 1000));
    // Nobody answers for five seconds of the program's clock.
    person->wait = [this] { runSeconds(clock, 5); };
    CVarnixMVXDoc& d = window(1)->Document();
    for (int i = 0; i < 200 && question() == person->boxes.end(); ++i) runSeconds(clock, 1);
    ASSERT_NE(question(), person->boxes.end()) << "SEM " << d.SemVoltageSetting << " state " << d.HeCalibrationState;
    const SlowPerson::Box box = *question();
    EXPECT_NE(box.text.find("Higher limit of SEM voltage"), std::string::npos) << box.text;
    EXPECT_EQ(box.holds, "");
    EXPECT_FALSE(box.stopAsked) << "the measurement goes on";
    EXPECT_GE(box.dataAfter - box.dataBefore, 2) << "requests while nobody answered";
    // OK keeps the setting the calibration reached; the run is over.
    runSeconds(clock, 2);
    EXPECT_EQ(d.HeCalibrationState, 2);
    EXPECT_EQ(d.SemVoltageSetting, 1535);
    EXPECT_TRUE(d.MeasuringFlag.load());
    plat::ui::SetPromptBackend(&prompts);
    window(1)->Sequencer().SwitchMeasurement(false);
    runSeconds(clock, 2);
}

// The question stays unanswered past the next scheduled hour: the run it
// belongs to holds the unit until the answer, so the next run starts only
// after it, from the setting the answer left, and ends by itself.
TEST_P(HeLimitProgram, TheNextScheduledRunWaitsForTheAnswer) {
    const HeAnswer& a = GetParam();
    // The measurement starts at 04:59:40: the question comes seconds later,
    // before 5.
    ASSERT_NO_FATAL_FAILURE(measureTowardsTheLimit(5, (55 * 60 + 35) * 1000 + 60 * 60 * 1000));
    CVarnixMVXDoc& d = window(1)->Document();
    struct {
        bool asked = false, runStarted = false;
        int openedHour = -1, unitSem = 0;
        long semCommands = 0, semBeforeAnswer = 0;
    } seen;
    person->answer = [&](const plat::ui::BoxRequest& r) {
        return r.caption == kCaption ? a.button : plat::ui::BoxDefaultAnswer(r.type);
    };
    // Until 05:00:20 while the question stands open; the
    // unit's gain rises meanwhile, so that a run would lower the setting.
    person->wait = [&] {
        if (seen.asked) return;
        seen.asked = true;
        seen.openedHour = clock.localNow().hour;
        sim.withSensor(1, [](sensorsim::SimSensor& s) {
            sensorsim::Generator& g = s.generator();
            g.semGain = 100;
            g.semGainSetting = 1532.5;
            g.semGainDecade = 10;
        });
        const long before = semCommands();
        for (int i = 0; i < 600 && !(clock.localNow().hour == 5 && clock.localNow().second >= 20); ++i) {
            runSeconds(clock, 1);
            seen.runStarted = seen.runStarted || d.HeCalibrationState == 1;
        }
        seen.semCommands = semCommands() - before;
        seen.unitSem = sim.unitState(1).semVoltage;
        seen.semBeforeAnswer = semCommands();
    };
    for (int i = 0; i < 200 && !seen.asked; ++i) runSeconds(clock, 1);
    ASSERT_TRUE(seen.asked) << "SEM " << d.SemVoltageSetting << " state " << d.HeCalibrationState;
    ASSERT_EQ(seen.openedHour, 4) << "the question comes before the next scheduled hour";
    ASSERT_NE(question(), person->boxes.end());
    EXPECT_NE(question()->text.find("Higher limit of SEM voltage"), std::string::npos) << question()->text;
    EXPECT_FALSE(seen.runStarted) << "no run starts while the question waits";
    EXPECT_EQ(seen.semCommands, 0) << "no setting went to the unit while the question waited";
    EXPECT_EQ(seen.unitSem, 1535) << "the SEM stays where the run left it until the answer";

    // The answer applies to its run: the settings the unit took from the
    // answer on begin with the answer's, then the next run's steps from it.
    const auto& log = d.Extension<doc::HeCalibHistory>();
    ASSERT_EQ(log.Count, 1);
    EXPECT_EQ(std::string(log.Records[0].EndState).rfind(doc::HeCalibEndState(a.endKind), 0), 0u)
        << log.Records[0].EndState;

    // Then the waiting run starts, from that setting, and ends by itself.
    bool started = false;
    for (int i = 0; i < 200 && !(started && d.HeCalibrationState == 2); ++i) {
        runSeconds(clock, 1);
        started = started || d.HeCalibrationState == 1;
    }
    EXPECT_TRUE(started) << "the scheduled run waited, it was not dropped";
    ASSERT_EQ(d.HeCalibrationState, 2) << "SEM " << d.SemVoltageSetting;
    ASSERT_EQ(log.Count, 2);
    EXPECT_STREQ(log.Records[1].EndState, doc::HeCalibEndState(0)) << "the second run met its target";
    EXPECT_EQ(sim.unitState(1).semVoltage, d.SemVoltageSetting) << "the unit is where the program shows it";
    EXPECT_EQ(d.SemVoltageSetting, 1532);
    std::vector<std::string> after;
    for (const auto& c : sim.commands(1))
        if (c.rfind("SE", 0) == 0) after.push_back(c);
    after.erase(after.begin(), after.begin() + std::min<long>(seen.semBeforeAnswer, long(after.size())));
    const std::vector<std::string> first(after.begin(), after.begin() + std::min<std::size_t>(2, after.size()));
    EXPECT_EQ(first, a.firstSettings);
    EXPECT_TRUE(d.MeasuringFlag.load());
    plat::ui::SetPromptBackend(&prompts);
    window(1)->Sequencer().SwitchMeasurement(false);
    runSeconds(clock, 2);
}

INSTANTIATE_TEST_SUITE_P(Answers, HeLimitProgram, ::testing::ValuesIn(kHeAnswers),
                         [](const ::testing::TestParamInfo<HeAnswer>& i) { return std::string(i.param.name); });

namespace {

class HoldCheckProgram : public BoxAfterReplyProgram {};

}  // namespace

// The hold check marks a box opened inside a timer step of the sensor's
// window while the unit measures (a box planted there by the test, as a
// bypass of the reporting would be), and not the box of a communication
// error, whose unit has gone silent and is no longer polled.
TEST_F(HoldCheckProgram, MarksATimerStepOfAMeasuringUnitAndNotASilentOne) {
    connecttest::MakeTrendRecipe(app.Recipe(62), 0, {{28, 1}});
    ASSERT_NO_FATAL_FAILURE(connectAndMeasure(62));
    person->openMs = 0;
    WindowSequencer& seq = window(1)->Sequencer();
    const std::function<void()> before = seq.AfterTick;
    int probes = 0;
    seq.AfterTick = [&] {
        if (before) before();
        if (probes < 1) {
            ++probes;
            plat::ui::MessageBox("probe", "Probe", plat::ui::MB_OK);
        }
    };
    ASSERT_TRUE(waitFor([&] { return probes == 1; }));
    ASSERT_FALSE(person->boxes.empty());
    EXPECT_EQ(person->boxes.back().caption, "Probe");
    EXPECT_NE(person->boxes.back().holds, "") << "a timer step of a measuring unit is marked";

    // The unit goes silent: the communication error stops the polling, and
    // its box holds nothing.
    sensorsim::UnitFaults silent;
    silent.silentMs = 600000;
    sim.setUnitFaults(1, silent);
    const std::string caption = "Communication error Sensor 1";
    auto commBox = [&] {
        return std::find_if(person->boxes.begin(), person->boxes.end(),
                            [&](const SlowPerson::Box& b) { return b.caption == caption; });
    };
    ASSERT_TRUE(waitFor([&] { return commBox() != person->boxes.end(); }, 30000));
    EXPECT_EQ(commBox()->holds, "");
    // A box in a timer step of the silent unit holds nothing either.
    const std::size_t boxes = person->boxes.size();
    probes = 0;
    ASSERT_TRUE(waitFor([&] { return probes == 1; }, 10000)) << "a timer step of the silent unit";
    ASSERT_GT(person->boxes.size(), boxes);
    EXPECT_EQ(person->boxes.back().caption, "Probe");
    EXPECT_EQ(person->boxes.back().holds, "");
    seq.AfterTick = before;
}

// A communication error ends the measurement of a Trend whose records are
// saved at its end (the save question's mode): the records go to a file at
// once, and the box of a save that fails is told while the unit counts as
// silent already, so it holds nothing.
TEST_F(HoldCheckProgram, TheSaveBoxOfACommunicationErrorHoldsNothing) {
    recipes::RecipeRecord& r = app.Recipe(62);
    connecttest::MakeTrendRecipe(r, 0, {{28, 1}});
    r.dataSave = 1;
    std::ofstream(dir + "plain") << "x";   // a folder that cannot be made under a file
    app.Sensor[1].SaveFolder = dir + "plain/S1/";
    ASSERT_NO_FATAL_FAILURE(connectAndMeasure(62));
    person->openMs = 0;
    sensorsim::UnitFaults silent;
    silent.silentMs = 600000;
    sim.setUnitFaults(1, silent);
    auto boxOf = [&](const std::string& caption) {
        return std::find_if(person->boxes.begin(), person->boxes.end(),
                            [&](const SlowPerson::Box& b) { return b.caption == caption; });
    };
    ASSERT_TRUE(waitFor([&] { return boxOf("Communication error Sensor 1") != person->boxes.end(); }, 30000));
    const auto saveBox = boxOf("File save error");
    ASSERT_NE(saveBox, person->boxes.end()) << "the save failed and said so";
    EXPECT_NE(saveBox->text.find("Failed to save the data file"), std::string::npos) << saveBox->text;
    EXPECT_EQ(saveBox->holds, "") << "the silent unit is not held by the save's box";
    for (const auto& b : person->boxes)
        EXPECT_EQ(b.holds, "") << b.caption << ": " << b.text;
}
