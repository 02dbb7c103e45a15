// The sensor unit maintenance window and the resolution window against a
// recording link: the command sequences, the status polling, the refusals,
// the status check, the free command line and the resolution table.
#include <gtest/gtest.h>

#include <QDialog>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "calibration/mass_calibration.h"
#include "calibration/resolution_dialog.h"
#include "calibration/unit_maintenance.h"
#include "platform/core/clock.h"
#include "platform/core/ini_file.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

namespace {

using namespace calib;

// Keeps one ordered record of the traffic in `sent`, so a test compares a whole sequence at once:
// plain text is a command, "?" marks a fixed-length query, "*" a multi-line read and "<recipe>"
// the recipe being applied. The answers are scripted beforehand through `status`, `refuse`,
// `values` and `pages`.
class FakeLink final : public UnitServiceLink {
public:
    int Sensor() const override { return 3; }
    int SensorTypeNumber() const override { return type; }
    std::string ModelName() const override { return model; }
    // The command is recorded before the refusal is decided, so refused attempts count in `sent`
    // too. With refuse["IN1"] = 1 the first "IN1" fails and the second is taken.
    bool SendCommand(const std::string& c, const std::string& op) override {
        sent.push_back(c);
        ops.push_back(op);
        if (refuse.count(c) && refuse[c] > 0) {
            --refuse[c];
            return false;
        }
        return true;
    }
    // Succeeds only when the scripted reply has exactly the length the caller asked for; a command
    // with no scripted value leaves the reply empty, which is how a test makes a single read fail.
    bool Query(const std::string& c, int len, std::string& reply) override {
        sent.push_back("?" + c);
        reply.clear();
        if (c == "DS") {
            if (status.empty())
                return false;
            // Each "DS" uses up one character of `status`, so the queue is the unit's state poll
            // by poll. An empty queue or an 'x' fails the read with an empty reply.
            const char s = status.front();
            status.pop_front();
            if (s == 'x')
                return false;
            reply = "#03GC1 STATUS:" + std::string(1, s) + "ssss\r\n";
        } else if (values.count(c)) {
            reply = values[c];
        }
        return int(reply.size()) == len;
    }
    // A scripted page is handed over whatever its length, unlike in Query, so a cut-off page
    // reaches the caller as a successful read and has to be turned down by the parser.
    bool ReadMultiLine(const std::string& c, std::string& reply) override {
        sent.push_back("*" + c);
        reply = pages.count(c) ? pages[c] : std::string();
        return pages.count(c) != 0;
    }
    void SetCommErrorBit(bool on) override { bits.push_back(on); }
    void LogCommError(const std::string& t) override { logged.push_back(t); }
    bool SetRecipeToSensor() override { sent.push_back("<recipe>"); return recipeTaken; }
    std::string CommandLogPath() override { return logPath; }
    int MessageBox(const std::string& text, const std::string& caption, unsigned) override {
        // The caption comes first, so a box without a caption is recorded with a leading "|".
        boxes.push_back(caption + "|" + text);
        // What runs while a person reads the box (timers of other windows).
        if (whileBoxOpen)
            whileBoxOpen();
        return plat::ui::IDOK;
    }
    // Lets a test act in the middle of the window's own call, as the box is on screen;
    // CloseInsideItsOwnBoxWaitsForTheCallToReturn closes the window from here.
    std::function<void()> whileBoxOpen;
    void ReleaseUnit() override { released.push_back("done"); }
    void ReleaseUnitCut(bool silent) override { released.push_back(silent ? "silence" : "refused"); }
    // The answer covers any failed command, not just the last one: with `silentFailures` set, a
    // refusal from `refuse` is seen as a lost link instead of a refusal.
    bool LastCommandAnswered() override { return !silentFailures; }
    // How the unit was let go, in order: "done" for a normal end, "refused" or "silence" for a
    // sequence cut short.
    std::vector<std::string> released;
    bool silentFailures = false;   // a failed command got no answer at all

    int type = 1;
    // The head type command sent at the start of an adjustment follows from this model, hence the
    // "FM1LM102" in the expected sequences.
    std::string model = "GOF640";
    std::vector<std::string> sent, ops, boxes, logged;
    std::vector<bool> bits;
    std::deque<char> status;
    // Refusals still to come for each command; SendCommand counts them down to zero and accepts
    // from then on.
    std::map<std::string, int> refuse;
    std::map<std::string, std::string> values, pages;
    std::string logPath;
    bool recipeTaken = true;
};

// The tail of a record from a mark taken earlier. A mark past the end gives an empty list rather
// than an iterator outside the vector.
std::vector<std::string> from(const std::vector<std::string>& v, std::size_t mark) {
    return std::vector<std::string>(v.begin() + long(std::min(mark, v.size())), v.end());
}

// A 75-character "DP12k" reply.
std::string statusReply(int k, bool bit0) {
    // The values start at character 21: 14 characters of text, one digit for k and six spaces.
    // Four fields of 12 characters and the six at the end make 21 + 48 + 6 = 75.
    std::string r = "#03STATUS DP12" + std::to_string(k) + "      ";
    r.resize(21, ' ');
    for (int i = 0; i < 4; ++i) {
        // Makes each value tell its page and place: k = 1 with bit0 gives 11, 13, 15, 17, and k =
        // 3 without it gives 30, 32, 34, 36.
        const int v = (bit0 ? 1 : 0) + 2 * i + 10 * k;
        char f[16];
        std::snprintf(f, sizeof f, "%4d(%04Xh),", v, unsigned(v));
        r += f;
    }
    return r + "ssss\r\n";
}

// A "DP4k" reply with value v(mass) at its place.
std::string resolutionPage(int page, int (*v)(int)) {
    // The header fills 25 characters and its line end two, so the first value stands at index 27.
    // A cell takes five characters and a row of ten takes 52 with its line end.
    std::string r = "#03RESOLUTION";
    r.resize(25, ' ');
    r += "\r\n";
    for (int g = 0; g < 10; ++g) {
        for (int j = 0; j < 10; ++j) {
            char f[8];
            // For page 3, g = 6 and j = 9 the mass is 200 + 60 + 9 + 1 = 270; masses count from 1
            // and run on across the pages.
            std::snprintf(f, sizeof f, "%03d, ", v(100 * (page - 1) + 10 * g + j + 1));
            r += f;
        }
        r += "\r\n";
    }
    return r + "ssss\r\n";
}

// Runs the window on a manual clock and scripted prompts, so timers fire only when a test ticks
// and boxes are answered from a queue. Answers have to be pushed before the call or tick that
// shows the box.
class UnitMaintenance : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ui::SetPromptBackend(&prompts);
        plat::setClock(&clock);
    }
    void TearDown() override {
        // The pointer is already null when the window closed and deleted itself during the test. A
        // window still there goes before the clock and the prompt backend are taken away from it.
        if (dlg)
            delete dlg.data();
        uitest::processEvents();
        plat::setClock(nullptr);
        plat::ui::SetPromptBackend(nullptr);
    }
    void open() {
        dlg = new CDlgSensUnitMaint(link, nullptr, [this] { ++closed; });
        ASSERT_TRUE(dlg->Create(nullptr, true));
        // Opening already sends "CM0"; clearing the record lets each test count from its own first
        // command.
        link.sent.clear();
        link.ops.clear();
    }
    // Moves the clock first, then fires what has come due, then lets queued events run. The
    // default of 3000 ms gives one status poll per call during an adjustment.
    void tick(int ms = 3000) {
        clock.advance(ms);
        plat::ui::FireDueTimers();
        uitest::processEvents();
    }
    int dialogs(int id) {
        int n = 0;
        for (const auto& r : prompts.Records())
            n += r.kind == plat::ui::PromptRecord::Kind::Dialog && r.dialogId == id;
        return n;
    }

    plat::ui::ScriptedBackend prompts;
    plat::ManualClock clock;
    FakeLink link;
    // Does not own the window but turns null when it is deleted, which is what the closing tests
    // look at.
    QPointer<CDlgSensUnitMaint> dlg;
    int closed = 0;
};

// The match is exact, including the case: "gof640" gets no command although "GOF640" does. A model
// outside the table yields an empty string.
TEST(UnitMaintenanceRules, HeadTypeCommandPerModel) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"TVL083", "FM1LM52"},   {"TVL084", "FM1LM52"},   {"GOF640", "FM1LM102"}, {"GOF640S", "FM1LM102"},
        {"GOF750", "FM1LM204"},  {"GOF750S", "FM1LM204"}, {"HUX750S", "FM1LM204"}, {"LPX410", "FM1LM204"},
        {"HUX860S", "FM1LM306"}, {"LPX520", "FM1LM306"},  {"TVL100M", ""},         {"gof640", ""}, {"", ""}};
    for (const auto& [model, command] : cases)
        EXPECT_EQ(HeadTypeCommand(model), command) << model;
}

// A "#", a line end, a control character or a byte outside ASCII would let the text be more than
// one plain command, so each is refused; a space inside the text is accepted.
TEST(UnitMaintenanceRules, FreeCommandTextMustBeOneCommand) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"DP9", true}, {"SE1200", true}, {"A B", true}, {"", false}, {"DP9\r", false}, {"DP9\nR1", false},
        {"#01R1", false}, {"\x7f", false}, {"\xe3\x81\x82", false}};
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(AcceptableCommandText(text), ok) << text;
    EXPECT_EQ(CommandToUpper("dp9 ab"), "DP9 AB");
}

TEST(UnitMaintenanceRules, StatusValuesAtTheirPlaces) {
    // Page 1 with the bit set: the first value is 1 + 0 + 10 = 11, or 000Bh, and the fourth is 1 +
    // 6 + 10 = 17, or 0011h.
    const auto v = StatusValuesOf(statusReply(1, true));
    EXPECT_EQ(v[0], "  11(000Bh)");
    EXPECT_EQ(v[3], "  17(0011h)");
    // Only a reply of exactly 75 characters is read; one character fewer or more turns the values
    // into the failure mark instead of shifted digits.
    for (const std::string& bad : {std::string(), std::string(74, ' '), std::string(76, ' ')})
        EXPECT_EQ(StatusValuesOf(bad)[2], kFailedStatusValue);
}

TEST(UnitMaintenanceRules, LogTailKeepsTheLastThousandLines) {
    const std::string path = testenv::makeTempDir("logtail") + "/cmd.TXT";
    {
        std::ofstream f(path, std::ios::binary);
        for (int i = 1; i <= 1500; ++i)
            f << "line " << i << "\r\n";
    }
    // Of 1500 lines the last 1000 remain, so the first one kept is 1500 - 1000 + 1 = 501.
    const auto lines = ReadLogTail(path, kCommandLogLines);
    ASSERT_EQ(lines.size(), 1000u);
    EXPECT_EQ(lines.front(), "line 501");
    EXPECT_EQ(lines.back(), "line 1500");
    EXPECT_TRUE(ReadLogTail(path + ".none", 10).empty());
}

// A line end closes a line and does not open another, so "\n" is one empty line and "a\r\nb" is
// two lines. A "\r" is dropped only in front of "\n"; alone it stays in the text. The limit counts
// from the end, and a limit of 0 gives nothing.
TEST(UnitMaintenanceRules, LogTailSplitsLinesAsALineReadWould) {
    const std::string dir = testenv::makeTempDir("logtailcases");
    struct Case {
        std::string text;
        int maxLines;
        std::vector<std::string> lines;
    } cases[] = {
        {"", 5, {}},
        {"\n", 5, {""}},
        {"\n\n", 5, {"", ""}},
        {"a", 5, {"a"}},
        {"a\r\nb", 5, {"a", "b"}},
        {"a\r\n\r\nb\r\n", 5, {"a", "", "b"}},
        {"a\nb\nc\n", 2, {"b", "c"}},
        {"a\nb\nc", 1, {"c"}},
        {"a\rb\n", 5, {"a\rb"}},
        {"a\nb\n", 0, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = dir + "/case" + std::to_string(n++) + ".TXT";
        // The unnamed stream is destroyed at the end of this statement, which writes and closes
        // the file before ReadLogTail opens it.
        std::ofstream(path, std::ios::binary) << c.text;
        EXPECT_EQ(ReadLogTail(path, c.maxLines), c.lines) << testing::PrintToString(c.text);
    }
}

TEST_F(UnitMaintenance, OpeningSendsCm0AndGreysSemForHeadsWithout) {
    // The window is created here without open(), so the record is not cleared and the "CM0" of the
    // first window is still at its front after the loop.
    for (int type : {0, 2, 4, 8, 10, 1, 3}) {
        link.type = type;
        dlg = new CDlgSensUnitMaint(link, nullptr);
        ASSERT_TRUE(dlg->Create(nullptr, true));
        EXPECT_EQ(dlg->GetWindowText(), "Sensor Unit Maintenance Sensor 3");
        EXPECT_EQ(dlg->IsDlgItemEnabled(IDC_ADJUST_SEM), !HasNoSem(type)) << type;
        delete dlg.data();
    }
    EXPECT_EQ(link.sent.front(), "CM0");
    EXPECT_EQ(link.ops.front(), "Old power supply");
}

TEST_F(UnitMaintenance, FcAdjustmentFinishesOnOneAfterThree) {
    open();
    prompts.PushAnswer(plat::ui::IDOK);
    // One character for each of the four polls below. The leading '1' is the state before the
    // adjustment has begun, and only the '1' that follows a '3' means it is over.
    link.status = {'1', '3', '3', '1'};
    dlg->OnAdjustFcOffset();
    // The head type, taken from the model, goes out before the adjustment's own commands; "GC1"
    // comes last and from then on the status is polled.
    EXPECT_EQ(from(link.sent, 0),
              (std::vector<std::string>{"FM1LM102", "SF", "R1", "SD3", "GC1"}));
    EXPECT_EQ(link.ops[0], "Type");
    ASSERT_NE(dlg->Progress(), nullptr);
    EXPECT_FALSE(dlg->IsDlgItemEnabled(IDC_ADJUST_FC));
    // A first "1" without an earlier "3" does not end it, nor do the "3"s.
    for (int i = 0; i < 3; ++i) {
        tick();
        EXPECT_EQ(dlg->m_nFcDone, 0) << i;
    }
    // Queued only now because the finished message appears within the next tick; the confirmation
    // has used up the first answer.
    prompts.PushAnswer(plat::ui::IDOK);
    const std::size_t mark = link.sent.size();
    tick();
    // The ending poll, the stop and the new application of the recipe all happen within one tick.
    EXPECT_EQ(from(link.sent, mark), (std::vector<std::string>{"?DS", "GC0", "R0", "<recipe>"}));
    EXPECT_EQ(dlg->m_nFcDone, 1);
    EXPECT_EQ(dlg->Progress(), nullptr);
    EXPECT_EQ(dialogs(IDD_FSM_MAINT_O), 1);
    EXPECT_TRUE(dlg->IsDlgItemEnabled(IDC_ADJUST_FC));
}

// The unit refuses the recipe the window applies again after an FC
// adjustment: the adjustment is done, and the refusal's box is the step's
// one box (no "finished" message over it).
TEST_F(UnitMaintenance, RecipeRefusedAfterAnAdjustmentShowsNoFinishedMessage) {
    open();
    prompts.PushAnswer(plat::ui::IDOK);
    // The shortest course that finishes: one poll sees the adjustment running, the next sees it
    // over.
    link.status = {'3', '1'};
    link.recipeTaken = false;
    dlg->OnAdjustFcOffset();
    tick();
    const std::size_t mark = link.sent.size();
    tick();
    EXPECT_EQ(from(link.sent, mark), (std::vector<std::string>{"?DS", "GC0", "R0", "<recipe>"}));
    // The result stays 1, as for a recipe that was taken: the refusal concerns the recipe and does
    // not undo the finished adjustment.
    EXPECT_EQ(dlg->m_nFcDone, 1);
    EXPECT_EQ(dlg->Progress(), nullptr);
    EXPECT_EQ(dialogs(IDD_FSM_MAINT_O), 0);
    EXPECT_TRUE(dlg->IsDlgItemEnabled(IDC_ADJUST_FC));
}

TEST_F(UnitMaintenance, RefusedConfirmationSendsNothing) {
    open();
    prompts.PushAnswer(plat::ui::IDCANCEL);
    dlg->OnAdjustSemOffset();
    EXPECT_TRUE(link.sent.empty());
    // The result field tells the ends apart: 0 while running, 1 finished, 2 declined at the
    // confirmation, 3 stopped or failed. The buttons work again after a declined one.
    EXPECT_EQ(dlg->m_nSemDone, 2);
    EXPECT_TRUE(dlg->IsDlgItemEnabled(IDC_SEND_COMMAND));
}

TEST_F(UnitMaintenance, CancelStopsAndAStaleTickIsSpent) {
    open();
    prompts.PushAnswer(plat::ui::IDOK);
    dlg->OnAdjustSemOffset();
    // Compared from the second command on, since the first is the head type command. The SEM
    // sequence has an "S1" that the FC one lacks, and so its stop needs the matching "S0".
    EXPECT_EQ(from(link.sent, 1), (std::vector<std::string>{"SS", "R1", "S1", "SD3", "GC2"}));
    const std::size_t mark = link.sent.size();
    ASSERT_NE(dlg->Progress(), nullptr);
    dlg->Progress()->OnCancel();
    EXPECT_EQ(from(link.sent, mark), (std::vector<std::string>{"GC0", "R0", "S0"}));
    EXPECT_EQ(dlg->m_nSemDone, 3);
    // The window remembers which timer it stopped, so that a tick of that timer already in the
    // queue can be recognised and dropped.
    EXPECT_EQ(dlg->StoppedTimer(), kTimerSemAdjust);
    // A tick queued before the stop is spent without a read.
    dlg->SendMessage(plat::ui::WM_TIMER, kTimerSemAdjust, 0);
    // Still just the three stop commands: the late tick asked nothing of the unit. The mark is
    // used up by that one tick and returns to 0.
    EXPECT_EQ(link.sent.size(), mark + 3);
    EXPECT_EQ(dlg->StoppedTimer(), 0);
}

// The windows of two sensors adjusting at once: a cancel in one leaves the
// other's ticks alone; its next tick still reads its own unit's status.
TEST_F(UnitMaintenance, ACancelInOneWindowLeavesAnotherWindowsTicks) {
    open();
    // The second window gets its own link, so a command that went to the wrong unit would show in
    // the wrong record.
    FakeLink otherLink;
    QPointer<CDlgSensUnitMaint> other = new CDlgSensUnitMaint(otherLink, nullptr, [] {});
    ASSERT_TRUE(other->Create(nullptr, true));
    prompts.PushAnswer(plat::ui::IDOK);
    dlg->OnAdjustFcOffset();
    prompts.PushAnswer(plat::ui::IDOK);
    other->OnAdjustFcOffset();
    ASSERT_NE(dlg->Progress(), nullptr);
    ASSERT_NE(other->Progress(), nullptr);
    dlg->Progress()->OnCancel();
    EXPECT_EQ(dlg->StoppedTimer(), kTimerFcAdjust);
    // The mark of a stopped timer belongs to one window. Both use the same timer number, so a
    // shared mark would swallow the other window's next tick.
    EXPECT_EQ(other->StoppedTimer(), 0);
    // A '3' keeps the second adjustment running, which leaves its progress window open after the
    // poll.
    otherLink.status = {'3'};
    const std::size_t mark = otherLink.sent.size();
    other->SendMessage(plat::ui::WM_TIMER, kTimerFcAdjust, 0);
    EXPECT_EQ(from(otherLink.sent, mark), std::vector<std::string>{"?DS"});
    ASSERT_NE(other->Progress(), nullptr);
    // The window refers to `otherLink`, a local of this test, so it has to be gone before the test
    // returns; TearDown knows only `dlg`.
    delete other.data();
    uitest::processEvents();
}

TEST_F(UnitMaintenance, FailedStatusReadStopsAsCancel) {
    open();
    prompts.PushAnswer(plat::ui::IDOK);
    dlg->OnAdjustFcOffset();
    link.status = {'x'};
    const std::size_t mark = link.sent.size();
    tick();
    // The failed poll is followed by the same two commands as a cancel of the FC adjustment, and
    // no recipe is applied.
    EXPECT_EQ(from(link.sent, mark), (std::vector<std::string>{"?DS", "GC0", "R0"}));
    EXPECT_EQ(dlg->m_nFcDone, 3);
    ASSERT_EQ(link.boxes.size(), 1u);
    EXPECT_EQ(link.boxes[0],
              "Communication error|Sensor3\n DS The communication error occurred \nby Status check reading value.");
    // The error bit is raised once and stays raised; nothing in the stop clears it again.
    EXPECT_EQ(link.bits, std::vector<bool>{true});
    EXPECT_EQ(link.logged.size(), 1u);
}

// The window's close (Cancel, its close box, a step's end, the sensor
// window's close) while an adjustment runs: the adjustment is stopped
// ("S0" too for the SEM) before the unit returns to "CM2".
TEST_F(UnitMaintenance, CloseDuringAnAdjustmentStopsItBeforeCm2) {
    struct Case {
        bool sem;
        bool closeBox;
        std::vector<std::string> sent;
    };
    for (const Case& c : {Case{false, false, {"GC0", "R0", "CM2"}}, Case{true, false, {"GC0", "R0", "S0", "CM2"}},
                          Case{true, true, {"GC0", "R0", "S0", "CM2"}}}) {
        SCOPED_TRACE(std::string(c.sem ? "SEM" : "FC") + (c.closeBox ? " close box" : " Cancel"));
        open();
        // The fixture lives through the whole loop, so the count of closings has to start afresh
        // for each case.
        closed = 0;
        prompts.PushAnswer(plat::ui::IDOK);
        c.sem ? dlg->OnAdjustSemOffset() : dlg->OnAdjustFcOffset();
        ASSERT_NE(dlg->Progress(), nullptr);
        const std::size_t mark = link.sent.size();
        // Two ways in, the widget's own close and the Cancel handler, have to send the same
        // commands and report the closing once.
        if (c.closeBox)
            dlg->close();
        else
            dlg->OnCancel();
        EXPECT_EQ(from(link.sent, mark), c.sent);
        EXPECT_EQ(closed, 1);
        uitest::processEvents();
        // Closing only schedules the deletion; the pointer turns null after the pending deletes
        // have run.
        uitest::flushDeletes();
        EXPECT_TRUE(dlg.isNull());
    }
}

// Closed from inside its own call (a step ends while the window's box is
// open): the window stays until that call has returned, then closes.
TEST_F(UnitMaintenance, CloseInsideItsOwnBoxWaitsForTheCallToReturn) {
    open();
    prompts.PushAnswer(plat::ui::IDOK);
    dlg->OnAdjustFcOffset();
    link.status = {'x'};
    bool stillThereInside = false;
    // Runs inside the link's MessageBox, with the window's timer handler still on the stack.
    // Deleting the window here would leave that handler working on a destroyed object, so the
    // pending deletes are forced to show that it is still there.
    link.whileBoxOpen = [&] {
        dlg->Close();
        uitest::processEvents();
        uitest::flushDeletes();
        stillThereInside = !dlg.isNull();
    };
    const std::size_t mark = link.sent.size();
    tick();
    // The hook captures locals of this test by reference, so it is taken out before they can go.
    link.whileBoxOpen = nullptr;
    EXPECT_TRUE(stillThereInside);
    EXPECT_EQ(link.logged.size(), 1u) << "the box's call went on to its end";
    uitest::processEvents();
    uitest::flushDeletes();
    EXPECT_TRUE(dlg.isNull());
    // The stop belongs to the failed read and "CM2" to the delayed close, which therefore comes
    // last and does not repeat the stop.
    EXPECT_EQ(from(link.sent, mark), (std::vector<std::string>{"?DS", "GC0", "R0", "CM2"}));
    EXPECT_EQ(closed, 1);
}

TEST_F(UnitMaintenance, AutomaticRunShowsNoBoxes) {
    open();
    // With this set the adjustment asks for no confirmation and shows no result, which is why no
    // answer is queued here.
    dlg->m_nAutomatic = 1;
    link.status = {'3', '1'};
    dlg->OnAdjustFcOffset();
    tick();
    tick();
    EXPECT_EQ(dlg->m_nFcDone, 1);
    EXPECT_TRUE(prompts.Records().empty());
}

TEST_F(UnitMaintenance, MassTableInitialisation) {
    struct Case {
        const char* name;
        int refusals;
        bool initialized;
        bool recipeTaken = true;   // false: the recipe applied afterwards is refused, its box the only one
    };
    for (const Case& c : {Case{"taken", 0, true}, Case{"secondTry", 1, true}, Case{"threeRefused", 3, false},
                          Case{"recipeRefused", 0, true, false}}) {
        SCOPED_TRACE(c.name);
        open();
        // Three refusals use up the three tries; with one refusal the second try is taken.
        link.refuse["IN1"] = c.refusals;
        link.recipeTaken = c.recipeTaken;
        // One answer for each of the two confirmations. The third is for the result box, which
        // does not appear when the recipe is refused.
        prompts.PushAnswer(plat::ui::IDOK);
        prompts.PushAnswer(plat::ui::IDOK);
        if (c.recipeTaken)
            prompts.PushAnswer(plat::ui::IDOK);   // the result
        dlg->OnInitMassTable();
        // Its pauses are awaited: 10 ms after each confirmation, a second
        // after the soft reset, by the program's clock.
        EXPECT_TRUE(dlg->SequenceRunning());
        EXPECT_TRUE(link.sent.empty());
        // One pause follows each confirmation, so two ticks of 10 ms are needed before the soft
        // reset "IN1a" goes out.
        tick(10);
        tick(10);
        ASSERT_EQ(link.sent, std::vector<std::string>{"IN1a"});
        // One millisecond short of the pause after the reset: nothing more may have been sent yet.
        tick(999);
        EXPECT_EQ(link.sent.size(), 1u);
        tick(1);
        EXPECT_FALSE(dlg->SequenceRunning());
        // Refusals of 0, 1 and 3 give 1, 2 and 3 tries. The reset stands in front of them in the
        // record, so the sizes are 2, 3 and 4.
        const int tries = std::min(c.refusals + 1, 3);
        EXPECT_EQ(link.sent.size(), std::size_t(1 + tries));
        EXPECT_EQ(link.sent[0], "IN1a");
        // After a taken initialisation the recipe is applied only later, and the result waits for
        // it. After three refusals there is nothing to wait for and the result box is already
        // there.
        if (c.initialized) {
            EXPECT_EQ(dialogs(IDD_FSM_MAINT_O), 0);
            tick(10000);
            EXPECT_EQ(link.sent.back(), "<recipe>");
        }
        EXPECT_EQ(dialogs(IDD_FSM_MAINT_O), c.recipeTaken ? 1 : 0);
        EXPECT_TRUE(dlg->IsDlgItemEnabled(IDC_INIT_MASS_TABLE));
        delete dlg.data();
        // dialogs() counts over all records, so the boxes of one case would otherwise be counted
        // in the next.
        prompts.ClearRecords();
        link.sent.clear();
    }
    // Cancel at the second confirmation sends nothing.
    open();
    prompts.PushAnswer(plat::ui::IDOK);
    prompts.PushAnswer(plat::ui::IDCANCEL);
    dlg->OnInitMassTable();
    // The second confirmation comes only after the pause that follows the first, so its Cancel
    // takes effect during this tick.
    tick(10);
    EXPECT_FALSE(dlg->SequenceRunning());
    EXPECT_TRUE(link.sent.empty());
    // No answer is left over from any of the cases above either: each box that was expected did
    // appear.
    EXPECT_EQ(prompts.PendingAnswers(), 0u);
}

TEST_F(UnitMaintenance, StatusCheckFillsSixteenValuesAndMarksAFailedRead) {
    open();
    // "DP122" is left out on purpose. The link then returns an empty reply, so the third of the
    // four reads fails, while the fourth is still made.
    link.values["DP120"] = statusReply(0, true);
    link.values["DP121"] = statusReply(1, false);
    link.values["DP123"] = statusReply(3, false);
    std::array<std::string, 16> shown;
    // Runs while the modal dialog is open. The cast to a reference throws if another dialog has
    // come up, so a wrong one cannot pass unnoticed.
    prompts.PushDialogAction([&](QDialog& q) {
        auto& d = dynamic_cast<CDlgStateConf&>(q);
        EXPECT_EQ(d.GetWindowText(), "Status Check Sensor 3");
        for (int i = 0; i < 16; ++i)
            shown[std::size_t(i)] = d.GetDlgItemText(IDC_STATE_FIRST + i);
        return plat::ui::IDOK;
    });
    dlg->OnStatusCheck();
    EXPECT_EQ(shown[0], "   1(0001h)");
    EXPECT_EQ(shown[4], "  10(000Ah)");
    // Four values come from each read, so the failed third one covers places 8 to 11 and the
    // places after them keep their own values.
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(shown[std::size_t(i)], "####(####h)");
    EXPECT_EQ(shown[12], "  30(001Eh)");
    // The bit: cleared, cleared, set by the failed read, cleared again.
    EXPECT_EQ(link.bits, (std::vector<bool>{false, false, true, false}));
    ASSERT_EQ(link.boxes.size(), 1u);
    EXPECT_NE(link.boxes[0].find(" DP122 The communication error occurred"), std::string::npos);
}

TEST_F(UnitMaintenance, FreeCommandRefusesFramingCharacters) {
    const std::string logDir = testenv::makeTempDir("unitmaintlog");
    link.logPath = logDir + "/cmd_S3.TXT";
    {
        std::ofstream f(link.logPath, std::ios::binary);
        for (int i = 1; i <= 1200; ++i)
            f << "entry " << i << "\r\n";
    }
    open();
    // One text carries a "#" and the other a line end. Both are refused with a box and nothing is
    // sent.
    for (const char* bad : {"dp9#01R1", "DP9\rR1"}) {
        dlg->SetDlgItemText(IDC_COMMAND_TEXT, bad);
        dlg->OnSend();
    }
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(link.boxes.size(), 2u);
    dlg->SetDlgItemText(IDC_COMMAND_TEXT, "dp9");
    dlg->OnSend();
    // The text goes out in capitals as a multi-line read, and the field is emptied for the next
    // one.
    EXPECT_EQ(link.sent, std::vector<std::string>{"*DP9"});
    EXPECT_EQ(dlg->GetDlgItemText(IDC_COMMAND_TEXT), "");
    EXPECT_EQ(dlg->GetCount(IDC_COMMAND_LOG), kCommandLogLines);
    // The newest 1,000 lines, sorted as text; the newest one selected.
    EXPECT_EQ(dlg->GetLBText(IDC_COMMAND_LOG, 0), "entry 1000");
    EXPECT_EQ(dlg->GetLBText(IDC_COMMAND_LOG, kCommandLogLines - 1), "entry 999");
    // The log keeps entries 201 to 1200. Sorted as text, 1000 to 1199 take places 0 to 199, which
    // puts 1200 at place 200, ahead of 201; so the newest line is not the last in the list.
    EXPECT_EQ(dlg->GetCurSel(IDC_COMMAND_LOG), 200);
    EXPECT_EQ(dlg->GetLBText(IDC_COMMAND_LOG, 200), "entry 1200");
}

TEST_F(UnitMaintenance, CancelSendsCm2AndTellsTheWindow) {
    open();
    // With no adjustment running there is nothing to stop, so "CM2" is the only command.
    dlg->OnCancel();
    EXPECT_EQ(link.sent, std::vector<std::string>{"CM2"});
    EXPECT_EQ(link.ops, std::vector<std::string>{"CorvaneRGA Standard"});
    EXPECT_EQ(closed, 1);
}

// ------------------------------------------------------------ resolution

TEST(ResolutionRules, Validation) {
    struct Case {
        const char* name;
        int point, ou, od;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"defaults", -1, 0, 0, ""},
        {"negative", 3, -1, 128, "OU03 : 0以上の値を入れてください。"},
        {"fourDigits", 10, 1000, 128, "OU10 : 0～999の値を入れてください。"},
        {"equalNeighbours", 3, 50, 128, ""},
        {"decreasing", 1, 60, 128,
         "以下条件入力をして下さい。\nOU01 < OU02 < OU03 < OU04 < OU05 < OU06 < OU07 < OU08 < OU09 < OU10"},
        {"od79", 4, 110, 79, "0D04 : 80～255の値を入れてください。"},
        {"od256", 4, 110, 256, "0D04 : 80～255の値を入れてください。"},
        {"od80", 4, 110, 80, ""},
        {"od255", 4, 110, 255, ""},
    };
    for (const Case& c : cases) {
        ResolutionTable t;
        // A case with point -1 leaves the default table as it is; the others change one point and
        // keep its neighbours at their defaults.
        if (c.point >= 1) {  // points count from 1
            t.ou[std::size_t(c.point - 1)] = c.ou;
            t.od[std::size_t(c.point - 1)] = c.od;
        }
        // The order is judged against the neighbours: 50 at point 3 equals the 50 of point 2 and
        // passes, while 60 at point 1 exceeds it and is refused. The second value is accepted from
        // 80 to 255, both included.
        EXPECT_EQ(ValidateResolution(t), c.message) << c.name;
    }
    ResolutionTable t;
    // The index counts from 0 and the number in the command from 1. Point number, mass and setting
    // are padded to 2, 3 and 3 digits.
    EXPECT_EQ(ResolutionCommand(t, 0), "OU01002OD128");
    EXPECT_EQ(ResolutionCommand(t, 9), "OU10300OD128");
}

TEST(ResolutionRules, PageReader) {
    const std::string good = resolutionPage(1, [](int m) { return m + 100; });
    const auto v = ParseResolutionPage(good);
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)[1], 102);  // mass 2 at index 32
    EXPECT_EQ(good.substr(32, 3), "102");
    EXPECT_EQ((*v)[99], 200);
    // The value of mass 100 starts at 27 + 9 * 52 + 9 * 5 = 540 and ends at 542, so 543 characters
    // are enough and 542 cut off its last digit. What follows the last digit is not needed.
    EXPECT_FALSE(ParseResolutionPage(good.substr(0, 542)));
    EXPECT_TRUE(ParseResolutionPage(good.substr(0, 543)));
    std::string bad = good;
    // Index 33 is the middle digit of mass 2 and index 27 the first digit of mass 1. One place
    // that is not a digit, a sign included, rejects the whole page.
    bad[33] = ' ';
    EXPECT_FALSE(ParseResolutionPage(bad));
    bad = good;
    bad[27] = '-';
    EXPECT_FALSE(ParseResolutionPage(bad));
}

TEST(ResolutionRules, ProposedNameIsOneSafeComponent) {
    plat::LocalTime t{2026, 12, 14, 9, 8, 7};
    EXPECT_EQ(ProposedResolutionFile("/d/", "GOF640", t), "/d/GOF640_20261214_090807_分解能.txt");
    const std::string odd = ProposedResolutionFile("/d/", "../x/y", t);
    // The search starts behind the folder "/d/"; a separator from the model name found there would
    // move the file to another folder.
    EXPECT_EQ(odd.find("/", 3), std::string::npos);
}

// Adds the resolution window to the same link, prompts and clock, with a settings file in a fresh
// folder for each opening.
class Resolution : public UnitMaintenance {
protected:
    void openResolution() {
        ini = testenv::makeTempDir("resolution") + "/Inspect1.INI";
        res = new CDlgResolution(link, ini, nullptr, [this] { ++closed; });
        ASSERT_TRUE(res->Create(nullptr, true));
    }
    void TearDown() override {
        // The window goes before the base class takes away the clock and the prompt backend.
        if (res)
            delete res.data();
        UnitMaintenance::TearDown();
    }
    // The Send's points or the Read's pages, to their end.
    void finishExchange() {
        // At most 100 steps of 100 ms, or ten seconds of the manual clock, so an exchange that
        // hangs fails the check below instead of looping on.
        for (int i = 0; i < 100 && res && res->Exchanging(); ++i)
            tick(100);
        ASSERT_TRUE(res && !res->Exchanging());
    }
    std::string ini;
    QPointer<CDlgResolution> res;
};

TEST_F(Resolution, DefaultsSendAndReadBack) {
    openResolution();
    res->OnSend();
    // Point by point, the window thread free between two points.
    EXPECT_EQ(link.sent.size(), 1u);
    finishExchange();
    ASSERT_EQ(link.sent.size(), 10u);
    EXPECT_EQ(link.sent[0], "OU01002OD128");
    EXPECT_EQ(link.ops[0], "OU01002OD128");
    EXPECT_EQ(link.sent[9], "OU10300OD128");
    EXPECT_EQ(link.boxes.back(), "|送信終了しました。");

    // Page p carries masses 100(p - 1) + 1 to 100p, so the four pages cover 1 to 400. The value
    // repeats after 150 masses, which makes neighbouring masses differ.
    for (int p = 1; p <= 4; ++p)
        link.pages["DP4" + std::to_string(p)] = resolutionPage(p, [](int m) { return 80 + m % 150; });
    res->SetDlgItemInt(IDC_OU_FIRST + 9, 450);  // outside the table: keeps its OD
    link.sent.clear();
    res->OnRead();
    // The unit's second after "CM2" is awaited.
    EXPECT_EQ(link.sent, std::vector<std::string>{"CM2"});
    tick(999);
    EXPECT_EQ(link.sent, std::vector<std::string>{"CM2"});
    tick(1);
    EXPECT_FALSE(res->Exchanging());
    // The four pages follow one another without a further pause once the second is over.
    EXPECT_EQ(link.sent, (std::vector<std::string>{"CM2", "*DP41", "*DP42", "*DP43", "*DP44"}));
    // The first point stands at mass 2 by default, giving 80 + 2 = 82. The ninth stands at 270,
    // giving 80 + 120 = 200. Mass 450 lies past the last page, so the tenth keeps 128.
    EXPECT_EQ(res->GetDlgItemInt(IDC_OD_FIRST), 82);
    EXPECT_EQ(res->GetDlgItemInt(IDC_OD_FIRST + 8), 80 + 270 % 150);
    EXPECT_EQ(res->GetDlgItemInt(IDC_OD_FIRST + 9), 128);
    EXPECT_EQ(link.boxes.back(), "|読み込みました");
}

// A point the unit refuses ends the Send there: the unit let go with the
// refusal as the reason, the operator told which points did not go. A point
// without an answer ends it as a lost link.
TEST_F(Resolution, AFailedPointEndsTheSendToldAsCut) {
    openResolution();
    // The default command of the third point. Two points have been taken by then, which is the
    // number passed to the text of the box.
    link.refuse["OU03080OD128"] = 1;
    res->OnSend();
    finishExchange();
    EXPECT_EQ(link.sent.size(), 3u);
    EXPECT_EQ(link.released, std::vector<std::string>{"refused"});
    ASSERT_FALSE(link.boxes.empty());
    EXPECT_EQ(link.boxes.back(), "|" + ResolutionSendCutText(2));

    link.sent.clear();
    link.released.clear();
    // Turns the same kind of failure into one without an answer, and the unit is let go with
    // "silence" instead of "refused".
    link.silentFailures = true;
    link.refuse["OU01002OD128"] = 1;
    res->OnSend();
    finishExchange();
    EXPECT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.released, std::vector<std::string>{"silence"});
    // The very first point failed, so the number of points that went through is 0.
    EXPECT_EQ(link.boxes.back(), "|" + ResolutionSendCutText(0));
}

TEST_F(Resolution, FailedPageStopsTheRead) {
    openResolution();
    link.pages["DP41"] = resolutionPage(1, [](int) { return 90; });
    // 500 characters are fewer than the 543 a page needs. The link itself reports success, so it
    // is the parser that stops the read.
    link.pages["DP42"] = resolutionPage(2, [](int) { return 90; }).substr(0, 500);
    res->OnRead();
    finishExchange();
    EXPECT_EQ(link.boxes.back(), "|DP42 Failed!!");
    // The first page was good and held 90, yet the field keeps 128: values are shown only after
    // all pages have been read.
    EXPECT_EQ(res->GetDlgItemInt(IDC_OD_FIRST), 128);
}

TEST_F(Resolution, InvalidValuesStopSendAndSave) {
    openResolution();
    // The control for point 2. Send and Save both check the table first, so the same box appears
    // twice and nothing reaches the unit.
    res->SetDlgItemInt(IDC_OU_FIRST + 1, 1000);
    res->OnSend();
    res->OnSave();
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(link.boxes, (std::vector<std::string>{"|OU02 : 0～999の値を入れてください。",
                                                    "|OU02 : 0～999の値を入れてください。"}));
}

TEST_F(Resolution, SaveWritesTheTableAndRemembersTheFolder) {
    openResolution();
    const std::string folder = testenv::makeTempDir("resolutionsave");
    plat::ui::ChooserResult r;
    r.ok = true;
    r.paths = {folder + "/table.txt"};
    prompts.PushChooserAnswer(r);
    res->OnSave();
    std::ifstream f(folder + "/table.txt", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text.substr(0, 26), "OU01002OD128\nOU02050OD128\n");
    // Ten points with 12 characters and a line end each: 10 * 13 = 130.
    EXPECT_EQ(text.size(), 130u);
    EXPECT_EQ(plat::IniDocument::load(ini).getString("RESOLUTION", "SavePath", ""), folder + "/");
    EXPECT_EQ(link.boxes.back(), "|保存しました。");
    // A file that cannot be written is reported, not claimed saved.
    r.paths = {folder + "/missing/table.txt"};
    prompts.PushChooserAnswer(r);
    res->OnSave();
    // A search backwards from position 0 can match only at the start, so this asks whether the box
    // begins with the error caption.
    EXPECT_EQ(link.boxes.back().rfind("File error|", 0), 0u);
}

TEST_F(Resolution, CloseKeepsMassesButNotSettings) {
    openResolution();
    res->SetDlgItemInt(IDC_OU_FIRST, 5);
    res->SetDlgItemInt(IDC_OD_FIRST, 200);
    res->OnCancel();
    EXPECT_EQ(closed, 1);
    const plat::IniDocument d = plat::IniDocument::load(ini);
    // Closing by Cancel stores the mass of each point but not its setting, so the next opening
    // starts from the default 128 and not from the 200 typed here.
    EXPECT_EQ(d.getInt("RESOLUTION", "OU01", 0), 5);
    EXPECT_FALSE(d.hasKey("RESOLUTION", "0D01"));
    EXPECT_EQ(ReadResolutionSettings(ini).od[0], 128);
}

// Writes the documentation's screenshots when CORVANE_SCREENSHOTS names a
// folder (otherwise into a temporary one, so the drawing still runs).
TEST_F(Resolution, Screenshots) {
    const char* out = std::getenv("CORVANE_SCREENSHOTS");
    const std::string shots = out ? std::string(out) + "/" : testenv::makeTempDir("unitshots") + "/";
    link.logPath = testenv::makeTempDir("unitshotlog") + "/cmd_S3_261214_01.TXT";
    {
        std::ofstream f(link.logPath, std::ios::binary);
        f << "10:12:01.120 S  #03DP9\r\n10:12:01.180 R0 #03SERIAL NUMBER00042, V1.40 8C3E[CR][LF]\r\n";
    }
    open();
    dlg->SetDlgItemText(IDC_COMMAND_TEXT, "dp9");
    dlg->OnSend();
    dlg->show();
    uitest::processEvents();
    EXPECT_TRUE(uitest::grabToPng(dlg.data(), shots + "unit-maintenance.png"));
    for (int k = 0; k < 4; ++k)
        link.values["DP12" + std::to_string(k)] = statusReply(k, k == 1);
    prompts.PushDialogAction([&](QDialog& q) {
        uitest::processEvents();
        EXPECT_TRUE(uitest::grabToPng(&q, shots + "status-check.png"));
        return plat::ui::IDOK;
    });
    dlg->OnStatusCheck();
    prompts.PushDialogAction([&](QDialog& q) {
        auto& d = dynamic_cast<CDlgMassCalib&>(q);
        for (int m : {18, 28, 44}) {
            // The range starts at mass 1, so mass m stands at place m - 1 of the combo.
            d.SetCurSel(IDC_MASS_COMBO, m - 1);
            d.OnAdd();
        }
        uitest::processEvents();
        EXPECT_TRUE(uitest::grabToPng(&q, shots + "mass-calibration.png"));
        // Ends the dialog without a start; the picture is all that is wanted from it.
        return plat::ui::IDCANCEL;
    });
    CDlgMassCalib mc(nullptr, 1, 100);
    mc.DoModal();
    openResolution();
    res->show();
    uitest::processEvents();
    EXPECT_TRUE(uitest::grabToPng(res.data(), shots + "resolution.png"));
}

TEST(MassCalibrationRules, RefusalsAndTheSelectionFile) {
    // The first number is the recipe's mode, and only 3 passes here. It is checked before the
    // ranges, which match in this call.
    EXPECT_EQ(MassCalibrationRefusal(1, 1, 100, 1, 100), "Change the recipe to Analog");
    EXPECT_EQ(MassCalibrationRefusal(3, 1, 100, 1, 100), "");
    // The range named in the text comes from the last two numbers, the ones the recipe has to
    // match, not from the recipe's own.
    EXPECT_EQ(MassCalibrationRefusal(3, 2, 100, 1, 100), "Set recipe [Range of sweep mass number] from 1 to 100.");
    // A type range outside 1..400 or reversed is refused even when the recipe matches it.
    EXPECT_EQ(MassCalibrationRefusal(3, 0, 100, 0, 100), "Set recipe [Range of sweep mass number] from 0 to 100.");
    EXPECT_EQ(MassCalibrationRefusal(3, 1, 500, 1, 500), "Set recipe [Range of sweep mass number] from 1 to 500.");
    EXPECT_EQ(MassCalibrationRefusal(3, 90, 10, 90, 10), "Set recipe [Range of sweep mass number] from 90 to 10.");

    const std::string ini = testenv::makeTempDir("automasscalib") + "/AutoMassCalib.INI";
    MassSelection s{};
    // A place in the selection is the mass less one: these are masses 18, 28 and 44.
    s[17] = s[27] = s[43] = 1;
    EXPECT_EQ(WriteMassSelection(ini, 2, 100, s), 3);
    s[27] = 0;
    EXPECT_EQ(WriteMassSelection(ini, 2, 100, s), 2);
    // Writing replaces the sensor's section as a whole; mass 28 from the first write would
    // otherwise come back at the next read.
    EXPECT_EQ(plat::IniDocument::load(ini).keys("Sensor2"), (std::vector<std::string>{"18", "44"}));
    const MassSelection back = ReadMassSelection(ini, 2, 40);
    EXPECT_EQ(back[17], 1);
    EXPECT_EQ(back[43], 0);  // beyond the last mass asked for
}

TEST_F(UnitMaintenance, MassDialogNeedsThreeMasses) {
    prompts.PushDialogAction([&](QDialog& q) {
        auto& d = dynamic_cast<CDlgMassCalib&>(q);
        EXPECT_EQ(d.GetCount(IDC_MASS_LIST), 1);  // the stored choice
        // Masses 5 to 100 make 100 - 5 + 1 = 96 entries, so place i in the combo is mass i + 5.
        EXPECT_EQ(d.GetCount(IDC_MASS_COMBO), 96);
        d.SetCurSel(IDC_MASS_COMBO, 0);
        d.OnAdd();
        d.OnAdd();  // twice: shown once
        EXPECT_EQ(d.GetCount(IDC_MASS_LIST), 2);
        // Only masses 5 and 40 are chosen at this point, one short of three, so Start is refused
        // and the dialog stays open.
        d.OnOK();
        EXPECT_FALSE(d.HasEnded());
        // Place 10 is mass 15. The list now holds 5, 15 and 40 in order of mass, and deleting its
        // first entry brings 15 to the top.
        d.SetCurSel(IDC_MASS_COMBO, 10);
        d.OnAdd();
        d.SetCurSel(IDC_MASS_LIST, 0);
        d.OnDelete();
        EXPECT_EQ(d.GetLBText(IDC_MASS_LIST, 0), "15");
        d.OnDeleteAll();
        EXPECT_EQ(d.GetCount(IDC_MASS_LIST), 0);
        // Places 1, 2 and 3 are masses 6, 7 and 8, which are places 5, 6 and 7 of the selection
        // checked after the dialog has ended.
        d.SetCurSel(IDC_MASS_COMBO, 1);
        d.OnAdd();
        d.SetCurSel(IDC_MASS_COMBO, 2);
        d.OnAdd();
        d.SetCurSel(IDC_MASS_COMBO, 3);
        d.OnAdd();
        return plat::ui::IDOK;  // Start, now with three
    });
    CDlgMassCalib mc(nullptr, 5, 100);
    // Mass 40, chosen before the dialog opens; it stands for the stored choice the list has to
    // show at once.
    mc.m_Selection[39] = 1;
    EXPECT_EQ(mc.DoModal(), plat::ui::IDOK);
    EXPECT_EQ(mc.m_Selection[5] + mc.m_Selection[6] + mc.m_Selection[7], 3);
    bool refused = false;
    for (const auto& r : prompts.Records())
        refused = refused || r.text == "Set 3 or more Mass.";
    EXPECT_TRUE(refused);
}

}  // namespace
