/*
 * Binds Kavlit.dll and runs a window that reads and writes image words through it. A row's address
 * lives only in the text of its Add field: each read or write parses that text afresh, so changing
 * the text is enough to move a row. One event filter turns clicks and Return into handler calls
 * and finds the row from the widget's object name. Handlers that write a word refresh the rows at
 * once, while several address edits leave that to the timer. BindMonitorLibrary has to succeed
 * first; FormCreate then opens the library and starts the timer, and FormClose ends both.
 */
#include "bitmonitor/bit_monitor.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cstdio>

#include "bitmonitor/bit_rules.h"
#include "bitmonitor/ten_key_pad.h"
#include "platform/core/ini_file.h"
#include "platform/ui/prompts.h"

namespace bitmonitor {

namespace {
constexpr plat::ui::UINT kTimer1 = 1;
constexpr plat::ui::UINT kTimerMs = 1000;
// The largest number ParseRowAddress can take, six digits after the letter.
constexpr int kMaxAddress = 999999;

// Row 0 with the stem "Add" gives "Add01". rowOfName reads the same two digits back, so the two
// must change together.
QString rowName(const char* stem, int row) { return QString::asprintf("%s%02d", stem, row + 1); }

// Indexed by bit number. The digit becomes the end of a bit label's name, and BitClick parses it
// back as hexadecimal.
const char* const kHexDigits = "0123456789ABCDEF";
}  // namespace

bool BindMonitorLibrary(plcimage::KavletBinder& binder, MonitorLibrary& lib, std::string* reason) {
    std::string why;
    if (!binder.Load("Kavlit.dll", &why)) {
        if (reason)
            *reason = "Kavlit.dll cannot be loaded" + (why.empty() ? std::string() : ": " + why);
        return false;
    }
    // Entries are gathered in a local copy, so a missing one leaves the caller's `lib` untouched
    // instead of half bound. The window calls Check, GetData and PutData without a null test and
    // relies on this.
    MonitorLibrary l;
    l.Open = reinterpret_cast<plcimage::KavletOpenFn>(binder.Resolve("KavletOpen"));
    l.Close = reinterpret_cast<plcimage::KavletCloseFn>(binder.Resolve("KavletClose"));
    l.Check = reinterpret_cast<plcimage::KavletCheckFn>(binder.Resolve("KavletCheck"));
    l.GetData = reinterpret_cast<plcimage::KavletGetDataFn>(binder.Resolve("KavletGetData"));
    l.PutData = reinterpret_cast<plcimage::KavletPutDataFn>(binder.Resolve("KavletPutData"));
    const std::pair<const char*, bool> needed[] = {{"KavletOpen", l.Open != nullptr},
                                                   {"KavletClose", l.Close != nullptr},
                                                   {"KavletCheck", l.Check != nullptr},
                                                   {"KavletGetData", l.GetData != nullptr},
                                                   {"KavletPutData", l.PutData != nullptr}};
    for (const auto& [name, present] : needed) {
        if (!present) {
            if (reason)
                *reason = std::string("The entry point ") + name + " was not found in Kavlit.dll.";
            return false;
        }
    }
    lib = l;
    return true;
}

int ReadOffset(const std::string& iniPath) {
    return plat::IniDocument::load(iniPath).getInt("Address", "Offset", kDefaultOffset);
}

// Only builds the controls. The library stays closed and no timer runs until FormCreate is called.
TBitMonitor::TBitMonitor(const MonitorLibrary& lib, int offset, QWidget* parent)
    : QWidget(parent), lib_(lib), offset_(offset) {
    setObjectName("BitMonitor");
    setWindowTitle(kTitle);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    build();
}

// Covers a window destroyed without a close event; after a close, FormClose returns at once.
TBitMonitor::~TBitMonitor() { FormClose(); }

void TBitMonitor::build() {
    setFixedSize(720, 392);
    auto* title = new QLabel("Bit Monitor for T5300  ver1.01", this);
    title->setObjectName("TitleLabel");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setGeometry(10, 8, 300, 20);

    auto* setAddLabel = new QLabel("SetAddress : ", this);
    setAddLabel->setGeometry(10, 40, 80, 22);
    setAdd_ = new QLineEdit("D2000", this);
    setAdd_->setObjectName("SetAdd");
    setAdd_->setGeometry(90, 40, 80, 22);
    setAdd_->installEventFilter(this);

    auto* kind = new QLabel("DeviceKind:", this);
    kind->setGeometry(190, 40, 70, 22);
    rdbDevData_ = new QRadioButton("D", this);
    rdbDevData_->setObjectName("rdbDevData");
    rdbDevData_->setGeometry(262, 40, 36, 22);
    rdbDevData_->setChecked(true);
    rdbDevFile_ = new QRadioButton("R", this);
    rdbDevFile_->setObjectName("rdbDevFile");
    rdbDevFile_->setGeometry(300, 40, 36, 22);
    rdbDevEData_ = new QRadioButton("E", this);
    rdbDevEData_->setObjectName("rdbDevEData");
    rdbDevEData_->setGeometry(338, 40, 36, 22);
    // `clicked` comes from the user's clicks, not from setChecked, so setting a button in code
    // changes no address. SetAddKeyDown therefore calls RadioClick itself.
    connect(rdbDevData_, &QRadioButton::clicked, this, [this] { RadioClick('D'); });
    connect(rdbDevFile_, &QRadioButton::clicked, this, [this] { RadioClick('R'); });
    connect(rdbDevEData_, &QRadioButton::clicked, this, [this] { RadioClick('E'); });

    const int steps[4] = {5, 10, 100, 1000};
    for (int i = 0; i < 5; ++i) {
        auto* inc = new QPushButton(i < 4 ? QString("+%1").arg(steps[i]) : QString("+Unit"), this);
        inc->setObjectName(QString("IncBtn%1").arg(i));
        inc->setGeometry(400 + 62 * i, 8, 58, 24);
        auto* dec = new QPushButton(i < 4 ? QString("-%1").arg(steps[i]) : QString("-Unit"), this);
        dec->setObjectName(QString("DecBtn%1").arg(i));
        dec->setGeometry(400 + 62 * i, 38, 58, 24);
        if (i < 4) {
            // The step is the number in the caption after its first character.
            connect(inc, &QPushButton::clicked, this, [this, inc] { StepAddresses(inc->text().mid(1).toInt()); });
            connect(dec, &QPushButton::clicked, this, [this, dec] { StepAddresses(-dec->text().mid(1).toInt()); });
        } else {
            connect(inc, &QPushButton::clicked, this, [this] { IncUnit(); });
            connect(dec, &QPushButton::clicked, this, [this] { DecUnit(); });
        }
    }

    // Column headers.
    auto header = [this](const QString& text, int x, int w) {
        auto* l = new QLabel(text, this);
        l->setGeometry(x, 80, w, 18);
        l->setAlignment(Qt::AlignCenter);
    };
    header("Address", 10, 70);
    // The high bit stands on the left: bit 15 at x 88, bit 0 at x 388. The bit labels below use
    // the same formula and must stay in step with it.
    for (int b = 15; b >= 0; --b)
        header(QString(QChar(kHexDigits[b])), 88 + (15 - b) * 20, 18);
    header("Hex", 412, 50);
    header("Dec", 466, 56);

    // The tenth row starts at y 354 and ends at 376, just inside the fixed height of 392, so a
    // larger kRows also needs a taller window.
    for (int r = 0; r < kRows; ++r) {
        Row& row = rows_[std::size_t(r)];
        const int y = 102 + r * 28;
        // The first five rows start at D2000 to D2004 and the last five repeat them.
        row.Add = new QLineEdit(QString("D%1").arg(2000 + r % 5), this);
        row.Add->setObjectName(rowName("Add", r));
        row.Add->setGeometry(10, y, 70, 22);
        row.Add->installEventFilter(this);
        // Replaces the line edit's own context menu with the letter choice. The event filter takes
        // only left presses, so a right click still gets here.
        row.Add->setContextMenuPolicy(Qt::CustomContextMenu);
        QLineEdit* add = row.Add;
        connect(add, &QWidget::customContextMenuRequested, this, [this, add](const QPoint& p) {
            QMenu menu(this);
            QAction* d = menu.addAction("&D");
            QAction* rr = menu.addAction("&R");
            // Blocks until the menu closes and gives null when it is dismissed, which matches
            // neither action and leaves the address alone.
            QAction* chosen = menu.exec(add->mapToGlobal(p));
            if (chosen == d)
                PopupLetter(add, 'D');
            else if (chosen == rr)
                PopupLetter(add, 'R');
        });
        for (int b = 15; b >= 0; --b) {
            auto* l = new QLabel("0", this);
            // The top bit of the first row is "Bit01_F". The row digits serve rowOfName and the
            // digit after "_" serves BitClick, so this format is part of their logic.
            l->setObjectName(QString("Bit%1_%2").arg(r + 1, 2, 10, QChar('0')).arg(QChar(kHexDigits[b])));
            l->setGeometry(88 + (15 - b) * 20, y, 18, 22);
            l->setAlignment(Qt::AlignCenter);
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            l->installEventFilter(this);
            row.Bit[std::size_t(b)] = l;
        }
        row.HexData = new QLabel("0000", this);
        row.HexData->setObjectName(rowName("HexData", r));
        row.HexData->setGeometry(412, y, 50, 22);
        row.HexData->setAlignment(Qt::AlignCenter);
        row.HexData->setStyleSheet("color: green;");
        row.HexData->installEventFilter(this);
        row.DecData = new QLabel("0", this);
        row.DecData->setObjectName(rowName("DecData", r));
        row.DecData->setGeometry(466, y, 56, 22);
        row.DecData->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row.DecData->setStyleSheet("color: teal;");
        row.DecData->installEventFilter(this);
        row.SetData = new QLineEdit("0", this);
        row.SetData->setObjectName(rowName("SetData", r));
        row.SetData->setGeometry(532, y, 70, 22);
        row.SetData->installEventFilter(this);
        row.DecSet = new QPushButton("Set", this);
        row.DecSet->setObjectName(rowName("DecSet", r));
        row.DecSet->setGeometry(608, y, 48, 22);
        connect(row.DecSet, &QPushButton::clicked, this, [this, r] { SetClick(r); });
        row.Reset = new QPushButton("Reset", this);
        row.Reset->setObjectName(rowName("Reset", r));
        row.Reset->setGeometry(660, y, 52, 22);
        connect(row.Reset, &QPushButton::clicked, this, [this, r] { ResetClick(r); });
    }
}

// The tag is the device letter for text that has none of its own. It is kept as a dynamic property
// on the edit, and one never set counts as 'D'.
char TBitMonitor::tagOf(QLineEdit* e) const {
    const QVariant v = e->property("tag");
    return v.isValid() ? char(v.toInt()) : 'D';
}

void TBitMonitor::setTag(QLineEdit* e, char letter) { e->setProperty("tag", int(letter)); }

// Takes the two characters after the stem: "Bit10_F" gives "10" and so index 9. Anything but 01 to
// 10 gives -1, which the event filter checks before it indexes `rows_`.
int TBitMonitor::rowOfName(const QString& name, const QString& stem) const {
    bool ok = false;
    const int n = name.mid(stem.size(), 2).toInt(&ok);
    return ok && n >= 1 && n <= kRows ? n - 1 : -1;
}

void TBitMonitor::report(const std::string& text) { plat::ui::MessageBox(text, kTitle, plat::ui::MB_OK | plat::ui::MB_ICONERROR); }

void TBitMonitor::FormCreate() {
    // Opening comes before the first refresh because RefreshRows already reads words. `opened_`
    // remembers the call, so that FormClose closes only what was opened.
    if (lib_.Open) {
        lib_.Open();
        opened_ = true;
    }
    InitRows();
    RefreshRows();
    SetTimer(kTimer1, kTimerMs);
}

// Reached from both closeEvent and the destructor, and `closed_` lets the body run once. The flag
// is set first and also makes RefreshRows and Timer1Timer return early, so neither reads through
// the library after it is closed.
void TBitMonitor::FormClose() {
    if (closed_)
        return;
    closed_ = true;
    KillTimer(kTimer1);
    if (opened_ && lib_.Close)
        lib_.Close();
    opened_ = false;
}

void TBitMonitor::closeEvent(QCloseEvent* e) {
    FormClose();
    QWidget::closeEvent(e);
}

void TBitMonitor::InitRows() {
    for (Row& row : rows_) {
        const QString t = row.Add->text();
        if (t.startsWith('D') || t.startsWith('d'))
            setTag(row.Add, 'D');
        // Any other text in a bit label becomes "0", since BitClick takes its direction from this
        // text.
        for (QLabel* b : row.Bit)
            if (b->text() != "0" && b->text() != "1")
                b->setText("0");
    }
    setTag(setAdd_, 'D');
}

void TBitMonitor::RefreshRows() {
    if (closed_)
        return;
    for (Row& row : rows_) {
        // A row without a valid address shows no word (rather than the last
        // word beside the new address), silently: the refresh runs every second.
        const auto a = ParseRowAddress(row.Add->text().toStdString());
        if (!a) {
            for (QLabel* bit : row.Bit)
                bit->setText("-");
            row.DecData->setText("-");
            row.HexData->setText("-");
            continue;
        }
        // The word may come back signed. -1 becomes 65535, shown as FFFF with sixteen ones; the
        // mask then drops whatever lies above 16 bits, so four hexadecimal digits always fit
        // `hex`.
        int word = lib_.GetData(a->device, a->number);
        if (word < 0)
            word += 65536;
        word &= 0xFFFF;
        for (int b = 0; b < 16; ++b)
            row.Bit[std::size_t(b)]->setText((word >> b) & 1 ? "1" : "0");
        row.DecData->setText(QString::number(word));
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", unsigned(word));
        row.HexData->setText(hex);
    }
}

void TBitMonitor::OnTimer(plat::ui::UINT id) {
    if (id == kTimer1)
        Timer1Timer();
}

// Tests the library before each periodic read, so a failed check ends the monitor without touching
// the words again.
void TBitMonitor::Timer1Timer() {
    if (closed_)
        return;
    // The check is a byte-wide truth value.
    if ((lib_.Check() & 0xFF) == 0) {
        // Closing runs closeEvent and with it FormClose, which stops the timer and closes the
        // library. Nothing may be read after this, hence the return.
        close();
        return;
    }
    RefreshRows();
}

// Unlike the silent refresh, this answers a user's action and so reports a bad address. Callers
// just return on false; a second report there would show two boxes for one click.
bool TBitMonitor::rowAddress(int row, char& device, int& number) {
    const std::string text = rows_[std::size_t(row)].Add->text().toStdString();
    const auto a = ParseRowAddress(text);
    if (!a) {
        report(ConversionReport(text.size() > 1 ? text.substr(1) : std::string()));
        return false;
    }
    device = a->device;
    number = a->number;
    return true;
}

// Toggles one bit by reading the word, changing it and writing it back whole.
void TBitMonitor::BitClick(int row, QLabel* bitLabel) {
    char device = 'D';
    int number = 0;
    if (!rowAddress(row, device, number))
        return;
    // Read anew rather than taken from the labels, which can be a second old, so the other fifteen
    // bits keep the value they have now.
    int word = lib_.GetData(device, number);
    if (word < 0)
        word += 65536;
    word &= 0xFFFF;
    const std::string name = bitLabel->objectName().toStdString();
    // For "Bit01_F" the "_" is at index 5, so `pos` is 7, the 1-based place of "F", and `n`
    // becomes 15.
    std::size_t pos = name.find('_') + 2;  // 1-based: the character after "_"
    const int n = int(ParseHexField(name, pos)) & 0xF;
    // The label decides the direction, not the word just read: the user gets the opposite of what
    // was on screen. With bit 3 shown as 0, a word of 0x0010 becomes 0x0018; if the bit was set
    // meanwhile, it stays set.
    if (bitLabel->text() == "0")
        word |= 1 << n;
    else
        word &= ~(1 << n);
    lib_.PutData(device, number, word);
    RefreshRows();
}

void TBitMonitor::SetClick(int row) {
    char device = 'D';
    int number = 0;
    if (!rowAddress(row, device, number))
        return;
    const std::string text = rows_[std::size_t(row)].SetData->text().toStdString();
    // Accepts -32768 to 65535, so a word can be typed as signed or unsigned. Other text is
    // reported and nothing is written.
    const auto v = SetValue(text);
    if (!v) {
        report(ConversionReport(text));
        return;
    }
    lib_.PutData(device, number, *v);
    RefreshRows();
}

void TBitMonitor::ResetClick(int row) {
    char device = 'D';
    int number = 0;
    if (!rowAddress(row, device, number))
        return;
    lib_.PutData(device, number, 0);
    RefreshRows();
}

// The pad edits only the number. "D2000" is split into "D" and "2000", and a result of 2100 is put
// back as "D2100". An empty field takes its letter from the tag.
bool TBitMonitor::EditAddress(QLineEdit* edit) {
    const std::string text = edit->text().toStdString();
    const std::string letter = text.empty() ? std::string(1, tagOf(edit)) : text.substr(0, 1);
    const std::string current = text.size() > 1 ? text.substr(1) : std::string();
    std::string result;
    const int r = ShowTenKeyPad("Address", "DM", current, "0", "999999", "0", result, this);
    // Codes 37 to 40 also store the number but return false, so SetAddClick spreads the addresses
    // only after kPadAccepted. An empty or unchanged result leaves the text as it is.
    if ((r == kPadAccepted || (r >= 37 && r <= 40)) && !result.empty() && result != current)
        edit->setText(QString::fromStdString(letter + result));
    return r == kPadAccepted;
}

void TBitMonitor::AddClick(int row) { EditAddress(rows_[std::size_t(row)].Add); }

void TBitMonitor::SetAddClick() {
    // True even when the number is unchanged, so accepting the same address again still lines the
    // rows up after it.
    if (EditAddress(setAdd_)) {
        SpreadAddresses();
        RefreshRows();
    }
}

void TBitMonitor::SpreadAddresses() {
    const std::string text = setAdd_->text().toStdString();
    // At most twelve characters leave eleven digits, which std::stoll converts without overflow.
    // The length test is needed as well because IsDecimalText accepts an empty text.
    if (text.size() < 2 || !IsDecimalText(text.substr(1)) || text.size() > 12) {
        report(ConversionReport(text.size() > 1 ? text.substr(1) : std::string()));
        return;
    }
    const char letter = text[0];
    const long long n = std::stoll(text.substr(1));
    // D2000 gives D2000 to D2009. Rows stop at 999999: from D999995 the fifth row reaches it and
    // the remaining five repeat it.
    for (int k = 1; k <= kRows; ++k)
        rows_[std::size_t(k - 1)].Add->setText(
            QString("%1%2").arg(QChar(letter)).arg(std::min<long long>(n + k - 1, kMaxAddress)));
    // Written back from the number, which drops leading zeros: "D0200" becomes "D200".
    setAdd_->setText(QString("%1%2").arg(QChar(letter)).arg(n));
}

// Changes the letter of all rows and of SetAdd but keeps their numbers. An empty field stays empty
// and only its tag changes, so a number typed there later gets the new letter. The words follow at
// the next refresh.
void TBitMonitor::RadioClick(char letter) {
    auto apply = [this, letter](QLineEdit* e) {
        QString t = e->text();
        if (!t.isEmpty())
            t[0] = QChar(letter);
        e->setText(t);
        setTag(e, letter);
    };
    for (Row& row : rows_)
        apply(row.Add);
    apply(setAdd_);
}

void TBitMonitor::PopupLetter(QLineEdit* edit, char letter) {
    QString t = edit->text();
    if (!t.isEmpty())
        t[0] = QChar(letter);
    edit->setText(t);
    setTag(edit, letter);
}

// Moves each row from its own address, so rows that were set apart keep their distances unless
// they hit zero. The words follow at the next refresh.
void TBitMonitor::StepAddresses(int delta) {
    for (int r = 0; r < kRows; ++r) {
        QLineEdit* e = rows_[std::size_t(r)].Add;
        const std::string text = e->text().toStdString();
        // The letter and up to nine digits: an address pushed past 999999 by
        // the steps can still be stepped back.
        if (text.size() < 2 || text.size() > 10 || !IsDecimalText(text.substr(1))) {
            report(ConversionReport(text.size() > 1 ? text.substr(1) : std::string()));
            return;  // the rows before keep their new addresses
        }
        const long long n = std::stoll(text.substr(1));
        // Addresses stop at zero: D3 stepped by -5 becomes D0.
        const long long next = std::max<long long>(0, n + delta);
        e->setText(QString("%1%2").arg(QChar(text[0])).arg(next));
    }
}

void TBitMonitor::IncUnit() { StepAddresses(offset_); }
void TBitMonitor::DecUnit() { StepAddresses(-offset_); }

// Return in an address field completes a bare number with the tag's letter, "2100" to "D2100"
// under tag 'D', and empties the field when the text is no address.
void TBitMonitor::AddKeyDown(int row) {
    QLineEdit* e = rows_[std::size_t(row)].Add;
    e->setText(QString::fromStdString(CheckAddressText(e->text().toStdString(), tagOf(e))));
}

void TBitMonitor::SetAddKeyDown() {
    const std::string checked = CheckAddressText(setAdd_->text().toStdString(), tagOf(setAdd_));
    setAdd_->setText(QString::fromStdString(checked));
    // A rejected text has just cleared the field, and spreading it would only raise a report.
    if (checked.empty())
        return;
    // A typed letter that contradicts the D or R button moves the button too. RadioClick also
    // updates the tags, which SpreadAddresses leaves alone; it must run first, as the spread then
    // replaces the row texts.
    if (checked[0] == 'D' && rdbDevFile_->isChecked()) {
        rdbDevData_->setChecked(true);
        RadioClick('D');
    } else if (checked[0] == 'R' && rdbDevData_->isChecked()) {
        rdbDevFile_->setChecked(true);
        RadioClick('R');
    }
    SpreadAddresses();
}

// Return acts like the Set button for a whole number. Other text is cleared without a report,
// while a number out of range still gets SetClick's report.
void TBitMonitor::SetDataKeyDown(int row) {
    QLineEdit* e = rows_[std::size_t(row)].SetData;
    if (IsValueText(e->text().toStdString()))
        SetClick(row);
    else
        e->clear();
}

// Returning true swallows the event. Presses on SetData fall through to the line edit, so a value
// can be typed there, whereas the address fields open the pad instead of placing a cursor.
bool TBitMonitor::eventFilter(QObject* watched, QEvent* event) {
    const QString name = watched->objectName();
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (name.startsWith("Bit")) {
            const int row = rowOfName(name, "Bit");
            if (row >= 0)
                BitClick(row, static_cast<QLabel*>(watched));
            return true;
        }
        if (name.startsWith("DecData") || name.startsWith("HexData"))
            return true;  // they share the bits' handler and do nothing
        // "SetAdd" does not start with "Add", so the prefix test cannot take it for a row; it has
        // its own branch below.
        if (name.startsWith("Add")) {
            const int row = rowOfName(name, "Add");
            if (row >= 0) {
                AddClick(row);
                return true;
            }
        }
        if (name == "SetAdd") {
            SetAddClick();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Enter is the keypad's key and Key_Return the main one. Other keys go on to the edit
        // as normal typing.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (name.startsWith("Add")) {
                const int row = rowOfName(name, "Add");
                if (row >= 0)
                    AddKeyDown(row);
                return true;
            }
            if (name == "SetAdd") {
                SetAddKeyDown();
                return true;
            }
            if (name.startsWith("SetData")) {
                const int row = rowOfName(name, "SetData");
                if (row >= 0)
                    SetDataKeyDown(row);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace bitmonitor
