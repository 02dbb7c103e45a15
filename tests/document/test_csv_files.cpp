/*
 * Checks the CSV output of the document, from single number and time texts up to whole files
 * compared with golden ones. The fixture fills a document with predictable records, runs an export
 * and reads the file back. Both its record builder and its export helper go by the measurement
 * mode, so a test sets the mode first. Later tests add rows to an existing file, follow the lot
 * and date twins written during a measurement, and look at failed writes and rows cut short.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <cmath>
#include <limits>
#include <random>

#include "document/csv_text.h"
#include "platform/core/cformat.h"
#include "tests/document/split_fakes.h"

using namespace splitfakes;

namespace {

// Golden files hold the exact bytes; CORVANE_UPDATE_GOLDEN=1 rewrites them.
void expectGolden(const std::string& text, const std::string& name) {
    // The path starts at the source folder, so the working directory of the test run doesn't
    // matter.
    const std::string path = std::string(CORVANE_SOURCE_DIR) + "/tests/document/golden/" + name;
    // In rewrite mode nothing is compared, so such a run says nothing about correctness. Binary
    // mode keeps the CR LF pairs as they are.
    if (std::getenv("CORVANE_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    EXPECT_EQ(text, readAll(path)) << name;
}

// The cut "%9.2e" exactly as its definition reads.
std::string cutNine(float v) {
    std::string s = plat::cformat("%9.2e", static_cast<double>(v));
    const auto e = s.find('e');
    // Keeps all up to the exponent's sign and then its last two digits: 1.50e-010 becomes
    // 1.50e-10, before the E is made a capital. Two digits are enough, as finite floats stay
    // within about 1e-45 and 3.4e38.
    std::string out = s.substr(0, e + 2) + s.substr(s.size() - 2);
    out[e] = 'E';
    return out;
}

TEST(CsvNumbers, FormatValueE) {
    struct Case {
        float v;
        const char* text;
    } cases[] = {
        {1.5e-10f, "1.50E-10"},
        {0.0f, "0.00E+00"},
        {-5.0f, "-5.00E+00"},
        {0.000123f, "1.23E-04"},
        {3.4e38f, "3.40E+38"},
        {std::numeric_limits<float>::infinity(), "INF"},
        {-std::numeric_limits<float>::infinity(), "-INF"},
        {std::numeric_limits<float>::quiet_NaN(), "NAN"},
    };
    // Infinities and NaN come out as words, which is why the comparison with the cut form below
    // leaves them out.
    for (const Case& c : cases) EXPECT_EQ(doc::FormatValueE(c.v), c.text) << c.text;
}

TEST(CsvNumbers, FastFormEqualsTheCutNineForFiniteFloats) {
    // A fixed seed repeats the same values in each run. Random bit patterns, unlike random numbers
    // from a range, reach all exponents, both signs and the subnormal floats.
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 20000; ++i) {
        std::uint32_t b = bits(rng);
        float v;
        std::memcpy(&v, &b, 4);
        if (!std::isfinite(v)) continue;
        ASSERT_EQ(doc::FormatValueE(v), cutNine(v)) << v;
    }
}

TEST(CsvNumbers, TimeTexts) {
    EXPECT_EQ(doc::ElapsedText(3725.25), "001:02:05.250");
    EXPECT_EQ(doc::ElapsedText(0.0), "000:00:00.000");
    // The clock texts depend on the time zone, and tzset() makes the C library take up the changed
    // TZ. In UTC 1709802303 is 7 March 2024, 09:05:03.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(doc::RowClockText(1709802303, 0.25), "2024/3/7  9:5:3:250");
    // Milliseconds are cut, not rounded: 0.9 ms shows as 0. The row clock has no leading zeros,
    // the header clock has them.
    EXPECT_EQ(doc::RowClockText(1709802303, 0.0009), "2024/3/7  9:5:3:0");
    EXPECT_EQ(doc::HeaderClockText(1709802303), "2024/03/07 09:05:03");
}

TEST(CsvNumbers, FastTimeTextsEqualTheirFormats) {
    setenv("TZ", "UTC", 1);
    tzset();
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> secs(0.0, 400000.0);
    for (int i = 0; i < 20000; ++i) {
        const double e = i % 4 == 0 ? std::floor(secs(rng) * 8.0) / 8.0 : secs(rng);  // exact ties too
        // Hours and minutes are cut off first and the rest is rounded afterwards without a carry,
        // so 59.9996 s reads 000:00:60.000. The seconds also pass through float, which can change
        // the last digit; a faster form must keep both effects.
        const int h = static_cast<int>(std::floor(e / 3600.0));
        const int m = static_cast<int>(std::floor((e - 3600.0 * h) / 60.0));
        const float s = static_cast<float>(e - 3600.0 * h - 60.0 * m);
        char want[64];
        std::snprintf(want, sizeof want, "%03d:%02d:%06.3f", h, m, static_cast<double>(s));
        ASSERT_EQ(doc::ElapsedText(e), want) << e;
        const std::int64_t base = 1700000000 + i * 977;
        // Ticks of 100 ns. The base is multiplied as an integer because about 1.7e16 ticks is more
        // than a double can hold exactly; the small elapsed part can go through double.
        const std::int64_t ticks = base * 10000000LL + static_cast<std::int64_t>(e * 10000000.0);
        const std::time_t t = static_cast<std::time_t>(ticks / 10000000LL);
        std::tm tm{};
        gmtime_r(&t, &tm);
        std::snprintf(want, sizeof want, "%u/%u/%u  %u:%u:%u:%u", tm.tm_year + 1900u, tm.tm_mon + 1u,
                      static_cast<unsigned>(tm.tm_mday), static_cast<unsigned>(tm.tm_hour),
                      static_cast<unsigned>(tm.tm_min), static_cast<unsigned>(tm.tm_sec),
                      static_cast<unsigned>(ticks % 10000000LL / 10000));
        ASSERT_EQ(doc::RowClockText(base, e), want) << e;
    }
}

TEST(CsvNumbers, AutoCsvFolder) {
    // A drive letter is dropped and the remainder is put under the program folder, as is a
    // relative path. A path that starts with a slash stays where it is. Each result has forward
    // slashes and exactly one at the end.
    EXPECT_EQ(doc::AutoCsvFolder("C:\\csv", "/prog/"), "/prog/csv/");
    EXPECT_EQ(doc::AutoCsvFolder("C:\\csv\\", "/prog/"), "/prog/csv/");
    EXPECT_EQ(doc::AutoCsvFolder("/data/csv", "/prog/"), "/data/csv/");
    EXPECT_EQ(doc::AutoCsvFolder("out\\csv", "/prog/"), "/prog/out/csv/");
}

TEST(CsvNumbers, EndTimeLocator) {
    // Start and end differ by one second, so taking the wrong line would show in the value.
    const std::string head = "\"Start Time               : \",2024/05/17 14:03:09\r\n"
                             "\"End   Time               : \",2024/05/17 14:03:10\r\n"
                             "\"Count   \",x\r\n";
    auto at = doc::FindEndTimeLine(head.data(), head.size());
    ASSERT_TRUE(at);
    // Offset and length cover the 19 characters of the value alone, without the comma before it or
    // the CR LF after it.
    EXPECT_EQ(head.substr(at->valueOffset, at->valueLength), "2024/05/17 14:03:10");
    // Not before the heading, not on a cut line.
    const std::string late = "\"Count   \",x\r\n\"End   Time               : \",2024/05/17 14:03:10\r\n";
    EXPECT_FALSE(doc::FindEndTimeLine(late.data(), late.size()));
    const std::string cut = "\"End   Time               : \",2024/05";
    EXPECT_FALSE(doc::FindEndTimeLine(cut.data(), cut.size()));
}

TEST(CsvNumbers, PlantTextsStayOnOneLine) {
    // CR, LF and tab become one space each, hence two spaces after the a. Quotes and commas pass
    // unchanged.
    EXPECT_EQ(doc::CsvSafeText("a\r\nb\t\"c\",d"), "a  b \"c\",d");
}

// Fixture for whole files: a temporary CSV folder, a filled recipe and sensor type, and helpers
// for records and automatic exports. The golden files depend on the values set here, so changing
// one changes their expected text.
class CsvFiles : public SplitTest {
protected:
    void SetUp() override {
        SplitTest::SetUp();
        csv = folder + "csv/";
        ::mkdir(csv.c_str(), 0777);
        plant.csvPath = csv;
        std::snprintf(doc.AppliedRecipe.name, sizeof doc.AppliedRecipe.name, "%s", "RCP A");
        std::snprintf(doc.SensorTypeCopy.name, sizeof doc.SensorTypeCopy.name, "%s", "Type 200");
        doc.RecipeNumber = 12;
        doc.SensorKind = 3;
        doc.ScanRequestPeriodMs = 1000;
        doc.TrendRequestPeriodMs = 500;
        doc.AppliedRecipe.ionizationVoltage = 70;
        doc.AppliedRecipe.sweepSpeed = 2;
        doc.SensitivityPressureSem = 1e-3f;
        doc.SensitivityCurrentSem = 2e-9f;
        doc.SensorTypeCopy.semPresent = 1;
        doc.SensorTypeCopy.totalPressureInput = 1;
        doc.SemInterlockActive = 1;
        doc.SemInterlockPressure = 1e-2f;
        doc.FilamentButtonOption[2] = 1;
        // Exports name their data file in this folder; it never needs to exist.
        host.folder = "/data/";
    }
    // `n` records one 0.25 s apart from 7 March 2024 09:05:03.
    void records(int n) {
        // Each call builds the list again from record 0 with the same contents, so a growing n
        // acts like a measurement that gains records.
        start = 1709802303;
        for (int i = 0; i < n; ++i) {
            // Mode 1 gets a fourth value, which the scan rows show as total pressure; the other
            // modes get three.
            const int vals = doc.MeasurementMode == 1 ? 4 : 3;
            ASSERT_TRUE(doc.AllocateRecord(i, vals));
            CMVXData& r = *doc.Record(i);
            // Record 2 lies an hour later, at 3600.5 s, so that the hour field and the end time
            // have something to show.
            r.ElapsedSeconds = 0.25 * i + 3600.0 * (i == 2);
            r.TimeStamp = start + static_cast<std::int64_t>(r.ElapsedSeconds);
            // Value v of record i is 1.5e-10 x (v + 1) x (i + 1), so a swapped column or row
            // changes the text. The fourth value of record 0 is 6.00E-10.
            for (int v = 0; v < vals; ++v) r.Values()[v] = 1.5e-10f * static_cast<float>((v + 1) * (i + 1));
            std::snprintf(r.LotText, sizeof r.LotText, "LOT-%d", i);
            std::snprintf(r.SubstrateText, sizeof r.SubstrateText, "G%d", i);
            r.StepNumber = i + 1;
        }
        // Set last: a failed ASSERT above leaves this helper early, and the count then doesn't
        // include unfilled records.
        doc.RecordCount = n;
    }
    std::string autoExport() {
        // With this flag the save goes to a path the document forms itself and leaves in
        // ScanCsvPath or TrendCsvPath. It is cleared again so that a later save in the same test
        // asks with a dialog.
        doc.AutoCsvExport = 1;
        doc.MeasurementMode == 1 ? doc.SaveScanAsText() : doc.SaveTrendAsText();
        doc.AutoCsvExport = 0;
        return readAll(doc.MeasurementMode == 1 ? doc.ScanCsvPath : doc.TrendCsvPath);
    }
    std::string csv;
};

TEST_F(CsvFiles, ScanMassesOneToThreeWithTotalPressure) {
    measure(1, 2);
    doc.MeasuringFlag = 0;
    records(3);
    const std::string text = autoExport();
    // The name is made of the sensor number and the start time of the records.
    EXPECT_EQ(doc.ScanCsvPath, csv + "S2_240307_090503.CSV");
    expectGolden(text, "scan_tp.csv");
}

TEST_F(CsvFiles, TrendChannelsOneAndThreePlainAndHost) {
    measure(2, 2);
    records(2);
    expectGolden(autoExport(), "trend_plain.csv");
    // The same records are exported twice, so the differences between the two golden files come
    // from this switch alone.
    plant.hostShown = true;
    expectGolden(autoExport(), "trend_host.csv");
}

TEST_F(CsvFiles, TwoLineAnalogOnePart) {
    host.autoMes = true;
    doc.GaugeKind = 1;
    doc.PressureUnit = 1;
    // In this unit the pressures are scaled by 0.0075: 100 reads 0.7500 and 10 reads 0.0750.
    doc.AutoPressure[doc::PgStart] = 100.0f;
    doc.AutoPressure[doc::PgEnd] = 10.0f;
    measure(1, 2);
    records(1);
    const std::string text = autoExport();
    EXPECT_NE(text.find("\"Convert Analog1->Prs.    : \",\"Cnv. Value\",0,\"Prs. value of auto-measurement-start(PG VK6)\",0.7500\r\n"
                        "\"Convert Analog1->Prs.    : \",\"Cnv. Value\",0,\"Prs. value of auto-measurement-end(PG VK6)\",0.0750\r\n"
                        "\"Convert Analog1->Temp.   : \""),
              std::string::npos);
    plant.plcFlagOn = true;
    plant.autoStart = true;
    const std::string one = autoExport();
    // The search text runs on into the temperature line, which proves that no second pressure line
    // stands between them.
    EXPECT_NE(one.find("\"Convert Analog1->Prs.    : \",\"Cnv. Value\",0\r\n\"Convert Analog1->Temp.   : \""),
              std::string::npos);
}

TEST_F(CsvFiles, FourHostRowPatterns) {
    measure(1, 2);
    doc.TrendExtraSwitch[0] = 1;  // Trend rows: no channel on, T.P. is value 0
    records(1);
    // The four patterns differ mostly in the blanks around the commas, so they are compared
    // character by character. The last number shown is total pressure: value 3 of the record in a
    // scan (6.00E-10), value 0 in a trend (1.50E-10).
    struct Case {
        doc::RowStyle style;
        const char* start;
    } cases[] = {
        {doc::RowStyle::ScanHost, "       1  ,000:00:00.000,2024/3/7  9:5:3:0, G0             ,LOT-0                         , 1        ,1.00E-99 ,1.00E-99 ,6.00E-10 , "},
        {doc::RowStyle::ScanTwinHost, "       1  ,000:00:00.000,2024/3/7  9:5:3:0, G0            , LOT-0                          ,1       , 1.00E-99 ,1.00E-99 ,6.00E-10 , "},
        {doc::RowStyle::TrendHost, "       1  ,000:00:00.000,2024/3/7  9:5:3:0 ,G0             ,LOT-0                          ,1       , 1.00E-99, 1.00E-99 ,1.50E-10 , "},
        {doc::RowStyle::TrendContinuous, "       1  ,000:00:00.000,2024/3/7  9:5:3:0 ,G0             ,LOT-0                          ,1        ,1.00E-99 ,1.00E-99 ,1.50E-10 , "},
    };
    for (const Case& c : cases) {
        std::string row;
        const bool scan = c.style == doc::RowStyle::ScanHost || c.style == doc::RowStyle::ScanTwinHost;
        doc::AppendCsvRowText(row, doc, plant, *doc.Record(0), scan, c.style, 1, 0.0, start);
        // Only the start of the row is compared; a row shorter than the pattern fails as well.
        EXPECT_EQ(row.substr(0, std::string(c.start).size()), c.start) << static_cast<int>(c.style);
    }
}

TEST_F(CsvFiles, AnalogTwoSweeps) {
    measure(1, 2);
    doc.MeasurementMode = 3;
    doc.Recipe().setU8(doc::rcp::Mode, 3);
    doc.AppliedRecipe.analogFirstMass = 1;
    doc.AppliedRecipe.analogLastMass = 2;
    doc.SetSensorTypeValue(4, 10);
    for (int m = 1; m <= 400; ++m) doc.CalibrationTable[m].DacValue = 10 * m;
    // Fixed times, since the text of the golden file must not depend on when the test runs.
    doc.StartTime = 1709802303;
    doc.EndTime = 1709802363;
    for (int k = 0; k < 2; ++k) {
        doc.AnalogBlocks.push_back(std::make_unique<doc::AnalogSweep>());
        // The second sweep is the first one shifted by a point, so sweeps written in the wrong
        // order would show.
        for (int j = 0; j < doc::kAnalogSweepSize; ++j) doc.AnalogBlocks[k]->Value[j] = 1e-12f * static_cast<float>(j + k);
    }
    // This save isn't automatic and takes its path from the dialog, so the answer must be queued
    // before the call.
    log.ui.saveAnswers.push_back(csv + "analog.CSV");
    doc.SaveAnalogAsText();
    const std::string text = readAll(csv + "analog.CSV");
    EXPECT_NE(text.find("\"DAC Ch\",\"  AMU \",1,2\r\n"), std::string::npos);
    expectGolden(text, "analog_two_sweeps.csv");
}

TEST_F(CsvFiles, BackgroundProposalEndsInBG) {
    measure(2, 2);
    records(1);
    doc.BackgroundActiveFlag = 1;
    // The data file's name gets _BG and the CSV extension. The second path already ends in _BG,
    // which must not be added twice.
    doc.SetPathName(folder + "S2_240307_090503.kzt", false);
    doc.SaveTrendAsText();
    doc.SetPathName(folder + "S2_240307_090503_BG.CSV", false);
    doc.SaveTrendAsText();
    ASSERT_EQ(log.ui.dialogs.size(), 2u);
    EXPECT_EQ(log.ui.dialogs[0].proposedPath, folder + "S2_240307_090503_BG.CSV");
    EXPECT_EQ(log.ui.dialogs[0].title, "Save As Text.  Sensor 2");
    EXPECT_EQ(log.ui.dialogs[1].proposedPath, folder + "S2_240307_090503_BG.CSV");
}

TEST_F(CsvFiles, ContinuousCsvAfterThreeRecords) {
    measure(2, 2, 3);
    records(1);
    // The export writes the heading and the first row; each append then adds the newest record.
    autoExport();
    for (int n = 2; n <= 3; ++n) {
        records(n);
        ASSERT_TRUE(doc.AppendTrendCsvRow());
    }
    const std::string text = readAll(doc.TrendCsvPath);
    EXPECT_NE(text.find("\"Start Time               : \",2024/03/07 09:05:03\r\n"), std::string::npos);
    // The append also moves the end time in the heading: record 2 is 3600.5 s after the start,
    // hence 10:05:03.
    EXPECT_NE(text.find("\"End   Time               : \",2024/03/07 10:05:03\r\n"), std::string::npos);
    expectGolden(text, "trend_continuous.csv");
    // Without a path there is no file to continue, and the append reports false.
    doc.TrendCsvPath.clear();
    doc.ScanCsvPath.clear();
    EXPECT_FALSE(doc.AppendScanCsvRow());
}

TEST_F(CsvFiles, ContinuousCsvEditedByHandOnlyGetsTheRow) {
    measure(1, 2, 3);
    records(2);
    doc.ScanCsvPath = csv + "edited.CSV";
    // This end time is too short to be overwritten in place. The append must leave the line as it
    // is and still add its row. The stream is a temporary, so the file is closed before the append
    // opens it.
    std::ofstream(doc.ScanCsvPath, std::ios::binary) << "\"End   Time               : \",short\r\nrest\r\n";
    ASSERT_TRUE(doc.AppendScanCsvRow());
    const std::string text = readAll(doc.ScanCsvPath);
    // 37 characters of the first line, 6 of the second and 11 of the new row, numbered 2 after the
    // record count.
    EXPECT_EQ(text.substr(0, 54), "\"End   Time               : \",short\r\nrest\r\n       2  ,");
    EXPECT_NE(text.find("       2  ,"), std::string::npos);
}

TEST_F(CsvFiles, LotAndDateTwinsOfAPlcRemoteScan) {
    host.folder = folder;
    host.plc = true;
    plant.autoCsv = true;
    plant.plcFlagOn = true;
    plant.nextLot = "A123";
    plant.nextGlass = "G7";
    plant.csvPath = "csv";  // relative: in the program folder, separator added
    measure(1, 3);
    // The clock is set before the files are started because their names and month folders are
    // formed from it.
    clock.setNow(kMay17);
    start = kMay17;
    ASSERT_TRUE(doc.StartSplitFiles());
    const std::string lotTwin = csv + "LotData/2024_05/S3_240517_140309_A123.CSV";
    ASSERT_TRUE(exists(lotTwin));
    EXPECT_TRUE(exists(csv + "DateData/2024_05/S3_240517_140309.CSV"));
    std::string text = readAll(lotTwin);
    EXPECT_NE(text.find("\"Data File Name           : \",\"S3_240517_140309_A123.CSV\"\r\n"), std::string::npos);
    // Before the first record the end time equals the start time; the three replies then move it
    // on to 14:03:12.
    EXPECT_NE(text.find("\"End   Time               : \",2024/05/17 14:03:09\r\n"), std::string::npos);
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(reply(kMay17 + i), doc::SplitAppend::Ok);
    text = readAll(lotTwin);
    EXPECT_NE(text.find("\"Start Time               : \",2024/05/17 14:03:09\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"End   Time               : \",2024/05/17 14:03:12\r\n"), std::string::npos);
    expectGolden(text, "scan_lot_twin.csv");
    // A new lot's twin counts from 1 with elapsed times from 0; the date twin goes on.
    plant.nextLot = "B9";
    ASSERT_EQ(reply(kMay17 + 4), doc::SplitAppend::Ok);
    const std::string b9 = readAll(csv + "LotData/2024_05/S3_240517_140313_B9.CSV");
    EXPECT_NE(b9.find("\r\n       1  ,000:00:00.000,2024/5/17  14:3:13:0, "), std::string::npos);
    // Elapsed time counts from the first reply, so the fourth, three seconds later, reads 3.000.
    // The row clock is the start plus that time: 14:03:09 + 3 s.
    const std::string date = readAll(csv + "DateData/2024_05/S3_240517_140309.CSV");
    EXPECT_NE(date.find("\r\n       4  ,000:00:03.000,2024/5/17  14:3:12:0, "), std::string::npos);
}

TEST_F(CsvFiles, TrendTwinAlwaysHasTheHostColumnsAndOutlivesAnEmptyDataFile) {
    host.folder = folder;
    host.plc = true;
    plant.autoCsv = true;
    plant.nextLot = "L";
    measure(2, 3, 3);
    clock.setNow(kMay17);
    ASSERT_TRUE(doc.StartSplitFiles());
    // The path is taken while the files are still open, to look for the data file after the
    // finish.
    const std::string lot = st().Files[doc::SplitLot].Path;
    doc.MeasuringFlag = 0;
    doc.FinishSplitFiles();
    EXPECT_FALSE(exists(lot));  // no record at Sampling: deleted
    const std::string twin = readAll(csv + "LotData/2024_05/S3_240517_140309_L.CSV");
    // hostShown isn't set here, yet the twin has the substrate, lot and step columns.
    EXPECT_NE(twin.find("\"Substrate No\",\"Lot ID                        \",\"Step ID \","), std::string::npos);
    EXPECT_EQ(twin.substr(twin.size() - 2), "\r\n");
}

}  // namespace

namespace {

TEST_F(CsvFiles, AnExportThatCannotBeWrittenSaysSoAndKeepsTheTarget) {
    measure(1, 2);
    records(1);
    // The folder is never created, so opening the file must fail. The path is still recorded, one
    // error box appears and the progress window is closed again.
    plant.csvPath = folder + "missing/";
    doc.AutoCsvExport = 1;
    doc.SaveScanAsText();
    doc.AutoCsvExport = 0;
    EXPECT_EQ(doc.ScanCsvPath, folder + "missing/S2_240307_090503.CSV");
    ASSERT_EQ(log.ui.boxes.size(), 1u);
    EXPECT_EQ(log.ui.boxes[0].second, "File error");
    EXPECT_TRUE(log.log.has("window-message:Writing"));
    EXPECT_TRUE(log.log.has("window-message-closed"));
}

}  // namespace

namespace {

// The rows of a CSV text after its column heading, each with its CR LF.
std::vector<std::string> rowsOf(const std::string& text) {
    std::vector<std::string> out;
    // Starts behind the line break of the column heading, which the text must contain. A last
    // piece without CR LF is left out, so a cut row isn't counted.
    std::size_t at = text.find("\r\n", text.find("\"Count   \"")) + 2;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) break;
        out.push_back(text.substr(at, end + 2 - at));
        at = end + 2;
    }
    return out;
}

// A twin of many pages holds its rows and nothing else: each ends with its
// last value and CR LF, none is padded to a page.
TEST_F(CsvFiles, TwinRowsOfManyPagesEndWithTheirLastValue) {
    host.folder = folder;
    host.plc = true;
    plant.autoCsv = true;
    plant.nextLot = "L";
    measure(2, 3);
    clock.setNow(kMay17);
    start = kMay17;
    ASSERT_TRUE(doc.StartSplitFiles());
    for (int i = 1; i <= 60; ++i) ASSERT_EQ(reply(kMay17 + i), doc::SplitAppend::Ok);
    const std::string text = readAll(csv + "LotData/2024_05/S3_240517_140309_L.CSV");
    // Makes sure the text spans more than three pages of 4096 bytes; a shorter one would prove
    // nothing about page limits.
    ASSERT_GT(text.size(), 3 * 4096u);
    const std::vector<std::string> rows = rowsOf(text);
    ASSERT_EQ(rows.size(), 60u);
    std::string joined;
    for (std::size_t n = 0; n < rows.size(); ++n) {
        // The first 8 characters hold the row number, aligned to the right.
        EXPECT_EQ(std::atoi(rows[n].substr(0, 8).c_str()), int(n + 1));
        // The third character from the end is the one before CR LF.
        EXPECT_NE(rows[n][rows[n].size() - 3], ' ') << n + 1;
        joined += rows[n];
    }
    // The joined rows must be the very end of the file. This catches padding after the last row,
    // which rowsOf() would drop.
    EXPECT_EQ(text.substr(text.size() - joined.size()), joined);
}

// The continuous file, record by record over several pages, is byte for
// byte the export of the whole list; a row cut short by a killed program
// (any length of it) is gone at the next append.
TEST_F(CsvFiles, ContinuousCsvOfManyPagesEqualsTheExportAndLosesACutRow) {
    constexpr int kRows = 150;
    // Lengths of the cut row: none, one byte, nine bytes, and the largest size_t, which the min()
    // below brings down to a whole row without its LF.
    for (const std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(9), std::size_t(0) - 1}) {
        SCOPED_TRACE(cut);
        measure(2, 2, 3);
        records(1);
        autoExport();
        const std::string path = doc.TrendCsvPath;
        for (int n = 2; n <= kRows; ++n) {
            records(n);
            if (n == kRows - 10 && cut != 0) {
                // Half of a row, as a write stopped by a kill leaves it.
                std::string row;
                // The number 99 doesn't fit this place in the file, so remains of the cut row
                // would stand out.
                doc::AppendCsvRowText(row, doc, doc.SplitSvc(), *doc.Record(n - 1), false, doc::RowStyle::Plain, 99,
                                      0.0, start);
                row.resize(std::min(cut, row.size() - 1));
                std::ofstream(path, std::ios::binary | std::ios::app) << row;
            }
            ASSERT_TRUE(doc.AppendTrendCsvRow());
        }
        const std::string continuous = readAll(path);
        ASSERT_GT(continuous.size(), 2 * 4096u);
        ::unlink(path.c_str());
        // The continuous file was deleted first, so the export writes the whole list afresh. The
        // row count below catches the case of both texts lacking the same rows.
        EXPECT_EQ(continuous, autoExport());
        EXPECT_EQ(rowsOf(continuous).size(), std::size_t(kRows));
        ::unlink(path.c_str());
    }
}

}  // namespace
