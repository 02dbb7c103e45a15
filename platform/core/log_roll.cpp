/*
 * Picks the file a log line goes into, appends text to it, and keeps the folder under a byte limit
 * by deleting old files. The state of a log is mostly its path string: the day and number are
 * parsed out of the name, compared with the clock and the file size, and written back into the
 * same string. Purging walks a folder tree through open descriptors and can record a stamp and
 * total per folder. The skipper keeps that record and adds the sizes reported after each append,
 * so it can answer without reading the folder again. It therefore needs to be told of every
 * append, after the purge that took the record.
 */
#include "platform/core/log_roll.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat::logroll {

namespace {
// Folds A-Z only and ignores the locale, so bytes of non-ASCII names must match exactly.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

std::size_t txtAt(std::string_view path) {
    return EndsWithNoCase(path, ".TXT") ? path.size() - 4 : std::string_view::npos;
}

// Two digits is a minimum width, not a limit: 7 gives "_07.TXT" and 123 gives "_123.TXT".
std::string sequenceName(long n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "_%02ld.TXT", n);
    return buf;
}
}  // namespace

bool StartsWithNoCase(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && equalsNoCase(s.substr(0, p.size()), p);
}

bool EndsWithNoCase(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && equalsNoCase(s.substr(s.size() - p.size()), p);
}

std::string Yymmdd(const LocalTime& t) {
    char buf[16];
    // The double remainder keeps the year in 0..99 even for a negative one: 2024 gives 24, -1
    // gives 99. Each field then fits its two digits.
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", ((t.year % 100) + 100) % 100, t.month % 100, t.day % 100);
    return buf;
}

// Accepts only digits between the two marks, so "Q_240102_07.TXT" gives 7, while "Q_240102_.TXT"
// and "Q_240102_7a.TXT" give -1.
long SequenceOf(std::string_view name) {
    const std::size_t us = name.rfind('_');
    const std::size_t dot = txtAt(name);
    if (us == std::string_view::npos || dot == std::string_view::npos || dot <= us + 1)
        return -1;
    long v = 0;
    for (std::size_t i = us + 1; i < dot; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        v = v * 10 + (name[i] - '0');
        // Checked after every digit, so v is at most 100000000 before the next multiplication and
        // cannot overflow even a 32-bit long.
        if (v > 100000000)
            return -1;
    }
    return v;
}

std::string WithSequence(const std::string& path, long n) {
    const std::size_t us = path.rfind('_');
    if (us == std::string::npos)
        return path;
    return path.substr(0, us) + sequenceName(n);
}

long long RegularFileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<long long>(st.st_size);
}

// A missing file has size -1, which is below any rollAt of 0 or more, so the path stays on it.
// This is what ends the stepping in RollForLine at the first unused number.
bool NextBySize(std::string& path, long long rollAt) {
    if (RegularFileSize(path) < rollAt)
        return false;
    const long n = SequenceOf(path);
    if (n < 0)
        return false;
    path = WithSequence(path, n + 1);
    return true;
}

// Reads the whole folder and compares names without regard to case, but changes only the number in
// `path`. If the folder cannot be opened or nothing matches, `path` keeps the number it came with.
void ResumeHighest(std::string& path, std::string_view stem, long maxSequence) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!StartsWithNoCase(name, stem))
        return;
    const std::size_t us = name.rfind('_');
    if (us == std::string::npos)
        return;
    const std::string prefix = name.substr(0, us + 1);  // "Q_S1_240102_"
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return;
    long best = 0;
    while (dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        if (!StartsWithNoCase(entry, prefix) || !EndsWithNoCase(entry, ".TXT"))
            continue;
        // With the prefix "Q_240102_", the entry "Q_240102_A_05.TXT" also starts right and ends
        // right, but its number belongs to another series.
        if (entry.rfind('_') + 1 != prefix.size())
            continue;  // "_*" must be the last "_"
        const long n = SequenceOf(entry);
        // SequenceOf gives -1 for a malformed name; best starts at 0, so such an entry never wins.
        if (n <= maxSequence)
            best = std::max(best, n);
    }
    ::closedir(d);
    if (best >= 1)
        path = WithSequence(path, best);
}

void RollForLine(std::string& path, std::string_view stem, const LocalTime& today, long long rollAt,
                 SizeRoll mode, long maxSequence) {
    const std::size_t us = path.rfind('_');
    // The six characters before the last "_" are cut out next, so a shorter path has no day to
    // compare and is left alone.
    if (us == std::string::npos || us < 6)
        return;
    const std::string fileDay = path.substr(us - 6, 6);
    const std::string now = Yymmdd(today);
    // Compared as numbers; a day field without leading digits reads as 0 and so counts as another
    // day. For example "Q_240102_03.TXT" on 3 January 2024 becomes "Q_240103_01.TXT", then takes
    // the highest number already there. The size is not looked at on this path, so a full resumed
    // file is only left by the next call.
    if (std::atol(fileDay.c_str()) != std::atol(now.c_str())) {
        path = path.substr(0, us - 6) + now + "_01.TXT";
        ResumeHighest(path, stem, maxSequence);
        return;
    }
    if (mode == SizeRoll::Once) {
        NextBySize(path, rollAt);
        return;
    }
    // A folder cannot hold more numbers than this; the bound only guards
    // against a loop on a name whose number no longer grows.
    for (int guard = 0; guard < 100000 && NextBySize(path, rollAt); ++guard) {
    }
}

namespace {
struct Candidate {
    std::string name;
    std::time_t mtime = 0;
    long long date = 0, time = 0;  // yyyymmdd, HHMMSS
};

void stampFrom(const struct stat& st, FolderStamp& s) {
    s.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    s.inode = std::uint64_t(st.st_ino);
}

// Purges one open folder; `dirFd` is consumed.
int purgeAt(int dirFd, std::uint64_t limit, const PurgeRule& rule, int depthLeft, const std::string& path,
            std::vector<FolderStamp>* seen) {
    std::size_t stampAt = 0;
    if (seen) {
        FolderStamp s;
        s.path = path;
        struct stat st {};
        if (::fstat(dirFd, &st) == 0)
            stampFrom(st, s);
        // An index is kept rather than a reference, because the recursion below appends to the
        // same vector and may move its elements. The stamp is taken before reading, so a change
        // made during the reading shows up as a differing stamp later.
        stampAt = seen->size();
        seen->push_back(s);
    }
    // On success the stream owns dirFd and closedir releases it; only on failure must it be closed
    // by hand.
    DIR* d = ::fdopendir(dirFd);
    if (!d) {
        ::close(dirFd);
        return 0;
    }
    std::uint64_t total = 0;
    std::vector<Candidate> files;
    std::vector<std::string> subfolders;
    const int fd = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        // Some file systems do not report the entry type, so an unknown one is kept as a possible
        // folder until fstatat decides.
        const bool maybeDir = e->d_type == DT_DIR || e->d_type == DT_UNKNOWN;
        const bool logName = rule.isLogFile && rule.isLogFile(n);
        if (!logName && !(maybeDir && depthLeft != 0 && n[0] != '.'))
            continue;  // neither counted nor entered: no need to look closer
        struct stat st {};
        if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // Depth and leading dot are tested again because a folder whose name passes isLogFile
            // gets past the earlier test.
            if (depthLeft != 0 && n[0] != '.')
                subfolders.emplace_back(n);
            continue;
        }
        if (!S_ISREG(st.st_mode) || !logName)
            continue;
        total += static_cast<std::uint64_t>(st.st_size);
        files.push_back({n, st.st_mtime});
    }
    int deleted = 0;
    // Subfolders are opened relative to this folder's descriptor, which stays valid until
    // closedir. A depth of 2 counts down to 0 and stops there, while a negative one stays -1 and
    // never stops. Their bytes are not added to this folder's total.
    for (const auto& sub : subfolders) {
        const int subFd = ::openat(fd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (subFd >= 0)
            deleted += purgeAt(subFd, limit, rule, depthLeft < 0 ? -1 : depthLeft - 1, path + sub + "/", seen);
    }
    if (seen)
        (*seen)[stampAt].total = total;
    if (total >= limit && !files.empty()) {
        // Local date and time of day only when a file is to go.
        std::vector<Candidate> dated;
        dated.reserve(files.size());
        for (auto& f : files) {
            std::tm tm {};
            if (!::localtime_r(&f.mtime, &tm))
                continue;
            // Packs the fields so that plain number order is time order: 2 January 2024, 13:05:09
            // becomes 20240102 and 130509.
            f.date = (tm.tm_year + 1900LL) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
            f.time = tm.tm_hour * 10000LL + tm.tm_min * 100 + tm.tm_sec;
            // Files dated after the year 2999 are not candidates for deletion, though their bytes
            // are in the total.
            if (f.date <= 29991231)
                dated.push_back(std::move(f));
        }
        std::sort(dated.begin(), dated.end(), [](const Candidate& a, const Candidate& b) {
            if (a.date != b.date)
                return a.date < b.date;
            if (a.time != b.time)
                return a.time < b.time;
            return a.name < b.name;  // name order decides ties
        });
        // Goes from oldest to newest and stops at the first success, so a folder far over the
        // limit shrinks by one file per call.
        for (const auto& f : dated) {
            const bool gone = rule.remove ? rule.remove(fd, f.name) : ::unlinkat(fd, f.name.c_str(), 0) == 0;
            if (gone) {
                ++deleted;
                break;
            }
            if (!rule.passOverUndeletable)
                break;
        }
    }
    ::closedir(d);
    return deleted;
}
}  // namespace

int PurgeOldest(const std::string& folder, std::uint64_t limit, const PurgeRule& rule) {
    return PurgeOldest(folder, limit, rule, nullptr);
}

// Fills only the times and the inode; the path and total of `stamp` are left as they were.
bool StampOf(const std::string& folder, FolderStamp& stamp) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    stampFrom(st, stamp);
    return true;
}

int PurgeOldest(const std::string& folder, std::uint64_t limit, const PurgeRule& rule,
                std::vector<FolderStamp>* seen) {
    if (seen)
        seen->clear();
    std::string f = folder;
    // With a trailing slash the system would resolve a link despite O_NOFOLLOW, so "logs/" is
    // opened as "logs". The root "/" is kept.
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    // The log folder itself must not be a link either: the purge deletes
    // files, and a link could point it at any folder of the user's.
    const int fd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    return purgeAt(fd, limit, rule, rule.subfolderDepth, f + "/", seen);
}

namespace {
// write may take only part of the text or be interrupted by a signal, so it goes on from where it
// stopped until nothing is left.
bool writeAll(int fd, std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= std::size_t(n);
    }
    return true;
}
}  // namespace

long long AppendToLog(const std::string& path, std::string_view headerIfNew, std::string_view text) {
    int fd = -1;
    bool created = false;
    if (!headerIfNew.empty()) {
        // O_EXCL lets just one opener create the file, so when two programs start the same log
        // only the creator writes the header. The others fail here and fall through to the plain
        // open below.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
        created = fd >= 0;
    }
    if (fd < 0)
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    if (created)
        writeAll(fd, headerIfNew);
    writeAll(fd, text);
    struct stat st {};
    // Asked of the open file rather than computed, so bytes appended by another program are
    // included.
    const long long size = ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    ::close(fd);
    return size;
}

bool IsDailyLogName(std::string_view name, std::string_view prefix, std::size_t minDigits) {
    const std::size_t p = prefix.size();
    // The sum is prefix, six day digits, "_", number and ".TXT": for "Q_" and two digits 2 + 7 + 2
    // + 4 = 15, the length of "Q_240102_01.TXT". It is tested first because name[p + 6] relies on
    // it.
    if (name.size() < p + 7 + minDigits + 4 || !StartsWithNoCase(name, prefix) || name[p + 6] != '_' ||
        !EndsWithNoCase(name, ".TXT"))
        return false;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = p; i < p + 6; ++i)
        if (!digit(name[i]))
            return false;
    const std::size_t end = name.size() - 4;
    // With minDigits 0, "Q_240102_.TXT" passes the length test above; at least one digit is still
    // demanded here.
    if (end - (p + 7) < std::max<std::size_t>(minDigits, 1))
        return false;
    for (std::size_t i = p + 7; i < end; ++i)
        if (!digit(name[i]))
            return false;
    return true;
}

bool PurgeSkipper::canSkip(const std::string& currentPath, std::uint64_t limit) const {
    if (!valid_ || seen_.empty())
        return false;
    if (std::chrono::steady_clock::now() - scannedAt_ > rescanAfter_)
        return false;
    if (currentPath != path_)
        return false;
    // A folder's stamp does not change when a file in it merely grows, so the current file's size
    // is checked separately. A missing file counts as 0, as it does when the scan is recorded.
    if (std::max(0LL, RegularFileSize(currentPath)) != expectedSize_)
        return false;  // someone else wrote to or replaced the current file
    for (const auto& s : seen_) {
        FolderStamp now;
        if (!StampOf(s.path, now) || !(now == s))
            return false;
    }
    // The scanned total already holds the current file at its old size, so that is swapped for the
    // new one: 5000 - 300 + 420 = 5120.
    const std::uint64_t root = seen_[0].total - std::uint64_t(sizeAtScan_) + std::uint64_t(expectedSize_);
    if (root >= limit)
        return false;
    for (std::size_t i = 1; i < seen_.size(); ++i)
        if (seen_[i].total >= limit)
            return false;
    return true;
}

int PurgeSkipper::Purge(const std::string& folder, const std::string& currentPath, std::uint64_t limit,
                        const PurgeRule& rule) {
    if (canSkip(currentPath, limit))
        return 0;
    const int deleted = PurgeOldest(folder, limit, rule, &seen_);
    // A deletion changes the folder's stamp: the next line looks again.
    valid_ = deleted == 0 && !seen_.empty();
    scannedAt_ = std::chrono::steady_clock::now();
    path_ = currentPath;
    sizeAtScan_ = std::max(0LL, RegularFileSize(currentPath));
    expectedSize_ = sizeAtScan_;
    return deleted;
}

// An unknown size or an append to another path, as after a roll, makes the record useless, and the
// next Purge reads the folder in full.
void PurgeSkipper::Appended(const std::string& path, long long size) {
    if (size >= 0 && path == path_)
        expectedSize_ = size;
    else
        valid_ = false;
}

}  // namespace plat::logroll
