#pragma once
// A report list whose cells are edited in place: a click on a cell opens a
// one-line editor exactly over it; ending the edit writes the text into the
// cell and checks it, and a refused text reopens the editor with a beep.
// Mode 0 (gas names) takes 1 to 7 printable ASCII characters in the column
// right of a click on column 0; mode 1 (analyser protection) takes up to 16
// and edits only columns 1, 3, 4 and 5.
//
//   m_List.Attach(*this, 1000);   // in OnInitDialog, before the first click
//   m_List.m_nMode = 1;
#include <QObject>
#include <QPointer>
#include <set>
#include <string>

#include "platform/ui/ui_types.h"

namespace plat::ui {
class ControlHost;
class InPlaceEdit;
}  // namespace plat::ui

class CMyListCtrl : public QObject {
    Q_OBJECT
public:
    CMyListCtrl() = default;
    ~CMyListCtrl() override;

    // Takes over list `id` of `host`: its clicks and its end-of-edit
    // notification. The list lives as long as the host.
    void Attach(plat::ui::ControlHost& host, int id = 1000);

    int m_nMode = 0;
    int m_nEditItem = 0;
    int m_nEditSubItem = 1;
    int m_bReediting = 0;

    // The row under `p` (viewport pixels), -1 when none; `column` gets the
    // column (both edges of a column count as inside).
    int HitTestCell(plat::ui::Point p, int* column) const;
    // Opens the editor over the cell; nullptr when the cell cannot be shown.
    plat::ui::InPlaceEdit* EditCell(int row, int column);
    // A click at `p` as the left button does it, after the list's own handling.
    void OnLButtonDown(plat::ui::Point p);
    // The open editor, nullptr when none.
    plat::ui::InPlaceEdit* Editor() const;
    // Whether an edit of `row` ended with its text taken (since the list was
    // attached or the edits were forgotten).
    bool WasEdited(int row) const { return edited_.count(row) != 0; }
    void ForgetEdits() { edited_.clear(); }

    // What the editor accepts in `mode`.
    static bool IsAcceptedText(const std::string& text, int mode);
    static int TextLimit(int mode) { return mode == 1 ? 16 : 7; }
    // The column a click on `column` edits.
    static int MapColumn(int column, int mode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // `row`: the row the editor was open on.
    void OnEndLabelEdit(const std::string& text, bool cancelled, int row);
    plat::ui::ControlHost* host_ = nullptr;
    int id_ = 1000;
    QPointer<QObject> viewport_;
    QPointer<plat::ui::InPlaceEdit> editor_;
    bool inOwnClick_ = false;
    // The cell's text before the first edit of a run of refused texts.
    std::string firstText_;
    std::set<int> edited_;
};
