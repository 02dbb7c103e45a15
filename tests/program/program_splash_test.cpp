// The splash window of the real start: hidden, it leaves every window it
// owned open.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>

#include "mainframe/main_frame.h"
#include "platform/core/clock.h"
#include "platform/ui/messages.h"
#include "program/splash_window.h"
#include "tests/support/program_fixture.h"
#include "tests/support/ui_test_util.h"

namespace {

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
