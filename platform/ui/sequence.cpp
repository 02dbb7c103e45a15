#include "platform/ui/sequence.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <mutex>

#include "platform/ui/messages.h"

namespace plat::seq {

void Context::resume(std::shared_ptr<State> s, std::coroutine_handle<> h) {
    if (!s->alive || s->cancelPending)
        return;
    s->executing = true;
    h.resume();
    s->executing = false;
    if (s->cancelPending) {
        s->cancelPending = false;
        s->alive = false;
        std::function<void()> destroy = std::move(s->destroyRoot);
        s->destroyRoot = nullptr;
        if (destroy)
            destroy();
    }
}

void Context::After::await_suspend(std::coroutine_handle<> h) {
    if (!state->alive || state->cancelPending)
        return;   // stays suspended: the resume that runs it now ends it
    std::weak_ptr<State> weak = state;
    token = plat::ui::SingleShot(ms, [this, weak, h] {
        token = 0;   // fired: nothing to drop any more
        if (auto s = weak.lock())
            resume(s, h);
    });
}

Context::After::~After() {
    if (token)
        plat::ui::CancelSingleShot(token);
}

namespace {

// Where a worker posts its result: an object of the running application,
// on the GUI thread. A worker may finish while the application goes (or
// after it went), so the pointer is read and cleared under one lock: a
// QPointer read on the worker while the GUI thread destroys its object
// would be a race on the object itself.
std::mutex g_postMutex;
QObject* g_postTarget = nullptr;

class PostTarget : public QObject {
public:
    using QObject::QObject;
    ~PostTarget() override {
        const std::lock_guard<std::mutex> lock(g_postMutex);
        if (g_postTarget == this)
            g_postTarget = nullptr;
    }
};

// On the GUI thread: the current application's target, made with it.
void ensurePostTarget() {
    const std::lock_guard<std::mutex> lock(g_postMutex);
    if (!g_postTarget && QCoreApplication::instance())
        g_postTarget = new PostTarget(QCoreApplication::instance());
}

}  // namespace

void Context::runOffThread(std::function<void()> work, std::function<void()> done, const Starter& starter) {
    ensurePostTarget();
    auto job = [work = std::move(work), done = std::move(done)]() mutable {
        work();
        const std::lock_guard<std::mutex> lock(g_postMutex);
        if (g_postTarget)
            QMetaObject::invokeMethod(g_postTarget, std::move(done), Qt::QueuedConnection);
    };
    if (starter)
        starter(std::move(job));
    else
        std::thread(std::move(job)).detach();
}

void Runner::detach() {
    if (!currentState_) {
        current_.reset();
        return;
    }
    std::shared_ptr<Context::State> s = std::move(currentState_);
    currentState_.reset();
    if (s->executing) {
        // Its frame is on the stack now: destroyed when the resume returns.
        auto h = std::exchange(current_.h_, {});
        s->cancelPending = true;
        s->destroyRoot = [h] { h.destroy(); };
        return;
    }
    s->alive = false;
    s->destroyRoot = nullptr;
    current_.reset();
}

void Runner::start(Task<void> task) {
    detach();
    current_ = std::move(task);
    currentState_ = next_.state();
    next_ = Context();
    if (!current_.valid())
        return;
    auto h = current_.h_;
    currentState_->destroyRoot = [this, h] {
        if (current_.h_ == h)
            current_.reset();
        else
            h.destroy();
    };
    Context::resume(currentState_, h);
}

void Runner::cancel() { detach(); }

}  // namespace plat::seq
