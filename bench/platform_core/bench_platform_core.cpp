// Speed of the settings reader at start-up size (tens of thousands of keys),
// of the one-shot profile calls through their cache, of formatting and of
// archive reading.
#include <benchmark/benchmark.h>

#include <string>
#include <unistd.h>

#include "platform/core/archive.h"
#include "platform/core/cformat.h"
#include "platform/core/ini_file.h"
#include "platform/core/text_file.h"

namespace {

// 100 sections of 300 keys: about the size the program reads at start.
std::string bigIni() {
    // Key k of section s holds s * 1000 + k, so Key150 in Section50 is 50150. As k stays below
    // 1000, no value occurs twice.
    std::string text;
    for (int s = 0; s < 100; ++s) {
        text += "[Section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 300; ++k)
            text += "Key" + std::to_string(k) + " = " + std::to_string(s * 1000 + k) + "\r\n";
    }
    return text;
}

void BM_IniParse(benchmark::State& state) {
    std::string text = bigIni();
    for (auto _ : state)
        benchmark::DoNotOptimize(plat::IniDocument::parse(text));
    // The text size times the iterations lets the library report bytes per second as well as the
    // time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IniParse)->Unit(benchmark::kMillisecond);

// The names asked for differ in case from those in the text ("section7" against "[Section7]"), so
// the values are found only if case is ignored. Building the 30,000 pairs of names is part of the
// measured time.
void BM_IniLookup30000(benchmark::State& state) {
    plat::IniDocument doc = plat::IniDocument::parse(bigIni());
    for (auto _ : state) {
        long long sum = 0;
        for (int s = 0; s < 100; ++s)
            for (int k = 0; k < 300; ++k)
                sum += doc.getInt("section" + std::to_string(s), "KEY" + std::to_string(k), 0);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_IniLookup30000)->Unit(benchmark::kMillisecond);

void BM_PrivateProfileCached(benchmark::State& state) {
    char tmpl[] = "/tmp/corvane-bench-XXXXXX";
    // mkstemp creates the file to reserve a unique name; the descriptor is closed at once because
    // the content is written by path.
    int fd = mkstemp(tmpl);
    close(fd);
    if (!plat::writeFileAtomic(tmpl, bigIni()))
        std::abort();
    for (auto _ : state)
        benchmark::DoNotOptimize(plat::GetPrivateProfileInt("Section50", "Key150", 0, tmpl));
    unlink(tmpl);
}
BENCHMARK(BM_PrivateProfileCached);

void BM_CFormatExponent(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(plat::cformat("%10.2e", 2.5e-9));
}
BENCHMARK(BM_CFormatExponent);

void BM_ArchiveReadRecords(benchmark::State& state) {
    plat::ArchiveWriter w;
    // A record is one raw time followed by 20 floats. The archive is read back by position, so the
    // loop below has to keep this order and count.
    for (int i = 0; i < 100000; ++i) {
        w.writeRawTime(i);
        for (int v = 0; v < 20; ++v)
            w.writeFloat(static_cast<float>(v));
    }
    for (auto _ : state) {
        // A new reader for each iteration starts again at the beginning of the buffer.
        plat::ArchiveReader r(w.buffer());
        float sum = 0;
        // Testing ok() as well ends the loop when a read fails, even if the end was not reached.
        while (r.ok() && !r.atEnd()) {
            // The time is not used, but it has to be read to get to the floats behind it.
            r.readRawTime();
            for (int v = 0; v < 20; ++v)
                sum += r.readFloat();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ArchiveReadRecords)->Unit(benchmark::kMillisecond);

}  // namespace
