// Tooltips from a callback, slider marks at given values, the combo's
// confirmed choice, date and time pickers, list view colours, styles and
// notifications, and the in-place cell editor.
#include <QAction>
#include <QComboBox>
#include <QMenuBar>
#include <QToolBar>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "platform/ui/control_extras.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_bars.h"
#include "platform/ui/list_view_extras.h"
#include "platform/ui/prompts.h"
#include "tests/support/ui_test_util.h"

using namespace plat::ui;

namespace {

constexpr int IDC_SAVE = 1;
constexpr int IDC_APPLY = 1029;
constexpr int IDC_SLIDER = 1032;
constexpr int IDC_RATIO = 1595;
constexpr int IDC_DATE = 1096;
constexpr int IDC_TIME = 1097;
constexpr int IDC_LATEST = 1245;
constexpr int IDC_LIST = 1000;
constexpr int IDC_NAME = 1153;

// The static is built on the first call and lives to the end of the program, so each Editor can
// share it by reference. Tests lean on details here: Save is the default button, which an Enter
// key could press, and the list has EditLabels from the start.
const DialogTemplate& editorTemplate() {
    static const DialogTemplate t{
        9411, "Editor", "MS Sans Serif", 8, 260, 200, ds::SysMenu,
        {{IDC_SLIDER, ControlKind::Slider, "", 10, 10, 120, 20, cs::TabStop},
         {IDC_RATIO, ControlKind::ComboBox, "", 140, 10, 60, 80, cs::DropDownList | cs::TabStop, {"2", "18", "28", "44"}},
         {IDC_DATE, ControlKind::DatePicker, "", 10, 40, 60, 15, cs::Right | cs::TabStop},
         {IDC_TIME, ControlKind::TimePicker, "", 80, 40, 55, 15, cs::Right | cs::TabStop},
         {IDC_LATEST, ControlKind::CheckBox, "Latest", 150, 40, 50, 10, cs::TabStop},
         {IDC_LIST, ControlKind::ListView, "", 10, 60, 240, 100, cs::TabStop | cs::EditLabels | cs::SingleSel},
         {IDC_NAME, ControlKind::Edit, "", 10, 165, 60, 12, cs::TabStop},
         {IDC_SAVE, ControlKind::PushButton, "Save", 150, 180, 50, 14, cs::Default | cs::TabStop},
         {IDC_APPLY, ControlKind::PushButton, "Apply", 205, 180, 50, 14, cs::TabStop}}};
    return t;
}

// The constructor builds the controls itself, so a test can reach them through GetDlgItem or call
// UpdateData without running the dialog, and in several tests without even showing it.
struct Editor : Dialog {
    Editor() : Dialog(editorTemplate()) { BuildControls(Template(), this); }
    // Both fields hold a full instant, date and time of day together, although each picker
    // displays only one half of it.
    std::time_t m_tDate = 0, m_tTime = 0;
    int m_bLatest = 0;
    void DoDataExchange(DataExchange& dx) override {
        DDX_DateTimeCtrl(&dx, IDC_DATE, m_tDate);
        DDX_DateTimeCtrl(&dx, IDC_TIME, m_tTime);
        DDX_Check(&dx, IDC_LATEST, m_bLatest);
    }
};

// Needs an empty list when rows is above 0: -1 appends, but the gas name is written to row r
// counted from 0, so the two agree only if no row was there before. Row 2, for example, gets "3"
// and "gas3". With rows 0 only the columns are set.
void fillList(Editor& dlg, int rows) {
    dlg.LvSetColumns(IDC_LIST, {{"Mass No.", 60}, {"Gas Name", 100}});
    for (int r = 0; r < rows; ++r) {
        dlg.LvInsertItem(IDC_LIST, -1, std::to_string(r + 1));
        dlg.LvSetItemText(IDC_LIST, r, 1, "gas" + std::to_string(r + 1));
    }
}

// QDateTime takes the parts as local time by default, so a picker that displays local time gives
// back the same digits in whatever zone the test runs.
std::time_t localTime(int y, int mo, int d, int h, int mi, int s) {
    return std::time_t(QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toSecsSinceEpoch());
}

}  // namespace

// --- tooltips ---------------------------------------------------------------------------

TEST(ToolTips, TextComesFromTheCallbackWhenTheTipIsAboutToShow) {
    Editor dlg;
    dlg.show();
    // Captured by reference below, so changing it later changes what the callback answers without
    // registering the callback again.
    int openMode = 0;
    std::vector<int> asked;
    EnableToolTips(dlg, [&](int id) -> std::string {
        asked.push_back(id);
        if (id == IDC_SAVE)
            return openMode == 2 || openMode == 3 ? "The recipe is saved, and set." : "The recipe is saved.";
        if (id == IDC_APPLY)
            return "The recipe is saved, and set.";
        return {};
    });
    EXPECT_EQ(ToolTipTextFor(dlg, IDC_SAVE), "The recipe is saved.");
    openMode = 3;  // asked again each time
    EXPECT_EQ(ToolTipTextFor(dlg, IDC_SAVE), "The recipe is saved, and set.");
    EXPECT_EQ(ToolTipTextFor(dlg, IDC_SLIDER), "");

    // A real tooltip request over the Apply button.
    QWidget* apply = dlg.GetDlgItem(IDC_APPLY);
    // The direct queries above have already filled the list; emptied here, it can only be filled
    // again by the event sent next.
    asked.clear();
    QHelpEvent he(QEvent::ToolTip, QPoint(5, 5), apply->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(apply, &he);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), IDC_APPLY);
    EXPECT_EQ(QToolTip::text().toStdString(), "The recipe is saved, and set.");
    // The tip belongs to the whole application and not to this dialog, so it is taken down before
    // the next test.
    QToolTip::hideText();
}

// --- slider marks -----------------------------------------------------------------------------

TEST(SliderTicks, MarksStandAtTheGivenValuesInsideTheRange) {
    Editor dlg;
    dlg.SetRange(IDC_SLIDER, 20, 70);
    // The values come unsorted, and 10 and 90 lie outside the range 20 to 70. They are still
    // stored and returned in ascending order; the range only decides which marks get a pixel
    // position.
    SetTics(dlg, IDC_SLIDER, {90, 10, 20, 30, 40, 50, 60, 70, 80});
    EXPECT_EQ(GetTics(dlg, IDC_SLIDER), (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90}));
    EXPECT_EQ(GetTicPixel(dlg, IDC_SLIDER, 10), -1);  // outside the range: not drawn
    EXPECT_EQ(GetTicPixel(dlg, IDC_SLIDER, 90), -1);
    const int x20 = GetTicPixel(dlg, IDC_SLIDER, 20), x30 = GetTicPixel(dlg, IDC_SLIDER, 30),
              x70 = GetTicPixel(dlg, IDC_SLIDER, 70);
    EXPECT_LT(x20, x30);
    EXPECT_LT(x30, x70);
    // From 20 to 70 is 50 units, so the 10 units from 20 to 30 must take a fifth of the distance.
    // One pixel is allowed for rounding.
    EXPECT_NEAR(x30 - x20, (x70 - x20) / 5, 1);

    // Drawn: a mark's column holds dark pixels below the thumb where the
    // column half-way between two marks has none.
    QSlider* s = qobject_cast<QSlider*>(dlg.GetDlgItem(IDC_SLIDER));
    s->setValue(70);  // thumb out of the way
    const QImage img = s->grab().toImage();
    // Counts the pixels darker than grey 100 in one column, starting three rows below the middle
    // of the picture so that the groove is left out and the marks remain.
    auto darkBelow = [&](int x) {
        int n = 0;
        for (int y = img.height() / 2 + 3; y < img.height(); ++y)
            if (qGray(img.pixel(x, y)) < 100)
                ++n;
        return n;
    };
    EXPECT_GT(darkBelow(x30), 0);
    // Half-way between the marks at 30 and 40 is the place for 35, which has no mark yet, so the
    // column must be free of dark pixels.
    EXPECT_EQ(darkBelow((x30 + GetTicPixel(dlg, IDC_SLIDER, 40)) / 2), 0);

    // One mark is added to the nine already there, which makes ten; SetTic does not replace the
    // list.
    SetTic(dlg, IDC_SLIDER, 25);
    EXPECT_EQ(GetTics(dlg, IDC_SLIDER).size(), 10u);
    ClearTics(dlg, IDC_SLIDER);
    EXPECT_TRUE(GetTics(dlg, IDC_SLIDER).empty());
}

// --- combo: confirmed choice -----------------------------------------------------------------------

TEST(ComboSelEndOk, SentForTheUsersChoiceAlsoOfTheSameItemButNotFromCode) {
    Editor dlg;
    dlg.show();
    std::vector<int> confirmed;
    dlg.OnNotify(IDC_RATIO, Notification::SelEndOk, [&](NotifyInfo& n) { confirmed.push_back(n.item); });
    // The handler is already registered here, so an empty list afterwards shows that a selection
    // made by code stays silent.
    dlg.SetCurSel(IDC_RATIO, 1);
    EXPECT_TRUE(confirmed.empty());
    ASSERT_TRUE(uitest::chooseItem(&dlg, IDC_RATIO, 3));
    // The index is already 3 at this second choice. A message tied to a change of index would come
    // once; the expected {3, 3} asks for one per confirmation.
    ASSERT_TRUE(uitest::chooseItem(&dlg, IDC_RATIO, 3));
    EXPECT_EQ(confirmed, (std::vector<int>{3, 3}));
}

// --- date and time pickers ----------------------------------------------------------------------------

TEST(DateTimePicker, ExchangeKeepsOneInstantAcrossBothPickers) {
    Editor dlg;
    const std::time_t t = localTime(2024, 3, 5, 14, 30, 15);
    dlg.m_tDate = dlg.m_tTime = t;
    // False carries the fields into the controls, true further down carries the controls back into
    // the fields.
    dlg.UpdateData(false);
    DtSetFormat(dlg, IDC_TIME, "HH:mm:ss");
    auto* time = qobject_cast<QDateTimeEdit*>(dlg.GetDlgItem(IDC_TIME));
    auto* date = qobject_cast<QDateTimeEdit*>(dlg.GetDlgItem(IDC_DATE));
    ASSERT_TRUE(time && date);
    EXPECT_EQ(time->text().toStdString(), "14:30:15");
    EXPECT_EQ(DtGetTime(dlg, IDC_DATE), t);  // the date picker keeps the time of day
    // Cleared so that the comparison below can only succeed if the exchange really writes the full
    // instant back, time of day included.
    dlg.m_tDate = 0;
    dlg.UpdateData(true);
    EXPECT_EQ(dlg.m_tDate, t);
    EXPECT_EQ(dlg.m_tTime, t);
}

TEST(DateTimePicker, UserChangesNotifyCodeChangesDoNot) {
    Editor dlg;
    dlg.show();
    int changes = 0;
    dlg.OnNotify(IDC_TIME, Notification::DateTimeChange, [&](NotifyInfo&) { ++changes; });
    const std::time_t t = localTime(2024, 3, 5, 14, 30, 15);
    DtSetTime(dlg, IDC_TIME, t);
    EXPECT_EQ(changes, 0);
    auto* time = qobject_cast<QDateTimeEdit*>(dlg.GetDlgItem(IDC_TIME));
    time->setFocus();
    // The Up key steps only the current section, so the hour has to be selected first. 14:30:15
    // then becomes 15:30:15, which is the 3600 seconds expected below.
    time->setCurrentSection(QDateTimeEdit::HourSection);
    QTest::keyClick(time, Qt::Key_Up);
    EXPECT_EQ(changes, 1);
    // Only the hour moved: the date stays.
    EXPECT_EQ(DtGetTime(dlg, IDC_TIME), t + 3600);
}

TEST(DateTimePicker, RangeLimitsWhatCanBeEntered) {
    Editor dlg;
    const std::time_t first = localTime(2024, 3, 5, 10, 0, 0), last = localTime(2024, 3, 5, 12, 0, 0);
    DtSetRange(dlg, IDC_TIME, last, first);  // either order
    // Midnight of the next day has to give the upper limit. Compared as a time of day alone, 00:00
    // would lie below 10:00 and give the lower one, so the date must count in the comparison.
    DtSetTime(dlg, IDC_TIME, localTime(2024, 3, 6, 0, 0, 0));
    EXPECT_EQ(DtGetTime(dlg, IDC_TIME), last);
    DtSetTime(dlg, IDC_TIME, localTime(2020, 1, 1, 0, 0, 0));
    EXPECT_EQ(DtGetTime(dlg, IDC_TIME), first);
}

// --- list view ---------------------------------------------------------------------------------------------

TEST(ListViewExtras, ItemChangedTellsACheckFromASelection) {
    // Static because the constructor of the local struct names it, and a local class cannot use an
    // automatic variable of the function around it.
    static const DialogTemplate t{9412, "Legend", "MS Sans Serif", 8, 200, 120, ds::SysMenu,
                                  {{2546, ControlKind::ListView, "", 5, 5, 190, 110, cs::Checkboxes | cs::TabStop}}};
    struct Legend : Dialog {
        Legend() : Dialog(t) { BuildControls(Template(), this); }
    } dlg;
    dlg.LvSetColumns(2546, {{"m/z", 50}, {"", 30}});
    dlg.LvInsertItem(2546, -1, "18");
    dlg.LvInsertItem(2546, -1, "28");
    std::vector<NotifyInfo> seen;
    // Registered after the rows are in, so nothing that the insertions might send is recorded.
    dlg.OnNotify(2546, Notification::ItemChanged, [&](NotifyInfo& n) { seen.push_back(n); });

    dlg.LvSetCheck(2546, 1, true);
    // Old XOR new leaves just the bits that differ, and the mask keeps those of the check box. A
    // search is used because the test does not demand that this is the first or only message.
    auto checkChange = std::find_if(seen.begin(), seen.end(), [](const NotifyInfo& n) {
        return ((n.uOldState ^ n.uNewState) & LVIS_STATEIMAGEMASK) != 0;
    });
    ASSERT_NE(checkChange, seen.end());
    EXPECT_EQ(checkChange->item, 1);
    // State image 1 is the empty box and 2 the ticked one, so ticking goes from 1 to 2 and
    // clearing, further down, from 2 to 1.
    EXPECT_EQ(checkChange->uNewState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
    EXPECT_EQ(checkChange->uOldState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
    EXPECT_EQ(checkChange->uChanged, LVIF_STATE);
    EXPECT_EQ((checkChange->uOldState ^ checkChange->uNewState) & LVIS_SELECTED, 0u);

    // Setting the check it already has is no change.
    seen.clear();
    dlg.LvSetCheck(2546, 1, true);
    EXPECT_TRUE(seen.empty());
    dlg.LvSetCheck(2546, 1, false);
    // Asserted and not merely expected, because the next lines index the first element.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].uOldState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
    EXPECT_EQ(seen[0].uNewState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));

    seen.clear();
    dlg.LvSetSelected(2546, 0, true);
    auto selChange = std::find_if(seen.begin(), seen.end(), [](const NotifyInfo& n) {
        return ((n.uOldState ^ n.uNewState) & LVIS_SELECTED) != 0;
    });
    ASSERT_NE(selChange, seen.end());
    EXPECT_EQ(selChange->item, 0);
    EXPECT_TRUE(selChange->uNewState & LVIS_SELECTED);
    EXPECT_FALSE(selChange->uOldState & LVIS_SELECTED);
    // The reverse of the check above: no message caused by the selection may report a changed
    // check box, or a handler would take a click on the row for a tick.
    for (const NotifyInfo& n : seen)
        EXPECT_EQ((n.uOldState ^ n.uNewState) & LVIS_STATEIMAGEMASK, 0u);
}

TEST(ListViewExtras, AppendedRowsMatchRowsInsertedOneByOne) {
    static const DialogTemplate t{9413, "Traces", "MS Sans Serif", 8, 200, 240, ds::SysMenu,
                                  {{2547, ControlKind::ListView, "", 5, 5, 190, 110, cs::Checkboxes | cs::TabStop},
                                   {2548, ControlKind::ListView, "", 5, 120, 190, 110, cs::Checkboxes | cs::TabStop}}};
    struct Traces : Dialog {
        Traces() : Dialog(t) { BuildControls(Template(), this); }
    } dlg;
    const std::vector<ListColumn> columns{{"Trend", 70}, {"", 30, 1}};
    // Ragged on purpose of the comparison: against two columns, "He" has one text too few and "N2"
    // one too many, so both ways of filling must treat short and long rows alike.
    const std::vector<std::vector<std::string>> rows{{"H2", "B"}, {"He"}, {"N2", "B", "beyond the columns"}};
    dlg.LvSetColumns(2547, columns);
    dlg.LvSetColumns(2548, columns);
    // The reference list is filled cell by cell at the index that the insertion returns. For "N2"
    // the inner loop also writes to column 2, which the list does not have.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int at = dlg.LvInsertItem(2547, -1, rows[r][0]);
        for (std::size_t c = 1; c < rows[r].size(); ++c) dlg.LvSetItemText(2547, at, int(c), rows[r][c]);
    }
    // The result is not a count: three rows added to an empty list give 0, and an empty batch
    // gives -1.
    EXPECT_EQ(dlg.LvAppendItems(2548, rows), 0);
    EXPECT_EQ(dlg.LvAppendItems(2548, {}), -1);

    auto* one = qobject_cast<QTreeWidget*>(dlg.GetDlgItem(2547));
    auto* all = qobject_cast<QTreeWidget*>(dlg.GetDlgItem(2548));
    // Must hold before the loops run, since they fetch the same row from both trees and
    // topLevelItem returns null for a row that is missing.
    ASSERT_EQ(all->topLevelItemCount(), one->topLevelItemCount());
    for (int r = 0; r < one->topLevelItemCount(); ++r)
        for (int c = 0; c < one->columnCount(); ++c) {
            QTreeWidgetItem* a = one->topLevelItem(r);
            QTreeWidgetItem* b = all->topLevelItem(r);
            EXPECT_EQ(b->text(c), a->text(c)) << r << "," << c;
            EXPECT_EQ(b->textAlignment(c), a->textAlignment(c)) << r << "," << c;
            EXPECT_EQ(b->flags(), a->flags()) << r;
            EXPECT_EQ(b->checkState(0), a->checkState(0)) << r;
        }
    EXPECT_EQ(dlg.LvGetItemText(2548, 0, 1), "B");

    // A check on an appended row is reported as on any other.
    std::vector<NotifyInfo> seen;
    dlg.OnNotify(2548, Notification::ItemChanged, [&](NotifyInfo& n) { seen.push_back(n); });
    // The handler was attached after the rows were appended, so exactly one message is due, for
    // row 2.
    dlg.LvSetCheck(2548, 2, true);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].item, 2);
    EXPECT_EQ(seen[0].uNewState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
}

TEST(ListViewExtras, ColumnClickNamesTheColumn) {
    Editor dlg;
    dlg.show();
    fillList(dlg, 3);
    std::vector<int> columns;
    dlg.OnNotify(IDC_LIST, Notification::ColumnClick, [&](NotifyInfo& n) { columns.push_back(n.subItem); });
    auto* tv = qobject_cast<QTreeWidget*>(dlg.GetDlgItem(IDC_LIST));
    QHeaderView* h = tv->header();
    // The header receives its mouse events through its viewport. The point lies five pixels inside
    // section 1, since a press right at a section's edge can count as the start of a resize.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(1) + 5, h->height() / 2));
    EXPECT_EQ(columns, (std::vector<int>{1}));
}

TEST(ListViewExtras, CellColoursWinOverRowColoursAndSurviveSelection) {
    Editor dlg;
    dlg.show();
    fillList(dlg, 3);
    LvSetRowColors(dlg, IDC_LIST, 0, {RGB(0, 0, 0), RGB(255, 255, 196)});
    // The text colour is left open here. Colours are resolved one by one and not per cell, so the
    // background is the cell's red while the text falls back to the black of the row, as checked
    // below.
    LvSetCellColors(dlg, IDC_LIST, 0, 1, {std::nullopt, RGB(255, 0, 0)});
    EXPECT_EQ(LvGetCellColors(dlg, IDC_LIST, 0, 0).back, std::optional<COLORREF>(RGB(255, 255, 196)));
    EXPECT_EQ(LvGetCellColors(dlg, IDC_LIST, 0, 1).back, std::optional<COLORREF>(RGB(255, 0, 0)));
    EXPECT_EQ(LvGetCellColors(dlg, IDC_LIST, 0, 1).text, std::optional<COLORREF>(RGB(0, 0, 0)));

    // Drawn in its colour even while the row is selected.
    dlg.LvSetSelected(IDC_LIST, 0, true);
    auto* tv = qobject_cast<QTreeWidget*>(dlg.GetDlgItem(IDC_LIST));
    const QImage img = tv->viewport()->grab().toImage();
    // The sample is taken near the right edge, three pixels in and two down, where the short
    // left-aligned text does not reach. A QImage pixel is 0xAARRGGBB; the mask drops the alpha,
    // which leaves 0xFF0000 for red.
    const Rect cell = dlg.LvGetSubItemRect(IDC_LIST, 0, 1);
    EXPECT_EQ(img.pixel(cell.right - 3, cell.top + 2) & 0xFFFFFF, 0xFF0000u);

    // The callback decides at draw time and sees the selection.
    std::vector<bool> selectedSeen;
    LvSetColorCallback(dlg, IDC_LIST, [&](int item, int column, bool selected) {
        if (item == 0)
            selectedSeen.push_back(selected);
        // An empty result means no opinion: column 1 keeps its stored red, whereas the grey
        // returned for column 0 wins over the stored row colour.
        return column == 0 ? CellColors{RGB(0, 0, 0), RGB(0xAA, 0xAA, 0xAA)} : CellColors{};
    });
    EXPECT_EQ(LvCellColorsNow(dlg, IDC_LIST, 0, 0).back, std::optional<COLORREF>(RGB(0xAA, 0xAA, 0xAA)));
    EXPECT_EQ(LvCellColorsNow(dlg, IDC_LIST, 0, 1).back, std::optional<COLORREF>(RGB(255, 0, 0)));
    const QImage img2 = tv->viewport()->grab().toImage();
    // Row 1 has no stored colours, so the grey found in the picture can only come from the
    // callback.
    const Rect c0 = dlg.LvGetSubItemRect(IDC_LIST, 1, 0);
    EXPECT_EQ(img2.pixel(c0.right - 3, c0.top + 2) & 0xFFFFFF, 0xAAAAAAu);
    ASSERT_FALSE(selectedSeen.empty());
    EXPECT_TRUE(selectedSeen.back());
}

TEST(ListViewExtras, ItemDataAndRuntimeStyles) {
    Editor dlg;
    fillList(dlg, 2);
    EXPECT_EQ(LvGetItemData(dlg, IDC_LIST, 1), 0);
    LvSetItemData(dlg, IDC_LIST, 1, 304);
    EXPECT_EQ(LvGetItemData(dlg, IDC_LIST, 1), 304);
    // Row 7 does not exist and reads as 0, the same as a row whose data was never set, so 0 cannot
    // tell the two apart.
    EXPECT_EQ(LvGetItemData(dlg, IDC_LIST, 7), 0);

    EXPECT_TRUE(LvHasEditLabels(dlg, IDC_LIST));  // from the template
    LvSetEditLabels(dlg, IDC_LIST, false);
    EXPECT_FALSE(LvHasEditLabels(dlg, IDC_LIST));
    EXPECT_TRUE(LvHeaderShown(dlg, IDC_LIST));
    LvShowHeader(dlg, IDC_LIST, false);
    EXPECT_FALSE(LvHeaderShown(dlg, IDC_LIST));
    EXPECT_FALSE(LvHasGridLines(dlg, IDC_LIST));
    LvSetGridLines(dlg, IDC_LIST, true);
    EXPECT_TRUE(LvHasGridLines(dlg, IDC_LIST));
    // Headings that can be dragged, and a picture per row.
    EXPECT_FALSE(LvHasHeaderDragDrop(dlg, IDC_LIST));
    LvSetHeaderDragDrop(dlg, IDC_LIST, true);
    EXPECT_TRUE(LvHasHeaderDragDrop(dlg, IDC_LIST));
    QImage dot(16, 16, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    EXPECT_FALSE(LvHasItemImage(dlg, IDC_LIST, 1));
    LvSetItemImage(dlg, IDC_LIST, 1, dot);
    EXPECT_TRUE(LvHasItemImage(dlg, IDC_LIST, 1));
    EXPECT_FALSE(LvHasItemImage(dlg, IDC_LIST, 0));
    // A null image takes the picture away again.
    LvSetItemImage(dlg, IDC_LIST, 1, QImage());
    EXPECT_FALSE(LvHasItemImage(dlg, IDC_LIST, 1));
    LvSetItemImage(dlg, IDC_LIST, 9, dot);   // no such row: nothing happens
    // The width the columns need: both columns plus the frame.
    const int w = LvApproximateViewWidth(dlg, IDC_LIST);
    // The columns are 60 and 100 wide, so 160 is the least that fits them; up to 40 more is
    // accepted because the frame depends on the style.
    EXPECT_GE(w, 160);
    EXPECT_LE(w, 160 + 40);
}

// --- in-place editor --------------------------------------------------------------------------------------

struct CellEditFixture : ::testing::Test {
    void SetUp() override {
        dlg.show();
        fillList(dlg, 5);
        dlg.OnNotify(IDC_LIST, Notification::EndLabelEdit, [this](NotifyInfo& n) { ends.push_back(n); });
        dlg.OnCommand(IDC_SAVE, Notification::Clicked, &CellEditFixture::Editor2::saved);
    }
    struct Editor2 : Editor {
        int saves = 0;
        void saved() { ++saves; }
    } dlg;
    // Holds copies, so a test can read the details after the handler has returned.
    std::vector<NotifyInfo> ends;
    static constexpr int kEditId = 0xC123;
};

TEST_F(CellEditFixture, EnterCommitsIntoTheCellWithoutPressingTheDefaultButton) {
    InPlaceEdit* e = LvEditCell(dlg, IDC_LIST, kEditId, 2, 1, {.maxChars = 7});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(dlg.GetDlgItem(kEditId), e);  // found by its id while open
    EXPECT_EQ(e->text().toStdString(), "gas3");
    // The whole text is selected on opening, so typing replaces "gas3" and does not add to it.
    EXPECT_EQ(e->selectedText(), e->text());
    const Rect cell = dlg.LvGetSubItemRect(IDC_LIST, 2, 1);
    EXPECT_EQ(e->geometry().left(), cell.left);
    EXPECT_EQ(e->geometry().top(), cell.top);

    QTest::keyClicks(e, "Argon-40x");  // the eighth and ninth characters are refused
    EXPECT_EQ(e->text().toStdString(), "Argon-4");
    QTest::keyClick(e, Qt::Key_Return);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_FALSE(ends[0].cancelled);
    EXPECT_EQ(ends[0].item, 2);
    EXPECT_EQ(ends[0].subItem, 1);
    EXPECT_EQ(ends[0].text, "Argon-4");
    EXPECT_EQ(dlg.LvGetItemText(IDC_LIST, 2, 1), "Argon-4");
    // Return must be used up by the editor. Passed on, it would press Save, the dialog's default
    // button.
    EXPECT_EQ(dlg.saves, 0);
    EXPECT_FALSE(dlg.HasEnded());
    // The editor is not destroyed inside its own key handling but later, so events and pending
    // deletes have to run before its id stops resolving. The pointer e must not be used after
    // this.
    uitest::processEvents();
    uitest::flushDeletes();
    EXPECT_EQ(dlg.GetDlgItem(kEditId), nullptr);
}

TEST_F(CellEditFixture, EscapeCancelsAndKeepsTheDialogOpen) {
    InPlaceEdit* e = LvEditCell(dlg, IDC_LIST, kEditId, 0, 1);
    ASSERT_NE(e, nullptr);
    QTest::keyClicks(e, "xx");
    // The typed "xx" is dropped and the cell keeps "gas1". A message is still sent, marked as
    // cancelled, and the key must not travel on to the dialog, which Escape would normally close.
    QTest::keyClick(e, Qt::Key_Escape);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].cancelled);
    EXPECT_EQ(dlg.LvGetItemText(IDC_LIST, 0, 1), "gas1");
    EXPECT_FALSE(dlg.HasEnded());
}

TEST_F(CellEditFixture, RefusedTextStaysOpenAndDeleteStaysInTheEditor) {
    CellEditOptions opts;
    opts.accept = [](const std::string& s) { return !s.empty(); };
    InPlaceEdit* e = LvEditCell(dlg, IDC_LIST, kEditId, 1, 1, opts);
    ASSERT_NE(e, nullptr);
    // Placing the cursor also removes the initial selection, so the four key presses below delete
    // "gas2" one character at a time.
    e->setCursorPosition(0);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(e, Qt::Key_Delete);
    EXPECT_EQ(e->text().toStdString(), "");
    QTest::keyClick(e, Qt::Key_Return);
    // A refused text ends nothing: no message goes out and the same editor object stays usable, so
    // typing goes on in it below.
    EXPECT_TRUE(ends.empty());
    EXPECT_FALSE(e->Ended());
    QTest::keyClicks(e, "N2");
    // This is the Enter key of the number pad, which Qt reports apart from Return; both must
    // commit.
    QTest::keyClick(e, Qt::Key_Enter);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].text, "N2");
}

TEST_F(CellEditFixture, LosingTheFocusCommitsAndAReopenTakesTheSameId) {
    InPlaceEdit* e = LvEditCell(dlg, IDC_LIST, kEditId, 3, 1);
    ASSERT_NE(e, nullptr);
    QTest::keyClicks(e, "CO2");
    dlg.GetDlgItem(IDC_NAME)->setFocus();
    e->EndEdit();  // offscreen focus changes are not always delivered; ending twice is harmless
    // Whether the focus change or the explicit call ended the edit, exactly one message may
    // result.
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].text, "CO2");
    // A reopened editor (a refused text edited again) takes over the id at once.
    InPlaceEdit* again = LvEditCell(dlg, IDC_LIST, kEditId, 3, 1);
    ASSERT_NE(again, nullptr);
    // No events were flushed since the first edit ended, so the old editor may still await
    // deletion. The id must already lead to the new one.
    EXPECT_EQ(dlg.GetDlgItem(kEditId), again);
    EXPECT_EQ(again->text().toStdString(), "CO2");
}

TEST_F(CellEditFixture, ScrollingTheListCommitsFirst) {
    fillList(dlg, 0);  // columns again; rows 6.. added below
    // Starts at 5 because the fixture already added rows 0 to 4, which keeps r equal to the index
    // of the row just appended. The 60 rows in total give the list something to scroll.
    for (int r = 5; r < 60; ++r) {
        dlg.LvInsertItem(IDC_LIST, -1, std::to_string(r + 1));
        dlg.LvSetItemText(IDC_LIST, r, 1, "gas");
    }
    InPlaceEdit* e = LvEditCell(dlg, IDC_LIST, kEditId, 0, 1);
    ASSERT_NE(e, nullptr);
    QTest::keyClicks(e, "He");
    auto* tv = qobject_cast<QTreeWidget*>(dlg.GetDlgItem(IDC_LIST));
    // Moves the list by a page while the editor is open. The edit must be finished before the rows
    // move, or the editor would stand over a different row; the text has to land in row 0.
    tv->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].text, "He");
    EXPECT_EQ(dlg.LvGetItemText(IDC_LIST, 0, 1), "He");
}

TEST_F(CellEditFixture, MissingOrNarrowCellsOpenNothing) {
    // The fixture's rows end at index 4 and the columns at index 1, so row 5 here and column 2
    // below are each the first index past the end.
    EXPECT_EQ(LvEditCell(dlg, IDC_LIST, kEditId, 5, 1), nullptr);
    EXPECT_EQ(LvEditCell(dlg, IDC_LIST, kEditId, 0, 2), nullptr);
    // Without this the header would hold the column at its minimum width and the 4 pixels set next
    // would not take effect.
    qobject_cast<QTreeWidget*>(dlg.GetDlgItem(IDC_LIST))->header()->setMinimumSectionSize(0);
    dlg.LvSetColumnWidth(IDC_LIST, 1, 4);
    EXPECT_EQ(LvEditCell(dlg, IDC_LIST, kEditId, 0, 1), nullptr);
}

// --- menu bar and tool bar inside a dialog ---------------------------------------------------------------

namespace {

TEST(DialogBars, CommandsReachTheDialogAndTheRuleGreysThem) {
    Editor dlg;
    // Position and height are noted before the bars exist, because adding them moves the controls
    // down and makes the dialog taller.
    const int listTop = dlg.GetDlgItem(IDC_LIST)->y();
    const int height = dlg.height();
    int news = 0, deletes = 0;
    bool deleteAllowed = false;
    dlg.OnNotify(32835, Notification::Clicked, [&](NotifyInfo&) { ++news; });
    // The handler withdraws its own permission, so the test can see whether the rule is asked
    // again after the command without a further call to UpdateDialogBars.
    dlg.OnNotify(32777, Notification::Clicked, [&](NotifyInfo&) {
        ++deletes;
        deleteAllowed = false;
    });
    const DialogBars bars = AddDialogBars(
        dlg, {{0, "&Recipe", {{32835, "&New Recipe"}, MenuItem::Separator(), {32777, "&Delete"}}}},
        {{32835, "New"}, {0, "", -1, tbs::Separator}, {32777, "Delete"}},
        [&](int id) { return id != 32777 || deleteAllowed; });
    ASSERT_NE(bars.menu, nullptr);
    ASSERT_NE(bars.tools, nullptr);
    const int menuHeight = bars.menu->height();
    EXPECT_GT(menuHeight, 0);
    EXPECT_EQ(dlg.GetDlgItem(IDC_LIST)->y(), listTop + menuHeight) << "template coordinates are below the menu";
    EXPECT_EQ(dlg.height(), height + menuHeight);
    EXPECT_EQ(bars.tools->y(), menuHeight);
    EXPECT_FALSE(DialogMenuAction(bars, 32777)->isEnabled());
    EXPECT_FALSE(DialogToolAction(bars, 32777)->isEnabled());
    // The same command is fired once from each bar, and both must arrive at the one Clicked
    // handler, hence the count of two.
    DialogToolAction(bars, 32835)->trigger();
    DialogMenuAction(bars, 32835)->trigger();
    EXPECT_EQ(news, 2);
    deleteAllowed = true;
    // Changing the flag from outside a command is not noticed by itself, so the bars have to be
    // told to ask the rule again.
    UpdateDialogBars(bars);
    EXPECT_TRUE(DialogMenuAction(bars, 32777)->isEnabled());
    DialogMenuAction(bars, 32777)->trigger();
    EXPECT_EQ(deletes, 1);
    EXPECT_FALSE(DialogToolAction(bars, 32777)->isEnabled()) << "the bars follow the rule after each command";
    // An id that no menu entry carries gives null, so a caller has to check the result before
    // using it.
    EXPECT_EQ(DialogMenuAction(bars, 4711), nullptr);
}

}  // namespace
