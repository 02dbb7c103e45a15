#pragma once
// The serial host: polls the serial host line over a pseudo-terminal pair it
// opens and logs a verdict for every answer.

namespace hostsim {

int RunSerialHost(int argc, char** argv);

}  // namespace hostsim
