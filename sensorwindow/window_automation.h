#pragma once
// What a connected sensor's window adds for automatic operation: the
// automatic Remote sequence and the hourly ON-time reads, with the window's
// side of their hosts (the link, the window's commands, the view's Degas
// button, the message windows and the profile).
#include <QPointer>
#include <functional>
#include <string>

#include "sensorwindow/auto_checks.h"
#include "sensorwindow/auto_sequence.h"
#include "sensorwindow/on_time.h"
#include "sensorwindow/window_commands.h"

#include "mainframe/message_windows.h"
#include "platform/ui/sequence.h"

namespace sensorwindow {

class CChildFrame;

// Command ids the automatic sequence issues on its window (with Local and
// Remote of the Mode bar).
inline constexpr int ID_PREVIOUS_SCAN_RECIPE = 32795, ID_PREVIOUS_TREND_RECIPE = 32796,
                     ID_PREVIOUS_CALIBRATION_RECIPE = 32823, ID_PREVIOUS_DEGAS_RECIPE = 32824;

// The previous-recipe command of a mode (0: the mode has none).
int PreviousRecipeCommand(int mode);

// The plant's side of the automatic operation; empty members: no plant (the
// measurement counts as allowed, nothing is written).
struct AutomationPlant {
    std::function<void(int n, int status)> writeCalibStatus;
    std::function<void(int n, int value)> writeDegasComplete;
    std::function<bool(int n)> isMeasurementAllowed;
    // The plant's calibration-start word.
    std::function<int(int n)> readCalibStart;
    // The sensor's whole status word cleared.
    std::function<void(int n)> clearStatus;
    // A digital input of the Ver.2 board with a polarity (false without one).
    std::function<bool(int bit, int polarity)> digitalInput;
    // A failed calibration clears the whole status word (no output clearing).
    std::function<void(int n)> clearStatusWord;
};

class WindowAutomation final : public AutoSequenceHost, public OnTimeHost, public AutoCheckHost {
public:
    explicit WindowAutomation(CChildFrame& frame);
    ~WindowAutomation() override;

    AutoSequence& Sequence() { return sequence_; }
    OnTimeReader& OnTime() { return onTime_; }
    // The document's automatic start and stop checks; the sequence uses them
    // once they are installed (AutoSequence::SetChecks).
    DocumentAutoChecks& Checks() { return checks_; }
    AutomationPlant plant;
    // Draws the chamber status line (timer 46); empty: the view draws its own.
    std::function<void()> drawChamberStatus;
    // The document's main-message window, null when there is none.
    CDlgMainMsg* MainMessage() const { return mainMessage_; }
    void CloseMainMessage() override;
    // The end of a Calibration run under the plant's regime: the text in the
    // main message, the status word 2 (success) or 3 (failure, with status
    // bit 10), held while the plant keeps its calibration-start word and the
    // window stays in Remote, then 0. Returns at once: the window's timers
    // watch the word meanwhile, and the window's close drops the watch.
    void ReportCalibrationEndToPlant(bool success, const std::string& text);
    // The report above still waits for the plant to take its word back.
    bool CalibrationReportWaiting() const { return plantRelease_.running(); }

    // AutoSequenceHost
    void RequestGaugeReading(int n) override;
    bool RunPreviousRecipe(int mode) override;
    void OnRemoteMode() override;
    void OnLocalMode() override;
    void ToggleDegas() override;
    void ShowMainMessage(const std::string& text) override;
    void ShowChildMessage(const std::string& text) override;
    void CloseChildMessage() override;
    void WriteCalibStatus(int n, int status) override;
    void WriteDegasComplete(int n, int value) override;
    bool IsMeasurementAllowed(int n) override;

    // AutoCheckHost
    void SwitchMeasurement(bool start) override;
    void SwitchFilamentOn(std::function<void(bool)> done) override;
    bool SwitchingOn() override;
    bool SwitchFilamentOff() override;
    int ReadCalibStart(int n) override;
    void ClearPlantStatus(int n) override;
    void RedrawIfFollowing() override;
    bool DigitalInput(int bit, int polarity) override;

    // OnTimeHost
    bool ExchangeCommand(const std::string& command, std::string& reply) override;
    bool SendCommand(const std::string& command, const std::string& operation) override;
    void SetAlarmBit(int n, int bit, bool on) override;
    void WriteProfileInt(int n, const std::string& key, int value) override;
    std::int64_t Now() override;
    bool Gone() override;

private:
    // Runs a command of the window's chain whatever its enabling says (the
    // sequence decides for itself); false when nobody handles it.
    bool runCommand(int id);
    // Waits on the window's timers until the plant takes its calibration
    // start word back (or the window leaves Remote), then ends the report.
    plat::seq::Task<> awaitPlantRelease(plat::seq::Context c, bool success);
    void endCalibrationReport(bool success);

    CChildFrame& frame_;
    AutoSequence sequence_;
    OnTimeReader onTime_;
    DocumentAutoChecks checks_;
    QPointer<CDlgMainMsg> mainMessage_;
    plat::seq::Runner plantRelease_;
};

}  // namespace sensorwindow
