// The Analog, Calibration and Degas panels of sensor windows in the program's
// main frame: an Analog sweep against the simulated unit with its moving
// measuring block, cursor keys and clicks; a degas run walked second by
// second on the manual clock; an Analog file opened from disk.
#include <gtest/gtest.h>

#include <QMdiSubWindow>
#include <QTest>
#include <cstring>
#include <set>
#include <string>

#include "document/varnix_doc.h"
#include "recipes/recipe_record.h"
#include "sensorwindow/child_frame.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/view_canvas.h"
#include "tools/datagen/datagen.h"
#include "view/drawing_objects.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using sensorwindow::CChildFrame;

namespace {

using testsupport::qcolor;
using testsupport::showsText;

// Counts exact matches only. The conversion to RGB32 makes every pixel opaque, so it can equal the
// opaque value that rgb() returns, whatever format the canvas has.
int pixelsOf(const QImage& image, plat::ui::COLORREF c) {
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    const QRgb want = qcolor(c).rgb();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == want;
    return n;
}

class ModePanelsProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("mode-panels", 1200, 800));
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypeCount = 1;
        app.MeasuringColor = 0x00C000;
        app.CalibrationColor = 0x00C0C0;
        // Runs after the two colours are assigned, because the tests look for the colours held by
        // the drawing objects on the canvas.
        view::BuildDrawingObjects(app, true);
    }
    // Brings the window to full size and paints it at once, so that the layout fields and the
    // canvas a test reads next belong to the maximized view. Returns null when the window has no
    // graph view, which callers must check.
    CVarnixMVXView* shownView(CChildFrame* w) {
        if (w->SubWindow()) w->SubWindow()->showMaximized();
        CVarnixMVXView* v = w->GraphView();
        if (!v) return nullptr;
        v->repaint();
        uitest::processEvents();
        return v;
    }
};

TEST_F(ModePanelsProgram, AnalogSweepShowsItsBlockCursorAndClick) {
    recipes::RecipeRecord& r = app.Recipe(63);
    // Clears the whole record first, so every field not assigned below is zero; done later it
    // would wipe the name and the masses.
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.name, "Analog recipe");
    r.mode = recipes::ModeAnalog;
    r.ionizationVoltage = 70;
    r.analogFirstMass = 2;
    r.analogLastMass = 40;
    useSensor(1, 0, 63);
    loopbackAddresses();
    ASSERT_TRUE(startSim(1, 11));
    services->ConnectSensor(1);
    CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    CVarnixMVXDoc& d = w->Document();
    ASSERT_EQ(d.MeasurementMode, 3);
    CVarnixMVXView* v = shownView(w);
    ASSERT_NE(v, nullptr);
    view::NumericDisplay(d, 2) = 1;
    // A decade axis low enough for every reply's points to have a bar.
    for (int q = 0; q < 3; ++q) {
        // Entries 0, 4 and 8 get the same limits: 1 with -3 at the top and 1 with -20 at the
        // bottom, 17 decades apart.
        d.YRanges.Top1[4 * q] = d.YRanges.Bottom1[4 * q] = 1;
        d.YRanges.Top2[4 * q] = -3;
        d.YRanges.Bottom2[4 * q] = -20;
    }
    d.YRanges.Log[0] = 1;
    ASSERT_TRUE(switchOn(w));
    w->Sequencer().SwitchMeasurement(true);

    // The newest reply's block moves with the replies, drawn in its colour.
    std::set<int> blocks;
    // The set keeps distinct start positions only, so a block that stands still adds nothing. Four
    // entries mean that the block has moved at least three times.
    ASSERT_TRUE(waitFor([&] {
        blocks.insert(view::Extra(d).AnalogBlockStart);
        return blocks.size() >= 4;
    }, 20000)) << blocks.size();
    EXPECT_GT(v->AnalogPointWidth, 0.0f);
    EXPECT_GT(v->MassGridCount, 0);
    EXPECT_GT(pixelsOf(v->Canvas(), view::Drawing().MeasuringColor), 0)
        << d.AnalogGraphXStart << ".." << d.AnalogGraphXEnd << " block " << view::Extra(d).AnalogBlockStart
        << " measuring " << d.MeasuringFlag.load() << " width " << v->AnalogPointWidth;
    EXPECT_TRUE(showsText(*v, 5, 100, "Cursor", v->LabelFont));

    // Cursor Right moves the DAC by one.
    v->AnalogCursorPoint = 200;
    // The cursor was put on 200 by hand, so the expected 201 does not depend on where the sweep or
    // an earlier event left it.
    QTest::keyClick(v, Qt::Key_Right);
    EXPECT_EQ(v->AnalogCursorPoint, 201);
    v->repaint();
    uitest::processEvents();
    EXPECT_TRUE(showsText(*v, 5, 120, "DAC= 201    ", v->LabelFont));

    // A click into the graph puts the cursor on the point under it.
    const int x = v->GraphLeft + 100, y = (v->GraphTop + v->GraphBottom) / 2;
    // Divides the 100 pixels from the graph's left edge by the width of a point and adds the first
    // point shown; the cast drops the fraction. With a width of 2.5 and a first point of 10 this
    // gives 40 + 10 = 50.
    const int expected = int(100 / double(v->AnalogPointWidth) + view::ShownAnalogRange(d).first);
    QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(x, y));
    EXPECT_EQ(v->AnalogCursorPoint, expected);
    w->Sequencer().SwitchMeasurement(false);
}

class ModePanelsDegas : public ModePanelsProgram {
protected:
    // The constructor runs before SetUp, so the program already starts on the manual clock. The
    // destructor takes the clock out again before the member it points to is destroyed.
    ModePanelsDegas() { plat::setClock(&clock); }
    ~ModePanelsDegas() override { plat::setClock(nullptr); }
    plat::ManualClock clock;
};

TEST_F(ModePanelsDegas, DegasRunShowsItsCountdownToTheEnd) {
    recipes::RecipeRecord& r = app.Recipe(65);
    // Fills the record as a Scan recipe first; the name, mode and degas values below then replace
    // what it set.
    connecttest::MakeScanRecipe(r, 0, 1, 100);
    std::strcpy(r.name, "Degas recipe");
    r.mode = recipes::ModeDegas;
    r.degasMaxPower = 5;
    r.degasMinutes = 2;
    useSensor(1, 0, 65);
    loopbackAddresses();
    ASSERT_TRUE(startSim(1, 12));
    services->ConnectSensor(1);
    CChildFrame* w = window(1);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Document().MeasurementMode, 5);
    CVarnixMVXView* v = shownView(w);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->ControlsBuilt());
    // Before the start: the whole duration remains.
    EXPECT_TRUE(showsText(*v, 100, 170, "00:02:00", v->LabelFont));
    EXPECT_TRUE(showsText(*v, 200, 120, "0:02:00", v->LargeFont));
    EXPECT_TRUE(showsText(*v, 100, 200, "00:00:00", v->LabelFont));

    ASSERT_TRUE(uitest::click(v, view::IDC_DEGAS));
    // Kept in a local because the document's value returns to 0 when the run ends, while the
    // elapsed time is measured from this moment.
    const std::int64_t start = view::Extra(w->Document()).DegasStartTime;
    ASSERT_NE(start, 0);
    // The panel at the seconds the clock shows (the run's own waits move it too).
    auto shows = [&](const char* current) {
        // Here r is the remaining seconds of the 120 and hides the recipe record. At s = 31 the
        // elapsed text is 00:00:31 and the remaining text, from 89 seconds, is 0:01:29, its hour
        // without a leading zero.
        const long long s = clock.now() - start, r = 120 - s;
        char elapsed[16], remaining[16];
        std::snprintf(elapsed, sizeof elapsed, "%02lld:%02lld:%02lld", s / 3600, s % 3600 / 60, s % 60);
        std::snprintf(remaining, sizeof remaining, "%lld:%02lld:%02lld", r / 3600, r % 3600 / 60, r % 60);
        EXPECT_TRUE(showsText(*v, 100, 200, elapsed, v->LabelFont)) << elapsed;
        EXPECT_TRUE(showsText(*v, 200, 120, remaining, v->LargeFont)) << remaining;
        if (current) EXPECT_TRUE(showsText(*v, 200, 200, current, v->LabelFont)) << current;
    };
    runSeconds(clock, 1);
    shows("  0.0mA  Power    0%   ");
    runSeconds(clock, 30);
    // Confirms that 1 + 30 seconds moved the clock by exactly 31.
    ASSERT_EQ(clock.now() - start, 31);
    shows(nullptr);
    runSeconds(clock, 59);
    shows(nullptr);   // the last 30 s
    // The steps add up to 1 + 30 + 59 + 32 = 122 seconds, two past the recipe's two minutes.
    runSeconds(clock, 32);
    bool ended = false;
    // Searches all the recorded prompts, so others may stand before or after the one expected.
    for (const auto& p : prompts.Records()) ended = ended || p.text == "Degassing ended normally.";
    EXPECT_TRUE(ended);
    EXPECT_EQ(view::Extra(w->Document()).DegasStartTime, 0);
    // After one more second the panel must again show its state from before the start: nothing
    // elapsed and the full duration remaining.
    runSeconds(clock, 1);
    EXPECT_TRUE(showsText(*v, 100, 200, "00:00:00", v->LabelFont));
    EXPECT_TRUE(showsText(*v, 200, 120, "0:02:00", v->LargeFont));
}

TEST_F(ModePanelsProgram, AnalogFileOpensInItsPanel) {
    auto doc = datagen::MakeAnalogDocument();
    ASSERT_NE(doc, nullptr);
    const std::string path = dir + "sweep.kza";
    ASSERT_TRUE(datagen::Save(*doc, path));
    ASSERT_TRUE(program->Frame()->OpenDataFile(path));
    CVarnixMVXView* v = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // Looks through all the subwindows for a view with this object name on each try, since no
        // sensor number leads to a window opened from a file.
        for (QMdiSubWindow* s : program->Frame()->MdiArea()->subWindowList())
            if (auto* f = s->findChild<CVarnixMVXView*>("graphView")) v = f;
        return v != nullptr;
    }));
    v->repaint();
    uitest::processEvents();
    EXPECT_EQ(v->GetDocument()->MeasurementMode, 3);
    EXPECT_GT(v->AnalogPointWidth, 0.0f);
    // The three calibration points are drawn in their colour.
    EXPECT_GT(pixelsOf(v->Canvas(), view::Drawing().CalibrationColor), 0);
}

}  // namespace
