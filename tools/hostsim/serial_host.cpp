// hostsim serial: opens a pseudo-terminal pair, prints the device the program
// takes as its COM port (CORVANE_COM_DEVICES=<n>=<device>), polls "DA%02d"
// of each sensor and logs one verdict per reply:
//   OK <reply>         the check digits hold
//   BADSUM <reply>     they do not
//   TIMEOUT DAnn       no reply within two seconds
// With --hangup n it closes its end of the line after the n-th answer, as a
// host whose cable is pulled, prints HANGUP and waits until it is ended.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "plant/remote_com.h"
#include "platform/core/pty_pair.h"
#include "tools/hostsim/serial_host.h"

namespace hostsim {

int RunSerialHost(int argc, char** argv) {
    std::vector<int> sensors{1};
    int interval = 500, count = -1, hangUpAfter = -1;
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
            pty.Send(std::string(text) + plant::ComputeCheckValue(text) + "\r\n");
            std::string reply;
            if (!pty.ReadLine(reply, 2000)) {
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
