#pragma once
// Frames, views, documents and command routing.
//
// A command id is routed to the active view, its document, its child frame,
// the main frame and the application, and the first handler wins. Before a
// menu opens and at idle, each command's update rule sets its enabled and
// checked state; a command without a handler anywhere is disabled, and a
// disabled command runs neither from a menu, a tool bar nor an accelerator.
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/command_tables.h"
#include "platform/ui/control_host.h"
#include "platform/ui/messages.h"

class QActionGroup;
class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenuBar;
class QToolBar;
class QTimer;

namespace plat {
class RegistryProfile;
}

namespace plat::ui {

class DC;
class Document;
class View;
class ChildFrame;
class MainFrame;

// The state a command's update rule sets.
struct CmdUI {
    int m_nID = 0;
    bool enabled = true;
    int checked = 0;         // 0, 1, 2 (indeterminate)
    bool textSet = false;
    std::string text;
    bool handled = false;    // an update rule ran
    bool checkSet = false;   // the rule set the check state

    void Enable(bool on = true) { enabled = on; handled = true; }
    void SetCheck(int state = 1) { checked = state; checkSet = true; handled = true; }
    void SetRadio(bool on = true) { SetCheck(on ? 1 : 0); }
    void SetText(const std::string& t) { text = t; textSet = true; handled = true; }

    // Menu items a rule may hide (the recent-file entries that are empty).
    bool visible = true;
    bool visibleSet = false;
    void Show(bool on) { visible = on; visibleSet = true; handled = true; }
};

class CommandTarget {
public:
    virtual ~CommandTarget() = default;

    void OnCommand(int id, std::function<void()> fn) { commands_[id] = std::move(fn); }
    template <class T>
    void OnCommand(int id, void (T::*fn)()) {
        T* self = static_cast<T*>(this);
        OnCommand(id, [self, fn] { (self->*fn)(); });
    }
    void OnCommandRange(int first, int last, std::function<void(int)> fn) {
        ranges_.push_back({first, last, std::move(fn)});
    }
    template <class T>
    void OnCommandRange(int first, int last, void (T::*fn)(int)) {
        T* self = static_cast<T*>(this);
        OnCommandRange(first, last, [self, fn](int id) { (self->*fn)(id); });
    }
    void OnUpdateCommand(int id, std::function<void(CmdUI&)> fn) { updates_[id] = std::move(fn); }
    template <class T>
    void OnUpdateCommand(int id, void (T::*fn)(CmdUI*)) {
        T* self = static_cast<T*>(this);
        OnUpdateCommand(id, [self, fn](CmdUI& ui) { (self->*fn)(&ui); });
    }
    void OnUpdateCommandRange(int first, int last, std::function<void(CmdUI&)> fn) {
        updateRanges_.push_back({first, last, std::move(fn)});
    }

    // Notifications of controls on bars (a dialog bar's check box, combo box)
    // that reach the frame's chain like commands.
    void OnControlNotify(int id, Notification code, std::function<void(NotifyInfo&)> fn) {
        notifies_[{id, code}] = std::move(fn);
    }
    template <class T>
    void OnControlNotify(int id, Notification code, void (T::*fn)()) {
        T* self = static_cast<T*>(this);
        OnControlNotify(id, code, [self, fn](NotifyInfo&) { (self->*fn)(); });
    }
    // Offers `n` along the chain; true when some target took it.
    bool RouteNotify(NotifyInfo& n);

    // This target's own tables.
    bool HasCommandHandler(int id) const;
    bool HasNotifyHandler(int id) const;
    bool RunCommand(int id);            // true when this target handled it
    bool RunUpdate(CmdUI& ui);          // true when this target has a rule for it

    // The targets asked for a command, in order (this one last by default).
    virtual std::vector<CommandTarget*> CommandChain() { return {this}; }

    // Routes `id` through the chain after its update rule allowed it; false
    // when it is disabled or nobody handles it.
    bool ExecuteCommand(int id);
    // Evaluates the update rule of `id` along the chain.
    CmdUI QueryCommand(int id);

    // A lock over commands: when any target of the chain says `id` is
    // locked, the command is disabled wherever it is issued from, whatever
    // its rule says (a main frame's lock covers its child frames too).
    virtual bool CommandLocked(int id) const { return false; }

private:
    struct Range {
        int first, last;
        std::function<void(int)> fn;
    };
    struct UpdateRange {
        int first, last;
        std::function<void(CmdUI&)> fn;
    };
    std::map<int, std::function<void()>> commands_;
    std::vector<Range> ranges_;
    std::map<int, std::function<void(CmdUI&)>> updates_;
    std::vector<UpdateRange> updateRanges_;
    std::map<std::pair<int, Notification>, std::function<void(NotifyInfo&)>> notifies_;
};

// The application's own command target (commands no window handles).
void SetAppCommandTarget(CommandTarget* app);
CommandTarget* AppCommandTarget();

class Document : public CommandTarget {
public:
    Document() = default;
    ~Document() override;

    void AddView(View* view);
    void RemoveView(View* view);
    const std::vector<View*>& Views() const { return views_; }
    // Calls OnUpdate(sender, hint) of every view but `sender`.
    void UpdateAllViews(View* sender, LPARAM hint = 0);

    void SetModifiedFlag(bool modified = true) { modified_ = modified; }
    bool IsModified() const { return modified_; }
    void SetTitle(const std::string& title);
    const std::string& GetTitle() const { return title_; }
    void SetPathName(const std::string& path) { path_ = path; }
    const std::string& GetPathName() const { return path_; }

private:
    std::vector<View*> views_;
    bool modified_ = false;
    std::string title_;
    std::string path_;
};

// A view draws through its persistent off-screen canvas: renderers draw into
// Canvas() at any time and call Invalidate...(); the paint event only copies.
class View : public QWidget, public MessageTarget, public CommandTarget {
    Q_OBJECT
public:
    explicit View(QWidget* parent = nullptr);
    ~View() override;

    void SetDocument(Document* doc);
    Document* GetDocument() const { return document_; }
    ChildFrame* GetParentFrame() const;

    // The canvas, sized to the client area (contents kept across resizes).
    QImage& Canvas();
    // Redraw the whole view through OnDraw() before the next paint.
    void Invalidate();
    // Copy the canvas to the screen at the next paint (renderers call this).
    void UpdateWindowFromCanvas();
    // Runs a pending OnDraw() now (tests, printing previews).
    void RedrawNow();
    Rect GetClientRect() const;

    std::vector<CommandTarget*> CommandChain() override;

    virtual void OnInitialUpdate() { Invalidate(); }
    virtual void OnUpdate(View* sender, LPARAM hint) { Invalidate(); }
    virtual void OnDraw(DC& dc) {}

    // Mouse and keyboard in client coordinates; flags: MK_* below.
    virtual void OnLButtonDown(UINT flags, Point p) {}
    virtual void OnLButtonUp(UINT flags, Point p) {}
    virtual void OnLButtonDblClk(UINT flags, Point p) {}
    virtual void OnRButtonDown(UINT flags, Point p) {}
    virtual void OnRButtonUp(UINT flags, Point p) {}
    virtual void OnMouseMove(UINT flags, Point p) {}
    virtual void OnMouseWheel(UINT flags, int delta, Point p) {}
    // Qt key code; true when handled.
    virtual bool OnKeyDown(int key, Qt::KeyboardModifiers mods) { return false; }
    virtual void OnSize(int cx, int cy) {}
    // A right click or the menu key; screen coordinates.
    virtual void OnContextMenu(Point screen) {}

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    Document* document_ = nullptr;
    QImage canvas_;
    bool dirty_ = true;
};

// Mouse flags of the view's mouse hooks.
inline constexpr UINT MK_LBUTTON = 0x1;
inline constexpr UINT MK_RBUTTON = 0x2;
inline constexpr UINT MK_SHIFT = 0x4;
inline constexpr UINT MK_CONTROL = 0x8;

// Shows a context menu at a screen point and waits for the choice. The
// chosen command runs through `router` (when given, after its update rule);
// returns the chosen id, 0 when the menu was dismissed.
int TrackPopupMenu(const std::vector<MenuItem>& items, Point screen, CommandTarget* router);

// A view whose controls come from a dialog template.
class FormView : public View, public ControlHost {
    Q_OBJECT
public:
    explicit FormView(const DialogTemplate& t, QWidget* parent = nullptr);
    void OnInitialUpdate() override;
    const DialogTemplate& Template() const { return template_; }

private:
    const DialogTemplate& template_;
};

// A tool bar built from a table; buttons send their command ids to the frame.
class ToolBar {
public:
    ToolBar(QMainWindow* frame, CommandTarget* router, const ToolBarTemplate& t, const QImage& strip = {});
    QToolBar* Bar() const { return bar_; }
    int Id() const { return id_; }
    QAction* Button(int commandId) const;
    bool IsChecked(int commandId) const;
    void SetChecked(int commandId, bool checked);
    // Applies each button's update rule.
    void UpdateButtons();
    // Acts as a click on the button (honours its update rule).
    bool Click(int commandId);

private:
    QToolBar* bar_ = nullptr;
    CommandTarget* router_;
    int id_ = 0;
    std::map<int, QAction*> actions_;
};

// A bar holding controls from a template (in pixels or dialog units).
// Its controls' notifications go first to the bar's own handlers, then along
// the frame's chain (OnControlNotify); an unhandled click runs the control's
// id as a command. Update rules of the control ids enable and check them.
class DialogBar : public QWidget, public ControlHost {
    Q_OBJECT
public:
    DialogBar(QMainWindow* frame, CommandTarget* router, const DialogTemplate& t,
              Qt::ToolBarArea area = Qt::TopToolBarArea);
    QToolBar* Bar() const { return bar_; }
    int Id() const { return template_.id; }
    void UpdateControls();

    // The router is going: notices from here on reach nobody.
    void DetachRouter() { router_ = nullptr; }

protected:
    bool OnUnhandledNotify(NotifyInfo& n) override;

private:
    const DialogTemplate& template_;
    CommandTarget* router_;
    QToolBar* bar_ = nullptr;
};

// Status bar panes by id (index 0 the message pane).
class StatusBar {
public:
    StatusBar(QMainWindow* frame, const std::vector<StatusPane>& panes);
    int PaneCount() const { return int(labels_.size()); }
    int CommandToIndex(int id) const;   // -1 when missing
    bool SetPaneText(int index, const std::string& text);
    bool SetPaneTextById(int id, const std::string& text);
    std::string GetPaneText(int index) const;
    void SetMessageText(const std::string& text) { SetPaneText(0, text); }

private:
    std::vector<int> ids_;
    std::vector<QLabel*> labels_;
};

// Shared frame behaviour: menus from tables with update rules, tool bars,
// dialog bars, a status bar, bar state in the profile.
class FrameBase : public QMainWindow, public MessageTarget, public CommandTarget {
    Q_OBJECT
public:
    explicit FrameBase(QWidget* parent = nullptr);
    ~FrameBase() override;

    ToolBar* AddToolBar(const ToolBarTemplate& t, const QImage& strip = {});
    ToolBar* FindToolBar(int id) const;
    DialogBar* AddDialogBar(const DialogTemplate& t, Qt::ToolBarArea area = Qt::TopToolBarArea);
    DialogBar* FindDialogBar(int id) const;
    StatusBar* CreateStatusBar(const std::vector<StatusPane>& panes);
    StatusBar* GetStatusBar() const { return status_.get(); }
    void ShowControlBar(int barId, bool show);
    bool IsControlBarVisible(int barId) const;

    // Visibility of every bar under `section` ("Bar<id>" = 0/1).
    void SaveBarState(plat::RegistryProfile& profile, const std::string& section) const;
    void LoadBarState(const plat::RegistryProfile& profile, const std::string& section);

    // Applies the update rules to the tool bars (called at idle).
    virtual void UpdateCommandUI();

protected:
    // WM_CLOSE without a handler closes the window.
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    std::vector<std::unique_ptr<ToolBar>> toolBars_;
    std::vector<DialogBar*> dialogBars_;
    std::unique_ptr<StatusBar> status_;
};

// The frame of one document window inside the main frame.
class ChildFrame : public FrameBase {
    Q_OBJECT
public:
    explicit ChildFrame(int menuId = 0);
    ~ChildFrame() override;

    void SetView(View* view);   // takes ownership
    View* GetActiveView() const { return view_; }
    Document* GetActiveDocument() const { return view_ ? view_->GetDocument() : nullptr; }
    int MenuId() const { return menuId_; }
    QMdiSubWindow* SubWindow() const { return sub_; }
    MainFrame* GetMainFrame() const { return main_; }
    void SetWindowText(const std::string& title);
    void MDIActivate();
    void DestroyWindow();       // closes (and deletes) the window

    // Asked before the window closes (its document's save question); false
    // keeps the window open. The default has nothing to ask.
    virtual bool SaveModified() { return true; }
    // The question of a close: SaveModified, unless the main frame has
    // already asked it for the close in progress.
    bool CanCloseFrame() { return saveAnswered_ || SaveModified(); }
    // The size the window has when it is neither maximised nor minimised,
    // given before it is first shown; invalid: the size the MDI area gives.
    virtual QSize NormalSize() const { return {}; }

    std::vector<CommandTarget*> CommandChain() override;

protected:
    bool event(QEvent* e) override;

private:
    friend class MainFrame;
    bool saveAnswered_ = false;
    View* view_ = nullptr;
    int menuId_ = 0;
    QMdiSubWindow* sub_ = nullptr;
    MainFrame* main_ = nullptr;
};

// The MDI main frame: one menu bar per window type, swapped as child windows activate.
class MainFrame : public FrameBase {
    Q_OBJECT
public:
    explicit MainFrame(QWidget* parent = nullptr);
    ~MainFrame() override;

    // Menu tables: `defaultMenu` with no child window open; a child frame's
    // menuId selects another.
    void SetMenus(const MenuTemplate& defaultMenu, const std::vector<const MenuTemplate*>& others = {});
    int CurrentMenuId() const { return currentMenu_; }
    QAction* MenuAction(int commandId) const;
    // Evaluates the update rules of the current menu (as before it opens).
    void UpdateMenu();
    // Runs a menu command as a click would (update rule first).
    bool ClickMenu(int commandId);
    // Lasting changes to every menu bar built from the tables: a new text
    // (e.g. chamber names) or the item removed.
    void SetMenuItemText(int commandId, const std::string& text);
    void DeleteMenuItem(int commandId);

    void SetAccelerators(const std::vector<Accelerator>& table);
    // Handles a key press as the accelerator table says; true when a command ran.
    bool TranslateAccelerator(int key, Qt::KeyboardModifiers mods, QWidget* focus);

    void AddChild(ChildFrame* child);        // takes ownership
    ChildFrame* MDIGetActive() const;
    std::vector<ChildFrame*> Children() const;
    // Closes every child window without asking them again; a window whose
    // own close rule refuses stays open.
    void CloseAllChildren();
    QMdiArea* MdiArea() const { return mdi_; }

    std::vector<CommandTarget*> CommandChain() override;
    void UpdateCommandUI() override;

    // Rebuilds the menu bar when the window type it follows has changed.
    void RefreshMenuBar();
    // The window's Close item and minimise box; while disabled, a close the
    // window system asks for is refused (the program may still close itself).
    void EnableCloseAndMinimise(bool on);
    bool CloseAndMinimiseEnabled() const { return closeEnabled_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // The menu the bar shows now: the active child frame's, else the default.
    virtual int MenuIdForWindows() const;

private:
    void buildMenuBar(int menuId);
    void onChildActivated();

    QMdiArea* mdi_ = nullptr;
    std::map<int, const MenuTemplate*> menus_;
    int currentMenu_ = -1;
    int defaultMenu_ = 0;
    std::map<int, QAction*> menuActions_;
    std::map<int, std::string> menuTexts_;
    std::vector<int> deletedMenuItems_;
    std::vector<Accelerator> accels_;
    QTimer* idle_ = nullptr;
    bool closeEnabled_ = true;
    // The context of what the frame's windows and its idle timer call back:
    // it goes with the frame's own part, before the widget's teardown
    // deletes the windows (whose ends may pass events), so nothing queued
    // for the frame then reaches a frame that is one no more.
    std::unique_ptr<QObject> callbacks_ = std::make_unique<QObject>();
};

}  // namespace plat::ui
