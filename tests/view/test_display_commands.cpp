// Display commands of the toolbar: enabling rules and the state each changes.
#include <gtest/gtest.h>

#include <vector>

#include "app/varnix_app.h"
#include "view/display_commands.h"
#include "view/view_state.h"
#include "view_test_support.h"

using namespace view;

namespace {

// Checks the display commands first as free functions on a document and a DisplayCommandState,
// then through a view. A command reads the mode, window and cursor from these two and writes the
// new window, bar positions and redraw count back, so a test sets its inputs, runs a command id
// and compares. Rows often share one document, which is why they set the fields again before each
// run. The view tests at the end add the settings lock in the application object and the scroll
// bar control.
struct DisplayCommands : viewtest::ViewFixture {
    DisplayCommandState s;
    void Run(int id) { RunDisplayCommand(*doc, id, s); }
    void TrendWithRecords(int n, double step = 1.0) {
        MakeTrend({18, 28});
        for (int i = 0; i < n; ++i) AddTrendRecord(i * step, {1e-9f, 2e-9f});
    }
};

const int kAllCommands[] = {ID_NUMERIC_DISPLAY, ID_TWO_GRAPH_RATIO, ID_SHIFT_LEFT,   ID_SHIFT_RIGHT,
                            ID_WIDE_SHIFT_LEFT, ID_WIDE_SHIFT_RIGHT, ID_EXPAND_X,    ID_SHRINK_X,
                            ID_FITTING,         ID_LATEST_DATA,      ID_CURSOR_LEFT, ID_CURSOR_RIGHT,
                            ID_DISPLAY_SETTING, ID_FILE_PRINT,       ID_FILE_PRINT_PREVIEW};

TEST_F(DisplayCommands, LockGreysEveryCommandPrintIncluded) {
    TrendWithRecords(3);
    for (int mode = 1; mode <= 6; ++mode) {
        doc->MeasurementMode = mode;
        // With three records and a start time, printing would be enabled in modes 1, 2, 3 and 6,
        // so a refusal there can only come from the lock.
        doc->StartTime = 100;
        for (int id : kAllCommands) EXPECT_FALSE(DisplayCommandEnabled(*doc, id, true)) << id << " mode " << mode;
    }
}

TEST_F(DisplayCommands, EnablingByMode) {
    struct Row {
        int id;
        const char* modes;  // '1'..'6' enabled
    } rows[] = {
        {ID_NUMERIC_DISPLAY, "1236"}, {ID_TWO_GRAPH_RATIO, "126"},  {ID_SHIFT_LEFT, "13"},
        {ID_SHIFT_RIGHT, "13"},       {ID_WIDE_SHIFT_LEFT, "13"},   {ID_WIDE_SHIFT_RIGHT, "13"},
        {ID_EXPAND_X, "12346"},       {ID_SHRINK_X, "12346"},       {ID_FITTING, "1236"},
        {ID_LATEST_DATA, "126"},      {ID_CURSOR_LEFT, "1236"},     {ID_CURSOR_RIGHT, "1236"},
        {ID_DISPLAY_SETTING, "12346"},
    };
    for (const Row& r : rows)
        for (int mode = 1; mode <= 6; ++mode) {
            doc->MeasurementMode = mode;
            // The mode is looked up as a digit: mode 2 becomes '2', which "126" contains and "13"
            // does not. Mode 5 is in none of the lists, so it enables none of these commands.
            const bool want = std::string(r.modes).find(char('0' + mode)) != std::string::npos;
            EXPECT_EQ(DisplayCommandEnabled(*doc, r.id, false), want) << r.id << " mode " << mode;
        }
}

TEST_F(DisplayCommands, PrintRules) {
    struct Row {
        int mode, records;
        std::int64_t start;
        bool enabled;
    } rows[] = {
        {1, 0, 0, false}, {1, 2, 0, true},  {2, 2, 0, true},   {6, 0, 5, false}, {6, 1, 0, true},
        {3, 0, 5, true},  {3, 9, 0, false}, {4, 9, 5, false},  {5, 9, 5, false},
    };
    // Modes 1, 2 and 6 go by the record count, and mode 3 by the start time alone: nine records
    // with a start of 0 stay disabled. Modes 4 and 5 refuse even with both present.
    for (const Row& r : rows) {
        doc->MeasurementMode = r.mode;
        doc->RecordCount = r.records;
        doc->StartTime = r.start;
        EXPECT_EQ(DisplayCommandEnabled(*doc, ID_FILE_PRINT, false), r.enabled) << r.mode << " " << r.records;
        EXPECT_EQ(DisplayCommandEnabled(*doc, ID_FILE_PRINT_PREVIEW, false), r.enabled);
    }
    // The rows set a count without adding records, so it goes back to 0 before anything else uses
    // the document.
    doc->RecordCount = 0;
}

TEST_F(DisplayCommands, ScanShiftsAtTheLimits) {
    MakeScan(2, 60);
    s.SensorMinMass = 2;
    s.SensorMaxMass = 100;
    struct Row {
        int id, from, to, wantFrom, wantTo;
    } rows[] = {
        {ID_SHIFT_LEFT, 2, 10, 2, 10},         {ID_SHIFT_LEFT, 5, 10, 4, 9},
        {ID_SHIFT_RIGHT, 90, 100, 90, 100},    {ID_SHIFT_RIGHT, 90, 99, 91, 100},
        {ID_WIDE_SHIFT_LEFT, 10, 19, 5, 14},   {ID_WIDE_SHIFT_LEFT, 3, 12, 2, 11},
        {ID_WIDE_SHIFT_LEFT, 7, 7, 6, 6},      {ID_WIDE_SHIFT_LEFT, 2, 2, 2, 2},
        {ID_WIDE_SHIFT_RIGHT, 10, 19, 15, 24}, {ID_WIDE_SHIFT_RIGHT, 90, 97, 93, 100},
        {ID_WIDE_SHIFT_RIGHT, 100, 100, 100, 100}, {ID_WIDE_SHIFT_RIGHT, 50, 50, 51, 51},
    };
    // A plain shift moves both ends by 1. A wide shift moves by half the number of masses shown,
    // at least 1: 10..19 shows ten and moves by 5 to 5..14. At a limit the step is cut and the
    // width kept: 90..97 would move by 4 to 94..101, so it moves by 3 to 93..100.
    for (const Row& r : rows) {
        doc->ScanGraphXStart = r.from;
        doc->ScanGraphXEnd = r.to;
        Run(r.id);
        EXPECT_EQ(doc->ScanGraphXStart, r.wantFrom) << r.id << " " << r.from << ".." << r.to;
        EXPECT_EQ(doc->ScanGraphXEnd, r.wantTo) << r.id << " " << r.from << ".." << r.to;
    }
}

TEST_F(DisplayCommands, AnalogShiftsAtTheLimits) {
    doc->MeasurementMode = 3;
    s.SensorMaxAmu = 50;
    struct Row {
        int id, from, to, wantFrom, wantTo;
    } rows[] = {
        {ID_SHIFT_LEFT, 1, 10, 1, 10},       {ID_SHIFT_RIGHT, 40, 50, 40, 50},
        {ID_WIDE_SHIFT_LEFT, 2, 11, 1, 10},  {ID_WIDE_SHIFT_RIGHT, 41, 48, 43, 50},
    };
    // Same rules with amu 1 as the lower limit: 2..11 can move by only 1, and 41..48 stops at
    // 43..50.
    for (const Row& r : rows) {
        doc->AnalogGraphXStart = r.from;
        doc->AnalogGraphXEnd = r.to;
        Run(r.id);
        EXPECT_EQ(doc->AnalogGraphXStart, r.wantFrom) << r.id;
        EXPECT_EQ(doc->AnalogGraphXEnd, r.wantTo) << r.id;
    }
}

TEST_F(DisplayCommands, ScanExpandAndShrink) {
    MakeScan(2, 100);
    s.SensorMaxMass = 100;
    struct Row {
        int id, from, to, cursor, wantFrom, wantTo;
    } rows[] = {
        {ID_EXPAND_X, 2, 4, 3, 3, 3},        {ID_EXPAND_X, 10, 13, 11, 11, 12},
        {ID_EXPAND_X, 7, 7, 7, 7, 7},        {ID_EXPAND_X, 2, 41, 20, 10, 30},
        {ID_EXPAND_X, 2, 41, 5, 2, 22},      {ID_EXPAND_X, 2, 41, 95, 80, 100},
        {ID_SHRINK_X, 2, 2, 2, 2, 4},        {ID_SHRINK_X, 100, 100, 100, 98, 100},
        {ID_SHRINK_X, 20, 20, 20, 19, 21},   {ID_SHRINK_X, 18, 22, 20, 15, 25},
        {ID_SHRINK_X, 18, 21, 20, 17, 23},   {ID_SHRINK_X, 10, 14, 5, 2, 15},
        {ID_SHRINK_X, 90, 94, 98, 91, 100},
    };
    // Expanding centres a narrower window on the cursor: 2..41 about 20 becomes 10..30. About 5 it
    // would be -5..15, so it slides to 2..22 with its width kept. Shrinking widens the window, but
    // near a limit the result is not a plain slide: 18..22 about 20 gives 15..25, ten wide, while
    // 10..14 about 5 gives 2..15 and 90..94 about 98 gives 91..100.
    for (const Row& r : rows) {
        doc->ScanGraphXStart = r.from;
        doc->ScanGraphXEnd = r.to;
        doc->ScanGraphValue = r.cursor;
        Run(r.id);
        EXPECT_EQ(doc->ScanGraphXStart, r.wantFrom) << r.id << " " << r.from << ".." << r.to << " c" << r.cursor;
        EXPECT_EQ(doc->ScanGraphXEnd, r.wantTo) << r.id << " " << r.from << ".." << r.to << " c" << r.cursor;
    }
}

TEST_F(DisplayCommands, AnalogExpandAndShrink) {
    doc->MeasurementMode = 3;
    s.SensorMaxAmu = 50;
    struct Row {
        int id, from, to, point, wantFrom, wantTo;
    } rows[] = {
        {ID_EXPAND_X, 1, 40, 19 * 20, 10, 30}, {ID_EXPAND_X, 1, 40, 0, 1, 21},
        {ID_EXPAND_X, 1, 40, 45 * 20, 30, 50}, {ID_SHRINK_X, 10, 12, 10 * 20, 8, 14},
        {ID_SHRINK_X, 10, 12, 0, 1, 7},        {ID_SHRINK_X, 40, 44, 47 * 20, 41, 50},
    };
    for (const Row& r : rows) {
        doc->AnalogGraphXStart = r.from;
        doc->AnalogGraphXEnd = r.to;
        // The cursor is a point number at 20 points per amu, counted from amu 1: point 380 is amu
        // 20, so 1..40 expands to 10..30. Point 0 is amu 1, where the window slides up to 1..21.
        s.AnalogCursorPoint = r.point;
        Run(r.id);
        EXPECT_EQ(doc->AnalogGraphXStart, r.wantFrom) << r.id << " " << r.from << ".." << r.to;
        EXPECT_EQ(doc->AnalogGraphXEnd, r.wantTo) << r.id << " " << r.from << ".." << r.to;
    }
}

TEST_F(DisplayCommands, TrendSpanEndsAndHistoryRecomputed) {
    // The last record is number 199, which limits the window's end and scales the bar.
    TrendWithRecords(200);
    s.CursorRecord = 50;
    struct Row {
        int id, row, wantRow, wantEnd;
    } rows[] = {
        // 30 s at 1 s per record: the cursor moves to the middle, 15 records on.
        {ID_EXPAND_X, 0, 0, 65},
        {ID_EXPAND_X, 1, 0, 65},
        {ID_SHRINK_X, 0, 1, 80},
        {ID_SHRINK_X, 17, 17, 199},
    };
    for (const Row& r : rows) {
        TimeSpanIndexRaw(*doc) = r.row;
        // The end and the bar start from values that no row expects, so a command that leaves them
        // alone fails.
        TrendHistoryEnd(*doc) = 7;
        s.HistoryPos = 0;
        Run(r.id);
        EXPECT_EQ(TimeSpanIndex(*doc), r.wantRow) << r.id << " row " << r.row;
        // Shrinking from row 0 selects row 1, whose half span is 30 records: 50 + 30 is 80. Row 17
        // is the last one and stays; its half span runs past the data, so the end stops at 199.
        EXPECT_EQ(TrendHistoryEnd(*doc), r.wantEnd) << r.id << " row " << r.row;
        // The bar shows the end as a fraction of the last record number: 65 / 199 * 32767
        // truncates to 10702.
        EXPECT_EQ(s.HistoryPos, int(double(r.wantEnd) / 199.0 * 32767)) << r.id << " row " << r.row;
    }
}

TEST_F(DisplayCommands, WindowAboutCursorNeedsACursorAndAUsablePeriod) {
    TrendWithRecords(200);
    TimeSpanIndexRaw(*doc) = 1;
    TrendHistoryEnd(*doc) = 7;
    // Record 0 counts as no cursor here.
    s.CursorRecord = 0;
    Run(ID_EXPAND_X);
    EXPECT_EQ(TrendHistoryEnd(*doc), 7);  // no cursor: the window stays

    // A period of 0 or less counts as one second instead of dividing by zero.
    for (int period : {0, -5}) {
        doc->TrendRequestPeriodMs = period;
        TimeSpanIndexRaw(*doc) = 1;
        // Row 1 expands to the 30 s row, so at one second per record the end is 40 + 15 = 55.
        s.CursorRecord = 40;
        Run(ID_EXPAND_X);
        EXPECT_EQ(TrendHistoryEnd(*doc), 55) << period;
    }
    // 500 ms per record: half of 30 s is 30 records.
    doc->TrendRequestPeriodMs = 500;
    TimeSpanIndexRaw(*doc) = 1;
    Run(ID_EXPAND_X);
    // The cursor is still at record 40, and 40 + 30 gives 70.
    EXPECT_EQ(TrendHistoryEnd(*doc), 70);

    EXPECT_EQ(UsablePeriodMs(0), 1000);
    EXPECT_EQ(UsablePeriodMs(-1), 1000);
    EXPECT_EQ(UsablePeriodMs(250), 250);
}

TEST_F(DisplayCommands, SingleRecordPutsTheBarAtTheEnd) {
    // The last record number is 0, so the bar's fraction would be 0 / 0; the bar goes to its end
    // instead. The cursor at 3 lies past the data and the window's end is still held to 0.
    TrendWithRecords(1);
    s.CursorRecord = 3;
    s.HistoryPos = 0;
    Run(ID_SHRINK_X);
    EXPECT_EQ(TrendHistoryEnd(*doc), 0);
    EXPECT_EQ(s.HistoryPos, 32767);
}

TEST_F(DisplayCommands, TrendFitting) {
    struct Row {
        double lastElapsed;
        int wantRow;
    } rows[] = {{0, 0}, {30, 0}, {31, 1}, {3600, 7}, {3601, 8}, {604800, 13}, {8 * 86400, 13}};
    // Fitting takes the first row whose span holds the last elapsed time: 30 s fits row 0, 31 s
    // needs row 1, and 3601 s just misses row 7. It stops at row 13, seven days, even for eight
    // days of data.
    for (const Row& r : rows) {
        // A new document per row, so that the records of the row before do not extend the elapsed
        // time.
        doc = std::make_unique<CVarnixMVXDoc>();
        MakeTrend({18});
        AddTrendRecord(0, {1e-9f});
        AddTrendRecord(r.lastElapsed, {1e-9f});
        TimeSpanIndexRaw(*doc) = 17;
        Run(ID_FITTING);
        EXPECT_EQ(TimeSpanIndex(*doc), r.wantRow) << r.lastElapsed;
    }
}

TEST_F(DisplayCommands, FittingWithoutRecordsDoesNothing) {
    MakeTrend({18});
    TimeSpanIndexRaw(*doc) = 5;
    Run(ID_FITTING);
    EXPECT_EQ(TimeSpanIndex(*doc), 5);
    // Without records the command ends before it asks for a redraw.
    EXPECT_EQ(s.Redraws, 0);
}

TEST_F(DisplayCommands, ScanAndAnalogFitting) {
    MakeScan(4, 64);
    doc->ScanGraphXStart = 10;
    doc->ScanGraphXEnd = 20;
    // The window returns to the full scan range set by MakeScan.
    Run(ID_FITTING);
    EXPECT_EQ(doc->ScanGraphXStart, 4);
    EXPECT_EQ(doc->ScanGraphXEnd, 64);

    doc->MeasurementMode = 3;
    auto r = doc->Recipe();
    r.setI16(doc::rcp::AnalogFirstMass, 2);
    r.setI16(doc::rcp::AnalogLastMass, 3);
    s.SensorMaxAmu = 50;
    // The recipe's first and last mass act as indexes into these points, and a point becomes an
    // amu at 20 points each, counted from 1: 39 / 20 + 1 is 2 and 2000 / 20 + 1 is 101.
    s.MassAxisPoints.assign(401, 0);
    s.MassAxisPoints[2] = 39;    // amu 2
    s.MassAxisPoints[3] = 2000;  // amu 101, limited to 50
    Run(ID_FITTING);
    EXPECT_EQ(doc->AnalogGraphXStart, 2);
    EXPECT_EQ(doc->AnalogGraphXEnd, 50);
}

TEST_F(DisplayCommands, TwoGraphRatioCycles) {
    struct Row {
        int mode;
        std::vector<std::pair<int, int>> walk;  // (on, ratio) after each press
    } rows[] = {
        {1, {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {0, 1}, {1, 1}}},
        {2, {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {0, 2}, {1, 2}}},
        {6, {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {0, 2}}},
    };
    // The cycle starts at ratio 1 in mode 1 and at 2 in modes 2 and 6. The press after 5 turns the
    // second graph off and puts the ratio back to that start.
    for (const Row& r : rows) {
        doc->MeasurementMode = r.mode;
        TwoGraphs(*doc) = 0;
        // A leftover ratio must not matter: the first press from off gives the mode's starting
        // ratio, not 3 or 4.
        ScanTwoGraphRatio(*doc) = 3;
        for (const auto& [on, ratio] : r.walk) {
            Run(ID_TWO_GRAPH_RATIO);
            EXPECT_EQ(TwoGraphs(*doc), on) << r.mode;
            EXPECT_EQ(ScanTwoGraphRatio(*doc), ratio) << r.mode;
        }
    }
}

TEST_F(DisplayCommands, NumericDisplayTogglesTheModesFlag) {
    struct Row {
        int mode, slot;
    } rows[] = {{1, 0}, {2, 1}, {6, 1}, {3, 2}};
    // Modes 2 and 6 share slot 1. Two presses restore the flag, so a row leaves nothing behind for
    // the next.
    for (const Row& r : rows) {
        doc->MeasurementMode = r.mode;
        const int before = NumericDisplay(*doc, r.slot);
        Run(ID_NUMERIC_DISPLAY);
        EXPECT_EQ(NumericDisplay(*doc, r.slot), before ? 0 : 1) << r.mode;
        Run(ID_NUMERIC_DISPLAY);
        EXPECT_EQ(NumericDisplay(*doc, r.slot), before) << r.mode;
    }
}

TEST_F(DisplayCommands, LatestDataOnEmptyDocumentDoesNothing) {
    MakeScan(2, 10);
    // Distinct values that the command would overwrite if it did not stop on an empty document.
    ScanHistoryRecord(*doc) = 3;
    TrendCursorRecord(*doc) = 4;
    s.HistoryPos = 9;
    Run(ID_LATEST_DATA);
    EXPECT_EQ(ScanHistoryRecord(*doc), 3);
    EXPECT_EQ(TrendCursorRecord(*doc), 4);
    EXPECT_EQ(s.HistoryPos, 9);
    EXPECT_EQ(s.Redraws, 0);
}

TEST_F(DisplayCommands, LatestDataFollowsTheNewestRecord) {
    TrendWithRecords(5);
    TrendCursorRecord(*doc) = 2;
    s.HistoryPos = 4;
    s.SecondHistoryPos = 5;
    Run(ID_LATEST_DATA);
    EXPECT_EQ(ScanHistoryRecord(*doc), 4);
    EXPECT_EQ(TrendHistoryEnd(*doc), 4);
    // The cursor at record 2 is dropped for -1, while the window's end goes to record 4, the
    // newest of five.
    EXPECT_EQ(TrendCursorRecord(*doc), -1);
    EXPECT_EQ(s.HistoryPos, 32767);
    EXPECT_EQ(s.SecondHistoryPos, 32767);
    EXPECT_EQ(s.Redraws, 1);
}

TEST_F(DisplayCommands, LatestDataRebuildsTheFileSpectrumWithinBounds) {
    struct Row {
        int first, points, recordValues;
        bool fromFile;
    } rows[] = {
        {2, 5, 5, true},
        {398, 10, 10, true},  // slots past m/z 400 are not written
        {10, 8, 3, true},     // a short record gives only the values it holds
        {2, 5, 5, false},     // live data keeps the display values
    };
    for (const Row& r : rows) {
        doc = std::make_unique<CVarnixMVXDoc>();
        MakeScan(r.first, r.first + r.points - 1);
        doc->LoadedFromFileFlag = r.fromFile ? 1 : 0;
        std::vector<float> values;
        for (int i = 0; i < r.recordValues; ++i) values.push_back(float(i + 1));
        AddTrendRecord(0, values);
        // The marker 7 tells a slot that was never written from one that was reset to 1e-15.
        for (int i = 0; i < 404; ++i) doc->CursorValues[i] = 7.0f;
        Run(ID_LATEST_DATA);
        for (int m = 0; m <= 400; ++m) {
            const int i = m - r.first;
            float want = 7.0f;
            // From a file, every slot from 0 to 400 is rewritten: the record's values where it has
            // them, 1e-15 elsewhere. In the row 10, 8, 3 the masses 10 to 12 get 1, 2 and 3, while
            // 13 to 17 belong to the scan but have no value and get 1e-15.
            if (r.fromFile) want = (i >= 0 && i < r.recordValues && i < r.points) ? float(i + 1) : 1e-15f;
            ASSERT_EQ(doc->CursorValues[m], want) << "first " << r.first << " m/z " << m;
        }
        // The scan starting at 398 runs to 407, so writing it without a bound would hit these
        // slots first.
        for (int k = 401; k < 404; ++k) EXPECT_EQ(doc->CursorValues[k], 7.0f);
    }
}

}  // namespace

namespace {

// The lock is in the application object, so it is released here even when a test stops halfway.
struct ViewDisplayCommands : viewtest::ViewFixture {
    void TearDown() override {
        theApp().SettingsLocked = 0;
        ViewFixture::TearDown();
    }
};

TEST_F(ViewDisplayCommands, LockRefusesAndLatestDataMovesTheBars) {
    MakeTrend({18});
    for (int i = 0; i < 4; ++i) AddTrendRecord(i, {1e-9f});
    MakeView();
    view->HistoryPos = 100;
    view->SecondHistoryPos = 200;
    TrendCursorRecord(*doc) = 1;

    theApp().SettingsLocked = 1;
    EXPECT_FALSE(view->IsDisplayCommandEnabled(ID_LATEST_DATA));
    EXPECT_FALSE(view->OnDisplayCommand(ID_LATEST_DATA));
    // The refused command must leave the cursor where it was, not merely return false.
    EXPECT_EQ(TrendCursorRecord(*doc), 1);

    theApp().SettingsLocked = 0;
    EXPECT_TRUE(view->OnDisplayCommand(ID_LATEST_DATA));
    EXPECT_EQ(TrendCursorRecord(*doc), -1);
    EXPECT_EQ(view->HistoryPos, 32767);
    EXPECT_EQ(view->SecondHistoryPos, 32767);
    // The view's field and the position of the bar control have to move together.
    EXPECT_EQ(view->GetScrollPos(view::IDC_HISTORY_BAR), 32767);
}

TEST_F(ViewDisplayCommands, ScanShiftStopsAtTheHeadsLowestMass) {
    MakeScan(2, 20);
    doc->SetSensorTypeValue(2, 2);
    doc->SetSensorTypeValue(3, 100);
    MakeView();
    // The return value says that the command was handled, not that the window moved: it already
    // starts at 2 and stays.
    EXPECT_TRUE(view->OnDisplayCommand(ID_SHIFT_LEFT));
    EXPECT_EQ(doc->ScanGraphXStart, 2);
    EXPECT_TRUE(view->OnDisplayCommand(ID_WIDE_SHIFT_RIGHT));
    // The window 2..20 shows 19 masses, and half of that, rounded down, moves it by 9.
    EXPECT_EQ(doc->ScanGraphXStart, 11);
    EXPECT_EQ(doc->ScanGraphXEnd, 29);
    EXPECT_FALSE(view->OnDisplayCommand(ID_FILE_PRINT));  // printing is not a display command
}

}  // namespace
