/*
 * Gives dialog controls tooltips from a callback, slider marks at chosen values, date and time
 * pickers with a range, and further notifications. The functions find a control through its host
 * and id and keep their state on the widget itself, as named child objects and dynamic properties,
 * so it lives and dies with the widget. Changes to a slider's marks pass through storeTics, which
 * also installs the painter that reads them back. Changes to a picker's value, range or format
 * pass through applyRange, which needs both range properties set beforehand, as
 * CreateDateTimeControl does.
 */
#include "platform/ui/control_extras.h"

#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QTreeWidget>
#include <algorithm>

#include "platform/ui/control_host.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/list_view_extras.h"

namespace plat::ui {

namespace {

// --- tooltips ---------------------------------------------------------------

class ToolTipSource : public QObject {
public:
    // The surface is the parent, so it deletes this object together with the stored callback.
    ToolTipSource(QWidget* surface, ToolTipTextFn fn) : QObject(surface), surface_(surface), fn_(std::move(fn)) {
        setObjectName(QStringLiteral("plat_tooltips"));
        surface->installEventFilter(this);
    }
    // The class has no Q_OBJECT, so findChild cannot tell it from other QObject children by type:
    // the object name must stay unique among the surface's direct children. Searching only those
    // keeps a nested surface's source from being found.
    static ToolTipSource* of(QWidget* surface) {
        return surface ? surface->findChild<ToolTipSource*>(QStringLiteral("plat_tooltips"), Qt::FindDirectChildrenOnly)
                       : nullptr;
    }
    // Id 0 stands for "no control" and never reaches the callback.
    std::string textFor(int id) const { return fn_ && id != 0 ? fn_(id) : std::string(); }
    void setFn(ToolTipTextFn fn) { fn_ = std::move(fn); }

protected:
    // A tooltip request no control answered itself reaches the surface.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != surface_ || e->type() != QEvent::ToolTip || !fn_)
            return false;
        auto* he = static_cast<QHelpEvent*>(e);
        // childAt gives the innermost widget, which may be a part of a control. The loop climbs to
        // the nearest widget that carries a "ctrlId", stopping at the surface.
        QWidget* w = surface_->childAt(he->pos());
        while (w && w != surface_ && !w->property("ctrlId").isValid())
            w = w->parentWidget();
        const int id = (w && w != surface_) ? w->property("ctrlId").toInt() : 0;
        const std::string text = textFor(id);
        if (text.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), QString::fromStdString(text), w);
        // The request counts as handled even when there was no text, so the surface does not
        // process it again.
        return true;
    }

private:
    QWidget* surface_;
    ToolTipTextFn fn_;
};

// --- slider ticks --------------------------------------------------------------

constexpr const char* kTicsProperty = "plat_tics";

// Fills the option by hand because QSlider::initStyleOption is protected. Painting and ticPixel
// both start from it, so marks and thumb use the same geometry.
void sliderOption(const QSlider* s, QStyleOptionSlider& opt) {
    opt.initFrom(s);
    opt.subControls = QStyle::SC_None;
    opt.activeSubControls = QStyle::SC_None;
    opt.orientation = s->orientation();
    opt.maximum = s->maximum();
    opt.minimum = s->minimum();
    opt.tickPosition = s->tickPosition();
    opt.tickInterval = s->tickInterval();
    // A vertical slider has its maximum at the top unless inverted, which for the style is the
    // upside-down case; a horizontal one is the reverse.
    opt.upsideDown = s->orientation() == Qt::Horizontal ? s->invertedAppearance() : !s->invertedAppearance();
    opt.direction = Qt::LeftToRight;
    opt.sliderPosition = s->sliderPosition();
    opt.sliderValue = s->value();
    opt.singleStep = s->singleStep();
    opt.pageStep = s->pageStep();
    if (s->orientation() == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
}

// A slider that never had marks has no such property and gives an empty list.
std::vector<int> ticsOf(const QSlider* s) {
    std::vector<int> out;
    for (const QVariant& v : s->property(kTicsProperty).toList())
        out.push_back(v.toInt());
    return out;
}

// Asks the style where the thumb would stand at `value` and returns its centre along the slider's
// axis, so a mark lines up with the thumb in whatever style is active. Outside the slider's range
// the result is -1.
int ticPixel(const QSlider* s, int value) {
    if (value < s->minimum() || value > s->maximum())
        return -1;
    QStyleOptionSlider opt;
    sliderOption(s, opt);
    opt.sliderPosition = value;
    opt.sliderValue = value;
    const QRect h = s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s);
    return s->orientation() == Qt::Horizontal ? h.center().x() : h.center().y();
}

// Paints a slider whose marks stand at chosen values: the style draws groove
// and thumb, the marks are drawn here.
class SliderTicsPainter : public QObject {
public:
    explicit SliderTicsPainter(QSlider* s) : QObject(s), s_(s) {
        setObjectName(QStringLiteral("plat_slider_tics"));
        s->installEventFilter(this);
    }

protected:
    // Returning true for a paint event replaces QSlider's own painting, so groove and thumb must
    // be drawn here too.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != s_ || e->type() != QEvent::Paint)
            return false;
        QPainter p(s_);
        QStyleOptionSlider opt;
        sliderOption(s_, opt);
        // The style's tick marks are left out, since they would appear beside the ones drawn
        // below.
        opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
        if (s_->isSliderDown()) {
            opt.activeSubControls = QStyle::SC_SliderHandle;
            opt.state |= QStyle::State_Sunken;
        }
        s_->style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, s_);
        if (s_->tickPosition() == QSlider::NoTicks)
            return true;

        // The two ends are marked even when the stored list is empty. With a range of 0 to 10 and
        // an interval of 4, the marks are 0, 4, 8 and 10. A value occurring twice is merely drawn
        // twice on the same pixels.
        std::vector<int> values = ticsOf(s_);
        values.push_back(s_->minimum());
        values.push_back(s_->maximum());
        if (s_->tickInterval() > 0)
            for (long v = s_->minimum(); v <= s_->maximum(); v += s_->tickInterval())
                values.push_back(int(v));
        // Only the thumb's edges across the axis are used, so its current position does not
        // matter: the marks run from 2 to 5 pixels beyond the edge, cut off at the widget's
        // border.
        const QRect handle = s_->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s_);
        p.setPen(s_->palette().color(QPalette::WindowText));
        const bool horizontal = s_->orientation() == Qt::Horizontal;
        const bool below = s_->tickPosition() & QSlider::TicksBelow;
        const bool above = s_->tickPosition() & QSlider::TicksAbove;
        for (int v : values) {
            const int at = ticPixel(s_, v);
            // Stored values may lie outside the range; they are skipped here but kept, and show
            // again if the range grows to include them.
            if (at < 0)
                continue;
            if (horizontal) {
                if (below)
                    p.drawLine(at, handle.bottom() + 2, at, std::min(handle.bottom() + 5, s_->height() - 1));
                if (above)
                    p.drawLine(at, std::max(handle.top() - 5, 0), at, handle.top() - 2);
            } else {
                if (below)  // right of a vertical slider
                    p.drawLine(handle.right() + 2, at, std::min(handle.right() + 5, s_->width() - 1), at);
                if (above)
                    p.drawLine(std::max(handle.left() - 5, 0), at, handle.left() - 2, at);
            }
        }
        return true;
    }

private:
    QSlider* s_;
};

QSlider* sliderOf(const ControlHost& host, int id) { return qobject_cast<QSlider*>(host.GetDlgItem(id)); }

// Keeps the list sorted and free of duplicates: 50, 10, 50 is stored as 10, 50.
void storeTics(QSlider* s, std::vector<int> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    QVariantList list;
    for (int v : values)
        list << v;
    s->setProperty(kTicsProperty, list);
    // One painter per slider: a second filter would paint the whole slider again. It is installed
    // with the first list, so sliders never given one keep Qt's own painting.
    if (!s->findChild<SliderTicsPainter*>(QStringLiteral("plat_slider_tics"), Qt::FindDirectChildrenOnly))
        new SliderTicsPainter(s);
    // Setting a dynamic property does not repaint the widget.
    s->update();
}

// --- date and time ----------------------------------------------------------------

QDateTimeEdit* pickerOf(const ControlHost& host, int id) { return qobject_cast<QDateTimeEdit*>(host.GetDlgItem(id)); }

QDateTime toQt(std::time_t t) { return QDateTime::fromSecsSinceEpoch(qint64(t)); }
std::time_t fromQt(const QDateTime& d) { return std::time_t(d.toSecsSinceEpoch()); }

// The range the program allowed. Qt narrows the dates of a picker whose format
// shows no date to the day it holds; the time picker must keep any date.
constexpr const char* kRangeFirst = "plat_dtFirst";
constexpr const char* kRangeLast = "plat_dtLast";

// Fits `value` into the allowed range and gives the widget limits that suit its display format.
// Both range properties must hold valid times with first not after last, as std::clamp requires.
void applyRange(QDateTimeEdit* e, const QDateTime& value) {
    const QDateTime first = e->property(kRangeFirst).toDateTime();
    const QDateTime last = e->property(kRangeLast).toDateTime();
    const QDateTime v = std::clamp(value, first, last);  // outside the range: the nearer end
    QDateTime lo = first, hi = last;
    // With an allowed range of 1970 to 2999, a time picker set to 14:30 on 5 March gets that day's
    // 00:00:00 to 23:59:59. If the allowed range begins at 08:00 on that day, the lower limit is
    // 08:00.
    if (!(e->displayedSections() & QDateTimeEdit::DateSections_Mask)) {
        // A time picker edits the time of its own day (Qt pins the date too).
        lo = std::max(first, QDateTime(v.date(), QTime(0, 0)));
        hi = std::min(last, QDateTime(v.date(), QTime(23, 59, 59)));
    }
    // The limits come first so that v lies inside them, and are set again afterwards because
    // setting the value can make Qt move the limits of a picker that shows no date.
    e->setDateTimeRange(lo, hi);
    e->setDateTime(v);
    e->setDateTimeRange(lo, hi);
}

}  // namespace

// --- tooltips -----------------------------------------------------------------------

void EnableToolTips(ControlHost& host, ToolTipTextFn needText) {
    QWidget* surface = host.Surface();
    if (!surface)
        return;
    // A surface has at most one source, so a later call swaps the callback. An empty one turns the
    // tooltips off: the filter then lets the requests pass.
    if (ToolTipSource* src = ToolTipSource::of(surface))
        src->setFn(std::move(needText));
    else if (needText)
        new ToolTipSource(surface, std::move(needText));
}

std::string ToolTipTextFor(ControlHost& host, int id) {
    // Uses the same lookup as a hover, so it returns the text that would be shown, without showing
    // it.
    ToolTipSource* src = ToolTipSource::of(host.Surface());
    return src ? src->textFor(id) : std::string();
}

// --- slider ticks ---------------------------------------------------------------------

void SetTic(ControlHost& host, int id, int value) {
    // An id that is missing or names no slider is ignored; the other slider functions here treat
    // it the same way.
    if (QSlider* s = sliderOf(host, id)) {
        std::vector<int> v = ticsOf(s);
        v.push_back(value);
        storeTics(s, std::move(v));
    }
}

void SetTics(ControlHost& host, int id, const std::vector<int>& values) {
    if (QSlider* s = sliderOf(host, id))
        storeTics(s, values);
}

void ClearTics(ControlHost& host, int id) {
    // An empty list still leaves the painter in place, so the marks at both ends and at the tick
    // interval remain.
    if (QSlider* s = sliderOf(host, id))
        storeTics(s, {});
}

// Returns the stored values in ascending order, without the end and interval marks that the
// painter adds.
std::vector<int> GetTics(const ControlHost& host, int id) {
    const QSlider* s = sliderOf(host, id);
    return s ? ticsOf(s) : std::vector<int>{};
}

int GetTicPixel(const ControlHost& host, int id, int value) {
    const QSlider* s = sliderOf(host, id);
    return s ? ticPixel(s, value) : -1;
}

// --- date and time --------------------------------------------------------------------

void DtSetTime(ControlHost& host, int id, std::time_t t) {
    if (QDateTimeEdit* e = pickerOf(host, id)) {
        const QSignalBlocker block(e);  // set from code: no change notification
        applyRange(e, toQt(t));
    }
}

std::time_t DtGetTime(const ControlHost& host, int id) {
    const QDateTimeEdit* e = pickerOf(host, id);
    // 0 stands for "no such picker". Under the range set at creation no picker can hold it, as
    // that range starts after the epoch.
    return e ? fromQt(e->dateTime()) : 0;
}

void DtSetRange(ControlHost& host, int id, std::time_t first, std::time_t last) {
    if (QDateTimeEdit* e = pickerOf(host, id)) {
        const QSignalBlocker block(e);
        // Keeps first not after last, which the clamp in applyRange relies on.
        if (last < first)
            std::swap(first, last);
        e->setProperty(kRangeFirst, toQt(first));
        e->setProperty(kRangeLast, toQt(last));
        // The current value moves to the nearer end if the new range excludes it, and the blocked
        // signals keep that move from being reported.
        applyRange(e, e->dateTime());
    }
}

void DtSetFormat(ControlHost& host, int id, const std::string& format) {
    if (QDateTimeEdit* e = pickerOf(host, id)) {
        const QSignalBlocker block(e);
        // Taken before the format changes, because Qt may then alter the date or time that is no
        // longer shown. applyRange also works out the limits anew, since the new format may show a
        // date where the old one did not.
        const QDateTime keep = e->dateTime();
        e->setDisplayFormat(QString::fromStdString(format));
        applyRange(e, keep);  // the format must not drop the parts it does not show
    }
}

void DDX_DateTimeCtrl(DataExchange* dx, int id, std::time_t& value) {
    // Once an earlier exchange has failed, neither the variable nor the control is touched.
    if (dx->Failed())
        return;
    // Saving copies from the control to the variable; otherwise the variable fills the control.
    if (dx->m_bSaveAndValidate)
        value = DtGetTime(dx->Host(), id);
    else
        DtSetTime(dx->Host(), id, value);
}

namespace detail {

QWidget* CreateDateTimeControl(const ControlTemplate& c, QWidget* parent) {
    auto* e = new QDateTimeEdit(parent);
    e->setTimeSpec(Qt::LocalTime);
    e->setCalendarPopup(false);  // up-down arrows
    // Local midnight of 2 January lies after the epoch in every time zone, as offsets stay below
    // 24 hours; that of 1 January would be negative east of Greenwich.
    e->setProperty(kRangeFirst, QDateTime(QDate(1970, 1, 2), QTime(0, 0)));
    e->setProperty(kRangeLast, QDateTime(QDate(2999, 12, 31), QTime(23, 59, 59)));
    if (c.kind == ControlKind::TimePicker)
        e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    else
        e->setDisplayFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
    // Must follow the properties and the format, because it reads both.
    applyRange(e, QDateTime::currentDateTime());
    if (c.style & cs::Right)
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return e;
}

// Connects the signals according to the widget's actual class; other classes get nothing here. The
// lambdas hold a plain pointer to the host, so the host must outlive `context` or the widget,
// whose destruction ends the connections.
void WireExtraNotifications(ControlHost& host, const ControlTemplate& c, QWidget* w, QObject* context) {
    const int id = c.id;
    ControlHost* h = &host;
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        // Emitted for the user's choice only, also when the same item is chosen again.
        QObject::connect(cb, &QComboBox::activated, context, [h, id](int index) {
            NotifyInfo n{id, Notification::SelEndOk, index, -1, 0, 0, 0, -1};
            h->Notify(n);
        });
    } else if (auto* tv = qobject_cast<QTreeWidget*>(w)) {
        detail::InstallListViewPainter(tv, c.style);
        // QHeaderView emits sectionClicked only while its sections are clickable.
        tv->header()->setSectionsClickable(true);
        QObject::connect(tv->header(), &QHeaderView::sectionClicked, context, [h, id](int column) {
            NotifyInfo n{id, Notification::ColumnClick, -1, column, 0, 0, 0, -1};
            h->Notify(n);
        });
    } else if (auto* dt = qobject_cast<QDateTimeEdit*>(w)) {
        // Unlike the combo box's activated, this signal also fires for changes made from code,
        // which is why the Dt functions block signals while they set a picker.
        QObject::connect(dt, &QDateTimeEdit::dateTimeChanged, context, [h, id] {
            NotifyInfo n{id, Notification::DateTimeChange, -1, -1, 0, 0, 0, -1};
            h->Notify(n);
        });
    }
}

}  // namespace detail

}  // namespace plat::ui
