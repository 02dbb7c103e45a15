// The connect sequence against the simulated control units.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "document/history_files.h"
#include "document/split_files.h"
#include "platform/core/clock.h"
#include "sensorlink/comm_log.h"
#include "sensorlink/connect/connect_rules.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/test_env.h"

using namespace connecttest;
using sensorsim::FaultKind;

namespace {

// The class adds nothing to ConnectFixture; it gives the suite its name. GoogleTest runs SetUp and
// TearDown once around a test body, so tests that loop over cases with a new fixture call TearDown
// and then SetUp at the end of each pass. The closing SetUp matters: the framework's own TearDown
// still follows the body and needs a built fixture to take down.
class Connect : public ConnectFixture {};

// Position of `c` in `v` from `from` on, or npos.
std::size_t findFrom(const std::vector<std::string>& v, const std::string& c, std::size_t from) {
    // Whole commands are compared, so "CM" does not match "CM2". A start at or beyond the end runs
    // no pass and gives npos.
    for (std::size_t i = from; i < v.size(); ++i)
        if (v[i] == c)
            return i;
    return std::string::npos;
}

}  // namespace

// The expected list is checked as an ordered subsequence: other commands may stand between two
// listed ones, but no listed one may be missing or come too early.
TEST_F(Connect, SuccessfulConnectFollowsTheSequence) {
    start(1);
    ASSERT_TRUE(connector->ConnectSensor(1));
    EXPECT_EQ(app->Link[1].Connected.load(), 1);
    EXPECT_TRUE(env.boxes.empty()) << env.boxes.front().text;
    const auto c = commands(1);
    // The exchanges in the order of the sequence.
    const std::vector<std::string> order = {"CN", "CM2", "CS", "IL0", "VR", "DP1", "DP2", "DP3", "IE100", "SF",
                                            "FA", "IH01", "RA", "DP80", "UC0", "CM0", "DP2", "DP9", "CM2",
                                            "G0FM001LM050SD1EE70", "E0", "W0", "TP2000", "EP2000"};
    // The search restarts behind the last hit because the list repeats commands. With "CN" at 0
    // the search for "CM2" begins at 1, and the second "CM2" has to lie behind "DP9", so the early
    // one cannot satisfy it.
    std::size_t at = 0;
    for (const auto& x : order) {
        const std::size_t p = findFrom(c, x, at);
        // This has to end the test rather than go on: npos + 1 wraps to 0, and the next command
        // would then be searched from the start again.
        ASSERT_NE(p, std::string::npos) << x << " missing after position " << at;
        at = p + 1;
    }
    EXPECT_FALSE(contains(c, "DP13"));  // a 300-mass head stops after DP3
    EXPECT_FALSE(contains(c, "DC"));
    // The unit measures what the document expects.
    std::vector<char> reply(4096, '\0');
    // Six times the 50 scan points checked below, plus 26, is 326. The query has to return exactly
    // the length it asked for.
    EXPECT_EQ(link->QuerySensor(1, "DD", 6 * 50 + 26, reply), 6 * 50 + 26);
    CVarnixMVXDoc& doc = *app->Link[1].Doc;
    EXPECT_EQ(doc.MeasurementMode, recipes::ModeScan);
    EXPECT_EQ(doc.ScanPointCount, 50);
    EXPECT_EQ(doc.Title(), "Sensor 1  00042 -connecting-");
    EXPECT_EQ(app->Link[1].ControlUnitVersion, "S/N 00042,V1.40 Ver.1.40");
    // Both table values checked here lie on 20 x mass - 10: mass 250 gives 5000 - 10 = 4990 and
    // mass 400 gives 8000 - 10 = 7990. The second shows that the extension goes on along the same
    // line without a jump.
    EXPECT_EQ(doc.CalibrationTable[250].DacValue, 4990);
    EXPECT_EQ(doc.CalibrationTable[400].DacValue, 7990);  // extended 20 per mass above 300
    EXPECT_EQ(doc.ImAiTable[1].Mass, 8);
    EXPECT_EQ(doc.SensorKind, 1);
    EXPECT_TRUE(env.windows[1]->has("timer:45/1000"));
    EXPECT_TRUE(env.hasEvent("connect-msg-close"));
}

// One simulator fault per exit of the handshake.
TEST_F(Connect, HandshakeExits) {
    // An empty command means that no fault is injected and the row fails through typeData instead.
    // dcSent is false only where "CN" itself is refused; after an accepted "CN" each of these
    // exits must let the unit go with "DC".
    struct Row {
        const char* command;
        FaultKind fault;
        std::string typeData;   // "CS" reply data, default when empty
        std::string text;
        const char* caption;
        bool dcSent;
        bool statusEvent;
    };
    const Row rows[] = {
        {"CN", FaultKind::Nak, "", "Corvane RGA failed in the connection with sensor 1.", "Connection error", false, true},
        {"CM", FaultKind::Nak, "", "Sensor1 is a type not supported by CorvaneRGA.", "Connection error", true, true},
        {"CS", FaultKind::Nak, "", "(Sensor1)\n\rThe reply error occurred in the CS command.", "Communication error",
         true, true},
        {"", FaultKind::Nak, "12000",
         "(Sensor1)\n\rThe set sensor type and the connected hardware type are different.\n\rPlease set a sensor type "
         "again.",
         "Sensor type error", true, false},
        {"IL", FaultKind::Nak, "", "Corvane RGA control unit version is mismatch.\n\rThe connection of sensor1 is canceled.",
         "Connection error", true, true},
    };
    start(1);
    // Logging is switched on and its folders are made before the first row, because each row
    // starts by reading the file named in CommLogPath[1].
    app->QLogFlag = 1;
    app->QLogDirSize = 1000000000;
    sensorlink::commlog::CreateLogFolders(*app, app->ProgramFolder, plat::clock().localNow());
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // The log grows over all rows, so its length is kept here and only the text behind it is
        // searched later. Otherwise a line from an earlier row could pass for this one's.
        const std::size_t logBefore = linktest::logText(app->CommLogPath[1]).size();
        env.boxes.clear();
        env.events.clear();
        sim.clearFaults();
        sim.clearReceived();
        // The type reply is set in every row, not only where it differs: the simulator lives
        // through the whole loop, and the "12000" of the fourth row would otherwise make the "IL"
        // row fail for the wrong reason.
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { s.state().typeData = r.typeData.empty() ? "ET2F0" : r.typeData; });
        if (*r.command)
            sim.addFault({1, r.command, r.fault, -1});
        EXPECT_FALSE(connector->ConnectSensor(1));
        EXPECT_EQ(app->Link[1].Connected.load(), 0);
        EXPECT_EQ(app->Link[1].Doc, nullptr);
        // The count must hold before boxes[0] is read; an empty list would make the next lines
        // index out of range.
        ASSERT_EQ(env.boxes.size(), 1u);
        EXPECT_EQ(env.boxes[0].text, r.text);
        EXPECT_EQ(env.boxes[0].caption, r.caption);
        EXPECT_EQ(env.boxes[0].style, sensorconnect::kBoxIconError | sensorconnect::kBoxTaskModal);
        // "DC" has no reply to wait for, so its arrival is polled. When it is expected the wait
        // may take up to 60000 ms; when it must not come, 100 ms is enough, as proving an absence
        // always uses up the whole wait.
        EXPECT_EQ(received(1, "DC", r.dcSent ? 60000 : 100), r.dcSent);
        EXPECT_EQ(env.hasEvent("bit:1/0/on/1"), r.statusEvent);
        EXPECT_TRUE(env.hasEvent("connect-msg-close"));
        // The log line (line feeds written as CR LF) only with a status event.
        std::string line = "<CommError> " + r.text + "\n\n";
        // Each line feed gets a carriage return in front and other characters stay as they are, so
        // the "\n\r" inside a box text becomes "\r\n\r" in the log.
        std::string crlf;
        for (char ch : line)
            crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        const std::string added = linktest::logText(app->CommLogPath[1]).substr(logBefore);
        // Either form of the line end counts as logged. Comparing the result with statusEvent
        // checks both directions: the line must be there with the event and must be absent without
        // it. On failure only the last 300 characters are printed.
        EXPECT_EQ(added.find(crlf) != std::string::npos || added.find(line) != std::string::npos, r.statusEvent)
            << added.substr(added.size() > 300 ? added.size() - 300 : 0);
    }
}

// The program ends (an Exit went through) once the unit has received a
// command of the connect: the connect takes no further step and shows no
// box. A unit that took its "CN" is let go with "DC"; past the handshake
// the window stays for the program's close, unlit and not measuring. A
// silent unit's "CN" retries stop at once.
TEST_F(Connect, ProgramEndingEndsTheConnectAfterTheExchangeUnderWay) {
    struct Row {
        const char* after;   // the unit has received this command
        int times;           // this often
        bool silent;
        bool connected;      // what the connect returns
        bool dcSent;
        const char* notSent; // a later command of the connect
    };
    // The first row needs three "CN" to show that the ending cuts off retries, and it expects no
    // "DC" because the unit never answered. "VR" is the only row past the handshake: the connect
    // returns true there, and letting the unit go is left to the close.
    const Row rows[] = {
        {"CN", 3, true, false, false, "CM2"},
        {"CN", 1, false, false, true, "CM2"},
        {"CS", 1, false, false, true, "IL0"},
        {"IL0", 1, false, false, true, "VR"},
        {"VR", 1, false, true, false, "UC0"},
    };
    start(1);
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.after) + (r.silent ? " (silent)" : ""));
        env.boxes.clear();
        env.events.clear();
        sim.clearFaults();
        sim.clearReceived();
        // Start 2 asks for filament and measurement. Without it the missing "F1" and "ST" below
        // would prove nothing, since the connect would not send them anyway.
        app->Sensor[1].Start = 2;
        sensorsim::UnitFaults faults;
        // An hour of silence is far beyond the 5 s limit below, so the unit cannot wake up within
        // the row. In the other rows the default faults set below replace the silence left by the
        // first one.
        if (r.silent)
            faults.silentMs = 3600 * 1000;
        sim.setUnitFaults(1, faults);
        // The ending depends on what the unit has received and not on time, which places it at the
        // same step on a fast or a slow machine. The comparison is >= because repeated sends may
        // push the count past the wanted number.
        env.ending = [&] {
            const auto c = commands(1);
            return std::count(c.begin(), c.end(), std::string(r.after)) >= r.times;
        };
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(connector->ConnectSensor(1), r.connected);
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
        env.ending = {};
        EXPECT_TRUE(env.boxes.empty()) << env.boxes.front().text;
        EXPECT_FALSE(env.hasEvent("bit:1/0/on/1"));
        EXPECT_EQ(received(1, "DC", r.dcSent ? 60000 : 100), r.dcSent);
        const auto c = commands(1);
        EXPECT_FALSE(contains(c, r.notSent));
        EXPECT_FALSE(contains(c, "F1"));
        EXPECT_FALSE(contains(c, "ST"));
        // A row that ends within the handshake may have no window. The count is asked first
        // because operator[] would insert an empty entry for the missing key, which the arrow
        // would then dereference.
        if (env.windows.count(1)) {
            EXPECT_FALSE(env.windows[1]->has("filament:on"));
            EXPECT_FALSE(env.windows[1]->has("measure:start"));
        }
        // Only the "VR" row leaves a connected sensor behind. It is taken down here by hand so
        // that the loop does not leave an open connection.
        if (r.connected) {
            // The program's close takes the window and the unit.
            app->Link[1].Doc = nullptr;
            link->DisconnectSensor(1);
        } else {
            EXPECT_EQ(app->Link[1].Connected.load(), 0);
        }
    }
}

// Two refusals that come before any traffic. The type named "Reserved" is turned down silently;
// "Reserved2" gets past that check and fails with a box for the absent server program. The last
// connect changes nothing but pexorPresent, which shows that this alone was in the way.
TEST_F(Connect, ReservedTypeAndMissingServerProgram) {
    start(1);
    app->SensorTypes[1] = MakeType("Reserved", 2, 300, 60);
    EXPECT_FALSE(connector->ConnectSensor(1));
    EXPECT_TRUE(env.boxes.empty());
    EXPECT_TRUE(commands(1).empty());

    app->SensorTypes[1] = MakeType("Reserved2", 2, 300, 60);
    app->TolimarFlag = 1;
    EXPECT_FALSE(connector->ConnectSensor(1));
    ASSERT_EQ(env.boxes.size(), 1u);
    EXPECT_EQ(env.boxes[0].caption, "Pexor error");
    env.pexorPresent = true;
    EXPECT_TRUE(connector->ConnectSensor(1));
}

TEST_F(Connect, TrendRecipeTextReachesTheUnit) {
    start(1);
    // The masses are given out of order and mass 2 is switched off. The unit must get the active
    // ones in rising order on channels 1 to 3 (18, 28, 44), behind channel 0 with mass 0.
    MakeTrendRecipe(app->Recipe(5), 1, {{44, 1}, {18, 1}, {2, 0}, {28, 1}});
    app->Sensor[1].RecipeNo[0] = 5;
    ASSERT_TRUE(connector->ConnectSensor(1));
    const auto c = commands(1);
    EXPECT_TRUE(contains(c, "G1MC00MM0000MC01MM018MC02MM028MC03MM044SD1EE70")) << c.size();
    // The simulator's parsed state is checked as well as the text, so a command that was sent but
    // not understood by the unit would show up. Channel 2 is left out; 1 and 3 fix both ends of
    // the sorted list.
    sim.withSensor(1, [](sensorsim::SimSensor& s) {
        EXPECT_EQ(s.state().measurementGroup, 1);
        EXPECT_EQ(s.state().channelMass[1], 18);
        EXPECT_EQ(s.state().channelMass[3], 44);
    });
    EXPECT_EQ(app->Link[1].Doc->MeasurementMode, recipes::ModeTrend);
}

TEST_F(Connect, RecipeChoice) {
    start(1);
    // An empty slot: the default recipe with the step-13 box.
    app->Sensor[1].RecipeNo[0] = 7;
    // A recipe that cannot be used does not stop the connect: it still returns true, and the box
    // only tells which recipe took its place.
    ASSERT_TRUE(connector->ConnectSensor(1));
    ASSERT_FALSE(env.boxes.empty());
    EXPECT_EQ(env.boxes[0].text, "Because Recipe when ending does not exist, starts by setting default Recipe file.");
    EXPECT_EQ(app->Link[1].Doc->RecipeNumber, 60);
    link->DisconnectSensor(1);
    app->Link[1].Doc = nullptr;

    // A recipe of another type: the step-24 box and the default.
    env.boxes.clear();
    // The recipe is made for type 2 while sensor 1 is of another type. The slot is filled this
    // time, so the choice fails on the type and not on an empty recipe.
    MakeScanRecipe(app->Recipe(8), 2, 1, 50);
    app->Sensor[1].RecipeNo[0] = 8;
    ASSERT_TRUE(connector->ConnectSensor(1));
    ASSERT_EQ(env.boxes.size(), 1u);
    EXPECT_EQ(env.boxes[0].text, "Sensor type was changed.\nStart a system with default recipe of corresponding model.");
    EXPECT_EQ(app->Link[1].Doc->RecipeNumber, 60);
}

TEST_F(Connect, FcSensitivityFromTheUnit) {
    struct Case {
        std::string digits;
        int unit;
        const char* type;
        double fc1, fc2;  // expected; fc1 0: unchanged
    };
    // Of the five digits the last three before the end form the mantissa and the final one the
    // power of ten: "01234" is 1.23 x 10^4, "05000" is 5 and "02002" is 200. The last three rows
    // leave both values alone: a gain of zero could not be divided by, and the others are too
    // short to hold five digits.
    const Case cases[] = {
        {"01234", 0, "TVL300", 5.0e-3, 4.07e-7},   // 5e-3 / 1.23e4
        {"05000", 1, "TVL300", 3.75e-5, 1.0e-3},   // 3.75e-5 / 5 / 0.0075
        {"02002", 2, "WDZ100", 5.0e-6, 2.5e-6},    // 5e-6 / 200 / 0.01
        {"00000", 0, "TVL300", 0, 0},
        {"", 0, "TVL300", 0, 0},
        {"0123", 0, "TVL300", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits + " unit " + std::to_string(c.unit));
        start(1);
        app->SensorTypes[1] = MakeType(c.type, 2, 300, 60);
        app->PressUnit = c.unit;
        app->Sensor[1].SensFCCalibFirst = 1;
        // Two distinct values that no row expects as a result, so an untouched field can be told
        // from a written one and the two cannot be mixed up.
        app->Sensor[1].SensFC1 = 1.5;
        app->Sensor[1].SensFC2 = 2.5;
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { s.state().fcDigits = c.digits; });
        ASSERT_TRUE(connector->ConnectSensor(1));
        if (c.fc1 == 0) {
            EXPECT_DOUBLE_EQ(app->Sensor[1].SensFC1, 1.5);
            EXPECT_DOUBLE_EQ(app->Sensor[1].SensFC2, 2.5);
        } else {
            EXPECT_NEAR(app->Sensor[1].SensFC1, c.fc1, c.fc1 * 1e-9);
            // The tolerance demands a rounded value: 5e-3 / 1.23e4 is 4.065e-7, about 0.1 % below
            // the expected 4.07e-7, and only one part in a million is allowed. The second factor
            // is thus kept to three significant digits.
            EXPECT_NEAR(app->Sensor[1].SensFC2, c.fc2, c.fc2 * 1e-6);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(Connect, SerialNumberOnlyAfterAVersionOf131) {
    start(1);
    sim.addFault({1, "VR", FaultKind::Nak, -1});
    // No earlier version may be on record here, because a version remembered from a former connect
    // would allow the "DP9" query even though "VR" fails now.
    app->Link[1].LastControlUnitVersion = 0;
    ASSERT_TRUE(connector->ConnectSensor(1));
    EXPECT_EQ(app->Link[1].ControlUnitVersion, "Corvane RGA Control Unit Ver. ERROR");
    EXPECT_FALSE(contains(commands(1), "DP9"));
    ASSERT_FALSE(env.boxes.empty());
    EXPECT_EQ(env.boxes[0].text,
              "Sensor1\nThe communication error occurred by Confirmation of Corvane RGA control unit ver.");
}

TEST_F(Connect, StartOptions) {
    struct Case {
        int start;
        bool filament, measurement;
    };
    // The options build on each other: 0 does nothing, 1 lights the filament, 2 also starts the
    // measurement. The 4000 ms of pumped waiting belongs to the measurement start alone, so option
    // 1 must not wait at all.
    for (const Case c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, true}}) {
        start(1);
        app->Sensor[1].Start = c.start;
        ASSERT_TRUE(connector->ConnectSensor(1));
        auto& w = *env.windows[1];
        EXPECT_EQ(w.has("filament:on"), c.filament) << c.start;
        EXPECT_EQ(w.has("measure:start"), c.measurement) << c.start;
        EXPECT_EQ(env.pumpedMs, c.measurement ? 4000 : 0);
        TearDown();
        SetUp();
    }
}

TEST_F(Connect, RemoteOperationSkipsTheStartAndDrn) {
    start(1);
    // AutoMesFlag turns on remote operation. The other three settings would, without it, light the
    // filament, start the measurement and launch DRN.exe, so their absence below is the effect of
    // remote operation and not of a missing option.
    app->AutoMesFlag = 1;
    app->DRN_Flg = 1;
    app->Sensor[1].TypeGM = 4;
    app->Sensor[1].Start = 2;
    ASSERT_TRUE(connector->ConnectSensor(1));
    EXPECT_EQ(app->Link[1].Doc->RemoteModeFlag, 1);
    EXPECT_FALSE(env.windows[1]->has("filament:on"));
    EXPECT_TRUE(env.windows[1]->has("timer:21/1000"));
    EXPECT_TRUE(env.windows[1]->has("remote:1"));
    // The window's state change sends no total-pressure setting of its own:
    // the connect sends them once, and only to a sensor that measures it.
    EXPECT_EQ(env.windows[1]->remoteKinds, std::vector<int>{-1});
    EXPECT_FALSE(env.hasEvent("start:DRN.exe"));
    // With automatic measurement the interlock follows the gauge's flag.
    EXPECT_TRUE(contains(commands(1), "IL0"));
}

TEST_F(Connect, CommandModeZeroUnitTable) {
    start(1);
    // The type and the simulated unit are both set to command mode 0, which makes the connect use
    // "CM1". The default recipe is replaced too, so that its scan from 1 to 50 suits this 100-mass
    // type and no box about the recipe appears.
    app->SensorTypes[1] = MakeType("PNQ100", 0, 100, 60);
    MakeScanRecipe(app->Recipe(60), 1, 1, 50);
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().unitCommandMode = 0; });
    ASSERT_TRUE(connector->ConnectSensor(1));
    const auto c = commands(1);
    EXPECT_TRUE(contains(c, "CM1"));
    CVarnixMVXDoc& doc = *app->Link[1].Doc;
    // Entry 100 is the last mass of the type: 20 x 100 - 10 = 1990. Entry 101 lies beyond it and
    // goes on by the same step of 20 to 2010.
    EXPECT_EQ(doc.CalibrationTable[100].DacValue, 1990);
    EXPECT_EQ(doc.CalibrationTable[101].DacValue, 2010);
    EXPECT_TRUE(env.boxes.empty()) << env.boxes.front().text;
}

TEST_F(Connect, ThreeSensorsOfThreeTypesWithLostDatagrams) {
    // With datagrams being lost a command may have to be sent again, so the checks below ask
    // whether a text arrived and not for an exact list of commands.
    start(3, 0.3);
    app->Sensor[2].Type = 2;
    app->Sensor[2].RecipeNo[0] = 63;
    app->Sensor[3].Type = 3;
    app->Sensor[3].RecipeNo[0] = 66;
    app->Sensor[3].TypeGM = 2;
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(connector->ConnectSensor(n)) << n;
        EXPECT_EQ(app->Link[n].Connected.load(), 1);
    }
    EXPECT_TRUE(contains(commands(2), "G0FM001LM100SD1EE70VG160VS140"));
    EXPECT_TRUE(contains(commands(3), "G0FM001LM200SD1EE70VG160VS140"));
}

TEST_F(Connect, DrnStartsForTypeFourHeads) {
    start(1);
    app->DRN_Flg = 1;
    app->Sensor[1].TypeGM = 4;
    ASSERT_TRUE(connector->ConnectSensor(1));
    EXPECT_TRUE(env.hasEvent("start:DRN.exe"));
}

// The single-command operations of a connected sensor's document.
TEST_F(Connect, SendCommandReportsFailuresUnlessQuiet) {
    start(1);
    ASSERT_TRUE(connector->ConnectSensor(1));
    auto* ops = connector->Ops(1);
    ASSERT_NE(ops, nullptr);
    CVarnixMVXDoc& doc = *app->Link[1].Doc;
    struct Case {
        const char* command;
        bool hostCom, trendMeasuring;
        bool box, bitSet, bitCleared;
    };
    // Quiet needs both conditions together: the host line on and a Trend measurement running. The
    // last row has the host line alone and reports as usual. "IN1a" fails without box or status
    // bit even outside that state.
    const Case cases[] = {
        {"ZZ1", false, false, true, true, false},
        {"IN1a", false, false, false, false, false},
        {"ZZ1", true, true, false, false, false},
        {"ZZ1", true, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + std::string(c.hostCom ? " host" : "") + (c.trendMeasuring ? " trend" : ""));
        env.boxes.clear();
        env.events.clear();
        sim.clearFaults();
        // The fault for "IN1a" is set on "IN1", the form in which the command reaches the unit.
        // The comparison goes through std::string because two char pointers would be compared by
        // address.
        sim.addFault({1, c.command == std::string("IN1a") ? "IN1" : c.command, FaultKind::Nak, -1});
        app->HostCOMFlag = c.hostCom;
        doc.MeasurementMode = c.trendMeasuring ? recipes::ModeTrend : recipes::ModeScan;
        doc.MeasuringFlag = c.trendMeasuring ? 1 : 0;
        EXPECT_FALSE(ops->SendCommand(c.command, "Test operation"));
        EXPECT_EQ(!env.boxes.empty(), c.box);
        if (c.box) {
            EXPECT_EQ(env.boxes[0].text, "Sensor1\nThe communication error occurred by Test operation");
            EXPECT_EQ(env.boxes[0].caption, "Communication error");
        }
        EXPECT_EQ(env.hasEvent("bit:1/0/on/0"), c.bitSet);
    }
    // "IN1a" goes out as "IN1".
    EXPECT_TRUE(contains(commands(1), "IN1"));
    EXPECT_FALSE(contains(commands(1), "IN1a"));
    // Success clears bit 0 except in the quiet case.
    sim.clearFaults();
    env.events.clear();
    // The same command is sent twice and only MeasuringFlag changes in between, so the missing bit
    // event of the first call comes from the quiet case and not from the command.
    app->HostCOMFlag = 1;
    doc.MeasurementMode = recipes::ModeTrend;
    doc.MeasuringFlag = 1;
    EXPECT_TRUE(ops->SendCommand("F0", "Filament OFF"));
    EXPECT_FALSE(env.hasEvent("bit:1/0/off/0"));
    doc.MeasuringFlag = 0;
    EXPECT_TRUE(ops->SendCommand("F0", "Filament OFF"));
    EXPECT_TRUE(env.hasEvent("bit:1/0/off/0"));
}

TEST_F(Connect, ErrorStatusAndItsBits) {
    start(1);
    ASSERT_TRUE(connector->ConnectSensor(1));
    auto* ops = connector->Ops(1);
    env.events.clear();
    EXPECT_EQ(ops->ReadErrorStatus(), 0);
    for (int bit = 0; bit <= 5; ++bit)
        EXPECT_TRUE(env.hasEvent("bit:1/" + std::to_string(bit) + "/off/0")) << bit;

    env.events.clear();
    // 16 | 2 is 18, that is bits 4 and 1. A bit the unit reports must not get an "off" event,
    // while an unreported one such as bit 2 is still cleared in the same call.
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().errorFlags = 16 | 2; });
    EXPECT_EQ(ops->ReadErrorStatus(), 18);
    EXPECT_FALSE(env.hasEvent("bit:1/1/off/0"));  // filament fault reported: bit 1 left
    EXPECT_FALSE(env.hasEvent("bit:1/4/off/0"));
    EXPECT_TRUE(env.hasEvent("bit:1/2/off/0"));

    env.events.clear();
    sim.addFault({1, "ES", FaultKind::WrongLength, -1});
    // A reply of the wrong length gives 128 instead of the unit's flags. Bit 0 stands for the
    // communication error, so it stays as it is after a failed exchange, while bits 1 to 5 are
    // cleared as if no fault had been reported.
    EXPECT_EQ(ops->ReadErrorStatus(), 128);
    EXPECT_FALSE(env.hasEvent("bit:1/0/off/0"));
    for (int bit = 1; bit <= 5; ++bit)
        EXPECT_TRUE(env.hasEvent("bit:1/" + std::to_string(bit) + "/off/0")) << bit;
}

// A clear status ends the serial host line's error reply of the sensor,
// except during a Trend measurement and while the line is off.
TEST_F(Connect, ClearStatusEndsTheHostLineError) {
    start(1);
    ASSERT_TRUE(connector->ConnectSensor(1));
    auto* ops = connector->Ops(1);
    CVarnixMVXDoc& doc = *app->Link[1].Doc;
    struct Case {
        const char* name;
        int hostCom;
        int errorFlags;
        int mode;
        bool measuring;
        bool cleared;
    };
    // The first row is the plain case and the others change what matters: a reported fault, a
    // running Trend measurement or a closed line keeps the error, while a running Scan measurement
    // does not.
    const Case cases[] = {
        {"clear status", 1, 0, 2, false, true},
        {"a fault reported", 1, 16, 2, false, false},
        {"Trend measuring", 1, 0, 2, true, false},
        {"Scan measuring", 1, 0, 1, true, true},
        {"line off", 0, 0, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->HostCOMFlag = c.hostCom;
        doc.MeasurementMode = c.mode;
        doc.MeasuringFlag = c.measuring;
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { s.state().errorFlags = c.errorFlags; });
        env.events.clear();
        EXPECT_EQ(ops->ReadErrorStatus(), c.errorFlags);
        EXPECT_EQ(env.hasEvent("host-line-clear:1"), c.cleared);
    }
    doc.MeasuringFlag = 0;
    app->HostCOMFlag = 0;
}

TEST_F(Connect, TotalPressureSettingsByKind) {
    start(1);
    app->SensorTypes[1] = MakeType("WDZ100", 2, 100, 63);
    app->Sensor[1].Type = 1;
    MakeScanRecipe(app->Recipe(63), 1, 1, 50);
    app->Sensor[1].RecipeNo[0] = 63;
    ASSERT_TRUE(connector->ConnectSensor(1));
    auto* ops = connector->Ops(1);
    CVarnixMVXDoc& doc = *app->Link[1].Doc;
    auto& st = ops->State();
    struct Case {
        int selection, kind;
        int interlockActive, setpointActive;
        std::vector<std::string> sent;
        bool tpGrey, spGrey;
    };
    // The digits are a three-figure mantissa and a negative power of ten: 2.0 / 10 = 0.2 is 2.00 x
    // 10^-1, sent as "TP2001", and 3.0e-3 is sent as "EP3003". Kind 1 sends both values, kind 2
    // the first and kind 3 the second. An inactive value goes out as zeros with its lamp greyed,
    // but kind 0 sends the stored value even with the interlock inactive.
    const std::vector<Case> cases = {
        {0, 2, 1, 1, {"TP2001"}, false, false},           // 2.0 / 10
        {2, 2, 1, 1, {"TP4000"}, false, false},           // 2.0 x 2
        {1, 1, 1, 1, {"TP2000", "EP3003"}, false, false},
        {0, 1, 0, 0, {"TP0000", "EP0000"}, true, true},
        {0, 0, 0, 1, {"TP2000"}, false, false},           // kind 0: stored value, no scaling
        {1, 3, 1, 1, {"EP3003"}, false, false},
    };
    for (const auto& c : cases) {
        sim.clearReceived();
        env.windows[1]->calls.clear();
        // All inputs are written again in each case, after the received commands and the window
        // calls were emptied, so the exact comparison of the command list sees this call alone.
        doc.EmissionCurrentSelect = c.selection;
        st.TpInterlockPressure = 2.0f;
        st.TpSetpointPressure = 3.0e-3f;
        st.TpInterlockActive = c.interlockActive;
        st.TpSetpointActive = c.setpointActive;
        EXPECT_TRUE(ops->SendTotalPressureSettings(c.kind));
        EXPECT_EQ(commands(1), c.sent) << c.kind << "/" << c.selection;
        EXPECT_EQ(env.windows[1]->has("tp-lamp:3"), c.tpGrey);
        EXPECT_EQ(env.windows[1]->has("sp-lamp:3"), c.spGrey);
    }
}

TEST_F(Connect, ConditionsByFamilyAndState) {
    start(1);
    ASSERT_TRUE(connector->ConnectSensor(1));
    auto* ops = connector->Ops(1);
    CVarnixMVXDoc& doc = *app->Link[1].Doc;
    struct Case {
        int family, selection, collector, amp, mode;
        bool measuring;
        std::vector<std::string> sent;
    };
    // Collector 1 sends "SF"; collector 0 sends "SS" and the SEM voltage, here 1200 as "SE1200".
    // Amplification 0, 1 and 3 become "RA", "RH5" and "RH12". While measuring, collector 1 leaves
    // nothing to send.
    const std::vector<Case> cases = {
        {1, 0, 1, 0, 1, false, {"IE100", "SF", "FA", "IH01", "RA"}},
        {3, 2, 0, 3, 1, false, {"IE100", "SS", "SE1200", "FA", "IH01", "RH12"}},
        {5, 1, 1, 1, 1, false, {"SF", "FA", "IH01", "RH5"}},
        {2, 0, 1, 7, 1, false, {"SF", "FA", "IH01"}},       // no amplification command outside 0..3
        {1, 0, 0, 0, 1, true, {"SE1200"}},                   // measuring: only the SEM voltage
        {1, 0, 1, 0, 1, true, {}},
        {4, 0, 1, 0, 5, false, {"IE050", "FA"}},            // Degas
    };
    for (const auto& c : cases) {
        sim.clearReceived();
        doc.SensorKind = c.family;
        doc.EmissionCurrentSelect = c.selection;
        doc.CollectorSelect = c.collector;
        doc.AmplificationSelect = c.amp;
        doc.MeasurementMode = c.mode;
        doc.SemVoltageSetting = 1200;
        doc.MeasuringFlag = c.measuring ? 1 : 0;
        // The call also reports success when it had nothing to send, as in the measuring case with
        // collector 1.
        EXPECT_TRUE(ops->SendSensorConditions());
        EXPECT_EQ(commands(1), c.sent) << c.family << "/" << c.selection;
    }
}

TEST_F(Connect, EndOfStepStatisticsAreRestored) {
    start(1);
    // The new folder has to be set and filled before the connect, which is the step that reads the
    // statistics into the document.
    app->SetProgramFolder(testenv::makeTempDir("eos"));
    std::filesystem::create_directories(app->ProgramFolder + "EndOfStepLog");
    {
        std::ofstream f(app->ProgramFolder + "EndOfStepLog/1Day_1.txt");
        f << "20240102\r\n";
        // Each of the 22 rows holds a label and three sets, each set being a value with its count
        // and then five reference values. The arrays put the set first and count rows from 1, so
        // the odd entry written at row 3, set 1 is read back as Value[1][3].
        for (int row = 1; row <= 22; ++row) {
            f << "ch" << row << "\r\n";
            for (int set = 0; set < 3; ++set) {
                f << (row == 3 && set == 1 ? "2.500000e-007 4\r\n" : "1.000000e-09 2\r\n");
                f << "1.0e-10 2.0e-10 3.0e-10 4.0e-10 5.0e-10\r\n";
            }
        }
    }
    {
        std::ofstream f(app->ProgramFolder + "EndOfStepLog/30Day_Ave_1.txt");
        // One history line is a date followed by 22 pairs of average and count. The row number
        // serves as the count, so a shifted read would show: the last pair must give
        // StepCount[0][22] = 22.
        f << "20240101 ";
        for (int row = 1; row <= 22; ++row)
            f << "3.000000e-09 " << row << " ";
        f << "\nNon 0.0 0 oops\n";  // damaged from here on
    }
    ASSERT_TRUE(connector->ConnectSensor(1));
    CVarnixMVXDoc& doc = *app->Link[1].Doc;
    EXPECT_STREQ(doc.EndOfStepDay.DayText, "20240102");
    EXPECT_FLOAT_EQ(doc.EndOfStepDay.Value[1][3], 2.5e-7f);
    EXPECT_EQ(doc.EndOfStepDay.StepCount[1][3], 4);
    EXPECT_EQ(doc.EndOfStepDay.StepCount[2][22], 2);
    EXPECT_FLOAT_EQ(doc.EndOfStepReference[2][22][4], 5.0e-10f);
    EXPECT_STREQ(doc.EndOfStepHistory.Date[0], "20240101");
    EXPECT_EQ(doc.EndOfStepHistory.StepCount[0][22], 22);
    EXPECT_STREQ(doc.EndOfStepHistory.Date[1], "Non");
    EXPECT_FLOAT_EQ(doc.EndOfStepHistory.Average[1][1], 0.0f);
    EXPECT_EQ(doc.EndOfStepHistory.StepCount[1][1], 0);
    // "Non" is also the text of an unused slot. Slot 1 took it from the file, slot 2 had it
    // already.
    EXPECT_STREQ(doc.EndOfStepHistory.Date[2], "Non");   // a slot the file did not reach stays empty
}

TEST(EndOfStepFiles, DamagedAndMissingFiles) {
    const std::string dir = testenv::makeTempDir("eosfiles");
    doc::EndOfStepDayStats day;
    doc::EndOfStepReferenceTable ref = {};
    day.StepCount[0][1] = 9;
    // A missing file returns false and leaves the caller's data as it was, which the 9 set
    // beforehand proves.
    EXPECT_FALSE(doc::ReadEndOfStepDayFile(dir + "none.txt", day, ref));
    EXPECT_EQ(day.StepCount[0][1], 9);
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before it is read. The 100 characters in the date line must not run over the field, which
    // holds 31 and the terminator.
    std::ofstream(dir + "a.txt") << std::string(100, 'X') << "\nch1\n1e-9 3\n1 2 3 x 5\n";
    // Damage does not make the read fail: it returns true and keeps what came before the bad
    // place. The count 3 replaces the 9, and the third reference value is taken while the fourth
    // keeps its initial zero.
    EXPECT_TRUE(doc::ReadEndOfStepDayFile(dir + "a.txt", day, ref));
    EXPECT_EQ(std::strlen(day.DayText), 31u);  // cut to its field
    EXPECT_EQ(day.StepCount[0][1], 3);
    EXPECT_FLOAT_EQ(ref[0][1][2], 3.0f);
    EXPECT_FLOAT_EQ(ref[0][1][3], 0.0f);  // reading stopped at "x"
    std::ofstream(dir + "b.txt") << "20240101\nch2\n";
    // Emptied first, since the file breaks off before any count and the 3 from the previous read
    // could otherwise still stand there.
    day = {};
    EXPECT_TRUE(doc::ReadEndOfStepDayFile(dir + "b.txt", day, ref));
    EXPECT_EQ(day.StepCount[0][1], 0);
}

TEST_F(Connect, ArCoefficientAndBackgroundChannelTexts) {
    struct Case {
        int arCoef, background;
        std::vector<std::pair<int, int>> channels;
        std::string text;
        int count;
    };
    const std::vector<Case> cases = {
        // m/z 40 is counted but not sent while the Ar coefficient applies.
        {1, 0, {{40, 1}, {36, 1}, {28, 1}}, "G1MC00MM0000MC01MM028MC02MM036SD1EE70", 3},
        {0, 0, {{40, 1}, {36, 1}, {28, 1}}, "G1MC00MM0000MC01MM028MC02MM036MC03MM040SD1EE70", 3},
        {1, 0, {{40, 0}, {36, 1}, {28, 1}}, "G1MC00MM0000MC01MM028MC02MM036SD1EE70", 2},
        // The background mass moves to channel 20; its old place takes channel 20's entry.
        {0, 2, {{18, 1}, {2, 1}, {28, 1}}, "G1MC00MM0000MC01MM002MC02MM018MC03MM028SD1EE70", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        start(1);
        app->ArCoef = c.arCoef;
        app->BackgroundMassNo = c.background;
        MakeTrendRecipe(app->Recipe(5), 1, c.channels);
        app->Recipe(5).yAxisUnit = 1;
        app->Recipe(5).trendYAxisUnit = 1;
        app->Sensor[1].RecipeNo[0] = 5;
        ASSERT_TRUE(connector->ConnectSensor(1));
        EXPECT_TRUE(contains(commands(1), c.text));
        auto& st = connector->Ops(1)->State();
        // The count may exceed the number of masses sent: in the first case 28 and 36 go out, but
        // 40 is included and makes it 3.
        EXPECT_EQ(st.MeasuredChannelCount, c.count);
        // Only the first case gets in here: it has the coefficient on and mass 40 active. In
        // rising order 28, 36 and 40 take the indexes 0, 1 and 2, so index 2 is the flag of mass
        // 40.
        if (c.arCoef && c.channels[0].second) {
            EXPECT_EQ(app->Link[1].Doc->ArDisplayActive, 1);
            EXPECT_EQ(st.MeasuredChannelFlag[2], 0);
        }
        if (c.background) {
            EXPECT_EQ(st.BackgroundFlag, 1);
            // Index 19 is channel 20 counted from zero, the place the background mass was moved
            // to.
            EXPECT_EQ(st.MeasuredChannelFlag[19], 0);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(Connect, SerialNumberRuleOverTwoConnects) {
    start(1);
    ASSERT_TRUE(connector->ConnectSensor(1));  // reads version 1.40
    EXPECT_TRUE(contains(commands(1), "DP9"));
    link->DisconnectSensor(1);
    app->Link[1].Doc = nullptr;
    sim.clearReceived();
    env.boxes.clear();
    // The version query fails now, but the earlier connect read 1.40.
    sim.addFault({1, "VR", FaultKind::Nak, -1});
    ASSERT_TRUE(connector->ConnectSensor(1));
    EXPECT_TRUE(contains(commands(1), "DP9"));
    // The text is joined from two queries: the serial number part that "DP9" delivered and the
    // error text that stands in for the failed "VR". With a good reply the second part would read
    // " Ver.1.40".
    EXPECT_EQ(app->Link[1].ControlUnitVersion, "S/N 00042,V1.40Corvane RGA Control Unit Ver. ERROR");
}

// The version another sensor's connect read is that sensor's: a sensor
// whose own version query fails, and that never read one, gets no "DP9".
TEST_F(Connect, SerialNumberRuleIsEachSensorsOwn) {
    start(2);
    // Sensor 2 goes first on purpose, so that a version of 1.40 has already been read in this
    // program when the query of sensor 1 fails.
    ASSERT_TRUE(connector->ConnectSensor(2));  // reads version 1.40
    EXPECT_TRUE(contains(commands(2), "DP9"));
    sim.addFault({1, "VR", FaultKind::Nak, -1});
    ASSERT_TRUE(connector->ConnectSensor(1));
    EXPECT_FALSE(contains(commands(1), "DP9"));
}

// A second sensor's connect run inside the first one's exchange (from the
// events it dispatches between attempts): each sensor keeps what its own
// unit said. Sensor 1 (no extended Analog sweep, version 1.40) keeps its
// unit kind and reads its serial number ("DP9"); sensor 2 (extended,
// version 1.20) reads none.
TEST_F(Connect, AConnectInsideAnotherSharesNothing) {
    // The nesting is tried at two places, once within the handshake at "IL" and once later at
    // "DP2", because different data of the outer connect are under way at each.
    for (const char* stalled : {"IL", "DP2"}) {
        SCOPED_TRACE(stalled);
        start(2);
        // "1" first: a unit with the extended sweep, of type 1 (300 masses).
        sim.withSensor(2, [](sensorsim::SimSensor& s) {
            s.state().typeData = "13111";
            s.state().versionData = "VER120";
        });
        sim.addFault({1, stalled, FaultKind::NoReply, 3});
        bool nested = false;
        link->hooks().pumpMessages = [&] {
            // The flag is set before the inner connect starts, since that connect can dispatch
            // messages too and would otherwise start itself again.
            if (!nested) {
                nested = true;
                EXPECT_TRUE(connector->ConnectSensor(2));
            }
        };
        ASSERT_TRUE(connector->ConnectSensor(1));
        // The hook refers to the local flag, which ends with this pass of the loop, so it has to
        // be replaced before then.
        link->hooks().pumpMessages = [] {};
        // Without this check the case would pass even if the stall had never led to a second
        // connect.
        ASSERT_TRUE(nested);
        ASSERT_NE(app->Link[1].Doc, nullptr);
        ASSERT_NE(app->Link[2].Doc, nullptr);
        EXPECT_EQ(app->Link[1].Doc->ExtendedUnitFlag, 0);
        EXPECT_EQ(app->Link[2].Doc->ExtendedUnitFlag, 1);
        EXPECT_TRUE(contains(commands(1), "DP9"));
        EXPECT_FALSE(contains(commands(2), "DP9"));
        TearDown();
        SetUp();
    }
}

TEST_F(Connect, DocumentClosedDuringTheStartWait) {
    start(1);
    app->Sensor[1].Start = 2;
    // The user closes the window while the 4 s wait dispatches messages.
    auto* a = app.get();
    env.pumpHook = [a] { a->Link[1].Doc = nullptr; };
    // The connect still returns true after the document has gone; it just must not start the
    // measurement. The filament was lit before the wait, so its call remains on the window.
    EXPECT_TRUE(connector->ConnectSensor(1));
    EXPECT_TRUE(env.windows[1]->has("filament:on"));
    EXPECT_FALSE(env.windows[1]->has("measure:start"));
}

TEST_F(Connect, HeCalibrationValues) {
    struct Case {
        std::string initial, setDate;
        float target;
        const char* box;
        int days;
    };
    // The manual clock stands at 2024-01-02.
    const std::vector<Case> cases = {
        {"1.00E-08", "2024/01/02", 1.0e-8f * 0.9997805f, nullptr, 1},
        {"2.00E-08", "2023/12/31", static_cast<float>(2.0e-8 * std::pow(0.9997805, 3)), nullptr, 3},
        {"1.00E-08", "2024/02/01", 1.0e-8f * 0.9997805f, "Fault of date", 1},
        {"1.00E-08", "garbage", 1.0e-8f * 0.9997805f, "Fault of the number of elapsed days", 1},
        {"0", "2024/01/02", 1.0e-8f, "Fault of targeted current value", 1},
        {"nan", "2024/01/02", 1.0e-8f, "Fault of targeted current value", 1},
        {"-5e-9", "2024/01/02", 1.0e-8f, "Fault of targeted current value", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initial + " " + c.setDate);
        start(1);
        app->HeProofFlag = 1;
        std::ofstream(app->ProgramFolder + "HeProof.INI")
            << "[Sensor1]\nSemAdjFlag=1\nInitialIon=" << c.initial << "\nSetDate=" << c.setDate << "\n";
        ASSERT_TRUE(connector->ConnectSensor(1));
        const auto& st = connector->Ops(1)->State();
        EXPECT_EQ(st.SemAdjFlag, 1);
        EXPECT_EQ(app->Link[1].Doc->HeCalibrationActive, 1);   // the switch the stops look at
        EXPECT_EQ(st.ElapsedDays, c.days);
        // The relative tolerance of 1e-5 is well below the daily loss of about 2.2e-4, so a target
        // with one day too many or too few would fail.
        EXPECT_NEAR(st.TargetCurrent, c.target, c.target * 1e-5);
        if (c.box) {
            ASSERT_FALSE(env.boxes.empty());
            EXPECT_EQ(env.boxes[0].caption, c.box);
        } else {
            EXPECT_TRUE(env.boxes.empty());
        }
        TearDown();
        SetUp();
    }
}

TEST_F(Connect, HeCalibrationHistoryContinuesTheFile) {
    start(1);
    app->HeProofFlag = 1;
    std::ofstream(app->ProgramFolder + "HeProof.INI") << "[Sensor1]\nSemAdjFlag=1\nInitialIon=1.00E-08\nSetDate=2024/01/02\n";
    std::ofstream(app->ProgramFolder + "SEMADJ1.TXT")
        << "header\r\n \"2024/01/01\",     \"10:00:00\",         1.00E-008,                   9.99E-009,               "
           "1.250,       \"Normal end\"\r\n";
    ASSERT_TRUE(connector->ConnectSensor(1));
    CVarnixMVXDoc& doc = *app->Link[1].Doc;
    // The document needs a source for the program folder to find its history file. The services
    // object is local to the test, so it is detached again at the end, before it goes out of
    // scope.
    struct Folder final : doc::SplitServices {
        std::string folder;
        std::string programFolder() override { return folder; }
    } services;
    services.folder = app->ProgramFolder;
    doc.SetSplitServices(&services);
    const auto& h = doc.Extension<doc::HeCalibHistory>();
    // The file has two lines but only one record: the header is not counted.
    ASSERT_EQ(h.Count, 1);
    EXPECT_STREQ(h.Records[0].EndState, "Normal end");
    doc.RecordSemCorrection(3);
    std::ifstream f(app->ProgramFolder + "SEMADJ1.TXT");
    std::string line;
    int lines = 0;
    while (std::getline(f, line)) ++lines;
    EXPECT_EQ(lines, 3);  // header, the entry read at connect, the new one
    doc.SetSplitServices(nullptr);
}

TEST_F(Connect, ClosingHooksFinishTheSplitFiles) {
    start(1);
    ASSERT_TRUE(connector->ConnectSensor(1));
    CVarnixMVXDoc& doc = *app->Link[1].Doc;
    struct Folder final : doc::SplitServices {
        std::string folder;
        std::string programFolder() override { return folder; }
    } services;
    services.folder = app->ProgramFolder;
    doc.SetSplitServices(&services);
    const std::string saved = doc.DataSaveFolder();
    // The folder is created first so that the run file opened by StartSplitFiles has a place to
    // go.
    std::filesystem::create_directories(saved);
    doc.MeasurementMode = 2;
    doc.Recipe().setU8(doc::rcp::Mode, 2);
    doc.Recipe().setU8(doc::rcp::DataSave, 3);  // at Sampling: a run file
    ASSERT_TRUE(doc.StartSplitFiles());
    ASSERT_EQ(doc.Extension<doc::SplitState>().LotDateFilesOpen, 1);
    // The close step is called by itself while the document is still there, so the state it leaves
    // in the split files can be looked at afterwards.
    connector->Ops(1)->finishSplitFiles();
    EXPECT_EQ(doc.Extension<doc::SplitState>().LotDateFilesOpen, 0);
    EXPECT_FALSE(doc.Extension<doc::SplitState>().Files[doc::SplitRun].isOpen());
    doc.SetSplitServices(nullptr);
}

TEST_F(Connect, RemoteModeRules) {
    struct Case {
        int tavik, plc, commType, autoMes, scanPlc, ana1, mode;
        int expected;
    };
    // AutoMesFlag is needed for the remote mode, and TavikFlag or an Ana1Type of 1 rules it out.
    // PlcFlag rules it out as well unless ScanModePLCEnableFlag is set, and that exception does
    // not hold with CommunicationType 1. The rows differ in few values, so each of these rules is
    // seen by itself.
    const std::vector<Case> cases = {
        {0, 0, 0, 1, 0, 0, 1, 1}, {0, 0, 0, 1, 0, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 0, 0, 1, 0},
        {0, 1, 0, 1, 0, 0, 1, 0}, {0, 1, 0, 1, 1, 0, 1, 1}, {0, 1, 1, 1, 1, 0, 1, 0},
        {0, 0, 0, 1, 0, 0, 3, 0},  // Analog never
    };
    for (const auto& c : cases) {
        start(1);
        app->TavikFlag = c.tavik;
        app->PlcFlag = c.plc;
        // Set to the same value in every row, so the worker's state cannot be what tells two rows
        // apart.
        app->PlcWorkerStarted = 1;
        app->CommunicationType = c.commType;
        app->AutoMesFlag = c.autoMes;
        app->ScanModePLCEnableFlag = c.scanPlc;
        app->Sensor[1].Ana1Type = c.ana1;
        // The mode is changed in recipe 60, the one the sensor connects with here. Analog takes
        // its own first and last mass, which are therefore filled in too.
        if (c.mode == 3) {
            app->Recipe(60).mode = recipes::ModeAnalog;
            app->Recipe(60).analogFirstMass = 1;
            app->Recipe(60).analogLastMass = 50;
        }
        ASSERT_TRUE(connector->ConnectSensor(1));
        EXPECT_EQ(app->Link[1].Doc->RemoteModeFlag, c.expected)
            << c.tavik << c.plc << c.commType << c.autoMes << c.scanPlc << c.ana1 << c.mode;
        TearDown();
        SetUp();
    }
}

TEST_F(Connect, ClosingTheDocumentSwitchesOffAndDisconnects) {
    start(1);
    ASSERT_TRUE(connector->ConnectSensor(1));
    CVarnixMVXDoc& doc = *app->Link[1].Doc;
    doc.FilamentOnFlag = 1;
    doc.SemVoltageSetting = 1555;
    // Emptied after the connect so that the front of the list is the first command of the close:
    // filament off first, "DC" last.
    sim.clearReceived();
    doc.OnCloseDocument();
    // "DC" gets no answer: wait until the unit has read it (generously: under
    // the sanitizers on a busy machine the unit's thread may take seconds).
    EXPECT_TRUE(received(1, "DC", 60000));
    const auto c = commands(1);
    // At least three entries are needed before c[1] is read. The middle commands are not listed in
    // full, and "IM004" is compared only by its first five characters.
    ASSERT_GE(c.size(), 3u) << (c.empty() ? "" : c.front()) << " / " << (c.empty() ? "" : c.back().substr(0, 20));
    EXPECT_EQ(c.front(), "F0");
    EXPECT_EQ(c[1].substr(0, 5), "IM004");
    EXPECT_EQ(c.back(), "DC");
    EXPECT_EQ(app->Link[1].Connected.load(), 0);
    // The voltage in use is written back to the sensor's settings on closing, so it outlives the
    // document.
    EXPECT_EQ(app->Sensor[1].SEMHV, 1555);
}

// The connect gives the document its command operations as its sensor
// commands and close steps; the dialogs and host it was created with stay.
TEST_F(Connect, DocumentKeepsItsDialogsAndHost) {
    start(1);
    doc::NullDocHost host;
    struct Ui final : doc::DocUi {
        int messageBox(const std::string&, const std::string&, unsigned) override { return doc::ResultOk; }
        std::optional<std::string> getSaveFileName(const doc::SaveDialogRequest&) override { return {}; }
        void showMainMessage(const std::string&) override {}
        void closeMainMessage() override {}
        void setWaitCursor(bool) override {}
    } ui;
    env.docUi = &ui;
    env.docHost = &host;
    ASSERT_TRUE(connector->ConnectSensor(1));
    CVarnixMVXDoc& doc = *app->Link[1].Doc;
    // Addresses are compared, since what matters is that the very same objects are still attached
    // and not merely equal ones.
    EXPECT_EQ(&doc.Ui(), &ui);
    EXPECT_EQ(&doc.Host(), &host);
    // The close goes through the operations: the sensor is disconnected.
    doc.OnCloseDocument();
    EXPECT_EQ(app->Link[1].Connected.load(), 0);
    // The order matters: first the link lets go of the document, then the document is destroyed,
    // and only then are the local dialogs and host forgotten.
    app->Link[1].Doc = nullptr;
    env.docs.clear();  // before the dialogs and host it uses
    env.docUi = nullptr;
    env.docHost = nullptr;
}

TEST_F(Connect, ExtraTracesAndAnalogDisplayRanges) {
    start(1);
    MakeTrendRecipe(app->Recipe(5), 1, {{28, 1}, {18, 1}});
    app->Recipe(5).totalPressureOn = 1;
    app->Recipe(5).ratio2On = 1;
    app->Recipe(5).analog1On = 1;
    app->Sensor[1].RecipeNo[0] = 5;
    // Range 2 (analog input 1, measured, a pressure input in Pa): exponents 5 and -20.
    app->Sensor[1].Top2C[2] = 5;
    app->Sensor[1].Bottom2C[2] = -20;
    // Range 3 (ratio 2 on): a bottom of 1e-8 becomes the ratio range.
    app->Sensor[1].Top2C[3] = 0;
    app->Sensor[1].Bottom2C[3] = -8;
    ASSERT_TRUE(connector->ConnectSensor(1));
    CVarnixMVXDoc& doc = *app->Link[1].Doc;
    // The two masses and the three switched-on extras (total pressure, ratio 2, analog input 1)
    // are counted apart from each other.
    EXPECT_EQ(doc.TrendValueCount, 2);
    EXPECT_EQ(doc.ExtraValueCount, 3);
    EXPECT_EQ(doc.TrendExtraSwitch[0], 1);
    EXPECT_EQ(doc.TrendExtraSwitch[1], 1);
    EXPECT_EQ(doc.TrendExtraSwitch[2], 1);
    // Exponents outside the allowed span are drawn in to its ends: 5 becomes 2 and -20 becomes
    // -14.
    EXPECT_EQ(doc.YRanges.Top2[2], 2);
    EXPECT_EQ(doc.YRanges.Bottom2[2], -14);
    // Here the pair is replaced as a whole and not limited end by end: the top goes from 0 to 7
    // although only the bottom of -8 calls for the change.
    EXPECT_EQ(doc.YRanges.Top2[3], 7);
    EXPECT_EQ(doc.YRanges.Bottom2[3], -7);
}

TEST_F(Connect, TrendPartOfTheScanDisplayFollowsTheSweep) {
    start(1);
    MakeScanRecipe(app->Recipe(60), 1, 10, 12);  // three points
    app->Recipe(60).analog1On = 1;
    // A reference to the sensor's own settings, so the checks after the connect see what it wrote
    // back into them.
    auto& s = app->Sensor[1];
    s.TrendinScanMass[1] = 11, s.TrendinScanCh[1] = 1;   // inside: kept
    s.TrendinScanMass[2] = 40, s.TrendinScanCh[2] = 1;   // above: to 12, hidden
    s.TrendinScanMass[3] = 2, s.TrendinScanCh[3] = 1;    // below: to 10, hidden
    s.TrendinScanMass[4] = 11, s.TrendinScanCh[4] = 1;   // beyond the points: emptied
    s.TrendinScanMass[301] = 3;                          // analog 2 is not measured
    // A sweep from 10 to 12 has three points, so the slots 1 to 3 can stay in use. A mass outside
    // moves to the nearer end and loses its display flag, while slot 4 is set to zero although its
    // mass 11 lies within the sweep.
    ASSERT_TRUE(connector->ConnectSensor(1));
    EXPECT_EQ(s.TrendinScanMass[1], 11);
    EXPECT_EQ(s.TrendinScanCh[1], 1);
    EXPECT_EQ(s.TrendinScanMass[2], 12);
    EXPECT_EQ(s.TrendinScanCh[2], 0);
    EXPECT_EQ(s.TrendinScanMass[3], 10);
    EXPECT_EQ(s.TrendinScanCh[3], 0);
    EXPECT_EQ(s.TrendinScanMass[4], 0);
    EXPECT_EQ(s.TrendinScanCh[4], 0);
    EXPECT_EQ(s.TrendinScanMass[301], 0);
    EXPECT_EQ(app->Link[1].Doc->ExtraValueCount, 1);
}
