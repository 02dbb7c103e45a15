// The Scan two-graph display: the spectrum beside the trend of chosen
// values of every scan.
#include <algorithm>
#include <QPainter>
#include <cmath>
#include <ctime>
#include <limits>

#include "app/varnix_app.h"
#include "tests/view/view_test_support.h"
#include "view/trend_reduce.h"
#include "view/view_state.h"

namespace viewtest {
namespace {

struct PairTest : ViewFixture {
    // Masses 1..5; the records carry the masses then the extra values switched on.
    void Setup(std::vector<int> extras = {}, int ratio = 2) {
        MakeScan(1, 5);
        for (int k : extras) doc->ScanExtraSwitch[k] = doc->ScanExtraAlarmSwitch[k] = 1;
        doc->GraphDisplayMode = 1;
        view::ScanTwoGraphRatio(*doc) = ratio;
        view::TimeSpanIndexRaw(*doc) = 0;
        for (int a = 1; a <= 3; ++a) SetRange(0, a, 1, 1, 0, 0, false);   // 0..10 linear
        for (int m = 0; m < 5; ++m) view::TrendLineTrace(*doc, m) = m + 1;
    }
    void Record(double t, std::vector<float> values) {
        AddTrendRecord(t, values, 1700000000 + std::int64_t(t));
    }
    void Draw(int cx = 1000, int cy = 600) {
        if (!view) MakeView(cx, cy);
        view->log.clear();
        view->DrawScanLayout();
    }
    std::vector<std::string> Polylines() const { return Lines("G Polyline"); }
    // The rows of a polyline's points.
    static std::vector<int> Rows(const std::string& line) {
        std::vector<int> out;
        std::size_t p = line.find(' ', 11);
        while (p != std::string::npos) {
            const std::size_t c = line.find(',', p);
            if (c == std::string::npos) break;
            out.push_back(std::stoi(line.substr(c + 1)));
            p = line.find(' ', c);
        }
        return out;
    }
};

TEST_F(PairTest, NoScanYetDrawsGridAndCaptionOnly) {
    Setup();
    view::TrendLineShown(*doc, 0) = 1;
    Draw();
    EXPECT_TRUE(Polylines().empty());
    EXPECT_FALSE(view->SecondHistoryEnabled);
    EXPECT_EQ(view->SecondHistoryPos, view::kHistoryEnd);
    EXPECT_FALSE(Lines("C TextOut").empty());
    bool caption = false;
    for (const std::string& l : Lines("C TextOut")) caption = caption || l.find("\"Time\"") != std::string::npos;
    EXPECT_TRUE(caption);
    // No end times under the trend part.
    for (const std::string& l : Lines("C TextOut"))
        EXPECT_EQ(l.find("," + std::to_string(view->GraphBottom + 25) + " "), std::string::npos) << l;
    // The horizontal grid of the trend part starts at its left edge.
    EXPECT_FALSE(Lines("G MoveTo " + std::to_string(view->TrendPartRect.left + 2) + ",").empty());
}

TEST_F(PairTest, ExtraLineTakesItsSlotAfterTheMasses) {
    struct Case {
        std::vector<int> extras;
        int aux;       // 1 T.P., 2 Ana1, 3 Ana2
        float expect;  // the value the line shows
    };
    // Values after the five masses: T.P. 1, Ana1 2, Ana2 3 when all are carried.
    for (const Case& c : {Case{{0, 1, 2}, 3, 3.0f}, Case{{1, 2}, 3, 2.0f}, Case{{0, 2}, 3, 2.0f},
                          Case{{2}, 3, 1.0f}, Case{{0, 1}, 2, 2.0f}, Case{{1}, 2, 1.0f}}) {
        doc = std::make_unique<CVarnixMVXDoc>();
        SetUp();
        Setup(c.extras);
        view::TrendLineTrace(*doc, 300) = c.aux;
        view::TrendLineShown(*doc, 300) = 1;
        std::vector<float> values{1e-9f, 1e-9f, 1e-9f, 1e-9f, 1e-9f};
        for (std::size_t k = 0; k < c.extras.size(); ++k) values.push_back(float(k + 1));
        Record(0, values);
        Record(10, values);
        Draw();
        ASSERT_EQ(Polylines().size(), 1u) << c.aux;
        const int B = view->GraphBitmapBottom;
        const int expect = view::ValueRow(c.expect, false, 0.0f, view->YAxisScale[c.aux], B);
        for (int y : Rows(Polylines()[0])) EXPECT_EQ(y, expect) << c.aux << " " << c.extras.size();
        view.reset();
    }
}

TEST_F(PairTest, HostLineOnlyWithTheTotalPressure) {
    for (int aux : {1, 2}) {
        doc = std::make_unique<CVarnixMVXDoc>();
        SetUp();
        Setup({0, 1});
        view::TrendLineTrace(*doc, 300) = aux;
        view::TrendLineShown(*doc, 300) = 1;
        view::TrendLineShown(*doc, 303) = 1;
        Record(0, {1, 1, 1, 1, 1, 2, 3});
        Record(10, {1, 1, 1, 1, 1, 2, 3});
        Draw();
        EXPECT_EQ(Polylines().size(), aux == 1 ? 2u : 1u) << aux;
        view.reset();
    }
}

TEST_F(PairTest, CursorLineOnlyInsideTheWindow) {
    Setup();
    view::TrendLineShown(*doc, 0) = 1;
    for (int i = 0; i < 200; ++i) Record(i * 1.0, {1e-9f, 1e-9f, 1e-9f, 1e-9f, 1e-9f});
    MakeView(1000, 600);
    for (int c : {150, 199, 2}) {
        view::ScanHistoryRecord(*doc) = c;
        Draw();
        const bool inside = c >= view->FirstShownRecord;
        // The mark is the only dotted line drawn from row 2 to the foot.
        int marks = 0;
        const std::string foot = "," + std::to_string(view->GraphBitmapBottom);
        for (std::size_t i = 1; i < view->log.size(); ++i) {
            const std::string& l = view->log[i];
            if (l.rfind("G LineTo ", 0) == 0 && l.size() > foot.size() && l.compare(l.size() - foot.size(), foot.size(), foot) == 0)
                ++marks;
        }
        const int grid = view::kTimeSpans[0].divisions - 1;
        EXPECT_EQ(marks, grid + (inside ? 1 : 0)) << c;
    }
}

TEST_F(PairTest, GraphOnlyGridWithoutLabels) {
    Setup();
    view::TrendLineShown(*doc, 0) = 1;
    Record(0, {1, 1, 1, 1, 1});
    Record(5, {1, 1, 1, 1, 1});
    for (int graphOnly : {0, 1}) {
        doc->GraphOnlyFlag = graphOnly;
        view.reset();
        Draw();
        const int labelRow = view->GraphHeight - 18;
        int labels = 0;
        for (const std::string& l : Lines("G TextOut"))
            if (l.find("," + std::to_string(labelRow) + " ") != std::string::npos) ++labels;
        EXPECT_EQ(labels > 0, graphOnly == 0) << graphOnly;
    }
}

TEST_F(PairTest, RatioOneDrawsNoSpectrum) {
    for (int ratio : {1, 2}) {
        doc = std::make_unique<CVarnixMVXDoc>();
        SetUp();
        Setup({}, ratio);
        Record(0, {1, 1, 1, 1, 1});
        doc->CurrentValues[3] = 5.0f;
        Draw();
        EXPECT_EQ(Lines("G Rectangle").empty(), ratio == 1) << ratio;
        view.reset();
    }
}

// Files from other installations: trace ids, value slots and ratios
// outside what this file carries draw nothing and never read past a record.
TEST_F(PairTest, HostileLineTablesDrawNothingUnsafe) {
    Setup({}, 0);
    Record(0, {1, 1, 1, 1, 1});
    Record(3, {1, 1, 1});   // a short record
    view::TrendLineShown(*doc, 0) = 1;
    view::TrendLineTrace(*doc, 0) = 7;       // mass 7: slot 6 beyond the values
    view::TrendLineShown(*doc, 1) = 1;
    view::TrendLineTrace(*doc, 1) = 999;     // no such trace
    view::TrendLineShown(*doc, 2) = 1;
    view::TrendLineTrace(*doc, 2) = -4;
    view::TrendLineTrace(*doc, 300) = 77;    // no such extra trace
    view::TrendLineShown(*doc, 300) = 1;
    view::TrendLineShown(*doc, 408) = 1;     // calculated value 99 without calculated values
    view::TimeSpanIndexRaw(*doc) = 999;
    Draw();
    EXPECT_TRUE(Polylines().empty());
    EXPECT_EQ(view->TrendPartRect.left, CVarnixMVXView::ScanPairSplit(view->GraphWidth, 2));
    view::TrendLineTrace(*doc, 0) = 3;       // a mass the records carry (slot 2): drawn
    Draw();
    EXPECT_EQ(Polylines().size(), 1u);
}

// Scans 10 s apart in a 2-minute window scrolled back one line: the window
// runs from F to the scan exactly a span later, which lies on the right edge,
// and the right end time is t(F) + 120 s.
TEST_F(PairTest, ScrolledBackWindowEndsOnTheScanASpanAfterItsFirst) {
    Setup();
    view::TrendLineShown(*doc, 0) = 1;
    view::TimeSpanIndexRaw(*doc) = 2;   // 2 minutes
    ASSERT_EQ(view::kTimeSpans[2].seconds, 120);
    for (int i = 0; i < 60; ++i) Record(i * 10.0, {float(i % 7), 1, 1, 1, 1});
    Draw();
    ASSERT_EQ(view->SecondHistoryPos, view::kHistoryEnd);
    view::TrendHistoryEnd(*doc) = doc->RecordCount - 1;   // the window ends on the newest scan
    view->OnHScroll(plat::ui::SB_LINELEFT, 0, view::IDC_SECOND_HISTORY_BAR);
    view->log.clear();
    Draw();
    ASSERT_NE(view->SecondHistoryPos, view::kHistoryEnd);
    const int F = view->FirstShownRecord, L = view->LastShownRecord;
    ASSERT_GT(F, 0);
    const std::int64_t tF = doc->Record(F)->TimeStamp;
    EXPECT_EQ(doc->Record(L)->TimeStamp, tF + 120);
    ASSERT_FALSE(view->ScanTrendSamples.empty());
    const int rightEdge = view->TrendPartRect.right - 2;
    EXPECT_EQ(view->ScanTrendSamples.back().x, rightEdge);
    EXPECT_EQ(view->ScanTrendSamples.back().record, L);
    const auto lines = Polylines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(" " + std::to_string(rightEdge) + ","), std::string::npos) << lines.back();
    // The end times, left then right, on the row under the graph.
    std::vector<std::string> ends;
    for (const std::string& l : Lines("C TextOut"))
        if (l.find("," + std::to_string(view->GraphBottom + 25) + " \"") != std::string::npos) ends.push_back(l);
    ASSERT_EQ(ends.size(), 2u);
    auto clock = [](std::int64_t t) {
        const std::time_t tt = std::time_t(t);
        std::tm tm{};
        localtime_r(&tt, &tm);
        char b[32];
        std::strftime(b, sizeof b, "%m/%d-%H:%M:%S", &tm);
        return std::string(b);
    };
    EXPECT_NE(ends[0].find("\"" + clock(tF) + " \""), std::string::npos) << ends[0];
    EXPECT_NE(ends[1].find("\" " + clock(tF + 120) + "\""), std::string::npos) << ends[1];
}

TEST_F(PairTest, PlottedSamplesStartAtTheLeftEdgeInColumnOrder) {
    Setup();
    view::TrendLineShown(*doc, 0) = 1;
    view::TimeSpanIndexRaw(*doc) = 0;
    for (int i = 0; i < 20; ++i) Record(i * 2.0, {1, 1, 1, 1, 1});
    Draw();
    ASSERT_FALSE(view->ScanTrendSamples.empty());
    EXPECT_EQ(view->ScanTrendSamples.front().x, view->TrendPartRect.left + 2);
    for (std::size_t i = 1; i < view->ScanTrendSamples.size(); ++i)
        EXPECT_LT(view->ScanTrendSamples[i - 1].x, view->ScanTrendSamples[i].x);
}

// Many scans per pixel column: the reduced line covers exactly the pixels
// of the line through every scan, thin and bold.
TEST_F(PairTest, ReducedTrendPartMatchesEveryRecord) {
    for (int bold : {0, 1}) {
        doc = std::make_unique<CVarnixMVXDoc>();
        SetUp();
        Setup();
        view::TimeSpanIndexRaw(*doc) = 4;   // 600 s: every scan fits
        theApp().TraceColor[3] = plat::ui::RGB(200, 0, 0);
        theApp().TraceBold[3] = bold;
        SetRange(1, 0, 1, 1, 0, 0, false);
        std::uint32_t seed = 12345;
        for (int i = 0; i < 3000; ++i) {
            seed = seed * 1664525u + 1013904223u;
            Record(i * 0.2, {1, 1, float((seed >> 8) % 1000) / 100.0f, 1, 1});
        }
        MakeView(1000, 600);
        view->recordGraph = false;
        Draw();
        const QImage base = view->GraphBitmap.copy();
        view::TrendLineShown(*doc, 2) = 1;
        Draw();
        const QImage got = view->GraphBitmap.copy();

        QImage want = base;
        {
            plat::ui::DC dc(&want);
            const int X0 = view->TrendPartRect.left + 2, U = view->TrendPartRect.Width() - 4 - 20;
            const double k = double(U) / 600.0;
            const std::int64_t t0 = doc->Record(0)->TimeStamp;
            std::vector<plat::ui::Point> pts;
            for (int i = 0; i < doc->RecordCount; ++i) {
                const CMVXData* r = doc->Record(i);
                const int x = i == 0 ? X0 : int(std::trunc(double(r->TimeStamp - t0) * k + X0));
                pts.push_back({x, view::ValueRow(r->Value(2), false, view->YAxisBase[0], view->YAxisScale[0],
                                                 view->GraphBitmapBottom)});
            }
            const plat::ui::Pen pen{plat::ui::PS_SOLID, bold ? 3 : 0, plat::ui::RGB(200, 0, 0)};
            dc.SelectPen(pen);
            dc.Polyline(pts);
        }
        // The scan cursor's mark (on the first column) and the sunken edge are
        // drawn after the lines: those pixels are left out.
        int differing = 0;
        for (int y = 2; y < view->GraphHeight + 2; ++y)
            for (int x = view->TrendPartRect.left + 5; x < view->TrendPartRect.right - 2; ++x)
                if (got.pixel(x, y) != want.pixel(x, y)) ++differing;
        EXPECT_EQ(differing, 0) << bold;
        view.reset();
    }
}

}  // namespace
}  // namespace viewtest

namespace viewtest {
namespace {

TEST_F(PairTest, LegendValuesAndCursorRow) {
    Setup({0});
    doc->ScanDisplaySelector = 1;
    view::TrendLineTrace(*doc, 300) = 1;
    view::TrendLineShown(*doc, 300) = 1;
    view::TrendLineShown(*doc, 2) = 1;
    view::TrendLineShown(*doc, 0) = 0;
    Record(0, {1e-9f, 2e-9f, 3e-9f, 4e-9f, 5e-9f, 7e-5f});
    for (int m = 1; m <= 5; ++m) doc->CurrentValues[m] = float(m) * 1e-9f;
    doc->CurrentValues[401] = 7e-5f;
    doc->ScanGraphValue = 3;
    MakeView(1000, 600);
    view::Extra(*doc).LegendRefreshRequest = 1;
    view->Invalidate();
    view->RedrawNow();
    Draw();
    // The values column keeps the runtime's three exponent digits.
    ASSERT_EQ(view->LvItemCount(view::IDC_LEGEND_SELECT), 6);
    EXPECT_EQ(view->LvGetItemText(view::IDC_LEGEND_SELECT, 2, 2), "3.00e-009");
    EXPECT_EQ(view->LvGetItemText(view::IDC_LEGEND_SELECT, 5, 2), "7.00e-005");
    EXPECT_TRUE(view->LvIsSelected(view::IDC_LEGEND_SELECT, 2));
    ASSERT_EQ(view->LvItemCount(view::IDC_LEGEND_TREND), 2);
    EXPECT_EQ(view->LvGetItemText(view::IDC_LEGEND_TREND, 0, 2), "3.00e-009");
    EXPECT_EQ(view->LvGetItemText(view::IDC_LEGEND_TREND, 1, 2), "7.00e-005");
    // The cursor outside the recipe's range selects no row.
    doc->ScanGraphValue = 40;
    Draw();
    EXPECT_EQ(view->LvGetNextSelected(view::IDC_LEGEND_SELECT), -1);
}

// Marking the cursor's row in the legend after a redraw is not a pick in the
// list: the curves are drawn once.
TEST_F(PairTest, TheCursorRowMarkedAfterARedrawDrawsNoSecondTime) {
    Setup({0});
    doc->ScanDisplaySelector = 1;
    Record(0, {1e-9f, 2e-9f, 3e-9f, 4e-9f, 5e-9f, 7e-5f});
    doc->ScanGraphValue = 3;
    MakeView(1000, 600);
    view::Extra(*doc).LegendRefreshRequest = 1;
    view->Invalidate();
    view->RedrawNow();
    Draw();
    ASSERT_TRUE(view->LvIsSelected(view::IDC_LEGEND_SELECT, 2));
    for (int cursor : {4, 1}) {
        doc->ScanGraphValue = cursor;
        view->log.clear();
        view->RedrawScanCurves();
        EXPECT_TRUE(view->LvIsSelected(view::IDC_LEGEND_SELECT, cursor - 1)) << cursor;
        EXPECT_EQ(view->LvGetNextSelected(view::IDC_LEGEND_SELECT), cursor - 1) << cursor;
        EXPECT_EQ(doc->ScanGraphValue, cursor);
        const auto cursorLabels = std::count_if(view->log.begin(), view->log.end(), [](const std::string& l) {
            return l.find("\"m/z=") != std::string::npos;
        });
        EXPECT_EQ(cursorLabels, 1) << cursor;
    }
}

TEST_F(PairTest, SpectrumPitchFourFillsAndAboveOutlines) {
    for (float pitch : {4.0f, 4.01f}) {
        doc = std::make_unique<CVarnixMVXDoc>();
        SetUp();
        Setup();
        Record(0, {1, 1, 1, 1, 1});
        for (int m = 1; m <= 5; ++m) doc->CurrentValues[m] = 5.0f;
        MakeView(1000, 600);
        Draw();
        view->BarPitch = pitch;
        view->log.clear();
        view->RedrawScanCurves();
        EXPECT_EQ(Lines("G Rectangle").empty(), pitch == 4.0f) << pitch;
        view.reset();
    }
}

TEST_F(PairTest, LabelsOnlyBeforeTheFirstReply) {
    Setup({0});
    doc->ScanDisplaySelector = 1;
    MakeView(1000, 600);
    Draw();
    EXPECT_TRUE(Has("C TextOut 5,100 \"T.P.\""));
    EXPECT_TRUE(Has("C TextOut 5,140 \"Cursor\""));
    int values = 0;
    for (const std::string& l : Lines("C TextOut 5,"))
        if (l.find("Pa") != std::string::npos) ++values;
    EXPECT_EQ(values, 0);
}

}  // namespace
}  // namespace viewtest
