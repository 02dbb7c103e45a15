// One LOCAL write of the inspection result database as the step makes it
// (a connection of its own, five bound UPDATEs in one transaction) next to
// the same five statements on a connection kept open: the first is
// expected within twice the second.
//
// PARAMETER's state 20 on a type-7 head through the sensor link against the
// simulated unit ("CM0", "DP1".."DP3", 128 pages, "CM2": 133 exchanges) next
// to the same 133 requests as raw UDP round trips to the same unit plus the
// fixed pauses of the command path (10 ms after each acknowledged "CM"): the
// first is expected within 1.5 times the second.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/varnix_app.h"
#include "inspection/inspection_db.h"
#include "inspection/inspection_steps.h"
#include "inspection/odbc_link.h"
#include "sensorlink/sensor_link.h"
#include "sensorlink/transport/frame_checks.h"
#include "sensorlink/transport/udp_network.h"
#include "tools/sensorsim/sim_engine.h"

namespace {

std::string makeDatabase() {
    // The database is built on the first call and its path kept in a static, so both LOCAL
    // benchmarks write to the same file and row. Each calls this before its timed loop, so the
    // building is never measured.
    static std::string path;
    if (!path.empty())
        return path;
    // mkdtemp overwrites the X's in place, so the template has to be a writable array and not a
    // pointer to a literal. If it fails, the file goes straight into /tmp.
    char tmpl[] = "/tmp/bench_inspection_XXXXXX";
    const char* dir = mkdtemp(tmpl);
    path = std::string(dir ? dir : "/tmp") + "/Ostrel.sqlite";
    inspection::OdbcConnection c;
    if (!c.Connect("Driver=SQLite3;Database=" + path))
        std::abort();
    // The table gets one REAL column for each DbColumn value, named by ColumnName.
    std::string sql = "CREATE TABLE \"Ostrel\" (\"ID\" INTEGER PRIMARY KEY";
    for (int i = 0; i < inspection::kDbColumnCount; ++i)
        sql += std::string(", \"") + inspection::ColumnName(inspection::DbColumn(i)) + "\" REAL";
    // The row with ID 1234 must exist beforehand: both benchmarks issue UPDATEs for that ID, and
    // an UPDATE that matches no row changes nothing.
    if (!c.Execute(sql + ")") || !c.Execute("INSERT INTO \"Ostrel\" (\"ID\") VALUES (1234)"))
        std::abort();
    return path;
}

const std::array<double, 5> kValues = {1e-9, 2e-9, 3e-9, 4e-9, 5e-9};

void BM_LocalWrite(benchmark::State& state) {
    const std::string path = makeDatabase();
    inspection::OdbcInspectionDb db;
    for (auto _ : state) {
        // LocalItems turns the five values into five column items, so a complete write reports 5.
        // A smaller count is reported as an error with the message from the result.
        const auto r = db.Write(path, 1234, inspection::LocalItems(kValues));
        if (r.written != 5)
            state.SkipWithError(r.message.c_str());
    }
}
BENCHMARK(BM_LocalWrite)->Unit(benchmark::kMillisecond);

void BM_LocalStatementsOnOpenConnection(benchmark::State& state) {
    const std::string path = makeDatabase();
    inspection::OdbcConnection c;
    // The connection is made once, before the loop, so its cost stays out of the timing; that is
    // the difference from BM_LocalWrite.
    if (!c.Connect(inspection::ConnectionStringOf(path))) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        c.BeginTransaction();
        // The statement text is built anew for each item, so that work is part of the measured
        // time. The value is bound first and the row ID second.
        for (const auto& item : inspection::LocalItems(kValues))
            c.Execute(inspection::UpdateStatementOf(item.column), {item.value, std::uint64_t(1234)});
        c.Commit();
    }
}
BENCHMARK(BM_LocalStatementsOnOpenConnection)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------ PARAMETER

constexpr std::uint32_t kLoopback = 0x7F000001;
// Sensor 1 sits on the base ports themselves: the raw socket sends its frames for sensor 1 to
// 45001 and takes the replies on 46001.
constexpr int kRemoteBase = 45001, kLocalBase = 46001;
constexpr int kCommandPauseMs = 10;   // the document's pause after an acknowledged command

// The exchanges of state 20 on a type-7 head, in order.
std::vector<std::string> parameterExchanges() {
    // Four exchanges come before the pages and one after them: with 128 pages that makes 4 + 128 +
    // 1 = 133. The raw benchmark sends them in just this order.
    std::vector<std::string> out = {"CM0", "DP1", "DP2", "DP3"};
    for (const auto& r : inspection::ParameterReads(7))
        out.push_back(r.command);
    out.push_back("CM2");
    return out;
}

bool startUnit(sensorsim::SimEngine& sim) {
    sensorsim::SimOptions opt;
    opt.listenBase = kRemoteBase;
    opt.replyBase = kLocalBase;
    // The index is the sensor number, the same 1 that BuildFrame and the calls on the link use.
    opt.sensors[1] = kLoopback;
    opt.keepReceived = false;
    // A start that returns true but leaves entries in the error list counts as a failure too, so
    // no benchmark runs against a unit that is only partly up.
    return sim.start(opt) && sim.errors().empty();
}

// Port and address are given in host byte order and converted here: 0x7F000001 is 127.0.0.1. The
// same helper serves for the socket's own port and for the unit's.
sockaddr_in loopbackPort(int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = htonl(kLoopback);
    return sa;
}

// The floor: each request as a blocking send and one receive on a plain
// socket, and the two pauses the command path keeps.
void BM_ParameterRawRoundTrips(benchmark::State& state) {
    sensorsim::SimEngine sim;
    if (!startUnit(sim)) {
        state.SkipWithError("simulator did not start");
        return;
    }
    const int client = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The socket binds the port that startUnit gave the simulator as replyBase; on a port of the
    // system's choosing it would not receive the replies sent there.
    sockaddr_in ca = loopbackPort(kLocalBase);
    if (::bind(client, reinterpret_cast<sockaddr*>(&ca), sizeof ca) != 0) {
        state.SkipWithError("reply port taken");
        ::close(client);
        return;
    }
    // Without this one-second limit a single lost datagram would leave the blocking recv waiting
    // forever.
    timeval tv{1, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const sockaddr_in sa = loopbackPort(kRemoteBase);
    // The frames are built before the loop, so an iteration measures sending, waiting and the
    // pauses, but no frame building.
    std::vector<std::string> frames;
    for (const auto& c : parameterExchanges())
        frames.push_back(sensorlink::BuildFrame(1, c));
    char buf[sensorlink::kMaxDatagram];
    for (auto _ : state) {
        for (const std::string& f : frames) {
            ::sendto(client, f.data(), f.size(), 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
            // The test covers a timeout or socket error (-1) as well as an empty datagram (0).
            if (::recv(client, buf, sizeof buf, 0) <= 0) {
                state.SkipWithError("no reply");
                break;
            }
            // The command text stands readable in the frame, so a search for "CM" finds CM0 and
            // CM2. That gives two pauses, at least 20 ms in every iteration, which no faster link
            // could save.
            if (f.find("CM") != std::string::npos)
                std::this_thread::sleep_for(std::chrono::milliseconds(kCommandPauseMs));
        }
    }
    ::close(client);
    state.counters["exchanges"] = double(frames.size());
}
// Wall time is the measure, because most of an iteration is spent asleep or waiting for replies
// and CPU time would leave that out.
BENCHMARK(BM_ParameterRawRoundTrips)->Unit(benchmark::kMillisecond)->UseRealTime();

// The step's host: commands and reads through the link as the sensor
// window makes them; the rest does nothing.
class LinkHost final : public inspection::StepHost {
public:
    // Only a reference is kept, so the link has to outlive the host. In the benchmark below the
    // link is declared first and is therefore destroyed last.
    explicit LinkHost(CSensorLink& link) : link_(link) {}
    int SensorNumber() override { return 1; }
    // This must agree with the type passed to ParameterReads(7), or the two PARAMETER benchmarks
    // would not be running the same exchanges.
    int SensorType() override { return 7; }
    int SensorKind() override { return 2; }
    bool SemFitted() override { return true; }
    int MaxMass() override { return 300; }
    bool FilamentOn() override { return false; }
    // The callback runs before this call returns and reports success, so a step that waits for the
    // filament is not held up.
    void SwitchFilamentOn(std::function<void(bool)> done) override { done(true); }
    bool SwitchingOn() override { return false; }
    bool SwitchFilamentOff() override { return true; }
    void RestFilament() override {}
    bool MesReady() override { return true; }
    bool Measuring() override { return false; }
    bool StartPending() override { return false; }
    void ToggleMeasurement() override {}
    bool AnalogMode() override { return false; }
    bool ApplyRecipe(int) override { return true; }
    bool SendCommand(const std::string& command, const std::string&) override {
        char reply[256] = {};
        // The reply text is dropped and only the success flag goes back to the step.
        const bool ok = link_.SendSensorCommand(1, command, reply);
        // This is the same pause that the raw benchmark adds after its "CM" frames, so both sides
        // of the comparison carry it.
        std::this_thread::sleep_for(std::chrono::milliseconds(kCommandPauseMs));
        return ok;
    }
    bool ReadMultiLine(const std::string& command, std::string& reply) override {
        // The buffer starts out zeroed and the reply is taken up to the first zero byte, so a read
        // that stores nothing yields an empty string.
        std::vector<char> buffer(8192, '\0');
        const bool ok = link_.ReadSensorMultiLine(1, command, buffer);
        reply.assign(buffer.data());
        // Attempts are counted, failed ones included; the benchmark compares the count with the
        // number of reads it expects.
        ++reads;
        return ok;
    }
    bool SendConditions() override { return true; }
    void ClickDegasButton() override {}
    void SetSensConditions(int, int) override {}
    void SetBaseConditions(int, bool) override {}
    bool SetMassConditions(int) override { return false; }
    double SemValue() override { return 0; }
    std::vector<float> AnalogSweep() override { return {}; }
    std::pair<int, int> BaseRange() override { return {1, 1}; }
    void SetTimer(int, int) override {}
    void KillTimer(int) override {}
    bool PlantOwnsUnit() override { return false; }
    std::int64_t Now() override { return 0; }
    void TellAfterTick(const std::string&, const std::string&) override {}
    bool AccessChecked() override { return false; }
    void WriteResults(const std::vector<inspection::DbItem>&) override {}
    void OpenCountdown(inspection::Countdown&) override {}
    void RefreshCountdown() override {}
    void CloseCountdown() override {}
    void ShowBaseResult(const std::string&) override {}
    bool BaseResultConfirmed() override { return true; }
    void CloseBaseResult() override {}
    // Only the number of lines is kept; the benchmark expects 128, one for each page.
    void ShowParameterResult(const std::vector<std::string>& lines) override { shown = lines.size(); }
    bool WriteParameterLog(const std::string&, const std::string&) override { return true; }
    bool OpenMaintenance() override { return false; }
    void StartFcOffset() override {}
    void StartSemOffset() override {}
    int FcOffsetResult() override { return 1; }
    int SemOffsetResult() override { return 1; }
    void CloseMaintenance() override {}

    std::size_t shown = 0;
    int reads = 0;

private:
    CSensorLink& link_;
};

void BM_ParameterThroughTheLink(benchmark::State& state) {
    sensorsim::SimEngine sim;
    if (!startUnit(sim)) {
        state.SkipWithError("simulator did not start");
        return;
    }
    auto app = std::make_unique<CVarnixMVXApp>();
    auto net = std::make_unique<CUdpNetwork>(0, "corvane bench inspection");
    app->QLogFlag = 0;
    for (auto& a : app->Address.Effective)
        a = kLoopback;
    // The app gets a plain pointer while net keeps the ownership, so net has to stay alive as long
    // as the link may use it.
    app->Network = net.get();
    {
        // The inner scope destroys steps, host and link, in that order, while the app and its
        // network still exist.
        CSensorLink link(*app);
        // These are the bases startUnit gave the simulator, set before the sockets are opened.
        link.setPortBases(kRemoteBase, kLocalBase);
        link.OpenSensorNetwork();
        sensorwindow::InspectionState st;
        LinkHost host(link);
        inspection::InspectionSteps steps(st, host);
        // Tick is told which activity to run by its timer ID, so the ID of the Parameter activity
        // is looked up once here.
        const int timer = sensorwindow::kInspectTimerIds[std::size_t(sensorwindow::InspectActivity::Parameter)];
        for (auto _ : state) {
            // Each iteration starts from the same point: an empty log, the activity back at state
            // 20 and the read counter at zero. The single Tick below then goes through the whole
            // sequence of exchanges before it returns.
            st.ParameterLog.clear();
            st.Of(sensorwindow::InspectActivity::Parameter) = 20;
            host.reads = 0;
            steps.Tick(timer);
            // The expected 131 reads are DP1 to DP3 plus the 128 pages; CM0 and CM2 go through
            // SendCommand and are not counted. Entry 127 is the last page's place in the table,
            // and a negative number there is taken as a failed read.
            if (host.shown != 128 || host.reads != 131 || st.ParameterResultTable[127] < 0)
                state.SkipWithError("a read failed");
        }
        link.CloseSensorNetwork();
    }
    // Locals are destroyed in reverse order, net before app, so the pointer is cleared to keep the
    // app from holding a dead network during its own destruction.
    app->Network = nullptr;
    // 131 reads and 2 commands, the same number that the raw benchmark takes from its frame list.
    state.counters["exchanges"] = 133;
}
BENCHMARK(BM_ParameterThroughTheLink)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
