// Combining data files: order by start time whatever the path order, elapsed
// times running on across gaps, lot and date runs, and every refusal leaving
// no window behind.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "document/varnix_doc.h"
#include "mainframe/combine_files.h"
#include "platform/ui/prompts.h"
#include "tests/support/prompt_test.h"
#include "tests/support/ui_test_util.h"

namespace {

// Runs mf::CombineDataFiles on documents made in memory, and then the dialog that collects the
// paths for it. makeDoc turns a FileSpec into a document, which FakeHost owns until it is closed.
// A test fills host.files, combines a list of paths, and reads the one document still open, or
// checks the boxes when the files were refused. Documents die with their entry in host.open, so
// records() copies out what has to last from one round to the next.
std::int64_t at(int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // With -1 mktime works out itself whether daylight saving applies. The fields are local time
    // and months count from 0, so at(10, 23, 40) is 2026/03/10 23:40.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

// The tests fill this by position, so the member order is part of their literals: {2, 4, 3, t1, 7,
// 10, 0, {}, 44} passes through records, step, marker and lots to reach mass3. With the defaults a
// file spans one hour.
struct FileSpec {
    int mode = 2, sensor = 4, recipe = 3;
    std::int64_t start = 0;
    int records = 7, stepMinutes = 10;
    float marker = 0;                 // the first value of every record
    std::vector<std::string> lots;    // per record (empty: none)
    std::int16_t mass3 = 28;          // channel 3's mass
};

std::unique_ptr<CVarnixMVXDoc> makeDoc(const FileSpec& f) {
    std::unique_ptr<CVarnixMVXDoc> d(CVarnixMVXDoc::CreateObject());
    d->MeasurementMode = f.mode;
    d->SensorNumber = f.sensor;
    d->RecipeNumber = f.recipe;
    d->TrendValueCount = 4;
    d->ScanPointCount = 4;
    d->LoadedFromFileFlag = 1;
    for (int c = 0; c < 20; ++c) {
        d->AppliedRecipe.channelMass[c] = std::int16_t(c + 1);
        d->AppliedRecipe.channelOn[c] = c < 4;
    }
    // Has to follow the loop, which has just put 3 in this slot. Specs that leave mass3 alone get
    // equal mass tables.
    d->AppliedRecipe.channelMass[2] = f.mass3;
    for (int i = 0; i < f.records; ++i) {
        EXPECT_TRUE(d->AllocateRecord(i, 4));
        CMVXData* r = d->Record(i);
        r->TimeStamp = f.start + std::int64_t(i) * f.stepMinutes * 60;
        r->ElapsedSeconds = i * f.stepMinutes * 60.0;
        // Each split field runs k seconds ahead of ElapsedSeconds, so a mix-up between the fields
        // shows as a wrong difference.
        for (int k = 0; k < doc::kSplitKinds; ++k)
            r->SplitElapsed[k] = r->ElapsedSeconds + k;
        r->Values()[0] = f.marker;
        r->Values()[1] = float(i);
        r->StepNumber = 9;
        if (i < int(f.lots.size()))
            std::strncpy(r->LotText, f.lots[std::size_t(i)].c_str(), sizeof r->LotText - 1);
    }
    d->RecordCount = f.records;
    return d;
}

class FakeHost : public mf::CombineHost {
public:
    std::map<std::string, FileSpec> files;
    std::set<std::string> unreadable;
    std::map<CVarnixMVXDoc*, std::unique_ptr<CVarnixMVXDoc>> open;
    std::vector<std::string> log;

    CVarnixMVXDoc* OpenDocument(const std::string& path) override {
        log.push_back("open " + path);
        // count is asked first because files[path] below would insert a default FileSpec for an
        // unknown path. A path in unreadable fails even when it has a spec.
        if (unreadable.count(path) || !files.count(path))
            return nullptr;
        auto d = makeDoc(files[path]);
        CVarnixMVXDoc* raw = d.get();
        open[raw] = std::move(d);
        return raw;
    }
    void CloseDocument(CVarnixMVXDoc* d) override {
        log.push_back("close");
        open.erase(d);
    }
    void ShowSearchButton(CVarnixMVXDoc*) override { log.push_back("search"); }
};

class CombineTest : public testsupport::ScriptedPromptTest {
protected:
    // Gives null unless exactly one document is open, so the ASSERT_TRUE on it also proves that
    // the documents of the merged files were closed.
    CVarnixMVXDoc* result() { return host.open.size() == 1 ? host.open.begin()->first : nullptr; }
    FakeHost host;
};

struct Rec {
    std::int64_t t;
    double elapsed;
    float marker;
};
std::vector<Rec> records(CVarnixMVXDoc& d) {
    std::vector<Rec> out;
    for (int i = 0; i < d.RecordCount; ++i)
        out.push_back({d.Record(i)->TimeStamp, d.Record(i)->ElapsedSeconds, d.Record(i)->Value(0)});
    return out;
}

}  // namespace

// Each file lasts an hour and the next starts an hour after it ends: A 10:00 to 11:00, B 12:00 to
// 13:00, C 14:00 to 15:00. Whatever the path order, the 21 records must come out as A, B, C with
// the same elapsed times.
TEST_F(CombineTest, FilesLandInStartTimeOrderWithElapsedTimesAcrossTheGaps) {
    host.files["A"] = {2, 4, 3, at(10, 10, 0), 7, 10, 1.0f};
    host.files["B"] = {2, 4, 3, at(10, 12, 0), 7, 10, 2.0f};
    host.files["C"] = {2, 4, 3, at(10, 14, 0), 7, 10, 3.0f};
    struct Case {
        std::vector<std::string> order;
    } cases[] = {{{"A", "B", "C"}}, {{"C", "B", "A"}}, {{"A", "C", "B"}}, {{"B", "A", "C"}}};
    std::vector<Rec> reference;
    for (const Case& c : cases) {
        host.open.clear();
        ASSERT_EQ(mf::CombineDataFiles(c.order, host), mf::CombineResult::Combined);
        CVarnixMVXDoc* d = result();
        ASSERT_TRUE(d);
        ASSERT_EQ(d->RecordCount, 21);
        EXPECT_EQ(d->CombinedFlag, 1);
        auto recs = records(*d);
        for (int i = 1; i < 21; ++i)
            EXPECT_LT(recs[std::size_t(i - 1)].t, recs[std::size_t(i)].t) << i;
        EXPECT_EQ(recs[0].marker, 1.0f);
        EXPECT_EQ(recs[7].marker, 2.0f);
        EXPECT_EQ(recs[14].marker, 3.0f);
        // B's first record: A's last elapsed + B's own first + the one-hour gap.
        EXPECT_DOUBLE_EQ(recs[7].elapsed, 3600.0 + 0.0 + 3600.0);
        // B's last elapsed time is 7200 + 3600 = 10800, C's own first is 0, and the gap from 13:00
        // to 14:00 adds 3600.
        EXPECT_DOUBLE_EQ(recs[14].elapsed, 10800.0 + 3600.0);
        // True for the order A, B, C alone. Split field 2 is 2 s ahead of the elapsed time in A.
        // B's first record gets 3602 + 2 + 3600 = 7204 against 7200, so 4 s ahead, and C's is 6 s
        // ahead: the step of 2.0 expected here.
        if (c.order.front() == "A" && c.order.back() == "C") {
            // Appending continues each split field from its own counterpart.
            EXPECT_DOUBLE_EQ(d->Record(14)->SplitElapsed[2] - d->Record(14)->ElapsedSeconds,
                             d->Record(13)->SplitElapsed[2] - d->Record(13)->ElapsedSeconds + 2.0);
        }
        if (reference.empty())
            reference = recs;
        for (int i = 0; i < 21; ++i)
            EXPECT_DOUBLE_EQ(recs[std::size_t(i)].elapsed, reference[std::size_t(i)].elapsed) << i;
        // Records from merged files carry no step number; the target's keep theirs.
        EXPECT_EQ(d->LotList.size(), 0u);
        EXPECT_EQ(d->DateList.size(), 1u);
    }
    EXPECT_TRUE(boxes().empty());
}

// A single file also combines and gets both lists. The records fall at 23:40, 23:50, 00:00, 00:10
// and 00:20. Record 2 has no lot text, so it lies in neither lot run, yet it opens the second date
// run because 00:00 already counts as the new day.
TEST_F(CombineTest, LotRunsSkipEmptyTextsAndDatesSplitAtMidnight) {
    host.files["N"] = {2, 4, 3, at(10, 23, 40), 5, 10, 1.0f, {"L1", "L1", "", "L2", "L2"}};
    ASSERT_EQ(mf::CombineDataFiles({"N"}, host), mf::CombineResult::Combined);
    CVarnixMVXDoc* d = result();
    ASSERT_TRUE(d);
    ASSERT_EQ(d->LotList.size(), 2u);
    EXPECT_STREQ(d->LotList[0].Text, "L1");
    EXPECT_EQ(d->LotList[0].FirstRecord, 0);
    EXPECT_EQ(d->LotList[0].LastRecord, 1);
    EXPECT_STREQ(d->LotList[1].Text, "L2");
    EXPECT_EQ(d->LotList[1].FirstRecord, 3);
    EXPECT_EQ(d->LotList[1].LastRecord, 4);
    ASSERT_EQ(d->DateList.size(), 2u);
    EXPECT_STREQ(d->DateList[0].Text, "2026/03/10");
    EXPECT_EQ(d->DateList[0].LastRecord, 1);  // 23:40, 23:50
    EXPECT_STREQ(d->DateList[1].Text, "2026/03/11");
    EXPECT_EQ(d->DateList[1].FirstRecord, 2);
    EXPECT_EQ(d->DateList[1].LastRecord, 4);
}

TEST_F(CombineTest, RefusalsLeaveNothingOpen) {
    const std::int64_t t0 = at(10, 10, 0), t1 = at(10, 12, 0);
    // The texts are compared whole: the three about the mode end in a space, the others do not. In
    // the rows with mode 3 the two modes also differ, yet the box about Trend or Scan is expected,
    // so that check has to come first. In the last row P runs until 11:00 and Q starts at 10:30.
    struct Case {
        FileSpec first, second;
        std::string box;
    } cases[] = {
        {{3, 4, 3, t0}, {2, 4, 3, t1}, "Caution!|Because the measurement mode is other than Trend or Scan, the file can not be opened. "},
        {{2, 4, 3, t0}, {3, 4, 3, t1}, "Caution!|Because the measurement mode is other than Trend or Scan, the file can not be opened. "},
        {{2, 4, 3, t0}, {1, 4, 3, t1}, "Caution!|Because the measurement mode is different, the file can not be opened. "},
        {{2, 4, 3, t0}, {2, 5, 3, t1}, "Caution!|Because the sensor number is different, the file can not be opened."},
        {{2, 4, 3, t0}, {2, 4, 8, t1}, "Caution!|Because the recipe number is different, the file can not be opened."},
        {{2, 4, 3, t0}, {2, 4, 3, t1, 7, 10, 0, {}, 44},
         "Caution!|Because the condition of Mass to be measured is different, the file can not be opened."},
        {{2, 4, 3, t0}, {2, 4, 3, t1, 0}, "Caution!|Because the file holds no records, the file can not be opened."},
        {{2, 4, 3, t0, 0}, {2, 4, 3, t1}, "Caution!|Because the file holds no records, the file can not be opened."},
        {{2, 4, 3, t0}, {2, 4, 3, at(10, 10, 30)},
         "Caution!|Because the measurement times of the files overlap, the file can not be opened."},
    };
    for (const Case& c : cases) {
        host.files["P"] = c.first;
        host.files["Q"] = c.second;
        EXPECT_EQ(mf::CombineDataFiles({"P", "Q"}, host), mf::CombineResult::Refused) << c.box;
        EXPECT_TRUE(host.open.empty()) << c.box;
        EXPECT_EQ(boxes(), std::vector<std::string>{c.box});
    }
    // A file that cannot be read: the target is closed too.
    host.files["P"] = {2, 4, 3, t0};
    host.unreadable = {"Q"};
    EXPECT_EQ(mf::CombineDataFiles({"P", "Q"}, host), mf::CombineResult::OpenFailed);
    EXPECT_TRUE(host.open.empty());
}

// Record times are whole seconds: a file that starts in the second the one
// before it ended follows it (gap 0); only a real overlap is refused.
TEST_F(CombineTest, FilesMeetingInOneSecondFollowEachOther) {
    const std::int64_t t0 = at(10, 10, 0);
    const std::int64_t end = t0 + 6 * 600;   // A's last record (7 records, 10 min apart)
    // In the third row B and C both start in A's last second, and C is named first. B's one record
    // must still go before C: the other way round C would run to end + 600 and B would overlap it.
    // With gaps of 0 the elapsed times are 3600 for B, 3600 again for C's first record, then 4200.
    // A row that combines needs as many elapsed values as markers, because the loop below indexes
    // both.
    struct Case {
        const char* name;
        std::vector<FileSpec> files;   // "A", "B", "C" in this order
        std::vector<std::string> order;
        bool combined;
        std::vector<float> markers;   // of the combined records, in order
        std::vector<double> elapsed;
    } cases[] = {
        {"B starts when A ends",
         {{2, 4, 3, t0, 7, 10, 1.0f}, {2, 4, 3, end, 2, 10, 2.0f}},
         {"A", "B"}, true,
         {1, 1, 1, 1, 1, 1, 1, 2, 2},
         {0, 600, 1200, 1800, 2400, 3000, 3600, 3600, 4200}},
        {"the same, B named first",
         {{2, 4, 3, t0, 7, 10, 1.0f}, {2, 4, 3, end, 2, 10, 2.0f}},
         {"B", "A"}, true,
         {1, 1, 1, 1, 1, 1, 1, 2, 2},
         {0, 600, 1200, 1800, 2400, 3000, 3600, 3600, 4200}},
        {"a one-record file between two that meet it",
         {{2, 4, 3, t0, 7, 10, 1.0f}, {2, 4, 3, end, 1, 10, 2.0f}, {2, 4, 3, end, 2, 10, 3.0f}},
         {"C", "A", "B"}, true,
         {1, 1, 1, 1, 1, 1, 1, 2, 3, 3},
         {0, 600, 1200, 1800, 2400, 3000, 3600, 3600, 3600, 4200}},
        {"B starts a second before A ends", {{2, 4, 3, t0, 7, 10, 1.0f}, {2, 4, 3, end - 1, 2, 10, 2.0f}},
         {"A", "B"}, false, {}, {}},
        {"B lies inside A", {{2, 4, 3, t0, 7, 10, 1.0f}, {2, 4, 3, t0 + 600, 1, 10, 2.0f}},
         {"A", "B"}, false, {}, {}},
    };
    for (const Case& c : cases) {
        host.open.clear();
        host.files.clear();
        const char* names[] = {"A", "B", "C"};
        for (std::size_t i = 0; i < c.files.size(); ++i)
            host.files[names[i]] = c.files[i];
        const mf::CombineResult r = mf::CombineDataFiles(c.order, host);
        if (!c.combined) {
            EXPECT_EQ(r, mf::CombineResult::Refused) << c.name;
            EXPECT_EQ(boxes(), std::vector<std::string>{
                                   "Caution!|Because the measurement times of the files overlap, the file can not be opened."})
                << c.name;
            continue;
        }
        ASSERT_EQ(r, mf::CombineResult::Combined) << c.name;
        EXPECT_TRUE(boxes().empty()) << c.name;
        CVarnixMVXDoc* d = result();
        ASSERT_TRUE(d) << c.name;
        const auto recs = records(*d);
        ASSERT_EQ(recs.size(), c.markers.size()) << c.name;
        for (std::size_t i = 0; i < recs.size(); ++i) {
            EXPECT_EQ(recs[i].marker, c.markers[i]) << c.name << " record " << i;
            EXPECT_DOUBLE_EQ(recs[i].elapsed, c.elapsed[i]) << c.name << " record " << i;
            // Equal times are allowed here, unlike in the first test: records 6 and 7 share a
            // second when two files meet.
            if (i > 0)
                EXPECT_LE(recs[i - 1].t, recs[i].t) << c.name << " record " << i;
        }
    }
}

TEST_F(CombineTest, MoreThanTheTableHoldsIsRefused) {
    host.files["P"] = {2, 4, 3, at(10, 10, 0), 2};
    host.files["Q"] = {2, 4, 3, at(10, 12, 0), 2};
    // A target that already holds the most records a document can hold:
    // only its first and last slots are real, the check reads no others.
    struct BigHost : FakeHost {
        CVarnixMVXDoc* OpenDocument(const std::string& path) override {
            CVarnixMVXDoc* d = FakeHost::OpenDocument(path);
            if (d && path == "P") {
                EXPECT_TRUE(d->AllocateRecord(doc::kMaxRecords - 1, 4));
                // 11:00 lies between P's start at 10:00 and Q's at 12:00, so the files do not
                // overlap and lack of room is the reason left for refusing.
                d->Record(doc::kMaxRecords - 1)->TimeStamp = at(10, 11, 0);
                d->RecordCount = doc::kMaxRecords;
            }
            return d;
        }
    } big;
    big.files = host.files;
    EXPECT_EQ(mf::CombineDataFiles({"P", "Q"}, big), mf::CombineResult::Refused);
    EXPECT_TRUE(big.open.empty());
    // The program's title as caption.
    const auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    // A box reads as caption, bar, text. The caption is cut off here; the next line requires only
    // that it does not start with the Caution! of the other refusals.
    EXPECT_EQ(b[0].substr(b[0].find('|')), "|There is not enough space for the data.");
    EXPECT_NE(b[0].rfind("Caution!", 0), 0u);
}

// In the first row two picks bring in run.kzt from two folders, and the clash makes OK fail, so no
// paths come back. Names that differ in case pass, and paths return in the order picked, not
// sorted. An emptied list is refused with a box, while Cancel gives no paths and no box.
TEST(CombineDialog, ChecksTheListAndHandsItBackInOrder) {
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    struct Case {
        std::vector<std::vector<std::string>> picks;  // one chooser answer per "Select File"
        bool allDelete;
        int end;
        std::vector<std::string> paths;
        std::vector<std::string> boxes;
    } cases[] = {
        {{{"/d1/run.kzt", "/d2/a.kzt"}, {"/d2/run.kzt"}}, false, plat::ui::IDOK, {}, {"Same file name is NG. [run.kzt]"}},
        {{{"/d1/Run.kzt", "/d2/run.kzt"}}, false, plat::ui::IDOK, {"/d1/Run.kzt", "/d2/run.kzt"}, {}},
        {{{"/z/b.kzt"}, {"/a/a.kzt"}}, false, plat::ui::IDOK, {"/z/b.kzt", "/a/a.kzt"}, {}},
        {{{"/d1/x.kzt"}}, true, plat::ui::IDOK, {}, {"Select at least one file."}},
        {{{"/d1/x.kzt"}}, false, plat::ui::IDCANCEL, {}, {}},
    };
    for (const Case& c : cases) {
        prompts.ClearRecords();
        CDlgSetCombineFile dlg;
        prompts.PushDialogAction([&](QDialog& q) {
            auto& d = dynamic_cast<CDlgSetCombineFile&>(q);
            EXPECT_EQ(d.GetWindowText(), "Setting File Combine");
            for (const auto& pick : c.picks) {
                prompts.PushChooserAnswer(plat::ui::ChooserResult{true, pick, 0});
                uitest::click(&d, 1029);
            }
            if (c.allDelete)
                uitest::click(&d, 1030);
            if (c.end == plat::ui::IDOK) {
                uitest::click(&d, 1);
                // OK was refused and the dialog still runs, so the script has to end it; m_Paths
                // must then be empty.
                if (!d.HasEnded())
                    return plat::ui::IDCANCEL;  // refused: the dialog stayed open
            }
            return c.end;
        });
        dlg.DoModal();
        EXPECT_EQ(dlg.m_Paths, c.paths);
        std::vector<std::string> texts;
        for (auto& r : prompts.Records())
            if (r.kind == plat::ui::PromptRecord::Kind::Box)
                texts.push_back(r.text);
        EXPECT_EQ(texts, c.boxes);
    }
    // prompts is a local of this test, so it is taken out before it goes out of scope; otherwise a
    // later prompt would reach a destroyed backend.
    plat::ui::SetPromptBackend(nullptr);
}
