/*
 * Lets an operator edit the cells of a list control in place. Attach hooks the list's viewport and
 * its end-of-edit notification; a left click then passes through eventFilter to OnLButtonDown,
 * which finds the cell, may redirect it to a neighbouring column and opens a box through EditCell.
 * When the box ends, OnEndLabelEdit records the row as edited, or reopens the box on the same cell
 * if the text is refused. The re-editing flag, the remembered cell and its first text carry the
 * state between these steps.
 */
#include "mainframe/my_list_ctrl.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>

#include "platform/ui/control_host.h"
#include "platform/ui/list_view_extras.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"

namespace {
using plat::ui::Point;
using plat::ui::Rect;

int editId() {
    static const int id = int(plat::ui::RegisterWindowMessage("IDC_IPEDIT"));
    return id;
}
}  // namespace

CMyListCtrl::~CMyListCtrl() {
    if (viewport_)
        viewport_->removeEventFilter(this);
    // An open box goes with the list, keeping the cell as it was.
    if (editor_ && !editor_->Ended()) {
        // Cleared first, so that a cancel notification arriving from EndEdit does not write
        // firstText_ back into the list.
        m_bReediting = 0;
        editor_->EndEdit(true);
    }
    if (editor_)
        delete editor_.data();
}

void CMyListCtrl::Attach(plat::ui::ControlHost& host, int id) {
    host_ = &host;
    id_ = id;
    if (QWidget* vp = host.LvViewport(id)) {
        viewport_ = vp;
        vp->installEventFilter(this);
    }
    // The handler stays registered with the host, so it holds a guarded pointer and skips the call
    // once this object is gone.
    QPointer<CMyListCtrl> self(this);
    host.OnNotify(id, plat::ui::Notification::EndLabelEdit, [self](plat::ui::NotifyInfo& n) {
        // Set for refused text as well; refusal is dealt with by reopening the box, not through
        // this result.
        n.result = 1;
        if (self)
            self->OnEndLabelEdit(n.text, n.cancelled, n.item);
    });
}

bool CMyListCtrl::IsAcceptedText(const std::string& text, int mode) {
    // Checks look at no more than 23 characters, as the cells never hold more.
    const std::string copy = text.substr(0, 23);
    const bool ascii = std::all_of(copy.begin(), copy.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u <= 0x7E;
    });
    // Empty text passes except in mode 0.
    return ascii && (mode != 0 || !copy.empty());
}

// Redirects a click to the column that is edited instead: column 0 leads to 1 in every mode, while
// 2 to 3 and 6 to 5 apply in mode 1 only.
int CMyListCtrl::MapColumn(int column, int mode) {
    if (column == 0)
        return 1;
    if (mode == 1 && column == 2)
        return 3;
    if (mode == 1 && column == 6)
        return 5;
    return column;
}

int CMyListCtrl::HitTestCell(Point p, int* column) const {
    if (!host_)
        return -1;
    const int top = host_->LvGetTopIndex(id_);
    // Reaches one row past the full page, so a partly visible bottom row can be hit too.
    const int last = std::min(top + host_->LvGetCountPerPage(id_), host_->LvItemCount(id_) - 1);
    const int columns = host_->LvColumnCount(id_);
    for (int row = std::max(top, 0); row <= last; ++row) {
        const Rect bounds = host_->LvGetItemRect(id_, row);
        if (p.y < bounds.top || p.y >= bounds.bottom)
            continue;
        int left = bounds.left;
        for (int c = 0; c < columns; ++c) {
            const int width = host_->LvGetColumnWidth(id_, c);
            // Both edges count, so a shared border belongs to the left column: with widths 50 and
            // 60 from 0, x = 50 gives column 0.
            if (p.x >= left && p.x <= left + width) {
                if (column)
                    *column = c;
                return row;
            }
            left += width;
        }
        return -1;  // the row, but right of its last column
    }
    return -1;
}

plat::ui::InPlaceEdit* CMyListCtrl::EditCell(int row, int column) {
    if (!host_ || row < 0 || row >= host_->LvItemCount(id_))
        return nullptr;
    host_->LvEnsureVisible(id_, row);
    Rect bounds = host_->LvGetItemRect(id_, row);
    if (bounds.bottom <= bounds.top)
        return nullptr;
    if (column < 0 || column >= host_->LvColumnCount(id_) || host_->LvGetColumnWidth(id_, column) < 5)
        return nullptr;
    QWidget* vp = host_->LvViewport(id_);
    if (!vp)
        return nullptr;
    int offset = 0;
    for (int c = 0; c < column; ++c)
        offset += host_->LvGetColumnWidth(id_, c);
    const int clientRight = vp->width();
    // A cell starting outside the viewport is scrolled by its distance from the left edge; the
    // bounds are then read again because the row has moved.
    if (bounds.left + offset < 0 || bounds.left + offset > clientRight) {
        const int dx = bounds.left + offset;
        host_->LvScroll(id_, dx, 0);
        bounds = host_->LvGetItemRect(id_, row);
        offset = 0;
        for (int c = 0; c < column; ++c)
            offset += host_->LvGetColumnWidth(id_, c);
    }
    const int left = bounds.left + offset + 4;
    // For a column 80 wide starting at 100, the box runs from 104 to 181, or to the viewport's
    // edge if that comes first.
    const int right = std::min(left + host_->LvGetColumnWidth(id_, column) - 3, clientRight);
    const QRect rect(left, bounds.top, std::max(1, right - left), bounds.bottom - bounds.top);

    plat::ui::CellEditOptions options;
    options.maxChars = TextLimit(m_nMode);
    // Copied by value, so an open box keeps the mode it was opened with.
    const int mode = m_nMode;
    options.accept = [mode](const std::string& text) {
        if (IsAcceptedText(text, mode))
            return true;
        plat::ui::Beep(750, 200);
        return false;
    };
    editor_ = new plat::ui::InPlaceEdit(*host_, id_, editId(), row, column, rect, host_->LvGetItemText(id_, row, column),
                                        options, vp);
    return editor_;
}

plat::ui::InPlaceEdit* CMyListCtrl::Editor() const {
    return editor_ && !editor_->Ended() ? editor_.data() : nullptr;
}

void CMyListCtrl::OnLButtonDown(Point p) {
    if (!host_ || m_bReediting)
        return;
    int column = 0;
    const int row = HitTestCell(p, &column);
    if (row < 0)
        return;
    column = MapColumn(column, m_nMode);
    if (!plat::ui::LvHasEditLabels(*host_, id_))
        return;
    m_nEditItem = row;
    m_nEditSubItem = column;
    // Taken only on a click, not on a reopening, so Escape after several refusals still restores
    // the text from before the first.
    firstText_ = host_->LvGetItemText(id_, row, column);
    EditCell(row, column);
}

void CMyListCtrl::OnEndLabelEdit(const std::string& text, bool cancelled, int row) {
    if (cancelled) {
        // Escape on a reopened box gives up the whole edit: the cell gets
        // back what it held before the refused text, and clicks edit again.
        if (m_bReediting) {
            host_->LvSetItemText(id_, m_nEditItem, m_nEditSubItem, firstText_);
            m_bReediting = 0;
        }
        return;
    }
    // The editor has already written the text into the cell.
    if (IsAcceptedText(text, m_nMode)) {
        m_bReediting = 0;
        edited_.insert(row);
        return;
    }
    plat::ui::Beep(750, 200);
    // While this is set, OnLButtonDown ignores clicks, so the click that ended the box cannot move
    // the edit to another cell.
    m_bReediting = 1;
    EditCell(m_nEditItem, m_nEditSubItem);
}

bool CMyListCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport_ || event->type() != QEvent::MouseButtonPress || inOwnClick_)
        return QObject::eventFilter(watched, event);
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton)
        return QObject::eventFilter(watched, event);
    // The list's own click handling (selection, focus, ending an open edit) first.
    const QPoint pos = me->position().toPoint();
    // The copy sent below comes back through this filter; the flag lets it pass to the list
    // instead of recursing.
    inOwnClick_ = true;
    QMouseEvent copy(me->type(), me->position(), me->scenePosition(), me->globalPosition(), me->button(),
                     me->buttons(), me->modifiers());
    // Handling the click may destroy the viewport, in which case no cell is opened.
    QPointer<QObject> alive(watched);
    QCoreApplication::sendEvent(watched, &copy);
    inOwnClick_ = false;
    if (alive)
        OnLButtonDown({pos.x(), pos.y()});
    // The list has already handled the copy, so the original is swallowed to keep it from acting
    // twice.
    return true;
}
