// The clock setter against a timedated stand-in on a private message bus:
// the time goes as UTC microseconds, absolute and never interactive; a
// refusal or a missing service is a failure.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QThread>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/core/clock.h"
#include "program/timedate_clock.h"
#include "tests/support/private_bus.h"

namespace {

// Runs its slot on the service thread and keeps the arguments for the test thread to read. The
// flags start as true, the opposite of what the test expects, so a call that never arrived cannot
// pass.
class FakeTimedate : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.timedate1")
public:
    std::mutex m;
    qlonglong usec = 0;
    bool relative = true, interactive = true;
    std::atomic<bool> refuse{false};
    std::atomic<int> calls{0};

public slots:
    // QtDBus matches a call to this slot by its parameter types, so changing one changes the
    // signature that callers must send (x, b, b).
    void SetTime(qlonglong usecUtc, bool rel, bool inter) {
        ++calls;
        {
            std::lock_guard<std::mutex> g(m);
            usec = usecUtc;
            relative = rel;
            interactive = inter;
        }
        // The arguments are already recorded here, so a refused call is counted too.
        // sendErrorReply also stops Qt from sending the normal empty reply.
        if (refuse.load())
            sendErrorReply("org.freedesktop.timedate1.AutomaticTimeSyncEnabled", "Automatic time synchronization is enabled");
    }
};

class TimedateClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon could not be started";
        serviceThread.start();
        // The fake must live on a running thread other than the test's: setFromWorker blocks the
        // test thread in join, so a slot queued there would wait.
        service.moveToThread(&serviceThread);
        serviceBus = QDBusConnection::connectToBus(bus.address, "timedate-standin");
        ASSERT_TRUE(serviceBus.isConnected());
        client = QDBusConnection::connectToBus(bus.address, "program-clock");
        ASSERT_TRUE(client.isConnected());
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus("program-clock");
        QDBusConnection::disconnectFromBus("timedate-standin");
        // The thread has to end before the members are destroyed, because destroying a running
        // QThread aborts the program.
        serviceThread.quit();
        serviceThread.wait();
    }
    void offer() {
        ASSERT_TRUE(serviceBus.registerObject("/org/freedesktop/timedate1", &service, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serviceBus.registerService("org.freedesktop.timedate1"));
    }
    // The set as the link thread makes it: from a thread of its own.
    bool setFromWorker(startup::TimedatedClock& c, const plat::LocalTime& t) {
        bool ok = false;
        std::thread worker([&] { ok = c.SetLocalTime(t); });
        worker.join();
        return ok;
    }

    testsupport::PrivateBus bus;
    QThread serviceThread;
    FakeTimedate service;
    QDBusConnection serviceBus{QString()};
    QDBusConnection client{QString()};
};

}  // namespace

TEST_F(TimedateClockTest, SetsAbsoluteUtcMicrosecondsWithoutAsking) {
    offer();
    startup::TimedatedClock clock(client);
    const plat::LocalTime t{2026, 12, 12, 9, 30, 0, 500};
    ASSERT_TRUE(setFromWorker(clock, t));
    std::lock_guard<std::mutex> g(service.m);
    // fromLocalTime gives whole seconds; the 500 ms of t are added separately as 500000
    // microseconds.
    EXPECT_EQ(service.usec, qlonglong(plat::fromLocalTime(t)) * 1000000 + 500000);
    EXPECT_FALSE(service.relative);
    EXPECT_FALSE(service.interactive);
}

TEST_F(TimedateClockTest, RefusalAndMissingServiceAreFailures) {
    startup::TimedatedClock clock(client);
    const plat::LocalTime t{2026, 12, 12, 9, 30, 0, 0};
    // This has to come before offer(), which puts the service name on the bus.
    EXPECT_FALSE(setFromWorker(clock, t));  // nobody offers the service
    EXPECT_FALSE(clock.LastError().isEmpty());
    offer();
    service.refuse = true;
    EXPECT_FALSE(setFromWorker(clock, t));
    // One call in total: the first attempt reached no service, and the refused one was not
    // repeated.
    EXPECT_EQ(service.calls.load(), 1);
    EXPECT_TRUE(clock.LastError().contains("AutomaticTimeSyncEnabled"));
    startup::TimedatedClock noBus{QDBusConnection(QString())};
    EXPECT_FALSE(noBus.SetLocalTime(t));
}

#include "timedate_clock_test.moc"
