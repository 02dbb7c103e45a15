#pragma once
// When a sensor window and its document may be deleted. The window's
// handlers wait in sensor exchanges that dispatch window messages, so the
// window can be closed while one of them is still on the stack. Such a close
// runs as usual but leaves the deletion to the end of the last hold on the
// window. Whether the window is closing is kept here, outside the window, so
// a caller holding the shared state can still ask after the window went.
#include <functional>
#include <memory>

namespace sensorwindow {

class WindowLife : public std::enable_shared_from_this<WindowLife> {
public:
    // The window stays while the returned token lives (window thread only).
    std::shared_ptr<void> Hold();

    void MarkClosing() { closing_ = true; }
    bool Closing() const { return closing_; }

    // The window closed while held: `remove` (which posts its deletion) runs
    // when the last hold ends, and true is returned; false when nothing holds
    // the window and it may go at once.
    bool DeferDeletion(std::function<void()> remove);

private:
    void release();

    int depth_ = 0;
    bool closing_ = false;
    std::function<void()> remove_;
};

}  // namespace sensorwindow
