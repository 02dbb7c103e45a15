// hostsim <serial|tcp> [options]: plays the host computer of the serial host
// line or of the TAVIK data link, and logs a verdict for everything it gets.
#include <cstdio>
#include <cstring>

#include "tools/hostsim/hostsim.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "serial") == 0)
        return RunSerialHost(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "tcp") == 0 && RunTcpHost)
        return RunTcpHost(argc - 1, argv + 1);
    std::fprintf(stderr, "usage: hostsim serial [--sensors 1,2] [--interval ms] [--count n] [--link path]\n"
                         "       hostsim tcp ...\n");
    return 2;
}
