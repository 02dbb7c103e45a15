// The splash window of the real start: made with the main window, before
// the main window has its place and size, it stands centred over the main
// window once that is shown; hidden, it leaves every window it owned open.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <cstdlib>

#include "mainframe/main_frame.h"
#include "platform/core/clock.h"
#include "platform/ui/messages.h"
#include "program/splash_window.h"
#include "tests/support/program_fixture.h"
#include "tests/support/ui_test_util.h"

namespace {

// The same centre, give or take the frame margins this platform adds to
// every window, the frameless splash too.
bool sameCentre(const QRect& a, const QRect& b) {
    return std::abs(a.center().x() - b.center().x()) <= 2 && std::abs(a.center().y() - b.center().y()) <= 2;
}

class SplashProgram : public testsupport::ProgramFixture {
protected:
    void SetUp() override {
        // The splash's two seconds pass only when the test says so.
        plat::setClock(&clock);
        CSplashWnd::EnableSplash(true);
        ASSERT_NO_FATAL_FAILURE(startProgram("splash", 900, 560));
    }
    void TearDown() override {
        if (CSplashWnd* s = CSplashWnd::Current())
            s->HideSplashWindow();
        CSplashWnd::EnableSplash(false);
        uitest::processEvents();
        ProgramFixture::TearDown();
        plat::setClock(nullptr);
    }
    plat::ManualClock clock;
};

TEST_F(SplashProgram, StandsCentredOverTheShownMainWindow) {
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    uitest::processEvents();
    ASSERT_EQ(CSplashWnd::Current(), splash);
    const QRect main = program->Frame()->frameGeometry();
    EXPECT_TRUE(sameCentre(splash->frameGeometry(), main))
        << "splash at " << splash->x() << "," << splash->y() << ", main window " << main.x() << "," << main.y() << " "
        << main.width() << "x" << main.height();
    // It follows the main window while it is up.
    program->Frame()->resize(700, 500);
    uitest::processEvents();
    EXPECT_TRUE(sameCentre(splash->frameGeometry(), program->Frame()->frameGeometry()));
    // Its two seconds over, it goes.
    clock.advance(2000);
    plat::ui::FireDueTimers();
    uitest::processEvents();
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

TEST_F(SplashProgram, HiddenItLeavesAWindowItOwnedOpen) {
    QPointer<CSplashWnd> splash = CSplashWnd::Current();
    ASSERT_FALSE(splash.isNull());
    auto* owned = new QDialog(splash.data());
    QPointer<QDialog> guard(owned);
    owned->show();
    splash->HideSplashWindow();
    uitest::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    ASSERT_FALSE(guard.isNull()) << "the dialog went with the splash";
    EXPECT_TRUE(owned->isVisible());
    delete owned;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull()) << "the hidden splash stays after its last window";
}

}  // namespace
