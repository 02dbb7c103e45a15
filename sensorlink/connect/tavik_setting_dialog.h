#pragma once
// The host data link setting of one sensor: its sample count, as text in and
// out, with the sensor number shown.
#include <string>

#include "platform/ui/dialog.h"

inline constexpr int IDD_TAVIK_SET = 283;
inline constexpr int IDC_TAVIK_SENSOR = 2830;
inline constexpr int IDC_TAVIK_COUNT = 2831;

class CDlgTavikSet final : public plat::ui::Dialog {
public:
    explicit CDlgTavikSet(QWidget* parent = nullptr);
    int m_nSensor = 0;
    std::string m_strCount;

protected:
    void DoDataExchange(plat::ui::DataExchange& dx) override;
    bool OnInitDialog() override;
};

const plat::ui::DialogTemplate& TavikSetTemplate();

// Runs the dialog for `sensor` on `count`; true on OK with the entered text.
bool RunTavikSetting(int sensor, std::string& count, QWidget* parent = nullptr);
