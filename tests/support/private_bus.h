#pragma once
// A private message bus (dbus-daemon) for the duration of one test, for
// stand-ins of system services.
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>
#include <string>

#include "tests/support/test_env.h"

namespace testsupport {

struct PrivateBus {
    QProcess daemon;
    QString address;  // empty when the daemon would not start
    PrivateBus() {
        const std::string dir = testenv::makeTempDir("bus");
        address = QString::fromStdString("unix:path=" + dir + "bus");
        daemon.start("dbus-daemon", {"--config-file=/usr/share/dbus-1/session.conf", "--nofork", "--nopidfile",
                                     "--address=" + address});
        if (!daemon.waitForStarted(5000)) {
            address.clear();
            return;
        }
        for (int i = 0; i < 100 && !QFile::exists(QString::fromStdString(dir + "bus")); ++i)
            QThread::msleep(20);
    }
    ~PrivateBus() {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
};

}  // namespace testsupport
