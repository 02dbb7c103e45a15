#pragma once
// What the document needs from the rest of the program, as small interfaces
// so the document can be built and tested without windows, sensors or the
// application object. Every interface has a do-nothing default; the program
// installs real ones (window layer, sensor link, application settings).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CVarnixMVXDoc;

namespace doc {

// Message box flags and results (values as the window layer uses them).
enum BoxFlags : unsigned {
    BoxOk = 0x0,
    BoxYesNoCancel = 0x3,
    BoxIconStop = 0x10,
    BoxIconQuestion = 0x20,
    BoxIconExclamation = 0x30,
    BoxIconInformation = 0x40,
    BoxTaskModal = 0x2000,
};
enum BoxResult : int { ResultOk = 1, ResultCancel = 2, ResultYes = 6, ResultNo = 7 };

struct SaveDialogRequest {
    std::string title;             // "Save  Sensor3"
    std::string defaultExtension;  // "kzs"
    std::string proposedPath;
    std::string filter;            // "Scan data (*.kzs)|*.kzs|...||"
    bool hideReadOnly = true;
    bool overwritePrompt = true;
};

// Dialogs and message windows.
class DocUi {
public:
    virtual ~DocUi() = default;
    virtual int messageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
    // The chosen path, or nullopt when the user cancelled.
    virtual std::optional<std::string> getSaveFileName(const SaveDialogRequest& request) = 0;
    // The main window's message window ("Reading").
    virtual void showMainMessage(const std::string& text) = 0;
    virtual void closeMainMessage() = 0;
    virtual void setWaitCursor(bool on) = 0;
};

// The sensor commands a live document sends at close and at a confirmed
// save, through the sensor link. Results as the link reports them.
class DocSensorCommands {
public:
    virtual ~DocSensorCommands() = default;
    virtual bool sendCommand(const std::string& command, const std::string& operationName) = 0;
    // Exchanges `command`; the reply length (0 when nothing usable came).
    virtual int querySensor(const std::string& command, int expectedLength) = 0;
    virtual bool setFilament(bool on) = 0;
    virtual bool setRfPower(bool on) = 0;
    virtual bool setSemHighVoltage(bool on) = 0;
    virtual bool sendImAiTable() = 0;
    virtual void disconnectSensor() = 0;
    // Clears the measuring flag of the sensor in the link state.
    virtual void clearLinkMeasuringFlag() = 0;
    // Appends a line to the sensor's communication log (only called when
    // the log option is on).
    virtual void appendCommLog(const std::string& text) = 0;
};

// The sensor window, plant outputs and application steps of a close.
class DocCloseHooks {
public:
    virtual ~DocCloseHooks() = default;
    virtual void clearPlantOutputs() {}                 // status bits off, output words zero
    virtual void setCommStatusBit(bool on) { (void)on; } // status bit 0
    virtual void clearPressureAlarms() {}               // relays, lamps and alarm states off
    virtual void killPollTimer(int timerId) { (void)timerId; }
    virtual void showWindowMessage(const std::string& text) { (void)text; }
    virtual void closeWindowMessage() {}
    virtual void stopDegasTimer() {}
    virtual void finishSplitFiles() {}
    virtual void endHeCalibrationForced() {}            // forced end recorded, timer 13, status window
    virtual void clearHostSensor() {}                   // host link: forget the sensor
    // Analog outputs of the sensor to 0 V: the Ver.1 board's channel when
    // `firstBoard` and its option and the sensor's OutFlag are on; every
    // switched-on channel of an open Ver.2 board when this is sensor 1.
    virtual void zeroAnalogOutputs(bool firstBoard) { (void)firstBoard; }
    virtual void copyConditionsToApp() {}               // conditions, protection, emission current, bar switch
};

// Settings and state of the application that the document reads.
class DocHost {
public:
    virtual ~DocHost() = default;
    // The sensor's data save folder; ends with '/'.
    virtual std::string dataSaveFolder(int sensor) = 0;
    virtual std::string chamberName(int sensor) = 0;
    virtual std::string equipmentName(int sensor) = 0;
    virtual bool multiAlarmFlag() = 0;
    virtual int gaugeKind(int sensor) = 0;
    virtual bool isPlcRemoteMeasurement(int sensor) = 0;
    virtual bool isTolimarRemoteMeasurement(int sensor) = 0;
    // The same questions about the document `doc` of sensor `sensor`
    // itself: while a document closes its sensor's slot no longer names it,
    // and a lookup through the slot would say "not remote".
    virtual bool plcRemoteMeasurementOf(const CVarnixMVXDoc& doc, int sensor) {
        (void)doc;
        return isPlcRemoteMeasurement(sensor);
    }
    virtual bool tolimarRemoteMeasurementOf(const CVarnixMVXDoc& doc, int sensor) {
        (void)doc;
        return isTolimarRemoteMeasurement(sensor);
    }
    virtual bool graphOnlyLayout() = 0;
    virtual bool settingsLocked() = 0;
    virtual bool autoMesFlag() = 0;
    virtual bool commLogEnabled() = 0;      // QLogFlag
    virtual bool hostComEnabled() = 0;      // HostCOMFlag
    virtual void setFileLoadedNotice(int value) = 0;
    virtual void addRecentFile(const std::string& path) = 0;
    virtual void clearDocumentPointer(int sensor) = 0;
    // Inspection step of the sensor window (state, sub-step or entry number)
    // and a text of its settings: those the window's set-up left, else
    // "Inspect%d.INI" of the sensor's type.
    virtual int inspectionState(int sensor, const std::string& section) = 0;
    virtual int inspectionSubStep(int sensor, const std::string& section) = 0;
    virtual std::string inspectionText(int sensor, int sensorType, const std::string& section,
                                       const std::string& key) = 0;
    // The main frame's bars (shown or hidden) and a new sensor window made to
    // follow them with the frame's Show All Bars or Hide All Bars.
    virtual bool frameBarsShown() { return true; }
    // The program's "CommunicationType" setting.
    virtual int communicationType() { return 0; }
    virtual void followFrameBars(bool shown) { (void)shown; }
};

// A host with no settings: nothing enabled, no names, no inspection steps.
// Test doubles and tools derive from it and override what they need.
class NullDocHost : public DocHost {
public:
    std::string dataSaveFolder(int sensor) override { return "S" + std::to_string(sensor) + "/"; }
    std::string chamberName(int) override { return {}; }
    std::string equipmentName(int) override { return {}; }
    bool multiAlarmFlag() override { return false; }
    int gaugeKind(int) override { return 0; }
    bool isPlcRemoteMeasurement(int) override { return false; }
    bool isTolimarRemoteMeasurement(int) override { return false; }
    bool graphOnlyLayout() override { return false; }
    bool settingsLocked() override { return false; }
    bool autoMesFlag() override { return false; }
    bool commLogEnabled() override { return false; }
    bool hostComEnabled() override { return false; }
    void setFileLoadedNotice(int) override {}
    void addRecentFile(const std::string&) override {}
    void clearDocumentPointer(int) override {}
    int inspectionState(int, const std::string&) override { return 0; }
    int inspectionSubStep(int, const std::string&) override { return 0; }
    std::string inspectionText(int, int, const std::string&, const std::string&) override { return {}; }
};

// Views of the document: redraw and window title.
class DocObserver {
public:
    virtual ~DocObserver() = default;
    virtual void updateAllViews() {}
    virtual void titleChanged(const std::string& title) { (void)title; }
};

// Defaults used until the program installs real services: no dialogs
// (boxes answer Ok/Cancel, the save dialog is cancelled), no sensor.
DocUi& nullUi();
DocSensorCommands& nullSensorCommands();
DocCloseHooks& nullCloseHooks();
DocHost& nullHost();

// Services new documents start with (the program installs the window layer
// and the application's host once at start-up; null restores the defaults).
// The sensor link and close hooks are per document: SetServices.
void SetDefaultDocServices(DocUi* ui, DocHost* host);
DocUi& defaultUi();
DocHost& defaultHost();

}  // namespace doc
