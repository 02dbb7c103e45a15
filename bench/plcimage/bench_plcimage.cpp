// Each measurement comes with its plain baseline in the same run:
//   BM_WordPutGet (entries), BM_WordPutGetImage / BM_WordPutGetPlain (one word stored and read back)
//   BM_Block920          / BM_Block920Memcpy      (one sensor's full row)
//   BM_ScanReplyWriters  / BM_ScanReplyEncodeOnly (700 words of one Scan reply)
//   BM_PollThreadWordMode / BM_SleepLoop10ms      (CPU share of a thread)
#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "app/varnix_app.h"
#include "plant/plc_doc_view.h"
#include "plant/plc_interface.h"
#include "platform/plcimage/kavlet.h"
#include "platform/plcimage/pressure_word.h"

namespace {

// Owns the shared memory image for the benchmarks. The process ID in the name keeps two runs at
// the same time apart. The name is set before KavletOpen so that the open uses it, and the
// destructor closes the image before it removes the name from the system.
struct ImageScope {
    std::string name = "/corvane-plc-bench-" + std::to_string(::getpid());
    ImageScope() {
        plcimage::SetImageName(name);
        KavletOpen();
    }
    ~ImageScope() {
        KavletClose();
        ::shm_unlink(name.c_str());
    }
};

// The image is opened by the first benchmark that calls this and stays open until the process
// ends. Calls are made before the timed loops, so opening is not measured.
ImageScope& image() {
    static ImageScope s;
    return s;
}

// User and system time of the whole process in seconds, all threads together, so the work of a
// background thread shows up here. For example, 2 s and 500,000 µs give 2.5.
double cpuSeconds() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

void BM_WordPutGet(benchmark::State& state) {
    image();
    int a = 1000;
    for (auto _ : state) {
        // The mask keeps the stored value within 16 bits; the addresses used here are all below
        // 65536, so each word simply holds its own address.
        KavletPutData('D', a, a & 0xFFFF);
        benchmark::DoNotOptimize(KavletGetData('D', a));
        // The address runs from 1000 to 1919 and starts over, 920 different words, so the loop
        // does not keep hitting a single one. The other two word benchmarks walk the same range.
        a = a == 1919 ? 1000 : a + 1;
    }
}
BENCHMARK(BM_WordPutGet);

// The same word through the image object, as a linked caller may use it.
void BM_WordPutGetImage(benchmark::State& state) {
    image();
    // The image has to be open before its object is asked for. The pointer is fetched once, so the
    // loop measures put and get alone.
    plcimage::Image* img = plcimage::AttachedImage();
    int a = 1000;
    for (auto _ : state) {
        img->put('D', a, a & 0xFFFF);
        benchmark::DoNotOptimize(img->get('D', a));
        a = a == 1919 ? 1000 : a + 1;
    }
}
BENCHMARK(BM_WordPutGetImage);

void BM_WordPutGetPlain(benchmark::State& state) {
    // The vector is indexed directly by the word address, which is why it is far larger than the
    // range walked. Being static, it is allocated only once.
    static std::vector<std::uint16_t> words(1000000);
    int a = 1000;
    for (auto _ : state) {
        words[std::size_t(a)] = std::uint16_t(a);
        benchmark::DoNotOptimize(words[std::size_t(a)]);
        // Tells the compiler that memory may be read elsewhere, so the plain store cannot be
        // optimized away.
        benchmark::ClobberMemory();
        a = a == 1919 ? 1000 : a + 1;
    }
}
BENCHMARK(BM_WordPutGetPlain);

void BM_Block920(benchmark::State& state) {
    image();
    // One int for each word, the form in which KavletPutRecipe takes its data.
    std::vector<int> row(920, 0x1234);
    for (auto _ : state) {
        KavletPutRecipe('D', 5000, 920, row.data(), 0, 0, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Block920);

void BM_Block920Memcpy(benchmark::State& state) {
    std::vector<int> row(920, 0x1234);
    std::vector<int> out(920);
    for (auto _ : state) {
        // The baseline copies the ints as they are, 3,680 bytes with a 4-byte int, without
        // narrowing them to words.
        std::memcpy(out.data(), row.data(), 920 * sizeof(int));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Block920Memcpy);

// A Scan over masses 1..300 with 100 calculated values.
struct ScanDoc : plant::PlcDocView {
    std::vector<float> values, calc;
    ScanDoc() {
        // There are 301 values for 300 scan points, with total pressure reported as on. They rise
        // from 1.0e-9 in steps of 1.0e-9; the encode-only baseline uses just the first 300.
        for (int i = 0; i < 301; ++i)
            values.push_back(1.0e-9f * float(i + 1));
        for (int i = 0; i < 100; ++i)
            calc.push_back(2.0e-7f * float(i + 1));
    }
    int MeasurementMode() const override { return 1; }
    bool RemoteOperation() const override { return true; }
    bool StartedRemotely() const override { return true; }
    bool CommunicationTypeFlag() const override { return false; }
    int RecipeUnit() const override { return 0; }
    int HeadFamily() const override { return 0; }
    bool AlarmLevel(plant::PlcAlarmCondition, int, int) const override { return false; }
    bool ScanAlarmLevel(int, int) const override { return false; }
    bool GasPeakAlarm(int) const override { return false; }
    bool ChannelEnabled(int) const override { return false; }
    int ChannelMass(int) const override { return 0; }
    bool MassRangeScan() const override { return true; }
    int ScanStartMass() const override { return 1; }
    int ScanEndMass() const override { return 300; }
    int ScanPoints() const override { return 300; }
    bool ScanTotalPressureOn() const override { return true; }
    bool ChannelTotalPressureOn() const override { return false; }
    bool CalcValuesOn() const override { return true; }
    bool CalcValueEnabled(int) const override { return true; }
    bool RatioEnabled(int) const override { return false; }
    float RatioValue(int) const override { return 0.0f; }
    // The span points into the vector of this object. It stays valid because the vectors are
    // filled in the constructor and not changed afterwards.
    std::span<const float> NewestValues() const override { return values; }
    std::span<const float> NewestCalcValues() const override { return calc; }
    void SetDegasRequest() override {}
    void SetDegasStopRequest() override {}
    void SetStepNumber(int) override {}
    void SetLotId(const std::string&) override {}
    void SetGlassId(const std::string&) override {}
    bool FilamentOn() const override { return true; }
    bool StoppedOnSensorError() const override { return false; }
};

void BM_ScanReplyWriters(benchmark::State& state) {
    auto app = std::make_unique<CVarnixMVXApp>();
    app->PlcFlag = 1;
    app->VirtualFlag = 0;    // image mode: the writers fill the row
    app->ScanModePLCEnableFlag = 1;
    ScanDoc doc;
    plcimage::TableBinder none;
    CPLCinterface link(*app, &none);
    // The hook returns the same document for any sensor number. It refers to doc, which is
    // declared before the link and so outlives it.
    link.hooks().document = [&](int) -> plant::PlcDocView* { return &doc; };
    plant::PlcAddressMap m;
    m.Sensor[0].BaseAddress = 1000;
    // The calculated values start 600 words after the base address, which leaves room for 300 mass
    // numbers and 300 pressures. The encode-only baseline uses the same offset of 600 in its
    // vector.
    m.Sensor[0].CalcResultAddress = 1600;
    link.SetAddressMap(m);
    link.OpenWithoutThreads({});
    for (auto _ : state) {
        link.WriteMassNumbers(1);
        link.WritePressureValues(1);
        benchmark::ClobberMemory();
    }
    // 300 mass numbers, 300 pressures and 100 calculated values.
    state.counters["words"] = 700;
}
BENCHMARK(BM_ScanReplyWriters);

// The least work that yields the same 700 words: masses at 0 to 299, encoded pressures at 300 to
// 599 and encoded calculated values at 600 to 699, written to a plain vector with no link or image
// involved.
void BM_ScanReplyEncodeOnly(benchmark::State& state) {
    ScanDoc doc;
    std::vector<int> out(700);
    for (auto _ : state) {
        for (int i = 0; i < 300; ++i)
            out[std::size_t(i)] = i + 1;
        for (int i = 0; i < 300; ++i)
            out[std::size_t(300 + i)] = plcimage::EncodePressureWord(doc.values[std::size_t(i)]);
        for (int i = 0; i < 100; ++i)
            out[std::size_t(600 + i)] = plcimage::EncodePressureWord(doc.calc[std::size_t(i)]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScanReplyEncodeOnly);

void BM_PollThreadWordMode(benchmark::State& state) {
    image();
    auto app = std::make_unique<CVarnixMVXApp>();
    app->PlcFlag = 1;
    app->VirtualFlag = 1;
    plcimage::LinkedBinder linked;
    CPLCinterface link(*app, &linked);
    // Every sensor with its seven poll words.
    char tmpl[] = "/tmp/corvane-bench-XXXXXX";
    // The trailing slash is needed because the file name is appended directly to the folder.
    std::string folder = std::string(::mkdtemp(tmpl)) + "/";
    {
        std::string ini;
        for (int n = 1; n <= 32; ++n) {
            // Steps of ten keep the seven addresses of each sensor from overlapping with the next:
            // sensor 1 uses 10010 to 10016 and sensor 32 uses 10320 to 10326.
            int b = 10000 + n * 10;
            ini += "[AddressSensor" + std::to_string(n) + "]\n";
            const char* keys[] = {"LocalRemoteAddress", "Fil1ONIntegralTimeAddress", "Fil2ONIntegralTimeAddress",
                                  "Fil1ResetFlagAddress", "Fil2ResetFlagAddress", "Fil1ResetAnsAddress",
                                  "Fil2ResetAnsAddress"};
            for (int k = 0; k < 7; ++k)
                ini += std::string(keys[k]) + "=" + std::to_string(b + k) + "\n";
        }
        std::FILE* f = std::fopen((folder + "PLCIF.INI").c_str(), "w");
        std::fputs(ini.c_str(), f);
        // Closing the file flushes it, so the settings are complete on disk before the link is
        // started.
        std::fclose(f);
    }
    app->ProgramFolder = folder;
    // Sensors are numbered from 1, so entry 0 is left alone.
    for (int n = 1; n <= 32; ++n)
        app->Link[std::size_t(n)].Connected = 1;
    for (auto _ : state) {
        link.Start();              // includes the 2 s open wait; the poll thread then runs
        // Both clocks are read only after Start has returned, which keeps the open wait out of the
        // CPU share.
        double c0 = cpuSeconds();
        auto t0 = std::chrono::steady_clock::now();
        // This thread sleeps through the window, so the CPU time gained in it comes almost
        // entirely from the background threads.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        double c1 = cpuSeconds();
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The share is relative to one core: 0.02 s of CPU time over 1 s of wall time gives 2
        // percent.
        state.counters["cpu_percent"] = (c1 - c0) / wall * 100.0;
        link.Stop();
    }
}
// A pass lasts seconds and its result is the counter, so it is run once instead of being repeated
// until the timing settles.
BENCHMARK(BM_PollThreadWordMode)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor for the poll thread: a thread that does nothing but wake every 10 ms and test a flag,
// measured over the same one-second window and with the same formula.
void BM_SleepLoop10ms(benchmark::State& state) {
    for (auto _ : state) {
        std::atomic<bool> run{true};
        std::thread t([&] {
            while (run.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        double c0 = cpuSeconds();
        auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        double c1 = cpuSeconds();
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["cpu_percent"] = (c1 - c0) / wall * 100.0;
        // The flag has to be cleared before the join, or the thread would never end. The join has
        // to come before the end of the block, because the thread reads run by reference and
        // destroying a thread that is still joinable terminates the program.
        run = false;
        t.join();
    }
}
BENCHMARK(BM_SleepLoop10ms)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
