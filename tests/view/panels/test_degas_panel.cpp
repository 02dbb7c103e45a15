// The Degas panel: its static texts and the countdown, current and power
// before, during and after a run.
#include <gtest/gtest.h>

#include "tests/view/panels/panel_test_support.h"
#include "view/view_state.h"

using paneltest::PanelFixture;

namespace {

// Checks the text that the Degas panel writes into the recording log, once as a whole panel and
// then as a status redraw at chosen moments of a run. MakeDegas fills the document, MakeView
// builds the view on it, and Draw or Status then clears the log and draws, so each expectation
// sees the latest drawing alone. MakeView must come before Status, which uses the view directly.
// The run is steered by DegasStartTime, where 0 means not started, and by the clock in links.now.
struct DegasPanel : PanelFixture {
    // A recipe of `seconds` (whole minutes) as the run's duration too.
    void MakeDegas(std::int64_t seconds) {
        doc->MeasurementMode = 5;
        // Negative durations become 0 before the narrowing casts, while DegasEndTime below keeps
        // the raw value. The recipe drops odd seconds: 360061 gives 100 hours and 1 minute.
        const std::int64_t whole = seconds < 0 ? 0 : seconds;
        doc->AppliedRecipe.degasHours = std::uint8_t(whole / 3600);
        doc->AppliedRecipe.degasMinutes = std::uint8_t(whole % 3600 / 60);
        // Holds a length in seconds here, not a point in time.
        view::Extra(*doc).DegasEndTime = seconds;
        view::Extra(*doc).DegasStep = 40;
        view::Extra(*doc).EmissionCurrent = 12.5f;
    }
    void Status(std::int64_t now) {
        links.now = now;
        view->log.clear();
        view->DrawDegasStatus();
    }
};

TEST_F(DegasPanel, StaticTexts) {
    const struct {
        int filament, mode;
        std::int64_t seconds;
        const char *fil, *modeText, *duration;
    } rows[] = {
        {0, 0, 3600, "FIL1 ", "SLOW ", "01:00:00"}, {1, 1, 600, "FIL2 ", "FAST ", "00:10:00"},
        {0, 2, 36000, "FIL1 ", "FF ", "10:00:00"},  {0, 3, 60, "FIL1 ", "FM ", "00:01:00"},
        {0, 7, 60, "FIL1 ", "SLOW ", "00:01:00"},   {0, 0, -5, "FIL1 ", "SLOW ", "00:00:00"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.modeText);
        MakeDegas(r.seconds);
        doc->FilamentSelect = r.filament;
        doc->AppliedRecipe.degasMode = std::uint8_t(r.mode);
        MakeView(800, 600);
        Draw();
        EXPECT_TRUE(Has(std::string("C TextOut 100,110 \"") + r.fil + "\""));
        EXPECT_TRUE(Has(std::string("C TextOut 100,140 \"") + r.modeText + "\""));
        EXPECT_TRUE(Has(std::string("C TextOut 100,170 \"") + r.duration + "\""));
        EXPECT_TRUE(Has("C TextOut 10,170 \"Processing\""));
        EXPECT_TRUE(Has("C TextOut 200,180 \"Emission current\""));
    }
}

TEST_F(DegasPanel, CountdownCurrentAndPowerOverARun) {
    // The offset of +05:30 makes the scheduled end differ from its UTC text; tzset makes the C
    // library take up the new zone.
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
    const std::int64_t start = 1700000000, duration = 36000;
    MakeDegas(duration);
    MakeView(800, 600);
    const struct {
        bool running;
        std::int64_t s;
        const char *elapsed, *current, *remaining;
    } rows[] = {
        {false, 0, "00:00:00", "  0.0mA  Power   40%   ", "10:00:00"},
        {true, 0, "00:00:00", "  0.0mA  Power   40%   ", "10:00:00"},
        {true, 30, "00:00:30", "  0.0mA  Power   40%   ", "9:59:30"},
        {true, 31, "00:00:31", " 12.5mA  Power   40%   ", "9:59:29"},
        {true, duration - 30, "09:59:30", "  0.0mA  Power   40%   ", "0:00:30"},
        {true, duration + 5, "10:00:05", "  0.0mA  Power   40%   ", "0:00:00"},   // a late tick
        {true, -20, "00:00:00", "  0.0mA  Power   40%   ", "10:00:00"},          // clock set back
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.s);
        // Row times are offsets from start, so -20 puts the clock before the start, and elapsed is
        // expected to stay at zero.
        view::Extra(*doc).DegasStartTime = r.running ? start : 0;
        Status(start + r.s);
        EXPECT_TRUE(Has(std::string("C TextOut 100,200 \"") + r.elapsed + "\""));
        EXPECT_TRUE(Has(std::string("C TextOut 200,200 \"") + r.current + "\""));
        EXPECT_TRUE(Has(std::string("C TextOut 200,120 \"") + r.remaining + "\""));
        EXPECT_TRUE(Has("C TextOut 200,80 \"Remaining\""));
    }
    // The scheduled end: fixed once started, now + duration before.
    view::Extra(*doc).DegasStartTime = 0;
    Status(start);
    EXPECT_TRUE(Has("C TextOut 200,40 \"11 / 15 - 13:43:20 \""));   // 1700036000 in +05:30
    // EXPECT failures do not leave the test, so the zone is put back for later tests even after a
    // mismatch.
    setenv("TZ", "UTC", 1);
    tzset();
}

TEST_F(DegasPanel, LongRunsKeepEveryHourDigit) {
    MakeDegas(100 * 3600 + 61);
    // Start and clock are equal, so nothing has elapsed and the full 360061 seconds remain:
    // 100:01:01. The start must not be 0, which would mean no run.
    view::Extra(*doc).DegasStartTime = 1000;
    MakeView(800, 600);
    Status(1000);
    EXPECT_TRUE(Has("C TextOut 200,120 \"100:01:01\""));
}

}  // namespace
