#pragma once
// The start-up and shut-down sequences of the main program, as an ordered
// list of calls into StartupHooks. The order and the conditions live here;
// what each step does lives behind the hooks (the application object, the
// main frame, the plant links), so the order can be tested with a recording
// fake and the real program wires the real objects.
#include <cstdint>
#include <string>

#include "program/command_line.h"

namespace startup {

// The option switches the sequences decide on, read after the INI file's
// cross-rules have run.
struct StartupFlags {
    int PlcFlag = 0, ClusterFlag = 0, CCLinkFlg = 0, TolimarFlag = 0, DRN_Flg = 0;
    int OPC_Server_Flg = 0, StartUpStart = 0, StartUpDialog = 1;
    int HostCOMFlag = 0, AnaOutFlag = 0, AnaOut2Flag = 0, Ver34TogetherFlag = 0;
    int NoldMode = 0;
    int TavikFlag = 0;
    std::string ExeFileName = "Nerovex.exe";
};

// Message-box answers and flags as the window layer numbers them.
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

class StartupHooks {
public:
    virtual ~StartupHooks() = default;

    // Single instance.
    virtual bool acquireInstanceLock() = 0;            // true: first instance
    virtual bool handOverToRunningInstance(const std::string& buffer260) = 0;
    virtual void enableSplash(bool on) = 0;
    virtual void loadProfileSettings() = 0;            // profile name, recent files
    virtual void registerDocumentTemplates() = 0;
    virtual void setWaitCursor(bool on) = 0;

    // Settings and the main frame, in the order they are read.
    virtual void readIniGroup1() = 0;
    virtual void readChamberNames() = 0;
    virtual bool createMainFrame() = 0;
    virtual void nameChamberButtons() = 0;
    virtual void removeUnusedMenuCommands() = 0;       // 32886, 32887
    virtual void setSettingsReady(bool ready) = 0;
    virtual void startNoldMode() = 0;                  // timer 20, exit flag, title
    virtual bool openDocumentFile(const std::string& path) = 0;
    virtual void showMainWindow() = 0;
    virtual void readProfileGeneralAndPrint() = 0;
    virtual void readIniGroup2() = 0;
    virtual void initialiseSensorTables() = 0;         // per sensor + "Sensor%d"
    virtual void readColours() = 0;
    virtual int readSensorTypes() = 0;                 // entries read
    enum class RecipeLoad { Ok, Missing, CountWrong };
    virtual RecipeLoad readRecipes() = 0;
    virtual void createHostDataLink() = 0;             // only with TavikFlag
    virtual void readIniGroup3() = 0;                  // and the analog boards
    virtual void buildOptionText() = 0;
    virtual void fillTimeAxisLabels() = 0;
    virtual void setCommLogDates() = 0;
    virtual void createCommLogFolders() = 0;
    // The program folder takes new files (settings, logs, automatic saves).
    virtual bool programFolderWritable() { return true; }
    virtual void prepareHostLine() = 0;                // only with HostCOMFlag
    virtual void readGasNames() = 0;
    virtual void checkDiskSpaceAndArmTimer() = 0;
    virtual void createLocks() = 0;                    // AppLock, SettingsReady, SensorLocks
    virtual void startPlcLink() = 0;
    virtual void clearAutoStartFlags() = 0;
    virtual void readPeakAlarmAndLayout() = 0;
    virtual void showAllBars() = 0;
    virtual void createLogs() = 0;
    virtual bool ctrlHeld() = 0;
    virtual bool sensorCheckedAndNotConnected(int sensor) = 0;
    virtual void connectSensor(int sensor) = 0;
    virtual void dispatchOneMessage() = 0;
    // A close or termination request (SIGTERM, SIGINT, SIGHUP) has come in:
    // the sensors not yet connected at start-up are left alone and the
    // Sensor Setting dialog is not opened, so the program ends promptly.
    virtual bool closeRequested() { return false; }
    virtual void runSensorSetting() = 0;
    virtual void startWatchdog() = 0;
    virtual void keepSystemAwake(bool on) = 0;
    virtual void setInitialised(bool on) = 0;

    // Companion programs.
    virtual bool programPresent(const std::string& title) = 0;
    virtual bool startProgram(const std::string& relativePath) = 0;
    virtual void pumpMessagesFor(int ms) = 0;
    virtual void closeProgram(const std::string& title) = 0;
    virtual bool olderProgramRunning() = 0;

    // Messages shown by the sequence itself.
    virtual int messageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
    virtual void reportRefusedSetting(const std::string& text) = 0;

    // The flags after the INI cross-rules (read at the points that need them).
    virtual StartupFlags flags() = 0;

    // Shut-down steps.
    virtual void stopPlcPoll() = 0;
    virtual void savePrinterSettings() = 0;
    virtual bool initialised() = 0;
    virtual bool hostPortOpen() = 0;
    virtual void closeHostLine() = 0;
    virtual void writeIniBack() = 0;                   // [UNIT], [QMASSLOG], [REMOTECOM]
    virtual void writeProfileBack() = 0;               // the session's profile settings
    virtual void writeAddressesBack() = 0;             // [IPADDRESS]
    virtual void setAnalogOutZero(int channel) = 0;    // Ver.1 board, channels 1..4
    virtual bool analogOut2Open() = 0;
    virtual void zeroAnalogOut2() = 0;
    virtual void deleteHeLogDocuments() = 0;
    virtual void deleteLogs() = 0;
    virtual void stopWatchdog() = 0;
};

// What a start ended with.
enum class StartResult {
    Running,        // the main window runs; enter the message loop
    HandedOver,     // a running instance took the file; end with 0
    Failed,         // start-up refused; end with a non-zero code
};

// The texts of the start-up failures.
inline constexpr const char* kIniIncorrect =
    "Because CorvaneRGA.INI is incorrect, CorvaneRGA cannot be started up.";
inline constexpr const char* kIniCaption = "INI file malfunction";
inline constexpr const char* kRcpMissing =
    "Because CorvaneRGA.RCP is not found, CorvaneRGA cannot be started up.";
inline constexpr const char* kRcpCountWrong =
    "Because CorvaneRGA.INI or CorvaneRGA.RCP is incorrect,\n CorvaneRGA is not good at "
    "startup.Continue the StartUp?";
inline constexpr const char* kRcpCaption = "Recipe file error";
inline constexpr const char* kFolderNotWritable =
    "The program folder cannot be written.\nSettings, logs and automatically saved data "
    "will not be kept.";
inline constexpr const char* kFolderCaption = "Program folder error";

StartResult runInitInstance(StartupHooks& hooks, const CommandLine& cl);
// Returns the process exit code (`frameworkResult` when nothing overrides it).
int runExitInstance(StartupHooks& hooks, int frameworkResult);

// The companion-program step of the start-up (only with CCLinkFlg,
// StartUpStart 1 and no OPC server).
void startCompanions(StartupHooks& hooks, const StartupFlags& f, bool plcWorkerStarted);

}  // namespace startup
