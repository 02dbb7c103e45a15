// Step order of Scan and Trend processing against the recording fakes.
#include "acquisition/alarm_state.h"
#include "tests/acquisition/acq_fakes.h"

using namespace acqtest;

namespace {
// 2024-01-02 23:59:59 UTC and one minute later.
constexpr std::int64_t kBeforeMidnight = 1704239999;
// The time alone does not bring the day change in these tests: files.changes.day is set by hand to
// report it, and this value gives the record a matching time.
constexpr std::int64_t kAfterMidnight = kBeforeMidnight + 60;
}  // namespace

TEST_F(AcqTest, TrendStepOrderOfAPlainReply) {
    trendRecipe({28});
    doc->AppliedRecipe.pressureWarningActive = 1;
    feed(TrendReply({1e-9}), 1000, 0);
    // The whole log is compared, so a step that is added, dropped or moved fails the test. Trend
    // has "free" ahead of the drawing, which is the last step.
    const std::vector<std::string> expected = {"trendPlcValues", "trendAlarm", "protection", "serialHost",
                                               "analogOut", "free", "drawTrend"};
    EXPECT_EQ(rec.log, expected);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(AcqTest, ScanStepOrderOfAPlainReply) {
    scanRecipe(1, 2);
    feed(ScanReply({1e-9, 1e-9}), 1000, 0);
    // Unlike the plain Trend reply, Scan appends to its files here, and does so before "free". The
    // calculated-value alarm comes after the gas peak step and before the protection.
    const std::vector<std::string> expected = {"scanAlarm", "gasPeak", "calcAlarm", "protection", "append", "free", "redrawScan"};
    EXPECT_EQ(rec.log, expected);
}

TEST_F(AcqTest, MidnightUnderPlantRemote) {
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        // GoogleTest calls SetUp once per test, so the loop calls it again to prepare the fixture
        // for each mode and clears the log itself.
        SetUp();
        rec.log.clear();
        if (mode == 1) scanRecipe(1, 1); else trendRecipe({28});
        host.plcRemote = true;
        doc->RemoteModeFlag = 1;
        files.lot = "L1";
        files.glass = "G1";
        files.changes = {};
        const std::string reply = mode == 1 ? ScanReply({1e-9}) : TrendReply({1e-9});
        // The last argument of feed is the tick in milliseconds. Ticks 0, 10000 and 70000 put the
        // third reply 70 s after the first, which is the figure the lot and glass counters must
        // show below.
        feed(reply, kBeforeMidnight - 10, 0);
        feed(reply, kBeforeMidnight, 10000);
        ASSERT_EQ(doc->RecordCount, 2);
        rec.log.clear();
        files.changes.day = true;  // the document switched the date files
        feed(reply, kAfterMidnight, 70000);
        files.changes = {};
        // The list started again inside the switch; the record is appended
        // to the files after it.
        const int sw = rec.at("switch"), reset = rec.at("reset"), append = rec.at("append");
        // This check comes first: with the switch at position 0 or later, the two comparisons that
        // follow place the reset and the append after it in the log.
        ASSERT_GE(sw, 0);
        EXPECT_LT(sw, reset);
        EXPECT_LT(reset, append);
        // The two records from before midnight left with the old list, and the reply that met the
        // day change is record 0 of the new one. Its day counter therefore starts at 0 while lot
        // and glass run on.
        EXPECT_EQ(doc->RecordCount, 1);
        const CMVXData* r = doc->Record(0);
        EXPECT_EQ(r->SplitElapsed[3], 0.0);   // day
        EXPECT_DOUBLE_EQ(r->SplitElapsed[0], 70.0);  // lot goes on
        EXPECT_DOUBLE_EQ(r->SplitElapsed[1], 70.0);  // glass goes on
        // The lot text is kept in a Scan record, while a Trend record leaves it empty although the
        // same lot is set.
        EXPECT_STREQ(r->LotText, mode == 1 ? "L1" : "");
    }
}

TEST_F(AcqTest, LotChangeRestartsOnlyItsCounter) {
    trendRecipe({28});
    host.plcRemote = true;
    doc->RemoteModeFlag = 1;
    const std::string reply = TrendReply({1e-9});
    feed(reply, 1704164645, 0);
    feed(reply, 1704164646, 1000);
    // The change is raised for the third reply alone and cleared afterwards. Unlike a day change
    // it does not restart the list, so the count reaches 3. At tick 2000 the lot counter reads 0
    // and the glass counter still reads 2 s from the first reply.
    files.changes.lot = true;
    feed(reply, 1704164647, 2000);
    files.changes = {};
    EXPECT_EQ(doc->RecordCount, 3);
    EXPECT_EQ(doc->Record(2)->SplitElapsed[0], 0.0);
    EXPECT_DOUBLE_EQ(doc->Record(2)->SplitElapsed[1], 2.0);
}

TEST_F(AcqTest, FullListIsSavedAndRestarted) {
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        SetUp();
        rec.log.clear();
        if (mode == 1) scanRecipe(1, 1); else trendRecipe({28});
        host.csv = true;
        feed(mode == 1 ? ScanReply({1e-9}) : TrendReply({1e-9}), 1000, 0);
        doc->RecordCount = doc::kMaxLiveRecords;  // as after 300,000 replies
        rec.log.clear();
        feed(mode == 1 ? ScanReply({2e-9}) : TrendReply({2e-9}), 2000, 1000);
        // Both saves must come ahead of the reset, because the reset empties the list they write
        // from.
        EXPECT_LT(rec.at("autoSaveWhenFull"), rec.at("csvAuto"));
        EXPECT_LT(rec.at("csvAuto"), rec.at("reset"));
        EXPECT_EQ(doc->RecordCount, 1);
        // The reply that finds the list full is not lost: its 2e-9 becomes record 0 of the new
        // list, and its tick of 1000 is the new zero for the elapsed time.
        EXPECT_FLOAT_EQ(doc->Record(0)->Value(0), 2e-9f);
        EXPECT_EQ(doc->Record(0)->ElapsedSeconds, 0.0);
    }
}

// Neither the data folder nor the current one took the full list: the
// records stay, the unit is stopped, then one box.
TEST_F(AcqTest, FullListNoFolderTakesStaysAndStopsFirst) {
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        SetUp();
        if (mode == 1) scanRecipe(1, 1); else trendRecipe({28});
        feed(mode == 1 ? ScanReply({1e-9}) : TrendReply({1e-9}), 1000, 0);
        doc->RecordCount = doc::kMaxLiveRecords;  // as after 300,000 replies
        // The fake reports this text as the reason the full list could not be saved. The box shows
        // it with "Stop measurement." on a line of its own, and the log joins text and title with
        // "|".
        files.fullSaveFailure = "Failed to save the data file a.kzt.\nNo space";
        rec.log.clear();
        feed(mode == 1 ? ScanReply({2e-9}) : TrendReply({2e-9}), 2000, 1000);
        const std::string box = "box:Failed to save the data file a.kzt.\nNo space\nStop measurement.|File save error";
        ASSERT_TRUE(rec.has(box)) << ::testing::PrintToString(rec.log);
        EXPECT_LT(rec.at("stop"), rec.at(box));
        EXPECT_EQ(rec.count(box), 1);
        EXPECT_FALSE(rec.has("reset"));
        // The count stays at the limit and record 0 still holds 1e-9, so the refused save cost no
        // record and the new reply of 2e-9 was not added.
        EXPECT_EQ(doc->RecordCount, doc::kMaxLiveRecords);
        EXPECT_FLOAT_EQ(doc->Record(0)->Value(0), 1e-9f);
    }
}

TEST_F(AcqTest, NewFileRequestStartsANewList) {
    trendRecipe({28});
    doc->AppliedRecipe.dataSave = 3;
    const std::string reply = TrendReply({1e-9});
    feed(reply, 1000, 0);
    feed(reply, 1001, 1000);
    // The request only leaves a mark in the document's state; the next reply carries it out and
    // clears it. The files are renewed through "renewFull" although the list holds just two
    // records, and the step for a full list stays out. The third reply then becomes the only
    // record.
    acq::RequestNewFile(*doc);
    rec.log.clear();
    feed(reply, 1002, 2000);
    EXPECT_LT(rec.at("renewFull"), rec.at("append"));
    EXPECT_FALSE(rec.has("autoSaveWhenFull"));
    EXPECT_EQ(doc->RecordCount, 1);
    EXPECT_EQ(acq::State(*doc).newFileRequest, 0);
}

TEST_F(AcqTest, EndModes) {
    // A case names the log entries that must be present and absent after the ending reply, and the
    // records left. End mode 1 stops the measurement and 2 repeats it. In a case with a save
    // failure the box must be the last entry of "present", because the order check takes it from
    // there.
    struct Case {
        const char* name;
        int mode, endMode, endMinutes, saveMode;
        bool plantRemote;
        std::vector<std::string> present, absent;
        int records;
        std::string saveFailure = {};  // what the automatic save reports
    } cases[] = {
        {"Trend stop at 0 minutes", 2, 1, 0, 0, false, {"stop"}, {"free"}, 1},
        {"Trend repeat, save mode 2", 2, 2, 10, 2, false, {"reset"}, {"autoSave"}, 0},
        {"Trend repeat, save mode 0", 2, 2, 10, 0, false, {"autoSave", "reset", "free"}, {}, 0},
        {"Scan repeat, save mode 0", 1, 2, 10, 0, false, {"autoSave", "reset", "free"}, {}, 0},
        // The Save dialog waits for a person: the unit is stopped first and
        // the records stay for the stop's save; the window restarts.
        {"Scan repeat, save mode 1", 1, 2, 10, 1, false, {"stop"}, {"reset", "free", "autoSave"}, 3},
        {"Scan repeat, save mode 3", 1, 2, 10, 3, false, {"renewRepeat", "reset", "free"}, {"autoSave"}, 0},
        {"ignored under plant remote", 2, 1, 0, 0, true, {"free"}, {"stop"}, 1},
        // The period's records stay: stopped, then told, nothing reset.
        {"Trend repeat, save mode 0, the save fails", 2, 2, 10, 0, false,
         {"autoSave", "stop", "box:Failed to save the data file S1.kzt.\nNo space\nStop measurement.|File error"},
         {"reset", "free", "csvAuto"}, 3, "Failed to save the data file S1.kzt.\nNo space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        rec.log.clear();
        if (c.mode == 1) scanRecipe(1, 1); else trendRecipe({28});
        auto& r = doc->AppliedRecipe;
        (c.mode == 1 ? r.scanEndMode : r.trendEndMode) = c.endMode;
        (c.mode == 1 ? r.scanEndMinutes : r.trendEndMinutes) = c.endMinutes;
        r.dataSave = std::uint8_t(c.saveMode);
        host.plcRemote = c.plantRemote;
        // A nonzero clock gives the StartTime check at the end its meaning: had "now" been stored
        // after the reset, 5555 would still be there.
        host.nowValue = 5555;
        files.saveFailure = c.saveFailure;
        // The CSV switch is on just for the failing save, so the missing "csvAuto" there shows
        // that the failure held the CSV file back.
        host.csv = !c.saveFailure.empty();
        const std::string reply = c.mode == 1 ? ScanReply({1e-9}) : TrendReply({1e-9});
        // The limit is inclusive: 10 minutes are 600 s, so 599 s goes on and 600 s ends the
        // period. The ending reply is recorded before the end is handled, which is why the cases
        // that keep their records expect 3 and not 2.
        if (c.endMinutes > 0) {
            feed(reply, 0, 0);
            feed(reply, 599, 599000);  // 9 minutes 59 seconds: goes on
            EXPECT_EQ(doc->RecordCount, 2);
            rec.log.clear();
            feed(reply, 600, 600000);
        } else {
            // With 0 minutes the first reply already ends the measurement, and its record stays.
            feed(reply, 0, 0);
        }
        for (const auto& p : c.present) EXPECT_TRUE(rec.has(p)) << p;
        for (const auto& a : c.absent) EXPECT_FALSE(rec.has(a)) << a;
        EXPECT_EQ(doc->RecordCount, c.records);
        if (!c.saveFailure.empty())
            EXPECT_LT(rec.at("stop"), rec.at(c.present.back()));
        else if (c.endMode == 2 && c.saveMode == 1)
            EXPECT_TRUE(acq::State(*doc).repeatAfterSave);
        else if (c.endMode == 2)
            EXPECT_EQ(doc->StartTime, 0);  // the reset clears it after "now" was taken
    }
}

TEST_F(AcqTest, SemInterlockAtAndAboveTheLimit) {
    struct Case {
        int mode;
        double total;
        bool stops;
    } cases[] = {{2, 1.0e-3, false}, {2, 1.01e-3, true}, {1, 1.0e-3, false}, {1, 1.01e-3, true}};
    // The interlock acts strictly above the limit. A total of 1.00e-3 equals it and goes on, while
    // 1.01e-3, the next value that three digits can carry, stops the unit.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.total));
        SetUp();
        rec.log.clear();
        if (c.mode == 1) scanRecipe(1, 1); else trendRecipe({28});
        doc->SensorTypeCopy.totalPressureInput = 1;
        doc->SensorTypeCopy.semPresent = 1;
        doc->SemInterlockActive = 1;
        doc->SemInterlockPressure = 1e-3f;
        Extras x;
        x.total = c.total;  // not included in the recipe: decoded for the check
        // The counter may carry over from the case before, so the test takes the difference. It
        // must grow by exactly one whether or not the interlock stops the unit, or the line would
        // stay busy.
        const int freedBefore = host.busyCleared;
        feed(c.mode == 1 ? ScanReply({1e-9}, x) : TrendReply({1e-9}, x), 1000, 0);
        EXPECT_EQ(rec.has("stop"), c.stops);
        EXPECT_EQ(acq::SemInterlockState(*doc), c.stops ? 1 : 0);
        EXPECT_EQ(host.busyCleared - freedBefore, 1);
        if (c.mode == 2) EXPECT_TRUE(rec.has(c.stops ? "bit7=1" : "bit7=0"));
    }
}

TEST_F(AcqTest, ContinuousCsvFailure) {
    trendRecipe({28});
    doc->AppliedRecipe.dataSave = 3;
    host.csv = true;
    host.autoMes = true;
    doc->RemoteModeFlag = 1;
    // The first reply already tries the CSV file; the log is not cleared between the two, so the
    // order check covers both. Automatic measurement and Remote are on, as in the tests where a
    // failure does set the error-stop flag, which makes the 0 at the end telling.
    files.csvOk = false;
    const std::string reply = TrendReply({1e-9});
    feed(reply, 1000, 0);
    EXPECT_TRUE(rec.has("csvAuto"));
    feed(reply, 1001, 1000);
    EXPECT_LT(rec.at("stop"), rec.at("box:Can not open CSV file. Stop measurement.|File error"));
    EXPECT_EQ(acq::State(*doc).errorStopFlag, 0);  // no error-stop flag for the CSV file
}

TEST_F(AcqTest, TickWrapsAt2To32) {
    trendRecipe({28});
    const std::string reply = TrendReply({1e-9});
    // The tick is an unsigned 32-bit count, and differences hold across the wrap: 0xFFFFFC18 is
    // 2^32 - 1000, so tick 1000 minus it gives 2000 ms. Wider or signed arithmetic would give a
    // huge or negative time.
    feed(reply, 1000, 0xFFFFFC18u);  // 1 s before the wrap
    feed(reply, 1001, 0xFFFFFFFFu);
    feed(reply, 1002, 1000u);        // 2 s after the first, after the wrap
    feed(reply, 1003, 3000u);
    EXPECT_NEAR(doc->Record(1)->ElapsedSeconds, 0.999, 1e-6);
    EXPECT_NEAR(doc->Record(2)->ElapsedSeconds, 2.0, 1e-6);
    EXPECT_NEAR(doc->Record(3)->ElapsedSeconds, 4.0, 1e-6);
}

TEST_F(AcqTest, WriteFailuresOfStreamedFiles) {
    using WR = acq::AcqFiles::WriteResult;
    struct Case {
        const char* name;
        bool plantRemote;
        WR result;
        bool groupOpen;
        const char* report;
        bool stops;
    } cases[] = {
        {"save mode 3 disk full", false, WR::DiskFull, true, "report:diskFull", true},
        {"plant remote other error", true, WR::OtherError, true, "report:error", true},
        {"no guarded group open", true, WR::OtherError, false, "report:error", false},
    };
    // An open group decides the outcome. With it, either write error stops the unit, sets the
    // error-stop flag and leaves no record; without it, the error is still reported but the record
    // stays and the reply ends normally.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        rec.log.clear();
        trendRecipe({28});
        doc->AppliedRecipe.dataSave = 3;
        host.plcRemote = c.plantRemote;
        host.autoMes = true;
        doc->RemoteModeFlag = 1;
        files.writeResult = c.result;
        files.groupOpen = c.groupOpen;
        feed(TrendReply({1e-9}), 1000, 0);
        // The failure is shown while the files are still open, then the
        // measurement stops.
        const int report = rec.at(c.report);
        ASSERT_GE(report, 0);
        EXPECT_EQ(rec.has("stop"), c.stops);
        if (c.stops) {
            EXPECT_LT(report, rec.at("stop"));
        }
        // The two endings exclude each other: a stopped reply does not reach "free".
        EXPECT_EQ(rec.has("free"), !c.stops);
        EXPECT_EQ(acq::State(*doc).errorStopFlag, c.stops ? 1 : 0);
        EXPECT_EQ(doc->RecordCount, c.stops ? 0 : 1);
    }
    // The fakes are put back to working values, because the loop left its last failure in them.
    files.writeResult = WR::Ok;
    files.groupOpen = true;
}

TEST_F(AcqTest, AllocationFailureAfterReset) {
    trendRecipe({28});
    doc->AppliedRecipe.dataSave = 3;
    host.autoMes = true;
    doc->RemoteModeFlag = 1;
    // Two allocations fail, so a single retry does not help the record. The order that follows is
    // fixed: stop, discard, then the box, which in the program waits for a person and must not
    // hold up the other two.
    files.failAllocations = 2;
    feed(TrendReply({1e-9}), 1000, 0);
    const int discard = rec.at("discard"), box = rec.at("box:Free memory is insufficient. Stop measurement.|Insufficient memory error");
    EXPECT_LT(rec.at("stop"), discard);
    EXPECT_LT(discard, box);
    EXPECT_EQ(acq::State(*doc).errorStopFlag, 1);
    EXPECT_EQ(doc->RecordCount, 0);
}

TEST_F(AcqTest, SplitFileThatCannotBeCreated) {
    trendRecipe({28});
    host.plcRemote = true;
    doc->RemoteModeFlag = 1;
    const std::string reply = TrendReply({1e-9});
    feed(reply, kBeforeMidnight, 0);
    files.openOk = false;
    files.changes.day = true;
    // The failure is armed after a good first reply, so the files are open and it is the day
    // switch that cannot create its new ones. That reply is neither appended nor freed.
    host.autoMes = true;
    rec.log.clear();
    feed(reply, kAfterMidnight, 60000);
    files.openOk = true;
    files.changes = {};
    // The unit is stopped, then the box the document left is shown, once.
    const std::string box = std::string("box:") + FakeFiles::kCannotCreate + "|File error";
    ASSERT_TRUE(rec.has(box)) << ::testing::PrintToString(rec.log);
    EXPECT_LT(rec.at("stop"), rec.at(box));
    EXPECT_EQ(rec.count(box), 1);
    EXPECT_FALSE(rec.has("append"));
    EXPECT_FALSE(rec.has("free"));
    EXPECT_EQ(acq::State(*doc).errorStopFlag, 1);
}

TEST_F(AcqTest, DocumentClosedByTheStop) {
    trendRecipe({28});
    doc->AppliedRecipe.trendEndMode = 1;
    // The callback destroys the document in the middle of ProcessReceivedData, as a window closed
    // during the stop would. From then on the reference passed in is dangling, and the processing
    // has to return without using it.
    window.onStop = [this] { doc.reset(); };
    doc->ReplyTime = 0;
    const std::string reply = TrendReply({1e-9});
    ASSERT_EQ(deliver(reply), 0);
    CVarnixMVXDoc* raw = doc.get();
    acq::ProcessReceivedData(*raw);  // must not touch the document after the stop
    EXPECT_FALSE(doc);
    // Drawing is the last step of a Trend reply, so its absence shows that the processing ended at
    // the stop.
    EXPECT_FALSE(rec.has("drawTrend"));
}

TEST_F(AcqTest, AutomaticStartStop) {
    trendRecipe({28});
    host.autoMes = true;
    doc->RemoteModeFlag = 1;
    doc->GaugeKind = 2;
    Extras x;
    // Gauge kind 2 turns 1.0 V into 1e-3, and that pressure is what the automatic step must
    // receive.
    x.a1 = 1.0;
    feed(TrendReply({1e-9}, x), 1000, 0);
    EXPECT_TRUE(rec.has("autoByPressure"));
    EXPECT_FLOAT_EQ(steps.gauge, 1e-3f);
    // With the step now answering stop and the second ready signal on, the same reply goes through
    // the switch check and still frees the line exactly once.
    steps.autoStop = true;
    host.ready2 = true;
    rec.log.clear();
    feed(TrendReply({1e-9}, x), 1001, 1000);
    EXPECT_TRUE(rec.has("autoBySwitch"));
    EXPECT_EQ(rec.count("free"), 1);
}

TEST_F(AcqTest, MeasurementStartLatchesRemoteAndTrendCycle) {
    trendRecipe({18, 28, 44});
    doc->AppliedRecipe.sweepSpeed = 2;
    doc->RemoteModeFlag = 1;
    // The cycle is the number of channels times the step time: sweep speed 2 gives 200 ms, so
    // three channels take 600 ms. A Scan start returns 0 instead.
    EXPECT_EQ(acq::PrepareMeasurementStart(*doc, false, 0), 3 * 200);
    EXPECT_EQ(doc->RemoteStartFlag, 1);
    EXPECT_EQ(acq::TrendCycleTimeMs(*doc), 600);
    // Values outside the table, such as -1, get the longest step of 2000 ms.
    const int steps[][2] = {{0, 50}, {1, 100}, {3, 500}, {4, 1000}, {5, 2000}, {-1, 2000}};
    for (const auto& s : steps) EXPECT_EQ(acq::TrendStepTimeMs(s[0]), s[1]);
    // Scan latches only with the plant Scan outputs.
    scanRecipe(1, 2);
    // Cleared by hand, because the Trend start above left it at 1 and a Scan start that latched by
    // mistake would not show.
    doc->RemoteStartFlag = 0;
    EXPECT_EQ(acq::PrepareMeasurementStart(*doc, false, 0), 0);
    EXPECT_EQ(doc->RemoteStartFlag, 0);
    acq::PrepareMeasurementStart(*doc, true, 0);
    EXPECT_EQ(doc->RemoteStartFlag, 1);
}

// Stop Output blocks raising only until the next measurement starts.
TEST_F(AcqTest, MeasurementStartEndsTheStopOutputRequests) {
    for (int mode : {1, 2}) {
        if (mode == 1) scanRecipe(1, 2); else trendRecipe({28});
        // The requests are set again in each pass, since the start in the pass before has cleared
        // them.
        acq::AlarmStates& a = acq::Alarms(*doc);
        a.ErrorStopRequest = 1;
        a.WarningStopRequest = 1;
        acq::PrepareMeasurementStart(*doc, false, 0);
        EXPECT_EQ(a.ErrorStopRequest, 0) << mode;
        EXPECT_EQ(a.WarningStopRequest, 0) << mode;
    }
}

TEST_F(AcqTest, DocumentClosedWhileASplitFileOpens) {
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        SetUp();
        rec.log.clear();
        trendRecipe({28});
        host.plcRemote = true;
        doc->RemoteModeFlag = 1;
        files.openOk = true;
        files.onOpen = nullptr;
        files.changes = {};
        const std::string reply = TrendReply({1e-9});
        feed(reply, kBeforeMidnight, 0);
        rec.log.clear();
        files.openOk = !fail;
        files.changes.day = true;
        // Installed after the first reply, whose own file opening would otherwise already close
        // the document. The next opening is the one made by the day switch.
        files.onOpen = [this] { doc.reset(); };
        doc->ReplyTime = kAfterMidnight;
        ASSERT_EQ(deliver(reply), 0);
        acq::ProcessReceivedData(*doc);
        EXPECT_FALSE(doc);
        // Even when the opening fails there is no box: the document that would hold the message is
        // gone, and the processing has to leave before asking for it.
        EXPECT_FALSE(rec.hasPrefix("box:"));
        EXPECT_FALSE(rec.has("drawTrend") && rec.at("drawTrend") > rec.at("switch"));
    }
    files.changes = {};
    // The callback captures this fixture, so it is taken out again before the test ends.
    files.onOpen = nullptr;
    files.openOk = true;
}
