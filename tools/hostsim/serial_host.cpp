// hostsim serial: opens a pseudo-terminal pair, prints the device the program
// takes as its COM port (CORVANE_COM_DEVICES=<n>=<device>), polls "DA%02d"
// of each sensor and logs one verdict per reply:
//   OK <reply>         the check digits hold
//   BADSUM <reply>     they do not
//   TIMEOUT DAnn       no reply within two seconds
// With --stamp each verdict begins with the local times of day
// ("HH:MM:SS.mmm") the request went out and the reply came in.
// With --hangup n it closes its end of the line after the n-th answer, as a
// host whose cable is pulled, prints HANGUP and waits until it is ended.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "plant/remote_com.h"
#include "platform/core/pty_pair.h"
#include "tools/hostsim/serial_host.h"

namespace hostsim {

namespace {

std::string timeOfDayNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[32];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d.%03ld ", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return b;
}

}  // namespace

int RunSerialHost(int argc, char** argv) {
    std::vector<int> sensors{1};
    int interval = 500, count = -1, hangUpAfter = -1;
    bool stamp = false;
    std::string link;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--sensors" && v) {
            sensors.clear();
            for (const char* p = v; *p;) {
                char* end = nullptr;
                const long n = std::strtol(p, &end, 10);
                if (end == p || n < 0 || n > 99) {
                    std::fprintf(stderr, "hostsim: bad sensor list %s\n", v);
                    return 2;
                }
                sensors.push_back(int(n));
                p = *end == ',' ? end + 1 : end;
            }
            ++i;
        } else if (a == "--interval" && v) {
            interval = std::max(10, std::atoi(v));
            ++i;
        } else if (a == "--count" && v) {
            count = std::atoi(v);
            ++i;
        } else if (a == "--hangup" && v) {
            hangUpAfter = std::max(1, std::atoi(v));
            ++i;
        } else if (a == "--stamp") {
            stamp = true;
        } else if (a == "--link" && v) {
            link = v;
            ++i;
        } else {
            std::fprintf(stderr, "hostsim serial: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    plat::PtyPair pty;
    if (!pty.ok()) {
        std::fprintf(stderr, "hostsim: no pseudo-terminal\n");
        return 1;
    }
    if (!link.empty()) {
        ::unlink(link.c_str());
        if (::symlink(pty.slave().c_str(), link.c_str()) != 0)
            std::fprintf(stderr, "hostsim: cannot link %s\n", link.c_str());
    }
    std::printf("DEVICE %s\n", pty.slave().c_str());
    std::fflush(stdout);
    int bad = 0, answers = 0;
    for (int round = 0; count < 0 || round < count; ++round) {
        for (int n : sensors) {
            char text[8];
            std::snprintf(text, sizeof text, "DA%02d", n);
            const std::string sentAt = stamp ? timeOfDayNow() : std::string();
            pty.Send(std::string(text) + plant::ComputeCheckValue(text) + "\r\n");
            std::string reply;
            const bool answered = pty.ReadLine(reply, 2000);
            if (stamp)
                std::printf("%s%s", sentAt.c_str(), timeOfDayNow().c_str());
            if (!answered) {
                std::printf("TIMEOUT %s\n", text);
                ++bad;
            } else if (!plant::VerifyCheckValue(reply)) {
                std::printf("BADSUM %s\n", reply.c_str());
                ++bad;
            } else {
                std::printf("OK %s\n", reply.c_str());
            }
            if (!reply.empty())
                ++answers;
            std::fflush(stdout);
            if (hangUpAfter > 0 && answers >= hangUpAfter) {
                pty.HangUp();
                if (!link.empty())
                    ::unlink(link.c_str());
                std::printf("HANGUP\n");
                std::fflush(stdout);
                for (;;)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(interval));
    }
    if (!link.empty())
        ::unlink(link.c_str());
    return bad == 0 ? 0 : 1;
}

}  // namespace hostsim
