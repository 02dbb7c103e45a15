#pragma once
// Keeps the machine from suspending while sensors are connected: a sleep
// inhibitor lock of the login manager, taken over the system bus. The lock
// is the file descriptor the manager hands out; closing it releases the
// lock. Where no bus or no login manager is there, nothing is held and
// nothing is reported: the program runs on as before.
#include <QDBusConnection>
#include <QString>
#include <QTimer>

class CVarnixMVXApp;

namespace startup {

class SleepInhibitor {
public:
    // The system bus by default; tests pass a private bus.
    SleepInhibitor();
    explicit SleepInhibitor(const QDBusConnection& bus);
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    // Takes the lock when it is not held; true while it is held.
    bool Hold(const QString& who, const QString& why);
    void Release();
    bool Held() const { return fd_ >= 0; }
    // Holds the lock while `wanted` is true, releases it otherwise.
    void Want(bool wanted, const QString& who, const QString& why);

private:
    QDBusConnection bus_;
    int fd_ = -1;
    bool unavailable_ = false;  // asked once and refused: not asked again
};

// Holds the inhibitor while any sensor is connected: looked at every
// `periodMs` between Start and Stop (on the thread that owns it); Stop
// releases the lock.
class AwakeWhileConnected {
public:
    AwakeWhileConnected(const CVarnixMVXApp& app, SleepInhibitor& inhibitor);
    void Start(int periodMs = 1000);
    void Stop();
    // One look now.
    void Check();

private:
    const CVarnixMVXApp& app_;
    SleepInhibitor& inhibitor_;
    QTimer timer_;
};

}  // namespace startup
