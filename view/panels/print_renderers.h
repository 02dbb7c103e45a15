#pragma once
// The renderers of the printed page, one per kind of page: they read the
// records, display settings and screen windows the view last drew with and
// change none of them (the Analog print stamps a stopped measurement's end).
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dc.h"
#include "view/panels/print_page.h"

class CVarnixMVXDoc;
class CVarnixMVXView;

namespace panels {

class PrintRenderer {
public:
    PrintRenderer(CVarnixMVXView& v, CVarnixMVXDoc& d, const PrintPageModel& page) : v_(v), d_(d), page_(page) {}
    void ScanGraph(plat::ui::DC& dc);
    void ScanGraphPair(plat::ui::DC& dc);
    // The trend page; with `bars` the trend in the left part and the bars of
    // the cursor record beside it.
    void TrendGraph(plat::ui::DC& dc, bool bars);
    void AnalogGraph(plat::ui::DC& dc);

private:
    // The bars of record `cursor` between bl and br, their threshold marks and labels.
    void trendBars(plat::ui::DC& dc, int bl, int br, int gt, int gb, int cursor);
    CVarnixMVXView& v_;
    CVarnixMVXDoc& d_;
    const PrintPageModel& page_;
    plat::ui::Rect graph_;
};

// One trend line of the print: the records f..l of elapsed times t(r) and
// values val(r), S seconds over the usable width at `scale` units per second
// from gl, following the newest record or not; y(v) maps a value. The points
// are reduced per column (x is whole units), so the page is the same as with
// a segment per record. Without `reduce` every record is a point.
struct TrendWindow {
    int f = 0, l = 0;
    double S = 1, scale = 0;
    int gl = 0;
    bool following = true;
};
void TrendLinePoints(const TrendWindow& w, const std::function<float(int)>& t, const std::function<float(int)>& val,
                     const std::function<int(float)>& y, std::vector<plat::ui::Point>& out, bool reduce = true);

// Trace ids of the Scan sub-trend's sub data line and of the host's total
// pressure line (their pens and colours).
inline constexpr int kSubDataTraceId = 301, kHostTraceId = 304;

// The application's gas name of mass number `mass` (empty outside 0..400).
std::string GasNameOf(int mass);

// The time formats of the start and end labels of a printed sub-trend W
// units wide, in the small font selected into dc: date and time at both ends
// while they fit, then time and date with time, times alone, the end time
// alone, none. A null format prints no label.
struct EndLabelFormats {
    const char* start = nullptr;
    const char* end = nullptr;
};
EndLabelFormats ScanTrendEndLabelFormats(plat::ui::DC& dc, int W);

}  // namespace panels
