// The view's mouse, key, scroll-bar, legend and search handlers: range
// integration, background subtraction, host-data question, legends, history
// bars, cursor keys, time span, double-click zones and the search.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <cmath>
#include <cstring>

#include "app/varnix_app.h"
#include "document/history_files.h"
#include "platform/ui/prompts.h"
#include "view/display_commands.h"
#include "view/search_dialog.h"
#include "view/view_mouse.h"
#include "view/view_state.h"
#include "view_test_support.h"

namespace viewtest {
namespace {

using plat::ui::IDNO;
using plat::ui::IDOK;
using plat::ui::IDYES;
using plat::ui::MK_LBUTTON;
using plat::ui::MK_SHIFT;
using plat::ui::Point;
using view::kHistoryEnd;

// Drives the view's input handlers directly, without a real window, and checks what they leave in
// the document, the view and a few recorders. A test fills a document with records, lets Make
// build a view on it, sets flags through the view:: accessors, calls a handler such as OnKeyDown
// or OnHScroll, then compares fields and logged calls. Questions are answered from a script, so
// answers must be queued before the handler that asks. The doubles are registered globally and
// theApp() is shared by all tests, so SetUp and TearDown must stay paired. The document has to
// exist before the view, and the view must go before its document.
class MouseLinks : public RecordingLinks {
public:
    void LeaveGraphOnlyLayout() override { calls.push_back("LeaveGraphOnlyLayout"); }
    void ShowRecipe() override { calls.push_back("ShowRecipe"); }
    void InputComment() override { calls.push_back("InputComment"); }
    void ShowMainMessage(const std::string& t) override { calls.push_back("ShowMainMessage " + t); }
    void CloseMainMessage() override { calls.push_back("CloseMainMessage"); }
};

// Stands in for the subtraction so a test can check which record was used and in what order the
// copy was restored and freed. No record values change here; a test that needs changed values
// installs view::DocumentBackground instead. Setting ok to false plays a failed subtraction.
class RecordingBackground : public view::BackgroundSubtraction {
public:
    std::vector<std::string> calls;
    bool ok = true;
    bool SubtractBackground(CVarnixMVXDoc&, int record) override {
        calls.push_back("Subtract " + std::to_string(record));
        return ok;
    }
    void RestoreBackgroundCopy(CVarnixMVXDoc&) override { calls.push_back("Restore"); }
    void FreeBackgroundCopy(CVarnixMVXDoc&) override { calls.push_back("Free"); }
};

// Keeps a copy of the texts given to the integration dialog, so an empty list proves that no
// integration was started.
class RecordingIntegral : public doc::IntegralUi {
public:
    std::vector<Texts> shown;
    int runIntegralDialog(const Texts& t) override {
        shown.push_back(t);
        return 1;
    }
};

// Common fixture. The doubles are members whose addresses are handed to global setters, so they
// must be unregistered before the fixture is destroyed.
struct MouseTest : ViewFixture {
    plat::ui::ScriptedBackend prompts;
    MouseLinks mlinks;
    RecordingBackground background;
    RecordingIntegral integral;
    std::vector<view::SetLineRequest> setLines;
    bool setLineOk = true;
    bool setLineDelete = false;

    void SetUp() override {
        ViewFixture::SetUp();
        plat::ui::SetPromptBackend(&prompts);
        view::SetBackgroundSubtraction(&background);
        doc::SetIntegralUi(&integral);
        // The request is stored before it is changed, so setLines shows what the view passed in,
        // while the colour, weight and delete mark written afterwards play the user's choice. They
        // are written even when setLineOk is false, which lets a test prove that Cancel discards
        // them.
        view::SetSetLineDialog([this](view::SetLineRequest& r) {
            setLines.push_back(r);
            r.color = 0x123456;
            r.bold = 1;
            r.deleted = setLineDelete;
            return setLineOk;
        });
        // These flags outlive a test, and either one changes what a double click does, so each
        // test starts with both cleared.
        theApp().SettingsLocked = 0;
        theApp().GraphOnlyLayout = 0;
    }
    // The base tears down while the doubles are still registered. After that each global pointer
    // is cleared, because the objects behind them end with the fixture, and the link flags set by
    // the host and legend tests are put back.
    void TearDown() override {
        ViewFixture::TearDown();
        view::SetSetLineDialog({});
        doc::SetIntegralUi(nullptr);
        view::SetBackgroundSubtraction(nullptr);
        plat::ui::SetPromptBackend(nullptr);
        theApp().SettingsLocked = 0;
        theApp().PlcFlag = theApp().CCLinkFlg = 0;
    }
    // A new empty document (table rows start afresh).
    void ResetDoc() {
        // The view was built with a plain pointer to the document, so it has to be destroyed
        // before the document is replaced.
        view.reset();
        doc = std::make_unique<CVarnixMVXDoc>();
        doc->DrawEnabledFlag = 1;
        doc->SensorNumber = 3;
        doc->RecipeNumber = 5;
        doc->RecipeName = "TEST";
    }
    // Builds the view on the current document, so the records and display flags a test wants in
    // the first paint must be set before this call. The logs are cleared last, so that a test sees
    // just the calls its own handler caused.
    void Make(int cx = 800, int cy = 600) {
        view = std::make_unique<TestView>(doc.get(), &mlinks);
        view->resize(cx, cy);
        view->OnInitialUpdate();
        view->resize(cx, cy);
        view->OnSize(cx, cy);
        view->ClientRect = {0, 0, cx, cy};
        Paint();
        view->log.clear();
        mlinks.calls.clear();
    }
    void Paint() {
        plat::ui::RecordingDC screen;
        view->OnDraw(screen);
    }
    // Six records 10 s apart in a 60 s span: all fit, following the newest.
    void SixRecords() {
        ResetDoc();
        MakeTrend({28});
        // Index 1 selects the 60 s span. The newest record is at 50 s, so the whole trend fits and
        // X() can place a record without allowing for a scrolled window.
        view::TimeSpanIndexRaw(*doc) = 1;
        for (int i = 0; i < 6; ++i) AddTrendRecord(10.0 * i, {float(i + 1) * 1e-9f}, 1700000000 + 3600 + 10 * i);
        Make();
    }
    // Column of a record in the SixRecords trend, using the 60 s span and the 20 columns kept free
    // at the right. With a GraphWidth of 620 a second takes 10 columns, so record 4 at 40 s lies
    // at GraphLeft + 400. It holds for the SixRecords spacing and span, not for other trends.
    int X(int record) const {
        const double k = double(view->GraphWidth - 20) / 60.0;
        return int(std::trunc(view->GraphLeft + 10.0 * record * k));
    }
    int Y() const { return (view->GraphTop + view->GraphBottom) / 2; }
    // Message boxes as "caption|text" in the order shown. Dialogs are recorded by the same backend
    // and are left out here, so the count is that of the boxes alone.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> out;
        for (const auto& r : prompts.Records())
            if (r.kind == plat::ui::PromptRecord::Kind::Box) out.push_back(r.caption + "|" + r.text);
        return out;
    }
    // Press, move and release as three handler calls. The flags reach just the move, and the
    // release lies 5 rows below the press, so it never counts as a release on the press point even
    // when both columns are equal.
    void Drag(int from, int to, unsigned flags = MK_LBUTTON) {
        view->OnLButtonDown(MK_LBUTTON, {from, Y()});
        view->OnMouseMove(flags, {to, Y() + 5});
        view->OnLButtonUp(0, {to, Y() + 5});
    }
};

// ---------------------------------------------------------------------------
// Background subtraction by Enter

TEST_F(MouseTest, EnterWithoutPendingRequestPassesOn) {
    SixRecords();
    // False means the key was not used, so the caller can pass it on.
    EXPECT_FALSE(view->OnKeyDown(Qt::Key_Return, {}));
    EXPECT_TRUE(prompts.Records().empty());
}

// Two rounds over one pending request. The first answer, No, must leave the request set, and the
// second round must take the record from the cursor's new place and not the one remembered from
// the first. Yes followed by No then subtracts record 2 and frees the copy without restoring it,
// giving three boxes in all.
TEST_F(MouseTest, EnterNoKeepsTheRequestAndAsksAgainAtTheNewCursor) {
    SixRecords();
    view::Extra(*doc).BackgroundPending = 1;
    prompts.PushAnswer(IDNO);
    EXPECT_TRUE(view->OnKeyDown(Qt::Key_Return, {}));
    EXPECT_EQ(view->BackgroundRecord, 5);   // cursor follows the newest record
    EXPECT_EQ(view::Extra(*doc).BackgroundPending, 1);
    EXPECT_TRUE(background.calls.empty());
    view::TrendCursorRecord(*doc) = 2;
    prompts.PushAnswer(IDYES);
    prompts.PushAnswer(IDNO);   // keep the subtracted data
    EXPECT_TRUE(view->OnKeyDown(Qt::Key_Enter, {}));
    EXPECT_EQ(background.calls, (std::vector<std::string>{"Subtract 2", "Free"}));
    EXPECT_EQ(view::Extra(*doc).BackgroundPending, 0);
    EXPECT_EQ(doc->BackgroundActiveFlag, 1);
    EXPECT_TRUE(doc->IsModified());
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2], std::string("Background processing|") + view::kBackgroundResumeQuestion);
}

TEST_F(MouseTest, BackgroundAnswersTable) {
    // The second question asks whether to go back, so Yes restores the copy before freeing it and
    // leaves the active flag at 0, while No frees it and keeps the flag at 1. A failed subtraction
    // ends before that question, so resume is 0 and no second answer is queued.
    struct Row {
        bool subtractOk;
        int resume;
        std::vector<std::string> calls;
        int kept;
    } rows[] = {
        {true, IDYES, {"Subtract 3", "Restore", "Free"}, 0},
        {true, IDNO, {"Subtract 3", "Free"}, 1},
        {false, 0, {"Subtract 3"}, 0},
    };
    for (const Row& r : rows) {
        SixRecords();
        background.calls.clear();
        background.ok = r.subtractOk;
        view::Extra(*doc).BackgroundPending = 1;
        doc->BackgroundActiveFlag = 0;
        view::TrendCursorRecord(*doc) = 3;
        prompts.PushAnswer(IDYES);
        if (r.resume) prompts.PushAnswer(r.resume);
        view->OnKeyDown(Qt::Key_Return, {});
        EXPECT_EQ(background.calls, r.calls);
        EXPECT_EQ(doc->BackgroundActiveFlag, r.kept);
        EXPECT_EQ(view::Extra(*doc).BackgroundPending, 0);   // also after a failure
    }
}

// The document's own subtraction when the records are dropped (a reset, the
// midnight restart) while either question is open: the new records are
// neither subtracted, nor restored from the old copy, nor marked.
TEST_F(MouseTest, AResetDuringEitherBackgroundQuestionLeavesTheNewRecords) {
    // The scripted answers, with the reset run as box `resetAt` opens.
    struct ResettingPrompts : plat::ui::PromptBackend {
        plat::ui::ScriptedBackend script;
        int resetAt = 0, seen = 0;
        std::function<void()> reset;
        // The reset runs before the answer is returned, so the handler comes back from its
        // question to a document whose records have been replaced. Boxes are counted even when no
        // reset is due, which lets the test see whether the second question was asked.
        int ShowBox(const plat::ui::BoxRequest& r) override {
            if (++seen == resetAt && reset) reset();
            return script.ShowBox(r);
        }
        std::optional<int> AnswerDialog(QDialog& d, int id) override { return script.AnswerDialog(d, id); }
        plat::ui::ChooserResult Choose(const plat::ui::ChooserRequest& r) override { return script.Choose(r); }
        bool CtrlHeld() override { return false; }
        void PushAnswer(int code) { script.PushAnswer(code); }
    };
    const struct {
        int resetAt;   // 0: no reset
        int resume;    // the answer to the second question
        bool subtracted;
        int kept;
    } rows[] = {
        {0, IDNO, true, 1}, {1, IDNO, false, 0}, {2, IDNO, false, 0}, {2, IDYES, false, 0},
    };
    view::DocumentBackground own;
    // The real subtraction is needed here because the test compares record values, which the
    // recording double leaves alone.
    view::SetBackgroundSubtraction(&own);
    for (const auto& r : rows) {
        SixRecords();
        ResettingPrompts boxes;
        plat::ui::SetPromptBackend(&boxes);
        std::vector<float> fresh;
        boxes.resetAt = r.resetAt;
        // Drops the records and adds six new ones running from 7e-9 down to 2e-9, the reverse
        // slope of the old ones, so a wrong subtraction or a restore from the old copy shows in
        // the values. They are read back after storing, which allows an exact comparison later.
        boxes.reset = [&] {
            doc->ResetForNewMeasurement();
            for (int i = 0; i < 6; ++i) AddTrendRecord(10.0 * i, {float(7 - i) * 1e-9f}, 1700000000 + 7200 + 10 * i);
            for (int i = 0; i < 6; ++i) fresh.push_back(doc->Records[i]->Values()[0]);
        };
        view::Extra(*doc).BackgroundPending = 1;
        view::TrendCursorRecord(*doc) = 3;
        boxes.PushAnswer(IDYES);
        boxes.PushAnswer(r.resume);
        view->OnKeyDown(Qt::Key_Return, {});
        // boxes ends with this pass of the loop, so the fixture's backend has to be registered
        // again before that.
        plat::ui::SetPromptBackend(&prompts);
        EXPECT_EQ(doc->BackgroundActiveFlag, r.kept) << r.resetAt;
        // The count must be 0 in each row: whether the data was kept, restored or reset, no
        // background copy may stay behind.
        EXPECT_EQ(doc->BackgroundRecordCount, 0) << r.resetAt;
        if (r.subtracted) {
            // Record 3 is its own background, so 4e-9 less 4e-9 gives zero and is held at the
            // floor of 1e-14. Record 5 keeps the difference, 6e-9 less 4e-9, which is 2e-9.
            EXPECT_EQ(doc->Records[3]->Values()[0], 1e-14f);
            EXPECT_FLOAT_EQ(doc->Records[5]->Values()[0], 2e-9f);
        } else {
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(doc->Records[i]->Values()[0], fresh[std::size_t(i)]) << r.resetAt << " " << i;
        }
        // Only the questions: no failure box.
        EXPECT_EQ(boxes.seen, r.resetAt == 1 ? 1 : 2) << r.resetAt;
    }
    // own is local to this test, so the fixture's double replaces it before it goes out of scope.
    view::SetBackgroundSubtraction(&background);
}

// The press fixes the record, here 4, and the double click asks about it. Answering No leaves the
// request pending, which is why a cursor key afterwards can still move the background record to 3.
TEST_F(MouseTest, DoubleClickOnTheTrendAsksForTheBackgroundAtThePressedRecord) {
    SixRecords();
    view::Extra(*doc).BackgroundPending = 1;
    view->OnLButtonDown(MK_LBUTTON, {X(4), Y()});
    view->OnLButtonUp(0, {X(4), Y()});
    EXPECT_EQ(view->BackgroundRecord, 4);
    prompts.PushAnswer(IDNO);
    view->OnLButtonDblClk(MK_LBUTTON, {X(4), Y()});
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(view::Extra(*doc).BackgroundPending, 1);
    // The cursor keys move the background record along.
    view->OnCursorLeft();
    EXPECT_EQ(view->BackgroundRecord, 3);
}

// ---------------------------------------------------------------------------
// Range integration

TEST_F(MouseTest, ReleaseOnTheStartRecordGivesTheRangeMessageAndStaysArmed) {
    SixRecords();
    view::Extra(*doc).IntegrationRequested = 1;
    // Neighbouring records lie (GraphWidth - 20) / 6 columns apart, so two columns further on is
    // still nearest to record 2. Start and end are then the same record, which gives the range
    // message in place of the question, and the request stays set for another try.
    Drag(X(2), X(2) + 2);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], std::string("Integral processing|") + view::kIntegralRangeError);
    EXPECT_EQ(view::Extra(*doc).IntegrationRequested, 1);
    EXPECT_EQ(view->Dragging, 0);
    EXPECT_TRUE(integral.shown.empty());
}

// The pointer has not moved at all here, so the release ends the drag silently. The range message
// belongs to a drag that moved but stayed on one record.
TEST_F(MouseTest, ReleaseOnThePressPointAsksNothing) {
    SixRecords();
    view::Extra(*doc).IntegrationRequested = 1;
    view->OnLButtonDown(MK_LBUTTON, {X(2) + 1, Y()});
    view->OnLButtonUp(0, {X(2) + 1, Y()});
    EXPECT_TRUE(prompts.Records().empty());
    EXPECT_EQ(view->Dragging, 0);
}

TEST_F(MouseTest, DragDirectionsAndEndsTable) {
    // from and toRecord are records, extra is a number of columns added to the release. Whatever
    // the direction, the stored range runs from the lower to the higher record: pressing at 4 and
    // releasing at 1 gives 1 to 4. A release 300 columns beyond the newest record is taken as
    // record 5.
    struct Row {
        int from, toRecord, extra;
        unsigned first, last;
    } rows[] = {
        {1, 4, 0, 1, 4},     // left to right
        {4, 1, 0, 1, 4},     // right to left: the same range
        {0, 5, 300, 0, 5},   // release right of the newest: the newest
        {3, 5, 1, 3, 5},
    };
    for (const Row& r : rows) {
        SixRecords();
        prompts.ClearRecords();
        view::Extra(*doc).IntegrationRequested = 1;
        prompts.PushAnswer(IDNO);
        Drag(X(r.from), X(r.toRecord) + r.extra);
        EXPECT_EQ(view->IntegrationStart, r.first) << r.from << "->" << r.toRecord;
        EXPECT_EQ(view->IntegrationEnd, r.last) << r.from << "->" << r.toRecord;
        EXPECT_EQ(view::Extra(*doc).IntegrationRequested, 1);   // No keeps it armed
    }
}

TEST_F(MouseTest, YesIntegratesWithBothRecordsTimesInTheQuestion) {
    SixRecords();
    view::Extra(*doc).IntegrationRequested = 1;
    prompts.PushAnswer(IDYES);
    Drag(X(1), X(4));
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // Record 1 has the time stamp 1700003610, which is 83610 s into its UTC day: 23 h make 82800
    // s, and the other 810 s are 13 min 30 s, hence 23:13:30. Record 4 is 30 s later. The elapsed
    // times come from the records' seconds, 10 and 40.
    EXPECT_EQ(boxes[0],
              "Integral processing|Execute integral processing in designated range?\n   Measurement time    "
              "23:13:30  -    23:14:00\n   Elapsed time     0:00:10  -     0:00:40");
    ASSERT_EQ(integral.shown.size(), 1u);
    EXPECT_EQ(integral.shown[0].startTime, "23:13:30");
    EXPECT_EQ(integral.shown[0].endTime, "23:14:00");
    EXPECT_EQ(view::Extra(*doc).IntegrationRequested, 0);
}

TEST_F(MouseTest, ElapsedTimesPastADayKeepTheirHours) {
    SixRecords();
    doc->Record(4)->ElapsedSeconds = 90061.7;   // 25 h 1 min 1 s
    // Hours run on past 24 and are not wrapped into days, and the fraction of 0.7 s is cut off,
    // not rounded up.
    EXPECT_NE(view::IntegrationQuestion(*doc, 0, 4).find("  -    25:01:01"), std::string::npos);
}

// In mode 6 the release still has to end the drag, or later mouse moves would go on drawing a
// band, but neither the question nor the integration may follow.
TEST_F(MouseTest, HeLeakDragEndsAtTheReleaseWithoutIntegrating) {
    SixRecords();
    doc->MeasurementMode = 6;
    view::Extra(*doc).IntegrationRequested = 1;
    Drag(X(1), X(4));
    EXPECT_TRUE(prompts.Records().empty());
    EXPECT_EQ(view->Dragging, 0);
    EXPECT_TRUE(integral.shown.empty());
}

TEST_F(MouseTest, RubberBandIsXorOnTheCanvasForTheLeftButtonAlone) {
    SixRecords();
    view::Extra(*doc).IntegrationRequested = 1;
    view->OnLButtonDown(MK_LBUTTON, {X(1), Y()});
    view->log.clear();
    // The move is compared with the left button alone, so an added Shift draws nothing.
    view->OnMouseMove(MK_LBUTTON | MK_SHIFT, {X(3), Y() + 10});
    EXPECT_TRUE(Lines("C Rectangle").empty());
    view->OnMouseMove(MK_LBUTTON, {X(3), Y() + 10});
    // Raster operation 7 is XOR, so drawing the same rectangle twice brings the picture back. That
    // is why a move draws the old band again before the new one, and why the old corner has to be
    // remembered exactly.
    EXPECT_TRUE(Has("C SetROP2 7"));
    const auto rects = Lines("C Rectangle");
    ASSERT_EQ(rects.size(), 2u);   // the old band erased, the new one drawn
    EXPECT_EQ(rects[1], "C Rectangle " + std::to_string(X(1)) + "," + std::to_string(Y()) + " " + std::to_string(X(3)) +
                            "," + std::to_string(Y() + 10));
    // Clamped into the graph; drawn again only when the point moved.
    view->log.clear();
    view->OnMouseMove(MK_LBUTTON, {view->GraphRight + 100, view->GraphBottom + 100});
    EXPECT_EQ(view->DragLastX, view->GraphRight);
    EXPECT_EQ(view->DragLastY, view->GraphBottom);
    view->log.clear();
    // The previous move was clamped to this same corner. Drawing it again under XOR would do
    // needless work, so a point equal to the last one is skipped after clamping, not before.
    view->OnMouseMove(MK_LBUTTON, {view->GraphRight, view->GraphBottom});
    EXPECT_TRUE(Lines("C Rectangle").empty());
}

// ---------------------------------------------------------------------------
// Host data

TEST_F(MouseTest, HostDataShownTable) {
    // The host data is shown when three things hold together: at least one of the two links is on,
    // the mode is 1 or 2, and HostDataPresent is exactly 1. Each false row breaks one of them; a
    // present value of 2 fails just as 0 does.
    struct Row {
        int plc, cclink, mode, present;
        bool shown;
    } rows[] = {
        {1, 0, 1, 1, true},  {0, 1, 2, 1, true},  {1, 1, 6, 1, false}, {1, 0, 2, 2, false},
        {0, 0, 2, 1, false}, {1, 0, 3, 1, false}, {1, 0, 2, 0, false},
    };
    MakeTrend({28});
    Make();
    for (const Row& r : rows) {
        theApp().PlcFlag = r.plc;
        theApp().CCLinkFlg = r.cclink;
        doc->MeasurementMode = r.mode;
        view::Extra(*doc).HostDataPresent = r.present;
        EXPECT_EQ(view->IsHostDataShown(), r.shown) << r.plc << r.cclink << r.mode << r.present;
    }
}

// ---------------------------------------------------------------------------
// Legends

struct LegendTest : MouseTest {
    void Scan() {
        MakeScan(10, 14);
        view::TwoGraphs(*doc) = 1;
        view::NumericDisplay(*doc, 0) = 1;
        // Each record below carries six values: the five masses 10 to 14, then this extra trace. A
        // change to the extra traces must be matched in the AddTrendRecord calls.
        doc->TraceTable[301].TraceId = 1;   // T.P. as the extra trace
        doc->ScanExtraSwitch[0] = 1;
        doc->AppliedRecipe.calcActive = 1;
        doc->AppliedRecipe.calcDefinitions[2].defined = 1;
        std::strcpy(doc->AppliedRecipe.calcDefinitions[2].description, "Ratio 28/32");
        AddTrendRecord(0, {1e-9f, 2e-9f, 3e-9f, 4e-9f, 5e-9f, 1e-5f});
        AddTrendRecord(1, {1e-9f, 2e-9f, 3e-9f, 4e-9f, 5e-9f, 1e-5f});
        Make();
    }
};

TEST_F(LegendTest, RowsMapToTraces) {
    Scan();
    struct Row {
        int row, trace, line;
    } rows[] = {{0, 10, 0}, {4, 14, 4}, {5, 301, 300}, {6, 312, 311}, {7, 0, -1}, {-1, 0, -1}};
    for (const Row& r : rows) {
        const view::LegendTrace t = view->LegendRowTrace(r.row);
        EXPECT_EQ(t.trace, r.trace) << r.row;
        EXPECT_EQ(t.line, r.line) << r.row;
    }
    // With the PLC link and a host pressure the TP(Host) row follows T.P.
    theApp().PlcFlag = 1;
    mlinks.host.PressAddress = 100;
    // The host row is put in between, so the calculated trace moves from row 6 to row 7. A row
    // number therefore has no fixed meaning and must be mapped again whenever the links change.
    EXPECT_EQ(view->LegendRowTrace(6).trace, 304);
    EXPECT_EQ(view->LegendRowTrace(7).trace, 312);
}

TEST_F(LegendTest, DoubleClickOnAnUnshownLineOpensNothing) {
    Scan();
    view->OnLegendDblClk(1);
    EXPECT_TRUE(setLines.empty());
    view::TrendLineShown(*doc, 1) = 1;
    view->OnLegendDblClk(1);
    ASSERT_EQ(setLines.size(), 1u);
    EXPECT_EQ(setLines[0].title, "m/z = 11");
    EXPECT_EQ(theApp().TraceColor[11], 0x123456u);
    EXPECT_EQ(theApp().TraceBold[11], 1);
}

TEST_F(LegendTest, TitlesCancelDeleteAndLock) {
    Scan();
    view::TrendLineShown(*doc, 300) = 1;
    view::TrendLineShown(*doc, 311) = 1;
    theApp().TraceColor[301] = 0x00FF00;
    // The dialog double still writes a new colour into the request but reports Cancel, so an
    // unchanged TraceColor shows that the view copies nothing back unless the dialog was accepted.
    setLineOk = false;
    view->OnLegendDblClk(5);
    EXPECT_EQ(setLines.back().title, "T.P.");
    EXPECT_EQ(setLines.back().color, 0x00FF00u);
    EXPECT_EQ(theApp().TraceColor[301], 0x00FF00u);   // Cancel changes nothing
    setLineOk = true;
    setLineDelete = true;
    view->OnLegendDblClk(6);
    EXPECT_EQ(setLines.back().title, "Ratio 28/32");
    EXPECT_EQ(view::TrendLineShown(*doc, 311), 0);
    theApp().SettingsLocked = 1;
    const std::size_t before = setLines.size();
    // The line is marked as shown again so that the lock is the sole reason why no dialog opens.
    view::TrendLineShown(*doc, 300) = 1;
    view->OnLegendDblClk(5);
    view->OnTrendLegendDblClk(0);
    EXPECT_EQ(setLines.size(), before);
}

TEST_F(LegendTest, HeaderClicksSwitchLists) {
    Scan();
    EXPECT_EQ(view->ShowTrendLegend, 1);
    view->OnTrendLegendColumnClick();   // the first click after opening shows the full list
    EXPECT_EQ(view->ShowTrendLegend, 0);
    view->OnLegendColumnClick();
    EXPECT_EQ(view->ShowTrendLegend, 1);
}

TEST_F(LegendTest, SwatchColoursShowTheBOnlyForBoldLines) {
    Scan();
    auto& app = theApp();
    app.TraceColor[12] = 0x0000FF;
    app.TraceBold[12] = 0;
    app.TraceColor[13] = 0x00FF00;
    app.TraceBold[13] = 1;
    // The swatch cell holds a letter B in every row. For a thin line the text gets the
    // background's colour and cannot be seen; for a bold line it gets the complement, so 0x00FF00
    // carries text in 0xFF00FF. Row 2 is mass 12 and row 3 is mass 13, and the name column stays
    // black on white.
    auto thin = view->LegendCellColors(view::IDC_LEGEND_SELECT, 2, 1, false);
    EXPECT_EQ(thin.back, 0x0000FFu);
    EXPECT_EQ(thin.text, 0x0000FFu);
    auto bold = view->LegendCellColors(view::IDC_LEGEND_SELECT, 3, 1, false);
    EXPECT_EQ(bold.back, 0x00FF00u);
    EXPECT_EQ(bold.text, 0xFF00FFu);
    auto name = view->LegendCellColors(view::IDC_LEGEND_SELECT, 3, 0, false);
    EXPECT_EQ(name.back, 0xFFFFFFu);
    EXPECT_EQ(name.text, 0u);
    // The trend legend by its trace ids: ids beyond the sweep only as 301, 304, 310..409.
    view->TrendLegendTrace[0] = 13;
    view->TrendLegendTrace[1] = 302;
    EXPECT_EQ(view->LegendCellColors(view::IDC_LEGEND_TREND, 0, 1, false).back, 0x00FF00u);
    EXPECT_FALSE(view->LegendCellColors(view::IDC_LEGEND_TREND, 1, 1, false).back.has_value());
}

// ---------------------------------------------------------------------------
// History bars

struct ScrollTest : MouseTest {
    // n records one second apart in a 30 s span, scrolled back.
    void Trend(int n, double step = 1.0) {
        ResetDoc();
        MakeTrend({28});
        view::TimeSpanIndexRaw(*doc) = 0;
        for (int i = 0; i < n; ++i) AddTrendRecord(step * i, {1e-9f}, 1700000000 + std::int64_t(step * i));
        Make();
    }
};

// With fewer than two records there is no distance to scroll over. An empty log shows that the
// handler returned before touching the picture or a control, and the bar must stay at its end.
TEST_F(ScrollTest, FewerThanTwoRecordsDoNothingOnEveryBar) {
    for (int mode : {1, 2, 4, 6}) {
        Trend(1);
        doc->MeasurementMode = mode;
        view::TrendHistoryEnd(*doc) = 0;
        for (int bar : {view::IDC_HISTORY_BAR, view::IDC_SECOND_HISTORY_BAR})
            for (int code : {0, 1, 2, 3, 5}) {
                view->log.clear();
                view->OnHScroll(code, 100, bar);
                EXPECT_TRUE(view->log.empty()) << mode << " " << bar << " " << code;
                EXPECT_EQ(view->HistoryPos, kHistoryEnd);
            }
    }
}

TEST_F(ScrollTest, TrendStepsTable) {
    // 1001 records over 1000 s, span 30 s: g = trunc(29 * 0.1 / 1000 * 1000) = 2.
    struct Row {
        int start, code, pos, end;
    } rows[] = {
        {500, plat::ui::SB_LINELEFT, 0, 498}, {500, plat::ui::SB_PAGELEFT, 0, 490},  {5, plat::ui::SB_PAGELEFT, 0, 0},
        {500, plat::ui::SB_LINERIGHT, 0, 502}, {500, plat::ui::SB_PAGERIGHT, 0, 510}, {998, plat::ui::SB_PAGERIGHT, 0, 1000},
        {500, plat::ui::SB_THUMBTRACK, 16384, 500}, {500, plat::ui::SB_ENDSCROLL, 0, 500},
    };
    for (const Row& r : rows) {
        Trend(1001);
        view::TrendHistoryEnd(*doc) = r.start;
        // Tracking to the start first takes the bar off its end, where a step to the right would
        // be refused. The index is then set once more, because a bar position rounds and may not
        // lead back to exactly the same record.
        view->OnHScroll(plat::ui::SB_THUMBTRACK, view::BarPositionOf(r.start, 1000), view::IDC_HISTORY_BAR);
        view::TrendHistoryEnd(*doc) = r.start;
        view->OnHScroll(r.code, r.pos, view::IDC_HISTORY_BAR);
        EXPECT_EQ(view::TrendHistoryEnd(*doc), r.end) << r.start << " " << r.code;
    }
}

TEST_F(ScrollTest, StepDividesByTheWholeSecondsRecorded) {
    // The step is a tenth of the span less one second, turned into records by the recording rate,
    // cut to a whole number and never below 1. For a 300 s span, 10 s recorded and L = 5 that is
    // 29.9 / 10 * 5 = 14.95, so 14. A very long recording would give 0, which would leave the bar
    // stuck.
    struct Row {
        int span;
        double recorded;
        int L, g;
    } rows[] = {
        {30, 1000.0, 1000, 2}, {30, 1000.9, 1000, 2},   // whole seconds: 1000
        {30, 0.5, 100, 1},                              // under a second: one record
        {30, 0.0, 100, 1},     {300, 10.0, 5, 14},      {30, 1e12, 10, 1},
    };
    for (const Row& r : rows) EXPECT_EQ(view::TrendScrollStep(r.span, r.recorded, r.L), r.g) << r.recorded;
    // Records within one second: a line step is one record, never a division by zero.
    Trend(50, 0.01);
    view::TimeSpanIndexRaw(*doc) = 0;
    view->OnHScroll(plat::ui::SB_THUMBTRACK, 16384, view::IDC_HISTORY_BAR);
    const int before = view::TrendHistoryEnd(*doc);
    view->OnHScroll(plat::ui::SB_LINELEFT, 0, view::IDC_HISTORY_BAR);
    EXPECT_EQ(view::TrendHistoryEnd(*doc), before - 1);
}

TEST_F(ScrollTest, LineRightAtTheEndMovesNothingAndSearchResultsStayOffTheEnd) {
    Trend(1001);
    ASSERT_EQ(view->HistoryPos, kHistoryEnd);
    view::TrendHistoryEnd(*doc) = 1000;
    // A step to the right at the end moves nothing but turns a follow value of 3 into 4. The
    // stepped search further down relies on this signal to leave its loop.
    view->SearchFollowA = 3;
    view->OnHScroll(plat::ui::SB_LINERIGHT, 0, view::IDC_HISTORY_BAR);
    EXPECT_EQ(view->HistoryPos, kHistoryEnd);
    EXPECT_EQ(view::TrendHistoryEnd(*doc), 1000);
    EXPECT_EQ(view->SearchFollowA, 4);
    // With a search shown a bar that reaches the end goes back to 32766.
    view->SearchFollowA = 0;
    // With a search marked, the last bar position is refused, and the window end is the record
    // belonging to the position just before it.
    view->SearchMarkA = 1;
    view->OnHScroll(plat::ui::SB_THUMBTRACK, 30000, view::IDC_HISTORY_BAR);
    view->OnHScroll(plat::ui::SB_THUMBTRACK, kHistoryEnd, view::IDC_HISTORY_BAR);
    EXPECT_EQ(view->HistoryPos, kHistoryEnd - 1);
    EXPECT_EQ(view::TrendHistoryEnd(*doc), view::IndexOfBarPosition(kHistoryEnd - 1, 1000));
}

TEST_F(ScrollTest, ScanBarMovesTheSpectrumRecordAndCentresTheTrendPart) {
    MakeScan(10, 12);
    view::TwoGraphs(*doc) = 1;
    view::TimeSpanIndexRaw(*doc) = 0;   // 30 s
    doc->ScanRequestPeriodMs = 0;       // counts as one second
    doc->LoadedFromFileFlag = 1;
    // Masses 10, 11 and 12 of record i hold i, i + 1 and i + 2, so the shown value of mass 11
    // tells which record the spectrum came from.
    for (int i = 0; i < 101; ++i) AddTrendRecord(i, {float(i), float(i + 1), float(i + 2)}, 1700000000 + i);
    Make();
    // This bar steps by records, 1 for a line and 10 for a page. The trend's window then ends half
    // a span later, 15 records at one per second, so that the chosen record is in its middle: 49
    // gives 64. Near the newest record the end is held at 100 and the record is no longer centred.
    struct Row {
        int start, code, pos, index, trendEnd;
    } rows[] = {
        {50, plat::ui::SB_LINELEFT, 0, 49, 64},   {50, plat::ui::SB_PAGERIGHT, 0, 60, 75},
        {95, plat::ui::SB_PAGERIGHT, 0, 100, 100}, {3, plat::ui::SB_PAGELEFT, 0, 0, 15},
        {0, plat::ui::SB_THUMBTRACK, 16384, 50, 65},
    };
    for (const Row& r : rows) {
        view::ScanHistoryRecord(*doc) = r.start;
        view->OnHScroll(r.code, r.pos, view::IDC_HISTORY_BAR);
        EXPECT_EQ(view::ScanHistoryRecord(*doc), r.index) << r.start << " " << r.code;
        EXPECT_EQ(view::TrendHistoryEnd(*doc), r.trendEnd) << r.start << " " << r.code;
        EXPECT_EQ(view->SecondHistoryPos, view::BarPositionOf(r.trendEnd, 100));
        EXPECT_EQ(view::ScanDisplayValues(*doc)[11], float(r.index + 1));
    }
}


TEST_F(ScrollTest, BarByModeTable) {
    // 1001 records a second apart, 30 s span: g = 2 from elapsed seconds or time stamps.
    struct Row {
        int mode, bar, code;
        int scanIndex, trendEnd;   // after the step from 500 / 500
    } rows[] = {
        {1, view::IDC_SECOND_HISTORY_BAR, plat::ui::SB_LINELEFT, 500, 498},
        {1, view::IDC_SECOND_HISTORY_BAR, plat::ui::SB_PAGERIGHT, 500, 510},
        {1, view::IDC_HISTORY_BAR, plat::ui::SB_LINERIGHT, 501, 500},
        {2, view::IDC_SECOND_HISTORY_BAR, plat::ui::SB_LINELEFT, 500, 500},   // no second bar in Trend
        {3, view::IDC_HISTORY_BAR, plat::ui::SB_LINELEFT, 500, 500},          // Analog: nothing
        {5, view::IDC_HISTORY_BAR, plat::ui::SB_LINELEFT, 500, 500},          // Degas: nothing
        {4, view::IDC_HISTORY_BAR, plat::ui::SB_LINELEFT, 500, 498},          // Calibration by time stamps
        {6, view::IDC_HISTORY_BAR, plat::ui::SB_PAGELEFT, 500, 490},
    };
    for (const Row& r : rows) {
        Trend(1001);
        doc->MeasurementMode = r.mode;
        view::ScanHistoryRecord(*doc) = 500;
        view::TrendHistoryEnd(*doc) = 500;
        // Both bars are placed away from their end, because a step to the right from there would
        // do nothing and hide a wrong choice of bar.
        view->HistoryPos = view->SecondHistoryPos = 16000;
        view->OnHScroll(r.code, 0, r.bar);
        EXPECT_EQ(view::ScanHistoryRecord(*doc), r.scanIndex) << r.mode << " " << r.bar << " " << r.code;
        EXPECT_EQ(view::TrendHistoryEnd(*doc), r.trendEnd) << r.mode << " " << r.bar << " " << r.code;
    }
}


// Two ways from a column to a record must agree, or a range would end on another record than the
// cursor shows at the same place. The columns tested stop 20 short of the right edge.
TEST_F(ScrollTest, EndPickAgreesWithTheCursorPickInsideThePlot) {
    for (int pos : {16384, kHistoryEnd}) {
        Trend(5000);
        view::TimeSpanIndexRaw(*doc) = 3;
        view->OnHScroll(plat::ui::SB_THUMBTRACK, pos, view::IDC_HISTORY_BAR);
        for (int x = view->GraphLeft + 1; x < view->GraphRight - 20; x += 5) {
            const int end = view->NearestTrendRecord(x);
            // PickTrendCursor also moves the stored cursor, so it is saved and put back to keep
            // one column from influencing the next.
            const int saved = view::TrendCursorRecord(*doc);
            EXPECT_EQ(end, view->PickTrendCursor(x)) << pos << " " << x;
            view::TrendCursorRecord(*doc) = saved;
        }
        // With the bar at its end a column far to the right gives the newest record. Scrolled
        // back, the pick at the right edge may go at most one record beyond the last one shown.
        if (pos == kHistoryEnd) EXPECT_EQ(view->NearestTrendRecord(view->GraphRight + 500), 4999);
        else EXPECT_LE(view->NearestTrendRecord(view->GraphRight), view->LastShownRecord + 1);
    }
}

// ---------------------------------------------------------------------------
// Cursor keys and time span

TEST_F(ScrollTest, CursorKeysTable) {
    // A cursor of -1 follows the newest record, here 9. Left from it gives the fixed record 8, and
    // Right from 8 goes back to -1 and not to 9, so that the cursor keeps following as records
    // arrive. Left at record 0 stays there.
    struct Row {
        int start, key, end;
    } rows[] = {
        {-1, Qt::Key_Left, 8},  {0, Qt::Key_Left, 0},   {5, Qt::Key_Left, 4},   {8, Qt::Key_Right, -1},
        {-1, Qt::Key_Right, -1}, {3, Qt::Key_Right, 4},
    };
    Trend(10);
    for (const Row& r : rows) {
        view::TrendCursorRecord(*doc) = r.start;
        view->OnKeyDown(r.key, {});
        EXPECT_EQ(view::TrendCursorRecord(*doc), r.end) << r.start << " " << r.key;
    }
    // Locked: the keys do nothing.
    theApp().SettingsLocked = 1;
    view::TrendCursorRecord(*doc) = 5;
    view->OnKeyDown(Qt::Key_Left, {});
    EXPECT_EQ(view::TrendCursorRecord(*doc), 5);
}

TEST_F(ScrollTest, TimeSpanCentresTheWindowOnTheCursor) {
    Trend(1001);
    doc->TrendRequestPeriodMs = -5;   // counts as one second
    view->CursorRecord = 400;
    view->SetCurSel(view::IDC_TIME_SPAN, 3);   // 300 s
    view->OnSelchangeTimeSpan();
    EXPECT_EQ(view::TimeSpanIndex(*doc), 3);
    // Half of the 300 s span, 150 records at one per second, is added to the cursor's record 400.
    EXPECT_EQ(view::TrendHistoryEnd(*doc), 550);
    EXPECT_EQ(view->HistoryPos, view::BarPositionOf(550, 1000));
    // 900 plus 300 would lie past the newest record, so the end is held at 1000 and the bar goes
    // to its end position, from which the trend follows new records.
    view->CursorRecord = 900;
    view->SetCurSel(view::IDC_TIME_SPAN, 4);   // 600 s: clamped to the newest
    view->OnSelchangeTimeSpan();
    EXPECT_EQ(view::TrendHistoryEnd(*doc), 1000);
    EXPECT_EQ(view->HistoryPos, kHistoryEnd);
}

// ---------------------------------------------------------------------------
// Double clicks

TEST_F(MouseTest, DoubleClickZonesTable) {
    SixRecords();
    int settings = 0;
    // Registers a counter for the display settings command, so a click that asks for the settings
    // is counted here.
    view->CommandTarget::OnCommand(view::ID_DISPLAY_SETTING, [&] { ++settings; });
    const int l = view->GraphLeft, b = view->GraphBottom, t = view->GraphTop;
    // The recipe zone above the graph covers part of the width: 50 columns from the left edge is
    // inside it, 150 is not.
    struct Row {
        Point p;
        int settings;
        std::string call;
    } rows[] = {
        {{l - 20, (t + b) / 2}, 1, ""},   // Y axis
        {{l + 50, b + 20}, 1, ""},        // under the X axis
        {{l + 50, 10}, 0, "ShowRecipe"},  // above the graph
        {{l + 150, 10}, 0, ""},
        {{l + 50, (t + b) / 2}, 0, ""},   // inside: nothing without a background request
    };
    for (const Row& r : rows) {
        settings = 0;
        mlinks.calls.clear();
        view->OnLButtonDblClk(MK_LBUTTON, r.p);
        EXPECT_EQ(settings, r.settings) << r.p.x << "," << r.p.y;
        EXPECT_EQ(mlinks.calls.empty() ? std::string() : mlinks.calls[0], r.call) << r.p.x << "," << r.p.y;
    }
    // Locked: nothing at all.
    theApp().SettingsLocked = 1;
    settings = 0;
    view->OnLButtonDblClk(MK_LBUTTON, {l - 20, (t + b) / 2});
    EXPECT_EQ(settings, 0);
}

TEST_F(MouseTest, GraphOnlyDoubleClickOnlyRestoresTheLayout) {
    SixRecords();
    int settings = 0;
    view->CommandTarget::OnCommand(view::ID_DISPLAY_SETTING, [&] { ++settings; });
    theApp().GraphOnlyLayout = 1;
    view::ScanTwoGraphRatio(*doc) = 4;
    // On the normal layout a click left of the Y axis opens the settings. Here it must leave the
    // graph-only layout and do nothing more, apart from putting the ratio of the two graphs back
    // from 4 to 2.
    view->OnLButtonDblClk(MK_LBUTTON, {view->GraphLeft - 20, view->GraphTop + 10});
    theApp().GraphOnlyLayout = 0;
    EXPECT_EQ(mlinks.calls, (std::vector<std::string>{"LeaveGraphOnlyLayout"}));
    EXPECT_EQ(settings, 0);
    EXPECT_EQ(view::ScanTwoGraphRatio(*doc), 2);
}

// ---------------------------------------------------------------------------
// Search

struct SearchTest : ScrollTest {
    static void entry(std::vector<doc::LotDateEntry>& list, const char* text, int first, int last) {
        doc::LotDateEntry e;
        // Copies at most one character less than the buffer holds, leaving the last byte of Text
        // free for the terminator.
        std::strncpy(e.Text, text, sizeof e.Text - 1);
        e.FirstRecord = first;
        e.LastRecord = last;
        list.push_back(e);
    }
    // Splits the records into three lots of equal size under a single date. For 3000 records the
    // lots are 0 to 999, 1000 to 1999 and 2000 to 2999; both ends of an entry belong to it.
    void Combined(int n) {
        Trend(n);
        entry(doc->LotList, "LOT-A", 0, n / 3 - 1);
        entry(doc->LotList, "LOT-B", n / 3, 2 * n / 3 - 1);
        entry(doc->LotList, "LOT-C", 2 * n / 3, n - 1);
        entry(doc->DateList, "2026/12/01", 0, n - 1);
    }
    void ChooseLot(const std::string& lot) {
        // The action runs later, when the view opens its dialog, so the lot name is captured by
        // value. It must be queued before OnSearch, and the next dialog has to be the search
        // dialog, as the cast does not check it.
        prompts.PushDialogAction([lot](QDialog& d) {
            auto& dlg = static_cast<CDlg_Search_Set&>(d);
            dlg.CheckRadioButton(view::IDC_SEARCH_DATE, view::IDC_SEARCH_LOT, view::IDC_SEARCH_LOT);
            dlg.SetCurSel(view::IDC_SEARCH_LOT_LIST, dlg.FindStringExact(view::IDC_SEARCH_LOT_LIST, lot));
            dlg.OnOK();
            return IDOK;
        });
    }
};

TEST_F(SearchTest, WindowFunctionEqualsTheRenderer) {
    Combined(3000);
    for (int pos : {0, 1, 5, 100, 5000, 16384, 30000, 32766}) {
        const int end = view::IndexOfBarPosition(pos, 2999);
        view::TrendHistoryEnd(*doc) = end;
        view->OnHScroll(plat::ui::SB_THUMBTRACK, pos, view::IDC_HISTORY_BAR);
        // TrendWindowFirstFor must give the same first record that the handler and renderer arrive
        // at for the same bar position and end.
        EXPECT_EQ(view->TrendWindowFirstFor(pos, end), view->FirstShownRecord) << pos;
    }
}

TEST_F(SearchTest, RendererDrawsNothingWhileSeeking) {
    Combined(3000);
    // With follow at 1 the view is seeking record 2000. Position 10 leaves the window near the
    // oldest records, so no curve is drawn and the value stays 1. At 32000 the window ends near
    // record 2928 and starts past 2000, which turns it into 2.
    view->SearchStartA = 2000;
    view->SearchFollowA = 1;
    view->log.clear();
    view->OnHScroll(plat::ui::SB_THUMBTRACK, 10, view::IDC_HISTORY_BAR);
    EXPECT_TRUE(Lines("G Polyline").empty());
    EXPECT_EQ(view->SearchFollowA, 1);
    view->OnHScroll(plat::ui::SB_THUMBTRACK, 32000, view::IDC_HISTORY_BAR);
    EXPECT_EQ(view->SearchFollowA, 2);
}

// The search as the bar would be stepped, one position after the other,
// through the real handler and renderer.
static std::pair<int, int> steppedSearch(CVarnixMVXView& v, CVarnixMVXDoc& d, int start) {
    v.SearchMarkA = 1;
    v.SearchStartA = start;
    v.SearchFollowA = 1;
    int p = 0;
    for (; p <= kHistoryEnd; ++p) {
        v.OnHScroll(plat::ui::SB_THUMBTRACK, p, view::IDC_HISTORY_BAR);
        if (v.SearchFollowA == 2) break;
    }
    // Without a match the loop leaves p one past the last position, so it is brought back into the
    // bar's range before use.
    if (p > kHistoryEnd) p = kHistoryEnd;
    // If the very first position already matches, there is no earlier one to approach from, and
    // the fine steps are skipped.
    if (p != 0) {
        v.SearchFollowA = 3;
        const int d1 = v.FirstShownRecord;
        v.OnHScroll(plat::ui::SB_THUMBTRACK, p - 1, view::IDC_HISTORY_BAR);
        int prev = v.FirstShownRecord;
        // D is how far the window start moved between the position before the match and the match
        // itself. The loop goes on from the earlier position in line steps and ends when a step
        // moves the start by exactly D, by nothing, or by more than D, in which case one step back
        // undoes the overshoot.
        const int D = d1 - prev;
        while (v.SearchFollowA != 4) {
            v.OnHScroll(plat::ui::SB_LINERIGHT, 0, view::IDC_HISTORY_BAR);
            const int moved = v.FirstShownRecord - prev;
            if (v.SearchFollowA == 4 || moved == D || moved == 0) break;
            if (moved > D) {
                v.OnHScroll(plat::ui::SB_LINELEFT, 0, view::IDC_HISTORY_BAR);
                break;
            }
            prev = v.FirstShownRecord;
        }
    }
    v.SearchFollowA = 0;
    return {view::TrendHistoryEnd(d), v.HistoryPos};
}

TEST_F(SearchTest, DirectSearchEqualsSteppingTheBar) {
    for (const char* lot : {"LOT-A", "LOT-B", "LOT-C"}) {
        Combined(3000);
        const int start = std::strcmp(lot, "LOT-A") == 0 ? 0 : std::strcmp(lot, "LOT-B") == 0 ? 1000 : 2000;
        const auto stepped = steppedSearch(*view, *doc, start);
        // The document and view are built again so that the direct search starts from the same
        // untouched state as the stepped one, and not from where that one ended.
        Combined(3000);
        ChooseLot(lot);
        view->OnSearch();
        EXPECT_EQ(view::TrendHistoryEnd(*doc), stepped.first) << lot;
        EXPECT_EQ(view->HistoryPos, stepped.second) << lot;
        EXPECT_EQ(view->SearchStartA, start);
        EXPECT_EQ(view->SearchFollowA, 0);
        EXPECT_EQ(view->SearchMarkA, 1);
        EXPECT_EQ(mlinks.calls, (std::vector<std::string>{"ShowMainMessage Searching...", "CloseMainMessage"}));
        // The window drawn starts at or after the lot's first record.
        Paint();
        if (start > 0) {
            EXPECT_GE(view->FirstShownRecord, start - 30) << lot;
            EXPECT_LE(view->FirstShownRecord, start + 30) << lot;
        }
    }
}

TEST_F(SearchTest, NoMatchKeepsTheWindowAndSaysSo) {
    Combined(3000);
    ChooseLot("LOT-B");
    view->OnSearch();
    const int end = view::TrendHistoryEnd(*doc), pos = view->HistoryPos;
    // A lot listed but beyond the records held.
    entry(doc->LotList, "LOT-X", 5000, 6000);
    ChooseLot("LOT-X");
    prompts.ClearRecords();
    view->OnSearch();
    const auto records = prompts.Records();
    ASSERT_EQ(records.size(), 2u);   // the dialog, then the box
    EXPECT_EQ(records[1].text, view::kNoSearchMatch);
    // The mask 0xF0 picks the icon bits out of the box type, so the buttons do not matter here.
    EXPECT_EQ(records[1].type & 0xF0, plat::ui::MB_ICONINFORMATION);
    EXPECT_EQ(view::TrendHistoryEnd(*doc), end);
    EXPECT_EQ(view->HistoryPos, pos);
    EXPECT_EQ(view->SearchMarkA, 0);
    EXPECT_EQ(view->SearchStartA, 0);
    EXPECT_EQ(view->SearchFollowA, 0);
}


TEST_F(SearchTest, ScanSearchMovesTheTrendPartsBar) {
    // In a scan with two graphs the trend has its own bar, and the search has to move that one.
    // The spectrum's bar stays at its end. The window may start up to 5 records after the lot's
    // first one, since the bar and its steps do not reach each record exactly.
    ResetDoc();
    MakeScan(10, 11);
    view::TwoGraphs(*doc) = 1;
    view::TimeSpanIndexRaw(*doc) = 0;
    for (int i = 0; i < 600; ++i) AddTrendRecord(i, {1e-9f, 2e-9f}, 1700000000 + i);
    entry(doc->LotList, "LOT-A", 0, 199);
    entry(doc->LotList, "LOT-B", 200, 599);
    Make();
    ASSERT_TRUE(view->SecondHistoryEnabled);
    ChooseLot("LOT-B");
    view->OnSearch();
    EXPECT_LT(view->SecondHistoryPos, kHistoryEnd);
    EXPECT_EQ(view->HistoryPos, kHistoryEnd);   // the spectrum's bar stays
    Paint();
    EXPECT_GE(view->FirstShownRecord, 200);
    EXPECT_LE(view->FirstShownRecord, 205);
    EXPECT_EQ(view->TrendWindowFirstFor(view->SecondHistoryPos, view::TrendHistoryEnd(*doc)), view->FirstShownRecord);
}

// ---------------------------------------------------------------------------
// Scan clicks

TEST_F(MouseTest, ScanTrendPartClickTakesThePlottedSamplesRecord) {
    MakeScan(10, 12);
    view::TwoGraphs(*doc) = 1;
    view::TimeSpanIndexRaw(*doc) = 0;
    doc->LoadedFromFileFlag = 1;
    for (int i = 0; i < 20; ++i) AddTrendRecord(i, {float(i), float(i), float(i)}, 1700000000 + i);
    Make();
    ASSERT_FALSE(view->ScanTrendSamples.empty());
    const auto& s = view->ScanTrendSamples[3];
    // Sample columns are relative to a point 2 columns left of the graph, so that offset is
    // applied to get a mouse position. All three masses hold the record number, which makes the
    // shown value of mass 10 prove which record was loaded.
    view->OnLButtonDown(MK_LBUTTON, {s.x + view->GraphLeft - 2, Y()});
    EXPECT_EQ(view::ScanHistoryRecord(*doc), s.record);
    EXPECT_EQ(view::ScanDisplayValues(*doc)[10], float(s.record));
    // Halfway between two samples the click takes the later one; a column
    // nearer to either takes that one.
    const auto& samples = view->ScanTrendSamples;
    auto gap = [&](std::size_t i) { return samples[i].x - samples[i - 1].x; };
    // Looks for two neighbouring samples with an even gap of at least 4, so that the middle is a
    // whole column and one column either side is clearly nearer to one sample. With samples at 100
    // and 104, a click at 102 or 103 takes the later and 101 the earlier. It starts at 1 because
    // gap reads the sample before.
    std::size_t k = 1;
    while (k + 1 < samples.size() && (gap(k) % 2 != 0 || gap(k) < 4)) ++k;
    // The loop also stops when it runs out of samples, so this tells a found pair from a failed
    // hunt.
    ASSERT_LT(k + 1, samples.size()) << "two samples an even number of columns apart";
    const int mid = (samples[k - 1].x + samples[k].x) / 2;
    const struct {
        int column;
        int record;
    } clicks[] = {{mid, samples[k].record}, {mid - 1, samples[k - 1].record}, {mid + 1, samples[k].record}};
    for (const auto& c : clicks) {
        view->OnLButtonDown(MK_LBUTTON, {c.column + view->GraphLeft - 2, Y()});
        EXPECT_EQ(view::ScanHistoryRecord(*doc), c.record) << c.column;
    }
    // The spectrum part picks a mass.
    view->OnLButtonDown(MK_LBUTTON, {view->GraphLeft + 1, Y()});
    EXPECT_EQ(view::ScanCursorMass(*doc), 10);
}

// The Scan cursor keys: inside the shown range only the cursor moves; past
// its edge the range shifts by half its width; a one-mass range moves onto
// the cursor.
TEST_F(MouseTest, ScanCursorKeysShiftTheRangePastItsEdge) {
    // For the range 10 to 20 half the width is 5: Left from 10 puts the cursor on 9 and shifts the
    // range to 5 to 15. A range of one mass has no half width and moves by one along with the
    // cursor. Mass 1 is the lower limit, where neither the cursor nor the range moves.
    struct Case {
        const char* name;
        bool right;
        int from, to, cursor;
        int wantFrom, wantTo, wantCursor;
    } cases[] = {
        {"left inside", false, 10, 20, 15, 10, 20, 14},
        {"right inside", true, 10, 20, 15, 10, 20, 16},
        {"left past the edge", false, 10, 20, 10, 5, 15, 9},
        {"right past the edge", true, 10, 20, 20, 15, 25, 21},
        {"left one mass", false, 15, 15, 15, 14, 14, 14},
        {"right one mass", true, 15, 15, 15, 16, 16, 16},
        {"left at mass 1", false, 1, 20, 1, 1, 20, 1},
    };
    MakeScan(1, 60);
    Make();
    for (const Case& c : cases) {
        view::ScanXFrom(*doc) = c.from;
        view::ScanXTo(*doc) = c.to;
        view::ScanCursorMass(*doc) = c.cursor;
        c.right ? view->OnCursorRight() : view->OnCursorLeft();
        EXPECT_EQ(view::ScanCursorMass(*doc), c.wantCursor) << c.name;
        EXPECT_EQ(view::ScanXFrom(*doc), c.wantFrom) << c.name;
        EXPECT_EQ(view::ScanXTo(*doc), c.wantTo) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Analog block spin

TEST_F(MouseTest, AnalogSpinShowsTheChosenBlock) {
    ResetDoc();
    doc->MeasurementMode = 3;
    for (int k = 0; k < 3; ++k) {
        auto b = std::make_unique<doc::AnalogSweep>();
        // Each block is filled with its own number, so a single point of the current sweep tells
        // which block is shown.
        std::fill(std::begin(b->Value), std::end(b->Value), float(k + 1));
        doc->AnalogBlocks.push_back(std::move(b));
    }
    Make();
    view->ShowRecordSpin(3);
    EXPECT_TRUE(view->IsDlgItemVisible(view::IDC_ANALOG_SPIN));
    // Block numbers count from 1. Texts that name no block, such as 0, 4 or a letter, leave the
    // last valid choice in place, so the order of the rows matters: these follow the row that
    // selects block 3.
    struct Row {
        std::string text;
        float shown;
    } rows[] = {{"2", 2.0f}, {"1", 1.0f}, {"3", 3.0f}, {"0", 3.0f}, {"4", 3.0f}, {"x", 3.0f}};
    for (const Row& r : rows) {
        view->SetDlgItemText(view::IDC_ANALOG_EDIT, r.text);
        view->OnAnalogBlockChange();
        EXPECT_EQ(doc->CurrentSweep[100], r.shown) << r.text;
    }
    doc->MeasuringFlag = 1;   // not while measuring
    view->SetDlgItemText(view::IDC_ANALOG_EDIT, "1");
    view->OnAnalogBlockChange();
    EXPECT_EQ(doc->CurrentSweep[100], 3.0f);
    view->ShowRecordSpin(0);
    EXPECT_FALSE(view->IsDlgItemVisible(view::IDC_ANALOG_SPIN));
}

TEST_F(MouseTest, ScanDoubleClickOffersAnUnshownMassForTheTrendPart) {
    ResetDoc();
    MakeScan(10, 14);
    view::TwoGraphs(*doc) = 1;
    for (int i = 0; i < 3; ++i) AddTrendRecord(i, {1e-9f, 2e-9f, 3e-9f, 4e-9f, 5e-9f}, 1700000000 + i);
    Make();
    view::ScanCursorMass(*doc) = 12;
    const Point p{view->GraphLeft + 3, Y()};
    prompts.PushAnswer(IDYES);
    view->OnLButtonDblClk(MK_LBUTTON, p);
    ASSERT_EQ(prompts.Records().size(), 1u);
    EXPECT_EQ(prompts.Records()[0].text, "Display on trend graph? [m/z 12]");
    EXPECT_EQ(view::TrendLineShown(*doc, 2), 1);
    // Shown already: the line's Set Line dialog.
    view->OnLButtonDblClk(MK_LBUTTON, p);
    ASSERT_EQ(setLines.size(), 1u);
    EXPECT_EQ(setLines[0].title, "m/z = 12");
}

}  // namespace
}  // namespace viewtest
