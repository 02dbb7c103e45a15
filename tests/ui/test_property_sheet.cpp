// Property sheets: pages built on first display, validated when left, and OK
// copying back only the pages that were created.
#include <gtest/gtest.h>
#include <memory>

#include "platform/ui/property_sheet.h"
#include "platform/ui/prompts.h"
#include "resources/sample_dialog.h"
#include "tests/support/ui_test_util.h"

using namespace plat::ui;

namespace {

// A page with one number from 0 to 99 that counts how often it was initialised and how often OK
// reached it. The tests read these counts to tell a page that was created from one that was merely
// added.
class ValuePage : public PropertyPage {
public:
    ValuePage(const DialogTemplate& t, int id, int value) : PropertyPage(t), id_(id), m_value(value) {}
    int id_;
    int m_value;
    int inits = 0;
    int oks = 0;

protected:
    bool OnInitDialog() override {
        ++inits;
        return PropertyPage::OnInitDialog();
    }
    void OnOK() override { ++oks; }
    // The transfer comes before the range check, so the check judges the number just read from the
    // control. With 500 typed in, it is the second line that rejects it.
    void DoDataExchange(DataExchange& dx) override {
        DDX_Text(&dx, id_, m_value);
        DDV_MinMaxInt(&dx, id_, m_value, 0, 99);
    }
};

class TwoPageSheet : public PropertySheet {
public:
    // The order of the AddPage calls fixes the indexes the tests use: 0 for first and 1 for
    // second.
    TwoPageSheet()
        : PropertySheet("Thresholds"),
          first(res::SamplePage1Template(), res::IDC_PAGE1_VALUE, 10),
          second(res::SamplePage2Template(), res::IDC_PAGE2_VALUE, 20) {
        AddPage(&first);
        AddPage(&second);
    }
    ValuePage first;
    ValuePage second;
};

class SheetTest : public ::testing::Test {
protected:
    void SetUp() override { SetPromptBackend(&script); }
    void TearDown() override { SetPromptBackend(nullptr); }
    ScriptedBackend script;
};

}  // namespace

// The second page is never shown, so it has no controls to read from: its counts stay at 0 and its
// value at 20, while the first page goes from 10 to 33.
TEST_F(SheetTest, PageIsCreatedOnlyWhenShownAndOkCopiesOnlyCreatedPages) {
    TwoPageSheet sheet;
    script.PushDialogAction([&](QDialog&) {
        EXPECT_TRUE(sheet.first.IsCreated());
        EXPECT_FALSE(sheet.second.IsCreated());
        uitest::typeText(&sheet.first, res::IDC_PAGE1_VALUE, "33");
        return IDOK;
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(sheet.first.m_value, 33);
    EXPECT_EQ(sheet.first.oks, 1);
    EXPECT_FALSE(sheet.second.IsCreated());
    EXPECT_EQ(sheet.second.inits, 0);
    EXPECT_EQ(sheet.second.oks, 0);
    EXPECT_EQ(sheet.second.m_value, 20);
}

TEST_F(SheetTest, LeavingAnInvalidPageIsRefused) {
    TwoPageSheet sheet;
    script.PushDialogAction([&](QDialog&) {
        uitest::typeText(&sheet.first, res::IDC_PAGE1_VALUE, "500");
        // Switching pages validates the one being left. A refusal keeps index 0 active and does
        // not create the target page either.
        EXPECT_FALSE(sheet.SetActivePage(1));
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        EXPECT_FALSE(sheet.second.IsCreated());
        uitest::typeText(&sheet.first, res::IDC_PAGE1_VALUE, "5");
        EXPECT_TRUE(sheet.SetActivePage(1));
        EXPECT_TRUE(sheet.second.IsCreated());
        EXPECT_EQ(sheet.second.inits, 1);
        return IDCANCEL;
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    // Cancel does not bring back the initial 10, since the value was copied when the page was
    // left.
    EXPECT_EQ(sheet.first.m_value, 5);  // kept by leaving the page, as pages do
    const auto recs = script.Records();
    ASSERT_GE(recs.size(), 1u);
    EXPECT_EQ(recs[0].text, "Enter an integer between 0 and 99.");
}

TEST_F(SheetTest, OkValidatesEveryCreatedPageBeforeCopying) {
    TwoPageSheet sheet;
    script.PushDialogAction([&](QDialog&) {
        // Going to the second page and back creates it, which makes it subject to validation on OK
        // although it is not in front.
        sheet.SetActivePage(1);
        sheet.SetActivePage(0);
        // The inactive second page holds a bad value typed before it was left.
        sheet.second.LimitText(res::IDC_PAGE2_VALUE, 0);
        sheet.second.SetDlgItemText(res::IDC_PAGE2_VALUE, "-1");
        EXPECT_FALSE(sheet.PressButton(IDOK));
        EXPECT_EQ(sheet.GetActiveIndex(), 1);  // the failing page comes to the front
        // Still 0 although the first page is valid: OnOK must not run on one page until all
        // created pages have passed.
        EXPECT_EQ(sheet.first.oks, 0);
        sheet.second.SetDlgItemText(res::IDC_PAGE2_VALUE, "7");
        EXPECT_TRUE(sheet.PressButton(IDOK));
        return IDOK;
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(sheet.second.m_value, 7);
    EXPECT_EQ(sheet.first.oks, 1);
    // One each: the failed press added nothing, and returning IDOK after the successful press does
    // not apply the pages a second time.
    EXPECT_EQ(sheet.second.oks, 1);
}

// The sheet refers to pages it does not own. Here they are gone when it is destroyed, so its
// destructor must not reach into them.
TEST_F(SheetTest, PagesMayBeDestroyedBeforeTheSheet) {
    script.PushDialogAction([](QDialog&) { return IDOK; });
    auto sheet = std::make_unique<PropertySheet>("Error & Warning Output Setting");
    auto first = std::make_unique<ValuePage>(res::SamplePage1Template(), res::IDC_PAGE1_VALUE, 1);
    auto second = std::make_unique<ValuePage>(res::SamplePage2Template(), res::IDC_PAGE2_VALUE, 2);
    sheet->AddPage(first.get());
    sheet->AddPage(second.get());
    EXPECT_EQ(sheet->DoModal(), IDOK);
    second.reset();  // reverse tab order, then the sheet
    first.reset();
    sheet.reset();
}

namespace {

constexpr int IDC_BIG_VALUE = 3101;

// A page much larger than the first one, shown only later.
const DialogTemplate& BigPageTemplate() {
    // The edit spans 400 to 460 across and 395 to 407 down in a page of 466 x 413, close to the
    // bottom right corner. A sheet sized for the small page would cut it off.
    static const DialogTemplate t{3100, "Large", "MS Sans Serif", 8, 466, 413, ds::Child,
                                  {{IDC_BIG_VALUE, ControlKind::Edit, "", 400, 395, 60, 12, cs::TabStop}}};
    return t;
}

// Joins a small first page with the large one, and lets a test switch between the default apply
// and one handled by the sheet itself.
class BigSheet : public PropertySheet {
public:
    BigSheet()
        : PropertySheet("Settings"),
          first(res::SamplePage1Template(), res::IDC_PAGE1_VALUE, 10),
          big(BigPageTemplate(), IDC_BIG_VALUE, 30) {
        AddPage(&first);
        AddPage(&big);
    }
    ValuePage first;
    ValuePage big;
    int sheetApplies = 0;
    bool ownApply = false;

protected:
    // The own path does not call the base, so it has to clear the page's modified mark itself, or
    // the Apply button would stay enabled.
    bool OnApply() override {
        if (!ownApply)
            return PropertySheet::OnApply();
        ++sheetApplies;
        first.SetModified(false);
        return true;
    }
};

}  // namespace

TEST_F(SheetTest, SheetIsSizedToItsLargestPageFromTheStart) {
    BigSheet sheet;
    script.PushDialogAction([&](QDialog&) {
        EXPECT_FALSE(sheet.big.IsCreated());
        // Pending layout work is finished before the size is taken, so the later comparison is
        // between two settled sizes. The large page does not exist yet, so its size has to be
        // known without its controls.
        uitest::processEvents();
        const QSize before = sheet.size();
        EXPECT_TRUE(sheet.SetActivePage(1));
        uitest::processEvents();
        EXPECT_EQ(sheet.size(), before) << "the sheet had room for its largest page before it was shown";
        QWidget* edit = uitest::findControl(&sheet, IDC_BIG_VALUE);
        EXPECT_TRUE(edit && edit->isVisible());
        if (edit) {
            // The edit's position is mapped into the sheet's coordinates before the containment
            // test. The visible region is checked as well, because a parent in between could clip
            // the control even when it lies within the sheet.
            const QRect inSheet(edit->mapTo(&sheet, QPoint(0, 0)), edit->size());
            EXPECT_TRUE(sheet.rect().contains(inSheet)) << "the page is cut off";
            EXPECT_FALSE(edit->visibleRegion().isEmpty());
            EXPECT_EQ(edit->visibleRegion().boundingRect().size(), edit->size());
        }
        return IDCANCEL;
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

// The Apply button follows the modified mark in both directions. The first press reaches the page
// and raises oks to 1. With ownApply set, the second press raises sheetApplies instead and oks
// stays at 1.
TEST_F(SheetTest, ApplyFollowsSetModifiedAndTheSheetMayApplyItself) {
    BigSheet sheet;
    script.PushDialogAction([&](QDialog&) {
        EXPECT_FALSE(sheet.IsApplyEnabled()) << "nothing changed yet";
        sheet.first.SetModified(true);
        EXPECT_TRUE(sheet.IsApplyEnabled());
        sheet.first.SetModified(false);
        EXPECT_FALSE(sheet.IsApplyEnabled());

        sheet.first.SetModified(true);
        EXPECT_TRUE(sheet.PressButton(PropertySheet::kApplyButton));
        EXPECT_EQ(sheet.first.oks, 1) << "the pages apply by default";
        EXPECT_FALSE(sheet.IsApplyEnabled());

        sheet.ownApply = true;
        sheet.first.SetModified(true);
        EXPECT_TRUE(sheet.PressButton(PropertySheet::kApplyButton));
        EXPECT_EQ(sheet.sheetApplies, 1);
        EXPECT_EQ(sheet.first.oks, 1) << "the sheet's own apply replaced the pages'";
        EXPECT_FALSE(sheet.IsApplyEnabled());
        return IDCANCEL;
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}
