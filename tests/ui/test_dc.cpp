// Drawing with GDI placement rules on images, recording and PDF surfaces.
#include <QFile>
#include <QPainter>
#include <cmath>
#include <QFontDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "platform/ui/dc.h"
#include "tests/support/test_env.h"

using namespace plat::ui;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Dark means a grey value below 128, so saturated red (87) and blue (39) count as dark too, while
// faint antialiased edges do not. The point must lie inside the image.
bool isDark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

// Bounding box of the dark pixels.
QRect inkBox(const QImage& img) {
    // Starts as a null rectangle, and uniting that with the first dark pixel gives just the pixel.
    // Without dark pixels it stays null, so callers assert that it is not empty before using its
    // edges.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (isDark(img, x, y))
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

}  // namespace

TEST(Colours, ColorrefIsBlueGreenRed) {
    // Red lies in the lowest byte: 0x12, then 0x34 and 0x56 above it, read as one number
    // 0x00563412.
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x00563412u);
    EXPECT_EQ(ToQColor(RGB(255, 0, 0)), QColor(255, 0, 0));
    QImage img = MakeOffscreen(4, 4);
    {
        // The DC lives in its own block so that painting has ended before the pixels are read; the
        // tests below do the same.
        DC dc(&img);
        dc.FillSolidRect({0, 0, 2, 2}, RGB(255, 0, 0));
    }
    EXPECT_EQ(QColor(img.pixel(1, 1)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(img.pixel(2, 2)), QColor(255, 255, 255));  // right / bottom excluded
}

TEST(Drawing, TextIsPlacedFromItsTopLeftCorner) {
    QImage img = MakeOffscreen(200, 60);
    Size extent;
    {
        DC dc(&img);
        // No background cell is painted, so the ink measured below is glyphs alone.
        dc.SetBkMode(TRANSPARENT);
        // As in GDI, a negative height asks for the character height, a positive one for the
        // height of the whole cell.
        dc.SelectFont({"MS Sans Serif", -20});
        dc.TextOut(30, 10, "HHHH");
        // Measured while the font is still selected, since the extent belongs to the DC's current
        // font.
        extent = dc.GetTextExtent("HHHH");
    }
    const QRect ink = inkBox(img);
    ASSERT_FALSE(ink.isEmpty());
    // Capitals start a pixel or two inside the cell, never above or left of it.
    EXPECT_GE(ink.left(), 30);
    EXPECT_LE(ink.left(), 33);
    EXPECT_GE(ink.top(), 10);
    EXPECT_LE(ink.top(), 16);
    // QRect::right() is the last column itself, while 30 + cx is one past the cell, so a glyph may
    // overhang by one pixel.
    EXPECT_LE(ink.right(), 30 + extent.cx);
    EXPECT_LE(ink.bottom(), 10 + extent.cy);
}

TEST(Drawing, AlignedAndOpaqueText) {
    QImage img = MakeOffscreen(200, 60);
    {
        DC dc(&img);
        dc.SetBkMode(OPAQUE);
        dc.SetBkColor(RGB(0, 0, 255));
        dc.SetTextColor(kWhite);
        // The anchor 150,50 is now the lower right corner of the cell, so the last painted pixel
        // is 149,49. The checks outside step over column 150 and row 50.
        dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
        dc.TextOut(150, 50, "Mass");
    }
    // The opaque background cell ends at the anchor point.
    EXPECT_EQ(QColor(img.pixel(149, 49)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(img.pixel(151, 49)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(img.pixel(149, 51)), QColor(255, 255, 255));
}

TEST(Drawing, RotatedCaptionRunsUpwards) {
    QImage img = MakeOffscreen(60, 200);
    {
        DC dc(&img);
        dc.SetBkMode(TRANSPARENT);
        Font f{"MS Sans Serif", -16};
        // The escapement counts tenths of a degree.
        f.escapement = 900;  // 90 degrees counter-clockwise
        dc.SelectFont(f);
        dc.TextOut(10, 180, "Pressure");
    }
    const QRect ink = inkBox(img);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.height(), 3 * ink.width());  // tall, narrow: the text is vertical
    EXPECT_LE(ink.bottom(), 180);               // it starts at the anchor and runs up
    EXPECT_GE(ink.left(), 10);                  // the cell's top faces left: ink to the right
}

TEST(Drawing, OnePixelDottedPen) {
    QImage img = MakeOffscreen(40, 5);
    {
        DC dc(&img);
        dc.SelectPen({PS_DOT, 1, kBlack});
        dc.MoveTo(0, 2);
        dc.LineTo(30, 2);
    }
    std::string pattern;
    for (int x = 0; x < 32; ++x)
        pattern += isDark(img, x, 2) ? '#' : '.';
    // Dashes and gaps are three pixels each, starting with a dash at x = 0. The last dash covers
    // 24 to 26, the gap 27 to 29, and from 30 on nothing is drawn.
    EXPECT_EQ(pattern, "###...###...###...###...###.....");
    // The rows above and below must stay light: the line may not be smoothed or widened into them.
    for (int x = 0; x < 40; ++x) {
        EXPECT_FALSE(isDark(img, x, 1));
        EXPECT_FALSE(isDark(img, x, 3));
    }
}

TEST(Drawing, LinesAndRectanglesLeaveOutTheirLastPixel) {
    QImage img = MakeOffscreen(20, 20);
    {
        DC dc(&img);
        // Width 0 is the one-pixel pen.
        dc.SelectPen({PS_SOLID, 0, kBlack});
        dc.SelectBrush(Brush::Hollow());
        // Covers columns 2 to 7 and rows 2 to 5, because right and bottom are exclusive.
        dc.Rectangle(2, 2, 8, 6);
        dc.MoveTo(10, 10);
        dc.LineTo(15, 10);
    }
    EXPECT_TRUE(isDark(img, 2, 2));
    EXPECT_TRUE(isDark(img, 7, 5));   // right-1, bottom-1
    EXPECT_FALSE(isDark(img, 8, 5));
    EXPECT_FALSE(isDark(img, 7, 6));
    EXPECT_FALSE(isDark(img, 4, 4));  // hollow inside
    EXPECT_TRUE(isDark(img, 14, 10));
    EXPECT_FALSE(isDark(img, 15, 10));
}

// A dotted XOR rectangle and polyline, as a rubber band is drawn.
static void drawXorMarks(QImage& img) {
    DC dc(&img);
    // Each drawn pixel becomes pen XOR image, so a second pass with the same coordinates restores
    // it. This also needs the dots to start at the same place in both passes. Where the polyline
    // crosses the rectangle a pixel may flip twice in one pass, which does no harm.
    dc.SetROP2(R2_XORPEN);
    // White flips all colour bits. A black pen would change nothing under XOR.
    dc.SelectPen({PS_DOT, 0, kWhite});
    dc.SelectBrush(Brush::Hollow());
    dc.Rectangle(5, 5, 90, 70);
    dc.Polyline({{0, 0}, {50, 40}, {99, 0}});
}

TEST(Drawing, XorRectangleDrawnTwiceLeavesTheImageUnchanged) {
    QImage img = MakeOffscreen(100, 80);
    {
        DC dc(&img);
        dc.SelectPen({PS_SOLID, 0, RGB(200, 30, 30)});
        dc.Ellipse(10, 10, 70, 60);
        dc.TextOut(20, 30, "Scan");
    }
    const QImage before = img.copy();
    drawXorMarks(img);
    // Without this, an XOR mode that draws nothing at all would pass the final comparison.
    EXPECT_NE(img, before);
    drawXorMarks(img);
    EXPECT_EQ(img, before);
}

TEST(Drawing, BitBltCopiesFromAnOffscreenSurface) {
    QImage src = MakeOffscreen(10, 10, RGB(0, 128, 0));
    QImage dst = MakeOffscreen(30, 30);
    {
        DC dc(&dst);
        // Four pixels from 5 reach to 8, so 8,8 is the last one copied and 9,9 the first left
        // alone.
        dc.BitBlt(5, 5, 4, 4, src, 0, 0);
    }
    EXPECT_EQ(QColor(dst.pixel(5, 5)), QColor(0, 128, 0));
    EXPECT_EQ(QColor(dst.pixel(8, 8)), QColor(0, 128, 0));
    EXPECT_EQ(QColor(dst.pixel(9, 9)), QColor(255, 255, 255));
}

TEST(Drawing, ClippingLimitsDrawing) {
    QImage img = MakeOffscreen(20, 20);
    {
        DC dc(&img);
        dc.IntersectClipRect({0, 0, 10, 20});
        // The fill asks for the whole image; the clip cuts it after column 9.
        dc.FillSolidRect({0, 0, 20, 20}, kBlack);
    }
    EXPECT_TRUE(isDark(img, 9, 5));
    EXPECT_FALSE(isDark(img, 10, 5));
}

TEST(Drawing, RecordingKeepsExactLogicalCoordinates) {
    RecordingDC dc;
    dc.MoveTo(10, 20);
    dc.LineTo(30, 40);
    dc.Rectangle({1, 2, 3, 4});
    dc.TextOut(5, 6, "1.00E-09");
    dc.Polyline({{0, 0}, {7, -8}});
    // The calls are kept as text with the coordinates as given, negative ones included, so tests
    // can compare a drawing without looking at pixels.
    EXPECT_EQ(dc.Calls(), (std::vector<std::string>{"MoveTo 10,20", "LineTo 30,40", "Rectangle 1,2 3,4",
                                                    "TextOut 5,6 \"1.00E-09\"", "Polyline 0,0 7,-8"}));
    int saved = dc.SaveDC();
    dc.SetTextColor(RGB(1, 2, 3));
    dc.RestoreDC(saved);
    // SetTextColor returns the colour it replaces. Getting 0 shows that RestoreDC brought back
    // black in place of RGB(1, 2, 3).
    EXPECT_EQ(dc.SetTextColor(0), 0u);
}

TEST(Printing, OnePagePdfInLometricUnits) {
    const std::string path = testenv::makeTempDir("pdf") + "page.pdf";
    {
        // At 300 dots per inch, 10 mm are 10 / 25.4 * 300 = 118.1 dots, hence the device point
        // 118,118 expected below.
        PrintDC dc(path, 300);
        ASSERT_TRUE(dc.StartDoc("Trend"));
        ASSERT_TRUE(dc.StartPage());
        const Size page = dc.PageSizeLometric();
        // A4 is 210 x 297 mm, counted in tenths of a millimetre.
        EXPECT_EQ(page, (Size{2100, 2970}));
        // 1 cm below and right of the corner: y runs upwards, so it is negative.
        EXPECT_EQ(dc.LPtoDP({100, -100}), (Point{118, 118}));
        // Sizes are in logical units too: this font is 5 mm high and the pen below is 0.5 mm wide.
        dc.SelectFont({"MS Sans Serif", -50});
        dc.TextOut(200, -200, "Sensor 1 Trend");
        dc.SelectPen({PS_SOLID, 5, kBlack});
        dc.Rectangle(100, -100, 2000, -2800);
        ASSERT_TRUE(dc.EndPage());
        ASSERT_TRUE(dc.EndDoc());
        EXPECT_EQ(dc.PageCount(), 1);
    }
    // Opened after the PrintDC has gone, so the file is complete.
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // Trimmed because a line end may follow the end marker.
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
    // The checks above have already run, so a machine without the tool still tests the header and
    // trailer.
    if (pdfinfo.isEmpty())
        GTEST_SKIP() << "pdfinfo not installed; header and trailer checked only";
    QProcess p;
    p.start(pdfinfo, {QString::fromStdString(path)});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    // The word boundary keeps a count such as 10 from matching as 1.
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\b"))) << info.toStdString();
    EXPECT_TRUE(info.contains("A4")) << info.toStdString();
}

TEST(Printing, PreviewOnAnImageUsesTheSameLogicalUnits) {
    // A4 at 50 dpi: 413 x 585 pixels; 0.1 mm units, y upwards.
    QImage page = MakeOffscreen(413, 585);
    // The image's own resolution gives the scale: 50 / 0.0254 is cut to 1968 dots per metre, so 10
    // cm are about 196.8 pixels. Pixel 195 is therefore inside the square and 200 outside.
    page.setDotsPerMeterX(int(50 / 0.0254));
    page.setDotsPerMeterY(int(50 / 0.0254));
    {
        DC dc(&page);
        dc.SetMapMode(MM_LOMETRIC);
        dc.FillSolidRect({0, 0, 1000, -1000}, kBlack);  // 10 cm square from the corner
    }
    EXPECT_TRUE(isDark(page, 0, 0));
    EXPECT_TRUE(isDark(page, 195, 195));
    EXPECT_FALSE(isDark(page, 200, 200));
}

namespace {
// Counts the positions whose colours differ at all. The loops follow the size of a, so b must be
// at least as large.
int differingPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}
// Counts every pixel that is not pure white, smoothed edges included, unlike isDark().
int inkPixels(const QImage& a) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != qRgb(255, 255, 255);
    return n;
}
}  // namespace

// Wide traces are drawn piecewise for speed; they must look as the trace
// stroked in one piece with round joins and caps.
TEST(Drawing, WidePenTraceLooksAsOneRoundJoinedStroke) {
    std::vector<Point> pts;
    // 3000 points share 360 columns, about eight to a column, and i % 5 adds a sawtooth of 0 to 12
    // pixels. This gives the dense, jagged trace in which joins between pieces would show.
    for (int i = 0; i < 3000; ++i)
        pts.push_back({20 + i * 360 / 3000, int(100 + 60 * std::sin(i * 0.02) + (i % 5) * 3)});
    pts.push_back({380, 20});   // a sharp corner and a long diagonal
    pts.push_back({30, 190});
    for (int width : {2, 3, 5}) {
        QImage piecewise = MakeOffscreen(400, 200, RGB(255, 255, 255));
        {
            DC dc(&piecewise);
            dc.SelectPen({PS_SOLID, width, RGB(0, 0, 255)});
            dc.Polyline(pts);
        }
        QImage whole = MakeOffscreen(400, 200, RGB(255, 255, 255));
        {
            QPainter p(&whole);
            QPen pen(QColor(0, 0, 255));
            pen.setWidth(width);
            // Set explicitly because a QPen defaults to square caps and bevel joins.
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            QPolygonF poly;
            for (const Point& q : pts)
                poly << QPointF(q.x, q.y);
            p.drawPolyline(poly);
        }
        const int ink = inkPixels(whole);
        // A nearly empty reference would make the comparison below meaningless. The tolerance is
        // one percent of the ink, so 1000 inked pixels would allow fewer than 10 to differ.
        ASSERT_GT(ink, 1000);
        // Edge pixels may round the other way; the trace itself is the same.
        EXPECT_LT(differingPixels(piecewise, whole), ink / 100) << "width " << width;
    }
}

// Long traces are drawn with MoveTo / LineTo pairs too: only a recording DC
// is handed the call's text.
TEST(Drawing, OnlyARecordingDcIsHandedCallText) {
    struct CountingDC : DC {
        using DC::DC;
        int lines = 0;
        // Overrides the hook that receives a call's text, so the count shows whether an image DC
        // hands any over. Building a string for each segment would slow long traces.
        void record(const std::string&) override { ++lines; }
    };
    QImage img = MakeOffscreen(50, 50);
    CountingDC dc(&img);
    dc.MoveTo(1, 1);
    dc.LineTo(40, 40);
    dc.LineTo(10, 40);
    EXPECT_EQ(dc.lines, 0);
}

// Fonts come back as first made when chosen again, each by all of its
// parameters and the mapping in force.
// A label drawn on every redraw lands on the same pixels each time, whatever
// its font, alignment and background, and whatever its characters (other
// scripts, ones the font lacks, tabs, a line separator, bytes that are no
// text).
TEST(Drawing, LabelsRedrawnLookAsFirstDrawn) {
    struct Case {
        std::string text;
        Font font;
        UINT align;
        int bkMode;
    };
    const Font small{"MS Sans Serif", -11}, bold{"MS Sans Serif", -13, FW_BOLD}, cell{"MS Sans Serif", 16},
        mono{"Terminal", -12}, slanted{"MS Sans Serif", -12, FW_NORMAL, 0, true};
    // Some strings are split in two because a hex escape takes in all hex digits that follow:
    // without the break, the A after \xb5 or the d after \xa8 would become part of the escape.
    const Case cases[] = {
        {"1.0E-10", small, TA_RIGHT | TA_TOP, TRANSPARENT},
        {"250", small, TA_CENTER | TA_TOP, TRANSPARENT},
        {"Ion current [A]", bold, TA_LEFT | TA_BASELINE, TRANSPARENT},
        {"H2O", bold, TA_LEFT | TA_TOP, OPAQUE},
        {"Mass", cell, TA_CENTER | TA_BOTTOM, OPAQUE},
        {"12:34:56", mono, TA_RIGHT | TA_BOTTOM, OPAQUE},
        {"Total pressure", slanted, TA_LEFT | TA_TOP, TRANSPARENT},
        {"\xc2\xb5" "A \xc3\xa4\xc3\xb6", small, TA_CENTER | TA_TOP, TRANSPARENT},
        {"\xe6\x97\xa5\xe6\x9c\xac", bold, TA_LEFT | TA_TOP, OPAQUE},
        {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 12", small, TA_RIGHT | TA_TOP, TRANSPARENT},
        {"a\tb", small, TA_LEFT | TA_TOP, TRANSPARENT},
        {"up\xe2\x80\xa8" "down", small, TA_LEFT | TA_TOP, OPAQUE},
        {"\xff\x01x\x7f", small, TA_CENTER | TA_TOP, TRANSPARENT},
        {" ", small, TA_LEFT | TA_TOP, OPAQUE},
    };
    auto draw = [](const Case& c) {
        // A new image and DC for each call, so whatever is kept from one drawing to the next lives
        // outside both. The ground colour differs from the text's background colour, which makes
        // an opaque cell visible.
        QImage img = MakeOffscreen(160, 40, RGB(250, 250, 240));
        DC dc(&img);
        dc.SelectFont(c.font);
        dc.SetTextAlign(c.align);
        dc.SetBkMode(c.bkMode);
        dc.SetBkColor(RGB(255, 255, 160));
        dc.SetTextColor(RGB(0, 0, 128));
        dc.TextOut(80, 20, c.text);
        return img;
    };
    for (const Case& c : cases) {
        const QImage first = draw(c);
        // Whole images are compared, so a shift by a single pixel fails.
        for (int redraw = 1; redraw <= 3; ++redraw)
            EXPECT_TRUE(draw(c) == first) << c.text << " redraw " << redraw;
    }
}

TEST(Drawing, FontsChosenAgainMeasureAsFirstTime) {
    QImage img = MakeOffscreen(400, 200);
    // One DC serves all the fonts, so each selection has to replace the one before it.
    DC dc(&img);
    const Font fonts[] = {
        {"MS Sans Serif", -11},
        {"MS Sans Serif", -22},
        {"MS Sans Serif", -22, FW_BOLD},
        {"MS Sans Serif", 22},
        {"Courier New", -22},
    };
    std::vector<Size> first;
    for (const Font& f : fonts) {
        dc.SelectFont(f);
        first.push_back(dc.GetTextExtent("Wide Mass 44"));
    }
    // Each pair must differ in width or height. If two fonts measured alike, mixing them up would
    // go unnoticed in the second pass.
    for (std::size_t i = 1; i < first.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_TRUE(first[i].cx != first[j].cx || first[i].cy != first[j].cy) << i << " and " << j;
    // Runs backwards so that fonts follow other predecessors than in the first pass. The decrement
    // sits in the condition because i is unsigned and could not go below 0 to end the loop.
    for (std::size_t i = std::size(fonts); i-- > 0;) {
        dc.SelectFont(fonts[i]);
        const Size again = dc.GetTextExtent("Wide Mass 44");
        EXPECT_EQ(again.cx, first[i].cx) << i;
        EXPECT_EQ(again.cy, first[i].cy) << i;
    }

    // The same font drawn in 0.1 mm units after pixels: 2.2 mm, not 22 pixels.
    auto inkHeight = [](int mapMode) {
        QImage page = MakeOffscreen(400, 200);
        {
            DC pdc(&page);
            pdc.SetBkMode(TRANSPARENT);
            pdc.SetMapMode(mapMode);
            pdc.SelectFont({"MS Sans Serif", -22});
            // In MM_LOMETRIC y runs upwards, so a positive y would put the text above the page.
            pdc.TextOut(20, mapMode == MM_LOMETRIC ? -20 : 20, "HHHH");
        }
        return inkBox(page).height();
    };
    const int pixels = inkHeight(MM_TEXT);
    const int tenthsMm = inkHeight(MM_LOMETRIC);
    // With no ink the height is 0, which would satisfy the next check without proving anything.
    EXPECT_GT(tenthsMm, 0);
    // 2.2 mm would be about 8 pixels at 96 dots per inch, against 22 in MM_TEXT, so half leaves
    // ample margin.
    EXPECT_LT(tenthsMm * 2, pixels);
}
