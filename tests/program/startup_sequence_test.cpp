// The order and conditions of the start-up and shut-down sequences, through a
// recording fake of their hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program/command_line.h"
#include "program/companions.h"
#include "program/startup_sequence.h"

using startup::StartResult;
using startup::StartupFlags;
using startup::StartupHooks;

namespace {

// Stands in for the whole program behind the sequences. Most hooks only add a short text to calls,
// so a test compares the order of steps as plain strings; the fields below decide what the hooks
// answer and are set before the sequence runs. The pure questions, such as closeRequested,
// programPresent, flags, initialised or programFolderWritable, record nothing, so they never show
// up in an expected list. A new hook that records will change the full lists in the normal start
// and complete shutdown tests.
class RecordingHooks : public StartupHooks {
public:
    std::vector<std::string> calls;
    StartupFlags f;
    bool firstInstance = true;
    bool frameOk = true;
    bool openOk = true;
    int types = 3;
    RecipeLoad recipes = RecipeLoad::Ok;
    // Every message box gets this same answer. With Yes as the default, a start that asks whether
    // to go on does go on unless the test says otherwise.
    int answer = startup::kIdYes;
    bool ctrl = false;
    // Written by setInitialised and read back by initialised, so a shutdown test can set it
    // directly instead of running a start first.
    bool init = false;
    bool folderWritable = true;
    bool programFolderWritable() override { return folderWritable; }
    int closeDuringConnectOf = 0;  // a termination request arrives while this sensor connects
    // Once true it stays true: no hook here resets it, so every later closeRequested call sees the
    // request.
    bool closing = false;
    // The list is only searched, so its order says nothing about the order in which sensors get
    // connected.
    std::vector<int> checked;  // sensors checked and not connected
    std::vector<std::string> present;
    bool older = false;
    std::string handedOver;

    void rec(std::string s) { calls.push_back(std::move(s)); }
    bool called(const std::string& s) const {
        return std::find(calls.begin(), calls.end(), s) != calls.end();
    }
    // Returns calls.size() for a text that was not recorded, which is larger than every real
    // index. A "less than" check therefore also holds when the right-hand call is missing; where
    // that matters, check first that the result is below calls.size().
    long indexOf(const std::string& s) const {
        return std::find(calls.begin(), calls.end(), s) - calls.begin();
    }

    bool acquireInstanceLock() override { rec("lock"); return firstInstance; }
    // Keeps the buffer exactly as passed, with its padding, so the tests can check its size as
    // well as the name in it.
    bool handOverToRunningInstance(const std::string& b) override { rec("handOver"); handedOver = b; return true; }
    void enableSplash(bool on) override { rec(on ? "splash on" : "splash off"); }
    void loadProfileSettings() override { rec("profile"); }
    void registerDocumentTemplates() override { rec("templates"); }
    void setWaitCursor(bool on) override { rec(on ? "wait on" : "wait off"); }
    void readIniGroup1() override { rec("ini1"); }
    void readChamberNames() override { rec("chambers"); }
    bool createMainFrame() override { rec("frame"); return frameOk; }
    void nameChamberButtons() override { rec("chamberButtons"); }
    void removeUnusedMenuCommands() override { rec("menu"); }
    void setSettingsReady(bool r) override { rec(r ? "ready 1" : "ready 0"); }
    void startNoldMode() override { rec("nold"); }
    bool openDocumentFile(const std::string& p) override { rec("open " + p); return openOk; }
    void showMainWindow() override { rec("show"); }
    void readProfileGeneralAndPrint() override { rec("general"); }
    void readIniGroup2() override { rec("ini2"); }
    void initialiseSensorTables() override { rec("sensors"); }
    void readColours() override { rec("colours"); }
    int readSensorTypes() override { rec("types"); return types; }
    RecipeLoad readRecipes() override { rec("recipes"); return recipes; }
    void createHostDataLink() override { rec("hostlink"); }
    void readIniGroup3() override { rec("ini3"); }
    void buildOptionText() override { rec("option"); }
    void fillTimeAxisLabels() override { rec("timeaxis"); }
    void setCommLogDates() override { rec("logdates"); }
    void createCommLogFolders() override { rec("logfolders"); }
    void prepareHostLine() override { rec("hostline"); }
    void readGasNames() override { rec("gas"); }
    void checkDiskSpaceAndArmTimer() override { rec("disk"); }
    void createLocks() override { rec("locks"); }
    void startPlcLink() override { rec("plc"); }
    void clearAutoStartFlags() override { rec("autostart"); }
    void readPeakAlarmAndLayout() override { rec("peak"); }
    void showAllBars() override { rec("bars"); }
    void createLogs() override { rec("logs"); }
    // Unlike the other questions this one is recorded, which lets the normal start test fix the
    // moment at which the key is looked at.
    bool ctrlHeld() override { rec("ctrl?"); return ctrl; }
    // The answer does not change after connectSensor: a sensor in the list goes on counting as not
    // connected. A sequence that asked repeatedly until none was left would not end with this
    // fake.
    bool sensorCheckedAndNotConnected(int s) override {
        return std::find(checked.begin(), checked.end(), s) != checked.end();
    }
    // The text is recorded before the close is raised, so the sensor during whose connect the
    // request arrives still appears in calls.
    void connectSensor(int s) override {
        rec("connect " + std::to_string(s));
        if (s == closeDuringConnectOf)
            closing = true;
    }
    bool closeRequested() override { return closing; }
    void dispatchOneMessage() override { rec("dispatch"); }
    void runSensorSetting() override { rec("sensorSetting"); }
    void startWatchdog() override { rec("watchdog"); }
    void keepSystemAwake(bool on) override { rec(on ? "awake" : "sleepOk"); }
    void setInitialised(bool on) override { rec(on ? "init 1" : "init 0"); init = on; }
    bool programPresent(const std::string& t) override {
        return std::find(present.begin(), present.end(), t) != present.end();
    }
    // Recorded first and then compared with closeDuring, so the start that triggers the close is
    // itself part of the log. The start always counts as successful.
    bool startProgram(const std::string& p) override {
        rec("start " + p);
        closeIfAt("start " + p);
        return true;
    }
    // No time passes here; only the length of the wait is recorded, which keeps the tests fast.
    void pumpMessagesFor(int ms) override {
        rec("pump " + std::to_string(ms));
        closeIfAt("pump " + std::to_string(ms));
    }
    // A close asked while this call runs (a termination request during the
    // wait, or right after a start).
    std::string closeDuring;
    // Compares with the full recorded text, such as "pump 3000". Left empty, closeDuring matches
    // neither a start nor a wait, so no close is raised.
    void closeIfAt(const std::string& call) {
        if (call == closeDuring)
            closing = true;
    }
    void closeProgram(const std::string& t) override { rec("close " + t); }
    bool olderProgramRunning() override { return older; }
    // Caption and text are joined as "box caption: text", the form the failure tests look for. The
    // button and icon flags are ignored.
    int messageBox(const std::string& text, const std::string& caption, unsigned) override {
        rec("box " + caption + ": " + text);
        return answer;
    }
    // The refused text is dropped, so tests can see that a setting was refused but not with which
    // words.
    void reportRefusedSetting(const std::string& t) override { rec("refused"); }
    StartupFlags flags() override { return f; }
    void stopPlcPoll() override { rec("stopPoll"); }
    void savePrinterSettings() override { rec("printer"); }
    bool initialised() override { return init; }
    bool hostPortOpen() override { return true; }
    void closeHostLine() override { rec("closeHost"); }
    void writeIniBack() override { rec("writeIni"); }
    void writeProfileBack() override { rec("writeProfile"); }
    void writeAddressesBack() override { rec("writeAddr"); }
    void setAnalogOutZero(int ch) override { rec("ao0 " + std::to_string(ch)); }
    bool analogOut2Open() override { return true; }
    void zeroAnalogOut2() override { rec("ao2zero"); }
    void deleteHeLogDocuments() override { rec("helog"); }
    void deleteLogs() override { rec("deleteLogs"); }
    void stopWatchdog() override { rec("stopWatchdog"); }
};

// Goes through the real parser, so the sequence tests depend on its rules for switches and file
// names too.
startup::CommandLine cmd(std::vector<std::string> args) { return startup::parseCommandLine(args); }

}  // namespace

// The word must be the only argument and in capitals. An extra argument on either side, even an
// empty one, turns the mode off.
TEST(CommandLine, NoldOnlyWhenTheWholeLineIsTheWord) {
    EXPECT_TRUE(cmd({"NOLD"}).noldMode);
    EXPECT_TRUE(cmd({"NOLD"}).fileName.empty());
    auto x = cmd({"NOLD", "x"});
    EXPECT_FALSE(x.noldMode);
    EXPECT_EQ(x.fileName, "NOLD");  // parsed as any other command line
    EXPECT_FALSE(cmd({"nold"}).noldMode);
    EXPECT_FALSE(cmd({"", "NOLD"}).noldMode);
}

TEST(CommandLine, FileNameAndSplashSwitch) {
    // A switch is skipped when looking for the file name, and the first argument that is not a
    // switch wins: "/data/a.kzs" is taken and "second" has no effect.
    auto a = cmd({"-nologo", "/data/a.kzs", "second"});
    EXPECT_FALSE(a.showSplash);
    EXPECT_EQ(a.fileName, "/data/a.kzs");
    EXPECT_FALSE(cmd({"--no-splash"}).showSplash);
    EXPECT_TRUE(cmd({}).showSplash);
    // An unknown switch is not mistaken for a file name.
    EXPECT_TRUE(cmd({"-unknown"}).fileName.empty());
}

TEST(StartupSequence, NormalStartRunsEveryStepInOrder) {
    RecordingHooks h;
    EXPECT_EQ(startup::runInitInstance(h, cmd({})), StartResult::Running);
    // The whole list is compared, so an added, missing or moved step fails here. With default
    // flags and no file there is no "open", "plc", "hostlink" or "chamberButtons", and the setting
    // dialog runs because Ctrl is not held. "init 0" comes before the lock and "init 1" is the
    // very last step, so a start that stops part way stays marked as not initialised.
    std::vector<std::string> expected = {
        "splash on", "init 0", "lock", "profile", "templates", "wait on", "ini1", "chambers", "frame",
        "menu", "ready 0", "show", "general", "ini2", "sensors", "colours", "types", "recipes", "ini3",
        "option", "timeaxis", "logdates", "logfolders", "gas", "disk", "locks", "autostart", "peak",
        "wait off", "bars", "logs", "ctrl?", "sensorSetting", "watchdog", "awake", "init 1"};
    EXPECT_EQ(h.calls, expected);
}

TEST(StartupSequence, AProgramFolderThatCannotBeWrittenIsReportedOnceAndTheStartGoesOn) {
    RecordingHooks h;
    h.folderWritable = false;
    EXPECT_EQ(startup::runInitInstance(h, cmd({})), StartResult::Running);
    const std::string box = std::string("box ") + startup::kFolderCaption + ": " + startup::kFolderNotWritable;
    EXPECT_EQ(std::count(h.calls.begin(), h.calls.end(), box), 1);
    const auto at = std::find(h.calls.begin(), h.calls.end(), box);
    // Must hold before the neighbours are read, since end() + 1 is not a valid position. The box
    // has to sit directly between setting the log dates and creating the log folders.
    ASSERT_NE(at, h.calls.end());
    EXPECT_EQ(*(at - 1), "logdates");
    EXPECT_EQ(*(at + 1), "logfolders");
    EXPECT_EQ(h.calls.back(), "init 1");
}

TEST(StartupSequence, SecondInstanceHandsTheNameOverAndEnds) {
    RecordingHooks h;
    h.firstInstance = false;
    EXPECT_EQ(startup::runInitInstance(h, cmd({"/d/run.kzt"})), StartResult::HandedOver);
    // The buffer has a fixed size whatever the name's length: "/d/run.kzt" fills the first 10 of
    // the 260 bytes.
    EXPECT_EQ(h.handedOver.size(), 260u);
    EXPECT_EQ(h.handedOver.substr(0, 10), "/d/run.kzt");
    EXPECT_FALSE(h.called("frame"));
    // A name that does not fit the buffer is not handed over cut.
    RecordingHooks g;
    g.firstInstance = false;
    // 300 characters cannot fit in 260 bytes, so the start fails without calling the hand-over
    // hook at all.
    EXPECT_EQ(startup::runInitInstance(g, cmd({std::string(300, 'a')})), StartResult::Failed);
    EXPECT_FALSE(g.called("handOver"));
}

// A name given relative to the second start's working folder reaches the
// running instance in full, and the buffer's limit holds for the full name.
TEST(StartupSequence, SecondInstanceHandsOverTheFullName) {
    // The expected names are built from the test's own working folder, because that is what a
    // relative name is resolved against.
    const std::string here = std::filesystem::current_path().string();
    RecordingHooks h;
    h.firstInstance = false;
    EXPECT_EQ(startup::runInitInstance(h, cmd({"sub/../run.kzt"})), StartResult::HandedOver);
    const std::string full = here + "/run.kzt";
    ASSERT_EQ(h.handedOver.size(), 260u);
    // One byte more than the name is compared, so the name must be followed directly by a zero.
    // The "sub/.." part must be gone as well.
    EXPECT_EQ(h.handedOver.substr(0, full.size() + 1), full + std::string(1, '\0'));
    // Short as typed, too long once made full: not handed over cut.
    RecordingHooks g;
    g.firstInstance = false;
    // Sized so that folder, slash and name make exactly 260 characters, leaving no room for the
    // closing zero. With a folder of 40 characters the name has 219, and 40 + 1 + 219 = 260. The
    // working folder's path must be shorter than 259 characters, as the subtraction is unsigned.
    const std::string name(259 - here.size(), 'a');
    EXPECT_EQ(startup::runInitInstance(g, cmd({name})), StartResult::Failed);
    EXPECT_FALSE(g.called("handOver"));
}

TEST(StartupSequence, FailuresShowTheirMessageAndStop) {
    // One row per way the sensor types or recipes can go wrong. The answer is 0 where the failure
    // is final, and the two CountWrong rows differ only in it: No ends the start, Yes lets it run
    // to the end behind the same message.
    struct Case {
        int types;
        StartupHooks::RecipeLoad recipes;
        int answer;
        StartResult result;
        std::string box;
    } cases[] = {
        {0, StartupHooks::RecipeLoad::Ok, 0, StartResult::Failed,
         "box INI file malfunction: Because CorvaneRGA.INI is incorrect, CorvaneRGA cannot be started up."},
        {2, StartupHooks::RecipeLoad::Missing, 0, StartResult::Failed,
         "box Recipe file error: Because CorvaneRGA.RCP is not found, CorvaneRGA cannot be started up."},
        {2, StartupHooks::RecipeLoad::CountWrong, startup::kIdNo, StartResult::Failed,
         std::string("box Recipe file error: ") + startup::kRcpCountWrong},
        {2, StartupHooks::RecipeLoad::CountWrong, startup::kIdYes, StartResult::Running,
         std::string("box Recipe file error: ") + startup::kRcpCountWrong},
    };
    for (const auto& c : cases) {
        RecordingHooks h;
        h.types = c.types;
        h.recipes = c.recipes;
        h.answer = c.answer;
        EXPECT_EQ(startup::runInitInstance(h, cmd({})), c.result) << c.box;
        EXPECT_TRUE(h.called(c.box)) << c.box;
        // Both steps come after the recipes in the sequence, so they must be present exactly when
        // the start succeeded. "locks" shows that a failed start really stopped and did not just
        // return Failed at the end.
        EXPECT_EQ(h.called("init 1"), c.result == StartResult::Running);
        EXPECT_EQ(h.called("locks"), c.result == StartResult::Running);
    }
}

TEST(StartupSequence, FileOnCommandLineIsOpenedAndNoDialogRuns) {
    RecordingHooks h;
    EXPECT_EQ(startup::runInitInstance(h, cmd({"a.kzs"})), StartResult::Running);
    // The file is opened by its full name.
    EXPECT_TRUE(h.called("open " + std::filesystem::current_path().string() + "/a.kzs"));
    // The document must be open before the window is shown, so that a failed open can end the
    // start without a window having appeared, as the second half checks.
    EXPECT_LT(h.indexOf("open " + std::filesystem::current_path().string() + "/a.kzs"), h.indexOf("show"));
    EXPECT_FALSE(h.called("sensorSetting"));
    RecordingHooks bad;
    bad.openOk = false;
    EXPECT_EQ(startup::runInitInstance(bad, cmd({"missing.kzs"})), StartResult::Failed);
    EXPECT_FALSE(bad.called("show"));
}

TEST(StartupSequence, NoldModeAndDialogSwitch) {
    RecordingHooks h;
    startup::runInitInstance(h, cmd({"NOLD"}));
    EXPECT_TRUE(h.called("nold"));
    EXPECT_TRUE(h.called("sensorSetting"));
    RecordingHooks off;
    // With the flag at 0 the dialog is left out even though no file was given and Ctrl is not
    // held.
    off.f.StartUpDialog = 0;
    startup::runInitInstance(off, cmd({}));
    EXPECT_FALSE(off.called("sensorSetting"));
}

TEST(StartupSequence, CtrlHeldConnectsCheckedSensorsInOrderInsteadOfTheDialog) {
    RecordingHooks h;
    h.ctrl = true;
    // Given in descending order on purpose: the connects must follow the sensor numbers, not this
    // list.
    h.checked = {20, 3};
    startup::runInitInstance(h, cmd({}));
    EXPECT_FALSE(h.called("sensorSetting"));
    long c3 = h.indexOf("connect 3"), c20 = h.indexOf("connect 20");
    // Proves that "connect 20" was recorded. Together with the next check it also proves "connect
    // 3" was, and keeps the index c3 + 1 used below inside the vector.
    ASSERT_LT(c20, long(h.calls.size()));
    EXPECT_LT(c3, c20);
    EXPECT_EQ(h.calls[c3 + 1], "dispatch");
}

// A termination request while the sensors connect at start-up: the ones not
// yet reached are not connected, and the start-up still completes (so the
// close that follows writes the settings back).
TEST(StartupSequence, CloseRequestedDuringTheConnectsSkipsTheSensorsNotYetConnected) {
    RecordingHooks h;
    h.ctrl = true;
    // The request arrives while 5 connects, so 2 and 5 are recorded and 9 is the one left out.
    h.checked = {2, 5, 9};
    h.closeDuringConnectOf = 5;
    EXPECT_EQ(startup::runInitInstance(h, cmd({})), startup::StartResult::Running);
    EXPECT_TRUE(h.called("connect 2"));
    EXPECT_TRUE(h.called("connect 5"));
    EXPECT_FALSE(h.called("connect 9"));
    EXPECT_TRUE(h.called("init 1"));
}

TEST(StartupSequence, PlcLinkAndChamberButtonsFollowTheirFlags) {
    RecordingHooks h;
    h.f.PlcFlag = 1;
    startup::runInitInstance(h, cmd({}));
    EXPECT_TRUE(h.called("plc"));
    // The PLC link alone does not name the chamber buttons; the second run adds ClusterFlag and
    // gets them.
    EXPECT_FALSE(h.called("chamberButtons"));
    RecordingHooks c;
    c.f.PlcFlag = 1;
    c.f.ClusterFlag = 1;
    startup::runInitInstance(c, cmd({}));
    EXPECT_TRUE(c.called("chamberButtons"));
    EXPECT_LT(c.indexOf("plc"), c.indexOf("peak"));
}

TEST(Companions, StartedOnlyInCcLinkModeWithTheServerFirstWhenAbsent) {
    RecordingHooks h;
    h.f.CCLinkFlg = 1;
    h.f.StartUpStart = 1;
    startup::startCompanions(h, h.f, false);
    // The server comes first and is given 3000 ms before the other two programs are started, so
    // the wait belongs between the first and second start.
    std::vector<std::string> expected = {"start Pexo\\exe\\Pexor.exe", "pump 3000",
                                         "start Pexo\\exe\\Kavlet3264Convert.exe", "start Nerovex.exe"};
    EXPECT_EQ(h.calls, expected);

    RecordingHooks present;
    present.f = h.f;
    // The presence check goes by the title "Pexor", not by the path used to start it. A server
    // already present is not started again, but the other programs still are.
    present.present = {"Pexor"};
    startup::startCompanions(present, present.f, false);
    EXPECT_FALSE(present.called("start Pexo\\exe\\Pexor.exe"));
    EXPECT_TRUE(present.called("start Nerovex.exe"));

    RecordingHooks opc;
    opc.f = h.f;
    opc.f.OPC_Server_Flg = 1;
    startup::startCompanions(opc, opc.f, false);
    // The OPC server flag overrides the link mode: not even a wait or a message box is recorded.
    EXPECT_TRUE(opc.calls.empty());
}

// A close asked while the companions start (a termination request during
// the wait for the server) starts nothing after it.
TEST(Companions, ACloseDuringTheStartsStartsNothingMore) {
    struct Case {
        const char* closeDuring;
        std::vector<std::string> calls;
    };
    // In the first row the close arrives during the wait, so neither remaining program starts. In
    // the second it arrives as the converter starts, so only Nerovex.exe is left out.
    const Case cases[] = {
        {"pump 3000", {"start Pexo\\exe\\Pexor.exe", "pump 3000"}},
        {"start Pexo\\exe\\Kavlet3264Convert.exe",
         {"start Pexo\\exe\\Pexor.exe", "pump 3000", "start Pexo\\exe\\Kavlet3264Convert.exe"}},
    };
    for (const Case& c : cases) {
        RecordingHooks h;
        h.f.CCLinkFlg = 1;
        h.f.StartUpStart = 1;
        h.closeDuring = c.closeDuring;
        startup::startCompanions(h, h.f, false);
        EXPECT_EQ(h.calls, c.calls) << c.closeDuring;
    }
}

TEST(Companions, ExeFileNameMustBeABareName) {
    // Covers parent folders, absolute and relative paths, both kinds of slash, ".." alone and the
    // empty name. Each must be reported and must not be started.
    for (std::string bad : {"../x.exe", "/bin/sh", "a\\b.exe", "..", "", "sub/Nerovex.exe"}) {
        RecordingHooks h;
        h.f.CCLinkFlg = 1;
        h.f.StartUpStart = 1;
        h.f.ExeFileName = bad;
        startup::startCompanions(h, h.f, true);
        EXPECT_TRUE(h.called("refused")) << bad;
        EXPECT_FALSE(h.called("start " + bad)) << bad;
    }
    EXPECT_TRUE(startup::isBareFileName("Nerovex.exe"));
    EXPECT_EQ(startup::bridgeTitle("Nerovex.exe"), "Nerovex");
    // The ending is removed whatever its case, and a name without it is kept whole.
    EXPECT_EQ(startup::bridgeTitle("Nerovex.EXE"), "Nerovex");
    EXPECT_EQ(startup::bridgeTitle("abc"), "abc");
    // Backslashes become slashes and the ".exe" ending is dropped, so the Windows-style name in
    // the settings leads to a program file below the given folder.
    EXPECT_EQ(startup::companionPath("/opt/rga/", "Pexo\\exe\\Pexor.exe"), "/opt/rga/Pexo/exe/Pexor");
}

TEST(Shutdown, CompleteStartWritesBackZeroesChannelsOneToFourAndClosesCompanions) {
    RecordingHooks h;
    // No start runs in this test, so the flag a completed start would have left is set by hand.
    h.init = true;
    h.f.AnaOutFlag = 1;
    h.f.AnaOut2Flag = 1;
    h.f.HostCOMFlag = 1;
    h.f.CCLinkFlg = 1;
    EXPECT_EQ(startup::runExitInstance(h, 0), 0);
    // Settings are written back before the outputs are zeroed and the companions closed. The logs
    // are deleted only after the companions, and the system may sleep again only as the last step.
    std::vector<std::string> expected = {
        "stopPoll", "printer", "closeHost", "writeIni", "writeProfile", "writeAddr", "ao0 1", "ao0 2", "ao0 3", "ao0 4",
        "ao2zero", "helog", "close Nerovex", "close Pexor", "close Kavlet3264Convert_ForPexor",
        "deleteLogs", "stopWatchdog", "sleepOk"};
    EXPECT_EQ(h.calls, expected);
    EXPECT_FALSE(h.called("ao0 0"));
}

TEST(Shutdown, FailedStartWritesNothingButStillClosesCompanions) {
    RecordingHooks h;
    h.init = false;
    h.f.PlcFlag = 1;
    // The output flag is on, so the missing "ao0 1" can only come from the start not having
    // completed. PlcFlag is what gives the shutdown companions to close.
    h.f.AnaOutFlag = 1;
    startup::runExitInstance(h, 0);
    EXPECT_FALSE(h.called("writeIni"));
    EXPECT_FALSE(h.called("ao0 1"));
    EXPECT_TRUE(h.called("close Pexor"));
    EXPECT_TRUE(h.called("close Kavlet3264Convert_ForPexor"));
}

TEST(Shutdown, NoldModeAndOlderProgramKeepTheServer) {
    RecordingHooks nold;
    nold.f.PlcFlag = 1;
    nold.f.NoldMode = 1;
    startup::runExitInstance(nold, 0);
    EXPECT_FALSE(nold.called("close Pexor"));
    EXPECT_TRUE(nold.called("close Kavlet3264Convert_ForPexor"));  // step 7 still closes it

    RecordingHooks older;
    older.f.CCLinkFlg = 1;
    older.f.PlcFlag = 1;
    older.f.Ver34TogetherFlag = 1;
    // An older program still running keeps the server open for its own use, but only the server:
    // the bridge and the converter are closed all the same.
    older.older = true;
    startup::runExitInstance(older, 0);
    EXPECT_FALSE(older.called("close Pexor"));
    EXPECT_TRUE(older.called("close Nerovex"));
    EXPECT_TRUE(older.called("close Kavlet3264Convert_ForPexor"));
}

TEST(StartupSequence, HostDataLinkComesAfterTheRecipesOnlyWithItsFlag) {
    RecordingHooks off;
    EXPECT_EQ(startup::runInitInstance(off, cmd({})), StartResult::Running);
    EXPECT_FALSE(off.called("hostlink"));
    RecordingHooks on;
    on.f.TavikFlag = 1;
    EXPECT_EQ(startup::runInitInstance(on, cmd({})), StartResult::Running);
    // Requires the link directly after the recipes, not merely somewhere later.
    EXPECT_EQ(on.indexOf("hostlink"), on.indexOf("recipes") + 1);
    EXPECT_LT(on.indexOf("hostlink"), on.indexOf("ini3"));
    // A refused recipe file makes no link.
    RecordingHooks refused;
    refused.f.TavikFlag = 1;
    refused.recipes = StartupHooks::RecipeLoad::Missing;
    EXPECT_EQ(startup::runInitInstance(refused, cmd({})), StartResult::Failed);
    EXPECT_FALSE(refused.called("hostlink"));
}
