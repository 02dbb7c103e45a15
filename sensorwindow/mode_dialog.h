#pragma once
// "Select Measurement mode": Local or Remote operation of one sensor window,
// and whether the other connected sensors follow.
#include "platform/ui/dialog.h"

namespace sensorwindow {

inline constexpr int IDD_SELECT_MES_MODE = 263;
inline constexpr int IDC_MODE_LOCAL = 1565, IDC_MODE_REMOTE = 1564, IDC_MODE_OTHER_SENSORS = 2555;

const plat::ui::DialogTemplate& SelectMesModeTemplate();

class CDlgSelectMesMode : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgSelectMesMode(QWidget* parent = nullptr);

    int m_nMode = -1;          // 0 Local mode, 1 Remote mode
    int m_nAllowed = 0;        // 1 only Local may be chosen, 2 both, other values neither
    int m_bOtherSensors = 0;   // "Change mode for other sensors"

    void OnLocal();
    void OnOtherSensors();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;
};

}  // namespace sensorwindow
