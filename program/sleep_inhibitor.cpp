/*
 * Takes and drops a login manager sleep lock according to whether a sensor is connected. A timer
 * calls Check, which scans the links and passes the answer to Want, and that ends in Hold or
 * Release. Both may be repeated at every tick, because the descriptor records whether the lock is
 * held.
 */
#include "program/sleep_inhibitor.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <fcntl.h>
#include <unistd.h>

#include "app/varnix_app.h"

namespace startup {
namespace {

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";
constexpr int kCallTimeoutMs = 2000;

}  // namespace

SleepInhibitor::SleepInhibitor() : bus_(QDBusConnection::systemBus()) {}
SleepInhibitor::SleepInhibitor(const QDBusConnection& bus) : bus_(bus) {}
SleepInhibitor::~SleepInhibitor() { Release(); }

bool SleepInhibitor::Hold(const QString& who, const QString& why) {
    if (fd_ >= 0)
        return true;
    // A refusal is remembered, since each further try could block the calling thread for up to two
    // seconds.
    if (unavailable_ || !bus_.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
    call << QString("sleep") << who << why << QString("block");
    QDBusReply<QDBusUnixFileDescriptor> reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid() || !reply.value().isValid()) {
        // No login manager on this bus (or it refused): go on without.
        unavailable_ = true;
        return false;
    }
    // The reply's descriptor closes with the reply: keep a copy of our own.
    fd_ = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    // A failed copy leaves -1, which counts as not held, and the next call tries again.
    return fd_ >= 0;
}

void SleepInhibitor::Release() {
    if (fd_ >= 0)
        ::close(fd_);
    // Without this, a second Release could close an unrelated file that had since received the
    // same number.
    fd_ = -1;
}

void SleepInhibitor::Want(bool wanted, const QString& who, const QString& why) {
    if (wanted)
        Hold(who, why);
    else
        Release();
}

AwakeWhileConnected::AwakeWhileConnected(const CVarnixMVXApp& app, SleepInhibitor& inhibitor)
    : app_(app), inhibitor_(inhibitor) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Check(); });
}

void AwakeWhileConnected::Start(int periodMs) {
    timer_.start(periodMs);
    Check();
}

void AwakeWhileConnected::Stop() {
    // Stopped first, as a later tick would take the lock again.
    timer_.stop();
    inhibitor_.Release();
}

void AwakeWhileConnected::Check() {
    bool any = false;
    for (int s = 1; s <= kMaxSensors && !any; ++s)
        any = app_.Link[s].Connected.load() != 0;
    inhibitor_.Want(any, "CorvaneRGA", "Sensors are connected");
}

}  // namespace startup
