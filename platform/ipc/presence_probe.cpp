/*
 * Runs the blocking ping on a worker thread that the first Poll starts and the destructor joins.
 * Poll and run share asked_ and answer_ under m_: Poll takes an answer and asks for the next, run
 * delivers it.
 */
#include "platform/ipc/presence_probe.h"

#include <utility>

#include "platform/ipc/local_channel.h"

namespace ipc {

PresenceProbe::PresenceProbe(std::string title, int timeoutMs) : title_(std::move(title)), timeoutMs_(timeoutMs) {}

PresenceProbe::~PresenceProbe() {
    {
        std::lock_guard lock(m_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

std::optional<bool> PresenceProbe::Poll() {
    std::optional<bool> answer;
    {
        std::lock_guard lock(m_);
        answer = std::exchange(answer_, std::nullopt);
        if (!asked_) {
            asked_ = true;
            if (!thread_.joinable())
                thread_ = std::thread([this] { run(); });
        }
    }
    cv_.notify_all();
    return answer;
}

void PresenceProbe::run() {
    std::unique_lock lock(m_);
    for (;;) {
        cv_.wait(lock, [this] { return stop_ || asked_; });
        if (stop_)
            return;
        // Unlocked while pinging, so Poll can return at once; asked_ stays true, so it requests no
        // second ping.
        lock.unlock();
        const bool present = isPresent(title_, timeoutMs_);
        lock.lock();
        answer_ = present;
        asked_ = false;
    }
}

}  // namespace ipc
