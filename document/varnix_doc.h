#pragma once
// The document of one sensor: a connected sensor's measurement or a data file
// opened for viewing. Holds the sensor's identity and type, the applied
// recipe, the measurement conditions, the records and the view's saved
// settings, and reads and writes the data files (".kzs", ".kzt", ".kza").
//
// Plain C++: views, dialogs, the sensor link and the application are reached
// through the interfaces of doc_services.h.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "document/background_copy.h"
#include "document/data_file_format.h"
#include "document/doc_services.h"
#include "document/end_of_step.h"
#include "document/split_services.h"
#include "document/mvx_data.h"
#include "app/sensor_tables.h"
#include "platform/core/archive.h"
#include "platform/ui/sequence.h"
#include "recipes/recipe_record.h"

namespace doc {

class SensorLinkAdapter;
class RecordEncoder;

struct AnalogInputSettings {
    std::int32_t DataType = 0;         // 0 pressure, 1 temperature, 2 linear
    std::int32_t ConversionValue = 0;  // "Ana%dPRange"
    std::int32_t MaxTemperature = 0;
    std::int32_t MinTemperature = 0;
    float Gain = 0.0f;                 // linear: reading x gain + offset
    float Offset = 0.0f;
};

// Automatic measurement start and end pressures (header fields 47..60).
enum AutoPressureIndex : int {
    AutoStart = 0, AutoEnd, PgStart, PgEnd, Vk4Start, Vk4End,
    Dpga1DStart, Dpga1DEnd, Dpga10DStart, Dpga10DEnd, Dpga100DStart, Dpga100DEnd,
    Dpga1000DStart, Dpga1000DEnd, AutoPressureCount
};

struct CalibrationEntry {
    std::int32_t PointFlag = 0;
    std::int32_t PointDac = -1;
    std::int32_t DacValue = 0;
};

struct ImAiRow {
    std::int32_t Mass = 0;
    float FcWarning = 0.0f;
    float SemWarning = 0.0f;
    float OffIntegral = 0.0f;
    float MeasurementIntegral = 0.0f;
};

struct TraceEntry {
    std::int32_t Selected = 0;
    std::int32_t TraceId = 0;
};

// Y-axis ranges (decade exponents) and log flags: index 0..3 the range sets
// C0..C3, 4 the P set, 8 the M set.
struct YAxisRanges {
    std::int32_t Top1[12] = {};
    std::int32_t Top2[12] = {};
    std::int32_t Bottom1[12] = {};
    std::int32_t Bottom2[12] = {};
    std::int32_t Log[4] = {};
};

struct LotDateEntry {
    char Text[32] = {};
    std::int32_t FirstRecord = 0;
    std::int32_t LastRecord = 0;
};

// One Analog sweep of 8,192 samples.
struct AnalogSweep {
    float Value[kAnalogSweepSize];
};

// State that other subsystems attach to a document (alarm tables, CSV twins,
// split-file bookkeeping) without the document knowing their types.
class DocExtension {
public:
    virtual ~DocExtension() = default;
};

}  // namespace doc

namespace doc { enum class SplitAppend; }

class CVarnixMVXDoc {
public:
    CVarnixMVXDoc();
    ~CVarnixMVXDoc();
    CVarnixMVXDoc(const CVarnixMVXDoc&) = delete;
    CVarnixMVXDoc& operator=(const CVarnixMVXDoc&) = delete;

    // Dynamic creation for the document template: null when the memory
    // cannot be had.
    static CVarnixMVXDoc* CreateObject();

    // ---- services ---------------------------------------------------------
    void SetServices(doc::DocUi* ui, doc::DocSensorCommands* link, doc::DocCloseHooks* hooks, doc::DocHost* host);
    // A live document's sensor commands and close steps; the dialogs and the
    // host it was given stay (null restores the defaults of these two).
    void SetSensorServices(doc::DocSensorCommands* link, doc::DocCloseHooks* hooks);
    doc::DocUi& Ui() const { return *ui_; }
    doc::DocHost& Host() const { return *host_; }
    void AddObserver(doc::DocObserver* o);
    void RemoveObserver(doc::DocObserver* o);
    void UpdateAllViews();
    // What the sensor link reaches of this document; owned by it, so it
    // never outlives it.
    doc::SensorLinkAdapter& LinkAdapter() { return *linkAdapter_; }

    // ---- records ----------------------------------------------------------
    // Fresh record in slot `index` with `valueCount` values, texts empty,
    // numbers zero. Does not change RecordCount. False when the index is
    // beyond the table, the count negative or memory exhausted.
    bool AllocateRecord(int index, int valueCount);
    CMVXData* Record(int index) const { return Records.at(index); }

    // ---- data files (header and bodies) -----------------------------------
    // Whole document to an archive: header, then the body of the mode.
    void Serialize(plat::ArchiveWriter& ar);
    // Whole document from an archive. False when the file was refused or
    // could not be read; LastReadError() then says why (empty for a
    // signature that is not ours: NotDataFileFlag stays 1).
    bool Serialize(plat::ArchiveReader& ar);
    void StoreFileHeader(plat::ArchiveWriter& ar);
    bool LoadFileHeader(plat::ArchiveReader& ar, int firstTry);
    bool SerializeScanBody(plat::ArchiveWriter& ar, int firstTry);
    bool SerializeScanBody(plat::ArchiveReader& ar, int firstTry);
    bool SerializeTrendBody(plat::ArchiveWriter& ar, int firstTry);
    bool SerializeTrendBody(plat::ArchiveReader& ar, int firstTry);
    void SerializeAnalogBody(plat::ArchiveWriter& ar);
    bool SerializeAnalogBody(plat::ArchiveReader& ar);
    void StoreScanBody(plat::ArchiveWriter& ar);
    void StoreTrendBody(plat::ArchiveWriter& ar);
    void StoreScanRecords(plat::ArchiveWriter* ar);
    void StoreTrendRecords(int elapsedKind, plat::ArchiveWriter* ar);
    void StoreTrailer(plat::ArchiveWriter& ar);
    void LoadTrailer(plat::ArchiveReader& ar);
    // True when the record writers write one record at a time (split files).
    bool IsWrittenContinuously(int bodyMode) const;
    const std::string& LastReadError() const { return lastReadError_; }

    // ---- lifecycle and saving ----------------------------------------------
    bool OnNewDocument();
    bool OnOpenDocument(const std::string& path);
    // The close of a live document run straight through: its waits sleep.
    void OnCloseDocument();
    // The same close as a sequence: with a context its waits are awaited on
    // the window thread's event loop, so other windows go on meanwhile.
    plat::seq::Task<> CloseDocumentSteps(plat::seq::Context* c);
    // The close's save question: true when the document may close. Yes
    // while the unit measures stops it before the Save dialog; the stop's
    // settling wait is awaited with a context (the other windows go on
    // meanwhile) and slept through without one. A termination request
    // stops a measuring unit whose close asks the question before it is
    // asked (once; the close's own stop steps do not repeat it); a degas or
    // a Calibration run is left to its own end at the close.
    plat::seq::Task<bool> SaveModifiedSteps(plat::seq::Context* c);
    // The same stop for many documents side by side: Begin clears the
    // link's measuring flag and says whether this document stops; after
    // one shared settling wait of kStopSettleMs, Finish ends its polling
    // and sends "SP".
    bool BeginStopBeforeCloseQuestion();
    void FinishStopBeforeCloseQuestion();
    static constexpr unsigned kStopSettleMs = 750;
    bool OnFileSave();
    bool OnFileSaveAs();
    bool SaveByCommand() { return OnFileSave(); }
    // The same, false only when a file was chosen and could not be written
    // (its box shown): the records are not saved; cancelled counts as done.
    bool SaveByCommandUnlessFailed() { return runFileSave() != SaveOutcome::Failed; }
    // Writes the whole document to `path`. The file appears only when every
    // byte was written (temporary file, then renamed); on failure the user
    // is told and an existing file of that name is left as it was.
    bool OnSaveDocument(const std::string& path);

    // ---- automatic naming and saving ---------------------------------------
    void ResetForNewMeasurement();
    void AutoSaveMeasurement();
    // The same save of a Scan, Trend or He leak list without a box, for a
    // caller that must stop the measurement before anyone is told: the
    // text of the failure, empty when saved or when there was nothing to
    // save.
    std::string AutoSaveRecordsQuietly();
    // The automatic save at the end of an Analog sweep: the first sweep of a
    // run makes the file, later ones are appended (or make it whole when it
    // is missing). Shows nothing: returns the text of the run's one "File
    // save error" box when this save failed and none was reported yet in
    // the run, else empty.
    std::string AutoSaveAnalogSweep();
    // The full list saved under its automatic name in the data folder, else
    // in the current folder (the path names that file either way). Shows
    // nothing: the text of both failures when neither took it, else empty.
    std::string AutoSaveWhenFull();
    // "S%d_%y%m%d_%H%M%S" of a time, without folder or extension.
    std::string AutomaticName(std::int64_t time) const;
    // ".kzs", ".kzt", ".kza" by mode; empty for modes without files.
    std::string ModeExtension() const;
    std::string InspectionTexts() const;
    // The sensor's data save folder, ending with '/'.
    std::string DataSaveFolder() const;
    // DataSaveFolder, created with its parents when missing.
    std::string PreparedDataSaveFolder() const;

    // ---- split data files (split_files.cpp) ---------------------------------
    // Plant link and settings of the split files, twins and CSV exports
    // (null: the default services).
    void SetSplitServices(doc::SplitServices* services);
    doc::SplitServices& SplitSvc();
    // which: 0 the run file; 1 the date file; 2 the lot file; 3 date, then lot.
    // 1 when every file asked for was created and started, else 0.
    int OpenScanLotDateFiles(int which);
    int OpenTrendLotDateFiles(int which);
    int OpenScanSubstrateFile();
    int OpenTrendSubstrateFile();
    int OpenScanHourFile();
    int OpenTrendHourFile();
    // which: 0 run, lot and date; 1 date; 2 lot; 3 lot and date.
    void CloseLotDateFiles(int which);
    void CloseSubstrateFile();
    void CloseHourFile();
    // Events of a measurement (sensor window, reply processors, close). The
    // boolean ones return false when the measurement must stop (or not
    // start); the box of the failure is left for the caller to show once it
    // has stopped the measurement (TakeSplitFileError).
    bool SplitFilesInUse() const;
    bool StartSplitFiles();
    void FinishSplitFiles();
    bool SwitchLotFile();
    bool SwitchDateFile();
    bool SwitchSubstrateFile();
    bool SwitchHourFile();
    bool RenewSplitFilesWhenFull();
    bool RenewSplitFilesForRepeat();
    // Before a data reply's record is made; false: stop the measurement.
    bool ApplySplitSwitchingRules();
    // Record `RecordCount` to the open split files and twins, each flushed.
    doc::SplitAppend AppendSplitRecord();
    // The failure reaction of the reply processors to a failed append: bit 8
    // on and the box's text kept, while the lot/date group is open. True when
    // it was reported (the measurement must stop).
    bool ReportSplitAppendFailure(doc::SplitAppend result);
    // The text of the "File error" box a split-file failure left to show
    // after the stop, cleared as it is taken; empty when there is none.
    std::string TakeSplitFileError();

    // ---- CSV text files (csv_export.cpp, csv_twins.cpp) ---------------------
    void OnSaveAsText();
    void SaveScanAsText();
    void SaveTrendAsText();
    void SaveAnalogAsText();
    // The Scan or Trend Save As Text of the measurement mode without a box:
    // the text of the failure, empty when written (or nothing to write, or
    // the dialog cancelled).
    std::string SaveRecordsAsTextQuietly();
    // The newest record's row of the continuous CSV file. False when the
    // file cannot be opened or the row cannot be written (the file keeps
    // its whole rows); nothing is shown.
    bool AppendScanCsvRow();
    bool AppendTrendCsvRow();
    bool OpenScanCsvTwin(int kind);
    bool OpenTrendCsvTwin(int kind);
    bool AppendScanCsvTwinRow(int kind);
    bool AppendTrendCsvTwinRow(int kind);
    void CloseScanCsvTwin(int kind);
    void CloseTrendCsvTwin(int kind);
    int AutoCsvExport = 0;
    std::string ScanCsvPath, TrendCsvPath;

    // ---- integrals, calibration history, day statistics (history_files.cpp)
    void ShowIntegralResult(const int span[2]);
    bool SaveIntegralResult(const float results[23], const int span[2]);
    void RecordSemCorrection(int kind);
    bool WriteSemAdjustFile();
    bool WriteAdjustLog();
    bool WriteAdjustBySemGainLog();
    void WriteEndOfStepDayFile();
    // The end-of-step logs in "EndOfStepLog/": one row per step appended to
    // the day's log (`stepValue` per set MAX, MIN, AVE and row), one row per
    // new day appended to the year's log, the 30-day history rewritten whole
    // or deleted. A log that cannot be written is skipped.
    void WriteEndOfStepStepLog(std::int64_t when, const float stepValue[3][doc::kEndOfStepRows]);
    void WriteEndOfStepYearLog(std::int64_t when);
    void WriteEndOfStepHistoryFile();
    void DeleteEndOfStepHistoryFile();

    // ---- command enabling ---------------------------------------------------
    // Whether a document command is enabled; `current` is returned where the
    // rules leave the state as it is.
    bool IsCommandEnabled(int commandId, bool current) const;

    // ---- framework-like document state --------------------------------------
    const std::string& PathName() const { return pathName_; }
    void SetPathName(const std::string& path, bool addToRecent);
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title);
    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool on = true) { modified_ = on; }

    // Attached state of other subsystems, created on first use.
    template <class T> T& Extension() {
        auto& slot = extensions_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_unique<T>();
        return static_cast<T&>(*slot);
    }

    // Recipe bytes by offset.
    doc::ByteImage Recipe() {
        return doc::ByteImage(reinterpret_cast<std::uint8_t*>(&AppliedRecipe), sizeof AppliedRecipe);
    }
    doc::ByteImage Recipe() const {
        return doc::ByteImage(reinterpret_cast<std::uint8_t*>(const_cast<recipes::RecipeRecord*>(&AppliedRecipe)),
                              sizeof AppliedRecipe);
    }
    int RecipeMode() const { return Recipe().u8(doc::rcp::Mode); }
    int DataSaveSetting() const { return Recipe().u8(doc::rcp::DataSave); }
    // Value k (1..18) of the sensor-type entry; 16-bit values keep their low
    // 16 bits when set.
    std::int32_t SensorTypeValue(int k) const;
    void SetSensorTypeValue(int k, std::int32_t v);

    // ===== 1. File identity ====================================================
    int DataFileVersion = doc::kNewDocumentVersion;
    int FileVariantFlag = 0;
    int ExtendedUnitFlag = 0;
    int NotDataFileFlag = 1;
    int LoadedFromFileFlag = 0;
    std::string DataFileTitle;
    int CombinedFlag = 0;

    // ===== 2. Sensor and recipe ================================================
    int SensorNumber = 0;
    int SensorTypeNumber = 0;
    int RecipeNumber = 0;
    int MeasurementMode = 0;
    recipes::RecipeRecord AppliedRecipe{};
    SensorTypeEntry SensorTypeCopy{};
    int SensorKind = 0;
    std::string RecipeName, Comment, ChamberName, EquipmentName;

    // ===== 3. Measurement conditions ===========================================
    int CollectorSelect = 0;        // 0 SEM, nonzero Faraday cup
    int FilamentSelect = 0;         // 0 filament 1, 1 filament 2
    int AmplificationSelect = 0;
    int SemVoltageSetting = 0;
    int EmissionCurrentSelect = 0;  // 0..2
    int FilamentButtonOption[3] = {};  // filament, RF, SEM switch settings
    int SemInterlockActive = 0;
    float SemInterlockPressure = 0.0f;
    float SensitivityPressureSem = 0.0f, SensitivityCurrentSem = 0.0f, AmpToPaSem = 0.0f;
    float SensitivityPressureFc = 0.0f, SensitivityCurrentFc = 0.0f, AmpToPaFc = 0.0f;
    doc::AnalogInputSettings AnalogInput[2];
    int PressureUnit = 0;           // 0 Pa, 1 Torr, 2 mbar
    float AutoPressure[doc::AutoPressureCount] = {};
    int GaugeKind = 0, GaugeKind2 = 0;
    int AnalogOutputMode = 0, AnalogOutputScanEnable = 0, AnalogOutputTrendEnable = 0;
    int ArDisplayActive = 0, ArDisplayValue = 0;
    int ArChannel36 = 0, ArChannel40 = 0;  // channels 1..20 whose mass is 36 / 40, 0 none

    // ===== 4. Run state =========================================================
    std::atomic<int> FilamentOnFlag{0}, RfOnFlag{0}, SemOnFlag{0};
    std::atomic<int> MeasuringFlag{0};
    std::atomic<int> CommandsSuspendedFlag{0};
    // DegasRunningFlag: a Degas recipe is applied; DegasModeFlag: the unit was
    // put into degas mode.
    int DegasRunningFlag = 0, DegasModeFlag = 0, DegasFilamentOnFlag = 0;
    // The plant's degas word: 1 asks for a degas, 2 for its stop.
    int DegasRequestFlag = 0, DegasStopRequestFlag = 0;
    int RemoteModeFlag = 0;
    int RemoteStartFlag = 0;
    // "CommunicationType" was 1 when the document was made: the plant gets
    // the measured values whatever the Remote flag says.
    int CommunicationFlag = 0;
    // Written by the sensor window: a start was asked for (until the stop,
    // an aborted start or Local), and the measurement is under way (from
    // its acknowledged start until it stops).
    int StartRequestFlag = 0, WindowRunFlag = 0;
    std::atomic<int> StartStopFailedFlag{0};
    int ScanRequestPeriodMs = 1, TrendRequestPeriodMs = 1;
    int HeCalibrationActive = 0, HeCalibrationState = 0;

    // ===== 5. Records ===========================================================
    doc::RecordTable Records;
    int RecordCount = 0;
    int ScanPointCount = 0;
    int TrendValueCount = 0;
    int ExtraValueCount = 0;
    int ScanExtraSwitch[3] = {}, ScanExtraAlarmSwitch[3] = {};
    int TrendExtraSwitch[3] = {}, TrendExtraAlarmSwitch[3] = {};
    int ExtraAlarmSwitchCount = 0;

    // ===== 6. Current data ======================================================
    float CurrentValues[404] = {};
    float CursorValues[404] = {};
    char ReplyBuffer[4096] = {};
    std::atomic<std::int64_t> ReplyTime{0};
    std::atomic<std::uint32_t> RequestTick{0};
    std::int64_t StartTime = 0, EndTime = 0;
    std::vector<float> CurrentSweep, MeasuringSweep;  // 8,192 each
    std::vector<std::unique_ptr<doc::AnalogSweep>> AnalogBlocks;
    std::int64_t AnalogBlockCount = 1;
    int AnalogAppendFlag = 0;
    std::int64_t AnalogEndTimeOffset = 0;
    int ScanCursorIndex = 0, TrendCursorIndex = 0;

    // ===== 7. Calibration =======================================================
    doc::CalibrationEntry CalibrationTable[doc::kMaxMassNumber + 1];  // by mass 1..400
    int CalibrationPointCount = 0;
    std::string CalibrationDataPath;

    // ===== 8. Background subtraction ============================================
    doc::BackgroundCopy BackgroundRecords;
    int BackgroundRecordCount = 0;
    // The records hold background-subtracted values (Save greys, names take "_BG").
    int BackgroundActiveFlag = 0;
    // Counts the resets of the record list, so a record chosen before one is
    // known to be stale.
    unsigned RecordListResets = 0;
    // Copies every record and subtracts record `recordIndex` from all of
    // them. 1 done; 0 when memory ran out (after its box, nothing changed)
    // or the index names no record (no box).
    int SubtractBackground(unsigned recordIndex);
    // The copied records' values as measured, back into the records that
    // were copied; records added since keep theirs.
    void RestoreBackgroundCopy();
    // 1 when copy `index` was made with `valueCount` values.
    int AllocateBackgroundRecord(int index, int valueCount);
    void FreeBackgroundCopy();

    // ===== 10. Split and text files (lists used by combining) ===================
    std::vector<doc::LotDateEntry> LotList, DateList;
    std::string LotId, GlassId;
    int StepNumber = 0;
    int WriteAllFlag = 0;   // one-shot: the next record write writes every record
    int SplitSwitchFlag = 0;
    int CalibrationStepCounter = 0;
    int HistoryPosition[2] = {};

    // ===== 11. View settings ====================================================
    doc::YAxisRanges YRanges;
    doc::TraceEntry TraceTable[doc::kTraceEntries];
    int ScanGraphXStart = 0, ScanGraphXEnd = 0, ScanGraphValue = 2;
    int AnalogGraphXStart = 0, AnalogGraphXEnd = 0, AnalogGraphXFactor = 20;
    int ScanDisplaySelector = 0, TrendDisplaySelector = 0, AnalogDisplaySelector = 0;
    int ScanViewValue = 2;
    int GraphDisplayMode = 0;
    // The Trend display: [0] the time span row, [1..23] the bars of Ch1..Ch20,
    // the total pressure and analog inputs 1 and 2, [25] the cursor record;
    // [24] is not used. Whether the bar graph is drawn is the graph display
    // mode in Trend (see the Trend file's graph settings).
    static constexpr int kTrendBarItems = 23;
    static constexpr int kTrendGraphCursorSlot = 25;
    std::int32_t TrendGraphSettings[26] = {};
    int ChannelDisplayValue[20] = {};
    int DrawEnabledFlag = 0;
    // The error and warning bar switch (the pressure-warning marks over the
    // Trend bars): the connect loads it from the profile and the close
    // writes it back; the Trend file does not carry it, and reading one
    // turns it on.
    std::int32_t BarPressureWarningSwitch = 0;
    std::int32_t& ErrWarBarSwitch() { return BarPressureWarningSwitch; }
    std::int32_t ErrWarBarSwitch() const { return BarPressureWarningSwitch; }
    int GraphOnlyFlag = 0;
    int ChannelMarks[20] = {};
    int TrendMarkSpare = 0;  // first int of the Trend file's mark block; nothing uses it

    // ===== 12. Analyser protection ==============================================
    doc::ImAiRow ImAiTable[doc::kImAiRows];

    // ===== 13. End-of-step statistics (Trend, five-set alarm scheme) ===========
    doc::EndOfStepReferenceTable EndOfStepReference = {};
    doc::EndOfStepDayStats EndOfStepDay;
    doc::EndOfStepHistoryTable EndOfStepHistory;

private:
    // Header and body helpers (doc_file_header.cpp, doc_file_body.cpp,
    // doc_analog_body.cpp).
    bool readHeaderFields(plat::ArchiveReader& ar);
    bool readScanSettings(plat::ArchiveReader& ar, int& storedCount);
    bool readTrendSettings(plat::ArchiveReader& ar, int& storedCount);
    void writeTrendGraphSettings(plat::ArchiveWriter& ar) const;
    void readTrendGraphSettings(plat::ArchiveReader& ar, int version);
    bool readRecords(plat::ArchiveReader& ar, int storedCount, bool trend);
    bool readOneRecord(plat::ArchiveReader& ar, CMVXData& rec, bool trend, bool continuous);
    // A whole record of the current layout (tag, time, values, texts,
    // pressures, step, calculated values); `fixed` is scratch space.
    void readCurrentRecord(plat::ArchiveReader& ar, CMVXData& rec, bool trend, int n, std::vector<std::uint8_t>& fixed);
    void writeRecord(doc::RecordEncoder& out, const CMVXData& rec, bool trend, int elapsedKind, bool continuous);
    void writeYRanges(plat::ArchiveWriter& ar, bool analog);
    void readYRanges(plat::ArchiveReader& ar, bool analog);
    void afterScanBody();
    void afterTrendBody();
    void afterAnalogBody();
    void recountExtraValues(const int* sw, const int* alarm);
    void resetChannelsForNonTrend();
    bool failRead(const std::string& why);
    void memoryFailure();
    void storeRecords(plat::ArchiveWriter* ar, bool trend, int elapsedKind);
    int startBodyRecords(int bodyMode);
    // Record k made ready for n values; nullptr (memory failure reported) when it cannot be.
    CMVXData* newRecordOrFail(int k, int n);

    // Lifecycle helpers (doc_lifecycle.cpp).
    enum class SaveOutcome { Saved, Cancelled, Failed, NotSaved };
    SaveOutcome runFileSave();
    SaveOutcome saveThroughDialog(const doc::SaveDialogRequest& request);
    std::string proposedSaveName() const;
    std::string windowTitleForFile(const std::string& fileTitle) const;
    // The stop steps of a confirmed save; true when they stopped a running
    // measurement.
    plat::seq::Task<bool> stopForConfirmedSave(plat::seq::Context* c);
    bool beginStop();
    void finishStop(bool stopping);
    bool stopsBeforeCloseQuestion() const;
    bool writesSplitFiles() const;
    plat::seq::Task<> closeWait(plat::seq::Context* c, unsigned ms);
    plat::seq::Task<> closeDegas(plat::seq::Context* c);
    plat::seq::Task<> closeMeasurement(plat::seq::Context* c);
    void switchOffAndRelease();
    // 0, or the error number of the write that failed.
    int appendAnalogSweep(const std::string& path);
    // OnSaveDocument without the box: false with the reason in `why`.
    bool writeDocumentFile(const std::string& path, std::string& why);
    // A failed automatic save of this Analog run was reported already.
    bool analogSaveFailureShown_ = false;

    // Split files, twins and CSV (split_files.cpp, csv_*.cpp).
    int openSplitGroup(bool trend, int group, int which);
    void finishSplitFile(int kind, bool shortTitle);
    bool openCsvTwin(int kind, bool scan);
    bool appendCsvTwinRow(int kind, std::string* valuesCache = nullptr);
    void closeCsvTwin(int kind);
    void saveRecordsAsText(bool scan);
    std::string writeRecordsAsText(bool scan);
    bool appendCsvRow(bool scan);
    void keepSplitFileError(const char* text);

    doc::DocUi* ui_;
    doc::DocSensorCommands* link_;
    doc::DocCloseHooks* hooks_;
    doc::DocHost* host_;
    std::vector<doc::DocObserver*> observers_;
    std::string pathName_, title_;
    bool modified_ = false;
    bool stoppedBeforeCloseQuestion_ = false;
    bool stopPending_ = false;  // begun side by side, its "SP" still to send
    bool stopSent_ = false;     // "SP" went out for this measurement's close
    std::string lastSaveChoice_;  // the file the last Save dialog chose
    std::string lastReadError_;
    std::unordered_map<std::type_index, std::unique_ptr<doc::DocExtension>> extensions_;
    std::unique_ptr<doc::SensorLinkAdapter> linkAdapter_;
};
