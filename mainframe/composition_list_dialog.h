#pragma once
// "Set gas name" (dialog 102): the name shown for each mass number 1..400.
#include <string>
#include <vector>

#include "app/startup_tables.h"
#include "mainframe/my_list_ctrl.h"
#include "platform/ui/dialog.h"

class CDlgCompositionList : public plat::ui::Dialog {
public:
    explicit CDlgCompositionList(QWidget* parent = nullptr);
    GasNameTable m_names{};
    CMyListCtrl m_List;
    // Every entry 0..400 becomes its mass number, left-aligned in six.
    void OnInitialization();
    // Takes the names from the list into m_names.
    void CollectNames();
    void OnOK() override;

protected:
    bool OnInitDialog() override;

private:
    void showName(int n);
};

namespace mf {
// Runs the list on `names` (401 entries); true on OK with the names taken.
bool RunGasNames(std::vector<std::string>& names, QWidget* parent = nullptr);
}  // namespace mf
