// What the analog output boards show through the program's own callers: the
// boards opened by the start-up step from the settings files, one simulated
// board (both options share it) read back from its "ao" and "do" files, and
// a sensor driven from the program's menus and windows against its
// simulated unit.
//
// The table walks one life of a sensor (start-up, a failed and a good
// connect, the filament, measurements, a change to Remote operation, a
// sensor error, the window's close and the program's end) for sensor 1 and
// sensor 2, in Trend and Scan, with the board present and absent, in both
// polarities. Before each event every output gets a mark, so each row shows
// exactly what that event wrote.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <unistd.h>

#include "acquisition/acq_env.h"
#include "app/varnix_app.h"
#include "document/mvx_data.h"
#include "document/varnix_doc.h"
#include "plant/analog_out.h"
#include "platform/ui/prompts.h"
#include "program/program_services.h"
#include "program/startup_sequence.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/local_remote.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_env.h"
#include "tools/sensorsim/sim_engine.h"

using sensorwindow::CChildFrame;

namespace {

constexpr int kTrendRecipe = 62, kScanRecipe = 60;
// The first board's output channel 2 (board channel 1), on a 1e-9 decade:
// 1 V at 1e-9. The Ver.2 board: CH1 (board channel 0) m/z 28 and CH4
// (board channel 3) m/z 40; CH2 and CH3 off.
constexpr int kVer1Channel = 2, kVer1Range = -9;
// The simulated unit's air: m/z 28 at 5e-9 A, m/z 40 at 6e-11 A.
const float kVer1Volts = 5.0f;
const float kLog28 = float(std::log10(5e-9) + 15.0), kLog40 = float(std::log10(6e-11) + 15.0);
// The mark every output gets before an event: a voltage and a digital
// value no caller writes.
constexpr float kMarkVolts = 7.5f;
constexpr int kMarkBit = 2;

long code(float volts) { return plant::VoltsToCode(volts, plant::kModelDa16); }

enum class Event {
    StartUp,
    ConnectFailed,
    Connect,
    FilamentOn,
    FilamentOff,
    MeasureStart,
    MeasureStop,
    RemoteMode,
    SensorError,
    WindowClose,
    ProgramEnd
};

const char* nameOf(Event e) {
    switch (e) {
    case Event::StartUp: return "start-up";
    case Event::ConnectFailed: return "failed connect";
    case Event::Connect: return "connect";
    case Event::FilamentOn: return "filament on";
    case Event::FilamentOff: return "filament off";
    case Event::MeasureStart: return "measurement start";
    case Event::MeasureStop: return "measurement stop";
    case Event::RemoteMode: return "Remote operation while measuring";
    case Event::SensorError: return "sensor error";
    case Event::WindowClose: return "window closed";
    default: return "program end";
    }
}

// One output after an event: the mark left alone, never written at all, or
// at a voltage.
struct Out {
    enum Kind { Mark, Never, Volts } kind = Mark;
    float volts = 0;
};
Out volts(float v) { return {Out::Volts, v}; }

// Board channels 0..4 and the logical values of digital outputs 0 and 1
// (-1: the mark left alone).
struct Expect {
    std::array<Out, 5> ao{};
    std::array<int, 2> bits{-1, -1};
};

// The board after `e` of `sensor` in Trend or Scan, the board present.
Expect expected(Event e, int sensor, bool trend) {
    const bool first = sensor == 1, ver2 = first && trend;
    Expect x;
    auto level = [&](float v) { x.ao[4] = volts(v); };
    auto bits = [&](int b0, int b1) { x.bits = {b0, b1}; };
    auto valuesAt = [&](float v) { x.ao[0] = x.ao[3] = volts(v); };   // the switched-on Ver.2 channels
    switch (e) {
    case Event::StartUp:
        for (Out& o : x.ao) o = {Out::Never};
        bits(0, 0);
        break;
    case Event::ConnectFailed:
        if (first) valuesAt(0), bits(0, 1), level(1);
        break;
    case Event::Connect:
        if (first) bits(0, 0), level(2);
        break;
    case Event::FilamentOn:
        if (ver2) bits(0, 0), level(3);
        break;
    case Event::FilamentOff:
        if (ver2) bits(0, 0), level(2);
        break;
    case Event::MeasureStart:
        if (trend) x.ao[1] = volts(kVer1Volts);
        if (ver2) x.ao[0] = volts(kLog28), x.ao[3] = volts(kLog40), bits(1, 0), level(4);
        break;
    case Event::MeasureStop:
    case Event::RemoteMode:
        if (trend) x.ao[1] = volts(0);
        if (ver2) valuesAt(0), bits(0, 0), level(3);
        break;
    case Event::SensorError:
        if (trend) x.ao[1] = volts(0);
        if (ver2) valuesAt(0), bits(0, 1), level(1);
        break;
    case Event::WindowClose:
        x.ao[1] = volts(0);
        if (first) valuesAt(0), bits(0, 0), level(0);
        break;
    case Event::ProgramEnd:
        for (Out& o : x.ao) o = volts(0);
        bits(0, 0);
        break;
    }
    return x;
}

struct Combo {
    int sensor;
    bool trend;
    bool boardPresent;
    // SignalStatic; SignalError takes the other polarity, so each digital
    // output is seen in both and an exchange of the two shows.
    int polarity;
};

std::string nameOf(const Combo& c) {
    return "Sensor" + std::to_string(c.sensor) + (c.trend ? "Trend" : "Scan") + (c.boardPresent ? "Board" : "NoBoard") +
           "Polarity" + std::to_string(c.polarity);
}

class AnalogOutputsProgram : public testsupport::SimProgramFixture {
protected:
    // The program's start-up step of the analog boards, from the settings
    // files the program reads: both options on (the first only with
    // `ver1`), sensor `sensor` on the first board's channel 2, the Ver.2
    // channels as above. Without `present` the board does not answer.
    // `fault` is what the board's folder makes fail without `present`.
    void startUp(int sensor, bool trend, bool present, int polarity, bool ver1 = true, int ver1Channel = kVer1Channel,
                 const char* fault = "init") {
        ASSERT_NO_FATAL_FAILURE(startProgram("analogoutputs"));
        std::snprintf(app.DeviceName, sizeof app.DeviceName, "AIOT%d", int(::getpid() % 100000));
        const std::string device = app.DeviceName;
        board = plant::FolderAioLibrary::DefaultFolder(device);
        std::filesystem::remove_all(board);
        std::filesystem::create_directories(board);
        if (!present)
            std::ofstream(board + "faults") << fault << "\n";
        std::ofstream(app.IniFile()) << "[AnalogOut]\nAnaOutFlag=" << (ver1 ? 1 : 0)
                                     << "\n[AnalogOut2]\nAnaOut2Flag=1\n";
        std::ofstream(dir + "AnalogOut.INI") << "[BoardStatus]\nDeviceName=" << device << "\nBoardId=0\n[Sensor"
                                             << sensor << "]\nOutFlag=1\nOutCHNo=" << ver1Channel
                                             << "\nOutMassNo=28\nOutRange=" << kVer1Range << "\n";
        std::ofstream(dir + "AnalogOut2.INI")
            << "[BoardStatus]\nDeviceName=" << device << "\nBoardId=0\n[Ch1]\nOutFlag=1\nOutMassNo=28\n"
            << "[Ch2]\nOutFlag=0\nOutMassNo=18\n[Ch3]\nOutFlag=0\nOutMassNo=18\n[Ch4]\nOutFlag=1\nOutMassNo=40\n"
            << "[DegitalInput]\nSignalFilRf=1\nSignalMes=1\n[DegitalOutput]\nSignalStatic=" << polarity
            << "\nSignalError=" << 1 - polarity << "\n";
        program->readIniGroup1();
        program->readIniGroup3();
        app.QLogFlag = 0;

        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypeCount = 1;
        connecttest::MakeScanRecipe(app.Recipe(kScanRecipe), 0, 1, 50);
        connecttest::MakeTrendRecipe(app.Recipe(kTrendRecipe), 0, {{28, 1}, {18, 1}, {44, 0}, {40, 1}});
        useSensor(sensor, 0, trend ? kTrendRecipe : kScanRecipe);
        // Input 1 reads a temperature: the sensor stays in Local operation
        // and is driven by hand.
        app.Sensor[sensor].Ana1Type = 1;
        app.Sensor[sensor].SaveFolder = dir + "data/";
        std::filesystem::create_directories(app.Sensor[sensor].SaveFolder);
        loopbackAddresses();
        ASSERT_TRUE(startSim(2, 5));
        n = sensor;
    }
    void TearDown() override {
        if (!board.empty())
            std::filesystem::remove_all(board);
        SimProgramFixture::TearDown();
    }

    bool open() { return services->Boards().Ver2().IsOpen(); }
    // Every output marked (the board open).
    void mark() {
        if (!open())
            return;
        for (int ch = 0; ch <= 4; ++ch)
            services->Boards().Ver2().OutputVoltage(kMarkVolts, ch);
        for (int bit = 0; bit < 2; ++bit)
            services->Boards().Ver2().WriteDigitalOutput(1, bit, kMarkBit);
    }
    std::array<long, plant::kAioChannels> outputs() { return plant::FolderAioLibrary::ReadOutputs(board); }
    std::array<int, 2> digitalOutputs() { return plant::FolderAioLibrary::ReadDigitalOutputs(board); }
    // The wire value of a logical output value under its polarity.
    int wire(int bit, int value) const {
        const int polarity = bit == 0 ? app.SignalStatic : app.SignalError;
        return polarity == 0 ? 1 - value : value;
    }
    // The board as `x` has it (no board: nothing ever written).
    bool matches(const Expect& x, std::string* why = nullptr) {
        const auto ao = outputs();
        const auto bits = digitalOutputs();
        std::ostringstream w;
        bool ok = true;
        for (int ch = 0; ch < 5; ++ch) {
            const Out& o = x.ao[std::size_t(ch)];
            const long got = ao[std::size_t(ch)];
            long want = -1;
            bool near = false;
            if (open()) {
                want = o.kind == Out::Never ? -1 : code(o.kind == Out::Mark ? kMarkVolts : o.volts);
                near = o.kind == Out::Volts;
            }
            // Values from replies pass through float arithmetic: a few codes.
            if (near ? std::labs(got - want) > 3 : got != want) {
                ok = false;
                w << " board channel " << ch << ": " << got << ", expected " << want;
            }
        }
        for (int bit = 0; bit < 2; ++bit) {
            const int v = x.bits[std::size_t(bit)];
            const int want = !open() ? -1 : v < 0 ? kMarkBit : wire(bit, v);
            if (bits[std::size_t(bit)] != want) {
                ok = false;
                w << " digital output " << bit << ": " << bits[std::size_t(bit)] << ", expected " << want;
            }
        }
        for (int ch = 5; ch < plant::kAioChannels; ++ch)
            if (ao[std::size_t(ch)] != -1) {
                ok = false;
                w << " board channel " << ch << " written: " << ao[std::size_t(ch)];
            }
        if (why)
            *why = w.str();
        return ok;
    }
    void expectBoard(Event e, const Expect& x) {
        // What an event starts on the window thread may still be on its way.
        waitFor([&] { return matches(x); });
        std::string why;
        EXPECT_TRUE(matches(x, &why)) << nameOf(e) << ":" << why;
    }

    // --------------------------------------------------------- the events

    CChildFrame* win() { return window(n); }
    bool connected() { return win() && app.Link[n].Connected.load(); }
    void connect() {
        for (int tries = 0; tries < 3 && !connected(); ++tries) {
            if (tries > 0) {
                if (services->Link().NetworkOpen())
                    services->Link().CloseSensorNetwork();
                sim.stop();
                ASSERT_TRUE(startSim(2, 5));
            }
            services->ConnectSensor(n);
        }
        ASSERT_TRUE(connected());
    }
    void failConnect() {
        sensorsim::FaultRule nak;
        nak.sensor = n;
        nak.command = "CN";
        nak.kind = sensorsim::FaultKind::Nak;
        nak.times = -1;
        sim.addFault(nak);
        services->ConnectSensor(n);
        ASSERT_FALSE(connected());
        sim.clearFaults();
    }
    void clickWindowMenu(int command) { ASSERT_TRUE(program->Frame()->ClickMenu(command)) << command; }
    void filament(bool on) {
        ASSERT_TRUE(testsupport::ClickFil(*program, *services));
        ASSERT_EQ(win()->FilChecked(), on);
    }
    void startMeasuring() {
        const long replies = dataReplies(n);
        clickWindowMenu(sensorwindow::ID_MEASUREMENT_START_STOP);
        ASSERT_TRUE(waitFor([&] {
            return app.Link[n].Measuring.load() != 0 && dataReplies(n) >= replies + 1 && win()->Document().RecordCount >= 1;
        })) << "measuring";
    }
    void waitStopped() {
        ASSERT_TRUE(waitFor([&] { return app.Link[n].Measuring.load() == 0 && win()->Document().MeasuringFlag.load() == 0; }));
    }
    void run(Event e) {
        if (e != Event::StartUp)
            mark();
        switch (e) {
        case Event::StartUp: break;   // done by startUp
        case Event::ConnectFailed: ASSERT_NO_FATAL_FAILURE(failConnect()); break;
        case Event::Connect: ASSERT_NO_FATAL_FAILURE(connect()); break;
        case Event::FilamentOn: ASSERT_NO_FATAL_FAILURE(filament(true)); break;
        case Event::FilamentOff: ASSERT_NO_FATAL_FAILURE(filament(false)); break;
        case Event::MeasureStart: ASSERT_NO_FATAL_FAILURE(startMeasuring()); break;
        case Event::MeasureStop:
            clickWindowMenu(sensorwindow::ID_MEASUREMENT_START_STOP);
            ASSERT_NO_FATAL_FAILURE(waitStopped());
            break;
        case Event::RemoteMode:
            // Only the automatic measurement option, which the open Ver.2
            // board switches on, offers Remote operation.
            if (app.AutoMesFlag) {
                prompts.PushAnswer(plat::ui::IDYES);
                win()->Modes().OnRemoteMode();
            } else {
                clickWindowMenu(sensorwindow::ID_MEASUREMENT_START_STOP);
            }
            ASSERT_NO_FATAL_FAILURE(waitStopped());
            break;
        case Event::SensorError:
            sim.withSensor(n, [](sensorsim::SimSensor& s) { s.state().faultsWhenOn = 0x10; });
            ASSERT_TRUE(waitFor([&] { return win()->ErrorReportWindow() != nullptr; }));
            ASSERT_NO_FATAL_FAILURE(waitStopped());
            break;
        case Event::WindowClose:
            for (int i = 0; i < 3; ++i)
                prompts.PushAnswer(plat::ui::IDNO);
            win()->SubWindow()->close();
            ASSERT_TRUE(waitFor([&] { return app.Link[n].Connected.load() == 0; }));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            break;
        case Event::ProgramEnd:
            program->setInitialised(true);
            startup::runExitInstance(*program, 0);
            break;
        }
    }
    // Back to Local operation after `RemoteMode`, not measuring.
    void backToLocal() {
        if (win()->Document().RemoteModeFlag)
            win()->Modes().OnLocalMode();
        ASSERT_EQ(win()->Document().RemoteModeFlag, 0);
    }

    std::string board;
    int n = 1;
};

// ------------------------------------------------------------------ the table

class AnalogOutputTable : public AnalogOutputsProgram, public ::testing::WithParamInterface<Combo> {};

TEST_P(AnalogOutputTable, EachEventWritesItsOutputs) {
    const Combo c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startUp(c.sensor, c.trend, c.boardPresent, c.polarity));
    EXPECT_EQ(open(), c.boardPresent);
    EXPECT_EQ(boxShown("Recognition error Analog Output Board"), !c.boardPresent);
    auto step = [&](Event e) {
        SCOPED_TRACE(nameOf(e));
        run(e);
        if (HasFatalFailure())
            return false;
        expectBoard(e, expected(e, c.sensor, c.trend));
        return true;
    };
    for (Event e : {Event::StartUp, Event::ConnectFailed, Event::Connect, Event::FilamentOn, Event::FilamentOff,
                    Event::FilamentOn, Event::MeasureStart, Event::MeasureStop, Event::MeasureStart,
                    Event::RemoteMode})
        if (!step(e))
            return;
    ASSERT_NO_FATAL_FAILURE(backToLocal());
    // In Remote operation the board's switch inputs (all off here) drive
    // sensor 1's Trend filament: back in Local it is switched on by hand.
    if (!win()->FilChecked())
        ASSERT_NO_FATAL_FAILURE(filament(true));
    for (Event e : {Event::MeasureStart, Event::SensorError, Event::WindowClose, Event::ProgramEnd})
        if (!step(e))
            return;
}

std::vector<Combo> allCombos() {
    std::vector<Combo> v;
    for (int sensor : {1, 2})
        for (bool trend : {true, false})
            for (bool present : {true, false})
                for (int polarity : {0, 1})
                    v.push_back({sensor, trend, present, polarity});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Combos, AnalogOutputTable, ::testing::ValuesIn(allCombos()),
                         [](const auto& info) { return nameOf(info.param); });

// ------------------------------------------------------------ edge cases

// The program's end takes all four Ver.2 value channels to 0 V, the ones
// switched off too (here without the first board, which would zero them
// itself).
// A board library that cannot be loaded: each driver says so as start-up
// opens it, the boards stay closed and nothing reaches the board. A board
// that does not initialise stays closed without that box.
struct BoardFault {
    const char* fault;
    int boxes;
};

class MissingBoardLibrary : public AnalogOutputsProgram, public ::testing::WithParamInterface<BoardFault> {};

TEST_P(MissingBoardLibrary, IsSaidByEachDriverAndTheBoardsStayClosed) {
    ASSERT_NO_FATAL_FAILURE(startUp(1, true, false, 1, true, kVer1Channel, GetParam().fault));
    int shown = 0;
    for (const auto& b : boxes())
        if (b.text == "caio.dll call was not. Analog board cannot be used.") {
            EXPECT_EQ(b.caption, "Error");
            ++shown;
        }
    EXPECT_EQ(shown, GetParam().boxes);
    // Start-up's own word on the Ver.2 board that did not open follows.
    EXPECT_TRUE(boxShown("Recognition error Analog Output Board"));
    EXPECT_FALSE(services->Boards().Ver1().IsOpen());
    EXPECT_FALSE(open());
    for (long code : outputs()) EXPECT_EQ(code, -1);
}

INSTANTIATE_TEST_SUITE_P(Faults, MissingBoardLibrary, ::testing::Values(BoardFault{"load", 2}, BoardFault{"init", 0}),
                         [](const auto& i) { return std::string(i.param.fault); });

TEST_F(AnalogOutputsProgram, ProgramEndZeroesEveryVer2Channel) {
    ASSERT_NO_FATAL_FAILURE(startUp(1, true, true, 1, /*ver1=*/false));
    ASSERT_EQ(app.AnaOutFlag, 0);
    ASSERT_EQ(app.AnaOut2Ch[2].OutFlag, 0);
    ASSERT_EQ(app.AnaOut2Ch[3].OutFlag, 0);
    mark();
    run(Event::ProgramEnd);
    expectBoard(Event::ProgramEnd, expected(Event::ProgramEnd, 1, true));
}

// A first-board channel number outside 1..4 in the settings file drives no
// board channel: not the status level on board channel 4 (5), not board
// channel 6 (7), nothing before channel 1 (0); the rest of the board works
// as ever.
class Ver1ChannelOutsideTheBoard : public AnalogOutputsProgram, public ::testing::WithParamInterface<int> {};

TEST_P(Ver1ChannelOutsideTheBoard, WritesNoBoardChannel) {
    ASSERT_NO_FATAL_FAILURE(startUp(1, true, true, 1, true, GetParam()));
    ASSERT_EQ(app.AnaOut[1].OutCHNo, GetParam());
    for (Event e : {Event::Connect, Event::FilamentOn, Event::MeasureStart, Event::MeasureStop, Event::WindowClose}) {
        SCOPED_TRACE(nameOf(e));
        run(e);
        ASSERT_FALSE(HasFatalFailure());
        Expect x = expected(e, 1, true);
        x.ao[1] = {};   // the first board's channel is nowhere: the mark stays
        expectBoard(e, x);
    }
}

INSTANTIATE_TEST_SUITE_P(OutChNo, Ver1ChannelOutsideTheBoard, ::testing::Values(0, 5, 7));

// Values that are no number or beyond any scale, as the reply processing's
// analog-output step passes them from sensor 1's newest record: the lowest
// voltage of each scale for NaN and minus infinity, 10 V for infinity.
TEST_F(AnalogOutputsProgram, ValuesOutsideEveryScale) {
    ASSERT_NO_FATAL_FAILURE(startUp(1, true, true, 1));
    for (Event e : {Event::Connect, Event::FilamentOn, Event::MeasureStart, Event::MeasureStop})
        ASSERT_NO_FATAL_FAILURE(run(e));
    CVarnixMVXDoc& d = win()->Document();
    acq::AcqSteps* steps = acq::GetAcqEnv(d).steps;
    ASSERT_NE(steps, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        float value, ver1, ver2;
    } rows[] = {{nan, 0, 1}, {-nan, 0, 1}, {inf, 10, 10}, {-inf, 0, 1}, {1e30f, 10, 10}, {-5e-9f, 0, 1}, {0, 0, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        // Sensor 1's three channels switched on: m/z 28, 18 and 40.
        ASSERT_TRUE(d.AllocateRecord(d.RecordCount, 3));
        CMVXData* rec = d.Record(d.RecordCount);
        for (int i = 0; i < 3; ++i)
            rec->Values()[i] = r.value;
        mark();
        steps->trendAnalogOutputs();
        Expect x;
        x.ao[1] = volts(r.ver1);
        x.ao[0] = x.ao[3] = volts(r.ver2);
        expectBoard(Event::MeasureStart, x);
    }
}

}  // namespace
