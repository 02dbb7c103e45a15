// The graph-only layout file as any bytes: read at start-up, saved over
// itself (every key it owns rewritten in place, missing ones added, foreign
// lines kept), read back and saved again. The second save must give the same
// bytes as the first. The same file worked through "Setting Layout" (a label
// dragged, saved by OK) is fuzz_graph_layout_dialog's.
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/varnix_app.h"
#include "fuzz/work_folder.h"
#include "mainframe/graph_layout.h"

namespace {

std::string g_dir;
// The app that reads and saves the layout and the one that reads it back,
// made once (each holds start-up tables whose allocation and release would
// take most of an input's time). Only the layout is input state; it is
// reset to a new app's before each read.
CVarnixMVXApp* g_first = nullptr;
CVarnixMVXApp* g_again = nullptr;

void readLayout(CVarnixMVXApp& app) {
    app.Layout = LayoutMatrix{};
    app.LoadGraphLayout();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);
    g_dir = fuzzwork::MakeWorkFolder("fuzz-layout");
    g_first = new CVarnixMVXApp;
    g_again = new CVarnixMVXApp;
    g_first->SetProgramFolder(g_dir);
    g_again->SetProgramFolder(g_dir);
    // The layout never reads the recipes: without the tables a leak check
    // has 90 MB less to scan.
    g_first->RecipeTable.reset();
    g_again->RecipeTable.reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (g_dir.empty()) return 0;
    const std::string path = g_dir + "/Graph_Layout.INI";
    fuzzwork::WriteWhole(path, data, size);
    readLayout(*g_first);
    std::string reason;
    if (!mf::SaveLayoutFile(g_first->Layout, path, reason)) return 0;
    const std::string first = fuzzwork::ReadWhole(path);
    readLayout(*g_again);
    if (mf::SaveLayoutFile(g_again->Layout, path, reason) && fuzzwork::ReadWhole(path) != first) {
        std::fprintf(stderr, "the layout saved again differs from the first save\n");
        std::abort();
    }
    return 0;
}
