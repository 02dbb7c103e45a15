#include "mainframe/composition_list_dialog.h"

#include <QWidget>
#include <algorithm>
#include <cstring>

#include "platform/core/encoding.h"
#include "platform/ui/list_view_extras.h"
#include "recipes/logic/gas_names.h"
#include "resources/gas_calc_resources.h"

namespace {
constexpr int kNameList = 1000;
}

CDlgCompositionList::CDlgCompositionList(QWidget* parent) : plat::ui::Dialog(res::GasNameListTemplate(), parent) {
    OnCommand(1556, &CDlgCompositionList::OnInitialization);
}

bool CDlgCompositionList::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    QWidget* list = GetDlgItem(kNameList);
    const int w = list ? list->contentsRect().width() : 0;
    LvSetColumns(kNameList, {{"Mass No.", w / 3 - w / 30, 0}, {"Gas Name", (w / 3) * 2 - w / 30, 0}});
    for (int n = 1; n < kGasNames; ++n) {
        const int item = LvInsertItem(kNameList, -1, std::to_string(n));
        plat::ui::LvSetItemData(*this, kNameList, item, n);
        showName(n);
    }
    m_List.Attach(*this, kNameList);
    m_List.m_nMode = 0;
    return true;
}

void CDlgCompositionList::showName(int n) {
    // Names written elsewhere may be in the legacy code page: shown
    // converted, stored as they are.
    LvSetItemText(kNameList, n - 1, 1, plat::toDisplayUtf8(recipes::gasNameText(m_names, n)));
}

void CDlgCompositionList::OnInitialization() {
    recipes::initializeGasNames(m_names);
    for (int n = 1; n < kGasNames; ++n) showName(n);
    // The rows show the new entries: none of them was typed.
    m_List.ForgetEdits();
}

void CDlgCompositionList::CollectNames() {
    // Only a name typed in the in-place edit takes the edit's rule; the
    // others stay as they were.
    const int rows = std::min(LvItemCount(kNameList), kGasNames - 1);
    for (int n = 1; n <= rows; ++n)
        if (m_List.WasEdited(n - 1)) recipes::setGasNameFromCell(m_names, n, LvGetItemText(kNameList, n - 1, 1));
}

void CDlgCompositionList::OnOK() {
    // An edit still open ends first, so its text is among the names.
    if (plat::ui::InPlaceEdit* edit = m_List.Editor()) edit->EndEdit();
    // A refused text has reopened its cell (with a beep): the dialog stays
    // until the name is corrected, so no refused text is ever stored.
    if (m_List.m_bReediting) return;
    CollectNames();
    EndDialog(plat::ui::IDOK);
}

namespace mf {

bool RunGasNames(std::vector<std::string>& names, QWidget* parent) {
    CDlgCompositionList dlg(parent);
    std::memset(dlg.m_names, 0, sizeof dlg.m_names);
    for (int n = 0; n < kGasNames && n < static_cast<int>(names.size()); ++n)
        std::memcpy(dlg.m_names[n], names[std::size_t(n)].data(),
                    std::min<std::size_t>(kGasNameBytes - 1, names[std::size_t(n)].size()));
    if (dlg.DoModal() != plat::ui::IDOK) return false;
    names.assign(kGasNames, std::string());
    for (int n = 0; n < kGasNames; ++n) names[std::size_t(n)] = recipes::gasNameText(dlg.m_names, n);
    return true;
}

}  // namespace mf
