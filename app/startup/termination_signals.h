#pragma once
// SIGTERM and SIGINT end the program the way its Close command does: the
// handler only writes a byte into a pipe; the GUI thread reads it and runs
// `onTerminate` (an orderly shut-down with the write-backs).
#include <functional>

namespace startup {

// Installs the handlers; call once, on the GUI thread, after the
// application object exists. Each signal asks again (a close may be refused,
// for example while the settings are locked by a dialog that is open).
bool InstallTerminationHandler(std::function<void()> onTerminate);
void RemoveTerminationHandler();

}  // namespace startup
