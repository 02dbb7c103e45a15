// The chamber status line of a Remote window under the plant's regime, on
// the real view of the program against the simulated PLC and control unit:
// what the screen shows after the plant's valve word changes and after the
// window goes back to Local, pixel by pixel.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <string>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "plant/plc_interface.h"
#include "platform/ui/prompts.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/local_remote.h"
#include "tests/program/plc_image_program.h"
#include "tests/support/ui_test_util.h"
#include "tests/support/view_canvas.h"
#include "platform/ui/dc.h"
#include "view/varnix_view.h"

using sensorwindow::CChildFrame;

namespace {

constexpr int kShippedTrend = 62;
constexpr int kPressure = 100, kValve = 101;

using testsupport::qcolor;
using testsupport::showsText;

class ChamberLineScreen : public testsupport::PlcImageProgram {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startOnImage("chamber-line"));
        plant::PlcAddressMap map;
        map.Sensor[0].PressAddress = kPressure;
        map.Sensor[0].ValbeAddress = kValve;
        ASSERT_NO_FATAL_FAILURE(connectUnderThePlant(map, kShippedTrend, false));
    }
    CVarnixMVXView& view() { return *window(1)->GraphView(); }
    // The pixels of the value line's strip, far beyond the fixed clear width.
    QImage valueStrip() {
        CVarnixMVXView& v = view();
        return v.Canvas().copy(v.GraphLeft, 36, 320, 13).convertToFormat(QImage::Format_RGB32);
    }
    int pixelsOtherThanBackground(const QImage& strip) {
        const QColor back = qcolor(view().BackColor);
        int n = 0;
        for (int y = 0; y < strip.height(); ++y)
            for (int x = 0; x < strip.width(); ++x) n += strip.pixelColor(x, y) != back;
        return n;
    }
    static int differingPixels(const QImage& a, const QImage& b) {
        if (a.size() != b.size()) return -1;
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    }
    // The strip as the same state draws it on a cleared strip.
    QImage freshStrip() {
        CVarnixMVXView& v = view();
        {
            QImage& c = v.Canvas();
            for (int y = 20; y < 50; ++y)
                for (int x = v.GraphLeft; x < v.GraphLeft + 320 && x < c.width(); ++x)
                    c.setPixelColor(x, y, qcolor(v.BackColor));
        }
        window(1)->DrawChamberStatus();
        return valueStrip();
    }
    // The value line on the screen: a measurement's start or stop repaints
    // the window, and the line comes back with the next one-second tick.
    bool lineDrawn() {
        return runUntil([&] { return pixelsOtherThanBackground(valueStrip()) > 0; }, 5);
    }
    // Lets the window's one-second status line tick come.
    void tick() { runUntil([] { return false; }, 2); }
};

TEST_F(ChamberLineScreen, NoCharacterOfAnEarlierTextIsLeftOnTheScreen) {
    CVarnixMVXDoc& d = window(1)->Document();
    ASSERT_TRUE(runUntil([&] { return d.MeasuringFlag.load() != 0; }, 40));
    ASSERT_TRUE(lineDrawn()) << "the pressure and valve line is drawn";

    // The plant's pressure falls below 1 Pa and comes back, the valve closes
    // and opens: a text whose exponent sign is narrower ends a few pixels
    // earlier, and each time the line reads what the same state draws on a
    // clean screen.
    for (const char* word : {"set D100=50", "set D100=100", "set D101=0", "set D101=1"}) {
        set(word);
        tick();
        ASSERT_TRUE(lineDrawn()) << word;
        const QImage shown = valueStrip();
        EXPECT_EQ(differingPixels(shown, freshStrip()), 0) << word;
    }

    // Local while measuring: the whole value line goes, its end included.
    ASSERT_TRUE(runUntil([&] { return d.MeasuringFlag.load() != 0; }, 40));
    tick();
    CChildFrame* w = window(1);
    // The operator clicks Local again while a gauge reading holds it back.
    for (int click = 0; click < 20 && d.RemoteModeFlag != 0; ++click) {
        if (prompts.PendingAnswers() == 0) prompts.PushAnswer(plat::ui::IDYES);
        w->Modes().OnLocalMode();
        runUntil([&] { return d.RemoteModeFlag == 0; }, 1);
    }
    ASSERT_EQ(d.RemoteModeFlag, 0);
    tick();
    EXPECT_EQ(pixelsOtherThanBackground(valueStrip()), 0) << "a tail of the Remote line stays after Local";
}

// The numeric panel of a Remote Trend writes the plant's chamber pressure in
// the program's own number form, as the chamber line beside it does.
TEST_F(ChamberLineScreen, TrendPanelWritesThePlantPressureInTheProgramsForm) {
    CVarnixMVXDoc& d = window(1)->Document();
    ASSERT_TRUE(runUntil([&] { return d.MeasuringFlag.load() != 0 && d.RecordCount >= 2; }, 40));
    uitest::processEvents();
    CVarnixMVXView& v = view();
    // Under the host-data labels, whichever of them the address map shows.
    auto shownBelowLabels = [&](const std::string& text) {
        for (int y = 90; y < 300; ++y)
            if (showsText(v, 5, y, text, v.SmallFont)) return true;
        return false;
    };
    EXPECT_TRUE(shownBelowLabels(" 1.00e+000Pa"));
    EXPECT_FALSE(shownBelowLabels(" 1.00e+00Pa"));
}

}  // namespace
