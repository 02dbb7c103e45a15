#pragma once
// The simulated host computers: `serial` polls the serial host line over a
// pseudo-terminal pair it opens; `tcp` plays the TAVIK host.
int RunSerialHost(int argc, char** argv);
// Defined by the TCP host when it is built in.
int RunTcpHost(int argc, char** argv) __attribute__((weak));
