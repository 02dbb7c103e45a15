// Costs the view code plans around: a 300,000-point trace into a 1200 x 800
// canvas (whole, and decimated to one min/max pair per pixel column), the same
// trace with wide pens against the one-pixel pen, an XOR rubber band, the
// labels of a graph redrawn, posting messages to a window, and building a
// 250-control dialog from its table.
#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/dc.h"
#include "platform/ui/dialog.h"
#include "platform/ui/font_map.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"
#include "bench/support/rig_bench_main.h"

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

double drawTraceMs(QImage& img, const std::vector<Point>& pts, int width) {
    const auto start = std::chrono::steady_clock::now();
    DC dc(&img);
    dc.SelectPen({PS_SOLID, width, RGB(0, 0, 255)});
    dc.Polyline(pts);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The whole trace with a pen of width Arg; "x_width0" is its time over the
// one-pixel pen's, both measured in this run (target: width 3 within 3x).
void BM_PolylineWidth(benchmark::State& state) {
    QImage img = MakeOffscreen(1200, 800);
    const auto pts = makeTrace(300000, 1200, 800);
    const int width = int(state.range(0));
    double base = 0, wide = 0;
    for (auto _ : state) {
        state.PauseTiming();
        base += drawTraceMs(img, pts, 0);
        state.ResumeTiming();
        wide += drawTraceMs(img, pts, width);
    }
    state.counters["x_width0"] = base > 0 ? wide / base : 0;
}
BENCHMARK(BM_PolylineWidth)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(0.5);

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

// The texts a graph draws on every redraw: axis numbers (right-aligned on
// the y axis, centred under the x axis), legend names on an opaque
// background and units, in the views' two label fonts.
struct Label {
    int x, y;
    UINT align;
    int bkMode;
    std::string text;
};

std::vector<Label> graphLabels() {
    std::vector<Label> labels;
    for (int i = 0; i <= 10; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1E", std::pow(10.0, -12 + i));
        labels.push_back({60, 40 + i * 60, TA_RIGHT | TA_TOP, TRANSPARENT, buf});
        labels.push_back({80 + i * 100, 720, TA_CENTER | TA_TOP, TRANSPARENT, std::to_string(i * 10)});
    }
    for (const char* name : {"H2", "He", "CH4", "H2O", "N2", "O2", "Ar", "CO2", "Total"})
        labels.push_back({1000, 40 + int(labels.size()) * 12, TA_LEFT | TA_TOP, OPAQUE, name});
    for (const char* unit : {"Ion current [A]", "Mass [amu]", "Pressure [Pa]", "Time [min]"})
        labels.push_back({400, 760, TA_LEFT | TA_TOP, TRANSPARENT, unit});
    return labels;
}

const Font kLabelFonts[] = {{"MS Sans Serif", -11, FW_NORMAL}, {"MS Sans Serif", -13, FW_BOLD}};

// The labels through the device context.
double drawLabelsDcMs(QImage& img, const std::vector<Label>& labels) {
    const auto start = std::chrono::steady_clock::now();
    DC dc(&img);
    dc.SetTextColor(RGB(0, 0, 128));
    dc.SetBkColor(RGB(255, 255, 224));
    for (const Font& font : kLabelFonts) {
        dc.SelectFont(font);
        for (const Label& l : labels) {
            dc.SetTextAlign(l.align);
            dc.SetBkMode(l.bkMode);
            dc.TextOut(l.x, l.y, l.text);
        }
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The same labels with plain QPainter::drawText, measuring the texts that
// need their width and keeping the painter's state around each.
double drawLabelsPainterMs(QImage& img, const std::vector<Label>& labels) {
    const auto start = std::chrono::steady_clock::now();
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (const Font& font : kLabelFonts) {
        const QFont f = MakePixelFont(font.face, std::abs(font.height), font.weight >= 600);
        const QFontMetricsF fm(f);
        for (const Label& l : labels) {
            const QString text = QString::fromStdString(l.text);
            const bool centred = (l.align & TA_CENTER) == TA_CENTER, right = !centred && (l.align & TA_RIGHT);
            const double width = centred || right || l.bkMode == OPAQUE ? fm.horizontalAdvance(text) : 0.0;
            const double ox = centred ? -width / 2 : right ? -width : 0.0;
            p.save();
            p.translate(l.x, l.y);
            if (l.bkMode == OPAQUE)
                p.fillRect(QRectF(ox, 0, width, fm.height()), QColor(255, 255, 224));
            p.setFont(f);
            p.setPen(QColor(0, 0, 128));
            p.drawText(QPointF(ox, fm.ascent()), text);
            p.restore();
        }
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A graph's labels drawn again and again; "x_drawText" is the device
// context's time over plain QPainter::drawText's, both measured in this run.
void BM_GraphLabels(benchmark::State& state) {
    QImage img = MakeOffscreen(1200, 800);
    const auto labels = graphLabels();
    double base = 0, dc = 0;
    for (auto _ : state) {
        state.PauseTiming();
        base += drawLabelsPainterMs(img, labels);
        state.ResumeTiming();
        dc += drawLabelsDcMs(img, labels);
    }
    state.counters["x_drawText"] = base > 0 ? dc / base : 0;
}
BENCHMARK(BM_GraphLabels)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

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

// A dialog of 250 controls (labels, edits with up-downs, check boxes, combos)
// built from its table, initialised by data exchange and shown: about 20 ms
// measured; keep it under 50 ms.
const DialogTemplate& bigTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d{9999, "Channels", "MS Sans Serif", 8, 640, 420, ds::SysMenu, {}};
        int id = 2000;
        for (int row = 0; row < 50; ++row) {
            const int x = (row / 25) * 320 + 7, y = (row % 25) * 16 + 7;
            d.controls.push_back({IDC_STATIC, ControlKind::Static, "Ch" + std::to_string(row + 1), x, y + 2, 30, 8});
            d.controls.push_back({id++, ControlKind::Edit, "", x + 34, y, 40, 12, cs::TabStop | cs::Number});
            d.controls.push_back({id++, ControlKind::UpDown, "", x + 74, y, 10, 12,
                                  cs::AutoBuddy | cs::SetBuddyInt | cs::Right});
            d.controls.push_back({id++, ControlKind::CheckBox, "Enable", x + 90, y + 1, 50, 10, cs::TabStop});
            d.controls.push_back({id++, ControlKind::ComboBox, "", x + 146, y, 90, 60, cs::DropDownList | cs::TabStop,
                                  {"only connects", "filament on", "start measurement."}});
        }
        return d;
    }();
    return t;
}

class BigDlg : public Dialog {
public:
    BigDlg() : Dialog(bigTemplate()) {}
    int values[50] = {};
    int checks[50] = {};
    int modes[50] = {};

protected:
    void DoDataExchange(DataExchange& dx) override {
        for (int row = 0; row < 50; ++row) {
            DDX_Text(&dx, 2000 + row * 4, values[row]);
            DDX_Check(&dx, 2000 + row * 4 + 2, checks[row]);
            DDX_CBIndex(&dx, 2000 + row * 4 + 3, modes[row]);
        }
    }
    bool OnInitDialog() override {
        Dialog::OnInitDialog();
        for (int row = 0; row < 50; ++row)
            SetRange(2000 + row * 4 + 1, 1, 300);
        return true;
    }
};

void BM_BuildLoadShow250ControlDialog(benchmark::State& state) {
    for (auto _ : state) {
        auto* dlg = new BigDlg();
        for (int row = 0; row < 50; ++row)
            dlg->values[row] = row + 1;
        dlg->Create(nullptr, false);
        QCoreApplication::processEvents();  // lays out and paints the shown window
        benchmark::DoNotOptimize(dlg->GetDlgItemText(2000));
        delete dlg;
    }
}
BENCHMARK(BM_BuildLoadShow250ControlDialog)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::runWithApplication(argc, argv); }
