/*
 * Supplies the current time, ticks and sleeping through one replaceable global clock, and converts
 * between epoch seconds and local time. SystemClock reads the real clocks. ManualClock derives
 * both its tick and its wall time from one elapsed counter under a mutex, so the two move
 * together; sleepMs and advance push that counter on, and a condition variable wakes blocked
 * sleepers.
 */
#include "platform/core/clock.h"

#include <thread>

namespace plat {

namespace {

SystemClock g_system;
std::atomic<Clock*> g_clock{&g_system};

LocalTime fromTm(const std::tm& tm, int ms) {
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.millisecond = ms;
    t.dayOfWeek = tm.tm_wday;
    return t;
}

// Floor division, so times before 1970 split into seconds correctly.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    // Division truncates toward zero, so -1500 / 1000 gives -1 and is lowered to -2. The
    // millisecond part is then -1500 + 2000 = 500 instead of a negative number.
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

Clock& clock() { return *g_clock.load(std::memory_order_acquire); }

// The release store pairs with the acquire load in clock(), so a thread that sees the new pointer
// also sees the object as it was set up. The object must outlive its use by other threads.
void setClock(Clock* c) { g_clock.store(c ? c : &g_system, std::memory_order_release); }

LocalTime toLocalTime(std::int64_t epochSeconds) {
    std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm tm {};
    if (!localtime_r(&t, &tm))
        return LocalTime {};
    return fromTm(tm, 0);
}

// The millisecond and dayOfWeek fields are ignored. mktime returns -1 on failure, which is also
// the valid time one second before 1970.
std::int64_t fromLocalTime(const LocalTime& t) {
    std::tm tm {};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;  // let the time zone rules decide
    return static_cast<std::int64_t>(std::mktime(&tm));
}

// ---------------------------------------------------------------------------

std::uint32_t SystemClock::tickMs() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // Keeps the low 32 bits, which produces the wrap that ticksSince() relies on.
    return static_cast<std::uint32_t>(ms.count());
}

std::int64_t SystemClock::now() { return static_cast<std::int64_t>(std::time(nullptr)); }

LocalTime SystemClock::localNow() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    LocalTime t = toLocalTime(floorDiv(ms, 1000));
    t.millisecond = static_cast<int>(ms - floorDiv(ms, 1000) * 1000);
    return t;
}

void SystemClock::sleepMs(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---------------------------------------------------------------------------

ManualClock::ManualClock(std::int64_t epochSeconds, std::uint32_t tick)
    : tick0_(tick), epochMs0_(epochSeconds * 1000) {}

std::uint32_t ManualClock::tickMs() {
    std::lock_guard<std::mutex> lock(m_);
    return static_cast<std::uint32_t>(tick0_ + static_cast<std::uint32_t>(elapsedMs_));
}

std::int64_t ManualClock::now() {
    std::lock_guard<std::mutex> lock(m_);
    return floorDiv(epochMs0_ + static_cast<std::int64_t>(elapsedMs_), 1000);
}

LocalTime ManualClock::localNow() {
    std::int64_t ms;
    {
        std::lock_guard<std::mutex> lock(m_);
        ms = epochMs0_ + static_cast<std::int64_t>(elapsedMs_);
    }
    LocalTime t = toLocalTime(floorDiv(ms, 1000));
    t.millisecond = static_cast<int>(ms - floorDiv(ms, 1000) * 1000);
    return t;
}

void ManualClock::sleepMs(std::uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_);
    if (!blocking_) {
        elapsedMs_ += ms;
        cv_.notify_all();
        return;
    }
    // The deadline is in elapsed time, so setTick and setNow do not disturb a sleeper.
    const std::uint64_t deadline = elapsedMs_ + ms;
    const std::uint64_t generation = sleepGeneration_;
    ++sleepers_;
    // The wait releases the mutex, letting advance() in. Comparing generations frees a sleeper
    // even if blocking is switched on again before it wakes.
    cv_.wait(lock, [&] { return elapsedMs_ >= deadline || sleepGeneration_ != generation; });
    --sleepers_;
}

int ManualClock::sleepers() {
    std::lock_guard<std::mutex> lock(m_);
    return sleepers_;
}

void ManualClock::advance(std::uint32_t ms) {
    std::lock_guard<std::mutex> lock(m_);
    elapsedMs_ += ms;
    cv_.notify_all();
}

void ManualClock::setTick(std::uint32_t tick) {
    std::lock_guard<std::mutex> lock(m_);
    // Takes off the time already elapsed so that tickMs() returns `tick` now. With 500 elapsed and
    // tick 200, tick0_ wraps to 2^32 - 300, and adding 500 gives 200.
    tick0_ = static_cast<std::uint32_t>(tick - static_cast<std::uint32_t>(elapsedMs_));
}

void ManualClock::setNow(std::int64_t epochSeconds) {
    std::lock_guard<std::mutex> lock(m_);
    epochMs0_ = epochSeconds * 1000 - static_cast<std::int64_t>(elapsedMs_);
}

bool ManualClock::blockingSleep() {
    std::lock_guard<std::mutex> lock(m_);
    return blocking_;
}

void ManualClock::setBlockingSleep(bool on) {
    std::lock_guard<std::mutex> lock(m_);
    if (blocking_ && !on) {
        ++sleepGeneration_;
        cv_.notify_all();
    }
    blocking_ = on;
}

}  // namespace plat
