#include "platform/ipc/presence_channel.h"

#include <QMetaObject>
#include <QSocketNotifier>

namespace ipc {

PresenceChannel::PresenceChannel() = default;

PresenceChannel::~PresenceChannel() { close(); }

bool PresenceChannel::open(const std::string& title, std::string* error) {
    close();
    if (!endpoint_.listen(title, error))
        return false;
    notifier_ = std::make_unique<QSocketNotifier>(endpoint_.fd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        endpoint_.serveOne([this](Request r, const std::string&) { return handle(r); });
    });
    return true;
}

void PresenceChannel::close() {
    notifier_.reset();
    endpoint_.close();
}

std::uint32_t PresenceChannel::handle(Request r) {
    switch (r) {
    case Request::Ping:
        return 1;
    case Request::Close:
        // Closing runs after the reply has gone out: the asking program
        // waits for the acknowledgement, not for our shut-down.
        if (onClose_ && notifier_)
            QMetaObject::invokeMethod(notifier_.get(), [f = onClose_] { f(); }, Qt::QueuedConnection);
        return 1;
    default:
        return 0;  // hand-over and PLC messages are the main program's alone
    }
}

}  // namespace ipc
