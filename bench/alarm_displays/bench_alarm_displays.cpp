// The alarm windows' costs against their plain baselines (ratios in the
// names' pairs):
//   BM_FiveIdleTick / BM_PaintFiveLampsIntoImage   idle tick, at most 0.25
//   BM_FiveTickChangingAll / BM_PaintFiveLampsIntoImage   at most 3
//   BM_IdlePanels32 / BM_BareTimers32   at most 1.5, under 1 % of one core
//   BM_LoadThreeDayFiles / BM_ReadThreeDayFiles   at most 2
//   BM_AlarmLinesAtCap / BM_BareListLines   at most 1.5
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QTimer>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "alarms/alarm_day_files.h"
#include "alarms/alarm_display.h"
#include "alarms/lamp_panels.h"
#include "document/varnix_doc.h"
#include "bench/support/rig_bench_main.h"

namespace {

// Stands in for the application behind the panels. It owns one document per sensor number, and its
// output calls do nothing, so no device work enters the timings.
struct Host final : alarms::LampPanelHost {
    std::map<int, std::unique_ptr<CVarnixMVXDoc>> docs;
    // The document lives on the heap, so the returned reference survives later additions to the
    // map. Adding the same sensor number again destroys the earlier document and leaves references
    // to it dangling.
    CVarnixMVXDoc& add(int sensor) {
        auto d = std::make_unique<CVarnixMVXDoc>();
        d->SensorNumber = sensor;
        d->MeasurementMode = 2;
        recipes::RecipeRecord& r = d->AppliedRecipe;
        r.mode = 2;
        r.pressureWarningActive = 1;
        r.ratio1On = r.ratio2On = 1;
        for (int k = 0; k < 20; ++k)
            r.channelOn[k] = 1;
        // Rows count from 1, so index 0 stays untouched. The idle and process sets enable all four
        // levels, the max, min and ave sets only the first two.
        for (int row = 1; row <= 22; ++row)
            for (int l = 0; l < 4; ++l) {
                r.idleAlarmSet.enable[row][l] = r.processAlarmSet.enable[row][l] = 1;
                if (l < 2)
                    r.maxAlarmSet.enable[row][l] = r.minAlarmSet.enable[row][l] = r.aveAlarmSet.enable[row][l] = 1;
            }
        for (int s = 0; s < 3; ++s)
            for (int row = 1; row <= 22; ++row)
                d->EndOfStepReference[s][row][4] = 1e-9f * float(row);
        return *(docs[sensor] = std::move(d));
    }
    // Gives null for a sensor that was never added; the host keeps ownership of what it returns.
    CVarnixMVXDoc* Document(int sensor) override {
        auto it = docs.find(sensor);
        return it == docs.end() ? nullptr : it->second.get();
    }
    bool StepScheme(const CVarnixMVXDoc&) override { return false; }
    plat::ui::COLORREF ChannelColour(int) override { return 0; }
    void StopOutput(int, int, bool) override {}
    void ResetEndOfStep(int, int) override {}
};

// Counts processor time of all threads in the process. Time spent blocked in an event loop adds
// nothing, which a wall clock could not show.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Writes the judged states directly, without running any judgement, so a tick's cost holds only
// the display side. The loop relies on the set numbers from IdleSet to AveSet being consecutive.
void setAll(CVarnixMVXDoc& d, int v) {
    acq::AlarmStates& st = acq::Alarms(d);
    for (int set = acq::IdleSet; set <= acq::AveSet; ++set)
        for (int row = 1; row <= 22; ++row)
            for (int l = 0; l < 4; ++l)
                st.Sets[set].state[row][l] = v;
}

void BM_PaintFiveLampsIntoImage(benchmark::State& state) {
    const auto& slots440 = res::FiveConditionLampPanelSlots();
    QImage surface(1000, 700, QImage::Format_RGB32);
    int flip = 0;
    for (auto _ : state) {
        QPainter p(&surface);
        for (std::size_t i = 0; i < slots440.size(); ++i) {
            // The slot coordinates are scaled in integers, multiplying before dividing: x = 7
            // gives 21 / 2 = 10 and y = 7 gives 91 / 8 = 11.
            const auto& s = slots440[i];
            p.drawImage(QRect(s.x * 3 / 2, s.y * 13 / 8, 15, 14),
                        alarms::SharedLampImage(((i + std::size_t(flip)) & 1) ? alarms::LampImage::ErrorOn
                                                                              : alarms::LampImage::ErrorOff));
        }
        // Swaps the odd and even lamps, so every slot gets the other image on the next pass.
        flip ^= 1;
    }
}

void fiveTick(benchmark::State& state, bool changeAll) {
    // The host must be declared before the owner: locals are destroyed in reverse order, so the
    // documents outlive the panel that the owner deletes as its child.
    Host host;
    CVarnixMVXDoc& d = host.add(1);
    QWidget owner;
    auto* panel = new alarms::CDlgPresErrDisp1(&owner, host, 1, 0);
    panel->Refresh();
    // The first paint of the whole window is not part of a tick.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    int v = 0;
    for (auto _ : state) {
        if (changeAll) {
            // Flips between 0 and 1, starting with 1, so every state written differs from that of
            // the previous tick.
            v ^= 1;
            setAll(d, v);
        }
        panel->Refresh();
        // Let the changed lamps paint, as the window system would.
        QCoreApplication::processEvents();
    }
    // Reports the count left by the last Refresh, not a sum over all iterations.
    state.counters["changed"] = panel->LastChanges();
}
void BM_FiveIdleTick(benchmark::State& state) { fiveTick(state, false); }
void BM_FiveTickChangingAll(benchmark::State& state) { fiveTick(state, true); }

// CPU time of the process while an event loop runs for `ms`.
double loopCpu(int ms) {
    // The single-shot timer ends the loop after `ms` of real time, while the result is the
    // processor time used meanwhile.
    const double start = cpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return cpuSeconds() - start;
}

void BM_IdlePanels32(benchmark::State& state) {
    Host host;
    QWidget owner;
    // Nothing here refreshes the panels after they are created; whatever they cost comes from
    // events handled inside loopCpu.
    for (int n = 1; n <= 32; ++n) {
        host.add(n);
        new alarms::CDlgPresErrDisp(&owner, host, n, 0);
    }
    // Opening and the first paint of every window are not idle time.
    loopCpu(400);
    double cpu = 0;
    for (auto _ : state)
        cpu = loopCpu(3000);
    // The divisor 3.0 is the 3000 ms window in seconds and must change with it. For example, 0.03
    // s of processor time gives 1 % of a core.
    state.counters["core_percent"] = cpu / 3.0 * 100.0;
}

void BM_BareTimers32(benchmark::State& state) {
    std::vector<std::unique_ptr<QTimer>> timers;
    int ticks = 0;
    for (int n = 0; n < 32; ++n) {
        auto t = std::make_unique<QTimer>();
        QObject::connect(t.get(), &QTimer::timeout, [&ticks] { ++ticks; });
        // With a 300 ms period each timer fires about 10 times in the 3 s window, so about 320
        // callbacks in all.
        t->start(300);
        timers.push_back(std::move(t));
    }
    double cpu = 0;
    for (auto _ : state)
        cpu = loopCpu(3000);
    state.counters["core_percent"] = cpu / 3.0 * 100.0;
}

// Three day files of 1.4 MB each.
struct DayFiles {
    // Ends in a slash, because file names are appended to it directly.
    std::string folder;
    plat::LocalTime day;
    DayFiles() {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/bench-almdisp-XXXXXX";
        folder = std::string(::mkdtemp(tmpl)) + "/";
        // Must agree with the digits in the file names below, since the loader is given only the
        // folder and this day.
        day.year = 2026, day.month = 12, day.day = 14;
        const std::string line = "10:11:12  S01                  1.23e-005Pa      CH01  m/z 28   4.56e-006Pa     Error(Hi) ON\r\n";
        for (int n = 1; n <= 3; ++n) {
            std::ofstream f(folder + "A_261214_0" + std::to_string(n) + ".TXT", std::ios::binary);
            f << "Time      Sensor\r\n";
            // Only the repeated lines are counted, so a file exceeds 1,400,000 bytes by its header
            // and by less than one line.
            for (std::size_t size = 0; size < 1400000; size += line.size())
                f << line;
        }
    }
    ~DayFiles() { std::filesystem::remove_all(folder); }
};

void BM_LoadThreeDayFiles(benchmark::State& state) {
    // Built before the timed loop, so writing the files is not measured; the destructor removes
    // them afterwards.
    DayFiles files;
    for (auto _ : state)
        benchmark::DoNotOptimize(alarms::LoadAlarmDayLines(files.folder, files.day));
}

void BM_ReadThreeDayFiles(benchmark::State& state) {
    DayFiles files;
    for (auto _ : state) {
        // A fresh vector each pass keeps the growth of the list within the measured cost. The
        // binary mode leaves the carriage return at the end of each line.
        std::vector<std::string> lines;
        for (int n = 1; n <= 3; ++n) {
            std::ifstream f(files.folder + "A_261214_0" + std::to_string(n) + ".TXT", std::ios::binary);
            for (std::string l; std::getline(f, l);)
                lines.push_back(l);
        }
        benchmark::DoNotOptimize(lines);
    }
}

void BM_AlarmLinesAtCap(benchmark::State& state) {
    char tmpl[] = "/tmp/bench-almlist-XXXXXX";
    alarms::AlarmDisplaySource source;
    source.folder = std::string(::mkdtemp(tmpl)) + "/";
    alarms::CDlgAlmDisp w(nullptr, source);
    w.show();
    // Fills the window before timing starts, with the same 1001 lines as the bare list, so the
    // timed additions do not begin on an empty list.
    for (int i = 0; i < 1001; ++i)
        w.AddLine("10:11:12  S01  line");
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i)
            w.AddLine("10:11:12  S01  line");
    std::filesystem::remove_all(source.folder);
}

void BM_BareListLines(benchmark::State& state) {
    QListWidget list;
    list.show();
    for (int i = 0; i < 1001; ++i)
        list.addItem("10:11:12  S01  line");
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i) {
            // takeItem hands the item over to the caller, so it must be deleted here. Removing one
            // line per added line holds the list at 1001.
            delete list.takeItem(0);
            list.addItem("10:11:12  S01  line");
            list.scrollToBottom();
        }
}

BENCHMARK(BM_PaintFiveLampsIntoImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FiveIdleTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FiveTickChangingAll)->Unit(benchmark::kMicrosecond);
// One iteration is enough, as its length is fixed by the 3 s window. The figure to compare is
// core_percent, not the reported time.
BENCHMARK(BM_IdlePanels32)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BareTimers32)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadThreeDayFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadThreeDayFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlarmLinesAtCap)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BareListLines)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Widgets need an application object before they are built, so the benchmarks start through this
// helper and not through BENCHMARK_MAIN.
int main(int argc, char** argv) { return benchsupport::runWithApplication(argc, argv); }
