#pragma once
// The main program as a whole: the real start-up and shut-down hooks over
// the application object, the main frame, the local channels and the
// companion programs.
#include <QSocketNotifier>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app_messages.h"
#include "platform/ipc/local_channel.h"
#include "platform/ipc/presence_probe.h"
#include "program/sleep_inhibitor.h"
#include "program/startup_sequence.h"
#include "mainframe/frame_services.h"
#include "platform/core/ini_file.h"
#include "platform/core/stop_signals.h"
#include "platform/core/settings_write.h"
#include "program/he_log_windows.h"

class CVarnixMVXApp;
class CMainFrame;
namespace plat {
class RegistryProfile;
}

namespace startup {

// Operations of subsystems that are built above the start-up (sensor link,
// documents, plant links). Each defaults to doing nothing.
class ProgramServices {
public:
    virtual ~ProgramServices() = default;
    virtual void ConnectSensor(int sensor) {}
    // Opens a data file as a document; false (after its own message) when
    // the file cannot be opened.
    virtual bool OpenDataFile(const std::string& path);
    virtual void SetAnalogOutZero(int channel) {}   // Ver.1 board, 1..4
    virtual void ZeroAnalogOut2() {}
    // Opens the Ver.2 analog board; false when it is not usable (no board
    // driver exists on this platform).
    virtual bool OpenAnalogOut2() { return false; }
    // Opens the first analog output board (its option is on).
    virtual void OpenAnalogOut() {}
    virtual void StartPlcLink() {}
    virtual void StopPlcPoll() {}
    // The alarm and PLC logs of the application object.
    virtual void CreateLogs() {}
    virtual void DeleteLogs() {}
    // Closes the serial host line's port (program end).
    virtual void CloseHostLine() {}
    // The host data link (TavikFlag), owned by the main frame.
    virtual void CreateHostDataLink() {}
    virtual mf::SensorServices* Sensors() { return nullptr; }
    virtual mf::WindowFactory* Windows() { return nullptr; }
    // Documents in windows for combining data files; null without documents.
    virtual mf::CombineHost* Combiner() { return nullptr; }
    // The main frame once it exists; null before it is destroyed.
    virtual void AttachFrame(CMainFrame* frame) {}
    // Lets each communication log continue its numbering (start-up, after
    // the log folders and first names have been set).
    virtual void ResumeCommLogs() {}
    // The program is to end on a termination signal: what is still under way
    // (a connect) shows its failures without waiting for a person.
    virtual void TerminationRequested() {}
    // The main window has closed (an Exit went through, or the program
    // ends): a connect under way ends after its exchange, with no box.
    virtual void MainWindowClosed() {}
};

class CorvaneProgram final : public StartupHooks, private mf::AppServices {
public:
    CorvaneProgram(CVarnixMVXApp& app, ProgramServices& services);
    ~CorvaneProgram() override;

    // InitInstance, the message loop and ExitInstance; the process exit code.
    int Run(const std::vector<std::string>& args);
    // Termination requests (SIGTERM, SIGINT, SIGHUP) close the program as an
    // Exit already confirmed that nobody answers (Run installs it).
    void InstallStopSignals();
    CMainFrame* Frame() const { return frame_; }

    // StartupHooks
    bool acquireInstanceLock() override;
    bool handOverToRunningInstance(const std::string& buffer260) override;
    void enableSplash(bool on) override;
    void loadProfileSettings() override;
    void registerDocumentTemplates() override { RegisterHeLogTemplate(app_); }
    void setWaitCursor(bool on) override;
    void readIniGroup1() override;
    void readChamberNames() override;
    bool createMainFrame() override;
    void nameChamberButtons() override;
    void removeUnusedMenuCommands() override;
    void setSettingsReady(bool ready) override;
    void startNoldMode() override;
    bool openDocumentFile(const std::string& path) override;
    void showMainWindow() override;
    void readProfileGeneralAndPrint() override;
    void readIniGroup2() override;
    void initialiseSensorTables() override;
    void readColours() override;
    int readSensorTypes() override;
    RecipeLoad readRecipes() override;
    void createHostDataLink() override { services_.CreateHostDataLink(); }
    void readIniGroup3() override;
    void buildOptionText() override;
    void fillTimeAxisLabels() override;
    void setCommLogDates() override;
    void createCommLogFolders() override;
    bool programFolderWritable() override;
    void prepareHostLine() override;
    void readGasNames() override;
    void checkDiskSpaceAndArmTimer() override;
    void createLocks() override;
    void startPlcLink() override;
    void clearAutoStartFlags() override;
    void readPeakAlarmAndLayout() override;
    void showAllBars() override;
    void createLogs() override { services_.CreateLogs(); }
    bool ctrlHeld() override;
    bool sensorCheckedAndNotConnected(int sensor) override;
    void connectSensor(int sensor) override;
    void dispatchOneMessage() override;
    bool closeRequested() override { return closeRequested_ || plat::TerminationRequested(); }
    void runSensorSetting() override;
    void startWatchdog() override;
    void keepSystemAwake(bool on) override;
    void setInitialised(bool on) override;
    bool programPresent(const std::string& title) override;
    bool startProgram(const std::string& relativePath) override;
    void pumpMessagesFor(int ms) override;
    void closeProgram(const std::string& title) override;
    bool olderProgramRunning() override;
    int messageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    void reportRefusedSetting(const std::string& text) override;
    StartupFlags flags() override;
    void stopPlcPoll() override;
    void savePrinterSettings() override;
    bool initialised() override;
    bool hostPortOpen() override;
    void closeHostLine() override { services_.CloseHostLine(); }
    void writeIniBack() override;
    void writeProfileBack() override;
    void writeAddressesBack() override {}  // written with the INI keys in one replace
    void setAnalogOutZero(int channel) override;
    bool analogOut2Open() override;
    void zeroAnalogOut2() override;
    void deleteHeLogDocuments() override { CloseHeLogWindows(app_); }
    void deleteLogs() override { services_.DeleteLogs(); }
    void stopWatchdog() override;

private:
    // mf::AppServices
    bool OpenDocumentFile(const std::string& path) override;
    void ConnectSensor(int sensor) override;
    mf::CombineHost* Combiner() override { return services_.Combiner(); }
    bool ServerPresent() override;
    std::optional<bool> ServerAnswered() override;
    bool ServerRegistered() override;

    std::uint32_t onChannelRequest(ipc::Request r, const std::string& payload);
    void openHeldHandOvers();
    void destroyFrame();
    // Close as the window's Close command does (signals, close requests);
    // `terminate`: a termination signal, which also counts as a confirmed Exit.
    void requestClose(bool terminate);
    // A settings write that failed: in a command, its box now; outside one,
    // the once-only report (a box once per file until it is written again,
    // after the step that wrote it while the main window runs).
    void reportSettingsFailure(const plat::SettingsWriteFailure& f);

    CVarnixMVXApp& app_;
    ProgramServices& services_;
    std::unique_ptr<plat::RegistryProfile> profile_;
    plat::IniDocument ini_;
    ipc::InstanceLock lock_;
    ipc::LocalEndpoint endpoint_;
    // The measurement server's pings of the NOLD checks, off the window thread.
    std::unique_ptr<ipc::PresenceProbe> serverProbe_;
    std::unique_ptr<QSocketNotifier> notifier_;
    CMainFrame* frame_ = nullptr;
    std::unique_ptr<AppMessages> messages_;
    bool waitCursor_ = false;
    bool closeRequested_ = false;
    // The start-up runs: hand-overs wait in heldHandOvers_ until it ends.
    bool startingUp_ = false;
    std::vector<std::string> heldHandOvers_;
    bool terminateRequested_ = false;
    // The main event loop runs (ending it is the frame's last act).
    bool inMainLoop_ = false;
    // Files whose failed write outside a command was told (once-only report).
    std::mutex settingsToldLock_;
    std::set<std::string> settingsTold_;
    // Files told as unreadable: their failed writes are not told again.
    std::set<std::string> unreadableTold_;
    // The machine must not sleep while a sensor is connected: looked at
    // once a second from start-up's end to shut-down.
    SleepInhibitor sleepInhibitor_;
    AwakeWhileConnected awake_{app_, sleepInhibitor_};
};

}  // namespace startup
