/*
 * Drives a document through split-file recording one reply at a time and opens the resulting files
 * again to check them. A test sets the host and plant switches, calls measure() to put the
 * document into a running measurement, then calls reply() with rising times; the document decides
 * when files change and the fakes supply the settings and lot names. Reading back uses a second
 * document with its own message boxes and host, so answers and boxes of the reader do not mix with
 * those of the recording document.
 */
#pragma once
// Test set-up of the split data files: a host that says which remote control
// is on, recording plant and settings services, and a helper that plays the
// reply processor's part (switching rules, new record, append).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/split_files.h"
#include "document/varnix_doc.h"
#include "platform/core/clock.h"
#include "tests/document/doc_fakes.h"
#include "tests/support/test_env.h"

namespace splitfakes {

class Host final : public doc::NullDocHost {
public:
    std::string folder;
    bool plc = false, tolimar = false, autoMes = false;
    std::vector<std::string> recent;
    bool autoMesFlag() override { return autoMes; }
    std::string dataSaveFolder(int) override { return folder; }
    std::string chamberName(int) override { return "Ch-A"; }
    std::string equipmentName(int) override { return "Eq-1"; }
    bool isPlcRemoteMeasurement(int) override { return plc; }
    bool isTolimarRemoteMeasurement(int) override { return tolimar; }
    void addRecentFile(const std::string& p) override { recent.push_back(p); }
};

// The three file kinds start switched on; a test turns off those it does not want. Settings are
// plain fields read at the time of the call, so they can be changed between two replies.
class Plant final : public doc::SplitServices {
public:
    bool lot = true, substrate = true, hour = true;
    bool autoCsv = false;
    std::string csvPath;
    std::string program;
    bool plcFlagOn = false, ccLink = false, autoStart = false, tpHost = false, hostShown = false;
    int dpga = 1;
    double semVolts = -1500.0;
    std::string nextLot, nextGlass;   // what the plant reports
    bool diskFull = false;
    std::vector<std::string> events;

    bool lotFilesOn(int) override { return lot; }
    bool substrateFilesOn(int) override { return substrate; }
    bool hourFilesOn(int) override { return hour; }
    bool autoCsvSaveFlag() override { return autoCsv; }
    std::string autoCsvSavePath() override { return csvPath; }
    bool plcFlag() override { return plcFlagOn; }
    bool ccLinkFlag() override { return ccLink; }
    bool autoStartFlag() override { return autoStart; }
    bool tpFromHost(int) override { return tpHost; }
    int dpgaRange(int) override { return dpga; }
    bool hostDataShown(const CVarnixMVXDoc&) override { return hostShown; }
    double semVoltage(const CVarnixMVXDoc&) override { return semVolts; }
    std::string programFolder() override { return program; }
    void readLotAndGlassId(CVarnixMVXDoc& d) override {
        // Lot and glass change in the document only when it asks for them. A test sets nextLot and
        // nextGlass before the reply that should notice the change.
        d.LotId = nextLot;
        d.GlassId = nextGlass;
        events.push_back("read-ids");
    }
    void setDiskFullBit(int, bool on) override {
        // Holds the latest state of the bit, while events keeps the sequence of changes.
        diskFull = on;
        events.push_back(on ? "bit8-on" : "bit8-off");
    }
    void clearAlarmsAfterFileError(CVarnixMVXDoc&, bool scan) override {
        events.push_back(scan ? "clear-scan-alarms" : "clear-trend-alarms");
    }
};

// Reads in binary so line ends stay as written. A file that cannot be opened gives an empty text,
// just like an empty file; exists() tells the two apart.
inline std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline bool exists(const std::string& p) { return std::ifstream(p).good(); }

}  // namespace splitfakes

// A sensor document measuring under a test clock in UTC.
class SplitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Dates and hours derived from local time have to come out the same on any machine, and
        // tzset() makes the new zone take effect.
        setenv("TZ", "UTC", 1);
        tzset();
        plat::setClock(&clock);
        folder = testenv::makeTempDir("split");
        host.folder = folder;
        // The program folder and the data folder are the same temporary folder, so files written
        // to either are found there.
        plant.program = folder;
        doc.SetServices(&log.ui, &log.link, &log.hooks, &host);
        doc.SetSplitServices(&plant);
    }
    // The installed clock is a member of this fixture and is destroyed with it, so the global
    // pointer must be cleared first.
    void TearDown() override { plat::setClock(nullptr); }

    // Scan of masses 1..3 (mode 1) or Trend of channels 1 and 3 (mode 2),
    // T.P. on, remote start, measuring.
    void measure(int mode, int sensor = 3, int dataSave = 0) {
        doc.SensorNumber = sensor;
        doc.MeasurementMode = mode;
        auto r = doc.Recipe();
        r.setU8(doc::rcp::Mode, static_cast<std::uint8_t>(mode == 6 ? 6 : mode));
        r.setU8(doc::rcp::DataSave, static_cast<std::uint8_t>(dataSave));
        if (mode == 1) {
            doc.AppliedRecipe.scanFirstMass = 1;
            doc.AppliedRecipe.scanLastMass = 3;
            doc.ScanPointCount = 3;
            doc.ScanExtraSwitch[0] = 1;
        } else {
            doc.AppliedRecipe.channelOn[0] = 1;
            doc.AppliedRecipe.channelMass[0] = 4;
            doc.AppliedRecipe.channelOn[2] = 1;
            doc.AppliedRecipe.channelMass[2] = 28;
            doc.TrendValueCount = 2;
            doc.TrendExtraSwitch[0] = 1;
        }
        // One extra value goes with the single switch set above; reply() counts on it when it
        // allocates one value more than the points.
        doc.ExtraValueCount = 1;
        // Copies the host's remote switches as they are now, so plc or tolimar must be set before
        // measure(). Either one marks a remote start, but only plc sets the remote mode.
        doc.RemoteStartFlag = (host.plc || host.tolimar) ? 1 : 0;
        doc.RemoteModeFlag = host.plc ? 1 : 0;
        doc.MeasuringFlag = 1;
        doc.ChamberName = "Ch-A";
        doc.EquipmentName = "Eq-1";
    }

    // One data reply at `t`: the switching rules, the new record, the append.
    doc::SplitAppend reply(std::int64_t t, float base = 1e-9f) {
        clock.setNow(t);
        doc.ReplyTime = t;
        // When the rules report failure no record is added and RecordCount is left as the rules
        // left it.
        if (!doc.ApplySplitSwitchingRules()) return doc::SplitAppend::FileError;
        // Taken after the switching rules have run, so the index fits the count they leave behind.
        const int k = doc.RecordCount;
        const int n = (doc.MeasurementMode == 1 ? 3 : 2) + 1;
        EXPECT_TRUE(doc.AllocateRecord(k, n));
        CMVXData& rec = *doc.Record(k);
        rec.TimeStamp = t;
        // Measured from start, which is 0 unless the test sets it; without that the value is the
        // full time stamp in seconds.
        rec.ElapsedSeconds = static_cast<double>(t - start);
        // Values rise in steps of base: 1e-9, 2e-9, 3e-9 and so on, the last being the extra
        // value.
        for (int i = 0; i < n; ++i) rec.Values()[i] = base * static_cast<float>(i + 1);
        std::snprintf(rec.LotText, sizeof rec.LotText, "%s", doc.LotId.c_str());
        std::snprintf(rec.SubstrateText, sizeof rec.SubstrateText, "%s", doc.GlassId.c_str());
        // The processor's per-kind elapsed times: from each file's first record.
        for (int kind = doc::SplitLot; kind <= doc::SplitDate; ++kind) {
            // A counter of 0 means this record opens a new file of that kind, so its time becomes
            // the zero point. With a file opened at 100, a reply at 103 gets 3, while a kind that
            // switches at 103 gets 0. The append comes afterwards because it needs these times in
            // the record.
            if (st().RecordCounters[kind] == 0) fileStart[kind] = t;
            rec.SplitElapsed[kind - 1] = static_cast<double>(t - fileStart[kind]);
        }
        const doc::SplitAppend r = doc.AppendSplitRecord();
        // Raised even if the append reports an error, so the record stays in memory and the next
        // reply uses the next index.
        ++doc.RecordCount;
        return r;
    }

    doc::SplitState& st() { return doc.Extension<doc::SplitState>(); }

    // A data file through the normal reader into `back`; false when refused.
    bool readBack(const std::string& path, CVarnixMVXDoc& back) {
        readHost.folder = folder;
        // Message boxes go to readUi, but the link and hooks are those of the recording document,
        // so their events still land in the main log.
        back.SetServices(&readUi, &log.link, &log.hooks, &readHost);
        return back.OnOpenDocument(path);
    }
    // Records of a data file through the normal reader (-1: refused).
    int recordsIn(const std::string& path) {
        CVarnixMVXDoc back;
        if (!readBack(path, back)) return -1;
        return back.RecordCount;
    }

    plat::ManualClock clock;
    fakes::Services log;
    fakes::EventLog readLog;   // the reader's own services
    fakes::Ui readUi{readLog};
    splitfakes::Host readHost;
    splitfakes::Host host;
    splitfakes::Plant plant;
    // Declared after the services whose addresses it is given, so it is destroyed before them.
    CVarnixMVXDoc doc;
    std::string folder;
    std::int64_t start = 0;
    // Indexed by kind directly, unlike SplitElapsed in a record, which is indexed by kind - 1.
    std::int64_t fileStart[doc::kSplitSlots] = {};
};

// 2024-05-17 14:03:09 UTC
inline constexpr std::int64_t kMay17 = 1715954589;
// 2024-05-31 23:59:58 UTC
inline constexpr std::int64_t kMay31 = 1717199998;
