// The display-setting sheets run over page values: page sets, the checks of
// each page, the enabling of the extra-trace axes, the colour swatches, the
// date and time pickers, the sub-trend page, Apply's order and greying, and
// stored values a damaged or foreign file may hold.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDateTimeEdit>
#include <algorithm>
#include <functional>

#include "app/varnix_app.h"
#include "displaysettings/display_sheets.h"
#include "platform/ui/control_extras.h"
#include "platform/ui/prompts.h"
#include "tests/support/ui_test_util.h"

using namespace displaysettings;
using plat::ui::IDCANCEL;
using plat::ui::IDOK;
using plat::ui::PropertySheet;
using plat::ui::RGB;

namespace {

class DisplaySheets : public ::testing::Test {
protected:
    // Both calls set process-wide pointers to members of this fixture, so they must be in place
    // before a sheet is built.
    void SetUp() override {
        SetTheApp(&app);
        plat::ui::SetPromptBackend(&prompts);
    }
    // The globals are cleared here because the fixture's members are destroyed right after, and a
    // pointer left behind would dangle into the next test.
    void TearDown() override {
        plat::ui::SetPromptBackend(nullptr);
        SetTheApp(nullptr);
    }
    // A Scan sheet's values: m/z 1..100, axis 1e-5..1e-12 log, `extras`
    // measured, `records` records 10 s apart.
    static view::ScanSheetPages scanPages(std::vector<int> extras = {}, int records = 5) {
        // Returns values that pass every opening check, so a test changes just the field it is
        // about and a message can be put down to that change.
        view::ScanSheetPages p;
        p.Axis = {1, -5, 1, -12, 0};
        p.XFrom = 1;
        p.XTo = 50;
        p.MinMass = 1;
        p.MaxMass = 100;
        const char* titles[3] = {"Total pressure", "Analog ch1", "Analog ch2"};
        for (int k = 0; k < 3; ++k) {
            auto& e = p.Extra[std::size_t(k)];
            e.Title = titles[k];
            e.Mode = 1;
            e.Axis = {1, -3, 1, -9, 0};
        }
        // A measured trace is marked in two places: on its own page's values, which decides
        // whether the page is in the sheet, and in the Trend values, which decides whether its
        // radio button is enabled. Setting one without the other would give a state these tests do
        // not mean to cover.
        for (int k : extras) {
            p.Extra[std::size_t(k)].Added = true;
            p.Extra[std::size_t(k)].Available = 1;
            p.Trend.Available[std::size_t(k)] = 1;
        }
        p.Color.Colors.assign(8, RGB(10, 20, 30));
        p.History.RecordCount = records;
        p.History.FirstTime = 1700000000;
        // With 5 records the newest is 40 s after the first. The max keeps an empty history at the
        // first time instead of 10 s before it.
        p.History.NewestTime = 1700000000 + 10 * std::max(0, records - 1);
        p.History.PickedTime = p.History.NewestTime;
        p.History.Latest = 1;
        p.Trend.RatioIndex = 1;
        p.Trend.AuxTrace = 0;
        return p;
    }
    // Runs a Scan sheet; `work` acts on it and gives the button that ends it.
    bool runScan(view::ScanSheetPages& p, std::function<int(CPSheetSetDispScan&)> work) {
        // The action is queued before the sheet is built and run, since Run does not return until
        // the action has given its button. The cast to a reference throws if a dialog of another
        // type comes up, so a wrong dialog cannot pass unnoticed.
        prompts.PushDialogAction([work](QDialog& q) { return work(dynamic_cast<CPSheetSetDispScan&>(q)); });
        // The sheet writes into the caller's p when Apply or OK succeeds, so tests read the
        // results from p after this returns.
        CPSheetSetDispScan sheet(p, binding);
        // True when the sheet ended with OK. An action that returns IDCANCEL gives false even if
        // an Apply inside it succeeded.
        return sheet.Run();
    }
    // Picks the message boxes out of the backend's records, which hold colour choosers as well, so
    // message counts are not disturbed by other prompts.
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (const auto& r : prompts.Records())
            if (r.kind == plat::ui::PromptRecord::Kind::Box) out.push_back(r.text);
        return out;
    }
    // Enters a number as an operator would: the text is set first, then the page gets the edit
    // notification, so its handler already sees the new value. Not to be confused with the
    // fixture's SetUp, which differs only in case.
    void setUp(plat::ui::PropertyPage& page, int id, int value) {
        page.SetDlgItemInt(id, value);
        page.Notify(id, plat::ui::Notification::EditChange);
    }

    CVarnixMVXApp app;
    plat::ui::ScriptedBackend prompts;
    // Raised by the binding's Apply below; a test reads it to tell whether a press of Apply got as
    // far as writing.
    int applies = 0;
    // The first member is the Apply callback, whose true result means the values were taken; the
    // second is the opener, none by default. Tests replace either one to play a lost opener.
    view::SheetBinding binding{[this] {
                                   ++applies;
                                   return true;
                               },
                               nullptr};
};

TEST(ExponentRanges, ByQuantityUnitGaugeAndTrace) {
    // Each row gives a setup and the four ranges expected from it. The fixed range follows the
    // gauge alone (top 2 for gauge 0, 5 for gauge 2). Quantity 2 changes only the spectrum range,
    // to -8..8: the rows {1, 1, 0} and {2, 1, 0} share the total pressure range -15..0.
    struct Row {
        int quantity, unit, gauge;
        SpinRange spectrum, fixed, total, analog1Type1;
    } rows[] = {
        {0, 0, 0, {-14, 2}, {-14, 2}, {-14, 2}, {-14, 3}},
        {0, 0, 2, {-14, 5}, {-14, 5}, {-14, 5}, {-14, 3}},
        {1, 0, 0, {-14, 2}, {-14, 2}, {-14, 2}, {-14, 3}},
        {1, 1, 0, {-15, 0}, {-14, 2}, {-15, 0}, {-15, 3}},
        {1, 2, 2, {-15, 3}, {-14, 5}, {-15, 3}, {-15, 3}},
        {2, 1, 0, {-8, 8}, {-14, 2}, {-15, 0}, {-15, 3}},
        {2, 0, 2, {-8, 8}, {-14, 5}, {-14, 5}, {-14, 3}},
    };
    for (const Row& r : rows) {
        view::SheetSetup s{r.quantity, r.unit, r.gauge, {}};
        const SpinRange sp = SpectrumExponentRange(s), fx = FixedExponentRange(s), tp = ExtraExponentRange(s, 0, 1, 1),
                        a1 = ExtraExponentRange(s, 1, 1, 1);
        // Comparing pairs checks both ends in one expectation and prints both if either is wrong.
        EXPECT_EQ(std::pair(sp.lo, sp.hi), std::pair(r.spectrum.lo, r.spectrum.hi)) << r.quantity << r.unit << r.gauge;
        EXPECT_EQ(std::pair(fx.lo, fx.hi), std::pair(r.fixed.lo, r.fixed.hi));
        EXPECT_EQ(std::pair(tp.lo, tp.hi), std::pair(r.total.lo, r.total.hi)) << "T.P. ignores the input type";
        EXPECT_EQ(std::pair(a1.lo, a1.hi), std::pair(r.analog1Type1.lo, r.analog1Type1.hi));
    }
    // A ratio drawn on an analog trace of a Trend graph: -7..7.
    view::SheetSetup ratio{0, 0, 0, {0, 1, 0}};
    // This call and the next share one setup and one trace; only the last two arguments differ,
    // and with them the lower end moves from -7 to -14.
    EXPECT_EQ(ExtraExponentRange(ratio, 1, 2, 1).lo, -7);
    EXPECT_EQ(ExtraExponentRange(ratio, 1, 1, 0).lo, -14) << "not in a Scan sheet";
}

TEST_F(DisplaySheets, PagesPresentFollowTheMeasuredTraces) {
    // Pages of measured traces stand between the axis page and the colour page, in trace order, so
    // measuring trace 2 alone puts its page at index 1. The doubled ampersand is the escape that
    // shows as a single one on a tab.
    struct Row {
        std::vector<int> extras;
        std::vector<std::string> titles;
    } rows[] = {
        {{}, {"X && Y axis", "Color", "Date && Time", "Trend"}},
        {{2}, {"X && Y axis", "Analog ch2", "Color", "Date && Time", "Trend"}},
        {{0, 1, 2},
         {"X && Y axis", "Total pressure", "Analog ch1", "Analog ch2", "Color", "Date && Time", "Trend"}},
    };
    for (const Row& r : rows) {
        view::ScanSheetPages p = scanPages(r.extras);
        std::vector<std::string> titles;
        // The titles are collected while the sheet is running, and compared after it has ended.
        runScan(p, [&](CPSheetSetDispScan& s) {
            for (int i = 0; i < s.GetPageCount(); ++i) {
                titles.push_back(s.GetPage(i)->Title());
                EXPECT_TRUE(s.GetPage(i)->IsCreated()) << "every page exists before the first Apply";
            }
            EXPECT_EQ(s.GetActiveIndex(), 0);
            return IDCANCEL;
        });
        EXPECT_EQ(titles, r.titles);
    }
}

TEST_F(DisplaySheets, SpectrumPageChecks) {
    // Each row fills all six fields and presses Apply. The value axis compares mantissa and
    // exponent together: 1e-5 over 9e-6 passes, while 1e-5 over 1e-5 is refused. The mass range is
    // looser, as 30 to 30 is accepted. Its limits 1 and 100 come from the values scanPages gives.
    struct Row {
        const char* what;
        int quantity, unit;
        int maxM, maxE, minM, minE, from, to;
        const char* message;   // nullptr: accepted
    } rows[] = {
        {"equal ends", 0, 0, 1, -5, 1, -5, 1, 50, "Please enlarge the maximum value of the Y axis\n more than minimum value."},
        {"just below", 0, 0, 1, -5, 9, -6, 1, 50, nullptr},
        {"Torr top 1", 1, 1, 1, 1, 1, -9, 1, 50, "Please enter an integer between -15 and 0."},
        {"Torr top 0", 1, 1, 1, 0, 1, -15, 1, 50, nullptr},
        {"Torr bottom -16", 1, 1, 1, 0, 1, -16, 1, 50, "Please enter an integer between -15 and 0."},
        {"concentration -9", 2, 0, 1, 8, 1, -9, 1, 50, "Please enter an integer between -8 and 8."},
        {"concentration -8..8", 2, 0, 1, 8, 1, -8, 1, 50, nullptr},
        {"mass 0", 0, 0, 1, -5, 1, -9, 0, 50, "Please adjust the minimum value of\n the display mass number to 1 or more."},
        {"mass 101", 0, 0, 1, -5, 1, -9, 1, 101,
         "Please adjust the maximum value of\n the display mass number to 100 or less."},
        {"reversed", 0, 0, 1, -5, 1, -9, 40, 30,
         "Please enlarge the maximum value of the display mass number\n more than minimum value."},
        {"one mass", 0, 0, 1, -5, 1, -9, 30, 30, nullptr},
        {"mantissa 0", 0, 0, 0, -5, 1, -9, 1, 50, "Enter an integer between 1 and 9."},
    };
    for (const Row& r : rows) {
        prompts.ClearRecords();
        view::ScanSheetPages p = scanPages();
        p.Setup.Quantity = r.quantity;
        p.Setup.PressureUnit = r.unit;
        // The usual lower exponent of -12 lies outside the -8..8 of quantity 2. It would raise a
        // message of its own as the sheet opens and spoil the count of exactly one message below.
        if (r.quantity == 2) p.Axis = {1, 2, 1, -2, 0};   // stored within -8..8
        bool applied = false;
        const bool ok = runScan(p, [&](CPSheetSetDispScan& s) {
            setUp(s.Peak, IDC_MAX_MANTISSA, r.maxM);
            setUp(s.Peak, IDC_MAX_EXPONENT, r.maxE);
            setUp(s.Peak, IDC_MIN_MANTISSA, r.minM);
            setUp(s.Peak, IDC_MIN_EXPONENT, r.minE);
            setUp(s.Peak, IDC_MASS_FROM, r.from);
            setUp(s.Peak, IDC_MASS_TO, r.to);
            // The result is kept in a variable outside the action because the action itself must
            // return the button that closes the sheet.
            applied = s.PressButton(PropertySheet::kApplyButton);
            return IDCANCEL;
        });
        // The action always cancels, so Run reports false for accepted rows too. Whether the
        // values passed is told by `applied`.
        EXPECT_FALSE(ok);
        EXPECT_EQ(applied, r.message == nullptr) << r.what;
        const auto texts = boxTexts();
        if (r.message) {
            // An assertion that stops the test, because the next line reads the first element.
            ASSERT_EQ(texts.size(), 1u) << r.what;
            EXPECT_EQ(texts[0], r.message) << r.what;
        } else {
            // The streamed text is evaluated only when the expectation fails, that is when there
            // is a first element, so front() is not called on an empty vector.
            EXPECT_TRUE(texts.empty()) << r.what << ": " << texts.front();
            // The start value is 50, so the row going to 30 is the one that shows a value actually
            // moving.
            EXPECT_EQ(p.XTo, r.to) << r.what << ": Apply copied the page";
        }
    }
}

TEST_F(DisplaySheets, MassSpinnersCannotCross) {
    view::ScanSheetPages p = scanPages();
    p.XFrom = 10;
    p.XTo = 12;
    runScan(p, [&](CPSheetSetDispScan& s) {
        // Plays a click on a spin button: move the position by one, keep it in the control's
        // range, then send the page the scroll notification. The range is read anew at each step,
        // since the page may change it in its handler.
        auto spin = [&](int id, int delta, int times) {
            for (int i = 0; i < times; ++i) {
                const int pos = s.Peak.GetPos(id) + delta;
                int lo = 0, hi = 0;
                s.Peak.GetRange(id, lo, hi);
                s.Peak.SetPos(id, std::clamp(pos, lo, hi));
                // The position is read back from the control after clamping, so the page is told
                // the value that really took effect.
                plat::ui::NotifyInfo n{id, plat::ui::Notification::Scroll, -1, -1, s.Peak.GetPos(id), 0, 0, 4};
                s.Peak.Notify(n);
            }
        };
        // From 10 the lower mass goes to 11 and 12; the other three clicks must change nothing,
        // because the upper mass is 12.
        spin(IDC_SPIN_MASS_FROM, +1, 5);
        EXPECT_EQ(s.Peak.GetDlgItemInt(IDC_MASS_FROM), 12) << "stops at the maximum";
        // The lower mass now stands at 12 as well, so already the first click down is stopped.
        spin(IDC_SPIN_MASS_TO, -1, 5);
        EXPECT_EQ(s.Peak.GetDlgItemInt(IDC_MASS_TO), 12) << "cannot go below the minimum";
        return IDCANCEL;
    });
}

TEST_F(DisplaySheets, ExtraAxisEnabling) {
    // With one graph, both axes follow the show box. With two graphs the box is grey and the sub
    // data alone decides: 1 enables the total pressure axis, 2 that of analog ch1, 0 neither. The
    // row {1, 1, 0} has the box unticked and still an enabled axis; {1, 2, 1} has it ticked and a
    // grey total pressure axis.
    struct Row {
        int twoGraphs, subData, shown;
        bool showBox, totalAxis, analog1Axis;
    } rows[] = {
        {0, 0, 0, true, false, false},
        {0, 0, 1, true, true, true},
        {1, 1, 0, false, true, false},
        {1, 2, 1, false, false, true},
        {1, 0, 1, false, false, false},
    };
    for (const Row& r : rows) {
        // Traces 0 and 1 are both measured so that both pages are there to be asked.
        view::ScanSheetPages p = scanPages({0, 1});
        p.Trend.TwoGraphs = r.twoGraphs;
        p.Trend.AuxTrace = r.subData;
        p.Extra[0].Show = p.Extra[1].Show = r.shown;
        runScan(p, [&](CPSheetSetDispScan& s) {
            EXPECT_EQ(s.Extra[0]->IsDlgItemEnabled(IDC_EXTRA_SHOW), r.showBox);
            EXPECT_EQ(s.Extra[0]->IsDlgItemEnabled(IDC_MAX_EXPONENT), r.totalAxis) << r.twoGraphs << r.subData << r.shown;
            EXPECT_EQ(s.Extra[1]->IsDlgItemEnabled(IDC_LOG), r.analog1Axis) << r.twoGraphs << r.subData << r.shown;
            return IDCANCEL;
        });
    }
    // The sub data changed on the Trend tab shows on the Total pressure tab.
    view::ScanSheetPages p = scanPages({0});
    p.Trend.TwoGraphs = 1;
    p.Trend.AuxTrace = 0;
    runScan(p, [&](CPSheetSetDispScan& s) {
        EXPECT_FALSE(s.Extra[0]->IsDlgItemEnabled(IDC_MAX_MANTISSA));
        s.SetActivePage(&s.Trend);
        // The four radios stand for sub data 0 to 3, so 1421 picks total pressure. No notification
        // is sent: the choice must be picked up by the page change that follows.
        s.Trend.CheckRadioButton(1420, 1423, 1421);
        // The switch must succeed and must bring the Trend page's current choice to the page being
        // shown, whose axis was grey a moment ago.
        EXPECT_TRUE(s.SetActivePage(s.Extra[0].get()));
        EXPECT_TRUE(s.Extra[0]->IsDlgItemEnabled(IDC_MAX_MANTISSA));
        return IDCANCEL;
    });
}

TEST_F(DisplaySheets, OnlyTheTotalPressurePageReportsAChangeAtCreation) {
    // Each trace is measured alone in turn, and the flags are read before any edit, so what they
    // show comes from the creation of the pages.
    for (int k = 0; k < 3; ++k) {
        view::ScanSheetPages p = scanPages({k});
        runScan(p, [&](CPSheetSetDispScan& s) {
            EXPECT_EQ(s.Extra[std::size_t(k)]->IsModified(), k == 0) << k;
            EXPECT_TRUE(s.Trend.IsModified()) << "the Trend page always does";
            EXPECT_FALSE(s.Peak.IsModified());
            return IDCANCEL;
        });
    }
}

TEST_F(DisplaySheets, ColourSwatches) {
    view::ScanSheetPages p = scanPages();
    runScan(p, [&](CPSheetSetDispScan& s) {
        const auto& sw = s.Color.Swatches();
        // The steps between tops alternate between 29 and 30 (16, 45, 75, 104), so a position
        // cannot be found by multiplying one fixed height.
        const int tops[8] = {16, 45, 75, 104, 134, 163, 193, 222};
        EXPECT_EQ(sw.size(), 8u);
        for (std::size_t i = 0; i < sw.size(); ++i) {
            EXPECT_EQ(sw[i].top, tops[i]);
            EXPECT_EQ(sw[i].left, 90);
            EXPECT_EQ(sw[i].right, 120);
        }
        // L + 30 opens the chooser (Cancel: nothing changes), L + 31 does not.
        const std::size_t before = prompts.Records().size();
        // A result left at its defaults stands for Cancel in the chooser; the test for a chosen
        // colour sets ok itself.
        plat::ui::ChooserResult cancel;
        prompts.PushChooserAnswer(cancel);
        // The point x = 120 equals the swatch's right edge, which here counts as inside. One more
        // record proves that the chooser came up.
        s.Color.OnLButtonDblClk({120, 20});
        EXPECT_EQ(prompts.Records().size(), before + 1);
        EXPECT_EQ(s.Color.Color.Colors[0], RGB(10, 20, 30));
        EXPECT_FALSE(s.Color.Color.ColorPicked);
        s.Color.OnLButtonDblClk({121, 20});
        EXPECT_EQ(prompts.Records().size(), before + 1);
        // A colour and a custom colour chosen: the custom row is the application's at once.
        plat::ui::ChooserResult pick;
        pick.ok = true;
        pick.colour = RGB(200, 0, 0);
        pick.customColours.assign(16, RGB(1, 2, 3));
        prompts.PushChooserAnswer(pick);
        // y = 45 is exactly the top of the second swatch, so the top edge belongs to it and index
        // 1 changes.
        s.Color.OnLButtonDblClk({100, 45});
        EXPECT_EQ(s.Color.Color.Colors[1], RGB(200, 0, 0));
        EXPECT_TRUE(s.Color.IsModified());
        return IDCANCEL;
    });
    EXPECT_EQ(app.CustomColors[0], RGB(1, 2, 3)) << "kept after the sheet's Cancel";
}

TEST_F(DisplaySheets, DateAndTimePickers) {
    // With no records there is no time to choose, so both pickers are grey, while the box for the
    // latest record stays usable.
    view::ScanSheetPages p = scanPages({}, 0);
    runScan(p, [&](CPSheetSetDispScan& s) {
        EXPECT_FALSE(s.DateTime.IsDlgItemEnabled(IDC_DATE));
        EXPECT_FALSE(s.DateTime.IsDlgItemEnabled(IDC_TIME));
        EXPECT_TRUE(s.DateTime.IsDlgItemEnabled(IDC_LATEST));
        return IDCANCEL;
    });
    p = scanPages({}, 5);
    // The third of five records. It lies 20 s before the newest, which leaves room for the 5 s
    // step below to stay in range.
    p.History.PickedTime = p.History.FirstTime + 20;
    p.History.Latest = 0;
    runScan(p, [&](CPSheetSetDispScan& s) {
        EXPECT_FALSE(s.DateTime.IsModified()) << "setting the pickers is no change of the operator's";
        // The operator moves the time: the date picker follows with the same
        // full value, "Latest" is unticked and the page counts as changed.
        s.DateTime.CheckDlgButton(IDC_LATEST, 1);
        auto* time = qobject_cast<QDateTimeEdit*>(s.DateTime.GetDlgItem(IDC_TIME));
        // An ASSERT macro cannot stand here because it returns without a value and this lambda
        // returns int. Hence the expectation together with the null test on the next line.
        EXPECT_NE(time, nullptr);
        // Setting the widget directly raises its change signal as an operator's edit would. The
        // picked time goes from 20 s to 25 s after the first record.
        if (time) time->setDateTime(time->dateTime().addSecs(5));
        EXPECT_EQ(plat::ui::DtGetTime(s.DateTime, IDC_DATE), p.History.FirstTime + 25);
        EXPECT_EQ(s.DateTime.IsDlgButtonChecked(IDC_LATEST), 0);
        EXPECT_TRUE(s.DateTime.IsModified());
        // A value outside the records' range cannot be entered.
        plat::ui::DtSetTime(s.DateTime, IDC_TIME, std::time_t(p.History.NewestTime + 3600));
        // Holds whether the control pulls the value back to its limit or ignores it.
        EXPECT_LE(plat::ui::DtGetTime(s.DateTime, IDC_TIME), p.History.NewestTime);
        return IDCANCEL;
    });
}

TEST_F(DisplaySheets, SubTrendPage) {
    view::ScanSheetPages p = scanPages({0});
    p.Trend.TwoGraphs = 0;
    p.Trend.RatioIndex = 2;
    p.Trend.AuxTrace = 3;   // analog ch2, not measured
    runScan(p, [&](CPSheetSetDispScan& s) {
        // The width choice matters only with two graphs, so its radios start grey.
        for (int id : kWidthRadios) EXPECT_FALSE(s.Trend.IsDlgItemEnabled(id));
        s.Trend.CheckDlgButton(IDC_TREND_SHOW, 1);
        // Ticking the box by code alone only sets its state; the notification is what makes the
        // page enable its radios.
        s.Trend.Notify(IDC_TREND_SHOW, plat::ui::Notification::Clicked);
        EXPECT_TRUE(s.Trend.IsDlgItemEnabled(1421));
        EXPECT_FALSE(s.Trend.IsDlgItemEnabled(1423));
        EXPECT_TRUE(s.Trend.IsDlgButtonChecked(1423)) << "checked but grey";
        // A sub trace that is stored but not measured is no reason to refuse. The page keeps the
        // choice, and p still holds 3 afterwards.
        EXPECT_TRUE(s.PressButton(PropertySheet::kApplyButton));
        return IDCANCEL;
    });
    EXPECT_EQ(p.Trend.TwoGraphs, 1);
    EXPECT_EQ(p.Trend.RatioIndex, 2);
    EXPECT_EQ(p.Trend.AuxTrace, 3);
}

TEST_F(DisplaySheets, ApplyOrderGreyingAndAFailingPage) {
    view::ScanSheetPages p = scanPages({0});
    // Showing the trace enables its axis fields. A greyed axis is not checked, so without this the
    // mantissa of 0 below would not be refused.
    p.Extra[0].Show = 1;
    runScan(p, [&](CPSheetSetDispScan& s) {
        // Starts on a page other than the failing one, so that the move to the total pressure page
        // can be seen.
        s.SetActivePage(&s.Color);
        setUp(*s.Extra[0], IDC_MAX_MANTISSA, 0);   // refused on the T.P. page
        // A valid change on another page, to show that one refused page holds back the whole
        // Apply.
        setUp(s.Peak, IDC_MASS_TO, 40);
        EXPECT_FALSE(s.PressButton(PropertySheet::kApplyButton));
        EXPECT_EQ(s.GetActivePage(), s.Extra[0].get()) << "the failing page stays active";
        EXPECT_EQ(applies, 0) << "nothing written";
        setUp(*s.Extra[0], IDC_MAX_MANTISSA, 2);
        EXPECT_TRUE(s.PressButton(PropertySheet::kApplyButton));
        EXPECT_EQ(applies, 1);
        EXPECT_FALSE(s.IsApplyEnabled());
        return IDCANCEL;
    });
    // The action ended with Cancel, yet both values are here: what was applied before stays
    // applied.
    EXPECT_EQ(p.XTo, 40);
    EXPECT_EQ(p.Extra[0].Axis.MaxMantissa, 2);
}

TEST_F(DisplaySheets, HostileStoredValuesOpenAndApplyOnceCorrected) {
    // Each row damages one part of good values, then repairs just enough for Apply. The five rows
    // with a message damage the axis page; the mass range 60 to 20, for example, is mended by
    // raising the end to 70. The last two rows need no repair: trend choices out of range are
    // tolerated, and a greyed exponent is not checked.
    struct Row {
        const char* what;
        std::function<void(view::ScanSheetPages&)> spoil;
        std::function<void(CPSheetSetDispScan&)> correct;
        int messages;
    } rows[] = {
        {"mantissa 0", [](auto& p) { p.Axis.MaxMantissa = 0; },
         [this](auto& s) { setUp(s.Peak, IDC_MAX_MANTISSA, 1); }, 1},
        {"mantissa 10", [](auto& p) { p.Axis.MinMantissa = 10; },
         [this](auto& s) { setUp(s.Peak, IDC_MIN_MANTISSA, 1); }, 1},
        {"exponent +1000", [](auto& p) { p.Axis.MaxExponent = 1000; },
         [this](auto& s) { setUp(s.Peak, IDC_MAX_EXPONENT, 0); }, 1},
        {"exponent -1000", [](auto& p) { p.Axis.MinExponent = -1000; },
         [this](auto& s) { setUp(s.Peak, IDC_MIN_EXPONENT, -14); }, 1},
        {"reversed mass range", [](auto& p) { p.XFrom = 60, p.XTo = 20; },
         [this](auto& s) { setUp(s.Peak, IDC_MASS_TO, 70); }, 1},
        {"widths -1 and 9", [](auto& p) { p.Trend.RatioIndex = -2, p.Trend.AuxTrace = 9; }, [](auto&) {}, 0},
        {"T.P. exponent 1000 greyed", [](auto& p) { p.Extra[0].Axis.MaxExponent = 1000; }, [](auto&) {}, 0},
    };
    for (const Row& r : rows) {
        prompts.ClearRecords();
        view::ScanSheetPages p = scanPages({0});
        r.spoil(p);
        // The answer must be queued before the sheet runs, since the message appears while it is
        // opening, ahead of the action.
        for (int i = 0; i < r.messages; ++i) prompts.PushAnswer(IDOK);
        const bool ok = runScan(p, [&](CPSheetSetDispScan& s) {
            // The action runs after the opening checks and before any press of Apply, so the count
            // covers the opening alone.
            EXPECT_EQ(int(boxTexts().size()), r.messages) << r.what << ": one message at opening";
            if (r.messages) EXPECT_EQ(s.GetActiveIndex(), 0) << r.what;
            r.correct(s);
            EXPECT_TRUE(s.PressButton(PropertySheet::kApplyButton)) << r.what;
            return IDOK;
        });
        EXPECT_TRUE(ok) << r.what;
    }
}

// The sheet ends as Cancel when the window that opened it goes away.
TEST_F(DisplaySheets, EndsAsCancelWhenTheOpenerGoes) {
    // A bare object is enough as the opener; the action below destroys it while the sheet is still
    // running.
    auto* opener = new QObject;
    binding.Opener = opener;
    view::ScanSheetPages p = scanPages();
    bool visibleAfter = true;
    // The action returns IDOK on purpose: the loss of the opener must win over the button, and Run
    // must give false.
    const bool ok = runScan(p, [&](CPSheetSetDispScan& s) {
        delete opener;
        visibleAfter = s.isVisible();
        return IDOK;
    });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(visibleAfter);
    // The second half needs a binding without an opener, so that the failed Apply alone can end
    // the sheet.
    binding.Opener = nullptr;
    // An Apply that finds the opener gone ends the sheet as well.
    binding.Apply = [] { return false; };
    p = scanPages();
    const bool ok2 = runScan(p, [&](CPSheetSetDispScan& s) {
        setUp(s.Peak, IDC_MASS_TO, 40);
        // Apply's false result must reach the caller of PressButton, and the IDOK that follows
        // must no longer count.
        EXPECT_FALSE(s.PressButton(PropertySheet::kApplyButton));
        return IDOK;
    });
    EXPECT_FALSE(ok2);
}

TEST_F(DisplaySheets, AnalogAndCalibrationSheets) {
    view::AnalogSheetPages a;
    a.Axis = {1, -5, 1, -12, 0};
    a.MassFrom = 5;
    a.MassTo = 10;
    a.MinMass = 1;
    a.MaxMass = 100;
    a.Color.Colors.assign(6, RGB(1, 1, 1));
    a.Setup.Quantity = 2;   // the Analog axis ignores quantity and unit
    prompts.PushDialogAction([](QDialog& q) {
        auto& s = dynamic_cast<CPSheetSetDispAnalog&>(q);
        EXPECT_FALSE(s.Color.IsCreated()) << "no opening walk on the Analog sheet";
        // Pages of this sheet are created on first activation, so the colour page has to be shown
        // before its swatches are read.
        s.SetActivePage(&s.Color);
        EXPECT_EQ(s.Color.Swatches().size(), 6u);
        EXPECT_EQ(s.Color.Swatches()[0].left, 95);
        // 2 and -14 are the ends of the fixed range for gauge 0. Under the spectrum rule for
        // quantity 2 the limits would be -8..8 and -14 would be refused. No edit notification is
        // sent, so OK has to read the fields themselves.
        s.Peak.SetDlgItemInt(IDC_MAX_EXPONENT, 2);
        s.Peak.SetDlgItemInt(IDC_MIN_EXPONENT, -14);
        return IDOK;
    });
    CPSheetSetDispAnalog analog(a, binding);
    EXPECT_TRUE(analog.Run());
    EXPECT_EQ(a.Axis.MaxExponent, 2);
    // A field nobody touched comes through OK unchanged.
    EXPECT_EQ(a.MassFrom, 5);

    view::CalibrationSheetPages c;
    c.Axis = {1, -5, 1, -12, 0};
    c.Color.Colors.assign(4, RGB(1, 1, 1));
    // Gauge 2 raises the top of the fixed range from 2 to 5, which is why 6 is refused and 5
    // accepted below.
    c.Setup.GaugeType = 2;
    prompts.PushDialogAction([](QDialog& q) {
        auto& s = dynamic_cast<CPSheetSetDispCalib&>(q);
        s.SetActivePage(&s.Color);
        EXPECT_EQ(s.Color.Swatches()[3].top, 104);
        EXPECT_EQ(s.Color.Swatches()[0].left, 100);
        s.Calib.SetDlgItemInt(IDC_MAX_EXPONENT, 6);
        EXPECT_FALSE(s.PressButton(PropertySheet::kApplyButton)) << "type-2 gauge: 5 at most";
        // A refused Apply leaves the sheet open, so the value can be corrected and the same run
        // can end with OK.
        s.Calib.SetDlgItemInt(IDC_MAX_EXPONENT, 5);
        return IDOK;
    });
    CPSheetSetDispCalib calib(c, binding);
    EXPECT_TRUE(calib.Run());
    EXPECT_EQ(c.Axis.MaxExponent, 5);
}

}  // namespace

namespace {

// Writes the documentation's screenshots of every Scan page and of the
// Analog and Calibration sheets when CORVANE_SCREENSHOTS names a folder.
TEST_F(DisplaySheets, Screenshots) {
    const char* out = std::getenv("CORVANE_SCREENSHOTS");
    // Ordinary test runs stop here without writing images, whether the variable is missing or
    // empty.
    if (!out || !*out) GTEST_SKIP() << "CORVANE_SCREENSHOTS not set";
    const std::string dir = std::string(out) + "/";
    // Full set for the Scan sheet; the Analog sheet takes the first six and the Calibration sheet
    // the first four.
    const COLORREF scanColors[8] = {RGB(0, 0, 255),   RGB(255, 0, 0),   RGB(255, 255, 255), RGB(192, 192, 192),
                                    RGB(0, 128, 0),   RGB(128, 0, 128), RGB(0, 128, 128),   RGB(255, 128, 0)};
    // All three traces are measured so that every optional page is present, seven in all.
    view::ScanSheetPages p = scanPages({0, 1, 2});
    p.Color.Colors.assign(std::begin(scanColors), std::end(scanColors));
    // Two graphs with total pressure as sub data, so that page is pictured with its axis enabled
    // and the analog pages with theirs grey.
    p.Trend.TwoGraphs = 1;
    p.Trend.AuxTrace = 1;
    // File names in page order, indexed by the page number below. The list must be extended along
    // with the sheet, or the loop would read past its end.
    const char* names[7] = {"xy-axis", "total-pressure", "analog-ch1", "analog-ch2", "color", "date-time", "trend"};
    runScan(p, [&](CPSheetSetDispScan& s) {
        for (int i = 0; i < s.GetPageCount(); ++i) {
            s.SetActivePage(i);
            // Pending events are handled before and after the repaint so that the page switch is
            // finished and drawn when the picture is taken.
            uitest::processEvents();
            s.repaint();
            uitest::processEvents();
            EXPECT_TRUE(uitest::grabToPng(&s, dir + "display-scan-" + names[i] + ".png"));
        }
        return IDCANCEL;
    });
    view::AnalogSheetPages a;
    a.Axis = {1, -6, 1, -12, 0};
    a.MassFrom = 2;
    a.MassTo = 40;
    a.MaxMass = 100;
    a.Color.Colors.assign(scanColors, scanColors + 6);
    prompts.PushDialogAction([&](QDialog& q) {
        uitest::processEvents();
        EXPECT_TRUE(uitest::grabToPng(&q, dir + "display-analog.png"));
        return IDCANCEL;
    });
    CPSheetSetDispAnalog analog(a, binding);
    analog.Run();
    view::CalibrationSheetPages c;
    c.Axis = {1, -6, 1, -12, 1};
    c.Color.Colors.assign(scanColors, scanColors + 4);
    prompts.PushDialogAction([&](QDialog& q) {
        CPSheetSetDispCalib& s = dynamic_cast<CPSheetSetDispCalib&>(q);
        // The sheet is pictured twice in one run, first on the colour page and then back on the
        // axis page.
        s.SetActivePage(&s.Color);
        uitest::processEvents();
        EXPECT_TRUE(uitest::grabToPng(&q, dir + "display-calibration-color.png"));
        s.SetActivePage(&s.Calib);
        uitest::processEvents();
        EXPECT_TRUE(uitest::grabToPng(&q, dir + "display-calibration.png"));
        return IDCANCEL;
    });
    CPSheetSetDispCalib calib(c, binding);
    calib.Run();
}

}  // namespace
