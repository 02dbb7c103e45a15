// A data file read into a view and printed: the page of its one- and of its
// two-graph display (a Scan file's pair at the ratio the input picks, a
// trend file's with the bars, span and cursor the input picks) on a sheet
// whose size, orientation and resolution and whose margins (any, those
// leaving no room too) come from the input's last bytes. The first input
// byte picks those; the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "fuzz/view_inputs.h"
#include "platform/ui/dc.h"
#include "platform/ui/printing.h"
#include "view/panels/print_page.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

namespace {

using namespace fuzzview;

constexpr double kSheetDots = 240;   // the printed sheet's longer side at most, in dots

// What the display holds when printed, as its settings leave it.
void PickDisplay(CVarnixMVXDoc& d, std::uint8_t pick) {
    switch (d.MeasurementMode) {
    case 1:
        view::LoadScanDisplayValues(d, view::ScanHistoryRecord(d));
        view::ScanTwoGraphRatio(d) = pick & 2 ? int(pick >> 5) - 1 : 1;
        break;
    case 2:
    case 6:
        view::TimeSpanIndexRaw(d) = (pick >> 2) % 18;
        view::TrendCursorRecord(d) = int(pick) - 128;
        for (int k = 0; k < 23; ++k) view::BarShown(d, k) = (pick >> (k % 8)) & 1;
        view::BarPressureWarning(d) = 1;
        d.ScanViewValue = int(pick & 7);
        break;
    case 3:
        view::Extra(d).AnalogBlockStart = int(pick) * 41;
        view::NumericDisplay(d, 2) = (pick >> 2) & 1;
        break;
    case 4: view::Extra(d).CalibrationStep = pick & 1 ? 30 : 40; break;
    default: break;
    }
}

// The printed page of one and of two graphs into the sheet of a print
// preview: its size, orientation and resolution and the margins from the
// input's last bytes.
void PrintPages(CVarnixMVXView& v, CVarnixMVXDoc& d, std::uint8_t pick, const std::uint8_t* data, std::size_t size) {
    auto from = [&](std::size_t k) { return size > k ? int(data[size - 1 - k]) : 0; };
    CVarnixMVXApp& app = theApp();
    app.MarginLeft = from(0) * 60 - 2000;
    app.MarginTop = from(1) * 60 - 2000;
    app.MarginRight = from(2) * 60 - 2000;
    app.MarginBottom = from(3) * 60 - 2000;
    plat::ui::PageSetupValues setup;
    setup.landscape = (pick >> 3) & 1;
    setup.paperWidthMm = 20 + from(4) * 2;
    setup.paperHeightMm = 20 + from(5) * 2;
    // The renderers lay the page out in tenths of a millimetre, so the
    // resolution only scales it: a sheet of at most kSheetDots a side keeps
    // every input's sheet and margins without filling an image of millions
    // of pixels twice per input.
    const double dotsPerMm =
        std::min(0.5 + (from(6) & 7), kSheetDots / std::max({1.0, setup.paperWidthMm, setup.paperHeightMm}));
    const int two = view::TwoGraphs(d);
    for (int graphs : {0, 1}) {
        view::TwoGraphs(d) = graphs;
        QImage sheet = plat::ui::MakePreviewPage(setup, dotsPerMm);
        plat::ui::DC dc(&sheet);
        (void)panels::PrintViewPage(v, dc);
    }
    view::TwoGraphs(d) = two;
    app.MarginLeft = app.MarginTop = app.MarginRight = app.MarginBottom = 1000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t pick = data[0];
    FuzzHost host;
    CVarnixMVXDoc d;
    if (!ReadFile(d, host, data, size)) return 0;
    // The page is laid out from the document alone: the view is set up as
    // the program opens the file but neither sized nor drawn.
    d.DrawEnabledFlag = 1;
    CVarnixMVXView& v = SharedView();
    v.AttachDocument(&d);
    v.OnInitialUpdate();
    PickDisplay(d, pick);
    PrintPages(v, d, pick, data, size);
    v.AttachDocument(nullptr);
    return 0;
}
