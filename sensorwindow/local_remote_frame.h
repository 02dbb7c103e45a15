#pragma once
// The sensor window's side of the Local/Remote commands: its bars, dialogs,
// sensor link and document operations, and the plant calls the program
// routes to the PLC link, the alarm log and the analog board.
#include <functional>

#include "sensorwindow/local_remote.h"

class CVarnixMVXApp;
class CVarnixMVXDoc;
class CSensorLink;

namespace sensorwindow {

class CChildFrame;

class FrameModeHost final : public LocalRemoteHost {
public:
    FrameModeHost(CVarnixMVXApp& app, CChildFrame& frame) : app_(app), frame_(frame) {}

    // Plant calls of a change of operation; empty ones do nothing (the
    // alarm clear falls back to the window's own clear). The program
    // installs them when it opens a connected sensor's window.
    struct Plant {
        // All of the sensor's PLC output words zero.
        std::function<void(int sensor)> clearOutputs;
        // The gas-peak and calculated-value alarm words, as the document's
        // state has them now.
        std::function<void(int sensor)> writeGasAlarmWords, writeCalcAlarmWords;
        // The document's partial-pressure errors and warnings switched off,
        // logged with the mode-change reason.
        std::function<void(CVarnixMVXDoc& doc, bool scan)> clearModeChangeAlarms;
        std::function<void()> resetVer2Outputs;
    } plant;

    void CheckModeBar(bool remote) override;
    void CheckRecipeButton(int mode, bool on) override;
    void SendTotalPressureSettings(int kind) override;
    bool SetRecipeToSensor() override;
    void StopDegasThroughView() override;
    void ShowChildMessage(const std::string& text) override;
    void CloseChildMessage() override;
    std::string QueryReply(const std::string& command, int expectedLength) override;
    bool SendAcknowledged(const std::string& command) override;
    bool RunAddressDialog(int sensor, std::array<std::uint8_t, 4>& octets) override;
    bool RunModeDialog(int& mode, int allowed, int& otherSensors) override;
    LocalRemote* OtherWindow(int sensor) override;
    void ClearHostSensor(int sensor) override;
    void ClearPlcStatusWord(int sensor) override;
    void ClearPlcOutputs(int sensor) override;
    void ClearModeChangeAlarms(bool scan) override;
    void WriteGasAlarmWords(int sensor) override;
    void WriteCalcAlarmWords(int sensor) override;
    void WriteCalibrationStatus(int sensor, int status) override;
    void ResetVer2Outputs() override;
    void DestroyMainMessage() override;
    void UpdateAllViews() override;

private:
    CVarnixMVXApp& app_;
    CChildFrame& frame_;
};

// One query of sensor n over the link: the reply text, empty unless it
// passed its sum check with exactly `expectedLength` characters.
std::string QueryReplyOver(CSensorLink& link, int n, const std::string& command, int expectedLength);
// One command of sensor n: true only when the sensor acknowledged it.
bool SendAcknowledgedOver(CSensorLink& link, int n, const std::string& command);

// The Mode bar, menu and Recipe setting bar commands of the window; a data
// file's window gets only the previous-recipe buttons' enabling. (The
// enabling of the Mode bar and menu items is WindowCommands'.)
void InstallLocalRemoteCommands(CChildFrame& frame, LocalRemote& modes, bool live);

}  // namespace sensorwindow
