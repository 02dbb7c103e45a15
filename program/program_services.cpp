#include "program/program_services.h"

#include "program/he_log_windows.h"
#include "program/program_windows.h"

#include "acquisition/acquisition.h"
#include "acquisition/analog_start.h"
#include "acquisition/he_calibration.h"

#include <QApplication>
#include <QCursor>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "program/companions.h"
#include "program/file_doc_commands.h"
#include "program/program_connect.h"
#include "program/threshold_dialog_setup.h"
#include "program/timedate_clock.h"
#include "program/view_plant.h"
#include "app/varnix_app.h"
#include "document/app_doc_host.h"
#include "document/varnix_doc.h"
#include "mainframe/private_messages.h"
#include "plant/analog_settings.h"
#include "plant/plc_split_services.h"
#include "recipes/recipe_record.h"
#include "sensorlink/connect/connect_rules.h"
#include "platform/ui/messages.h"
#include "platform/core/com_port.h"
#include "platform/core/paths.h"
#include "platform/ipc/local_channel.h"
#include "platform/ui/prompts.h"
#include "sensorlink/link_messages.h"
#include "sensorlink/sensor_link.h"
#include "sensorlink/transport/udp_network.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/local_remote.h"
#include "sensorwindow/local_remote_frame.h"
#include "sensorwindow/prompt_gate.h"
#include "sensorwindow/window_automation.h"
#include "sensorwindow/window_services.h"
#include "view/chamber_line_plc.h"
#include "displaysettings/display_sheets.h"
#include "view/drawing_objects.h"
#include "view/set_line_dialog.h"
#include "view/varnix_view.h"
#include "view/view_mouse.h"
#include "view/view_state.h"

namespace {
// The split data files' plant link and settings, installed for every document.
std::unique_ptr<plant::PlcSplitServices> g_splitServices;
// The plant values the sensor windows' views show, from the PLC link.
std::unique_ptr<startup::ViewPlantSource> g_chamberSource;
// Background subtraction on the documents' own records.
view::DocumentBackground g_documentBackground;
// The alarm log's clear reason of a change between Local and Remote
// operation (" (Mes. Mode Change)").
constexpr int kModeChangeReason = 2;
}  // namespace

namespace startup {

// The command threads post their reports with the link's numbers, and the
// frame's message map handles them under its own names: one set of numbers.
static_assert(sensorlink::kMsgDataReply == mf::WM_SENSOR_DD_REPLY);
static_assert(sensorlink::kMsgStartStopDone == mf::WM_SENSOR_STSP_DONE);
static_assert(sensorlink::kMsgDegasReply == mf::WM_SENSOR_DG_REPLY);
static_assert(sensorlink::kDegasRefused == mf::kDegasStepRefused);
static_assert(sensorlink::kDataRefused == mf::kDataRequestRefused);
static_assert(sensorlink::kStartUnanswered == mf::kStartUnanswered);
static_assert(sensorlink::kMsgStartFailed == mf::WM_SENSOR_ST_FAILED);
static_assert(sensorlink::kMsgGaugeReply == mf::WM_SENSOR_AN_REPLY);

// The document's box flags and answers are the window layer's own values.
static_assert(doc::BoxYesNoCancel == plat::ui::MB_YESNOCANCEL);
static_assert(doc::BoxIconStop == plat::ui::MB_ICONSTOP);
static_assert(doc::BoxIconQuestion == plat::ui::MB_ICONQUESTION);
static_assert(doc::BoxIconExclamation == plat::ui::MB_ICONEXCLAMATION);
static_assert(doc::ResultOk == plat::ui::IDOK && doc::ResultCancel == plat::ui::IDCANCEL);
static_assert(doc::ResultYes == plat::ui::IDYES && doc::ResultNo == plat::ui::IDNO);

// --------------------------------------------------------------- FrameDocUi

int FrameDocUi::messageBox(const std::string& text, const std::string& caption, unsigned flags) {
    return plat::ui::MessageBox(text, caption, flags);
}

std::optional<std::string> FrameDocUi::getSaveFileName(const doc::SaveDialogRequest& r) {
    return plat::ui::ChooseSaveFile(r.title, r.filter, r.proposedPath, r.defaultExtension);
}

void FrameDocUi::showMainMessage(const std::string& text) {
    if (frame_)
        frame_->ShowMainMessage(text);
}

void FrameDocUi::closeMainMessage() {
    if (frame_)
        frame_->CloseMainMessage();
}

void FrameDocUi::setWaitCursor(bool on) {
    if (on == waitCursor_ || !QApplication::instance())
        return;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    waitCursor_ = on;
}

// --------------------------------------------------------------- analog boards

void StartBoxes::refuse(const std::string& text) {
    plat::ui::MessageBox(text, "Stop measurement", plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
}

bool StartBoxes::askYesNo(const std::string& text) {
    return plat::ui::MessageBox(text, "Stop measurement", plat::ui::MB_YESNO) == plat::ui::IDYES;
}

void StartBoxes::writeDigitalOutput(int bit0, int bit1) {
    if (boards_) boards_->WriteDigitalOutputs(bit0, bit1);
}
void StartBoxes::outputStatusLevel(int channel, int level) {
    if (boards_) boards_->Ver2().OutputStatusLevel(level, channel);
}
void StartBoxes::outputZero(int channel) {
    if (boards_) boards_->Ver1().OutputVoltage(0.0f, channel);
}
void StartBoxes::outputZero2(int channel0to3) {
    if (boards_) boards_->Ver2().OutputVoltage(0.0f, channel0to3);
}

// --------------------------------------------------------------- CorvaneServices

CorvaneServices::CorvaneServices(CVarnixMVXApp& app) : app_(app), adapters_(app) {
    network_ = std::make_unique<CUdpNetwork>();
    // Socket and bind failures of the endpoints are the operator's to see.
    network_->setErrorReporter([this](const std::string& text) {
        std::cerr << "CorvaneRGA: sensor network: " << text << "\n";
        if (terminating_)
            plat::ui::AnswerWhileEnding(text, plat::ui::ProgramTitle(), plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
        else
            sensorwindow::PromptGate::Instance().Tell(text, {}, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    });
    app_.Network = network_.get();

    link_ = std::make_unique<CSensorLink>(app_);
    link_->hooks().post = [this](unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
        plat::ui::WindowHandle h{frameHandle_.load()};
        if (h)
            plat::ui::PostMessage(h, msg, static_cast<plat::ui::WPARAM>(wParam), static_cast<plat::ui::LPARAM>(lParam));
    };
    link_->hooks().document = [this](int sensor) { return adapters_.Resolve(sensor); };
    link_->hooks().holdWindow = [this](int sensor) -> std::shared_ptr<void> {
        sensorwindow::CChildFrame* w = sensor >= 1 && sensor <= 32 ? app_.Link[sensor].Frame : nullptr;
        return w ? w->Hold() : nullptr;
    };
    // The start steps that reply processing reads (remote-start latch,
    // Trend cycle time, analog output channels); the window's own checks
    // come with the window.
    link_->hooks().prepareMeasurementStart = [this](int sensor) {
        CVarnixMVXDoc* d = docSensors_.Document(sensor);
        if (!d)
            return true;
        acq::PrepareMeasurementStart(*d, app_.ScanModePLCEnableFlag != 0, app_.BackgroundMassNo);
        // The view's host data follow the Remote-start latch just taken.
        view::ViewDocState& shown = view::Extra(*d);
        shown.HostDataPresent = d->RemoteStartFlag == 1 ? 1 : 0;
        shown.HostDataRecorded = 0;
        // A Trend run that can correct argon marks its channels afresh (the
        // coefficient may have changed since the recipe went to the sensor).
        if (d->AppliedRecipe.mode == recipes::ModeTrend && sensorconnect::CheckArCoefChannels(app_, *d) == 1) {
            d->ArDisplayValue = app_.ArCoef;
            d->UpdateAllViews();
        }
        if (acq::PrepareAnalogOutputs(*d, app_, analogBoards_) &&
            acq::PrepareHeCalibrationStart(*d, app_.PressUnit, analogBoards_)) {
            acq::StartHostLine(*d, app_, sensorconnect::BackgroundChannelOn(*d, app_.BackgroundMassNo), hostLine_);
            return true;
        }
        if (sensors_)
            sensors_->AbortMeasurementStart(sensor, false);
        return false;
    };
    link_->hooks().prepareMeasurementStop = [this](int sensor) {
        acq::StopHostLine(sensor, app_, hostLine_);
        if (CVarnixMVXDoc* d = docSensors_.Document(sensor))
            acq::StopAnalogOutputs(*d, app_, analogBoards_);
    };
    // Demos and tests beside other programs move the sensor ports:
    // CORVANE_SENSOR_PORTS=<port of sensor 1 at the units>,<reply port of sensor 1 here>.
    if (const char* ports = std::getenv("CORVANE_SENSOR_PORTS")) {
        int remote = 0, local = 0;
        char tail = 0;
        if (std::sscanf(ports, "%d,%d%c", &remote, &local, &tail) == 2 && remote >= 1 && remote <= 65504 &&
            local >= 1 && local <= 65504)
            link_->setPortBases(remote, local);
        else
            std::cerr << "CorvaneRGA: CORVANE_SENSOR_PORTS ignored (two ports 1..65504 expected): " << ports << "\n";
    }
    // Demos and tests put a pseudo-terminal in place of a serial port:
    // CORVANE_COM_DEVICES=<n>=<device>[,<n>=<device>...].
    if (const char* devices = std::getenv("CORVANE_COM_DEVICES"))
        applyComDevices(devices);

    // The analog output boards (simulated in the runtime folder).
    aio_ = std::make_unique<plant::FolderAioLibrary>();
    // A board that fails while a unit measures is told beside the run.
    boards_ = std::make_unique<plant::AnalogBoards>(app_, *aio_, [](const std::string& text, const std::string& caption) {
        sensorwindow::PromptGate::Instance().Tell(text, caption, plat::ui::MB_OK);
    });
    analogBoards_.SetBoards(boards_.get());
    docSensors_.SetAnalogBoards(boards_.get());
    // The analog input and output settings commands of the menus.
    analogSettings_ = std::make_unique<plant::AnalogSettingsCommands>(app_, boards_.get());
    analogSettings_->parent = [this]() -> QWidget* { return frame_.data(); };
    analogSettings_->activeDocument = [this]() -> const CVarnixMVXDoc* {
        auto* w = frame_ ? dynamic_cast<sensorwindow::CChildFrame*>(frame_->MDIGetActive()) : nullptr;
        return w ? &w->Document() : nullptr;
    };
    analogSettings_->backgroundChannel = [this](const CVarnixMVXDoc& d) {
        return sensorconnect::BackgroundChannelOn(d, app_.BackgroundMassNo);
    };
    analogSettings_->errorStopped = [](const CVarnixMVXDoc& d) {
        return acq::State(const_cast<CVarnixMVXDoc&>(d)).errorStopFlag != 0;
    };
    plant::SetAnalogSettings(analogSettings_.get());

    plcViews_ = std::make_unique<plant::DocPlcViews>(app_);
    plc_ = std::make_unique<CPLCinterface>(app_);
    docSensors_.SetPlc(plc_.get());
    CPLCinterface::Hooks& ph = plc_->hooks();
    ph.document = [this](int sensor) { return plcViews_->Resolve(sensor); };
    // The alarm log's status events (any thread, under the link's status
    // lock); the views read the sensors' status errors from the log.
    ph.writeStatusEvent = [this](int sensor, int bit, bool on, int reason) {
        if (plant::CLog* log = statusLog_.load())
            log->WriteStatusEvent(sensor, bit, on, reason);
    };
    // The link's boxes come from its threads: shown on the window thread,
    // never inside a sensor's step.
    ph.messageBox = [](const std::string& text) { sensorwindow::PromptGate::Instance().PostBox(text); };
    ph.programPresent = [](const std::string& title) { return ipc::isPresent(title); };
    ph.startProgram = [this](const std::string& relative) {
        startDetached(companionPath(app_.ProgramFolder, relative));
    };
    ph.setFrameTimer = [this](int id, int ms) {
        QPointer<CMainFrame> frame = frame_;
        QMetaObject::invokeMethod(qApp, [frame, id, ms] {
            if (frame)
                frame->SetTimer(unsigned(id), unsigned(ms));
        }, Qt::QueuedConnection);
    };
    // What the link has to report goes into its own log, where the
    // operator finds it; the error stream keeps a copy.
    ph.logLine = [this](const std::string& line) {
        std::cerr << "CorvaneRGA: " << line << "\n";
        std::lock_guard lock(plcLogLock_);
        if (plcLog_)
            plcLog_->WriteLine(line);
    };
    SetThePlcLink(plc_.get());
    g_chamberSource = std::make_unique<ViewPlantSource>(*plc_, [this](int sensor) {
        plant::CLog* log = statusLog_.load();
        return log ? log->StatusBits(sensor) : 0;
    });
    view::InstallChamberPlantSource(g_chamberSource.get());
    view::InstallSetLineDialog();
    view::SetBackgroundSubtraction(&g_documentBackground);
    // Command 32786's sheets; a colour they change is rebuilt by the frame,
    // which repaints every sensor window.
    displaysettings::InstallDisplaySheets();
    view::InstallRecreateColorObjects([this] {
        if (frame_)
            frame_->RecreateColorObjects();
        else
            view::BuildDrawingObjects(app_);
    });
    InstallThresholdDialogs(app_);
    // A status bit goes to the plant only in Remote operation. From the
    // window thread it is judged by the document as it is now, as the mode
    // word is: a bit the window sets just after entering Remote would be
    // dropped on the published state of a moment ago, and its usage or
    // fault state would then never be written again.
    link_->hooks().setAlarmBit = [this](int sensor, int bit, bool on, int kind) {
        if (plat::ui::IsGuiThread())
            plc_->PublishSensorState(sensor);
        plc_->SetAlarmBit(sensor, bit, on, kind);
    };
    // The window writes the mode word from its document as it is now: the
    // start it acknowledges latched the Remote start a moment ago, sooner
    // than the next publishing pass would tell the link, and the stale
    // state would leave the word of a Remote measurement at 0. The command
    // threads (a failed start or stop writes 0) go by the published state.
    link_->hooks().writeModeWord = [this](int sensor, int mode) {
        if (plat::ui::IsGuiThread())
            plc_->PublishSensorState(sensor);
        plc_->WriteModeWord(sensor, mode);
    };

    connect_ = std::make_unique<ProgramConnectEnv>(app_, *link_);
    connect_->startPlcLink = [this] { StartPlcLink(); };
    connect_->installInspection = [this](sensorwindow::CChildFrame& w) {
        Windows();
        windows_->InstallInspection(w);
    };
    // The serial host line: opened at a sensor connection, answered from
    // the sensors' host-line records.
    docSensors_.SetHostLine(&hostLine_);
    connect_->openHostPort = [this](int port, int baud, int mode) {
        // A port that cannot be opened is reported where the connect opens
        // it, before the unit is sent anything: queued, the box would come
        // only inside the connect's later waits, with the filament already
        // lit. The line's own receive thread queues its boxes.
        if (!remoteCom_)
            remoteCom_ = std::make_unique<plant::CRemoteCom>(hostLine_, app_.ProgramFolder, [](const std::string& text) {
                sensorwindow::PromptGate::Instance().Tell(text);
            });
        remoteCom_->SetLogSettings(app_.HLogFlag, std::uint64_t(std::max<std::int64_t>(app_.HLogDirSize, 0)));
        return remoteCom_->OpenHostPort(port, baud, mode) == 1;
    };
    connect_->clearHostSensor = [this](int sensor) {
        if (app_.HostCOMFlag)
            hostLine_.ClearSensor(sensor);
    };
    connect_->hostLineError = [this](int sensor) {
        if (app_.HostCOMFlag)
            hostLine_.SetSensorState(sensor, acq::HostLineSensors::kError);
    };
    connect_->clearHostLineError = [this](int sensor) {
        if (app_.HostCOMFlag)
            hostLine_.ClearError(sensor);
    };
    // A sensor window's Remote button in Calibration mode needs the sensor's calibration-start word.
    connect_->calibrationStartAddress = [this](int sensor) {
        return sensor >= 1 && sensor <= 32 ? plc_->AddressMap().of(sensor).CalibStartAddress : 0;
    };
    // The close of the program and of a sensor window is refused while a
    // Remote window in Calibration mode has a remote calibration the plant
    // has not released (ended well, request still up) or that failed.
    connect_->remoteCalibrationState = [this](int sensor) {
        CVarnixMVXDoc* d = docSensors_.Document(sensor);
        return d && (app_.PlcFlag || app_.CCLinkFlg) ? sensorwindow::ModeState(*d).RemoteCalibState : 0;
    };
    // A sensor that leaves (its window closes, the program ends) or whose
    // recipe changes in Remote leaves every plant word at rest, its plant
    // degas and calibration words included; its status bits go off as a
    // clear, not an alarm, `kind` naming the cause in the alarm log.
    connect_->outputsAtRest = [this](int sensor, int kind) {
        plc_->SetAlarmBit(sensor, -1, false, kind);
        plc_->OutputsAtRest(sensor);
    };
    connect_->settlePlantOutputs = [this](int sensor) { plc_->SettleSensor(sensor); };
    // A stopped measurement leaves no stale values in the plant's words.
    connect_->clearPlcMeasuredValues = [this](int sensor) { plc_->ClearOutputs(sensor, 0); };
    // The sensor window's stops, communication errors and sensor faults
    // switch the alarms off; in Scan mode the gas and calculated-value
    // alarms go with them.
    connect_->clearPressureAlarms = [this](int sensor, bool scan) {
        if (CVarnixMVXDoc* d = docSensors_.Document(sensor)) {
            docSensors_.ClearPressureAlarms(*d, scan, 0);
            if (scan)
                docSensors_.ClearGasAndCalcAlarms(*d);
        }
    };
    connect_->clearDocumentAlarms = [this](CVarnixMVXDoc& d, bool scan, int reason) {
        docSensors_.ClearPressureAlarms(d, scan, reason);
    };
    connect_->recipeAlarmOutputs = [](CVarnixMVXDoc& d, bool active) { return ProgramSensorServices::RecipeAlarmOutputs(d, active); };
    // The Ver.2 board follows sensor 1's connection.
    connect_->setDigitalOutput = [this](int output, int value) {
        boards_->Ver2().WriteDigitalOutput(output == 0 ? app_.SignalStatic : app_.SignalError, output, value);
    };
    connect_->setStatusLevel = [this](int level) { boards_->Ver2().OutputStatusLevel(level, 4); };
    connect_->zeroAnalogOut2 = [this] { boards_->ZeroVer2(); };
    connect_->zeroAnalogOutputs = [this](int sensor, bool firstBoard) {
        if (sensor < 1 || sensor > 32)
            return;
        const AnalogOutputAssignment& a = app_.AnaOut[std::size_t(sensor)];
        if (firstBoard && app_.AnaOutFlag && a.OutFlag)
            boards_->Ver1().OutputVoltage(0.0f, a.OutCHNo);
        if (sensor == 1 && app_.AnaOut2Flag && app_.AnalogOut2Ready)
            boards_->ZeroVer2();
    };

    connect_->setUpAutomation = [this](sensorwindow::WindowAutomation& a) {
        a.plant.writeCalibStatus = [this](int n, int status) { plc_->WriteCalibStatus(n, status); };
        a.plant.writeDegasComplete = [this](int n, int value) { plc_->WriteDegasComplete(n, value); };
        a.plant.isMeasurementAllowed = [this](int n) { return plc_->IsMeasurementAllowed(n); };
        a.plant.readCalibStart = [this](int n) { return int(plc_->ReadCalibStart(n)); };
        a.plant.clearStatus = [this](int n) { plc_->SetAlarmBit(n, -1, true, 0); };
        a.plant.digitalInput = [this](int bit, int polarity) {
            return boards_ && boards_->Ver2().ReadDigitalInput(polarity, bit) != 0;
        };
        // The document's automatic start and stop checks drive the sequence.
        a.Sequence().SetChecks(&a.Checks());
        a.plant.clearStatusWord = [this](int n) { plc_->SetAlarmBit(n, -1, false, 0); };
    };
    // Back to Local operation the sensor's PLC outputs go to zero and its
    // alarms are switched off with the mode-change reason; the window zeroes
    // the gas and calculated-value states itself and has their words
    // written. Sensor 1's Ver.2 board leaves the measuring state on a change
    // of operation in Trend mode.
    connect_->setUpModeHost = [this](sensorwindow::FrameModeHost& h) {
        h.plant.clearOutputs = [this](int n) { plc_->OutputsAtRest(n); };
        h.plant.writeGasAlarmWords = [this](int n) { docSensors_.Alarms().writeGasAlarmWords(n); };
        h.plant.writeCalcAlarmWords = [this](int n) { docSensors_.Alarms().writeCalcAlarmWords(n); };
        h.plant.clearModeChangeAlarms = [this](CVarnixMVXDoc& d, bool scan) {
            docSensors_.ClearPressureAlarms(d, scan, kModeChangeReason);
        };
        h.plant.resetVer2Outputs = [this] {
            boards_->WriteDigitalOutputs(0, 0);
            boards_->Ver2().OutputStatusLevel(3, 4);
        };
    };

    sensors_ = std::make_unique<sensorwindow::WindowServices>(
        app_, [this](int sensor) { return connect_ ? connect_->WindowOf(sensor) : nullptr; });
    sensors_->SetDocuments(&docSensors_);

    doc::SetDefaultDocServices(&ui_, &doc::appDocHost());
    // A data file saved under a name joins the File menus' recent files.
    doc::appDocHost().onRecentFile = [this](const std::string& path) { app_.AddToRecentFileList(path); };
    g_splitServices = std::make_unique<plant::PlcSplitServices>(app_);
    g_splitServices->clearAlarmStates = [this](CVarnixMVXDoc& d, bool scan) {
        docSensors_.ClearPressureAlarms(d, scan, 0);
        if (scan)
            docSensors_.ClearGasAndCalcAlarms(d);
    };
    // The Trend CSVs take the host layout when the document's view shows host data.
    g_splitServices->viewShowsHostData = [this](const CVarnixMVXDoc& d) {
        sensorwindow::CChildFrame* w = windowOfDocument(d);
        CVarnixMVXView* v = w ? w->GraphView() : nullptr;
        return v && v->IsHostDataShown();
    };
    g_splitServices->reloadHeLog = [this](int sensor) {
        if (CVarnixMVXDoc* d = docSensors_.Document(sensor))
            ReloadHeLogWindow(app_, sensor, *d);
    };
    doc::SetDefaultSplitServices(g_splitServices.get());
}

sensorwindow::CChildFrame* CorvaneServices::windowOfDocument(const CVarnixMVXDoc& d) const {
    if (!frame_ || !frame_->MdiArea())
        return nullptr;
    for (QMdiSubWindow* sub : frame_->MdiArea()->subWindowList())
        if (auto* w = qobject_cast<sensorwindow::CChildFrame*>(sub->widget()); w && &w->Document() == &d)
            return w;
    return nullptr;
}

mf::SensorServices* CorvaneServices::Sensors() { return sensors_.get(); }

CorvaneServices::~CorvaneServices() {
    windows_.reset();
    doc::appDocHost().onRecentFile = {};
    doc::appDocHost().barsShown = {};
    doc::appDocHost().applyBars = {};
    if (plant::TheAnalogSettings() == analogSettings_.get())
        plant::SetAnalogSettings(nullptr);
    doc::SetDefaultDocServices(nullptr, nullptr);
    doc::SetDefaultSplitServices(nullptr);
    g_splitServices.reset();
    if (remoteCom_)
        remoteCom_->Close();
    connect_.reset();
    link_->WaitForCommandThreads();
    plc_->Stop();
    releaseAlarmLog();
    view::InstallChamberPlantSource(nullptr);
    view::SetSetLineDialog({});
    view::SetBackgroundSubtraction(nullptr);
    view::InstallDisplaySettingSheets(nullptr);
    view::InstallRecreateColorObjects({});
    RemoveThresholdDialogs();
    g_chamberSource.reset();
    SetThePlcLink(nullptr);
    if (app_.PlcLog == plcLog_.get())
        app_.PlcLog = nullptr;
    if (link_->NetworkOpen())
        link_->CloseSensorNetwork();
    link_.reset();
    if (app_.Network == network_.get())
        app_.Network = nullptr;
    network_.reset();
}

mf::WindowFactory* CorvaneServices::Windows() {
    if (!windows_)
        windows_ = std::make_unique<ProgramWindows>(app_, *this);
    return windows_.get();
}

void CorvaneServices::ConnectSensor(int sensor) { connect_->ConnectSensor(sensor); }

void CorvaneServices::AttachFrame(CMainFrame* frame) {
    frame_ = frame;
    connect_->SetFrame(frame);
    ui_.SetFrame(frame);
    if (frame)
        frame->FrameDialogs().sensorWindow = [this](int s) -> QWidget* {
            QWidget* w = connect_->WindowOf(s);
            // The frame around the sensor's window is what gets maximised.
            if (w && qobject_cast<QMdiSubWindow*>(w->parentWidget()))
                return w->parentWidget();
            return w;
        };
    frameHandle_ = frame ? frame->GetSafeHwnd().value : 0;
    docSensors_.SetWindows(Windows());
    if (alarmLog_)
        alarmLog_->SetFrame(frame ? frame->GetSafeHwnd() : plat::ui::WindowHandle{},
                            frame ? &frame->m_bAlarmDisplayPending : nullptr);
    if (frame) {
        // The equipment map shows the sensors whose status events are raised.
        frame->FrameDialogs().statusBits = [this](int sensor) {
            return alarmLog_ ? alarmLog_->StatusBits(sensor) : 0;
        };
        frame->FrameDialogs().commLogContext = [this] { return CommLogContext(); };
    }
    // A new sensor window takes the main window's bar state.
    doc::AppDocHost& host = doc::appDocHost();
    if (frame) {
        QPointer<CMainFrame> f = frame;
        host.barsShown = [f] { return !f || f->m_bAllBarsShown != 0; };
        host.applyBars = [f](bool shown) {
            if (!f)
                return;
            if (shown)
                f->OnShowAllBars();
            else
                f->OnHideAllBars();
        };
    } else {
        host.barsShown = {};
        host.applyBars = {};
    }
}

void CorvaneServices::OpenAnalogOut() {
    useBoardFolder();
    boards_->OpenFirst();
}
bool CorvaneServices::OpenAnalogOut2() {
    useBoardFolder();
    return boards_->OpenVer2();
}

void CorvaneServices::useBoardFolder() {
    // The simulated library loads from the folder of the board the settings
    // name, so that folder's faults (a missing library among them) reach the
    // first driver that loads it; the device name is known once the settings
    // files are read, just before the boards open.
    if (aio_->folder().empty())
        aio_->UseFolder(plant::FolderAioLibrary::DefaultFolder(app_.DeviceName));
}
void CorvaneServices::SetAnalogOutZero(int channel) { boards_->Ver1().OutputVoltage(0.0f, channel); }
// The end of the program: all four Ver.2 value channels (switched on or
// not), the status level and both digital outputs to 0.
void CorvaneServices::ZeroAnalogOut2() {
    for (int ch = 0; ch < 4; ++ch)
        boards_->Ver2().OutputVoltage(0.0f, ch);
    boards_->Ver2().OutputStatusLevel(0, 4);
    boards_->WriteDigitalOutputs(0, 0);
}

void CorvaneServices::StartPlcLink() {
    // The worker and command threads read the documents' state as the
    // window thread publishes it.
    if (frame_ && !plcPublish_) {
        plcPublish_ = new QTimer(frame_);
        QObject::connect(plcPublish_, &QTimer::timeout, [this] { plc_->PublishAllSensorStates(); });
        plcPublish_->start(100);
    }
    plc_->PublishAllSensorStates();
    plc_->StartThread();
}

void CorvaneServices::StopPlcPoll() {
    if (plcPublish_)
        plcPublish_->stop();
    plc_->Stop();
}

void CorvaneServices::CreateLogs() {
    plant::CLog::Settings ls;
    ls.programFolder = app_.ProgramFolder;
    ls.iniPath = app_.IniPath;
    // A log that cannot be written is told by whichever thread wrote it;
    // nobody waits for the answer.
    ls.messageBox = [](const std::string& text, const std::string& caption) {
        sensorwindow::PromptGate::Instance().Tell(text, caption, plat::ui::MB_OK);
    };
    alarmLog_ = std::make_unique<plant::CLog>(2, app_, ls);
    if (frame_)
        alarmLog_->SetFrame(frame_->GetSafeHwnd(), &frame_->m_bAlarmDisplayPending);
    statusLog_ = alarmLog_.get();
    SetAlarmLog(alarmLog_.get());

    CPlcLog::Settings s;
    s.programFolder = app_.ProgramFolder;
    s.iniPath = app_.IniPath;
    s.messageBox = [](const std::string& text, const std::string& caption) {
        sensorwindow::PromptGate::Instance().Tell(text, caption, plat::ui::MB_OK);
    };
    auto plcLog = std::make_unique<CPlcLog>(2, s);
    std::lock_guard lock(plcLogLock_);
    plcLog_ = std::move(plcLog);
    app_.PlcLog = plcLog_.get();
}

void CorvaneServices::DeleteLogs() {
    if (app_.PlcLog == plcLog_.get())
        app_.PlcLog = nullptr;
    {
        std::lock_guard lock(plcLogLock_);
        plcLog_.reset();
    }
    // The command threads and the PLC link's threads write status events:
    // the log goes only once none of them can be inside it.
    statusLog_ = nullptr;
    link_->WaitForCommandThreads();
    plc_->Stop();
    releaseAlarmLog();
}

void CorvaneServices::releaseAlarmLog() {
    statusLog_ = nullptr;
    SetAlarmLog(nullptr);
    alarmLog_.reset();
}

void CorvaneServices::CloseHostLine() {
    if (remoteCom_)
        remoteCom_->Close();
    app_.HostPortOpen = 0;
}

sensorlink::CommLogSettingsContext CorvaneServices::CommLogContext() {
    sensorlink::CommLogSettingsContext ctx;
    ctx.setHostLineLog = [this](int flag, std::uint64_t bytes) {
        if (remoteCom_)
            remoteCom_->SetLogSettings(flag, bytes);
    };
    if (tavik_) {
        tavikLogFlag_ = tavik_->LogFlag();
        tavikLogSize_ = tavik_->LogLimit();
        ctx.eLogFlag = &tavikLogFlag_;
        ctx.eLogDirSize = &tavikLogSize_;
        ctx.setHostDataLog = [this](int flag, std::uint64_t bytes) {
            if (tavik_)
                tavik_->SetLogSettings(flag, bytes);
        };
    }
    return ctx;
}

void CorvaneServices::applyComDevices(const std::string& list) {
    std::size_t at = 0;
    while (at <= list.size()) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        const std::string item = list.substr(at, comma - at);
        const std::size_t eq = item.find('=');
        char* end = nullptr;
        const long n = eq == std::string::npos ? 0 : std::strtol(item.c_str(), &end, 10);
        if (eq != std::string::npos && end == item.c_str() + eq && n >= 1 && n <= 255 && eq + 1 < item.size())
            plat::SetComPortDevice(int(n), item.substr(eq + 1));
        else if (!item.empty())
            std::cerr << "CorvaneRGA: CORVANE_COM_DEVICES entry ignored (n=device expected): " << item << "\n";
        at = comma + 1;
    }
}

void CorvaneServices::CreateHostDataLink() {
    if (!frame_ || tavik_)
        return;
    if (!clockSetter_)
        clockSetter_ = std::make_unique<TimedatedClock>();
    tavik_ = new plant::CTavikTcp(app_, app_.IniFile(), app_.ProgramFolder, clockSetter_.get(), frame_);
    plant::CTavikTcp::Hooks& h = tavik_->hooks();
    h.document = [this](int sensor) { return docSensors_.Document(sensor); };
    h.postState = [this](int state) {
        plat::ui::WindowHandle frame{frameHandle_.load()};
        if (frame)
            plat::ui::PostMessage(frame, mf::WM_HOSTLINK_STATE, plat::ui::WPARAM(state), 0);
    };
    h.markTimeChanged = [](CVarnixMVXDoc& d) { acq::RequestNewFile(d); };
    h.messageBox = [](const std::string& text, const std::string& caption) {
        sensorwindow::PromptGate::Instance().PostBox(text, caption);
    };
    docSensors_.SetHostLink(tavik_);
    connect_->buildHostResultHeader = [this](CVarnixMVXDoc& d) {
        if (tavik_)
            tavik_->BuildResultHeader(d);
    };
    connect_->hostSampleCount = [this](int sensor) { return tavik_ ? tavik_->SampleCount(sensor) : 0; };
    connect_->setHostSampleCount = [this](int sensor, int count) {
        if (tavik_)
            tavik_->SetSampleCount(sensor, count);
    };
    tavik_->Start();
}

void CorvaneServices::TerminationRequested() {
    terminating_ = true;
    connect_->SetTerminating();
}

void CorvaneServices::MainWindowClosed() { connect_->SetTerminating(); }

void CorvaneServices::ResumeCommLogs() {
    // The "Q_" logs of every sensor first, then the "cmd_" logs.
    for (int n = 1; n <= 32; ++n)
        link_->ResumeCommLogFile(n);
    for (int n = 1; n <= 32; ++n)
        link_->ResumeCmdLogFile(n);
}

bool CorvaneServices::OpenDataFile(const std::string& path) { return openWindow(path) != nullptr; }

QMdiSubWindow* CorvaneServices::openWindow(const std::string& given) {
    const std::string path = plat::absolutePath(given);
    if (!frame_ || !frame_->MdiArea())
        return nullptr;
    std::unique_ptr<CVarnixMVXDoc> doc(CVarnixMVXDoc::CreateObject());
    if (!doc) {
        ui_.messageBox("Cannot open the file " + path + ".\nNot enough memory.", "File reading error",
                       plat::ui::MB_ICONEXCLAMATION);
        return nullptr;
    }
    doc->SetServices(&ui_, nullptr, nullptr, &doc::appDocHost());
    // The reader checks every field and tells the operator why a file is
    // refused (a foreign file gets its "not a data file" message).
    if (!doc->OnOpenDocument(path))
        return nullptr;
    // Records taken under a Remote start carry the plant's data.
    view::Extra(*doc).HostDataPresent = doc->RemoteStartFlag == 1 ? 1 : 0;
    doc->SetTitle(sensorwindow::CaptionOf(*doc));
    sensorwindow::CChildFrame* w = sensorwindow::CChildFrame::Open(*frame_, app_, std::move(doc), {});
    if (w) {
        InstallFileDocCommands(app_, *frame_, *w);
        app_.AddToRecentFileList(path);
    }
    QMdiSubWindow* sub = w ? w->SubWindow() : nullptr;
    frame_->UpdateMenuForWindows();
    // The menu follows the windows that are open: look again once the
    // closed window has left the frame.
    CMainFrame* frame = frame_;
    QObject::connect(sub, &QObject::destroyed, frame, [frame] {
        QMetaObject::invokeMethod(frame, [frame] { frame->UpdateMenuForWindows(); }, Qt::QueuedConnection);
    });
    return sub;
}

}  // namespace startup

namespace startup {

// --------------------------------------------------------------- combining files

QMdiSubWindow* CorvaneServices::windowOf(CVarnixMVXDoc* doc) const {
    if (!frame_ || !frame_->MdiArea())
        return nullptr;
    for (QMdiSubWindow* sub : frame_->MdiArea()->subWindowList())
        if (auto* w = fileWindowOf(sub); w && &w->Document() == doc)
            return sub;
    return nullptr;
}

sensorwindow::CChildFrame* CorvaneServices::fileWindowOf(QMdiSubWindow* sub) const {
    auto* w = sub ? qobject_cast<sensorwindow::CChildFrame*>(sub->widget()) : nullptr;
    return w && !w->IsLive() ? w : nullptr;
}

CVarnixMVXDoc* CorvaneServices::OpenDocument(const std::string& path) {
    QMdiSubWindow* sub = openWindow(path);
    auto* w = fileWindowOf(sub);
    return w ? &w->Document() : nullptr;
}

void CorvaneServices::CloseDocument(CVarnixMVXDoc* doc) {
    if (QMdiSubWindow* sub = windowOf(doc))
        delete sub;  // the window owns the document
    if (frame_)
        frame_->UpdateMenuForWindows();
}

void CorvaneServices::Activate(CVarnixMVXDoc* doc) {
    if (QMdiSubWindow* sub = windowOf(doc))
        frame_->MdiArea()->setActiveSubWindow(sub);
}

void CorvaneServices::ShowSearchButton(CVarnixMVXDoc* doc) {
    if (auto* w = fileWindowOf(windowOf(doc)))
        if (CVarnixMVXView* v = w->GraphView())
            v->ShowSearchButton();
}

void CorvaneServices::DispatchOneMessage() { plat::ui::PumpMessagesOnce(); }

void CorvaneServices::Combined(CVarnixMVXDoc* doc) {
    QMdiSubWindow* sub = windowOf(doc);
    if (!sub)
        return;
    // Each merged file's window took the maximised place while it was
    // open; the combined window takes it back, as a single open has it.
    sub->showMaximized();
    frame_->MdiArea()->setActiveSubWindow(sub);
    if (auto* w = fileWindowOf(sub))
        w->Refresh();
}

}  // namespace startup
