// The Trend display sheet over generated Trend documents through the
// opener: page sets, the main trend's axis row, the left end, the colour
// rebuild, Apply against OK, and the checks and enabling of its three pages.
#include <gtest/gtest.h>

#include <functional>

#include "app/varnix_app.h"
#include "displaysettings/trend_sheet.h"
#include "document/varnix_doc.h"
#include "platform/ui/control_extras.h"
#include "platform/ui/prompts.h"
#include "tests/support/ui_test_util.h"
#include "tools/datagen/datagen.h"
#include "view/view_state.h"

using namespace displaysettings;
using plat::ui::IDCANCEL;
using plat::ui::IDOK;
using plat::ui::PropertySheet;
using plat::ui::RGB;

namespace {

// Record i of a test document is stamped kT0 + 10 * i, and the same value is the opener context's
// Now, so the expected times and record numbers can be worked out by hand from this one constant.
constexpr std::int64_t kT0 = 1700000000;

// The value is written first and the notification sent by hand after it, so a handler that reads
// the field sees the new number. Some tests write a field without this helper when Apply or OK has
// to pick it up unaided.
void type(plat::ui::PropertyPage& page, int id, int value) {
    page.SetDlgItemInt(id, value);
    page.Notify(id, plat::ui::Notification::EditChange);
}
// The state is set before Clicked is sent, because the pages grey and ungrey rows from the click
// and have to find the new state already in the box.
void setCheck(plat::ui::PropertyPage& page, int id, int state) {
    page.CheckDlgButton(id, state);
    page.Notify(id, plat::ui::Notification::Clicked);
}
// Titles come in page order and unprocessed, which is why the expected lists hold a doubled
// ampersand in "X && Y axis".
std::vector<std::string> tabTitles(PropertySheet& s) {
    std::vector<std::string> out;
    for (int i = 0; i < s.GetPageCount(); ++i) out.push_back(s.GetPage(i)->Title());
    return out;
}

// GoogleTest builds a new fixture for each test, but within one test the app, the prompt records
// and the context live on from one open() to the next. Tests that loop over cases therefore reset
// what they count, such as rebuilds or the prompt records, before each pass.
class TrendSheet : public ::testing::Test {
protected:
    void SetUp() override {
        SetTheApp(&app);
        plat::ui::SetPromptBackend(&prompts);
        // Stands in for the real rebuild of colour objects and just counts the calls, so a test
        // can tell no rebuild from one or two.
        ctx.RecreateColorObjects = [this] { ++rebuilds; };
        ctx.Now = kT0;
    }
    // Runs before the fixture's members are destroyed, so the global app and prompt backend
    // pointers are dropped while the objects they point to still exist.
    void TearDown() override {
        plat::ui::SetPromptBackend(nullptr);
        SetTheApp(nullptr);
    }
    // A generated Trend of `records` records 10 s apart; T.P. recorded.
    std::unique_ptr<CVarnixMVXDoc> trend(int records) {
        auto d = datagen::MakeTrendDocument(records);
        // Overwrites the generated times to give a known grid: five records run from kT0 to kT0 +
        // 40, and kT0 + 25 falls between records 2 and 3.
        for (int i = 0; i < records; ++i) d->Record(i)->TimeStamp = kT0 + 10 * i;
        return d;
    }
    // Opens the sheet on `d`; `work` drives it and gives the closing button.
    bool open(CVarnixMVXDoc& d, std::function<int(CPSheetSetDispTrend&)> work) {
        // The action has to be queued before the opener runs, since the backend hands it the
        // dialog while OpenDisplaySetting is still busy. If some other dialog turns up, the
        // expectation fails and the dialog is cancelled, so the test does not go on with a null
        // sheet.
        prompts.PushDialogAction([work](QDialog& q) {
            auto* s = dynamic_cast<CPSheetSetDispTrend*>(&q);
            EXPECT_NE(s, nullptr);
            return s ? work(*s) : IDCANCEL;
        });
        // The tests expect true after OK and false after Cancel, even when an Apply earlier in the
        // same session has already written to the document.
        return view::OpenDisplaySetting(d, app, sheets, ctx);
    }
    // The backend also records prompts other than message boxes, such as the colour chooser, so
    // these are filtered out. The texts keep their order and pile up over several open() calls
    // until ClearRecords.
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (const auto& r : prompts.Records())
            if (r.kind == plat::ui::PromptRecord::Kind::Box) out.push_back(r.text);
        return out;
    }

    CVarnixMVXApp app;
    plat::ui::ScriptedBackend prompts;
    ProgramDisplaySheets sheets;
    view::SettingOpenerContext ctx;
    int rebuilds = 0;
};

TEST_F(TrendSheet, PagesFollowTheRecordedTracesAndThePPRatio) {
    struct Case {
        const char* what;
        bool total, ana1, ana2, ratio1;
        std::vector<std::string> tabs;
    } cases[] = {
        {"bare sensor", false, false, false, false, {"X && Y axis", "Color", "Bar"}},
        {"T.P.", true, false, false, false, {"X && Y axis", "Total pressure", "Color", "Bar"}},
        {"PP-Ratio1 stands for analog ch1", true, false, false, true,
         {"X && Y axis", "Total pressure", "PP-Ratio1", "Color", "Bar"}},
        {"all three", true, true, true, false,
         {"X && Y axis", "Total pressure", "Analog ch1", "Analog ch2", "Color", "Bar"}},
    };
    for (const Case& c : cases) {
        auto d = trend(3);
        // Switch 0 is the total pressure trace, 1 is analog ch1 and 2 is analog ch2. In the
        // PP-Ratio1 case switch 1 stays off, so its page can come only from the recipe's Ratio1On.
        d->TrendExtraSwitch[0] = c.total;
        d->TrendExtraSwitch[1] = c.ana1;
        d->TrendExtraSwitch[2] = c.ana2;
        d->Recipe().setI32(doc::rcp::Ratio1On, c.ratio1);
        std::vector<std::string> tabs;
        std::string bar1, label1;
        EXPECT_TRUE(open(*d, [&](CPSheetSetDispTrend& s) {
            tabs = tabTitles(s);
            // Pages are expected to exist before they are first shown. Other tests lean on this
            // when they read or edit a page without making it active.
            for (int i = 0; i < s.GetPageCount(); ++i) EXPECT_TRUE(s.GetPage(i)->IsCreated()) << c.what << i;
            EXPECT_EQ(s.GetActiveIndex(), 0);
            // Bar items 0 to 19 are the channels, 20 is total pressure, 21 analog ch1 and 22
            // analog ch2. The name of item 21 is checked even when neither analog ch1 nor
            // PP-Ratio1 has a page.
            bar1 = s.Bar.GetDlgItemText(IDC_BAR_ITEM_FIRST + 21);
            label1 = s.Trend2.GetDlgItemText(IDC_ANALOG1_LABEL);
            if (c.ratio1) {
                // PP-Ratio1 has no slot of its own: its page sits in Extra[1], the place of analog
                // ch1, and so its values land in the analog ch1 fields checked after the sheet
                // closes.
                s.SetActivePage(s.Extra[1].get());
                setCheck(*s.Extra[1], IDC_EXTRA_SHOW, 1);
                type(*s.Extra[1], IDC_MAX_MANTISSA, 3);
                type(*s.Extra[1], IDC_MAX_EXPONENT, 3);
                type(*s.Extra[1], IDC_MIN_EXPONENT, -3);
            }
            return IDOK;
        })) << c.what;
        EXPECT_EQ(tabs, c.tabs) << c.what;
        EXPECT_EQ(bar1, c.ratio1 ? "PP-Ratio1" : "Analog ch1") << c.what;
        EXPECT_EQ(label1, c.ratio1 ? "PP-Ratio1" : "Analog ch1") << c.what;
        if (c.ratio1) {
            // Stored like the analog ch1 page's values.
            EXPECT_EQ(d->TrendExtraAlarmSwitch[1], 1);
            // The last index picks the trace: 0 is the main trend, and 2 is the one edited through
            // Extra[1].
            EXPECT_EQ(view::YMaxMantissa(*d, 0, 2), 3);
        }
        // Three tabs means the bare sensor case, with no extra trace recorded.
        if (tabs.size() == 3) {
            EXPECT_EQ(d->ExtraAlarmSwitchCount, 0) << c.what;
        }
    }
}

TEST_F(TrendSheet, MainAxisGoesToTheRowOfTheRecipesMode) {
    struct Case {
        // In mode 2 the row follows TrendYAxisUnit; in mode 6 it follows YAxisUnit. The two mode 6
        // cases give the units opposite values, 2 and 0 then 0 and 2, so reading the wrong one
        // would write the wrong row.
        int docMode, recipeMode, trendUnit, scanUnit, row;
    } cases[] = {{2, 2, 2, 0, 2}, {6, 6, 2, 0, 0}, {6, 6, 0, 2, 2}};
    for (const Case& c : cases) {
        auto d = trend(2);
        d->MeasurementMode = c.docMode;
        d->Recipe().setU8(doc::rcp::Mode, std::uint8_t(c.recipeMode));
        d->Recipe().setU8(doc::rcp::TrendYAxisUnit, std::uint8_t(c.trendUnit));
        d->Recipe().setU8(doc::rcp::YAxisUnit, std::uint8_t(c.scanUnit));
        // The three rows start out alike, at a maximum of 1E-2 and a minimum of 1E-5, so a changed
        // mantissa shows which row was written. Typing 7 keeps the maximum above the minimum
        // whichever row the page shows.
        for (int q = 0; q < 3; ++q) {
            view::YMaxMantissa(*d, q, 0) = 1;
            view::YMaxExponent(*d, q, 0) = -2;
            view::YMinExponent(*d, q, 0) = -5;
        }
        EXPECT_TRUE(open(*d, [&](CPSheetSetDispTrend& s) {
            type(s.Trend1, IDC_MAX_MANTISSA, 7);
            return IDOK;
        }));
        // Checks the other two rows as well, since a write to the right row alone is not enough if
        // it also spills over.
        for (int q = 0; q < 3; ++q)
            EXPECT_EQ(view::YMaxMantissa(*d, q, 0), q == c.row ? 7 : 1) << "mode " << c.docMode << " row " << q;
    }
}

TEST_F(TrendSheet, LeftEndByTimeOrLatest) {
    struct Case {
        const char* what;
        int records, current;
        std::int64_t picked;   // -1: tick "Latest"
        int record, bar;
    } cases[] = {
        {"before the first record", 5, 4, kT0 - 100, 0, 0},
        {"after the last record", 5, 0, kT0 + 1000, 4, 32767},
        {"between records 2 and 3", 5, 4, kT0 + 25, 2, 16383},
        {"Latest", 5, 1, -1, 4, 32767},
        {"Latest with one record", 1, 0, -1, 0, 32767},
        {"one record by time", 1, 0, kT0, 0, 0},
    };
    for (const Case& c : cases) {
        auto d = trend(c.records);
        // Where there are several records the start differs from the expected result, so a sheet
        // that leaves the position alone fails the case.
        view::TrendHistoryEnd(*d) = c.current;
        EXPECT_TRUE(open(*d, [&](CPSheetSetDispTrend& s) {
            if (c.picked < 0) {
                // Off and then on again, so the page gets a real change whichever way the box was
                // set at opening, and ends with "Latest" ticked.
                setCheck(s.Trend1, IDC_LATEST, 0);
                setCheck(s.Trend1, IDC_LATEST, 1);
            } else {
                // Both pickers get a range wide enough for the picked time, as some cases lie 100
                // s before the first record or far past the last one.
                for (int id : {IDC_LEFT_DATE, IDC_LEFT_TIME})
                    plat::ui::DtSetRange(s.Trend1, id, c.picked - 1000, c.picked + 1000);
                plat::ui::DtSetTime(s.Trend1, IDC_LEFT_DATE, c.picked);
                s.Trend1.Notify(IDC_LEFT_DATE, plat::ui::Notification::DateTimeChange);
                // Setting the date picker alone has to carry the time picker along and untick
                // "Latest".
                EXPECT_EQ(plat::ui::DtGetTime(s.Trend1, IDC_LEFT_TIME), c.picked) << c.what;
                EXPECT_EQ(s.Trend1.IsDlgButtonChecked(IDC_LATEST), 0) << c.what;
            }
            return IDOK;
        })) << c.what;
        EXPECT_EQ(view::TrendHistoryEnd(*d), c.record) << c.what;
        EXPECT_TRUE(ctx.HistoryBarSet) << c.what;
        // The bar runs from 0 to 32767 over the records: record 2 of 0 to 4 gives 2 * 32767 / 4 =
        // 16383, rounded down. A single record has no span to divide by, so it gives 0 by time and
        // 32767 for "Latest".
        EXPECT_EQ(ctx.HistoryBarPos, c.bar) << c.what;
    }
}

TEST_F(TrendSheet, UntouchedLeftEndAndNoRecordsKeepThePosition) {
    for (int records : {0, 5}) {
        auto d = trend(records);
        view::TrendHistoryEnd(*d) = records ? 1 : 0;
        ctx.HistoryBarSet = false;
        EXPECT_TRUE(open(*d, [&](CPSheetSetDispTrend& s) {
            // With no records there is no time to pick, so the date is greyed; ticking "Latest"
            // must then leave both the position and the bar alone.
            EXPECT_EQ(s.Trend1.IsDlgItemEnabled(IDC_LEFT_DATE), records != 0);
            setCheck(s.Trend1, IDC_LATEST, 1);
            if (records) setCheck(s.Trend1, IDC_LATEST, 0);   // unticked alone: still a change
            return IDOK;
        }));
        if (records) {
            // The picked time is record 1's: the last record not after it.
            EXPECT_EQ(view::TrendHistoryEnd(*d), 1);
            EXPECT_TRUE(ctx.HistoryBarSet);
            // Record 1 of 0 to 4: 32767 / 4 = 8191, rounded down.
            EXPECT_EQ(ctx.HistoryBarPos, 8191);
        } else {
            EXPECT_FALSE(ctx.HistoryBarSet);
            EXPECT_EQ(view::TrendHistoryEnd(*d), 0);
        }
    }
    auto d = trend(5);
    view::TrendHistoryEnd(*d) = 2;
    EXPECT_TRUE(open(*d, [&](CPSheetSetDispTrend& s) {
        type(s.Trend1, IDC_MAX_MANTISSA, 2);
        return IDOK;
    }));
    // The pass with five records left this flag true and nothing here resets it, so the check also
    // shows that opening the sheet clears it.
    EXPECT_FALSE(ctx.HistoryBarSet) << "an untouched left end moves nothing";
    EXPECT_EQ(view::TrendHistoryEnd(*d), 2);
}

TEST_F(TrendSheet, ColourObjectsRebuiltOnlyForAColourOrABoldLine) {
    struct Case {
        const char* what;
        std::function<void(CPSheetSetDispTrend&)> edit;
        int rebuilds;
    } cases[] = {
        {"show check only", [](CPSheetSetDispTrend& s) { setCheck(s.Trend2, kChannelShowIds[1], 0); }, 0},
        {"B check", [](CPSheetSetDispTrend& s) { setCheck(s.Trend2, kChannelBoldIds[0], 1); }, 1},
        {"SP check only", [](CPSheetSetDispTrend& s) { setCheck(s.Trend2, kChannelSPIds[0], 1); }, 0},
        {"a colour",
         [this](CPSheetSetDispTrend& s) {
             // The answer has to be queued before the double click, which opens the chooser at
             // once. Swatch 22 belongs to analog ch2, and its top left corner pixel already counts
             // as inside.
             plat::ui::ChooserResult pick;
             pick.ok = true;
             pick.colour = RGB(1, 2, 3);
             prompts.PushChooserAnswer(pick);
             const plat::ui::Rect r = TrendSwatchRect(22);
             s.Trend2.OnLButtonDblClk({r.left, r.top});
         },
         1},
    };
    for (const Case& c : cases) {
        auto d = trend(3);
        // The count is per case, but the app is shared: the bold line set by the "B check" case is
        // still set in the next one, which must not rebuild for a value that has not changed.
        rebuilds = 0;
        EXPECT_TRUE(open(*d, [&](CPSheetSetDispTrend& s) {
            s.SetActivePage(&s.Trend2);
            c.edit(s);
            return IDOK;
        })) << c.what;
        EXPECT_EQ(rebuilds, c.rebuilds) << c.what;
    }
    EXPECT_EQ(app.TrendChannelBold[0], 1);
    EXPECT_EQ(app.Analog2Color, RGB(1, 2, 3));
}

TEST_F(TrendSheet, ApplyClearsNothingForAMissingPageAndCancelKeepsIt) {
    auto d = trend(3);
    d->TrendExtraAlarmSwitch[1] = 1;   // no analog ch1 page: not recorded, no PP-Ratio
    // Starts at -1, a count that cannot occur, so an action that never ran is not taken for zero
    // rebuilds.
    int appliedRebuilds = -1;
    EXPECT_FALSE(open(*d, [&](CPSheetSetDispTrend& s) {
        setCheck(s.Trend2, kChannelBoldIds[2], 1);
        type(s.Trend1, IDC_MAX_MANTISSA, 4);
        EXPECT_TRUE(s.PressButton(PropertySheet::kApplyButton));
        // Read inside the dialog, so the count covers Apply alone and not the closing of the
        // sheet.
        appliedRebuilds = rebuilds;
        EXPECT_FALSE(s.IsApplyEnabled());
        // Typed after Apply and then cancelled, so the document has to keep 4 and not 5.
        type(s.Trend1, IDC_MAX_MANTISSA, 5);
        return IDCANCEL;
    }));
    EXPECT_EQ(appliedRebuilds, 1);
    EXPECT_EQ(d->TrendExtraAlarmSwitch[1], 1) << "Apply clears nothing";
    EXPECT_EQ(view::YMaxMantissa(*d, 1, 0), 4) << "Cancel keeps what Apply wrote";
    EXPECT_EQ(app.TrendChannelBold[2], 1);

    rebuilds = 0;
    EXPECT_TRUE(open(*d, [&](CPSheetSetDispTrend& s) {
        // Uses the next channel, because the first session already left channel 3 bold in the app
        // and ticking it again would change nothing.
        setCheck(s.Trend2, kChannelBoldIds[3], 1);
        EXPECT_TRUE(s.PressButton(PropertySheet::kApplyButton));
        EXPECT_EQ(d->TrendExtraAlarmSwitch[1], 1);
        return IDOK;
    }));
    // One rebuild comes from Apply and one from OK.
    EXPECT_EQ(rebuilds, 2) << "OK after Apply rebuilds again";
    EXPECT_EQ(d->TrendExtraAlarmSwitch[1], 0) << "OK clears analog ch1 without its page";
}

TEST_F(TrendSheet, AxisPageChecks) {
    struct Case {
        const char* what;
        int quantity, unit, gauge;
        int maxMant, maxExp, minMant, minExp;
        std::string message;   // empty: accepted
    } cases[] = {
        {"equal ends", 1, 1, 0, 1, -5, 1, -5, "Please enlarge the maximum value of the Y axis\n more than minimum value."},
        {"max above min", 1, 1, 0, 2, -5, 1, -5, ""},
        {"Torr upper limit", 1, 1, 0, 1, 1, 1, -5, "Please enter an integer between -15 and 0."},
        {"Torr lower limit", 1, 1, 0, 1, -3, 1, -16, "Please enter an integer between -15 and 0."},
        {"Pa", 1, 0, 0, 1, 3, 1, -5, "Please enter an integer between -14 and 2."},
        {"Pa gauge 2", 1, 0, 2, 1, 5, 1, -5, ""},
        {"Torr gauge 2", 1, 1, 2, 1, 4, 1, -5, "Please enter an integer between -15 and 3."},
        {"mbar gauge 2", 1, 2, 2, 1, 3, 1, -5, ""},
        {"concentration at its ends", 2, 0, 0, 1, 8, 1, -8, ""},
        {"concentration inside", 2, 1, 0, 1, 7, 1, -7, ""},
        {"concentration beyond", 2, 0, 2, 1, 9, 1, -8, "Please enter an integer between -8 and 8."},
        {"concentration below", 2, 1, 0, 1, 3, 1, -9, "Please enter an integer between -8 and 8."},
        {"ion current", 0, 1, 0, 1, 2, 1, -14, ""},
    };
    // Quantity 0 is ion current, 1 pressure and 2 concentration; unit 0 is Pa, 1 Torr and 2 mbar.
    // For pressure, gauge 2 raises the upper exponent limit: Torr goes from 0 to 3, and Pa from 2
    // to at least 5. Concentration keeps -8 to 8 whatever the unit or gauge.
    for (const Case& c : cases) {
        auto d = trend(3);
        d->Recipe().setU8(doc::rcp::TrendYAxisUnit, std::uint8_t(c.quantity));
        d->PressureUnit = c.unit;
        d->GaugeKind = c.gauge;
        // The records outlive a case, so without this a message from the case before would be
        // counted again.
        prompts.ClearRecords();
        bool applied = false;
        open(*d, [&](CPSheetSetDispTrend& s) {
            type(s.Trend1, IDC_MAX_MANTISSA, c.maxMant);
            type(s.Trend1, IDC_MAX_EXPONENT, c.maxExp);
            type(s.Trend1, IDC_MIN_MANTISSA, c.minMant);
            type(s.Trend1, IDC_MIN_EXPONENT, c.minExp);
            // The four entries pass through states that break the rules, yet one message at most
            // is expected, so the checks have to wait for Apply and not run on each edit.
            applied = s.PressButton(PropertySheet::kApplyButton);
            return IDCANCEL;
        });
        EXPECT_EQ(applied, c.message.empty()) << c.what;
        const auto texts = boxTexts();
        if (c.message.empty())
            EXPECT_TRUE(texts.empty()) << c.what << ": " << (texts.empty() ? "" : texts.front());
        else
            EXPECT_EQ(texts, std::vector<std::string>{c.message}) << c.what;
    }
}

TEST_F(TrendSheet, WidthIndexBeyondTheListIsKept) {
    for (int stored : {3, 13, 14, 17}) {
        auto d = trend(2);
        // The list has 14 entries, 0 to 13. An index of 14 or 17 selects nothing, shown as -1, and
        // OK must store it back and not replace it with -1 or the last entry.
        view::TimeSpanIndexRaw(*d) = stored;
        int sel = -2;
        EXPECT_TRUE(open(*d, [&](CPSheetSetDispTrend& s) {
            sel = s.Trend1.GetCurSel(IDC_WIDTH_COMBO);
            EXPECT_EQ(s.Trend1.GetCount(IDC_WIDTH_COMBO), 14);
            return IDOK;
        }));
        EXPECT_EQ(sel, stored < 14 ? stored : -1) << stored;
        EXPECT_EQ(view::TimeSpanIndex(*d), stored) << stored;
    }
    auto d = trend(2);
    EXPECT_TRUE(open(*d, [&](CPSheetSetDispTrend& s) {
        s.Trend1.SetCurSel(IDC_WIDTH_COMBO, 5);
        // Selecting by code sends nothing, so the change is announced by hand; the page is marked
        // modified on this notice.
        s.Trend1.Notify(IDC_WIDTH_COMBO, plat::ui::Notification::SelChange);
        EXPECT_TRUE(s.Trend1.IsModified());
        return IDOK;
    }));
    EXPECT_EQ(view::TimeSpanIndex(*d), 5);
}

// A bad Y entry is reported when the date changes, and neither the entry nor
// the pickers are put back.
TEST_F(TrendSheet, BadAxisEntryDuringADateChange) {
    auto d = trend(5);
    // Torr allows exponents from -15 to 0, so the 5 typed below is refused.
    d->PressureUnit = 1;
    view::TrendHistoryEnd(*d) = 4;
    EXPECT_FALSE(open(*d, [&](CPSheetSetDispTrend& s) {
        type(s.Trend1, IDC_MAX_EXPONENT, 5);
        plat::ui::DtSetTime(s.Trend1, IDC_LEFT_TIME, kT0 + 20);
        s.Trend1.Notify(IDC_LEFT_TIME, plat::ui::Notification::DateTimeChange);
        EXPECT_EQ(s.Trend1.GetDlgItemInt(IDC_MAX_EXPONENT), 5);
        // Only the time picker was set; the date picker still follows it, although the Y entry was
        // refused on the same notice.
        EXPECT_EQ(plat::ui::DtGetTime(s.Trend1, IDC_LEFT_DATE), kT0 + 20);
        EXPECT_EQ(plat::ui::DtGetTime(s.Trend1, IDC_LEFT_TIME), kT0 + 20);
        EXPECT_EQ(s.Trend1.IsDlgButtonChecked(IDC_LATEST), 0);
        return IDCANCEL;
    }));
    // One message in all: typing the bad exponent reports nothing, the date change reports it, and
    // Cancel does not check again.
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Please enter an integer between -15 and 0."});
}

TEST_F(TrendSheet, ChannelRowsAndSwatches) {
    auto d = trend(3);
    auto r = d->Recipe();
    // Channels 1..4 on (datagen); channel 5 on but hidden; warning active,
    // only channel 3's Warning(Hi) enabled.
    r.setI32(doc::rcp::ChannelOn + 4 * 4, 1);
    d->ChannelDisplayValue[4] = 0;
    d->ChannelMarks[4] = 1;
    d->ChannelMarks[9] = 1;   // a disabled channel's stored flags
    app.TrendChannelBold[9] = 1;
    r.setI32(doc::rcp::PressureWarningActive, 1);
    // Each channel has a block of 16 bytes holding four 4 byte enables, so channel index 2 and
    // enable index 2 give the offset 32 + 8 = 40.
    r.setI32(doc::rcp::SingleEnables + 16 * 2 + 4 * 2, 1);
    EXPECT_TRUE(open(*d, [&](CPSheetSetDispTrend& s) {
        auto& p = s.Trend2;
        struct Row {
            int i;
            bool show, label, bold, sp;
        } rows[] = {{0, true, true, true, false},
                    {2, true, true, true, true},
                    {4, true, false, false, false},
                    {9, false, false, false, false}};
        // SP needs more than a shown channel: channel 1 is shown but has no warning enabled, so
        // its SP is grey, while channel 3 has one. A channel that is on but hidden can still be
        // switched to show; one that is off offers nothing.
        for (const Row& w : rows) {
            EXPECT_EQ(p.IsDlgItemEnabled(kChannelShowIds[w.i]), w.show) << w.i;
            EXPECT_EQ(p.IsDlgItemEnabled(kChannelMassIds[w.i]), w.label) << w.i;
            EXPECT_EQ(p.IsDlgItemEnabled(kChannelBoldIds[w.i]), w.bold) << w.i;
            EXPECT_EQ(p.IsDlgItemEnabled(kChannelSPIds[w.i]), w.sp) << w.i;
        }
        EXPECT_EQ(p.GetDlgItemText(kChannelMassIds[2]), "28");
        // Unchecking channel 3 greys its row at once; its B and SP stay.
        setCheck(p, kChannelSPIds[2], 1);
        setCheck(p, kChannelBoldIds[2], 1);
        setCheck(p, kChannelShowIds[2], 0);
        EXPECT_FALSE(p.IsDlgItemEnabled(kChannelBoldIds[2]));
        EXPECT_FALSE(p.IsDlgItemEnabled(kChannelSPIds[2]));
        EXPECT_FALSE(p.IsDlgItemEnabled(kChannelMassIds[2]));
        // Swatch edges: right and bottom edge pixels open the chooser, one beyond not.
        struct Hit {
            plat::ui::Point p;
            bool opens;
        } hits[] = {{{110, 14}, true},  {{111, 14}, false}, {{256, 43}, true}, {{257, 43}, false},
                    {{402, 161}, true}, {{403, 161}, false}, {{80, 31}, true}, {{80, 32}, false},
                    {{372, 178}, true}, {{372, 179}, false}};
        for (const Hit& h : hits) {
            const std::size_t before = prompts.Records().size();
            // An answer is queued only where a chooser should open. One queued for a miss would
            // stay behind and be used up by a later hit.
            if (h.opens) prompts.PushChooserAnswer({});
            p.OnLButtonDblClk(h.p);
            EXPECT_EQ(prompts.Records().size() > before, h.opens) << h.p.x << "," << h.p.y;
        }
        // Print width 0..10.
        p.SetDlgItemInt(IDC_PRINT_WIDTH, 11);
        EXPECT_FALSE(s.PressButton(PropertySheet::kApplyButton));
        p.SetDlgItemInt(IDC_PRINT_WIDTH, 10);
        return IDOK;
    }));
    EXPECT_EQ(d->ChannelDisplayValue[2], 0);
    EXPECT_EQ(d->ChannelMarks[2], 1) << "an unchecked channel keeps its SP";
    EXPECT_EQ(app.TrendChannelBold[2], 1) << "and its B";
    EXPECT_EQ(d->ChannelMarks[9], 1) << "a disabled channel's flags are stored again";
    EXPECT_EQ(app.TrendChannelBold[9], 1);
    EXPECT_EQ(app.PrintLineWidth, 10);
    bool rangeMessage = false;
    for (const auto& t : boxTexts()) rangeMessage = rangeMessage || t.find("0 and 10") != std::string::npos;
    EXPECT_TRUE(rangeMessage);
}

TEST_F(TrendSheet, BarPage) {
    auto d = trend(3);
    d->TrendExtraSwitch[1] = 1;
    d->TrendExtraAlarmSwitch[1] = 1;
    for (int i = 0; i < 23; ++i) view::BarShown(*d, i) = 1;
    view::TwoGraphs(*d) = 1;
    // The stored width is the radio's index plus 2: 4 selects radio 2 here, and radio 0 stores 2
    // at the end.
    d->ScanViewValue = 4;
    EXPECT_TRUE(open(*d, [&](CPSheetSetDispTrend& s) {
        auto& b = s.Bar;
        s.SetActivePage(&b);
        EXPECT_EQ(b.GetCheckedRadioButton(kBarWidthRadios[0], kBarWidthRadios[3]), kBarWidthRadios[2]);
        EXPECT_TRUE(b.IsDlgItemEnabled(IDC_BAR_ITEM_FIRST + 0));
        EXPECT_FALSE(b.IsDlgItemEnabled(IDC_BAR_ITEM_FIRST + 5)) << "channel 6 is not shown";
        EXPECT_TRUE(b.IsDlgItemEnabled(IDC_BAR_ITEM_FIRST + 20));
        EXPECT_TRUE(b.IsDlgItemEnabled(IDC_BAR_ITEM_FIRST + 21));
        EXPECT_FALSE(b.IsDlgItemEnabled(IDC_BAR_ITEM_FIRST + 22)) << "analog ch2 not recorded";
        // "Show" off greys everything and keeps the values.
        setCheck(b, IDC_BAR_SHOW, 0);
        for (int id : {kBarWidthRadios[0], IDC_BAR_PRESSURE_WARNING, IDC_BAR_ITEM_FIRST, IDC_BAR_ITEM_FIRST + 20})
            EXPECT_FALSE(b.IsDlgItemEnabled(id)) << id;
        EXPECT_EQ(b.IsDlgButtonChecked(IDC_BAR_ITEM_FIRST), 1);
        setCheck(b, IDC_BAR_SHOW, 1);
        // A check made on the page survives an expose and a tab change.
        setCheck(b, IDC_BAR_ITEM_FIRST + 1, 0);
        // If the page filled its boxes from the document again on a repaint or on activation, the
        // box just cleared would come back ticked.
        b.repaint();
        s.SetActivePage(&s.Trend2);
        // Channel 1 hidden: its item greys but keeps its value.
        setCheck(s.Trend2, kChannelShowIds[0], 0);
        // T.P. "Show" off: "Total pres." is cleared.
        s.SetActivePage(s.Extra[0].get());
        // Unlike a hidden channel, whose bar item is merely greyed, switching off total pressure
        // also clears its item, and OK stores that 0.
        setCheck(*s.Extra[0], IDC_EXTRA_SHOW, 0);
        s.SetActivePage(&b);
        EXPECT_EQ(b.IsDlgButtonChecked(IDC_BAR_ITEM_FIRST + 1), 0);
        EXPECT_FALSE(b.IsDlgItemEnabled(IDC_BAR_ITEM_FIRST));
        EXPECT_EQ(b.IsDlgButtonChecked(IDC_BAR_ITEM_FIRST), 1);
        EXPECT_EQ(b.IsDlgButtonChecked(IDC_BAR_ITEM_FIRST + 20), 0);
        EXPECT_FALSE(b.IsDlgItemEnabled(IDC_BAR_ITEM_FIRST + 20));
        b.CheckRadioButton(kBarWidthRadios[0], kBarWidthRadios[3], kBarWidthRadios[0]);
        return IDOK;
    }));
    EXPECT_EQ(view::BarShown(*d, 0), 1);
    EXPECT_EQ(view::BarShown(*d, 1), 0);
    EXPECT_EQ(view::BarShown(*d, 20), 0);
    EXPECT_EQ(view::BarShown(*d, 22), 1) << "an item of a trace never possible is kept";
    EXPECT_EQ(d->ScanViewValue, 2) << "radio 0 stores 2";
}

}  // namespace
