#pragma once
// The bit monitor's window: ten rows of one image word each, shown as bits,
// decimal and hexadecimal, refreshed every second while the image's check
// succeeds; bits toggle on a click, "Set" writes the row's value, "Reset"
// clears the word. Controls carry the names the handlers find them by
// (`Add01`, `Bit01_F` .. `Bit10_0`, `DecData01`, ...).
#include <QWidget>
#include <array>
#include <string>

#include "platform/plcimage/kavlet.h"
#include "platform/ui/messages.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace bitmonitor {

inline constexpr int kRows = 10;
inline constexpr int kDefaultOffset = 100000;
inline constexpr char kTitle[] = "BitMonitor";

// The five entries the monitor uses.
struct MonitorLibrary {
    plcimage::KavletOpenFn Open = nullptr;
    plcimage::KavletCloseFn Close = nullptr;
    plcimage::KavletCheckFn Check = nullptr;
    plcimage::KavletGetDataFn GetData = nullptr;
    plcimage::KavletPutDataFn PutData = nullptr;
};
// Loads the library and resolves the five entries; false with `reason`
// when the library or an entry is missing (the program refuses to start).
bool BindMonitorLibrary(plcimage::KavletBinder& binder, MonitorLibrary& lib, std::string* reason);

// The unit step: [Address] Offset of `iniPath`, 100000 by default.
int ReadOffset(const std::string& iniPath);

class TBitMonitor : public QWidget, public plat::ui::MessageTarget {
public:
    TBitMonitor(const MonitorLibrary& lib, int offset, QWidget* parent = nullptr);
    ~TBitMonitor() override;

    // Opens the library, fills the rows, refreshes, starts the timer.
    void FormCreate();

    // Handlers, as the controls run them.
    void InitRows();
    void RefreshRows();
    void Timer1Timer();
    void BitClick(int row, QLabel* bitLabel);
    void SetClick(int row);
    void ResetClick(int row);
    bool EditAddress(QLineEdit* edit);
    void AddClick(int row);
    void SetAddClick();
    void SpreadAddresses();
    void RadioClick(char letter);
    void PopupLetter(QLineEdit* edit, char letter);
    void StepAddresses(int delta);   // the "+5" .. "-1000" buttons
    void IncUnit();
    void DecUnit();
    void AddKeyDown(int row);
    void SetAddKeyDown();
    void SetDataKeyDown(int row);

    int Offset() const { return offset_; }
    bool LibraryOpen() const { return opened_; }

protected:
    void OnTimer(plat::ui::UINT id) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QLineEdit* Add = nullptr;
        std::array<QLabel*, 16> Bit{};  // [n] shows bit n
        QLabel* DecData = nullptr;
        QLabel* HexData = nullptr;
        QLineEdit* SetData = nullptr;
        QPushButton* DecSet = nullptr;
        QPushButton* Reset = nullptr;
    };
    void build();
    void FormClose();
    // The row's address, or the conversion report (once) and nullopt.
    bool rowAddress(int row, char& device, int& number);
    void report(const std::string& text);
    char tagOf(QLineEdit* e) const;
    void setTag(QLineEdit* e, char letter);
    int rowOfName(const QString& name, const QString& stem) const;

    MonitorLibrary lib_;
    int offset_;
    bool opened_ = false;
    bool closed_ = false;
    std::array<Row, kRows> rows_{};
    QLineEdit* setAdd_ = nullptr;
    QRadioButton* rdbDevData_ = nullptr;
    QRadioButton* rdbDevFile_ = nullptr;
    QRadioButton* rdbDevEData_ = nullptr;
};

}  // namespace bitmonitor
