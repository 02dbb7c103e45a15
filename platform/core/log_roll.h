#pragma once
// Daily text logs that roll over by size and keep their folder under a size
// limit: the naming and purge rules shared by the communication logs and the
// bridge log (and the alarm and host logs after them).
//
// A log file is named "<stem><yymmdd>_<NN>.TXT": the six characters before
// the last "_" are the day, the digits between the last "_" and ".TXT" (any
// case) the sequence number, at least two digits.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/clock.h"

namespace plat::logroll {

// "yymmdd" of a local time.
std::string Yymmdd(const LocalTime& t);
// The number between the last "_" and ".TXT" of a name or path, or -1.
long SequenceOf(std::string_view name);
// `path` with its "_<NN>.TXT" end replaced by "_%02d.TXT" of `n`.
std::string WithSequence(const std::string& path, long n);
// Size of a regular file, -1 when there is none.
long long RegularFileSize(const std::string& path);

// Moves `path` to the next number once when the file holds `rollAt` bytes or
// more. True when it moved.
bool NextBySize(std::string& path, long long rollAt);
// Takes the highest number among the folder's files named like `path` with
// any number ("<name up to the last _>_*.TXT"), when it is 1 or more. Paths
// whose file name does not begin with `stem` (any case) stay unchanged.
// Numbers above `maxSequence` are not taken.
void ResumeHighest(std::string& path, std::string_view stem, long maxSequence = 100000000);

enum class SizeRoll {
    Once,       // at most one step per call (the next call steps again)
    UntilRoom,  // past every file of the day that is full
};
// Before a line: a path of another day becomes today's "_01" (or the highest
// number of today already present); a path of today moves on by size. Paths
// without "_" stay unchanged.
void RollForLine(std::string& path, std::string_view stem, const LocalTime& today, long long rollAt,
                 SizeRoll mode, long maxSequence = 100000000);

struct PurgeRule {
    // Names of the log's own files; nothing else counts or is deleted.
    std::function<bool(std::string_view)> isLogFile;
    // Subfolder levels purged on their own (each with its own total); -1 for
    // all levels.
    int subfolderDepth = -1;
    // An oldest file that cannot be deleted is passed over for the next
    // oldest, so the folder stays bounded while another program holds one.
    bool passOverUndeletable = true;
    // Removes one file of an open folder; ::unlinkat when empty (tests put
    // a refusing one here: as root no file can be made undeletable).
    std::function<bool(int dirFd, const std::string& name)> remove{};
};

// Deletes at most one file, the oldest by last-write time (local date, then
// time of day; ties in name order), when the log files of `folder` add up to
// `limit` bytes or more; subfolders (not those beginning with ".") the same
// way on their own. Symbolic links are never followed nor removed, and the
// folder itself must not be one. Returns the number of files deleted.
int PurgeOldest(const std::string& folder, std::uint64_t limit, const PurgeRule& rule);

// What one purge saw of each folder it read (the log folder first): the
// folder's change stamp when its reading began, and the total of its log
// files (before the deletion, if any). A caller that writes the only lines
// into the folder can skip the next purge while the stamps stand and the
// totals plus its own appends stay under the limit.
struct FolderStamp {
    std::string path;
    std::int64_t mtimeNs = 0, ctimeNs = 0;
    std::uint64_t inode = 0;
    std::uint64_t total = 0;
    friend bool operator==(const FolderStamp& a, const FolderStamp& b) {
        return a.mtimeNs == b.mtimeNs && a.ctimeNs == b.ctimeNs && a.inode == b.inode;
    }
};
int PurgeOldest(const std::string& folder, std::uint64_t limit, const PurgeRule& rule,
                std::vector<FolderStamp>* seen);
// The change stamp of a folder now (not following a link); false when it
// cannot be read.
bool StampOf(const std::string& folder, FolderStamp& stamp);

// The purge of a folder into which one log writes the only lines: while the
// folders' stamps stand, the current file holds what this log appended, and
// the totals stay under the limit, the next purge has nothing to delete and
// is skipped. Another program's growth of a file is seen at the next full
// purge, at most `rescanAfter` later.
class PurgeSkipper {
public:
    // PurgeOldest unless it can be skipped; the number of files deleted.
    int Purge(const std::string& folder, const std::string& currentPath, std::uint64_t limit,
              const PurgeRule& rule);
    // After a line was appended to `path`: the file's size now (-1 unknown).
    void Appended(const std::string& path, long long size);
    void setRescanAfter(std::chrono::milliseconds d) { rescanAfter_ = d; }

private:
    bool canSkip(const std::string& currentPath, std::uint64_t limit) const;
    std::chrono::milliseconds rescanAfter_{10000};
    std::vector<FolderStamp> seen_;
    bool valid_ = false;
    std::chrono::steady_clock::time_point scannedAt_{};
    std::string path_;
    long long sizeAtScan_ = 0;
    long long expectedSize_ = 0;
};

// Appends `text` to the file (made when missing, `headerIfNew` first), never
// through a symbolic link. The file's size afterwards, or -1 when it could
// not be opened (the text is lost).
long long AppendToLog(const std::string& path, std::string_view headerIfNew, std::string_view text);

// "<prefix><six digits>_<digits>.TXT", case ignored, at least `minDigits`
// digits in the number.
bool IsDailyLogName(std::string_view name, std::string_view prefix, std::size_t minDigits = 1);

// Name tests used by the rules (case ignored).
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
bool EndsWithNoCase(std::string_view s, std::string_view suffix);

}  // namespace plat::logroll
