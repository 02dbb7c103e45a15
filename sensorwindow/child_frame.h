#pragma once
// The window of one connected sensor (or of one opened data file) inside the
// main frame: the Sensor Control bar with its FIL and MES boxes and nine
// lamps, the document's view, the sensor's message line and Error Report
// windows, and the timers that poll the sensor (WindowSequencer).
//
// The window owns its document. A live sensor's window reaches the sensor
// through the link and the document's command operations; a data file's
// window reaches nothing.
#include <QPointer>
#include <QRect>
#include <QSize>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/acq_env.h"
#include "document/doc_services.h"
#include "platform/ui/frame.h"
#include "platform/ui/sequence.h"
#include "sensorlink/connect/connect_env.h"
#include "sensorwindow/bars.h"
#include "sensorwindow/error_report.h"
#include "sensorwindow/he_settings.h"
#include "sensorwindow/inspection_state.h"
#include "sensorwindow/local_remote.h"
#include "sensorwindow/sequencer.h"
#include "sensorwindow/window_life.h"
#include "view/view_links.h"

class CVarnixMVXApp;
class CVarnixMVXDoc;
class CSensorLink;
class CVarnixMVXView;
class QLabel;
class CDlgChildMsg;

namespace calib {
class MassCalibrationRun;
}
namespace mf {
class WindowFactory;
}

namespace sensorconnect {
class DocCommandOps;
}

namespace sensorwindow {

class FrameModeHost;
class WindowAutomation;

inline constexpr int IDD_SENSOR_CONTROL = 103;
inline constexpr int IDC_FIL = 1010, IDC_MES = 1022;
inline constexpr int IDC_LAMP_F = 1016, IDC_LAMP_M = 1017, IDC_LAMP_PP_E = 1018, IDC_LAMP_R = 1019,
                     IDC_LAMP_S = 1020, IDC_LAMP_W = 1021, IDC_LAMP_P = 1023, IDC_LAMP_T = 1024,
                     IDC_LAMP_EXT_E = 1025;
inline constexpr int ID_FILAMENT_ON_OFF = 32846, ID_MEASUREMENT_START_STOP = 32847;
inline constexpr int ID_FILE_SAVE = 57603, ID_FILE_SAVE_AS = 57604, ID_SAVE_AS_TEXT = 32839;

const plat::ui::DialogTemplate& SensorControlTemplate();
int LampControl(Lamp lamp);
// The 11 x 11 image of a lamp in a state (a null image: the lamp has none).
QImage LampImage(Lamp lamp, int state);
// "Sensor <n> <file title>": the caption of a document read from a file.
std::string CaptionOf(const CVarnixMVXDoc& doc);
// The lines shown for a file whose mode has no graphs: sensor, mode, records, start.
std::string SummaryOf(const CVarnixMVXDoc& doc);

class CChildFrame final : public plat::ui::ChildFrame,
                          public sensorconnect::SensorWindowCalls,
                          public WindowHost,
                          public view::ViewLinks,
                          private doc::DocObserver {
    Q_OBJECT
public:
    // What a live sensor's window reaches; all empty for a data file.
    struct Links {
        CSensorLink* link = nullptr;
        std::function<sensorconnect::DocCommandOps*()> ops;
        std::function<void(bool scan)> clearPressureAlarms;
        std::function<void(int sensor)> clearPlcMeasuredValues;
        std::function<void(int sensor)> hostLineError;
        // Sensor 1's Ver.2 board (see WindowHost::SetVer2Status).
        std::function<void(int level, int errorOutput, bool zeroValues)> ver2Status;
    };

    CChildFrame(CVarnixMVXApp& app, std::unique_ptr<CVarnixMVXDoc> doc, Links links);
    ~CChildFrame() override;

    // Builds the bars, lamps and view; false: no window opens.
    bool OnCreate();
    // Creates the window inside `main` (null when creation failed).
    static CChildFrame* Open(plat::ui::MainFrame& main, CVarnixMVXApp& app, std::unique_ptr<CVarnixMVXDoc> doc,
                             Links links);

    CVarnixMVXDoc& Document() const { return *doc_; }
    // The one way the sensor's measurement reaches a person. Nothing inside
    // a reply handler or a timer step waits for one: `ask` (a box, a
    // question, a dialog) runs now when it holds no measuring unit (none of
    // those steps under way, or the stop was asked, "SP" sent), else once
    // the steps have returned, while the unit goes on being polled; dropped
    // when the window has gone by then.
    void Report(std::function<void()> ask);
    // A box through Report; `then` gets the answer (a question deferred
    // keeps its state until then).
    void ReportBox(const std::string& text, const std::string& caption, unsigned style,
                   std::function<void(int answer)> then);
    // The end dialog of a Calibration run (with its beep); through Report.
    void ShowCalibrationEnd(bool success);
    // The document's save question before the window closes. A Yes while
    // the unit measures stops it and waits for it to settle before the Save
    // dialog; that wait is this unit's alone, so the question then runs on
    // as a sequence, which closes the window itself once the save is done
    // (false here: the close asked for now is put off).
    bool SaveModified() override;
    // The same question for the program's exit, which closes the window
    // later itself: SaveQuestionRunning() until it is answered (and a Yes's
    // stop and save are done), then SaveAnswer() says whether the exit may
    // go on.
    void BeginSaveQuestion();
    bool SaveQuestionRunning() const { return closeRunner_.running(); }
    bool SaveAnswer() const { return saveAnswer_; }
    // Keeps the window and its document while the token lives: a close
    // meanwhile deletes them only when the last hold ends.
    std::shared_ptr<void> Hold() { return life_->Hold(); }
    int Sensor() const;
    bool IsLive() const { return live_; }
    WindowSequencer& Sequencer() { return *seq_; }
    // Local/Remote operation, the mode dialog, the IP address and the previous-recipe buttons.
    LocalRemote& Modes() { return *modes_; }
    FrameModeHost& ModeHost() { return *modeHost_; }
    sensorconnect::DocCommandOps* CommandOps() const { return ops(); }
    // The graph view, null while the window shows a summary instead.
    CVarnixMVXView* GraphView() const;
    // The size of the window when it is neither maximised nor minimised.
    QSize NormalSize() const override;
    int LampState(Lamp lamp) const { return lampStates_[std::size_t(lamp)]; }
    bool FilChecked() const;
    bool MesChecked() const;
    std::string MessageLine() const;
    // Shows the document again (after its records changed).
    void Refresh();
    QWidget* ErrorReportWindow() const { return esError_; }
    QWidget* InterlockWindow() const { return esModeless_; }
    // Runs once when the window closes, before the document is closed.
    std::function<void(int sensor)> onClosing;
    // The automatic steps' ends at the window's close, run while the sensor
    // still takes commands (before the window's own close commands).
    void AddClosingStep(std::function<void()> step) { closingSteps_.push_back(std::move(step)); }
    CVarnixMVXApp& App() const { return app_; }
    CSensorLink* Link() const;
    // The automatic Remote sequence and the ON-time reads (null for a data file).
    WindowAutomation* Automation() const { return automation_.get(); }

    // The commands of the window's menu and bars, and the bars themselves.
    WindowCommands& Commands() { return *commands_; }
    FrameCommandHost& CommandHost() { return *commandHost_; }
    void ShowAllBars();
    void HideAllBars();
    // While the window fills a cell of the graph-only layout it has no
    // status line and its bars and view ask for no size, so that it takes
    // its cell however small; false gives both back.
    void SetGraphOnlyPlacement(bool placed);
    // The least size the operator can drag the window to: 100 x 100 while
    // the graph-only layout is on, else the 350 x 320 its bars need.
    QSize LeastTrackSize() const;
    // Puts the window into a cell of the main window's area (graph-only
    // layout or Tile). It takes the cell exactly: where the cell is smaller
    // than the least size, the least size stops at the cell, so placing
    // never grows a window past its cell nor the main window past its screen.
    void PlaceInCell(const QRect& cell);
    void CheckYAxisScaleButtons(int log) override;
    void CheckModeButton(int mode) override;
    // The analyser-protection stop window (a new one replaces a shown one)
    // and the partial-pressure lamp panel.
    void ShowProtectMessage(std::uint32_t gasMask, int reason);
    // The same with the factory given (null: none shows).
    void ShowProtectMessage(mf::WindowFactory* windows, std::uint32_t gasMask, int reason);
    void CloseProtectMessage();
    QWidget* ProtectMessageWindow() const { return protectMsg_; }
    void ClosePressureAlarmPanel();
    // Command 32843: the lamp panel of the sensor's recipe and alarm scheme
    // (none while that kind of panel is shown), from the main frame's factory.
    void OnErrorWarningDisplay();
    void OnErrorWarningDisplay(mf::WindowFactory* windows);
    // The held lamp panel of a kind (0 one set, 1 Scan, 2 five conditions).
    QWidget* LampPanelWindow(int kind) const;
    // The kind of panel 32843 opens for the document's recipe.
    int LampPanelKind() const;

    // The frame's handlers (also reached through the main frame).
    void OnFilamentCheck();
    void OnMeasureCheck();
    void OnFilamentOnOff();
    void OnMeasurementStartStop();
    void OnUpdateFilamentOnOff(plat::ui::CmdUI* ui);
    void OnUpdateMeasurementStartStop(plat::ui::CmdUI* ui);
    void EnableFilamentCheck(bool enable) override;
    bool EnableMeasureCheck(bool on);
    void ResetSensorLamps() override;
    void CloseErrorStatusWindow() override;

    // Settings sent to the sensor and the He calibration settings
    // (child_frame_settings.cpp).
    void OnAnyMassNumber();
    void OnFcSensitivity();
    void OnHeInitialValue();
    void OnHeConditions();
    // The analog output settings of this sensor (32859) and of the Ver.2
    // board (32889).
    void OnSetAnalogOutputConditions();
    void OnSetAnalogOutputVer2Conditions();
    // One multi-line read of the sensor; false when it failed.
    bool ReadSensorMultiLine(const std::string& command, std::string& reply);
    // The He calibration state window and its one-second refresh (timer 13).
    void ShowSemAdjustStatus() override;
    void CloseSemAdjustStatus() override;
    void StartSemAdjustTimer() override;
    void StopSemAdjustTimer() override;
    bool EndHeCalibrationOnClose() override;
    QWidget* SemAdjustStatusWindow() const { return semAdjStat_; }

    // sensorconnect::SensorWindowCalls
    void ShowChildMessage(const std::string& text) override;
    void SetLocalRemote(int remote, int kind) override { modes_->SetLocalRemote(remote, kind); }
    void CloseChildMessage() override;
    void ClosePartialPressurePanel() override { ClosePressureAlarmPanel(); }
    void SetTpInterlockLamp(int state) override { setLamp(Lamp::TpInterlock, state); }
    void SetTpSetpointLamp(int state) override { setLamp(Lamp::TpSetpoint, state); }
    void SetErrorLamp(int state) override { setLamp(Lamp::PpError, state); }
    void SetWarningLamp(int state) override { setLamp(Lamp::PpWarning, state); }
    void StartTimer(int id, int ms) override { SetTimer(id, ms); }
    void KillTimer(int id) override;
    void SetDegasTimer(bool on) override { seq_->SetDegasTimer(on); }
    void SwitchFilamentOn(bool enableMes, std::function<void(bool)> done = {}) override {
        seq_->SwitchFilamentOn(enableMes, std::move(done));
    }
    bool SwitchFilamentOff() { return seq_->SwitchFilamentOff(); }
    bool SwitchingOn() const { return seq_->SwitchingOn(); }
    bool SwitchingOff() const { return seq_->SwitchingOff(); }
    // The end of an automatic step that switched the sensor on itself: the
    // filament goes off again (FIL unchecked), at once when no run of the
    // window is going, else once the run the step stopped has ended. Not
    // while the plant owns the unit or its link is down; a run begun
    // meanwhile keeps its filament.
    void RestFilamentAfterRun();
    void SwitchMeasurement(bool start) override { seq_->SwitchMeasurement(start); }
    // The Trend poll waits while the flag is set (timer 14 clears it).
    void SetWaitFlag(bool on) override { seq_->TrendHold = on ? 1 : 0; }
    int TrendCycleTimeMs() override;
    bool PlantCalibrationUnderway() override;
    void HoldAutomaticStart() override { HoldAutomaticOperation(*doc_, *this); }
    void ForgetUsageStates() override { seq_->ForgetUsageStates(); }
    bool BringUnitBack() override;

    // WindowHost
    bool SetTimer(int id, int ms) override;
    void SetLamp(Lamp lamp, int state) override { setLamp(lamp, state); }
    void CheckFil(bool on) override;
    void CheckMes(bool on) override;
    bool RequestSensorData(int n) override;
    void StartSensorMeasurement(int n) override;
    void StopSensorMeasurement(int n) override;
    void StartDegasCommand(int n, int step) override;
    void JoinRequestQueue(int n) override;
    void LeaveRequestQueue(int n) override;
    int ReadErrorStatus() override;
    bool SendCommand(const std::string& command, const std::string& operation) override;
    bool SendStepCommand(const std::string& command, const std::string& operation, std::string& failureBox) override;
    bool SetFilament(bool on) override;
    plat::seq::Task<bool> AwaitSwitch(plat::seq::Context& c, char part, bool on) override;
    plat::seq::Task<int> AwaitErrorStatus(plat::seq::Context& c) override;
    plat::seq::Task<bool> AwaitCommand(plat::seq::Context& c, std::string command, std::string operation) override;
    plat::seq::Task<int> AwaitQuery(plat::seq::Context& c, std::string command, int expectedLength) override;
    bool SetRfPower(bool on) override;
    bool LastCommandAnswered() override;
    bool SetSemHighVoltage(bool on) override;
    int QuerySensor(const std::string& command, int expectedLength) override;
    plat::seq::Task<bool> AwaitUnitOutOfDegas(plat::seq::Context& c) override;
    bool UnitBack() override;
    void SetAlarmBit(int n, int bit, bool on) override;
    void WriteModeWord(int n, int mode) override;
    void ClearPressureAlarms(bool scan) override;
    void ClearPlcMeasuredValues(int n) override;
    void SetHostLineError(int n) override;
    // A plain box (OK only) goes through ReportBox and answers OK at once;
    // a question is asked here and now.
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override;
    void MessageBoxAfterTick(const std::string& text, const std::string& caption, unsigned style) override;
    void Beep() override;
    void ShowErrorReport(int n, int flags) override;
    bool ErrorReportAcknowledged() override;
    void DestroyErrorReport() override;
    void ShowInterlockStatus(int n, int flags) override;
    void ShowSemInterlockMessage(int n) override;
    bool SemInterlockAcknowledged() override;
    void DestroySemInterlockMessage() override;
    void SetDegasButton(const std::string& caption, bool enabled) override;
    bool StartMeasurementFiles() override;
    bool SaveMeasurement(SaveKind kind) override;
    void SaveMeasurementAsText(bool automatic) override;
    // Every view of the document drawn again.
    void RefreshViews();
    void ShowNewMeasurement() override;
    void ShowRecordSpin(int count) override;
    void AppendCommLog(const std::string& text) override;
    std::int64_t Now() override;
    bool Gone() override { return life_->Closing(); }
    void DrawChamberStatus() override;
    void DrawDegasStatus() override;
    bool AutoCsvFolderReady() override;
    void RestMeasurementOutputs(int n) override;
    void SetVer2Status(int level, int errorOutput, bool zeroValues) override;
    void WriteDegasComplete(int n, int value) override;
    void WriteCalibStatus(int n, int status) override;

    // view::ViewLinks
    void SetLamp(view::Lamp lamp, int state) override;
    void KillStatusTimer() override { KillTimer(kStatusCheck); }
    void SetLinkMeasuring(bool on) override;
    void SetCommErrorBit(bool on) { SetAlarmBit(Sensor(), kPlcCommError, on); }
    void ShowCommError(const std::string& text) override;
    void StopDegasPower() override;
    void DegasStarted() override;
    bool DegasEnding() override;
    bool SensorConnected(int sensor) override;
    bool SensorMeasuring(int sensor) override;
    void StartChamberStatusTimer() override;
    // The main frame's side of the view's double clicks and search, and the
    // plant's and program's values the view shows (child_frame_view_links.cpp).
    view::HostDataOptions HostData(int sensor) override;
    float HostPressure(int sensor) override;
    bool StatusError(int sensor) override;
    std::string ChamberName(int sensor) override;
    std::string EquipmentName(int sensor) override;
    void MaximizeFrame() override;
    void DeleteMainMenuCommand(int id) override;
    void LeaveGraphOnlyLayout() override;
    void ShowMainMessage(const std::string& text) override;
    void CloseMainMessage() override;
    // The document's recipe display and comment commands, from the view.
    void ShowRecipe() override;
    void InputComment() override;
    void SetCalibrationPoint(int dac) override {
        if (CalibrationPointHook) CalibrationPointHook(dac);
    }
    // What a right click on the Analog graph runs (installed with the document's commands).
    std::function<void(int dac)> CalibrationPointHook;
    // The automatic mass calibration run of this window (installed with the
    // document's commands; its step and sweep count reach the Analog processing).
    calib::MassCalibrationRun* MassCalibration = nullptr;
    // Whether the control bar's MES check box is enabled.
    bool MesEnabled() const;

    // The factory inspection program (bars only with InspectionFlag; the
    // steps are installed by the program).
    InspectionState& Inspection() { return inspection_; }
    plat::ui::DialogBar* InspectionBar() const { return inspectionBar_; }
    bool AccessChecked() const;
    std::string AccessIdText() const;
    // Check box 2647: the ID edit follows it.
    void OnAccessCheck();
    // After every tick: the Access controls are free only while the
    // window's inspection activities (but MASS and RESO) are idle.
    void UpdateAccessControls();
    bool MesReady() const { return seq_->MesEnable; }

    // The close of this window beside other windows' closes (the program's
    // exit): the window takes no more commands and its document's close
    // runs as a sequence whose waits are awaited, so every unit's close
    // goes on at once. The window itself goes at a later close, once
    // SideBySideCloseRunning() is false.
    void BeginSideBySideClose();
    bool SideBySideCloseRunning() const { return closeRunner_.running(); }
    // The main window's teardown closes what is still open when no event
    // loop may be left to run a close's waits: from then on the window's
    // close runs straight through.
    void CloseStraight() { closeStraight_ = true; }
    // While `holder` keeps the unit without exchanging with it, a quiet
    // "ES" every 5 s notices a unit that was lost (and maybe restarted)
    // under it, so that the link's return ends the holder and brings the
    // unit back. It stops by itself once `holder` has let go.
    void WatchLinkWhileHeld(HolderKind holder);

protected:
    void OnTimer(plat::ui::UINT id) override;
    void closeEvent(QCloseEvent* e) override;

private:
    friend class FrameCommandHost;
    void titleChanged(const std::string& title) override;
    void setLamp(Lamp lamp, int state);
    void closeDocument();
    plat::seq::Task<> sideBySideClose(plat::seq::Context c);
    // The close box's close: the document's close, then the window goes.
    plat::seq::Task<> windowClose(plat::seq::Context c);
    void beforeDocumentClose();
    void afterDocumentClose();
    // Smallest size by layout, and the graph-only layout after a restore.
    void installFrameRules();
    // Sets the least size of the current layout, bounded by `bound`.
    void keepLeastSize(const QSize& bound = QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // A tool bar whose buttons follow their own rules (see BarRouter).
    plat::ui::ToolBar* addOwnRuleToolBar(const plat::ui::ToolBarTemplate& t);
    sensorconnect::DocCommandOps* ops() const;
    void runDocumentCommand(int id);
    void startAutomation();
    void installSettingCommands();
    // A holder that keeps the unit without exchanging with it (the
    // Sensitivity Factor dialog, the RF panel) has the link watched while it
    // holds: the Sensitivity Factor exchange also asks the unit back into
    // its command mode when the closing "CM2" was not taken (see
    // child_frame_settings.cpp).
    enum class FcWatch { None, Link, CommandMode };
    void watchFcExchange(FcWatch what);
    void fcExchangeTick();
    void stopFcWatch();
    FcWatch fcWatch_ = FcWatch::None;
    HolderKind watchedHolder_ = HolderKind::SensitivityFactor;
    unsigned fcWatchTimer_ = 0;

    CVarnixMVXApp& app_;
    std::unique_ptr<CVarnixMVXDoc> doc_;
    Links links_;
    bool live_ = false;
    bool closing_ = false;
    bool closed_ = false;
    plat::seq::Runner closeRunner_;
    bool windowCloseWaits_ = false;   // a close event waits for windowClose
    // The save question's sequence: its answer, and whether it had to wait
    // (a Yes's stop settling) so that the close it answers was put off.
    plat::seq::Task<> saveQuestion(plat::seq::Context c, bool thenClose);
    bool saveAnswer_ = true;
    bool saveQuestionWaits_ = false;
    bool closeStraight_ = false;
    // A step's filament waits for the end of the run it stopped.
    bool restFilament_ = false;
    void restFilamentNow();
    std::vector<std::function<void()>> closingSteps_;
    std::shared_ptr<WindowLife> life_ = std::make_shared<WindowLife>();
    std::unique_ptr<WindowSequencer> seq_;
    std::unique_ptr<FrameModeHost> modeHost_;
    std::unique_ptr<LocalRemote> modes_;
    plat::ui::DialogBar* controlBar_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* message_ = nullptr;
    std::array<int, kLampCount> lampStates_{};
    QPointer<CDlgEsError> esError_;
    QPointer<CDlgEsErrorModeless> esModeless_;
    QPointer<plat::ui::Dialog> semInterlock_;
    bool semAcknowledged_ = false;
    QPointer<CDlgSemAdjStat> semAdjStat_;
    // The message window over this window (it deletes itself when destroyed).
    QPointer<CDlgChildMsg> childMsg_;
    // What the document's reply processing reaches of this window and view.
    std::unique_ptr<acq::AcqWindow> acqWindow_;
    std::unique_ptr<acq::AcqView> acqView_;
    std::unique_ptr<WindowAutomation> automation_;
    std::unique_ptr<BarRouter> barRouter_;
    std::unique_ptr<FrameCommandHost> commandHost_;
    std::unique_ptr<WindowCommands> commands_;
    QPointer<QWidget> protectMsg_;
    QPointer<QWidget> pressureAlarmPanel_;
    QPointer<QWidget> scanAlarmPanel_;
    QPointer<QWidget> multiAlarmPanel_;
    InspectionState inspection_;
    plat::ui::DialogBar* inspectionBar_ = nullptr;
    void createInspectionBars();
};

}  // namespace sensorwindow
