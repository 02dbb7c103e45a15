// The graph-only layout file as any bytes: read at start-up, shown in
// "Setting Layout" (grid, sensor list, the labels in the preview, the common
// ranges of every tab and sub data, both trace lists and their colours), one
// label dragged to another cell, saved by OK, read back and saved again. The
// second save must give the same bytes as the first; a file whose OK is
// refused stays as it was. The file's own read and save round trip, without
// the dialog, is fuzz_graph_layout's.
#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "app/varnix_app.h"
#include "fuzz/layout_apps.h"
#include "fuzz/work_folder.h"
#include "mainframe/graph_layout.h"
#include "mainframe/graph_layout_dialog.h"
#include "platform/ui/list_view_extras.h"
#include "platform/ui/prompts.h"

namespace {

QApplication* g_app = nullptr;
fuzzlayout::Apps g_apps;
// One dialog, opened again for each input: building its controls took most
// of an input's time, and an opening fills every control anew.
mf::CDlgSetGraphLayout* g_dialog = nullptr;

plat::ui::Point centre(const plat::ui::Rect& r) {
    return {int(((long long)r.left + r.right) / 2), int(((long long)r.top + r.bottom) / 2)};
}

}  // namespace

// Caches of the font libraries live until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Core\nleak:libQt6Gui\nleak:libQt6Widgets\nleak:libdbus\nleak:libglib\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_app = new QApplication(*argc, *argv);
    g_apps = fuzzlayout::MakeApps();
    g_dialog = new mf::CDlgSetGraphLayout(*g_apps.first, g_apps.layoutFile());
    for (int s = 1; s <= 32; s += 3) g_dialog->Connected[std::size_t(s)] = 1;
    // Worked without a window on the screen: showing one per input (its
    // activation, its first paint) took most of an input's time.
    g_dialog->setAttribute(Qt::WA_DontShowOnScreen, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (g_apps.dir.empty()) return 0;
    const std::string path = g_apps.layoutFile();
    fuzzwork::WriteWhole(path, data, size);
    CVarnixMVXApp& app = *g_apps.first;
    fuzzlayout::ReadLayout(app);
    SetTheApp(&app);
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    int result = plat::ui::IDCANCEL;
    {
        mf::CDlgSetGraphLayout& dlg = *g_dialog;
        dlg.Layout = app.Layout;
        const std::uint8_t pick = size ? data[0] : 0;
        prompts.PushDialogAction([pick](QDialog& q) {
            auto& d = dynamic_cast<mf::CDlgSetGraphLayout&>(q);
            for (int tab = 0; tab < 4; ++tab) d.SelectTab(tab);
            for (int id : {mf::IDC_SUB_NONE, mf::IDC_SUB_TP, mf::IDC_SUB_ANA1, mf::IDC_SUB_ANA2}) {
                d.CheckRadioButton(mf::IDC_SUB_NONE, mf::IDC_SUB_ANA2, id);
                d.OnSubDataRadio();
            }
            d.OnCommonSetting();
            d.OnTraceColumnClick();
            // The colours both trace lists would draw a row in (no window
            // is drawn): a row of the file's colours, one beyond the shown.
            for (int id : {mf::IDC_ALL_TRACES, mf::IDC_SHOWN_TRACES})
                for (int item : {int(pick) % 410, 0, 409})
                    for (int column : {0, 1}) (void)plat::ui::LvCellColorsNow(d, id, item, column);
            // A label dragged onto another's cell.
            const int from = 1 + pick % 32, to = 1 + (pick / 32) % 32;
            const plat::ui::Rect a = d.LabelRect(from), b = d.LabelRect(to);
            if (a.right > a.left && b.right > b.left) {
                d.OnLButtonDown(centre(a));
                d.OnMouseMove(centre(b));
                d.OnLButtonUp(centre(b));
            }
            return plat::ui::IDOK;
        });
        result = dlg.DoModal();
    }
    const std::string first = fuzzwork::ReadWhole(path);
    if (result != plat::ui::IDOK) {
        // OK refused (a stored range the dialog will not take): nothing was
        // saved, so the file must still be the input as it was.
        if (first != std::string(reinterpret_cast<const char*>(data), size)) {
            std::fprintf(stderr, "a layout the dialog refused changed the file\n");
            std::abort();
        }
        plat::ui::SetPromptBackend(nullptr);
        SetTheApp(nullptr);
        return 0;
    }
    CVarnixMVXApp& again = *g_apps.again;
    fuzzlayout::ReadLayout(again);
    std::string reason;
    if (mf::SaveLayoutFile(again.Layout, path, reason) && fuzzwork::ReadWhole(path) != first) {
        std::fprintf(stderr, "the layout saved again differs from the first save\n");
        std::abort();
    }
    plat::ui::SetPromptBackend(nullptr);
    SetTheApp(nullptr);
    return 0;
}
