#pragma once
// The renderers of the printed page, one per kind of page: they read the
// records, display settings and screen windows the view last drew with and
// change none of them (the Analog print stamps a stopped measurement's end).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/dc.h"
#include "view/panels/print_page.h"
#include "view/trend_reduce.h"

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

// Every line of one window at once: out[k] becomes what TrendLinePoints
// gives for line k, whose record r has value val(r, k) mapped by y(k, v).
// The records are read once in order and each record's x is worked out once
// for all lines.
template <class TimeOf, class ValueOf, class YOf>
void TrendLinesPoints(const TrendWindow& w, TimeOf&& t, ValueOf&& val, YOf&& y,
                      std::vector<std::vector<plat::ui::Point>>& out, bool reduce = true) {
    const std::size_t n = out.size();
    std::vector<view::ColumnReducer> red;
    red.reserve(n);
    for (std::vector<plat::ui::Point>& o : out) red.emplace_back(o);
    if (w.l < w.f) return;
    const float k = float(w.scale);
    auto xAt = [&](double dt) {
        const double x = dt * k + w.gl;
        return std::isfinite(x) ? int(std::clamp(x, -1e9, 1e9)) : w.gl;
    };
    // Linear interpolation at time `at` between records a and b; records at
    // the same time give a's value.
    auto interp = [&](int a, int b, float at, std::size_t line) -> float {
        const float ta = t(a), tb = t(b);
        const float va = val(a, line);
        if (tb == ta) return va;
        const float vb = val(b, line);
        return va + (vb - va) / (tb - ta) * (at - ta);
    };
    const float tf = t(w.f), tl = t(w.l), S = float(w.S);
    bool first = true;
    // One point of every line at x, line j's value being value(j).
    auto add = [&](int x, auto&& value) {
        if (first || !reduce)
            for (std::size_t j = 0; j < n; ++j) red[j].Keep(x, y(j, value(j)));
        else
            for (std::size_t j = 0; j < n; ++j) red[j].Add(x, y(j, value(j)));
        first = false;
    };
    auto recordAt = [&](int x, int r) { add(x, [&](std::size_t j) -> float { return val(r, j); }); };
    if (tl - tf <= S) {
        recordAt(w.gl, w.f);
        for (int r = w.f + 1; r <= w.l; ++r) recordAt(xAt(t(r) - tf), r);
    } else if (w.following) {
        const float t0 = tl - S;
        int start = -1;
        bool exact = false;
        for (int r = w.l - 1; r >= w.f; --r) {
            if (t(r) == t0) { start = r; exact = true; break; }
            if (t(r) < t0) { start = r; break; }
        }
        int from;
        if (start < 0) {
            for (std::size_t j = 0; j < n; ++j) red[j].Keep(w.gl, y(j, std::nanf("")));   // the bottom edge
            first = false;
            from = w.f + 1;
        } else {
            if (exact) recordAt(w.gl, start);
            else add(w.gl, [&](std::size_t j) { return interp(start, start + 1, t0, j); });
            from = start + 1;
        }
        for (int r = from; r <= w.l; ++r) recordAt(xAt(t(r) - t0), r);
    } else {
        const float t1 = tf + S;
        recordAt(w.gl, w.f);
        for (int r = w.f + 1; r <= w.l; ++r) {
            if (t(r) <= t1) {
                recordAt(xAt(t(r) - tf), r);
                if (t(r) == t1) break;
            } else {
                add(xAt(S), [&](std::size_t j) { return interp(r - 1, r, t1, j); });
                break;
            }
        }
    }
    for (view::ColumnReducer& r : red) r.Flush();
}

template <class TimeOf, class ValueOf, class YOf>
void TrendLinePoints(const TrendWindow& w, TimeOf&& t, ValueOf&& val, YOf&& y, std::vector<plat::ui::Point>& out,
                     bool reduce = true) {
    std::vector<std::vector<plat::ui::Point>> lines(1);
    lines[0].swap(out);
    TrendLinesPoints(
        w, t, [&](int r, std::size_t) -> float { return val(r); },
        [&](std::size_t, float v) -> int { return y(v); }, lines, reduce);
    out.swap(lines[0]);
}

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
