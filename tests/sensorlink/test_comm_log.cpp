/*
 * Checks the communication log in two halves: the text of its lines, compared byte for byte at a
 * fixed time, and the handling of its files. The file tests write logs of a chosen size and age
 * into temporary folders, then let the roll pick the next path or the purge delete. Both depend on
 * the file name, which carries the log kind, the sensor, a yymmdd date and a running number. Tests
 * share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <utime.h>

#include "platform/core/text_file.h"
#include "sensorlink/comm_log.h"
#include "tests/sensorlink/link_test_support.h"
#include "tests/support/test_env.h"

using namespace sensorlink::commlog;
namespace fs = std::filesystem;

namespace {
// The default time gives the "09:05:12.034" prefix of the expected lines; 34 ms must be padded to
// three digits.
plat::LocalTime at(int y, int mo, int d, int h = 9, int mi = 5, int s = 12, int ms = 34) {
    plat::LocalTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    t.millisecond = ms;
    return t;
}

// The stream is a temporary that closes at the end of its statement, so no later flush can
// overwrite the time set below. An mtime of 0 keeps the current time.
void writeFile(const std::string& path, std::size_t bytes, std::time_t mtime = 0) {
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    if (mtime) {
        utimbuf tb{mtime, mtime};
        ::utime(path.c_str(), &tb);
    }
}
}  // namespace

TEST(CommLogLines, ByteExactForms) {
    const plat::LocalTime t = at(2024, 1, 2);
    // The sum digits are the byte sum in hex: 0x23 + 0x30 + 0x31 + 0x06 = 0x8A.
    const std::string ack = linktest::ack(1);  // "#01" ACK "008A" CR LF
    struct Case {
        Kind kind;
        std::string line;
        std::string expected;
    };
    // A failed check gives CSError, a passed one without an ACK gives !=[ACK], and an empty reply
    // gives NO-DATA whatever the flag. Comm replies end in two line feeds, Cmd replies in one.
    const Case cases[] = {
        {Kind::Comm, SendLine(Kind::Comm, "#01ST\r\n", true, t), "09:05:12.034 S:#01ST\r\n"},
        {Kind::Comm, SendLine(Kind::Comm, "#01ST\r\n", false, t), "09:05:12.034 S:fault(#01ST\r\n)"},
        {Kind::Cmd, SendLine(Kind::Cmd, "#01DP201\r\n", true, t), "09:05:12.034      S:#01DP201\r\n"},
        {Kind::Comm, ReplyLine(Kind::Comm, ack, true, 0, t), "09:05:12.034 R(0):#01[AK]008A[CR][LF]\n\n"},
        {Kind::Comm, ReplyLine(Kind::Comm, "#01\x06" "0000\r\n", false, 3, t),
         "09:05:12.034 R(3):CSError(#01[AK]0000[CR][LF])\n\n"},
        {Kind::Comm, ReplyLine(Kind::Comm, linktest::reply(1, "1234"), true, 1, t),
         "09:05:12.034 R(1):!=[ACK](#011234" + sensorlink::SumDigits("#011234") + "[CR][LF])\n\n"},
        {Kind::Comm, ReplyLine(Kind::Comm, "TIMEOUT:", false, 99, t), "09:05:12.034 R(99):CSError(TIMEOUT:)\n\n"},
        {Kind::Comm, ReplyLine(Kind::Comm, "", false, 2, t), "09:05:12.034 R(2):NO-DATA\n\n"},
        {Kind::Cmd, ReplyLine(Kind::Cmd, ack, true, 0, t), "09:05:12.034      R(0):#01[AK]008A[CR][LF]\n"},
        {Kind::Cmd, ReplyLine(Kind::Cmd, "", true, 0, t), "09:05:12.034      R(0):NO-DATA\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.line, c.expected);
}

TEST(CommLogLines, ControlBytesBecomeMarks) {
    // Only the first ACK or NAK gets a mark and later ones vanish, while each CR is marked. The
    // literals are split because a hex escape would swallow the "b" or "c" after it.
    EXPECT_EQ(MarkControlBytes("a\x06" "b\x06" "c"), "a[AK]bc");
    EXPECT_EQ(MarkControlBytes("\x15\x15x\r\n"), "[NK]x[CR][LF]");
    EXPECT_EQ(MarkControlBytes("\r\r"), "[CR][CR]");
}

TEST(CommLogFiles, LinesGoToTheFileInTextMode) {
    const std::string dir = testenv::makeTempDir("log");
    const std::string path = dir + "Q_S1_240102_01.TXT";
    ASSERT_TRUE(AppendText(path, SendLine(Kind::Comm, "#01ST\r\n", true, at(2024, 1, 2))));
    ASSERT_TRUE(AppendText(path, ReplyLine(Kind::Comm, linktest::ack(1), true, 0, at(2024, 1, 2))));
    const auto bytes = plat::readFileBytes(path);
    ASSERT_TRUE(bytes);
    // Text mode puts a CR before each LF, so the frame's own CR LF becomes CR CR LF.
    EXPECT_EQ(*bytes, "09:05:12.034 S:#01ST\r\r\n09:05:12.034 R(0):#01[AK]008A[CR][LF]\r\n\r\n");
    EXPECT_FALSE(AppendText(dir + "missing/Q_S1_240102_01.TXT", "x\n"));
}

TEST(CommLogFiles, SizeRollAt1400000Bytes) {
    const std::string dir = testenv::makeTempDir("roll");
    struct Case {
        std::size_t size;
        const char* expected;
    };
    // The limit itself already rolls. The second pass truncates and rewrites the same _01 file.
    for (const Case c : {Case{1399999, "_01.TXT"}, Case{1400000, "_02.TXT"}}) {
        std::string path = dir + "Q_S1_240102_01.TXT";
        writeFile(path, c.size);
        RollLogFile(path, Kind::Comm, at(2024, 1, 2));
        EXPECT_EQ(path, dir + "Q_S1_240102" + c.expected) << c.size;
    }
    // Two digits are only the minimum width: 99 is followed by 100.
    std::string big = dir + "Q_S1_240102_99.TXT";
    writeFile(big, 1400000);
    RollLogFile(big, Kind::Comm, at(2024, 1, 2));
    EXPECT_EQ(big, dir + "Q_S1_240102_100.TXT");
}

TEST(CommLogFiles, NewDayResumesTheHighestNumber) {
    const std::string dir = testenv::makeTempDir("day");
    std::string path = dir + "Q_S1_240102_04.TXT";
    RollLogFile(path, Kind::Comm, at(2024, 1, 3));
    EXPECT_EQ(path, dir + "Q_S1_240103_01.TXT");

    // The gap at 02 is not filled; the small 03 file is continued rather than 04 started.
    writeFile(dir + "Q_S1_240104_01.TXT", 10);
    writeFile(dir + "q_s1_240104_03.txt", 10);  // names compare without case
    writeFile(dir + "cmd_S1_240104_07.TXT", 10);  // the other log
    RollLogFile(path, Kind::Comm, at(2024, 1, 4));
    EXPECT_EQ(path, dir + "Q_S1_240104_03.TXT");

    // A name that cannot be split at an underscore stays as it is.
    std::string odd = dir + "nounderscore.TXT";
    RollLogFile(odd, Kind::Comm, at(2024, 1, 4));
    EXPECT_EQ(odd, dir + "nounderscore.TXT");
}

TEST(CommLogPurge, DeletesTheOldestLogOnlyAboveTheLimit) {
    const std::string dir = testenv::makeTempDir("purge");
    const std::time_t base = 1704164645;
    for (int i = 0; i < 5; ++i)
        writeFile(dir + "Q_S1_24010" + std::to_string(i + 1) + "_01.TXT", 1000, base + 3600 * i);
    EXPECT_EQ(PurgeLogFolder(dir, 100000), 0);
    // One call deletes one file here, even the last, when the folder holds exactly the 1000-byte
    // limit.
    for (int expectedLeft = 4; expectedLeft >= 0; --expectedLeft) {
        EXPECT_EQ(PurgeLogFolder(dir, 1000), 1);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), expectedLeft);
    }
    EXPECT_FALSE(fs::exists(dir + "Q_S1_240101_01.TXT"));
}

TEST(CommLogPurge, NeverTouchesForeignFilesOrLinks) {
    const std::string dir = testenv::makeTempDir("purgelink");
    const std::string outside = testenv::makeTempDir("outside");
    writeFile(outside + "Q_S1_200101_01.TXT", 5000, 1000000000);  // very old, elsewhere
    writeFile(dir + "Q_S1_240101_01.TXT", 1000, 1704164645);
    writeFile(dir + "notes.txt", 5000, 900000000);  // not a log: never deleted
    // The link has a valid log name, so only its file type can keep it from being counted or
    // deleted.
    fs::create_symlink(outside + "Q_S1_200101_01.TXT", dir + "Q_S1_190101_01.TXT");
    fs::create_directory_symlink(outside, dir + "sub");

    // A result of 1 also shows that the linked folder was not entered, since its 5000-byte log is
    // over the limit too.
    EXPECT_EQ(PurgeLogFolder(dir, 500), 1);
    EXPECT_FALSE(fs::exists(dir + "Q_S1_240101_01.TXT"));
    EXPECT_TRUE(fs::exists(dir + "notes.txt"));
    EXPECT_TRUE(fs::exists(outside + "Q_S1_200101_01.TXT"));
    EXPECT_TRUE(fs::is_symlink(dir + "Q_S1_190101_01.TXT"));

    // A log folder that is itself a link is refused.
    const std::string linkDir = testenv::makeTempDir("linkroot");
    fs::create_directory_symlink(outside, linkDir + "S1");
    // The trailing slash makes a plain lstat follow the link, so the refusal must hold for this
    // form of the path as well.
    EXPECT_EQ(PurgeLogFolder(linkDir + "S1/", 1), 0);
    EXPECT_TRUE(fs::exists(outside + "Q_S1_200101_01.TXT"));
}

TEST(CommLogPurge, SubfoldersCountOnTheirOwn) {
    const std::string dir = testenv::makeTempDir("purgesub");
    fs::create_directory(dir + "old");
    writeFile(dir + "Q_S1_240101_01.TXT", 600, 1704164645);
    writeFile(dir + "old/Q_S1_230101_01.TXT", 600, 1600000000);
    EXPECT_EQ(PurgeLogFolder(dir, 1000), 0);  // 600 + 600 but each folder below the limit
    // Each folder reaches the limit and loses one log; the result is the sum over both.
    EXPECT_EQ(PurgeLogFolder(dir, 600), 2);
}
