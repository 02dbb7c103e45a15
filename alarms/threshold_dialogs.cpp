/*
 * Edits alarm thresholds in two modal dialogs, for a single set and a Scan set, and in a five-page
 * sheet. A request is copied into the dialog or pages, edited there, and copied back when the user
 * ends with OK; otherwise it stays as it was. Clicks on level check boxes go into the working set
 * at once, while limit texts are read on a scroll or on OK, from ticked cells. The text put in an
 * edit is also kept, because StoredThreshold takes the old value, the new text and the shown text.
 */
#include "alarms/threshold_dialogs.h"

#include <QImage>
#include <algorithm>
#include <cstring>

#include "platform/ui/dc.h"
#include "platform/ui/prompts.h"
#include "platform/ui/window_hooks.h"
#include "recipes/threshold_text.h"
#include "resources/threshold_dialog_resources.h"

namespace alarms {

using plat::ui::COLORREF;
using plat::ui::DataExchange;
using plat::ui::GetBValue;
using plat::ui::GetGValue;
using plat::ui::GetRValue;
using plat::ui::MB_ICONEXCLAMATION;
using plat::ui::MB_OK;
using plat::ui::MB_TASKMODAL;
using recipes::FormatPercentText;
using recipes::FormatThresholdText;
using recipes::StoredThreshold;

namespace {

constexpr const char* kMessageCaption = "Recipe edit";
constexpr int kMaxLineChars = 20;

// A scroll button face: triangles in the button-text colour on the face colour.
QImage scrollImage(std::initializer_list<std::array<plat::ui::Point, 3>> triangles) {
    QImage img(15, 20, QImage::Format_RGB32);
    img.fill(QColor(GetRValue(plat::ui::GetSysColor(plat::ui::COLOR_BTNFACE)),
                    GetGValue(plat::ui::GetSysColor(plat::ui::COLOR_BTNFACE)),
                    GetBValue(plat::ui::GetSysColor(plat::ui::COLOR_BTNFACE))));
    plat::ui::DC dc(&img);
    const COLORREF text = plat::ui::GetSysColor(plat::ui::COLOR_BTNTEXT);
    dc.SelectPen({plat::ui::PS_SOLID, 0, text});
    dc.SelectBrush({text, false});
    for (const auto& t : triangles) dc.Polygon(t.data(), 3);
    return img;
}

// One cell's check box and edit: the box shows the enable; an editable cell
// takes clicks while its row is in use and its edit while it is on; a
// view-only cell keeps the edit of a used, enabled level readable.
void applyCellState(plat::ui::ControlHost& h, int check, int edit, bool used, bool on, bool readOnly) {
    // A row out of use still shows a stored enable as a ticked box, with box and edit disabled.
    // Storing goes by the tick and not by use, so such a cell's limit still passes through
    // StoredThreshold.
    h.CheckDlgButton(check, on ? 1 : 0);
    if (readOnly) {
        h.EnableDlgItem(check, false);
        h.EnableDlgItem(edit, used && on);
        h.SetReadOnly(edit, used && on);
    } else {
        h.EnableDlgItem(check, used);
        h.EnableDlgItem(edit, used && on);
    }
}

// A cell's check box was clicked: its edit follows the box; returns the
// box's state (0 or 1) for the cell's enable.
int followCheck(plat::ui::ControlHost& h, int check, int edit) {
    // The edit's text stays when the box is cleared, so ticking it again brings the same text back
    // into use, as long as no refill came between.
    const int state = h.IsDlgButtonChecked(check) ? 1 : 0;
    h.EnableDlgItem(edit, state != 0);
    return state;
}

// The counters of a view-only page or dialog cannot be changed.
void lockCounters(plat::ui::ControlHost& h) {
    h.SetReadOnly(res::ID_THR_JUDGMENT_COUNT, true);
    h.EnableDlgItem(res::ID_THR_KEEP_OUTPUT, false);
}

// "Judgment counts" (1..100) and "Keep output" of a page's set.
void exchangeCounters(DataExchange& dx, std::int32_t& count, std::int32_t& keep) {
    // The count is exchanged before its range test, so that on saving the test sees the number
    // just read.
    DDX_Text(&dx, res::ID_THR_JUDGMENT_COUNT, count);
    DDV_MinMaxInt(&dx, res::ID_THR_JUDGMENT_COUNT, count, 1, 100);
    DDX_Check(&dx, res::ID_THR_KEEP_OUTPUT, keep);
}

}  // namespace

// ---------------------------------------------------------------------------
// Dialogs 191 and 377

ThresholdDialogBase::ThresholdDialogBase(const plat::ui::DialogTemplate& t, QWidget* parent,
                                         ThresholdAppSettings settings)
    : plat::ui::Dialog(t, parent), settings_(settings) {
    // The handlers are tied to controls and not to alarm rows: the same five lines show different
    // rows as the dialog scrolls, so a click looks up its row when it happens.
    OnCommand(res::ID_THR_PAGE_UP, &ThresholdDialogBase::OnPageUp);
    OnCommand(res::ID_THR_ROW_UP, &ThresholdDialogBase::OnRowUp);
    OnCommand(res::ID_THR_ROW_DOWN, &ThresholdDialogBase::OnRowDown);
    OnCommand(res::ID_THR_PAGE_DOWN, &ThresholdDialogBase::OnPageDown);
    OnCommand(res::ID_THR_HOST_GATE, &ThresholdDialogBase::OnHostGateClicked);
    for (const auto& line : res::kThresholdLineIds)
        for (const auto& cell : line)
            OnNotify(cell.check, plat::ui::Notification::Clicked,
                     [this, id = cell.check](plat::ui::NotifyInfo&) { OnLevelCheckClicked(id); });
    for (const auto& ratio : res::kThresholdRatioIds)
        for (const auto& cell : ratio)
            OnNotify(cell.check, plat::ui::Notification::Clicked,
                     [this, id = cell.check](plat::ui::NotifyInfo&) { OnLevelCheckClicked(id); });
}

bool ThresholdDialogBase::OnInitDialog() {
    m_nQuantity = SafeQuantity(m_nQuantity);
    m_nFirstRow = 1;
    m_nPrevFirstRow = 1;
    const char* unit = ThresholdUnitText(m_nQuantity, settings_.pressureUnit);
    for (const auto& line : res::kThresholdLineIds)
        for (const auto& cell : line) SetDlgItemText(cell.unit, unit);
    fillLines();
    fillRatios();
    shownHostLimit_ = FormatThresholdText(m_fHostLimit);
    SetDlgItemText(res::ID_THR_HOST_LIMIT, shownHostLimit_);
    // Loads the counters and check boxes, among them the host gate, whose state the last branch
    // below reads back to enable the limit.
    UpdateData(false);
    if (!HasRatioRows()) {
        for (int id : res::kThresholdRatioBlockIds) ShowDlgItem(id, false);
        for (int id : res::kThresholdRatioLabelIds) ShowDlgItem(id, false);
        for (const auto& ratio : res::kThresholdRatioIds)
            for (const auto& cell : ratio) {
                ShowDlgItem(cell.check, false);
                ShowDlgItem(cell.edit, false);
            }
    }
    if (!HostGateOffered(settings_)) {
        ShowDlgItem(res::ID_THR_HOST_GATE, false);
        ShowDlgItem(res::ID_THR_HOST_LIMIT, false);
    }
    ShowAlarmPage();
    // ShowAlarmPage sets the state of the five scrolling lines; the ratio rows stand still, so
    // their state is set once here and then follows the clicks.
    for (int r = 0; r < 2; ++r) {
        const int row = recipes::kRatio1Row + r;
        EnableDlgItem(res::kThresholdRatioLabelIds[r], RowUsed(row));
        for (int l = 0; l < 4; ++l) {
            const auto& cell = res::kThresholdRatioIds[r][l];
            const std::int32_t* e = Enable(row, l);
            setCellState(cell.check, cell.edit, RowUsed(row), e && *e);
        }
    }
    // Viewing hides OK (id 1) and turns Cancel (id 2) into Close. The host limit becomes read-only
    // and is not disabled by the gate here, so its value can be read even with the gate off.
    if (m_bReadOnly) {
        lockCounters(*this);
        EnableDlgItem(res::ID_THR_DV_CLOSE_ONLY, false);
        ShowDlgItem(1, false);
        SetDlgItemText(2, "Close");
        EnableDlgItem(res::ID_THR_HOST_GATE, false);
        SetReadOnly(res::ID_THR_HOST_LIMIT, true);
    } else {
        EnableDlgItem(res::ID_THR_HOST_LIMIT, IsDlgButtonChecked(res::ID_THR_HOST_GATE) != 0);
    }
    // Scroll buttons.
    using P = plat::ui::Point;
    SetButtonBitmap(res::ID_THR_PAGE_UP, scrollImage({{P{7, 0}, P{2, 8}, P{12, 8}}, {P{7, 11}, P{2, 19}, P{12, 19}}}));
    SetButtonBitmap(res::ID_THR_ROW_UP, scrollImage({{P{7, 5}, P{2, 13}, P{12, 13}}}));
    SetButtonBitmap(res::ID_THR_ROW_DOWN, scrollImage({{P{7, 13}, P{2, 5}, P{12, 5}}}));
    SetButtonBitmap(res::ID_THR_PAGE_DOWN, scrollImage({{P{7, 8}, P{2, 0}, P{12, 0}}, {P{7, 19}, P{2, 11}, P{12, 11}}}));
    plat::ui::SetPaintHandler(this, [this](plat::ui::DC& dc) { PaintCaptions(dc); });
    return true;
}

void ThresholdDialogBase::PaintCaptions(plat::ui::DC& dc) const {
    plat::ui::Font f;
    f.face = "MS Sans Serif";
    f.height = 12;
    f.weight = plat::ui::FW_NORMAL;
    dc.SelectFont(f);
    dc.SetBkMode(plat::ui::TRANSPARENT);
    const COLORREF text = plat::ui::GetSysColor(plat::ui::COLOR_BTNTEXT);
    dc.SetTextColor(text);
    dc.SelectPen({plat::ui::PS_SOLID, 0, text});
    const bool step = StepScheme();
    // The four columns change meaning with the scheme: normally two downward limits (error,
    // warning) and then two upward ones (warning, error), in the step scheme four upward stages.
    // The arrows' x positions are fixed numbers that go with these texts, not measured, so other
    // wording or another font needs new ones.
    static const char* const kNormal[4] = {"Error(   )", "Warning(   )", "Warning(   )", "Error(   )"};
    static const char* const kStep[4] = {"Warning1(   )", "Warning2(   )", "Error1(   )", "Error2(   )"};
    static const int kNormalArrow[4] = {159, 277, 398, 500};
    static const int kStepArrow[4] = {183, 283, 385, 505};
    const int y = res::kThresholdCaptionY;
    for (int l = 0; l < 4; ++l) {
        dc.TextOut(res::kThresholdCaptionX[l], y, step ? kStep[l] : kNormal[l]);
        const int x = step ? kStepArrow[l] : kNormalArrow[l];
        const bool up = step || l >= 2;
        if (up) {
            dc.MoveTo(x, 42), dc.LineTo(x, 31);
            dc.MoveTo(x - 3, 37), dc.LineTo(x, 32);
            dc.MoveTo(x + 3, 37), dc.LineTo(x, 32);
        } else {
            dc.MoveTo(x, 32), dc.LineTo(x, 43);
            dc.MoveTo(x - 3, 37), dc.LineTo(x, 42);
            dc.MoveTo(x + 3, 37), dc.LineTo(x, 42);
        }
    }
}

void ThresholdDialogBase::setCellState(int check, int edit, bool used, bool enabled) {
    applyCellState(*this, check, edit, used, enabled, m_bReadOnly != 0);
}

// What goes in an edit is also kept in shownLine_ by line, not by row, so a refill must replace
// both together. A row with no limit shows an empty text.
void ThresholdDialogBase::fillLines() {
    for (int line = 0; line < 5; ++line) {
        const int row = m_nFirstRow + line;
        for (int l = 0; l < 4; ++l) {
            const float* v = Limit(row, l);
            shownLine_[std::size_t(line)][std::size_t(l)] = v ? FormatThresholdText(*v) : std::string();
            SetDlgItemText(res::kThresholdLineIds[line][l].edit, shownLine_[std::size_t(line)][std::size_t(l)]);
        }
    }
}

void ThresholdDialogBase::fillRatios() {
    // The ratio row numbers could name ordinary rows in a set without ratios: the Scan set takes
    // rows 1..300.
    if (!HasRatioRows()) return;
    for (int r = 0; r < 2; ++r)
        for (int l = 0; l < 4; ++l) {
            const float* v = Limit(recipes::kRatio1Row + r, l);
            shownRatio_[std::size_t(r)][std::size_t(l)] = v ? FormatThresholdText(*v) : std::string();
            SetDlgItemText(res::kThresholdRatioIds[r][l].edit, shownRatio_[std::size_t(r)][std::size_t(l)]);
        }
}

// Refills the ratios too, though they do not scroll. A scroll therefore stores the typed texts
// first, or the refill would put the old limits back over them.
void ThresholdDialogBase::ShowAlarmPage() {
    fillLines();
    fillRatios();
    for (int line = 0; line < 5; ++line) {
        const int row = m_nFirstRow + line;
        const bool used = RowUsed(row);
        SetDlgItemText(res::kThresholdLineLabelIds[line], LineLabel(row));
        EnableDlgItem(res::kThresholdLineLabelIds[line], used);
        for (int l = 0; l < 4; ++l) {
            const std::int32_t* e = Enable(row, l);
            setCellState(res::kThresholdLineIds[line][l].check, res::kThresholdLineIds[line][l].edit, used, e && *e);
        }
    }
}

void ThresholdDialogBase::storeCell(int row, int level, int edit, const std::string& shown) {
    if (float* v = Limit(row, level)) *v = StoredThreshold(*v, GetDlgItemText(edit), shown);
}

void ThresholdDialogBase::StoreShownCells() {
    for (int line = 0; line < 5; ++line)
        for (int l = 0; l < 4; ++l) {
            const auto& cell = res::kThresholdLineIds[line][l];
            // An unticked cell keeps its stored limit, whatever its edit still says.
            if (IsDlgButtonChecked(cell.check))
                storeCell(m_nPrevFirstRow + line, l, cell.edit, shownLine_[std::size_t(line)][std::size_t(l)]);
        }
    // Hidden ratio boxes may be ticked, so stopping here keeps their edits out of ordinary rows.
    if (!HasRatioRows()) return;
    for (int r = 0; r < 2; ++r)
        for (int l = 0; l < 4; ++l) {
            const auto& cell = res::kThresholdRatioIds[r][l];
            if (IsDlgButtonChecked(cell.check))
                storeCell(recipes::kRatio1Row + r, l, cell.edit, shownRatio_[std::size_t(r)][std::size_t(l)]);
        }
}

void ThresholdDialogBase::Scroll(int button) {
    const int next = NextFirstRow(button);
    // 1029 and 1032 of the Scan dialog refill even when the row stays.
    const bool always = !HasRatioRows() && (button == res::ID_THR_PAGE_UP || button == res::ID_THR_PAGE_DOWN);
    // With no move nothing is stored: the typed texts simply stay in their edits for the next
    // scroll or OK.
    if (next == m_nFirstRow && !always) return;
    // The order matters: remember the old first row, store the texts under it, move, then refill.
    // The new first row must not be set before the old one is saved, or the texts would land in
    // the wrong rows.
    m_nPrevFirstRow = m_nFirstRow;
    StoreShownCells();
    m_nFirstRow = next;
    ShowAlarmPage();
}

bool ThresholdDialogBase::cellOf(int id, int& row, int& level, int& edit) const {
    for (int line = 0; line < 5; ++line)
        for (int l = 0; l < 4; ++l)
            if (res::kThresholdLineIds[line][l].check == id) {
                row = m_nFirstRow + line, level = l, edit = res::kThresholdLineIds[line][l].edit;
                return true;
            }
    for (int r = 0; r < 2; ++r)
        for (int l = 0; l < 4; ++l)
            if (res::kThresholdRatioIds[r][l].check == id) {
                row = recipes::kRatio1Row + r, level = l, edit = res::kThresholdRatioIds[r][l].edit;
                return true;
            }
    return false;
}

// The enable is written at once, so a later scroll can redraw the box from the set; the limit
// waits for StoreShownCells.
void ThresholdDialogBase::OnLevelCheckClicked(int id) {
    int row = 0, level = 0, edit = 0;
    if (!cellOf(id, row, level, edit)) return;
    const int state = followCheck(*this, id, edit);
    if (std::int32_t* e = Enable(row, level)) *e = state;
}

void ThresholdDialogBase::OnHostGateClicked() {
    EnableDlgItem(res::ID_THR_HOST_LIMIT, IsDlgButtonChecked(res::ID_THR_HOST_GATE) != 0);
}

// Loading ends after the counters and check boxes, since the edits are filled by the fill methods.
// Saving goes on with the text lengths and then the set's own check, and stops before that check
// if an earlier test failed.
void ThresholdDialogBase::DoDataExchange(DataExchange& dx) {
    exchangeCounters(dx, m_nJudgmentCount, m_bKeepOutput);
    DDX_Check(&dx, res::ID_THR_DV_CLOSE_ONLY, m_bOnlyDvClose);
    DDX_Check(&dx, res::ID_THR_HOST_GATE, m_bHostGate);
    if (!dx.m_bSaveAndValidate) return;
    for (const auto& line : res::kThresholdLineIds)
        for (const auto& cell : line) DDV_MaxChars(&dx, cell.edit, GetDlgItemText(cell.edit), kMaxLineChars);
    if (dx.Failed()) return;
    // Validate tests the set and not the edits, so the texts must have been stored before; OnOK
    // does that.
    const std::string message = Validate();
    if (!message.empty()) {
        plat::ui::MessageBox(message, kMessageCaption, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
        dx.Fail(res::ID_THR_JUDGMENT_COUNT);
        return;
    }
    if (HasRatioRows())
        for (const auto& ratio : res::kThresholdRatioIds)
            for (const auto& cell : ratio) DDV_MaxChars(&dx, cell.edit, GetDlgItemText(cell.edit), kMaxLineChars);
}

// Storing comes before UpdateData because Validate looks at the set. After a failed check the
// working set already holds the typed limits, but the request does not, since it is read back
// after IDOK alone.
void ThresholdDialogBase::OnOK() {
    m_nPrevFirstRow = m_nFirstRow;
    StoreShownCells();
    m_fHostLimit = StoredThreshold(m_fHostLimit, GetDlgItemText(res::ID_THR_HOST_LIMIT), shownHostLimit_);
    // A failed check keeps the operator's texts in place.
    if (!UpdateData(true)) return;
    EndDialog(plat::ui::IDOK);
}

// --- 191 ---

CDlgPresErrSet::CDlgPresErrSet(QWidget* parent, ThresholdAppSettings settings)
    : ThresholdDialogBase(res::PresErrSetTemplate(), parent, settings) {}

bool CDlgPresErrSet::OnInitDialog() { return ThresholdDialogBase::OnInitDialog(); }

// Rows run from 1, so index 0 is not handed out, and null for anything out of range lets callers
// skip missing cells. The quantity picks which limits are edited; those of other quantities stay
// untouched.
float* CDlgPresErrSet::Limit(int row, int level) {
    if (row < 1 || row >= recipes::kAlarmRows || level < 0 || level >= 4) return nullptr;
    return &m_set.threshold[row][SafeQuantity(m_nQuantity)][level];
}
// Enables have no quantity index: one tick serves a row's level for whichever quantity is shown.
std::int32_t* CDlgPresErrSet::Enable(int row, int level) {
    if (row < 1 || row >= recipes::kAlarmRows || level < 0 || level >= 4) return nullptr;
    return &m_set.enable[row][level];
}
bool CDlgPresErrSet::RowUsed(int row) const {
    return row >= 1 && row < recipes::kAlarmRows && m_rowUsed[std::size_t(row)] != 0;
}
// Rows past 20 are not channels and get mass 0, which also keeps the index within the mass list.
std::string CDlgPresErrSet::LineLabel(int row) const {
    return ChannelLabelText(row, row >= 1 && row <= 20 ? m_mass[std::size_t(row)] : 0);
}
int CDlgPresErrSet::NextFirstRow(int button) const { return SingleSetFirstRowAfter(button, m_nFirstRow); }
std::string CDlgPresErrSet::Validate() const {
    return ValidateSingleSet(m_set, m_nQuantity, m_rowUsed, m_nMode, IsStepAlarmScheme(settings_, m_nMode));
}

// --- 377 ---

CDlgPresErrSetScan::CDlgPresErrSetScan(QWidget* parent, ThresholdAppSettings settings)
    : ThresholdDialogBase(res::PresErrSetScanTemplate(), parent, settings) {}

// Here a row is a mass number, 1..300.
float* CDlgPresErrSetScan::Limit(int row, int level) {
    if (row < 1 || row > 300 || level < 0 || level >= 4) return nullptr;
    return &m_set.threshold[row][SafeQuantity(m_nQuantity)][level];
}
std::int32_t* CDlgPresErrSetScan::Enable(int row, int level) {
    if (row < 1 || row > 300 || level < 0 || level >= 4) return nullptr;
    return &m_set.enable[row][level];
}
// A mass counts as used when it lies in the range made from the scanned masses and the type's last
// mass; a line showing another mass is disabled. Validate is given the same range, so the rows
// checked are the rows in use.
bool CDlgPresErrSetScan::RowUsed(int row) const {
    return ScanCheckedRange(m_nScanFirstMass, m_nScanLastMass, m_nTypeLastMass).contains(row);
}
std::string CDlgPresErrSetScan::LineLabel(int row) const { return ScanMassLabelText(row); }
int CDlgPresErrSetScan::NextFirstRow(int button) const {
    return ScanFirstRowAfter(button, m_nFirstRow, m_nTypeLastMass);
}
std::string CDlgPresErrSetScan::Validate() const {
    return ValidateScanSet(m_set, m_nQuantity, ScanCheckedRange(m_nScanFirstMass, m_nScanLastMass, m_nTypeLastMass));
}

// ---------------------------------------------------------------------------
// Real-time pages

RealTimeThresholdPage::RealTimeThresholdPage(const plat::ui::DialogTemplate& t, int pressureUnit)
    : plat::ui::PropertyPage(t), pressureUnit_(pressureUnit) {
    // The check box ids of one level are 20 consecutive numbers from its base, so base + r is
    // channel r + 1.
    for (int l = 0; l < 4; ++l)
        for (int r = 0; r < 20; ++r)
            OnNotify(res::kRealTimeCheckBase[l] + r, plat::ui::Notification::Clicked,
                     [this, id = res::kRealTimeCheckBase[l] + r](plat::ui::NotifyInfo&) { OnCellCheckClicked(id); });
    for (const auto& ratio : res::kRealTimeRatioIds)
        for (const auto& cell : ratio)
            OnNotify(cell.check, plat::ui::Notification::Clicked,
                     [this, id = cell.check](plat::ui::NotifyInfo&) { OnCellCheckClicked(id); });
}

CPropertyPagePresErrSet1::CPropertyPagePresErrSet1(int pressureUnit)
    : RealTimeThresholdPage(res::RealTimeIdleTemplate(), pressureUnit) {}
CPropertyPagePresErrSet2::CPropertyPagePresErrSet2(int pressureUnit)
    : RealTimeThresholdPage(res::RealTimeProcessTemplate(), pressureUnit) {}

// Works back from id to cell. Channels are found by their distance from a level's base:
// kRealTimeCheckBase[2] + 4 gives row 4, level 2, with the edit at the same distance from its own
// base. The ratios are rows 20 and 21. The row counts from 0; m_set wants it plus 1.
bool RealTimeThresholdPage::cellOf(int checkId, int& row, int& level, int& edit) const {
    for (int l = 0; l < 4; ++l) {
        const int r = checkId - res::kRealTimeCheckBase[l];
        if (r >= 0 && r < 20) {
            row = r, level = l, edit = res::kRealTimeEditBase[l] + r;
            return true;
        }
    }
    for (int q = 0; q < 2; ++q)
        for (int l = 0; l < 4; ++l)
            if (res::kRealTimeRatioIds[q][l].check == checkId) {
                row = 20 + q, level = l, edit = res::kRealTimeRatioIds[q][l].edit;
                return true;
            }
    return false;
}

// Every cell of a real-time page by its check box id: channels level by
// level, then the ratios in level order.
template <class F>
static void forEachRealTimeCell(F f) {
    // Visits 88 cells, 4 x 20 for channels and 2 x 4 for ratios, and hands f a row from 0. Filling
    // and reading back both use it, so they agree on which edit belongs to which limit.
    for (int l = 0; l < 4; ++l)
        for (int r = 0; r < 20; ++r) f(r, l, res::kRealTimeCheckBase[l] + r, res::kRealTimeEditBase[l] + r);
    for (int q = 0; q < 2; ++q)
        for (int l = 0; l < 4; ++l) f(20 + q, l, res::kRealTimeRatioIds[q][l].check, res::kRealTimeRatioIds[q][l].edit);
}

bool RealTimeThresholdPage::OnInitDialog() {
    const int q = SafeQuantity(m_nQuantity);
    const char* unit = ThresholdUnitText(q, pressureUnit_);
    for (int l = 0; l < 4; ++l)
        for (int r = 0; r < 20; ++r) SetDlgItemText(res::kRealTimeUnitBase[l] + r, unit);
    for (int r = 0; r < 20; ++r) {
        SetDlgItemText(res::kPageChannelLabelIds[r], ChannelLabelText(r + 1, m_nMass[std::size_t(r)]));
        EnableDlgItem(res::kPageChannelLabelIds[r], m_nRowUsed[std::size_t(r)] != 0);
    }
    if (m_bReadOnly) lockCounters(*this);
    forEachRealTimeCell([&](int r, int l, int check, int edit) {
        // The set's rows start at 1, while row flags and shown texts start at 0: the first ratio
        // is r = 20 here and row 21 in the set.
        const int row = r + 1;
        auto& shown = shown_[std::size_t(r)][std::size_t(l)];
        shown = FormatThresholdText(m_set.threshold[row][q][l]);
        SetDlgItemText(edit, shown);
        applyCellState(*this, check, edit, m_nRowUsed[std::size_t(r)] != 0, m_set.enable[row][l] != 0, m_bReadOnly != 0);
    });
    UpdateData(false);
    return true;
}

void RealTimeThresholdPage::DoDataExchange(DataExchange& dx) {
    exchangeCounters(dx, m_set.judgmentCount, m_set.keepOutput);
}

void RealTimeThresholdPage::OnCellCheckClicked(int id) {
    int r = 0, l = 0, edit = 0;
    if (cellOf(id, r, l, edit)) m_set.enable[r + 1][l] = followCheck(*this, id, edit);
}

// Reads ticked cells into the quantity on show; the others keep their stored limits. The text is
// cut to its first 255 characters, without the length test of the modal dialogs.
void RealTimeThresholdPage::OnOK() {
    const int q = SafeQuantity(m_nQuantity);
    forEachRealTimeCell([&](int r, int l, int check, int edit) {
        if (!IsDlgButtonChecked(check)) return;
        float& v = m_set.threshold[r + 1][q][l];
        v = StoredThreshold(v, GetDlgItemText(edit).substr(0, 255), shown_[std::size_t(r)][std::size_t(l)]);
    });
}

// ---------------------------------------------------------------------------
// End-of-step pages

EndOfStepThresholdPage::EndOfStepThresholdPage(const plat::ui::DialogTemplate& t) : plat::ui::PropertyPage(t) {
    for (const auto& row : res::kEndOfStepRowIds)
        for (int id : {row.warnCheck, row.errCheck})
            OnNotify(id, plat::ui::Notification::Clicked,
                     [this, id](plat::ui::NotifyInfo&) { OnCellCheckClicked(id); });
}

CPropertyPagePresErrSet3::CPropertyPagePresErrSet3() : EndOfStepThresholdPage(res::EndOfStepMaxTemplate()) {}
CPropertyPagePresErrSet4::CPropertyPagePresErrSet4() : EndOfStepThresholdPage(res::EndOfStepMinTemplate()) {}
CPropertyPagePresErrSet5::CPropertyPagePresErrSet5() : EndOfStepThresholdPage(res::EndOfStepAveTemplate()) {}

// Rows 0..19 are channels, 20 and 21 the ratios; slot 0 is the warning and 1 the error. The
// returns use the comma operator: the assignments run left to right and the final true is the
// result.
bool EndOfStepThresholdPage::cellOf(int checkId, int& row, int& slot, int& edit) const {
    for (int r = 0; r < 22; ++r) {
        const auto& ids = res::kEndOfStepRowIds[r];
        if (ids.warnCheck == checkId) return row = r, slot = 0, edit = ids.warnEdit, true;
        if (ids.errCheck == checkId) return row = r, slot = 1, edit = ids.errEdit, true;
    }
    return false;
}

bool EndOfStepThresholdPage::OnInitDialog() {
    const int q = SafeQuantity(m_nQuantity);
    for (int r = 0; r < 20; ++r) {
        SetDlgItemText(res::kEndOfStepRowIds[r].label, ChannelLabelText(r + 1, m_nMass[std::size_t(r)]));
        EnableDlgItem(res::kEndOfStepRowIds[r].label, m_nRowUsed[std::size_t(r)] != 0);
    }
    if (m_bReadOnly) lockCounters(*this);
    for (int r = 0; r < 22; ++r) {
        const auto& ids = res::kEndOfStepRowIds[r];
        for (int s = 0; s < 2; ++s) {
            const int edit = s == 0 ? ids.warnEdit : ids.errEdit;
            auto& shown = shown_[std::size_t(r)][std::size_t(s)];
            // These limits go through FormatPercentText, not FormatThresholdText; the shown text
            // kept for OnOK is this same string.
            shown = FormatPercentText(m_set.threshold[r + 1][q][s]);
            SetDlgItemText(edit, shown);
            applyCellState(*this, s == 0 ? ids.warnCheck : ids.errCheck, edit, m_nRowUsed[std::size_t(r)] != 0,
                           m_set.enable[r + 1][s] != 0, m_bReadOnly != 0);
        }
    }
    UpdateData(false);
    return true;
}

void EndOfStepThresholdPage::DoDataExchange(DataExchange& dx) {
    exchangeCounters(dx, m_set.judgmentCount, m_set.keepOutput);
}

void EndOfStepThresholdPage::OnCellCheckClicked(int id) {
    int r = 0, s = 0, edit = 0;
    if (cellOf(id, r, s, edit)) m_set.enable[r + 1][s] = followCheck(*this, id, edit);
}

void EndOfStepThresholdPage::OnOK() {
    const int q = SafeQuantity(m_nQuantity);
    for (int s = 0; s < 2; ++s)
        for (int r = 0; r < 22; ++r) {
            const auto& ids = res::kEndOfStepRowIds[r];
            if (!IsDlgButtonChecked(s == 0 ? ids.warnCheck : ids.errCheck)) continue;
            float& v = m_set.threshold[r + 1][q][s];
            v = StoredThreshold(v, GetDlgItemText(s == 0 ? ids.warnEdit : ids.errEdit).substr(0, 255),
                                shown_[std::size_t(r)][std::size_t(s)]);
        }
}

// ---------------------------------------------------------------------------
// Filling and reading back

void FillSingleSetDialog(const recipes::SingleSetRequest& r, CDlgPresErrSet& d) {
    d.m_nQuantity = SafeQuantity(r.quantity);
    // The request's lists count from 0 and the dialog's from 1: rowFlags[0] goes to row 1,
    // masses[19] to channel 20. The dialog's entry 0 is left alone.
    for (int row = 1; row < recipes::kAlarmRows; ++row) d.m_rowUsed[std::size_t(row)] = r.rowFlags[std::size_t(row - 1)];
    for (int ch = 1; ch <= 20; ++ch) d.m_mass[std::size_t(ch)] = r.masses[std::size_t(ch - 1)];
    d.m_nMode = r.modeIndex;
    d.m_bReadOnly = r.viewOnly ? 1 : 0;
    d.m_set = r.set;
    d.m_nJudgmentCount = r.judgmentCount;
    d.m_bKeepOutput = r.keepOutput;
    d.m_bOnlyDvClose = r.dvCloseOnly;
    d.m_bHostGate = r.hostGate;
    d.m_fHostLimit = r.hostLimit;
}

void ReadSingleSetDialog(const CDlgPresErrSet& d, recipes::SingleSetRequest& r) {
    // Just what the user can change goes back; quantity, rows, masses, mode and view-only are
    // input.
    r.set = d.m_set;
    r.judgmentCount = d.m_nJudgmentCount;
    r.keepOutput = d.m_bKeepOutput;
    r.dvCloseOnly = d.m_bOnlyDvClose;
    r.hostGate = d.m_bHostGate;
    r.hostLimit = d.m_fHostLimit;
}

void FillScanSetDialog(const recipes::ScanSetRequest& r, CDlgPresErrSetScan& d) {
    d.m_nQuantity = SafeQuantity(r.quantity);
    d.m_bReadOnly = r.viewOnly ? 1 : 0;
    d.m_set = r.set;
    d.m_nScanFirstMass = r.firstMass;
    d.m_nScanLastMass = r.lastMass;
    d.m_nTypeLastMass = r.maxMass;
    // The Scan set carries its own counters, but the dialog edits them in separate members shared
    // with the single set, so they are copied out here and back in on reading.
    d.m_nJudgmentCount = r.set.judgmentCount;
    d.m_bKeepOutput = r.set.keepOutput;
    d.m_bHostGate = r.hostGate;
    d.m_fHostLimit = r.hostLimit;
}

void ReadScanSetDialog(const CDlgPresErrSetScan& d, recipes::ScanSetRequest& r) {
    r.set = d.m_set;
    // Must follow the copy of the set, which brings along the counters as they were before
    // editing.
    r.set.judgmentCount = d.m_nJudgmentCount;
    r.set.keepOutput = d.m_bKeepOutput;
    r.hostGate = d.m_bHostGate;
    r.hostLimit = d.m_fHostLimit;
}

void FillThresholdPage(const recipes::ConditionSetsRequest& r, ThresholdPageValues& page) {
    page.m_nQuantity = SafeQuantity(r.quantity);
    // Pages keep the request's counting from 0, unlike the modal dialogs, so the lists are copied
    // whole.
    page.m_nRowUsed = r.rowFlags;
    page.m_nMass = r.masses;
    page.m_bReadOnly = r.viewOnly ? 1 : 0;
}

bool ThresholdDialogs::RunSingleSet(recipes::SingleSetRequest& r) {
    CDlgPresErrSet d(r.parent, current());
    FillSingleSetDialog(r, d);
    // On anything but OK the request is left as it was, so the caller can go on using it.
    if (d.DoModal() != plat::ui::IDOK) return false;
    ReadSingleSetDialog(d, r);
    return true;
}

bool ThresholdDialogs::RunScanSet(recipes::ScanSetRequest& r) {
    CDlgPresErrSetScan d(r.parent, current());
    FillScanSetDialog(r, d);
    if (d.DoModal() != plat::ui::IDOK) return false;
    ReadScanSetDialog(d, r);
    return true;
}

bool ThresholdDialogs::RunConditionSets(recipes::ConditionSetsRequest& r) {
    const int unit = current().pressureUnit;
    CPropertySheetPresErrSet sheet("Error & Warning Output Setting", r.parent, 0);
    CPropertyPagePresErrSet1 idle(unit);
    CPropertyPagePresErrSet2 process(unit);
    CPropertyPagePresErrSet3 max;
    CPropertyPagePresErrSet4 min;
    CPropertyPagePresErrSet5 ave;
    ThresholdPageValues* values[5] = {&idle, &process, &max, &min, &ave};
    for (ThresholdPageValues* v : values) FillThresholdPage(r, *v);
    // The sets must be in place before DoModal(), because the pages fill their cells from them
    // while initialising.
    idle.m_set = r.idle;
    process.m_set = r.process;
    max.m_set = r.max;
    min.m_set = r.min;
    ave.m_set = r.ave;
    // Pages are added by address, so they must outlive DoModal(); as locals of this function they
    // do.
    sheet.AddPage(&idle);
    sheet.AddPage(&process);
    sheet.AddPage(&max);
    sheet.AddPage(&min);
    sheet.AddPage(&ave);
    if (sheet.DoModal() != plat::ui::IDOK) return false;
    // The five sets go back together, so a cancelled sheet changes none of them.
    r.idle = idle.m_set;
    r.process = process.m_set;
    r.max = max.m_set;
    r.min = min.m_set;
    r.ave = ave.m_set;
    return true;
}

}  // namespace alarms
