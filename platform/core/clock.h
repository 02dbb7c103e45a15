#pragma once
// Injectable clock. Production uses the real clocks; tests install a
// ManualClock so the many fixed waits (50 ms pauses, 3 s and 10 s limits) run
// instantly and deterministically.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>

namespace plat {

struct LocalTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
    int dayOfWeek = 4;  // 0 Sunday
};

class Clock {
public:
    virtual ~Clock() = default;
    // 32-bit millisecond tick since an arbitrary start; wraps.
    virtual std::uint32_t tickMs() = 0;
    // Seconds since 1970-01-01 UTC.
    virtual std::int64_t now() = 0;
    virtual LocalTime localNow() = 0;
    // Blocks the calling thread for `ms` of this clock's time.
    virtual void sleepMs(std::uint32_t ms) = 0;
};

class SystemClock final : public Clock {
public:
    std::uint32_t tickMs() override;
    std::int64_t now() override;
    LocalTime localNow() override;
    void sleepMs(std::uint32_t ms) override;
};

// A clock that only moves when told to. sleepMs() advances the clock by the
// time slept (so code that sleeps in a loop finishes at once) unless
// blockingSleep is set, in which case sleepers wait until advance() passes
// their deadline (turning blockingSleep off releases them at once).
// tickMs() starts at `tick` and wraps at 2^32 like the real tick; now() and
// localNow() move with the same elapsed time. All members are thread-safe.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t epochSeconds = 1704164645 /* 2024-01-02 03:04:05 UTC */,
                         std::uint32_t tick = 0);
    std::uint32_t tickMs() override;
    std::int64_t now() override;
    LocalTime localNow() override;
    void sleepMs(std::uint32_t ms) override;
    void advance(std::uint32_t ms);
    void setTick(std::uint32_t tick);
    void setNow(std::int64_t epochSeconds);
    void setBlockingSleep(bool on);
    bool blockingSleep();
    // Threads now waiting in a blocking sleepMs() (tests wait for a worker to
    // reach its sleep before advancing).
    int sleepers();

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::uint64_t elapsedMs_ = 0;
    std::uint32_t tick0_;
    std::int64_t epochMs0_;  // wall time in ms when elapsedMs_ was 0
    bool blocking_ = false;
    std::uint64_t sleepGeneration_ = 0;  // bumped when blocking is turned off
    int sleepers_ = 0;
};

// The clock in force (SystemClock unless a test installed another). Call it
// as plat::clock(): the C library has a ::clock() of its own.
Clock& clock();
// Installs `c` (nullptr restores the system clock). Not owned.
void setClock(Clock* c);

// Milliseconds since an earlier tickMs() value, correct across the wrap.
inline std::uint32_t ticksSince(std::uint32_t start) { return clock().tickMs() - start; }

// Installs a clock for the life of a scope (tests), then restores the system clock.
class ScopedClock {
public:
    explicit ScopedClock(Clock& c) { setClock(&c); }
    ~ScopedClock() { setClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

// Local broken-down time of a 1970-based second count (local time zone).
LocalTime toLocalTime(std::int64_t epochSeconds);
std::int64_t fromLocalTime(const LocalTime& t);

}  // namespace plat
