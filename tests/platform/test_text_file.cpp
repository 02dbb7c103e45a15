/*
 * Checks line-based text files, whole-file reading and replacing, and file lookup that ignores
 * case. TextFile translates line ends, while writeFileAtomic and readFileBytes pass bytes through
 * unchanged; the tests therefore use these two to prepare input and to inspect what was stored.
 * Each test works in a temp folder of its own.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/text_file.h"
#include "tests/support/test_env.h"

using namespace plat;

TEST(TextFile, WritesWindowsLineEnds) {
    std::string dir = testenv::makeTempDir("txt");
    // Each line feed gains a carriage return whatever stands before it, and a lone carriage return
    // passes unchanged.
    struct Case { const char* written; const char* stored; } cases[] = {
        {"a\n", "a\r\n"},
        {"a\r\n", "a\r\r\n"},  // what a text-mode stream makes of an explicit CR LF
        {"no end", "no end"},
        {"\n\n", "\r\n\r\n"},
        {"x\ry", "x\ry"},
    };
    for (const auto& c : cases) {
        TextFile f;
        ASSERT_TRUE(f.open(dir + "out.txt", TextFile::Write));
        EXPECT_TRUE(f.write(c.written));
        // Closed before the file is read back, so that no text is still waiting in a buffer;
        // failed() must still answer afterwards.
        f.close();
        EXPECT_FALSE(f.failed());
        EXPECT_EQ(*readFileBytes(dir + "out.txt"), c.stored) << c.written;
    }
    TextFile app;
    ASSERT_TRUE(app.open(dir + "out.txt", TextFile::Append));
    EXPECT_TRUE(app.writeLine("line"));
    EXPECT_TRUE(app.flush());
    // The last case left the 3 bytes "x\ry"; "line" with its CR LF adds 6.
    EXPECT_EQ(app.size(), 9);
    app.close();
    EXPECT_EQ(*readFileBytes(dir + "out.txt"), "x\ryline\r\n");
}

TEST(TextFile, ReadsCrLfAndLfLines) {
    // A line feed ends a line and takes at most one carriage return with it, so "a\r\r\n" keeps
    // one. A final line feed does not start another, empty line.
    struct Case { std::string bytes; std::vector<std::string> lines; } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\r\n", {"a\r"}},
        {"\r\n\r\n", {"", ""}},
        {"", {}},
        {"mixed\nends\r\nhere", {"mixed", "ends", "here"}},
    };
    std::string dir = testenv::makeTempDir("txt");
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFileAtomic(dir + "in.txt", c.bytes));
        EXPECT_EQ(*readLines(dir + "in.txt"), c.lines);
        EXPECT_EQ(splitLines(c.bytes), c.lines);
        TextFile f;
        ASSERT_TRUE(f.open(dir + "in.txt", TextFile::Read));
        std::vector<std::string> got;
        // An empty line is still a value, so only the end of the file stops the loop.
        while (auto line = f.readLine())
            got.push_back(*line);
        EXPECT_EQ(got, c.lines);
    }
    EXPECT_FALSE(readLines(dir + "missing.txt"));
    // A file that was never opened refuses reads and writes.
    TextFile closed;
    EXPECT_FALSE(closed.readLine());
    EXPECT_FALSE(closed.write("x"));
}

TEST(TextFile, ReadsWholeFilesOfAnySize) {
    std::string dir = testenv::makeTempDir("txt");
    // Empty, tiny and large files, with sizes at and next to powers of two, where reading in
    // blocks could lose or add bytes.
    struct Case { std::size_t size; } cases[] = {{0}, {1}, {15}, {4095}, {4096}, {65536}, {65537}, {300000}};
    for (const Case& c : cases) {
        std::string bytes(c.size, '\0');
        // The pattern repeats every 23 bytes, which divides no power of two, so a block read twice
        // or out of place would show.
        for (std::size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
        ASSERT_TRUE(writeFileAtomic(dir + "f", bytes));
        const auto read = readFileBytes(dir + "f");
        ASSERT_TRUE(read.has_value()) << c.size;
        EXPECT_EQ(*read, bytes) << c.size;
    }
    // Files whose size the system does not tell are read to their end.
    const auto status = readFileBytes("/proc/self/status");
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(status->find("Name:"), std::string::npos);
    EXPECT_FALSE(readFileBytes(dir + "missing").has_value());
    EXPECT_FALSE(readFileBytes(dir).has_value()) << "a folder is not a file";
}

TEST(TextFile, AtomicReplace) {
    std::string dir = testenv::makeTempDir("txt");
    ASSERT_TRUE(writeFileAtomic(dir + "f", "one"));
    ASSERT_TRUE(writeFileAtomic(dir + "f", "two"));
    EXPECT_EQ(*readFileBytes(dir + "f"), "two");
    // A missing parent folder is an error and is not created.
    EXPECT_FALSE(writeFileAtomic(dir + "missing/f", "x"));
    EXPECT_FALSE(writeFileAtomic(dir, "x")) << "a folder is never replaced";
}

TEST(TextFile, FindsNamesIgnoringCase) {
    std::string dir = testenv::makeTempDir("txt");
    ASSERT_TRUE(writeFileAtomic(dir + "SEMADJ3.TXT", "x"));
    ASSERT_TRUE(writeFileAtomic(dir + "report.txt", "x"));
    std::filesystem::create_directories(dir + "Sub");
    ASSERT_TRUE(writeFileAtomic(dir + "Sub/Inner.INI", "x"));
    // Every part of the path is matched without regard to case, and the result has the spelling on
    // disk. A name with ".." finds nothing, even when it leads back to an existing file, as in the
    // last row.
    struct Case { const char* name; const char* found; } cases[] = {
        {"SemAdj3.txt", "SEMADJ3.TXT"},
        {"SEMADJ3.TXT", "SEMADJ3.TXT"},
        {"REPORT.TXT", "report.txt"},
        {"sub/inner.ini", "Sub/Inner.INI"},
        {"SemAdj4.txt", nullptr},
        {"", nullptr},
        {"../outside.txt", nullptr},
        {"sub/../SEMADJ3.TXT", nullptr},
    };
    for (const auto& c : cases) {
        auto got = findFileNoCase(dir, c.name);
        if (c.found)
            EXPECT_EQ(got, dir + c.found) << c.name;
        else
            EXPECT_FALSE(got) << c.name;
    }
    // Two spellings present: the exact one wins, otherwise a stable choice.
    ASSERT_TRUE(writeFileAtomic(dir + "SemAdj3.txt", "y"));
    EXPECT_EQ(findFileNoCase(dir, "SemAdj3.txt"), dir + "SemAdj3.txt");
    // Neither spelling matches exactly; the expected one also comes first in byte order.
    EXPECT_EQ(findFileNoCase(dir, "semadj3.txt"), dir + "SEMADJ3.TXT");
    // The folder may come without its final slash.
    EXPECT_EQ(findFileNoCase(dir.substr(0, dir.size() - 1), "REPORT.txt"), dir + "report.txt");
}
