/*
 * Serves the connector as its environment: it runs connects one at a time and answers the
 * connector's calls for boxes, windows, plant outputs and timers. ConnectSensor hands the work to
 * connector_, which calls back into this same object. CreateSensorDocument opens the sensor's
 * window and fills windows_ and connectHolds_, which WindowOf and connectOne use afterwards. Most
 * plant and host calls pass straight to a hook; where a result is due, an unset hook gives 0 or
 * false.
 */
#include "program/program_connect.h"

#include <QMdiArea>
#include <algorithm>

#include "program/companions.h"
#include "program/doc_command_set.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "platform/ipc/local_channel.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"
#include "sensorlink/sensor_link.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/prompt_gate.h"
#include "sensorwindow/sensor_steps.h"
#include "sensorwindow/local_remote_frame.h"
#include "sensorwindow/window_automation.h"

namespace startup {

// The connector receives *this while the object is still being built: connecting_, waiting_ and
// terminating_ are initialised after connector_. Its constructor must therefore not call back into
// the environment.
ProgramConnectEnv::ProgramConnectEnv(CVarnixMVXApp& app, CSensorLink& link)
    : app_(app), link_(link), connector_(std::make_unique<sensorconnect::SensorConnector>(app, link, *this)) {}

// A callback may use objects that go away with the environment, so those still waiting are
// cancelled. Fired ones are left out, as their timers are done.
ProgramConnectEnv::~ProgramConnectEnv() {
    for (const Pending& p : after_)
        if (!*p.fired)
            plat::ui::CancelSingleShot(p.token);
}

bool ProgramConnectEnv::ConnectSensor(int sensor) {
    // One connect at a time. A connect asked while another runs (a sensor's
    // connect button clicked while the first one's events are dispatched)
    // waits for it and runs right after it, in the order asked.
    if (connecting_ != 0) {
        // Each sensor waits at most once, and the running one is not queued again. While 3
        // connects, requests for 5, 3, 7 and 5 leave 5 and 7 in the queue. The false returned here
        // means "not connected by this call", not that the connect failed.
        if (sensor != connecting_ && std::find(waiting_.begin(), waiting_.end(), sensor) == waiting_.end())
            waiting_.push_back(sensor);
        return false;
    }
    const bool connected = connectOne(sensor);
    // connecting_ is set again during each of these connects, so requests made meanwhile join the
    // queue and this same loop serves them. Their results are dropped; the caller learns only
    // about its own sensor.
    while (!waiting_.empty()) {
        const int next = waiting_.front();
        waiting_.pop_front();
        connectOne(next);
    }
    return connected;
}

bool ProgramConnectEnv::connectOne(int sensor) {
    connecting_ = sensor;
    const bool connected = connector_->ConnectSensor(sensor);
    connecting_ = 0;
    // Lets go of the window hold taken in CreateSensorDocument, whether or not the connect
    // succeeded. The sensor number has not been checked before this point, hence the range test.
    // The arrays have 33 entries so that sensors 1 to 32 index them directly.
    if (sensor >= 1 && sensor <= 32)
        connectHolds_[static_cast<std::size_t>(sensor)].reset();
    return connected;
}

// The entries are QPointers, so a window that has been destroyed reads as null here without anyone
// clearing its entry.
sensorwindow::CChildFrame* ProgramConnectEnv::WindowOf(int sensor) const {
    return sensor >= 1 && sensor <= 32 ? windows_[static_cast<std::size_t>(sensor)].data() : nullptr;
}

int ProgramConnectEnv::MessageBox(const std::string& text, const std::string& caption, unsigned style,
                                  sensorconnect::BoxOwner) {
    if (terminating_)
        return plat::ui::AnswerWhileEnding(text, caption, style);
    return plat::ui::MessageBox(text, caption, style);
}

void ProgramConnectEnv::ReportSensorBox(int sensor, const std::string& text, const std::string& caption,
                                        unsigned style) {
    if (terminating_) {
        plat::ui::AnswerWhileEnding(text, caption, style);
        return;
    }
    sensorwindow::CChildFrame* w = WindowOf(sensor);
    sensorwindow::PromptGate& gate = sensorwindow::PromptGate::Instance();
    // The gate may run this later, when the program has begun to end, so terminating_ is tested
    // again at that moment. Texts and style are captured by value because the caller's references
    // are gone by then.
    auto tell = [this, text, caption, style] {
        if (terminating_)
            plat::ui::AnswerWhileEnding(text, caption, style);
        else
            plat::ui::MessageBox(text, caption, style);
    };
    if (w && sensorwindow::SensorStepUnderWay(sensor)) {
        // Refused inside a reply or timer step of the sensor (a relay of
        // the alarm steps): told once the steps have returned.
        gate.AskAfterSteps(w, std::move(tell));
        return;
    }
    gate.Ask(w, std::move(tell));
}

void ProgramConnectEnv::ShowConnectMessage(int sensor) {
    if (frame_)
        frame_->ShowConnectMessage(static_cast<short>(sensor));
}

void ProgramConnectEnv::CloseConnectMessage() {
    if (frame_)
        frame_->CloseConnectMessage();
}

void ProgramConnectEnv::SetAlarmBit(int sensor, int bit, bool on, int kind) {
    if (link_.hooks().setAlarmBit)
        link_.hooks().setAlarmBit(sensor, bit, on, kind);
}

void ProgramConnectEnv::PutOutputsAtRest(int sensor, int kind) {
    if (outputsAtRest)
        outputsAtRest(sensor, kind);
}

void ProgramConnectEnv::SettlePlantOutputs(int sensor) {
    if (settlePlantOutputs)
        settlePlantOutputs(sensor);
}

void ProgramConnectEnv::StartPlcLink() {
    if (startPlcLink)
        startPlcLink();
}

bool ProgramConnectEnv::OpenHostPort(int port, int baud, int mode) {
    return openHostPort ? openHostPort(port, baud, mode) : false;
}

void ProgramConnectEnv::ClearHostLineError(int sensor) {
    if (clearHostLineError)
        clearHostLineError(sensor);
}

void ProgramConnectEnv::ClearHostSensor(int sensor) {
    if (clearHostSensor)
        clearHostSensor(sensor);
}

void ProgramConnectEnv::BuildHostResultHeader(CVarnixMVXDoc& doc) {
    if (buildHostResultHeader)
        buildHostResultHeader(doc);
}
int ProgramConnectEnv::HostSampleCount(int sensor) { return hostSampleCount ? hostSampleCount(sensor) : 0; }
void ProgramConnectEnv::SetHostSampleCount(int sensor, int count) {
    if (setHostSampleCount)
        setHostSampleCount(sensor, count);
}

void ProgramConnectEnv::SetDigitalOutput(int output, int value) {
    if (setDigitalOutput)
        setDigitalOutput(output, value);
}

void ProgramConnectEnv::SetStatusLevel(int level) {
    if (setStatusLevel)
        setStatusLevel(level);
}

void ProgramConnectEnv::ZeroAnalogOut2() {
    if (zeroAnalogOut2)
        zeroAnalogOut2();
}

void ProgramConnectEnv::ZeroAnalogOutputs(int sensor, bool firstBoard) {
    if (zeroAnalogOutputs)
        zeroAnalogOutputs(sensor, firstBoard);
}

void ProgramConnectEnv::ClearPressureAlarms(CVarnixMVXDoc& doc, bool scan, int reason) {
    if (clearDocumentAlarms)
        clearDocumentAlarms(doc, scan, reason);
}

int ProgramConnectEnv::RecipeAlarmOutputs(CVarnixMVXDoc& doc, bool active) {
    return recipeAlarmOutputs ? recipeAlarmOutputs(doc, active) : 0;
}

bool ProgramConnectEnv::ProgramPresent(const std::string& title) { return ipc::isPresent(title, 200); }

bool ProgramConnectEnv::StartProgram(const std::string& relative) {
    return startDetached(companionPath(app_.ProgramFolder, relative));
}

void ProgramConnectEnv::After(int ms, std::function<void()> fn) {
    // What has not fired when the program's connect environment goes is
    // dropped with it (see the destructor).
    std::erase_if(after_, [](const Pending& p) { return *p.fired; });
    // The flag is shared between the callback and its record in after_. The callback cannot point
    // at the record itself, because the vector moves its entries as it grows or is tidied.
    auto fired = std::make_shared<bool>(false);
    // A negative delay becomes 0; cast directly to a 32-bit unsigned, -1 would be 4294967295.
    const unsigned token = plat::ui::SingleShot(static_cast<unsigned>(std::max(ms, 0)), [fired, fn = std::move(fn)] {
        *fired = true;
        fn();
    });
    after_.push_back({token, fired});
}

void ProgramConnectEnv::ArrangeGraphOnly() {
    if (frame_) {
        frame_->TileWindows();
        frame_->ArrangeGraphOnly();
    }
}

void ProgramConnectEnv::SaveSensorSettings(int sensor) {
    if (frame_)
        frame_->SaveSensorSettings(sensor);
}

void ProgramConnectEnv::FlushProfile() {
    if (frame_)
        frame_->FlushProfile();
}

CVarnixMVXDoc* ProgramConnectEnv::CreateSensorDocument(int sensor) {
    if (!frame_ || !frame_->MdiArea() || sensor < 1 || sensor > 32)
        return nullptr;
    std::unique_ptr<CVarnixMVXDoc> doc(CVarnixMVXDoc::CreateObject());
    if (!doc)
        return nullptr;
    // doc is moved into the window below, so the plain pointer is kept for the closing handler and
    // the return value.
    CVarnixMVXDoc* d = doc.get();
    sensorconnect::SensorConnector* connector = connector_.get();
    sensorwindow::CChildFrame::Links links;
    links.link = &link_;
    // Asks the connector at each call instead of keeping the operations found now. The callbacks
    // below likewise look at their hook only when called, so a hook set after the window opened
    // still works.
    links.ops = [connector, sensor] { return connector->Ops(sensor); };
    links.clearPressureAlarms = [this, sensor](bool scan) {
        if (clearPressureAlarms)
            clearPressureAlarms(sensor, scan);
    };
    links.clearPlcMeasuredValues = [this](int n) {
        if (clearPlcMeasuredValues)
            clearPlcMeasuredValues(n);
    };
    links.hostLineError = [this](int n) {
        if (hostLineError)
            hostLineError(n);
    };
    // The analog output is zeroed first if asked, then output 0 is cleared, output 1 takes
    // errorOutput and the status level comes last.
    links.ver2Status = [this](int level, int errorOutput, bool zeroValues) {
        if (zeroValues)
            ZeroAnalogOut2();
        SetDigitalOutput(0, 0);
        SetDigitalOutput(1, errorOutput);
        SetStatusLevel(level);
    };
    sensorwindow::CChildFrame* w = sensorwindow::CChildFrame::Open(*frame_, app_, std::move(doc), std::move(links));
    if (!w)
        return nullptr;
    windows_[static_cast<std::size_t>(sensor)] = w;
    // Keeps the window and its document alive if it is closed while the connect still uses them;
    // connectOne releases it.
    connectHolds_[static_cast<std::size_t>(sensor)] = w->Hold();
    if (setUpAutomation && w->Automation())
        setUpAutomation(*w->Automation());
    if (setUpModeHost)
        setUpModeHost(w->ModeHost());
    app_.Link[sensor].Frame = w;
    CVarnixMVXApp* app = &app_;
    // The document leaves the sensor's slot before its close commands run,
    // so nothing reaches it while it goes.
    w->onClosing = [app, d, w](int n) {
        // d and w are only compared, not followed. The slot is cleared only if it still holds this
        // document or window, so a late close cannot wipe the entries of a newer one.
        if (app->Link[n].Doc == d)
            app->Link[n].Doc = nullptr;
        if (app->Link[n].Frame == w)
            app->Link[n].Frame = nullptr;
    };
    frame_->UpdateMenuForWindows();
    // These two hooks are handed over now, unlike the links above, so they must be set before the
    // sensor's window is created.
    w->CommandHost().calibrationStartAddress = calibrationStartAddress;
    w->CommandHost().remoteCalibrationState = remoteCalibrationState;
    return d;
}

sensorconnect::SensorWindowCalls* ProgramConnectEnv::Window(int sensor) { return WindowOf(sensor); }

// The window may already be gone when the connector asks for this; there is then no command
// routing to install on and the call does nothing.
void ProgramConnectEnv::InstallDocumentCommands(int sensor, sensorconnect::DocCommandOps& ops) {
    if (sensorwindow::CChildFrame* w = WindowOf(sensor))
        InstallSensorDocCommands(app_, link_, *this, ops, *w);
}

}  // namespace startup
