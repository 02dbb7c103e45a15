#pragma once
// "Trend display setting": the display sheet of Trend and He leak windows.
// Its pages are decided when it is built: "X && Y axis", the extra-trace
// pages the document records (or whose PP-Ratio it draws), "Color", "Bar".
#include <array>
#include <memory>

#include "displaysettings/display_sheets.h"
#include "displaysettings/trend_pages.h"

namespace displaysettings {

class CPSheetSetDispTrend : public DisplaySheet {
    Q_OBJECT
public:
    CPSheetSetDispTrend(view::TrendSheetPages& pages, const view::SheetBinding& binding);
    CPPageTrend1 Trend1;
    std::array<std::unique_ptr<CPPageTotal>, 3> Extra;   // null when the page is not in the sheet
    CPPageTrend2 Trend2;
    CPPageTrendBar Bar;

protected:
    bool OnInitDialog() override;
    bool OnApply() override;
    std::vector<plat::ui::PropertyPage*> ValidationOrder() override;
    bool ReactivateAfter(plat::ui::PropertyPage* page) const override;
    void Collect() override;

private:
    view::TrendSheetPages& pages_;
};

}  // namespace displaysettings
