// 32 sensor windows polling Trend at 100 ms against the simulated units,
// next to the sensor link's own requests paced the same way (100 ms, 40 ms
// after a refusal) in the same run: replies per second of each and the
// window thread's CPU per reply. Then 32 windows whose every tick finds a
// request in flight and is deferred (100 ms): the share of one core they use.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

#include "program/doc_link_adapter.h"
#include "app/varnix_app.h"
#include "bench/support/rig_bench_main.h"
#include "document/varnix_doc.h"
#include "platform/ui/messages.h"
#include "sensorlink/sensor_link.h"
#include "sensorlink/transport/udp_network.h"
#include "sensorwindow/child_frame.h"
#include "tools/sensorsim/sim_engine.h"

using benchsupport::threadCpuSeconds;

namespace {

constexpr int kSensors = 32;
constexpr int kRemoteBase = 43101, kLocalBase = 44101;
constexpr std::uint32_t kLoopback = 0x7F000001;

// Holds the simulated units, the link and the windows in one process, all over loopback. Sensor
// numbers run from 1 to 32 and index app.Link directly, while the address table starts at 0.
struct Rig {
    CVarnixMVXApp app;
    std::unique_ptr<CUdpNetwork> network;
    std::unique_ptr<CSensorLink> link;
    std::unique_ptr<startup::DocLinkAdapters> adapters;
    sensorsim::SimEngine sim;
    std::vector<sensorwindow::CChildFrame*> windows;
    std::atomic<long> replies{0};

    Rig() {
        SetTheApp(&app);
        for (int i = 0; i < 32; ++i)
            app.Address.Effective[std::size_t(i)] = kLoopback;
        network = std::make_unique<CUdpNetwork>();
        app.Network = network.get();
        link = std::make_unique<CSensorLink>(app);
        link->setPortBases(kRemoteBase, kLocalBase);
        adapters = std::make_unique<startup::DocLinkAdapters>(app);
        // The hook captures this rig and reads its adapters, so both have to outlive the link.
        link->hooks().document = [this](int n) { return adapters->Resolve(n); };
        // A reply reaches the window thread, which ends the request.
        link->hooks().post = [this](unsigned, std::uintptr_t w, std::intptr_t) {
            const int n = int(w);
            // The queued call runs when the application's event loop gets to it, not inside the
            // hook. The busy flag and the reply count therefore change on the window thread, and a
            // sensor stays busy until that loop has run. The number is captured by value because
            // the hook has returned by then.
            QMetaObject::invokeMethod(qApp, [this, n] {
                app.Link[n].DataRequestBusy = 0;
                ++replies;
            }, Qt::QueuedConnection);
        };
        link->OpenSensorNetwork();
        sensorsim::SimOptions opt;
        // The simulator listens where the link sends and answers where the link listens, so these
        // two must mirror the bases given to setPortBases.
        opt.listenBase = kRemoteBase;
        opt.replyBase = kLocalBase;
        for (int n = 1; n <= kSensors; ++n)
            opt.sensors[n] = kLoopback;
        sim.start(opt);
        for (int n = 1; n <= kSensors; ++n) {
            sim.withSensor(n, [](sensorsim::SimSensor& s) { s.state().measurementGroup = 1; });
            auto doc = std::make_unique<CVarnixMVXDoc>();
            doc->SensorNumber = n;
            doc->MeasurementMode = 2;
            doc->TrendRequestPeriodMs = 100;
            // The link entry keeps a plain pointer while the window takes ownership below, so it
            // must be set before the move empties doc.
            app.Link[n].Doc = doc.get();
            app.Link[n].Connected = 1;
            sensorwindow::CChildFrame::Links links;
            links.link = link.get();
            auto* w = new sensorwindow::CChildFrame(app, std::move(doc), links);
            w->OnCreate();
            windows.push_back(w);
        }
    }
    // Stops the sources of work before freeing what they use: first the window timers, then the
    // command threads, then the document pointers, and after that the windows that own the
    // documents. The link goes last because the windows hold a pointer to it.
    ~Rig() {
        for (auto* w : windows)
            for (int id : {2, 10})
                w->KillTimer(id);
        link->WaitForCommandThreads();
        for (int n = 1; n <= kSensors; ++n) {
            app.Link[n].Measuring = 0;
            app.Link[n].Doc = nullptr;
        }
        for (auto* w : windows)
            delete w;
        sim.stop();
        link->CloseSensorNetwork();
        // Released here by hand, while the adapters its hook uses and the network it was opened on
        // still exist.
        link.reset();
        app.Network = nullptr;
        SetTheApp(nullptr);
    }
    // Switches the 32 sensors together, keeping the flag in the link entry and the one in the
    // document equal.
    void measuring(bool on) {
        for (int n = 1; n <= kSensors; ++n) {
            app.Link[n].Measuring = on ? 1 : 0;
            app.Link[n].Doc->MeasuringFlag = on ? 1 : 0;
            // Cleared in both directions, so that a request left unfinished, or a flag set by hand
            // as in BM_DeferredTicks, does not block the next run.
            app.Link[n].DataRequestBusy = 0;
            if (on)
                link->JoinRequestQueue(n);
            else
                link->LeaveRequestQueue(n);
        }
    }
    // Runs the event loop for `ms` after `warmMs` not counted (events left
    // from creating the windows); returns replies and window-thread CPU
    // seconds.
    std::pair<long, double> run(int ms, int warmMs = 0) {
        if (warmMs > 0) {
            QEventLoop warm;
            QTimer::singleShot(warmMs, &warm, &QEventLoop::quit);
            warm.exec();
        }
        // Reset after the warm-up, so replies that came in during it are not counted.
        replies = 0;
        const double cpu0 = threadCpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        // Read before the polling is stopped, which keeps the shutdown and the wait for the
        // threads out of the figure.
        const double cpu = threadCpuSeconds() - cpu0;
        measuring(false);
        link->WaitForCommandThreads();
        // Delivers reply calls still waiting in the queue, so that they count here and do not leak
        // into the next run.
        QCoreApplication::processEvents();
        return {replies.load(), cpu};
    }
};

// Shared by both benchmarks, so each has to leave the sensors stopped; run() does that at its end.
Rig* g_rig = nullptr;

void BM_WindowsAgainstLink(benchmark::State& state) {
    Rig& r = *g_rig;
    const int ms = 3000;
    double ratio = 0, cpuRatio = 0, winRate = 0, linkRate = 0;
    for (auto _ : state) {
        // The link alone, paced like the windows.
        r.measuring(true);
        std::vector<std::unique_ptr<QTimer>> timers;
        for (int n = 1; n <= kSensors; ++n) {
            // A single-shot timer that its own handler starts again, so the delay can differ from
            // tick to tick. The handler uses the raw pointer because the owning one is moved into
            // the vector.
            auto t = std::make_unique<QTimer>();
            t->setSingleShot(true);
            QTimer* tp = t.get();
            QObject::connect(tp, &QTimer::timeout, [&r, tp, n] {
                // Returning without a restart ends this sensor's chain once measuring is switched
                // off.
                if (!r.app.Link[n].Measuring.load())
                    return;
                if (r.app.Link[n].DataRequestBusy.load()) {
                    tp->start(100);
                    return;
                }
                r.app.Link[n].ExpectedReplyLength = 146;
                // An accepted request sets the next tick 100 ms ahead, a refused one is retried
                // after 40 ms.
                tp->start(r.link->RequestSensorData(n) ? 100 : 40);
            });
            t->start(0);
            timers.push_back(std::move(t));
        }
        const auto base = r.run(ms);
        // Destroys the link's timers before measuring is switched on again; otherwise one still
        // pending could send requests during the windows' phase.
        timers.clear();
        // The windows.
        r.measuring(true);
        // Gives each window its first tick by hand, since nothing else in this function starts
        // their polling.
        for (auto* w : r.windows)
            w->Sequencer().OnTimer(2);
        const auto win = r.run(ms);
        // Replies per second: 32 sensors at one reply per 100 ms would give 960 in 3000 ms, hence
        // 960 * 1000 / 3000 = 320.
        linkRate = base.first * 1000.0 / ms;
        winRate = win.first * 1000.0 / ms;
        ratio = base.first ? double(win.first) / double(base.first) : 0;
        // Seconds of window-thread CPU per reply, or 0 when no reply came: 0.096 s over 960
        // replies is 0.0001 s, shown as 100 microseconds.
        const double baseCpu = base.first ? base.second / base.first : 0;
        const double winCpu = win.first ? win.second / win.first : 0;
        cpuRatio = baseCpu > 0 ? winCpu / baseCpu : 0;
        state.counters["window_cpu_us_per_reply"] = winCpu * 1e6;
        state.counters["link_cpu_us_per_reply"] = baseCpu * 1e6;
    }
    state.counters["link_replies_per_s"] = linkRate;
    state.counters["window_replies_per_s"] = winRate;
    state.counters["replies_ratio"] = ratio;
    state.counters["cpu_per_reply_ratio"] = cpuRatio;
}

void BM_DeferredTicks(benchmark::State& state) {
    Rig& r = *g_rig;
    const int ms = 3000;
    double share = 0;
    for (auto _ : state) {
        r.measuring(true);
        // Has to follow measuring(true), which clears these flags.
        for (int n = 1; n <= kSensors; ++n)
            r.app.Link[n].DataRequestBusy = 1;   // every tick finds a request in flight
        for (auto* w : r.windows)
            w->Sequencer().OnTimer(2);
        // The first 500 ms are left out, and the share is taken over the 3000 ms that follow: 0.06
        // s of CPU is 0.06 / 3 = 0.02, reported as 2 percent.
        const auto res = r.run(ms, 500);
        share = res.second / (ms / 1000.0);
    }
    state.counters["core_share_percent"] = share * 100.0;
}

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::runWithRig(argc, argv, g_rig, [] {
        // One iteration is enough because a pass lasts several seconds; with more, the counters
        // would show just the last pass.
        benchmark::RegisterBenchmark("SensorWindows/TrendPollAgainstLink", BM_WindowsAgainstLink)
            ->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("SensorWindows/EveryTickDeferred", BM_DeferredTicks)
            ->Iterations(1)->Unit(benchmark::kMillisecond);
    });
}
