// The idle update pass of the command states: the main frame refreshes its
// own bars every 200 ms and then every sensor window's five bars (their
// buttons and check boxes through each command's update rule). Measured
// here: 32 live sensor windows' pass next to the main frame's own pass in
// the same run, each as a share of one core at that rate, and the menu of
// the sensor windows evaluated as before it opens.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <vector>

#include "app/varnix_app.h"
#include "bench/support/rig_bench_main.h"
#include "document/varnix_doc.h"
#include "mainframe/main_frame.h"
#include "sensorlink/sensor_link.h"
#include "sensorwindow/child_frame.h"

using benchsupport::threadCpuSeconds;

namespace {

constexpr int kSensors = 32;
constexpr double kIdleIntervalSeconds = 0.2;

struct Rig {
    CVarnixMVXApp app;
    std::unique_ptr<CSensorLink> link;
    CMainFrame* frame = nullptr;
    std::vector<sensorwindow::CChildFrame*> windows;

    Rig() {
        SetTheApp(&app);
        app.AutoMesFlag = 1;
        link = std::make_unique<CSensorLink>(app);
        frame = new CMainFrame(app);
        frame->LoadFrame();
        frame->resize(1200, 800);
        frame->show();
        for (int n = 1; n <= kSensors; ++n) {
            auto doc = std::make_unique<CVarnixMVXDoc>();
            doc->SensorNumber = n;
            doc->SensorKind = 1;
            doc->MeasurementMode = 2;
            doc->AppliedRecipe.mode = 2;
            doc->AppliedRecipe.trendYAxisUnit = 1;
            app.Link[n].Doc = doc.get();
            sensorwindow::CChildFrame::Links links;
            links.link = link.get();
            windows.push_back(sensorwindow::CChildFrame::Open(*frame, app, std::move(doc), links));
        }
        QCoreApplication::processEvents();
        if (windows.back())
            windows.back()->MDIActivate();
        QCoreApplication::processEvents();
        frame->RefreshMenuBar();
    }
    ~Rig() {
        for (int n = 1; n <= kSensors; ++n)
            app.Link[n].Doc = nullptr;
        delete frame;
        link.reset();
        SetTheApp(nullptr);
    }
    // The main frame's own bars (what its idle pass does before the windows).
    void mainPass() { frame->plat::ui::FrameBase::UpdateCommandUI(); }
    void windowsPass() {
        for (auto* w : windows)
            if (w)
                w->UpdateCommandUI();
    }
};

Rig* g_rig = nullptr;

template <class F>
double secondsPerCall(F&& f, int calls) {
    const double t0 = threadCpuSeconds();
    for (int i = 0; i < calls; ++i)
        f();
    return (threadCpuSeconds() - t0) / calls;
}

void BM_IdleUpdatePass(benchmark::State& state) {
    Rig& r = *g_rig;
    const int calls = 200;
    double mainS = 0, winS = 0, menuS = 0;
    for (auto _ : state) {
        mainS = secondsPerCall([&] { r.mainPass(); }, calls);
        winS = secondsPerCall([&] { r.windowsPass(); }, calls);
        menuS = secondsPerCall([&] { r.frame->UpdateMenu(); }, calls);
    }
    state.counters["main_pass_us"] = mainS * 1e6;
    state.counters["windows32_pass_us"] = winS * 1e6;
    state.counters["menu_us"] = menuS * 1e6;
    state.counters["menu_id"] = r.frame->CurrentMenuId();
    state.counters["main_core_share_percent"] = mainS / kIdleIntervalSeconds * 100.0;
    state.counters["windows32_core_share_percent"] = winS / kIdleIntervalSeconds * 100.0;
    state.counters["windows32_over_main"] = mainS > 0 ? winS / mainS : 0;
}

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::runWithRig(argc, argv, g_rig, [] {
        benchmark::RegisterBenchmark("SensorWindows/IdleUpdatePass", BM_IdleUpdatePass)
            ->Iterations(1)->Unit(benchmark::kMillisecond);
    });
}
