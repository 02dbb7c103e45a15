#pragma once
// A comma-decimal locale for tests: the image has only C locales, so a German
// one is built with localedef into `dir` on first use (each test program
// passes a folder of its own build directory). Numbers there are written
// "1,50".
#include <clocale>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace testenv {

// The locale's folder holds de_DE.utf8, built now when missing.
inline bool buildCommaLocale(const std::string& dir) {
    const std::string target = dir + "/de_DE.utf8";
    if (access((target + "/LC_NUMERIC").c_str(), R_OK) == 0)
        return true;
    const std::string cmd = "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
    (void)std::system(cmd.c_str());
    return access((target + "/LC_NUMERIC").c_str(), R_OK) == 0;
}

// The process runs under de_DE.UTF-8 while it lives; "C" again afterwards.
struct CommaLocale {
    explicit CommaLocale(const std::string& dir) {
        if (!buildCommaLocale(dir))
            return;
        setenv("LOCPATH", dir.c_str(), 1);
        active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~CommaLocale() {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    bool active = false;
};

}  // namespace testenv
