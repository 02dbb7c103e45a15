#pragma once
// The on-screen number pad: the caller passes a title, a unit text, the
// current value, limits and a result format; the pad returns the entered
// number as text when it lies within the limits.
//
// Modal results: 13 accepted with OK or Enter, 37..40 accepted with an arrow
// key (Left, Up, Right, Down), 2 cancelled. The pad runs through the prompt
// service, so tests and unattended runs answer it (an action may work its
// buttons first).
#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace bitmonitor {

inline constexpr int kTenKeyPadId = 31300;  // the pad's id in the box log
inline constexpr int kPadAccepted = 13;
inline constexpr int kPadCancelled = 2;

class TTenKeyDlg : public QDialog {
public:
    TTenKeyDlg(QWidget* parent = nullptr);

    void Setup(const std::string& title, const std::string& unit, const std::string& current,
               const std::string& minimum, const std::string& maximum, const std::string& input);
    // Runs modally; the modal result.
    int RunModal();

    std::string Input() const;
    double Accepted() const { return accepted_; }

    // The handlers, as the buttons and keys run them.
    void ButtonClick(const std::string& key);
    void OkClick();
    void CancelClick();
    bool Ended() const { return ended_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    void end(int code);
    void focusInput();

    QPlainTextEdit* memo_;
    QLabel* current_;
    QLabel* minimum_;
    QLabel* maximum_;
    QLabel* unit_;
    QLineEdit* edit_;
    double min_ = 0, max_ = 0, accepted_ = 0;
    bool ended_ = false;
};

// Creates, runs and frees the pad; on 13 or 37..40 `result` gets the
// accepted value in `format`.
int ShowTenKeyPad(const std::string& title, const std::string& unit, const std::string& current,
                  const std::string& minimum, const std::string& maximum, const std::string& format,
                  std::string& result, QWidget* parent = nullptr);

}  // namespace bitmonitor
