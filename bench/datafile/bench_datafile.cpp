// Writing and reading large data files: 300,000 Scan records of 300 points
// and 1,000,000 Trend records, next to a plain sequential write of the same
// number of bytes. Counters: file size, resident memory per record.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "document/varnix_doc.h"

namespace {

// The point values alone come to 300,000 x 300 x 4 bytes = 360 MB for Scan and 1,000,000 x 20 x 4
// bytes = 80 MB for Trend, so memory and disk need room for both.
constexpr int kScanRecords = 300000;
constexpr int kScanPoints = 300;
constexpr int kTrendRecords = 1000000;
constexpr int kTrendValues = 20;

std::string benchFolder() {
    // Lets the files go to the disk that is to be measured.
    const char* env = std::getenv("BENCH_DIR");
    std::string dir = env ? env : "/tmp";
    return dir + "/";
}

long residentBytes() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        // The first two numbers are the total and the resident size, both in pages, hence the
        // multiplication by the page size below. A failed read gives 0.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

long fileSize(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened counts as empty, so the benchmarks see size 0 when the data
    // file has not been written yet.
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n;
}

// A measurement document filled as acquisition would fill it.
std::unique_ptr<CVarnixMVXDoc> makeDoc(int mode, int records, int values, double* rssPerRecord) {
    auto d = std::make_unique<CVarnixMVXDoc>();
    d->SensorNumber = 1;
    d->MeasurementMode = mode;
    // The mode is kept both in the document and in its recipe, and the two have to agree.
    d->Recipe().setU8(doc::rcp::Mode, static_cast<std::uint8_t>(mode));
    if (mode == 1) {
        d->ScanPointCount = values;
        d->Recipe().setI16(doc::rcp::ScanFirstMass, 1);
        // Masses 1 to 300 with 300 points, so one point per mass.
        d->Recipe().setI16(doc::rcp::ScanLastMass, static_cast<std::int16_t>(values));
    } else {
        d->TrendValueCount = values;
    }
    // Taken just before the records are made, so the growth is put down to them.
    const long before = residentBytes();
    for (int k = 0; k < records; ++k) {
        // The record has to exist before Record(k) can be filled.
        d->AllocateRecord(k, values);
        CMVXData* r = d->Record(k);
        r->TimeStamp = 1704164645 + k;
        r->ElapsedSeconds = k;
        for (int j = 0; j < values; ++j) r->Values()[j] = 1e-10f * static_cast<float>(j + 1);
        std::strcpy(r->LotText, "LOT-0001");
    }
    d->RecordCount = records;
    // A growth of 400 MB over 300,000 records would give about 1333 bytes per record, of which
    // 1200 are the values themselves.
    if (rssPerRecord) *rssPerRecord = static_cast<double>(residentBytes() - before) / records;
    return d;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `size` bytes written in 1 MB blocks and synced: the ceiling for writing.
double plainWriteSeconds(long size) {
    std::vector<char> block(1 << 20, 'x');
    const std::string path = benchFolder() + "plain.bin";
    const auto start = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // The last block may be shorter: 2,621,440 bytes go out as two full blocks and one of 524,288.
    // Size 0 writes nothing.
    for (long left = size; left > 0; left -= static_cast<long>(block.size()))
        std::fwrite(block.data(), 1, std::min<long>(left, static_cast<long>(block.size())), f);
    // The order matters: fflush hands the stdio buffer to the kernel, and only then can fsync
    // bring all of it to the disk.
    std::fflush(f);
    fsync(fileno(f));
    std::fclose(f);
    // Read after the sync and the close but before the file is removed, so deleting it does not
    // count.
    const double s = secondsSince(start);
    std::remove(path.c_str());
    return s;
}

// The file read into memory in one block: the ceiling for reading.
double plainReadSeconds(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    // Getting the memory is part of the measured time, as it is when a document is opened.
    std::vector<char> bytes(static_cast<std::size_t>(fileSize(path)));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) {
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
        std::fclose(f);
    }
    benchmark::DoNotOptimize(bytes.data());
    return secondsSince(start);
}

// Counter "vs_plain": the plain write or read of the same bytes, measured
// in the same run right after, as a share of the document's time (1 = as
// fast as the plain copy).
void writeBench(benchmark::State& state, int mode, int records, int values, const char* name) {
    double rss = 0;
    // Building the document takes place before the loop and is not part of the save time.
    auto d = makeDoc(mode, records, values, &rss);
    const std::string path = benchFolder() + name;
    double docSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!d->OnSaveDocument(path)) state.SkipWithError("save failed");
        docSeconds += secondsSince(start);
    }
    const long size = fileSize(path);
    // The plain write is measured once and scaled by the iteration count, because docSeconds is a
    // sum over all iterations.
    const double plain = plainWriteSeconds(size) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
    state.counters["file_MB"] = size / 1e6;
    state.counters["rss_B_per_record"] = rss;
    // Four bytes per value, to compare with the resident memory per record next to it.
    state.counters["value_B_per_record"] = 4.0 * values;
    // A plain write of 1 s against 1.25 s for the document gives 0.8.
    state.counters["vs_plain"] = docSeconds > 0 ? plain / docSeconds : 0;
}

// Reads the file that writeBench() left behind under the same name; nothing here deletes it.
void readBench(benchmark::State& state, const char* name) {
    const std::string path = benchFolder() + name;
    const long size = fileSize(path);
    double rss = 0;
    int count = 0;
    double docSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const long before = residentBytes();
        auto d = std::make_unique<CVarnixMVXDoc>();
        if (!d->OnOpenDocument(path)) state.SkipWithError("open failed (run the write benchmark first)");
        count = d->RecordCount;
        // Measured while the document is still loaded. An empty document gives 0 instead of a
        // division by zero.
        rss = count ? static_cast<double>(residentBytes() - before) / count : 0;
        // Released before the clock is read, so freeing the records is part of the open time.
        d.reset();
        docSeconds += secondsSince(start);
    }
    const double plain = plainReadSeconds(path) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
    state.counters["records"] = count;
    state.counters["rss_B_per_record"] = rss;
    state.counters["vs_plain"] = docSeconds > 0 ? plain / docSeconds : 0;
}

// The same number of bytes written in 1 MB blocks and synced: the ceiling.
void plainWrite(benchmark::State& state, const char* name) {
    // Only the size of the data file is used, so the write benchmark must have run before; the
    // bytes written are filler.
    const long size = fileSize(benchFolder() + name);
    std::vector<char> block(1 << 20, 'x');
    const std::string path = benchFolder() + "plain.bin";
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        for (long left = size; left > 0; left -= static_cast<long>(block.size()))
            std::fwrite(block.data(), 1, std::min<long>(left, static_cast<long>(block.size())), f);
        std::fflush(f);
        fsync(fileno(f));
        std::fclose(f);
    }
    // Only the filler file is removed; the data file stays for the read benchmarks.
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

// The same file read into memory in one block: the ceiling for reading.
void plainRead(benchmark::State& state, const char* name) {
    const std::string path = benchFolder() + name;
    const long size = fileSize(path);
    for (auto _ : state) {
        // Allocated anew in each iteration, so the cost of the memory is included here as well.
        std::vector<char> bytes(static_cast<std::size_t>(size));
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) state.SkipWithError("read failed");
        if (f) std::fclose(f);
        // Keeps the compiler from dropping a read whose result is not used.
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

// Mode 1 is Scan and mode 2 is Trend. The file name ties a write benchmark to its readers, so it
// must be the same text in each group.
void BM_ScanWrite(benchmark::State& s) { writeBench(s, 1, kScanRecords, kScanPoints, "bench_scan.kzs"); }
void BM_ScanRead(benchmark::State& s) { readBench(s, "bench_scan.kzs"); }
void BM_ScanPlainWrite(benchmark::State& s) { plainWrite(s, "bench_scan.kzs"); }
void BM_ScanPlainRead(benchmark::State& s) { plainRead(s, "bench_scan.kzs"); }
void BM_TrendPlainRead(benchmark::State& s) { plainRead(s, "bench_trend.kzt"); }
void BM_TrendWrite(benchmark::State& s) { writeBench(s, 2, kTrendRecords, kTrendValues, "bench_trend.kzt"); }
void BM_TrendRead(benchmark::State& s) { readBench(s, "bench_trend.kzt"); }
void BM_TrendPlainWrite(benchmark::State& s) { plainWrite(s, "bench_trend.kzt"); }

// Within each group the write comes first, because benchmarks run in the order of registration and
// the others need its file. Real time is used since waiting for the disk would not show in CPU
// time.
BENCHMARK(BM_ScanWrite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanRead)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanPlainWrite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanPlainRead)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrendWrite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrendRead)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrendPlainWrite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrendPlainRead)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
