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
// Words of one image sample: 20 pressures, 2 ratios, the status word.
constexpr int kSampleWords = kChannels + 3;
// The bridge copies the image to the board every 100 ms plus the time of its
// writes; a sample may find the board up to this far behind the image. The
// image is kept this long to tell a late board from a wrong one.
constexpr double kBoardCycleSeconds = 0.6, kBoardHistorySeconds = 5;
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
// the measurement began, so the start lies where every stamp allows it.
struct SensorRecords {
    std::vector<Record> records;
    std::vector<std::size_t> firsts;   // index of each measurement's first record
};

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
        double begin = -1e300;
        for (int k = 0; k < doc.RecordCount; ++k)
            if (const CMVXData* r = doc.Records.at(k))
                begin = std::max(begin, static_cast<double>(r->TimeStamp) - r->ElapsedSeconds);
        for (int k = 0; k < doc.RecordCount; ++k) {
            const CMVXData* r = doc.Records.at(k);
            if (!r)
                continue;
            Record rec;
            rec.stamp = r->TimeStamp;
            rec.measurement = begin;
            double at = dayTime(begin + r->ElapsedSeconds);
            if (at < start - 60)
                at += 86400;
            rec.at = at;
            for (int i = 0; i < doc.TrendValueCount + doc.ExtraValueCount; ++i)
                rec.values.push_back(r->Value(i));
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

// The lag of the newest record before `t` that `matches` (searching back
// through 200 records), -1 when none does.
template <class Match>
double heldLag(const std::vector<Record>& recs, double t, Match matches) {
    const long i = newestAt(recs, t);
    for (long k = i; k >= 0 && k >= i - 200; --k)
        if (matches(k))
            return k == i ? 0.0 : std::max(0.0, t - recs[static_cast<std::size_t>(k + 1)].at);
    return -1;
}

// Whether a sample was read while the program wrote a record's words: each
// word is that of a record or of the one before it, and that one had not
// been out of date for longer than the limit. The image gives no way to read
// a sensor's words at once, so a PLC (or this checker) reading between two
// of the program's word writes sees such a mix; the next read settles it.
template <class Words>
bool caughtMidWrite(const std::vector<Record>& recs, double t, const std::vector<int>& got, Words wordsOf) {
    const long i = newestAt(recs, t);
    for (long k = i; k >= 1 && k >= i - 200; --k) {
        if (k < i && t - recs[static_cast<std::size_t>(k + 1)].at > kHeldLagLimit)
            return false;
        const std::vector<int> now = wordsOf(k), before = wordsOf(k - 1);
        bool mixed = now.size() == got.size() && before.size() == got.size();
        for (std::size_t w = 0; mixed && w < got.size(); ++w)
            mixed = got[w] == now[w] || got[w] == before[w];
        if (mixed)
            return true;
    }
    return false;
}

struct HeldTally {
    long newest = 0, behind = 0, older = 0, unknown = 0;
    double maxBehind = 0;   // seconds, of the samples within the limit
    void add(double lag) {
        if (lag < 0) {
            ++unknown;
        } else if (lag == 0) {
            ++newest;
        } else if (lag <= kHeldLagLimit) {
            ++behind;
            maxBehind = std::max(maxBehind, lag);
        } else {
            ++older;
        }
    }
    long matched() const { return newest + behind; }
    long bad() const { return older + unknown; }
    void merge(const HeldTally& o) {
        newest += o.newest;
        behind += o.behind;
        older += o.older;
        unknown += o.unknown;
        maxBehind = std::max(maxBehind, o.maxBehind);
    }
    // "newest behind max-ms older no-rec" columns.
    std::string columns() const {
        char b[96];
        std::snprintf(b, sizeof b, "%8ld %8ld %8ld %8ld %8ld", newest, behind, std::lround(maxBehind * 1000), older,
                      unknown);
        return b;
    }
    static std::string heads() {
        char b[96];
        std::snprintf(b, sizeof b, "%8s %8s %8s %8s %8s", "newest", "behind", "max-ms", "older", "no-rec");
        return b;
    }
    // The failures, `what` naming the samples ("samples", "answers").
    void judge(const std::string& name, const std::string& what, bool anyRecords,
               const std::function<void(const std::string&)>& fail) const {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%.1f s", kHeldLagLimit);
        if (bad())
            fail(name + ": " + std::to_string(bad()) + " " + what + " hold no record of the last " + limit);
        // A writer a reply behind never shows the newest record.
        if (matched() >= 10 && newest * 10 < matched())
            fail(name + ": only " + std::to_string(newest) + " of " + std::to_string(matched()) + " " + what +
                 " hold the newest record");
        if (matched() == 0 && anyRecords)
            fail(name + ": no " + what.substr(0, what.size() - 1) + " holds a record");
    }
};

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

struct PlcAddresses {
    int base = 0, ratio = 0, status = 0;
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

struct Bridged {
    int sensor = 0, base = 0, mass = 0;
};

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
    // The bridged sensors: their word blocks on the board, and the image
    // words each copies, kept every 20 ms for the last 5 s.
    std::vector<Bridged> bridged;
    const std::string board = opt.count("board") ? opt["board"] : "";
    if (!board.empty()) {
        const int count = opt.count("bridged") ? std::atoi(opt["bridged"].c_str()) : 8;
        const plat::IniDocument param = plat::IniDocument::load(opt["plcif"].substr(0, opt["plcif"].rfind('/') + 1) +
                                                                "CCLINK_PARAM.INI");
        for (int n = 1; n <= count; ++n) {
            const int mass = param.getInt("AddressSensor" + std::to_string(n), "MassAddress", -1);
            if (mass >= 0 && addresses.count(n))
                bridged.push_back({n, addresses.at(n).base, mass});
        }
    }
    // The analog output board's folder: its "ao" file holds the code of each
    // board channel, replaced whole at each write.
    const std::string analog = opt.count("analog") ? opt["analog"] : "";
    // Expected blocks with the time each was seen, oldest first.
    std::map<int, std::vector<std::pair<double, std::string>>> recent;
    auto keepImage = [&] {
        const double now = nowDayTime();
        for (const Bridged& b : bridged) {
            std::vector<int> w(42);
            for (int k = 0; k < 42; ++k)
                w[static_cast<std::size_t>(k)] = image->get('D', b.base + k);
            auto& r = recent[b.sensor];
            r.emplace_back(now, boardBlock(w));
            while (!r.empty() && (now - r.front().first > kBoardHistorySeconds || now < r.front().first))
                r.erase(r.begin());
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
            // The board of each bridged sensor against the image words of the
            // last 600 ms: the bridge copies them every 100 ms. A block the
            // image last held earlier is late (by how long); one it never
            // held in the last 5 s differs.
            for (const Bridged& b : bridged) {
                // Read until two readings in a row agree: the bridge may be
                // writing the file.
                auto readBoard = [&] {
                    std::ifstream f(board + "/24_" + std::to_string(b.mass) + ".bin", std::ios::binary);
                    std::stringstream text;
                    text << f.rdbuf();
                    return text.str();
                };
                std::string got = readBoard();
                for (int tries = 0; tries < 20; ++tries) {
                    std::string again = readBoard();
                    if (again == got)
                        break;
                    got.swap(again);
                }
                keepImage();
                const auto& r = recent[b.sensor];
                const double now = nowDayTime();
                double lastHeld = -1;
                for (const auto& [when, block] : r)
                    if (block == got)
                        lastHeld = when;
                bool mixed = false;
                if (lastHeld < 0) {
                    const std::string* previous = nullptr;
                    for (const auto& entry : r) {
                        if (previous && *previous != entry.second && BlockMixOfTwo(got, *previous, entry.second))
                            mixed = true;
                        previous = &entry.second;
                    }
                }
                out << clockText(now, true) << " B " << b.sensor << ' ';
                if (got.size() != 800)
                    out << "missing";
                else if (mixed)
                    out << "mid-write";
                else if (lastHeld < 0)
                    out << "differs";
                else if (now - lastHeld <= kBoardCycleSeconds)
                    out << "same";
                else
                    out << "late " << static_cast<int>((now - lastHeld) * 1000);
                out << '\n';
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
    const std::vector<ChannelOn> recipeChannels = channelsOn(opt["ini"], recipe);
    std::vector<int> on;
    for (const ChannelOn& c : recipeChannels)
        on.push_back(c.channel);
    auto records = readRecords(opt["home"], sensors, start);
    auto fail = [&](const std::string& what) { failures.push_back(what); };

    std::fprintf(out, "\nPlant links (recipe %d, channels on:", recipe);
    for (int ch : on)
        std::fprintf(out, " %d", ch);
    std::fprintf(out, ")\n");
    if (on.empty())
        fail("plant: the recipe has no channel on");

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
        struct Tally {
            long samples = 0, unsettled = 0, cleared = 0, statusSet = 0, midWrite = 0;
            HeldTally held;
            std::string firstBad;
        };
        std::map<int, Tally> tally;
        std::ifstream f(opt["plc-samples"]);
        std::string line;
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
            Tally& s = tally[n];
            ++s.samples;
            if (kind == "p") {
                ++s.unsettled;
                continue;
            }
            if (w[kChannels + 2] != 0)
                ++s.statusSet;
            bool zero = true;
            for (int i = 0; i < kChannels; ++i)
                zero = zero && w[i] == 0;
            if (zero) {
                ++s.cleared;
                continue;
            }
            // The record whose values the words hold.
            const auto& recs = records[n].records;
            auto wordsOf = [&](long k) {
                const Record& r = recs[static_cast<std::size_t>(k)];
                std::vector<int> expect(kChannels, 0);
                for (std::size_t i = 0; i < on.size() && i < r.values.size(); ++i)
                    expect[static_cast<std::size_t>(on[i] - 1)] = pressureWord(r.values[i]);
                return expect;
            };
            auto matches = [&](long k) {
                const std::vector<int> expect = wordsOf(k);
                return std::equal(expect.begin(), expect.end(), w.begin());
            };
            const double lag = heldLag(recs, t, matches);
            if ((lag < 0 || lag > kHeldLagLimit) &&
                caughtMidWrite(recs, t, std::vector<int>(w.begin(), w.begin() + kChannels), wordsOf)) {
                ++s.midWrite;
                continue;
            }
            s.held.add(lag);
            if ((lag < 0 || lag > kHeldLagLimit) && s.firstBad.empty()) {
                std::ostringstream b;
                b << clockText(t, true) << " words";
                for (std::size_t c = 0; c < on.size(); ++c)
                    b << ' ' << w[static_cast<std::size_t>(on[c] - 1)];
                const long i = newestAt(recs, t);
                if (i >= 0)
                    b << ", newest record " << clockText(recs[static_cast<std::size_t>(i)].at, true);
                if (lag > 0)
                    b << ", out of date for " << std::lround(lag * 1000) << " ms";
                s.firstBad = b.str();
            }
        }
        std::fprintf(out, "\nPLC words, sampled every second from the image (the record the value words hold; behind: "
                          "one out of date for at most %.1f s, max-ms: the longest of those; mid-write: read while "
                          "the program wrote a record, each word that record's or the one before's):\n",
                     kHeldLagLimit);
        std::fprintf(out, "%-6s %8s %8s %s %9s %8s\n", "sensor", "samples", "cleared", HeldTally::heads().c_str(),
                     "mid-write", "status");
        Tally total;
        for (int n = 1; n <= sensors; ++n) {
            Tally& s = tally[n];
            std::fprintf(out, "S%02d    %8ld %8ld %s %9ld %8ld%s\n", n, s.samples, s.cleared, s.held.columns().c_str(),
                         s.midWrite, s.statusSet, s.held.bad() ? "  <- words of no recent record" : "");
            if (!s.firstBad.empty())
                std::fprintf(out, "       first: %s\n", s.firstBad.c_str());
            // The words follow each reply; a busy window thread leaves them
            // behind for a moment (the records are timed by their replies).
            s.held.judge("PLC words of sensor " + std::to_string(n), "samples", !records[n].records.empty(), fail);
            total.samples += s.samples;
            total.cleared += s.cleared;
            total.held.merge(s.held);
            total.midWrite += s.midWrite;
            total.statusSet += s.statusSet;
        }
        std::fprintf(out, "%-6s %8ld %8ld %s %9ld %8ld\n", "total", total.samples, total.cleared,
                     total.held.columns().c_str(), total.midWrite, total.statusSet);
    }

    // --- CC-Link IE board: each sample of a bridged sensor's word block
    // equals what the image held within the bridge's last cycles.
    if (opt.count("plc-samples")) {
        std::map<int, std::array<long, 5>> board;   // same, late, differs, missing, mid-write
        std::map<int, int> latest;                  // the longest lateness, ms
        std::ifstream f(opt["plc-samples"]);
        std::string line;
        while (std::getline(f, line)) {
            std::istringstream ls(line);
            std::string when, kind, verdict;
            int n = 0, ms = 0;
            ls >> when >> kind >> n >> verdict >> ms;
            if (kind != "B")
                continue;
            const double t = unwrap(timeOfDay(when));
            if (t < start || t > stop)
                continue;
            auto& c = board[n];
            ++c[verdict == "same"        ? 0
                : verdict == "late"      ? 1
                : verdict == "differs"   ? 2
                : verdict == "mid-write" ? 4
                                         : 3];
            if (verdict == "late")
                latest[n] = std::max(latest[n], ms);
        }
        std::fprintf(out, "\nCC-Link IE board (word block of each bridged sensor against the image, within 600 ms; late: "
                          "what the image held earlier, differs: what it never held in the last 5 s, mid-write: "
                          "each word that of one of two image states in a row):\n");
        std::fprintf(out, "%-6s %8s %8s %8s %8s %9s\n", "sensor", "same", "late", "differs", "missing", "mid-write");
        if (board.empty())
            fail("board: no sample of the bridge's board");
        for (const auto& [n, c] : board) {
            std::fprintf(out, "S%02d    %8ld %8ld %8ld %8ld %9ld%s", n, c[0], c[1], c[2], c[3], c[4],
                         c[1] || c[2] ? "  <- " : "");
            if (c[1])
                std::fprintf(out, "latest by %d ms", latest[n]);
            std::fprintf(out, "\n");
            if (c[1])
                fail("board: sensor " + std::to_string(n) + ": " + std::to_string(c[1]) +
                     " samples behind the image by more than 600 ms (up to " + std::to_string(latest[n]) + " ms)");
            if (c[2])
                fail("board: sensor " + std::to_string(n) + ": " + std::to_string(c[2]) +
                     " samples differ from the image words");
            if (c[0] == 0)
                fail("board: sensor " + std::to_string(n) + ": no sample of its word block");
        }
    }

    // --- Analog output board (the first option's): each sample of a board
    // channel is the code of the value of its sensor's mass in the newest
    // record made by the sample, or of one out of date for a moment (the
    // outputs are written with the PLC words, by the window thread, when it
    // handles the reply); 0 V when the sensor is not measuring.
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
            for (const auto& [ch, c] : channels) {
                Tally& s = tally[ch];
                const long code = codes[static_cast<std::size_t>(ch - 1)];
                ++s.samples;
                if (code < 0) {
                    ++s.unwritten;
                    continue;
                }
                if (code == analogCode(0.0f, c.range)) {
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
                    reasonClears[n].push_back(at);
                } else if (line.size() >= 19 && line.compare(line.size() - 19, 19, "Communication Error") == 0) {
                    ++raised[n];
                } else if (line.find("Communication Error OK") == std::string::npos &&
                           line.find("Alarm Clear") == std::string::npos) {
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

        // The limits of the alarm sensor's recipe, from the recipe file.
        const int alarmSensor = opt.count("alarm-sensor") ? std::atoi(opt["alarm-sensor"].c_str()) : 0;
        struct Limit {
            int row = 0, level = 0;
            long index = -1;   // value index of the row in a record
            float value = 0;
        };
        std::vector<Limit> limits;
        int judgment = 1, keep = 0;
        if (alarmSensor > 0) {
            const int slot = opt.count("alarm-recipe") ? std::atoi(opt["alarm-recipe"].c_str()) : 0;
            auto r = std::make_unique<recipes::RecipeRecord>();
            std::ifstream rf(opt["rcp"], std::ios::binary);
            rf.seekg(static_cast<std::streamoff>(slot) * static_cast<std::streamoff>(recipes::kRecipeRecordSize));
            rf.read(reinterpret_cast<char*>(r->bytes()), static_cast<std::streamsize>(recipes::kRecipeRecordSize));
            if (!rf) {
                fail("alarm log: recipe " + std::to_string(slot) + " not read from " + opt["rcp"]);
            } else {
                const int quantity = std::clamp(static_cast<int>(r->trendYAxisUnit), 0, recipes::kQuantities - 1);
                judgment = std::max(1, static_cast<int>(r->judgmentCount));
                keep = r->keepOutput;
                long index = 0;
                for (int row = 1; row <= 20; ++row) {
                    if (!r->channelOn[row - 1])
                        continue;
                    for (int level = 0; level < recipes::kLevels; ++level)
                        if (r->singleAlarmSet.enable[row][level]) {
                            if (level <= 1)
                                fail("alarm log: a lower limit of recipe " + std::to_string(slot) +
                                     " is not judged with the valves open");
                            else
                                limits.push_back({row, level, index, r->singleAlarmSet.threshold[row][quantity][level]});
                        }
                    ++index;
                }
                if (!r->pressureWarningActive)
                    limits.clear();
            }
        }

        // The events the limits imply, per limit, from each measurement's records.
        std::map<std::pair<int, int>, std::vector<AlarmEvent>> expected;
        std::vector<double> expectedReasons;   // a measurement ending with a level raised
        const auto& alarmRecs = records[alarmSensor].records;
        const auto& firsts = records[alarmSensor].firsts;
        for (const Limit& lim : limits) {
            auto& ev = expected[{lim.row, lim.level}];
            bool on = false;
            int exceed = 0, below = 0;
            for (std::size_t i = 0; i < alarmRecs.size(); ++i) {
                if (std::find(firsts.begin(), firsts.end(), i) != firsts.end()) {
                    if (on && i > 0)
                        expectedReasons.push_back(alarmRecs[i - 1].at);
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
                if (on && below >= judgment && !keep) {
                    on = false;
                    ev.push_back({alarmRecs[i].at, false});
                } else if (!on && exceed >= judgment) {
                    on = true;
                    ev.push_back({alarmRecs[i].at, true});
                }
            }
            if (on && !alarmRecs.empty())
                expectedReasons.push_back(alarmRecs.back().at);
        }

        std::fprintf(out, "\nAlarm log: limits of sensor %d's recipe", alarmSensor);
        for (const Limit& lim : limits)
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
