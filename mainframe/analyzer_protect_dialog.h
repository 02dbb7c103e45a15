#pragma once
// "Analyzer Protection Function" (template 270): a sensor's analyser
// protection table of 20 rows and its four switches. Cells are edited in
// place (CMyListCtrl mode 1); OK reads them back with the threshold parser,
// a cell whose text was not edited keeps its stored value exactly.
#include <array>
#include <functional>
#include <string>

#include "document/varnix_doc.h"
#include "mainframe/my_list_ctrl.h"
#include "platform/ui/dialog.h"

class CDlgAnaPipeProtect : public plat::ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kRows = doc::kImAiRows;
    static constexpr int kColumns = 7;

    CDlgAnaPipeProtect(QWidget* parent, int sensor, std::function<std::string(int mass)> gasName);

    // In: the document's table and switches; out after IDOK.
    std::array<doc::ImAiRow, kRows> m_ProtectionTable{};
    int m_bScanMode = 0, m_bTrendMode = 0, m_bWarningEffective = 0, m_bOffEffective = 0, m_bOtherSensors = 0;

    CMyListCtrl m_listProtect;

    void OnResetIntegral();
    void OnOK() override;
    std::string CellText(int row, int column) const;

    // The texts of a row as the list shows them.
    static std::array<std::string, kColumns> RowTexts(int row, const doc::ImAiRow& r, const std::string& gasName);
    // A row read back from its cells; a cell still showing `shown` keeps the
    // stored value.
    static doc::ImAiRow ReadRow(const doc::ImAiRow& stored, const std::array<std::string, kColumns>& cells,
                                const std::array<std::string, kColumns>& shown);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;

private:
    int sensor_;
    std::function<std::string(int)> gasName_;
    std::array<std::array<std::string, kColumns>, kRows> shown_{};
};
