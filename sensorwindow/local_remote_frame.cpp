/*
 * Carries out what LocalRemote asks of its window by passing each request to the frame's tool
 * bars, command operations, sensor link, view, dialogs and automation. These are looked up at the
 * time of the call, and where one can be absent the call does nothing or returns false, empty or
 * null, which LocalRemote has to take as failure. Calls to the plant go through functions that may
 * not be installed. Control comes in the other way through InstallLocalRemoteCommands, which binds
 * button and menu ids to LocalRemote, whose methods then call back into this host.
 */
#include "sensorwindow/local_remote_frame.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/address_dialogs.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorlink/sensor_link.h"
#include "sensorlink/transport/frame_checks.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/bars.h"
#include "sensorwindow/mode_dialog.h"
#include "sensorwindow/window_automation.h"
#include "platform/ui/string_table.h"
#include "view/varnix_view.h"

namespace sensorwindow {

namespace {
constexpr std::size_t kReplySize = 4096;
}

void FrameModeHost::CheckModeBar(bool remote) {
    // Both buttons are set in the same call, so the bar shows exactly one of them checked.
    if (plat::ui::ToolBar* bar = frame_.FindToolBar(IDR_MODE_BAR)) {
        bar->SetChecked(ID_REMOTE_MODE, remote);
        bar->SetChecked(ID_LOCAL_MODE, !remote);
    }
}

void FrameModeHost::CheckRecipeButton(int mode, bool on) {
    const int id = ModeButtonOf(mode);
    // An id of 0 means the mode has no button, so there is nothing to check.
    if (plat::ui::ToolBar* bar = frame_.FindToolBar(IDR_RECIPE_BAR); bar && id)
        bar->SetChecked(id, on);
}

void FrameModeHost::SendTotalPressureSettings(int kind) {
    // The result is dropped on purpose of the void interface: the caller does not learn whether
    // the settings were sent.
    if (auto* ops = frame_.CommandOps())
        static_cast<void>(ops->SendTotalPressureSettings(kind));
}

bool FrameModeHost::SetRecipeToSensor() {
    auto* ops = frame_.CommandOps();
    // Without command operations the answer is false, which the caller cannot tell from a failed
    // download.
    return ops && ops->SetRecipeToSensor();
}

void FrameModeHost::StopDegasThroughView() {
    if (CVarnixMVXView* v = frame_.GraphView())
        v->ToggleDegas();
}

void FrameModeHost::ShowChildMessage(const std::string& text) { frame_.ShowChildMessage(text); }
void FrameModeHost::CloseChildMessage() { frame_.CloseChildMessage(); }

std::string QueryReplyOver(CSensorLink& link, int n, const std::string& command, int expectedLength) {
    std::vector<char> reply(kReplySize, '\0');
    const int len = link.QuerySensor(n, command, expectedLength, reply);
    // The length decides the text, not a terminating zero. Zero or a negative length is a failed
    // query, and one above the 4096 bytes of the buffer would read past its end; both give an
    // empty string.
    return len > 0 && std::size_t(len) <= reply.size() ? std::string(reply.data(), std::size_t(len)) : std::string();
}

bool SendAcknowledgedOver(CSensorLink& link, int n, const std::string& command) {
    std::vector<char> reply(kReplySize, '\0');
    if (!link.SendSensorCommand(n, command, reply))
        return false;
    // No length comes back here, so the text ends at the first zero byte. The buffer starts
    // zero-filled, and strnlen stops at its size should a reply fill it completely.
    return sensorlink::IsAcknowledged(std::string(reply.data(), strnlen(reply.data(), reply.size())));
}

std::string FrameModeHost::QueryReply(const std::string& command, int expectedLength) {
    CSensorLink* link = frame_.Link();
    return link ? QueryReplyOver(*link, frame_.Sensor(), command, expectedLength) : std::string();
}

bool FrameModeHost::SendAcknowledged(const std::string& command) {
    CSensorLink* link = frame_.Link();
    return link && SendAcknowledgedOver(*link, frame_.Sensor(), command);
}

bool FrameModeHost::RunAddressDialog(int sensor, std::array<std::uint8_t, 4>& octets) {
    CDlgOrigIpAddSet dlg(&frame_);
    dlg.m_nSensor = sensor;
    dlg.m_nOctet = octets;
    // On Cancel the caller's octets stay as they were, since they are copied back only after OK.
    if (dlg.DoModal() != plat::ui::IDOK)
        return false;
    octets = dlg.m_nOctet;
    return true;
}

bool FrameModeHost::RunModeDialog(int& mode, int allowed, int& otherSensors) {
    CDlgSelectMesMode dlg(&frame_);
    // The mode passed in preselects the radio button. Like the other sensors' choice, it is
    // overwritten only after OK.
    dlg.m_nMode = mode;
    dlg.m_nAllowed = allowed;
    if (dlg.DoModal() != plat::ui::IDOK)
        return false;
    mode = dlg.m_nMode;
    otherSensors = dlg.m_bOtherSensors;
    return true;
}

LocalRemote* FrameModeHost::OtherWindow(int sensor) {
    // The number indexes the link table directly, so it is checked while still signed: -1
    // converted to size_t would become a huge index.
    if (sensor < 1 || sensor > 32)
        return nullptr;
    CChildFrame* w = app_.Link[std::size_t(sensor)].Frame;
    // A frame can still be registered after its window has gone, so the pointer alone is not
    // enough. Such a sensor counts as having no window, and a run over the others passes it by.
    return w && !w->Gone() ? &w->Modes() : nullptr;
}

// The number is ignored: the clearing goes through this frame's own command operations, whatever
// sensor is passed.
void FrameModeHost::ClearHostSensor(int) {
    if (auto* ops = frame_.CommandOps())
        ops->clearHostSensor();
}

void FrameModeHost::ClearPlcStatusWord(int sensor) {
    // Bit -1 addresses the whole status word.
    if (CSensorLink* link = frame_.Link(); link && link->hooks().setAlarmBit)
        link->hooks().setAlarmBit(sensor, -1, false, 2);
}

void FrameModeHost::ClearPlcOutputs(int sensor) {
    // Calling an empty std::function throws std::bad_function_call, so each plant call is tested
    // first.
    if (plant.clearOutputs)
        plant.clearOutputs(sensor);
}

void FrameModeHost::ClearModeChangeAlarms(bool scan) {
    if (plant.clearModeChangeAlarms)
        plant.clearModeChangeAlarms(frame_.Document(), scan);
    else
        frame_.ClearPressureAlarms(scan);
}

void FrameModeHost::WriteGasAlarmWords(int sensor) {
    if (plant.writeGasAlarmWords)
        plant.writeGasAlarmWords(sensor);
}

void FrameModeHost::WriteCalcAlarmWords(int sensor) {
    if (plant.writeCalcAlarmWords)
        plant.writeCalcAlarmWords(sensor);
}

// The plant words the automatic sequence writes go its way, so both see the
// same words.
void FrameModeHost::WriteCalibrationStatus(int sensor, int status) {
    if (WindowAutomation* a = frame_.Automation())
        a->WriteCalibStatus(sensor, status);
}


void FrameModeHost::ResetVer2Outputs() {
    if (plant.resetVer2Outputs)
        plant.resetVer2Outputs();
}

void FrameModeHost::DestroyMainMessage() {
    if (WindowAutomation* a = frame_.Automation())
        a->CloseMainMessage();
}

void FrameModeHost::UpdateAllViews() { frame_.Document().UpdateAllViews(); }

namespace {

// Status prompts and tool tips of the commands.
void registerStrings() {
    static std::once_flag once;
    // The strings are registered once per process, however many windows are opened.
    std::call_once(once, [] {
        // Text before the line break is the status prompt and text after it the tool tip.
        plat::ui::RegisterStrings({
            {ID_MEASUREMENT_MODE_SETTING, "Select measurement mode (Local/Remote)"},
            {ID_PREV_SCAN, "The recipe is changed to previous Scan mode.\nScan"},
            {ID_PREV_TREND, "The recipe is changed to previous Trend mode\nTrend "},
            {ID_PREV_ANALOG, "The recipe is changed to previous  Analog mode\nAnalog"},
            {ID_PREV_CALIBRATION, "The recipe is changed to previous Calibration mode\nCalibration"},
            {ID_PREV_DEGAS, "The recipe is changed to Degas mode immediately before.\nDegas"},
            {ID_PREV_HE_LEAK, "The recipe is changed to previous He leak test mode\nHe leak test "},
        });
    });
}

}  // namespace

// The handlers keep a plain pointer to `modes`, so it must live as long as the frame can dispatch
// commands.
void InstallLocalRemoteCommands(CChildFrame& frame, LocalRemote& modes, bool live) {
    registerStrings();
    LocalRemote* m = &modes;
    // The loop relies on the recipe modes being consecutive numbers from kScan to kHeLeak.
    for (int mode = kScan; mode <= kHeLeak; ++mode) {
        const int id = ModeButtonOf(mode);
        // The mode is captured by value, because the loop variable is gone when the button is
        // pressed.
        if (live)
            frame.OnCommand(id, [m, mode] { m->OnPreviousRecipe(mode); });
        frame.OnUpdateCommand(id, [m, mode](plat::ui::CmdUI& ui) { ui.Enable(m->PreviousRecipeButtonEnabled(mode)); });
    }
    if (!live)
        return;
    frame.OnCommand(ID_LOCAL_MODE, [m] { m->OnLocalMode(); });
    frame.OnCommand(ID_REMOTE_MODE, [m] { m->OnRemoteMode(); });
    frame.OnCommand(ID_MEASUREMENT_MODE_SETTING, [m] { m->OnMeasurementModeSetting(); });
    frame.OnCommand(ID_OPTIONAL_IP_ADDRESS, [m] { m->OnOptionalIpAddress(); });
}

}  // namespace sensorwindow
