/*
 * Finds the program's folder and name, and offers small path and folder helpers. The folder comes
 * from the environment, looked up on each call, or else from the executable's link, resolved once
 * per process. The name is shared state under a mutex, so a setProgramName call changes what
 * programFile returns from then on. File system failures come back as false, an empty optional or
 * a fallback path rather than as exceptions.
 */
#include "platform/core/paths.h"
#include "platform/core/disk_space.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

std::mutex g_nameMutex;
std::string g_programName = "CorvaneRGA";

std::string withSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

// The link is read on the first call and the result kept for the life of the process; if it cannot
// be read, the working folder stands in.
std::string executableDir() {
    static const std::string dir = [] {
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec)
            return std::string("./");
        return withSlash(exe.parent_path().string());
    }();
    return dir;
}

}  // namespace

std::string programDir() {
    const char* home = std::getenv("CORVANE_HOME");
    if (home && *home)
        return withSlash(home);
    return executableDir();
}

std::string programName() {
    std::lock_guard<std::mutex> lock(g_nameMutex);
    return g_programName;
}

void setProgramName(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_nameMutex);
    g_programName = name;
}

std::string programFile(const std::string& ext) { return programDir() + programName() + "." + ext; }

std::string toNativePath(std::string path) {
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// Slashes are trimmed only at the seam: "a//" and "/b" give "a/b". A folder of nothing but slashes
// trims to empty, so "/" and "b" give "/b". An empty folder returns the name untouched, with no
// slash put before it.
std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    std::size_t keep = folder.find_last_not_of('/');
    std::string left = keep == std::string::npos ? std::string() : folder.substr(0, keep + 1);
    std::size_t skip = name.find_first_not_of('/');
    std::string right = skip == std::string::npos ? std::string() : name.substr(skip);
    return left + "/" + right;
}

std::string absolutePath(const std::string& path) {
    if (path.empty())
        return path;
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec)
        return path;
    std::string out = full.lexically_normal().string();
    // A folder named with its trailing separator keeps it; any other name
    // loses the empty step the folding leaves behind.
    if (out.size() > 1 && out.back() == '/' && path.back() != '/')
        out.pop_back();
    return out;
}

std::optional<std::uint64_t> freeSpace(const std::string& folder) {
    const FreeSpace fs = QueryFreeSpace(folder);
    // An empty result means the query failed, which keeps it apart from a full disk with 0 bytes
    // free.
    if (fs.status != 0)
        return std::nullopt;
    return fs.free;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isWritableDir(const std::string& folder) {
    if (!isDirectory(folder))
        return false;
    // Permission bits do not tell: a read-only mount refuses even the
    // superuser, whom the bits do not stop. A file made and removed does.
    std::string probe = joinPath(folder, ".write-probe-XXXXXX");
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

bool makeDirs(const std::string& path) {
    if (path.empty())
        return false;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // The outcome is judged by what is there afterwards, so a folder that already existed counts
    // as success and a plain file of that name does not.
    return isDirectory(path);
}

}  // namespace plat
