/*
 * Checks the path helpers and the conversion between UTF-8 and the legacy CP932 bytes. The path
 * tests work on real temp folders, whose paths end in a slash, while the encoding tests run tables
 * of byte strings. The program name and CORVANE_HOME are shared by the whole process, so the first
 * test puts both back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/encoding.h"
#include "platform/core/paths.h"
#include "platform/core/text_file.h"
#include "tests/support/test_env.h"

using namespace plat;

TEST(Paths, ProgramDirAndFiles) {
    const char* old = std::getenv("CORVANE_HOME");
    // Copied at once, since setenv and unsetenv may invalidate the pointer from getenv; later, old
    // only tells whether the variable was set.
    std::string saved = old ? old : "";
    std::string dir = testenv::makeTempDir("home");
    // Without its final slash, so that the next check shows programDir adding one.
    std::string noSlash = dir.substr(0, dir.size() - 1);
    setenv("CORVANE_HOME", noSlash.c_str(), 1);
    EXPECT_EQ(programDir(), dir);
    EXPECT_EQ(programName(), "CorvaneRGA");
    EXPECT_EQ(programFile("INI"), dir + "CorvaneRGA.INI");
    EXPECT_EQ(programFile("RCP"), dir + "CorvaneRGA.RCP");
    setProgramName("Bitwatch");
    EXPECT_EQ(programFile("INI"), dir + "Bitwatch.INI");
    setProgramName("CorvaneRGA");
    // With the variable unset, programDir must still name an existing folder.
    unsetenv("CORVANE_HOME");
    std::string exeDir = programDir();
    EXPECT_EQ(exeDir.back(), '/');
    EXPECT_TRUE(isDirectory(exeDir));
    if (old)
        setenv("CORVANE_HOME", saved.c_str(), 1);
}

TEST(Paths, SeparatorsAndJoining) {
    EXPECT_EQ(toNativePath("COMMLOG\\"), "COMMLOG/");
    EXPECT_EQ(toNativePath("Pexo\\exe\\Pexor.exe"), "Pexo/exe/Pexor.exe");
    EXPECT_EQ(toNativePath("plain"), "plain");
    // Slashes at the joint collapse into one: "/a//" and "/b" give "/a/b". An empty folder adds no
    // slash, which would turn a relative name into an absolute one.
    struct Case { const char* folder; const char* name; const char* want; } cases[] = {
        {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a//", "/b", "/a/b"},
        {"", "b", "b"}, {"/", "b", "/b"}, {"a", "", "a/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(joinPath(c.folder, c.name), c.want) << c.folder << " + " << c.name;
}

TEST(Paths, FoldersAndFreeSpace) {
    std::string dir = testenv::makeTempDir("p");
    EXPECT_TRUE(makeDirs(dir + "x/y/z"));
    EXPECT_TRUE(isDirectory(dir + "x/y/z"));
    EXPECT_TRUE(makeDirs(dir + "x/y/z")) << "existing folder is fine";
    ASSERT_TRUE(writeFileAtomic(dir + "file", "1"));
    EXPECT_TRUE(fileExists(dir + "file"));
    EXPECT_FALSE(isDirectory(dir + "file"));
    // A regular file in the middle of the path cannot become a folder.
    EXPECT_FALSE(makeDirs(dir + "file/sub"));
    EXPECT_FALSE(makeDirs(""));
    EXPECT_TRUE(isWritableDir(dir));
    EXPECT_FALSE(isWritableDir(dir + "file"));
    EXPECT_FALSE(isWritableDir(dir + "missing"));
    auto space = freeSpace(dir);
    ASSERT_TRUE(space);
    EXPECT_GT(*space, 0u);
    EXPECT_FALSE(freeSpace(dir + "missing"));
}

TEST(Encoding, Utf8Validation) {
    // A bare C3 lacks its continuation byte, 82 A0 starts with one, and E0 80 80 spells U+0000 in
    // three bytes.
    struct Case { std::string bytes; bool valid; } cases[] = {
        {"plain", true}, {"\xC3\xA9", true}, {"\xE2\x82\xAC", true}, {"\xF0\x9F\x98\x80", true},
        {"\xC3", false}, {"\xC0\xAF", false} /* overlong */, {"\xED\xA0\x80", false} /* surrogate */,
        {"\xF4\x90\x80\x80", false} /* past U+10FFFF */, {"\x82\xA0", false}, {"", true},
        {"\xE0\x80\x80", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
}

TEST(Encoding, LegacyBytesBecomeUtf8) {
    // Valid UTF-8 wins over CP932. In 83 5C the second byte belongs to the character and must not
    // come out as a backslash.
    struct Case { std::string in, out; } cases[] = {
        {"ascii", "ascii"},
        {"\xE3\x81\x82", "\xE3\x81\x82"},                   // already UTF-8: unchanged
        {"\x82\xA0", "\xE3\x81\x82"},                       // hiragana A in CP932
        {"\x83\x5C", "\xE3\x82\xBD"},                       // katakana SO (second byte '\')
        {"\xB1", "\xEF\xBD\xB1"},                           // half-width katakana A
        {"\x87\x40", "\xE2\x91\xA0"},                       // circled 1, a CP932 extension
        {"ab\x82", "ab?"},                                  // cut-off lead byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(toDisplayUtf8(c.in), c.out);
    EXPECT_EQ(toLegacyBytes("\xE3\x81\x82x"), "\x82\xA0x");
    EXPECT_EQ(toLegacyBytes("a\xF0\x9F\x98\x80z"), "a?z") << "no CP932 form: one '?' per character";
}

TEST(Encoding, CharacterPrefixEndsOnACharacterOfTheTextsOwnEncoding) {
    // The limit n counts bytes, and the result is the longest whole-character prefix within it. In
    // the third row the second hiragana takes bytes 4 to 6, so a limit of 5 falls back to 4.
    struct Case { std::string bytes; std::size_t n, prefix; } cases[] = {
        {"abcdef", 4, 4},
        {"abc", 8, 3},
        {"a\xE3\x81\x82\xE3\x81\x82", 5, 4},            // UTF-8: not inside the second character
        {"\x82\xA0\x82\xA0\x82\xA0", 5, 4},              // legacy: trail bytes look like UTF-8 continuations
        {"a\x82\xA0\x82\xA0", 4, 3},                     // legacy, odd start
        {"\xB1\xB2\x82\xA0", 3, 2},                      // half-width katakana are one byte each
        {"\x83\x5C\x83\x5C", 3, 2},                      // a trail byte in the ASCII range
    };
    for (const auto& c : cases)
        EXPECT_EQ(characterPrefix(c.bytes, c.n), c.prefix) << c.n;
}
