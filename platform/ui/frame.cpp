/*
 * Carries commands and notices from menus, tool bars, dialog bars and accelerator keys to the
 * targets that handle them, and keeps the look of those controls in step with the targets' rules.
 * Each source asks a router, whose CommandChain runs from the innermost target outwards;
 * QueryCommand works out a command's state and ExecuteCommand runs it only if that state is
 * enabled. Views draw into an off-screen canvas that is painted to the widget, and share a
 * Document that tells them of changes. ChildFrame holds a view inside an MDI sub-window, and
 * MainFrame swaps its menu bar to suit the active child. A timer refreshes the bars, while menus
 * are refreshed as they open. Widgets belong to Qt's parent tree, so teardown cuts callbacks
 * before those widgets are deleted.
 */
#include "platform/ui/frame.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

#include "platform/core/registry_profile.h"
#include "platform/ui/dc.h"
#include "platform/ui/string_table.h"
#include "platform/ui/tool_pictures.h"

namespace plat::ui {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The application's target, not owned here. While it is set, the frames' chains end with it.
CommandTarget* g_app = nullptr;

// The status prompt of a command: the string-table text up to its "\n".
QString statusPrompt(int id) {
    const std::string s = LoadString(id);
    // With no newline, find() returns npos and substr() takes the whole text. "Open a file\nOpen"
    // gives "Open a file".
    return qs(s.substr(0, s.find('\n')));
}

// The tool tip of a button: the text after the "\n"; a prompt with no tip
// of its own serves as the tip itself, so no button is left with only its
// short word.
QString toolTip(int id) {
    const std::string s = LoadString(id);
    const auto nl = s.find('\n');
    return nl == std::string::npos ? qs(s) : qs(s.substr(nl + 1));
}

// The string table's generation a bar's prompts were taken at.
constexpr const char* kPromptsGeneration = "promptsGeneration";

// Each button's status prompt and tool tip from the string table.
void applyPrompts(QToolBar* bar, const std::map<int, QAction*>& actions) {
    // The stamp lets ToolBar::UpdateButtons see cheaply whether the string table has changed since
    // these prompts were read.
    bar->setProperty(kPromptsGeneration, StringTableGeneration());
    for (const auto& [id, a] : actions) {
        a->setStatusTip(statusPrompt(id));
        // Text that ends in its newline gives an empty tip; the action then keeps the tip it
        // already has.
        if (const QString tip = toolTip(id); !tip.isEmpty())
            a->setToolTip(tip);
    }
}

void applyCmdUI(QAction* a, const CmdUI& ui) {
    a->setEnabled(ui.enabled);
    // A rule that ran without setting a check leaves the present mark alone, while a command with
    // no rule takes the value in ui. Any nonzero check value shows as checked, since an action has
    // only two states.
    if (a->isCheckable() && (ui.checkSet || !ui.handled))
        a->setChecked(ui.checked != 0);
    if (ui.textSet)
        a->setText(qs(ui.text));
    if (ui.visibleSet)
        a->setVisible(ui.visible);
}

// Widgets where plain typing must reach the text, not a command.
bool isTextInput(QWidget* w) {
    if (!w)
        return false;
    // A read-only line edit takes no typing, so plain keys may still act as commands there. The
    // same goes for a combo box without an edit field.
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return !e->isReadOnly();
    if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w))
        return true;
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->isEditable();
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// CommandTarget

bool CommandTarget::HasCommandHandler(int id) const {
    // Asks this target alone, not its chain. QueryCommand relies on it to enable commands that
    // have no update rule. Both ends of a range belong to it.
    if (commands_.count(id))
        return true;
    return std::any_of(ranges_.begin(), ranges_.end(), [id](const Range& r) { return id >= r.first && id <= r.last; });
}

bool CommandTarget::HasNotifyHandler(int id) const {
    // Handlers are keyed by id and code together; a handler for any code of this id is enough.
    for (const auto& [key, fn] : notifies_)
        if (key.first == id)
            return true;
    return false;
}

bool CommandTarget::RouteNotify(NotifyInfo& n) {
    // The first target in the chain with a handler for this exact id and code ends the search,
    // whatever the handler does with the notice.
    for (CommandTarget* t : CommandChain()) {
        if (!t)
            continue;
        auto it = t->notifies_.find({n.id, n.code});
        if (it != t->notifies_.end()) {
            // The handler runs from a copy, so it stays alive even if the call removes or replaces
            // its own entry in the map.
            auto fn = it->second;
            fn(n);
            return true;
        }
    }
    return false;
}

bool CommandTarget::RunCommand(int id) {
    // A handler for the exact id wins over a range that also covers it; among overlapping ranges
    // the first stored one wins.
    if (auto it = commands_.find(id); it != commands_.end()) {
        auto fn = it->second;
        fn();
        return true;
    }
    for (const auto& r : ranges_)
        if (id >= r.first && id <= r.last) {
            // Copied for the same reason as above: the call may change ranges_ while it runs.
            auto fn = r.fn;
            fn(id);
            return true;
        }
    return false;
}

bool CommandTarget::RunUpdate(CmdUI& ui) {
    // Fills ui from this target's own rule, with the same precedence as RunCommand: exact id
    // first, then the first matching range. False means that the caller should ask the next
    // target.
    if (auto it = updates_.find(ui.m_nID); it != updates_.end()) {
        it->second(ui);
        return true;
    }
    for (const auto& r : updateRanges_)
        if (ui.m_nID >= r.first && ui.m_nID <= r.last) {
            r.fn(ui);
            return true;
        }
    return false;
}

CmdUI CommandTarget::QueryCommand(int id) {
    CmdUI ui;
    ui.m_nID = id;
    const auto chain = CommandChain();
    // A lock held by any target in the chain counts, even if another target owns the rule. The
    // rule still runs, so a locked command keeps its check mark and text and only loses its
    // enabled state.
    const bool locked = std::any_of(chain.begin(), chain.end(), [id](CommandTarget* t) { return t && t->CommandLocked(id); });
    for (CommandTarget* t : chain)
        if (t && t->RunUpdate(ui)) {
            if (locked)
                ui.enabled = false;
            return ui;
        }
    if (locked) {
        ui.enabled = false;
        return ui;
    }
    // No rule: enabled exactly when someone handles the command.
    ui.enabled = std::any_of(chain.begin(), chain.end(), [id](CommandTarget* t) { return t && t->HasCommandHandler(id); });
    return ui;
}

bool CommandTarget::ExecuteCommand(int id) {
    // The state is worked out again at the moment of the call, so a button or menu item whose look
    // is out of date cannot run a command that has since been disabled.
    if (!QueryCommand(id).enabled)
        return false;
    // A rule may enable a command that no target handles; the loop then finds nothing and the
    // result is false.
    for (CommandTarget* t : CommandChain())
        if (t && t->RunCommand(id))
            return true;
    return false;
}

void SetAppCommandTarget(CommandTarget* app) { g_app = app; }
CommandTarget* AppCommandTarget() { return g_app; }

// ---------------------------------------------------------------------------
// Document

Document::~Document() {
    for (View* v : views_)
        if (v && v->GetDocument() == this)
            v->SetDocument(nullptr);
}

void Document::AddView(View* view) {
    // Null and repeated views are ignored, so a view is updated once per change. This only records
    // the view; View::SetDocument is what sets both sides of the link.
    if (view && std::find(views_.begin(), views_.end(), view) == views_.end())
        views_.push_back(view);
}

void Document::RemoveView(View* view) { std::erase(views_, view); }

void Document::UpdateAllViews(View* sender, LPARAM hint) {
    const auto views = views_;  // a view may detach itself while updating
    // A null sender leaves nobody out, because AddView never stores a null view.
    for (View* v : views)
        if (v != sender)
            v->OnUpdate(sender, hint);
}

void Document::SetTitle(const std::string& title) {
    title_ = title;
    // The title goes to the window around each view; a view not yet placed in a ChildFrame is
    // passed over.
    for (View* v : views_)
        if (ChildFrame* f = v->GetParentFrame())
            f->SetWindowText(title);
}

// ---------------------------------------------------------------------------
// View

View::View(QWidget* parent) : QWidget(parent) {
    // paintEvent covers the whole widget from the canvas, so Qt need not erase the background
    // first. The focus policy lets a click or Tab bring key presses here.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

View::~View() {
    // Leaves the document's list, or UpdateAllViews would later call a deleted view.
    if (document_)
        document_->RemoveView(this);
}

void View::SetDocument(Document* doc) {
    if (document_ == doc)
        return;
    // The old document must drop the view before document_ changes, so that the view is never
    // listed by two documents. Null simply detaches it.
    if (document_)
        document_->RemoveView(this);
    document_ = doc;
    if (doc)
        doc->AddView(this);
}

ChildFrame* View::GetParentFrame() const {
    // The search starts at the parent and climbs, so the nearest enclosing frame is found at any
    // depth; null means the view is not inside one.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* f = qobject_cast<ChildFrame*>(w))
            return f;
    return nullptr;
}

QImage& View::Canvas() {
    // At least 1 by 1, because a painter cannot be opened on an empty image.
    const QSize want = size().expandedTo(QSize(1, 1));
    if (canvas_.size() != want) {
        QImage next(want, QImage::Format_RGB32);
        next.fill(Qt::white);
        // The old picture is kept at the top left and new area is white: growing from 200 to 300
        // pixels wide adds 100 white columns. Drawing made outside OnDraw therefore survives until
        // the next full redraw.
        if (!canvas_.isNull()) {
            QPainter p(&next);
            p.drawImage(0, 0, canvas_);
        }
        canvas_ = std::move(next);
    }
    return canvas_;
}

void View::Invalidate() {
    // Marks the canvas as stale, so the next paint runs OnDraw again.
    dirty_ = true;
    update();
}

// Shows what is already on the canvas. Unlike Invalidate it does not mark it stale, so pixels
// drawn straight to the canvas are not wiped by a redraw.
void View::UpdateWindowFromCanvas() { update(); }

void View::RedrawNow() {
    if (!dirty_)
        return;
    // Cleared before OnDraw, so that an Invalidate made while drawing is kept and leads to another
    // redraw.
    dirty_ = false;
    DC dc(&Canvas());
    dc.FillSolidRect(GetClientRect(), 0xFFFFFF);
    OnDraw(dc);
}

Rect View::GetClientRect() const { return {0, 0, width(), height()}; }

void View::paintEvent(QPaintEvent*) {
    // Brings a stale canvas up to date first; a repaint with nothing changed only copies the
    // image.
    RedrawNow();
    QPainter p(this);
    p.drawImage(0, 0, Canvas());
}

void View::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The canvas takes the new size at once, then is marked stale so that the contents are laid
    // out again for that size.
    Canvas();
    Invalidate();
}

namespace {
// Builds the Windows key-state mask from the left and right buttons, Shift and Control; other
// buttons and modifiers leave no bit.
UINT mouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    UINT f = 0;
    if (buttons & Qt::LeftButton)
        f |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        f |= MK_RBUTTON;
    if (mods & Qt::ShiftModifier)
        f |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        f |= MK_CONTROL;
    return f;
}
// The fraction is cut off, not rounded: 10.9 becomes 10.
Point clientPoint(const QPointF& p) { return {int(p.x()), int(p.y())}; }
}  // namespace

void View::mousePressEvent(QMouseEvent* e) {
    const UINT f = mouseFlags(e->buttons(), e->modifiers());
    if (e->button() == Qt::LeftButton)
        OnLButtonDown(f, clientPoint(e->position()));
    else if (e->button() == Qt::RightButton)
        OnRButtonDown(f, clientPoint(e->position()));
}

void View::mouseReleaseEvent(QMouseEvent* e) {
    // Qt no longer counts the released button in buttons(), so OnLButtonUp gets flags without
    // MK_LBUTTON.
    const UINT f = mouseFlags(e->buttons(), e->modifiers());
    if (e->button() == Qt::LeftButton)
        OnLButtonUp(f, clientPoint(e->position()));
    else if (e->button() == Qt::RightButton)
        OnRButtonUp(f, clientPoint(e->position()));
}

void View::mouseDoubleClickEvent(QMouseEvent* e) {
    // Qt sends this in place of the second press, so OnLButtonDown is called for the first click
    // only. Double clicks of other buttons are dropped.
    if (e->button() == Qt::LeftButton)
        OnLButtonDblClk(mouseFlags(e->buttons(), e->modifiers()), clientPoint(e->position()));
}

void View::mouseMoveEvent(QMouseEvent* e) { OnMouseMove(mouseFlags(e->buttons(), e->modifiers()), clientPoint(e->position())); }

void View::wheelEvent(QWheelEvent* e) {
    // Qt reports 120 for one notch of a common wheel, the same unit as the Windows wheel delta, so
    // the value passes through unscaled.
    OnMouseWheel(mouseFlags(e->buttons(), e->modifiers()), e->angleDelta().y(), clientPoint(e->position()));
}

void View::keyPressEvent(QKeyEvent* e) {
    // A key the view does not use goes to the base class, which ignores it so that the parent
    // widget gets its turn.
    if (!OnKeyDown(e->key(), e->modifiers()))
        QWidget::keyPressEvent(e);
}

// These are screen coordinates, as TrackPopupMenu expects, not client ones like those of the mouse
// handlers.
void View::contextMenuEvent(QContextMenuEvent* e) { OnContextMenu({e->globalPos().x(), e->globalPos().y()}); }

int TrackPopupMenu(const std::vector<MenuItem>& items, Point screen, CommandTarget* router) {
    QMenu menu;
    // Held in a std::function because it calls itself for nested menus. An item with a popup
    // counts as a submenu whatever its id, so id 0 means a separator only when the popup is empty.
    std::function<void(QMenu*, const std::vector<MenuItem>&)> fill = [&](QMenu* m, const std::vector<MenuItem>& list) {
        for (const MenuItem& item : list) {
            if (!item.popup.empty()) {
                fill(m->addMenu(qs(item.text)), item.popup);
            } else if (item.id == 0) {
                m->addSeparator();
            } else {
                QAction* a = m->addAction(qs(item.text));
                a->setData(item.id);
                if (router) {
                    const CmdUI ui = router->QueryCommand(item.id);
                    // Must come before applyCmdUI, which sets the mark only on an action that is
                    // already checkable.
                    if (ui.checkSet)
                        a->setCheckable(true);
                    applyCmdUI(a, ui);
                }
            }
        }
    };
    fill(&menu, items);
    // Blocks until the menu closes. Dismissing it gives no action and the result 0, which cannot
    // be mistaken for a command since id 0 marks separators.
    QAction* chosen = menu.exec(QPoint(screen.x, screen.y));
    if (!chosen)
        return 0;
    const int id = chosen->data().toInt();
    // The id is returned even if the router refuses the command, so with a router the caller must
    // not run it again.
    if (router)
        router->ExecuteCommand(id);
    return id;
}

std::vector<CommandTarget*> View::CommandChain() {
    // The view comes before its document, so its handlers and rules take precedence. ChildFrame
    // adds the outer targets.
    std::vector<CommandTarget*> chain{this};
    if (document_)
        chain.push_back(document_);
    return chain;
}

FormView::FormView(const DialogTemplate& t, QWidget* parent) : View(parent), template_(t) {}

void FormView::OnInitialUpdate() {
    // Guards against a second call building a second set of controls. The controls exist and are
    // filled before the base class step runs.
    if (!ControlsBuilt()) {
        BuildControls(template_, this);
        UpdateData(false);
    }
    View::OnInitialUpdate();
}

// ---------------------------------------------------------------------------
// ToolBar

ToolBar::ToolBar(QMainWindow* frame, CommandTarget* router, const ToolBarTemplate& t, const QImage& strip)
    : router_(router), id_(t.id) {
    // The frame owns the Qt tool bar, while this object only points to it. The click handlers
    // capture this object, so it must exist for as long as the buttons can be clicked.
    bar_ = frame->addToolBar(qs(t.title));
    bar_->setObjectName(QStringLiteral("bar_%1").arg(t.id));
    bar_->setIconSize(QSize(t.imageWidth, t.imageHeight));
    bar_->setMovable(false);
    bar_->show();
    // The group being filled. Adjacent buttons with both Check and Group share one; a separator, a
    // plain button or a check button without Group ends it. Two group buttons, a separator and a
    // third one give two independent groups.
    QActionGroup* group = nullptr;
    for (const ToolButton& b : t.buttons) {
        if (b.style & tbs::Separator) {
            bar_->addSeparator();
            group = nullptr;
            continue;
        }
        QAction* a = bar_->addAction(qs(b.text));
        a->setObjectName(QStringLiteral("cmd_%1").arg(b.id));
        a->setProperty("commandId", b.id);
        // The strip holds the pictures side by side: image 3 at width 16 is cut from x = 48. A
        // negative image means no picture.
        if (b.image >= 0 && !strip.isNull())
            a->setIcon(QIcon(QPixmap::fromImage(strip.copy(b.image * t.imageWidth, 0, t.imageWidth, t.imageHeight))));
        if (b.style & tbs::Check) {
            a->setCheckable(true);
            if (b.style & tbs::Group) {
                if (!group) {
                    group = new QActionGroup(bar_);
                    // The first button of a run decides for the whole group whether its checked
                    // button may be clicked off again.
                    group->setExclusionPolicy((b.style & tbs::NoneChecked)
                                                  ? QActionGroup::ExclusionPolicy::ExclusiveOptional
                                                  : QActionGroup::ExclusionPolicy::Exclusive);
                }
                group->addAction(a);
            } else {
                group = nullptr;
            }
        } else {
            group = nullptr;
        }
        // A copy for the handler, which runs long after the loop variable is gone.
        const int id = b.id;
        QObject::connect(a, &QAction::triggered, bar_, [this, id] { Click(id); });
        actions_[id] = a;
    }
    applyPrompts(bar_, actions_);
    // A picture from the bar's own strip stays; the others come from the
    // program's picture table.
    if (strip.isNull())
        ApplyToolPictures(bar_);
}

QAction* ToolBar::Button(int commandId) const {
    auto it = actions_.find(commandId);
    return it == actions_.end() ? nullptr : it->second;
}

bool ToolBar::IsChecked(int commandId) const {
    QAction* a = Button(commandId);
    return a && a->isChecked();
}

void ToolBar::SetChecked(int commandId, bool checked) {
    if (QAction* a = Button(commandId))
        a->setChecked(checked);
}

void ToolBar::UpdateButtons() {
    // The commands of a window register their prompts as they are
    // installed, which may be after its bars were made.
    if (bar_->property(kPromptsGeneration).toUInt() != StringTableGeneration())
        applyPrompts(bar_, actions_);
    // Changing an action's state here does not emit triggered, so a refresh never runs a command.
    for (auto& [id, a] : actions_)
        applyCmdUI(a, router_->QueryCommand(id));
}

bool ToolBar::Click(int commandId) {
    // Qt flips a checkable button before this is called, so the refresh follows even when the
    // command was refused.
    const bool ran = router_->ExecuteCommand(commandId);
    UpdateButtons();  // the checked state follows the rules, not the click
    return ran;
}

// ---------------------------------------------------------------------------
// DialogBar and StatusBar

DialogBar::DialogBar(QMainWindow* frame, CommandTarget* router, const DialogTemplate& t, Qt::ToolBarArea area)
    : QWidget(nullptr), template_(t), router_(router) {
    BuildControls(t, this);
    // Fixes the size the widget has after its controls are built, so the tool bar's layout cannot
    // stretch or squeeze it.
    setFixedSize(size());
    bar_ = new QToolBar(qs(t.caption), frame);
    bar_->setObjectName(QStringLiteral("bar_%1").arg(t.id));
    bar_->setMovable(false);
    // The tool bar becomes the parent of this widget and the frame that of the tool bar, so Qt
    // deletes this object with the window.
    bar_->addWidget(this);
    frame->addToolBar(area, bar_);
    bar_->show();
    UpdateData(false);
}

bool DialogBar::OnUnhandledNotify(NotifyInfo& n) {
    if (!router_)
        return false;
    // A handler for the notice itself comes first. Only when there is none does a click count as
    // the command with the control's id, so a button needs no notice handler of its own.
    if (router_->RouteNotify(n))
        return true;
    if (n.code == Notification::Clicked)
        return router_->ExecuteCommand(n.id);
    return false;
}

void DialogBar::UpdateControls() {
    if (!router_)
        return;
    for (int id : ControlIds()) {
        const CmdUI ui = router_->QueryCommand(id);
        if (!ui.handled)
            continue;  // no rule: the bar's own code decides
        // Just the enabled state and, if the rule set one, the check mark are taken over; the
        // control keeps its own text and visibility.
        EnableDlgItem(id, ui.enabled);
        if (ui.checkSet)
            CheckDlgButton(id, ui.checked);
    }
}

StatusBar::StatusBar(QMainWindow* frame, const std::vector<StatusPane>& panes) {
    QStatusBar* sb = frame->statusBar();
    for (std::size_t i = 0; i < panes.size(); ++i) {
        auto* l = new QLabel(qs(panes[i].text), sb);
        l->setObjectName(QStringLiteral("pane_%1").arg(panes[i].id));
        // The first pane stretches over the free space, and Qt covers it while a temporary message
        // such as a status tip is shown. The others are permanent widgets at the right end and
        // stay visible; a width of 0 or less leaves the pane to size itself by its text.
        if (i == 0) {
            sb->addWidget(l, 1);
        } else {
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            if (panes[i].width > 0)
                l->setFixedWidth(panes[i].width);
            sb->addPermanentWidget(l);
        }
        // ids_ and labels_ grow together, so an index found in one is valid in the other.
        ids_.push_back(panes[i].id);
        labels_.push_back(l);
    }
}

int StatusBar::CommandToIndex(int id) const {
    // If an id occurs twice, the first pane wins. The -1 for an unknown id is refused by
    // SetPaneText, so SetPaneTextById can pass it on unchecked.
    for (std::size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i] == id)
            return int(i);
    return -1;
}

bool StatusBar::SetPaneText(int index, const std::string& text) {
    if (index < 0 || index >= int(labels_.size()))
        return false;
    labels_[index]->setText(qs(text));
    return true;
}

bool StatusBar::SetPaneTextById(int id, const std::string& text) { return SetPaneText(CommandToIndex(id), text); }

std::string StatusBar::GetPaneText(int index) const {
    // An index out of range gives the same empty string as a pane without text.
    if (index < 0 || index >= int(labels_.size()))
        return {};
    return labels_[index]->text().toStdString();
}

// ---------------------------------------------------------------------------
// FrameBase

FrameBase::FrameBase(QWidget* parent) : QMainWindow(parent) {}

// The search covers the whole widget tree, so the main frame also detaches dialog bars inside its
// MDI children, whose routes lead through it.
FrameBase::~FrameBase() {
    // The bars' widgets outlive this part of the frame (Qt deletes them with
    // the window), and deleting a shown window moves the focus out of them:
    // their notices must not reach handlers already destroyed.
    for (DialogBar* bar : findChildren<DialogBar*>())
        bar->DetachRouter();
}

ToolBar* FrameBase::AddToolBar(const ToolBarTemplate& t, const QImage& strip) {
    // The frame is both the window that holds the bar and the router for its clicks. Each bar sits
    // behind its own pointer, so the address returned stays valid when more bars are added.
    toolBars_.push_back(std::make_unique<ToolBar>(this, this, t, strip));
    toolBars_.back()->UpdateButtons();
    return toolBars_.back().get();
}

ToolBar* FrameBase::FindToolBar(int id) const {
    for (const auto& t : toolBars_)
        if (t->Id() == id)
            return t.get();
    return nullptr;
}

DialogBar* FrameBase::AddDialogBar(const DialogTemplate& t, Qt::ToolBarArea area) {
    auto* bar = new DialogBar(this, this, t, area);
    // The list only refers to the bar, because Qt's parent tree owns it.
    dialogBars_.push_back(bar);
    // Sets the first state at once, so that the bar does not wait for the next refresh.
    bar->UpdateControls();
    return bar;
}

DialogBar* FrameBase::FindDialogBar(int id) const {
    for (DialogBar* d : dialogBars_)
        if (d->Id() == id)
            return d;
    return nullptr;
}

StatusBar* FrameBase::CreateStatusBar(const std::vector<StatusPane>& panes) {
    status_ = std::make_unique<StatusBar>(this, panes);
    return status_.get();
}

void FrameBase::ShowControlBar(int barId, bool show) {
    // Tool bars and dialog bars are looked up by the same kind of id; an id that matches neither
    // changes nothing.
    if (ToolBar* t = FindToolBar(barId))
        t->Bar()->setVisible(show);
    for (DialogBar* d : dialogBars_)
        if (d->Id() == barId)
            d->Bar()->setVisible(show);
}

bool FrameBase::IsControlBarVisible(int barId) const {
    if (ToolBar* t = FindToolBar(barId))
        return !t->Bar()->isHidden();
    for (DialogBar* d : dialogBars_)
        if (d->Id() == barId)
            return !d->Bar()->isHidden();
    return false;
}

void FrameBase::SaveBarState(plat::RegistryProfile& profile, const std::string& section) const {
    // One value per bar, named from its id: bar 12 is stored as "Bar12", 0 for hidden and 1 for
    // shown. LoadBarState must build the same names.
    for (const auto& t : toolBars_)
        profile.writeInt(section, "Bar" + std::to_string(t->Id()), t->Bar()->isHidden() ? 0 : 1);
    for (DialogBar* d : dialogBars_)
        profile.writeInt(section, "Bar" + std::to_string(d->Id()), d->Bar()->isHidden() ? 0 : 1);
}

void FrameBase::LoadBarState(const plat::RegistryProfile& profile, const std::string& section) {
    // A bar with no stored value is shown. Only bars that already exist are set, so add them
    // before loading.
    for (const auto& t : toolBars_)
        t->Bar()->setVisible(profile.getInt(section, "Bar" + std::to_string(t->Id()), 1) != 0);
    for (DialogBar* d : dialogBars_)
        d->Bar()->setVisible(profile.getInt(section, "Bar" + std::to_string(d->Id()), 1) != 0);
}

LRESULT FrameBase::DefWindowProc(UINT msg, WPARAM, LPARAM) {
    // Only WM_CLOSE has an effect, through the usual Qt close path; other messages are ignored and
    // the result is 0 either way.
    if (msg == WM_CLOSE)
        close();
    return 0;
}

void FrameBase::UpdateCommandUI() {
    for (const auto& t : toolBars_)
        t->UpdateButtons();
    for (DialogBar* d : dialogBars_)
        d->UpdateControls();
}

// ---------------------------------------------------------------------------
// ChildFrame

ChildFrame::ChildFrame(int menuId) : menuId_(menuId) { setAttribute(Qt::WA_DeleteOnClose, false); }

ChildFrame::~ChildFrame() = default;

// The fly-by prompt of a button or menu item of the window (and the empty
// one that clears it) shows in the main window's status line, as the
// prompts of the main window's own bars do; the window's status bar keeps
// its message line.
bool ChildFrame::event(QEvent* e) {
    // Before the frame is added to a main window, main_ is unset and the tip goes to the frame's
    // own status bar.
    if (e->type() == QEvent::StatusTip && main_)
        return QCoreApplication::sendEvent(main_, e);
    return FrameBase::event(e);
}

void ChildFrame::SetView(View* view) {
    view_ = view;
    // QMainWindow takes ownership of the view and deletes a previous central widget, so pointers
    // to a replaced view must be dropped.
    setCentralWidget(view);
}

std::vector<CommandTarget*> ChildFrame::CommandChain() {
    std::vector<CommandTarget*> chain;
    // The order sets precedence: view, document, this frame, main frame, application. A rule or
    // handler in the view hides one for the same command further out.
    if (view_)
        chain = view_->CommandChain();
    chain.push_back(this);
    // Commands a sensor window does not handle still reach the main frame and the application.
    if (main_)
        chain.push_back(main_);
    if (g_app)
        chain.push_back(g_app);
    return chain;
}

void ChildFrame::SetWindowText(const std::string& title) {
    setWindowTitle(qs(title));
    // The sub-window has a title of its own, which has to be set along with the frame's.
    if (sub_)
        sub_->setWindowTitle(qs(title));
}

void ChildFrame::MDIActivate() {
    // Does nothing until AddChild has set both pointers.
    if (main_ && sub_)
        main_->MdiArea()->setActiveSubWindow(sub_);
}

void ChildFrame::DestroyWindow() {
    setProperty("plat_destroying", true);  // not asked of a close handler
    // AddChild gives the sub-window WA_DeleteOnClose, so an accepted close deletes it together
    // with this frame, which is its widget. A frame not placed in a sub-window closes itself.
    if (sub_)
        sub_->close();
    else
        close();
}

// ---------------------------------------------------------------------------
// MainFrame

MainFrame::MainFrame(QWidget* parent) : FrameBase(parent) {
    mdi_ = new QMdiArea(this);
    setCentralWidget(mdi_);
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { onChildActivated(); });
    // Filtering the whole application lets accelerators see a key before the focused widget does.
    qApp->installEventFilter(this);
    // Idle update of tool-bar states.
    idle_ = new QTimer(this);
    idle_->setInterval(200);
    // With callbacks_ as the context, the connection ends when that member is destroyed, before Qt
    // deletes the child widgets.
    connect(idle_, &QTimer::timeout, callbacks_.get(), [this] { UpdateCommandUI(); });
    idle_->start();
}

MainFrame::~MainFrame() {
    qApp->removeEventFilter(this);
    // Deleting the MDI area's windows can signal a new active one, which must not call
    // onChildActivated on a frame already being torn down.
    if (mdi_)
        disconnect(mdi_, nullptr, this, nullptr);
}

void MainFrame::SetMenus(const MenuTemplate& defaultMenu, const std::vector<const MenuTemplate*>& others) {
    menus_.clear();
    // Only pointers to the templates are kept, so the templates must live as long as the frame may
    // build menus. A later template with the same id replaces an earlier one.
    menus_[defaultMenu.id] = &defaultMenu;
    for (const MenuTemplate* m : others)
        if (m)
            menus_[m->id] = m;
    defaultMenu_ = defaultMenu.id;
    // Matches no stored menu, so buildMenuBar cannot take its early exit and the new templates are
    // used even if the id stays the same.
    currentMenu_ = -1;
    onChildActivated();
}

void MainFrame::buildMenuBar(int menuId) {
    auto it = menus_.find(menuId);
    if (it == menus_.end())
        it = menus_.find(defaultMenu_);
    // Leaves at once when the wanted menu is already shown, which makes it cheap to call on each
    // change of window. An unknown id has been turned into the default one by now.
    if (it == menus_.end() || currentMenu_ == it->first)
        return;
    currentMenu_ = it->first;
    // Forgotten along with the old bar, so that UpdateMenu and MenuAction do not reach actions
    // taken off it.
    menuActions_.clear();
    QMenuBar* bar = menuBar();
    bar->clear();
    auto deleted = [this](int id) {
        return std::find(deletedMenuItems_.begin(), deletedMenuItems_.end(), id) != deletedMenuItems_.end();
    };
    // A separator goes with the items it introduces when all of them are deleted.
    auto groupDeleted = [&](const std::vector<MenuItem>& items, std::size_t sep) {
        // Counts the items up to the next separator. With 10 and 11 deleted, the separator before
        // them is dropped since n reaches 2 without a survivor. A submenu counts as a survivor,
        // and a separator with nothing after it gives n = 0 and is kept.
        std::size_t n = 0;
        for (std::size_t i = sep + 1; i < items.size() && (items[i].id != 0 || !items[i].popup.empty()); ++i, ++n)
            if (!items[i].popup.empty() || !deleted(items[i].id))
                return false;
        return n > 0;
    };
    std::function<void(QMenu*, const std::vector<MenuItem>&)> fill = [&](QMenu* menu, const std::vector<MenuItem>& items) {
        for (std::size_t index = 0; index < items.size(); ++index) {
            const MenuItem& item = items[index];
            if (!item.popup.empty()) {
                QMenu* sub = menu->addMenu(qs(item.text));
                fill(sub, item.popup);
            } else if (item.id == 0) {
                if (!groupDeleted(items, index))
                    menu->addSeparator();
            } else if (deleted(item.id)) {
                continue;
            } else {
                // A text set by SetMenuItemText takes the place of the template's, so it lasts
                // through each rebuild.
                auto text = menuTexts_.find(item.id);
                QAction* a = menu->addAction(qs(text != menuTexts_.end() ? text->second : item.text));
                a->setObjectName(QStringLiteral("cmd_%1").arg(item.id));
                a->setStatusTip(statusPrompt(item.id));
                a->setCheckable(false);
                const int id = item.id;
                connect(a, &QAction::triggered, this, [this, id] { ClickMenu(id); });
                menuActions_[id] = a;
            }
        }
        // Refreshes the states just before the menu is seen; the idle timer updates bars, not
        // menus. The recursive call connects submenus too.
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateMenu(); });
    };
    for (const MenuItem& top : it->second->items) {
        QMenu* m = bar->addMenu(qs(top.text));
        fill(m, top.popup);
    }
    UpdateMenu();
}

QAction* MainFrame::MenuAction(int commandId) const {
    auto it = menuActions_.find(commandId);
    return it == menuActions_.end() ? nullptr : it->second;
}

void MainFrame::UpdateMenu() {
    for (auto& [id, a] : menuActions_) {
        const CmdUI ui = QueryCommand(id);
        // Menu items show a check mark only when a rule sets one.
        if (ui.checked && !a->isCheckable())
            a->setCheckable(true);
        applyCmdUI(a, ui);
    }
}

bool MainFrame::ClickMenu(int commandId) { return ExecuteCommand(commandId); }

void MainFrame::SetMenuItemText(int commandId, const std::string& text) {
    // Stored even if the item is not on the present bar, so the text is used when a menu that has
    // it is built.
    menuTexts_[commandId] = text;
    if (QAction* a = MenuAction(commandId))
        a->setText(qs(text));
}

void MainFrame::DeleteMenuItem(int commandId) {
    // Recorded once and kept, so menus built later leave the item out too.
    if (std::find(deletedMenuItems_.begin(), deletedMenuItems_.end(), commandId) == deletedMenuItems_.end())
        deletedMenuItems_.push_back(commandId);
    if (MenuAction(commandId) && currentMenu_ >= 0) {
        // Built again, so a separator left without items goes too.
        const int shown = currentMenu_;
        // Without this reset buildMenuBar would find the same menu already shown and return; the
        // id is saved first because the reset overwrites it.
        currentMenu_ = -1;
        buildMenuBar(shown);
    }
}

void MainFrame::SetAccelerators(const std::vector<Accelerator>& table) { accels_ = table; }

bool MainFrame::TranslateAccelerator(int key, Qt::KeyboardModifiers mods, QWidget* focus) {
    unsigned m = acc::None;
    if (mods & Qt::ShiftModifier)
        m |= acc::Shift;
    if (mods & Qt::ControlModifier)
        m |= acc::Ctrl;
    if (mods & Qt::AltModifier)
        m |= acc::Alt;
    for (const Accelerator& a : accels_) {
        // The modifiers must match exactly: Ctrl+Shift+S does not fire an entry for Ctrl+S.
        if (a.key != key || a.modifiers != m)
            continue;
        // Typing into a text field never fires a plain-key command.
        const bool plainKey = !(m & (acc::Ctrl | acc::Alt)) && key < Qt::Key_Escape;
        // Qt numbers its non-character keys from Key_Escape upwards, so a letter, with or without
        // Shift, goes to the text field, while F5 still fires there. False lets the key travel on
        // to the widget.
        if (plainKey && isTextInput(focus))
            return false;
        ExecuteCommand(a.id);  // a disabled command is swallowed, as with a disabled menu item
        return true;
    }
    return false;
}

bool MainFrame::eventFilter(QObject* watched, QEvent* e) {
    // Events of all the application's objects pass through here, so the cheap test for key type
    // and a filled table comes first.
    if (e->type() == QEvent::KeyPress && !accels_.empty()) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Only keys typed in this frame's window (not in dialogs over it). The
        // first widget to see the key is the one with the focus.
        if (w && w->window() == this) {
            auto* ke = static_cast<QKeyEvent*>(e);
            // Returning true stops the event here, so the focused widget never sees a key used as
            // an accelerator.
            if (TranslateAccelerator(ke->key(), ke->modifiers() & ~Qt::KeypadModifier, w))
                return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void MainFrame::AddChild(ChildFrame* child) {
    // Set before anything is shown, so that the child's command chain and status tips already
    // reach this frame.
    child->main_ = this;
    // The window has its normal size before it is placed and first shown:
    // shown while another window is maximised it comes up maximised as
    // well, and its Restore goes back to the size it had then.
    auto* sub = new QMdiSubWindow(mdi_->viewport());
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWidget(child);
    if (const QSize normal = child->NormalSize(); normal.isValid())
        sub->resize(normal);
    mdi_->addSubWindow(sub);
    child->sub_ = sub;
    // The menu bar follows when the last window of a type goes away.
    QObject* callbacks = callbacks_.get();
    // The signal comes while the sub-window is still being destroyed. The zero timer puts the menu
    // check off until control is back in the event loop, and the context object cancels it if the
    // frame goes first.
    connect(sub, &QObject::destroyed, callbacks,
            [this, callbacks] { QTimer::singleShot(0, callbacks, [this] { onChildActivated(); }); });
    sub->setWindowTitle(child->windowTitle());
    child->show();
    sub->show();
    mdi_->setActiveSubWindow(sub);
    if (View* v = child->GetActiveView())
        v->OnInitialUpdate();
    onChildActivated();
}

ChildFrame* MainFrame::MDIGetActive() const {
    QMdiSubWindow* sub = mdi_->activeSubWindow();
    if (!sub) {
        // Offscreen or unfocused: the most recent window still counts as active.
        const auto list = mdi_->subWindowList(QMdiArea::ActivationHistoryOrder);
        // This order ends with the most recently active window, so the walk goes backwards and
        // takes the first one that is not hidden.
        for (auto it = list.rbegin(); it != list.rend() && !sub; ++it)
            if (!(*it)->isHidden())
                sub = *it;
    }
    // Null when no window is open or the sub-window holds something other than a ChildFrame.
    return sub ? qobject_cast<ChildFrame*>(sub->widget()) : nullptr;
}

std::vector<ChildFrame*> MainFrame::Children() const {
    std::vector<ChildFrame*> out;
    // Sub-windows whose widget is not a ChildFrame are left out, so the result holds no null
    // pointers.
    for (QMdiSubWindow* s : mdi_->subWindowList())
        if (auto* c = qobject_cast<ChildFrame*>(s->widget()))
            out.push_back(c);
    return out;
}

void MainFrame::CloseAllChildren() {
    // The flag has to be on each child before the first one is asked to close. Children() is read
    // afresh afterwards, because windows may have been deleted in between.
    const std::vector<ChildFrame*> children = Children();
    for (ChildFrame* c : children)
        c->saveAnswered_ = true;
    mdi_->closeAllSubWindows();
    // A window that stayed open asks again at its next close.
    for (ChildFrame* c : Children())
        c->saveAnswered_ = false;
}

std::vector<CommandTarget*> MainFrame::CommandChain() {
    std::vector<CommandTarget*> chain;
    if (ChildFrame* c = MDIGetActive())
        chain = c->CommandChain();
    chain.push_back(this);
    if (g_app)
        chain.push_back(g_app);
    // The child's chain already ends with this frame and the application.
    std::vector<CommandTarget*> unique;
    // Keeps the first occurrence of each target, so precedence is unchanged: view, document,
    // child, main, application, main, application loses its last two. Without an active child only
    // this frame and the application remain.
    for (CommandTarget* t : chain)
        if (std::find(unique.begin(), unique.end(), t) == unique.end())
            unique.push_back(t);
    return unique;
}

void MainFrame::UpdateCommandUI() {
    FrameBase::UpdateCommandUI();
    // Every child's bars follow their rules, not only the active one's: a
    // button of an inactive window can be clicked too.
    for (ChildFrame* c : Children())
        c->UpdateCommandUI();
}

int MainFrame::MenuIdForWindows() const {
    ChildFrame* c = MDIGetActive();
    // With no child open the default menu is used; buildMenuBar also falls back to it for an id
    // that has no template.
    return c ? c->MenuId() : defaultMenu_;
}

void MainFrame::onChildActivated() { buildMenuBar(MenuIdForWindows()); }

void MainFrame::RefreshMenuBar() { onChildActivated(); }

void MainFrame::EnableCloseAndMinimise(bool on) {
    // Changing window flags hides and reshows a visible window, so a call that changes nothing
    // must stop here.
    if (closeEnabled_ == on)
        return;
    closeEnabled_ = on;
    // Read before the flags change, since afterwards the window counts as hidden and a window not
    // yet shown must stay that way.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowMinimizeButtonHint, on);
    setWindowFlag(Qt::WindowCloseButtonHint, on);
    if (shown)
        show();  // changing the flags hides the window
}

void MainFrame::closeEvent(QCloseEvent* e) {
    // Spontaneous events come from the window system, such as its close button. A close() made by
    // the program, as for WM_CLOSE in DefWindowProc, still goes through while closing is disabled.
    if (e->spontaneous() && !closeEnabled_) {
        e->ignore();
        return;
    }
    FrameBase::closeEvent(e);
}

}  // namespace plat::ui
