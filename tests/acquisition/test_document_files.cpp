// Replies through the real processors into the document's split data files,
// CSV twins and continuous CSV file, read back by the normal readers.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <regex>
#include <sstream>

#include "tests/acquisition/acq_fakes.h"
#include "tests/document/split_fakes.h"

namespace {

// Data rows of a CSV text (a row number, then the elapsed time).
int csvRows(const std::string& text) {
    static const std::regex row(R"(^\s*\d+\s*,\d+:\d\d:\d\d\.\d+,)");
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        if (std::regex_search(line, row)) ++n;
    return n;
}

struct Case {
    const char* name;
    int mode;
    bool plantRemote;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DocumentFilesTest : public SplitTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        SplitTest::SetUp();
        csv = folder + "csv/";
        ::mkdir(csv.c_str(), 0777);
        plant.csvPath = csv;
        acq::SetAcqEnv(doc, {&window, nullptr, nullptr, &files, nullptr, &acqHost});
    }

    // A measurement of sensor 3 started as the sensor window starts it.
    void start(int mode, bool plantRemote, int dataSave, bool autoCsv) {
        host.plc = plantRemote;
        acqHost.plcRemote = plantRemote;
        acqHost.csv = autoCsv;
        plant.autoCsv = autoCsv;
        plant.nextLot = "A123";
        plant.nextGlass = "G7";
        measure(mode, 3, dataSave);
        doc.AppliedRecipe.mode = std::uint8_t(mode);
        doc.AppliedRecipe.dataSave = std::uint8_t(dataSave);
        doc.AppliedRecipe.totalPressureOn = 1;
        clock.setNow(startAt);
        SplitTest::start = startAt;
        ASSERT_TRUE(doc.StartSplitFiles());
    }

    // One data reply checked and processed as the frame does.
    void feed(std::int64_t t) {
        clock.setNow(t);
        doc.ReplyTime = t;
        doc.RequestTick = std::uint32_t((t - startAt) * 1000);
        const std::string reply = doc.MeasurementMode == 1 ? acqtest::ScanReply({1e-9, 2e-9, 3e-9})
                                                           : acqtest::TrendReply({0, 0, 0, 4e-9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        std::memcpy(doc.ReplyBuffer, reply.data(), reply.size());
        ASSERT_EQ(acq::CheckDataReply(doc, int(reply.size()), 0), 0);
        acq::ProcessReceivedData(doc);
    }

    std::string csv;
    std::int64_t startAt = kMay17;   // when the measurement starts
    acqtest::Recorder rec;
    acqtest::FakeWindow window{rec};
    acqtest::FakeHost acqHost{rec};
    acq::DocumentFiles files;
};

TEST_P(DocumentFilesTest, MeasurementWritesFilesThatReadBack) {
    const Case c = GetParam();
    start(c.mode, c.plantRemote, c.plantRemote ? 0 : 3, true);
    const std::string ext = c.mode == 1 ? ".kzs" : ".kzt";
    for (int i = 1; i <= 3; ++i) feed(kMay17 + i);
    ASSERT_EQ(doc.RecordCount, 3);
    EXPECT_FALSE(rec.has("stop"));
    if (!c.plantRemote) {
        const std::string run = folder + "S3_240517_140309" + ext;
        EXPECT_EQ(st().Files[doc::SplitRun].Path, run);
        EXPECT_EQ(recordsIn(run), 3);
        // The continuous CSV file: made at the first record, a row per record.
        const std::string& text = c.mode == 1 ? doc.ScanCsvPath : doc.TrendCsvPath;
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(csvRows(splitfakes::readAll(text)), 3);
        doc.MeasuringFlag = 0;
        doc.FinishSplitFiles();
        EXPECT_EQ(recordsIn(run), 3);
        return;
    }
    const std::string lotA = folder + "LotData/2024_05/S3_240517_140309_A123" + ext;
    const std::string date = folder + "DateData/2024_05/S3_240517_140309" + ext;
    EXPECT_EQ(recordsIn(lotA), 3);
    EXPECT_EQ(recordsIn(date), 3);
    EXPECT_EQ(recordsIn(folder + "GlassData/2024_05/S3_240517_140309_G7" + ext), 3);
    EXPECT_EQ(recordsIn(folder + "HourData/2024_05/S3_240517_140309" + ext), 3);
    EXPECT_EQ(csvRows(splitfakes::readAll(csv + "LotData/2024_05/S3_240517_140309_A123.CSV")), 3);
    // A new lot: the document switches the lot file (the list in memory
    // starts again with the new file), the date file goes on, and the
    // record's lot text is the new lot.
    plant.nextLot = "B9";
    feed(kMay17 + 4);
    ASSERT_EQ(doc.RecordCount, 1);
    EXPECT_EQ(recordsIn(lotA), 3);
    const std::string lotB = folder + "LotData/2024_05/S3_240517_140313_B9" + ext;
    EXPECT_EQ(recordsIn(lotB), 1);
    EXPECT_EQ(recordsIn(date), 4);
    EXPECT_EQ(csvRows(splitfakes::readAll(csv + "LotData/2024_05/S3_240517_140313_B9.CSV")), 1);
    EXPECT_EQ(csvRows(splitfakes::readAll(csv + "DateData/2024_05/S3_240517_140309.CSV")), 4);
    if (c.mode == 1) {
        EXPECT_STREQ(doc.Record(0)->LotText, "B9");
    }
    doc.MeasuringFlag = 0;
    doc.FinishSplitFiles();
    EXPECT_EQ(recordsIn(lotB), 1);
    EXPECT_EQ(recordsIn(date), 4);
}

TEST_P(DocumentFilesTest, FullDiskStopsTheMeasurementWithTheBox) {
    const Case c = GetParam();
    const bool plantRemote = c.plantRemote;
    acqHost.autoMes = true;
    host.autoMes = true;
    start(c.mode, plantRemote, plantRemote ? 0 : 3, false);
    doc.RemoteModeFlag = 1;
    feed(kMay17 + 1);
    ASSERT_EQ(doc.RecordCount, 1);
    const std::string path = st().Files[plantRemote ? doc::SplitDate : doc::SplitRun].Path;
    struct stat sb {};
    ASSERT_EQ(::stat(path.c_str(), &sb), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    lim.rlim_cur = static_cast<rlim_t>(sb.st_size + 300);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    for (int i = 2; i < 60 && !rec.has("stop"); ++i) feed(kMay17 + i);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    ASSERT_TRUE(rec.has("stop"));
    EXPECT_EQ(rec.count("stop"), 1);
    // The unit is stopped before the box waits for a person.
    const std::string box = "box:It became a disk full while saving data. Stop measurement.|File error";
    EXPECT_EQ(rec.count(box), 1);
    EXPECT_LT(rec.at("stop"), rec.at(box));
    EXPECT_TRUE(log.ui.boxes.empty());
    EXPECT_TRUE(plant.diskFull);
    EXPECT_EQ(acq::State(doc).errorStopFlag, 1);
    // The record that failed is not counted; the file reads up to its
    // last complete record.
    const int kept = doc.RecordCount;
    doc.MeasuringFlag = 0;
    doc.FinishSplitFiles();
    const int back = recordsIn(path);
    EXPECT_GE(back, kept);
    EXPECT_LE(back, kept + 1);
}

INSTANTIATE_TEST_SUITE_P(Measurements, DocumentFilesTest,
                         ::testing::Values(Case{"ScanAtSampling", 1, false}, Case{"TrendAtSampling", 2, false},
                                           Case{"ScanUnderPlantRemote", 1, true},
                                           Case{"TrendUnderPlantRemote", 2, true}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A lot that goes on over midnight: the date file changes, the lot file
// does not, and its records keep counting from the lot's first record. Read
// back with the reader, the lot file's elapsed times run on; its CSV twin's
// clock column shows each record's own time.
class MidnightFilesTest : public DocumentFilesTest {};

struct TwinRow {
    int count;
    std::int64_t clock;   // the clock column, as seconds (UTC)
};

std::vector<TwinRow> twinRows(const std::string& text) {
    static const std::regex row(R"(^\s*(\d+)\s*,[^,]*,\s*(\d+)/(\d+)/(\d+)\s+(\d+):(\d+):(\d+))");
    std::istringstream in(text);
    std::string line;
    std::vector<TwinRow> out;
    std::smatch m;
    while (std::getline(in, line)) {
        if (!std::regex_search(line, m, row)) continue;
        std::tm tm{};
        tm.tm_year = std::stoi(m[2]) - 1900;
        tm.tm_mon = std::stoi(m[3]) - 1;
        tm.tm_mday = std::stoi(m[4]);
        tm.tm_hour = std::stoi(m[5]);
        tm.tm_min = std::stoi(m[6]);
        tm.tm_sec = std::stoi(m[7]);
        out.push_back({std::stoi(m[1]), std::int64_t(timegm(&tm))});
    }
    return out;
}

TEST_P(MidnightFilesTest, LotFileRunsOnAcrossMidnight) {
    const Case c = GetParam();
    startAt = kMay31;   // 23:59:58
    start(c.mode, true, 0, true);
    const std::string ext = c.mode == 1 ? ".kzs" : ".kzt";
    std::vector<std::int64_t> times;
    for (int i = 1; i <= 5; ++i) {
        feed(kMay31 + i);   // 23:59:59, then 00:00:00 .. 00:00:03
        times.push_back(kMay31 + i);
    }
    EXPECT_FALSE(rec.has("stop"));
    ASSERT_EQ(doc.RecordCount, 4);   // the list restarted with the new day
    doc.MeasuringFlag = 0;
    doc.FinishSplitFiles();

    const std::string lot = folder + "LotData/2024_05/S3_240531_235958_A123" + ext;
    const std::string dayBefore = folder + "DateData/2024_05/S3_240531_235958" + ext;
    const std::string dayAfter = folder + "DateData/2024_06/S3_240601_000000" + ext;
    EXPECT_EQ(recordsIn(dayBefore), 1);
    EXPECT_EQ(recordsIn(dayAfter), 4);

    // The lot file through the normal reader.
    CVarnixMVXDoc back;
    ASSERT_TRUE(readBack(lot, back));
    ASSERT_EQ(back.RecordCount, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(back.Record(i)->TimeStamp, times[std::size_t(i)]) << i;
        if (c.mode == 2)
            EXPECT_DOUBLE_EQ(back.Record(i)->ElapsedSeconds, double(i)) << i;
    }

    // The twins: a row per record, the clock column running from the file's
    // opening by the record's elapsed time in the file (the lot file was
    // opened at the start, a second before its first record).
    const std::vector<TwinRow> lotRows =
        twinRows(splitfakes::readAll(csv + "LotData/2024_05/S3_240531_235958_A123.CSV"));
    ASSERT_EQ(lotRows.size(), 5u);
    for (std::size_t i = 0; i < lotRows.size(); ++i) {
        EXPECT_EQ(lotRows[i].count, int(i) + 1) << i;
        EXPECT_EQ(lotRows[i].clock, kMay31 + (times[i] - times[0])) << i;
    }
    const std::vector<TwinRow> dateRows =
        twinRows(splitfakes::readAll(csv + "DateData/2024_06/S3_240601_000000.CSV"));
    ASSERT_EQ(dateRows.size(), 4u);
    for (std::size_t i = 0; i < dateRows.size(); ++i) EXPECT_EQ(dateRows[i].clock, times[i + 1]) << i;
}

INSTANTIATE_TEST_SUITE_P(UnderPlantRemote, MidnightFilesTest,
                         ::testing::Values(Case{"Scan", 1, true}, Case{"Trend", 2, true}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
