#include "bridge/bridge_log.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/clock.h"
#include "platform/core/log_roll.h"
#include "platform/core/paths.h"

namespace bridge {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool IsBridgeLogName(std::string_view name) {
    using plat::logroll::EndsWithNoCase;
    if (name.size() < 15 || (name[0] | 0x20) != 'c' || name[1] != '_' || name[8] != '_' ||
        !EndsWithNoCase(name, ".TXT"))
        return false;
    for (std::size_t i = 2; i < 8; ++i)
        if (!isDigit(name[i]))
            return false;
    const std::size_t end = name.size() - 4;
    if (end - 9 < 2)
        return false;
    for (std::size_t i = 9; i < end; ++i)
        if (!isDigit(name[i]))
            return false;
    return true;
}

std::string FormatLogLine(int hour, int minute, int second, int sensor, std::string_view item,
                          std::string_view message) {
    char head[32];
    std::snprintf(head, sizeof head, "%02d:%02d:%02d ", hour, minute, second);
    std::string line = head;
    if (sensor != 0)
        line += "Sensor" + std::to_string(sensor);
    line += ' ';
    if (!item.empty()) {
        line.append(item);
        line += ' ';
    }
    line.append(message);
    line += "\r\n";
    return line;
}

void BridgeLog::Init(const std::string& programFolder, int logFlag, std::uint64_t dirSize) {
    on_ = logFlag != 0;
    dirSize_ = dirSize;
    if (!on_)
        return;
    folder_ = programFolder + kBridgeLogFolder + "/";
    plat::makeDirs(folder_);
    path_ = folder_ + "C_" + plat::logroll::Yymmdd(plat::clock().localNow()) + "_01.TXT";
}

bool BridgeLog::purgeCanBeSkipped() const {
    if (!cacheValid_ || seen_.empty())
        return false;
    if (std::chrono::steady_clock::now() - scannedAt_ > kRescanAfter)
        return false;
    if (path_ != scanPath_ || path_ != expectedPath_)
        return false;
    if (std::max(0LL, plat::logroll::RegularFileSize(path_)) != expectedSize_)
        return false;  // someone else wrote to or replaced the current file
    for (const auto& s : seen_) {
        plat::logroll::FolderStamp now;
        if (!plat::logroll::StampOf(s.path, now) || !(now == s))
            return false;
    }
    const std::uint64_t root = seen_[0].total - std::uint64_t(sizeAtScan_) + std::uint64_t(expectedSize_);
    if (root >= dirSize_)
        return false;
    for (std::size_t i = 1; i < seen_.size(); ++i)
        if (seen_[i].total >= dirSize_)
            return false;
    return true;
}

int BridgeLog::PurgeOldLogs() {
    if (purgeCanBeSkipped())
        return 0;
    const plat::logroll::PurgeRule rule{IsBridgeLogName, 1, true, remove_};
    const int deleted = plat::logroll::PurgeOldest(folder_, dirSize_, rule, &seen_);
    // A deletion changes the folder's stamp: the next line looks again.
    cacheValid_ = deleted == 0 && !seen_.empty();
    scannedAt_ = std::chrono::steady_clock::now();
    scanPath_ = path_;
    sizeAtScan_ = std::max(0LL, plat::logroll::RegularFileSize(path_));
    expectedPath_ = path_;
    expectedSize_ = sizeAtScan_;
    return deleted;
}

void BridgeLog::OpenDailyLogFile() {
    plat::logroll::RollForLine(path_, "C_", plat::clock().localNow(), kBridgeLogRoll,
                               plat::logroll::SizeRoll::UntilRoom);
}

void BridgeLog::WriteLogLine(int sensor, std::string_view item, std::string_view message) {
    if (!on_)
        return;
    PurgeOldLogs();
    OpenDailyLogFile();
    const plat::LocalTime t = plat::clock().localNow();
    const std::string line = FormatLogLine(t.hour, t.minute, t.second, sensor, item, message);
    // Never through a link planted in the log folder.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= std::size_t(n);
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && path_ == expectedPath_)
        expectedSize_ = static_cast<long long>(st.st_size);
    else
        cacheValid_ = false;
    ::close(fd);
}

}  // namespace bridge
