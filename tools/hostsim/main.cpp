// hostsim: plays a host computer beside the main program.
//   hostsim tcp ...     the TAVIK host data link's host (TCP, 127.0.0.1)
//   hostsim serial ...  the serial host line's host (a pty pair)
#include <cstring>
#include <iostream>

#include "tools/hostsim/tcp_host.h"
#if __has_include("tools/hostsim/serial_host.h")
#include "tools/hostsim/serial_host.h"
#define HOSTSIM_SERIAL 1
#endif

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "tcp") == 0)
        return hostsim::RunTcpHost(argc - 1, argv + 1);
#ifdef HOSTSIM_SERIAL
    if (argc >= 2 && std::strcmp(argv[1], "serial") == 0)
        return hostsim::RunSerialHost(argc - 1, argv + 1);
#endif
    std::cerr << "usage: hostsim tcp|serial [options]\n";
    return 2;
}
