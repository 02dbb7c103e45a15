#pragma once
// Report list views beyond texts and checks: cell and row colours (set, or
// asked for at draw time), item data, styles changed at run time (heading
// row, grid lines, in-place editing), the width the columns need, and a
// one-line editor placed over a cell.
//
//   LvSetColorCallback(*this, IDC_LEGEND, [this](int item, int col, bool selected) {
//       return col == 1 ? CellColors{swatch, swatch} : CellColors{};
//   });
//   auto* e = LvEditCell(*this, IDC_LIST, RegisterWindowMessage("IDC_IPEDIT"), row, 1, {.maxChars = 7});
//   OnNotify(IDC_LIST, Notification::EndLabelEdit, [this](NotifyInfo& n) { ... n.text ... });
#include <QLineEdit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/ui_types.h"

class QImage;

namespace plat::ui {

class ControlHost;

struct CellColors {
    std::optional<COLORREF> text;
    std::optional<COLORREF> back;
};
// Asked for every cell as it is drawn; `selected` tells whether the row is
// selected. A cell given a background is drawn in it even when selected (the
// selection highlight does not cover it).
using CellColorFn = std::function<CellColors(int item, int column, bool selected)>;

// Fixed colours of a whole row or of one cell (a cell's own colours win).
void LvSetRowColors(ControlHost& host, int id, int item, CellColors colors);
void LvSetCellColors(ControlHost& host, int id, int item, int column, CellColors colors);
CellColors LvGetCellColors(const ControlHost& host, int id, int item, int column);  // as drawn, without the callback
// Colours decided at draw time (replaces the previous callback; null removes it).
void LvSetColorCallback(ControlHost& host, int id, CellColorFn fn);
// Colours the cell would be drawn in now (callback first, then fixed colours).
CellColors LvCellColorsNow(const ControlHost& host, int id, int item, int column);
// Repaints the list's rows: what its colour callback reads has changed.
void LvRedrawItems(ControlHost& host, int id);

// A number kept with each item (0 for new items).
void LvSetItemData(ControlHost& host, int id, int item, std::intptr_t data);
std::intptr_t LvGetItemData(const ControlHost& host, int id, int item);

// Styles that may change after the list was built.
void LvShowHeader(ControlHost& host, int id, bool show);
bool LvHeaderShown(const ControlHost& host, int id);
void LvSetGridLines(ControlHost& host, int id, bool on);
bool LvHasGridLines(const ControlHost& host, int id);
void LvSetEditLabels(ControlHost& host, int id, bool on);
bool LvHasEditLabels(const ControlHost& host, int id);
// Header drag and drop: the operator may drag a column heading to another
// place. Column numbers stay the ones given at insertion (widths, texts).
void LvSetHeaderDragDrop(ControlHost& host, int id, bool on);
bool LvHasHeaderDragDrop(const ControlHost& host, int id);
// Small picture at the left of an item's first column (a null image removes
// it), as an image list's icon of that item.
void LvSetItemImage(ControlHost& host, int id, int item, const QImage& image);
bool LvHasItemImage(const ControlHost& host, int id, int item);

// Width in pixels the list needs to show all its columns (with its frame and
// a vertical scroll bar when the rows do not fit).
int LvApproximateViewWidth(const ControlHost& host, int id);

// A one-line editor with its own control id, made at run time over a cell.
// Enter, Escape, Delete and every Ctrl key go to the editor before the
// dialog's buttons and accelerators see them.
// - Enter: `accept` (when set) checks the text; refused: the editor stays open
//   with its text (the caller beeps); accepted: the edit ends.
// - Escape: the edit ends cancelled, the cell keeps its text.
// - Losing the focus or scrolling the list with its scroll bars ends the edit.
// The end sends EndLabelEdit for the list (item, subItem = column, text,
// cancelled) to the host, then the editor closes and deletes itself.
struct CellEditOptions {
    int maxChars = 0;                                  // 0: no limit
    std::function<bool(const std::string&)> accept{};  // Enter's check
    bool growToText = true;                            // widen to the text as it is typed
};

class InPlaceEdit : public QLineEdit {
    Q_OBJECT
public:
    InPlaceEdit(ControlHost& host, int listId, int editId, int item, int column, const QRect& rect,
                const std::string& text, const CellEditOptions& options, QWidget* viewport);
    int ListId() const { return listId_; }
    int Item() const { return item_; }
    int Column() const { return column_; }
    bool Ended() const { return ended_; }
    // Ends the edit now (as losing the focus does).
    void EndEdit(bool cancelled = false);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void grow();
    ControlHost& host_;
    int listId_, item_, column_;
    CellEditOptions options_;
    bool ended_ = false;
};

// Opens an editor over cell (item, column) of list `listId` with the cell's
// text: the row is scrolled into view, the list scrolled sideways when the
// cell is outside; nullptr when the cell does not exist or its column is
// narrower than 5 pixels. The editor takes the focus with all text selected.
InPlaceEdit* LvEditCell(ControlHost& host, int listId, int editId, int item, int column,
                        const CellEditOptions& options = {});

namespace detail {
// Draws list cells with their colours and grid lines (installed by the builder).
void InstallListViewPainter(QWidget* list, unsigned style);
}

}  // namespace plat::ui
