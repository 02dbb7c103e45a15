#include "program/startup_sequence.h"

#include "program/companions.h"
#include "platform/core/paths.h"
#include "platform/ipc/local_channel.h"

namespace startup {
namespace {
constexpr unsigned kMbYesNo = 0x4;
constexpr unsigned kMbIconQuestion = 0x20;
constexpr unsigned kMbIconExclamation = 0x30;
constexpr unsigned kMbTaskModal = 0x2000;
}  // namespace

void startCompanions(StartupHooks& hooks, const StartupFlags& f, bool plcWorkerStarted) {
    if (!f.CCLinkFlg || f.StartUpStart != 1 || f.OPC_Server_Flg != 0)
        return;
    // A program asked to end starts nothing more (and does not wait for
    // it): asked before each start, since the request may come during the
    // wait.
    if (hooks.closeRequested())
        return;
    if (!plcWorkerStarted && !hooks.programPresent(kServerTitle))
        hooks.startProgram(kServerFile);
    // The server needs a moment before the converter can attach to it; the
    // wait keeps the windows alive.
    hooks.pumpMessagesFor(3000);
    if (hooks.closeRequested())
        return;
    hooks.startProgram(kConverterFile);
    if (hooks.closeRequested())
        return;
    if (isBareFileName(f.ExeFileName))
        hooks.startProgram(f.ExeFileName);
    else
        hooks.reportRefusedSetting("[CCLINK_IE] ExeFileName \"" + f.ExeFileName +
                                   "\" is not a plain file name in the program folder; "
                                   "the bridge program is not started.");
}

StartResult runInitInstance(StartupHooks& hooks, const CommandLine& given) {
    // 1. The hand-over buffer and the splash switch. A running instance has
    // a working folder of its own, so the name goes over (and is opened
    // here) in full; the buffer's limit holds for the full name.
    CommandLine cl = given;
    cl.fileName = plat::absolutePath(cl.fileName);
    std::optional<std::string> buffer = ipc::makeHandOverBuffer(cl.noldMode ? "" : cl.fileName);
    hooks.enableSplash(cl.showSplash);
    // 2.
    hooks.setInitialised(false);
    // 3. A running instance takes the file name and this process ends.
    if (!hooks.acquireInstanceLock()) {
        // A name too long for the buffer is not cut into another path.
        if (!buffer)
            return StartResult::Failed;
        return hooks.handOverToRunningInstance(*buffer) ? StartResult::HandedOver : StartResult::Failed;
    }
    // 4.-5.
    hooks.loadProfileSettings();
    hooks.registerDocumentTemplates();
    hooks.setWaitCursor(true);
    // 6.-9.
    hooks.readIniGroup1();
    hooks.readChamberNames();
    if (!hooks.createMainFrame())
        return StartResult::Failed;
    StartupFlags f = hooks.flags();
    if ((f.PlcFlag && f.ClusterFlag) || f.CCLinkFlg)
        hooks.nameChamberButtons();
    // 10.
    hooks.removeUnusedMenuCommands();
    hooks.setSettingsReady(false);
    // 11.-13.
    bool noFileGiven = false;
    if (cl.noldMode) {
        hooks.startNoldMode();
        noFileGiven = true;
    } else if (cl.fileName.empty()) {
        noFileGiven = true;
    } else if (!hooks.openDocumentFile(cl.fileName)) {
        return StartResult::Failed;
    }
    hooks.showMainWindow();
    // 14.-17.
    hooks.readProfileGeneralAndPrint();
    hooks.readIniGroup2();
    hooks.initialiseSensorTables();
    hooks.readColours();
    // 18.
    if (hooks.readSensorTypes() <= 0) {
        hooks.messageBox(kIniIncorrect, kIniCaption, kMbIconExclamation | kMbTaskModal);
        return StartResult::Failed;
    }
    // 19.
    switch (hooks.readRecipes()) {
    case StartupHooks::RecipeLoad::Missing:
        hooks.messageBox(kRcpMissing, kRcpCaption, kMbIconExclamation | kMbTaskModal);
        return StartResult::Failed;
    case StartupHooks::RecipeLoad::CountWrong:
        if (hooks.messageBox(kRcpCountWrong, kRcpCaption, kMbYesNo | kMbIconQuestion) == kIdNo)
            return StartResult::Failed;
        break;
    case StartupHooks::RecipeLoad::Ok:
        break;
    }
    // The host data link's hidden window comes right after the recipes.
    if (hooks.flags().TavikFlag)
        hooks.createHostDataLink();
    // 20.-27.
    hooks.readIniGroup3();
    f = hooks.flags();
    hooks.buildOptionText();
    hooks.fillTimeAxisLabels();
    hooks.setCommLogDates();
    // Measuring works without the folder, but nothing it writes is kept:
    // the operator hears of it now rather than not at all.
    if (!hooks.programFolderWritable())
        hooks.messageBox(kFolderNotWritable, kFolderCaption, kMbIconExclamation | kMbTaskModal);
    hooks.createCommLogFolders();
    if (f.HostCOMFlag)
        hooks.prepareHostLine();
    hooks.readGasNames();
    hooks.checkDiskSpaceAndArmTimer();
    // 28.-29.
    hooks.createLocks();
    bool plcWorkerStarted = false;
    if (f.PlcFlag || f.TolimarFlag || f.CCLinkFlg || f.DRN_Flg) {
        hooks.startPlcLink();
        plcWorkerStarted = true;
    }
    // 30.-32.
    hooks.clearAutoStartFlags();
    hooks.readPeakAlarmAndLayout();
    startCompanions(hooks, f, plcWorkerStarted);
    // 33.-34.
    hooks.setWaitCursor(false);
    hooks.showAllBars();
    hooks.createLogs();
    // 35.
    if (hooks.ctrlHeld()) {
        for (int s = 1; s <= 32 && !hooks.closeRequested(); ++s) {
            if (hooks.sensorCheckedAndNotConnected(s)) {
                hooks.connectSensor(s);
                hooks.dispatchOneMessage();
            }
        }
    } else if (noFileGiven && hooks.flags().StartUpDialog != 0 && !hooks.closeRequested()) {
        // Asked to end meanwhile: the start goes to its end without the
        // dialog, and the close that follows writes the settings back.
        hooks.runSensorSetting();
    }
    // 36.-38.
    hooks.startWatchdog();
    hooks.keepSystemAwake(true);
    hooks.setInitialised(true);
    return StartResult::Running;
}

int runExitInstance(StartupHooks& hooks, int frameworkResult) {
    StartupFlags f = hooks.flags();
    // 1.-2.
    hooks.stopPlcPoll();
    hooks.savePrinterSettings();
    // 3. Settings go back only after a complete start.
    if (hooks.initialised()) {
        if (f.HostCOMFlag && hooks.hostPortOpen())
            hooks.closeHostLine();
        hooks.writeIniBack();
        hooks.writeProfileBack();
        hooks.writeAddressesBack();
        // The Ver.1 board numbers its channels 1 to 4; every one goes to 0 V.
        if (f.AnaOutFlag) {
            for (int ch = 1; ch <= 4; ++ch)
                hooks.setAnalogOutZero(ch);
        }
        if (hooks.analogOut2Open() && f.AnaOut2Flag)
            hooks.zeroAnalogOut2();
        hooks.deleteHeLogDocuments();
    }
    // 4.-7. Companion programs, by their titles.
    bool older = f.Ver34TogetherFlag == 1 && hooks.olderProgramRunning();
    if (((f.PlcFlag && f.OPC_Server_Flg == 0) || f.DRN_Flg == 1) && !f.NoldMode && !older) {
        hooks.closeProgram(kServerTitle);
        hooks.closeProgram(kConverterTitle);
    }
    if (f.CCLinkFlg && f.OPC_Server_Flg == 0) {
        if (isBareFileName(f.ExeFileName))
            hooks.closeProgram(bridgeTitle(f.ExeFileName));
        if (!older)
            hooks.closeProgram(kServerTitle);
    }
    if ((f.PlcFlag || f.CCLinkFlg) && f.OPC_Server_Flg == 0)
        hooks.closeProgram(kConverterTitle);
    // 8.-10.
    hooks.deleteLogs();
    hooks.stopWatchdog();
    hooks.keepSystemAwake(false);
    return frameworkResult;
}

}  // namespace startup
