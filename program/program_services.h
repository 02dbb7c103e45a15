#pragma once
// The program's real services behind the start-up: the sensor network and
// link of the application object, the documents' dialogs and settings, and
// data files opened into windows of the main frame.
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "program/corvane_program.h"
#include "program/doc_link_adapter.h"
#include "acquisition/analog_start.h"
#include "acquisition/host_line.h"
#include "program/program_sensor_services.h"
#include "document/doc_services.h"
#include "mainframe/combine_files.h"
#include "mainframe/main_frame.h"
#include "sensorlink/log_condition_dialogs.h"
#include "plant/alarm_log.h"
#include "plant/analog_out.h"
#include "plant/remote_com.h"
#include "plant/analog_settings.h"
#include "plant/doc_plc_view.h"
#include "plant/plc_interface.h"
#include "plant/plc_log.h"
#include "plant/tavik_tcp.h"

class CSensorLink;
namespace sensorwindow {
class CChildFrame;
class WindowServices;
}
class CUdpNetwork;
class QMdiSubWindow;

namespace startup {

class ProgramConnectEnv;
class ProgramWindows;

// Message boxes, file dialogs and the main window's message window for the
// documents, through the window layer's prompt service (so unattended runs
// answer them from their script and log them).
class FrameDocUi final : public doc::DocUi {
public:
    void SetFrame(CMainFrame* frame) { frame_ = frame; }
    int messageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    std::optional<std::string> getSaveFileName(const doc::SaveDialogRequest& request) override;
    void showMainMessage(const std::string& text) override;
    void closeMainMessage() override;
    void setWaitCursor(bool on) override;

private:
    QPointer<CMainFrame> frame_;
    bool waitCursor_ = false;
};

// The boxes of a refused start and the analog boards' outputs at the start
// and stop of a measurement.
class StartBoxes final : public acq::AnalogStartOutputs {
public:
    void SetBoards(plant::AnalogBoards* boards) { boards_ = boards; }
    void refuse(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    void writeDigitalOutput(int bit0, int bit1) override;
    void outputStatusLevel(int channel, int level) override;
    void outputZero(int channel) override;
    void outputZero2(int channel0to3) override;

private:
    plant::AnalogBoards* boards_ = nullptr;
};

class CorvaneServices final : public ProgramServices, private mf::CombineHost {
public:
    // Creates the application's network and sensor link and installs them,
    // with the documents' default services; the destructor takes them back.
    explicit CorvaneServices(CVarnixMVXApp& app);
    ~CorvaneServices() override;
    CorvaneServices(const CorvaneServices&) = delete;
    CorvaneServices& operator=(const CorvaneServices&) = delete;

    bool OpenDataFile(const std::string& path) override;
    void ConnectSensor(int sensor) override;
    void AttachFrame(CMainFrame* frame) override;
    mf::CombineHost* Combiner() override { return frame_ ? this : nullptr; }
    mf::SensorServices* Sensors() override;
    mf::WindowFactory* Windows() override;
    void ResumeCommLogs() override;
    void TerminationRequested() override;
    void MainWindowClosed() override;
    void StartPlcLink() override;
    void StopPlcPoll() override;
    void CreateLogs() override;
    void DeleteLogs() override;
    void CloseHostLine() override;
    void CreateHostDataLink() override;
    void OpenAnalogOut() override;
    bool OpenAnalogOut2() override;
    void SetAnalogOutZero(int channel) override;
    void ZeroAnalogOut2() override;
    // The alarm log the alarm judgement and the clears write to (null: none).
    void SetAlarmLog(plant::AlarmLogWriter* log) { docSensors_.SetAlarmLog(log); }

    // The alarm log once CreateLogs made it (null before and after).
    plant::CLog* AlarmLog() { return alarmLog_.get(); }
    // What "Set of communication log file..." changes beside the sensor
    // logs: the serial host line's log switch and limit.
    sensorlink::CommLogSettingsContext CommLogContext();

    CSensorLink& Link() { return *link_; }
    ProgramConnectEnv& Connect() { return *connect_; }
    CPLCinterface& Plc() { return *plc_; }
    FrameDocUi& DocUi() { return ui_; }
    ProgramSensorServices& Documents() { return docSensors_; }
    plant::AnalogBoards& Boards() { return *boards_; }
    acq::HostLineSensors& HostLine() { return hostLine_; }
    // The serial host line (made at its first opening; null before).
    plant::CRemoteCom* RemoteCom() { return remoteCom_.get(); }
    // The host data link while the main frame lives (TavikFlag), else null.
    plant::CTavikTcp* HostDataLink() const { return tavik_; }
    plant::AnalogSettingsCommands& AnalogSettings() { return *analogSettings_; }

private:
    // mf::CombineHost: documents of the combine in data-file windows.
    CVarnixMVXDoc* OpenDocument(const std::string& path) override;
    void CloseDocument(CVarnixMVXDoc* doc) override;
    void Activate(CVarnixMVXDoc* doc) override;
    void ShowSearchButton(CVarnixMVXDoc* doc) override;
    void DispatchOneMessage() override;
    void Combined(CVarnixMVXDoc* doc) override;
    QMdiSubWindow* windowOf(CVarnixMVXDoc* doc) const;
    QMdiSubWindow* openWindow(const std::string& path);
    sensorwindow::CChildFrame* fileWindowOf(QMdiSubWindow* sub) const;
    // The window (sensor or data file) showing `d`, null when none does.
    sensorwindow::CChildFrame* windowOfDocument(const CVarnixMVXDoc& d) const;

    CVarnixMVXApp& app_;
    // A termination was requested: the link's boxes are no longer waited for.
    std::atomic<bool> terminating_{false};
    std::unique_ptr<CUdpNetwork> network_;
    std::unique_ptr<CSensorLink> link_;
    DocLinkAdapters adapters_;
    std::unique_ptr<plant::DocPlcViews> plcViews_;
    std::unique_ptr<CPLCinterface> plc_;
    std::unique_ptr<CPlcLog> plcLog_;
    // The PLC link's start thread writes to the log while the window thread
    // may make or remove it.
    std::mutex plcLogLock_;
    std::unique_ptr<plant::CLog> alarmLog_;
    // The log as the status-event hook sees it from other threads.
    std::atomic<plant::CLog*> statusLog_{nullptr};
    void releaseAlarmLog();
    // Gives the board library the folder of the board the settings name.
    void useBoardFolder();
    static void applyComDevices(const std::string& list);
    QPointer<QTimer> plcPublish_;   // owned by the frame, gone with it
    std::unique_ptr<ProgramConnectEnv> connect_;
    std::unique_ptr<sensorwindow::WindowServices> sensors_;
    FrameDocUi ui_;
    ProgramSensorServices docSensors_{app_};   // the documents' half
    StartBoxes analogBoards_;
    std::unique_ptr<plant::FolderAioLibrary> aio_;
    std::unique_ptr<plant::AnalogBoards> boards_;
    std::unique_ptr<plant::AnalogSettingsCommands> analogSettings_;
    acq::HostLineSensors hostLine_;   // the serial host line's record of each sensor
    std::unique_ptr<plant::CRemoteCom> remoteCom_;
    std::unique_ptr<plant::ClockSetter> clockSetter_;
    QPointer<plant::CTavikTcp> tavik_;   // owned by the frame, gone with it
    // The host data link's log switch and limit while command 32860 edits them.
    int tavikLogFlag_ = 0;
    std::uint64_t tavikLogSize_ = 0;
    QPointer<CMainFrame> frame_;
    // The frame's handle for the command threads: they post by handle, so a
    // message posted after the frame is gone is dropped, never delivered.
    std::atomic<std::uint32_t> frameHandle_{0};
    // Last: its windows call back into the members above.
    std::unique_ptr<ProgramWindows> windows_;
};

}  // namespace startup
