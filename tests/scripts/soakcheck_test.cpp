// The soak run's checker against a made-up run folder: the run file written
// and read by the program's document, the link's communication log and the
// simulator's log in their real formats. Each case spoils one thing the
// checker has to catch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/mvx_data.h"
#include "document/varnix_doc.h"
#include "recipes/recipe_record.h"
#include "tests/support/test_env.h"
#include "tools/datagen/datagen.h"
#include "tools/sensorsim/sim_sensor.h"
#include "tools/soakcheck/plant_report.h"
#include "tools/soakcheck/soak_report.h"

namespace {

constexpr int kRecords = 20;

// "10:00:<s>.<ms>" (times of the made-up run, one data exchange a second).
std::string at(int second, int ms) {
    char b[32];
    std::snprintf(b, sizeof b, "10:%02d:%02d.%03d", second / 60, second % 60, ms);
    return b;
}

struct MadeRun {
    int records = kRecords;        // records in the run file (the first ones)
    int skipRecord = -1;           // a record left out of the file
    int boxAt = -1;                // second of a communication-error box of sensor 1
    bool silentBeforeBox = false;  // the unit was silent for the link's attempts before the box
    long endRssKb = 100000;        // the memory over the last 7 samples (100 MB at all measuring)
    long climbKb = 0;              // the memory climbs by this much from the run's middle to its end
    int droppedReply = -1;         // a good reply sent while the link waited never reaches it
    int lateReply = -1;            // a good reply the unit sends after the link stopped waiting
    int overtakenReply = -1;       // the unit's late bad-sum reply falls into the retry's wait
    const char* memory = nullptr;  // a shape of the memory samples (below) instead of the climb
    int samplesPerSecond = 1;      // of the memory
};

// Memory samples one a second (or more) from all measuring (second 0) to the
// stop (second 40), in KB, of a named shape: the second half runs from
// second 20.
long memoryAt(const char* shape, double at) {
    const std::string s = shape;
    const int t = static_cast<int>(at);
    const long wobble = (t % 3) * 300;  // 0.3 % of the memory up and down
    if (s == "steady")
        return 100000 + wobble;
    if (s == "leak")  // 1.6 % over the second half
        return 100000 + 80L * t + wobble;
    if (s == "drop then flat")  // freed memory given back at second 25
        return (t < 25 ? 100000 + 40L * t : 90000) + wobble;
    if (s == "drop then leak")  // 3 % in the last 15 s, under the 5 % from the lowest
        return t < 25 ? 100000 + wobble : 90000 + 200L * (t - 25) + wobble;
    if (s == "swings")  // single samples 10 % up or 9 % down, the last one up
        return 100000 + wobble + ((t % 6 == 3 && t < 36) || t == 40 ? 10000 : 0) - (t == 27 || t == 16 ? 9000 : 0);
    // Levels held for a second each, 5 % up, level, 4 % down in turn (as a
    // busy program's arenas hold for minutes in a run of an hour), the last
    // two seconds up; sampled ten times a second.
    const long level = t % 3 == 0 ? 5000 : t % 3 == 2 ? -4000 : 0;
    if (s == "levels")
        return 100000 + wobble + level;
    if (s == "levels on a leak")  // 1.6 % over the second half
        return 100000 + static_cast<long>(80 * at) + wobble + level;
    ADD_FAILURE() << "no memory shape " << s;
    return 0;
}

// Local 10:00:00 of today: the made-up runs' records are stamped from it.
std::time_t tenOClockToday() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_hour = 10;
    tm.tm_min = tm.tm_sec = 0;
    return std::mktime(&tm);
}

// Writes the run folder and returns soakcheck's exit code; the report in `text`.
int check(const MadeRun& run, std::string& text) {
    namespace fs = std::filesystem;
    const std::string dir = testenv::makeTempDir("soakcheck");
    fs::create_directories(dir + "home/S1");
    fs::create_directories(dir + "home/COMMLOG/S1");
    fs::create_directories(dir + "csv");

    const std::time_t ten = tenOClockToday();
    auto doc = datagen::MakeTrendDocument(kRecords);
    EXPECT_TRUE(doc);
    int kept = 0;
    for (int k = 0; k < run.records; ++k) {
        if (k == run.skipRecord)
            continue;
        CMVXData* from = doc->Records.at(k);
        CMVXData* to = doc->Records.at(kept++);
        to->TimeStamp = ten + k;
        to->ElapsedSeconds = from->ElapsedSeconds;
    }
    doc->RecordCount = kept;
    EXPECT_TRUE(datagen::Save(*doc, dir + "home/S1/S1_261214_100000.kzt"));
    {
        std::ofstream csv(dir + "csv/S1_261214_100000.CSV", std::ios::binary);
        csv << "\"Count \",\"Time\"\r\n";
        for (int k = 1; k <= kept; ++k)
            csv << k << ",x\r\n";
    }

    // Every exchange answered and taken, each in its second; a reply that
    // does not reach the link in time is asked for again after the link's
    // wait and pause. Silence from the box's second - 12.
    sensorsim::SimSensor unit(1);
    unit.handle("G1");
    std::string reply = unit.trendReply();
    const auto logged = [](const std::string& text) {
        std::string shown;
        for (char c : text)
            shown += c == '\r' ? std::string("[CR]") : c == '\n' ? std::string("[LF]") : std::string(1, c);
        return shown;
    };
    const std::string shown = logged(reply);
    std::string spoilt = reply;
    spoilt[spoilt.size() - 3] = spoilt[spoilt.size() - 3] == '0' ? '1' : '0';  // the last check digit
    std::ofstream sim(dir + "sim.log");
    std::ofstream link(dir + "home/COMMLOG/S1/Q_S1_261214_01.TXT", std::ios::binary);
    for (int k = 0; k < kRecords; ++k) {
        int retryMs = 100;
        if (k == run.droppedReply || k == run.lateReply) {
            sim << (k == run.lateReply ? at(k, 160) : at(k, 101)) << " S01 DD 146\n";
            link << at(k, 100) << " S:#01DD\r\r\n" << at(k, 152) << " R(0):CSError(TIMEOUT:)\r\n\r\n";
            retryMs = 203;
        }
        if (k == run.overtakenReply) {
            // The first request is answered with a spoilt sum only after the
            // link gave up on it, just after the link asked again; the
            // link reads it in the retry's wait (and logs it late), refuses
            // it and asks a third time; the retry's own right answer, sent
            // before that log line, is never read.
            sim << at(k, 190) << " S01 DD BadSum 146\n" << at(k, 200) << " S01 DD 146\n";
            link << at(k, 100) << " S:#01DD\r\r\n" << at(k, 152) << " R(0):CSError(TIMEOUT:)\r\n\r\n"
                 << at(k, 180) << " S:#01DD\r\r\n" << at(k, 240) << " R(1):CSError(" << logged(spoilt)
                 << ")\r\n\r\n";
            retryMs = 300;
        }
        sim << at(k, retryMs) << " S01 DD 146\n";
        link << at(k, retryMs) << " S:#01DD\r\r\n"
             << at(k, retryMs + 10) << " R(" << (retryMs == 100 ? 0 : retryMs / 100 - 1) << "):!=[ACK](" << shown
             << ")\r\n\r\n";
    }
    if (run.boxAt >= 0 && run.silentBeforeBox)
        for (int i = 0; i < 100; ++i)
            sim << at(kRecords + i / 10, 100 * (i % 10)) << " S01 DD silent\n";
    sim.close();
    link.close();
    std::ofstream(dir + "boxes.txt")
        << (run.boxAt >= 0 ? at(run.boxAt, 0) + "\tCommunication error Sensor 1\tThe communication error occurred. \tOK\n"
                           : std::string());
    // A sample a second, flat but for the climb and the last seven, or of
    // the memory's shape.
    {
        std::ofstream samples(dir + "samples.txt");
        const int per = run.samplesPerSecond;
        for (int i = 0; i < 40 * per; ++i) {
            const int t = i / per, ms = (500 / per + 1000 * (i % per) / per) % 1000;
            samples << at(t, ms) << " "
                    << (run.memory ? memoryAt(run.memory, t + ms / 1000.0)
                                   : (t >= 34 ? run.endRssKb : 100000) + run.climbKb * std::max(0, 2 * t - 40) / 40)
                    << " " << 10 * i / per << "\n";
        }
        samples << at(40, 0) << " " << (run.memory ? memoryAt(run.memory, 40) : run.endRssKb + run.climbKb)
                << " 400\n";
    }

    const std::string path = dir + "report.txt";
    FILE* out = std::fopen(path.c_str(), "w");
    EXPECT_NE(out, nullptr);
    const int rc = soak::Report({{"home", dir + "home"},
                                 {"csv", dir + "csv"},
                                 {"sim-log", dir + "sim.log"},
                                 {"boxes", dir + "boxes.txt"},
                                 {"samples", dir + "samples.txt"},
                                 {"start", at(0, 0)},
                                 {"stop", at(40, 0)},
                                 {"sensors", "1"}},
                                out);
    std::fclose(out);
    std::ifstream in(path);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return rc;
}

TEST(SoakCheck, EachFaultOfTheRunIsCaught) {
    struct Case {
        const char* name;
        MadeRun run;
        int rc;
        const char* says;
    };
    const Case cases[] = {
        {"every reply the link took is a record", {}, 0, "Result: PASS"},
        {"the last one was in flight at the close", {.records = kRecords - 1}, 0, "Result: PASS"},
        {"a record in the middle is missing", {.skipRecord = 7}, 1, "records missing"},
        {"a box explained by the silent unit", {.boxAt = 31, .silentBeforeBox = true}, 0, "explained: unit silent"},
        {"a box no fault explains", {.boxAt = 31}, 1, "NO injected fault explains it"},
        {"memory grows 6 % once all measure", {.endRssKb = 106000}, 1, "memory beyond the records grew"},
        {"memory climbs 2 % over the second half", {.climbKb = 2000}, 1, "kept growing over the second half"},
        {"a good reply lost on its way", {.droppedReply = 9}, 1, "replies missing"},
        {"a reply too late for the link's wait", {.lateReply = 9}, 0, "Result: PASS"},
        {"a late bad-sum reply read in the retry's wait", {.overtakenReply = 9}, 0, "Result: PASS"},
        {"memory steady", {.memory = "steady"}, 0, "Result: PASS"},
        {"memory leaking", {.memory = "leak"}, 1, "kept growing over the second half"},
        {"memory given back, then flat", {.memory = "drop then flat"}, 0, "Result: PASS"},
        {"memory given back, then leaking", {.memory = "drop then leak"}, 1, "kept growing over the second half"},
        {"memory swinging for single samples", {.memory = "swings"}, 0, "Result: PASS"},
        {"memory holding levels up and down", {.memory = "levels", .samplesPerSecond = 10}, 0, "Result: PASS"},
        {"memory leaking under levels up and down", {.memory = "levels on a leak", .samplesPerSecond = 10}, 1,
         "kept growing over the second half"},
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_EQ(check(c.run, text), c.rc) << c.name << "\n" << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << c.name << "\n" << text;
    }
}

}  // namespace

// The plant report's analog board and alarm log checks against a made-up
// run of sensor 4: its records one a second (or faster), m/z 44 above the
// limit of its recipe at records 5-6, 12-13 and 18-19, m/z 28 stepping
// through four values whose board codes on a 1e-7 range are worked out by
// hand.
namespace plantcheck {

constexpr int kPlantRecords = 20;
// m/z 28 of record k: 2.5e-8, 5e-8, 7.5e-8, 1e-8 in turn (0.25, 0.5, 0.75,
// 0.1 V), so the board's code tells the last four records apart.
constexpr float kMass28[4] = {2.5e-8f, 5e-8f, 7.5e-8f, 1e-8f};
constexpr long kCode28[4] = {33587, 34406, 35225, 33095};
// The same values as PLC words (the three mantissa digits, 1000 times the
// exponent's size, bit 15 for a negative exponent), with m/z 32 at 6e-9 and
// m/z 44 at 2.3e-10 and 1.5e-10.
constexpr int kWord28[4] = {41018, 41268, 41518, 40868};
constexpr int kWord32 = 42368, kWord44High = 42998, kWord44Low = 42918;

struct MadeRun {
    // Alarm log lines: the record that caused it and whether raised
    // ("Error2") or cleared; the line is stamped with its record's second.
    std::vector<std::pair<int, bool>> alarms = {{6, true}, {8, false}, {13, true}, {15, false}, {19, true}};
    double gap = 1.0;     // seconds from one record to the next
    int analogLag = 0;    // the board holds the record this many before the newest
    int badCode = -1;     // a sample whose code no record gives
    int stallSample = -1; // a sample whose board still holds an older record
    int stallBack = 0;    // ... this many before the newest
    int plcMixSample = -1; // a PLC sample read while the program wrote the newest record:
    int plcMixBack = 1;    // its m/z 44 word still that of this many records before
};

// The time of day `s` seconds after ten o'clock.
std::string atSeconds(double s) {
    const long ms = std::lround(s * 1000);
    return at(static_cast<int>(ms / 1000), static_cast<int>(ms % 1000));
}

bool high44(int k) { return k == 5 || k == 6 || k == 12 || k == 13 || k == 18 || k == 19; }

// The failures of the analog and alarm log checks, and the report.
std::vector<std::string> check(const MadeRun& run, std::string& text) {
    namespace fs = std::filesystem;
    const std::string dir = testenv::makeTempDir("plantcheck");
    fs::create_directories(dir + "home/S4");
    fs::create_directories(dir + "home/AlarmLog");
    const std::time_t ten = tenOClockToday();
    auto doc = datagen::MakeTrendDocument(kPlantRecords);
    EXPECT_TRUE(doc);
    for (int k = 0; k < kPlantRecords; ++k) {
        CMVXData* r = doc->Records.at(k);
        r->TimeStamp = ten + static_cast<std::time_t>(k * run.gap);
        r->ElapsedSeconds = k * run.gap;
        r->Values()[0] = kMass28[k % 4];
        r->Values()[1] = 6e-9f;
        r->Values()[2] = high44(k) ? 2.3e-10f : 1.5e-10f;
    }
    EXPECT_TRUE(datagen::Save(*doc, dir + "home/S4/S4_261214_100000.kzt"));
    std::ofstream(dir + "CorvaneRGA.INI")
        << "[RCP]\nRCP62B=28,1,32,1,44,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n";
    // Recipe 1: channels 1-3 in Pa, an upper error limit of 2e-10 on
    // channel 3 judged over two replies.
    {
        auto r = std::make_unique<recipes::RecipeRecord>();
        std::memset(r->bytes(), 0, recipes::kRecipeRecordSize);
        for (int c = 0; c < 3; ++c)
            r->channelOn[c] = 1;
        r->trendYAxisUnit = recipes::Pressure;
        r->judgmentCount = 2;
        r->pressureWarningActive = 1;
        r->singleAlarmSet.threshold[3][recipes::Pressure][recipes::ErrorHigh] = 2e-10f;
        r->singleAlarmSet.enable[3][recipes::ErrorHigh] = 1;
        std::ofstream rcp(dir + "CorvaneRGA.RCP", std::ios::binary);
        std::string empty(recipes::kRecipeRecordSize, '\0');
        rcp.write(empty.data(), static_cast<std::streamsize>(empty.size()));
        rcp.write(reinterpret_cast<const char*>(r->bytes()), static_cast<std::streamsize>(recipes::kRecipeRecordSize));
    }
    std::ofstream(dir + "AnalogOut.INI") << "[Sensor4]\nOutFlag=1\nOutCHNo=4\nOutMassNo=28\nOutRange=-7\n";
    {
        std::ofstream samples(dir + "plc-samples.txt");
        for (int k = 0; k < kPlantRecords; ++k) {
            const int held = std::max(0, k - (k == run.stallSample ? run.stallBack : run.analogLag));
            const long code = k == run.badCode ? 40000 : kCode28[held % 4];
            samples << atSeconds((k + 0.5) * run.gap) << " A -1 -1 -1 " << code << " -1 -1 -1 -1\n";
            const int of44 = k == run.plcMixSample ? k - run.plcMixBack : k;
            samples << atSeconds((k + 0.5) * run.gap) << " P 4 " << kWord28[k % 4] << ' ' << kWord32 << ' '
                    << (high44(of44) ? kWord44High : kWord44Low);
            for (int w = 3; w < 23; ++w)
                samples << " 0";
            samples << '\n';
        }
    }
    {
        std::ofstream log(dir + "home/AlarmLog/A_261214_01.TXT", std::ios::binary);
        log << "Time      Sensor             T.P.           CH    m/z        P.P.             Status\r\n";
        for (const auto& [record, on] : run.alarms)
            log << atSeconds(record * run.gap).substr(0, 8) << "  S4  Chamber 4       2.50e-004(Pa)    CH3   44(CO2)    "
                << (on ? "2.30e-010" : "1.50e-010") << "(Pa)    Error2" << (on ? "" : " OK") << "\r\n";
    }
    std::ofstream(dir + "boxes.txt").close();

    std::map<std::string, std::string> opt = {
        {"home", dir + "home"},         {"sensors", "4"},
        {"start", at(0, 0)},            {"stop", at(22, 0)},
        {"ini", dir + "CorvaneRGA.INI"}, {"plc-samples", dir + "plc-samples.txt"},
        {"boxes", dir + "boxes.txt"},    {"analog-ini", dir + "AnalogOut.INI"},
        {"alarm-sensor", "4"},          {"alarm-recipe", "1"},
        {"rcp", dir + "CorvaneRGA.RCP"}};
    const std::string path = dir + "report.txt";
    FILE* out = std::fopen(path.c_str(), "w");
    EXPECT_NE(out, nullptr);
    std::vector<std::string> failures;
    soak::PlantReport(opt, out, failures);
    std::fclose(out);
    std::ifstream in(path);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The made-up run has no board or host: only these three checks.
    std::vector<std::string> ours;
    for (const auto& f : failures)
        if (f.rfind("analog", 0) == 0 || f.rfind("alarm log", 0) == 0 || f.rfind("PLC words", 0) == 0)
            ours.push_back(f);
    return ours;
}

TEST(PlantSoakCheck, AnalogCodesAndAlarmLinesAgainstTheRecords) {
    using Alarms = std::vector<std::pair<int, bool>>;
    struct Case {
        const char* name;
        MadeRun run;
        const char* fails;   // part of the one failure, or nullptr for none
    };
    const Case cases[] = {
        {"board and log follow the records", {}, nullptr},
        {"the raise of the last record was not logged before the stop",
         {.alarms = Alarms{{6, true}, {8, false}, {13, true}, {15, false}}}, nullptr},
        {"a clear logged at the stop, its record not saved",
         {.alarms = Alarms{{6, true}, {8, false}, {13, true}, {15, false}, {19, true}, {21, false}}}, nullptr},
        {"a clear not logged", {.alarms = Alarms{{6, true}, {8, false}, {13, true}, {19, true}}},
         "raised or cleared levels not logged"},
        {"a raise no record implies",
         {.alarms = Alarms{{6, true}, {8, false}, {10, true}, {13, true}, {15, false}, {19, true}}},
         "lines no record implies"},
        {"the board a record behind", {.analogLag = 1}, "samples hold the newest record"},
        {"a code of no record", {.badCode = 9}, "samples hold no record of the last 2.0 s"},
        // Four records a second: three records behind is half a second.
        {"the board behind a fast sensor for a moment", {.gap = 0.25, .stallSample = 10, .stallBack = 3}, nullptr},
        {"the board out of date for 2.5 s", {.stallSample = 10, .stallBack = 3},
         "samples hold no record of the last 2.0 s"},
        // m/z 28 already record 5's, m/z 44 still record 4's.
        {"PLC words read while the program wrote a record", {.plcMixSample = 5}, nullptr},
        // m/z 28 record 6's, m/z 44 record 4's: two records apart is no write
        // in progress (the words as a whole are those of record 2).
        {"PLC words of records two apart", {.plcMixSample = 6, .plcMixBack = 2},
         "PLC words of sensor 4: 1 samples hold no record of the last 2.0 s"},
    };
    for (const auto& c : cases) {
        std::string text;
        const auto failures = check(c.run, text);
        if (!c.fails) {
            EXPECT_TRUE(failures.empty()) << c.name << "\n" << text;
            continue;
        }
        ASSERT_EQ(failures.size(), 1u) << c.name << "\n" << text;
        EXPECT_NE(failures[0].find(c.fails), std::string::npos) << c.name << "\n" << failures[0];
    }
}

// A board block caught while the program wrote the sensor's words: each
// mass word and each pressure text is one of two image states in a row.
TEST(PlantSoakCheck, BoardBlockReadMidWrite) {
    auto block = [](char mass0, char text2, char tail) {
        std::string b(800, '\0');
        b[0] = mass0;
        b[64 + 32 * 2] = text2;
        b[790] = tail;
        return b;
    };
    const std::string before = block('a', 'x', 0), after = block('b', 'y', 0);
    struct Case {
        const char* name;
        std::string got;
        bool mixed;
    };
    const Case cases[] = {
        {"first mass word new, third text old", block('b', 'x', 0), true},
        {"first mass word old, third text new", block('a', 'y', 0), true},
        {"a word of neither state", block('c', 'x', 0), false},
        {"bytes past the texts that neither state has", block('a', 'x', 1), false},
        {"a short block", std::string(400, '\0'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(soak::BlockMixOfTwo(c.got, before, after), c.mixed) << c.name;
}

}  // namespace plantcheck
