#pragma once
// The single main window of the main program: a multiple-document frame with
// the "File" tool bar, the "Sensor connection" bar or the chamber bar, the
// status bar, the window-level commands, the timers 15 and 20, the private
// messages of the command threads and links, the modeless message windows and
// the profile write-back when it is destroyed.
#include <QMainWindow>
#include <QPointer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mainframe/frame_services.h"
#include "mainframe/message_windows.h"
#include "platform/ui/control_host.h"
#include "platform/ui/messages.h"
#include "plant/dlg_plc_err.h"
#include "resources/mainframe_resources.h"

class CVarnixMVXApp;
class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;
namespace plat {
class RegistryProfile;
}

// The chamber bar: a dialog bar whose controls are found by id.
class CDialogBar : public QWidget, public plat::ui::ControlHost {
    Q_OBJECT
public:
    explicit CDialogBar(QWidget* parent = nullptr) : QWidget(parent) {}
};

// The cell size of the graph-only layout: the client area less the visible
// bars, divided by the grid (integer division). X or Y below 1 count as 1.
struct GraphCell {
    int width = 0, height = 0;
};
GraphCell ComputeGraphCell(int clientWidth, int clientHeight, int toolBarHeight, int sensorBarHeight,
                           int statusBarHeight, int columns, int rows);

class CMainFrame : public QMainWindow, public plat::ui::MessageTarget {
    Q_OBJECT
public:
    // A command: handler plus an optional update rule (enable, check).
    struct CmdState {
        bool enabled = true;
        bool checked = false;
        bool checkable = false;
    };
    using CommandHandler = std::function<void()>;
    using UpdateRule = std::function<void(CmdState&)>;

    explicit CMainFrame(CVarnixMVXApp& app, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Builds bars and status bar (OnCreate); false when any cannot be built.
    bool LoadFrame();

    void SetServices(mf::SensorServices* sensors, mf::AppServices* appServices, mf::WindowFactory* windows);
    void SetProfile(plat::RegistryProfile* profile) { profile_ = profile; }

    // --- commands and menus -------------------------------------------
    void SetCommand(int id, CommandHandler handler, UpdateRule update = {});
    // Runs command `id` as its menu item or button would (false when the
    // command is disabled by its update rule or the settings lock, or unknown).
    bool RunCommand(int id);
    // The state a menu would show for `id` right now.
    CmdState CommandState(int id);
    // Menu of the window type: 128 without sensor windows, 129 with them.
    void SetMenuForSensorWindows(bool sensorWindows);
    // Picks the menu from the document windows that are open.
    void UpdateMenuForWindows();
    int CurrentMenuId() const { return menuId_; }
    // Every command id of the current menu, depth first (the settings-lock walk).
    const std::vector<unsigned>& CollectMenuIds();
    void RemoveMenuCommand(int id);
    QAction* Action(int id);
    QMenuBar* MenuBarWidget() const;

    // --- bars and panes -------------------------------------------------
    QToolBar* ToolBar() const { return m_wndToolBar; }
    QToolBar* SensorBar() const { return m_wndSensorBar; }
    QToolBar* ChamberBarHolder() const { return chamberHolder_; }
    CDialogBar* ChamberBar() const { return m_wndChamberBar; }
    std::string PaneText(int paneId) const;
    void SetPaneText(int paneId, const std::string& text);
    void SetChamberButtonTexts(const std::vector<std::string>& names);  // 32 names, sensor order
    void ShowChamberBar();  // the application's command 32954

    void OnShowAllBars();
    void OnHideAllBars();
    void OnViewMainBar();
    void OnViewSensorBar();
    void OnShowSensorButtons();
    void ToggleGraphOnly();
    void OnTile();
    void OnCascade();
    void ArrangeGraphOnly();

    // --- private messages (Part of the message map) ------------------------
    plat::ui::LRESULT OnSensorDataReply(plat::ui::WPARAM sensor, plat::ui::LPARAM length);
    plat::ui::LRESULT OnSensorStartStopDone(plat::ui::WPARAM sensor, plat::ui::LPARAM started);
    plat::ui::LRESULT OnSensorDegasReply(plat::ui::WPARAM sensor, plat::ui::LPARAM length);
    plat::ui::LRESULT OnSensorStartFailed(plat::ui::WPARAM sensor, plat::ui::LPARAM);
    plat::ui::LRESULT OnSensorGaugeReply(plat::ui::WPARAM sensor, plat::ui::LPARAM length);
    plat::ui::LRESULT OnHostLinkState(plat::ui::WPARAM state, plat::ui::LPARAM);
    plat::ui::LRESULT OnPlcLinkLost(plat::ui::WPARAM, plat::ui::LPARAM);
    plat::ui::LRESULT OnPlcLinkRestored(plat::ui::WPARAM, plat::ui::LPARAM);
    plat::ui::LRESULT OnShowAlarmDisplay(plat::ui::WPARAM, plat::ui::LPARAM);
    void ShowPlcError(bool show);
    // The single-instance hand-over: the 260-byte buffer of a second start.
    // Returns false (the default processing's result) in every case.
    bool OnCopyData(const std::string& buffer);

    // --- message windows ---------------------------------------------------
    void ShowMainMessage(const std::string& text);
    void CloseMainMessage();
    void ShowConnectMessage(short sensor);
    void CloseConnectMessage();
    void ShowDiskErrorMessage(const std::string& text);
    void CloseDiskErrorMessage();

    // --- profile -----------------------------------------------------------
    void SaveSensorSettings(int sensor);

    // --- closing -----------------------------------------------------------
    void OnAppExit();
    void OnAlarmDisplay();
    void OnPassword();
    // The settings-lock dialog (Part of another subsystem): given the lock
    // state, returns the state when it ends.
    void SetPasswordDialog(std::function<bool(bool locked)> run) { passwordDialog_ = std::move(run); }
    // Called once the frame has been destroyed (the program's message loop ends).
    void SetOnDestroyed(std::function<void()> f) { onDestroyed_ = std::move(f); }
    bool Destroyed() const { return destroyed_; }
    // Destroys the window without the close rules and without saving the bar
    // state: the way a failed start removes its main window.
    void DestroyFrameWindow();

    // Members other subsystems read (names as the frame's data model).
    QPointer<QWidget> m_pAlarmDisplay;
    QPointer<QWidget> m_pDiskErrorMsg;
    QPointer<CDlgCommOpen> m_pConnectMsg;
    QPointer<CDlgMainMsg> m_pMainMsg;
    QPointer<CDlgPlcErr> m_pPlcErrorMsg;
    int m_bAlarmDisplayEnabled = 1;
    std::vector<unsigned> m_menuIds;
    bool m_bExitConfirmed = false;
    int m_nSensorBarInUse = 0;
    int m_bAllBarsShown = 1;
    std::atomic<int> m_bAlarmDisplayPending{0};
    // Set while the PLC link reports itself lost (read by the PLC link's
    // measurement permission).
    std::atomic<int> PlcLinkLost{0};
    QStatusBar* m_wndStatusBar = nullptr;

    QMdiArea* MdiArea() const { return mdi_; }

protected:
    void OnTimer(plat::ui::UINT id) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void OnDestroy();

private:
    void buildMenu(const res::MenuTemplate& t);
    void addMenuItems(QMenu* menu, const std::vector<res::MenuItem>& items);
    void addMenuIds(const QList<QAction*>& actions);
    void applyUpdate(QAction* a);
    void updateMenu(QMenu* menu);
    void updateBarButtons();
    QToolBar* buildToolBar(const res::ToolBarTemplate& t);
    void registerMessages();
    void registerFrameCommands();
    void logCommError(int sensor, const std::string& text);
    bool sensorSettingOpen() const;
    bool settingsLocked() const;
    void applyFileCommandLock();

    CVarnixMVXApp& app_;
    plat::RegistryProfile* profile_ = nullptr;
    mf::SensorServices* sensors_ = nullptr;
    mf::AppServices* appServices_ = nullptr;
    mf::WindowFactory* windows_ = nullptr;
    std::unique_ptr<mf::SensorServices> noSensors_;
    std::unique_ptr<mf::WindowFactory> noWindows_;
    QMdiArea* mdi_ = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    QToolBar* m_wndSensorBar = nullptr;
    QToolBar* chamberHolder_ = nullptr;
    CDialogBar* m_wndChamberBar = nullptr;
    std::map<int, QLabel*> panes_;
    std::map<int, QAction*> actions_;
    std::map<int, std::pair<CommandHandler, UpdateRule>> commands_;
    int menuId_ = 0;
    bool destroyed_ = false;
    bool closing_ = false;
    std::function<bool(bool)> passwordDialog_;
    std::function<void()> onDestroyed_;
};
