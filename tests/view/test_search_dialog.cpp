// The search dialog: lists, restored choices, lot changes and Clear; and the
// records a search covers.
#include <gtest/gtest.h>

#include <QPushButton>
#include <cstring>

#include "document/varnix_doc.h"
#include "platform/ui/prompts.h"
#include "view/search_dialog.h"
#include "view_test_support.h"

namespace {

using plat::ui::IDCANCEL;
using plat::ui::IDOK;
using view::IDC_SEARCH_DATE_LIST;
using view::IDC_SEARCH_GLASS_LIST;
using view::IDC_SEARCH_LOT;
using view::IDC_SEARCH_LOT_LIST;

// Checks how a lot, a glass ID or a date picks a range of records, both through the search dialog
// and through the functions that list glass runs and find the target. SetUp fills five records and
// the lot and date lists that index them. A scripted prompt backend takes the place of a user:
// each test queues an action before DoModal, the action works on the open dialog, and its return
// value ends it. Control contents are therefore captured inside the action, while the dialog's
// fields are compared after DoModal returns.
struct SearchDialog : viewtest::ViewFixture {
    plat::ui::ScriptedBackend prompts;
    void SetUp() override {
        ViewFixture::SetUp();
        // The backend is held by pointer to a fixture member, so TearDown has to unset it before
        // the fixture is destroyed.
        plat::ui::SetPromptBackend(&prompts);
        MakeTrend({18});
        // Lot L1: records 0..3 with glass A, A, B, A; lot L2: record 4 (no glass); lot L3 beyond the records.
        const char* glass[] = {"A", "A", "B", "A", ""};
        for (int i = 0; i < 5; ++i) {
            AddTrendRecord(i, {1e-9f});
            // The copy stops one short of the array; these short texts are padded with zeros, so
            // they stay terminated.
            std::strncpy(doc->Record(i)->SubstrateText, glass[i], sizeof doc->Record(i)->SubstrateText - 1);
        }
        addEntry(doc->LotList, "L1", 0, 3);
        addEntry(doc->LotList, "L2", 4, 4);
        addEntry(doc->LotList, "L3", 9, 12);
        // The days cut across the lots on purpose of range: L1 covers records 0..3, but the first
        // day ends at 2 and the second covers 3..4.
        addEntry(doc->DateList, "2026/12/01", 0, 2);
        addEntry(doc->DateList, "2026/12/02", 3, 4);
    }
    void TearDown() override {
        plat::ui::SetPromptBackend(nullptr);
        ViewFixture::TearDown();
    }
    static void addEntry(std::vector<doc::LotDateEntry>& list, const char* text, int first, int last) {
        doc::LotDateEntry e;
        std::strncpy(e.Text, text, sizeof e.Text - 1);
        e.FirstRecord = first;
        e.LastRecord = last;
        list.push_back(e);
    }
    static std::vector<std::string> items(CDlg_Search_Set& d, int id) {
        std::vector<std::string> out;
        for (int i = 0; i < d.GetCount(id); ++i) out.push_back(d.GetLBText(id, i));
        return out;
    }
    // Gives an empty text when nothing is selected, so index -1 is never passed to GetLBText. A
    // selected row with an empty glass ID gives the same result.
    static std::string current(CDlg_Search_Set& d, int id) {
        return d.GetCurSel(id) < 0 ? std::string() : d.GetLBText(id, d.GetCurSel(id));
    }
    // L3 is left out of the choices, so in tests using this helper list index 1 is L2.
    void fill(CDlg_Search_Set& d) {
        d.LotChoices = {"L1", "L2"};
        d.DateChoices = {"2026/12/01", "2026/12/02"};
    }
};

// The glass IDs of L1 are A, A, B, A: neighbours with the same ID merge, but A returns as a new
// row after B. A lot without glass IDs, a lot past the records and an unknown lot all leave just
// "All".
TEST_F(SearchDialog, GlassRunsAreListedOncePerRun) {
    EXPECT_EQ(view::GlassChoices(*doc, "L1"), (std::vector<std::string>{"All", "A", "B", "A"}));
    EXPECT_EQ(view::GlassChoices(*doc, "L2"), (std::vector<std::string>{"All"}));
    EXPECT_EQ(view::GlassChoices(*doc, "L3"), (std::vector<std::string>{"All"}));  // past the records
    EXPECT_EQ(view::GlassChoices(*doc, "nope"), (std::vector<std::string>{"All"}));
}

// Records A, (none), A of one lot: each record is compared with the glass ID
// added last, so the run without an ID stands between the two runs of A as an
// empty text, as the dialog lists it.
TEST_F(SearchDialog, ARunWithoutAGlassIdBetweenTwoRunsIsListedEmpty) {
    // Record 5 has no ID and adds no row, since no ID was added before it. Record 6 adds A,
    // records 7 and 8 together add one empty row, and record 9 adds A again.
    const char* glass[] = {"", "A", "", "", "A"};
    for (int i = 0; i < 5; ++i) {
        AddTrendRecord(5 + i, {1e-9f});
        std::strncpy(doc->Record(5 + i)->SubstrateText, glass[i], sizeof doc->Record(5 + i)->SubstrateText - 1);
    }
    addEntry(doc->LotList, "L4", 5, 9);
    CDlg_Search_Set dlg(doc.get());
    dlg.LotChoices = {"L1", "L4"};
    dlg.DateChoices = {"2026/12/01"};
    dlg.SearchByLot = 1;
    dlg.SelectedLot = "L4";
    dlg.SelectedGlass = "All";
    std::vector<std::string> listed, afterLotChange;
    prompts.PushDialogAction([&](QDialog&) {
        listed = items(dlg, IDC_SEARCH_GLASS_LIST);
        dlg.SetCurSel(IDC_SEARCH_LOT_LIST, 0);
        // The handler refills the glass list from the lot now selected, so the rows of L4 must be
        // gone.
        dlg.OnSelchangeLot();
        afterLotChange = items(dlg, IDC_SEARCH_GLASS_LIST);
        return IDCANCEL;
    });
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(listed, (std::vector<std::string>{"All", "A", "", "A"}));
    EXPECT_EQ(afterLotChange, (std::vector<std::string>{"All", "A", "B", "A"}));
}

TEST_F(SearchDialog, WithoutLotsOnlyTheDateSearch) {
    CDlg_Search_Set dlg(doc.get());
    dlg.DateChoices = {"2026/12/01", "2026/12/02"};
    dlg.SearchByLot = 1;  // a previous lot search cannot be offered
    // Both start as true, so the checks below fail if the action never runs.
    bool lotEnabled = true, glassEnabled = true;
    prompts.PushDialogAction([&](QDialog&) {
        lotEnabled = dlg.IsDlgItemEnabled(IDC_SEARCH_LOT_LIST) || dlg.IsDlgItemEnabled(IDC_SEARCH_LOT);
        glassEnabled = dlg.IsDlgItemEnabled(IDC_SEARCH_GLASS_LIST);
        return IDOK;
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(lotEnabled);
    EXPECT_FALSE(glassEnabled);
    EXPECT_EQ(dlg.NoLots, 1);
    EXPECT_EQ(dlg.SearchByDate, 1);
    EXPECT_EQ(dlg.SearchByLot, 0);
    EXPECT_EQ(dlg.SelectedLot, "");
    // No date was chosen beforehand, so the first entry of DateChoices is taken.
    EXPECT_EQ(dlg.SelectedDate, "2026/12/01");
}

// The fields set before DoModal must show up in the controls, and OK must write the same choices
// back. The glass list has to be filled from L1 before B can be selected in it.
TEST_F(SearchDialog, ReopenRestoresLotAndGlass) {
    CDlg_Search_Set dlg(doc.get());
    fill(dlg);
    dlg.SearchByLot = 1;
    dlg.GlassFilter = 1;
    dlg.SelectedLot = "L1";
    dlg.SelectedGlass = "B";
    std::string lot, glass;
    int radio = 0;
    std::vector<std::string> glassItems;
    prompts.PushDialogAction([&](QDialog&) {
        lot = current(dlg, IDC_SEARCH_LOT_LIST);
        glass = current(dlg, IDC_SEARCH_GLASS_LIST);
        glassItems = items(dlg, IDC_SEARCH_GLASS_LIST);
        radio = dlg.IsDlgButtonChecked(IDC_SEARCH_LOT);
        return IDOK;
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(lot, "L1");
    EXPECT_EQ(glass, "B");
    EXPECT_EQ(radio, 1);
    EXPECT_EQ(glassItems, (std::vector<std::string>{"All", "A", "B", "A"}));
    EXPECT_EQ(dlg.SearchByLot, 1);
    EXPECT_EQ(dlg.SearchByDate, 0);
    EXPECT_EQ(dlg.GlassFilter, 1);
    EXPECT_EQ(dlg.SelectedGlass, "B");
}

// B does not exist in L2, so the old glass choice cannot be kept. Selection falls back to "All",
// which is stored as GlassFilter 0.
TEST_F(SearchDialog, LotChangeResetsGlass) {
    CDlg_Search_Set dlg(doc.get());
    fill(dlg);
    dlg.SearchByLot = 1;
    dlg.GlassFilter = 1;
    dlg.SelectedLot = "L1";
    dlg.SelectedGlass = "B";
    std::string glass;
    prompts.PushDialogAction([&](QDialog&) {
        dlg.SetCurSel(IDC_SEARCH_LOT_LIST, 1);
        dlg.OnSelchangeLot();
        glass = current(dlg, IDC_SEARCH_GLASS_LIST);
        return IDOK;
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(glass, "All");
    EXPECT_EQ(dlg.SelectedLot, "L2");
    EXPECT_EQ(dlg.SelectedGlass, "All");
    EXPECT_EQ(dlg.GlassFilter, 0);
}

// Each row starts from a lot search for glass A. Clear leaves neither search mode set, the date
// button switches the mode and drops the glass filter, and Cancel keeps the starting values 1, 0,
// 1.
TEST_F(SearchDialog, EndingsTable) {
    struct Row {
        const char* action;
        int rc, byLot, byDate, glass;
    } rows[] = {
        {"clear", IDOK, 0, 0, 0},
        {"cancel", IDCANCEL, 1, 0, 1},   // nothing written back
        {"date", IDOK, 0, 1, 0},
    };
    for (const Row& r : rows) {
        CDlg_Search_Set dlg(doc.get());
        fill(dlg);
        dlg.SearchByLot = 1;
        dlg.GlassFilter = 1;
        dlg.SelectedLot = "L1";
        dlg.SelectedGlass = "A";
        // Captured by value, so the queued action holds its own copy of the text.
        const std::string action = r.action;
        prompts.PushDialogAction([&dlg, action](QDialog&) {
            if (action == "clear") qobject_cast<QPushButton*>(dlg.GetDlgItem(view::IDC_SEARCH_CLEAR))->click();
            if (action == "cancel") return IDCANCEL;
            if (action == "date") dlg.OnSearchDate();
            return IDOK;
        });
        EXPECT_EQ(dlg.DoModal(), r.rc) << r.action;
        EXPECT_EQ(dlg.SearchByLot, r.byLot) << r.action;
        EXPECT_EQ(dlg.SearchByDate, r.byDate) << r.action;
        EXPECT_EQ(dlg.GlassFilter, r.glass) << r.action;
    }
}

// With the glass filter off, L1 gives its whole range 0..3. With it on, the range shrinks to the
// first run of that ID, so record 3, the later A, is not covered.
TEST_F(SearchDialog, SearchTargets) {
    struct Row {
        bool byLot, glassFilter;
        const char *lot, *glass, *date;
        bool found;
        int first, last;
    } rows[] = {
        {true, false, "L1", "", "", true, 0, 3},
        {true, true, "L1", "A", "", true, 0, 1},   // the first run of A only, not the B after it
        {true, true, "L1", "B", "", true, 2, 2},
        {true, true, "L1", "C", "", false, 0, 0},
        {true, false, "L3", "", "", false, 0, 0},   // the lot lies past the records held
        {true, false, "L9", "", "", false, 0, 0},
        {false, false, "", "", "2026/12/02", true, 3, 4},
        {false, false, "", "", "2026/11/30", false, 0, 0},
    };
    for (const Row& r : rows) {
        const view::SearchTarget t = view::FindSearchTarget(*doc, r.byLot, r.glassFilter, r.lot, r.glass, r.date);
        EXPECT_EQ(t.found, r.found) << r.lot << r.glass << r.date;
        // For a failed search only the found flag is compared; the zeros in those rows are
        // fillers.
        if (r.found) {
            EXPECT_EQ(t.first, r.first) << r.lot << r.glass << r.date;
            EXPECT_EQ(t.last, r.last) << r.lot << r.glass << r.date;
        }
    }
}

}  // namespace
