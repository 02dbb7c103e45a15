/*
 * Runs a worker thread that wakes after each kPeriodMs sleep, counts the wakeup and, while armed_
 * is 1, takes kPeriodMs off remainingMs_.
 */
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/varnix_app.h"

namespace {

// One sleep of `ms`, cut short by a stop request.
void sleepUnlessStopped(std::stop_token stop, int ms) {
    // Nobody notifies this local condition variable and the predicate stays false, so only a stop
    // request or the timeout ends the wait.
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock<std::mutex> lock(m);
    cv.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
}

}  // namespace

CWDThread::CWDThread() : sleeper_(sleepUnlessStopped) {}

void CWDThread::Start() {
    if (worker_.running()) return;
    remainingMs_ = 0;
    armed_ = 0;
    worker_.start([this](std::stop_token stop) {
        while (!stop.stop_requested()) {
            sleeper_(stop, kPeriodMs);
            if (stop.stop_requested()) break;
            wakeups_.fetch_add(1);
            if (armed_.load() != 1) continue;
            remainingMs_.fetch_sub(kPeriodMs);
        }
    });
}

void CWDThread::Stop() { worker_.stop(); }
