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

#include "fuzz/layout_apps.h"
#include "fuzz/work_folder.h"
#include "mainframe/graph_layout.h"

namespace {

fuzzlayout::Apps g_apps;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);
    g_apps = fuzzlayout::MakeApps();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (g_apps.dir.empty()) return 0;
    const std::string path = g_apps.layoutFile();
    fuzzwork::WriteWhole(path, data, size);
    fuzzlayout::ReadLayout(*g_apps.first);
    std::string reason;
    if (!mf::SaveLayoutFile(g_apps.first->Layout, path, reason)) return 0;
    const std::string first = fuzzwork::ReadWhole(path);
    fuzzlayout::ReadLayout(*g_apps.again);
    if (mf::SaveLayoutFile(g_apps.again->Layout, path, reason) && fuzzwork::ReadWhole(path) != first) {
        std::fprintf(stderr, "the layout saved again differs from the first save\n");
        std::abort();
    }
    return 0;
}
