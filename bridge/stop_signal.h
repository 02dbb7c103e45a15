#pragma once
// SIGTERM and SIGINT end the bridge the way its close box does: the handler
// only writes a byte into a pipe; the event loop reads it and runs
// `onStop` on the GUI thread.
#include <functional>

namespace bridge {

bool InstallStopSignals(std::function<void()> onStop);
void RemoveStopSignals();

}  // namespace bridge
