/*
 * Gives the test process a temporary root folder and points its environment at it, so runtime
 * files, the profile and gtest's temporary files land there. setUp() fills g_root, which root()
 * and makeTempDir() then read, so it has to run before them. Separately, threadCpuSeconds() sums
 * the processor time of a process's threads from /proc.
 */
#include "tests/support/test_env.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace testenv {
namespace {
std::string g_root;

// Exit handler registered by setUp(). Setting CORVANE_KEEP_TEST_FILES to any value, even an empty
// one, keeps the folder for inspection. The error_code overload keeps a failed removal from
// throwing during exit.
void removeRoot() {
    if (!g_root.empty() && !std::getenv("CORVANE_KEEP_TEST_FILES")) {
        std::error_code ec;
        std::filesystem::remove_all(g_root, ec);
    }
}
}  // namespace

const std::string& root() { return g_root; }

const char* buildTag() { return CORVANE_TEST_TAG; }

std::string plcTestImageName(const std::string& rest) {
    return std::string("/corvane-plc-test-") + buildTag() + "-" + std::to_string(::getpid()) + "-" + rest;
}

void setUp() {
    // A filled g_root marks the set-up as done, so a second call changes nothing.
    if (!g_root.empty())
        return;
    std::string base = std::filesystem::temp_directory_path().string() + "/corvane-test-" + buildTag() + "-XXXXXX";
    // mkdtemp replaces the six X's inside base itself, so base must be a writable string.
    char* made = mkdtemp(base.data());
    g_root = made ? std::string(made) : std::string("/tmp");
    std::atexit(removeRoot);
    std::filesystem::create_directories(g_root + "/runtime");
    std::filesystem::permissions(g_root + "/runtime", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (g_root + "/runtime").c_str(), 1);
    setenv("CORVANE_PROFILE", (g_root + "/profile.ini").c_str(), 1);
    // testing::TempDir() is the process's own folder too: a fixed name in
    // /tmp would be shared with a second copy of the suite running beside
    // this one, and would outlive the run.
    setenv("TEST_TMPDIR", g_root.c_str(), 1);
    // Unlike the variables above, a platform the caller already chose is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// The counter keeps folders with the same tag apart: two calls with "t" as the first ones give t1/
// and t2/ under the root.
std::string makeTempDir(const std::string& tag) {
    static int counter = 0;
    std::string dir = g_root + "/" + tag + std::to_string(++counter) + "/";
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace testenv

namespace testenv {

double threadCpuSeconds(long pid, const std::string& name) {
    namespace fs = std::filesystem;
    auto text = [](const fs::path& file) {
        std::ifstream f(file);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    };
    double total = -1;
    std::error_code ec;
    // With ec given, a process that does not exist yields no entries instead of an exception, and
    // the result stays -1.
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task/", ec)) {
        std::string comm = text(e.path() / "comm");
        while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\r'))
            comm.pop_back();
        if (comm != name)
            continue;
        // After the name's closing parenthesis: the state is field 3, utime
        // field 14 and stime field 15.
        const std::string stat = text(e.path() / "stat");
        // The name may itself contain ')', so the last one ends it; skipping two characters lands
        // on the state field.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 > stat.size())
            continue;
        std::istringstream in(stat.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && in >> field; ++i)
            if (i >= 14)
                ticks += std::atof(field.c_str());
        // The first match lifts total from -1 to 0, and further threads of the same name add up.
        // At 100 ticks per second, utime 150 and stime 50 add 2.0 seconds.
        total = std::max(total, 0.0) + ticks / double(::sysconf(_SC_CLK_TCK));
    }
    return total;
}

}  // namespace testenv
