/*
 * Lets a test drive the sensor connector against simulated units over loopback UDP and then check
 * what it did. ConnectFixture starts the simulator, then builds application, network, link and
 * connector on top of it, with RecordingEnv taking the place of dialogs, documents and waits.
 * Calls to the environment and the sensor windows end up as short strings in `events` and `calls`,
 * which tests compare exactly. Waits of the environment pass on a manual clock, while the
 * simulator answers in real time. A test calls start() before it uses the connector, and
 * TearDown() takes the parts down in reverse of their dependencies.
 */
#pragma once
// A connect against the simulated control units: application, network and
// link on free loopback ports, and recording stand-ins for the windows and
// the plant.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/clock.h"
#include "sensorlink/connect/sensor_connector.h"
#include "sensorlink/sensor_link.h"
#include "sensorlink/transport/udp_network.h"
#include "tests/sensorlink/link_test_support.h"
#include "tests/support/test_env.h"
#include "tools/sensorsim/sim_engine.h"

namespace connecttest {

// RecordingEnv::MessageBox fills this by position as text, caption, style, owner, so the order of
// the fields must stay as it is.
struct Box {
    std::string text, caption;
    unsigned style;
    sensorconnect::BoxOwner owner;
};

struct RecordingWindow final : sensorconnect::SensorWindowCalls {
    std::vector<std::string> calls;
    bool filamentResult = true;
    void ShowChildMessage(const std::string& t) override { calls.push_back("msg:" + t); }
    void CloseChildMessage() override { calls.push_back("msg-close"); }
    std::vector<int> remoteKinds;
    void SetLocalRemote(int r, int kind) override {
        calls.push_back("remote:" + std::to_string(r));
        remoteKinds.push_back(kind);
    }
    void CheckModeButton(int m) override { calls.push_back("mode:" + std::to_string(m)); }
    void SetTpInterlockLamp(int s) override { calls.push_back("tp-lamp:" + std::to_string(s)); }
    void SetTpSetpointLamp(int s) override { calls.push_back("sp-lamp:" + std::to_string(s)); }
    void StartTimer(int id, int ms) override { calls.push_back("timer:" + std::to_string(id) + "/" + std::to_string(ms)); }
    void KillTimer(int id) override { calls.push_back("kill:" + std::to_string(id)); }
    // The callback runs before this returns, so the connector is called back while still inside
    // its own call. The bool argument is not recorded: "filament:on" is logged whatever its value,
    // and `filamentResult` decides the outcome reported.
    void SwitchFilamentOn(bool, std::function<void(bool)> done) override {
        calls.push_back("filament:on");
        if (done)
            done(filamentResult);
    }
    void SwitchMeasurement(bool start) override { calls.push_back(std::string("measure:") + (start ? "start" : "stop")); }
    // Compares the whole string, so "remote:1" does not match a recorded "remote:12".
    bool has(const std::string& c) const {
        for (const auto& x : calls)
            if (x == c)
                return true;
        return false;
    }
};

// The data of a document without a host of its own goes into sensor
// folders of the application's program folder (a temporary folder in the
// tests), as the program's default save folders put it.
struct ProgramFolderDocHost final : doc::NullDocHost {
    CVarnixMVXApp* app = nullptr;
    std::string dataSaveFolder(int sensor) override {
        // ProgramFolder is used as it stands, with no separator added: "/tmp/x/" and sensor 3 give
        // "/tmp/x/S3/". Without an application the result is the relative folder "S3/".
        return (app ? app->ProgramFolder : std::string()) + "S" + std::to_string(sensor) + "/";
    }
};

struct RecordingEnv final : sensorconnect::ConnectEnvironment {
    CVarnixMVXApp* app = nullptr;
    std::vector<Box> boxes;
    std::vector<std::string> events;  // alarm bits, programs, outputs
    std::map<int, std::unique_ptr<CVarnixMVXDoc>> docs;
    std::map<int, std::unique_ptr<RecordingWindow>> windows;
    // Sum of the waits requested through After(); waits of 500 and 250 ms leave 750 here.
    int pumpedMs = 0;
    bool pexorPresent = false;
    // The reply given to every message box until a test changes it, so boxes in one run get
    // different answers only if the test alters it in between.
    int answer = 1;

    int MessageBox(const std::string& t, const std::string& c, unsigned s, sensorconnect::BoxOwner o) override {
        boxes.push_back({t, c, s, o});
        return answer;
    }
    void ShowConnectMessage(int n) override { events.push_back("connect-msg:" + std::to_string(n)); }
    void ClearHostLineError(int n) override { events.push_back("host-line-clear:" + std::to_string(n)); }
    void CloseConnectMessage() override { events.push_back("connect-msg-close"); }
    void SetAlarmBit(int n, int bit, bool on, int kind) override {
        // Sensor 2, bit 5, on, kind 0 is recorded as "bit:2/5/on/0".
        events.push_back("bit:" + std::to_string(n) + "/" + std::to_string(bit) + "/" + (on ? "on" : "off") + "/" +
                         std::to_string(kind));
    }
    bool ProgramPresent(const std::string& t) override { return t == "Pexor" && pexorPresent; }
    bool StartProgram(const std::string& p) override {
        events.push_back("start:" + p);
        return true;
    }
    // Whether the program is ending (asked between the connect's steps).
    std::function<bool()> ending;
    bool ConnectShouldEnd() override { return ending && ending(); }
    std::function<void()> pumpHook;
    // The wait passes at once on the test's clock, with `pumpHook` standing
    // for whatever happens meanwhile.
    void After(int ms, std::function<void()> fn) override {
        // The hook sees the wait already counted in `pumpedMs` but the clock not yet advanced. The
        // continuation then runs before After() returns, so waits started from within it nest on
        // the stack instead of being queued.
        pumpedMs += ms;
        if (pumpHook)
            pumpHook();
        plat::clock().sleepMs(static_cast<std::uint32_t>(ms));
        fn();
    }
    // The dialogs and host the windows give a new document (defaults when null).
    doc::DocUi* docUi = nullptr;
    doc::DocHost* docHost = nullptr;
    ProgramFolderDocHost folderHost;
    CVarnixMVXDoc* CreateSensorDocument(int n) override {
        // Creating a document again for the same number destroys the earlier one, and its window
        // below, so pointers handed out before are no longer valid.
        docs[n] = std::make_unique<CVarnixMVXDoc>();
        folderHost.app = app;
        doc::DocHost* host = docHost;
        // The folder host steps in only when the test gave no host and the process default is
        // still the null host. A default host installed elsewhere is left in charge, with null
        // passed on.
        if (!host && &doc::defaultHost() == &doc::nullHost())
            host = &folderHost;
        docs[n]->SetServices(docUi, nullptr, nullptr, host);
        windows[n] = std::make_unique<RecordingWindow>();
        return docs[n].get();
    }
    // The host data link's sample counts and header builds.
    std::map<int, int> hostCounts;
    void BuildHostResultHeader(CVarnixMVXDoc& d) override { events.push_back("header:" + std::to_string(d.SensorNumber)); }
    // Looks the number up with count() first, because operator[] alone would insert a zero and
    // hide the default of 10.
    int HostSampleCount(int n) override { return hostCounts.count(n) ? hostCounts[n] : 10; }
    void SetHostSampleCount(int n, int count) override { hostCounts[n] = count; }
    sensorconnect::SensorWindowCalls* Window(int n) override {
        auto it = windows.find(n);
        // A sensor has no window until CreateSensorDocument() has run for it, so callers get null
        // before that.
        return it == windows.end() ? nullptr : it->second.get();
    }
    bool hasEvent(const std::string& e) const {
        for (const auto& x : events)
            if (x == e)
                return true;
        return false;
    }
};

// A type of the [SensorType] table.
inline SensorTypeEntry MakeType(const char* name, int commandMode, int maxMass, int defaultRecipe) {
    SensorTypeEntry t{};
    // The entry is zeroed above and one byte is held back, so a name that is too long is cut but
    // still terminated.
    std::strncpy(t.name, name, sizeof t.name - 1);
    t.commandMode = static_cast<std::int16_t>(commandMode);
    t.minMass = 1;
    t.maxMass = static_cast<std::int16_t>(maxMass);
    t.typeParam4 = 410;
    t.semPresent = 1;
    t.semSettingLow = 0;
    t.semVoltLow = 0;
    t.semSettingHigh = 3000;
    t.semVoltHigh = 3000;
    t.collectorSelectable = 1;
    t.filamentCount = 2;
    t.totalPressureInput = 1;
    t.ionVoltageMin = 10;
    t.ionVoltageMax = 100;
    t.degasAvailable = 1;
    t.defaultRecipe = defaultRecipe;
    return t;
}

inline void MakeScanRecipe(recipes::RecipeRecord& r, int type, int first, int last) {
    // Fields not set below are zero, so a recipe slot filled earlier keeps nothing of its old
    // content.
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.name, "Scan recipe");
    r.sensorType = static_cast<std::uint8_t>(type);
    r.mode = recipes::ModeScan;
    r.ionizationVoltage = 70;
    r.scanFirstMass = static_cast<std::int16_t>(first);
    r.scanLastMass = static_cast<std::int16_t>(last);
}

// Channels are pairs of mass and on flag: {{28, 1}} sets channelMass[0] to 28 and channelOn[0] to
// 1. Pairs beyond the twentieth are dropped silently.
inline void MakeTrendRecipe(recipes::RecipeRecord& r, int type, std::vector<std::pair<int, int>> channels,
                            int mode = recipes::ModeTrend) {
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.name, "Trend recipe");
    r.sensorType = static_cast<std::uint8_t>(type);
    r.mode = static_cast<std::uint8_t>(mode);
    r.ionizationVoltage = 70;
    for (std::size_t i = 0; i < channels.size() && i < 20; ++i) {
        r.channelMass[i] = static_cast<std::int16_t>(channels[i].first);
        r.channelOn[i] = channels[i].second;
    }
}

// A Trend on m/z 28 whose error alarm sounds at the first record above
// 1e-8 A.
inline void MakeErrorAlarmTrend(recipes::RecipeRecord& r) {
    MakeTrendRecipe(r, 0, {{28, 1}});
    r.pressureWarningActive = 1;
    r.judgmentCount = 1;
    r.singleAlarmSet.threshold[1][0][recipes::ErrorHigh] = 1e-8f;
    r.singleAlarmSet.enable[1][recipes::ErrorHigh] = 1;
}

class ConnectFixture : public ::testing::Test {
protected:
    // The manual clock goes in before start() builds the application and link, so they run on it
    // from their construction.
    void SetUp() override { plat::setClock(&clock); }

    void start(int sensors, double dropRate = 0) {
        // A port range found free can be taken before the simulator binds it, so a failed start is
        // stopped and tried again with new ranges, five times at most. The ASSERTs return from
        // start() alone; the test body goes on unless it checks for a fatal failure.
        for (int tries = 0; tries < 5; ++tries) {
            remote = linktest::freePortBase(32);
            local = linktest::freePortBase(32);
            ASSERT_NE(remote, 0);
            ASSERT_NE(local, 0);
            sensorsim::SimOptions opt;
            opt.listenBase = remote;
            opt.replyBase = local;
            opt.dropRate = dropRate;
            // A fixed seed, so that `dropRate` does not draw from a different random sequence on
            // every run.
            opt.seed = 7;
            for (int n = 1; n <= sensors; ++n)
                opt.sensors[n] = linktest::kLoopback;
            if (sim.start(opt) && sim.errors().empty())
                break;
            sim.stop();
        }
        ASSERT_TRUE(sim.running());
        // Earlier records are wiped, and so is `pumpHook`, which a test must therefore set after
        // start(). Settings such as `answer`, `ending`, `pexorPresent`, `docHost` and `hostCounts`
        // are kept and may be set before.
        env.boxes.clear();
        env.events.clear();
        env.windows.clear();
        env.docs.clear();
        env.pumpedMs = 0;
        env.pumpHook = nullptr;
        app = std::make_unique<CVarnixMVXApp>();
        app->SetProgramFolder(testenv::makeTempDir("connect"));
        app->QLogFlag = 0;
        // All 32 addresses point to loopback although just the first `sensors` units are
        // simulated; connecting to a higher number finds no unit there. This array counts from 0,
        // whereas Sensor and the simulator's table count from 1.
        for (int i = 0; i < 32; ++i)
            app->Address.Effective[static_cast<std::size_t>(i)] = linktest::kLoopback;
        net = std::make_unique<CUdpNetwork>(0, "corvane connect " + std::to_string(::getpid()));
        app->Network = net.get();
        link = std::make_unique<CSensorLink>(*app);
        // Must match the simulator's options: `remote` is where the units listen and `local` where
        // they send their replies.
        link->setPortBases(remote, local);
        link->hooks().pumpMessages = [] {};
        env.app = app.get();
        // Type 1: a TVL head of 300 masses with default recipes 60 (Scan),
        // 61 (He leak) and 62 (Trend).
        app->SensorTypes[1] = MakeType("TVL300", 2, 300, 60);
        app->SensorTypes[2] = MakeType("WDZ100", 2, 100, 63);
        app->SensorTypes[3] = MakeType("LPX7-538K", 1, 200, 66);
        // The count includes entry 0, which is not filled here; the types above are 1 to 3.
        app->SensorTypeCount = 4;
        MakeScanRecipe(app->Recipe(60), 1, 1, 50);
        MakeTrendRecipe(app->Recipe(61), 1, {{4, 1}}, recipes::ModeHeLeak);
        MakeTrendRecipe(app->Recipe(62), 1, {{28, 1}});
        // Default recipes of types 2 and 3. Their scans cover the full mass range of the type, up
        // to 100 and 200, while recipe 60 stops at 50 of 300.
        MakeScanRecipe(app->Recipe(63), 2, 1, 100);
        MakeScanRecipe(app->Recipe(66), 3, 1, 200);
        for (int n = 1; n <= 32; ++n) {
            app->Sensor[n].Type = 1;
            app->Sensor[n].RecipeNo[0] = 60;
        }
        connector = std::make_unique<sensorconnect::SensorConnector>(*app, *link, env);
    }

    void TearDown() override {
        // The link is missing when a test never called start() or an ASSERT ended it early.
        // Command threads are waited for before the network closes, so none is still at work on
        // it.
        if (link) {
            link->WaitForCommandThreads();
            if (link->NetworkOpen())
                link->CloseSensorNetwork();
        }
        // The connector was built on references to the application, link and environment, so it
        // goes first.
        connector.reset();
        // Documents must go while the application and `folderHost` still exist. Inside
        // RecordingEnv, `folderHost` is declared after `docs` and would otherwise be destroyed
        // before them.
        env.docs.clear();
        env.windows.clear();
        link.reset();
        // The application holds a bare pointer to the network, which is cleared before the network
        // is deleted.
        if (app)
            app->Network = nullptr;
        net.reset();
        app.reset();
        sim.stop();
        // The installed clock is a member of this fixture, so the pointer must not outlive it.
        plat::setClock(nullptr);
    }

    // Commands of a sensor, with its type reply set first.
    std::vector<std::string> commands(int n) { return sim.commands(n); }
    // Whether the unit has received `c` within `ms` real milliseconds (a
    // command without answer, such as "DC", may still be on its way).
    bool received(int n, const std::string& c, int ms = 500) {
        // Sleeps in real time, since the manual clock would not give the simulator's side time to
        // work. The first look comes before any sleep, so 0 ms means one look and 500 ms means 101
        // looks, 5 ms apart.
        for (int waited = 0;; waited += 5) {
            if (contains(sim.commands(n), c))
                return true;
            if (waited >= ms)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    static bool contains(const std::vector<std::string>& v, const std::string& c) {
        for (const auto& x : v)
            if (x == c)
                return true;
        return false;
    }

    plat::ManualClock clock;
    sensorsim::SimEngine sim;
    std::unique_ptr<CVarnixMVXApp> app;
    std::unique_ptr<CUdpNetwork> net;
    std::unique_ptr<CSensorLink> link;
    RecordingEnv env;
    std::unique_ptr<sensorconnect::SensorConnector> connector;
    int remote = 0, local = 0;
};

}  // namespace connecttest
