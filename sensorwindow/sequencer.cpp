#include "sensorwindow/sequencer.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "acquisition/acquisition.h"
#include "acquisition/calibration.h"
#include "app/sem_command.h"
#include "app/varnix_app.h"
#include "document/history_files.h"
#include "document/split_files.h"
#include "platform/core/cformat.h"
#include "platform/core/stop_signals.h"
#include "platform/ui/ui_types.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorwindow/auto_sequence.h"
#include "sensorwindow/he_settings.h"
#include "sensorwindow/local_remote.h"
#include "sensorwindow/on_time.h"
#include "sensorwindow/unit_holder.h"
#include "view/view_state.h"

namespace sensorwindow {

using plat::cformat;

bool LampHasFault(Lamp lamp) {
    return lamp == Lamp::Filament || lamp == Lamp::Rf || lamp == Lamp::Sem || lamp == Lamp::Measuring;
}

SequenceState& Sequence(CVarnixMVXDoc& d) { return d.Extension<SequenceState>(); }

bool TpInterlockAvailable(CVarnixMVXDoc& d) {
    return d.SensorTypeCopy.totalPressureInput != 0 &&
           d.Extension<sensorconnect::ConnectDocState>().TpInterlockActive != 0;
}

int ExpectedReplyLength(int mode, int scanPoints) {
    switch (mode) {
    case kScan: return 6 * scanPoints + 26;
    case kTrend:
    case kCalibration:
    case kHeLeak: return 146;
    case kAnalog: return 233;
    default: return 0;
    }
}

int AnalogPeriodMs(int speedCode) {
    switch (speedCode) {
    case 0: return 50;
    case 1: return 100;
    case 2: return 200;
    case 3: return 500;
    case 4: return 1000;
    default: return 2000;
    }
}

int NextDegasStep(int pattern, std::int64_t t, int maxStep, int step, int interval) {
    if (pattern == 3)
        return maxStep;
    std::int64_t per = 60;
    if (pattern == 1)
        per = 18;
    else if (pattern == 2 && interval > 0)
        per = interval;   // an interval of 0 or less steps as pattern 0
    const std::int64_t target = t / per + 1;
    if (step != target && step < maxStep)
        return step + 1;
    return step;
}

// CheckSensorStatus keeps the status-check-busy flag set from its first to
// its last step, whoever called it, so that no poll tick of this sensor slips
// a data request between "ES" and the stop it leads to.
struct WindowSequencer::StatusHold {
    explicit StatusHold(WindowSequencer& s) : s_(s) {
        ++s_.statusDepth_;
        s_.app_.Link[s_.Sensor()].SecondBusy = 1;
    }
    ~StatusHold() {
        if (--s_.statusDepth_ == 0)
            s_.app_.Link[s_.Sensor()].SecondBusy = 0;
    }
    WindowSequencer& s_;
};

WindowSequencer::WindowSequencer(CVarnixMVXApp& app, CVarnixMVXDoc& doc, WindowHost& host)
    : app_(app), doc_(doc), host_(host) {}

bool WindowSequencer::SensorMeasuring() const {
    const int n = Sensor();
    return n >= 1 && n <= 32 && app_.Link[n].Measuring.load() != 0;
}

bool WindowSequencer::AutoRemote() const { return app_.AutoMesFlag && doc_.RemoteModeFlag; }

bool WindowSequencer::autoMode() const {
    const int m = doc_.MeasurementMode;
    return AutoRemote() && (m == kScan || m == kTrend || m == kHeLeak);
}

// Saved "at Sampling", or started under plant or host-sequencer remote
// control: the stop finishes the split files. Decided by how the
// measurement runs, not by which files are open now: a lot or date file
// that failed to open leaves the others open, and such a run is never
// saved whole as well.
bool WindowSequencer::splitMeasurement() const { return doc_.SplitFilesInUse(); }

bool WindowSequencer::ver2InUse() const {
    return Sensor() == 1 && app_.AnaOut2Flag && app_.AnalogOut2Ready && doc_.MeasurementMode == kTrend;
}

// Whenever the FIL state changes: no measurement, no error; level 3 with
// the filament on, 2 with it off.
void WindowSequencer::ver2FilStatus(bool on) {
    if (ver2InUse())
        host_.SetVer2Status(on ? 3 : 2, 0, false);
}

// A stop on trouble: the values at 0 V, the error output on, level 1.
void WindowSequencer::ver2ErrorStatus() {
    if (ver2InUse())
        host_.SetVer2Status(1, 1, true);
}

bool WindowSequencer::plcRemote() const { return (app_.PlcFlag || app_.CCLinkFlg) && doc_.RemoteModeFlag; }

// A Calibration run that has begun goes back to the SEM setting it started
// with; the caller returns the unit to the SEM collector.
void WindowSequencer::restoreCalibrationSem() {
    doc_.SemVoltageSetting = acq::GetSavedSemSetting(doc_);
    doc_.UpdateAllViews();
}

bool WindowSequencer::CalibrationRunning() const {
    const acq::CalibrationRun& cal = acq::Calibration(doc_);
    return doc_.RecipeMode() == kCalibration && (doc_.CalibrationStepCounter > 0 || cal.begun) && !cal.ended;
}

void WindowSequencer::beginCalibrationStart() {
    acq::SaveSemSetting(doc_);
    acq::CalibrationRun& cal = acq::Calibration(doc_);
    cal = acq::CalibrationRun{};
    cal.begun = true;
}

bool WindowSequencer::EndCalibrationRun(acq::CalibrationEnd why) {
    if (!CalibrationRunning())
        return false;
    const int n = Sensor();
    // Final before anything is sent: a reply or a nested stop meanwhile
    // steps nothing and ends nothing twice.
    acq::Calibration(doc_).ended = true;
    // A failed start suspends the commands, but its "SF" went out: the unit
    // is asked to go back all the same.
    const bool linkUp = why == acq::CalibrationEnd::StartFailed ||
                        (why != acq::CalibrationEnd::LinkLost && !doc_.CommandsSuspendedFlag.load());
    // A refusal inside the run's reply stops the unit before anything can
    // wait; the other callers stop it themselves once the unit is back.
    if (why == acq::CalibrationEnd::Refused && linkUp && SensorMeasuring() && !app_.Link[n].StopRequested.load()) {
        host_.CheckMes(false);
        host_.KillTimer(kCalibrationPoll);
        host_.StopSensorMeasurement(n);
    }
    // The window's close runs this from inside its own close, the window
    // marked as going: the unit is put back all the same.
    const bool closing = why == acq::CalibrationEnd::Closed;
    const int stepped = doc_.SemVoltageSetting;
    restoreCalibrationSem();
    if (linkUp) {
        if (doc_.SemVoltageSetting != stepped) {
            host_.SendCommand(SemSettingCommand(doc_.SensorTypeCopy, doc_.SemVoltageSetting), "SEM voltage setting");
            if (!closing && host_.Gone())
                return true;
        }
        host_.SendCommand("SS", "コレクター選択");
        if (!closing && host_.Gone())
            return true;
    }
    // The plant's run (status 1 written at its start) is told that it
    // failed, as an error stop tells any run; the status stays until the
    // plant takes its word back or Local.
    AutoState& a = Automation(doc_);
    if (a.PlcCalibrationStatus == 1 || why == acq::CalibrationEnd::SensorError) {
        host_.WriteCalibStatus(n, 3);
        host_.SetAlarmBit(n, kPlcCalibFailed, true);
        a.PlcCalibrationStatus = 3;
    }
    return true;
}


const char* RunEndText(RunEnd why) {
    switch (why) {
    case RunEnd::Stopped: return "measurement stopped";
    case RunEnd::StopRefused: return "stop refused";
    case RunEnd::StartRefused: return "start refused or aborted";
    case RunEnd::CommError: return "communication error";
    case RunEnd::SensorError: return "sensor error";
    case RunEnd::Interlock: return "interlock";
    case RunEnd::DegasEnded: return "degas ended";
    }
    return "";
}

void WindowSequencer::NoteRunEnded(RunEnd why) {
    // A copy: a listener may add another.
    const auto listeners = runEndListeners_;
    for (const auto& l : listeners)
        if (l)
            l(why);
}

void WindowSequencer::endRun(RunEnd why) {
    // An automatic start's acknowledgement that still waits for the
    // filament belongs to the run that ends here.
    host_.KillTimer(kDeferredAcknowledge);
    doc_.MeasuringFlag = 0;
    doc_.StartRequestFlag = 0;
    doc_.WindowRunFlag = 0;
    // The run's one end gives the unit back. What the ending path puts back
    // itself is not undone twice: a stop and an aborted start switch the
    // SEM off right after this, and the unit's own trouble has switched it
    // off already. A lost link leaves its undo waiting for the commands to
    // resume.
    UnitHolder& holder = Holder(doc_);
    const std::optional<HolderKind> held = holder.Holder();
    if (held == HolderKind::Run || held == HolderKind::CalibrationRun || held == HolderKind::SettlingStart) {
        const bool semPutBack = why == RunEnd::Stopped || why == RunEnd::StopRefused || why == RunEnd::SensorError ||
                                why == RunEnd::Interlock ||
                                (why == RunEnd::StartRefused && doc_.FilamentButtonOption[2] && doc_.CollectorSelect == 0);
        if (semPutBack)
            holder.Forget(UnitChange::Sem);
        const UnitEvent event = why == RunEnd::CommError                                   ? UnitEvent::LinkLost
                                : why == RunEnd::StartRefused || why == RunEnd::StopRefused ? UnitEvent::Refused
                                                                                            : UnitEvent::StepDone;
        holder.End(*held, event);
    }
    NoteRunEnded(why);
}

HolderKind WindowSequencer::runKind() const {
    return doc_.MeasurementMode == kCalibration ? HolderKind::CalibrationRun : HolderKind::Run;
}

// Steps that measure through the window's own start and stop: their run
// is part of the step and holds the unit through it.
bool WindowSequencer::runsUnderItsHolder(HolderKind held) {
    return held == HolderKind::InspectionStep || held == HolderKind::MassCalibration;
}

bool WindowSequencer::RunMayStart() const {
    const std::optional<HolderKind> held = Holder(doc_).Holder();
    return !held || *held == HolderKind::Run || *held == HolderKind::CalibrationRun ||
           *held == HolderKind::SettlingStart || runsUnderItsHolder(*held);
}

bool WindowSequencer::takeRun(HolderKind kind) {
    UnitHolder& holder = Holder(doc_);
    if (const std::optional<HolderKind> held = holder.Holder(); held && runsUnderItsHolder(*held))
        return true;
    bool semOn = false;
    if (kind != HolderKind::SettlingStart && holder.Holds(HolderKind::SettlingStart)) {
        // The settled start hands the SEM it switched on to its run.
        semOn = holder.Changed(UnitChange::Sem);
        holder.Forget(UnitChange::Sem);
        holder.End(HolderKind::SettlingStart, UnitEvent::StepDone);
    }
    if (!holder.Take(kind, [this](UnitEvent why) { onRunCut(why); }))
        return false;
    if (semOn)
        noteSemOn();
    return true;
}

void WindowSequencer::NoteRunSemOn() {
    doc_.SemOnFlag = 1;
    const std::optional<HolderKind> held = Holder(doc_).Holder();
    if (held == HolderKind::Run || held == HolderKind::CalibrationRun)
        noteSemOn();
}

void WindowSequencer::noteSemOn() {
    Holder(doc_).Note(UnitChange::Sem, [this] {
        if (!doc_.SemOnFlag.load())
            return true;
        if (doc_.CommandsSuspendedFlag.load() || host_.Gone())
            return false;
        // A refusal is an answer: the undo is not sent again and again.
        if (host_.SetSemHighVoltage(false)) {
            host_.SetLamp(Lamp::Sem, 0);
            doc_.SemOnFlag = 0;
        }
        return true;
    });
}

void WindowSequencer::onRunCut(UnitEvent why) {
    UnitHolder& holder = Holder(doc_);
    if (why == UnitEvent::Close || why == UnitEvent::Exit || why == UnitEvent::Termination) {
        // The window's close stops the run and switches the unit off in its
        // own order, the stop first.
        holder.Forget(UnitChange::Sem);
        return;
    }
    if (deferredStart_) {
        // The settling start is given up; its SEM goes off by the undo.
        dropSettlingStart();
        doc_.StartRequestFlag = 0;
        host_.CheckMes(false);
        return;
    }
    if (SensorMeasuring() && !doc_.CommandsSuspendedFlag.load() && !app_.Link[Sensor()].StopRequested.load()) {
        // The stop's acknowledgement switches the SEM off itself.
        holder.Forget(UnitChange::Sem);
        SwitchMeasurement(false, true);
    }
}

void HoldAutomaticOperation(CVarnixMVXDoc& doc, WindowHost& window) {
    SequenceState& s = Sequence(doc);
    s.AutoHold = 1;
    s.AutoStartCountdown = 0;
    window.KillTimer(kAutoSequence);
    window.KillTimer(kAutoStopWatch);
}

void WindowSequencer::holdAutomaticOperation() { HoldAutomaticOperation(doc_, host_); }

// The unit's T.P. setpoint report lights the lamp and sets the plant's status
// bit through the reply processing, which keeps the one state of both; a
// measurement that ends puts all three out.
void WindowSequencer::clearTpSetpoint() {
    if (!acq::TpSetpointState(doc_))
        return;
    acq::ClearTpSetpointState(doc_);
    host_.SetLamp(Lamp::TpSetpoint, 0);
    host_.SetAlarmBit(Sensor(), kPlcTpSetpoint, false);
}

void WindowSequencer::releaseStatusBusy() {
    if (statusDepth_ == 0)
        app_.Link[Sensor()].SecondBusy = 0;
}

// ------------------------------------------------------------------ timers

int WindowSequencer::pollPeriod(int id) const {
    switch (id) {
    case kScanPoll: return doc_.ScanRequestPeriodMs;
    case kTrendPoll:
    case kHeLeakPoll: return doc_.TrendRequestPeriodMs;
    case kAnalogPoll: return AnalogPeriod;
    case kCalibrationPoll: return 1000;
    default: return 1000;
    }
}

static bool isPoll(int id) {
    return id == kScanPoll || id == kTrendPoll || id == kAnalogPoll || id == kCalibrationPoll || id == kHeLeakPoll;
}

void WindowSequencer::OnTimer(int id) {
    host_.KillTimer(id);
    const int n = Sensor();
    if (n < 1 || n > 32)
        return;
    SensorLinkState& st = app_.Link[n];
    const bool measuring = st.Measuring.load() != 0;
    SequenceState& s = Sequence(doc_);
    if (!measuring && isPoll(id))
        return;
    if (measuring && id == kStatusCheck)
        return;
    if (!s.FilState && id == kStatusCheck && !KeepStatusCheck)
        return;
    if (!s.FilState && id == kDeferredStart) {
        // The filament went off while the SEM settled: that start is given
        // up, and holds no later one back.
        giveUpSettlingStart(false);
        return;
    }
    if (id == kAutoSequence) {
        // The automatic sequence has its own entry test instead of the
        // busy deferral below.
        if (auto_)
            auto_->OnSequenceTimer();
        return;
    }
    if (st.DataRequestBusy.load() || st.SecondBusy.load() || st.GaugeBusy.load()) {
        host_.SetTimer(id, 100);
        return;
    }
    switch (id) {
    case kScanPoll:
    case kTrendPoll:
    case kAnalogPoll:
    case kCalibrationPoll:
    case kHeLeakPoll:
        pollTick(id);
        break;
    case kDegasStep:
        OnDegasTick();
        if (host_.Gone())
            return;
        // The tick runs for as long as a Degas recipe is applied, degas or
        // not: the panel's clock follows it and the view's Start needs it.
        if (!(auto_ && auto_->AfterDegasTick()) &&
            (doc_.MeasurementMode == kDegas || view::Extra(doc_).DegasStartTime != 0))
            host_.SetTimer(kDegasStep, 1000);
        // The plant's stop waits for a way out under way.
        if (auto_ && !DegasEnding())
            auto_->DegasStopCheck();
        break;
    case kStatusCheck:
        CheckSensorStatus();
        if (host_.Gone())
            return;
        // A unit whose commands stay suspended was asked once more and did
        // not answer: it is not asked again at every period. The suspension
        // ends with the next command it answers, and the filament switch,
        // the stop and the mode changes start the check again.
        if (doc_.CommandsSuspendedFlag.load())
            break;
        if (!s.SensorError || KeepStatusCheck)
            host_.SetTimer(kStatusCheck, 5000);
        break;
    case kDeferredStart:
        // The SEM has settled: the run takes the unit over from its start.
        // Only now is the start no longer pending: one deferred behind a
        // busy link above can still be given up.
        deferredStart_ = false;
        if (takeRun(runKind()))
            host_.StartSensorMeasurement(n);
        break;
    case kTrendHoldEnd:
        TrendHold = 0;
        break;
    case kSemAdjustRefresh:
        host_.ShowSemAdjustStatus();
        if (host_.Gone())
            return;
        host_.SetTimer(kSemAdjustRefresh, 1000);
        break;
    case kCloseErrorReport:
        if (s.ErrorReportShown) {
            if (host_.ErrorReportAcknowledged()) {
                host_.DestroyErrorReport();
                s.ErrorReportShown = 0;
            } else {
                host_.SetTimer(kCloseErrorReport, 100);
            }
        }
        break;
    case kCloseSemInterlock:
        if (s.SemInterlockMessageShown) {
            if (host_.SemInterlockAcknowledged()) {
                host_.DestroySemInterlockMessage();
                s.SemInterlockMessageShown = 0;
            } else {
                host_.SetTimer(kCloseSemInterlock, 100);
            }
        }
        break;
    case kDeferredAcknowledge:
        // Applied only to the run it acknowledges: a unit stopped meanwhile
        // is shown as stopped.
        if (measuring && doc_.MeasuringFlag.load())
            ApplyMeasurementState(true);
        break;
    case kAutoStopWatch:
        if (auto_)
            auto_->OnStopWatchTimer();
        break;
    case kMassCalibration:
        if (MassCalibrationStep)
            MassCalibrationStep();
        break;
    case kOnTimeHousekeeping:
        if (onTime_) {
            onTime_->Tick();
            if (host_.Gone())
                return;
        }
        host_.SetTimer(kOnTimeHousekeeping, 1000);
        break;
    case kChamberStatus:
        host_.DrawChamberStatus();
        if (host_.Gone())
            return;
        host_.SetTimer(kChamberStatus, 1000);
        break;
    default:
        if (InspectionTick && id >= kFirstInspectTimer && id <= kLastInspectTimer) {
            InspectionTick(id);
            if (host_.Gone())
                return;
        }
        break;
    }
    if (AfterTick)
        AfterTick();
}

void WindowSequencer::pollTick(int id) {
    const int n = Sensor();
    if (id == kTrendPoll && TrendHold) {
        host_.SetTimer(kTrendPoll, doc_.TrendRequestPeriodMs);
        return;
    }
    const int mode = id == kHeLeakPoll ? kHeLeak : id;
    app_.Link[n].ExpectedReplyLength = ExpectedReplyLength(mode, doc_.ScanPointCount);
    if (host_.RequestSensorData(n))
        host_.SetTimer(id, pollPeriod(id));
    else
        host_.SetTimer(id, 40);
}

// --------------------------------------------------------- start and stop

void WindowSequencer::OnMeasureCheck(bool checked) {
    SequenceState& s = Sequence(doc_);
    const int n = Sensor();
    if (checked) {
        if (s.StopPending || !startsOnAUnitBack()) {
            if (!host_.Gone())
                host_.CheckMes(false);
            return;
        }
        doc_.StartRequestFlag = 1;
        doc_.ResetForNewMeasurement();
        const bool semEnabled = doc_.FilamentButtonOption[2] != 0;
        const bool fc = doc_.CollectorSelect != 0;
        if (semEnabled && !fc && doc_.MeasurementMode == kCalibration) {
            const int answer = host_.MessageBox("Sensor pressure is higher than 1e-5Pa?", "Confirm",
                                                plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION);
            if (host_.Gone())
                return;
            if (answer == plat::ui::IDYES) {
                if (!startTakes(HolderKind::CalibrationRun))
                    return;
                beginCalibrationStart();
                host_.SendCommand("SF", "コレクター選択");
                host_.StartSensorMeasurement(n);
            } else {
                host_.MessageBox("Calibration stopped with fail.\nOut of calibration pressure range.", "",
                                 plat::ui::MB_OK);
                doc_.StartRequestFlag = 0;
                host_.CheckMes(false);
            }
            return;
        }
        if (!semEnabled || fc) {
            if (startTakes(runKind()))
                host_.StartSensorMeasurement(n);
            return;
        }
        if (startTakes(HolderKind::SettlingStart))
            beginSemSettling(false);
        return;
    }
    // Unchecked: a stop.
    if (!SensorMeasuring()) {
        host_.CheckMes(true);
        return;
    }
    if (!endHeCalibrationForStop(true))
        return;
    EndCalibrationRun(acq::CalibrationEnd::Stopped);
    if (host_.Gone())
        return;
    s.StopPending = 1;
    MesEnable = false;
    host_.KillTimer(doc_.MeasurementMode);
    host_.KillTimer(kDeferredAcknowledge);
    host_.StopSensorMeasurement(n);
}

// A stop during the He sensitivity calibration: asks first when `ask` (No
// keeps the measurement and MES checked), then ends the calibration through
// its one end; after a finished calibration its window closes. False when
// the stop goes no further (answered No, or the window is gone).
bool WindowSequencer::endHeCalibrationForStop(bool ask) {
    if (!heCalibrationRunning()) {
        if (heCalibrationEnded())
            endHeCalibrationWindow();
        return true;
    }
    if (ask) {
        const int answer = host_.MessageBox("He sensitivity is being calibrated. Do you want to terminate measurement.",
                                            "Confirmation of end of measurement",
                                            plat::ui::MB_YESNO | plat::ui::MB_ICONWARNING);
        if (host_.Gone())
            return false;
        if (answer != plat::ui::IDYES) {
            host_.CheckMes(true);
            return false;
        }
    }
    EndHeCalibration(acq::CalibrationEnd::Stopped);
    return !host_.Gone();
}

void WindowSequencer::SwitchMeasurement(bool start, bool programStop) {
    const int n = Sensor();
    if (!start) {
        // Stops the program makes itself (the processing's, the SEM
        // interlock, automatic operation, a change between Local and Remote)
        // do not ask.
        programStop = programStop || acq::SemInterlockState(doc_) || AutoRemote() || ModeState(doc_).ModeChangeStop;
        if (!endHeCalibrationForStop(!programStop))
            return;
        // The stop of a Local/Remote change has been told apart by now.
        ModeState(doc_).ModeChangeStop = 0;
        EndCalibrationRun(acq::CalibrationEnd::Stopped);
        if (host_.Gone())
            return;
        host_.CheckMes(false);
        host_.KillTimer(doc_.MeasurementMode);
        host_.KillTimer(kDeferredAcknowledge);
        host_.StopSensorMeasurement(n);
        return;
    }
    // A start whose SEM still settles goes on, whoever holds the unit: a
    // second start adds nothing. It would start the unit at once, and the
    // settling start would then take back MES and the start request of a
    // unit that measures, or send its own start to it a second time.
    if (deferredStart_) {
        host_.CheckMes(true);
        return;
    }
    // A start begins only while nothing else holds the unit.
    if (!startsOnAUnitBack()) {
        if (!host_.Gone())
            host_.CheckMes(false);
        return;
    }
    doc_.StartRequestFlag = 1;
    doc_.ResetForNewMeasurement();
    // A new run was not stopped automatically (yet).
    acq::State(doc_).autoStopFlag = 0;
    host_.CheckMes(true);
    const bool semEnabled = doc_.FilamentButtonOption[2] != 0;
    const bool fc = doc_.CollectorSelect != 0;
    if (semEnabled && !fc && doc_.MeasurementMode == kCalibration) {
        if (!startTakes(HolderKind::CalibrationRun))
            return;
        beginCalibrationStart();
        host_.SendCommand("SF", "コレクター選択");
        host_.StartSensorMeasurement(n);
        return;
    }
    if (!semEnabled || fc || doc_.SemOnFlag) {
        if (startTakes(runKind()))
            host_.StartSensorMeasurement(n);
        return;
    }
    if (startTakes(HolderKind::SettlingStart))
        beginSemSettling(true);
}

void WindowSequencer::beginSemSettling(bool programStart) {
    // Settling from the asking: a second start adds nothing, and whatever
    // gives the start up while the unit is asked (a stop, the filament
    // switched off, the window's close, an event reaching the holder)
    // switches the SEM off after the unit's answer.
    deferredStart_ = true;
    semStart_.start(semSettling(semStart_.context(), programStart));
}

plat::seq::Task<> WindowSequencer::semSettling(plat::seq::Context c, bool programStart) {
    const int n = Sensor();
    const int before = doc_.SemOnFlag.load();
    doc_.SemOnFlag = 1;
    noteSemOn();
    const bool taken = co_await host_.AwaitSwitch(c, 'S', true);
    // A start given up meanwhile was ended by whoever gave it up.
    if (c.cancelled() || host_.Gone() || !deferredStart_)
        co_return;
    if (taken) {
        host_.SetLamp(Lamp::Sem, 1);
        deferredStart_ = host_.SetTimer(kDeferredStart, 3000);
        if (deferredStart_)
            co_return;
        if (programStart) {
            host_.MessageBox("Failed in making the timer. ", "Timer Error",
                             plat::ui::MB_OK | plat::ui::MB_ICONSTOP | plat::ui::MB_TASKMODAL);
            if (!host_.Gone() && takeRun(runKind()))
                host_.StartSensorMeasurement(n);
        } else {
            // No start follows: the SEM goes off again with the unit.
            doc_.StartRequestFlag = 0;
            Holder(doc_).End(HolderKind::SettlingStart, UnitEvent::StepDone);
            host_.MessageBox("Failed in making the timer. ", "Timer Error",
                             plat::ui::MB_OK | plat::ui::MB_ICONSTOP | plat::ui::MB_TASKMODAL);
        }
        co_return;
    }
    // Refused, or a silence: the SEM is as it was.
    deferredStart_ = false;
    doc_.SemOnFlag = before;
    Holder(doc_).Forget(UnitChange::Sem);
    if (semRefusalEndsStep())
        co_return;
    if (AutoRemote()) {
        doc_.CommandsSuspendedFlag = 1;
        AbortMeasurementStart(true);
        holdAutomaticOperation();
    } else if (takeRun(runKind())) {
        host_.StartSensorMeasurement(n);
    }
}

void WindowSequencer::dropSettlingStart() {
    deferredStart_ = false;
    semStart_.cancel();
    host_.KillTimer(kDeferredStart);
}

bool WindowSequencer::startsOnAUnitBack() {
    // A start whose unit fell silent is sent only once the unit is back: a
    // unit that took an unanswered "ST" still measures, and one restarted
    // meanwhile has lost its conditions and recipe. Its return comes first,
    // and may end what held the unit.
    if (!host_.UnitBack()) {
        if (host_.Gone())
            return false;
        // Still out of reach: no start is sent, and that is told (the plant
        // by its held sequence, as after a failed start).
        if (AutoRemote())
            holdAutomaticOperation();
        else
            host_.MessageBoxAfterTick(cformat("Sensor%d\nThe communication error occurred by %s", Sensor(),
                                              "Measurement start"),
                                      "Communication error",
                                      plat::ui::MB_OK | plat::ui::MB_ICONSTOP | plat::ui::MB_TASKMODAL);
        return false;
    }
    return !host_.Gone() && RunMayStart();
}

bool WindowSequencer::semRefusalEndsStep() {
    UnitHolder& holder = Holder(doc_);
    const std::optional<HolderKind> held = holder.Holder();
    if (!held || !runsUnderItsHolder(*held))
        return false;
    // The step's results would come from a run without the SEM its
    // conditions chose (its box told the operator): no start is sent.
    doc_.StartRequestFlag = 0;
    host_.CheckMes(false);
    holder.End(*held, host_.LastCommandAnswered() ? UnitEvent::Refused : UnitEvent::LinkLost);
    return true;
}

bool WindowSequencer::startTakes(HolderKind kind) {
    if (takeRun(kind))
        return true;
    doc_.StartRequestFlag = 0;
    host_.CheckMes(false);
    return false;
}

void WindowSequencer::ApplyMeasurementState(bool running) {
    const int n = Sensor();
    SensorLinkState& st = app_.Link[n];
    const int mode = doc_.MeasurementMode;
    if (running) {
        // Stopped between the unit's acknowledgement and this message: the
        // stop's own acknowledgement ends the run, which never begins.
        if (st.StopRequested.load())
            return;
        if (st.StartDeferral.load() == 1) {
            st.StartDeferral = 0;
            host_.SetTimer(kDeferredAcknowledge, 2000);
            return;
        }
        host_.JoinRequestQueue(n);
        host_.ShowNewMeasurement();
        int poll = 0;
        switch (mode) {
        case kScan:
        case kTrend:
        case kHeLeak:
            poll = mode;
            break;
        case kAnalog:
            AnalogPeriod = AnalogPeriodMs(doc_.Recipe().u8(doc::rcp::Speed));
            poll = kAnalogPoll;
            break;
        case kCalibration:
            // What a stop of the run returns the SEM to; the run begins.
            acq::SaveSemSetting(doc_);
            {
                acq::CalibrationRun& cal = acq::Calibration(doc_);
                const bool begun = cal.begun;
                cal = acq::CalibrationRun{};
                cal.begun = begun;
            }
            // The unit settles 2 s before the run's first poll; the other
            // windows go on meanwhile.
            calibrationSettle_.start(settleCalibrationRun(calibrationSettle_.context()));
            return;
        default:
            break;
        }
        beginRunPolling(poll);
        return;
    }
    finishRun();
}

plat::seq::Task<> WindowSequencer::settleCalibrationRun(plat::seq::Context c) {
    co_await c.after(kCalibrationSettleMs);
    // A run that ended meanwhile (its stop, the close) starts nothing.
    if (!doc_.MeasuringFlag.load() || doc_.MeasurementMode != kCalibration)
        co_return;
    beginRunPolling(kCalibrationPoll);
}

void WindowSequencer::beginRunPolling(int poll) {
    SequenceState& s = Sequence(doc_);
    const int n = Sensor();
    const int mode = doc_.MeasurementMode;
    {
        bool ok = poll != 0;
        if (ok && (mode == kScan || mode == kTrend || mode == kHeLeak)) {
            ok = host_.StartMeasurementFiles();
            if (host_.Gone())
                return;
        }
        // Automatic CSV text goes to its own folder: a start whose folder
        // is missing would lose it, so the measurement stops again.
        bool csvFolderMissing = false;
        if (ok && (mode == kScan || mode == kTrend) && app_.Auto_CSV_Save_Flag == 1 && doc_.DataSaveSetting() != 2) {
            host_.ShowChildMessage("Wait. Searching for folder");
            csvFolderMissing = !host_.AutoCsvFolderReady();
            host_.CloseChildMessage();
            ok = !csvFolderMissing;
        }
        ok = ok && host_.SetTimer(poll, poll == kCalibrationPoll ? 1000 : pollPeriod(poll));
        if (!ok) {
            if (AutoRemote())
                s.StopAfterFailure = 1;
            // The unit is stopped before anyone is told: a box waits for a person.
            const std::string fileError = doc_.TakeSplitFileError();
            SwitchMeasurement(false);
            if (host_.Gone())
                return;
            if (!fileError.empty())
                host_.MessageBox(fileError, "File error", plat::ui::MB_OK | plat::ui::MB_ICONSTOP | plat::ui::MB_TASKMODAL);
            if (csvFolderMissing)
                host_.MessageBox("CSV data saving file cannot be created. Stop measurement.", "File error",
                                 plat::ui::MB_OK | plat::ui::MB_ICONSTOP | plat::ui::MB_TASKMODAL);
            return;
        }
        host_.KillTimer(kStatusCheck);
        releaseStatusBusy();
        if (mode == kScan || mode == kTrend || mode == kHeLeak) {
            host_.KillTimer(poll);
            OnTimer(poll);   // the first poll at once
            if (host_.Gone())
                return;
        }
        if (mode == kAnalog) {
            doc_.StartTime = host_.Now();
            // A new run keeps its own sweeps.
            doc_.AnalogBlocks.clear();
            doc_.AnalogBlockCount = 1;
            std::fill(doc_.MeasuringSweep.begin(), doc_.MeasuringSweep.end(), 0.0f);
            host_.ShowRecordSpin(0);
        }
        doc_.SetTitle(cformat("Sensor %d %s %s -measuring-", n, app_.ChamberNames[n].c_str(),
                              app_.EquipmentNames[n].c_str()));
        FilEnable = false;
        doc_.WindowRunFlag = 1;
        host_.SetLamp(Lamp::Measuring, 1);
        s.AutoFilamentOff = 0;
        if (mode == kTrend)
            host_.WriteModeWord(n, 1);
        else if (mode == kScan && app_.ScanModePLCEnableFlag)
            host_.WriteModeWord(n, 2);
    }
}

// The stop acknowledgement.
void WindowSequencer::finishRun() {
    calibrationSettle_.cancel();
    SequenceState& s = Sequence(doc_);
    const int n = Sensor();
    // An automatic start stopped before its acknowledgement was applied
    // leaves its filament wait behind: it belongs to that start alone.
    app_.Link[n].StartDeferral = 0;
    const int mode = doc_.MeasurementMode;
    host_.LeaveRequestQueue(n);
    s.StopTime = host_.Now();
    doc_.EndTime = s.StopTime;
    endRun(doc_.StartStopFailedFlag.load() ? RunEnd::StopRefused : RunEnd::Stopped);
    host_.SetTimer(kStatusCheck, 5000);
    host_.RestMeasurementOutputs(n);
    if (doc_.SemOnFlag || doc_.FilamentButtonOption[2]) {
        if (host_.SetSemHighVoltage(false)) {
            host_.SetLamp(Lamp::Sem, 0);
            doc_.SemOnFlag = 0;
        } else if (AutoRemote()) {
            doc_.CommandsSuspendedFlag = 1;
            holdAutomaticOperation();
        }
        if (host_.Gone())
            return;
    }
    doc_.SetTitle(cformat("Sensor %d %s %s -connecting-", n, app_.ChamberNames[n].c_str(),
                          app_.EquipmentNames[n].c_str()));
    if (!doc_.RemoteModeFlag)
        FilEnable = true;
    host_.SetLamp(Lamp::Measuring, 0);
    // A Repeat of save mode 1 stopped for its Save dialog: the next period
    // starts once it is answered, unless the save failed.
    const bool repeat = std::exchange(acq::State(doc_).repeatAfterSave, false);
    bool saved = true;
    if (mode == kScan || mode == kTrend || mode == kAnalog || mode == kHeLeak) {
        const int saveMode = splitMeasurement() ? 3 : doc_.DataSaveSetting();
        switch (saveMode) {
        case 0:
            host_.SaveMeasurement(SaveKind::Automatic);
            if (mode == kAnalog && !host_.Gone())
                keepAnalogSweeps();
            break;
        case 1: saved = host_.SaveMeasurement(SaveKind::ByCommand); break;
        case 3: host_.SaveMeasurement(SaveKind::CloseSplitFiles); break;
        default: host_.SaveMeasurement(SaveKind::Keep); break;
        }
        if (host_.Gone())
            return;
        // A saved Scan or Trend measurement also goes out as CSV text when
        // the program is set to; an automatic save exports without asking.
        if ((saveMode == 0 || saveMode == 1) && (mode == kScan || mode == kTrend) &&
            app_.Auto_CSV_Save_Flag == 1 && doc_.RecordCount >= 1) {
            host_.SaveMeasurementAsText(saveMode == 0);
            if (host_.Gone())
                return;
        }
    }
    s.AutoFilamentOff = 0;
    // A failure stops this run only: the next run's clean stop resumes.
    const bool afterFailure = std::exchange(s.StopAfterFailure, 0) != 0;
    if (afterFailure) {
        if (s.FilState)
            s.AutoFilamentOff = 1;
        SwitchFilamentOff();
        host_.KillTimer(kAutoStopWatch);
    }
    if (AutoRemote() && (doc_.StartStopFailedFlag.load() || afterFailure)) {
        holdAutomaticOperation();
    } else if (AutoRemote() && !doc_.CommandsSuspendedFlag.load() && auto_) {
        // A clean automatic stop: the sequence waits for the next start.
        auto_->ResumeAfterStop();
        if (host_.Gone())
            return;
    }
    if (acq::SemInterlockState(doc_)) {
        // The Ver.2 board is at level 3 with both outputs off already: the
        // outputs were put at rest above.
        acq::ClearSemInterlockState(doc_);
        if (!s.SemInterlockMessageShown) {
            s.SemInterlockMessageShown = 1;
            host_.ShowSemInterlockMessage(n);
            host_.SetTimer(kCloseSemInterlock, 100);
        }
    }
    // The records of a failed save stay until the operator saves or
    // discards them: nothing restarts. Nor does it once a termination came
    // in while the Save dialog stood open: the program is ending.
    const bool nextPeriod = repeat && saved && !doc_.CommandsSuspendedFlag.load() &&
                            !app_.Link[n].StopFailed.load() && !plat::TerminationRequested();
    host_.ClearPlcMeasuredValues(n);
    // The stop before a Repeat's Save dialog only pauses the measurement:
    // an alarm that stands keeps its relay, lamp and state into the next
    // period.
    if (!nextPeriod)
        host_.ClearPressureAlarms(mode == kScan);
    host_.WriteModeWord(n, 0);
    clearTpSetpoint();
    if (s.StopPending) {
        MesEnable = true;
        s.StopPending = 0;
    }
    if (nextPeriod)
        SwitchMeasurement(true);
}

void WindowSequencer::CancelDeferredStart() {
    if (!deferredStart_)
        return;
    dropSettlingStart();
    AbortMeasurementStart(false);
    // The filament the start switched on is the operator's now: Local and
    // Remote may be chosen again.
    Sequence(doc_).AutoFilamentOff = 0;
}

// A start whose SEM still settles, ended by whatever gives it up (the
// filament switched off by the operator or the plant's stop, a stop on
// trouble): the SEM that start switched on goes off again, unless the
// caller's own command switches it off, and MES is unchecked so that the
// next click starts a run.
void WindowSequencer::giveUpSettlingStart(bool semSwitchedOffByCaller) {
    if (!deferredStart_)
        return;
    dropSettlingStart();
    if (!SensorMeasuring())
        doc_.StartRequestFlag = 0;
    if (!semSwitchedOffByCaller && doc_.SemOnFlag.load()) {
        if (host_.SetSemHighVoltage(false)) {
            host_.SetLamp(Lamp::Sem, 0);
            doc_.SemOnFlag = 0;
        }
        if (host_.Gone())
            return;
    }
    UnitHolder& holder = Holder(doc_);
    if (holder.Holds(HolderKind::SettlingStart)) {
        // The SEM is off by now, or the caller's own command switches it off.
        holder.Forget(UnitChange::Sem);
        holder.End(HolderKind::SettlingStart, UnitEvent::StepDone);
    }
    host_.CheckMes(false);
}

void WindowSequencer::AbortMeasurementStart(bool automatic) {
    SequenceState& s = Sequence(doc_);
    const int n = Sensor();
    app_.Link[n].Measuring = 0;
    // The filament wait of an automatic start belongs to that start alone:
    // the next acknowledged one, a manual one too, is applied at once.
    app_.Link[n].StartDeferral = 0;
    // A start that failed cuts its step short: a Calibration run puts the
    // unit back on its SEM collector, and the plant's run hears that it
    // failed.
    EndCalibrationRun(acq::CalibrationEnd::StartFailed);
    if (host_.Gone())
        return;
    EndHeCalibration(acq::CalibrationEnd::StartFailed);
    if (host_.Gone())
        return;
    endRun(RunEnd::StartRefused);
    host_.CheckMes(false);
    MesEnable = true;
    host_.SetLamp(Lamp::Measuring, 0);
    s.StopTime = host_.Now();
    if (doc_.FilamentButtonOption[2] && doc_.CollectorSelect == 0) {
        if (host_.SetSemHighVoltage(false)) {
            host_.SetLamp(Lamp::Sem, 0);
            doc_.SemOnFlag = 0;
        }
        if (host_.Gone())
            return;
    }
    if (AutoRemote()) {
        s.AutoFilamentOff = 0;
        if (s.FilState) {
            s.AutoFilamentOff = 1;
            SwitchFilamentOff();
        }
        if (doc_.CommandsSuspendedFlag.load() || doc_.StartStopFailedFlag.load() || automatic) {
            holdAutomaticOperation();
        } else {
            s.AutoHold = 0;
            host_.SetTimer(kAutoSequence, 200);
        }
        MesEnable = false;
        s.AutoStartCountdown = 0;
    }
}

// ------------------------------------------------ status and comm errors

void WindowSequencer::tpInterlockLampIdle() {
    host_.SetLamp(Lamp::TpInterlock, TpInterlockAvailable(doc_) ? 0 : 3);
}

void WindowSequencer::interlockLamps() {
    tpInterlockLampIdle();
    host_.SetLamp(Lamp::ExtInterlock, 0);
}

void WindowSequencer::CheckSensorStatus() {
    StatusHold hold(*this);
    SequenceState& s = Sequence(doc_);
    const int flags = host_.ReadErrorStatus();
    if (host_.Gone())
        return;
    if (flags == 0) {
        s.SensorError = 0;
        s.SensorTrouble = 0;
        acq::State(doc_).errorStopFlag = 0;
        if (autoMode() && KeepStatusCheck) {
            host_.KillTimer(kStatusCheck);
            host_.SetTimer(kAutoSequence, 1000);
            interlockLamps();
        }
        host_.CloseErrorStatusWindow();
        KeepStatusCheck = 0;
        return;
    }
    if (flags == kNoValidStatus) {
        if (!doc_.CommandsSuspendedFlag.load())
            OnCommunicationError(false);
        return;
    }
    s.SensorError = 1;
    host_.KillTimer(kStatusCheck);
    int relevant = 0;
    if (doc_.FilamentOnFlag.load())
        relevant |= flags & kFaultFilament;
    if (doc_.SemOnFlag.load())
        relevant |= flags & kFaultSem;
    if (doc_.RfOnFlag.load())
        relevant |= flags & kFaultRf;
    const bool interlock = (flags & (kTpInterlock | kExtInterlock)) != 0;
    if (interlock && relevant == 0 && autoMode()) {
        KeepStatusCheck = 1;
        PauseOnInterlock(flags);
        if (host_.Gone())
            return;
        host_.SetTimer(kStatusCheck, 5000);
        return;
    }
    if (!interlock && relevant == 0 && autoMode()) {
        interlockLamps();
        KeepStatusCheck = 1;
        host_.CloseErrorStatusWindow();
        host_.SetTimer(kStatusCheck, 5000);
        return;
    }
    KeepStatusCheck = 0;
    host_.CloseErrorStatusWindow();
    StopOnSensorError(flags);
}

void WindowSequencer::saveMeasured(bool commError) {
    const int mode = doc_.MeasurementMode;
    if (mode != kScan && mode != kTrend && mode != kAnalog && mode != kHeLeak)
        return;
    if (splitMeasurement()) {
        host_.SaveMeasurement(SaveKind::CloseSplitFiles);
        return;
    }
    host_.SaveMeasurement(SaveKind::Automatic);   // whatever its data-save mode
    if (host_.Gone())
        return;
    if (mode == kAnalog)
        keepAnalogSweeps();
    // The CSV twin goes out as after a normal automatic save.
    const int saveMode = doc_.DataSaveSetting();
    if ((saveMode == 0 || saveMode == 1) && (mode == kScan || mode == kTrend) && app_.Auto_CSV_Save_Flag == 1 &&
        doc_.RecordCount >= 1)
        host_.SaveMeasurementAsText(true);
    (void)commError;
}

void WindowSequencer::keepAnalogSweeps() {
    if (doc_.MeasuringSweep.size() >= std::size_t(doc::kAnalogSweepSize)) {
        auto block = std::unique_ptr<doc::AnalogSweep>(new (std::nothrow) doc::AnalogSweep);
        if (block) {
            std::copy_n(doc_.MeasuringSweep.begin(), doc::kAnalogSweepSize, block->Value);
            doc_.AnalogBlocks.push_back(std::move(block));
        }
    }
    host_.ShowRecordSpin(static_cast<int>(doc_.AnalogBlocks.size()));
}

void WindowSequencer::OnCommunicationError(bool checksumError) {
    SequenceState& s = Sequence(doc_);
    const int n = Sensor();
    // A switch-on still settling ends with the link: the window shows the
    // sensor off, and the link's return starts from there.
    cutSwitchOn();
    acq::State(doc_).errorStopFlag = 1;
    if (!doc_.CommandsSuspendedFlag.load()) {
        doc_.CommandsSuspendedFlag = 1;
        sensorconnect::NoteLinkLost(doc_);
        if (doc_.MeasurementMode == kDegas) {
            // The degas tick goes on while the Degas recipe is applied: the
            // view's Start after the link's return needs it to run the
            // degas. It sends nothing while the commands are suspended.
            host_.CheckFil(false);
            FilEnable = false;
            // The run is over: Local and the start checks must not take it
            // for one still running.
            if (!EndDegas(DegasEnd::LinkLost))
                return;
        } else {
            host_.KillTimer(kStatusCheck);
            bool heCut = false;
            if (doc_.MeasuringFlag.load() || SensorMeasuring()) {
                host_.KillTimer(doc_.MeasurementMode);
                // The unit is silent from here: a box of the save (a failed
                // write, a chooser) holds nothing that still measures.
                app_.Link[n].Measuring = 0;
                reportHostLineError();
                s.StopTime = host_.Now();
                doc_.EndTime = s.StopTime;
                saveMeasured(true);
                if (host_.Gone())
                    return;
                // The unit does not answer: the setting is kept, not sent;
                // the calibration's box waits until the run is over.
                heCut = EndHeCalibration(acq::CalibrationEnd::LinkLost);
                // No output keeps the last value of a measurement that ended.
                host_.RestMeasurementOutputs(n);
            }
            EndCalibrationRun(acq::CalibrationEnd::LinkLost);
            app_.Link[n].Measuring = 0;
            clearTpSetpoint();
            endRun(RunEnd::CommError);
            // A step that holds the unit around its run (an inspection
            // step) ends with it: nothing of it reaches the unit now.
            if (Holder(doc_).Holds(HolderKind::InspectionStep)) {
                Holder(doc_).Interrupt(UnitEvent::LinkLost);
                if (host_.Gone())
                    return;
            }
            host_.CheckMes(false);
            MesEnable = false;
            host_.SetLamp(Lamp::Measuring, 0);
            if (heCut) {
                host_.MessageBox(cformat("Communication error has occurred in sensor %d. Stop He sensitivity "
                                         "calibration processing.", n),
                                 "Stops He sensitivity calibration processing",
                                 plat::ui::MB_OK | plat::ui::MB_ICONSTOP);
                if (host_.Gone())
                    return;
            }
        }
        host_.LeaveRequestQueue(n);
        doc_.SetTitle(cformat("Sensor %d Communication Error", n));
        host_.CheckFil(false);
        FilEnable = true;
        s.FilState = 0;
        if (AutoRemote()) {
            holdAutomaticOperation();
            FilEnable = false;
            MesEnable = false;
        } else {
            MesEnable = false;
        }
    }
    releaseStatusBusy();
    host_.SetAlarmBit(n, kPlcCommError, true);
    host_.WriteModeWord(n, 0);
    host_.ClearPressureAlarms(doc_.MeasurementMode == kScan);
    ver2ErrorStatus();
    const std::string text = checksumError ? "The communication error occurred. (CheckSum Err)"
                                           : "The communication error occurred. ";
    host_.MessageBox(text, cformat("Communication error Sensor %d", n),
                     plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_TASKMODAL);
    if (host_.Gone())
        return;
    if (app_.QLogFlag)
        host_.AppendCommLog("<CommError> " + text + "\n\n");
}

void WindowSequencer::OnDataRequestRefused() {
    const int n = Sensor();
    // A refusal that comes back after the run was stopped, or after its
    // link was lost, has nothing left to end.
    if (!SensorMeasuring() || app_.Link[n].StopRequested.load() || doc_.CommandsSuspendedFlag.load())
        return;
    const std::string text = cformat("Sensor%d\nThe communication error occurred by %s", n, "Data request");
    host_.SetAlarmBit(n, kPlcCommError, true);
    if (app_.QLogFlag)
        host_.AppendCommLog("<CommError> " + text + "\n\n");
    // Under the plant's regime a refused run is a failure: its stop puts
    // the filament out and the automatic sequence waits for the operator.
    const bool automatic = AutoRemote();
    if (automatic)
        Sequence(doc_).StopAfterFailure = 1;
    // The event reaches what holds the unit first: the run's end stops the
    // unit (an inspection step's end stops the run it started).
    Holder(doc_).Interrupt(UnitEvent::Refused);
    if (host_.Gone())
        return;
    // A run that no end stopped is stopped all the same: a unit the window
    // no longer polls measures for nobody.
    if (SensorMeasuring() && !app_.Link[n].StopRequested.load()) {
        SwitchMeasurement(false, true);
        if (host_.Gone())
            return;
    }
    // Nobody may be there to click a box away for the plant's run.
    if (!automatic)
        host_.MessageBoxAfterTick(text, "Communication error",
                                  plat::ui::MB_OK | plat::ui::MB_ICONSTOP | plat::ui::MB_TASKMODAL);
}

// ------------------------------------------------------- filament, degas

// Steps 3-7 of a switch-on after "ES" answered 0 (the check box is already
// checked when `checkBox`): the filament, then the RF, each given 750 ms to
// settle before what follows. The waits are awaited on the window's event
// loop, so the other sensors are polled meanwhile.
plat::seq::Task<bool> WindowSequencer::switchOnAfterCleanStatus(plat::seq::Context& c, bool checkBox) {
    SequenceState& s = Sequence(doc_);
    s.SensorTrouble = 0;
    acq::State(doc_).errorStopFlag = 0;
    if (autoMode() && KeepStatusCheck)
        host_.KillTimer(kStatusCheck);
    host_.CloseErrorStatusWindow();
    KeepStatusCheck = 0;
    tpInterlockLampIdle();
    host_.SetLamp(Lamp::ExtInterlock, 0);
    host_.SetLamp(Lamp::Filament, 0);
    host_.SetLamp(Lamp::Rf, 0);
    host_.SetLamp(Lamp::Sem, 0);
    if (!checkBox)
        host_.CheckFil(true);
    // Whatever ended the switch-on meanwhile (a lost link, the window's
    // close, a switch-off) sends nothing more of it.
    const unsigned cuts = switchOnCuts_;
    auto cut = [&] {
        return host_.Gone() || c.cancelled() || doc_.CommandsSuspendedFlag.load() || switchOnCuts_ != cuts;
    };
    // Counted as settling while it runs, whichever sequence runs it; a
    // sequence destroyed in a wait counts itself out.
    struct Settling {
        int& count;
        explicit Settling(int& c) : count(c) { ++count; }
        ~Settling() { --count; }
        Settling(const Settling&) = delete;
        Settling& operator=(const Settling&) = delete;
    } settling(switchOnsSettling_);
    // The filament, then the RF, each where the switch-on settings select it.
    for (const SwitchPart& p : switchParts()) {
        if (!doc_.FilamentButtonOption[p.option])
            continue;
        // Counted as on from the asking: whatever ends the switch-on while
        // the unit is asked or while it settles (a switch-off, the window's
        // close) switches it off, and that goes out after the answer.
        const int before = p.flag.load();
        p.flag = 1;
        const bool taken = co_await host_.AwaitSwitch(c, p.letter, true);
        if (taken) {
            host_.SetLamp(p.lamp, 1);
            if (cut())
                co_return false;
            co_await c.after(750);
        } else if (!host_.LastCommandAnswered()) {
            // A silence is a lost link, as a silent status query is.
            p.flag = before;
            OnCommunicationError(false);
            co_return false;
        } else {
            p.flag = 0;   // refused: not on
        }
        if (cut())
            co_return false;
    }
    co_return true;
}

plat::seq::Task<bool> WindowSequencer::unitOutOfDegas(plat::seq::Context& c) {
    const bool powerLeftOn = doc_.Extension<sensorconnect::ConnectDocState>().DegasPowerLeftOn != 0;
    if (doc_.MeasurementMode == kDegas || (!doc_.DegasModeFlag && !powerLeftOn))
        co_return true;
    // Nothing is switched on at a unit still in degas mode: it is taken out
    // first, and stays off while it refuses.
    const bool out = co_await host_.AwaitUnitOutOfDegas(c);
    if (host_.Gone())
        co_return false;
    if (!out) {
        host_.CheckFil(false);
        Sequence(doc_).FilState = 0;
    }
    co_return out;
}

std::array<WindowSequencer::SwitchPart, 2> WindowSequencer::switchParts() {
    return {{{0, 'F', doc_.FilamentOnFlag, Lamp::Filament}, {1, 'R', doc_.RfOnFlag, Lamp::Rf}}};
}

void WindowSequencer::partSwitchedOff(const SwitchPart& p, bool taken, bool holdOnRefusal) {
    if (taken) {
        host_.SetLamp(p.lamp, 0);
        p.flag = 0;
    } else if (holdOnRefusal && AutoRemote()) {
        holdAutomaticOperation();
    }
}

void WindowSequencer::cutSwitchOn() {
    switchOn_.cancel();
    ++switchOnCuts_;
}

void WindowSequencer::SwitchFilamentOn(bool enableMes, SwitchedOn done) {
    switchOff_.cancel();
    switchOn_.start(switchOnSequence(switchOn_.context(), enableMes, std::move(done)));
}

plat::seq::Task<> WindowSequencer::switchOnSequence(plat::seq::Context c, bool enableMes, SwitchedOn done) {
    const bool on = co_await switchOn(c, enableMes);
    // The last thing the sequence does: `done` may close the window. A
    // switch-on cut meanwhile (switched off, the window closing) tells
    // nobody: whoever cut it ends what waited for it.
    if (done && !c.cancelled() && !host_.Gone())
        done(on);
}

plat::seq::Task<bool> WindowSequencer::switchOn(plat::seq::Context& c, bool enableMes) {
    SequenceState& s = Sequence(doc_);
    if (!co_await unitOutOfDegas(c))
        co_return false;
    const int flags = co_await host_.AwaitErrorStatus(c);
    if (host_.Gone())
        co_return false;
    if (flags != 0) {
        host_.CheckFil(false);
        if (flags == kNoValidStatus) {
            OnCommunicationError(false);
        } else {
            host_.KillTimer(kStatusCheck);
            int relevant = 0;
            if (doc_.FilamentOnFlag.load()) relevant |= flags & kFaultFilament;
            if (doc_.SemOnFlag.load()) relevant |= flags & kFaultSem;
            if (doc_.RfOnFlag.load()) relevant |= flags & kFaultRf;
            const bool interlock = (flags & (kTpInterlock | kExtInterlock)) != 0;
            if (interlock && relevant == 0 && autoMode()) {
                KeepStatusCheck = 1;
                PauseOnInterlock(flags);
                host_.SetTimer(kStatusCheck, 5000);
            } else if (!interlock && relevant == 0 && autoMode()) {
                interlockLamps();
                KeepStatusCheck = 1;
                releaseStatusBusy();
                host_.CloseErrorStatusWindow();
                host_.SetTimer(kStatusCheck, 5000);
            } else {
                KeepStatusCheck = 0;
                host_.CloseErrorStatusWindow();
                StopOnSensorError(flags);
            }
        }
        s.FilState = 0;
        co_return false;
    }
    if (!co_await switchOnAfterCleanStatus(c, false))
        co_return false;
    ver2FilStatus(true);
    MesEnable = enableMes;
    host_.SetLamp(Lamp::Measuring, 0);
    host_.SetTimer(kStatusCheck, 5000);
    s.FilState = 1;
    co_return true;
}

bool WindowSequencer::SwitchFilamentOff() {
    SequenceState& s = Sequence(doc_);
    // A switch-on still settling ends here: nothing more of it is sent.
    cutSwitchOn();
    giveUpSettlingStart(false);
    if (host_.Gone())
        return false;
    host_.KillTimer(kStatusCheck);
    host_.CheckFil(false);
    for (const SwitchPart& p : switchParts()) {
        if (!doc_.FilamentButtonOption[p.option])
            continue;
        partSwitchedOff(p, p.letter == 'F' ? host_.SetFilament(false) : host_.SetRfPower(false), true);
        if (host_.Gone())
            return false;
    }
    s.AutoFilamentOff = 0;
    ver2FilStatus(false);
    MesEnable = false;
    host_.SetLamp(Lamp::Measuring, 3);
    s.FilState = 0;
    return true;
}

// The FIL check box checked: as a switch-on, the check box already set; in
// degas mode the degas tick takes the unit on from there.
plat::seq::Task<> WindowSequencer::checkBoxSwitchOn(plat::seq::Context c) {
    SequenceState& s = Sequence(doc_);
    const bool degas = doc_.MeasurementMode == kDegas;
    if (!co_await unitOutOfDegas(c))
        co_return;
    const int flags = co_await host_.AwaitErrorStatus(c);
    if (host_.Gone())
        co_return;
    if (flags != 0) {
        host_.CheckFil(false);
        s.FilState = 0;
        if (flags == kNoValidStatus) {
            OnCommunicationError(false);
        } else {
            host_.KillTimer(kStatusCheck);
            host_.CloseErrorStatusWindow();
            StopOnSensorError(flags);
        }
        co_return;
    }
    if (!co_await switchOnAfterCleanStatus(c, true))
        co_return;
    s.FilState = 1;
    ver2FilStatus(true);
    if (!degas) {
        MesEnable = true;
        host_.SetLamp(Lamp::Measuring, 0);
        host_.SetTimer(kStatusCheck, 5000);
    }
}

void WindowSequencer::OnFilamentCheck(bool checked) {
    if (checked) {
        switchOff_.cancel();
        switchOn_.start(checkBoxSwitchOn(switchOn_.context()));
        return;
    }
    switchOff_.start(switchOffSequence(switchOff_.context(), true));
}

void WindowSequencer::BeginSwitchOff() { switchOff_.start(switchOffSequence(switchOff_.context(), false)); }

plat::seq::Task<> WindowSequencer::switchOffSequence(plat::seq::Context c, bool checkBox) {
    SequenceState& s = Sequence(doc_);
    const bool degas = checkBox && doc_.MeasurementMode == kDegas;
    cutSwitchOn();
    giveUpSettlingStart(false);
    if (host_.Gone())
        co_return;
    if (!degas) {
        host_.KillTimer(kStatusCheck);
        MesEnable = false;
    }
    // The window shows the sensor off from the asking: nothing starts on a
    // unit being switched off, and the next press of FIL switches it on.
    s.FilState = 0;
    if (!checkBox)
        host_.CheckFil(false);
    for (const SwitchPart& p : switchParts()) {
        if (!doc_.FilamentButtonOption[p.option])
            continue;
        const bool taken = co_await host_.AwaitSwitch(c, p.letter, false);
        if (host_.Gone())
            co_return;
        partSwitchedOff(p, taken, !checkBox);
    }
    if (!checkBox)
        s.AutoFilamentOff = 0;
    if (!degas)
        host_.SetLamp(Lamp::Measuring, 3);
    ver2FilStatus(false);
}

void WindowSequencer::SetDegasTimer(bool on) {
    if (!on) {
        host_.KillTimer(kDegasStep);
        return;
    }
    // A unit in degas mode takes no measurement and no FIL switching: the
    // degas tick switches its filament.
    MesEnable = false;
    FilEnable = false;
    if (host_.SetTimer(kDegasStep, 1000))
        return;
    if (doc_.DegasRequestFlag)
        host_.SetAlarmBit(Sensor(), kPlcDegasFailed, true);
    else
        host_.MessageBox("Failed in making the timer. ", "Timer Error",
                         plat::ui::MB_OK | plat::ui::MB_ICONSTOP | plat::ui::MB_TASKMODAL);
}

// ----------------------------------------------------------------- faults

void WindowSequencer::finishStop() {
    const int n = Sensor();
    app_.Link[n].Measuring = 0;
    SequenceState& s = Sequence(doc_);
    clearTpSetpoint();
    host_.CheckMes(false);
    MesEnable = false;
    host_.SetLamp(Lamp::Measuring, 0);
    s.StopTime = host_.Now();
    doc_.EndTime = s.StopTime;
}

// A Trend measurement ended by a fault: the serial host line answers the
// sensor with its error reply until the status reads clear again.
void WindowSequencer::reportHostLineError() {
    if (app_.HostCOMFlag && doc_.MeasurementMode == kTrend)
        host_.SetHostLineError(Sensor());
}

void WindowSequencer::StopOnSensorError(int flags) {
    SequenceState& s = Sequence(doc_);
    const int n = Sensor();
    const int mode = doc_.MeasurementMode;
    const bool filWasOn = doc_.FilamentOnFlag.load() != 0;
    const bool semWasOn = doc_.SemOnFlag.load() != 0;
    const bool rfWasOn = doc_.RfOnFlag.load() != 0;
    s.SensorTrouble = 1;
    // The plant's status word reports the stop until the filament is on or
    // the status reads clear again.
    acq::State(doc_).errorStopFlag = 1;
    host_.LeaveRequestQueue(n);
    const bool wasMeasuring = doc_.MeasuringFlag.load() != 0;
    if (mode == kDegas) {
        // The degas tick stays while the Degas recipe is applied: the
        // view's next Start runs on it.
        host_.SendCommand("F0S0R0", "Filament off");
        if (host_.Gone())
            return;
        if (host_.SendCommand("DM0", "Mode Change"))
            doc_.DegasModeFlag = 0;
        if (host_.Gone())
            return;
        host_.CheckFil(false);
        FilEnable = true;
        if (!EndDegas(DegasEnd::SensorError))
            return;
        doc_.DegasRunningFlag = 0;
        doc_.StartTime = 0;
    } else {
        // "F0S0R0" below switches off the SEM of a start still settling.
        giveUpSettlingStart(true);
        if (wasMeasuring) {
            host_.KillTimer(mode);
            reportHostLineError();
            // The unit is stopped before the He calibration's box waits
            // for a person.
            host_.SendCommand("SP", "Measurement stop");
            if (host_.Gone())
                return;
            finishStop();
            if (mode == kTrend && !stopHeCalibrationOnTrouble())
                return;
            host_.RestMeasurementOutputs(n);
            EndCalibrationRun(acq::CalibrationEnd::SensorError);
            if (host_.Gone())
                return;
        }
        host_.SendCommand("F0S0R0", "Filament off");
        if (host_.Gone())
            return;
        doc_.SetTitle(cformat("Sensor %d %s %s -connecting-", n, app_.ChamberNames[n].c_str(),
                              app_.EquipmentNames[n].c_str()));
        host_.CheckFil(false);
        if (AutoRemote()) {
            holdAutomaticOperation();
            FilEnable = false;
            MesEnable = false;
            s.AutoFilamentOff = 0;
        } else {
            FilEnable = true;
        }
        s.FilState = 0;
        if (wasMeasuring) {
            saveMeasured(false);
            if (host_.Gone())
                return;
        }
    }
    endRun(RunEnd::SensorError);
    MesEnable = false;
    host_.SetLamp(Lamp::Filament, 0);
    host_.SetLamp(Lamp::Sem, 0);
    host_.SetLamp(Lamp::Rf, 0);
    tpInterlockLampIdle();
    host_.SetLamp(Lamp::ExtInterlock, 0);
    if (flags & kFaultFilament) {
        host_.SetAlarmBit(n, kPlcFilamentFault, true);
        if (filWasOn)
            host_.SetLamp(Lamp::Filament, 2);
    }
    if (flags & kFaultSem) {
        host_.SetAlarmBit(n, kPlcSemFault, true);
        if (semWasOn)
            host_.SetLamp(Lamp::Sem, 2);
    }
    if (flags & kFaultRf) {
        host_.SetAlarmBit(n, kPlcRfFault, true);
        if (rfWasOn)
            host_.SetLamp(Lamp::Rf, 2);
    }
    if (flags & kTpInterlock) {
        host_.SetAlarmBit(n, kPlcTpInterlock, true);
        host_.SetLamp(Lamp::TpInterlock, 1);
    }
    if (flags & kExtInterlock) {
        host_.SetAlarmBit(n, kPlcExtInterlock, true);
        host_.SetLamp(Lamp::ExtInterlock, 1);
    }
    if (flags & 0x1F) {
        host_.ClearPressureAlarms(mode == kScan);
        host_.WriteModeWord(n, 0);
    }
    ver2ErrorStatus();
    doc_.FilamentOnFlag = 0;
    doc_.RfOnFlag = 0;
    doc_.SemOnFlag = 0;
    host_.Beep();
    releaseStatusBusy();
    if (!s.ErrorReportShown) {
        s.ErrorReportShown = 1;
        host_.ShowErrorReport(n, flags);
        host_.SetTimer(kCloseErrorReport, 100);
        doc_.UpdateAllViews();
    }
}

void WindowSequencer::PauseOnInterlock(int flags) {
    SequenceState& s = Sequence(doc_);
    const int n = Sensor();
    const int mode = doc_.MeasurementMode;
    acq::State(doc_).errorStopFlag = 1;
    host_.LeaveRequestQueue(n);
    const bool wasMeasuring = doc_.MeasuringFlag.load() != 0;
    if (wasMeasuring) {
        host_.KillTimer(mode);
        reportHostLineError();
        // The unit is stopped before the He calibration's box waits for a
        // person.
        host_.SendCommand("SP", "Measurement stop");
        if (host_.Gone())
            return;
        finishStop();
        if (mode == kTrend) {
            if (!stopHeCalibrationOnTrouble())
                return;
            host_.RestMeasurementOutputs(n);
            ver2ErrorStatus();
        }
    }
    if (doc_.FilamentOnFlag.load() || doc_.RfOnFlag.load() || doc_.SemOnFlag.load()) {
        host_.SendCommand("F0S0R0", "Filament off");
        if (host_.Gone())
            return;
    }
    doc_.SetTitle(cformat("Sensor %d %s %s -connecting-", n, app_.ChamberNames[n].c_str(),
                          app_.EquipmentNames[n].c_str()));
    host_.CheckFil(false);
    host_.KillTimer(kAutoSequence);
    FilEnable = false;
    MesEnable = false;
    s.AutoStartCountdown = 0;
    s.AutoFilamentOff = 0;
    s.FilState = 0;
    if (wasMeasuring && (mode == kScan || mode == kTrend || mode == kHeLeak)) {
        saveMeasured(false);
        if (host_.Gone())
            return;
    }
    endRun(RunEnd::Interlock);
    host_.SetLamp(Lamp::Filament, 0);
    host_.SetLamp(Lamp::Sem, 0);
    host_.SetLamp(Lamp::Rf, 0);
    if (flags & kTpInterlock) {
        host_.SetAlarmBit(n, kPlcTpInterlock, true);
        host_.SetLamp(Lamp::TpInterlock, 1);
    } else {
        tpInterlockLampIdle();
    }
    if (flags & kExtInterlock) {
        host_.SetAlarmBit(n, kPlcExtInterlock, true);
        host_.SetLamp(Lamp::ExtInterlock, 1);
    } else {
        host_.SetLamp(Lamp::ExtInterlock, 0);
    }
    if (flags & 3) {
        host_.ClearPressureAlarms(mode == kScan);
        host_.WriteModeWord(n, 0);
    }
    doc_.FilamentOnFlag = 0;
    doc_.RfOnFlag = 0;
    doc_.SemOnFlag = 0;
    host_.Beep();
    releaseStatusBusy();
    host_.ShowInterlockStatus(n, flags & 3);
}

// ------------------------------------------------ He sensitivity calibration

bool WindowSequencer::heCalibrationRunning() const {
    return doc_.RecipeMode() == kTrend && doc_.HeCalibrationActive && doc_.HeCalibrationState == 1;
}

bool WindowSequencer::heCalibrationEnded() const {
    return doc_.RecipeMode() == kTrend && doc_.HeCalibrationActive && doc_.HeCalibrationState == 2;
}

// Trouble stops a Trend measurement: a running He calibration stops with
// the SEM setting from before it sent back and its forced end in the log; a
// finished one's window closes. False when the window went meanwhile.
bool WindowSequencer::stopHeCalibrationOnTrouble() {
    if (heCalibrationEnded()) {
        endHeCalibrationWindow();
        return true;
    }
    if (!heCalibrationRunning())
        return true;
    host_.MessageBox(cformat("Trouble has occurred in sensor %d. Stops He sensitivity calibration processing.",
                             Sensor()),
                     "Stops He sensitivity calibration processing",
                     plat::ui::MB_OK | plat::ui::MB_ICONSTOP | plat::ui::MB_TASKMODAL);
    if (host_.Gone())
        return false;
    EndHeCalibration(acq::CalibrationEnd::SensorError);
    return !host_.Gone();
}

void WindowSequencer::endHeCalibrationWindow() {
    host_.KillTimer(kSemAdjustRefresh);
    host_.CloseSemAdjustStatus();
}

bool WindowSequencer::EndHeCalibration(acq::CalibrationEnd why) {
    if (!heCalibrationRunning()) {
        if (heCalibrationEnded())
            endHeCalibrationWindow();
        return false;
    }
    const bool linkUp = why != acq::CalibrationEnd::LinkLost && !doc_.CommandsSuspendedFlag.load();
    // The window's close runs this from inside its own close, the window
    // marked as going: the unit is put back all the same.
    const bool closing = why == acq::CalibrationEnd::Closed;
    const int setting = acq::ForceHeCalibrationEnd(doc_);
    if (linkUp) {
        const std::string command = SemSettingCommand(doc_.SensorTypeCopy, setting);
        if (why == acq::CalibrationEnd::Refused) {
            // Inside the reply of a Trend that measures on: a second
            // refusal is logged, and the refusal's one box tells of both.
            std::string again;
            host_.SendStepCommand(command, "SEM voltage setting", again);
        } else {
            host_.SendCommand(command, "SEM voltage setting");
        }
        if (!closing && host_.Gone())
            return true;
    }
    endHeCalibrationWindow();
    return true;
}

void WindowSequencer::ForgetUsageStates() {
    if (onTime_)
        onTime_->ForgetUsageStates();
}

void WindowSequencer::WindowClosing() {
    const int n = Sensor();
    if (n < 1 || n > 32)
        return;
    for (int id : {kScanPoll, kTrendPoll, kAnalogPoll, kCalibrationPoll, kDegasStep, kHeLeakPoll, kStatusCheck,
                   kDeferredStart, kAutoSequence, kAutoStopWatch, kMassCalibration, kOnTimeHousekeeping,
                   kChamberStatus})
        host_.KillTimer(id);
    dropSettlingStart();
    calibrationSettle_.cancel();
    // A switch-on settling sends nothing more: the close switches off what
    // the unit took of it.
    cutSwitchOn();
    switchOff_.cancel();
    cancelDegasWayOut();
    host_.LeaveRequestQueue(n);
}

}  // namespace sensorwindow
