/*
 * Shows one sensor's protection table and switches for editing and writes them back on OK.
 * OnInitDialog turns each table row into texts, puts them in the list and keeps the same texts in
 * shown_. OnOK reads the cells again, and ReadRow compares them with shown_ to tell an edited cell
 * from an untouched one. The table must be filled before the dialog opens and stays as it was
 * until OnOK rewrites it.
 */
#include "mainframe/analyzer_protect_dialog.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "document/csv_text.h"
#include "platform/core/cformat.h"
#include "platform/ui/list_view_extras.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompts.h"
#include "recipes/threshold_text.h"
#include "resources/alarm_window_resources.h"

namespace {

constexpr int kList = res::IDC_PROTECT_LIST;
// The heading labels in the order of the list's columns.
constexpr int kHeadings[CDlgAnaPipeProtect::kColumns] = {1615, 1616, 1617, 1613, 1614, 1618, 1619};
// Marks a cell whose stored value must not be kept ("Reset Integral Value").
const std::string kEdited = "\x01";

// The leading integer of a text (blanks skipped); no number gives 0, a
// number beyond int the nearest int.
int parseMass(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str())
        return 0;
    // Where long is wider than int these checks do the clamping, so "3000000000" gives 2147483647;
    // where both have the same width, strtol has already clamped. Text after the digits is
    // ignored: "12abc" gives 12.
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return int(v);
}

}  // namespace

CDlgAnaPipeProtect::CDlgAnaPipeProtect(QWidget* parent, int sensor, std::function<std::string(int)> gasName)
    : plat::ui::Dialog(res::AnalyzerProtectTemplate(), parent), sensor_(sensor), gasName_(std::move(gasName)) {
    setObjectName("CDlgAnaPipeProtect");
    OnCommand(res::IDC_PROTECT_RESET, &CDlgAnaPipeProtect::OnResetIntegral);
}

// The position of a text is its list column. ReadRow and OnResetIntegral pick cells by the same
// numbers, so a new order here must be carried over to them and to kHeadings.
std::array<std::string, CDlgAnaPipeProtect::kColumns> CDlgAnaPipeProtect::RowTexts(int row, const doc::ImAiRow& r,
                                                                                    const std::string& gasName) {
    return {std::to_string(row + 1), plat::cformat("%d", r.Mass), gasName, doc::FormatValueE(r.FcWarning),
            doc::FormatValueE(r.SemWarning), doc::FormatValueE(r.OffIntegral), doc::FormatValueE(r.MeasurementIntegral)};
}

// Columns 0 and 2, the row number and the gas name, are not read back. Texts are compared because
// a formatted number may hold fewer digits than the stored value, and parsing it again could
// change a value nobody touched.
doc::ImAiRow CDlgAnaPipeProtect::ReadRow(const doc::ImAiRow& stored, const std::array<std::string, kColumns>& cells,
                                         const std::array<std::string, kColumns>& shown) {
    doc::ImAiRow r;
    r.Mass = cells[1] == shown[1] ? stored.Mass : parseMass(cells[1]);
    r.FcWarning = recipes::StoredThreshold(stored.FcWarning, cells[3], shown[3]);
    r.SemWarning = recipes::StoredThreshold(stored.SemWarning, cells[4], shown[4]);
    r.OffIntegral = recipes::StoredThreshold(stored.OffIntegral, cells[5], shown[5]);
    r.MeasurementIntegral = recipes::StoredThreshold(stored.MeasurementIntegral, cells[6], shown[6]);
    return r;
}

bool CDlgAnaPipeProtect::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    SetWindowText(plat::cformat("Analyser Protection Function  Sensor%d", sensor_));
    std::vector<plat::ui::ListColumn> columns;
    for (int id : kHeadings)
        columns.push_back({"", GetDlgItemRect(id).Width(), 2});
    LvSetColumns(kList, columns);
    if (auto* tree = qobject_cast<QTreeWidget*>(GetDlgItem(kList)))
        tree->setHeaderHidden(true);
    for (int k = 0; k < kRows; ++k) {
        const doc::ImAiRow& r = m_ProtectionTable[std::size_t(k)];
        // A mass outside the gas table has no name.
        const std::string name = r.Mass >= 0 && r.Mass <= 400 && gasName_ ? gasName_(r.Mass) : std::string();
        shown_[std::size_t(k)] = RowTexts(k, r, name);
        const int item = LvInsertItem(kList, -1, shown_[std::size_t(k)][0]);
        for (int c = 1; c < kColumns; ++c)
            LvSetItemText(kList, item, c, shown_[std::size_t(k)][std::size_t(c)]);
    }
    // The list as wide as its columns, plus 5 pixels.
    int width = 0;
    for (int c = 0; c < kColumns; ++c)
        width += LvGetColumnWidth(kList, c);
    if (QWidget* list = GetDlgItem(kList)) {
        const plat::ui::Rect r = GetDlgItemRect(kList);
        // The outer width includes the frame, which the columns cannot use, so it is added:
        // columns of 400 pixels with a frame of 2 give 407.
        const int frame = list->width() - list->contentsRect().width();
        MoveDlgItem(kList, {r.left, r.top, r.left + width + frame + 5, r.bottom});
    }
    m_listProtect.Attach(*this, kList);
    m_listProtect.m_nMode = 1;
    // Cleared whatever the opener put in, so this switch has to be ticked anew at each opening. It
    // must come before UpdateData, which copies the members to the check boxes.
    m_bOtherSensors = 0;
    UpdateData(false);
    return true;
}

void CDlgAnaPipeProtect::DoDataExchange(plat::ui::DataExchange& dx) {
    plat::ui::DDX_Check(&dx, res::IDC_PROTECT_SCAN, m_bScanMode);
    plat::ui::DDX_Check(&dx, res::IDC_PROTECT_TREND, m_bTrendMode);
    plat::ui::DDX_Check(&dx, res::IDC_PROTECT_WARNING, m_bWarningEffective);
    plat::ui::DDX_Check(&dx, res::IDC_PROTECT_OFF, m_bOffEffective);
    plat::ui::DDX_Check(&dx, res::IDC_PROTECT_OTHERS, m_bOtherSensors);
}

std::string CDlgAnaPipeProtect::CellText(int row, int column) const { return LvGetItemText(kList, row, column); }

// Changes only the list and shown_; the table follows in OnOK. A number typed into the cell after
// the reset still counts, since it differs from the mark too.
void CDlgAnaPipeProtect::OnResetIntegral() {
    if (plat::ui::MessageBox("Reset the measurement integral value?", "リセット確認",
                             plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) != plat::ui::IDYES)
        return;
    for (int k = 0; k < kRows; ++k) {
        LvSetItemText(kList, k, 6, doc::FormatValueE(0.0f));
        // A reset is an edit: OK stores 0 even where 0 was shown already.
        shown_[std::size_t(k)][6] = kEdited;
    }
}

void CDlgAnaPipeProtect::OnOK() {
    // An open editor ends first, so its text is among the cells.
    if (plat::ui::InPlaceEdit* edit = m_listProtect.Editor())
        edit->EndEdit();
    // A failed exchange leaves the dialog open with the table unchanged, so the rows are read only
    // after it.
    if (!UpdateData(true))
        return;
    for (int k = 0; k < kRows; ++k) {
        std::array<std::string, kColumns> cells;
        for (int c = 0; c < kColumns; ++c)
            cells[std::size_t(c)] = CellText(k, c);
        m_ProtectionTable[std::size_t(k)] =
            ReadRow(m_ProtectionTable[std::size_t(k)], cells, shown_[std::size_t(k)]);
    }
    EndDialog(plat::ui::IDOK);
}
