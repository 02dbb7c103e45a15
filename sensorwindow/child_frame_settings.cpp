// The sensor window's settings commands: the ANY mass number and FC
// sensitivity sent to the sensor, the He calibration initial value and
// conditions, and the He calibration state window with its refresh timer.
#include <vector>

#include <QPointer>

#include <cstring>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "plant/analog_settings.h"
#include "platform/ui/prompts.h"
#include "resources/calibration_setting_resources.h"
#include "platform/ui/messages.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/sensor_link.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/fc_settings.h"
#include "sensorwindow/he_settings.h"
#include "sensorwindow/unit_holder.h"

namespace sensorwindow {

namespace {

// The window as the settings commands see it.
class FrameSettingsHost final : public FcSettingsHost, public HeSettingsHost {
public:
    explicit FrameSettingsHost(CChildFrame& f) : f_(f) {}
    bool SendCommand(const std::string& command, const std::string& operation) override {
        return f_.SendCommand(command, operation);
    }
    bool ReadMultiLine(const std::string& command, std::string& reply) override {
        return f_.ReadSensorMultiLine(command, reply);
    }
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override {
        return f_.MessageBox(text, caption, style);
    }
    int RunDialog(plat::ui::Dialog& dlg) override { return dlg.DoModal(); }
    bool Measuring() override { return f_.Sequencer().SensorMeasuring(); }
    void StopSemAdjustTimer() override { f_.StopSemAdjustTimer(); }
    void CloseSemAdjustStatus() override { f_.CloseSemAdjustStatus(); }
    void RefreshViews() override { f_.Document().UpdateAllViews(); }
    bool Gone() override { return f_.Gone(); }
    QWidget* DialogParent() override { return &f_; }

private:
    CChildFrame& f_;
};

}  // namespace

void CChildFrame::installSettingCommands() {
    res::RegisterCalibrationSettingResources();
    // Settings the sensor takes while it does not measure.
    auto idle = [this] {
        return !app_.SettingsLocked && live_ && !doc_->LoadedFromFileFlag && !seq_->SensorMeasuring();
    };
    OnCommand(ID_ANY_MASS_NUMBER, &CChildFrame::OnAnyMassNumber);
    OnUpdateCommand(ID_ANY_MASS_NUMBER, [idle](plat::ui::CmdUI& ui) { ui.Enable(idle()); });
    OnCommand(ID_FC_SENSITIVITY, &CChildFrame::OnFcSensitivity);
    OnUpdateCommand(ID_FC_SENSITIVITY, [this, idle](plat::ui::CmdUI& ui) {
        ui.Enable(idle() && doc_->SensorTypeCopy.collectorSelectable != 0 && !Sequence(*doc_).FilState &&
                  !doc_->FilamentOnFlag.load() && Holder(*doc_).Free());
    });
    OnCommand(ID_HE_INITIAL_VALUE, &CChildFrame::OnHeInitialValue);
    OnUpdateCommand(ID_HE_INITIAL_VALUE, [idle](plat::ui::CmdUI& ui) { ui.Enable(idle()); });
    OnCommand(ID_HE_CONDITIONS, &CChildFrame::OnHeConditions);
    // No rule of its own: only the settings lock greys it, as every menu item.
    OnUpdateCommand(ID_HE_CONDITIONS, [this](plat::ui::CmdUI& ui) { ui.Enable(!app_.SettingsLocked && live_); });
    // The analog output settings, while the program offers them (the items
    // are gone from the menu when their boards are not in use).
    OnCommand(ID_ANALOG_OUTPUT_SETTING, &CChildFrame::OnSetAnalogOutputConditions);
    OnUpdateCommand(ID_ANALOG_OUTPUT_SETTING, [this](plat::ui::CmdUI& ui) {
        ui.Enable(live_ && app_.AnaOutFlag && plant::TheAnalogSettings() != nullptr);
    });
    OnCommand(ID_ANALOG_OUTPUT2_SETTING, &CChildFrame::OnSetAnalogOutputVer2Conditions);
    OnUpdateCommand(ID_ANALOG_OUTPUT2_SETTING, [this](plat::ui::CmdUI& ui) {
        ui.Enable(live_ && app_.AnaOut2Flag && app_.AnalogOut2Ready && plant::TheAnalogSettings() != nullptr);
    });
}

void CChildFrame::OnSetAnalogOutputConditions() {
    if (plant::AnalogSettingsCommands* c = plant::TheAnalogSettings(); c && live_)
        c->OnAnalogOutput(doc_->SensorNumber, doc_.get());
}

void CChildFrame::OnSetAnalogOutputVer2Conditions() {
    if (plant::AnalogSettingsCommands* c = plant::TheAnalogSettings(); c && live_)
        c->OnAnalogOutput2(doc_->SensorNumber, doc_.get());
}

void CChildFrame::OnAnyMassNumber() {
    if (!live_)
        return;
    // The window's close, File > Exit or a termination may come while the
    // dialog waits: the window stays until this call has returned.
    const auto hold = Hold();
    FrameSettingsHost host(*this);
    SetAnyMassNumber(app_, *doc_, host);
}

void CChildFrame::OnFcSensitivity() {
    if (!live_)
        return;
    // The window's close, File > Exit or a termination may come while the
    // dialog waits: the window stays until this call has returned.
    const auto hold = Hold();
    // From its "CM0" to its "CM2" the exchange has the unit in command mode
    // 0: it holds the unit, so nothing else (the plant's automatic start)
    // begins meanwhile. Cut short (the window's close, File > Exit, a
    // termination, the link's return), its end puts the unit back in its
    // command mode before anything else is sent.
    UnitHolder& holder = Holder(*doc_);
    if (!holder.Take(HolderKind::SensitivityFactor, [this](UnitEvent) { stopFcWatch(); }))
        return;
    holder.Note(UnitChange::CommandMode, [this] {
        if (doc_->CommandsSuspendedFlag.load())
            return false;
        SendCommand("CM2", "CorvaneRGA Standard");
        return true;
    });
    // A person may keep the dialog open for long: meanwhile the link is
    // watched, so that a unit lost (and maybe restarted) under it is brought
    // back before the exchange's "CM2".
    WatchLinkWhileHeld(HolderKind::SensitivityFactor);
    FrameSettingsHost host(*this);
    const bool back = SetFcSensitivity(app_, *doc_, host);
    stopFcWatch();
    if (Gone()) {
        // The close ended it, or ends it now.
        holder.End(HolderKind::SensitivityFactor, UnitEvent::Close);
        return;
    }
    if (!holder.Holds(HolderKind::SensitivityFactor))
        return;   // an event ended it while its dialog or a box was open
    if (back) {
        // The exchange's own "CM2" went out.
        holder.Forget(UnitChange::CommandMode);
        holder.End(HolderKind::SensitivityFactor, UnitEvent::StepDone);
        return;
    }
    // The unit did not take the closing "CM2" (its box told the operator):
    // it is still in command mode 0, so the exchange keeps the unit and asks
    // again until it does. A refusal is the unit's answer; a silence means
    // the link is lost, and the first thing the unit is sent when it
    // answers again is that "CM2".
    sensorconnect::DocCommandOps* o = ops();
    if (o && !o->LastCommandAnswered() && !doc_->CommandsSuspendedFlag.load()) {
        doc_->CommandsSuspendedFlag = 1;
        sensorconnect::NoteLinkLost(*doc_);
    }
    watchFcExchange(FcWatch::CommandMode);
}

namespace {
// The period of the exchange's watch, as the status check's.
constexpr plat::ui::UINT kFcWatchMs = 5000;
}  // namespace

void CChildFrame::WatchLinkWhileHeld(HolderKind holder) {
    watchedHolder_ = holder;
    watchFcExchange(FcWatch::Link);
}

void CChildFrame::watchFcExchange(FcWatch what) {
    stopFcWatch();
    fcWatch_ = what;
    QPointer<CChildFrame> self(this);
    fcWatchTimer_ = plat::ui::SingleShot(kFcWatchMs, [self] {
        if (self) {
            self->fcWatchTimer_ = 0;
            self->fcExchangeTick();
        }
    });
}

void CChildFrame::stopFcWatch() {
    if (fcWatchTimer_)
        plat::ui::CancelSingleShot(fcWatchTimer_);
    fcWatchTimer_ = 0;
    fcWatch_ = FcWatch::None;
}

void CChildFrame::fcExchangeTick() {
    const FcWatch what = fcWatch_;
    UnitHolder& holder = Holder(*doc_);
    sensorconnect::DocCommandOps* o = ops();
    const HolderKind watched = what == FcWatch::Link ? watchedHolder_ : HolderKind::SensitivityFactor;
    if (what == FcWatch::None || closing_ || Gone() || !o || !holder.Holds(watched))
        return;
    const auto hold = Hold();
    const auto stillHeld = [&] { return !Gone() && fcWatch_ == what && holder.Holds(watched); };
    if (what == FcWatch::Link) {
        // While the link is lost no periodic exchange runs.
        if (doc_->CommandsSuspendedFlag.load())
            return;
        const bool answers = o->UnitAnswers();
        if (!stillHeld())
            return;
        if (!answers) {
            doc_->CommandsSuspendedFlag = 1;
            sensorconnect::NoteLinkLost(*doc_);
            return;
        }
        watchFcExchange(FcWatch::Link);
        return;
    }
    // Asked again quietly: its first failure has had its box.
    bool answered = false;
    const bool taken = o->AskUnit("CM2", answered);
    if (!stillHeld())
        return;
    if (taken) {
        // Back in its command mode. A link that was lost meanwhile still
        // has the unit brought back before the next command.
        holder.Forget(UnitChange::CommandMode);
        holder.End(HolderKind::SensitivityFactor, UnitEvent::StepDone);
        return;
    }
    if (!answered && !doc_->CommandsSuspendedFlag.load()) {
        doc_->CommandsSuspendedFlag = 1;
        sensorconnect::NoteLinkLost(*doc_);
    }
    watchFcExchange(FcWatch::CommandMode);
}

void CChildFrame::OnHeInitialValue() {
    if (!live_)
        return;
    // The window's close, File > Exit or a termination may come while the
    // dialog waits: the window stays until this call has returned.
    const auto hold = Hold();
    FrameSettingsHost host(*this);
    SetHeInitialValue(app_, *doc_, host);
}

void CChildFrame::OnHeConditions() {
    if (!live_)
        return;
    // The window's close, File > Exit or a termination may come while the
    // dialog waits: the window stays until this call has returned.
    const auto hold = Hold();
    FrameSettingsHost host(*this);
    SetHeConditions(app_, *doc_, host);
}

bool CChildFrame::ReadSensorMultiLine(const std::string& command, std::string& reply) {
    reply.clear();
    if (!links_.link)
        return false;
    std::vector<char> buffer(8192, '\0');
    const bool ok = links_.link->ReadSensorMultiLine(Sensor(), command, buffer);
    reply.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return ok;
}

void CChildFrame::ShowSemAdjustStatus() {
    if (closing_)
        return;
    if (!semAdjStat_) {
        auto* d = new CDlgSemAdjStat(this);
        d->setObjectName(QStringLiteral("heCalibrationState%1").arg(Sensor()));
        if (!d->Create(this, true))
            return;
        semAdjStat_ = d;
    }
    semAdjStat_->m_pDoc = doc_.get();
    semAdjStat_->show();
    semAdjStat_->UpdateState();
}

void CChildFrame::CloseSemAdjustStatus() {
    if (plat::ui::IsWindowVisible(semAdjStat_)) {
        semAdjStat_->DestroyWindow();
        semAdjStat_ = nullptr;
    }
}

void CChildFrame::StartSemAdjustTimer() { SetTimer(kSemAdjustRefresh, 1000); }

void CChildFrame::StopSemAdjustTimer() { KillTimer(kSemAdjustRefresh); }

bool CChildFrame::EndHeCalibrationOnClose() {
    seq_->EndHeCalibration(acq::CalibrationEnd::Closed);
    return true;
}

}  // namespace sensorwindow
