#pragma once
// The analog board settings dialogs. Each is built on its opener's stack,
// filled through its public members, run modally and read back after IDOK.
//
//   CDlgAnaloOut1    336  first output board: switch, channel, mass and range
//                         of sensors 1..16
//   CDlgAnaloOut2    288  Ver.2 board: CH1..CH4 and the four polarities
//   CDlgAnalogSet    383  analog inputs of all 32 sensors
//   CDlgAnalogSetRem 385  the same with the interlock and the automatic
//                         measurement conditions of input 1
#include <array>
#include <string>

#include "platform/ui/dialog.h"

namespace plant {

class CDlgAnaloOut1 : public plat::ui::Dialog {
public:
    explicit CDlgAnaloOut1(QWidget* parent = nullptr);

    // Groups 1..16 (index 0 unused).
    std::array<int, 17> m_Switch{};    // 0 "Output OFF", 1 "Output ON"
    std::array<int, 17> m_Channel{};   // OutCHNo
    std::array<int, 17> m_Range{};     // OutRange
    // Sensors 1..32 (index 0 unused).
    std::array<int, 33> m_MassNo{};
    std::array<int, 33> m_Connected{};
    std::array<std::array<int, 20>, 33> m_ChannelOn{};
    std::array<std::array<short, 20>, 33> m_ChannelMass{};
    int m_nSensor = 0;        // the opening window's sensor, 0: every group
    int m_bChannel20 = 0;     // 1: channel 20 is the background mass
    std::string m_RangeNote;

    // Every member above as when constructed.
    void ClearValues();
    void OnOK() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;
};

class CDlgAnaloOut2 : public plat::ui::Dialog {
public:
    explicit CDlgAnaloOut2(QWidget* parent = nullptr);

    // CH1..CH4 as 0..3.
    std::array<int, 4> m_ListFlag{};
    std::array<int, 4> m_MassNo{};
    std::array<std::array<int, 20>, 4> m_ChannelOn{};
    std::array<std::array<short, 20>, 4> m_ChannelMass{};
    std::array<int, 4> m_Switch{};
    // SignalFilRf, SignalMes, SignalStatic, SignalError: 0 Low, 1 High.
    std::array<int, 4> m_Polarity{};
    int m_bChannel20 = 0;
    int m_nSensor = 0;

    // Every member above as when constructed.
    void ClearValues();
    void OnOK() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;
};

// One sensor's entry in the analog input dialogs.
struct AnalogInputEntry {
    std::array<int, 2> mode{-1, -1};     // AnalogChannelMode of inputs 1, 2; -1 unset
    std::array<int, 2> pressureRange{};  // "AnaNPRange"
    std::array<int, 2> tmax{}, tmin{};
    std::array<double, 2> a{}, b{};
    std::array<int, 2> gauge{3, 3};      // 2 "TRD250", 3 "WOLK"
    // CDlgAnalogSetRem only.
    std::string startText, endText;      // "WOLK" start and end, display unit
    int vk4Start = 3, vk4End = 6, pgStart = 3, pgEnd = 6;   // StartEndPressureSteps positions
    // Interlock conditions by gauge kind: "InterLockCondIG", "...PG", "...VK4",
    // "...KT7", "...HD_R5LOG", "...DPGA".
    std::array<int, 6> interlock{};
    int delay = 5;
};

// The 18 start and end pressures offered for the "TRD250" gauge, Pa.
inline constexpr int kPressureSteps = 18;
double PressureStepPa(int position);
// The position of a stored pressure among the steps (within 1e-6 Pa); -1 none.
int PressureStepOf(double pa);
// The slot of `interlock` the condition of a gauge code belongs to.
int InterlockSlotOfGauge(int gaugeCode);

class AnalogInputDialog : public plat::ui::Dialog {
public:
    AnalogInputDialog(const plat::ui::DialogTemplate& t, QWidget* parent);
    std::array<AnalogInputEntry, 32> m_Sensors{};
    int m_nCurrentSensor = 0;

    // The entries and the shown sensor's fields as when constructed.
    virtual void ClearValues();
    void OnOK() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;
    // Reads the controls into the shown sensor's entry; `check` also checks
    // the start and end pressures. False: the entry was not taken whole.
    virtual bool StoreCurrentSensor(bool check);
    void ShowCurrentSensor();
    virtual void OnGaugeChanged(int input);
    void OnSensorChanged();
    void OnModeClicked();
    void enableByMode();

    // Bound fields of the shown sensor.
    std::array<int, 2> mode_{-1, -1};
    std::array<int, 2> tmax_{}, tmin_{};
    std::array<float, 2> a_{}, b_{};   // shown with six significant digits
    // The controls of the shown sensor beyond the two inputs.
    virtual void showExtra() {}
};

class CDlgAnalogSet : public AnalogInputDialog {
public:
    explicit CDlgAnalogSet(QWidget* parent = nullptr);
};

class CDlgAnalogSetRem : public AnalogInputDialog {
public:
    explicit CDlgAnalogSetRem(QWidget* parent = nullptr);
    int m_nPressUnit = 0;   // 0 Pa, 1 Torr, other mbar

    // The range of the "WOLK" pressures in a display unit.
    static void PressureBounds(int unit, double& lo, double& hi);
    void ClearValues() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;
    bool StoreCurrentSensor(bool check) override;
    void showExtra() override;
    void OnGaugeChanged(int input) override;
    void OnPressureListChanged(int id);

private:
    int interlock_ = -1;
    std::string start_, end_;
    int delay_ = 5;
    std::string empty1_, empty2_;
};

}  // namespace plant
