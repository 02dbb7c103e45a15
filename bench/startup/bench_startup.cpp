// Start-up reading of the settings: the whole registry profile (tens of
// thousands of keys for 32 sensors and 818 trace colours) and the program
// INI file with its sensor types and default recipes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/varnix_app.h"
#include "platform/core/ini_file.h"
#include "platform/core/registry_profile.h"
#include "platform/core/text_file.h"

namespace {

// Temporary program folder shared by the benchmarks. The constructor copies three default files,
// then runs one load and one save to fill profile.ini; the destructor deletes the whole folder.
struct Folder {
    std::string dir;
    Folder() {
        char tmpl[] = "/tmp/corvane_bench_XXXXXX";
        dir = std::string(mkdtemp(tmpl)) + "/";
        const std::string src = std::string(CORVANE_SOURCE_DIR) + "/resources/defaults/";
        for (const char* name : {"CorvaneRGA.INI", "CorvaneRGA.RCP", "GasName.fil"})
            std::filesystem::copy_file(src + name, dir + name);
        // A profile with every key present, as after a first run.
        plat::RegistryProfile profile(dir + "profile.ini");
        CVarnixMVXApp app;
        app.SetProgramFolder(dir);
        app.Profile = &profile;
        // Loading first gives the application settings for the save to write. The local profile is
        // gone when the constructor returns, before a benchmark opens the same file.
        app.LoadRegistrySettings();
        app.SaveRegistrySettings();
    }
    ~Folder() { std::filesystem::remove_all(dir); }
};

// Built on the first call, which the benchmarks make ahead of their loops, so this setup is not
// timed; removed when the program exits.
Folder& folder() {
    static Folder f;
    return f;
}

void BM_ReadProfile(benchmark::State& state) {
    CVarnixMVXApp app;
    app.SetProgramFolder(folder().dir);
    for (auto _ : state) {
        // A new object per iteration makes reading the file part of the time. app.Profile has to
        // be set again each time, because the previous object ended with its iteration.
        plat::RegistryProfile profile(folder().dir + "profile.ini");
        app.Profile = &profile;
        app.LoadRegistrySettings();
        // Using a loaded value keeps the compiler from dropping the load as unused.
        benchmark::DoNotOptimize(app.Sensor[32].TrendinScanMass[409]);
    }
}
BENCHMARK(BM_ReadProfile)->Unit(benchmark::kMillisecond);

void BM_ReadIniAndDefaultRecipes(benchmark::State& state) {
    CVarnixMVXApp app;
    app.SetProgramFolder(folder().dir);
    for (auto _ : state) {
        // Parsed anew in each iteration; the one document then serves all five loaders.
        const auto ini = plat::IniDocument::load(app.IniPath);
        app.LoadIniGroup1(ini);
        app.LoadIniGroup2(ini);
        app.LoadIniGroup3(ini);
        app.LoadSensorTypes(ini);
        benchmark::DoNotOptimize(app.LoadDefaultRecipes(ini));
    }
}
BENCHMARK(BM_ReadIniAndDefaultRecipes)->Unit(benchmark::kMillisecond);

void BM_WholeSettingsAtStart(benchmark::State& state) {
    CVarnixMVXApp app;
    app.SetProgramFolder(folder().dir);
    for (auto _ : state) {
        plat::RegistryProfile profile(folder().dir + "profile.ini");
        app.Profile = &profile;
        // The registry settings are read between the INI loaders, which share this one parse; the
        // last three loads take no INI document.
        const auto ini = plat::IniDocument::load(app.IniPath);
        app.LoadIniGroup1(ini);
        app.LoadIniGroup2(ini);
        app.LoadRegistrySettings();
        app.LoadSensorTypes(ini);
        benchmark::DoNotOptimize(app.LoadRecipes(ini));
        app.LoadIniGroup3(ini);
        app.LoadGasNames();
        app.LoadPeakAlarm();
        app.LoadGraphLayout();
    }
}
BENCHMARK(BM_WholeSettingsAtStart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
