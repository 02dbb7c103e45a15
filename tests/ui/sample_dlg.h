/*
 * Builds a dialog from a resource template and ties its controls to public fields through one
 * exchange routine, which serves both directions. The field defaults give the controls known
 * starting values, while the two handlers set up in the constructor only count, so a caller can
 * see that a notification arrived. Controls that no field stands for get their state in
 * OnInitDialog.
 */
#pragma once
// The sample dialog with one member per control kind, exchanged in the
// order the dialogs of the programs use.
#include <cstdint>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "resources/sample_dialog.h"

class SampleDlg : public plat::ui::Dialog {
public:
    explicit SampleDlg(QWidget* parent = nullptr) : Dialog(res::SampleDialogTemplate(), parent) {
        OnCommand(res::IDC_SAMPLE_ENABLE, &SampleDlg::OnEnableClicked);
        OnCommand(res::IDC_SAMPLE_START, plat::ui::Notification::SelChange, &SampleDlg::OnStartChange);
    }

    int m_nInt = 5;
    std::uint8_t m_byte = 7;
    float m_float = 1.5f;
    double m_double = 2.25;
    std::string m_name = "abc";
    int m_percent = 50;
    int m_enable = 1;
    int m_mode = 1;
    int m_start = 2;
    int m_gas = 0;
    int m_level = 30;

    int enableClicks = 0;
    int startChanges = 0;

protected:
    void DoDataExchange(plat::ui::DataExchange& dx) override {
        using namespace plat::ui;
        DDX_Text(&dx, res::IDC_SAMPLE_INT, m_nInt);
        DDX_Text(&dx, res::IDC_SAMPLE_BYTE, m_byte);
        DDX_Text(&dx, res::IDC_SAMPLE_FLOAT, m_float);
        DDX_Text(&dx, res::IDC_SAMPLE_DOUBLE, m_double);
        DDX_Text(&dx, res::IDC_SAMPLE_NAME, m_name);
        // A check comes right after the exchange of its own field, so on reading it judges the
        // value just taken; the default "abc" uses 3 of 8 characters.
        DDV_MaxChars(&dx, res::IDC_SAMPLE_NAME, m_name, 8);
        DDX_Text(&dx, res::IDC_SAMPLE_PERCENT, m_percent);
        DDV_MinMaxInt(&dx, res::IDC_SAMPLE_PERCENT, m_percent, 1, 100);
        DDX_Check(&dx, res::IDC_SAMPLE_ENABLE, m_enable);
        DDX_Radio(&dx, res::IDC_SAMPLE_MODE_A, m_mode);
        DDX_CBIndex(&dx, res::IDC_SAMPLE_START, m_start);
        DDX_LBIndex(&dx, res::IDC_SAMPLE_GASES, m_gas);
        DDX_Slider(&dx, res::IDC_SAMPLE_LEVEL, m_level);
    }

    bool OnInitDialog() override {
        // The range goes first, so that 3 is placed within 0 to 10 and not within an earlier
        // range.
        SetRange(res::IDC_SAMPLE_COUNT_SPIN, 0, 10);
        SetPos(res::IDC_SAMPLE_COUNT_SPIN, 3);
        SetButtonBitmap(res::IDC_SAMPLE_PAGE_UP, plat::ui::MakeArrowBitmap(true, 15, 20));
        LvSetColumns(res::IDC_SAMPLE_CHANNELS, {{"Ch", 40}, {"Mass", 60, 1}});
        return Dialog::OnInitDialog();
    }

private:
    void OnEnableClicked() { ++enableClicks; }
    void OnStartChange() { ++startChanges; }
};
