#pragma once
// The modeless disk-space warning (template 257). ShowMessage puts a new text
// in, centres the window over the main window and brings it to the front;
// OK closes it (its owner's guarded pointer clears itself), and so does
// Escape: a hidden warning would never be shown again. It deletes itself
// when destroyed.
#include <string>

#include "platform/ui/dialog.h"

namespace alarms {

class CDiskErrorMsgDlg : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDiskErrorMsgDlg(QWidget* parent);
    void ShowMessage(const std::string& text);
    std::string MessageText() const;
    void OnOK() override;
    void OnCancel() override;

protected:
    // The close box ends and destroys the window too.
    void closeEvent(QCloseEvent* e) override;
};

}  // namespace alarms
