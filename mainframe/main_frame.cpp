#include "mainframe/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <sys/stat.h>

#include "platform/ipc/local_channel.h"
#include "sensorlink/log_condition_dialogs.h"
#include "app/varnix_app.h"
#include "mainframe/private_messages.h"
#include "mainframe/sensor_setting_dialog.h"
#include "plant/plc_interface.h"
#include "platform/core/registry_profile.h"
#include "platform/core/text_file.h"
#include "platform/ui/prompts.h"
#include "platform/ui/string_table.h"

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

// Commands that stay usable while the settings are locked.
bool lockExempt(int id) { return id == 32923 || id == 57664; }
bool isFileCommand(int id) { return id == 57601 || id == 57603 || id == 57607 || id == 57609; }

std::string menuText(const std::string& t) {
    // The tab separates the accelerator text, as in the menu templates.
    return t;
}

}  // namespace

// ---------------------------------------------------------------------------

GraphCell ComputeGraphCell(int w, int h, int toolBar, int sensorBar, int statusBar, int columns, int rows) {
    GraphCell c;
    int height = h - toolBar - sensorBar - statusBar;
    c.width = w / std::max(columns, 1);
    c.height = std::max(height, 0) / std::max(rows, 1);
    return c;
}

// ---------------------------------------------------------------------------

CMainFrame::CMainFrame(CVarnixMVXApp& app, QWidget* parent)
    : QMainWindow(parent), app_(app), noSensors_(std::make_unique<NoSensorServices>()),
      noWindows_(std::make_unique<mf::WindowFactory>()) {
    sensors_ = noSensors_.get();
    windows_ = noWindows_.get();
    res::RegisterMainFrameResources();
    setWindowTitle("CorvaneRGA");
    setObjectName("CMainFrame");
    setMinimumSize(kMinWidth, kMinHeight);
    mdi_ = new QMdiArea(this);
    setCentralWidget(mdi_);
    // The menu follows the window type: the sensor windows' menu while any
    // document window is open, the main menu otherwise.
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { UpdateMenuForWindows(); });
    registerMessages();
    registerFrameCommands();
    // The bars' buttons follow their update rules while the program idles,
    // as menu items do when their menu opens.
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, this, [this] { updateBarButtons(); });
    idle->start(250);
}

void CMainFrame::updateBarButtons() {
    for (QToolBar* bar : {m_wndToolBar, m_wndSensorBar})
        if (bar && bar->isVisible())
            for (QAction* a : bar->actions())
                if (a->data().isValid())
                    applyUpdate(a);
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::SetServices(mf::SensorServices* sensors, mf::AppServices* appServices, mf::WindowFactory* windows) {
    sensors_ = sensors ? sensors : noSensors_.get();
    appServices_ = appServices;
    windows_ = windows ? windows : noWindows_.get();
}

bool CMainFrame::LoadFrame() {
    SetMenuForSensorWindows(false);
    m_wndToolBar = buildToolBar(res::FileToolBar());
    m_wndSensorBar = buildToolBar(res::SensorToolBar());
    if (!m_wndToolBar || !m_wndSensorBar)
        return false;
    m_wndToolBar->setWindowTitle("File");
    m_wndSensorBar->setWindowTitle("Sensor connection");
    if (QAction* a = Action(32960))
        a->setCheckable(true);

    m_wndStatusBar = statusBar();
    m_wndStatusBar->setObjectName("StatusBar59393");
    for (int pane : res::kStatusPanes) {
        if (pane == res::ID_SEPARATOR)
            continue;
        auto* label = new QLabel(QString::fromStdString(plat::ui::LoadString(pane)), m_wndStatusBar);
        label->setMinimumWidth(pane == res::ID_INDICATOR_TAVIK ? 130 : 36);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        m_wndStatusBar->addPermanentWidget(label);
        panes_[pane] = label;
    }

    m_wndChamberBar = new CDialogBar();
    if (!m_wndChamberBar->BuildControls(res::ChamberBarTemplate(), m_wndChamberBar))
        return false;
    m_wndChamberBar->OnNotify(2581, plat::ui::Notification::Clicked,
                              [this](plat::ui::NotifyInfo&) { OnShowSensorButtons(); });
    m_wndChamberBar->OnNotify(2582, plat::ui::Notification::Clicked,
                              [this](plat::ui::NotifyInfo&) { ToggleGraphOnly(); });
    for (int id = 2549; id <= 2580; ++id)
        m_wndChamberBar->OnNotify(id, plat::ui::Notification::Clicked,
                                  [this, id](plat::ui::NotifyInfo&) { RunCommand(id); });
    chamberHolder_ = new QToolBar(this);
    chamberHolder_->setObjectName("Bar59392");
    chamberHolder_->setWindowTitle("Chamber");
    chamberHolder_->addWidget(m_wndChamberBar);
    addToolBarBreak();
    addToolBar(Qt::TopToolBarArea, chamberHolder_);

    // Bar state of the last run.
    if (profile_) {
        if (auto state = profile_->getBinary("General", kBarState))
            restoreState(QByteArray(reinterpret_cast<const char*>(state->data()), int(state->size())));
    }
    if (!m_wndSensorBar->isHidden()) {
        chamberHolder_->hide();
        m_nSensorBarInUse = 0;
    } else {
        m_nSensorBarInUse = chamberHolder_->isHidden() ? 0 : 1;
    }
    return true;
}

QToolBar* CMainFrame::buildToolBar(const res::ToolBarTemplate& t) {
    auto* bar = new QToolBar(QString::fromStdString(t.title), this);
    bar->setObjectName(QString("Bar%1").arg(t.id));
    for (const plat::ui::ToolButton& b : t.buttons) {
        if (b.id == 0) {
            bar->addSeparator();
            continue;
        }
        QAction* a = Action(b.id);
        if (a->text().isEmpty())
            a->setText(QString::fromStdString(b.text));
        bar->addAction(a);
    }
    addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

QAction* CMainFrame::Action(int id) {
    auto it = actions_.find(id);
    if (it != actions_.end())
        return it->second;
    auto* a = new QAction(this);
    a->setData(id);
    a->setObjectName(QString("cmd%1").arg(id));
    std::string prompt = plat::ui::LoadString(id);
    if (!prompt.empty())
        a->setStatusTip(QString::fromStdString(prompt.substr(0, prompt.find('\n'))));
    connect(a, &QAction::triggered, this, [this, id] { RunCommand(id); });
    actions_[id] = a;
    return a;
}

QMenuBar* CMainFrame::MenuBarWidget() const { return menuBar(); }

void CMainFrame::SetCommand(int id, CommandHandler handler, UpdateRule update) {
    commands_[id] = {std::move(handler), std::move(update)};
    applyUpdate(Action(id));
}

bool CMainFrame::settingsLocked() const { return app_.SettingsLocked != 0; }

CMainFrame::CmdState CMainFrame::CommandState(int id) {
    CmdState st;
    auto it = commands_.find(id);
    if (it == commands_.end() || !it->second.first)
        st.enabled = false;
    else if (it->second.second)
        it->second.second(st);
    // While locked, everything but the password and About items is grey.
    if (settingsLocked() && !lockExempt(id))
        st.enabled = false;
    return st;
}

void CMainFrame::applyUpdate(QAction* a) {
    int id = a->data().toInt();
    CmdState st = CommandState(id);
    a->setEnabled(st.enabled);
    if (st.checkable || a->isCheckable()) {
        a->setCheckable(true);
        a->setChecked(st.checked);
    }
}

bool CMainFrame::RunCommand(int id) {
    CmdState st = CommandState(id);
    if (!st.enabled)
        return false;
    auto it = commands_.find(id);
    it->second.first();
    return true;
}

void CMainFrame::SetMenuForSensorWindows(bool sensorWindows) {
    int want = sensorWindows ? res::IDR_SENSORTYPE : res::IDR_MAINFRAME;
    if (want == menuId_)
        return;
    menuId_ = want;
    buildMenu(sensorWindows ? res::SensorMenu() : res::MainMenu());
}

void CMainFrame::UpdateMenuForWindows() {
    SetMenuForSensorWindows(!mdi_->subWindowList().isEmpty());
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* e) {
    // A double click on the menu bar (not the caption) toggles all bars.
    if (e->type() == QEvent::MouseButtonDblClick && watched == menuBar()) {
        if (m_bAllBarsShown)
            OnHideAllBars();
        else
            OnShowAllBars();
    }
    return QMainWindow::eventFilter(watched, e);
}

void CMainFrame::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    if (app_.GraphOnlyLayout && m_wndToolBar)
        ArrangeGraphOnly();
}

void CMainFrame::buildMenu(const res::MenuTemplate& t) {
    auto* bar = new QMenuBar(this);
    bar->installEventFilter(this);
    for (const res::MenuItem& top : t.items) {
        QMenu* m = bar->addMenu(QString::fromStdString(top.text));
        addMenuItems(m, top.popup);
    }
    setMenuBar(bar);  // deletes the previous bar
}

void CMainFrame::addMenuItems(QMenu* menu, const std::vector<res::MenuItem>& items) {
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { updateMenu(menu); });
    for (const res::MenuItem& it : items) {
        if (!it.popup.empty()) {
            addMenuItems(menu->addMenu(QString::fromStdString(it.text)), it.popup);
        } else if (it.id == 0) {
            menu->addSeparator();
        } else {
            QAction* a = Action(it.id);
            std::string text = it.text;
            std::string shortcut;
            if (auto tab = text.find('\t'); tab != std::string::npos) {
                shortcut = text.substr(tab + 1);
                text.resize(tab);
            }
            a->setText(QString::fromStdString(menuText(text)));
            if (!shortcut.empty())
                a->setShortcut(QKeySequence(QString::fromStdString(shortcut)));
            menu->addAction(a);
        }
    }
}

void CMainFrame::updateMenu(QMenu* menu) {
    // The update rules run when a menu opens, then the settings lock greys
    // everything but the password and About items.
    for (QAction* a : menu->actions())
        if (a->data().isValid())
            applyUpdate(a);
}

const std::vector<unsigned>& CMainFrame::CollectMenuIds() {
    m_menuIds.clear();
    if (QMenuBar* bar = menuBar())
        addMenuIds(bar->actions());
    return m_menuIds;
}

void CMainFrame::addMenuIds(const QList<QAction*>& actions) {
    for (QAction* a : actions) {
        if (a->menu())
            addMenuIds(a->menu()->actions());
        else if (a->data().isValid() && a->data().toInt() != 0)
            m_menuIds.push_back(unsigned(a->data().toInt()));
    }
}

void CMainFrame::RemoveMenuCommand(int id) {
    std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& acts) {
        for (QAction* a : acts) {
            if (a->menu())
                walk(a->menu()->actions());
            else if (a->data().isValid() && a->data().toInt() == id)
                for (QWidget* w : a->associatedWidgets())
                    if (auto* m = qobject_cast<QMenu*>(w))
                        m->removeAction(a);
        }
    };
    if (QMenuBar* bar = menuBar())
        walk(bar->actions());
}

// ---------------------------------------------------------------------------
// Bars

std::string CMainFrame::PaneText(int paneId) const {
    if (paneId == res::ID_SEPARATOR)
        return m_wndStatusBar ? m_wndStatusBar->currentMessage().toStdString() : std::string();
    auto it = panes_.find(paneId);
    return it == panes_.end() ? std::string() : it->second->text().toStdString();
}

void CMainFrame::SetPaneText(int paneId, const std::string& text) {
    if (paneId == res::ID_SEPARATOR) {
        if (m_wndStatusBar)
            m_wndStatusBar->showMessage(QString::fromStdString(text));
        return;
    }
    if (auto it = panes_.find(paneId); it != panes_.end())
        it->second->setText(QString::fromStdString(text));
}

void CMainFrame::SetChamberButtonTexts(const std::vector<std::string>& names) {
    for (int i = 0; i < 32 && i < int(names.size()); ++i)
        m_wndChamberBar->SetDlgItemText(2549 + i, names[std::size_t(i)]);
}

void CMainFrame::ShowChamberBar() {
    m_wndSensorBar->hide();
    chamberHolder_->show();
    m_nSensorBarInUse = 1;
}

void CMainFrame::OnShowSensorButtons() {
    m_wndSensorBar->show();
    chamberHolder_->hide();
    m_nSensorBarInUse = 0;
}

void CMainFrame::OnViewMainBar() { m_wndToolBar->setVisible(m_wndToolBar->isHidden()); }

void CMainFrame::OnViewSensorBar() {
    QToolBar* bar = m_nSensorBarInUse == 0 ? m_wndSensorBar : chamberHolder_;
    bar->setVisible(bar->isHidden());
}

void CMainFrame::OnHideAllBars() {
    m_wndToolBar->hide();
    (m_nSensorBarInUse == 0 ? m_wndSensorBar : chamberHolder_)->hide();
    m_wndStatusBar->hide();
    for (int s = 1; s <= 32; ++s)
        if (sensors_->HasDocument(s))
            sensors_->HideAllBars(s);
    if (app_.GraphOnlyLayout)
        ArrangeGraphOnly();
    m_bAllBarsShown = 0;
}

void CMainFrame::OnShowAllBars() {
    m_wndToolBar->show();
    (m_nSensorBarInUse == 0 ? m_wndSensorBar : chamberHolder_)->show();
    m_wndStatusBar->show();
    for (int s = 1; s <= 32; ++s)
        if (!app_.GraphOnlyLayout && sensors_->HasDocument(s))
            sensors_->ShowAllBars(s);
    if (app_.GraphOnlyLayout)
        ArrangeGraphOnly();
    m_bAllBarsShown = 1;
}

void CMainFrame::ToggleGraphOnly() {
    int newState;
    if (app_.GraphOnlyLayout) {
        app_.GraphOnlyLayout = 0;
        OnTile();
        newState = 0;
    } else {
        mdi_->tileSubWindows();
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
        if (QAction* a = Action(32960))
            a->setChecked(false);
    }
    mdi_->tileSubWindows();
}

void CMainFrame::OnCascade() {
    app_.GraphOnlyLayout = 0;
    mdi_->cascadeSubWindows();
}

void CMainFrame::ArrangeGraphOnly() {
    // The sensor windows place themselves in their cells; the frame only
    // tells each one its cell size (the sensor windows are a later subsystem).
    QSize client = mdi_->size();
    auto h = [](QWidget* w) { return w && w->isVisible() ? w->height() : 0; };
    GraphCell cell = ComputeGraphCell(client.width(), client.height(), h(m_wndToolBar), h(m_wndSensorBar),
                                      h(m_wndStatusBar), app_.Layout.X, app_.Layout.Y);
    (void)cell;
}

// ---------------------------------------------------------------------------
// Commands of the frame itself

void CMainFrame::registerFrameCommands() {
    auto always = [](CmdState&) {};
    SetCommand(32802, [this] { OnViewMainBar(); },
               [this](CmdState& s) { s.checkable = true; s.checked = m_wndToolBar && m_wndToolBar->isVisible(); });
    SetCommand(32803, [this] { OnViewSensorBar(); }, [this](CmdState& s) {
        QToolBar* bar = m_nSensorBarInUse == 0 ? m_wndSensorBar : chamberHolder_;
        s.checkable = true;
        s.checked = bar && bar->isVisible();
    });
    SetCommand(32849, [this] { OnTile(); }, always);
    SetCommand(57650, [this] { OnCascade(); }, always);
    SetCommand(32951, [this] { OnHideAllBars(); }, always);
    SetCommand(32953, [this] { OnShowAllBars(); }, always);
    SetCommand(32957, [this] { ToggleGraphOnly(); },
               [this](CmdState& s) { s.checkable = true; s.checked = app_.GraphOnlyLayout != 0; });
    SetCommand(32882, [this] { OnAlarmDisplay(); },
               [this](CmdState& s) { s.checkable = true; s.checked = m_bAlarmDisplayEnabled != 0; });
    SetCommand(57665, [this] { OnAppExit(); }, always);
    SetCommand(32923, [this] { OnPassword(); }, always);
    // Communication-log settings. The host links' own log switches join the
    // dialog once those links exist (they set the command again with them).
    SetCommand(32860, [this] { sensorlink::OnCommLogSettings(app_, {}); }, always);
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
        if (m_pAlarmDisplay)
            m_pAlarmDisplay->close();
        m_pAlarmDisplay = nullptr;
    } else if (QWidget* w = windows_->CreateAlarmDisplay(this)) {
        m_pAlarmDisplay = w;
        w->show();
    }
}

void CMainFrame::OnPassword() {
    if (!passwordDialog_)
        return;
    bool locked = passwordDialog_(app_.SettingsLocked != 0);
    app_.SettingsLocked = locked ? 1 : 0;
    applyFileCommandLock();
}

void CMainFrame::applyFileCommandLock() {
    // The file commands follow the lock at once on the tool bar; a locked
    // frame cannot be minimised from its window either.
    for (int id : {57601, 57603, 57607, 57609})
        applyUpdate(Action(id));
    Qt::WindowFlags f = windowFlags();
    bool locked = settingsLocked();
    if (locked == bool(f & Qt::WindowMinimizeButtonHint)) {
        setWindowFlag(Qt::WindowMinimizeButtonHint, !locked);
        setWindowFlag(Qt::WindowCloseButtonHint, !locked);
        if (isVisible())
            show();
    }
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
    if (!app_.QLogFlag || !app_.CommLogPath[sensor][0])
        return;
    plat::TextFile f;
    if (f.open(app_.CommLogPath[sensor], plat::TextFile::Append))
        f.write("<CommError> " + text + "\n\n");
}

LRESULT CMainFrame::OnSensorStartStopDone(WPARAM s, LPARAM started) {
    if (!validSensor(s) || !sensors_->HasDocument(int(s)))
        return 0;
    if (app_.Link[s].StopFailed.load()) {
        plat::ui::MessageBox(kSpCommError, "Communication error", plat::ui::MB_ICONSTOP | plat::ui::MB_TASKMODAL);
        logCommError(int(s), kSpCommError);
    }
    sensors_->ApplyMeasurementState(int(s), started != 0);
    return 0;
}

LRESULT CMainFrame::OnSensorDegasReply(WPARAM s, LPARAM length) {
    if (!validSensor(s) || !sensors_->HasDocument(int(s)))
        return 0;
    int sensor = int(s);
    if (length == 0) {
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

LRESULT CMainFrame::OnSensorStartFailed(WPARAM s, LPARAM) {
    if (!validSensor(s) || !sensors_->HasDocument(int(s)))
        return 0;
    sensors_->SetCommandsSuspended(int(s));
    plat::ui::MessageBox(kStCommError, "Communication error", plat::ui::MB_ICONSTOP | plat::ui::MB_TASKMODAL);
    logCommError(int(s), kStCommError);
    sensors_->AbortMeasurementStart(int(s), false);
    return 0;
}

LRESULT CMainFrame::OnSensorGaugeReply(WPARAM s, LPARAM length) {
    if (!validSensor(s) || !sensors_->HasDocument(int(s)))
        return 0;
    int sensor = int(s);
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
    if (!panes_.count(res::ID_INDICATOR_TAVIK))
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
    if (m_bAlarmDisplayEnabled) {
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
    if (appServices_)
        appServices_->OpenDocumentFile(name);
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
        if (auto* w = qobject_cast<CTextMessageWindow*>(m_pDiskErrorMsg.data()))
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

void CMainFrame::CloseDiskErrorMessage() {
    if (plat::ui::IsWindowVisible(m_pDiskErrorMsg)) {
        m_pDiskErrorMsg->close();
        m_pDiskErrorMsg = nullptr;
        repaint();
    }
}

// ---------------------------------------------------------------------------
// Timers, closing and destruction

void CMainFrame::OnTimer(plat::ui::UINT id) {
    if (id == kTimerDiskCheck) {
        if (appServices_)
            appServices_->CheckDiskSpace();
    } else if (id == kTimerNold) {
        bool serverGone = !(appServices_ && appServices_->ServerPresent());
        if (app_.NoldMode && app_.PlcFlag && !app_.OPC_Server_Flg && serverGone) {
            KillTimer(kTimerNold);
            PostMessage(plat::ui::WM_CLOSE);
        }
    }
}

void CMainFrame::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !app_.TavikFlag)
        OnHostLinkState(2, 0);
}

void CMainFrame::closeEvent(QCloseEvent* e) {
    if (destroyed_) {
        e->accept();
        return;
    }
    // A locked program cannot be closed from its window.
    if (e->spontaneous() && settingsLocked()) {
        e->ignore();
        return;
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
                e->ignore();
                return;
            }
        }
    }
    if (profile_) {
        QByteArray state = saveState();
        profile_->writeBinary("General", kBarState,
                              std::vector<std::uint8_t>(state.begin(), state.end()));
    }
    mdi_->closeAllSubWindows();
    e->accept();
    OnDestroy();
}

void CMainFrame::DestroyFrameWindow() {
    if (destroyed_)
        return;
    mdi_->closeAllSubWindows();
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
        profile_->flush();
    }
    saving->DestroyWindow();
    if (onDestroyed_)
        onDestroyed_();
}

void CMainFrame::SaveSensorSettings(int sensor) {
    if (!app_.SettingsReady.load() || !profile_ || sensor < 1 || sensor > 32)
        return;
    app_.SaveSensorSettings(*profile_, sensor);
    profile_->flush();
}
