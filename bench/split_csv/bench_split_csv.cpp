// CSV export, split-file appends and the continuous CSV, each next to a
// plain baseline measured in the same run. Counters hold the ratios:
// - ScanExport: 300,000 Scan records of 300 masses against "%.2E" of the
//   same floats into one buffered stream (both to /dev/null);
// - SplitAppend: one record to four split files and four twins, flushed,
//   against a plain write and flush of the same bytes; and record 300,000
//   against record 1;
// - ContinuousCsv: the 100,000th row appended against the 100th.
// BENCH_SCALE (default 1) divides the record counts for a quick run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "document/split_files.h"
#include "document/varnix_doc.h"
#include "platform/core/clock.h"

namespace {

using Clock = std::chrono::steady_clock;

// A missing variable, text that atoi reads as 0, and a zero or negative number all give 1, so
// callers can divide by the result.
int scale() {
    const char* s = std::getenv("BENCH_SCALE");
    const int v = s ? std::atoi(s) : 1;
    return v > 0 ? v : 1;
}

// mkdtemp replaces the six X's inside dir itself, so the string has to be writable and end in
// them. The slash is added afterwards because callers join file names straight on. Without a
// folder there is nothing to measure, so failure aborts.
std::string tempFolder(const char* tag) {
    const char* env = std::getenv("BENCH_DIR");
    std::string dir = std::string(env ? env : "/tmp") + "/" + tag + "XXXXXX";
    if (!mkdtemp(dir.data())) std::abort();
    return dir + "/";
}

// Each benchmark fills in folder before the document writes anything; only SplitAppend raises plc.
class Host final : public doc::NullDocHost {
public:
    std::string folder;
    bool plc = false;
    std::string dataSaveFolder(int) override { return folder; }
    bool isPlcRemoteMeasurement(int) override { return plc; }
};

// csv and autoCsv are read at call time, so a benchmark may set them after construction. The lot
// and glass names are constants and do not vary between runs.
class Plant final : public doc::SplitServices {
public:
    std::string csv;
    bool autoCsv = false;
    bool autoCsvSaveFlag() override { return autoCsv; }
    std::string autoCsvSavePath() override { return csv; }
    void readLotAndGlassId(CVarnixMVXDoc& d) override {
        d.LotId = "LOT1";
        d.GlassId = "G1";
    }
};

// Answers prompts at once so that no benchmark waits for a person; the save dialog's answer is
// what sends ScanExport's text to /dev/null.
class DevNullUi final : public doc::DocUi {
public:
    int messageBox(const std::string&, const std::string&, unsigned) override { return doc::ResultOk; }
    std::optional<std::string> getSaveFileName(const doc::SaveDialogRequest&) override { return "/dev/null"; }
    void showMainMessage(const std::string&) override {}
    void closeMainMessage() override {}
    void setWaitCursor(bool) override {}
};

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// All records are built before the timing starts and stay in the document: at scale 1 that is
// 300,000 x 300 floats, 360 MB for the values alone. An iteration writes them twice, first through
// SaveScanAsText and then through the plain loop.
void ScanExport(benchmark::State& state) {
    const int records = 300000 / scale();
    const int masses = 300;
    Host host;
    host.folder = "/tmp/";
    DevNullUi ui;
    CVarnixMVXDoc d;
    d.SetServices(&ui, nullptr, nullptr, &host);
    d.SensorNumber = 1;
    d.MeasurementMode = 1;
    d.Recipe().setU8(doc::rcp::Mode, 1);
    d.AppliedRecipe.scanFirstMass = 1;
    d.AppliedRecipe.scanLastMass = masses;
    d.ScanPointCount = masses;
    for (int k = 0; k < records; ++k) {
        d.AllocateRecord(k, masses);
        CMVXData& r = *d.Record(k);
        r.TimeStamp = 1715954589 + k;
        r.ElapsedSeconds = k;
        // k % 7 shifts the row so that neighbouring records differ: k = 0, m = 0 gives 1.234e-10,
        // printed as 1.23E-10, and k = 6, m = 299 gives 306 x 1.234e-10, printed as 3.78E-08.
        for (int m = 0; m < masses; ++m) r.Values()[m] = 1.234e-10f * static_cast<float>(m + k % 7 + 1);
    }
    d.RecordCount = records;
    double ours = 0, plain = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        d.SaveScanAsText();
        auto t1 = Clock::now();
        std::FILE* fp = std::fopen("/dev/null", "wb");
        // The buffer has to outlive the stream and be handed over before the first write. At eight
        // characters a number, 64 KB holds 8,192 numbers between two system calls.
        static char buffer[1 << 16];
        std::setvbuf(fp, buffer, _IOFBF, sizeof buffer);
        char num[32];
        for (int k = 0; k < records; ++k) {
            const float* v = d.Record(k)->Values();
            for (int m = 0; m < masses; ++m) {
                const int n = std::snprintf(num, sizeof num, "%.2E", static_cast<double>(v[m]));
                std::fwrite(num, 1, static_cast<std::size_t>(n), fp);
            }
        }
        // Closing flushes the last, partly filled buffer, so it belongs inside the plain time,
        // before t2.
        std::fclose(fp);
        auto t2 = Clock::now();
        ours += seconds(t0, t1);
        plain += seconds(t1, t2);
    }
    state.counters["export_s"] = ours / state.iterations();
    state.counters["plain_s"] = plain / state.iterations();
    // Both sums cover the same iterations, so their quotient needs no division by the count.
    state.counters["ratio"] = ours / plain;
}
BENCHMARK(ScanExport)->Iterations(1)->Unit(benchmark::kMillisecond);

void SplitAppend(benchmark::State& state) {
    const int records = 300000 / scale();
    const int window = 2000 / scale() > 50 ? 2000 / scale() : 50;
    plat::ManualClock clock(1715954589);
    plat::setClock(&clock);
    Host host;
    host.folder = tempFolder("split");
    host.plc = true;
    Plant plant;
    plant.csv = host.folder + "csv/";
    ::mkdir(plant.csv.c_str(), 0777);
    plant.autoCsv = true;
    DevNullUi ui;
    CVarnixMVXDoc d;
    d.SetServices(&ui, nullptr, nullptr, &host);
    d.SetSplitServices(&plant);
    d.SensorNumber = 1;
    d.MeasurementMode = 2;
    d.Recipe().setU8(doc::rcp::Mode, 2);
    for (int k = 0; k < 20; ++k) {
        d.AppliedRecipe.channelOn[k] = 1;
        d.AppliedRecipe.channelMass[k] = static_cast<std::int16_t>(k + 2);
    }
    d.TrendValueCount = 20;
    // The flags, like the recipe and both services, are set before StartSplitFiles; if that
    // returns false there is nothing to append to and the run aborts.
    d.RemoteStartFlag = 1;
    d.RemoteModeFlag = 0;
    d.MeasuringFlag = 1;
    if (!d.StartSplitFiles()) std::abort();
    // Makes record k as the reply processor would; only the append is timed.
    auto append = [&](int k) -> double {
        d.AllocateRecord(k, 20);
        CMVXData& r = *d.Record(k);
        // Ten records share a second, to match the 0.1 s step: k = 25 gives a time stamp 2 s after
        // the start and 2.5 elapsed seconds.
        r.TimeStamp = 1715954589 + k / 10;
        r.ElapsedSeconds = k * 0.1;
        for (int v = 0; v < 20; ++v) r.Values()[v] = 1e-10f * static_cast<float>(v + 1);
        auto t0 = Clock::now();
        d.AppendSplitRecord();
        auto t1 = Clock::now();
        // Counted only after the append, so AppendSplitRecord runs while record k is not yet
        // included. As the count grows by one per call, callers must pass consecutive k.
        ++d.RecordCount;
        return seconds(t0, t1);
    };
    // Bytes of one record: data file and twin growth of the first append.
    const auto& st = d.Extension<doc::SplitState>();
    struct stat before{}, after{}, twinBefore{}, twinAfter{};
    ::stat(st.Files[doc::SplitDate].Path.c_str(), &before);
    ::stat(st.Twins[doc::SplitDate].Path.c_str(), &twinBefore);
    // Record 0 is spent on measuring sizes and its time is dropped. The sizes show the growth only
    // if the append has reached the file, not just a buffer, when it returns.
    append(0);
    ::stat(st.Files[doc::SplitDate].Path.c_str(), &after);
    ::stat(st.Twins[doc::SplitDate].Path.c_str(), &twinAfter);
    // The growth becomes a filler string: a file going from 1,000 to 1,100 bytes would give 100
    // letters. Only the length matters, so that both sides move equal byte counts.
    const std::string recordBytes(static_cast<std::size_t>(after.st_size - before.st_size), 'r');
    const std::string rowBytes(static_cast<std::size_t>(twinAfter.st_size - twinBefore.st_size), 'w');

    // Plain: the same bytes to four buffered files, each flushed, and four
    // text files, one write each.
    std::FILE* data[4];
    int text[4];
    for (int i = 0; i < 4; ++i) {
        data[i] = std::fopen((host.folder + "plain" + std::to_string(i)).c_str(), "wb");
        text[i] = ::open((host.folder + "plain" + std::to_string(i) + ".csv").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    }
    // Costs one flush for each buffered file and one direct write for each text file, eight in
    // all, whatever the record number.
    auto plainRecord = [&] {
        for (int i = 0; i < 4; ++i) {
            std::fwrite(recordBytes.data(), 1, recordBytes.size(), data[i]);
            std::fflush(data[i]);
            if (::write(text[i], rowBytes.data(), rowBytes.size()) < 0) std::abort();
        }
    };
    // Batches of ours and of the plain writes take turns, so a busy machine
    // slows both alike; the medians of the batches are compared.
    constexpr int kBatches = 21;
    // At scale 1 the window is 2,000, so a batch is 2000 / 21 = 95 records and one measure() call
    // appends 21 x 95 = 1,995. At scale 100 the window is 50, 50 / 21 gives 2, and the floor of 5
    // applies.
    const int batch = window / kBatches > 5 ? window / kBatches : 5;
    // Record 0 is already used. The lambda and the filling loop share this counter, which keeps
    // record numbers consecutive through all phases.
    int next = 1;
    auto measure = [&](std::vector<double>& ours, std::vector<double>& plainTimes) {
        for (int b = 0; b < kBatches; ++b) {
            double t = 0;
            // append returns only the time of AppendSplitRecord, so building the record is left
            // out; the plain batch builds nothing and is timed as a whole.
            for (int k = 0; k < batch; ++k) t += append(next++);
            auto t1 = Clock::now();
            for (int k = 0; k < batch; ++k) plainRecord();
            auto t2 = Clock::now();
            ours.push_back(t / batch);
            plainTimes.push_back(seconds(t1, t2) / batch);
        }
    };
    // Takes a copy, so sorting leaves the caller's list in batch order. With 21 batches the result
    // is element 10, the true middle; the list must not be empty.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    double early = 0, late = 0, plain = 0, latePlain = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::vector<double> e, ep, l, lp;
        measure(e, ep);
        while (next < records - kBatches * batch) append(next++);
        // At scale 1 the first measurement ends at record 1,995, the loop above fills up to
        // 298,004, and this one takes the rest, 298,005 to 299,999.
        measure(l, lp);
        early = median(e);
        plain = median(ep);
        late = median(l);
        latePlain = median(lp);
        // UseManualTime takes this value as the iteration's time. It includes the filling between
        // the two measurements, which the counters leave out.
        state.SetIterationTime(seconds(t0, Clock::now()));
    }
    for (int i = 0; i < 4; ++i) {
        std::fclose(data[i]);
        ::close(text[i]);
    }
    d.FinishSplitFiles();
    // clock is a local object, so its pointer has to be withdrawn before the function returns;
    // FinishSplitFiles still runs under it.
    plat::setClock(nullptr);
    std::filesystem::remove_all(host.folder);  // some hundred megabytes
    state.counters["first_us"] = early * 1e6;
    state.counters["last_us"] = late * 1e6;
    state.counters["plain_us"] = plain * 1e6;
    state.counters["vs_plain"] = early / plain;
    // Late appends are held against the plain batches that took turns with them, so a machine that
    // slowed down meanwhile weighs on both.
    state.counters["last_vs_plain"] = late / latePlain;
    state.counters["last_vs_first"] = late / early;
}
// One iteration only: next and the files are not reset, so a second pass would go on past the last
// record.
BENCHMARK(SplitAppend)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void ContinuousCsv(benchmark::State& state) {
    const int rows = 100000 / scale();
    const int window = 1000 / scale() > 100 ? 1000 / scale() : 100;
    Host host;
    host.folder = tempFolder("ccsv");
    Plant plant;
    plant.csv = host.folder;
    DevNullUi ui;
    CVarnixMVXDoc d;
    d.SetServices(&ui, nullptr, nullptr, &host);
    d.SetSplitServices(&plant);
    d.SensorNumber = 1;
    d.MeasurementMode = 2;
    d.Recipe().setU8(doc::rcp::Mode, 2);
    for (int k = 0; k < 20; ++k) d.AppliedRecipe.channelOn[k] = 1;
    d.TrendValueCount = 20;
    // Sets RecordCount to k + 1, so the new row is already counted when AppendTrendCsvRow runs,
    // unlike the order in SplitAppend.
    auto add = [&](int k) {
        d.AllocateRecord(k, 20);
        CMVXData& r = *d.Record(k);
        r.TimeStamp = 1715954589 + k;
        r.ElapsedSeconds = k;
        for (int v = 0; v < 20; ++v) r.Values()[v] = 1e-10f * static_cast<float>(v + 1);
        d.RecordCount = k + 1;
    };
    add(0);
    // Record 0 goes out through a full export, with AutoCsvExport raised for that call only; the
    // loops then append from k = 1.
    d.AutoCsvExport = 1;
    d.SaveTrendAsText();
    d.AutoCsvExport = 0;
    double early = 0, late = 0;
    for (auto _ : state) {
        // Rows before the window are appended untimed. At scale 1 the early timing then covers
        // rows 1,000 to 1,999 and the late one 99,000 to 99,999, each averaged over 1,000 rows.
        for (int k = 1; k < window; ++k) {
            add(k);
            d.AppendTrendCsvRow();
        }
        auto t0 = Clock::now();
        for (int k = window; k < 2 * window; ++k) {
            // Making the record is timed along with the row, here and in the late window, so its
            // cost is in both sides of late_vs_early.
            add(k);
            d.AppendTrendCsvRow();
        }
        auto t1 = Clock::now();
        for (int k = 2 * window; k < rows - window; ++k) {
            add(k);
            d.AppendTrendCsvRow();
        }
        auto t2 = Clock::now();
        for (int k = rows - window; k < rows; ++k) {
            add(k);
            d.AppendTrendCsvRow();
        }
        auto t3 = Clock::now();
        early = seconds(t0, t1) / window;
        late = seconds(t2, t3) / window;
        state.SetIterationTime(seconds(t0, t3));
    }
    std::filesystem::remove_all(host.folder);
    state.counters["row100_us"] = early * 1e6;
    state.counters["row100000_us"] = late * 1e6;
    state.counters["late_vs_early"] = late / early;
}
BENCHMARK(ContinuousCsv)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
