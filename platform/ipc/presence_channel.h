#pragma once
// The presence channel of a small program: registers the program's title so
// the main program can find it ("is it there?") and ask it to close, the way
// it would find a window by its title and send it a close message. Served on
// the Qt event loop of the thread that creates it.
#include <functional>
#include <memory>
#include <string>

#include "platform/ipc/local_channel.h"

class QSocketNotifier;

namespace ipc {

class PresenceChannel {
public:
    PresenceChannel();
    ~PresenceChannel();
    PresenceChannel(const PresenceChannel&) = delete;
    PresenceChannel& operator=(const PresenceChannel&) = delete;

    // Registers `title`. False (with `error` set) when another live process
    // holds the title or the socket cannot be made; the program then runs
    // without being found, as a window nobody looks for.
    bool open(const std::string& title, std::string* error = nullptr);
    bool isOpen() const { return endpoint_.listening(); }
    void close();

    // Called on a close request, on the event loop's thread. The request is
    // acknowledged before the program closes.
    void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }

private:
    std::uint32_t handle(Request r);

    LocalEndpoint endpoint_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> onClose_;
};

}  // namespace ipc
