// The mode panels. Analog: one reply's redraw of a 400-mass sweep on a
// 1,200 x 800 graph while measuring, against a baseline of 8,000 plain
// fills and one copy. Calibration: the update after a reply against the full
// drawing, and the full drawing of 300,000 records on 90 days against 1 hour.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "app/varnix_app.h"
#include "document/data_file_format.h"
#include "document/varnix_doc.h"
#include "platform/ui/dc.h"
#include "view/drawing_objects.h"
#include "view/panels/mode_panels.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

namespace {

// Builds documents in memory, puts a view of fixed size on each and times single drawing calls of
// that view. The document helpers set the axis, the mode and the data before makeView constructs
// the view. Benchmarks that use a view declare the document first, so the view is destroyed before
// the document it points to.
constexpr int kW = 1322, kH = 894;   // a graph of 1,200 x 800 pixels

std::unique_ptr<CVarnixMVXView> makeView(CVarnixMVXDoc& d) {
    // The comma expression runs InstallModePanels once per process, on the first call, before a
    // view is constructed.
    static const bool installed = (panels::InstallModePanels(), true);
    (void)installed;
    auto v = std::make_unique<CVarnixMVXView>(&d);
    v->OnInitialUpdate();
    v->resize(kW, kH);
    v->OnSize(kW, kH);
    v->ClientRect = {0, 0, kW, kH};
    return v;
}

void axis(CVarnixMVXDoc& d) {
    d.SensorNumber = 1;
    d.DrawEnabledFlag = 1;
    d.YRanges.Top1[0] = 1;
    d.YRanges.Top2[0] = -6;
    d.YRanges.Bottom1[0] = 1;
    d.YRanges.Bottom2[0] = -14;
    d.YRanges.Log[0] = 1;
}

std::unique_ptr<CVarnixMVXDoc> analogDoc() {
    auto d = std::make_unique<CVarnixMVXDoc>();
    axis(*d);
    d->MeasurementMode = 3;
    d->AnalogGraphXStart = 1;
    d->AnalogGraphXEnd = 400;
    d->MeasuringFlag = 1;
    // Masses lie 20 sweep points apart: mass 1 gets 10, mass 2 gets 30 and mass 400 gets 7990.
    for (int m = 0; m <= 400; ++m) d->CalibrationTable[m].DacValue = 20 * m - 10;
    d->CurrentSweep.resize(doc::kAnalogSweepSize);
    // The absolute sine keeps the exponent between -12 and -9, so the values run from 1e-12 to
    // 1e-9.
    for (int i = 0; i < doc::kAnalogSweepSize; ++i)
        d->CurrentSweep[std::size_t(i)] = float(std::pow(10.0, -12 + 3 * std::fabs(std::sin(i * 0.01))));
    view::Extra(*d).AnalogBlockStart = 4000;
    return d;
}

void BM_AnalogReply(benchmark::State& state) {
    auto d = analogDoc();
    auto v = makeView(*d);
    for (auto _ : state) {
        // Moves on by one mass spacing before each drawing, so successive iterations draw
        // different blocks. From 4000 the 199th step gives 7980 and the 200th wraps to 0.
        view::Extra(*d).AnalogBlockStart = (view::Extra(*d).AnalogBlockStart + 20) % 8000;
        v->DrawAnalogLayout();
    }
}

void BM_AnalogBaseline(benchmark::State& state) {
    QImage image = plat::ui::MakeOffscreen(1204, 804);
    QImage canvas = plat::ui::MakeOffscreen(kW, kH);
    for (auto _ : state) {
        {
            // The inner block ends this DC before the image is read by the copy below.
            plat::ui::DC g(&image);
            // Each fill ends at row 802, as top and height always add up to that: k = 299 gives
            // 699 + 103. The columns run from 2 to 1201.
            for (int k = 0; k < 8000; ++k) g.FillSolidRect(2 + int(k * 0.15), 400 + k % 300, 1, 402 - k % 300, 0xFF0000);
        }
        plat::ui::DC c(&canvas);
        c.BitBlt(108, 50, 1204, 804, image, 0, 0);
    }
}

std::unique_ptr<CVarnixMVXDoc> calibrationDoc(int records, int span) {
    auto d = std::make_unique<CVarnixMVXDoc>();
    axis(*d);
    d->MeasurementMode = 4;
    d->AppliedRecipe.calibrationCurrent = 1e-9f;
    view::Extra(*d).CalibrationStep = 40;
    view::TimeSpanIndexRaw(*d) = span;
    for (int i = 0; i < records; ++i) {
        d->AllocateRecord(i, 1);
        CMVXData* r = d->Record(i);
        r->Values()[0] = float(1e-9 * (1 + 0.3 * std::sin(i * 0.01)));
        r->ElapsedSeconds = i;
        r->TimeStamp = 1700000000 + i;
    }
    d->RecordCount = records;
    return d;
}

// Span row 7 (1 hour) or 17 (90 days).
void BM_CalibrationFull(benchmark::State& state) {
    auto d = calibrationDoc(int(state.range(0)), int(state.range(1)));
    auto v = makeView(*d);
    // Drawn once and untimed, so the loop measures the graph alone.
    v->DrawCalibrationLayout();
    for (auto _ : state) v->DrawCalibrationGraph();
}

void BM_CalibrationUpdate(benchmark::State& state) {
    auto d = calibrationDoc(int(state.range(0)), int(state.range(1)));
    auto v = makeView(*d);
    v->DrawCalibrationLayout();
    for (auto _ : state) v->UpdateCalibrationGraph();
}

BENCHMARK(BM_AnalogReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalogBaseline)->Unit(benchmark::kMillisecond);
// The arguments are the record count and the span row. At one record a second, 1,000 records fit
// in the hour, while 300,000 cover about 83 hours: far more than the hour, but a small part of 90
// days.
BENCHMARK(BM_CalibrationFull)->Args({1000, 7})->Args({300000, 7})->Args({300000, 17})->Unit(benchmark::kMillisecond);
// The update between full drawings (a reply whose record is no multiple of R).
BENCHMARK(BM_CalibrationUpdate)->Args({1000, 7})->Args({300000, 7})->Unit(benchmark::kMillisecond);

}  // namespace
