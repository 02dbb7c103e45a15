#include "tools/soakcheck/soak_report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "document/mvx_data.h"
#include "document/varnix_doc.h"
#include "platform/core/archive.h"
#include "sensorlink/transport/frame_checks.h"
#include "sensorlink/transport/udp_network.h"
#include "tools/soakcheck/plant_report.h"

namespace fs = std::filesystem;

namespace soak {

namespace {

struct FileRead {
    bool opened = false;   // the reader took the file
    bool whole = false;    // ... and every byte of it: records up to the last, then the trailer
    int records = 0;
    int valuesPerRecord = 0;
    std::vector<double> times;   // each record's time stamp, local seconds of the day
    std::string error;
};

// A data file through the document's own reader.
FileRead readDataFile(const std::string& path) {
    FileRead out;
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    struct stat st{};
    if (!fp || fstat(fileno(fp), &st) != 0) {
        out.error = std::strerror(errno);
        if (fp)
            std::fclose(fp);
        return out;
    }
    CVarnixMVXDoc doc;
    plat::ArchiveReader ar = plat::ArchiveReader::streaming(fp, static_cast<std::uint64_t>(st.st_size));
    out.opened = doc.Serialize(ar) && !doc.NotDataFileFlag;
    out.whole = out.opened && ar.ok() && ar.remaining() == 0;
    std::fclose(fp);
    out.records = doc.RecordCount;
    for (int k = 0; k < doc.RecordCount; ++k)
        if (const CMVXData* r = doc.Records.at(k)) {
            const std::time_t t = static_cast<std::time_t>(r->TimeStamp);
            std::tm tm{};
            localtime_r(&t, &tm);
            out.times.push_back(tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec);
        }
    out.valuesPerRecord = doc.TrendValueCount + doc.ExtraValueCount;
    if (!out.opened)
        out.error = doc.LastReadError().empty() ? "not a data file" : doc.LastReadError();
    else if (!out.whole)
        out.error = "bytes left after the last record read";
    return out;
}

// What a sensor's record table holds resident with `records` records of
// `recordBytes` each (document/mvx_data.cpp): records are carved one after
// the other out of blocks of 64 KB doubling up to 4 MB. A block under 1 MB
// comes from malloc and is resident where records were written; a larger one
// is mapped and made present a 64 KB step ahead of the records carved from
// it. The slot pointers live in a vector written up to the record count.
double tableResident(long records, std::size_t recordBytes) {
    if (records <= 0 || recordBytes == 0)
        return 0;
    constexpr double kPage = 4096, kStep = 64.0 * 1024, kMapped = 1024.0 * 1024;
    const auto pages = [&](double bytes) { return std::ceil(bytes / kPage) * kPage; };
    double held = 0, block = 64.0 * 1024;
    long left = records;
    while (left > 0) {
        const long fit = std::max(1L, static_cast<long>(block / static_cast<double>(recordBytes)));
        const long here = std::min(left, fit);
        const double used = static_cast<double>(here) * static_cast<double>(recordBytes);
        held += block >= kMapped ? std::min(block, pages(used + kStep)) : pages(used);
        left -= here;
        block = std::min(block * 2, 4.0 * kMapped);
    }
    return held + pages(static_cast<double>(records) * sizeof(void*));
}

// Bytes of one record of a table with `values` values each, as the table
// carves them: the record with its values right behind, aligned.
std::size_t tableRecordBytes(int values) {
    const std::size_t raw = sizeof(CMVXData) + sizeof(float) * static_cast<std::size_t>(std::max(1, values));
    return (raw + alignof(CMVXData) - 1) & ~(alignof(CMVXData) - 1);
}

// Sensor number of a run or CSV file name "S<n>_..."; 0 when it is none.
int sensorOfName(const std::string& name) {
    if (name.size() < 3 || name[0] != 'S')
        return 0;
    char* end = nullptr;
    const long n = std::strtol(name.c_str() + 1, &end, 10);
    return end && *end == '_' && n >= 1 && n <= 32 ? static_cast<int>(n) : 0;
}

std::vector<std::string> filesWith(const std::string& dir, const std::string& ext) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return out;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file())
            continue;
        std::string e = it->path().extension().string();
        std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
        if (e == ext)
            out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Complete rows of a CSV export after its column heading ("Count ...").
int csvRows(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string text = ss.str();
    const auto heading = text.find("\"Count ");
    if (heading == std::string::npos)
        return 0;
    std::size_t pos = text.find("\r\n", heading);
    int rows = 0;
    while (pos != std::string::npos && pos + 2 < text.size()) {
        pos = text.find("\r\n", pos + 2);
        if (pos != std::string::npos)
            ++rows;
    }
    return rows;
}

struct Outcome {
    double at = 0;
    bool good = false;   // a whole reply with a right sum went out (split or not)
    std::string what;    // "", "Split", "BadSum", "lost", "silent", "dropped", ...
};

// One attempt of a data exchange of the program's link as its communication
// log shows it: the request's time, the time the link logged what it read
// (-1: no reply line, the program closed meanwhile) and whether that was a
// whole data reply with a right sum (the link took it) or nothing whole came
// in time.
struct Exchange {
    double sentAt = 0;
    double replyAt = -1;
    bool taken = false;
    bool timedOut = false;
};

// A run file's records as the sensor's table held them: its record size and
// its records' time stamps (a new run file starts a new table).
struct RunFile {
    std::size_t recordBytes = 0;
    std::vector<double> times;
};

struct Sensor {
    long good = 0, split = 0, badSum = 0, lost = 0, silent = 0, other = 0;
    double firstGood = -1;
    std::vector<Outcome> dd;   // every data request, in order
    std::vector<Outcome> all;  // every command, in order
    int records = 0, files = 0, unreadable = 0, csvRowsTotal = 0, csvFiles = 0;
    std::vector<double> recordTimes;
    std::vector<RunFile> runFiles;
    std::vector<Exchange> link;
    std::vector<std::string> fileProblems;
};

// Samples (10 s apart) whose median stands for each sample's rest of memory:
// at least this many, and a sixth of the run's samples in a long run.
constexpr int kRestMedianSamples = 7;
constexpr int kRestMedianShare = 6;

// The median of each value and its neighbours, `width` values centred on it
// (fewer at either end).
std::vector<double> runningMedian(const std::vector<double>& values, int width) {
    std::vector<double> out(values.size());
    const int half = width / 2;
    const int n = static_cast<int>(values.size());
    std::vector<double> window;
    for (int i = 0; i < n; ++i) {
        const int from = std::max(0, i - half), to = std::min(n - 1, i + half);
        window.assign(values.begin() + from, values.begin() + to + 1);
        const auto mid = window.begin() + static_cast<long>(window.size() / 2);
        std::nth_element(window.begin(), mid, window.end());
        double m = *mid;
        if (window.size() % 2 == 0)
            m = (m + *std::max_element(window.begin(), mid)) / 2;
        out[static_cast<std::size_t>(i)] = m;
    }
    return out;
}

// Samples (10 s apart) the second half needs before its trend is judged.
constexpr int kTrendSamples = 12;

// The unit's data requests paired, in order, with the link's attempts that
// sent them. The unit's lines from before the oldest communication log left
// or after the link's last attempt are not paired; the first pair is the one
// whose next pairs lie closest in time (old logs deleted may have cut the
// link's log anywhere). A line more than `apart` seconds from the attempt
// it would pair with has none (a good one counts in `unpaired`); an attempt
// that far ahead of the unit's next line never reached the unit.
std::vector<std::pair<const Outcome*, const Exchange*>> pairRequests(const std::vector<Outcome>& unit,
                                                                      const std::vector<Exchange>& link,
                                                                      double apart, long& unpaired) {
    std::vector<std::pair<const Outcome*, const Exchange*>> pairs;
    if (link.empty())
        return pairs;
    std::size_t i = 0;
    while (i < unit.size() && unit[i].at < link.front().sentAt - apart)
        ++i;
    double best = 1e300;
    std::size_t first = i;
    for (std::size_t k = i; k < unit.size() && unit[k].at <= link.front().sentAt + apart; ++k) {
        double cost = 0;
        for (std::size_t m = 0; m < 50 && k + m < unit.size() && m < link.size(); ++m)
            cost += std::fabs(unit[k + m].at - link[m].sentAt);
        if (cost < best) {
            best = cost;
            first = k;
        }
    }
    i = first;
    for (std::size_t j = 0; i < unit.size() && unit[i].at <= link.back().sentAt + apart;) {
        if (j < link.size() && link[j].sentAt < unit[i].at - apart) {
            ++j;
        } else if (j == link.size() || link[j].sentAt > unit[i].at + apart) {
            unpaired += unit[i++].good;
        } else {
            pairs.emplace_back(&unit[i++], &link[j++]);
        }
    }
    return pairs;
}

struct Sample {
    double at = 0;
    long rssKb = 0;
    long mainTicks = 0;
};

}  // namespace

// "HH:MM:SS.mmm" -> seconds of the day; -1 when it is not one.
double timeOfDay(const std::string& s) {
    int h = 0, m = 0, sec = 0, ms = 0;
    if (std::sscanf(s.c_str(), "%d:%d:%d.%d", &h, &m, &sec, &ms) < 3)
        return -1;
    return h * 3600.0 + m * 60.0 + sec + ms / 1000.0;
}

// "HH:MM:SS.d", or "HH:MM:SS.mmm" with `ms`.
std::string clockText(double t, bool ms) {
    t = std::fmod(t, 86400.0);
    char b[32];
    const int whole = static_cast<int>(t);
    if (ms)
        std::snprintf(b, sizeof b, "%02d:%02d:%02d.%03d", whole / 3600, whole / 60 % 60, whole % 60,
                      std::min(999, static_cast<int>(std::lround((t - whole) * 1000))));
    else
        std::snprintf(b, sizeof b, "%02d:%02d:%02d.%d", whole / 3600, whole / 60 % 60, whole % 60,
                      static_cast<int>((t - whole) * 10));
    return b;
}


int Usage() {
    std::fprintf(stderr,
                 "usage: soakcheck read [--times] FILE...\n"
                 "       soakcheck report --home DIR --csv DIR --sim-log FILE --boxes FILE --samples FILE\n"
                 "                        --start HH:MM:SS.mmm --stop HH:MM:SS.mmm [--sensors N] [--max-growth PCT]\n"
                 "                        [--max-late-growth PCT]\n"
                 "                        [--plant 1 --plcif FILE --ini FILE --plc-samples FILE\n"
                 "                         [--host-record FILE] [--serial-record FILE]]\n"
                 "       soakcheck watch --plcif FILE --out FILE [--sensors N] [--parent-pid PID]\n"
                 "                       [--board DIR --bridged N]\n");
    return 2;
}

int ReadFiles(std::vector<std::string> files) {
    // --times: each record's time stamp as well, one a line.
    const bool times = !files.empty() && files[0] == "--times";
    if (times)
        files.erase(files.begin());
    int bad = 0;
    for (const auto& f : files) {
        const FileRead r = readDataFile(f);
        std::printf("%s\t%d records\t%s\n", f.c_str(), r.records, r.whole ? "whole" : r.error.c_str());
        if (times)
            for (double t : r.times)
                std::printf("%s\n", clockText(t).c_str());
        bad += r.whole ? 0 : 1;
    }
    return bad ? 1 : 0;
}

int Report(std::map<std::string, std::string> opt, std::FILE* out) {
    for (const char* k : {"home", "csv", "sim-log", "boxes", "samples", "start", "stop"})
        if (!opt.count(k))
            return Usage();
    const int count = opt.count("sensors") ? std::atoi(opt["sensors"].c_str()) : 32;
    const double maxGrowth = opt.count("max-growth") ? std::atof(opt["max-growth"].c_str()) : 5.0;
    const double maxLateGrowth = opt.count("max-late-growth") ? std::atof(opt["max-late-growth"].c_str()) : 1.0;
    const double start = timeOfDay(opt["start"]);
    double stop = timeOfDay(opt["stop"]);
    if (start < 0 || stop < 0 || count < 1 || count > 32)
        return Usage();
    // A run over midnight: times before the start belong to the next day.
    auto unwrap = [start](double t) { return t < start - 60 ? t + 86400 : t; };
    stop = unwrap(stop);

    std::map<int, Sensor> sensors;
    for (int n = 1; n <= count; ++n)
        sensors[n];

    // The units' data replies, from the simulator's log.
    {
        std::ifstream log(opt["sim-log"]);
        std::string line;
        while (std::getline(log, line)) {
            std::istringstream ls(line);
            std::string when, who, command, what, length;
            ls >> when >> who >> command >> what >> length;
            if (who.size() != 3 || who[0] != 'S')
                continue;
            const int n = std::atoi(who.c_str() + 1);
            auto it = sensors.find(n);
            if (it == sensors.end())
                continue;
            Sensor& s = it->second;
            Outcome o;
            o.at = unwrap(timeOfDay(when));
            const bool number = !what.empty() && std::isdigit(static_cast<unsigned char>(what[0]));
            o.good = number || what == "Split";
            o.what = number ? "" : what;
            s.all.push_back(o);
            if (command != "DD")
                continue;
            if (o.good) {
                ++s.good;
                if (s.firstGood < 0)
                    s.firstGood = o.at;
            }
            if (what == "Split") ++s.split;
            else if (what == "BadSum") ++s.badSum;
            else if (what == "lost" || what == "dropped") ++s.lost;
            else if (what == "silent") ++s.silent;
            else if (!number) ++s.other;
            s.dd.push_back(o);
        }
    }

    // Run files and CSV exports, read back.
    bool filesOk = true;
    for (const auto& f : filesWith(opt["home"], ".kzt")) {
        const int n = sensorOfName(fs::path(f).filename().string());
        auto it = sensors.find(n);
        if (it == sensors.end())
            continue;
        const FileRead r = readDataFile(f);
        Sensor& s = it->second;
        ++s.files;
        s.records += r.records;
        RunFile run;
        run.recordBytes = tableRecordBytes(r.valuesPerRecord);
        for (double t : r.times) {
            s.recordTimes.push_back(unwrap(t));
            run.times.push_back(unwrap(t));
        }
        std::sort(run.times.begin(), run.times.end());
        if (!run.times.empty())
            s.runFiles.push_back(std::move(run));
        if (!r.whole) {
            ++s.unreadable;
            s.fileProblems.push_back(fs::path(f).filename().string() + ": " + r.error);
            filesOk = false;
        }
    }
    for (const auto& f : filesWith(opt["csv"], ".csv")) {
        const int n = sensorOfName(fs::path(f).filename().string());
        auto it = sensors.find(n);
        if (it == sensors.end())
            continue;
        ++it->second.csvFiles;
        it->second.csvRowsTotal += csvRows(f);
    }

    // The link's data exchanges, from the program's communication logs
    // (COMMLOG/S<n>/Q_S<n>_<date>_<NN>.TXT, in the order of their names).
    for (auto& [n, s] : sensors) {
        std::vector<std::string> logs;
        std::error_code ec;
        const std::string dir = opt["home"] + "/COMMLOG/S" + std::to_string(n);
        for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.rfind("Q_S", 0) == 0)
                logs.push_back(it->path().string());
        }
        std::sort(logs.begin(), logs.end());
        const std::string dd = "S:" + std::string(1, '#') + (n < 10 ? "0" : "") + std::to_string(n) + "DD";
        for (const auto& path : logs) {
            std::ifstream f(path, std::ios::binary);
            std::string line;
            bool open = false;  // the last line was a data request without its reply yet
            while (std::getline(f, line)) {
                while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                    line.pop_back();
                if (line.size() < 14)
                    continue;
                const double when = unwrap(timeOfDay(line.substr(0, 12)));
                const std::string body = line.substr(13);
                if (body.rfind("S:", 0) == 0) {
                    open = body == dd;
                    if (open)
                        s.link.push_back(Exchange{when});
                    continue;
                }
                if (!open || body.rfind("R(", 0) != 0)
                    continue;
                open = false;
                Exchange& e = s.link.back();
                e.replyAt = when;
                std::string text = body.substr(body.find("):") + 2);
                for (const char* mark : {"CSError(", "!=[ACK]("})
                    if (text.rfind(mark, 0) == 0 && text.back() == ')')
                        text = text.substr(std::strlen(mark), text.size() - std::strlen(mark) - 1);
                e.timedOut = text.rfind("TIMEOUT:", 0) == 0 || text == "NO-DATA";
                // "[CR]" and "[LF]" back to the bytes; a data reply holds no others.
                std::string raw;
                for (std::size_t i = 0; i < text.size();) {
                    if (text.compare(i, 4, "[CR]") == 0) { raw += '\r'; i += 4; }
                    else if (text.compare(i, 4, "[LF]") == 0) { raw += '\n'; i += 4; }
                    else raw += text[i++];
                }
                e.taken = !e.timedOut && raw.size() >= 26 && raw.compare(raw.size() - 2, 2, "\r\n") == 0 &&
                          raw.compare(0, 3, sensorlink::SensorLabel(n)) == 0 && sensorlink::CheckReplySum(raw);
            }
        }
    }

    std::vector<std::string> failures;
    std::fprintf(out, "Soak run: %d sensors, %.1f min from the program's start (%s) to SIGTERM (%s)\n\n", count,
                (stop - start) / 60.0, clockText(start).c_str(), clockText(stop).c_str());

    double allMeasure = -1;
    for (const auto& [n, s] : sensors) {
        if (s.firstGood < 0) {
            allMeasure = -1;
            break;
        }
        allMeasure = std::max(allMeasure, s.firstGood);
    }
    if (allMeasure < 0) {
        std::fprintf(out, "All %d measuring: never\n", count);
        failures.push_back("not every sensor measured");
    } else {
        std::fprintf(out, "All %d measuring after %.1f s (%s)\n", count, allMeasure - start, clockText(allMeasure).c_str());
    }

    // Each data request the unit logged is paired with the link's attempt
    // that sent it by both logs' time stamps, so every whole reply with a
    // right sum the unit sent is accounted for: the link took it, or the unit
    // sent it only once the link had stopped waiting for it ("late": the
    // link asks again), or it was sent while the link still waited and never
    // taken ("missing": lost between the two). Requests older than the oldest
    // communication log left (the program deletes its oldest logs above its
    // folder limit) are not checked.
    //
    // Every data reply the link took should then be a record: each is
    // matched, in order, with a record stamped with its request's second
    // (the link takes the stamp just before it sends the request it logs, so
    // the stamp is that second, or the one before when the send fell at its
    // very start). The last one of a sensor may have been in flight when its
    // window closed.
    //
    // Both logs keep the order of the requests and the unit logs every
    // request that reaches it, so the two are paired in order. Their stamps
    // only confirm it: the link stamps a request once it has sent it and the
    // unit once it has sent its answer, so either may come first, by tens of
    // milliseconds, or by seconds when a busy machine holds the unit back,
    // while the link may send twice within 30 ms.
    constexpr double kClockSlack = 0.005, kApart = 5.0;
    constexpr double kWait = sensorlink::kReplyWaitMs / 1000.0;
    std::fprintf(out, "\n%-6s %8s %6s %7s %5s %6s %8s %5s %7s %8s %6s %8s %9s\n", "sensor", "answered", "split",
                 "bad-sum", "lost", "silent", "taken", "late", "missing", "records", "files", "csv-rows",
                 "no-record");
    Sensor total;
    std::vector<std::string> details;  // the first missing replies of each sensor, for the reader
    long takenTotal = 0, lateTotal = 0, missingTotal = 0, unrecordedTotal = 0;
    for (auto& [n, s] : sensors) {
        std::sort(s.recordTimes.begin(), s.recordTimes.end());
        std::vector<double> taken;
        for (const auto& e : s.link)
            if (e.taken)
                taken.push_back(e.sentAt);

        long late = 0, missing = 0, unpaired = 0;
        const auto waitEnded = [kWait](const Exchange& e) {
            return e.timedOut ? std::min(e.replyAt, e.sentAt + kWait) : e.replyAt;
        };
        const auto pairs = pairRequests(s.dd, s.link, kApart, unpaired);
        for (std::size_t p = 0; p < pairs.size(); ++p) {
            const auto [o, e] = pairs[p];
            if (!o->good || e->taken || e->replyAt < 0)
                continue;  // a fault of the unit, taken, or the program closed while it waited
            if (o->at >= waitEnded(*e) - kClockSlack) {
                ++late;
                continue;
            }
            // The link read a whole reply it refused (a wrong sum) where the
            // unit answered this attempt rightly: what it read was the
            // unit's spoilt answer to the attempt before, which came only
            // after the link had given up on it and so fell into this
            // attempt's wait (the link cannot tell whose answer a reply is).
            // Reading it ended the wait, so this answer came too late for
            // it, however late the busy link logged what it read.
            if (p > 0 && !e->timedOut) {
                const auto [before, asked] = pairs[p - 1];
                if (before + 1 == o && asked + 1 == e && asked->timedOut && asked->replyAt >= 0 &&
                    before->what == "BadSum" && before->at >= waitEnded(*asked) - kClockSlack &&
                    before->at <= e->replyAt) {
                    ++late;
                    continue;
                }
            }
            ++missing;
            if (missing <= 3)
                details.push_back("S" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ": unit answered at " +
                                  clockText(o->at, true) + ", link asked at " + clockText(e->sentAt, true) + " and read " +
                                  (e->timedOut ? "nothing whole" : "a reply it refused") + " at " +
                                  clockText(e->replyAt, true));
        }

        std::size_t j = 0;
        const auto earliest = [](double sent) { return std::floor(sent - 0.3); };
        if (!taken.empty())
            while (j < s.recordTimes.size() && s.recordTimes[j] < earliest(taken.front()))
                ++j;
        const std::size_t unchecked = j;
        long unrecorded = 0, unmatched = 0;
        bool lastUnrecorded = false;
        for (std::size_t i = 0; i < taken.size(); ++i) {
            while (j < s.recordTimes.size() && s.recordTimes[j] < earliest(taken[i])) {
                ++unmatched;
                ++j;
            }
            if (j < s.recordTimes.size() && s.recordTimes[j] <= std::floor(taken[i])) {
                ++j;
                lastUnrecorded = false;
            } else {
                ++unrecorded;
                lastUnrecorded = i + 1 == taken.size();
            }
        }
        unmatched += static_cast<long>(s.recordTimes.size() - j);
        if (lastUnrecorded)
            --unrecorded;  // in flight when the window closed
        std::fprintf(out, "S%02d    %8ld %6ld %7ld %5ld %6ld %8zu %5ld %7ld %8d %6d %8d %9ld%s\n", n, s.good, s.split,
                     s.badSum, s.lost, s.silent, taken.size(), late, missing, s.records, s.files, s.csvRowsTotal,
                     unrecorded,
                     missing      ? "  <- replies missing"
                     : unrecorded ? "  <- records missing"
                     : unmatched  ? "  <- records the link did not take"
                                  : "");
        if (unchecked)
            std::fprintf(out, "       (%zu records older than the oldest communication log are not checked)\n", unchecked);
        if (missing)
            failures.push_back("sensor " + std::to_string(n) + ": " + std::to_string(missing) +
                               " good replies sent while the link waited were never taken");
        if (unpaired) {
            std::fprintf(out, "       (%ld good replies answer no request in the link's log)\n", unpaired);
            failures.push_back("sensor " + std::to_string(n) + ": " + std::to_string(unpaired) +
                               " good replies answer no request in the link's log");
        }
        if (unrecorded)
            failures.push_back("sensor " + std::to_string(n) + ": " + std::to_string(unrecorded) +
                               " data replies the link took have no record");
        if (unmatched)
            failures.push_back("sensor " + std::to_string(n) + ": " + std::to_string(unmatched) +
                               " records match no data reply the link took");
        if (s.records != s.csvRowsTotal)
            failures.push_back("sensor " + std::to_string(n) + ": the CSV rows differ from the records");
        for (const auto& p : s.fileProblems)
            failures.push_back("sensor " + std::to_string(n) + ": " + p);
        total.good += s.good;
        total.split += s.split;
        total.badSum += s.badSum;
        total.lost += s.lost;
        total.silent += s.silent;
        total.records += s.records;
        total.files += s.files;
        total.csvRowsTotal += s.csvRowsTotal;
        takenTotal += static_cast<long>(taken.size());
        lateTotal += late;
        missingTotal += missing;
        unrecordedTotal += unrecorded;
    }
    std::fprintf(out, "%-6s %8ld %6ld %7ld %5ld %6ld %8ld %5ld %7ld %8d %6d %8d %9ld\n", "total", total.good,
                 total.split, total.badSum, total.lost, total.silent, takenTotal, lateTotal, missingTotal,
                 total.records, total.files, total.csvRowsTotal, unrecordedTotal);
    for (const auto& d : details)
        std::fprintf(out, "  missing: %s\n", d.c_str());
    std::fprintf(out, "Run files: %s\n", filesOk ? "every one reads to its last record" : "NOT every one reads to its end");

    // Resident memory and the window thread, from the samples.
    std::vector<Sample> samples;
    {
        std::ifstream f(opt["samples"]);
        std::string when;
        Sample s;
        while (f >> when >> s.rssKb >> s.mainTicks) {
            s.at = unwrap(timeOfDay(when));
            if (s.rssKb > 0)
                samples.push_back(s);
        }
    }
    std::fprintf(out, "\nResident memory, sampled every 10 s (time, MB):\n");
    for (std::size_t i = 0; i < samples.size(); ++i)
        std::fprintf(out, "%s %.1f%s", clockText(samples[i].at).c_str(), samples[i].rssKb / 1024.0,
                    (i + 1) % 6 == 0 || i + 1 == samples.size() ? "\n" : "   ");
    const Sample* base = nullptr;
    for (const auto& s : samples)
        if (allMeasure >= 0 && s.at >= allMeasure) {
            base = &s;
            break;
        }
    const Sample* last = samples.empty() ? nullptr : &samples.back();
    if (!base || !last || last == base) {
        std::fprintf(out, "Memory growth: no two samples after all measured\n");
        failures.push_back("memory: no two samples after all sensors measured");
    } else {
        const double growthKb = static_cast<double>(last->rssKb - base->rssKb);
        // The program keeps a running measurement's records (up to its limit)
        // for the views, so the memory grows with them by design. What must
        // stay flat is the rest: the resident memory less what the record
        // tables hold resident at each sample (each sensor's table holds the
        // records of its current run file stamped by then, in the blocks the
        // table carves them from), from its lowest point after all measured
        // (start-up memory given back early on would otherwise hide a slow
        // growth). The rest must not climb over the second half either: a
        // leak shows there however the first half went.
        auto heldKbAt = [&](double t) {
            double bytes = 0;
            for (const auto& [n, s] : sensors) {
                const RunFile* current = nullptr;
                for (const auto& f : s.runFiles)
                    if (f.times.front() <= t && (!current || f.times.front() >= current->times.front()))
                        current = &f;
                if (!current)
                    continue;
                const auto stored = std::upper_bound(current->times.begin(), current->times.end(), std::floor(t)) -
                                    current->times.begin();
                bytes += tableResident(static_cast<long>(stored), current->recordBytes);
            }
            return bytes / 1024.0;
        };
        // Threads' allocation arenas swell and shrink by megabytes as
        // transient buffers come and go, for a single sample or, with many
        // threads busy, for a few minutes at a level 5 % above or below the
        // last. Neither says the memory grows: each sample's rest is the
        // median of the rest around it, a minute in a short run and a sixth
        // of the run (ten minutes of an hour) in a long one. That keeps a
        // steady climb and drops such swings.
        std::vector<double> rawRest;
        for (const Sample* s = base; s <= last; ++s)
            rawRest.push_back(static_cast<double>(s->rssKb) - heldKbAt(s->at));
        const int medianWidth =
            std::max(kRestMedianSamples, static_cast<int>(rawRest.size()) / kRestMedianShare / 2 * 2 + 1);
        const std::vector<double> smoothRest = runningMedian(rawRest, medianWidth);
        auto restKbOf = [&](const Sample& s) { return smoothRest[static_cast<std::size_t>(&s - base)]; };
        double lowest = 1e300, lowestAt = base->at;
        for (const Sample* s = base; s <= last; ++s) {
            const double rest = restKbOf(*s);
            if (rest < lowest) {
                lowest = rest;
                lowestAt = s->at;
            }
        }
        const double restEnd = restKbOf(*last);
        const double beyondKb = restEnd - lowest;
        const double pct = 100.0 * beyondKb / static_cast<double>(base->rssKb);
        std::size_t recordBytes = 0;
        for (const auto& [n, s] : sensors)
            for (const auto& f : s.runFiles)
                recordBytes = std::max(recordBytes, f.recordBytes);
        std::fprintf(out, "Memory: %.1f MB when all measured (%s), %.1f MB at the end (%s): %+.1f MB (%+.1f %%)\n",
                     base->rssKb / 1024.0, clockText(base->at).c_str(), last->rssKb / 1024.0,
                     clockText(last->at).c_str(), growthKb / 1024.0, 100.0 * growthKb / base->rssKb);
        std::fprintf(out,
                     "        the record tables hold %.1f MB resident at the end, %+.1f MB since all measured (records "
                     "of %zu bytes carved from blocks, and a slot pointer each); the rest (each sample the median of the %d around it) grew %+.1f MB from its "
                     "lowest (%s) to the end: %+.2f %% of the memory when all measured (limit %.0f %%)\n",
                     heldKbAt(last->at) / 1024.0, (heldKbAt(last->at) - heldKbAt(base->at)) / 1024.0, recordBytes, medianWidth,
                     beyondKb / 1024.0, clockText(lowestAt).c_str(), pct, maxGrowth);
        if (pct > maxGrowth)
            failures.push_back("memory beyond the records grew " + std::to_string(pct) + " % once all measured");

        // The rest over the second half, as the slope of its least-squares
        // line times the span fitted: one sample's ups and downs do not
        // count, a steady climb does. The allocator may give a lot of freed
        // memory back to the system at once; a line across such a drop
        // slopes down however the rest climbs after it, so after a give-back
        // larger than the rest's swings the line is fitted from the rest's
        // lowest point in the second half on. Otherwise it is fitted over the
        // whole half: from the lowest of swings a line would always climb. A
        // lowest point within the half's last samples leaves no climb to
        // judge.
        const double half = base->at + (last->at - base->at) / 2;
        const Sample* lowestInHalf = nullptr;
        const Sample* halfStart = nullptr;
        double fromRest = 1e300;
        int halfSamples = 0;
        std::vector<double> swings;
        for (const Sample* s = base; s <= last; ++s) {
            if (s->at < half)
                continue;
            if (!halfStart)
                halfStart = s;
            ++halfSamples;
            swings.push_back(std::fabs(rawRest[static_cast<std::size_t>(s - base)] - restKbOf(*s)));
            if (const double rest = restKbOf(*s); rest < fromRest) {
                fromRest = rest;
                lowestInHalf = s;
            }
        }
        double highestBefore = fromRest;
        for (const Sample* s = halfStart; s && s <= lowestInHalf; ++s)
            highestBefore = std::max(highestBefore, restKbOf(*s));
        double swing = 0;   // what nine samples in ten of the half lie within
        if (!swings.empty()) {
            const auto p90 = swings.begin() + static_cast<long>(swings.size() * 9 / 10);
            std::nth_element(swings.begin(), p90, swings.end());
            swing = *p90;
        }
        const bool gaveBack = lowestInHalf && highestBefore - fromRest > 2 * swing;
        const Sample* from = gaveBack ? lowestInHalf : halfStart;
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        int m = 0;
        for (const Sample* s = from ? from : last + 1; s <= last; ++s) {
            const double x = s->at - from->at, y = restKbOf(*s);
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
            ++m;
        }
        const double spread = m * sxx - sx * sx;
        if (halfSamples < kTrendSamples) {
            std::fprintf(out, "        the second half (from %s) holds %d samples: too few to judge the rest's trend\n",
                         clockText(half).c_str(), halfSamples);
        } else if (m < kTrendSamples || spread <= 0) {
            std::fprintf(out,
                         "        over the second half (from %s) the rest gave %.1f MB back and is lowest at %s, %d "
                         "samples before the end: no climb to judge\n",
                         clockText(half).c_str(), (highestBefore - fromRest) / 1024.0, clockText(from->at).c_str(),
                         m - 1);
        } else {
            const double riseKb = (m * sxy - sx * sy) / spread * (last->at - from->at);
            const double risePct = 100.0 * riseKb / static_cast<double>(base->rssKb);
            if (gaveBack)
                std::fprintf(out,
                             "        over the second half (%s to the end) the rest gave %.1f MB back (its swings: "
                             "%.1f MB) and is lowest at %s; from there (%d samples) ",
                             clockText(half).c_str(), (highestBefore - fromRest) / 1024.0, swing / 1024.0,
                             clockText(from->at).c_str(), m);
            else
                std::fprintf(out, "        over the second half (%s to the end, %d samples; its swings: %.1f MB) ",
                             clockText(half).c_str(), m, swing / 1024.0);
            std::fprintf(out,
                         "its fitted line rose %+.1f MB: %+.2f %% of the memory when all measured (limit %.1f %%)\n",
                         riseKb / 1024.0, risePct, maxLateGrowth);
            if (risePct > maxLateGrowth)
                failures.push_back("memory beyond the records kept growing over the second half: " +
                                   std::to_string(risePct) + " %");
        }
        const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
        const double share = 100.0 * static_cast<double>(last->mainTicks - base->mainTicks) / ticks /
                             std::max(1e-3, last->at - base->at);
        std::fprintf(out, "Window thread: %.1f %% of one core from all measuring to the end\n", share);
    }

    // Boxes, each with the fault that explains it.
    std::fprintf(out, "\nBoxes shown:");
    std::ifstream boxes(opt["boxes"]);
    std::string line;
    int shown = 0;
    while (std::getline(boxes, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        ++shown;
        const double at = unwrap(timeOfDay(line.substr(0, tab)));
        std::string box = line.substr(tab + 1);
        std::fprintf(out, "\n  %s  %s\n", clockText(at).c_str(), box.c_str());
        // A communication error of sensor N ("Communication error Sensor N",
        // or "Sensor<N>" leading the text): the unit gave no usable reply to
        // the link's last attempts before it.
        std::string why;
        int n = 0;
        const auto c = box.find("Communication error");
        if (c != std::string::npos) {
            const auto s = box.find("Sensor", c);
            if (s != std::string::npos)
                n = std::atoi(box.c_str() + s + 6 + (box[s + 6] == ' ' ? 1 : 0));
        }
        if (auto it = sensors.find(n); it != sensors.end()) {
            long silent = 0, lost = 0, badSum = 0, requests = 0;
            double firstFault = -1, lastFault = -1;
            for (const auto& o : it->second.all) {
                if (o.at > at + 1)
                    break;
                if (o.good) {
                    silent = lost = badSum = requests = 0;
                    firstFault = -1;
                    continue;
                }
                if (firstFault < 0)
                    firstFault = o.at;
                lastFault = o.at;
                ++requests;
                silent += o.what == "silent";
                lost += o.what == "lost" || o.what == "dropped";
                badSum += o.what == "BadSum";
            }
            if (requests >= 3) {
                const char* fault = silent >= lost && silent >= badSum ? "unit silent"
                                    : lost >= badSum                   ? "requests lost"
                                                                       : "bad check sums";
                char b[256];
                std::snprintf(b, sizeof b,
                              "%s: sensor %d gave no usable reply from %s to %s (%ld requests: %ld silent, "
                              "%ld lost, %ld bad sums)",
                              fault, n, clockText(firstFault).c_str(), clockText(lastFault).c_str(), requests, silent,
                              lost, badSum);
                why = b;
            }
        }
        if (why.empty()) {
            std::fprintf(out, "    NO injected fault explains it\n");
            failures.push_back("a box without an injected fault: " + box);
        } else {
            std::fprintf(out, "    explained: %s\n", why.c_str());
        }
    }
    if (!shown)
        std::fprintf(out, " none\n");

    if (opt.count("plant"))
        PlantReport(opt, out, failures);

    std::fprintf(out, "\nResult: %s\n", failures.empty() ? "PASS" : "FAIL");
    for (const auto& f : failures)
        std::fprintf(out, "  - %s\n", f.c_str());
    return failures.empty() ? 0 : 1;
}

}  // namespace soak
