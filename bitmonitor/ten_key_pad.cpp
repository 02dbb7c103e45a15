/*
 * Shows a modal number pad and hands back a checked number as text. ShowTenKeyPad fills the dialog
 * through Setup, runs it with RunModal and formats the accepted value. Buttons, keyboard and
 * prompt service all end up in the same handlers: ButtonClick edits the text, OkClick tests it
 * against the limits, CancelClick gives up. OkClick stores the number before end closes the
 * dialog, and the modal result tells the caller how the pad was left. Setup has to come before
 * RunModal, because it parses the limits that OkClick uses.
 */
#include "bitmonitor/ten_key_pad.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

#include "bitmonitor/bit_rules.h"
#include "platform/ui/prompts.h"

namespace bitmonitor {

namespace {
// Parsing starts at position 1 because ParseFloatField counts from 1. An empty or unreadable limit
// becomes 0, so with both limits empty only 0 is accepted.
double limitValue(const std::string& text) {
    std::size_t pos = 1;
    return ParseFloatField(text, pos).value_or(0.0);
}

QLabel* label(QWidget* parent, const char* name, const std::string& text) {
    auto* l = new QLabel(QString::fromStdString(text), parent);
    l->setObjectName(name);
    return l;
}
}  // namespace

TTenKeyDlg::TTenKeyDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("TenKeyDlg");
    setWindowTitle("10 key pad");
    QFont f("Arial");
    setFont(f);
    auto* grid = new QGridLayout(this);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("Memo1");
    memo_->setReadOnly(true);
    memo_->setFrameStyle(QFrame::NoFrame);
    memo_->setFocusPolicy(Qt::NoFocus);
    memo_->setMaximumHeight(40);
    memo_->setStyleSheet("background: transparent;");
    grid->addWidget(memo_, 0, 0, 1, 4);
    grid->addWidget(label(this, "Label2", "Current  Value"), 1, 0, 1, 2);
    grid->addWidget(current_ = label(this, "Label6", ""), 1, 2, 1, 2);
    grid->addWidget(label(this, "Label3", "Minimum Value"), 2, 0, 1, 2);
    grid->addWidget(minimum_ = label(this, "Label7", ""), 2, 2, 1, 2);
    grid->addWidget(label(this, "Label4", "Maximum Value"), 3, 0, 1, 2);
    grid->addWidget(maximum_ = label(this, "Label8", ""), 3, 2, 1, 2);
    edit_ = new QLineEdit(this);
    edit_->setObjectName("Edit1");
    // The filter sees Enter and the arrow keys before the line edit does, which lets them end the
    // pad instead of moving the cursor.
    edit_->installEventFilter(this);
    grid->addWidget(edit_, 4, 0, 1, 3);
    grid->addWidget(unit_ = label(this, "Label9", ""), 4, 3);

    struct Key {
        const char* name;
        const char* text;
        int row, col;
    };
    // The text is both the caption and the key handed to ApplyPadKey, so changing a caption here
    // also changes what the button does.
    static const Key keys[] = {
        {"Button7", "7", 5, 0},  {"Button8", "8", 5, 1},  {"Button9", "9", 5, 2},  {"Button13", "BS", 5, 3},
        {"Button4", "4", 6, 0},  {"Button5", "5", 6, 1},  {"Button6", "6", 6, 2},  {"Button14", "C", 6, 3},
        {"Button1", "1", 7, 0},  {"Button2", "2", 7, 1},  {"Button3", "3", 7, 2},  {"Button12", "E", 7, 3},
        {"Button0", "0", 8, 0},  {"Button10", "-", 8, 1}, {"Button11", ".", 8, 2},
    };
    for (const Key& k : keys) {
        auto* b = new QPushButton(k.text, this);
        b->setObjectName(k.name);
        // Without focus on the buttons the keyboard stays with the edit, and eventFilter keeps
        // seeing the keys after a mouse click.
        b->setFocusPolicy(Qt::NoFocus);
        const std::string key = k.text;
        connect(b, &QPushButton::clicked, this, [this, key] { ButtonClick(key); });
        grid->addWidget(b, k.row, k.col);
    }
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("Button15");
    ok->setFocusPolicy(Qt::NoFocus);
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    grid->addWidget(ok, 9, 0, 1, 2);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("Button16");
    cancel->setFocusPolicy(Qt::NoFocus);
    connect(cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    grid->addWidget(cancel, 9, 2, 1, 2);
}

void TTenKeyDlg::Setup(const std::string& title, const std::string& unit, const std::string& current,
                       const std::string& minimum, const std::string& maximum, const std::string& input) {
    // The limits are parsed from the same texts that are displayed, so what the user reads is what
    // OkClick compares with.
    min_ = limitValue(minimum);
    max_ = limitValue(maximum);
    memo_->setPlainText(QString::fromStdString(title));
    memo_->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    memo_->setPlainText(QString::fromStdString(title));
    current_->setText(QString::fromStdString(current));
    minimum_->setText(QString::fromStdString(minimum));
    maximum_->setText(QString::fromStdString(maximum));
    unit_->setText(QString::fromStdString("[ " + unit + "]"));
    edit_->setText(QString::fromStdString(input));
}

std::string TTenKeyDlg::Input() const { return edit_->text().toStdString(); }

void TTenKeyDlg::focusInput() {
    edit_->setFocus();
    edit_->setCursorPosition(int(edit_->text().size()));
}

void TTenKeyDlg::ButtonClick(const std::string& key) {
    // The key rule gets only the whole text, not the cursor position. Characters typed on a
    // keyboard go straight into the edit and skip this rule, which is why OkClick parses the text
    // again.
    const std::string t = Input();
    if (auto next = ApplyPadKey(t, key))
        edit_->setText(QString::fromStdString(*next));
    else
        plat::ui::MessageBeep();
    focusInput();
}

// Empty text only beeps. Text that does not parse, or a number outside the limits, is cleared and
// the pad stays open: with limits 0 and 100, "150" is removed while "100" is accepted, since both
// limits are inclusive.
void TTenKeyDlg::OkClick() {
    const std::string t = Input();
    if (!t.empty()) {
        std::size_t pos = 1;
        const std::optional<double> v = ParseFloatField(t, pos);
        if (!v || *v < min_ || *v > max_) {
            edit_->clear();
            focusInput();
        } else {
            // Stored before the dialog ends, because ShowTenKeyPad formats this number and not the
            // text of the edit.
            accepted_ = *v;
            end(kPadAccepted);
        }
    }
    plat::ui::MessageBeep();
}

void TTenKeyDlg::CancelClick() {
    end(kPadCancelled);
    plat::ui::MessageBeep();
}

// Escape and the close box reach QDialog through reject, so they too give kPadCancelled and set
// ended_, instead of QDialog's own result 0.
void TTenKeyDlg::reject() { CancelClick(); }

void TTenKeyDlg::end(int code) {
    // Set along with every close from here, since eventFilter and the timer in RunModal must tell
    // a closed pad from one whose value was refused.
    ended_ = true;
    done(code);
}

void TTenKeyDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    focusInput();
}

bool TTenKeyDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        int code = 0;
        // The codes double as modal results: 13 equals kPadAccepted, and 37 to 40 tell the caller
        // which arrow ended the pad.
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: code = 13; break;
        case Qt::Key_Left: code = 37; break;
        case Qt::Key_Up: code = 38; break;
        case Qt::Key_Right: code = 39; break;
        case Qt::Key_Down: code = 40; break;
        default: break;
        }
        if (code != 0) {
            OkClick();
            // OkClick closes with 13, and an arrow then replaces that result. With "42" inside the
            // limits, Down ends first with 13 and then with 40, which exec() returns. A refused
            // value leaves ended_ false, so the pad stays open.
            if (ended_ && result() == kPadAccepted && code != kPadAccepted) {
                setResult(code);
                done(code);
            }
            // The key stops here; a Return passed on would reach QDialog, which can click an
            // auto-default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

int TTenKeyDlg::RunModal() {
    ended_ = false;
    setWindowModality(Qt::ApplicationModal);
    plat::ui::PromptBackend& prompts = plat::ui::Prompts();
    // The zero timer fires only once exec() runs its event loop, so the prompt service meets a pad
    // that is already running. No answer leaves the pad to the user, and ended_ covers a service
    // that closed it by working the buttons.
    QTimer::singleShot(0, this, [this, &prompts] {
        const std::optional<int> answer = prompts.AnswerDialog(*this, kTenKeyPadId);
        if (!answer || ended_)
            return;
        if (*answer == plat::ui::IDOK)
            OkClick();
        else if (*answer == plat::ui::IDCANCEL)
            CancelClick();
        else
            end(*answer);
        // An answer that did not end the pad cancels it: an unattended run
        // never waits for a person.
        if (!ended_)
            end(kPadCancelled);
    });
    const int r = exec();
    plat::ui::LogPrompt(windowTitle().toStdString(), std::to_string(kTenKeyPadId), r);
    return r;
}

int ShowTenKeyPad(const std::string& title, const std::string& unit, const std::string& current,
                  const std::string& minimum, const std::string& maximum, const std::string& format,
                  std::string& result, QWidget* parent) {
    // `result` serves both ways: its old text is the starting input, and it stays unchanged when
    // the pad is cancelled.
    TTenKeyDlg pad(parent);
    pad.Setup(title, unit, current, minimum, maximum, result);
    const int r = pad.RunModal();
    if (r == kPadAccepted || (r >= 37 && r <= 40))
        result = FormatPadValue(pad.Accepted(), format);
    return r;
}

}  // namespace bitmonitor
