// Runs a command on UDP ports of a block claimed as the test programs claim
// theirs (free_ports.h), for tests that are scripts: the claim's socket stays
// open in the command, so no test program beside it takes or probes those
// ports while it runs.
//
// Usage: with_test_ports VARIABLE COUNT COMMAND [ARGS...]
//   Sets VARIABLE to "<first>,<second>", the first ports of two ranges of
//   COUNT free ports each, and runs COMMAND in its place.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/free_ports.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: with_test_ports VARIABLE COUNT COMMAND [ARGS...]\n");
        return 2;
    }
    char* end = nullptr;
    const long count = std::strtol(argv[2], &end, 10);
    if (!end || *end != '\0' || count < 1 || count > testsupport::kTestPortBlock / 2 - 1) {
        std::fprintf(stderr, "with_test_ports: COUNT must be 1..%d\n", testsupport::kTestPortBlock / 2 - 1);
        return 2;
    }
    if (testsupport::claimedPortBlock() < 0) {
        std::fprintf(stderr, "with_test_ports: every block of test ports is claimed\n");
        return 2;
    }
    const int first = testsupport::freePortBase(int(count));
    const int second = first > 0 ? testsupport::freePortBase(int(count)) : 0;
    if (first <= 0 || second <= 0) {
        std::fprintf(stderr, "with_test_ports: no free ports in the claimed block\n");
        return 2;
    }
    const std::string value = std::to_string(first) + "," + std::to_string(second);
    if (::setenv(argv[1], value.c_str(), 1) != 0) {
        std::perror("with_test_ports: setenv");
        return 2;
    }
    // The claim goes with the command.
    const int fd = testsupport::claimedPortBlockDescriptor();
    if (fd < 0 || ::fcntl(fd, F_SETFD, 0) != 0) {
        std::perror("with_test_ports: keeping the claim");
        return 2;
    }
    ::execvp(argv[3], argv + 3);
    std::perror("with_test_ports: exec");
    return 127;
}
