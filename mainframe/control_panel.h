#pragma once
// The "Control Panel" of one connected sensor (template 131): SEM voltage,
// ion collector, filament, emission current, what the sensor window's FIL
// button switches, ON-time alarm limits; the ON times of both filaments and
// of the SEM, read when the panel opens and resettable in the sensor.
//
// The panel talks to the sensor only through ControlPanelLink: the ON-time
// queries and resets, and on Set the emission switch of TVL heads.
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/dialog.h"

namespace plat::ui {
class DC;
}

struct ControlPanelLink {
    // One command with a one-line reply (the reply text with its label, sum and line end).
    std::function<bool(const std::string& command, std::string& reply)> exchange;
    // A command read the multi-line way ("ZR", "ZB...").
    std::function<bool(const std::string& command, std::string& reply)> readMultiLine;
    // A command of the sensor's document, which reports its own failure.
    std::function<bool(const std::string& command, const std::string& operation)> sendCommand;
    // The sensor's communication-error status bit.
    std::function<void(bool on)> setCommError;
    // Appends a communication error to the sensor's communication log (when logs are on).
    std::function<void(const std::string& text)> logCommError;
    // Waits `ms` milliseconds with the window's messages running.
    std::function<void(int ms)> pause;
};

class CDlgConPane : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgConPane(QWidget* parent = nullptr);

    // Exchanged with the controls.
    int m_nFilament = -1;   // 0 filament 1, 1 filament 2
    int m_nCollector = -1;  // 0 SEM, 1 FC
    int m_bFil = 0, m_bRf = 0, m_bSem = 0;
    float m_fSemVolt = 0;   // volts (shown after a "-")
    int m_nAmpGain = -1;    // 0 Auto, 1 5, 2 8, 3 12
    std::string m_strFilTime;
    std::string m_strSemTime;
    int m_nEmission = -1;

    // Filled by the opener.
    int m_nSensor = 1;
    int m_nSemPos = 0;
    int m_nSemVoltMin = 0, m_nSemVoltMax = 0;
    int m_nSemPosMin = 0, m_nSemPosMax = 0;
    int m_nSemVoltStep = 0;
    int m_nSensorType = 0;
    int m_nMode = 0;
    int m_bFcAllowed = 0;
    int m_bFilButtonOn = 0;
    int m_bMeasuring = 0;
    int m_bFromFile = 0;
    int m_nHeadFamily = 0;  // 1 TVL, 2 PNQ, 3 WDZ, 4 LPX7-538K, 5 other LPX
    int m_bSemOn = 0;
    std::array<int, 3> m_nAlarmHours{};  // filament 1, filament 2, SEM; 0 no alarm
    // From the sensor-type entry and the application.
    int m_nFilaments = 2;
    int m_bSemFitted = 1;
    int m_nIonVoltage = 70;   // the ionisation voltage of the active window's recipe (WDZ rule)
    int m_bHostComFlag = 0;   // the serial host line is switched on
    ControlPanelLink m_Link;

    // Read from the sensor.
    long m_nFil1Hours = 0, m_nFil2Hours = 0, m_nSemHours = 0;

    // The step and tick spacing in use (at least 1 each).
    int SemStep() const;
    int TickSpacing() const;
    bool SemRangeEmpty() const { return m_nSemPosMax <= m_nSemPosMin; }
    int VoltageOfPosition(int pos) const;
    int PositionOfVoltage(float volts) const;
    // Initialisation stopped after a failed ON-time query.
    bool QueryFailed() const { return queryFailed_; }

    // The ON-time hours of a 14-character reply (five digits from index 3).
    static bool ParseOnTimeHours(std::string_view reply, long& hours);
    // Whether a "ZR" reply reports a head that switches its emission current.
    static bool ZrAllowsEmission(std::string_view reply);

    // The scale labels above the slider.
    void PaintScale(plat::ui::DC& dc);

    void OnOK() override;  // "Set"
    void OnSliderMoved(int pos);
    void OnSemDown();
    void OnSemUp();
    void OnSemVoltKillFocus();
    void OnCollectorSem();
    void OnCollectorFc();
    void OnFilamentChanged();
    void OnFilReset();
    void OnSemReset();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;

private:
    void UpdateVoltText();
    void WriteFields();
    void ApplyVoltageField();
    void EnableSemControls(bool on);
    void SetEmissionRadios();
    bool QueryOnTimes();
    void ReportCommError(const std::string& command);
    bool HostTrendMeasuring() const;
    std::string voltText_;
    bool queryFailed_ = false;
    bool inSlider_ = false;
    bool quiet_ = true;  // fields being written: edits do not read back
};
