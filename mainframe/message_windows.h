#pragma once
// Small modeless windows that tell the operator what the program is doing
// while the main thread goes on working. The three text windows cannot be
// closed by the operator (Enter, Escape and the close box do nothing); their
// owner destroys them, and each deletes itself with its window. CDlgMessage
// is a modeless OK box whose owner polls the acknowledgement.
#include <string>

#include "platform/ui/dialog.h"

class QCloseEvent;

// Shared behaviour of the three text windows.
class CTextMessageWindow : public plat::ui::Dialog {
    Q_OBJECT
public:
    void SetMessageText(std::string text);
    std::string MessageText() const;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    CTextMessageWindow(const plat::ui::DialogTemplate& t, QWidget* parent);
    // Creates the window; the most derived constructor calls it, so that its
    // own initialisation runs.
    void CreateNow(QWidget* parent);
    void closeEvent(QCloseEvent* e) override;
};

// Template 178: the main frame's message window; centres itself over its parent.
class CDlgMainMsg : public CTextMessageWindow {
    Q_OBJECT
public:
    explicit CDlgMainMsg(QWidget* parent);

protected:
    bool OnInitDialog() override;
};

// Template 144: over a sensor window; caption "CorvaneRGA", centred over its parent.
class CDlgChildMsg : public CTextMessageWindow {
    Q_OBJECT
public:
    explicit CDlgChildMsg(QWidget* parent);

protected:
    bool OnInitDialog() override;
};

// Template 143: "Sensor %d is connecting. ".
class CDlgCommOpen : public CTextMessageWindow {
    Q_OBJECT
public:
    explicit CDlgCommOpen(QWidget* parent);
};

// Template 376: a modeless OK box. Built without a window; the owner fills
// the members, calls Create and polls m_bAcknowledged, then destroys the
// window and frees the object (it does not delete itself).
class CDlgMessage : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgMessage(QWidget* parent = nullptr);
    std::string m_strText;
    std::string m_strCaption;
    int m_bAcknowledged = 0;
    void OnOK() override { m_bAcknowledged = 1; }
    void OnCancel() override { m_bAcknowledged = 1; }

protected:
    bool OnInitDialog() override;
    void closeEvent(QCloseEvent* e) override;
};

// Centres `w` over `parent` (or the screen when there is none).
void CentreOver(QWidget* w, QWidget* parent);
