#pragma once
// "Sensitivity Calibration (FC)" for the stored FC values of sensors 1 to 16
// (dialog 177): the calibration pressure and ion current of each sensor that
// is not connected and whose head has a Faraday cup. Nothing is sent; the
// values reach the profile with the sensor's other settings.
#include <array>

#include "platform/ui/dialog.h"

class CVarnixMVXApp;

inline constexpr int IDD_FC_CALIB = 177;
inline constexpr int kFcCalibSensors = 16;

// The controls of sensor n (1..16).
int FcCalibPressureEdit(int sensor);
int FcCalibCurrentEdit(int sensor);
int FcCalibUnitLabel(int sensor);

class CDlgFcCalib final : public plat::ui::Dialog {
public:
    explicit CDlgFcCalib(const CVarnixMVXApp& app, QWidget* parent = nullptr);
    std::array<float, kFcCalibSensors> m_fPressure{};
    std::array<float, kFcCalibSensors> m_fIonCurrent{};
    // Whether sensor n's values may be edited: not connected, a head with a
    // Faraday cup.
    bool Editable(int sensor) const;
    void OnOK() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;

private:
    const CVarnixMVXApp& app_;
};

const plat::ui::DialogTemplate& FcCalibTemplate();

// Command 32837: the stored pairs of sensors 1..16 into the dialog and, on
// OK, those of the sensors that could be edited back as they are.
void EditStoredFcValues(CVarnixMVXApp& app, QWidget* parent);
