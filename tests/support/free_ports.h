#pragma once
// Free UDP port ranges for tests and benchmarks that bind sensor ports while
// other test programs run on the same machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace testsupport {

// First port of `count` consecutive UDP ports that are free on this machine
// now; the start depends on the process id so parallel tests spread out.
inline int freePortBase(int count) {
    static int next = 20000 + static_cast<int>(::getpid() % 290) * 100;
    for (int tries = 0; tries < 400; ++tries) {
        const int base = next;
        next += count + 1;
        if (next + count > 49000)
            next = 20000;
        bool ok = true;
        std::vector<int> fds;
        for (int i = 0; i < count && ok; ++i) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(static_cast<std::uint16_t>(base + i));
            sa.sin_addr.s_addr = htonl(INADDR_ANY);
            ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
            if (fd >= 0)
                fds.push_back(fd);
        }
        for (int fd : fds)
            ::close(fd);
        if (ok)
            return base;
    }
    return 0;
}

}  // namespace testsupport
