#include "app/varnix_app.h"
#include "platform/core/clock.h"

void CWDThread::Start() {
    if (worker_.running()) return;
    remainingMs_ = 0;
    armed_ = 0;
    worker_.start([this](std::stop_token stop) {
        while (!stop.stop_requested()) {
            // Short real sleeps so a stop is seen at once; the loop itself
            // has nothing to do unless armed, and nothing arms it.
            for (int i = 0; i < 10 && !stop.stop_requested(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (stop.stop_requested()) break;
            wakeups_.fetch_add(1);
            if (armed_.load() != 1) continue;
            remainingMs_.fetch_sub(100);
        }
    });
}

void CWDThread::Stop() { worker_.stop(); }
