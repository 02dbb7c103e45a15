// The alarm list window: today's day files, the follow rule and the cap of
// its list, the hand-over messages, Reset Error's step machine over fake
// sensors (none, Local, Remote, a time-out, the window or a sensor gone
// while it runs), and the disk-space warning.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <map>

#include "alarms/alarm_day_files.h"
#include "alarms/alarm_display.h"
#include "alarms/disk_error_message.h"
#include "alarms/protect_message.h"
#include "mainframe/private_messages.h"
#include "platform/core/cformat.h"
#include "platform/core/clock.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"
#include "resources/alarm_window_resources.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

namespace {

using alarms::AlarmListAdd;
using alarms::CDlgAlmDisp;

// A Saturday, so the weekday field is 6 with Sunday as 0. The day files carry this date as 260307
// in their names.
const plat::LocalTime kDay{2026, 3, 7, 10, 0, 0, 0, 6};

// Binary mode keeps CR LF and bare LF on disk exactly as given, which the line-end cases depend
// on. The stream closes when it leaves scope, so the bytes are complete before the loader opens
// the file.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Both ends are included and CR LF follows every line: ("a", 1, 3) gives a1, a2 and a3, each
// ended. A `from` above `to` gives an empty string.
std::string numbered(const char* prefix, int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i)
        s += std::string(prefix) + std::to_string(i) + "\r\n";
    return s;
}

// The first line of each file is a header and is dropped. An empty line ends its own file but not
// the day, so reading goes on from 01 to 02. The first number without a file ends the search,
// which leaves 04 unread, and a file of another date does not count.
TEST(AlarmDayFiles, FilesInOrderWithoutHeadersUpToTheFirstEmptyLine) {
    const std::string dir = testenv::makeTempDir("almday");
    writeFile(dir + "A_260307_01.TXT", "header\r\nx1\r\nx2\r\n\r\nafter empty\r\n");
    writeFile(dir + "a_260307_02.txt", "header\r\ny1\ny2");   // any case, LF, no final end
    writeFile(dir + "A_260307_04.TXT", "header\r\nnever\r\n");   // after the missing 03
    writeFile(dir + "A_260306_01.TXT", "header\r\nyesterday\r\n");
    EXPECT_EQ(alarms::LoadAlarmDayLines(dir, kDay), (std::vector<std::string>{"x1", "x2", "y1", "y2"}));
}

TEST(AlarmDayFiles, CasesOfTheDay) {
    struct Case {
        const char* what;
        // File name to file bytes. `first` and `last` are compared only where `count` is above 0.
        std::map<std::string, std::string> files;
        std::size_t count;
        std::string first, last;
    };
    // Longer than kAlarmLineBytes, so the loader has to cut it. The rest of the line is dropped
    // and does not turn up as a line of its own, which is why that case expects two lines and not
    // three.
    const std::string longLine(5000, 'L');
    // The limit of 1,000 keeps the newest lines over all files together. Two files of 700 make
    // 1,400 lines, the oldest 400 go and a401 comes first. In the final case 20,000 lines and d1
    // make 20,001, so c19002 to c20000 (999 lines) and d1 remain.
    const Case cases[] = {
        {"no file", {}, 0, "", ""},
        {"02 without 01", {{"A_260307_02.TXT", "h\r\nz\r\n"}}, 0, "", ""},
        {"header only", {{"A_260307_01.TXT", "h\r\n"}}, 0, "", ""},
        {"last 1,000 of two files",
         {{"A_260307_01.TXT", "h\r\n" + numbered("a", 1, 700)}, {"A_260307_02.TXT", "h\r\n" + numbered("b", 1, 700)}},
         1000, "a401", "b700"},
        {"a long line is cut", {{"A_260307_01.TXT", "h\r\n" + longLine + "\r\nnext\r\n"}}, 2,
         std::string(alarms::kAlarmLineBytes, 'L'), "next"},
        {"a line of the full length ending in CR LF",
         {{"A_260307_01.TXT", "h\r\n" + std::string(alarms::kAlarmLineBytes, 'F') + "\r\nnext\r\n"}}, 2,
         std::string(alarms::kAlarmLineBytes, 'F'), "next"},
        {"a line far longer than any read", {{"A_260307_01.TXT", "h\r\n" + std::string(300000, 'V') + "\nnext"}}, 2,
         std::string(alarms::kAlarmLineBytes, 'V'), "next"},
        {"lines across many reads",
         {{"A_260307_01.TXT", "h\r\n" + numbered("line number ", 1, 30000)}}, 1000, "line number 29001",
         "line number 30000"},
        {"an empty line after many reads ends the file",
         {{"A_260307_01.TXT", "h\r\n" + numbered("c", 1, 20000) + "\r\nlost\r\n"},
          {"A_260307_02.TXT", "h\r\nd1\r\n"}},
         1000, "c19002", "d1"},
    };
    for (const Case& c : cases) {
        // A folder of its own for each case, so that a 01 file left by one case cannot start the
        // day of the next, such as the one that needs 02 without 01.
        const std::string dir = testenv::makeTempDir("almdaycase");
        for (const auto& [name, bytes] : c.files)
            writeFile(dir + name, bytes);
        const auto lines = alarms::LoadAlarmDayLines(dir, kDay);
        // Stops the test on a wrong count, because front() and back() below are undefined on an
        // empty vector.
        ASSERT_EQ(lines.size(), c.count) << c.what;
        if (c.count) {
            EXPECT_EQ(lines.front(), c.first) << c.what;
            EXPECT_EQ(lines.back(), c.last) << c.what;
        }
    }
}

// AlarmListAdd is plain arithmetic on the state before the new line goes in: the top row, the
// number of lines and how many fit. It answers whether the oldest line must go and which row is at
// the top afterwards, so the rule is tested without a window.
TEST(AlarmListRule, FollowsWhileTheLastLineIsInViewAndCapsAt1001) {
    struct Case {
        int top, count, visible;
        bool drop;
        int newTop;
    };
    // With 16 lines, 11 visible and top 5, the last row shown is 5 + 11 = 16, the end, so the top
    // moves to 6. With top 2 the view ends at 13 and stays. At 1001 lines the deletion takes one
    // row off the top index: 990 + 1 - 1 stays 990 when following, and 500 becomes 499 when not.
    const Case cases[] = {
        {0, 0, 11, false, 0},        // empty list
        {0, 5, 11, false, 0},        // not yet full: nothing scrolls
        {0, 11, 11, false, 1},       // last line at the bottom: follows
        {5, 16, 11, false, 6},
        {2, 16, 11, false, 2},       // older lines in view: same lines
        {990, 1001, 11, true, 990},  // at the cap, following: one deleted, one added
        {500, 1001, 11, true, 499},  // older lines in view: one line moves up
        {0, 1001, 11, true, 0},      // top never below 0
        {0, 6, 6, false, 1},         // the real visible count, not eleven
        {0, 11, 6, false, 0},
    };
    for (const Case& c : cases) {
        const auto s = AlarmListAdd(c.top, c.count, c.visible);
        EXPECT_EQ(s.dropOldest, c.drop) << c.top << "/" << c.count << "/" << c.visible;
        EXPECT_EQ(s.newTop, c.newTop) << c.top << "/" << c.count << "/" << c.visible;
    }
}

// Sensors with an Error Report window, in Local or Remote mode; the mode
// commands take effect at once unless `stuck`.
class FakeSensors : public alarms::ResetErrorHost {
public:
    // The tests fill this by position: report, remote, gone, stuck. `remote` is 1 for Remote and 0
    // for Local. `gone` makes the sensor answer like one that was not entered at all, and `stuck`
    // holds back the Local command but not the Remote one.
    struct Sensor {
        bool report = false;
        int remote = 0;
        bool gone = false;
        bool stuck = false;
    };
    std::map<int, Sensor> s;
    // Commands in the order they came. The tests compare the whole list, so an extra, lost or
    // swapped command fails them.
    std::vector<std::string> calls;
    // count() comes first because s[n] would add an entry for an unknown sensor, and RemoteMode
    // would then answer 0 for it in place of -1.
    bool ErrorReportShown(int n) override { return s.count(n) && !s[n].gone && s[n].report; }
    void CloseErrorReport(int n) override {
        calls.push_back("close " + std::to_string(n));
        s[n].report = false;
    }
    // -1 means there is no such sensor now; otherwise 0 for Local and 1 for Remote.
    int RemoteMode(int n) override { return !s.count(n) || s[n].gone ? -1 : s[n].remote; }
    // A gone sensor refuses with false and leaves no entry in `calls`. A stuck one accepts, is
    // logged and stays in Remote, so the caller learns of the failure only by asking RemoteMode
    // again until its time runs out.
    bool LocalModeCommand(int n) override {
        if (s[n].gone)
            return false;
        calls.push_back("local " + std::to_string(n));
        if (!s[n].stuck)
            s[n].remote = 0;
        return true;
    }
    bool RemoteModeCommand(int n) override {
        if (s[n].gone)
            return false;
        calls.push_back("remote " + std::to_string(n));
        s[n].remote = 1;
        return true;
    }
};

class AlarmDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Message boxes go to `prompts`, which records them for the tests to read.
        plat::ui::SetPromptBackend(&prompts);
        folder = testenv::makeTempDir("almdisp");
        clock.setNow(1772877600);   // 2026-03-07 10:00 UTC
    }
    void TearDown() override {
        // The window is a child of `parent`, which is declared before `sensors` and so is
        // destroyed after it. Deleting the window here ends it while the queue, the counter and
        // the sensors it refers to still exist. If the test has already destroyed it, the QPointer
        // is null and the delete does nothing.
        delete window.data();
        // The backend is a member of this fixture, so the global pointer must be taken back before
        // the fixture goes.
        plat::ui::SetPromptBackend(nullptr);
    }
    // Day files that a test wants in the list from the start must be written before this call. The
    // callbacks capture the fixture, and `reset` points at its fake sensors, so the window must
    // not outlive either.
    CDlgAlmDisp* open() {
        alarms::AlarmDisplaySource src;
        src.folder = folder;
        // Hands over the waiting lines and empties the queue in one go, so a second message would
        // not add the same lines again.
        src.takeQueued = [this] {
            auto out = queue;
            queue.clear();
            return out;
        };
        src.closed = [this] { ++closed; };
        src.reset = &sensors;
        window = new CDlgAlmDisp(&parent, src);
        window->show();
        return window;
    }
    bool resetEnabled() { return window->IsDlgItemEnabled(res::IDC_RESET_ERROR); }
    // Half a second of the clock and the due timers.
    void tick(int n = 1) {
        // The clock moves in steps of 500 ms with the timers fired after each, not in one jump of
        // n * 500. The Reset Error tests count its steps in ticks, so every step needs its own
        // firing.
        for (int i = 0; i < n; ++i) {
            clock.advance(500);
            plat::ui::FireDueTimers();
        }
    }

    // Declared before `scoped`, which holds on to it: members are built in this order and
    // destroyed in reverse, so the manual clock exists for as long as it is installed.
    plat::ManualClock clock;
    plat::ScopedClock scoped{clock};
    plat::ui::ScriptedBackend prompts;
    QWidget parent;
    std::string folder;
    std::vector<std::string> queue;
    int closed = 0;
    FakeSensors sensors;
    // Turns null by itself when the window is destroyed, which is how the tests see that OK has
    // ended it.
    QPointer<CDlgAlmDisp> window;
};

TEST_F(AlarmDisplayTest, LoadsTodayAndShowsItsEnd) {
    // The names are built from the local date and not from a fixed 260307, because 10:00 UTC is
    // already the next day in the zones farthest east.
    const plat::LocalTime t = clock.localNow();
    const std::string stem = folder + plat::cformat("A_%02d%02d%02d_", t.year % 100, t.month, t.day);
    writeFile(stem + "01.TXT", "h\r\n" + numbered("a", 1, 30));
    writeFile(stem + "02.TXT", "h\r\n" + numbered("b", 1, 30));
    open();
    ASSERT_EQ(window->LineCount(), 60);
    EXPECT_EQ(window->Line(0), "a1");
    EXPECT_EQ(window->Line(59), "b30");
    // The last line sits at the bottom: with 60 lines the top row is 60 less the number that fit.
    EXPECT_EQ(window->TopIndex(), 60 - window->VisibleLines());
}

TEST_F(AlarmDisplayTest, LiveLinesFollowTheEndAndStayAt1001) {
    open();
    const int visible = window->VisibleLines();
    // L0 to L1004 are 1,005 lines against a cap of 1001. The four oldest go, so L4 is in row 0 and
    // L1004 in row 1000.
    for (int i = 0; i < 1005; ++i)
        window->AddLine("L" + std::to_string(i));
    EXPECT_EQ(window->LineCount(), 1001);
    EXPECT_EQ(window->Line(0), "L4");
    EXPECT_EQ(window->Line(1000), "L1004");
    EXPECT_EQ(window->TopIndex(), 1001 - visible);
    // Older lines in view: the same lines stay visible (one moves up at the cap).
    auto* list = qobject_cast<QListWidget*>(window->GetDlgItem(res::IDC_ALARM_LIST));
    // Row 100 is far from the end, so the view no longer follows. The list is full, so the next
    // line deletes row 0 and every other line moves up a row. The top index must fall by one for
    // the same lines to stay on screen.
    list->scrollToItem(list->item(100), QAbstractItemView::PositionAtTop);
    const int top = window->TopIndex();
    window->AddLine("more");
    EXPECT_EQ(window->TopIndex(), top - 1);
}

TEST_F(AlarmDisplayTest, MessagesAddLinesInOrder) {
    open();
    const std::string one = "one";
    // The message carries the address of a std::string, so the string must live until the message
    // has been handled. SendMessage returns after that, which lets a local serve.
    window->SendMessage(mf::WM_ALARM_LINE, reinterpret_cast<plat::ui::WPARAM>(&one), 0);
    // The queue message itself carries no text. It makes the window call takeQueued, and the whole
    // batch is added in its own order after the line that is already there.
    queue = {"two", "three", "four"};
    window->SendMessage(mf::WM_ALARM_QUEUE, 0, 0);
    EXPECT_TRUE(queue.empty());
    ASSERT_EQ(window->LineCount(), 4);
    EXPECT_EQ(window->Line(1), "two");
    EXPECT_EQ(window->Line(3), "four");
    // Reload replaces the list with what the day files hold and does not add to it. The four lines
    // came by message and are in no file, so nothing is left.
    window->SendMessage(mf::WM_ALARM_RELOAD, 0, 0);   // today has no file
    EXPECT_EQ(window->LineCount(), 0);
}

TEST_F(AlarmDisplayTest, EscapeHidesOkDestroys) {
    open();
    // Escape only hides: the window and its lines live on, `closed` is not called, and show()
    // brings the same window back. OK ends it and reports that once. Events are run before the
    // check because the destruction may be put off until then.
    window->OnCancel();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(closed, 0);
    window->show();
    window->OnOK();
    uitest::processEvents();
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(window.isNull());
}

TEST_F(AlarmDisplayTest, ResetErrorWithoutReportsOnlyTogglesTheButton) {
    // Remote, but with no Error Report open. It is the report that picks a sensor for the reset,
    // so this one gets no mode command and the button is free again when the call returns.
    sensors.s[3] = {false, 1};
    open();
    window->OnResetError();
    EXPECT_TRUE(resetEnabled());
    EXPECT_TRUE(sensors.calls.empty());
    EXPECT_FALSE(window->HasTimer(CDlgAlmDisp::kTimerReset));
}

TEST_F(AlarmDisplayTest, ResetErrorLocalClosesTheReportOnly) {
    // A sensor already in Local needs no mode change, so closing its report finishes the reset
    // inside OnResetError and no timer is started.
    sensors.s[2] = {true, 0};
    open();
    window->OnResetError();
    EXPECT_EQ(sensors.calls, (std::vector<std::string>{"close 2"}));
    EXPECT_FALSE(window->HasTimer(CDlgAlmDisp::kTimerReset));
    EXPECT_TRUE(resetEnabled());
}

TEST_F(AlarmDisplayTest, ResetErrorTakesRemoteSensorsThroughLocalOneAfterAnother) {
    // Sensors 1 and 5 need the round through Local, and 4 between them only has its report closed.
    sensors.s[1] = {true, 1};
    sensors.s[4] = {true, 0};
    sensors.s[5] = {true, 1};
    open();
    window->OnResetError();
    EXPECT_FALSE(resetEnabled());
    EXPECT_EQ(window->m_nResetSensor, 1);
    EXPECT_EQ(window->m_nResetStep, 1);
    // The press itself closes report 1 and waits at step 1. The first tick sends Local, the second
    // sees that it took effect, the third sends Remote. That same third tick moves on: it closes
    // 4, which is done with that, then closes 5 and leaves it at step 1 for the next three ticks.
    tick(3);   // local, seen local, remote
    EXPECT_EQ(window->m_nResetSensor, 5);
    tick(3);
    EXPECT_EQ(sensors.calls, (std::vector<std::string>{"close 1", "local 1", "remote 1", "close 4", "close 5",
                                                       "local 5", "remote 5"}));
    EXPECT_TRUE(resetEnabled());
    EXPECT_EQ(window->m_nResetStep, 0);
    EXPECT_FALSE(window->HasTimer(CDlgAlmDisp::kTimerReset));
    EXPECT_TRUE(prompts.Records().empty());
}

TEST_F(AlarmDisplayTest, ResetErrorTimeOutReportsTheStepAndGoesOn) {
    // Accepts the Local command but stays in Remote, so step 2, which waits to see Local, cannot
    // finish.
    sensors.s[1] = {true, 1, false, /*stuck=*/true};
    sensors.s[2] = {true, 1};
    open();
    window->OnResetError();
    // 19 ticks are 9,500 ms, still inside the limit. The twentieth makes 10,000 ms and brings the
    // message with the number of the step that hung, here 2. One failed sensor does not end the
    // reset: sensor 2 starts within that same tick.
    tick(19);
    EXPECT_TRUE(prompts.Records().empty());
    EXPECT_EQ(window->m_nResetSensor, 1);
    tick(1);   // 10,000 ms
    ASSERT_EQ(prompts.Records().size(), 1u);
    EXPECT_EQ(prompts.Records()[0].text, "Local_Remote_Step Error 2");
    EXPECT_EQ(window->m_nResetSensor, 2);   // the next sensor took the steps over
    tick(3);
    EXPECT_TRUE(resetEnabled());
    EXPECT_EQ(sensors.s[2].remote, 1);
}

TEST_F(AlarmDisplayTest, SensorGoneDuringResetIsSkipped) {
    sensors.s[1] = {true, 1};
    sensors.s[2] = {true, 1};
    open();
    window->OnResetError();
    // Gone after its report was closed but before the first tick. That tick finds no sensor, sends
    // nothing and takes up sensor 2 at once, so three more ticks are enough to finish.
    sensors.s[1].gone = true;
    tick(1);
    EXPECT_EQ(window->m_nResetSensor, 2);
    tick(3);
    EXPECT_TRUE(resetEnabled());
    EXPECT_EQ(sensors.calls, (std::vector<std::string>{"close 1", "close 2", "local 2", "remote 2"}));
}

TEST_F(AlarmDisplayTest, OkDuringResetStopsIt) {
    sensors.s[1] = {true, 1};
    open();
    window->OnResetError();
    // The timer goes with the window. Had it been left running, the four ticks would have added
    // "local 1" to the calls.
    window->OnOK();
    uitest::processEvents();
    EXPECT_TRUE(window.isNull());
    tick(4);   // nothing left to fire
    EXPECT_EQ(sensors.calls, (std::vector<std::string>{"close 1"}));
}

TEST(DiskErrorMessage, NewTextCentredAndOkCloses) {
    QWidget parent;
    parent.setGeometry(100, 100, 900, 700);
    parent.show();
    QPointer<alarms::CDiskErrorMsgDlg> w = new alarms::CDiskErrorMsgDlg(&parent);
    EXPECT_EQ(w->windowTitle().toStdString(), "Corvane RGA");
    w->ShowMessage("first");
    // Moved away on purpose, so that the centring checked below must come from the second
    // ShowMessage and not from the first. The tolerance of 2 pixels leaves room for rounding when
    // the sizes are halved.
    w->move(0, 0);
    w->ShowMessage(" Free space of Drive / is fewer than 10% of total capacity.");
    EXPECT_EQ(w->MessageText(), " Free space of Drive / is fewer than 10% of total capacity.");
    EXPECT_LE(std::abs(w->frameGeometry().center().x() - parent.frameGeometry().center().x()), 2);
    EXPECT_LE(std::abs(w->frameGeometry().center().y() - parent.frameGeometry().center().y()), 2);
    w->OnOK();
    uitest::processEvents();
    EXPECT_TRUE(w.isNull());
    // The close box destroys it too: a hidden warning would never show again.
    w = new alarms::CDiskErrorMsgDlg(&parent);
    w->ShowMessage("again");
    w->close();
    uitest::processEvents();
    EXPECT_TRUE(w.isNull());
}

}  // namespace

namespace {

// Bit n of the mask, counted from 0, picks masses[n], so the ten masses are rows 1 to 10. The last
// two lie outside 0 to 400 to test what happens with a mass that has no gas name.
alarms::ProtectMessageContent protectContent(std::uint32_t mask, int reason) {
    alarms::ProtectMessageContent c;
    c.sensor = 4;
    c.mask = mask;
    c.reason = reason;
    c.masses = {20, 35, 52, 69, 71, 81, 101, 119, 999, -3};
    // The checks inside the callback fail the test if the layout asks for a name outside 0 to 400.
    // It has to leave such a name empty without asking.
    c.gasName = [](int mass) {
        EXPECT_GE(mass, 0);
        EXPECT_LE(mass, 400);
        return mass == 20 ? std::string("Ne") : mass == 52 ? std::string("C2N2") : std::string("G");
    };
    return c;
}

// Every character 10 pixels wide, lines 13 high.
alarms::ProtectMessageLayout layOut(const alarms::ProtectMessageContent& c) {
    // A fixed width for each character makes every position a matter of counting, independent of
    // the fonts on the machine. The last argument is the width of the OK button, as okX shows
    // below.
    return alarms::LayOutProtectMessage(c, 520, 13, [](const std::string& s) { return int(s.size()) * 10; }, 60);
}

TEST(ProtectMessage, RowsOneAndThreeGiveFifteenLinesAndTheirGases) {
    // 0x5 has bits 0 and 2 set, which are rows 1 and 3: masses 20 and 52. Row 2 leaves no gap
    // between them, so the second gas line is just 13 pixels below the first.
    const auto l = layOut(protectContent(0x5, 0));
    EXPECT_EQ(l.width, 780);
    EXPECT_EQ(l.height, 15 * 13);
    ASSERT_EQ(l.lines.size(), 6u);
    EXPECT_EQ(l.lines[0].text, "The detection of specification gas");
    EXPECT_EQ(l.lines[0].y, 13);
    EXPECT_EQ(l.lines[1].text, "m/z=20(Ne)");
    EXPECT_EQ(l.lines[1].y, 39);
    EXPECT_EQ(l.lines[2].text, "m/z=52(C2N2)");
    EXPECT_EQ(l.lines[2].y, 52);
    EXPECT_EQ(l.lines[2].x, l.lines[1].x);   // all start where the first is centred
    // "m/z=20(Ne)" has 10 characters, 100 pixels, and so starts at 340. The longer second line
    // starts there too and is not centred for itself, which keeps the masses in one column.
    EXPECT_EQ(l.lines[1].x, (780 - 100) / 2);
    EXPECT_EQ(l.lines[3].text, "The current Ion value reaches higher limit.");
    EXPECT_EQ(l.lines[3].y, 52 + 26);
    EXPECT_EQ(l.lines[4].text, "The deterioration of the ion source and the detector");
    EXPECT_EQ(l.lines[5].text, "may advance when you continue measuring it.");
    EXPECT_EQ(l.okY, 78 + 52);
    EXPECT_EQ(l.okX, (780 - 60) / 2);
}

TEST(ProtectMessage, StopReasonAndMassesOutsideTheGasTable) {
    // 0x300 sets bits 8 and 9, the masses 999 and -3. 0x100000 is bit 20, past the ten masses, and
    // must add no line.
    const auto l = layOut(protectContent(0x300 | 0x100000, 1));   // rows 9 and 10; bit 21 is no row
    EXPECT_EQ(l.height, 15 * 13);
    ASSERT_EQ(l.lines.size(), 6u);
    EXPECT_EQ(l.lines[1].text, "m/z=999()");
    EXPECT_EQ(l.lines[2].text, "m/z=-3()");
    EXPECT_EQ(l.lines[3].text, "The measurement integal value(A*sec) reaches higher limit.");
    EXPECT_EQ(l.lines[4].text, "Measurement was interrupted for the analyser protection.");
    // This reason needs one line of text fewer. An empty one stands in, so the count stays at six
    // and the height at 15 lines.
    EXPECT_EQ(l.lines[5].text, "");
}

TEST(ProtectMessage, WindowTakesItsCaptionSizeAndGoesOnClose) {
    QWidget sensorWindow;
    sensorWindow.resize(800, 600);
    sensorWindow.show();
    QPointer<alarms::CDlgAnaPipeProtectMsg> w = new alarms::CDlgAnaPipeProtectMsg(&sensorWindow, protectContent(0x5, 0));
    EXPECT_EQ(w->windowTitle().toStdString(), "Sensor4");
    // Compared with the window's own layout and not with fixed numbers, because here the text is
    // measured with a real font.
    EXPECT_EQ(w->width(), w->Layout().width);
    EXPECT_EQ(w->height(), w->Layout().height);
    // Control 1 is the OK button, IDOK in Windows terms.
    EXPECT_EQ(w->GetDlgItem(1)->y(), w->Layout().okY);
    w->grab();   // paints
    w->close();  // the close box destroys it
    uitest::processEvents();
    EXPECT_TRUE(w.isNull());
}

}  // namespace
