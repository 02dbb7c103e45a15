// The Trend display sheet (see trend_sheet.h).
#include "displaysettings/trend_sheet.h"

namespace displaysettings {

using plat::ui::PropertyPage;

// Each page gets its values before AddPage, as a copy from `pages`. The reference itself is kept
// for Collect, so `pages` must outlive the sheet. Tabs follow the AddPage calls: with only
// Extra[1].Added set they are Trend1, that extra page, Trend2, Bar.
CPSheetSetDispTrend::CPSheetSetDispTrend(view::TrendSheetPages& pages, const view::SheetBinding& binding)
    : DisplaySheet(pages.Caption, binding), pages_(pages) {
    Trend1.Axis = pages.Axis.Axis;
    Trend1.Setup = pages.Setup;
    Trend1.WidthIndex = pages.Axis.TimeSpanIndex;
    Trend1.Numeric = pages.Axis.NumericDisplay;
    Trend1.History = pages.Axis.History;
    AddPage(&Trend1);
    for (int k = 0; k < 3; ++k) {
        const view::ExtraAxisPageValues& e = pages.Extra[std::size_t(k)];
        if (!e.Added) continue;
        auto page = std::make_unique<CPPageTotal>(k);
        page->Extra = e;
        page->Axis = e.Axis;
        page->Setup = pages.Setup;
        if (!e.Title.empty()) page->SetTitle(e.Title);
        AddPage(page.get());
        // Bar only borrows the page and Extra owns it; moving the unique_ptr below leaves the
        // page's address unchanged. Slots of pages not added stay null.
        Bar.ExtraPages[std::size_t(k)] = page.get();
        Extra[std::size_t(k)] = std::move(page);
    }
    Trend2.Color = pages.Color;
    Trend2.Setup = pages.Setup;
    AddPage(&Trend2);
    Bar.Bar = pages.Bar;
    Bar.Setup = pages.Setup;
    Bar.ColorPage = &Trend2;
    AddPage(&Bar);
}

// Every page window is created before the sheet shows, page 0 active.
bool CPSheetSetDispTrend::OnInitDialog() {
    CreateEveryPage();
    return true;
}

// Apply stores what OK stores, but clears nothing for a page the sheet lacks.
bool CPSheetSetDispTrend::OnApply() {
    pages_.Applying = true;
    const bool ok = DisplaySheet::OnApply();
    pages_.Applying = false;
    return ok;
}

// Unlike the tab order, the extra pages come last here, after Bar.
std::vector<PropertyPage*> CPSheetSetDispTrend::ValidationOrder() {
    std::vector<PropertyPage*> order{&Trend1, &Trend2, &Bar};
    for (auto& e : Extra)
        if (e) order.push_back(e.get());
    return order;
}

// True for Bar and the extra pages, false for Trend1 and Trend2.
bool CPSheetSetDispTrend::ReactivateAfter(PropertyPage* page) const {
    return page == &Bar || dynamic_cast<CPPageTotal*>(page) != nullptr;
}

// Copies the pages' members, not their controls, so an edit counts only once a data exchange has
// stored it.
void CPSheetSetDispTrend::Collect() {
    pages_.Axis.Axis = Trend1.Axis;
    pages_.Axis.TimeSpanIndex = Trend1.WidthIndex;
    pages_.Axis.NumericDisplay = Trend1.Numeric;
    pages_.Axis.History = Trend1.History;
    for (int k = 0; k < 3; ++k) {
        // Without a page the entry keeps the values it came with. With one, only Show and Axis are
        // written; Added and Title stay.
        if (!Extra[std::size_t(k)]) continue;
        view::ExtraAxisPageValues& e = pages_.Extra[std::size_t(k)];
        e.Show = Extra[std::size_t(k)]->Extra.Show;
        e.Axis = Extra[std::size_t(k)]->Axis;
    }
    pages_.Color = Trend2.Color;
    pages_.Bar = Bar.Bar;
}

}  // namespace displaysettings
