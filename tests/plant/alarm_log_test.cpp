/*
 * Drives the alarm log with a fixed clock, a temporary folder and a hand-filled document, and
 * compares what it writes and whom it tells. A write call builds one line, appends it to the file
 * of the day and hands it to the frame or to the open alarm window; the tests look at both ends.
 * The log remembers which alarms and status events are raised, and a clear is written or dropped
 * accordingly, so the order of calls within a test matters. Further tests cover the change of
 * file, the folder limit, failures of the file system and two threads writing at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <fcntl.h>

#include "app/varnix_app.h"
#include "document/mvx_data.h"
#include "document/varnix_doc.h"
#include "mainframe/private_messages.h"
#include "plant/alarm_log.h"
#include "platform/core/clock.h"
#include "platform/ui/messages.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

// The year and month are fixed, so file names here start with A_2612 followed by the day.
plat::LocalTime at(int day, int hour, int minute, int second) {
    plat::LocalTime t;
    t.year = 2026;
    t.month = 12;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

// Binary mode keeps the CR LF pairs that linesOf looks for. A file that cannot be opened gives an
// empty string.
std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Counts only lines closed by CR LF; text after the last pair is left out. A missing file gives no
// lines, so a test may count before anything was written.
std::vector<std::string> linesOf(const std::string& path) {
    std::vector<std::string> out;
    std::string all = readAll(path), line;
    std::size_t at = 0;
    while (true) {
        const std::size_t e = all.find("\r\n", at);
        if (e == std::string::npos)
            break;
        out.push_back(all.substr(at, e - at));
        at = e + 2;
    }
    return out;
}

// Must be the first line of each file the log starts, but not be added to one that already exists.
const std::string kHeader =
    "Time      Sensor             T.P.           CH    m/z        P.P.             Status";

class AlarmLogTest : public ::testing::Test {
public:
    void SetUp() override {
        dir = testenv::makeTempDir("alarmlog");
        // Indexed by the sensor number itself, with no shift: entry 3 belongs to sensor 3 and is
        // printed after "S3".
        app.ChamberNames[3] = "CH-A";
        // The blanks behind the name must not reach the log, which prints 28(N2).
        std::strcpy(app.GasNames[28], "N2    ");
        std::strcpy(app.GasNames[2], "H2");
        doc.SensorNumber = 3;
        doc.MeasurementMode = 2;
        doc.PressureUnit = 0;
        // Entry 401 is the total pressure and appears as 1.50e-004(Pa) in the T.P. column.
        doc.CurrentValues[401] = 1.5e-4f;
        auto& r = doc.AppliedRecipe;
        // The record below holds values only for rows that are on, packed together. With channel 2
        // off, the value of channel 3 is at index 1 and that of ratio 2 at index 3.
        r.channelMass[0] = 2, r.channelOn[0] = 1;
        r.channelMass[2] = 28, r.channelOn[2] = 1;  // channel 2 off
        r.trendYAxisUnit = 1;
        r.ratio1On = 1;
        r.ratio2On = 1;
        // The newest record: Ch1, Ch3, ratio 1, ratio 2.
        CMVXData* rec = doc.Records.allocate(0, 4);
        rec->Values()[0] = 1.0e-6f;
        rec->Values()[1] = 2.5e-5f;
        rec->Values()[2] = 0.5f;
        rec->Values()[3] = 12.0f;
        doc.RecordCount = 0;
    }
    // Writes the INI file before the log is built, since the constructor reads its settings from
    // there and may already raise a box. The callback collects such boxes as "caption: text".
    std::unique_ptr<plant::CLog> make(const std::string& ini = "") {
        std::ofstream(dir + "CorvaneRGA.INI") << ini;
        plant::CLog::Settings s{dir, dir + "CorvaneRGA.INI",
                                [this](const std::string& t, const std::string& c) { boxes.push_back(c + ": " + t); }};
        return std::make_unique<plant::CLog>(2, app, s);
    }
    // The default is the first file of 12 December 2026, the day the clock is set to.
    std::string file(const char* name = "A_261212_01.TXT") const { return dir + "AlarmLog/" + name; }

    // Has to come before scoped, which refers to it. Time stands still unless a test moves it, so
    // each line carries 09:05:07 and can be compared whole.
    plat::ManualClock clock{plat::fromLocalTime(at(12, 9, 5, 7))};
    plat::ScopedClock scoped{clock};
    std::string dir;
    CVarnixMVXApp app;
    CVarnixMVXDoc doc;
    std::vector<std::string> boxes;
};

// The smallest folder limit is 1000. 999, text and a negative number are raised to it with a box,
// while 1000 itself passes silently. With logging off, the size of 5 raises no box.
TEST_F(AlarmLogTest, SettingsAndSizeError) {
    struct Case {
        const char* ini;
        bool on;
        std::uint64_t limit;
        bool warned;
    };
    const Case cases[] = {
        {"", true, 12000000, false},
        {"[ALMLOG]\nALogFlag=0\nALogDirSize=5\n", false, 12000000, false},
        {"[ALMLOG]\nALogDirSize=999\n", true, 1000, true},
        {"[ALMLOG]\nALogDirSize=abc\n", true, 1000, true},
        {"[ALMLOG]\nALogDirSize=-5\n", true, 1000, true},
        {"[ALMLOG]\nALogDirSize=1000\n", true, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        boxes.clear();
        auto log = make(c.ini);
        EXPECT_EQ(log->LogOn(), c.on);
        if (c.on)
            EXPECT_EQ(log->FolderLimit(), c.limit);
        ASSERT_EQ(boxes.size(), c.warned ? 1u : 0u);
        if (c.warned)
            EXPECT_EQ(boxes[0], "Size error: The maximum size of the folder for the ALM log is less than 1KByte. "
                                "The size is changed to 1KByte.");
        // Off: no file is touched.
        log->WriteStatusEvent(3, 1, true, 0);
        EXPECT_EQ(fs::exists(file()), c.on);
        // Removes the folder so that the file check of the next case is not met by an old file.
        fs::remove_all(dir + "AlarmLog");
    }
}

// Makes one call for each kind of line; the expected list below follows the same order after the
// header.
TEST_F(AlarmLogTest, LineKindsByteForByte) {
    auto log = make();
    log->WriteStatusEvent(3, 1, true, 0);
    // Row 3 is channel 3 and takes 2.5e-5 from the record. Row 22 is ratio 2 and takes 12.0. The
    // call for row 21 prints the value passed in, 3.0e-9.
    log->WriteAlarmEvent(doc, 3, 3, true, 0.0f, 0);
    log->WriteAlarmEvent(doc, 22, 1, true, 0.0f, 0);
    log->WriteAlarmEvent(doc, 21, 4, true, 3.0e-9f, 0);
    log->WriteAlarmEvent(doc, -3, 5, false, 0.0f, 0);
    log->WriteGasAlarmEvent(doc, false, "GasPeakAlarm Air");
    // From here the document is in scan mode, where a value is found by mass: with a first mass of
    // 1, mass 2 is at index 1 and gives 2.5e-5.
    doc.MeasurementMode = 1;
    doc.AppliedRecipe.scanFirstMass = 1;
    doc.AppliedRecipe.yAxisUnit = 0;
    log->WriteScanAlarmEvent(doc, 2, 2, true);
    log->WriteScanAlarmEvent(doc, 450, 2, true);  // outside 1..300: nothing
    const std::string p = "09:05:07  S3  CH-A            ";
    // 15 characters wide, so with the 36 blanks that follow in the gas line it fills the same 51
    // columns as a line without values. The exponent has three digits, where printf on Linux would
    // give two.
    const std::string tp = "1.50e-004(Pa)  ";
    const std::vector<std::string> expected = {
        kHeader,
        p + std::string(51, ' ') + "Filament Error",
        p + tp + "  CH3   28(N2)     2.50e-005(Pa)    Error Upper",
        p + tp + "  RA2              1.20e+001        Warning Lower",
        p + tp + "  CH21             3.00e-009(A)     Current Ion Warning Value",
        p + std::string(51, ' ') + "Error & Warning Clear (Max Threshold Reset)",
        p + tp + std::string(36, ' ') + "GasPeakAlarm Air",
        p + tp + "        2(H2)      2.50e-005(A)     Warning Upper",
    };
    EXPECT_EQ(linesOf(file()), expected);
}

TEST_F(AlarmLogTest, EdgeTexts) {
    auto log = make();
    // A mass outside the gas-name table, a row whose value is not in the record.
    doc.AppliedRecipe.channelMass[0] = 450;
    // Replaces the record by one without values, so the row is on but has nothing to read; the
    // line must still be written, with 0.00e+000 and empty brackets for the name.
    doc.Records.allocate(0, 0);
    log->WriteAlarmEvent(doc, 1, 0, true, 0.0f, 0);
    const auto lines = linesOf(file());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("  CH1   450()      0.00e+000(Pa)    Error Lower"), std::string::npos) << lines[1];
}

// The steps run on one log and build on each other: whether a step gives a line depends on the
// bits the earlier ones left. Event -1 clears them all, and a second -1 finds nothing and stays
// silent.
TEST_F(AlarmLogTest, StatusMasks) {
    auto log = make();
    struct Step {
        int event;
        bool on;
        int reason;
        const char* text;  // null: no line
    };
    const Step steps[] = {
        {1, true, 0, "Filament Error"}, {1, true, 0, nullptr},           // tracked: once
        {0, true, 0, "Communication Error"}, {0, true, 0, "Communication Error"},  // logged again
        {7, true, 0, "SEM Interlock"}, {7, true, 0, "SEM Interlock"},
        {8, true, 0, "Disk Full"}, {8, true, 0, "Disk Full"},
        {2, false, 0, nullptr},                                           // never raised
        {1, false, 0, "Filament Error OK"}, {1, false, 0, nullptr},
        {10, true, 0, "Calib Error"}, {10, true, 0, "Calib Error"},     // not tracked
        {-1, false, 2, "GOF/HUX Alarm Clear (Mes. Mode Change)"}, {-1, false, 2, nullptr},
        {5, true, 0, "External Interlcok"}, {-1, false, 9, "GOF/HUX Alarm Clear"},
        {14, true, 0, ""},
    };
    std::vector<std::string> expected{kHeader};
    for (const Step& s : steps) {
        log->WriteStatusEvent(3, s.event, s.on, s.reason);
        if (s.text)
            expected.push_back("09:05:07  S3  CH-A            " + std::string(51, ' ') + s.text);
        // Event 7 is logged at each raise and still sets its bit, so a later clear can find it.
        if (s.event == 7 && s.on)
            EXPECT_NE(log->StatusBits(3) & (1 << 7), 0);
    }
    EXPECT_EQ(linesOf(file()), expected);
    // Event 14 was raised after the last clear and wrote a line, yet no bit is set: it is not
    // tracked.
    EXPECT_EQ(log->StatusBits(3), 0);
    EXPECT_EQ(log->StatusBits(0), 0);
}

// Raises one level, sends one clear and checks whether the clear was written. Row -1 clears
// errors, -2 warnings and -3 both. Which levels are errors depends on the scheme: level 2 is a
// warning normally but an error with PlcFlag set.
TEST_F(AlarmLogTest, ClearsByScheme) {
    struct Case {
        const char* name;
        int plc;
        int multi;
        int raiseLevel;
        int set;
        int clearRow;
        bool written;
    };
    const Case cases[] = {
        {"normal: errors clear an error", 0, 0, 0, 0, -1, true},
        {"normal: errors skip a warning", 0, 0, 1, 0, -1, false},
        {"normal: warnings clear a warning", 0, 0, 2, 0, -2, true},
        {"step: level 2 is an error", 1, 0, 2, 0, -1, true},
        {"step: level 0 is a warning", 1, 0, 0, 0, -1, false},
        {"step: warnings clear level 1", 1, 0, 1, 0, -2, true},
        {"multi: the condition's set", 0, 1, 0, 3, -1, true},
        {"multi: another set holds nothing", 0, 1, 1, 3, -3, true},
        {"multi: no condition always writes", 0, 1, 1, 0, -3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir + "AlarmLog");
        app.PlcFlag = c.plc;
        app.MultiAlarmFlag = c.multi;
        auto log = make();
        log->WriteAlarmEvent(doc, 1, c.raiseLevel, true, 0.0f, c.set);
        // Only the difference counts, as the header and the raised line are already there.
        const std::size_t before = linesOf(file()).size();
        log->WriteAlarmEvent(doc, c.clearRow, 0, false, 0.0f, c.set);
        EXPECT_EQ(linesOf(file()).size(), before + (c.written ? 1 : 0));
        if (c.written && c.set != 0) {
            // The levels went with the line: the same clear again writes nothing.
            log->WriteAlarmEvent(doc, c.clearRow, 0, false, 0.0f, c.set);
            EXPECT_EQ(linesOf(file()).size(), before + 1);
        }
    }
    app.PlcFlag = 0;
    app.MultiAlarmFlag = 0;
    fs::remove_all(dir + "AlarmLog");
    auto log = make();
    // Condition texts; condition 0 with MultiAlarmFlag leaves the text empty.
    app.MultiAlarmFlag = 1;
    // Set 5 adds its condition in brackets behind the status, and the clear puts OK after the
    // brackets.
    log->WriteAlarmEvent(doc, 3, 3, true, 0.0f, 5);
    log->WriteAlarmEvent(doc, 3, 3, false, 0.0f, 5);
    const auto lines = linesOf(file());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find("Error Upper(EndOfStepAve)"), std::string::npos);
    EXPECT_NE(lines[2].find("Error Upper(EndOfStepAve) OK"), std::string::npos);
}

// Uses one log throughout, so it has to notice both a full file and a new day by itself.
TEST_F(AlarmLogTest, RollsAtSizeAndDate) {
    auto log = make();
    fs::create_directories(dir + "AlarmLog");
    {
        std::ofstream f(file(), std::ios::binary);
        // One byte short of the limit. The size is looked at before a line is added, so a file may
        // end up longer than 1,400,000 by that line.
        f << std::string(1399999, 'x');
    }
    log->WriteStatusEvent(3, 0, true, 0);
    EXPECT_FALSE(fs::exists(file("A_261212_02.TXT")));  // 1,399,999 bytes still take the line
    log->WriteStatusEvent(3, 0, true, 0);
    ASSERT_TRUE(fs::exists(file("A_261212_02.TXT")));  // now past 1,400,000
    EXPECT_EQ(linesOf(file("A_261212_02.TXT")).front(), kHeader);
    // After midnight: the new day's highest number.
    std::ofstream(file("A_261213_04.TXT")) << "old\r\n";
    std::ofstream(file("A_261213_1000.TXT")) << "not a number the series takes\r\n";
    clock.setNow(plat::fromLocalTime(at(13, 0, 0, 1)));
    log->WriteStatusEvent(3, 0, true, 0);
    // Continues the highest existing file of the new day, 04, instead of starting at 01 or going
    // on from yesterday's number. Had the name with 1000 counted, it would have been higher.
    EXPECT_EQ(log->CurrentFile(), file("A_261213_04.TXT"));
    // The old line and the new one; no header goes into an existing file.
    EXPECT_EQ(linesOf(file("A_261213_04.TXT")).size(), 2u);
    // A day without files starts at 01 with a header.
    clock.setNow(plat::fromLocalTime(at(14, 0, 0, 1)));
    log->WriteStatusEvent(3, 0, true, 0);
    EXPECT_EQ(linesOf(file("A_261214_01.TXT")).front(), kHeader);
}

// The two old files hold 1200 bytes against a limit of 1000. Deleting the older one is enough, so
// the other must stay.
TEST_F(AlarmLogTest, FolderLimitDeletesOldest) {
    auto log = make("[ALMLOG]\nALogDirSize=1000\n");
    fs::create_directories(dir + "AlarmLog");
    std::ofstream(file("A_261201_01.TXT")) << std::string(600, 'a');
    std::ofstream(file("A_261202_01.TXT")) << std::string(600, 'b');
    std::ofstream(file("notes.txt")) << std::string(5000, 'n');  // not the log's: never counts, never goes
    // The files were all created just now, so their write times are set by hand; names and times
    // agree on which is oldest. These times come from the file system's clock, not from the manual
    // one.
    fs::last_write_time(file("A_261201_01.TXT"), fs::file_time_type::clock::now() - std::chrono::hours(48));
    fs::last_write_time(file("A_261202_01.TXT"), fs::file_time_type::clock::now() - std::chrono::hours(24));
    log->WriteStatusEvent(3, 0, true, 0);
    EXPECT_FALSE(fs::exists(file("A_261201_01.TXT")));
    EXPECT_TRUE(fs::exists(file("A_261202_01.TXT")));
    EXPECT_TRUE(fs::exists(file("notes.txt")));
    // An undeletable oldest file is passed over; the line is still written.
    auto refusing = make("[ALMLOG]\nALogDirSize=1000\n");
    // Takes the place of the deletion. It refuses one name and really removes the others, relative
    // to the open folder, and returns whether the file is gone.
    refusing->setRemoveForTest([](int dirFd, const std::string& name) {
        return name != "A_261202_01.TXT" && ::unlinkat(dirFd, name.c_str(), 0) == 0;
    });
    std::ofstream(file("A_261203_01.TXT")) << std::string(600, 'c');
    fs::last_write_time(file("A_261203_01.TXT"), fs::file_time_type::clock::now() - std::chrono::hours(12));
    refusing->WriteStatusEvent(3, 0, true, 0);
    EXPECT_TRUE(fs::exists(file("A_261202_01.TXT")));
    // As the older file cannot go, the newer one is deleted to get below the limit.
    EXPECT_FALSE(fs::exists(file("A_261203_01.TXT")));
    EXPECT_GE(linesOf(file()).size(), 2u);
}

TEST_F(AlarmLogTest, UnmakeableFolderFallsBackToTheProgramFolder) {
    // A plain file with the folder's name makes creating the folder fail.
    std::ofstream(dir + "AlarmLog") << "a file where the folder belongs";
    auto log = make();
    log->WriteStatusEvent(3, 1, true, 0);
    EXPECT_EQ(log->CurrentFile(), dir + "A_261212_01.TXT");
    // Header and event line: the file in the program folder is started like any other.
    EXPECT_EQ(linesOf(dir + "A_261212_01.TXT").size(), 2u);
}

TEST_F(AlarmLogTest, UnwritableLineIsLostButHandedOver) {
    auto log = make();
    plat::ui::MessageTarget frame;
    std::atomic<int> pending{0};
    int asked = 0;
    frame.OnMessage(mf::WM_SHOW_ALARM_DISPLAY, [&](plat::ui::WPARAM, plat::ui::LPARAM) {
        ++asked;
        return plat::ui::LRESULT(0);
    });
    log->SetFrame(frame.GetSafeHwnd(), &pending);
    // A directory cannot be opened for writing even by root, whom file permissions would not stop.
    fs::create_directories(file());  // a folder where the file belongs
    log->WriteAlarmEvent(doc, 1, 3, true, 0.0f, 0);
    // The line never reached the disk, yet the frame is asked to show the alarm: the hand-over
    // does not depend on the write.
    EXPECT_EQ(asked, 1);
}

// Follows the hand-over through three states in turn: no window, window open, window closed again.
// The counters run on from one to the next.
TEST_F(AlarmLogTest, HandOverToFrameAndWindow) {
    auto log = make();
    plat::ui::MessageTarget frame, window;
    std::atomic<int> pending{0};
    int asked = 0, queued = 0;
    std::vector<std::string> sent;
    frame.OnMessage(mf::WM_SHOW_ALARM_DISPLAY, [&](plat::ui::WPARAM, plat::ui::LPARAM) {
        ++asked;
        // Tells the log that the request has been dealt with; until then it posts no second one.
        pending = 0;
        return plat::ui::LRESULT(0);
    });
    window.OnMessage(mf::WM_ALARM_LINE, [&](plat::ui::WPARAM w, plat::ui::LPARAM) {
        // The message carries a pointer to the log's string, so the text is copied inside the
        // handler and the pointer is not kept.
        sent.push_back(*reinterpret_cast<const std::string*>(w));
        return plat::ui::LRESULT(0);
    });
    window.OnMessage(mf::WM_ALARM_QUEUE, [&](plat::ui::WPARAM, plat::ui::LPARAM) {
        // The posted message is only a wake-up; the lines themselves are fetched from the log.
        queued += int(log->TakeQueuedLines().size());
        return plat::ui::LRESULT(0);
    });
    log->SetFrame(frame.GetSafeHwnd(), &pending);
    // No window: a raised alarm asks the frame at once; a cleared one does not.
    log->WriteAlarmEvent(doc, 1, 3, true, 0.0f, 0);
    // Counted without pumping messages, so the request was sent directly and not posted.
    EXPECT_EQ(asked, 1);
    log->WriteAlarmEvent(doc, 1, 3, false, 0.0f, 0);
    EXPECT_EQ(asked, 1);
    // A status event posts its request once while the frame has not handled it.
    log->WriteStatusEvent(3, 0, true, 0);
    log->WriteStatusEvent(3, 0, true, 0);
    // Two events, one request outstanding; pumping then raises asked by one, to 2.
    EXPECT_EQ(pending.load(), 1);
    plat::ui::PumpMessagesFor(0);
    EXPECT_EQ(asked, 2);
    // The window opens: alarm lines are sent, status lines queued and posted.
    log->OpenDisplay([&] { return window.GetSafeHwnd(); });
    log->WriteAlarmEvent(doc, 3, 0, true, 0.0f, 0);
    // An alarm line arrives without pumping, whereas the status line below needs it.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("Error Lower"), std::string::npos);
    log->WriteStatusEvent(3, 1, true, 0);
    plat::ui::PumpMessagesFor(0);
    EXPECT_EQ(queued, 1);
    // Still 2: while the window is open the frame is not asked.
    EXPECT_EQ(asked, 2);
    log->CloseDisplay();
    log->WriteGasAlarmEvent(doc, true, "GasPeakAlarm Air OK");
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(asked, 2);
}

// Two threads write status lines while the window opens: every line reaches
// the window once, either in the file it loads or afterwards in its queue.
// The window opens once the writers have written a line each, and each
// writes its second half only once the window has loaded the file, so there
// are lines on both sides of the opening however the threads are scheduled.
TEST_F(AlarmLogTest, ConcurrentWritersWhileTheListOpens) {
    // The limit is far above what the test writes, so no file is deleted for space.
    auto log = make("[ALMLOG]\nALogDirSize=100000000\n");
    plat::ui::MessageTarget window;
    std::vector<std::string> queued;
    window.OnMessage(mf::WM_ALARM_QUEUE, [&](plat::ui::WPARAM, plat::ui::LPARAM) {
        for (auto& l : log->TakeQueuedLines())
            queued.push_back(l);
        return plat::ui::LRESULT(0);
    });
    // The total must stay in one file. The lines average about 103 bytes with their ends, so
    // 10,000 of them take about 1.03 million, below the 1,400,000 at which a new file starts.
    constexpr int kPerThread = 5000;
    // Generous: on a busy machine a thread may wait long for its turn.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Returns whether the condition was met in the end, so a thread that never gets there makes
    // the test fail instead of hang.
    auto waitUntil = [&](const auto& done) {
        while (!done() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
        return done();
    };
    std::atomic<int> wroteOne{0};
    std::atomic<bool> opened{false};
    auto writer = [&](int sensor) {
        for (int i = 0; i < kPerThread; ++i) {
            if (i == kPerThread / 2)
                waitUntil([&] { return opened.load(); });
            // Events 10 to 13 must give a line at each raise, with no bit holding back repeats;
            // the line count below relies on it.
            log->WriteStatusEvent(sensor, 10 + (i % 4), true, 0);
            if (i == 0)
                ++wroteOne;
        }
    };
    std::thread a(writer, 5), b(writer, 6);
    const bool bothWrote = waitUntil([&] { return wroteOne.load() == 2; });
    std::size_t loaded = 0;
    log->OpenDisplay([&] {
        loaded = linesOf(file()).size();  // today's file, as the window loads it
        // Set before the handle is returned, so the writers go on while OpenDisplay is still at
        // work. A line written in that gap must not be lost between the file and the queue.
        opened = true;
        return window.GetSafeHwnd();
    });
    opened = true;  // also when the window was never made
    // Both threads are joined before the first ASSERT, because leaving the function with a
    // joinable std::thread would end the process.
    a.join();
    b.join();
    plat::ui::PumpMessagesFor(0);
    // Fetches what is left in case a line came without a message of its own.
    for (auto& l : log->TakeQueuedLines())
        queued.push_back(l);
    ASSERT_TRUE(bothWrote);
    const auto lines = linesOf(log->CurrentFile());
    ASSERT_EQ(lines.size(), std::size_t(2 * kPerThread + 1));
    // The eight lines that can occur, two sensors with four texts each. Two lines mixed by the
    // threads would match none of them.
    std::set<std::string> kinds;
    for (int s : {5, 6})
        for (const char* t : {"Calib Error", "Mass Calib Error", "Filament TotalUsageTime Error", "SEM TotalUsageTime Error"})
            kinds.insert("09:05:07  S" + std::to_string(s) + std::string(s == 5 ? "  " : "  ") + std::string(16, ' ') +
                         std::string(51, ' ') + t);
    for (std::size_t i = 1; i < lines.size(); ++i)
        ASSERT_TRUE(kinds.count(lines[i])) << "torn: " << lines[i];
    // The file's lines after the ones loaded are exactly the queued ones:
    // the header and a line of each writer before, a half of each after.
    ASSERT_GE(loaded, 3u);
    // At most the header and 2500 lines of each writer, 5001 in all, as both wait at their half
    // until the file has been loaded.
    ASSERT_LE(loaded, std::size_t(kPerThread + 1));
    const std::vector<std::string> after(lines.begin() + std::ptrdiff_t(loaded), lines.end());
    // Compares the order too, so the queue must give the lines in the sequence in which they
    // reached the file.
    EXPECT_EQ(queued, after);
}

}  // namespace
