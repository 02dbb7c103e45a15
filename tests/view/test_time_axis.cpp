// Time-axis grid labels and the end times under the trend graph.
#include "tests/view/view_test_support.h"
#include "view/view_state.h"

namespace viewtest {
namespace {

struct TimeAxisTest : ViewFixture {
    void Setup(int width, int row) {
        MakeTrend({28});
        MakeView(900, 600);
        view->GraphTop = 52;
        view->GraphBottom = 452;
        view->GraphHeight = 400;
        view->GraphBitmapBottom = 402;
        view->GraphLeft = 127;
        view->GraphWidth = width;
        view->GraphRight = 127 + width;
        view::TimeSpanIndexRaw(*doc) = row;
        SetRange(1, 0, 1, 2, 0, 0, false);
        view->DrawGraphFrame();
        view->log.clear();
    }
};

TEST_F(TimeAxisTest, GridLabelsOfRowZero) {
    Setup(620, 0);
    AddTrendRecord(0, {1});
    view->DrawTrendGraph();
    // U = 600 (all records fit): lines at 202 and 402, "30sec" never written.
    EXPECT_TRUE(Has("G TextOut 207,382 \"10sec\""));
    EXPECT_TRUE(Has("G TextOut 407,382 \"20sec\""));
    EXPECT_TRUE(Lines("G TextOut 607").empty());
    EXPECT_TRUE(Has("G MoveTo 202,2"));
    EXPECT_TRUE(Has("G LineTo 402,402"));
}

TEST_F(TimeAxisTest, RowsWithoutLabels) {
    for (int row : {14, 15, 16, 17}) {
        Setup(620, row);
        AddTrendRecord(0, {1});
        view->DrawTrendGraph();
        EXPECT_TRUE(Lines("G TextOut").empty()) << row;
        int lines = 0;
        for (const std::string& l : Lines("G MoveTo"))
            if (l.size() > 2 && l.substr(l.size() - 2) == ",2") ++lines;
        // The divisions' inner lines plus the cursor line at the newest record.
        EXPECT_EQ(lines, view::kTimeSpans[row].divisions) << row;
        view.reset();
        doc = std::make_unique<CVarnixMVXDoc>();
        doc->DrawEnabledFlag = 1;
    }
}

TEST_F(TimeAxisTest, EndTimesByWidthAndWindow) {
    struct Case {
        int width;
        bool follow;
        std::vector<double> elapsed;
        std::vector<std::string> texts;
    };
    // 1700000000 is 11/14 22:13:20 (UTC).
    for (const Case& c : std::vector<Case>{
             {620, true, {0}, {"C TextOut 127,477 \"11/14-22:13:20 \"", " 11/14-22:13:20\""}},
             {620, true, {0, 50, 100}, {"C TextOut 127,477 \"11/14-22:14:00 \"", " 11/14-22:15:00\""}},
             {620, false, {0, 50, 100}, {"C TextOut 127,477 \"11/14-22:13:20 \"", " 11/14-22:14:20\""}},
             {150, true, {0, 50, 100}, {"C TextOut 127,477 \"11/14-22:14:00 \""}},
             {150, false, {0, 50, 100}, {"C TextOut 127,477 \"11/14-22:13:20 \""}},
             {100, true, {0, 50, 100}, {}}}) {
        Setup(c.width, 1);
        for (double e : c.elapsed) AddTrendRecord(e, {1});
        if (!c.follow) {
            view->HistoryPos = 0;
            doc->TrendCursorIndex = 0;
        }
        view->DrawTrendGraph();
        std::vector<std::string> ends;
        for (const std::string& l : Lines("C TextOut"))
            if (l.find(",477 ") != std::string::npos) ends.push_back(l);
        ASSERT_EQ(ends.size(), c.texts.size()) << c.width;
        if (!ends.empty()) EXPECT_EQ(ends[0], c.texts[0]);
        if (ends.size() == 2) EXPECT_NE(ends[1].find(c.texts[1]), std::string::npos) << ends[1];
        view.reset();
        doc = std::make_unique<CVarnixMVXDoc>();
        doc->DrawEnabledFlag = 1;
    }
}

// A live window at a span of a day whose newest record (a second past an
// hour) lies inside a pixel column: the left end time is exactly a day
// before the newest record's time, in both widths that write it.
TEST_F(TimeAxisTest, LiveDayWindowStartsExactlyADayBeforeTheNewestRecord) {
    for (int width : {620, 150}) {
        Setup(width, 11);
        for (double e : {0.0, 3600.0, 90001.0}) AddTrendRecord(e, {1});
        view->DrawTrendGraph();
        std::vector<std::string> ends;
        for (const std::string& l : Lines("C TextOut"))
            if (l.find(",477 ") != std::string::npos) ends.push_back(l);
        ASSERT_FALSE(ends.empty()) << width;
        EXPECT_EQ(ends[0], "C TextOut 127,477 \"11/14-23:13:21 \"") << width;
        view.reset();
        doc = std::make_unique<CVarnixMVXDoc>();
        doc->DrawEnabledFlag = 1;
    }
}

}  // namespace
}  // namespace viewtest
