#include "sensorwindow/local_remote.h"

#include "acquisition/acquisition.h"
#include "acquisition/alarm_state.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/core/cformat.h"
#include "platform/ui/ui_types.h"
#include "sensorlink/connect/connect_rules.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorwindow/auto_sequence.h"
#include "sensorwindow/bars.h"
#include "sensorwindow/unit_holder.h"
#include "view/view_state.h"

namespace sensorwindow {

using plat::cformat;

namespace {

const char* const kLocalQuestion = "Although measurement is continuing, would you like to change to Local mode?";
const char* const kRemoteQuestion = "Although measurement is continuing, would you like to change to Remote mode?";
const char* const kQuestionCaption = "Confirmation of measurement mode change";

bool automaticMode(int mode) { return mode == kScan || mode == kTrend || mode == kHeLeak; }

// A degas run lasts from its start until its end tick, the last 30 s of it
// after the power is off.
bool degasRunning(CVarnixMVXDoc& doc) {
    const view::ViewDocState& x = view::Extra(doc);
    return x.DegasPowerOn || x.DegasStartTime != 0;
}

// Clears the status-check-busy flag again after a query that set it, unless
// someone else held it already.
struct StatusBusy {
    StatusBusy(CVarnixMVXApp& app, int n) : flag_(app.Link[n].SecondBusy), was_(flag_.load()) { flag_ = 1; }
    ~StatusBusy() {
        if (!was_)
            flag_ = 0;
    }
    std::atomic<int>& flag_;
    int was_;
};

// The question suppression of one sensor while a "Change mode for other
// sensors" run switches it; it ends with that sensor's switch, whatever the
// windows did meanwhile. Another sensor's own change meanwhile still asks.
struct QuestionsOff {
    QuestionsOff(CVarnixMVXApp& app, int sensor) : link_(app.Link[std::size_t(sensor)]) {
        link_.ModeChangeQuestionOff = 1;
    }
    ~QuestionsOff() { link_.ModeChangeQuestionOff = 0; }
    SensorLinkState& link_;
};

}  // namespace

int PreviousRecipeMode(int commandId) {
    for (int m = kScan; m <= kHeLeak; ++m)
        if (ModeButtonOf(m) == commandId)
            return m;
    return 0;
}

LocalRemoteState& ModeState(CVarnixMVXDoc& d) { return d.Extension<LocalRemoteState>(); }

UnitRefusal RemoteUnitRefusal(int mode, int trendUnit, int scanUnit, bool pressureOnly) {
    if (mode == kTrend) {
        if (trendUnit != 1 && (pressureOnly || trendUnit == 2))
            return trendUnit == 0 ? UnitRefusal::CurrentToPa : UnitRefusal::PpmToPa;
        return UnitRefusal::None;
    }
    if (mode == kScan && scanUnit != 1) {
        if (pressureOnly && scanUnit == 0)
            return UnitRefusal::CurrentToPa;
        if (pressureOnly && scanUnit == 2)
            return UnitRefusal::PpmToPa;
        if (!pressureOnly && scanUnit == 2)
            return UnitRefusal::PpmToPaOrA;
    }
    return UnitRefusal::None;
}

const char* UnitRefusalText(UnitRefusal r) {
    switch (r) {
    case UnitRefusal::CurrentToPa:
        return "Because a vertical axis unit is set to [A], it is not changed to Remote mode. \n"
               "Please change a vertical axis unit to [Pa].";
    case UnitRefusal::PpmToPa:
        return "Because a vertical axis unit is set to [ppm], it is not changed to Remote mode. \n"
               "Please change a vertical axis unit to [Pa].";
    case UnitRefusal::PpmToPaOrA:
        return "Because a vertical axis unit is set to [ppm], it is not changed to Remote mode. \n"
               "Please change a vertical axis unit to [Pa] or [A].";
    case UnitRefusal::None: break;
    }
    return "";
}

std::string FormatAddress(const std::array<std::uint8_t, 4>& o) {
    return cformat("%03d.%03d.%03d.%03d", o[0], o[1], o[2], o[3]);
}

std::uint32_t AddressValue(const std::array<std::uint8_t, 4>& o) {
    return (std::uint32_t(o[0]) << 24) | (std::uint32_t(o[1]) << 16) | (std::uint32_t(o[2]) << 8) | o[3];
}

bool PreviousRecipeFits(const CVarnixMVXApp& app, int sensor, int sensorType, int mode) {
    if (sensor < 1 || sensor > 32 || mode < kScan || mode > kHeLeak || !app.RecipeTable)
        return false;
    const int slot = app.Sensor[std::size_t(sensor)].RecipeNo[mode];
    if (slot < 0 || slot >= kRecipeTableSize)
        return false;
    const recipes::RecipeRecord& r = app.RecipeTable[std::size_t(slot)];
    return r.sensorType == sensorType && r.mode == mode;
}

bool PreviousRecipeEnabled(int mode, const RecipeButtonInputs& in) {
    if (in.locked && mode != kDegas)
        return false;
    const bool own = in.docMode == mode && in.measuring;
    const bool idleFit = in.fits && !in.measuring;
    if (in.fromFile)
        return mode != kCalibration && mode != kDegas && in.docMode == mode;
    if (mode == kTrend)
        return idleFit || own;
    if (in.tavik)
        return !in.remote && (idleFit || own);
    if (mode == kAnalog)
        return (idleFit || own) && !in.autoHold;
    return (idleFit && !in.autoHold) || own;
}

// ------------------------------------------------------------------ window

LocalRemote::LocalRemote(CVarnixMVXApp& app, CVarnixMVXDoc& doc, WindowSequencer& seq, WindowHost& win,
                         LocalRemoteHost& host)
    : app_(app), doc_(doc), seq_(seq), win_(win), host_(host) {}

int LocalRemote::Sensor() const { return doc_.SensorNumber; }

bool LocalRemote::sensorMeasuring() const { return seq_.SensorMeasuring(); }

bool LocalRemote::questionsOff() const {
    const int n = Sensor();
    return n >= 1 && n <= 32 && app_.Link[std::size_t(n)].ModeChangeQuestionOff;
}

int LocalRemote::TotalPressureKind() const { return doc_.SensorTypeCopy.totalPressureInput ? 1 : -1; }

bool LocalRemote::ask(const std::string& text) {
    return win_.MessageBox(text, kQuestionCaption, plat::ui::MB_YESNO | plat::ui::MB_ICONEXCLAMATION) ==
           plat::ui::IDYES;
}

void LocalRemote::commError(const std::string& text) {
    win_.SetAlarmBit(Sensor(), kPlcCommError, true);
    win_.MessageBox(text, "Communication error", plat::ui::MB_OK | plat::ui::MB_ICONSTOP);
    if (!win_.Gone() && app_.QLogFlag)
        win_.AppendCommLog("<CommError> " + text + "\n\n");
}

void LocalRemote::repairSensorNumber() {
    if (doc_.SensorNumber < 1 || doc_.SensorNumber > 32)
        doc_.SensorNumber = app_.CurrentSensor;
}

bool LocalRemote::autoCalibrationPending() {
    const int state = Automation(doc_).CalibrationState;
    if (doc_.MeasurementMode == kCalibration)
        return state != 0 || doc_.CalibrationStepCounter != 0;
    return state == 3;
}

void LocalRemote::endAutoCalibration(bool restoreSem) {
    if (restoreSem) {
        doc_.SemVoltageSetting = acq::GetSavedSemSetting(doc_);
        host_.UpdateAllViews();
    }
    host_.WriteCalibrationStatus(Sensor(), 0);
    Automation(doc_).CalibrationState = 0;
    doc_.CalibrationStepCounter = 0;
    win_.SendCommand("SS", "コレクター選択");
    if (win_.Gone())
        return;
    host_.DestroyMainMessage();
}

// A plant's degas that ended while the sequence was held (a lost link) has
// left the window in its Degas recipe: Local takes it back to the recipe it
// measured on, as the sequence does after a degas, so that Remote may be
// chosen again.
void LocalRemote::returnFromEndedAutoDegas() {
    AutoState& a = Automation(doc_);
    if (a.DegasState != 4 || doc_.MeasuringFlag.load())
        return;
    a.DegasState = 0;
    doc_.DegasRequestFlag = 0;
    if (a.ModeBeforeDegas == kTrend || a.ModeBeforeDegas == kScan)
        OnPreviousRecipe(a.ModeBeforeDegas);
}

// A plant's calibration that ended while the sequence was held (a lost link,
// a refusal) has left the window in its Calibration recipe, where the
// plant's start of a measurement is not taken: Local takes it back to the
// recipe it measured on and the collector it measured with, as the
// sequence's way back does after a calibration.
void LocalRemote::returnFromEndedAutoCalibration(int modeBefore) {
    if (doc_.MeasurementMode != kCalibration || doc_.MeasuringFlag.load())
        return;
    auto& st = doc_.Extension<sensorconnect::ConnectDocState>();
    if (st.CollectorSwitched) {
        st.CollectorSwitched = 0;
        win_.SendCommand("SF", "コレクター選択");
        if (win_.Gone())
            return;
        doc_.CollectorSelect = 1;
    }
    if (modeBefore == kTrend || modeBefore == kScan)
        OnPreviousRecipe(modeBefore);
}

// The sensor's last Trend recipe, checked before it indexes the table; one
// that does not fit gives way to the type's default Trend recipe.
void LocalRemote::repairTrendRecipe() {
    const int n = Sensor();
    if (n < 1 || n > 32)
        return;
    if (PreviousRecipeFits(app_, n, doc_.SensorTypeNumber, kTrend))
        return;
    const int slot = (doc_.SensorTypeCopy.defaultRecipe & 0xFFFF) + 2;
    app_.Sensor[std::size_t(n)].RecipeNo[kTrend] = slot >= 0 && slot < kRecipeSlots ? slot : -1;
}

bool LocalRemote::unitRefused() {
    if (!app_.PlcFlag && !app_.CCLinkFlg)
        return false;
    const UnitRefusal r = RemoteUnitRefusal(doc_.MeasurementMode, doc_.AppliedRecipe.trendYAxisUnit,
                                            doc_.AppliedRecipe.yAxisUnit, ModeState(doc_).PressureOnly != 0);
    if (r == UnitRefusal::None)
        return false;
    win_.MessageBox(UnitRefusalText(r), "Cancellation of measurement mode change",
                    plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    if (!win_.Gone()) {
        remoteShown_ = false;
        host_.CheckModeBar(false);
    }
    return true;
}

void LocalRemote::stopDegasForModeChange(std::function<void()> then) {
    host_.CloseChildMessage();
    host_.ShowChildMessage(kDegasStopping);
    seq_.SetDegasTimer(false);
    seq_.EndDegas(DegasEnd::ModeChange, [this, then = std::move(then)] {
        if (win_.Gone())
            return;
        host_.CloseChildMessage();
        if (then)
            then();
    });
}

// Local while a degas runs: the run is stopped through the view (the power
// off now, its end 30 s later), and that end takes the window to Local, as
// the automatic sequence does after a plant's degas. In the last 30 s of a
// plant's degas the power is off already and the run only has to end: the
// plant hears its end as always and Remote may be chosen again after it.
// False when no degas runs (any more, after the question): Local goes on as
// for an idle or measuring sensor. When the unit refused the power off, the
// run ends as refused through its own end, which waits on the unit between
// its steps: `again` asks for Local once more after that end has run.
bool LocalRemote::localDuringDegas(std::function<void()> again) {
    const view::ViewDocState& x = view::Extra(doc_);
    auto running = [&] { return x.DegasPowerOn || (doc_.RemoteModeFlag && x.DegasStartTime != 0); };
    if (!running())
        return false;
    if (!questionsOff()) {
        const bool yes = ask(kLocalQuestion);
        if (win_.Gone() || !yes)
            return true;
        if (!running())
            return false;
    }
    if (x.DegasPowerOn) {
        host_.StopDegasThroughView();
        if (win_.Gone())
            return true;
        // The unit refused the power off: the run ends as refused, and Local
        // goes on as for an idle sensor once it has.
        if (seq_.DegasEnding()) {
            seq_.AfterDegasEnd(std::move(again));
            return true;
        }
        if (!running())
            return false;
    }
    Automation(doc_).ReturnToLocalAfterDegas = 1;
    host_.ShowChildMessage(kDegasStopping);
    return true;
}

// ------------------------------------------------------------ Local, Remote

void LocalRemote::OnLocalMode() {
    const int n = Sensor();
    if (n < 1 || n > 32)
        return;
    SequenceState& s = Sequence(doc_);
    const int kind = TotalPressureKind();
    if (localDuringDegas([this] { OnLocalMode(); }) || win_.Gone())
        return;
    if (!app_.AutoMesFlag || !doc_.RemoteModeFlag)
        return;
    if (s.AutoFilamentOff || app_.Link[std::size_t(n)].GaugeBusy.load()) {
        remoteShown_ = true;
        host_.CheckModeBar(true);
        return;
    }
    if (sensorMeasuring() && !questionsOff()) {
        const bool yes = ask(kLocalQuestion);
        if (win_.Gone())
            return;
        if (!yes) {
            SetLocalRemote(1, kind);
            return;
        }
    }
    // A plant's degas that began while the question waited is no
    // measurement to stop: it ends through its own end, and Local is then
    // that of an idle sensor.
    if (degasRunning(doc_)) {
        stopDegasForModeChange([this] { localAfterDegas(); });
        return;
    }
    localAfterDegas();
}

void LocalRemote::localAfterDegas() {
    SequenceState& s = Sequence(doc_);
    const int kind = TotalPressureKind();
    // The question waited for a person: a communication error or a stop on
    // trouble meanwhile has ended the run, and Local is that of an idle
    // sensor.
    if (!sensorMeasuring()) {
        leaveRemoteIdle();
        if (win_.Gone())
            return;
        resetVer2Outputs();
        // Whether the plant's calibration switched the window to its
        // Calibration recipe: its end below forgets that.
        const AutoState& a = Automation(doc_);
        const bool plantCalibrationRecipe = doc_.MeasurementMode == kCalibration && a.CalibrationState >= 3;
        const int modeBeforeCalibration = a.ModeBeforeCalibration;
        if (autoCalibrationPending())
            endAutoCalibration(false);
        if (win_.Gone())
            return;
        if (plantCalibrationRecipe)
            returnFromEndedAutoCalibration(modeBeforeCalibration);
        if (win_.Gone())
            return;
        returnFromEndedAutoDegas();
        return;
    }
    doc_.RemoteModeFlag = 0;
    doc_.StartRequestFlag = 0;
    s.AutoHold = 0;
    s.AutoStartCountdown = 0;
    SetLocalRemote(0, kind);
    if (win_.Gone())
        return;
    ModeState(doc_).ModeChangeStop = 1;
    resetVer2Outputs();
    seq_.SwitchMeasurement(false);
    if (win_.Gone())
        return;
    if (autoCalibrationPending())
        endAutoCalibration(true);
}

void LocalRemote::leaveRemoteIdle() {
    win_.KillTimer(kAutoSequence);
    doc_.RemoteModeFlag = 0;
    doc_.StartRequestFlag = 0;
    // The hold and the start countdown belong to Remote operation: they end
    // with it, and so does a start waiting for its SEM to settle.
    SequenceState& s = Sequence(doc_);
    s.AutoHold = 0;
    s.AutoStartCountdown = 0;
    seq_.CancelDeferredStart();
    if (win_.Gone())
        return;
    SetLocalRemote(0, TotalPressureKind());
    if (win_.Gone())
        return;
    if (app_.HostCOMFlag)
        host_.ClearHostSensor(Sensor());
    if (seq_.KeepStatusCheck) {
        win_.KillTimer(kStatusCheck);
        seq_.KeepStatusCheck = 0;
    }
}

void LocalRemote::OnRemoteMode() {
    const int n = Sensor();
    if (n < 1 || n > 32 || !app_.AutoMesFlag || doc_.RemoteModeFlag)
        return;
    SequenceState& s = Sequence(doc_);
    const int kind = TotalPressureKind();
    if (s.AutoFilamentOff) {
        remoteShown_ = false;
        host_.CheckModeBar(false);
        return;
    }
    if (unitRefused())
        return;
    if (app_.TavikFlag)
        repairTrendRecipe();
    if (sensorMeasuring() && !questionsOff()) {
        const bool yes = ask(kRemoteQuestion);
        if (win_.Gone())
            return;
        if (!yes) {
            SetLocalRemote(0, kind);
            return;
        }
    }
    // A degas is no measurement to stop: it ends through its own end (the
    // power and filament off, the unit's normal mode), and Remote then
    // begins as for an idle sensor.
    if (degasRunning(doc_)) {
        stopDegasForModeChange([this] { remoteAfterDegas(); });
        return;
    }
    remoteAfterDegas();
}

void LocalRemote::remoteAfterDegas() {
    const int kind = TotalPressureKind();
    // A run ended while the question waited is no longer there to stop:
    // Remote begins as for an idle sensor, with the sequence's step armed.
    if (sensorMeasuring()) {
        doc_.RemoteModeFlag = 1;
        SetLocalRemote(1, kind);
        if (win_.Gone())
            return;
        ModeState(doc_).ModeChangeStop = 1;
        seq_.SwitchMeasurement(false);
        if (win_.Gone())
            return;
        resetVer2Outputs();
        return;
    }
    // An idle sensor's board may still show the error of a run that a
    // communication error ended: the mode chosen clears it.
    resetVer2Outputs();
    enterRemoteIdle(true);
}

// The Ver.2 board follows sensor 1 in Trend: a mode chosen puts both its
// outputs off at the ready level.
void LocalRemote::resetVer2Outputs() {
    if (Sensor() == 1 && doc_.MeasurementMode == kTrend && app_.AnaOut2Flag && app_.AnalogOut2Ready)
        host_.ResetVer2Outputs();
}

// Remote operation of a sensor that is not measuring: the automatic
// sequence begins (timer 21) once the sensor reports no trouble.
void LocalRemote::enterRemoteIdle(bool longTitle) {
    const int n = Sensor();
    // The operator's start waiting for its SEM to settle is given up, as
    // Remote stops a running measurement: the sequence starts the plant's.
    seq_.CancelDeferredStart();
    if (win_.Gone())
        return;
    if (doc_.CommandsSuspendedFlag.load()) {
        // The plant's sequence may try the unit again; after a lost link its
        // first command still brings it back first.
        doc_.CommandsSuspendedFlag = 0;
        const std::string& chamber = app_.ChamberNames[std::size_t(n)];
        doc_.SetTitle(longTitle ? cformat("Sensor %d %s %s -connecting-", n, chamber.c_str(),
                                          app_.EquipmentNames[std::size_t(n)].c_str())
                                : cformat("Sensor %d %s -connecting-", n, chamber.c_str()));
    }
    doc_.RemoteModeFlag = 1;
    SetLocalRemote(1, TotalPressureKind());
    if (win_.Gone())
        return;
    if (app_.HostCOMFlag)
        host_.ClearHostSensor(n);
    checkTroubleAndStart();
    if (win_.Gone())
        return;
    if (app_.TavikFlag && doc_.MeasurementMode != kTrend)
        OnPreviousRecipe(kTrend);
}

void LocalRemote::checkTroubleAndStart() {
    SequenceState& s = Sequence(doc_);
    LocalRemoteState& m = ModeState(doc_);
    if (s.SensorTrouble) {
        // The sequencer's status check classifies the answer; only a clean
        // answer clears the trouble flag.
        seq_.CheckSensorStatus();
        if (win_.Gone() || s.SensorTrouble)
            return;
        win_.SetLamp(Lamp::TpInterlock, TpInterlockAvailable(doc_) ? 0 : 3);
        for (Lamp l : {Lamp::ExtInterlock, Lamp::Filament, Lamp::Rf, Lamp::Sem})
            win_.SetLamp(l, 0);
        win_.CloseErrorStatusWindow();
        seq_.KeepStatusCheck = 0;
    }
    s.SensorError = 0;
    m.AutoStateWord[0] = m.AutoStateWord[1] = 0;
    win_.SetTimer(kAutoSequence, 200);
}

// ------------------------------------------------------- the mode dialog

void LocalRemote::OnMeasurementModeSetting() {
    const int n = Sensor();
    if (n < 1 || n > 32 || !app_.AutoMesFlag)
        return;
    SequenceState& s = Sequence(doc_);
    const LocalRemoteState& st = ModeState(doc_);
    const int mode = doc_.MeasurementMode;
    if (app_.TavikFlag)
        repairTrendRecipe();
    bool applies;
    if (app_.TavikFlag)
        applies = !st.ManualOnly;
    else if (app_.PlcFlag)
        applies = mode == kTrend;
    else
        applies = !st.ManualOnly && automaticMode(mode);
    // Where Remote does not apply only Local is offered; the window keeps
    // its operation until OK with another choice (a plant calibration runs
    // Remote in Calibration mode, and Cancel must leave it running).
    int allowed = 1;
    if (applies)
        allowed = s.AutoHold ? 1 : s.AutoFilamentOff ? 0 : 2;
    int chosen = doc_.RemoteModeFlag ? 1 : 0;
    int others = 0;
    const bool ok = host_.RunModeDialog(chosen, allowed, others);
    if (win_.Gone() || !ok)
        return;
    const int current = doc_.RemoteModeFlag ? 1 : 0;
    // The other sensors are asked about once this one's change has run.
    auto askOthers = [this, chosen, others] {
        if (win_.Gone() || !others)
            return;
        const int answer = win_.MessageBox(
            "Change mode for other connected sensors?\n(The sensor during measurement stops measurement)",
            "Confirmation", plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION | plat::ui::MB_TASKMODAL);
        if (answer == plat::ui::IDYES)
            otherSensors(chosen == 1);
    };
    if (chosen == 1 && current == 0)
        dialogRemote(askOthers);
    else if (chosen == 0 && current == 1)
        dialogLocal(askOthers);
    else
        askOthers();
}

// The dialog's Remote. A run that ended while the question waited takes the
// way of an idle sensor.
void LocalRemote::dialogRemote(std::function<void()> then) {
    auto goOn = [this, &then] {
        if (!win_.Gone() && then)
            then();
    };
    if (unitRefused() || win_.Gone())
        return goOn();
    if (sensorMeasuring()) {
        const bool yes = ask(kRemoteQuestion);
        if (win_.Gone() || !yes)
            return goOn();
    }
    if (!sensorMeasuring()) {
        enterRemoteIdle(false);
        return goOn();
    }
    auto remote = [this, then] {
        if (win_.Gone())
            return;
        doc_.RemoteModeFlag = 1;
        SetLocalRemote(1, TotalPressureKind());
        ModeState(doc_).ModeChangeStop = 1;
        if (!win_.Gone())
            seq_.SwitchMeasurement(false);
        if (!win_.Gone() && then)
            then();
    };
    if (degasRunning(doc_)) {
        stopDegasForModeChange(remote);
        return;
    }
    remote();
}

// The dialog's Local ends a pending or running automatic calibration as the
// Local button does (the plant's status word back to 0, "SS"), and a running
// degas as the Local button ends it. A run that ended while the question
// waited takes the way of an idle sensor.
void LocalRemote::dialogLocal(std::function<void()> then) {
    auto goOn = [this, &then] {
        if (!win_.Gone() && then)
            then();
    };
    if (localDuringDegas([this, then] { dialogLocal(then); }) || win_.Gone()) {
        // A run ending as refused asks for Local again once it has ended.
        if (!seq_.DegasEnding())
            goOn();
        return;
    }
    if (sensorMeasuring()) {
        const bool yes = ask(kLocalQuestion);
        if (win_.Gone() || !yes)
            return goOn();
    }
    auto local = [this, then] {
        if (win_.Gone())
            return;
        dialogLocalAfterDegas();
        if (!win_.Gone() && then)
            then();
    };
    if (degasRunning(doc_)) {
        stopDegasForModeChange(local);
        return;
    }
    local();
}

void LocalRemote::dialogLocalAfterDegas() {
    if (!sensorMeasuring()) {
        leaveRemoteIdle();
        if (!win_.Gone() && autoCalibrationPending())
            endAutoCalibration(false);
        if (!win_.Gone())
            returnFromEndedAutoDegas();
        return;
    }
    SequenceState& s = Sequence(doc_);
    s.AutoHold = 0;
    s.AutoStartCountdown = 0;
    doc_.RemoteModeFlag = 0;
    doc_.StartRequestFlag = 0;
    SetLocalRemote(0, TotalPressureKind());
    ModeState(doc_).ModeChangeStop = 1;
    if (!win_.Gone())
        seq_.SwitchMeasurement(false);
    if (!win_.Gone() && autoCalibrationPending())
        endAutoCalibration(true);
}

// Every other sensor with a document, in sensor-number order, without their
// questions. Each window is looked up when its turn comes: one closed while
// an earlier one exchanged with its sensor is simply skipped.
void LocalRemote::otherSensors(bool remote) {
    const int self = Sensor();
    for (int k = 1; k <= 32; ++k) {
        if (k == self || !app_.Link[std::size_t(k)].Doc)
            continue;
        LocalRemote* other = host_.OtherWindow(k);
        if (!other)
            continue;
        QuestionsOff off(app_, k);
        if (remote)
            other->OnRemoteMode();
        else
            other->OnLocalMode();
    }
}

// ------------------------------------------------------------- IP address

void LocalRemote::OnOptionalIpAddress() {
    const int n = Sensor();
    if (n < 1 || n > 32)
        return;
    std::array<std::uint8_t, 4> octets{};
    const std::string reply = host_.QueryReply("IR", 27);
    if (win_.Gone())
        return;
    if (ParseAddressReply(reply, octets)) {
        win_.SetAlarmBit(n, kPlcCommError, false);
    } else {
        octets = {};
        commError(cformat("Sensor%d\n", n) + " " + "IR" +
                  " The communication error occurred \nby Original IP Address reading value.");
        if (win_.Gone())
            return;
    }
    if (!host_.RunAddressDialog(n, octets) || win_.Gone())
        return;
    const std::uint32_t address = AddressValue(octets);
    for (int k = 1; k <= 32; ++k) {
        if (k == n || app_.Address.oSensor[std::size_t(k - 1)] != address)
            continue;
        win_.MessageBox(cformat("Sensor%d\n", n) + "Duplicate IP address(" + FormatAddress(octets) +
                            ").\nPlease set IP address again.",
                        "Setting error", plat::ui::MB_OK | plat::ui::MB_ICONSTOP);
        return;
    }
    if (host_.SendAcknowledged("IP" + FormatAddress(octets))) {
        if (win_.Gone())
            return;
        win_.SetAlarmBit(n, kPlcCommError, false);
        app_.Address.oSensor[std::size_t(n - 1)] = address;
        app_.WriteOptionalAddress(n);
    } else {
        if (win_.Gone())
            return;
        commError(cformat("Sensor%d\n", n) + " " + "IP" +
                  " The communication error occurred \nby Original IP Address sending value.");
    }
}

// ------------------------------------------------------ previous recipes

bool LocalRemote::PreviousRecipeButtonEnabled(int mode) {
    RecipeButtonInputs in;
    in.locked = app_.SettingsLocked != 0;
    in.fromFile = doc_.LoadedFromFileFlag != 0;
    if (!in.fromFile)
        repairSensorNumber();
    in.tavik = app_.TavikFlag != 0;
    in.remote = doc_.RemoteModeFlag != 0;
    in.measuring = doc_.MeasuringFlag.load() != 0;
    in.autoHold = Sequence(doc_).AutoHold != 0;
    in.fits = PreviousRecipeFits(app_, Sensor(), doc_.SensorTypeNumber, mode);
    in.docMode = doc_.MeasurementMode;
    return PreviousRecipeEnabled(mode, in);
}

bool LocalRemote::OnPreviousRecipe(int mode) {
    if (mode < kScan || mode > kHeLeak)
        return true;
    SequenceState& s = Sequence(doc_);
    const int current = doc_.MeasurementMode;
    if (current != mode && s.AutoFilamentOff) {
        host_.CheckRecipeButton(mode, false);
        if (automaticMode(current))
            host_.CheckRecipeButton(current, true);
        return true;
    }
    if (!doc_.LoadedFromFileFlag)
        repairSensorNumber();
    if (current == mode)
        return true;
    const bool hasData = current == kScan || current == kTrend || current == kAnalog || current == kHeLeak;
    const bool calibrating = (mode == kScan || mode == kTrend || mode == kCalibration) &&
                             Automation(doc_).CalibrationState != 0;
    // The plant's sequence changing the recipe under Remote waits for no
    // one: the change goes on without the question.
    const bool unattended = doc_.Extension<sensorconnect::ConnectDocState>().AutomaticRecipeChange != 0 &&
                            doc_.RemoteModeFlag != 0;
    if (doc_.IsModified() && hasData && !calibrating && !unattended) {
        const int answer = win_.MessageBox("When the recipe is changed, data is lost. \nAre you Sure ?", "Confirmation",
                                           plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION);
        if (win_.Gone())
            return true;
        if (answer != plat::ui::IDYES) {
            host_.CheckRecipeButton(mode, false);
            host_.CheckRecipeButton(current, true);
            return true;
        }
    }
    // A start whose SEM still settles was given for the recipe shown: the
    // change ends it first (its SEM off, MES clear), as an event ends
    // whatever step holds the unit; otherwise it would start on the new
    // recipe without that recipe's own start.
    if (Holder(doc_).Holds(HolderKind::SettlingStart)) {
        Holder(doc_).Interrupt(UnitEvent::Command);
        if (win_.Gone())
            return true;
    }
    doc_.ResetForNewMeasurement();
    const int n = Sensor();
    if (n < 1 || n > 32)
        return true;
    int& last = app_.Sensor[std::size_t(n)].RecipeNo[mode];
    // The number is checked against the table before the recipe is read.
    if (PreviousRecipeFits(app_, n, doc_.SensorTypeNumber, mode) &&
        sensorconnect::IsRecipeCompatible(doc_, app_, last)) {
        doc_.RecipeNumber = last;
        // The window shows the recipe either way, as after the operator's
        // choice; the answer is the caller's (the plant's way back ends on it).
        const bool taken = host_.SetRecipeToSensor();
        if (win_.Gone())
            return taken;
        if (current == kDegas) {
            if (!(app_.AutoMesFlag && doc_.RemoteModeFlag))
                seq_.FilEnable = true;
            if (s.FilState)
                seq_.MesEnable = true;
        }
        return taken;
    }
    last = -1;
    host_.CheckRecipeButton(mode, false);
    win_.MessageBox("It is a different kind of Sensor.", "Recipe change",
                    plat::ui::MB_OK | plat::ui::MB_ICONSTOP | plat::ui::MB_TASKMODAL);
    return true;
}

// ------------------------------------------------------ operation state

void LocalRemote::SetLocalRemote(int remote, int kind) {
    if (!app_.AutoMesFlag)
        return;
    const int n = Sensor();
    // Both ways the plant's usage bits are to be judged afresh: Local
    // clears the status word below, and in Local the bits were not written.
    seq_.ForgetUsageStates();
    if (remote == 1) {
        remoteShown_ = true;
        host_.CheckModeBar(true);
        seq_.FilEnable = false;
        seq_.MesEnable = false;
    } else {
        remoteShown_ = false;
        host_.CheckModeBar(false);
        ModeState(doc_).RemoteCalibState = 0;
        // The plant's words go to rest below, the calibration status with
        // them: what the program remembers of it follows, or the plant's
        // next calibration request would be taken as still refused.
        Automation(doc_).PlcCalibrationStatus = 0;
        if (Sequence(doc_).FilState)
            seq_.MesEnable = true;
        if (doc_.MeasurementMode != kDegas)
            seq_.FilEnable = true;
        host_.ClearPlcStatusWord(n);
        if (!doc_.FilamentOnFlag.load())
            win_.SetLamp(Lamp::Filament, 0);
        if (!doc_.RfOnFlag.load())
            win_.SetLamp(Lamp::Rf, 0);
        if (!doc_.SemOnFlag.load())
            win_.SetLamp(Lamp::Sem, 0);
        host_.ClearPlcOutputs(n);
        const bool scan = doc_.MeasurementMode == kScan;
        host_.ClearModeChangeAlarms(scan);
        if (scan) {
            acq::AlarmStates& a = acq::Alarms(doc_);
            a.GasPeak = {};
            host_.WriteGasAlarmWords(n);
            a.Calc = {};
            host_.WriteCalcAlarmWords(n);
        }
    }
    // A unit whose link was lost is sent nothing: each setting would be
    // tried in vain and report the lost link once more. Remote, which
    // connects again, has cleared the suspension before it comes here.
    if (!doc_.CommandsSuspendedFlag.load())
        host_.SendTotalPressureSettings(kind);
    if (win_.Gone())
        return;
    if (!doc_.MeasuringFlag.load())
        host_.UpdateAllViews();
}

}  // namespace sensorwindow
