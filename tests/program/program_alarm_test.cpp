// Partial-pressure alarms of a connected sensor in the program, against the
// simulated control unit: the unit's relay, the sensor window's E lamp, the
// PLC alarm word and the alarm log, in the order they are written; the
// clears of a Stop Output and of a measurement stop; the protection message;
// the first analog output board carrying the Trend value. On the shipped
// folder with the program's own alarm log: a Scan window closed with its
// relay on, a close after a sensor fault, a Scan stopped by the analyser
// protection on a mass past the 22 Trend rows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMdiSubWindow>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <unistd.h>

#include "acquisition/alarm_state.h"
#include "program/corvane_program.h"
#include "program/program_connect.h"
#include "program/program_services.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/analyzer_protect_dialog.h"
#include "mainframe/main_frame.h"
#include "plant/alarm_log.h"
#include "plant/alarm_log_writer.h"
#include "plant/analog_out.h"
#include "platform/ui/prompts.h"
#include "recipes/alarm_sets.h"
#include "resources/alarm_window_resources.h"
#include "sensorlink/connect/doc_handlers.h"
#include "sensorlink/sensor_link.h"
#include "sensorwindow/child_frame.h"
#include "tests/plant/fake_kavlet.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"

using sensorwindow::CChildFrame;
using sensorwindow::Lamp;

namespace {

constexpr int kAlarmWordAddress = 1000;   // Ch1's alarm word
constexpr int kTotalPressureAddress = 1100;

// One alarm-log call with what the other outputs showed at that moment.
struct LogLine {
    int row, level;
    bool on;
    int set;
    int plcWord;     // Ch1's PLC alarm word
    int errorLamp;   // the window's E lamp
    std::size_t relays;  // relay changes the unit had logged
};

class AlarmProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        fakeplc::reset();
        ASSERT_NO_FATAL_FAILURE(startProgram("alarms"));
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypeCount = 1;
        connecttest::MakeScanRecipe(app.Recipe(60), 0, 1, 100);
        connecttest::MakeTrendRecipe(app.Recipe(62), 0, {{28, 1}});
        useSensor(1, 0, 62);
        app.Sensor[1].SaveFolder = dir + "/data/";   // the automatic saves at the stops
        loopbackAddresses();
        startSim();
        ASSERT_TRUE(sim.running());
        services->SetAlarmLog(&log);
    }
    // The simulated unit on free ports (with the peak set so far).
    void startSim() {
        if (SimProgramFixture::startSim(1, 5) && peak)
            sim.withSensor(1, [&](sensorsim::SimSensor& s) { s.generator().peaks[28] = *peak; });
    }

    // Ch1 (m/z 28) at 2e-9 A, ten times that from reply `up` and back from
    // reply `down`; Error(Hi) at 1e-8 A, judged at every reading.
    void trendAlarm(int keepOutput, long up, long down) {
        recipes::RecipeRecord& r = app.Recipe(62);
        r.trendYAxisUnit = 0;
        r.pressureWarningActive = 1;
        r.judgmentCount = 1;
        r.keepOutput = keepOutput;
        r.singleAlarmSet.threshold[1][0][recipes::ErrorHigh] = 1e-8f;
        r.singleAlarmSet.enable[1][recipes::ErrorHigh] = 1;
        stepPeak(up, down);
    }
    void stepPeak(long up, long down) {
        peak.emplace();
        peak->current = 2e-9;
        peak->steps = {{up, 10.0}, {down, 1.0}};
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { s.generator().peaks[28] = *peak; });
    }
    // The PLC link open on the recording library, writing words directly
    // (the CC-Link layout), with Ch1's alarm word at kAlarmWordAddress.
    void openPlc() {
        plant::PlcAddressMap map;
        map.Sensor[0].SPAlarmAddress = kAlarmWordAddress;
        map.Sensor[0].TotalPressAddress = kTotalPressureAddress;
        services->Plc().SetAddressMap(map);
        app.CCLinkFlg = 1;
        services->Plc().OpenWithoutThreads(fakeplc::entries());
        // Opened here: the connect must not start the worker, whose start
        // would read the (absent) address file over this map a few seconds on.
        app.PlcWorkerStarted = 1;
    }
    void connect() {
        // Ports found free can be taken by another test before the network
        // binds them: then again on other ports.
        for (int tries = 0; tries < 3 && !window(); ++tries) {
            if (tries > 0) {
                if (services->Link().NetworkOpen())
                    services->Link().CloseSensorNetwork();
                sim.stop();
                startSim();
            }
            services->ConnectSensor(1);
        }
        ASSERT_NE(window(), nullptr);
        log.window = window();
        log.sim = &sim;
    }
    void startMeasuring() {
        CChildFrame* w = window();
        ASSERT_TRUE(switchOn(w));
        w->Sequencer().SwitchMeasurement(true);
        ASSERT_TRUE(waitFor([&] { return dataReplies() >= 2; }));
    }
    // Ch1 at 2e-9 A, stepped up from reply 1000; connected and measuring
    // until two records are in; `value` is the first record's Ch1.
    void measureFirstValue(float& value) {
        stepPeak(1000, 2000);
        ASSERT_NO_FATAL_FAILURE(connect());
        ASSERT_NO_FATAL_FAILURE(startMeasuring());
        CVarnixMVXDoc& d = window()->Document();
        ASSERT_TRUE(waitFor([&] { return d.RecordCount >= 2; }));
        value = d.Record(0)->Value(0);
    }
    std::vector<std::string> relays() { return relaysOf(sim); }
    static std::vector<std::string> relaysOf(sensorsim::SimEngine& sim) {
        std::vector<std::string> v;
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { v = s.state().relayLog; });
        return v;
    }

    // The alarm log: records each call with the state of the other outputs.
    struct RecordingLog final : plant::AlarmLogWriter {
        void WriteAlarmEvent(CVarnixMVXDoc&, int row, int level, bool on, float, int set) override {
            lines.push_back({row, level, on, set, fakeplc::word(kAlarmWordAddress),
                             window ? window->LampState(Lamp::PpError) : -1, sim ? relaysOf(*sim).size() : 0});
        }
        void WriteScanAlarmEvent(CVarnixMVXDoc&, int mass, int level, bool on) override {
            lines.push_back({mass, level, on, -1, fakeplc::word(scanWordAddress),
                             window ? window->LampState(Lamp::PpError) : -1, sim ? relaysOf(*sim).size() : 0});
        }
        void WriteGasAlarmEvent(CVarnixMVXDoc&, bool, const std::string&) override {}
        void WriteCalcAlarmEvent(CVarnixMVXDoc&, bool, const std::string&) override {}
        std::vector<LogLine> lines;
        int scanWordAddress = 0;
        CChildFrame* window = nullptr;
        sensorsim::SimEngine* sim = nullptr;
    };

    RecordingLog log;
    std::optional<sensorsim::Generator::Peak> peak;
};

// A reading above Error(Hi) writes the PLC word, then the log line, then
// switches the relay and lights the E lamp; the reading back below clears
// the word, logs " OK", then switches the relay off and the lamp out.
TEST_F(AlarmProgram, TrendChannelAboveErrorHighAndBack) {
    trendAlarm(0, 4, 9);
    ASSERT_NO_FATAL_FAILURE(connect());
    openPlc();
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    ASSERT_TRUE(waitFor([&] { return relays().size() >= 2; })) << ::testing::PrintToString(relays());
    EXPECT_EQ(relays(), (std::vector<std::string>{"E1", "E0"}));
    ASSERT_EQ(log.lines.size(), 2u);
    const LogLine& up = log.lines[0];
    EXPECT_EQ(up.row, 1);
    EXPECT_EQ(up.level, recipes::ErrorHigh);
    EXPECT_TRUE(up.on);
    EXPECT_EQ(up.set, 0);
    EXPECT_EQ(up.plcWord, 1 << 3) << "the word is written before the log line";
    EXPECT_EQ(up.relays, 0u) << "the relay follows the log line";
    EXPECT_EQ(up.errorLamp, 0);
    const LogLine& back = log.lines[1];
    EXPECT_FALSE(back.on);
    EXPECT_EQ(back.plcWord, 0);
    EXPECT_EQ(back.relays, 1u);
    EXPECT_EQ(back.errorLamp, 1) << "the lamp was lit between the two readings";
    EXPECT_EQ(window()->LampState(Lamp::PpError), 0);
}

// With Keep output the relay and lamp stay on after the reading returns; a
// lamp panel's Stop Output switches relay and lamp off first, then the word
// and the "Error Clear" line with its reason.
TEST_F(AlarmProgram, KeepOutputHoldsUntilStopOutput) {
    trendAlarm(1, 3, 6);
    ASSERT_NO_FATAL_FAILURE(connect());
    openPlc();
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    ASSERT_TRUE(waitFor([&] { return dataReplies() >= 9; }));
    EXPECT_EQ(relays(), (std::vector<std::string>{"E1"}));
    EXPECT_EQ(window()->LampState(Lamp::PpError), 1);
    EXPECT_EQ(fakeplc::word(kAlarmWordAddress), 1 << 3);
    const std::size_t before = log.lines.size();
    services->Documents().StopOutput(1, 1, false);
    EXPECT_EQ(relays(), (std::vector<std::string>{"E1", "E0"}));
    ASSERT_EQ(log.lines.size(), before + 1);
    const LogLine& clear = log.lines.back();
    EXPECT_EQ(clear.row, -1);
    EXPECT_EQ(clear.level, 4);   // Stop Output
    EXPECT_EQ(clear.relays, 2u);
    EXPECT_EQ(clear.errorLamp, 0);
    EXPECT_EQ(clear.plcWord, 0);
    // The request keeps the error from being raised again.
    EXPECT_EQ(acq::Alarms(window()->Document()).ErrorStopRequest, 1);
}

// The sensor window's measurement stop switches a held alarm off.
TEST_F(AlarmProgram, MeasurementStopClearsTheAlarms) {
    trendAlarm(1, 2, 1000);
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    ASSERT_TRUE(waitFor([&] { return relays().size() == 1; }));
    window()->Sequencer().SwitchMeasurement(false);
    ASSERT_TRUE(waitFor([&] { return relays().size() == 2; }));
    EXPECT_EQ(relays().back(), "E0");
    EXPECT_EQ(window()->LampState(Lamp::PpError), 0);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().row, -3);
    EXPECT_EQ(log.lines.back().level, 0);   // Mes. Stop
    EXPECT_EQ(acq::Alarms(window()->Document()).Sets[acq::SingleSet].errorOutput(), 0);
}

// The stop leaves no measured value standing in the plant's words.
TEST_F(AlarmProgram, MeasurementStopZeroesThePlcValueWords) {
    trendAlarm(0, 1000, 2000);
    openPlc();
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    fakeplc::setWord(kTotalPressureAddress, 7);
    window()->Sequencer().SwitchMeasurement(false);
    ASSERT_TRUE(waitFor([&] { return !window()->Document().MeasuringFlag.load(); }));
    EXPECT_TRUE(waitFor([&] { return fakeplc::word(kTotalPressureAddress) == 0; }));
}

// A Scan mass above its threshold: log line, relay and lamp the same way.
TEST_F(AlarmProgram, ScanMassAboveItsThresholdAndBack) {
    recipes::RecipeRecord& r = app.Recipe(60);
    r.yAxisUnit = 0;
    r.pressureWarningActive = 1;
    r.scanAlarmSet.judgmentCount = 1;
    r.scanAlarmSet.threshold[28][0][recipes::ErrorHigh] = 1e-8f;
    r.scanAlarmSet.enable[28][recipes::ErrorHigh] = 1;
    app.Sensor[1].RecipeNo[0] = 60;
    stepPeak(3, 6);
    ASSERT_NO_FATAL_FAILURE(connect());
    // Scan alarm words: mass 28 of a scan from mass 1 is the 28th word.
    openPlc();
    app.ScanModePLCEnableFlag = 1;
    app.ScanModeAlarmPLCEnableFlag = 1;
    app.ScanModePLC_ChannelMax = 100;
    log.scanWordAddress = kAlarmWordAddress + 27;
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    ASSERT_TRUE(waitFor([&] { return relays().size() >= 2; })) << ::testing::PrintToString(relays());
    EXPECT_EQ(relays(), (std::vector<std::string>{"E1", "E0"}));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].row, 28);
    EXPECT_TRUE(log.lines[0].on);
    EXPECT_EQ(log.lines[0].relays, 0u);
    EXPECT_EQ(log.lines[0].plcWord, 1 << 3) << "the word is written before the log line";
    EXPECT_EQ(log.lines[1].errorLamp, 1);
    EXPECT_FALSE(log.lines[1].on);
    EXPECT_EQ(log.lines[1].plcWord, 0);
    EXPECT_EQ(window()->LampState(Lamp::PpError), 0);
}

// Closing a live window shuts the sensor off: a held alarm is cleared with
// the reason " (Sensor Shutoff)".
TEST_F(AlarmProgram, ClosingTheWindowClearsAHeldAlarm) {
    trendAlarm(1, 2, 1000);
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    ASSERT_TRUE(waitFor([&] { return relays().size() == 1; }));
    for (int i = 0; i < 3; ++i)
        prompts.PushAnswer(plat::ui::IDNO);
    QMdiSubWindow* sub = window()->SubWindow();
    log.window = nullptr;
    sub->close();
    ASSERT_TRUE(waitFor([&] { return relays().size() == 2; }));
    EXPECT_EQ(relays().back(), "E0");
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().row, -3);
    EXPECT_EQ(log.lines.back().level, 1);
}

// The protection message goes to the window factory, one per sensor, as a
// child of the sensor window; without a factory nothing is shown.
TEST_F(AlarmProgram, ProtectionMessageThroughTheWindowFactory) {
    ASSERT_NO_FATAL_FAILURE(connect());
    startup::ProgramAlarmOutputs& out = services->Documents().Alarms();
    services->Documents().SetWindows(nullptr);   // the program's own factory aside
    out.showProtectMessage(1, 0x5, 0);
    EXPECT_EQ(out.ProtectMessage(1), nullptr);
    out.closeProtectMessage(1);

    struct Factory final : mf::WindowFactory {
        QWidget* CreateProtectMessage(QWidget* parent, int sensor, std::uint32_t mask, int reason) override {
            seen.push_back({sensor, int(mask), reason});
            return new QWidget(parent, Qt::Tool);
        }
        std::vector<std::array<int, 3>> seen;
    } factory;
    services->Documents().SetWindows(&factory);
    out.showProtectMessage(1, 0x5, 0);
    QPointer<QWidget> first = out.ProtectMessage(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), window());
    out.showProtectMessage(1, 0x1, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "a new message replaces the one shown";
    ASSERT_NE(out.ProtectMessage(1), nullptr);
    EXPECT_EQ(factory.seen, (std::vector<std::array<int, 3>>{{1, 5, 0}, {1, 1, 1}}));
    out.closeProtectMessage(1);
    EXPECT_EQ(out.ProtectMessage(1), nullptr);
    out.showProtectMessage(7, 0x1, 0);   // no window for sensor 7
    EXPECT_EQ(out.ProtectMessage(7), nullptr);
    services->Documents().SetWindows(services->Windows());
}

// Channels 44, 18, off, 28, 40: the unit answers by ascending mass (18, 28,
// 40, 44), and the analyser protection integrates each protected mass's own
// current, the one its channel records.
TEST_F(AlarmProgram, ProtectionDoseOfEachMassFromItsOwnCurrent) {
    connecttest::MakeTrendRecipe(app.Recipe(62), 0, {{44, 1}, {18, 1}, {2, 0}, {28, 1}, {40, 1}});
    app.Recipe(62).trendYAxisUnit = 0;   // ion current: the records hold the currents
    app.Sensor[1].AnaPipeProtectTrend = 1;
    ASSERT_NO_FATAL_FAILURE(connect());
    CVarnixMVXDoc& d = window()->Document();
    const int masses[4] = {44, 18, 28, 40};
    for (doc::ImAiRow& row : d.ImAiTable) row = {};
    for (int e = 0; e < 4; ++e) d.ImAiTable[e].Mass = masses[e];
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    ASSERT_TRUE(waitFor([&] { return d.RecordCount >= 4; }));
    window()->Sequencer().SwitchMeasurement(false);
    ASSERT_TRUE(waitFor([&] { return app.Link[1].Measuring.load() == 0; }));
    // The record's values in channel order: 44, 18, 28, 40.
    for (int e = 0; e < 4; ++e) {
        double dose = 0;
        for (int i = 1; i < d.RecordCount; ++i) {
            const CMVXData* a = d.Record(i - 1);
            const CMVXData* b = d.Record(i);
            dose += (b->ElapsedSeconds - a->ElapsedSeconds) * (double(a->Value(e)) + double(b->Value(e))) * 0.5;
        }
        ASSERT_GT(dose, 0.0) << masses[e];
        EXPECT_NEAR(d.ImAiTable[e].MeasurementIntegral, dose, dose * 0.02) << "m/z " << masses[e];
    }
}

// The first analog output board carries Ch1 on output channel 2 at 1 V per
// 1e-8 A while the Trend measurement runs, and 0 V after its stop.
TEST_F(AlarmProgram, TrendValueReachesTheAnalogBoard) {
    app.AnaOutFlag = 1;
    std::snprintf(app.DeviceName, sizeof app.DeviceName, "AIOT%d", int(::getpid() % 100000));
    AnalogOutputAssignment& a = app.AnaOut[1];
    a.OutFlag = 1;
    a.OutCHNo = 2;
    a.OutMassNo = 28;
    a.OutRange = -8;
    app.AnaOutChannelRange[2] = -8;
    const std::string folder = plant::FolderAioLibrary::DefaultFolder(app.DeviceName);
    std::filesystem::create_directories(folder);   // the board is present
    services->OpenAnalogOut();
    ASSERT_TRUE(services->Boards().Ver1().IsOpen());
    float value = 0;
    ASSERT_NO_FATAL_FAILURE(measureFirstValue(value));
    const long expected = plant::VoltsToCode(value / 1e-8f, plant::kModelDa16);
    EXPECT_NEAR(value, 2e-9f, 1e-12f);
    EXPECT_EQ(plant::FolderAioLibrary::ReadOutputs(folder)[1], expected);
    EXPECT_EQ(plant::FolderAioLibrary::ReadOutputs(folder)[0], -1) << "only the assigned channel is written";
    window()->Sequencer().SwitchMeasurement(false);
    ASSERT_TRUE(waitFor([&] { return app.Link[1].Measuring.load() == 0; }));
    EXPECT_TRUE(waitFor([&] { return plant::FolderAioLibrary::ReadOutputs(folder)[1] == 32768; }));
    // Closing the sensor's window drives its channel to 0 V as well.
    services->Boards().Ver1().OutputVoltage(5.0f, 2);
    ASSERT_NE(plant::FolderAioLibrary::ReadOutputs(folder)[1], 32768);
    for (int i = 0; i < 3; ++i)
        prompts.PushAnswer(plat::ui::IDNO);
    window()->SubWindow()->close();
    EXPECT_TRUE(waitFor([&] { return plant::FolderAioLibrary::ReadOutputs(folder)[1] == 32768; }));
}

// The Ver.2 board: sensor 1's Ch1 on board channel 0 at 1 V per decade,
// the status level on channel 4 and the "during the measurement" output
// while the Trend measurement runs; the stop brings level 3 and 0 V.
TEST_F(AlarmProgram, TrendValueReachesTheVer2Board) {
    app.AnaOut2Flag = 1;
    std::snprintf(app.DeviceName, sizeof app.DeviceName, "AIOV%d", int(::getpid() % 100000));
    app.AnaOut2Ch[1].OutFlag = 1;
    app.AnaOut2Ch[1].OutMassNo = 28;
    app.SignalStatic = 1;
    app.SignalError = 1;
    const std::string folder = plant::FolderAioLibrary::DefaultFolder(app.DeviceName);
    std::filesystem::create_directories(folder);   // the board is present
    ASSERT_TRUE(services->OpenAnalogOut2());
    app.AnalogOut2Ready = 1;
    float value = 0;
    ASSERT_NO_FATAL_FAILURE(measureFirstValue(value));
    auto code = [](float volts) { return plant::VoltsToCode(volts, plant::kModelDa16); };
    auto ao = [&] { return plant::FolderAioLibrary::ReadOutputs(folder); };
    EXPECT_EQ(ao()[0], code(float(std::log10(double(value)) + 15.0)));
    EXPECT_EQ(ao()[4], code(4.0f));
    EXPECT_EQ(plant::FolderAioLibrary::ReadDigitalOutputs(folder), (std::array<int, 2>{1, 0}));
    window()->Sequencer().SwitchMeasurement(false);
    ASSERT_TRUE(waitFor([&] { return app.Link[1].Measuring.load() == 0; }));
    EXPECT_TRUE(waitFor([&] { return ao()[0] == code(0.0f); }));
    EXPECT_EQ(ao()[4], code(3.0f));
    EXPECT_EQ(plant::FolderAioLibrary::ReadDigitalOutputs(folder), (std::array<int, 2>{0, 0}));
    // The end of the program leaves the status level at 0 V too.
    services->ZeroAnalogOut2();
    EXPECT_EQ(ao()[4], code(0.0f));
}

// The program on the shipped folder with the alarm log its start-up makes,
// sensor 1 on the shipped TVL100M Scan recipe against the simulated unit.
class ShippedAlarmLog : public testsupport::SimProgramFixture {
protected:
    static constexpr int kShippedScan = 60;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(useShippedFolder("alarm-log"));
        app.LoadGasNames();
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir));
        program->createLogs();
        ASSERT_NE(services->AlarmLog(), nullptr);
        useSensor(1, 0, kShippedScan);
    }
    void startMeasuring() {
        CChildFrame* w = window();
        ASSERT_TRUE(switchOn(w));
        w->Sequencer().SwitchMeasurement(true);
        ASSERT_TRUE(waitFor([&] { return w->Document().RecordCount >= 1; }));
    }
    // Closes sensor 1's window, keeping no data.
    void closeWindow() {
        for (int i = 0; i < 3; ++i)
            prompts.PushAnswer(plat::ui::IDNO);
        window()->SubWindow()->close();
        ASSERT_TRUE(waitFor([&] { return app.Link[1].Connected.load() == 0; }));
    }
    // The relay changes the unit logged.
    std::vector<std::string> relays() {
        std::vector<std::string> v;
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { v = s.state().relayLog; });
        return v;
    }
    // The lines of today's log file, without its header.
    std::vector<std::string> logLines() {
        std::ifstream f(services->AlarmLog()->CurrentFile(), std::ios::binary);
        std::vector<std::string> out;
        std::string s;
        std::getline(f, s);
        while (std::getline(f, s)) {
            if (!s.empty() && s.back() == '\r')
                s.pop_back();
            out.push_back(s);
        }
        return out;
    }
    static bool endsWith(const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }
};

// The Scan's relay is on when its window closes: the unit gets "E0" and the
// log says why the alarm ended.
TEST_F(ShippedAlarmLog, ClosingAScanWindowSwitchesItsRelayOff) {
    recipes::RecipeRecord& r = app.Recipe(kShippedScan);
    r.pressureWarningActive = 1;
    r.scanAlarmSet.judgmentCount = 1;
    // m/z 28's Error(Low) holds at any value.
    for (auto& quantity : r.scanAlarmSet.threshold[28])
        quantity[recipes::ErrorLow] = 1e30f;
    r.scanAlarmSet.enable[28][recipes::ErrorLow] = 1;
    ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    ASSERT_TRUE(waitFor([&] { return relays().size() == 1; }));
    ASSERT_EQ(relays().front(), "E1");
    ASSERT_NO_FATAL_FAILURE(closeWindow());
    EXPECT_EQ(relays(), (std::vector<std::string>{"E1", "E0"}));
    const std::vector<std::string> lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(endsWith(lines.back(), "Error & Warning Clear (Sensor Shutoff)")) << lines.back();
}

// A filament fault stopped the sensor and raised its status bit; the close
// clears the status bits because the sensor shuts off.
TEST_F(ShippedAlarmLog, ClosingAfterASensorFaultLogsTheSensorShutoff) {
    ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().faultsWhenOn = 0x10; });
    ASSERT_TRUE(waitFor([&] { return window()->ErrorReportWindow() != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(closeWindow());
    const std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(endsWith(lines[lines.size() - 2], "Filament Error")) << lines[lines.size() - 2];
    EXPECT_TRUE(endsWith(lines.back(), "GOF/HUX Alarm Clear (Sensor Shutoff)")) << lines.back();
}

// The analyser protection of m/z 28, the 28th mass of the Scan: its current
// warning and its dose stop each write their line.
TEST_F(ShippedAlarmLog, ScanProtectionStopPastTheTrendRowsIsLogged) {
    ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
    ASSERT_EQ(app.Recipe(kShippedScan).scanFirstMass, 1);
    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<CDlgAnaPipeProtect&>(q);
        d.LvSetItemText(res::IDC_PROTECT_LIST, 0, 1, "28");
        d.LvSetItemText(res::IDC_PROTECT_LIST, 0, 3, "1e-20");
        d.LvSetItemText(res::IDC_PROTECT_LIST, 0, 4, "1e-20");
        d.LvSetItemText(res::IDC_PROTECT_LIST, 0, 5, "1e-20");
        for (int id : {res::IDC_PROTECT_SCAN, res::IDC_PROTECT_WARNING, res::IDC_PROTECT_OFF})
            d.CheckDlgButton(id, 1);
        d.OnOK();
        return plat::ui::IDOK;
    });
    ASSERT_TRUE(program->Frame()->ExecuteCommand(sensorconnect::kCmdAnalyzerProtect));
    ASSERT_NO_FATAL_FAILURE(startMeasuring());
    CVarnixMVXDoc& d = window()->Document();
    ASSERT_TRUE(waitFor([&] { return app.Link[1].Measuring.load() == 0 && !d.MeasuringFlag.load(); }));
    bool warning = false, integral = false;
    for (const std::string& line : logLines()) {
        const bool mass28 = line.find("  CH28  28(") != std::string::npos;
        warning = warning || (mass28 && endsWith(line, "Current Ion Warning Value"));
        integral = integral || (mass28 && endsWith(line, "Integral Value"));
    }
    EXPECT_TRUE(warning) << ::testing::PrintToString(logLines());
    EXPECT_TRUE(integral) << ::testing::PrintToString(logLines());
}

}  // namespace

namespace {

// A recipe applied to a document: its lamps show the outputs the alarm state
// has on, or, with the recipe's outputs off, the state is cleared.
TEST(RecipeAlarmOutputs, ShowOrClearTheState) {
    CVarnixMVXDoc d;
    acq::AlarmStates& st = acq::Alarms(d);
    d.AppliedRecipe.mode = recipes::ModeTrend;
    st.Sets[acq::SingleSet].errorOutput() = 1;
    st.Sets[acq::SingleSet].state[1][recipes::ErrorHigh] = 1;
    st.Scan.warningOutput() = 1;
    EXPECT_EQ(startup::ProgramSensorServices::RecipeAlarmOutputs(d, true), 1);
    d.AppliedRecipe.mode = recipes::ModeScan;
    EXPECT_EQ(startup::ProgramSensorServices::RecipeAlarmOutputs(d, true), 2);
    EXPECT_EQ(startup::ProgramSensorServices::RecipeAlarmOutputs(d, false), 0);
    EXPECT_EQ(st.Sets[acq::SingleSet].errorOutput(), 0);
    EXPECT_EQ(st.Sets[acq::SingleSet].state[1][recipes::ErrorHigh], 0);
    EXPECT_EQ(st.Scan.warningOutput(), 0);
    EXPECT_EQ(startup::ProgramSensorServices::RecipeAlarmOutputs(d, true), 0);
}

}  // namespace
