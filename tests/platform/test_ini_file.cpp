/*
 * Checks INI handling at two levels: a document in memory that is parsed, queried, edited and
 * turned back into text, and profile functions that take a file path on each call. Names match
 * without regard to the case of A to Z, and the first of several equal sections or keys wins.
 * Edits must leave every unrelated line as it was, so many checks compare the full text or parse
 * it again. The file tests work in temporary folders and cover missing, unreadable and
 * concurrently used files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <unistd.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <atomic>
#include <thread>

#include "platform/core/ini_file.h"
#include "platform/core/text_file.h"
#include "tests/support/test_env.h"

using namespace plat;

namespace {

// Shared by the lookup, integer and section tests. The order of lines matters: count=99 repeats
// Count, and [general] repeats [General], each in another case, to show that the earlier one wins.
// New lines must not disturb that, nor the place of Name as the second line of its section.
const char* kSample =
    "; settings of the test tool\r\n"
    "[General]\r\n"
    "Count=12\r\n"
    "  Name  =  \"  quoted value  \"  \r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    "NoEquals line\r\n"
    "count=99\r\n"
    "Plus=+7\r\n"
    "Neg=-5\r\n"
    "Lead= 3\r\n"
    "Junk=12abc\r\n"
    "Word=abc\r\n"
    "Big=99999999999\r\n"
    "Small=-99999999999\r\n"
    "\r\n"
    "[ Spaced Name ]\r\n"
    "Key = value with spaces   \r\n"
    "\r\n"
    "[general]\r\n"
    "Count=1\r\n"
    "Late=only in the second\r\n";

}  // namespace

TEST(LeadingInt, ReadsTheLeadingSignedDecimal) {
    // Leading blanks and tabs are skipped, one sign is accepted, and reading stops at the first
    // character that is not a digit. So 0x10 gives 0 because it stops at the x, and +-3 gives 0
    // because no digit follows the first sign. Values out of range are clamped: 2147483648 is one
    // too many and gives INT_MAX.
    struct Case { const char* text; int want; } cases[] = {
        {"12abc", 12}, {"abc", 0}, {"-5", -5}, {"+7", 7}, {" 3", 3}, {"\t42", 42},
        {"", 0}, {"-", 0}, {"+-3", 0}, {"0x10", 0}, {"007", 7}, {"1 2", 1},
        {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN}, {"99999999999999999999", INT_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeadingInt(c.text), c.want) << '"' << c.text << '"';
}

TEST(IniDocument, LookupSemantics) {
    IniDocument doc = IniDocument::parse(kSample);
    // The default DEF is no value in the sample, which separates a key that is absent from one
    // that is present but empty.
    struct Case { const char* section; const char* key; const char* want; } cases[] = {
        {"General", "Count", "12"},                 // first match wins (count=99 later)
        {"GENERAL", "COUNT", "12"},                 // names are case-insensitive
        {"  general ", " count ", "12"},            // caller's blanks ignored
        {"General", "Name", "  quoted value  "},    // one pair of quotes removed, inside kept
        {"General", "Single", "x"},                 // single quotes too
        {"General", "Half", "\"open"},              // unpaired quote stays
        {"General", "Empty", ""},                   // present but empty: not the default
        {"General", "NoEquals line", "DEF"},        // a line without '=' is no key
        {"General", "Late", "DEF"},                 // the repeated section is shadowed
        {"Spaced Name", "key", "value with spaces"},
        {"Missing", "Count", "DEF"},
        {"General", "Missing", "DEF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(doc.getString(c.section, c.key, "DEF"), c.want) << c.section << "/" << c.key;
}

TEST(IniDocument, IntegerReading) {
    IniDocument doc = IniDocument::parse(kSample);
    // An empty value and a value without digits differ: Empty gives the default -1, while Word
    // gives 0. Junk keeps the 12 before its letters, and Big and Small are clamped to the int
    // range.
    struct Case { const char* key; int want; } cases[] = {
        {"Count", 12}, {"Plus", 7}, {"Neg", -5}, {"Lead", 3}, {"Junk", 12}, {"Word", 0},
        {"Empty", -1} /* empty value gives the default */, {"Missing", -1},
        {"Big", INT_MAX}, {"Small", INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(doc.getInt("general", c.key, -1), c.want) << c.key;
}

TEST(IniDocument, MaxLenCutsLikeACallersBuffer) {
    IniDocument doc = IniDocument::parse("[S]\nK=abcdef\n");
    // The limit counts the end mark of a C string, so 6 leaves room for five characters and 1 for
    // none. Zero means no limit.
    struct Case { std::size_t maxLen; const char* want; } cases[] = {
        {0, "abcdef"}, {1, ""}, {2, "a"}, {6, "abcde"}, {7, "abcdef"}, {100, "abcdef"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(doc.getString("S", "K", "", c.maxLen), c.want) << c.maxLen;
    // The default is cut by the same rule: a limit of 4 keeps three characters.
    EXPECT_EQ(doc.getString("S", "None", "default", 4), "def");
}

TEST(IniDocument, SectionsKeysAndSectionLines) {
    IniDocument doc = IniDocument::parse(kSample);
    // The repeated [general] is not listed, and the name keeps the spelling of its first
    // appearance.
    EXPECT_EQ(doc.sectionNames(), (std::vector<std::string>{"General", "Spaced Name"}));
    EXPECT_TRUE(doc.hasSection("spaced name"));
    EXPECT_FALSE(doc.hasSection("Nope"));
    EXPECT_TRUE(doc.hasKey("General", "empty"));
    EXPECT_FALSE(doc.hasKey("General", "NoEquals line"));
    auto keys = doc.keys("General");
    // Stops the test before the indexing below could run past the end.
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[0], "Count");
    EXPECT_EQ(keys[1], "Name");
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "count"), 0) << "duplicate key listed";
    // Section lines come back with the blanks around the equals sign and at the line's end
    // removed.
    auto lines = doc.sectionLines("Spaced Name");
    EXPECT_EQ(lines, (std::vector<std::string>{"Key=value with spaces"}));
    auto general = doc.sectionLines("general");
    // Quotes stay in a section line, although a lookup of the same key removes them.
    EXPECT_EQ(general[1], "Name=\"  quoted value  \"");
    // A line without an equals sign is no key, yet it still appears among the section's lines.
    EXPECT_NE(std::find(general.begin(), general.end(), "NoEquals line"), general.end());
}

TEST(IniDocument, LfOnlyAndBomAndNoFinalLineEnd) {
    // The last line has no line end, so adding a key after it must first finish Y=2; otherwise
    // both would run together as one value.
    IniDocument doc = IniDocument::parse("\xEF\xBB\xBF[A]\nX=1\n[B]\nY=2");
    EXPECT_EQ(doc.getInt("A", "X", 0), 1);
    EXPECT_EQ(doc.getInt("B", "Y", 0), 2);
    doc.setInt("B", "Z", 3);
    // The file's own line ends and its byte order mark are kept.
    EXPECT_EQ(doc.text(), "\xEF\xBB\xBF[A]\nX=1\n[B]\nY=2\nZ=3\n");
}

TEST(IniDocument, EditsKeepEveryOtherLine) {
    // A semicolon after a value does not start a comment. The text behind it belongs to A, so it
    // vanishes when A is set below.
    IniDocument doc = IniDocument::parse(
        "; head comment\r\n[One]\r\nA = 1 ; not a comment\r\n; inner\r\nB=2\r\n\r\n[Two]\r\nC=3\r\n");
    doc.setString("one", "a", "10");      // existing key: name as spelled in the file
    // It lands before the blank line that separates the sections, not after it.
    doc.setString("One", "New", "x");     // new key after the last line of the section
    doc.setString("Three", "D", "4");     // new section at the end
    doc.removeKey("Two", "C");
    EXPECT_EQ(doc.text(),
              "; head comment\r\n[One]\r\nA=10\r\n; inner\r\nB=2\r\nNew=x\r\n\r\n[Two]\r\n"
              "[Three]\r\nD=4\r\n");
    // Everything from the header to the next header goes, including the inner comment and the
    // blank line. The head comment stands before the header and stays.
    doc.removeSection("ONE");
    EXPECT_EQ(doc.text(), "; head comment\r\n[Two]\r\n[Three]\r\nD=4\r\n");
    EXPECT_EQ(doc.getInt("Three", "D", 0), 4);
}

// Keys and sections added one by one keep every lookup right, as if the
// written text were read again: a key added to an earlier section moves the
// lines of every later one.
TEST(IniDocument, KeysAddedOneByOneAreFoundAsInTheWrittenText) {
    IniDocument doc = IniDocument::parse("[A]\nx=1\n\n[b]\ny=2\n\n[C]\nz=3\n[a]\nshadowed=9\n");
    // C and c name one section, as do A and a, while New does not exist at first. Some keys are
    // therefore written twice: round 0 sets K0 in C and round 17 sets it again through c.
    const char* sections[] = {"C", "a", "B", "New", "A", "c"};
    for (int i = 0; i < 60; ++i) {
        const std::string sec = sections[i % 6];
        doc.setString(sec, "K" + std::to_string(i % 17), std::to_string(i));
        // Every fifth round also appends a new section such as C0 or c5, so later keys have to be
        // inserted ahead of it.
        if (i % 5 == 0)
            doc.setString(sec + std::to_string(i), "only", "o" + std::to_string(i));
        // Reads back at once through a lower-case key, before any parsing could hide a stale
        // position.
        if (i % 7 == 0)
            EXPECT_EQ(doc.getString(sec, "k" + std::to_string(i % 17), ""), std::to_string(i)) << i;
    }
    const IniDocument reread = IniDocument::parse(doc.text());
    // a0 and B5 are never created, so absent sections are compared too, along with keys that exist
    // in only some sections.
    for (const std::string sec : {"A", "b", "C", "New", "a0", "B5", "C30", "c35"})
        for (const std::string key : {"x", "y", "z", "shadowed", "only", "K0", "k1", "K5", "K16", "K9"})
            EXPECT_EQ(doc.getString(sec, key, "-"), reread.getString(sec, key, "-")) << sec << " " << key;
    // This key stands only in the repeated [a], which the first [A] hides even after all the
    // insertions.
    EXPECT_EQ(doc.getString("A", "shadowed", "-"), "-");
    EXPECT_EQ(doc.text(), reread.text());
}

// Only A-Z fold: bytes one case bit apart that are not letters ('@' and
// '`', '[' and '{', '_' and DEL, bytes of other alphabets) name different
// keys and sections, wherever in a long name they stand.
TEST(IniDocument, NamesFoldOnlyTheLettersAToZ) {
    // The reference for the comparison under test. It takes an unsigned char because bytes above
    // 127 may be negative as plain char.
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    // Offsets 7, 8 and 9 lie around an eight-byte boundary, and 16 is the last byte of the 17-byte
    // names.
    for (std::size_t at : {0u, 7u, 8u, 9u, 16u}) {
        for (int a = 0; a < 256; ++a) {
            for (int b = 0; b < 256; ++b) {
                // The other sixteen bytes differ only in case, so the result depends on the pair
                // placed at the tested offset.
                std::string x(17, 'k'), y(17, 'K');
                x[at] = static_cast<char>(a);
                y[at] = static_cast<char>(b);
                const bool same = fold(static_cast<unsigned char>(a)) == fold(static_cast<unsigned char>(b));
                // Only mismatches are reported, as the loops cover 327680 combinations.
                if (IniNamesEqual(x, y) != same)
                    ADD_FAILURE() << "bytes " << a << " and " << b << " at " << at;
            }
        }
    }
    EXPECT_FALSE(IniNamesEqual("abc", "abcd"));
    EXPECT_TRUE(IniNamesEqual("", ""));

    // The bytes C3 80 and C3 A0 are a capital and a small accented letter in UTF-8. They differ by
    // the same bit as A and a but must stay two keys.
    IniDocument doc = IniDocument::parse(
        "[A@]\nk=1\n[a`]\nk=2\n[S]\nx[=3\nX{=4\nlong_name_\xC3\x80=5\nLONG_NAME_\xC3\xA0=6\n");
    struct Case { const char* section; const char* key; const char* want; } cases[] = {
        {"a@", "K", "1"}, {"A`", "k", "2"}, {"s", "X[", "3"}, {"s", "x{", "4"},
        {"s", "LONG_NAME_\xC3\x80", "5"}, {"s", "long_name_\xC3\xA0", "6"}, {"s", "long_name_\xC3\xA1", "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(doc.getString(c.section, c.key, "-"), c.want) << c.section << "/" << c.key;
}

// Many sections holding the same key names, names of every length around
// the steps a lookup works in, and a document built key by key: each key is
// found in its own section only, read one at a time or through its section.
TEST(IniDocument, SameKeyNamesInManySections) {
    // The number of x letters runs from 0 to 69 and the number at the end keeps names apart, so
    // name(75) has five x letters followed by 75.
    const auto name = [](int n) { return "Key_" + std::string(std::size_t(n % 70), 'x') + std::to_string(n); };
    std::string text;
    IniDocument built;
    for (int s = 0; s < 40; ++s) {
        text += "[Sec" + std::to_string(s) + "]\n";
        for (int k = 0; k < 25; ++k) {
            const std::string value = std::to_string(s) + "-" + std::to_string(k);
            // Numbers step by three from s % 3. Sections 0 and 3 therefore hold the same key
            // names, while sections 0 and 1 share none. The value records section and key, so a
            // hit in the wrong section shows.
            text += name(k * 3 + s % 3) + "=" + value + "\n";
            // Builds the same content key by key under upper-case section names, so both ways of
            // filling a document face the same lookups.
            built.setString("SEC" + std::to_string(s), name(k * 3 + s % 3), value);
        }
    }
    const IniDocument parsed = IniDocument::parse(text);
    const IniDocument* docs[] = {&parsed, &built};
    for (const IniDocument* doc : docs) {
        for (int s = 0; s < 40; ++s) {
            ASSERT_TRUE(doc->hasSection("sec" + std::to_string(s))) << s;
            const IniDocument::Section sec = doc->section("sec" + std::to_string(s));
            for (int k = 0; k < 25; ++k) {
                std::string key = name(k * 3 + s % 3);
                // Upper case makes every lookup below depend on case folding, since the stored
                // names contain small letters.
                std::transform(key.begin(), key.end(), key.begin(), ::toupper);
                const std::string want = std::to_string(s) + "-" + std::to_string(k);
                EXPECT_EQ(sec.find(key).value_or("-"), want) << s << " " << key;
                EXPECT_EQ(doc->getString("Sec" + std::to_string(s), key, "-"), want) << s << " " << key;
            }
            // The highest number in use is 74, from k = 24 and a remainder of 2, so numbers from
            // 75 up exist nowhere.
            EXPECT_FALSE(sec.find(name(75 + s % 3)).has_value()) << "key of no section " << s;
            // This name has another remainder: it exists in the neighbouring sections but must not
            // be found through this one.
            EXPECT_FALSE(sec.find(name((s + 1) % 3)).has_value()) << "key of another section " << s;
        }
        // Sections run from 0 to 39. Asking for an absent one still gives an object that can be
        // searched and finds nothing.
        EXPECT_FALSE(doc->section("Sec40").find(name(0)).has_value());
    }
}

TEST(IniDocument, WrittenLineBreaksCannotPlantKeys) {
    IniDocument doc = IniDocument::parse("[S]\r\n");
    // Each carriage return and line feed is written as a blank. The value stays on one line, with
    // two blanks where each line break was.
    doc.setString("S", "K", "v\r\n[Evil]\r\nX=1");
    EXPECT_FALSE(doc.hasSection("Evil"));
    // Parsing the written text again is the real proof, since the document in memory might not
    // show what a later reader would see.
    IniDocument again = IniDocument::parse(doc.text());
    EXPECT_FALSE(again.hasSection("Evil"));
    EXPECT_EQ(again.getString("S", "K"), "v  [Evil]  X=1");
}

TEST(IniDocument, LoadAndSave) {
    std::string dir = testenv::makeTempDir("ini");
    // Loading an absent file gives an empty document that answers with defaults and remembers its
    // path, so the save below can create the file.
    IniDocument missing = IniDocument::load(dir + "none.ini");
    EXPECT_FALSE(missing.exists());
    EXPECT_EQ(missing.getInt("A", "B", 5), 5);
    missing.setInt("A", "B", 6);
    ASSERT_TRUE(missing.save());
    // A document that starts empty is written with CR LF line ends.
    EXPECT_EQ(*readFileBytes(dir + "none.ini"), "[A]\r\nB=6\r\n");
    IniDocument back = IniDocument::load(dir + "none.ini");
    EXPECT_TRUE(back.exists());
    EXPECT_EQ(back.getInt("a", "b", 0), 6);
    EXPECT_FALSE(IniDocument().save()) << "no path to write to";
}

TEST(PrivateProfile, WriteCreatesFileAndSectionAndKeepsLines) {
    std::string dir = testenv::makeTempDir("ini");
    std::string file = dir + "Test.INI";
    ASSERT_TRUE(WritePrivateProfileString("Sec", std::string_view("Key"), std::string_view("v1"), file));
    EXPECT_EQ(GetPrivateProfileString("SEC", "KEY", "", file), "v1");
    // Replaces the file without going through the profile functions, after they have already read
    // it once.
    ASSERT_TRUE(writeFileAtomic(file, "; keep me\r\n[Sec]\r\nKey=v1\r\nOther = 7\r\n"));
    EXPECT_EQ(GetPrivateProfileInt("sec", "other", 0, file), 7);  // cache sees the new file
    // Only the value changes: the line keeps the file's spelling Key, and the Other line keeps its
    // blanks around the equals sign.
    ASSERT_TRUE(WritePrivateProfileString("sec", std::string_view("key"), std::string_view("v2"), file));
    ASSERT_TRUE(WritePrivateProfileString("New", std::string_view("K"), std::string_view("1"), file));
    EXPECT_EQ(*readFileBytes(file), "; keep me\r\n[Sec]\r\nKey=v2\r\nOther = 7\r\n[New]\r\nK=1\r\n");
    EXPECT_EQ(GetPrivateProfileSectionNames(file), (std::vector<std::string>{"Sec", "New"}));
    // The file still holds blanks around the equals sign of Other; the listing removes them.
    EXPECT_EQ(GetPrivateProfileSection("Sec", file),
              (std::vector<std::string>{"Key=v2", "Other=7"}));
    // Delete a key, then a whole section; deleting what is absent succeeds.
    ASSERT_TRUE(WritePrivateProfileString("Sec", std::string_view("Other"), std::nullopt, file));
    // A missing value deletes one key, and a missing key deletes the whole section.
    ASSERT_TRUE(WritePrivateProfileString("New", std::nullopt, std::nullopt, file));
    ASSERT_TRUE(WritePrivateProfileString("Gone", std::nullopt, std::nullopt, file));
    EXPECT_EQ(*readFileBytes(file), "; keep me\r\n[Sec]\r\nKey=v2\r\n");
    EXPECT_EQ(GetPrivateProfileInt("Sec", "Other", -3, file), -3);
    // No temporary files are left behind.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(PrivateProfile, MissingFileGivesDefaults) {
    std::string file = testenv::makeTempDir("ini") + "absent.ini";
    EXPECT_EQ(GetPrivateProfileString("A", "B", "def", file), "def");
    EXPECT_EQ(GetPrivateProfileInt("A", "B", 42, file), 42);
    EXPECT_TRUE(GetPrivateProfileSectionNames(file).empty());
}

// A file that exists but cannot be read keeps its contents. Root reads every
// file, so as root the write runs in a child process that has given up root
// for an ordinary user; the folder lets that user replace the file, so only
// the writer's own check can keep it.
TEST(PrivateProfile, UnreadableFileIsNotReplaced) {
    // A writable array, because mkdtemp puts the final name into it.
    char folder[] = "/tmp/corvane-ini-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    ASSERT_EQ(::chmod(folder, 0777), 0);
    const std::string file = std::string(folder) + "/locked.ini";
    ASSERT_TRUE(writeFileAtomic(file, "[A]\r\nB=1\r\n"));
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    const auto tryWrite = [&] {
        return WritePrivateProfileString("A", std::string_view("C"), std::string_view("2"), file);
    };
    if (::geteuid() != 0) {
        EXPECT_FALSE(tryWrite());
    } else {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit on each path, so it never returns into the test runner or
        // runs the parent's exit handlers. Its exit code 0 means that the write was refused.
        if (child == 0) {
            const uid_t nobody = 65534;
            // The group goes first, because a process that has given up root may no longer change
            // it.
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0 || ::geteuid() == 0)
                ::_exit(3);
            ::_exit(tryWrite() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the unreadable file was written, 3: could not leave root";
    }
    // Restores access so that the parent can read the file even when it is not root.
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(*readFileBytes(file), "[A]\r\nB=1\r\n");
    std::filesystem::remove_all(folder);
}

TEST(PrivateProfile, SaveIntoMissingFolderFailsCleanly) {
    // Missing folders on the way are not created for the caller; the write reports failure.
    std::string file = testenv::makeTempDir("ini") + "no/such/folder/x.ini";
    EXPECT_FALSE(WritePrivateProfileString("A", std::string_view("B"), std::string_view("1"), file));
}

TEST(PrivateProfile, ConcurrentReadersAndAWriter) {
    std::string file = testenv::makeTempDir("ini") + "shared.ini";
    std::string text;
    for (int k = 0; k < 200; ++k)
        text += "K" + std::to_string(k) + "=" + std::to_string(k) + "\r\n";
    ASSERT_TRUE(writeFileAtomic(file, "[S]\r\n" + text));
    std::vector<std::thread> readers;
    // Counted across threads and checked once after the joins. The writer changes only the section
    // Other, so a reader that gets -1 or a wrong number has met a missing or half-written file.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                if (GetPrivateProfileInt("S", "K" + std::to_string(i % 200), -1, file) != i % 200)
                    ++wrong;
        });
    // Each round rewrites the file while the readers work, and the last one leaves W at 19.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(WritePrivateProfileString("Other", std::string_view("W"), std::to_string(i), file));
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(GetPrivateProfileInt("Other", "W", -1, file), 19);
}
