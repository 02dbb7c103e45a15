/*
 * Runs a table of settings texts through the log's constructor and checks the log switch, the
 * folder, the size limit and the warning box that come out of each. Every case writes its settings
 * file into its own new directory, so a folder left by one case cannot satisfy the next. A manual
 * clock fixes the date from which the file name is made.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "plant/plc_log.h"
#include "platform/core/clock.h"
#include "tests/support/test_env.h"

namespace {

struct Box {
    std::string text, caption;
};

}  // namespace

TEST(PlcLog, SettingsFolderAndFileName) {
    struct Case {
        const char* ini;
        bool logOn;
        bool folder;
        std::uint64_t limit;
        bool warned;
    };
    // 999 and -5 lie below the smallest accepted size and abc is no number: these three end at
    // 1000 with a box. 1000 itself is accepted without one.
    const Case cases[] = {
        {"", true, true, 12000000, false},                            // no [PLC] section
        {"[PLC]\nPlcFlag=0\nPLogDirSize=5\n", false, false, 0, false},  // off: no conversion, no box, no folder
        {"[PLC]\nPLogDirSize=999\n", true, true, 1000, true},
        {"[PLC]\nPLogDirSize=abc\n", true, true, 1000, true},
        {"[PLC]\nPLogDirSize=1000\n", true, true, 1000, false},
        {"[PLC]\nPLogDirSize=-5\n", true, true, 1000, true},
    };
    // 12 December 2026, local time
    plat::LocalTime when;
    when.year = 2026;
    when.month = 12;
    when.day = 12;
    when.hour = 12;
    plat::ManualClock clock(plat::fromLocalTime(when));
    plat::ScopedClock scoped(clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        std::string dir = testenv::makeTempDir("plclog");
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before the log reads it.
        std::ofstream(dir + "CorvaneRGA.INI") << c.ini;
        std::vector<Box> boxes;
        CPlcLog::Settings s{dir, dir + "CorvaneRGA.INI",
                            [&](const std::string& t, const std::string& cap) { boxes.push_back({t, cap}); }};
        CPlcLog log(2, s);
        EXPECT_EQ(log.LogOn(), c.logOn);
        EXPECT_EQ(std::filesystem::is_directory(dir + "PLCLOG"), c.folder);
        EXPECT_EQ(log.FolderLimit(), c.limit);
        // An ASSERT, because boxes[0] is read below.
        ASSERT_EQ(boxes.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(boxes[0].caption, "Size error");
            EXPECT_EQ(boxes[0].text,
                      "The maximum size of the folder for the PLC log is less than 1KByte. The size is changed to 1KByte.");
        }
        if (c.logOn) {
            EXPECT_EQ(log.FileName(), dir + "PLCLOG/P_261212_01.TXT");
            EXPECT_TRUE(std::filesystem::is_empty(dir + "PLCLOG"));   // the construction writes nothing
        }
    }
}
