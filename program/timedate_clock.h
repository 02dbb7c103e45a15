#pragma once
// Sets the PC's clock through systemd-timedated on the message bus, never
// interactively: the program holds no right to the clock itself, and the
// service's policy decides. Any refusal (no right, NTP in charge, no
// service, time out of range) is a failure.
#include <QDBusConnection>
#include <QString>

#include "plant/tavik_tcp.h"

namespace startup {

class TimedatedClock final : public plant::ClockSetter {
public:
    // The system bus; CORVANE_TIMEDATE_BUS=<bus address> names another (a
    // private bus of a test run).
    TimedatedClock();
    explicit TimedatedClock(const QDBusConnection& bus);
    bool SetLocalTime(const plat::LocalTime& t) override;
    // The last refusal's text (for the log); empty after a success.
    QString LastError() const { return lastError_; }

private:
    QDBusConnection bus_;
    QString lastError_;
};

}  // namespace startup
