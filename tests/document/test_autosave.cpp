/*
 * Drives documents filled by the shared fixture through AutoSaveMeasurement, AutoSaveWhenFull and
 * ResetForNewMeasurement, then checks the file on disk, the document's path and title, and often
 * the contents by reopening the file in a second document. Folder, inspection states and texts
 * come from the fake host in s, and message boxes are collected there too. For analog sweeps the
 * order of saves matters: the first writes the whole file and later ones append to it. Some tests
 * change the current folder, the file size limit or the time zone, which belong to the whole
 * process. The naming helpers are also tested directly.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "document/doc_naming.h"
#include "platform/core/text_file.h"
#include "tests/document/doc_test_env.h"

namespace {

class DocAutoSave : public DocTest {
protected:
    // Sensor 5 measuring analog sweeps of 200 samples, started on 2 January.
    void analogSweepDoc(CVarnixMVXDoc& d) {
        // Mode 3 is what gives the .kza files in the analog tests; sensor 5 gives the S5 in their
        // names.
        wireAs(d, 5, 3);
        d.ExtendedUnitFlag = 1;
        // Value 4 sets the sweep length at 20 samples a unit: 10 gives 200 samples, so 800 bytes
        // of floats for each appended sweep.
        d.SetSensorTypeValue(4, 10);
        d.StartTime = kJan2;
    }
};

// A file counts as present only if it can be opened for reading.
bool exists(const std::string& p) { return std::ifstream(p).good(); }

// 2023-11-30 23:59:58 UTC and 2024-05-06 07:08:09 UTC
constexpr std::int64_t kNov30 = 1701388798;
constexpr std::int64_t kMay6 = 1714979289;

// The name is built from the sensor number and a record's time, here two seconds before midnight,
// so a name taken from a later moment could already carry another date. The saved file must also
// open again with all four records.
TEST_F(DocAutoSave, SavesUnderTheNameOfTheFirstRecord) {
    CVarnixMVXDoc d;
    fillRecords(d, 2, 4, kNov30, 12);
    d.AutoSaveMeasurement();
    const std::string path = folder + "S12_231130_235958.kzt";
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(d.PathName(), path);
    EXPECT_EQ(d.Title(), "Sensor 12 Chamber A -connecting- S12_231130_235958");
    EXPECT_EQ(d.DataFileTitle, "S12_231130_235958");
    EXPECT_EQ(d.RecordCount, 4);  // records stay until the next reset
    CVarnixMVXDoc back;
    ASSERT_TRUE(back.OnOpenDocument(path));
    EXPECT_EQ(back.RecordCount, 4);
}

TEST_F(DocAutoSave, CreatesAMissingDataFolderWithItsParents) {
    s.host.folder = folder + "new/S12/";
    // The first pass has to create both folder levels, the second finds them in place. Mode 1
    // gives the extension .kzs and mode 2 gives .kzt, so the two saves do not share a file.
    for (int mode : {1, 2}) {
        CVarnixMVXDoc d;
        fillRecords(d, mode, 2, kNov30, 12);
        d.AutoSaveMeasurement();
        EXPECT_TRUE(exists(folder + "new/S12/S12_231130_235958" + (mode == 1 ? ".kzs" : ".kzt"))) << mode;
    }
    // AutoSaveWhenFull needs a fresh folder of its own: new/S12/ exists by now and would hide a
    // save that creates nothing.
    s.host.folder = folder + "full/S12/";
    CVarnixMVXDoc d;
    fillRecords(d, 1, 2, kNov30, 12);
    d.AutoSaveWhenFull();
    EXPECT_TRUE(exists(folder + "full/S12/S12_231130_235958.kzs"));
    EXPECT_EQ(d.PathName(), folder + "full/S12/S12_231130_235958.kzs");
}

// A document without records is a quiet case, not a failure: neither save may set a path or raise
// a box.
TEST_F(DocAutoSave, NothingIsWrittenWithoutRecords) {
    CVarnixMVXDoc d;
    fillRecords(d, 1, 0, kNov30);
    d.AutoSaveMeasurement();
    d.AutoSaveWhenFull();
    EXPECT_TRUE(d.PathName().empty());
    EXPECT_TRUE(s.ui.boxes.empty());
}

// Both saves use the same document and time, so the names differ only by the inspection text.
// AutoSaveWhenFull leaves _LIN out, which yields a second file and moves the document's path to
// it.
TEST_F(DocAutoSave, InspectionTextFollowsTheTimeOnlyForTheMeasurementEnd) {
    s.host.states["LINEARITY"] = 50;
    s.host.texts["LINEARITY/Text"] = "_LIN";
    CVarnixMVXDoc d;
    fillRecords(d, 2, 2, kMay6, 2);
    d.AutoSaveMeasurement();
    EXPECT_TRUE(exists(folder + "S2_240506_070809_LIN.kzt"));
    d.AutoSaveWhenFull();
    EXPECT_TRUE(exists(folder + "S2_240506_070809.kzt"));
    EXPECT_EQ(d.PathName(), folder + "S2_240506_070809.kzt");
}

// InspectionTexts joins the texts of the inspections that count in the document's mode and are in
// the right state. The sub-step picks the numbered entry: SENS at sub-step 3 gives Text3.
// INSPECT/Text6 is present on purpose, so the empty result for sub-step 6 comes from the range and
// not from a missing text.
TEST_F(DocAutoSave, InspectionTextsByModeStateAndStep) {
    s.host.texts = {{"LEAKTEST/Text", "_LEAK"}, {"TP_CALIB/Text1", "_全圧補正前"},
                    {"TP_CALIB/Text2", "_全圧補正後"}, {"SENS/Text3", "_S3"},
                    {"INSPECT/Text5", "_I5"},   {"BASE/Text1", "_B1"},     {"LOCAL/Text", "_LOC"},
                    {"MASS/Text", "_M"},        {"RESO/Text", "_R"},       {"INSPECT/Text6", "_I6"}};
    struct Case {
        int mode;
        std::map<std::string, int> states, subs;
        std::string texts;
    };
    // States are compared closely: LEAKTEST counts at 40 but not at 41, and TP_CALIB takes Text1
    // at 70 and Text2 at 150. The mode filters as well: MASS at 80 adds _M in mode 3 and nothing
    // in mode 2, and LEAKTEST at 40 adds nothing in mode 1.
    const Case cases[] = {
        {2, {{"LEAKTEST", 40}, {"TP_CALIB", 150}, {"LOCAL", 40}}, {}, "_LEAK_全圧補正後_LOC"},
        {2, {{"TP_CALIB", 70}}, {}, "_全圧補正前"},
        {6, {{"SENS", 80}}, {{"SENS", 3}}, "_S3"},
        {1, {{"LEAKTEST", 40}, {"INSPECT", 70}}, {{"INSPECT", 5}}, "_I5"},
        {1, {{"INSPECT", 70}}, {{"INSPECT", 6}}, ""},          // entry outside 1..5
        {3, {{"BASE", 80}, {"MASS", 80}, {"RESO", 80}}, {{"BASE", 1}}, "_B1_M_R"},
        {2, {{"MASS", 80}, {"LEAKTEST", 41}}, {}, ""},
    };
    for (const Case& c : cases) {
        // Both maps are replaced whole, so no state of an earlier case reaches the next one.
        s.host.states = c.states;
        s.host.subSteps = c.subs;
        CVarnixMVXDoc d;
        wire(d);
        d.MeasurementMode = c.mode;
        EXPECT_EQ(d.InspectionTexts(), c.texts) << c.mode;
    }
}

// The text becomes part of a file name, so its slashes must not act as folder separators. Each
// slash turns into an underscore while the dots stay: /../../etc/x becomes _.._.._etc_x, and the
// file lands in the data folder.
TEST_F(DocAutoSave, InspectionTextsCannotLeaveTheDataFolder) {
    s.host.states["LINEARITY"] = 50;
    s.host.texts["LINEARITY/Text"] = "/../../etc/x";
    CVarnixMVXDoc d;
    fillRecords(d, 2, 1, kMay6, 2);
    d.AutoSaveMeasurement();
    EXPECT_EQ(d.PathName(), folder + "S2_240506_070809_.._.._etc_x.kzt");
    EXPECT_TRUE(exists(d.PathName()));
}

TEST_F(DocAutoSave, WhenFullFallsBackToTheCurrentFolder) {
    // A folder that cannot be made: its parent is a plain file.
    std::ofstream(folder + "plain") << "x";
    // A plain file as parent makes folder creation fail for every user, which removing permissions
    // would not do for root.
    s.host.folder = folder + "plain/S12/";
    const std::string cwd = testenv::makeTempDir("cwd");
    char old[4096];
    // The current folder is shared by the whole process, so the old one is kept and put back for
    // the tests that follow.
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    CVarnixMVXDoc d;
    fillRecords(d, 1, 3, kNov30, 12);
    const std::string title = d.Title();
    d.AutoSaveWhenFull();
    // Looked up before changing back, yet checked only afterwards, so a failed check cannot leave
    // the process in the temporary folder.
    const bool saved = exists(cwd + "S12_231130_235958.kzs");
    ASSERT_EQ(chdir(old), 0);
    EXPECT_TRUE(saved);
    // The fallback path is the bare file name, relative to the folder that was current during the
    // save. The title stays as it was, unlike after AutoSaveMeasurement.
    EXPECT_EQ(d.PathName(), "S12_231130_235958.kzs");
    EXPECT_EQ(d.Title(), title);
    EXPECT_EQ(d.RecordCount, 3);
}

TEST_F(DocAutoSave, AnalogSweepsAfterTheFirstAreAppended) {
    CVarnixMVXDoc d;
    analogSweepDoc(d);
    for (int i = 0; i < 200; ++i) d.CurrentSweep[i] = static_cast<float>(i);
    d.AutoSaveMeasurement();
    const std::string path = folder + "S5_240102_030405.kza";
    ASSERT_TRUE(exists(path));
    const auto firstSize = plat::readFileBytes(path)->size();

    // From the second sweep on, the save takes its samples from MeasuringSweep; CurrentSweep keeps
    // the first sweep. The factor 1000 marks each sweep, so sample 7 of the third reads 3007.
    for (int sweep = 2; sweep <= 3; ++sweep) {
        d.AnalogBlockCount = sweep;
        for (int i = 0; i < 200; ++i) d.MeasuringSweep[i] = static_cast<float>(1000 * sweep + i);
        d.EndTime = kJan2 + 100 * sweep;
        d.AutoSaveMeasurement();
    }
    // Each append adds 200 floats, 800 bytes, and 4 bytes more: two sweeps make 1608. A file
    // rewritten or padded on the way would miss this size.
    EXPECT_EQ(plat::readFileBytes(path)->size(), firstSize + 2 * (4 + 800));
    CVarnixMVXDoc back;
    ASSERT_TRUE(back.OnOpenDocument(path)) << back.LastReadError();
    ASSERT_EQ(back.AnalogBlocks.size(), 3u);
    EXPECT_EQ(back.AnalogBlocks[0]->Value[7], 7.0f);
    EXPECT_EQ(back.AnalogBlocks[2]->Value[7], 3007.0f);
    EXPECT_EQ(back.EndTime, kJan2 + 300);
}

// When the first sweep's file is missing, a later sweep creates it, whole
// and readable, instead of appending to nothing.
TEST_F(DocAutoSave, SweepAppendCreatesAMissingFile) {
    CVarnixMVXDoc d;
    analogSweepDoc(d);
    // A count of 2 marks this as a later sweep although nothing has been saved yet.
    d.AnalogBlockCount = 2;
    for (int i = 0; i < 200; ++i) d.CurrentSweep[i] = static_cast<float>(i);
    d.EndTime = kJan2 + 200;
    const std::string path = folder + "S5_240102_030405.kza";
    ASSERT_FALSE(exists(path));
    d.AutoSaveMeasurement();
    ASSERT_TRUE(exists(path));
    CVarnixMVXDoc back;
    ASSERT_TRUE(back.OnOpenDocument(path)) << back.LastReadError();
    EXPECT_EQ(back.EndTime, kJan2 + 200);
    EXPECT_EQ(d.PathName(), path);
}

// The path names the second save's file whatever that save gave.
TEST_F(DocAutoSave, WhenFullNamesTheCurrentFolderFileEvenWhenThatSaveFails) {
    std::ofstream(folder + "plain") << "x";
    s.host.folder = folder + "plain/S12/";
    const std::string cwd = testenv::makeTempDir("cwd");
    // A folder with the very name of the fallback file makes the second save fail too, after the
    // plain file has stopped the first.
    ASSERT_EQ(mkdir((cwd + "S12_231130_235958.kzs").c_str(), 0700), 0);  // a folder is in the way
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    CVarnixMVXDoc d;
    fillRecords(d, 1, 3, kNov30, 12);
    const std::string failure = d.AutoSaveWhenFull();
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(d.PathName(), "S12_231130_235958.kzs");
    // The failed name still enters the recent list, once, just as it stays in the document's path.
    EXPECT_EQ(s.host.recent, std::vector<std::string>{"S12_231130_235958.kzs"});
    // Both failures told to the caller, which stops first; no box here.
    EXPECT_NE(failure.find("Failed to save the data file " + folder + "plain/S12/S12_231130_235958.kzs."),
              std::string::npos) << failure;
    EXPECT_NE(failure.find("Failed to save the data file S12_231130_235958.kzs."), std::string::npos) << failure;
    EXPECT_TRUE(s.ui.boxes.empty());
    EXPECT_EQ(d.RecordCount, 3);
}

// The new name carries 2 January although the old records are from 30 November, so it does not
// come from the records being dropped. Without a split both times return to 0.
TEST_F(DocAutoSave, ResetEmptiesTheDocumentAndNamesTheNextFile) {
    CVarnixMVXDoc d;
    fillRecords(d, 2, 3, kNov30);
    d.StartTime = kNov30;
    d.EndTime = kNov30 + 5;
    d.ResetForNewMeasurement();
    EXPECT_EQ(d.RecordCount, 0);
    EXPECT_EQ(d.Records.slotsInUse(), 0);
    EXPECT_EQ(d.PathName(), "S3_240102_030405.kzt");
    EXPECT_EQ(d.Title(), "Sensor 3 Chamber A -connecting-");
    EXPECT_EQ(d.StartTime, 0);
    EXPECT_EQ(d.EndTime, 0);
    EXPECT_FALSE(d.IsModified());
    EXPECT_FLOAT_EQ(d.CurrentValues[401], 1e-15f);
    EXPECT_EQ(d.CurrentValues[402], 0.0f);

    d.MeasuringFlag = 1;
    d.ResetForNewMeasurement();
    EXPECT_EQ(d.Title(), "Sensor 3 Chamber A Tool 1 -measuring-");
    // With the split switch on, the start time survives the reset and the title loses the tool
    // name.
    d.SplitSwitchFlag = 1;
    d.StartTime = kNov30;
    d.ResetForNewMeasurement();
    EXPECT_EQ(d.StartTime, kNov30);
    EXPECT_EQ(d.Title(), "Sensor 3 Chamber A -measuring-");
}

// In mode 4 the records go as in any reset, but the path must stay, since no new automatic name is
// given.
TEST_F(DocAutoSave, ResetInCalibrationModeKeepsThePath) {
    CVarnixMVXDoc d;
    fillRecords(d, 4, 2, kNov30);
    d.SetPathName("/data/keep.kzs", false);
    d.ResetForNewMeasurement();
    EXPECT_EQ(d.PathName(), "/data/keep.kzs");
    EXPECT_EQ(d.RecordCount, 0);
    EXPECT_EQ(d.Title(), "Sensor 3 Chamber A -connecting-");
}

// Bytes outside plain ASCII are replaced one by one, so a three-byte character becomes three
// underscores. A name that is only . or .. would mean a folder and becomes empty, while dots
// inside a name stay.
TEST(DocNaming, SafeNameComponents) {
    struct Case { const char* in; const char* out; };
    for (Case c : {Case{"LOT-01_a.b", "LOT-01_a.b"}, Case{"a/b\\c", "a_b_c"}, Case{"..", ""}, Case{".", ""},
                   Case{"x..y", "x..y"}, Case{"lot 7", "lot 7"}, Case{"\xE3\x81\x82", "___"}, Case{"a:b*c?", "a_b_c_"}})
        EXPECT_EQ(doc::SafeNameComponent(c.in), c.out) << c.in;
    EXPECT_EQ(doc::SafeNameComponent(std::string(100, 'x')).size(), doc::kMaxNameComponent);
}

// Inspection texts keep whole characters: the default texts are Japanese
// and must still tell the files apart.
TEST(DocNaming, InspectionTextsKeepWholeCharacters) {
    struct Case { std::string in, out; };
    const Case cases[] = {
        {"_全圧補正前", "_全圧補正前"},
        {"_全圧補正後", "_全圧補正後"},
        {"_パラメータ", "_パラメータ"},
        {"_FC_400uA", "_FC_400uA"},
        {"a/b\\c", "a_b_c"},
        {"..", ""},
        {".", ""},
        {"/../x", "_.._x"},
        {"_\x83\x8A\x81\x5B\x83\x4E", "_リーク"},   // a legacy (CP932) text
        {"x\x83", "x_"},                               // a cut legacy character
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc::InspectionNameText(c.in), c.out) << c.in;
    EXPECT_EQ(doc::InspectionNameText(std::string(100, 'a')).size(), doc::kMaxNameComponent);
    // 63 is 30 letters plus eleven characters of 3 bytes: the cut falls between characters and
    // leaves no partial one at the end.
    EXPECT_EQ(doc::InspectionNameText(std::string(30, 'a') + "パパパパパパパパパパパパ").size(), 63u);
}

TEST(DocNaming, FileTitlesAndAutomaticNames) {
    EXPECT_EQ(doc::FileTitleOf("/a/b/S3_240102_030405.kzs"), "S3_240102_030405");
    EXPECT_EQ(doc::FileTitleOf("name"), "name");
    // Names use local time, so the zone is fixed first; tzset makes the C library take up the
    // changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(doc::AutomaticNameOf(3, kJan2), "S3_240102_030405");
    EXPECT_EQ(doc::AutomaticNameOf(12, kNov30), "S12_231130_235958");
}

}  // namespace

namespace {

// An append that meets a full disk is cut off again: the file keeps its
// earlier sweeps and still reads.
TEST_F(DocAutoSave, FailedSweepAppendLeavesTheFileReadable) {
    CVarnixMVXDoc d;
    analogSweepDoc(d);
    d.AutoSaveMeasurement();
    const std::string path = folder + "S5_240102_030405.kza";
    const auto before = *plat::readFileBytes(path);

    d.AnalogBlockCount = 2;
    struct rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Passing the size limit raises SIGXFSZ, which would end the process by default. When it is
    // ignored, the write fails with an error instead, much like a full disk.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // 100 of the 804 bytes still fit, so the append breaks off in the middle and has something to
    // cut away.
    small.rlim_cur = before.size() + 100;  // room for part of the sweep only
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    s.ui.boxes.clear();
    d.AutoSaveMeasurement();
    d.AnalogBlockCount = 3;  // the next sweep tries again, without a second box
    d.AutoSaveMeasurement();
    // The limit holds for every file the process writes, so it is lifted before the checks below.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    // Two failed saves give one box: the second failure in a row stays silent.
    ASSERT_EQ(s.ui.boxes.size(), 1u);
    EXPECT_EQ(s.ui.boxes[0].second, "File save error");
    EXPECT_EQ(s.ui.boxes[0].first.rfind("Failed to save the data file " + path + ".\n", 0), 0u)
        << s.ui.boxes[0].first;
    EXPECT_EQ(*plat::readFileBytes(path), before);
    CVarnixMVXDoc back;
    ASSERT_TRUE(back.OnOpenDocument(path)) << back.LastReadError();
    EXPECT_EQ(back.AnalogBlocks.size(), 1u);

    // With room again the next sweep is kept.
    d.AnalogBlockCount = 4;
    d.AutoSaveMeasurement();
    EXPECT_GT(plat::readFileBytes(path)->size(), before.size());
    EXPECT_EQ(s.ui.boxes.size(), 1u);
}

TEST_F(DocAutoSave, SweepAppendToAFileThisDocumentDidNotWriteLeavesItsHeader) {
    CVarnixMVXDoc d;
    wire(d);
    d.SensorNumber = 5;
    d.MeasurementMode = 3;
    d.ExtendedUnitFlag = 1;
    d.SetSensorTypeValue(4, 1);
    d.StartTime = kJan2;
    d.AnalogBlockCount = 2;  // the first sweep was never saved by this document
    // The six bytes cannot be read as a document, so the test shows that appending leaves existing
    // content alone. One unit of sweep length is 20 samples, hence the 80 bytes next to the 4.
    const std::string path = folder + "S5_240102_030405.kza";
    ASSERT_TRUE(plat::writeFileAtomic(path, "HEADER"));
    d.AutoSaveMeasurement();
    const auto bytes = *plat::readFileBytes(path);
    EXPECT_EQ(bytes.substr(0, 6), "HEADER");
    EXPECT_EQ(bytes.size(), 6u + 4 + 80);
}

}  // namespace
