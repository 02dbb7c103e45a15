#pragma once
// Sequences on the GUI thread's event loop: a step written top to bottom as a
// coroutine whose waits and exchanges are awaited, so the thread goes on
// serving every other window meanwhile and nothing sleeps or runs a nested
// event loop.
//
//   plat::seq::Task<> step(plat::seq::Context c) {
//       if (!co_await c.send([] { return link.exchange("F1"); })) co_return;
//       co_await c.after(750);
//       ...
//   }
//   runner.start(step(runner.context()));
//
// A Runner owns one running sequence. Cancel() ends it where it waits: its
// frame (and every sub-task it awaits) is destroyed and nothing after the
// await runs; a wait's timer is dropped and an exchange's result is thrown
// away when it comes. Whoever cancels does the step's end work itself (the
// unit put back), so locals of a sequence hold no duty of their own.
// A sequence that cancels its own runner while it runs (an event it caused
// ended its step) ends at its next await.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace plat::seq {

class Context;

template <typename T = void>
class Task;

namespace detail {

struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            std::coroutine_handle<> c = h.promise().continuation;
            return c ? c : std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { std::terminate(); }
};

template <typename T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    void return_value(T v) { value = std::move(v); }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
};

}  // namespace detail

// A lazily started coroutine: it runs when awaited (or started by a
// Runner), and its frame is destroyed with the Task.
template <typename T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) noexcept : h_(h) {}
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool valid() const noexcept { return bool(h_); }
    bool done() const noexcept { return !h_ || h_.done(); }

    bool await_ready() const noexcept { return !h_ || h_.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        h_.promise().continuation = awaiting;
        return h_;
    }
    T await_resume() {
        if constexpr (!std::is_void_v<T>)
            return std::move(*h_.promise().value);
    }

private:
    friend class Runner;
    void reset() noexcept {
        if (h_)
            h_.destroy();
        h_ = {};
    }
    Handle h_;
};

namespace detail {
template <typename T>
Task<T> Promise<T>::get_return_object() noexcept {
    return Task<T>{std::coroutine_handle<Promise<T>>::from_promise(*this)};
}
inline Task<void> Promise<void>::get_return_object() noexcept {
    return Task<void>{std::coroutine_handle<Promise<void>>::from_promise(*this)};
}
}  // namespace detail

// What a sequence's awaits need of its runner: whether it was cancelled,
// and a way back onto the GUI thread that a cancel or the runner's end
// makes void.
class Context {
public:
    struct State {
        bool alive = true;       // the runner still wants this sequence
        bool executing = false;  // the sequence is running now (inside a resume)
        bool cancelPending = false;
        std::function<void()> destroyRoot;   // set by the runner
    };

    Context() : state_(std::make_shared<State>()) {}
    bool cancelled() const { return !state_->alive || state_->cancelPending; }

    // Resumes `h` on the GUI thread unless the sequence was cancelled; a
    // cancel asked while it ran ends it now.
    static void resume(std::shared_ptr<State> s, std::coroutine_handle<> h);

    // Awaitable: `ms` of the program's clock pass, the GUI thread free
    // meanwhile. Resumes with true, or never when cancelled.
    struct After {
        std::shared_ptr<State> state;
        unsigned ms;
        unsigned token = 0;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h);
        void await_resume() const noexcept {}
        After(std::shared_ptr<State> s, unsigned m) : state(std::move(s)), ms(m) {}
        After(After&& o) noexcept : state(std::move(o.state)), ms(o.ms), token(std::exchange(o.token, 0)) {}
        ~After();
    };
    After after(unsigned ms) { return After(state_, ms); }

    // Awaitable: `work` runs on a worker thread (an exchange with its retries
    // and pauses there), and the sequence resumes on the GUI thread with its
    // result. A cancel meanwhile drops the result; the worker finishes on its
    // own and is joined by the process's end or the next exchange.
    //
    // `starter` runs the job on a thread of the caller's choosing (a link's
    // command threads, which the program joins before it goes); without one
    // it gets a thread of its own.
    using Starter = std::function<void(std::function<void()>)>;
    template <typename R>
    struct Off {
        std::shared_ptr<State> state;
        std::function<R()> work;
        Starter starter;
        std::shared_ptr<std::optional<R>> result = std::make_shared<std::optional<R>>();
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            auto s = state;
            auto r = result;
            auto w = std::move(work);
            runOffThread([w, r] { *r = w(); }, [s, h] { resume(s, h); }, starter);
        }
        R await_resume() { return std::move(**result); }
    };
    template <typename F>
    auto offThread(F&& f, Starter starter = {}) {
        using R = std::invoke_result_t<F>;
        return Off<R>{state_, std::function<R()>(std::forward<F>(f)), std::move(starter)};
    }

    const std::shared_ptr<State>& state() const { return state_; }

private:
    // Runs `work` on a worker thread, then `done` on the GUI thread.
    static void runOffThread(std::function<void()> work, std::function<void()> done, const Starter& starter);
    std::shared_ptr<State> state_;
};

// Owns one running sequence at a time.
class Runner {
public:
    Runner() = default;
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;
    ~Runner() { cancel(); }

    // The context of the next sequence to start. A sequence keeps its own
    // copy (a parameter by value): the runner makes a new one for the
    // sequence after it as soon as this one starts, and a reference would
    // follow it there, so a cancel would no longer reach this sequence's
    // awaits. Sub-tasks it awaits may take the copy by reference.
    Context context() const { return next_; }
    // Starts `task` (made with context()); a sequence still running is
    // cancelled first. It runs until its first await before this returns.
    void start(Task<void> task);
    // Ends the running sequence where it waits.
    void cancel();
    bool running() const { return current_.valid() && !current_.done(); }

private:
    // Lets go of the running sequence: destroyed now, or, when it is the
    // one running at this moment, as soon as it returns to the event loop.
    void detach();
    Task<void> current_;
    Context next_;
    std::shared_ptr<Context::State> currentState_;
};

}  // namespace plat::seq
