// Opening, saving and closing a document.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "app/varnix_app.h"
#include "document/doc_naming.h"
#include "document/varnix_doc.h"
#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/core/stop_signals.h"

using namespace doc;

namespace {

// The folder a Save dialog proposes. The dialog opens where its proposal
// points, so the sensor's data folder is made first, as automatic saving
// makes it; a folder that cannot be made gives way to the program folder
// rather than to wherever the process happens to run.
std::string saveDialogFolder(const std::string& dataFolder) {
    if (dataFolder.empty() || plat::makeDirs(dataFolder)) return dataFolder;
    std::string program = theApp().ProgramFolder;
    if (!program.empty() && program.back() != '/') program += '/';
    return program;
}

constexpr const char* kScanFilter =
    "Scan data (*.kzs)|*.kzs|Trend data (*.kzt)|*.kzt|Analog data (*.kza)|*.kza|All files (*.*)|*.*||";
constexpr const char* kTrendFilter =
    "Trend data (*.kzt)|*.kzt|Scan data (*.kzs)|*.kzs|Analog data (*.kza)|*.kza|All files (*.*)|*.*||";
constexpr const char* kAnalogFilter =
    "Analog data (*.kza)|*.kza|Scan data (*.kzs)|*.kzs|Trend data (*.kzt)|*.kzt|All files (*.*)|*.*||";

std::string printfString(const char* fmt, int a, const std::string& b = {}, const std::string& c = {}) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, fmt, a, b.c_str(), c.c_str());
    return buf;
}

bool isTrendLike(int mode) { return mode == 2 || mode == 6; }

// Analog, Calibration and Degas documents close without the save question;
// a step of theirs under way is ended by its own end at the close.
bool closeAsksSaveQuestion(int mode) { return mode != 3 && mode != 4 && mode != 5; }

}  // namespace

bool CVarnixMVXDoc::OnNewDocument() {
    if (host_->graphOnlyLayout()) return true;
    // The new sensor window follows the main frame's bars.
    host_->followFrameBars(host_->frameBarsShown());
    return true;
}

bool CVarnixMVXDoc::OnOpenDocument(const std::string& path) {
    LoadedFromFileFlag = 1;
    GraphOnlyFlag = 0;
    // The file is read as the parts of the document are taken from it, a
    // window at a time: a large file is never held whole beside its records.
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    struct stat st{};
    if (!fp || fstat(fileno(fp), &st) != 0) {
        const std::string why = std::strerror(errno);
        if (fp) std::fclose(fp);
        ui_->messageBox("Cannot open the file " + path + ".\n" + why, "File reading error",
                        BoxOk | BoxIconExclamation | BoxTaskModal);
        return false;
    }
    plat::ArchiveReader ar = plat::ArchiveReader::streaming(fp, static_cast<std::uint64_t>(st.st_size));
    const bool read = Serialize(ar);
    std::fclose(fp);
    if (!read) {
        ui_->messageBox("Cannot read the file " + path + ".\n" + lastReadError_, "File reading error",
                        BoxOk | BoxIconExclamation | BoxTaskModal);
        return false;
    }
    if (NotDataFileFlag) {
        ui_->messageBox(path + " is not a data file of Ostrel MVX.", "File type error",
                        BoxOk | BoxIconExclamation | BoxTaskModal);
        return false;
    }
    DataFileTitle = FileTitleOf(path);
    SetPathName(path, false);
    if (!DrawEnabledFlag) DrawEnabledFlag = 1;
    return true;
}

bool CVarnixMVXDoc::OnSaveDocument(const std::string& path) {
    std::string why;
    if (writeDocumentFile(path, why)) return true;
    ui_->messageBox("Failed to save the data file " + path + ".\n" + why, "File save error",
                    BoxOk | BoxIconExclamation | BoxTaskModal);
    return false;
}

bool CVarnixMVXDoc::writeDocumentFile(const std::string& path, std::string& why) {
    // A whole-document save always carries every record, even while split
    // files are being written continuously (which would store none).
    WriteAllFlag = 1;
    const std::string temp = path + ".part";
    plat::ArchiveWriter ar;
    bool ok = ar.open(temp);
    if (ok) {
        Serialize(ar);
        ok = ar.close();
        if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    }
    WriteAllFlag = 0;
    if (!ok) {
        why = ar.error().empty() ? std::string(std::strerror(errno)) : ar.error();
        std::remove(temp.c_str());
        return false;
    }
    modified_ = false;
    return true;
}

std::string CVarnixMVXDoc::windowTitleForFile(const std::string& fileTitle) const {
    if (LoadedFromFileFlag) return printfString("Sensor %d %s", SensorNumber, fileTitle);
    return printfString("Sensor %d %s -connecting- %s", SensorNumber, host_->chamberName(SensorNumber), fileTitle);
}

std::string CVarnixMVXDoc::proposedSaveName() const {
    const CMVXData* first = Records.at(0);
    std::string name = saveDialogFolder(DataSaveFolder()) + AutomaticName(first ? first->TimeStamp : 0);
    if (isTrendLike(MeasurementMode) && BackgroundActiveFlag) name += "_BG";
    return name + ModeExtension();
}

CVarnixMVXDoc::SaveOutcome CVarnixMVXDoc::saveThroughDialog(const SaveDialogRequest& request) {
    auto chosen = ui_->getSaveFileName(request);
    if (!chosen) return SaveOutcome::Cancelled;
    lastSaveChoice_ = *chosen;
    DataFileTitle = FileTitleOf(*chosen);
    if (MeasurementMode == 3) AnalogAppendFlag = 1;
    if (!OnSaveDocument(*chosen)) return SaveOutcome::Failed;
    SetPathName(*chosen, true);
    SetTitle(windowTitleForFile(DataFileTitle));
    return SaveOutcome::Saved;
}

CVarnixMVXDoc::SaveOutcome CVarnixMVXDoc::runFileSave() {
    const int mode = MeasurementMode;
    SaveDialogRequest req;
    req.title = printfString("Save  Sensor%d", SensorNumber);
    if (mode == 3) {
        // Analog data is saved as Save As would: every kept sweep, into the
        // file the operator confirms.
        req.defaultExtension = "kza";
        req.filter = kAnalogFilter;
        req.proposedPath = (!PathName().empty() && PathName() != " ")
                               ? PathName()
                               : saveDialogFolder(DataSaveFolder()) + AutomaticName(StartTime) + ".kza";
        return saveThroughDialog(req);
    }
    if (mode == 4 || mode == 5 || RecordCount <= 0 || !(mode == 1 || isTrendLike(mode))) return SaveOutcome::NotSaved;
    req.defaultExtension = mode == 1 ? "kzs" : "kzt";
    req.filter = mode == 1 ? kScanFilter : kTrendFilter;
    req.proposedPath = proposedSaveName();
    return saveThroughDialog(req);
}

bool CVarnixMVXDoc::OnFileSave() { return runFileSave() == SaveOutcome::Saved; }

bool CVarnixMVXDoc::OnFileSaveAs() {
    WriteAllFlag = 1;
    if (PathName().empty() || PathName() == " ") return OnFileSave();
    const int mode = MeasurementMode;
    SaveDialogRequest req;
    req.title = printfString("Save As  Sensor%d", SensorNumber);
    req.proposedPath = PathName();
    if (BackgroundActiveFlag && req.proposedPath.find("_BG.kzt") == std::string::npos) {
        std::size_t at = req.proposedPath.find(".kzt");
        if (at != std::string::npos) req.proposedPath.insert(at, "_BG");
    }
    if (mode == 1) {
        req.defaultExtension = "kzs";
        req.filter = kScanFilter;
    } else if (isTrendLike(mode)) {
        req.defaultExtension = "kzt";
        req.filter = kTrendFilter;
    } else if (mode == 3) {
        req.defaultExtension = "kza";
        req.filter = kAnalogFilter;
    }
    return saveThroughDialog(req) == SaveOutcome::Saved;
}

bool CVarnixMVXDoc::writesSplitFiles() const {
    return host_->plcRemoteMeasurementOf(*this, SensorNumber) || host_->tolimarRemoteMeasurementOf(*this, SensorNumber) ||
           DataSaveSetting() == 3;
}

bool CVarnixMVXDoc::beginStop() {
    if (!MeasuringFlag.load()) return false;
    link_->clearLinkMeasuringFlag();
    return true;
}

void CVarnixMVXDoc::finishStop(bool stopping) {
    if (stopping) {
        hooks_->killPollTimer(MeasurementMode);
        link_->sendCommand("SP", "Measurement stop");
        EndTime = plat::clock().now();
        // Sent once: the close does not send it again, whatever the unit
        // answered.
        stopSent_ = true;
    }
    const bool trendRecipe = RecipeMode() == 2;
    if (trendRecipe && HeCalibrationActive && HeCalibrationState == 1) {
        hooks_->endHeCalibrationForced();
        HeCalibrationState = 2;
    }
    if (trendRecipe && host_->hostComEnabled()) hooks_->clearHostSensor();
    hooks_->zeroAnalogOutputs(trendRecipe);
}

plat::seq::Task<bool> CVarnixMVXDoc::stopForConfirmedSave(plat::seq::Context* c) {
    const bool stopping = beginStop();
    // Set at once: a second stop (the exit's, side by side) must not begin
    // while this one settles.
    stopPending_ = stopping;
    if (stopping) co_await closeWait(c, kStopSettleMs);
    stopPending_ = false;
    finishStop(stopping);
    co_return stopping;
}

bool CVarnixMVXDoc::stopsBeforeCloseQuestion() const {
    // A unit stopped already (a Yes to its question) is not stopped again.
    return !stoppedBeforeCloseQuestion_ && !stopSent_ && !stopPending_ && closeAsksSaveQuestion(MeasurementMode) &&
           MeasuringFlag.load() && !CommandsSuspendedFlag.load();
}

bool CVarnixMVXDoc::BeginStopBeforeCloseQuestion() {
    if (!stopsBeforeCloseQuestion()) return false;
    stopPending_ = beginStop();
    return stopPending_;
}

void CVarnixMVXDoc::FinishStopBeforeCloseQuestion() {
    if (!stopPending_) return;
    stopPending_ = false;
    finishStop(true);
    stoppedBeforeCloseQuestion_ = true;
}

plat::seq::Task<bool> CVarnixMVXDoc::SaveModifiedSteps(plat::seq::Context* c) {
    if (!closeAsksSaveQuestion(MeasurementMode)) co_return true;
    if (!modified_) co_return true;
    // A termination request is an Exit nobody answers: the unit does not
    // go on measuring while the question waits.
    if (plat::TerminationRequested() && stopsBeforeCloseQuestion())
        stoppedBeforeCloseQuestion_ = co_await stopForConfirmedSave(c);
    int answer = ui_->messageBox(printfString("Save the measurement data?  Sensor%d", SensorNumber),
                                 "Confirmation", BoxYesNoCancel | BoxIconQuestion | BoxTaskModal);
    // Nothing refuses a close a termination asked for: the data are kept.
    const bool terminating = plat::TerminationRequested();
    if (answer == ResultCancel && terminating) answer = ResultYes;
    if (answer == ResultCancel) co_return false;
    if (answer == ResultNo) co_return true;
    const bool stopped = stoppedBeforeCloseQuestion_ || co_await stopForConfirmedSave(c);
    // A cancelled Save dialog still closes; a save that failed keeps the
    // document open.
    lastSaveChoice_.clear();
    if (runFileSave() != SaveOutcome::Failed) co_return true;
    if (plat::TerminationRequested()) {
        // Ending anyway: once more under the same name in the current
        // folder, as a full list is kept, and the close goes on.
        const std::string name = FileTitleOf(lastSaveChoice_) + ModeExtension();
        if (!lastSaveChoice_.empty() && OnSaveDocument(name)) SetPathName(name, true);
        co_return true;
    }
    if (stopped) {
        // The sensor was stopped above: the document says so from now on, so
        // that the next close neither stops it again nor moves its end
        // time, and its split files are finished as at any measurement end.
        MeasuringFlag = 0;
        stopSent_ = false;  // a later run is stopped by its own close
        if (writesSplitFiles()) hooks_->finishSplitFiles();
    }
    co_return false;
}

// One wait of the close: slept through when the close runs straight
// through (no sequence), otherwise awaited so that the other windows go on.
plat::seq::Task<> CVarnixMVXDoc::closeWait(plat::seq::Context* c, unsigned ms) {
    if (!c) {
        plat::clock().sleepMs(ms);
        co_return;
    }
    co_await c->after(ms);
}

plat::seq::Task<> CVarnixMVXDoc::closeDegas(plat::seq::Context* c) {
    hooks_->showWindowMessage("Degassing is being stopped.");
    hooks_->stopDegasTimer();
    link_->clearLinkMeasuringFlag();
    if (MeasuringFlag.load() && !CommandsSuspendedFlag.load()) {
        if (DegasFilamentOnFlag) {
            if (link_->querySensor("DG000", 20) == 20) {
                hooks_->setCommStatusBit(false);
            } else {
                hooks_->setCommStatusBit(true);
                char text[256];
                std::snprintf(text, sizeof text, "Sensor%d\nThe communication error occurred by %s", SensorNumber,
                              "Degas power off");
                ui_->messageBox(text, "Communication error", BoxOk | BoxIconStop | BoxTaskModal);
                if (host_->commLogEnabled()) link_->appendCommLog(std::string("<CommError> ") + text + "\n\n");
            }
            co_await closeWait(c, 750);
            link_->setFilament(false);
            co_await closeWait(c, 2000);
        }
        link_->sendCommand("DM0", "Degas mode off");
        co_await closeWait(c, 3000);
    }
    MeasuringFlag = 0;
    DegasModeFlag = 0;
    DegasRunningFlag = 0;
    hooks_->closeWindowMessage();
}

plat::seq::Task<> CVarnixMVXDoc::closeMeasurement(plat::seq::Context* c) {
    // A stop sent already (before the close's question, or for every unit
    // at once) is not sent again. The close waits all the same: the plant's
    // words put to rest as it began reach the plant before the unit is let
    // go.
    if (!stopSent_)
        link_->clearLinkMeasuringFlag();
    co_await closeWait(c, kStopSettleMs);
    if (!stopSent_)
        hooks_->killPollTimer(MeasurementMode);
    if (writesSplitFiles()) hooks_->finishSplitFiles();
    if (!stopSent_) {
        link_->sendCommand("SP", "Measurement stop");
        stopSent_ = true;
    }
}

void CVarnixMVXDoc::switchOffAndRelease() {
    if (!CommandsSuspendedFlag.load()) {
        bool ok = true;
        if (RfOnFlag.load()) ok = link_->setRfPower(false);
        if (ok && SemOnFlag.load()) ok = link_->setSemHighVoltage(false);
        if (ok && FilamentOnFlag.load()) ok = link_->setFilament(false);
        link_->sendImAiTable();
    }
    link_->disconnectSensor();
}

void CVarnixMVXDoc::OnCloseDocument() {
    plat::seq::Runner straight;
    // Without a context nothing awaits: the close runs to its end here.
    straight.start(CloseDocumentSteps(nullptr));
}

plat::seq::Task<> CVarnixMVXDoc::CloseDocumentSteps(plat::seq::Context* c) {
    if (LoadedFromFileFlag) co_return;  // a file document only closes its window
    hooks_->clearPlantOutputs();
    hooks_->clearPressureAlarms();
    ui_->setWaitCursor(true);
    if (DegasRunningFlag) co_await closeDegas(c);
    if (MeasuringFlag.load() && !CommandsSuspendedFlag.load()) co_await closeMeasurement(c);
    if (RecipeMode() == 2 && HeCalibrationActive && HeCalibrationState == 1) {
        hooks_->endHeCalibrationForced();
        HeCalibrationState = 2;
    }
    if (host_->hostComEnabled()) hooks_->clearHostSensor();
    hooks_->zeroAnalogOutputs(true);
    // The window's status check (timer 10) has stopped already: the window
    // kills its timers before it closes its document.
    switchOffAndRelease();
    hooks_->copyConditionsToApp();
    ui_->setWaitCursor(false);
}
