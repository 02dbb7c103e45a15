#pragma once
// Locks, events and semaphores with the behaviour the sensor link and the
// worker threads rely on. Thin wrappers over std:: primitives.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace plat {

// A lock a thread may take again while it holds it (a transaction started
// while another of the same sensor waits on the GUI thread).
using RecursiveLock = std::recursive_mutex;
using LockGuard = std::lock_guard<std::recursive_mutex>;

// Manual-reset or auto-reset event.
class Event {
public:
    explicit Event(bool manualReset = false, bool initiallySet = false);
    void set();
    void reset();
    // Waits up to `ms` milliseconds of plat::clock() time (negative: forever).
    // True when signalled. With a ManualClock the wait ends when the clock
    // passes the deadline; without blocking sleeps that is at once.
    bool wait(int ms = -1);
    bool isSet() const;

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool manual_;
    bool set_;
};

// Counting semaphore with a timed wait.
class Semaphore {
public:
    explicit Semaphore(int initial, int maximum);
    // True when a unit was taken within `ms` of plat::clock() time (negative:
    // forever), timed as Event::wait.
    bool acquire(int ms = -1);
    // Returns units; never beyond the maximum. False when it would exceed it.
    bool release(int count = 1);
    int available() const;

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    int count_;
    int max_;
};

// Marks the calling thread, for the life of the scope, as blocked in a wait
// for other threads (a join at disconnect or shut-down). A worker that needs
// that thread to answer something (a message box) must not wait for it then.
class BlockingWaitScope {
public:
    BlockingWaitScope();
    ~BlockingWaitScope();
    BlockingWaitScope(const BlockingWaitScope&) = delete;
    BlockingWaitScope& operator=(const BlockingWaitScope&) = delete;

private:
    std::thread::id id_;
};
// True while thread `id` is inside a BlockingWaitScope.
bool isInBlockingWait(std::thread::id id);
// Joins `t` (when joinable) inside a BlockingWaitScope.
void joinThread(std::thread& t);

// A thread that is always joined: the destructor asks it to stop and joins.
class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread() { stop(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    // `body` receives the stop token and should return soon after a stop.
    void start(std::function<void(std::stop_token)> body);
    void stop();
    bool running() const { return thread_.joinable(); }

private:
    std::jthread thread_;
};

}  // namespace plat
