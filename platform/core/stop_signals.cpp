#include "platform/core/stop_signals.h"

#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace plat {
namespace {

int g_pipe[2] = {-1, -1};
std::unique_ptr<QSocketNotifier> g_notifier;
std::function<void()> g_onStop;
std::atomic<int> g_count{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler counts the requests");

// The watches of the event-loop thread.
std::vector<std::pair<int, std::function<void()>>> g_watches;
int g_nextWatch = 1;

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t stopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals)
        sigaddset(&set, s);
    return set;
}

extern "C" void onStopSignal(int) {
    // Only async-signal-safe work here.
    g_count.fetch_add(1, std::memory_order_relaxed);
    if (g_pipe[1] >= 0) {
        const char b = 1;
        const ssize_t r = ::write(g_pipe[1], &b, 1);
        (void)r;
    }
}

void runWatches() {
    // A watch may go (its prompt ended) while another runs: each is looked
    // up again by its id.
    std::vector<int> ids;
    for (auto it = g_watches.rbegin(); it != g_watches.rend(); ++it)
        ids.push_back(it->first);
    for (int id : ids) {
        for (auto& [wid, fn] : g_watches) {
            if (wid == id) {
                std::function<void()> copy = fn;
                copy();
                break;
            }
        }
    }
}

}  // namespace

bool InstallStopSignals(std::function<void()> onStop) {
    if (g_pipe[0] >= 0)
        return true;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    g_onStop = std::move(onStop);
    g_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(g_notifier.get(), &QSocketNotifier::activated, [] {
        char buf[16];
        int requests = 0;
        for (ssize_t n; (n = ::read(g_pipe[0], buf, sizeof buf)) > 0;)
            requests += int(n);
        // One pass a request: a further request may end what the first
        // one let open.
        for (int i = 0; i < requests; ++i) {
            runWatches();
            if (g_onStop)
                g_onStop();
        }
    });
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : kSignals)
        sigaction(s, &sa, nullptr);
    // A request held since the start comes in now, through the handler.
    sigset_t set = stopSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return true;
}

void HoldStopSignals() {
    sigset_t set = stopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void RemoveStopSignals() {
    // A process asked to end ignores further requests while it ends: a
    // repeated request must not turn its orderly end into a kill.
    const bool ending = TerminationRequested();
    for (int s : kSignals)
        std::signal(s, ending ? SIG_IGN : SIG_DFL);
    g_notifier.reset();
    for (int& fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    g_onStop = nullptr;
    g_count = 0;
}

bool TerminationRequested() { return g_count.load(std::memory_order_relaxed) > 0; }
int TerminationCount() { return g_count.load(std::memory_order_relaxed); }

TerminationWatch::TerminationWatch(std::function<void()> fn) : id_(g_nextWatch++) {
    g_watches.emplace_back(id_, std::move(fn));
}

TerminationWatch::~TerminationWatch() {
    for (auto it = g_watches.begin(); it != g_watches.end(); ++it) {
        if (it->first == id_) {
            g_watches.erase(it);
            break;
        }
    }
}

}  // namespace plat
