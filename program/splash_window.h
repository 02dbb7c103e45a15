#pragma once
// The splash window: a picture shown over the main window for two seconds
// while the program starts, unless the command line turned it off. Any key or
// mouse-button press closes it early and does nothing else.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform/ui/messages.h"

class CSplashWnd : public QWidget, public plat::ui::MessageTarget {
    Q_OBJECT
public:
    // The enable switch (off until start-up sets it from the command line).
    static void EnableSplash(bool enable);
    static bool SplashEnabled();
    // Shows the splash over `parent` when enabled and none exists yet.
    static void ShowSplash(QWidget* parent);
    // The one splash window, or null.
    static CSplashWnd* Current();
    // The picture (bitmap 371).
    static QImage DefaultBitmap();

    ~CSplashWnd() override;
    // Hides the splash for good; the object deletes itself once no window
    // it owns is left.
    void HideSplashWindow();

protected:
    void paintEvent(QPaintEvent*) override;
    void OnTimer(plat::ui::UINT id) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit CSplashWnd(QWidget* parent, QImage bitmap);
    QImage bitmap_;
    bool hidden_ = false;
    // Windows that had the splash as their owner when it was hidden.
    int ownedWindows_ = 0;
};
