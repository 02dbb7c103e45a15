// The sleep inhibitor against a login manager stand-in on a private message
// bus: the lock is asked for once, held as a descriptor and released by
// closing it; without the service (or without a bus) nothing is held.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

#include "program/sleep_inhibitor.h"
#include "app/varnix_app.h"
#include "tests/support/private_bus.h"
#include "tests/support/test_env.h"

namespace {

// The manager's Inhibit call: records the arguments and hands out the write
// end of a pipe whose read end it keeps, so the test sees the release as
// the end of the pipe.
class FakeLoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    std::mutex m;
    QStringList lastArgs;
    std::atomic<int> calls{0};
    int readEnd = -1;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        int p[2];
        if (::pipe2(p, O_CLOEXEC) != 0)
            return {};
        {
            std::lock_guard<std::mutex> lock(m);
            lastArgs = {what, who, why, mode};
            if (readEnd >= 0)
                ::close(readEnd);
            readEnd = p[0];
        }
        QDBusUnixFileDescriptor fd(p[1]);  // a copy of its own
        ::close(p[1]);
        ++calls;
        return fd;
    }
};

using testsupport::PrivateBus;

// True when the pipe's write end has been closed everywhere.
bool released(int readEnd, int waitMs) {
    pollfd p{readEnd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0)
        return false;
    char c;
    return (p.revents & (POLLHUP | POLLIN)) && ::read(readEnd, &c, 1) == 0;
}

class SleepInhibitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon could not be started";
        serviceThread.start();
        manager.moveToThread(&serviceThread);
        service = QDBusConnection::connectToBus(bus.address, "login1-standin");
        ASSERT_TRUE(service.isConnected());
        client = QDBusConnection::connectToBus(bus.address, "program");
        ASSERT_TRUE(client.isConnected());
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus("program");
        QDBusConnection::disconnectFromBus("login1-standin");
        serviceThread.quit();
        serviceThread.wait();
        if (manager.readEnd >= 0)
            ::close(manager.readEnd);
    }
    void offerService() {
        ASSERT_TRUE(service.registerObject("/org/freedesktop/login1", &manager, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService("org.freedesktop.login1"));
    }

    PrivateBus bus;
    QThread serviceThread;
    FakeLoginManager manager;
    QDBusConnection service{QString()};
    QDBusConnection client{QString()};
};

}  // namespace

TEST_F(SleepInhibitorTest, HoldsTheLockUntilReleased) {
    offerService();
    startup::SleepInhibitor inhibitor(client);
    EXPECT_FALSE(inhibitor.Held());
    ASSERT_TRUE(inhibitor.Hold("CorvaneRGA", "Sensors are connected"));
    EXPECT_TRUE(inhibitor.Held());
    {
        std::lock_guard<std::mutex> lock(manager.m);
        EXPECT_EQ(manager.lastArgs, (QStringList{"sleep", "CorvaneRGA", "Sensors are connected", "block"}));
    }
    inhibitor.Want(true, "CorvaneRGA", "again");  // already held: not asked again
    EXPECT_EQ(manager.calls.load(), 1);
    EXPECT_FALSE(released(manager.readEnd, 100));  // the lock is still there

    inhibitor.Want(false, "CorvaneRGA", "");
    EXPECT_FALSE(inhibitor.Held());
    EXPECT_TRUE(released(manager.readEnd, 5000));

    // Taken again when sensors connect again; the destructor releases it.
    {
        startup::SleepInhibitor second(client);
        ASSERT_TRUE(second.Hold("CorvaneRGA", "Sensors are connected"));
        EXPECT_FALSE(released(manager.readEnd, 100));
    }
    EXPECT_TRUE(released(manager.readEnd, 5000));
}

TEST_F(SleepInhibitorTest, NoLoginManagerMeansNothingHeldAndNoRetry) {
    startup::SleepInhibitor inhibitor(client);
    EXPECT_FALSE(inhibitor.Hold("CorvaneRGA", "Sensors are connected"));
    EXPECT_FALSE(inhibitor.Held());
    offerService();  // a service that comes later is not pestered every second
    inhibitor.Want(true, "CorvaneRGA", "Sensors are connected");
    EXPECT_FALSE(inhibitor.Held());
    EXPECT_EQ(manager.calls.load(), 0);
    inhibitor.Release();  // harmless
}

// The program holds the lock exactly while some sensor is connected, and
// lets it go at shut-down even with sensors still connected.
TEST_F(SleepInhibitorTest, HeldWhileAnySensorIsConnected) {
    offerService();
    CVarnixMVXApp app;
    startup::SleepInhibitor inhibitor(client);
    startup::AwakeWhileConnected awake(app, inhibitor);
    awake.Start(10);
    EXPECT_FALSE(inhibitor.Held());  // nothing connected at start
    app.Link[7].Connected = 1;
    awake.Check();
    EXPECT_TRUE(inhibitor.Held());
    app.Link[32].Connected = 1;
    app.Link[7].Connected = 0;
    awake.Check();
    EXPECT_TRUE(inhibitor.Held());
    EXPECT_EQ(manager.calls.load(), 1);
    app.Link[32].Connected = 0;
    awake.Check();
    EXPECT_FALSE(inhibitor.Held());
    EXPECT_TRUE(released(manager.readEnd, 5000));

    // The periodic look sees a connection without being asked (the lock is
    // asked for over the bus: on a busy machine that may take seconds).
    app.Link[1].Connected = 1;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!inhibitor.Held() && std::chrono::steady_clock::now() < limit) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    EXPECT_TRUE(inhibitor.Held());
    awake.Stop();  // shut-down
    EXPECT_FALSE(inhibitor.Held());
    EXPECT_TRUE(released(manager.readEnd, 5000));
}

TEST(SleepInhibitor, NoBusAtAll) {
    QDBusConnection none = QDBusConnection::connectToBus(QString("unix:path=/nonexistent/corvane-bus"), "none");
    ASSERT_FALSE(none.isConnected());
    startup::SleepInhibitor inhibitor(none);
    EXPECT_FALSE(inhibitor.Hold("CorvaneRGA", "Sensors are connected"));
    EXPECT_FALSE(inhibitor.Held());
    QDBusConnection::disconnectFromBus("none");
}

#include "sleep_inhibitor_test.moc"
