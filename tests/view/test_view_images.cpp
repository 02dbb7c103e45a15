// Golden images of the off-screen graph: the spectrum and the Trend windows
// F, N and H. Pixels outside text boxes must match exactly; a text box (taken
// from the recorded text calls) must hold ink, so other fonts do not fail it.
#include <QFile>
#include <QImage>
#include <cmath>
#include <cstdlib>

#include "app/varnix_app.h"
#include "tests/view/view_test_support.h"
#include "tools/datagen/datagen.h"
#include "view/drawing_objects.h"
#include "view/panels/mode_panels.h"
#include "view/view_state.h"

namespace viewtest {
namespace {

// Recorded images live in the source tree, so updating them changes files of the checkout itself.
std::string goldenPath(const std::string& name) {
    return std::string(CORVANE_SOURCE_DIR) + "/tests/view/golden/" + name + ".png";
}

// Shared steps of the image tests: a test fills the document, calls MakeView, then Paint, then
// Check. The order matters, because Check reads both the bitmap and the recorded text calls that
// the last Paint left behind.
struct ImageTest : ViewFixture {
    // Text boxes of the graph: "G TextOut x,y \"text\"" with the small font's extent.
    std::vector<plat::ui::Rect> TextBoxes() {
        std::vector<plat::ui::Rect> boxes;
        // The tiny image is never compared; it only gives the DC a surface on which to measure
        // text with the view's own small font.
        QImage probe = plat::ui::MakeOffscreen(10, 10);
        plat::ui::DC dc(&probe);
        dc.SelectFont(view->SmallFont);
        for (const std::string& l : Lines("G TextOut ")) {
            int x = 0, y = 0;
            // Log lines without two readable coordinates give no box.
            if (std::sscanf(l.c_str(), "G TextOut %d,%d", &x, &y) != 2) continue;
            // The text runs from the first to the last quote of the line, so quotes inside the
            // text itself stay part of it.
            const std::string text = l.substr(l.find('"') + 1, l.rfind('"') - l.find('"') - 1);
            const plat::ui::Size s = dc.GetTextExtent(text);
            // The box is wider than the measured text to leave room for a broader font. Text at
            // 100,50 measuring 30 by 12 gives 98 to 164 across and 48 to 66 down.
            boxes.push_back({x - 2, y - 2, x + s.cx * 2 + 4, y + s.cy + 4});
        }
        return boxes;
    }
    // Compares the painted graph with its recorded image in two passes: exact pixels outside the
    // text boxes, then a check for ink inside each box. A failed ASSERT here leaves only this
    // helper; the calling test runs on.
    void Check(const std::string& name) {
        const QImage image = view->GraphBitmap.copy(0, 0, view->GraphWidth + 4, view->GraphHeight + 4);
        const std::string path = goldenPath(name);
        // With the variable set, or with no recorded image yet, the current picture becomes the
        // golden one and nothing is compared.
        if (std::getenv("CORVANE_UPDATE_GOLDEN") || !QFile::exists(QString::fromStdString(path))) {
            ASSERT_TRUE(image.save(QString::fromStdString(path))) << path;
            return;
        }
        QImage golden(QString::fromStdString(path));
        ASSERT_FALSE(golden.isNull()) << path;
        // A PNG can load in another pixel format than the bitmap's, so both are brought to one
        // format first.
        golden = golden.convertToFormat(image.format());
        // The pixel loops below use the new image's bounds for both pictures, so the sizes must
        // agree before they run.
        ASSERT_EQ(golden.size(), image.size());
        const auto boxes = TextBoxes();
        // Left and top edges belong to the box, right and bottom do not, the same bounds as in the
        // ink loops below.
        auto inBox = [&](int x, int y) {
            for (const auto& b : boxes)
                if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return true;
            return false;
        };
        // Differences are counted over the whole image and reported once, instead of one failure
        // per pixel.
        int differences = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!inBox(x, y) && image.pixel(x, y) != golden.pixel(x, y)) ++differences;
        EXPECT_EQ(differences, 0) << name;
        // One pixel in the middle column, third row from the bottom, stands for the background;
        // any other colour inside a text box counts as ink.
        const QRgb background = image.pixel(image.width() / 2, image.height() - 3);
        for (const auto& b : boxes) {
            bool ink = false;
            // The box is clipped to the image, since text near an edge can have a box reaching
            // beyond it. Both loops stop at the first inked pixel.
            for (int y = std::max(0, b.top); y < std::min(image.height(), b.bottom) && !ink; ++y)
                for (int x = std::max(0, b.left); x < std::min(image.width(), b.right) && !ink; ++x)
                    ink = image.pixel(x, y) != background;
            EXPECT_TRUE(ink) << name << " box at " << b.left << "," << b.top;
        }
    }
    // Builds the trend that several tests share: 600 records with four channel values and a fifth
    // one after them. Tests change the time span, cursor or display mode after this call, before
    // Paint.
    void TrendScene() {
        MakeTrend({2, 18, 28, 44});
        doc->TrendExtraSwitch[0] = doc->TrendExtraAlarmSwitch[0] = 1;
        MakeView(800, 500);
        view->recordGraph = true;
        view::TimeSpanIndexRaw(*doc) = 3;   // 5 minutes
        for (int i = 0; i < 600; ++i) {
            // One record per second up to 300 s, then twenty per second: record 599 lies at 300 +
            // 299 * 0.05 = 314.95 s. That is slightly more than the 5 minute span, so the oldest
            // records do not fit in it.
            const double t = i < 300 ? i : 300 + (i - 300) * 0.05;   // a burst after 300 s
            std::vector<float> v(5);
            for (int c = 0; c < 4; ++c)
                v[c] = float(std::pow(10.0, -10 + c + std::sin(i / (7.0 + c)) * 0.8));
            // Record 420, at 306 s, jumps far above this channel's usual peak of about 6.3e-9.
            // Many records share few pixel columns here, so the picture shows whether a single
            // extreme survives.
            if (i == 420) v[1] = 1e-5f;   // a spike inside the burst
            // A value that is not a number, at 307.5 s, puts a gap case into the third channel's
            // curve.
            if (i == 450) v[2] = std::numeric_limits<float>::quiet_NaN();
            v[4] = float(std::pow(10.0, -6 + std::cos(i / 11.0)));
            AddTrendRecord(t, v);
        }
    }
    void Paint() {
        plat::ui::RecordingDC screen;
        // Texts logged by earlier paints would otherwise add boxes that do not belong to this
        // picture.
        view->log.clear();
        view->OnDraw(screen);
    }
};

TEST_F(ImageTest, TrendFollowingTheNewestRecord) {
    TrendScene();
    Paint();
    Check("trend_n");
}

TEST_F(ImageTest, TrendAllRecordsFit) {
    TrendScene();
    view::TimeSpanIndexRaw(*doc) = 4;   // 10 minutes hold all 315 s
    Paint();
    Check("trend_f");
}

TEST_F(ImageTest, TrendScrolledBack) {
    TrendScene();
    view->HistoryPos = 1000;
    doc->TrendCursorIndex = 250;
    view::TrendCursorRecord(*doc) = 200;
    Paint();
    Check("trend_h");
}

TEST_F(ImageTest, Spectrum) {
    MakeScan(1, 60);
    // A sawtooth over six decades: mass 6 gives 1e-5, mass 7 falls back to 1e-11. Mass 28 would
    // also be at 1e-11 and is raised to 1e-10, as it is the selected one.
    for (int m = 1; m <= 60; ++m) doc->CurrentValues[m] = float(std::pow(10.0, -11 + (m % 7) + (m == 28 ? 1 : 0)));
    doc->ScanGraphValue = 28;
    MakeView(800, 500);
    Paint();
    Check("spectrum");
}

// Spectrum beside the trend of five m/z lines (one bold), the T.P. line and
// a calculated value.
TEST_F(ImageTest, ScanTwoGraphs) {
    MakeScan(1, 20);
    doc->ScanExtraSwitch[0] = doc->ScanExtraAlarmSwitch[0] = 1;
    doc->GraphDisplayMode = 1;
    doc->ScanViewValue = 2;
    view::TimeSpanIndexRaw(*doc) = 3;
    SetRange(0, 1, 1, -4, 1, -9, true);
    doc->YRanges.Log[1] = 1;
    CVarnixMVXApp& app = theApp();
    const plat::ui::COLORREF colours[7] = {0x0000FF, 0x00A000, 0xFF0000, 0x00A0A0, 0xA000A0, 0x000000, 0x0080FF};
    for (int j = 0; j < 5; ++j) {
        // Line slots count from 0 while the traces are 2, 6, 10, 14 and 18. Colour and boldness
        // are indexed by the trace, not by the slot, so trace 10 is the bold one.
        view::TrendLineTrace(*doc, j) = 2 + 4 * j;
        view::TrendLineShown(*doc, j) = 1;
        app.TraceColor[2 + 4 * j] = colours[j];
        app.TraceBold[2 + 4 * j] = j == 2;
    }
    view::TrendLineTrace(*doc, 300) = 1;   // the extra line: T.P.
    view::TrendLineShown(*doc, 300) = 1;
    // For the extra lines the colour index is the slot plus one: 300 uses 301, and 309 below uses
    // 310.
    app.TraceColor[301] = colours[5];
    doc->AppliedRecipe.calcActive = 1;
    doc->AppliedRecipe.calcDefinitions[0].defined = 1;
    view::TrendLineShown(*doc, 309) = 1;
    app.TraceColor[310] = colours[6];
    for (int i = 0; i < 400; ++i) {
        // Twenty mass values and, at index 20, the total pressure.
        std::vector<float> v(21);
        for (int m = 0; m < 20; ++m) v[m] = float(std::pow(10.0, -11 + (m % 5) + std::sin(i / (9.0 + m)) * 0.7));
        v[20] = float(std::pow(10.0, -6 + std::cos(i / 13.0)));
        // Records are 0.9 s apart, so the last lies at 359.1 s and the 5 minute span cannot show
        // them all.
        AddTrendRecord(i * 0.9, v);
        doc->Record(i)->SetCalcValue(0, float(std::pow(10.0, -9 + std::sin(i / 17.0))));
    }
    // The current values mirror the newest record, so spectrum and trend show the same moment.
    // CurrentValues counts masses from 1, record values from 0; the pressure goes from value 20 to
    // entry 401.
    for (int m = 1; m <= 20; ++m) doc->CurrentValues[m] = doc->Record(399)->Value(m - 1);
    doc->CurrentValues[401] = doc->Record(399)->Value(20);
    doc->ScanGraphValue = 6;
    doc->ScanCursorIndex = 399;
    MakeView(900, 500);
    Paint();
    Check("scan_pair");
}

// Trend beside the bars of the cursor record with the recipe's thresholds.
TEST_F(ImageTest, TrendWithBars) {
    TrendScene();
    doc->GraphDisplayMode = 1;
    doc->ScanViewValue = 3;
    for (int j = 0; j < 4; ++j) view::BarShown(*doc, j) = 1;
    view::BarShown(*doc, 20) = 1;
    SetRange(0, 1, 1, -4, 1, -9, true);
    view::BarPressureWarning(*doc) = 1;
    auto r = doc->Recipe();
    r.setI32(doc::rcp::PressureWarningActive, 1);
    const float levels[4] = {1e-11f, 3e-11f, 2e-8f, 5e-8f};
    for (int ch = 0; ch < 4; ++ch)
        for (int L = 0; L < 4; ++L) {
            if (ch == 1 && L == 0) continue;   // a channel without its lowest level
            // Thresholds lie 48 bytes apart per channel with the levels from byte 16 on, enables
            // 16 bytes apart. Channel 2, level 3 is thus at offset 124 with its enable at 44, and
            // its threshold is 5e-8 * 3 = 1.5e-7.
            r.setF32(doc::rcp::SingleThresholds + 48 * std::size_t(ch) + 16 + 4 * std::size_t(L), levels[L] * float(ch + 1));
            r.setI32(doc::rcp::SingleEnables + 16 * std::size_t(ch) + 4 * std::size_t(L), 1);
        }
    // This is the record with the spike, so the second channel's bar stands at 1e-5, far above its
    // highest threshold of 1e-7.
    view::TrendCursorRecord(*doc) = 420;
    Paint();
    Check("trend_bars");
}

// The two-graph settings that datagen writes survive the data file.
TEST(TwoGraphFiles, SettingsSurviveTheFile) {
    PrepareProgram();
    const std::string dir = ::testing::TempDir();
    for (bool scan : {true, false}) {
        auto made = scan ? datagen::MakeScanDocument(5) : datagen::MakeTrendDocument(50);
        datagen::SetTwoGraphs(*made);
        const std::string path = dir + (scan ? "/two.S1" : "/two.T1");
        ASSERT_TRUE(datagen::Save(*made, path));
        // Reading into a fresh document means the settings checked below cannot be left over from
        // the one that wrote them.
        CVarnixMVXDoc d;
        ASSERT_TRUE(d.OnOpenDocument(path)) << path;
        EXPECT_EQ(view::TwoGraphs(d), 1) << scan;
        if (scan) {
            EXPECT_EQ(d.ScanViewValue, 2);
            EXPECT_EQ(view::AuxTrace(d), 1);
            EXPECT_EQ(view::TrendLineShown(d, 27), 1);
            // Slot 27 holds mass 28, because slots count from 0.
            EXPECT_EQ(view::TrendLineTrace(d, 27), 28);
        } else {
            EXPECT_EQ(view::BarShown(d, 0), 1);
            EXPECT_EQ(view::BarShown(d, 20), 1);
            EXPECT_EQ(view::BarPressureWarning(d), 1);
        }
        std::remove(path.c_str());
    }
}

// The mode panels: the Analog sweep with its cursor, measuring block and
// three calibration points; the Calibration curve of both kinds; the Degas
// panel before, during and after a run (its texts on the client area).
void UsePanels() {
    CVarnixMVXApp& app = theApp();
    app.MeasuringColor = 0x00A000;
    app.CalibrationColor = 0x00C0C0;
    app.IonCurrentColor = 0x800080;
    view::BuildDrawingObjects(app, true);
    panels::InstallModePanels();
}

struct PanelImageTest : ImageTest {
    void SetUp() override {
        ImageTest::SetUp();
        UsePanels();
    }
};

TEST_F(PanelImageTest, AnalogSweep) {
    auto made = datagen::MakeAnalogDocument();
    // The generated document replaces the fixture's own, so this has to come before MakeView ties
    // a view to it.
    doc = std::move(made);
    doc->AnalogGraphXStart = 10;
    doc->AnalogGraphXEnd = 35;
    doc->MeasuringFlag = 1;
    view::Extra(*doc).AnalogBlockStart = 540;
    MakeView(800, 500);
    view->AnalogCursorPoint = 350;
    Paint();
    Check("analog");
}

TEST_F(PanelImageTest, CalibrationBothKinds) {
    for (int kind : {0, 1}) {
        doc->MeasurementMode = 4;
        doc->AppliedRecipe.calibrationMethod = kind;
        doc->AppliedRecipe.calibrationCurrent = 2e-9f;
        doc->AppliedRecipe.semGain = 1000;
        view::Extra(*doc).FcReference = 2e-12f;
        view::Extra(*doc).CalibrationStep = 40;
        SetRange(0, 0, 1, -6, 1, -14, true);
        // Both kinds use the same document; without the reset the second round would add to the
        // records of the first.
        doc->RecordCount = 0;
        for (int i = 0; i < 45; ++i)
            AddTrendRecord(i, {float(2e-9 * (0.3 + 0.7 * (1 - std::exp(-i / 8.0))) * (1 + 0.05 * std::sin(i)))});
        MakeView(800, 500);
        Paint();
        Check(kind == 0 ? "calibration_gas" : "calibration_gain");
    }
}

TEST_F(PanelImageTest, DegasBeforeDuringAfter) {
    doc->MeasurementMode = 5;
    doc->AppliedRecipe.degasMode = 1;
    view::Extra(*doc).DegasEndTime = 600;
    view::Extra(*doc).DegasStep = 35;
    view::Extra(*doc).EmissionCurrent = 12.5f;
    MakeView(500, 260);
    const struct {
        std::int64_t start, now;
        const char* name;
    } steps[] = {{0, 1700000000, "degas_before"}, {1700000000, 1700000200, "degas_during"}, {0, 1700000700, "degas_after"}};
    for (const auto& s : steps) {
        view::Extra(*doc).DegasStartTime = s.start;
        links.now = s.now;
        // The panel is drawn straight onto the canvas without Paint, so the previous step's texts
        // must be wiped first.
        view->Canvas().fill(Qt::white);
        view->DrawDegasPanel();
        const QImage image = view->Canvas().copy(0, 0, 500, 260);
        const std::string path = goldenPath(s.name);
        if (std::getenv("CORVANE_UPDATE_GOLDEN") || !QFile::exists(QString::fromStdString(path))) {
            ASSERT_TRUE(image.save(QString::fromStdString(path))) << path;
            continue;
        }
        // Texts only: every text box holds ink where the golden one does.
        const QImage golden = QImage(QString::fromStdString(path)).convertToFormat(image.format());
        // An unreadable recorded image loads as a null one of size zero and stops the test here.
        ASSERT_EQ(golden.size(), image.size());
        int inked = 0, goldenInked = 0;
        const QRgb white = QColor(Qt::white).rgb();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                inked += image.pixel(x, y) != white;
                goldenInked += golden.pixel(x, y) != white;
            }
        EXPECT_GT(inked, 0) << s.name;
        // Only the amount of ink is compared, not its position: with 5000 inked pixels in the
        // recorded image, 4000 to 6000 pass.
        EXPECT_NEAR(double(inked), double(goldenInked), 0.2 * goldenInked) << s.name;
    }
}

}  // namespace
}  // namespace viewtest

#include "tests/support/ui_test_util.h"
#include "tools/datagen/datagen.h"

namespace viewtest {
namespace {

// Writes the documentation's screenshots when CORVANE_SCREENSHOTS names a folder.
TEST(Screenshots, TrendAndScanViews) {
    const char* out = std::getenv("CORVANE_SCREENSHOTS");
    if (!out || !*out) GTEST_SKIP() << "CORVANE_SCREENSHOTS not set";
    PrepareProgram();
    struct Shot {
        std::unique_ptr<CVarnixMVXDoc> doc;
        const char* file;
    };
    // The two-graph screenshots come from files written and read back.
    auto reopened = [&](std::unique_ptr<CVarnixMVXDoc> made, const std::string& name) {
        datagen::SetTwoGraphs(*made);
        const std::string path = std::string(out) + "/" + name;
        std::unique_ptr<CVarnixMVXDoc> d;
        if (!datagen::Save(*made, path)) return d;
        d = std::make_unique<CVarnixMVXDoc>();
        if (!d->OnOpenDocument(path)) d.reset();
        std::remove(path.c_str());
        return d;
    };
    CVarnixMVXApp& app = theApp();
    const plat::ui::COLORREF colours[6] = {0x0000FF, 0x00A000, 0xFF0000, 0x00A0A0, 0xA000A0, 0x000000};
    // These are colour indexes: five masses, and 301 for the extra line.
    const int lines[6] = {2, 18, 28, 32, 44, 301};
    for (int k = 0; k < 6; ++k) {
        app.TraceColor[lines[k]] = colours[k];
        app.TraceBold[lines[k]] = lines[k] == 28;
    }
    Shot shots[] = {{datagen::MakeTrendDocument(300000), "trend-view.png"},
                    {datagen::MakeScanDocument(20), "scan-view.png"},
                    {reopened(datagen::MakeScanDocument(120), "scan-two-graphs.S1"), "scan-two-graphs.png"},
                    {reopened(datagen::MakeTrendDocument(5000), "trend-bars.T1"), "trend-bars.png"}};
    for (Shot& s : shots) {
        ASSERT_TRUE(s.doc);
        s.doc->LoadedFromFileFlag = 1;
        s.doc->DataFileTitle = "S1_231114_221320";
        // Scan documents need the values of the cursor record loaded for display before the view
        // is created.
        if (s.doc->MeasurementMode == 1) view::LoadScanDisplayValues(*s.doc, s.doc->ScanCursorIndex);
        CVarnixMVXView v(s.doc.get());
        v.OnInitialUpdate();
        v.resize(900, 600);
        v.show();
        // Lets the pending show and resize events arrive, so that the repaint works at the final
        // size.
        uitest::processEvents();
        v.Invalidate();
        v.repaint();
        EXPECT_TRUE(uitest::grabToPng(&v, std::string(out) + "/" + s.file));
    }
}

// The mode panels' screenshots.
TEST(Screenshots, ModePanels) {
    const char* out = std::getenv("CORVANE_SCREENSHOTS");
    if (!out || !*out) GTEST_SKIP() << "CORVANE_SCREENSHOTS not set";
    PrepareProgram();
    UsePanels();
    RecordingLinks links;
    links.now = 1700000300;
    links.connected = true;
    // Shows one document in a view of its own and saves the picture. The view is gone when the
    // call returns, before the document it points to.
    auto shoot = [&](CVarnixMVXDoc& d, const char* file, int cx, int cy) {
        d.DrawEnabledFlag = 1;
        CVarnixMVXView v(&d, &links);
        v.OnInitialUpdate();
        v.resize(cx, cy);
        v.show();
        uitest::processEvents();
        v.Invalidate();
        v.repaint();
        EXPECT_TRUE(uitest::grabToPng(&v, std::string(out) + "/" + file));
    };
    auto analog = datagen::MakeAnalogDocument();
    analog->AnalogGraphXEnd = 45;
    shoot(*analog, "analog-panel.png", 900, 600);
    CVarnixMVXDoc cal;
    cal.MeasurementMode = 4;
    cal.RecipeNumber = 4;
    cal.AppliedRecipe.calibrationCurrent = 2e-9f;
    cal.AppliedRecipe.calibrationMass = 28;
    view::Extra(cal).CalibrationStep = 40;
    // The same limits that CalibrationBothKinds passes to SetRange, written out because this test
    // has no fixture.
    cal.YRanges.Top1[0] = cal.YRanges.Bottom1[0] = 1;
    cal.YRanges.Top2[0] = -6;
    cal.YRanges.Bottom2[0] = -14;
    cal.YRanges.Log[0] = 1;
    for (int i = 0; i < 25; ++i) {
        // The record must be allocated before its values and times can be filled in; the count is
        // set once after the loop.
        cal.AllocateRecord(i, 1);
        cal.Record(i)->Values()[0] = float(2e-9 * (0.3 + 0.7 * (1 - std::exp(-i / 6.0))));
        cal.Record(i)->ElapsedSeconds = i;
        cal.Record(i)->TimeStamp = 1700000000 + i;
    }
    cal.RecordCount = 25;
    shoot(cal, "calibration-panel.png", 900, 600);
    CVarnixMVXDoc degas;
    degas.MeasurementMode = 5;
    degas.RecipeNumber = 5;
    view::Extra(degas).DegasEndTime = 1800;
    // The clock in links stands 300 s later, so the panel is caught one sixth into its 1800 s run.
    view::Extra(degas).DegasStartTime = 1700000000;
    view::Extra(degas).DegasStep = 35;
    view::Extra(degas).EmissionCurrent = 12.5f;
    shoot(degas, "degas-panel.png", 600, 300);
    auto only = datagen::MakeAnalogDocument();
    only->GraphOnlyFlag = 1;
    shoot(*only, "graph-only-status.png", 600, 300);
}

}  // namespace
}  // namespace viewtest
