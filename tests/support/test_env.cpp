#include "tests/support/test_env.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace testenv {
namespace {
std::string g_root;

void removeRoot() {
    if (!g_root.empty() && !std::getenv("CORVANE_KEEP_TEST_FILES")) {
        std::error_code ec;
        std::filesystem::remove_all(g_root, ec);
    }
}
}  // namespace

const std::string& root() { return g_root; }

void setUp() {
    if (!g_root.empty())
        return;
    std::string base = std::filesystem::temp_directory_path().string() + "/corvane-test-XXXXXX";
    char* made = mkdtemp(base.data());
    g_root = made ? std::string(made) : std::string("/tmp");
    std::atexit(removeRoot);
    std::filesystem::create_directories(g_root + "/runtime");
    std::filesystem::permissions(g_root + "/runtime", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (g_root + "/runtime").c_str(), 1);
    setenv("CORVANE_PROFILE", (g_root + "/profile.ini").c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

std::string makeTempDir(const std::string& tag) {
    static int counter = 0;
    std::string dir = g_root + "/" + tag + std::to_string(++counter) + "/";
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace testenv
