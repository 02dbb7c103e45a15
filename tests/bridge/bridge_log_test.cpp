// The bridge log: line forms, day and size roll, the folder limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <utime.h>

#include "bridge/bridge_log.h"
#include "bridge/nerovex_app.h"
#include "platform/core/clock.h"
#include "platform/plcimage/kavlet.h"
#include "platform/ui/prompts.h"
#include "tests/support/test_env.h"

using namespace bridge;
namespace fs = std::filesystem;

namespace {
// Tests the bridge log in temporary folders under a manual clock, so that dates, times and sizes
// are exact. This helper plants files of a chosen size and modification time, replacing what was
// there, to stand for full, old or foreign files. A test then calls Init and writes lines, and
// looks at which file received the line and which files were deleted to keep the folder within its
// limit. The settings test instead starts the whole bridge application on a small INI file.
void writeFile(const std::string& path, std::size_t bytes, std::time_t mtime) {
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    utimbuf tb{mtime, mtime};
    ::utime(path.c_str(), &tb);
}

std::string readAll(const std::string& path) {
    // Binary mode keeps the CR LF line ends for the comparison. A file that is not there reads as
    // empty text.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A local time as the manual clock's seconds.
std::int64_t localSeconds(int y, int mo, int d, int h, int mi, int s) {
    // Built from local time, because the log's file names and line times are local too. The
    // expected texts then hold in whatever time zone the test runs.
    plat::LocalTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    return plat::fromLocalTime(t);
}
}  // namespace

TEST(BridgeLogTest, LineForms) {
    struct Row {
        // Sensor 0 leaves out the sensor word but keeps its space, hence the two blanks after the
        // time. An empty item adds nothing.
        int sensor;
        const char* item;
        const char* message;
        const char* line;
    } rows[] = {{0, "", "Read INI file.", "01:02:03  Read INI file.\r\n"},
                {3, "Bit", "Not Write Data(CCLinkIE)", "01:02:03 Sensor3 Bit Not Write Data(CCLinkIE)\r\n"},
                {8, "", "Error (CCLinkIE)", "01:02:03 Sensor8 Error (CCLinkIE)\r\n"},
                {0, "Word", "x", "01:02:03  Word x\r\n"}};
    for (const auto& r : rows)
        EXPECT_EQ(FormatLogLine(1, 2, 3, r.sensor, r.item, r.message), r.line);
}

TEST(BridgeLogTest, Names) {
    // Letter case is free and the running number may have more than two digits. One digit is too
    // few, and the date needs exactly six.
    for (const char* good : {"C_240102_01.TXT", "c_240102_123.txt", "C_991231_99.Txt"})
        EXPECT_TRUE(IsBridgeLogName(good)) << good;
    for (const char* bad : {"C_240102_1.TXT", "C_24010_01.TXT", "C_240102_01.TXT.bak", "Q_240102_01.TXT",
                            "C_2401a2_01.TXT", "C_240102_0x.TXT", "notes.txt"})
        EXPECT_FALSE(IsBridgeLogName(bad)) << bad;
}

TEST(BridgeLogTest, RestartGoesPastTheDaysFullFiles) {
    plat::ManualClock clock(localSeconds(2024, 1, 2, 10, 0, 0));
    plat::ScopedClock scoped(clock);
    const std::string dir = testenv::makeTempDir("restart");
    const std::string folder = dir + "CCLinkIELog/";
    fs::create_directories(folder);
    writeFile(folder + "C_240102_01.TXT", 1400000, clock.now());
    writeFile(folder + "C_240102_02.TXT", 1400000, clock.now());
    writeFile(folder + "C_240102_03.TXT", 10, clock.now());
    BridgeLog log;
    log.Init(dir, 1, 12000000);
    // Init alone does not look for the day's files: the path is still number 01. The first line
    // moves it past the two full files to 03, which has room and is appended to.
    EXPECT_EQ(log.currentPath(), folder + "C_240102_01.TXT");
    log.WriteLogLine(0, "", "Read INI file.");
    EXPECT_EQ(log.currentPath(), folder + "C_240102_03.TXT");
    EXPECT_EQ(readAll(folder + "C_240102_03.TXT"), std::string(10, 'x') + "10:00:00  Read INI file.\r\n");
}

TEST(BridgeLogTest, MidnightSwitchesAtTheNextLine) {
    plat::ManualClock clock(localSeconds(2024, 1, 2, 23, 59, 59));
    plat::ScopedClock scoped(clock);
    const std::string dir = testenv::makeTempDir("midnight");
    BridgeLog log;
    log.Init(dir, 1, 12000000);
    log.WriteLogLine(1, "", "a");
    // The clock advances in milliseconds, though now() is in seconds. This one second crosses
    // midnight, and the file changes only when the next line is written.
    clock.advance(1000);
    log.WriteLogLine(1, "", "b");
    EXPECT_EQ(readAll(dir + "CCLinkIELog/C_240102_01.TXT"), "23:59:59 Sensor1 a\r\n");
    EXPECT_EQ(readAll(dir + "CCLinkIELog/C_240103_01.TXT"), "00:00:00 Sensor1 b\r\n");
    // A new day continues at that day's highest number, even a full one.
    writeFile(dir + "CCLinkIELog/C_240104_04.TXT", 1400000, clock.now());
    clock.advance(24 * 3600 * 1000);
    log.WriteLogLine(0, "", "c");
    EXPECT_EQ(log.currentPath(), dir + "CCLinkIELog/C_240104_04.TXT");
    log.WriteLogLine(0, "", "d");  // and the next line rolls over
    EXPECT_EQ(log.currentPath(), dir + "CCLinkIELog/C_240104_05.TXT");
}

TEST(BridgeLogTest, SmallLimitDeletesTheOldestBeforeEveryLine) {
    plat::ManualClock clock(localSeconds(2024, 1, 2, 10, 0, 0));
    plat::ScopedClock scoped(clock);
    const std::string dir = testenv::makeTempDir("limit");
    const std::string folder = dir + "CCLinkIELog/";
    fs::create_directories(folder);
    writeFile(folder + "C_231230_01.TXT", 600, clock.now() - 3 * 86400);
    writeFile(folder + "C_231231_01.TXT", 600, clock.now() - 2 * 86400);
    BridgeLog log;
    // The two planted files make 1200 bytes against a limit of 1000. Deleting the older one leaves
    // 600, so the other stays.
    log.Init(dir, 1, 1000);
    log.WriteLogLine(0, "", "one");
    EXPECT_FALSE(fs::exists(folder + "C_231230_01.TXT"));
    EXPECT_TRUE(fs::exists(folder + "C_231231_01.TXT"));  // 600 left: under the limit
    // Replaces the line just written, for a total of 600 + 1000 = 1600. Deleting the December file
    // leaves exactly 1000, which is not over the limit, so the current file survives this line.
    // The 15 bytes of the next line then push it over.
    writeFile(folder + "C_240102_01.TXT", 1000, clock.now() - 86400);  // the current file, older now
    log.WriteLogLine(0, "", "two");
    EXPECT_FALSE(fs::exists(folder + "C_231231_01.TXT"));
    EXPECT_EQ(readAll(folder + "C_240102_01.TXT"), std::string(1000, 'x') + "10:00:00  two\r\n");
    log.WriteLogLine(0, "", "three");
    // The current file was the oldest: deleted, and the line starts it anew.
    EXPECT_EQ(readAll(folder + "C_240102_01.TXT"), "10:00:00  three\r\n");
}

TEST(BridgeLogTest, LinksAndUndeletableFilesInTheFolder) {
    plat::ManualClock clock(localSeconds(2024, 1, 2, 10, 0, 0));
    plat::ScopedClock scoped(clock);
    const std::string dir = testenv::makeTempDir("links");
    const std::string outside = testenv::makeTempDir("outside");
    const std::string folder = dir + "CCLinkIELog/";
    fs::create_directories(folder + "old/deeper");
    // Reachable from the log folder through both links below. It must survive, since a purge that
    // followed either link would delete files outside the folder.
    writeFile(outside + "C_200101_01.TXT", 5000, 1000000000);
    fs::create_symlink(outside + "C_200101_01.TXT", folder + "C_190101_01.TXT");
    fs::create_directory_symlink(outside, folder + "linked");
    writeFile(folder + "C_210101_01.TXT", 900, clock.now() - 500 * 86400);  // held by another program
    writeFile(folder + "C_220101_01.TXT", 900, clock.now() - 400 * 86400);
    writeFile(folder + "old/deeper/C_200101_01.TXT", 5000, 1000000000);  // two levels down: never reached
    // Older than all the others here and large, but its name is not a log name, so the purge must
    // not pick it.
    writeFile(folder + "notes.txt", 5000, 900000000);

    BridgeLog log;
    log.Init(dir, 1, 1000);
    // Stands in for the real delete and reports failure for one file, as if it were in use. The
    // others are removed by name relative to the open folder. The purge has to go on to the next
    // oldest file instead of giving up or trying the same one again.
    log.setRemoveForTest([](int fd, const std::string& name) {
        return name != "C_210101_01.TXT" && ::unlinkat(fd, name.c_str(), 0) == 0;
    });
    log.WriteLogLine(0, "", "line");
    EXPECT_TRUE(fs::exists(folder + "C_210101_01.TXT"));   // passed over
    EXPECT_FALSE(fs::exists(folder + "C_220101_01.TXT"));  // the next oldest went instead
    EXPECT_TRUE(fs::is_symlink(folder + "C_190101_01.TXT"));
    EXPECT_TRUE(fs::exists(outside + "C_200101_01.TXT"));
    EXPECT_TRUE(fs::exists(folder + "old/deeper/C_200101_01.TXT"));
    EXPECT_TRUE(fs::exists(folder + "notes.txt"));
    EXPECT_EQ(readAll(folder + "C_240102_01.TXT"), "10:00:00  line\r\n");  // the line is still written

    // A link planted as the current file is not written through.
    fs::remove(folder + "C_240102_01.TXT");
    fs::create_symlink(outside + "C_200101_01.TXT", folder + "C_240102_01.TXT");
    log.WriteLogLine(0, "", "lost");
    // The size is unchanged, so the line did not reach the link's target.
    EXPECT_EQ(fs::file_size(outside + "C_200101_01.TXT"), 5000u);
}

TEST(BridgeLogTest, FlagAndSizeSettingsAtStart) {
    plcimage::TableBinder binder;
    // With the table failing to load and a board that answers 1 to each call, Start needs neither
    // a PLC nor hardware, and the settings can be tested alone.
    binder.loadFails = true;
    class NoBoard : public ICcLinkBoard {
        int Open(std::uint32_t, int, std::int32_t*) override { return 1; }
        int Reset(std::int32_t) override { return 1; }
        int WriteDevice(std::int32_t, int, int, int, int, std::int32_t*, const void*) override { return 1; }
        int ReadLeds(std::int32_t, std::uint16_t*) override { return 1; }
        int Close(std::int32_t) override { return 1; }
    } board;
    {
        const std::string dir = testenv::makeTempDir("flag0");
        std::ofstream(dir + "CCLINK_PARAM.INI") << "[Setting Parameter]\nLogFlag=0\n";
        plat::ui::ScriptedBackend prompts;
        plat::ui::SetPromptBackend(&prompts);
        NerovexApp app(board, binder, dir);
        app.Start();
        // With LogFlag=0 not even the folder is made.
        EXPECT_FALSE(fs::exists(dir + "CCLinkIELog"));
        plat::ui::SetPromptBackend(nullptr);
    }
    {
        const std::string dir = testenv::makeTempDir("size500");
        std::ofstream(dir + "CCLINK_PARAM.INI") << "[Setting Parameter]\nLogDirSize=500\n";
        plat::ui::ScriptedBackend prompts;
        plat::ui::SetPromptBackend(&prompts);
        NerovexApp app(board, binder, dir);
        app.Start();
        // 500 is below the smallest limit and is raised to 1000 bytes. The box tells the user so
        // in Japanese, and must appear just once.
        EXPECT_EQ(app.log().dirSize(), 1000u);
        const auto recs = prompts.Records();
        ASSERT_GE(recs.size(), 1u);
        EXPECT_EQ(recs[0].caption, "サイズエラー");
        EXPECT_EQ(recs[0].text, "アラームログファイル保存フォルダの最大サイズが1KByte未満です。1KByteに変更します。");
        EXPECT_EQ(std::count_if(recs.begin(), recs.end(), [](const auto& r) { return r.caption == "サイズエラー"; }), 1);
        plat::ui::SetPromptBackend(nullptr);
    }
}

TEST(BridgeLogTest, OwnLinesCountTowardsTheLimitBetweenFullLooks) {
    plat::ManualClock clock(localSeconds(2024, 1, 2, 10, 0, 0));
    plat::ScopedClock scoped(clock);
    const std::string dir = testenv::makeTempDir("ownlines");
    const std::string folder = dir + "CCLinkIELog/";
    fs::create_directories(folder);
    writeFile(folder + "C_231230_01.TXT", 900, clock.now() - 3 * 86400);
    BridgeLog log;
    log.Init(dir, 1, 1000);
    int lines = 0;
    // The bound of 20 ends the loop if the old file is never deleted. After six lines the total is
    // 900 + 96 = 996, still within the limit, so the seventh line deletes nothing.
    while (fs::exists(folder + "C_231230_01.TXT") && lines < 20) {
        log.WriteLogLine(0, "", "line");  // 16 bytes each
        ++lines;
    }
    // 900 + 7 x 16 = 1012: the eighth line's purge deletes the old file.
    EXPECT_EQ(lines, 8);
    // A file dropped into the folder is seen at the next line.
    writeFile(folder + "C_231231_01.TXT", 2000, clock.now() - 2 * 86400);
    // The log's own eight lines are only 128 bytes, so it is the dropped file's 2000 that break
    // the limit. Counting just its own lines, the log would miss it.
    log.WriteLogLine(0, "", "line");
    EXPECT_FALSE(fs::exists(folder + "C_231231_01.TXT"));
}
