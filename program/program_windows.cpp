/*
 * Builds the alarm, error, lamp and inspection windows and answers their questions about the
 * sensors. Alarm lines are pulled from the alarm log through callbacks, while lamp panels and
 * Reset Error call back into this object, which looks up the sensor's document or window at the
 * time of the call. Inspection runs through probes set on the document host and through a control
 * that drives the maintenance window. Since those callbacks hold this object, the destructor first
 * clears the probes and then deletes the windows that still exist.
 */
#include "program/program_windows.h"
#include <QPointer>
#include "calibration/resolution_dialog.h"
#include "calibration/unit_maintenance.h"
#include "program/unit_service_commands.h"

#include "alarms/disk_error_message.h"
#include "alarms/protect_message.h"

#include <cstring>
#include <optional>
#include "app/varnix_app.h"
#include "document/app_doc_host.h"
#include "document/varnix_doc.h"
#include "program/program_connect.h"
#include "program/program_services.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/local_remote.h"
#include "sensorwindow/sequencer.h"

namespace startup {

namespace {
// Sensor numbers start at 1, so 0 and 33 are both refused; the lookups below lean on this before
// they index or search by sensor.
bool validSensor(int n) { return n >= 1 && n <= 32; }
}  // namespace

ProgramWindows::~ProgramWindows() {
    // The probes capture this object but live in the document host, which would otherwise go on
    // calling them after this object is gone.
    if (probeInstalled_) {
        doc::appDocHost().setInspectionProbe({});
        doc::appDocHost().setInspectionTextProbe({});
    }
    // A panel already destroyed, for instance along with its parent window, has a null QPointer
    // and is skipped. Deleting a live one also takes it off its parent's child list, so it is not
    // deleted twice.
    for (QPointer<alarms::LampPanel>& p : panels_)
        if (p)
            delete p.data();
    if (alarmDisplay_)
        delete alarmDisplay_.data();
}

QWidget* ProgramWindows::CreateAlarmDisplay(QWidget* parent) {
    plant::CLog* log = services_.AlarmLog();
    if (!log)
        return nullptr;
    alarms::AlarmDisplaySource source;
    source.folder = log->Folder();
    source.reset = this;
    // The log may be gone before the window (end of the program).
    CorvaneServices* services = &services_;
    source.takeQueued = [services] {
        plant::CLog* l = services->AlarmLog();
        return l ? l->TakeQueuedLines() : std::vector<std::string>{};
    };
    source.closed = [services] {
        if (plant::CLog* l = services->AlarmLog())
            l->CloseDisplay();
    };
    alarms::CDlgAlmDisp* window = nullptr;
    // The queue is emptied, the window loads today's files and takes every
    // later line, in one hold of the log's lock: each line is shown once.
    log->OpenDisplay([&] {
        window = new alarms::CDlgAlmDisp(parent, std::move(source));
        return window->GetSafeHwnd();
    });
    // Kept as a QPointer: if the parent deletes the window first, this turns null and the
    // destructor leaves it alone.
    alarmDisplay_ = window;
    return window;
}

QWidget* ProgramWindows::CreateDiskErrorMessage(QWidget* parent, const std::string& text) {
    auto* w = new alarms::CDiskErrorMsgDlg(parent);
    w->ShowMessage(text);
    return w;
}

QWidget* ProgramWindows::CreateProtectMessage(QWidget* sensorWindow, int sensor, std::uint32_t mask, int reason) {
    // Any widget that is not a sensor window gives null here, since the message takes its masses
    // from that window's document.
    auto* w = qobject_cast<sensorwindow::CChildFrame*>(sensorWindow);
    if (!w)
        return nullptr;
    alarms::ProtectMessageContent c;
    // The sensor number comes from the window's document; the argument of that name is not used.
    c.sensor = w->Document().SensorNumber;
    c.mask = mask;
    c.reason = reason;
    for (int k = 0; k < alarms::kProtectionRows; ++k)
        c.masses[std::size_t(k)] = w->Document().ImAiTable[k].Mass;
    const CVarnixMVXApp* app = &app_;
    c.gasName = [app](int mass) { return GasNameOf(*app, mass); };
    (void)sensor;
    return new alarms::CDlgAnaPipeProtectMsg(sensorWindow, std::move(c));
}

QWidget* ProgramWindows::CreateLampPanel(QWidget* sensorWindow, int sensor, int kind, int backgroundCh20) {
    // An invalid sensor or an unknown kind returns null before anything is created or recorded.
    if (!validSensor(sensor))
        return nullptr;
    alarms::LampPanel* panel = nullptr;
    switch (kind) {
    case 0: panel = new alarms::CDlgPresErrDisp(sensorWindow, *this, sensor, backgroundCh20); break;
    case 1: panel = new alarms::CDlgPresErrDispScan(sensorWindow, *this, sensor); break;
    case 2: panel = new alarms::CDlgPresErrDisp1(sensorWindow, *this, sensor, backgroundCh20); break;
    default: return nullptr;
    }
    // Panels closed since the last call have left null entries; dropping them here keeps the list
    // from growing with each panel opened.
    std::erase_if(panels_, [](const QPointer<alarms::LampPanel>& p) { return p.isNull(); });
    panels_.emplace_back(panel);
    panel->show();
    return panel;
}

CVarnixMVXDoc* ProgramWindows::Document(int sensor) {
    return validSensor(sensor) ? services_.Documents().Document(sensor) : nullptr;
}

bool ProgramWindows::StepScheme(const CVarnixMVXDoc& doc) {
    return alarms::StepAlarmScheme(app_.PlcFlag != 0, app_.TolimarFlag != 0, doc.MeasurementMode);
}

// A channel outside 0 to 19 gets colour 0 instead of reading past the table.
plat::ui::COLORREF ProgramWindows::ChannelColour(int channel) {
    return channel >= 0 && channel < 20 ? app_.TrendChannelColor[channel] : plat::ui::COLORREF(0);
}

void ProgramWindows::StopOutput(int sensor, int which, bool scan) { services_.Documents().StopOutput(sensor, which, scan); }

void ProgramWindows::ResetEndOfStep(int sensor, int condition) {
    services_.Documents().ResetEndOfStep(sensor, condition);
}

// The stored name may fill its whole field with no terminator, so the length is bounded by the
// field size. Trailing blanks are then cut: "N2  " becomes "N2", and a name of blanks only becomes
// empty.
std::string GasNameOf(const CVarnixMVXApp& app, int mass) {
    if (mass < 0 || mass >= kGasNames)
        return {};
    const char* raw = app.GasNames[mass];
    std::string name(raw, strnlen(raw, kGasNameBytes));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0'))
        name.pop_back();
    return name;
}

// ---------------------------------------------------------------- Reset Error

bool ProgramWindows::ErrorReportShown(int sensor) {
    // The link is checked before the window, so a disconnected sensor reports false even if its
    // window still has the flag set.
    if (!validSensor(sensor) || !app_.Link[std::size_t(sensor)].Connected.load())
        return false;
    sensorwindow::CChildFrame* w = services_.Connect().WindowOf(sensor);
    return w && sensorwindow::Sequence(w->Document()).ErrorReportShown == 1;
}

void ProgramWindows::CloseErrorReport(int sensor) {
    if (!validSensor(sensor))
        return;
    if (sensorwindow::CChildFrame* w = services_.Connect().WindowOf(sensor)) {
        w->DestroyErrorReport();
        // Cleared together with the window, so that ErrorReportShown answers false from here on.
        sensorwindow::Sequence(w->Document()).ErrorReportShown = 0;
    }
}

// Three answers: -1 when the sensor is invalid or has no window, 1 in remote mode, 0 otherwise.
// Callers must not treat the result as a plain bool, since -1 would count as true.
int ProgramWindows::RemoteMode(int sensor) {
    sensorwindow::CChildFrame* w = validSensor(sensor) ? services_.Connect().WindowOf(sensor) : nullptr;
    if (!w)
        return -1;
    return w->Document().RemoteModeFlag != 0 ? 1 : 0;
}

bool ProgramWindows::LocalModeCommand(int sensor) {
    sensorwindow::CChildFrame* w = validSensor(sensor) ? services_.Connect().WindowOf(sensor) : nullptr;
    if (!w)
        return false;
    w->Modes().OnLocalMode();
    return true;
}

bool ProgramWindows::RemoteModeCommand(int sensor) {
    sensorwindow::CChildFrame* w = validSensor(sensor) ? services_.Connect().WindowOf(sensor) : nullptr;
    if (!w)
        return false;
    w->Modes().OnRemoteMode();
    return true;
}

void ProgramWindows::InstallInspection(sensorwindow::CChildFrame& window) {
    inspection::InspectionServices s;
    s.db = &inspectionDb_;
    s.openMaintenance = [this](sensorwindow::CChildFrame& w) { return CreateInspectionMaintenance(w); };
    s.openResolution = [this](sensorwindow::CChildFrame& w, std::function<void()> closed) {
        return CreateInspectionResolution(w, std::move(closed));
    };
    inspection::InstallInspection(window, std::move(s));
    // The automatic save names its files after the step measuring now.
    probeInstalled_ = true;
    // The host holds one probe for all sensors, so it finds the window by number at each call;
    // installing again for another window just replaces it with an equal one. No window or an
    // unknown section reads as 0.
    doc::appDocHost().setInspectionProbe([this](int sensor, const std::string& section, bool subStep) {
        sensorwindow::CChildFrame* w = services_.Connect().WindowOf(sensor);
        const int a = sensorwindow::InspectActivityOfSection(section);
        if (!w || a < 0)
            return 0;
        sensorwindow::InspectionState& st = w->Inspection();
        // The sub-step is a single value for the window, whatever the section; the state is kept
        // per activity.
        return subStep ? st.SubStep : st.State[std::size_t(a)];
    });
    doc::appDocHost().setInspectionTextProbe(
        [this](int sensor, const std::string& section, const std::string& key) -> std::optional<std::string> {
            sensorwindow::CChildFrame* w = services_.Connect().WindowOf(sensor);
            // No window gives nullopt, while a window without settings for that section gives an
            // empty string, so the caller can tell the two apart.
            if (!w)
                return std::nullopt;
            const auto& settings = w->Inspection().Settings;
            const auto it = settings.find(section);
            return it == settings.end() ? std::string() : it->second.Text(key);
        });
}

namespace {

// The sensor window's maintenance window as an inspection step drives it.
class StepMaintenance final : public inspection::MaintenanceControl {
public:
    // Both pointers are guarded because either window can be destroyed while the step still holds
    // this control; calls then do nothing.
    StepMaintenance(sensorwindow::CChildFrame& window, calib::CDlgSensUnitMaint* dlg) : window_(&window), dlg_(dlg) {}
    void SetAutomatic(bool on) override {
        if (dlg_)
            dlg_->m_nAutomatic = on ? 1 : 0;
    }
    void StartFcOffset() override {
        if (dlg_)
            dlg_->OnAdjustFcOffset();
    }
    void StartSemOffset() override {
        if (dlg_)
            dlg_->OnAdjustSemOffset();
    }
    // Once the maintenance window is gone both results read 3, so a step polling them still gets a
    // value.
    int FcResult() override { return dlg_ ? dlg_->m_nFcDone : 3; }
    int SemResult() override { return dlg_ ? dlg_->m_nSemDone : 3; }
    void Close() override {
        if (window_)
            CloseUnitMaintenance(*window_);
    }

private:
    QPointer<sensorwindow::CChildFrame> window_;
    QPointer<calib::CDlgSensUnitMaint> dlg_;
};

}  // namespace

std::unique_ptr<inspection::MaintenanceControl> ProgramWindows::CreateInspectionMaintenance(
    sensorwindow::CChildFrame& window) {
    calib::CDlgSensUnitMaint* dlg = OpenUnitMaintenance(window, true);
    if (!dlg)
        return nullptr;
    // The caller owns the control, not the window: dropping the control leaves the window open,
    // and only Close asks for it to be closed.
    return std::make_unique<StepMaintenance>(window, dlg);
}

QWidget* ProgramWindows::CreateInspectionResolution(sensorwindow::CChildFrame& window, std::function<void()> closed) {
    return OpenResolutionWindow(window, std::move(closed));
}

}  // namespace startup
