#pragma once
// What reply processing needs around the document: the sensor window, the
// plant links, the view, the data-file operations and the application's
// settings. Each is a small interface with do-nothing defaults, so the
// processors can run (and be tested) without windows, sockets or files; the
// program installs the real ones.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "document/varnix_doc.h"

class CVarnixMVXDoc;

namespace acq {

// Why a Calibration run ends without its factor, or a He calibration
// before its own end: every one of them goes through the window's one end
// of that step.
enum class CalibrationEnd {
    Refused,      // the unit refused one of the run's commands
    Stopped,      // the operator's stop, a program's stop or a Local/Remote change
    LinkLost,     // the unit stopped answering: nothing can be sent
    SensorError,  // "ES" reported trouble and the unit was stopped
    Closed,       // the window closes (its close box, File > Exit)
    StartFailed,  // the unit refused the start ("ST") or did not answer it
};

// The sensor window of the document.
class AcqWindow {
public:
    virtual ~AcqWindow() = default;
    // Stops (false) the measurement; the stop clears the request-busy flag.
    // A nested message loop may close the document meanwhile.
    virtual void switchMeasurement(bool on) { (void)on; }
    virtual void setTpSetpointLamp(int lampState) { (void)lampState; }
    // Every box of the reply processing goes through here (the window
    // layer's flags). Nothing inside a reply waits for a person: the window
    // shows it now when it holds no measuring unit (the stop was asked,
    // "SP" sent), else once the reply is done with, while requests go on.
    // `then` gets the answer (a question deferred keeps its state until
    // then); a window gone meanwhile drops both.
    virtual void reportBox(const std::string& text, const std::string& caption, unsigned flags,
                           std::function<void(int answer)> then = {}) {
        (void)text; (void)caption; (void)flags;
        if (then) then(1);
    }
    // Re-arms the poll timer of a mode (Trend: timer 2) with a new period.
    virtual void setPollPeriod(int timerId, int ms) { (void)timerId; (void)ms; }
    // The SEM lamp of the window.
    virtual void setSemLamp(int lampState) { (void)lampState; }
    // The run switched the unit's SEM on itself: whoever holds the unit
    // switches it off again when the run ends.
    virtual void semSwitchedOn() {}
    // The end of a Calibration run told to the user (and to the plant under
    // its regime); `plainBox` asks for a plain box with `text` in place of
    // the end dialog. A nested message loop may close the document.
    virtual void reportCalibrationEnd(bool success, const std::string& text, bool plainBox) {
        (void)success; (void)text; (void)plainBox;
    }
    // A Calibration run ends without its factor: the unit stopped, on its
    // SEM collector at the setting the run began with, the plant told under
    // its regime. A nested message loop may close the document.
    virtual void endCalibrationRun(CalibrationEnd why) { (void)why; }
    // A running He calibration is cut short: the SEM setting from before it
    // back in the document and the unit, its forced end in the log, its
    // state window closed. A nested message loop may close the document.
    virtual void endHeCalibration(CalibrationEnd why) { (void)why; }
    // The He calibration state window with its one-second refresh (open),
    // or both ended (closed).
    virtual void semAdjustStatus(bool open) { (void)open; }
    // Step and sweep counter of the automatic mass-number calibration.
    virtual int massCalibrationStep() { return 0; }
    virtual int& massCalibrationSweeps() { return sweeps_; }

private:
    int sweeps_ = 0;
};

// The view of the document (its first view).
class AcqView {
public:
    virtual ~AcqView() = default;
    // History scroll bars: 0 the main bar, 1 the second (Scan trend part).
    virtual int scrollPosition(int bar) { (void)bar; return 0; }
    virtual void setScrollPosition(int bar, int pos) { (void)bar; (void)pos; }
    virtual void redrawScanCurves() {}
    virtual void drawTrendGraph() {}
    virtual void drawTrendGraphPair() {}
    // The two-graph Trend display is on.
    virtual bool twoGraphTrend() { return false; }
    virtual void drawAnalogLayout() {}
    virtual void updateCalibrationGraph() {}
    virtual void drawDegasStatus() {}
    // A Trend record was stored with the plant's data under Remote operation.
    virtual void hostDataRecorded() {}
};

// The plant side: PLC words and bits, host links.
class AcqPlant {
public:
    virtual ~AcqPlant() = default;
    virtual void setAlarmBit(int sensor, int bit, bool on, int kind) { (void)sensor; (void)bit; (void)on; (void)kind; }
    // Current lot ID, glass ID and step number from the PLC.
    virtual void readLotAndGlassId(int sensor, std::string& lot, std::string& glass, int& step) {
        (void)sensor; (void)lot; (void)glass; (void)step;
    }
    // Plant total pressure the PLC link holds for the sensor.
    virtual float plantTotalPressure(int sensor) { (void)sensor; return 0.0f; }
    virtual void writeMassNumbers(int sensor) { (void)sensor; }
    virtual void writeRecipeUnit(int sensor) { (void)sensor; }
    virtual void writePressureValues(int sensor) { (void)sensor; }
    // Host data link: one sample line of the document's newest record.
    virtual void addHostResultLine(CVarnixMVXDoc& doc) { (void)doc; }
};

// Data-file operations of the document used while a reply is processed.
// The document's split-file operations decide which files a record goes to,
// when they switch and what a failure shows; the processors only sequence
// them and stop the measurement when one fails. The defaults keep records
// in memory only (no split files).
class AcqFiles {
public:
    virtual ~AcqFiles() = default;
    virtual void resetForNewMeasurement(CVarnixMVXDoc& doc);
    // The full list saved (CVarnixMVXDoc::AutoSaveWhenFull): the text of
    // the failure when no folder took it, else empty.
    virtual std::string autoSaveWhenFull(CVarnixMVXDoc& doc);
    // The list saved under its automatic name, without a box: the text of
    // the failure, empty when saved (or nothing to save).
    virtual std::string autoSaveMeasurement(CVarnixMVXDoc& doc);
    // The end of an Analog sweep saved; the text of a failure box to show,
    // or empty (the document reports one failure a run).
    virtual std::string autoSaveAnalogSweep(CVarnixMVXDoc& doc);
    // A fresh record in slot `index` (the document's own allocation).
    virtual bool allocateRecord(CVarnixMVXDoc& doc, int index, int valueCount);

    // What changed since the previous record under plant remote control
    // (each restarts its split elapsed-time counter).
    struct SplitChanges {
        bool lot = false, glass = false, hour = false, day = false;
    };
    // Before a record is made: switches the split files whose lot, day,
    // substrate or hour changed (the document's LotId and GlassId are
    // current afterwards). False: the measurement must stop (its box waits
    // in takeFileError).
    virtual bool applySwitchingRules(CVarnixMVXDoc& doc, SplitChanges& changed) {
        (void)doc; changed = {}; return true;
    }
    // The list is full (or a new file was asked for) while streaming:
    // finishes the split files, starts a new list and opens the files anew.
    // False: the measurement must stop (its box waits in takeFileError).
    virtual bool renewWhenFull(CVarnixMVXDoc& doc) { resetForNewMeasurement(doc); return true; }
    // The same at the end time of a repeating save-mode-3 measurement.
    virtual bool renewForRepeat(CVarnixMVXDoc& doc) { resetForNewMeasurement(doc); return true; }
    // Closes and deletes the files opened for the list (memory failure).
    virtual void discardOpenedFiles(CVarnixMVXDoc& doc) { (void)doc; }
    enum class WriteResult { Ok, DiskFull, OtherError };
    // Appends the record in slot RecordCount to every open split file and
    // its CSV twin.
    virtual WriteResult appendRecord(CVarnixMVXDoc& doc) { (void)doc; return WriteResult::Ok; }
    // Reacts to a failed append (status bit 8, the box kept for after the
    // stop); true when the measurement must stop, false when no file group
    // it guards was open.
    virtual bool reportAppendFailure(CVarnixMVXDoc& doc, WriteResult result) {
        (void)doc; (void)result; return false;
    }
    // The text of the "File error" box a failure above left for after the
    // stop (taken once); empty when none.
    virtual std::string takeFileError(CVarnixMVXDoc& doc) { (void)doc; return {}; }
    // The whole list as CSV text (automatic: no dialog), without a box: the
    // text of the failure, empty when written (or not asked for).
    virtual std::string saveAsText(CVarnixMVXDoc& doc, bool automatic) { (void)doc; (void)automatic; return {}; }
    // The newest record as a row of the continuous CSV file; false when it
    // could not be written.
    virtual bool appendCsvRow(CVarnixMVXDoc& doc) { (void)doc; return true; }
};

// The real data files: the document's split-file, twin and CSV operations.
class DocumentFiles : public AcqFiles {
public:
    bool applySwitchingRules(CVarnixMVXDoc& doc, SplitChanges& changed) override;
    bool renewWhenFull(CVarnixMVXDoc& doc) override;
    bool renewForRepeat(CVarnixMVXDoc& doc) override;
    void discardOpenedFiles(CVarnixMVXDoc& doc) override;
    WriteResult appendRecord(CVarnixMVXDoc& doc) override;
    bool reportAppendFailure(CVarnixMVXDoc& doc, WriteResult result) override;
    std::string takeFileError(CVarnixMVXDoc& doc) override;
    std::string saveAsText(CVarnixMVXDoc& doc, bool automatic) override;
    bool appendCsvRow(CVarnixMVXDoc& doc) override;
};

// The steps of other subsystems that run inside a reply in a fixed order.
// Empty until those subsystems install theirs.
class AcqSteps {
public:
    virtual ~AcqSteps() = default;
    virtual void scanAlarmJudgement() {}        // partial-pressure alarms of a Scan record
    virtual void gasPeakAlarms() {}
    virtual void calcAndAndAlarms() {}
    virtual void checkAnalyserProtection() {}
    virtual void trendAlarmJudgement() {}       // single set, or end of step then Idle/Process
    virtual void trendHostAndPlcValues() {}     // record's host-link and PLC items
    virtual void trendSerialHostValues() {}
    virtual void trendAnalogOutputs() {}
    virtual void checkAutoStartByPressure(float gaugePressure) { (void)gaugePressure; }
    virtual void checkAutoStartBySwitch() {}
    // The automatic start/stop check asked for a stop.
    virtual bool autoStopRequested() { return false; }
};

// Application settings and state the processors read.
class AcqHost {
public:
    virtual ~AcqHost() = default;
    virtual bool plcFlag() { return false; }
    virtual bool ccLinkFlag() { return false; }
    virtual bool autoStartFlag() { return false; }
    virtual bool autoMesFlag() { return false; }
    virtual bool multiAlarmFlag() { return false; }
    virtual bool tavikFlag() { return false; }
    virtual int communicationType() { return 0; }
    virtual bool autoCsvSave() { return false; }
    virtual double tpCoefficient(int sensor) { (void)sensor; return 1.0; }
    virtual bool baselineForScan(int sensor) { (void)sensor; return false; }
    virtual int arCoefficient() { return 0; }
    virtual int backgroundMassNo() { return 0; }
    virtual int analogScanMax() { return 2500; }
    virtual bool isPlcRemoteMeasurement(int sensor) { (void)sensor; return false; }
    virtual bool isTolimarRemoteMeasurement(int sensor) { (void)sensor; return false; }
    virtual bool semEnabled(int sensor) { (void)sensor; return true; }
    // Ver.2 analog board switched on and ready (automatic start by switch).
    virtual bool analogOut2Ready() { return false; }
    virtual void clearRequestBusy(int sensor) { (void)sensor; }
    // A calibration's reference and measured values the sensor accepted
    // ("SensSEM1", "SensSEM2").
    virtual void setSemSensitivity(int sensor, double reference, double measured) {
        (void)sensor; (void)reference; (void)measured;
    }
    // The day ("%4d/%02d/%02d") the sensor's He calibration target was
    // last worked out.
    virtual std::string heCalibrationDay(int sensor) { (void)sensor; return day_; }
    virtual void setHeCalibrationDay(int sensor, const std::string& day) { (void)sensor; day_ = day; }
    virtual std::int64_t now();

private:
    std::string day_;
};

// Everything one document's reply processing talks to. Null members use
// the do-nothing defaults.
struct AcqEnv {
    AcqWindow* window = nullptr;
    AcqView* view = nullptr;
    AcqPlant* plant = nullptr;
    AcqFiles* files = nullptr;
    AcqSteps* steps = nullptr;
    AcqHost* host = nullptr;

    AcqWindow& w() const;
    AcqView& v() const;
    AcqPlant& p() const;
    AcqFiles& f() const;
    AcqSteps& s() const;
    AcqHost& h() const;
};

// Installs the services of a document's processing (kept with the
// document; the pointed-to objects must outlive it or be replaced).
void SetAcqEnv(CVarnixMVXDoc& doc, const AcqEnv& env);
const AcqEnv& GetAcqEnv(CVarnixMVXDoc& doc);

// Elapsed-time counter over the 32-bit millisecond tick.
struct ElapsedCounter {
    std::uint32_t startTick = 0, lastTick = 0;
    std::uint32_t wraps = 0;
    void restart(std::uint32_t tick) { startTick = lastTick = tick; wraps = 0; }
    // Seconds since the restart; the tick may have wrapped.
    double advance(std::uint32_t tick);
};

// Per-document state of the reply processing.
struct AcqState final : doc::DocExtension {
    AcqState() : alive(std::make_shared<bool>(true)) {}
    ~AcqState() override { *alive = false; }
    // False once the document is gone: a nested message loop (a box, a
    // relay command, a stop) may close it under a running processor.
    std::shared_ptr<bool> alive;
    AcqEnv env;
    int lastReplyLength = 0;
    int tpSetpointOn = 0;
    float degasCurrent = 0.0f;
    // Split changes of the record being made.
    AcqFiles::SplitChanges changes;
    int newFileRequest = 0;
    // The measurement was stopped on an error: by this processing (a file
    // it could not write under automatic Remote operation, the analyser
    // protection) or by the sensor window (a sensor fault, an interlock, a
    // lost link). The plant's status word and the Ver.2 error output show
    // it until the filament goes on or the status reads clear again.
    int errorStopFlag = 0;
    int semInterlockState = 0;
    int autoStopFlag = 0;
    ElapsedCounter measurement;
    ElapsedCounter split[4];   // lot, glass, hour, day
    float ratio[2] = {};
    float gaugePressure = 0.0f;
    bool sumFormatShown = false;
    // The continuous CSV file failed in this measurement (its stop and box
    // are under way; a reply already on its way adds no second box).
    bool csvFailed = false;
    // A Repeat of save mode 1 stopped the unit for its Save dialog: the
    // stop's save asks, and the next period starts after the answer (not
    // after a failed save, whose records stay).
    bool repeatAfterSave = false;
    int pendingBackground = 0;   // a background measurement waits for its start
    int trendCycleMs = 0;
    // Analog
    unsigned analogPosition = 0;
    int analogSweeps = 0;
    // Head operations
    int savedSemSetting = 0;
};

AcqState& State(CVarnixMVXDoc& doc);

}  // namespace acq
