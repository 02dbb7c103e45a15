// A data file read, then drawn by every renderer of its mode: the paint of
// the view, the one-graph renderers at several time spans, cursor records
// and history positions, then the two-graph displays (line tables, ratios,
// bars, thresholds, search bands), the search over the file's lot and date
// lists and the display-setting sheets' fill and write-back. The first input
// byte picks those; the rest is the file. The history bars and cursor keys
// (fuzz_viewscroll) and the printed pages (fuzz_viewprint) have targets of
// their own, each input's drawing being the slow part of all three.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/varnix_doc.h"
#include "fuzz/view_inputs.h"
#include "view/search_dialog.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

namespace {

using namespace fuzzview;


void SearchLists(CVarnixMVXView& v, CVarnixMVXDoc& d) {
    view::SearchTarget last;
    std::size_t budget = 64;   // entries searched per input
    for (const doc::LotDateEntry& e : d.LotList) {
        if (!budget--) break;
        const std::string lot = EntryText(e);
        const auto glasses = view::GlassChoices(d, lot);
        for (std::size_t g = 0; g < glasses.size() && g < 8; ++g) {
            const view::SearchTarget t = view::FindSearchTarget(d, true, g != 0, lot, glasses[g], "");
            if (!t.found) continue;
            last = t;
            v.MoveTrendWindowTo(t.first);
        }
    }
    for (const doc::LotDateEntry& e : d.DateList) {
        if (!budget--) break;
        const view::SearchTarget t = view::FindSearchTarget(d, false, false, "", "", EntryText(e));
        if (!t.found) continue;
        last = t;
        v.MoveTrendWindowTo(t.first);
    }
    (void)view::FindSearchTarget(d, true, false, "no such lot", "", "");
    if (!last.found || (d.MeasurementMode != 2 && d.MeasurementMode != 6)) return;
    v.DrawTrendGraph();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t pick = data[0];
    FuzzHost host;
    CVarnixMVXDoc d;
    if (!ReadFile(d, host, data, size)) return 0;
    CVarnixMVXView& v = SharedView();
    ShowInView(v, d, pick);
    v.Invalidate();
    v.RedrawNow();
    switch (d.MeasurementMode) {
    case 1:
        v.DrawScanSpectrum();
        v.DrawScanHistorySpectrum();
        view::LoadScanDisplayValues(d, view::ScanHistoryRecord(d));
        v.HistoryPos = (pick >> 1) & 1 ? 100 : view::kHistoryEnd;
        v.RedrawScanCurves();
        v.RedrawGraph();
        // The two-graph display with the file's line table and ratio, and
        // with every ratio a setting may hold.
        view::TwoGraphs(d) = 1;
        v.SearchMarkA = 1;
        v.SearchStartA = int(pick) - 100;
        v.SearchEndA = int(pick) * 7;
        v.Invalidate();
        v.RedrawNow();
        for (int ratio : {int(pick >> 5) - 1, 1}) {
            view::ScanTwoGraphRatio(d) = ratio;
            v.SplitScanPairAreas();
            v.RedrawScanCurves();
            v.SetScanCursorFromPoint({v.GraphLeft + int(pick) * 3, (v.GraphTop + v.GraphBottom) / 2});
        }
        break;
    case 2:
    case 6:
        for (int span : {0, (pick >> 2) % 18}) {
            view::TimeSpanIndexRaw(d) = span;
            for (int pos : {view::kHistoryEnd, (pick & 2) ? 0 : 20000}) {
                v.HistoryPos = pos;
                v.DrawTrendGraph();
            }
        }
        view::TrendCursorRecord(d) = int(pick) - 128;
        v.DrawTrendGraph();
        v.RedrawGraph();
        // The bar graph beside the trend, its thresholds and the cursor pick.
        view::TwoGraphs(d) = 1;
        for (int k = 0; k < 23; ++k) view::BarShown(d, k) = (pick >> (k % 8)) & 1;
        view::BarPressureWarning(d) = 1;
        d.ScanViewValue = int(pick & 7);
        v.SearchMarkB = 1;
        v.SearchStartB = int(pick) - 64;
        v.SearchEndB = int(pick) * 11;
        v.Invalidate();
        v.RedrawNow();
        v.DrawTrendGraphPair();
        (void)v.PickTrendCursor(int(pick) * 5);
        v.RedrawTrendGraphs();
        for (int trace = 0; trace <= 24; ++trace)
            (void)v.ThresholdToScreenY(trace, pick & 3, trace > 21 ? 1 : 0, v.GraphBitmapBottom, pick % 3);
        break;
    case 3:
        // The file's range, DAC table and points; a cursor and a measuring
        // block from the input, inside and outside the sweep.
        v.AnalogCursorPoint = int(pick) * 37 - 500;
        view::Extra(d).AnalogBlockStart = int(pick) * 41;
        d.MeasuringFlag = pick & 2 ? 1 : 0;
        view::NumericDisplay(d, 2) = (pick >> 2) & 1;
        v.DrawAnalogLayout();
        v.OnLButtonDown(0, {v.GraphLeft + int(pick), v.GraphTop + 5});
        v.RedrawGraph();
        d.MeasuringFlag = 0;
        break;
    case 4:
        view::Extra(d).CalibrationStep = pick & 1 ? 30 : 40;
        v.DrawCalibrationLayout();
        v.UpdateCalibrationGraph();
        break;
    default: break;
    }
    BuildLists(d, pick);
    SearchLists(v, d);
    RunSheets(d, pick);
    v.AttachDocument(nullptr);
    return 0;
}
