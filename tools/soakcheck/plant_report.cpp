#include "tools/soakcheck/plant_report.h"
#include "tools/soakcheck/soak_report.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "document/mvx_data.h"
#include "document/varnix_doc.h"
#include "platform/core/archive.h"
#include "platform/core/ini_file.h"
#include "platform/plcimage/plc_image.h"
#include "recipes/recipe_record.h"

namespace fs = std::filesystem;

namespace soak {

namespace {

constexpr int kChannels = 20;
// Words of one image sample: 20 pressures, 2 ratios, the status word, the
// 20 channel alarm words, the 2 ratio alarm words and the mode word.
constexpr int kAlarmWords = kChannels + 3, kRatioAlarmWords = kAlarmWords + kChannels,
              kModeWord = kRatioAlarmWords + 2, kSampleWords = kModeWord + 1;
// The mode word of a sensor measuring Trend.
constexpr int kTrendModeWord = 1;
// The bridge copies the image to the board every 100 ms plus the time of its
// writes; a sample may find the board up to this far behind the image. The
// image is kept this long to tell a late board from a wrong one.
constexpr double kBoardCycleSeconds = 0.6, kBoardHistorySeconds = 5;
// An image state held for two of the bridge's 100 ms cycles has been copied
// at least once.
constexpr double kBridgeCopiedSeconds = 0.2;
// The lines of a measurement running at the stop that may not have gone yet:
// the block being filled, and a block waiting out a missing answer and its
// repeats.
constexpr double kHostTailSeconds = 20;

std::atomic<int> g_watchStop{0};
void onWatchSignal(int) { g_watchStop = 1; }

// Local time of day of an epoch time, with its fraction.
double dayTime(double epoch) {
    const std::time_t whole = static_cast<std::time_t>(std::floor(epoch));
    std::tm tm{};
    localtime_r(&whole, &tm);
    return tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + (epoch - std::floor(epoch));
}

double nowDayTime() {
    const auto now = std::chrono::system_clock::now();
    return dayTime(std::chrono::duration<double>(now.time_since_epoch()).count());
}

// A pressure as the plant's 16-bit word, worked out here from its printed
// form rather than with the program's encoder: "d.dde+XX" gives the three
// mantissa digits plus |XX| x 1000, and bit 15 for a negative exponent.
int pressureWord(float v) {
    if (!(v > 0))
        return 0;
    char b[32];
    std::snprintf(b, sizeof b, "%.2e", static_cast<double>(v));
    const int mantissa = (b[0] - '0') * 100 + (b[2] - '0') * 10 + (b[3] - '0');
    int exponent = std::atoi(b + 5);
    exponent = std::clamp(exponent, -19, 19);
    return std::abs(exponent) * 1000 + mantissa + (exponent < 0 ? 0x8000 : 0);
}

// A value as the host texts print it: "%.2E".
std::string hostValue(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2E", static_cast<double>(v));
    return b;
}

struct Record {
    double at = 0;          // local time of day of its reply, with milliseconds
    std::int64_t stamp = 0; // its time stamp (whole seconds)
    double measurement = 0; // start of its measurement (epoch), telling measurements apart
    std::vector<float> values;
};

// Every record of a sensor's run files, in time order, with the time of its
// reply: a file's records carry whole-second stamps and the seconds since
// the measurement began, so the start lies where the stamps allow it.
struct SensorRecords {
    std::vector<Record> records;
    std::vector<std::size_t> firsts;   // index of each measurement's first record
    // Where the stamps say the wall clock was set during a measurement
    // (report lines, one each).
    std::vector<std::string> clockSteps;
};

// The start of a measurement as each record's stamp puts it. A stamp is the
// wall clock's whole second at the request and the elapsed time counts
// exactly from the measurement's first request, so stamp - elapsed lies
// within a second below the start: the latest of those is the start. The
// wall clock can be set while a measurement runs (a machine that catches up
// with its time source steps it by seconds), and every later stamp moves
// with it, as do the clock times of everything the program and this checker
// log: so a stretch of records whose stamp - elapsed leaves the second the
// others span starts a stretch of its own, with its own start.
std::vector<double> recordStarts(const std::vector<double>& stampMinusElapsed, std::vector<std::size_t>& steps) {
    std::vector<double> start(stampMinusElapsed.size());
    std::size_t from = 0;
    double lo = 0, hi = 0;
    auto close = [&](std::size_t to) { std::fill(start.begin() + static_cast<long>(from), start.begin() + static_cast<long>(to), hi); };
    for (std::size_t k = 0; k < stampMinusElapsed.size(); ++k) {
        const double c = stampMinusElapsed[k];
        if (k > from && (c > lo + 1.0 || c < hi - 1.0)) {
            close(k);
            steps.push_back(k);
            from = k;
        }
        if (k == from) {
            lo = hi = c;
        } else {
            lo = std::min(lo, c);
            hi = std::max(hi, c);
        }
    }
    close(stampMinusElapsed.size());
    return start;
}

int sensorOfFile(const std::string& name) {
    if (name.size() < 3 || name[0] != 'S')
        return 0;
    char* end = nullptr;
    const long n = std::strtol(name.c_str() + 1, &end, 10);
    return end && *end == '_' && n >= 1 && n <= 32 ? static_cast<int>(n) : 0;
}

std::map<int, SensorRecords> readRecords(const std::string& home, int sensors, double start) {
    std::map<int, SensorRecords> out;
    std::error_code ec;
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(home, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".kzt")
            files.push_back(it->path().string());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        const int n = sensorOfFile(fs::path(f).filename().string());
        if (n < 1 || n > sensors)
            continue;
        std::FILE* fp = std::fopen(f.c_str(), "rb");
        struct stat st{};
        if (!fp)
            continue;
        if (fstat(fileno(fp), &st) != 0) {
            std::fclose(fp);
            continue;
        }
        CVarnixMVXDoc doc;
        plat::ArchiveReader ar = plat::ArchiveReader::streaming(fp, static_cast<std::uint64_t>(st.st_size));
        const bool ok = doc.Serialize(ar) && !doc.NotDataFileFlag;
        std::fclose(fp);
        if (!ok)
            continue;
        std::vector<std::pair<int, const CMVXData*>> kept;   // record number, record
        std::vector<double> stampMinusElapsed;
        for (int k = 0; k < doc.RecordCount; ++k)
            if (const CMVXData* r = doc.Records.at(k)) {
                kept.emplace_back(k, r);
                stampMinusElapsed.push_back(static_cast<double>(r->TimeStamp) - r->ElapsedSeconds);
            }
        std::vector<std::size_t> steps;
        const std::vector<double> starts = recordStarts(stampMinusElapsed, steps);
        for (std::size_t at : steps) {
            // The two clocks also drift apart by tenths over an hour, which
            // starts a stretch without a step worth telling.
            if (std::fabs(starts[at] - starts[at - 1]) < 0.5)
                continue;
            char b[160];
            std::snprintf(b, sizeof b, "%s: the wall clock moved %+.1f s before record %d",
                          fs::path(f).filename().string().c_str(), starts[at] - starts[at - 1], kept[at].first + 1);
            out[n].clockSteps.push_back(b);
        }
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const CMVXData* r = kept[i].second;
            Record rec;
            rec.stamp = r->TimeStamp;
            rec.measurement = starts.front();
            double at = dayTime(starts[i] + r->ElapsedSeconds);
            if (at < start - 60)
                at += 86400;
            rec.at = at;
            for (int v = 0; v < doc.TrendValueCount + doc.ExtraValueCount; ++v)
                rec.values.push_back(r->Value(v));
            out[n].records.push_back(std::move(rec));
        }
    }
    for (auto& [n, s] : out) {
        std::stable_sort(s.records.begin(), s.records.end(),
                         [](const Record& a, const Record& b) { return a.at < b.at; });
        for (std::size_t i = 0; i < s.records.size(); ++i)
            if (i == 0 || std::fabs(s.records[i].measurement - s.records[i - 1].measurement) > 0.5)
                s.firsts.push_back(i);
    }
    return out;
}

// Index of the newest record made by `t`, -1 for none.
long newestAt(const std::vector<Record>& r, double t) {
    const auto it = std::upper_bound(r.begin(), r.end(), t, [](double x, const Record& rec) { return x < rec.at; });
    return static_cast<long>(it - r.begin()) - 1;
}

// How far the words, codes or answers of a sample lag behind their sensor's
// records. The window thread writes them when it handles a reply, so a busy
// thread leaves them a record or more behind a fast sensor for a moment; a
// Debug build with sanitizers on a loaded machine does so for some tenths of
// a second. Counting records behind would judge a sensor making six records
// a second harder than one making one, so the lag is time: how long the held
// record had been out of date at the sample (0 while it was the newest).
// Words out of date longer than this mean a thread stalled where the
// operator would see it, or a writer that lost its record.
constexpr double kHeldLagLimit = 2.0;

// The lag of the record before `t` that `matches` (searching back through
// 200 records), -1 when none does or when more than one does: words that
// several of those records give tell no record, and taking the newest would
// pass words held back by a whole cycle of repeating values.
template <class Match>
double heldLag(const std::vector<Record>& recs, double t, Match matches) {
    const long i = newestAt(recs, t);
    long found = -1;
    for (long k = i; k >= 0 && k >= i - 200; --k)
        if (matches(k)) {
            if (found >= 0)
                return -1;
            found = k;
        }
    if (found < 0)
        return -1;
    return found == i ? 0.0 : std::max(0.0, t - recs[static_cast<std::size_t>(found + 1)].at);
}

// Whether a sample was read while the program wrote a record's words: each
// word is that of a record or of the one before it, and that one had not
// been out of date for longer than the limit (nor, for the newest record,
// was it older than the limit: words left half written for longer are a
// writer that stopped half way). The image gives no way to read a sensor's
// words at once, so a PLC (or this checker) reading between two of the
// program's word writes sees such a mix; the next read settles it, so a mix
// counts only when that sensor's next sample is clean, and only rarely.
template <class Words>
bool caughtMidWrite(const std::vector<Record>& recs, double t, const std::vector<int>& got, Words wordsOf) {
    const long i = newestAt(recs, t);
    if (i < 1 || t - recs[static_cast<std::size_t>(i)].at > kHeldLagLimit)
        return false;
    for (long k = i; k >= 1 && k >= i - 200; --k) {
        if (k < i && t - recs[static_cast<std::size_t>(k + 1)].at > kHeldLagLimit)
            return false;
        const std::vector<int> now = wordsOf(k), before = wordsOf(k - 1);
        bool mixed = now.size() == got.size() && before.size() == got.size();
        // At least one word already the newer record's: words all of the
        // older one are that record held, not a write caught half way.
        bool newer = false;
        for (std::size_t w = 0; mixed && w < got.size(); ++w) {
            mixed = got[w] == now[w] || got[w] == before[w];
            newer = newer || (got[w] == now[w] && now[w] != before[w]);
        }
        if (mixed && newer)
            return true;
    }
    return false;
}

// The mid-write samples a sensor (or a board block) may show: one in each
// started 1,000 of its samples. A reader meets the program between two of
// its word writes now and then; more often means words left mixed.
long midWriteLimit(long samples) { return std::max(1L, (samples + 999) / 1000); }

// The share of samples that may hold a record already out of date (behind):
// runs on a quiet machine show 7-13 %, a sanitizer build on a busy one up
// to about 20 %; more is a writer that keeps lagging.
// Judged from 20 samples on: a handful says little about a share. A
// sanitizer build beside other work may be given more (--max-behind).
double kBehindShareLimit = 0.35;
constexpr long kBehindShareFrom = 20;

struct HeldTally {
    long newest = 0, behind = 0, older = 0, unknown = 0;
    double maxBehind = 0;   // seconds, of the samples within the limit
    std::vector<double> lags;   // of the samples within the limit
    void add(double lag) {
        if (lag < 0) {
            ++unknown;
        } else if (lag == 0) {
            ++newest;
            lags.push_back(0);
        } else if (lag <= kHeldLagLimit) {
            ++behind;
            maxBehind = std::max(maxBehind, lag);
            lags.push_back(lag);
        } else {
            ++older;
        }
    }
    long matched() const { return newest + behind; }
    long bad() const { return older + unknown; }
    // The 99th percentile of the lag of the samples within the limit.
    double p99() const {
        if (lags.empty())
            return 0;
        std::vector<double> l = lags;
        const std::size_t at = std::min(l.size() - 1, static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(l.size()))) - 1);
        std::nth_element(l.begin(), l.begin() + static_cast<long>(at), l.end());
        return l[at];
    }
    void merge(const HeldTally& o) {
        newest += o.newest;
        behind += o.behind;
        older += o.older;
        unknown += o.unknown;
        maxBehind = std::max(maxBehind, o.maxBehind);
        lags.insert(lags.end(), o.lags.begin(), o.lags.end());
    }
    // "newest behind p99-ms max-ms older no-rec" columns.
    std::string columns() const {
        char b[128];
        std::snprintf(b, sizeof b, "%8ld %8ld %8ld %8ld %8ld %8ld", newest, behind, std::lround(p99() * 1000),
                      std::lround(maxBehind * 1000), older, unknown);
        return b;
    }
    static std::string heads() {
        char b[128];
        std::snprintf(b, sizeof b, "%8s %8s %8s %8s %8s %8s", "newest", "behind", "p99-ms", "max-ms", "older", "no-rec");
        return b;
    }
    // The failures, `what` naming the samples ("samples", "answers").
    void judge(const std::string& name, const std::string& what, bool anyRecords,
               const std::function<void(const std::string&)>& fail) const {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%.1f s", kHeldLagLimit);
        if (bad())
            fail(name + ": " + std::to_string(bad()) + " " + what + " hold no record of the last " + limit + " (" +
                 std::to_string(older) + " older, " + std::to_string(unknown) + " of no record or of several)");
        // A writer a reply behind never shows the newest record.
        if (matched() >= 10 && newest * 10 < matched())
            fail(name + ": only " + std::to_string(newest) + " of " + std::to_string(matched()) + " " + what +
                 " hold the newest record");
        if (matched() >= kBehindShareFrom && static_cast<double>(behind) > kBehindShareLimit * static_cast<double>(matched()))
            fail(name + ": " + std::to_string(behind) + " of " + std::to_string(matched()) + " " + what +
                 " behind the newest record (at most " + std::to_string(std::lround(kBehindShareLimit * 100)) +
                 " %)");
        if (matched() == 0 && anyRecords)
            fail(name + ": no " + what.substr(0, what.size() - 1) + " holds a record");
    }
};

// Whether the sensor was measuring at `t`: its newest record then is within
// the staleness limit, the same measurement made a later one, and it began
// longer than the limit before (its first words may follow its first
// records that late). Its outputs may read zero (cleared) only when it was
// not.
bool measuringAt(const SensorRecords& s, double t) {
    const auto& recs = s.records;
    const long i = newestAt(recs, t);
    if (i < 0 || t - recs[static_cast<std::size_t>(i)].at > kHeldLagLimit)
        return false;
    const std::size_t n = static_cast<std::size_t>(i) + 1;
    if (n >= recs.size() || std::fabs(recs[n].measurement - recs[n - 1].measurement) > 0.5)
        return false;
    const auto first = std::upper_bound(s.firsts.begin(), s.firsts.end(), static_cast<std::size_t>(i));
    const std::size_t begin = first == s.firsts.begin() ? 0 : *(first - 1);
    return t - recs[begin].at > kHeldLagLimit;
}

struct ChannelOn {
    int channel = 0;  // 1..20
    int mass = 0;
};

// The channels that are on in the recipe, in channel order, with their
// masses, from the program's INI file ("RCP<n>B": mass and on flag of each
// channel).
std::vector<ChannelOn> channelsOn(const std::string& ini, int recipe) {
    std::vector<ChannelOn> on;
    const plat::IniDocument doc = plat::IniDocument::load(ini);
    const std::string b = doc.getString("RCP", "RCP" + std::to_string(recipe) + "B", "");
    std::stringstream ss(b);
    std::string mass, flag;
    for (int ch = 1; ch <= kChannels && std::getline(ss, mass, ',') && std::getline(ss, flag, ','); ++ch)
        if (std::atoi(flag.c_str()) != 0 && std::atoi(mass.c_str()) > 0)
            on.push_back({ch, std::atoi(mass.c_str())});
    return on;
}

// The first analog board's code of a value on a channel whose 1 V stands at
// 10^range, worked out here: the value over 10^range in volts (no value or
// one of at most 1e-14: 0 V; ten times 10^range or more: 10 V), then the
// board's 16-bit offset binary code, volts x 32767 / 10 + 32768, taken in
// single precision and truncated.
long analogCode(float value, int range) {
    float volts = 0.0f;
    if (std::isnan(value) || static_cast<double>(value) <= 1e-14)
        volts = 0.0f;
    else if (static_cast<double>(value) >= std::pow(10.0, range + 1))
        volts = 10.0f;
    else
        volts = value / static_cast<float>(std::pow(10.0, range));
    return static_cast<long>(volts * 32767.0f / 10.0f + 32768.0f);
}

// One alarm event: raised or cleared, at a record's reply or a log line's time.
struct AlarmEvent {
    double at = 0;
    bool on = false;
};

// A limit of the alarm sensor's recipe: its channel row, its level and the
// row's value index in a record.
struct AlarmLimit {
    int row = 0, level = 0;
    long index = -1;
    float value = 0;
};

// What the limits of the alarm sensor's recipe imply, worked out from its
// records: with the PLC link in Trend an upper limit counts a record whose
// value reaches it (the lower ones count only with the valve closed, which
// it never is here); a level is raised once that many records in a row
// reached it as the judgment count says, and cleared once as many in a row
// stayed below (never with "keep output"); a measurement ends with its
// levels cleared and starts with none.
struct AlarmExpectation {
    int sensor = 0, judgment = 1, keep = 0;
    std::vector<AlarmLimit> limits;
    std::map<std::pair<int, int>, std::vector<AlarmEvent>> events;   // (row, level) -> raised, cleared
    std::vector<double> reasons;   // the last record of a measurement ending with a level raised
    std::vector<std::string> errors;   // of the recipe, for the alarm log's checks
};

AlarmExpectation expectAlarms(std::map<std::string, std::string>& opt, const std::map<int, SensorRecords>& records) {
    AlarmExpectation x;
    x.sensor = opt.count("alarm-sensor") ? std::atoi(opt["alarm-sensor"].c_str()) : 0;
    if (x.sensor > 0) {
        const int slot = opt.count("alarm-recipe") ? std::atoi(opt["alarm-recipe"].c_str()) : 0;
        auto r = std::make_unique<recipes::RecipeRecord>();
        std::ifstream rf(opt["rcp"], std::ios::binary);
        rf.seekg(static_cast<std::streamoff>(slot) * static_cast<std::streamoff>(recipes::kRecipeRecordSize));
        rf.read(reinterpret_cast<char*>(r->bytes()), static_cast<std::streamsize>(recipes::kRecipeRecordSize));
        if (!rf) {
            x.errors.push_back("alarm log: recipe " + std::to_string(slot) + " not read from " + opt["rcp"]);
        } else {
            const int quantity = std::clamp(static_cast<int>(r->trendYAxisUnit), 0, recipes::kQuantities - 1);
            x.judgment = std::max(1, static_cast<int>(r->judgmentCount));
            x.keep = r->keepOutput;
            long index = 0;
            for (int row = 1; row <= 20; ++row) {
                if (!r->channelOn[row - 1])
                    continue;
                for (int level = 0; level < recipes::kLevels; ++level)
                    if (r->singleAlarmSet.enable[row][level]) {
                        if (level <= 1)
                            x.errors.push_back("alarm log: a lower limit of recipe " + std::to_string(slot) +
                                               " is not judged with the valves open");
                        else
                            x.limits.push_back({row, level, index, r->singleAlarmSet.threshold[row][quantity][level]});
                    }
                ++index;
            }
            if (!r->pressureWarningActive)
                x.limits.clear();
        }
    }
    // The events the limits imply, per limit, from each measurement's records.
    static const SensorRecords none;
    const auto it = records.find(x.sensor);
    const auto& alarmRecs = it == records.end() ? none.records : it->second.records;
    const auto& firsts = it == records.end() ? none.firsts : it->second.firsts;
    for (const AlarmLimit& lim : x.limits) {
        auto& ev = x.events[{lim.row, lim.level}];
        bool on = false;
        int exceed = 0, below = 0;
        for (std::size_t i = 0; i < alarmRecs.size(); ++i) {
            if (std::find(firsts.begin(), firsts.end(), i) != firsts.end()) {
                if (on && i > 0)
                    x.reasons.push_back(alarmRecs[i - 1].at);
                on = false;
                exceed = below = 0;
            }
            const auto& v = alarmRecs[i].values;
            if (lim.index >= static_cast<long>(v.size()))
                continue;
            if (v[static_cast<std::size_t>(lim.index)] >= lim.value) {
                ++exceed;
                below = 0;
            } else {
                exceed = 0;
                ++below;
            }
            if (on && below >= x.judgment && !x.keep) {
                on = false;
                ev.push_back({alarmRecs[i].at, false});
            } else if (!on && exceed >= x.judgment) {
                on = true;
                ev.push_back({alarmRecs[i].at, true});
            }
        }
        if (on && !alarmRecs.empty())
            x.reasons.push_back(alarmRecs.back().at);
    }
    return x;
}

struct PlcAddresses {
    int base = 0, ratio = 0, status = 0, mode = 0, spAlarm = 0;
};

std::map<int, PlcAddresses> plcAddresses(const std::string& plcif, int sensors) {
    std::map<int, PlcAddresses> out;
    const plat::IniDocument ini = plat::IniDocument::load(plcif);
    for (int n = 1; n <= sensors; ++n) {
        const std::string s = "AddressSensor" + std::to_string(n);
        PlcAddresses a;
        a.base = ini.getInt(s, "BaseAddress", 0);
        a.ratio = ini.getInt(s, "PPRatioAddress", 0);
        a.status = ini.getInt(s, "DorskAlarmAddress", 0);
        a.mode = ini.getInt(s, "ModeAddress", 0);
        a.spAlarm = ini.getInt(s, "SPAlarmAddress", 0);
        if (a.base > 0)
            out[n] = a;
    }
    return out;
}

// One sample of a sensor's words, read until two readings in a row agree
// (the program writes the words one by one).
bool readStable(const plcimage::Image& image, const PlcAddresses& a, std::vector<int>& words) {
    auto once = [&](std::vector<int>& w) {
        w.assign(kSampleWords, 0);
        for (int i = 0; i < kChannels; ++i)
            w[i] = image.get('D', a.base + 20 + i);
        w[kChannels] = a.ratio ? image.get('D', a.ratio) : 0;
        w[kChannels + 1] = a.ratio ? image.get('D', a.ratio + 1) : 0;
        w[kChannels + 2] = a.status ? image.get('D', a.status) : 0;
        for (int i = 0; i < kChannels; ++i)
            w[kAlarmWords + i] = a.spAlarm ? image.get('D', a.spAlarm + i) : 0;
        w[kRatioAlarmWords] = a.ratio ? image.get('D', a.ratio + 2) : 0;
        w[kRatioAlarmWords + 1] = a.ratio ? image.get('D', a.ratio + 3) : 0;
        w[kModeWord] = a.mode ? image.get('D', a.mode) : 0;
    };
    std::vector<int> again;
    once(words);
    for (int tries = 0; tries < 50; ++tries) {
        once(again);
        if (again == words)
            return true;
        words.swap(again);
    }
    return false;
}

// The board's 8-character text of a pressure word, worked out here: the
// five digits of its low 15 bits as exponent (2) and mantissa (3), bit 15
// the exponent's sign.
std::string boardPressureText(int word) {
    char d[8];
    std::snprintf(d, sizeof d, "%05d", word & 0x7FFF);
    std::string t;
    t += d[2];
    t += '.';
    t += d[3];
    t += d[4];
    t += 'E';
    t += (word & 0x8000) ? '-' : '+';
    t += d[0];
    t += d[1];
    return t;
}

// What the bridge's word block of a sensor holds for image words `w` (the
// 20 mass words and the 22 pressure words from the block's base): the mass
// words, then from word 32 each pressure's text in a slot of 32 bytes.
std::string boardBlock(const std::vector<int>& w) {
    std::string b(800, '\0');
    for (int k = 0; k < 20; ++k) {
        b[static_cast<std::size_t>(2 * k)] = static_cast<char>(w[static_cast<std::size_t>(k)] & 0xFF);
        b[static_cast<std::size_t>(2 * k + 1)] = static_cast<char>(w[static_cast<std::size_t>(k)] >> 8);
    }
    for (int j = 0; j < 22; ++j) {
        const std::string text = boardPressureText(w[static_cast<std::size_t>(20 + j)]);
        b.replace(static_cast<std::size_t>(64 + 32 * j), text.size(), text);
    }
    return b;
}

// What the bridge's status block of a sensor holds for image words `w` (the
// status word, the mode word, the 20 channel alarm words and the two ratio
// alarm words): those 24 words and a 0.
std::string boardStatusBlock(const std::vector<int>& w) {
    std::string b(50, '\0');
    for (std::size_t k = 0; k < 24 && k < w.size(); ++k) {
        b[2 * k] = static_cast<char>(w[k] & 0xFF);
        b[2 * k + 1] = static_cast<char>((w[k] >> 8) & 0xFF);
    }
    return b;
}

// The bytes of a board block that differs from every image state, and each
// state the image held in the last seconds with the time it was first seen,
// in hex, for the person reading the samples:
//   HH:MM:SS.mmm <w|b> <sensor> got <hex>
//   HH:MM:SS.mmm <w|b> <sensor> image <HH:MM:SS.mmm> <hex>
void writeBoardDetail(std::ostream& out, double now, char kind, int sensor, const std::string& got,
                      const std::vector<std::pair<double, std::string>>& image) {
    auto hex = [](const std::string& bytes) {
        static const char digits[] = "0123456789abcdef";
        std::string h;
        h.reserve(bytes.size() * 2);
        for (unsigned char c : bytes) {
            h += digits[c >> 4];
            h += digits[c & 0xF];
        }
        return h;
    };
    out << clockText(now, true) << ' ' << kind << ' ' << sensor << " got " << hex(got) << '\n';
    const std::string* last = nullptr;
    for (const auto& [when, block] : image) {
        if (last && *last == block)
            continue;
        out << clockText(now, true) << ' ' << kind << ' ' << sensor << " image " << clockText(when, true) << ' '
            << hex(block) << '\n';
        last = &block;
    }
}

struct Bridged {
    int sensor = 0;
    PlcAddresses image;
    int mass = 0, status = -1, lifetime = -1;   // board addresses of the W and B blocks and the lifetime word
};

// A board file's bytes, read until two readings in a row agree (the bridge
// may be writing it); empty when it is not there.
std::string readBoardFile(const std::string& path) {
    auto once = [&] {
        std::ifstream f(path, std::ios::binary);
        std::stringstream text;
        text << f.rdbuf();
        return text.str();
    };
    std::string got = once();
    for (int tries = 0; tries < 20; ++tries) {
        std::string again = once();
        if (again == got)
            break;
        got.swap(again);
    }
    return got;
}

}  // namespace

// The bridge reads a sensor's words until two readings agree, so a mix is
// left only where the program stalled between two of its word writes for
// longer than those readings took.
bool BlockMixOfTwo(const std::string& got, const std::string& a, const std::string& b) {
    if (got.size() != 800 || a.size() != 800 || b.size() != 800)
        return false;
    auto part = [&](std::size_t from, std::size_t size) {
        return got.compare(from, size, a, from, size) == 0 || got.compare(from, size, b, from, size) == 0;
    };
    for (std::size_t k = 0; k < 20; ++k)
        if (!part(2 * k, 2))
            return false;
    for (std::size_t j = 0; j < 22; ++j)
        if (!part(64 + 32 * j, 32))
            return false;
    // Between the mass words and the texts, and after the texts: nothing.
    return got.compare(40, 24, a, 40, 24) == 0 && got.compare(768, std::string::npos, a, 768) == 0;
}

bool StatusBlockMixOfTwo(const std::string& got, const std::string& a, const std::string& b) {
    if (got.size() != 50 || a.size() != 50 || b.size() != 50)
        return false;
    for (std::size_t k = 0; k < 24; ++k)
        if (got.compare(2 * k, 2, a, 2 * k, 2) != 0 && got.compare(2 * k, 2, b, 2 * k, 2) != 0)
            return false;
    return got.compare(48, 2, a, 48, 2) == 0;
}

std::string JudgeBoardBlock(const std::vector<std::pair<double, std::string>>& image, const std::string& got,
                            double now, bool statusBlock) {
    if (got.size() != (statusBlock ? 50u : 800u))
        return "missing";
    double lastHeld = -1;
    for (const auto& [when, block] : image)
        if (block == got)
            lastHeld = when;
    if (lastHeld >= 0)
        return now - lastHeld <= kBoardCycleSeconds
                   ? "same"
                   : "late " + std::to_string(static_cast<int>((now - lastHeld) * 1000));
    // Two image states in a row, the newer one seen within the bridge's
    // cycles: the bridge copied the words while the program wrote them.
    // A mix of two states whose newer one came earlier than that is late:
    // the bridge has not copied the words since.
    const std::string* previous = nullptr;
    double mixedAt = -1;
    for (const auto& [when, block] : image) {
        if (previous && *previous != block &&
            (statusBlock ? StatusBlockMixOfTwo(got, *previous, block) : BlockMixOfTwo(got, *previous, block)))
            mixedAt = when;
        previous = &block;
    }
    if (mixedAt < 0) {
        // The checker itself stalled between two of its image samples (the
        // machine busy): a state the image held only in that gap is one it
        // never saw, so the block is not judged.
        double gap = 0;
        for (std::size_t k = 1; k < image.size(); ++k)
            gap = std::max(gap, image[k].first - image[k - 1].first);
        if (!image.empty())
            gap = std::max(gap, now - image.back().first);
        if (gap > kBridgeCopiedSeconds)
            return "unseen " + std::to_string(std::lround(gap * 1000));
        return "differs";
    }
    return now - mixedAt <= kBoardCycleSeconds ? "mid-write"
                                               : "late " + std::to_string(static_cast<int>((now - mixedAt) * 1000));
}

std::vector<std::pair<double, double>> DroppedImageStates(const std::vector<std::pair<double, std::string>>& image,
                                                         const std::vector<std::pair<double, std::string>>& board,
                                                         double after, double now) {
    std::vector<std::pair<double, double>> dropped;
    for (std::size_t from = 0; from < image.size();) {
        std::size_t to = from;
        while (to + 1 < image.size() && image[to + 1].second == image[from].second)
            ++to;
        // Judged once it has gone (the next state's first sight) and the
        // bridge's allowance after that has passed.
        if (to + 1 < image.size()) {
            const double first = image[from].first, last = image[to].first, gone = image[to + 1].first;
            if (gone > after && gone + kBoardCycleSeconds <= now && last - first >= kBridgeCopiedSeconds) {
                const bool shown = std::any_of(board.begin(), board.end(), [&](const auto& b) {
                    return b.first >= first && b.first <= gone + kBoardCycleSeconds && b.second == image[from].second;
                });
                if (!shown)
                    dropped.emplace_back(first, gone);
            }
        }
        from = to + 1;
    }
    return dropped;
}

int Watch(std::map<std::string, std::string> opt) {
    if (!opt.count("plcif") || !opt.count("out"))
        return 2;
    const int sensors = opt.count("sensors") ? std::atoi(opt["sensors"].c_str()) : 32;
    const long parent = opt.count("parent-pid") ? std::atol(opt["parent-pid"].c_str()) : 0;
    const auto addresses = plcAddresses(opt["plcif"], sensors);
    std::signal(SIGTERM, onWatchSignal);
    std::signal(SIGINT, onWatchSignal);
    std::ofstream out(opt["out"], std::ios::app);
    if (!out)
        return 2;
    std::unique_ptr<plcimage::Image> image;
    auto alive = [&] { return !g_watchStop.load() && (parent <= 0 || ::kill(static_cast<pid_t>(parent), 0) == 0); };
    // The bridged sensors: their word and status blocks on the board, and
    // the image words each copies, kept every 20 ms for the last 5 s; their
    // lifetime words, read every 20 ms, with the time each last changed.
    std::vector<Bridged> bridged;
    const std::string board = opt.count("board") ? opt["board"] : "";
    if (!board.empty()) {
        const int count = opt.count("bridged") ? std::atoi(opt["bridged"].c_str()) : 8;
        const plat::IniDocument param = plat::IniDocument::load(opt["plcif"].substr(0, opt["plcif"].rfind('/') + 1) +
                                                                "CCLINK_PARAM.INI");
        for (int n = 1; n <= count; ++n) {
            const std::string sec = "AddressSensor" + std::to_string(n);
            const int mass = param.getInt(sec, "MassAddress", -1);
            if (mass >= 0 && addresses.count(n))
                bridged.push_back({n, addresses.at(n), mass, param.getInt(sec, "DorskAlarmAddress", -1),
                                   param.getInt(sec, "Lifetime", -1)});
        }
    }
    // The board's files: <device code>_<device number>.bin, "W" 24, "B" 23.
    auto boardFile = [&](int code, int number) {
        return board + "/" + std::to_string(code) + "_" + std::to_string(number) + ".bin";
    };
    // The analog output board's folder: its "ao" file holds the code of each
    // board channel, replaced whole at each write.
    const std::string analog = opt.count("analog") ? opt["analog"] : "";
    // Expected blocks with the time each was seen, oldest first; the status
    // blocks on the board likewise, and the last time a state of the image
    // that went was judged.
    std::map<int, std::vector<std::pair<double, std::string>>> recentWords, recentStatus, boardStatus;
    std::map<int, double> statusJudgedTo;
    struct Lifetime {
        long value = -1;       // -1 never written
        double changed = 0;
        long badSteps = 0;     // changes that did not move the counter forward
        double massSince = -1; // since when channel 1 has had a mass (-1: it has none)
    };
    std::map<int, Lifetime> lifetimes;
    auto keep = [](std::vector<std::pair<double, std::string>>& r, double now, std::string block) {
        r.emplace_back(now, std::move(block));
        while (!r.empty() && (now - r.front().first > kBoardHistorySeconds || now < r.front().first))
            r.erase(r.begin());
    };
    auto keepImage = [&] {
        const double now = nowDayTime();
        for (const Bridged& b : bridged) {
            // Each block read until two readings agree, as the bridge reads
            // it: a reading torn by the program's writes is no state the
            // image held, and a block the bridge copied from the state
            // beside it would then match nothing kept.
            auto stable = [](const std::function<std::vector<int>()>& read) {
                std::vector<int> got = read();
                for (int tries = 0; tries < 20; ++tries) {
                    std::vector<int> again = read();
                    if (again == got)
                        break;
                    got.swap(again);
                }
                return got;
            };
            const std::vector<int> w = stable([&] {
                std::vector<int> v(42);
                for (int k = 0; k < 42; ++k)
                    v[static_cast<std::size_t>(k)] = image->get('D', b.image.base + k);
                return v;
            });
            keep(recentWords[b.sensor], now, boardBlock(w));
            auto word = [&](int address) { return address > 0 ? image->get('D', address) : 0; };
            const std::vector<int> st = stable([&] {
                std::vector<int> v(24, 0);
                v[0] = word(b.image.status);
                v[1] = word(b.image.mode);
                for (int k = 0; k < 20; ++k)
                    v[static_cast<std::size_t>(2 + k)] = b.image.spAlarm > 0 ? word(b.image.spAlarm + k) : 0;
                v[22] = b.image.ratio > 0 ? word(b.image.ratio + 2) : 0;
                v[23] = b.image.ratio > 0 ? word(b.image.ratio + 3) : 0;
                return v;
            });
            keep(recentStatus[b.sensor], now, boardStatusBlock(st));
            // The board right after the image: a state it carried shows
            // there within the bridge's cycles.
            if (b.status >= 0) {
                std::string shown = readBoardFile(boardFile(23, b.status));
                if (shown.size() == 50)
                    keep(boardStatus[b.sensor], nowDayTime(), std::move(shown));
            }
            if (b.lifetime < 0)
                continue;
            Lifetime& l = lifetimes[b.sensor];
            if (image->get('D', b.image.base) == 0)
                l.massSince = -1;
            else if (l.massSince < 0)
                l.massSince = now;
            // The bridge's one counter advances at each lifetime write of
            // any sensor, 1 .. 999 then 0: between two readings 20 ms apart
            // a sensor's word moves forward by at most a few cycles' worth.
            const std::string lw = readBoardFile(boardFile(24, b.lifetime));
            if (lw.size() != 2)
                continue;
            const long v = static_cast<unsigned char>(lw[0]) | (static_cast<unsigned char>(lw[1]) << 8);
            if (v != l.value) {
                if (l.value >= 0) {
                    const long step = (v - l.value + 1000) % 1000;
                    if (v > 999 || step < 1 || step > 8 * 20)
                        ++l.badSteps;
                }
                l.value = v;
                l.changed = now;
            }
        }
    };
    auto next = std::chrono::steady_clock::now();
    while (alive()) {
        if (!image)
            image = plcimage::Image::Open(plcimage::DefaultImageName(), plcimage::Image::Mode::OpenExisting, nullptr);
        if (image) {
            for (const auto& [n, a] : addresses) {
                const double at = nowDayTime();
                std::vector<int> words;
                const bool stable = readStable(*image, a, words);
                std::ostringstream line;
                line << clockText(at, true) << (stable ? " P " : " p ") << n;
                for (int w : words)
                    line << ' ' << w;
                out << line.str() << '\n';
            }
            // The board blocks of each bridged sensor against the image words
            // of the last 600 ms: the bridge copies them every 100 ms. A
            // block the image last held earlier is late (by how long); one
            // it never held in the last 5 s differs.
            //   HH:MM:SS.mmm W <sensor> <verdict>     the word block
            //   HH:MM:SS.mmm B <sensor> <verdict>     the status block
            //   HH:MM:SS.mmm L <sensor> <value> <ms since it changed> <bad steps> <channel 1's mass word>
            for (const Bridged& b : bridged) {
                const std::string words = readBoardFile(boardFile(24, b.mass));
                const std::string status = b.status >= 0 ? readBoardFile(boardFile(23, b.status)) : std::string();
                keepImage();
                const double now = nowDayTime();
                const std::string wordVerdict = JudgeBoardBlock(recentWords[b.sensor], words, now, false);
                out << clockText(now, true) << " W " << b.sensor << ' ' << wordVerdict << '\n';
                if (wordVerdict == "differs")
                    writeBoardDetail(out, now, 'w', b.sensor, words, recentWords[b.sensor]);
                if (b.status >= 0) {
                    const std::string statusVerdict = JudgeBoardBlock(recentStatus[b.sensor], status, now, true);
                    out << clockText(now, true) << " B " << b.sensor << ' ' << statusVerdict << '\n';
                    if (statusVerdict == "differs")
                        writeBoardDetail(out, now, 'b', b.sensor, status, recentStatus[b.sensor]);
                    // A state the image held and let go between two of these
                    // samples (an alarm word up for seconds) that the board
                    // never carried: the bridge dropped it.
                    double& judgedTo = statusJudgedTo[b.sensor];
                    for (const auto& [first, gone] :
                         DroppedImageStates(recentStatus[b.sensor], boardStatus[b.sensor], judgedTo, now))
                        out << clockText(now, true) << " B " << b.sensor << " dropped "
                            << std::lround((gone - first) * 1000) << '\n';
                    for (std::size_t k = 1; k < recentStatus[b.sensor].size(); ++k)
                        if (recentStatus[b.sensor][k].second != recentStatus[b.sensor][k - 1].second &&
                            recentStatus[b.sensor][k].first + kBoardCycleSeconds <= now)
                            judgedTo = std::max(judgedTo, recentStatus[b.sensor][k].first);
                }
                if (b.lifetime >= 0) {
                    const Lifetime& l = lifetimes[b.sensor];
                    out << clockText(now, true) << " L " << b.sensor << ' ' << l.value << ' '
                        << (l.massSince < 0 ? -1 : std::lround((now - std::max(l.changed, l.massSince)) * 1000)) << ' '
                        << l.badSteps << ' ' << (l.massSince < 0 ? 0 : 1) << '\n';
                }
            }
            if (!analog.empty()) {
                std::array<long, 8> codes;
                codes.fill(-1);
                std::ifstream f(analog + "/ao");
                int c = 0;
                long code = 0;
                while (f >> c >> code)
                    if (c >= 0 && c < 8)
                        codes[static_cast<std::size_t>(c)] = code;
                out << clockText(nowDayTime(), true) << " A";
                for (long x : codes)
                    out << ' ' << x;
                out << '\n';
            }
            out.flush();
        }
        next += std::chrono::seconds(1);
        while (alive() && std::chrono::steady_clock::now() < next) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (image)
                keepImage();
        }
    }
    return 0;
}

void PlantReport(std::map<std::string, std::string>& opt, std::FILE* out, std::vector<std::string>& failures) {
    const int sensors = opt.count("sensors") ? std::atoi(opt["sensors"].c_str()) : 32;
    const double start = timeOfDay(opt["start"]);
    double stop = timeOfDay(opt["stop"]);
    auto unwrap = [start](double t) { return t < start - 60 ? t + 86400 : t; };
    stop = unwrap(stop);
    const int recipe = opt.count("recipe") ? std::atoi(opt["recipe"].c_str()) : 62;
    kBehindShareLimit = opt.count("max-behind") ? std::atof(opt["max-behind"].c_str()) / 100 : 0.35;
    const std::vector<ChannelOn> recipeChannels = channelsOn(opt["ini"], recipe);
    std::vector<int> on;
    for (const ChannelOn& c : recipeChannels)
        on.push_back(c.channel);
    auto records = readRecords(opt["home"], sensors, start);
    auto fail = [&](const std::string& what) { failures.push_back(what); };
    const AlarmExpectation alarms = expectAlarms(opt, records);

    std::fprintf(out, "\nPlant links (recipe %d, channels on:", recipe);
    for (int ch : on)
        std::fprintf(out, " %d", ch);
    std::fprintf(out, ")\n");
    if (on.empty())
        fail("plant: the recipe has no channel on");
    for (const auto& [n, s] : records) {
        const std::size_t shown = std::min<std::size_t>(s.clockSteps.size(), 3);
        for (std::size_t i = 0; i < shown; ++i)
            std::fprintf(out, "S%02d %s (its records are dated from each stretch's own start)\n", n,
                         s.clockSteps[i].c_str());
        if (s.clockSteps.size() > shown)
            std::fprintf(out, "S%02d and %zu more such moves\n", n, s.clockSteps.size() - shown);
    }

    // --- The operator's Remote choice (with the host data link a sensor
    // connects in Local): the mode dialog and its question, answered.
    if (opt.count("operator")) {
        std::ifstream f(opt["operator"]);
        std::string line, text;
        bool dialog = false, question = false;
        while (std::getline(f, line)) {
            text += "  " + line + "\n";
            dialog = dialog || line.find("Select Measurement mode\t263\tOK") != std::string::npos;
            question = question || line.find("Change mode for other connected sensors?") != std::string::npos;
        }
        std::fprintf(out, "\nOperator (Remote for all sensors):\n%s", text.c_str());
        if (!dialog || !question)
            fail("operator: the Remote choice for all sensors was not made");
    }

    // --- PLC words, from the checker's own samples of the image.
    if (opt.count("plc-samples")) {
        // Where the ratios sit in a record: after the channels, the total
        // pressure and the first analog slot when they are on (Trend).
        long ratioIndex[2] = {-1, -1};
        bool recipeRead = false;
        // The recipe file holds the user recipes only; the alarm sensor's
        // recipe there is a copy of the run's, with the same channels and
        // ratios.
        const int ratioSlot = opt.count("alarm-recipe") ? std::atoi(opt["alarm-recipe"].c_str()) : recipe;
        if (opt.count("rcp")) {
            auto r = std::make_unique<recipes::RecipeRecord>();
            std::ifstream rf(opt["rcp"], std::ios::binary);
            rf.seekg(static_cast<std::streamoff>(ratioSlot) * static_cast<std::streamoff>(recipes::kRecipeRecordSize));
            rf.read(reinterpret_cast<char*>(r->bytes()), static_cast<std::streamsize>(recipes::kRecipeRecordSize));
            if (rf) {
                recipeRead = true;
                long k = static_cast<long>(on.size()) + (r->totalPressureOn ? 1 : 0);
                const bool slot1 = r->analog1On || r->ratio1On;
                if (r->ratio1On)
                    ratioIndex[0] = k;
                k += slot1 ? 1 : 0;
                if (r->ratio2On)
                    ratioIndex[1] = k;
            }
        }
        struct Sample {
            double t = 0;
            bool settled = true;
            std::vector<int> w;
            double lag = -1;
            bool mixed = false;
        };
        struct Tally {
            long samples = 0, unsettled = 0, cleared = 0, statusSet = 0, midWrite = 0, zeroMeasuring = 0,
                 unisolated = 0, alarmWrong = 0, modeWrong = 0;
            HeldTally held;
            std::string firstBad;
            std::vector<Sample> list;
        };
        std::map<int, Tally> tally;
        std::ifstream f(opt["plc-samples"]);
        std::string line;
        std::vector<std::string> unsettledLines;
        while (std::getline(f, line)) {
            std::istringstream ls(line);
            std::string when, kind;
            int n = 0;
            ls >> when >> kind >> n;
            std::vector<int> w(kSampleWords, 0);
            for (int& x : w)
                ls >> x;
            if (!ls || (kind != "P" && kind != "p"))
                continue;
            const double t = unwrap(timeOfDay(when));
            if (t < start || t > stop)
                continue;
            Sample sm;
            sm.t = t;
            sm.settled = kind == "P";
            sm.w = std::move(w);
            tally[n].list.push_back(std::move(sm));
            if (kind == "p")
                unsettledLines.push_back(line);
        }
        for (auto& entry : tally) {
            const auto n = entry.first;
            auto& s = entry.second;
            const auto& recs = records[n].records;
            // The 20 pressure words and the two ratio words of record k.
            auto wordsOf = [&](long k) {
                const Record& r = recs[static_cast<std::size_t>(k)];
                std::vector<int> expect(kChannels + 2, 0);
                for (std::size_t i = 0; i < on.size() && i < r.values.size(); ++i)
                    expect[static_cast<std::size_t>(on[i] - 1)] = pressureWord(r.values[i]);
                for (int q = 0; q < 2; ++q)
                    if (ratioIndex[q] >= 0 && ratioIndex[q] < static_cast<long>(r.values.size()))
                        expect[static_cast<std::size_t>(kChannels + q)] =
                            pressureWord(r.values[static_cast<std::size_t>(ratioIndex[q])]);
                return expect;
            };
            auto noteBad = [&](const Sample& sm, const std::string& why) {
                if (!s.firstBad.empty())
                    return;
                std::ostringstream b;
                b << clockText(sm.t, true) << " words";
                for (std::size_t c = 0; c < on.size(); ++c)
                    b << ' ' << sm.w[static_cast<std::size_t>(on[c] - 1)];
                b << ", ratios " << sm.w[kChannels] << ' ' << sm.w[kChannels + 1] << ", status "
                  << sm.w[kChannels + 2] << ", alarms";
                for (int i = kAlarmWords; i < kModeWord; ++i)
                    if (sm.w[static_cast<std::size_t>(i)] != 0)
                        b << ' ' << (i < kRatioAlarmWords ? "CH" : "RA")
                          << (i < kRatioAlarmWords ? i - kAlarmWords + 1 : i - kRatioAlarmWords + 1) << '='
                          << sm.w[static_cast<std::size_t>(i)];
                b << ", mode " << sm.w[kModeWord];
                const long i = newestAt(recs, sm.t);
                if (i >= 0)
                    b << ", newest record " << clockText(recs[static_cast<std::size_t>(i)].at, true);
                if (sm.lag > 0)
                    b << ", out of date for " << std::lround(sm.lag * 1000) << " ms";
                if (!why.empty())
                    b << " (" << why << ")";
                s.firstBad = b.str();
            };
            // The 20 channel alarm words and the 2 ratio alarm words the
            // alarm sensor's limits give at `at`: with the PLC link in
            // Trend the levels are Warning1, Warning2, Error1, Error2 in
            // bits 1, 2, 0 and 3. No other sensor has a limit.
            auto alarmWordsAt = [&](double at) {
                std::vector<int> w(kChannels + 2, 0);
                if (n != alarms.sensor)
                    return w;
                static constexpr int kBitOfLevel[4] = {1, 2, 0, 3};
                for (const auto& [key, events] : alarms.events) {
                    bool up = false;
                    for (const AlarmEvent& e : events)
                        if (e.at <= at)
                            up = e.on;
                    if (up && key.first >= 1 && key.first <= kChannels && key.second >= 0 && key.second < 4)
                        w[static_cast<std::size_t>(key.first - 1)] |= 1 << kBitOfLevel[key.second];
                }
                return w;
            };
            // The alarm words may show any state the limits gave within the
            // value words' lag allowance before the sample (they are
            // written with the value words, when the reply is handled).
            auto alarmWordsFit = [&](const Sample& sm) {
                const std::vector<int> got(sm.w.begin() + kAlarmWords, sm.w.begin() + kModeWord);
                std::vector<double> times = {sm.t - kHeldLagLimit, sm.t};
                if (n == alarms.sensor)
                    for (const auto& [key, events] : alarms.events)
                        for (const AlarmEvent& e : events)
                            if (e.at > sm.t - kHeldLagLimit && e.at < sm.t)
                                times.push_back(e.at);
                return std::any_of(times.begin(), times.end(), [&](double at) { return alarmWordsAt(at) == got; });
            };
            for (Sample& sm : s.list) {
                ++s.samples;
                s.unsettled += sm.settled ? 0 : 1;
                const bool measuring = measuringAt(records[n], sm.t);
                // The status word: no status bit is raised while the sensor
                // gives good replies (the plant's units report no set point,
                // interlock or fault, and a communication error clears the
                // words), so any bit then is a wrong word.
                if (sm.w[kChannels + 2] != 0) {
                    ++s.statusSet;
                    if (measuring)
                        noteBad(sm, "status bits while measuring");
                }
                bool zero = true;
                for (int i = 0; i < kChannels + 2; ++i)
                    zero = zero && sm.w[static_cast<std::size_t>(i)] == 0;
                if (zero) {
                    sm.lag = 0;
                    if (measuring) {
                        ++s.zeroMeasuring;
                        noteBad(sm, "cleared while measuring");
                    } else {
                        ++s.cleared;
                    }
                    continue;
                }
                if (!alarmWordsFit(sm)) {
                    ++s.alarmWrong;
                    noteBad(sm, "alarm words the records do not imply");
                }
                if (measuring && sm.w[kModeWord] != kTrendModeWord) {
                    ++s.modeWrong;
                    noteBad(sm, "mode word " + std::to_string(sm.w[kModeWord]) + " while measuring Trend");
                }
                const std::vector<int> value(sm.w.begin(), sm.w.begin() + kChannels + 2);
                sm.lag = heldLag(recs, sm.t, [&](long k) { return wordsOf(k) == value; });
                sm.mixed = (sm.lag < 0 || sm.lag > kHeldLagLimit) && caughtMidWrite(recs, sm.t, value, wordsOf);
            }
            // A mix counts as caught mid-write only when the next sample of
            // the sensor is clean: words of a record within the limit.
            for (std::size_t k = 0; k < s.list.size(); ++k) {
                Sample& sm = s.list[k];
                const bool zero = sm.lag == 0 && std::all_of(sm.w.begin(), sm.w.begin() + kChannels + 2,
                                                             [](int x) { return x == 0; });
                if (zero)
                    continue;
                if (sm.mixed) {
                    const Sample* next = k + 1 < s.list.size() ? &s.list[k + 1] : nullptr;
                    if (next && !next->mixed && next->lag >= 0 && next->lag <= kHeldLagLimit) {
                        ++s.midWrite;
                        continue;
                    }
                    ++s.unisolated;
                    noteBad(sm, "mixed words, the next sample not clean");
                    continue;
                }
                s.held.add(sm.lag);
                if (sm.lag < 0 || sm.lag > kHeldLagLimit)
                    noteBad(sm, "");
            }
        }
        std::fprintf(out, "\nPLC words, sampled every second from the image (the record the 20 value and 2 ratio words "
                          "hold; behind: one out of date for at most %.1f s, at most %ld %% of the samples; p99-ms and "
                          "max-ms: the 99th percentile and the longest of those lags; cleared: all words 0 while the "
                          "sensor was not measuring, 0-meas: while it was; mid-write: read while the program wrote "
                          "a record, each word that record's or the one before's, the next sample clean, at most "
                          "one per 1,000 samples; status: samples with a status bit, none allowed while measuring; alarm: samples "
                          "whose 22 alarm words show no state the alarm sensor's limits gave in the %.1f s before "
                          "(every other sensor's 0); mode: samples whose mode word is not Trend's %d while "
                          "measuring):\n",
                     kHeldLagLimit, std::lround(kBehindShareLimit * 100), kHeldLagLimit, kTrendModeWord);
        if (!recipeRead)
            std::fprintf(out, "(recipe %d not read: the ratio words must read 0)\n", ratioSlot);
        else
            std::fprintf(out, "(ratios of recipe %d:%s%s)\n", ratioSlot, ratioIndex[0] >= 0 ? " ratio 1 on" : "",
                         ratioIndex[1] >= 0 ? " ratio 2 on" : ratioIndex[0] >= 0 ? "" : " none on, the words read 0");
        std::fprintf(out, "%-6s %8s %8s %8s %s %9s %8s %8s %8s %8s %8s\n", "sensor", "samples", "cleared", "0-meas",
                     HeldTally::heads().c_str(), "mid-write", "mixed", "status", "alarm", "mode", "unsettl");
        Tally total;
        for (int n = 1; n <= sensors; ++n) {
            Tally& s = tally[n];
            long statusMeasuring = 0;
            for (const Sample& sm : s.list)
                statusMeasuring += sm.w[kChannels + 2] != 0 && measuringAt(records[n], sm.t);
            const bool bad = s.held.bad() || s.zeroMeasuring || s.unisolated || statusMeasuring ||
                             s.midWrite > midWriteLimit(s.samples) || s.alarmWrong || s.modeWrong;
            std::fprintf(out, "S%02d    %8ld %8ld %8ld %s %9ld %8ld %8ld %8ld %8ld %8ld%s\n", n, s.samples, s.cleared,
                         s.zeroMeasuring, s.held.columns().c_str(), s.midWrite, s.unisolated, s.statusSet,
                         s.alarmWrong, s.modeWrong, s.unsettled, bad ? "  <- " : "");
            if (!s.firstBad.empty())
                std::fprintf(out, "       first: %s\n", s.firstBad.c_str());
            const std::string name = "PLC words of sensor " + std::to_string(n);
            // The words follow each reply; a busy window thread leaves them
            // behind for a moment (the records are timed by their replies).
            s.held.judge(name, "samples", !records[n].records.empty(), fail);
            if (s.zeroMeasuring)
                fail(name + ": " + std::to_string(s.zeroMeasuring) + " samples cleared while the sensor was measuring");
            if (s.unisolated)
                fail(name + ": " + std::to_string(s.unisolated) +
                     " samples of mixed records not followed by a clean one");
            if (s.midWrite > midWriteLimit(s.samples))
                fail(name + ": " + std::to_string(s.midWrite) + " samples caught mid-write of " +
                     std::to_string(s.samples) + " (at most " + std::to_string(midWriteLimit(s.samples)) + ")");
            if (statusMeasuring)
                fail(name + ": " + std::to_string(statusMeasuring) + " samples with a status bit while measuring");
            if (s.alarmWrong)
                fail(name + ": " + std::to_string(s.alarmWrong) +
                     " samples with alarm words the records do not imply");
            if (s.modeWrong)
                fail(name + ": " + std::to_string(s.modeWrong) + " samples with a mode word other than Trend's (" +
                     std::to_string(kTrendModeWord) + ") while measuring");
            total.samples += s.samples;
            total.cleared += s.cleared;
            total.zeroMeasuring += s.zeroMeasuring;
            total.held.merge(s.held);
            total.midWrite += s.midWrite;
            total.unisolated += s.unisolated;
            total.statusSet += s.statusSet;
            total.alarmWrong += s.alarmWrong;
            total.modeWrong += s.modeWrong;
            total.unsettled += s.unsettled;
        }
        std::fprintf(out, "%-6s %8ld %8ld %8ld %s %9ld %8ld %8ld %8ld %8ld %8ld\n", "total", total.samples,
                     total.cleared, total.zeroMeasuring, total.held.columns().c_str(), total.midWrite,
                     total.unisolated, total.statusSet, total.alarmWrong, total.modeWrong, total.unsettled);
        // A sample whose words changed between every two readings: shown
        // here, judged above with the others.
        for (std::size_t k = 0; k < unsettledLines.size() && k < 10; ++k)
            std::fprintf(out, "       unsettled: %s\n", unsettledLines[k].c_str());
        if (unsettledLines.size() > 10)
            std::fprintf(out, "       (%zu unsettled samples more)\n", unsettledLines.size() - 10);
    }

    // --- CC-Link IE board: each sample of a bridged sensor's word block
    // and status block equals what the image held within the bridge's last
    // cycles; a block caught mid-write counts only when the block's next
    // sample is the same as the image's, and only rarely; a block gone
    // after the bridge first wrote it fails; each lifetime word keeps
    // advancing while the sensor's channel 1 has a mass.
    if (opt.count("plc-samples")) {
        struct BlockTally {
            long same = 0, late = 0, differs = 0, missing = 0, midWrite = 0, unisolated = 0, before = 0;
            long unseen = 0;    // found in no image state where the checker's own samples of the image had a gap
            int longestGap = 0; // ms
            long dropped = 0;   // image states held for two bridge cycles the board never carried
            int latest = 0;   // the longest lateness, ms
            long longestDropped = 0;   // ms
            bool written = false;
            bool lastMixed = false;
            std::string lastMixedAt;
        };
        struct LifeTally {
            long samples = 0, stale = 0, badSteps = 0, unwritten = 0;
            long longest = 0;
            long lastValue = -1;
        };
        std::map<std::pair<char, int>, BlockTally> board;   // ('W' or 'B', sensor)
        std::map<int, LifeTally> life;
        // The bytes of the blocks that differed and of the image states
        // kept beside them, for the report (the samples file may not outlive
        // the run that found them).
        std::vector<std::string> detail;
        std::ifstream f(opt["plc-samples"]);
        std::string line;
        while (std::getline(f, line)) {
            std::istringstream ls(line);
            std::string when, kind;
            int n = 0;
            ls >> when >> kind >> n;
            if (kind == "w" || kind == "b") {
                if (detail.size() < 40)
                    detail.push_back(line);
                continue;
            }
            if (kind != "W" && kind != "B" && kind != "L")
                continue;
            const double t = unwrap(timeOfDay(when));
            if (t < start || t > stop)
                continue;
            if (kind == "L") {
                long value = -1, ms = -1, steps = 0, mass = 0;
                ls >> value >> ms >> steps >> mass;
                LifeTally& l = life[n];
                ++l.samples;
                l.badSteps = std::max(l.badSteps, steps);
                if (value > 999)
                    ++l.badSteps;
                // The age: since the word last changed or channel 1 got its
                // mass, whichever came later; never written counts from the mass.
                if (value < 0)
                    ++l.unwritten;
                if (mass != 0 && ms > kBoardCycleSeconds * 1000) {
                    ++l.stale;
                    l.longest = std::max(l.longest, ms);
                }
                continue;
            }
            std::string verdict;
            int ms = 0;
            ls >> verdict >> ms;
            BlockTally& c = board[{kind[0], n}];
            if (verdict == "dropped") {
                ++c.dropped;
                c.longestDropped = std::max<long>(c.longestDropped, ms);
                continue;
            }
            // Whether the last sample was a mix the image did not follow.
            if (c.lastMixed && verdict != "same") {
                ++c.unisolated;
                --c.midWrite;
            }
            c.lastMixed = false;
            if (verdict == "same") {
                ++c.same;
                c.written = true;
            } else if (verdict == "late") {
                ++c.late;
                c.latest = std::max(c.latest, ms);
                c.written = true;
            } else if (verdict == "mid-write") {
                ++c.midWrite;
                c.lastMixed = true;
                c.written = true;
            } else if (verdict == "missing") {
                ++(c.written ? c.missing : c.before);
            } else if (verdict == "unseen") {
                ++c.unseen;
                c.longestGap = std::max(c.longestGap, ms);
                c.written = true;
            } else {
                ++c.differs;
                c.written = true;
            }
        }
        std::fprintf(out, "\nCC-Link IE board (the word block W and the status block B of each bridged sensor against "
                          "the image, within 600 ms; late: what the image held earlier, differs: what it never held "
                          "in the last 5 s, missing: the block's file gone after the bridge first wrote it, "
                          "unwritten: before that; mid-write: each word that of one of two image states in a row, "
                          "the next sample the same as the image, at most one per 1,000 samples; mixed: such a mix "
                          "not followed by a good sample; dropped: image states held for 200 ms or more between two "
                          "samples that the board never carried from their start to 600 ms after their end; unseen: a block "
                          "of no image state the checker saw while its own image samples had a gap of more than "
                          "200 ms, at most one per 1,000 samples; the bytes of each block that differs are in the "
                          "samples file's w and b lines):\n");
        std::fprintf(out, "%-6s %-5s %8s %8s %8s %8s %9s %8s %9s %8s %8s\n", "sensor", "block", "same", "late",
                     "differs", "missing", "mid-write", "mixed", "unwritten", "dropped", "unseen");
        if (board.empty())
            fail("board: no sample of the bridge's board");
        for (auto& [key, c] : board) {
            // A mix in the last sample has no next one to settle it.
            if (c.lastMixed) {
                ++c.unisolated;
                --c.midWrite;
                c.lastMixed = false;
            }
            const long samples =
                c.same + c.late + c.differs + c.missing + c.midWrite + c.unisolated + c.before + c.unseen;
            const bool bad = c.late || c.differs || c.missing || c.unisolated || c.dropped ||
                             c.midWrite > midWriteLimit(samples) || c.unseen > midWriteLimit(samples);
            std::fprintf(out, "S%02d    %-5c %8ld %8ld %8ld %8ld %9ld %8ld %9ld %8ld %8ld%s", key.second, key.first,
                         c.same, c.late, c.differs, c.missing, c.midWrite, c.unisolated, c.before, c.dropped,
                         c.unseen, bad ? "  <- " : "");
            if (c.late)
                std::fprintf(out, "latest by %d ms ", c.latest);
            if (c.unseen)
                std::fprintf(out, "(the checker's longest gap %d ms)", c.longestGap);
            std::fprintf(out, "\n");
            const std::string name =
                std::string("board: sensor ") + std::to_string(key.second) + " block " + key.first + ": ";
            if (c.late)
                fail(name + std::to_string(c.late) + " samples behind the image by more than 600 ms (up to " +
                     std::to_string(c.latest) + " ms)");
            if (c.differs)
                fail(name + std::to_string(c.differs) + " samples differ from the image words");
            if (c.dropped)
                fail(name + std::to_string(c.dropped) + " image states held for 200 ms or more never carried (the "
                     "longest " + std::to_string(c.longestDropped) + " ms)");
            if (c.missing)
                fail(name + std::to_string(c.missing) + " samples found no block after the bridge's first write");
            if (c.unseen > midWriteLimit(samples))
                fail(name + std::to_string(c.unseen) + " samples of " + std::to_string(samples) +
                     " not judged, the checker's own image samples having a gap (at most " +
                     std::to_string(midWriteLimit(samples)) + ")");
            if (c.unisolated)
                fail(name + std::to_string(c.unisolated) + " samples of mixed image states not followed by a good one");
            if (c.midWrite > midWriteLimit(samples))
                fail(name + std::to_string(c.midWrite) + " samples caught mid-write of " + std::to_string(samples) +
                     " (at most " + std::to_string(midWriteLimit(samples)) + ")");
            if (c.same == 0)
                fail(name + "no sample of the block");
        }
        const bool anyDiffers =
            std::any_of(board.begin(), board.end(), [](const auto& kv) { return kv.second.differs > 0; });
        if (anyDiffers)
            for (const std::string& d : detail)
                std::fprintf(out, "  %s\n", d.c_str());
        std::fprintf(out, "%-6s %8s %8s %8s %9s %8s  (lifetime word: its age at each sample, at most 600 ms while "
                          "channel 1 has a mass, counted from the mass when never written; each change a step "
                          "forward of the counter 1 .. 999, 0)\n",
                     "sensor", "samples", "stale", "max-ms", "bad-step", "unwritten");
        for (const auto& [n, l] : life) {
            std::fprintf(out, "S%02d    %8ld %8ld %8ld %9ld %8ld%s\n", n, l.samples, l.stale, l.longest, l.badSteps,
                         l.unwritten, l.stale || l.badSteps ? "  <- " : "");
            const std::string name = "board: sensor " + std::to_string(n) + " lifetime word: ";
            if (l.stale)
                fail(name + std::to_string(l.stale) + " samples unchanged for more than 600 ms (up to " +
                     std::to_string(l.longest) + " ms)");
            if (l.badSteps)
                fail(name + std::to_string(l.badSteps) + " changes that are no step of the counter");
        }
        if (board.size() && life.empty())
            fail("board: no sample of a lifetime word");
    }

    // --- Analog output board (the first option's): each sample of a board
    // channel is the code of the value of its sensor's mass in the newest
    // record made by the sample, or of one out of date for a moment (the
    // outputs are written with the PLC words, by the window thread, when it
    // handles the reply); 0 V only while no sensor of the channel measures.
    if (opt.count("analog-ini") && opt.count("plc-samples")) {
        struct Channel {
            std::vector<int> sensors;   // the sensors writing it, lowest first
            std::vector<long> index;    // the value index of each one's mass
            int mass = 0, range = 0;
        };
        struct Tally {
            long samples = 0, unwritten = 0, zero = 0;
            HeldTally held;
            std::string firstBad;
        };
        const plat::IniDocument ao = plat::IniDocument::load(opt["analog-ini"]);
        std::vector<int> masses;
        for (const ChannelOn& c : recipeChannels)
            masses.push_back(c.mass);
        std::map<int, Channel> channels;
        for (int n = 1; n <= sensors; ++n) {
            const std::string sec = "Sensor" + std::to_string(n);
            const int ch = ao.getInt(sec, "OutCHNo", 1);
            if (!ao.getInt(sec, "OutFlag", 0) || ch < 1 || ch > 4)
                continue;
            const int mass = ao.getInt(sec, "OutMassNo", 18);
            Channel& c = channels[ch];
            // A channel's range is that of the lowest-numbered sensor on it.
            if (c.sensors.empty()) {
                c.range = ao.getInt(sec, "OutRange", -6);
                c.mass = mass;
            }
            c.sensors.push_back(n);
            const auto it = std::find(masses.begin(), masses.end(), mass);
            c.index.push_back(it == masses.end() ? -1 : static_cast<long>(it - masses.begin()));
        }
        std::map<int, Tally> tally;
        std::ifstream f(opt["plc-samples"]);
        std::string line;
        while (std::getline(f, line)) {
            std::istringstream ls(line);
            std::string when, kind;
            ls >> when >> kind;
            std::array<long, 8> codes{};
            for (long& x : codes)
                ls >> x;
            if (kind != "A" || !ls)
                continue;
            const double t = unwrap(timeOfDay(when));
            if (t < start || t > stop)
                continue;
            for (const auto& entry : channels) {
                const auto ch = entry.first;
                const auto& c = entry.second;
                Tally& s = tally[ch];
                const long code = codes[static_cast<std::size_t>(ch - 1)];
                ++s.samples;
                if (code < 0) {
                    ++s.unwritten;
                    continue;
                }
                // 0 V is right while no sensor of the channel measures;
                // while one does, the code must be that of a record.
                bool measuring = false;
                for (int sn : c.sensors)
                    measuring = measuring || measuringAt(records[sn], t);
                if (code == analogCode(0.0f, c.range) && !measuring) {
                    ++s.zero;
                    continue;
                }
                // The least out-of-date record of any sensor of the channel
                // that matches.
                double lag = -1;
                long newestIndex = -1;
                double latest = -1;
                for (std::size_t k = 0; k < c.sensors.size(); ++k) {
                    const auto& recs = records[c.sensors[k]].records;
                    const long vi = c.index[k];
                    auto matches = [&](long r) {
                        const auto& values = recs[static_cast<std::size_t>(r)].values;
                        return vi >= 0 && vi < static_cast<long>(values.size()) &&
                               analogCode(values[static_cast<std::size_t>(vi)], c.range) == code;
                    };
                    const long i = newestAt(recs, t);
                    if (i >= 0 && recs[static_cast<std::size_t>(i)].at > latest) {
                        latest = recs[static_cast<std::size_t>(i)].at;
                        newestIndex = i;
                    }
                    const double l = heldLag(recs, t, matches);
                    if (l >= 0 && (lag < 0 || l < lag))
                        lag = l;
                }
                s.held.add(lag);
                if ((lag < 0 || lag > kHeldLagLimit) && s.firstBad.empty())
                    s.firstBad = clockText(t, true) + " code " + std::to_string(code) +
                                 (newestIndex >= 0 ? ", newest record " + clockText(latest, true) : std::string()) +
                                 (lag > 0 ? ", out of date for " + std::to_string(std::lround(lag * 1000)) + " ms"
                                          : std::string());
            }
        }
        std::fprintf(out, "\nAnalog output board (each channel's code against the record it came from, "
                          "worked out from the channel's range):\n");
        std::fprintf(out, "%-8s %-7s %5s %6s %8s %8s %8s %s\n", "channel", "sensor", "mass", "range", "samples",
                     "unset", "0 V", HeldTally::heads().c_str());
        if (channels.empty())
            fail("analog: no channel of the board is assigned");
        for (const auto& [ch, c] : channels) {
            Tally& s = tally[ch];
            std::string who;
            for (int n : c.sensors)
                who += (who.empty() ? "S" : ",S") + std::to_string(n);
            std::fprintf(out, "CH%-6d %-7s %5d %6d %8ld %8ld %8ld %s%s\n", ch, who.c_str(), c.mass, c.range, s.samples,
                         s.unwritten, s.zero, s.held.columns().c_str(),
                         s.held.bad() ? "  <- codes of no recent record" : "");
            if (!s.firstBad.empty())
                std::fprintf(out, "         first: %s\n", s.firstBad.c_str());
            const std::string name = "analog: channel " + std::to_string(ch) + " (" + who + ")";
            for (long vi : c.index)
                if (vi < 0)
                    fail(name + ": its mass is not measured by the recipe");
            bool anyRecords = false;
            for (int n : c.sensors)
                anyRecords = anyRecords || !records[n].records.empty();
            s.held.judge(name, "samples", anyRecords, fail);
        }
    }

    // --- Host data link: every record of sensors 1-8 (but each
    // measurement's first, which the link never sends) reaches the host
    // once, in order; a block sent again after a NAK or no answer counts once.
    if (opt.count("host-record")) {
        struct Line {
            std::string stamp;   // 17 digits
            std::vector<std::string> values;
        };
        struct Block {
            double at = 0;
            std::string answer;
            std::vector<Line> lines;
        };
        std::map<int, std::vector<Block>> blocks;
        std::ifstream f(opt["host-record"]);
        std::string line;
        Block* current = nullptr;
        long badBlocks = 0;
        while (std::getline(f, line)) {
            if (line.rfind("L ", 0) == 0) {
                if (!current)
                    continue;
                // "NN:YYYYMMDDhhmmssmmm:TP:A1:A2::CH01_v:CH02_v..."
                Line l;
                const auto c1 = line.find(':');
                if (c1 != std::string::npos)
                    l.stamp = line.substr(c1 + 1, 17);
                for (int ch = 1; ch <= 12; ++ch) {
                    char label[8];
                    std::snprintf(label, sizeof label, "CH%02d_", ch);
                    const auto at = line.find(label);
                    l.values.push_back(at == std::string::npos ? "" : line.substr(at + 5, 8));
                }
                current->lines.push_back(std::move(l));
                continue;
            }
            std::istringstream ls(line);
            std::string when, word, answer;
            int n = 0, count = 0;
            ls >> when >> word >> n >> count >> answer;
            if (word != "BLOCK")
                continue;
            if (line.find(" BAD ") != std::string::npos)
                ++badBlocks;
            Block b;
            b.at = unwrap(timeOfDay(when));
            b.answer = answer;
            blocks[n].push_back(b);
            current = &blocks[n].back();
        }
        std::fprintf(out, "\nHost data link (hostsim tcp): records of sensors 1-8 against the lines the host took\n");
        std::fprintf(out, "%-6s %8s %6s %6s %7s %8s %8s %8s %7s %8s %8s\n", "sensor", "blocks", "NAK", "none",
                     "resent", "lines", "records", "unsent", "twice", "no-rec", "order");
        if (badBlocks)
            fail("host: " + std::to_string(badBlocks) + " blocks the host found malformed");
        for (int n = 1; n <= std::min(sensors, 8); ++n) {
            const auto& bl = blocks[n];
            const auto& recs = records[n].records;
            long naks = 0, silent = 0, resent = 0, lines = 0, twice = 0, unknown = 0, disorder = 0;
            // Records by stamp and values.
            std::map<std::string, std::vector<std::size_t>> byKey;
            for (std::size_t i = 0; i < recs.size(); ++i) {
                const std::time_t s = static_cast<std::time_t>(recs[i].stamp);
                std::tm tm{};
                localtime_r(&s, &tm);
                char key[64];
                std::snprintf(key, sizeof key, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                              tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
                std::string k = key;
                for (std::size_t c = 0; c < on.size() && c < recs[i].values.size(); ++c)
                    if (on[c] <= 12)
                        k += "|" + hostValue(recs[i].values[c]);
                byKey[k].push_back(i);
            }
            std::vector<int> seen(recs.size(), 0);
            long lastIndex = -1;
            const std::vector<Line>* previous = nullptr;
            bool previousTaken = true;
            std::string firstProblem;
            for (const auto& b : bl) {
                naks += b.answer == "NAK";
                silent += b.answer == "none";
                const bool again = previous && !previousTaken && previous->size() == b.lines.size() &&
                                   !b.lines.empty() && (*previous)[0].stamp == b.lines[0].stamp;
                resent += again;
                previous = &b.lines;
                previousTaken = b.answer == "ACK";
                if (!previousTaken)
                    continue;
                for (const Line& l : b.lines) {
                    ++lines;
                    std::string k = l.stamp.substr(0, 14);
                    for (std::size_t c = 0; c < on.size(); ++c)
                        if (on[c] <= 12)
                            k += "|" + l.values[static_cast<std::size_t>(on[c] - 1)];
                    const auto it = byKey.find(k);
                    long index = -1;
                    if (it != byKey.end()) {
                        // Of the records of that second with those values, the
                        // one whose reply came closest to the line's milliseconds.
                        const double lineAt =
                            unwrap(std::atoi(l.stamp.substr(8, 2).c_str()) * 3600.0 +
                                   std::atoi(l.stamp.substr(10, 2).c_str()) * 60.0 +
                                   std::atoi(l.stamp.substr(12, 2).c_str()) + std::atoi(l.stamp.substr(14, 3).c_str()) / 1000.0);
                        double best = 1e300;
                        for (std::size_t i : it->second)
                            if (!seen[i] && std::fabs(recs[i].at - lineAt) < best) {
                                best = std::fabs(recs[i].at - lineAt);
                                index = static_cast<long>(i);
                            }
                        if (index < 0) {
                            ++twice;
                            if (firstProblem.empty())
                                firstProblem = "line " + l.stamp + " taken twice";
                            continue;
                        }
                    } else {
                        ++unknown;
                        if (firstProblem.empty())
                            firstProblem = "line " + l.stamp + " matches no record";
                        continue;
                    }
                    seen[static_cast<std::size_t>(index)] = 1;
                    if (index < lastIndex) {
                        ++disorder;
                        if (firstProblem.empty())
                            firstProblem = "line " + l.stamp + " out of order";
                    }
                    lastIndex = std::max(lastIndex, index);
                }
            }
            // Records never sent: a measurement's first record is not, and
            // the last lines of the measurement running when the program
            // stopped may have had no time to go.
            std::set<std::size_t> firsts(records[n].firsts.begin(), records[n].firsts.end());
            const std::size_t lastFirst = records[n].firsts.empty() ? 0 : records[n].firsts.back();
            long unsent = 0, tail = 0;
            for (std::size_t i = 0; i < recs.size(); ++i) {
                if (seen[i] || firsts.count(i))
                    continue;
                if (i >= lastFirst && static_cast<long>(i) > lastIndex && recs[i].at >= stop - kHostTailSeconds) {
                    ++tail;
                    continue;
                }
                ++unsent;
                if (firstProblem.empty())
                    firstProblem = "record " + clockText(recs[i].at, true) + " never sent";
            }
            std::fprintf(out, "S%02d    %8zu %6ld %6ld %7ld %8ld %8zu %8ld %7ld %8ld %8ld%s\n", n, bl.size(), naks,
                         silent, resent, lines, recs.size(), unsent, twice, unknown, disorder,
                         unsent || twice || unknown || disorder ? "  <- " : "");
            if (!firstProblem.empty())
                std::fprintf(out, "       first: %s\n", firstProblem.c_str());
            if (tail)
                std::fprintf(out, "       (%ld records of the measurement running at the stop were still to go)\n", tail);
            if (unsent)
                fail("host: sensor " + std::to_string(n) + ": " + std::to_string(unsent) + " records never reached the host");
            if (twice)
                fail("host: sensor " + std::to_string(n) + ": " + std::to_string(twice) + " records taken twice");
            if (unknown)
                fail("host: sensor " + std::to_string(n) + ": " + std::to_string(unknown) + " lines match no record");
            if (disorder)
                fail("host: sensor " + std::to_string(n) + ": " + std::to_string(disorder) + " lines out of order");
            if (lines == 0 && recs.size() > 2)
                fail("host: sensor " + std::to_string(n) + ": no line reached the host");
        }
    }

    // --- Alarm log. Its status lines are the communication errors, one
    // raised line for each communication-error box of the sensor (the box
    // and the line come from the same error). Its channel alarm lines are
    // those the limits of the alarm sensor's recipe imply, worked out here
    // from its records: with the PLC link in Trend an upper limit counts a
    // record whose value reaches it (the lower ones count only with the
    // valve closed, which it never is here); a level is raised once that
    // many records in a row reached it as the judgment count says, and
    // cleared once as many in a row stayed below (never with "keep
    // output"); a measurement ends with its levels cleared (one reason
    // line) and starts with none. No other sensor has a limit.
    {
        std::map<int, long> raised, boxes, other;
        struct Logged {
            std::vector<AlarmEvent> events;   // raised or cleared
        };
        std::map<int, std::map<std::pair<int, int>, Logged>> logged;   // sensor -> (row, level)
        std::map<int, std::vector<double>> reasonClears;               // sensor -> "... Clear (reason)" lines
        // Status alarms (communication error and the like) a sensor has raised
        // and not cleared yet: a sensor's close clears them with a "Clear
        // (reason)" line too, also when no level was raised (a unit left in
        // its communication error by the automatic hold until the end).
        std::map<int, std::set<std::string>> statusUp;
        std::map<int, long> statusClears;
        std::map<int, long> unparsed;
        std::error_code ec;
        std::vector<std::string> logs;
        for (auto it = fs::directory_iterator(opt["home"] + "/AlarmLog", ec); !ec && it != fs::directory_iterator();
             it.increment(ec))
            if (it->path().filename().string().rfind("A_", 0) == 0)
                logs.push_back(it->path().string());
        std::sort(logs.begin(), logs.end());
        static const char* const kLevelNames[2][4] = {{"Warning1", "Warning2", "Error1", "Error2"},
                                                      {"Error Lower", "Warning Lower", "Warning Upper", "Error Upper"}};
        for (const auto& path : logs) {
            std::ifstream f(path, std::ios::binary);
            std::string line;
            while (std::getline(f, line)) {
                while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
                    line.pop_back();
                if (line.size() < 12 || line[2] != ':' || line[5] != ':' || line[10] != 'S')
                    continue;
                const int n = std::atoi(line.c_str() + 11);
                const double at = unwrap(timeOfDay(line.substr(0, 8)));
                const auto chAt = line.find("  CH");
                if (chAt != std::string::npos || line.find("  RA") != std::string::npos) {
                    const bool on = !(line.size() > 3 && line.compare(line.size() - 3, 3, " OK") == 0);
                    const std::string status = on ? line : line.substr(0, line.size() - 3);
                    int level = -1;
                    for (const auto& names : kLevelNames)
                        for (int l = 0; l < 4; ++l)
                            if (status.size() >= std::strlen(names[l]) &&
                                status.compare(status.size() - std::strlen(names[l]), std::string::npos, names[l]) == 0)
                                level = l;
                    const int row = chAt != std::string::npos ? std::atoi(line.c_str() + chAt + 4)
                                                              : 20 + std::atoi(line.c_str() + line.find("  RA") + 4);
                    if (level < 0)
                        ++unparsed[n];
                    else
                        logged[n][{row, level}].events.push_back({at, on});
                } else if (line.find(" Clear (") != std::string::npos) {
                    if (!statusUp[n].empty()) {
                        statusUp[n].clear();
                        ++statusClears[n];
                    } else {
                        reasonClears[n].push_back(at);
                    }
                } else {
                    // The status text stands after the blank columns.
                    const auto textAt = line.find_first_not_of(' ', std::min(line.size(), std::size_t(30)));
                    const std::string text = textAt == std::string::npos ? std::string() : line.substr(textAt);
                    const bool ok = text.size() > 3 && text.compare(text.size() - 3, 3, " OK") == 0;
                    if (text.find("Alarm Clear") != std::string::npos)
                        statusUp[n].clear();
                    else if (ok)
                        statusUp[n].erase(text.substr(0, text.size() - 3));
                    else if (!text.empty())
                        statusUp[n].insert(text);
                    if (line.size() >= 19 && line.compare(line.size() - 19, 19, "Communication Error") == 0)
                        ++raised[n];
                    else if (line.find("Communication Error OK") == std::string::npos &&
                             line.find("Alarm Clear") == std::string::npos)
                        ++other[n];
                }
            }
        }
        std::ifstream b(opt["boxes"]);
        std::string line;
        while (std::getline(b, line)) {
            const auto at = line.find("Communication error Sensor");
            if (at != std::string::npos)
                ++boxes[std::atoi(line.c_str() + at + 26)];
        }

        const int alarmSensor = alarms.sensor;
        const auto& limits = alarms.limits;
        const auto& expected = alarms.events;
        const auto& expectedReasons = alarms.reasons;
        const int judgment = alarms.judgment;
        const auto& alarmRecs = records[alarmSensor].records;
        for (const std::string& e : alarms.errors)
            fail(e);

        std::fprintf(out, "\nAlarm log: limits of sensor %d's recipe", alarmSensor);
        for (const AlarmLimit& lim : limits)
            std::fprintf(out, " CH%02d level %d at %.3g", lim.row, lim.level, static_cast<double>(lim.value));
        std::fprintf(out, " over %d replies; each raised or cleared level against the record that caused it "
                          "(log line within -1..+3 s of its reply)\n", judgment);
        std::fprintf(out, "%-6s %-10s %8s %8s %8s %8s %8s %8s %8s\n", "sensor", "limit", "raised", "cleared", "logged",
                     "matched", "missing", "extra", "edge");
        if (alarmSensor > 0 && limits.empty())
            fail("alarm log: sensor " + std::to_string(alarmSensor) + "'s recipe has no limit");
        for (int n = 1; n <= sensors; ++n) {
            auto& byLimit = logged[n];
            std::set<std::pair<int, int>> keys;
            for (const auto& [k, l] : byLimit)
                keys.insert(k);
            if (n == alarmSensor)
                for (const auto& [k, e] : expected)
                    keys.insert(k);
            for (const auto& key : keys) {
                static const std::vector<AlarmEvent> none;
                const auto& want = n == alarmSensor && expected.count(key) ? expected.at(key) : none;
                const auto& got = byLimit[key].events;
                long ups = 0, downs = 0, matched = 0, missing = 0, extra = 0, edge = 0;
                std::string firstBad;
                std::size_t g = 0;
                for (const AlarmEvent& e : want) {
                    (e.on ? ups : downs) += 1;
                    // Lines of no event before this one are extra.
                    while (g < got.size() && got[g].at < e.at - 1.5) {
                        ++extra;
                        if (firstBad.empty())
                            firstBad = "line at " + clockText(got[g].at) + (got[g].on ? " raised" : " cleared") +
                                       " by no record";
                        ++g;
                    }
                    if (g < got.size() && got[g].on == e.on && got[g].at <= e.at + 3) {
                        ++matched;
                        ++g;
                    } else if (e.at >= stop - 5) {
                        ++edge;   // the program stopped before it logged the line
                    } else {
                        ++missing;
                        if (firstBad.empty())
                            firstBad = std::string(e.on ? "raise" : "clear") + " of the record at " +
                                       clockText(e.at, true) + " not logged";
                    }
                }
                // A record judged at the stop may not have reached its file.
                const double lastRecord =
                    n == alarmSensor && !alarmRecs.empty() ? alarmRecs.back().at : -1e300;
                for (; g < got.size(); ++g) {
                    if (got[g].at >= lastRecord - 1 && got[g].at >= stop - 5) {
                        ++edge;
                        continue;
                    }
                    ++extra;
                    if (firstBad.empty())
                        firstBad = "line at " + clockText(got[g].at) + (got[g].on ? " raised" : " cleared") +
                                   " by no record";
                }
                char name[32];
                std::snprintf(name, sizeof name, "CH%02d/%d", key.first, key.second);
                std::fprintf(out, "S%02d    %-10s %8ld %8ld %8zu %8ld %8ld %8ld %8ld%s\n", n, name, ups, downs,
                             got.size(), matched, missing, extra, edge, missing || extra ? "  <- " : "");
                if (!firstBad.empty())
                    std::fprintf(out, "       first: %s\n", firstBad.c_str());
                if (missing)
                    fail("alarm log: sensor " + std::to_string(n) + " " + name + ": " + std::to_string(missing) +
                         " raised or cleared levels not logged");
                if (extra)
                    fail("alarm log: sensor " + std::to_string(n) + " " + name + ": " + std::to_string(extra) +
                         " lines no record implies");
                if (n == alarmSensor && ups == 0)
                    fail("alarm log: sensor " + std::to_string(n) + " " + name + ": the records never raised it");
            }
            // "Clear (reason)" lines: one for each measurement that ended
            // with a level raised (the stop's own may come after the last
            // record).
            const auto& reasons = reasonClears[n];
            const std::size_t want = n == alarmSensor ? expectedReasons.size() : 0;
            if (!reasons.empty() || want)
                std::fprintf(out, "S%02d    %-10s %8zu reason lines, %zu measurements ended with a level raised%s\n", n,
                             "clear", reasons.size(), want, reasons.size() > want ? "  <- " : "");
            if (statusClears[n])
                std::fprintf(out, "S%02d    %-10s %8ld reason lines that cleared a status alarm still raised\n", n,
                             "clear", statusClears[n]);
            if (reasons.size() > want)
                fail("alarm log: sensor " + std::to_string(n) + ": " + std::to_string(reasons.size() - want) +
                     " clear lines with no level raised");
            if (unparsed[n])
                fail("alarm log: sensor " + std::to_string(n) + ": " + std::to_string(unparsed[n]) +
                     " alarm lines of no known level");
        }

        std::fprintf(out, "%-6s %12s %12s %12s\n", "sensor", "comm-errors", "boxes", "other");
        for (int n = 1; n <= sensors; ++n) {
            std::fprintf(out, "S%02d    %12ld %12ld %12ld%s\n", n, raised[n], boxes[n], other[n],
                         raised[n] != boxes[n] || other[n] ? "  <- " : "");
            if (raised[n] != boxes[n])
                fail("alarm log: sensor " + std::to_string(n) + ": " + std::to_string(raised[n]) +
                     " communication errors logged, " + std::to_string(boxes[n]) + " shown");
            if (other[n])
                fail("alarm log: sensor " + std::to_string(n) + ": " + std::to_string(other[n]) +
                     " status lines no injected fault explains");
        }
    }

    // --- Serial host line: each "DA" answer holds the newest record of its
    // sensor when it was answered, or one out of date for a moment.
    if (opt.count("serial-record")) {
        struct Tally {
            long polls = 0, none = 0, timeouts = 0, badSums = 0;
            HeldTally held;
            std::string firstBad;
        };
        std::map<int, Tally> tally;
        bool lineOpen = false;
        std::ifstream f(opt["serial-record"]);
        std::string line;
        while (std::getline(f, line)) {
            std::istringstream ls(line);
            std::string sent, got, verdict, reply;
            ls >> sent >> got >> verdict >> reply;
            if (verdict != "OK" && verdict != "BADSUM" && verdict != "TIMEOUT")
                continue;
            const double t = unwrap(timeOfDay(got));
            if (t < start || t > stop)
                continue;
            int n = 0;
            if (verdict == "TIMEOUT") {
                // Polls before the program opened its port go unanswered.
                if (lineOpen)
                    ++tally[std::atoi(reply.c_str() + 2)].timeouts;
                continue;
            }
            lineOpen = true;
            if (reply.size() < 5 || reply.compare(0, 2, "da") != 0)
                continue;
            n = std::atoi(reply.c_str() + 2);
            Tally& s = tally[n];
            ++s.polls;
            if (verdict == "BADSUM") {
                ++s.badSums;
                continue;
            }
            const std::string text = reply.substr(0, reply.size() - 2);
            std::vector<std::string> fields;
            std::stringstream ss(text);
            for (std::string item; std::getline(ss, item, ',');)
                fields.push_back(item);
            if (fields.size() < 4) {
                ++s.none;   // NON, ERR: no data of the sensor
                continue;
            }
            const auto& recs = records[n].records;
            auto matches = [&](long k) {
                const Record& r = recs[static_cast<std::size_t>(k)];
                for (std::size_t c = 0; c < on.size() && c < r.values.size(); ++c) {
                    const std::size_t field = 2 + 3 * static_cast<std::size_t>(on[c] - 1);
                    if (field >= fields.size() || fields[field] != hostValue(r.values[c]))
                        return false;
                }
                return true;
            };
            // The table the answers come from is filled by the window thread
            // when it handles a reply, as are the PLC words.
            const double lag = heldLag(recs, t, matches);
            s.held.add(lag);
            if ((lag < 0 || lag > kHeldLagLimit) && s.firstBad.empty())
                s.firstBad = clockText(t, true) + " " + reply;
        }
        std::fprintf(out, "\nSerial host line (hostsim serial, DAnn):\n");
        std::fprintf(out, "%-6s %8s %8s %s %8s %8s\n", "sensor", "answers", "no-data", HeldTally::heads().c_str(),
                     "timeout", "bad-sum");
        for (int n = 1; n <= sensors; ++n) {
            Tally& s = tally[n];
            std::fprintf(out, "S%02d    %8ld %8ld %s %8ld %8ld%s\n", n, s.polls, s.none, s.held.columns().c_str(),
                         s.timeouts, s.badSums, s.held.bad() || s.badSums || s.timeouts ? "  <- " : "");
            if (!s.firstBad.empty())
                std::fprintf(out, "       first: %s\n", s.firstBad.c_str());
            if (s.badSums)
                fail("serial: sensor " + std::to_string(n) + ": " + std::to_string(s.badSums) + " answers with bad sums");
            if (s.timeouts)
                fail("serial: sensor " + std::to_string(n) + ": " + std::to_string(s.timeouts) + " polls unanswered");
            s.held.judge("serial: sensor " + std::to_string(n), "answers", !records[n].records.empty(), fail);
        }
    }
}

}  // namespace soak
