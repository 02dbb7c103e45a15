/*
 * Builds a menu bar and a tool bar from tables as direct children of a dialog and sends both
 * through one path: a triggered action calls Notify on the dialog with its command id, then the
 * enabling rule is applied to the bars again. The id travels as a dynamic property on the QAction,
 * where the rule and the lookups read it back. The dialog's controls must exist before
 * AddDialogBars runs, since it shifts only those it finds then.
 */
#include "platform/ui/dialog_bars.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>

#include "platform/ui/dialog.h"
#include "platform/ui/tool_pictures.h"

namespace plat::ui {

namespace {

constexpr const char* kIdProperty = "platCommandId";

QString menuText(const std::string& s) { return QString::fromStdString(s).replace('\t', "\t"); }

// The guarded pointer is tested again after Notify because a handler may delete the dialog, and
// the follow-up would then reach into a freed object.
QAction* commandAction(QObject* parent, const std::string& text, int id, Dialog& dlg,
                       std::function<void()> afterwards) {
    auto* a = new QAction(menuText(text), parent);
    a->setProperty(kIdProperty, id);
    QPointer<Dialog> target(&dlg);
    QObject::connect(a, &QAction::triggered, &dlg, [target, id, afterwards] {
        if (!target) return;
        target->Notify(id, Notification::Clicked);
        if (target && afterwards) afterwards();
    });
    return a;
}

QAction* findIn(const QList<QAction*>& actions, int id) {
    for (QAction* a : actions) {
        // A missing property converts to 0, so without isValid a search for id 0 would return a
        // separator or a submenu title.
        if (a->property(kIdProperty).isValid() && a->property(kIdProperty).toInt() == id) return a;
        if (QMenu* m = a->menu())
            if (QAction* f = findIn(m->actions(), id)) return f;
    }
    return nullptr;
}

// Separators and submenu titles keep their state, as only actions with a stored id are ruled on;
// an empty rule enables those.
void applyRule(const QList<QAction*>& actions, const std::function<bool(int)>& enabled) {
    for (QAction* a : actions) {
        if (QMenu* m = a->menu()) {
            applyRule(m->actions(), enabled);
            continue;
        }
        const QVariant id = a->property(kIdProperty);
        if (id.isValid()) a->setEnabled(!enabled || enabled(id.toInt()));
    }
}

}  // namespace

DialogBars AddDialogBars(Dialog& dlg, const std::vector<MenuItem>& menu, const std::vector<ToolButton>& tools,
                         std::function<bool(int id)> enabled) {
    DialogBars bars;
    bars.enabled = std::move(enabled);
    // The rule is shared by value with the actions' follow-up.
    auto rule = bars.enabled;
    // Looks the bars up at call time because neither exists yet when this closure is made. It
    // holds its own copy of the rule, so changing enabled in the returned struct later affects
    // UpdateDialogBars only.
    auto refresh = [rule, &dlg]() {
        for (QMenuBar* mb : dlg.findChildren<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) applyRule(mb->actions(), rule);
        for (QToolBar* tb : dlg.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) applyRule(tb->actions(), rule);
    };
    // Taken before the menu bar is created, so the bar is not moved down with the controls.
    const QList<QWidget*> controls = dlg.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (!menu.empty()) {
        auto* mb = new QMenuBar(&dlg);
        for (const MenuItem& top : menu) {
            if (top.popup.empty()) {
                mb->addAction(commandAction(mb, top.text, top.id, dlg, refresh));
                continue;
            }
            QMenu* m = mb->addMenu(menuText(top.text));
            for (const MenuItem& it : top.popup) {
                if (it.id == 0 && it.popup.empty()) m->addSeparator();
                else m->addAction(commandAction(m, it.text, it.id, dlg, refresh));
            }
            QObject::connect(m, &QMenu::aboutToShow, &dlg, [m, rule] { applyRule(m->actions(), rule); });
        }
        const int h = mb->sizeHint().height();
        mb->setGeometry(0, 0, dlg.width(), h);
        for (QWidget* w : controls) w->move(w->x(), w->y() + h);
        const QSize grown(dlg.width(), dlg.height() + h);
        // Equal limits mean a fixed size, which would clamp a plain resize. With h = 20, a 300 x
        // 200 dialog becomes 300 x 220 and a control at y = 10 moves to 30.
        if (dlg.minimumSize() == dlg.maximumSize()) dlg.setFixedSize(grown);
        else dlg.resize(grown);
        mb->show();
        bars.menu = mb;
    }
    if (!tools.empty()) {
        auto* tb = new QToolBar(&dlg);
        tb->setMovable(false);
        tb->setFloatable(false);
        tb->setIconSize(QSize(16, 15));  // the size of the bars' button pictures
        for (const ToolButton& b : tools) {
            if (b.style & tbs::Separator) {
                tb->addSeparator();
                continue;
            }
            QAction* a = commandAction(tb, b.text, b.id, dlg, refresh);
            a->setProperty("commandId", b.id);
            tb->addAction(a);
        }
        ApplyToolPictures(tb);
        const int top = bars.menu ? bars.menu->height() : 0;
        tb->setGeometry(0, top, dlg.width(), tb->sizeHint().height());
        tb->show();
        bars.tools = tb;
    }
    UpdateDialogBars(bars);
    return bars;
}

void UpdateDialogBars(const DialogBars& bars) {
    if (bars.menu) applyRule(bars.menu->actions(), bars.enabled);
    if (bars.tools) applyRule(bars.tools->actions(), bars.enabled);
}

QAction* DialogMenuAction(const DialogBars& bars, int id) { return bars.menu ? findIn(bars.menu->actions(), id) : nullptr; }
QAction* DialogToolAction(const DialogBars& bars, int id) { return bars.tools ? findIn(bars.tools->actions(), id) : nullptr; }

}  // namespace plat::ui
