// The one-graph Trend display: windows F, N and H, cursor, legends,
// threshold marks, banners, and the per-column reduction of long lines.
#include <QImage>
#include <cmath>
#include <random>

#include "app/varnix_app.h"
#include "tests/view/view_test_support.h"
#include "view/drawing_objects.h"
#include "view/trend_reduce.h"
#include "view/view_state.h"

namespace viewtest {
namespace {

struct TrendTest : ViewFixture {
    // Box 620 x 400 at (127, 52); linear axis 0..100 (4 pixels per unit), span 60 s.
    void Setup(int clientWidth = 900) {
        MakeTrend({28});
        MakeView(clientWidth, 600);
        view->GraphTop = 52;
        view->GraphBottom = 452;
        view->GraphHeight = 400;
        view->GraphBitmapBottom = 402;
        view->GraphLeft = 127;
        view->GraphWidth = 620;
        view->GraphRight = 747;
        view::TimeSpanIndexRaw(*doc) = 1;
        SetRange(1, 0, 1, 2, 0, 0, false);
        view->DrawGraphFrame();
        view->log.clear();
    }
    void SixRecords() {
        const float u[6] = {0, 5, 10, 35, 50, 60};
        for (int i = 0; i < 6; ++i) AddTrendRecord(25.0 * i, {u[i]});
    }
    void TearDown() override {
        theApp().PlcFlag = 0;
        ViewFixture::TearDown();
    }
};

TEST_F(TrendTest, CaseFAllRecordsFit) {
    Setup();
    for (int i = 0; i < 4; ++i) AddTrendRecord(10.0 * i, {50});
    view->DrawTrendGraph();
    EXPECT_TRUE(Has("G Polyline 2,202 102,202 202,202 302,202"));
    EXPECT_TRUE(Has("G MoveTo 302,2"));   // cursor on the newest record
    EXPECT_FALSE(view->HistoryEnabled);
    EXPECT_EQ(view->HistoryPos, view::kHistoryEnd);
    EXPECT_EQ(view->FirstShownRecord, 0);
    EXPECT_EQ(view->LastShownRecord, 3);
    EXPECT_EQ(view->LastTraceX, 427);
}

TEST_F(TrendTest, CaseNFollowsTheNewestRecord) {
    Setup();
    SixRecords();
    view->DrawTrendGraph();
    // The first point is interpolated onto the left edge (value 25 at 65 s).
    EXPECT_TRUE(Has("G Polyline 2,302 102,262 352,202 602,162"));
    EXPECT_TRUE(Has("G MoveTo 602,2"));
    EXPECT_EQ(view->FirstShownRecord, 2);
    EXPECT_EQ(view->TrendWindowShifted, 1);
    EXPECT_TRUE(view->HistoryEnabled);
    EXPECT_EQ(view->LastTraceX, 727);
    EXPECT_EQ(view->ChannelLastY[0], 162 - 2 + 52);
}

TEST_F(TrendTest, CaseHScrolledBack) {
    Setup();
    SixRecords();
    view->HistoryPos = 100;
    doc->TrendCursorIndex = 3;
    view->DrawTrendGraph();
    // The last point is interpolated onto the right edge (value 41 at 85 s).
    EXPECT_TRUE(Has("G Polyline 2,382 260,362 518,262 622,238"));
    EXPECT_EQ(view->FirstShownRecord, 1);
    EXPECT_EQ(view->LastShownRecord, 4);
    EXPECT_EQ(view->SearchResumeRecord, 1);
    EXPECT_TRUE(Lines("G MoveTo 622,2").empty());   // no cursor line
}

TEST_F(TrendTest, CursorRecordInAndOutOfTheWindow) {
    struct Case {
        int cursor;
        const char* line;   // expected cursor line, or nullptr for none
    };
    for (Case c : {Case{3, "G MoveTo 102,2"}, Case{0, nullptr}, Case{99, "G MoveTo 602,2"}}) {
        Setup();
        SixRecords();
        view::TrendCursorRecord(*doc) = c.cursor;
        view->DrawTrendGraph();
        int cursorLines = 0;
        for (const std::string& l : Lines("G MoveTo"))
            if (l.size() > 2 && l.substr(l.size() - 2) == ",2") ++cursorLines;
        // Span 60 s has 4 divisions: 3 grid lines.
        EXPECT_EQ(cursorLines, c.line ? 4 : 3) << c.cursor;
        if (c.line) EXPECT_TRUE(Has(c.line)) << c.cursor;
        view.reset();
    }
}

TEST_F(TrendTest, CompactAndNumericLegends) {
    Setup(300);   // 300 is not above 300: compact form
    doc->TrendDisplaySelector = 1;
    SixRecords();
    view->ClientRect = {0, 0, 300, 600};
    view->DrawTrendGraph();
    EXPECT_TRUE(Has("C TextOut 5,30 \"N2    \""));
    EXPECT_TRUE(Has("C MoveTo 5,44"));
    EXPECT_TRUE(Has("C LineTo 50,45"));
    view.reset();

    Setup(900);
    doc->TrendDisplaySelector = 1;
    SixRecords();
    view->DrawTrendGraph();
    for (const char* line : {"C TextOut 5,20 \"2023.11.14 22:15:25\"", "C TextOut 5,55 \"   0:02:05  \"",
                             "C TextOut 5,80 \"N2     \"", "C TextOut 55,80 \": 6.00e+01Pa \"", "C MoveTo 60,94",
                             "C LineTo 125,95"})
        EXPECT_TRUE(Has(line)) << line;
}

TEST_F(TrendTest, EmptyDocumentShowsPlaceholders) {
    Setup(900);
    doc->TrendDisplaySelector = 1;
    view->DrawTrendGraph();
    EXPECT_TRUE(Has("C TextOut 55,80 \": - - - - - - - -\""));
    EXPECT_TRUE(Lines("G Polyline").empty());
    EXPECT_TRUE(Lines("C TextOut 5,20").empty());
    EXPECT_FALSE(view->HistoryEnabled);
    EXPECT_EQ(view->FirstShownRecord, 0);
}

TEST_F(TrendTest, ThresholdTriangles) {
    Setup();
    auto r = doc->Recipe();
    r.setI32(doc::rcp::PressureWarningActive, 1);
    doc->ChannelMarks[0] = 1;
    struct Level {
        int level;
        float threshold;
    };
    for (Level l : {Level{3, 50.0f}, Level{2, 200.0f}, Level{1, -5.0f}}) {
        r.setI32(doc::rcp::SingleEnables + 4 * l.level, 1);
        r.setF32(doc::rcp::SingleThresholds + 16 * 1 + 4 * l.level, l.threshold);
    }
    view->DrawTrendGraph();   // no record: the marks are still drawn
    EXPECT_EQ(Lines("C Polygon"), (std::vector<std::string>{"C Polygon 749,252 753,255 753,249"}));
}

TEST_F(TrendTest, GraphOnlyBanners) {
    struct Case {
        bool error, measuring, connected;
        std::vector<std::string> lines;
    };
    for (const Case& c : std::vector<Case>{
             {true, true, true, {"G FillSolidRect 0,0 800,600 9696FA", "G TextOut 0,0 \"CH1 EQ Error\""}},
             {false, true, true, {"G TextOut 0,0 \"CH1 EQ  Measuring\""}},
             {false, false, true, {"G FillSolidRect 0,0 800,600 C8C8C8", "G TextOut 0,0 \"CH1 EQ Connecting\""}},
             {false, false, false, {}}}) {
        Setup();
        doc->GraphOnlyFlag = 1;
        view->OnSize(800, 600);
        links.statusError = c.error;
        links.measuring = c.measuring;
        links.connected = c.connected;
        view->DrawTrendGraph();
        for (const std::string& l : c.lines) EXPECT_TRUE(Has(l)) << l;
        if (c.lines.empty()) EXPECT_TRUE(Lines("G TextOut 0,0").empty());
        EXPECT_TRUE(Has("C BitBlt 125,2 624,404 0,0"));
        view.reset();
    }
}

// The reduced drawing equals drawing every record, for one-pixel and bold
// pens stroked segment by segment, over records with bursts, gaps, equal
// times, NaN and records much closer together than the trend period.
TEST(TrendReduction, SameImageAsEveryRecord) {
    PrepareProgram();
    std::mt19937 rng(7);
    for (int width : {0, 3}) {
        for (int trial = 0; trial < 12; ++trial) {
            std::uniform_real_distribution<float> val(0.0f, 1.0f);
            std::vector<plat::ui::Point> all;
            double t = 0;
            int x = 2;
            const int n = 3000 + trial * 500;
            for (int i = 0; i < n; ++i) {
                const int kind = int(rng() % 10);
                if (kind == 0) t += 50;                 // gap
                else if (kind < 4) t += 0.0;            // equal times (burst)
                else t += 0.01 * (rng() % 7);           // closer than the period
                x = 2 + int(t * 0.5);
                float v = val(rng);
                if (rng() % 50 == 0) v = std::numeric_limits<float>::quiet_NaN();
                if (rng() % 60 == 0) v = 5.0f;          // a burst above the top
                const int y = view::ValueRow(v, false, 0.0f, 300.0f, 302);
                all.push_back({x, y});
            }
            std::vector<plat::ui::Point> reduced;
            std::vector<int> xs;
            for (const auto& p : all) xs.push_back(p.x);
            view::ReduceLine(xs, [&](std::size_t i) { return all[i].y; }, reduced);
            EXPECT_LT(reduced.size(), all.size());
            QImage a = plat::ui::MakeOffscreen(x + 10, 310), b = a;
            {
                plat::ui::DC da(&a), db(&b);
                const plat::ui::Pen pen{plat::ui::PS_SOLID, width, plat::ui::RGB(200, 0, 0)};
                da.SelectPen(pen);
                db.SelectPen(pen);
                // Wide pens through Polyline (stroked segment by segment);
                // one-pixel lines segment by segment as well: one polyline
                // call of the rasteriser treats pixels at vertical turns along
                // the path differently from separate segments.
                auto stroke = [width](plat::ui::DC& dc, const std::vector<plat::ui::Point>& p) {
                    if (width > 1) {
                        dc.Polyline(p);
                        return;
                    }
                    dc.MoveTo(p[0]);
                    for (std::size_t i = 1; i < p.size(); ++i) dc.LineTo(p[i]);
                };
                stroke(da, all);
                stroke(db, reduced);
            }
            EXPECT_TRUE(a == b) << "width " << width << " trial " << trial;
        }
    }
}

// The renderer's line is the reduction of every record of the window.
TEST_F(TrendTest, RendererLineIsTheReductionOfEveryRecord) {
    Setup();
    view::TimeSpanIndexRaw(*doc) = 3;   // 300 s: all records fit, k = 2
    std::mt19937 rng(3);
    double t = 0;
    std::vector<int> xs, ys;
    for (int i = 0; i < 4000; ++i) {
        const float u = (rng() % 40 == 0) ? std::numeric_limits<float>::quiet_NaN() : float(rng() % 100);
        AddTrendRecord(t, {u});
        xs.push_back(i == 0 ? 2 : int(std::trunc(double(float(t)) * 2.0 + 2.0)));
        ys.push_back(view::ValueRow(u, false, 0.0f, 4.0f, 402));
        t += (rng() % 5 == 0) ? 0.0 : 0.05 * (rng() % 3);
    }
    ASSERT_LT(t, 300.0);
    view->DrawTrendGraph();
    std::vector<plat::ui::Point> expected;
    view::ReduceLine(xs, [&](std::size_t i) { return ys[i]; }, expected);
    EXPECT_EQ(view->TrendPoints.size(), expected.size());
    EXPECT_TRUE(view->TrendPoints == expected);
}

// Following the newest data with a search step s > 1 (a 60 s span at a 10 ms
// period: s = 5): the first point is the record just before the left edge,
// interpolated with the record after it, however the step falls; the line is
// the reduction of every record from there. The window's first record is the
// one at or before the edge a span before the newest record, in a file and in
// a live document alike; a live document maps its lines from that edge's
// pixel column (0.1 s wide here), so at 102.25 s they start at 42.2 s, not
// 42.25 s.
TEST_F(TrendTest, CaseNWithASearchStepStartsAtTheRecordBeforeTheEdge) {
    struct Case {
        const char* name;
        int periodMs;
        double lastExtra;   // the newest record lies this much after the 1 s grid
        bool fromFile;
    } cases[] = {
        {"s = 1, edge on a record", 1000, 0.0, true},
        {"s = 1, edge between records", 1000, 0.5, true},
        {"s = 5, edge on a record", 10, 0.0, true},
        {"s = 5, edge between records", 10, 0.5, true},
        {"s = 12, edge between records", 4, 0.25, true},
        {"live, s = 1, edge on a record", 1000, 0.0, false},
        {"live, s = 5, edge between records", 10, 0.5, false},
        {"live, s = 12, edge between records", 4, 0.25, false},
        {"live, s = 12, edge just after a record", 4, 0.07, false},
    };
    for (const Case& c : cases) {
        view.reset();
        doc = std::make_unique<CVarnixMVXDoc>();
        doc->DrawEnabledFlag = 1;
        Setup();
        doc->LoadedFromFileFlag = c.fromFile;
        doc->TrendRequestPeriodMs = c.periodMs;
        // Records 1 s apart (0 .. 102 s): value 10 up to record 40, then a
        // step to 50 that the window starts after.
        const int n = 103;
        std::vector<double> t;
        std::vector<float> u;
        for (int i = 0; i < n; ++i) {
            t.push_back(i == n - 1 ? i + c.lastExtra : double(i));
            u.push_back(i <= 40 ? 10.0f : 50.0f);
            AddTrendRecord(t.back(), {u.back()});
        }
        view->DrawTrendGraph();
        // The record at or before the left edge, e(newest) - 60, in a file
        // and in a live document alike.
        const double k = (620.0 - 20.0) / 60.0;
        const double edge = double(float(t[n - 1]) - 60.0f);
        int F = 0;
        if (c.fromFile)
            while (F + 1 < n && float(t[n - 1]) - float(t[std::size_t(F + 1)]) >= 60.0f) ++F;
        else
            while (F + 1 < n && float(t[std::size_t(F + 1)]) <= float(edge)) ++F;
        EXPECT_EQ(view->FirstShownRecord, F) << c.name;
        EXPECT_EQ(view->LastShownRecord, n - 1) << c.name;
        // Every record of the window mapped, the first on the left edge with
        // the value interpolated there (50: the step lies before the window).
        const double span = t[n - 1] - t[std::size_t(F)];
        double o = span > 60.0 ? edge : t[std::size_t(F)];
        int first = F;
        if (!c.fromFile && span >= 60.0) {
            o = double(float(view::ColumnStepOrigin(0.0, double(float(t[n - 1])), 60.0, 600)));
            EXPECT_LE(o, edge) << c.name;
            EXPECT_GT(o, edge - 0.1) << c.name;
            while (first > 0 && float(t[std::size_t(first)]) > float(o)) --first;
        }
        std::vector<int> xs, ys;
        for (int i = first; i < n; ++i) {
            xs.push_back(i == first ? 2 : int(std::trunc(double(float(t[std::size_t(i)]) - float(o)) * k + 2.0)));
            ys.push_back(view::ValueRow(i == first ? 50.0f : u[std::size_t(i)], false, 0.0f, 4.0f, 402));
        }
        std::vector<plat::ui::Point> expected;
        view::ReduceLine(xs, [&](std::size_t i) { return ys[i]; }, expected);
        EXPECT_TRUE(view->TrendPoints == expected) << c.name;
        ASSERT_FALSE(view->TrendPoints.empty()) << c.name;
        EXPECT_EQ(view->TrendPoints.front().y, 402 - 200) << c.name;
    }
}

TEST(TrendReduction, ValueRowsOfSpecialValues) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float u;
        bool log;
        int row;
    };
    for (Case c : {Case{nan, false, 402}, Case{inf, false, 2}, Case{-inf, false, 402}, Case{0.0f, true, 402},
                   Case{-1.0f, true, 402}, Case{inf, true, 2}, Case{1e-8f, true, 202}, Case{1e30f, true, 2}}) {
        const float base = c.log ? -12.0f : 0.0f, scale = c.log ? 50.0f : 4.0f;
        EXPECT_EQ(view::ValueRow(c.u, c.log, base, scale, 402), c.row) << c.u << " " << c.log;
    }
}

}  // namespace
}  // namespace viewtest
