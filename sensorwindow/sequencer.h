#pragma once
// The sequencing half of a sensor window: the one-shot timers that poll the
// sensor, the 5 s status check, measurement start and stop, the filament and
// degas switching, the communication-error path and the stops on a sensor
// fault. Everything it touches outside the document and the application's
// per-sensor flags goes through WindowHost, so the window (CChildFrame) and
// the tests supply it.
//
// All of it runs on the main window thread. Sensor exchanges made through the
// host may dispatch window messages, so a nested tick of the same window can
// run meanwhile; the busy flags of the sensor make such a tick wait (100 ms).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/acq_env.h"
#include "document/varnix_doc.h"
#include "platform/ui/sequence.h"
#include "sensorwindow/inspection_state.h"
#include "sensorwindow/unit_holder.h"

class CVarnixMVXApp;

namespace sensorwindow {

class AutoSequence;
class OnTimeReader;

// Timer ids of a sensor window; each is a one-shot re-armed by its own tick.
enum ChildFrameTimer : int {
    kScanPoll = 1, kTrendPoll = 2, kAnalogPoll = 3, kCalibrationPoll = 4, kDegasStep = 5, kHeLeakPoll = 6,
    kStatusCheck = 10, kDeferredStart = 11, kSemAdjustRefresh = 13, kTrendHoldEnd = 14,
    kAutoSequence = 21, kAutoStopWatch = 22, kCloseErrorReport = 23, kCloseSemInterlock = 24,
    kDeferredAcknowledge = 30, kMassCalibration = 40, kOnTimeHousekeeping = 45, kChamberStatus = 46,
};

enum MeasurementModes : int { kScan = 1, kTrend = 2, kAnalog = 3, kCalibration = 4, kDegas = 5, kHeLeak = 6 };

// LampState: 0 unlit, 1 lit, 2 fault, 3 unavailable.
enum class Lamp { Filament, Rf, Sem, Measuring, PpError, PpWarning, TpInterlock, TpSetpoint, ExtInterlock };
inline constexpr int kLampCount = 9;
bool LampHasFault(Lamp lamp);

// SensorErrorFlags.
inline constexpr int kFaultFilament = 0x10, kFaultSem = 0x08, kFaultRf = 0x04;
inline constexpr int kTpInterlock = 0x02, kExtInterlock = 0x01, kNoValidStatus = 128;

// PLC status bits of a sensor.
inline constexpr int kPlcCommError = 0, kPlcFilamentFault = 1, kPlcRfFault = 2, kPlcSemFault = 3;
inline constexpr int kPlcTpInterlock = 4, kPlcExtInterlock = 5, kPlcTpSetpoint = 6, kPlcDegasFailed = 9;
inline constexpr int kPlcCalibFailed = 10;

// How a stop finishes the measured data.
enum class SaveKind { Automatic, ByCommand, Keep, CloseSplitFiles };

// Why a degas run ends: its end time came (also after the view's Stop
// shortened it), the unit refused one of the degas commands, the link was
// lost, the unit reported trouble, or Local/Remote was changed over it.
enum class DegasEnd { EndTime, Refused, LinkLost, SensorError, ModeChange };

// How a measurement run (or a degas) ended, as the automatic steps waiting
// on it hear it.
enum class RunEnd { Stopped, StopRefused, StartRefused, CommError, SensorError, Interlock, DegasEnded };
const char* RunEndText(RunEnd why);

// State of a connected sensor's measurement that the sensor window, the
// document's processors and the automatic sequence share; it belongs to the
// document (no data file carries it).
struct SequenceState : doc::DocExtension {
    int FilState = 0;              // the FIL sequence switched the sensor on
    int StopPending = 0;           // the MES box asked for a stop not yet acknowledged
    int SensorError = 0;           // the last status query reported trouble
    int SensorTrouble = 0;         // set by the error stops, cleared by a clean status
    int AutoHold = 0;              // automatic operation held after a failure
    int AutoStartCountdown = 0;
    int AutoFilamentOff = 0;
    int StopAfterFailure = 0;
    int ErrorReportShown = 0;      // an Error Report window of this sensor exists
    int SemInterlockMessageShown = 0;
    int DegasStepInterval = 0;     // the sensor's degas step interval, seconds
    int DegasCompleted = 0;
    std::int64_t StopTime = 0;
};

SequenceState& Sequence(CVarnixMVXDoc& d);

// The sensor's T.P. interlock can trip: its type measures total pressure
// and the sensor's T.P. interlock setting is active. Otherwise its lamp is
// unavailable.
bool TpInterlockAvailable(CVarnixMVXDoc& d);

// Expected data-reply length of a poll of `mode` (0: the mode has no poll).
int ExpectedReplyLength(int mode, int scanPoints);
// Analog poll period of a speed code.
int AnalogPeriodMs(int speedCode);
// Degas power step after one tick: pattern, seconds since the power phase
// began, maximum step, current step, the sensor's step interval.
int NextDegasStep(int pattern, std::int64_t t, int maxStep, int step, int interval);

class WindowHost {
public:
    virtual ~WindowHost() = default;
    // Timers of the window; false when one cannot be created.
    virtual bool SetTimer(int id, int ms) = 0;
    virtual void KillTimer(int id) = 0;
    virtual void SetLamp(Lamp lamp, int state) = 0;
    virtual void CheckFil(bool on) = 0;
    virtual void CheckMes(bool on) = 0;
    // The sensor link.
    virtual bool RequestSensorData(int n) = 0;
    virtual void StartSensorMeasurement(int n) = 0;
    virtual void StopSensorMeasurement(int n) = 0;
    virtual void StartDegasCommand(int n, int step) = 0;
    virtual void JoinRequestQueue(int n) = 0;
    virtual void LeaveRequestQueue(int n) = 0;
    // The document's command operations (they report their own failures).
    virtual int ReadErrorStatus() = 0;
    // The same as a step awaits it (see AwaitSwitch).
    virtual plat::seq::Task<int> AwaitErrorStatus(plat::seq::Context& c) {
        (void)c;
        co_return ReadErrorStatus();
    }
    virtual bool SendCommand(const std::string& command, const std::string& operation) = 0;
    // The same inside the reply of a unit that measures on: a failure is
    // logged and its box's text handed back instead of shown.
    virtual bool SendStepCommand(const std::string& command, const std::string& operation, std::string& failureBox) {
        failureBox.clear();
        return SendCommand(command, operation);
    }
    virtual bool SetFilament(bool on) = 0;
    virtual bool SetRfPower(bool on) = 0;
    // A switch ('F' filament, 'R' RF, 'S' SEM) as a step awaits it: the
    // window's host exchanges it off the window thread. Here, as it is.
    virtual plat::seq::Task<bool> AwaitSwitch(plat::seq::Context& c, char part, bool on) {
        (void)c;
        co_return part == 'F' ? SetFilament(on) : part == 'S' ? SetSemHighVoltage(on) : SetRfPower(on);
    }
    // SendCommand and QuerySensor as a step awaits them.
    virtual plat::seq::Task<bool> AwaitCommand(plat::seq::Context& c, std::string command, std::string operation) {
        (void)c;
        co_return SendCommand(command, operation);
    }
    virtual plat::seq::Task<int> AwaitQuery(plat::seq::Context& c, std::string command, int expectedLength) {
        (void)c;
        co_return QuerySensor(command, expectedLength);
    }
    // Whether the unit answered the last command sent to it (a refusal is
    // an answer; a silence is not).
    virtual bool LastCommandAnswered() { return true; }
    virtual bool SetSemHighVoltage(bool on) = 0;
    // A unit left in degas (its run's end refused, or the link lost while it
    // degassed) taken out of it; false while it still is in degas.
    virtual plat::seq::Task<bool> AwaitUnitOutOfDegas(plat::seq::Context& c) {
        (void)c;
        co_return true;
    }
    // After a lost link, the unit brought back to what the window shows
    // (stopped first) before anything else goes to it; false while it could
    // not be. True at once when the link was not lost.
    virtual bool UnitBack() { return true; }
    virtual int QuerySensor(const std::string& command, int expectedLength) = 0;
    // Plant outputs and alarms.
    virtual void SetAlarmBit(int n, int bit, bool on) = 0;
    virtual void WriteModeWord(int n, int mode) = 0;
    virtual void ClearPressureAlarms(bool scan) = 0;
    virtual void ClearPlcMeasuredValues(int n) = 0;
    // The serial host line reports sensor n in error.
    virtual void SetHostLineError(int n) { (void)n; }
    // Boxes and windows.
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned style) = 0;
    virtual void Beep() = 0;
    virtual void ShowErrorReport(int n, int flags) = 0;
    virtual bool ErrorReportAcknowledged() = 0;
    virtual void DestroyErrorReport() = 0;
    virtual void ShowInterlockStatus(int n, int flags) = 0;
    virtual void CloseErrorStatusWindow() = 0;
    virtual void ShowSemInterlockMessage(int n) = 0;
    virtual bool SemInterlockAcknowledged() = 0;
    virtual void DestroySemInterlockMessage() = 0;
    // A box that a timer tick needs: shown once the tick has returned, so
    // that no tick waits inside it for a person.
    virtual void MessageBoxAfterTick(const std::string& text, const std::string& caption, unsigned style) {
        MessageBox(text, caption, style);
    }
    virtual void SetDegasButton(const std::string& caption, bool enabled) = 0;
    virtual void DrawDegasStatus() {}
    // The chamber status line of the view (timer 46).
    virtual void DrawChamberStatus() {}
    // The He calibration state window: shown and refreshed, or closed.
    virtual void ShowSemAdjustStatus() {}
    virtual void CloseSemAdjustStatus() {}
    // A measurement starts: the view follows its newest records and draws
    // itself again for the document's mode. Its set-up does not run again
    // (the window keeps its place, size and layout, its legends their lists).
    virtual void ShowNewMeasurement() {}
    // The view's Analog sweep spin over sweeps 1..`count`; 0 hides it.
    virtual void ShowRecordSpin(int count) { (void)count; }
    // Files of the measurement.
    // Opens the split data files a starting measurement writes (none when it
    // is not split); false: a file could not be made, its box was shown.
    virtual bool StartMeasurementFiles() = 0;
    // False when a file chosen could not be written (its box shown): the
    // records stay unsaved.
    virtual bool SaveMeasurement(SaveKind kind) = 0;
    // The measurement's records as CSV text; `automatic`: to the automatic
    // CSV folder under the automatic name, without asking.
    virtual void SaveMeasurementAsText(bool automatic) = 0;
    virtual void AppendCommLog(const std::string& text) = 0;
    // The window's message line.
    virtual void ShowChildMessage(const std::string& text) { (void)text; }
    virtual void CloseChildMessage() {}
    // The automatic CSV folder is there to be written into.
    virtual bool AutoCsvFolderReady() { return true; }
    // A stopped sensor's plant outputs at rest again: host-line data
    // withdrawn, analog outputs at 0 V (a reply processed after the stop
    // request may have set them again).
    virtual void RestMeasurementOutputs(int n) { (void)n; }
    // Sensor 1's Ver.2 analog board: both digital outputs (static 0, error
    // `errorOutput`) and the status level on board channel 4; `zeroValues`
    // also puts its switched-on value channels at 0 V.
    virtual void SetVer2Status(int level, int errorOutput, bool zeroValues) {
        (void)level, (void)errorOutput, (void)zeroValues;
    }
    // The sensor's PLC words: degas complete (1 running, 0 done) and
    // calibration status.
    virtual void WriteDegasComplete(int n, int value) { (void)n, (void)value; }
    virtual void WriteCalibStatus(int n, int status) { (void)n, (void)status; }
    virtual std::int64_t Now() = 0;
    // The window was closed while a handler was waiting in a dispatching call.
    virtual bool Gone() { return false; }
};

// A failure in automatic Remote operation: the sequence stays stopped until
// the operator chooses Local. Neither its step (timer 21) nor the stop watch
// (timer 22) may start the unit again meanwhile, so both end here.
void HoldAutomaticOperation(CVarnixMVXDoc& doc, WindowHost& window);

class WindowSequencer {
public:
    WindowSequencer(CVarnixMVXApp& app, CVarnixMVXDoc& doc, WindowHost& host);

    int Sensor() const { return doc_.SensorNumber; }
    CVarnixMVXDoc& Document() const { return doc_; }

    // Timers (the window's WM_TIMER).
    void OnTimer(int id);
    // Measurement start and stop.
    void OnMeasureCheck(bool checked);
    // `programStop`: a stop the program makes because it cannot go on (the
    // reply processing's), which asks nobody.
    void SwitchMeasurement(bool start, bool programStop = false);
    void ApplyMeasurementState(bool running);
    void AbortMeasurementStart(bool automatic);
    // Whether the operator's start may be given now: nothing holds the
    // unit, or what holds it is this window's own run (MES then stops it)
    // or the inspection step whose run this is.
    bool RunMayStart() const;
    // The run switched the SEM on itself (a Calibration run's SEM phase):
    // the window knows it is on, and the run's end switches it off.
    void NoteRunSemOn();
    // Status and communication errors.
    void CheckSensorStatus();
    void OnCommunicationError(bool checksumError);
    // The unit refused the run's data request: an answer, not a lost link.
    // The run ends through its holder's end as refused (the unit stopped,
    // the window shows it stopped); the plant's run is held as failed, the
    // operator is told by a box after the step.
    void OnDataRequestRefused();
    // Filament and degas.
    void OnFilamentCheck(bool checked);
    // The switch-on: out of degas mode, the error status read, then the
    // filament and the RF, each given 750 ms to settle. It runs as a
    // sequence on the window's event loop; `done` hears whether the unit
    // was switched on, at its end (at once when it could not begin). A
    // switch-on cut meanwhile (switched off, a new switch-on, the window's
    // close) calls nobody.
    using SwitchedOn = std::function<void(bool)>;
    void SwitchFilamentOn(bool enableMes, SwitchedOn done = {});
    // A switch-on still settling counts as switched on for the window's
    // switch and the plant's checks: it ends in one or the other.
    bool SwitchingOn() const { return switchOn_.running() || switchOnsSettling_ > 0; }
    // False when the unit refused part of the switch-off or the window went.
    bool SwitchFilamentOff();
    // The operator's switch-off (the Filament command): as SwitchFilamentOff,
    // its filament and RF each asked off the window thread. A switch-on
    // begun meanwhile, or the window's close, ends it where it waits.
    void BeginSwitchOff();
    bool SwitchingOff() const { return switchOff_.running(); }
    void OnDegasTick();
    void SetDegasTimer(bool on);
    // Every end of a degas run: the unit out of degas (power and filament
    // off, its normal mode) unless the link or the unit's trouble ended it,
    // the window's degas state and button back, the plant told (done, or
    // failed with its "degas failed" bit) or the operator, and the waiting
    // automatic sequence moved on. False when the window went meanwhile.
    // The end is a sequence on the window's event loop: its waits between
    // the power, the filament and the normal mode are the unit's own, and
    // the other sensors go on meanwhile. The run holds the unit until its
    // end has run; `then` goes on after that (at once when the end has
    // nothing to wait for), and not at all when the window closes first.
    // An end asked for while one runs is that one.
    bool EndDegas(DegasEnd why, std::function<void()> then = nullptr);
    // The run's way out (its power off before its end, or the end) is under
    // way: nothing else may be sent to the unit until it has run.
    bool DegasEnding() const { return degasWayOutBusy_; }
    // `then` goes on once the way out under way has run (at once when none
    // is).
    void AfterDegasEnd(std::function<void()> then);
    // The unit refused a power step of the running degas ("DG%03d" answered
    // NAK): an answer, not a lost link. The run ends as refused now, the
    // unit taken out of degas first; the plant hears it by its "degas
    // failed" bit, the operator by a box after the step.
    void OnDegasRefused();
    // The view's stop with the degas filament lit: the power off ("DG000"),
    // the unit's 10 ms, the filament off, as a step of the run's way out;
    // the run then ends 30 s later by its tick. A unit that refuses the
    // power off ends the run as refused now instead of degassing on for its
    // last 30 s.
    void StopDegasPower();
    // A degas run began: it holds the unit until EndDegas.
    void OnDegasStarted();
    // A Local/Remote change ends the run in the start of the automatic
    // measurement: the deferred start after the SEM settled is given up and
    // the unit put back as for an aborted start.
    void CancelDeferredStart();
    // Faults.
    void StopOnSensorError(int flags);
    void reportHostLineError();
    void PauseOnInterlock(int flags);
    // The window closes: its polling ends.
    void WindowClosing();
    // A Calibration run has begun and not ended yet.
    bool CalibrationRunning() const;
    // The one end of a Calibration run without its factor, whatever cut it
    // short: the unit stopped ("SP", unless stopped already or `why` is the
    // window's close, whose own stop follows), the SEM setting the run began
    // with back in the document and, while the link answers, in the unit,
    // the SEM collector again ("SS"); a plant's run reports status 3 and
    // its failed bit. False when no run was under way.
    bool EndCalibrationRun(acq::CalibrationEnd why);
    // The one end of a He calibration of a Trend cut short, whatever cut it:
    // the calibration ended, the SEM setting from before it back in the
    // document and, while the link answers, in the unit, its forced end in
    // the log, its state cleared, timer 13 ended and its state window
    // closed. A calibration that already ended only has its window closed.
    // False when none was running.
    bool EndHeCalibration(acq::CalibrationEnd why);

    // The automatic Remote sequence (timers 21, 22 and the automatic part of
    // the degas timer) and the ON-time reads (timer 45); null: not served.
    void SetAutomation(AutoSequence* sequence, OnTimeReader* onTime) {
        auto_ = sequence;
        onTime_ = onTime;
    }
    // The usage-limit states of the ON-time reads start afresh (the PLC
    // status word was cleared, or Remote operation begins).
    void ForgetUsageStates();
    // Every end of a run (acknowledged or refused stop, refused or aborted
    // start, communication error, sensor error, interlock, the degas end)
    // reaches the steps waiting on it once, with its reason. A listener only
    // notes it and acts on its own next tick: it is called inside the
    // sequencer's stop paths, where no exchange or box may run.
    void AddRunEndListener(std::function<void(RunEnd)> listener) { runEndListeners_.push_back(std::move(listener)); }
    void NoteRunEnded(RunEnd why);
    // One step of the automatic mass-number calibration (timer 40); empty
    // until that run exists, and the timer then ends.
    std::function<void()> MassCalibrationStep;
    // The inspection steps (timers 101-116) and the work after every tick
    // the handler carried out; empty without the inspection program.
    std::function<void(int id)> InspectionTick;
    std::function<void()> AfterTick;

    // Frame flags.
    bool FilEnable = true;
    bool MesEnable = false;
    int TrendHold = 0;
    int KeepStatusCheck = 0;
    int AnalogPeriod = 2000;

    bool SensorMeasuring() const;
    bool AutoRemote() const;

private:
    // A run's start once the unit acknowledged it: its poll timer, files,
    // title and lamps; a Calibration run's after the unit settled.
    void beginRunPolling(int poll);
    plat::seq::Task<> settleCalibrationRun(plat::seq::Context c);
    static constexpr unsigned kCalibrationSettleMs = 2000;
    plat::seq::Runner calibrationSettle_;
    // The stop acknowledgement: the run's end.
    void finishRun();
    // Outside the Degas recipe: a unit the window left in degas is taken out
    // of it before anything is switched on; false (FIL unchecked) while it
    // still is in degas.
    plat::seq::Task<bool> unitOutOfDegas(plat::seq::Context& c);
    // Ends a start still waiting for its SEM to settle (see the .cpp).
    void giveUpSettlingStart(bool semSwitchedOffByCaller);
    // A start whose SEM goes on first: the unit asked for it off the window
    // thread, then timer 11 lets it settle. `programStart`: a start the
    // program makes goes on without the settle when the timer cannot be
    // made; the operator's is given up.
    void beginSemSettling(bool programStart);
    plat::seq::Task<> semSettling(plat::seq::Context c, bool programStart);
    // The settling start ends here: its SEM's answer is no longer awaited
    // and its timer is gone.
    void dropSettlingStart();
    struct StatusHold;
    void pollTick(int id);
    int pollPeriod(int id) const;
    void releaseStatusBusy();
    void clearTpSetpoint();
    void saveMeasured(bool commError);
    // After an Analog run's automatic save: the unfinished sweep joins the
    // kept ones, which the view's spin then offers.
    void keepAnalogSweeps();
    void finishStop();
    void interlockLamps();
    // He calibration of a Trend recipe when its measurement ends.
    bool heCalibrationRunning() const;
    bool heCalibrationEnded() const;
    // The start of a Calibration run is about to move the unit to the
    // Faraday cup ("SF"): the run has begun, its SEM setting saved.
    void beginCalibrationStart();
    void endHeCalibrationWindow();
    bool stopHeCalibrationOnTrouble();
    bool endHeCalibrationForStop(bool ask);
    void tpInterlockLampIdle();
    // The parts FIL switches, in order, each where the switch settings
    // select it (FilamentButtonOption[option]).
    struct SwitchPart {
        int option;
        char letter;
        std::atomic<int>& flag;
        Lamp lamp;
    };
    std::array<SwitchPart, 2> switchParts();
    // A part's switch-off answered: its lamp and flag off once taken; a
    // refusal under automatic Remote holds the sequence when `holdOnRefusal`.
    void partSwitchedOff(const SwitchPart& p, bool taken, bool holdOnRefusal);
    plat::seq::Task<bool> switchOnAfterCleanStatus(plat::seq::Context& c, bool checkBox);
    plat::seq::Task<bool> switchOn(plat::seq::Context& c, bool enableMes);
    plat::seq::Task<> switchOnSequence(plat::seq::Context c, bool enableMes, SwitchedOn done);
    plat::seq::Task<> checkBoxSwitchOn(plat::seq::Context c);
    // Ends every switch-on settling now, the window's own and one inside
    // another step's sequence (a degas end's): nothing more of it is sent.
    void cutSwitchOn();
    // Switch-ons in their settle waits, and how many cuts there have been
    // (a switch-on that sees the count move was cut). Declared before the
    // runners, whose sequences count themselves out as they are destroyed.
    int switchOnsSettling_ = 0;
    unsigned switchOnCuts_ = 0;
    plat::seq::Runner switchOn_;
    // The operator's switch-off; `checkBox`: the FIL check box unchecked
    // (already shown off; in degas mode the degas tick keeps its timers).
    plat::seq::Task<> switchOffSequence(plat::seq::Context c, bool checkBox);
    plat::seq::Runner switchOff_;
    bool autoMode() const;
    bool splitMeasurement() const;
    // Sensor 1 measures Trend with the Ver.2 analog board open.
    bool ver2InUse() const;
    void ver2FilStatus(bool on);
    void ver2ErrorStatus();
    // The PLC or CC-Link IE link is on and the sensor is in Remote operation.
    bool plcRemote() const;
    void restoreCalibrationSem();
    // The degas power and filament off ("DG000", "F0") and the unit back in
    // its normal mode ("DM0"); false when the unit refused "F0" or "DM0".
    // `modeChange` waits as the stop for a change of operation does.
    // `powerOffRefused`: the unit refused "DG000" just now (the view's
    // stop); it is reported without asking again.
    plat::seq::Task<bool> degasUnitBack(plat::seq::Context& c, bool modeChange, bool powerOffRefused = false);
    plat::seq::Task<> endDegas(plat::seq::Context& c, DegasEnd why, bool powerOffRefused);
    // The degas's way out, one at a time: the power off 30 s before the
    // run's end, or the view's stop, then the end asked for, if any, then
    // whoever waited for it.
    enum class WayOut { EndAsked, PowerOffBeforeEnd, OperatorStop };
    plat::seq::Task<> degasWayOut(plat::seq::Context c, WayOut way);
    plat::seq::Task<> degasOperatorStop(plat::seq::Context& c);
    void startDegasWayOut(WayOut way);
    bool beginDegasEnd(DegasEnd why, bool powerOffRefused, std::function<void()> then);
    // The window closes: its own close ends the degas at the unit.
    void cancelDegasWayOut();
    struct DegasEndAsked {
        DegasEnd why;
        bool powerOffRefused;
    };
    plat::seq::Runner degasEnd_;
    bool degasWayOutBusy_ = false;
    bool degasEnding_ = false;
    std::optional<DegasEndAsked> degasEndAsked_;
    std::vector<std::function<void()>> afterDegasEnd_;
    // The measurement is over (stopped, aborted or ended by trouble): the
    // document's start-request and run flags are cleared and the waiting
    // steps told why.
    void endRun(RunEnd why);
    // A start takes the unit for its step (`kind`: the run, the Calibration
    // run or the start waiting for its SEM to settle); a settled start hands
    // its SEM on to the run it starts. False while another step holds the
    // unit: nothing is sent. A run inside an inspection step or a mass
    // calibration is that step's.
    bool takeRun(HolderKind kind);
    // The steps whose run is part of the step (started and stopped through
    // the window's own start and stop), held by the step throughout.
    static bool runsUnderItsHolder(HolderKind held);
    // takeRun, and when it cannot, the start is not given: MES unchecked.
    bool startTakes(HolderKind kind);
    // A SEM the unit did not switch on for a run that measures under its
    // step's hold ends that step; true when it did.
    bool semRefusalEndsStep();
    // The unit brought back after a lost link, then RunMayStart: false when
    // no start may be given now (the window may have gone meanwhile).
    bool startsOnAUnitBack();
    HolderKind runKind() const;
    // The SEM this start switched on, with its undo.
    void noteSemOn();
    // The holder's end routine of a run cut by an event.
    void onRunCut(UnitEvent why);
    // A failure in automatic Remote operation holds the sequence: the hold
    // set, the start countdown cleared, timers 21 and 22 ended.
    void holdAutomaticOperation();

    CVarnixMVXApp& app_;
    CVarnixMVXDoc& doc_;
    WindowHost& host_;
    int statusDepth_ = 0;   // CheckSensorStatus runs (it holds the status-check-busy flag)
    bool deferredStart_ = false;   // the SEM is asked for, or timer 11 holds the start until it settled
    plat::seq::Runner semStart_;
    AutoSequence* auto_ = nullptr;
    OnTimeReader* onTime_ = nullptr;
    std::vector<std::function<void(RunEnd)>> runEndListeners_;
};

}  // namespace sensorwindow
