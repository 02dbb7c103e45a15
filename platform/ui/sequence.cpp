#include "platform/ui/sequence.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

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

void Context::runOffThread(std::function<void()> work, std::function<void()> done) {
    QPointer<QCoreApplication> app = QCoreApplication::instance();
    std::thread([work = std::move(work), done = std::move(done), app]() mutable {
        work();
        if (app)
            QMetaObject::invokeMethod(app.data(), std::move(done), Qt::QueuedConnection);
    }).detach();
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
