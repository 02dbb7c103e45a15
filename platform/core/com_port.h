#pragma once
// Serial ports by the numbers the settings use: COM n is /dev/ttyS(n-1) for
// 1..100, /dev/ttyUSB(n-101) for 101..200 and /dev/ttyACM(n-201) for
// 201..255. A port may be pointed at another device (a pseudo-terminal
// standing in for a line).
#include <string>
#include <vector>

namespace plat {

// The device of COM `n`; empty outside 1..255.
std::string ComPortDevice(int n);
// Points COM `n` at `device` (empty: back to the usual device).
void SetComPortDevice(int n, const std::string& device);
// The numbers of the ports whose device exists, ascending.
std::vector<int> ComPortsPresent();
// Opens COM `n` for reading and writing without making it the controlling
// terminal and takes it exclusively (flock and TIOCEXCL); true when that
// succeeds. The port is released and closed again at once.
bool TestComPort(int n);

}  // namespace plat
