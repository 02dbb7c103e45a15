// The Alarm Display and the disk-space warning in the program: the frame's
// real window factory, the alarm log made by the start-up, the window's
// command 32882 and the log's request to open it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/statvfs.h>
#include <thread>

#include "alarms/alarm_display.h"
#include "alarms/disk_error_message.h"
#include "mainframe/disk_monitor.h"
#include "mainframe/private_messages.h"
#include "plant/alarm_log.h"
#include "tests/support/program_fixture.h"

namespace {

using alarms::CDlgAlmDisp;

class AlarmDisplayProgram : public testsupport::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("almdisp"));
        program->createLogs();
        ASSERT_NE(services->AlarmLog(), nullptr);
    }
    CMainFrame& frame() { return *program->Frame(); }
    CDlgAlmDisp* display() { return qobject_cast<CDlgAlmDisp*>(frame().m_pAlarmDisplay.data()); }
    int displays() {
        int n = 0;
        for (QWidget* w : QApplication::allWidgets())
            n += qobject_cast<CDlgAlmDisp*>(w) != nullptr;
        return n;
    }
    std::vector<std::string> lines(CDlgAlmDisp* w) {
        std::vector<std::string> out;
        for (int i = 0; i < w->LineCount(); ++i)
            out.push_back(w->Line(i));
        return out;
    }
    // The lines of today's log files, without their headers.
    std::vector<std::string> fileLines() {
        std::ifstream f(services->AlarmLog()->CurrentFile(), std::ios::binary);
        std::vector<std::string> out;
        std::string s;
        std::getline(f, s);
        while (std::getline(f, s)) {
            if (!s.empty() && s.back() == '\r')
                s.pop_back();
            out.push_back(s);
        }
        return out;
    }
};

TEST_F(AlarmDisplayProgram, RaisedStatusEventOpensTheWindowWithTheLine) {
    ASSERT_EQ(display(), nullptr);
    services->Plc().SetAlarmBit(2, 1, true, 0);
    ASSERT_TRUE(waitFor([&] { return display() != nullptr; }));
    CDlgAlmDisp* w = display();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle().toStdString(), "Alarm Display");
    ASSERT_EQ(w->LineCount(), 1);
    EXPECT_NE(w->Line(0).find("Filament Error"), std::string::npos);
    // Further lines reach the open window once; a second request makes no
    // second window.
    services->Plc().SetAlarmBit(2, 1, false, 0);
    waitFor([&] { return w->LineCount() == 2; });
    EXPECT_EQ(lines(w), fileLines());
    if (const char* out = std::getenv("CORVANE_SCREENSHOTS"); out && *out)
        EXPECT_TRUE(uitest::grabToPng(w, std::string(out) + "/alarm-display-269.png"));
    frame().SendMessage(mf::WM_SHOW_ALARM_DISPLAY, 0, 0);
    uitest::processEvents();
    EXPECT_EQ(display(), w);
    EXPECT_EQ(displays(), 1);
}

// The window is wider than the main window it aligns its right edge with:
// it still opens on the screen's available area, wholly where the area is
// large enough, else with its left and top edges on it (the Time and Sensor
// columns and the caption in sight).
TEST_F(AlarmDisplayProgram, OpensOnTheScreenThoughWiderThanTheMainWindow) {
    services->Plc().SetAlarmBit(2, 1, true, 0);
    ASSERT_TRUE(waitFor([&] { return display() != nullptr && display()->isVisible(); }));
    uitest::processEvents();
    CDlgAlmDisp* w = display();
    ASSERT_NE(w->screen(), nullptr);
    const QRect area = w->screen()->availableGeometry();
    const QRect r = w->frameGeometry();
    ASSERT_GT(r.width(), frame().frameGeometry().width());
    EXPECT_GE(r.left(), area.left()) << r.left();
    EXPECT_GE(r.top(), area.top()) << r.top();
    if (r.width() <= area.width())
        EXPECT_LE(r.right(), area.right());
    if (r.height() <= area.height())
        EXPECT_LE(r.bottom(), area.bottom());
    // The right edge stays on the main window's where the screen allows.
    if (frame().frameGeometry().right() - r.width() + 1 >= area.left())
        EXPECT_EQ(r.right(), frame().frameGeometry().right());
}

TEST_F(AlarmDisplayProgram, CommandTogglesEscapeHidesAndTheHiddenWindowIsDestroyed) {
    ASSERT_TRUE(frame().ExecuteCommand(32882));   // on at start: off, no window
    EXPECT_EQ(frame().m_bAlarmDisplayEnabled, 0);
    services->Plc().SetAlarmBit(3, 1, true, 0);
    uitest::processEvents();
    EXPECT_EQ(displays(), 0);
    ASSERT_TRUE(frame().ExecuteCommand(32882));   // on: a window with today's lines
    QPointer<CDlgAlmDisp> w = display();
    ASSERT_TRUE(w);
    EXPECT_EQ(lines(w), fileLines());
    w->OnCancel();   // Escape
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(display(), w.data());
    services->Plc().SetAlarmBit(3, 1, false, 0);
    waitFor([&] { return w->LineCount() == 2; });
    EXPECT_EQ(w->LineCount(), 2);   // lines keep arriving in the hidden list
    EXPECT_FALSE(w->isVisible());
    ASSERT_TRUE(frame().ExecuteCommand(32882));
    uitest::processEvents();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(frame().m_pAlarmDisplay, nullptr);
}

TEST_F(AlarmDisplayProgram, LinesFromAnotherThreadShownOnceInOrderWhileTheWindowOpens) {
    ASSERT_TRUE(frame().ExecuteCommand(32882));   // off
    std::atomic<bool> done{false};
    plant::CLog* log = services->AlarmLog();
    std::thread writer([&] {
        for (int i = 0; i < 60; ++i)
            log->WriteStatusEvent(4, 1, i % 2 == 0, 0);
        done = true;
    });
    // The window opens while the thread writes.
    ASSERT_TRUE(frame().ExecuteCommand(32882));
    writer.join();
    CDlgAlmDisp* w = display();
    ASSERT_NE(w, nullptr);
    waitFor([&] { return w->LineCount() == 60; });
    EXPECT_EQ(lines(w), fileLines());
    EXPECT_EQ(w->LineCount(), 60);
}

TEST_F(AlarmDisplayProgram, OkClosesAndTheNextRaisedEventOpensItAgain) {
    services->Plc().SetAlarmBit(2, 1, true, 0);
    ASSERT_TRUE(waitFor([&] { return display() != nullptr; }));
    QPointer<CDlgAlmDisp> w = display();
    w->OnOK();
    uitest::processEvents();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(frame().m_pAlarmDisplay, nullptr);
    services->Plc().SetAlarmBit(2, 2, true, 0);
    ASSERT_TRUE(waitFor([&] { return display() != nullptr; }));
    EXPECT_EQ(display()->LineCount(), 2);
}

TEST_F(AlarmDisplayProgram, DiskWarningTakesNewTextAndRecoveryClosesIt) {
    frame().ShowDiskErrorMessage(" Free space of Drive /a is fewer than 10% of total capacity.");
    QPointer<alarms::CDiskErrorMsgDlg> w = qobject_cast<alarms::CDiskErrorMsgDlg*>(frame().m_pDiskErrorMsg.data());
    ASSERT_TRUE(w);
    w->move(0, 0);
    frame().ShowDiskErrorMessage(" Free space of Drive /b is fewer than 10% of total capacity.");
    EXPECT_EQ(frame().m_pDiskErrorMsg.data(), w.data());
    EXPECT_EQ(w->MessageText(), " Free space of Drive /b is fewer than 10% of total capacity.");
    EXPECT_LE(std::abs(w->frameGeometry().center().x() - frame().frameGeometry().center().x()), 2);
    if (const char* out = std::getenv("CORVANE_SCREENSHOTS"); out && *out)
        EXPECT_TRUE(uitest::grabToPng(w, std::string(out) + "/disk-error-257.png"));
    frame().CloseDiskErrorMessage();
    uitest::processEvents();
    EXPECT_TRUE(w.isNull());
    frame().CloseDiskErrorMessage();   // none shown: nothing
    // OK closes a warning; the next one is a new window.
    frame().ShowDiskErrorMessage("x");
    w = qobject_cast<alarms::CDiskErrorMsgDlg*>(frame().m_pDiskErrorMsg.data());
    ASSERT_TRUE(w);
    w->OnOK();
    uitest::processEvents();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(frame().m_pDiskErrorMsg, nullptr);
}

}  // namespace

namespace {

// The file system's own answer, made up: every data folder of the shipped
// settings lies on one file system whose statvfs says `free` blocks of 1,000
// are free, `available` of them to a program without the superuser's rights.
class FileSystemAnswer final : public mf::DiskSpaceHost {
public:
    unsigned long free = 0, available = 0;
    plat::FreeSpace Query(const std::string&) override {
        struct statvfs vs {};
        vs.f_frsize = 4096;
        vs.f_bsize = 4096;
        vs.f_blocks = 1000;
        vs.f_bfree = free;
        vs.f_bavail = available;
        return plat::FreeSpaceOf(vs);
    }
    void ShowWarning(const std::string&) override {}
    void CloseWarning() override {}
};

class DiskCheckProgram : public testsupport::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(useShippedFolder("diskcheck"));
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir));
        program->Frame()->SetDiskSpaceHost(&answer);
    }
    void TearDown() override {
        program->Frame()->SetDiskSpaceHost(nullptr);
        ProgramFixture::TearDown();
    }
    FileSystemAnswer answer;
};

// Free space counts the blocks kept for the superuser: at exactly a tenth
// free the program's check shows no warning, however few of them an
// ordinary program may use; below a tenth it warns.
TEST_F(DiskCheckProgram, TheTenthCountsEveryFreeBlock) {
    struct Case {
        unsigned long free, available;
        bool warned;
    } cases[] = {{100, 50, false}, {100, 0, false}, {99, 99, true}, {99, 0, true}, {500, 50, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.free) + " free, " + std::to_string(c.available) + " available");
        answer.free = c.free;
        answer.available = c.available;
        program->Frame()->CheckDiskSpace();
        uitest::processEvents();
        EXPECT_EQ(program->Frame()->m_pDiskErrorMsg != nullptr, c.warned);
    }
}

}  // namespace
