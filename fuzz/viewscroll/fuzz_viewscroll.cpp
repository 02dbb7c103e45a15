// A data file read and drawn in the two-graph display of its mode with a
// search band from the input (the one-graph display for the other modes),
// then moved through with both history bars and the cursor keys: scroll
// codes and thumb positions from the input's last bytes, the cursor moved
// left and then right past where it started. The first input byte picks the
// window, the band and the moves; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "document/varnix_doc.h"
#include "fuzz/view_inputs.h"
#include "platform/ui/control_host.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

namespace {

using namespace fuzzview;


// Three moves of each history bar: the scroll code (any, the unknown one
// too) and the thumb position from one input byte each, counted from the
// end, then the cursor keys both ways.
void ScrollHistory(CVarnixMVXView& v, std::uint8_t pick, const std::uint8_t* data, std::size_t size) {
    using namespace plat::ui;
    auto from = [&](std::size_t k) { return size > k ? int(data[size - 1 - k]) : 0; };
    v.HistoryEnabled = v.SecondHistoryEnabled = true;
    int k = 0;
    for (int bar : {view::IDC_HISTORY_BAR, view::IDC_SECOND_HISTORY_BAR})
        for (int step = 0; step < 3; ++step, ++k) {
            NotifyInfo n;
            n.id = bar;
            n.scrollCode = from(k) % (SB_ENDSCROLL + 1);
            n.pos = int(pick ^ from(k)) * 129;
            v.OnHistoryScroll(n);
        }
    const int left = 1 + (pick >> 7), right = left + ((pick >> 5) & 3);
    for (int i = 0; i < left; ++i) v.OnCursorLeft();
    for (int i = 0; i < right; ++i) v.OnCursorRight();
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
    if (d.MeasurementMode == 1) {
        view::TwoGraphs(d) = 1;
        view::ScanTwoGraphRatio(d) = pick & 2 ? int(pick >> 5) - 1 : 1;
        v.SearchMarkA = 1;
        v.SearchStartA = int(pick) - 100;
        v.SearchEndA = int(pick) * 7;
    } else if (d.MeasurementMode == 2 || d.MeasurementMode == 6) {
        view::TwoGraphs(d) = 1;
        view::TimeSpanIndexRaw(d) = (pick >> 2) % 18;
        view::TrendCursorRecord(d) = int(pick) - 128;
        v.SearchMarkB = 1;
        v.SearchStartB = int(pick) - 64;
        v.SearchEndB = int(pick) * 11;
    }
    v.HistoryPos = pick & 2 ? 100 : view::kHistoryEnd;
    v.Invalidate();
    v.RedrawNow();
    ScrollHistory(v, pick, data, size);
    v.SearchMarkA = v.SearchMarkB = 0;
    v.AttachDocument(nullptr);
    return 0;
}
