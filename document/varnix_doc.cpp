/*
 * Builds and tears down a sensor document, connects it to its services and observers, and answers
 * which commands its current state allows. A service pointer is never left null: without a service
 * of its own the document takes the program-wide default, and failing that a do-nothing object, so
 * callers need no null checks. The constructor reads its host at once, so that host must be
 * resolved before the body runs. Sensor type values are reached by number, and the command rules
 * use two of them to test for hardware.
 */
#include "document/varnix_doc.h"

#include "document/doc_link_adapter.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <type_traits>

using namespace doc;

namespace {

// With no dialogs available, a Yes/No/Cancel question is answered Cancel and the save dialog
// yields no name, so nothing is confirmed or written on the user's behalf. The mask keeps the low
// four bits of the flags, which select the button set.
class NullUi final : public DocUi {
public:
    int messageBox(const std::string&, const std::string&, unsigned flags) override {
        return (flags & 0xF) == BoxYesNoCancel ? ResultCancel : ResultOk;
    }
    std::optional<std::string> getSaveFileName(const SaveDialogRequest&) override { return std::nullopt; }
    void showMainMessage(const std::string&) override {}
    void closeMainMessage() override {}
    void setWaitCursor(bool) override {}
};

// Commands report failure instead of pretending to succeed, so a document without a link never
// believes that a filament, RF or SEM switch took effect.
class NullSensorCommands final : public DocSensorCommands {
public:
    bool sendCommand(const std::string&, const std::string&) override { return false; }
    int querySensor(const std::string&, int) override { return 0; }
    bool setFilament(bool) override { return false; }
    bool setRfPower(bool) override { return false; }
    bool setSemHighVoltage(bool) override { return false; }
    bool sendImAiTable() override { return false; }
    void disconnectSensor() override {}
    void clearLinkMeasuringFlag() override {}
    void appendCommLog(const std::string&) override {}
};

class NullCloseHooks final : public DocCloseHooks {};


}  // namespace

namespace doc {
// Function-local statics are built on first use, so these are ready even if another static object
// asks for them during start-up. The same instances serve all documents.
DocUi& nullUi() { static NullUi u; return u; }
DocSensorCommands& nullSensorCommands() { static NullSensorCommands s; return s; }
DocCloseHooks& nullCloseHooks() { static NullCloseHooks h; return h; }
DocHost& nullHost() { static NullDocHost h; return h; }

namespace {
// Not owned: whoever installs these must keep them alive as long as a document uses them.
std::atomic<DocUi*> g_defaultUi{nullptr};
std::atomic<DocHost*> g_defaultHost{nullptr};
}  // namespace

// Affects documents made afterwards and later null resets; existing documents keep the pointers
// they already took.
void SetDefaultDocServices(DocUi* ui, DocHost* host) {
    g_defaultUi = ui;
    g_defaultHost = host;
}
DocUi& defaultUi() {
    // Loaded once into a local, so the null test and the dereference see the same pointer even if
    // another thread installs a new one.
    DocUi* ui = g_defaultUi.load();
    return ui ? *ui : nullUi();
}
DocHost& defaultHost() {
    DocHost* host = g_defaultHost.load();
    return host ? *host : nullHost();
}
}  // namespace doc

CVarnixMVXDoc::CVarnixMVXDoc()
    : ui_(&defaultUi()),
      link_(&nullSensorCommands()),
      hooks_(&nullCloseHooks()),
      host_(&defaultHost()),
      linkAdapter_(std::make_unique<SensorLinkAdapter>(*this)) {
    CurrentValues[401] = 1e-14f;
    // Full size from the start, so a sample index below kAnalogSweepSize is valid before the first
    // sweep arrives.
    CurrentSweep.assign(kAnalogSweepSize, 0.0f);
    MeasuringSweep.assign(kAnalogSweepSize, 0.0f);
    // Trace table: ids 1..300 for the masses, 3 for entry 301, then 302..409.
    for (int i = 1; i < kTraceEntries; ++i) TraceTable[i].TraceId = i;
    TraceTable[301].TraceId = 3;
    TrendGraphSettings[0] = 2;
    TrendGraphSettings[25] = -1;
    // Both flags are taken from the host only here; giving the document another host through
    // SetServices does not refresh them.
    GraphOnlyFlag = host_->graphOnlyLayout() ? 1 : 0;
    CommunicationFlag = host_->communicationType() == 1 ? 1 : 0;
}

CVarnixMVXDoc::~CVarnixMVXDoc() {
    // A document opened from a file may carry the number of a connected sensor, so it must not
    // copy its conditions to the application or clear that sensor's document pointer.
    if (!LoadedFromFileFlag && SensorNumber >= 1 && SensorNumber <= kMaxSensorNumber) {
        hooks_->copyConditionsToApp();
        // Waits for a command thread that still uses this document: the
        // pointer is cleared under the sensor's lock.
        host_->clearDocumentPointer(SensorNumber);
    }
    Records.clear();
    BackgroundRecords.clear();
    LotList.clear();
    DateList.clear();
    AnalogBlocks.clear();
}

CVarnixMVXDoc* CVarnixMVXDoc::CreateObject() { return new (std::nothrow) CVarnixMVXDoc(); }

void CVarnixMVXDoc::SetServices(DocUi* ui, DocSensorCommands* link, DocCloseHooks* hooks, DocHost* host) {
    ui_ = ui ? ui : &defaultUi();
    link_ = link ? link : &nullSensorCommands();
    hooks_ = hooks ? hooks : &nullCloseHooks();
    host_ = host ? host : &defaultHost();
}

void CVarnixMVXDoc::SetSensorServices(DocSensorCommands* link, DocCloseHooks* hooks) {
    link_ = link ? link : &nullSensorCommands();
    hooks_ = hooks ? hooks : &nullCloseHooks();
}

void CVarnixMVXDoc::AddObserver(DocObserver* o) {
    // Null and duplicates are ignored, so an observer is notified once per event however often it
    // was added.
    if (o && std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}

void CVarnixMVXDoc::RemoveObserver(DocObserver* o) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

void CVarnixMVXDoc::UpdateAllViews() {
    // The loop runs directly over the list, so an observer must not add or remove observers from
    // within its callback.
    for (auto* o : observers_) o->updateAllViews();
}

void CVarnixMVXDoc::SetPathName(const std::string& path, bool addToRecent) {
    pathName_ = path;
    if (addToRecent && !path.empty()) host_->addRecentFile(path);
}

void CVarnixMVXDoc::SetTitle(const std::string& title) {
    title_ = title;
    for (auto* o : observers_) o->titleChanged(title_);
}

// Recipe() exposes the record as raw bytes addressed by the rcp offsets, which holds only while
// the record has exactly this size and can be copied bytewise.
static_assert(sizeof(recipes::RecipeRecord) == rcp::RecordSize);
static_assert(std::is_trivially_copyable_v<recipes::RecipeRecord>);

std::int32_t CVarnixMVXDoc::SensorTypeValue(int k) const {
    const SensorTypeEntry& e = SensorTypeCopy;
    switch (k) {
    case 1: return e.commandMode;
    case 2: return e.minMass;
    case 3: return e.maxMass;
    case 4: return e.typeParam4;
    case 5: return e.semPresent;
    case 6: return e.semSettingLow;
    case 7: return e.semVoltLow;
    case 8: return e.semSettingHigh;
    case 9: return e.semVoltHigh;
    case 10: return e.collectorSelectable;
    case 11: return e.filamentCount;
    case 12: return e.typeParam12;
    case 13: return e.totalPressureInput;
    case 14: return e.ionVoltageMin;
    case 15: return e.ionVoltageMax;
    case 16: return e.typeParam16;
    case 17: return e.degasAvailable;
    case 18: return e.defaultRecipe;
    default: return 0;
    }
}

void CVarnixMVXDoc::SetSensorTypeValue(int k, std::int32_t v) {
    SensorTypeEntry& e = SensorTypeCopy;
    // Cases using s16 keep the low 16 bits: 70000 for value 2 is stored as 4464 (70000 - 65536).
    // The other cases assign v itself.
    const auto s16 = static_cast<std::int16_t>(v);
    switch (k) {
    case 1: e.commandMode = s16; break;
    case 2: e.minMass = s16; break;
    case 3: e.maxMass = s16; break;
    case 4: e.typeParam4 = v; break;
    case 5: e.semPresent = v; break;
    case 6: e.semSettingLow = s16; break;
    case 7: e.semVoltLow = s16; break;
    case 8: e.semSettingHigh = s16; break;
    case 9: e.semVoltHigh = s16; break;
    case 10: e.collectorSelectable = v; break;
    case 11: e.filamentCount = s16; break;
    case 12: e.typeParam12 = s16; break;
    case 13: e.totalPressureInput = v; break;
    case 14: e.ionVoltageMin = s16; break;
    case 15: e.ionVoltageMax = s16; break;
    case 16: e.typeParam16 = v; break;
    case 17: e.degasAvailable = v; break;
    case 18: e.defaultRecipe = v; break;
    default: break;
    }
}

bool CVarnixMVXDoc::AllocateRecord(int index, int valueCount) {
    return Records.allocate(index, valueCount) != nullptr;  // a fresh record is clear
}

namespace {
enum Command : int {
    IdFileSave = 57603, IdFileSaveAs = 57604, IdSaveAsText = 32839, IdControlPanel = 32772,
    IdRecipe = 32773, IdShowRecipe = 32812, IdSaveCalibration = 32830, IdOpenCalibration = 32831,
    IdSendCalibration = 32832, IdInputComment = 32842, IdTpInterlock = 32844, IdTpSetpoint = 32845,
    IdSemInterlock = 32872, IdHostLinkSetting = 32878, IdTpCoefficient = 32881, IdAnalyzerProtect = 32883,
};
}  // namespace

bool CVarnixMVXDoc::IsCommandEnabled(int id, bool current) const {
    const int mode = MeasurementMode;
    const bool measuring = MeasuringFlag.load() != 0;
    const bool live = LoadedFromFileFlag == 0;
    const bool lockOff = !host_->settingsLocked();
    const bool tpGauge = SensorTypeValue(13) != 0;
    const bool semInterlock = SensorTypeValue(5) != 0;
    const bool recordMode = mode == 1 || mode == 2 || mode == 6;
    switch (id) {
    case IdFileSave:
        // Save is refused while the records hold background-subtracted values, though Save As
        // stays available: with 10 modified records, idle and subtraction active, only Save is
        // disabled.
        if (recordMode) return !measuring && modified_ && RecordCount > 0 && !BackgroundActiveFlag;
        if (mode == 3) return !measuring && modified_;
        if (mode == 4 || mode == 5) return false;
        return current;
    case IdFileSaveAs:
    case IdSaveAsText:
        if (recordMode) return !measuring && RecordCount > 0;
        // Mode 3 does not go by RecordCount; a nonzero start time is what shows there is a run to
        // save.
        if (mode == 3) return !measuring && StartTime != 0;
        if (mode == 4 || mode == 5) return false;
        return current;
    case IdControlPanel: return true;
    case IdSaveCalibration: return mode == 3 && CalibrationPointCount > 0;
    case IdOpenCalibration: return mode == 3 && live;
    // Sending needs at least three calibration points, whereas one is enough to save them.
    case IdSendCalibration: return mode == 3 && live && CalibrationPointCount >= 3;
    case IdInputComment: return lockOff && (mode == 1 || mode == 2 || mode == 3 || mode == 6);
    case IdTpInterlock:
        // Depends on the filament, not on the measuring flag. It is also refused for sensor kind 1
        // when automatic measurement and remote mode are both on.
        return live && !FilamentOnFlag.load() && tpGauge &&
               !(host_->autoMesFlag() && RemoteModeFlag == 1 && SensorKind == 1);
    // WindowRunFlag is tested besides the measuring flag, so the setting stays locked while either
    // one reports a run.
    case IdTpSetpoint: return live && !measuring && tpGauge && !WindowRunFlag;
    case IdSemInterlock: return live && !measuring && semInterlock && tpGauge && !WindowRunFlag;
    case IdHostLinkSetting: return live && !measuring;
    case IdRecipe:
    // Locked as soon as a start is requested, before the measurement is under way, so the recipe
    // cannot change in between.
    case IdShowRecipe: return lockOff && !StartRequestFlag;
    case IdTpCoefficient: return live && !measuring && tpGauge;
    // Available for a file in any mode; a live sensor must be idle and in mode 1 or 2.
    case IdAnalyzerProtect: return !live || (!measuring && (mode == 1 || mode == 2));
    default: return current;
    }
}
