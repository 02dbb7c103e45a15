/*
 * Builds Qt widgets from a dialog template and lets the program address them by number, in the
 * manner of Win32 dialogs. BuildControls runs first: it creates, places and wires the controls in
 * template order and fills the id map, the order list and the radio groups that the other methods
 * read. Widget signals are turned into NotifyInfo records and go through Notify, which tries the
 * handler for the exact id and code, then the id ranges, then OnUnhandledNotify. The accessors
 * look the widget up with GetDlgItem and cast it to the type they serve; an unknown id or another
 * type gives a neutral result. Several setters block the widget's signals, so a change made by the
 * program is not reported back as the operator's.
 */
#include "platform/ui/control_host.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QScrollBar>
#include <QSlider>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>

#include "platform/ui/control_extras.h"
#include "platform/ui/controls.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/font_map.h"

namespace plat::ui {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// Labels show "&" as the mnemonic marker in templates; "&&" is a literal "&".
QString stripMnemonic(const QString& text) {
    // Drops single markers and halves double ones: "Save && &Exit" becomes "Save & Exit". A lone
    // "&" at the end of the text is dropped as well.
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                // Steps over the second "&" of the pair, which would otherwise be taken as a
                // marker of its own.
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

// Reports focus changes of the controls as SetFocus / KillFocus.
class FocusFilter : public QObject {
public:
    // The parent owns the filter, while the callback points into the host; whichever of the two
    // goes first, the other must not use it afterwards, which the host's destructor sees to.
    FocusFilter(QObject* parent, std::function<void(int, bool)> cb) : QObject(parent), cb_(std::move(cb)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) {
            bool ok = false;
            // Widgets without the "ctrlId" property leave ok false and are not reported.
            const int id = o->property("ctrlId").toInt(&ok);
            if (ok)
                cb_(id, e->type() == QEvent::FocusIn);
        }
        // False lets the event go on to the widget, so the filter only watches and the control
        // still gets its focus handling.
        return false;
    }

private:
    std::function<void(int, bool)> cb_;
};

// Gives null both for a null widget and for one of another type, so the list view methods need a
// single test after it.
QTreeWidget* asTree(QWidget* w) { return qobject_cast<QTreeWidget*>(w); }

}  // namespace

ControlHost::~ControlHost() {
    // The widgets outlive this object (the window deletes them later): cut
    // every path by which they could still call in.
    delete context_;
    // The filter is a child of the surface and may already have gone with it; the pointer then
    // reads null and the delete does nothing.
    delete focusFilter_.data();
    // These callbacks are plain function members, not signal connections, so deleting context_
    // does not cut them. They capture this and have to be emptied one by one; entries whose widget
    // is gone cast to null and are passed over.
    for (auto& [id, w] : controls_) {
        if (auto* cb = qobject_cast<ComboBoxCtrl*>(w.data())) {
            cb->droppedDown = nullptr;
            cb->closedUp = nullptr;
        } else if (auto* ud = qobject_cast<UpDownControl*>(w.data())) {
            ud->beforeMove = nullptr;
            ud->moved = nullptr;
        }
    }
}

// Converts the four edges, not the width and height, so two rectangles that share an edge in
// dialog units still share it in pixels after rounding. The result depends on base_, which
// BuildControls sets.
Rect ControlHost::MapDialogRect(Rect r) const {
    return {DluToPixelX(r.left, base_), DluToPixelY(r.top, base_), DluToPixelX(r.right, base_),
            DluToPixelY(r.bottom, base_)};
}

bool ControlHost::BuildControls(const DialogTemplate& t, QWidget* surface) {
    // A host is built once: a second call, or one without a surface, returns false and changes
    // nothing.
    if (surface_ || !surface)
        return false;
    surface_ = surface;
    // Only the address is kept. RestoreTemplateStates reads the template again later, so it has to
    // live at least that long.
    template_ = &t;
    // The dialog units come from the template's font; the controls draw their
    // texts a pixel smaller so the templates' strings fit their rectangles.
    const QFont font = MakeFont(t.fontFace, t.fontPoint);
    surface->setFont(ControlTextFont(font));
    // With a base of 4 by 8 the usual formulas, x * width / 4 and y * height / 8, give back the
    // same numbers, so a template in pixel units is taken one to one.
    base_ = (t.style & ds::PixelUnits) ? Size{4, 8} : DialogBaseUnits(font);
    QStyle* controlStyle = TemplateControlStyle();
    // Receiver of the signal connections made in wireControl. Deleting it disconnects them in one
    // step, although the widgets live on.
    context_ = new QObject();
    focusFilter_ = new FocusFilter(surface, [this](int id, bool in) {
        emitNotify(id, in ? Notification::SetFocus : Notification::KillFocus);
    });
    const Rect client = MapDialogRect({0, 0, t.cx, t.cy});
    surface->resize(client.Width(), client.Height());

    // The control created just before, static ones included; an up-down flagged AutoBuddy takes it
    // as its buddy.
    QWidget* previous = nullptr;
    std::vector<QWidget*> groupBoxes;
    // Holds the IDC_STATIC controls too, so that built[i] belongs to t.controls[i]; the label loop
    // further down relies on this.
    std::vector<QWidget*> built;  // in template order
    for (const ControlTemplate& c : t.controls) {
        QWidget* w = createControl(c, previous);
        // Only these have metrics of their own to tighten (indicators, arrow).
        if (controlStyle && (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) ||
                             qobject_cast<QComboBox*>(w)))
            w->setStyle(controlStyle);
        // Passes the corners, not the size, because MapDialogRect converts edges.
        const Rect r = MapDialogRect({c.x, c.y, c.x + c.cx, c.y + c.cy});
        // A combo's template height includes its drop-down list; the closed
        // box is one text line high.
        const int height = c.kind == ControlKind::ComboBox && !(t.style & ds::PixelUnits) ? base_.cy + 8 : r.Height();
        w->setGeometry(r.left, r.top, r.Width(), height);
        // An up-down flagged Right sits on its buddy's right edge, inside the
        // buddy's rectangle, and is as high as the buddy.
        if (auto* ud = qobject_cast<UpDownControl*>(w); ud && (c.style & cs::Right) && ud->Buddy()) {
            QWidget* buddy = ud->Buddy();
            const QRect b = buddy->geometry();
            // Leaves the buddy at least one pixel. A buddy at x 10 that is 100 wide and an up-down
            // 18 wide end up as an edit of 82 pixels and the up-down at x 92.
            const int udWidth = std::min(r.Width(), b.width() - 1);
            buddy->setGeometry(b.left(), b.top(), b.width() - udWidth, b.height());
            ud->setGeometry(b.left() + b.width() - udWidth, b.top(), udWidth, b.height());
        }
        // FocusFilter and GetFocusId find the control's id through this property.
        w->setProperty("ctrlId", c.id);
        w->setObjectName(QStringLiteral("ctrl_%1").arg(c.id));
        if (c.style & cs::Disabled)
            w->setEnabled(false);
        // The explicit show matters when the surface is already visible: Qt leaves a child added
        // to a visible parent hidden until it is shown.
        if (c.style & cs::Hidden)
            w->setVisible(false);
        else
            w->setVisible(true);
        // Such a control also fails the focus test in the label loop below, so it does not become
        // the target of a mnemonic.
        if (!(c.style & cs::TabStop) && (c.kind == ControlKind::Static || c.kind == ControlKind::GroupBox))
            w->setFocusPolicy(Qt::NoFocus);
        if (c.kind == ControlKind::GroupBox)
            groupBoxes.push_back(w);
        // IDC_STATIC is shared by controls nobody addresses, so it gets no entry. If another id
        // occurs twice, GetDlgItem finds the later control.
        if (c.id != IDC_STATIC) {
            controls_[c.id] = w;
            order_.push_back(c.id);
        }
        // Depends on template order, since the group left open by one control decides where the
        // next radio button goes.
        assignRadioGroup(c, w);
        // Comes after the text, items and states are set, so a control's own setup raises no
        // notification under its id.
        wireControl(c, w);
        w->installEventFilter(focusFilter_);
        built.push_back(w);
        previous = w;
    }
    // Group boxes sit behind the controls they frame.
    for (QWidget* g : groupBoxes)
        g->lower();
    // A label's mnemonic moves the focus to the control after it.
    const auto& list = t.controls;
    // Needs a second pass, as the control a label points to does not exist yet when the label is
    // created. The last control has no successor and is left out.
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        // A text that stripping leaves unchanged contains no "&" and needs no buddy.
        if (list[i].kind != ControlKind::Static || stripMnemonic(qs(list[i].text)) == qs(list[i].text))
            continue;
        auto* label = qobject_cast<QLabel*>(built[i]);
        QWidget* next = built[i + 1];
        // QLabel reads "&" as a mnemonic only while it has a buddy. The raw text is therefore put
        // back just for labels that get one; the others keep the stripped text from createControl.
        if (label && next && next->focusPolicy() != Qt::NoFocus) {
            label->setText(qs(list[i].text));
            label->setBuddy(next);
        }
    }
    // The hook runs last, when the id map, the radio groups and the wiring are complete and the
    // accessors can be used.
    OnControlsBuilt();
    return true;
}

// Resets only the enabled and visible states to those of the template; texts, selections and
// positions stay as they are. Controls with the id IDC_STATIC cannot be looked up and are skipped,
// as are widgets destroyed since.
void ControlHost::RestoreTemplateStates() {
    if (!surface_ || !template_)
        return;
    for (const ControlTemplate& c : template_->controls) {
        QWidget* w = c.id == IDC_STATIC ? nullptr : GetDlgItem(c.id);
        if (!w)
            continue;
        w->setEnabled(!(c.style & cs::Disabled));
        w->setVisible(!(c.style & cs::Hidden));
    }
    // The surface remembers its last focus control even while the window is inactive. After this
    // GetFocusId gives 0 until a control takes the focus again.
    if (QWidget* f = surface_->focusWidget())
        f->clearFocus();
}

// Creates the widget with its text, items and style only; geometry, states, grouping and wiring
// are left to BuildControls. The surface becomes the parent and owns it.
QWidget* ControlHost::createControl(const ControlTemplate& c, QWidget* previous) {
    QWidget* parent = surface_;
    const QString text = qs(c.text);
    switch (c.kind) {
    case ControlKind::PushButton:
    case ControlKind::BitmapButton: {
        // A bitmap button starts without a caption; SetButtonBitmap supplies its picture.
        auto* b = new QPushButton(c.kind == ControlKind::BitmapButton ? QString() : text, parent);
        // Inside a QDialog push buttons are auto-default, so Enter would press the one that has
        // the focus. With this off, only a button flagged Default answers Enter.
        b->setAutoDefault(false);
        if (c.style & cs::Default)
            b->setDefault(true);
        return b;
    }
    case ControlKind::CheckBox: {
        // A push-like check box is a checkable QPushButton and has no third state: CheckDlgButton
        // with state 2 simply checks it.
        if (c.style & cs::PushLike) {
            auto* b = new QPushButton(text, parent);
            b->setCheckable(true);
            b->setAutoDefault(false);
            return b;
        }
        auto* b = new QCheckBox(text, parent);
        b->setTristate(c.style & cs::ThreeState);
        return b;
    }
    case ControlKind::RadioButton: {
        auto* b = new QRadioButton(text, parent);
        // Auto-exclusion would join the radio buttons of the surface into one group, because they
        // share a parent.
        b->setAutoExclusive(false);  // groups are QButtonGroups, by template order
        return b;
    }
    case ControlKind::GroupBox:
        return new GroupBoxCtrl(stripMnemonic(text), parent);
    case ControlKind::Static: {
        auto* l = new QLabel(stripMnemonic(text), parent);
        // GetDlgItemText reads this property, so a label's text comes back with its markers
        // although the screen shows it without them.
        l->setProperty("winText", text);  // the text as the program set it, "&" included
        Qt::Alignment a = Qt::AlignTop;
        a |= (c.style & cs::Center) ? Qt::AlignHCenter : (c.style & cs::Right) ? Qt::AlignRight : Qt::AlignLeft;
        l->setAlignment(a);
        // Only left-aligned labels wrap; centered and right-aligned ones stay on one line.
        l->setWordWrap(!(c.style & (cs::Center | cs::Right)));
        if (c.style & cs::Sunken)
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The frame flags are tested in rising priority: with several set, EtchedFrame replaces
        // Sunken, and Border replaces both.
        if (c.style & cs::EtchedFrame) {
            l->setFrameStyle(QFrame::Box | QFrame::Sunken);
            l->setText({});
        }
        if (c.style & cs::Border)
            l->setFrameStyle(QFrame::Box | QFrame::Plain);
        // The label is emptied to make room for the picture of SetStaticBitmap; the "winText"
        // property keeps the template's text.
        if (c.style & cs::Bitmap) {
            l->setText({});
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        return l;
    }
    case ControlKind::Edit: {
        // A multiline edit honors only the read-only and wrapping flags here. Password, Number and
        // the alignments apply to the single-line edit below.
        if (c.style & cs::Multiline) {
            auto* e = new QPlainTextEdit(text, parent);
            e->setReadOnly(c.style & cs::ReadOnly);
            e->setLineWrapMode((c.style & cs::AutoHScroll) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
            return e;
        }
        auto* e = new QLineEdit(text, parent);
        e->setReadOnly(c.style & cs::ReadOnly);
        if (c.style & cs::Password)
            e->setEchoMode(QLineEdit::Password);
        // The pattern admits an empty field as well as digits. A validator limits what the
        // operator types; text set by the program through setText is not checked.
        if (c.style & cs::Number)
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        if (c.style & cs::Center)
            e->setAlignment(Qt::AlignHCenter);
        else if (c.style & cs::Right)
            e->setAlignment(Qt::AlignRight);
        return e;
    }
    case ControlKind::ComboBox: {
        auto* cb = new ComboBoxCtrl(parent);
        cb->setEditable(!(c.style & cs::DropDownList));
        // Without this, Enter in an editable combo would add the typed text to the list.
        cb->setInsertPolicy(QComboBox::NoInsert);
        QStringList items;
        for (const auto& i : c.items)
            items << qs(i);
        // Sorts the template's items once. Strings added later with InsertString go to the index
        // asked for, not to their sorted place.
        if (c.style & cs::Sort)
            items.sort(Qt::CaseInsensitive);
        cb->addItems(items);
        // Qt selects the first item when an empty combo is filled; a new combo should start
        // without a selection.
        cb->setCurrentIndex(-1);
        // The template height covers the drop-down list, so it is divided into text lines: 96
        // units at a base height of 16 are 192 pixels, hence 12 rows. At least 5 rows are shown,
        // and the inner max prevents a division by zero.
        cb->setMaxVisibleItems(std::max(5, DluToPixelY(c.cy, base_) / std::max(1, base_.cy)));
        return cb;
    }
    case ControlKind::ListBox: {
        auto* lb = new QListWidget(parent);
        for (const auto& i : c.items)
            lb->addItem(qs(i));
        if (c.style & cs::Sort)
            lb->sortItems();
        lb->setSelectionMode(QAbstractItemView::SingleSelection);
        return lb;
    }
    case ControlKind::ListView: {
        // A report list is a tree whose rows are all top-level items, with the expand marks
        // switched off. It starts with one untitled column until LvSetColumns is called.
        auto* tv = new QTreeWidget(parent);
        tv->setRootIsDecorated(false);
        tv->setItemsExpandable(false);
        tv->setUniformRowHeights(true);
        tv->setAllColumnsShowFocus(true);
        tv->setColumnCount(1);
        tv->setHeaderLabels({QString()});
        // A stretched last section would ignore the width set for the last column.
        tv->header()->setStretchLastSection(false);
        tv->header()->setSectionsMovable(false);
        tv->setSelectionMode((c.style & cs::SingleSel) ? QAbstractItemView::SingleSelection
                                                       : QAbstractItemView::ExtendedSelection);
        // Read again by NewRowStyle, which gives new rows their check box, and by wireControl,
        // which adds the check state to the reported states.
        tv->setProperty("lvCheckboxes", bool(c.style & cs::Checkboxes));
        return tv;
    }
    case ControlKind::Slider: {
        auto* s = new QSlider((c.style & cs::Vertical) ? Qt::Vertical : Qt::Horizontal, parent);
        s->setTickPosition((c.style & cs::NoTicks) ? QSlider::NoTicks : QSlider::TicksBelow);
        s->setRange(0, 100);
        return s;
    }
    case ControlKind::UpDown: {
        auto* ud = new UpDownControl(parent, true);
        // The cast gives null when the previous control is not a single-line edit, and
        // BuildControls then leaves both rectangles alone.
        if ((c.style & cs::AutoBuddy) && previous)
            ud->SetBuddy(qobject_cast<QLineEdit*>(previous), c.style & cs::SetBuddyInt);
        return ud;
    }
    case ControlKind::ScrollBar: {
        auto* sb = new QScrollBar((c.style & cs::Vertical) ? Qt::Vertical : Qt::Horizontal, parent);
        sb->setRange(0, 100);
        // "winPos" is the position the program has set. The scroll handlers in wireControl return
        // the bar to it, and GetScrollPos reports it.
        sb->setProperty("winPos", 0);
        return sb;
    }
    case ControlKind::Progress: {
        auto* p = new QProgressBar(parent);
        p->setTextVisible(false);
        p->setRange(0, 100);
        p->setValue(0);
        return p;
    }
    case ControlKind::DatePicker:
    case ControlKind::TimePicker:
        return detail::CreateDateTimeControl(c, parent);
    }
    // A kind without a case above still yields a widget, because BuildControls uses the result
    // without a null test.
    return new QWidget(parent);
}

// Sorts radio buttons into exclusive groups by template order. For a radio 101 flagged Group, a
// radio 102, a check box flagged Group and a radio 103, the first two form one group and 103 opens
// the next.
void ControlHost::assignRadioGroup(const ControlTemplate& c, QWidget* w) {
    const bool isRadio = c.kind == ControlKind::RadioButton && !(c.style & cs::PushLike);
    if (!isRadio) {
        // Another control ends the open group only if it carries the Group flag; without it, radio
        // buttons after it still join.
        if (c.style & cs::Group)
            openRadioGroup_ = 0;
        return;
    }
    if ((c.style & cs::Group) || openRadioGroup_ == 0) {
        // The first button's id names the group. A first button without an id of its own gets a
        // negative key instead, -1007 when 7 ids are registered, since 0 means that no group is
        // open.
        openRadioGroup_ = c.id == IDC_STATIC ? -1000 - int(order_.size()) : c.id;
        auto* g = new QButtonGroup(surface_);
        g->setExclusive(true);
        radioGroups_[openRadioGroup_] = g;
    }
    radioGroups_[openRadioGroup_]->addButton(static_cast<QAbstractButton*>(w));
    // A button with the id IDC_STATIC takes part in the exclusion but is not listed, as no caller
    // could address it.
    if (c.id != IDC_STATIC) {
        radioGroupOf_[c.id] = openRadioGroup_;
        radioMembers_[openRadioGroup_].push_back(c.id);
    }
}

// Connects each kind of control to Notify. The lambdas capture this, so the connections name
// context_ as receiver and end when the destructor deletes it.
void ControlHost::wireControl(const ControlTemplate& c, QWidget* w) {
    const int id = c.id;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // clicked comes from the operator, not from setChecked, so CheckDlgButton raises no
        // Clicked notification.
        QObject::connect(b, &QAbstractButton::clicked, context_, [this, id] { emitNotify(id, Notification::Clicked); });
    } else if (auto* cb = qobject_cast<ComboBoxCtrl*>(w)) {
        // The item number is the new index, -1 when the selection is cleared. SetCurSel and the
        // methods that change the list block this signal.
        QObject::connect(cb, &QComboBox::currentIndexChanged, context_,
                         [this, id](int i) { emitNotify(id, Notification::SelChange, i); });
        QObject::connect(cb, &QComboBox::editTextChanged, context_,
                         [this, id] { emitNotify(id, Notification::EditChange); });
        cb->droppedDown = [this, id] { emitNotify(id, Notification::DropDown); };
        cb->closedUp = [this, id] { emitNotify(id, Notification::CloseUp); };
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // textChanged also fires when the program sets a different text, so SetDlgItemText on an
        // edit reports EditChange. A handler that changes the text of its own control is entered
        // again.
        QObject::connect(e, &QLineEdit::textChanged, context_, [this, id] { emitNotify(id, Notification::EditChange); });
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
        QObject::connect(pe, &QPlainTextEdit::textChanged, context_,
                         [this, id] { emitNotify(id, Notification::EditChange); });
    } else if (auto* lb = qobject_cast<QListWidget*>(w)) {
        // The row is -1 when no current row is left.
        QObject::connect(lb, &QListWidget::currentRowChanged, context_,
                         [this, id](int row) { emitNotify(id, Notification::SelChange, row); });
        QObject::connect(lb, &QListWidget::itemDoubleClicked, context_, [this, id, lb](QListWidgetItem* it) {
            emitNotify(id, Notification::DoubleClicked, lb->row(it));
        });
    } else if (auto* tv = asTree(w)) {
        // ItemChanged carries the item's states before and after, so a
        // handler tells a check change from a selection or focus change.
        auto states = [tv](int row) {
            // Builds the Win32 state word of a row. State image 1 stands for unchecked and 2 for
            // checked, kept from bit 12 upwards: a checked and selected row gives 0x2002. Lists
            // without check boxes leave the image at 0, and a row that does not exist gives 0
            // altogether.
            UINT st = 0;
            if (QTreeWidgetItem* it = tv->topLevelItem(row)) {
                if (it->isSelected())
                    st |= LVIS_SELECTED;
                if (tv->currentItem() == it)
                    st |= LVIS_FOCUSED;
                if (tv->property("lvCheckboxes").toBool())
                    st |= INDEXTOSTATEIMAGEMASK(it->checkState(0) == Qt::Checked ? 2 : 1);
            }
            return st;
        };
        auto itemChanged = [this, id](int row, UINT oldState, UINT newState) {
            NotifyInfo n{id, Notification::ItemChanged, row, -1, 0, 0, 0, -1};
            n.uOldState = oldState;
            n.uNewState = newState;
            n.uChanged = LVIF_STATE;
            Notify(n);
        };
        QObject::connect(tv->model(), &QAbstractItemModel::dataChanged, context_,
                         [tv, states, itemChanged](const QModelIndex& tl, const QModelIndex&, const QList<int>& roles) {
                             // Text and other data changes pass through this signal too; only
                             // check marks of top-level rows go on.
                             if (!roles.contains(Qt::CheckStateRole) || tl.parent().isValid())
                                 return;
                             QTreeWidgetItem* it = tv->topLevelItem(tl.row());
                             if (!it)
                                 return;
                             // The state last reported (items start unchecked): a
                             // check set to what it was is no change.
                             constexpr int kReportedCheck = Qt::UserRole + 25;
                             const bool was = it->data(0, kReportedCheck).toBool();
                             const bool is = it->checkState(0) == Qt::Checked;
                             if (was == is)
                                 return;
                             // Stored before the notification, so a handler that sets the check
                             // again is compared with the new state. Storing it raises dataChanged
                             // once more, but without the check role, so the test at the top ends
                             // that call.
                             it->setData(0, kReportedCheck, is);
                             const UINT now = states(tl.row());
                             // Only the state image differs between the two words. Checking a
                             // selected row reports 0x1002 before and 0x2002 after.
                             const UINT before = (now & ~LVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(was ? 2 : 1);
                             itemChanged(tl.row(), before, now);
                         });
        QObject::connect(tv->selectionModel(), &QItemSelectionModel::selectionChanged, context_,
                         [states, itemChanged](const QItemSelection& selected, const QItemSelection& deselected) {
                             // The selection holds an index for each cell, so counting column 0
                             // alone yields one entry per row.
                             QList<int> off, on;
                             for (const QModelIndex& i : deselected.indexes())
                                 if (i.column() == 0 && !off.contains(i.row()))
                                     off << i.row();
                             for (const QModelIndex& i : selected.indexes())
                                 if (i.column() == 0 && !on.contains(i.row()))
                                     on << i.row();
                             // Rows losing the selection are reported before those gaining it. The
                             // states already show the new selection, so the old word is made by
                             // turning the selected bit around.
                             for (int row : off) {
                                 const UINT now = states(row);
                                 itemChanged(row, now | LVIS_SELECTED, now);
                             }
                             for (int row : on) {
                                 const UINT now = states(row);
                                 itemChanged(row, now & ~LVIS_SELECTED, now);
                             }
                         });
        QObject::connect(tv, &QTreeWidget::currentItemChanged, context_,
                         [states, itemChanged, tv](QTreeWidgetItem* cur, QTreeWidgetItem* prev) {
                             // The previous item may have been taken out of the list; it then has
                             // no row and is not reported.
                             if (prev && tv->indexOfTopLevelItem(prev) >= 0) {
                                 const int row = tv->indexOfTopLevelItem(prev);
                                 itemChanged(row, states(row) | LVIS_FOCUSED, states(row));
                             }
                             // Null when the list has no current row any more, for which nothing
                             // is reported.
                             if (cur) {
                                 const int row = tv->indexOfTopLevelItem(cur);
                                 itemChanged(row, states(row) & ~LVIS_FOCUSED, states(row));
                             }
                         });
        QObject::connect(tv, &QTreeWidget::itemClicked, context_, [this, id, tv](QTreeWidgetItem* it, int col) {
            emitNotify(id, Notification::ItemClick, tv->indexOfTopLevelItem(it), col);
        });
        QObject::connect(tv, &QTreeWidget::itemDoubleClicked, context_, [this, id, tv](QTreeWidgetItem* it, int col) {
            emitNotify(id, Notification::ItemDblClick, tv->indexOfTopLevelItem(it), col);
        });
    } else if (auto* sb = qobject_cast<QScrollBar*>(w)) {
        // The bar stays where the program put it; the handler decides (SetScrollPos).
        QObject::connect(sb, &QAbstractSlider::actionTriggered, context_, [this, id, sb](int action) {
            // Translates Qt's slider actions into the Win32 scroll codes; an action without a
            // counterpart is not reported.
            int code = -1;
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
            case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
            case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
            case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
            case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
            case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
            case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
            default: return;
            }
            // When Qt emits this signal the slider position has moved but the value has not
            // followed yet. Putting the position back therefore cancels the move: at 20 with a
            // page step of 10, a click below the thumb reports SB_PAGEDOWN with 30 while the bar
            // stays at 20 until a handler calls SetScrollPos.
            const int proposed = sb->sliderPosition();
            sb->setSliderPosition(sb->property("winPos").toInt());
            NotifyInfo n{id, Notification::Scroll, -1, -1, proposed, 0, 0, code};
            Notify(n);
        });
        QObject::connect(sb, &QAbstractSlider::sliderReleased, context_, [this, id, sb] {
            NotifyInfo n{id, Notification::Scroll, -1, -1, sb->sliderPosition(), 0, 0, SB_THUMBPOSITION};
            sb->setSliderPosition(sb->property("winPos").toInt());
            Notify(n);
            // Filled in only after the first notification, so the closing SB_ENDSCROLL carries the
            // position the handler may just have set.
            NotifyInfo end{id, Notification::Scroll, -1, -1, sb->property("winPos").toInt(), 0, 0, SB_ENDSCROLL};
            Notify(end);
        });
    } else if (auto* s = qobject_cast<QSlider*>(w)) {
        // SetPos and SetRange block this signal, so they do not come back as a Scroll
        // notification.
        QObject::connect(s, &QSlider::valueChanged, context_,
                         [this, id](int v) { emitNotify(id, Notification::Scroll, -1, -1, v); });
    } else if (auto* ud = qobject_cast<UpDownControl*>(w)) {
        // The handler's result is handed back to the control before it moves. It starts at 0 and
        // stays 0 if no handler sets it.
        ud->beforeMove = [this, id](int pos, int delta) {
            NotifyInfo n{id, Notification::DeltaPos, -1, -1, pos, delta, 0, -1};
            Notify(n);
            return n.result;
        };
        // A move reaches the parent as a scroll, as coupled spins expect.
        ud->moved = [this, id](int pos) {
            NotifyInfo n{id, Notification::Scroll, -1, -1, pos, 0, 0, SB_THUMBPOSITION};
            Notify(n);
            NotifyInfo end{id, Notification::Scroll, -1, -1, pos, 0, 0, SB_ENDSCROLL};
            Notify(end);
        };
    }
    // Runs for every control, also those wired above, and uses the same context object so that
    // these connections end with the others.
    detail::WireExtraNotifications(*this, c, w, context_);
}

// For notifications whose answer nobody needs: the result and the handled flag are dropped.
// Callers that need the result or more fields fill a NotifyInfo themselves.
void ControlHost::emitNotify(int id, Notification code, int item, int subItem, int pos) {
    NotifyInfo n{id, code, item, subItem, pos, 0, 0, -1};
    Notify(n);
}

// One handler per id and code; registering again replaces the earlier one.
void ControlHost::OnNotify(int id, Notification code, Handler h) { handlers_[{id, code}] = std::move(h); }

void ControlHost::OnNotifyRange(int first, int last, Notification code, std::function<void(int, NotifyInfo&)> h) {
    // Range handlers add up instead of replacing each other, and where ranges overlap the one
    // registered first is called.
    rangeHandlers_.push_back({first, last, code, std::move(h)});
}

// Tells whether anything is registered for the id under any code; it does not say which
// notification is handled.
bool ControlHost::HasOwnHandler(int id) const {
    for (const auto& [key, h] : handlers_)
        if (key.first == id)
            return true;
    return std::any_of(rangeHandlers_.begin(), rangeHandlers_.end(),
                       [id](const RangeHandler& r) { return id >= r.first && id <= r.last; });
}

// Calls at most one handler and returns true when it found one; otherwise the answer of
// OnUnhandledNotify decides. The record is passed by reference, so what the handler writes into
// it, such as the result, reaches the caller.
bool ControlHost::Notify(NotifyInfo& n) {
    auto it = handlers_.find({n.id, n.code});
    if (it != handlers_.end()) {
        // Copy: a handler may replace its own entry.
        Handler h = it->second;
        h(n);
        return true;
    }
    for (const auto& r : rangeHandlers_) {
        if (r.code == n.code && n.id >= r.first && n.id <= r.last) {
            // Copied because the handler may register further ranges, which can move the vector's
            // elements while the function is running.
            auto fn = r.fn;
            fn(n.id, n);
            return true;
        }
    }
    return OnUnhandledNotify(n);
}

bool ControlHost::Notify(int id, Notification code) {
    // Neutral values throughout: no item, no column and no scroll code.
    NotifyInfo n{id, code, -1, -1, 0, 0, 0, -1};
    return Notify(n);
}

bool ControlHost::UpdateData(bool saveAndValidate) {
    // Without built controls there is nothing to exchange, which counts as a failure.
    if (!surface_)
        return false;
    // DoDataExchange names the fields and dx carries the direction and the outcome, so one list of
    // fields serves both loading and saving.
    DataExchange dx(*this, saveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

// Null for an unknown id and equally for a control whose widget has been destroyed. qobject_cast
// passes null on, so callers can cast the result without testing it first.
QWidget* ControlHost::GetDlgItem(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second.data();
}

// Makes a widget created by the program reachable by id. It is not wired, gets no focus filter and
// does not enter the order list, so ControlIds and the radio button methods do not see it.
bool ControlHost::AddRuntimeControl(int id, QWidget* w) {
    if (!w || id == IDC_STATIC)
        return false;
    auto it = controls_.find(id);
    // A template control keeps its id; an earlier run-time control gives it up.
    if (it != controls_.end() && !it->second.isNull() && it->second.data() != w &&
        std::find(order_.begin(), order_.end(), id) != order_.end())
        return false;
    // Reached for a free id, for the same widget again, for an earlier run-time control and for a
    // template control whose widget is gone.
    controls_[id] = w;
    w->setProperty("ctrlId", id);
    w->setObjectName(QStringLiteral("ctrl_%1").arg(id));
    return true;
}

// Template order, without IDC_STATIC and without controls added at run time.
std::vector<int> ControlHost::ControlIds() const { return order_; }

// What "text" means depends on the control: the content of an edit, the caption of a button, the
// title of a group box. Other widgets fall back to their window title, where GetDlgItemText finds
// it again.
void ControlHost::SetDlgItemText(int id, const std::string& text) {
    QWidget* w = GetDlgItem(id);
    const QString t = qs(text);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(t);
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
        pe->setPlainText(QString(t).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        if (cb->isEditable())
            cb->setEditText(t);
        else {
            // A drop-down list can show only its own items, so the text selects the item equal to
            // it, case included; without such an item the selection is cleared. Nothing is
            // reported.
            QSignalBlocker block(cb);
            cb->setCurrentIndex(cb->findText(t));
        }
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        // The property keeps the markers for GetDlgItemText, whichever form the label displays.
        l->setProperty("winText", t);
        // Only with a buddy does QLabel turn "&" into an underline; without one it would be
        // printed, so it is stripped.
        l->setText(l->buddy() ? t : stripMnemonic(t));
    }
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(stripMnemonic(t));
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(t);
    else if (w)
        w->setWindowTitle(t);
}

// Counterpart of SetDlgItemText. A label gives back the text as it was set, "&" included, whereas
// a group box returns its title with the markers already removed. An unknown id gives an empty
// string.
std::string ControlHost::GetDlgItemText(int id) const {
    QWidget* w = GetDlgItem(id);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return ss(e->text());
    if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
        return ss(pe->toPlainText());
    if (auto* cb = qobject_cast<QComboBox*>(w))
        return ss(cb->currentText());
    if (auto* l = qobject_cast<QLabel*>(w))
        return ss(l->property("winText").toString());
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return ss(g->title());
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return ss(b->text());
    return w ? ss(w->windowTitle()) : std::string();
}

void ControlHost::SetDlgItemInt(int id, int value, bool isSigned) {
    // Unsigned output shows the same bits as a positive number: -1 becomes "4294967295".
    SetDlgItemText(id, isSigned ? std::to_string(value) : std::to_string(unsigned(value)));
}

// The whole text must be one decimal number, with blanks allowed around it: " 42 " gives 42, while
// "42 V" and an empty field fail. On failure the result is 0, so only ok tells it from an entered
// 0.
int ControlHost::GetDlgItemInt(int id, bool* ok, bool isSigned) const {
    const std::string text = GetDlgItemText(id);
    const char* s = text.c_str();
    // strtoll would skip blanks itself, but the sign test below needs s to point at the first real
    // character.
    while (*s == ' ' || *s == '\t')
        ++s;
    char* end = nullptr;
    // The conversion sets errno on overflow but does not clear it on success, so a value left from
    // earlier would look like an error.
    errno = 0;
    const long long v = isSigned ? std::strtoll(s, &end, 10) : (long long)std::strtoull(s, &end, 10);
    // end equals s when there were no digits. strtoull accepts "-1" and wraps it to a huge number,
    // so a minus sign is refused in unsigned mode.
    bool good = end != s && errno == 0 && (!isSigned ? *s != '-' : true);
    while (good && end && (*end == ' ' || *end == '\t'))
        ++end;
    good = good && end && *end == '\0';
    // long long holds more than int: 3000000000 converts without error but does not fit the signed
    // result.
    if (good && isSigned && (v < INT32_MIN || v > INT32_MAX))
        good = false;
    if (good && !isSigned && v > (long long)UINT32_MAX)
        good = false;
    if (ok)
        *ok = good;
    // An unsigned value above INT32_MAX comes back as a negative int, 3000000000 as -1294967296;
    // the caller converts it back to unsigned.
    return good ? int(v) : 0;
}

void ControlHost::CheckDlgButton(int id, int state) {
    auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id));
    if (!b)
        return;
    if (auto* cb = qobject_cast<QCheckBox*>(b)) {
        // State 2 is the third state; any other nonzero value means checked.
        cb->setCheckState(state == 2 ? Qt::PartiallyChecked : state ? Qt::Checked : Qt::Unchecked);
        return;
    }
    auto g = radioGroupOf_.find(id);
    if (g != radioGroupOf_.end() && state == 0) {
        // An exclusive group refuses to uncheck its checked button.
        QButtonGroup* group = radioGroups_.at(g->second);
        // With exclusion lifted for a moment the button can be cleared, which may leave the group
        // without a checked button. It has to be restored, or later clicks would no longer uncheck
        // the neighbors.
        group->setExclusive(false);
        b->setChecked(false);
        group->setExclusive(true);
        return;
    }
    // Checking a radio button makes its exclusive group uncheck the one checked before.
    b->setChecked(state != 0);
}

// Returns 0, 1 or 2 with the meaning CheckDlgButton uses, and 0 for a control that is not a
// button.
int ControlHost::IsDlgButtonChecked(int id) const {
    auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id));
    if (!b)
        return 0;
    if (auto* cb = qobject_cast<QCheckBox*>(b))
        return cb->checkState() == Qt::PartiallyChecked ? 2 : cb->isChecked() ? 1 : 0;
    return b->isChecked() ? 1 : 0;
}

void ControlHost::CheckRadioButton(int first, int last, int checkId) {
    // Clears the others in the inclusive id range first, which also works for buttons that do not
    // share a group. checkId itself need not lie in the range.
    for (int id : order_)
        if (id >= first && id <= last && id != checkId)
            CheckDlgButton(id, 0);
    CheckDlgButton(checkId, 1);
}

int ControlHost::GetCheckedRadioButton(int first, int last) const {
    // The first checked button in template order wins, not the lowest id. 0 means that none is
    // checked.
    for (int id : order_)
        if (id >= first && id <= last && IsDlgButtonChecked(id))
            return id;
    return 0;
}

void ControlHost::EnableDlgItem(int id, bool enable) {
    if (QWidget* w = GetDlgItem(id))
        w->setEnabled(enable);
}

bool ControlHost::IsDlgItemEnabled(int id) const {
    QWidget* w = GetDlgItem(id);
    // Also false while a parent is disabled, since Qt passes that state down to the children.
    return w && w->isEnabled();
}

void ControlHost::ShowDlgItem(int id, bool show) {
    if (QWidget* w = GetDlgItem(id))
        w->setVisible(show);
}

bool ControlHost::IsDlgItemVisible(int id) const {
    QWidget* w = GetDlgItem(id);
    // Asks whether the control itself is hidden. isVisible would also be false for a shown control
    // as long as its window is not on the screen.
    return w && !w->isHidden();
}

void ControlHost::GotoDlgCtrl(int id) {
    if (QWidget* w = GetDlgItem(id)) {
        w->setFocus(Qt::OtherFocusReason);
        // An edit gets its content selected, so that typing replaces it.
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->selectAll();
    }
}

int ControlHost::GetFocusId() const {
    if (!surface_)
        return 0;
    QWidget* f = surface_->focusWidget();
    // The focus may be on an inner widget, such as the line edit of an editable combo, which has
    // no id. Walking up the parents finds the control around it; 0 means that no control has the
    // focus.
    for (QWidget* w = f; w && w != surface_; w = w->parentWidget()) {
        bool ok = false;
        const int id = w->property("ctrlId").toInt(&ok);
        if (ok)
            return id;
    }
    return 0;
}

void ControlHost::MoveDlgItem(int id, Rect r) {
    // The rectangle is in surface pixels; dialog units have to go through MapDialogRect first.
    if (QWidget* w = GetDlgItem(id))
        w->setGeometry(r.left, r.top, r.Width(), r.Height());
}

Rect ControlHost::GetDlgItemRect(int id) const {
    QWidget* w = GetDlgItem(id);
    if (!w)
        return {};
    const QRect g = w->geometry();
    // Right and bottom lie one past the last pixel: a control at x 10 that is 80 wide has a right
    // edge of 90, while QRect::right() would say 89.
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void ControlHost::LimitText(int id, int maxChars) {
    // Zero or a negative number restores 32767, the default of QLineEdit. For combos the limit
    // needs an edit field, so drop-down lists are left alone.
    if (auto* e = qobject_cast<QLineEdit*>(GetDlgItem(id)))
        e->setMaxLength(maxChars > 0 ? maxChars : 32767);
    else if (auto* cb = qobject_cast<QComboBox*>(GetDlgItem(id)); cb && cb->lineEdit())
        cb->lineEdit()->setMaxLength(maxChars > 0 ? maxChars : 32767);
}

void ControlHost::SetReadOnly(int id, bool readOnly) {
    if (auto* e = qobject_cast<QLineEdit*>(GetDlgItem(id)))
        e->setReadOnly(readOnly);
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(GetDlgItem(id)))
        pe->setReadOnly(readOnly);
}

// --- combo box and list box ----------------------------------------------------

int ControlHost::AddString(int id, const std::string& text) { return InsertString(id, -1, text); }

// Appends the strings in one call and returns the index of the last one, or -1 for an empty list
// or a control that holds no strings.
int ControlHost::AddStrings(int id, const std::vector<std::string>& texts) {
    if (texts.empty())
        return -1;
    QStringList items;
    items.reserve(qsizetype(texts.size()));
    for (const std::string& t : texts)
        items.push_back(qs(t));
    QWidget* w = GetDlgItem(id);
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        QSignalBlocker block(cb);
        // Filling an empty combo would make Qt select its first item; the old selection is put
        // back.
        const int keep = cb->currentIndex();
        cb->addItems(items);
        cb->setCurrentIndex(keep);
        return cb->count() - 1;
    }
    if (auto* lb = qobject_cast<QListWidget*>(w)) {
        QSignalBlocker block(lb);
        lb->addItems(items);
        return lb->count() - 1;
    }
    return -1;
}

int ControlHost::InsertString(int id, int index, const std::string& text) {
    QWidget* w = GetDlgItem(id);
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        QSignalBlocker block(cb);
        // The selection follows its item: with item 2 selected, an insertion at 1 moves the
        // selection to 3, one at 3 leaves it at 2, and no selection stays none.
        const int keep = cb->currentIndex();
        // A negative index or one past the end appends, which is how AddString works.
        const int at = index < 0 || index > cb->count() ? cb->count() : index;
        cb->insertItem(at, qs(text));
        // A new item never becomes the selection by itself.
        cb->setCurrentIndex(keep < 0 ? -1 : (at <= keep ? keep + 1 : keep));
        return at;
    }
    if (auto* lb = qobject_cast<QListWidget*>(w)) {
        QSignalBlocker block(lb);
        const int at = index < 0 || index > lb->count() ? lb->count() : index;
        lb->insertItem(at, qs(text));
        return at;
    }
    return -1;
}

bool ControlHost::DeleteString(int id, int index) {
    QWidget* w = GetDlgItem(id);
    if (auto* cb = qobject_cast<QComboBox*>(w); cb && index >= 0 && index < cb->count()) {
        QSignalBlocker block(cb);
        cb->removeItem(index);
        return true;
    }
    if (auto* lb = qobject_cast<QListWidget*>(w); lb && index >= 0 && index < lb->count()) {
        QSignalBlocker block(lb);
        // takeItem only detaches the item and passes its ownership to the caller, so it has to be
        // deleted here.
        delete lb->takeItem(index);
        return true;
    }
    return false;
}

void ControlHost::ResetContent(int id) {
    QWidget* w = GetDlgItem(id);
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        QSignalBlocker block(cb);
        cb->clear();
        // The typed text of an editable combo is cleared along with the items.
        if (cb->isEditable())
            cb->setEditText({});
    } else if (auto* lb = qobject_cast<QListWidget*>(w)) {
        QSignalBlocker block(lb);
        lb->clear();
    }
}

// Counts items for combos, list boxes and report lists alike; LvItemCount relies on the last case.
// Other controls give 0.
int ControlHost::GetCount(int id) const {
    QWidget* w = GetDlgItem(id);
    if (auto* cb = qobject_cast<QComboBox*>(w))
        return cb->count();
    if (auto* lb = qobject_cast<QListWidget*>(w))
        return lb->count();
    if (auto* tv = asTree(w))
        return tv->topLevelItemCount();
    return 0;
}

int ControlHost::GetCurSel(int id) const {
    QWidget* w = GetDlgItem(id);
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        // An editable combo whose text is not an item has no selection.
        if (cb->isEditable() && cb->currentIndex() >= 0 && cb->currentText() != cb->itemText(cb->currentIndex()))
            return -1;
        return cb->currentIndex();
    }
    if (auto* lb = qobject_cast<QListWidget*>(w)) {
        // Asks for the selection, not the current row, since in Qt a row can be current without
        // being selected.
        const auto sel = lb->selectedItems();
        return sel.isEmpty() ? -1 : lb->row(sel.first());
    }
    return -1;
}

// Selects without a SelChange notification. An index of -1 clears the selection and counts as
// success; any other index outside the list clears it too but returns false.
bool ControlHost::SetCurSel(int id, int index) {
    QWidget* w = GetDlgItem(id);
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        QSignalBlocker block(cb);
        if (index < -1 || index >= cb->count()) {
            cb->setCurrentIndex(-1);
            return false;
        }
        cb->setCurrentIndex(index);
        // Changing from -1 to -1 does nothing in Qt, so typed text would remain without this line.
        if (index == -1 && cb->isEditable())
            cb->setEditText({});
        return true;
    }
    if (auto* lb = qobject_cast<QListWidget*>(w)) {
        QSignalBlocker block(lb);
        if (index < 0 || index >= lb->count()) {
            lb->clearSelection();
            // Clearing the selection alone would leave the row current, and choosing that row
            // again later would not count as a row change.
            lb->setCurrentRow(-1);
            return index == -1;
        }
        lb->setCurrentRow(index);
        lb->item(index)->setSelected(true);
        return true;
    }
    return false;
}

std::string ControlHost::GetLBText(int id, int index) const {
    QWidget* w = GetDlgItem(id);
    if (auto* cb = qobject_cast<QComboBox*>(w); cb && index >= 0 && index < cb->count())
        return ss(cb->itemText(index));
    if (auto* lb = qobject_cast<QListWidget*>(w); lb && index >= 0 && index < lb->count())
        return ss(lb->item(index)->text());
    return {};
}

// Compares whole strings without regard to case, unlike the lookup in SetDlgItemText. The first
// match counts, and -1 means none.
int ControlHost::FindStringExact(int id, const std::string& text) const {
    QWidget* w = GetDlgItem(id);
    const QString t = qs(text);
    if (auto* cb = qobject_cast<QComboBox*>(w))
        return cb->findText(t, Qt::MatchFixedString);
    if (auto* lb = qobject_cast<QListWidget*>(w))
        for (int i = 0; i < lb->count(); ++i)
            if (lb->item(i)->text().compare(t, Qt::CaseInsensitive) == 0)
                return i;
    return -1;
}

// The value is kept in the item itself, so it moves with the item when others are inserted or
// deleted before it.
void ControlHost::SetItemData(int id, int index, std::intptr_t data) {
    QWidget* w = GetDlgItem(id);
    if (auto* cb = qobject_cast<QComboBox*>(w); cb && index >= 0 && index < cb->count())
        cb->setItemData(index, QVariant::fromValue<qlonglong>(data));
    else if (auto* lb = qobject_cast<QListWidget*>(w); lb && index >= 0 && index < lb->count())
        lb->item(index)->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(data));
}

// An item that was given no data returns 0, the same as a stored 0 or an index outside the list.
std::intptr_t ControlHost::GetItemData(int id, int index) const {
    QWidget* w = GetDlgItem(id);
    if (auto* cb = qobject_cast<QComboBox*>(w); cb && index >= 0 && index < cb->count())
        return std::intptr_t(cb->itemData(index).toLongLong());
    if (auto* lb = qobject_cast<QListWidget*>(w); lb && index >= 0 && index < lb->count())
        return std::intptr_t(lb->item(index)->data(Qt::UserRole).toLongLong());
    return 0;
}

// --- report list view --------------------------------------------------------------

void ControlHost::LvSetColumns(int id, const std::vector<ListColumn>& columns) {
    auto* tv = asTree(GetDlgItem(id));
    if (!tv)
        return;
    QStringList heads;
    for (const auto& c : columns)
        heads << qs(c.heading);
    // Rows already in the list keep their alignment, because it is applied when a row is made.
    // Columns therefore have to be set before rows are inserted.
    tv->setColumnCount(int(columns.size()));
    tv->setHeaderLabels(heads);
    for (int i = 0; i < int(columns.size()); ++i) {
        tv->setColumnWidth(i, columns[i].width);
        // Alignment codes: 1 is right, 2 is centered, anything else is left.
        const Qt::Alignment a = columns[i].align == 1 ? Qt::AlignRight : columns[i].align == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
        tv->headerItem()->setTextAlignment(i, a | Qt::AlignVCenter);
        // Remembered for NewRowStyle and LvGetColumnAlign. Only the horizontal part is stored;
        // vertical centering is added where it is used.
        tv->setProperty(QStringLiteral("lvAlign%1").arg(i).toUtf8().constData(), int(a));
    }
}

int ControlHost::LvColumnCount(int id) const {
    auto* tv = asTree(GetDlgItem(id));
    return tv ? tv->columnCount() : 0;
}

// The smallest allowed width belongs to the whole header, so lowering it for one column lowers it
// for the others too. It is not raised again.
void ControlHost::LvSetColumnWidth(int id, int column, int width) {
    if (auto* tv = asTree(GetDlgItem(id))) {
        // Narrow and hidden (width 0) columns are kept as asked.
        if (width >= 0 && width < tv->header()->minimumSectionSize())
            tv->header()->setMinimumSectionSize(width);
        tv->setColumnWidth(column, width);
    }
}

namespace {

// What every new row of a report list takes from its list: the columns'
// alignments and whether rows carry a check box. Read once per insertion
// call, not once per column and row.
struct NewRowStyle {
    // One entry per column, an invalid value where LvSetColumns has set no alignment; make then
    // leaves Qt's default.
    std::vector<QVariant> align;
    bool checkable = false;

    explicit NewRowStyle(const QTreeWidget* tv) : checkable(tv->property("lvCheckboxes").toBool()) {
        const int columns = tv->columnCount();
        align.reserve(std::size_t(columns));
        for (int c = 0; c < columns; ++c)
            align.push_back(tv->property(QStringLiteral("lvAlign%1").arg(c).toUtf8().constData()));
    }

    // The item is finished before it belongs to a list, so filling it raises no signals. The
    // caller owns it until it is inserted.
    QTreeWidgetItem* make(const std::string& text) const {
        auto* item = new QTreeWidgetItem();
        item->setText(0, qs(text));
        for (std::size_t c = 0; c < align.size(); ++c)
            if (align[c].isValid())
                item->setTextAlignment(int(c), Qt::Alignment(align[c].toInt()) | Qt::AlignVCenter);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        // Qt draws a check box only for an item that has a check state, so setting it to unchecked
        // is what makes the box appear. It also agrees with the unchecked state wireControl
        // assumes for new rows.
        if (checkable) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
        }
        return item;
    }
};

}  // namespace

int ControlHost::LvInsertItem(int id, int index, const std::string& text) {
    auto* tv = asTree(GetDlgItem(id));
    if (!tv)
        return -1;
    QSignalBlocker block(tv);
    QSignalBlocker blockModel(tv->model());
    QTreeWidgetItem* item = NewRowStyle(tv).make(text);
    // As in InsertString, an index outside the list appends. The index actually used is returned.
    const int at = index < 0 || index > tv->topLevelItemCount() ? tv->topLevelItemCount() : index;
    tv->insertTopLevelItem(at, item);
    tv->viewport()->update();
    return at;
}

// Appends whole rows and returns the index of the first one: with 5 rows present, three more take
// 5 to 7 and the result is 5. An empty input or another control gives -1.
int ControlHost::LvAppendItems(int id, const std::vector<std::vector<std::string>>& rows) {
    auto* tv = asTree(GetDlgItem(id));
    if (!tv || rows.empty())
        return -1;
    QSignalBlocker block(tv);
    QSignalBlocker blockModel(tv->model());
    const NewRowStyle style(tv);
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(rows.size()));
    for (const auto& texts : rows) {
        // A row without any cell still becomes a row, with an empty first column.
        QTreeWidgetItem* item = style.make(texts.empty() ? std::string() : texts.front());
        // The other cells as LvSetItemText would set them: only existing columns.
        for (std::size_t c = 1; c < texts.size() && int(c) < tv->columnCount(); ++c)
            item->setText(int(c), qs(texts[c]));
        items.push_back(item);
    }
    const int first = tv->topLevelItemCount();
    tv->insertTopLevelItems(first, items);
    tv->viewport()->update();
    return first;
}

bool ControlHost::LvDeleteItem(int id, int index) {
    auto* tv = asTree(GetDlgItem(id));
    if (!tv || index < 0 || index >= tv->topLevelItemCount())
        return false;
    QSignalBlocker block(tv);
    // takeTopLevelItem hands the item over, so deleting it is up to this method.
    delete tv->takeTopLevelItem(index);
    return true;
}

void ControlHost::LvDeleteAllItems(int id) {
    if (auto* tv = asTree(GetDlgItem(id))) {
        QSignalBlocker block(tv);
        tv->clear();
    }
}

int ControlHost::LvItemCount(int id) const { return GetCount(id); }

void ControlHost::LvSetItemText(int id, int item, int column, const std::string& text) {
    auto* tv = asTree(GetDlgItem(id));
    if (!tv || item < 0 || item >= tv->topLevelItemCount() || column < 0 || column >= tv->columnCount())
        return;
    // Raises no ItemChanged, since the handler in wireControl only passes on changes of the check
    // state.
    tv->topLevelItem(item)->setText(column, qs(text));
}

std::string ControlHost::LvGetItemText(int id, int item, int column) const {
    auto* tv = asTree(GetDlgItem(id));
    if (!tv || item < 0 || item >= tv->topLevelItemCount() || column < 0 || column >= tv->columnCount())
        return {};
    return ss(tv->topLevelItem(item)->text(column));
}

// Signals are not blocked, so a real change reports ItemChanged just as a click by the operator
// does. Setting the state a row already has reports nothing.
void ControlHost::LvSetCheck(int id, int item, bool checked) {
    auto* tv = asTree(GetDlgItem(id));
    if (tv && item >= 0 && item < tv->topLevelItemCount())
        tv->topLevelItem(item)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

bool ControlHost::LvGetCheck(int id, int item) const {
    auto* tv = asTree(GetDlgItem(id));
    return tv && item >= 0 && item < tv->topLevelItemCount() &&
           tv->topLevelItem(item)->checkState(0) == Qt::Checked;
}

// Like LvSetCheck, this is reported as ItemChanged when the selection really changes.
void ControlHost::LvSetSelected(int id, int item, bool selected) {
    auto* tv = asTree(GetDlgItem(id));
    if (tv && item >= 0 && item < tv->topLevelItemCount())
        tv->topLevelItem(item)->setSelected(selected);
}

bool ControlHost::LvIsSelected(int id, int item) const {
    auto* tv = asTree(GetDlgItem(id));
    return tv && item >= 0 && item < tv->topLevelItemCount() && tv->topLevelItem(item)->isSelected();
}

int ControlHost::LvGetNextSelected(int id, int after) const {
    auto* tv = asTree(GetDlgItem(id));
    if (!tv)
        return -1;
    // Starts behind the given row, so a loop begins with -1 and feeds each result back in: with
    // rows 2 and 5 selected the calls give 2, 5 and then -1.
    for (int i = std::max(0, after + 1); i < tv->topLevelItemCount(); ++i)
        if (tv->topLevelItem(i)->isSelected())
            return i;
    return -1;
}

void ControlHost::LvSetFocused(int id, int item) {
    auto* tv = asTree(GetDlgItem(id));
    // NoUpdate moves the focus row only; by default Qt would change the selection along with it.
    if (tv && item >= 0 && item < tv->topLevelItemCount())
        tv->setCurrentItem(tv->topLevelItem(item), 0, QItemSelectionModel::NoUpdate);
}

// The focus row need not be selected. -1 means that the list has none.
int ControlHost::LvGetFocused(int id) const {
    auto* tv = asTree(GetDlgItem(id));
    if (!tv || !tv->currentItem())
        return -1;
    return tv->indexOfTopLevelItem(tv->currentItem());
}

int ControlHost::LvHitTest(int id, Point p, int* column) const {
    auto* tv = asTree(GetDlgItem(id));
    // Set before the tests, so the caller gets a defined column on every way out.
    if (column)
        *column = -1;
    if (!tv)
        return -1;
    // The point is in coordinates of the viewport, below the header, the same that LvGetItemRect
    // and LvGetSubItemRect return.
    const QModelIndex idx = tv->indexAt(QPoint(p.x, p.y));
    if (!idx.isValid())
        return -1;
    if (column)
        *column = idx.column();
    return idx.row();
}

Rect ControlHost::LvGetSubItemRect(int id, int item, int column) const {
    auto* tv = asTree(GetDlgItem(id));
    if (!tv || item < 0 || item >= tv->topLevelItemCount())
        return {};
    const QRect r = tv->visualItemRect(tv->topLevelItem(item));
    // The header's position already includes horizontal scrolling, so a column scrolled out to the
    // left gives a negative x. The column is not checked and must exist.
    const int x = tv->header()->sectionViewportPosition(column);
    const int w = tv->header()->sectionSize(column);
    return {x, r.top(), x + w, r.top() + r.height()};
}

void ControlHost::LvEnsureVisible(int id, int item) {
    auto* tv = asTree(GetDlgItem(id));
    if (tv && item >= 0 && item < tv->topLevelItemCount())
        tv->scrollToItem(tv->topLevelItem(item));
}

// --- slider, up-down, progress ------------------------------------------------------

void ControlHost::SetRange(int id, int lo, int hi) {
    QWidget* w = GetDlgItem(id);
    if (auto* s = qobject_cast<QSlider*>(w)) {
        // A narrower range can push the slider's value to its new end, which would otherwise be
        // reported as a scroll.
        QSignalBlocker block(s);
        s->setRange(lo, hi);
    } else if (auto* ud = qobject_cast<UpDownControl*>(w))
        ud->SetRange(lo, hi);
    else if (auto* p = qobject_cast<QProgressBar*>(w))
        p->setRange(lo, hi);
}

void ControlHost::GetRange(int id, int& lo, int& hi) const {
    QWidget* w = GetDlgItem(id);
    // Both stay 0 for a control without a range. Scroll bars are not covered here; they have
    // SetScrollRange of their own.
    lo = hi = 0;
    if (auto* s = qobject_cast<QSlider*>(w)) {
        lo = s->minimum();
        hi = s->maximum();
    } else if (auto* ud = qobject_cast<UpDownControl*>(w)) {
        lo = ud->Lower();
        hi = ud->Upper();
    } else if (auto* p = qobject_cast<QProgressBar*>(w)) {
        lo = p->minimum();
        hi = p->maximum();
    }
}

void ControlHost::SetPos(int id, int pos) {
    QWidget* w = GetDlgItem(id);
    if (auto* s = qobject_cast<QSlider*>(w)) {
        QSignalBlocker block(s);
        // The slider limits the value to its range, so SetRange has to come before SetPos. A
        // progress bar ignores a value outside its range.
        s->setValue(pos);
    } else if (auto* ud = qobject_cast<UpDownControl*>(w))
        ud->SetPos(pos);
    else if (auto* p = qobject_cast<QProgressBar*>(w))
        p->setValue(pos);
}

int ControlHost::GetPos(int id) const {
    QWidget* w = GetDlgItem(id);
    if (auto* s = qobject_cast<QSlider*>(w))
        return s->value();
    if (auto* ud = qobject_cast<UpDownControl*>(w))
        return ud->GetPos();
    if (auto* p = qobject_cast<QProgressBar*>(w))
        return p->value();
    return 0;
}

void ControlHost::SetTicFreq(int id, int freq) {
    if (auto* s = qobject_cast<QSlider*>(GetDlgItem(id)))
        s->setTickInterval(freq);
}

void ControlHost::SetPageSize(int id, int size) {
    if (auto* s = qobject_cast<QSlider*>(GetDlgItem(id)))
        s->setPageStep(size);
}

void ControlHost::SetButtonBitmap(int id, const QImage& image) {
    if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id))) {
        b->setIcon(QIcon(QPixmap::fromImage(image)));
        // Without this Qt would shrink a larger picture to the style's standard icon size.
        b->setIconSize(image.size());
    }
}

void ControlHost::SetScrollRange(int id, int lo, int hi) {
    if (auto* sb = qobject_cast<QScrollBar*>(GetDlgItem(id))) {
        QSignalBlocker block(sb);
        sb->setRange(lo, hi);
        // A new range may have moved the value. Taking it over keeps the handlers in wireControl
        // from returning the bar to a position that no longer exists.
        sb->setProperty("winPos", sb->value());
    }
}

void ControlHost::SetScrollPos(int id, int pos) {
    if (auto* sb = qobject_cast<QScrollBar*>(GetDlgItem(id))) {
        QSignalBlocker block(sb);
        sb->setValue(pos);
        // Stores what the bar accepted, not what was asked for: with a range of 0 to 100, a
        // position of 150 is kept as 100.
        sb->setProperty("winPos", sb->value());
    }
}

// Reads the program's position, not the slider's, which can differ for a moment during a drag.
int ControlHost::GetScrollPos(int id) const {
    auto* sb = qobject_cast<QScrollBar*>(GetDlgItem(id));
    return sb ? sb->property("winPos").toInt() : 0;
}

void ControlHost::SetScrollPage(int id, int page) {
    // A page of 0 would make clicks beside the thumb move nothing.
    if (auto* sb = qobject_cast<QScrollBar*>(GetDlgItem(id)))
        sb->setPageStep(std::max(1, page));
}

void ControlHost::SetStaticBitmap(int id, const QImage& image) {
    // The picture takes the place of the label's text, but GetDlgItemText still returns the text
    // last set.
    if (auto* l = qobject_cast<QLabel*>(GetDlgItem(id)))
        l->setPixmap(QPixmap::fromImage(image));
}

Rect ControlHost::LvGetItemRect(int id, int item) const {
    auto* tv = asTree(GetDlgItem(id));
    if (!tv || item < 0 || item >= tv->topLevelItemCount())
        return {};
    QRect r = tv->visualItemRect(tv->topLevelItem(item));
    // The row spans all columns, even those outside the view: columns of 400 pixels scrolled by 30
    // give a left edge of -30 and a right edge of 370.
    const int width = tv->header()->length();
    // Moving the left edge keeps the right one and so changes the width, which is why the width is
    // set afterwards.
    r.setLeft(-tv->header()->offset());
    r.setWidth(width);
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

int ControlHost::LvGetTopIndex(int id) const {
    auto* tv = asTree(GetDlgItem(id));
    if (!tv)
        return 0;
    // Probes a point just inside the corner of the viewport. An empty list has no item there and
    // gives 0.
    QTreeWidgetItem* top = tv->itemAt(2, 2);
    return top ? tv->indexOfTopLevelItem(top) : 0;
}

int ControlHost::LvGetCountPerPage(int id) const {
    auto* tv = asTree(GetDlgItem(id));
    if (!tv || tv->topLevelItemCount() == 0)
        return 0;
    // Row heights are uniform, so the first row speaks for the others. The lower limit of 1 avoids
    // a division by zero when that row has no height yet.
    const int rowHeight = std::max(1, tv->visualItemRect(tv->topLevelItem(0)).height());
    // Rounds down to full rows: 205 pixels at 20 per row are 10.
    return tv->viewport()->height() / rowHeight;
}

int ControlHost::LvGetColumnWidth(int id, int column) const {
    auto* tv = asTree(GetDlgItem(id));
    return tv && column >= 0 && column < tv->columnCount() ? tv->columnWidth(column) : 0;
}

int ControlHost::LvGetColumnAlign(int id, int column) const {
    auto* tv = asTree(GetDlgItem(id));
    if (!tv)
        return 0;
    const QVariant a = tv->property(QStringLiteral("lvAlign%1").arg(column).toUtf8().constData());
    // Turns the stored Qt flags back into the codes LvSetColumns takes; a column without a stored
    // alignment counts as left.
    const int flags = a.isValid() ? a.toInt() : int(Qt::AlignLeft);
    return (flags & Qt::AlignRight) ? 1 : (flags & Qt::AlignHCenter) ? 2 : 0;
}

void ControlHost::LvScroll(int id, int dx, int dy) {
    auto* tv = asTree(GetDlgItem(id));
    if (!tv)
        return;
    // Both amounts are in units of the scroll bars, relative to where they stand. The bars stop at
    // their ends, so going too far does no harm.
    tv->horizontalScrollBar()->setValue(tv->horizontalScrollBar()->value() + dx);
    tv->verticalScrollBar()->setValue(tv->verticalScrollBar()->value() + dy);
}

// The widget that shows the rows, whose coordinates the rectangles and LvHitTest use.
QWidget* ControlHost::LvViewport(int id) const {
    auto* tv = asTree(GetDlgItem(id));
    return tv ? tv->viewport() : nullptr;
}

// Any member's id finds the group, not just the first. The ids come in template order, and an id
// that is in no group gives an empty list.
std::vector<int> ControlHost::RadioGroup(int firstId) const {
    auto g = radioGroupOf_.find(firstId);
    if (g == radioGroupOf_.end())
        return {};
    // assignRadioGroup fills both maps together, so the key found above is present here as well.
    return radioMembers_.at(g->second);
}

}  // namespace plat::ui
