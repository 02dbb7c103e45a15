// Costs the view code plans around: a 300,000-point trace into a 1200 x 800
// canvas (whole, and decimated to one min/max pair per pixel column), an XOR
// rubber band, and posting messages to a window.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/ui/dc.h"
#include "platform/ui/messages.h"

using namespace plat::ui;

namespace {

std::vector<Point> makeTrace(int n, int width, int height) {
    std::vector<Point> pts(n);
    for (int i = 0; i < n; ++i)
        pts[i] = {int(std::int64_t(i) * width / n), int(height / 2 + std::sin(i * 0.01) * height / 3 + (i % 7))};
    return pts;
}

void BM_PolylineFull(benchmark::State& state) {
    QImage img = MakeOffscreen(1200, 800);
    const auto pts = makeTrace(300000, 1200, 800);
    for (auto _ : state) {
        DC dc(&img);
        dc.SelectPen({PS_SOLID, 0, RGB(0, 0, 255)});
        dc.Polyline(pts);
    }
}
BENCHMARK(BM_PolylineFull)->Unit(benchmark::kMillisecond);

void BM_PolylineMinMaxPerColumn(benchmark::State& state) {
    QImage img = MakeOffscreen(1200, 800);
    const auto pts = makeTrace(300000, 1200, 800);
    for (auto _ : state) {
        std::vector<Point> reduced;
        reduced.reserve(2400);
        std::size_t i = 0;
        while (i < pts.size()) {
            const int x = pts[i].x;
            int lo = pts[i].y, hi = pts[i].y;
            for (; i < pts.size() && pts[i].x == x; ++i) {
                lo = std::min(lo, pts[i].y);
                hi = std::max(hi, pts[i].y);
            }
            reduced.push_back({x, lo});
            reduced.push_back({x, hi});
        }
        DC dc(&img);
        dc.SelectPen({PS_SOLID, 0, RGB(0, 0, 255)});
        dc.Polyline(reduced);
    }
}
BENCHMARK(BM_PolylineMinMaxPerColumn)->Unit(benchmark::kMillisecond);

void BM_XorRubberBand(benchmark::State& state) {
    QImage img = MakeOffscreen(1200, 800);
    for (auto _ : state) {
        DC dc(&img);
        dc.SetROP2(R2_XORPEN);
        dc.SelectPen({PS_DOT, 0, RGB(255, 255, 255)});
        dc.SelectBrush(Brush::Hollow());
        dc.Rectangle(100, 100, 900, 700);
    }
}
BENCHMARK(BM_XorRubberBand)->Unit(benchmark::kMicrosecond);

struct Sink : MessageTarget {
    int count = 0;
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return ++count; }
};

void BM_PostAndDispatch1000(benchmark::State& state) {
    Sink sink;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            sink.PostMessage(WM_USER, i, 0);
        PumpMessagesOnce();
    }
}
BENCHMARK(BM_PostAndDispatch1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
