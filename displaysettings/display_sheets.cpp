// Display-setting sheets (see display_sheets.h).
#include "displaysettings/display_sheets.h"

#include <QPointer>

#include "displaysettings/trend_sheet.h"
#include "platform/ui/ui_types.h"

namespace displaysettings {

using plat::ui::PropertyPage;

// ---------------------------------------------------------------- DisplaySheet

DisplaySheet::DisplaySheet(const std::string& caption, const view::SheetBinding& binding)
    : PropertySheet(caption), binding_(binding) {
    // Without an Opener nothing is watched, and openerGone_ can then be set only by a failed
    // Apply. Passing this as the context makes Qt drop the connection when the sheet is destroyed
    // first.
    if (binding_.Opener)
        connect(binding_.Opener, &QObject::destroyed, this, [this] {
            // The flag is set even while the sheet is not visible: Run tests it before and after
            // DoModal, so values are not collected for a window that has been destroyed.
            openerGone_ = true;
            if (isVisible()) EndDialog(plat::ui::IDCANCEL);
        });
}

bool DisplaySheet::Run() {
    if (openerGone_) return false;
    const int result = DoModal();
    // An OK counts as a cancel once the opener is gone, and Collect is then skipped.
    if (result != plat::ui::IDOK || openerGone_) return false;
    Collect();
    return true;
}

void DisplaySheet::CreateEveryPage() {
    // Activating a page creates its window, and counting down leaves page 0 as the last one
    // activated.
    for (int i = GetPageCount() - 1; i >= 0; --i)
        if (!SetActivePage(i)) break;
}

// Every page is validated in the sheet's order before anything is written;
// the first refusal leaves its page active with its message.
bool DisplaySheet::OnApply() {
    PropertyPage* remembered = GetActivePage();
    // UpdateData(true) moves a page's controls into its members, so each page is made active
    // before it is exchanged. Nothing has reached the opener's values yet when a page refuses.
    for (PropertyPage* page : ValidationOrder()) {
        if (!SetActivePage(page) || !page->UpdateData(true)) return false;
        // Returning to the remembered page in the middle of the walk is harmless, because the next
        // round activates its own page again.
        if (ReactivateAfter(page) && remembered && !SetActivePage(remembered)) return false;
    }
    // Collect has to precede the binding's Apply, which takes no arguments and finds the new
    // values in the opener's page values.
    Collect();
    if (!binding_.Apply || !binding_.Apply()) {
        // The window that opened the sheet is gone: nothing to apply to.
        openerGone_ = true;
        EndDialog(plat::ui::IDCANCEL);
        return false;
    }
    for (int i = 0; i < GetPageCount(); ++i)
        if (PropertyPage* p = GetPage(i)) p->SetModified(false);
    return true;
}

// ---------------------------------------------------------------- Scan

CPSheetSetDispScan::CPSheetSetDispScan(view::ScanSheetPages& pages, const view::SheetBinding& binding)
    : DisplaySheet(pages.Caption, binding), pages_(pages) {
    Peak.Axis = pages.Axis;
    Peak.Setup = pages.Setup;
    Peak.MassFrom = pages.XFrom;
    Peak.MassTo = pages.XTo;
    Peak.MassLowest = pages.MinMass;
    Peak.MassHighest = pages.MaxMass;
    AddPage(&Peak);
    for (int k = 0; k < 3; ++k) {
        const view::ExtraAxisPageValues& e = pages.Extra[std::size_t(k)];
        // A trace that is not added leaves its slot null; ValidationOrder and Collect both test
        // for that.
        if (!e.Added) continue;
        auto page = std::make_unique<CPPageTotal>(k);
        page->Extra = e;
        page->Axis = e.Axis;
        page->Setup = pages.Setup;
        // Only the address is taken here; the Trend member gets its values further down.
        page->TrendPage = &Trend;
        if (!e.Title.empty()) page->SetTitle(e.Title);
        // The sheet gets a plain pointer while Extra keeps ownership. Moving the unique_ptr
        // afterwards does not change the page's address.
        AddPage(page.get());
        Extra[std::size_t(k)] = std::move(page);
    }
    Color.Color = pages.Color;
    AddPage(&Color);
    DateTime.History = pages.History;
    AddPage(&DateTime);
    Trend.Trend = pages.Trend;
    AddPage(&Trend);
}

// Every page is created before the first Apply, and page 0 is shown.
bool CPSheetSetDispScan::OnInitDialog() {
    CreateEveryPage();
    return true;
}

std::vector<PropertyPage*> CPSheetSetDispScan::ValidationOrder() {
    // This is not the tab order: Trend comes before the extra-trace pages because its strip and
    // sub data decide which of their axes can be edited, so its members must be current first.
    std::vector<PropertyPage*> order{&Peak, &Color, &DateTime, &Trend};
    for (auto& e : Extra)
        if (e) order.push_back(e.get());
    return order;
}

bool CPSheetSetDispScan::ReactivateAfter(PropertyPage* page) const {
    // The cast matches any of the extra-trace pages, however many were added.
    return page == &Trend || dynamic_cast<CPPageTotal*>(page) != nullptr;
}

void CPSheetSetDispScan::Collect() {
    pages_.Axis = Peak.Axis;
    pages_.XFrom = Peak.MassFrom;
    pages_.XTo = Peak.MassTo;
    for (int k = 0; k < 3; ++k) {
        if (!Extra[std::size_t(k)]) continue;
        view::ExtraAxisPageValues& e = pages_.Extra[std::size_t(k)];
        e.Show = Extra[std::size_t(k)]->Extra.Show;
        // The axis comes from the page's own Axis member, which the constructor filled from
        // e.Axis; the copy inside the page's Extra is not the edited one.
        e.Axis = Extra[std::size_t(k)]->Axis;
    }
    pages_.Color = Color.Color;
    pages_.History = DateTime.History;
    pages_.Trend = Trend.Trend;
}

// ---------------------------------------------------------------- Analog

CPSheetSetDispAnalog::CPSheetSetDispAnalog(view::AnalogSheetPages& pages, const view::SheetBinding& binding)
    : DisplaySheet(pages.Caption, binding), pages_(pages) {
    Peak.Axis = pages.Axis;
    Peak.Setup = pages.Setup;
    Peak.MassFrom = pages.MassFrom;
    Peak.MassTo = pages.MassTo;
    Peak.MassLowest = pages.MinMass;
    Peak.MassHighest = pages.MaxMass;
    AddPage(&Peak);
    Color.Color = pages.Color;
    AddPage(&Color);
}

std::vector<PropertyPage*> CPSheetSetDispAnalog::ValidationOrder() { return {&Peak, &Color}; }

// Color ends the order, so the operator's page comes back once, after both pages have passed.
bool CPSheetSetDispAnalog::ReactivateAfter(PropertyPage* page) const { return page == &Color; }

void CPSheetSetDispAnalog::Collect() {
    pages_.Axis = Peak.Axis;
    pages_.MassFrom = Peak.MassFrom;
    pages_.MassTo = Peak.MassTo;
    pages_.Color = Color.Color;
}

// ---------------------------------------------------------------- Calibration

CPSheetSetDispCalib::CPSheetSetDispCalib(view::CalibrationSheetPages& pages, const view::SheetBinding& binding)
    : DisplaySheet(pages.Caption, binding), pages_(pages) {
    Calib.Axis = pages.Axis;
    Calib.Setup = pages.Setup;
    AddPage(&Calib);
    Color.Color = pages.Color;
    AddPage(&Color);
}

std::vector<PropertyPage*> CPSheetSetDispCalib::ValidationOrder() { return {&Calib, &Color}; }

bool CPSheetSetDispCalib::ReactivateAfter(PropertyPage* page) const { return page == &Color; }

void CPSheetSetDispCalib::Collect() {
    pages_.Axis = Calib.Axis;
    pages_.Color = Color.Color;
}

// ---------------------------------------------------------------- the program's sheets

bool ProgramDisplaySheets::RunScanSheet(view::ScanSheetPages& pages, const view::SheetBinding& binding) {
    // A false result does not mean that pages is untouched: an Apply made before the cancel has
    // already collected into it.
    CPSheetSetDispScan sheet(pages, binding);
    return sheet.Run();
}

bool ProgramDisplaySheets::RunTrendSheet(view::TrendSheetPages& pages, const view::SheetBinding& binding) {
    CPSheetSetDispTrend sheet(pages, binding);
    return sheet.Run();
}

bool ProgramDisplaySheets::RunAnalogSheet(view::AnalogSheetPages& pages, const view::SheetBinding& binding) {
    CPSheetSetDispAnalog sheet(pages, binding);
    return sheet.Run();
}

bool ProgramDisplaySheets::RunCalibrationSheet(view::CalibrationSheetPages& pages,
                                               const view::SheetBinding& binding) {
    CPSheetSetDispCalib sheet(pages, binding);
    return sheet.Run();
}

void InstallDisplaySheets() {
    // The static object is built on the first call and lives until the program ends, so the
    // installed pointer stays valid, and a repeated call installs the same object.
    static ProgramDisplaySheets sheets;
    view::InstallDisplaySettingSheets(&sheets);
}

}  // namespace displaysettings
