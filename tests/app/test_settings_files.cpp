// Where the settings files are found and how they are written back: names
// that follow the program file, any letter case, the Ver.2 board report,
// float texts and the printer keys of the profile.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/app/app_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int filesIn(const std::string& dir) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

}  // namespace

TEST(ProgramName, FollowsTheModulePath) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/opt/corvane/CorvaneRGA", "CorvaneRGA"},
        {"/opt/corvane/Foo", "Foo"},
        {"/opt/corvane/Foo.exe", "Foo"},
        {"/opt/corvane/Foo.bin", "Foo"},
        {"/opt/corvane/CorvaneRGA-4.0", "CorvaneRGA-4.0"},  // a version is no extension
        {"/opt/corvane/.hidden", ".hidden"},
        {"Bar", "Bar"},
        {"", "CorvaneRGA"},
        {"/opt/corvane/", "CorvaneRGA"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProgramNameFromModulePath(c.path), c.name) << c.path;
}

using SettingsFiles = AppFixture;

TEST_F(SettingsFiles, RenamedProgramUsesItsOwnIniAndRecipeFiles) {
    app->SetProgramFolder(dir, "Foo");
    EXPECT_EQ(app->IniPath, dir + "Foo.INI");
    EXPECT_EQ(app->RcpPath, dir + "Foo.RCP");
    writeIni("[UNIT]\nPressUnit=2\n");                 // the shipped program's file: not ours
    writeFile("Foo.INI", "[UNIT]\nPressUnit=1\n");
    ASSERT_TRUE(app->LoadIniSettings());
    EXPECT_EQ(app->PressUnit, 1);
}

// Every fixed-name file is found whatever its letter case, and a rewrite
// replaces the file found instead of adding a second one beside it.
TEST_F(SettingsFiles, FixedNamesAreFoundInAnyCase) {
    writeFile("corvanerga.ini",
              "[UNIT]\nPressUnit=1\n[AnalogOut]\nAnaOutFlag=1\n[AnalogOut2]\nAnaOut2Flag=1\n");
    writeFile("ANALOGOUT.ini", "[Sensor2]\nOutFlag=1\nOutCHNo=3\nOutRange=-8\n");
    writeFile("analogout2.INI", "[Ch4]\nOutFlag=1\nOutMassNo=40\n");
    writeFile("plcif.ini", "[ChamberName]\nChamberName3=Etch\n");
    writeFile("PEAK_ALARM.ini", "[PEAK_ALARM_2]\nGAS_NAME=Air\nMASS_NUM_1=28\n");
    writeFile("GRAPH_LAYOUT.ini", "[MATRIX]\nX=5\n");
    std::string names(kGasNameFileSize, '\0');
    std::memcpy(&names[18 * kGasNameBytes], "H2O", 3);
    writeFile("GASNAME.FIL", names);
    std::string recipes(2 * kRecipeRecordSize, '\0');
    recipes[0] = 7;
    writeFile("CorvaneRga.Rcp", recipes);

    ASSERT_TRUE(app->LoadIniSettings());
    EXPECT_EQ(app->PressUnit, 1);
    EXPECT_EQ(app->AnaOutChannelRange[3], -8);
    EXPECT_EQ(app->AnaOut2Ch[4].OutMassNo, 40);
    app->LoadChamberNames();
    EXPECT_EQ(app->ChamberNames[3], "Etch");
    app->LoadPeakAlarm();
    EXPECT_STREQ(app->PeakAlarm.Name[1], "Air");
    app->LoadGraphLayout();
    EXPECT_EQ(app->Layout.X, 5);
    app->LoadGasNames();
    EXPECT_STREQ(app->GasNames[18], "H2O");
    EXPECT_TRUE(messages.shown.empty());  // no "not found" message for any of them
    int count = 0;
    app->LoadRecipeFile(count);  // too few records: asked about, answered Yes
    EXPECT_EQ(count, 2);
    EXPECT_EQ(app->Recipe(0).bytes()[0], 7);

    const int before = filesIn(dir);
    app->PressUnit = 2;
    ASSERT_TRUE(app->WriteBackIniSettings());
    ASSERT_TRUE(app->SavePeakAlarm());
    ASSERT_TRUE(app->SaveGasNameFile());
    ASSERT_TRUE(app->SaveRecipeFile());
    EXPECT_EQ(filesIn(dir), before);
    EXPECT_NE(readAll(dir + "corvanerga.ini").find("PressUnit=2"), std::string::npos);
    EXPECT_NE(readAll(dir + "PEAK_ALARM.ini").find("PERCENT_1"), std::string::npos);
    EXPECT_EQ(readAll(dir + "CorvaneRga.Rcp").size(), std::size_t(kUserRecipes) * kRecipeRecordSize);
}

TEST_F(SettingsFiles, MissingFilesAreCreatedUnderTheirOwnNames) {
    app->RebuildGasNames();
    ASSERT_TRUE(app->SaveGasNameFile());
    ASSERT_TRUE(app->WriteBackIniSettings());
    EXPECT_TRUE(fs::exists(dir + "GasName.fil"));
    EXPECT_TRUE(fs::exists(dir + "CorvaneRGA.INI"));
}

// The Ver.2 board: a board that did not open is reported once and its
// option stays as read; an opened one drives measurements.
TEST_F(SettingsFiles, AnalogBoardTwoOutcome) {
    const struct {
        int flag;
        bool opened;
        bool reported;
        int ready, autoMes, plc;
    } cases[] = {
        {1, false, true, 0, 1, 1},   // PLC link on: measurements driven by it
        {1, true, false, 1, 1, 0},
        {0, false, false, 0, 1, 1},
        {0, true, false, 0, 1, 1},   // no option: an "opened" board counts for nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << " opened " << c.opened);
        messages.shown.clear();
        app->AnaOut2Flag = c.flag;
        app->AnalogOut2Ready = 0;
        app->AutoMesFlag = 0;
        app->PlcFlag = 1;
        app->SettleAnalogBoard2(c.opened);
        ASSERT_EQ(messages.shown.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(messages.shown[0].caption, "Recognition error Analog Output Board");
            EXPECT_EQ(messages.shown[0].text,
                      "Analog output board can not be initialized.Analog output option is not available.\nIf you use "
                      "the option, please restart it to check the connection of analog output board.");
            EXPECT_EQ(messages.shown[0].type, appmsg::Ok | appmsg::IconExclamation | appmsg::TaskModal);
        }
        EXPECT_EQ(app->AnaOut2Flag, c.flag);
        EXPECT_EQ(app->AnalogOut2Ready, c.ready);
        EXPECT_EQ(app->AutoMesFlag, c.autoMes);
        EXPECT_EQ(app->PlcFlag, c.plc);
    }
}

TEST_F(SettingsFiles, ProfileFloatsHaveThreeExponentDigits) {
    app->LoadRegistrySettings();
    app->Sensor[3].SensSEM1 = 1e-5;
    app->Sensor[3].RemotePressVK4 = 2.5;
    app->Sensor[3].RemotePress_DPGA_1000D_END = 1e5;
    ASSERT_TRUE(app->SaveRegistrySettings());
    EXPECT_EQ(profile->getString("Sensor3", "SensSEM1"), "1.000000e-005");
    EXPECT_EQ(profile->getString("Sensor3", "RemotePressVK4"), "2.500000e+000");
    EXPECT_EQ(profile->getString("Sensor3", "RemotePress_DPGA_1000D_END"), "1.000000e+005");
}

// Orientation and paper size are the printer's: written back only when
// start-up took printer settings over; the margins always.
TEST_F(SettingsFiles, PrinterKeysOnlyWhenPrinterSettingsWereTakenOver) {
    app->LoadRegistrySettings();
    app->Orient = 1;
    app->PaperSize = 8;
    app->MarginTop = 500;
    ASSERT_TRUE(app->SaveRegistrySettings());
    EXPECT_FALSE(profile->has("Print", "Orient"));
    EXPECT_FALSE(profile->has("Print", "PaperSize"));
    EXPECT_EQ(profile->getInt("Print", "Margin Top", 0), 500);

    int block = 0;
    app->PrinterSettingsLock = &block;
    ASSERT_TRUE(app->SaveRegistrySettings());
    EXPECT_EQ(profile->getInt("Print", "Orient", 0), 1);
    EXPECT_EQ(profile->getInt("Print", "PaperSize", 0), 8);
    app->PrinterSettingsLock = nullptr;
}

// Gauge kind 2's pair is the "VK4" one; the "PG" gauge is never offered.
TEST_F(SettingsFiles, KindTwoThresholdsAreTheVk4Pair) {
    profile->writeString("Sensor4", "RemotePressPG", "3.0");
    profile->writeString("Sensor4", "RemotePressPGEnd", "3.2");
    profile->writeString("Sensor4", "RemotePressVK4", "0.6");
    profile->writeString("Sensor4", "RemotePressVK4End", "0.8");
    app->LoadRegistrySettings();
    const AutoStartPressures p = AutoStartPressuresOf(app->Sensor[4]);
    EXPECT_DOUBLE_EQ(p.Kind2Start, 0.6);
    EXPECT_DOUBLE_EQ(p.Kind2End, 0.8);
    EXPECT_DOUBLE_EQ(p.Start, 5e-3);
    EXPECT_DOUBLE_EQ(p.End, 5e-3);
}

TEST_F(SettingsFiles, RecentFileListKeepsTheLastFiveNewestFirst) {
    for (int i = 1; i <= 6; ++i) app->AddToRecentFileList(dir + "f" + std::to_string(i) + ".kzs");
    app->AddToRecentFileList(dir + "f4.kzs");  // opened again: moves to the top, no duplicate
    const std::vector<std::string> want = {dir + "f4.kzs", dir + "f6.kzs", dir + "f5.kzs", dir + "f3.kzs",
                                           dir + "f2.kzs"};
    plat::RegistryProfile reread(profile->path());  // already on disk
    EXPECT_EQ(reread.recentFiles(10), want);
}
