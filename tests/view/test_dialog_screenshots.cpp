// Writes the documentation's screenshots of the view's dialogs ("Set Line",
// the integral result and the search) when CORVANE_SCREENSHOTS names a folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "document/varnix_doc.h"
#include "platform/ui/prompts.h"
#include "tests/support/ui_test_util.h"
#include "view/integral_result_dialog.h"
#include "view/search_dialog.h"
#include "view/set_line_dialog.h"
#include "view_test_support.h"

namespace {

// Fills three dialogs with sample data, opens each one and saves its picture through a scripted
// prompt backend. The shoot helper queues the grabbing action and then opens the dialog, whose
// action cancels it again. AddEntry supplies the search dialog's lot and date lists; its copy
// leaves the last byte of Text unwritten.
void AddEntry(std::vector<doc::LotDateEntry>& list, const char* text, int first, int last) {
    doc::LotDateEntry e;
    std::strncpy(e.Text, text, sizeof e.Text - 1);
    e.FirstRecord = first;
    e.LastRecord = last;
    list.push_back(e);
}

TEST(Screenshots, ViewDialogs) {
    const char* out = std::getenv("CORVANE_SCREENSHOTS");
    // Unset and empty both skip, before the program or the prompt backend is touched.
    if (!out || !*out) GTEST_SKIP() << "CORVANE_SCREENSHOTS not set";
    viewtest::PrepareProgram();
    const std::string dir = std::string(out) + "/";
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    auto shoot = [&](plat::ui::Dialog& dlg, const std::string& name) {
        // Queued before DoModal so that it is waiting when the dialog opens. Events are processed
        // on both sides of the repaint so that pending layout and paint work is done before the
        // grab.
        prompts.PushDialogAction([&dir, name](QDialog& d) {
            uitest::processEvents();
            d.repaint();
            uitest::processEvents();
            EXPECT_TRUE(uitest::grabToPng(&d, dir + name));
            return plat::ui::IDCANCEL;
        });
        dlg.DoModal();
    };

    CDlgScanTrendSetLine line;
    line.SetTitle(view::MassLineTitle(28));
    line.m_crLine = plat::ui::RGB(0, 160, 0);
    line.m_bBold = 1;
    shoot(line, "set-line.png");

    CDlgIntegralResult integral;
    integral.m_FileName = "S1_231114_221320.kzt";
    integral.m_StartTime = "22:14:05";
    integral.m_EndTime = "22:31:47";
    const char* values[] = {" 3.42e-006 (A*s)", " 1.18e-004 (A*s)", " 7.90e-007 (A*s)", " 2.05e-006 (A*s)"};
    // Slots 0 to 3 get the sample values, slot 20 the pressure integral, and the other 18 show
    // dashes.
    for (int q = 0; q < 23; ++q) integral.m_Values[q] = q < 4 ? values[q] : q == 20 ? " 4.61e-003 (Pa*s)" : "----------";
    shoot(integral, "integral-result.png");

    CVarnixMVXDoc d;
    d.MeasurementMode = 2;
    const char* glass[] = {"G-0101", "G-0101", "G-0102", "G-0103", "G-0201", "G-0202"};
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(d.AllocateRecord(i, 1));
        std::strncpy(d.Record(i)->SubstrateText, glass[i], sizeof d.Record(i)->SubstrateText - 1);
        // Raised only after the record is allocated and filled.
        d.RecordCount = i + 1;
    }
    // Lots and dates divide the same six records differently: record 3 is in the first lot but on
    // the second day.
    AddEntry(d.LotList, "LOT-A2311", 0, 3);
    AddEntry(d.LotList, "LOT-B2311", 4, 5);
    AddEntry(d.DateList, "2023/11/14", 0, 2);
    AddEntry(d.DateList, "2023/11/15", 3, 5);
    CDlg_Search_Set search(&d);
    search.LotChoices = {"LOT-A2311", "LOT-B2311"};
    search.DateChoices = {"2023/11/14", "2023/11/15"};
    search.SearchByLot = 1;
    search.GlassFilter = 1;
    search.SelectedLot = "LOT-A2311";
    search.SelectedGlass = "G-0102";
    shoot(search, "search.png");
    // The backend is a local object and must not stay installed after it is gone.
    plat::ui::SetPromptBackend(nullptr);
}

}  // namespace
