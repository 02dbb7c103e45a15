// The link over loopback UDP against the simulated control units.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/varnix_app.h"
#include "sensorlink/sensor_link.h"
#include "sensorlink/transport/udp_network.h"
#include "tests/sensorlink/link_test_support.h"
#include "tools/sensorsim/sim_config.h"
#include "tools/sensorsim/sim_engine.h"

using namespace sensorlink;
using sensorsim::FaultKind;
using sensorsim::FaultRule;

namespace {

class EndToEnd : public ::testing::Test {
protected:
    void startAll(int sensors, double dropRate = 0) {
        // Ports are found free just before use; another test process may
        // still take one in between (the simulator's or the link's), so a
        // range that fails is replaced.
        bool opened = false;
        for (int tries = 0; tries < 5 && !opened; ++tries) {
            closeAll();
            remote = linktest::freePortBase(32);
            local = linktest::freePortBase(32);
            ASSERT_NE(remote, 0);
            ASSERT_NE(local, 0);
            sensorsim::SimOptions opt;
            opt.listenBase = remote;
            opt.replyBase = local;
            opt.dropRate = dropRate;
            opt.seed = 42;
            opt.logPath = simLog;
            for (int n = 1; n <= sensors; ++n)
                opt.sensors[n] = linktest::kLoopback;
            if (!sim.start(opt) || !sim.errors().empty())
                continue;

            app = std::make_unique<CVarnixMVXApp>();
            app->QLogFlag = 0;
            for (int i = 0; i < 32; ++i)
                app->Address.Effective[static_cast<std::size_t>(i)] = linktest::kLoopback;
            net = std::make_unique<CUdpNetwork>(0, "corvane e2e " + std::to_string(::getpid()));
            app->Network = net.get();
            link = std::make_unique<CSensorLink>(*app);
            link->setPortBases(remote, local);
            link->hooks().post = [this](unsigned m, std::uintptr_t w, std::intptr_t l) {
                std::lock_guard<std::mutex> lock(m_);
                posts[static_cast<int>(w)].push_back({m, l});
            };
            opened = link->OpenSensorNetwork();
            for (int i = 0; i < 32 && opened; ++i)
                opened = net->openResult(i) == 1;
        }
        ASSERT_TRUE(opened) << "no free ports for the simulator and the link";
    }
    void closeAll() {
        if (link) {
            link->WaitForCommandThreads();
            if (link->NetworkOpen())
                link->CloseSensorNetwork();
        }
        link.reset();
        if (app)
            app->Network = nullptr;
        net.reset();
        app.reset();
        sim.stop();
    }
    void TearDown() override { closeAll(); }

    // The program's data requests of sensor `n` measuring a Trend: `count`
    // requests through the fair queue, each run to its end by the link's DD
    // thread ("#nnDD" until a reply of the Trend length passes its checks);
    // the reply lengths the thread reported (0: it gave up).
    std::vector<std::intptr_t> trendDataRequests(int n, int count) {
        sim.withSensor(n, [](sensorsim::SimSensor& s) { s.state().measurementGroup = 1; });
        app->Link[n].Connected = 1;
        app->Link[n].Measuring = 1;
        app->Link[n].ExpectedReplyLength = 146;
        std::vector<std::intptr_t> lengths;
        for (int i = 0; i < count; ++i) {
            {
                std::lock_guard<std::mutex> lock(m_);
                posts[n].clear();
            }
            // The reply's processing clears the busy flag in the program.
            app->Link[n].DataRequestBusy = 0;
            if (!link->RequestSensorData(n))
                break;
            link->WaitForCommandThreads();
            std::lock_guard<std::mutex> lock(m_);
            lengths.push_back(posts[n].size() == 1 && posts[n][0].first == kMsgDataReply ? posts[n][0].second : -1);
        }
        return lengths;
    }
    // How the simulator's log says the unit answered each "DD" of sensor n:
    // the reply length ("146"), or the fault ("Split 146", "lost", ...).
    std::vector<std::string> dataOutcomes(int n) {
        std::vector<std::string> out;
        const std::string log = linktest::logText(simLog.c_str());
        char tag[16];
        std::snprintf(tag, sizeof tag, " S%02d DD ", n);
        for (std::size_t at = log.find(tag); at != std::string::npos; at = log.find(tag, at + 1)) {
            const std::size_t from = at + std::strlen(tag);
            out.push_back(log.substr(from, log.find('\n', from) - from));
        }
        return out;
    }

    sensorsim::SimEngine sim;
    std::string simLog;
    std::unique_ptr<CVarnixMVXApp> app;
    std::unique_ptr<CUdpNetwork> net;
    std::unique_ptr<CSensorLink> link;
    int remote = 0, local = 0;
    std::mutex m_;
    std::map<int, std::vector<std::pair<unsigned, std::intptr_t>>> posts;
};

// The commands of a short session with one sensor; true when all succeeded.
// The six-datagram read needs all seven datagrams of an attempt to arrive,
// so it is left out where many datagrams are lost.
bool session(CSensorLink& link, CVarnixMVXApp& app, int n, std::string* failure, bool multiDatagram = true) {
    char reply[4096];
    auto fail = [&](const std::string& what) {
        *failure = "sensor " + std::to_string(n) + ": " + what;
        return false;
    };
    if (!link.ExchangeSensorCommand(n, "CN", 0, reply)) return fail("CN");
    if (!link.ExchangeSensorCommand(n, "CM2", 0, reply)) return fail("CM2");
    if (link.QuerySensor(n, "VR", 15, reply) != 15) return fail("VR");
    if (link.QuerySensor(n, "DP1", 749, reply) != 749) return fail("DP1");
    if (!link.SendSensorCommandAck(n, "G1")) return fail("G1");
    if (!link.SendSensorCommandAck(n, "MC01MM028")) return fail("MC");
    if (multiDatagram && !link.ReadSensorMultiLine(n, "DP201", reply)) return fail("DP201");
    if (link.QuerySensor(n, "ES", 16, reply) != 16) return fail("ES");
    app.Link[n].Measuring = 1;
    app.Link[n].ExpectedReplyLength = 146;
    return true;
}

// The commands a unit received, each run of one command (the link's retries
// of it) counted once.
std::vector<std::string> withoutRetries(const std::vector<std::string>& commands) {
    std::vector<std::string> out;
    for (const std::string& c : commands)
        if (out.empty() || out.back() != c)
            out.push_back(c);
    return out;
}

}  // namespace

TEST_F(EndToEnd, OneSensorSessionIsRecordedInOrder) {
    startAll(1);
    std::string failure;
    ASSERT_TRUE(session(*link, *app, 1, &failure)) << failure;
    // A command is sent again when its reply was late or incomplete, which a
    // loaded machine causes now and then: the multi-datagram read needs all
    // of its datagrams read one by one as they come, and a reader that falls
    // behind finds two waiting and loses one (as on the unit's own line).
    EXPECT_EQ(withoutRetries(sim.commands(1)),
              (std::vector<std::string>{"CN", "CM2", "VR", "DP1", "G1", "MC01MM028", "DP201", "ES"}));
    link->DisconnectSensor(1);
    EXPECT_FALSE(link->NetworkOpen());
}

TEST_F(EndToEnd, ThirtyTwoSensorsAtOnceWithLostDatagrams) {
    startAll(32, 0.3);
    std::vector<std::thread> threads;
    std::vector<std::string> failures(33);
    std::atomic<int> ok{0};
    for (int n = 1; n <= 32; ++n) {
        app->Link[n].Connected = 1;
        threads.emplace_back([&, n] {
            if (session(*link, *app, n, &failures[static_cast<std::size_t>(n)], false))
                ++ok;
        });
    }
    for (auto& t : threads)
        t.join();
    for (int n = 1; n <= 32; ++n)
        EXPECT_TRUE(failures[static_cast<std::size_t>(n)].empty()) << failures[static_cast<std::size_t>(n)];
    EXPECT_EQ(ok.load(), 32);

    // Every sensor measures: one data request each through the fair queue.
    for (int n = 1; n <= 32; ++n)
        app->RequestTurnList.push_back(n);
    auto replied = [&](int n) {
        std::lock_guard<std::mutex> lock(m_);
        return !posts[n].empty();
    };
    // Like the windows' poll timers: every sensor keeps asking until its
    // request was granted (a granted sensor stays busy until processed).
    for (int round = 0; round < 5000; ++round) {
        bool all = true;
        for (int n = 1; n <= 32; ++n)
            if (!replied(n) && !app->Link[n].DataRequestBusy.load()) {
                all = false;
                link->RequestSensorData(n);
            }
        if (all)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    link->WaitForCommandThreads();
    for (int n = 1; n <= 32; ++n) {
        ASSERT_EQ(posts[n].size(), 1u) << n;
        EXPECT_EQ(posts[n][0].first, kMsgDataReply);
        EXPECT_EQ(posts[n][0].second, 146) << n;
    }
    for (int n = 1; n <= 32; ++n)
        link->DisconnectSensor(n);
    EXPECT_FALSE(link->NetworkOpen());
}

TEST_F(EndToEnd, InjectedFaultsAreRetriedOrRejected) {
    startAll(2);
    char reply[4096];
    struct Case {
        FaultKind kind;
        std::size_t maxSends;
    };
    // A short reply that stays pending spoils the next one too (unless the
    // read timed out before it came), so it may cost two attempts.
    const Case cases[] = {{FaultKind::NoReply, 2}, {FaultKind::BadSum, 2}, {FaultKind::WrongLength, 3},
                          {FaultKind::Garbage, 2}, {FaultKind::ForeignAddress, 2}};
    for (const auto& c : cases) {
        sim.clearReceived();
        sim.addFault({1, "ES", c.kind, 1});
        EXPECT_EQ(link->QuerySensor(1, "ES", 16, reply), 16) << static_cast<int>(c.kind);
        EXPECT_GE(sim.commands(1).size(), 2u) << static_cast<int>(c.kind);
        EXPECT_LE(sim.commands(1).size(), c.maxSends) << static_cast<int>(c.kind);
    }

    sim.clearReceived();
    sim.addFault({1, "ES", FaultKind::WrongSensor, 1});
    EXPECT_EQ(link->QuerySensor(1, "ES", 16, reply), 16);  // the sum alone is checked here
    EXPECT_EQ(std::string(reply, 3), "#02");

    sim.addFault({1, "ST", FaultKind::Nak, 1});
    EXPECT_FALSE(link->SendSensorCommandAck(1, "ST"));

    sim.clearReceived();
    sim.addFault({1, "ES", FaultKind::Split, 1, 0, 3});
    EXPECT_EQ(link->QuerySensor(1, "ES", 16, reply), 16);
    EXPECT_EQ(sim.commands(1).size(), 1u);  // reassembled from three datagrams

    sim.clearReceived();
    sim.addFault({1, "VR", FaultKind::Late, 1, 120});
    EXPECT_EQ(link->QuerySensor(1, "VR", 15, reply), 15);
    EXPECT_GE(sim.commands(1).size(), 2u);
    EXPECT_GE(net->endpoint(0).foreignDatagrams(), 1u);
}

TEST_F(EndToEnd, DataRequestAgainstAWrongSensorNumberFails) {
    startAll(1);
    app->Link[1].Measuring = 1;
    app->Link[1].ExpectedReplyLength = 6 * 50 + 26;
    sim.withSensor(1, [](sensorsim::SimSensor& s) { s.state().lastMass = 50; });
    sim.addFault({1, "DD", FaultKind::WrongSensor, 2});
    ASSERT_TRUE(link->RequestSensorData(1));
    link->WaitForCommandThreads();
    ASSERT_EQ(posts[1].size(), 1u);
    EXPECT_EQ(posts[1][0].second, 326);
    EXPECT_EQ(sim.commands(1).size(), 3u);
}

TEST_F(EndToEnd, SimulatorLogsCommandsAndRefusedCommandsChangeNothing) {
    simLog = ::testing::TempDir() + "/sensorsim-" + std::to_string(::getpid()) + ".log";
    std::remove(simLog.c_str());
    startAll(1);
    char reply[4096];
    ASSERT_TRUE(link->SendSensorCommandAck(1, "G0FM001LM010SD1EE70"));
    sim.addFault({1, "G0", FaultKind::Nak, 1});
    EXPECT_FALSE(link->SendSensorCommandAck(1, "G0FM001LM100SD1EE70"));
    EXPECT_EQ(link->QuerySensor(1, "DD", 6 * 10 + 26, reply), 6 * 10 + 26);
    sim.stop();
    const std::string log = linktest::logText(simLog.c_str());
    EXPECT_NE(log.find(" S01 G0FM001LM010SD1EE70 10\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" S01 G0FM001LM100SD1EE70 Nak 10\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" S01 DD 86\n"), std::string::npos) << log;
    std::remove(simLog.c_str());
}

// The frames the connect and the sensor window send, as the program sends
// them: the unit of a configured type reports it in the extended "CS" form,
// lists its parameters after "CM0", gives "DP9" in its length, and measures
// only with the filament on.
TEST_F(EndToEnd, UnitAnswersTheProgramsFramesByCommandModeAndSwitches) {
    startAll(1);
    sim.withSensor(1, [](sensorsim::SimSensor& s) {
        sensorsim::ApplySensorType(s, {1, 1, 100, 102, 1, 10, 800, 20, 1500, 1, 2, 0, 1, 70, 70, 0, 1, 60});
    });
    std::vector<char> reply(4096, '\0');
    auto text = [&reply] { return std::string(reply.data()); };
    ASSERT_TRUE(link->ExchangeSensorCommand(1, "CN", 0, reply));
    ASSERT_TRUE(link->ExchangeSensorCommand(1, "CM1", 0, reply));
    ASSERT_EQ(link->QuerySensor(1, "CS", 14, reply), 14);
    EXPECT_EQ(text().substr(3, 5), "11111");
    ASSERT_EQ(link->QuerySensor(1, "DP1", 749, reply), 749);

    ASSERT_TRUE(link->SendSensorCommandAck(1, "CM0"));
    for (const char* c : {"DP1", "DP2", "DP3"}) {
        std::fill(reply.begin(), reply.end(), '\0');
        ASSERT_TRUE(link->ReadSensorMultiLine(1, c, reply)) << c;
        EXPECT_LT(text().size(), 100u) << c << ": " << text();
        EXPECT_EQ(text().find("CD(FC)=") != std::string::npos, std::string(c) == "DP2") << text();
    }
    std::fill(reply.begin(), reply.end(), '\0');
    ASSERT_TRUE(link->ReadSensorMultiLine(1, "DP2", reply));
    EXPECT_NE(text().find("CD(FC)=05000,"), std::string::npos) << text();
    std::fill(reply.begin(), reply.end(), '\0');
    ASSERT_TRUE(link->ReadSensorMultiLine(1, "DP9", reply));
    ASSERT_EQ(text().size(), 34u) << text();
    EXPECT_EQ(text().substr(16, 5), "00042");
    EXPECT_EQ(text().substr(23, 5), "V1.40");
    ASSERT_TRUE(link->SendSensorCommandAck(1, "CM2"));
    EXPECT_EQ(link->QuerySensor(1, "DP2", 749, reply), 749);

    // A Scan of masses 27..28 (28 a peak): currents at 3 and 9, T.P. at 15.
    ASSERT_TRUE(link->SendSensorCommandAck(1, "G0FM027LM028SD1EE70"));
    const int length = 6 * 2 + 26;
    ASSERT_EQ(link->QuerySensor(1, "DD", length, reply), length);
    EXPECT_EQ(text().substr(9, 5), "00099");
    EXPECT_EQ(text().substr(15, 4), "0000");
    ASSERT_TRUE(link->SendSensorCommandAck(1, "SF"));
    ASSERT_TRUE(link->SendSensorCommandAck(1, "F1"));
    ASSERT_EQ(link->QuerySensor(1, "DD", length, reply), length);
    EXPECT_EQ(text().substr(9, 5), "50009");
    EXPECT_EQ(text().substr(15, 4), "2504");
    // The SEM collector measures nothing until the SEM is on.
    ASSERT_TRUE(link->SendSensorCommandAck(1, "SS"));
    ASSERT_EQ(link->QuerySensor(1, "DD", length, reply), length);
    EXPECT_EQ(text().substr(9, 5), "00099");
    ASSERT_TRUE(link->SendSensorCommandAck(1, "S1"));
    ASSERT_EQ(link->QuerySensor(1, "DD", length, reply), length);
    EXPECT_EQ(text().substr(9, 5), "50009");
}

// The units' own faults against the link's data requests as the program
// sends them. Each case runs a Trend measurement's requests to their end:
// every request gets its record, however the unit answers.
TEST_F(EndToEnd, UnitFaultRatesAreSurvivedByTheDataRequests) {
    struct Case {
        const char* name;
        sensorsim::UnitFaults faults;
        const char* fault;   // the log's word for the fault; every one is retried unless split
    };
    const Case cases[] = {
        {"requests lost", {.lossRate = 0.3, .seed = 11}, "lost"},
        // The transport joins the two datagrams of a reply into one reply
        // (text without the terminator waits for the rest), so a split reply
        // costs no second request.
        {"replies split", {.splitRate = 1.0, .seed = 12}, "Split"},
        {"bad check sums", {.badSumRate = 0.3, .seed = 13}, "BadSum"},
        {"the soak's mix", {.lossRate = 0.05, .splitRate = 0.2, .badSumRate = 0.05, .seed = 14}, ""},
    };
    constexpr int kRequests = 30;
    for (const auto& c : cases) {
        simLog = ::testing::TempDir() + "/sensorsim-rates-" + std::to_string(::getpid()) + ".log";
        std::remove(simLog.c_str());
        startAll(1);
        sim.setUnitFaults(1, c.faults);
        const auto lengths = trendDataRequests(1, kRequests);
        sim.stop();
        EXPECT_EQ(lengths, std::vector<std::intptr_t>(kRequests, 146)) << c.name;
        const auto outcomes = dataOutcomes(1);
        const auto count = [&](const std::string& what) {
            return std::count_if(outcomes.begin(), outcomes.end(),
                                 [&](const std::string& o) { return o.rfind(what, 0) == 0; });
        };
        // A reply that went out whole (or split) with a right sum is taken:
        // the requests answered so are the records. A reply late on a loaded
        // machine is asked for again, so "at least" for the rest.
        const auto good = count("146") + count("Split 146");
        EXPECT_GE(good, kRequests) << c.name;
        EXPECT_LE(good, kRequests + 2) << c.name;
        if (*c.fault)
            EXPECT_GE(count(c.fault), std::string(c.fault) == "Split" ? kRequests : 3) << c.name;
        if (std::string(c.fault) == "Split")
            EXPECT_EQ(outcomes.size(), static_cast<std::size_t>(kRequests)) << c.name;
        else
            EXPECT_GT(outcomes.size(), static_cast<std::size_t>(kRequests)) << c.name;
        std::remove(simLog.c_str());
    }
}

// A unit that falls silent and comes back: the request that meets the
// silence is asked again until the unit answers, and gets its record.
TEST_F(EndToEnd, SilentUnitIsAskedAgainUntilItComesBack) {
    simLog = ::testing::TempDir() + "/sensorsim-silent-" + std::to_string(::getpid()) + ".log";
    std::remove(simLog.c_str());
    startAll(2);
    // From the start of serving for 800 ms (once).
    sim.setUnitFaults(1, {.silentMs = 800, .silentEveryMs = 0, .silentFromMs = 0});
    const auto began = std::chrono::steady_clock::now();
    const auto lengths = trendDataRequests(1, 2);
    const auto took = std::chrono::steady_clock::now() - began;
    // Sensor 2 is not touched by sensor 1's silence.
    EXPECT_EQ(trendDataRequests(2, 1), std::vector<std::intptr_t>{146});
    sim.stop();
    EXPECT_EQ(lengths, (std::vector<std::intptr_t>{146, 146}));
    EXPECT_GE(took, std::chrono::milliseconds(500));
    const auto outcomes = dataOutcomes(1);
    ASSERT_GE(outcomes.size(), 4u);
    EXPECT_EQ(outcomes.front(), "silent");
    EXPECT_EQ(outcomes.back(), "146");
    EXPECT_EQ(dataOutcomes(2), std::vector<std::string>{"146"});
    std::remove(simLog.c_str());
}

// The control file's "Silence" line: the unit's spell counts from the line,
// not from the start of serving (a long run places it after its own event),
// and the other units go on answering.
TEST_F(EndToEnd, SilenceOfTheControlLineCountsFromTheLine) {
    simLog = ::testing::TempDir() + "/sensorsim-silence-line-" + std::to_string(::getpid()) + ".log";
    std::remove(simLog.c_str());
    startAll(2);
    // Answered before the line: the spell did not begin with the serving.
    EXPECT_EQ(trendDataRequests(1, 1), std::vector<std::intptr_t>{146});
    std::string why;
    ASSERT_TRUE(sensorsim::ApplyControlLine(sim, "Silence=1,800,0,0", why)) << why;
    const auto lengths = trendDataRequests(1, 2);
    EXPECT_EQ(trendDataRequests(2, 1), std::vector<std::intptr_t>{146});
    for (const char* bad : {"Silence=1,800", "Silence=1,0,0", "Silence=1,800,500", "Silence=0,800,0",
                            "Silence=33,800,0", "Silence=1,800,0,-1", "Silence=1,800,0,0,5"}) {
        why.clear();
        EXPECT_FALSE(sensorsim::ApplyControlLine(sim, bad, why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
    sim.stop();
    EXPECT_EQ(lengths, (std::vector<std::intptr_t>{146, 146}));
    const auto outcomes = dataOutcomes(1);
    ASSERT_GE(outcomes.size(), 4u);
    EXPECT_EQ(outcomes.front(), "146");
    EXPECT_EQ(outcomes[1], "silent");
    EXPECT_EQ(outcomes.back(), "146");
    std::remove(simLog.c_str());
}

// A unit restarts at run time: by the fault on a command (that command is
// lost with the power), by the engine's call and by the control file's line;
// the read-back snapshot shows it as at power-on, and it answers again.
TEST_F(EndToEnd, UnitRestartedAtRunTimeComesBackAsAtPowerOn) {
    startAll(2);
    char reply[4096];
    auto switchOn = [&](int n) {
        for (const char* c : {"CN", "CM2", "G0FM001LM010SD1EE70", "SS", "F1", "R1", "S1", "DM1", "ST"})
            ASSERT_TRUE(link->SendSensorCommandAck(n, c)) << c;
        ASSERT_EQ(link->QuerySensor(n, "DG003", 20, reply), 20);
        const sensorsim::UnitSnapshot u = sim.unitState(n);
        ASSERT_TRUE(u.filament && u.rf && u.sem && u.measuring && u.degasMode);
        ASSERT_EQ(u.degasCode, 3);
        ASSERT_FALSE(u.faradayCup);
        ASSERT_EQ(u.lastRecipe, "G0FM001LM010SD1EE70");
    };
    auto expectPowerOn = [&](int n, int restarts) {
        const sensorsim::UnitSnapshot u = sim.unitState(n);
        EXPECT_FALSE(u.filament || u.rf || u.sem || u.measuring || u.degasMode) << n;
        EXPECT_EQ(u.degasCode, 0) << n;
        EXPECT_EQ(u.commandMode, 2) << n;
        EXPECT_TRUE(u.faradayCup) << n;
        EXPECT_TRUE(u.lastRecipe.empty()) << n;
        EXPECT_EQ(u.restarts, restarts) << n;
    };

    // The fault: the next "ES" meets a unit losing its power.
    ASSERT_NO_FATAL_FAILURE(switchOn(1));
    sim.addFault({1, "ES", FaultKind::Restart, 1});
    EXPECT_EQ(link->QuerySensor(1, "ES", 16, reply), 16);  // the retry meets the restarted unit
    expectPowerOn(1, 1);
    EXPECT_EQ(sim.unitState(2).restarts, 0);

    // The engine's call, while the link is down.
    ASSERT_NO_FATAL_FAILURE(switchOn(1));
    sim.addFault({1, "", FaultKind::NoReply, -1});
    sim.restartUnit(1);
    sim.clearFaults();
    expectPowerOn(1, 2);
    ASSERT_TRUE(link->SendSensorCommandAck(1, "F1"));
    EXPECT_TRUE(sim.unitState(1).filament);

    // The control file's lines.
    ASSERT_NO_FATAL_FAILURE(switchOn(2));
    std::string why;
    EXPECT_TRUE(sensorsim::ApplyControlLine(sim, "Restart=2", why)) << why;
    expectPowerOn(2, 1);
    ASSERT_NO_FATAL_FAILURE(switchOn(2));
    EXPECT_TRUE(sensorsim::ApplyControlLine(sim, "Fault=2,SP,Restart,1", why)) << why;
    // Lost with the power; the link's retry meets the restarted unit.
    EXPECT_TRUE(link->SendSensorCommandAck(2, "SP"));
    expectPowerOn(2, 2);
    EXPECT_TRUE(sensorsim::ApplyControlLine(sim, "Restart=0", why)) << why;
    EXPECT_EQ(sim.unitState(1).restarts, 3);
    EXPECT_EQ(sim.unitState(2).restarts, 3);
    for (const char* bad : {"Restart=33", "Restart=x", "Restart=1,2", "Fault=1,ES,Reboot", "Reset"}) {
        why.clear();
        EXPECT_FALSE(sensorsim::ApplyControlLine(sim, bad, why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
    EXPECT_EQ(sim.unitState(1).restarts, 3);
}
