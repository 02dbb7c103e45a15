#include "platform/ui/dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "platform/core/stop_signals.h"
#include "platform/ui/prompts.h"

namespace plat::ui {

Dialog::Dialog(const DialogTemplate& t, QWidget* parent) : QDialog(parent), template_(t) {
    setWindowTitle(QString::fromStdString(t.caption));
    Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (t.style & ds::SysMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t.style & ds::MinimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    if (t.style & ds::MaximizeBox)
        flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
}

Dialog::~Dialog() = default;

bool Dialog::build() {
    if (ControlsBuilt())
        return true;
    if (!BuildControls(template_, this))
        return false;
    if (!(template_.style & ds::Resizable))
        setFixedSize(size());
    return true;
}

bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

int Dialog::DoModal() {
    if (!build())
        return -1;
    modal_ = true;
    ended_ = false;
    destroyed_ = false;
    setWindowModality(Qt::ApplicationModal);
    // OnInitDialog returning true asks for the usual first focus.
    if (OnInitDialog() && !ended_ && !focusWidget())
        focusNextChild();
    PromptBackend& prompts = Prompts();
    const std::string holds = AskBoxHoldCheck();
    NoteDialogHolds(*this, holds);
    // After a termination request the dialog is not shown: it is cancelled,
    // as it is when a request comes while it is open.
    auto cancelForTermination = [this] {
        if (ended_)
            return;
        OnCancel();
        if (!ended_)
            EndDialog(IDCANCEL);
    };
    if (!ended_ && plat::TerminationRequested()) {
        std::fprintf(stderr, "%s: dialog %d not shown: the program is ending; cancelled\n",
                     GetWindowText().c_str(), template_.id);
        cancelForTermination();
    }
    plat::TerminationWatch watch(cancelForTermination);
    if (!ended_) {
        // A scripted answer is given from inside the dialog's own loop, so its
        // timers and posted messages run exactly as when a person works it.
        QTimer::singleShot(0, this, [this, &prompts] {
            std::optional<int> answer = prompts.AnswerDialog(*this, template_.id);
            if (!answer || ended_)
                return;
            if (*answer == IDOK)
                OnOK();
            else if (*answer == IDCANCEL)
                OnCancel();
            else
                EndDialog(*answer);
            // An answer that did not end the dialog (OK refused by a check)
            // cancels it, so an unattended run never waits for a person.
            if (!ended_)
                EndDialog(IDCANCEL);
        });
    }
    const int result = ended_ ? this->result() : exec();
    hide();
    if (!destroyed_) {
        destroyed_ = true;
        OnDestroy();
    }
    LogPrompt(GetWindowText(), std::to_string(template_.id), result, holds);
    return result;
}

bool Dialog::Create(QWidget* parent, bool deleteOnClose) {
    if (parent)
        setParent(parent, windowFlags());
    if (!build())
        return false;
    modal_ = false;
    setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
    OnInitDialog();
    show();
    return true;
}

void Dialog::EndDialog(int result) {
    ended_ = true;
    if (modal_) {
        done(result);
    } else {
        setResult(result);
        close();
    }
}

void Dialog::DestroyWindow() {
    ended_ = true;
    if (modal_)
        done(IDCANCEL);
    else
        close();
}

void Dialog::OnOK() {
    if (!UpdateData(true))
        return;
    EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

void Dialog::reject() { OnCancel(); }

void Dialog::accept() { OnOK(); }

void Dialog::closeEvent(QCloseEvent* e) {
    if (!ended_) {
        // The window's close box acts as Cancel (which ends or closes the dialog).
        e->ignore();
        OnCancel();
        return;
    }
    if (!destroyed_ && testAttribute(Qt::WA_DeleteOnClose)) {
        destroyed_ = true;
        OnDestroy();
    }
    e->accept();
}

void Dialog::SetDefID(int id) {
    for (int other : ControlIds())
        if (auto* b = qobject_cast<QPushButton*>(GetDlgItem(other)))
            b->setDefault(other == id);
}

void Dialog::SetWindowText(const std::string& text) { setWindowTitle(QString::fromStdString(text)); }

std::string Dialog::GetWindowText() const { return windowTitle().toStdString(); }

}  // namespace plat::ui

namespace plat::ui {

void DestroyOwnerlessWindows() {
    QList<QPointer<Dialog>> owned;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<Dialog*>(w); d && !d->parentWidget() && !d->IsModal())
            owned.push_back(d);
    for (const QPointer<Dialog>& d : owned)
        if (d)
            d->DestroyWindow();
}

LRESULT Dialog::DefWindowProc(UINT msg, WPARAM, LPARAM) {
    if (msg == WM_CLOSE)
        close();
    return 0;
}

bool Dialog::OnUnhandledNotify(NotifyInfo& n) {
    if (n.code != Notification::Clicked)
        return false;
    if (n.id == IDOK) {
        OnOK();
        return true;
    }
    if (n.id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

}  // namespace plat::ui
