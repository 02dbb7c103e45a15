/*
 * Resizes a window even when equal minimum and maximum sizes pin it: the limits are lifted, the
 * new size applied and the window pinned again, at once if visible, otherwise just after its first
 * show.
 */
#include "platform/ui/dialog_size.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/ui/window_geometry.h"

namespace plat::ui {

namespace {

// Fixes the size again once the window has shown and its first-show sizes
// have been applied.
class RefixOnShow final : public QObject {
public:
    // The window is also the parent, so the filter goes with it if no show ever comes.
    explicit RefixOnShow(QWidget* w) : QObject(w), w_(w) { w->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == w_ && e->type() == QEvent::Show) {
            w_->removeEventFilter(this);
            QPointer<QWidget> w = w_;
            // Deferred to the event loop so that the size is read after the show handling has
            // finished.
            QTimer::singleShot(0, w_, [w] {
                if (w) w->setFixedSize(w->size());
            });
            deleteLater();
        }
        return false;
    }

private:
    QWidget* w_;
};

}  // namespace

void SetDialogWindowSize(QWidget* dialog, int cx, int cy) {
    QWidget* w = dialog ? dialog->window() : nullptr;
    if (!w)
        return;
    const bool fixed = w->minimumSize() == w->maximumSize();
    if (fixed) {
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    SetWindowSize(w, cx, cy);
    if (!fixed)
        return;
    if (w->isVisible())
        w->setFixedSize(w->size());
    else
        new RefixOnShow(w);
}

}  // namespace plat::ui
