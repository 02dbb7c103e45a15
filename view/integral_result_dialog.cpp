// Integral result dialog (see integral_result_dialog.h).
#include "view/integral_result_dialog.h"

#include "document/varnix_doc.h"
#include "platform/ui/data_exchange.h"

namespace view {

// Maps trace index 0..22 to its control. The ids do not run in order: T.P., An1 and An2 take
// 1583..1585, between CH10 (1582) and CH11 (1586). The template and DoDataExchange both use this
// mapping, so they agree on which value goes where.
int IntegralValueControl(int q) {
    if (q < 10) return 1573 + q;           // CH1..CH10
    if (q < 20) return 1586 + (q - 10);    // CH11..CH20
    return 1583 + (q - 20);                // T.P., An1, An2
}

// Built once, on the first call; the static keeps the returned reference valid for later dialogs.
const plat::ui::DialogTemplate& IntegralResultTemplate() {
    static const plat::ui::DialogTemplate t = [] {
        using plat::ui::ControlKind;
        plat::ui::DialogTemplate d;
        d.id = IDD_INTEGRAL_RESULT;
        d.caption = "Display of integral result";
        d.cx = 330;
        d.cy = 196;
        d.style = plat::ui::ds::SysMenu;
        auto& c = d.controls;
        c.push_back({IDC_INTEGRAL_FILE, ControlKind::Static, "FILE NAME", 8, 8, 314, 10});
        c.push_back({-1, ControlKind::Static, "Start time  :  ", 8, 22, 50, 10});
        c.push_back({IDC_INTEGRAL_START, ControlKind::Static, "START TIME", 60, 22, 90, 10});
        c.push_back({-1, ControlKind::Static, "End time  :  ", 168, 22, 50, 10});
        c.push_back({IDC_INTEGRAL_END, ControlKind::Static, "END TIME", 220, 22, 90, 10});
        for (int q = 0; q < 23; ++q) {
            std::string label;
            if (q < 20) label = "Integral value CH" + std::to_string(q + 1) + "  :  ";
            else label = q == 20 ? "Integral value T.P.  :  " : q == 21 ? "Integral value An1  :  " : "Integral value An2  :  ";
            // CH11..CH20 fill the right column; T.P., An1 and An2 go below CH10 in the left one,
            // as rows 10..12. For example q = 13 lands at x 170, y 74 and q = 21 at x 8, y 170.
            // The right column ends above the buttons at y 176.
            const int col = q < 10 ? 0 : q < 20 ? 1 : 0;
            const int row = q < 10 ? q : q < 20 ? q - 10 : 10 + (q - 20);
            const int x = 8 + col * 162, y = 38 + row * 12;
            c.push_back({-1, ControlKind::Static, label, x, y, 84, 10});
            c.push_back({IntegralValueControl(q), ControlKind::Static, "---------- (A*s)", x + 86, y, 74, 10});
        }
        c.push_back({plat::ui::IDOK, ControlKind::PushButton, "OK", 200, 176, 56, 14,
                     plat::ui::cs::Default | plat::ui::cs::TabStop});
        c.push_back({IDC_INTEGRAL_SAVE, ControlKind::PushButton, "Save", 266, 176, 56, 14, plat::ui::cs::TabStop});
        return d;
    }();
    return t;
}

// The fields must be filled before DoModal, as DoDataExchange takes the shown texts from them. The
// result tells the caller how the dialog was closed.
int DialogIntegralUi::runIntegralDialog(const Texts& texts) {
    CDlgIntegralResult dlg(parent_);
    dlg.m_FileName = texts.fileName;
    dlg.m_StartTime = texts.startTime;
    dlg.m_EndTime = texts.endTime;
    for (int q = 0; q < 23; ++q) dlg.m_Values[q] = texts.values[q];
    return dlg.DoModal();
}

// A channel needs its display value set, while T.P., An1 and An2 (20..22) need both of their
// switches on. An index outside 0..22 counts as not shown.
bool DialogIntegralUi::traceShown(const CVarnixMVXDoc& d, int index) {
    if (index >= 0 && index < 20) return d.ChannelDisplayValue[index] != 0;
    if (index >= 20 && index < 23) return d.TrendExtraSwitch[index - 20] && d.TrendExtraAlarmSwitch[index - 20];
    return false;
}

}  // namespace view

CDlgIntegralResult::CDlgIntegralResult(QWidget* parent) : plat::ui::Dialog(view::IntegralResultTemplate(), parent) {
    // Only Save gets a handler here.
    OnCommand(view::IDC_INTEGRAL_SAVE, &CDlgIntegralResult::OnSave);
}

void CDlgIntegralResult::DoDataExchange(plat::ui::DataExchange& dx) {
    plat::ui::DDX_Text(&dx, view::IDC_INTEGRAL_FILE, m_FileName);
    plat::ui::DDX_Text(&dx, view::IDC_INTEGRAL_START, m_StartTime);
    plat::ui::DDX_Text(&dx, view::IDC_INTEGRAL_END, m_EndTime);
    for (int q = 0; q < 23; ++q) plat::ui::DDX_Text(&dx, view::IntegralValueControl(q), m_Values[q]);
}

// Writes nothing itself: it closes the dialog with a result of its own, which runIntegralDialog
// hands back so that the caller can act on it.
void CDlgIntegralResult::OnSave() { EndDialog(view::kIntegralSaveResult); }
