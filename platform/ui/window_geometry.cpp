#include "platform/ui/window_geometry.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <vector>

namespace plat::ui {

namespace {

// The window that carries `w` on screen: an MDI child's sub-window frame, else `w`.
QWidget* outer(QWidget* w) {
    if (!w)
        return nullptr;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()); sub && sub->widget() == w)
        return sub;
    return w;
}
const QWidget* outer(const QWidget* w) { return outer(const_cast<QWidget*>(w)); }

Rect toRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// Extra width and height of the caption and borders around the client area.
QSize frameExtra(const QWidget* w) {
    if (!w->isWindow())
        return {0, 0};
    const QRect f = w->frameGeometry();
    const QRect g = w->geometry();
    return {std::max(0, f.width() - g.width()), std::max(0, f.height() - g.height())};
}

}  // namespace

Rect GetWindowRect(const QWidget* w) {
    w = outer(w);
    if (!w)
        return {};
    return toRect(w->isWindow() ? w->frameGeometry() : w->geometry());
}

Rect GetClientRect(const QWidget* w) {
    if (!w)
        return {};
    return {0, 0, w->width(), w->height()};
}

Rect GetWorkArea(const QWidget* w) {
    QScreen* s = w ? w->screen() : nullptr;
    if (!s)
        s = QGuiApplication::primaryScreen();
    if (!s)
        return {0, 0, 1024, 768};
    return toRect(s->availableGeometry());
}

Point ClientToScreen(const QWidget* w, Point p) {
    if (!w)
        return p;
    const QPoint g = w->mapToGlobal(QPoint(p.x, p.y));
    return {g.x(), g.y()};
}

Point ScreenToClient(const QWidget* w, Point p) {
    if (!w)
        return p;
    const QPoint l = w->mapFromGlobal(QPoint(p.x, p.y));
    return {l.x(), l.y()};
}

namespace {

// A top-level window that has not been shown yet has no caption and borders:
// its outer size grows by them when it first shows. Placing done before then
// is done again at that moment (size first, then the moves in their order),
// so a dialog may size and centre itself in OnInitDialog.
class FirstShow : public QObject {
public:
    explicit FirstShow(QWidget* w) : QObject(w), w_(w) {
        setObjectName(QStringLiteral("plat_first_show"));
        w->installEventFilter(this);
    }
    static bool pending(const QWidget* w) { return w->isWindow() && !w->testAttribute(Qt::WA_WState_Created); }
    static FirstShow* of(QWidget* w) {
        if (auto* f = w->findChild<FirstShow*>(QStringLiteral("plat_first_show"), Qt::FindDirectChildrenOnly))
            return f;
        return new FirstShow(w);
    }

    std::function<void()> minSize;
    std::function<void()> size;
    std::vector<std::function<void()>> moves;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == w_ && e->type() == QEvent::Show) {
            w_->removeEventFilter(this);
            if (minSize)
                minSize();
            if (size)
                size();
            for (const auto& m : moves)
                m();
            deleteLater();
        }
        return false;
    }

private:
    QWidget* w_;
};

void recordSize(QWidget* w, std::function<void()> fn) {
    if (FirstShow::pending(w))
        FirstShow::of(w)->size = std::move(fn);
}

// `absolute`: the move sets the position outright, so earlier moves no longer matter.
void recordMove(QWidget* w, std::function<void()> fn, bool absolute) {
    if (!FirstShow::pending(w))
        return;
    FirstShow* f = FirstShow::of(w);
    if (absolute)
        f->moves.clear();
    f->moves.push_back(std::move(fn));
}

void doSetWindowSize(QWidget* w, int cx, int cy) {
    const QSize extra = frameExtra(w);
    w->resize(std::max(0, cx - extra.width()), std::max(0, cy - extra.height()));
}

void doSetClientSize(QWidget* w, QWidget* o, int cx, int cy) {
    if (o != w) {
        // An MDI child: grow its frame by the same amount as the client.
        const QSize extra = o->size() - w->size();
        o->resize(std::max(0, cx) + extra.width(), std::max(0, cy) + extra.height());
        return;
    }
    w->resize(std::max(0, cx), std::max(0, cy));
}

// Moves the outer top-left corner of `w` to x, y. A top-level window is kept
// on the work area of the screen it lands on as far as it fits (one larger
// than the area keeps its left and top edges on it), so no window the
// program places opens with its caption or first columns off the screen. A
// child window moves as asked.
void placeAt(QWidget* w, int x, int y) {
    if (w->isWindow()) {
        const Rect self = GetWindowRect(w);
        QScreen* s = QGuiApplication::screenAt(QPoint(x + self.Width() / 2, y + self.Height() / 2));
        if (!s)
            s = QGuiApplication::screenAt(QPoint(x, y));
        if (!s)
            s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        if (s) {
            const Rect work = toRect(s->availableGeometry());
            x = std::max(work.left, std::min(x, work.right - self.Width()));
            y = std::max(work.top, std::min(y, work.bottom - self.Height()));
        }
    }
    w->move(x, y);
}

void doCentre(QWidget* w, const QWidget* over) {
    const Rect self = GetWindowRect(w);
    Rect area;
    const Rect work = GetWorkArea(over && over->isVisible() ? over : w);
    if (over && over->isVisible()) {
        area = GetWindowRect(over);
        if (!over->isWindow()) {
            // A child window: its rectangle in screen pixels.
            const QPoint tl = over->parentWidget() ? over->parentWidget()->mapToGlobal(QPoint(area.left, area.top))
                                                   : QPoint(area.left, area.top);
            area = {tl.x(), tl.y(), tl.x() + area.Width(), tl.y() + area.Height()};
        }
    } else {
        area = work;
    }
    int x = area.left + (area.Width() - self.Width()) / 2;
    int y = area.top + (area.Height() - self.Height()) / 2;
    if (w->isWindow()) {
        // Keep the window on the work area as far as it fits.
        x = std::max(work.left, std::min(x, work.right - self.Width()));
        y = std::max(work.top, std::min(y, work.bottom - self.Height()));
    } else if (QWidget* p = w->parentWidget()) {
        const QPoint local = p->mapFromGlobal(QPoint(x, y));
        x = local.x();
        y = local.y();
    }
    w->move(x, y);
}

void doAlignRight(QWidget* w, const QWidget* edge) {
    const Rect self = GetWindowRect(w);
    const Rect e = GetWindowRect(edge);
    placeAt(w, e.right - self.Width(), self.top);
}

}  // namespace

void MoveWindow(QWidget* w, const Rect& r) {
    w = outer(w);
    if (!w)
        return;
    if (!w->isWindow()) {
        w->setGeometry(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
        return;
    }
    // A top-level window moves by its outer corner, once it has its size
    // (so that keeping it on the screen sees the size it will have).
    SetWindowSize(w, r.Width(), r.Height());
    MoveWindowTo(w, r.left, r.top);
}

void MoveWindowTo(QWidget* w, int x, int y) {
    w = outer(w);
    if (!w)
        return;
    placeAt(w, x, y);
    recordMove(w, [w, x, y] { placeAt(w, x, y); }, true);
}

void OffsetWindow(QWidget* w, int dx, int dy) {
    w = outer(w);
    if (!w)
        return;
    placeAt(w, w->pos().x() + dx, w->pos().y() + dy);
    recordMove(w, [w, dx, dy] { placeAt(w, w->pos().x() + dx, w->pos().y() + dy); }, false);
}

void SetClientSize(QWidget* w, int cx, int cy) {
    if (!w)
        return;
    QWidget* o = outer(w);
    doSetClientSize(w, o, cx, cy);
    recordSize(o, [w, o, cx, cy] { doSetClientSize(w, o, cx, cy); });
}

void SetWindowSize(QWidget* w, int cx, int cy) {
    w = outer(w);
    if (!w)
        return;
    doSetWindowSize(w, cx, cy);
    recordSize(w, [w, cx, cy] { doSetWindowSize(w, cx, cy); });
}

void CenterWindow(QWidget* w, const QWidget* over) {
    w = outer(w);
    if (!w)
        return;
    over = outer(over);
    doCentre(w, over);
    QPointer<QWidget> o(const_cast<QWidget*>(over));
    recordMove(w, [w, o] { doCentre(w, o.data()); }, true);
}

void AlignRightEdge(QWidget* w, const QWidget* edge) {
    w = outer(w);
    edge = outer(edge);
    if (!w || !edge)
        return;
    doAlignRight(w, edge);
    QPointer<QWidget> e(const_cast<QWidget*>(edge));
    recordMove(w, [w, e] {
        if (e)
            doAlignRight(w, e.data());
    }, true);
}

void SetTopMost(QWidget* w, bool topMost) {
    if (!w)
        return;
    QWidget* win = w->window();
    if (bool(win->windowFlags() & Qt::WindowStaysOnTopHint) == topMost) {
        if (topMost && win->isVisible())
            win->raise();
        return;
    }
    const bool visible = win->isVisible();
    const QPoint pos = win->pos();
    win->setWindowFlag(Qt::WindowStaysOnTopHint, topMost);  // hides a shown window
    if (visible) {
        win->move(pos);
        win->show();
        win->raise();
    }
}

bool IsTopMost(const QWidget* w) {
    return w && (w->window()->windowFlags() & Qt::WindowStaysOnTopHint);
}

void SetForegroundWindow(QWidget* w) {
    w = outer(w);
    if (!w)
        return;
    if (w->isHidden())
        w->show();
    if (w->isMinimized())
        w->showNormal();
    w->raise();
    w->activateWindow();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w); sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
}

void SetMinTrackSize(QWidget* w, int cx, int cy) {
    w = outer(w);
    if (!w)
        return;
    auto apply = [w, cx, cy] {
        const QSize extra = frameExtra(w);
        w->setMinimumSize(std::max(0, cx - extra.width()), std::max(0, cy - extra.height()));
    };
    apply();
    if (FirstShow::pending(w))
        FirstShow::of(w)->minSize = apply;
}

Size GetMinTrackSize(const QWidget* w) {
    w = outer(w);
    if (!w)
        return {};
    const QSize extra = frameExtra(w);
    const QSize m = w->minimumSize();
    if (m.isNull())
        return {};
    return {m.width() + extra.width(), m.height() + extra.height()};
}

}  // namespace plat::ui
