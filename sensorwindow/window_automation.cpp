/*
 * Joins the automatic sequence, the ON-time reader and the automatic checks to one sensor window.
 * The three call back through host interfaces, and the calls are turned here into window commands,
 * link exchanges, view calls or the plant's callbacks, which may be empty. Calibration status
 * takes one path, WriteCalibStatus(), which updates the document's state before telling the plant.
 * The window can go away during a command or a wait, so Gone() is asked before the document is
 * used again. startAutomation() builds the whole for a live window, and without it the frame's
 * forwarding members do nothing.
 */
#include "sensorwindow/window_automation.h"
#include "platform/core/settings_write.h"


#include <cstring>
#include <vector>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "sensorwindow/acq_bindings.h"
#include "mainframe/message_windows.h"
#include "platform/core/cformat.h"
#include "platform/core/registry_profile.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/sensor_doc_link.h"
#include "sensorlink/sensor_link.h"
#include "sensorwindow/acq_bindings.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/local_remote.h"
#include "view/varnix_view.h"

namespace sensorwindow {

int PreviousRecipeCommand(int mode) {
    switch (mode) {
    case kScan: return ID_PREVIOUS_SCAN_RECIPE;
    case kTrend: return ID_PREVIOUS_TREND_RECIPE;
    case kCalibration: return ID_PREVIOUS_CALIBRATION_RECIPE;
    case kDegas: return ID_PREVIOUS_DEGAS_RECIPE;
    default: return 0;
    }
}

// The parts receive *this while it is still being built, in the order the header declares them. A
// host call made from the constructor of sequence_ would find onTime_, checks_, mainMessage_ and
// plantRelease_ not yet constructed, so the parts may keep the reference there but not call
// through it.
WindowAutomation::WindowAutomation(CChildFrame& frame)
    : frame_(frame),
      sequence_(frame.App(), frame.Document(), frame, *this, nullptr),
      onTime_(frame.App(), frame.Document(), *this),
      checks_(frame.App(), frame.Document(), frame, *this) {}

WindowAutomation::~WindowAutomation() { CloseMainMessage(); }

// Offers the command to the targets in chain order and stops at the first that takes it; update
// handlers are not asked.
bool WindowAutomation::runCommand(int id) {
    for (plat::ui::CommandTarget* t : frame_.CommandChain())
        if (t && t->RunCommand(id))
            return true;
    return false;
}

// ------------------------------------------------------- AutoSequenceHost

void WindowAutomation::RequestGaugeReading(int n) {
    if (CSensorLink* link = frame_.Link())
        link->RequestGaugeReading(n);
}

// A mode without a previous-recipe command counts as taken, so the caller does not see a refusal
// where there was nothing to run.
bool WindowAutomation::RunPreviousRecipe(int mode) {
    // The bar's command, asked directly for its answer. Nobody is at the
    // window to answer a question about it, so it asks none.
    if (!PreviousRecipeCommand(mode))
        return true;
    int& automatic = frame_.Document().Extension<sensorconnect::ConnectDocState>().AutomaticRecipeChange;
    // The earlier value is put back, not 0, so a call made while the flag was already 1 leaves it
    // at 1.
    const int before = automatic;
    automatic = 1;
    const bool taken = frame_.Modes().OnPreviousRecipe(mode);
    // `automatic` refers into the document, so it is not written once the command has ended with
    // the window gone.
    if (!frame_.Gone())
        automatic = before;
    return taken;
}

void WindowAutomation::OnRemoteMode() { runCommand(ID_REMOTE_MODE); }

void WindowAutomation::OnLocalMode() { runCommand(ID_LOCAL_MODE); }

void WindowAutomation::ToggleDegas() {
    if (CVarnixMVXView* v = frame_.GraphView())
        v->ToggleDegas();
}

void WindowAutomation::ShowMainMessage(const std::string& text) {
    // One window is reused and only its text changes. QPointer turns null when Qt deletes the
    // dialog, and the next message then builds a new one.
    if (!mainMessage_) {
        mainMessage_ = new CDlgMainMsg(&frame_);
        mainMessage_->setObjectName(QStringLiteral("mainMessage%1").arg(frame_.Sensor()));
    }
    mainMessage_->SetMessageText(text);
    mainMessage_->show();
    mainMessage_->raise();
}

void WindowAutomation::CloseMainMessage() {
    if (mainMessage_)
        mainMessage_->DestroyWindow();
    mainMessage_ = nullptr;
}

void WindowAutomation::ReportCalibrationEndToPlant(bool success, const std::string& text) {
    const int n = frame_.Sensor();
    ShowMainMessage(text);
    // Besides telling the plant, this sets RemoteCalibState to the same 2 or 3, which
    // endCalibrationReport() later treats differently.
    WriteCalibStatus(n, success ? 2 : 3);
    if (!success)
        SetAlarmBit(n, 10, true);
    Automation(frame_.Document()).PlcCalibrationStatus = success ? 2 : 3;
    // The message stays until the plant takes its request back; the reply
    // that ended the run is done with meanwhile, and this window and the
    // others keep working.
    plantRelease_.start(awaitPlantRelease(plantRelease_.context(), success));
}

// Both arguments are taken by value because the coroutine outlives the call that started it. The
// condition is tested before the first wait: with no readCalibStart callback, a word already at 0,
// or the window in Local, the report ends without waiting.
plat::seq::Task<> WindowAutomation::awaitPlantRelease(plat::seq::Context c, bool success) {
    const int n = frame_.Sensor();
    while (plant.readCalibStart && plant.readCalibStart(n) != 0 && frame_.Document().RemoteModeFlag) {
        co_await c.after(20);
        // Must come straight after the wait, since the loop condition reads the document again.
        if (frame_.Gone())
            co_return;
    }
    endCalibrationReport(success);
}

void WindowAutomation::endCalibrationReport(bool success) {
    CVarnixMVXDoc& d = frame_.Document();
    const int n = frame_.Sensor();
    AutoState& a = Automation(d);
    // Takes a remembered success back to 0 but leaves a remembered failure at 3.
    WriteCalibStatus(n, 0);
    // Only a failure clears the whole status word, and the ON-time reader drops its usage states
    // with it, as in ClearPlantStatus().
    if (!success && plant.clearStatusWord) {
        plant.clearStatusWord(n);
        onTime_.ForgetUsageStates();
    }
    a.PlcCalibrationStatus = 0;
    // Only state 3 moves on to 4; a state that has changed during the wait is left alone.
    if (a.CalibrationState == 3)
        a.CalibrationState = 4;
    CloseMainMessage();
}

void WindowAutomation::ShowChildMessage(const std::string& text) { frame_.ShowChildMessage(text); }

void WindowAutomation::CloseChildMessage() { frame_.CloseChildMessage(); }

void WindowAutomation::WriteCalibStatus(int n, int status) {
    // Every calibration status the plant is told passes here: a success is
    // remembered until the plant takes its request back (status 0 then), a
    // stop or failure until Local.
    int& remote = ModeState(frame_.Document()).RemoteCalibState;
    // Traced: 2 then 0 ends at 0, 3 then 0 stays at 3, and a status of 1 changes nothing here. The
    // document's state is kept even when no plant callback is set.
    if (status == 2 || status == 3)
        remote = status;
    else if (status == 0 && remote == 2)
        remote = 0;
    // What the plant reads is what the sequence remembers it was told.
    Automation(frame_.Document()).PlcCalibrationStatus = status;
    if (plant.writeCalibStatus)
        plant.writeCalibStatus(n, status);
}

void WindowAutomation::WriteDegasComplete(int n, int value) {
    if (plant.writeDegasComplete)
        plant.writeDegasComplete(n, value);
}

bool WindowAutomation::IsMeasurementAllowed(int n) {
    return plant.isMeasurementAllowed ? plant.isMeasurementAllowed(n) : true;
}

// ---------------------------------------------------------- AutoCheckHost

void WindowAutomation::SwitchMeasurement(bool start) { frame_.SwitchMeasurement(start); }

void WindowAutomation::SwitchFilamentOn(std::function<void(bool)> done) {
    frame_.SwitchFilamentOn(false, std::move(done));
}

bool WindowAutomation::SwitchingOn() { return frame_.SwitchingOn(); }

bool WindowAutomation::SwitchFilamentOff() { return frame_.SwitchFilamentOff(); }

int WindowAutomation::ReadCalibStart(int n) { return plant.readCalibStart ? plant.readCalibStart(n) : 0; }

void WindowAutomation::ClearPlantStatus(int n) {
    if (plant.clearStatus) {
        plant.clearStatus(n);
        onTime_.ForgetUsageStates();
    }
}

void WindowAutomation::RedrawIfFollowing() {
    if (CVarnixMVXView* v = frame_.GraphView())
        v->RedrawIfFollowing();
}

bool WindowAutomation::DigitalInput(int bit, int polarity) {
    return plant.digitalInput && plant.digitalInput(bit, polarity);
}

// ------------------------------------------------------------ OnTimeHost

bool WindowAutomation::ExchangeCommand(const std::string& command, std::string& reply) {
    // Cleared first, so a caller without a link gets false and an empty reply, not the text of an
    // earlier exchange.
    reply.clear();
    CSensorLink* link = frame_.Link();
    if (!link)
        return false;
    std::vector<char> buffer(sensorlink::SensorDocLink::kReplyBufferSize, '\0');
    const bool ok = link->ExchangeSensorCommand(frame_.Sensor(), command, 0, buffer);
    // The length stops at the first zero byte or at the end of the buffer, so a reply that fills
    // it completely is not read past. The text is handed over even when the exchange returns
    // false.
    reply.assign(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
    return ok;
}

bool WindowAutomation::SendCommand(const std::string& command, const std::string& operation) {
    return frame_.SendCommand(command, operation);
}

void WindowAutomation::SetAlarmBit(int n, int bit, bool on) { frame_.SetAlarmBit(n, bit, on); }

void WindowAutomation::WriteProfileInt(int n, const std::string& key, int value) {
    plat::RegistryProfile* p = frame_.App().Profile;
    if (!p)
        return;
    // Each sensor has its own section: sensor 3 writes under "Sensor3".
    p->writeInt(plat::cformat("Sensor%d", n), key, value);
    // The hourly count of a timer, outside any command.
    plat::FlushSettings(*p, plat::WriteAt::Background);
}

std::int64_t WindowAutomation::Now() { return frame_.Now(); }

bool WindowAutomation::Gone() { return frame_.Gone(); }

// ------------------------------------------------ the window's new members

CSensorLink* CChildFrame::Link() const { return links_.link; }

void CChildFrame::WriteDegasComplete(int n, int value) {
    if (automation_)
        automation_->WriteDegasComplete(n, value);
}

void CChildFrame::WriteCalibStatus(int n, int status) {
    if (automation_)
        automation_->WriteCalibStatus(n, status);
}

void CChildFrame::StartChamberStatusTimer() { SetTimer(kChamberStatus, 1000); }

void CChildFrame::DrawDegasStatus() { FrameAcqView(*this).drawDegasStatus(); }

void CChildFrame::DrawChamberStatus() {
    if (automation_ && automation_->drawChamberStatus) {
        automation_->drawChamberStatus();
        return;
    }
    if (CVarnixMVXView* v = GraphView())
        v->DrawChamberStatus();
}

// seq_ must exist already, since it is used without a test. It receives plain pointers to parts
// that automation_ owns, so automation_ has to live as long as seq_ may use them; replacing it
// means handing over the new pointers, as done here.
void CChildFrame::startAutomation() {
    if (!live_)
        return;
    automation_ = std::make_unique<WindowAutomation>(*this);
    seq_->SetAutomation(&automation_->Sequence(), &automation_->OnTime());
}

}  // namespace sensorwindow
