// The list with in-place cell editing: which cell a click edits, the text
// limits and checks, the beep and reopening, Escape, clicks outside cells and
// scrolling.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include "mainframe/my_list_ctrl.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_view_extras.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"
#include "tests/support/ui_test_util.h"

using namespace plat::ui;

namespace {

// Exercises in-place cell editing in a real dialog. The fixture attaches a CMyListCtrl to the
// list, fills it in one of two column layouts, clicks at computed cell centres and inspects the
// open box through Editor(), which is null when none is open. m_nMode decides which column a click
// edits, which text is accepted and how long it may be. Beeps are read from the scripted prompt
// backend, which tells refused text from accepted text.
constexpr int kList = 1000;
constexpr int kOther = 1153;

// A function-local static, built on first use, so the dialogs share one template and the returned
// reference stays valid. EditLabels on the list is what lets boxes open; one test below takes it
// away.
const DialogTemplate& listTemplate() {
    static const DialogTemplate t{
        9470, "List", "MS Sans Serif", 8, 320, 200, ds::SysMenu,
        {{kList, ControlKind::ListView, "", 5, 5, 310, 160, cs::TabStop | cs::EditLabels | cs::SingleSel},
         {kOther, ControlKind::Edit, "", 5, 170, 60, 12, cs::TabStop},
         {IDOK, ControlKind::PushButton, "OK", 200, 180, 50, 14, cs::Default | cs::TabStop},
         {IDCANCEL, ControlKind::PushButton, "Cancel", 260, 180, 50, 14, cs::TabStop}}};
    return t;
}

struct ListDialog : Dialog {
    // Builds the controls at once, so the list already exists when the fixture attaches m_List to
    // it.
    ListDialog() : Dialog(listTemplate()) { BuildControls(Template(), this); }
    CMyListCtrl m_List;
};

class MyListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetPromptBackend(&prompts);
        dlg.show();
        dlg.m_List.Attach(dlg, kList);
    }
    // Pending events and deferred deletions are handled while the backend is still installed. dlg
    // is a member and is destroyed only after this.
    void TearDown() override {
        uitest::processEvents();
        uitest::flushDeletes();
        SetPromptBackend(nullptr);
    }
    // Gas-name layout: "Mass No." and "Gas Name".
    void fillGasNames(int rows) {
        dlg.LvSetColumns(kList, {{"Mass No.", 60}, {"Gas Name", 100}});
        for (int r = 0; r < rows; ++r) {
            // Index -1 appends, so row r ends up holding r and "g" + r: row 3 reads 3 and g3.
            dlg.LvInsertItem(kList, -1, std::to_string(r));
            dlg.LvSetItemText(kList, r, 1, "g" + std::to_string(r));
        }
    }
    // Seven columns of the analyser-protection list.
    void fillProtection(int rows) {
        // Has to be set before the first click, as it selects the column mapping and the text
        // rule. fillGasNames leaves the mode alone, so a test that uses both layouts resets it
        // itself.
        dlg.m_List.m_nMode = 1;
        std::vector<ListColumn> cols;
        for (int c = 0; c < 7; ++c)
            cols.push_back({"c" + std::to_string(c), 40});
        dlg.LvSetColumns(kList, cols);
        for (int r = 0; r < rows; ++r) {
            dlg.LvInsertItem(kList, -1, "r" + std::to_string(r));
            for (int c = 1; c < 7; ++c)
                dlg.LvSetItemText(kList, r, c, std::to_string(r) + "." + std::to_string(c));
        }
    }
    QWidget* viewport() { return dlg.LvViewport(kList); }
    // A click in the middle of cell (row, column).
    void clickCell(int row, int column) {
        // The rectangle is asked from the list, so the click follows the column widths. The Gas
        // Name column spans 60 to 160, which puts the click at x = 110.
        const Rect r = dlg.LvGetSubItemRect(kList, row, column);
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    InPlaceEdit* editor() { return dlg.m_List.Editor(); }
    // Counts only beeps whose type is 750 with the top bit set, so other beeps do not disturb the
    // checks.
    int beeps750() {
        int n = 0;
        for (const auto& r : prompts.Records())
            if (r.kind == PromptRecord::Kind::Beep && r.type == (0x80000000u | 750u))
                ++n;
        return n;
    }

    // Declared before dlg and therefore destroyed after it, so it outlives the dialog's own
    // teardown.
    ScriptedBackend prompts;
    ListDialog dlg;
};

}  // namespace

// In these cases mode 0 moves only column 0, to 1. Mode 1 also moves 2 to 3 and 6 to 5, so columns
// 0, 2 and 6 of the protection list are not edited themselves.
TEST(MyListCtrlRules, ColumnMappingByMode) {
    struct Case {
        int mode, column, edited;
    };
    const Case cases[] = {{0, 0, 1}, {0, 1, 1}, {0, 2, 2}, {0, 6, 6}, {1, 0, 1}, {1, 1, 1}, {1, 2, 3},
                          {1, 3, 3}, {1, 4, 4}, {1, 5, 5}, {1, 6, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(CMyListCtrl::MapColumn(c.column, c.mode), c.edited) << c.mode << "/" << c.column;
}

// The cases mark the edges of printable ASCII: space and tilde pass, while a tab, 0x7F and the
// bytes of UTF-8 characters fail. Only the empty text depends on the mode, refused in 0 and
// accepted in 1.
TEST(MyListCtrlRules, AcceptedTextByMode) {
    struct Case {
        const char* text;
        int mode;
        bool accepted;
    };
    const Case cases[] = {
        {"Ar", 0, true},         {"", 0, false},          {"", 1, true},           {"~ !", 0, true},
        {"\xE6\xB0\xB4", 0, false}, {"N\xC3\xA9", 1, false}, {"a\tb", 1, false},     {"\x7F", 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CMyListCtrl::IsAcceptedText(c.text, c.mode), c.accepted) << c.text << " mode " << c.mode;
    EXPECT_EQ(CMyListCtrl::TextLimit(0), 7);
    EXPECT_EQ(CMyListCtrl::TextLimit(1), 16);
}

TEST_F(MyListCtrlTest, ClickOnMassNumberEditsTheGasNameOfThatRow) {
    fillGasNames(10);
    clickCell(3, 0);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->Item(), 3);
    EXPECT_EQ(editor()->Column(), 1);
    EXPECT_EQ(editor()->text().toStdString(), "g3");
    // The box is also a dialog item. RegisterWindowMessage gives the same number for the same
    // string, so the name is what both sides must agree on.
    EXPECT_EQ(dlg.GetDlgItem(RegisterWindowMessage("IDC_IPEDIT")), editor());
    EXPECT_EQ(dlg.m_List.m_nEditItem, 3);
    EXPECT_EQ(dlg.m_List.m_nEditSubItem, 1);
    // The box sits inside the cell, 4 pixels in from its left edge.
    const Rect cell = dlg.LvGetSubItemRect(kList, 3, 1);
    EXPECT_EQ(editor()->geometry().left(), cell.left + 4);
    EXPECT_EQ(editor()->geometry().top(), cell.top);
}

TEST_F(MyListCtrlTest, ModeOneClicksLandOnEditableColumns) {
    fillProtection(4);
    // Pairs of clicked and edited column: redirects to the right (0 and 2), one to the left (6)
    // and a column edited as it is (4).
    const std::pair<int, int> cases[] = {{0, 1}, {2, 3}, {6, 5}, {4, 4}};
    for (auto [clicked, edited] : cases) {
        clickCell(1, clicked);
        ASSERT_NE(editor(), nullptr) << clicked;
        EXPECT_EQ(editor()->Column(), edited) << clicked;
        // Closes the box, so the next click starts without an open edit.
        QTest::keyClick(editor(), Qt::Key_Escape);
    }
}

TEST_F(MyListCtrlTest, TextLimitsByMode) {
    fillGasNames(3);
    clickCell(0, 1);
    ASSERT_NE(editor(), nullptr);
    // Eight letters are typed and the last is dropped, as the limit of mode 0 is 7. Nothing of g0
    // is left, so typing replaces the text the box opened with.
    QTest::keyClicks(editor(), "ABCDEFGH");
    EXPECT_EQ(editor()->text().toStdString(), "ABCDEFG");
    QTest::keyClick(editor(), Qt::Key_Escape);

    // The gas rows go first, because fillProtection appends rows but sets their texts by index
    // from 0.
    dlg.LvDeleteAllItems(kList);
    fillProtection(2);
    clickCell(0, 1);
    ASSERT_NE(editor(), nullptr);
    // Nineteen characters are typed and the limit of mode 1 keeps the first sixteen.
    QTest::keyClicks(editor(), "0123456789abcdefXYZ");
    EXPECT_EQ(editor()->text().toStdString(), "0123456789abcdef");
}

TEST_F(MyListCtrlTest, NonAsciiTextIsWrittenThenReopenedWithABeep) {
    fillGasNames(3);
    clickCell(1, 1);
    // Kept so that the reopened box can be told from this one by its address.
    InPlaceEdit* first = editor();
    ASSERT_NE(first, nullptr);
    first->setText(QString::fromUtf8("\xE6\xB0\xB4"));
    first->EndEdit();  // as losing the focus does
    // The refused text is already in the cell: EndEdit writes first, and the reopened box is what
    // asks for a correction. m_bReediting stays 1 until that is settled.
    EXPECT_EQ(dlg.LvGetItemText(kList, 1, 1), "\xE6\xB0\xB4");
    EXPECT_EQ(beeps750(), 1);
    EXPECT_EQ(dlg.m_List.m_bReediting, 1);
    ASSERT_NE(editor(), nullptr);
    EXPECT_NE(editor(), first);
    EXPECT_EQ(editor()->Item(), 1);
    EXPECT_EQ(editor()->Column(), 1);
    // While re-editing, a click elsewhere opens nothing new.
    InPlaceEdit* again = editor();
    again->setText("N2");
    QTest::keyClick(again, Qt::Key_Return);
    EXPECT_EQ(dlg.LvGetItemText(kList, 1, 1), "N2");
    EXPECT_EQ(dlg.m_List.m_bReediting, 0);
    uitest::processEvents();
    clickCell(2, 1);
    EXPECT_NE(editor(), nullptr);
}

// Return on a refused text gives one beep and leaves a box open; an accepted text closes it
// silently. Losing the focus, as in the test above, writes the text and opens a new box.
TEST_F(MyListCtrlTest, EnterBeepsOnRefusedTextAndStaysOpen) {
    struct Case {
        int mode;
        const char* text;
        bool stays;
    };
    const Case cases[] = {{0, "", true}, {1, "", false}, {0, "H2O", false}};
    for (const auto& c : cases) {
        dlg.LvDeleteAllItems(kList);
        if (c.mode == 0) {
            // An earlier case may have left the mode at 1 through fillProtection.
            dlg.m_List.m_nMode = 0;
            fillGasNames(2);
        } else {
            fillProtection(2);
        }
        // beeps750 counts over all records, so a beep from an earlier case would be added to this
        // one.
        prompts.ClearRecords();
        clickCell(0, 1);
        ASSERT_NE(editor(), nullptr);
        editor()->setText(c.text);
        QTest::keyClick(editor(), Qt::Key_Return);
        EXPECT_EQ(editor() != nullptr, c.stays) << c.mode << " '" << c.text << "'";
        EXPECT_EQ(beeps750(), c.stays ? 1 : 0);
        if (editor())
            QTest::keyClick(editor(), Qt::Key_Escape);
        uitest::processEvents();
    }
}

TEST_F(MyListCtrlTest, EscapeKeepsTheEarlierText) {
    fillGasNames(3);
    clickCell(2, 1);
    ASSERT_NE(editor(), nullptr);
    QTest::keyClicks(editor(), "Xe");
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(dlg.LvGetItemText(kList, 2, 1), "g2");
}

TEST_F(MyListCtrlTest, EscapeAfterARefusedTextRestoresTheFirstTextAndAllowsEditing) {
    fillGasNames(3);
    clickCell(0, 1);
    ASSERT_NE(editor(), nullptr);
    // The refused text goes to the cell and a second box opens. Escape there has to bring back g0
    // from before the first edit, not the text the second box opened with.
    editor()->setText("");
    editor()->EndEdit();  // an empty name left by a click elsewhere
    ASSERT_EQ(dlg.m_List.m_bReediting, 1);
    ASSERT_NE(editor(), nullptr);
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_EQ(dlg.LvGetItemText(kList, 0, 1), "g0");
    EXPECT_EQ(dlg.m_List.m_bReediting, 0);
    uitest::processEvents();
    clickCell(1, 1);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->Item(), 1);
}

TEST_F(MyListCtrlTest, ClicksOutsideCellsOpenNothing) {
    fillGasNames(3);
    const Rect last = dlg.LvGetItemRect(kList, 2);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, QPoint(20, last.bottom + 10));  // below the last row
    EXPECT_EQ(editor(), nullptr);
    // The columns are 60 and 100 wide, so x = 180 lies 20 pixels right of the last one while y is
    // still inside the last row.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, QPoint(60 + 100 + 20, (last.top + last.bottom) / 2));
    EXPECT_EQ(editor(), nullptr);  // right of the last column
    // Starts at -1, so the 1 found afterwards must come from HitTestCell, which returns the row
    // and hands out the column through the pointer. The x used is 60 + 100 = 160.
    int column = -1;
    EXPECT_EQ(dlg.m_List.HitTestCell({160, (last.top + last.bottom) / 2}, &column), 2);  // right edge included
    EXPECT_EQ(column, 1);
}

TEST_F(MyListCtrlTest, WithoutEditLabelsNoBoxOpens) {
    fillGasNames(3);
    LvSetEditLabels(dlg, kList, false);
    clickCell(1, 1);
    EXPECT_EQ(editor(), nullptr);
}

TEST_F(MyListCtrlTest, ScrollingCommitsTheOpenBox) {
    // Eighty rows do not fit into the list, so there is something to scroll.
    fillGasNames(80);
    clickCell(0, 1);
    ASSERT_NE(editor(), nullptr);
    editor()->setText("He");
    auto* tv = qobject_cast<QTreeWidget*>(dlg.GetDlgItem(kList));
    // The page step moves the cell away from under the box, so the text is committed and the box
    // closed instead of floating over another row.
    tv->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(dlg.LvGetItemText(kList, 0, 1), "He");
    EXPECT_EQ(editor(), nullptr);
}

TEST_F(MyListCtrlTest, NarrowColumnIsNotEdited) {
    fillGasNames(3);
    // The box starts 4 pixels inside its cell, so a column 4 pixels wide leaves it no width and
    // EditCell returns null.
    dlg.LvSetColumnWidth(kList, 1, 4);
    EXPECT_EQ(dlg.m_List.EditCell(0, 1), nullptr);
    EXPECT_EQ(dlg.m_List.EditCell(0, 2), nullptr);  // no such column
}
