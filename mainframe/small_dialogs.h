#pragma once
// Small modal input dialogs other windows build on the stack, fill, run and
// read back after OK: the ANY mass number, the mass-calibration point at the
// view's cursor and its deletion, the end-of-calibration message and the
// measurement comment. None of them talks to the sensor or the document.
#include <string>

#include "platform/ui/dialog.h"

// "Setting ANY mass number" (template 261).
class CDlgANYMass : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgANYMass(QWidget* parent = nullptr);
    int m_nMass = 0;
    int m_nMassMax = 0;
    int m_nMassMin = 0;
    void OnOK() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;
};

// "the calibration point" (template 172): the mass number for the DAC step
// at the cursor.
class CDlgCaliSet : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgCaliSet(QWidget* parent = nullptr);
    int m_nMassNo = 0;
    std::string m_strAmu;
    std::string m_strDac;
    // The texts the opener shows: "DAC = %4d" and "AMU = %6.2f".
    static std::string DacText(int step);
    static std::string AmuText(double mass);

protected:
    void DoDataExchange(plat::ui::DataExchange& dx) override;
};

// "Delete the calibration point" (template 173): Yes is IDOK, No IDCANCEL.
class CDlgCaliReset : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgCaliReset(QWidget* parent = nullptr);
    std::string m_strMassNo;
    // "m/z = %3d".
    static std::string MassText(int massNo);

protected:
    void DoDataExchange(plat::ui::DataExchange& dx) override;
};

// "Calibration" (template 174): how the calibration run ended.
class CDlgCaliEnd : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgCaliEnd(QWidget* parent = nullptr);
    int m_bSuccess = 0;
    std::string m_strMessage;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;
};

// "Comment" (template 180): at most 52 characters.
class CDlgCmntInput : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgCmntInput(QWidget* parent = nullptr);
    std::string m_strComment;

protected:
    void DoDataExchange(plat::ui::DataExchange& dx) override;
};
