// The inspection steps against a recording host: state and delay traces,
// the CO code, the parameter table reading and the enabling rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <set>
#include <utility>

#include "inspection/inspection_settings.h"
#include "inspection/inspection_steps.h"
#include "tests/support/test_env.h"

namespace inspection {
namespace {

using sensorwindow::InspectActivity;
using sensorwindow::InspectionState;

class FakeHost : public StepHost {
public:
    int kind = 2, type = 1, maxMass = 100, sensor = 1;
    bool filament = false, mesReady = true, measuring = false, analog = false, access = true;
    std::int64_t now = 1000;
    std::vector<std::string> log;              // commands and actions in order
    std::vector<std::pair<int, int>> timers;   // (id, ms)
    std::vector<std::vector<DbItem>> writes;
    std::vector<std::string> boxes;
    std::deque<bool> readResults;              // per ReadMultiLine; empty: succeed
    std::set<std::string> refused;             // commands the unit refuses
    std::vector<int> killed;                   // timers ended
    bool remote = false, openMaintenance = false;
    int fcResult = 1;
    std::string readReply = std::string(200, '0');
    Countdown* countdown = nullptr;
    std::vector<std::string> paramLines;
    std::string logName, logText;
    std::vector<float> sweep;
    std::pair<int, int> range{0, 0};
    bool baseConfirmed = true;
    std::string baseText;

    int SensorNumber() override { return sensor; }
    int SensorType() override { return type; }
    int SensorKind() override { return kind; }
    bool SemFitted() override { return true; }
    int MaxMass() override { return maxMass; }
    bool FilamentOn() override { return filament; }
    // The switch-on ends at once here unless `settling` is set; then it
    // stays pending until the test ends it (`pendingSwitchOn`) or cuts it
    // (clears it without calling it), as the window's own does on its
    // event loop.
    bool settling = false;
    std::function<void(bool)> pendingSwitchOn;
    void SwitchFilamentOn(std::function<void(bool)> done) override {
        log.push_back("fil on");
        if (settling) {
            pendingSwitchOn = std::move(done);
            return;
        }
        const bool ok = !refused.count("F1");
        if (ok)
            filament = true;
        done(ok);
    }
    bool SwitchingOn() override { return bool(pendingSwitchOn); }
    bool SwitchFilamentOff() override {
        log.push_back("fil off");
        if (refused.count("F0"))
            return false;
        filament = false;
        return true;
    }
    void RestFilament() override { log.push_back("rest filament"); }
    bool inCommandModeZero = false;            // as the step noted it
    bool commandModeRefusalTold = false;       // its end asks again without a box
    void NoteCommandModeZero(bool inZero, bool refusalTold) override {
        inCommandModeZero = inZero;
        commandModeRefusalTold = refusalTold;
    }
    bool MesReady() override { return mesReady; }
    bool Measuring() override { return measuring; }
    bool StartPending() override { return false; }
    void ToggleMeasurement() override {
        measuring = !measuring;
        log.push_back(measuring ? "start" : "stop");
    }
    bool AnalogMode() override { return analog; }
    // "recipe" and "conditions" in `refused`: the unit refuses the download.
    bool ApplyRecipe(int slot) override {
        log.push_back("recipe " + std::to_string(slot));
        return refused.count("recipe") == 0;
    }
    bool SendCommand(const std::string& c, const std::string& op) override {
        log.push_back(c + "/" + op);
        return refused.count(c) == 0;
    }
    bool ReadMultiLine(const std::string& c, std::string& reply) override {
        log.push_back("read " + c);
        bool ok = true;
        if (!readResults.empty()) {
            ok = readResults.front();
            readResults.pop_front();
        }
        if (ok)
            reply = readReply;
        return ok;
    }
    bool SendConditions() override {
        log.push_back("conditions");
        return refused.count("conditions") == 0;
    }
    void ClickDegasButton() override {
        log.push_back("degas");
        measuring = true;
    }
    void SetSensConditions(int k, int s) override { log.push_back("sens " + std::to_string(k) + "," + std::to_string(s)); }
    void SetBaseConditions(int s, bool c) override { log.push_back("base " + std::to_string(s) + (c ? "c" : "s")); }
    bool SetMassConditions(int k) override { return k >= 1 && k <= 5; }
    double SemValue() override { return -1.2; }
    std::vector<float> AnalogSweep() override { return sweep; }
    std::pair<int, int> BaseRange() override { return range; }
    void SetTimer(int id, int ms) override { timers.emplace_back(id, ms); }
    void KillTimer(int id) override { killed.push_back(id); }
    std::int64_t Now() override { return now; }
    void TellAfterTick(const std::string& t, const std::string&) override { boxes.push_back(t); }
    bool PlantOwnsUnit() override { return remote; }
    bool AccessChecked() override { return access; }
    std::vector<std::size_t> writeAt;          // log entries before each write
    void WriteResults(const std::vector<DbItem>& items) override {
        writes.push_back(items);
        writeAt.push_back(log.size());
    }
    std::vector<StepEnd> released;             // each end's reason
    void ReleaseUnit(StepEnd why) override { released.push_back(why); }
    void OpenCountdown(Countdown& c) override { countdown = &c; }
    void RefreshCountdown() override {}
    void CloseCountdown() override { countdown = nullptr; }
    void ShowBaseResult(const std::string& t) override { baseText = t; }
    bool BaseResultConfirmed() override { return baseConfirmed; }
    void CloseBaseResult() override {}
    void ShowParameterResult(const std::vector<std::string>& lines) override { paramLines = lines; }
    bool WriteParameterLog(const std::string& n, const std::string& t) override {
        logName = n;
        logText = t;
        return true;
    }
    bool OpenMaintenance() override { return openMaintenance; }
    void StartFcOffset() override { log.push_back("fc offset"); }
    void StartSemOffset() override { log.push_back("sem offset"); }
    int FcOffsetResult() override { return fcResult; }
    int SemOffsetResult() override { return 1; }
    void CloseMaintenance() override { log.push_back("close maintenance"); }
};

// Runs ticks of a step until it ends (or a limit), the measurement ending
// after `measureTicks` ticks of waiting, and calls `onTick` before each.
struct Runner {
    InspectionState st;
    FakeHost host;
    InspectionSteps steps{st, host};
    std::vector<int> states;

    void start(InspectActivity a) {
        steps.Begin(a);
        host.timers.clear();
    }
    void run(InspectActivity a, const std::function<void()>& onTick = {}, int limit = 400) {
        const int timer = sensorwindow::kInspectTimerIds[std::size_t(a)];
        for (int i = 0; i < limit && st.Of(a) != 0; ++i) {
            states.push_back(st.Of(a));
            if (onTick)
                onTick();
            // A started measurement ends on the next tick.
            if (host.measuring && st.MeasurementEndHandshake == 1) {
                host.measuring = false;
                steps.RunEnded(true);
            }
            steps.Tick(timer);
        }
    }
    // Ticks `a` up to its switch-on (the host's stays pending), then
    // `more` ticks while it settles.
    void tickIntoASettlingSwitchOn(InspectActivity a, int more) {
        const int timer = sensorwindow::kInspectTimerIds[std::size_t(a)];
        for (int i = 0; i < 20 && !host.pendingSwitchOn; ++i)
            steps.Tick(timer);
        ASSERT_TRUE(host.pendingSwitchOn);
        for (int i = 0; i < more; ++i)
            steps.Tick(timer);
    }
};

TEST(InspectionCo, CoefficientToCode) {
    struct Case {
        float p;
        int kind;
        const char* code;
    };
    for (const Case& c : std::vector<Case>{{2.5e-4f, 2, "2005"},
                                           {4.0e-4f, 2, "1255"},
                                           {1.0e-3f, 2, "5004"},
                                           {2.5e-4f, 1, "2006"},
                                           {5.0e-4f, 2, "1005"},   // c just below 1 prints as 1.000000e+00
                                           {5.0e-3f, 1, "1005"}}) {
        const auto d = CoDigits(CoCoefficient(c.p, c.kind));
        ASSERT_TRUE(d) << c.p;
        EXPECT_EQ(*d, c.code) << c.p << " kind " << c.kind;
    }
    EXPECT_EQ(CoDigits(1.2599).value_or(""), "1255");   // digits cut, not rounded
    EXPECT_FALSE(CoDigits(150.0));                      // e+02
    EXPECT_FALSE(CoDigits(0.0));
    EXPECT_FALSE(CoDigits(1e-6));
    EXPECT_FALSE(CoDigits(CoCoefficient(0.0f, 2)));     // no pressure: not finite
    EXPECT_FALSE(CoDigits(NAN));
}

std::string rowWith(const std::vector<std::pair<int, int>>& fields) {
    std::string r(1200, ' ');
    for (const auto& [col, v] : fields) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%5d", v);
        r.replace(std::size_t(col), 5, buf);
    }
    return r;
}

TEST(InspectionParameter, MaximumByMassAndRowParity) {
    const int s = 84;
    // The 54th field of a 100-field walk: 5 blocks of 10 (7*9+18 = 81 each)
    // plus 3 fields -> column s + 5*81 + 3*7 + (one 8 after the 5th? no).
    auto columnOf = [&](int n) {   // column of field n (1-based) in a walk
        int c = s;
        for (int i = 1; i < n; ++i)
            c += i % 10 == 5 ? 8 : i % 10 == 0 ? 18 : 7;
        return c;
    };
    struct Case {
        int maxMass, row;
        std::vector<std::pair<int, int>> fields;
        int expect;
    };
    const std::vector<Case> cases = {
        {50, 0, {{columnOf(54), 190}, {columnOf(55), 199}}, 190},   // the 55th field is not read
        {50, 1, {{columnOf(1), 150}}, 0},
        {100, 2, {{columnOf(100), 123}}, 123},
        {100, 3, {{s + 21, 77}, {s + 28, 99}}, 77},
        {200, 4, {{columnOf(100), 55}}, 55},
        {200, 5, {{columnOf(101), 180}}, 180},   // 5 fields 7 apart from the column reached
        {200, 5, {{columnOf(101) + 28, 170}, {columnOf(101) + 35, 190}}, 170},
        {300, 2, {{columnOf(100), 140}}, 140},
        {300, 3, {{s + 4 * 7 + 8, 160}, {s + 4 * 7 + 8 + 7, 161}}, 160},  // 6th field after the 8 step
        {300, 7, {{columnOf(7), 160}}, 0},
        {400, 0, {{columnOf(1), 160}}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseParameterMaximum(rowWith(c.fields), s, c.row, c.maxMass), c.expect)
            << "max " << c.maxMass << " row " << c.row;
    // Short, empty and odd replies read what is there.
    EXPECT_EQ(ParseParameterMaximum("", s, 0, 100), 0);
    EXPECT_EQ(ParseParameterMaximum(std::string(86, ' ') + "12", s, 0, 100), 12);
    EXPECT_EQ(ParseParameterMaximum(std::string(84, 'x') + "-5abc", s, 0, 100), 0);
}

TEST(InspectionParameter, ReadsAndLines) {
    const auto other = ParameterReads(1);
    ASSERT_EQ(other.size(), 64u);
    EXPECT_EQ(other.front().command, "DP21");
    EXPECT_EQ(other.front().startColumn, 84);
    EXPECT_EQ(other.back().command, "DP98");
    EXPECT_EQ(other.back().startColumn, 90);
    const auto t7 = ParameterReads(7);
    ASSERT_EQ(t7.size(), 128u);
    EXPECT_EQ(t7.front().command, "DP501");
    EXPECT_EQ(t7[63].command, "DP578");
    EXPECT_EQ(t7[64].command, "DP601");
    EXPECT_EQ(t7.back().command, "DP678");
    EXPECT_EQ(t7[64].startColumn, 85);

    std::array<int, 128> table{};
    table[0] = 200;
    table[1] = 201;
    table[2] = -1;
    const auto lines = ParameterLines(7, table);
    ASSERT_EQ(lines.size(), 128u);
    EXPECT_EQ(lines[0], "DP501 =   200 : OK");
    EXPECT_EQ(lines[1], "DP502 =   201 : NG");
    EXPECT_EQ(lines[2], "DP503 =    -1 : NG");
    EXPECT_EQ(lines[8], "DP511 =     0 : OK");
    EXPECT_EQ(lines[64], "DP601 =     0 : OK");
    EXPECT_EQ(ParameterLines(1, table).size(), 64u);
    EXPECT_EQ(ParameterLines(1, table)[63], "DP98 =     0 : OK");
}

TEST(InspectionRule, CommandEnabling) {
    InspectionState s;
    EXPECT_TRUE(sensorwindow::InspectCommandEnabled(s, 32982, false, true, 2));
    EXPECT_FALSE(sensorwindow::InspectCommandEnabled(s, 32982, true, true, 2));     // settings lock
    EXPECT_FALSE(sensorwindow::InspectCommandEnabled(s, 32965, false, false, 2));   // no SEM
    EXPECT_FALSE(sensorwindow::InspectCommandEnabled(s, 32972, false, true, 2));    // LINEARITY kind 1
    EXPECT_TRUE(sensorwindow::InspectCommandEnabled(s, 32979, false, true, 1));     // ZB kind 1
    s.Of(InspectActivity::Local) = 30;
    EXPECT_TRUE(sensorwindow::InspectCommandEnabled(s, 32982, false, true, 2));     // its own state
    EXPECT_FALSE(sensorwindow::InspectCommandEnabled(s, 32970, false, true, 2));
    EXPECT_FALSE(sensorwindow::AccessControlsFree(s));
    s.Of(InspectActivity::Local) = 0;
    s.Of(InspectActivity::Mass) = 50;
    EXPECT_TRUE(sensorwindow::AccessControlsFree(s));   // MASS and RESO are left out
    EXPECT_FALSE(sensorwindow::InspectCommandEnabled(s, 32970, false, true, 2));
    EXPECT_FALSE(sensorwindow::InspectCommandEnabled(s, 12345, false, true, 2));
}

TEST(InspectionSteps, LocalTraceRecordsAndWritesFiveValues) {
    Runner r;
    r.start(InspectActivity::Local);
    r.run(InspectActivity::Local, [&] {
        if (r.st.Of(InspectActivity::Local) == 40) {
            TrendRecordValues v;
            v.channels = {{4, 1e-9f}, {18, 2e-9f}, {28, 3e-9f}, {32, 4e-9f}, {44, 5e-9f}, {28, 3.5e-9f}};
            r.steps.Record(v);
        }
    });
    EXPECT_EQ(r.states, (std::vector<int>{10, 20, 30, 40, 50, 60}));
    std::vector<std::pair<int, int>> expectTimers = {{112, 100}, {112, 2000}, {112, 100}, {112, 100},
                                                     {112, 100}};
    EXPECT_EQ(r.host.timers, expectTimers);
    // A step that runs to its end leaves the filament it switched on as
    // its table leaves it.
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"fil on", "start"}));
    ASSERT_EQ(r.host.writes.size(), 1u);
    ASSERT_EQ(r.host.writes[0].size(), 5u);
    EXPECT_FLOAT_EQ(float(r.host.writes[0][2].value), 3.5e-9f);   // a later channel of the mass wins
    EXPECT_FLOAT_EQ(float(r.host.writes[0][4].value), 5e-9f);
}

TEST(InspectionSteps, LocalWritesNothingWithTheBoxCleared) {
    Runner r;
    r.host.access = false;
    r.start(InspectActivity::Local);
    r.run(InspectActivity::Local);
    EXPECT_TRUE(r.host.writes.empty());
}

TEST(InspectionSteps, TpCalibSendsTheCoOfTheRecordedPressure) {
    Runner r;
    r.st.Settings["TP_CALIB"] = SectionDefaults("TP_CALIB", 2);
    r.st.Settings["TP_CALIB"].ints["RecipeNum1"] = 120;
    r.st.Settings["TP_CALIB"].ints["RecipeNum2"] = 121;
    r.start(InspectActivity::TpCalib);
    r.run(InspectActivity::TpCalib, [&] {
        const int s = r.st.Of(InspectActivity::TpCalib);
        TrendRecordValues v;
        v.totalRead = true;
        v.rawTotal = s == 70 ? 4.0e-4f : 5.0e-4f;
        r.steps.Record(v);
    });
    EXPECT_EQ(r.host.log,
              (std::vector<std::string>{"CO1005/CO", "fil on", "recipe 120", "start", "fil off", "CO1255/CO", "fil on",
                                        "recipe 121", "start"}));
    ASSERT_EQ(r.host.writes.size(), 2u);
    ASSERT_EQ(r.host.writes[0].size(), 3u);
    EXPECT_DOUBLE_EQ(r.host.writes[0][0].value, 5.0e-4);
    EXPECT_FLOAT_EQ(float(r.host.writes[0][1].value), 4.0e-4f);
    EXPECT_DOUBLE_EQ(r.host.writes[0][2].value, 1255);
    EXPECT_FLOAT_EQ(float(r.host.writes[1][0].value), 5.0e-4f);
    const std::vector<int> prefix = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
    EXPECT_EQ(r.states, prefix);
}

// The factor reaches the database only once the unit took it: without a
// pressure, or with a "CO" refused, the step says "CO NG", writes nothing
// and measures no second run as a corrected one.
TEST(InspectionSteps, TpCalibWritesOnlyAnAcknowledgedCo) {
    struct Case {
        const char* name;
        bool pressure;
        const char* refused;
        int starts;   // measurements the step made
    };
    for (const Case& c : {Case{"no pressure", false, "", 1}, Case{"CO refused", true, "CO1255", 1},
                          Case{"CO1005 refused", true, "CO1005", 0}}) {
        SCOPED_TRACE(c.name);
        Runner r;
        r.host.filament = true;
        r.host.refused = {c.refused};
        r.start(InspectActivity::TpCalib);
        r.run(InspectActivity::TpCalib, [&] {
            if (c.pressure && r.st.Of(InspectActivity::TpCalib) == 70) {
                TrendRecordValues v;
                v.totalRead = true;
                v.rawTotal = 4.0e-4f;
                r.steps.Record(v);
            }
        });
        EXPECT_EQ(r.st.Of(InspectActivity::TpCalib), 0);
        EXPECT_EQ(r.host.boxes, std::vector<std::string>{"CO NG"});
        EXPECT_TRUE(r.host.writes.empty());
        EXPECT_EQ(std::count(r.host.log.begin(), r.host.log.end(), "start"), c.starts);
        EXPECT_EQ(r.host.killed, std::vector<int>{104});
    }
}

// Every interruption of a step's run (a refused start, a communication
// error, a sensor error) ends the step at its next tick: nothing written,
// and the next run of the operator's is no step's. So does Remote.
TEST(InspectionSteps, InterruptedRunEndsTheStepWithoutResults) {
    struct Case {
        const char* name;
        InspectActivity step;
        int waitState;
        bool remote;
        bool told = true;   // false: the start was given up without a run end
    };
    for (const Case& c : {Case{"LOCAL, run ended", InspectActivity::Local, 40, false},
                          Case{"LOCAL, Remote", InspectActivity::Local, 40, true},
                          Case{"LOCAL, before the start", InspectActivity::Local, 20, false},
                          Case{"LOCAL, start given up", InspectActivity::Local, 40, false, false},
                          Case{"TP_CALIB, second run", InspectActivity::TpCalib, 150, false},
                          Case{"SENS", InspectActivity::Sens, 80, false},
                          Case{"DEGAS", InspectActivity::Degas, 20, false}}) {
        SCOPED_TRACE(c.name);
        Runner r;
        r.host.filament = true;
        r.host.mesReady = c.waitState != 20;
        r.st.Settings["TP_CALIB"].ints["WaitTime1"] = 0;
        r.start(c.step);
        const int timer = sensorwindow::kInspectTimerIds[std::size_t(c.step)];
        for (int i = 0; i < 100 && r.st.Of(c.step) != c.waitState; ++i) {
            if (r.host.measuring && r.st.MeasurementEndHandshake == 1) {
                r.host.measuring = false;
                r.steps.RunEnded(true);
            }
            if (c.step == InspectActivity::TpCalib) {
                TrendRecordValues v;
                v.totalRead = true;
                v.rawTotal = 4.0e-4f;
                r.steps.Record(v);
            }
            r.steps.Tick(timer);
        }
        ASSERT_EQ(r.st.Of(c.step), c.waitState);
        const std::size_t writes = r.host.writes.size();
        if (c.remote) {
            r.host.remote = true;
        } else {
            r.host.measuring = false;
            if (c.told)
                r.steps.RunEnded(false);
        }
        r.steps.Tick(timer);
        EXPECT_EQ(r.st.Of(c.step), 0);
        EXPECT_EQ(r.host.writes.size(), writes);
        EXPECT_EQ(r.st.MeasurementEndHandshake, 0);
        EXPECT_NE(std::find(r.host.killed.begin(), r.host.killed.end(), timer), r.host.killed.end());
        // The operator's own run afterwards ends no step and writes nothing.
        r.host.remote = false;
        r.steps.RunEnded(true);
        for (int i = 0; i < 5; ++i)
            r.steps.Tick(timer);
        EXPECT_EQ(r.host.writes.size(), writes);
        EXPECT_EQ(r.steps.Running(), -1);
    }
}

// A switch or an "R1" the unit refuses, or a filament gone off while the
// step waits for MES (which then never comes), ends the step there: no run
// started, nothing written. The filament the step switched on goes off again
// with it; one the operator had on is left alone.
TEST(InspectionSteps, RefusalOrDarkFilamentEndsTheStep) {
    struct Case {
        const char* name;
        InspectActivity step;
        const char* refused;   // "" none
        bool operatorsFilament;
        bool rest;             // the filament is put back at the end
    };
    for (const Case& c : {Case{"LOCAL, F1 refused", InspectActivity::Local, "F1", false, true},
                          Case{"TP_CALIB, F0 refused", InspectActivity::TpCalib, "F0", true, false},
                          Case{"MASS, R1 refused", InspectActivity::Mass, "R1", false, false},
                          Case{"SENS, conditions refused", InspectActivity::Sens, "conditions", false, false},
                          Case{"BASE, conditions refused", InspectActivity::Base, "conditions", false, false},
                          Case{"INSPECT, recipe refused", InspectActivity::Inspect, "recipe", false, true},
                          Case{"TP_CALIB, recipe refused", InspectActivity::TpCalib, "recipe", false, true},
                          Case{"PARAMETER, CM0 refused", InspectActivity::Parameter, "CM0", false, false},
                          Case{"LOCAL, filament off before MES", InspectActivity::Local, "", false, true},
                          Case{"LOCAL, the operator's filament off before MES", InspectActivity::Local, "", true,
                               false}}) {
        SCOPED_TRACE(c.name);
        Runner r;
        r.host.filament = c.operatorsFilament;
        r.host.refused = {c.refused};
        r.host.mesReady = *c.refused != 0;
        r.start(c.step);
        r.run(c.step, [&] {
            if (!*c.refused && r.st.Of(c.step) == 20)
                r.host.filament = false;   // a fault, FIL unchecked
        });
        EXPECT_EQ(r.st.Of(c.step), 0);
        EXPECT_EQ(std::count(r.host.log.begin(), r.host.log.end(), "start"), 0);
        EXPECT_TRUE(r.host.writes.empty());
        EXPECT_TRUE(r.host.paramLines.empty());
        EXPECT_TRUE(r.host.logName.empty());
        EXPECT_EQ(std::count(r.host.log.begin(), r.host.log.end(), "rest filament"), c.rest ? 1 : 0);
    }
}

// While the step's switch-on settles the step waits in its state. The
// switch-on's end moves it on; a switch-on cut without an end of its own
// (switched off meanwhile) ends the step as interrupted, the filament put
// back; an end that comes after the step has ended does nothing.
TEST(InspectionSteps, ASettlingSwitchOnHoldsTheStepUntilItsEnd) {
    enum class Then { Ends, Cut, StepEndedFirst };
    struct Case {
        const char* name;
        Then then;
        int starts;   // measurements the step starts
        bool rest;    // the filament is put back
    };
    for (const Case& c : {Case{"the switch-on ends", Then::Ends, 1, false},
                          Case{"the switch-on is cut", Then::Cut, 0, true},
                          Case{"the step ends first", Then::StepEndedFirst, 0, true}}) {
        SCOPED_TRACE(c.name);
        Runner r;
        r.host.settling = true;
        r.start(InspectActivity::Local);
        // Up to the switch-on, then a few ticks while it settles.
        ASSERT_NO_FATAL_FAILURE(r.tickIntoASettlingSwitchOn(InspectActivity::Local, 0));
        const int waitingIn = r.st.Of(InspectActivity::Local);
        ASSERT_NO_FATAL_FAILURE(r.tickIntoASettlingSwitchOn(InspectActivity::Local, 3));
        EXPECT_EQ(r.st.Of(InspectActivity::Local), waitingIn);
        auto done = std::exchange(r.host.pendingSwitchOn, nullptr);
        switch (c.then) {
        case Then::Ends:
            r.host.filament = true;
            done(true);
            break;
        case Then::Cut:
            break;
        case Then::StepEndedFirst:
            r.steps.End(InspectActivity::Local, StepEnd::Interrupted);
            r.host.filament = true;
            done(true);
            break;
        }
        r.run(InspectActivity::Local);
        EXPECT_EQ(r.st.Of(InspectActivity::Local), 0);
        EXPECT_EQ(r.steps.Running(), -1);
        EXPECT_EQ(std::count(r.host.log.begin(), r.host.log.end(), "start"), c.starts);
        EXPECT_EQ(std::count(r.host.log.begin(), r.host.log.end(), "rest filament"), c.rest ? 1 : 0);
        if (!c.starts)
            EXPECT_TRUE(r.host.writes.empty());
    }
}

// SENS sends its conditions, then switches on in the same state, where it
// stays while the switch-on settles: the conditions go once, not at every
// tick of the wait.
TEST(InspectionSteps, SensSendsItsConditionsOnceWhileTheSwitchOnSettles) {
    Runner r;
    r.host.kind = 1;
    r.st.Settings["SENS"] = SectionDefaults("SENS", 1);
    r.host.settling = true;
    r.start(InspectActivity::Sens);
    ASSERT_NO_FATAL_FAILURE(r.tickIntoASettlingSwitchOn(InspectActivity::Sens, 5));
    EXPECT_EQ(std::count(r.host.log.begin(), r.host.log.end(), "conditions"), 1) << ::testing::PrintToString(r.host.log);
}

// Every command a step sends, refused in turn: the step runs once as the
// unit takes everything, and each command of that run (the switches, the
// condition and recipe downloads, every command by name) is then refused
// in a run of its own. Each refusal ends the step there, as refused:
// nothing measured or written after it, and the filament the step switched
// on put back; a unit that refused to leave command mode 0 is left to the
// step's end. The reads of PARAMETER are left out (a failed read marks its
// rows "NG" and the step goes on), and so is ZB, whose every failure is its
// "NG" box (its own table).
TEST(InspectionSteps, EachCommandOfEachStepRefusedInTurnEndsTheStep) {
    struct Step {
        const char* name;
        InspectActivity step;
        std::function<void(Runner&)> setUp;
    };
    auto recordEveryTick = [](Runner& r) {
        return [&r] {
            TrendRecordValues v;
            v.totalRead = true;
            v.rawTotal = 5.0e-4f;
            v.channels = {{4, 1e-9f}, {28, 3e-9f}};
            r.steps.Record(v);
            ++r.host.now;   // a second a tick: countdowns and measuring times run out
        };
    };
    const std::vector<Step> steps = {
        {"LOCAL", InspectActivity::Local, [](Runner&) {}},
        {"TP_CALIB", InspectActivity::TpCalib,
         [](Runner& r) {
             r.st.Settings["TP_CALIB"] = SectionDefaults("TP_CALIB", 2);
             r.st.Settings["TP_CALIB"].ints["RecipeNum1"] = 120;
             r.st.Settings["TP_CALIB"].ints["RecipeNum2"] = 121;
         }},
        {"MASS", InspectActivity::Mass,
         [](Runner& r) {
             r.st.Settings["MASS"] = SectionDefaults("MASS", 2);
             r.st.Settings["MASS"].ints["RecipeNum"] = 130;
         }},
        {"PARAMETER", InspectActivity::Parameter,
         [](Runner& r) { r.st.Settings["PARAMETER"] = SectionDefaults("PARAMETER", 2); }},
        {"SENS", InspectActivity::Sens,
         [](Runner& r) {
             r.host.kind = 1;
             r.st.Settings["SENS"] = SectionDefaults("SENS", 1);
         }},
        {"INSPECT", InspectActivity::Inspect,
         [](Runner& r) {
             r.st.Settings["INSPECT"] = SectionDefaults("INSPECT", 2);
             r.host.analog = true;
         }},
        {"BASE", InspectActivity::Base,
         [](Runner& r) {
             r.st.Settings["BASE"] = SectionDefaults("BASE", 2);
             r.st.Settings["BASE"].ints["Enable2"] = 0;
             r.host.analog = true;
             r.host.sweep.assign(8192, 1e-13f);
             r.host.sweep[30] = 5e-12f;
             r.host.range = {20, 60};
         }},
    };
    // The unit's commands in a run's log, each as the fake refuses it.
    auto commandOf = [](const std::string& entry) -> std::string {
        if (entry == "fil on") return "F1";
        if (entry == "fil off") return "F0";
        if (entry.rfind("recipe ", 0) == 0) return "recipe";
        if (entry == "conditions") return "conditions";
        const auto slash = entry.find('/');
        return slash == std::string::npos ? "" : entry.substr(0, slash);
    };
    for (const Step& st : steps) {
        Runner clean;
        st.setUp(clean);
        clean.start(st.step);
        clean.run(st.step, recordEveryTick(clean));
        ASSERT_EQ(clean.st.Of(st.step), 0) << st.name << ": the step does not end when the unit takes everything";
        std::vector<std::string> commands;
        for (const auto& e : clean.host.log)
            if (const std::string c = commandOf(e);
                !c.empty() && std::find(commands.begin(), commands.end(), c) == commands.end())
                commands.push_back(c);
        ASSERT_FALSE(commands.empty()) << st.name;
        for (const std::string& refused : commands) {
            SCOPED_TRACE(std::string(st.name) + ", " + refused + " refused");
            Runner r;
            st.setUp(r);
            r.host.refused = {refused};
            r.start(st.step);
            r.run(st.step, recordEveryTick(r));
            EXPECT_EQ(r.st.Of(st.step), 0);
            EXPECT_EQ(r.steps.Running(), -1);
            ASSERT_EQ(r.host.released.size(), 1u);
            EXPECT_EQ(r.host.released[0], StepEnd::Refused);
            const auto& log = r.host.log;
            const auto at = std::find_if(log.begin(), log.end(),
                                         [&](const std::string& e) { return commandOf(e) == refused; });
            ASSERT_NE(at, log.end()) << ::testing::PrintToString(log);
            const std::size_t i = std::size_t(at - log.begin());
            for (std::size_t k = i + 1; k < log.size(); ++k)
                EXPECT_NE(log[k], "start") << "a run started after the refusal: " << ::testing::PrintToString(log);
            for (std::size_t w : r.host.writeAt)
                EXPECT_LE(w, i) << "results written after the refusal";
            // A unit that refused to leave command mode 0 is left to the
            // step's end, which puts it back.
            EXPECT_EQ(r.host.inCommandModeZero, refused == "CM2");
            EXPECT_EQ(r.host.commandModeRefusalTold, refused == "CM2");
            const bool switchedOn = std::find(log.begin(), log.end(), "fil on") != log.end();
            EXPECT_EQ(std::count(log.begin(), log.end(), "rest filament"), switchedOn ? 1 : 0)
                << ::testing::PrintToString(log);
        }
    }
}

// An FC adjustment that ends stopped or failed ends the GC step there.
TEST(InspectionSteps, GcStepEndsOnAFailedAdjustment) {
    for (int result : {1, 3}) {
        SCOPED_TRACE(result);
        Runner r;
        r.host.fcResult = result;
        r.host.openMaintenance = true;
        r.start(InspectActivity::Gc1Gc2);
        r.run(InspectActivity::Gc1Gc2);
        EXPECT_EQ(r.st.Of(InspectActivity::Gc1Gc2), 0);
        EXPECT_EQ(std::count(r.host.log.begin(), r.host.log.end(), "sem offset"), result == 1 ? 1 : 0);
        EXPECT_EQ(r.host.log.back(), "close maintenance");
    }
}

TEST(InspectionSteps, SensWithEveryEnableClearedMeasuresNothing) {
    Runner r;
    r.host.kind = 3;
    r.st.Settings["SENS"] = SectionDefaults("SENS", 3);
    for (int k = 1; k <= 6; ++k)
        r.st.Settings["SENS"].ints["Enable" + std::to_string(k)] = 0;
    r.start(InspectActivity::Sens);
    r.run(InspectActivity::Sens);
    EXPECT_EQ(r.st.Of(InspectActivity::Sens), 0);
    for (const auto& l : r.host.log)
        EXPECT_NE(l, "start");
    EXPECT_EQ(r.st.SubStep, 7);
}

TEST(InspectionSteps, SensWritesPerSubStepAndStopButtonEndsTheStep) {
    Runner r;
    r.host.kind = 1;
    r.st.Settings["SENS"] = SectionDefaults("SENS", 1);
    r.st.Settings["SENS"].ints["WaitTime1"] = 3;
    r.start(InspectActivity::Sens);
    r.run(InspectActivity::Sens, [&] {
        if (r.st.Of(InspectActivity::Sens) == 80) {
            TrendRecordValues v;
            v.channels = {{28, 7e-9f}};
            r.steps.Record(v);
        }
        if (r.st.Of(InspectActivity::Sens) == 100 && r.host.countdown)
            r.host.countdown->stop = 1;   // the countdown's stop button
    });
    EXPECT_EQ(r.st.Of(InspectActivity::Sens), 0);
    EXPECT_EQ(r.st.SubStep, 1);
    ASSERT_EQ(r.host.writes.size(), 1u);
    ASSERT_EQ(r.host.writes[0].size(), 1u);
    EXPECT_EQ(r.host.writes[0][0].column, DbColumn::SensTvlFc400);
}

TEST(InspectionSteps, ParameterFailedReadMarksTheRestNg) {
    Runner r;
    r.host.type = 1;
    r.host.maxMass = 100;
    r.st.Settings["PARAMETER"] = SectionDefaults("PARAMETER", 2);
    r.st.ParameterLog = "old run";
    // DP1..DP3, then two rows read, the third fails.
    r.host.readResults = {true, true, true, true, true, false};
    r.start(InspectActivity::Parameter);
    r.run(InspectActivity::Parameter);
    ASSERT_EQ(r.host.paramLines.size(), 64u);
    EXPECT_EQ(r.host.paramLines[0], "DP21 =     0 : OK");
    EXPECT_EQ(r.host.paramLines[2], "DP23 =    -1 : NG");
    EXPECT_EQ(r.host.paramLines[63], "DP98 =    -1 : NG");
    EXPECT_EQ(r.host.log.back(), "CM2/CM2");
    EXPECT_EQ(r.host.logText.find("old run"), std::string::npos);
    EXPECT_NE(r.host.logText.find("DP23\n\n"), std::string::npos);
    EXPECT_EQ(r.host.logName.substr(0, 3), "S1_");
    EXPECT_NE(r.host.logName.find("_パラメータ.log"), std::string::npos);
}

TEST(InspectionSteps, ParameterLogNameTakesOnlyASafeText) {
    Runner r;
    r.st.Settings["PARAMETER"].texts["Text"] = "/../../etc/x";
    r.start(InspectActivity::Parameter);
    r.run(InspectActivity::Parameter);
    EXPECT_EQ(r.host.logName.find('/'), std::string::npos);
}

// Only digits reach the unit, and only its acknowledgement is "OK": a
// refused "ZB" or "CM0" is "NG".
TEST(InspectionSteps, ZbIsOkOnlyWhenAcknowledged) {
    const std::string ack = std::string("#01") + char(0x06) + "0000\r\n";
    const std::string nak = std::string("#01") + char(0x15) + "0000\r\n";
    struct Case {
        const char* mz;
        const char* vs;
        std::string reply;
        const char* refused;
        bool sent;
        const char* box;
    };
    for (const Case& c : std::vector<Case>{{"5", "110", ack, "", true, "OK"},
                                           {"5", "110", nak, "", true, "NG"},
                                           {"5", "110", ack, "CM0", false, "NG"},
                                           {"5;X", "110", ack, "", false, "NG"},
                                           {"", "110", ack, "", false, "NG"},
                                           {"1234", "110", ack, "", false, "NG"}}) {
        SCOPED_TRACE(std::string(c.mz) + " " + c.box + " " + c.refused);
        Runner r;
        r.host.readReply = c.reply;
        r.host.refused = {c.refused};
        r.st.Settings["ZB"].texts["m/z"] = c.mz;
        r.st.Settings["ZB"].texts["VS"] = c.vs;
        r.start(InspectActivity::Zb);
        r.run(InspectActivity::Zb);
        bool sent = false;
        for (const auto& l : r.host.log)
            sent |= l.rfind("read ZB1,", 0) == 0;
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(r.host.boxes, std::vector<std::string>{c.box});
        EXPECT_EQ(r.host.log.back(), "CM2/CM2");
        EXPECT_FALSE(r.host.inCommandModeZero);
        EXPECT_EQ(r.host.released, std::vector<StepEnd>{StepEnd::Done});
    }
    // A unit that takes "CM0" but refuses the closing "CM2" is still in
    // command mode 0: the step ends as refused, leaving it to the step's end.
    Runner r;
    r.host.readReply = ack;
    r.host.refused = {"CM2"};
    r.st.Settings["ZB"].texts["m/z"] = "5";
    r.st.Settings["ZB"].texts["VS"] = "110";
    r.start(InspectActivity::Zb);
    r.run(InspectActivity::Zb);
    EXPECT_EQ(r.host.boxes, std::vector<std::string>{"OK"});
    EXPECT_TRUE(r.host.inCommandModeZero);
    EXPECT_TRUE(r.host.commandModeRefusalTold);
    EXPECT_EQ(r.host.released, std::vector<StepEnd>{StepEnd::Refused});
}

TEST(InspectionSteps, BaseWithoutPositivePointShowsNoDataAndWritesNothing) {
    Runner r;
    r.st.Settings["BASE"] = SectionDefaults("BASE", 2);
    r.st.Settings["BASE"].ints["Enable2"] = 0;
    r.host.analog = true;
    r.host.sweep.assign(8192, 0.0f);
    r.host.range = {0, 400};
    r.start(InspectActivity::Base);
    r.run(InspectActivity::Base);
    EXPECT_EQ(r.host.baseText, "最大値\nデータなし");
    EXPECT_TRUE(r.host.writes.empty());
}

TEST(InspectionSteps, BaseFindsTheFirstLargestPoint) {
    Runner r;
    r.st.Settings["BASE"] = SectionDefaults("BASE", 2);
    r.st.Settings["BASE"].ints["Enable2"] = 0;
    r.host.analog = true;
    r.host.sweep.assign(8192, 1e-13f);
    r.host.sweep[30] = 5e-12f;
    r.host.sweep[31] = 5e-12f;
    r.host.sweep[500] = 9e-12f;   // outside the range
    r.host.range = {20, 60};
    r.start(InspectActivity::Base);
    r.run(InspectActivity::Base);
    EXPECT_EQ(r.host.baseText, "最大値\nDAC=30 Ii=5.000000e-12");
    ASSERT_EQ(r.host.writes.size(), 1u);
    EXPECT_EQ(r.host.writes[0][0].column, DbColumn::BgFc);
}

TEST(InspectionSteps, InspectStopsAnAnalogMeasurementByTime) {
    Runner r;
    r.st.Settings["INSPECT"] = SectionDefaults("INSPECT", 2);
    for (int k = 2; k <= 5; ++k)
        r.st.Settings["INSPECT"].ints["Enable" + std::to_string(k)] = 0;
    r.host.analog = true;
    r.start(InspectActivity::Inspect);
    const int timer = 107;
    for (int i = 0; i < 50 && r.st.Of(InspectActivity::Inspect) != 70; ++i)
        r.steps.Tick(timer);
    ASSERT_TRUE(r.host.measuring);
    r.host.now += 9;
    r.steps.Tick(timer);
    EXPECT_TRUE(r.host.measuring);
    r.host.now += 1;
    r.steps.Tick(timer);
    EXPECT_FALSE(r.host.measuring);
}

TEST(InspectionSteps, MassRunsItsMeasurementAndAnUnknownKindEnds) {
    Runner r;
    r.host.filament = true;
    r.st.Settings["MASS"] = SectionDefaults("MASS", 2);
    r.st.Settings["MASS"].ints["RecipeNum"] = 130;
    r.start(InspectActivity::Mass);
    r.run(InspectActivity::Mass);
    EXPECT_EQ(r.states, (std::vector<int>{10, 30, 40, 41, 42, 50, 60, 70, 80}));
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"fil off", "conditions", "R1/R1", "fil on", "recipe 130", "start"}));
    Runner other;
    other.host.kind = 6;
    other.start(InspectActivity::Reso);
    other.run(InspectActivity::Reso);
    EXPECT_EQ(other.states, (std::vector<int>{10, 30}));
}

TEST(InspectionSettings, DefaultsSaveAndShare) {
    const std::string dir = testenv::makeTempDir("insset");
    const std::string path = dir + "/" + SettingsFileName(3);
    EXPECT_EQ(SettingsFileName(3), "Inspect3.INI");
    auto s = LoadSection(path, "SENS", 3);
    EXPECT_EQ(s.Text("Text6"), "_F1_SEM_500uA");
    EXPECT_EQ(s.Int("Enable6"), 1);
    EXPECT_EQ(s.Int("RecipeNum1"), -1);
    EXPECT_EQ(LoadSection(path, "INSPECT", 1).Int("AnalogMeasTime"), 10);
    EXPECT_EQ(LoadSection(path, "ZB", 1).Text("m/z"), "000");
    s.ints["RecipeNum1"] = 123;
    s.texts["Text1"] = "_mine";
    ASSERT_TRUE(SaveSection(path, "SENS", s));
    // Another sensor of the type reads what this one saved.
    const auto other = LoadSection(path, "SENS", 3);
    EXPECT_EQ(other.Int("RecipeNum1"), 123);
    EXPECT_EQ(other.Text("Text1"), "_mine");
}

}  // namespace
}  // namespace inspection
