#pragma once
// Control widgets without a direct Qt counterpart: up-down arrows with a
// buddy edit, a combo box that reports its drop-down, and bitmap buttons
// whose faces are drawn in code.
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

class QToolButton;

namespace plat::ui {

class UpDownControl : public QWidget {
    Q_OBJECT
public:
    explicit UpDownControl(QWidget* parent, bool vertical = true);

    // Sets the range only: the buddy keeps its text (lo may be above hi;
    // then "up" decreases).
    void SetRange(int lo, int hi);
    int Lower() const { return lo_; }
    int Upper() const { return hi_; }
    void SetPos(int pos);           // clamped; writes the buddy when SetBuddyInt
    // With a SetBuddyInt buddy the position is the number in the buddy's text
    // (what the operator typed), clamped to the range.
    int GetPos() const;
    void SetBuddy(QLineEdit* buddy, bool setBuddyInt);
    QLineEdit* Buddy() const { return buddy_; }
    // Steps by +1 (up) or -1 (down) as a click or an arrow key in the buddy
    // would. `beforeMove` may refuse.
    void Step(int delta);

    // Called before a move with (newPos, delta); return non-zero to refuse.
    std::function<int(int pos, int delta)> beforeMove;
    // Called after the position changed through a click or a key.
    std::function<void(int pos)> moved;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int lo_ = 0, hi_ = 100, pos_ = 0;
    QPointer<QLineEdit> buddy_;
    bool setBuddyInt_ = false;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
};

class ComboBoxCtrl : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
    void hidePopup() override;
    std::function<void()> droppedDown;
    std::function<void()> closedUp;
};

// A group box whose frame line runs through the middle of its caption, as
// the templates expect (controls placed 10 dialog units below the top of a
// group sit below the line).
class GroupBoxCtrl : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The style of controls built from templates: the application's look with
// check, radio and combo-arrow metrics as tight as the templates were laid
// out for, so their texts fit the rectangles they were given.
QStyle* TemplateControlStyle();

// The font control texts are drawn in for a dialog font: one pixel smaller
// than the font that sets the dialog units, so that its average character
// width matches the units the templates were laid out with.
QFont ControlTextFont(const QFont& unitFont);

// A filled triangle arrow on the button face colour, for page and scroll buttons.
QImage MakeArrowBitmap(bool up, int width, int height);

}  // namespace plat::ui
