// The automatic mass-number calibration run, step by step, against a
// recording window: its log lines, the noise and peak windows at the edges
// of the mass axis, the range error and the ends without a download.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "calibration/mass_calibration.h"
#include "document/varnix_doc.h"
#include "recipes/recipe_record.h"
#include "tests/support/test_env.h"

namespace {

using namespace calib;

class FakeHost final : public MassCalibrationHost {
public:
    explicit FakeHost(CVarnixMVXDoc& d) : doc(d) {}
    bool SendSensorConditions() override {
        calls.push_back("conditions");
        return conditionsTaken;
    }
    bool SendTotalPressureSettings() override {
        calls.push_back("tp");
        return tpTaken;
    }
    void RefreshViews() override {}
    bool FilamentOn() override { return filamentOn; }
    void SwitchFilamentOn() override {
        calls.push_back("filament");
        filamentOn = switchTakes;
    }
    bool SwitchingOn() override { return false; }
    void RestFilament() override { calls.push_back("rest filament"); }
    bool MeasureCheckEnabled() override { return true; }
    // The start as the window makes it: acknowledged, or given up at once
    // (nothing asked of the unit).
    void StartMeasurement() override {
        calls.push_back("start");
        doc.StartRequestFlag = startTakes ? 1 : 0;
        doc.MeasuringFlag = startTakes ? 1 : 0;
    }
    // Mass m at point 20m - 10, linear between (the unit's shipped scale),
    // over `points` points.
    void BuildMassAxis(float* axis, int capacity, int& count) override {
        for (int i = 0; i < points && i < capacity; ++i)
            axis[i] = float((i + 10) / 20.0);
        count = points;
    }
    void RedrawAnalogGraph() override {}
    void ReportRangeOver(const std::string& text) override {
        calls.push_back("bit11 on");
        calls.push_back("box " + text);
        calls.push_back("bit11 off");
    }
    void SendCalibrationData() override { calls.push_back("send"); }
    void ArmTimer(int ms) override { armed = ms; }
    void KillTimer() override { armed = 0; }
    bool PlantOwnsUnit() override { return remote; }
    void StopMeasurement() override {
        calls.push_back("stop");
        doc.MeasuringFlag = 0;
    }
    std::string LogPath() override { return logPath; }
    bool TakeUnit() override {
        if (!unitFree)
            return false;
        holds = true;
        return true;
    }
    void GiveUnitBack() override { holds = false; }

    CVarnixMVXDoc& doc;
    bool unitFree = true, holds = false;
    std::vector<std::string> calls;
    int armed = 0;
    int points = 1000;
    bool filamentOn = false, switchTakes = true, startTakes = true, remote = false, conditionsTaken = true, tpTaken = true;
    std::string logPath;
};

class MassCalibrationRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        doc.CurrentSweep.assign(8192, 1e-13f);
        doc.SensorTypeCopy.minMass = 1;
        doc.SensorTypeCopy.maxMass = 50;
        doc.MeasurementMode = recipes::ModeAnalog;
        doc.AppliedRecipe.analogFirstMass = 1;
        doc.AppliedRecipe.analogLastMass = 50;
        host.logPath = testenv::makeTempDir("masscalibrun") + "/AutoMassCalib_01.log";
    }
    // Runs from the start through three sweeps, then to the end.
    void runWith(std::vector<int> masses, int sweeps = 3) {
        MassSelection sel{};
        for (int m : masses)
            sel[std::size_t(m - 1)] = 1;
        EXPECT_TRUE(run.Start(sel));
        EXPECT_TRUE(host.holds);
        for (int i = 0; i < 200 && run.Step != 0; ++i) {
            if (run.Step == 50) {
                run.Sweeps = sweeps;
                doc.MeasuringFlag = 0;
                doc.StartRequestFlag = 0;
                run.RunEnded("measurement stopped", true);
            }
            run.Tick();
        }
    }
    void peak(int at, float value) { doc.CurrentSweep[std::size_t(at)] = value; }
    std::string log() {
        std::ifstream f(host.logPath, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    bool called(const std::string& c) { return std::find(host.calls.begin(), host.calls.end(), c) != host.calls.end(); }

    CVarnixMVXDoc doc;
    FakeHost host{doc};
    MassCalibrationRun run{doc, host};
};

TEST_F(MassCalibrationRunTest, MovedAndWeakPeaksWithTheirLogLines) {
    peak(552, 1e-9f);   // mass 28 two points up
    peak(350, 5e-13f);  // mass 18: under ten times the noise
    runWith({18, 28});
    EXPECT_TRUE(called("send"));
    EXPECT_EQ(doc.CalibrationTable[28].PointDac, 552);
    EXPECT_EQ(doc.CalibrationTable[18].PointFlag, 1);
    EXPECT_EQ(doc.CalibrationTable[18].PointDac, 350);
    EXPECT_EQ(doc.CalibrationPointCount, 1);
    // Exponents with three digits, as the log has always been written.
    EXPECT_EQ(log(),
              "NoizeLevel(amu10ave) 1.000000e-013\n"
              "amu=18 DAC=350-->350 5.000000e-013\n"
              "amu_xx_max(5.000000e-013) / amu_10_ave(1.000000e-013) <= 10  DAC=350\n"
              "amu=28 DAC=550-->552 1.000000e-009\n");
}

// A switch that leaves the filament dark ends the run before it measures.
TEST_F(MassCalibrationRunTest, FilamentThatStaysOffEndsTheRunUnmeasured) {
    host.switchTakes = false;
    peak(552, 1e-9f);
    runWith({18, 28});
    EXPECT_EQ(run.Step, 0);
    // The FIL the switch checked goes off again with the run.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"conditions", "tp", "filament", "rest filament"}));
    EXPECT_EQ(log(), "Filament is not on: calibration stopped\n");
}

// Conditions the unit refused (the T.P. interlock and setpoint among them)
// end the run before the filament or a sweep.
TEST_F(MassCalibrationRunTest, RefusedConditionsEndTheRunUnmeasured) {
    struct Case {
        const char* name;
        bool conditions, tp;
        std::vector<std::string> calls;
    };
    for (const Case& c : {Case{"conditions", false, true, {"conditions"}},
                          Case{"T.P. settings", true, false, {"conditions", "tp"}}}) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        host.conditionsTaken = c.conditions;
        host.tpTaken = c.tp;
        peak(552, 1e-9f);
        runWith({18, 28});
        EXPECT_EQ(run.Step, 0);
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_EQ(log(), "Conditions refused: calibration stopped\n");
    }
}

TEST_F(MassCalibrationRunTest, PeakOnEitherEdgeIsARangeError) {
    for (int edge : {-5, 5}) {
        SCOPED_TRACE(edge);
        doc.CurrentSweep.assign(8192, 1e-13f);
        host.calls.clear();
        peak(550 + edge, 1e-9f);
        runWith({28});
        EXPECT_FALSE(called("send"));
        EXPECT_TRUE(called(edge < 0 ? "box Range Over. amu=550 amu(max)=545" : "box Range Over. amu=550 amu(max)=555"));
        EXPECT_TRUE(called("bit11 off"));
        EXPECT_EQ(log(), "NoizeLevel(amu10ave) 1.000000e-013\n"
                         "amu=28 DAC=550-->" + std::to_string(550 + edge) + " 1.000000e-009\n" +
                         (edge < 0 ? "Range Over - \n" : "Range Over + \n"));
    }
}

TEST_F(MassCalibrationRunTest, WindowsStayInsideTheAxis) {
    // The axis ends 3 points after mass 50: the peak search is cut there and
    // a peak on the cut edge is a range error.
    host.points = 993;
    peak(992, 1e-9f);
    runWith({50});
    EXPECT_FALSE(called("send"));
    EXPECT_NE(log().find("Range Over + \n"), std::string::npos);
}

TEST_F(MassCalibrationRunTest, NoPointAtMassTenEndsWithoutSending) {
    host.points = 150;  // masses up to 7.5
    runWith({5});
    EXPECT_FALSE(called("send"));
    EXPECT_EQ(log(), "No point at amu=10: calibration stopped\n");
}

TEST_F(MassCalibrationRunTest, MassWithoutAxisPointIsLeftUncalibrated) {
    host.points = 600;  // masses up to 30.5
    runWith({40});
    EXPECT_TRUE(called("send"));
    EXPECT_EQ(doc.CalibrationTable[40].PointFlag, 0);
    EXPECT_NE(log().find("amu=40 no point on the mass axis\n"), std::string::npos);
}

TEST_F(MassCalibrationRunTest, WindowWithoutSignalHasNoUsablePeak) {
    doc.CurrentSweep.assign(8192, 0.0f);
    runWith({28});
    EXPECT_EQ(doc.CalibrationTable[28].PointDac, 550);
    EXPECT_EQ(doc.CalibrationPointCount, 0);
}

TEST_F(MassCalibrationRunTest, StoppedAfterTwoSweepsSendsNothing) {
    doc.CalibrationTable[28].PointFlag = 1;
    runWith({28}, 2);
    EXPECT_FALSE(called("send"));
    EXPECT_EQ(doc.CalibrationTable[28].PointFlag, 0);  // cleared at the start
    EXPECT_EQ(run.Step, 0);
}

// Every interruption ends the run once, with its log line, wherever it
// comes: the run never waits for a start that will not come, and a later
// measurement of the operator's is never counted nor followed by a table.
TEST_F(MassCalibrationRunTest, InterruptionsEndTheRunWithTheirLogLine) {
    struct Case {
        const char* name;
        int atStep;
        std::function<void(FakeHost&, CVarnixMVXDoc&, MassCalibrationRun&)> interrupt;
        const char* line;
    };
    const Case cases[] = {
        {"start given up", 40, [](FakeHost& h, CVarnixMVXDoc&, MassCalibrationRun&) { h.startTakes = false; },
         nullptr},
        {"refusal reported", 45,
         [](FakeHost&, CVarnixMVXDoc& d, MassCalibrationRun& r) {
             d.StartRequestFlag = 0;
             r.RunEnded("start refused or aborted", false);
         },
         "start refused or aborted: calibration stopped\n"},
        {"link fails while measuring", 50,
         [](FakeHost&, CVarnixMVXDoc& d, MassCalibrationRun& r) {
             d.MeasuringFlag = 0;
             r.RunEnded("communication error", false);
         },
         "communication error: calibration stopped\n"},
        {"link fails while waiting", 30,
         [](FakeHost&, CVarnixMVXDoc&, MassCalibrationRun& r) { r.RunEnded("communication error", false); },
         "communication error: calibration stopped\n"},
        {"filament off while measuring", 50,
         [](FakeHost& h, CVarnixMVXDoc&, MassCalibrationRun&) { h.filamentOn = false; },
         "Filament is not on: calibration stopped\n"},
        {"recipe changed", 30,
         [](FakeHost&, CVarnixMVXDoc& d, MassCalibrationRun&) { d.MeasurementMode = recipes::ModeScan; },
         "Recipe changed: calibration stopped\n"},
        {"Remote", 45, [](FakeHost& h, CVarnixMVXDoc&, MassCalibrationRun&) { h.remote = true; },
         "Remote: calibration stopped\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.MeasuringFlag = 0;
        doc.StartRequestFlag = 0;
        SetUp();
        host.calls.clear();
        host.startTakes = true;
        host.remote = false;
        peak(552, 1e-9f);
        MassSelection sel{};
        sel[27] = 1;
        ASSERT_TRUE(run.Start(sel));
        bool interrupted = false;
        for (int i = 0; i < 50 && run.Step != 0; ++i) {
            if (!interrupted && run.Step == c.atStep) {
                interrupted = true;
                c.interrupt(host, doc, run);
            }
            run.Tick();
        }
        EXPECT_TRUE(interrupted);
        EXPECT_EQ(run.Step, 0);
        EXPECT_EQ(host.armed, 0);
        EXPECT_FALSE(host.holds) << "the run has ended and still holds the unit";
        const std::string text = log();
        EXPECT_NE(text.find(c.line ? c.line : "Start refused or aborted: calibration stopped\n"), std::string::npos)
            << text;
        // The operator's own Analog run afterwards: three sweeps and more,
        // nothing stops it, no table.
        doc.StartRequestFlag = 1;
        doc.MeasuringFlag = 1;
        run.RunEnded("measurement stopped", true);
        for (int i = 0; i < 10; ++i)
            run.Tick();
        EXPECT_EQ(run.Step, 0);
        EXPECT_EQ(run.Sweeps, 0);
        EXPECT_FALSE(called("send"));
        EXPECT_EQ(log(), text);
    }
}

// The run holds the unit from its start to its end, whichever end that is:
// it does not begin while another step has the unit, and a second start
// while it runs leaves it as it is.
TEST_F(MassCalibrationRunTest, HoldsTheUnitFromItsStartToEachEnd) {
    MassSelection sel{};
    sel[27] = 1;
    host.unitFree = false;
    EXPECT_FALSE(run.Start(sel));
    EXPECT_EQ(run.Step, 0);
    EXPECT_EQ(host.armed, 0);

    host.unitFree = true;
    ASSERT_TRUE(run.Start(sel));
    run.Tick();
    run.Tick();
    ASSERT_EQ(run.Step, 30);
    EXPECT_FALSE(run.Start(MassSelection{}));
    EXPECT_EQ(run.Step, 30);
    EXPECT_EQ(run.Selection[27], 1);

    struct End {
        const char* name;
        int shift;   // of the m/z 28 peak: 5 is the range error
    };
    for (const End e : {End{"its own end", 2}, End{"the range error", 5}}) {
        SCOPED_TRACE(e.name);
        run.End("reset");
        SetUp();
        peak(550 + e.shift, 1e-9f);
        runWith({28});
        EXPECT_EQ(run.Step, 0);
        EXPECT_FALSE(host.holds);
    }
}

TEST_F(MassCalibrationRunTest, NoMassChosenSendsTheClearedTable) {
    runWith({});
    EXPECT_TRUE(called("send"));
    EXPECT_EQ(host.calls.front(), "conditions");
}

}  // namespace
