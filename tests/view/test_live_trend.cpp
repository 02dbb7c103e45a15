// A view following the newest records draws each appended record from the
// reduction and the pixels it kept: the graph stays the same, pixel for
// pixel, as a full redraw of the same records, for the one- and two-graph
// Trend displays and the trend part of the Scan two-graph display.
#include <QImage>
#include <QStringList>
#include <cctype>
#include <cmath>
#include <ctime>
#include <limits>
#include <ostream>
#include <random>
#include <string>

#include "app/varnix_app.h"
#include "tests/view/view_test_support.h"
#include "view/drawing_objects.h"
#include "view/line_layer.h"
#include "view/trend_reduce.h"
#include "view/view_state.h"

namespace viewtest {
namespace {

enum class Display { Trend, TrendPair, ScanPair };

struct Case {
    const char* name;
    Display display;
    int span;          // time span row
    int periodMs;      // trend period (the search step s follows from it)
    bool bold;
    int channels;
    double start;      // elapsed time of the first record
    double step;       // mean distance of the records in seconds
    int first, appended;
};

struct LiveTrendTest : ViewFixture {
    std::unique_ptr<TestView> reference;   // redrawn whole every time
    std::mt19937 rng{11};
    double t = 0;

    TestView* Make() {
        auto v = std::make_unique<TestView>(doc.get(), &links);
        v->resize(1000, 600);
        v->OnInitialUpdate();
        v->resize(1000, 600);
        v->OnSize(1000, 600);
        v->ClientRect = {0, 0, 1000, 600};
        v->recordGraph = false;
        // Box 800 x 400 at (127, 52).
        v->GraphTop = 52;
        v->GraphBottom = 452;
        v->GraphHeight = 400;
        v->GraphBitmapBottom = 402;
        v->GraphLeft = 127;
        v->GraphWidth = 800;
        v->GraphRight = 927;
        return v.release();
    }
    void Setup(const Case& c) {
        CVarnixMVXApp& app = theApp();
        if (c.display == Display::ScanPair) {
            MakeScan(1, 5);
            doc->GraphDisplayMode = 1;
            view::ScanTwoGraphRatio(*doc) = 2;
            for (int m = 0; m < c.channels; ++m) {
                view::TrendLineTrace(*doc, m) = m + 1;
                view::TrendLineShown(*doc, m) = 1;
                app.TraceColor[m + 1] = plat::ui::RGB(40 * m, 200 - 30 * m, 90);
                app.TraceBold[m + 1] = c.bold;
            }
        } else {
            std::vector<int> masses;
            for (int k = 0; k < c.channels; ++k) masses.push_back(2 + k);
            MakeTrend(masses);
            for (int k = 0; k < 20; ++k) app.TrendChannelBold[k] = c.bold;
            view::BuildDrawingObjects(app, true);
            if (c.display == Display::TrendPair) {
                doc->GraphDisplayMode = 1;
                for (int k = 0; k < c.channels; ++k) view::BarShown(*doc, k) = 1;
            }
        }
        doc->TrendRequestPeriodMs = c.periodMs;
        view::TimeSpanIndexRaw(*doc) = c.span;
        for (int a = 0; a <= 3; ++a) SetRange(1, a, 1, 2, 0, 0, false);   // 0..100 linear
        if (c.display == Display::ScanPair)
            for (int a = 0; a <= 3; ++a) SetRange(0, a, 1, 2, 0, 0, false);
        view.reset(Make());
        reference.reset(Make());
        for (TestView* v : {view.get(), reference.get()}) {
            v->DrawGraphFrame();
            if (c.display == Display::TrendPair) v->SplitTrendPairAreas();
            if (c.display == Display::ScanPair) v->SplitScanPairAreas();
        }
        t = c.start;
    }
    // Records with bursts (equal times), gaps, NaN and values above the top.
    void Append(const Case& c) {
        std::vector<float> values;
        for (int k = 0; k < c.channels; ++k) {
            float u = float(rng() % 1000) / 10.0f;
            if (rng() % 40 == 0) u = std::numeric_limits<float>::quiet_NaN();
            if (rng() % 50 == 0) u = 500.0f;
            values.push_back(u);
        }
        if (c.display == Display::ScanPair) values.resize(5, 1.0f);
        AddTrendRecord(t, values, 1700000000 + std::int64_t(t));
        const int kind = int(rng() % 10);
        if (kind == 0) t += 40 * c.step;
        else if (kind > 3) t += c.step * double(rng() % 3);
    }
    void Draw(TestView& v, const Case& c) {
        switch (c.display) {
        case Display::Trend: v.DrawTrendGraph(); break;
        case Display::TrendPair: v.DrawTrendGraphPair(); break;
        case Display::ScanPair: v.RedrawScanCurves(); break;
        }
    }
    // The live view drawn as the program does after a reply; the reference
    // reduced and drawn whole.
    void DrawBoth(const Case& c) {
        Draw(*view, c);
        reference->TrendReduction.Forget();
        reference->ScanTrendReduction.Forget();
        Draw(*reference, c);
    }
    std::uint64_t Parts() const { return view->TrendReduction.PartReductions + view->ScanTrendReduction.PartReductions; }
    std::uint64_t Fulls() const { return view->TrendReduction.FullReductions + view->ScanTrendReduction.FullReductions; }
    // Where the live view's lines start, had the window to follow the newest
    // record past its span: for the Trend displays the pixel column of the
    // edge a span before the newest record (the columns counted from elapsed
    // time 0), for the Scan trend part that edge in time stamps.
    double LeftEdge(const Case& c) const {
        const int A = view::kTimeSpans[c.span].seconds;
        const CMVXData* newest = doc->Record(doc->RecordCount - 1);
        if (c.display == Display::ScanPair) return double(newest->TimeStamp - A);
        const int columns = (c.display == Display::TrendPair ? view->PairPlotWidth : view->GraphWidth) - 20;
        return view::ColumnStepOrigin(0.0, double(float(newest->ElapsedSeconds)), A, columns);
    }
    std::uint64_t Composed() const { return view->TrendLines.Composed + view->ScanTrendLines.Composed; }
    void TearDown() override {
        reference.reset();
        ViewFixture::TearDown();
    }
};

// Spans of 60 s (row 1) and 300 s (row 3).
const Case kAppendCases[] = {
    // Full windows from the first drawing on, several records a column.
    {"Trend, full window, s = 1, thin", Display::Trend, 3, 1000, false, 2, 0.0, 0.03, 4000, 60},
    {"Trend, full window, s = 12, bold, 3 lines", Display::Trend, 1, 4, true, 3, 50.0, 0.004, 4500, 60},
    {"Trend two-graph, full window, s = 5", Display::TrendPair, 1, 10, false, 2, 0.0, 0.004, 4500, 60},
    {"Trend two-graph, full window, s = 1, bold", Display::TrendPair, 3, 1000, true, 3, 0.0, 0.03, 4000, 60},
    {"Scan trend, full window, thin", Display::ScanPair, 3, 1000, false, 2, 0.0, 0.03, 4000, 60},
    {"Scan trend, full window, bold", Display::ScanPair, 1, 1000, true, 3, 0.0, 0.03, 4000, 60},
    {"Trend, every record fits, thin", Display::Trend, 3, 1000, false, 1, 0.0, 0.2, 400, 120},
    {"Trend, every record fits, bold, 3 lines", Display::Trend, 3, 1000, true, 3, 0.0, 0.3, 400, 120},
    {"Trend, following the newest, s = 5", Display::Trend, 1, 10, false, 2, 100.0, 0.02, 300, 120},
    {"Trend, window moves past the span", Display::Trend, 1, 1000, false, 2, 0.0, 0.2, 40, 100},
    {"Trend two-graph, s = 12", Display::TrendPair, 1, 4, false, 3, 0.0, 0.02, 300, 120},
    {"Trend two-graph, bold", Display::TrendPair, 3, 1000, true, 2, 0.0, 0.3, 300, 120},
    {"Scan trend, thin", Display::ScanPair, 3, 1000, false, 3, 0.0, 0.3, 300, 120},
    {"Scan trend, bold, window moves", Display::ScanPair, 1, 1000, true, 2, 0.0, 0.3, 40, 100},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Each case is a test of its own: they run side by side, and a busy
// machine does not push the fourteen of them past one test's time limit.
struct LiveTrendAppend : LiveTrendTest, ::testing::WithParamInterface<Case> {};

// Once the window holds more than its span its lines start at the column of
// the edge a span before the newest record: an appended record that leaves
// that column as it is reduces only the newest records, one that moves the
// edge into the next column reduces the whole window.
TEST_P(LiveTrendAppend, AppendedRecordsDrawTheSamePixelsAsAFullRedraw) {
    const Case& c = GetParam();
    doc = std::make_unique<CVarnixMVXDoc>();
    doc->DrawEnabledFlag = 1;
    Setup(c);
    for (int i = 0; i < c.first; ++i) Append(c);
    DrawBoth(c);
    int differing = 0, edgeKept = 0, edgeMoves = 0;
    // Following the newest records, a window that starts after the first
    // record holds a whole span.
    bool full = view->FirstShownRecord > 0;
    double edge = LeftEdge(c);
    for (int i = 0; i < c.appended; ++i) {
        Append(c);
        const std::uint64_t fulls = Fulls();
        DrawBoth(c);
        if (view->GraphBitmap != reference->GraphBitmap) ++differing;
        // A full window reduces everything again exactly when its left
        // edge moves.
        const double next = LeftEdge(c);
        if (full && view->FirstShownRecord > 0) {
            const bool moved = next != edge;
            EXPECT_EQ(Fulls() - fulls, moved ? 1u : 0u) << c.name << " record " << i;
            ++(moved ? edgeMoves : edgeKept);
        }
        full = view->FirstShownRecord > 0;
        edge = next;
        // The columns a click on the Scan trend part picks records from.
        const auto& a = view->ScanTrendSamples;
        const auto& b = reference->ScanTrendSamples;
        bool same = a.size() == b.size();
        for (std::size_t k = 0; same && k < a.size(); ++k) same = a[k].x == b[k].x && a[k].record == b[k].record;
        EXPECT_TRUE(same) << c.name << " record " << i;
        EXPECT_EQ(view->TrendPoints, reference->TrendPoints) << c.name << " record " << i;
    }
    EXPECT_EQ(differing, 0) << c.name;
    if (c.first >= 4000) {
        EXPECT_GT(edgeMoves, 0) << c.name;
        EXPECT_GT(edgeKept, 0) << c.name;
    }
    EXPECT_GT(Parts(), 0u) << c.name;
    EXPECT_GT(Composed(), 0u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveTrendAppend, ::testing::ValuesIn(kAppendCases),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             std::string name;
                             for (const char* p = i.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// Pixels of colour `colour` in `a` from column `from` on with no pixel of that
// colour in `b` within `columns` columns and `rows` rows.
int UnmatchedPixels(const QImage& a0, const QImage& b0, QRgb colour, int from, int columns, int rows) {
    const QImage a = a0.convertToFormat(QImage::Format_ARGB32), b = b0.convertToFormat(QImage::Format_ARGB32);
    auto at = [](const QImage& img, int x, int y) { return reinterpret_cast<const QRgb*>(img.constScanLine(y))[x]; };
    int unmatched = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = from; x < a.width(); ++x) {
            if (at(a, x, y) != colour) continue;
            bool found = false;
            for (int dy = -rows; dy <= rows && !found; ++dy)
                for (int dx = -columns; dx <= columns && !found; ++dx)
                    found = b.valid(x + dx, y + dy) && at(b, x + dx, y + dy) == colour;
            unmatched += !found;
        }
    return unmatched;
}

// A live window at a span of one day over more than a day of records that
// lie between column boundaries (about 2.2 s apart, a column is 110.8 s):
// the first record, the end times and the mouse's records are those of the
// exact edge a day before the newest record, the same as for the records
// drawn from a file; the lines lie within one column of the file's drawing;
// and at most one reply in 20 reduces the whole window.
TEST_F(LiveTrendTest, LiveDayWindowMatchesTheFileDrawingWithinAColumn) {
    for (bool bold : {false, true}) {
        const Case c{bold ? "day, bold" : "day, thin", Display::Trend, 11, 1000, bold, 1, 0.0, 2.2, 0, 400};
        doc = std::make_unique<CVarnixMVXDoc>();
        doc->DrawEnabledFlag = 1;
        Setup(c);
        std::unique_ptr<TestView> file(Make());
        file->DrawGraphFrame();
        const int A = view::kTimeSpans[11].seconds;
        ASSERT_EQ(A, 86400);
        int i = 0;
        auto append = [&] {
            AddTrendRecord(t, {float(50.0 + 40.0 * std::sin(i / 37.0) + 5.0 * ((i * 13) % 7))},
                           1700000000 + std::int64_t(t));
            t += 1.9 + 0.6 * double((i * 7) % 5) / 4.0 + 0.013;
            ++i;
        };
        while (t < A + 3600.0) append();
        DrawBoth(c);
        const QRgb pen = plat::ui::ToQColor(view::Drawing().TrendPens[1].color).rgb();
        auto endTexts = [](TestView& v) {
            std::vector<std::string> ends;
            for (const std::string& l : v.log)
                if (l.rfind("C TextOut", 0) == 0 && l.find(",477 ") != std::string::npos) ends.push_back(l);
            return ends;
        };
        auto clock = [](std::int64_t stamp) {
            const std::time_t tt = std::time_t(stamp);
            std::tm tm{};
            localtime_r(&tt, &tm);
            char b[32];
            std::strftime(b, sizeof b, "%m/%d-%H:%M:%S", &tm);
            return std::string(b);
        };
        const std::uint64_t wholeBefore = view->TrendReduction.FullReductions;
        const std::uint64_t partBefore = view->TrendReduction.PartReductions;
        int differing = 0, offColumn = 0;
        for (int r = 0; r < c.appended; ++r) {
            append();
            view->log.clear();
            file->log.clear();
            // Every reply drawn as the program does; every 20th one also
            // drawn whole and from the file to compare.
            if (r % 20 != 19) {
                Draw(*view, c);
                continue;
            }
            DrawBoth(c);
            doc->LoadedFromFileFlag = 1;
            file->TrendReduction.Forget();
            file->DrawTrendGraph();
            doc->LoadedFromFileFlag = 0;
            if (view->GraphBitmap != reference->GraphBitmap) ++differing;
            const int L = doc->RecordCount - 1;
            ASSERT_GT(view->FirstShownRecord, 0) << c.name;
            EXPECT_EQ(view->FirstShownRecord, file->FirstShownRecord) << c.name << " reply " << r;
            EXPECT_EQ(view->LastShownRecord, L) << c.name;
            const double edge = doc->Record(L)->ElapsedSeconds - A;
            EXPECT_LE(doc->Record(view->FirstShownRecord)->ElapsedSeconds, edge) << c.name;
            EXPECT_GT(doc->Record(view->FirstShownRecord + 1)->ElapsedSeconds, edge) << c.name;
            const auto ends = endTexts(*view);
            ASSERT_EQ(ends.size(), 2u) << c.name;
            EXPECT_EQ(ends, endTexts(*file)) << c.name << " reply " << r;
            EXPECT_EQ(ends[0], "C TextOut 127,477 \"" + clock(doc->Record(L)->TimeStamp - A) + " \"") << c.name;
            for (int x : {view->GraphLeft + 2, view->GraphLeft + 300, view->GraphRight - 40})
                EXPECT_EQ(view->TrendRecordAt(x), file->TrendRecordAt(x)) << c.name << " x " << x;
            // A point moves by less than a column; where a column's lowest or
            // highest point is joined from the other side, the rasteriser
            // may end the line a row short. The live lines' first column (x 2)
            // also holds the records of the edge's column that lie just
            // before the exact edge, which the file's window leaves out:
            // the comparison starts right of it and its neighbour.
            offColumn += UnmatchedPixels(view->GraphBitmap, file->GraphBitmap, pen, 4, 1, 1) +
                         UnmatchedPixels(file->GraphBitmap, view->GraphBitmap, pen, 4, 1, 1);
        }
        EXPECT_EQ(differing, 0) << c.name;
        EXPECT_EQ(offColumn, 0) << c.name;
        const std::uint64_t whole = view->TrendReduction.FullReductions - wholeBefore;
        const std::uint64_t part = view->TrendReduction.PartReductions - partBefore;
        EXPECT_EQ(whole + part, std::uint64_t(c.appended)) << c.name;
        EXPECT_GE(whole, 1u) << c.name << ": the window stepped on";
        EXPECT_LE(whole * 20, std::uint64_t(c.appended)) << c.name << ": " << whole << " whole reductions";
        file.reset();
        reference.reset();
        view.reset();
    }
}

// Points right of the image (a view that stopped following while the last
// replies of a measurement still came in): the layer draws what lies in the
// image, the same pixels as drawing the lines whole, and never begins
// painting on an empty strip (which Qt reports on the terminal).
QStringList g_qtWarnings;

TEST(LineLayer, PointsRightOfTheImageAreClippedWithoutPaintingAnEmptyStrip) {
    QImage live(100, 40, QImage::Format_ARGB32_Premultiplied);
    live.fill(Qt::white);
    QImage whole = live;
    const plat::ui::Pen pen{plat::ui::PS_SOLID, 0, plat::ui::RGB(200, 0, 0)};
    const std::vector<double> key = {1};
    view::LineLayer layer;
    std::vector<plat::ui::Point> points;
    g_qtWarnings.clear();
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { g_qtWarnings << m; });
    // Each call adds 16 columns of points; from the fifth on they run past
    // the image's right edge, as far as 250 columns.
    for (int call = 0; call < 16; ++call) {
        for (int x = call * 16; x < call * 16 + 16; ++x) points.push_back({x, 5 + (x * 7) % 30});
        const std::vector<view::LayerLine> lines = {{&points, points.size() > 8 ? points.size() - 8 : 0, pen}};
        plat::ui::DC dc(&live);
        layer.Draw(dc, live, lines, key, call > 0);
    }
    qInstallMessageHandler(before);
    EXPECT_TRUE(g_qtWarnings.isEmpty()) << g_qtWarnings.join("\n").toStdString();
    EXPECT_GT(layer.Composed, 0u);
    view::LineLayer wholeLayer;
    plat::ui::DC dc(&whole);
    wholeLayer.Draw(dc, whole, {{&points, points.size(), pen}}, key, false);
    EXPECT_TRUE(live == whole);
}

// Scrolling back, a change of span or range and a document that starts over
// reduce the whole window; following again goes on from there.
TEST_F(LiveTrendTest, ChangesReduceTheWholeWindowAgain) {
    // Records from 400 s on within a 300 s span: following the newest, the
    // window starts at the first record and only grows.
    const Case c{"Trend", Display::Trend, 3, 1000, false, 2, 400.0, 0.05, 600, 0};
    doc->DrawEnabledFlag = 1;
    Setup(c);
    for (int i = 0; i < c.first; ++i) Append(c);
    DrawBoth(c);
    auto step = [&](const char* what, bool whole) {
        const std::uint64_t full = view->TrendReduction.FullReductions;
        Append(c);
        DrawBoth(c);
        EXPECT_EQ(view->TrendReduction.FullReductions - full, whole ? 1u : 0u) << what;
        EXPECT_TRUE(view->GraphBitmap == reference->GraphBitmap) << what;
    };
    step("appended", false);
    view->HistoryPos = reference->HistoryPos = 20000;
    step("scrolled back", true);
    view->HistoryPos = reference->HistoryPos = view::kHistoryEnd;
    step("following again", true);
    step("appended", false);
    SetRange(1, 0, 1, 2, 2, 1, false);
    view->DrawGraphFrame();
    reference->DrawGraphFrame();
    step("range", true);
    view::TimeSpanIndexRaw(*doc) = 4;
    step("span", true);
    doc->ChannelDisplayValue[1] = 0;
    step("a line hidden", true);
    // The records replaced from the first one on (a new measurement).
    const int n = doc->RecordCount;
    doc->RecordCount = 0;
    t = 0;
    for (int i = 0; i < n; ++i) Append(c);
    step("records replaced", true);
    step("appended", false);
}

}  // namespace
}  // namespace viewtest
