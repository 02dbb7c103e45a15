/*
 * Copies the settings files from the source tree's defaults folder into the test's own program
 * folder and runs the start-up loaders over them, expecting no message at all and a filled default
 * recipe slot for each sensor type.
 */
#include "tests/app/app_fixture.h"

#include "platform/core/text_file.h"

// The default program folder that the demo copies must start without a
// single question or warning.
TEST_F(AppFixture, ShippedDefaultsStartCleanly) {
    const std::string src = std::string(CORVANE_SOURCE_DIR) + "/resources/defaults/";
    for (const char* name : {"CorvaneRGA.INI", "CorvaneRGA.RCP", "GasName.fil"}) {
        const auto bytes = plat::readFileBytes(src + name);
        ASSERT_TRUE(bytes) << name;
        writeFile(name, *bytes);
    }
    const auto iniDoc = plat::IniDocument::load(app->IniPath);
    app->LoadIniGroup1(iniDoc);
    app->LoadIniGroup2(iniDoc);
    app->LoadRegistrySettings();
    ASSERT_TRUE(app->LoadSensorTypes(iniDoc));
    EXPECT_EQ(app->SensorTypeCount, 5);
    ASSERT_TRUE(app->LoadRecipes(iniDoc));
    app->LoadIniGroup3(iniDoc);
    app->LoadGasNames();
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front().text;

    EXPECT_EQ(app->Address.Effective[0].load(), 0x7f000001u);
    EXPECT_EQ(app->Address.Effective[31].load(), 0x7f000001u);
    EXPECT_STREQ(app->GasNames[28], "N2");
    // Every type's default recipe slot holds a recipe of that type.
    for (int t = 0; t < app->SensorTypeCount; ++t) {
        const RecipeRecord& r = app->Recipe(app->SensorTypes[t].defaultRecipe);
        EXPECT_FALSE(r.isEmpty()) << t;
        EXPECT_EQ(r.sensorType, t);
        EXPECT_EQ(r.modelCode, recipes::headFamilyFromName(app->SensorTypes[t].name));
        EXPECT_NE(r.defaultRecipe, 0);
    }
    EXPECT_TRUE(app->Recipe(0).isEmpty());
}
