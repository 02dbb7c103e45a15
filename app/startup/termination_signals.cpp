/*
 * Turns a signal into a callback run by the Qt event loop. The pipe, notifier and callback are
 * file-level state because a signal handler receives no context of its own. Installing sets up all
 * three before the handlers; removing restores the default signal actions first.
 */
#include "app/startup/termination_signals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace startup {
namespace {

int g_pipe[2] = {-1, -1};
std::unique_ptr<QSocketNotifier> g_notifier;
std::function<void()> g_onTerminate;

extern "C" void onSignal(int) {
    // Only async-signal-safe work here.
    if (g_pipe[1] >= 0) {
        char b = 1;
        ssize_t r = ::write(g_pipe[1], &b, 1);
        (void)r;
    }
}

}  // namespace

bool InstallTerminationHandler(std::function<void()> onTerminate) {
    // A repeated call succeeds but keeps the first callback.
    if (g_pipe[0] >= 0)
        return true;
    // Non-blocking ends keep the handler from hanging on a full pipe and let the draining loop
    // stop once it is empty.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    g_onTerminate = std::move(onTerminate);
    g_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(g_notifier.get(), &QSocketNotifier::activated, [] {
        char buf[16];
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
        if (g_onTerminate)
            g_onTerminate();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    return true;
}

void RemoveTerminationHandler() {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    g_notifier.reset();
    for (int& fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    g_onTerminate = nullptr;
}

}  // namespace startup
