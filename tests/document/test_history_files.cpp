/*
 * Checks the texts and files that a document produces from its history: integrals over trend
 * records, SEM correction and calibration logs, and the end-of-step files. Each test fills fields
 * of the fixture's document, calls one writer and compares the result with an exact string or a
 * golden file, so column spacing, exponent width and line ends are part of the contract.
 * HistoryFiles adds a recording dialog to SplitTest, and EndOfStepLogs builds on it with channel
 * masses and a table of step values. Files go below the fixture's folder, and their names carry
 * the sensor number, so a test sets SensorNumber before it writes them.
 */
#include <cstring>
#include <sys/stat.h>

#include <set>

#include "document/history_files.h"
#include "tests/document/split_fakes.h"

using namespace splitfakes;

namespace {

// Stands in for the integral dialog: it keeps a copy of the texts of every call and returns a
// preset answer, so no test waits for a user.
class RecordingIntegralUi final : public doc::IntegralUi {
public:
    std::set<int> hidden;
    // Answer 3 leads on to the save dialog; tests that leave it at 1 look only at the texts.
    int answer = 1;
    std::vector<Texts> shown;
    int runIntegralDialog(const Texts& t) override {
        shown.push_back(t);
        return answer;
    }
    // The index counts from 0, so hiding channel 2 takes hidden = {1}.
    bool traceShown(const CVarnixMVXDoc&, int index) override { return hidden.count(index) == 0; }
};

class HistoryFiles : public SplitTest {
protected:
    void SetUp() override {
        SplitTest::SetUp();
        // The registration is not tied to one document, so it has to be undone in TearDown.
        doc::SetIntegralUi(&ui);
    }
    void TearDown() override {
        // ui is a member and goes away with the fixture; clearing the pointer first keeps a later
        // test from calling into it.
        doc::SetIntegralUi(nullptr);
        SplitTest::TearDown();
    }
    // Trend channels 1..3 on, T.P. on; record k at 10 s x k.
    void trend(const std::vector<std::vector<float>>& values) {
        measure(2, 3);
        doc.AppliedRecipe.channelOn[1] = 1;
        doc.MeasuringFlag = 0;
        for (std::size_t k = 0; k < values.size(); ++k) {
            // Four values per record: channels 1 to 3, then T.P. as the last.
            ASSERT_TRUE(doc.AllocateRecord(static_cast<int>(k), 4));
            CMVXData& r = *doc.Record(static_cast<int>(k));
            r.ElapsedSeconds = 10.0 * static_cast<double>(k);
            r.TimeStamp = kMay17 + 10 * static_cast<std::int64_t>(k);
            for (std::size_t v = 0; v < values[k].size(); ++v) r.Values()[v] = values[k][v];
        }
        doc.RecordCount = static_cast<int>(values.size());
        doc.DataFileTitle = "S3_240517_140309";
    }
    RecordingIntegralUi ui;
};

TEST_F(HistoryFiles, IntegralOfTwoRecordsTenSecondsApart) {
    trend({{1e-10f, 0, 0, 0}, {3e-10f, 0, 0, 0}});
    const int span[2] = {1, 0};  // the view may give the span backwards
    doc.ShowIntegralResult(span);
    ASSERT_EQ(ui.shown.size(), 1u);
    // The area under the line between both records: (1e-10 + 3e-10) / 2 x 10 s = 2e-9. The
    // exponent has three digits.
    EXPECT_EQ(ui.shown[0].values[0], " 2.00e-009 (A*s)");
    EXPECT_EQ(ui.shown[0].startTime, "14:03:09");
    EXPECT_EQ(ui.shown[0].endTime, "14:03:19");
    EXPECT_EQ(ui.shown[0].values[3], "---------- (A*s)");  // channel 4 is off
}

TEST_F(HistoryFiles, ASpanOfOneRecordIntegratesToZero) {
    trend({{1e-10f, 1, 1, 1}, {3e-10f, 1, 1, 1}});
    const int span[2] = {1, 1};
    // Start and end are the same record, so no time passes and the sum is 0 whatever the values
    // are.
    doc.ShowIntegralResult(span);
    EXPECT_EQ(ui.shown[0].values[0], " 0.00e+000 (A*s)");
}

TEST_F(HistoryFiles, HiddenChannelKeepsItsPlaceAndSavedFileIsExact) {
    // Channels 1, 2, 3 then T.P. in each record; channel 2 hidden.
    trend({{1, 2, 3, 4}, {1, 2, 5, 8}});
    ui.hidden = {1};
    // Asks for the result to be saved after the dialog closes.
    ui.answer = 3;
    doc.PressureUnit = 1;
    doc.SetPathName(folder + "S3_240517_140309.kzt", false);
    // The user picks another name than the proposed one, and the text has to go to the picked
    // file.
    log.ui.saveAnswers.push_back(folder + "ir.TXT");
    const int span[2] = {0, 1};
    doc.ShowIntegralResult(span);
    EXPECT_EQ(ui.shown[0].values[1], "---------- (A*s)");
    // Dropping the hidden channel from the count would read T.P. here and give 60. The right value
    // is (3 + 5) / 2 x 10 = 40.
    EXPECT_EQ(ui.shown[0].values[2], " 4.00e+001 (A*s)");   // channel 3 is value 2
    // T.P. has its own slot, 20, and the pressure unit instead of amperes: (4 + 8) / 2 x 10 = 60.
    EXPECT_EQ(ui.shown[0].values[20], " 6.00e+001 (Torr*s)");
    ASSERT_EQ(log.ui.dialogs.size(), 1u);
    EXPECT_EQ(log.ui.dialogs[0].proposedPath, folder + "S3_240517_140309_IR.TXT");
    EXPECT_EQ(log.ui.dialogs[0].title, "Save of integral result");
    // The dialog shows dashes for a channel that is hidden or off, but the file leaves its line
    // out.
    EXPECT_EQ(readAll(folder + "ir.TXT"),
              "\"Data file name : \",\"S3_240517_140309\"\r\n"
              "\"Integral processing start time : \",\"14:03:09\"\r\n"
              "\"Integral processing end time   : \",\"14:03:19\"\r\n"
              "\r\n"
              "\"Integral value CH 1 : \", 1.00e+001,\"(A*s)\"\r\n"
              "\"Integral value CH 3 : \", 4.00e+001,\"(A*s)\"\r\n"
              "\"Integral value T.P. : \", 6.00e+001,\"(Torr*s)\"\r\n");
}

TEST_F(HistoryFiles, SemAdjustHistoryFileIsCreatedAndExact) {
    doc.SensorNumber = 2;
    clock.setNow(kMay17);
    auto& h = doc.Extension<doc::HeCalibHistory>();
    h.InitialSetCurrent = 1e-8f;
    h.TargetedCurrent = 2.5e-9f;
    EXPECT_FALSE(doc.WriteSemAdjustFile());  // empty history: nothing written
    EXPECT_FALSE(exists(folder + "SEMADJ2.TXT"));
    // Adds an entry stamped with the fake clock and writes the file in the same call, so no
    // separate write is needed.
    doc.RecordSemCorrection(0);
    EXPECT_EQ(readAll(folder + "SEMADJ2.TXT"),
              "\"He calib. date\",    \"Time\",    \"Init. set current value\",   \"Targeted current value\",   "
              "\"SEM voltage\",  \"Calibration complete state\"\r\n"
              " \"2024/05/17\",     \"14:03:09\",         1.00E-008,                   2.50E-009,               "
              "1.500,       \"Normal end\"\r\n");
}

TEST_F(HistoryFiles, EndStatesAndTheHundredEntryLimit) {
    doc.SensorNumber = 2;
    auto& h = doc.Extension<doc::HeCalibHistory>();
    doc.RecordSemCorrection(7);
    EXPECT_STREQ(h.Records[0].EndState, "Retrial");
    // The flag adds the bracketed text to each entry recorded while it is set. Recording does not
    // clear it, so the next two entries both carry it.
    h.SemCorrectedFlag = 1;
    doc.RecordSemCorrection(0);
    EXPECT_STREQ(h.Records[1].EndState, "Normal end[SEM voltage was corrected.]");
    doc.RecordSemCorrection(2);
    // A long state text joined with the suffix must come through uncut, both in the record and in
    // the file further down.
    EXPECT_EQ(std::string(h.Records[2].EndState),
              "Forced end (SEM value before He sensitivity calibration adopted)[SEM voltage was corrected.]");
    h.SemCorrectedFlag = 0;
    // Adds 98 entries to the 3 above, 101 in total, one more than the history holds.
    for (int i = 3; i < 101; ++i) doc.RecordSemCorrection(1);
    EXPECT_EQ(h.Count, 100);
    // The former second entry has moved to index 0, and "Retrial" is gone.
    EXPECT_STREQ(h.Records[0].EndState, "Normal end[SEM voltage was corrected.]");  // the oldest went
    const std::string text = readAll(folder + "SEMADJ2.TXT");
    int lines = 0;
    for (char c : text) lines += c == '\n';
    // One header line and 100 entries: the file mirrors the history and drops the oldest entry as
    // well.
    EXPECT_EQ(lines, 101);
    EXPECT_NE(text.find("\"Forced end (SEM value before He sensitivity calibration adopted)[SEM voltage was corrected.]\""),
              std::string::npos);
}

TEST_F(HistoryFiles, CalibrationResultFilesGrowWithOneHeader) {
    doc.SensorNumber = 4;
    doc.PressureUnit = 1;
    doc.AppliedRecipe.calibrationMass = 4;
    doc.AppliedRecipe.calibrationPressure = 1e-4f;
    doc.AppliedRecipe.calibrationCurrent = 2e-9f;
    clock.setNow(kMay17);
    EXPECT_TRUE(doc.WriteAdjustLog());
    // The second call appends to the file. The header is written only when the file is new, so the
    // same row follows twice.
    EXPECT_TRUE(doc.WriteAdjustLog());
    const std::string line = "\"2024/05/17\",  \"14:03:09\",    4,        1.00E-004,             2.00E-009,           1.500\r\n";
    EXPECT_EQ(readAll(folder + "ADJUST4.TXT"),
              "\"Calib. date\", \"Time\",     \"Mass No.\", \"Calib. press.[Torr]\", \"Calib. current[A]\", "
              "\"SEM voltage at end[kV]\"\r\n" + line + line);
    doc.AppliedRecipe.semGainMass = 40;
    doc.AppliedRecipe.semGain = 1000;
    // Goes to a file of its own with other columns. The four zero columns are currents and
    // pressures that this test never sets.
    EXPECT_TRUE(doc.WriteAdjustBySemGainLog());
    EXPECT_EQ(readAll(folder + "ADJUST_BySEMGain4.TXT"),
              "\"Calib. date\", \"Time\",     \"Mass No.\", \"FC Ion Current[A]\", \"TP during FC[Torr]\", "
              "\"SEM Ion Current[A]\", \"TP during SEM[Torr]\", \"Setting Gain\", \"SEM voltage at end[kV]\"\r\n"
              "\"2024/05/17\", \"14:03:09\",   40,          0.00E+000,            0.00E+000,            "
              "0.00E+000,            0.00E+000,              1000,           1.500\r\n");
}

TEST_F(HistoryFiles, EndOfStepDayFile) {
    doc.SensorNumber = 7;
    doc.WriteEndOfStepDayFile();  // no folder yet: skipped silently
    EXPECT_FALSE(exists(folder + "EndOfStepLog/1Day_7.txt"));
    // The day file writer does not make the folder, so the test has to; the step log and the
    // 30-day file create it themselves.
    ASSERT_EQ(::mkdir((folder + "EndOfStepLog").c_str(), 0777), 0);
    auto& day = doc.EndOfStepDay;
    std::snprintf(day.DayText, sizeof day.DayText, "%s", "20240517");
    day.Value[0][1] = 1.234e-7f;
    day.StepCount[0][1] = 3;
    for (int i = 0; i < 5; ++i) doc.EndOfStepReference[0][1][i] = static_cast<float>(i + 1);
    doc.WriteEndOfStepDayFile();
    const std::string text = readAll(folder + "EndOfStepLog/1Day_7.txt");
    int lines = 0;
    for (char c : text) lines += c == '\n';
    // One date line, then 22 rows of 7 lines each: the row name and three pairs of a value line
    // and a reference line. 1 + 22 x 7 = 155.
    EXPECT_EQ(lines, 155);
    const std::string head =
              "20240517\r\nch1\r\n1.234000e-07 3\r\n"
              "1.000000e+00 2.000000e+00 3.000000e+00 4.000000e+00 5.000000e+00\r\n"
              "0.000000e+00 0\r\n0.000000e+00 0.000000e+00 0.000000e+00 0.000000e+00 0.000000e+00\r\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // What the connect reads back is what was written.
    doc::EndOfStepDayStats back;
    doc::EndOfStepReferenceTable reference = {};
    ASSERT_TRUE(doc::ReadEndOfStepDayFile(folder + "EndOfStepLog/1Day_7.txt", back, reference));
    EXPECT_STREQ(back.DayText, "20240517");
    // The file holds seven significant digits, so the value read back is compared with a
    // tolerance.
    EXPECT_FLOAT_EQ(back.Value[0][1], 1.234e-7f);
    EXPECT_EQ(back.StepCount[0][1], 3);
    EXPECT_FLOAT_EQ(reference[0][1][4], 5.0f);
}

// Expected files are read from the source tree, not from the test's folder, and are compared byte
// for byte.
std::string golden(const std::string& name) {
    return readAll(std::string(CORVANE_SOURCE_DIR) + "/tests/document/golden/" + name);
}

// Adds a step table whose first index selects the highest, lowest and middle value and whose
// second is the row. Everything starts at the values that mean "nothing measured", so a test sets
// only the rows it needs.
class EndOfStepLogs : public HistoryFiles {
protected:
    void SetUp() override {
        HistoryFiles::SetUp();
        doc.SensorNumber = 7;
        auto& r = doc.AppliedRecipe;
        r.channelMass[0] = 2;
        r.channelMass[1] = 4;
        r.channelMass[2] = 28;
        // The two ratio rows log the 16-bit words after the channel masses.
        const std::int16_t ratio[2] = {18, 44};
        std::memcpy(reinterpret_cast<unsigned char*>(r.channelMass) + sizeof r.channelMass, ratio, sizeof ratio);
        for (int row = 0; row < doc::kEndOfStepRows; ++row) {
            // The smallest normal float and, below it, the largest one: any usual reading replaces
            // them in a search for the highest and lowest value.
            step[0][row] = 1.1754944e-38f;   // start values: logged as 0
            step[1][row] = 3.4028235e38f;
            step[2][row] = 0.0f;
        }
    }
    float step[3][doc::kEndOfStepRows];
    static constexpr std::int64_t kDay1 = 1704164645;   // 2024-01-02 03:04:05 UTC
};

TEST_F(EndOfStepLogs, DailyLogHeaderOnceThenOneRowPerStep) {
    step[0][1] = 3e-7f, step[1][1] = 1e-7f, step[2][1] = 2e-7f;
    step[0][3] = 5e-6f, step[1][3] = 2e-6f, step[2][3] = 3.5e-6f;
    doc.WriteEndOfStepStepLog(kDay1, step);   // the folder is made first
    // The second step comes 355 s later, at 03:10:00 on the same day, so it lands in the same file
    // without a second header.
    step[0][1] = 5e-7f, step[1][1] = 2e-7f, step[2][1] = 3.5e-7f;
    // Row 3 goes back to its start values, so its columns show 0 in the second line and not the
    // numbers of the first step.
    step[0][3] = 1.1754944e-38f, step[1][3] = 3.4028235e38f, step[2][3] = 0.0f;
    doc.WriteEndOfStepStepLog(kDay1 + 355, step);
    EXPECT_EQ(readAll(folder + "EndOfStepLog/20240102_7.csv"), golden("eos_daily.csv"));
}

TEST_F(EndOfStepLogs, YearlyLogCarriesTheReferencesUnderTheNewDate) {
    auto& ref = doc.EndOfStepReference;
    // The yearly log takes the last of the five references of each row, index 4.
    ref[0][1][4] = 4e-7f, ref[1][1][4] = 1.5e-7f, ref[2][1][4] = 2.75e-7f;
    ref[0][2][4] = 1.1754944e-38f;   // never set from a step: 0
    // The lowest values of the other rows get their start value, which has to be logged as 0 too;
    // row 1 keeps its 1.5e-7.
    for (int row = 1; row <= 22; ++row)
        if (row != 1) ref[1][row][4] = 3.4028235e38f;
    ref[1][2][4] = 0.0f;
    // One day later is 2024-01-03: the row gets that date, while the file name carries only the
    // year.
    doc.WriteEndOfStepYearLog(kDay1 + 86400);
    EXPECT_EQ(readAll(folder + "EndOfStepLog/2024_7.csv"), golden("eos_yearly.csv"));
}

TEST_F(EndOfStepLogs, ThirtyDayFileRewrittenWholeAndDeleted) {
    auto& h = doc.EndOfStepHistory;
    EXPECT_STREQ(h.Date[29], "Non");
    // This first write, with every day still unused, must leave no trace: the second one replaces
    // the file instead of adding to it.
    doc.WriteEndOfStepHistoryFile();
    std::snprintf(h.Date[0], sizeof h.Date[0], "%s", "20240102");
    h.Average[0][1] = 2.75e-7f;
    h.StepCount[0][1] = 2;
    doc.WriteEndOfStepHistoryFile();
    const std::string path = folder + "EndOfStepLog/30Day_Ave_7.txt";
    EXPECT_EQ(readAll(path), golden("eos_30day.txt"));
    doc::EndOfStepHistoryTable back;
    // Reads the same file back, which shows that the reader accepts the layout with unused days in
    // it.
    ASSERT_TRUE(doc::ReadEndOfStepHistoryFile(path, back));
    EXPECT_STREQ(back.Date[0], "20240102");
    EXPECT_EQ(back.StepCount[0][1], 2);
    doc.DeleteEndOfStepHistoryFile();
    EXPECT_FALSE(exists(path));
}

}  // namespace
