// Building dialogs from template tables: fonts, dialog units, control kinds,
// radio groups and notifications routed by (id, notification).
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QSlider>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/font_map.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"
#include "tests/ui/sample_dlg.h"

using namespace plat::ui;

namespace {

// Builds the sample dialog's controls without running it.
struct BuiltSample : SampleDlg {
    // Only the controls are built; the members are not loaded into them. Tests on this type
    // therefore see the state the template gives, such as a combo box without a selection.
    BuiltSample() { BuildControls(Template(), this); }
};

}  // namespace

TEST(Fonts, DialogFacesMapToInstalledFonts) {
    // Without the font Qt silently draws boxes: the programs' texts need it.
    EXPECT_TRUE(IsFontFamilyInstalled("DejaVu Sans"));
    EXPECT_TRUE(IsFontFamilyInstalled("DejaVu Sans Mono"));
    const QFont f = MakeFont("MS Sans Serif", 8);
    // QFontInfo tells which font is really used, not the one asked for. The prefix also accepts
    // the condensed variant.
    EXPECT_TRUE(QFontInfo(f).family().startsWith("DejaVu Sans")) << QFontInfo(f).family().toStdString();
    EXPECT_EQ(MapFontFace("MS Shell Dlg"), "DejaVu Sans Condensed");
    EXPECT_EQ(MapFontFace("Microsoft Sans Serif"), "DejaVu Sans Condensed");
    EXPECT_EQ(MapFontFace("MS UI Gothic"), "WenQuanYi Micro Hei");
    EXPECT_EQ(MapFontFace("Terminal"), "DejaVu Sans Mono");
}

TEST(Fonts, DialogFontHasTheStandardBaseUnits) {
    // These two numbers carry all dialog geometry: a horizontal unit is a quarter of the width, 6
    // / 4 pixels, and a vertical unit an eighth of the height, 13 / 8 pixels.
    const Size base = DialogBaseUnits(MakeFont("MS Sans Serif", 8));
    EXPECT_EQ(base.cx, 6);
    EXPECT_EQ(base.cy, 13);
}

TEST(DialogBuild, ControlsSitAtTheirDialogUnitGeometry) {
    BuiltSample dlg;
    // Asserted first because the pixel values below hold for this base alone.
    ASSERT_EQ(dlg.BaseUnits(), (Size{6, 13}));
    // 260 x 200 units -> 390 x 325 pixels.
    EXPECT_EQ(dlg.size(), QSize(390, 325));
    // Values are rounded, not cut: the height 12 gives 12 * 13 / 8 = 19.5, so 20, and the OK
    // button's top 179 gives 290.875, so 291, while 7 gives 11.375, so 11.
    struct Case {
        int id;
        QRect px;
    } cases[] = {
        {res::IDC_SAMPLE_INT, QRect(90, 11, 60, 20)},      // 60,7 40x12
        {res::IDC_SAMPLE_NAME, QRect(90, 115, 90, 20)},    // 60,71 60x12
        {res::IDC_SAMPLE_PAGE_UP, QRect(354, 154, 27, 49)},  // 236,95 18x30
        {IDOK, QRect(222, 291, 75, 23)},                   // 148,179 50x14
    };
    for (const auto& c : cases) {
        QWidget* w = dlg.GetDlgItem(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_EQ(w->geometry(), c.px) << "control " << c.id;
    }
}

TEST(DialogBuild, EveryKindBecomesTheMatchingWidget) {
    BuiltSample dlg;
    // qobject_cast gives null for a missing control as well as for one of another class, so each
    // of these lines checks both.
    EXPECT_TRUE(qobject_cast<QLineEdit*>(dlg.GetDlgItem(res::IDC_SAMPLE_INT)));
    EXPECT_TRUE(qobject_cast<QCheckBox*>(dlg.GetDlgItem(res::IDC_SAMPLE_ENABLE)));
    EXPECT_TRUE(qobject_cast<QRadioButton*>(dlg.GetDlgItem(res::IDC_SAMPLE_MODE_B)));
    EXPECT_TRUE(qobject_cast<QGroupBox*>(dlg.GetDlgItem(res::IDC_SAMPLE_GROUP)));
    auto* combo = qobject_cast<QComboBox*>(dlg.GetDlgItem(res::IDC_SAMPLE_START));
    ASSERT_TRUE(combo);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_TRUE(qobject_cast<QComboBox*>(dlg.GetDlgItem(res::IDC_SAMPLE_EDITABLE))->isEditable());
    EXPECT_EQ(dlg.GetCount(res::IDC_SAMPLE_START), 3);
    EXPECT_EQ(dlg.GetLBText(res::IDC_SAMPLE_START, 2), "start measurement.");
    // The template supplies the three items but no choice.
    EXPECT_EQ(dlg.GetCurSel(res::IDC_SAMPLE_START), -1);
    EXPECT_TRUE(qobject_cast<QListWidget*>(dlg.GetDlgItem(res::IDC_SAMPLE_GASES)));
    EXPECT_TRUE(qobject_cast<QTreeWidget*>(dlg.GetDlgItem(res::IDC_SAMPLE_CHANNELS)));
    EXPECT_TRUE(qobject_cast<QSlider*>(dlg.GetDlgItem(res::IDC_SAMPLE_LEVEL)));
    EXPECT_TRUE(qobject_cast<UpDownControl*>(dlg.GetDlgItem(res::IDC_SAMPLE_COUNT_SPIN)));
    EXPECT_TRUE(qobject_cast<QProgressBar*>(dlg.GetDlgItem(res::IDC_SAMPLE_PROGRESS)));
    EXPECT_TRUE(qobject_cast<QScrollBar*>(dlg.GetDlgItem(res::IDC_SAMPLE_HISTORY)));
    EXPECT_TRUE(qobject_cast<QLabel*>(dlg.GetDlgItem(res::IDC_SAMPLE_LAMP)));
    auto* ok = qobject_cast<QPushButton*>(dlg.GetDlgItem(IDOK));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->isDefault());
    // An unknown id gives null, not an error.
    EXPECT_EQ(dlg.GetDlgItem(4242), nullptr);
    // The order counts as well as the members: the data exchange stores a radio choice as an index
    // into this list.
    EXPECT_EQ(dlg.RadioGroup(res::IDC_SAMPLE_MODE_A),
              (std::vector<int>{res::IDC_SAMPLE_MODE_A, res::IDC_SAMPLE_MODE_B, res::IDC_SAMPLE_MODE_C}));
}

TEST(DialogBuild, AccessByIdReadsAndWritesEveryKind) {
    BuiltSample dlg;
    dlg.SetDlgItemInt(res::IDC_SAMPLE_INT, -42);
    bool ok = false;
    EXPECT_EQ(dlg.GetDlgItemInt(res::IDC_SAMPLE_INT, &ok), -42);
    EXPECT_TRUE(ok);
    // ok is still true from the call before, so it must be cleared actively. The text is refused
    // as a whole; a leading 12 is not enough.
    dlg.SetDlgItemText(res::IDC_SAMPLE_INT, "12x");
    dlg.GetDlgItemInt(res::IDC_SAMPLE_INT, &ok);
    EXPECT_FALSE(ok);

    dlg.EnableDlgItem(res::IDC_SAMPLE_BYTE, false);
    EXPECT_FALSE(dlg.IsDlgItemEnabled(res::IDC_SAMPLE_BYTE));
    dlg.ShowDlgItem(res::IDC_SAMPLE_BYTE, false);
    EXPECT_FALSE(dlg.IsDlgItemVisible(res::IDC_SAMPLE_BYTE));

    // Radios: checking one clears the others of its group.
    dlg.CheckRadioButton(res::IDC_SAMPLE_MODE_A, res::IDC_SAMPLE_MODE_C, res::IDC_SAMPLE_MODE_C);
    EXPECT_EQ(dlg.GetCheckedRadioButton(res::IDC_SAMPLE_MODE_A, res::IDC_SAMPLE_MODE_C), res::IDC_SAMPLE_MODE_C);
    // Checking a single button clears the rest of its group too, not just the call that names the
    // range.
    dlg.CheckDlgButton(res::IDC_SAMPLE_MODE_A, 1);
    EXPECT_EQ(dlg.IsDlgButtonChecked(res::IDC_SAMPLE_MODE_C), 0);

    // Combo items, selection and item data.
    dlg.ResetContent(res::IDC_SAMPLE_EDITABLE);
    EXPECT_EQ(dlg.AddString(res::IDC_SAMPLE_EDITABLE, "LP611"), 0);
    EXPECT_EQ(dlg.AddString(res::IDC_SAMPLE_EDITABLE, "LQ712"), 1);
    dlg.SetItemData(res::IDC_SAMPLE_EDITABLE, 1, 77);
    EXPECT_TRUE(dlg.SetCurSel(res::IDC_SAMPLE_EDITABLE, 1));
    EXPECT_EQ(dlg.GetItemData(res::IDC_SAMPLE_EDITABLE, 1), 77);
    EXPECT_EQ(dlg.GetDlgItemText(res::IDC_SAMPLE_EDITABLE), "LQ712");
    // An index past the end fails and also drops the selection that was there, so callers cannot
    // count on keeping it.
    EXPECT_FALSE(dlg.SetCurSel(res::IDC_SAMPLE_EDITABLE, 5));
    EXPECT_EQ(dlg.GetCurSel(res::IDC_SAMPLE_EDITABLE), -1);
    // Exact means the whole string; upper and lower case are not told apart.
    EXPECT_EQ(dlg.FindStringExact(res::IDC_SAMPLE_EDITABLE, "lp611"), 0);
    // Many items at once: appended in order, the selection kept.
    EXPECT_TRUE(dlg.SetCurSel(res::IDC_SAMPLE_EDITABLE, 0));
    // Returns the index of the last item added: two items were there, so the new ones get 2 and 3.
    EXPECT_EQ(dlg.AddStrings(res::IDC_SAMPLE_EDITABLE, {"LR813", "LS914"}), 3);
    EXPECT_EQ(dlg.GetLBText(res::IDC_SAMPLE_EDITABLE, 3), "LS914");
    EXPECT_EQ(dlg.GetCurSel(res::IDC_SAMPLE_EDITABLE), 0);
    // Nothing added means there is no last index, hence -1, and the count stays at 4.
    EXPECT_EQ(dlg.AddStrings(res::IDC_SAMPLE_EDITABLE, {}), -1);
    EXPECT_EQ(dlg.GetCount(res::IDC_SAMPLE_EDITABLE), 4);

    // Report list: columns, texts, check boxes, selection, focus, hit test.
    dlg.LvSetColumns(res::IDC_SAMPLE_CHANNELS, {{"Ch", 40}, {"Mass", 60, 1}});
    EXPECT_EQ(dlg.LvColumnCount(res::IDC_SAMPLE_CHANNELS), 2);
    for (int i = 0; i < 3; ++i) {
        // Row -1 appends, and the index of the new row comes back.
        EXPECT_EQ(dlg.LvInsertItem(res::IDC_SAMPLE_CHANNELS, -1, "Ch" + std::to_string(i + 1)), i);
        dlg.LvSetItemText(res::IDC_SAMPLE_CHANNELS, i, 1, std::to_string(2 * (i + 1)));
    }
    EXPECT_EQ(dlg.LvGetItemText(res::IDC_SAMPLE_CHANNELS, 2, 1), "6");
    dlg.LvSetCheck(res::IDC_SAMPLE_CHANNELS, 1, true);
    EXPECT_TRUE(dlg.LvGetCheck(res::IDC_SAMPLE_CHANNELS, 1));
    EXPECT_FALSE(dlg.LvGetCheck(res::IDC_SAMPLE_CHANNELS, 0));
    dlg.LvSetSelected(res::IDC_SAMPLE_CHANNELS, 2, true);
    EXPECT_EQ(dlg.LvGetNextSelected(res::IDC_SAMPLE_CHANNELS), 2);
    // Another row than the selected one, so returning the selection by mistake would give 2.
    dlg.LvSetFocused(res::IDC_SAMPLE_CHANNELS, 1);
    EXPECT_EQ(dlg.LvGetFocused(res::IDC_SAMPLE_CHANNELS), 1);
    // Shown first so that the cell rectangle and the hit test work on a list that has been laid
    // out.
    dlg.show();
    const Rect cell = dlg.LvGetSubItemRect(res::IDC_SAMPLE_CHANNELS, 1, 1);
    // Starts at a value that is no column, which shows that the hit test filled it in.
    int column = -1;
    EXPECT_EQ(dlg.LvHitTest(res::IDC_SAMPLE_CHANNELS, cell.CenterPoint(), &column), 1);
    EXPECT_EQ(column, 1);
    // Far below the three rows, so no item is hit.
    EXPECT_EQ(dlg.LvHitTest(res::IDC_SAMPLE_CHANNELS, {5, 1000}), -1);
    EXPECT_TRUE(dlg.LvDeleteItem(res::IDC_SAMPLE_CHANNELS, 0));
    EXPECT_EQ(dlg.LvItemCount(res::IDC_SAMPLE_CHANNELS), 2);

    // Slider and up-down with its buddy edit.
    dlg.SetRange(res::IDC_SAMPLE_LEVEL, 0, 50);
    // A position beyond the range is brought to its end, not refused.
    dlg.SetPos(res::IDC_SAMPLE_LEVEL, 80);
    EXPECT_EQ(dlg.GetPos(res::IDC_SAMPLE_LEVEL), 50);
    dlg.SetRange(res::IDC_SAMPLE_COUNT_SPIN, 0, 10);
    dlg.SetPos(res::IDC_SAMPLE_COUNT_SPIN, 4);
    EXPECT_EQ(dlg.GetDlgItemText(res::IDC_SAMPLE_COUNT), "4");
    auto* spin = qobject_cast<UpDownControl*>(dlg.GetDlgItem(res::IDC_SAMPLE_COUNT_SPIN));
    spin->Step(+1);
    EXPECT_EQ(dlg.GetDlgItemText(res::IDC_SAMPLE_COUNT), "5");
    // The next step has to start from this text. Counting on from the earlier position 5 would end
    // at 6.
    dlg.SetDlgItemText(res::IDC_SAMPLE_COUNT, "10");
    spin->Step(+1);  // clamped at the top of the range
    EXPECT_EQ(dlg.GetPos(res::IDC_SAMPLE_COUNT_SPIN), 10);
}

TEST(DialogBuild, NotificationsReachNamedHandlers) {
    SampleDlg dlg;
    dlg.Create(nullptr, false);
    ASSERT_TRUE(uitest::click(&dlg, res::IDC_SAMPLE_ENABLE));
    EXPECT_EQ(dlg.enableClicks, 1);
    // Setting the selection in code is silent; the user's choice notifies.
    dlg.SetCurSel(res::IDC_SAMPLE_START, 1);
    // The selection loaded when the dialog was created was silent as well, or the count would not
    // be 0.
    EXPECT_EQ(dlg.startChanges, 0);
    ASSERT_TRUE(uitest::chooseItem(&dlg, res::IDC_SAMPLE_START, 0));
    EXPECT_EQ(dlg.startChanges, 1);

    // Range handlers and up-down refusal.
    int lastId = 0;
    // One handler serves a run of ids and is told which control sent the notification.
    dlg.OnNotifyRange(res::IDC_SAMPLE_MODE_A, res::IDC_SAMPLE_MODE_C, Notification::Clicked,
                      [&](int id, NotifyInfo&) { lastId = id; });
    ASSERT_TRUE(uitest::click(&dlg, res::IDC_SAMPLE_MODE_B));
    EXPECT_EQ(lastId, res::IDC_SAMPLE_MODE_B);
    // A nonzero result refuses the step. Here that holds for upward steps alone, so the step down
    // below still moves.
    dlg.OnNotify(res::IDC_SAMPLE_COUNT_SPIN, Notification::DeltaPos, [](NotifyInfo& n) { n.result = n.delta > 0; });
    auto* spin = qobject_cast<UpDownControl*>(dlg.GetDlgItem(res::IDC_SAMPLE_COUNT_SPIN));
    const int before = spin->GetPos();
    spin->Step(+1);
    EXPECT_EQ(spin->GetPos(), before);
    spin->Step(-1);
    EXPECT_EQ(spin->GetPos(), before - 1);
    dlg.DestroyWindow();
}

TEST(DialogBuild, ScrollBarMovesOnlyWhenTheHandlerSaysSo) {
    SampleDlg dlg;
    dlg.Create(nullptr, false);
    dlg.SetScrollRange(res::IDC_SAMPLE_HISTORY, 0, 32767);
    dlg.SetScrollPos(res::IDC_SAMPLE_HISTORY, 32767);
    std::vector<int> codes;
    // Off for the first action and on for the second, so the same page-up is seen with and without
    // a handler that moves the bar.
    bool follow = false;
    dlg.OnNotify(res::IDC_SAMPLE_HISTORY, Notification::Scroll, [&](NotifyInfo& n) {
        codes.push_back(n.scrollCode);
        if (follow && n.scrollCode == SB_PAGEUP)
            dlg.SetScrollPos(res::IDC_SAMPLE_HISTORY, dlg.GetScrollPos(res::IDC_SAMPLE_HISTORY) - 100);
    });
    auto* bar = qobject_cast<QScrollBar*>(dlg.GetDlgItem(res::IDC_SAMPLE_HISTORY));
    // Acts as the user's click would, with Qt's own page step behind it.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(dlg.GetScrollPos(res::IDC_SAMPLE_HISTORY), 32767);  // nobody moved it
    // Qt's value is checked beside the dialog's, because a QScrollBar left to itself would have
    // moved.
    EXPECT_EQ(bar->value(), 32767);
    follow = true;
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    // 32767 - 100: the handler's position counts, not Qt's page step.
    EXPECT_EQ(dlg.GetScrollPos(res::IDC_SAMPLE_HISTORY), 32667);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // One code for each action, and none for the SetScrollPos made inside the handler. The
    // line-down is reported although nobody follows it.
    EXPECT_EQ(codes, (std::vector<int>{SB_PAGEUP, SB_PAGEUP, SB_LINEDOWN}));
    dlg.DestroyWindow();
}

TEST(DialogBuild, LabelKeepsItsTextAndLendsItsMnemonic) {
    BuiltSample dlg;
    const auto labels = dlg.findChildren<QLabel*>();
    QLabel* integer = nullptr;
    // Searched by text, with the ampersand still in it, instead of by id.
    for (QLabel* l : labels)
        if (l->text() == "&Integer:")
            integer = l;
    ASSERT_NE(integer, nullptr);
    // As the label's buddy, the edit gets the focus when the label's mnemonic is pressed.
    EXPECT_EQ(integer->buddy(), dlg.GetDlgItem(res::IDC_SAMPLE_INT));
    dlg.SetDlgItemText(res::IDC_SAMPLE_LAMP, "A && B");
    // The text comes back as it was set, with both ampersands, although the widget holds the form
    // to be shown. Reading the QLabel directly would lose one.
    EXPECT_EQ(dlg.GetDlgItemText(res::IDC_SAMPLE_LAMP), "A && B");
    EXPECT_EQ(qobject_cast<QLabel*>(dlg.GetDlgItem(res::IDC_SAMPLE_LAMP))->text(), "A & B");
}

TEST(DialogBuild, StaticShowsABitmap) {
    BuiltSample dlg;
    QImage lamp(11, 11, QImage::Format_RGB32);
    lamp.fill(Qt::green);
    dlg.SetStaticBitmap(res::IDC_SAMPLE_LAMP, lamp);
    auto* label = qobject_cast<QLabel*>(dlg.GetDlgItem(res::IDC_SAMPLE_LAMP));
    // The bitmap keeps its own size and is not stretched to the control.
    EXPECT_EQ(label->pixmap().size(), QSize(11, 11));
}

TEST(DialogBuild, GrabWritesAPng) {
    SampleDlg dlg;
    dlg.Create(nullptr, false);
    const std::string path = testenv::makeTempDir("grab") + "sample.png";
    ASSERT_TRUE(uitest::grabToPng(&dlg, path));
    QImage img(QString::fromStdString(path));
    // The 260 x 200 dialog units in pixels; this holds at a device pixel ratio of 1.
    EXPECT_EQ(img.size(), QSize(390, 325));
    dlg.DestroyWindow();
}

namespace {

constexpr int IDC_MASS = 1001, IDC_MASS_SPIN = 1002, IDC_OTHER = 1003;

// An edit with an up-down on its right edge, as the channel tables have.
const DialogTemplate& MassTemplate() {
    using K = ControlKind;
    // Static because a reference to it is returned and handed to the Dialog constructor. The order
    // matters: as in Win32, AutoBuddy ties the up-down to the control before it, so IDC_MASS has
    // to come directly ahead of IDC_MASS_SPIN.
    static const DialogTemplate t{
        9101, "Masses", "MS Sans Serif", 8, 120, 40, ds::SysMenu,
        {{IDC_MASS, K::Edit, "", 10, 10, 40, 12, cs::TabStop | cs::Number},
         {IDC_MASS_SPIN, K::UpDown, "", 50, 10, 10, 12, cs::AutoBuddy | cs::SetBuddyInt | cs::Right},
         {IDC_OTHER, K::Edit, "", 70, 10, 40, 12, cs::TabStop}}};
    return t;
}

struct MassDlg : Dialog {
    MassDlg() : Dialog(MassTemplate()) {
        // Registered in the constructor, before Create, so moves made while the dialog is being
        // built would be logged too.
        OnNotify(IDC_MASS_SPIN, Notification::Scroll, [this](NotifyInfo& n) { scrolls.emplace_back(n.scrollCode, n.pos); });
    }
    // Scroll code and position of each notification, in order of arrival.
    std::vector<std::pair<int, int>> scrolls;
};

}  // namespace

// The data exchange fills the edits first; the ranges are set afterwards.
TEST(UpDownBuddy, RangeSetAfterTheTextKeepsTheTextAndThePositionIsTheText) {
    MassDlg dlg;
    dlg.Create(nullptr, false);
    dlg.SetDlgItemText(IDC_MASS, "44");
    // Setting the range must not write a position back into the edit, or the value just loaded
    // would be lost.
    dlg.SetRange(IDC_MASS_SPIN, 1, 300);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_MASS), "44");
    // Never set by SetPos here: the position is read from the buddy's text.
    EXPECT_EQ(dlg.GetPos(IDC_MASS_SPIN), 44);
    ASSERT_TRUE(uitest::typeText(&dlg, IDC_MASS, "77"));
    EXPECT_EQ(dlg.GetPos(IDC_MASS_SPIN), 77) << "what the operator typed";
    dlg.SetDlgItemText(IDC_MASS, "999");
    // The limit applies when the position is read: 999 lies above 300, so 300 is returned.
    EXPECT_EQ(dlg.GetPos(IDC_MASS_SPIN), 300) << "clamped to the range";
    dlg.DestroyWindow();
}

TEST(UpDownBuddy, ArrowKeysInTheBuddyStepAndEveryMoveIsAScroll) {
    MassDlg dlg;
    dlg.Create(nullptr, false);
    dlg.SetRange(IDC_MASS_SPIN, 1, 300);
    dlg.SetPos(IDC_MASS_SPIN, 20);
    QWidget* edit = dlg.GetDlgItem(IDC_MASS);
    edit->setFocus();
    // The key goes to the edit, not to the up-down, which has to pick it up from its buddy.
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_MASS), "21");
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_MASS), "19");
    // Each key press gives a pair, the move and then the end of scrolling, both with the new
    // position. SetPos to 20 left no entry, so the list begins at 21.
    EXPECT_EQ(dlg.scrolls, (std::vector<std::pair<int, int>>{{SB_THUMBPOSITION, 21}, {SB_ENDSCROLL, 21},
                                                             {SB_THUMBPOSITION, 20}, {SB_ENDSCROLL, 20},
                                                             {SB_THUMBPOSITION, 19}, {SB_ENDSCROLL, 19}}));
    dlg.SetPos(IDC_MASS_SPIN, 5);  // from code: no scroll
    // Three key presses with two entries each; the SetPos above added none.
    EXPECT_EQ(dlg.scrolls.size(), 6u);
    dlg.DestroyWindow();
}

TEST(UpDownBuddy, RightAlignedUpDownSitsOnTheBuddysRightEdge) {
    MassDlg dlg;
    dlg.Create(nullptr, false);
    // Takes edges, not sizes: the edit at 10,10 with 40 x 12 ends at 50,22. In pixels that is
    // 15,16 to 75,36.
    const Rect whole = dlg.MapDialogRect({10, 10, 50, 22});
    const QRect edit = dlg.GetDlgItem(IDC_MASS)->geometry();
    const QRect spin = dlg.GetDlgItem(IDC_MASS_SPIN)->geometry();
    EXPECT_EQ(edit.left(), whole.left);
    // The template puts the up-down to the right of the edit, but the Right style moves it inside
    // and narrows the edit. QRect::right() is the last column itself, so the neighbour starts one
    // further on.
    EXPECT_EQ(spin.left(), edit.right() + 1);
    EXPECT_EQ(spin.right() + 1, whole.right) << "the pair fills the edit's template rectangle";
    EXPECT_EQ(spin.top(), edit.top());
    EXPECT_EQ(spin.height(), edit.height());
    dlg.DestroyWindow();
}
