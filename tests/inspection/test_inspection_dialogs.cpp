// The inspection set-up dialogs' OK checks and the ZB input check.
#include <gtest/gtest.h>

#include <cstring>

#include "app/varnix_app.h"
#include "inspection/inspection_dialogs.h"
#include "inspection/inspection_settings.h"

namespace inspection {
namespace {

// Checks which recipe choices the set-up dialogs accept, and which ZB input texts pass. The
// fixture fills recipe slots 70 to 74 with one variation each, then each table row picks slots for
// a section and sensor kind and compares the returned message, where an empty string means
// accepted. The ZB checks need no fixture, as they call a static function on two texts.
class SetupChecks : public ::testing::Test {
protected:
    void SetUp() override {
        recipe(70, recipes::ModeTrend, 0, 1);      // Trend, automatic save, end time given
        recipe(71, recipes::ModeTrend, 1, 1);      // saving asks
        recipe(72, recipes::ModeTrend, 0, 0);      // no end time
        recipe(73, recipes::ModeAnalog, 0, 0);     // Analog: the end time is not tested
        recipe(74, recipes::ModeScan, 0, 1);
    }
    // Clears the whole record first, so every field not set here is zero. The one end flag goes to
    // both the Trend and the Scan field, so it holds whichever mode the slot has.
    void recipe(int slot, int mode, int save, int end) {
        recipes::RecipeRecord& r = app.Recipe(slot);
        std::memset(&r, 0, sizeof r);
        std::strcpy(r.name, "R");
        r.mode = std::uint8_t(mode);
        r.dataSave = std::uint8_t(save);
        r.trendEndMode = end;
        r.scanEndMode = end;
    }
    // Lays the given values over the section's defaults, so a key left out of a row keeps its
    // default. An empty LOCAL row therefore has no usable recipe and gets the mode message.
    std::string check(const std::string& section, int kind, const std::map<std::string, int>& ints) {
        CDlgInspectSetup d(app, section, kind);
        d.values = SectionDefaults(section, kind);
        for (const auto& [k, v] : ints)
            d.values.ints[k] = v;
        return d.CheckSlots();
    }
    CVarnixMVXApp app;
};

TEST_F(SetupChecks, MessagesBySlotAndDialog) {
    struct Case {
        const char* section;
        int kind;
        std::map<std::string, int> ints;
        std::string message;
    };
    // Messages are compared exactly, including full-width or plain slot digits. The first failing
    // slot is reported: SENS kind 3 with slot 72 fifth names recipe 5, although the sixth is unset
    // too.
    const std::vector<Case> cases = {
        {"LOCAL", 1, {{"RecipeNum", 70}}, ""},
        {"LOCAL", 1, {}, "Trendモードのレシピを選択して下さい"},
        {"LOCAL", 1, {{"RecipeNum", 71}}, "レシピ内でデータ保存を「自動保存」に設定して下さい"},
        {"LOCAL", 1, {{"RecipeNum", 72}}, "レシピ内で測定終了時間を「指定」に設定して下さい"},
        {"TP_CALIB", 2, {{"RecipeNum1", 70}}, "Trendモードのレシピを選択して下さい"},   // slot 2 missing
        {"SENS", 2, {{"RecipeNum1", 70}, {"RecipeNum2", 70}, {"RecipeNum3", 73}, {"Enable4", 0}},
         "レシピ３：Trendモードのレシピを選択して下さい"},
        {"SENS", 3, {{"RecipeNum1", 70}, {"RecipeNum2", 70}, {"RecipeNum3", 70}, {"RecipeNum4", 70},
                     {"RecipeNum5", 72}},
         "レシピ5：レシピ内で測定終了時間を「指定」に設定して下さい"},
        {"SENS", 3, {{"RecipeNum1", 70}, {"RecipeNum2", 70}, {"RecipeNum3", 70}, {"RecipeNum4", 70},
                     {"RecipeNum5", 70}},
         "レシピ6：Trendモードのレシピを選択して下さい"},
        {"INSPECT", 1, {{"Enable1", 0}, {"Enable2", 0}, {"Enable3", 0}, {"Enable4", 0}, {"Enable5", 0}}, ""},
        {"INSPECT", 1, {{"RecipeNum1", 73}, {"RecipeNum2", 74}, {"RecipeNum3", 70}, {"RecipeNum4", 70},
                        {"RecipeNum5", 71}},
         "レシピ５：レシピ内でデータ保存を「自動保存」に設定して下さい"},
        {"BASE", 2, {{"RecipeNum1", 70}}, "レシピ１：Analogモードのレシピを選択して下さい"},
        {"BASE", 2, {{"RecipeNum1", 73}}, "レシピ２：Trend又はScan又はAnalogモードのレシピを選択して下さい"},
        {"MASS", 2, {{"RecipeNum", 73}}, ""},
        {"RESO", 2, {}, "レシピ１：Analogモードのレシピを選択して下さい"},
        {"DEGAS", 2, {{"RecipeNum", 70}}, "Degasモードのレシピを選択して下さい"},
        {"LEAKTEST", 2, {{"RecipeNum", 70}}, "Heリークモードのレシピを選択して下さい"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check(c.section, c.kind, c.ints), c.message) << c.section << " kind " << c.kind;
}

// Both limits are inclusive, so 2 and 10 pass while 1 and 11 fail. The m/z is judged first: with
// both texts "000" only its message comes back.
TEST(ZbInput, RangesOfMzAndVs) {
    EXPECT_EQ(CDlgInspectZB::Check("2", "100"), "");
    EXPECT_EQ(CDlgInspectZB::Check("10", "120"), "");
    EXPECT_EQ(CDlgInspectZB::Check("1", "100"), "m/zは2~10の値を入力して下さい");
    EXPECT_EQ(CDlgInspectZB::Check("11", "100"), "m/zは2~10の値を入力して下さい");
    EXPECT_EQ(CDlgInspectZB::Check("5", "99"), "VSは100~120の値を入力して下さい");
    EXPECT_EQ(CDlgInspectZB::Check("5", "121"), "VSは100~120の値を入力して下さい");
    EXPECT_EQ(CDlgInspectZB::Check("000", "000"), "m/zは2~10の値を入力して下さい");
    EXPECT_EQ(CDlgInspectZB::Check("5;", "110"), "m/zは2~10の値を入力して下さい");
}

}  // namespace
}  // namespace inspection
