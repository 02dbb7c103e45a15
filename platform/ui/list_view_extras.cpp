/*
 * Gives tree widgets that act as report lists their own colours, grid lines, item data and a
 * one-line cell editor, all addressed by host, control id and row number. Colours live in item
 * data roles; a delegate merges them with an optional callback while painting, so setters only
 * store values or request a repaint. The delegate must be installed on a list before a callback or
 * grid lines can take effect, because those setters do nothing without it. An edit starts with
 * geometry taken from the header and row, runs in a child of the viewport, and ends once, writing
 * the cell before the host is notified.
 */
#include "platform/ui/list_view_extras.h"

#include <QFocusEvent>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

#include "platform/ui/control_host.h"
#include "platform/ui/dc.h"
#include "platform/ui/dialog_template.h"

namespace plat::ui {

namespace {

// Roles of the fixed colours; a cell's own colours use the standard roles.
constexpr int kRowText = Qt::UserRole + 20;
constexpr int kRowBack = Qt::UserRole + 21;
constexpr int kItemData = Qt::UserRole + 22;
// The row roles above are read from column 0 only, whereas these two are read from the column of
// the cell itself.
constexpr int kCellText = Qt::UserRole + 23;
constexpr int kCellBack = Qt::UserRole + 24;

// Gives null when the control is not a QTreeWidget; the callers then do nothing or return an empty
// value.
QTreeWidget* treeOf(const ControlHost& host, int id) { return qobject_cast<QTreeWidget*>(host.GetDlgItem(id)); }

// Rows are top-level items counted from 0, and an index outside the list gives null, so callers
// need no range check of their own.
QTreeWidgetItem* itemOf(const ControlHost& host, int id, int item) {
    QTreeWidget* tv = treeOf(host, id);
    return tv && item >= 0 && item < tv->topLevelItemCount() ? tv->topLevelItem(item) : nullptr;
}

// An invalid variant stands for "no colour". Black is the number 0 and stays a real colour, so
// validity has to be tested, not the value.
std::optional<COLORREF> colourOf(const QVariant& v) {
    return v.isValid() ? std::optional<COLORREF>(v.toUInt()) : std::nullopt;
}
QVariant toVariant(std::optional<COLORREF> c) { return c ? QVariant(uint(*c)) : QVariant(); }

// Text and background are resolved separately: with a row set to red text on yellow and a cell set
// to blue text only, the cell comes out blue on yellow.
CellColors fixedColours(const QModelIndex& index) {
    CellColors c;
    c.text = colourOf(index.data(kCellText));
    c.back = colourOf(index.data(kCellBack));
    const QModelIndex first = index.siblingAtColumn(0);
    if (!c.text)
        c.text = colourOf(first.data(kRowText));
    if (!c.back)
        c.back = colourOf(first.data(kRowBack));
    return c;
}

// The delegate is a child of its tree and is deleted with it, so the raw tv_ pointer cannot
// outlive the tree.
class ListViewPainter : public QStyledItemDelegate {
public:
    ListViewPainter(QTreeWidget* tv, bool grid) : QStyledItemDelegate(tv), tv_(tv), grid_(grid) {
        setObjectName(QStringLiteral("plat_list_painter"));
    }
    // The class has no Q_OBJECT macro, so qobject_cast cannot identify it and dynamic_cast is
    // used.
    static ListViewPainter* of(const QTreeWidget* tv) {
        return tv ? dynamic_cast<ListViewPainter*>(tv->itemDelegate()) : nullptr;
    }

    // The callback may answer for one colour only; whichever it leaves empty falls back to the
    // fixed cell or row colour. Painting and LvCellColorsNow both come through here, which keeps
    // their answers the same.
    CellColors coloursFor(const QModelIndex& index, bool selected) const {
        CellColors fixed = fixedColours(index);
        if (colourFn) {
            CellColors asked = colourFn(index.row(), index.column(), selected);
            if (!asked.text)
                asked.text = fixed.text;
            if (!asked.back)
                asked.back = fixed.back;
            return asked;
        }
        return fixed;
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The base class calls initStyleOption, where the colours are applied. The grid is drawn
        // afterwards, or the cell's background would cover it.
        QStyledItemDelegate::paint(p, option, index);
        if (grid_) {
            p->save();
            p->setPen(QColor(0xA0, 0xA0, 0xA0));
            const QRect r = option.rect;
            // Only the right and bottom edges are drawn, so neighbouring cells share one line
            // instead of showing a double one.
            p->drawLine(r.right(), r.top(), r.right(), r.bottom());
            p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            p->restore();
        }
    }

    bool grid() const { return grid_; }
    void setGrid(bool on) {
        grid_ = on;
        tv_->viewport()->update();
    }

    CellColorFn colourFn;

protected:
    void initStyleOption(QStyleOptionViewItem* opt, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(opt, index);
        // Read before the flag may be cleared below, so that the callback learns the true
        // selection state.
        const bool selected = opt->state & QStyle::State_Selected;
        const CellColors c = coloursFor(index, selected);
        if (c.text) {
            const QColor q = ToQColor(*c.text);
            // Both palette roles are set because a selected cell without its own background is
            // still drawn as highlighted and takes its text colour from HighlightedText.
            opt->palette.setColor(QPalette::Text, q);
            opt->palette.setColor(QPalette::HighlightedText, q);
        }
        if (c.back) {
            // A coloured cell keeps its colour when selected: the highlight would hide it.
            opt->backgroundBrush = QBrush(ToQColor(*c.back));
            opt->state &= ~QStyle::State_Selected;
        }
    }

private:
    QTreeWidget* tv_;
    bool grid_;
};

ListViewPainter* painterOf(const ControlHost& host, int id) { return ListViewPainter::of(treeOf(host, id)); }

}  // namespace

// --- colours --------------------------------------------------------------------

void LvSetRowColors(ControlHost& host, int id, int item, CellColors colors) {
    if (QTreeWidgetItem* it = itemOf(host, id, item)) {
        // Both colours are replaced together: one left empty in `colors` erases the value stored
        // earlier.
        it->setData(0, kRowText, toVariant(colors.text));
        it->setData(0, kRowBack, toVariant(colors.back));
    }
}

void LvSetCellColors(ControlHost& host, int id, int item, int column, CellColors colors) {
    QTreeWidgetItem* it = itemOf(host, id, item);
    if (!it || column < 0 || column >= it->treeWidget()->columnCount())
        return;
    it->setData(column, kCellText, toVariant(colors.text));
    it->setData(column, kCellBack, toVariant(colors.back));
}

CellColors LvGetCellColors(const ControlHost& host, int id, int item, int column) {
    QTreeWidget* tv = treeOf(host, id);
    if (!tv || item < 0 || item >= tv->topLevelItemCount())
        return {};
    // A negative column is read as column 0. A column past the last gives an invalid index, and
    // with it no colours, not even those of the row.
    return fixedColours(tv->model()->index(item, std::max(0, column)));
}

// The callback is kept in the delegate, so for a list without one it is dropped.
void LvSetColorCallback(ControlHost& host, int id, CellColorFn fn) {
    if (ListViewPainter* p = painterOf(host, id)) {
        p->colourFn = std::move(fn);
        treeOf(host, id)->viewport()->update();
    }
}

void LvRedrawItems(ControlHost& host, int id) {
    if (QTreeWidget* tv = treeOf(host, id))
        tv->viewport()->update();
}

CellColors LvCellColorsNow(const ControlHost& host, int id, int item, int column) {
    QTreeWidget* tv = treeOf(host, id);
    ListViewPainter* p = painterOf(host, id);
    if (!tv || item < 0 || item >= tv->topLevelItemCount())
        return {};
    const QModelIndex index = tv->model()->index(item, std::max(0, column));
    if (!p)
        return fixedColours(index);
    // The selection state is passed on because the callback may choose other colours for a
    // selected row.
    return p->coloursFor(index, tv->topLevelItem(item)->isSelected());
}

// --- item data ---------------------------------------------------------------------

void LvSetItemData(ControlHost& host, int id, int item, std::intptr_t data) {
    if (QTreeWidgetItem* it = itemOf(host, id, item))
        it->setData(0, kItemData, QVariant::fromValue<qlonglong>(data));
}

// A missing item also gives 0, so the result alone does not tell it from an item whose number is
// 0.
std::intptr_t LvGetItemData(const ControlHost& host, int id, int item) {
    QTreeWidgetItem* it = itemOf(host, id, item);
    return it ? std::intptr_t(it->data(0, kItemData).toLongLong()) : 0;
}

// --- styles ----------------------------------------------------------------------------

void LvShowHeader(ControlHost& host, int id, bool show) {
    if (QTreeWidget* tv = treeOf(host, id))
        tv->setHeaderHidden(!show);
}

bool LvHeaderShown(const ControlHost& host, int id) {
    QTreeWidget* tv = treeOf(host, id);
    return tv && !tv->isHeaderHidden();
}

void LvSetHeaderDragDrop(ControlHost& host, int id, bool on) {
    if (QTreeWidget* tv = treeOf(host, id))
        tv->header()->setSectionsMovable(on);
}

bool LvHasHeaderDragDrop(const ControlHost& host, int id) {
    QTreeWidget* tv = treeOf(host, id);
    return tv && tv->header()->sectionsMovable();
}

void LvSetItemImage(ControlHost& host, int id, int item, const QImage& image) {
    if (QTreeWidgetItem* it = itemOf(host, id, item))
        it->setIcon(0, image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
}

bool LvHasItemImage(const ControlHost& host, int id, int item) {
    QTreeWidgetItem* it = itemOf(host, id, item);
    return it && !it->icon(0).isNull();
}

void LvSetGridLines(ControlHost& host, int id, bool on) {
    if (ListViewPainter* p = painterOf(host, id))
        p->setGrid(on);
}

bool LvHasGridLines(const ControlHost& host, int id) {
    ListViewPainter* p = painterOf(host, id);
    return p && p->grid();
}

void LvSetEditLabels(ControlHost& host, int id, bool on) {
    // Only the setting is recorded here; LvEditCell opens an editor without looking at it.
    if (QTreeWidget* tv = treeOf(host, id))
        tv->setProperty("lvEditLabels", on);
}

bool LvHasEditLabels(const ControlHost& host, int id) {
    QTreeWidget* tv = treeOf(host, id);
    return tv && tv->property("lvEditLabels").toBool();
}

int LvApproximateViewWidth(const ControlHost& host, int id) {
    QTreeWidget* tv = treeOf(host, id);
    if (!tv)
        return 0;
    int width = 0;
    for (int c = 0; c < tv->columnCount(); ++c)
        if (!tv->isColumnHidden(c))
            width += tv->header()->sectionSize(c);
    width += 2 * tv->frameWidth();
    // Rows beyond the visible height bring a vertical scroll bar.
    const int rowHeight = tv->topLevelItemCount() > 0 ? tv->visualItemRect(tv->topLevelItem(0)).height() : 0;
    const int header = tv->isHeaderHidden() ? 0 : tv->header()->height();
    // The first row's height stands for all rows. With 10 rows of 20 pixels, a list 220 high, a
    // header of 24 and a frame of 1, 200 exceeds 194 and the scroll bar's width is added.
    if (rowHeight > 0 && tv->topLevelItemCount() * rowHeight > tv->height() - header - 2 * tv->frameWidth())
        width += tv->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tv);
    return width;
}

// --- in-place editor -----------------------------------------------------------------------

InPlaceEdit::InPlaceEdit(ControlHost& host, int listId, int editId, int item, int column, const QRect& rect,
                         const std::string& text, const CellEditOptions& options, QWidget* viewport)
    : QLineEdit(viewport), host_(host), listId_(listId), item_(item), column_(column), options_(options) {
    // Closing the editor also deletes it, so whoever holds the pointer from LvEditCell must not
    // delete it or rely on it after the edit has ended.
    setAttribute(Qt::WA_DeleteOnClose);
    host_.AddRuntimeControl(editId, this);
    if (QWidget* list = host_.GetDlgItem(listId))
        setFont(list->font());
    if (options_.maxChars > 0)
        setMaxLength(options_.maxChars);
    if (QTreeWidget* tv = treeOf(host, listId); tv && column >= 0 && column < tv->columnCount()) {
        // A heading without a horizontal alignment gives 0 here and is treated as left aligned.
        const int align = tv->headerItem()->textAlignment(column) & Qt::AlignHorizontal_Mask;
        setAlignment(Qt::Alignment(align ? align : int(Qt::AlignLeft)) | Qt::AlignVCenter);
    }
    setGeometry(rect);
    setText(QString::fromStdString(text));
    show();
    setFocus(Qt::OtherFocusReason);
    selectAll();
    if (options_.growToText)
        connect(this, &QLineEdit::textEdited, this, [this] { grow(); });
    // Scrolling the list moves the cell away: the edit ends first, keeping the text.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(viewport ? viewport->parentWidget() : nullptr))
        for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
            connect(bar, &QAbstractSlider::actionTriggered, this, [this] { EndEdit(false); });
}

// Widens the box but never narrows it, and stops at the viewport's right edge. Text of 60 pixels
// needs 69; a box 50 wide at x 200 in a viewport 260 wide has room for 60 and becomes 60.
void InPlaceEdit::grow() {
    const int needed = fontMetrics().horizontalAdvance(text()) + 5 + 2 * 2;
    if (needed <= width() || !parentWidget())
        return;
    const int room = parentWidget()->width() - x();
    // The inner max keeps the present width when the box already reaches past the edge, where
    // `room` would be smaller.
    resize(std::min(needed, std::max(room, width())), height());
}

bool InPlaceEdit::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        // Keys the editor needs before the dialog's default button, Cancel and accelerators.
        auto* ke = static_cast<QKeyEvent*>(e);
        const int k = ke->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape || k == Qt::Key_Delete ||
            (ke->modifiers() & Qt::ControlModifier)) {
            // Accepting the override makes Qt deliver the key as an ordinary key press instead of
            // triggering a shortcut.
            e->accept();
            return true;
        }
    }
    return QLineEdit::event(e);
}

void InPlaceEdit::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Escape:
        e->accept();
        EndEdit(true);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        e->accept();
        // Only Enter asks `accept`; losing the focus or scrolling ends the edit without this
        // check.
        if (options_.accept && !options_.accept(text().toStdString()))
            return;  // refused: stays open with its text
        EndEdit(false);
        return;
    }
    default:
        QLineEdit::keyPressEvent(e);
        // QLineEdit ignores keys it has no use for, and an ignored key would travel on to the
        // parent widgets.
        e->accept();  // never on to the dialog
        return;
    }
}

void InPlaceEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // A pop-up (the context menu) takes the focus only for a moment.
    if (e->reason() != Qt::PopupFocusReason)
        EndEdit(false);
}

// Every way of ending the edit comes through here, and only the first call has an effect.
void InPlaceEdit::EndEdit(bool cancelled) {
    if (ended_)
        return;
    // Set before the focus moves: setFocus on the list triggers focusOutEvent, which calls EndEdit
    // again.
    ended_ = true;
    // The handler run by Notify may destroy the editor, so members are touched after that call
    // only if this pointer is still set.
    QPointer<InPlaceEdit> self(this);
    NotifyInfo n{listId_, Notification::EndLabelEdit, item_, column_, 0, 0, 0, -1};
    n.cancelled = cancelled;
    n.text = text().toStdString();
    QWidget* list = host_.GetDlgItem(listId_);
    // The list gets the focus only if the editor still holds it; when the operator has clicked
    // another control, the focus stays there.
    if (list && hasFocus())
        list->setFocus(Qt::OtherFocusReason);
    if (!cancelled) {
        // The cell takes the text first; a handler may still change it.
        if (QTreeWidgetItem* it = itemOf(host_, listId_, item_); it && column_ < it->treeWidget()->columnCount())
            it->setText(column_, QString::fromStdString(n.text));
    }
    host_.Notify(n);
    if (self) {
        hide();
        // The close is put off to the next event loop round because this often runs inside the
        // editor's own key or focus handler. The pointer is tested again, as the editor may be
        // gone by then.
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->close();
        });
    }
}

InPlaceEdit* LvEditCell(ControlHost& host, int listId, int editId, int item, int column,
                        const CellEditOptions& options) {
    QTreeWidget* tv = treeOf(host, listId);
    if (!tv || item < 0 || item >= tv->topLevelItemCount() || column < 0 || column >= tv->columnCount())
        return nullptr;
    // A hidden column has section size 0 and is turned away here too.
    if (tv->header()->sectionSize(column) < 5)
        return nullptr;
    QTreeWidgetItem* it = tv->topLevelItem(item);
    tv->scrollToItem(it);
    QWidget* vp = tv->viewport();
    int left = tv->header()->sectionViewportPosition(column);
    if (left < 0 || left > vp->width()) {
        // Brings the column's left edge to the viewport's left: with the bar at 100 and `left` at
        // -30, the bar goes to 70. The bar limits the value to its range, so the position is read
        // again afterwards.
        tv->horizontalScrollBar()->setValue(tv->horizontalScrollBar()->value() + left);
        left = tv->header()->sectionViewportPosition(column);
    }
    // Measured after scrollToItem, since scrolling changes the row's position. A hidden row has an
    // empty rectangle and gets no editor.
    const QRect row = tv->visualItemRect(it);
    if (row.isEmpty())
        return nullptr;
    // The box is cut at the viewport's edge: a column 100 wide starting at 150 in a viewport of
    // 200 gets a box of 50, and never less than 5.
    const int right = std::min(left + tv->header()->sectionSize(column), vp->width());
    const QRect rect(left, row.top(), std::max(5, right - left), row.height());
    return new InPlaceEdit(host, listId, editId, item, column, rect, it->text(column).toStdString(), options, vp);
}

namespace detail {

void InstallListViewPainter(QWidget* list, unsigned style) {
    auto* tv = qobject_cast<QTreeWidget*>(list);
    // A second call leaves the existing delegate in place, with its callback and grid setting, and
    // ignores the new `style`.
    if (!tv || ListViewPainter::of(tv))
        return;
    // setItemDelegate does not take ownership; the tree passed as parent is what frees the
    // delegate.
    tv->setItemDelegate(new ListViewPainter(tv, style & cs::GridLines));
    tv->setProperty("lvEditLabels", bool(style & cs::EditLabels));
}

}  // namespace detail

}  // namespace plat::ui
