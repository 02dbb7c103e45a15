#include "program/splash_window.h"

#include <QApplication>
#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include "mainframe/message_windows.h"

namespace {
bool g_enabled = false;
QPointer<CSplashWnd> g_current;
constexpr unsigned kSplashTimer = 1;
constexpr unsigned kSplashMs = 2000;
}  // namespace

void CSplashWnd::EnableSplash(bool enable) { g_enabled = enable; }
bool CSplashWnd::SplashEnabled() { return g_enabled; }
CSplashWnd* CSplashWnd::Current() { return g_current.data(); }

QImage CSplashWnd::DefaultBitmap() {
    // 524 x 300, drawn here rather than shipped as a file.
    QImage img(524, 300, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 300);
    g.setColorAt(0, QColor(16, 40, 88));
    g.setColorAt(1, QColor(60, 120, 180));
    p.fillRect(img.rect(), g);
    p.setPen(QColor(230, 240, 255));
    QFont big("DejaVu Sans", 30, QFont::Bold);
    p.setFont(big);
    p.drawText(QRect(0, 80, 524, 60), Qt::AlignCenter, "Corvane RGA");
    QFont small("DejaVu Sans", 11);
    p.setFont(small);
    p.drawText(QRect(0, 150, 524, 30), Qt::AlignCenter, "Residual gas analyser control system");
    p.drawText(QRect(0, 250, 524, 30), Qt::AlignCenter, "Starting...");
    return img;
}

void CSplashWnd::ShowSplash(QWidget* parent) {
    if (!g_enabled || g_current)
        return;
    QImage bmp = DefaultBitmap();
    if (bmp.isNull())
        return;  // a picture that could not be made: start without a splash, and without an error
    auto* w = new CSplashWnd(parent, std::move(bmp));
    g_current = w;
    w->show();
    w->update();
}

CSplashWnd::CSplashWnd(QWidget* parent, QImage bitmap)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), bitmap_(std::move(bitmap)) {
    setObjectName("CSplashWnd");
    resize(bitmap_.size());
    CentreOver(this, parent);
    SetTimer(kSplashTimer, kSplashMs);
    // The application's message pre-translation: presses close the splash.
    qApp->installEventFilter(this);
}

CSplashWnd::~CSplashWnd() {
    if (qApp)
        qApp->removeEventFilter(this);
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, bitmap_);
}

void CSplashWnd::OnTimer(plat::ui::UINT id) {
    if (id != kSplashTimer)
        return;
    KillTimer(kSplashTimer);
    HideSplashWindow();
}

void CSplashWnd::HideSplashWindow() {
    if (hidden_)
        return;
    hidden_ = true;
    qApp->removeEventFilter(this);
    KillTimer(kSplashTimer);
    QWidget* owner = parentWidget();
    hide();
    g_current = nullptr;
    // A window that took the splash as its owner (a box in its modal loop)
    // does not go with it: the splash object stays, hidden, until the last
    // such window is gone.
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || !w->isWindow())
            continue;
        ++ownedWindows_;
        connect(w, &QObject::destroyed, this, [this] {
            if (--ownedWindows_ == 0)
                deleteLater();
        });
    }
    if (ownedWindows_ == 0)
        deleteLater();
    if (owner)
        owner->repaint();
}

bool CSplashWnd::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        // Centred over the owner once it has its place and size (it is
        // shown, and maximised, after the splash came up).
        if (watched == parentWidget())
            CentreOver(this, parentWidget());
        return false;
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        if (auto* me = dynamic_cast<QMouseEvent*>(e);
            me && !(me->button() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)))
            return false;
        HideSplashWindow();
        return true;  // the press does nothing else
    default:
        return false;
    }
}
