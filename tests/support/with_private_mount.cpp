// Runs a command with one folder changed for it alone: in a mount namespace
// of its own (a user namespace too when the process may not make one
// alone), the folder is made read-only, or a small tmpfs that is full up to
// a given number of free bytes is mounted on it. Tests start the programs
// they watch through it.
//
// Usage: with_private_mount --read-only FOLDER COMMAND [ARGS...]
//        with_private_mount --small-volume FOLDER FREE_BYTES COMMAND [ARGS...]
//   The command runs in this process's place (same process id), so a test
//   waits for the command's own end. A folder that cannot be set up ends
//   this process with code 98 before the command starts.
//
// Why a process of its own, and not QProcess's child modifier: the Qt of
// the project's machines starts a child in vfork fashion on a 4 KB stack
// lent by the parent, and runs the modifier there. The sanitizer build's
// namespace set-up (its interceptors, and the dynamic linker resolving the
// first calls of mount and unshare) reaches the end of those 4 KB and
// writes into the parent's frame below them, where QProcess keeps the
// child's process descriptor: QProcess then waits on another descriptor and
// reports the child's end wrongly (a crash with a made-up exit code, or an
// end before the child has ended). Here the set-up runs on an ordinary
// stack of its own.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr long kVolumeBytes = 1024 * 1024;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "with_private_mount: %s: %s\n", what, std::strerror(errno));
    std::exit(98);
}

bool put(const char* file, const std::string& text) {
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// A mount namespace of its own whose mounts reach no other namespace.
void privateMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            fail("unshare");
        if (!put("/proc/self/setgroups", "deny"))
            fail("/proc/self/setgroups");
        if (!put("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1"))
            fail("/proc/self/uid_map");
        if (!put("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            fail("/proc/self/gid_map");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail("private mounts");
}

// `folder` mounted read-only over itself, which refuses the superuser too.
void readOnly(const char* folder) {
    if (::mount(folder, folder, nullptr, MS_BIND, nullptr) != 0)
        fail("bind");
    if (::mount(nullptr, folder, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        fail("remount read-only");
}

// A 1 MB tmpfs on `folder`, filled by the file "fill" up to `room` free bytes.
void smallVolume(const char* folder, long room) {
    if (::mount("tmpfs", folder, "tmpfs", 0, "size=1m") != 0)
        fail("tmpfs");
    const std::string fillFile = std::string(folder) + "/fill";
    const int fd = ::open(fillFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("fill");
    const std::vector<char> zeros(4096, 0);
    for (long left = kVolumeBytes - room; left > 0;) {
        const ssize_t w = ::write(fd, zeros.data(), std::size_t(std::min<long>(left, long(zeros.size()))));
        if (w <= 0)
            break;  // full already
        left -= w;
    }
    ::close(fd);
}

int usage() {
    std::fprintf(stderr,
                 "usage: with_private_mount --read-only FOLDER COMMAND [ARGS...]\n"
                 "       with_private_mount --small-volume FOLDER FREE_BYTES COMMAND [ARGS...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return usage();
    const std::string mode = argv[1];
    const char* folder = argv[2];
    int command = 3;
    if (mode == "--read-only") {
        privateMountNamespace();
        readOnly(folder);
    } else if (mode == "--small-volume") {
        char* end = nullptr;
        const long room = argc > 4 ? std::strtol(argv[3], &end, 10) : -1;
        if (!end || *end != '\0' || room < 0 || room > kVolumeBytes)
            return usage();
        command = 4;
        privateMountNamespace();
        smallVolume(folder, room);
    } else {
        return usage();
    }
    ::execv(argv[command], argv + command);
    std::fprintf(stderr, "with_private_mount: exec %s: %s\n", argv[command], std::strerror(errno));
    return 127;
}
