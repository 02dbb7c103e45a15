#pragma once
// Access to the controls of a dialog, property page, dialog bar or form view
// by control id, and routing of control notifications to named handlers by
// (id, notification).
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/dialog_template.h"
#include "platform/ui/ui_types.h"

class QButtonGroup;
class QImage;

namespace plat::ui {

enum class Notification {
    Clicked,        // button, check box, radio (BN_CLICKED)
    DoubleClicked,  // button, list box (BN_DOUBLECLICKED / LBN_DBLCLK)
    SelChange,      // combo, list box: the user changed the selection (CBN_SELCHANGE / LBN_SELCHANGE)
    EditChange,     // edit text changed (EN_CHANGE); also the edit field of a combo (CBN_EDITCHANGE)
    SetFocus,
    KillFocus,
    DropDown,       // combo list about to open
    CloseUp,        // combo list closed
    ItemChanged,    // list view item state (selection, focus, check) changed (LVN_ITEMCHANGED)
    ItemClick,      // list view / list box click on an item (NM_CLICK)
    ItemDblClick,   // list view double click (NM_DBLCLK)
    DeltaPos,       // up-down about to move; the handler may refuse (UDN_DELTAPOS)
    Scroll,         // slider or scroll bar moved (WM_HSCROLL / WM_VSCROLL to the parent)
    SelEndOk,       // combo: the user confirmed a choice, also the same item again (CBN_SELENDOK)
    ColumnClick,    // list view column heading clicked; subItem is the column (LVN_COLUMNCLICK)
    DateTimeChange, // date / time picker value changed by the user (DTN_DATETIMECHANGE)
    EndLabelEdit,   // in-place edit of a list cell ended; item, subItem, text (LVN_ENDLABELEDIT)
};

// List view item states of an ItemChanged notification (uOldState / uNewState).
inline constexpr UINT LVIS_FOCUSED = 0x1;
inline constexpr UINT LVIS_SELECTED = 0x2;
inline constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;  // check box: 0x1000 unchecked, 0x2000 checked
inline constexpr UINT LVIF_STATE = 0x8;
inline constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) { return i << 12; }

// Scroll request codes of a Scroll notification (NotifyInfo::scrollCode).
inline constexpr int SB_LINEUP = 0, SB_LINELEFT = 0;
inline constexpr int SB_LINEDOWN = 1, SB_LINERIGHT = 1;
inline constexpr int SB_PAGEUP = 2, SB_PAGELEFT = 2;
inline constexpr int SB_PAGEDOWN = 3, SB_PAGERIGHT = 3;
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;
inline constexpr int SB_TOP = 6, SB_LEFT = 6;
inline constexpr int SB_BOTTOM = 7, SB_RIGHT = 7;
inline constexpr int SB_ENDSCROLL = 8;

struct NotifyInfo {
    int id = 0;
    Notification code = Notification::Clicked;
    int item = -1;       // list item, or -1
    int subItem = -1;    // list column of a click, or -1
    int pos = 0;         // slider / up-down position
    int delta = 0;       // up-down step (+1 / -1)
    int result = 0;      // set non-zero by a DeltaPos handler to refuse the change
    int scrollCode = -1; // Scroll of a scroll bar: SB_*; -1 for a slider
    // ItemChanged of a list view: the states before and after (LVIS_*), and
    // LVIF_STATE in uChanged. A check change differs in LVIS_STATEIMAGEMASK,
    // a selection change in LVIS_SELECTED.
    UINT uOldState = 0;
    UINT uNewState = 0;
    UINT uChanged = 0;
    std::string text{};  // EndLabelEdit: the edited text
    bool cancelled = false;  // EndLabelEdit: Escape ended the edit (text is the cell's old text)
};

// A report-style list column.
struct ListColumn {
    std::string heading;
    int width = 80;        // pixels
    int align = 0;         // 0 left, 1 right, 2 centre
};

class ControlHost {
public:
    using Handler = std::function<void(NotifyInfo&)>;

    ControlHost() = default;
    virtual ~ControlHost();
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    // --- building -------------------------------------------------------
    // Builds the controls of `t` as children of `surface`; false when already built.
    bool BuildControls(const DialogTemplate& t, QWidget* surface);
    bool ControlsBuilt() const { return surface_ != nullptr; }
    QWidget* Surface() const { return surface_; }
    // A window kept for its next opening: every template control enabled and
    // shown as its template says, and no control holding the focus, as when
    // just built.
    void RestoreTemplateStates();
    Size BaseUnits() const { return base_; }
    // Dialog units of this host's font -> pixels.
    Rect MapDialogRect(Rect r) const;

    // --- handler routing -------------------------------------------------
    void OnNotify(int id, Notification code, Handler h);
    void OnNotifyRange(int first, int last, Notification code, std::function<void(int id, NotifyInfo&)> h);
    template <class T>
    void OnCommand(int id, Notification code, void (T::*fn)()) {
        T* self = static_cast<T*>(this);
        OnNotify(id, code, [self, fn](NotifyInfo&) { (self->*fn)(); });
    }
    template <class T>
    void OnCommand(int id, void (T::*fn)()) { OnCommand(id, Notification::Clicked, fn); }
    template <class T>
    void OnNotifyMember(int id, Notification code, void (T::*fn)(NotifyInfo&)) {
        T* self = static_cast<T*>(this);
        OnNotify(id, code, [self, fn](NotifyInfo& n) { (self->*fn)(n); });
    }
    template <class T>
    void OnCommandRange(int first, int last, Notification code, void (T::*fn)(int)) {
        T* self = static_cast<T*>(this);
        OnNotifyRange(first, last, code, [self, fn](int id, NotifyInfo&) { (self->*fn)(id); });
    }
    // This host has a handler of its own for a notification of control `id`.
    bool HasOwnHandler(int id) const;
    // Delivers a notification as if the control had sent it; true when handled.
    bool Notify(NotifyInfo& n);
    bool Notify(int id, Notification code);

    // --- generic access ----------------------------------------------------
    QWidget* GetDlgItem(int id) const;
    // Adds a control made at run time (an in-place editor) under `id`:
    // GetDlgItem finds it while it exists (it replaces an earlier run-time
    // control of that id). False when `id` belongs to a template control.
    bool AddRuntimeControl(int id, QWidget* w);
    std::vector<int> ControlIds() const;
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    void SetDlgItemInt(int id, int value, bool isSigned = true);
    // Parses the control's text; `ok` false when it is not an integer.
    int GetDlgItemInt(int id, bool* ok = nullptr, bool isSigned = true) const;
    void CheckDlgButton(int id, int state);  // 0 unchecked, 1 checked, 2 indeterminate
    int IsDlgButtonChecked(int id) const;
    // Checks `checkId` and unchecks the other radios in first..last.
    void CheckRadioButton(int first, int last, int checkId);
    // Id of the checked radio in first..last, 0 when none.
    int GetCheckedRadioButton(int first, int last) const;
    void EnableDlgItem(int id, bool enable = true);
    bool IsDlgItemEnabled(int id) const;
    void ShowDlgItem(int id, bool show = true);
    bool IsDlgItemVisible(int id) const;   // its own visibility flag (not its parent's)
    void GotoDlgCtrl(int id);
    int GetFocusId() const;                 // id of the control with focus, 0 when none
    void MoveDlgItem(int id, Rect pixels);
    Rect GetDlgItemRect(int id) const;      // pixels in the surface
    void LimitText(int id, int maxChars);   // edit: 0 removes the limit
    void SetReadOnly(int id, bool readOnly);

    // --- combo box and list box -------------------------------------------
    int AddString(int id, const std::string& text);  // returns the index
    // Appends many items in one insertion (one layout for a long list);
    // returns the index of the last, -1 when none was added.
    int AddStrings(int id, const std::vector<std::string>& texts);
    int InsertString(int id, int index, const std::string& text);  // -1 appends
    bool DeleteString(int id, int index);
    void ResetContent(int id);
    int GetCount(int id) const;
    int GetCurSel(int id) const;           // -1 when none
    bool SetCurSel(int id, int index);     // -1 clears; false when out of range
    std::string GetLBText(int id, int index) const;
    int FindStringExact(int id, const std::string& text) const;  // -1 when missing
    void SetItemData(int id, int index, std::intptr_t data);
    std::intptr_t GetItemData(int id, int index) const;

    // --- report list view ---------------------------------------------------
    void LvSetColumns(int id, const std::vector<ListColumn>& columns);
    int LvColumnCount(int id) const;
    void LvSetColumnWidth(int id, int column, int width);
    int LvInsertItem(int id, int index, const std::string& text);  // -1 appends
    // Appends rows at once (each the texts of its cells, from column 0), as
    // LvInsertItem and LvSetItemText one by one would; the first new index or -1.
    int LvAppendItems(int id, const std::vector<std::vector<std::string>>& rows);
    bool LvDeleteItem(int id, int index);
    void LvDeleteAllItems(int id);
    int LvItemCount(int id) const;
    void LvSetItemText(int id, int item, int column, const std::string& text);
    std::string LvGetItemText(int id, int item, int column) const;
    void LvSetCheck(int id, int item, bool checked);
    bool LvGetCheck(int id, int item) const;
    void LvSetSelected(int id, int item, bool selected);
    bool LvIsSelected(int id, int item) const;
    int LvGetNextSelected(int id, int after = -1) const;  // -1 when none
    void LvSetFocused(int id, int item);
    int LvGetFocused(int id) const;
    // Item and column under a point in the list's viewport coordinates; item -1 when none.
    int LvHitTest(int id, Point p, int* column = nullptr) const;
    Rect LvGetSubItemRect(int id, int item, int column) const;  // viewport coordinates
    void LvEnsureVisible(int id, int item);

    // --- slider, up-down, progress ------------------------------------------
    void SetRange(int id, int lo, int hi);
    void GetRange(int id, int& lo, int& hi) const;
    void SetPos(int id, int pos);
    int GetPos(int id) const;
    void SetTicFreq(int id, int freq);
    void SetPageSize(int id, int size);

    // --- scroll bars ----------------------------------------------------------
    // A scroll bar moves only when told: a Scroll handler reads scrollCode and
    // pos (the thumb position for SB_THUMBTRACK / SB_THUMBPOSITION) and calls SetScrollPos.
    void SetScrollRange(int id, int lo, int hi);
    void SetScrollPos(int id, int pos);
    int GetScrollPos(int id) const;
    void SetScrollPage(int id, int page);

    // --- bitmap buttons and pictures --------------------------------------------
    void SetButtonBitmap(int id, const QImage& image);
    void SetStaticBitmap(int id, const QImage& image);

    // --- list view geometry (in-place editing) ------------------------------------
    Rect LvGetItemRect(int id, int item) const;     // whole row, viewport coordinates
    int LvGetTopIndex(int id) const;
    int LvGetCountPerPage(int id) const;
    int LvGetColumnWidth(int id, int column) const;
    int LvGetColumnAlign(int id, int column) const;  // 0 left, 1 right, 2 centre
    void LvScroll(int id, int dx, int dy);          // pixels
    QWidget* LvViewport(int id) const;              // parent for an in-place editor

    // --- data exchange -----------------------------------------------------
    // Runs DoDataExchange in one direction; false when a check failed (the
    // message has been shown and the focus is on the control).
    bool UpdateData(bool saveAndValidate = true);
    virtual void DoDataExchange(class DataExchange& dx) {}

    // --- radio groups (used by data exchange) ---------------------------------
    // Ids of the radio group starting at `firstId` in template order.
    std::vector<int> RadioGroup(int firstId) const;

protected:
    // Called when the surface's children exist; dialogs initialise here.
    virtual void OnControlsBuilt() {}
    // A notification no handler took (dialogs end on OK / Cancel here).
    virtual bool OnUnhandledNotify(NotifyInfo& n) { return false; }

private:
    QWidget* createControl(const ControlTemplate& c, QWidget* previous);
    void wireControl(const ControlTemplate& c, QWidget* w);
    void assignRadioGroup(const ControlTemplate& c, QWidget* w);
    void emitNotify(int id, Notification code, int item = -1, int subItem = -1, int pos = 0);

    QPointer<QWidget> surface_;
    const DialogTemplate* template_ = nullptr;
    Size base_{6, 13};
    std::map<int, QPointer<QWidget>> controls_;
    std::vector<int> order_;  // ids in template order
    std::map<std::pair<int, Notification>, Handler> handlers_;
    struct RangeHandler {
        int first, last;
        Notification code;
        std::function<void(int, NotifyInfo&)> fn;
    };
    std::vector<RangeHandler> rangeHandlers_;
    std::map<int, QButtonGroup*> radioGroups_;  // first radio id -> group
    std::map<int, int> radioGroupOf_;           // radio id -> first radio id
    std::map<int, std::vector<int>> radioMembers_;  // first radio id -> ids in order
    int openRadioGroup_ = 0;                    // first id of the group being built, 0 none
    QPointer<QObject> focusFilter_;
    QObject* context_ = nullptr;  // receiver of the controls' signals; dies with this host
};

}  // namespace plat::ui
