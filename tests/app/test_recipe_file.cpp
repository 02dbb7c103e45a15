#include "tests/app/app_fixture.h"

#include <cstring>

#include "platform/core/text_file.h"

namespace {

// Builds the [RCP] lines of one default slot.
std::string rcpLines(int slot, const std::string& a, const std::string& b, const std::string& c,
                     const std::string& d) {
    const std::string s = std::to_string(slot);
    return "RCP" + s + "A=" + a + "\nRCP" + s + "B=" + b + "\nRCP" + s + "C=" + c + "\nRCP" + s + "D=" + d + "\n";
}

const std::string kLineB = [] {
    std::string b;
    for (int ch = 1; ch <= 20; ++ch) b += (ch > 1 ? "," : "") + std::to_string(ch + 1) + "," + std::to_string(ch % 2);
    return b;
}();
const std::string kLineC = "1,1,3,0,1,0,32,40,28,1000";
const std::string kLineD = "1,90,0,10,2,30,1,5,28,1.5e-9,2.5e-4,1,50,2,30,20,0,1,40,1200";

std::string fullRcpSection() {
    std::string s = "[RCP]\n";
    for (int slot = 60; slot < 100; ++slot)
        s += rcpLines(slot, "TVL-" + std::to_string(slot) + ",1,0,2,70,1,0,1,2,1,0,0,1,200,1,100,1,1", kLineB,
                      kLineC, kLineD);
    return s;
}

// A recipe file of `records` records of `size` bytes; record i filled with
// byte value i+1 so the tests can see which bytes landed where.
std::string recipeImage(int records, std::size_t size) {
    std::string image;
    for (int i = 0; i < records; ++i) image.append(size, static_cast<char>(i % 250 + 1));
    return image;
}

}  // namespace

class RecipeFile : public AppFixture {
protected:
    int loadFile() {
        int count = 0;
        EXPECT_TRUE(app->LoadRecipeFile(count));
        return count;
    }
};

// Every legacy length picks its record size; shorter records fill the head
// of their slot and leave the rest as it was.
TEST_F(RecipeFile, LegacyLengths) {
    struct Case {
        std::size_t length, recordSize;
        int records;
    };
    const Case cases[] = {
        {107040, 1784, 60},       {484800, 8080, 60},       {1648800, 27480, 60},     {1657440, 27624, 60},
        {1657920, 27632, 60},     {43057920, 44852, 960},   {43061760, 44856, 960},   {2691600, 44860, 60},
        {1000, 44860, 0},         {2691610, 44860, 60},  // trailing bytes beyond the slots are ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        app = std::make_unique<CVarnixMVXApp>();
        app->SetProgramFolder(dir);
        app->SetMessages(&messages);
        writeFile("CorvaneRGA.RCP", recipeImage(c.records, c.recordSize).substr(0, c.length) +
                                        std::string(c.length - std::min(c.length, c.records * c.recordSize), '\0'));
        // Mark the tail of slot 0 to see that a short record leaves it.
        app->Recipe(0).degasSendCount = 0x5a5a5a5a;
        const int count = loadFile();
        EXPECT_EQ(count, std::min(c.records, 60));
        if (c.records == 0) continue;
        const RecipeRecord& r0 = app->Recipe(0);
        EXPECT_EQ(r0.bytes()[c.recordSize - 1], 1);
        if (c.recordSize < kRecipeRecordSize) {
            if (c.recordSize < 44856) {
                EXPECT_EQ(r0.bytes()[c.recordSize], 0);
            }
            // The send count, which the older layouts lack, takes its default.
            EXPECT_EQ(r0.degasSendCount, 6);
        }
        EXPECT_EQ(app->Recipe(59).bytes()[0], 60);
        EXPECT_EQ(app->Recipe(100).bytes()[0], 0);  // extended slots untouched without the option
    }
}

TEST_F(RecipeFile, OldShortFileLeavesLaterFieldsZero) {
    writeFile("CorvaneRGA.RCP", recipeImage(60, 1784));
    EXPECT_EQ(loadFile(), 60);
    const RecipeRecord& r = app->Recipe(10);
    EXPECT_EQ(r.IdleSet().judgmentCount, 0);
    EXPECT_EQ(r.scanAlarmSet.limit(1, 0, 0), 0.0f);
    EXPECT_EQ(r.modelCode, 0);
    EXPECT_EQ(r.degasSendCount, 6);  // its default: the editor accepts no 0
    EXPECT_EQ(r.semGain, 0x0b0b0b0b);
}

TEST_F(RecipeFile, InspectionOptionReadsExtendedSlots) {
    writeFile("CorvaneRGA.RCP", recipeImage(960, kRecipeRecordSize));
    app->InspectionFlag = 1;
    EXPECT_EQ(loadFile(), 960);
    EXPECT_EQ(app->Recipe(100).bytes()[0], 61);
    EXPECT_EQ(app->Recipe(999).bytes()[44859], static_cast<std::uint8_t>(959 % 250 + 1));
    EXPECT_EQ(app->Recipe(1000).bytes()[0], 0);
}

TEST_F(RecipeFile, SixtyRecordsWithInspectionFallShort) {
    writeFile("CorvaneRGA.RCP", recipeImage(60, kRecipeRecordSize));
    app->InspectionFlag = 1;
    EXPECT_EQ(loadFile(), 60);
}

TEST_F(RecipeFile, MissingFileStopsStartWithMessage) {
    int count = 0;
    EXPECT_FALSE(app->LoadRecipeFile(count));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Because CorvaneRGA.RCP is not found, CorvaneRGA cannot be started up.");
    EXPECT_EQ(messages.shown[0].caption, "Recipe file error");
}

TEST_F(RecipeFile, CountCheckAsksAndFollowsTheAnswer) {
    writeFile("CorvaneRGA.RCP", recipeImage(60, kRecipeRecordSize));
    EXPECT_TRUE(app->LoadRecipes(ini(fullRcpSection())));
    EXPECT_TRUE(messages.shown.empty());

    // Default lines missing: 60 instead of 220, the operator is asked.
    messages.answer = appmsg::IdNo;
    EXPECT_FALSE(app->LoadRecipes(ini("")));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Recipe file error");
    EXPECT_EQ(messages.shown[0].type & 0xF, appmsg::YesNo);
    messages.answer = appmsg::IdYes;
    EXPECT_TRUE(app->LoadRecipes(ini("")));

    // The start-up code may answer through its own hook.
    int asked = 0;
    app->AskContinueAfterRecipeError = [&] { return ++asked, false; };
    EXPECT_FALSE(app->LoadRecipes(ini("")));
    EXPECT_EQ(asked, 1);
}

TEST_F(RecipeFile, DefaultRecipeLines) {
    const std::string text =
        "[RCP]\n" +
        rcpLines(60, "LPX7-538K,1,3,2,70,3,1,2,3,1,1,0,1,300,5,305,1,4", kLineB, kLineC, kLineD) +
        rcpLines(61, "no comma here", "bad", "1,2", "1,2,3") +
        rcpLines(62, "LPX7-538K2,1,0,1,70,1,0,0,0,0,0,0,1,100,1,100,0,0", "", "", "") +
        "RCP63A=" + std::string(45, 'N') + ",1,0,1,70,1,0,0,0,0,0,0,1,100,1,100,0,0\n";
    app->AutoMesFlag = 1;  // without the PLC link: ratio and analog defaults
    const int count = app->LoadDefaultRecipes(ini(text));
    EXPECT_EQ(count, 4 + 1);

    const RecipeRecord& r = app->Recipe(60);
    EXPECT_EQ(r.nameText(), "LPX7-538K");
    EXPECT_EQ(r.modelCode, 4);
    EXPECT_EQ(r.defaultRecipe, 1);
    EXPECT_EQ(r.sensorType, 3);
    EXPECT_EQ(r.mode, 2);
    EXPECT_EQ(r.pressureReference, 2);
    EXPECT_EQ(r.dataSave, 3);
    EXPECT_EQ(r.scanLastMass, 300);
    EXPECT_EQ(r.analogLastMass, 305);
    EXPECT_EQ(r.trendPressureReference, 4);
    EXPECT_EQ(r.channelMass[0], 2);
    EXPECT_EQ(r.channelOn[0], 1);
    EXPECT_EQ(r.channelMass[19], 21);
    EXPECT_EQ(r.channelOn[19], 0);
    EXPECT_EQ(r.pressureWarningActive, 1);
    EXPECT_EQ(r.keepOutput, 1);
    EXPECT_EQ(r.judgmentCount, 3);
    EXPECT_EQ(r.ratio2Denominator, 40);  // the automatic-measurement default replaces 1000
    EXPECT_EQ(r.ratio1On, 0);
    EXPECT_EQ(r.analog1On, 1);
    EXPECT_EQ(r.scanEndMinutes, 90);
    EXPECT_EQ(r.trendSamplingTenths, 5);
    EXPECT_EQ(r.calibrationMass, 28);
    EXPECT_FLOAT_EQ(r.calibrationCurrent, 1.5e-9f);
    EXPECT_FLOAT_EQ(r.calibrationPressure, 2.5e-4f);
    EXPECT_EQ(r.degasMaxPower, 50);
    EXPECT_EQ(r.degasSendCount, 20);
    EXPECT_EQ(r.calibrationMethod, 1);
    EXPECT_EQ(r.semGainMass, 40);
    EXPECT_EQ(r.semGain, 1200);
    EXPECT_EQ(r.sortChannels, 1);  // Trend recipe
    EXPECT_EQ(r.IdleSet().judgmentCount, 3);
    EXPECT_EQ(r.EndOfStepAveSet().keepOutput, 1);
    EXPECT_EQ(r.ScanSet().judgmentCount, 3);
    EXPECT_FLOAT_EQ(r.singleAlarmSet.limit(5, 0, 3), 2e-9f);

    EXPECT_EQ(app->Recipe(61).nameText(), "");  // no comma: empty name
    EXPECT_EQ(app->Recipe(62).modelCode, 5);     // begins with LPX7-538K but is longer
    EXPECT_EQ(app->Recipe(63).nameText(), std::string(40, 'N'));
    EXPECT_EQ(app->Recipe(63).modelCode, 0);     // numbers parsed from inside the name: not read
    // A slot without lines still carries the threshold defaults.
    EXPECT_FLOAT_EQ(app->Recipe(99).ScanSet().limit(150, 1, 2), 1e-3f);
}

TEST_F(RecipeFile, FullDefaultSectionCounts160) {
    EXPECT_EQ(app->LoadDefaultRecipes(ini(fullRcpSection())), 160);
    EXPECT_EQ(app->Recipe(75).modelCode, 1);
}

// The file keeps every byte of the user's slots, reserved blocks included,
// and never holds the default slots.
TEST_F(RecipeFile, SaveAndReloadKeepsEveryByte) {
    for (int slot : {0, 59}) {
        RecipeRecord& r = app->Recipe(slot);
        r.setName("User " + std::to_string(slot));
        r.mode = recipes::ModeScan;
        r.reserved54[1] = 0x42;
        r.singleAlarmSet.threshold[0][2][3] = 6.5f;  // reserved row 0
        r.ScanSet().enable[301][2] = 1;
        r.ScanSet().threshold[302][0][0] = 4.0f;
        r.reserved1741[2] = 0x17;
        r.degasSendCount = 60;
    }
    app->Recipe(60).setName("default");
    ASSERT_TRUE(app->SaveRecipeFile());
    const auto bytes = plat::readFileBytes(app->RcpPath);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 60u * kRecipeRecordSize);

    CVarnixMVXApp other;
    other.SetProgramFolder(dir);
    int count = 0;
    ASSERT_TRUE(other.LoadRecipeFile(count));
    EXPECT_EQ(count, 60);
    for (int slot = 0; slot < 60; ++slot)
        ASSERT_EQ(std::memcmp(other.Recipe(slot).bytes(), app->Recipe(slot).bytes(), kRecipeRecordSize), 0) << slot;
    EXPECT_EQ(other.Recipe(60).nameText(), "");
    EXPECT_EQ(other.Recipe(59).degasSendCount, 60);
}

TEST_F(RecipeFile, SaveWithInspectionWrites960Records) {
    app->InspectionFlag = 1;
    app->Recipe(100).setName("extended");
    app->Recipe(1000).setName("spare");
    ASSERT_TRUE(app->SaveRecipeFile());
    const auto bytes = plat::readFileBytes(app->RcpPath);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 960u * kRecipeRecordSize);
    EXPECT_EQ(bytes->substr(60 * kRecipeRecordSize, 8), "extended");
}

// A save that cannot complete leaves the old file whole.
TEST_F(RecipeFile, FailedSaveKeepsOldFile) {
    writeFile("CorvaneRGA.RCP", recipeImage(60, kRecipeRecordSize));
    app->SetProgramFolder(dir + "missing-folder/");
    EXPECT_FALSE(app->SaveRecipeFile());
    const auto bytes = plat::readFileBytes(dir + "CorvaneRGA.RCP");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 60u * kRecipeRecordSize);
}
