// Writes the binary files a fresh program folder needs to start:
//   CorvaneRGA.RCP  60 empty user recipe slots
//   GasName.fil     the gas-name table (common gases named, the rest numbered)
// Usage: corvane_defaults_gen <folder>. Existing files are replaced.
#include <cstdio>
#include <cstring>

#include "app/varnix_app.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    CVarnixMVXApp app;
    app.SetProgramFolder(argv[1]);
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
