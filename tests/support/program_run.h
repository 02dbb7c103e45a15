#pragma once
// Helpers for tests that start the built programs (main program, bridge,
// simulators) as separate processes.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// The folder holding the built programs; CORVANE_BUILD_DIR overrides the
// build tree the test was compiled in.
inline std::string binDir() {
    const char* b = std::getenv("CORVANE_BUILD_DIR");
    return std::string(b && *b ? b : CORVANE_BINARY_DIR) + "/bin/";
}

// Polls `pred` every 50 ms until it holds or `limit` has passed.
template <class P>
bool waitFor(P pred, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pred();
}

// A file's bytes; empty when it cannot be read.
inline std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The numbers of a sensor type line "NAME,v1,v2,..." (the name dropped).
inline std::vector<int> typeValues(const std::string& line) {
    std::vector<int> v;
    std::stringstream ss(line);
    std::string item;
    std::getline(ss, item, ',');
    while (std::getline(ss, item, ','))
        v.push_back(std::atoi(item.c_str()));
    return v;
}

}  // namespace testsupport
