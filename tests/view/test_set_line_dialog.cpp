// "Set Line": titles, the Delete question, the swatch's colour dialog and
// what the legend's entry point stores back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <cstring>

#include "app/varnix_app.h"
#include "platform/ui/prompts.h"
#include "view/set_line_dialog.h"
#include "view/view_mouse.h"
#include "view_test_support.h"

namespace {

using plat::ui::IDCANCEL;
using plat::ui::IDNO;
using plat::ui::IDOK;
using plat::ui::IDYES;
using plat::ui::PromptRecord;

// Opens the line-setting dialog with no user present. A test queues a dialog action, which works
// on the open dialog and returns the code to end it with, and where needed an answer for the
// question box or the colour chooser, then calls DoModal or a view function that opens the dialog.
// The scripted backend plays these back and records the prompts, so the checks read the dialog's
// fields, the returned choice or the records. The title tests open no dialog and need no fixture.
struct SetLine : ::testing::Test {
    plat::ui::ScriptedBackend prompts;
    void SetUp() override {
        viewtest::PrepareProgram();
        plat::ui::SetPromptBackend(&prompts);
    }
    // The backend is set through a raw pointer to a member, so it has to be taken out before the
    // fixture and its prompts are destroyed.
    void TearDown() override { plat::ui::SetPromptBackend(nullptr); }
    int Count(PromptRecord::Kind kind) const {
        int n = 0;
        for (const auto& r : prompts.Records()) n += r.kind == kind;
        return n;
    }
};

// The title field holds 31 bytes and a terminating zero, so 40 'x' come back as 31.
TEST(SetLineTitles, CutToTheDialogsField) {
    EXPECT_EQ(view::MassLineTitle(18), "m/z = 18");
    EXPECT_EQ(view::SetLineTitle("TP(Host)"), "TP(Host)");
    const std::string longName(40, 'x');
    EXPECT_EQ(view::SetLineTitle(longName), std::string(31, 'x'));
    // A description that fills its 32 bytes without a terminating zero.
    char field[32];
    std::memset(field, 'G', sizeof field);
    // The size argument bounds the read, since this field has no zero to stop at; the 32 bytes are
    // then cut to 31.
    EXPECT_EQ(view::SetLineTitle(field, sizeof field), std::string(31, 'G'));
    // strcpy puts a zero behind the six characters and leaves 'G' in the bytes after it, which
    // must not reach the title.
    std::strcpy(field, "H2O/N2");
    EXPECT_EQ(view::SetLineTitle(field, sizeof field), "H2O/N2");
    CDlgScanTrendSetLine dlg;
    dlg.SetTitle(longName);
    EXPECT_EQ(dlg.Title(), std::string(31, 'x'));
    EXPECT_EQ(dlg.m_szTitle[31], '\0');
}

// A name longer than the field is cut at the end of its last whole
// character, never inside one.
TEST(SetLineTitles, CutAtAWholeCharacter) {
    auto times = [](const std::string& c, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += c;
        return s;
    };
    const std::string ae = "\xC3\x84";            // two bytes
    const std::string euro = "\xE2\x82\xAC";     // three bytes
    // In the first row the sixteenth character would take bytes 31 and 32, and only 31 fit, so it
    // goes as a whole and 30 bytes stay. A one-byte letter in front shifts fifteen characters to
    // end at byte 31 exactly, and none of the room is lost.
    struct Row {
        std::string name, title;
    } rows[] = {
        {times(ae, 20), times(ae, 15)},                            // 40 bytes: 30 kept
        {"H" + times(ae, 19) + "O", "H" + times(ae, 15)},          // 31 bytes end on a character
        {times(euro, 13) + "x", times(euro, 10)},                  // 40 bytes: 30 kept
        {"x" + times(euro, 10) + "yz", "x" + times(euro, 10)},     // 31 bytes end on a character
        {times(ae, 15), times(ae, 15)},                            // short enough
    };
    for (const Row& r : rows) {
        EXPECT_EQ(view::SetLineTitle(r.name), r.title) << r.name;
        CDlgScanTrendSetLine dlg;
        dlg.SetTitle(r.name);
        EXPECT_EQ(dlg.Title(), r.title) << r.name;
    }
    // A calculated value's description filling its 32 bytes.
    char field[32];
    // Sixteen two-byte characters fill the field exactly, so no zero is copied and the last
    // character no longer fits.
    std::memcpy(field, times(ae, 16).data(), sizeof field);
    EXPECT_EQ(view::SetLineTitle(field, sizeof field), times(ae, 15));
}

TEST_F(SetLine, InitShowsTitleAndBold) {
    std::string caption;
    int checked = -1, deleteFlag = -1;
    prompts.PushDialogAction([&](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgScanTrendSetLine&>(d);
        caption = dlg.GetWindowText();
        checked = dlg.IsDlgButtonChecked(view::IDC_SET_LINE_BOLD);
        deleteFlag = dlg.m_bDelete;
        qobject_cast<QAbstractButton*>(dlg.GetDlgItem(view::IDC_SET_LINE_BOLD))->click();
        return IDOK;
    });
    CDlgScanTrendSetLine dlg;
    dlg.SetTitle("m/z = 44");
    dlg.m_bBold = 1;
    // Acts as a flag left from an earlier run: opening the dialog puts it back to 0, so OK does
    // not report a delete.
    dlg.m_bDelete = 1;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(caption, "m/z = 44");
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(deleteFlag, 0);
    EXPECT_EQ(dlg.m_bBold, 0) << "the click unticked Bold";
}

TEST_F(SetLine, DeleteQuestion) {
    // No leaves the dialog open, so it ends with the action's IDCANCEL. Yes ends it with IDOK and
    // m_bDelete set, and the action's own return value no longer counts.
    struct Row {
        int answer;
        int rc, deleted;
    } rows[] = {{IDNO, IDCANCEL, 0}, {IDYES, IDOK, 1}};
    for (const Row& r : rows) {
        prompts.ClearRecords();
        bool openAfter = false;
        prompts.PushDialogAction([&](QDialog& d) {
            auto& dlg = dynamic_cast<CDlgScanTrendSetLine&>(d);
            // The question is asked and answered inside click(), so HasEnded right after it
            // already shows the effect.
            qobject_cast<QAbstractButton*>(dlg.GetDlgItem(view::IDC_SET_LINE_DELETE))->click();
            openAfter = !dlg.HasEnded();
            return IDCANCEL;  // only reached when the dialog stayed open
        });
        prompts.PushAnswer(r.answer);
        CDlgScanTrendSetLine dlg;
        dlg.SetTitle("T.P.");
        EXPECT_EQ(dlg.DoModal(), r.rc);
        EXPECT_EQ(dlg.m_bDelete, r.deleted);
        EXPECT_EQ(openAfter, r.answer == IDNO);
        bool asked = false;
        for (const auto& rec : prompts.Records()) {
            if (rec.kind != PromptRecord::Kind::Box) continue;
            asked = true;
            EXPECT_EQ(rec.text, "Delete from trend graph? [T.P.]");
            EXPECT_EQ(rec.type, plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION);
        }
        EXPECT_TRUE(asked);
    }
}

TEST_F(SetLine, DoubleClickOnTheSwatchOnly) {
    // The corners (40, 40) and (80, 60) hit, while x = 39 and y = 61 miss: the right and bottom
    // edges count as inside, unlike in a Windows RECT test.
    struct Row {
        int x, y;
        bool opens;
    } rows[] = {{60, 50, true}, {40, 40, true}, {80, 60, true}, {39, 50, false}, {60, 61, false}, {100, 10, false}};
    for (const Row& r : rows) {
        prompts.ClearRecords();
        plat::ui::ChooserResult picked;
        picked.ok = true;
        picked.colour = 0x00AA55;
        picked.customColours.assign(16, 0x010101);
        prompts.PushDialogAction([&](QDialog& d) {
            auto& dlg = dynamic_cast<CDlgScanTrendSetLine&>(d);
            dlg.OnLButtonDblClk(0, {r.x, r.y});
            return IDOK;
        });
        if (r.opens) prompts.PushChooserAnswer(picked);
        CDlgScanTrendSetLine dlg;
        dlg.m_crLine = 0x0000FF;
        // Entry i starts as i, so entry 5 tells whether the chooser's custom row came back.
        for (int i = 0; i < 16; ++i) dlg.m_CustomColors[i] = COLORREF(i);
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(Count(PromptRecord::Kind::Chooser), r.opens ? 1 : 0) << r.x << "," << r.y;
        EXPECT_EQ(dlg.m_crLine, r.opens ? 0x00AA55u : 0x0000FFu);
        EXPECT_EQ(dlg.m_CustomColors[5], r.opens ? 0x010101u : 5u);
    }
}

TEST_F(SetLine, ColourDialogCancelledKeepsTheColour) {
    prompts.PushDialogAction([](QDialog& d) {
        dynamic_cast<CDlgScanTrendSetLine&>(d).OnLButtonDblClk(0, {50, 50});
        return IDOK;
    });
    prompts.PushChooserAnswer(plat::ui::ChooserResult{});
    CDlgScanTrendSetLine dlg;
    dlg.m_crLine = 0x123456;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_crLine, 0x123456u);
}

TEST_F(SetLine, EntryPointStoresColourAndBoldOnOk) {
    CVarnixMVXApp& app = theApp();
    app.TraceColor[18] = 0x0000FF;
    app.TraceBold[18] = 0;
    app.CustomColors[2] = 0x222222;
    // Cancel runs first, because OK overwrites the entries whose old values the Cancel row
    // expects.
    for (int rc : {IDCANCEL, IDOK}) {
        prompts.PushDialogAction([rc](QDialog& d) {
            auto& dlg = dynamic_cast<CDlgScanTrendSetLine&>(d);
            dlg.m_crLine = 0x00FF00;
            dlg.m_bBold = 1;
            dlg.m_CustomColors[2] = 0x333333;
            return rc;
        });
        const view::SetLineChoice c = view::EditTraceLine(nullptr, app, 18, "m/z = 18");
        EXPECT_EQ(c.ok, rc == IDOK);
        EXPECT_FALSE(c.deleted);
        EXPECT_EQ(app.TraceColor[18], rc == IDOK ? 0x00FF00u : 0x0000FFu);
        EXPECT_EQ(app.TraceBold[18], rc == IDOK ? 1 : 0);
        EXPECT_EQ(app.CustomColors[2], 0x222222u) << "custom colours are not stored back";
    }
    // An id outside the colour tables is refused with ok false; no dialog action is queued for
    // these two calls.
    EXPECT_FALSE(view::EditTraceLine(nullptr, app, kTraceIds, "x").ok);
    EXPECT_FALSE(view::EditTraceLine(nullptr, app, -1, "x").ok);
}

}  // namespace

namespace {

// A delete also arrives with ok set, so a caller has to look at deleted to tell it from an edit.
// Colour and bold come back as they were passed in.
TEST_F(SetLine, ConfirmedDeleteComesBackAsOk) {
    prompts.PushDialogAction([](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgScanTrendSetLine&>(d);
        qobject_cast<QAbstractButton*>(dlg.GetDlgItem(view::IDC_SET_LINE_DELETE))->click();
        return IDCANCEL;
    });
    prompts.PushAnswer(IDYES);
    const COLORREF custom[16] = {};
    const view::SetLineChoice c = view::RunSetLine(nullptr, "Ana1", 0x112233, 1, custom);
    EXPECT_TRUE(c.ok);
    EXPECT_TRUE(c.deleted);
    EXPECT_EQ(c.colour, 0x112233u);
    EXPECT_EQ(c.bold, 1);
}

}  // namespace

namespace {

TEST_F(SetLine, InstalledForTheLegends) {
    view::InstallSetLineDialog();
    std::string caption;
    prompts.PushDialogAction([&caption](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgScanTrendSetLine&>(d);
        caption = dlg.GetWindowText();
        dlg.m_crLine = 0x00CC00;
        dlg.m_bBold = 0;
        return IDOK;
    });
    view::SetLineRequest r;
    r.title = std::string(40, 'N');
    r.color = 0x0000FF;
    r.bold = 1;
    // RunSetLineDialog overwrites the request, this flag included, so a stale true does not
    // survive an OK without a delete.
    r.deleted = true;
    EXPECT_TRUE(view::RunSetLineDialog(r));
    EXPECT_EQ(caption, std::string(31, 'N'));
    EXPECT_EQ(r.color, 0x00CC00u);
    EXPECT_EQ(r.bold, 0);
    EXPECT_FALSE(r.deleted);
    prompts.PushAnswer(IDCANCEL);
    r.color = 0x0000FF;
    EXPECT_FALSE(view::RunSetLineDialog(r));
    EXPECT_EQ(r.color, 0x0000FFu);
    // The installed handler outlives the test, so it is cleared for the ones that follow.
    view::SetSetLineDialog({});
}

}  // namespace
