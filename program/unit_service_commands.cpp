#include "program/unit_service_commands.h"

#include <functional>

#include <QPointer>
#include <QTimer>
#include <memory>
#include <vector>

#include <cstdint>
#include <cstring>

#include "app/varnix_app.h"
#include "acquisition/acquisition.h"
#include "calibration/mass_calibration.h"
#include "calibration/resolution_dialog.h"
#include "calibration/unit_maintenance.h"
#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "platform/ui/ui_types.h"
#include "program/program_windows.h"
#include "sensorlink/comm_log.h"
#include "sensorlink/connect/calibration_exchange.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/sensor_link.h"
#include "sensorwindow/bars.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/sequencer.h"
#include "sensorwindow/unit_holder.h"
#include "view/varnix_view.h"
#include "sensorwindow/window_commands.h"

namespace startup {

namespace {

// The service windows' side of the sensor: its document's command
// operations, its link and its window.
class WindowUnitServiceLink final : public calib::UnitServiceLink {
public:
    WindowUnitServiceLink(CVarnixMVXApp& app, CSensorLink& link, sensorconnect::DocCommandOps& ops,
                          sensorwindow::CChildFrame& w)
        : app_(app), link_(link), ops_(ops), w_(w) {}

    int Sensor() const override { return w_.Document().SensorNumber; }
    int SensorTypeNumber() const override { return w_.Document().SensorTypeNumber; }
    std::string ModelName() const override {
        const int t = SensorTypeNumber();
        if (t < 0 || t >= app_.SensorTypeCount)
            return {};
        const auto& e = app_.SensorTypes[std::size_t(t)];
        return std::string(e.name, strnlen(e.name, sizeof e.name));
    }
    bool SendCommand(const std::string& command, const std::string& operationName) override {
        return ops_.SendCommand(command, operationName);
    }
    bool Query(const std::string& command, int expectedLength, std::string& reply) override {
        reply.clear();
        if (!ops_.UnitBack())
            return false;
        std::vector<char> buffer(8192, '\0');
        // A refusal is the unit's answer: it ends the read at once and is
        // no lost link.
        const int len = link_.QuerySensor(Sensor(), command, expectedLength, buffer, true);
        reply.assign(buffer.data(), std::size_t(len > 0 ? len : 0));
        // No reply: the link is lost. What the window's step switched on
        // (RF, an adjustment, command mode 0) cannot be taken back now; the
        // link's return brings the unit back before anything else is sent.
        if (len <= 0)
            sensorconnect::NoteLinkLost(w_.Document());
        return len == expectedLength;
    }
    bool ReadMultiLine(const std::string& command, std::string& reply) override {
        return w_.ReadSensorMultiLine(command, reply);
    }
    void SetCommErrorBit(bool on) override { w_.SetCommErrorBit(on); }
    void LogCommError(const std::string& text) override {
        sensorlink::commlog::AppendCommError(app_, Sensor(), text);
    }
    bool SetRecipeToSensor() override { return ops_.SetRecipeToSensor(); }
    std::string CommandLogPath() override {
        link_.ResumeCmdLogFile(Sensor());
        return sensorlink::commlog::CurrentPath(app_, Sensor(), sensorlink::commlog::Kind::Cmd);
    }
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override {
        return w_.MessageBox(text, caption, style);
    }
    // The resolution window's Send.
    bool HoldUnit(std::function<void()> cut) override {
        return sensorwindow::Holder(w_.Document())
            .Take(sensorwindow::HolderKind::ResolutionSend, [cut = std::move(cut)](sensorwindow::UnitEvent why) {
                if (why != sensorwindow::UnitEvent::StepDone && cut)
                    cut();
            });
    }
    void ReleaseUnit() override {
        sensorwindow::Holder(w_.Document()).End(sensorwindow::HolderKind::ResolutionSend, sensorwindow::UnitEvent::StepDone);
    }
    void ReleaseUnitCut(bool silent) override {
        CVarnixMVXDoc& d = w_.Document();
        if (silent) {
            // The unit fell silent: the link is lost, and its return brings
            // the unit back before anything else is sent.
            d.CommandsSuspendedFlag = 1;
            sensorconnect::NoteLinkLost(d);
        }
        sensorwindow::Holder(d).End(sensorwindow::HolderKind::ResolutionSend,
                                    silent ? sensorwindow::UnitEvent::Silence : sensorwindow::UnitEvent::Refused);
    }
    bool LastCommandAnswered() override { return ops_.LastCommandAnswered(); }
    bool UnitFree() override { return sensorwindow::Holder(w_.Document()).Free(); }

private:
    CVarnixMVXApp& app_;
    CSensorLink& link_;
    sensorconnect::DocCommandOps& ops_;
    sensorwindow::CChildFrame& w_;
};

// The run's side of the window, its document and its sensor.
class WindowMassCalibrationHost final : public calib::MassCalibrationHost {
public:
    WindowMassCalibrationHost(CVarnixMVXApp& app, sensorconnect::DocCommandOps& ops, sensorwindow::CChildFrame& w,
                              sensorconnect::CalibrationExchange& exchange)
        : app_(app), ops_(ops), w_(w), exchange_(exchange) {}
    bool SendSensorConditions() override { return ops_.SendSensorConditions(); }
    bool SendTotalPressureSettings() override { return ops_.SendTotalPressureSettings(1); }
    void RefreshViews() override { w_.RefreshViews(); }
    bool FilamentOn() override {
        CVarnixMVXDoc& d = w_.Document();
        return sensorwindow::Sequence(d).FilState != 0 && (!d.FilamentButtonOption[0] || d.FilamentOnFlag.load());
    }
    void SwitchFilamentOn() override { w_.SwitchFilamentOn(true); }
    bool SwitchingOn() override { return w_.SwitchingOn(); }
    void RestFilament() override { w_.RestFilamentAfterRun(); }
    bool MeasureCheckEnabled() override { return w_.MesEnabled(); }
    // The switch toggles: a measurement the filament switch already started
    // is left running.
    void StartMeasurement() override {
        if (!w_.Sequencer().SensorMeasuring())
            w_.OnMeasurementStartStop();
    }
    void BuildMassAxis(float* axis, int capacity, int& count) override {
        const CVarnixMVXDoc& d = w_.Document();
        acq::BuildMassAxis(d, d.SensorTypeCopy.typeParam4, axis, capacity, count);
    }
    void RedrawAnalogGraph() override {
        if (CVarnixMVXView* v = w_.GraphView())
            v->DrawAnalogGraph();
    }
    void ReportRangeOver(const std::string& text) override {
        const int n = w_.Document().SensorNumber;
        w_.SetAlarmBit(n, 11, true);
        QPointer<sensorwindow::CChildFrame> w(&w_);
        QTimer::singleShot(0, &w_, [w, n, text] {
            w->MessageBox(text, "", plat::ui::MB_OK);
            if (w)
                w->SetAlarmBit(n, 11, false);
        });
    }
    void SendCalibrationData() override { exchange_.SendCalibrationData(); }
    void ArmTimer(int ms) override { w_.SetTimer(sensorwindow::kMassCalibration, ms); }
    void KillTimer() override { w_.KillTimer(sensorwindow::kMassCalibration); }
    bool PlantOwnsUnit() override { return w_.Document().RemoteModeFlag != 0; }
    void StopMeasurement() override {
        if (w_.Sequencer().SensorMeasuring())
            w_.Sequencer().SwitchMeasurement(false);
    }
    std::string LogPath() override {
        return app_.SettingsFile(plat::cformat("AutoMassCalib_%02ld.log", long(w_.Document().SensorNumber)));
    }
    bool TakeUnit() override {
        sensorwindow::CChildFrame* w = &w_;
        // An event that reaches the holder first (the close, a refusal, the
        // link's return) ends the run through its one end, with the event as
        // the reason in its log.
        return sensorwindow::Holder(w_.Document())
            .Take(sensorwindow::HolderKind::MassCalibration, [w](sensorwindow::UnitEvent why) {
                if (why != sensorwindow::UnitEvent::StepDone && w->MassCalibration)
                    w->MassCalibration->End(sensorwindow::UnitEventName(why));
            });
    }
    void GiveUnitBack() override {
        sensorwindow::Holder(w_.Document())
            .End(sensorwindow::HolderKind::MassCalibration, sensorwindow::UnitEvent::StepDone);
    }

private:
    CVarnixMVXApp& app_;
    sensorconnect::DocCommandOps& ops_;
    sensorwindow::CChildFrame& w_;
    sensorconnect::CalibrationExchange& exchange_;
};

struct UnitServiceSlot final : doc::DocExtension {
    std::unique_ptr<WindowUnitServiceLink> link;
    std::unique_ptr<WindowMassCalibrationHost> calibrationHost;
    std::unique_ptr<calib::MassCalibrationRun> calibration;
    QPointer<calib::CDlgSensUnitMaint> maintenance;
    QPointer<calib::CDlgResolution> resolution;
    int resolutionOpen = 0;
    // Also told when the resolution window closes (an inspection step's).
    std::function<void()> resolutionClosed;
};

UnitServiceSlot& slotOf(sensorwindow::CChildFrame& w) { return w.Document().Extension<UnitServiceSlot>(); }

// 32916: the maintenance window of this sensor, modeless over its window.
void openUnitMaintenance(sensorwindow::CChildFrame& w) { OpenUnitMaintenance(w); }

// 32948: the set-up of the automatic mass calibration; the run follows on
// timer 40.
void setUpMassCalibration(sensorwindow::CChildFrame& w) {
    UnitServiceSlot& s = slotOf(w);
    CVarnixMVXDoc& d = w.Document();
    const int typeFirst = d.SensorTypeCopy.minMass, typeLast = d.SensorTypeCopy.maxMass;
    const std::string refusal = calib::MassCalibrationRefusal(
        d.MeasurementMode, std::int16_t(d.AppliedRecipe.analogFirstMass), std::int16_t(d.AppliedRecipe.analogLastMass),
        typeFirst, typeLast);
    if (!refusal.empty()) {
        w.MessageBox(refusal, "", plat::ui::MB_OK);
        return;
    }
    const std::string ini = w.App().SettingsFile(calib::kAutoMassCalibIni);
    calib::CDlgMassCalib dlg(&w, typeFirst, typeLast);
    dlg.m_Selection = calib::ReadMassSelection(ini, d.SensorNumber, typeLast);
    if (dlg.DoModal() == plat::ui::IDCANCEL)
        return;
    calib::WriteMassSelection(ini, d.SensorNumber, typeLast, dlg.m_Selection);
    // The command is grey while another step holds the unit; one that took
    // it while the dialog was open keeps it, and the run does not begin.
    if (!s.calibration->Start(dlg.m_Selection))
        w.MessageBox("The sensor is busy with another step.\nThe mass calibration was not started.", "",
                     plat::ui::MB_OK);
}

// 32974: the resolution window.
void openResolutionWindow(sensorwindow::CChildFrame& w) { OpenResolutionWindow(w); }

}  // namespace

calib::CDlgSensUnitMaint* OpenUnitMaintenance(sensorwindow::CChildFrame& w, bool forStep) {
    UnitServiceSlot& s = slotOf(w);
    if (s.maintenance)
        return nullptr;
    // The window has the unit in its own command mode and switches RF (and
    // the SEM supply) on while it adjusts: whatever ends it (the sensor
    // window's close, File > Exit, a termination) goes through its one
    // Close(), which stops the adjustment and sends "CM2".
    using sensorwindow::HolderKind;
    sensorwindow::UnitHolder& holder = sensorwindow::Holder(w.Document());
    sensorwindow::CChildFrame* frame = &w;
    if (!forStep && !holder.Take(HolderKind::Maintenance, [frame](sensorwindow::UnitEvent why) {
            if (why == sensorwindow::UnitEvent::StepDone)
                return;
            if (UnitServiceSlot& slot = slotOf(*frame); slot.maintenance)
                slot.maintenance->CloseWithSensorWindow();
            // The window has let the unit go (its adjustment stopped, "CM2"
            // sent); it may still close later, once its own call returned,
            // but nothing may put the unit in command mode 0 for it again.
            sensorwindow::WindowState(frame->Document()).UnitMaintOpen = 0;
        }))
        return nullptr;
    sensorwindow::WindowDocState& state = sensorwindow::WindowState(w.Document());
    state.UnitMaintOpen = 0;
    calib::CDlgSensUnitMaint* dlg = CreateUnitMaintenanceWindow(w);
    if (!dlg) {
        holder.End(HolderKind::Maintenance, sensorwindow::UnitEvent::StepDone);
        return nullptr;
    }
    s.maintenance = dlg;
    state.UnitMaintOpen = 1;
    w.EnableFilamentCheck(false);
    return dlg;
}

// Through the window's own close: a running adjustment is stopped first,
// and a window inside one of its own calls closes once that call returned.
void CloseUnitMaintenance(sensorwindow::CChildFrame& w) {
    UnitServiceSlot& s = slotOf(w);
    if (s.maintenance) {
        s.maintenance->Close();
        return;
    }
    sensorwindow::WindowState(w.Document()).UnitMaintOpen = 0;
    w.EnableFilamentCheck(true);
}

// One per sensor window, shown again when open.
calib::CDlgResolution* OpenResolutionWindow(sensorwindow::CChildFrame& w, std::function<void()> closed) {
    UnitServiceSlot& s = slotOf(w);
    s.resolutionClosed = std::move(closed);
    if (s.resolution) {
        s.resolution->show();
        s.resolution->raise();
        s.resolutionOpen = 10;
        return s.resolution.data();
    }
    s.resolution = CreateResolutionWindow(w);
    if (s.resolution)
        s.resolutionOpen = 10;
    return s.resolution.data();
}

calib::UnitServiceLink* UnitServiceLinkOf(sensorwindow::CChildFrame& w) { return slotOf(w).link.get(); }
calib::CDlgSensUnitMaint* UnitMaintenanceWindowOf(sensorwindow::CChildFrame& w) { return slotOf(w).maintenance.data(); }
calib::CDlgResolution* ResolutionWindowOf(sensorwindow::CChildFrame& w) {
    UnitServiceSlot& s = slotOf(w);
    return s.resolutionOpen ? s.resolution.data() : nullptr;
}

calib::CDlgSensUnitMaint* CreateUnitMaintenanceWindow(sensorwindow::CChildFrame& w) {
    calib::UnitServiceLink* link = UnitServiceLinkOf(w);
    if (!link)
        return nullptr;
    sensorwindow::CChildFrame* frame = &w;
    auto* dlg = new calib::CDlgSensUnitMaint(*link, &w, [frame] {
        sensorwindow::WindowState(frame->Document()).UnitMaintOpen = 0;
        frame->EnableFilamentCheck(true);
        sensorwindow::Holder(frame->Document())
            .End(sensorwindow::HolderKind::Maintenance, sensorwindow::UnitEvent::StepDone);
    });
    if (!dlg->Create(&w, true))
        return nullptr;
    return dlg;
}

calib::CDlgResolution* CreateResolutionWindow(sensorwindow::CChildFrame& w) {
    calib::UnitServiceLink* link = UnitServiceLinkOf(w);
    if (!link)
        return nullptr;
    const std::string ini = w.App().SettingsFile(plat::cformat("Inspect%d.INI", link->SensorTypeNumber()));
    sensorwindow::CChildFrame* frame = &w;
    auto* dlg = new calib::CDlgResolution(*link, ini, &w, [frame] {
        UnitServiceSlot& s = slotOf(*frame);
        s.resolutionOpen = 0;
        if (std::function<void()> closed = std::move(s.resolutionClosed))
            closed();
    });
    if (!dlg->Create(&w, true))
        return nullptr;
    return dlg;
}

void InstallUnitServiceCommands(CVarnixMVXApp& app, CSensorLink& link, sensorconnect::DocCommandOps& ops,
                                sensorconnect::CalibrationExchange& exchange, sensorwindow::CChildFrame& window) {
    UnitServiceSlot& s = slotOf(window);
    s.link = std::make_unique<WindowUnitServiceLink>(app, link, ops, window);
    s.calibrationHost = std::make_unique<WindowMassCalibrationHost>(app, ops, window, exchange);
    s.calibration = std::make_unique<calib::MassCalibrationRun>(window.Document(), *s.calibrationHost);
    calib::MassCalibrationRun* run = s.calibration.get();
    window.MassCalibration = run;
    window.Sequencer().MassCalibrationStep = [run] { run->Tick(); };
    window.Sequencer().AddRunEndListener([run](sensorwindow::RunEnd why) {
        run->RunEnded(sensorwindow::RunEndText(why), why == sensorwindow::RunEnd::Stopped);
    });
    // The sensor window closes (its close box, File > Exit, a termination):
    // an adjustment is stopped and the unit back in its command mode before
    // the window's own close commands.
    sensorwindow::CChildFrame* w = &window;
    window.AddClosingStep([w] {
        if (UnitServiceSlot& slot = slotOf(*w); slot.maintenance)
            slot.maintenance->CloseWithSensorWindow();
    });
    window.CommandHost().unitServices[sensorwindow::ID_UNIT_MAINTENANCE] = [w] { openUnitMaintenance(*w); };
    // A setting of the installation removes the automatic calibration.
    if (!app.AutoMassCalibDisable)
        window.CommandHost().unitServices[sensorwindow::ID_AUTO_MASS_CALIBRATION] = [w] { setUpMassCalibration(*w); };
    window.OnCommand(kCmdInspectResolutionWindow, [w] { openResolutionWindow(*w); });
    window.OnUpdateCommand(kCmdInspectResolutionWindow, [w](plat::ui::CmdUI& ui) {
        ui.Enable(!w->Document().CommandsSuspendedFlag.load() && !slotOf(*w).resolutionOpen);
    });
}

}  // namespace startup
