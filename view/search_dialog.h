#pragma once
// The dialog that picks what part of a long measurement the trend graph jumps
// to: the records of one date, of one lot ID, or of one glass ID inside a
// lot. It only collects the choice; the view moves the graph.
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

class CVarnixMVXDoc;

namespace view {

inline constexpr int IDD_SEARCH_SET = 360;
inline constexpr int IDC_SEARCH_CLEAR = 1029;
inline constexpr int IDC_SEARCH_DATE = 1845;
inline constexpr int IDC_SEARCH_LOT = 1846;
inline constexpr int IDC_SEARCH_DATE_LIST = 1847;
inline constexpr int IDC_SEARCH_GLASS_LABEL = 1848;
inline constexpr int IDC_SEARCH_LOT_LIST = 1849;
inline constexpr int IDC_SEARCH_GLASS_LIST = 1850;

// What the view says when the chosen lot, glass ID or date has no records.
inline constexpr const char* kNoSearchMatch = "No data matches the search.";

const plat::ui::DialogTemplate& SearchSetTemplate();

// Glass IDs of lot `lot` in the document's lot index: "All", then each run of
// equal glass IDs once, in record order; a run without a glass ID after one
// with an ID is listed as an empty text.
std::vector<std::string> GlassChoices(const CVarnixMVXDoc& d, const std::string& lot);

// Records a search covers; found false when nothing matches.
struct SearchTarget {
    bool found = false;
    int first = 0, last = 0;
};
// The lot (glass ID inside it when `glassFilter`) or the date in the
// document's indexes, limited to the records held.
SearchTarget FindSearchTarget(const CVarnixMVXDoc& d, bool byLot, bool glassFilter, const std::string& lot,
                              const std::string& glass, const std::string& date);

}  // namespace view

class CDlg_Search_Set : public plat::ui::Dialog {
    Q_OBJECT
public:
    // `doc` (may be null) lists the glass IDs of a lot.
    explicit CDlg_Search_Set(const CVarnixMVXDoc* doc, QWidget* parent = nullptr);

    std::vector<std::string> LotChoices, DateChoices;
    std::string SelectedLot, SelectedGlass, SelectedDate;
    int SearchByLot = 0, SearchByDate = 0, GlassFilter = 0;
    int NoLots = 0;

    void FillGlassList(const std::string& lot);
    void OnSearchDate();
    void OnSearchLot();
    void OnSelchangeLot();
    void OnClear();
    void OnOK() override;

protected:
    bool OnInitDialog() override;

private:
    void selectText(int id, const std::string& text);
    std::string currentText(int id) const;
    void enableLotControls(bool lot);

    const CVarnixMVXDoc* doc_;
};
