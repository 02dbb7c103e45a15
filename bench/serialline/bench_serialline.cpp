// One request and its answer over a pseudo-terminal: the serial host line
// (reply built from a sensor's record, logged) against a bare echo of the
// same bytes through the same kind of line. The line should stay within
// twice the echo.
#include <benchmark/benchmark.h>

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "acquisition/host_line.h"
#include "plant/remote_com.h"
#include "platform/core/com_port.h"
#include "platform/core/pty_pair.h"

namespace {

void BM_SerialAnswer(benchmark::State& state) {
    plat::PtyPair pty;
    acq::HostLineSensors records;
    records.SetSensorState(1, acq::HostLineSensors::kDataAvailable);
    std::array<int, 20> masses{};
    for (int c = 0; c < 12; ++c)
        masses[std::size_t(c)] = 2 + c;
    records.SetMassNumbers(1, masses);
    char tmpl[] = "/tmp/bench-serial-XXXXXX";
    const std::string dir = std::string(::mkdtemp(tmpl)) + "/";
    plat::SetComPortDevice(9, pty.slave());
    plant::CRemoteCom line(records, dir, {});
    line.SetLogSettings(0, 4000000);
    if (line.OpenHostPort(9, 2, 0) != 1) {
        state.SkipWithError("port");
        return;
    }
    std::string reply;
    for (auto _ : state) {
        pty.Send("DA01E6\r\n");
        pty.ReadLine(reply, 2000);
    }
    line.Close();
    plat::SetComPortDevice(9, "");
}

void BM_BarePtyEcho(benchmark::State& state) {
    plat::PtyPair pty;
    const int slave = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    std::atomic<bool> run{true};
    std::thread echo([&] {
        char buf[4096];
        while (run) {
            pollfd p{slave, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::read(slave, buf, sizeof buf);
            if (n > 0)
                (void)!::write(slave, buf, std::size_t(n));
        }
    });
    std::string reply;
    for (auto _ : state) {
        pty.Send("DA01E6\r\n");
        pty.ReadLine(reply, 2000);
    }
    run = false;
    echo.join();
    ::close(slave);
}

BENCHMARK(BM_SerialAnswer);
BENCHMARK(BM_BarePtyEcho);

}  // namespace

BENCHMARK_MAIN();
