// The Scan display sheet. BM_OpenScanSheet builds the seven-page sheet,
// fills it, walks its pages, paints it once offscreen and cancels it;
// BM_PlainTabs does the same with the same controls as plain widgets in
// tabs. BM_ScanApply writes the sheet's values into a Scan document of
// 300,000 records of 300 masses and redraws it; BM_ScanRedraw is that
// redraw alone. BM_OpenCancelMemory reports the resident growth from cycle
// 20 to cycle 200 of open-and-cancel (counter rss_growth_kb) and over the
// next 180 cycles (rss_growth_next_kb).
//
// The Trend display sheet and the graph layout: BM_OpenTrendSheet builds,
// fills, walks, paints and cancels the five-page Trend sheet (against
// BM_PlainTabs); BM_TrendApply moves the left end by time in a Trend
// document of 1,000,000 records and redraws it, BM_TrendRedraw is that
// redraw alone. BM_OpenLayoutDialog opens "Setting Layout" with its 410
// trace rows, paints it once and cancels it; BM_PlainList is the same
// dialog as plain Qt widgets, BM_BareList (for comparison only) a dialog
// holding nothing but a list of the same 410 rows. BM_SaveLayout writes the layout
// file; BM_PlainWrite writes, syncs and renames the same bytes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <unistd.h>

#include "app/varnix_app.h"
#include "bench/support/resident_memory.h"
#include "displaysettings/display_sheets.h"
#include "displaysettings/trend_sheet.h"
#include "mainframe/graph_layout.h"
#include "mainframe/graph_layout_dialog.h"
#include "document/data_file_format.h"
#include "document/varnix_doc.h"
#include "platform/ui/prompts.h"
#include "tools/datagen/datagen.h"
#include "view/drawing_objects.h"
#include "view/setting_openers.h"
#include "view/varnix_view.h"
#include "view/view_state.h"
#include "bench/support/rig_bench_main.h"

namespace {

constexpr int kRecords = 300000;
constexpr int kMasses = 300;

view::ScanSheetPages scanPages() {
    view::ScanSheetPages p;
    p.Axis = {1, -5, 1, -12, 0};
    p.XFrom = 1;
    p.XTo = kMasses;
    p.MinMass = 1;
    p.MaxMass = kMasses;
    const char* titles[3] = {"Total pressure", "Analog ch1", "Analog ch2"};
    for (int k = 0; k < 3; ++k) {
        auto& e = p.Extra[std::size_t(k)];
        e.Added = true;
        e.Available = 1;
        e.Title = titles[k];
        e.Mode = 1;
        e.Axis = {1, -3, 1, -9, 0};
        p.Trend.Available[std::size_t(k)] = 1;
    }
    p.Color.Colors.assign(8, plat::ui::RGB(10, 20, 30));
    p.History.RecordCount = 10;
    p.History.FirstTime = 1700000000;
    p.History.NewestTime = 1700000090;
    p.History.PickedTime = 1700000090;
    p.History.Latest = 1;
    p.Trend.RatioIndex = 1;
    return p;
}

// Answers every sheet with one offscreen paint and Cancel.
struct PaintThenCancel {
    plat::ui::ScriptedBackend prompts;
    PaintThenCancel() { plat::ui::SetPromptBackend(&prompts); }
    ~PaintThenCancel() { plat::ui::SetPromptBackend(nullptr); }
    void arm() {
        prompts.PushDialogAction([](QDialog& q) {
            benchmark::DoNotOptimize(q.grab());
            return plat::ui::IDCANCEL;
        });
    }
};

void openScanSheetOnce(PaintThenCancel& answer) {
    view::ScanSheetPages p = scanPages();
    view::SheetBinding b{[] { return true; }, nullptr};
    answer.arm();
    displaysettings::CPSheetSetDispScan sheet(p, b);
    benchmark::DoNotOptimize(sheet.Run());
}

void BM_OpenScanSheet(benchmark::State& state) {
    PaintThenCancel answer;
    for (auto _ : state) openScanSheetOnce(answer);
}

// The same controls as plain Qt widgets: seven tabs, built, filled, every
// tab shown once, painted and closed.
QWidget* axisTab(bool show, bool mass) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    if (show) l->addWidget(new QCheckBox("Show"));
    for (const char* label : {"Max of Y axis", "Min of Y axis"}) {
        l->addWidget(new QLabel(label));
        auto* m = new QSpinBox;
        m->setRange(1, 9);
        m->setValue(1);
        auto* e = new QSpinBox;
        e->setRange(-14, 2);
        e->setValue(-5);
        l->addWidget(m);
        l->addWidget(e);
    }
    auto* g = new QGroupBox("Scale of Y axis");
    auto* gl = new QVBoxLayout(g);
    auto* log = new QRadioButton("L&OG");
    log->setChecked(true);
    gl->addWidget(log);
    gl->addWidget(new QRadioButton("L&INEAR"));
    l->addWidget(g);
    if (mass) {
        auto* from = new QSpinBox;
        from->setRange(1, kMasses);
        auto* to = new QSpinBox;
        to->setRange(1, kMasses);
        to->setValue(kMasses);
        l->addWidget(from);
        l->addWidget(to);
    }
    return w;
}

void BM_PlainTabs(benchmark::State& state) {
    for (auto _ : state) {
        QDialog dlg;
        auto* l = new QVBoxLayout(&dlg);
        auto* tabs = new QTabWidget;
        l->addWidget(tabs);
        tabs->addTab(axisTab(false, true), "X && Y axis");
        for (const char* t : {"Total pressure", "Analog ch1", "Analog ch2"}) tabs->addTab(axisTab(true, false), t);
        auto* color = new QWidget;
        auto* cl = new QVBoxLayout(color);
        for (const char* t : {"Bar", "Cursor", "Background", "Grid", "Total Pres.", "Analog ch1", "Analog ch2", "Mark"})
            cl->addWidget(new QLabel(t));
        tabs->addTab(color, "Color");
        auto* dt = new QWidget;
        auto* dl = new QVBoxLayout(dt);
        dl->addWidget(new QDateTimeEdit);
        dl->addWidget(new QDateTimeEdit);
        dl->addWidget(new QCheckBox("Latest"));
        tabs->addTab(dt, "Date && Time");
        auto* tr = new QWidget;
        auto* tl = new QVBoxLayout(tr);
        tl->addWidget(new QCheckBox("Show"));
        for (const char* t : {"1/&1(TrendOnly)", "1/&2", "1/&3", "1/&4", "1/&5", "None", "Total pres.", "Analog ch1",
                              "Analog ch2"})
            tl->addWidget(new QRadioButton(t));
        tabs->addTab(tr, "Trend");
        for (const char* b : {"OK", "Cancel", "&Apply"}) l->addWidget(new QPushButton(b));
        dlg.show();
        for (int i = tabs->count() - 1; i >= 0; --i) tabs->setCurrentIndex(i);
        benchmark::DoNotOptimize(dlg.grab());
        dlg.reject();
    }
}

// Kept to the end of the process (the document services it registers with
// are destroyed before function-local statics would be).
CVarnixMVXDoc& scanDoc() {
    static CVarnixMVXDoc* d = nullptr;
    if (d) return *d;
    d = new CVarnixMVXDoc();
    d->SensorNumber = 1;
    d->MeasurementMode = 1;
    d->RecipeNumber = 1;
    d->DrawEnabledFlag = 1;
    auto r = d->Recipe();
    r.setU8(doc::rcp::Mode, 1);
    r.setU8(doc::rcp::YAxisUnit, 1);
    r.setI16(doc::rcp::ScanFirstMass, 1);
    r.setI16(doc::rcp::ScanLastMass, kMasses);
    d->ScanPointCount = kMasses;
    d->ScanGraphXStart = 1;
    d->ScanGraphXEnd = kMasses;
    for (int i = 0; i < kRecords; ++i) {
        d->AllocateRecord(i, kMasses);
        CMVXData* rec = d->Record(i);
        for (int k = 0; k < kMasses; ++k)
            rec->Values()[k] = float(std::pow(10.0, -11 + 2 * std::sin(0.1 * k + i * 1e-3)));
        rec->TimeStamp = 1700000000 + i;
    }
    d->RecordCount = kRecords;
    return *d;
}

std::unique_ptr<CVarnixMVXView> makeView(CVarnixMVXDoc& d) {
    view::BuildDrawingObjects(theApp(), true);
    auto v = std::make_unique<CVarnixMVXView>(&d);
    v->OnInitialUpdate();
    v->resize(1337, 914);
    v->OnSize(1337, 914);
    return v;
}

void BM_ScanApply(benchmark::State& state) {
    CVarnixMVXDoc& d = scanDoc();
    auto v = makeView(d);
    view::SettingOpenerContext c;
    c.SensorMaxMass = kMasses;
    c.RecreateColorObjects = [] {};
    view::ScanSheetPages p = view::FillScanSheet(d, theApp(), c);
    p.History.Latest = 0;
    int k = 0;
    for (auto _ : state) {
        p.History.PickedTime = 1700000000 + (k++ * 7919) % kRecords;
        view::ApplyScanSheet(p, d, theApp(), c);
        v->RedrawScanCurves();
    }
}

void BM_ScanRedraw(benchmark::State& state) {
    CVarnixMVXDoc& d = scanDoc();
    auto v = makeView(d);
    for (auto _ : state) v->RedrawScanCurves();
}

void BM_OpenCancelMemory(benchmark::State& state) {
    PaintThenCancel answer;
    for (auto _ : state) {
        long at20 = 0, at200 = 0;
        for (int cycle = 1; cycle <= 380; ++cycle) {
            openScanSheetOnce(answer);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (cycle == 20) at20 = benchsupport::ResidentKb();
            if (cycle == 200) at200 = benchsupport::ResidentKb();
        }
        // The second span shows whether growth goes on (a leak) or levels
        // off (the allocator's own reserve).
        state.counters["rss_growth_kb"] = double(at200 - at20);
        state.counters["rss_growth_next_kb"] = double(benchsupport::ResidentKb() - at200);
    }
}

// ---- Trend sheet

constexpr int kTrendRecords = 1000000;

// The generated Trend of four channels, the total pressure and PP-Ratio1
// (kept to the end of the process, as scanDoc()).
CVarnixMVXDoc& trendDoc(int records) {
    static std::map<int, CVarnixMVXDoc*> made;
    CVarnixMVXDoc*& d = made[records];
    if (!d) d = datagen::MakeTrendDocumentWithRatio(records).release();
    return *d;
}

void BM_OpenTrendSheet(benchmark::State& state) {
    PaintThenCancel answer;
    CVarnixMVXDoc& d = trendDoc(100);
    // The application object exists before any window opens: made here,
    // untimed, not by the first opening.
    CVarnixMVXApp& app = theApp();
    view::SettingOpenerContext c;
    c.RecreateColorObjects = [] {};
    for (auto _ : state) {
        view::TrendSheetPages p = view::FillTrendSheet(d, app, c);
        view::SheetBinding b{[] { return true; }, nullptr};
        answer.arm();
        displaysettings::CPSheetSetDispTrend sheet(p, b);
        benchmark::DoNotOptimize(sheet.Run());
    }
}

void BM_TrendApply(benchmark::State& state) {
    CVarnixMVXDoc& d = trendDoc(kTrendRecords);
    auto v = makeView(d);
    view::SettingOpenerContext c;
    c.RecreateColorObjects = [] {};
    view::TrendSheetPages p = view::FillTrendSheet(d, theApp(), c);
    p.Axis.History.Latest = 0;
    p.Axis.History.Changed = true;
    int k = 0;
    for (auto _ : state) {
        p.Axis.History.PickedTime = d.Record((k++ * 7919) % kTrendRecords)->TimeStamp;
        view::ApplyTrendSheet(p, d, theApp(), c);
        v->DrawTrendGraph();
    }
}

void BM_TrendRedraw(benchmark::State& state) {
    CVarnixMVXDoc& d = trendDoc(kTrendRecords);
    auto v = makeView(d);
    for (auto _ : state) v->DrawTrendGraph();
}

// ---- Graph layout

std::string layoutDir() {
    static const std::string dir = [] {
        char templ[] = "/tmp/bench-layout-XXXXXX";
        const char* d = mkdtemp(templ);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

CVarnixMVXApp& layoutApp() {
    static CVarnixMVXApp* app = [] {
        auto* a = new CVarnixMVXApp();
        a->SetProgramFolder(layoutDir());
        a->LoadGraphLayout();
        return a;
    }();
    return *app;
}

void BM_OpenLayoutDialog(benchmark::State& state) {
    PaintThenCancel answer;
    CVarnixMVXApp& app = layoutApp();
    SetTheApp(&app);
    for (auto _ : state) {
        mf::CDlgSetGraphLayout dlg(app, layoutDir() + "/Graph_Layout.INI");
        dlg.Layout = app.Layout;
        for (int s = 1; s <= 4; ++s) dlg.Connected[std::size_t(s)] = 1;
        answer.arm();
        benchmark::DoNotOptimize(dlg.DoModal());
    }
    SetTheApp(nullptr);
}

// The same dialog as plain Qt widgets at the template's places (dialog units
// at 6 x 13 pixels per 4 x 8), with the same texts and items: the sensor list,
// the preview and its 32 hidden cell labels, the axis and range controls as
// spin boxes, the tab bar, both trace lists (the second hidden) with the same
// 410 rows checked as the layout has them; shown and painted once.
void BM_PlainList(benchmark::State& state) {
    CVarnixMVXApp& app = layoutApp();
    const LayoutMatrix& L = app.Layout;
    const auto at = [](QWidget* w, int x, int y, int cx, int cy) {
        w->setGeometry(x * 6 / 4, y * 13 / 8, cx * 6 / 4, cy * 13 / 8);
        return w;
    };
    for (auto _ : state) {
        QDialog dlg;
        dlg.resize(520 * 6 / 4, 330 * 13 / 8);
        dlg.setWindowTitle("Setting Layout");
        at(new QLabel("Holizon maximum(X)", &dlg), 14, 18, 70, 8);
        at(new QSpinBox(&dlg), 86, 16, 24, 12);
        at(new QLabel("Vertical maximum(Y)", &dlg), 14, 34, 70, 8);
        at(new QSpinBox(&dlg), 86, 32, 24, 12);
        at(new QPushButton("Set", &dlg), 116, 24, 30, 14);
        at(new QGroupBox("Matrix", &dlg), 8, 6, 146, 46)->lower();
        at(new QLabel("Sensor(Ch Name)            X   Y  Disp Connect", &dlg), 8, 58, 250, 8);
        auto* sensors = new QListWidget(&dlg);
        for (int n = 1; n <= 32; ++n)
            sensors->addItem(QString::asprintf("%2d %-20s %d %d %d %d", n, app.ChamberNames[std::size_t(n)].c_str(),
                                               L.SensorX[std::size_t(n)], L.SensorY[std::size_t(n)],
                                               L.DispEnable[std::size_t(n)], n <= 4));
        at(sensors, 8, 68, 250, 100);
        auto* preview = new QLabel(&dlg);
        preview->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        at(preview, 266, 8, 244, 160);
        for (int n = 1; n <= 32; ++n) {
            auto* cell = new QLabel(QString::asprintf("Sensor%d\n%s", n, app.ChamberNames[std::size_t(n)].c_str()), &dlg);
            cell->setAlignment(Qt::AlignCenter);
            cell->setFrameStyle(QFrame::Box);
            at(cell, 266, 8, 30, 20)->hide();
        }
        at(new QCheckBox("Common Setting", &dlg), 8, 176, 80, 10);
        at(new QLabel("X axis", &dlg), 100, 177, 30, 8);
        auto* widths = new QComboBox(&dlg);
        for (const char* w : {"30sec", "1min", "2min", "5min", "10min", "15min", "30min", "1hour", "2hours", "5hours",
                              "10hours", "1day", "3days", "7days", "15days", "30days", "60days", "90days"})
            widths->addItem(w);
        at(widths, 130, 175, 60, 12);
        auto* tabs = new QTabBar(&dlg);
        tabs->addTab("Partial pressure");
        tabs->addTab("Sub data");
        at(tabs, 10, 194, 144, 14);
        for (const char* t : {"Non", "TP", "Ana1", "Ana2"}) at(new QRadioButton(t, &dlg), 16, 220, 30, 10)->hide();
        at(new QGroupBox("Sub data", &dlg), 10, 210, 144, 24)->hide();
        for (int y : {242, 264}) {
            at(new QLabel(y == 242 ? "Max of Y axis" : "Min of Y axis", &dlg), 16, y + 2, 46, 8);
            auto* m = new QSpinBox(&dlg);
            m->setRange(1, 9);
            at(m, 64, y, 30, 12);
            at(new QLabel(" x 10", &dlg), 96, y + 2, 18, 8);
            auto* e = new QSpinBox(&dlg);
            e->setRange(-15, 5);
            at(e, 116, y - 4, 34, 12);
        }
        auto* log = new QRadioButton("L&OG", &dlg);
        log->setChecked(true);
        at(log, 20, 292, 34, 10);
        at(new QRadioButton("L&INEAR", &dlg), 60, 292, 40, 10);
        at(new QGroupBox("Scale of Y axis", &dlg), 10, 282, 144, 24)->lower();
        for (bool all : {true, false}) {
            auto* list = new QTreeWidget(&dlg);
            list->setRootIsDecorated(false);
            list->setUniformRowHeights(true);
            list->setHeaderLabels({"Trend", ""});
            QList<QTreeWidgetItem*> rows;
            for (int i = 0; i < kLayoutTraces; ++i) {
                if (!all && !L.TraceShown[std::size_t(i)]) continue;
                auto* row = new QTreeWidgetItem(QStringList{QString::fromStdString(mf::LayoutTraceName(app, i)), "B"});
                if (all) row->setCheckState(0, L.TraceShown[std::size_t(i)] ? Qt::Checked : Qt::Unchecked);
                rows.push_back(row);
            }
            list->addTopLevelItems(rows);
            at(list, 266, 176, 150, 130)->setVisible(all);
        }
        at(new QPushButton("OK", &dlg), 440, 270, 60, 14);
        at(new QPushButton("Cancel", &dlg), 440, 290, 60, 14);
        dlg.show();
        benchmark::DoNotOptimize(dlg.grab());
        dlg.reject();
    }
}

// For comparison only: a dialog with nothing but a list of the same 410 rows
// and two buttons.
void BM_BareList(benchmark::State& state) {
    CVarnixMVXApp& app = layoutApp();
    for (auto _ : state) {
        QDialog dlg;
        auto* l = new QVBoxLayout(&dlg);
        auto* list = new QTreeWidget;
        list->setColumnCount(2);
        for (int i = 0; i < kLayoutTraces; ++i)
            list->addTopLevelItem(
                new QTreeWidgetItem(QStringList{QString::fromStdString(mf::LayoutTraceName(app, i)), "1"}));
        l->addWidget(list);
        for (const char* b : {"OK", "Cancel"}) l->addWidget(new QPushButton(b));
        dlg.show();
        benchmark::DoNotOptimize(dlg.grab());
        dlg.reject();
    }
}

void BM_SaveLayout(benchmark::State& state) {
    const LayoutMatrix L = layoutApp().Layout;
    const std::string path = layoutDir() + "/Graph_Layout.INI";
    std::string reason;
    for (auto _ : state) benchmark::DoNotOptimize(mf::SaveLayoutFile(L, path, reason));
}

void BM_PlainWrite(benchmark::State& state) {
    const std::string path = layoutDir() + "/Graph_Layout.INI";
    std::string reason;
    mf::SaveLayoutFile(layoutApp().Layout, path, reason);
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    const std::string tmp = layoutDir() + "/plain.tmp", target = layoutDir() + "/plain.INI";
    for (auto _ : state) {
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::fsync(fd);
        ::close(fd);
        std::rename(tmp.c_str(), target.c_str());
    }
}

BENCHMARK(BM_OpenScanSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTabs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanApply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCancelMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTrendSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendApply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLayoutDialog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::runWithApplication(argc, argv); }
