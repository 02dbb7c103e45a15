#include "platform/core/disk_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>

namespace plat {
namespace {

std::string parentOf(const std::string& path) {
    if (path.empty() || path == "/")
        return "/";
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const auto slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

std::string absolute(const std::string& folder) {
    if (!folder.empty() && folder.front() == '/')
        return folder;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        return "/";
    return folder.empty() ? std::string(cwd) : std::string(cwd) + "/" + folder;
}

}  // namespace

std::optional<DriveInfo> DriveOf(const std::string& folder) {
    // The nearest part of the path that exists.
    std::string path = absolute(folder);
    struct stat st {};
    for (int guard = 0; ::stat(path.c_str(), &st) != 0; ++guard) {
        if (path == "/" || guard > 4096)
            return std::nullopt;
        path = parentOf(path);
    }
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved))
        path = resolved;
    DriveInfo d;
    d.device = st.st_dev;
    // Walk up while the parent is on the same device: the last one is the
    // mount point.
    while (path != "/") {
        const std::string up = parentOf(path);
        struct stat ust {};
        if (::stat(up.c_str(), &ust) != 0 || ust.st_dev != st.st_dev)
            break;
        path = up;
    }
    d.mountPoint = path;
    return d;
}

FreeSpace FreeSpaceOf(const struct statvfs& vs) {
    FreeSpace r;
    r.status = 0;
    // Every free block counts, the ones kept for the superuser too: the
    // monitor's tenth is a tenth of what the file system has left.
    r.free = static_cast<std::uint64_t>(vs.f_bfree) * vs.f_frsize;
    r.total = static_cast<std::uint64_t>(vs.f_blocks) * vs.f_frsize;
    r.tenthFree = r.free / 10;
    r.tenthTotal = r.total / 10;
    return r;
}

FreeSpace QueryFreeSpace(const std::string& directory) {
    struct statvfs vs {};
    if (::statvfs(directory.c_str(), &vs) != 0)
        return FreeSpace{};
    return FreeSpaceOf(vs);
}

}  // namespace plat
