#include "program/corvane_program.h"

#include <QApplication>
#include <QDialog>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <set>
#include <thread>

#include "program/about_box.h"
#include "program/companions.h"
#include "program/splash_window.h"
#include "program/startup_steps.h"
#include "app/varnix_app.h"
#include "mainframe/main_frame.h"
#include "mainframe/private_messages.h"
#include "mainframe/sensor_setting_dialog.h"
#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/core/registry_profile.h"
#include "platform/core/stop_signals.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"
#include "sensorwindow/prompt_gate.h"
#include "view/integral_result_dialog.h"
#include "view/panels/mode_panels.h"
#include "view/panels/print_page.h"

namespace startup {
namespace {

// The settings loaders' messages go to real message boxes, except the
// start-up failures, which the start-up sequence itself shows (once).
class StartupMessages final : public AppMessages {
public:
    std::set<std::string> held;  // texts to hold back instead of showing
    std::vector<std::string> heldSeen;
    int messageBox(const std::string& text, const std::string& caption, unsigned type) override {
        if (held.count(text)) {
            heldSeen.push_back(text);
            return appmsg::IdOk;
        }
        return plat::ui::MessageBox(text, caption, type);
    }
};

std::string bounded(const char* s, std::size_t n) { return std::string(s, strnlen(s, n)); }

}  // namespace

// Without documents (tests of the start-up alone) no file can be opened;
// the program's CorvaneServices reads them.
bool ProgramServices::OpenDataFile(const std::string& path) {
    plat::ui::MessageBox("Cannot open the data file \"" + path + "\".", "CorvaneRGA",
                         plat::ui::MB_ICONEXCLAMATION);
    return false;
}

CorvaneProgram::CorvaneProgram(CVarnixMVXApp& app, ProgramServices& services)
    : app_(app), services_(services), messages_(std::make_unique<StartupMessages>()) {
    app_.SetMessages(messages_.get());
    plat::SetSettingsFailureReport([this](const plat::SettingsWriteFailure& f) { reportSettingsFailure(f); });
    plat::SetSettingsWrittenNote([this](const std::string& path) {
        std::lock_guard<std::mutex> lock(settingsToldLock_);
        settingsTold_.erase(path);
        unreadableTold_.erase(path);
    });
}

CorvaneProgram::~CorvaneProgram() {
    app_.SetMessages(nullptr);
    app_.Profile = nullptr;
    notifier_.reset();
    // The windows write their settings as they go: still told.
    destroyFrame();
    plat::SetSettingsFailureReport(nullptr);
    plat::SetSettingsWrittenNote(nullptr);
}

void CorvaneProgram::InstallStopSignals() {
    plat::InstallStopSignals([this] { requestClose(/*terminate=*/true); });
}

int CorvaneProgram::Run(const std::vector<std::string>& args) {
    CommandLine cl = parseCommandLine(args);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallStopSignals();
    StartResult r = runInitInstance(*this, cl);
    if (r == StartResult::HandedOver) {
        plat::RemoveStopSignals();
        return 0;
    }
    int code = 1;
    if (r == StartResult::Running) {
        // A close asked for before the frame existed takes effect now; the
        // frame may also be gone already (closed during a start-up dialog).
        if (closeRequested_ && frame_ && !frame_->Destroyed()) {
            // The NOLD start cleared the confirmation a termination gave.
            if (terminateRequested_)
                frame_->m_bExitConfirmed = true;
            frame_->close();
        }
        if (frame_ && !frame_->Destroyed()) {
            inMainLoop_ = true;
            code = QApplication::exec();
            inMainLoop_ = false;
        } else {
            code = 0;
        }
        // The windows closed at the end are deleted before the exit.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    destroyFrame();
    int exitCode = runExitInstance(*this, code);
    // A start ended by a termination request (a question it answered, a wait
    // it gave up) ends as asked, not as a failure.
    const bool terminated = plat::TerminationRequested();
    plat::RemoveStopSignals();
    if (r == StartResult::Failed)
        return terminated ? 0 : 1;
    return exitCode;
}

void CorvaneProgram::requestClose(bool terminate) {
    // A termination request (SIGTERM, SIGINT, SIGHUP) must not wait for a
    // person: the prompt layer has ended its own boxes and dialogs with the
    // answers that let the close go on; other modal windows are cancelled as
    // their Cancel button would, so nothing keeps the program alive.
    closeRequested_ = true;
    if (terminate) {
        terminateRequested_ = true;
        // What the sensor link would still ask (a connect under way) is
        // not waited for either.
        services_.TerminationRequested();
    }
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            break;  // it refused to go; the frame's close still follows
    }
    if (frame_ && !frame_->Destroyed()) {
        // A termination is an Exit already confirmed: in the NOLD mode with
        // the PLC link the close box only minimises the window.
        if (terminate)
            frame_->m_bExitConfirmed = true;
        frame_->PostMessage(plat::ui::WM_CLOSE);
    }
}

void CorvaneProgram::destroyFrame() {
    if (!frame_)
        return;
    services_.AttachFrame(nullptr);
    app_.SensorSettingsChanged = nullptr;
    plat::ui::SetBoxHoldCheck(nullptr);
    sensorwindow::PromptGate::Instance().Watch(nullptr);
    frame_->DestroyFrameWindow();
    app_.MainWnd = nullptr;
    // What its windows tell while they are deleted finds no main window.
    CMainFrame* frame = frame_;
    frame_ = nullptr;
    delete frame;
}

// --------------------------------------------------------------- instance

bool CorvaneProgram::acquireInstanceLock() {
    std::string why;
    if (!lock_.acquire(kMainProgramTitle, &why)) {
        if (why != "held by another process")
            std::cerr << "CorvaneRGA: single-instance lock: " << why << "\n";
        return why != "held by another process";  // an unusable lock does not stop the program
    }
    if (endpoint_.listen(kMainProgramTitle, &why)) {
        notifier_ = std::make_unique<QSocketNotifier>(endpoint_.fd(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            endpoint_.serveOne([this](ipc::Request r, const std::string& p) { return onChannelRequest(r, p); });
        });
    } else {
        std::cerr << "CorvaneRGA: hand-over channel: " << why << "\n";
    }
    return true;
}

std::uint32_t CorvaneProgram::onChannelRequest(ipc::Request r, const std::string& payload) {
    switch (r) {
    case ipc::Request::Ping:
        return 1;
    case ipc::Request::OpenFile:
        // A file handed over while the start still reads its tables is
        // opened once the start has finished (a document shown before the
        // gas names are read would keep nameless legends); a failed start
        // drops it with the rest.
        if (startingUp_) {
            if (!frame_ || frame_->TakesHandOver())
                heldHandOvers_.push_back(payload);
            return 0;
        }
        if (frame_ && !frame_->Destroyed())
            frame_->OnCopyData(payload);
        return 0;
    case ipc::Request::Close:
        requestClose(/*terminate=*/false);
        return 1;
    case ipc::Request::PlcLinkLost:
        if (frame_)
            frame_->PostMessage(mf::WM_PLC_LINK_LOST);
        return 1;
    case ipc::Request::PlcLinkRestored:
        if (frame_)
            frame_->PostMessage(mf::WM_PLC_LINK_RESTORED);
        return 1;
    }
    return 0;
}

bool CorvaneProgram::handOverToRunningInstance(const std::string& buffer260) {
    // The running instance may still be starting (its channel not open yet,
    // or its window thread busy): keep asking within one overall limit.
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::seconds(15);
    // Said before the wait, so that whoever started this copy sees why it
    // has not opened a window (and a script can tell it is waiting).
    std::cerr << "CorvaneRGA: handing the start over to the running instance\n" << std::flush;
    // A termination request ends the wait at once: nothing is started.
    while (clock::now() < deadline && !plat::TerminationRequested()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (ipc::sendRequest(kMainProgramTitle, ipc::Request::OpenFile, buffer260, int(std::max<long long>(left, 1)),
                             &plat::TerminationRequested))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (plat::TerminationRequested())
        std::cerr << "CorvaneRGA: ended while waiting for the running instance\n";
    else
        std::cerr << "CorvaneRGA: another instance holds the lock but does not answer\n";
    return false;
}

void CorvaneProgram::enableSplash(bool on) { CSplashWnd::EnableSplash(on); }

void CorvaneProgram::loadProfileSettings() {
    profile_ = std::make_unique<plat::RegistryProfile>();
    app_.Profile = profile_.get();
}

void CorvaneProgram::setWaitCursor(bool on) {
    if (on && !waitCursor_)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (!on && waitCursor_)
        QApplication::restoreOverrideCursor();
    waitCursor_ = on;
}

// --------------------------------------------------------------- settings

void CorvaneProgram::readIniGroup1() {
    ini_ = plat::IniDocument::load(app_.IniFile());
    app_.LoadIniGroup1(ini_);
}

void CorvaneProgram::readChamberNames() { app_.LoadChamberNames(); }

bool CorvaneProgram::createMainFrame() {
    frame_ = new CMainFrame(app_);
    frame_->SetProfile(profile_.get());
    frame_->SetServices(services_.Sensors(), this, services_.Windows());
    if (!frame_->LoadFrame()) {
        delete frame_;
        frame_ = nullptr;
        return false;
    }
    app_.MainWnd = frame_;
    // Settings a command changed reach the profile file at once, before the
    // command returns. A failed write is told by the once-only report, whose
    // box comes after the step (a command may run inside the processing of
    // a sensor reply). From another thread the write goes to the window's.
    QPointer<CMainFrame> frame(frame_);
    app_.SensorSettingsChanged = [frame](int sensor) {
        if (!frame)
            return;
        auto save = [frame, sensor] {
            if (frame && !frame->Destroyed())
                frame->SaveSensorSettings(sensor);
        };
        if (QThread::currentThread() == frame->thread())
            save();
        else
            QMetaObject::invokeMethod(frame.data(), save, Qt::QueuedConnection);
    };
    // The reports of the runs, steps and links reach a person through the
    // gate, which weighs the units this program measures with; every
    // prompt tells whether it opened inside a measuring unit's reply (the
    // box log and the test records carry it).
    sensorwindow::PromptGate::Instance().Watch(&app_);
    plat::ui::SetBoxHoldCheck([] { return sensorwindow::PromptGate::Instance().WouldHold(); });
    // A range integrated on a trend graph shows its results in their dialog.
    static view::DialogIntegralUi integralUi;
    doc::SetIntegralUi(&integralUi);
    // The Analog, Calibration and Degas windows draw their panels.
    panels::InstallModePanels();
    panels::InstallPrinting();
    services_.AttachFrame(frame_);
    frame_->SetOnDestroyed([this] {
        // A connect that dispatched the Exit ends after its exchange
        // instead of connecting (and starting) a unit for a closed window.
        services_.MainWindowClosed();
        // Windows without a parent (result lists and the like) go with the
        // frame; one that refuses its close must not keep the program
        // alive, so the loop ends without asking the windows again.
        plat::ui::DestroyOwnerlessWindows();
        if (inMainLoop_)
            QCoreApplication::exit(0);
    });
    frame_->SetCommand(32771, [this] { runSensorSetting(); });
    frame_->SetCommand(57664, [this] { OnAppAbout(app_, frame_); });
    CSplashWnd::ShowSplash(frame_);
    return true;
}

void CorvaneProgram::nameChamberButtons() {
    std::vector<std::string> names(app_.ChamberNames.begin() + 1, app_.ChamberNames.end());
    frame_->SetChamberButtonTexts(names);
}

void CorvaneProgram::removeUnusedMenuCommands() {
    frame_->RemoveMenuCommand(32886);
    frame_->RemoveMenuCommand(32887);
}

void CorvaneProgram::setSettingsReady(bool ready) { app_.SettingsReady = ready ? 1 : 0; }

void CorvaneProgram::startNoldMode() {
    app_.NoldMode = 1;
    frame_->SetTimer(20, 1000);
    frame_->m_bExitConfirmed = false;
    frame_->setWindowTitle("Ostrel MVX -KESTO-  [NOLD Mode]");
}

bool CorvaneProgram::openDocumentFile(const std::string& path) {
    return frame_ ? frame_->OpenDataFile(path) : services_.OpenDataFile(path);
}

void CorvaneProgram::showMainWindow() {
    if (profile_ && profile_->getInt("General", "Zoomed", 1) != 0)
        frame_->showMaximized();
    else
        frame_->show();
}

void CorvaneProgram::readProfileGeneralAndPrint() {
    app_.LoadGeneralSettings(*profile_);
    app_.LoadPrintSettings(*profile_);
    // With no printer queue the PDF target is the default printer: it takes
    // over `Orient` and `PaperSize`, which go back to the profile at exit.
    app_.PrinterSettingsLock = &app_.Orient;
}

void CorvaneProgram::readIniGroup2() { app_.LoadIniGroup2(ini_); }

void CorvaneProgram::initialiseSensorTables() {
    for (int s = 1; s <= 32; ++s) {
        SensorLinkState& l = app_.Link[s];
        l.Doc = nullptr;
        l.DataRequestBusy = 0;
        l.SecondBusy = 0;
        l.GaugeBusy = 0;
        l.Measuring = 0;
        l.StopFailed = 0;
        app_.Sensor[s].ArCoefFlag = 0;
        char label[8];
        std::snprintf(label, sizeof label, "#%02d", s);
        l.SensorLabel = label;
        app_.LoadSensorSettings(*profile_, s);
        l.ControlUnitVersion = kNoControlUnitVersion;
        l.HeLogOpen = 0;
        l.HeLogDoc = nullptr;
        l.HeLogFrame = nullptr;
        l.Connected = 0;
    }
}

void CorvaneProgram::readColours() { app_.LoadColorSettings(*profile_); }

int CorvaneProgram::readSensorTypes() {
    auto* m = static_cast<StartupMessages*>(messages_.get());
    m->held = {kIniIncorrect};
    bool ok = app_.LoadSensorTypes(ini_);
    m->held.clear();
    return ok ? std::max(app_.SensorTypeCount, 1) : 0;
}

StartupHooks::RecipeLoad CorvaneProgram::readRecipes() {
    auto* m = static_cast<StartupMessages*>(messages_.get());
    m->held = {kRcpMissing};
    m->heldSeen.clear();
    bool countWrong = false;
    app_.AskContinueAfterRecipeError = [&countWrong] {
        countWrong = true;
        return true;  // the sequence asks the operator
    };
    bool ok = app_.LoadRecipes(ini_);
    app_.AskContinueAfterRecipeError = nullptr;
    m->held.clear();
    if (!ok)
        return RecipeLoad::Missing;
    return countWrong ? RecipeLoad::CountWrong : RecipeLoad::Ok;
}

void CorvaneProgram::readIniGroup3() {
    app_.LoadIniGroup3(ini_);
    if (app_.AnaOutFlag)
        services_.OpenAnalogOut();
    // The Ver.2 board is tried only when its option is on; the rules that
    // follow from it (and from the PLC link) apply either way.
    app_.SettleAnalogBoard2(app_.AnaOut2Flag && services_.OpenAnalogOut2());
    // Menu commands of analog boards that are not in use.
    // The sensor windows' items (32859, 32889) go with them.
    if (!app_.AnaOutFlag) {
        frame_->RemoveMenuCommand(32858);
        frame_->RemoveMenuCommand(32859);
    }
    if (!app_.AnaOut2Flag || !app_.AnalogOut2Ready) {
        frame_->RemoveMenuCommand(32890);
        frame_->RemoveMenuCommand(32889);
    }
    // The He sensitivity calibration items, with the separator before them.
    if (!app_.HeProofFlag)
        for (int id : {32855, 32856, 32857})
            frame_->RemoveMenuCommand(id);
    // The measurement-mode commands serve automatic measurement over the
    // sensor network only.
    if (!app_.AutoMesFlag || app_.CommunicationType)
        for (int id : {32876, 32875})
            frame_->RemoveMenuCommand(id);
}

void CorvaneProgram::buildOptionText() { app_.OptionText = BuildOptionText(app_); }
void CorvaneProgram::fillTimeAxisLabels() { app_.FillTimeAxisLabels(); }
void CorvaneProgram::setCommLogDates() { SetCommLogDates(app_, plat::clock().localNow()); }
void CorvaneProgram::createCommLogFolders() {
    CreateCommLogFolders(app_, plat::clock().localNow());
    services_.ResumeCommLogs();
}
void CorvaneProgram::prepareHostLine() { app_.HostPortOpen = 0; }
void CorvaneProgram::readGasNames() { app_.LoadGasNames(); }

void CorvaneProgram::checkDiskSpaceAndArmTimer() {
    frame_->CheckDiskSpace();
    frame_->SetTimer(15, 3600000);
}

void CorvaneProgram::createLocks() {
    app_.PlcWorkerStarted = 0;
    app_.SettingsReady = 1;
}

void CorvaneProgram::startPlcLink() {
    services_.StartPlcLink();
    app_.PlcWorkerStarted = 1;
}

void CorvaneProgram::clearAutoStartFlags() {
    for (int s = 1; s <= 32; ++s)
        app_.Link[s].StartDeferral = 0;
}

void CorvaneProgram::readPeakAlarmAndLayout() {
    app_.LoadPeakAlarm();
    app_.LoadGraphLayout();
    app_.GraphOnlyLayout = 0;
    for (SensorLinkState& link : app_.Link)
        link.ModeChangeQuestionOff = 0;
}

void CorvaneProgram::showAllBars() { frame_->OnShowAllBars(); }
bool CorvaneProgram::ctrlHeld() { return plat::ui::IsCtrlHeld(); }

bool CorvaneProgram::sensorCheckedAndNotConnected(int s) {
    return app_.Sensor[s].Check && !app_.Link[s].Connected.load();
}

void CorvaneProgram::connectSensor(int s) { services_.ConnectSensor(s); }
void CorvaneProgram::dispatchOneMessage() { plat::ui::PumpMessagesOnce(); }

void CorvaneProgram::runSensorSetting() {
    SensorSettingHooks h;
    h.connectSensor = [this](int s) { services_.ConnectSensor(s); };
    h.dispatchOneMessage = [] { plat::ui::PumpMessagesOnce(); };
    RunSensorSetting(app_, *profile_, h, frame_);
}

void CorvaneProgram::startWatchdog() { app_.StartWatchdog(); }

void CorvaneProgram::keepSystemAwake(bool on) {
    if (on)
        awake_.Start();
    else
        awake_.Stop();
}
void CorvaneProgram::setInitialised(bool on) {
    app_.Initialised = on ? 1 : 0;
    // Cleared at the start's first step, set at its last.
    startingUp_ = !on;
    if (on)
        openHeldHandOvers();
}

void CorvaneProgram::openHeldHandOvers() {
    std::vector<std::string> held;
    held.swap(heldHandOvers_);
    for (const std::string& buffer : held)
        if (frame_ && !frame_->Destroyed())
            frame_->OnCopyData(buffer);
}

// --------------------------------------------------------------- companions

bool CorvaneProgram::programPresent(const std::string& title) { return ipc::isPresent(title); }

bool CorvaneProgram::startProgram(const std::string& relativePath) {
    // A missing program is not reported; the sensor connection checks the
    // server's presence itself later.
    return startDetached(companionPath(app_.ProgramFolder, relativePath));
}

void CorvaneProgram::pumpMessagesFor(int ms) { plat::ui::PumpMessagesFor(std::uint32_t(ms)); }
void CorvaneProgram::closeProgram(const std::string& title) { ipc::requestClose(title); }
bool CorvaneProgram::olderProgramRunning() { return ipc::isPresent("KESTO Razav VarnixMVX"); }

int CorvaneProgram::messageBox(const std::string& text, const std::string& caption, unsigned flags) {
    return plat::ui::MessageBox(text, caption, flags);
}

void CorvaneProgram::reportRefusedSetting(const std::string& text) {
    std::cerr << "CorvaneRGA: " << text << "\n";
    plat::ui::MessageBox(text, "INI file malfunction", plat::ui::MB_ICONEXCLAMATION);
}

StartupFlags CorvaneProgram::flags() {
    StartupFlags f;
    f.PlcFlag = app_.PlcFlag;
    f.ClusterFlag = app_.ClusterFlag;
    f.CCLinkFlg = app_.CCLinkFlg;
    f.TolimarFlag = app_.TolimarFlag;
    f.DRN_Flg = app_.DRN_Flg;
    f.OPC_Server_Flg = app_.OPC_Server_Flg;
    f.StartUpStart = app_.StartUpStart;
    f.StartUpDialog = app_.StartUpDialog;
    f.HostCOMFlag = app_.HostCOMFlag;
    f.AnaOutFlag = app_.AnaOutFlag;
    f.AnaOut2Flag = app_.AnaOut2Flag;
    f.Ver34TogetherFlag = app_.Ver34TogetherFlag;
    f.NoldMode = app_.NoldMode;
    f.TavikFlag = app_.TavikFlag;
    f.ExeFileName = bounded(app_.ExeFileName, sizeof app_.ExeFileName);
    return f;
}

// --------------------------------------------------------------- shut-down

void CorvaneProgram::stopPlcPoll() { services_.StopPlcPoll(); }

void CorvaneProgram::savePrinterSettings() {
    // Only when start-up applied printer settings (no printer is set up on
    // this platform at start, so nothing was taken over).
    if (app_.PrinterSettingsLock && profile_) {
        profile_->writeInt("Print", "Orient", std::int16_t(app_.Orient));
        profile_->writeInt("Print", "PaperSize", std::int16_t(app_.PaperSize));
        plat::FlushSettings(*profile_, plat::WriteAt::Background);
    }
}

bool CorvaneProgram::initialised() { return app_.Initialised.load() == 1; }
bool CorvaneProgram::hostPortOpen() { return app_.HostPortOpen != 0; }

void CorvaneProgram::writeIniBack() { app_.WriteBackIniSettings(); }

void CorvaneProgram::writeProfileBack() {
    // The main window put the session's settings into the profile as it
    // closed; what could not be written is told once.
    if (profile_)
        plat::FlushSettings(*profile_, plat::WriteAt::Background);
}

void CorvaneProgram::reportSettingsFailure(const plat::SettingsWriteFailure& f) {
    const unsigned style = plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_TASKMODAL;
    const std::string text = plat::SettingsFailureText(f);
    {
        std::lock_guard<std::mutex> lock(settingsToldLock_);
        if (f.unreadable) {
            // Told once by the platform; it stands for every failed write
            // of that file that follows.
            unreadableTold_.insert(f.path);
            settingsTold_.insert(f.path);
        } else if (unreadableTold_.count(f.path)) {
            return;  // its writes fail because it cannot be read: told
        } else if (f.at == plat::WriteAt::Command) {
            // The command's box tells the background writes of this file
            // that follow it too.
            settingsTold_.insert(f.path);
        }
    }
    if (f.at == plat::WriteAt::Command) {
        plat::ui::MessageBox(text, f.caption, style);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(settingsToldLock_);
        if (!settingsTold_.insert(f.path).second && !f.unreadable)
            return;  // told already: the stderr line only
    }
    // While the main window runs, the box comes after the step that wrote
    // (a timer, a reply's processing); at the start and the exit, now.
    if (frame_ && !frame_->Destroyed()) {
        sensorwindow::PromptGate::Instance().Post(
            frame_, [text, caption = f.caption] { plat::ui::MessageBox(text, caption, style); });
        return;
    }
    plat::ui::MessageBox(text, f.caption, style);
}

bool CorvaneProgram::programFolderWritable() { return plat::isWritableDir(app_.ProgramFolder); }

void CorvaneProgram::setAnalogOutZero(int channel) { services_.SetAnalogOutZero(channel); }
bool CorvaneProgram::analogOut2Open() { return app_.AnalogOut2Ready != 0; }
void CorvaneProgram::zeroAnalogOut2() { services_.ZeroAnalogOut2(); }
void CorvaneProgram::stopWatchdog() { app_.StopWatchdog(); }

// --------------------------------------------------------------- frame services

bool CorvaneProgram::OpenDocumentFile(const std::string& path) { return services_.OpenDataFile(path); }
void CorvaneProgram::ConnectSensor(int sensor) { services_.ConnectSensor(sensor); }
bool CorvaneProgram::ServerPresent() { return ipc::isPresent(kServerTitle); }
std::optional<bool> CorvaneProgram::ServerAnswered() {
    if (!serverProbe_)
        serverProbe_ = std::make_unique<ipc::PresenceProbe>(kServerTitle);
    return serverProbe_->Poll();
}
bool CorvaneProgram::ServerRegistered() { return ipc::isRegistered(kServerTitle); }

}  // namespace startup
