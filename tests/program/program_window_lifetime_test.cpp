// A sensor window closed (its close box) while one of its own exchanges with
// a unit that stopped answering is still retrying: the window and its
// document stay until that exchange has ended, the close runs once and ends
// with "DC", and nothing is sent or shown for the sensor afterwards. Built
// with AddressSanitizer, a window freed under its handler fails these tests.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/ui/frame_extras.h"
#include "sensorwindow/child_frame.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tools/sensorsim/sim_engine.h"

using sensorwindow::CChildFrame;

namespace {

class WindowLifetimeProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("windowlifetime"));
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypeCount = 1;
        connecttest::MakeScanRecipe(app.Recipe(60), 0, 1, 100);
        useSensor(1, 0, 60);
        loopbackAddresses();
        ASSERT_TRUE(startSim(1, 11));
    }
    void TearDown() override {
        delete watch_;
        SimProgramFixture::TearDown();
    }

    void setSilent(bool on) {
        sim.withSensor(1, [on](sensorsim::SimSensor& s) { s.state().silent = on; });
    }
    // Once `started` holds, sensor 1's window is closed through its close
    // box `afterMs` later, from inside whatever exchange is waiting then; the
    // unit answers again from the close on. Qt timers run it, so it fires
    // while an exchange dispatches messages.
    void closeWindowWhen(std::function<bool()> started, int afterMs) {
        watch_ = new QTimer;
        watch_->setInterval(5);
        QObject::connect(watch_, &QTimer::timeout, watch_, [this, started, afterMs] {
            if (!started())
                return;
            watch_->stop();
            QTimer::singleShot(afterMs, watch_, [this] {
                QPointer<CChildFrame> w = window(1);
                if (!w)
                    return;
                commandsBeforeClose = sim.commands(1).size();
                boxesBeforeClose = boxes().size();
                setSilent(false);
                closed = plat::ui::RequestClose(w);
            });
        });
        watch_->start();
    }
    // Whether `w` is gone, letting deletions the program has posted run.
    bool deleted(const QPointer<CChildFrame>& w) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w.isNull();
    }
    std::vector<std::string> commandsAfterClose() {
        const auto c = sim.commands(1);
        return std::vector<std::string>(c.begin() + static_cast<long>(std::min(commandsBeforeClose, c.size())),
                                        c.end());
    }

    QTimer* watch_ = nullptr;
    std::size_t commandsBeforeClose = 0, boxesBeforeClose = 0;
    bool closed = false;


    // Runs `handler` on sensor 1's connected window with the unit silent
    // from then on and closes the window 300 ms into the handler's "ES"
    // query; the window is gone afterwards, the close having run once.
    void closeDuringStatusQuery(const std::function<void(CChildFrame&)>& handler) {
        QPointer<CChildFrame> w = window(1);
        ASSERT_TRUE(w);
        const long before = countCommand(1, "ES");
        setSilent(true);
        closeWindowWhen([this, before] { return countCommand(1, "ES") > before; }, 300);
        handler(*w);
        ASSERT_TRUE(waitFor([&] { return closed && deleted(w) && countCommand(1, "DC") > 0; }, 30000));
        const auto after = commandsAfterClose();
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(std::count(after.begin(), after.end(), "DC"), 1);
        EXPECT_EQ(after.back(), "DC");
        EXPECT_EQ(std::count(after.begin(), after.end(), "ES"), 0);
        EXPECT_EQ(std::count(after.begin(), after.end(), "F1"), 0);
        EXPECT_EQ(boxes().size(), boxesBeforeClose);
        EXPECT_FALSE(boxShown("Communication error Sensor 1"));
        EXPECT_EQ(app.Link[1].Connected.load(), 0);
        EXPECT_EQ(app.Link[1].Doc, nullptr);
        EXPECT_EQ(app.Link[1].Frame, nullptr);
    }
};

// Timer 10's status check of a sensor whose filament is on.
TEST_F(WindowLifetimeProgram, CloseDuringTheStatusCheck) {
    services->ConnectSensor(1);
    ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    ASSERT_TRUE(window(1)->FilChecked());
    closeDuringStatusQuery([](CChildFrame& w) {
        // The 5 s check, due now.
        ASSERT_TRUE(w.SetTimer(sensorwindow::kStatusCheck, 20));
    });
    // The close switched the filament off, nothing after it.
    const auto after = commandsAfterClose();
    EXPECT_NE(std::find(after.begin(), after.end(), "R0"), after.end());
}

// The filament switched on from the menu (Ctrl+F): its guarding "ES" query.
TEST_F(WindowLifetimeProgram, CloseDuringTheFilamentSwitch) {
    services->ConnectSensor(1);
    closeDuringStatusQuery([this](CChildFrame&) {
        program->Frame()->ClickMenu(sensorwindow::ID_FILAMENT_ON_OFF);
    });
}

// The connect's read of the mass calibration table is retrying ("DP1" gets
// no reply) when the new window is closed. The table of the unit's IM-AI
// rows ("DP80") was never read, so the close sends none; the connect stops
// there: no further command, no box.
TEST_F(WindowLifetimeProgram, CloseDuringTheConnectSendsNoImAiRowsAndEndsTheConnect) {
    sensorsim::FaultRule silentDp1;
    silentDp1.sensor = 1;
    silentDp1.command = "DP1";
    silentDp1.kind = sensorsim::FaultKind::NoReply;
    silentDp1.times = -1;
    sim.addFault(silentDp1);
    QPointer<CChildFrame> w;
    closeWindowWhen(
        [&] {
            w = window(1);
            return countCommand(1, "DP1") > 0;
        },
        300);
    services->ConnectSensor(1);
    ASSERT_TRUE(closed);
    ASSERT_TRUE(waitFor([&] { return deleted(w) && countCommand(1, "DC") > 0; }));
    const auto after = commandsAfterClose();
    ASSERT_FALSE(after.empty());
    for (const auto& c : sim.commands(1))
        EXPECT_NE(c.rfind("IM", 0), 0u) << c;
    EXPECT_EQ(countCommand(1, "DP80"), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), "DC"), 1);
    EXPECT_EQ(after.back(), "DC");
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(app.Link[1].Connected.load(), 0);
    EXPECT_EQ(app.Link[1].Doc, nullptr);
    // The sensor connects again afterwards.
    sim.clearFaults();
    services->ConnectSensor(1);
    ASSERT_NE(window(1), nullptr);
    EXPECT_EQ(app.Link[1].Connected.load(), 1);
}

}  // namespace
