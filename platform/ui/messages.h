#pragma once
// Private window messages and window timers.
//
// Every window that receives messages or timers is a MessageTarget. It gets a
// WindowHandle: a number, not a pointer, so a worker thread may post to a
// window that has meanwhile been destroyed (the message is dropped).
// Messages posted from one thread arrive in the order posted, on the GUI
// thread. Timers take their time from plat::clock(), so a test with a
// ManualClock advances them through PumpMessagesFor().
#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/ui/ui_types.h"

namespace plat::ui {

struct WindowHandle {
    std::uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(WindowHandle, WindowHandle) = default;
};

class MessageTarget {
public:
    using MessageHandler = std::function<LRESULT(WPARAM, LPARAM)>;

    MessageTarget();
    virtual ~MessageTarget();
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;

    WindowHandle GetSafeHwnd() const { return handle_; }

    // Routes message `msg` to `h` (the message map of the window).
    void OnMessage(UINT msg, MessageHandler h);
    template <class T>
    void OnMessage(UINT msg, LRESULT (T::*fn)(WPARAM, LPARAM)) {
        T* self = static_cast<T*>(this);
        OnMessage(msg, [self, fn](WPARAM w, LPARAM l) { return (self->*fn)(w, l); });
    }

    // Queues a message to this window (any thread). False when the window is gone.
    bool PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // Handles a message now on the GUI thread (a worker waits for the result).
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // Arms timer `id` firing every `elapseMs` (re-arming an id replaces it). GUI thread.
    UINT SetTimer(UINT id, UINT elapseMs);
    bool KillTimer(UINT id);
    bool HasTimer(UINT id) const;

    // Dispatches one message: the message map first, then WM_TIMER to
    // OnTimer(), else DefWindowProc().
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

protected:
    virtual void OnTimer(UINT id) {}
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) { return 0; }

private:
    friend class MessageDispatcher;
    WindowHandle handle_;
    QObject* receiver_ = nullptr;  // lives on the GUI thread; posted events go here
    std::map<UINT, MessageHandler> handlers_;
};

// Posts to the window behind `h` from any thread; false when it is gone.
bool PostMessage(WindowHandle h, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
// Sends to the window behind `h`; 0 when it is gone.
LRESULT SendMessage(WindowHandle h, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
// True while the window behind `h` exists.
bool IsWindow(WindowHandle h);

// A message number unique to `name` for the life of the process (0xC000 and
// up); the same name always gives the same number.
UINT RegisterWindowMessage(const std::string& name);

// True on the thread that runs the windows (the QApplication's thread).
bool IsGuiThread();
// True when the GUI thread cannot handle anything a worker asks of it now:
// there is no application, its event loop has ended, or it is blocked in a
// wait for other threads (plat::BlockingWaitScope, plat::joinThread,
// plat::WorkerThread::stop). A worker's box then takes its default at once.
bool GuiThreadUnavailable();

// On the GUI thread: dispatches events, posted messages and timers until `ms`
// of plat::clock() time have passed. On another thread: a plain sleep.
void PumpMessagesFor(std::uint32_t ms);
// On the GUI thread: one pass over the pending events and due timers.
void PumpMessagesOnce();
// A plain sleep of the calling thread in plat::clock() time.
void Sleep(std::uint32_t ms);

// Timer creation failing, as it does when the system has no timer left to
// give: while `refuse` is set, SetTimer of an id it holds true for arms
// nothing and returns 0. An empty function ends it. Tests reach the failure
// paths of the timers' owners with it.
void SetTimerRefusal(std::function<bool(UINT id)> refuse);

// A one-shot callback on the GUI thread after `ms` of plat::clock() time,
// fired with the window timers (so a test's ManualClock drives it too).
// Returns its token (never 0). Call on the GUI thread.
UINT SingleShot(UINT ms, std::function<void()> fn);
// Drops a callback not fired yet; false when it fired or was dropped.
bool CancelSingleShot(UINT token);

// Fires every timer that is due by plat::clock(); returns how many fired.
// The event loop calls it; tests with a ManualClock may call it after advance().
int FireDueTimers();
// Milliseconds until the next timer is due, -1 when none is armed.
int MsUntilNextTimer();

}  // namespace plat::ui
