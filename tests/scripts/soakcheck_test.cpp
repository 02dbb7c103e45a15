// The soak run's checker against a made-up run folder: the run file written
// and read by the program's document, the link's communication log and the
// simulator's log in their real formats. Each case spoils one thing the
// checker has to catch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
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
// limit of its recipe at records 5-6, 12-13 and 18-19 (unless the run says
// otherwise), m/z 28 and 32 a value of their own in each record, the board
// codes of m/z 28 on a 1e-7 range worked out by hand.
namespace plantcheck {

constexpr int kPlantRecords = 20;
// m/z 28 of record k: 2.5e-8 + k x 2.5e-9 (0.25 V + k x 25 mV), so the
// board's code tells every record apart.
constexpr float kMass28[kPlantRecords] = {2.5e-8f,  2.75e-8f, 3e-8f,   3.25e-8f, 3.5e-8f, 3.75e-8f, 4e-8f,
                                          4.25e-8f, 4.5e-8f,  4.75e-8f, 5e-8f,   5.25e-8f, 5.5e-8f, 5.75e-8f,
                                          6e-8f,    6.25e-8f, 6.5e-8f, 6.75e-8f, 7e-8f,   7.25e-8f};
constexpr long kCode28[kPlantRecords] = {33587, 33669, 33751, 33832, 33914, 33996, 34078, 34160, 34242, 34324,
                                         34406, 34488, 34570, 34652, 34734, 34815, 34897, 34979, 35061, 35143};
// m/z 32 of record k: 6e-9 + k x 1e-10.
constexpr float kMass32[kPlantRecords] = {6e-9f,   6.1e-9f, 6.2e-9f, 6.3e-9f, 6.4e-9f, 6.5e-9f, 6.6e-9f,
                                          6.7e-9f, 6.8e-9f, 6.9e-9f, 7e-9f,   7.1e-9f, 7.2e-9f, 7.3e-9f,
                                          7.4e-9f, 7.5e-9f, 7.6e-9f, 7.7e-9f, 7.8e-9f, 7.9e-9f};
// The same values as PLC words (the three mantissa digits, 1000 times the
// exponent's size, bit 15 for a negative exponent), with m/z 44 at 2.3e-10
// and 1.5e-10.
constexpr int kWord28[kPlantRecords] = {41018, 41043, 41068, 41093, 41118, 41143, 41168, 41193, 41218, 41243,
                                        41268, 41293, 41318, 41343, 41368, 41393, 41418, 41443, 41468, 41493};
constexpr int kWord32[kPlantRecords] = {42368, 42378, 42388, 42398, 42408, 42418, 42428, 42438, 42448, 42458,
                                        42468, 42478, 42488, 42498, 42508, 42518, 42528, 42538, 42548, 42558};
constexpr int kWord44High = 42998, kWord44Low = 42918;
// The channel 3 alarm word while its Error2 level is up (bit 3), and the
// mode word of a sensor measuring Trend.
constexpr int kAlarmWordError2 = 8, kTrendMode = 1;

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
    int plcMixEvery = 0;   // from sample 3 on, every that many samples such a mix
    bool tailMix = false;  // after the last record: a mix of the last two, 2.9 s after it, then clean words
    int zeroSample = -1;   // a PLC sample with every word 0
    int statusSample = -1; // a PLC sample with a status bit
    bool ratio = false;    // the recipe has ratio 1 (m/z 28 over m/z 32) on
    int ratioZeroSample = -1; // ... and a sample's ratio word reads 0
    int ratioMixSample = -1;  // ... and a sample's ratio word is still the record before's
    std::string boardLines = {};   // board samples (W, B, L lines) to add; their failures count
    std::string hostRecord = {};   // the host's record; its failures count
    std::string serialRecord = {}; // the serial host's record; its failures count
    int clockStep = -1;            // from this record on the wall clock stands 3 s later: its
                                   // stamps and the times of the samples and log lines
    std::vector<int> high = {5, 6, 12, 13, 18, 19};   // records whose m/z 44 is above the limit
    // The records from which the PLC sample shows the channel 3 alarm word
    // raised or cleared.
    std::vector<std::pair<int, bool>> alarmWords = {{6, true}, {8, false}, {13, true}, {15, false}, {19, true}};
    int modeWrongSample = -1;      // a PLC sample whose mode word is not Trend's
    int repeatEvery = 0;           // m/z 28 of record k that of record k modulo this
    int frozenFrom = -1, frozenTo = -1;   // PLC samples from .. to holding the first one's words
};

// The wall clock's seconds at `s` seconds of the made-up run's own clock,
// from record `k` on moved as `run` says.
double wall(const MadeRun& run, double s, int k) { return s + (run.clockStep >= 0 && k >= run.clockStep ? 3 : 0); }

// Ratio 1 of record k (2.5 and 3.0 in turn) as its PLC word.
float ratioOf(int k) { return k % 2 ? 3.0f : 2.5f; }
int ratioWordOf(int k) { return k % 2 ? 300 : 250; }

// The time of day `s` seconds after ten o'clock.
std::string atSeconds(double s) {
    const long ms = std::lround(s * 1000);
    return at(static_cast<int>(ms / 1000), static_cast<int>(ms % 1000));
}

bool high44(const MadeRun& run, int k) { return std::find(run.high.begin(), run.high.end(), k) != run.high.end(); }

// The value index of m/z 28 in record k.
int valueOf(const MadeRun& run, int k) { return run.repeatEvery > 0 ? k % run.repeatEvery : k; }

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
        r->TimeStamp = ten + static_cast<std::time_t>(wall(run, k * run.gap, k));
        r->ElapsedSeconds = k * run.gap;
        r->Values()[0] = kMass28[valueOf(run, k)];
        r->Values()[1] = kMass32[k];
        r->Values()[2] = high44(run, k) ? 2.3e-10f : 1.5e-10f;
        r->Values()[3] = ratioOf(k);
    }
    EXPECT_TRUE(datagen::Save(*doc, dir + "home/S4/S4_261214_100000.kzt"));
    std::ofstream(dir + "CorvaneRGA.INI")
        << "[RCP]\nRCP62B=28,1,32,1,44,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n"
        << "RCP1B=28,1,32,1,44,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n";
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
        if (run.ratio) {
            r->ratio1On = 1;
            r->ratio1Numerator = 28;
            r->ratio1Denominator = 32;
        }
        std::ofstream rcp(dir + "CorvaneRGA.RCP", std::ios::binary);
        std::string empty(recipes::kRecipeRecordSize, '\0');
        rcp.write(empty.data(), static_cast<std::streamsize>(empty.size()));
        rcp.write(reinterpret_cast<const char*>(r->bytes()), static_cast<std::streamsize>(recipes::kRecipeRecordSize));
    }
    std::ofstream(dir + "AnalogOut.INI") << "[Sensor4]\nOutFlag=1\nOutCHNo=4\nOutMassNo=28\nOutRange=-7\n";
    {
        std::ofstream samples(dir + "plc-samples.txt");
        // The 20 value words, the 2 ratio words, the status word, the 20
        // channel alarm words, the 2 ratio alarm words and the mode word of
        // sample k.
        auto words = [&](int rec, int rec44, int ratioWord, int status, int k) {
            std::ostringstream w;
            w << kWord28[valueOf(run, rec)] << ' ' << kWord32[rec] << ' '
              << (high44(run, rec44) ? kWord44High : kWord44Low);
            for (int i = 3; i < 20; ++i)
                w << " 0";
            w << ' ' << ratioWord << " 0 " << status;
            bool raised = false;
            for (const auto& [record, on] : run.alarmWords)
                if (record <= k)
                    raised = on;
            w << " 0 0 " << (raised ? kAlarmWordError2 : 0);
            for (int i = 3; i < 22; ++i)
                w << " 0";
            w << ' ' << (k == run.modeWrongSample ? 2 : kTrendMode);
            return w.str();
        };
        for (int k = 0; k < kPlantRecords; ++k) {
            const int held = std::max(0, k - (k == run.stallSample ? run.stallBack : run.analogLag));
            const long code = k == run.badCode ? 40000 : kCode28[valueOf(run, held)];
            samples << atSeconds(wall(run, (k + 0.5) * run.gap, k)) << " A -1 -1 -1 " << code << " -1 -1 -1 -1\n";
            const bool mix = k == run.plcMixSample || (run.plcMixEvery > 0 && k >= 3 && (k - 3) % run.plcMixEvery == 0);
            const int of44 = mix ? k - (k == run.plcMixSample ? run.plcMixBack : 1) : k;
            if (k == run.zeroSample) {
                samples << atSeconds((k + 0.5) * run.gap) << " P 4";
                for (int w = 0; w < 46; ++w)
                    samples << " 0";
                samples << '\n';
                continue;
            }
            const int ratioWord = !run.ratio || k == run.ratioZeroSample ? 0
                                  : ratioWordOf(k == run.ratioMixSample ? k - 1 : k);
            // A frozen sample: every word that of the first frozen one.
            const bool frozen = k >= run.frozenFrom && k <= run.frozenTo;
            const int rec = frozen ? run.frozenFrom : k;
            samples << atSeconds(wall(run, (k + 0.5) * run.gap, k)) << " P 4 "
                    << words(rec, frozen ? rec : of44, frozen && run.ratio ? ratioWordOf(rec) : ratioWord,
                             k == run.statusSample ? 1 : 0, rec)
                    << '\n';
        }
        if (run.tailMix) {
            const int last = kPlantRecords - 1;
            // The ratio word still the record before's (the recipe has the ratio on).
            samples << atSeconds(last * run.gap + 2.9) << " P 4 " << words(last, last, ratioWordOf(last - 1), 0, last)
                    << '\n';
            samples << atSeconds(last * run.gap + 2.95) << " P 4 " << words(last, last, ratioWordOf(last), 0, last)
                    << '\n';
        }
        samples << run.boardLines;
    }
    {
        std::ofstream log(dir + "home/AlarmLog/A_261214_01.TXT", std::ios::binary);
        log << "Time      Sensor             T.P.           CH    m/z        P.P.             Status\r\n";
        for (const auto& [record, on] : run.alarms)
            log << atSeconds(wall(run, record * run.gap, record)).substr(0, 8) << "  S4  Chamber 4       2.50e-004(Pa)    CH3   44(CO2)    "
                << (on ? "2.30e-010" : "1.50e-010") << "(Pa)    Error2" << (on ? "" : " OK") << "\r\n";
    }
    std::ofstream(dir + "boxes.txt").close();

    std::map<std::string, std::string> opt = {
        {"home", dir + "home"},         {"sensors", "4"},
        {"start", at(0, 0)},            {"stop", at(run.clockStep >= 0 ? 25 : 22, 0)},
        {"ini", dir + "CorvaneRGA.INI"}, {"plc-samples", dir + "plc-samples.txt"},
        {"boxes", dir + "boxes.txt"},    {"analog-ini", dir + "AnalogOut.INI"},
        {"alarm-sensor", "4"},          {"alarm-recipe", "1"},
        {"rcp", dir + "CorvaneRGA.RCP"}};
    if (run.ratio)
        opt["recipe"] = "1";
    if (!run.hostRecord.empty()) {
        std::ofstream(dir + "host.txt") << run.hostRecord;
        opt["host-record"] = dir + "host.txt";
    }
    if (!run.serialRecord.empty()) {
        std::ofstream(dir + "serial.txt") << run.serialRecord;
        opt["serial-record"] = dir + "serial.txt";
    }
    const std::string path = dir + "report.txt";
    FILE* out = std::fopen(path.c_str(), "w");
    EXPECT_NE(out, nullptr);
    std::vector<std::string> failures;
    soak::PlantReport(opt, out, failures);
    std::fclose(out);
    std::ifstream in(path);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The made-up run has a board or a host only where it says so.
    std::vector<std::string> ours;
    for (const auto& f : failures)
        if (f.rfind("analog", 0) == 0 || f.rfind("alarm log", 0) == 0 || f.rfind("PLC words", 0) == 0 ||
            (!run.boardLines.empty() && f.rfind("board", 0) == 0) ||
            (!run.hostRecord.empty() && f.rfind("host", 0) == 0) ||
            (!run.serialRecord.empty() && f.rfind("serial", 0) == 0))
            ours.push_back(f);
    return ours;
}

// Board samples of sensor 4, one a second as the run's: each block "same"
// but where `verdictOf` says otherwise, the lifetime word `lifeAge` ms old.
std::string boardLines(const std::function<std::string(char, int)>& verdictOf, int lifeAge = 100) {
    std::ostringstream b;
    for (int k = 0; k < kPlantRecords; ++k) {
        for (char block : {'W', 'B'}) {
            const std::string v = verdictOf(block, k);
            b << atSeconds(k + 0.6) << ' ' << block << " 4 " << (v.empty() ? "same" : v) << '\n';
        }
        b << atSeconds(k + 0.6) << " L 4 " << (k * 10) % 1000 << ' ' << (k == 9 ? lifeAge : 100) << " 0 1\n";
    }
    return b.str();
}

// The values of record k as the host texts print them.
std::vector<std::string> hostValues(int k) {
    char b[3][32];
    std::snprintf(b[0], sizeof b[0], "%.2E", static_cast<double>(kMass28[k]));
    std::snprintf(b[1], sizeof b[1], "%.2E", static_cast<double>(kMass32[k]));
    std::snprintf(b[2], sizeof b[2], "%.2E", static_cast<double>(high44(MadeRun{}, k) ? 2.3e-10f : 1.5e-10f));
    return {b[0], b[1], b[2]};
}

// The host's record: one block a record, ACKed, each with the line of the
// record `order` names (every record but the measurement's first, in order,
// when empty).
std::string hostRecord(std::vector<int> order = {}) {
    if (order.empty())
        for (int k = 1; k < kPlantRecords; ++k)
            order.push_back(k);
    std::ostringstream h;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int k = order[i];
        const std::time_t stamp = tenOClockToday() + k;
        std::tm tm{};
        localtime_r(&stamp, &tm);
        char when[32];
        std::strftime(when, sizeof when, "%Y%m%d%H%M%S", &tm);
        const auto v = hostValues(k);
        h << atSeconds(k + 0.3) << " BLOCK 4 1 ACK\n";
        h << "L 01:" << when << "000:0:0:0::CH01_" << v[0] << ":CH02_" << v[1] << ":CH03_" << v[2] << '\n';
    }
    return h.str();
}

// The serial host's record: a "DA04" poll answered at each sample, with the
// values of the record `heldAt` gives for it (-1: no answer).
std::string serialRecord(const std::function<int(int)>& heldAt) {
    std::ostringstream r;
    for (int k = 0; k < kPlantRecords; ++k) {
        const std::string t = atSeconds(k + 0.5);
        const int held = heldAt(k);
        if (held < 0) {
            r << t << ' ' << t << " TIMEOUT DA04\n";
            continue;
        }
        const auto v = hostValues(held);
        r << t << ' ' << t << " OK da04,0," << v[0] << ",0,0," << v[1] << ",0,0," << v[2] << "00\n";
    }
    return r.str();
}

TEST(PlantSoakCheck, AnalogCodesAndAlarmLinesAgainstTheRecords) {
    using Alarms = std::vector<std::pair<int, bool>>;
    // m/z 44 above the limit at records 5-12 and 18-19: the alarm raised at
    // record 6, cleared at 14 and raised again at 19.
    const Alarms kLongAlarm = {{6, true}, {14, false}, {19, true}};
    const std::vector<int> kLongHigh = {5, 6, 7, 8, 9, 10, 11, 12, 18, 19};
    struct Case {
        const char* name;
        MadeRun run;
        const char* fails;   // part of the one failure, or nullptr for none
        const char* also = nullptr;   // part of a second failure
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
        {"the board a record behind", {.analogLag = 1}, "samples hold the newest record",
         "19 of 20 samples behind the newest record (at most 35 %)"},
        {"a code of no record", {.badCode = 9}, "samples hold no record of the last 2.0 s"},
        // Four records a second: three records behind is half a second.
        {"the board behind a fast sensor for a moment", {.gap = 0.25, .stallSample = 10, .stallBack = 3}, nullptr},
        {"the board out of date for 2.5 s", {.stallSample = 10, .stallBack = 3},
         "samples hold no record of the last 2.0 s"},
        // m/z 28 already record 5's, m/z 44 still record 4's.
        {"PLC words read while the program wrote a record", {.plcMixSample = 5}, nullptr},
        // m/z 28 and 32 record 6's, m/z 44 record 4's: two records apart is
        // no write in progress (the words as a whole are those of no record).
        {"PLC words of records two apart", {.plcMixSample = 6, .plcMixBack = 2},
         "PLC words of sensor 4: 1 samples hold no record of the last 2.0 s"},
        {"PLC words mixed in every other sample", {.plcMixEvery = 2}, "samples caught mid-write of 20 (at most 1)"},
        {"PLC words mixed in the last sample, no clean one after it", {.ratio = true, .ratioMixSample = 19},
         "1 samples of mixed records not followed by a clean one"},
        {"PLC words mixed 2.9 s after the newest record", {.tailMix = true, .ratio = true},
         "1 samples hold no record of the last 2.0 s"},
        {"PLC words zeroed while the sensor measures", {.zeroSample = 8},
         "1 samples cleared while the sensor was measuring"},
        {"PLC words still 0 just after the measurement began", {.zeroSample = 1}, nullptr},
        {"a status bit while the sensor measures", {.statusSample = 8}, "1 samples with a status bit while measuring"},
        {"ratio words of the records", {.ratio = true}, nullptr},
        {"a ratio word caught mid-write", {.ratio = true, .ratioMixSample = 9}, nullptr},
        {"a ratio word 0 while the recipe has the ratio on", {.ratio = true, .ratioZeroSample = 8},
         "1 samples hold no record of the last 2.0 s"},
        {"the board's blocks follow the image", {.boardLines = boardLines([](char, int) { return ""; })}, nullptr},
        {"one board block caught mid-write",
         {.boardLines = boardLines([](char b, int k) { return b == 'B' && k == 7 ? "mid-write" : ""; })}, nullptr},
        {"the word block mixed in every other sample",
         {.boardLines = boardLines([](char b, int k) { return b == 'W' && k % 2 && k < 19 ? "mid-write" : ""; })},
         "board: sensor 4 block W: 9 samples caught mid-write of 20 (at most 1)"},
        {"a board mix the next sample does not settle",
         {.boardLines = boardLines([](char b, int k) { return b == 'W' && k == 7 ? "mid-write" : b == 'W' && k == 8 ? "mid-write" : ""; })},
         "board: sensor 4 block W: 1 samples of mixed image states not followed by a good one"},
        {"a status block the image never held",
         {.boardLines = boardLines([](char b, int k) { return b == 'B' && k == 9 ? "differs" : ""; })},
         "board: sensor 4 block B: 1 samples differ from the image words"},
        {"one board block the checker could not judge",
         {.boardLines = boardLines([](char b, int k) { return b == 'W' && k == 9 ? "unseen 900" : ""; })}, nullptr},
        {"board blocks the checker could not judge, often",
         {.boardLines = boardLines([](char b, int k) { return b == 'W' && k % 3 == 0 ? "unseen 900" : ""; })},
         "board: sensor 4 block W: 7 samples of 20 not judged, the checker's own image samples having a gap (at most 1)"},
        {"a board file gone after the bridge wrote it",
         {.boardLines = boardLines([](char b, int k) { return b == 'B' && k == 9 ? "missing" : ""; })},
         "board: sensor 4 block B: 1 samples found no block after the bridge's first write"},
        {"a lifetime word standing still", {.boardLines = boardLines([](char, int) { return ""; }, 900)},
         "board: sensor 4 lifetime word: 1 samples unchanged for more than 600 ms"},
        {"the host takes every record once, in order", {.hostRecord = hostRecord()}, nullptr},
        {"a line the host never got", {.hostRecord = hostRecord({1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19})},
         "host: sensor 4: 1 records never reached the host"},
        {"a line sent twice", {.hostRecord = hostRecord({1, 2, 3, 4, 5, 6, 7, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19})},
         "host: sensor 4: 1 records taken twice"},
        {"a line out of order", {.hostRecord = hostRecord({1, 2, 3, 4, 5, 6, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19})},
         "host: sensor 4: 1 lines out of order"},
        {"the serial answers follow the records", {.serialRecord = serialRecord([](int k) { return k; })}, nullptr},
        {"a serial answer 2.5 s out of date", {.serialRecord = serialRecord([](int k) { return k == 10 ? 7 : k; })},
         "serial: sensor 4: 1 answers hold no record of the last 2.0 s"},
        {"a serial poll unanswered", {.serialRecord = serialRecord([](int k) { return k == 10 ? -1 : k; })},
         "serial: sensor 4: 1 polls unanswered"},
        // One start for the whole file would date the records before the
        // step 3 s late.
        {"the wall clock set 3 s forward during the measurement", {.clockStep = 4}, nullptr},
        // m/z 28 coming back every three records: a board three records
        // behind holds the newest record's code, which tells no record.
        {"the analog board 3 s behind, its mass repeating every 3 s", {.analogLag = 3, .repeatEvery = 3},
         "analog: channel 4 (S4): 17 samples hold no record of the last 2.0 s (0 older, 17 of no record or of several)"},
        {"the analog board 3 s behind", {.analogLag = 3},
         "analog: channel 4 (S4): 17 samples hold no record of the last 2.0 s (17 older, 0 of no record or of several)"},
        {"a PLC sample frozen for 10 s", {.frozenFrom = 8, .frozenTo = 18},
         "PLC words of sensor 4: 8 samples hold no record of the last 2.0 s (8 older, 0 of no record"},
        {"alarm words up and down with an alarm of 8 s",
         {.alarms = kLongAlarm, .high = kLongHigh, .alarmWords = kLongAlarm}, nullptr},
        {"alarm words never written", {.alarms = kLongAlarm, .high = kLongHigh, .alarmWords = {}},
         "PLC words of sensor 4: 6 samples with alarm words the records do not imply"},
        {"an alarm word raised 3 s late",
         {.alarms = kLongAlarm, .high = kLongHigh, .alarmWords = Alarms{{9, true}, {14, false}, {19, true}}},
         "PLC words of sensor 4: 1 samples with alarm words the records do not imply"},
        {"an alarm word still up 3 s after the clear",
         {.alarms = kLongAlarm, .high = kLongHigh, .alarmWords = Alarms{{6, true}, {17, false}, {19, true}}},
         "PLC words of sensor 4: 1 samples with alarm words the records do not imply"},
        {"a mode word other than Trend's while measuring", {.modeWrongSample = 8},
         "PLC words of sensor 4: 1 samples with a mode word other than Trend's (1) while measuring"},
        {"a status state the board never carried",
         {.boardLines = boardLines([](char b, int k) { return b == 'B' && k == 12 ? "dropped 2000" : ""; })},
         "board: sensor 4 block B: 1 image states held for 200 ms or more never carried (the longest 2000 ms)"},
    };
    for (const auto& c : cases) {
        std::string text;
        const auto failures = check(c.run, text);
        if (!c.fails) {
            EXPECT_TRUE(failures.empty()) << c.name << "\n" << text;
            continue;
        }
        ASSERT_EQ(failures.size(), c.also ? 2u : 1u) << c.name << "\n" << text;
        EXPECT_NE(failures[0].find(c.fails), std::string::npos) << c.name << "\n" << failures[0];
        if (c.also) {
            EXPECT_NE(failures[1].find(c.also), std::string::npos) << c.name << "\n" << failures[1];
        }
    }
    std::string text;
    check({.clockStep = 4}, text);
    EXPECT_NE(text.find("S04 S4_261214_100000.kzt: the wall clock moved +3.0 s before record 5"), std::string::npos)
        << text;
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


// The bridge's status block against the image words it copies: a block of
// zeros while the image carries an alarm word is no copy of it.
TEST(PlantSoakCheck, StatusBlockAgainstTheImage) {
    auto block = [](int status, int alarm3) {
        std::string b(50, '\0');
        b[0] = static_cast<char>(status);
        b[2 * (2 + 2)] = static_cast<char>(alarm3 & 0xFF);
        b[2 * (2 + 2) + 1] = static_cast<char>(alarm3 >> 8);
        return b;
    };
    const std::string quiet = block(0, 0), alarm = block(0, 0x0008), both = block(1, 0x0008);
    // The image: quiet until 10.0 s, the channel 3 alarm word up from then.
    std::vector<std::pair<double, std::string>> image;
    for (int k = 0; k <= 50; ++k)
        image.emplace_back(9.0 + k * 0.02, k < 50 ? quiet : alarm);
    for (int k = 1; k <= 100; ++k)
        image.emplace_back(10.0 + k * 0.02, alarm);
    struct Case {
        const char* name;
        std::string got;
        double at;
        const char* verdict;
    };
    const Case cases[] = {
        {"the alarm word copied", alarm, 12.0, "same"},
        {"zeros while the image has the alarm word", quiet, 12.0, "late "},
        // One sample: the bridge's next copy may carry it (whether it does
        // is the dropped states' check below).
        {"zeros 300 ms after the alarm came up", quiet, 10.3, "same"},
        {"zeros the image never held", std::string(50, '\0').replace(48, 1, "x"), 12.0, "differs"},
        {"a status bit the image never had", both, 12.0, "differs"},
        {"a short block", std::string(40, '\0'), 12.0, "missing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(soak::JudgeBoardBlock(image, c.got, c.at, true).rfind(c.verdict, 0), 0u)
            << c.name << ": " << soak::JudgeBoardBlock(image, c.got, c.at, true);
    // The checker's own samples of the image stalled for 900 ms: a block of
    // no state it saw may be one the image held in that gap.
    std::vector<std::pair<double, std::string>> stalled;
    for (int k = 0; k <= 50; ++k)
        stalled.emplace_back(9.0 + k * 0.02, quiet);
    stalled.emplace_back(10.9, quiet);
    EXPECT_EQ(soak::JudgeBoardBlock(stalled, both, 10.9, true), "unseen 900");
    EXPECT_EQ(soak::JudgeBoardBlock(stalled, both, 12.0, true), "unseen 1100");
    // A word of each of two states in a row, the newer seen 100 ms before.
    const std::string a = block(1, 0), b = block(0, 0x0008);
    std::vector<std::pair<double, std::string>> flip = {{9.0, a}, {9.9, b}};
    EXPECT_EQ(soak::JudgeBoardBlock(flip, block(1, 0x0008), 10.0, true), "mid-write");
    // The same mix 2 s after the change: the bridge left it.
    EXPECT_EQ(soak::JudgeBoardBlock(flip, block(1, 0x0008), 11.9, true), "late 2000");
    EXPECT_TRUE(soak::StatusBlockMixOfTwo(block(1, 0x0008), a, b));
}

// An image state held for seconds (an alarm word) that the board never
// carried was dropped by the bridge, though every single sample of the
// board may have been taken while the image was quiet again.
TEST(PlantSoakCheck, ImageStatesTheBoardNeverCarried) {
    auto block = [](int alarm3) {
        std::string b(50, '\0');
        b[2 * (2 + 2)] = static_cast<char>(alarm3);
        return b;
    };
    const std::string quiet = block(0), alarm = block(8);
    using History = std::vector<std::pair<double, std::string>>;
    // Seen every 20 ms from 9.0 s to 13.0 s: `state` gives each sight's block.
    auto history = [](const std::function<std::string(double)>& state) {
        History h;
        for (int k = 0; k <= 200; ++k)
            h.emplace_back(9.0 + k * 0.02, state(9.0 + k * 0.02));
        return h;
    };
    auto alarmFrom = [&](double from, double to) {
        return [=](double t) { return t >= from - 1e-9 && t < to - 1e-9 ? alarm : quiet; };
    };
    const History image = history(alarmFrom(10.0, 12.0));
    struct Case {
        const char* name;
        History image, board;
        double after, now;
        std::size_t dropped;
    };
    const Case cases[] = {
        {"the image's alarm up 2 s, the board never carrying it", image, history(alarmFrom(99, 99)), 0, 13.0, 1},
        {"the board quiet 300 ms after the alarm came up, carrying it from 500 ms on", image,
         history(alarmFrom(10.5, 12.3)), 0, 13.0, 0},
        {"the board carrying it 500 ms after it went", image, history(alarmFrom(12.5, 12.52)), 0, 13.0, 0},
        {"the board carrying it 700 ms after it went", image, history(alarmFrom(12.7, 12.72)), 0, 13.0, 1},
        {"an alarm of 100 ms in the image", history(alarmFrom(10.0, 10.1)), history(alarmFrom(99, 99)), 0, 13.0, 0},
        {"not judged before 600 ms after it went", image, history(alarmFrom(99, 99)), 0, 12.5, 0},
        {"judged already", image, history(alarmFrom(99, 99)), 12.0, 13.0, 0},
    };
    for (const auto& c : cases) {
        const auto dropped = soak::DroppedImageStates(c.image, c.board, c.after, c.now);
        ASSERT_EQ(dropped.size(), c.dropped) << c.name;
        if (c.dropped) {
            EXPECT_NEAR(dropped[0].first, 10.0, 1e-6) << c.name;
            EXPECT_NEAR(dropped[0].second, 12.0, 1e-6) << c.name;
        }
    }
}

}  // namespace plantcheck
