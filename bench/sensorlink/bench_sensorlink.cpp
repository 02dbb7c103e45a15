// Round trip of one data exchange through the whole link (semaphore, send,
// assemble, read, checks) against the floor of a raw UDP request/reply on the
// same machine, and the CPU the transport burns with 32 endpoints open and
// nothing to do.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/varnix_app.h"
#include "sensorlink/sensor_link.h"
#include "sensorlink/transport/frame_checks.h"
#include "sensorlink/transport/udp_network.h"
#include "tests/support/free_ports.h"

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

// The units' and the replies' first ports, 32 each, free when first asked
// and taken from this process's claimed block, so that a run beside the
// tests or another program on fixed ports meets no port already in use.
int remoteBase() {
    static const int base = testsupport::freePortBase(32);
    return base;
}
int localBase() {
    static const int base = (remoteBase(), testsupport::freePortBase(32));
    return base;
}

sockaddr_in loopbackPort(int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = htonl(kLoopback);
    return sa;
}

// A minimal sensor: answers every datagram with one fixed, valid 146-byte
// data reply sent to the reply port. Both benchmarks talk to it, so their
// difference is what the link adds.
class EchoSensor {
public:
    EchoSensor(int listenPort, int replyPort) : to_(loopbackPort(replyPort)) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa = loopbackPort(listenPort);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        std::string body;
        for (int k = 0; k < 20; ++k)
            body += "12309,";
        body += "2504,123,000,0,0,";
        reply_ = "#01" + body;
        reply_ += sensorlink::SumDigits(reply_) + "\r\n";
        thread_ = std::thread([this] { run(); });
    }
    ~EchoSensor() {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        const int q = ::socket(AF_INET, SOCK_DGRAM, 0);
        ::sendto(q, "q", 1, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::close(q);
        thread_.join();
        ::close(fd_);
    }

private:
    void run() {
        char buf[64];
        while (true) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0 || buf[0] == 'q')
                return;
            ::sendto(fd_, reply_.data(), reply_.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
        }
    }
    int fd_ = -1;
    sockaddr_in to_;
    std::string reply_;
    std::thread thread_;
};

// The floor: a blocking request/reply from a plain socket, no framing,
// threads or checks.
void BM_RawUdpRequestReply(benchmark::State& state) {
    EchoSensor sensor(remoteBase(), localBase());
    const int client = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in ca = loopbackPort(localBase());
    ::bind(client, reinterpret_cast<sockaddr*>(&ca), sizeof ca);
    const sockaddr_in sa = loopbackPort(remoteBase());
    char buf[4096];
    for (auto _ : state) {
        ::sendto(client, "#01DD\r\n", 7, 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        benchmark::DoNotOptimize(::recv(client, buf, sizeof buf, 0));
    }
    ::close(client);
}
BENCHMARK(BM_RawUdpRequestReply)->UseRealTime();

// One DD exchange through the link: semaphore unit, send, receive thread,
// assembly, read, full reply check.
void BM_LinkDataExchange(benchmark::State& state) {
    EchoSensor sensor(remoteBase(), localBase());
    auto app = std::make_unique<CVarnixMVXApp>();
    auto net = std::make_unique<CUdpNetwork>(0, "corvane bench");
    app->QLogFlag = 0;
    for (auto& a : app->Address.Effective)
        a = kLoopback;
    app->Network = net.get();
    CSensorLink link(*app);
    link.setPortBases(remoteBase(), localBase());
    link.OpenSensorNetwork();
    char reply[4096];
    const std::string frame = sensorlink::BuildFrame(1, "DD");
    for (auto _ : state) {
        const int len = link.TransactSensorCommand(frame, 7, reply, 0, 0, 1);
        if (len != 146 || !sensorlink::CheckSensorReplyFrame(1, std::string_view(reply, 146)).passed)
            state.SkipWithError("bad reply");
    }
    link.CloseSensorNetwork();
    app->Network = nullptr;
}
BENCHMARK(BM_LinkDataExchange)->UseRealTime();

// CPU time of the whole process per second of wall time with the network
// open on 32 endpoints and no traffic.
void BM_IdleTransport32Endpoints(benchmark::State& state) {
    std::unique_ptr<CUdpNetwork> net = std::make_unique<CUdpNetwork>(0, "corvane bench idle");
    std::uint32_t addrs[32];
    for (auto& a : addrs)
        a = kLoopback;
    net->OpenEndpoints(addrs, remoteBase(), localBase(), 32);
    double cpuShare = 0;
    for (auto _ : state) {
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::getrusage(RUSAGE_SELF, &after);
        auto us = [](const rusage& r) {
            return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e6 + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
        };
        cpuShare = (us(after) - us(before)) / 500000.0;
    }
    state.counters["cpu_percent"] = cpuShare * 100.0;
}
BENCHMARK(BM_IdleTransport32Endpoints)->Iterations(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
