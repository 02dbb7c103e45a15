/*
 * Checks how numbered daily log files are named, when a line moves on to another file, and which
 * old files a purge removes. Files with chosen sizes and modification times are created first,
 * because rolling depends on size and purging on age. The purge tests supply a rule that selects
 * names, limits the folder depth and may replace the deletion itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utime.h>

#include "platform/core/log_roll.h"
#include "tests/support/test_env.h"

using namespace plat::logroll;
namespace fs = std::filesystem;

namespace {
void writeFile(const std::string& path, std::size_t bytes, std::time_t mtime) {
    // The temporary stream closes at the end of this statement, before the time is set; a later
    // write would replace the chosen time.
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    utimbuf tb{mtime, mtime};
    ::utime(path.c_str(), &tb);
}

bool anyTxt(std::string_view n) { return EndsWithNoCase(n, ".TXT"); }

plat::LocalTime day(int y, int m, int d) {
    plat::LocalTime t;
    t.year = y;
    t.month = m;
    t.day = d;
    return t;
}
}  // namespace

TEST(LogRollNames, SequenceAndDay) {
    // A sequence number needs digits alone between the last underscore and .TXT in either case;
    // anything else gives -1.
    struct Row {
        const char* name;
        long seq;
    } rows[] = {{"C_240102_01.TXT", 1}, {"c_240102_123.txt", 123}, {"C_240102_.TXT", -1},
                {"C_240102_1a.TXT", -1}, {"C_240102_01.LOG", -1}, {"nounderscore.TXT", -1}};
    for (const auto& r : rows)
        EXPECT_EQ(SequenceOf(r.name), r.seq) << r.name;
    EXPECT_EQ(WithSequence("/x/C_240102_09.TXT", 10), "/x/C_240102_10.TXT");
    EXPECT_EQ(Yymmdd(day(2031, 12, 5)), "311205");
}

TEST(LogRollNames, UntilRoomPassesEveryFullFileOfTheDay) {
    const std::string dir = testenv::makeTempDir("untilroom");
    writeFile(dir + "C_240102_01.TXT", 100, 1704164645);
    writeFile(dir + "C_240102_02.TXT", 100, 1704164645);
    writeFile(dir + "C_240102_03.TXT", 99, 1704164645);
    std::string p = dir + "C_240102_01.TXT";
    // Files 01 and 02 hold exactly 100 bytes and count as full, while 03 has one byte left.
    RollForLine(p, "C_", day(2024, 1, 2), 100, SizeRoll::UntilRoom);
    EXPECT_EQ(p, dir + "C_240102_03.TXT");
    p = dir + "C_240102_01.TXT";
    // This mode takes a single step, so it stops at 02 although that file is full as well.
    RollForLine(p, "C_", day(2024, 1, 2), 100, SizeRoll::Once);
    EXPECT_EQ(p, dir + "C_240102_02.TXT");
    // Another day resumes at that day's highest number, full or not.
    p = dir + "C_240101_05.TXT";
    RollForLine(p, "C_", day(2024, 1, 2), 100, SizeRoll::UntilRoom);
    EXPECT_EQ(p, dir + "C_240102_03.TXT");
}

TEST(LogRollPurge, AnUndeletableOldestIsPassedOver) {
    const std::string dir = testenv::makeTempDir("passover");
    writeFile(dir + "a_01.TXT", 600, 1600000000);  // oldest, held by someone
    writeFile(dir + "b_01.TXT", 600, 1700000000);
    writeFile(dir + "c_01.TXT", 600, 1704164645);
    std::vector<std::string> tried;
    // The deletion function records each attempt, refuses a_01.TXT and unlinks others relative to
    // the open folder.
    PurgeRule rule{anyTxt, -1, true, [&](int fd, const std::string& name) {
                       tried.push_back(name);
                       return name != "a_01.TXT" && ::unlinkat(fd, name.c_str(), 0) == 0;
                   }};
    // The call ends after one deletion: c_01.TXT is not tried, although 1200 bytes remain.
    EXPECT_EQ(PurgeOldest(dir, 1000, rule), 1);
    EXPECT_EQ(tried, (std::vector<std::string>{"a_01.TXT", "b_01.TXT"}));
    EXPECT_TRUE(fs::exists(dir + "a_01.TXT"));
    EXPECT_FALSE(fs::exists(dir + "b_01.TXT"));

    // Without passing over, the held file blocks the purge.
    rule.passOverUndeletable = false;
    tried.clear();
    EXPECT_EQ(PurgeOldest(dir, 1000, rule), 0);
    EXPECT_EQ(tried, (std::vector<std::string>{"a_01.TXT"}));
}

TEST(LogRollPurge, DepthLimitsTheSubfoldersReached) {
    const std::string dir = testenv::makeTempDir("depth");
    fs::create_directories(dir + "one/two");
    fs::create_directories(dir + ".hidden");
    writeFile(dir + "one/x_01.TXT", 600, 1600000000);
    writeFile(dir + "one/two/y_01.TXT", 600, 1600000000);
    writeFile(dir + ".hidden/z_01.TXT", 600, 1600000000);
    // A depth of 1 reaches one but not one/two. The hidden folder is skipped although it is no
    // deeper. With no deletion function given, the purge removes files itself.
    const PurgeRule rule{anyTxt, 1, true, {}};
    EXPECT_EQ(PurgeOldest(dir, 1, rule), 1);
    EXPECT_FALSE(fs::exists(dir + "one/x_01.TXT"));
    EXPECT_TRUE(fs::exists(dir + "one/two/y_01.TXT"));
    EXPECT_TRUE(fs::exists(dir + ".hidden/z_01.TXT"));
}
