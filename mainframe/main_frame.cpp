#include "mainframe/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <sys/stat.h>

#include "platform/core/stop_signals.h"
#include "platform/ipc/local_channel.h"
#include "sensorlink/log_condition_dialogs.h"
#include "app/varnix_app.h"
#include "alarms/disk_error_message.h"
#include "mainframe/eqp_map.h"
#include "mainframe/graph_layout.h"
#include "mainframe/graph_layout_dialog.h"
#include "platform/ui/frame_extras.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/prompt_gate.h"
#include "sensorwindow/sensor_steps.h"
#include "view/view_state.h"
#include "mainframe/password_dialog.h"
#include "mainframe/private_messages.h"
#include "mainframe/sensor_setting_dialog.h"
#include "plant/plc_interface.h"
#include "mainframe/composition_list_dialog.h"
#include "recipes/dialogs/gas_calc_dialogs.h"
#include "recipes/dialogs/recipe_select_dialog.h"
#include "platform/core/paths.h"
#include "platform/core/registry_profile.h"
#include "platform/core/settings_write.h"
#include "platform/core/text_file.h"
#include "platform/ui/prompts.h"
#include "platform/ui/string_table.h"
#include "sensorlink/comm_log.h"

using plat::ui::LPARAM;
using plat::ui::LRESULT;
using plat::ui::WPARAM;

namespace {

constexpr unsigned kTimerDiskCheck = 15;
constexpr unsigned kTimerNold = 20;
constexpr int kMinWidth = 470;
constexpr int kMinHeight = 380;
constexpr const char* kBarState = "ToolBarState1";
constexpr const char* kHostConnected = "TAVIK CONNECTED";
constexpr const char* kHostUnconnected = "TAVIK UNCONNECTED";
constexpr const char* kSpCommError = "The communication error occurred in the SP command. Stop measurement.";
constexpr const char* kStCommError = "The communication error occurred in the ST command. Stop measurement.";

// Used until the sensor subsystems install theirs: no sensor has a document.
class NoSensorServices final : public mf::SensorServices {
public:
    bool HasDocument(int) override { return false; }
    int CheckDataReply(int, int, int) override { return -1; }
    int CheckReplySum(int, int) override { return -1; }
    void ProcessReceivedData(int) override {}
    void ProcessDegasReply(int) override {}
    float ConvertGaugeReply(int) override { return 0.0f; }
    void CheckAutoStartByPressure(int, float) override {}
    void SetCommandsSuspended(int) override {}
    void OnCommunicationError(int, bool) override {}
    void CheckSensorStatus(int) override {}
    void ApplyMeasurementState(int, bool) override {}
    void AbortMeasurementStart(int, bool) override {}
};

bool validSensor(WPARAM s) { return s >= 1 && s <= 32; }

// Commands that stay usable while the settings are locked: Password, About
// and the graph-only button, whose rule leaves it enabled.
const std::vector<int> kLockExempt = {32923, 57664, 32960};
constexpr int kRecentFirst = 57616;  // the five recent-file entries
constexpr int kRecentCount = 5;

}  // namespace

// ---------------------------------------------------------------------------

GraphCell ComputeGraphCell(int w, int h, int columns, int rows) {
    GraphCell c;
    c.width = std::max(w, 0) / std::max(columns, 1);
    c.height = std::max(h, 0) / std::max(rows, 1);
    return c;
}

std::vector<QRect> TileCells(int count, QSize area) {
    std::vector<QRect> cells;
    if (count <= 0 || area.width() < 1 || area.height() < 1)
        return cells;
    const int columns = int(std::ceil(std::sqrt(double(count))));
    const int rows = (count + columns - 1) / columns;
    const int tall = columns * rows - count;   // top-row windows that also take the short last row's gap
    auto edgeX = [&](int c) { return int(std::int64_t(area.width()) * c / columns); };
    auto edgeY = [&](int r) { return int(std::int64_t(area.height()) * r / rows); };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            if (r == 1 && c < tall)
                continue;
            const int bottom = r == 0 && c < tall ? 2 : r + 1;
            cells.emplace_back(QPoint(edgeX(c), edgeY(r)), QPoint(edgeX(c + 1) - 1, edgeY(bottom) - 1));
        }
    return cells;
}

// ---------------------------------------------------------------------------

CMainFrame::CMainFrame(CVarnixMVXApp& app, QWidget* parent)
    : plat::ui::MainFrame(parent), app_(app), noSensors_(std::make_unique<NoSensorServices>()),
      noWindows_(std::make_unique<mf::WindowFactory>()) {
    sensors_ = noSensors_.get();
    windows_ = noWindows_.get();
    res::RegisterMainFrameResources();
    appCommands_ = std::make_unique<CAppCommands>(app_, *this);
    plat::ui::SetAppCommandTarget(appCommands_.get());
    frameDialogs_ = std::make_unique<mf::FrameDialogs>();
    frameDialogs_->parent = this;
    frameDialogs_->createEqpMap = [this](QWidget* parent) -> QWidget* {
        CEqpMapDlg::Sources src;
        src.statusBits = [this](int s) { return frameDialogs_->statusBits ? frameDialogs_->statusBits(s) : 0; };
        src.hasDocument = [this](int s) { return sensors_->HasDocument(s); };
        src.measuring = [this](int s) { return app_.Link[std::size_t(s)].Measuring.load() != 0; };
        src.connected = [this](int s) { return app_.Link[std::size_t(s)].Connected.load() != 0; };
        src.chamberName = [this](int s) { return app_.ChamberNames[std::size_t(s)]; };
        src.settingsLocked = [this] { return app_.SettingsLocked != 0; };
        src.sensorWindow = [this](int s) -> QWidget* {
            return frameDialogs_->sensorWindow ? frameDialogs_->sensorWindow(s) : nullptr;
        };
        auto* map = new CEqpMapDlg(app_.ProgramFolder, std::move(src), parent);
        map->Create(parent, false);
        return map;
    };
    frameDialogs_->editRecipes = [this] { return recipes::EditRecipesFromApp(app_, this); };
    frameDialogs_->gasNames = [this](std::vector<std::string>& names) { return mf::RunGasNames(names, this); };
    frameDialogs_->arCoefficient = [this](int& value) { return recipes::RunArCoefficient(value, this); };
    appCommands_->SetSettingsDialogs(frameDialogs_.get());
    // The sensor windows' "Set gas name..." repaints them after the change.
    appCommands_->OnCommand(32868, [this] {
        appCommands_->Settings().OnSetGasNames();
        for (QWidget* w : findChildren<QWidget*>()) w->update();
    });
    appCommands_->OnUpdateCommand(32868, [this](plat::ui::CmdUI& ui) { ui.Enable(frameDialogs_->Offers(32865)); });
    appCommands_->OnCommand(32947, [this] {
        if (recipes::RunGasDefinitions(app_.PeakAlarm, this))
            app_.SavePeakAlarm();
    });
    setWindowTitle("CorvaneRGA");
    setObjectName("CMainFrame");
    setMinimumSize(kMinWidth, kMinHeight);
    setAcceptDrops(true);
    // The menu follows the window type: the sensor windows' menu while any
    // document window is open, the main menu otherwise. A sensor window
    // activated makes its sensor the current one.
    windowActivated_ = connect(MdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        NoteActiveSensor(sub);
        UpdateMenuForWindows();
    });
    registerMessages();
    registerFrameCommands();
}

CMainFrame::~CMainFrame() {
    // The base frame closes the windows still open after this body has run;
    // each close activates another window, and the handler must not reach
    // the half-destroyed frame.
    disconnect(windowActivated_);
    if (plat::ui::AppCommandTarget() == appCommands_.get())
        plat::ui::SetAppCommandTarget(nullptr);
}

void CMainFrame::SetServices(mf::SensorServices* sensors, mf::AppServices* appServices, mf::WindowFactory* windows) {
    sensors_ = sensors ? sensors : noSensors_.get();
    appServices_ = appServices;
    windows_ = windows ? windows : noWindows_.get();
    appCommands_->connectSensor = [this](int s) {
        if (appServices_)
            appServices_->ConnectSensor(s);
    };
    appCommands_->closeSensorWindow = [this](int s) {
        if (sensors_->HasDocument(s))
            sensors_->CloseSensorWindow(s);
    };
}

void CMainFrame::SetProfile(plat::RegistryProfile* profile) {
    profile_ = profile;
    if (profile_)
        MigratePlainPasswordAtStart(*profile_);
}

bool CMainFrame::LoadFrame() {
    SetMenus(res::MainMenu(), {&res::SensorMenu()});
    // The keys the menu texts name.
    SetAccelerators({{Qt::Key_O, plat::ui::acc::Ctrl, 57601},
                     {Qt::Key_S, plat::ui::acc::Ctrl, 57603},
                     {Qt::Key_P, plat::ui::acc::Ctrl, 57607},
                     {Qt::Key_F, plat::ui::acc::Ctrl, 32846},
                     {Qt::Key_M, plat::ui::acc::Ctrl, 32847},
                     {Qt::Key_C, plat::ui::acc::Ctrl, 32772},
                     {Qt::Key_R, plat::ui::acc::Ctrl, 32773},
                     {Qt::Key_D, plat::ui::acc::Ctrl, 32786}});
    m_wndToolBar = AddToolBar(res::FileToolBar());
    m_wndSensorBar = AddToolBar(res::SensorToolBar());
    if (!m_wndToolBar || !m_wndSensorBar)
        return false;
    for (plat::ui::ToolBar* bar : {m_wndToolBar, m_wndSensorBar})
        bar->Bar()->setObjectName(QString("Bar%1").arg(bar->Id()));

    std::vector<plat::ui::StatusPane> panes;
    for (int pane : res::kStatusPanes) {
        int width = pane == res::ID_SEPARATOR ? 0 : pane == res::ID_INDICATOR_TAVIK ? 130 : 36;
        panes.push_back({pane, width, pane == res::ID_SEPARATOR ? std::string() : plat::ui::LoadString(pane)});
    }
    CreateStatusBar(panes);
    m_wndStatusBar = statusBar();
    m_wndStatusBar->setObjectName("StatusBar59393");

    addToolBarBreak();
    m_wndChamberBar = AddDialogBar(res::ChamberBarTemplate());
    if (!m_wndChamberBar || !m_wndChamberBar->ControlsBuilt())
        return false;
    m_wndChamberBar->Bar()->setObjectName("Bar59392");
    m_wndChamberBar->Bar()->setWindowTitle("Chamber");
    OnControlNotify(2581, plat::ui::Notification::Clicked, [this](plat::ui::NotifyInfo&) { OnShowSensorButtons(); });
    OnControlNotify(2582, plat::ui::Notification::Clicked, [this](plat::ui::NotifyInfo&) { ToggleGraphOnly(); });

    // Bar state of the last run.
    if (profile_) {
        if (auto state = profile_->getBinary("General", kBarState))
            restoreState(QByteArray(reinterpret_cast<const char*>(state->data()), int(state->size())));
    }
    if (!SensorBar()->isHidden()) {
        ChamberBarHolder()->hide();
        m_nSensorBarInUse = 0;
    } else {
        m_nSensorBarInUse = ChamberBarHolder()->isHidden() ? 0 : 1;
    }
    // The host-link pane says nothing without the host data link; the link
    // reports its state once it runs.
    if (!app_.TavikFlag)
        SetPaneText(res::ID_INDICATOR_TAVIK, "                 ");
    return true;
}

QAction* CMainFrame::Action(int id) const {
    for (plat::ui::ToolBar* bar : {m_wndToolBar, m_wndSensorBar})
        if (bar)
            if (QAction* a = bar->Button(id))
                return a;
    return MenuAction(id);
}

QMenuBar* CMainFrame::MenuBarWidget() const { return menuBar(); }

void CMainFrame::SetCommand(int id, CommandHandler handler, UpdateRule update) {
    appCommands_->OnCommand(id, std::move(handler));
    if (update)
        appCommands_->OnUpdateCommand(id, std::move(update));
}

bool CMainFrame::settingsLocked() const { return app_.SettingsLocked != 0; }

void CMainFrame::NoteActiveSensor(QMdiSubWindow* sub) {
    auto* w = sub ? dynamic_cast<sensorwindow::CChildFrame*>(sub->widget()) : nullptr;
    if (!w || !w->IsLive())
        return;
    const int n = w->Document().SensorNumber;
    if (n >= 1 && n <= 32)
        app_.CurrentSensor = n;
}

void CMainFrame::UpdateMenuForWindows() { RefreshMenuBar(); }

int CMainFrame::MenuIdForWindows() const {
    // Any document window (a sensor window or a data file's) shows menu 129.
    return MdiArea()->subWindowList().isEmpty() ? res::IDR_MAINFRAME : res::IDR_SENSORTYPE;
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* e) {
    // A double click on the menu bar (not the caption) toggles all bars. The
    // frame watches the whole application's events.
    if (e->type() == QEvent::MouseButtonDblClick && watched == menuBar()) {
        if (m_bAllBarsShown)
            OnHideAllBars();
        else
            OnShowAllBars();
    }
    return plat::ui::MainFrame::eventFilter(watched, e);
}

void CMainFrame::resizeEvent(QResizeEvent* e) {
    plat::ui::MainFrame::resizeEvent(e);
    if (m_wndToolBar)
        rearrangeGraphOnly();
}

const std::vector<unsigned>& CMainFrame::CollectMenuIds() {
    m_menuIds.clear();
    if (QMenuBar* bar = menuBar())
        addMenuIds(bar->actions());
    return m_menuIds;
}

void CMainFrame::addMenuIds(const QList<QAction*>& actions) {
    for (QAction* a : actions) {
        if (a->menu()) {
            addMenuIds(a->menu()->actions());
            continue;
        }
        const QString name = a->objectName();
        if (name.startsWith("cmd_"))
            if (int id = name.mid(4).toInt(); id != 0)
                m_menuIds.push_back(unsigned(id));
    }
}

// ---------------------------------------------------------------------------
// Recent files and dropped files

std::vector<std::string> CMainFrame::RecentFiles() const {
    return profile_ ? profile_->recentFiles(kRecentCount) : std::vector<std::string>{};
}

bool CMainFrame::OpenDataFile(const std::string& given) {
    // Documents and the recent-file list keep full names, whatever folder
    // the name was given from.
    const std::string path = plat::absolutePath(given);
    if (!appServices_ || !appServices_->OpenDocumentFile(path))
        return false;
    if (profile_) {
        profile_->addRecentFile(path, kRecentCount);
        plat::FlushSettings(*profile_, plat::WriteAt::Background);
    }
    return true;
}

void CMainFrame::openRecentFile(int index) {
    const auto files = RecentFiles();
    if (index < 0 || index >= int(files.size()))
        return;
    OpenDataFile(files[std::size_t(index)]);
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& paths) {
    // Only regular files go to the data-file reader.
    for (const std::string& p : paths) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            OpenDataFile(p);
    }
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls() && !settingsLocked())
        e->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* e) {
    std::vector<std::string> paths;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdString());
    e->acceptProposedAction();
    activateWindow();
    OnDropFiles(paths);
}

// ---------------------------------------------------------------------------
// Bars

std::string CMainFrame::PaneText(int paneId) const {
    plat::ui::StatusBar* sb = GetStatusBar();
    return sb ? sb->GetPaneText(sb->CommandToIndex(paneId)) : std::string();
}

void CMainFrame::SetPaneText(int paneId, const std::string& text) {
    if (plat::ui::StatusBar* sb = GetStatusBar())
        sb->SetPaneTextById(paneId, text);
}

void CMainFrame::SetChamberButtonTexts(const std::vector<std::string>& names) {
    for (int i = 0; i < 32 && i < int(names.size()); ++i)
        m_wndChamberBar->SetDlgItemText(2549 + i, names[std::size_t(i)]);
}

void CMainFrame::ShowChamberBar() {
    SensorBar()->hide();
    ChamberBarHolder()->show();
    m_nSensorBarInUse = 1;
}

void CMainFrame::OnShowSensorButtons() {
    SensorBar()->show();
    ChamberBarHolder()->hide();
    m_nSensorBarInUse = 0;
}

void CMainFrame::OnViewMainBar() { ToolBar()->setVisible(ToolBar()->isHidden()); }

void CMainFrame::OnViewSensorBar() {
    QToolBar* bar = m_nSensorBarInUse == 0 ? SensorBar() : ChamberBarHolder();
    bar->setVisible(bar->isHidden());
}

void CMainFrame::OnHideAllBars() {
    ToolBar()->hide();
    (m_nSensorBarInUse == 0 ? SensorBar() : ChamberBarHolder())->hide();
    m_wndStatusBar->hide();
    for (int s = 1; s <= 32; ++s)
        if (sensors_->HasDocument(s))
            sensors_->HideAllBars(s);
    rearrangeGraphOnly();
    m_bAllBarsShown = 0;
}

void CMainFrame::OnShowAllBars() {
    ToolBar()->show();
    (m_nSensorBarInUse == 0 ? SensorBar() : ChamberBarHolder())->show();
    m_wndStatusBar->show();
    for (int s = 1; s <= 32; ++s)
        if (!app_.GraphOnlyLayout && sensors_->HasDocument(s))
            sensors_->ShowAllBars(s);
    rearrangeGraphOnly();
    m_bAllBarsShown = 1;
}

void CMainFrame::ToggleGraphOnly() {
    int newState;
    if (app_.GraphOnlyLayout) {
        OnTile();
        newState = 0;
    } else {
        TileWindows();
        app_.GraphOnlyLayout = 1;
        ArrangeGraphOnly();
        newState = 1;
    }
    m_wndChamberBar->CheckDlgButton(2582, newState);
    if (QAction* a = Action(32960)) {
        a->setCheckable(true);
        a->setChecked(newState != 0);
    }
}

void CMainFrame::OnTile() {
    if (app_.GraphOnlyLayout) {
        app_.GraphOnlyLayout = 0;
        restoreGraphOnlyWindows();
        if (QAction* a = Action(32960))
            a->setChecked(false);
    }
    TileWindows();
}

// The shown, not minimised windows in a grid of about as many columns as
// rows, row by row in the order they were opened; where the last row is
// short, the first windows of the top row reach down into it, so the cells
// fill the area. Each window takes its cell however small, and the main
// window keeps its size (the MDI area's own tiling grows it to fit the
// windows' least sizes, past the screen with many windows).
void CMainFrame::TileWindows() {
    std::vector<QMdiSubWindow*> subs;
    for (QMdiSubWindow* sub : MdiArea()->subWindowList(QMdiArea::CreationOrder))
        if (sub->isVisible() && !sub->isMinimized())
            subs.push_back(sub);
    const std::vector<QRect> cells = TileCells(int(subs.size()), MdiArea()->viewport()->size());
    for (std::size_t i = 0; i < subs.size() && i < cells.size(); ++i) {
        if (subs[i]->isMaximized())
            subs[i]->showNormal();
        if (auto* f = dynamic_cast<sensorwindow::CChildFrame*>(subs[i]->widget()))
            f->PlaceInCell(cells[i]);
        else
            subs[i]->setGeometry(cells[i]);
    }
}

void CMainFrame::OnCascade() {
    if (app_.GraphOnlyLayout) {
        app_.GraphOnlyLayout = 0;
        restoreGraphOnlyWindows();
    }
    MdiArea()->cascadeSubWindows();
    // The cascade gives each window its least size, too small for a graph
    // and its time labels: each takes its normal size at its place.
    for (QMdiSubWindow* sub : MdiArea()->subWindowList()) {
        auto* f = dynamic_cast<sensorwindow::CChildFrame*>(sub->widget());
        if (f && sub->isVisible() && !sub->isMinimized())
            sub->resize(f->NormalSize());
    }
}

void CMainFrame::restoreGraphOnlyWindows() {
    for (int s = 1; s <= 32; ++s) {
        sensorwindow::CChildFrame* f = app_.Link[std::size_t(s)].Frame;
        if (!f || !sensors_->HasDocument(s))
            continue;
        if (m_bAllBarsShown)
            sensors_->ShowAllBars(s);
        f->Document().GraphOnlyFlag = 0;
        f->SetGraphOnlyPlacement(false);
        plat::ui::SetCaptionless(f, false);
    }
}

void CMainFrame::rearrangeGraphOnly() {
    if (!app_.GraphOnlyLayout)
        return;
    for (int s = 1; s <= 32; ++s) {
        sensorwindow::CChildFrame* f = app_.Link[std::size_t(s)].Frame;
        if (f && sensors_->HasDocument(s) && app_.Layout.DispEnable[std::size_t(s)] == 1 &&
            !f->Document().GraphOnlyFlag)
            return;   // a window left its cell: the operator rebuilds the layout
    }
    ArrangeGraphOnly();
}

void CMainFrame::ArrangeGraphOnly() {
    // The MDI area is what the frame's client area leaves beside its bars:
    // it is divided as it is.
    const QSize client = MdiArea()->viewport()->size();
    const LayoutMatrix& L = app_.Layout;
    const GraphCell cell = ComputeGraphCell(client.width(), client.height(), L.X, L.Y);
    for (int s = 1; s <= 32; ++s) {
        const std::size_t u = std::size_t(s);
        sensorwindow::CChildFrame* f = app_.Link[u].Frame;
        QMdiSubWindow* sub = f ? f->SubWindow() : nullptr;
        if (!sub || !sensors_->HasDocument(s))
            continue;
        if (L.DispEnable[u] != 1) {
            sub->showMinimized();
            continue;
        }
        if (sub->isMinimized())
            sub->showNormal();
        sensors_->HideAllBars(s);
        f->SetGraphOnlyPlacement(true);
        CVarnixMVXDoc& d = f->Document();
        view::TwoGraphs(d) = 1;
        view::ScanTwoGraphRatio(d) = 1;
        d.GraphOnlyFlag = 1;
        // A cell under one pixel (a huge stored grid) or outside the grid
        // gets no window.
        const int c = L.SensorX[u], r = L.SensorY[u];
        if (cell.width >= 1 && cell.height >= 1 && c >= 1 && c <= std::max(L.X, 1) && r >= 1 && r <= std::max(L.Y, 1)) {
            plat::ui::SetCaptionless(f, true);
            f->PlaceInCell(QRect((c - 1) * cell.width, (r - 1) * cell.height, cell.width, cell.height));
        }
        if (L.CommonValue[LayoutMatrix::COMMON_SET] != 0)
            mf::ApplyLayoutCommon(L, d, app_, app_.Sensor[u].Ana1Type, app_.Sensor[u].Ana2Type);
        d.UpdateAllViews();
    }
}

void CMainFrame::OnGraphLayout() {
    mf::CDlgSetGraphLayout dlg(app_, app_.SettingsFile("Graph_Layout.INI"), this);
    dlg.Layout = app_.Layout;
    for (int s = 1; s <= 32; ++s)
        dlg.Connected[std::size_t(s)] = app_.Link[std::size_t(s)].Connected.load() != 0;
    if (dlg.DoModal() != plat::ui::IDOK)
        return;
    app_.Layout = dlg.Layout;
    if (plat::ui::MessageBox("Setting to display only the graph?", "Confirm",
                             plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) != plat::ui::IDYES)
        return;
    OnTile();
    app_.GraphOnlyLayout = 1;
    ArrangeGraphOnly();
    if (QAction* a = Action(32960)) {
        a->setCheckable(true);
        a->setChecked(true);
    }
}

// ---------------------------------------------------------------------------
// Commands of the frame itself

void CMainFrame::registerFrameCommands() {
    using plat::ui::CmdUI;
    OnCommand(32802, [this] { OnViewMainBar(); });
    OnUpdateCommand(32802, [this](CmdUI& ui) { ui.SetCheck(ToolBar() && !ToolBar()->isHidden()); });
    OnCommand(32803, [this] { OnViewSensorBar(); });
    OnUpdateCommand(32803, [this](CmdUI& ui) {
        QToolBar* bar = m_nSensorBarInUse == 0 ? SensorBar() : ChamberBarHolder();
        ui.SetCheck(bar && !bar->isHidden());
    });
    OnCommand(32849, [this] { OnTile(); });
    OnCommand(57650, [this] { OnCascade(); });
    OnCommand(32951, [this] { OnHideAllBars(); });
    OnCommand(32953, [this] { OnShowAllBars(); });
    OnCommand(32955, [this] { OnGraphLayout(); });
    OnCommand(32957, [this] { ToggleGraphOnly(); });
    OnUpdateCommand(32957, [this](CmdUI& ui) { ui.SetCheck(app_.GraphOnlyLayout != 0); });
    OnCommand(32882, [this] { OnAlarmDisplay(); });
    OnUpdateCommand(32882, [this](CmdUI& ui) { ui.SetCheck(m_bAlarmDisplayEnabled != 0); });
    OnCommand(57665, [this] { OnAppExit(); });
    OnCommand(32923, [this] { OnPassword(); });
    // Communication-log settings. The host links' own log switches join the
    // dialog once those links exist (they set the command again with them).
    appCommands_->OnCommand(32860, [this] {
        sensorlink::OnCommLogSettings(app_, frameDialogs_->commLogContext ? frameDialogs_->commLogContext()
                                                                         : sensorlink::CommLogSettingsContext{});
    });
    // The recent files of the File menus: entry 1 reads "Recent File" (grey)
    // while the list is empty, the others show only when they hold a file.
    OnCommandRange(kRecentFirst, kRecentFirst + kRecentCount - 1, [this](int id) { openRecentFile(id - kRecentFirst); });
    OnUpdateCommandRange(kRecentFirst, kRecentFirst + kRecentCount - 1, [this](CmdUI& ui) {
        const auto files = RecentFiles();
        const int i = ui.m_nID - kRecentFirst;
        if (i < int(files.size())) {
            ui.SetText("&" + std::to_string(i + 1) + " " + files[std::size_t(i)]);
            ui.Show(true);
            ui.Enable(true);
        } else if (i == 0) {
            ui.SetText("Recent File");
            ui.Show(true);
            ui.Enable(false);
        } else {
            ui.Show(false);
            ui.Enable(false);
        }
    });
}

void CMainFrame::OnAppExit() {
    if (app_.NoldMode && app_.PlcFlag) {
        if (plat::ui::MessageBox("Exit OK?", "Confirm", plat::ui::MB_OKCANCEL) == plat::ui::IDOK)
            m_bExitConfirmed = true;
    }
    PostMessage(plat::ui::WM_CLOSE);
}

void CMainFrame::OnAlarmDisplay() {
    m_bAlarmDisplayEnabled = !m_bAlarmDisplayEnabled;
    if (!m_bAlarmDisplayEnabled) {
        // Destroyed, also when hidden (closing a dialog only hides it).
        if (auto* d = qobject_cast<plat::ui::Dialog*>(m_pAlarmDisplay.data()))
            d->DestroyWindow();
        else if (m_pAlarmDisplay)
            m_pAlarmDisplay->close();
        m_pAlarmDisplay = nullptr;
    } else if (QWidget* w = windows_->CreateAlarmDisplay(this)) {
        m_pAlarmDisplay = w;
        w->show();
    }
}

void CMainFrame::OnPassword() {
    const bool locked = passwordDialog_ ? passwordDialog_(settingsLocked())
                                        : RunPasswordDialog(profile_, settingsLocked(), this);
    app_.SettingsLocked = locked ? 1 : 0;
    ApplySettingsLock();
}

void CMainFrame::ApplySettingsLock() {
    UpdateCommandUI();
    UpdateMenu();
}

bool CMainFrame::CommandLocked(int id) const {
    // While locked every command but Password and About is grey, wherever it
    // is issued from.
    return settingsLocked() && std::find(kLockExempt.begin(), kLockExempt.end(), id) == kLockExempt.end();
}

void CMainFrame::UpdateCommandUI() {
    plat::ui::MainFrame::UpdateCommandUI();
    // A locked program cannot be closed or minimised from its window.
    EnableCloseAndMinimise(!settingsLocked());
}

// ---------------------------------------------------------------------------
// Private messages

void CMainFrame::registerMessages() {
    OnMessage(mf::WM_SENSOR_DD_REPLY, &CMainFrame::OnSensorDataReply);
    OnMessage(mf::WM_SENSOR_STSP_DONE, &CMainFrame::OnSensorStartStopDone);
    OnMessage(mf::WM_SENSOR_DG_REPLY, &CMainFrame::OnSensorDegasReply);
    OnMessage(mf::WM_SENSOR_ST_FAILED, &CMainFrame::OnSensorStartFailed);
    OnMessage(mf::WM_SENSOR_AN_REPLY, &CMainFrame::OnSensorGaugeReply);
    OnMessage(mf::WM_HOSTLINK_STATE, &CMainFrame::OnHostLinkState);
    OnMessage(mf::WM_PLC_LINK_LOST, &CMainFrame::OnPlcLinkLost);
    OnMessage(mf::WM_PLC_LINK_RESTORED, &CMainFrame::OnPlcLinkRestored);
    OnMessage(mf::WM_SHOW_ALARM_DISPLAY, &CMainFrame::OnShowAlarmDisplay);
    OnMessage(plat::ui::WM_CLOSE, [this](WPARAM, LPARAM) -> LRESULT {
        close();
        return 0;
    });
}

LRESULT CMainFrame::OnSensorDataReply(WPARAM s, LPARAM length) {
    if (!validSensor(s) || !sensors_->HasDocument(int(s)))
        return 0;
    int sensor = int(s);
    const sensorwindow::SensorStep step(sensor);
    if (length == mf::kDataRequestRefused) {
        // The unit answered and refused: its run ends as refused, the link
        // stands.
        app_.Link[s].DataRequestBusy = 0;
        sensors_->OnDataRequestRefused(sensor);
        return 0;
    }
    if (length == 0) {
        app_.Link[s].DataRequestBusy = 0;
        sensors_->OnCommunicationError(sensor, false);
        return 0;
    }
    switch (sensors_->CheckDataReply(sensor, int(length), 0)) {
    case -1:
        app_.Link[s].DataRequestBusy = 0;
        sensors_->OnCommunicationError(sensor, true);
        break;
    case 1:
        app_.Link[s].DataRequestBusy = 0;
        sensors_->CheckSensorStatus(sensor);
        break;
    case 0:
        // The busy flag stays set: the document's processor clears it.
        sensors_->ProcessReceivedData(sensor);
        break;
    default:
        break;
    }
    return 0;
}

void CMainFrame::logCommError(int sensor, const std::string& text) {
    // The command threads roll the log path meanwhile: read it under its lock.
    sensorlink::commlog::AppendCommError(app_, sensor, text);
}

LRESULT CMainFrame::OnSensorStartStopDone(WPARAM s, LPARAM started) {
    if (!validSensor(s) || !sensors_->HasDocument(int(s)))
        return 0;
    const sensorwindow::SensorStep step{int(s)};
    if (app_.Link[s].StopFailed.load()) {
        sensorwindow::PromptGate::Instance().Box(this, kSpCommError, "Communication error",
                                                 plat::ui::MB_ICONSTOP | plat::ui::MB_TASKMODAL);
        logCommError(int(s), kSpCommError);
    }
    sensors_->ApplyMeasurementState(int(s), started != 0);
    return 0;
}

LRESULT CMainFrame::OnSensorDegasReply(WPARAM s, LPARAM length) {
    if (!validSensor(s) || !sensors_->HasDocument(int(s)))
        return 0;
    int sensor = int(s);
    const sensorwindow::SensorStep step(sensor);
    if (length == mf::kDegasStepRefused) {
        // The unit answered and refused the power step: the degas ends as
        // refused, the link stands.
        app_.Link[s].DataRequestBusy = 0;
        sensors_->OnDegasRefused(sensor);
    } else if (length == 0) {
        app_.Link[s].DataRequestBusy = 0;
        sensors_->OnCommunicationError(sensor, false);
    } else if (sensors_->CheckReplySum(sensor, int(length)) == 0) {
        sensors_->ProcessDegasReply(sensor);
    } else {
        app_.Link[s].DataRequestBusy = 0;
        sensors_->OnCommunicationError(sensor, true);
    }
    return 0;
}

LRESULT CMainFrame::OnSensorStartFailed(WPARAM s, LPARAM how) {
    if (!validSensor(s) || !sensors_->HasDocument(int(s)))
        return 0;
    const sensorwindow::SensorStep step{int(s)};
    sensors_->SetCommandsSuspended(int(s));
    // A start that got no reply at all may have been taken by the unit: the
    // link is taken as lost, and its return stops the unit and brings it
    // back before anything else is sent. A refusal is an answer: the unit
    // did not start and kept its settings.
    if (how == mf::kStartUnanswered)
        sensors_->NoteLinkLost(int(s));
    // The start's step is put back before the box waits for a person.
    sensors_->AbortMeasurementStart(int(s), false);
    sensorwindow::PromptGate::Instance().Box(this, kStCommError, "Communication error",
                                             plat::ui::MB_ICONSTOP | plat::ui::MB_TASKMODAL);
    logCommError(int(s), kStCommError);
    return 0;
}

LRESULT CMainFrame::OnSensorGaugeReply(WPARAM s, LPARAM length) {
    if (!validSensor(s) || !sensors_->HasDocument(int(s)))
        return 0;
    int sensor = int(s);
    const sensorwindow::SensorStep step(sensor);
    if (length == 0) {
        app_.Link[s].GaugeBusy = 0;
        sensors_->OnCommunicationError(sensor, false);
    } else if (sensors_->CheckReplySum(sensor, int(length)) == 0) {
        float pressure = sensors_->ConvertGaugeReply(sensor);
        sensors_->CheckAutoStartByPressure(sensor, pressure);
    } else {
        app_.Link[s].GaugeBusy = 0;
        sensors_->OnCommunicationError(sensor, true);
    }
    return 0;
}

LRESULT CMainFrame::OnHostLinkState(WPARAM state, LPARAM) {
    if (!GetStatusBar() || GetStatusBar()->CommandToIndex(res::ID_INDICATOR_TAVIK) < 0)
        return 0;
    const char* text = state == 1 ? kHostConnected : state == 0 ? kHostUnconnected : "                 ";
    SetPaneText(res::ID_INDICATOR_TAVIK, text);
    return 0;
}

LRESULT CMainFrame::OnPlcLinkLost(WPARAM, LPARAM) {
    PlcLinkLost = 1;
    if (CPLCinterface* plc = ThePlcLink())
        plc->m_bPlcLinkLost = 1;
    ShowPlcError(true);
    return 0;
}

LRESULT CMainFrame::OnPlcLinkRestored(WPARAM, LPARAM) {
    PlcLinkLost = 0;
    if (CPLCinterface* plc = ThePlcLink())
        plc->m_bPlcLinkLost = 0;
    ShowPlcError(false);
    return 0;
}

void CMainFrame::ShowPlcError(bool show) {
    if (!app_.PlcFlag && !app_.CCLinkFlg)
        return;
    std::string text = app_.OPC_Server_Flg ? "OPC Error" : "Connection with PLC is not established.";
    if (app_.CCLinkFlg)
        return;
    if (show) {
        if (plat::ui::IsWindowVisible(m_pPlcErrorMsg))
            return;
        if (m_pPlcErrorMsg)
            m_pPlcErrorMsg->DestroyWindow();
        m_pPlcErrorMsg = new CDlgPlcErr;
        m_pPlcErrorMsg->m_strMessage = text;
        m_pPlcErrorMsg->CreateAndShow(this);
    } else if (m_pPlcErrorMsg) {
        m_pPlcErrorMsg->DestroyWindow();
        m_pPlcErrorMsg = nullptr;
    }
}

LRESULT CMainFrame::OnShowAlarmDisplay(WPARAM, LPARAM) {
    // A live window (shown or hidden) takes the lines already: no second one.
    if (m_bAlarmDisplayEnabled && !m_pAlarmDisplay) {
        if (QWidget* w = windows_->CreateAlarmDisplay(this)) {
            m_pAlarmDisplay = w;
            w->show();
        }
    }
    m_bAlarmDisplayPending = 0;
    return 0;
}

bool CMainFrame::sensorSettingOpen() const {
    if (CDlgStartUp::IsOpen())
        return true;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->windowTitle() == "Sensor Setting")
            return true;
    return false;
}

bool CMainFrame::OnCopyData(const std::string& buffer) {
    if (sensorSettingOpen())
        return false;
    std::string name = ipc::readHandOverBuffer(buffer);
    if (name.empty())
        return false;
    // Only an existing regular file goes to the data-file reader: a name of a
    // folder, a device or a pipe from another process is not opened.
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    OpenDataFile(name);
    return false;
}

// ---------------------------------------------------------------------------
// Message windows

void CMainFrame::ShowMainMessage(const std::string& text) {
    if (plat::ui::IsWindowVisible(m_pMainMsg))
        m_pMainMsg->DestroyWindow();
    m_pMainMsg = new CDlgMainMsg(this);
    m_pMainMsg->show();
    m_pMainMsg->SetMessageText(text);
}

void CMainFrame::CloseMainMessage() {
    if (plat::ui::IsWindowVisible(m_pMainMsg)) {
        m_pMainMsg->DestroyWindow();
        m_pMainMsg = nullptr;
        repaint();
    }
}

void CMainFrame::ShowConnectMessage(short sensor) {
    if (plat::ui::IsWindowVisible(m_pConnectMsg))
        m_pConnectMsg->DestroyWindow();
    m_pConnectMsg = new CDlgCommOpen(this);
    m_pConnectMsg->show();
    m_pConnectMsg->SetMessageText("Sensor " + std::to_string(sensor) + " is connecting. ");
}

void CMainFrame::CloseConnectMessage() {
    if (plat::ui::IsWindowVisible(m_pConnectMsg)) {
        m_pConnectMsg->DestroyWindow();
        m_pConnectMsg = nullptr;
        repaint();
    }
}

void CMainFrame::ShowDiskErrorMessage(const std::string& text) {
    if (plat::ui::IsWindowVisible(m_pDiskErrorMsg)) {
        if (auto* w = qobject_cast<alarms::CDiskErrorMsgDlg*>(m_pDiskErrorMsg.data())) {
            w->ShowMessage(text);
            return;
        }
        if (auto* w = dynamic_cast<CTextMessageWindow*>(m_pDiskErrorMsg.data()))
            w->SetMessageText(text);
        CentreOver(m_pDiskErrorMsg, this);
        m_pDiskErrorMsg->raise();
        return;
    }
    QWidget* w = windows_->CreateDiskErrorMessage(this, text);
    if (!w) {
        auto* own = new CDlgMainMsg(this);
        own->SetMessageText(text);
        w = own;
    }
    m_pDiskErrorMsg = w;
    w->show();
}

void CMainFrame::CheckDiskSpace() {
    // The warning goes to this frame's window whatever system answers.
    struct FrameHost final : mf::DiskSpaceHost {
        CMainFrame& frame;
        mf::DiskSpaceHost* system;
        FrameHost(CMainFrame& f, mf::DiskSpaceHost* s) : frame(f), system(s) {}
        std::optional<plat::DriveInfo> DriveOf(const std::string& folder) override {
            return system ? system->DriveOf(folder) : mf::DiskSpaceHost::DriveOf(folder);
        }
        plat::FreeSpace Query(const std::string& mountPoint) override {
            return system ? system->Query(mountPoint) : mf::DiskSpaceHost::Query(mountPoint);
        }
        void ReportFailure(const std::string& name) override {
            if (system)
                system->ReportFailure(name);
            else
                mf::ReportFreeSpaceError(name);
        }
        void ShowWarning(const std::string& text) override {
            // Also on the error stream, for unattended runs and their logs.
            if (!frame.m_pDiskErrorMsg)
                std::cerr << "CorvaneRGA:" << text << "\n";
            frame.ShowDiskErrorMessage(text);
        }
        void CloseWarning() override { frame.CloseDiskErrorMessage(); }
    } host(*this, diskHost_);
    mf::CheckDiskSpace(app_, host);
}

void CMainFrame::CloseDiskErrorMessage() {
    if (plat::ui::IsWindowVisible(m_pDiskErrorMsg)) {
        if (auto* d = qobject_cast<plat::ui::Dialog*>(m_pDiskErrorMsg.data()))
            d->DestroyWindow();
        else
            m_pDiskErrorMsg->close();
        m_pDiskErrorMsg = nullptr;
        repaint();
    }
}

// ---------------------------------------------------------------------------
// Timers, closing and destruction

void CMainFrame::OnTimer(plat::ui::UINT id) {
    if (id == kTimerDiskCheck) {
        CheckDiskSpace();
    } else if (id == kTimerNold) {
        // The timer stays armed until the close goes through: a close the
        // server's return refuses (it only minimises) leaves it watching.
        if (app_.NoldMode && app_.PlcFlag && !app_.OPC_Server_Flg && !noldClosePending_ && noldServerGone()) {
            noldClosePending_ = true;
            QPointer<CMainFrame> self(this);
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (!self)
                        return;
                    self->close();
                    if (self && !self->destroyed_)
                        self->noldClosePending_ = false;
                },
                Qt::QueuedConnection);
        }
    }
}

bool CMainFrame::noldServerGone() {
    constexpr int kMissedChecks = 5;
    if (!appServices_ || !appServices_->ServerRegistered()) {
        noldMissedChecks_ = 0;
        return true;
    }
    // The ping runs on a thread of the services' own: the window thread
    // never waits for a stalled server. A ping asked at an earlier tick that
    // has not ended yet is no check.
    const std::optional<bool> answered = appServices_->ServerAnswered();
    if (!answered)
        return false;
    if (*answered) {
        noldMissedChecks_ = 0;
        return false;
    }
    if (++noldMissedChecks_ < kMissedChecks)
        return false;
    noldMissedChecks_ = 0;
    return true;
}

void CMainFrame::changeEvent(QEvent* e) {
    plat::ui::MainFrame::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !app_.TavikFlag)
        OnHostLinkState(2, 0);
}

void CMainFrame::closeEvent(QCloseEvent* e) {
    if (destroyed_) {
        e->accept();
        return;
    }
    // The exit's stops and closes run beside each other as sequences: a
    // close asked again meanwhile waits for them.
    if (exitSteps_.running()) {
        e->ignore();
        return;
    }
    if (unitsClosed_) {
        finishClose(e);
        return;
    }
    // A locked program cannot be closed from its window.
    if (e->spontaneous() && (settingsLocked() || !CloseAndMinimiseEnabled())) {
        e->ignore();
        return;
    }
    // A termination request is an Exit nobody answers: every measuring unit
    // whose close asks the save question stops before the first question of
    // the close, all of them at once; a degas or a Calibration run ends
    // through its own end.
    if (plat::TerminationRequested() && !unitsStopped_) {
        exitSteps_.start(stopUnitsSideBySide(exitSteps_.context()));
        if (exitSteps_.running()) {
            e->ignore();
            return;
        }
    }
    if (app_.NoldMode && app_.PlcFlag && !app_.OPC_Server_Flg) {
        if (m_bExitConfirmed) {
            m_bExitConfirmed = false;
        } else if (appServices_ && appServices_->ServerPresent()) {
            showMinimized();
            e->ignore();
            return;
        }
    }
    if (app_.PlcFlag || app_.CCLinkFlg) {
        for (int s = 1; s <= 32; ++s) {
            if (app_.Link[s].Connected.load() && sensors_->HasDocument(s) &&
                sensors_->BlocksCloseForRemoteCalibration(s)) {
                plat::ui::MessageBox("Chenge [Local] mode.", "Infomation", plat::ui::MB_OK);
                // A termination request is not refused: the close stops it.
                if (plat::TerminationRequested())
                    break;
                e->ignore();
                return;
            }
        }
    }
    // Each document's save question in turn, then the units' stops and
    // closes; Cancel keeps the program open.
    exitCancelled_ = false;
    exitWaits_ = false;
    exitSteps_.start(askStopAndCloseUnits(exitSteps_.context()));
    if (exitSteps_.running()) {
        exitWaits_ = true;
        e->ignore();
        return;
    }
    if (exitCancelled_) {
        e->ignore();
        return;
    }
    finishClose(e);
}

plat::seq::Task<bool> CMainFrame::askSaveQuestions(plat::seq::Context c) {
    std::vector<QPointer<sensorwindow::CChildFrame>> windows;
    for (plat::ui::ChildFrame* child : Children())
        if (auto* w = qobject_cast<sensorwindow::CChildFrame*>(child))
            windows.emplace_back(w);
    for (const auto& w : windows) {
        // Gone with an earlier window's close, or its own close runs and
        // has had its question.
        if (!w || w->SideBySideCloseRunning())
            continue;
        // A Yes while the unit measures stops it before the Save dialog;
        // that wait is the unit's own, the others go on meanwhile.
        w->BeginSaveQuestion();
        while (w && w->SaveQuestionRunning())
            co_await c.after(kSideBySideCheckMs);
        if (w && !w->SaveAnswer())
            co_return false;
    }
    co_return true;
}

plat::seq::Task<> CMainFrame::askStopAndCloseUnits(plat::seq::Context c) {
    if (!co_await askSaveQuestions(c)) {
        exitCancelled_ = true;
        co_return;
    }
    // The person's answers are in: the units still measuring stop all at
    // once (a unit's close would send its stop only once the windows before
    // it had let their units go), then every unit's close runs beside the
    // others': each keeps its own steps and waits.
    co_await stopMeasuringUnits(c);
    co_await closeUnits(c);
    // The close that began this was put off: it comes again, and finds the
    // units closed.
    if (exitWaits_)
        PostMessage(plat::ui::WM_CLOSE);
}

plat::seq::Task<bool> CMainFrame::stopMeasuringUnits(plat::seq::Context c) {
    unitsStopped_ = true;
    std::vector<QPointer<sensorwindow::CChildFrame>> stopping;
    // A window whose own close runs already stops its unit itself (its
    // document goes with that close), and so does one whose close began
    // during the wait.
    for (plat::ui::ChildFrame* child : Children())
        if (auto* w = qobject_cast<sensorwindow::CChildFrame*>(child))
            if (!w->Gone() && w->Document().BeginStopBeforeCloseQuestion())
                stopping.emplace_back(w);
    if (stopping.empty())
        co_return false;
    co_await c.after(CVarnixMVXDoc::kStopSettleMs);
    for (const auto& w : stopping)
        if (w && !w->Gone())
            w->Document().FinishStopBeforeCloseQuestion();
    co_return true;
}

plat::seq::Task<bool> CMainFrame::closeUnits(plat::seq::Context c) {
    unitsClosed_ = true;
    std::vector<QPointer<sensorwindow::CChildFrame>> closing;
    for (plat::ui::ChildFrame* child : Children())
        if (auto* w = qobject_cast<sensorwindow::CChildFrame*>(child)) {
            w->BeginSideBySideClose();
            if (w->SideBySideCloseRunning())
                closing.emplace_back(w);
        }
    if (closing.empty())
        co_return false;
    auto anyRunning = [&closing] {
        return std::any_of(closing.begin(), closing.end(),
                           [](const auto& w) { return w && w->SideBySideCloseRunning(); });
    };
    while (anyRunning())
        co_await c.after(kSideBySideCheckMs);
    co_return true;
}

plat::seq::Task<> CMainFrame::stopUnitsSideBySide(plat::seq::Context c) {
    if (co_await stopMeasuringUnits(c))
        PostMessage(plat::ui::WM_CLOSE);
}

void CMainFrame::finishClose(QCloseEvent* e) {
    if (profile_) {
        QByteArray state = saveState();
        profile_->writeBinary("General", kBarState,
                              std::vector<std::uint8_t>(state.begin(), state.end()));
    }
    closeChildrenStraight();
    e->accept();
    OnDestroy();
}

// The main window goes: whatever window is still open closes here and now,
// its document's waits included, as no event loop may run after this.
void CMainFrame::closeChildrenStraight() {
    for (plat::ui::ChildFrame* child : Children())
        if (auto* w = qobject_cast<sensorwindow::CChildFrame*>(child))
            w->CloseStraight();
    CloseAllChildren();
}

void CMainFrame::DestroyFrameWindow() {
    if (destroyed_)
        return;
    closeChildrenStraight();
    hide();
    OnDestroy();
}

void CMainFrame::OnDestroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    KillTimer(kTimerDiskCheck);
    KillTimer(kTimerNold);
    auto* saving = new CDlgMainMsg(this);
    saving->show();
    saving->SetMessageText("Data Saving. Wait..");
    if (app_.SettingsReady.load() && profile_) {
        app_.Zoomed = isMaximized() ? 1 : 0;
        profile_->writeInt("General", "Zoomed", app_.Zoomed);
        app_.SaveGeneralSettings(*profile_);
        app_.SavePrintSettings(*profile_);
        app_.SaveColorSettings(*profile_);
        plat::FlushSettings(*profile_, plat::WriteAt::Background);
    }
    saving->DestroyWindow();
    if (onDestroyed_)
        onDestroyed_();
}

void CMainFrame::SaveSensorSettings(int sensor) {
    if (!app_.SettingsReady.load() || !profile_ || sensor < 1 || sensor > 32)
        return;
    app_.SaveSensorSettings(*profile_, sensor);
    FlushProfile();
}

bool CMainFrame::FlushProfile() {
    return !profile_ || plat::FlushSettings(*profile_, plat::WriteAt::Background);
}
