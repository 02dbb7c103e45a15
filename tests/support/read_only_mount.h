#pragma once
// A folder made read-only for one started program only: a read-only bind
// mount in a private mount namespace of the child, which refuses the
// superuser as well. For QProcess::setChildProcessModifier.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace testsupport {

// In the child before exec: a mount namespace of its own (a user namespace
// too when the process may not make one alone) in which `folder` is mounted
// read-only over itself. Any failure ends the child with code 98.
inline void mountReadOnly(const char* folder) {
    auto fail = [](const char* what) {
        const char msg[] = "read-only mount failed: ";
        if (::write(2, msg, sizeof msg - 1) < 0 || ::write(2, what, std::strlen(what)) < 0 ||
            ::write(2, "\n", 1) < 0) {
        }
        ::_exit(98);
    };
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            fail("unshare");
        auto put = [&](const char* file, const char* text) {
            const int fd = ::open(file, O_WRONLY);
            const bool ok = fd >= 0 && ::write(fd, text, std::strlen(text)) == ssize_t(std::strlen(text));
            if (fd >= 0)
                ::close(fd);
            if (!ok)
                fail(file);
        };
        char map[64];
        put("/proc/self/setgroups", "deny");
        std::snprintf(map, sizeof map, "%u %u 1", unsigned(uid), unsigned(uid));
        put("/proc/self/uid_map", map);
        std::snprintf(map, sizeof map, "%u %u 1", unsigned(gid), unsigned(gid));
        put("/proc/self/gid_map", map);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail("private");
    if (::mount(folder, folder, nullptr, MS_BIND, nullptr) != 0)
        fail("bind");
    if (::mount(nullptr, folder, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        fail("remount");
}

}  // namespace testsupport
