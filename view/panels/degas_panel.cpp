// The Degas panel: the Start/Stop button, the recipe's degas settings, the
// clock, the scheduled end, the elapsed and remaining time, the emission
// current and the power step. Every text is written opaque so that a new
// value covers the old one.
#include <algorithm>
#include <cstdint>

#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "view/panels/mode_panels.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using namespace plat::ui;
using namespace view;

namespace view {
std::string LocalTimeText(std::int64_t t, const char* format);
}  // namespace view

namespace panels {

std::string DegasSpanText(long long seconds, bool wideHours) {
    // A clock set back or a tick after the end gives a negative span: 0.
    if (seconds < 0) seconds = 0;
    const long long h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
    return plat::cformat(wideHours ? "%lld:%02lld:%02lld" : "%02lld:%02lld:%02lld", h, m, s);
}

namespace {
// The run's duration: as its start (or a stop) set it while it runs, else
// the applied recipe's, which a start now would take.
std::int64_t degasSeconds(const CVarnixMVXDoc& d) {
    const ViewDocState& x = Extra(const_cast<CVarnixMVXDoc&>(d));
    if (x.DegasStartTime != 0) return x.DegasEndTime;
    return std::int64_t(d.AppliedRecipe.degasHours) * 3600 + std::int64_t(d.AppliedRecipe.degasMinutes) * 60;
}
}  // namespace

void ModePanels::DegasPanel(CVarnixMVXView& v) {
    CVarnixMVXDoc& d = *v.doc_;
    CVarnixMVXView::ClientScope dc(v);
    dc->SetBkColor(v.BackColor);
    dc->SetTextColor(v.TextColor);
    dc->SetBkMode(OPAQUE);
    for (int id : {IDC_COMMENT, IDC_HISTORY_BAR, IDC_SECOND_HISTORY_BAR, IDC_TIME_SPAN, IDC_TOP_MANT_UP,
                   IDC_TOP_MANT_DOWN, IDC_TOP_EXP_UP, IDC_TOP_EXP_DOWN, IDC_BOT_MANT_UP, IDC_BOT_MANT_DOWN,
                   IDC_BOT_EXP_UP, IDC_BOT_EXP_DOWN})
        v.showControl(id, false);
    v.placeControl(IDC_DEGAS, 60, 20, 80, 40);
    dc->SelectFont(v.LabelFont);
    static const char* const kModes[] = {"SLOW ", "FAST ", "FF ", "FM "};
    const unsigned mode = d.AppliedRecipe.degasMode;
    const std::int64_t duration = degasSeconds(d);
    dc->TextOut(10, 110, "FIL");
    dc->TextOut(100, 110, plat::cformat("FIL%d ", d.FilamentSelect + 1));
    dc->TextOut(10, 140, "MODE");
    dc->TextOut(100, 140, mode < 4 ? kModes[mode] : kModes[0]);
    dc->TextOut(10, 170, "Processing");
    const long long whole = duration < 0 ? 0 : duration;
    dc->TextOut(100, 170, plat::cformat("%02lld:%02lld:00", whole / 3600, whole % 3600 / 60));
    dc->TextOut(200, 20, "End schedule time");
    dc->TextOut(10, 200, "Elapse");
    dc->TextOut(200, 180, "Emission current");
    DegasStatus(v);
}

void ModePanels::DegasStatus(CVarnixMVXView& v) {
    CVarnixMVXDoc& d = *v.doc_;
    const ViewDocState& x = Extra(d);
    CVarnixMVXView::ClientScope dc(v);
    dc->SetBkColor(v.BackColor);
    dc->SetTextColor(v.TextColor);
    dc->SetBkMode(OPAQUE);
    dc->SelectFont(v.LabelFont);
    const std::int64_t now = v.links_->Now();
    const std::int64_t duration = degasSeconds(d);
    dc->TextOut(10, 80, LocalTimeText(now, "%m / %d - %H:%M:%S"));
    std::int64_t s = 0;
    auto power = [&](bool reported) {
        return reported ? plat::cformat(" %4.1fmA  Power  %3d%%   ", double(x.EmissionCurrent), x.DegasStep)
                        : plat::cformat("  0.0mA  Power  %3d%%   ", x.DegasStep);
    };
    if (x.DegasStartTime != 0) {
        // A clock set back counts as the start itself.
        s = std::max<std::int64_t>(0, now - x.DegasStartTime);
        // The first and the last 30 seconds show no current, whatever the unit reports.
        dc->TextOut(200, 200, power(s > 30 && s < duration - 30));
        dc->TextOut(200, 40, LocalTimeText(x.DegasStartTime + duration, "%m / %d - %H:%M:%S "));
        dc->TextOut(100, 200, DegasSpanText(s, false));
    } else {
        dc->TextOut(200, 40, LocalTimeText(now + duration, "%m / %d - %H:%M:%S "));
        dc->TextOut(100, 200, "00:00:00");
        dc->TextOut(200, 200, power(false));
    }
    dc->SelectFont(v.LargeFont);
    dc->TextOut(200, 80, "Remaining");
    dc->TextOut(200, 120, DegasSpanText(duration - s, true));
}

void InstallModePanels() {
    view::ModePanelHooks h;
    h.analogLayout = &ModePanels::AnalogLayout;
    h.analogGraph = &ModePanels::AnalogGraph;
    h.calibrationLayout = &ModePanels::CalibrationLayout;
    h.calibrationGraph = &ModePanels::CalibrationGraph;
    h.calibrationUpdate = &ModePanels::CalibrationUpdate;
    h.degasPanel = &ModePanels::DegasPanel;
    h.degasStatus = &ModePanels::DegasStatus;
    view::SetModePanelHooks(h);
}

}  // namespace panels
