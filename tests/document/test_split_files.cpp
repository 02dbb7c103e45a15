/*
 * Drives a measurement document through opening, appending to, switching and closing its split
 * files, then checks what is on disk. A test sets the fakes and the manual clock and calls an
 * opening method; reply then adds a record at a given time and returns the append result. File
 * names are built from the sensor, the clock and the lot or glass ID, so these must be set before
 * the opening. Failures are provoked through the real file system, and their messages are fetched
 * with TakeSplitFileError.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "platform/core/paths.h"

#include "document/csv_text.h"
#include "tests/document/split_fakes.h"

using namespace splitfakes;

namespace {

// plcScan leaves the lot, substrate, hour and date files open. Tests that need another combination
// set host and plant themselves before they open files.
class SplitFiles : public SplitTest {
protected:
    // PLC remote Scan measurement of sensor 3, lot A123, substrate G7.
    void plcScan(std::int64_t t = kMay17, int dataSave = 0) {
        host.plc = true;
        plant.nextLot = "A123";
        plant.nextGlass = "G7";
        measure(1, 3, dataSave);
        clock.setNow(t);
        start = t;
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(doc.StartSplitFiles());
    }
    // The month folder is fixed to May 2024, so a test that crosses into June spells its lot path
    // out.
    std::string lotPath(const char* name) { return folder + "LotData/2024_05/" + name; }
};

TEST_F(SplitFiles, PlcRemoteScanOpensFourFilesAtOnce) {
    plcScan();
    EXPECT_TRUE(exists(folder + "LotData/2024_05/S3_240517_140309_A123.kzs"));
    EXPECT_TRUE(exists(folder + "GlassData/2024_05/S3_240517_140309_G7.kzs"));
    EXPECT_TRUE(exists(folder + "HourData/2024_05/S3_240517_140309.kzs"));
    EXPECT_TRUE(exists(folder + "DateData/2024_05/S3_240517_140309.kzs"));
    EXPECT_FALSE(exists(folder + "S3_240517_140309.kzs"));  // no run file
    EXPECT_EQ(st().LotDateFilesOpen, 1);
    EXPECT_EQ(st().SubstrateFileOpen, 1);
    EXPECT_EQ(st().HourFileOpen, 1);
    EXPECT_FALSE(plant.diskFull);
    // Each file reads while it grows: header and settings, no record yet.
    EXPECT_EQ(recordsIn(folder + "DateData/2024_05/S3_240517_140309.kzs"), 0);
}

TEST_F(SplitFiles, RecordsReachEveryFileAndReadBackWhileOpen) {
    plcScan();
    // The replies fall at 14:03:10 to 14:03:12 with lot and glass unchanged, so no switch happens
    // and one set of files takes all three records.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(reply(kMay17 + 1 + i), doc::SplitAppend::Ok);
    EXPECT_EQ(st().RecordCounters[doc::SplitLot], 3);
    EXPECT_EQ(st().RecordCounters[doc::SplitDate], 3);
    EXPECT_EQ(recordsIn(lotPath("S3_240517_140309_A123.kzs")), 3);
    EXPECT_EQ(recordsIn(folder + "HourData/2024_05/S3_240517_140309.kzs"), 3);
    doc.MeasuringFlag = 0;
    doc.FinishSplitFiles();
    EXPECT_EQ(recordsIn(lotPath("S3_240517_140309_A123.kzs")), 3);
    EXPECT_EQ(st().LotDateFilesOpen, 0);
}

TEST_F(SplitFiles, LotChangeFinishesTheLotFileAndOpensOneForTheNewLot) {
    plcScan();
    ASSERT_EQ(reply(kMay17 + 1), doc::SplitAppend::Ok);
    const std::string datePath = st().Files[doc::SplitDate].Path;
    plant.nextLot = "B9";
    // The switch comes before the append: the record of this reply goes to the new B9 file, named
    // after the reply's own time 14:03:11, and the A123 file stays at one record.
    ASSERT_EQ(reply(kMay17 + 2), doc::SplitAppend::Ok);
    EXPECT_EQ(st().SplitChangeFlags[0], 1);
    EXPECT_EQ(st().Files[doc::SplitLot].Path, lotPath("S3_240517_140311_B9.kzs"));
    EXPECT_EQ(st().Files[doc::SplitDate].Path, datePath);  // date, substrate and hour stay open
    EXPECT_TRUE(st().Files[doc::SplitDate].isOpen());
    EXPECT_EQ(recordsIn(lotPath("S3_240517_140309_A123.kzs")), 1);
    // The document's path names the lot file just finished, not the one now open.
    EXPECT_EQ(doc.PathName(), lotPath("S3_240517_140309_A123.kzs"));
    EXPECT_EQ(doc.Title(), "Sensor 3 Ch-A Eq-1 -measuring-");
    EXPECT_EQ(st().PrevLotId, "B9");
}

TEST_F(SplitFiles, MidnightOfTheMonthEndStartsADateFileInTheNewMonthFolder) {
    // The start is at 23:59:58, so the reply at +1 still belongs to 31 May and the one at +3 is
    // the first of June. It opens new files in the June folders.
    plcScan(kMay31);
    ASSERT_EQ(reply(kMay31 + 1), doc::SplitAppend::Ok);
    ASSERT_EQ(reply(kMay31 + 3), doc::SplitAppend::Ok);  // 2024-06-01 00:00:01
    EXPECT_EQ(st().SplitChangeFlags[1], 1);
    EXPECT_EQ(recordsIn(folder + "DateData/2024_05/S3_240531_235958.kzs"), 1);
    EXPECT_EQ(st().Files[doc::SplitDate].Path, folder + "DateData/2024_06/S3_240601_000001.kzs");
    // The hour changed too.
    EXPECT_EQ(st().Files[doc::SplitHour].Path, folder + "HourData/2024_06/S3_240601_000001.kzs");
    // The counter belongs to the open file and starts again at a switch: two replies have come,
    // but this file holds one.
    EXPECT_EQ(st().RecordCounters[doc::SplitDate], 1);
}

TEST_F(SplitFiles, LotFilesOffMakeNoLotFolderAndStillSucceed) {
    plant.lot = false;
    host.plc = true;
    measure(1);
    clock.setNow(kMay17);
    // The flag is raised beforehand so that the check below shows a successful opening clearing
    // it, rather than a flag that was never set.
    plant.diskFull = true;
    EXPECT_EQ(doc.OpenScanLotDateFiles(2), 1);
    EXPECT_FALSE(plant.diskFull);
    EXPECT_FALSE(plat::isDirectory(folder + "LotData"));
}

TEST_F(SplitFiles, IdentifiersKeepLeadingBlanksLoseTrailingOnesAndNeverSteerThePath) {
    struct Case {
        const char* glass;
        const char* file;
    } cases[] = {
        {"  G7  ", "S3_240517_140309_  G7.kzs"},
        {"", "S3_240517_140309_.kzs"},
        {"../x", "S3_240517_140309_.._x.kzs"},
        {"a/b", "S3_240517_140309_a_b.kzs"},
        {"..", "S3_240517_140309_.kzs"},
    };
    host.plc = true;
    measure(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glass);
        plant.nextGlass = c.glass;
        clock.setNow(kMay17);
        ASSERT_EQ(doc.OpenScanSubstrateFile(), 1);
        // The 18 characters are the length of "GlassData/2024_05/". An ID with slashes or dots
        // must not lead out of that folder.
        EXPECT_EQ(st().Files[doc::SplitSubstrate].Path.substr(0, folder.size() + 18), folder + "GlassData/2024_05/");
        // The extension is left out of the comparison because the empty ID and ".." give the same
        // base name in the same second, and a repeated name can get a number before its extension.
        EXPECT_EQ(st().Files[doc::SplitSubstrate].Path.substr(folder.size() + 18, std::string(c.file).size() - 4),
                  std::string(c.file).substr(0, std::string(c.file).size() - 4));
        doc.CloseSubstrateFile();
    }
    // Slashes and dots are replaced in the file name only; the member keeps the ID as it was read.
    EXPECT_EQ(doc.GlassId, "..");  // trailing blanks are cut from the member itself
}

TEST_F(SplitFiles, AReopenInTheSameSecondKeepsBothFiles) {
    plcScan();
    ASSERT_EQ(reply(kMay17), doc::SplitAppend::Ok);
    doc.FinishSplitFiles();
    // The clock is put back to the second of the first start, so both date files want the same
    // name. The second one takes "_1", and the record in the first must survive.
    clock.setNow(kMay17);
    ASSERT_TRUE(doc.StartSplitFiles());
    EXPECT_EQ(st().Files[doc::SplitDate].Path, folder + "DateData/2024_05/S3_240517_140309_1.kzs");
    EXPECT_EQ(recordsIn(folder + "DateData/2024_05/S3_240517_140309.kzs"), 1);
}

TEST_F(SplitFiles, EmptyFilesAreDeletedAtSamplingAndKeptOtherwise) {
    struct Case {
        int dataSave;
        int mode;
        bool kept;
    } cases[] = {{3, 1, false}, {0, 1, true}, {3, 6, true}};
    for (const Case& c : cases) {
        // The trace reads 31, 1 and 36 for the three cases.
        SCOPED_TRACE(c.dataSave * 10 + c.mode);
        host.plc = c.mode == 1 && c.dataSave == 0;
        measure(c.mode, 3, c.dataSave);
        // The offsets are 103, 100 and 603 seconds, which gives each case file names of its own,
        // so a file left by one case cannot be mistaken for another's.
        clock.setNow(kMay17 + c.mode * 100 + c.dataSave);
        ASSERT_TRUE(doc.StartSplitFiles());
        // With the PLC there is no run file, so the lot file stands in for it.
        const int slot = host.plc ? doc::SplitLot : doc::SplitRun;
        const std::string path = st().Files[slot].Path;
        ASSERT_TRUE(exists(path));
        doc.MeasuringFlag = 0;
        doc.FinishSplitFiles();
        EXPECT_EQ(exists(path), c.kept);
        if (c.kept) {
            EXPECT_EQ(recordsIn(path), 0);
        }
    }
}

TEST_F(SplitFiles, FinishingTwiceDoesNothingTheSecondTime) {
    plcScan();
    doc.MeasuringFlag = 0;
    doc.FinishSplitFiles();
    EXPECT_EQ(doc.Title(), "Sensor 3 Ch-A -connecting- ");
    // The modified flag and the title are set to values that a real close would replace. If they
    // are still there afterwards, the call with nothing open returned without touching the
    // document.
    doc.SetModifiedFlag(true);
    doc.SetTitle("x");
    doc.CloseLotDateFiles(0);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.Title(), "x");
}

TEST_F(SplitFiles, RunFileTitleAndRecordsAtSampling) {
    measure(2, 4, 3);
    clock.setNow(kMay17);
    start = kMay17;
    ASSERT_TRUE(doc.StartSplitFiles());
    // The run file lies directly in the data folder, without a month folder, and mode 2 gives it
    // the ending .kzt where the Scan files above have .kzs.
    const std::string run = folder + "S4_240517_140309.kzt";
    ASSERT_EQ(st().Files[doc::SplitRun].Path, run);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(reply(kMay17 + i), doc::SplitAppend::Ok);
    EXPECT_EQ(recordsIn(run), 4);
    doc.MeasuringFlag = 0;
    doc.FinishSplitFiles();
    EXPECT_EQ(doc.Title(), "Sensor 4 Ch-A -connecting- S4_240517_140309");
    EXPECT_EQ(doc.PathName(), run);
    EXPECT_EQ(recordsIn(run), 4);
}

TEST_F(SplitFiles, UncreatableDateFileAtADaySwitchInScanGoesOnWithoutTheGroup) {
    plant.hour = false;  // an hour opening that succeeds would clear status bit 8 again
    plcScan(kMay31);
    ASSERT_EQ(reply(kMay31 + 1), doc::SplitAppend::Ok);
    const std::string lot = st().Files[doc::SplitLot].Path;
    // The new month folder cannot be made: a file holds its name.
    std::ofstream(folder + "DateData/2024_06") << "x";
    ASSERT_EQ(reply(kMay31 + 3), doc::SplitAppend::Ok);  // Scan goes on
    EXPECT_TRUE(plant.diskFull);
    EXPECT_EQ(st().LotDateFilesOpen, 0);
    EXPECT_TRUE(log.ui.boxes.empty());
    // The lot file left open by the failed opening was finished with its record.
    EXPECT_FALSE(st().Files[doc::SplitLot].isOpen());
    // The reply at +3 was accepted but not stored here: the lot file keeps only the record from
    // +1, because the lot and date files are given up together.
    EXPECT_EQ(recordsIn(lot), 1);
    // Nothing more reaches the date and lot group; the substrate file still grows.
    const int before = st().RecordCounters[doc::SplitSubstrate];
    ASSERT_EQ(reply(kMay31 + 4), doc::SplitAppend::Ok);
    EXPECT_EQ(recordsIn(lot), 1);
    EXPECT_EQ(st().RecordCounters[doc::SplitSubstrate], before + 1);
    EXPECT_TRUE(plant.diskFull);
    // The next day's opening makes the whole group anew.
    ::unlink((folder + "DateData/2024_06").c_str());
    // 23:59:58 plus 2 seconds and one day is 2 June 00:00:00. A new day is what makes the document
    // try the group again, now that the blocking file is gone.
    ASSERT_EQ(reply(kMay31 + 2 + 86400), doc::SplitAppend::Ok);
    EXPECT_FALSE(plant.diskFull);
    EXPECT_EQ(st().LotDateFilesOpen, 1);
    EXPECT_EQ(st().Files[doc::SplitDate].Path, folder + "DateData/2024_06/S3_240602_000000.kzs");
    EXPECT_EQ(st().Files[doc::SplitLot].Path, folder + "LotData/2024_06/S3_240602_000000_A123.kzs");
    EXPECT_EQ(recordsIn(st().Files[doc::SplitLot].Path), 1);
}

TEST_F(SplitFiles, TrendStopsWhenASwitchCannotOpen) {
    host.plc = true;
    plant.nextLot = "A";
    measure(2);
    clock.setNow(kMay31);
    start = kMay31;
    ASSERT_TRUE(doc.StartSplitFiles());
    ASSERT_EQ(reply(kMay31 + 1), doc::SplitAppend::Ok);
    // A plain file under the folder's name makes the directory impossible to create, even for
    // root, which a change of permissions would not stop.
    std::ofstream(folder + "DateData/2024_06") << "x";
    // Unlike Scan in the test before, Trend passes the failed switch on to its caller as an error.
    EXPECT_EQ(reply(kMay31 + 3), doc::SplitAppend::FileError);
    // The box waits for the caller's stop.
    EXPECT_TRUE(log.ui.boxes.empty());
    EXPECT_EQ(doc.TakeSplitFileError(), doc::kCannotCreateMessage);
    // Taking the message also clears it, so the caller shows it once.
    EXPECT_EQ(doc.TakeSplitFileError(), "");
}

TEST_F(SplitFiles, AFailedStartLeavesNoFileOpenAndSaysSo) {
    host.plc = true;
    plant.nextLot = "A";
    measure(1);
    std::ofstream(folder + "HourData") << "x";  // the hour folder cannot be made
    clock.setNow(kMay17);
    EXPECT_FALSE(doc.StartSplitFiles());
    EXPECT_TRUE(log.ui.boxes.empty());
    EXPECT_EQ(doc.TakeSplitFileError(), "Data saving file cannot be created. Stop measurement.");
    // Slots opened before the hour file failed must be closed again too, so the whole table is
    // checked.
    for (int k = 0; k < doc::kSplitSlots; ++k) EXPECT_FALSE(st().Files[k].isOpen()) << k;
    EXPECT_TRUE(plant.diskFull);
}

TEST_F(SplitFiles, TolimarRemoteWritesTheDateFileAndItsTwin) {
    host.tolimar = true;
    plant.autoCsv = true;
    plant.csvPath = folder + "csv";
    ::mkdir((folder + "csv").c_str(), 0777);
    measure(2);
    clock.setNow(kMay17);
    start = kMay17;
    ASSERT_TRUE(doc.StartSplitFiles());
    for (int i = 0; i < 2; ++i) ASSERT_EQ(reply(kMay17 + i), doc::SplitAppend::Ok);
    EXPECT_EQ(recordsIn(folder + "DateData/2024_05/S3_240517_140309.kzt"), 2);
    EXPECT_FALSE(plat::isDirectory(folder + "LotData"));  // no lot file without the PLC
    const std::string twin = readAll(folder + "csv/DateData/2024_05/S3_240517_140309.CSV");
    // A row starts with its count, right-aligned in eight characters and followed by two blanks
    // and a comma. Finding count 2 straight after a line end shows that the second record has its
    // own row.
    EXPECT_NE(twin.find("\r\n       2  ,"), std::string::npos);
}

TEST_F(SplitFiles, AFullDiskWhileAppendingIsReportedAsSuch) {
    measure(2, 3, 3);
    clock.setNow(kMay17);
    start = kMay17;
    ASSERT_TRUE(doc.StartSplitFiles());
    const std::string run = st().Files[doc::SplitRun].Path;
    struct stat sb{};
    ASSERT_EQ(::stat(run.c_str(), &sb), 0);
    // No room for the file beyond a few records.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    // The soft limit allows 300 bytes beyond the current size. With SIGXFSZ ignored, a write past
    // it fails instead of ending the process. The hard limit is kept, so the old value can be
    // restored without privileges.
    lim.rlim_cur = static_cast<rlim_t>(sb.st_size + 300);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    doc::SplitAppend r = doc::SplitAppend::Ok;
    int written = 0;
    for (int i = 0; i < 50 && r == doc::SplitAppend::Ok; ++i) {
        r = reply(kMay17 + i);
        if (r == doc::SplitAppend::Ok) ++written;
    }
    // The limit holds for the whole process, so it is lifted before the checks, which may write
    // output of their own.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(r, doc::SplitAppend::DiskFull);
    EXPECT_TRUE(doc.ReportSplitAppendFailure(r));
    EXPECT_TRUE(log.ui.boxes.empty());
    EXPECT_EQ(doc.TakeSplitFileError(), "It became a disk full while saving data. Stop measurement.");
    EXPECT_TRUE(plant.diskFull);
    // The file still reads up to its last complete record.
    const int back = recordsIn(run);
    // The append that failed is not counted in written, but its record may have reached the file
    // whole, which allows one more.
    EXPECT_GE(back, written);
    EXPECT_LE(back, written + 1);
}

TEST_F(SplitFiles, TableFullStartsNewFilesWithTheStartsWhich) {
    plcScan();
    ASSERT_EQ(reply(kMay17 + 1), doc::SplitAppend::Ok);
    const std::string oldDate = st().Files[doc::SplitDate].Path;
    // A minute later the names differ: 14:03:09 becomes 14:04:09, so the renewed date file needs
    // no number.
    clock.setNow(kMay17 + 60);
    ASSERT_TRUE(doc.RenewSplitFilesWhenFull());
    EXPECT_EQ(doc.SplitSwitchFlag, 0);
    EXPECT_EQ(doc.RecordCount, 0);
    EXPECT_EQ(recordsIn(oldDate), 1);
    EXPECT_EQ(st().Files[doc::SplitDate].Path, folder + "DateData/2024_05/S3_240517_140409.kzs");
    EXPECT_TRUE(st().Files[doc::SplitLot].isOpen());
    EXPECT_TRUE(st().Files[doc::SplitHour].isOpen());
}

}  // namespace
