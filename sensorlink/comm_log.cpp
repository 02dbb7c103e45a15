#include "sensorlink/comm_log.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/varnix_app.h"
#include "platform/core/paths.h"
#include "platform/core/text_file.h"
#include "sensorlink/transport/frame_checks.h"

namespace sensorlink::commlog {

const char* Stem(Kind kind) { return kind == Kind::Comm ? "Q_" : "cmd_"; }

std::string TimeStamp(const plat::LocalTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", t.hour, t.minute, t.second, t.millisecond);
    return buf;
}

std::string MarkControlBytes(std::string_view reply) {
    std::string out;
    bool ackMarked = false, nakMarked = false;
    for (char c : reply) {
        if (c == kAck) {
            if (!ackMarked)
                out += "[AK]";
            ackMarked = true;
        } else if (c == kNak) {
            if (!nakMarked)
                out += "[NK]";
            nakMarked = true;
        } else if (c == '\r') {
            out += "[CR]";
        } else if (c == '\n') {
            out += "[LF]";
        } else {
            out += c;
        }
    }
    return out;
}

namespace {
const char* sendIndent(Kind kind) { return kind == Kind::Comm ? " S:" : "      S:"; }
const char* replyIndent(Kind kind) { return kind == Kind::Comm ? " R(" : "      R("; }
const char* lineEnd(Kind kind) { return kind == Kind::Comm ? "\n\n" : "\n"; }

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool startsWithNoCase(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && equalsNoCase(s.substr(0, p.size()), p);
}

bool endsWithNoCase(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && equalsNoCase(s.substr(s.size() - p.size()), p);
}

// Position of ".TXT" (any case) at the end of a path, or npos.
std::size_t txtAt(const std::string& path) {
    return endsWithNoCase(path, ".TXT") ? path.size() - 4 : std::string::npos;
}

// The number between the last "_" and ".TXT", or -1.
long sequenceOf(const std::string& name) {
    const std::size_t us = name.rfind('_');
    const std::size_t dot = txtAt(name);
    if (us == std::string::npos || dot == std::string::npos || dot <= us + 1)
        return -1;
    long v = 0;
    for (std::size_t i = us + 1; i < dot; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        v = v * 10 + (name[i] - '0');
        if (v > 100000000)
            return -1;
    }
    return v;
}

std::string yymmdd(const plat::LocalTime& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", t.year % 100, t.month, t.day);
    return buf;
}

std::string sequenceName(long n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "_%02ld.TXT", n);
    return buf;
}

long long fileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<long long>(st.st_size);
}

bool isLogName(std::string_view name) {
    return (startsWithNoCase(name, "Q_") || startsWithNoCase(name, "cmd_")) && endsWithNoCase(name, ".TXT");
}
}  // namespace

std::string SendLine(Kind kind, std::string_view frame, bool sent, const plat::LocalTime& t) {
    std::string line = TimeStamp(t) + sendIndent(kind);
    if (sent)
        line.append(frame);
    else
        line += "fault(" + std::string(frame) + ")";
    return line;
}

std::string ReplyLine(Kind kind, std::string_view reply, bool passed, int attempt, const plat::LocalTime& t) {
    std::string line = TimeStamp(t) + replyIndent(kind) + std::to_string(attempt) + "):";
    if (reply.empty())
        line += "NO-DATA";
    else if (!passed)
        line += "CSError(" + MarkControlBytes(reply) + ")";
    else if (!IsAcknowledged(reply))
        line += "!=[ACK](" + MarkControlBytes(reply) + ")";
    else
        line += MarkControlBytes(reply);
    return line + lineEnd(kind);
}

bool AppendText(const std::string& path, std::string_view text) {
    if (path.empty())
        return false;
    plat::TextFile f;
    if (!f.open(path, plat::TextFile::Append))
        return false;
    const bool ok = f.write(text);
    f.close();
    return ok && !f.failed();
}

std::string InitialLogPath(const std::string& folder, Kind kind, int sensor, const plat::LocalTime& day) {
    return folder + Stem(kind) + "S" + std::to_string(sensor) + "_" + yymmdd(day) + "_01.TXT";
}

void NextLogFile(std::string& path) {
    const long long size = fileSize(path);
    if (size <= kRollSize)
        return;
    const long n = sequenceOf(path);
    if (n < 0)
        return;
    path = path.substr(0, path.rfind('_')) + sequenceName(n + 1);
}

void ResumeLogFile(std::string& path, Kind kind) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!startsWithNoCase(name, Stem(kind)))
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
        if (!startsWithNoCase(entry, prefix) || !endsWithNoCase(entry, ".TXT"))
            continue;
        if (entry.substr(0, entry.rfind('_') + 1).size() != prefix.size())
            continue;  // "_*" must be the last "_"
        best = std::max(best, sequenceOf(entry));
    }
    ::closedir(d);
    if (best >= 1)
        path = path.substr(0, path.rfind('_')) + sequenceName(best);
}

void RollLogFile(std::string& path, Kind kind, const plat::LocalTime& today) {
    const std::size_t us = path.rfind('_');
    if (us == std::string::npos || us < 6)
        return;
    const std::string fileDay = path.substr(us - 6, 6);
    const std::string now = yymmdd(today);
    if (std::atol(fileDay.c_str()) != std::atol(now.c_str())) {
        path = path.substr(0, us - 6) + now + "_01.TXT";
        ResumeLogFile(path, kind);
    } else {
        NextLogFile(path);
    }
}

namespace {
struct Oldest {
    std::string name;
    long long date = 0, time = 0;  // yyyymmdd, HHMMSS
    bool found = false;
};

// Purges one open folder; `dirFd` is consumed.
int purgeAt(int dirFd, std::uint64_t limit) {
    DIR* d = ::fdopendir(dirFd);
    if (!d) {
        ::close(dirFd);
        return 0;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    std::sort(names.begin(), names.end());  // listing order decides ties

    std::uint64_t total = 0;
    Oldest oldest;
    int deleted = 0;
    const int fd = ::dirfd(d);
    for (const auto& n : names) {
        struct stat st {};
        if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                deleted += purgeAt(sub, limit);
            continue;
        }
        if (!S_ISREG(st.st_mode) || !isLogName(n))
            continue;
        total += static_cast<std::uint64_t>(st.st_size);
        const std::time_t mt = st.st_mtime;
        std::tm tm {};
        if (!::localtime_r(&mt, &tm))
            continue;
        const long long date = (tm.tm_year + 1900LL) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
        const long long time = tm.tm_hour * 10000LL + tm.tm_min * 100 + tm.tm_sec;
        if (date > 29991231)
            continue;
        if (!oldest.found || date < oldest.date || (date == oldest.date && time < oldest.time)) {
            oldest = {n, date, time, true};
        }
    }
    if (total >= limit && oldest.found && ::unlinkat(fd, oldest.name.c_str(), 0) == 0)
        ++deleted;
    ::closedir(d);
    return deleted;
}
}  // namespace

int PurgeLogFolder(const std::string& folder, std::uint64_t limit) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    // The log folder itself must not be a link either: the purge deletes
    // files, and a link could point it at any folder of the user's.
    const int fd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    return purgeAt(fd, limit);
}

namespace {
std::mutex& pathMutex() {
    static std::mutex m;
    return m;
}
bool validSensor(int n) { return n >= 1 && n <= 32; }
}  // namespace

std::string CurrentPath(const CVarnixMVXApp& app, int n, Kind kind) {
    if (!validSensor(n))
        return {};
    std::lock_guard<std::mutex> lock(pathMutex());
    const char* p = kind == Kind::Comm ? app.CommLogPath[n] : app.CmdLogPath[n];
    return std::string(p, strnlen(p, sizeof app.CommLogPath[n]));
}

void StorePath(CVarnixMVXApp& app, int n, Kind kind, const std::string& path) {
    if (!validSensor(n) || path.size() >= sizeof app.CommLogPath[n])
        return;  // a path that does not fit keeps the old one
    std::lock_guard<std::mutex> lock(pathMutex());
    char* p = kind == Kind::Comm ? app.CommLogPath[n] : app.CmdLogPath[n];
    std::memcpy(p, path.c_str(), path.size() + 1);
}

bool LogsOn(const CVarnixMVXApp& app) {
    return std::atomic_ref<int>(const_cast<int&>(app.QLogFlag)).load() != 0;
}

void SetLogsOn(CVarnixMVXApp& app, int flag) { std::atomic_ref<int>(app.QLogFlag).store(flag); }

std::int64_t FolderLimit(const CVarnixMVXApp& app) {
    return std::atomic_ref<std::int64_t>(const_cast<std::int64_t&>(app.QLogDirSize)).load();
}

void SetFolderLimit(CVarnixMVXApp& app, std::int64_t bytes) {
    std::atomic_ref<std::int64_t>(app.QLogDirSize).store(bytes);
}

void AppendCommError(CVarnixMVXApp& app, int n, const std::string& text) {
    if (!validSensor(n) || !LogsOn(app))
        return;
    const std::string path = CurrentPath(app, n, Kind::Comm);
    if (!path.empty())
        AppendText(path, "<CommError> " + text + "\n\n");
}

void CreateLogFolders(CVarnixMVXApp& app, const std::string& programFolder,
                      const plat::LocalTime& today) {
    // The program folder is the last fallback.
    std::string root = programFolder + "COMMLOG/";
    if (!plat::makeDirs(root))
        root = programFolder;
    for (Kind kind : {Kind::Comm, Kind::Cmd}) {
        std::string base = root;
        for (int n = 1; n <= 32; ++n) {
            std::string folder = base + "S" + std::to_string(n) + "/";
            if (!plat::makeDirs(folder)) {
                base = programFolder;
                folder = base;
            }
            StorePath(app, n, kind, InitialLogPath(folder, kind, n, today));
        }
    }
}

}  // namespace sensorlink::commlog
