/*
 * Implements up-down arrows, a combo box that reports its popup, a group box that paints its own
 * frame, and the style, font and arrow image that go with them. The up-down caches a position, but
 * a linked buddy edit's number takes precedence. Clicks and arrow keys meet in Step, which reads
 * the current position, asks beforeMove, writes through SetPos and then calls moved. The shared
 * style is created on first use and needs an application object.
 */
#include "platform/ui/controls.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QPolygon>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionComplex>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace plat::ui {

UpDownControl::UpDownControl(QWidget* parent, bool vertical) : QWidget(parent) {
    auto* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(this))
                            : static_cast<QBoxLayout*>(new QHBoxLayout(this));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setArrowType(vertical ? Qt::UpArrow : Qt::RightArrow);
    down_->setArrowType(vertical ? Qt::DownArrow : Qt::LeftArrow);
    // Without focus of their own, the arrows leave the keyboard in the buddy edit when clicked.
    for (QToolButton* b : {up_, down_}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    layout->addWidget(vertical ? up_ : down_);
    layout->addWidget(vertical ? down_ : up_);
    connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void UpDownControl::SetRange(int lo, int hi) {
    lo_ = lo;
    hi_ = hi;
    // std::clamp needs its bounds in order, and lo_ may be above hi_: SetRange(10, 0) with pos_ 25
    // gives 10.
    pos_ = std::clamp(pos_, std::min(lo_, hi_), std::max(lo_, hi_));
}

int UpDownControl::GetPos() const {
    const int mn = std::min(lo_, hi_), mx = std::max(lo_, hi_);
    // With range 0 to 100, a typed "250" gives 100, while "abc" or an empty edit falls back to
    // pos_.
    if (buddy_ && setBuddyInt_) {
        bool ok = false;
        const int v = buddy_->text().trimmed().toInt(&ok);
        if (ok)
            return std::clamp(v, mn, mx);
    }
    return pos_;
}

void UpDownControl::SetPos(int pos) {
    const int mn = std::min(lo_, hi_), mx = std::max(lo_, hi_);
    pos_ = std::clamp(pos, mn, mx);
    if (buddy_ && setBuddyInt_)
        buddy_->setText(QString::number(pos_));
}

void UpDownControl::SetBuddy(QLineEdit* buddy, bool setBuddyInt) {
    if (buddy_)
        buddy_->removeEventFilter(this);
    // A new buddy keeps its text until the next SetPos; null just detaches the old one.
    buddy_ = buddy;
    setBuddyInt_ = setBuddyInt;
    if (buddy_)
        buddy_->installEventFilter(this);
}

bool UpDownControl::eventFilter(QObject* watched, QEvent* event) {
    // The arrow keys in the buddy step the up-down.
    // (The type first: a buddy being destroyed still sends events here.)
    if (event->type() == QEvent::KeyPress && isEnabled() && watched == buddy_.data()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? +1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDownControl::Step(int delta) {
    // Adopts a number typed since the last step, and keeps it even if the move is then refused.
    pos_ = GetPos();
    // "Up" moves towards the upper bound, whichever way the range runs.
    const int dir = hi_ >= lo_ ? delta : -delta;
    // In a range of 10 to 0 at position 4, up gives dir -1 and target 3. beforeMove still receives
    // delta +1, the direction of the arrow and not of the number.
    const int target = std::clamp(pos_ + dir, std::min(lo_, hi_), std::max(lo_, hi_));
    if (beforeMove && beforeMove(target, delta) != 0)
        return;
    if (target == pos_)
        return;
    SetPos(target);
    if (moved)
        moved(pos_);
}

void ComboBoxCtrl::showPopup() {
    // Runs before the popup opens, so a handler can still fill the list about to be shown.
    if (droppedDown)
        droppedDown();
    QComboBox::showPopup();
}

void ComboBoxCtrl::hidePopup() {
    QComboBox::hidePopup();
    if (closedUp)
        closedUp();
}

void GroupBoxCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics fm(font());
    const int lineY = fm.height() / 2;
    // An etched frame: a shadow line and a light line inside it.
    const QRect frame = rect().adjusted(0, lineY, -2, -2);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Mid));
    p.drawRect(frame);
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(frame.translated(1, 1));
    if (title().isEmpty())
        return;
    // The caption sits on the line, over a gap in it.
    const QRect captionRect(6, 0, std::min(width() - 8, fm.horizontalAdvance(title()) + 4), fm.height());
    // Must come after the lines, which it erases under the caption, and before the text.
    p.fillRect(captionRect, palette().brush(QPalette::Window));
    style()->drawItemText(&p, captionRect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, palette(),
                          isEnabled(), title(), QPalette::WindowText);
}

namespace {

// Builds on Fusion, whatever style the application uses; the proxy base class owns the Fusion
// object.
class TemplateStyle : public QProxyStyle {
public:
    TemplateStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return 13;
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing:
            return 4;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override {
        // A click anywhere in a check box's or radio's rectangle works it.
        if (element == SE_CheckBoxClickRect || element == SE_RadioButtonClickRect)
            return option->rect;
        return QProxyStyle::subElementRect(element, option, widget);
    }

    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* option, SubControl sc,
                         const QWidget* widget) const override {
        if (cc == CC_ComboBox) {
            // A 16-pixel arrow inside a 2-pixel frame; the text starts 3 pixels in.
            const QRect r = option->rect;
            // For a box 100 wide at x 0, the arrow covers columns 83 to 98 and the edit field 3 to
            // 81. visualRect mirrors both for right-to-left layouts, and the max calls keep tiny
            // boxes from getting negative sizes.
            const QRect arrow(r.right() - 1 - 16 + 1, r.top() + 2, 16, std::max(0, r.height() - 4));
            switch (sc) {
            case SC_ComboBoxArrow:
                return visualRect(option->direction, r, arrow);
            case SC_ComboBoxEditField:
                return visualRect(option->direction, r,
                                  QRect(r.left() + 3, r.top() + 2, std::max(0, arrow.left() - 1 - (r.left() + 3)),
                                        std::max(0, r.height() - 4)));
            case SC_ComboBoxFrame:
                return r;
            default:
                break;
            }
        }
        return QProxyStyle::subControlRect(cc, option, sc, widget);
    }
};

}  // namespace

// Callers share one style object. The QPointer turns null when the application deletes it, so a
// later application gets a fresh one; without an application the result is null.
QStyle* TemplateControlStyle() {
    static QPointer<QStyle> style;
    if (!style && QCoreApplication::instance()) {
        style = new TemplateStyle();
        style->setParent(QCoreApplication::instance());  // lives as long as the application
    }
    return style.data();
}

QFont ControlTextFont(const QFont& unitFont) {
    QFont f(unitFont);
    // A font set in points reports -1 here and is returned unchanged, as is size 1, since 0 is not
    // a valid pixel size.
    if (unitFont.pixelSize() > 1)
        f.setPixelSize(unitFont.pixelSize() - 1);
    return f;
}

QImage MakeArrowBitmap(bool up, int width, int height) {
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // At 15 by 15, margin is 3, top 5 and bottom 10, so the up arrow joins (7,5), (3,10) and
    // (12,10).
    const int margin = std::max(1, width / 5);
    const int top = height / 3, bottom = height - height / 3;
    QPolygon tri;
    if (up)
        tri << QPoint(width / 2, top) << QPoint(margin, bottom) << QPoint(width - margin, bottom);
    else
        tri << QPoint(margin, top) << QPoint(width - margin, top) << QPoint(width / 2, bottom);
    p.drawPolygon(tri);
    return img;
}

}  // namespace plat::ui
