#pragma once
// The bridge's small status window (template 102): channel, network number
// and area code of the settings. Enter stops the transfer and ends it; Esc,
// the close box and a close request end it as Cancel does.
#include <string>

#include "platform/ui/dialog.h"

namespace bridge {

class NerovexApp;

inline constexpr int IDD_NEROVEX_DIALOG = 102;
inline constexpr int IDC_NETWORK_NO = 1001;
inline constexpr int IDC_STATUS = 1002;
inline constexpr int IDC_AREA_CODE = 1003;
inline constexpr int IDC_CHANNEL_NO = 1006;

const plat::ui::DialogTemplate& NerovexTemplate();

class NerovexDlg : public plat::ui::Dialog {
public:
    // `title` is the window's caption: the program's file name, by which the
    // main program finds it.
    NerovexDlg(NerovexApp& app, std::string title, QWidget* parent = nullptr);
    void OnOK() override;

protected:
    bool OnInitDialog() override;
    // The OK button is hidden, so Enter reaches it through here.
    void keyPressEvent(QKeyEvent* e) override;

private:
    NerovexApp& app_;
    std::string title_;
};

}  // namespace bridge
