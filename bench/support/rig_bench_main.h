#pragma once
// Shared pieces of the window benchmarks: the thread's CPU clock, a main()
// that makes the application and runs the registered benchmarks, and one that
// also builds one set of windows (a "rig") measured by several benchmarks.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <ctime>

namespace benchsupport {

// CPU seconds this thread has used.
inline double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The body of main(): an application (offscreen unless a platform is named)
// running the registered benchmarks.
inline int runWithApplication(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The body of main(): an offscreen application, one `Rig` made after it
// and published through `current` while `registerBenchmarks()` registers
// the cases and they run.
template <class Rig, class Register>
int runWithRig(int argc, char** argv, Rig*& current, Register registerBenchmarks) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    Rig rig;
    current = &rig;
    registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    current = nullptr;
    return 0;
}

}  // namespace benchsupport
