#pragma once
// The application object of the main program: the one shared data model that
// holds every setting read at start-up, the recipe table, the per-sensor
// tables indexed by sensor number 1..32, the locks of the sensor link and the
// pointers to each connected sensor's document and window.
//
// Start-up fills it through the loaders declared here (program INI file,
// registry profile, recipe file, start-up tables); shut-down writes part of it
// back. The loaders report to the operator only through an AppMessages object.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_messages.h"
#include "app/expression.h"
#include "app/sensor_tables.h"
#include "app/startup_tables.h"
#include "platform/core/settings_write.h"
#include "platform/core/sync.h"
#include "recipes/recipe_record.h"

namespace plat {
class IniDocument;
class RegistryProfile;
}  // namespace plat

class CMainFrame;
class CUdpNetwork;
class CLog;
class CPlcLog;
class CWDThread;

#ifndef CORVANE_COLORREF_DEFINED
#define CORVANE_COLORREF_DEFINED
using COLORREF = std::uint32_t;  // 0x00bbggrr: red in the lowest byte
#endif

inline constexpr int kRecipeSlots = 1000;        // 0..999
inline constexpr int kRecipeTableSize = 1001;    // plus the spare working record
inline constexpr int kUserRecipes = 60;          // slots 0..59
inline constexpr int kFirstDefaultRecipe = 60;   // slots 60..99
inline constexpr int kFirstExtendedRecipe = 100; // slots 100..999 (inspection option)
inline constexpr int kSpareRecipeSlot = 1000;
inline constexpr int kMaxSensorTypes = 20;
inline constexpr int kTraceColors = 23;          // ch1..ch20, Total, analog1, analog2
inline constexpr int kPlcColors = 13;

// The idle background thread the application keeps for its whole run. It
// wakes every 100 ms and looks whether it was armed with a time-out; nothing
// arms it, so it only sleeps. Stopped and joined at exit (never suspended):
// a stop ends the current sleep at once.
class CWDThread {
public:
    static constexpr int kPeriodMs = 100;
    // How the thread sleeps: waits `ms` or until `stop` is requested.
    using Sleeper = std::function<void(std::stop_token stop, int ms)>;

    CWDThread();
    explicit CWDThread(Sleeper sleeper) : sleeper_(std::move(sleeper)) {}
    ~CWDThread() { Stop(); }
    void Start();
    void Stop();
    bool Running() const { return worker_.running(); }
    // How many times the loop has woken (observable by tests).
    long Wakeups() const { return wakeups_.load(); }

private:
    std::atomic<int> remainingMs_{0};
    std::atomic<int> armed_{0};
    std::atomic<long> wakeups_{0};
    Sleeper sleeper_;
    plat::WorkerThread worker_;
};

class CVarnixMVXApp {
public:
    CVarnixMVXApp();
    ~CVarnixMVXApp();
    CVarnixMVXApp(const CVarnixMVXApp&) = delete;
    CVarnixMVXApp& operator=(const CVarnixMVXApp&) = delete;

    // ---------------------------------------------------------------- files
    // Program folder (ends with '/'), the program INI file and the recipe
    // file. Taken from the platform at construction; tests point them at a
    // temporary folder.
    void SetProgramFolder(const std::string& folder, const std::string& programName = "CorvaneRGA");
    std::string ProgramFolder;
    std::string IniPath;      // <folder>/<name>.INI
    std::string RcpPath;      // <folder>/<name>.RCP
    std::string ProgramName = "CorvaneRGA";
    // The settings and table files keep their names from an installation
    // made elsewhere, where letter case did not matter: each is looked up
    // in the program folder regardless of case, and a rewrite goes to the
    // file found. When none exists, the name as given.
    std::string SettingsFile(const std::string& name) const;
    std::string IniFile() const { return FoundOrGiven(IniPath); }
    std::string RcpFile() const { return FoundOrGiven(RcpPath); }
    // `path` itself when its folder holds no file of that name in any case.
    static std::string FoundOrGiven(const std::string& path);

    // Operator messages of the loaders. Never null (a silent default).
    void SetMessages(AppMessages* m);
    AppMessages& Messages() { return *messages_; }

    // Registry profile used by Load/SaveRegistrySettings (not owned). When
    // null, a profile at the default location is opened on demand.
    plat::RegistryProfile* Profile = nullptr;

    // ----------------------------------------------------------- loaders
    // Program INI file, groups 1..3 in start-up order, with the cross rules
    // between options. Each reads through `ini` (the file loaded once).
    // Group 3 also reads "AnalogOut.INI"/"AnalogOut2.INI" when their options
    // are on; what follows from an opened Ver.2 board is applied by
    // ApplyAnalogBoardRules once the plant code has tried to open it.
    void LoadIniGroup1(const plat::IniDocument& ini);
    void LoadIniGroup2(const plat::IniDocument& ini);
    void LoadIniGroup3(const plat::IniDocument& ini);
    // Sensor addresses of [IPADDRESS] (part of group 3).
    void LoadSensorAddresses(const plat::IniDocument& ini);
    // "AnalogOut.INI" / "AnalogOut2.INI" settings (the boards themselves are
    // opened by the plant link code). Channel ranges of the Ver.1 board are
    // derived into AnaOutChannelRange[1..4].
    void LoadAnalogOutSettings();
    void LoadAnalogOut2Settings();
    // Option rules that depend on the analog boards: an opened Ver.2 board
    // turns automatic measurement on and the PLC and sequencer links off;
    // the PLC link turns automatic measurement on.
    void ApplyAnalogBoardRules(bool ver2BoardOpen);
    // What follows the attempt to open the Ver.2 board (only made when
    // AnaOut2Flag is set): a board that did not open is reported to the
    // operator, AnaOut2Flag stays as read; then the board rules apply.
    void SettleAnalogBoard2(bool opened);
    // All three groups from IniPath (convenience for tests and tools).
    bool LoadIniSettings();
    // Shut-down write-back of the keys that change at run time. Returns
    // false when the file could not be written (told once, as at the exit).
    bool WriteBackIniSettings();
    // Writes sensor `n`'s optional address ([IPADDRESS] oSensor<n>) at once,
    // as the unit took it: a kill afterwards keeps it.
    bool WriteOptionalAddress(int n);

    // Registry profile: "General" (with "Zoomed"), "Print", "Sensor1".."Sensor32",
    // the colours. Save writes what the main frame writes back on exit.
    void LoadRegistrySettings();
    void LoadGeneralSettings(plat::RegistryProfile& p);
    void LoadPrintSettings(plat::RegistryProfile& p);
    void LoadSensorSettings(plat::RegistryProfile& p, int sensor);
    void LoadColorSettings(plat::RegistryProfile& p);
    bool SaveRegistrySettings();
    void SaveGeneralSettings(plat::RegistryProfile& p);
    void SavePrintSettings(plat::RegistryProfile& p);
    void SaveSensorSettings(plat::RegistryProfile& p, int sensor);
    void SaveColorSettings(plat::RegistryProfile& p);
    // The recent-file list of the File menus: the last kRecentFiles data
    // files opened, newest first, kept in the profile at once.
    static constexpr int kRecentFiles = 5;
    void AddToRecentFileList(const std::string& path);

    // Recipe file and [RCP] defaults. LoadRecipeFile returns false when the
    // file is missing (after the "Recipe file error" message); otherwise it
    // adds the whole records read to `count`. LoadDefaultRecipes adds each
    // complete [RCP] line. CheckRecipeCount asks the operator when the count
    // is not the expected one and returns false when the start is to end.
    bool LoadRecipeFile(int& count);
    // The records of a recipe file image into the slots; returns the number
    // of whole records (record size chosen by the image's length).
    int LoadRecipeImage(std::string_view image);
    // The same for the first bytes of a file of `fileLength` bytes.
    int LoadRecipeImage(std::string_view image, std::uint64_t fileLength);
    int LoadDefaultRecipes(const plat::IniDocument& ini);
    int ExpectedRecipeCount() const { return InspectionFlag ? 1120 : 220; }
    bool CheckRecipeCount(int count);
    // Whole recipe step of start-up: file, defaults, count check.
    bool LoadRecipes(const plat::IniDocument& ini);
    // Writes slots 0..59 (and 100..999 with the inspection option) with an
    // atomic replace. Returns false when the file could not be written; the
    // old file is then untouched.
    bool SaveRecipeFile();
    // SaveRecipeFile after a change of the user's recipes: when the file
    // cannot be written the operator hears of it ("Recipe file error"), and
    // the table in memory keeps the change. Every place that changes
    // recipes writes them through this one call.
    bool SaveRecipeFileReporting();
    // The question asked when the record count is wrong; returns true to go
    // on. Defaults to asking through Messages().
    std::function<bool()> AskContinueAfterRecipeError;
    // A command changed settings of sensor `sensor` that its profile section
    // keeps (a calibrated sensitivity, the ANY mass, the FC values): the
    // program writes the section to the disk at once. Unset: they reach it
    // with the sensor's next settings save.
    std::function<void(int sensor)> SensorSettingsChanged;
    void NoteSensorSettingsChanged(int sensor) {
        if (SensorSettingsChanged)
            SensorSettingsChanged(sensor);
    }

    // Start-up tables.
    bool LoadSensorTypes(const plat::IniDocument& ini);  // false: no types (message shown)
    void LoadGasNames();
    // Writes GasName.fil; a failure is told as every settings write's.
    bool SaveGasNameFile(plat::WriteAt at = plat::WriteAt::Command);
    void RebuildGasNames();
    void LoadChamberNames();
    void LoadPeakAlarm();
    bool SavePeakAlarm();                   // write-back of OnSettingGasDefinitions (failure told)
    void LoadGraphLayout();
    void FillTimeAxisLabels();

    // Watchdog thread.
    void StartWatchdog();
    void StopWatchdog();

    // The program's pressure unit factor from Pa (1, 0.0075, 0.01).
    double PressureUnitFactor() const;
    static COLORREF DimColor(COLORREF c);
    // The recipe slot `slot` (0..1000).
    RecipeRecord& Recipe(int slot) { return RecipeTable[slot]; }
    // The built-in default address of sensor 1..32.
    static std::uint32_t DefaultSensorAddress(int sensor);

    // ------------------------------------------------------ framework links
    CMainFrame* MainWnd = nullptr;
    void* SensorDocTemplate = nullptr;
    void* HeLogDocTemplate = nullptr;
    CLog* AlarmLog = nullptr;
    CPlcLog* PlcLog = nullptr;
    std::unique_ptr<CWDThread> Watchdog;
    std::atomic<int> Initialised{0};
    std::atomic<int> SettingsReady{0};
    int PlcWorkerStarted = 0;
    int NoldMode = 0;
    std::uint8_t SettingsLocked = 0;
    std::string OptionText;
    int CurrentSensor = 0;          // sensor of the last activated window
    int GraphOnlyLayout = 0;
    int ViewRefreshRequest = 0;
    int RemoteOperation = 0;        // the sensor windows offer Local/Remote commands
    std::atomic<int> CCLinkAlive{0}; // written by the PLC poll thread

    // ------------------------------------------ program options (INI file)
    // group 1
    int PlcFlag = 0, ClusterFlag = 0, DorskFlag = 0;
    int CCLinkFlg = 0, AutoStartFlag = 0;
    char ExeFileName[32] = {};
    std::uint8_t StartUpStart = 0;
    int MassValueOnlyOutPutMode = 0, ScanModePLCEnableFlag = 0, ScanModePLC_ChannelMax = 300;
    int ScanModeAlarmPLCEnableFlag = 0, OutputWordSizeOfSensor = 70;
    int MakeResultFolder_AtRemote_Lot_f = 1, MakeResultFolder_AtRemote_Glass_f = 1;
    int MakeResultFolder_AtRemote_Hour_f = 1;
    int NumberOfCalcToHost = 100, CommunicationType = 0, MultiAlarmFlag = 0, Ver34TogetherFlag = 0;
    // group 2
    int PressUnit = 0;              // 0 Pa, 1 Torr, other mbar
    int BackgroundMassNo = 0;
    int AutoMesFlag = 0;
    int WaitTime = 5;
    int TolimarFlag = 0, VirtualFlag = 1;
    std::string VerCommentStr;      // empty when not set
    int TavikFlag = 0;
    int Auto_CSV_Save_Flag = 0;
    char Auto_CSV_Save_Path[256] = {};
    int IL_CMD = 0;
    int OPC_Server_Flg = 0;
    int GasAlarmDisable = 0, CalcAlarmDisable = 0;
    int AutoMassCalibDisable = 0;   // [AUTO_MASS_CALIBRATION] Disable
    int AnalogRecipe_ScanMax = 2500;
    int InspectionFlag = 0;
    int DRN_Flg = 0;
    // group 3
    int WriteMultiplier = 4, WriteConstant = 500, ReadInterval = 20, ReadMultiplier = 4, ReadConstant = 500;
    int IGType = 1;
    int QLogFlag = 1;
    std::int64_t QLogDirSize = 12000000;
    int MODE = 0, PORT = 2, HostBaudRate = 0, HostCOMFlag = 0;
    int HLogFlag = 1;
    std::int64_t HLogDirSize = 4000000;
    int HeProofFlag = 0, LinearityFlag = 0;
    int AnaOutFlag = 0, AnaOut2Flag = 0;
    int HostPortOpen = 0;           // serial host line open (cleared at start)
    int AnalogOut2Ready = 0;        // set by the plant code when the Ver.2 board opened

    // Analog output boards
    char DeviceName[30] = {};
    std::int16_t BoardId = 0;
    std::array<AnalogOutputAssignment, kSensorSlots> AnaOut{};   // 1..32
    std::array<int, 5> AnaOutChannelRange{};                     // channels 1..4
    std::array<AnalogOutput2Channel, 5> AnaOut2Ch{};             // channels 1..4
    int SignalFilRf = 0, SignalMes = 0, SignalStatic = 0, SignalError = 0;

    // -------------------------------------------- registry: General, Print
    int Zoomed = 1;
    int PlcAdr = 0, ComPort = 0, BaudRate = 0, PeakSearch = 1, StartUpDialog = 1, RecipeSelect = 1;
    int RcpListCol[4] = {40, 80, 150, 100};
    int ChamberSystem = 0;
    int ArCoef = 0;
    int Orient = 2, PaperSize = 9;
    int MarginTop = 1000, MarginBottom = 1000, MarginLeft = 1000, MarginRight = 1000;
    int PrintLineWidth = 2;
    void* PrinterSettingsLock = nullptr;   // the framework's device-mode block while applied
    int SerialPortOpen = 0;

    // ------------------------------------------------------- colours
    COLORREF TrendChannelColor[20] = {};   // ch1..ch20
    int TrendChannelBold[20] = {};
    COLORREF TotalPresColor = 0, Analog1Color = 0, Analog2Color = 0;
    COLORREF GridColor = 0, MarkColor = 0, IonCurrentColor = 0 /* CalibP */, CursorColor = 0;
    COLORREF CalibrationColor = 0;         // "Calibrate"
    COLORREF BackgroundColor = 0xffffff, LotBackColor = 0xffc0c0, BarColor = 0x0000ff, MeasuringColor = 0xff0000;
    COLORREF PlcColor[kPlcColors] = {};
    COLORREF CustomColors[16] = {};        // user0..user15
    COLORREF TraceColor[kTraceIds] = {};   // "Color_forScan_TrendGraph" ch1..ch409
    int TraceBold[kTraceIds] = {};         // "Bold_Color_forScan_TrendGraph"

    // ------------------------------------------------- per-sensor tables
    std::array<SensorSettings, kSensorSlots> Sensor{};
    std::array<SensorLinkState, kSensorSlots> Link{};
    SensorAddress Address;

    // ------------------------------------------------ calculated values
    // Evaluates a formula whose letters were replaced by numbers (the
    // recipe dialog's check); see app/expression.h for the codes. `text` is
    // wrapped in parentheses in place and needs room for two more bytes.
    int EvaluateExpression(char* text, double* result) const { return calc::EvaluateExpression(text, result); }

    // ------------------------------------------------------ recipes
    // kRecipeTableSize zeroed slots (45 MB). They come as zero pages from
    // the system, so only the slots the recipes fill become resident and an
    // app is made without writing the whole table.
    struct FreeRecipeTable {
        void operator()(RecipeRecord* p) const;
    };
    std::unique_ptr<RecipeRecord[], FreeRecipeTable> RecipeTable;

    // ------------------------------------------------- start-up tables
    SensorTypeEntry SensorTypes[kMaxSensorTypes] = {};
    int SensorTypeCount = 0;
    GasNameTable GasNames = {};
    PeakAlarmEntry PeakAlarm;
    double NOIZE_RATE = 100.0;
    double PEAK_JUDGE_RATE = 50.0;
    LayoutMatrix Layout;
    std::array<std::string, kSensorSlots> ChamberNames;   // 1..32
    char ChamberNameTable[32][100] = {};                  // [n-1]
    std::array<std::string, kSensorSlots> EquipmentNames; // 1..32
    std::string TimeAxisLabels[31][7];

    // ------------------------------------------------ communication logs
    char CommLogPath[kSensorSlots][260] = {};
    char CmdLogPath[kSensorSlots][260] = {};
    char CommLogDate[32][20] = {};

    // ------------------------------------------------------ locks
    plat::RecursiveLock AppLock;                        // the two request lists
    std::array<plat::RecursiveLock, kSensorSlots> SensorLock;  // 1..32
    std::list<int> RequestTurnList;                     // under AppLock
    std::list<int> RequestWaitList;                     // under AppLock

    // ------------------------------------------------- link objects
    // The sensor UDP transport; created and owned by the start-up code.
    CUdpNetwork* Network = nullptr;

private:
    AppMessages* messages_;
    SilentMessages silent_;
    plat::RegistryProfile& profile();
    std::unique_ptr<plat::RegistryProfile> ownProfile_;
    // Sensors whose address text could not be parsed (reported once).
    std::vector<int> badAddressSensors_;
};

// The program's name as its INI and recipe files take it: the base name of
// the module path without a short alphabetic extension ("/opt/x/Foo.bin"
// and "/opt/x/Foo" -> "Foo"); the shipped name when the path names no file.
std::string ProgramNameFromModulePath(const std::string& modulePath);

// Default colour of registry "Color" key ch1..ch20 (wraps beyond 20).
COLORREF DefaultChannelColor(int channel1to20);

// The process's application object. Tests install their own instance with
// SetTheApp; otherwise one is created on first use.
CVarnixMVXApp& theApp();
void SetTheApp(CVarnixMVXApp* app);
