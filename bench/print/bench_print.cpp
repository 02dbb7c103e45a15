// Printing a sensor window's graph.
//
// BM_PrintTrend/<0 following, 1 scrolled back>: the Trend page of 300,000
// records and 21 traces (20 channels and the total pressure) into an A4
// landscape PDF at 600 dpi, through the renderer the program prints with;
// counter pdf_kb is the file's size. BM_PrintTrendBaseline/<same> draws the
// same reduced points, a polyline per trace, with a plain QPdfWriter and
// QPainter (pdf_kb likewise). BM_PrintTrendEveryRecord draws a point per
// record instead. BM_PreviewTrend renders the page into the 100 dpi
// preview image; BM_TrendView redraws the same window on the screen as
// bench/view's BM_TrendView does, for the ratio in one run. BM_PrintAnalog is
// the Analog page of 8,000 bars; BM_AnalogFills 8,000 plain fills into the
// same kind of PDF. BM_PrintMemory reports the resident growth over ten
// prints (rss_growth_kb) against the records' own size (document_kb).
#include <QApplication>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/varnix_app.h"
#include "bench/support/resident_memory.h"
#include "bench/view/view_bench_support.h"
#include "document/data_file_format.h"
#include "document/varnix_doc.h"
#include "platform/ui/dc.h"
#include "platform/ui/printing.h"
#include "tools/datagen/datagen.h"
#include "view/drawing_objects.h"
#include "view/panels/print_page.h"
#include "view/panels/print_renderers.h"
#include "view/varnix_view.h"
#include "view/view_state.h"
#include "bench/support/rig_bench_main.h"

using namespace plat::ui;

namespace {

constexpr int kRecords = 300000;
constexpr int kLines = 21;

std::string tempPath(const char* name) {
    static const std::string dir = [] {
        char templ[] = "/tmp/bench-print-XXXXXX";
        const char* d = mkdtemp(templ);
        return std::string(d ? d : "/tmp");
    }();
    return dir + "/" + name;
}

double fileKb(const std::string& path) { return double(QFile(QString::fromStdString(path)).size()) / 1024.0; }

CVarnixMVXDoc& trendDoc() {
    static CVarnixMVXDoc* d = [] {
        auto* doc = new CVarnixMVXDoc();
        viewbench::setTrendChannels(*doc, 20, [](int k) { return k + 2; });
        viewbench::setTrendYRanges(*doc);
        doc->Recipe().setI32(doc::rcp::TotalPressureOn, 1);
        doc->TrendValueCount = 20;
        doc->TrendExtraSwitch[0] = doc->TrendExtraAlarmSwitch[0] = 1;
        doc->ExtraValueCount = doc->ExtraAlarmSwitchCount = 1;
        doc->TrendRequestPeriodMs = 1000;
        for (int i = 0; i < kRecords; ++i) {
            doc->AllocateRecord(i, kLines);
            CMVXData* rec = doc->Record(i);
            for (int k = 0; k < kLines; ++k)
                rec->Values()[k] =
                    float(std::pow(10.0, -10 + 0.25 * k + std::sin(i / (500.0 + 37 * k)) + 0.1 * ((i * 7 + k) % 5)));
            rec->ElapsedSeconds = i;
            rec->TimeStamp = 1700000000 + i;
        }
        doc->RecordCount = kRecords;
        doc->TrendCursorIndex = kRecords / 2;
        view::TimeSpanIndexRaw(*doc) = 11;   // one day
        return doc;
    }();
    return *d;
}

// A view of the document drawn once on a 1,337 x 914 window, following the
// newest record or scrolled back.
std::unique_ptr<CVarnixMVXView> makeView(CVarnixMVXDoc& d, bool history) {
    view::BuildDrawingObjects(theApp(), true);
    auto v = std::make_unique<CVarnixMVXView>(&d);
    v->OnInitialUpdate();
    v->resize(1337, 914);
    v->OnSize(1337, 914);
    if (history) v->HistoryPos = 16000;
    v->RedrawNow();
    return v;
}

void printToPdf(CVarnixMVXView& v, const std::string& path) {
    PrintDC dc(path, 210, 297, true, 600);
    dc.StartDoc("bench");
    dc.StartPage();
    benchmark::DoNotOptimize(panels::PrintViewPage(v, dc));
    dc.EndPage();
    dc.EndDoc();
}

void BM_PrintTrend(benchmark::State& state) {
    auto v = makeView(trendDoc(), state.range(0) != 0);
    const std::string path = tempPath("trend.pdf");
    for (auto _ : state) printToPdf(*v, path);
    state.counters["pdf_kb"] = fileKb(path);
}

// The trend lines of the printed page (its 0.1 mm units, y up), as the
// renderer draws them, read back from a recording of the page.
std::vector<std::vector<Point>> printedLines(CVarnixMVXView& v) {
    PageSetupValues setup;
    setup.landscape = true;
    std::vector<std::vector<Point>> out;
    {
        QImage page = MakePreviewPage(setup, 1.0);
        RecordingDC dc(&page);
        panels::PrintViewPage(v, dc);
        for (const std::string& call : dc.Calls()) {
            if (call.rfind("Polyline ", 0) != 0) continue;
            std::vector<Point> pts;
            const char* c = call.c_str() + 9;
            int x = 0, y = 0, n = 0;
            while (std::sscanf(c, "%d,%d%n", &x, &y, &n) == 2) {
                pts.push_back({x, y});
                c += n;
            }
            out.push_back(std::move(pts));
        }
    }
    return out;
}

// Every record of the same window as a point, on the printed lines' scale.
std::vector<std::vector<Point>> everyRecordLines(CVarnixMVXView& v, const std::vector<std::vector<Point>>& printed) {
    CVarnixMVXDoc& d = *v.GetDocument();
    int gl = INT32_MAX, xr = INT32_MIN, gb = INT32_MAX, gt = INT32_MIN;
    for (const auto& line : printed)
        for (const Point& p : line) {
            gl = std::min(gl, p.x);
            xr = std::max(xr, p.x);
            gb = std::min(gb, p.y);
            gt = std::max(gt, p.y);
        }
    const int S = view::kTimeSpans[view::TimeSpanIndex(d)].seconds;
    const bool following = v.HistoryPos == view::kHistoryEnd;
    panels::TrendWindow win{std::clamp(v.FirstShownRecord, 0, kRecords - 1),
                            std::clamp(v.LastShownRecord, 0, kRecords - 1), double(S), double(xr - gl) / S, gl,
                            following};
    std::vector<std::vector<Point>> out(kLines);
    for (int k = 0; k < kLines; ++k) {
        const panels::AxisRange r{1, k == 20 ? 0 : -4, 1, k == 20 ? -8 : -12, true};
        panels::TrendLinePoints(
            win, [&](int i) { return float(d.Record(i)->ElapsedSeconds); },
            [&](int i) { return d.Record(i)->Value(k); }, [&](float x) { return panels::PrintValueY(r, x, gt, gb); },
            out[std::size_t(k)], false);
    }
    return out;
}

// The lines drawn with a plain QPdfWriter and QPainter at 600 dpi, mapped
// from the page's 0.1 mm units.
void plainPdf(const std::vector<std::vector<Point>>& lines, const std::string& path) {
    QPdfWriter w(QString::fromStdString(path));
    w.setResolution(600);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setPageOrientation(QPageLayout::Landscape);
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&w);
    const double s = 600.0 / 254.0;   // dots per 0.1 mm
    p.scale(s, -s);
    std::vector<QPoint> q;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        p.setPen(QPen(QColor::fromHsv(int(k * 17) % 360, 255, 200), 0));
        q.clear();
        for (const Point& pt : lines[k]) q.push_back({pt.x, pt.y});
        p.drawPolyline(q.data(), int(q.size()));
    }
    p.end();
}

void BM_PrintTrendBaseline(benchmark::State& state) {
    auto v = makeView(trendDoc(), state.range(0) != 0);
    const auto lines = printedLines(*v);
    state.counters["lines"] = double(lines.size());
    const std::string path = tempPath("baseline.pdf");
    for (auto _ : state) plainPdf(lines, path);
    state.counters["pdf_kb"] = fileKb(path);
}

void BM_PrintTrendEveryRecord(benchmark::State& state) {
    auto v = makeView(trendDoc(), state.range(0) != 0);
    const auto printed = printedLines(*v);
    const std::string path = tempPath("every.pdf");
    for (auto _ : state) plainPdf(everyRecordLines(*v, printed), path);
    state.counters["pdf_kb"] = fileKb(path);
}

void BM_PreviewTrend(benchmark::State& state) {
    auto v = makeView(trendDoc(), state.range(0) != 0);
    PageSetupValues setup;
    setup.landscape = true;
    for (auto _ : state) {
        QImage sheet = MakePreviewPage(setup, 100 / 25.4);
        DC dc(&sheet);
        benchmark::DoNotOptimize(panels::PrintViewPage(*v, dc));
    }
}

// The same document's window redrawn whole on the screen (what bench/view's
// BM_TrendView measures), the yardstick of the preview in the same run.
void BM_TrendView(benchmark::State& state) {
    auto v = makeView(trendDoc(), state.range(0) != 0);
    for (auto _ : state) {
        v->TrendReduction.Forget();   // a full redraw
        v->DrawTrendGraph();
    }
    state.counters["records"] = v->LastShownRecord - v->FirstShownRecord + 1;
}

CVarnixMVXDoc& analogDoc() {
    static CVarnixMVXDoc* d = [] {
        CVarnixMVXDoc* doc = datagen::MakeAnalogDocument().release();
        doc->AnalogGraphXStart = 1;
        doc->AnalogGraphXEnd = 400;   // 8,000 points
        return doc;
    }();
    return *d;
}

void BM_PrintAnalog(benchmark::State& state) {
    auto v = makeView(analogDoc(), false);
    const std::string path = tempPath("analog.pdf");
    for (auto _ : state) printToPdf(*v, path);
    state.counters["bars"] = double(view::ShownAnalogRange(analogDoc()).last - view::ShownAnalogRange(analogDoc()).first + 1);
}

void BM_AnalogFills(benchmark::State& state) {
    const std::string path = tempPath("fills.pdf");
    for (auto _ : state) {
        PrintDC dc(path, 210, 297, true, 600);
        dc.StartDoc("bench");
        dc.StartPage();
        dc.SetMapMode(MM_LOMETRIC);
        const Brush b{RGB(0, 0, 255)};
        for (int k = 0; k < 8000; ++k) {
            const int x = 300 + k * 2500 / 8000;
            dc.FillRect({x, -300 - (k * 7919) % 1200, x + 1, -1700}, b);
        }
        dc.EndPage();
        dc.EndDoc();
    }
}

void BM_PrintMemory(benchmark::State& state) {
    auto v = makeView(trendDoc(), false);
    const std::string path = tempPath("memory.pdf");
    printToPdf(*v, path);   // caches and fonts settle
    for (auto _ : state) {
        const long before = benchsupport::ResidentKb();
        for (int k = 0; k < 10; ++k) printToPdf(*v, path);
        state.counters["rss_growth_kb"] = double(benchsupport::ResidentKb() - before);
    }
    state.counters["document_kb"] = double(kRecords) * kLines * sizeof(float) / 1024.0;
}

BENCHMARK(BM_PrintTrend)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintTrendBaseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintTrendEveryRecord)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewTrend)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintAnalog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalogFills)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::runWithApplication(argc, argv); }
