/*
 * Checks a profile that keeps typed values by section and key in a text file. Writes change the
 * object in memory and reach the file on flush or on destruction, so the tests open a second
 * object on the same path to see what was really stored. Reads of missing values return the
 * caller's default or an empty optional. Apart from the location test, each test has a profile
 * file of its own in a new temp folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "platform/core/registry_profile.h"
#include "platform/core/text_file.h"
#include "tests/support/test_env.h"

using namespace plat;

TEST(RegistryProfile, LocationFromEnvironment) {
    // The test main points CORVANE_PROFILE at a private file.
    RegistryProfile p;
    EXPECT_EQ(p.path(), std::getenv("CORVANE_PROFILE"));
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv.
    std::string saved = oldXdg ? oldXdg : "";
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(RegistryProfile::defaultPath(), "/cfg/CORVANE/CorvaneRGA.ini");
    unsetenv("XDG_CONFIG_HOME");
    // Without XDG_CONFIG_HOME the path falls back to .config in the home folder; the arguments
    // replace the default folder and file names.
    EXPECT_EQ(RegistryProfile::defaultPath("A", "B"), std::string(std::getenv("HOME")) + "/.config/A/B.ini");
    if (oldXdg)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

TEST(RegistryProfile, TypedValuesSurviveAReload) {
    // The folder "sub" does not exist yet, so saving depends on its being created.
    std::string file = testenv::makeTempDir("reg") + "sub/profile.ini";
    // Holds a zero byte and a line feed, which would damage a line-based text file if stored raw.
    std::vector<std::uint8_t> blob = {0x00, 0xFF, 0x10, 0x0A};
    {
        RegistryProfile p(file);
        EXPECT_EQ(p.getInt("General", "Count", 7), 7);
        EXPECT_EQ(p.getString("General", "Name", "def"), "def");
        EXPECT_FALSE(p.getBinary("General", "Blob"));
        p.writeInt("General", "Count", -12);
        // Outer blanks, quotes, a line break and a backslash must all come back exactly, so none
        // may be trimmed or end the line.
        p.writeString("General", "Name", "  \"two\"\nlines\\ and a blank ");
        p.writeString("General", "Empty", "");
        p.writeBinary("Print", "Blob", blob);
        p.writeString("Sensor1", "Number", "15");
        ASSERT_TRUE(p.flush());
    }
    // The first object is gone by now, so these values come from the file.
    RegistryProfile q(file);
    EXPECT_EQ(q.getInt("general", "count", 0), -12);
    EXPECT_EQ(q.getString("GENERAL", "NAME"), "  \"two\"\nlines\\ and a blank ");
    EXPECT_TRUE(q.has("General", "Empty"));
    // A stored empty string is a value of its own and does not fall back to the default "x".
    EXPECT_EQ(q.getString("General", "Empty", "x"), "");
    EXPECT_EQ(q.getBinary("Print", "Blob"), blob);
    EXPECT_EQ(q.getInt("Sensor1", "Number", 0), 15) << "a number stored as text reads as int";
    EXPECT_FALSE(q.getBinary("General", "Count")) << "wrong type gives nothing";
    // This removal and the write of Count below stay in memory; the reload discards both and
    // brings back the file's contents.
    q.removeSection("sensor1");
    EXPECT_FALSE(q.has("Sensor1", "Number"));
    q.writeInt("General", "Count", 1);
    q.reload();
    EXPECT_EQ(q.getInt("General", "Count", 0), -12) << "reload drops unsaved changes";
    EXPECT_TRUE(q.has("Sensor1", "Number"));
}

TEST(RegistryProfile, DestructorSavesPendingChanges) {
    std::string file = testenv::makeTempDir("reg") + "p.ini";
    { RegistryProfile(file).writeInt("A", "B", 3); }
    // The temporary above ends with its statement, so its destructor has saved before this object
    // reads the file.
    EXPECT_EQ(RegistryProfile(file).getInt("A", "B", 0), 3);
}

TEST(RegistryProfile, DamagedFileGivesDefaults) {
    std::string file = testenv::makeTempDir("reg") + "p.ini";
    // The explicit length keeps the string from ending at a zero byte. The first three lines take
    // 5 + 9 + 6 = 20 bytes, so 24 ends the file after "D=ga".
    ASSERT_TRUE(writeFileAtomic(file, std::string("[A]\r\nB=b:zz1\r\nC=i:\r\nD=garbage\r\n\0\xFF[", 24)));
    RegistryProfile p(file);
    // The digits after the b: tag are not hexadecimal, so no bytes are returned at all.
    EXPECT_FALSE(p.getBinary("A", "B"));
    // The key exists with an integer tag but no digits: it reads as 0, not as the default 5.
    EXPECT_EQ(p.getInt("A", "C", 5), 0);
    // A value without a type tag is read as the text it is.
    EXPECT_EQ(p.getInt("A", "D", 5), 0);
    EXPECT_EQ(p.getString("A", "D", "d"), "ga");  // the file ends there
}

// Values written by hand, without a type tag, read as they stand by both
// readers; a binary value is no text.
TEST(RegistryProfile, UntaggedValuesReadAsWritten) {
    std::string file = testenv::makeTempDir("reg") + "p.ini";
    ASSERT_TRUE(writeFileAtomic(file, std::string("[General]\nPassword=1234\nStartUpDialog=0\nName=two words\n"
                                                  "Blob=b:00ff\nEmpty=\n")));
    RegistryProfile p(file);
    // The reads below pass 7 and "d" as defaults, so these values in a row mean that the reader
    // found nothing it could use. Empty shows the difference between the readers: no integer, but
    // a valid empty text.
    struct Row {
        const char* key;
        int asInt;
        const char* asString;
        bool text;
    } rows[] = {{"Password", 1234, "1234", true}, {"StartUpDialog", 0, "0", true}, {"Name", 0, "two words", true},
                {"Blob", 7, "d", false},          {"Empty", 7, "", true},          {"Missing", 7, "d", false}};
    for (const Row& r : rows) {
        EXPECT_EQ(p.getInt("General", r.key, 7), r.asInt) << r.key;
        EXPECT_EQ(p.getString("General", r.key, "d"), r.asString) << r.key;
        EXPECT_EQ(p.getText("General", r.key).has_value(), r.text) << r.key;
    }
}

TEST(RegistryProfile, RecentFileList) {
    std::string file = testenv::makeTempDir("reg") + "p.ini";
    RegistryProfile p(file);
    // The list holds five entries, newest first, so f1 and f2 drop out.
    for (int i = 1; i <= 7; ++i)
        p.addRecentFile("/data/f" + std::to_string(i) + ".kzs");
    EXPECT_EQ(p.recentFiles(), (std::vector<std::string>{"/data/f7.kzs", "/data/f6.kzs", "/data/f5.kzs",
                                                          "/data/f4.kzs", "/data/f3.kzs"}));
    // The old entry must go, or the list would name the file twice; f7, f6 and f5 each move down
    // one place and f3 stays last.
    p.addRecentFile("/data/f4.kzs");  // reopening moves it to the top
    EXPECT_EQ(p.recentFiles(), (std::vector<std::string>{"/data/f4.kzs", "/data/f7.kzs", "/data/f6.kzs",
                                                          "/data/f5.kzs", "/data/f3.kzs"}));
    EXPECT_EQ(p.getString("Recent File List", "File1"), "/data/f4.kzs");
    ASSERT_TRUE(p.flush());
    // Read by a new object, so the list itself is stored in the file.
    EXPECT_EQ(RegistryProfile(file).recentFiles().size(), 5u);
}

// A single key goes; the file is readable by its owner only, also when an
// older file was readable by others.
TEST(RegistryProfile, RemoveKeyAndOwnerOnlyFile) {
    const std::string dir = testenv::makeTempDir("reg");
    const std::string file = dir + "p.ini";
    {
        plat::RegistryProfile p(file);
        p.writeString("General", "Password", "x");
        p.writeInt("General", "Zoomed", 1);
        p.removeKey("general", "PASSWORD");
        // Removing a key that does not exist changes nothing.
        p.removeKey("General", "Missing");
        EXPECT_FALSE(p.has("General", "Password"));
        EXPECT_TRUE(p.flush());
    }
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The full mode is compared here, so the owner's own read and write bits are checked too.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    plat::RegistryProfile again(file);
    EXPECT_FALSE(again.has("General", "Password"));
    EXPECT_EQ(again.getInt("General", "Zoomed", 0), 1);

    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    // A real change from 1 to 0, so that the flush has something to write and can tighten the
    // mode.
    again.writeInt("General", "Zoomed", 0);
    EXPECT_TRUE(again.flush());
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

// Names match whatever their case; the file keeps sections and keys in the
// order and spelling first written, also after a removal.
TEST(RegistryProfile, FileKeepsFirstOrderAndSpelling) {
    const std::string file = testenv::makeTempDir("reg") + "p.ini";
    {
        RegistryProfile p(file);
        p.writeInt("Sensor1", "Gain", 1);
        p.writeString("General", "Name", "a");
        p.writeInt("sensor1", "Offset", 2);
        // Gain is overwritten in place: the value becomes 3, while position and spelling stay
        // those of the first write.
        p.writeInt("SENSOR1", "gain", 3);
        p.writeString("general", "NAME", "b");
        p.writeInt("General", "Gone", 4);
        p.removeKey("GENERAL", "gone");
        // Goes to the end of the existing Sensor1 section, although General was written in
        // between.
        p.writeInt("Sensor1", "Last", 5);
        EXPECT_EQ(p.getInt("sEnSoR1", "GaIn", 0), 3);
        // Would be found if the lookup simply joined section and key with a line break.
        EXPECT_FALSE(p.has("Sensor1\nGain", ""));
        ASSERT_TRUE(p.flush());
    }
    // Each section ends with a blank line, and the tags i: and s: keep the type of each value.
    EXPECT_EQ(readFileBytes(file), "[Sensor1]\r\nGain=i:3\r\nOffset=i:2\r\nLast=i:5\r\n\r\n"
                                   "[General]\r\nName=s:b\r\n\r\n");
}
