/*
 * Lets tests drive the acquisition code without a window, plant, files or host. The fakes write
 * short text entries into one shared Recorder, so a test can check the order of calls across
 * different services, and their public fields set what they answer. The builders below them
 * compose reply texts whose sum is right, and AcqTest ties it together: SetUp hands the fakes to a
 * fresh document, a recipe helper sets the mode, and feed puts a reply through the check and the
 * processing.
 */
#pragma once
// Recording fakes of the services around reply processing, reply builders
// with a correct byte sum, and a fixture with a Scan/Trend-ready document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/acquisition.h"
#include "acquisition/reply_values.h"
#include "app/varnix_app.h"
#include "document/split_files.h"
#include "document/varnix_doc.h"
#include "sensorlink/connect/doc_commands.h"
#include "platform/core/clock.h"
#include "tests/support/test_env.h"

namespace acqtest {

// One log serves all the fakes of a fixture, and entries are compared as whole strings, so
// changing an entry's text breaks the tests that look for it.
struct Recorder {
    std::vector<std::string> log;
    void add(const std::string& s) { log.push_back(s); }
    bool has(const std::string& s) const { return std::find(log.begin(), log.end(), s) != log.end(); }
    int count(const std::string& s) const { return int(std::count(log.begin(), log.end(), s)); }
    // Index of the first entry equal to s, -1 when absent.
    int at(const std::string& s) const {
        // To prove an order, check that both entries exist before comparing their indexes: an
        // absent entry gives -1, which is less than any real index.
        auto it = std::find(log.begin(), log.end(), s);
        return it == log.end() ? -1 : int(it - log.begin());
    }
    bool hasPrefix(const std::string& p) const {
        // Searching backwards from position 0 can only match at the start of the entry, so text
        // further in does not count.
        return std::any_of(log.begin(), log.end(), [&](const std::string& s) { return s.rfind(p, 0) == 0; });
    }
};

struct FakeWindow : acq::AcqWindow {
    explicit FakeWindow(Recorder& r) : r(r) {}
    Recorder& r;
    std::function<void()> onStop;
    int step = 0;
    void switchMeasurement(bool on) override {
        r.add(on ? "start" : "stop");
        // The entry is logged before onStop runs, so whatever the callback logs comes after
        // "stop".
        if (!on && onStop) onStop();
    }
    void setTpSetpointLamp(int s) override { r.add("lamp" + std::to_string(s)); }
    void reportBox(const std::string& text, const std::string& caption, unsigned,
                   std::function<void(int)> then) override {
        r.add("box:" + text + "|" + caption);
        // The box counts as answered with 1 at once, inside this call, so the continuation's
        // entries directly follow the box entry.
        if (then) then(1);
    }
    int massCalibrationStep() override { return step; }
};

struct FakeView : acq::AcqView {
    explicit FakeView(Recorder& r) : r(r) {}
    Recorder& r;
    // Indexed by the bar number, so only bars 0 and 1 may be used.
    int pos[2] = {0, 0};
    bool twoGraph = false;
    int scrollPosition(int bar) override { return pos[bar]; }
    void setScrollPosition(int bar, int p) override {
        // The position is stored as well as logged, so a later scrollPosition reads it back;
        // moving bar 1 to 40 logs "scroll1=40".
        pos[bar] = p;
        r.add("scroll" + std::to_string(bar) + "=" + std::to_string(p));
    }
    void redrawScanCurves() override { r.add("redrawScan"); }
    void drawTrendGraph() override { r.add("drawTrend"); }
    void drawTrendGraphPair() override { r.add("drawTrendPair"); }
    void drawAnalogLayout() override { r.add("drawAnalog"); }
    void drawDegasStatus() override { r.add("drawDegas"); }
    bool twoGraphTrend() override { return twoGraph; }
};

struct FakePlant : acq::AcqPlant {
    explicit FakePlant(Recorder& r) : r(r) {}
    Recorder& r;
    std::string lot, glass;
    int step = 0;
    float plantTotal = 0.0f;
    void setAlarmBit(int, int bit, bool on, int) override {
        // Only the bit and its state are logged, for example "bit3=1"; the other two arguments
        // leave no trace.
        r.add("bit" + std::to_string(bit) + (on ? "=1" : "=0"));
    }
    void readLotAndGlassId(int, std::string& l, std::string& g, int& s) override {
        l = lot;
        g = glass;
        s = step;
    }
    float plantTotalPressure(int) override { return plantTotal; }
    void writeMassNumbers(int) override { r.add("plcMass"); }
    void writeRecipeUnit(int) override { r.add("plcUnit"); }
    void writePressureValues(int) override { r.add("plcValues"); }
    void addHostResultLine(CVarnixMVXDoc&) override { r.add("hostLine"); }
};

struct FakeFiles : acq::AcqFiles {
    explicit FakeFiles(Recorder& r) : r(r) {}
    Recorder& r;
    bool openOk = true;
    bool csvOk = true;
    WriteResult writeResult = WriteResult::Ok;
    void resetForNewMeasurement(CVarnixMVXDoc& d) override {
        r.add("reset");
        // The document is really reset here, so tests see its true state afterwards and not just a
        // log entry.
        d.ResetForNewMeasurement();
    }
    std::string fullSaveFailure;  // what the save of a full list reports
    std::string autoSaveWhenFull(CVarnixMVXDoc&) override {
        r.add("autoSaveWhenFull");
        return fullSaveFailure;
    }
    std::string saveFailure;  // what the automatic save reports
    std::string autoSaveMeasurement(CVarnixMVXDoc&) override {
        r.add("autoSave");
        return saveFailure;
    }
    std::string autoSaveAnalogSweep(CVarnixMVXDoc&) override {
        // The same entry as autoSaveMeasurement, so the log alone does not tell the two saves
        // apart; saveFailure has no effect on this one.
        r.add("autoSave");
        return {};
    }
    int failAllocations = 0;  // the next n allocations fail
    bool allocateRecord(CVarnixMVXDoc& d, int index, int count) override {
        // With failAllocations at 2, the first two calls return false and leave the document
        // alone, and the third reaches the real AllocateRecord. Successful allocations are not
        // logged.
        if (failAllocations > 0) {
            --failAllocations;
            r.add("allocFailed");
            return false;
        }
        return d.AllocateRecord(index, count);
    }
    // Changes the switching rules report; openOk false: they failed.
    SplitChanges changes;
    std::function<void()> onOpen;  // runs inside a switch or renewal (a nested message loop)
    // The changes and ids are handed over on every call, even when no flag is set. Any flag runs
    // onOpen, and a day change resets the document before that, so it logs "switch" and then
    // "reset". The result depends on openOk alone, so a failure can be reported without any
    // change.
    bool applySwitchingRules(CVarnixMVXDoc& d, SplitChanges& changed) override {
        r.add("switch");
        changed = changes;
        d.LotId = lot;
        d.GlassId = glass;
        if (changes.lot || changes.glass || changes.hour || changes.day) {
            if (changes.day) resetForNewMeasurement(d);
            if (onOpen) onOpen();
        }
        return opened();
    }
    std::string lot, glass;  // the ids the switching rules leave in the document
    // As the document's split files do: a file that cannot be opened leaves
    // its box text for after the stop.
    std::string pendingError;
    bool opened() {
        // A text already waiting is kept, so one that a test has put there itself is not
        // overwritten.
        if (!openOk && pendingError.empty()) pendingError = kCannotCreate;
        return openOk;
    }
    std::string takeFileError(CVarnixMVXDoc&) override {
        r.add("takeFileError");
        // Taking the text also clears it, so a second call returns an empty string until another
        // open fails.
        return std::exchange(pendingError, {});
    }
    static constexpr const char* kCannotCreate = doc::kCannotCreateMessage;
    bool renewWhenFull(CVarnixMVXDoc& d) override {
        r.add("renewFull");
        resetForNewMeasurement(d);
        // Runs after the reset, so the callback meets the document already emptied for the new
        // file.
        if (onOpen) onOpen();
        return opened();
    }
    // Unlike renewWhenFull, this does not run onOpen.
    bool renewForRepeat(CVarnixMVXDoc& d) override {
        r.add("renewRepeat");
        resetForNewMeasurement(d);
        return opened();
    }
    void discardOpenedFiles(CVarnixMVXDoc&) override { r.add("discard"); }
    WriteResult appendRecord(CVarnixMVXDoc&) override {
        r.add("append");
        return writeResult;
    }
    bool groupOpen = true;  // the failure is reported (a guarded group was open)
    bool reportAppendFailure(CVarnixMVXDoc&, WriteResult w) override {
        // Any result other than DiskFull is logged as "report:error".
        r.add(w == WriteResult::DiskFull ? "report:diskFull" : "report:error");
        return groupOpen;
    }
    std::string saveAsText(CVarnixMVXDoc&, bool automatic) override {
        r.add(automatic ? "csvAuto" : "csv");
        return {};
    }
    bool appendCsvRow(CVarnixMVXDoc&) override {
        r.add("csvRow");
        return csvOk;
    }
};

struct FakeSteps : acq::AcqSteps {
    explicit FakeSteps(Recorder& r) : r(r) {}
    Recorder& r;
    bool autoStop = false;
    void scanAlarmJudgement() override { r.add("scanAlarm"); }
    void gasPeakAlarms() override { r.add("gasPeak"); }
    void calcAndAndAlarms() override { r.add("calcAlarm"); }
    void checkAnalyserProtection() override { r.add("protection"); }
    void trendAlarmJudgement() override { r.add("trendAlarm"); }
    void trendHostAndPlcValues() override { r.add("trendPlcValues"); }
    void trendSerialHostValues() override { r.add("serialHost"); }
    void trendAnalogOutputs() override { r.add("analogOut"); }
    // The pressure is kept in gauge and is not part of the log entry.
    void checkAutoStartByPressure(float p) override { r.add("autoByPressure"); gauge = p; }
    void checkAutoStartBySwitch() override { r.add("autoBySwitch"); }
    bool autoStopRequested() override { return autoStop; }
    // Still -1 when no pressure has been passed on, which tells that case from a reading of 0.
    float gauge = -1.0f;
};

// Each answer is a plain field that a test sets before feeding a reply; the int arguments are
// ignored, so every sensor gets the same answer.
struct FakeHost : acq::AcqHost {
    explicit FakeHost(Recorder& r) : r(r) {}
    Recorder& r;
    bool plc = false, ccLink = false, autoStart = false, autoMes = false, tavik = false, csv = false;
    bool plcRemote = false, tolimarRemote = false, baseline = false, ready2 = false;
    double tpCoef = 1.0;
    int arCoef = 0, bgMass = 0, scanMax = 2500, commType = 0;
    int busyCleared = 0;
    std::int64_t nowValue = 0;
    bool plcFlag() override { return plc; }
    bool ccLinkFlag() override { return ccLink; }
    bool autoStartFlag() override { return autoStart; }
    bool autoMesFlag() override { return autoMes; }
    bool tavikFlag() override { return tavik; }
    int communicationType() override { return commType; }
    bool autoCsvSave() override { return csv; }
    double tpCoefficient(int) override { return tpCoef; }
    bool baselineForScan(int) override { return baseline; }
    int arCoefficient() override { return arCoef; }
    int backgroundMassNo() override { return bgMass; }
    int analogScanMax() override { return scanMax; }
    bool isPlcRemoteMeasurement(int) override { return plcRemote; }
    bool isTolimarRemoteMeasurement(int) override { return tolimarRemote; }
    bool analogOut2Ready() override { return ready2; }
    void clearRequestBusy(int) override {
        // Counted as well as logged, so a test can check how often the request was released
        // without searching the log.
        ++busyCleared;
        r.add("free");
    }
    // Separate from the fixture's ManualClock: moving one does not move the other.
    std::int64_t now() override { return nowValue; }
};

// ---- reply texts -------------------------------------------------------------

inline std::string Hex4(unsigned v) {
    char b[8];
    // The mask keeps the sum to four digits, so the text always fits; 0x12345 becomes "2345".
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}
inline unsigned Sum(const std::string& s) {
    unsigned v = 0;
    // Bytes are added as unsigned, so those above 127 do not lower the sum. "#01" gives 35 + 48 +
    // 49 = 132, which is "0084".
    for (unsigned char c : s) v += c;
    return v & 0xFFFF;
}
// Mantissa digits and decimal exponent of a value (a.bc x 10^-e).
inline void Split(double v, int& m, int& e) {
    // The logarithm needs a positive value, so zero and negative ones become all zeros.
    if (v <= 0) { m = 0; e = 0; return; }
    // For 2.5e-6 the logarithm is about -5.6, its floor is -6 and e becomes 6; the next line then
    // gets m = 250.
    e = -int(std::floor(std::log10(v)));
    m = int(std::lround(v * std::pow(10.0, e) * 100));
    // Rounding can push the mantissa to four digits: 9.999e-7 first gives m = 1000 with e = 7, and
    // is corrected to m = 100 with e = 6, that is 1.00e-6.
    if (m >= 1000) { m /= 10; --e; }
}
inline std::string Current5(double v) {
    int m, e;
    Split(v, m, e);
    char b[8];
    // Three mantissa digits and two exponent digits, so 2.5e-6 is "25006". A value of 10 or more
    // has a negative exponent and prints a minus sign.
    std::snprintf(b, sizeof b, "%03d%02d", m, e);
    return b;
}
inline std::string Total4(double v) {
    int m, e;
    Split(v, m, e);
    char b[8];
    // Only one exponent digit fits the field: 1e-4 is "1004", while an exponent above 9 would make
    // the text five characters long and shift what follows.
    std::snprintf(b, sizeof b, "%03d%01d", m, e);
    return b;
}
inline std::string Volts3(double v) {
    char b[8];
    // Hundredths without a decimal point: 1.23 becomes "123". From 10 upwards the field grows to
    // four digits.
    std::snprintf(b, sizeof b, "%03d", int(std::lround(v * 100)));
    return b;
}
// Body + status characters + sum + CR LF.
inline std::string DataTail(std::string body, char err = '0', char tp = '0') {
    body += err;
    body += ',';
    body += tp;
    body += ',';
    // The sum covers the body, both status characters and their commas, but not itself or the CR
    // LF. What follows the body is always ten characters, which puts err tenth from the end, where
    // the check looks for it.
    return body + Hex4(Sum(body)) + "\r\n";
}
// What follows the currents in a reply. By default the total is 1e-4, both analog inputs are 0 and
// both status characters are '0'.
struct Extras {
    double total = 1e-4, a1 = 0.0, a2 = 0.0;
    char err = '0', tp = '0';
};
// The number of currents decides the length. One current of 2.5e-6 with the default extras gives
// #0125006,1004,000,000,0,0,04CE and CR LF.
inline std::string ScanReply(const std::vector<double>& currents, const Extras& x = {}) {
    std::string b = "#01";
    for (double v : currents) b += Current5(v) + ",";
    b += Total4(x.total) + "," + Volts3(x.a1) + "," + Volts3(x.a2) + ",";
    return DataTail(b, x.err, x.tp);
}
inline std::string TrendReply(const std::vector<double>& positions, const Extras& x = {}) {
    std::string b = "#01";
    // There are always 20 positions: missing ones are filled with "00000" and those past the
    // twentieth are dropped.
    for (int k = 0; k < 20; ++k) b += Current5(k < int(positions.size()) ? positions[std::size_t(k)] : 0.0) + ",";
    b += Total4(x.total) + "," + Volts3(x.a1) + "," + Volts3(x.a2) + ",";
    return DataTail(b, x.err, x.tp);
}
inline std::string AnalogReply(int p, double value) {
    char b[8];
    std::snprintf(b, sizeof b, "%04d", p);
    std::string s = std::string("#01") + b;
    // Each group ends in 0,0, so the tenth character from the end is '0' here too, although
    // DataTail is not used.
    for (int i = 0; i < 20; ++i) s += " " + Current5(value) + ",0,0,";
    return s + Hex4(Sum(s)) + "\r\n";
}

// ---- fixture -------------------------------------------------------------------

class AcqTest : public ::testing::Test {
public:
    AcqTest() : window(rec), view(rec), plant(rec), files(rec), steps(rec), host(rec) {}
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        // The clock is installed before the document is created, so anything that reads the time
        // from there on gets the fixture's own.
        plat::setClock(&clock);
        // The adjustment and He calibration logs go into the program
        // folder, which starts as the test executable's own: give the
        // process a temporary one instead, once.
        static const std::string folder = testenv::makeTempDir("acq");
        // theApp() outlives a single test, so later tests find the folder already set and skip
        // this.
        if (theApp().ProgramFolder != folder) theApp().SetProgramFolder(folder);
        doc = std::make_unique<CVarnixMVXDoc>();
        doc->SensorNumber = 1;
        // These are addresses of fixture members, so the document must not be used after the
        // fixture is gone.
        acq::SetAcqEnv(*doc, {&window, &view, &plant, &files, &steps, &host});
        // Tests begin as if a measurement were already running.
        doc->MeasuringFlag = 1;
    }
    // The clock is a member of the fixture, so it has to be withdrawn before the fixture is
    // destroyed.
    void TearDown() override { plat::setClock(nullptr); }

    void scanRecipe(int first, int last, int yUnit = 0) {
        // The mode is held both in the document and in the recipe, and the two are set together so
        // that they agree.
        doc->MeasurementMode = 1;
        auto& r = doc->AppliedRecipe;
        r.mode = 1;
        r.scanFirstMass = std::int16_t(first);
        r.scanLastMass = std::int16_t(last);
        r.yAxisUnit = std::uint8_t(yUnit);
    }
    // Channels 1..n on with the given masses.
    void trendRecipe(const std::vector<int>& masses, int yUnit = 0) {
        doc->MeasurementMode = 2;
        auto& r = doc->AppliedRecipe;
        r.mode = 2;
        // Channels past the end of the list keep their state, so a second call with a shorter list
        // does not switch the earlier ones off.
        for (std::size_t i = 0; i < masses.size(); ++i) {
            r.channelMass[i] = std::int16_t(masses[i]);
            r.channelOn[i] = 1;
        }
        r.trendYAxisUnit = std::uint8_t(yUnit);
    }
    void setType(const char* name) {
        // Cleared first so that no letters of a longer earlier name remain; a name that does not
        // fit is cut to the array, with its terminator.
        std::memset(doc->SensorTypeCopy.name, 0, sizeof doc->SensorTypeCopy.name);
        std::snprintf(doc->SensorTypeCopy.name, sizeof doc->SensorTypeCopy.name, "%s", name);
    }
    // Puts a reply in the buffer and runs the frame's check; its result.
    int deliver(const std::string& reply) {
        // The reply must fit ReplyBuffer. No terminator is added and bytes of a longer earlier
        // reply stay behind it, so the length passed on marks its end.
        std::memcpy(doc->ReplyBuffer, reply.data(), reply.size());
        return acq::CheckDataReply(*doc, int(reply.size()), 0);
    }
    // Checked and processed as the frame does.
    void feed(const std::string& reply, std::int64_t time, std::uint32_t tick) {
        doc->ReplyTime = time;
        doc->RequestTick = tick;
        // A refused reply fails the test and leaves feed before the processing, but the test body
        // itself goes on. Use deliver directly for replies that are meant to be refused.
        ASSERT_EQ(deliver(reply), 0);
        acq::ProcessReceivedData(*doc);
    }

    plat::ManualClock clock;
    // Declared before the fakes, so it is built before they take their reference to it and
    // destroyed after them.
    Recorder rec;
    FakeWindow window;
    FakeView view;
    FakePlant plant;
    FakeFiles files;
    FakeSteps steps;
    FakeHost host;
    // Declared last, so it is destroyed first, while the fakes it was given still exist.
    std::unique_ptr<CVarnixMVXDoc> doc;
};

}  // namespace acqtest
