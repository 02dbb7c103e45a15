#pragma once
// The single main window of the main program: a multiple-document frame with
// the "File" tool bar, the "Sensor connection" bar or the chamber bar, the
// status bar, the window-level commands, the timers 15 and 20, the private
// messages of the command threads and links, the modeless message windows and
// the profile write-back when it is destroyed.
#include <QPointer>
#include <QRect>
#include <QSize>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mainframe/app_commands.h"
#include "mainframe/disk_monitor.h"
#include "mainframe/frame_dialogs.h"
#include "mainframe/frame_services.h"
#include "mainframe/message_windows.h"
#include "plant/dlg_plc_err.h"
#include "platform/ui/frame.h"
#include "platform/ui/sequence.h"
#include "resources/mainframe_resources.h"

class CVarnixMVXApp;
class QAction;
class QMdiSubWindow;
class QMenuBar;
class QStatusBar;
class QToolBar;
namespace plat {
class RegistryProfile;
}

// The cell size of the graph-only layout: the MDI area (which already lies
// between the frame's bars) divided by the grid (integer division). X or Y
// below 1 count as 1.
struct GraphCell {
    int width = 0, height = 0;
};
GraphCell ComputeGraphCell(int mdiWidth, int mdiHeight, int columns, int rows);
// The cells "Tile" puts `count` windows into: about as many columns as rows
// (columns = the square root rounded up), row by row; where the last row is
// short, the first cells of the top row reach down into it. The cells fill
// the area without gaps or overlaps.
std::vector<QRect> TileCells(int count, QSize area);

class CMainFrame : public plat::ui::MainFrame {
    Q_OBJECT
public:
    using CommandHandler = std::function<void()>;
    using UpdateRule = std::function<void(plat::ui::CmdUI&)>;

    explicit CMainFrame(CVarnixMVXApp& app, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Builds bars and status bar (OnCreate); false when any cannot be built.
    bool LoadFrame();

    void SetServices(mf::SensorServices* sensors, mf::AppServices* appServices, mf::WindowFactory* windows);
    // The windows of other subsystems (never null once services are set).
    mf::WindowFactory* Windows() const { return windows_; }
    // The profile the frame writes; a clear password found in it is replaced
    // by its hash at once.
    void SetProfile(plat::RegistryProfile* profile);

    // --- commands and menus -------------------------------------------
    // The application's command table (the chain's last target).
    CAppCommands& AppCommands() { return *appCommands_; }
    // The setting dialogs the frame's commands open (installed at construction).
    mf::FrameDialogs& FrameDialogs() { return *frameDialogs_; }
    // Sets an entry of the application's command table.
    void SetCommand(int id, CommandHandler handler, UpdateRule update = {});
    // Runs command `id` as its menu item or button would (false when the
    // command is disabled by its update rule or the settings lock, or unknown).
    bool RunCommand(int id) { return ExecuteCommand(id); }
    // The state a menu would show for `id` right now.
    plat::ui::CmdUI CommandState(int id) { return QueryCommand(id); }
    // Picks the menu from the document windows that are open: 128 without
    // them, 129 with them.
    void UpdateMenuForWindows();
    // Every command id of the current menu, depth first (the settings-lock walk).
    const std::vector<unsigned>& CollectMenuIds();
    // Removes a menu item from every menu the frame builds, now and after
    // any later switch of the window type.
    void RemoveMenuCommand(int id) { DeleteMenuItem(id); }
    // The tool button of `id`, else its menu item (null when neither exists).
    QAction* Action(int id) const;
    QMenuBar* MenuBarWidget() const;

    // --- recent files ----------------------------------------------------
    // The five most recent data files, newest first (kept in the profile).
    std::vector<std::string> RecentFiles() const;
    // Opens a data file as a document; on success it heads the recent files.
    bool OpenDataFile(const std::string& path);
    // Documents in windows for combining files (null while none can be opened).
    mf::CombineHost* Combiner() const { return appServices_ ? appServices_->Combiner() : nullptr; }

    // --- bars and panes -------------------------------------------------
    QToolBar* ToolBar() const { return m_wndToolBar ? m_wndToolBar->Bar() : nullptr; }
    QToolBar* SensorBar() const { return m_wndSensorBar ? m_wndSensorBar->Bar() : nullptr; }
    QToolBar* ChamberBarHolder() const { return m_wndChamberBar ? m_wndChamberBar->Bar() : nullptr; }
    plat::ui::DialogBar* ChamberBar() const { return m_wndChamberBar; }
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
    // Tiles the shown windows into cells of the MDI area (TileCells).
    void TileWindows();
    // 32955: "Setting Layout"; after OK, on Yes, the graph-only display.
    void OnGraphLayout();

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
    // Whether a hand-over would be taken now (the "Sensor Setting" dialog
    // makes the frame ignore it).
    bool TakesHandOver() const { return !sensorSettingOpen(); }

    // --- message windows ---------------------------------------------------
    void ShowMainMessage(const std::string& text);
    void CloseMainMessage();
    void ShowConnectMessage(short sensor);
    void CloseConnectMessage();
    void ShowDiskErrorMessage(const std::string& text);
    void CloseDiskErrorMessage();
    // One check of the data folders' free space (start-up and timer 15).
    void CheckDiskSpace();
    // Replaces the system behind the check (tests); null restores it.
    void SetDiskSpaceHost(mf::DiskSpaceHost* host) { diskHost_ = host; }

    // --- profile -----------------------------------------------------------
    void SaveSensorSettings(int sensor);
    // Writes what the profile holds to its file now, so that a setting a
    // command changed outlives a kill or a power loss. A profile that cannot
    // be written is told by the once-only report: once until it can be
    // written again. False when it could not be written.
    bool FlushProfile();

    // --- closing -----------------------------------------------------------
    void OnAppExit();
    void OnAlarmDisplay();
    void OnPassword();
    // The settings-lock dialog: given the lock state, returns the state when
    // it ends (the frame's own "Password Lock" dialog unless replaced).
    void SetPasswordDialog(std::function<bool(bool locked)> run) { passwordDialog_ = std::move(run); }
    // Applies the application's lock flag to the menus, the file commands,
    // the Close item and the minimise box.
    void ApplySettingsLock();
    bool CommandLocked(int id) const override;
    void UpdateCommandUI() override;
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
    // Rebuilds the program's pens and brushes from the colour settings and
    // repaints every sensor view (recreate_color_objects.cpp).
    void RecreateColorObjects();
    QStatusBar* m_wndStatusBar = nullptr;

protected:
    void OnTimer(plat::ui::UINT id) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    int MenuIdForWindows() const override;
    void OnDestroy();

public:
    // Opens the files dropped on the window, in order (regular files only).
    void OnDropFiles(const std::vector<std::string>& paths);

private:
    // The sensor of a live sensor window that became active is the current sensor.
    void NoteActiveSensor(QMdiSubWindow* sub);
    void addMenuIds(const QList<QAction*>& actions);
    void registerMessages();
    void registerFrameCommands();
    void logCommError(int sensor, const std::string& text);
    bool sensorSettingOpen() const;
    bool settingsLocked() const;
    void openRecentFile(int index);
    // The graph-only layout: windows back to normal; re-arranged only while
    // every connected sensor to be shown is in its cell.
    void restoreGraphOnlyWindows();
    void rearrangeGraphOnly();
    // The exit's steps: each window's save question in turn (false when
    // one was cancelled); every measuring unit stops at once (one shared
    // settling wait), before the save questions for a termination, after
    // them for a person's Exit; then every unit's close runs beside the
    // others'; then the windows go. The stop and the close are true when
    // they waited.
    plat::seq::Task<bool> askSaveQuestions(plat::seq::Context c);
    plat::seq::Task<bool> stopMeasuringUnits(plat::seq::Context c);
    plat::seq::Task<bool> closeUnits(plat::seq::Context c);
    plat::seq::Task<> stopUnitsSideBySide(plat::seq::Context c);
    // A person's Exit: the questions, the stops and the closes; the close
    // comes again once they have ended, when they had to wait.
    plat::seq::Task<> askStopAndCloseUnits(plat::seq::Context c);
    void finishClose(QCloseEvent* e);
    void closeChildrenStraight();
    static constexpr unsigned kSideBySideCheckMs = 20;
    plat::seq::Runner exitSteps_;
    bool unitsStopped_ = false;
    bool unitsClosed_ = false;
    bool exitCancelled_ = false;  // a save question was cancelled
    bool exitWaits_ = false;      // the close event waits for the exit's steps

    CVarnixMVXApp& app_;
    plat::RegistryProfile* profile_ = nullptr;
    mf::SensorServices* sensors_ = nullptr;
    mf::AppServices* appServices_ = nullptr;
    mf::WindowFactory* windows_ = nullptr;
    std::unique_ptr<mf::SensorServices> noSensors_;
    std::unique_ptr<mf::WindowFactory> noWindows_;
    std::unique_ptr<CAppCommands> appCommands_;
    std::unique_ptr<mf::FrameDialogs> frameDialogs_;
    QMetaObject::Connection windowActivated_;
    plat::ui::ToolBar* m_wndToolBar = nullptr;
    plat::ui::ToolBar* m_wndSensorBar = nullptr;
    plat::ui::DialogBar* m_wndChamberBar = nullptr;
    mf::DiskSpaceHost* diskHost_ = nullptr;
    bool destroyed_ = false;
    bool closing_ = false;
    // NOLD mode: the measurement server's checks by timer 20. A server
    // that stalls a moment is not gone: its name must be unregistered, or
    // several checks in a row go unanswered.
    bool noldServerGone();
    int noldMissedChecks_ = 0;
    bool noldClosePending_ = false;
    std::function<bool(bool)> passwordDialog_;
    std::function<void()> onDestroyed_;
};
