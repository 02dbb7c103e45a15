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

// "HH:MM:SS.mmm" -> seconds of the day; -1 when it is not one.
double timeOfDay(const std::string& s) {
    int h = 0, m = 0, sec = 0, ms = 0;
    if (std::sscanf(s.c_str(), "%d:%d:%d.%d", &h, &m, &sec, &ms) < 3)
        return -1;
    return h * 3600.0 + m * 60.0 + sec + ms / 1000.0;
}

std::string clockText(double t) {
    t = std::fmod(t, 86400.0);
    char b[32];
    const int whole = static_cast<int>(t);
    std::snprintf(b, sizeof b, "%02d:%02d:%02d.%d", whole / 3600, whole / 60 % 60, whole % 60,
                  static_cast<int>((t - whole) * 10));
    return b;
}

// Bytes a sensor's record table holds for `records` records of
// `recordBytes` each: the records themselves and a slot pointer each. The
// table carves records out of larger blocks, but only the pages records are
// written to (and a short step ahead) are resident, so the memory follows
// the records stored; a block resident whole when taken counts as growth.
double tableBytes(long records, double recordBytes) {
    if (records <= 0 || recordBytes <= 0)
        return 0;
    return static_cast<double>(records) * (recordBytes + sizeof(void*));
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

// One data exchange of the program's link as its communication log shows
// it: the request's time and whether the reply it read was a whole data
// reply with a right sum (the link took it) or nothing came in time.
struct Exchange {
    double sentAt = 0;
    bool taken = false;
    bool timedOut = false;
};

struct Sensor {
    long good = 0, split = 0, badSum = 0, lost = 0, silent = 0, other = 0;
    double firstGood = -1;
    std::vector<Outcome> dd;   // every data request, in order
    std::vector<Outcome> all;  // every command, in order
    int records = 0, files = 0, unreadable = 0, csvRowsTotal = 0, csvFiles = 0;
    std::vector<double> recordTimes;
    std::vector<Exchange> link;
    std::vector<std::string> fileProblems;
};

struct Sample {
    double at = 0;
    long rssKb = 0;
    long mainTicks = 0;
};

}  // namespace

int Usage() {
    std::fprintf(stderr,
                 "usage: soakcheck read [--times] FILE...\n"
                 "       soakcheck report --home DIR --csv DIR --sim-log FILE --boxes FILE --samples FILE\n"
                 "                        --start HH:MM:SS.mmm --stop HH:MM:SS.mmm [--sensors N] [--max-growth PCT]\n");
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
    long recordBytes = 0;
    for (const auto& f : filesWith(opt["home"], ".kzt")) {
        const int n = sensorOfName(fs::path(f).filename().string());
        auto it = sensors.find(n);
        if (it == sensors.end())
            continue;
        const FileRead r = readDataFile(f);
        Sensor& s = it->second;
        ++s.files;
        s.records += r.records;
        for (double t : r.times)
            s.recordTimes.push_back(unwrap(t));
        // What the program holds per record of a running measurement: the
        // record with its values inline (the table carves them from large
        // blocks).
        recordBytes += static_cast<long>(r.records) *
                       static_cast<long>(sizeof(CMVXData) + sizeof(float) * static_cast<std::size_t>(r.valuesPerRecord));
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
            double sent = -1;
            while (std::getline(f, line)) {
                while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                    line.pop_back();
                if (line.size() < 14)
                    continue;
                const std::string body = line.substr(13);
                if (body.rfind("S:", 0) == 0) {
                    sent = body == dd ? unwrap(timeOfDay(line.substr(0, 12))) : -1;
                    continue;
                }
                if (sent < 0 || body.rfind("R(", 0) != 0)
                    continue;
                Exchange e;
                e.sentAt = sent;
                sent = -1;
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
                s.link.push_back(e);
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

    // Every data reply the link took should be a record: each is matched,
    // in order, with a record stamped with its request's second (the link
    // takes the stamp just before it sends the request it logs, so the
    // stamp is that second, or the one before when the send fell at its
    // very start). The last one of a sensor may have been in flight when its
    // window closed. A reply the unit sent after the link had stopped
    // waiting (50 ms) is "late": the link asked again.
    std::fprintf(out, "\n%-6s %8s %6s %7s %5s %6s %8s %5s %8s %6s %8s %7s\n", "sensor", "answered", "split", "bad-sum",
                "lost", "silent", "taken", "late", "records", "files", "csv-rows", "missing");
    Sensor total;
    long takenTotal = 0, lateTotal = 0, missingTotal = 0;
    for (auto& [n, s] : sensors) {
        std::sort(s.recordTimes.begin(), s.recordTimes.end());
        std::vector<double> taken;
        long timeouts = 0;
        for (const auto& e : s.link) {
            if (e.taken)
                taken.push_back(e.sentAt);
            timeouts += e.timedOut;
        }
        const long late = std::max(0L, timeouts - s.lost - s.silent);
        // Records older than the oldest communication log left (the program
        // deletes its oldest logs above its folder limit) are not checked.
        std::size_t j = 0;
        const auto earliest = [](double sent) { return std::floor(sent - 0.3); };
        if (!taken.empty())
            while (j < s.recordTimes.size() && s.recordTimes[j] < earliest(taken.front()))
                ++j;
        const std::size_t unchecked = j;
        long missing = 0, unmatched = 0;
        bool lastMissing = false;
        for (std::size_t i = 0; i < taken.size(); ++i) {
            while (j < s.recordTimes.size() && s.recordTimes[j] < earliest(taken[i])) {
                ++unmatched;
                ++j;
            }
            if (j < s.recordTimes.size() && s.recordTimes[j] <= std::floor(taken[i])) {
                ++j;
                lastMissing = false;
            } else {
                ++missing;
                lastMissing = i + 1 == taken.size();
            }
        }
        unmatched += static_cast<long>(s.recordTimes.size() - j);
        if (lastMissing)
            --missing;  // in flight when the window closed
        std::fprintf(out, "S%02d    %8ld %6ld %7ld %5ld %6ld %8zu %5ld %8d %6d %8d %7ld%s\n", n, s.good, s.split, s.badSum,
                    s.lost, s.silent, taken.size(), late, s.records, s.files, s.csvRowsTotal, missing,
                    missing ? "  <- records missing" : unmatched ? "  <- records the link did not take" : "");
        if (unchecked)
            std::fprintf(out, "       (%zu records older than the oldest communication log are not checked)\n", unchecked);
        if (missing)
            failures.push_back("sensor " + std::to_string(n) + ": " + std::to_string(missing) +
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
    }
    std::fprintf(out, "%-6s %8ld %6ld %7ld %5ld %6ld %8ld %5ld %8d %6d %8d %7ld\n", "total", total.good, total.split,
                total.badSum, total.lost, total.silent, takenTotal, lateTotal, total.records, total.files,
                total.csvRowsTotal, missingTotal);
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
        // stay flat is the rest: the resident memory less the records stored
        // by each sample, from its lowest point after all measured (start-up
        // memory given back early on would otherwise hide a slow growth).
        const double perRecord = total.records > 0 ? static_cast<double>(recordBytes) / total.records : 0.0;
        const double perRecordKb = perRecord / 1024.0;
        auto heldAt = [&](double t) {
            double kb = 0;
            for (const auto& [n, s] : sensors) {
                long stored = 0;
                for (const auto& o : s.dd)
                    if (o.good && o.at <= t)
                        ++stored;
                kb += tableBytes(std::min<long>(stored, s.records), perRecord) / 1024.0;
            }
            return kb;
        };
        double lowest = 1e300, lowestAt = base->at;
        for (const Sample* s = base; s <= last; ++s) {
            const double rest = static_cast<double>(s->rssKb) - heldAt(s->at);
            if (rest < lowest) {
                lowest = rest;
                lowestAt = s->at;
            }
        }
        const double restEnd = static_cast<double>(last->rssKb) - heldAt(last->at);
        const double beyondKb = restEnd - lowest;
        const double pct = 100.0 * beyondKb / static_cast<double>(base->rssKb);
        std::fprintf(out, "Memory: %.1f MB when all measured (%s), %.1f MB at the end (%s): %+.1f MB (%+.1f %%)\n",
                     base->rssKb / 1024.0, clockText(base->at).c_str(), last->rssKb / 1024.0,
                     clockText(last->at).c_str(), growthKb / 1024.0, 100.0 * growthKb / base->rssKb);
        std::fprintf(out,
                     "        the records stored meanwhile take %.1f MB (%.0f bytes each, with its slot); the rest grew %+.1f MB from "
                     "its lowest (%s) to the end: %+.2f %% of the memory when all measured (limit %.0f %%)\n",
                     (heldAt(last->at) - heldAt(base->at)) / 1024.0, perRecordKb * 1024.0 + sizeof(void*), beyondKb / 1024.0,
                     clockText(lowestAt).c_str(), pct, maxGrowth);
        if (pct > maxGrowth)
            failures.push_back("memory beyond the records grew " + std::to_string(pct) + " % once all measured");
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

    std::fprintf(out, "\nResult: %s\n", failures.empty() ? "PASS" : "FAIL");
    for (const auto& f : failures)
        std::fprintf(out, "  - %s\n", f.c_str());
    return failures.empty() ? 0 : 1;
}

}  // namespace soak
