// The printed page model, the printed axes, dashes, header file names, the
// print Y mapping, the trend print's per-column reduction, and golden
// previews of every page kind.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "platform/ui/dc.h"
#include "view/panels/print_page.h"
#include "view/panels/print_renderers.h"

using namespace plat::ui;
using panels::AxisRange;

namespace {

// Counts the recorded calls whose text starts with prefix. Calling rfind with position 0 can match
// only at the very start, so it works as a starts-with test and does not scan the rest of the
// string.
int countPrefix(const std::vector<std::string>& calls, const std::string& prefix) {
    return int(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

// A4 as the device reports it (mm).
constexpr int kA4W = 210, kA4H = 297;

// Margins come in thousandths of an inch and the page is in tenths of a millimetre. The integer
// division by 10 drops the last digit first: 1009 becomes 100, and 100 * 2.54 is 254, while 1010
// becomes 101, and 256.54 is cut to 256.
TEST(PrintPageModel, MarginsAreCutToHundredthsOfAnInchBeforeConversion) {
    struct Case {
        int margin, units;
    } cases[] = {{1000, 254}, {1005, 254}, {1009, 254}, {1010, 256}, {0, 0}, {500, 127}};
    for (const Case& c : cases) {
        const auto p = panels::MakePrintPage(c.margin, c.margin, c.margin, c.margin, kA4W, kA4H);
        ASSERT_TRUE(p) << c.margin;
        EXPECT_EQ(p->page.left, c.units) << c.margin;
        EXPECT_EQ(p->page.top, -c.units) << c.margin;
        // The truncation follows the subtraction here. For a margin of 1010 the right edge is
        // int(2100 - 256.54) = 1843, one less than 2100 minus the cut left margin of 256.
        EXPECT_EQ(p->page.right, int(2100 - (c.margin / 10) * 2.54)) << c.margin;
        // Vertical positions are negative because y grows upwards from the top of the sheet. With
        // a margin of 1000 the bottom edge is -(2970 - 254) = -2716.
        EXPECT_EQ(p->page.bottom, -int(2970 - (c.margin / 10) * 2.54)) << c.margin;
    }
}

// A square page counts as landscape. That decides which side scales the fonts and whether asp is
// fixed at 1 or is the ratio of the two scales.
TEST(PrintPageModel, PortraitLandscapeAndSquarePages) {
    struct Case {
        int w, h;
        bool portrait;
    } cases[] = {{210, 297, true}, {297, 210, false}, {250, 250, false}, {420, 297, false}};
    for (const Case& c : cases) {
        const auto p = panels::MakePrintPage(1000, 1000, 1000, 1000, c.w, c.h);
        ASSERT_TRUE(p);
        // The 508 is the two margins of 254 taken off each side in tenths of a millimetre. A4
        // portrait gives sx = (2100 - 508) / 10000 = 0.1592 and sy = (2970 - 508) / 10000 =
        // 0.2462.
        const float sx = float((c.w * 10 - 508) / 10000.0), sy = float((c.h * 10 - 508) / 10000.0);
        EXPECT_FLOAT_EQ(p->sx, sx);
        EXPECT_FLOAT_EQ(p->sy, sy);
        EXPECT_EQ(p->portrait, c.portrait);
        EXPECT_FLOAT_EQ(p->asp, c.portrait ? 1.0f : sx / sy);
        // Most fonts follow the height in portrait and the width otherwise, so A4 gets the same
        // size either way round: int(180 * 0.2462) = 44.
        const float s = c.portrait ? sy : sx;
        EXPECT_EQ(p->print.height, int(180 * s));
        EXPECT_EQ(p->bold.height, int(180 * s));
        EXPECT_EQ(p->bold.weight, FW_BOLD);
        EXPECT_EQ(p->small.height, int(150 * s));
        EXPECT_EQ(p->tiny.height, int(130 * sx)) << "the tiny font follows the width on every page";
        EXPECT_EQ(p->vert.height, int(180 * s));
        EXPECT_EQ(p->vert.escapement, -900);
        EXPECT_EQ(p->print.face, "Luchida Console");
        const panels::PrintPens pens = panels::MakePrintPens(*p, 0x0000FF);
        // In landscape asp is sx / sy, so this product reduces to 4 * sx; in portrait it is 4 *
        // sy. On A4 both give about 0.985, hence a frame of 9 units, axis and bar pens of 4 and a
        // grid pen of 1 after truncation.
        const float u = p->sy * 4 * p->asp;
        EXPECT_EQ(pens.frame.width, int(u * 10));
        EXPECT_EQ(pens.axis.width, int(u * 5));
        EXPECT_EQ(pens.bar.width, int(u * 5));
        EXPECT_EQ(panels::MakePrintPens(*p, 0, true).bar.width, int(u * 3));
        EXPECT_EQ(pens.grid.width, int(u * 2));
        // The pens were made for 0x0000FF, and the bar pen holds half of that channel, rounded
        // down.
        EXPECT_EQ(pens.bar.color, 0x00007Fu);
    }
}

// MakePrintPage returns an empty optional when the margins cross, and callers must test for that
// before they dereference it. The closest row is a top margin of 11700: 1170 * 2.54 is cut to
// 2971, one unit past the bottom edge at 2970.
TEST(PrintPageModel, MarginsThatLeaveNoRoomGiveNoPage) {
    struct Case {
        int l, t, r, b;
        bool room;
    } cases[] = {
        {1000, 1000, 1000, 1000, true},
        {4200, 1000, 4200, 1000, false},   // right == left on A4 portrait
        {9000, 1000, 0, 1000, false},      // right < left
        {1000, 6000, 1000, 6000, false},   // top <= bottom
        {1000, 11700, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(panels::MakePrintPage(c.l, c.t, c.r, c.b, kA4W, kA4H).has_value(), c.room) << c.l << " " << c.t;
}

// Both separators count whatever the platform, and the later one wins in a mixed path. A path that
// ends in a separator yields an empty name, not the folder's name.
TEST(PrintHeader, FileNameFollowsTheLastSlashOrBackslash) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {{"/data/S1_261214.kzs", "S1_261214.kzs"},
                 {"C:\\Data\\S2.kzs", "S2.kzs"},
                 {"/mnt/share\\win\\S3.kzs", "S3.kzs"},
                 {"dir\\sub/S4.kzs", "S4.kzs"},
                 {"S5.kzs", "S5.kzs"},
                 {"", ""},
                 {"/data/", ""}};
    for (const Case& c : cases) EXPECT_EQ(panels::FileNamePart(c.path), c.name) << c.path;
}

// The number of pieces is the length divided by the period, rounded up: over 100 units a period of
// 30 gives 4 and one of 200 still gives 1. Periods below 2, zero and negative ones included, must
// return without drawing.
TEST(PrintDashes, APeriodBelowTwoDrawsNothingAndOthersEndOnTheEdge) {
    struct Case {
        int period, pieces;
    } cases[] = {{-5, 0}, {0, 0}, {1, 0}, {2, 50}, {10, 10}, {30, 4}, {200, 1}};
    for (const Case& c : cases) {
        RecordingDC v, h;
        // The vertical line runs downwards, towards negative y, and the horizontal one to the
        // right, so both signs of the step are exercised with the same expected count.
        panels::DashVertical(v, 7, 0, -100, c.period);
        panels::DashHorizontal(h, -7, 0, 100, c.period);
        EXPECT_EQ(countPrefix(v.Calls(), "LineTo"), c.pieces) << c.period;
        EXPECT_EQ(countPrefix(h.Calls(), "LineTo"), c.pieces) << c.period;
    }
    // A last piece that would pass the edge stops on it.
    RecordingDC dc;
    panels::DashVertical(dc, 0, 0, -25, 10);
    ASSERT_FALSE(dc.Calls().empty());
    EXPECT_EQ(dc.Calls().back(), "LineTo 0,-25");
}

// Shared set-up for the axis tests: a surface to record on, an A4 portrait page with one-inch
// margins and the pens made for it. The page must be declared before the pens, because members are
// initialised in declaration order and the pens are computed from the page.
struct AxisFixture : ::testing::Test {
    QImage image{600, 600, QImage::Format_RGB32};
    panels::PrintPageModel page = *panels::MakePrintPage(1000, 1000, 1000, 1000, kA4W, kA4H);
    panels::PrintPens pens = panels::MakePrintPens(page, 0xFF);
};

TEST_F(AxisFixture, MainAxisTicksAndTheirBoundedList) {
    struct Case {
        const char* what;
        // The values are top mantissa, top exponent, bottom mantissa, bottom exponent and whether
        // the scale is logarithmic. {5, -6, 3, -10, true} runs from 5e-6 down to 3e-10 and has
        // four decades inside it, 1e-6 to 1e-9.
        AxisRange r;
        int height;
        int recorded;   // at least, and never more than the list holds
        bool minorTicks;
    } cases[] = {
        {"linear 0..5e-6", {5, -6, 0, -6, false}, 1600, 4, false},
        {"linear 1e-5 top", {1, -5, 0, -6, false}, 1600, 9, false},
        {"log 1e-12..1e-4", {1, -4, 1, -12, true}, 1600, 7, true},
        {"log over 20 decades", {1, 10, 1, -10, true}, 600, 19, false},
        {"log over 40 decades", {1, 20, 1, -20, true}, 600, 20, false},
        {"log 3e-10..5e-6", {5, -6, 3, -10, true}, 1600, 4, true},
    };
    for (const Case& c : cases) {
        RecordingDC dc(&image);
        // The graph rectangles below are in tenths of a millimetre with y upwards, which is what
        // MM_LOMETRIC maps. That is why their top is -300 and their bottom lies further below
        // zero.
        dc.SetMapMode(MM_LOMETRIC);
        panels::PrintAxes axes(page, pens);
        axes.graph = {500, -300, 1500, -300 - c.height};
        axes.YAxis(dc, c.r);
        // Decades are placed by the float 10^e: one at an end may count as inside.
        EXPECT_GE(axes.tickCount, c.recorded) << c.what;
        // The tick list holds 20 entries. Over 40 decades there are 39 inner ones, so the cap and
        // not the range decides the count there.
        EXPECT_LE(axes.tickCount, std::min(c.recorded + 2, 20)) << c.what;
        // Other drawing can reuse the recorded ticks, so each has to lie within the graph, where
        // top is the larger value because y grows upwards.
        for (int i = 0; i < axes.tickCount; ++i) {
            EXPECT_LE(axes.ticks[std::size_t(i)], axes.graph.top) << c.what;
            EXPECT_GE(axes.ticks[std::size_t(i)], axes.graph.bottom) << c.what;
        }
        // Minor ticks start two units left of the axis.
        EXPECT_EQ(countPrefix(dc.Calls(), "MoveTo 498,") > 0, c.minorTicks) << c.what;
    }
}

TEST_F(AxisFixture, LinearMainAxisLabelsEveryFifth) {
    RecordingDC dc(&image);
    dc.SetMapMode(MM_LOMETRIC);
    panels::PrintAxes axes(page, pens);
    axes.graph = {500, -300, 1500, -1300};
    axes.YAxis(dc, {5, -6, 0, -6, false});
    ASSERT_EQ(axes.tickCount, 4);
    // Ticks are stored from the top down. On a graph 1000 units high, 4e-6 of 5e-6 lies at -1300 +
    // 800 = -500, and the last one, 1e-6, at -1300 + 200 = -1100.
    EXPECT_EQ(axes.ticks[0], -500);   // 4e-6 at four fifths
    EXPECT_EQ(axes.ticks[3], -1100);
    // Mantissa and exponent are separate texts, so "-6" is looked for on its own. The quotes are
    // part of the recorded call and make the search match a whole text.
    for (const char* label : {"\"5x10\"", "\"4x10\"", "\"1x10\"", "\"0x10\"", "\"-6\""})
        EXPECT_GT(std::count_if(dc.Calls().begin(), dc.Calls().end(),
                                [&](const std::string& s) { return s.find(label) != std::string::npos; }),
                  0)
            << label;
}

// Ranges that cannot be scaled have to end before any division or logarithm: equal or reversed
// ends, a mantissa of zero or below on a log scale, and exponents beyond what is accepted. The
// user still sees the end labels, so the bad setting can be read from the paper.
TEST_F(AxisFixture, DegenerateRangesDrawOnlyTheirEndLabels) {
    struct Case {
        const char* what;
        AxisRange r;
    } cases[] = {
        {"equal ends", {1, -5, 1, -5, false}},
        {"max below min", {1, -8, 1, -5, false}},
        {"log mantissa 0", {1, -4, 0, -8, true}},
        {"log negative mantissa", {-3, -4, 1, -8, true}},
        {"log equal ends", {2, -4, 2, -4, true}},
        {"exponent refused", {1, 9999, 1, -8, true}},
        {"exponent refused low", {1, 2, 1, -2147483647, false}},
    };
    for (const Case& c : cases) {
        RecordingDC dc(&image);
        dc.SetMapMode(MM_LOMETRIC);
        panels::PrintAxes axes(page, pens);
        axes.graph = {500, -300, 1500, -1300};
        axes.YAxis(dc, c.r);
        EXPECT_EQ(axes.tickCount, 0) << c.what;
        EXPECT_EQ(countPrefix(dc.Calls(), "LineTo"), 0) << c.what;
        // Two ends with a mantissa text and an exponent text each make four.
        EXPECT_EQ(countPrefix(dc.Calls(), "TextOut"), 4) << c.what;

        QImage exImage = image.copy(), scImage = image.copy();
        RecordingDC ex(&exImage);
        ex.SetMapMode(MM_LOMETRIC);
        axes.TrendExtraAxis(ex, c.r, "Ana1", "(Pa)", 100);
        EXPECT_EQ(countPrefix(ex.Calls(), "TextOut"), 4) << c.what << ": name, unit and end labels";
        EXPECT_EQ(countPrefix(ex.Calls(), "LineTo"), 1) << c.what << ": the axis line alone";
        RecordingDC sc(&scImage);
        sc.SetMapMode(MM_LOMETRIC);
        axes.ScanExtraAxis(sc, c.r, "T.P.", "(Pa)", 0xFF, 100, 1e-6f);
        EXPECT_EQ(countPrefix(sc.Calls(), "TextOut"), 4) << c.what;
        EXPECT_EQ(countPrefix(sc.Calls(), "LineTo"), 4) << c.what << ": the bar frame alone";
    }
}

// A damaged file's top mantissa far above 9 ticks no more steps than a top
// of 100 does, never one per unit.
TEST_F(AxisFixture, TopMantissaAboveNineTicksABoundedRun) {
    // A top of 10 is just above the usual single digit, and a million stands for a corrupt value.
    // Both must stay under the same limit; one step per unit would draw a million lines for the
    // second.
    for (int top : {10, 1000000}) {
        const AxisRange r{top, -6, 0, -6, false};
        RecordingDC main(&image), extra(&image);
        main.SetMapMode(MM_LOMETRIC);
        extra.SetMapMode(MM_LOMETRIC);
        panels::PrintAxes axes(page, pens);
        axes.graph = {500, -300, 1500, -1300};
        axes.YAxis(main, r);
        axes.TrendExtraAxis(extra, r, "Ana1", "(Pa)", 100);
        // The limit of 110 is the 100 steps plus some room for strokes that are not ticks, such as
        // the extra axis's own line.
        EXPECT_LE(countPrefix(main.Calls(), "LineTo"), 110) << top;
        EXPECT_LE(countPrefix(extra.Calls(), "LineTo"), 110) << top;
    }
}

TEST_F(AxisFixture, TrendExtraAxisBelowZeroTicksMinusOneToMinusFour) {
    RecordingDC dc(&image);
    dc.SetMapMode(MM_LOMETRIC);
    panels::PrintAxes axes(page, pens);
    axes.graph = {500, -300, 1500, -1300};
    axes.TrendExtraAxis(dc, {-1, 0, -5, 1, false}, "Rat1", "", 100);
    // The quotes in the search text demand the whole label, so a longer text that merely contains
    // -1 is not counted. Finding exactly one of each also shows that no tick is drawn twice.
    for (const char* label : {"\"-1\"", "\"-2\"", "\"-3\"", "\"-4\""})
        EXPECT_EQ(std::count_if(dc.Calls().begin(), dc.Calls().end(),
                                [&](const std::string& s) { return s.find(label) != std::string::npos; }),
                  1)
            << label;
    EXPECT_EQ(std::count_if(dc.Calls().begin(), dc.Calls().end(),
                            [&](const std::string& s) { return s.find("\"-5\"") != std::string::npos; }),
              0);
}

// The graph spans y = 0 at the top to -1000 at the bottom. On the log range of eight decades 1e-8
// is four decades up, hence -500. Zero, negative and NaN values go to the bottom and positive
// infinity to the top; a range with equal ends puts its value at the bottom.
TEST(PrintValueY, ValuesThatHaveNoPlaceLandOnAnEdge) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const AxisRange log{1, -4, 1, -12, true}, lin{5, -6, 0, -6, false};
    struct Case {
        AxisRange r;
        double v;
        int y;
    } cases[] = {
        {log, 0, -1000},     {log, -1e-6, -1000}, {log, nan, -1000}, {log, inf, 0},
        {log, 1e-8, -500},   {log, 1, 0},         {log, 1e-20, -1000},
        {lin, 2.5e-6, -500}, {lin, nan, -1000},   {lin, -inf, -1000}, {lin, 1e30, 0},
        {{1, -5, 1, -5, false}, 1e-5, -1000},
    };
    // One unit of tolerance allows for the rounding of the logarithm and the cut to an integer.
    for (const Case& c : cases) EXPECT_NEAR(panels::PrintValueY(c.r, c.v, 0, -1000), c.y, 1) << c.v;
}

// Reducing the points per column is only allowed to save work, not to change the picture. The test
// draws the reduced and the full point list and compares the images.
TEST(TrendLinePoints, EveryRecordOrReducedTheLineCoversTheSamePixels) {
    // Bursts, gaps and records at equal times; pens of 0 and 3 units.
    std::vector<float> t, v;
    for (int i = 0; i < 4000; ++i) {
        // The first 1000 records are 0.01 s apart, the next 1000 all stand at 10 s, and the rest
        // follow one second apart up to 2009 s. Many records therefore fall into one column at the
        // start, and 1000 of them have no time between them at all.
        t.push_back(i < 1000 ? float(i) * 0.01f : i < 2000 ? 10.0f : float(i - 1990));
        v.push_back(float(std::sin(i * 0.37) * 400));
    }
    auto tf = [&](int i) { return t[std::size_t(i)]; };
    auto vf = [&](int i) { return v[std::size_t(i)]; };
    // The values lie within 400 either side of zero, so y stays between -900 and -100, and its
    // negation fits the 1200-pixel image used below.
    auto yf = [](float x) { return int(-500 + x); };
    for (bool following : {true, false})
        for (double S : {100.0, 5000.0}) {
            // The window takes the first and last record, its length in seconds, the units per
            // second, the left edge and whether it follows the newest record. 1800 / S keeps the
            // plot 1800 units wide for both lengths.
            panels::TrendWindow w{0, 3999, S, 1800.0 / S, 100, following};
            std::vector<Point> reduced;
            panels::TrendLinePoints(w, tf, vf, yf, reduced);
            std::vector<Point> all;
            // The last argument switches the reduction off, which gives the reference line with
            // the records' points kept.
            panels::TrendLinePoints(w, tf, vf, yf, all, false);
            EXPECT_GE(all.size(), reduced.size());
            for (int pen : {0, 3}) {
                // Images are compared and not point lists, since the two lists differ in length by
                // design and only the covered pixels have to agree.
                QImage a(2200, 1200, QImage::Format_RGB32), b(2200, 1200, QImage::Format_RGB32);
                a.fill(Qt::white);
                b.fill(Qt::white);
                auto draw = [&](QImage& img, const std::vector<Point>& pts, bool segments) {
                    DC dc(&img);
                    dc.SelectPen({PS_SOLID, pen, 0});
                    if (segments) {
                        for (std::size_t i = 1; i < pts.size(); ++i) {
                            // The points use y upwards and this DC has no metric mapping set, so y
                            // is negated to land inside the image.
                            dc.MoveTo(pts[i - 1].x, -pts[i - 1].y);
                            dc.LineTo(pts[i].x, -pts[i].y);
                        }
                    } else {
                        std::vector<Point> flipped;
                        for (const Point& p : pts) flipped.push_back({p.x, -p.y});
                        dc.Polyline(flipped);
                    }
                };
                draw(a, reduced, false);
                draw(b, all, false);
                EXPECT_EQ(a, b) << following << " " << S << " " << pen;
            }
            // Only the long window is checked for savings. At 0.36 units per second several
            // records share a column, while at 18 units per second records one second apart have
            // columns of their own and little can be dropped.
            if (S > 1000) {
                EXPECT_LT(reduced.size(), all.size() / 2) << "reduced to a few points per column";
            }
            ASSERT_FALSE(reduced.empty());
            EXPECT_EQ(reduced.front().x, 100) << "the line starts at the left edge";
        }
}

// The line is interpolated where the window cuts it, and that divides by the time between two
// neighbours. Records with equal times make this zero, so the code must not interpolate between
// them.
TEST(TrendLinePoints, EqualRecordTimesNeverDivide) {
    // A window whose end falls between two records at the same time.
    std::vector<float> t{0, 5, 5, 5, 20}, v{1, 2, 3, 4, 5};
    auto tf = [&](int i) { return t[std::size_t(i)]; };
    auto vf = [&](int i) { return v[std::size_t(i)]; };
    // Turns a NaN or infinite value into -999, which none of the real values 1 to 5 can produce
    // (they give 10 to 50). A division by zero thus shows up as a point the test can recognise.
    auto yf = [](float x) { return std::isfinite(x) ? int(x * 10) : -999; };
    for (bool following : {true, false}) {
        std::vector<Point> pts;
        // Following, the 15 s window starts at 20 - 15 = 5, exactly on the three equal times.
        // Otherwise it starts at 0 and ends at 15, between the records at 5 and 20.
        panels::TrendLinePoints({0, 4, 15.0, 10.0, 0, following}, tf, vf, yf, pts);
        for (const Point& p : pts) EXPECT_NE(p.y, -999) << following;
    }
    std::vector<float> same{3, 3, 3};
    std::vector<Point> pts;
    // Here the whole run has a single time, so no pair of neighbours gives a usable interval.
    panels::TrendLinePoints({0, 2, 1.0, 10.0, 0, false}, [&](int i) { return same[std::size_t(i)]; }, vf, yf, pts);
    for (const Point& p : pts) EXPECT_NE(p.y, -999);
}

// TrendLinesPoints builds the points of several lines in one pass over the records. It must give
// exactly what TrendLinePoints gives for each line alone, with and without reduction, so the two
// functions have to be changed together.
TEST(TrendLinePoints, AllLinesAtOnceGiveEachLinesOwnPoints) {
    // Windows that fit, follow the newest record (its start between records,
    // on a record, or before the first) or are scrolled back (their end
    // between records or on one), with bursts of equal times and a NaN.
    std::vector<float> t, v;
    for (int i = 0; i < 3000; ++i) t.push_back(i < 800 ? float(i) * 0.05f : i < 900 ? 40.0f : float(i - 860));
    const std::size_t lines = 3;
    // The third line gets a NaN at every 97th record. This checks that a gap in one line does not
    // disturb the points of its neighbours in the shared pass.
    auto val = [&](int r, std::size_t k) -> float {
        if (k == 2 && r % 97 == 0) return std::nanf("");
        return float(std::sin(r * (0.11 + 0.07 * double(k))) * 300 + 100 * double(k));
    };
    // Finite values of the three lines stay at -400 or above, so -700 marks a NaN unmistakably.
    // The factor k + 1 gives the lines different scales, and a mix-up of line indices would show.
    auto y = [](std::size_t k, float x) { return std::isfinite(x) ? int(x * float(k + 1) * 0.5f) - 200 : -700; };
    struct Case {
        int f, l;
        double S;
        bool following;
    };
    // The newest record is at 2999 - 860 = 2139 s. A following window of 1000.5 s starts at
    // 1138.5, between records, and one of 1000 s at 1139, on a record. The row from 500 to 950
    // starts at 25 s and ends at 55 s, across the burst at 40 s. In the last row the final record
    // precedes the first, so the range is empty.
    const Case cases[] = {{0, 2999, 1e6, true}, {0, 2999, 1000.5, true}, {0, 2999, 1000.0, true},
                          {100, 2999, 5000.0, true}, {0, 2999, 100.5, false}, {0, 2999, 100.0, false},
                          {500, 950, 30.0, false}, {10, 5, 10.0, true}};
    for (const Case& c : cases)
        for (bool reduce : {true, false}) {
            const panels::TrendWindow w{c.f, c.l, c.S, 2000.0 / c.S, 50, c.following};
            auto tf = [&](int i) { return t[std::size_t(i)]; };
            std::vector<std::vector<Point>> all(lines);
            panels::TrendLinesPoints(w, tf, val, y, all, reduce);
            for (std::size_t k = 0; k < lines; ++k) {
                std::vector<Point> one;
                // The wrappers fix the line index k, so the single-line function sees the same
                // values and the same y mapping as the shared pass did.
                panels::TrendLinePoints(
                    w, tf, [&](int r) { return val(r, k); }, [&](float x) { return y(k, x); }, one, reduce);
                ASSERT_EQ(all[k].size(), one.size()) << c.f << " " << c.S << " " << k;
                for (std::size_t i = 0; i < one.size(); ++i)
                    EXPECT_TRUE(all[k][i].x == one[i].x && all[k][i].y == one[i].y) << c.S << " line " << k << " " << i;
            }
        }
}

}  // namespace

// ---------------------------------------------------------------- renderers

#include "platform/ui/printing.h"
#include "app/varnix_app.h"
#include "tests/support/print_page_compare.h"
#include "tests/view/view_test_support.h"
#include "tools/datagen/datagen.h"
#include "view/view_state.h"

namespace {

// Base for the page tests. The document and its view must exist before printAt runs, because it
// prints through the view; trendDocument creates both, and derived fixtures do so in their own
// helpers.
struct PrintRendererTest : viewtest::ViewFixture {
    // The page of the view's document on A4 landscape at `dpi`, recorded.
    std::vector<std::string> printAt(double dpi) {
        PageSetupValues setup;
        setup.landscape = true;
        // The preview is sized in pixels per millimetre, so dots per inch are divided by 25.4: 100
        // dpi is about 3.94.
        QImage sheet = MakePreviewPage(setup, dpi / 25.4);
        RecordingDC dc(&sheet);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(panels::PrintViewPage(*view, dc));
        return dc.Calls();
    }
    void trendDocument(int records) {
        MakeTrend({2, 18, 28, 32, 40, 44});
        SetRange(1, 0, 1, -4, 1, -12, true);
        // One record every half second, with two records sharing each whole-second time stamp.
        // Besides ordinary values the channels carry a varying one, a zero, a NaN and 1e30, so the
        // printed lines meet values that have no place on a log axis.
        for (int i = 0; i < records; ++i)
            AddTrendRecord(i * 0.5, {1e-6f, 2e-7f, float(1e-8 * (1 + (i % 7))), 0.0f, std::nanf(""), 1e30f}, 1700000000 + i / 2);
        MakeView(900, 600);
        view->RedrawNow();
    }
};

// Modes 1 and 2 pick a different page when the second graph is on, mode 6 prints like mode 2, and
// mode 3 ignores the flag. Other modes, unknown numbers included, fall to kind 0.
TEST_F(PrintRendererTest, DispatchByModeAndSecondGraph) {
    struct Case {
        int mode, two, kind;
    } cases[] = {{1, 0, 1}, {1, 1, 2}, {2, 0, 3}, {2, 1, 4}, {6, 0, 3}, {6, 1, 4},
                 {3, 0, 5}, {3, 1, 5}, {4, 0, 0}, {5, 1, 0}, {0, 0, 0}, {99, 0, 0}};
    for (const Case& c : cases) {
        doc->MeasurementMode = c.mode;
        view::TwoGraphs(*doc) = c.two;
        EXPECT_EQ(panels::PageKindOf(*doc), c.kind) << c.mode << " " << c.two;
    }
}

// Calls are recorded in page units and not in pixels, so the lists must be identical at any
// resolution. A difference would mean that a position depends on device rounding, for instance
// through a measured text width.
TEST_F(PrintRendererTest, OneLayoutAtEveryResolution) {
    trendDocument(300);
    const auto at72 = printAt(72), at150 = printAt(150), at600 = printAt(600);
    // Guards the comparisons below, which two empty recordings would also pass.
    EXPECT_GT(at72.size(), 100u);
    EXPECT_EQ(at72, at150);
    EXPECT_EQ(at72, at600);
}

TEST_F(PrintRendererTest, TheHeaderStandsAt1800ScaleUnitsFromTheLeftMargin) {
    trendDocument(20);
    doc->SetPathName("C:\\data\\S3_261214_101010.kzs", false);
    const auto calls = printAt(100);
    const auto page = *panels::MakePrintPage(1000, 1000, 1000, 1000, 297, 210);
    // On A4 landscape sx / asp equals sy, so the offset is 1800 * 0.1592 = 286.56. With the left
    // margin of 254 the text starts at 540, at the top margin's -254.
    const std::string head = "TextOut " + std::to_string(int(1800 * page.sx / page.asp + page.page.left)) + "," +
                             std::to_string(page.page.top) + " \"Data File Name : S3_261214_101010.kzs , Sensor 3\"";
    EXPECT_NE(std::find(calls.begin(), calls.end(), head), calls.end()) << head;
}

// The points "x,y" of a recorded call, its text left out.
std::vector<std::pair<long, long>> callPoints(const std::string& call) {
    std::vector<std::pair<long, long>> out;
    // Everything from the first quote on is cut off, since a printed text may contain commas and
    // digits that would be taken for coordinates.
    const std::string shapes = call.substr(0, call.find('"'));
    // The position rests on the space before the next item. The loop ends when no further space is
    // found or when nothing follows the last one.
    std::size_t at = shapes.find(' ');
    while (at != std::string::npos && at + 1 < shapes.size()) {
        const std::size_t next = shapes.find(' ', at + 1);
        const std::string item = shapes.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        // Items without a comma are not points and are skipped. atol stops at the first character
        // that is not a digit, so "498,-300" gives 498 from its start and -300 from behind the
        // comma.
        const std::size_t comma = item.find(',');
        if (comma != std::string::npos)
            out.push_back({std::atol(item.c_str()), std::atol(item.c_str() + comma + 1)});
        at = next;
    }
    return out;
}

TEST_F(PrintRendererTest, EveryPageKindPrintsHostileValuesWithoutFault) {
    // Out-of-range ratios, axis ends, history positions and cursor rows,
    // NaN and huge values: every page kind still prints its header and its
    // graph, and nothing it draws leaves the sheet (A4 landscape, 0.1 mm,
    // y downwards from 0).
    trendDocument(50);
    struct Case {
        int mode, two, kind;
    } cases[] = {{1, 0, 1}, {1, 1, 2}, {2, 0, 3}, {2, 1, 4}, {6, 0, 3}, {6, 1, 4},
                 {3, 0, 5}, {3, 1, 5}, {4, 0, 0}, {4, 1, 0}, {5, 0, 0}, {5, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.two));
        doc->MeasurementMode = c.mode;
        view::TwoGraphs(*doc) = c.two;
        view::ScanTwoGraphRatio(*doc) = c.two ? 7 : -3;   // out of range ratios
        doc->ScanGraphXStart = -50;
        doc->ScanGraphXEnd = 9999;
        // The document holds 50 records, so position 100 lies beyond its end, as does the cursor
        // record set next.
        view->HistoryPos = c.two ? 100 : view::kHistoryEnd;
        view->CursorRecord = 1 << 30;
        doc->CursorValues[3] = std::nanf("");
        doc->CurrentValues[401] = -1e38f;
        // Spreads the values from -500 to 8499 out of order, so the rows neither rise steadily nor
        // stay positive.
        for (int i = 0; i <= 400; ++i) doc->CalibrationTable[i].DacValue = (i * 997) % 9000 - 500;
        doc->CalibrationTable[7].PointFlag = 1;
        doc->CalibrationTable[7].PointDac = 1 << 30;
        ASSERT_EQ(panels::PageKindOf(*doc), c.kind);
        const auto calls = printAt(100);
        const int lines = countPrefix(calls, "Polyline") + countPrefix(calls, "LineTo");
        if (c.kind == 0) {
            // Calibration and Degas print an empty page.
            EXPECT_EQ(lines + countPrefix(calls, "TextOut"), 0);
            continue;
        }
        bool header = false;
        for (const std::string& call : calls)
            header = header || call.find("\"Data File Name : ") != std::string::npos;
        EXPECT_TRUE(header);
        EXPECT_GE(lines, 4);   // at least the graph's frame
        // Keeps the first offending call and not a flag, so that a failure names the drawing call
        // to look for. The sheet lies on its side, which is why x is limited by the A4 height and
        // y by its width.
        std::string offSheet;   // the first call that draws outside
        for (const std::string& call : calls)
            for (const auto& [x, y] : callPoints(call))
                if (offSheet.empty() && !(x >= 0 && x <= kA4H * 10 && y <= 0 && y >= -kA4W * 10))
                    offSheet = call;
        EXPECT_EQ(offSheet, "");
    }
}

// Printing can change the document: when the end time lies before the start time, the page code
// writes the current time into it.
TEST_F(PrintRendererTest, AStoppedAnalogPrintStampsItsEndTime) {
    trendDocument(2);
    doc->MeasurementMode = 3;
    doc->StartTime = 1700000000;
    doc->EndTime = 5;   // before the start
    // Sets the clock that the printing code reads, which makes the stamped time predictable.
    links.now = 1700000100;
    printAt(100);
    EXPECT_EQ(doc->EndTime, 1700000100);
}

// The Scan spectrum beside its sub-trend: the generated Scan of m/z 1..50
// with the total pressure and both analog inputs, five m/z lines and the
// T.P. line shown beside the spectrum, ten minutes wide.
struct ScanPairPrint : PrintRendererTest {
    // The document is replaced and filled before MakeView, so that the view is built on the
    // finished data. Each record gets a host pressure above zero so that its line can be drawn
    // when a test shows it.
    void scanPair(int records) {
        doc = datagen::MakeScanDocumentWithAnalogs(records);
        doc->DrawEnabledFlag = 1;
        doc->SensorNumber = 3;
        datagen::SetTwoGraphs(*doc);
        for (int i = 0; i < records; ++i) doc->Record(i)->HostPressure = 3e-4f;
        MakeView(1000, 600);
        view->RedrawNow();
    }
    panels::PrintPageModel page() const { return *panels::MakePrintPage(1000, 1000, 1000, 1000, 297, 210); }
    // Looks for a whole text at a given x and leaves y open, since the legend's rows stand below
    // one another. The length is tested first because the subtraction of unsigned sizes would wrap
    // for a call shorter than the tail.
    static bool hasText(const std::vector<std::string>& calls, int x, const std::string& text) {
        const std::string head = "TextOut " + std::to_string(x) + ",", tail = " \"" + text + "\"";
        for (const std::string& c : calls)
            if (c.rfind(head, 0) == 0 && c.size() >= tail.size() &&
                c.compare(c.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        return false;
    }
    // Counts a whole text at any position. The leading space and quote in the tail keep a longer
    // text with the same ending from matching.
    static int texts(const std::vector<std::string>& calls, const std::string& text) {
        const std::string tail = " \"" + text + "\"";
        return int(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
            return c.rfind("TextOut ", 0) == 0 && c.size() >= tail.size() &&
                   c.compare(c.size() - tail.size(), tail.size(), tail) == 0;
        }));
    }
};

// Label and line follow different conditions for the host pressure. Its line is drawn whenever it
// is shown, but its name needs the PLC flag and a pressure address as well, so two rows expect
// seven lines without "TP(Host)". The mass names are padded to seven characters, the other two are
// not.
TEST_F(ScanPairPrint, TheLegendNamesEveryShownLineAtTheLeftEdge) {
    scanPair(30);
    const int L = page().page.left;
    struct Case {
        const char* what;
        int plc, pressWord, hostShown, subShown;
        bool tp, host;
        int lines;   // trend lines drawn
    } cases[] = {
        {"T.P. beside the masses", 0, 0, 0, 1, true, false, 6},
        {"host pressure shown, no PLC", 0, 1, 1, 1, true, false, 7},
        {"host pressure with the PLC", 1, 1, 1, 1, true, true, 7},
        {"PLC without a pressure word", 1, 0, 1, 1, true, false, 7},
        {"sub data hidden", 1, 1, 1, 0, false, true, 6},
        {"sub data and host pressure hidden", 1, 1, 0, 0, false, false, 5},
    };
    for (const Case& c : cases) {
        theApp().PlcFlag = c.plc;
        links.host.PressAddress = c.pressWord;
        view::TrendLineShown(*doc, 303) = c.hostShown;
        view::TrendLineShown(*doc, 300) = c.subShown;
        const auto calls = printAt(100);
        EXPECT_TRUE(hasText(calls, L, "H2O    ")) << c.what;
        EXPECT_TRUE(hasText(calls, L, "N2     ")) << c.what;
        EXPECT_EQ(hasText(calls, L, "T.P."), c.tp) << c.what;
        EXPECT_EQ(hasText(calls, L, "TP(Host)"), c.host) << c.what;
        // Every line once: five masses, the sub data, the host pressure.
        EXPECT_EQ(countPrefix(calls, "Polyline"), c.lines) << c.what;
    }
    // The flag belongs to the application object that other tests share, so it is put back.
    theApp().PlcFlag = 0;
}

// Records are 10 s apart, so the ten-minute window runs from 1390 s to 1990 s. Record 199 sits on
// its right edge and record 170 at 1700 s, both inside; record 0 is outside and draws no cursor.
TEST_F(ScanPairPrint, TheCursorMarksTheShownRecordOnlyInsideTheWindow) {
    scanPair(200);   // 1,990 s, following: the last ten minutes are shown
    view::ScanHistoryRecord(*doc) = 199;
    const auto inside = printAt(100);
    view::ScanHistoryRecord(*doc) = 0;   // long before the window
    const auto before = printAt(100);
    EXPECT_GT(countPrefix(inside, "MoveTo"), countPrefix(before, "MoveTo")) << "no dashed cursor in the window";
    view::ScanHistoryRecord(*doc) = 170;
    const auto later = printAt(100);
    // The dashed line has the same height wherever it stands, so the number of strokes must not
    // depend on the record.
    EXPECT_EQ(countPrefix(later, "MoveTo"), countPrefix(inside, "MoveTo"));
}

TEST_F(ScanPairPrint, TheWindowEndsAreLabelledWithDateAndTime) {
    scanPair(200);
    const auto calls = printAt(100);
    // Following: the window ends at the newest record and starts ten
    // minutes before it.
    const std::int64_t last = doc->Record(199)->TimeStamp;
    char end[32], start[32];
    std::time_t te = std::time_t(last), ts = std::time_t(last - 600);
    // localtime returns a pointer to storage that the next call overwrites, so each result is
    // formatted before the other time is converted. The local zone is used here without setting
    // one.
    std::strftime(end, sizeof end, "%m/%d-%H:%M:%S", std::localtime(&te));
    std::strftime(start, sizeof start, "%m/%d-%H:%M:%S", std::localtime(&ts));
    EXPECT_EQ(texts(calls, end), 1) << end;
    EXPECT_EQ(texts(calls, start), 1) << start;
    // "TrendOnly" keeps no spectrum: no "m/z" and no bars, the trend still drawn.
    view::ScanTwoGraphRatio(*doc) = 1;
    const auto only = printAt(100);
    EXPECT_EQ(texts(only, "m/z"), 0);
    // Sums the three kinds of filled box, so the test does not depend on which call draws a bar.
    auto boxes = [](const std::vector<std::string>& c) {
        return countPrefix(c, "Rectangle") + countPrefix(c, "FillSolidRect") + countPrefix(c, "FillRect");
    };
    EXPECT_LE(boxes(only) + 50, boxes(calls)) << "the spectrum's 50 bars are gone";
    // The five masses and the T.P. line remain; the host pressure is not shown in this set-up.
    EXPECT_EQ(countPrefix(only, "Polyline"), 6);
}

// As the room shrinks, the start label loses its date first, then the end label does, then the
// start label goes and at last the end label too.
TEST(ScanTrendEndLabels, TheLabelsFallBackAsTheTrendNarrows) {
    QImage sheet = MakePreviewPage(PageSetupValues{}, 100 / 25.4);
    RecordingDC dc(&sheet);
    const auto page = *panels::MakePrintPage(1000, 1000, 1000, 1000, 297, 210);
    // The font has to be selected before any width is measured. The function under test measures
    // with the same DC, so both use the same units.
    dc.SelectFont(page.small);
    auto w = [&](const char* s) { return dc.GetTextExtent(s).cx; };
    // The widths at which one form gives way to the next. A form needs strictly more room than its
    // texts take, so exactly both already falls back while both + 1 does not.
    const int both = 2 * w("12/10-12:34:56 "), timeDate = w("12:34:56 ") + w(" 12/10-12:34:56"),
              times = w("12:34:56 ") + w(" 12:34:56"), one = w(" 12:34:56");
    // The rows rely on these widths being strictly ordered. If two were equal, a row would
    // describe a different step than it names.
    ASSERT_GT(both, timeDate);
    ASSERT_GT(timeDate, times);
    ASSERT_GT(times, one);
    struct Case {
        int W;
        const char* start;
        const char* end;
    } cases[] = {
        {both + 1, "%m/%d-%H:%M:%S", "%m/%d-%H:%M:%S"},
        {both, "%H:%M:%S", "%m/%d-%H:%M:%S"},
        {timeDate + 1, "%H:%M:%S", "%m/%d-%H:%M:%S"},
        {timeDate, "%H:%M:%S", "%H:%M:%S"},
        {times, nullptr, "%H:%M:%S"},
        {one + 1, nullptr, "%H:%M:%S"},
        {one, nullptr, nullptr},
        {0, nullptr, nullptr},
        {-40, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const panels::EndLabelFormats f = panels::ScanTrendEndLabelFormats(dc, c.W);
        // A null format means no label. The values are wrapped in strings because comparing the
        // pointers would compare addresses and not the texts.
        EXPECT_EQ(f.start ? std::string(f.start) : "none", c.start ? std::string(c.start) : "none") << c.W;
        EXPECT_EQ(f.end ? std::string(f.end) : "none", c.end ? std::string(c.end) : "none") << c.W;
    }
}

// Golden previews: each page kind rendered at 100 dpi on A4 landscape, as
// the preview shows it, against tests/view/golden/print_<kind>.png
// (CORVANE_UPDATE_GOLDEN=1 writes them anew). Outside the texts every pixel
// matches; the texts' boxes hold within a fifth as much ink as the golden
// ones, so another build of the monospace face does not fail them.
struct PrintGolden : PrintRendererTest {
    std::string savedTz;
    bool hadTz = false;
    // Makes the rendering independent of the machine by fixing the time zone and the colours. Both
    // are state of the whole process, so the old values are saved for TearDown.
    void SetUp() override {
        PrintRendererTest::SetUp();
        // Clock labels and time-grid lines fall on local whole minutes and hours.
        if (const char* tz = std::getenv("TZ")) {
            // Remembers that the variable existed, since an unset TZ has to be removed again and
            // not restored as an empty one.
            hadTz = true;
            savedTz = tz;
        }
        setenv("TZ", "UTC", 1);
        tzset();
        // The sub-trend's lines in the program's default colours.
        std::copy(std::begin(theApp().TraceColor), std::end(theApp().TraceColor), savedColours.begin());
        // Repeats the 20 default colours over the identifiers: 1 to 20 take colours 1 to 20, and
        // 21 starts again at 1. Entry 0 is left as it is.
        for (int k = 1; k < kTraceIds; ++k) theApp().TraceColor[k] = DefaultChannelColor((k - 1) % 20 + 1);
    }
    void TearDown() override {
        std::copy(savedColours.begin(), savedColours.end(), std::begin(theApp().TraceColor));
        if (hadTz) setenv("TZ", savedTz.c_str(), 1);
        else unsetenv("TZ");
        // The C library keeps its own zone data, so a changed TZ takes effect for certain only
        // after tzset.
        tzset();
        PrintRendererTest::TearDown();
    }
    std::array<COLORREF, kTraceIds> savedColours{};
    // A Scan as opened from its file: the spectrum shown is the cursor record's.
    static void openedScan(CVarnixMVXDoc& d) {
        d.LoadedFromFileFlag = 1;
        const int first = d.Recipe().i16(doc::rcp::ScanFirstMass);
        // Clamping keeps a stale cursor index within the records. The document must hold at least
        // one, so that the upper bound is not below the lower.
        const CMVXData* rec = d.Record(std::clamp(d.ScanCursorIndex, 0, d.RecordCount - 1));
        ASSERT_NE(rec, nullptr);
        for (int j = 0; j < d.ScanPointCount; ++j) d.CursorValues[first + j] = rec->Value(j);
        // Extra inputs are packed behind the scan points, and a switched-off input takes no slot.
        // With 50 points and the first and third input on, values 50 and 51 go to entries 401 and
        // 403.
        int extra = d.ScanPointCount;
        for (int i = 0; i < 3; ++i)
            if (d.ScanExtraSwitch[i]) d.CursorValues[401 + i] = rec->Value(extra++);
    }
    // Takes ownership of the document and completes it before the view is created, so the first
    // redraw already finds the cursor values, sensor number and file name that the page prints.
    void show(std::unique_ptr<CVarnixMVXDoc> d) {
        doc = std::move(d);
        if (doc->MeasurementMode == 1) openedScan(*doc);
        doc->DrawEnabledFlag = 1;
        doc->SensorNumber = 2;
        doc->SetPathName("/data/S2_261214_101010" + std::string(doc->MeasurementMode == 3 ? ".kza" : ".kzt"), false);
        MakeView(1000, 600);
        view->RedrawNow();
    }
    void check(const std::string& kind) {
        PageSetupValues setup;
        setup.landscape = true;
        QImage page = MakePreviewPage(setup, 100 / 25.4);
        printcompare::InkDC dc(&page);
        ASSERT_TRUE(panels::PrintViewPage(*view, dc));
        const std::string path = std::string(CORVANE_SOURCE_DIR) + "/tests/view/golden/print_" + kind + ".png";
        // When no golden file exists the page is saved as the new one and the comparison is
        // skipped, so such a run passes. A new image should be looked at before it is kept.
        if (std::getenv("CORVANE_UPDATE_GOLDEN") || !QFile::exists(QString::fromStdString(path))) {
            ASSERT_TRUE(page.save(QString::fromStdString(path))) << path;
            return;
        }
        // Converted to the page's format so that equal colours compare equal. A file that cannot
        // be read gives a null image, which fails the size check.
        const QImage golden = QImage(QString::fromStdString(path)).convertToFormat(page.format());
        ASSERT_EQ(golden.size(), page.size()) << kind;
        // The boxes come from the page just printed. If a text moves, the golden ink at its old
        // place lies outside them and counts as a difference.
        auto inText = [&](int x, int y) {
            for (const QRect& b : dc.textBoxes)
                if (b.contains(x, y)) return true;
            return false;
        };
        const QRgb white = qRgb(255, 255, 255);
        long differences = 0, ink = 0, goldenInk = 0;
        std::string first;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb a = page.pixel(x, y), b = golden.pixel(x, y);
                if (inText(x, y)) {
                    ink += a != white;
                    goldenInk += b != white;
                } else if (a != b && ++differences == 1) {
                    first = std::to_string(x) + "," + std::to_string(y);
                }
            }
        EXPECT_EQ(differences, 0) << kind << ": first at " << first;
        // The extra 1 keeps the tolerance above zero when the golden page has no text at all, as
        // with the empty page.
        EXPECT_NEAR(double(ink), double(goldenInk), 0.2 * double(goldenInk) + 1) << kind;
    }
};

TEST_F(PrintGolden, Trend) {
    auto d = datagen::MakeTrendDocument(600);
    view::TimeSpanIndexRaw(*d) = 4;   // ten minutes hold the whole run
    show(std::move(d));
    ASSERT_EQ(panels::PageKindOf(*doc), 3);
    check("trend");
}

TEST_F(PrintGolden, TrendWithBars) {
    auto d = datagen::MakeTrendDocument(600);
    datagen::SetTwoGraphs(*d);
    view::TimeSpanIndexRaw(*d) = 4;
    show(std::move(d));
    ASSERT_EQ(panels::PageKindOf(*doc), 4);
    check("trend_bars");
}

TEST_F(PrintGolden, ScanSpectrum) {
    show(datagen::MakeScanDocument(30));
    ASSERT_EQ(panels::PageKindOf(*doc), 1);
    check("scan");
}

TEST_F(PrintGolden, ScanSpectrumWithItsSubTrend) {
    auto d = datagen::MakeScanDocumentWithAnalogs(200);
    datagen::SetTwoGraphs(*d);
    // Set before show, because the view draws from the records as soon as it is created.
    for (int i = 0; i < 200; ++i) d->Record(i)->HostPressure = 3e-4f;
    show(std::move(d));
    ASSERT_EQ(panels::PageKindOf(*doc), 2);
    check("scan_pair");
}

TEST_F(PrintGolden, AnalogSweep) {
    show(datagen::MakeAnalogDocument());
    ASSERT_EQ(panels::PageKindOf(*doc), 5);
    check("analog");
}

// Calibration and Degas have no printed graph: blank paper.
TEST_F(PrintGolden, CalibrationPageStaysEmpty) {
    show(datagen::MakeTrendDocument(50));
    // The mode is changed after the view was built as a trend. The page kind is read from the
    // document at print time, so the change still takes effect.
    doc->MeasurementMode = 4;
    ASSERT_EQ(panels::PageKindOf(*doc), 0);
    check("empty");
}

}  // namespace
