#pragma once
// SIGTERM and SIGINT turned into an orderly close: the handler only writes a
// byte into a pipe; the event loop reads it and runs `onStop` on the thread
// that installed the handlers (the GUI thread).
#include <functional>

namespace plat {

// Call once, after the application object exists. Each signal runs `onStop`
// again (a close may be refused, so a later signal must be able to ask anew).
// A second install while installed keeps the first callback.
bool InstallStopSignals(std::function<void()> onStop);
// Restores the default dispositions and closes the pipe.
void RemoveStopSignals();

}  // namespace plat
