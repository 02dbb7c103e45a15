// Display-setting sheet openers: what each sheet is filled with, what OK
// writes back, and that Cancel writes nothing.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "view/display_commands.h"
#include "view/setting_openers.h"
#include "view/view_state.h"
#include "view_test_support.h"

using namespace view;

namespace {

// Sheets that record which one ran and what it was filled with, let the test
// edit the pages, and end with OK or Cancel as told.
class RecordingSheets : public DisplaySettingSheets {
public:
    std::vector<std::string> runs;
    bool ok = true;
    // The four members from here on keep the pages as they were filled, before the test's edit.
    // They hold the last run of their sheet, so a test can still read them after a loop over
    // modes.
    ScanSheetPages scan;
    TrendSheetPages trend;
    AnalogSheetPages analog;
    CalibrationSheetPages calibration;
    // Run on the live pages after they are copied, so an edit is what OK writes back and does not
    // show in the copy above.
    std::function<void(ScanSheetPages&)> editScan;
    std::function<void(TrendSheetPages&)> editTrend;
    std::function<void(AnalogSheetPages&)> editAnalog;
    std::function<void(CalibrationSheetPages&)> editCalibration;

    // Apply pressed this many times before the sheet ends (each after the edit).
    int applies = 0;
    std::vector<bool> applyResults;

    bool RunScanSheet(ScanSheetPages& p, const SheetBinding& b) override { return run("scan", p, scan, editScan, b); }
    bool RunTrendSheet(TrendSheetPages& p, const SheetBinding& b) override {
        return run("trend", p, trend, editTrend, b);
    }
    bool RunAnalogSheet(AnalogSheetPages& p, const SheetBinding& b) override {
        return run("analog", p, analog, editAnalog, b);
    }
    bool RunCalibrationSheet(CalibrationSheetPages& p, const SheetBinding& b) override {
        return run("calibration", p, calibration, editCalibration, b);
    }

private:
    // Order matters: the pages are copied before the edit, else the test would see its own changes
    // instead of the fill, and Apply comes after it, so that it has something to store. The result
    // is ok, whatever Apply returned.
    template <class P>
    bool run(const char* name, P& p, P& copy, const std::function<void(P&)>& edit, const SheetBinding& b) {
        runs.push_back(name);
        copy = p;
        // Calling an empty std::function throws, so this check lets a test leave its edit unset.
        if (edit) edit(p);
        applyResults.clear();
        for (int i = 0; i < applies; ++i) applyResults.push_back(b.Apply && b.Apply());
        return ok;
    }
};

// Joins the recording sheets and the opener's context with the view fixture's document. Tests that
// loop call SetUp again for a newly prepared document; the edits, the ok flag and the rebuild
// count are not reset by it and carry over from one row to the next.
struct SettingOpeners : viewtest::ViewFixture {
    RecordingSheets sheets;
    SettingOpenerContext c;
    int rebuilds = 0;

    void SetUp() override {
        ViewFixture::SetUp();
        c.RecreateColorObjects = [this] { ++rebuilds; };
        // A fixed clock, later than the stamps ScanRecords gives, lets a test compare picker times
        // exactly.
        c.Now = 1800000000;
    }
    bool Open() { return OpenDisplaySetting(*doc, theApp(), sheets, c); }
    // Scan of m/z first..last with `n` records one second apart; each record
    // holds the points and the recorded extra values (100 + k).
    void ScanRecords(int first, int last, int n, std::vector<int> extras = {}) {
        MakeScan(first, last);
        for (int k : extras) doc->ScanExtraSwitch[k] = 1;
        // Recorded extras follow the scan points in one value array: m/z 2 to 10 with three extras
        // makes 9 + 3 = 12 values.
        const int values = doc->ScanPointCount + int(extras.size());
        for (int i = 0; i < n; ++i) {
            // A failed ASSERT returns from this helper only; the calling test goes on with the
            // records made so far.
            ASSERT_TRUE(doc->AllocateRecord(i, values));
            CMVXData* r = doc->Record(i);
            for (int v = 0; v < values; ++v) r->Values()[v] = float(v + 1);
            // Records lie 10 s apart: record 3 is at 1700000030, which leaves times between two
            // records to pick.
            r->TimeStamp = 1700000000 + 10 * i;
            doc->RecordCount = i + 1;
        }
    }
};

TEST_F(SettingOpeners, ModeChoosesTheSheet) {
    // Modes 2 and 6 share the trend sheet; mode 5 has none, and then no run is recorded.
    struct Row {
        int mode;
        const char* sheet;
    } rows[] = {{1, "scan"}, {2, "trend"}, {3, "analog"}, {4, "calibration"}, {5, ""}, {6, "trend"}};
    for (const Row& r : rows) {
        sheets.runs.clear();
        doc->MeasurementMode = r.mode;
        Open();
        EXPECT_EQ(sheets.runs.empty() ? "" : sheets.runs[0], std::string(r.sheet)) << r.mode;
        EXPECT_LE(sheets.runs.size(), 1u);
    }
    EXPECT_EQ(sheets.trend.Caption, "Trend display setting");
    EXPECT_EQ(sheets.scan.Caption, "Scan display setting");
}

TEST_F(SettingOpeners, ScanPageSetsAndExtraAxisCount) {
    // A page is added for a recorded extra, and the new count is that of pages both added and
    // shown. In the third row three are added and 1 and 2 shown, giving 2; in the first the
    // operator's Show flags count for nothing since no page is added.
    struct Row {
        std::vector<int> recorded;
        std::vector<int> shownAfter;  // Show set on these pages by the operator
        bool added[3];
        int count;
    } rows[] = {
        {{}, {0, 1, 2}, {false, false, false}, 0},
        {{0}, {0}, {true, false, false}, 1},
        {{0, 1, 2}, {1, 2}, {true, true, true}, 2},
        {{2}, {}, {false, false, true}, 0},
    };
    for (const Row& r : rows) {
        SetUp();
        ScanRecords(2, 10, 1, r.recorded);
        // A wrong start value: the count is worked out anew on OK, not adjusted.
        doc->ExtraAlarmSwitchCount = 3;
        sheets.editScan = [&](ScanSheetPages& p) {
            for (int k : r.shownAfter) p.Extra[std::size_t(k)].Show = 1;
        };
        ASSERT_TRUE(Open());
        for (int k = 0; k < 3; ++k) EXPECT_EQ(sheets.scan.Extra[std::size_t(k)].Added, r.added[k]) << k;
        EXPECT_EQ(doc->ExtraAlarmSwitchCount, r.count);
        for (int k = 0; k < 3; ++k) {
            if (r.added[k]) continue;
            EXPECT_EQ(doc->ScanExtraAlarmSwitch[k], 0) << "a page not shown writes nothing";
        }
    }
}

TEST_F(SettingOpeners, CancelChangesNothing) {
    CVarnixMVXApp& app = theApp();
    for (int mode : {1, 2, 3, 4, 6}) {
        SetUp();
        if (mode == 1) ScanRecords(2, 20, 5, {0, 1});
        else {
            MakeTrend({18, 28});
            for (int i = 0; i < 5; ++i) AddTrendRecord(i, {1e-9f, 2e-9f});
        }
        doc->MeasurementMode = mode;
        doc->TrendExtraSwitch[0] = 1;
        // Of five records neither 2 nor 3 is the first or the newest, so a picked or latest record
        // written on Cancel would show.
        ScanHistoryRecord(*doc) = 2;
        TrendHistoryEnd(*doc) = 3;
        const doc::YAxisRanges ranges = doc->YRanges;
        const COLORREF bar = app.BarColor, grid = app.GridColor, ch1 = app.TrendChannelColor[0];
        const int width = app.PrintLineWidth, x0 = doc->ScanGraphXStart, a0 = doc->AnalogGraphXStart;
        const int span = TimeSpanIndex(*doc), twoGraphs = TwoGraphs(*doc);
        // Sets ColorPicked as well, as named colours are not stored without it and the check would
        // prove nothing.
        auto pick = [](ColorPageValues& col) {
            for (auto& v : col.Colors) v = 0x123456;
            col.ColorPicked = true;
        };
        // In order: maximum mantissa and exponent, minimum mantissa and exponent, scale radio,
        // where 1 is linear.
        auto axis = [](YAxisPageValues& a) { a = {9, 3, 9, -20, 1}; };
        sheets.ok = false;
        sheets.editScan = [&](ScanSheetPages& p) {
            axis(p.Axis);
            p.XFrom = 50;
            pick(p.Color);
            p.History.Latest = 0;
            p.History.PickedTime = 0;
            p.Trend.TwoGraphs = 1;
            for (auto& e : p.Extra) e.Show = 1;
        };
        sheets.editTrend = [&](TrendSheetPages& p) {
            axis(p.Axis.Axis);
            p.Axis.TimeSpanIndex = 9;
            p.Axis.History = {0, 5, 0, 0, 0, true};
            pick(p.Color.Other);
            p.Color.ChannelColor.fill(0x654321);
            p.Color.PrintLineWidth = 9;
            p.Bar.Show = 1;
        };
        sheets.editAnalog = [&](AnalogSheetPages& p) {
            axis(p.Axis);
            p.MassFrom = 30;
            pick(p.Color);
        };
        sheets.editCalibration = [&](CalibrationSheetPages& p) {
            axis(p.Axis);
            pick(p.Color);
        };
        EXPECT_FALSE(Open());
        EXPECT_EQ(std::memcmp(&ranges, &doc->YRanges, sizeof ranges), 0) << mode;
        EXPECT_EQ(app.BarColor, bar);
        EXPECT_EQ(app.GridColor, grid);
        EXPECT_EQ(app.TrendChannelColor[0], ch1);
        EXPECT_EQ(app.PrintLineWidth, width);
        EXPECT_EQ(doc->ScanGraphXStart, x0);
        EXPECT_EQ(doc->AnalogGraphXStart, a0);
        EXPECT_EQ(ScanHistoryRecord(*doc), 2);
        EXPECT_EQ(TrendHistoryEnd(*doc), 3);
        EXPECT_EQ(TimeSpanIndex(*doc), span);
        EXPECT_EQ(TwoGraphs(*doc), twoGraphs);
        EXPECT_EQ(rebuilds, 0);
        EXPECT_FALSE(c.HistoryBarSet);
    }
}

TEST_F(SettingOpeners, LatestOnAnEmptyDocumentKeepsTheHistory) {
    MakeScan(2, 20);
    // With no records 7 points at nothing, yet it is left alone: Latest has no newest record to
    // move to, and the bar is not set either.
    ScanHistoryRecord(*doc) = 7;
    sheets.editScan = [](ScanSheetPages& p) { p.History.Latest = 1; };
    ASSERT_TRUE(Open());
    EXPECT_EQ(sheets.scan.History.RecordCount, 0);
    EXPECT_EQ(sheets.scan.History.PickedTime, c.Now) << "pickers show the current time";
    EXPECT_EQ(sheets.scan.History.FirstTime, c.Now);
    EXPECT_EQ(ScanHistoryRecord(*doc), 7);
    EXPECT_FALSE(c.HistoryBarSet);
}

TEST_F(SettingOpeners, PickedTimeSelectsARecord) {
    // Records at 1700000000 + 10 i, i = 0..9.
    struct Row {
        int latest;
        std::int64_t picked;
        int record, bar;
    } rows[] = {
        {0, 1600000000, 0, 0},           // before the first record
        {0, 1700000000, 0, 0},
        {0, 1700000035, 3, 10922},       // between records: the one before
        {0, 1700000040, 4, 14563},
        {0, 1900000000, 9, 32767},       // after the newest
        {1, 1600000000, 9, 32767},       // "Latest" wins
    };
    for (const Row& r : rows) {
        SetUp();
        ScanRecords(2, 20, 10);
        sheets.editScan = [&](ScanSheetPages& p) {
            p.History.Latest = r.latest;
            p.History.PickedTime = r.picked;
        };
        ASSERT_TRUE(Open());
        EXPECT_EQ(ScanHistoryRecord(*doc), r.record) << r.picked;
        EXPECT_TRUE(c.HistoryBarSet);
        // The bar position is record * 32767 / (count - 1), cut to a whole number: record 3 of 10
        // gives 98301 / 9 = 10922.
        EXPECT_EQ(c.HistoryBarPos, r.bar) << r.picked;
    }
    // One record makes the divisor 0 and an empty document makes it -1; both give position 0.
    EXPECT_EQ(HistoryBarPosition(0, 1), 0);
    EXPECT_EQ(HistoryBarPosition(5, 0), 0);
}

// "Latest" follows the newest record also when there is only one: the bar
// goes to its end (32767), not to the first record's position 0.
TEST_F(SettingOpeners, LatestFollowsTheNewestRecordWithOneRecord) {
    for (int records : {1, 2, 5}) {
        SetUp();
        ScanRecords(2, 20, records);
        sheets.editScan = [](ScanSheetPages& p) { p.History.Latest = 1; };
        ASSERT_TRUE(Open());
        EXPECT_EQ(ScanHistoryRecord(*doc), records - 1);
        EXPECT_EQ(c.HistoryBarPos, kHistoryEnd) << records;
    }
    // A time picked on one record selects it and puts the bar at 0.
    SetUp();
    // The picked stamp is later than the only record, so record 0 is chosen either way; a picked
    // time gives 0 where Latest gives the end.
    ScanRecords(2, 20, 1);
    sheets.editScan = [](ScanSheetPages& p) {
        p.History.Latest = 0;
        p.History.PickedTime = 1900000000;
    };
    ASSERT_TRUE(Open());
    EXPECT_EQ(c.HistoryBarPos, 0);
    // The Trend sheet's "Latest" alike.
    SetUp();
    MakeTrend({18});
    AddTrendRecord(0, {1e-9f});
    sheets.editTrend = [](TrendSheetPages& p) {
        p.Axis.History.Latest = 1;
        // The trend sheet's history page is ignored unless Changed is set; the scan edits above
        // need no such flag.
        p.Axis.History.Changed = true;
    };
    ASSERT_TRUE(Open());
    EXPECT_EQ(c.HistoryBarPos, kHistoryEnd);
    EXPECT_EQ(PickedHistoryBarPosition(false, 2, 5), 16383);
    EXPECT_EQ(PickedHistoryBarPosition(false, 0, 1), 0);
}

// A radio group left with nothing checked (a stored width or sub data out
// of range) hands -1 back: the stored value stays.
TEST_F(SettingOpeners, UncheckedRadioGroupKeepsTheStoredValue) {
    ScanRecords(5, 40, 1, {0});
    // Entry 301's TraceId is where the extra trace choice is stored; 7 and the ratio 9 below lie
    // outside what the radios offer.
    doc->TraceTable[301].TraceId = 7;
    ScanTwoGraphRatio(*doc) = 9;
    sheets.editScan = [](ScanSheetPages& p) {
        p.Trend.TwoGraphs = 1;
        p.Trend.RatioIndex = -1;
        p.Trend.AuxTrace = -1;
    };
    ASSERT_TRUE(Open());
    EXPECT_EQ(TwoGraphs(*doc), 1);
    EXPECT_EQ(ScanTwoGraphRatio(*doc), 9);
    EXPECT_EQ(doc->TraceTable[301].TraceId, 7);
    // A checked radio writes as before.
    sheets.editScan = [](ScanSheetPages& p) {
        p.Trend.TwoGraphs = 1;
        // Radio indexes start at 0 and stored scan ratios at 1, so index 3 is stored as 4.
        p.Trend.RatioIndex = 3;
        p.Trend.AuxTrace = 1;
    };
    ASSERT_TRUE(Open());
    EXPECT_EQ(ScanTwoGraphRatio(*doc), 4);
    EXPECT_EQ(AuxTrace(*doc), 1);
}

// Several records with one time stamp: the last of them is picked.
TEST_F(SettingOpeners, EqualStampsPickTheLastOfThem) {
    ScanRecords(2, 20, 6);
    const std::int64_t stamps[6] = {100, 200, 200, 200, 300, 400};
    for (int i = 0; i < 6; ++i) doc->Record(i)->TimeStamp = stamps[i];
    struct Row {
        std::int64_t t;
        int record;
    } rows[] = {{50, 0}, {100, 0}, {199, 0}, {200, 3}, {250, 3}, {400, 5}, {999, 5}};
    // The pick is the record before the first later stamp: for 250 that is 300 at index 4, so 3.
    // Before the first stamp it stays at 0, and past the newest it is the last record.
    for (const Row& r : rows) EXPECT_EQ(RecordAtOrBefore(*doc, r.t), r.record) << r.t;
}

// Stamps that go back (a clock set back while measuring): the scan from the
// first record stops at the first later stamp.
TEST_F(SettingOpeners, StampsThatGoBackPickTheRecordBeforeTheFirstLaterOne) {
    ScanRecords(2, 20, 6);
    // For 22 the first later stamp is 30 at index 2, which gives 1, although records 3 and 4 are
    // earlier in time too. For 30 no stamp is later, so the last record wins. A binary search
    // would not do here, as it needs sorted stamps.
    const std::int64_t stamps[6] = {10, 20, 30, 5, 15, 25};
    for (int i = 0; i < 6; ++i) doc->Record(i)->TimeStamp = stamps[i];
    struct Row {
        std::int64_t t;
        int record;
    } rows[] = {{4, 0}, {10, 0}, {22, 1}, {29, 1}, {30, 5}, {99, 5}};
    for (const Row& r : rows) EXPECT_EQ(RecordAtOrBefore(*doc, r.t), r.record) << r.t;
}

TEST_F(SettingOpeners, ScanHistoryFill) {
    ScanRecords(2, 20, 10);
    ScanHistoryRecord(*doc) = 4;
    // Cancel keeps the sheet from writing its fill back, so the stored values set below stay in
    // place between the calls.
    sheets.ok = false;
    Open();
    EXPECT_EQ(sheets.scan.History.Latest, 0);
    EXPECT_EQ(sheets.scan.History.RecordCount, 10);
    EXPECT_EQ(sheets.scan.History.FirstTime, 1700000000);
    EXPECT_EQ(sheets.scan.History.NewestTime, 1700000090);
    EXPECT_EQ(sheets.scan.History.PickedTime, 1700000040);
    // Latest is ticked only when the stored record is the newest, here 9 of 10.
    ScanHistoryRecord(*doc) = 9;
    Open();
    EXPECT_EQ(sheets.scan.History.Latest, 1);
    // Values a damaged file may hold.
    ScanHistoryRecord(*doc) = INT_MAX;
    // The radio index is this value less one, which would overflow for INT_MIN, so the range has
    // to be checked before the subtraction.
    ScanTwoGraphRatio(*doc) = INT_MIN;
    Open();
    EXPECT_EQ(sheets.scan.History.Latest, 0);
    EXPECT_EQ(sheets.scan.History.PickedTime, 1700000090);
    EXPECT_EQ(sheets.scan.Trend.RatioIndex, -1);   // no width checked
}

TEST_F(SettingOpeners, TrendHistoryOnlyWhenChanged) {
    MakeTrend({18});
    for (int i = 0; i < 10; ++i) AddTrendRecord(i, {1e-9f});
    TrendHistoryEnd(*doc) = 4;
    // False comes first: true moves the history to record 9, and the expected pick time belongs to
    // record 4.
    for (bool changed : {false, true}) {
        c.HistoryBarSet = false;
        sheets.editTrend = [&](TrendSheetPages& p) {
            p.Axis.History.Latest = 1;
            p.Axis.History.Changed = changed;
        };
        ASSERT_TRUE(Open());
        EXPECT_EQ(sheets.trend.Axis.History.PickedTime, 1700000004);
        EXPECT_EQ(TrendHistoryEnd(*doc), changed ? 9 : 4);
        EXPECT_EQ(c.HistoryBarSet, changed);
    }
}

TEST_F(SettingOpeners, TrendRatioPagesAndStoredSettings) {
    MakeTrend({18, 28});
    auto r = doc->Recipe();
    r.setI32(doc::rcp::Ratio1On, 1);
    doc->TrendExtraAlarmSwitch[1] = 0;
    doc->TrendExtraAlarmSwitch[2] = 1;   // analog 2 neither recorded nor a ratio
    sheets.editTrend = [](TrendSheetPages& p) {
        // Extra page 1 writes to axis 2; axis 0 is the main axis.
        p.Extra[1].Show = 1;
        p.Extra[1].Axis = {5, -6, 2, -9, 1};
    };
    ASSERT_TRUE(Open());
    EXPECT_FALSE(sheets.trend.Extra[0].Added);
    EXPECT_TRUE(sheets.trend.Extra[1].Added);
    EXPECT_EQ(sheets.trend.Extra[1].Title, "PP-Ratio1");
    EXPECT_FALSE(sheets.trend.Extra[2].Added);
    EXPECT_EQ(doc->TrendExtraAlarmSwitch[1], 1);
    EXPECT_EQ(YMaxMantissa(*doc, 0, 2), 5);
    EXPECT_EQ(YMinExponent(*doc, 0, 2), -9);
    EXPECT_EQ(AxisLog(*doc, 2), 0);
    // Only page 1 is added and shown. The flag left set for analog 2 has no page and is not
    // counted.
    EXPECT_EQ(doc->ExtraAlarmSwitchCount, 1);
    EXPECT_EQ(doc->TrendExtraAlarmSwitch[2], 1) << "an analog ch2 page not shown writes nothing";

    // Without the ratio and without analog ch1 the page is gone and its flag cleared.
    r.setI32(doc::rcp::Ratio1On, 0);
    sheets.editTrend = nullptr;
    ASSERT_TRUE(Open());
    EXPECT_FALSE(sheets.trend.Extra[1].Added);
    EXPECT_EQ(doc->TrendExtraAlarmSwitch[1], 0);

    doc->TrendExtraSwitch[1] = 1;
    ASSERT_TRUE(Open());
    EXPECT_EQ(sheets.trend.Extra[1].Title, "Analog ch1");
}

TEST_F(SettingOpeners, TrendColorAndBarPages) {
    MakeTrend({18, 28, 44});
    auto r = doc->Recipe();
    r.setI32(doc::rcp::PressureWarningActive, 1);
    // Enables lie 16 apart per channel, and 8 within that step is level 2. Together with the
    // active pressure warning this makes SP usable on ch2 and not on ch1.
    r.setI32(doc::rcp::SingleEnables + 16 * 1 + 8, 1);   // ch2 level 2
    doc->ChannelMarks[1] = 1;
    CVarnixMVXApp& app = theApp();
    app.TrendChannelBold[2] = 1;
    view::BarShown(*doc, 21) = 1;
    // The trend ratio's radio index is the stored value less 2, against less 1 on the scan sheet:
    // 4 fills in as 2, and index 3 is stored as 5.
    doc->ScanViewValue = 4;
    sheets.editTrend = [](TrendSheetPages& p) {
        p.Color.ChannelColor[0] = 0x0000AA;
        p.Color.Bold[0] = 1;
        p.Color.PrintLineWidth = 7;
        p.Color.Other.Colors[4] = 0x00BB00;   // grid
        p.Color.Other.ColorPicked = true;
        p.Color.Other.CustomColors[3] = 0x0C0C0C;
        p.Bar.RatioIndex = 3;
        p.Bar.Show = 1;
        p.Bar.BarShown[22] = 1;
    };
    ASSERT_TRUE(Open());
    // This is the copy from before the edit, so it shows the fill; the changes made by editTrend
    // are read from app and doc below.
    const TrendColorPageValues& col = sheets.trend.Color;
    EXPECT_EQ(col.MassLabel[1], "28");
    EXPECT_EQ(col.RowEnabled[2], 1);
    EXPECT_EQ(col.RowEnabled[3], 0);
    EXPECT_EQ(col.SPUsable[0], 0);
    EXPECT_EQ(col.SPUsable[1], 1);
    EXPECT_EQ(col.SP[1], 1);
    EXPECT_EQ(col.Bold[2], 1);
    EXPECT_EQ(sheets.trend.Bar.RatioIndex, 2);
    EXPECT_EQ(sheets.trend.Bar.BarShown[21], 1);
    EXPECT_EQ(app.TrendChannelColor[0], 0x0000AAu);
    EXPECT_EQ(app.TrendChannelBold[0], 1);
    EXPECT_EQ(app.PrintLineWidth, 7);
    EXPECT_EQ(app.GridColor, 0x00BB00u);
    EXPECT_EQ(app.CustomColors[3], 0x0C0C0Cu);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(TrendTwoGraphRatio(*doc), 5);
    EXPECT_EQ(TwoGraphs(*doc), 1);
    EXPECT_EQ(view::BarShown(*doc, 22), 1);
}

TEST_F(SettingOpeners, ScanColoursOnlyWhenPicked) {
    CVarnixMVXApp& app = theApp();
    for (bool picked : {false, true}) {
        SetUp();
        ScanRecords(2, 20, 1);
        const COLORREF mark = app.MarkColor, custom = app.CustomColors[0];
        sheets.editScan = [&](ScanSheetPages& p) {
            // Flipping the bits gives a colour sure to differ from the stored one.
            p.Color.Colors[7] = mark ^ 0xFFFFFF;
            p.Color.CustomColors[0] = custom ^ 0xFFFFFF;
            p.Color.ColorPicked = picked;
        };
        ASSERT_TRUE(Open());
        EXPECT_EQ(sheets.scan.Color.Colors.size(), 8u);
        EXPECT_EQ(app.MarkColor, picked ? mark ^ 0xFFFFFF : mark);
        EXPECT_EQ(app.CustomColors[0], custom) << "the Scan colour page stores its own custom colours";
        EXPECT_EQ(rebuilds, picked ? 1 : 0);
        app.MarkColor = mark;
    }
}

TEST_F(SettingOpeners, AnalogAndCalibrationColoursAndCustomRow) {
    CVarnixMVXApp& app = theApp();
    for (int mode : {3, 4}) {
        SetUp();
        doc->MeasurementMode = mode;
        const COLORREF grid = app.GridColor;
        auto edit = [&](ColorPageValues& col) {
            col.CustomColors[5] = 0x050505;
            // The colours change but ColorPicked is not set, so these are dropped on OK while the
            // custom row is stored.
            for (auto& v : col.Colors) v = 0x777777;
        };
        sheets.editAnalog = [&](AnalogSheetPages& p) { edit(p.Color); };
        sheets.editCalibration = [&](CalibrationSheetPages& p) { edit(p.Color); };
        ASSERT_TRUE(Open());
        EXPECT_EQ(app.CustomColors[5], 0x050505u) << "custom colours on every OK";
        EXPECT_EQ(app.GridColor, grid) << "named colours only when one was picked";
        EXPECT_EQ(rebuilds, 0);
    }
    EXPECT_EQ(sheets.analog.Color.Colors.size(), 6u);
    EXPECT_EQ(sheets.calibration.Color.Colors.size(), 4u);
}

TEST_F(SettingOpeners, AnalogMassRange) {
    doc->MeasurementMode = 3;
    c.SensorMaxMass = 10;
    c.SensorMaxAmu = 8;
    // m/z m sits at point 20 (m - 1) + 3: amu m.
    c.MassAxisPoints.assign(11, 0);
    // Entry 0 is no mass and stays 0. At 20 points per amu, m/z 6 is at point 103, and 103 / 20 +
    // 1 gives amu 6.
    for (int m = 1; m <= 10; ++m) c.MassAxisPoints[std::size_t(m)] = 20 * (m - 1) + 3;
    doc->AnalogGraphXStart = 3;
    doc->AnalogGraphXEnd = 6;
    sheets.ok = false;
    Open();
    EXPECT_EQ(sheets.analog.MassFrom, 3);
    EXPECT_EQ(sheets.analog.MassTo, 6);
    EXPECT_EQ(sheets.analog.MaxMass, 10);
    EXPECT_EQ(sheets.analog.MinMass, 1);
    sheets.ok = true;
    sheets.editAnalog = [](AnalogSheetPages& p) {
        p.MassFrom = 2;
        // m/z 10 is at point 183, amu 10, above SensorMaxAmu 8, so the end becomes 8.
        p.MassTo = 10;
    };
    Open();
    EXPECT_EQ(doc->AnalogGraphXStart, 2);
    EXPECT_EQ(doc->AnalogGraphXEnd, 8) << "limited to the sensor's amu";
    // A mass table shorter than the sensor's range reads as point 0.
    c.MassAxisPoints.resize(3);
    sheets.editAnalog = nullptr;
    Open();
    EXPECT_EQ(doc->AnalogGraphXEnd, 1);
}

TEST_F(SettingOpeners, AxisExchangeAndQuantityRow) {
    MakeScan(2, 20);
    // The unit picks the row of stored ranges: the fill reads row 2 and OK writes to the same row.
    doc->Recipe().setU8(doc::rcp::YAxisUnit, 2);
    SetRange(2, 0, 3, -7, 4, -11, true);
    sheets.editScan = [](ScanSheetPages& p) { p.Axis = {8, -5, 2, -10, 1}; };
    ASSERT_TRUE(Open());
    EXPECT_EQ(sheets.scan.Axis.MaxMantissa, 3);
    EXPECT_EQ(sheets.scan.Axis.MinExponent, -11);
    // The radio is the reverse of the log flag: log fills in as 0, and 1 turns log off.
    EXPECT_EQ(sheets.scan.Axis.ScaleRadio, 0);
    EXPECT_EQ(YMaxMantissa(*doc, 2, 0), 8);
    EXPECT_EQ(YMaxExponent(*doc, 2, 0), -5);
    EXPECT_EQ(AxisLog(*doc, 0), 0);
}

TEST_F(SettingOpeners, ScanTrendPage) {
    ScanRecords(5, 40, 1, {0});
    doc->TraceTable[301].TraceId = 1;
    ScanTwoGraphRatio(*doc) = 3;
    sheets.editScan = [](ScanSheetPages& p) {
        p.Trend.TwoGraphs = 1;
        p.Trend.RatioIndex = 0;
        p.Trend.AuxTrace = 0;
    };
    ASSERT_TRUE(Open());
    EXPECT_EQ(sheets.scan.Trend.RatioIndex, 2);
    EXPECT_EQ(sheets.scan.Trend.AuxTrace, 1);
    EXPECT_EQ(sheets.scan.Trend.Available[0], 1);
    EXPECT_EQ(ScanTwoGraphRatio(*doc), 1);
    EXPECT_EQ(AuxTrace(*doc), 0);
    // Switched off: ratio and extra trace stay.
    sheets.editScan = [](ScanSheetPages& p) {
        p.Trend.TwoGraphs = 0;
        // Left aside while the second graph is off; otherwise the stored ratio would become 5.
        p.Trend.RatioIndex = 4;
    };
    ASSERT_TRUE(Open());
    EXPECT_EQ(TwoGraphs(*doc), 0);
    EXPECT_EQ(ScanTwoGraphRatio(*doc), 1);
}

TEST_F(SettingOpeners, DisplayValuesStayInsideTheTableAndTheRecord) {
    struct Row {
        int first, last, values;   // recipe range and the values the record really holds
        std::vector<int> extras;
        int lastSlot;              // highest m/z written
        float total;               // entry 401 afterwards
    } rows[] = {
        {2, 10, 12, {0, 1, 2}, 10, 10.0f},   // 9 points, then T.P. = value 10
        {395, 410, 16, {}, 400, -1.0f},      // past m/z 400 nothing is written
        {2, 10, 4, {0}, 5, -1.0f},           // a short record: only its 4 values
        {2, 10, 10, {0, 2}, 10, 10.0f},      // analog 2 missing from the record
    };
    for (const Row& r : rows) {
        SetUp();
        MakeScan(r.first, r.last);
        for (int k : r.extras) doc->ScanExtraSwitch[k] = 1;
        ASSERT_TRUE(doc->AllocateRecord(0, r.values));
        for (int v = 0; v < r.values; ++v) doc->Record(0)->Values()[v] = float(v + 1);
        doc->RecordCount = 1;
        float* values = ScanDisplayValues(*doc);
        // The clear before loading reaches entries 0 to 400 only, so a -1 that is still here marks
        // an extra for which no value was copied.
        values[401] = values[402] = values[403] = -1.0f;
        LoadScanDisplayValuesWithExtras(*doc, 0);
        for (int m = 0; m <= 400; ++m) {
            // For 395 to 410 the writing stops at 400, since the entries from 401 belong to the
            // extras; the values 1 to 6 land in 395 to 400. The record of 4 values fills m/z 2 to
            // 5. Unwritten masses hold 1e-15.
            const bool written = m >= r.first && m <= r.lastSlot;
            EXPECT_EQ(values[m], written ? float(m - r.first + 1) : 1e-15f) << r.first << " m/z " << m;
        }
        EXPECT_EQ(values[401], r.total) << r.first;
        if (r.extras.size() == 3) {
            EXPECT_EQ(values[403], 12.0f);
        } else if (r.extras.size() == 2) {
            // Two extras need 9 + 2 = 11 values and the record has 10, so T.P. gets the last one.
            EXPECT_EQ(values[403], -1.0f) << "no value to copy";
        }
    }
}

TEST_F(SettingOpeners, ViewCommandRunsTheSheetAndSetsTheScaleButtons) {
    ScanRecords(2, 20, 3);
    MakeView();
    // Without sheets the command still counts as handled and sets the scale buttons, with the log
    // flag as it was.
    for (bool installed : {false, true}) {
        InstallDisplaySettingSheets(installed ? &sheets : nullptr);
        sheets.runs.clear();
        links.calls.clear();
        sheets.editScan = [](ScanSheetPages& p) {
            p.History.Latest = 0;
            p.History.PickedTime = 1700000010;
            p.Axis.ScaleRadio = 1;
        };
        EXPECT_TRUE(view->OnDisplayCommand(ID_DISPLAY_SETTING));
        EXPECT_EQ(sheets.runs.size(), installed ? 1u : 0u);
        ASSERT_FALSE(links.calls.empty());
        EXPECT_EQ(links.calls.back(), installed ? "CheckYAxisScaleButtons 0" : "CheckYAxisScaleButtons 1");
    }
    EXPECT_EQ(ScanHistoryRecord(*doc), 1);
    // Record 1 of 3: 1 * 32767 / 2 = 16383. The opener's bar position has reached the view.
    EXPECT_EQ(view->HistoryPos, 16383);
    // The lock is tried with the sheets still installed, so it alone stops the command.
    theApp().SettingsLocked = 1;
    sheets.runs.clear();
    EXPECT_FALSE(view->OnDisplayCommand(ID_DISPLAY_SETTING));
    EXPECT_TRUE(sheets.runs.empty());
    theApp().SettingsLocked = 0;
    // sheets is a fixture member; leaving it installed would keep a pointer to a destroyed object.
    InstallDisplaySettingSheets(nullptr);
}

TEST_F(SettingOpeners, CommandChainReachesTheSheet) {
    InstallDisplaySettingSheets(&sheets);
    MakeTrend({18});
    MakeView();
    // The lock and mode 5 each disable the command. Query and Execute have to agree, or an entry
    // shown as enabled would do nothing.
    struct Row {
        int mode, locked;
        bool enabled;
    } rows[] = {{2, 0, true}, {6, 0, true}, {5, 0, false}, {2, 1, false}, {1, 0, true}};
    for (const Row& r : rows) {
        doc->MeasurementMode = r.mode;
        theApp().SettingsLocked = std::uint8_t(r.locked);
        sheets.runs.clear();
        EXPECT_EQ(view->QueryCommand(ID_DISPLAY_SETTING).enabled, r.enabled) << r.mode << " " << r.locked;
        EXPECT_EQ(view->ExecuteCommand(ID_DISPLAY_SETTING), r.enabled);
        EXPECT_EQ(sheets.runs.size(), r.enabled ? 1u : 0u);
    }
    theApp().SettingsLocked = 0;
    InstallDisplaySettingSheets(nullptr);
}

}  // namespace
