#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "recipes/logic/recipe_selector_rules.h"

using namespace recipes;

namespace {

struct Table {
    std::unique_ptr<RecipeRecord[]> recs = std::make_unique<RecipeRecord[]>(1001);
    Table() { std::memset(recs.get(), 0, sizeof(RecipeRecord) * 1001); }
    RecipeRecord& operator[](int i) { return recs[i]; }
    void make(int slot, int mode, int type, const char* name) {
        recs[slot].mode = static_cast<std::uint8_t>(mode);
        recs[slot].sensorType = static_cast<std::uint8_t>(type);
        recs[slot].setName(name);
    }
};

const std::vector<SelectorSensorType> kTypes = {{"TVL-200", 200, 60}, {"PNQ-100", 100, 61}};

TEST(SelectorRows, FilterOffListsEverySlotWithItsNumber) {
    Table t;
    t.make(3, ModeTrend, 1, "Leak check");
    const auto rows = selectorRows(t.recs.get(), 100, false, 0, kTypes);
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows[3].number, "03");
    EXPECT_EQ(rows[3].mode, "Trend");
    EXPECT_EQ(rows[3].icon, 140);
    EXPECT_EQ(rows[3].name, "Leak check");
    EXPECT_EQ(rows[3].sensor, "PNQ-100");
    EXPECT_EQ(rows[4].number, "04");
    EXPECT_EQ(rows[4].icon, 141);
    EXPECT_EQ(rows[4].name, "");
    const auto big = selectorRowSlots(t.recs.get(), 1000, false, 0);
    EXPECT_EQ(big.size(), 1000u);
    EXPECT_EQ(selectorRow(t[150], 150, kTypes).number, "150");
}

TEST(SelectorRows, FilterShowsTheSensorsTypeAscendingThenTwoBlanks) {
    Table t;
    t.make(70, ModeScan, 0, "default scan");
    t[70].defaultRecipe = 1;
    t.make(5, ModeCalibration, 0, "calib");
    t.make(2, ModeScan, 1, "other type");
    t.make(1, ModeDegas, 0, "degas");
    const auto recs = selectorRowSlots(t.recs.get(), 100, true, 0);
    EXPECT_EQ(recs, (std::vector<int>{1, 5, 70, -1, -1}));
    EXPECT_EQ(rowToShow(recs, 5, true), 1);
    EXPECT_EQ(rowToShow(recs, 2, true), 2) << "not listed: the last recipe row";
    EXPECT_EQ(rowToShow(selectorRowSlots(t.recs.get(), 100, false, 0), 42, false), 42);
    const auto rows = selectorRows(t.recs.get(), 100, true, 0, kTypes);
    EXPECT_EQ(rows[3].slot, -1);
    EXPECT_EQ(rows[3].number, "");
    EXPECT_EQ(rows[3].icon, 141);
}

TEST(SelectorRows, DamagedBytesIndexNothing) {
    Table t;
    t.make(0, 9, 0, "odd mode");
    t.make(1, ModeScan, 250, "odd type");
    const SelectorRow a = selectorRow(t[0], 0, kTypes);
    EXPECT_EQ(a.mode, "");
    EXPECT_EQ(a.icon, 0);
    EXPECT_EQ(a.name, "odd mode");
    const SelectorRow b = selectorRow(t[1], 1, kTypes);
    EXPECT_EQ(b.sensor, "");
    EXPECT_EQ(b.mode, "Scan");
}

TEST(SelectorSlots, NewSearchesUserSlotsNeverTheDefaultRegion) {
    Table t;
    for (int s = 0; s < 60; ++s) t.make(s, ModeScan, 0, "x");
    EXPECT_EQ(findFreeUserSlot(t.recs.get(), false), -1) << "60..99 has free recs but is never written back";
    EXPECT_EQ(findFreeUserSlot(t.recs.get(), true), 100);
    for (int s = 100; s < 970; ++s) t.make(s, ModeScan, 0, "x");
    EXPECT_EQ(findFreeUserSlot(t.recs.get(), true), 970) << "960..999 are kept by the file";
    t[17].mode = 0;
    EXPECT_EQ(findFreeUserSlot(t.recs.get(), true), 17);
    EXPECT_TRUE(inDefaultRegion(60));
    EXPECT_TRUE(inDefaultRegion(99));
    EXPECT_FALSE(inDefaultRegion(59));
    EXPECT_FALSE(inDefaultRegion(100));
}

TEST(SelectorSlots, CopyNameIsCutOnACharacterBoundary) {
    EXPECT_EQ(copyOfName("Scan"), "Copy of Scan");
    EXPECT_EQ(copyOfName(std::string(40, 'a')), "Copy of " + std::string(32, 'a'));
    // 31 ASCII bytes + a two-byte character would end at byte 41: the
    // character goes whole.
    const std::string name = std::string(31, 'a') + "\xc3\xa9";
    EXPECT_EQ(copyOfName(name), "Copy of " + std::string(31, 'a'));
    EXPECT_EQ(copyOfName(""), "Copy of ");
    // A legacy name of 17 double-byte characters: 16 of them fit after "Copy of ".
    std::string legacy;
    for (int i = 0; i < 17; ++i) legacy += "\x83\x65";
    EXPECT_EQ(copyOfName(legacy), "Copy of " + legacy.substr(0, 32));
}

TEST(SelectorRows, LegacyNamesAreShownConverted) {
    Table t;
    t.make(0, ModeScan, 0, "\x83\x65\x83\x58\x83\x67");
    EXPECT_EQ(selectorRow(t[0], 0, kTypes).name, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88");
}

TEST(SelectorSlots, PasteCopiesTheWholeRecordEvenOntoItself) {
    Table t;
    t.make(4, ModeTrend, 1, "Mine");
    t[4].defaultRecipe = 3;
    t[4].channelMass[5] = 44;
    pasteRecipe(t.recs.get(), 4, 9);
    EXPECT_EQ(t[9].nameText(), "Copy of Mine");
    EXPECT_EQ(t[9].defaultRecipe, 0);
    EXPECT_EQ(t[9].mode, ModeTrend);
    EXPECT_EQ(t[9].sensorType, 1);
    EXPECT_EQ(t[9].channelMass[5], 44);
    pasteRecipe(t.recs.get(), 4, 4);
    EXPECT_EQ(t[4].nameText(), "Copy of Mine");
}

TEST(SelectorSlots, NewRecipeStartsFromTheTypesDefault) {
    Table t;
    t.make(60, ModeScan, 0, "Default TVL");
    t[60].defaultRecipe = 1;
    t[60].scanLastMass = 50;
    fillNewRecipe(t.recs.get(), 100, 7, 60);
    EXPECT_EQ(t[7].nameText(), "New Recipe");
    EXPECT_EQ(t[7].defaultRecipe, 0);
    EXPECT_EQ(t[7].scanLastMass, 50);
    fillNewRecipe(t.recs.get(), 100, 8, 31000);
    EXPECT_EQ(t[8].nameText(), "New Recipe");
    EXPECT_EQ(t[8].mode, 0);
}

// --- Edit tables --------------------------------------------------------

struct EditCase {
    const char* what;
    EditSituation s;
    EditDecision::Kind kind;
    int openMode;
    const char* title;
};

EditSituation sit(int slot, bool made, bool isDefault, int slotType, bool choose, bool measuring,
                  bool other = false, bool thisOnly = false, bool remote = false) {
    EditSituation s;
    s.slot = slot;
    s.made = made;
    s.isDefault = isDefault;
    s.slotSensorType = slotType;
    s.chooseForSensor = choose;
    s.sensorMeasuring = measuring;
    s.sensorTypeInput = 0;
    s.sensorNumber = choose ? 3 : 0;
    s.inUseByOther = other;
    s.inUseByThisOnly = thisOnly;
    s.activeRemote = remote;
    return s;
}

using K = EditDecision::Kind;

TEST(SelectorEdit, EditOnlyTable) {
    const EditCase cases[] = {
        {"default made", sit(60, true, true, 0, false, false), K::Editor, 7, "Recipe edit    Recipe cannot be edited."},
        {"default empty", sit(61, false, true, 0, false, false), K::Message, 0,
         "It is not possible to make in the default recipe area."},
        {"empty in 60-99", sit(62, false, false, 0, false, false), K::Message, 0,
         "It is not possible to make in the default recipe area."},
        {"made", sit(2, true, false, 1, false, false), K::Editor, 4, "Recipe edit"},
        {"empty", sit(2, false, false, 0, false, false), K::NewThenEditor, 4, "New Recipe"},
    };
    for (const auto& c : cases) {
        const EditDecision d = editDecision(c.s);
        EXPECT_EQ(d.kind, c.kind) << c.what;
        EXPECT_EQ(d.openMode, c.openMode) << c.what;
        EXPECT_EQ(d.title, c.title) << c.what;
    }
}

TEST(SelectorEdit, ChooseNotMeasuringTable) {
    const EditCase cases[] = {
        {"default same type", sit(60, true, true, 0, true, false), K::Editor, 3,
         "Recipe for Sensor3   Default Recipe cannot be edited."},
        {"default other type", sit(60, true, true, 1, true, false), K::Editor, 7, "Default Recipe cannot be edited."},
        {"default empty", sit(60, false, true, 0, true, false), K::Message, 0, "Default Recipe cannot be edited."},
        {"empty in 60-99", sit(77, false, false, 0, true, false), K::Message, 0, "Default Recipe cannot be edited."},
        {"in use by another", sit(4, true, false, 0, true, false, true, false), K::Editor, 3,
         "Recipe for Sensor3   Recipe cannot be edited."},
        {"this only, remote", sit(4, true, false, 0, true, false, false, true, true), K::Editor, 7,
         "Recipe edit\u3000Recipe cannot be set on remote."},
        {"this only", sit(4, true, false, 0, true, false, false, true), K::Editor, 2, "Recipe for Sensor3"},
        {"empty", sit(4, false, false, 0, true, false), K::NewThenEditor, 0, "New Recipe"},
        {"made same type", sit(4, true, false, 0, true, false), K::Editor, 0, "Recipe for Sensor3"},
        {"made other type", sit(4, true, false, 1, true, false), K::Editor, 4, "Recipe edit\u3000Recipe cannot be set."},
    };
    for (const auto& c : cases) {
        const EditDecision d = editDecision(c.s);
        EXPECT_EQ(d.kind, c.kind) << c.what;
        EXPECT_EQ(d.openMode, c.openMode) << c.what;
        EXPECT_EQ(d.title, c.title) << c.what;
    }
}

TEST(SelectorEdit, ChooseMeasuringTable) {
    const EditCase cases[] = {
        {"default same type", sit(60, true, true, 0, true, true), K::Editor, 7,
         "Recipe for Sensor3  Recipe cannot be set."},
        {"default other type", sit(60, true, true, 1, true, true), K::Editor, 7, "Default Recipe cannot be edited."},
        {"default empty", sit(60, false, true, 0, true, true), K::Message, 0, "Default Recipe cannot be edited."},
        {"in use by another", sit(4, true, false, 0, true, true, true, true), K::Editor, 7,
         "Recipe for Sensor3   Recipe cannot be edited."},
        {"this only", sit(4, true, false, 0, true, true, false, true), K::Editor, 7,
         "Recipe for Sensor3   Recipe cannot be set."},
        {"made", sit(4, true, false, 0, true, true), K::Editor, 4, "Recipe edit\u3000Recipe cannot be set."},
        {"empty", sit(4, false, false, 0, true, true), K::Editor, 4, "Recipe edit\u3000Recipe cannot be set."},
    };
    for (const auto& c : cases) {
        const EditDecision d = editDecision(c.s);
        EXPECT_EQ(d.kind, c.kind) << c.what;
        EXPECT_EQ(d.openMode, c.openMode) << c.what;
        EXPECT_EQ(d.title, c.title) << c.what;
    }
}

// --- Write-back ---------------------------------------------------------

TEST(SelectorWriteBack, ScanOverTrendKeepsTrendFieldsClearsRatios) {
    Table t;
    RecipeRecord& slot = t[0];
    slot.mode = ModeTrend;
    slot.channelMass[0] = 28;
    slot.channelOn[0] = 1;
    slot.ratio1On = 1;
    slot.ratio2On = 1;
    slot.idleAlarmSet.judgmentCount = 9;
    slot.defaultRecipe = 0;
    slot.reserved54[0] = 0x5a;
    RecipeRecord& e = t[1];
    std::memcpy(&e, &slot, sizeof e);
    e.mode = ModeScan;
    e.setName("Scan now");
    e.channelMass[0] = 99;          // would-be Trend change: not the Scan's to write
    e.scanFirstMass = 2;
    e.scanLastMass = 50;
    e.scanEndMinutes = 0;
    e.scanEndMode = 1;
    e.scanSamplingTenths = 0;
    e.scanAutoSampling = 0;
    e.ratio1On = 1;
    e.calcActive = 1;
    WriteBackRules rules;
    rules.types = &kTypes;
    rules.sensorType = 0;
    writeBackByMode(e, slot, rules);
    EXPECT_EQ(slot.mode, ModeScan);
    EXPECT_EQ(slot.nameText(), "Scan now");
    EXPECT_EQ(slot.channelMass[0], 28);
    EXPECT_EQ(slot.channelOn[0], 1);
    EXPECT_EQ(slot.idleAlarmSet.judgmentCount, 9);
    EXPECT_EQ(slot.ratio1On, 0);
    EXPECT_EQ(slot.ratio2On, 0);
    EXPECT_EQ(slot.scanLastMass, 50);
    EXPECT_EQ(slot.scanEndMode, 0) << "an end time of nothing is continuous";
    EXPECT_EQ(slot.scanSamplingTenths, 1);
    EXPECT_EQ(slot.scanAutoSampling, 1);
    EXPECT_EQ(slot.calcActive, 1);
    EXPECT_EQ(slot.modelCode, HeadTVL);
    EXPECT_EQ(slot.reserved54[0], 0x5a);
}

TEST(SelectorWriteBack, HeLeakChannel20AndOtherModes) {
    Table t;
    RecipeRecord& slot = t[0];
    RecipeRecord& e = t[1];
    e.mode = ModeHeLeak;
    e.channelMass[19] = 4;
    e.channelOn[19] = 1;
    e.trendSamplingTenths = 5;
    e.analogFirstMass = 7;          // not He leak's
    WriteBackRules rules;
    rules.types = &kTypes;
    rules.sensorType = 1;
    writeBackByMode(e, slot, rules);
    EXPECT_EQ(slot.channelMass[19], 100) << "Ch20 at the type's maximum mass";
    EXPECT_EQ(slot.channelOn[19], 0);
    EXPECT_EQ(slot.trendSamplingTenths, 5);
    EXPECT_EQ(slot.analogFirstMass, 0);
    EXPECT_EQ(slot.modelCode, HeadPNQ);

    e.mode = ModeDegas;
    e.degasSendCount = 0x1234;
    slot.degasSendCount = 0x7700;
    writeBackByMode(e, slot, rules);
    EXPECT_EQ(slot.degasSendCount, 0x7734) << "only the low byte is the editor's";

    rules.sensorType = 77;   // beyond the table
    writeBackByMode(e, slot, rules);
    EXPECT_EQ(slot.modelCode, 0);
}

TEST(SelectorWriteBack, LinearityOnlyForTvlScanTrendAndNotForDefaults) {
    Table t;
    RecipeRecord& slot = t[0];
    RecipeRecord& e = t[1];
    e.mode = ModeScan;
    WriteBackRules rules;
    rules.types = &kTypes;
    rules.sensorType = 0;
    rules.editorLinearity = 1;
    rules.linearityFlag = true;
    writeBackByMode(e, slot, rules);
    EXPECT_EQ(slot.linearityCorrection, 1);
    rules.linearityFlag = false;
    writeBackByMode(e, slot, rules);
    EXPECT_EQ(slot.linearityCorrection, 0);
    rules.linearityFlag = true;
    rules.sensorType = 1;   // PNQ
    writeBackByMode(e, slot, rules);
    EXPECT_EQ(slot.linearityCorrection, 0);
    slot.linearityCorrection = 1;
    rules.applyLinearity = false;   // a default recipe keeps its byte
    writeBackByMode(e, slot, rules);
    EXPECT_EQ(slot.linearityCorrection, 1);
}

}  // namespace
