#pragma once
// The per-sensor communication logs: file naming and rolling, the folder
// size limit, and the byte-exact line formats. These functions work on a
// path held by the caller (the application keeps each sensor's current
// communication and command log path); sensor_link.h binds them to it.
//
// Log files live in <program folder>/COMMLOG/S<n>/ and are named
// "Q_S<n>_<yymmdd>_<NN>.TXT" (communication log) or "cmd_S<n>_..." (command
// log of the multi-datagram reads).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/clock.h"

class CVarnixMVXApp;

namespace sensorlink::commlog {

enum class Kind { Comm, Cmd };

inline constexpr std::int64_t kRollSize = 1399999;  // a larger file is closed

// "Q_" or "cmd_".
const char* Stem(Kind kind);
// "%02d:%02d:%02d.%03d" of a local time.
std::string TimeStamp(const plat::LocalTime& t);
// The reply with its control bytes made visible: every ACK and NAK removed
// and one "[AK]" / "[NK]" placed where the first stood; CR -> "[CR]", LF ->
// "[LF]".
std::string MarkControlBytes(std::string_view reply);

// Text of the lines as written (LF becomes CR LF in the file).
std::string SendLine(Kind kind, std::string_view frame, bool sent, const plat::LocalTime& t);
std::string ReplyLine(Kind kind, std::string_view reply, bool passed, int attempt, const plat::LocalTime& t);

// Appends text to a file in text mode (each LF written as CR LF). A file
// that cannot be opened is skipped: false, nothing reported.
bool AppendText(const std::string& path, std::string_view text);

// Day and size roll before a transaction: a new day starts at "_01" (or the
// highest number of that day already present); a file above kRollSize bytes
// moves to the next number. Paths without "_" or ".TXT" stay unchanged.
void RollLogFile(std::string& path, Kind kind, const plat::LocalTime& today);
void ResumeLogFile(std::string& path, Kind kind);

// Deletes the oldest log file of `folder` when the log files there add up to
// at least `limit` bytes; subfolders are handled the same way on their own.
// Only this program's log files ("Q_*.TXT", "cmd_*.TXT") count and can be
// deleted, and symbolic links are never followed nor removed. Returns the
// number of files deleted.
int PurgeLogFolder(const std::string& folder, std::uint64_t limit);

// "Q_S<n>_<yymmdd>_01.TXT" inside `folder` (which ends with '/').
std::string InitialLogPath(const std::string& folder, Kind kind, int sensor, const plat::LocalTime& day);

// Creates the log folders "<programFolder>COMMLOG/S<n>/" (programFolder ends
// with '/') and names the first
// "Q_" and "cmd_" log of each sensor for `today` in the application's
// CommLogPath / CmdLogPath. A folder that cannot be made falls back to the log
// root, and a root that cannot be made to the program folder, so logging goes
// on somewhere rather than nowhere.
void CreateLogFolders(CVarnixMVXApp& app, const std::string& programFolder,
                      const plat::LocalTime& today);

// The application's log paths and log switches are shared between the main
// thread and the command threads: the paths are read and replaced only
// under one lock, the switch and the folder limit are read and written as
// atomics. Everything outside this file goes through these.
std::string CurrentPath(const CVarnixMVXApp& app, int sensor, Kind kind);
void StorePath(CVarnixMVXApp& app, int sensor, Kind kind, const std::string& path);
bool LogsOn(const CVarnixMVXApp& app);
void SetLogsOn(CVarnixMVXApp& app, int flag);
std::int64_t FolderLimit(const CVarnixMVXApp& app);
void SetFolderLimit(CVarnixMVXApp& app, std::int64_t bytes);
// Appends "<CommError> " + text + LF LF to the sensor's communication log
// when the logs are on.
void AppendCommError(CVarnixMVXApp& app, int sensor, const std::string& text);

}  // namespace sensorlink::commlog
