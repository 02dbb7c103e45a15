/*
 * Takes a document through saving, loading, the save question and closing, and checks what reaches
 * the user, the disk and the sensor. Dialogs, message boxes, the host and the sensor link are
 * fakes reached through s: a test queues the user's answers, runs an operation and then reads what
 * was recorded. The log keeps an event's text and its clock tick at the same index, so order is
 * checked by comparing indexes and waiting by subtracting ticks. The saved and damaged files are
 * real ones below folder.
 */
#include <sys/resource.h>

#include <csignal>
#include <fstream>

#include "document/doc_naming.h"
#include "platform/core/text_file.h"
#include "tests/document/doc_test_env.h"
#include "tests/document/fixture_writer.h"

namespace {

using DocLifecycle = DocTest;

// The close's save question run straight through (no sequence): its stop's
// settling wait passes on the test clock.
plat::seq::Task<> askSave(CVarnixMVXDoc& d, bool& answer) {
    const bool a = co_await d.SaveModifiedSteps(nullptr);
    answer = a;
}
bool saveModified(CVarnixMVXDoc& d) {
    bool answer = false;
    plat::seq::Runner straight;
    // The task is expected to have ended when start() returns. If it were still suspended, answer
    // would hold its initial false and the task would keep a reference to a local that is about to
    // go, so the next line checks for that.
    straight.start(askSave(d, answer));
    EXPECT_FALSE(straight.running());
    return answer;
}

bool exists(const std::string& p) { return std::ifstream(p).good(); }

TEST_F(DocLifecycle, FileSaveProposesTheAutomaticNameInTheDataFolder) {
    CVarnixMVXDoc scan;
    // The arguments are document, measurement mode, record count and start time; mode 1 is Scan
    // and mode 2 is Trend. The document is left modified.
    fillRecords(scan, 1, 2, kJan2);
    EXPECT_FALSE(scan.OnFileSave());  // the fake dialog cancels
    ASSERT_EQ(s.ui.dialogs.size(), 1u);
    // The proposed name is built from the sensor number and the time: sensor 3 and 2 January 2024,
    // 03:04:05 give S3_240102_030405. The mode picks the extension, kzs for 1, kzt for 2 and kza
    // for 3.
    EXPECT_EQ(s.ui.dialogs[0].proposedPath, folder + "S3_240102_030405.kzs");
    EXPECT_EQ(s.ui.dialogs[0].title, "Save  Sensor3");
    EXPECT_EQ(s.ui.dialogs[0].defaultExtension, "kzs");
    // Only the first entry of the filter is compared, here 17 characters; what follows it is left
    // open.
    EXPECT_EQ(s.ui.dialogs[0].filter.substr(0, 17), "Scan data (*.kzs)");

    CVarnixMVXDoc trend;
    fillRecords(trend, 2, 2, kJan2);
    trend.BackgroundActiveFlag = 1;
    trend.OnFileSave();
    ASSERT_EQ(s.ui.dialogs.size(), 2u);
    EXPECT_EQ(s.ui.dialogs[1].proposedPath, folder + "S3_240102_030405_BG.kzt");
    EXPECT_EQ(s.ui.dialogs[1].filter.substr(0, 18), "Trend data (*.kzt)");
}

TEST_F(DocLifecycle, FileSaveWithoutRecordsOrInCalibrationAndDegasShowsNoDialog) {
    for (int mode : {1, 4, 5}) {
        CVarnixMVXDoc d;
        // Scan gets no records, so the missing data is the reason for the refusal. Modes 4 and 5
        // do get two records, which shows that there the mode alone decides.
        fillRecords(d, mode, mode == 1 ? 0 : 2, kJan2);
        EXPECT_FALSE(d.OnFileSave()) << mode;
    }
    EXPECT_TRUE(s.ui.dialogs.empty());
}

TEST_F(DocLifecycle, FileSaveWritesTheFileAndRenamesTheWindow) {
    CVarnixMVXDoc d;
    fillRecords(d, 2, 3, kJan2);
    const std::string target = folder + "chosen.kzt";
    // A queued path is what the fake Save dialog returns. With the queue empty the dialog counts
    // as cancelled.
    s.ui.saveAnswers.push_back(target);
    ASSERT_TRUE(d.OnFileSave());
    EXPECT_TRUE(exists(target));
    // The target must not have a temporary file left beside it after a successful save.
    EXPECT_FALSE(exists(target + ".part"));
    EXPECT_EQ(d.PathName(), target);
    // The data file title is the file name without folder and extension, and it also ends the
    // window title.
    EXPECT_EQ(d.DataFileTitle, "chosen");
    EXPECT_EQ(d.Title(), "Sensor 3 Chamber A -connecting- chosen");
    EXPECT_EQ(s.host.recent.back(), target);
    EXPECT_FALSE(d.IsModified());

    // A second document reads the file back. It has only been wired, so its record count and title
    // can come from nowhere but the file.
    CVarnixMVXDoc loaded;
    wire(loaded);
    ASSERT_TRUE(loaded.OnOpenDocument(target));
    EXPECT_EQ(loaded.RecordCount, 3);
    EXPECT_EQ(loaded.DataFileTitle, "chosen");
    EXPECT_EQ(loaded.DrawEnabledFlag, 1);
    loaded.SetModifiedFlag(true);
    s.ui.saveAnswers.push_back(folder + "again.kzt");
    ASSERT_TRUE(loaded.OnFileSaveAs());
    EXPECT_EQ(loaded.Title(), "Sensor 3 again");
}

TEST_F(DocLifecycle, SaveAsWithoutAPathBehavesAsSave) {
    CVarnixMVXDoc d;
    // No path has been set, so the dialog below carries the title of a plain Save, not of Save As.
    fillRecords(d, 1, 1, kJan2);
    d.OnFileSaveAs();
    ASSERT_EQ(s.ui.dialogs.size(), 1u);
    EXPECT_EQ(s.ui.dialogs[0].title, "Save  Sensor3");
}

TEST_F(DocLifecycle, SaveAsOfBackgroundTrendDataProposesTheBgName) {
    struct Case { const char* path; const char* proposed; };
    // The suffix goes in before the extension and is added only once: x.kzt becomes x_BG.kzt,
    // while x_BG.kzt stays as it is. The paths need not exist, because no save answer is queued
    // and the dialog is cancelled.
    for (Case c : {Case{"/data/x.kzt", "/data/x_BG.kzt"}, Case{"/data/x_BG.kzt", "/data/x_BG.kzt"}}) {
        CVarnixMVXDoc d;
        fillRecords(d, 2, 1, kJan2);
        d.BackgroundActiveFlag = 1;
        d.SetPathName(c.path, false);
        d.OnFileSaveAs();
        EXPECT_EQ(s.ui.dialogs.back().proposedPath, c.proposed);
        EXPECT_EQ(s.ui.dialogs.back().title, "Save As  Sensor3");
    }
}

TEST_F(DocLifecycle, AnalogSaveWritesTheFileInsteadOfReportingSuccess) {
    CVarnixMVXDoc d;
    wireAs(d, 3, 3);
    d.StartTime = kJan2;
    d.SetModifiedFlag(true);
    EXPECT_FALSE(d.OnFileSave());  // cancelled: nothing claimed
    ASSERT_EQ(s.ui.dialogs.size(), 1u);
    EXPECT_EQ(s.ui.dialogs[0].proposedPath, folder + "S3_240102_030405.kza");
    EXPECT_EQ(s.ui.dialogs[0].defaultExtension, "kza");
    s.ui.saveAnswers.push_back(folder + "a.kza");
    ASSERT_TRUE(d.OnFileSave());
    CVarnixMVXDoc back;
    // The measurement mode checked below has to come from the file, as nothing sets it on this
    // document.
    ASSERT_TRUE(back.OnOpenDocument(folder + "a.kza"));
    EXPECT_EQ(back.MeasurementMode, 3);
}

TEST_F(DocLifecycle, ForeignFileIsRefusedWithItsBox) {
    const std::string path = folder + "foreign.kzs";
    auto spec = fixture::Spec{};
    // Only the signature differs from the default spec, so the refusal must come from it.
    spec.signature = "KESTO VarnixMVX 5";
    auto bytes = fixture::build(spec);
    ASSERT_TRUE(plat::writeFileAtomic(path, std::string(bytes.begin(), bytes.end())));
    CVarnixMVXDoc d;
    wire(d);
    EXPECT_FALSE(d.OnOpenDocument(path));
    ASSERT_EQ(s.ui.boxes.size(), 1u);
    EXPECT_EQ(s.ui.boxes[0].first, path + " is not a data file of Ostrel MVX.");
    EXPECT_EQ(s.ui.boxes[0].second, "File type error");
    // A refused file must not leave its path on the document, or a later Save could aim at the
    // foreign file.
    EXPECT_TRUE(d.PathName().empty());
}

TEST_F(DocLifecycle, MissingAndDamagedFilesAreReportedAsReadErrors) {
    CVarnixMVXDoc d;
    wire(d);
    EXPECT_FALSE(d.OnOpenDocument(folder + "missing.kzs"));
    const std::string path = folder + "cut.kzs";
    auto bytes = fixture::build(fixture::Spec{});
    // Half a file leads to a reading error, not to the type error that a differing signature
    // gives.
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(plat::writeFileAtomic(path, std::string(bytes.begin(), bytes.end())));
    CVarnixMVXDoc e;
    wire(e);
    EXPECT_FALSE(e.OnOpenDocument(path));
    ASSERT_EQ(s.ui.boxes.size(), 2u);
    EXPECT_EQ(s.ui.boxes[0].second, "File reading error");
    EXPECT_EQ(s.ui.boxes[1].second, "File reading error");
}

TEST_F(DocLifecycle, SaveModifiedAsksOnlyForRecordModesWithChanges) {
    for (int mode : {3, 4, 5}) {
        CVarnixMVXDoc d;
        fillRecords(d, mode, 1, kJan2);
        // True means that the close may go on. These documents hold a record, yet no box appears,
        // which is checked after the unchanged case.
        EXPECT_TRUE(saveModified(d));
    }
    CVarnixMVXDoc unchanged;
    fillRecords(unchanged, 1, 1, kJan2);
    // fillRecords leaves the document modified, so the flag is cleared by hand to test that an
    // unchanged Scan is not asked about.
    unchanged.SetModifiedFlag(false);
    EXPECT_TRUE(saveModified(unchanged));
    EXPECT_TRUE(s.ui.boxes.empty());

    struct Case { int answer; bool result; };
    for (Case c : {Case{doc::ResultCancel, false}, Case{doc::ResultNo, true}}) {
        CVarnixMVXDoc d;
        fillRecords(d, 2, 1, kJan2);
        s.ui.answers.push_back(c.answer);
        EXPECT_EQ(saveModified(d), c.result);
        EXPECT_EQ(s.ui.boxes.back().first, "Save the measurement data?  Sensor3");
        EXPECT_EQ(s.ui.boxes.back().second, "Confirmation");
    }
}

TEST_F(DocLifecycle, YesWhileMeasuringStopsBeforeTheDialogAndCancelStillCloses) {
    CVarnixMVXDoc d;
    fillRecords(d, 1, 2, kJan2);
    d.MeasuringFlag = 1;
    s.ui.answers.push_back(doc::ResultYes);
    const std::uint32_t t0 = clock.tickMs();
    // No save path is queued, so the Save dialog is cancelled. The question still returns true
    // here, unlike after a save that was tried and failed.
    EXPECT_TRUE(saveModified(d));
    const int sp = s.log.indexOf("send:SP:Measurement stop");
    // The index is checked first because it is used below to look up the tick of the stop command.
    ASSERT_GE(sp, 0);
    EXPECT_LT(s.log.indexOf("link-measuring-off"), s.log.indexOf("kill-timer:1"));
    EXPECT_LT(sp, s.log.indexOf("dialog:Save  Sensor3"));
    // The stop command is logged 750 ms after the question began, and the dialog opens only after
    // it.
    EXPECT_EQ(s.log.ticks[static_cast<std::size_t>(sp)] - t0, 750u);
    EXPECT_EQ(d.EndTime, clock.now());
}

TEST_F(DocLifecycle, YesWithAFailedSaveKeepsTheDocumentOpen) {
    CVarnixMVXDoc d;
    fillRecords(d, 2, 2, kJan2);
    s.ui.answers.push_back(doc::ResultYes);
    // The folder does not exist, so writing fails. The result must be false, since closing now
    // would lose the two records.
    s.ui.saveAnswers.push_back(folder + "no/such/folder/x.kzt");
    EXPECT_FALSE(saveModified(d));
    EXPECT_EQ(d.RecordCount, 2);
    EXPECT_EQ(s.ui.boxes.back().second, "File save error");
}

// After a confirmed save that failed, the stopped measurement stays stopped:
// a second close sends no second "SP", does not wait again and keeps the
// end time of the stop; the split files were finished once.
TEST_F(DocLifecycle, FailedSaveAfterAStopLeavesAStoppedDocument) {
    CVarnixMVXDoc d;
    fillRecords(d, 2, 2, kJan2);
    d.Recipe().setU8(doc::rcp::DataSave, 3);  // writes split files
    d.MeasuringFlag = 1;
    // The answers are used up in order: Yes to the first save question, Ok to the box about the
    // failed save, Yes to the second question.
    s.ui.answers = {doc::ResultYes, doc::ResultOk, doc::ResultYes};
    s.ui.saveAnswers.push_back(folder + "no/such/folder/x.kzt");
    EXPECT_FALSE(saveModified(d));
    EXPECT_EQ(d.MeasuringFlag.load(), 0);
    const std::int64_t end = d.EndTime;
    // Moves the clock on, so that an end time taken again by the second close would differ from
    // the kept one.
    clock.advance(5000);
    const std::uint32_t t1 = clock.tickMs();
    EXPECT_TRUE(saveModified(d));  // second close, Save dialog cancelled
    d.OnCloseDocument();
    int stops = 0, splits = 0;
    for (const std::string& e : s.log.events) {
        // A matching event adds 1, so the totals cover both questions and the close itself.
        stops += e == "send:SP:Measurement stop";
        splits += e == "split-finish";
    }
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(splits, 1);
    EXPECT_EQ(d.EndTime, end);
    EXPECT_LT(clock.tickMs() - t1, 750u);
}

TEST_F(DocLifecycle, NewDocumentFollowsTheFrameBarsUnlessGraphOnly) {
    struct Case {
        bool graphOnly, shown;
        std::vector<bool> followed;
    };
    // The list holds the values the host was asked to follow: one entry equal to the bars' state
    // normally, and none at all for a graph-only frame.
    for (const Case& c : {Case{false, true, {true}}, Case{false, false, {false}}, Case{true, false, {}}}) {
        s.host.graphOnly = c.graphOnly;
        s.host.barsShown = c.shown;
        s.host.barsFollowed.clear();
        CVarnixMVXDoc d;
        wire(d);
        EXPECT_TRUE(d.OnNewDocument());
        EXPECT_EQ(s.host.barsFollowed, c.followed);
    }
}

// The file title is taken before the file is written, so a failed save
// still carries the chosen title; path and window title stay.
TEST_F(DocLifecycle, SaveTakesTheFileTitleBeforeWriting) {
    CVarnixMVXDoc d;
    fillRecords(d, 2, 2, kJan2);
    // A recognizable title, so that a window title changed by the failed save would show.
    d.SetTitle("before");
    s.ui.saveAnswers.push_back(folder + "no/such/folder/run7.kzt");
    EXPECT_FALSE(d.OnFileSave());
    EXPECT_EQ(d.DataFileTitle, "run7");
    EXPECT_EQ(d.Title(), "before");
    EXPECT_EQ(d.PathName(), "");
}

TEST_F(DocLifecycle, ClosingADegassingSensorStopsDegasInOrder) {
    CVarnixMVXDoc d;
    wire(d);
    d.SensorNumber = 4;
    d.MeasurementMode = 5;
    d.DegasRunningFlag = 1;
    d.DegasFilamentOnFlag = 1;
    // Measuring is set along with degassing, to show that the degas shutdown takes the place of
    // the plain stop command.
    d.MeasuringFlag = 1;
    const std::uint32_t t0 = clock.tickMs();
    d.OnCloseDocument();
    const int dg = s.log.indexOf("query:DG000");
    const int f0 = s.log.indexOf("F0");
    const int dm = s.log.indexOf("send:DM0:Degas mode off");
    ASSERT_GE(dg, 0);
    ASSERT_GT(f0, dg);
    ASSERT_GT(dm, f0);
    // The shutdown is spaced out in time: DG000 goes at once, F0 after 750 ms, DM0 another 2000 ms
    // later at 2750, and the window's closed message 3000 ms after that at 5750.
    EXPECT_EQ(s.log.ticks[static_cast<std::size_t>(dg)] - t0, 0u);
    EXPECT_EQ(s.log.ticks[static_cast<std::size_t>(f0)] - t0, 750u);
    EXPECT_EQ(s.log.ticks[static_cast<std::size_t>(dm)] - t0, 2750u);
    EXPECT_EQ(s.log.ticks[static_cast<std::size_t>(s.log.indexOf("window-message-closed"))] - t0, 5750u);
    EXPECT_FALSE(s.log.has("send:SP:Measurement stop"));
    EXPECT_TRUE(s.log.has("status0-off"));
    EXPECT_LT(s.log.indexOf("imai"), s.log.indexOf("disconnect"));
    EXPECT_EQ(s.log.events.front(), "plant-clear");
    EXPECT_EQ(d.DegasRunningFlag, 0);
    EXPECT_EQ(d.MeasuringFlag.load(), 0);
}

TEST_F(DocLifecycle, FailedDegasPowerOffIsReportedAndTheCloseGoesOn) {
    CVarnixMVXDoc d;
    wire(d);
    d.SensorNumber = 4;
    d.DegasRunningFlag = 1;
    d.DegasFilamentOnFlag = 1;
    d.MeasuringFlag = 1;
    // A reply of length 0 makes the degas power-off query fail.
    s.link.queryReplyLength = 0;
    d.OnCloseDocument();
    EXPECT_TRUE(s.log.has("status0-on"));
    ASSERT_EQ(s.ui.boxes.size(), 1u);
    EXPECT_EQ(s.ui.boxes[0].first, "Sensor4\nThe communication error occurred by Degas power off");
    EXPECT_EQ(s.ui.boxes[0].second, "Communication error");
    ASSERT_EQ(s.link.commLog.size(), 1u);
    // The log entry is the box text with a prefix and two line ends added; the box itself shows
    // the text alone.
    EXPECT_EQ(s.link.commLog[0], "<CommError> Sensor4\nThe communication error occurred by Degas power off\n\n");
    EXPECT_TRUE(s.log.has("disconnect"));
}

TEST_F(DocLifecycle, ClosingAMeasuringSensorStopsItAndFailedRfSkipsTheOtherSwitches) {
    CVarnixMVXDoc d;
    fillRecords(d, 2, 1, kJan2);
    d.MeasuringFlag = 1;
    d.RfOnFlag = 1;
    d.SemOnFlag = 1;
    d.FilamentOnFlag = 1;
    // The failed RF switch-off ends the row of switch-offs, so SEM0 and F0 are not sent. The later
    // steps, up to the disconnect, still run.
    s.link.rfResult = false;
    d.OnCloseDocument();
    EXPECT_TRUE(s.log.has("send:SP:Measurement stop"));
    EXPECT_TRUE(s.log.has("kill-timer:2"));
    EXPECT_TRUE(s.log.has("RF0"));
    EXPECT_FALSE(s.log.has("SEM0"));
    EXPECT_FALSE(s.log.has("F0"));
    EXPECT_LT(s.log.indexOf("RF0"), s.log.indexOf("imai"));
    EXPECT_LT(s.log.indexOf("imai"), s.log.indexOf("disconnect"));
    EXPECT_LT(s.log.indexOf("disconnect"), s.log.indexOf("copy-conditions"));
    // The recipe is not set to write split files here, unlike in the failed-save test, so there is
    // nothing to finish.
    EXPECT_FALSE(s.log.has("split-finish"));
}

// A stop sent before the close (a confirmed save's, or the side-by-side
// stop of an exit) is not sent again by the close; also when the unit did
// not answer it.
TEST_F(DocLifecycle, AStopSentBeforeTheCloseIsNotSentAgain) {
    enum class Stop { ConfirmedSave, SideBySide };
    struct Case {
        Stop stop;
        bool answered;
    };
    for (const Case c : {Case{Stop::ConfirmedSave, true}, Case{Stop::ConfirmedSave, false}, Case{Stop::SideBySide, true},
                         Case{Stop::SideBySide, false}}) {
        // The log is shared by the cases. Events and ticks are cleared together because they are
        // matched by index.
        s.log.events.clear();
        s.log.ticks.clear();
        s.link.sendResult = c.answered;
        CVarnixMVXDoc d;
        fillRecords(d, 2, 2, kJan2);
        d.MeasuringFlag = 1;
        if (c.stop == Stop::ConfirmedSave) {
            s.ui.answers.push_back(doc::ResultYes);
            s.ui.saveAnswers.push_back(folder + "stopped.kzt");
            EXPECT_TRUE(saveModified(d));
        } else {
            // The side-by-side form splits the stop in two and leaves the wait to the caller:
            // begin returns true if it started a stop, the settling time passes, then finish
            // completes it.
            ASSERT_TRUE(d.BeginStopBeforeCloseQuestion());
            clock.advance(CVarnixMVXDoc::kStopSettleMs);
            d.FinishStopBeforeCloseQuestion();
            EXPECT_FALSE(d.BeginStopBeforeCloseQuestion());  // once
        }
        const std::uint32_t t1 = clock.tickMs();
        d.OnCloseDocument();
        int stops = 0;
        for (const std::string& e : s.log.events)
            stops += e == "send:SP:Measurement stop";
        EXPECT_EQ(stops, 1) << int(c.stop) << c.answered;
        // The close's own wait stays (the plant's words put to rest as the
        // close begins reach the plant before the unit is let go).
        EXPECT_EQ(clock.tickMs() - t1, CVarnixMVXDoc::kStopSettleMs) << int(c.stop) << c.answered;
        EXPECT_TRUE(s.log.has("disconnect"));
    }
}

TEST_F(DocLifecycle, SuspendedCommandsSendNothingButTheDisconnect) {
    CVarnixMVXDoc d;
    fillRecords(d, 2, 1, kJan2);
    d.MeasuringFlag = 1;
    // Measuring and RF are both on, so without the suspension the close would send a stop and RF0.
    d.RfOnFlag = 1;
    d.CommandsSuspendedFlag = 1;
    d.OnCloseDocument();
    EXPECT_FALSE(s.log.has("send:SP:Measurement stop"));
    EXPECT_FALSE(s.log.has("RF0"));
    EXPECT_FALSE(s.log.has("imai"));
    EXPECT_TRUE(s.log.has("disconnect"));
}

TEST_F(DocLifecycle, ClosingALoadedDocumentSendsNothing) {
    CVarnixMVXDoc d;
    wire(d);
    d.LoadedFromFileFlag = 1;
    d.MeasuringFlag = 1;
    // The loaded flag outweighs the measuring flag: the log stays empty, without even a
    // disconnect.
    d.OnCloseDocument();
    EXPECT_TRUE(s.log.events.empty());
}

// A disk that fills up while the file is written: the save reports the
// failure, no file claims to hold the data, and an older file stays intact.
TEST_F(DocLifecycle, SavingIntoAFullDiskFailsAndLeavesNoFile) {
    CVarnixMVXDoc d;
    // Enough data to pass the limit set below: 2000 records exceed 16384 bytes as soon as a record
    // takes 9 bytes.
    fillRecords(d, 2, 2000, kJan2);
    const std::string target = folder + "full.kzt";
    ASSERT_TRUE(plat::writeFileAtomic(target, "older data"));

    struct rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process when a write passes the file size limit. Ignored, it
    // lets the write fail with an error that the save can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    struct rlimit small = old;
    small.rlim_cur = 16 * 1024;  // the file system "fills" after 16 KB
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = d.OnSaveDocument(target);
    // The limit holds for the whole process, so it is lifted before the results are checked.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(s.ui.boxes.back().second, "File save error");
    EXPECT_EQ(plat::readFileBytes(target).value_or(""), "older data");
    EXPECT_FALSE(exists(target + ".part"));
    // The data is still unsaved, so the flag has to stay set for a later close to ask again.
    EXPECT_TRUE(d.IsModified());
}

}  // namespace
