// A data file read, then drawn by every renderer of its mode: the paint of
// the view, the one-graph renderers at several time spans, cursor records
// and history positions, then the two-graph displays (line tables, ratios,
// bars, thresholds, search bands). The first input byte picks those; the
// rest is the file.
#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "document/varnix_doc.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

namespace {

class FuzzHost final : public doc::NullDocHost {
public:
    std::string dataSaveFolder(int) override { return "/nonexistent/"; }
    int gaugeKind(int) override { return 1; }
};

QApplication* g_app = nullptr;
CVarnixMVXView* g_view = nullptr;   // one view for every input: building its form is slow

}  // namespace

// Caches of the font libraries live until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Core\nleak:libQt6Gui\nleak:libQt6Widgets\nleak:libdbus\nleak:libglib\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_app = new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t pick = data[0];
    FuzzHost host;
    CVarnixMVXDoc d;
    d.SetServices(nullptr, nullptr, nullptr, &host);
    plat::ArchiveReader ar(std::vector<std::uint8_t>(data + 1, data + size));
    if (!d.Serialize(ar) || d.NotDataFileFlag) return 0;
    d.DrawEnabledFlag = 1;
    d.GraphOnlyFlag = pick & 1;
    if (!g_view) g_view = new CVarnixMVXView(nullptr);
    CVarnixMVXView& v = *g_view;
    v.AttachDocument(&d);
    v.HistoryPos = view::kHistoryEnd;
    v.OnInitialUpdate();
    v.resize(700 + (pick & 0x30), 500);
    v.OnSize(700 + (pick & 0x30), 500);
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
            (void)v.ScanTrendRecordAt(int(pick) * 3);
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
    default: break;
    }
    v.AttachDocument(nullptr);
    return 0;
}
