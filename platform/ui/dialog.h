#pragma once
// Dialogs built from a template table. Modal: construct on the stack, fill
// the public members, DoModal(), read the members back after IDOK. Modeless:
// new, Create(), and the window deletes itself when closed (hold it through
// a QPointer / WindowPtr).
#include <QDialog>
#include <QPointer>
#include <string>
#include <utility>

#include "platform/ui/control_host.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/messages.h"

namespace plat::ui {

template <class T>
using WindowPtr = QPointer<T>;

// "Exists and is visible" without touching a freed window.
template <class T>
bool IsWindowVisible(const QPointer<T>& w) {
    return !w.isNull() && w->isVisible();
}

class Dialog : public QDialog, public ControlHost, public MessageTarget {
    Q_OBJECT
public:
    explicit Dialog(const DialogTemplate& t, QWidget* parent = nullptr);
    ~Dialog() override;

    // Builds the controls, runs OnInitDialog() and the nested loop (timers and
    // posted messages keep running). Returns the code given to EndDialog():
    // IDOK, IDCANCEL or a custom code; -1 when the dialog could not be built.
    int DoModal();
    // Builds and shows the dialog without waiting. With `deleteOnClose` the
    // object deletes itself when its window is closed.
    bool Create(QWidget* parent = nullptr, bool deleteOnClose = true);
    // Ends a modal dialog with `result`; closes a modeless one.
    void EndDialog(int result);
    bool IsModal() const { return modal_; }
    bool HasEnded() const { return ended_; }
    // Closes the window (modeless: it deletes itself when so created).
    void DestroyWindow();

    int TemplateId() const { return template_.id; }
    const DialogTemplate& Template() const { return template_; }
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    // Makes push button `id` the one Enter presses.
    void SetDefID(int id);

    // What the OK / Cancel buttons and the Enter / Escape keys do.
    virtual void OnOK();
    virtual void OnCancel();

protected:
    // Runs after the controls exist: loads the members into them.
    virtual bool OnInitDialog();
    // The window is going away: a modal dialog after its loop ended, a
    // modeless one when it is closed.
    virtual void OnDestroy() {}

    void reject() override;
    void accept() override;
    void closeEvent(QCloseEvent* e) override;
    // OK / Cancel buttons without a handler of their own end the dialog.
    bool OnUnhandledNotify(NotifyInfo& n) override;
    // WM_CLOSE without a handler acts as the close box.
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    bool build();

    const DialogTemplate& template_;
    bool modal_ = false;
    bool ended_ = false;
    bool destroyed_ = false;
};

// A modal dialog made on the heap for one call, for a parent window that
// may be taken down while the dialog is open (a close, File > Exit, a
// termination): it goes with whichever of the call and the parent ends
// first, and `dialog` reads null once the parent took it.
template <typename D>
struct OwnedDialog {
    template <typename... A>
    explicit OwnedDialog(A&&... a) : dialog(new D(std::forward<A>(a)...)) {}
    ~OwnedDialog() { delete dialog.data(); }
    OwnedDialog(const OwnedDialog&) = delete;
    OwnedDialog& operator=(const OwnedDialog&) = delete;
    QPointer<D> dialog;
};

// Closes every modeless dialog that has no parent window (those made to
// delete themselves are deleted); used when the main window goes.
void DestroyOwnerlessWindows();

}  // namespace plat::ui
