/*
 * Lets code outside a widget's class paint on it, receive its mouse input and set its colours.
 * Setting a paint or mouse handler attaches a WindowHooks object to the widget as child and event
 * filter; Qt then passes the widget's events through that filter, which calls the stored handler.
 * Colours take another path: they go into the control's palette and are also kept as dynamic
 * properties, which the getters read. The remaining functions are thin, null-tolerant wrappers
 * over Qt's mouse grab and repaint calls.
 */
#include "platform/ui/window_hooks.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <map>

#include "platform/ui/control_host.h"
#include "platform/ui/dc.h"
#include "platform/ui/frame.h"

namespace plat::ui {

namespace {

// Holds all handlers of one widget. The widget is its parent, so it is deleted together with the
// widget and needs no other owner.
class WindowHooks : public QObject {
public:
    explicit WindowHooks(QWidget* w) : QObject(w), w_(w) {
        setObjectName(QStringLiteral("plat_window_hooks"));
        w->installEventFilter(this);
    }

    // Finds the hook among the direct children, so a nested control's hook is not mistaken for
    // this widget's. Reusing it keeps a single filter per widget. With `create` false a missing
    // hook stays missing, so clearing a handler adds nothing.
    static WindowHooks* of(QWidget* w, bool create) {
        if (!w)
            return nullptr;
        for (QObject* c : w->children())
            if (auto* h = dynamic_cast<WindowHooks*>(c))
                return h;
        return create ? new WindowHooks(w) : nullptr;
    }

    PaintHandler paint;
    std::map<MouseMessage, MouseHandler> mouse;

protected:
    // Returning true ends the event here; returning false lets the widget handle it as usual.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != w_)
            return false;
        switch (e->type()) {
        case QEvent::Paint:
            // Calling event() directly does not pass through the event filters, so this filter is
            // not entered again. The cast is needed because QWidget declares event() protected
            // while QObject has it public.
            if (paint) {
                // The window's own painting first (a form view copies its
                // canvas), then the handler on top, below the child controls.
                static_cast<QObject*>(w_.data())->event(e);
                PaintHandler fn = paint;  // the handler may replace itself
                DC dc(w_.data());
                fn(dc);
                // The widget has already painted; passing the event on would paint it again over
                // the handler's drawing.
                return true;
            }
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return mouseEvent(static_cast<QMouseEvent*>(e));
        default:
            return false;
        }
    }

private:
    // Translates a Qt mouse event and calls the handler stored for it. A handled event does not
    // reach the widget; other buttons and messages without a handler do.
    bool mouseEvent(QMouseEvent* me) {
        std::optional<MouseMessage> msg;
        const bool left = me->button() == Qt::LeftButton;
        const bool right = me->button() == Qt::RightButton;
        switch (me->type()) {
        case QEvent::MouseButtonPress:
            msg = left ? std::optional(MouseMessage::LButtonDown)
                       : right ? std::optional(MouseMessage::RButtonDown) : std::nullopt;
            break;
        // Qt sends this in place of the second press, so a left double click arrives as
        // LButtonDown, LButtonUp, LButtonDblClk, LButtonUp.
        case QEvent::MouseButtonDblClick:
            // A right double click reads as a second right press.
            msg = left ? std::optional(MouseMessage::LButtonDblClk)
                       : right ? std::optional(MouseMessage::RButtonDown) : std::nullopt;
            break;
        case QEvent::MouseButtonRelease:
            msg = left ? std::optional(MouseMessage::LButtonUp)
                       : right ? std::optional(MouseMessage::RButtonUp) : std::nullopt;
            break;
        default:
            msg = MouseMessage::MouseMove;
            break;
        }
        if (!msg)
            return false;
        auto it = mouse.find(*msg);
        if (it == mouse.end() || !it->second)
            return false;
        // buttons() is the state after the event: a left press includes MK_LBUTTON, its release
        // does not.
        UINT flags = 0;
        if (me->buttons() & Qt::LeftButton)
            flags |= MK_LBUTTON;
        if (me->buttons() & Qt::RightButton)
            flags |= MK_RBUTTON;
        if (me->modifiers() & Qt::ShiftModifier)
            flags |= MK_SHIFT;
        if (me->modifiers() & Qt::ControlModifier)
            flags |= MK_CONTROL;
        const QPoint p = me->position().toPoint();
        // Runs a copy, because the handler may replace or erase its own map entry while it is
        // running.
        MouseHandler fn = it->second;
        fn(flags, Point{p.x(), p.y()});
        return true;
    }

    QPointer<QWidget> w_;
};

// The properties record which colours were set here; the palette alone cannot tell a set colour
// from an inherited one.
constexpr const char* kTextColor = "plat_textColor";
constexpr const char* kBkColor = "plat_bkColor";

}  // namespace

// An empty handler removes the current one; the hook stays and paint events go to the widget
// again.
void SetPaintHandler(QWidget* w, PaintHandler paint) {
    if (WindowHooks* h = WindowHooks::of(w, bool(paint)))
        h->paint = std::move(paint);
    if (w)
        w->update();
}

// An empty handler erases the entry for `msg` and leaves the other messages alone.
void SetMouseHandler(QWidget* w, MouseMessage msg, MouseHandler handler) {
    WindowHooks* h = WindowHooks::of(w, bool(handler));
    if (!h)
        return;
    if (handler)
        h->mouse[msg] = std::move(handler);
    else
        h->mouse.erase(msg);
    if (msg == MouseMessage::MouseMove && handler)
        w->setMouseTracking(true);
}

void SetCapture(QWidget* w) {
    if (w)
        w->grabMouse();
}

// Frees whichever widget of the program holds the grab, not only one that SetCapture() was called
// for.
void ReleaseCapture() {
    if (QWidget* holder = QWidget::mouseGrabber())
        holder->releaseMouse();
}

QWidget* GetCapture() { return QWidget::mouseGrabber(); }

// Only schedules a paint, so several calls in a row can end in one; UpdateWindow() paints before
// it returns.
void InvalidateWindow(QWidget* w) {
    if (w)
        w->update();
}

void UpdateWindow(QWidget* w) {
    if (w && w->isVisible())
        w->repaint();
}

// An absent colour is left as it is. A colour never set reads as nullopt and so differs from any
// given one, which makes the first call take effect.
void SetControlColors(QWidget* control, std::optional<COLORREF> text, std::optional<COLORREF> back) {
    if (!control)
        return;
    // Panels set their labels' colours on every paint: an unchanged colour
    // must not repaint the label (and, behind a see-through label, the panel).
    if ((!text || GetControlTextColor(control) == text) && (!back || GetControlBkColor(control) == back))
        return;
    QPalette pal = control->palette();
    // Active and inactive only: a disabled control keeps its grey text.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        // Widgets differ in the role they draw text with: labels use WindowText, edit fields Text,
        // buttons ButtonText. The background roles below are set together for the same reason.
        if (text) {
            const QColor c = ToQColor(*text);
            pal.setColor(g, QPalette::WindowText, c);
            pal.setColor(g, QPalette::Text, c);
            pal.setColor(g, QPalette::ButtonText, c);
        }
        if (back) {
            const QColor c = ToQColor(*back);
            pal.setColor(g, QPalette::Window, c);
            pal.setColor(g, QPalette::Base, c);
            pal.setColor(g, QPalette::Button, c);
        }
    }
    // Unlike the text, the background also applies while the control is disabled.
    if (back) {
        const QColor c = ToQColor(*back);
        pal.setColor(QPalette::Disabled, QPalette::Window, c);
        pal.setColor(QPalette::Disabled, QPalette::Base, c);
        pal.setColor(QPalette::Disabled, QPalette::Button, c);
        // A plain label does not fill its own background, so the colour would not show without
        // this.
        control->setAutoFillBackground(true);
        control->setProperty(kBkColor, uint(*back));
    }
    if (text)
        control->setProperty(kTextColor, uint(*text));
    control->setPalette(pal);
    control->update();
}

void ResetControlColors(QWidget* control) {
    if (!control)
        return;
    // An empty palette sets no roles, so the control inherits its colours again.
    control->setPalette(QPalette());
    control->setAutoFillBackground(false);
    // An invalid QVariant removes the property. If it stayed, setting the same colour again after
    // a reset would count as unchanged and be skipped.
    control->setProperty(kTextColor, QVariant());
    control->setProperty(kBkColor, QVariant());
    control->update();
}

// Gives the colour last set through SetControlColors(), not the one on screen; nullopt for a null
// control or when none is set.
std::optional<COLORREF> GetControlTextColor(const QWidget* control) {
    const QVariant v = control ? control->property(kTextColor) : QVariant();
    return v.isValid() ? std::optional<COLORREF>(v.toUInt()) : std::nullopt;
}

std::optional<COLORREF> GetControlBkColor(const QWidget* control) {
    const QVariant v = control ? control->property(kBkColor) : QVariant();
    return v.isValid() ? std::optional<COLORREF>(v.toUInt()) : std::nullopt;
}

// A null result from the lookup is ignored by SetControlColors().
void SetDlgItemColors(ControlHost& host, int id, std::optional<COLORREF> text, std::optional<COLORREF> back) {
    SetControlColors(host.GetDlgItem(id), text, back);
}

void ResetDlgItemColors(ControlHost& host, int id) { ResetControlColors(host.GetDlgItem(id)); }

}  // namespace plat::ui
