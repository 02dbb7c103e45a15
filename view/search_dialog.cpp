// Search dialog (see search_dialog.h).
#include "view/search_dialog.h"

#include <algorithm>
#include <cstring>

#include "document/varnix_doc.h"

namespace view {
namespace {

// A fixed-size text field read within its bytes.
std::string FieldText(const char* p, std::size_t size) { return std::string(p, strnlen(p, size)); }

// Returns the first entry whose text matches exactly, or null. The pointer goes into the caller's
// list and is valid only while that list is unchanged.
const doc::LotDateEntry* FindEntry(const std::vector<doc::LotDateEntry>& list, const std::string& text) {
    for (const auto& e : list)
        if (FieldText(e.Text, sizeof e.Text) == text) return &e;
    return nullptr;
}

}  // namespace

const plat::ui::DialogTemplate& SearchSetTemplate() {
    // Built on the first call and shared by every dialog afterwards.
    static const plat::ui::DialogTemplate t = [] {
        using plat::ui::ControlKind;
        namespace cs = plat::ui::cs;
        plat::ui::DialogTemplate d;
        d.id = IDD_SEARCH_SET;
        d.caption = "Dialog";
        d.fontFace = "MS Shell Dlg";
        d.cx = 230;
        d.cy = 110;
        d.style = plat::ui::ds::SysMenu;
        auto& c = d.controls;
        c.push_back({IDC_SEARCH_LOT, ControlKind::RadioButton, "Search Lot ID", 10, 10, 70, 10, cs::Group | cs::TabStop});
        c.push_back({IDC_SEARCH_LOT_LIST, ControlKind::ComboBox, "", 84, 8, 80, 80, cs::DropDownList | cs::TabStop});
        c.push_back({IDC_SEARCH_GLASS_LABEL, ControlKind::Static, "Glass ID", 20, 28, 60, 10});
        c.push_back({IDC_SEARCH_GLASS_LIST, ControlKind::ComboBox, "", 84, 26, 80, 80, cs::DropDownList | cs::TabStop});
        c.push_back({IDC_SEARCH_DATE, ControlKind::RadioButton, "Search Date", 10, 50, 70, 10});
        c.push_back({IDC_SEARCH_DATE_LIST, ControlKind::ComboBox, "", 84, 48, 80, 80, cs::DropDownList | cs::TabStop});
        c.push_back({plat::ui::IDOK, ControlKind::PushButton, "OK", 174, 8, 50, 14, cs::Default | cs::TabStop});
        c.push_back({plat::ui::IDCANCEL, ControlKind::PushButton, "Cancel", 174, 26, 50, 14, cs::TabStop});
        c.push_back({IDC_SEARCH_CLEAR, ControlKind::PushButton, "Clear", 174, 48, 50, 14, cs::TabStop});
        return d;
    }();
    return t;
}

// Lists the glass IDs of a lot in record order, after the fixed first choice "All". An unknown lot
// gives "All" alone. Records with the IDs A, A, B, A give All, A, B, A, so an ID can appear twice.
std::vector<std::string> GlassChoices(const CVarnixMVXDoc& d, const std::string& lot) {
    std::vector<std::string> out{"All"};
    const doc::LotDateEntry* e = FindEntry(d.LotList, lot);
    if (!e) return out;
    // The entry's record range is cut to the records that exist; an empty range skips the loop.
    const int first = std::max(0, e->FirstRecord);
    const int last = std::min(e->LastRecord, d.RecordCount - 1);
    // Each record is compared with the glass ID added last (empty at the
    // start, so leading records without one add nothing): a run of equal
    // IDs is listed once, and a run without an ID between two runs of the
    // same ID is listed as an empty text.
    std::string added;
    for (int i = first; i <= last; ++i) {
        const CMVXData* rec = d.Record(i);
        if (!rec) continue;
        const std::string glass = FieldText(rec->SubstrateText, sizeof rec->SubstrateText);
        if (glass != added) {
            out.push_back(glass);
            added = glass;
        }
    }
    return out;
}

// Finds the record range to jump to. A date, or a lot without a glass filter, gives the entry's
// whole range cut to the existing records. An unknown text or an empty range gives the default
// target, whose found is not set.
SearchTarget FindSearchTarget(const CVarnixMVXDoc& d, bool byLot, bool glassFilter, const std::string& lot,
                              const std::string& glass, const std::string& date) {
    SearchTarget t;
    const doc::LotDateEntry* e = FindEntry(byLot ? d.LotList : d.DateList, byLot ? lot : date);
    if (!e || d.RecordCount <= 0) return t;
    const int first = std::max(0, e->FirstRecord);
    const int last = std::min(e->LastRecord, d.RecordCount - 1);
    if (first > last) return t;
    if (!byLot || !glassFilter) return {true, first, last};
    // The first run of records with that glass ID: the record before the next
    // one that differs ends it, even when the same ID comes again later.
    for (int i = first; i <= last; ++i) {
        const CMVXData* rec = d.Record(i);
        // A missing record never matches and so ends a run, while GlassChoices just skips it. For
        // records 10 to 13 with the IDs A, A, B, A, a search for A gives 10 to 11.
        const bool match = rec && FieldText(rec->SubstrateText, sizeof rec->SubstrateText) == glass;
        if (match && !t.found) t = {true, i, i};
        else if (match) t.last = i;
        else if (t.found) break;
    }
    return t;
}

}  // namespace view

// The document is kept as a pointer and read whenever the glass list is filled, so it must outlive
// the dialog's use. It may be null, which leaves only "All" in that list.
CDlg_Search_Set::CDlg_Search_Set(const CVarnixMVXDoc* doc, QWidget* parent)
    : plat::ui::Dialog(view::SearchSetTemplate(), parent), doc_(doc) {
    OnCommand(view::IDC_SEARCH_DATE, &CDlg_Search_Set::OnSearchDate);
    OnCommand(view::IDC_SEARCH_LOT, &CDlg_Search_Set::OnSearchLot);
    OnCommand(view::IDC_SEARCH_CLEAR, &CDlg_Search_Set::OnClear);
    OnCommand(view::IDC_SEARCH_LOT_LIST, plat::ui::Notification::SelChange, &CDlg_Search_Set::OnSelchangeLot);
}

// A text that is not in the list leaves the selection as it was, so callers select a default entry
// first.
void CDlg_Search_Set::selectText(int id, const std::string& text) {
    const int i = FindStringExact(id, text);
    if (i >= 0) SetCurSel(id, i);
}

std::string CDlg_Search_Set::currentText(int id) const {
    const int i = GetCurSel(id);
    return i < 0 ? std::string() : GetLBText(id, i);
}

// Sets the radio buttons and the enabled state of both groups together, so the lists that can be
// used always match the checked search kind.
void CDlg_Search_Set::enableLotControls(bool lot) {
    CheckRadioButton(view::IDC_SEARCH_DATE, view::IDC_SEARCH_LOT, lot ? view::IDC_SEARCH_LOT : view::IDC_SEARCH_DATE);
    EnableDlgItem(view::IDC_SEARCH_LOT_LIST, lot);
    EnableDlgItem(view::IDC_SEARCH_GLASS_LIST, lot);
    EnableDlgItem(view::IDC_SEARCH_GLASS_LABEL, lot);
    EnableDlgItem(view::IDC_SEARCH_DATE_LIST, !lot);
}

// The caller must have set the choices, the selected texts and the search flags before this runs.
// Each list gets its first entry selected, then the earlier choice if it is still there.
bool CDlg_Search_Set::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    NoLots = LotChoices.empty() ? 1 : 0;
    for (const std::string& s : LotChoices) AddString(view::IDC_SEARCH_LOT_LIST, s);
    if (!NoLots) SetCurSel(view::IDC_SEARCH_LOT_LIST, 0);
    for (const std::string& s : DateChoices) AddString(view::IDC_SEARCH_DATE_LIST, s);
    if (!DateChoices.empty()) SetCurSel(view::IDC_SEARCH_DATE_LIST, 0);
    // Without lots only the date search is offered.
    const bool lot = SearchByLot && !NoLots;
    enableLotControls(lot);
    if (lot) selectText(view::IDC_SEARCH_LOT_LIST, SelectedLot);
    else selectText(view::IDC_SEARCH_DATE_LIST, SelectedDate);
    EnableDlgItem(view::IDC_SEARCH_LOT, !NoLots);
    if (!NoLots) {
        // Read back from the list, because the earlier lot may be gone and the first one selected
        // instead. The glass list is filled even for a date search, so it is ready if the user
        // switches to lots.
        SelectedLot = currentText(view::IDC_SEARCH_LOT_LIST);
        FillGlassList(SelectedLot);
    }
    return true;
}

// Rebuilds the glass list for a lot. "All" stays selected unless a filter is set and its glass ID
// occurs in this lot.
void CDlg_Search_Set::FillGlassList(const std::string& lot) {
    ResetContent(view::IDC_SEARCH_GLASS_LIST);
    const std::vector<std::string> glass = doc_ ? view::GlassChoices(*doc_, lot) : std::vector<std::string>{"All"};
    for (const std::string& g : glass) AddString(view::IDC_SEARCH_GLASS_LIST, g);
    SetCurSel(view::IDC_SEARCH_GLASS_LIST, 0);
    if (GlassFilter) selectText(view::IDC_SEARCH_GLASS_LIST, SelectedGlass);
}

void CDlg_Search_Set::OnSearchDate() {
    enableLotControls(false);
    // Without the filter, a later switch back to the lot search starts at "All".
    GlassFilter = 0;
}

void CDlg_Search_Set::OnSearchLot() {
    if (NoLots) return;
    enableLotControls(true);
    // SelectedLot is current here, as OnInitDialog and OnSelchangeLot keep it in step with the
    // list. A glass ID picked in the list is stored only by OnOK, so refilling drops it.
    FillGlassList(SelectedLot);
}

void CDlg_Search_Set::OnSelchangeLot() {
    SelectedLot = currentText(view::IDC_SEARCH_LOT_LIST);
    SelectedGlass = "All";
    // Cleared before the refill, or FillGlassList would carry the old glass ID over to the new lot
    // if it occurs there too.
    GlassFilter = 0;
    FillGlassList(SelectedLot);
}

// Copies the controls into the result fields and sets exactly one of SearchByLot and SearchByDate.
// The texts must be read before EndDialog closes the dialog.
void CDlg_Search_Set::OnOK() {
    SelectedLot = NoLots ? std::string() : currentText(view::IDC_SEARCH_LOT_LIST);
    SelectedDate = currentText(view::IDC_SEARCH_DATE_LIST);
    if (IsDlgButtonChecked(view::IDC_SEARCH_LOT)) {
        SearchByLot = 1;
        SearchByDate = 0;
        SelectedGlass = currentText(view::IDC_SEARCH_GLASS_LIST);
        // "All" means no filter. The empty entry that GlassChoices can list does set it, and then
        // matches records without a glass ID.
        GlassFilter = SelectedGlass != "All" ? 1 : 0;
    } else {
        SearchByLot = 0;
        GlassFilter = 0;
        SearchByDate = 1;
    }
    EndDialog(plat::ui::IDOK);
}

// Ends with IDOK like OnOK, so the caller can tell a cleared search only by all three flags being
// 0. The selected texts are left as they are.
void CDlg_Search_Set::OnClear() {
    SearchByLot = SearchByDate = GlassFilter = 0;
    EndDialog(plat::ui::IDOK);
}
