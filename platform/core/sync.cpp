#include "platform/core/sync.h"

#include "platform/core/clock.h"

#include <algorithm>
#include <vector>

namespace plat {

namespace {

// Waits until `ready` or until `ms` of the clock in force have passed.
template <class Pred>
bool waitOnClock(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int ms, Pred ready) {
    if (ms < 0) {
        cv.wait(lock, ready);
        return true;
    }
    Clock& c = clock();
    if (dynamic_cast<SystemClock*>(&c))
        return cv.wait_for(lock, std::chrono::milliseconds(ms), ready);
    if (ready())
        return true;
    if (auto* manual = dynamic_cast<ManualClock*>(&c); manual && !manual->blockingSleep()) {
        // Such a clock lets time pass at once, as in its sleeps.
        lock.unlock();
        c.sleepMs(std::uint32_t(ms));
        lock.lock();
        return ready();
    }
    // Another clock (or blocking sleeps): the wait ends when it is advanced
    // past the deadline; look at it often.
    const std::uint32_t start = c.tickMs();
    while (!ready()) {
        if (c.tickMs() - start >= std::uint32_t(ms))
            return false;
        cv.wait_for(lock, std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

Event::Event(bool manualReset, bool initiallySet) : manual_(manualReset), set_(initiallySet) {}

void Event::set() {
    std::lock_guard<std::mutex> lock(m_);
    set_ = true;
    // A manual-reset event releases every waiter; an auto-reset one only one.
    if (manual_)
        cv_.notify_all();
    else
        cv_.notify_one();
}

void Event::reset() {
    std::lock_guard<std::mutex> lock(m_);
    set_ = false;
}

bool Event::wait(int ms) {
    std::unique_lock<std::mutex> lock(m_);
    if (!waitOnClock(lock, cv_, ms, [this] { return set_; }))
        return false;
    if (!manual_)
        set_ = false;  // auto-reset: the released waiter consumes the signal
    return true;
}

bool Event::isSet() const {
    std::lock_guard<std::mutex> lock(m_);
    return set_;
}

Semaphore::Semaphore(int initial, int maximum)
    : count_(initial < 0 ? 0 : initial), max_(maximum < 1 ? 1 : maximum) {
    if (count_ > max_)
        count_ = max_;
}

bool Semaphore::acquire(int ms) {
    std::unique_lock<std::mutex> lock(m_);
    if (!waitOnClock(lock, cv_, ms, [this] { return count_ > 0; }))
        return false;
    --count_;
    return true;
}

bool Semaphore::release(int count) {
    if (count < 1)
        return false;
    std::lock_guard<std::mutex> lock(m_);
    if (count > max_ - count_)
        return false;  // the count stays as it was
    count_ += count;
    if (count == 1)
        cv_.notify_one();
    else
        cv_.notify_all();
    return true;
}

int Semaphore::available() const {
    std::lock_guard<std::mutex> lock(m_);
    return count_;
}

namespace {
std::mutex g_blockedMutex;
std::vector<std::thread::id>& blockedThreads() {
    static std::vector<std::thread::id> v;
    return v;
}
}  // namespace

BlockingWaitScope::BlockingWaitScope() : id_(std::this_thread::get_id()) {
    std::lock_guard<std::mutex> lock(g_blockedMutex);
    blockedThreads().push_back(id_);
}

BlockingWaitScope::~BlockingWaitScope() {
    std::lock_guard<std::mutex> lock(g_blockedMutex);
    auto& v = blockedThreads();
    auto it = std::find(v.begin(), v.end(), id_);
    if (it != v.end())
        v.erase(it);
}

bool isInBlockingWait(std::thread::id id) {
    std::lock_guard<std::mutex> lock(g_blockedMutex);
    const auto& v = blockedThreads();
    return std::find(v.begin(), v.end(), id) != v.end();
}

void joinThread(std::thread& t) {
    if (!t.joinable())
        return;
    BlockingWaitScope blocked;
    t.join();
}

void WorkerThread::start(std::function<void(std::stop_token)> body) {
    stop();
    thread_ = std::jthread(std::move(body));
}

void WorkerThread::stop() {
    if (!thread_.joinable())
        return;
    thread_.request_stop();
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Stopping from inside the body: joining would deadlock; let it end.
        thread_.detach();
        return;
    }
    BlockingWaitScope blocked;
    thread_.join();
}

}  // namespace plat
