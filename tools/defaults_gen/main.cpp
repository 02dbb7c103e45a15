// Writes the binary files a fresh program folder needs to start:
//   CorvaneRGA.RCP  60 empty user recipe slots
//   GasName.fil     the gas-name table (common gases named, the rest numbered)
// Usage: corvane_defaults_gen <folder>. Existing files are replaced.
//
// With --demo the folder must already hold a program INI file and a recipe
// file (resources/defaults); recipe 1 of its recipe file becomes the demo's
// Trend recipe, whose limits on m/z 28 the demo's simulated sensor crosses
// now and then (demo/sensorsim.ini). That is how demo/CorvaneRGA.RCP is made.
//
// With --alarm-recipe RECIPE:BASE:CHANNEL:LIMIT:COUNT (same folder needs)
// recipe RECIPE becomes a copy of recipe BASE of the INI file with one upper
// error limit LIMIT on channel CHANNEL (in every unit) judged over COUNT
// replies: the plant soak run's recipe of the sensor whose unit crosses it.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/varnix_app.h"
#include "platform/core/ini_file.h"

namespace {

constexpr int kDemoRecipe = 1;
constexpr int kDemoBaseRecipe = 62;  // "TVL100M Trend" of the shipped INI file
// Masses of the demo's Trend channels, Ch1 first.
constexpr int kDemoMasses[] = {28, 18, 32, 44, 40, 2};
// Limits of Ch1 (m/z 28) in ampere: the simulated unit reads 5e-9 A and steps
// to 8e-9 A (warning) and 1.5e-8 A (error) now and then.
constexpr float kDemoWarningHigh = 7e-9f;
constexpr float kDemoErrorHigh = 1e-8f;

bool writeDemoRecipe(CVarnixMVXApp& app) {
    const plat::IniDocument ini = plat::IniDocument::load(app.IniFile());
    app.LoadIniGroup1(ini);
    app.LoadIniGroup2(ini);
    if (!app.LoadSensorTypes(ini) || !app.LoadRecipes(ini))
        return false;
    const recipes::RecipeRecord& base = app.Recipe(kDemoBaseRecipe);
    if (base.mode != recipes::ModeTrend)
        return false;
    recipes::RecipeRecord& r = app.Recipe(kDemoRecipe);
    std::memcpy(r.bytes(), base.bytes(), recipes::kRecipeRecordSize);
    r.defaultRecipe = 0;
    r.setName("Demo Trend");
    for (int i = 0; i < 20; ++i) {
        const bool on = i < int(std::size(kDemoMasses));
        r.channelMass[i] = std::int16_t(on ? kDemoMasses[i] : 0);
        r.channelOn[i] = on ? 1 : 0;
    }
    r.trendYAxisUnit = recipes::IonCurrent;
    r.dataSave = 2;  // the demo keeps no data files
    r.judgmentCount = 1;
    r.pressureWarningActive = 1;
    r.keepOutput = 0;
    auto& set = r.singleAlarmSet;
    set.limit(1, recipes::IonCurrent, recipes::WarningHigh) = kDemoWarningHigh;
    set.limit(1, recipes::IonCurrent, recipes::ErrorHigh) = kDemoErrorHigh;
    set.enabled(1, recipes::WarningHigh) = 1;
    set.enabled(1, recipes::ErrorHigh) = 1;
    return app.SaveRecipeFile();
}

bool writeAlarmRecipe(CVarnixMVXApp& app, const std::string& limitText) {
    int recipe = 0, base = 0, channel = 0, count = 0;
    float limit = 0;
    if (std::sscanf(limitText.c_str(), "%d:%d:%d:%g:%d", &recipe, &base, &channel, &limit, &count) != 5 || recipe < 1 ||
        recipe >= kUserRecipes || base < 0 || base >= kRecipeSlots || channel < 1 || channel > 20 || !(limit > 0) ||
        count < 1 || count > 100)
        return false;
    const plat::IniDocument ini = plat::IniDocument::load(app.IniFile());
    app.LoadIniGroup1(ini);
    app.LoadIniGroup2(ini);
    if (!app.LoadSensorTypes(ini) || !app.LoadRecipes(ini))
        return false;
    const recipes::RecipeRecord& from = app.Recipe(base);
    recipes::RecipeRecord& r = app.Recipe(recipe);
    std::memcpy(r.bytes(), from.bytes(), recipes::kRecipeRecordSize);
    r.defaultRecipe = 0;
    r.setName(std::string(from.nameText()) + " alarm");
    r.judgmentCount = count;
    r.pressureWarningActive = 1;
    r.keepOutput = 0;
    auto& set = r.singleAlarmSet;
    for (int q = 0; q < recipes::kQuantities; ++q)
        set.limit(channel, q, recipes::ErrorHigh) = limit;
    set.enabled(channel, recipes::ErrorHigh) = 1;
    return app.SaveRecipeFile();
}

}  // namespace

int main(int argc, char** argv) {
    const bool demo = argc == 3 && std::string(argv[1]) == "--demo";
    const bool alarm = argc == 4 && std::string(argv[1]) == "--alarm-recipe";
    if (argc != 2 && !demo && !alarm) {
        std::fprintf(stderr, "usage: %s [--demo | --alarm-recipe RECIPE:BASE:CHANNEL:LIMIT:COUNT] <folder>\n", argv[0]);
        return 2;
    }
    const char* folder = argv[argc - 1];
    CVarnixMVXApp app;
    app.SetProgramFolder(folder);
    if (alarm) {
        const bool ok = writeAlarmRecipe(app, argv[2]);
        if (!ok) std::fprintf(stderr, "no alarm recipe %s written into %s\n", argv[2], folder);
        return ok ? 0 : 1;
    }
    if (demo) {
        const bool ok = writeDemoRecipe(app);
        if (!ok) std::fprintf(stderr, "no demo recipe written into %s (needs its INI and recipe file)\n", folder);
        return ok ? 0 : 1;
    }
    app.RebuildGasNames();
    const struct { int mass; const char* name; } gases[] = {
        {2, "H2"}, {4, "He"}, {14, "N"}, {16, "CH4"}, {17, "OH"}, {18, "H2O"}, {20, "Ne"},
        {28, "N2"}, {32, "O2"}, {40, "Ar"}, {44, "CO2"}, {84, "Kr"}, {132, "Xe"},
    };
    for (const auto& g : gases) {
        std::memset(app.GasNames[g.mass], 0, kGasNameBytes);
        std::snprintf(app.GasNames[g.mass], kGasNameBytes, "%s", g.name);
    }
    const bool ok = app.SaveRecipeFile() && app.SaveGasNameFile();
    if (!ok) std::fprintf(stderr, "cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
