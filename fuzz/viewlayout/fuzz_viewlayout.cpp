// A data file read and laid out in a view without drawing it, so that every
// input gets through at the rate the drawing of fuzz_viewdraw does not
// allow: the graph areas of the one- and two-graph displays at the input's
// window size, the record under each column of the trend and scan-trend
// parts and of the cursor, the screen rows of every threshold, the search
// over the file's lot and date lists with the window moved to each hit, and
// the display-setting sheets' fill and write-back. The first input byte
// picks those; the rest is the file.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/varnix_app.h"
#include "fuzz/view_inputs.h"
#include "document/varnix_doc.h"
#include "view/search_dialog.h"
#include "view/setting_openers.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

namespace {

using namespace fuzzview;

CVarnixMVXView* g_view = nullptr;   // one view for every input: building its form is slow

void SearchLists(CVarnixMVXView& v, CVarnixMVXDoc& d) {
    std::size_t budget = 64;   // entries searched per input
    for (const doc::LotDateEntry& e : d.LotList) {
        if (!budget--) break;
        const std::string lot = EntryText(e);
        const auto glasses = view::GlassChoices(d, lot);
        for (std::size_t g = 0; g < glasses.size() && g < 8; ++g) {
            const view::SearchTarget t = view::FindSearchTarget(d, true, g != 0, lot, glasses[g], "");
            if (t.found) v.MoveTrendWindowTo(t.first);
        }
    }
    for (const doc::LotDateEntry& e : d.DateList) {
        if (!budget--) break;
        const view::SearchTarget t = view::FindSearchTarget(d, false, false, "", "", EntryText(e));
        if (t.found) v.MoveTrendWindowTo(t.first);
    }
    (void)view::FindSearchTarget(d, true, false, "no such lot", "", "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t pick = data[0];
    FuzzHost host;
    CVarnixMVXDoc d;
    if (!ReadFile(d, host, data, size)) return 0;
    d.DrawEnabledFlag = 1;
    d.GraphOnlyFlag = pick & 1;
    if (!g_view) g_view = new CVarnixMVXView(nullptr);
    CVarnixMVXView& v = *g_view;
    v.AttachDocument(&d);
    v.HistoryPos = (pick >> 1) & 1 ? int(pick) * 40 : view::kHistoryEnd;
    v.OnInitialUpdate();
    // A window of any size, too small for a graph included.
    const int cx = 40 + int(pick & 0x3C) * 16, cy = 20 + int(pick >> 6) * 200;
    v.resize(cx, cy);
    v.OnSize(cx, cy);
    for (int graphs : {0, 1}) {
        view::TwoGraphs(d) = graphs;
        switch (d.MeasurementMode) {
        case 1:
            for (int ratio : {int(pick >> 5) - 1, 1}) {
                view::ScanTwoGraphRatio(d) = ratio;
                v.SplitScanPairAreas();
                for (int x : {-1, 0, v.GraphLeft, v.GraphLeft + int(pick) * 3, cx})
                    v.SetScanCursorFromPoint({x, (v.GraphTop + v.GraphBottom) / 2});
            }
            break;
        case 2:
        case 6:
            v.SplitTrendPairAreas();
            for (int span : {0, (pick >> 2) % 18}) {
                view::TimeSpanIndexRaw(d) = span;
                for (int x : {-1, 0, v.GraphLeft, v.GraphLeft + int(pick) * 5, cx})
                    (void)v.TrendRecordAt(x);
            }
            for (int trace = 0; trace <= 24; ++trace)
                (void)v.ThresholdToScreenY(trace, pick & 3, trace > 21 ? 1 : 0, v.GraphBitmapBottom, pick % 3);
            break;
        default: break;
        }
    }
    BuildLists(d, pick);
    SearchLists(v, d);
    RunSheets(d, pick);
    v.AttachDocument(nullptr);
    return 0;
}
