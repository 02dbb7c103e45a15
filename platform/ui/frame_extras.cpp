#include "platform/ui/frame_extras.h"

#include <QAction>
#include <QEvent>
#include <QKeySequence>
#include <QLayout>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <algorithm>
#include <set>
#include <vector>

#include "platform/core/registry_profile.h"
#include "platform/ui/frame.h"

namespace plat::ui {

namespace {

constexpr const char* kDestroying = "plat_destroying";

// Watches a child frame (its close requests) and its MDI frame (its state).
class FrameWatch : public QObject {
public:
    explicit FrameWatch(ChildFrame* f) : QObject(f), frame_(f) {
        setObjectName(QStringLiteral("plat_frame_watch"));
        f->installEventFilter(this);
        attach();
    }
    static FrameWatch* of(ChildFrame* f) {
        if (!f)
            return nullptr;
        if (auto* w = f->findChild<FrameWatch*>(QStringLiteral("plat_frame_watch"), Qt::FindDirectChildrenOnly))
            return w;
        return new FrameWatch(f);
    }
    static const FrameWatch* find(const ChildFrame* f) {
        return f ? f->findChild<FrameWatch*>(QStringLiteral("plat_frame_watch"), Qt::FindDirectChildrenOnly)
                 : nullptr;
    }

    std::function<bool()> onClose;
    std::function<void()> onRestore;
    bool closeEnabled = true;

    void applyCloseState() {
        attach();
        if (!sub_)
            return;
        for (QAction* a : sub_->systemMenu() ? sub_->systemMenu()->actions() : QList<QAction*>{})
            if (a->shortcut() == QKeySequence(QKeySequence::Close) || a->text().contains(QLatin1String("Close")))
                a->setEnabled(closeEnabled);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == frame_ && e->type() == QEvent::ParentChange) {
            attach();
            applyCloseState();
        }
        if (watched == frame_ && e->type() == QEvent::Close) {
            if (frame_->property(kDestroying).toBool())
                return false;
            if (!closeEnabled || (onClose && !onClose())) {
                e->ignore();
                return true;
            }
        }
        return false;
    }

private:
    void attach() {
        auto* sub = qobject_cast<QMdiSubWindow*>(frame_->parentWidget());
        if (!sub || sub == sub_)
            return;
        sub_ = sub;
        connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
            const Qt::WindowStates sized = Qt::WindowMinimized | Qt::WindowMaximized;
            if ((before & sized) && !(now & sized) && onRestore) {
                auto fn = onRestore;
                fn();
            }
        });
    }

    ChildFrame* frame_;
    QPointer<QMdiSubWindow> sub_;
};

// A sub-window draws its caption from the style options it took at the first
// resize of a burst and only takes them afresh at a paint after the burst
// (its resize timer) ended, without repainting then. A burst begun while the
// caption was away thus leaves the given-back caption drawn bare - no title,
// no buttons - until something repaints it. This repaints it when the burst
// ends.
class CaptionRepaint : public QObject {
public:
    explicit CaptionRepaint(QMdiSubWindow* sub) : QObject(sub), sub_(sub) {
        setObjectName(QStringLiteral("plat_caption_repaint"));
        sub->installEventFilter(this);
    }
    static void watch(QMdiSubWindow* sub) {
        if (!sub->findChild<CaptionRepaint*>(QStringLiteral("plat_caption_repaint"), Qt::FindDirectChildrenOnly))
            new CaptionRepaint(sub);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // The update is painted after the timer event has ended the burst.
        if (watched == sub_ && e->type() == QEvent::Timer && !sub_->windowFlags().testFlag(Qt::FramelessWindowHint))
            sub_->update();
        return false;
    }

private:
    QMdiSubWindow* sub_;
};

QToolBar* barOf(const FrameBase& frame, int barId) {
    if (ToolBar* t = frame.FindToolBar(barId))
        return t->Bar();
    if (DialogBar* d = frame.FindDialogBar(barId))
        return d->Bar();
    return nullptr;
}

}  // namespace

void SetCloseHandler(ChildFrame* frame, std::function<bool()> onClose) {
    if (FrameWatch* w = FrameWatch::of(frame))
        w->onClose = std::move(onClose);
}

void SetRestoreHandler(ChildFrame* frame, std::function<void()> onRestore) {
    if (FrameWatch* w = FrameWatch::of(frame))
        w->onRestore = std::move(onRestore);
}

void EnableSystemClose(ChildFrame* frame, bool enable) {
    if (FrameWatch* w = FrameWatch::of(frame)) {
        w->closeEnabled = enable;
        w->applyCloseState();
    }
}

bool IsSystemCloseEnabled(const ChildFrame* frame) {
    const FrameWatch* w = FrameWatch::find(frame);
    return !w || w->closeEnabled;
}

void SetCaptionless(ChildFrame* frame, bool captionless) {
    QMdiSubWindow* sub = frame ? frame->SubWindow() : nullptr;
    if (!sub || IsCaptionless(frame) == captionless)
        return;
    const QRect place = sub->geometry();
    const bool visible = sub->isVisible();
    sub->setWindowFlag(Qt::FramelessWindowHint, captionless);
    sub->setGeometry(place);
    if (visible)
        sub->show();
    if (!captionless) {
        CaptionRepaint::watch(sub);
        sub->update();
    }
}

bool IsCaptionless(const ChildFrame* frame) {
    const QMdiSubWindow* sub = frame ? frame->SubWindow() : nullptr;
    return sub && sub->windowFlags().testFlag(Qt::FramelessWindowHint);
}

bool RequestClose(ChildFrame* frame) {
    if (!frame)
        return false;
    if (QMdiSubWindow* sub = frame->SubWindow())
        return sub->close();
    return frame->close();
}

bool EnableBarDocking(FrameBase& frame, int barId, Qt::ToolBarAreas areas) {
    QToolBar* bar = barOf(frame, barId);
    if (!bar)
        return false;
    bar->setAllowedAreas(areas);
    bar->setMovable(true);
    bar->setFloatable(true);
    return true;
}

bool DockControlBar(FrameBase& frame, int barId, Qt::ToolBarArea side) {
    QToolBar* bar = barOf(frame, barId);
    if (!bar)
        return false;
    const bool visible = !bar->isHidden();
    frame.addToolBar(side, bar);  // moves it; keeps its visibility
    bar->setVisible(visible);
    return true;
}

Qt::ToolBarArea BarDockSide(const FrameBase& frame, int barId) {
    QToolBar* bar = barOf(frame, barId);
    return bar ? frame.toolBarArea(bar) : Qt::NoToolBarArea;
}

namespace {

constexpr const char* kRowsWatched = "plat_rows_watched";

// Lays the frame's horizontal bars out in rows: a bar that would run past
// the frame's right edge starts a new row. Done again when the frame is
// resized and when a bar is shown or hidden.
class BarRows : public QObject {
public:
    explicit BarRows(QMainWindow* frame) : QObject(frame), frame_(frame) {
        setObjectName(QStringLiteral("plat_bar_rows"));
        frame->installEventFilter(this);
        watchBars();
    }

    void arrange() {
        pending_ = false;
        watchBars();
        // The bars' places give their order in the rows: bring them up to date.
        if (QLayout* l = frame_->layout())
            l->activate();
        const int width = frame_->width();
        for (Qt::ToolBarArea area : {Qt::TopToolBarArea, Qt::BottomToolBarArea}) {
            std::vector<QToolBar*> all, shown;
            for (QToolBar* b : frame_->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
                if (b->isFloating() || frame_->toolBarArea(b) != area)
                    continue;
                all.push_back(b);
                if (!b->isHidden())
                    shown.push_back(b);
            }
            std::stable_sort(shown.begin(), shown.end(), [](const QToolBar* a, const QToolBar* b) {
                return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
            });
            std::set<QToolBar*> rowStarts;
            int used = 0;
            for (std::size_t i = 0; i < shown.size(); ++i) {
                const int w = shown[i]->sizeHint().width();
                if (i > 0 && used + w > width) {
                    rowStarts.insert(shown[i]);
                    used = 0;
                }
                used += w;
            }
            // A hidden bar starts no row: its neighbours decide.
            for (QToolBar* b : all) {
                const bool starts = rowStarts.count(b) != 0;
                if (frame_->toolBarBreak(b) == starts)
                    continue;
                if (starts)
                    frame_->insertToolBarBreak(b);
                else
                    frame_->removeToolBarBreak(b);
            }
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == frame_ && e->type() == QEvent::Resize)
            arrange();
        else if (watched == frame_ && e->type() == QEvent::Show)
            schedule();
        return false;
    }

private:
    // After the event that showed or hid a bar: the layout has its say first.
    void schedule() {
        if (pending_)
            return;
        pending_ = true;
        QMetaObject::invokeMethod(this, [this] { arrange(); }, Qt::QueuedConnection);
    }
    void watchBars() {
        for (QToolBar* b : frame_->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
            if (b->property(kRowsWatched).toBool())
                continue;
            b->setProperty(kRowsWatched, true);
            connect(b, &QToolBar::visibilityChanged, this, [this] { schedule(); });
        }
    }

    QMainWindow* frame_;
    bool pending_ = false;
};

}  // namespace

void KeepBarsInRows(FrameBase& frame) {
    if (frame.findChild<QObject*>(QStringLiteral("plat_bar_rows"), Qt::FindDirectChildrenOnly))
        return;
    (new BarRows(&frame))->arrange();
}

namespace {
constexpr int kLayoutVersion = 1;
}

void SaveBarLayout(const FrameBase& frame, plat::RegistryProfile& profile, const std::string& section,
                   const std::string& key) {
    const QByteArray state = frame.saveState(kLayoutVersion);
    profile.writeBinary(section, key, std::vector<std::uint8_t>(state.begin(), state.end()));
}

bool LoadBarLayout(FrameBase& frame, const plat::RegistryProfile& profile, const std::string& section,
                   const std::string& key) {
    const auto bytes = profile.getBinary(section, key);
    if (!bytes || bytes->empty())
        return false;
    // Qt checks the layout it reads: a damaged value is refused as a whole.
    const QByteArray state(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
    return frame.restoreState(state, kLayoutVersion);
}

}  // namespace plat::ui
