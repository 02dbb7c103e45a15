// Connecting 32 sensors (start option 0) against the simulated control units,
// and in the same run the floor it is measured against: the fixed waits the
// sequence asks for plus the raw UDP round trips of the very same exchanges.
// The counter "ratio" is connect time / (fixed waits + raw round trips).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/clock.h"
#include "recipes/recipe_record.h"
#include "sensorlink/connect/sensor_connector.h"
#include "sensorlink/sensor_link.h"
#include "sensorlink/transport/frame_checks.h"
#include "sensorlink/transport/udp_network.h"
#include "tests/support/free_ports.h"
#include "tools/sensorsim/sim_engine.h"

namespace {

// The loopback address in host byte order; rawRoundTrips() converts it with htonl.
constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr int kSensors = 32;

// The real clock, counting the fixed waits (sleeps of 10 ms and more).
class CountingClock final : public plat::Clock {
public:
    std::uint32_t tickMs() override { return real_.tickMs(); }
    std::int64_t now() override { return real_.now(); }
    plat::LocalTime localNow() override { return real_.localNow(); }
    void sleepMs(std::uint32_t ms) override {
        // Shorter sleeps are still carried out but not counted as fixed waits, so they show up as
        // a higher ratio.
        if (ms >= 10)
            fixedMs += ms;
        real_.sleepMs(ms);
    }
    // Atomic because the clock is installed for the whole process, so sleeps may come from more
    // than one thread.
    std::atomic<std::uint64_t> fixedMs{0};

private:
    plat::SystemClock real_;
};

// Stands in for the user interface: it answers each message box with 1 at once, counts it, and
// owns the documents it creates.
struct QuietEnv final : sensorconnect::ConnectEnvironment {
    std::map<int, std::unique_ptr<CVarnixMVXDoc>> docs;
    int boxes = 0;
    int MessageBox(const std::string&, const std::string&, unsigned, sensorconnect::BoxOwner) override {
        ++boxes;
        return 1;
    }
    CVarnixMVXDoc* CreateSensorDocument(int n) override {
        // Connecting the same sensor again destroys its previous document, so no link may still
        // point at it. disconnectAll() clears those pointers between iterations.
        docs[n] = std::make_unique<CVarnixMVXDoc>();
        return docs[n].get();
    }
};

struct Rig {
    CountingClock clock;
    sensorsim::SimEngine sim;
    std::unique_ptr<CVarnixMVXApp> app;
    std::unique_ptr<CUdpNetwork> net;
    std::unique_ptr<CSensorLink> link;
    QuietEnv env;
    std::unique_ptr<sensorconnect::SensorConnector> connector;
    int remote = 0, local = 0;

    bool start() {
        // Installed before the network, link and connector are created, so that their sleeps go
        // through the counter.
        plat::setClock(&clock);
        remote = testsupport::freePortBase(kSensors);
        local = testsupport::freePortBase(kSensors);
        sensorsim::SimOptions opt;
        // The simulator listens where the link sends, and replies where the link listens.
        // setPortBases() below and rawRoundTrips() rely on the same two bases.
        opt.listenBase = remote;
        opt.replyBase = local;
        for (int n = 1; n <= kSensors; ++n)
            opt.sensors[n] = kLoopback;
        // A base of 0 counts as failure. The destructor copes with the members that are still
        // empty in that case.
        if (!remote || !local || !sim.start(opt))
            return false;
        app = std::make_unique<CVarnixMVXApp>();
        app->QLogFlag = 0;
        // Effective counts from 0, while the sensors in the simulator and in the application count
        // from 1.
        for (int i = 0; i < kSensors; ++i)
            app->Address.Effective[static_cast<std::size_t>(i)] = kLoopback;
        // The process id keeps the name different between two runs at the same time.
        net = std::make_unique<CUdpNetwork>(0, "corvane bench connect " + std::to_string(::getpid()));
        app->Network = net.get();
        link = std::make_unique<CSensorLink>(*app);
        link->setPortBases(remote, local);
        link->hooks().pumpMessages = [] {};
        // Sensor type 1 and recipe 60 belong together: every sensor below refers to both, so
        // changing either number means changing it there too.
        SensorTypeEntry& t = app->SensorTypes[1];
        std::strcpy(t.name, "TVL300");
        t.commandMode = 2;
        t.maxMass = 300;
        t.typeParam4 = 410;
        t.semPresent = 1;
        t.semSettingHigh = 3000;
        t.filamentCount = 2;
        t.totalPressureInput = 1;
        t.ionVoltageMin = 10;
        t.ionVoltageMax = 100;
        t.degasAvailable = 1;
        t.defaultRecipe = 60;
        recipes::RecipeRecord& r = app->Recipe(60);
        std::strcpy(r.name, "Scan");
        r.sensorType = 1;
        r.mode = recipes::ModeScan;
        r.ionizationVoltage = 70;
        r.scanFirstMass = 1;
        r.scanLastMass = 100;
        for (int n = 1; n <= kSensors; ++n) {
            app->Sensor[n].Type = 1;
            app->Sensor[n].RecipeNo[0] = 60;
        }
        connector = std::make_unique<sensorconnect::SensorConnector>(*app, *link, env);
        return true;
    }
    // Only connected sensors are disconnected, but the document pointer is cleared for all of
    // them.
    void disconnectAll() {
        for (int n = 1; n <= kSensors; ++n) {
            if (app->Link[n].Connected.load())
                link->DisconnectSensor(n);
            app->Link[n].Doc = nullptr;
        }
    }
    // Takes things down in reverse: the network is closed while the link still exists, then
    // connector, documents and link go. The application's pointer is cleared before the network
    // object is destroyed, and the clock is removed last.
    ~Rig() {
        if (link && link->NetworkOpen())
            link->CloseSensorNetwork();
        connector.reset();
        env.docs.clear();
        link.reset();
        if (app)
            app->Network = nullptr;
        net.reset();
        sim.stop();
        plat::setClock(nullptr);
    }
};

// Sends every recorded frame of sensor n from its reply port and waits for
// the answer; the time of all of them.
double rawRoundTrips(const Rig& rig, const std::vector<sensorsim::ReceivedCommand>& frames) {
    // The sockets take the ports the link used for replies, so the sensor network must be closed
    // before this is called.
    std::map<int, int> sockets;
    for (int n = 1; n <= kSensors; ++n) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        // Sensor 1 uses the base port itself and sensor 32 the base plus 31.
        sa.sin_port = htons(static_cast<std::uint16_t>(rig.local + n - 1));
        sa.sin_addr.s_addr = htonl(kLoopback);
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        sockets[n] = fd;
    }
    char buf[4096];
    // Starts after the sockets are ready, so only the exchanges are timed.
    const auto t0 = std::chrono::steady_clock::now();
    for (const auto& f : frames) {
        const int fd = sockets[f.sensor];
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(rig.remote + f.sensor - 1));
        to.sin_addr.s_addr = htonl(kLoopback);
        ::sendto(fd, f.frame.data(), f.frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        // Without this test, each such frame would wait out the full 200 ms below and inflate the
        // baseline.
        if (f.frame.compare(3, 2, "DC") == 0)
            continue;  // no answer
        pollfd p{fd, POLLIN, 0};
        // A missing reply costs at most 200 ms, and the next frame is sent regardless.
        if (::poll(&p, 1, 200) > 0)
            ::recv(fd, buf, sizeof buf, 0);
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (auto& [n, fd] : sockets)
        ::close(fd);
    return s;
}

void BM_Connect32Sensors(benchmark::State& state) {
    Rig rig;
    if (!rig.start()) {
        state.SkipWithError("simulator ports");
        return;
    }
    double connectS = 0, fixedS = 0, rawS = 0;
    for (auto _ : state) {
        // Both resets are needed per iteration: frames and waits from the previous disconnect
        // would otherwise count towards this connect.
        rig.sim.clearReceived();
        rig.clock.fixedMs = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (int n = 1; n <= kSensors; ++n)
            if (!rig.connector->ConnectSensor(n))
                state.SkipWithError("a sensor did not connect");
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        connectS += s;
        fixedS += rig.clock.fixedMs.load() / 1000.0;
        // Copied before disconnecting, so that the replay holds only the frames of the connect
        // itself.
        const auto frames = rig.sim.received();
        rig.disconnectAll();
        if (rig.link->NetworkOpen())
            rig.link->CloseSensorNetwork();
        // Comes after the network is closed, which frees the reply ports for the raw sockets.
        rawS += rawRoundTrips(rig, frames);
        state.ResumeTiming();
    }
    const double it = static_cast<double>(state.iterations());
    state.counters["connect_s"] = connectS / it;
    state.counters["fixed_waits_s"] = fixedS / it;
    state.counters["raw_round_trips_s"] = rawS / it;
    // Formed from the totals, not from the averages. For example, 10 s of connecting against 8 s
    // of waits and 0.5 s of round trips gives 10 / 8.5 = 1.18.
    state.counters["ratio"] = connectS / (fixedS + rawS);
    // A total over all iterations, unlike the times above.
    state.counters["boxes"] = rig.env.boxes;
}
BENCHMARK(BM_Connect32Sensors)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
