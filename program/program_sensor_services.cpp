/*
 * Connects the acquisition code's reply processing to the program: application settings, PLC link,
 * host data link, alarm log, sensor windows and analog output boards. Three adapters answer
 * acquisition's host, plant and alarm-output interfaces from the shared application object, and
 * outputs whose target pointer is null are skipped. ProgramSensorServices owns the adapters and
 * looks documents up through Document(), which installs them behind a document before acquisition
 * works on it. From then on a reply runs from ProcessReceivedData into acquisition and comes back
 * through the adapters. The documents keep pointers to these adapters, so the services object must
 * outlive their reply processing.
 */
#include "program/program_sensor_services.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "acquisition/acquisition.h"
#include "acquisition/alarm_state.h"
#include "acquisition/reply_values.h"
#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "plant/alarm_log_writer.h"
#include "plant/analog_out.h"
#include "plant/plc_interface.h"
#include "plant/tavik_tcp.h"
#include "sensorwindow/child_frame.h"
#include "sensorwindow/window_automation.h"

namespace startup {

// Sensor numbers are 1-based and index Link directly, so 1 and 32 are the first and last accepted
// and 0 or 33 gives null. The same range test guards the per-sensor table accesses below.
CVarnixMVXDoc* AppAcqHost::doc(int sensor) const {
    return sensor >= 1 && sensor <= 32 ? app_.Link[std::size_t(sensor)].Doc : nullptr;
}
bool AppAcqHost::plcFlag() { return app_.PlcFlag != 0; }
bool AppAcqHost::ccLinkFlag() { return app_.CCLinkFlg != 0; }
bool AppAcqHost::autoStartFlag() { return app_.AutoStartFlag != 0; }
bool AppAcqHost::autoMesFlag() { return app_.AutoMesFlag != 0; }
bool AppAcqHost::multiAlarmFlag() { return app_.MultiAlarmFlag != 0; }
bool AppAcqHost::tavikFlag() { return app_.TavikFlag != 0; }
int AppAcqHost::communicationType() { return app_.CommunicationType; }
// Only the value 1 switches this on, whereas the flags above count any nonzero value.
bool AppAcqHost::autoCsvSave() { return app_.Auto_CSV_Save_Flag == 1; }
// Both values are stored before the change is announced, so whoever reacts to the note finds the
// new pair. An out-of-range sensor changes nothing and announces nothing.
void AppAcqHost::setSemSensitivity(int sensor, double reference, double measured) {
    if (sensor < 1 || sensor > 32)
        return;
    app_.Sensor[std::size_t(sensor)].SensSEM1 = reference;
    app_.Sensor[std::size_t(sensor)].SensSEM2 = measured;
    app_.NoteSensorSettingsChanged(sensor);
}
std::string AppAcqHost::heCalibrationDay(int sensor) {
    if (sensor < 1 || sensor > 32)
        return {};
    // The reference keeps the array type, so sizeof is the size of the buffer. The bounded length
    // also copes with a slot that is filled to its last byte without a terminating NUL.
    const auto& day = app_.Link[std::size_t(sensor)].HeCalibToday;
    return std::string(day, ::strnlen(day, sizeof day));
}
void AppAcqHost::setHeCalibrationDay(int sensor, const std::string& day) {
    if (sensor < 1 || sensor > 32)
        return;
    // Here too the reference matters: a plain auto would decay to a pointer and sizeof would give
    // the pointer's size. snprintf cuts a longer text to the slot's size less one and terminates
    // it.
    auto& slot = app_.Link[std::size_t(sensor)].HeCalibToday;
    std::snprintf(slot, sizeof slot, "%s", day.c_str());
}
double AppAcqHost::tpCoefficient(int sensor) {
    return sensor >= 1 && sensor <= 32 ? app_.Sensor[std::size_t(sensor)].TpCoef : 1.0;
}
bool AppAcqHost::baselineForScan(int sensor) {
    return sensor >= 1 && sensor <= 32 && app_.Sensor[std::size_t(sensor)].BaseLine_ForScan != 0;
}
int AppAcqHost::arCoefficient() { return app_.ArCoef; }
int AppAcqHost::backgroundMassNo() { return app_.BackgroundMassNo; }
int AppAcqHost::analogScanMax() { return app_.AnalogRecipe_ScanMax; }
// True only when a document is connected, one of the two PLC link flags is on, the mode is 1 or 2
// and the Remote start is latched. With mode 0, for example, the answer is false even if
// RemoteStartFlag is 1.
bool AppAcqHost::isPlcRemoteMeasurement(int sensor) {
    const CVarnixMVXDoc* d = doc(sensor);
    return d && (app_.PlcFlag || app_.CCLinkFlg) && (d->MeasurementMode == 1 || d->MeasurementMode == 2) &&
           d->RemoteStartFlag == 1;
}
// Narrower than the PLC test above: mode 1 does not count here, only mode 2.
bool AppAcqHost::isTolimarRemoteMeasurement(int sensor) {
    const CVarnixMVXDoc* d = doc(sensor);
    return d && app_.TolimarFlag && d->MeasurementMode == 2 && d->RemoteStartFlag == 1;
}
bool AppAcqHost::semEnabled(int sensor) {
    const CVarnixMVXDoc* d = doc(sensor);
    return d && d->SemOnFlag.load() != 0;
}
bool AppAcqHost::analogOut2Ready() { return app_.AnaOut2Flag && app_.AnalogOut2Ready; }
void AppAcqHost::clearRequestBusy(int sensor) {
    if (sensor >= 1 && sensor <= 32)
        app_.Link[std::size_t(sensor)].DataRequestBusy = 0;
}

void PlcAcqPlant::setAlarmBit(int sensor, int bit, bool on, int kind) {
    if (plc_) plc_->SetAlarmBit(sensor, bit, on, kind);
}
// The three outputs are written only when there is a link and the sensor has a document. Otherwise
// they keep what the caller put in them, so initialise them before the call.
void PlcAcqPlant::readLotAndGlassId(int sensor, std::string& lot, std::string& glass, int& step) {
    if (!plc_) return;
    plc_->ReadLotAndGlassId(sensor);
    // The link writes the texts into the sensor's document.
    if (sensor >= 1 && sensor <= 32) {
        if (const CVarnixMVXDoc* d = app_.Link[std::size_t(sensor)].Doc) {
            lot = d->LotId;
            glass = d->GlassId;
            step = d->StepNumber;
        }
    }
}
// The plant's chamber pressure is the one the sensor's measurement
// permission check read last from its pressure word.
float PlcAcqPlant::plantTotalPressure(int sensor) {
    // 0.0 is also the answer without a link or for an out-of-range sensor, so the value alone does
    // not tell a missing reading from a zero one.
    return plc_ && sensor >= 1 && sensor <= 32 ? plc_->LastChamberPressure(sensor) : 0.0f;
}
void PlcAcqPlant::writeMassNumbers(int sensor) {
    if (plc_) plc_->WriteMassNumbers(sensor);
}
void PlcAcqPlant::writeRecipeUnit(int sensor) {
    if (plc_) plc_->WriteRecipeUnit(sensor);
}
void PlcAcqPlant::writePressureValues(int sensor) {
    if (plc_) plc_->WritePressureValues(sensor);
}

// Defined here and not in the header because QPointer needs the complete CTavikTcp type to convert
// it to a QObject. The QPointer turns null by itself when the link is deleted, so the test in
// addHostResultLine also covers a link that has gone.
void PlcAcqPlant::SetHostLink(plant::CTavikTcp* link) { hostLink_ = link; }
void PlcAcqPlant::addHostResultLine(CVarnixMVXDoc& doc) {
    if (hostLink_) hostLink_->AddResultLine(doc);
}

void ProgramAlarmOutputs::SetHostLink(plant::CTavikTcp* link) { hostLink_ = link; }
// The millisecond is read at the moment of the call, so call this while the reply that belongs to
// the entry is still the sensor's latest one.
void ProgramAlarmOutputs::storeHostMillis(int sensor, int entry) {
    if (hostLink_ && sensor >= 1 && sensor <= 32)
        hostLink_->StoreRecordMillis(sensor, entry, app_.Link[std::size_t(sensor)].LastReplyMillisecond.load());
}

void ProgramAlarmOutputs::writeChannelAlarm(int sensor, int row, int selector) {
    if (plc_) plc_->WriteChannelAlarm(sensor, row, selector);
}
void ProgramAlarmOutputs::writeChannelStatusBits(int sensor, int row) {
    if (plc_) plc_->WriteChannelStatusBits(sensor, row);
}
void ProgramAlarmOutputs::clearChannelAlarms(int sensor) {
    if (plc_) plc_->ClearChannelAlarms(sensor);
}
void ProgramAlarmOutputs::writeScanChannelAlarm(int sensor, int channel, int selector) {
    if (plc_) plc_->WriteScanChannelAlarm(sensor, channel, selector);
}
void ProgramAlarmOutputs::clearScanChannelAlarms(int sensor) {
    if (plc_) plc_->ClearScanChannelAlarms(sensor);
}
int ProgramAlarmOutputs::readIdleProcess(int sensor) { return plc_ ? plc_->ReadIdleProcess(sensor) : 0; }
int ProgramAlarmOutputs::readDischarge(int sensor) { return plc_ ? plc_->ReadDischarge(sensor) : 0; }
float ProgramAlarmOutputs::plantTotalPressure(int sensor) {
    return plc_ && sensor >= 1 && sensor <= 32 ? plc_->LastChamberPressure(sensor) : 0.0f;
}
bool ProgramAlarmOutputs::plcFlag() { return app_.PlcFlag != 0; }
bool ProgramAlarmOutputs::tolimarFlag() { return app_.TolimarFlag != 0; }
bool ProgramAlarmOutputs::ccLinkFlag() { return app_.CCLinkFlg != 0; }
bool ProgramAlarmOutputs::multiAlarmFlag() { return app_.MultiAlarmFlag != 0; }
int ProgramAlarmOutputs::scanPlcChannelMax() { return app_.ScanModePLC_ChannelMax; }
void ProgramAlarmOutputs::writeGasAlarmWords(int sensor) {
    if (plc_) plc_->WriteGasAlarmWords(sensor);
}
void ProgramAlarmOutputs::writeCalcAlarmWords(int sensor) {
    if (plc_) plc_->WriteCalcAlarmWords(sensor);
}
// Copies entry g, counted from 0, into the caller's gas. An index outside the table returns false
// and leaves gas untouched, which lets a caller step g upwards until the answer is false.
bool ProgramAlarmOutputs::peakGas(int g, acq::PeakGas& gas) {
    if (g < 0 || g >= kPeakAlarmEntries) return false;
    const auto& t = app_.PeakAlarm;
    // The 16-character name has no terminating NUL.
    gas.name.assign(t.Name[g], strnlen(t.Name[g], sizeof t.Name[g]));
    for (int i = 0; i < 5; ++i) {
        gas.mass[i] = t.MassNo[g][i];
        gas.percent[i] = t.Percent[g][i];
    }
    return true;
}
double ProgramAlarmOutputs::noiseRate() { return app_.NOIZE_RATE; }
double ProgramAlarmOutputs::peakJudgeRate() { return app_.PEAK_JUDGE_RATE; }
// Without a link the valve counts as open (1), while the idle-process and discharge reads above
// fall back to 0.
int ProgramAlarmOutputs::isDoorValveOpen(int sensor) { return plc_ ? plc_->IsDoorValveOpen(sensor) : 1; }

// The serial host line's records follow each Trend reply while the line is on.
bool ProgramAlarmOutputs::hostComFlag() { return hostLine_ && app_.HostCOMFlag != 0; }
int ProgramAlarmOutputs::remoteComState(int sensor) { return hostLine_ ? hostLine_->GetSensorState(sensor) : 0; }
void ProgramAlarmOutputs::setRemoteComState(int sensor, int state) {
    if (hostLine_) hostLine_->SetSensorState(sensor, state);
}
void ProgramAlarmOutputs::setRemoteValues(int sensor, const float (&values)[20]) {
    if (hostLine_) hostLine_->SetValues(sensor, values);
}
void ProgramAlarmOutputs::setRemoteChannelFlags(int sensor, const char (&flags)[20]) {
    if (hostLine_) hostLine_->SetChannelFlags(sensor, flags);
}

// The lamps belong to the sensor's window while it lives; a closing window
// has already left the sensor's slot, so a clear at the close lights nothing.
void ProgramAlarmOutputs::setErrorLamp(int sensor, int lampState) {
    if (sensor >= 1 && sensor <= 32)
        if (sensorwindow::CChildFrame* w = app_.Link[std::size_t(sensor)].Frame)
            w->SetErrorLamp(lampState);
}
void ProgramAlarmOutputs::setWarningLamp(int sensor, int lampState) {
    if (sensor >= 1 && sensor <= 32)
        if (sensorwindow::CChildFrame* w = app_.Link[std::size_t(sensor)].Frame)
            w->SetWarningLamp(lampState);
}

void ProgramAlarmOutputs::writeAlarmEvent(CVarnixMVXDoc& doc, int rowOrKind, int levelOrReason, bool on, float value,
                                          int set) {
    if (log_) log_->WriteAlarmEvent(doc, rowOrKind, levelOrReason, on, value, set);
}
// Scan alarm lines and Scan level lines share one log call. This one passes kind and reason in the
// places where writeScanLevelEvent passes mass and level, and its on state is fixed to false.
void ProgramAlarmOutputs::writeScanAlarmEvent(CVarnixMVXDoc& doc, int kind, int reason) {
    if (log_) log_->WriteScanAlarmEvent(doc, kind, reason, false);
}
void ProgramAlarmOutputs::writeScanLevelEvent(CVarnixMVXDoc& doc, int mass, int level, bool on) {
    if (log_) log_->WriteScanAlarmEvent(doc, mass, level, on);
}
// Any nonzero cleared becomes true for the log; the calculated-value event below does the same.
void ProgramAlarmOutputs::writeGasAlarmEvent(CVarnixMVXDoc& doc, int cleared, const std::string& text) {
    if (log_) log_->WriteGasAlarmEvent(doc, cleared != 0, text);
}
void ProgramAlarmOutputs::writeCalcAlarmEvent(CVarnixMVXDoc& doc, int cleared, const std::string& text) {
    if (log_) log_->WriteCalcAlarmEvent(doc, cleared != 0, text);
}

QWidget* ProgramAlarmOutputs::ProtectMessage(int sensor) const {
    if (sensor < 1 || sensor > 32) return nullptr;
    sensorwindow::CChildFrame* w = app_.Link[std::size_t(sensor)].Frame;
    return w ? w->ProtectMessageWindow() : nullptr;
}

// The sensor's window owns its message (one at a time, gone with the window).
void ProgramAlarmOutputs::showProtectMessage(int sensor, std::uint32_t mask, int reason) {
    if (sensor < 1 || sensor > 32) return;
    if (sensorwindow::CChildFrame* w = app_.Link[std::size_t(sensor)].Frame)
        w->ShowProtectMessage(windows_, mask, reason);
}
void ProgramAlarmOutputs::closeProtectMessage(int sensor) {
    if (sensor < 1 || sensor > 32) return;
    if (sensorwindow::CChildFrame* w = app_.Link[std::size_t(sensor)].Frame)
        w->CloseProtectMessage();
}

bool ProgramAlarmOutputs::analogOutFlag() { return app_.AnaOutFlag != 0; }
// For a valid sensor the channel is filled in even when the result is false because the output is
// switched off. For an out-of-range sensor it is left alone, so use it only after a true result.
bool ProgramAlarmOutputs::sensorAnalogOut(int sensor, int& channel) {
    if (sensor < 1 || sensor > 32) return false;
    const AnalogOutputAssignment& a = app_.AnaOut[std::size_t(sensor)];
    channel = a.OutCHNo;
    return a.OutFlag != 0;
}
void ProgramAlarmOutputs::outputPressure(float value, int channel) {
    if (boards_) boards_->Ver1().OutputPressure(value, channel);
}
bool ProgramAlarmOutputs::analogOut2Flag() { return app_.AnaOut2Flag != 0; }
// Asks for more than the setting: the board object must exist and its Ver.2 driver must be open at
// this moment. AppAcqHost::analogOut2Ready answers from the application's flags alone.
bool ProgramAlarmOutputs::analogOut2Ready() { return app_.AnalogOut2Ready != 0 && boards_ && boards_->Ver2().IsOpen(); }
// The caller counts channels from 0 and the assignment table from 1, so channel 0 reads
// AnaOut2Ch[1] and channel 3 reads AnaOut2Ch[4]. The output calls pass the 0-based number on
// unchanged.
bool ProgramAlarmOutputs::analogOut2Channel(int channel0to3) {
    return channel0to3 >= 0 && channel0to3 < 4 && app_.AnaOut2Ch[std::size_t(channel0to3 + 1)].OutFlag != 0;
}
void ProgramAlarmOutputs::outputLogPressure(float value, int channel0to3) {
    if (boards_) boards_->Ver2().OutputLogPressure(value, channel0to3);
}

namespace {
// The automatic checks of the document's window, as the end of a data reply
// reaches them.
sensorwindow::AutoStartChecks* autoChecksOf(CVarnixMVXApp& app, const CVarnixMVXDoc& d) {
    const int n = d.SensorNumber;
    // A sensor number alone is not enough: the document must be the very one connected in that
    // slot. Otherwise another document carrying the same number could drive the automatic start of
    // the live sensor.
    if (n < 1 || n > 32 || app.Link[std::size_t(n)].Doc != &d)
        return nullptr;
    sensorwindow::CChildFrame* w = app.Link[std::size_t(n)].Frame;
    sensorwindow::WindowAutomation* a = w ? w->Automation() : nullptr;
    return a ? a->Sequence().Checks() : nullptr;
}

// Looks the window's checks up again on every call instead of keeping a pointer. A window that has
// left its slot, or has no automation, makes the step do nothing.
class AutoCheckSteps final : public acq::AcqSteps {
public:
    AutoCheckSteps(CVarnixMVXApp& app, CVarnixMVXDoc& d) : app_(app), doc_(d) {}
    void checkAutoStartByPressure(float p) override {
        if (sensorwindow::AutoStartChecks* c = autoChecksOf(app_, doc_))
            c->CheckAutoStartByPressure(p);
    }
    void checkAutoStartBySwitch() override {
        if (sensorwindow::AutoStartChecks* c = autoChecksOf(app_, doc_))
            c->CheckAutoStartBySwitch();
    }
    bool autoStopRequested() override { return acq::State(doc_).autoStopFlag != 0; }
    // The malformed-SUM notice stays quiet in the program.

private:
    CVarnixMVXApp& app_;
    CVarnixMVXDoc& doc_;
};

// The alarm steps of a document live as long as the document does.
struct AlarmStepsHolder final : doc::DocExtension {
    std::unique_ptr<AutoCheckSteps> Auto;
    std::unique_ptr<acq::AlarmSteps> Steps;
};
}  // namespace

void ProgramSensorServices::install(CVarnixMVXDoc& d) {
    // A host that is already set marks the document as done, so repeated calls cost little and do
    // not rebuild the alarm steps. It also means that plant and files are left alone whenever a
    // host is present.
    if (acq::GetAcqEnv(d).host) return;
    acq::AcqEnv env = acq::GetAcqEnv(d);
    env.host = &host_;
    env.plant = &plant_;
    env.files = &files_;
    // Steps that were set beforehand are kept. Otherwise Auto has to be built before Steps, which
    // takes its pointer, and the document's extension owns both.
    if (!env.steps) {
        auto& holder = d.Extension<AlarmStepsHolder>();
        holder.Auto = std::make_unique<AutoCheckSteps>(app_, d);
        holder.Steps = std::make_unique<acq::AlarmSteps>(d, alarms_, holder.Auto.get());
        env.steps = holder.Steps.get();
    }
    acq::SetAcqEnv(d, env);
}

// No document and a reply without a reading both give NaN. Ordered comparisons with NaN are false,
// so a pressure threshold is not met by accident; test for it with isnan, since NaN does not even
// equal itself.
float ProgramSensorServices::ConvertGaugeReply(int sensor) {
    CVarnixMVXDoc* d = Document(sensor);
    const std::optional<float> p = d ? acq::GaugeReplyPressure(*d) : std::nullopt;
    return p ? *p : std::numeric_limits<float>::quiet_NaN();
}

void ProgramSensorServices::CheckAutoStartByPressure(int sensor, float pressure) {
    if (CVarnixMVXDoc* d = Document(sensor))
        if (sensorwindow::AutoStartChecks* c = autoChecksOf(app_, *d))
            c->CheckAutoStartByPressure(pressure);
}

// The way from a sensor number to its document for the methods of this class. Installing here
// means that no caller can reach reply processing without the settings and outputs behind it.
CVarnixMVXDoc* ProgramSensorServices::Document(int sensor) {
    CVarnixMVXDoc* d = sensor >= 1 && sensor <= 32 ? app_.Link[std::size_t(sensor)].Doc : nullptr;
    if (d) install(*d);
    return d;
}

void ProgramSensorServices::ClearPressureAlarms(CVarnixMVXDoc& doc, bool scan, int reason) {
    // The document comes straight from the caller and not through Document(), so it may not have
    // been installed yet.
    install(doc);
    // The 0 selects both kinds of alarm, where StopOutput passes 1 for errors or 2 for warnings.
    if (scan)
        acq::ClearScanPressureAlarms(doc, alarms_, 0, reason);
    else
        acq::ClearTrendPressureAlarms(doc, alarms_, 0, reason);
}

// The states are zeroed before the words are written. The write calls carry only the sensor number
// and no values, so keep this order for the words to match the cleared states.
void ProgramSensorServices::ClearGasAndCalcAlarms(CVarnixMVXDoc& doc) {
    acq::AlarmStates& st = acq::Alarms(doc);
    st.GasPeak = {};
    st.Calc = {};
    alarms_.writeGasAlarmWords(doc.SensorNumber);
    alarms_.writeCalcAlarmWords(doc.SensorNumber);
}

int ProgramSensorServices::RecipeAlarmOutputs(CVarnixMVXDoc& doc, bool active) {
    acq::AlarmStates& st = acq::Alarms(doc);
    // Switching off clears both tables whatever the recipe's mode, so no state of the other mode
    // is left behind.
    if (!active) {
        st.Sets[acq::SingleSet] = {};
        st.Scan = {};
        return 0;
    }
    const bool scan = doc.AppliedRecipe.mode == recipes::ModeScan;
    const int error = scan ? st.Scan.errorOutput() : st.Sets[acq::SingleSet].errorOutput();
    const int warning = scan ? st.Scan.warningOutput() : st.Sets[acq::SingleSet].warningOutput();
    // Any nonzero output counts as on. Error on and warning off gives 1, the reverse gives 2, and
    // both on give 1 | 2 = 3.
    return (error ? 1 : 0) | (warning ? 2 : 0);
}

// Values of which other than 1 and 2 are refused. A 0 would otherwise set the warning request and
// then clear both kinds of alarm.
void ProgramSensorServices::StopOutput(int sensor, int which, bool scan) {
    CVarnixMVXDoc* d = Document(sensor);
    if (!d || (which != 1 && which != 2)) return;
    // The stop request is set before the clear, so it is already in force while the alarms are
    // being switched off.
    acq::AlarmStates& st = acq::Alarms(*d);
    (which == 1 ? st.ErrorStopRequest : st.WarningStopRequest) = 1;
    if (scan)
        acq::ClearScanPressureAlarms(*d, alarms_, which, 4);
    else
        acq::ClearTrendPressureAlarms(*d, alarms_, which, 4);
}

void ProgramSensorServices::ResetEndOfStep(int sensor, int condition) {
    if (CVarnixMVXDoc* d = Document(sensor))
        acq::ResetEndOfStepCondition(*d, alarms_, condition);
}

// Not a pure query: a document that is found also gets the program's settings installed.
bool ProgramSensorServices::HasDocument(int sensor) { return Document(sensor) != nullptr; }

// -1 when the sensor has no document; otherwise the result is acquisition's own. CheckReplySum
// follows the same rule.
int ProgramSensorServices::CheckDataReply(int sensor, int length, int sumOnly) {
    CVarnixMVXDoc* d = Document(sensor);
    return d ? acq::CheckDataReply(*d, length, sumOnly) : -1;
}

int ProgramSensorServices::CheckReplySum(int sensor, int length) {
    CVarnixMVXDoc* d = Document(sensor);
    return d ? acq::CheckReplySum(*d, length) : -1;
}

// A reply for a sensor without a document is dropped silently, and the caller gets no sign of it.
// The degas reply below is treated alike.
void ProgramSensorServices::ProcessReceivedData(int sensor) {
    if (CVarnixMVXDoc* d = Document(sensor))
        acq::ProcessReceivedData(*d);
}

void ProgramSensorServices::ProcessDegasReply(int sensor) {
    if (CVarnixMVXDoc* d = Document(sensor))
        acq::ProcessDegasReply(*d);
}

// Only sets the flag; nothing in this class takes it back.
void ProgramSensorServices::SetCommandsSuspended(int sensor) {
    if (CVarnixMVXDoc* d = Document(sensor))
        d->CommandsSuspendedFlag = 1;
}

}  // namespace startup
