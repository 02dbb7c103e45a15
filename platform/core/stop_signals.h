#pragma once
// SIGTERM, SIGINT and SIGHUP turned into an orderly close: the handler only
// counts the request and writes a byte into a pipe; the event loop reads it
// and runs `onStop` on the thread that installed the handlers (the GUI
// thread).
//
// A termination request is an Exit already confirmed that nobody answers:
// the count is the process-wide flag every part of a program reads (the
// prompt layer, loops and long steps), from any thread, also where no event
// loop runs.
#include <functional>

namespace plat {

// Blocks the stop signals in the calling thread, and so in every thread it
// starts afterwards. Called first in a program's main: a request that comes
// while the application object and the program are still being built then
// waits, instead of killing the process, until InstallStopSignals takes it.
void HoldStopSignals();

// Call once, after the application object exists. Unblocks the stop signals
// in the calling thread: a request held until now is taken at once. Each signal runs `onStop`
// again (a close may be refused, so a later signal must be able to ask anew).
// A second install while installed keeps the first callback.
bool InstallStopSignals(std::function<void()> onStop);
// Closes the pipe and clears the count. The default dispositions come back,
// unless a request came in: the process is ending then, and ignores further
// requests rather than being killed by one.
void RemoveStopSignals();

// True once a termination request came in.
bool TerminationRequested();
// How many termination requests came in (a further one may end what the
// first still let a person answer).
int TerminationCount();

// While a watch lives, `fn` runs on the event loop at every termination
// request, before `onStop`; the newest watch first (the prompt layer ends
// the prompt that is open with its answer).
class TerminationWatch {
public:
    explicit TerminationWatch(std::function<void()> fn);
    ~TerminationWatch();
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

private:
    int id_;
};

}  // namespace plat
