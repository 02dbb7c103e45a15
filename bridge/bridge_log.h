#pragma once
// The bridge's event log: one line per event in daily files
// "CCLinkIELog/C_<yymmdd>_<NN>.TXT" of the program folder, rolled at
// 1,400,000 bytes, the folder kept under LogDirSize by deleting the oldest
// file before each line.
//
// Lines are written by one thread at a time (the window thread before the
// transfer thread starts, then only the transfer thread).
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/log_roll.h"
#include <string>
#include <string_view>

namespace bridge {

inline constexpr long long kBridgeLogRoll = 1400000;
inline constexpr char kBridgeLogFolder[] = "CCLinkIELog";

// "C_" yyMMdd "_" NN ".TXT" in any case, NN at least two digits.
bool IsBridgeLogName(std::string_view name);

// The text of one line, CR LF included: "HH:MM:SS " ["Sensor"n] " " [item " "]
// message.
std::string FormatLogLine(int hour, int minute, int second, int sensor, std::string_view item,
                          std::string_view message);

class BridgeLog {
public:
    // Fixes the folder in `programFolder` (ends with '/'), creates it and
    // names today's "_01" file; with `logFlag` 0 nothing is made and no line
    // is ever written.
    void Init(const std::string& programFolder, int logFlag, std::uint64_t dirSize);

    // Purges the folder, chooses the file, appends the line. A file that
    // cannot be opened loses the line.
    void WriteLogLine(int sensor, std::string_view item, std::string_view message);

    bool on() const { return on_; }
    const std::string& folder() const { return folder_; }
    const std::string& currentPath() const { return path_; }
    std::uint64_t dirSize() const { return dirSize_; }

    // The steps of a line, for tests.
    int PurgeOldLogs();
    void OpenDailyLogFile();
    // Replaces the file removal of the purge (tests: as root no file can be
    // made undeletable).
    void setRemoveForTest(std::function<bool(int dirFd, const std::string& name)> remove) {
        remove_ = std::move(remove);
    }

private:
    bool on_ = false;
    std::uint64_t dirSize_ = 12000000;
    std::string folder_;  // ends with '/'
    std::string path_;
    std::function<bool(int, const std::string&)> remove_;

    // The bridge writes the only lines into its folder.
    plat::logroll::PurgeSkipper purge_;
};

}  // namespace bridge
