#pragma once
// Free UDP port ranges for tests and benchmarks that bind sensor ports while
// other test programs run on the same machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace testsupport {

// The ports are taken below the kernel's ephemeral range (32768 and up), so
// no socket of another program is given one of them between the check and
// the bind. Each test program claims a block of its own for its lifetime:
// a port found free here is not at the same moment found free, or bound for
// a moment to check it, by a test running beside it.
inline constexpr int kTestPortFirst = 20000, kTestPortBlock = 400, kTestPortBlocks = 31;

// The socket that holds this process's claim (-1 before the claim, or when
// no block could be claimed). A program handing its ports to a command it
// runs in its place keeps this descriptor open across the exec.
inline int& claimedPortBlockDescriptor() {
    static int fd = -1;
    return fd;
}

// The first port of this process's block: the first block from one chosen by
// the process id whose abstract socket name no other process holds (the name
// goes with the process, whatever way it ends); -1 when all are held.
inline int claimedPortBlock() {
    static const int block = [] {
        for (int k = 0; k < kTestPortBlocks; ++k) {
            const int b = static_cast<int>((::getpid() + k) % kTestPortBlocks);
            const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return -1;
            sockaddr_un sa{};
            sa.sun_family = AF_UNIX;
            char name[64];
            const int len = std::snprintf(name, sizeof name, "corvane-test-ports-%d", b);
            std::memcpy(sa.sun_path + 1, name, static_cast<std::size_t>(len));
            const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), size) == 0) {
                claimedPortBlockDescriptor() = fd;
                return kTestPortFirst + b * kTestPortBlock;   // the descriptor stays open: the claim
            }
            ::close(fd);
        }
        return -1;
    }();
    return block;
}

// First port of `count` consecutive UDP ports that are free on this machine
// now, from this process's block (or anywhere below the ephemeral range when
// every block is claimed).
inline int freePortBase(int count) {
    const int own = claimedPortBlock();
    const int first = own >= 0 ? own : kTestPortFirst;
    const int end = own >= 0 ? own + kTestPortBlock : kTestPortFirst + kTestPortBlock * kTestPortBlocks;
    static int next = own >= 0 ? own : kTestPortFirst + static_cast<int>(::getpid() % 120) * 100;
    for (int tries = 0; tries < 400; ++tries) {
        if (next + count > end)
            next = first;
        const int base = next;
        next += count + 1;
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
