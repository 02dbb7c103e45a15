#include "program/companions.h"

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/paths.h"

extern char** environ;

namespace startup {

bool isBareFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return true;
}

namespace {
bool endsWithExe(std::string_view s) {
    if (s.size() < 4)
        return false;
    std::string_view tail = s.substr(s.size() - 4);
    return tail.size() == 4 && tail[0] == '.' && (tail[1] | 0x20) == 'e' && (tail[2] | 0x20) == 'x' &&
           (tail[3] | 0x20) == 'e';
}
}  // namespace

std::string bridgeTitle(std::string_view exeFileName) {
    if (endsWithExe(exeFileName))
        exeFileName.remove_suffix(4);
    return std::string(exeFileName);
}

std::string companionPath(const std::string& programDir, std::string_view relative) {
    std::string rel = plat::toNativePath(std::string(relative));
    if (endsWithExe(rel))
        rel.resize(rel.size() - 4);
    return plat::joinPath(programDir, rel);
}

bool startDetached(const std::string& path) {
    if (::access(path.c_str(), X_OK) != 0)
        return false;
    // Everything the children use is prepared before fork: after it only
    // async-signal-safe calls are allowed.
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The intermediate child starts the program in a session of its own
        // and ends at once, so the program is never our zombie and a Ctrl+C
        // at our terminal is not its.
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execve(path.c_str(), argv, environ);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace startup
