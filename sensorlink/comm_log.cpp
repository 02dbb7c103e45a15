/*
 * Formats the log text of each sensor and keeps the path of the file it goes to. SendLine and
 * ReplyLine build strings without touching a file; AppendText opens, writes and closes the file
 * for one piece of text. Naming, rolling and purging are passed to plat::logroll with the stems
 * and limits set here. The current paths sit in the application object, filled at first by
 * CreateLogFolders; CurrentPath and StorePath copy them out and in under one mutex, so file work
 * runs on a private copy without holding the lock.
 */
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
#include "platform/core/log_roll.h"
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
    // One flag for each control byte, so a repeat is dropped rather than marked again: ACK, "A",
    // ACK, CR becomes "[AK]A[CR]". CR and LF have no flag and are marked every time they occur.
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

bool isLogName(std::string_view name) {
    using plat::logroll::EndsWithNoCase;
    using plat::logroll::StartsWithNoCase;
    return (StartsWithNoCase(name, "Q_") || StartsWithNoCase(name, "cmd_")) && EndsWithNoCase(name, ".TXT");
}
}  // namespace

// The result carries no line end, unlike that of ReplyLine, so a caller that wants the reply on
// its own line has to add one.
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
    // The order of the tests decides the label: an empty reply is NO-DATA whatever `passed` says,
    // and the acknowledge test is reached by a reply that passed its check. A first attempt
    // without an answer gives " R(1):NO-DATA" after the time in a communication log.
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
    // Asked after close(), so an error that shows up while the file is being closed also makes the
    // result false.
    return ok && !f.failed();
}

std::string InitialLogPath(const std::string& folder, Kind kind, int sensor, const plat::LocalTime& day) {
    return folder + Stem(kind) + "S" + std::to_string(sensor) + "_" + plat::logroll::Yymmdd(day) + "_01.TXT";
}

void ResumeLogFile(std::string& path, Kind kind) { plat::logroll::ResumeHighest(path, Stem(kind)); }

void RollLogFile(std::string& path, Kind kind, const plat::LocalTime& today) {
    // Sizes are whole bytes, so "above 1399999" is the same as "at least 1400000", which is the
    // value passed.
    plat::logroll::RollForLine(path, Stem(kind), today, kRollSize + 1, plat::logroll::SizeRoll::Once);
}

int PurgeLogFolder(const std::string& folder, std::uint64_t limit) {
    static const plat::logroll::PurgeRule rule{isLogName, -1, false};
    return plat::logroll::PurgeOldest(folder, limit, rule);
}

namespace {
std::mutex& pathMutex() {
    // Built on the first call, which C++ makes thread-safe. The one mutex covers every sensor and
    // both kinds.
    static std::mutex m;
    return m;
}
// The number indexes the path arrays directly, without subtracting 1, so this test has to come
// before any access to them.
bool validSensor(int n) { return n >= 1 && n <= 32; }
}  // namespace

std::string CurrentPath(const CVarnixMVXApp& app, int n, Kind kind) {
    // An unknown sensor gives an empty path, which AppendText refuses, so nothing is written for
    // it.
    if (!validSensor(n))
        return {};
    std::lock_guard<std::mutex> lock(pathMutex());
    const char* p = kind == Kind::Comm ? app.CommLogPath[n] : app.CmdLogPath[n];
    // The string is built before the lock is released, so the caller never sees a half-replaced
    // path. The row size of CommLogPath bounds both kinds; the two arrays must keep equal row
    // sizes.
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
    // The cast is there because atomic_ref<int> needs a non-const object; the load itself changes
    // nothing.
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
        // Each kind starts again from root, so a fallback taken for the communication logs does
        // not carry over to the command logs.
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
