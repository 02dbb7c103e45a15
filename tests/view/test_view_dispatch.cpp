// Paint dispatch, screen layouts, Y-range arrows, Degas button and set-up.
#include "app/varnix_app.h"
#include "tests/view/view_test_support.h"
#include "view/view_state.h"

namespace viewtest {
namespace {

using view::IDC_BOT_EXP_DOWN;
using view::IDC_TOP_EXP_DOWN;
using view::IDC_TOP_EXP_UP;
using view::IDC_TOP_MANT_DOWN;
using view::IDC_TOP_MANT_UP;

// Paints the whole view into a recording context and checks the layout it works out, then operates
// its arrows, scroll bar and degas button and checks the document and the calls sent to the links.
// Paint starts a fresh recording of the screen, while drawing inside the view collects in
// view->log until a test clears it. The view works on a plain pointer to the document, so loops
// drop the view before they replace the document. The last test needs no view: it saves documents
// and reads their display state back.
struct DispatchTest : ViewFixture {
    plat::ui::RecordingDC screen;
    void Paint() {
        screen.Clear();
        view->OnDraw(screen);
    }
    bool ScreenHas(const std::string& line) const {
        for (const std::string& l : screen.Calls())
            if (l == line) return true;
        return false;
    }
    plat::ui::Rect Box() const { return {view->GraphLeft, view->GraphTop, view->GraphRight, view->GraphBottom}; }
};

// The ready flag is checked before anything is drawn: even the background is missing, unlike a
// document without a layout, which leaves that one call.
TEST_F(DispatchTest, DocumentNotReadyPaintsNothing) {
    MakeTrend({28});
    doc->DrawEnabledFlag = 0;
    MakeView();
    Paint();
    EXPECT_TRUE(screen.Calls().empty());
    EXPECT_TRUE(view->log.empty());
}

// Mode 2 is tried with a negative recipe number and mode 9 with recipe 5, so each round has a
// single reason to stop after the background.
TEST_F(DispatchTest, NegativeRecipeOrUnknownModeDrawsNoLayout) {
    for (int mode : {2, 9}) {
        MakeTrend({28});
        doc->MeasurementMode = mode;
        doc->RecipeNumber = mode == 2 ? -1 : 5;
        MakeView();
        Paint();
        EXPECT_EQ(screen.Calls().size(), 1u);   // the background only
        view.reset();
    }
}

// The box follows the client size: left 127, right cx - 10, bottom cy - 62. An extra trace takes
// 35 pixels on the right, so two give 800 - 10 - 70 = 720. The numeric panel moves the left edge
// by 80, to 207. With two extras it needs a width above 370 for one graph and above 520 for two;
// 370 itself is still too narrow. Graph-only display ignores the panel and keeps margins of 10 and
// 2.
TEST_F(DispatchTest, TrendLayoutRows) {
    struct Case {
        int cx, cy, extra;
        bool numeric, two, graphOnly;
        plat::ui::Rect box;
    };
    for (const Case& c : std::vector<Case>{
             {800, 600, 0, false, false, false, {127, 52, 790, 538}},
             {800, 600, 0, true, false, false, {207, 52, 790, 538}},
             {800, 600, 2, false, false, false, {127, 52, 720, 538}},
             {370, 600, 2, true, false, false, {127, 52, 290, 538}},
             {371, 600, 2, true, false, false, {207, 52, 291, 538}},
             {520, 600, 2, true, true, false, {127, 52, 440, 538}},
             {521, 600, 2, true, true, false, {207, 52, 441, 538}},
             {800, 600, 0, true, false, true, {10, 2, 790, 598}}}) {
        MakeTrend({28});
        doc->TrendDisplaySelector = c.numeric;
        doc->GraphDisplayMode = c.two;
        doc->GraphOnlyFlag = c.graphOnly;
        for (int k = 0; k < c.extra; ++k) doc->TrendExtraSwitch[k] = doc->TrendExtraAlarmSwitch[k] = 1;
        MakeView(c.cx, c.cy);
        Paint();
        EXPECT_EQ(Box(), c.box) << c.cx << " " << c.numeric << " " << c.two << " " << c.graphOnly;
        EXPECT_EQ(view->GraphBitmapBottom, view->GraphHeight + 2);
        EXPECT_EQ(ScreenHas("TextOut 5,5 \"Measurement time \""), c.box.left == 207) << c.cx;
        if (!c.graphOnly) {
            EXPECT_EQ(view->GetDlgItemRect(IDC_TOP_MANT_UP), (plat::ui::Rect{c.box.left - 50, 2, c.box.left - 30, 12}));
            EXPECT_EQ(view->GetDlgItemRect(view::IDC_BOT_EXP_DOWN),
                      (plat::ui::Rect{c.box.left - 25, c.box.bottom + 22, c.box.left - 5, c.box.bottom + 32}));
            EXPECT_EQ(view->GetDlgItemRect(view::IDC_TIME_SPAN).left, c.box.right - 70);
            // The header is left out where it is wider than the graph.
            EXPECT_EQ(ScreenHas("TextOut " + std::to_string(c.box.left) + ",3 \"Rcp No 5 : TEST\""),
                      c.box.Width() > 150) << c.cx;
        }
        EXPECT_EQ(view->IsDlgItemVisible(IDC_TOP_MANT_UP), !c.graphOnly);
        // The view goes first because it refers to the document. The new document has to be marked
        // ready and given its recipe again, since the header check expects 5 and TEST.
        view.reset();
        doc = std::make_unique<CVarnixMVXDoc>();
        doc->DrawEnabledFlag = 1;
        doc->RecipeNumber = 5;
        doc->RecipeName = "TEST";
    }
}

// Scan uses its own margins: right is cx - 17 with one graph and cx - 12 with two, bottom cy - 52.
// The panel moves the left edge by 80 with one graph, but by 140 with two, from 107 to 247.
TEST_F(DispatchTest, ScanLayoutRows) {
    struct Case {
        int cx, extra;
        bool numeric, two, graphOnly;
        plat::ui::Rect box;
    };
    for (const Case& c : std::vector<Case>{
             {800, 0, false, false, false, {107, 52, 783, 548}},
             {370, 2, true, false, false, {107, 52, 283, 548}},
             {371, 2, true, false, false, {187, 52, 284, 548}},
             {400, 0, true, true, false, {107, 52, 388, 548}},
             {401, 0, true, true, false, {247, 52, 389, 548}},
             {800, 0, true, true, true, {10, 2, 790, 598}},
             {800, 0, true, false, true, {10, 2, 790, 598}}}) {
        MakeScan(1, 50);
        doc->ScanDisplaySelector = c.numeric;
        doc->GraphDisplayMode = c.two;
        doc->GraphOnlyFlag = c.graphOnly;
        for (int k = 0; k < c.extra; ++k) doc->ScanExtraSwitch[k] = doc->ScanExtraAlarmSwitch[k] = 1;
        MakeView(c.cx, 600);
        Paint();
        EXPECT_EQ(Box(), c.box) << c.cx << " " << c.numeric << " " << c.two << " " << c.graphOnly;
        // The limit is exclusive: with two extras 300 + 70 = 370 is too narrow and 371 is enough.
        // The graph-only rows still expect the caption, although their box starts at 10.
        const bool panel = c.numeric && (c.two ? c.cx > 400 : c.cx > 300 + 35 * c.extra);
        EXPECT_EQ(ScreenHas("TextOut 5,5 \"Measurement \""), panel) << c.cx;
        view.reset();
        doc = std::make_unique<CVarnixMVXDoc>();
        doc->DrawEnabledFlag = 1;
        doc->RecipeNumber = 5;
        doc->RecipeName = "TEST";
    }
}

TEST_F(DispatchTest, HeaderWiderThanTheGraphIsLeftOut) {
    MakeTrend({28});
    doc->RecipeName = std::string(200, 'W');
    MakeView(400, 600);
    Paint();
    for (const std::string& l : screen.Calls()) EXPECT_EQ(l.find("Rcp No"), std::string::npos) << l;
}

struct ArrowTest : DispatchTest {
    void Setup(int unit, int gauge, int M, int E, int m, int e) {
        MakeTrend({28});
        doc->PressureUnit = unit;
        doc->GaugeKind2 = gauge;
        SetRange(1, 0, M, E, m, e, false);
        MakeView();
        Paint();
        view->log.clear();
    }
    std::vector<int> Range() const {
        // Entry 4 is the one SetRange(1, 0, ...) fills. The result lists top mantissa, top
        // exponent, bottom mantissa and bottom exponent, the order used in the cases.
        const int i = 4;
        return {doc->YRanges.Top1[i], doc->YRanges.Top2[i], doc->YRanges.Bottom1[i], doc->YRanges.Bottom2[i]};
    }
};

// A mantissa runs from 1 to 9 and carries into the exponent: 9e1 goes up to 1e2, and 1e-8 goes
// down to 9e-9. A press is refused when it would pass the limit set by unit and gauge, as from 9e2
// at unit 0 and gauge 0, or when the top would not stay above the bottom: 2e-9 cannot go down over
// a bottom of 1e-9.
TEST_F(ArrowTest, LimitsOfTheRangeArrows) {
    struct Case {
        int unit, gauge, button;
        std::vector<int> before, after;
    };
    for (const Case& c : std::vector<Case>{
             {0, 0, IDC_TOP_MANT_UP, {9, 2, 1, -9}, {9, 2, 1, -9}},
             {0, 0, IDC_TOP_MANT_UP, {9, 1, 1, -9}, {1, 2, 1, -9}},
             {0, 0, IDC_TOP_EXP_UP, {1, 2, 1, -9}, {1, 2, 1, -9}},
             {0, 2, IDC_TOP_EXP_UP, {1, 2, 1, -9}, {1, 3, 1, -9}},
             {1, 0, IDC_TOP_EXP_UP, {1, 0, 1, -9}, {1, 0, 1, -9}},
             {1, 2, IDC_TOP_EXP_UP, {1, 2, 1, -9}, {1, 3, 1, -9}},
             {0, 0, IDC_TOP_MANT_DOWN, {2, -9, 1, -9}, {2, -9, 1, -9}},
             {0, 0, IDC_TOP_MANT_DOWN, {3, -9, 1, -9}, {2, -9, 1, -9}},
             {0, 0, IDC_TOP_MANT_DOWN, {1, -8, 1, -10}, {9, -9, 1, -10}},
             {0, 0, IDC_BOT_EXP_DOWN, {1, -4, 1, -14}, {1, -4, 1, -14}},
             {1, 0, IDC_BOT_EXP_DOWN, {1, -4, 1, -14}, {1, -4, 1, -15}},
             {0, 0, IDC_TOP_EXP_DOWN, {1, -8, 5, -9}, {1, -8, 5, -9}}}) {
        Setup(c.unit, c.gauge, c.before[0], c.before[1], c.before[2], c.before[3]);
        view->OnYRangeButton(c.button);
        EXPECT_EQ(Range(), c.after) << c.button << " from " << c.before[0] << "e" << c.before[1];
        // A press that changes nothing redraws nothing.
        EXPECT_EQ(view->log.empty(), c.before == c.after) << c.button;
        view.reset();
    }
}

// One button starts and stops, depending on whether a start time is set. Starting first turns the
// filament off; when that fails nothing more is sent and the start time stays 0, so the next press
// begins again from the first step.
TEST_F(DispatchTest, DegasStartAndStop) {
    MakeTrend({28});
    MakeView();
    doc->FilamentOnFlag = 1;
    links.filamentOk = false;
    view->ToggleDegas();
    EXPECT_EQ(links.calls, (std::vector<std::string>{"KillStatusTimer", "SetFilament 0"}));
    EXPECT_EQ(view::Extra(*doc).DegasStartTime, 0);

    links.calls.clear();
    links.filamentOk = true;
    view->ToggleDegas();
    EXPECT_EQ(links.calls, (std::vector<std::string>{"KillStatusTimer", "SetFilament 0", "SetLamp 0 0",
                                                     "EnableFilamentCheck 0", "SendCommand DM1 / Change Degas Mode",
                                                     "SetLinkMeasuring 1"}));
    EXPECT_EQ(view::Extra(*doc).DegasStartTime, 1000);
    EXPECT_EQ(view->GetDlgItemText(view::IDC_DEGAS), "Stop");

    // Stop with the degas filament on: the window's step takes the power
    // and the filament off (and ends the run when the unit refuses); the
    // view sends nothing itself.
    links.calls.clear();
    links.now = 1100;
    doc->DegasFilamentOnFlag = 1;
    view->ToggleDegas();
    EXPECT_EQ(links.calls, (std::vector<std::string>{"SetLinkMeasuring 0", "StopDegasPower"}));
    EXPECT_FALSE(view->IsDlgItemEnabled(view::IDC_DEGAS));
}

// A start time is enough to make the view treat the run as active. The end time is not a clock
// reading: with start 500 and now 600 it comes out as 130.
TEST_F(DispatchTest, DegasStopWithTheFilamentOffSendsNothing) {
    MakeTrend({28});
    MakeView();
    view::Extra(*doc).DegasStartTime = 500;
    links.now = 600;
    view->ToggleDegas();
    EXPECT_EQ(links.calls, (std::vector<std::string>{"SetLinkMeasuring 0"}));
    EXPECT_EQ(view::Extra(*doc).DegasEndTime, 130);
}

// Set-up limits the stored history end to the last record, here 99 to 4. The link calls are
// compared as a whole, so a change in their order or number fails the test.
TEST_F(DispatchTest, SetUpOfAFileClampsTheHistoryEnd) {
    MakeTrend({28});
    for (int i = 0; i < 5; ++i) AddTrendRecord(i, {1});
    doc->LoadedFromFileFlag = 1;
    doc->TrendCursorIndex = 99;
    doc->DataFileTitle = "S3_231114.kzt";
    view = std::make_unique<TestView>(doc.get(), &links);
    view->resize(800, 600);
    view->OnInitialUpdate();
    EXPECT_EQ(doc->TrendCursorIndex, 4);
    EXPECT_EQ(view->HistoryPos, view::kHistoryEnd);
    EXPECT_EQ(doc->Title(), "Sensor 3  S3_231114.kzt");
    EXPECT_EQ(links.calls, (std::vector<std::string>{"ResetSensorLamps", "SetLamp 3 3", "SetLamp 4 3", "SetLamp 5 3",
                                                     "SetLamp 6 3", "SetLamp 7 3", "CheckYAxisScaleButtons 1",
                                                     "CheckModeButton 2"}));
}

// Record 2 lies halfway between records 0 and 4, so the bar is placed halfway along its range.
TEST_F(DispatchTest, SetUpOfAScanFilePlacesTheBars) {
    MakeScan(1, 10);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(doc->AllocateRecord(i, 10));
    doc->RecordCount = 5;
    doc->LoadedFromFileFlag = 1;
    doc->ScanCursorIndex = 2;
    view = std::make_unique<TestView>(doc.get(), &links);
    view->OnInitialUpdate();
    EXPECT_EQ(view->HistoryPos, 16383);
}

}  // namespace
}  // namespace viewtest

namespace viewtest {
namespace {

// Values read from a stored file are checked before they index anything.
TEST_F(DispatchTest, StoredIndexesOutOfRange) {
    MakeTrend({28});
    for (int i = 0; i < 10; ++i) AddTrendRecord(i, {1});
    doc->TrendGraphSettings[0] = 99;      // time span row
    doc->TrendGraphSettings[25] = 5000;   // cursor record
    doc->TrendCursorIndex = -7;           // history end
    doc->TrendDisplaySelector = 1;
    MakeView();
    // Away from its end position the bar makes the paint use the stored history end, so the bad -7
    // is really read.
    view->HistoryPos = 10;
    Paint();
    EXPECT_EQ(view->CursorRecord, 9);
    EXPECT_EQ(view->FirstShownRecord, 0);
    view->log.clear();
    view::TrendCursorRecord(*doc) = -3;
    Paint();
    EXPECT_EQ(view->CursorRecord, 9);
}

// The three ranges are reversed, reversed below zero, and wholly above the last mass 50. With one
// mass counted, a single bar fills the graph width instead of the pitch coming from a zero or
// negative count.
TEST_F(DispatchTest, ReversedOrEmptyMassRangeCountsAsOneMass) {
    for (auto range : {std::pair{30, 10}, std::pair{-5, -9}, std::pair{500, 600}}) {
        MakeScan(1, 50);
        doc->ScanGraphXStart = range.first;
        doc->ScanGraphXEnd = range.second;
        doc->ScanCursorIndex = 99;
        ASSERT_TRUE(doc->AllocateRecord(0, 50));
        doc->RecordCount = 1;
        doc->LoadedFromFileFlag = 1;
        MakeView();
        Paint();
        EXPECT_FLOAT_EQ(view->BarPitch, float(view->GraphWidth));
        EXPECT_EQ(Lines("G Rectangle").size(), 1u) << range.first;
        view.reset();
        doc = std::make_unique<CVarnixMVXDoc>();
        doc->DrawEnabledFlag = 1;
        doc->RecipeNumber = 5;
    }
}

// 1000 records a second apart do not fit the time span, which is what enables the bar. Halfway
// along, it selects half of the last index: 999 / 2 = 499.5, cut to 499.
TEST_F(DispatchTest, HistoryBarScrollsTheTrendBack) {
    MakeTrend({28});
    for (int i = 0; i < 1000; ++i) AddTrendRecord(i, {1});
    MakeView();
    Paint();
    EXPECT_TRUE(view->HistoryEnabled);
    plat::ui::NotifyInfo n;
    n.id = view::IDC_HISTORY_BAR;
    n.code = plat::ui::Notification::Scroll;
    n.scrollCode = plat::ui::SB_THUMBTRACK;
    n.pos = 16384;
    view->OnHistoryScroll(n);
    EXPECT_EQ(view->HistoryPos, 16384);
    EXPECT_EQ(doc->TrendCursorIndex, 499);
    EXPECT_EQ(view->TrendWindowShifted, 1);
    n.pos = view::kHistoryEnd;
    view->OnHistoryScroll(n);
    EXPECT_EQ(view->HistoryPos, view::kHistoryEnd);
}

// Three states are tried: no remote operation, remote while following the newest data, and remote
// while scrolled back to 5. The second alone redraws, so a window scrolled back to older records
// is left as it is.
TEST_F(DispatchTest, RedrawIfFollowingOnlyUnderRemoteOperation) {
    MakeTrend({28});
    AddTrendRecord(0, {1});
    MakeView();
    Paint();
    view->log.clear();
    view->RedrawIfFollowing();
    EXPECT_TRUE(view->log.empty());
    doc->RemoteModeFlag = 1;
    view->RedrawIfFollowing();
    EXPECT_FALSE(view->log.empty());
    view->log.clear();
    view->HistoryPos = 5;
    view->RedrawIfFollowing();
    EXPECT_TRUE(view->log.empty());
}

}  // namespace
}  // namespace viewtest

namespace viewtest {
namespace {

// The selection list holds a row for each mass, the extra trace and the calculated value: 10 + 1 +
// 1 = 12. The other list takes the ticked lines alone and stores trace numbers, one above the tick
// index: 2 gives 3 and 309 + 4 gives 314. Both are filled although one is hidden.
TEST_F(DispatchTest, LegendListsOfTheScanTwoGraphDisplay) {
    MakeScan(1, 10);
    doc->GraphDisplayMode = 1;
    doc->ScanDisplaySelector = 1;
    doc->ScanExtraSwitch[0] = 1;
    doc->TraceTable[301].TraceId = 1;                 // the extra trace is T.P.
    doc->AppliedRecipe.calcActive = 1;
    doc->AppliedRecipe.calcDefinitions[4].defined = 1;
    std::snprintf(doc->AppliedRecipe.calcDefinitions[4].description, 32, "Ratio");
    view::TrendLineShown(*doc, 2) = 1;                // m/z 3
    view::TrendLineShown(*doc, 309 + 4) = 1;          // calculated value 5
    MakeView(800, 600);
    Paint();
    using view::IDC_LEGEND_SELECT;
    using view::IDC_LEGEND_TREND;
    EXPECT_EQ(view->LvItemCount(IDC_LEGEND_SELECT), 12);
    EXPECT_EQ(view->LvGetItemText(IDC_LEGEND_SELECT, 10, 0), "T.P.");
    EXPECT_EQ(view->LvGetItemText(IDC_LEGEND_SELECT, 11, 0), " Ratio ");
    EXPECT_TRUE(view->LvGetCheck(IDC_LEGEND_SELECT, 2));
    EXPECT_EQ(view->LvItemCount(IDC_LEGEND_TREND), 2);
    EXPECT_EQ(view->TrendLegendTrace[0], 3);
    EXPECT_EQ(view->TrendLegendTrace[1], 314);
    EXPECT_TRUE(view->IsDlgItemVisible(IDC_LEGEND_TREND));
    EXPECT_FALSE(view->IsDlgItemVisible(IDC_LEGEND_SELECT));

    // A new mass range resets the colours and the m/z ticks, not the calculated values.
    theApp().TraceColor[5] = 0x123456;
    doc->Recipe().setI16(doc::rcp::ScanLastMass, 12);
    Paint();
    EXPECT_EQ(theApp().TraceColor[5], 0xFF00FFu);
    EXPECT_EQ(view::TrendLineShown(*doc, 2), 0);
    EXPECT_EQ(view::TrendLineShown(*doc, 309 + 4), 1);
    EXPECT_EQ(view->LvItemCount(IDC_LEGEND_SELECT), 14);

    // Too narrow: both lists hidden and emptied.
    view->resize(400, 600);
    Paint();
    EXPECT_FALSE(view->IsDlgItemVisible(IDC_LEGEND_SELECT));
    EXPECT_FALSE(view->IsDlgItemVisible(IDC_LEGEND_TREND));
    EXPECT_EQ(view->LvItemCount(IDC_LEGEND_SELECT), 0);
    EXPECT_EQ(view->LegendMassFrom, 0);
}

}  // namespace
}  // namespace viewtest

namespace viewtest {
namespace {

// The three colour bytes are halved separately and rounded down: FF gives 7F, 80 gives 40 and 01
// gives 00. Shifting the whole value would carry the low bit of FF into the next byte and give
// 7FC000.
TEST(ViewColours, HalveColor) {
    EXPECT_EQ(CVarnixMVXView::HalveColor(0x00FF8001u), 0x007F4000u);
    EXPECT_EQ(CVarnixMVXView::HalveColor(0x00FFFFFFu), 0x007F7F7Fu);
}

}  // namespace
}  // namespace viewtest

#include "tests/support/test_env.h"
#include "tools/datagen/datagen.h"

namespace viewtest {
namespace {

// The display state lives in the document: a reopened file shows the graph
// it was saved with.
TEST(ViewState, ReopenedFileKeepsTheDisplayState) {
    PrepareProgram();
    const std::string dir = testenv::makeTempDir("viewstate");
    {
        auto d = datagen::MakeTrendDocument(50);
        view::TimeSpanIndexRaw(*d) = 5;
        view::TrendCursorRecord(*d) = 7;
        view::TrendHistoryEnd(*d) = 30;
        view::BarShown(*d, 22) = 1;
        view::NumericDisplay(*d, 1) = 1;
        view::YMaxMantissa(*d, 1, 0) = 3;
        view::YMinExponent(*d, 1, 0) = -13;
        view::AxisLog(*d, 2) = 1;
        view::TrendChannelShown(*d, 1) = 0;
        view::TrendChannelSP(*d, 2) = 1;
        ASSERT_TRUE(datagen::Save(*d, dir + "t.kzt"));
    }
    CVarnixMVXDoc t;
    ASSERT_TRUE(t.OnOpenDocument(dir + "t.kzt"));
    EXPECT_EQ(view::TimeSpanIndex(t), 5);
    EXPECT_EQ(view::TrendCursorRecord(t), 7);
    EXPECT_EQ(view::TrendHistoryEnd(t), 30);
    EXPECT_EQ(view::BarShown(t, 22), 1);
    EXPECT_EQ(view::NumericDisplay(t, 1), 1);
    EXPECT_EQ(view::YMaxMantissa(t, 1, 0), 3);
    EXPECT_EQ(view::YMinExponent(t, 1, 0), -13);
    EXPECT_EQ(view::AxisLog(t, 2), 1);
    EXPECT_EQ(view::TrendChannelShown(t, 1), 0);
    EXPECT_EQ(view::TrendChannelSP(t, 2), 1);

    {
        auto d = datagen::MakeScanDocument(5);
        view::ScanXFrom(*d) = 10;
        view::ScanXTo(*d) = 40;
        view::ScanCursorMass(*d) = 18;
        view::ScanHistoryRecord(*d) = 2;
        view::NumericDisplay(*d, 0) = 1;
        ASSERT_TRUE(datagen::Save(*d, dir + "s.kzs"));
    }
    CVarnixMVXDoc s;
    ASSERT_TRUE(s.OnOpenDocument(dir + "s.kzs"));
    EXPECT_EQ(view::ScanXFrom(s), 10);
    EXPECT_EQ(view::ScanXTo(s), 40);
    EXPECT_EQ(view::ScanCursorMass(s), 18);
    EXPECT_EQ(view::ScanHistoryRecord(s), 2);
    EXPECT_EQ(view::NumericDisplay(s, 0), 1);
    // Display values are indexed by mass and record values from 0, so mass 18 is compared with
    // Value(17). Record 2 is the stored history record, so opening the file has to load that
    // record's values for display.
    EXPECT_FLOAT_EQ(view::ScanDisplayValues(s)[18], s.Record(2)->Value(17));
}

}  // namespace
}  // namespace viewtest
