#pragma once
// The modeless "PLC Com Error" window (template 268): one line of text and
// an OK button. OK and the close box hide it; it deletes itself when its
// window is destroyed (by its creator, or with its parent).
#include <string>

#include "platform/ui/dialog.h"

class CDlgPlcErr : public plat::ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 268;
    static constexpr int kTextId = 1592;

    explicit CDlgPlcErr(QWidget* parent = nullptr);

    // Builds the window from the template with `m_strMessage` and shows it.
    bool CreateAndShow(QWidget* parent);

    // The text shown now.
    std::string MessageText() const;

    void OnOK() override;
    void OnCancel() override;

    std::string m_strMessage;

protected:
    bool OnInitDialog() override;
};
