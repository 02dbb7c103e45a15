#pragma once
// Presence asked without waiting: whether a program answers a ping on its
// channel (ipc::isPresent) is asked on a thread of the probe's own, so the
// thread that wants to know (the window thread, on a timer) never waits for
// a program that is busy or stalled.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ipc {

class PresenceProbe {
public:
    // Pings `title`, each ping waiting at most `timeoutMs` for the answer.
    explicit PresenceProbe(std::string title, int timeoutMs = 1000);
    // Waits for a ping under way (at most its time-out).
    ~PresenceProbe();
    PresenceProbe(const PresenceProbe&) = delete;
    PresenceProbe& operator=(const PresenceProbe&) = delete;

    // The answer of the ping that ended since the last call (true: the
    // program answered; false: it did not within the time-out), or nullopt
    // while none has ended. Starts the next ping when none is under way.
    // Never waits.
    std::optional<bool> Poll();

private:
    void run();

    const std::string title_;
    const int timeoutMs_;
    std::mutex m_;
    std::condition_variable cv_;
    bool asked_ = false;     // a ping is wanted or under way
    bool stop_ = false;
    std::optional<bool> answer_;
    std::thread thread_;
};

}  // namespace ipc
