#include "sensorwindow/window_life.h"

namespace sensorwindow {

std::shared_ptr<void> WindowLife::Hold() {
    ++depth_;
    std::shared_ptr<WindowLife> self = shared_from_this();
    WindowLife* raw = self.get();
    return std::shared_ptr<void>(raw, [self = std::move(self)](void*) { self->release(); });
}

bool WindowLife::DeferDeletion(std::function<void()> remove) {
    if (depth_ == 0)
        return false;
    remove_ = std::move(remove);
    return true;
}

void WindowLife::release() {
    if (--depth_ > 0 || !remove_)
        return;
    // Posted from the scope of the handler that held the window last: it is
    // carried out once that handler has returned to the event loop.
    auto remove = std::move(remove_);
    remove_ = nullptr;
    remove();
}

}  // namespace sensorwindow
