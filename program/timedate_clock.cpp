/*
 * Sets the system clock with one blocking D-Bus call on the connection picked at construction;
 * lastError_ holds the outcome of the latest attempt.
 */
#include "program/timedate_clock.h"

#include <QDBusMessage>
#include <cstdlib>

namespace startup {
namespace {
constexpr const char* kService = "org.freedesktop.timedate1";
constexpr const char* kPath = "/org/freedesktop/timedate1";
constexpr const char* kInterface = "org.freedesktop.timedate1";
constexpr int kCallTimeoutMs = 2000;

QDBusConnection busOf() {
    // An empty variable counts as unset and selects the system bus.
    if (const char* address = std::getenv("CORVANE_TIMEDATE_BUS"); address && *address)
        return QDBusConnection::connectToBus(QString::fromLocal8Bit(address), "corvane-timedate");
    return QDBusConnection::systemBus();
}
}  // namespace

TimedatedClock::TimedatedClock() : bus_(busOf()) {}
TimedatedClock::TimedatedClock(const QDBusConnection& bus) : bus_(bus) {}

bool TimedatedClock::SetLocalTime(const plat::LocalTime& t) {
    if (!bus_.isConnected()) {
        lastError_ = "no message bus";
        return false;
    }
    // Microseconds: 1700000000 s and 250 ms give 1700000000250000. Widening to 64 bits before
    // multiplying avoids overflow.
    const qint64 usec = qint64(plat::fromLocalTime(t)) * 1000000 + qint64(t.millisecond) * 1000;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "SetTime");
    call << QVariant::fromValue<qint64>(usec) << false /* relative */ << false /* interactive */;
    // Blocks the caller for up to two seconds; a timeout comes back as an error message and so
    // fails below.
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        lastError_ = reply.errorName() + ": " + reply.errorMessage();
        return false;
    }
    lastError_.clear();
    return true;
}

}  // namespace startup
