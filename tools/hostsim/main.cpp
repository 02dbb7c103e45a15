// hostsim: plays a host computer beside the main program and logs a verdict
// for everything it gets.
//   hostsim tcp ...     the TAVIK host data link's host (TCP, 127.0.0.1)
//   hostsim serial ...  the serial host line's host (a pty pair)
#include <cstring>
#include <iostream>

#include "tools/hostsim/serial_host.h"
#include "tools/hostsim/tcp_host.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "tcp") == 0)
        return hostsim::RunTcpHost(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "serial") == 0)
        return hostsim::RunSerialHost(argc - 1, argv + 1);
    std::cerr << "usage: hostsim tcp [options]\n"
                 "       hostsim serial [--sensors 1,2] [--interval ms] [--count n] [--link path] [--hangup n]\n";
    return 2;
}
