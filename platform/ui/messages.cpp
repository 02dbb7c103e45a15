#include "platform/ui/messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/core/cformat.h"
#include "platform/core/clock.h"
#include "platform/core/sync.h"

namespace plat::ui {
namespace {

const QEvent::Type kMessageEvent = QEvent::Type(QEvent::registerEventType());

// The rendezvous of a message sent from a worker: done when handled, or when
// the event is discarded with its window.
struct SendState {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    LRESULT result = 0;
    void finish(LRESULT r) {
        std::lock_guard lock(m);
        if (!done) {
            result = r;
            done = true;
        }
        cv.notify_all();
    }
};

// Qt's event queue is locked with futexes that ThreadSanitizer cannot see
// (the system Qt is not instrumented): a posted message tells it that the
// poster's writes happen before the receiver's reads.
#if defined(__SANITIZE_THREAD__)
#define CORVANE_TSAN_HANDOFF 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANE_TSAN_HANDOFF 1
#endif
#endif
#ifdef CORVANE_TSAN_HANDOFF
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
inline void handOff(void* e) { __tsan_release(e); }
inline void takeOver(void* e) { __tsan_acquire(e); }
#else
inline void handOff(void*) {}
inline void takeOver(void*) {}
#endif

struct MessageEvent : QEvent {
    MessageEvent(UINT m, WPARAM w, LPARAM l, std::shared_ptr<SendState> s = {})
        : QEvent(kMessageEvent), msg(m), wParam(w), lParam(l), sync(std::move(s)) {}
    ~MessageEvent() override {
        if (sync)
            sync->finish(0);
    }
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::shared_ptr<SendState> sync;
};

// Handles -> live targets. Posting looks a handle up and queues the event
// under the same lock a target's destructor takes to unregister, so a post
// either reaches a live receiver (whose pending events Qt discards when it is
// deleted) or finds nothing.
std::mutex g_registryMutex;
std::unordered_map<std::uint32_t, MessageTarget*>& registry() {
    static std::unordered_map<std::uint32_t, MessageTarget*> r;
    return r;
}
std::atomic<std::uint32_t> g_nextHandle{1};

// Window timers by (window, id), due times in plat::clock() ticks.
struct TimerEntry {
    std::uint32_t handle;
    UINT id;
    UINT interval;
    std::uint32_t due;
};
// Armed and fired on the GUI thread; HasTimer() may ask from any thread, so
// every access holds g_timerMutex (never while a handler runs).
std::mutex g_timerMutex;
std::vector<TimerEntry> g_timers;
// Timers the system will not make (SetTimerRefusal); under g_timerMutex.
std::function<bool(UINT)> g_timerRefusal;

std::uint32_t now() { return plat::clock().tickMs(); }
// Signed distance on the wrapping tick.
std::int32_t until(std::uint32_t due) { return std::int32_t(due - now()); }

// The earliest due tick of all window timers (the clock read once); false
// when none is armed.
bool NextTimerDue(std::uint32_t& due) {
    std::lock_guard lock(g_timerMutex);
    if (g_timers.empty())
        return false;
    const std::uint32_t t0 = now();
    std::int32_t best = INT32_MAX;
    for (const auto& t : g_timers)
        best = std::min(best, std::int32_t(t.due - t0));
    due = t0 + std::uint32_t(best);
    return true;
}

// Drives the timers from the event loop: one single-shot Qt timer armed for
// the next due time.
class TimerDriver : public QObject {
public:
    TimerDriver() {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [] { FireDueTimers(); });
    }
    void rearm() {
        std::uint32_t due = 0;
        if (!NextTimerDue(due)) {
            timer_.stop();
            return;
        }
        // Arming and killing window timers rearms after every change; most
        // leave the earliest due time as it was, and restarting the Qt timer
        // for the same moment would cost a dispatcher round each time. Under
        // a test clock the Qt timer's real-time schedule may lag the clock,
        // so it is always restarted there.
        if (timer_.isActive() && due == armedDue_ && dynamic_cast<plat::SystemClock*>(&plat::clock()))
            return;
        armedDue_ = due;
        timer_.start(std::max<std::int32_t>(0, until(due)));
    }
    static TimerDriver* instance() {
        static TimerDriver* d = nullptr;
        if (!d && QCoreApplication::instance()) {
            d = new TimerDriver();
            d->moveToThread(QCoreApplication::instance()->thread());
            d->setParent(QCoreApplication::instance());
            QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { d = nullptr; });
        }
        return d;
    }

private:
    QTimer timer_;
    std::uint32_t armedDue_ = 0;   // due tick the running Qt timer was started for
};

// The GUI thread as the standard library knows it, and whether its event
// loop has ended (set when the application is about to quit, cleared as soon
// as the thread dispatches again).
std::mutex g_guiIdMutex;
std::thread::id g_guiThreadId;
std::atomic<bool> g_loopEnded{false};

void noteGuiThread() {
    std::lock_guard lock(g_guiIdMutex);
    g_guiThreadId = std::this_thread::get_id();
}

// Runs in the application's constructor, on the GUI thread.
void onApplicationStart() {
    // Qt has just adopted the user's locale for everything; numbers in data
    // files, host texts and logs keep the decimal point.
    plat::useClassicNumericLocale();
    noteGuiThread();
    g_loopEnded = false;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { g_loopEnded = true; });
}

void rearmDriver() {
    if (TimerDriver* d = TimerDriver::instance())
        d->rearm();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(onApplicationStart)

class MessageDispatcher : public QObject {
public:
    explicit MessageDispatcher(MessageTarget* t) : target_(t) {}
    bool event(QEvent* e) override {
        takeOver(e);
        if (e->type() == kMessageEvent) {
            auto* m = static_cast<MessageEvent*>(e);
            const LRESULT r = target_->WindowProc(m->msg, m->wParam, m->lParam);
            if (m->sync)
                m->sync->finish(r);
            return true;
        }
        return QObject::event(e);
    }
    static bool post(std::uint32_t handle, UINT msg, WPARAM w, LPARAM l) {
        std::lock_guard lock(g_registryMutex);
        auto it = registry().find(handle);
        if (it == registry().end())
            return false;
        auto* e = new MessageEvent(msg, w, l);
        handOff(e);
        QCoreApplication::postEvent(it->second->receiver_, e);
        return true;
    }
    static LRESULT send(std::uint32_t handle, UINT msg, WPARAM w, LPARAM l) {
        if (IsGuiThread()) {
            MessageTarget* t = nullptr;
            {
                std::lock_guard lock(g_registryMutex);
                auto it = registry().find(handle);
                if (it != registry().end())
                    t = it->second;
            }
            return t ? t->WindowProc(msg, w, l) : 0;
        }
        // Queue under the registry lock (the window cannot go away meanwhile),
        // then wait outside it; a window destroyed first releases the wait.
        auto state = std::make_shared<SendState>();
        {
            std::lock_guard lock(g_registryMutex);
            auto it = registry().find(handle);
            if (it == registry().end())
                return 0;
            auto* e = new MessageEvent(msg, w, l, state);
            handOff(e);
            QCoreApplication::postEvent(it->second->receiver_, e, Qt::HighEventPriority);
        }
        std::unique_lock lock(state->m);
        state->cv.wait(lock, [&] { return state->done; });
        return state->result;
    }

private:
    MessageTarget* target_;
};

MessageTarget::MessageTarget() {
    handle_.value = g_nextHandle.fetch_add(1);
    if (handle_.value == 0)
        handle_.value = g_nextHandle.fetch_add(1);
    receiver_ = new MessageDispatcher(this);
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
        receiver_->moveToThread(QCoreApplication::instance()->thread());
    std::lock_guard lock(g_registryMutex);
    registry()[handle_.value] = this;
}

MessageTarget::~MessageTarget() {
    {
        std::lock_guard lock(g_registryMutex);
        registry().erase(handle_.value);
    }
    {
        std::lock_guard lock(g_timerMutex);
        std::erase_if(g_timers, [this](const TimerEntry& t) { return t.handle == handle_.value; });
    }
    delete receiver_;  // discards the messages still queued for this window
}

void MessageTarget::OnMessage(UINT msg, MessageHandler h) { handlers_[msg] = std::move(h); }

bool MessageTarget::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return MessageDispatcher::post(handle_.value, msg, wParam, lParam);
}

LRESULT MessageTarget::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return MessageDispatcher::send(handle_.value, msg, wParam, lParam);
}

LRESULT MessageTarget::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    auto it = handlers_.find(msg);
    if (it != handlers_.end()) {
        MessageHandler h = it->second;  // a handler may replace its own entry
        return h(wParam, lParam);
    }
    if (msg == WM_TIMER) {
        OnTimer(UINT(wParam));
        return 0;
    }
    return DefWindowProc(msg, wParam, lParam);
}

UINT MessageTarget::SetTimer(UINT id, UINT elapseMs) {
    if (!IsGuiThread()) {
        // Timers belong to the GUI thread; arm it there.
        QMetaObject::invokeMethod(receiver_, [this, id, elapseMs] { SetTimer(id, elapseMs); }, Qt::QueuedConnection);
        return id;
    }
    const UINT interval = elapseMs == 0 ? 1 : elapseMs;
    {
        std::lock_guard lock(g_timerMutex);
        if (g_timerRefusal && g_timerRefusal(id))
            return 0;
        auto it = std::find_if(g_timers.begin(), g_timers.end(),
                               [&](const TimerEntry& t) { return t.handle == handle_.value && t.id == id; });
        if (it != g_timers.end()) {
            it->interval = interval;
            it->due = now() + interval;
        } else {
            g_timers.push_back({handle_.value, id, interval, now() + interval});
        }
    }
    rearmDriver();
    return id;
}

void SetTimerRefusal(std::function<bool(UINT id)> refuse) {
    std::lock_guard lock(g_timerMutex);
    g_timerRefusal = std::move(refuse);
}

bool MessageTarget::KillTimer(UINT id) {
    if (!IsGuiThread()) {
        QMetaObject::invokeMethod(receiver_, [this, id] { KillTimer(id); }, Qt::QueuedConnection);
        return true;
    }
    std::size_t removed = 0;
    {
        std::lock_guard lock(g_timerMutex);
        removed = std::erase_if(g_timers, [&](const TimerEntry& t) { return t.handle == handle_.value && t.id == id; });
    }
    rearmDriver();
    return removed != 0;
}

bool MessageTarget::HasTimer(UINT id) const {
    std::lock_guard lock(g_timerMutex);
    for (const auto& t : g_timers)
        if (t.handle == handle_.value && t.id == id)
            return true;
    return false;
}

bool PostMessage(WindowHandle h, UINT msg, WPARAM wParam, LPARAM lParam) {
    return MessageDispatcher::post(h.value, msg, wParam, lParam);
}

LRESULT SendMessage(WindowHandle h, UINT msg, WPARAM wParam, LPARAM lParam) {
    return MessageDispatcher::send(h.value, msg, wParam, lParam);
}

bool IsWindow(WindowHandle h) {
    std::lock_guard lock(g_registryMutex);
    return registry().count(h.value) != 0;
}

UINT RegisterWindowMessage(const std::string& name) {
    static std::mutex m;
    static std::map<std::string, UINT> numbers;
    std::lock_guard lock(m);
    auto [it, added] = numbers.emplace(name, UINT(0xC000 + numbers.size()));
    return it->second;
}

bool IsGuiThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool GuiThreadUnavailable() {
    if (!QCoreApplication::instance() || QCoreApplication::closingDown() || g_loopEnded)
        return true;
    std::thread::id gui;
    {
        std::lock_guard lock(g_guiIdMutex);
        gui = g_guiThreadId;
    }
    return gui != std::thread::id() && plat::isInBlockingWait(gui);
}

int MsUntilNextTimer() {
    std::uint32_t due = 0;
    if (!NextTimerDue(due))
        return -1;
    return std::max<std::int32_t>(0, until(due));
}

namespace {
bool timerArmed(std::uint32_t handle, UINT id) {
    std::lock_guard lock(g_timerMutex);
    return std::any_of(g_timers.begin(), g_timers.end(),
                       [&](const TimerEntry& t) { return t.handle == handle && t.id == id; });
}
}  // namespace

int FireDueTimers() {
    if (!IsGuiThread())
        return 0;
    // Collect first: a handler may arm, kill or destroy windows.
    std::vector<std::pair<std::uint32_t, UINT>> due;
    {
        std::lock_guard lock(g_timerMutex);
        for (auto& t : g_timers)
            if (until(t.due) <= 0) {
                due.emplace_back(t.handle, t.id);
                t.due = now() + t.interval;  // one WM_TIMER per due time, however late
            }
    }
    // Re-arm before any handler runs: a handler that opens a message box or a
    // dialog runs a nested loop for as long as it is up, and every timer
    // (its own included) must keep firing meanwhile.
    rearmDriver();
    int fired = 0;
    for (auto [handle, id] : due) {
        if (!timerArmed(handle, id))
            continue;
        MessageTarget* target = nullptr;
        {
            std::lock_guard lock(g_registryMutex);
            auto it = registry().find(handle);
            if (it != registry().end())
                target = it->second;
        }
        if (target) {
            target->WindowProc(WM_TIMER, id, 0);
            ++fired;
        }
    }
    rearmDriver();
    return fired;
}

void PumpMessagesOnce() {
    if (!IsGuiThread())
        return;
    g_loopEnded = false;  // dispatching again
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    FireDueTimers();
}

void PumpMessagesFor(std::uint32_t ms) {
    if (!IsGuiThread()) {
        plat::clock().sleepMs(ms);
        return;
    }
    const bool realTime = dynamic_cast<plat::SystemClock*>(&plat::clock()) != nullptr;
    const std::uint32_t start = now();
    for (;;) {
        PumpMessagesOnce();
        const std::uint32_t elapsed = now() - start;
        if (elapsed >= ms)
            break;
        std::uint32_t wait = ms - elapsed;
        const int next = MsUntilNextTimer();
        if (next >= 0)
            wait = std::min<std::uint32_t>(wait, std::max(1, next));
        if (realTime) {
            // Wait inside an event loop so posted messages are handled as they arrive.
            QEventLoop loop;
            QTimer::singleShot(std::chrono::milliseconds(wait), Qt::PreciseTimer, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            plat::clock().sleepMs(wait);
        }
    }
}

void Sleep(std::uint32_t ms) { plat::clock().sleepMs(ms); }

namespace {
// The one-shot callbacks: each is a timer of one hidden window, killed
// before its callback runs.
class SingleShots : public MessageTarget {
public:
    static SingleShots& instance() {
        static SingleShots* s = new SingleShots();   // lives as long as the process
        return *s;
    }
    UINT add(UINT ms, std::function<void()> fn) {
        UINT id = next_++;
        if (next_ == 0)
            next_ = 1;
        callbacks_[id] = std::move(fn);
        SetTimer(id, ms);
        return id;
    }
    bool cancel(UINT id) {
        KillTimer(id);
        return callbacks_.erase(id) != 0;
    }

protected:
    void OnTimer(UINT id) override {
        KillTimer(id);
        auto it = callbacks_.find(id);
        if (it == callbacks_.end())
            return;
        std::function<void()> fn = std::move(it->second);
        callbacks_.erase(it);
        if (fn)
            fn();
    }

private:
    UINT next_ = 1;
    std::map<UINT, std::function<void()>> callbacks_;
};
}  // namespace

UINT SingleShot(UINT ms, std::function<void()> fn) { return SingleShots::instance().add(ms, std::move(fn)); }

bool CancelSingleShot(UINT token) { return token != 0 && SingleShots::instance().cancel(token); }

}  // namespace plat::ui
